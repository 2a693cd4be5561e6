// FileObject: reading lines ended in any of three ways, writing "\r\n" lines, appending, objects, refused names.
#include <gtest/gtest.h>

#include <string>

#include "console/objects/fileObject.h"
#include "console/objects/scriptObject.h"
#include "console/gameDirectoryTest.h"

namespace
{
   // Drives a FileObject through its script methods, the way a script would, and checks the bytes
   // on disk or the lines that come back. The fixture owns one registered FileObject per case, and
   // the same object is opened again and again for reading, writing or appending. Its helper
   // method turns calls into strings, and readAll builds on it to gather a whole file. Results are
   // therefore text: "1" for success or true, "0" for failure or false.
   class FileObjectTest : public GameDirectoryTest
   {
   protected:
      void SetUp() override
      {
         // The object system has to be running before the FileObject can register, and TearDown
         // deletes the object before that system shuts down.
         GameDirectoryTest::SetUp();
         mFile = new FileObject;
         ASSERT_TRUE(mFile->registerObject());
      }
      void TearDown() override
      {
         mFile->deleteObject();
         GameDirectoryTest::TearDown();
      }

      std::string method(const char* name, const char* arg = nullptr, const char* arg2 = nullptr)
      {
         // The first null argument decides how many are passed. An empty string is not null, so
         // writeLine with "" really sends an empty line.
         if (arg2)
            return Con::executef(mFile, name, arg, arg2);
         if (arg)
            return Con::executef(mFile, name, arg);
         return Con::executef(mFile, name);
      }

      std::vector<std::string> readAll(const char* fileName)
      {
         std::vector<std::string> lines;
         EXPECT_EQ(method("openForRead", fileName), "1");
         // The end is tested before each read, so an empty file yields no lines. A failed open
         // also reads as the end and leaves the loop at once.
         while (method("isEOF") == "0")
            lines.push_back(method("readLine"));
         return lines;
      }

      FileObject* mFile = nullptr;
   };
}

TEST_F(FileObjectTest, ReadsLinesEndedByCrLfCrOrLf)
{
   // "\r\n" counts as one line end, not two, and the last line needs none: three lines come back.
   writeFile("data/mixed.txt", std::string("a\r\nb\nc"));
   EXPECT_EQ(readAll("data/mixed.txt"), (std::vector<std::string>{ "a", "b", "c" }));
   EXPECT_EQ(method("isEOF"), "1");

   writeFile("data/cr.txt", std::string("a\rb"));
   EXPECT_EQ(readAll("data/cr.txt"), (std::vector<std::string>{ "a", "b" }));

   // Empty lines are lines; a final line end adds none.
   writeFile("data/empty.txt", std::string("\r\n\nx\r\n"));
   EXPECT_EQ(readAll("data/empty.txt"), (std::vector<std::string>{ "", "", "x" }));

   writeFile("data/zero.txt", "");
   EXPECT_EQ(readAll("data/zero.txt"), (std::vector<std::string>{}));

   // NUL bytes (a zeroed block of a torn file) are left out of a line: the text after them is read.
   const char torn[] = "a\0\0b\r\n\0\0\0\0$x = 1;\r\n\0\0";
   // The explicit length keeps the embedded NULs and drops just the literal's own terminator. The
   // two NULs after the last "\r\n" are still bytes to read, so they give one final empty line.
   writeFile("data/torn.txt", std::string(torn, sizeof(torn) - 1));
   EXPECT_EQ(readAll("data/torn.txt"), (std::vector<std::string>{ "ab", "$x = 1;", "" }));
}

TEST_F(FileObjectTest, NothingOpenReadsAsTheEnd)
{
   EXPECT_EQ(method("readLine"), "");
   EXPECT_EQ(method("isEOF"), "1");
   EXPECT_EQ(method("openForRead", "data/none.txt"), "0");
   EXPECT_EQ(method("isEOF"), "1");
   // Writing while nothing is open does nothing.
   method("writeLine", "lost");
}

TEST_F(FileObjectTest, WritesCrLfLinesAndAppends)
{
   EXPECT_EQ(method("openForWrite", "out/log.txt"), "1");
   method("writeLine", "first");
   method("writeLine", "");
   method("writeLine", "third");
   method("close");
   EXPECT_EQ(readFile("out/log.txt"), "first\r\n\r\nthird\r\n");

   EXPECT_EQ(method("openForAppend", "out/log.txt"), "1");
   method("writeLine", "more");
   method("close");
   EXPECT_EQ(readFile("out/log.txt"), "first\r\n\r\nthird\r\nmore\r\n");

   // Opening for writing empties an existing file even if nothing is written afterwards.
   EXPECT_EQ(method("openForWrite", "out/log.txt"), "1");
   method("close");
   EXPECT_EQ(readFile("out/log.txt"), "");

   // What it wrote reads back line by line.
   EXPECT_EQ(method("openForWrite", "out/round.txt"), "1");
   method("writeLine", "x y");
   method("writeLine", "z");
   // No close comes before this: opening for reading has to finish the pending write first, or
   // lines would be missing.
   EXPECT_EQ(readAll("out/round.txt"), (std::vector<std::string>{ "x y", "z" }));
}

TEST_F(FileObjectTest, RefusesNamesOutsideTheGameDirectory)
{
   // A name without a folder is refused too, even though it stays inside the game directory.
   EXPECT_EQ(method("openForWrite", "bare.txt"), "0");
   EXPECT_EQ(method("openForWrite", "../escape/x.txt"), "0");
   EXPECT_EQ(method("openForWrite", "/tmp/x.txt"), "0");
   // Goes into "a", back out, and then one step above the game directory, so the path is judged by
   // where it ends and not by how it starts.
   EXPECT_EQ(method("openForAppend", "a/../../x.txt"), "0");
   EXPECT_FALSE(exists("../escape"));
}

TEST_F(FileObjectTest, WritesObjectsBetweenLineEnds)
{
   ScriptObject* object = new ScriptObject;
   object->assignName("SavedThing");
   ASSERT_TRUE(object->registerObject());
   Sim::getRootGroup()->addObject(object);
   object->setDataField(gStringTable->insert("color"), nullptr, "red");

   EXPECT_EQ(method("openForWrite", "out/obj.cs"), "1");
   method("writeObject", "SavedThing", "// saved\r\n");
   method("writeObject", "NoSuchObject");
   method("close");

   const std::string text = readFile("out/obj.cs");
   // Searching backwards from position 0 can match only at the start, so this is a prefix test.
   EXPECT_EQ(text.rfind("// saved\r\n", 0), 0u) << text;
   EXPECT_NE(text.find("new ScriptObject(SavedThing)"), std::string::npos) << text;
   EXPECT_NE(text.find("color = \"red\";"), std::string::npos) << text;
   EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

   // The file is closed by now, and the unknown object is reported all the same.
   CapturedOutput output;
   method("writeObject", "NoSuchObject");
   EXPECT_TRUE(output.contains("FileObject::writeObject - Invalid Object!"));
}
