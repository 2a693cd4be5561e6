/*
 * Holds the converters between UTF-8, UTF-16 and UTF-32 to one rule: output stays within the BMP,
 * and malformed sequences, surrogates and higher code points come out as U+FFFD. The single code
 * point functions are checked against tables, the buffer forms at their size limits, and the
 * _create forms for ownership and for their use of FrameAllocator scratch. Valid text is covered
 * by round trips and by iconv as an independent reference, bad input by generated bytes in blocks
 * of exact size. Blocks from the _create forms are released with kvFree().
 */
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/frameAllocator.h"
#include "core/stringBuffer.h"
#include "core/unicode.h"
#include "platform/platformMemory.h"

namespace
{
   // One decoding case: the input bytes, the code point expected, and how many bytes the decoder
   // must report as consumed.
   struct UTF8Case
   {
      std::vector<U8> bytes; // the terminator follows
      UTF32 codepoint;
      U32 used;
   };

   std::u32string allBMPCodepoints()
   {
      std::u32string text;
      // Starts at 1 because 0 would end the text. Without the 2048 surrogates, 65535 - 2048 =
      // 63487 code points remain.
      for (UTF32 c = 1; c <= 0xFFFF; ++c)
         if (c < 0xD800 || c > 0xDFFF)
            text += c;
      return text;
   }

   // A copy in a block of exactly its size, so that the sanitizer sees any read past the end.
   std::unique_ptr<char[]> exactCopy(const std::vector<U8>& bytes)
   {
      std::unique_ptr<char[]> block(new char[bytes.size() + 1]);
      // An empty vector may have a null data pointer, which memcpy must not be given even for a
      // size of 0.
      if (!bytes.empty())
         std::memcpy(block.get(), bytes.data(), bytes.size());
      block[bytes.size()] = 0;
      return block;
   }

   bool hasSurrogate(const UTF16* text)
   {
      for (; *text; ++text)
         if (*text >= 0xD800 && *text <= 0xDFFF)
            return true;
      return false;
   }
}

TEST(Unicode, OneUTF8toUTF32FollowsTheLeadByteTable)
{
   // The consumed count matters as much as the value. F0 9F 98 80 is complete, so all four bytes
   // give one replacement. E2 82 41 is cut short, so only E2 is consumed: decoding resumes at 82,
   // and the 41 is still read as a letter.
   const UTF8Case cases[] = {
      { { 0x41 }, 0x41, 1 },
      { { 0x7F }, 0x7F, 1 },
      { { 0xC3, 0xA9 }, 0xE9, 2 },
      { { 0xE2, 0x82, 0xAC }, 0x20AC, 3 },
      { { 0xEF, 0xBF, 0xBF }, 0xFFFF, 3 },
      // Outside the BMP, surrogates: the sequence is consumed, its value replaced.
      { { 0xF0, 0x9F, 0x98, 0x80 }, 0xFFFD, 4 },
      { { 0xED, 0xA0, 0x80 }, 0xFFFD, 3 },
      { { 0xF8, 0x88, 0x80, 0x80, 0x80 }, 0xFFFD, 5 },
      { { 0xFC, 0x84, 0x80, 0x80, 0x80, 0x80 }, 0xFFFD, 6 },
      // Overlong forms ('/' and the terminator in disguise) are refused.
      { { 0xC0, 0xAF }, 0xFFFD, 2 },
      { { 0xC0, 0x80 }, 0xFFFD, 2 },
      { { 0xE0, 0x80, 0xAF }, 0xFFFD, 3 },
      // Truncated sequences and bytes that cannot lead: one byte.
      { { 0xC3 }, 0xFFFD, 1 },
      { { 0xE2, 0x82 }, 0xFFFD, 1 },
      { { 0xE2, 0x82, 0x41 }, 0xFFFD, 1 },
      { { 0xF0, 0x9F, 0x98 }, 0xFFFD, 1 },
      { { 0x80 }, 0xFFFD, 1 },
      { { 0xBF, 0x80 }, 0xFFFD, 1 },
      { { 0xFE }, 0xFFFD, 1 },
      { { 0xFF }, 0xFFFD, 1 },
      { {}, 0, 1 },
   };
   for (const UTF8Case& c : cases)
   {
      auto text = exactCopy(c.bytes);
      // No case expects 99, so a call that leaves the count unwritten fails.
      U32 used = 99;
      EXPECT_EQ(U32(oneUTF8toUTF32(text.get(), &used)), U32(c.codepoint)) << ::testing::PrintToString(c.bytes);
      EXPECT_EQ(used, c.used) << ::testing::PrintToString(c.bytes);
   }
   EXPECT_EQ(U32(oneUTF8toUTF32("\xc3\xa9")), 0xE9u) << "the byte count is optional";
}

