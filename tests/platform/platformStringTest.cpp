/*
 * Checks the string layer in two ways: against results written out in tables, and, for number
 * text, against the C library's own printf, scanf and atof. The sweeps over many floats and
 * doubles count every mismatch but print only the first ten, so a broken formatter does not flood
 * the output. Buffers and result variables are often filled with a marker first, which shows what
 * a call left untouched. Each test stands alone and may run in any order; the one that changes the
 * locale puts it back, and the fatal cases run in child processes.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/platformAssert.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

// The results are exactly -1, 0 or 1, where the C library promises only a sign; a caller may
// therefore compare with the numbers themselves.
TEST(PlatformString, ComparisonsReturnMinusOneZeroOrOne)
{
   EXPECT_EQ(Str::compare("abc", "abd"), -1);
   EXPECT_EQ(Str::compare("abd", "abc"), 1);
   EXPECT_EQ(Str::compare("abc", "abc"), 0);
   // The strings differ at the fourth character, so a limit of 3 sees them as equal and a limit of
   // 4 does not.
   EXPECT_EQ(Str::compareN("abcX", "abcY", 3), 0);
   EXPECT_EQ(Str::compareN("abcX", "abcY", 4), -1);
   EXPECT_EQ(Str::compareWide(u"abc", u"abc"), 0);
   EXPECT_EQ(Str::compareWide(u"ab", u"abc"), -1);
   // Units compare unsigned: U+E9 sorts after every ASCII unit.
   EXPECT_EQ(Str::compareWide(u"\u00e9", u"z"), 1);
   // Counts 16-bit units, not bytes: the accented letter is one unit here but two bytes in UTF-8.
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

   // Five characters end at the slash; the sixth compares 'o' with 't'.
   EXPECT_EQ(Str::compareNNoCase("DATA/one", "data/two", 5), 0);
   EXPECT_EQ(Str::compareNNoCase("DATA/one", "data/two", 6), -1);
   // A limit beyond both strings stops at their terminators.
   EXPECT_EQ(Str::compareNNoCase("ab", "AB", 10), 0);
   // The shorter string ends where the other has 'c', and its terminator sorts first.
   EXPECT_EQ(Str::compareNNoCase("ab", "ABc", 10), -1);
   EXPECT_EQ(Str::compareNNoCase("x", "y", 0), 0);
}

TEST(PlatformString, CaseAndClassificationIgnoreTheLocale)
{
   // A Latin-1 or UTF-8 locale would class 0xC9 as a letter; the engine never does.
   const char* previous = std::setlocale(LC_ALL, nullptr);
   // A later setlocale call may overwrite the text that the first one returned, so it is copied
   // before the locale changes.
   std::string saved = previous ? previous : "C";
   std::setlocale(LC_ALL, "C.UTF-8");

   // An array, not a pointer to a literal, because both conversions work in place. The second one
   // starts from the upper-case result of the first.
   char text[] = "Hello \xc3\x89t\xc3\xa9 _42";
   EXPECT_STREQ(Str::toUpper(text), "HELLO \xc3\x89T\xc3\xa9 _42");
   EXPECT_STREQ(Str::toLower(text), "hello \xc3\x89t\xc3\xa9 _42");

   // Runs over every value of a signed byte, negative ones included. The counter is wider than
   // char, which could never reach 128 to end the loop.
   for (S32 b = -128; b < 128; ++b)
   {
      const char c = char(b);
      const bool alpha = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
      const bool digit = b >= '0' && b <= '9';
      // The range from tab to carriage return is 9 to 13, which takes in line feed, vertical tab
      // and form feed.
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
   // The fill shows which bytes a copy has written.
   std::memset(buffer, 'x', sizeof(buffer));
   Str::copyN(buffer, "abcdef", 3);
   EXPECT_EQ(buffer[3], 'x') << "copyN adds no terminator when the source is longer";
   // Two characters and four zeros make up the six bytes; the seventh keeps its 'x'.
   Str::copyN(buffer, "ab", 6);
   EXPECT_EQ(std::memcmp(buffer, "ab\0\0\0\0x", 7), 0) << "copyN pads with zeros";

   EXPECT_EQ(Str::copy(buffer, "one"), buffer);
   EXPECT_EQ(Str::concat(buffer, "two"), buffer);
   // Takes two characters of "three" and adds a terminator behind them.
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

   // Tokenizing writes terminators into the text, so it needs a writable array.
   char line[] = "a, b,,c";
   std::string tokens;
   // The first call passes the text and later ones pass null to go on in it. A run of separators
   // counts as one, so the empty field between the two commas gives no token.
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
   // Text that is not "true" is read as a number: "yes" and "truest" give zero and so false, and
   // so does the empty string.
   for (const char* s : { "false", "0", "", "yes", "0.0", "truest" })
      EXPECT_FALSE(Str::toBool(s)) << s;
   EXPECT_FALSE(Str::toBool(nullptr));
}

TEST(PlatformString, FormatReturnsTheFullCountAndTruncates)
{
   char buffer[8];
   // The full text "abc-12345" has 9 characters. The 8-byte buffer keeps 7 and the terminator,
   // while the count still tells how much was wanted.
   EXPECT_EQ(Str::format(buffer, sizeof(buffer), "%s-%d", "abc", 12345), 9);
   EXPECT_STREQ(buffer, "abc-123");
   EXPECT_EQ(Str::format(buffer, sizeof(buffer), "%c", 'z'), 1);
   EXPECT_STREQ(buffer, "z");
}

TEST(PlatformString, FloatTextsAreTheLibrarysGeneralForm)
{
   const F64 inf = std::numeric_limits<F64>::infinity();
   const F64 nan = std::numeric_limits<F64>::quiet_NaN();
   // Six significant digits, as "%g" prints them, with trailing zeros dropped. The exponent form
   // starts below 0.0001 and from a million up after rounding: 999999 stays plain, while 999999.5
   // rounds up to 1e+06.
   const struct
   {
      F64 value;
      const char* text;
   } cases[] = {
      { 0.0, "0" },
      { -0.0, "-0" },
      { 1.0, "1" },
      { -1.5, "-1.5" },
      { 0.1, "0.1" },
      { 1.0 / 3.0, "0.333333" },
      { 2.0 / 3.0, "0.666667" },
      { F64(3.14159265f), "3.14159" },
      { F64(-273.15f), "-273.15" },
      { 65536.0, "65536" },
      { 123456.0, "123456" },
      { 1234567.0, "1.23457e+06" },
      { 999999.0, "999999" },
      { 999999.5, "1e+06" },  // the rounding carries into the exponent
      { 100000.5, "100000" }, // an exact half goes to the even digit
      { 100001.5, "100002" },
      { 0.0001, "0.0001" },
      { 0.00001, "1e-05" },
      { 0.000123456789, "0.000123457" },
      { 0.00009999996, "0.0001" },
      { 1e-10, "1e-10" },
      { 1.5e-11, "1.5e-11" },
      { 1e15, "1e+15" },
      { 1e20, "1e+20" },
      { 1e100, "1e+100" },
      { -1.23456789e-200, "-1.23457e-200" },
      { 5e-324, "4.94066e-324" },
      { std::numeric_limits<F64>::max(), "1.79769e+308" },
      { inf, "inf" },
      { -inf, "-inf" },
      { nan, "nan" },
      { -nan, "-nan" },
   };
   for (const auto& c : cases)
   {
      char text[32];
      // The return value is the length without the terminator.
      EXPECT_EQ(Str::formatFloat(text, c.value), std::strlen(c.text)) << c.text;
      EXPECT_STREQ(text, c.text);
      char formatted[32];
      // The same text must come out through the general formatter, so the two paths cannot drift
      // apart.
      EXPECT_EQ(Str::format(formatted, sizeof(formatted), "%g", c.value), S32(std::strlen(c.text)));
      EXPECT_STREQ(formatted, c.text);
   }
}

TEST(PlatformString, FloatTextsMatchTheLibraryAcrossFloats)
{
   // Every 2^32 / 65537th float (all exponents, both signs) and the neighbours of decimal boundaries.
   U32 differences = 0;
   // The count goes up on every mismatch, but only the first ten are reported; the check at the
   // end sees the total.
   auto check = [&](F64 value)
   {
      char ours[32], library[32];
      Str::formatFloat(ours, value);
      std::snprintf(library, sizeof(library), "%g", value);
      if (std::strcmp(ours, library) && ++differences <= 10)
         ADD_FAILURE() << library << " became " << ours;
   };
   // The counter has 64 bits because a 32-bit one would wrap before it reached the limit and never
   // stop. Since 65537 is 2^16 + 1, step k has k in both its upper and its lower half, so exponent
   // and mantissa change together through 65536 patterns.
   for (U64 bits = 0; bits < (U64(1) << 32); bits += 65537)
   {
      F32 value;
      const U32 pattern = U32(bits);
      // Copies the bits, so infinities and every kind of NaN are tried as well as ordinary
      // numbers.
      std::memcpy(&value, &pattern, sizeof(value));
      check(F64(value));
   }
   for (S32 exponent = -12; exponent <= 22; exponent++)
      for (F64 digits : { 100000.0, 123456.5, 999999.0, 999999.5, 1000000.0 })
      {
         // With 100000 as the digits this is ten to the power of the exponent, so the range runs
         // from about 1e-12 to 1e23 and crosses both places where the exponent form begins.
         const F64 value = digits * std::pow(10.0, exponent - 5);
         check(value);
         // The nearest doubles on either side must round as the library does too, where a
         // formatter that scales with a small error would tip over.
         check(std::nextafter(value, 0.0));
         check(std::nextafter(value, std::numeric_limits<F64>::infinity()));
      }
   EXPECT_EQ(differences, 0u);
}

TEST(PlatformString, DoubleTextsMatchTheLibrary)
{
   // Doubles with every mantissa bit in use (script arithmetic's results), over the magnitudes the
   // exact reading covers, and odd multiples of powers of two, among which are the exact halves
   // between two six-digit texts.
   U32 differences = 0;
   auto check = [&](F64 value)
   {
      char ours[32], library[32];
      Str::formatFloat(ours, value);
      std::snprintf(library, sizeof(library), "%g", value);
      if (std::strcmp(ours, library) && ++differences <= 10)
         ADD_FAILURE() << library << " became " << ours;
   };
   // A fixed start gives the same doubles on every run, so a reported mismatch can be repeated.
   U64 state = 0x9E3779B97F4A7C15ull;
   for (U32 i = 0; i < 200000; i++)
   {
      // A linear congruential step that relies on unsigned arithmetic wrapping at 2^64.
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      // The upper 52 bits fill the mantissa; the low bits of such a generator repeat with short
      // periods.
      const U64 mantissa = state >> 12;
      // The top seven bits, taken modulo 112, give 0 to 111, so the binary exponent lies between
      // -40 and 71. Zero, denormals, infinities and NaN cannot come up.
      const U64 biased = 1023 - 40 + (state >> 57) % 112;
      // The sign alternates with the counter.
      const U64 bits = (U64(i & 1) << 63) | (biased << 52) | mantissa;
      F64 value;
      std::memcpy(&value, &bits, sizeof(value));
      check(value);
   }
   // The step of 1994 is even, so the number stays odd and no two steps differ merely by a power
   // of two.
   for (U32 odd = 1; odd < 4000000; odd += 2 * 997)
      for (S32 power = -30; power <= 8; power++)
         check(std::ldexp(F64(odd), power));
   EXPECT_EQ(differences, 0u);
}

TEST(PlatformString, FormatOfNumbersAloneTruncatesLikeAnyOther)
{
   char buffer[8];
   // The full text is "-12 2.5 7", 9 characters; the last blank and the 7 are what does not fit.
   EXPECT_EQ(Str::format(buffer, sizeof(buffer), "%d %g %d", -12, 2.5, 7), 9);
   EXPECT_STREQ(buffer, "-12 2.5");
   // One byte has room for the terminator alone, yet the count is that of "1.25".
   EXPECT_EQ(Str::format(buffer, 1, "%g", 1.25), 4);
   EXPECT_STREQ(buffer, "");
   char wide[64];
   // The smallest S32 is written as a difference because 2147483648 itself does not fit an int.
   EXPECT_EQ(Str::format(wide, sizeof(wide), "(%g, %d)", -0.0, -2147483647 - 1), 17);
   EXPECT_STREQ(wide, "(-0, -2147483648)");
}

// Each text is scanned as three floats and also read whole by toFloat, and each result is held
// against the library's. The table mixes plain numbers with cut-off exponents, hex, infinities,
// values out of a float's range and stray characters.
TEST(PlatformString, FloatScansMatchTheLibrary)
{
   // Plain numbers are read here; everything else goes to the library, whose reading is the reference.
   const char* texts[] = {
      "1.5 2 3.25",
      "  -0 +4e2 .5",
      "1 2",
      "",
      "   ",
      "1,2,3",
      "1e 2 3",
      "1e+ 2 3",
      "1.5x 2 3",
      "0x10 1 2",
      "inf nan 1",
      "-inf 1 2",
      "1e39 0 0",
      "-1e-50 1 2",
      "1e-45 0 0",
      "3.4028235e38 1 1",
      "3.4028236e38 1 1",
      "1.17549435e-38 0 0",
      "16777217 16777219 0.1",
      "1\t2\n3",
      "5. .5 -.5e1",
      "0.1000000000000000055511151231257827 1 2",
      "1 2 3 4",
      "- 1 2",
      "+ 1 2",
      "1 2 3x",
      "1 2 .",
      "12345678901234567890123 -7.006492e-46 2.5E+3",
      "1e0005 1.5e-0010 2e+0001",
      "123456789012345678e-10 1.000000000000000000001 +.5e+1",
      "16777216.5 9007199254740993 4e-10",
      "7.25 ",
      "  7.25",
   };
   for (const char* text : texts)
   {
      // Both arrays start alike, so a value that neither reader stored still compares equal, and
      // one that only one of them stored does not.
      F32 ours[3] = { -7, -7, -7 };
      F32 library[3] = { -7, -7, -7 };
      EXPECT_EQ(Str::scan(text, "%g %g %g", &ours[0], &ours[1], &ours[2]),
                std::sscanf(text, "%g %g %g", &library[0], &library[1], &library[2]))
         << text;
      // Compares bits, since -0 and 0 are equal as numbers and NaN is not even equal to itself.
      EXPECT_EQ(std::memcmp(ours, library, sizeof(ours)), 0) << text;
      const F64 read = Str::toFloat(text);
      const F64 expected = std::atof(text);
      EXPECT_EQ(std::memcmp(&read, &expected, sizeof(read)), 0) << text;
   }
   F32 one = -7;
   EXPECT_EQ(Str::scan("  42.75", "%g", &one), 1);
   EXPECT_EQ(one, 42.75f);
}

TEST(PlatformString, FloatScansMatchTheLibraryAcrossFloats)
{
   U32 differences = 0;
   for (U64 bits = 0; bits < (U64(1) << 32); bits += 262147)
   {
      F32 value;
      const U32 pattern = U32(bits);
      std::memcpy(&value, &pattern, sizeof(value));
      char text[64];
      // Nine digits are enough to give back any float exactly, six are not, and "%.3f" makes long
      // digit runs for big values and zeros for tiny ones. The largest floats overrun 64 bytes;
      // the text is then cut, but both readers see the same cut text.
      std::snprintf(text, sizeof(text), "%.9g %g %.3f", F64(value), F64(value), F64(value));
      F32 ours[3], library[3];
      const S32 count = Str::scan(text, "%g %g %g", &ours[0], &ours[1], &ours[2]);
      // Only the values that were read are compared, for the arrays start uninitialised. An
      // end-of-input result is -1 and counts as none.
      if (count != std::sscanf(text, "%g %g %g", &library[0], &library[1], &library[2]) ||
          std::memcmp(ours, library, sizeof(F32) * U32(count > 0 ? count : 0)))
      {
         if (++differences <= 10)
            ADD_FAILURE() << text;
      }
      const F64 read = Str::toFloat(text), expected = std::atof(text);
      if (std::memcmp(&read, &expected, sizeof(read)) && ++differences <= 10)
         ADD_FAILURE() << "toFloat " << text;
   }
   EXPECT_EQ(differences, 0u);
}

TEST(PlatformString, ConcatListStopsAtSizeAndAlwaysTerminates)
{
   char buffer[16];
   // Size 8 leaves room for 7 characters: "abc" and the first four of "defgh". The null pointer
   // ends the list, and the cast gives it pointer type in the variable arguments.
   Str::concatList(buffer, 8, "abc", "defgh", (const char*)nullptr);
   EXPECT_STREQ(buffer, "abcdefg");

   // An empty string adds nothing, but it does not end the list.
   Str::concatList(buffer, sizeof(buffer), "a", "", "bc", nullptr);
   EXPECT_STREQ(buffer, "abc");

   // With the fill in place, an empty result proves that the terminator was written.
   std::memset(buffer, 'x', sizeof(buffer));
   Str::concatList(buffer, 1, "abc", (const char*)nullptr);
   EXPECT_STREQ(buffer, "");

   std::memset(buffer, 'x', sizeof(buffer));
   // With no room even for a terminator, nothing may be written.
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
   // The 5 is stored, "%%" matches the percent sign, 7 is read and thrown away, and 9 goes to the
   // second pointer.
   EXPECT_EQ(Str::scan("5% 7 9", "%d%% %*d %d", &c, &d), 2);
   EXPECT_EQ(c, 5);
   EXPECT_EQ(d, 9);

   F32 x = 0, y = 0, z = 0;
   EXPECT_EQ(Str::scan("1.5 2 3.25", "%g %g %g", &x, &y, &z), 3);
   EXPECT_FLOAT_EQ(z, 3.25f);

   S32 v[20] = {};
   // Twenty conversions are the most that one call accepts; the next test asks for one more.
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
   // The marker shows that a refused scan stores nothing, not even the twenty values it would have
   // had room for.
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

   // A format without a conversion gives 0 although the text matches it.
   EXPECT_EQ(Str::scan("abc", "abc"), 0);
}

TEST(PlatformString, ScanCountsEveryPercentNotFollowedByAnother)
{
   // Twenty "%d" and one more conversion by the counting rule make 21: nothing is scanned.
   const std::string twenty = "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d";
   // Each tail is appended to twenty conversions, so any '%' that counts brings the total to 21
   // and the whole scan is refused.
   const struct
   {
      const char* tail;
      S32 expected;
   } cases[] = {
      { "", 20 },     // twenty are scanned
      { " %*d", 0 },  // suppressed assignment still counts
      { " %%", 0 },   // the second '%' of a pair is followed by the end
      { " %%%%", 0 }, // likewise the last of four
      { "%%d", 0 },   // the second '%' is followed by 'd'
      { " %% x", 0 }, // and here by a blank
   };
   for (const auto& c : cases)
   {
      const std::string format = twenty + c.tail;
      const std::string text = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21";
      S32 v[21];
      for (S32& e : v)
         e = -1;
      // The call passes 21 pointers for every tail; a format that uses fewer leaves the rest
      // alone.
      EXPECT_EQ(Str::scan(text.c_str(), format.c_str(), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                          &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15], &v[16], &v[17], &v[18], &v[19],
                          &v[20]),
                c.expected)
         << format;
      // With 20 expected, v[0] to v[19] hold 1 to 20 and v[20] keeps its marker; with 0 expected,
      // all of them keep it.
      for (S32 i = 0; i < 21; ++i)
         EXPECT_EQ(v[i], i < c.expected ? i + 1 : -1) << format << " value " << i;
   }
}

TEST(PlatformString, DuplicateIsAnIndependentCopy)
{
   const char* original = "shapes/player.dts";
   // The copy belongs to the caller and is given back through Memory::freeTracked. File and line
   // are passed along to name the place of the allocation.
   char* copy = Str::duplicate(original, __FILE__, __LINE__);
   ASSERT_NE(copy, nullptr);
   EXPECT_NE(copy, original);
   EXPECT_STREQ(copy, original);
   Memory::freeTracked(copy);

   // An empty text also gets a block of its own, which is freed like any other.
   char* empty = Str::duplicate("", __FILE__, __LINE__);
   EXPECT_STREQ(empty, "");
   Memory::freeTracked(empty);
}

TEST(PlatformString, SystemTextConversionsKeepEveryCodePoint)
{
   // The system boundary carries supplementary characters as pairs, unlike the BMP codec.
   const UTF16 wide[] = { u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0 };
   // The text needs 1 + 2 + 3 + 4 bytes and a terminator, 11 in all.
   char narrow[16];
   ASSERT_EQ(Str::toUTF8(wide, narrow, sizeof(narrow)), narrow);
   // The pair D83D DE00 is the one character U+1F600 and becomes a single four-byte sequence, not
   // two of three bytes.
   EXPECT_STREQ(narrow, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");

   UTF16 back[8];
   // The size is given in units here, not in bytes: four characters, one of them a pair, and the
   // terminator take 6 of the 8.
   ASSERT_EQ(Str::toUTF16(narrow, back, 8), back);
   EXPECT_EQ(Str::compareWide(back, wide), 0);

   // Unpaired surrogates, overlong forms and stray bytes become U+FFFD.
   const UTF16 lone[] = { 0xDC00, u'x', 0xD800, 0 };
   // The first unit is the second half of a pair with nothing before it, and the last is a first
   // half followed by the end. Each becomes three bytes, and the 'x' between them survives.
   ASSERT_NE(Str::toUTF8(lone, narrow, sizeof(narrow)), nullptr);
   EXPECT_STREQ(narrow, "\xef\xbf\xbdx\xef\xbf\xbd");
   // The literal is split before 'b' because that letter would otherwise be read as one more hex
   // digit of the escape. The three bytes before it give two replacements, and the encoded
   // surrogate behind it gives one.
   ASSERT_NE(Str::toUTF16("\xc0\xaf\x80" "b\xed\xa0\x80", back, 8), nullptr);
   const UTF16 expected[] = { 0xFFFD, 0xFFFD, u'b', 0xFFFD, 0 };
   EXPECT_EQ(Str::compareWide(back, expected), 0);
}

TEST(PlatformString, SystemTextConversionsRefuseWhatDoesNotFit)
{
   char narrow[6];
   // 2 + 3 bytes and the terminator fit exactly; one more byte does not.
   EXPECT_NE(Str::toUTF8(u"\u00e9\u20ac", narrow, 6), nullptr);
   // Needs 7 bytes with the terminator.
   EXPECT_EQ(Str::toUTF8(u"\u00e9\u20acx", narrow, 6), nullptr);
   EXPECT_STREQ(narrow, "") << "a refused conversion leaves an empty string";
   EXPECT_EQ(Str::toUTF8(u"x", narrow, 0), nullptr);
   // A null source is refused in the same way as a buffer that is too small.
   EXPECT_EQ(Str::toUTF8(nullptr, narrow, 6), nullptr);

   UTF16 wide[3];
   EXPECT_NE(Str::toUTF16("ab", wide, 3), nullptr);
   // Three letters fill the buffer and leave no unit for the terminator.
   EXPECT_EQ(Str::toUTF16("abc", wide, 3), nullptr);
   // A pair needs both its units: never half of one.
   EXPECT_EQ(Str::toUTF16("a\xf0\x9f\x98\x80", wide, 3), nullptr);
   // The empty text fits into a single unit, its terminator.
   EXPECT_NE(Str::toUTF16("", wide, 1), nullptr);
   EXPECT_EQ(wide[0], 0);
}

namespace
{
   // Orders by the difference, so it serves only for values whose difference fits an S32, as those
   // between -1 and 5 do.
   S32 compareInts(const void* a, const void* b)
   {
      return *static_cast<const S32*>(a) - *static_cast<const S32*>(b);
   }
}

TEST(PlatformString, QuickSort)
{
   // Holds a negative number and a repeated one; after sorting, the smallest must stand first and
   // the largest last.
   S32 values[] = { 5, -1, 3, 3, 0 };
   Platform::quickSort(values, 5, sizeof(S32), compareInts);
   EXPECT_EQ(values[0], -1);
   EXPECT_EQ(values[4], 5);
}

TEST(PlatformString, CharsetNames)
{
   // The position in the table is the charset number, so the order matters. Two spellings,
   // "hangeul" and "hangul", have numbers of their own, 3 and 4.
   const char* expected[] = { "ansi", "symbol", "shiftjis", "hangeul", "hangul", "gb2312",
                              "chinesebig5", "oem", "johab", "hebrew", "arabic", "greek",
                              "turkish", "vietnamese", "thai", "easteurope", "russian", "mac",
                              "baltic" };
   for (U32 i = 0; i < 19; ++i)
      EXPECT_STREQ(charsetName(i), expected[i]);
}

// The valid numbers end at 18, so 19 is the first unknown one. Both cases run in a child process,
// where creating or destroying the reporter cannot reach the other tests. In the second, status 7
// says that the name was empty and 8 that it was not.
TEST(PlatformStringDeathTest, UnknownCharsetIsFatal)
{
   // This style starts the test program afresh for the child instead of going on from a bare fork,
   // which is unreliable once other threads exist.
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
