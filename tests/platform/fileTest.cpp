// The platform file, whole-file operations, directory scans and the case-insensitive path resolver.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platformFile.h"

namespace fs = std::filesystem;

namespace
{
   // Gives a test its own empty scratch folder in mRoot. The excluded directory names are cleared
   // on both sides of the test because Platform holds them, not the fixture, so a name added by
   // one test would otherwise reach the next one's scans.
   class FileTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         // mkdtemp writes the final name over the six X's, so this has to be a writable array and
         // mRoot can be taken from it after the call, not before.
         char pattern[] = "/tmp/kavrelFileTestXXXXXX";
         // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an empty
         // mRoot, where path("a") would mean "/a" on the real disk.
         ASSERT_NE(mkdtemp(pattern), nullptr);
         mRoot = pattern;
         Platform::clearExcludedDirectories();
      }
      void TearDown() override
      {
         Platform::clearExcludedDirectories();
         std::error_code ec;
         // Adds the owner's rights to the scratch folder again so that its entries can be removed.
         // The error_code forms keep a failed cleanup from throwing out of TearDown.
         fs::permissions(mRoot, fs::perms::owner_all, fs::perm_options::add, ec);
         fs::remove_all(mRoot, ec);
      }

      // Plain joining with no normalising: a trailing slash, "..", "//" or an empty name reaches
      // the platform as the test wrote it, which the createPath, scan and resolver tests depend
      // on.
      std::string path(const std::string& relative) const { return mRoot + "/" + relative; }

      void writeText(const std::string& relative, const std::string& text) const
      {
         // Makes the missing parents, so that a test can write "a/b/c.txt" in one call; parents
         // that already exist are no error.
         fs::create_directories(fs::path(path(relative)).parent_path());
         // The stream is a temporary that closes at the end of this statement, so the text is in
         // the file before the caller goes on. An existing file is replaced.
         std::ofstream(path(relative), std::ios::binary) << text;
      }

      std::string readText(const std::string& relative) const
      {
         // Binary mode keeps the bytes as they are. A file that can't be opened reads as an empty
         // string, so comparing with a non-empty text also proves that the file exists.
         std::ifstream in(path(relative), std::ios::binary);
         return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }

      std::string mRoot;
   };

   /// Makes `path` the working directory until the end of the scope.
   class WorkingDirectory
   {
   public:
      // The initialiser stores the old directory before the body changes it. Two of these in one
      // scope unwind in reverse order, so the first one's directory comes back last.
      explicit WorkingDirectory(const std::string& path) : mBefore(fs::current_path()) { fs::current_path(path); }
      ~WorkingDirectory() { fs::current_path(mBefore); }
      // A copy would set the directory back a second time when it is destroyed, possibly after
      // another change, so copying is ruled out.
      WorkingDirectory(const WorkingDirectory&) = delete;
      WorkingDirectory& operator=(const WorkingDirectory&) = delete;

   private:
      fs::path mBefore;
   };

   // Collects a directory scan into a sorted list, since the system returns directory entries in
   // no fixed order. The scan's own result is dropped here; the test for a missing base calls
   // scanDirectories directly.
   std::vector<std::string> dirs(const std::string& base, S32 depth, bool noBasePath)
   {
      std::vector<std::string> out;
      Platform::scanDirectories(base.c_str(), depth, noBasePath, [&](const char* p) { out.push_back(p); });
      std::sort(out.begin(), out.end());
      return out;
   }
}

// Runs a table of names and modes and checks that the value open returns and the one getStatus
// keeps afterwards agree. An absent file is an IOError for Read, while ReadWrite creates it, as
// "created.txt" shows.
TEST_F(FileTest, OpenStatusFollowsTheSystemError)
{
   writeText("plain.txt", "hello");
   fs::create_directories(path("dir"));

   struct Case { std::string file; File::AccessMode mode; File::Status expected; };
   const Case cases[] = {
      { "missing.txt",        File::Read,      File::IOError },
      { "nodir/missing.txt",  File::Write,     File::IOError },
      { "plain.txt/under",    File::Read,      File::IOError },      // a file used as a directory
      { "dir",                File::Read,      File::UnknownError }, // directories are not files
      { "dir",                File::ReadWrite, File::UnknownError },
      { "plain.txt",          File::Read,      File::Ok },
      { "created.txt",        File::ReadWrite, File::Ok },
   };
   for (const Case& c : cases)
   {
      // A new File for each row, so that the status left by one open can't stand in for the result
      // of the next.
      File file;
      EXPECT_EQ(file.open(path(c.file).c_str(), c.mode), c.expected) << c.file;
      EXPECT_EQ(file.getStatus(), c.expected) << c.file;
   }
   File file;
   // A null name and a name one character longer than MaxPathLength both give IOError, the same
   // status as a missing file.
   EXPECT_EQ(file.open(nullptr, File::Read), File::IOError);
   EXPECT_EQ(file.open(std::string(File::MaxPathLength + 1, 'a').c_str(), File::Read), File::IOError);
}

