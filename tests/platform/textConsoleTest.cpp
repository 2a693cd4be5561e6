// The text console on a pseudo-terminal: typed lines with editing, history and completion become console events.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "platform/conOutput.h"
#include "platform/gameInterface.h"
#include "platform/winConsole.h"

namespace
{
   // Stands in for the game at the end of the event path and keeps each dispatched line as its own
   // string copy.
   class LineGame : public GameInterface
   {
   public:
      std::vector<std::string> lines;
      void processConsoleEvent(ConsoleEvent* e) override
      {
         // The size covers the header, the text and its terminating zero: a line "abc" gives
         // HeaderSize + 4.
         EXPECT_EQ(e->size, ConsoleEvent::HeaderSize + std::strlen(e->data) + 1);
         lines.push_back(e->data);
      }
   };

   // Returns string literals, so the pointers stay valid however long the console holds them.
   const char* fakeVariable(const char* name)
   {
      if (!std::strcmp(name, "Con::Prompt"))
         return "% ";
      return "";
   }

   // Completes a word starting with "ec" to "echo(", backwards to "eval(".
   U32 fakeComplete(char* buffer, U32 cursor, U32 maxLength, bool forward)
   {
      // Returning the cursor with the buffer untouched means no completion. A successful one
      // returns the new cursor at the end of the word, 5 for "echo(".
      if (std::strncmp(buffer, "ec", 2) != 0)
         return cursor;
      std::strcpy(buffer, forward ? "echo(" : "eval(");
      return U32(std::strlen(buffer));
   }

   // Puts the console on the slave side of a pseudo-terminal while the test uses the master side
   // as keyboard and screen.
   class TextConsoleTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         mMaster = posix_openpt(O_RDWR | O_NOCTTY);
         ASSERT_GE(mMaster, 0);
         // The slave can be opened only after grantpt and unlockpt. O_NOCTTY keeps either side
         // from becoming the test process's controlling terminal.
         ASSERT_EQ(grantpt(mMaster), 0);
         ASSERT_EQ(unlockpt(mMaster), 0);
         mSlave = open(ptsname(mMaster), O_RDWR | O_NOCTTY);
         ASSERT_GE(mSlave, 0);

         Platform::ConsoleHooks hooks;
         hooks.getVariable = fakeVariable;
         hooks.tabComplete = fakeComplete;
         // Hooks go in before enable(), which already prints the prompt and so needs the variable
         // lookup.
         Platform::setConsoleHooks(hooks);
         installGameEventSink();
         WinConsole::create();
         console = WinConsole::get();
         // The streams must be set before enable(), since that changes the terminal mode of this
         // descriptor.
         console->setStreams(mSlave, mSlave);
         console->enable(true);
      }
      void TearDown() override
      {
         // Disabling restores the terminal settings, so it has to come before the descriptors are
         // closed.
         console->enable(false);
         WinConsole::destroy();
         removeGameEventSink();
         Platform::setConsoleHooks(Platform::ConsoleHooks());
         close(mSlave);
         close(mMaster);
      }

      /// Types `keys` at the terminal, runs one console pass and the game's dispatch.
      void type(const std::string& keys)
      {
         ASSERT_EQ(write(mMaster, keys.data(), keys.size()), ssize_t(keys.size()));
         // The terminal passes the bytes on to the slave side; wait until they are there.
         pollfd ready = { mSlave, POLLIN, 0 };
         // Relies on the console being enabled: in raw mode bytes are readable at once, whereas a
         // line-buffered terminal would hold back keys without a line end. The five seconds are
         // only an upper limit.
         ASSERT_EQ(poll(&ready, 1, 5000), 1);
         // process() turns the keys into events and processEvents() hands them to LineGame, so
         // `lines` is up to date when this returns.
         console->process();
         game.processEvents();
      }

      /// What the console wrote to the terminal since the last call.
      std::string screen()
      {
         std::string out;
         char buffer[4096];
         for (;;)
         {
            pollfd ready = { mMaster, POLLIN, 0 };
            // 50 ms of silence counts as the end of the output, so every call takes at least that
            // long. Tests also call this just to discard what was shown so far.
            if (poll(&ready, 1, 50) != 1)
               break;
            ssize_t got = read(mMaster, buffer, sizeof(buffer));
            if (got <= 0)
               break;
            out.append(buffer, size_t(got));
         }
         return out;
      }

      int mMaster = -1;
      int mSlave = -1;
      WinConsole* console = nullptr;
      LineGame game;
   };
}

TEST_F(TextConsoleTest, TypedLineWithBackspaceIsPosted)
{
   EXPECT_NE(screen().find("% "), std::string::npos) << "the prompt is shown when enabled";
   // \x7f is the backspace key: it removes the x, and the semicolon then completes "echo(1);".
   type("echo(1)x\x7f;\r");
   EXPECT_EQ(game.lines, (std::vector<std::string>{ "echo(1);" }));
   EXPECT_STREQ(console->getHistory(0), "echo(1);");
   EXPECT_STREQ(console->getInputLine(), "");
   std::string shown = screen();
   // A character is erased on screen by stepping back, writing a space over it and stepping back
   // again.
   EXPECT_NE(shown.find("echo(1)x\b \b;"), std::string::npos) << shown;
   EXPECT_NE(shown.find("\n% "), std::string::npos) << "a new prompt after the line";
}

