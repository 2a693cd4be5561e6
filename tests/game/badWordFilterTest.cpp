// The bad-word filter: folding of UTF-8 text, matching through separators, whole-character
// replacement, the trie's prefix rules and the script functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/core/console.h"
#include "game/badWordFilter.h"

namespace
{
   std::string filtered(BadWordFilter& filter, const char* text, const char* replacements = nullptr)
   {
      std::string s = text;
      filter.filterString(s, replacements);
      return s;
   }

   U32 characterCount(const std::string& text)
   {
      U32 count = 0;
      for (U32 at = 0; at < text.size(); count++)
      {
         U32 c;
         at += BadWordFilter::decodeCharacter(text.c_str() + at, &c);
      }
      return count;
   }
}

TEST(BadWordFilterTest, FoldsCharacters)
{
   const struct
   {
      U32 codePoint;
      char letter; // 0: ignored
   } cases[] = {
      { 'a', 'A' },  { 'Z', 'Z' },    { '0', 'O' },    { '1', 'I' },    { '2', 0 },    { '.', 0 },
      { ' ', 0 },    { 0xE9, 'E' },   { 0xC9, 'E' },   { 0xDF, 'B' },   { 0xF7, 0 },   { 0xD7, 'X' },
      { 0xFF, 'Y' }, { 0x20AC, 'C' }, { 0x0160, 'S' }, { 0x0178, 'Y' }, { 0x4E2D, 0 }, { 0xFFFD, 0 },
   };
   for (const auto& c : cases)
      EXPECT_EQ(BadWordFilter::foldCharacter(c.codePoint),
                c.letter ? U8(c.letter - 'A') : U8(BadWordFilter::IgnoredLetter))
         << std::hex << c.codePoint;
}

TEST(BadWordFilterTest, AddsWords)
{
   BadWordFilter filter;
   const struct
   {
      const char* word;
      bool added;
   } cases[] = {
      { "", true },      { "snark", true }, { "snarkier", false }, // the shorter word covers it
      { "gr1m", true },                                            // a look-alike digit is a letter
      { "gr2m", false },                                           // other digits are not
      { "gr-m", false },                                           // nor punctuation
   };
   for (const auto& c : cases)
      EXPECT_EQ(filter.addBadWord(c.word), c.added) << c.word;
   EXPECT_TRUE(filter.addBadWord(std::string(32, 'q').c_str()));
   EXPECT_FALSE(filter.addBadWord(std::string(33, 'x').c_str()));

   // A prefix of an earlier word marks its end and from then on filters the longer one too.
   EXPECT_TRUE(filter.addBadWord("blimey"));
   EXPECT_TRUE(filter.addBadWord("blim"));
   EXPECT_TRUE(filter.containsBadWords("blim"));
   EXPECT_EQ(filtered(filter, "blimey", "x"), "xxxxey");
}

TEST(BadWordFilterTest, FiltersText)
{
   BadWordFilter filter;
   ASSERT_TRUE(filter.addBadWord("snark"));
   ASSERT_TRUE(filter.addBadWord("gloom"));

   // The first replaced character of a fresh filter is the default set's first.
   EXPECT_EQ(filtered(filter, "a snark!")[2], 'k');

   const struct
   {
      const char* text;
      const char* result;
   } cases[] = {
      { "", "" },
      { "no words here", "no words here" },
      { "SnArK", "*****" },
      { "s.n-a r_k", "*.*-* *_*" },
      { "gl00m", "*****" },
      { "snarksnark", "**********" },
      { "snar", "snar" },
      { "sn\xC3\xA1rk", "*****" }, // an accented letter, replaced whole
      { "\xC3\x9F-snark-\xE2\x82\xAC", "\xC3\x9F-*****-\xE2\x82\xAC" },
      { "s\xE4\xB8\xADnark", "*\xE4\xB8\xAD****" }, // an ignored character between letters stays
      { "s\xFFnark", "*\xFF****" },                 // a stray byte is ignored, not split
   };
   for (const auto& c : cases)
   {
      EXPECT_EQ(filtered(filter, c.text, "*"), c.result) << c.text;
      EXPECT_EQ(filter.containsBadWords(c.text), strcmp(c.text, c.result) != 0) << c.text;
   }

   // Multi-byte replacements stay whole, and the character count is kept.
   const std::string text = "ab snark \xC3\xA9gloom";
   const std::string out = filtered(filter, text.c_str(), "\xE2\x98\x85\xC3\xB8");
   EXPECT_EQ(characterCount(out), characterCount(text));
   EXPECT_EQ(out.find("snark"), std::string::npos);
   EXPECT_EQ(out.substr(0, 3), "ab ");

   // An empty replacement set takes the default.
   const std::string fallback = filtered(filter, "snark", "");
   EXPECT_EQ(fallback.size(), 5u);
   EXPECT_EQ(fallback.find_first_not_of("knqwrtlzs"), std::string::npos);
}

TEST(BadWordFilterTest, ScriptFunctions)
{
   BadWordFilter::create();
   EXPECT_STREQ(Con::evaluate("return containsBadWords(\"you b.i.t.c.h\");", false, "test/filter.cs"), "1");
   EXPECT_STREQ(Con::evaluate("return addBadWord(\"zounds\");", false, "test/filter.cs"), "1");
   EXPECT_STREQ(Con::evaluate("return addBadWord(\"zo!\");", false, "test/filter.cs"), "0");
   EXPECT_STREQ(Con::evaluate("return filterString(\"by zounds\", \"#\");", false, "test/filter.cs"), "by ######");
   EXPECT_STREQ(Con::evaluate("return filterString(\"clean\");", false, "test/filter.cs"), "clean");
   EXPECT_STREQ(Con::getVariable("pref::enableBadWordFilter"), "1");
   BadWordFilter::destroy();
}
