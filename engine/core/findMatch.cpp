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

bool FindMatch::isMatch(const char* expression, const char* string, bool caseSensitive)
{
   if (!expression || !string)
      return false;
   while (*expression && *string)
   {
      if (*expression == '*')
      {
         // A run of '*' is one '*'. The rest of the expression is tried at every position where
         // its first character can match: anywhere for '?', at the end only when nothing follows.
         while (*expression == '*')
            expression++;
         const char next = *expression;
         for (const char* s = string;; s++)
         {
            const bool candidate = next == '?' ? *s != 0 : (next == 0 ? *s == 0 : sameChar(*s, next, caseSensitive));
            if (candidate && (next == 0 || isMatch(expression, s, caseSensitive)))
               return true;
            if (!*s)
               return false;
         }
      }
      if (*expression != '?' && !sameChar(*expression, *string, caseSensitive))
         return false;
      expression++;
      string++;
   }
   return *expression == 0 && *string == 0;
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
