// The buffered file stream, especially around its 8192-byte block boundaries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/fileStream.h"
#include "support/scratchDirectory.h"

namespace fs = std::filesystem;

namespace
{
   // i * 7 alone repeats every 256 bytes and so looks the same in every 8192-byte block. The
   // second term breaks that: byte 0 is 0 but byte 8192 is 32, so data taken from the wrong block
   // is noticed.
   U8 patternByte(U32 i) { return U8(i * 7 + i / 251); }

   // Gives each test a scratch directory of its own. The helpers reach the files through the
   // standard streams, so they see and change the disk without passing through the FileStream
   // under test.
   class FileStreamTest : public ::testing::Test
   {
   protected:
      void SetUp() override { ASSERT_TRUE(mScratch.create("kavrelFileStream")); }
      void TearDown() override { mScratch.remove(); }

      std::string path(const char* name) const { return mScratch.path(name); }

      std::vector<U8> makePattern(const char* name, U32 size) const
      {
         std::vector<U8> data(size);
         for (U32 i = 0; i < size; i++)
            data[i] = patternByte(i);
         // The temporary stream closes at the end of this statement, so the file is complete
         // before a test opens it.
         std::ofstream(path(name), std::ios::binary).write(reinterpret_cast<const char*>(data.data()), size);
         return data;
      }

      // Returns what the file holds at this moment; bytes still waiting in a FileStream's buffer
      // do not appear.
      std::vector<U8> onDisk(const char* name) const
      {
         std::ifstream in(path(name), std::ios::binary);
         return std::vector<U8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }

      void poke(const char* name, U32 offset, U8 value) const
      {
         // Opening for both in and out keeps the content; out alone would truncate the file.
         std::fstream out(path(name), std::ios::binary | std::ios::in | std::ios::out);
         out.seekp(offset);
         out.put(char(value));
      }

      ScratchDirectory mScratch;
   };
}

TEST_F(FileStreamTest, OpenAndCapabilities)
{
   FileStream stream;
   EXPECT_EQ(stream.getStatus(), Stream::StreamClosed);
   EXPECT_FALSE(stream.hasCapability(Stream::StreamRead | Stream::StreamWrite | Stream::StreamPosition));
   EXPECT_FALSE(stream.open(path("missing").c_str(), FileStream::Read));
   // A failed open leaves an I/O error as the status, which differs from the closed state of a
   // stream never opened.
   EXPECT_EQ(stream.getStatus(), Stream::StreamIOError);
   EXPECT_FALSE(stream.hasCapability(Stream::StreamRead));

   makePattern("p", 10);
   ASSERT_TRUE(stream.open(path("p").c_str(), FileStream::Read));
   EXPECT_EQ(stream.getStatus(), Stream::StreamOk);
   EXPECT_TRUE(stream.hasCapability(Stream::StreamRead));
   EXPECT_TRUE(stream.hasCapability(Stream::StreamPosition));
   EXPECT_FALSE(stream.hasCapability(Stream::StreamWrite));
   // A call that the open mode does not allow fails and shows in the status; closing and opening
   // again clears it.
   EXPECT_FALSE(stream.write(U8(1)));
   EXPECT_EQ(stream.getStatus(), Stream::StreamIllegalCall);
   stream.close();
   EXPECT_EQ(stream.getStatus(), Stream::StreamClosed);

   ASSERT_TRUE(stream.open(path("p").c_str(), FileStream::Write));
   U8 byte;
   EXPECT_FALSE(stream.read(&byte));
   EXPECT_EQ(stream.getStatus(), Stream::StreamIllegalCall);
   stream.close();
   EXPECT_TRUE(onDisk("p").empty()); // Write truncates
}

