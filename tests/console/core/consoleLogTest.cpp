// Console output: consumers, the log buffer, the "console.log" modes with their date line, colour codes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "console/core/consoleLog.h"
#include "console/core/variableDictionary.h"
#include "console/consoleTestSupport.h"
#include "support/scratchDirectory.h"

namespace
{
   U32 logCount()
   {
      ConsoleLogEntry* entries;
      U32 count;
      Con::getLockLog(entries, count);
      Con::unlockLog();
      return count;
   }

   ConsoleLogEntry logEntry(U32 fromEnd)
   {
      ConsoleLogEntry* entries;
      U32 count;
      Con::getLockLog(entries, count);
      Con::unlockLog();
      return entries[count - 1 - fromEnd];
   }

   std::string readFile(const char* path)
   {
      std::ifstream in(path, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      return text.str();
   }

   /// Runs the test inside a fresh folder of its own, where "console.log" is written: a fixed folder
   /// would be shared with the same test of another run of the program beside it.
   class LogDirectory
   {
   public:
      explicit LogDirectory(const char* name = "consoleLogTest") { EXPECT_TRUE(mScratch.createAndEnter(name)); }

   private:
      ScratchDirectory mScratch;
   };

   const std::regex DateLine("//-------------------------- \\d{1,2}/\\d{1,2}/\\d{4} -- \\d\\d:\\d\\d:\\d\\d -----\r\n");
}

TEST(ConsoleLog, ConsumersSeeTheTextAndTheBufferKeepsLines)
{
   CapturedOutput out;
   U32 before = logCount();
   Con::printf("a\tb\nc");
   ASSERT_EQ(out.lines().size(), 1u);
   EXPECT_EQ(out.lines()[0].text, "a\tb\nc");
   EXPECT_EQ(out.lines()[0].level, U32(Con::Normal));
   ASSERT_EQ(logCount(), before + 2);
   EXPECT_STREQ(logEntry(1).text, "a^b");
   EXPECT_STREQ(logEntry(0).text, "c");

   Con::warnf(Con::Script, "script %d", 1);
   EXPECT_EQ(out.lines().back().level, U32(Con::Warning));
   EXPECT_EQ(logEntry(0).level, U32(Con::Warning));
   EXPECT_EQ(logEntry(0).type, U32(Con::Script));
   Con::errorf("bad");
   EXPECT_EQ(logEntry(0).level, U32(Con::Error));
   EXPECT_EQ(logEntry(0).type, U32(Con::General));
}

TEST(ConsoleLog, ConsumersAreCalledInOrderAndRemovedByValue)
{
   static std::string order;
   struct Consumers
   {
      static void first(U32, const char*) { order += "1"; }
      static void second(U32, const char*) { order += "2"; }
   };
   order.clear();
   Con::addConsumer(Consumers::first);
   Con::addConsumer(Consumers::second);
   Con::printf("x");
   Con::removeConsumer(Consumers::first);
   Con::printf("y");
   Con::removeConsumer(Consumers::second);
   Con::printf("z");
   EXPECT_EQ(order, "122");
}

TEST(ConsoleLog, DisabledBufferWithoutFileKeepsNothing)
{
   Con::setBoolVariable("$Con::logBufferEnabled", false);
   CapturedOutput out;
   U32 before = logCount();
   Con::printf("not kept");
   Con::setBoolVariable("$Con::logBufferEnabled", true);
   EXPECT_EQ(logCount(), before);
   EXPECT_TRUE(out.contains("not kept"));
}

TEST(ConsoleLog, LongOutputIsCutAndTraceIndentsByFrame)
{
   CapturedOutput out;
   std::string longText(5000, 'q');
   Con::printf("%s", longText.c_str());
   EXPECT_EQ(out.lines().back().text.size(), 4095u);

   gEvalState.pushFrame(gStringTable->insert("traced"), nullptr);
   gEvalState.pushFrame(gStringTable->insert("traced2"), nullptr);
   gEvalState.setTrace(true);
   Con::printf("deep");
   gEvalState.setTrace(false);
   gEvalState.popFrame();
   gEvalState.popFrame();
   EXPECT_EQ(out.lines().back().text, "      deep");
}

TEST(ConsoleLog, ClsEmptiesTheBufferUnlessItIsLockedAndLockedLinesWait)
{
   Con::printf("something");
   ASSERT_GT(logCount(), 0u);

   ConsoleLogEntry* entries;
   U32 count;
   Con::getLockLog(entries, count);
   Con::executef("cls");
   Con::printf("printed while locked");
   U32 lockedCount = 0;
   {
      ConsoleLogEntry* again;
      Con::getLockLog(again, lockedCount);
   }
   Con::unlockLog();
   EXPECT_EQ(lockedCount, count);
   // What was printed while a reader held the buffer joins it once the reader lets go.
   {
      ConsoleLogEntry* after;
      U32 afterCount;
      Con::getLockLog(after, afterCount);
      Con::unlockLog();
      ASSERT_EQ(afterCount, count + 1);
      EXPECT_STREQ(after[afterCount - 1].text, "printed while locked");
   }

   Con::executef("cls");
   EXPECT_EQ(logCount(), 0u);
   Con::printf("after cls");
   EXPECT_EQ(logCount(), 1u);
}

// The buffer keeps the newest lines within its bounds, in order; the log file keeps every line.
TEST(ConsoleLog, TheBufferKeepsTheNewestLinesWithinItsBounds)
{
   LogDirectory dir("consoleLogBoundTest");
   Con::setLogMode(2);
   Con::executef("cls");
   struct Case
   {
      U32 lines;
      U32 length;    // characters after the line number
      U32 leastKept; // what the buffer holds at least once it has been trimmed
   };
   const Case cases[] = { { 3 * Con::LogBufferMaxLines + 7, 0, Con::LogBufferMaxLines / 2 },
                          { 3000, 3000, U32(Con::LogBufferMaxTextBytes / 2 / 3024) } };
   U32 written = 0;
   for (const Case& c : cases)
   {
      const std::string tail(c.length, 'w');
      for (U32 n = 0; n < c.lines; n++)
      {
         const U32 i = written++;
         Con::printf("line %u %s", i, tail.c_str());
         ConsoleLogEntry* entries;
         U32 count;
         Con::getLockLog(entries, count);
         Con::unlockLog();
         ASSERT_LE(count, Con::LogBufferMaxLines) << i;
         // The newest line is last and the lines before it follow on without a gap.
         ASSERT_EQ(std::string(entries[count - 1].text), "line " + std::to_string(i) + " " + tail);
         ASSERT_EQ(std::strtoul(entries[0].text + 5, nullptr, 10), i + 1 - count) << i;
         if (n % 500 == 0 || n + 1 == c.lines)
         {
            std::size_t bytes = 0;
            for (U32 e = 0; e < count; e++)
               bytes += (std::strlen(entries[e].text) + 16) & ~std::size_t(15);
            ASSERT_LE(bytes, Con::LogBufferMaxTextBytes) << i;
         }
      }
      EXPECT_GE(logCount(), c.leastKept);
   }
   Con::setLogMode(0);

   const std::string file = readFile("console.log");
   EXPECT_EQ(U32(std::count(file.begin(), file.end(), '\n')), written + 1); // and the date line
   EXPECT_NE(file.find("\nline 0 \r\n"), std::string::npos);
}

TEST(ConsoleLog, LogModesWriteConsoleLogWithItsDateLine)
{
   LogDirectory dir;
   ASSERT_EQ(Con::getLogMode(), 0);
   Con::printf("buffered before the log opened");
   EXPECT_FALSE(std::filesystem::exists("console.log"));

   // 0 -> 6: emptied, then the date line, the buffered lines once, and the new line.
   std::ofstream("console.log") << "old content\n";
   Con::setLogMode(6);
   EXPECT_EQ(readFile("console.log"), "");
   Con::printf("first\tline");
   Con::printf("second");
   std::string text = readFile("console.log");
   std::smatch match;
   ASSERT_TRUE(std::regex_search(text, match, DateLine)) << text;
   EXPECT_EQ(match.position(0), 0);
   size_t buffered = text.find("buffered before the log opened\r\n");
   size_t first = text.find("first^line\r\n");
   EXPECT_NE(buffered, std::string::npos);
   EXPECT_NE(first, std::string::npos);
   EXPECT_LT(buffered, first);
   EXPECT_EQ(text.find("first^line\r\n", first + 1), std::string::npos);
   EXPECT_EQ(text.substr(text.size() - 20), "first^line\r\nsecond\r\n");

   // Same low bits: nothing changes, the added 4 is not stored.
   Con::setLogMode(6);
   EXPECT_EQ(Con::getLogMode(), 2);

   // Back to 0, then 1: the file is kept and appended line by line; one date line per switch.
   // The log buffer holds every earlier test's lines, written out at 0 -> 6 above: the unlogged line
   // is one no other test prints.
   Con::setLogMode(0);
   Con::printf("consoleLogTest: not logged while the log is off");
   Con::setLogMode(1);
   Con::printf("appended one");
   Con::printf("appended two");
   std::string appended = readFile("console.log");
   EXPECT_EQ(appended.find(text), 0u);
   std::string tail = appended.substr(text.size());
   ASSERT_TRUE(std::regex_search(tail, match, DateLine)) << tail;
   EXPECT_EQ(match.position(0), 0);
   EXPECT_EQ(tail.substr(match.length(0)), "appended one\r\nappended two\r\n");
   EXPECT_EQ(appended.find("consoleLogTest: not logged"), std::string::npos);

   // 1 -> 2 empties the file without a new date line.
   Con::setLogMode(2);
   Con::printf("kept open");
   EXPECT_EQ(readFile("console.log"), "kept open\r\n");
   Con::setLogMode(0);
   EXPECT_EQ(Con::getLogMode(), 0);
}

TEST(ConsoleLog, StripColorCharsRemovesOnlyColourCodes)
{
   char text[] = "\x01"
                 "a\x07\x0b"
                 "b\x0c\x0e\x0f\x10\x11"
                 "c\x12\x08\t\n\r"
                 "caf\xc3\xa9";
   Con::stripColorChars(text);
   EXPECT_STREQ(text, "abc\x12\x08\t\n\r"
                      "caf\xc3\xa9");
   char empty[] = "";
   Con::stripColorChars(empty);
   EXPECT_STREQ(empty, "");
}
