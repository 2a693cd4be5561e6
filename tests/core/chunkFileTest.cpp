// Chunk file format: variable-width numbers, record layout, byte-exact round trips and refusal of damaged files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "contentTree.h"
#include "core/chunkFile.h"
#include "core/crc.h"

namespace
{
   /// A chunk tree of raw records, as the format sees it.
   struct RawChunk
   {
      // On saving, the code and version come from here, but the child count is taken from
      // `children`. chunk() sets no CRC either, yet TextRecordLayout finds the data's CRC in the
      // saved file.
      ChunkFile::ChunkHeader header;
      std::string data;
      std::vector<RawChunk> children;
   };

   // Gives the format's load and save a plain tree to walk, so the tests see each record's raw
   // bytes without any typed chunk classes in between.
   class RawChunkFile : public ChunkFile
   {
   public:
      // Filled by a test before save() and by load() from the file. A load that fails part way
      // leaves the records read so far in place, so it means something only after load() returned
      // true.
      RawChunk root;

   protected:
      bool saveTree(Stream& file) override { return saveNode(file, root); }
      bool loadTree(Stream& file) override { return loadNode(file, root); }

   private:
      // Writes depth first: a node's record, then each child's whole subtree in turn. loadNode
      // must read in the same order, because nothing but the child counts tells where a subtree
      // ends.
      bool saveNode(Stream& file, const RawChunk& node)
      {
         // Works on a copy because the node is const. Taking the count from the vector keeps the
         // number in the file equal to the records that follow it.
         ChunkHeader header = node.header;
         header.childCount = U32(node.children.size());
         if (!saveRecord(file, header, reinterpret_cast<const U8*>(node.data.data()), U32(node.data.size())))
            return false;
         for (const RawChunk& child : node.children)
            if (!saveNode(file, child))
               return false;
         return true;
      }

      bool loadNode(Stream& file, RawChunk& node, U32 depth = 0)
      {
         // Tested before anything is read, so a file nested too deeply ends in a plain false
         // instead of endless recursion. The root is depth 0, which allows MaxDepth levels in all.
         if (depth >= MaxDepth)
            return false;
         Vector<U8> data;
         if (!loadRecord(file, node.header, data))
            return false;
         node.data.assign(reinterpret_cast<const char*>(data.address()), data.size());
         // The count comes straight from the file, so loadRecord has to refuse absurd counts
         // before this allocates. Sizing the vector once also keeps the references used by the
         // loop valid.
         node.children.resize(node.header.childCount);
         for (RawChunk& child : node.children)
            if (!loadNode(file, child, depth + 1))
               return false;
         return true;
      }
   };

   RawChunk chunk(const char* fourCC, U32 version, const std::string& data)
   {
      RawChunk c;
      c.header.fourCC = ChunkFile::fourCCFromText(fourCC);
      c.header.version = version;
      c.data = data;
      return c;
   }

   // Four bytes, lowest first, as the file stores its version: u32(5) gives 05 00 00 00. The brace
   // form makes a string of exactly four chars, zero bytes included.
   std::string u32(U32 v)
   {
      return std::string{ char(v), char(v >> 8), char(v >> 16), char(v >> 24) };
   }

   class ChunkFileTest : public ContentTreeTest
   {
   protected:
      // False means either that the file could not be opened or that its content was refused.
      // Tests that care about the reason look at the printed message as well.
      bool load(const std::string& path, RawChunkFile& file)
      {
         FileStream stream;
         if (!stream.open(path.c_str(), FileStream::Read))
            return false;
         return file.load(stream);
      }

      /// A tree with known and unknown codes, versions, empty and binary data, nested children.
      static RawChunk sampleTree()
      {
         RawChunk root = chunk("TEXT", 2, u32(5) + u32(5) + "hello");
         // The length is given because the data starts with a zero byte, which would end a C
         // string at once: 3 escaped bytes, 10 of text and 2 for the line end make 15.
         RawChunk unknown = chunk("ABCD", 7, std::string("\x00\xff\x10 raw bytes\r\n", 15));
         unknown.children.push_back(chunk("SCHK", 1, ""));
         // Version 300 and length 70000 lie past the 8-bit and 16-bit limits, so the header needs
         // wider number forms than in the other records. The code is shorter than four characters.
         unknown.children.push_back(chunk("Q", 300, std::string(70000, 'q')));
         root.children.push_back(unknown);
         root.children.push_back(chunk("", 0, ""));
         return root;
      }
   };
}

