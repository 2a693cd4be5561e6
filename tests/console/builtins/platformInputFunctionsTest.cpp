// The script functions of the journal, input and window services, and the platform hooks the console fills.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "console/consoleTestSupport.h"
#include "console/builtins/platformInputFunctions.h"
#include "platform/gameInterface.h"
#include "platform/platformInput.h"
#include "platform/winConsole.h"

namespace
{
   class HookedConsoleTest : public ::testing::Test
   {
   protected:
      void SetUp() override { installPlatformConsoleHooks(); }
      void TearDown() override { removePlatformConsoleHooks(); }
   };
}

TEST_F(HookedConsoleTest, JournalFunctionsSwitchTheMode)
{
   GameInterface game;
   std::string path = std::string("/tmp/kavrelScriptJournal") + std::to_string(getpid());

   Con::executef("saveJournal", path.c_str());
   EXPECT_EQ(game.getJournalMode(), GameInterface::JournalRecord);
   game.postEvent(QuitEvent());
   game.processEvents();

   GameInterface replay;
   Con::executef("playJournal", path.c_str(), "1");
   EXPECT_EQ(replay.getJournalMode(), GameInterface::JournalPlayback);
   replay.playNextJournalEvent(); // the recorded quit: nothing handles it in the base
   replay.playNextJournalEvent(); // the end, with the break flag: the loop ends
   EXPECT_EQ(replay.getJournalMode(), GameInterface::JournalOff);
   EXPECT_FALSE(replay.isRunning());
   std::remove(path.c_str());
}

TEST_F(HookedConsoleTest, InputFunctionsWithoutDevices)
{
   CapturedOutput output;
   EXPECT_STREQ(Con::executef("isJoystickDetected"), "0");
   EXPECT_STREQ(Con::executef("getJoystickAxes", "0"), "");
   EXPECT_STREQ(Con::executef("activateKeyboard"), "0");
   Con::executef("echoInputState");
   EXPECT_TRUE(output.contains("DirectInput is not enabled."));
   EXPECT_STREQ(Con::executef("setClipboard", "text"), "0") << "no window system started";
   EXPECT_STREQ(Con::executef("getClipboard"), "");
}

TEST_F(HookedConsoleTest, PreferencesAreBound)
{
   Input::gJoystickEnabled = true;
   Con::setBoolVariable("pref::Input::JoystickEnabled", false);
   EXPECT_FALSE(Input::gJoystickEnabled);
   Con::setBoolVariable("pref::Input::JoystickEnabled", true);
   EXPECT_TRUE(Input::gJoystickEnabled);
   EXPECT_STREQ(Con::getVariable("$platform"), "linux");
}

TEST_F(HookedConsoleTest, TextConsoleEchoesConsoleLines)
{
   int pipeFds[2];
   ASSERT_EQ(pipe(pipeFds), 0);
   WinConsole::create();
   WinConsole::get()->setStreams(-1, pipeFds[1]);
   Con::executef("enableWinConsole", "1");
   ASSERT_TRUE(WinConsole::get()->isEnabled());
   Con::printf("hello \x02there");
   Con::executef("enableWinConsole", "0");
   WinConsole::destroy();
   Con::printf("not echoed");
   close(pipeFds[1]);

   std::string shown;
   char buffer[256];
   ssize_t got;
   while ((got = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
      shown.append(buffer, size_t(got));
   close(pipeFds[0]);
   EXPECT_NE(shown.find("\rhello there\n"), std::string::npos) << shown;
   EXPECT_EQ(shown.find("not echoed"), std::string::npos);
}