// Mode 0 takes away the owner's right to read as well, but root is not held to it. The check
// therefore runs directly for an ordinary user and in a child process with lowered rights for
// root.
TEST_F(FileTest, OpenWithoutPermissionIsAnUnknownError)
{
   writeText("locked.txt", "x");
   chmod(path("locked.txt").c_str(), 0);
   const std::string locked = path("locked.txt");
   if (geteuid() != 0)
   {
      File file;
      EXPECT_EQ(file.open(locked.c_str(), File::Read), File::UnknownError);
      return;
   }
   // Permissions do not bind the super-user: try as an ordinary user in a child process.
   const pid_t child = fork();
   ASSERT_GE(child, 0);
   if (child == 0)
   {
      // The group goes first: once the user id is no longer root's, the process may not change its
      // group any more.
      if (setgid(65534) != 0 || setuid(65534) != 0)
         _exit(100);
      File file;
      // _exit leaves without running the exit handlers or flushing the buffers that the child
      // inherited from the test program. The open status travels to the parent as the exit code.
      _exit(int(file.open(locked.c_str(), File::Read)));
   }
   int status = 0;
   // Waits for this very child and reaps it. WEXITSTATUS has a meaning only after a normal exit,
   // so WIFEXITED is asserted before it is read.
   ASSERT_EQ(waitpid(child, &status, 0), child);
   ASSERT_TRUE(WIFEXITED(status));
   EXPECT_EQ(WEXITSTATUS(status), int(File::UnknownError));
}

// Follows one read-only File through a short read, the end of the file, moves back from it and the
// closed state. The steps build on each other's position and status, so their order matters.
TEST_F(FileTest, ReadPastTheEndAndPositioning)
{
   writeText("ten.bin", "0123456789");
   File file;
   ASSERT_EQ(file.open(path("ten.bin").c_str(), File::Read), File::Ok);
   EXPECT_EQ(file.getSize(), 10u);
   EXPECT_TRUE(file.hasCapability(File::FileRead));
   EXPECT_FALSE(file.hasCapability(File::FileWrite));

   char buffer[16] = {};
   // Starts at a value that no read here can give, so the checks below prove that read stored its
   // count, the 0 at the end of the file included.
   U32 got = 99;
   // From position 5 of 10 bytes, a request for 10 finds 5. The short read returns EOS, yet the 5
   // bytes are delivered and counted, so a caller has to look at the count as well as the status.
   ASSERT_EQ(file.setPosition(5), File::Ok);
   EXPECT_EQ(file.read(10, buffer, &got), File::EOS);
   EXPECT_EQ(got, 5u);
   EXPECT_EQ(std::string(buffer, 5), "56789");
   // Once at the end, reads are refused without touching the system.
   EXPECT_EQ(file.read(1, buffer, &got), File::EOS);
   EXPECT_EQ(got, 0u);

   // Position 10 equals the size: the move reports EOS, not an error. Moving back to 2 returns Ok,
   // so the end state is not final.
   EXPECT_EQ(file.setPosition(10), File::EOS);
   EXPECT_EQ(file.setPosition(2), File::Ok);
   // With false the offset counts from the current position: 2 + 3 = 5.
   EXPECT_EQ(file.setPosition(3, false), File::Ok);
   EXPECT_EQ(file.getPosition(), 5u);
   // A read of no bytes succeeds, and the count pointer may be left out.
   EXPECT_EQ(file.read(0, buffer), File::Ok);
   // The system refuses a write on a file opened for reading: an I/O error.
   EXPECT_EQ(file.write(1, "x"), File::IOError);

   // A successful close returns Closed, not Ok. After it, reading gives Closed and the size is 0
   // rather than the last known 10.
   EXPECT_EQ(file.close(), File::Closed);
   EXPECT_EQ(file.read(1, buffer), File::Closed);
   EXPECT_EQ(file.getSize(), 0u);
}