TEST(ChunkFileVarU32, BitPatternsAndRoundTrip)
{
   U8 buffer[64] = {};
   BitStream stream(buffer, sizeof(buffer));
   ASSERT_TRUE(ChunkFile::writeVarU32(stream, 0));
   EXPECT_EQ(stream.getCurPos(), 1);
   EXPECT_EQ(buffer[0] & 1, 1);

   stream.setCurPos(0);
   ASSERT_TRUE(ChunkFile::writeVarU32(stream, 15));
   EXPECT_EQ(stream.getCurPos(), 6); // 0, 1, then 1111
   // Bits fill each byte from the lowest up: 0, 1, 1111 reads back as binary 111110, or 0x3e. Bit
   // 0 still held the 1 of the previous write, so this also shows that zero bits are really
   // written.
   EXPECT_EQ(buffer[0] & 0x3f, 0x3e);

   stream.setCurPos(0);
   ASSERT_TRUE(ChunkFile::writeVarU32(stream, 16));
   EXPECT_EQ(stream.getCurPos(), 11); // 0, 0, 1, then 8 bits
   EXPECT_EQ(buffer[0] & 0x7, 0x4);

   // Mostly pairs on both sides of a width limit, such as 15 and 16 or 255 and 256, ending with
   // the largest value that fits. They are packed back to back, so one wrong width would spoil
   // every value after it.
   const U32 values[] = { 0, 1, 15, 16, 255, 256, 65535, 65536, 16777215, 16777216, 0x7fffffff };
   stream.setCurPos(0);
   for (U32 v : values)
      ASSERT_TRUE(ChunkFile::writeVarU32(stream, v));
   stream.setCurPos(0);
   for (U32 v : values)
      EXPECT_EQ(ChunkFile::readVarU32(stream), v);
   EXPECT_TRUE(stream.isValid());

   // Bit 31 has no room: such values are refused, not cut.
   stream.setCurPos(0);
   EXPECT_FALSE(ChunkFile::writeVarU32(stream, 0x80000000));
   EXPECT_FALSE(ChunkFile::writeVarU32(stream, 0xffffffff));
   // A refused value must leave no partial bits behind, so the position has not moved.
   EXPECT_EQ(stream.getCurPos(), 0);
}

TEST_F(ChunkFileTest, TextRecordLayout)
{
   RawChunkFile file;
   file.root = chunk("TEXT", 2, u32(5) + u32(5) + "hello");
   ASSERT_TRUE(file.save("out/text.chunk"));
   const std::string bytes = readFile("out/text.chunk");

   ASSERT_GE(bytes.size(), 9u);
   EXPECT_EQ(bytes.substr(0, 4), "KCHK");
   EXPECT_EQ(bytes.substr(4, 4), u32(2));
   // Through U8 because char may be signed, and a length above 127 would otherwise turn negative.
   const U8 headerLength = U8(bytes[8]);
   // 9 is the magic (4), the file version (4) and the length byte (1); 13 is the two numbers and
   // "hello". An exact match rules out padding.
   ASSERT_EQ(bytes.size(), 9u + headerLength + 13u);
   EXPECT_EQ(bytes.substr(9 + headerLength), u32(5) + u32(5) + "hello");

   // The header decodes to version 2, D 13, "TEXT", no children and the data's CRC.
   std::string header = bytes.substr(9, headerLength);
   BitStream stream(header.data(), S32(header.size()));
   EXPECT_EQ(ChunkFile::readVarU32(stream), 2u);
   EXPECT_EQ(ChunkFile::readVarU32(stream), 13u);
   char text[256];
   stream.readString(text);
   EXPECT_STREQ(text, "TEXT");
   EXPECT_EQ(ChunkFile::readVarU32(stream), 0u);
   const std::string data = u32(5) + u32(5) + "hello";
   EXPECT_EQ(stream.readInt(32), calculateCRC(data.data(), S32(data.size()), 0xFFFFFFFF));
   EXPECT_TRUE(stream.isValid());
}

TEST_F(ChunkFileTest, RoundTripKeepsEveryRecordByteExact)
{
   RawChunkFile file;
   file.root = sampleTree();
   ASSERT_TRUE(file.save("out/a.chunk"));

   RawChunkFile loaded;
   ASSERT_TRUE(load("out/a.chunk", loaded));
   const RawChunk& unknown = loaded.root.children.at(0);
   EXPECT_EQ(unknown.header.fourCC, ChunkFile::fourCCFromText("ABCD"));
   EXPECT_EQ(unknown.header.version, 7u);
   EXPECT_EQ(unknown.data, std::string("\x00\xff\x10 raw bytes\r\n", 15));
   EXPECT_EQ(unknown.children.at(1).data.size(), 70000u);
   EXPECT_EQ(unknown.children.at(1).header.version, 300u);

   // Saving the loaded tree again also covers what is not compared above, such as the record with
   // an empty code and no data.
   ASSERT_TRUE(loaded.save("out/b.chunk"));
   EXPECT_EQ(readFile("out/a.chunk"), readFile("out/b.chunk"));
}

TEST_F(ChunkFileTest, HeaderValuesThatDoNotFitAreRefused)
{
   RawChunkFile file;
   file.root = chunk("BIG!", 0x80000000, "x");
   EXPECT_FALSE(file.save("out/big.chunk"));
   // A plain false: the save's caller reports the failed save.
   EXPECT_FALSE(errorPrinted("BIG!"));
}

