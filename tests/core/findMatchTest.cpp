// Wildcard matching of names.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/findMatch.h"

namespace
{
   /// The matching rules written as plainly as possible (and exponential).
   bool referenceMatch(const char* e, const char* s, bool caseSensitive)
   {
      // Without case sensitivity both sides are folded to upper case, ASCII letters only.
      auto same = [&](char a, char b) {
         if (!caseSensitive)
         {
            a = (a >= 'a' && a <= 'z') ? char(a - 32) : a;
            b = (b >= 'a' && b <= 'z') ? char(b - 32) : b;
         }
         return a == b;
      };
      while (*e && *s)
      {
         // A star tries each possible continuation in turn and recurses for the rest, which is
         // where the exponential cost comes from.
         if (*e == '*')
         {
            e++;
            // Every place where the next character occurs exactly (the end when none follows).
            for (const char* t = s;; t++)
            {
               // Compares bytes without folding, whatever caseSensitive says. With nothing after
               // the star, *e is the terminator and matches only the end of the text.
               if (*t == *e && referenceMatch(e, t, caseSensitive))
                  return true;
               // Tested after the comparison, so that the terminator itself can still match a star
               // at the end of the expression.
               if (!*t)
                  return false;
            }
         }
         if (*e != '?' && !same(*e, *s))
            return false;
         e++;
         s++;
      }
      // Both must be used up. For "abc*" against "abc" the text ends while the star is still
      // unread, so a closing star needs at least one character.
      return !*e && !*s;
   }

   /// Every text of up to `maxLength` characters from `alphabet`.
   void forEachText(const std::string& alphabet, U32 maxLength, const std::function<void(const std::string&)>& visit)
   {
      // Visits a text before its extensions, starting with the empty one. The lambda calls itself,
      // so it needs a named std::function.
      std::function<void(std::string)> grow = [&](std::string text) {
         visit(text);
         if (text.size() < maxLength)
            for (char c : alphabet)
               grow(text + c);
      };
      grow("");
   }
}

TEST(FindMatch, IsMatchTable)
{
   struct Case
   {
      bool multiple;
      const char* expression;
      const char* string;
      bool caseSensitive;
      bool match;
   };
   // A star may stand for nothing when more follows it, as in "a*b" against "ab", but not at the
   // end of the name, as in "abc*" against "abc". With several expressions, separated by spaces or
   // tabs, one match is enough.
   const Case cases[] = {
      { false, "*.CS", "MAIN.CS", false, true },
      { false, "M?IN.CS", "MAIN.CS", false, true },
      { false, "*", "", false, false },
      { false, "abc*", "abc", false, false },
      { true, "*.cs *.gui", "a.gui", false, true },
      { false, "abc*", "abcd", false, true },
      { false, "*", "anything", false, true },
      { false, "*.cs", "main.cs.dso", false, false },
      { false, "*.dso", "main.cs.dso", false, true },
      { false, "a*b*c", "aXXbYYc", false, true },
      { false, "a*b*c", "aXXbYY", false, false },
      { false, "a*b", "ab", false, true },
      { false, "*.cs", "MAIN.CS", false, true },
      { false, "*.cs", "MAIN.CS", true, false },
      { false, "main.cs", "MAIN.CS", false, true },
      { false, "main.cs", "MAIN.CS", true, false },
      // The character after '*' is compared exactly as bytes, also when not case-sensitive.
      { false, "*c", "ABC", false, false },
      { false, "*C", "abC", false, true },
      { false, "$AUD*E", "$audCase", false, false },
      { false, "$aud*e", "$AUDCase", false, true },
      // So a '?' or a second '*' directly after '*' stands for itself.
      { false, "*?", "a", false, false },
      { false, "*?", "", false, false },
      { false, "*?.cs", "x.cs", false, false },
      { false, "$audMatch*?", "$audMatchOne", false, false },
      { false, "a*?c", "abxc", false, false },
      { false, "**.cs", "main.cs", false, false },
      { false, "?", "", false, false },
      { false, "", "", false, true },
      { false, "", "a", false, false },
      { true, "  *.cs\t\t*.gui  ", "a.gui", false, true },
      { true, "*.cs *.gui", "a.png", false, false },
      { true, "", "a.png", false, false },
   };
   for (const Case& c : cases)
   {
      const bool match = c.multiple ? FindMatch::isMatchMultipleExprs(c.expression, c.string, c.caseSensitive)
                                    : FindMatch::isMatch(c.expression, c.string, c.caseSensitive);
      EXPECT_EQ(match, c.match) << c.expression << " vs " << c.string << (c.caseSensitive ? " (case-sensitive)" : "");
   }
}

