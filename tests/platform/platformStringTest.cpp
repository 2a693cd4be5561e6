#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platformAssert.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

TEST(PlatformString, ComparisonsReturnMinusOneZeroOrOne)
{
   EXPECT_EQ(Str::compare("abc", "abd"), -1);
   EXPECT_EQ(Str::compare("abd", "abc"), 1);
   EXPECT_EQ(Str::compare("abc", "abc"), 0);
   EXPECT_EQ(Str::compareN("abcX", "abcY", 3), 0);
   EXPECT_EQ(Str::compareN("abcX", "abcY", 4), -1);
   EXPECT_EQ(Str::compareWide(u"abc", u"abc"), 0);
   EXPECT_EQ(Str::compareWide(u"ab", u"abc"), -1);
   // Units compare unsigned: U+E9 sorts after every ASCII unit.
   EXPECT_EQ(Str::compareWide(u"\u00e9", u"z"), 1);
   EXPECT_EQ(Str::lengthWide(u"h\u00e9llo"), 5u);
   EXPECT_EQ(Str::lengthWide(u""), 0u);
}

TEST(PlatformString, CaseInsensitiveComparisonFoldsAsciiOnly)
{
   struct Case { const char* a; const char* b; S32 result; };
   const Case cases[] = {
      { "Main.CS", "main.cs", 0 },
      { "", "", 0 },
      { "abc", "ABCD", -1 },
      { "ABCD", "abc", 1 },
      // Folding is to lower case: '_' (0x5F) sorts before every letter.
      { "_", "A", -1 },
      { "a_", "AA", -1 },
      // Bytes above 127 (UTF-8 text) are never folded.
      { "\xc3\x89", "\xc3\xa9", -1 },
   };
   for (const Case& c : cases)
      EXPECT_EQ(Str::compareNoCase(c.a, c.b), c.result) << c.a << " / " << c.b;

   EXPECT_EQ(Str::compareNNoCase("DATA/one", "data/two", 5), 0);
   EXPECT_EQ(Str::compareNNoCase("DATA/one", "data/two", 6), -1);
   EXPECT_EQ(Str::compareNNoCase("ab", "AB", 10), 0);
   EXPECT_EQ(Str::compareNNoCase("ab", "ABc", 10), -1);
   EXPECT_EQ(Str::compareNNoCase("x", "y", 0), 0);
}

TEST(PlatformString, CaseAndClassificationIgnoreTheLocale)
{
   // A Latin-1 or UTF-8 locale would class 0xC9 as a letter; the engine never does.
   const char* previous = std::setlocale(LC_ALL, nullptr);
   std::string saved = previous ? previous : "C";
   std::setlocale(LC_ALL, "C.UTF-8");

   char text[] = "Hello \xc3\x89t\xc3\xa9 _42";
   EXPECT_STREQ(Str::toUpper(text), "HELLO \xc3\x89T\xc3\xa9 _42");
   EXPECT_STREQ(Str::toLower(text), "hello \xc3\x89t\xc3\xa9 _42");

   for (S32 b = -128; b < 128; ++b)
   {
      const char c = char(b);
      const bool alpha = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
      const bool digit = b >= '0' && b <= '9';
      const bool space = b == ' ' || (b >= '\t' && b <= '\r');
      EXPECT_EQ(Str::isAlpha(c), alpha) << b;
      EXPECT_EQ(Str::isDigit(c), digit) << b;
      EXPECT_EQ(Str::isAlnum(c), alpha || digit) << b;
      EXPECT_EQ(Str::isSpace(c), space) << b;
   }
   std::setlocale(LC_ALL, saved.c_str());
}

