// The assertion reporter, its console and box seams, and process control.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/conOutput.h"
#include "platform/event.h"
#include "platform/platformAssert.h"
#include "platform/platformProcess.h"
#include "support/outputSink.h"

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

namespace
{
   struct Line
   {
      Con::ConsoleLogLevel level;
      Con::ConsoleLogEntryType type;
      std::string text;
   };
   std::vector<Line> gLines;

   void captureSink(Con::ConsoleLogLevel level, Con::ConsoleLogEntryType type, const char* format, va_list args)
   {
      char text[1024];
      std::vsnprintf(text, sizeof(text), format, args);
      gLines.push_back({ level, type, text });
   }

   bool gConsoleActive = false;
   bool gDisableAsserts = false;
   bool consoleActive() { return gConsoleActive; }
   bool assertsDisabled() { return gDisableAsserts; }

   // Restores an environment variable at the end of a scope.
   class EnvOverride
   {
   public:
      EnvOverride(const char* name, const char* value) : mName(name)
      {
         const char* old = std::getenv(name);
         mHad = old != nullptr;
         if (mHad)
            mOld = old;
         if (value)
            setenv(name, value, 1);
         else
            unsetenv(name);
      }
      ~EnvOverride()
      {
         if (mHad)
            setenv(mName, mOld.c_str(), 1);
         else
            unsetenv(mName);
      }

   private:
      const char* mName;
      bool mHad;
      std::string mOld;
   };

   class AssertTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         gLines.clear();
         gConsoleActive = true;
         gDisableAsserts = false;
         Platform::ConsoleHooks hooks;
         hooks.output = captureSink;
         hooks.isActive = consoleActive;
         hooks.assertsDisabled = assertsDisabled;
         Platform::setConsoleHooks(hooks);
         PlatformAssert::create();
      }
      void TearDown() override
      {
         PlatformAssert::destroy();
         Platform::setConsoleHooks(Platform::ConsoleHooks());
      }
   };

   using AssertDeathTest = AssertTest;

   // Headless, with the console printing to standard error as it does before its own sink.
   void headlessFatal(bool disableAsserts, const char* message)
   {
      setenv("CI", "true", 1);
      swapOutputSink(nullptr);
      gDisableAsserts = disableAsserts;
      AssertFatal(false, message);
   }
}

TEST_F(AssertTest, WarningPrintsOneConsoleWarningAndContinues)
{
   EXPECT_TRUE(PlatformAssert::processAssert(PlatformAssert::Warning, "game/thing.cpp", 42, "low on %s"));
   ASSERT_EQ(gLines.size(), 1u);
   EXPECT_EQ(gLines[0].level, Con::Warning);
   EXPECT_EQ(gLines[0].type, Con::Assert);
   EXPECT_EQ(gLines[0].text, "Warning: (game/thing.cpp @ 42) low on %s");

   int line = __LINE__ + 1;
   AssertWarn(1 + 1 == 3, "arithmetic");
   ASSERT_EQ(gLines.size(), 2u);
   EXPECT_EQ(gLines[1].text, std::string("Warning: (") + __FILE__ + " @ " + std::to_string(line) + ") arithmetic");
   EXPECT_FALSE(PlatformAssert::processingAssert());
}

TEST_F(AssertTest, WarningWithTheConsoleInactivePrintsNothing)
{
   gConsoleActive = false;
   EXPECT_TRUE(PlatformAssert::processAssert(PlatformAssert::Warning, "a.cpp", 1, "quiet"));
   EXPECT_TRUE(gLines.empty());
}

TEST_F(AssertTest, RetriedFatalShowsItsBoxAndReturns)
{
   struct Reporter : PlatformAssert
   {
      std::string title, message;
      bool retry = false;
      bool processingWhileShown = false;
      bool displayMessageBox(const char* t, const char* m, bool r) override
      {
         title = t;
         message = m;
         retry = r;
         processingWhileShown = PlatformAssert::processingAssert();
         return true;
      }
   };
   PlatformAssert::destroy();
   Reporter* reporter = new Reporter;
   PlatformAssert::create(reporter);
   PlatformAssert::create();   // one is installed already: nothing

   EXPECT_TRUE(PlatformAssert::processAssert(PlatformAssert::Fatal, "net/conn.cpp", 7, "bad state"));
   EXPECT_EQ(reporter->title, "Fatal: (net/conn.cpp @ 7)");
   EXPECT_EQ(reporter->message, "bad state");
   EXPECT_TRUE(reporter->retry);
   EXPECT_TRUE(reporter->processingWhileShown);
   EXPECT_FALSE(PlatformAssert::processingAssert());
   ASSERT_EQ(gLines.size(), 1u);
   EXPECT_EQ(gLines[0].level, Con::Error);
   EXPECT_EQ(gLines[0].text, "Fatal: (net/conn.cpp @ 7) bad state");
}

