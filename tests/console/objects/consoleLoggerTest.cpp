// ConsoleLogger: levels, attach and detach, several loggers, append, and files that cannot be opened.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "console/objects/consoleLogger.h"
#include "console/gameDirectoryTest.h"

using ConsoleLoggerTest = GameDirectoryTest;

// Each case writes console output through Con while loggers are attached, then compares the files
// in the scratch game directory byte for byte. A logger receives lines between attach and detach,
// drops those below its level and ends each with "\r\n". Files are compared once the logger has
// been detached or destroyed, since both give up the file. Loggers registered with the object
// system go through deleteObject, while unregistered ones are deleted directly or simply leave
// scope.
TEST_F(ConsoleLoggerTest, WritesMessagesAtOrAboveItsLevel)
{
   ConsoleLogger* all = new ConsoleLogger("logs/all.txt", false);
   ConsoleLogger* warnings = new ConsoleLogger("logs/warn.txt", false);
   ASSERT_TRUE(all->registerObject());
   ASSERT_TRUE(warnings->registerObject());
   warnings->setDataField(gStringTable->insert("level"), nullptr, "warning");
   EXPECT_STREQ(warnings->getDataField(gStringTable->insert("level"), nullptr), "warning");

   // The loggers were built before this folder existed, so a missing folder has no effect until
   // attach.
   std::system("mkdir -p logs");
   EXPECT_TRUE(all->attach());
   EXPECT_TRUE(warnings->attach());
   Con::printf("plain");
   Con::warnf("careful");
   // One message holding a line break: the inner "\n" reaches the file unchanged and just the end
   // of the message gets "\r\n".
   Con::errorf("broken\nsecond line");
   EXPECT_TRUE(all->detach());
   EXPECT_TRUE(warnings->detach());
   Con::printf("after detach");

   EXPECT_EQ(readFile("logs/all.txt"), "plain\r\ncareful\r\nbroken\nsecond line\r\n");
   EXPECT_EQ(readFile("logs/warn.txt"), "careful\r\nbroken\nsecond line\r\n");
   all->deleteObject();
   warnings->deleteObject();
}

TEST_F(ConsoleLoggerTest, AttachTwiceFailsAndReattachEmptiesUnlessAppending)
{
   ConsoleLogger* logger = new ConsoleLogger("log.txt", false);
   ASSERT_TRUE(logger->registerObject());
   // Script methods answer with text, so one side must be a std::string to compare characters and
   // not pointers.
   EXPECT_TRUE(Con::executef(logger, "attach") == std::string("1"));
   EXPECT_EQ(std::string(Con::executef(logger, "attach")), "0");
   Con::printf("one");
   EXPECT_EQ(std::string(Con::executef(logger, "detach")), "1");
   EXPECT_EQ(std::string(Con::executef(logger, "detach")), "0");
   EXPECT_EQ(readFile("log.txt"), "one\r\n");

   // Without append, attaching again starts the file afresh: "one" is gone and only "two" remains.
   EXPECT_TRUE(logger->attach());
   Con::printf("two");
   logger->deleteObject(); // detaches
   EXPECT_EQ(readFile("log.txt"), "two\r\n");
   Con::printf("after delete");

   ConsoleLogger* appender = new ConsoleLogger("log.txt", true);
   EXPECT_TRUE(appender->attach());
   Con::printf("three");
   delete appender;
   EXPECT_EQ(readFile("log.txt"), "two\r\nthree\r\n");
}

TEST_F(ConsoleLoggerTest, CreationFromScriptArguments)
{
   ConsoleLogger* withoutName = new ConsoleLogger;
   EXPECT_FALSE(withoutName->takeNewArguments(0, nullptr));
   delete withoutName;

   ConsoleLogger* logger = new ConsoleLogger;
   // The second argument is the append flag as text, which is why "kept" survives the opening.
   const char* args[] = { "script.log", "1" };
   writeFile("script.log", "kept\r\n");
   EXPECT_TRUE(logger->takeNewArguments(2, args));
   EXPECT_TRUE(logger->isAttached());
   Con::printf("added");
   delete logger;
   EXPECT_EQ(readFile("script.log"), "kept\r\nadded\r\n");
}

// The name is opened as given: "./" is the game directory, not the folder of the creating script.
TEST_F(ConsoleLoggerTest, FileNamesAreTakenAsGiven)
{
   std::system("mkdir -p sub");
   CodeBlock::installScriptEngine();
   // The logger attaches on creation and lets go on delete, so the echo between them is its whole
   // content. The last argument places the script in "sub", the folder "./" must not resolve to.
   Con::evaluate("new ConsoleLogger(AsGiven, \"./sub.log\"); echo(\"logged\"); AsGiven.delete();", false,
                 "sub/logtest.cs");
   CodeBlock::removeScriptEngine();
   EXPECT_EQ(readFile("sub.log"), "logged\r\n");
   EXPECT_FALSE(exists("sub/sub.log"));
}

TEST_F(ConsoleLoggerTest, AttachRefusesFilesThatCannotBeOpenedSilently)
{
   CapturedOutput output;
   ConsoleLogger unnamed;
   EXPECT_FALSE(unnamed.attach());
   EXPECT_TRUE(output.contains("ConsoleLogger failed to attach: no filename supplied."));

   // A directory in the file's place cannot be opened for writing.
   output.clear();
   std::system("mkdir -p taken.log");
   ConsoleLogger blocked("taken.log", false);
   EXPECT_FALSE(blocked.attach());
   EXPECT_FALSE(blocked.isAttached());

   ConsoleLogger outside("../outside.log", false);
   EXPECT_FALSE(outside.attach());
   EXPECT_FALSE(exists("../outside.log"));
   // An empty name is a name: its file does not open.
   ConsoleLogger empty("", false);
   EXPECT_FALSE(empty.attach());
   ConsoleLogger* fromScript = new ConsoleLogger;
   const char* emptyName[] = { "" };
   // An empty name still counts as an argument, so creation succeeds though the attach fails; with
   // no argument at all it returns false.
   EXPECT_TRUE(fromScript->takeNewArguments(1, emptyName));
   EXPECT_FALSE(fromScript->isAttached());
   delete fromScript;
   EXPECT_EQ(output.all(), "");
   // Failed loggers receive nothing and the console goes on.
   Con::printf("still printing");
}