// The two blocks end each File before its text is read back through a separate stream, and the
// second block starts from what the first one left.
TEST_F(FileTest, WriteModes)
{
   writeText("f.txt", "abcdef");
   {
      File file;
      // WriteAppend keeps the old contents but starts at position 0, so writing 2 bytes over
      // "abcdef" replaces "ab" and gives "XYcdef".
      ASSERT_EQ(file.open(path("f.txt").c_str(), File::WriteAppend), File::Ok);
      EXPECT_EQ(file.getPosition(), 0u); // appending is the stream's business
      EXPECT_EQ(file.write(2, "XY"), File::Ok);
   }
   EXPECT_EQ(readText("f.txt"), "XYcdef");
   {
      File file;
      // Write empties an existing file on opening: the size is 0 before anything is written, and
      // nothing of "XYcdef" remains after "new".
      ASSERT_EQ(file.open(path("f.txt").c_str(), File::Write), File::Ok);
      EXPECT_EQ(file.getSize(), 0u);
      EXPECT_EQ(file.write(3, "new"), File::Ok);
   }
   EXPECT_EQ(readText("f.txt"), "new");
}

TEST_F(FileTest, WholeFileOperations)
{
   writeText("a/b.txt", "12345");
   EXPECT_TRUE(Platform::isFile(path("a/b.txt").c_str()));
   EXPECT_FALSE(Platform::isFile(path("a").c_str()));
   EXPECT_TRUE(Platform::isDirectory(path("a").c_str()));
   EXPECT_FALSE(Platform::isDirectory(path("a/b.txt").c_str()));
   // The size is signed so that -1 can mean "no such file"; a folder, an empty name and null all
   // give it, which keeps them apart from an empty file's 0.
   EXPECT_EQ(Platform::getFileSize(path("a/b.txt").c_str()), 5);
   EXPECT_EQ(Platform::getFileSize(path("a").c_str()), -1);
   EXPECT_EQ(Platform::getFileSize(""), -1);
   EXPECT_EQ(Platform::getFileSize(nullptr), -1);
   // Takes a parent and the name of a child. The name has to match in case, and the child has to
   // be a folder: "b.txt" exists in "a" but is a file.
   EXPECT_TRUE(Platform::isSubDirectory(mRoot.c_str(), "a"));
   EXPECT_FALSE(Platform::isSubDirectory(mRoot.c_str(), "A"));
   EXPECT_FALSE(Platform::isSubDirectory(path("a").c_str(), "b.txt"));
   EXPECT_FALSE(Platform::isSubDirectory(nullptr, "a"));

   // Deleting reports whether a file was removed, so the same call fails the second time.
   // touchFile on the deleted name fails too: it doesn't create a file.
   EXPECT_TRUE(Platform::fileDelete(path("a/b.txt").c_str()));
   EXPECT_FALSE(Platform::fileDelete(path("a/b.txt").c_str()));
   EXPECT_FALSE(Platform::fileDelete(nullptr));
   EXPECT_FALSE(Platform::touchFile(path("a/b.txt").c_str()));
}

TEST_F(FileTest, FileTimesAndTouch)
{
   writeText("t.txt", "x");
   const std::string file = path("t.txt");
   // Access and modification time, both set to 1000 seconds after the epoch, which gives a known
   // value to compare with and one that is far older than any touch.
   const timespec old[2] = { { 1000, 0 }, { 1000, 0 } };
   ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), old, 0), 0);

   Platform::FileTime created = 0, before = 0, after = 0;
   ASSERT_TRUE(Platform::getFileTimes(file.c_str(), &created, &before));
   // File times count nanoseconds from the epoch: 1000 s becomes 1000 * 1,000,000,000.
   EXPECT_EQ(before, Platform::FileTime(1000) * 1000000000ull);
   // The creation time can't be set by the test, so it is checked just for having been filled in.
   EXPECT_NE(created, 0u);
   ASSERT_TRUE(Platform::touchFile(file.c_str()));
   // Either output pointer may be null when the caller wants one time alone. Touching moved the
   // modification time from 1000 s to now, hence -1 for before against after and 1 the other way
   // round.
   ASSERT_TRUE(Platform::getFileTimes(file.c_str(), nullptr, &after));
   EXPECT_EQ(Platform::compareFileTimes(before, after), -1);
   EXPECT_EQ(Platform::compareFileTimes(after, before), 1);
   EXPECT_EQ(Platform::compareFileTimes(after, after), 0);
   // High words decide first, unsigned.
   EXPECT_EQ(Platform::compareFileTimes(0x100000000ull, 0xFFFFFFFFull), 1);
   EXPECT_FALSE(Platform::getFileTimes(path("missing").c_str(), &created, &after));
}

