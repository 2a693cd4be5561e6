// Wildcard matching.

#include "core/findMatch.h"

#include <cstring>
#include <string>
#include <vector>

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

// The rules, read as a recursion on (expression, string): while both have characters left, a '*'
// takes any run of the string that ends where the expression's next character occurs, compared
// exactly as bytes (the end of the string when the '*' ends the expression); '?' takes any one
// character; any other character must be equal (a to z as A to Z without caseSensitive). The
// match holds only when both end together. Written as that recursion it costs a factor for every
// '*' (a hang on patterns like "*a*a*a*a*b"), so it is evaluated over all string positions at once,
// from the expression's end back: row[j] says whether the expression's rest matches the string
// from position j.
bool FindMatch::isMatch(const char* expression, const char* string, bool caseSensitive)
{
   if (!expression || !string)
      return false;
   const std::size_t expressionLength = std::strlen(expression);
   const std::size_t stringLength = std::strlen(string);

   constexpr std::size_t LocalRow = 512;
   bool localRows[2][LocalRow + 1];
   std::vector<bool> heapRows[2];
   const bool onHeap = stringLength > LocalRow;
   if (onHeap)
   {
      heapRows[0].resize(stringLength + 1);
      heapRows[1].resize(stringLength + 1);
   }
   auto cell = [&](int row, std::size_t j) -> bool { return onHeap ? bool(heapRows[row][j]) : localRows[row][j]; };
   auto setCell = [&](int row, std::size_t j, bool value)
   {
      if (onHeap)
         heapRows[row][j] = value;
      else
         localRows[row][j] = value;
   };

   // The empty rest of the expression matches only the empty rest of the string.
   int next = 0;
   for (std::size_t j = 0; j <= stringLength; j++)
      setCell(next, j, j == stringLength);

   for (std::size_t i = expressionLength; i-- > 0;)
   {
      const int row = 1 - next;
      const char e = expression[i];
      // A string used up stops the loop: the match then needs the expression used up too.
      setCell(row, stringLength, false);
      if (e == '*')
      {
         const char following = expression[i + 1];
         if (!following)
         {
            for (std::size_t j = 0; j < stringLength; j++)
               setCell(row, j, true);
         }
         else
         {
            bool anyLater = false; // a place at or after j where the following character starts a match
            for (std::size_t j = stringLength; j-- > 0;)
            {
               anyLater = anyLater || (string[j] == following && cell(next, j));
               setCell(row, j, anyLater);
            }
         }
      }
      else
      {
         for (std::size_t j = 0; j < stringLength; j++)
            setCell(row, j, (e == '?' || sameChar(e, string[j], caseSensitive)) && cell(next, j + 1));
      }
      next = row;
   }
   return cell(next, 0);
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
