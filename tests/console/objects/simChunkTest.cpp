// Chunk objects in chunk files: mappings, text chunks, unknown chunks kept byte-exact, placeholders, damaged files.
#include <gtest/gtest.h>

#include <string>

#include "console/objects/scriptObject.h"
#include "console/objects/simChunk.h"
#include "console/gameDirectoryTest.h"

namespace
{
   // Saves trees of chunk objects to files, loads them back and compares both the objects and the
   // raw bytes. The fixture sets up the mapping from four-character codes to classes before each
   // case and keeps the lines printed by it. Saving and loading go through the script functions,
   // which take the root by name and answer with text: "0" for failure, otherwise "1" from a save
   // and the new root's id from a load. This helper builds the expected bytes of a 32-bit number.
   std::string u32(U32 v)
   {
      // Lowest byte first: u32(5) gives the bytes 5, 0, 0, 0. The braces build the string from
      // four characters, so zero bytes are kept.
      return std::string{ char(v), char(v >> 8), char(v >> 16), char(v >> 24) };
   }

   class SimChunkTest : public GameDirectoryTest
   {
   protected:
      void SetUp() override
      {
         GameDirectoryTest::SetUp();
         // The mapping lines are printed only during this call, so they are captured here and kept
         // for the case that checks them.
         CapturedOutput output;
         SimChunk::initChunkMappings();
         mMappingLines = output.all();
      }

      template <class T> T* make()
      {
         T* object = new T;
         EXPECT_TRUE(object->registerObject());
         Sim::getRootGroup()->addObject(object);
         return object;
      }

      /// An unknown chunk as a file of another program would give it.
      UnknownChunk* makeUnknown(const char* fourCC, U32 version, const std::string& data)
      {
         UnknownChunk* chunk = make<UnknownChunk>();
         std::string bytes = data;
         // The stream reads from a local string that is gone after the return, so the chunk has to
         // keep its own copy of the data.
         BitStream stream(bytes.data(), S32(bytes.size()));
         EXPECT_TRUE(chunk->readData(stream, U32(bytes.size()), version, 0, ChunkFile::fourCCFromText(fourCC)));
         return chunk;
      }

      SimObject* loadTree(const std::string& path)
      {
         const std::string id = callFunction({ "loadChunkFile", path });
         // "0" means the load failed and must not be looked up as an id.
         return id == "0" ? nullptr : Sim::findObject(id.c_str());
      }

      std::string mMappingLines;
   };
}

TEST_F(SimChunkTest, ChunkClassesAreMappedByTheirCodes)
{
   EXPECT_NE(mMappingLines.find("Initializing chunk mappings..."), std::string::npos);
   EXPECT_NE(mMappingLines.find("   o 'TEXT' maps to TextChunk"), std::string::npos);
   EXPECT_NE(mMappingLines.find("   o 'SCHK' maps to SimChunk"), std::string::npos);
   EXPECT_NE(mMappingLines.find("   o 'SCHK' maps to UnknownChunk"), std::string::npos);
   // The two share a code: a saved SimChunk loads as one.
   SimChunk probe;
   // Two classes were mapped to 'SCHK', and a lookup has to settle on SimChunk, or saved groups
   // would come back as unknown data.
   SimChunk* group = SimChunk::createChunkFromFourCC(probe.fourCC());
   EXPECT_EQ(std::string(group->getClassName()), "SimChunk");
   delete group;

   SimChunk* text = SimChunk::createChunkFromFourCC(makeFourCC('T', 'E', 'X', 'T'));
   EXPECT_NE(dynamic_cast<TextChunk*>(text), nullptr);
   delete text;
   CapturedOutput output;
   SimChunk* unknown = SimChunk::createChunkFromFourCC(makeFourCC('A', 'B', 'C', 'D'));
   EXPECT_NE(dynamic_cast<UnknownChunk*>(unknown), nullptr);
   // The message shows the characters in reverse: the code made from A, B, C, D is printed as
   // 'DCBA'.
   EXPECT_TRUE(output.contains("SimChunk::createChunkFromFourCC - encountered unknown fourCC 'DCBA'"));
   delete unknown;
}