TEST(PlatformString, CopiesAndSearchesBehaveLikeTheRuntime)
{
   char buffer[16];
   std::memset(buffer, 'x', sizeof(buffer));
   Str::copyN(buffer, "abcdef", 3);
   EXPECT_EQ(buffer[3], 'x') << "copyN adds no terminator when the source is longer";
   Str::copyN(buffer, "ab", 6);
   EXPECT_EQ(std::memcmp(buffer, "ab\0\0\0\0x", 7), 0) << "copyN pads with zeros";

   EXPECT_EQ(Str::copy(buffer, "one"), buffer);
   EXPECT_EQ(Str::concat(buffer, "two"), buffer);
   Str::concatN(buffer, "three", 2);
   EXPECT_STREQ(buffer, "onetwoth");
   EXPECT_EQ(Str::length(buffer), 8u);

   const char* path = "data/shapes/tree.dts";
   EXPECT_EQ(Str::findChar(path, '/'), path + 4);
   EXPECT_EQ(Str::findLastChar(path, '/'), path + 11);
   EXPECT_EQ(Str::findChar(path, '#'), nullptr);
   EXPECT_EQ(Str::findSubstring(path, "tree"), path + 12);
   EXPECT_EQ(Str::spanIncluding("  \tx", " \t"), 3u);
   EXPECT_EQ(Str::spanExcluding("name=value", "="), 4u);

   char line[] = "a, b,,c";
   std::string tokens;
   for (char* t = Str::tokenize(line, ", "); t; t = Str::tokenize(nullptr, ", "))
      tokens += std::string(t) + "|";
   EXPECT_EQ(tokens, "a|b|c|");

   EXPECT_EQ(Str::toInt("42abc"), 42);
   EXPECT_EQ(Str::toInt("-7"), -7);
   EXPECT_DOUBLE_EQ(Str::toFloat("2.5e1"), 25.0);
}

TEST(PlatformString, ToBool)
{
   for (const char* s : { "true", "TRUE", "tRuE", "1", "0.5", "-2" })
      EXPECT_TRUE(Str::toBool(s)) << s;
   for (const char* s : { "false", "0", "", "yes", "0.0", "truest" })
      EXPECT_FALSE(Str::toBool(s)) << s;
   EXPECT_FALSE(Str::toBool(nullptr));
}

TEST(PlatformString, FormatReturnsTheFullCountAndTruncates)
{
   char buffer[8];
   EXPECT_EQ(Str::format(buffer, sizeof(buffer), "%s-%d", "abc", 12345), 9);
   EXPECT_STREQ(buffer, "abc-123");
   EXPECT_EQ(Str::format(buffer, sizeof(buffer), "%c", 'z'), 1);
   EXPECT_STREQ(buffer, "z");
}

TEST(PlatformString, ConcatListStopsAtSizeAndAlwaysTerminates)
{
   char buffer[16];
   Str::concatList(buffer, 8, "abc", "defgh", (const char*)nullptr);
   EXPECT_STREQ(buffer, "abcdefg");

   Str::concatList(buffer, sizeof(buffer), "a", "", "bc", nullptr);
   EXPECT_STREQ(buffer, "abc");

   std::memset(buffer, 'x', sizeof(buffer));
   Str::concatList(buffer, 1, "abc", (const char*)nullptr);
   EXPECT_STREQ(buffer, "");

   std::memset(buffer, 'x', sizeof(buffer));
   Str::concatList(buffer, 0, "abc", (const char*)nullptr);
   EXPECT_EQ(buffer[0], 'x') << "size 0 leaves the buffer alone";
}

TEST(PlatformString, ScanWithinTheConversionLimit)
{
   S32 a = 0, b = 0;
   EXPECT_EQ(Str::scan("12 -34", "%d %d", &a, &b), 2);
   EXPECT_EQ(a, 12);
   EXPECT_EQ(b, -34);

   // "%%" is a literal and "%*d" stores nothing: neither asks for a pointer.
   S32 c = 0, d = 0;
   EXPECT_EQ(Str::scan("5% 7 9", "%d%% %*d %d", &c, &d), 2);
   EXPECT_EQ(c, 5);
   EXPECT_EQ(d, 9);

   F32 x = 0, y = 0, z = 0;
   EXPECT_EQ(Str::scan("1.5 2 3.25", "%g %g %g", &x, &y, &z), 3);
   EXPECT_FLOAT_EQ(z, 3.25f);

   S32 v[20] = {};
   EXPECT_EQ(Str::scan("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20",
                       "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d",
                       &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9],
                       &v[10], &v[11], &v[12], &v[13], &v[14], &v[15], &v[16], &v[17], &v[18],
                       &v[19]),
             20);
   EXPECT_EQ(v[19], 20);
}

TEST(PlatformString, ScanRefusesNoneOrMoreThanTwentyConversions)
{
   S32 v[21];
   for (S32& e : v)
      e = -1;
   EXPECT_EQ(Str::scan("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21",
                       "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d",
                       &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9],
                       &v[10], &v[11], &v[12], &v[13], &v[14], &v[15], &v[16], &v[17], &v[18],
                       &v[19], &v[20]),
             0);
   for (S32 e : v)
      EXPECT_EQ(e, -1);

   EXPECT_EQ(Str::scan("abc", "abc"), 0);
}