// The part after the last slash counts as a file name and is not created: "x/y/z" makes x and x/y,
// while "x/y/z/" makes z as well. A caller can thus pass the path of a file it is about to write.
TEST_F(FileTest, CreatePathStopsAtTheLastSlash)
{
   Platform::createPath(path("x/y/z").c_str());
   EXPECT_TRUE(Platform::isDirectory(path("x/y").c_str()));
   EXPECT_FALSE(fs::exists(path("x/y/z")));
   Platform::createPath(path("x/y/z/").c_str());
   EXPECT_TRUE(Platform::isDirectory(path("x/y/z").c_str()));
   Platform::createPath(path("x/y/z/").c_str()); // existing directories are no failure
}

TEST_F(FileTest, DirectoryScanDepthAndBasePath)
{
   fs::create_directories(path("a/b/c"));
   writeText("a/file.txt", "f");
   const std::string a = path("a");

   // Depth 0 lists the direct subfolders, so "b" appears and "b/c" does not. With base paths the
   // scanned folder itself is in the list too; without them it is left out.
   EXPECT_EQ(dirs(a, 0, false), (std::vector<std::string>{ a, a + "/b" }));
   EXPECT_EQ(dirs(a, 0, true), (std::vector<std::string>{ "/b" }));
   // A depth of -1 sets no limit, so "b/c" is reached as well.
   EXPECT_EQ(dirs(a, -1, true), (std::vector<std::string>{ "/b", "/b/c" }));
   // A base ending in a slash is reported as given and joined without doubling the slash. Depth 1
   // goes one level further than depth 0, down to "b/c".
   EXPECT_EQ(dirs(a + "/", 1, false), (std::vector<std::string>{ a + "/", a + "/b", a + "/b/c" }));
   // Here the slash belongs to the base that is cut off, so the names start without one; compare
   // "/b" for the base without a slash.
   EXPECT_EQ(dirs(a + "/", 1, true), (std::vector<std::string>{ "b", "b/c" }));
   EXPECT_FALSE(Platform::scanDirectories(path("missing").c_str(), -1, false, [](const char*) {}));
}

TEST_F(FileTest, ExcludedNamesAreExactAndCaseSensitive)
{
   // ".svn" and ".SVN" side by side show that exclusion compares case, and the folder inside
   // ".svn" shows that an excluded folder is not entered either.
   fs::create_directories(path("a/.svn/inner"));
   fs::create_directories(path("a/.SVN"));
   fs::create_directories(path("a/CVS"));
   writeText("a/.svn/hidden.txt", "h");
   writeText("a/.SVN/shown.txt", "s");
   writeText("a/top.txt", "t");
   const std::string a = path("a");

   Platform::addExcludedDirectory(".svn");
   Platform::addExcludedDirectory("CVS");
   // Asking about a name does not use up the list: the scan two lines below still leaves both
   // names out.
   EXPECT_TRUE(Platform::isExcludedDirectory(".svn"));
   EXPECT_FALSE(Platform::isExcludedDirectory(".Svn"));
   EXPECT_EQ(dirs(a, -1, true), (std::vector<std::string>{ "/.SVN" }));
   // The names are set up for one directory scan and emptied after it.
   EXPECT_FALSE(Platform::isExcludedDirectory(".svn"));

   // Has to be added again, because the directory scan above emptied the list.
   Platform::addExcludedDirectory(".svn");
   std::vector<std::string> files;
   // Cutting a.size() characters from the folder leaves "" for the base itself, so its file reads
   // "/top.txt:1". The number is the size in bytes, 1 for these one-letter texts.
   Platform::scanFiles(a.c_str(), -1, [&](const char* dir, const char* name, U64 size) {
      files.push_back(std::string(dir).substr(a.size()) + "/" + name + ":" + std::to_string(size));
   });
   std::sort(files.begin(), files.end());
   EXPECT_EQ(files, (std::vector<std::string>{ "/.SVN/shown.txt:1", "/top.txt:1" }));

   files.clear();
   // Depth 0 reports the files of the base folder and enters none of its subfolders.
   Platform::scanFiles(a.c_str(), 0, [&](const char*, const char* name, U64) { files.push_back(name); });
   EXPECT_EQ(files, (std::vector<std::string>{ "top.txt" }));

   // With a provider the scan takes its names from it.
   Platform::setExcludedDirectoriesProvider([] { Platform::addExcludedDirectory(".SVN"); });
   // The provider names ".SVN" alone, so now that folder is missing while ".svn", its inner folder
   // and "CVS" are listed.
   EXPECT_EQ(dirs(a, -1, true), (std::vector<std::string>{ "/.svn", "/.svn/inner", "/CVS" }));
   // Takes the provider away, so that the calls below work with the name added by hand.
   Platform::setExcludedDirectoriesProvider(nullptr);

   fs::create_directories(path("only/.svn"));
   Platform::addExcludedDirectory(".svn");
   // The single subfolder is excluded, so there is none to report. That call emptied the list,
   // which is why the same question gets the opposite answer on the next line.
   EXPECT_FALSE(Platform::hasSubDirectory(path("only").c_str()));
   EXPECT_TRUE(Platform::hasSubDirectory(path("only").c_str())); // emptied after the call
   EXPECT_FALSE(Platform::hasSubDirectory(path("a/top.txt").c_str()));
   EXPECT_FALSE(Platform::hasSubDirectory(nullptr));
}