TEST_F(AssertTest, WithoutAReporterPrintsToStandardOutputAndReturns)
{
   PlatformAssert::destroy();
   EXPECT_FALSE(PlatformAssert::processingAssert());
   ::testing::internal::CaptureStdout();
   EXPECT_TRUE(PlatformAssert::processAssert(PlatformAssert::FatalISV, "core/a.cpp", 9, "early"));
   int line = __LINE__ + 1;
   AssertFatal(false, "still early");   // no debugger attached: carries on
   std::string out = ::testing::internal::GetCapturedStdout();
   EXPECT_EQ(out, std::string("\nFatal-ISV: (core/a.cpp @ 9) early\n") + "\nFatal-ISV: (" + __FILE__ + " @ " +
                     std::to_string(line) + ") still early\n");
   EXPECT_TRUE(gLines.empty());
}

TEST_F(AssertTest, TypeNamesAndTheFormattingBuffer)
{
   EXPECT_STREQ(PlatformAssert::typeName(PlatformAssert::Unknown), "Unknown");
   EXPECT_STREQ(PlatformAssert::typeName(PlatformAssert::FatalISV), "Fatal-ISV");
   EXPECT_STREQ(PlatformAssert::typeName(PlatformAssert::Fatal), "Fatal");
   EXPECT_STREQ(PlatformAssert::typeName(PlatformAssert::Warning), "Warning");

   EXPECT_STREQ(formatAssertText("Game::argv%d", 3), "Game::argv3");
   std::string longText(5000, 'x');
   const char* formatted = formatAssertText("%s", longText.c_str());
   EXPECT_EQ(std::strlen(formatted), 4095u);
}

TEST_F(AssertDeathTest, FatalInAHeadlessRunPrintsAndExits)
{
   const char* boxText = "\\)\nheadless boom\n";   // the box: title line, then the message
   EXPECT_EXIT(headlessFatal(false, "headless boom"), ExitedWithCode(1),
               ::testing::AllOf(HasSubstr("Fatal-ISV: ("), HasSubstr(" headless boom"),
                                ::testing::ContainsRegex(boxText)));
   EXPECT_EXIT({
      setenv("CI", "1", 1);
      PlatformAssert::processAssert(PlatformAssert::Fatal, "x.cpp", 5, "not retried");
   }, ExitedWithCode(1), HasSubstr("Fatal: (x.cpp @ 5)\nnot retried\n"));
}

TEST_F(AssertDeathTest, DisabledAssertsExitWithoutTheBox)
{
   EXPECT_EXIT(headlessFatal(true, "silent boom"), ExitedWithCode(1),
               ::testing::AllOf(HasSubstr(") silent boom\n"),
                                ::testing::Not(::testing::ContainsRegex("\\)\nsilent boom"))));
}

TEST(ProcessTest, MessageBoxesReachTheHandlerOnlyWithADisplayAndOutsideCI)
{
   static int calls;
   calls = 0;
   Platform::setMessageBoxHandler([](const char*, const char*, bool retry) {
      calls++;
      return retry;
   });
   {
      EnvOverride display("DISPLAY", ":99");
      EnvOverride ci("CI", nullptr);
      Platform::messageBoxOk("t", "m");
      EXPECT_TRUE(Platform::messageBoxRetry("t", "m"));
      EXPECT_EQ(calls, 2);
   }
   {
      EnvOverride display("DISPLAY", ":99");
      EnvOverride ci("CI", "true");
      ::testing::internal::CaptureStderr();
      EXPECT_FALSE(Platform::messageBoxRetry("Box Title", "Box text"));
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Box Title\nBox text\n");
   }
   {
      EnvOverride display("DISPLAY", nullptr);
      EnvOverride wayland("WAYLAND_DISPLAY", nullptr);
      EnvOverride ci("CI", nullptr);
      ::testing::internal::CaptureStderr();
      Platform::messageBoxOk("Error", "Failed");
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error\nFailed\n");
   }
   EXPECT_EQ(calls, 2);
   Platform::setMessageBoxHandler(nullptr);
}

TEST(ProcessTest, QuitRequestsAreStoredOrHandedToTheHandler)
{
   Platform::clearQuitRequest();
   EXPECT_FALSE(Platform::isQuitRequested());
   Platform::postQuitMessage(4);
   EXPECT_TRUE(Platform::isQuitRequested());
   EXPECT_EQ(Platform::getQuitExitCode(), 4u);
   Platform::clearQuitRequest();

   // With an event sink the request becomes a quit event.
   static U32 quitEvents = 0;
   Platform::setEventSink([](const PlatformEvent& event) { quitEvents += event.type == QuitEventType; });
   Platform::postQuitMessage(2);
   Platform::setEventSink(nullptr);
   EXPECT_EQ(quitEvents, 1u);
   EXPECT_FALSE(Platform::isQuitRequested());
}

TEST(ProcessDeathTest, ForceShutdownEndsAtOnceWithItsCode)
{
   EXPECT_EXIT({
      std::printf("buffered");
      Platform::forceShutdown(3);
   }, ExitedWithCode(3), "");
}