TEST_F(SimChunkTest, TextChunkWritesItsLengthTwiceThenTheText)
{
   TextChunk* text = make<TextChunk>();
   text->assignName("HelloChunk");
   text->setDataField(gStringTable->insert("textData"), nullptr, "howdy");
   ASSERT_EQ(callFunction({ "saveChunkFile", "HelloChunk", "out/hello.chunk" }), "1");

   const std::string bytes = readFile("out/hello.chunk");
   // Stops the case before bytes[8] is read from a file that is too short.
   ASSERT_GT(bytes.size(), 9u);
   EXPECT_EQ(bytes.substr(0, 8), "KCHK" + u32(2));
   // Eight bytes of header come first, then byte 8, which gives the length of the stretch after
   // it, and then 13 bytes of text data: 4 + 4 for the two lengths and 5 for "howdy".
   EXPECT_EQ(bytes.size(), 9u + U8(bytes[8]) + 13u);
   EXPECT_EQ(bytes.substr(bytes.size() - 13), u32(5) + u32(5) + "howdy");
   text->deleteObject();

   SimObject* loaded = loadTree("out/hello.chunk");
   ASSERT_NE(dynamic_cast<TextChunk*>(loaded), nullptr);
   EXPECT_STREQ(loaded->getDataField(gStringTable->insert("textData"), nullptr), "howdy");
   EXPECT_EQ(loaded->getGroup(), Sim::getChunkFileGroup());
}

TEST_F(SimChunkTest, UnknownChunksGoBackUnderTheirOwnCodeByteExact)
{
   SimChunk* root = make<SimChunk>();
   root->assignName("TreeRoot");
   // The data starts with a zero byte, so the length 6 must be given: two bytes, the three letters
   // of "raw" and one more byte.
   root->addObject(makeUnknown("ABCD", 5, std::string("\x00\x01raw\xff", 6)));
   TextChunk* text = make<TextChunk>();
   text->setDataField(gStringTable->insert("textData"), nullptr, "inner text");
   root->addObject(text);
   // A newer version of a known class is kept as unknown too.
   root->addObject(makeUnknown("TEXT", 3, "future text layout"));
   ASSERT_EQ(callFunction({ "saveChunkFile", "TreeRoot", "out/first.chunk" }), "1");
   root->deleteObject();

   CapturedOutput output;
   SimChunk* loaded = dynamic_cast<SimChunk*>(loadTree("out/first.chunk"));
   ASSERT_NE(loaded, nullptr);
   EXPECT_TRUE(output.contains("ChunkFile::loadInner - found a 'TEXT' chunk with version 3; highest supported "
                               "version is 2. Treating as unknown chunk..."));
   // An unknown code gives an unknown chunk, which itself reads no version above 1.
   EXPECT_TRUE(output.contains("ChunkFile::loadInner - found a 'SCHK' chunk with version 5; highest supported "
                               "version is 1. Treating as unknown chunk..."));
   ASSERT_EQ(loaded->size(), 3u);
   UnknownChunk* unknown = dynamic_cast<UnknownChunk*>(loaded->at(0));
   ASSERT_NE(unknown, nullptr);
   EXPECT_STREQ(unknown->fourCCText(), "ABCD");
   EXPECT_EQ(unknown->version(), 5u);
   EXPECT_EQ(std::string(reinterpret_cast<const char*>(unknown->getData()), unknown->getDataLength()),
             std::string("\x00\x01raw\xff", 6));
   EXPECT_STREQ(loaded->at(1)->getDataField(gStringTable->insert("textData"), nullptr), "inner text");
   UnknownChunk* future = dynamic_cast<UnknownChunk*>(loaded->at(2));
   ASSERT_NE(future, nullptr);
   EXPECT_EQ(future->version(), 3u);

   // Saving finds the root by name, so the loaded one needs a name. The two roots are named
   // differently and the files must still match, so the root's name is no part of the file.
   loaded->assignName("LoadedRoot");
   ASSERT_EQ(callFunction({ "saveChunkFile", "LoadedRoot", "out/second.chunk" }), "1");
   EXPECT_EQ(readFile("out/first.chunk"), readFile("out/second.chunk"));
}