TEST(FindMatch, AgreesWithThePlainRulesOnEverySmallCase)
{
   U32 compared = 0;
   // The expressions mix both wildcards with a lower-case and an upper-case letter, and the names
   // hold b in both cases, so folded and exact comparison give different results.
   forEachText("aB*?", 5, [&](const std::string& expression) {
      forEachText("abB", 4, [&](const std::string& string) {
         for (bool caseSensitive : { false, true })
         {
            ASSERT_EQ(FindMatch::isMatch(expression.c_str(), string.c_str(), caseSensitive),
                      referenceMatch(expression.c_str(), string.c_str(), caseSensitive))
               << expression << " vs " << string << (caseSensitive ? " (case-sensitive)" : "");
            compared++;
         }
      });
   });
   // Guards against an enumeration that visits too little: 1365 expressions times 121 names times
   // 2 modes is 330330 comparisons.
   EXPECT_GT(compared, 100000u);
}

// Patterns whose cost grew by a factor with every extra '*': they must finish at once.
TEST(FindMatch, ManyStarsStayCheap)
{
   const std::string longName = "d/" + std::string(120, 'a');
   // The name holds no b, so plain backtracking would try every way of spreading the stars over
   // 120 letters before giving up.
   EXPECT_FALSE(FindMatch::isMatch("d/*a*a*a*a*a*a*b", longName.c_str()));
   EXPECT_TRUE(FindMatch::isMatch("d/*a*a*a*a*a*a*a", longName.c_str()));

   // The '?' after each star stands for itself, and the name contains none, so no placement can
   // succeed.
   std::string manyStars;
   for (int i = 0; i < 40; i++)
      manyStars += "*?";
   const std::string variable = "$" + std::string(2000, 'x');
   EXPECT_FALSE(FindMatch::isMatch((manyStars + "*#").c_str(), variable.c_str()));
   EXPECT_FALSE(FindMatch::isMatch((manyStars + "*x").c_str(), variable.c_str()));
   std::string starsAndLetters;
   for (int i = 0; i < 40; i++)
      starsAndLetters += "*x";
   // Here every star finds an x in many places, and only the '#' at the very end rules the match
   // out.
   EXPECT_FALSE(FindMatch::isMatch((starsAndLetters + "#").c_str(), variable.c_str()));
   EXPECT_TRUE(FindMatch::isMatch(("$" + starsAndLetters).c_str(), variable.c_str()));

   std::string alternating;
   for (int i = 0; i < 1000; i++)
      alternating += "ab";
   // There is no c in the text, so this must fail; below, the first expression fails for the same
   // reason and the second one matches.
   EXPECT_FALSE(FindMatch::isMatch("*a*b*a*b*a*b*a*b*a*b*a*b*c", alternating.c_str()));
   EXPECT_TRUE(FindMatch::isMatchMultipleExprs("*a*c *a*b*a*b*a*b*a*b", alternating.c_str()));
}

TEST(FindMatch, ManyExpressions)
{
   // The leading spaces are skipped, which leaves one expression of 3000 characters, each taking
   // exactly one z.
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
   // Matches although the case differs: only the dot directly after the star is compared exactly,
   // and the rest is folded.
   EXPECT_TRUE(finder.findMatch(a));
   EXPECT_FALSE(finder.findMatch(b));
   EXPECT_TRUE(finder.findMatch(c));
   EXPECT_TRUE(finder.isFull());
   // The name fits the expression, but the finder already holds its two matches and refuses more.
   EXPECT_FALSE(finder.findMatch(d));
   ASSERT_EQ(finder.numMatches(), 2u);
   // Because the pointers themselves are kept, the names have to outlive the use of the matches.
   EXPECT_EQ(finder.getMatches()[0], a); // the caller's pointers
   EXPECT_EQ(finder.getMatches()[1], c);
}

TEST(FindMatch, OverlongNamesAreRefused)
{
   FindMatch finder("*", 4);
   // One below the limit is the longest name accepted; a name of exactly MaxNameLength is refused,
   // although "*" would match it.
   const std::string fits(FindMatch::MaxNameLength - 1, 'n');
   const std::string tooLong(FindMatch::MaxNameLength, 'n');
   EXPECT_TRUE(finder.findMatch(fits.c_str()));
   EXPECT_FALSE(finder.findMatch(tooLong.c_str()));
   EXPECT_FALSE(finder.findMatch(nullptr));
   // Built without an expression, so no name matches.
   FindMatch empty(4);
   EXPECT_FALSE(empty.findMatch("x"));
}
