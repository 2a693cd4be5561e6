// Wildcard matching of names.
#include <gtest/gtest.h>

#include <string>

#include "core/findMatch.h"

TEST(FindMatch, IsMatchTable)
{
   struct Case { const char* expression; const char* string; bool caseSensitive; bool match; };
   const Case cases[] = {
      { "*.CS", "MAIN.CS", false, true },
      { "M?IN.CS", "MAIN.CS", false, true },
      { "*", "", false, false },
      { "abc*", "abc", false, false },
      { "abc*", "abcd", false, true },
      { "*", "anything", false, true },
      { "*.cs", "main.cs.dso", false, false },
      { "*.dso", "main.cs.dso", false, true },
      { "a*b*c", "aXXbYYc", false, true },
      { "a*b*c", "aXXbYY", false, false },
      { "*.cs", "MAIN.CS", false, true },
      { "*.cs", "MAIN.CS", true, false },
      { "main.cs", "MAIN.CS", false, true },
      { "main.cs", "MAIN.CS", true, false },
      { "*c", "ABC", false, true },         // the character after '*' ignores case too
      // A '?' or a second '*' directly after '*' is a wildcard like any other.
      { "*?", "a", false, true },
      { "*?", "", false, false },
      { "*?.cs", "x.cs", false, true },
      { "*?.cs", ".cs", false, false },
      { "a*?c", "abxc", false, true },
      { "**.cs", "main.cs", false, true },
      { "?", "", false, false },
      { "", "", false, true },
      { "", "a", false, false },
   };
   for (const Case& c : cases)
      EXPECT_EQ(FindMatch::isMatch(c.expression, c.string, c.caseSensitive), c.match)
         << c.expression << " vs " << c.string << (c.caseSensitive ? " (case-sensitive)" : "");
}

TEST(FindMatch, MultipleExpressions)
{
   EXPECT_TRUE(FindMatch::isMatchMultipleExprs("*.cs *.gui", "a.gui"));
   EXPECT_TRUE(FindMatch::isMatchMultipleExprs("  *.cs\t\t*.gui  ", "a.gui"));
   EXPECT_FALSE(FindMatch::isMatchMultipleExprs("*.cs *.gui", "a.png"));
   EXPECT_FALSE(FindMatch::isMatchMultipleExprs("", "a.png"));
   const std::string many = std::string(2000, ' ') + std::string(3000, '?');
   EXPECT_TRUE(FindMatch::isMatchMultipleExprs(many.c_str(), std::string(3000, 'z').c_str()));
}

TEST(FindMatch, CollectsUpToItsMaximum)
{
   FindMatch finder("*.png", 2);
   const char* a = "one.PNG";
   const char* b = "skip.jpg";
   const char* c = "two.png";
   const char* d = "three.png";
   EXPECT_TRUE(finder.findMatch(a));
   EXPECT_FALSE(finder.findMatch(b));
   EXPECT_TRUE(finder.findMatch(c));
   EXPECT_TRUE(finder.isFull());
   EXPECT_FALSE(finder.findMatch(d));
   ASSERT_EQ(finder.numMatches(), 2u);
   EXPECT_EQ(finder.getMatches()[0], a); // the caller's pointers
   EXPECT_EQ(finder.getMatches()[1], c);
}

TEST(FindMatch, OverlongNamesAreRefused)
{
   FindMatch finder("*", 4);
   const std::string fits(FindMatch::MaxNameLength - 1, 'n');
   const std::string tooLong(FindMatch::MaxNameLength, 'n');
   EXPECT_TRUE(finder.findMatch(fits.c_str()));
   EXPECT_FALSE(finder.findMatch(tooLong.c_str()));
   EXPECT_FALSE(finder.findMatch(nullptr));
   FindMatch empty(4);
   EXPECT_FALSE(empty.findMatch("x"));
}
