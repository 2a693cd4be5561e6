// The script functions of the journal, input and window services, and the platform hooks the console fills.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "console/consoleTestSupport.h"
#include "console/builtins/platformInputFunctions.h"
#include "console/script/codeBlock.h"
#include "platform/gameInterface.h"
#include "platform/platformInput.h"
#include "platform/winConsole.h"
#include "support/scratchDirectory.h"

namespace
{
   // Calls initPlatformVariables() before each test body, so the bound variables, such as
   // $platform and pref::Input::JoystickEnabled, are there whichever test runs first.
   class HookedConsoleTest : public ::testing::Test
   {
   protected:
      void SetUp() override { initPlatformVariables(); }
   };
}

TEST_F(HookedConsoleTest, JournalFunctionsSwitchTheMode)
{
   ScratchDirectory game;
   ASSERT_TRUE(game.createAndEnter("kavrelJournalGame"));
   // The script call names no object but changes the mode of the GameInterface built last, so each
   // one is built before its call.
   GameInterface recorder;
   Con::executef("saveJournal", "journals/run.jrn");
   EXPECT_EQ(recorder.getJournalMode(), GameInterface::JournalRecord);
   recorder.postEvent(QuitEvent());
   recorder.processEvents();

   // The recorder is still alive here, so the quit has to be readable in the file before the
   // recorder's destructor runs.
   GameInterface replay;
   Con::executef("playJournal", "journals/run.jrn", "1");
   EXPECT_EQ(replay.getJournalMode(), GameInterface::JournalPlayback);
   replay.playNextJournalEvent(); // the recorded quit: nothing handles it in the base
   replay.playNextJournalEvent(); // the end, with the break flag: the loop ends
   EXPECT_EQ(replay.getJournalMode(), GameInterface::JournalOff);
   EXPECT_FALSE(replay.isRunning());
   EXPECT_TRUE(game.leave());
}

// The name is opened as given: "./" is the game directory, not the folder of the calling script.
TEST_F(HookedConsoleTest, JournalNamesAreTakenAsGiven)
{
   ScratchDirectory game;
   ASSERT_TRUE(game.createAndEnter("kavrelJournalGame"));
   // Creates the folder sub as well, so a journal wrongly placed beside the script would have
   // somewhere to go and the check on sub/rec.jrn means something.
   ScratchDirectory::writeFile(game.path("sub/keep.txt"), "x");
   // Con::evaluate() runs script text and needs the engine; it is removed again before the test
   // ends.
   CodeBlock::installScriptEngine();
   {
      GameInterface recorder;
      Con::evaluate("saveJournal(\"./rec.jrn\");", false, "sub/j.cs");
      EXPECT_EQ(recorder.getJournalMode(), GameInterface::JournalRecord);
      recorder.postEvent(QuitEvent());
      recorder.processEvents();
   }
   EXPECT_TRUE(ScratchDirectory::exists(game.path("rec.jrn")));
   EXPECT_FALSE(ScratchDirectory::exists(game.path("sub/rec.jrn")));
   {
      GameInterface replay;
      Con::evaluate("playJournal(\"./rec.jrn\");", false, "sub/j.cs");
      ASSERT_EQ(replay.getJournalMode(), GameInterface::JournalPlayback);
      replay.playNextJournalEvent(); // the recorded quit: the file opened
      // Still in playback, so an event was read. Had the file not opened, this first call would
      // have switched the mode to JournalOff, as the next test shows.
      EXPECT_EQ(replay.getJournalMode(), GameInterface::JournalPlayback);
   }
   CodeBlock::removeScriptEngine();
   EXPECT_TRUE(game.leave());
}