TEST(Unicode, LeadByteTable)
{
   for (U32 b = 0; b < 256; ++b)
   {
      // The bounds rise, so each range starts where the one before ended: 0xE2 fails the test for
      // 0xE0, passes the one for 0xF0 and gives 3. Zero marks bytes that cannot lead a sequence:
      // 0x80 to 0xBF, 0xFE and 0xFF.
      U32 expected = b < 0x80 ? 1 : b < 0xC0 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4
                   : b < 0xFC ? 5 : b < 0xFE ? 6 : 0;
      EXPECT_EQ(UTF::sequenceLength(UTF8(b)), expected) << b;
   }
}

TEST(Unicode, OneUTF16toUTF32KeepsToTheBMP)
{
   struct Case { std::vector<UTF16> units; UTF32 codepoint; U32 used; };
   // A proper pair is consumed as a whole and gives one replacement. A lone surrogate consumes one
   // unit, so the unit after it, be it a letter, the terminator or another high surrogate, is left
   // for the next call.
   const Case cases[] = {
      { { 0x41, 0 }, 0x41, 1 },
      { { 0xFFFF, 0 }, 0xFFFF, 1 },
      { { 0xD83D, 0xDE00, 0 }, 0xFFFD, 2 },
      { { 0xDC00, 0 }, 0xFFFD, 1 },
      { { 0xD800, 0x41, 0 }, 0xFFFD, 1 },
      { { 0xD800, 0 }, 0xFFFD, 1 },
      { { 0xDBFF, 0xD800, 0 }, 0xFFFD, 1 },
   };
   for (const Case& c : cases)
   {
      U32 used = 99;
      EXPECT_EQ(U32(oneUTF16toUTF32(c.units.data(), &used)), U32(c.codepoint));
      EXPECT_EQ(used, c.used);
   }
   // These four values sit on the edges of the surrogate ranges, where a comparison that is off by
   // one would show.
   EXPECT_EQ(UTF::surrogateClass(0xD7FF), UTF::Normal);
   EXPECT_EQ(UTF::surrogateClass(0xDBFF), UTF::HighSurrogate);
   EXPECT_EQ(UTF::surrogateClass(0xDC00), UTF::LowSurrogate);
   EXPECT_EQ(UTF::surrogateClass(0xE000), UTF::Normal);
}

TEST(Unicode, OneUTF32Encoders)
{
   struct Case { UTF32 codepoint; std::string utf8; UTF16 unit; };
   // The cases sit on both sides of each change in length: 7F and 80, 7FF and 800. The last four
   // cannot be encoded within the BMP and become U+FFFD, whose own UTF-8 form is EF BF BD.
   const Case cases[] = {
      { 0x24, "\x24", 0x24 },
      { 0x7F, "\x7f", 0x7F },
      { 0x80, "\xc2\x80", 0x80 },
      { 0x7FF, "\xdf\xbf", 0x7FF },
      { 0x800, "\xe0\xa0\x80", 0x800 },
      { 0x20AC, "\xe2\x82\xac", 0x20AC },
      { 0xFFFF, "\xef\xbf\xbf", 0xFFFF },
      { 0xD800, "\xef\xbf\xbd", 0xFFFD },
      { 0xDFFF, "\xef\xbf\xbd", 0xFFFD },
      { 0x10000, "\xef\xbf\xbd", 0xFFFD },
      { 0x7FFFFFFF, "\xef\xbf\xbd", 0xFFFD },
   };
   for (const Case& c : cases)
   {
      // Three bytes are enough for any result, because code points above FFFF are replaced. There
      // is no room for a terminator after a full three, so the string is built from the returned
      // count.
      UTF8 buffer[3];
      const U32 n = oneUTF32toUTF8(c.codepoint, buffer);
      EXPECT_EQ(std::string(buffer, n), c.utf8) << U32(c.codepoint);
      EXPECT_EQ(oneUTF32toUTF16(c.codepoint), c.unit) << U32(c.codepoint);
   }
}