TEST_F(FileStreamTest, ReadsAcrossBlockBoundaries)
{
   const std::vector<U8> data = makePattern("p", 20000);
   struct Case { U32 offset, size; };
   // Block edges lie at 8192 and 16384. { 8191, 1 } and { 100, 8092 } end exactly on the first, {
   // 8191, 2 } and { 8190, 10 } cross it, { 8192, 8192 } is exactly the second block, { 0, 20000 }
   // spans all three, and { 19990, 10 } stops at the end of the file.
   const Case cases[] = { { 0, 1 }, { 8190, 10 }, { 8191, 1 }, { 8191, 2 }, { 8192, 8192 }, { 8100, 200 },
                          { 0, 20000 }, { 19990, 10 }, { 16383, 1 }, { 100, 8092 } };
   for (const Case& c : cases)
   {
      FileStream stream;
      ASSERT_TRUE(stream.open(path("p").c_str(), FileStream::Read));
      ASSERT_TRUE(stream.setPosition(c.offset));
      std::vector<U8> out(c.size);
      EXPECT_TRUE(stream.read(c.size, out.data())) << c.offset << "+" << c.size;
      EXPECT_EQ(stream.getPosition(), c.offset + c.size);
      EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + c.offset)) << c.offset << "+" << c.size;
      // Whatever is buffered now, the next byte must be the right one.
      if (c.offset + c.size < data.size())
      {
         U8 next = 0;
         EXPECT_TRUE(stream.read(&next));
         EXPECT_EQ(next, data[c.offset + c.size]) << c.offset << "+" << c.size;
      }
   }

   // Sequential reads in odd pieces cover every boundary.
   for (U32 piece : { 1u, 3u, 100u, 4097u })
   {
      FileStream stream;
      ASSERT_TRUE(stream.open(path("p").c_str(), FileStream::Read));
      std::vector<U8> all;
      std::vector<U8> out(piece);
      // Only whole pieces are read, so the tail may be left over: with 4097 the loop stops after
      // four pieces, at 16388.
      while (all.size() + piece <= data.size())
      {
         ASSERT_TRUE(stream.read(piece, out.data())) << piece << " at " << all.size();
         all.insert(all.end(), out.begin(), out.end());
      }
      EXPECT_TRUE(std::equal(all.begin(), all.end(), data.begin())) << piece;
   }
}

TEST_F(FileStreamTest, ShortReadsFailAtTheEnd)
{
   const std::vector<U8> data = makePattern("p", 20000);
   FileStream stream;
   ASSERT_TRUE(stream.open(path("p").c_str(), FileStream::Read));
   // Five bytes are left for a request of ten: the read fails, yet those five are delivered.
   ASSERT_TRUE(stream.setPosition(19995));
   U8 out[10] = {};
   EXPECT_FALSE(stream.read(10, out));
   EXPECT_EQ(stream.getStatus(), Stream::StreamEOS);
   EXPECT_TRUE(std::equal(out, out + 5, data.begin() + 19995));
   EXPECT_FALSE(stream.read(1, out));

   // Reading a 5-byte file byte by byte: five bytes, then the end.
   makePattern("five", 5);
   FileStream small;
   ASSERT_TRUE(small.open(path("five").c_str(), FileStream::Read));
   for (U32 i = 0; i < 5; i++)
   {
      U8 byte = 0;
      EXPECT_TRUE(small.read(&byte));
      EXPECT_EQ(byte, patternByte(i));
      // Taking the last byte leaves the status good; only the next read, which finds nothing,
      // turns it to EOS.
      EXPECT_EQ(small.getStatus(), Stream::StreamOk);
   }
   U8 byte = 0;
   EXPECT_FALSE(small.read(&byte));
   EXPECT_EQ(small.getStatus(), Stream::StreamEOS);
   EXPECT_FALSE(small.read(&byte));
   // Moving back makes it readable again.
   EXPECT_TRUE(small.setPosition(4));
   EXPECT_TRUE(small.read(&byte));
   EXPECT_EQ(byte, patternByte(4));
   // Seeking is different: moving exactly to the end succeeds and reports EOS at once, before any
   // read.
   EXPECT_TRUE(small.setPosition(5));
   EXPECT_EQ(small.getStatus(), Stream::StreamEOS);
}