TEST_F(ChunkFileTest, WrongMagicAndVersionsAreRefused)
{
   RawChunkFile file;
   file.root = chunk("TEXT", 2, "abc");
   ASSERT_TRUE(file.save("out/good.chunk"));
   const std::string good = readFile("out/good.chunk");

   struct Case
   {
      std::string bytes;
      const char* message;
   };
   // Each version case swaps only bytes 4 to 7, so the version alone decides the result. The
   // current version is 2: 0 and 1 are too old, 3 is too new.
   const Case cases[] = {
      { "TCHK" + good.substr(4), "ChunkFile::load - unexpected header value!" },
      { "KC", "ChunkFile::load - unexpected header value!" },
      { good.substr(0, 4) + u32(1) + good.substr(8), "encountered file header version from the past!" },
      { good.substr(0, 4) + u32(0) + good.substr(8), "encountered file header version from the past!" },
      { good.substr(0, 4) + u32(3) + good.substr(8), "encountered file header version from the future!" },
   };
   for (const Case& c : cases)
   {
      writeFile("bad.chunk", c.bytes);
      RawChunkFile bad;
      // Several cases expect the same message, so one left from the case before would let this one
      // pass wrongly.
      clearErrors();
      EXPECT_FALSE(load("bad.chunk", bad)) << c.message;
      EXPECT_TRUE(errorPrinted(c.message)) << c.message;
   }
}

TEST_F(ChunkFileTest, DamagedRecordsAreRefused)
{
   RawChunkFile file;
   file.root = sampleTree();
   ASSERT_TRUE(file.save("out/good.chunk"));
   const std::string good = readFile("out/good.chunk");

   // Cut anywhere: every shorter file is refused.
   for (size_t size = 8; size < good.size(); size += 1 + size / 7)
   {
      writeFile("cut.chunk", good.substr(0, size));
      RawChunkFile cut;
      EXPECT_FALSE(load("cut.chunk", cut)) << size;
   }

   // A flipped data byte loads as it is: the CRC is handed over with the record, not checked.
   std::string flipped = good;
   // Only the small, empty last record follows the 70000 bytes, so 100 from the end falls inside
   // them and turns a 'q' into 'Q'.
   flipped[flipped.size() - 100] ^= 0x20;
   writeFile("flipped.chunk", flipped);
   RawChunkFile damaged;
   ASSERT_TRUE(load("flipped.chunk", damaged));
   const RawChunk& q = damaged.root.children.at(0).children.at(1);
   const std::string original(70000, 'q');
   EXPECT_NE(q.data, original);
   EXPECT_EQ(q.data.size(), original.size());
   // The stored CRC still belongs to the undamaged data, so a caller can compare the two and
   // notice the change.
   EXPECT_EQ(q.header.crc, calculateCRC(original.data(), S32(original.size()), 0xFFFFFFFF));
}

TEST_F(ChunkFileTest, SizesAndCountsBeyondTheFileAreRefused)
{
   // Builds a record by hand, since saveRecord is given the true sizes and could not claim false
   // ones. The fields follow the order checked in TextRecordLayout, with a length byte in front
   // and a CRC of 0.
   auto record = [](U32 dataLength, U32 childCount) {
      U8 buffer[64] = {};
      BitStream header(buffer, sizeof(buffer));
      ChunkFile::writeVarU32(header, 1);
      ChunkFile::writeVarU32(header, dataLength);
      header.writeString("HUGE", 4);
      ChunkFile::writeVarU32(header, childCount);
      header.writeInt(0, 32);
      const U32 length = header.getPosition();
      return std::string(1, char(length)) + std::string(reinterpret_cast<char*>(buffer), length);
   };

   // Claims the largest length a header can hold, with 4 bytes behind it. The message shows that
   // the claim itself was refused.
   writeFile("data.chunk", "KCHK" + u32(2) + record(0x7fffffff, 0) + "tiny");
   RawChunkFile bigData;
   clearErrors();
   EXPECT_FALSE(load("data.chunk", bigData));
   EXPECT_TRUE(errorPrinted("claims 2147483647 bytes of data"));

   // No bytes follow the header. Without a refusal in loadRecord, loadNode would create a million
   // empty nodes before the first child failed to load.
   writeFile("children.chunk", "KCHK" + u32(2) + record(0, 1000000));
   RawChunkFile manyChildren;
   clearErrors();
   EXPECT_FALSE(load("children.chunk", manyChildren));
   EXPECT_TRUE(errorPrinted("claims 1000000 children"));

   // A header length byte that runs past the end of the file.
   writeFile("header.chunk", "KCHK" + u32(2) + std::string(1, char(200)) + "abc");
   // The length byte promises 200 header bytes and only 3 follow.
   RawChunkFile shortHeader;
   EXPECT_FALSE(load("header.chunk", shortHeader));
}