TEST(Unicode, BufferConversionsStopAtTheirLimits)
{
   // Three units of 3 bytes into 9 bytes: two fit under the 4-byte margin.
   UTF8 narrow[12];
   std::memset(narrow, 'x', sizeof(narrow));
   // The room left goes 9, 6, 3. At 3 it is below the margin, so the third unit is not written and
   // the terminator goes to index 6, leaving index 7 untouched.
   EXPECT_EQ(convertUTF16toUTF8(u"\u20ac\u20ac\u20ac", narrow, 9), 6u);
   EXPECT_STREQ(narrow, "\xe2\x82\xac\xe2\x82\xac");
   EXPECT_EQ(narrow[7], 'x');

   std::memset(narrow, 'x', sizeof(narrow));
   EXPECT_EQ(convertUTF32toUTF8(U"abc", narrow, 3), 0u) << "fewer than 4 bytes take nothing";
   EXPECT_EQ(narrow[0], 0);
   EXPECT_EQ(narrow[1], 'x');
   EXPECT_EQ(convertUTF16toUTF8(u"a", narrow, 0), 0u);
   EXPECT_EQ(narrow[0], 0) << "size 0 writes nothing";

   UTF16 wide[8];
   std::fill(std::begin(wide), std::end(wide), UTF16(0x7777));
   // Unlike the UTF-8 size, this limit leaves out the terminator: 3 units are written and the zero
   // goes to wide[3], so the array must hold one element more than the limit.
   EXPECT_EQ(convertUTF8toUTF16("h\xc3\xa9llo", wide, 3), 3u);
   EXPECT_EQ(wide[0], u'h');
   EXPECT_EQ(wide[1], 0xE9);
   EXPECT_EQ(wide[2], u'l');
   EXPECT_EQ(wide[3], 0);
   EXPECT_EQ(wide[4], 0x7777);

   UTF32 wider[8];
   EXPECT_EQ(convertUTF8toUTF32("ab", wider, 7), 2u);
   EXPECT_EQ(wider[2], 0u);
   EXPECT_EQ(convertUTF16toUTF32(u"\xd83d\xde00z", wider, 7), 2u) << "a pair is one code point";
   EXPECT_EQ(U32(wider[0]), 0xFFFDu);
   // A limit of 0 still writes the terminator here: wide[0] held h until this call.
   EXPECT_EQ(convertUTF32toUTF16(U"\U0001F600z", wide, 0), 0u);
   EXPECT_EQ(wide[0], 0);
   EXPECT_EQ(convertUTF8toUTF16(nullptr, wide, 4), 0u);
   EXPECT_EQ(wide[0], 0);
}