TEST(PlatformString, DuplicateIsAnIndependentCopy)
{
   const char* original = "shapes/player.dts";
   char* copy = Str::duplicate(original, __FILE__, __LINE__);
   ASSERT_NE(copy, nullptr);
   EXPECT_NE(copy, original);
   EXPECT_STREQ(copy, original);
   Memory::freeTracked(copy);

   char* empty = Str::duplicate("", __FILE__, __LINE__);
   EXPECT_STREQ(empty, "");
   Memory::freeTracked(empty);
}

TEST(PlatformString, SystemTextConversionsKeepEveryCodePoint)
{
   // The system boundary carries supplementary characters as pairs, unlike the BMP codec.
   const UTF16 wide[] = { u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0 };
   char narrow[16];
   ASSERT_EQ(Str::toUTF8(wide, narrow, sizeof(narrow)), narrow);
   EXPECT_STREQ(narrow, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");

   UTF16 back[8];
   ASSERT_EQ(Str::toUTF16(narrow, back, 8), back);
   EXPECT_EQ(Str::compareWide(back, wide), 0);

   // Unpaired surrogates, overlong forms and stray bytes become U+FFFD.
   const UTF16 lone[] = { 0xDC00, u'x', 0xD800, 0 };
   ASSERT_NE(Str::toUTF8(lone, narrow, sizeof(narrow)), nullptr);
   EXPECT_STREQ(narrow, "\xef\xbf\xbdx\xef\xbf\xbd");
   ASSERT_NE(Str::toUTF16("\xc0\xaf\x80" "b\xed\xa0\x80", back, 8), nullptr);
   const UTF16 expected[] = { 0xFFFD, 0xFFFD, u'b', 0xFFFD, 0 };
   EXPECT_EQ(Str::compareWide(back, expected), 0);
}

TEST(PlatformString, SystemTextConversionsRefuseWhatDoesNotFit)
{
   char narrow[6];
   // 2 + 3 bytes and the terminator fit exactly; one more byte does not.
   EXPECT_NE(Str::toUTF8(u"\u00e9\u20ac", narrow, 6), nullptr);
   EXPECT_EQ(Str::toUTF8(u"\u00e9\u20acx", narrow, 6), nullptr);
   EXPECT_STREQ(narrow, "") << "a refused conversion leaves an empty string";
   EXPECT_EQ(Str::toUTF8(u"x", narrow, 0), nullptr);
   EXPECT_EQ(Str::toUTF8(nullptr, narrow, 6), nullptr);

   UTF16 wide[3];
   EXPECT_NE(Str::toUTF16("ab", wide, 3), nullptr);
   EXPECT_EQ(Str::toUTF16("abc", wide, 3), nullptr);
   // A pair needs both its units: never half of one.
   EXPECT_EQ(Str::toUTF16("a\xf0\x9f\x98\x80", wide, 3), nullptr);
   EXPECT_NE(Str::toUTF16("", wide, 1), nullptr);
   EXPECT_EQ(wide[0], 0);
}

namespace
{
   S32 compareInts(const void* a, const void* b)
   {
      return *static_cast<const S32*>(a) - *static_cast<const S32*>(b);
   }
}

TEST(PlatformString, QuickSort)
{
   S32 values[] = { 5, -1, 3, 3, 0 };
   Platform::quickSort(values, 5, sizeof(S32), compareInts);
   EXPECT_EQ(values[0], -1);
   EXPECT_EQ(values[4], 5);
}

TEST(PlatformString, CharsetNames)
{
   const char* expected[] = { "ansi", "symbol", "shiftjis", "hangeul", "hangul", "gb2312",
                              "chinesebig5", "oem", "johab", "hebrew", "arabic", "greek",
                              "turkish", "vietnamese", "thai", "easteurope", "russian", "mac",
                              "baltic" };
   for (U32 i = 0; i < 19; ++i)
      EXPECT_STREQ(charsetName(i), expected[i]);
}

TEST(PlatformStringDeathTest, UnknownCharsetIsFatal)
{
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   // The installed reporter ends the process; without one the assertion only prints.
   EXPECT_EXIT(
      {
         PlatformAssert::create();
         charsetName(19);
      },
      ::testing::ExitedWithCode(1), "unknown charset");

   // When the reporter lets the program go on, the name is empty.
   EXPECT_EXIT(
      {
         PlatformAssert::destroy();
         std::exit(charsetName(19)[0] == 0 ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "");
}