TEST_F(FileTest, PathCopyOfFilesAndTrees)
{
   writeText("src/one.txt", "1");
   writeText("src/sub/two.txt", "22");
   writeText("src/.svn/skip.txt", "s");
   fs::create_directories(path("src/empty"));

   // The last argument forbids overwriting. The first copy passes because "copy.txt" does not
   // exist yet, the second is refused by the file it made, and the third may replace it.
   EXPECT_TRUE(Platform::pathCopy(path("src/one.txt").c_str(), path("copy.txt").c_str(), true));
   EXPECT_EQ(readText("copy.txt"), "1");
   EXPECT_FALSE(Platform::pathCopy(path("src/sub/two.txt").c_str(), path("copy.txt").c_str(), true));
   EXPECT_TRUE(Platform::pathCopy(path("src/sub/two.txt").c_str(), path("copy.txt").c_str(), false));
   EXPECT_EQ(readText("copy.txt"), "22");

   // Names ".svn" through the provider for the copy of the tree, and the folder is then missing
   // from the destination.
   Platform::setExcludedDirectoriesProvider([] { Platform::addExcludedDirectory(".svn"); });
   EXPECT_TRUE(Platform::pathCopy(path("src").c_str(), path("dst").c_str(), true));
   Platform::setExcludedDirectoriesProvider(nullptr);
   EXPECT_EQ(readText("dst/one.txt"), "1");
   EXPECT_EQ(readText("dst/sub/two.txt"), "22");
   // A folder without files is copied too, so the copy is driven by the folders as well as by the
   // files found in them.
   EXPECT_TRUE(fs::is_directory(path("dst/empty")));
   EXPECT_FALSE(fs::exists(path("dst/.svn")));
   // The destination tree now exists, and with overwriting forbidden that alone makes the copy
   // fail.
   EXPECT_FALSE(Platform::pathCopy(path("src").c_str(), path("dst").c_str(), true));
   EXPECT_FALSE(Platform::pathCopy(path("missing").c_str(), path("dst2").c_str(), false));
   EXPECT_FALSE(Platform::pathCopy(nullptr, path("dst2").c_str(), false));
}

// Opening the target for writing would empty the source before it was read, so a copy onto itself
// has to be refused even when overwriting is allowed.
TEST_F(FileTest, PathCopyNeverCopiesAFileOntoItself)
{
   writeText("a.txt", "abc");
   // A link's target is taken from the link's own folder, so this is a second name for the scratch
   // folder's "a.txt". Comparing the two path strings would not show that they are one file.
   fs::create_symlink("a.txt", path("alias.txt"));
   for (const char* target : { "a.txt", "alias.txt" })
   {
      EXPECT_FALSE(Platform::pathCopy(path("a.txt").c_str(), path(target).c_str(), false)) << target;
      EXPECT_EQ(readText("a.txt"), "abc") << target;
   }
   writeText("tree/one.txt", "1");
   EXPECT_FALSE(Platform::pathCopy(path("tree").c_str(), path("tree").c_str(), false));
   EXPECT_EQ(readText("tree/one.txt"), "1");
}