TEST(Unicode, RoundTripsOverTheWholeBMP)
{
   const std::u32string all = allBMPCodepoints();

   for (UTF32 c : all)
   {
      // At most three bytes are written, so the zeroed fourth one ends the text for the decoder.
      UTF8 bytes[4] = {};
      const U32 n = oneUTF32toUTF8(c, bytes);
      U32 used = 0;
      ASSERT_EQ(oneUTF8toUTF32(bytes, &used), c);
      ASSERT_EQ(used, n);
      const UTF16 unit[2] = { oneUTF32toUTF16(c), 0 };
      ASSERT_EQ(oneUTF16toUTF32(unit), c);
   }

   // The chain runs from UTF-32 to 16, 8, 32, 8, 16 and back to 32, which uses each of the six
   // _create forms once. An error in one of them shows as a difference from an earlier text.
   UTF16* utf16 = convertUTF32toUTF16_create(all.c_str());
   UTF8* utf8 = convertUTF16toUTF8_create(utf16);
   UTF32* utf32 = convertUTF8toUTF32_create(utf8);
   EXPECT_TRUE(std::u32string(utf32) == all);
   UTF8* utf8b = convertUTF32toUTF8_create(utf32);
   EXPECT_STREQ(utf8b, utf8);
   UTF16* utf16b = convertUTF8toUTF16_create(utf8b);
   EXPECT_EQ(Str::compareWide(utf16b, utf16), 0);
   UTF32* utf32b = convertUTF16toUTF32_create(utf16b);
   EXPECT_TRUE(std::u32string(utf32b) == all);
   EXPECT_EQ(Str::lengthUTF16(utf16), U32(all.size()));
   EXPECT_EQ(Str::lengthUTF32(utf32), U32(all.size()));

   // The system's own converter agrees byte for byte.
   iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
   ASSERT_NE(cd, iconv_t(-1));
   // A BMP code point takes at most 3 bytes in UTF-8.
   std::vector<char> expected(all.size() * 3 + 1);
   // iconv moves the pointers it is given. The copy keeps utf16 intact for kvFree(), and out ends
   // up marking the end of the result.
   char* in = reinterpret_cast<char*>(utf16);
   std::size_t inLeft = all.size() * sizeof(UTF16);
   char* out = expected.data();
   std::size_t outLeft = expected.size();
   ASSERT_NE(iconv(cd, &in, &inLeft, &out, &outLeft), std::size_t(-1));
   iconv_close(cd);
   EXPECT_EQ(std::string(expected.data(), out), std::string(utf8));

   for (void* p : { (void*)utf16, (void*)utf8, (void*)utf32, (void*)utf8b, (void*)utf16b, (void*)utf32b })
      kvFree(p);
}

TEST(Unicode, CreateFormsAllocateExactlyAndHandleEmptyAndNull)
{
   // Empty text gives a real block that holds only the terminator and must be freed, while null
   // gives null.
   UTF16* empty = convertUTF8toUTF16_create("");
   ASSERT_NE(empty, nullptr);
   EXPECT_EQ(empty[0], 0);
   kvFree(empty);
   EXPECT_EQ(convertUTF8toUTF16_create(nullptr), nullptr);
   EXPECT_EQ(convertUTF16toUTF8_create(nullptr), nullptr);
   EXPECT_EQ(convertUTF32toUTF8_create(nullptr), nullptr);

   UTF8* narrow = convertUTF16toUTF8_create(u"\xd83d\xde00!");
   EXPECT_STREQ(narrow, "\xef\xbf\xbd!");
   kvFree(narrow);
}

TEST(Unicode, CreateFormsLeaveTheFrameAllocatorAsTheyFoundIt)
{
   // Only an arena set up here may be torn down here, since another test may rely on an existing
   // one.
   const bool ownArena = !FrameAllocator::isInitialized();
   if (ownArena)
      FrameAllocator::init(4096);

   const U32 mark = FrameAllocator::getWaterMark();
   UTF16* small = convertUTF8toUTF16_create("small text");
   // An unchanged mark shows that the scratch space was given back before the call returned.
   EXPECT_EQ(FrameAllocator::getWaterMark(), mark);
   EXPECT_EQ(Str::compareWide(small, u"small text"), 0);
   kvFree(small);

   // Larger than the arena's free room: the scratch comes from the heap instead.
   std::string big(FrameAllocator::getFreeRoom() + 100, 'q');
   UTF32* wide = convertUTF8toUTF32_create(big.c_str());
   EXPECT_EQ(FrameAllocator::getWaterMark(), mark);
   EXPECT_EQ(Str::lengthUTF32(wide), U32(big.size()));
   // Checking the last character as well as the length shows that the heap path converted the text
   // to its end.
   EXPECT_EQ(U32(wide[big.size() - 1]), U32('q'));
   kvFree(wide);

   if (ownArena)
      FrameAllocator::destroy();

   // Without an arena at all.
   if (!FrameAllocator::isInitialized())
   {
      // Reached only when no arena is left, which is the case if this test made and destroyed its
      // own. One made elsewhere stays and skips this part.
      UTF8* narrow = convertUTF32toUTF8_create(U"\u00e9t\u00e9");
      EXPECT_STREQ(narrow, "\xc3\xa9t\xc3\xa9");
      kvFree(narrow);
   }
}