TEST_F(FileStreamTest, BufferedPositioningAndFlush)
{
   makePattern("p", 20000);
   FileStream stream;
   ASSERT_TRUE(stream.open(path("p").c_str(), FileStream::ReadWrite));
   U8 byte;
   ASSERT_TRUE(stream.read(&byte)); // buffers the first block

   // Changes the file behind the stream, so the value read next tells whether it came from the
   // buffer or from the disk.
   poke("p", 5, 0xAA);
   ASSERT_TRUE(stream.setPosition(5)); // inside the buffer: the file is not read again
   ASSERT_TRUE(stream.read(&byte));
   EXPECT_EQ(byte, patternByte(5));
   // 9000 lies in the second block. Going there and back makes the stream fetch the first block
   // again, and now the changed byte appears.
   ASSERT_TRUE(stream.setPosition(9000));
   ASSERT_TRUE(stream.setPosition(5));
   ASSERT_TRUE(stream.read(&byte));
   EXPECT_EQ(byte, 0xAA);

   // A buffered write reaches the file when the stream moves away from its block.
   ASSERT_TRUE(stream.setPosition(10));
   ASSERT_TRUE(stream.write(U8(0x55)));
   // The write is still only in the buffer, so the disk shows the old byte.
   EXPECT_EQ(onDisk("p")[10], patternByte(10));
   // 12000 lies outside the block of byte 10, which forces the pending write out.
   ASSERT_TRUE(stream.setPosition(12000));
   EXPECT_EQ(onDisk("p")[10], 0x55);
}

TEST_F(FileStreamTest, WritesAtBlockBoundaries)
{
   FileStream stream;
   ASSERT_TRUE(stream.open(path("w").c_str(), FileStream::Write));
   // The low byte is stored first, so the file starts with 1 and then 2.
   ASSERT_TRUE(stream.write(U16(0x0201)));
   EXPECT_EQ(stream.getStreamSize(), 2u); // buffered, not yet in the file
   EXPECT_EQ(fs::file_size(path("w")), 0u);

   EXPECT_TRUE(stream.setPosition(8190)); // past the end: EOS, but writes go on
   EXPECT_EQ(stream.getStatus(), Stream::StreamEOS);
   // Moving away wrote out the two buffered bytes, but the seek itself did not lengthen the file.
   EXPECT_EQ(fs::file_size(path("w")), 2u);
   const U8 three[] = { 7, 8, 9 };
   // The bytes go to 8190, 8191 and 8192, so the last is the first byte of the second block and
   // the size becomes 8193.
   ASSERT_TRUE(stream.write(3, three)); // crosses 8192: straight to the file
   EXPECT_EQ(fs::file_size(path("w")), 8193u);
   EXPECT_EQ(stream.getPosition(), 8193u);
   stream.close();

   const std::vector<U8> disk = onDisk("w");
   ASSERT_EQ(disk.size(), 8193u);
   EXPECT_EQ(disk[0], 1);
   EXPECT_EQ(disk[1], 2);
   // The gap between the two writes, from 2 to 8189, reads as zeros.
   EXPECT_EQ(disk[2], 0);
   EXPECT_EQ(disk[8190], 7);
   EXPECT_EQ(disk[8192], 9);
}

TEST_F(FileStreamTest, WriteAppendKeepsTheFile)
{
   makePattern("a", 100);
   FileStream stream;
   ASSERT_TRUE(stream.open(path("a").c_str(), FileStream::WriteAppend));
   // Append mode keeps the content but starts at 0, so the caller has to move to the end first;
   // writing right away would go over the old bytes.
   EXPECT_EQ(stream.getPosition(), 0u);
   EXPECT_EQ(stream.getStreamSize(), 100u);
   stream.setPosition(stream.getStreamSize());
   stream.writeLine("tail");
   stream.close();
   const std::vector<U8> disk = onDisk("a");
   // 100 old bytes, four of text and the two of the line end that writeLine adds.
   ASSERT_EQ(disk.size(), 106u);
   EXPECT_EQ(disk[0], patternByte(0));
   EXPECT_EQ(std::string(disk.begin() + 100, disk.end()), "tail\r\n");
}

