// The printable form of received text: control bytes and terminal escapes never pass raw.
#include <gtest/gtest.h>

#include <string>

#include "console/core/console.h"
#include "platform/platformTimer.h"
#include "support/capturedOutput.h"

TEST(ConsoleEscapeControlChars, ControlBytesAndBrokenUtf8AreEscapedTextStays)
{
   struct Case
   {
      const char* name;
      const char* in;
      const char* shown;
   };
   // Unlike expandEscape, this leaves quotes and backslashes as they are. Well-formed UTF-8 stays,
   // except where it encodes a control character: C2 9B is valid but means U+009B, so both bytes
   // are escaped. C0 AF is an overlong form, E2 82 lacks its third byte, and ED A0 80 encodes the
   // surrogate U+D800.
   const Case cases[] = {
      { "plain text", "Hello World! 100% \"quoted\" \\ back", "Hello World! 100% \"quoted\" \\ back" },
      { "terminal escape", "\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07" },
      { "line breaks and tab", "a\r\nb\tc", "a\\x0D\\x0Ab\\tc" },
      { "colour codes and delete", "\x01x\x0f\x7f", "\\x01x\\x0F\\x7F" },
      { "UTF-8 kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80" },
      { "encoded C1 control (CSI)",
        "\xc2\x9b"
        "31m",
        "\\xC2\\x9B31m" },
      { "lone C1 byte",
        "\x9b"
        "31m",
        "\\x9B31m" },
      { "overlong and cut sequences", "\xc0\xaf \xe2\x82", "\\xC0\\xAF \\xE2\\x82" },
      { "surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80" },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      char shown[256];
      EXPECT_STREQ(Con::escapeControlChars(shown, sizeof(shown), c.in), c.shown);
   }
}

TEST(ConsoleEscapeControlChars, ShortBufferNeverCutsAnEscape)
{
   char shown[8];
   // "ab" fits, the next escape (4 bytes) would pass the 7 usable bytes: it is left out whole.
   EXPECT_STREQ(Con::escapeControlChars(shown, sizeof(shown), "ab\x1b\x1b"), "ab\\x1B");
   // Four characters and a four-byte escape make 8, one more than the 7 usable.
   EXPECT_STREQ(Con::escapeControlChars(shown, sizeof(shown), "abcd\x1b"), "abcd");
   // A single byte has room for the terminator alone.
   EXPECT_STREQ(Con::escapeControlChars(shown, 1, "abc"), "");
}

TEST(ConsolePeerLines, EscapedAndHeldToTheirRate)
{
   // A whole burst available, whatever the tests before used.
   Platform::advanceTime(Con::PeerLineBurst * Con::PeerLineIntervalMs);
   {
      CapturedOutput output;
      // The line break in the argument must come out as text, or the quoted peer could start a
      // console line of its own. This call also uses up one line of the burst, which the counts
      // below rely on.
      Con::peerPrintf(Con::Warning, "%s: Unknown command.", "serverCmdX\nPlayer 9 joined the game.\x1b[2J");
      ASSERT_EQ(output.lines().size(), 1u);
      EXPECT_EQ(output.lines()[0].text, "serverCmdX\\x0APlayer 9 joined the game.\\x1B[2J: Unknown command.");
      EXPECT_EQ(output.lines()[0].level, U32(Con::Warning));
   }

   CapturedOutput output;
   for (U32 i = 0; i < 600; i++)
      Con::peerPrintf(Con::Error, "line %u", i);
   // The burst's rest; the others are counted, and the count comes before the next line that passes.
   ASSERT_EQ(output.lines().size(), U32(Con::PeerLineBurst) - 1);
   EXPECT_EQ(output.lines().back().text, "line " + std::to_string(Con::PeerLineBurst - 2));
   output.clear();
   Platform::advanceTime(Con::PeerLineIntervalMs - 1);
   // One millisecond short of the interval, so this line is withheld and joins the count.
   Con::peerPrintf(Con::Error, "too soon");
   EXPECT_TRUE(output.lines().empty());
   Platform::advanceTime(1);
   Con::peerPrintf(Con::Error, "next");
   // The count covers the lines the loop lost plus "too soon". With a burst of 20, for example, 19
   // of the 600 would pass and 581 + 1 = 582 be reported.
   ASSERT_EQ(output.lines().size(), 2u);
   EXPECT_EQ(output.lines()[0].text,
             "(" + std::to_string(600 - (Con::PeerLineBurst - 1) + 1) + " more lines quoting peers were not shown)");
   EXPECT_EQ(output.lines()[1].text, "next");
   // The notice and "next" together used the one line the interval had earned.
   Con::peerPrintf(Con::Error, "over again");
   EXPECT_EQ(output.lines().size(), 2u);
}