TEST_F(SimChunkTest, MembersThatAreNoChunksBecomePlaceholders)
{
   SimChunk* root = make<SimChunk>();
   root->assignName("MixedRoot");
   ScriptObject* stranger = make<ScriptObject>();
   root->addObject(stranger);
   CapturedOutput output;
   // A member that is no chunk does not make the save fail: it is reported and an empty chunk with
   // code 0 takes its place, so the number of members stays the same.
   ASSERT_EQ(callFunction({ "saveChunkFile", "MixedRoot", "out/mixed.chunk" }), "1");
   EXPECT_TRUE(output.contains("ChunkFile::saveInner - got unexpected class 'ScriptObject' as child of object " +
                               std::to_string(root->getId()) + "!"));
   root->deleteObject();

   SimChunk* loaded = dynamic_cast<SimChunk*>(loadTree("out/mixed.chunk"));
   ASSERT_NE(loaded, nullptr);
   ASSERT_EQ(loaded->size(), 1u);
   UnknownChunk* placeholder = dynamic_cast<UnknownChunk*>(loaded->at(0));
   ASSERT_NE(placeholder, nullptr);
   EXPECT_EQ(placeholder->fourCC(), 0u);
   EXPECT_EQ(placeholder->getDataLength(), 0u);
}

TEST_F(SimChunkTest, ScriptFunctionsReportFailures)
{
   CapturedOutput output;
   ScriptObject* notAChunk = make<ScriptObject>();
   notAChunk->assignName("NotAChunk");
   // The object exists but is no chunk, and it is reported in the same way as a name that finds
   // nothing.
   EXPECT_EQ(callFunction({ "saveChunkFile", "NotAChunk", "out/x.chunk" }), "0");
   EXPECT_TRUE(output.contains("writeChunkFile - Unable to locate root chunk 'NotAChunk'"));

   SimChunk* root = make<SimChunk>();
   root->assignName("GoodRoot");
   EXPECT_EQ(callFunction({ "saveChunkFile", "GoodRoot", "../outside.chunk" }), "0");
   EXPECT_TRUE(output.contains("writeChunkFile - Failed to save 'GoodRoot' to '../outside.chunk'"));
   EXPECT_FALSE(exists("../outside.chunk"));

   EXPECT_EQ(callFunction({ "loadChunkFile", "out/none.chunk" }), "0");
   EXPECT_TRUE(output.contains("loadChunkFile - failed to open 'out/none.chunk'"));

   // A damaged file is refused whole: nothing of it stays registered.
   ASSERT_EQ(callFunction({ "saveChunkFile", "GoodRoot", "out/good.chunk" }), "1");
   std::string bytes = readFile("out/good.chunk");
   // Cutting a single byte off the end is enough for the load to be refused.
   writeFile("out/damaged.chunk", bytes.substr(0, bytes.size() - 1));
   // Counted before the load, because the loaded roots go into this group and a partly read tree
   // would show up as one more member.
   const U32 groupSize = Sim::getChunkFileGroup()->size();
   EXPECT_EQ(callFunction({ "loadChunkFile", "out/damaged.chunk" }), "0");
   EXPECT_EQ(Sim::getChunkFileGroup()->size(), groupSize);
   // Only the 8-byte header is replaced and the rest is the good file, so version 1 alone is the
   // reason for the refusal.
   writeFile("out/old.chunk", "KCHK" + u32(1) + bytes.substr(8));
   EXPECT_EQ(callFunction({ "loadChunkFile", "out/old.chunk" }), "0");
   EXPECT_TRUE(output.contains("ChunkFile::load - encountered file header version from the past!"));
}