TEST_F(FileStreamTest, AReplacingStreamReplacesTheFileWholeOnlyWhenClosedWell)
{
   const std::string name = path("prefs.cs");
   // Sorted, so that prefs.cs comes before any longer name starting with it; the scratch file is
   // therefore entry 1 below.
   const auto listing = [&]() {
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(mScratch.path()))
         names.push_back(entry.path().filename().string());
      std::sort(names.begin(), names.end());
      return names;
   };
   makePattern("prefs.cs", 100);
   const std::vector<U8> old = onDisk("prefs.cs");

   // Written: until the close, whoever opens the file gets the old one whole.
   FileStream stream;
   ASSERT_TRUE(stream.openReplacing(name.c_str(), FileStream::Write));
   EXPECT_TRUE(stream.isReplacing());
   // Each line is 36 characters plus CR and LF, 38 bytes. 3000 of them make 114000 bytes, far more
   // than one block, so the writing cannot stay within the buffer.
   for (U32 i = 0; i < 3000; i++)
      stream.writeLine("$pref::x = \"a line of the new file\";");
   ASSERT_TRUE(stream.flush());
   // Even a flush reaches only the scratch file; the file under the real name is still the old
   // one.
   EXPECT_EQ(onDisk("prefs.cs"), old);
   ASSERT_EQ(listing().size(), 2u);
   // The scratch file is this process's own: "<name>.<pid>.<random>.tmp".
   const std::string scratch = listing()[1];
   EXPECT_TRUE(std::regex_match(scratch, std::regex("prefs\\.cs\\." + std::to_string(getpid()) + "\\.[0-9a-f]{16}\\.tmp")))
      << scratch;
   // Committing puts the new content under the real name and leaves no scratch file behind.
   EXPECT_TRUE(stream.commit());
   EXPECT_EQ(onDisk("prefs.cs").size(), 3000u * 38);
   EXPECT_EQ(listing(), std::vector<std::string>{ "prefs.cs" });

   // Appended: the old bytes, then the new.
   ASSERT_TRUE(stream.openReplacing(name.c_str(), FileStream::WriteAppend));
   // As in a plain append, the stream starts at 0 with the old content already counted in its
   // size, so the position has to be moved to the end.
   EXPECT_EQ(stream.getPosition(), 0u);
   EXPECT_EQ(stream.getStreamSize(), 3000u * 38);
   stream.setPosition(stream.getStreamSize());
   stream.writeLine("tail");
   // An ordinary close also puts the finished file in place; commit is not required for that.
   stream.close();
   const std::vector<U8> appended = onDisk("prefs.cs");
   ASSERT_EQ(appended.size(), 3000u * 38 + 6);
   EXPECT_EQ(std::string(appended.end() - 6, appended.end()), "tail\r\n");
   EXPECT_EQ(std::string(appended.begin(), appended.begin() + 38), "$pref::x = \"a line of the new file\";\r\n");

   // Given up: the file stays as it was and the scratch file goes.
   ASSERT_TRUE(stream.openReplacing(name.c_str(), FileStream::Write));
   stream.writeLine("never");
   // Discarding ends the replacement without touching the target, so the file keeps the appended
   // content from before.
   stream.discard();
   EXPECT_EQ(onDisk("prefs.cs"), appended);
   EXPECT_EQ(listing(), std::vector<std::string>{ "prefs.cs" });

   // Two names in a row differ.
   char first[256], second[256];
   ASSERT_TRUE(Platform::makeReplacementName(name.c_str(), first, sizeof(first)));
   ASSERT_TRUE(Platform::makeReplacementName(name.c_str(), second, sizeof(second)));
   EXPECT_STRNE(first, second);
}