TEST_F(TextConsoleTest, TerminalIsRawWhileEnabledAndRestoredAfter)
{
   termios settings;
   ASSERT_EQ(tcgetattr(mSlave, &settings), 0);
   EXPECT_EQ(settings.c_lflag & (ICANON | ECHO), 0u);
   console->enable(false);
   ASSERT_EQ(tcgetattr(mSlave, &settings), 0);
   EXPECT_NE(settings.c_lflag & ICANON, 0u);
   // Switched on again so that TearDown disables an enabled console, as in the other tests.
   console->enable(true);
}

TEST_F(TextConsoleTest, ArrowsWalkTheHistory)
{
   type("first\r");
   type("second\r");
   type("\x1b[A\x1b[A\r"); // two up: the older line
   type("\x1b[A");         // up: the line just repeated
   EXPECT_STREQ(console->getInputLine(), "first");
   // Down leads to "second", so the walk continues from the place of the repeated line in the
   // history and not from the newest end.
   type("\x1b[B");         // down: the next one
   EXPECT_STREQ(console->getInputLine(), "second");
   // Each type() call is a separate console pass, so the lone escape must be remembered until "[A"
   // arrives. Up then goes from "second" back to "first".
   type("\x1b");           // an escape sequence cut between passes
   type("[A\r");
   EXPECT_EQ(game.lines, (std::vector<std::string>{ "first", "second", "first", "first" }));
}

TEST_F(TextConsoleTest, UpWithEmptyHistoryChangesNothing)
{
   type("abc\x1b[A");
   EXPECT_STREQ(console->getInputLine(), "abc");
   type("\x1bOA"); // the application-mode form of the arrow
   EXPECT_STREQ(console->getInputLine(), "abc");
   EXPECT_TRUE(game.lines.empty());
}

TEST_F(TextConsoleTest, HistoryKeepsTheLastTenLines)
{
   for (int i = 1; i <= 11; i++)
      type("line" + std::to_string(i) + "\r");
   // The index is a slot, not an age: ten slots are reused in turn, so line11 replaces line1 in
   // slot 0 while line2 to line10 stay in slots 1 to 9.
   EXPECT_STREQ(console->getHistory(0), "line11");
   EXPECT_STREQ(console->getHistory(1), "line2");
   EXPECT_STREQ(console->getHistory(9), "line10");
   EXPECT_EQ(game.lines.size(), 11u);
}

TEST_F(TextConsoleTest, TabCompletesForwardAndShiftTabBackward)
{
   type("ec\t");
   EXPECT_STREQ(console->getInputLine(), "echo(");
   // Three backspaces cut "echo(" back to "ec", which the completer needs to match again; \x1b[Z
   // is Shift-Tab.
   type("\x7f\x7f\x7f\x1b[Z");
   EXPECT_STREQ(console->getInputLine(), "eval(");
   type("1);\n");
   EXPECT_EQ(game.lines, (std::vector<std::string>{ "eval(1);" }));
}

TEST_F(TextConsoleTest, CarriageReturnAndLineFeedEndOneLine)
{
   // The line feed right after a carriage return belongs to the same line end, but the second of
   // two line feeds posts an empty line: three lines in all.
   type("a\r\nb\n\n");
   EXPECT_EQ(game.lines, (std::vector<std::string>{ "a", "b", "" }));
}

TEST_F(TextConsoleTest, FullLineTakesNoMoreCharacters)
{
   // Of 600 characters the first 511 are kept and 89 dropped; the carriage return must still end
   // the full line.
   type(std::string(600, 'x') + "\r");
   ASSERT_EQ(game.lines.size(), 1u);
   EXPECT_EQ(game.lines[0], std::string(511, 'x'));
}

TEST_F(TextConsoleTest, OutputLineIsShownAboveTheHalfTypedLine)
{
   type("half");
   // Drains the echo of the typed text, so the checks below see only what printLine writes.
   screen();
   console->printLine("Loading mission...");
   std::string shown = screen();
   // The output begins by returning to column zero, so the new text replaces the prompt and
   // half-typed line, which are then drawn again beneath it.
   EXPECT_EQ(shown.find('\r'), 0u);
   EXPECT_NE(shown.find("Loading mission..."), std::string::npos) << shown;
   EXPECT_NE(shown.find("% half"), std::string::npos) << shown;
   EXPECT_LT(shown.find("Loading mission..."), shown.find("% half"));
}

TEST_F(TextConsoleTest, PrintfAndOutputLinesShowTabsAsCarets)
{
   screen();
   console->printf("a\tb %d\n", 7);
   EXPECT_NE(screen().find("a^b 7"), std::string::npos);

   // Console lines (as "getDynamicField" gives them: name, tab, value) reach the terminal the same way.
   type("half");
   screen();
   console->printLine("\tcolor\tred\t");
   std::string shown = screen();
   // Leading and trailing tabs are replaced too, not just those between words.
   EXPECT_NE(shown.find("^color^red^"), std::string::npos) << shown;
   EXPECT_EQ(shown.find('\t'), std::string::npos) << shown;
   EXPECT_NE(shown.find("% half"), std::string::npos) << shown;
}