TEST_F(FileTest, PathCopyWritesNothingThroughALinkOutOfItsDestination)
{
   writeText("src/sub/x.txt", "new");
   writeText("outside/x.txt", "old");
   fs::create_directories(path("dst"));
   // Seen from "dst", "../outside" is the scratch folder's "outside". Copying "src/sub/x.txt" to
   // "dst/sub/x.txt" would therefore replace the "old" text there; the copy has to fail and leave
   // it.
   fs::create_directory_symlink("../outside", path("dst/sub"));
   EXPECT_FALSE(Platform::pathCopy(path("src").c_str(), path("dst").c_str(), false));
   EXPECT_EQ(readText("outside/x.txt"), "old");
}

// Links inside the scanned tree or the working directory (the game's folders, which may link to each
// other) are followed; links out of both, and links back up, are not. The test sets the working
// directory itself: started from the folder holding its scratch folder, "outside" would be inside it.
TEST_F(FileTest, ScansStayInTheirTreeAndEndOnLinkCycles)
{
   fs::create_directories(path("work"));
   // "work" lies beside "tree" and "outside", so at first neither of them is inside the working
   // directory.
   WorkingDirectory work(path("work"));
   writeText("tree/a/file.txt", "f");
   writeText("tree/a/b/x.txt", "x");
   writeText("outside/secret.txt", "s");
   // Seen from "tree/a", this link and the next one leave the tree, one to a folder and one to a
   // file. Of the others, "up1" leads to "tree", "up2" to "a" itself and "same" to its neighbour
   // "b".
   fs::create_directory_symlink("../../outside", path("tree/a/out"));
   fs::create_symlink("../../outside/secret.txt", path("tree/a/secret.txt"));
   fs::create_directory_symlink("..", path("tree/a/up1"));
   fs::create_directory_symlink("../a", path("tree/a/up2"));
   fs::create_directory_symlink("b", path("tree/a/same"));
   fs::create_symlink("file.txt", path("tree/a/alias.txt"));
   const std::string tree = path("tree");

   std::vector<std::string> files;
   Platform::scanFiles(tree.c_str(), -1, [&](const char* dir, const char* name, U64) {
      files.push_back(std::string(dir).substr(tree.size()) + "/" + name);
   });
   std::sort(files.begin(), files.end());
   // Both links to "outside" are missing. "alias.txt" is listed under its own name because its
   // target is in the tree, while "b" appears once, under its real name and not as "same".
   EXPECT_EQ(files, (std::vector<std::string>{ "/a/alias.txt", "/a/b/x.txt", "/a/file.txt" }));
   EXPECT_EQ(dirs(tree, -1, true), (std::vector<std::string>{ "/a", "/a/b" }));

   // Many links to one folder: each real folder is listed once however often it is reached.
   for (int i = 0; i < 40; i++)
      fs::create_directory_symlink("..", path("tree/a/b/back" + std::to_string(i)));
   // The links lead from "b" back to "a", so a scan that told folders apart by path would multiply
   // its work by 40 with every round. The result is the same as before the links were added.
   EXPECT_EQ(dirs(tree, -1, true), (std::vector<std::string>{ "/a", "/a/b" }));

   // With "outside" inside the working directory, the links into it are followed; the links back up
   // still end.
   WorkingDirectory above(mRoot);
   files.clear();
   Platform::scanFiles(tree.c_str(), -1, [&](const char* dir, const char* name, U64) {
      files.push_back(std::string(dir).substr(tree.size()) + "/" + name);
   });
   std::sort(files.begin(), files.end());
   // The secret file now appears twice, through the linked folder and through the linked file:
   // real folders are listed once, but files are listed under each name they are found by.
   EXPECT_EQ(files, (std::vector<std::string>{ "/a/alias.txt", "/a/b/x.txt", "/a/file.txt", "/a/out/secret.txt",
                                               "/a/secret.txt" }));
   EXPECT_EQ(dirs(tree, -1, true), (std::vector<std::string>{ "/a", "/a/b", "/a/out" }));
}

