// Wildcard matching.

#include "core/findMatch.h"

#include <cstring>
#include <string>

#include "platform/platform.h"

namespace
{
   char toUpperAscii(char c)
   {
      return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
   }

   bool sameChar(char a, char b, bool caseSensitive)
   {
      return caseSensitive ? a == b : toUpperAscii(a) == toUpperAscii(b);
   }

   char* upperCopy(const char* text)
   {
      const std::size_t length = std::strlen(text);
      char* copy = static_cast<char*>(kvMalloc(length + 1));
      for (std::size_t i = 0; i <= length; i++)
         copy[i] = toUpperAscii(text[i]);
      return copy;
   }
}

FindMatch::FindMatch(U32 maxMatches) : mExpression(nullptr), mMaxMatches(maxMatches)
{
   mMatchList.reserve(maxMatches);
}

FindMatch::FindMatch(const char* expression, U32 maxMatches) : mExpression(nullptr), mMaxMatches(maxMatches)
{
   setExpression(expression);
   mMatchList.reserve(maxMatches);
}

FindMatch::~FindMatch()
{
   kvFree(mExpression);
   mMatchList.clear();
}

void FindMatch::setExpression(const char* expression)
{
   kvFree(mExpression);
   mExpression = expression ? upperCopy(expression) : nullptr;
}

bool FindMatch::findMatch(const char* name, bool caseSensitive)
{
   if (isFull() || !name || !mExpression)
      return false;
   const std::size_t length = std::strlen(name);
   if (length >= MaxNameLength)
      return false;
   char upper[MaxNameLength];
   for (std::size_t i = 0; i <= length; i++)
      upper[i] = toUpperAscii(name[i]);
   if (!isMatch(mExpression, upper, caseSensitive))
      return false;
   mMatchList.push_back(const_cast<char*>(name));
   return true;
}

// Two pointers with one saved star: the last '*' seen takes one more character each time the
// text after it fails, so the work is bounded by length(expression) x length(string) instead of
// growing with every '*'. Earlier stars never need to be revisited: what follows the last star
// matched at the leftmost place it could. A '*' reached when the string is used up fails the
// match ("abc*" against "abc", "*" against ""); this holds for every alignment, since a later
// star taking more characters only reaches it sooner.
bool FindMatch::isMatch(const char* expression, const char* string, bool caseSensitive)
{
   if (!expression || !string)
      return false;
   const char* e = expression;
   const char* s = string;
   const char* starExpression = nullptr; // the text after the last '*' run
   const char* starString = nullptr;     // where that star's match ends so far
   while (*s)
   {
      if (*e == '*')
      {
         while (*e == '*')
            e++;
         if (!*e)
            return true; // a trailing star takes the rest, which is not empty here
         starExpression = e;
         starString = s;
      }
      else if (*e && (*e == '?' || sameChar(*e, *s, caseSensitive)))
      {
         e++;
         s++;
      }
      else if (starExpression)
      {
         e = starExpression;
         s = ++starString;
      }
      else
         return false;
   }
   return *e == 0;
}

bool FindMatch::isMatchMultipleExprs(const char* expressions, const char* string, bool caseSensitive)
{
   if (!expressions || !string)
      return false;
   const char* cursor = expressions;
   std::string expression;
   while (*cursor)
   {
      while (*cursor == ' ' || *cursor == '\t')
         cursor++;
      const char* start = cursor;
      while (*cursor && *cursor != ' ' && *cursor != '\t')
         cursor++;
      if (cursor == start)
         break;
      expression.assign(start, cursor);
      if (isMatch(expression.c_str(), string, caseSensitive))
         return true;
   }
   return false;
}
