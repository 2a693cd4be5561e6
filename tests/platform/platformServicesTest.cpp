// The services beside the window: opening web pages, the settings file and the single-instance guard.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platformWindow.h"
#include "platformLinux/linuxPlatform.h"
#include "support/printedLines.h"

namespace
{
   namespace fs = std::filesystem;

   /// A scratch directory and environment variables restored afterwards.
   class ServicesTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         // The process number keeps two runs of the program out of each other's folder.
         mDir = fs::temp_directory_path() / ("kavrelServices" + std::to_string(getpid()));
         fs::create_directories(mDir);
      }
      void TearDown() override
      {
         for (auto& [name, value] : mSaved)
         {
            // A variable that was not set is removed again, since an empty one is not the same as
            // none.
            if (value.first)
               setenv(name.c_str(), value.second.c_str(), 1);
            else
               unsetenv(name.c_str());
         }
         fs::remove_all(mDir);
      }
      // Changes a variable for this test and notes what it was before, so that TearDown can put it
      // back.
      void setEnv(const std::string& name, const std::string& value)
      {
         // Only the first change saves the old value; a second would save the test's own.
         if (!mSaved.count(name))
         {
            const char* old = std::getenv(name.c_str());
            mSaved[name] = { old != nullptr, old ? old : "" };
         }
         setenv(name.c_str(), value.c_str(), 1);
      }
      // A file that cannot be opened reads as an empty string.
      std::string readFile(const fs::path& path)
      {
         std::ifstream in(path);
         return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }

      fs::path mDir;
      // By name: whether the variable was set before the test, and its value then.
      std::map<std::string, std::pair<bool, std::string>> mSaved;
   };
}

TEST_F(ServicesTest, WebAddressReachesTheOpenerAsOneArgument)
{
   // A stand-in opener that records its arguments, one per line after their count.
   fs::path bin = mDir / "bin";
   fs::create_directories(bin);
   fs::path log = mDir / "opener.log";
   {
      // The inner block closes the script before it is run; Linux refuses to execute a file that
      // is still open for writing.
      std::ofstream script(bin / "xdg-open");
      // One call writes "1" and the address on two lines. An address split into several arguments
      // would show in the count.
      script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> \"" << log.string() << "\"\n";
   }
   fs::permissions(bin / "xdg-open", fs::perms::owner_all);
   setEnv("PATH", bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));

   // A shell would act on the &, $( ), semicolon and quotes in this address, so it reaches the log
   // unchanged only if no shell reads it on the way.
   const char* address = "https://example.com/a?b=1&c=$(touch%20x);'\"";
   EXPECT_TRUE(Platform::openWebBrowser(address));
   // The opener runs as a child process; it is waited for so that its lines are in the log before
   // the next one starts.
   LinuxBrowser::reapChildren(true);
   EXPECT_TRUE(Platform::openWebBrowser("HTTP://example.com"));
   LinuxBrowser::reapChildren(true);
   EXPECT_EQ(readFile(log), std::string("1\n") + address + "\n1\nHTTP://example.com\n");

   const char* refused[] = {
      "file:///etc/passwd", "javascript:alert(1)", "ftp://example.com", "https://", "http://a b",
      "http://a\nb", "example.com", "", "--help",
   };
   PrintedLines printed;
   for (const char* bad : refused)
      EXPECT_FALSE(Platform::openWebBrowser(bad)) << bad;
   EXPECT_FALSE(Platform::openWebBrowser(nullptr));
   EXPECT_EQ(printed.count(), 0u); // refused silently
   // An opener started for a refused address would have to be finished before the log could show
   // it.
   LinuxBrowser::reapChildren(true);
   EXPECT_EQ(readFile(log), std::string("1\n") + address + "\n1\nHTTP://example.com\n");
}

TEST_F(ServicesTest, MissingOpenerIsReportedAsFailure)
{
   // This folder is never created, so no opener can be found.
   setEnv("PATH", (mDir / "nothing").string());
   PrintedLines printed;
   EXPECT_FALSE(Platform::openWebBrowser("https://example.com"));
   EXPECT_EQ(printed.count(), 0u);
}