// Checks where a path really leads, after links and "..", not how it is spelled. Parts that don't
// exist yet are allowed, since the question is also asked about files still to be created.
TEST_F(FileTest, IsInsideDirectoryFollowsLinks)
{
   writeText("game/data/x.cs", "x");
   fs::create_directories(path("elsewhere"));
   fs::create_directory_symlink("../elsewhere", path("game/away"));
   fs::create_directory_symlink("data", path("game/near"));
   fs::create_symlink("../elsewhere/new.cs", path("game/dangling.cs"));
   const std::string game = path("game");
   struct Case { const char* path; bool inside; };
   // "gameX" begins with the same letters as "game" but is a different name, so a plain prefix
   // comparison would wrongly accept it. "game/missing/../x.cs" is refused although
   // "game/data/new/deeper.cs" passes: there the ".." would have to be resolved through a folder
   // that does not exist.
   const Case cases[] = {
      { "game", true },
      { "game/data/x.cs", true },
      { "game/data/new/deeper.cs", true }, // need not exist yet
      { "game/near/x.cs", true },
      { "game/away", false },
      { "game/away/new.cs", false },
      { "game/dangling.cs", false },       // creating it would make a file outside
      { "game/data/../../elsewhere", false },
      { "game/missing/../x.cs", false },
      { "elsewhere", false },
      { "gameX", false },
   };
   for (const Case& c : cases)
      EXPECT_EQ(Platform::isInsideDirectory(path(c.path).c_str(), game.c_str()), c.inside) << c.path;
   EXPECT_FALSE(Platform::isInsideDirectory(nullptr, game.c_str()));
   EXPECT_FALSE(Platform::isInsideDirectory("", game.c_str()));
}