TEST(Unicode, SkipUTF8Codepoints)
{
   const UTF8* text = "a\xc3\xa9\xe2\x82\xac" "b";
   // The characters take 1, 2, 3 and 1 bytes, so the offsets run 0, 1, 3, 6, 7. Skipping more than
   // the four present stays on the terminator at 7.
   const U32 offsets[] = { 0, 1, 3, 6, 7, 7, 7 };
   for (U32 n = 0; n < KAVREL_ARRAY_COUNT(offsets); ++n)
      EXPECT_EQ(skipUTF8Codepoints(text, n), text + offsets[n]) << n;
   const UTF8* empty = "";
   EXPECT_EQ(skipUTF8Codepoints(empty, 3), empty);

   auto truncated = exactCopy({ 'a', 0xE2, 0x82 });
   // In the truncated tail, E2 and 82 count as one code point each, so the skip ends on the
   // terminator at index 3 although 10 were asked for.
   EXPECT_EQ(skipUTF8Codepoints(truncated.get(), 10), truncated.get() + 3);
}

TEST(Unicode, HostileBytesAreNeverReadPastTheTerminator)
{
   // Every lead byte at the very end of an exact block, alone and after a partial sequence.
   for (U32 lead = 0x80; lead < 0x100; ++lead)
   {
      for (U32 continuations = 0; continuations < 6; ++continuations)
      {
         std::vector<U8> bytes = { 'x', U8(lead) };
         bytes.insert(bytes.end(), continuations, 0x80);
         auto text = exactCopy(bytes);
         // The longest input is 7 bytes and each unit uses up at least one, so the limit of 15
         // does not cut the output short. Reads are bounded by the terminator alone.
         UTF16 wide[16];
         UTF32 wider[16];
         EXPECT_LE(convertUTF8toUTF16(text.get(), wide, 15), U32(bytes.size()));
         EXPECT_FALSE(hasSurrogate(wide));
         convertUTF8toUTF32(text.get(), wider, 15);
         EXPECT_EQ(*skipUTF8Codepoints(text.get(), 99), 0);
         UTF16 system[16];
         // The result is not compared. The call is made so that a read past the end of the exact
         // block can be noticed.
         Str::toUTF16(text.get(), system, 16);
         StringBuffer buffer(text.get());
         EXPECT_LE(buffer.length(), U32(bytes.size()));
      }
   }

   // The fixed seed gives the same byte sequences on each run, so a failing round can be repeated.
   std::mt19937 random(20240611);
   for (U32 round = 0; round < 2000; ++round)
   {
      std::vector<U8> bytes(random() % 40);
      for (U8& b : bytes)
      {
         // A zero would end the text early, so it is replaced by a continuation byte. The lengths
         // run from 0 to 39.
         b = U8(random());
         if (b == 0)
            b = 0x80;
      }
      auto text = exactCopy(bytes);

      UTF16* wide = convertUTF8toUTF16_create(text.get());
      ASSERT_NE(wide, nullptr);
      EXPECT_LE(Str::lengthUTF16(wide), U32(bytes.size()));
      EXPECT_FALSE(hasSurrogate(wide));
      // Whatever came in, what came out is clean: a second trip changes nothing.
      UTF8* narrow = convertUTF16toUTF8_create(wide);
      UTF16* again = convertUTF8toUTF16_create(narrow);
      EXPECT_EQ(Str::compareWide(again, wide), 0);
      UTF32* wider = convertUTF8toUTF32_create(text.get());
      // With everything kept in the BMP, one code point is one UTF-16 unit, so both lengths must
      // agree.
      EXPECT_EQ(Str::lengthUTF32(wider), Str::lengthUTF16(wide));

      U32 codepoints = 0;
      // Each step moves at least one byte while p is not on the terminator, so the loop ends. The
      // count must match the converter's, which means both split bad input into the same pieces.
      for (const UTF8* p = text.get(); *p; p = skipUTF8Codepoints(p, 1))
         ++codepoints;
      EXPECT_EQ(codepoints, Str::lengthUTF16(wide));

      for (void* p : { (void*)wide, (void*)narrow, (void*)again, (void*)wider })
         kvFree(p);
   }
}