// A journal that does not open still sets the mode, and nothing is printed.
TEST_F(HookedConsoleTest, JournalThatDoesNotOpenFailsQuietly)
{
   ScratchDirectory game;
   ASSERT_TRUE(game.createAndEnter("kavrelJournalGame"));
   ScratchDirectory::writeFile(game.path("taken.jrn/x"), "x"); // a directory where the journal would go
   {
      GameInterface recorder;
      CapturedOutput output;
      Con::executef("saveJournal", "taken.jrn");
      EXPECT_EQ(recorder.getJournalMode(), GameInterface::JournalRecord);
      recorder.postEvent(QuitEvent());
      EXPECT_TRUE(output.lines().empty());
   }
   {
      GameInterface replay;
      CapturedOutput output;
      Con::executef("playJournal", "none.jrn");
      EXPECT_EQ(replay.getJournalMode(), GameInterface::JournalPlayback);
      replay.playNextJournalEvent(); // nothing to read: live again
      EXPECT_EQ(replay.getJournalMode(), GameInterface::JournalOff);
      // No break flag was given, so the end of the journal leaves the loop running, unlike in the
      // first test.
      EXPECT_TRUE(replay.isRunning());
      EXPECT_TRUE(output.lines().empty());
   }
   EXPECT_TRUE(game.leave());
}

// A journal is a file of the game directory, and never one that a later run executes.
TEST_F(HookedConsoleTest, JournalsStayInTheGameDirectoryAndOffScripts)
{
   ScratchDirectory outside;
   ASSERT_TRUE(outside.create("kavrelJournalOutside"));
   ScratchDirectory game;
   ASSERT_TRUE(game.createAndEnter("kavrelJournalGame"));
   ScratchDirectory::writeFile(game.path("main.cs"), "echo(1);");
   ScratchDirectory::writeFile(game.path("ui/a.gui"), "x");
   // By its text out/x.jrn lies within the game directory, but the link leads to the other folder.
   // Comparing names alone would let it pass.
   ASSERT_EQ(symlink(outside.path().c_str(), game.path("out").c_str()), 0);
   ScratchDirectory::writeFile(outside.path("old.jrn"), "j");

   const std::string absolute = outside.path("abs.jrn");
   struct Case
   {
      std::string name;
      bool script; // refused with a message; a path outside the folder is refused silently
   };
   // The ending decides, not whether the file exists: scripts/x.dso is not there and is refused
   // too. MAIN.CS shows that case does not matter.
   const Case refused[] = { { "main.cs", true },   { "ui/a.gui", true }, { "scripts/x.dso", true }, { "MAIN.CS", true },
                            { "../x.jrn", false }, { absolute, false },  { "out/x.jrn", false } };
   for (const Case& c : refused)
   {
      GameInterface recorder;
      CapturedOutput output;
      Con::executef("saveJournal", c.name.c_str());
      // The mode tells a refusal from a failed open, which would leave JournalRecord.
      EXPECT_EQ(recorder.getJournalMode(), GameInterface::JournalOff) << c.name;
      EXPECT_EQ(output.lines().size(), c.script ? 1u : 0u) << c.name;
   }
   EXPECT_EQ(ScratchDirectory::readFile(game.path("main.cs")), "echo(1);");
   EXPECT_EQ(ScratchDirectory::readFile(game.path("ui/a.gui")), "x");
   EXPECT_FALSE(ScratchDirectory::exists(outside.path("x.jrn")));
   EXPECT_FALSE(ScratchDirectory::exists(absolute));

   // The file old.jrn does exist outside, reached once by its absolute path and once through the
   // link.
   for (const std::string& name : { outside.path("old.jrn"), std::string("out/old.jrn"), std::string("../old.jrn") })
   {
      GameInterface replay;
      CapturedOutput output;
      Con::executef("playJournal", name.c_str());
      EXPECT_EQ(replay.getJournalMode(), GameInterface::JournalOff) << name;
      EXPECT_TRUE(output.lines().empty()) << name;
   }
   EXPECT_TRUE(game.leave());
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
   // Set directly first, so that the change to false can have come only through the console
   // variable.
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
   // The \x02 is dropped from the echoed line. A hex escape takes in every hex digit after it, so
   // a word starting with a to f could not follow it directly.
   Con::printf("hello \x02there");
   Con::executef("enableWinConsole", "0");
   WinConsole::destroy();
   Con::printf("not echoed");
   // The write end is closed before the loop: while one is open, read() waits for more instead of
   // returning 0. The few lines written before fit in the pipe's buffer, so nothing blocks
   // earlier.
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