// Another process renaming the file into place while the check runs: the name is inside whether
// the check sees it missing, arriving or there.
TEST_F(FileTest, IsInsideDirectoryHoldsWhileTheFileAppears)
{
   writeText("game/lib/big.cs", "x");
   const std::string game = path("game");
   const std::string target = path("game/lib/big.cs.dso");
   const std::string staged = path("game/lib/big.cs.dso.tmp");
   // Set by the test's thread and read by the writer, so it has to be atomic.
   std::atomic<bool> stop{ false };
   std::thread writer([&] {
      while (!stop)
      {
         // Each round creates the staged file, renames it onto the target and removes it. rename
         // is atomic, so the checking thread finds the name either absent or complete.
         const int fd = ::open(staged.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
         if (fd >= 0)
            ::close(fd);
         ::rename(staged.c_str(), target.c_str());
         ::unlink(target.c_str());
      }
   });
   // Counts refusals and checks the sum once at the end. No assertion can leave the test between
   // the start of the thread and its join, which matters because destroying a thread that is still
   // joinable ends the program.
   int refused = 0;
   for (int i = 0; i < 20000; i++)
      refused += Platform::isInsideDirectory(target.c_str(), game.c_str()) ? 0 : 1;
   stop = true;
   writer.join();
   EXPECT_EQ(refused, 0);
}

// Sizes past 4 GiB, with sparse files that take no room on the disk.
TEST_F(FileTest, SizesAreSixtyFourBit)
{
   // The first size is the largest that 32 bits hold and would turn negative in a signed 32-bit
   // number; the second would be cut to 1.
   for (const U64 size : { U64(0xFFFFFFFFull), U64(0x100000001ull) })
   {
      const std::string name = path("big.bin");
      // O_TRUNC starts the second round from an empty file under the same name.
      const int fd = ::open(name.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
      ASSERT_GE(fd, 0);
      // Sets the length without writing any data, which is what leaves the file sparse.
      ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
      ::close(fd);

      EXPECT_EQ(Platform::getFileSize(name.c_str()), S64(size));
      File file;
      ASSERT_EQ(file.open(name.c_str(), File::Read), File::Ok);
      EXPECT_EQ(file.getSize(), size);
      U64 scanned = 0;
      // "big.bin" is the single file in the scratch folder, so the size stored by the callback is
      // that file's.
      Platform::scanFiles(mRoot.c_str(), 0, [&](const char*, const char*, U64 found) { scanned = found; });
      EXPECT_EQ(scanned, size);
   }
}

TEST_F(FileTest, ResolvePathCaseFindsContentWrittenForOtherCase)
{
   // The capitals on disk differ from those asked for below, and "both" holds two names that
   // differ in case alone.
   writeText("Data/Shapes/Foo.PNG", "png");
   writeText("Data/both/a.txt", "lower");
   writeText("Data/both/A.txt", "upper");
   char buffer[512];

   struct Case { std::string asked; bool found; std::string resolved; };
   // The buffer is filled even when the result is false: the parts that were found take their
   // spelling from the disk and the rest stays as asked, so "data/missing/x/y" gives
   // "Data/missing/x/y". A doubled slash is reduced to one, while "." and a trailing slash stay.
   // For "A.TXT" no name matches exactly, and "A.txt" wins because 'A' (0x41) sorts before 'a'
   // (0x61).
   const Case cases[] = {
      { "data/shapes/foo.png", true,  "Data/Shapes/Foo.PNG" },
      { "Data/Shapes/Foo.PNG", true,  "Data/Shapes/Foo.PNG" },
      { "DATA//shapes/./FOO.png", true, "Data/Shapes/./Foo.PNG" },
      { "data/both/A.TXT",     true,  "Data/both/A.txt" },   // both differ: the smallest by bytes
      { "data/both/a.txt",     true,  "Data/both/a.txt" },   // an exact match wins
      { "data/shapes/new.png", false, "Data/Shapes/new.png" },
      { "data/missing/x/y",    false, "Data/missing/x/y" },
      { "data/shapes/",        true,  "Data/Shapes/" },
   };
   for (const Case& c : cases)
   {
      EXPECT_EQ(Platform::resolvePathCase(path(c.asked).c_str(), buffer, sizeof(buffer)), c.found) << c.asked;
      EXPECT_EQ(std::string(buffer), path(c.resolved)) << c.asked;
   }

   // Relative paths resolve from the working directory.
   const std::string cwd = fs::current_path();
   fs::current_path(mRoot);
   EXPECT_TRUE(Platform::resolvePathCase("data/SHAPES/foo.png", buffer, sizeof(buffer)));
   EXPECT_STREQ(buffer, "Data/Shapes/Foo.PNG");
   fs::current_path(cwd);

   // The resolved path doesn't fit into 8 bytes. The result is then false with an empty string,
   // not a path cut short that could name something else.
   char tiny[8];
   EXPECT_FALSE(Platform::resolvePathCase(path("data/shapes/foo.png").c_str(), tiny, sizeof(tiny)));
   EXPECT_STREQ(tiny, "");
}

TEST_F(FileTest, ResolvePathCaseReadsAnUnchangedDirectoryOnce)
{
   // Content naming thousands of missing textures once read the texture folder for every name.
   for (int i = 0; i < 100; i++)
      writeText("Data/Textures/t" + std::to_string(i) + ".png", "png");
   // Changed an hour ago, as installed content is.
   const timespec anHourAgo[2] = { { time(nullptr) - 3600, 0 }, { time(nullptr) - 3600, 0 } };
   // Has to come after the files are written, since adding a file sets its folder's modification
   // time to now. The empty name stands for the scratch folder itself.
   for (const char* dir : { "", "Data", "Data/Textures" })
      ASSERT_EQ(utimensat(AT_FDCWD, path(dir).c_str(), anHourAgo, 0), 0) << dir;
   const std::string cwd = fs::current_path();
   fs::current_path(mRoot);
   char buffer[512];

   // The counter runs on through the whole process, so the test works with the difference from
   // here.
   const U32 before = Platform::getDirectoryListingsRead();
   for (int i = 0; i < 1000; i++)
      EXPECT_FALSE(Platform::resolvePathCase(("data/textures/missing" + std::to_string(i) + ".png").c_str(), buffer,
                                             sizeof(buffer)));
   EXPECT_TRUE(Platform::resolvePathCase("DATA/TEXTURES/T7.PNG", buffer, sizeof(buffer)));
   EXPECT_STREQ(buffer, "Data/Textures/t7.png");
   // One listing each for the working directory, "Data" and "Data/Textures" is enough for all 1001
   // lookups.
   EXPECT_LE(Platform::getDirectoryListingsRead() - before, 3u);

   // A file added later is found: the folder's change makes its listing be read again.
   writeText("Data/Textures/Late.png", "png");
   EXPECT_TRUE(Platform::resolvePathCase("data/textures/late.png", buffer, sizeof(buffer)));
   EXPECT_STREQ(buffer, "Data/Textures/Late.png");
   // Leaves the scratch folder before TearDown removes it.
   fs::current_path(cwd);
}

TEST(FilePlatform, SlashesAndProcessNames)
{
   // A writable array, because both conversions change the text in place. It starts with mixed
   // slashes to show that those already in the wanted form stay.
   char text[] = "a/b\\c/d";
   Platform::backslash(text);
   EXPECT_STREQ(text, "a\\b\\c\\d");
   Platform::forwardslash(text);
   EXPECT_STREQ(text, "a/b/c/d");

   const char* cwd = Platform::getWorkingDirectory();
   // Compares the two pointers, not the texts: a repeated call has to return the same storage.
   EXPECT_EQ(cwd, Platform::getWorkingDirectory());
   EXPECT_EQ(cwd[0], '/');
   // This is the name of the test program itself, so renaming the test's build target means
   // changing it here.
   EXPECT_STREQ(Platform::getExecutableName(), "test_platform");
}