TEST_F(ServicesTest, SettingsFileRoundTrip)
{
   // Moves the settings to kavrel/settings under the scratch directory, away from the user's own.
   setEnv("XDG_CONFIG_HOME", mDir.string());
   char value[64];
   EXPECT_FALSE(Platform::readSetting("Korean", value, sizeof(value)));
   EXPECT_FALSE(Platform::isKoreanBuild());

   EXPECT_TRUE(Platform::writeSetting("Korean", "1"));
   EXPECT_TRUE(Platform::writeSetting("Video.mode", "1024 768 32"));
   EXPECT_TRUE(Platform::isKoreanBuild());
   EXPECT_TRUE(Platform::writeSetting("Korean", "0"));
   EXPECT_FALSE(Platform::isKoreanBuild());
   // The second write of Korean replaced its line and left the other setting alone.
   EXPECT_EQ(readFile(mDir / "kavrel" / "settings"), "Korean=0\nVideo.mode=1024 768 32\n");

   ASSERT_TRUE(Platform::readSetting("Video.mode", value, sizeof(value)));
   EXPECT_STREQ(value, "1024 768 32");
   // The value has 11 characters and needs 12 bytes with its terminator.
   EXPECT_FALSE(Platform::readSetting("Video.mode", value, 5)) << "does not fit";
   EXPECT_STREQ(value, "");

   // The file holds one name=value line per setting; a '=' in the name or a line break in the
   // value could not be read back.
   EXPECT_FALSE(Platform::writeSetting("bad name", "x"));
   EXPECT_FALSE(Platform::writeSetting("a=b", "x"));
   EXPECT_FALSE(Platform::writeSetting("Key", "two\nlines"));
   EXPECT_FALSE(Platform::readSetting("", value, sizeof(value)));
}

TEST_F(ServicesTest, SettingsAreWrittenThroughAScratchFileOfTheProcesssOwn)
{
   // Another copy of the game's scratch file stands at the fixed name (here a folder, so that nothing
   // can be written there): this copy writes its own and replaces the settings whole.
   setEnv("XDG_CONFIG_HOME", mDir.string());
   fs::create_directories(mDir / "kavrel" / "settings.tmp");
   EXPECT_TRUE(Platform::writeSetting("Korean", "1"));
   EXPECT_EQ(readFile(mDir / "kavrel" / "settings"), "Korean=1\n");
   std::vector<std::string> names;
   for (const auto& entry : fs::directory_iterator(mDir / "kavrel"))
      names.push_back(entry.path().filename().string());
   // Directory order is unspecified, so the names are sorted before they are compared.
   std::sort(names.begin(), names.end());
   // Only the folder made above stands beside the settings, so the process left no scratch file
   // behind.
   EXPECT_EQ(names, (std::vector<std::string>{ "settings", "settings.tmp" }));
}

TEST_F(ServicesTest, SecondInstanceIsExcluded)
{
   setEnv("XDG_RUNTIME_DIR", mDir.string());
   EXPECT_TRUE(Platform::excludeOtherInstances("KavrelTest/one"));
   // The slash in the name becomes an underscore, which keeps the lock a single file in the
   // directory.
   EXPECT_TRUE(fs::exists(mDir / "kavrel-KavrelTest_one.lock"));

   // Another process cannot take it while this one holds it.
   pid_t child = fork();
   ASSERT_GE(child, 0);
   // _exit ends the child without running the parent's test framework or exit handlers a second
   // time. Status 7 means the lock was refused.
   if (child == 0)
      _exit(Platform::excludeOtherInstances("KavrelTest/one") ? 0 : 7);
   int status = 0;
   ASSERT_EQ(waitpid(child, &status, 0), child);
   EXPECT_EQ(WEXITSTATUS(status), 7);

   // A second request from the process that holds the lock is refused too, while another name is
   // free.
   EXPECT_FALSE(Platform::excludeOtherInstances("KavrelTest/one"));
   EXPECT_TRUE(Platform::excludeOtherInstances("KavrelTest/two"));
   LinuxInstanceLock::release();
   EXPECT_TRUE(Platform::excludeOtherInstances("KavrelTest/one"));
   LinuxInstanceLock::release();
}