// Random seeks, reads and writes against a plain byte model of the file.
TEST_F(FileStreamTest, MatchesAByteModel)
{
   // The vector mirrors what the file should hold and position mirrors where the stream should
   // stand. Each step does the same operation on both and then compares them.
   std::vector<U8> model = makePattern("m", 30000);
   FileStream stream;
   ASSERT_TRUE(stream.open(path("m").c_str(), FileStream::ReadWrite));
   std::mt19937 random(1234);
   // Sizes on both sides of 8192 mix requests that fit in one block with ones that must cross an
   // edge; the hot spots put the start near the edges at 8192, 16384 and 24576.
   const U32 sizes[] = { 1, 2, 3, 7, 100, 4096, 8191, 8192, 8193, 9000 };
   const U32 hotSpots[] = { 0, 8190, 8191, 8192, 8193, 16383, 16384, 24575, 24576 };
   U32 position = 0;
   for (U32 step = 0; step < 3000; step++)
   {
      const U32 op = random() % 3;
      const U32 size = sizes[random() % KAVREL_ARRAY_COUNT(sizes)];
      if (op == 0)
      {
         position = (random() % 2) ? hotSpots[random() % KAVREL_ARRAY_COUNT(hotSpots)] - (random() % 4)
                                   : U32(random() % (model.size() + 1));
         // Keeps the position within the file. It also catches the wrap below zero: hot spot 0
         // minus 3 becomes 4294967293 and is cut to the file size.
         position = getMin(position, U32(model.size()));
         // At the very end either answer from setPosition is accepted; the position is checked
         // below in any case.
         ASSERT_TRUE(stream.setPosition(position) || position == model.size()) << step;
      }
      else if (op == 1)
      {
         std::vector<U8> bytes(size);
         for (U8& b : bytes)
            b = U8(random());
         // A short read or a seek to the end leaves EOS behind. The position is set again first,
         // and the write must then succeed even where the file ends.
         if (stream.getStatus() == Stream::StreamEOS)
            stream.setPosition(position);
         ASSERT_TRUE(stream.write(size, bytes.data())) << step;
         // Only a write that runs past the end lengthens the model; one inside it overwrites in
         // place.
         if (position + size > model.size())
            model.resize(position + size);
         std::copy(bytes.begin(), bytes.end(), model.begin() + position);
         position += size;
      }
      else
      {
         stream.setPosition(position);
         std::vector<U8> out(size);
         const bool fits = position + size <= model.size();
         EXPECT_EQ(stream.read(size, out.data()), fits) << step;
         // A failed read still delivers what was left: at 29995 in a file of 30000 bytes, a
         // request for 100 yields five bytes and the position moves to the end.
         const U32 delivered = fits ? size : U32(model.size()) - position;
         ASSERT_TRUE(std::equal(out.begin(), out.begin() + delivered, model.begin() + position)) << step;
         position += delivered;
      }
      // Checked after every step, so a failure names the first operation that went wrong instead
      // of showing up only in the final comparison.
      ASSERT_EQ(stream.getPosition(), position) << step;
      ASSERT_EQ(stream.getStreamSize(), model.size()) << step;
   }
   // Closing writes out the last buffered bytes; before that the disk could lag behind the model.
   stream.close();
   EXPECT_EQ(onDisk("m"), model);
}

TEST_F(FileStreamTest, ReadLineThroughAFile)
{
   {
      // The inner scope closes the file, and so flushes it, before the stream opens it.
      std::ofstream out(path("lines"), std::ios::binary);
      // The second line runs from byte 7 to 9007 and so crosses the block edge at 8192. The lines
      // end in CR LF, in a bare LF and in nothing, and none of these may show in the result.
      out << "first\r\n" << std::string(9000, 'x') << "\nlast";
   }
   FileStream stream;
   ASSERT_TRUE(stream.open(path("lines").c_str(), FileStream::Read));
   char line[10000];
   stream.readLine(line, sizeof(line));
   EXPECT_STREQ(line, "first");
   stream.readLine(line, sizeof(line));
   EXPECT_EQ(std::string(line), std::string(9000, 'x'));
   stream.readLine(line, sizeof(line));
   EXPECT_STREQ(line, "last");
   // Reading past the last line gives an empty string and leaves nothing of the previous one in
   // the buffer.
   stream.readLine(line, sizeof(line));
   EXPECT_STREQ(line, "");
}
