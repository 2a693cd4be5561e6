// CRC-32 against python3's zlib.crc32 (ours has no final inversion: it is the complement).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/crc.h"
#include "core/intMath.h"
#include "core/memStream.h"
#include "support/scratchDirectory.h"

TEST(CRC, KnownValues)
{
   // zlib.crc32 of each text; ours started at 0xFFFFFFFF is its complement.
   struct Case { std::string text; U32 zlibCrc; };
   // 10240 bytes are 40 rounds of the values 0 to 255, so every byte value takes part in the sum.
   std::string bytes;
   for (U32 i = 0; i < 10240; i++)
      bytes += char(i & 0xFF);
   const Case cases[] = {
      { "abc", 0x352441C2 },
      { "", 0x00000000 },
      { "The quick brown fox jumps over the lazy dog", 0x414FA339 },
      { bytes, 0xBBCE3B9D },
   };
   // The call without a start value has to begin at 0xFFFFFFFF: the empty text has zlib sum 0, and
   // its complement is that start value handed back untouched.
   for (const Case& c : cases)
      EXPECT_EQ(calculateCRC(c.text.data(), S32(c.text.size())), ~c.zlibCrc) << c.text.substr(0, 10);

   // The same sum with the start spelled out: 0xCADBBE3D is ~0x352441C2.
   EXPECT_EQ(calculateCRC("abc", 3, 0xFFFFFFFF), 0xCADBBE3Du);
   // A length of zero or less reads no bytes and returns the start value as it came.
   EXPECT_EQ(calculateCRC("abc", 0, 0x1234), 0x1234u);
   EXPECT_EQ(calculateCRC("abc", -5, 0x1234), 0x1234u);
   // Sums continue across pieces.
   EXPECT_EQ(calculateCRC("def", 3, calculateCRC("abc", 3)), calculateCRC("abcdef", 6));
}

TEST(CRC, AgreesWithABitAtATimeSumAtEveryLengthAndStart)
{
   // The sum worked out one bit at a time, without tables.
   auto bitwise = [](const U8* bytes, S32 length, U32 crc)
   {
      for (S32 i = 0; i < length; i++)
      {
         // The byte enters at the low end and the sum shifts right, so this is the bit-reversed
         // form of the CRC-32 polynomial.
         crc ^= bytes[i];
         for (U32 bit = 0; bit < 8; bit++)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
      }
      return crc;
   };
   std::mt19937 random(5);
   std::vector<U8> data(300);
   for (U8& b : data)
      b = U8(random());
   // Eight starts in a row cover every alignment modulo 8. Lengths go up by 1 to 16, then by
   // growing steps (16, 18, 20 and so on), which keeps the run short. The third seed is drawn anew
   // for each length.
   for (S32 start = 0; start < 8; start++)
      for (S32 length = 0; length + start <= S32(data.size()); length += 1 + length / 16)
         for (U32 seed : { 0xFFFFFFFFu, 0u, U32(random()) })
            EXPECT_EQ(calculateCRC(data.data() + start, length, seed), bitwise(data.data() + start, length, seed))
               << start << " " << length;
}

TEST(CRC, StreamSumReadsFromTheStartAndRewinds)
{
   std::vector<U8> data(10000);
   for (U32 i = 0; i < data.size(); i++)
      data[i] = U8(i * 31 + 7);
   MemStream stream(U32(data.size()), data.data(), true, false);
   // The sum must not depend on where the stream stands: it covers all 10000 bytes, and the
   // position afterwards is 0, not 1234.
   stream.setPosition(1234);
   EXPECT_EQ(calculateCRCStream(&stream), calculateCRC(data.data(), S32(data.size())));
   EXPECT_EQ(stream.getPosition(), 0u);
}

TEST(CRC, AgreesWithPythonZlib)
{
   if (std::system("python3 -c 'import zlib' > /dev/null 2>&1") != 0)
      GTEST_SKIP() << "python3 with zlib is not available";
   std::mt19937 random(99);
   std::vector<U8> data(70001);
   for (U8& b : data)
      b = U8(random());
   // A folder of this run's own: two runs of the program side by side wrote and removed one file.
   ScratchDirectory scratch;
   ASSERT_TRUE(scratch.create("crcTest"));
   const std::string file = scratch.path("crcTest.bin");
   FILE* out = std::fopen(file.c_str(), "wb");
   ASSERT_NE(out, nullptr);
   std::fwrite(data.data(), 1, data.size(), out);
   // Closing flushes the buffered bytes; python would otherwise read a file that is still
   // incomplete.
   std::fclose(out);

   const std::string command = "python3 -c \"import sys,zlib; print(zlib.crc32(open(sys.argv[1],'rb').read()))\" " + file;
   FILE* pipe = popen(command.c_str(), "r");
   ASSERT_NE(pipe, nullptr);
   unsigned long zlibCrc = 0;
   // python3 prints the sum as an unsigned decimal number, so one %lu takes it whole.
   ASSERT_EQ(std::fscanf(pipe, "%lu", &zlibCrc), 1);
   pclose(pipe);
   EXPECT_EQ(calculateCRC(data.data(), S32(data.size())), ~U32(zlibCrc));
}

TEST(IntMath, PowersOfTwoAndLogs)
{
   struct Case { U32 x; U32 next; S32 log; };
   // The edges: 0 has no logarithm and gives -1, and above 0x80000000 the next power does not fit
   // in 32 bits, so the result is 0.
   const Case cases[] = {
      { 0, 0x80000000u, -1 }, { 1, 1, 0 }, { 2, 2, 1 }, { 3, 4, 1 }, { 16, 16, 4 }, { 17, 32, 4 },
      { 0x40000001u, 0x80000000u, 30 }, { 0x80000000u, 0x80000000u, 31 }, { 0xFFFFFFFFu, 0, 31 },
   };
   for (const Case& c : cases)
   {
      EXPECT_EQ(nextPowerOfTwo(c.x), c.next) << c.x;
      EXPECT_EQ(floorLog2(c.x), c.log) << c.x;
   }
}
