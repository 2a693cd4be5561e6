// Wildcard matching of file names: '*' matches any run of characters, '?' any one character.
#pragma once

#include "core/tVector.h"

class FindMatch
{
public:
   explicit FindMatch(U32 maxMatches = 256);
   FindMatch(const char* expression, U32 maxMatches = 256);
   ~FindMatch();

   FindMatch(const FindMatch&) = delete;
   FindMatch& operator=(const FindMatch&) = delete;

   /// Replaces the expression; the matches found so far stay.
   void setExpression(const char* expression);
   /// Tests `name` against the expression, ignoring case; a match is appended (the caller's
   /// pointer, not a copy). False once the maximum is reached and for names of
   /// MaxNameLength characters or more.
   bool findMatch(const char* name, bool caseSensitive = false);

   /// The whole string must be matched: "abc*" does not match "abc" and "*" does not match "".
   /// The character after a '*' is compared exactly, also without caseSensitive, so a '?' or a
   /// second '*' directly after a '*' stands for itself.
   static bool isMatch(const char* expression, const char* string, bool caseSensitive = false);
   /// `expressions` is a list separated by blanks or tabs; true at the first that matches.
   static bool isMatchMultipleExprs(const char* expressions, const char* string, bool caseSensitive = false);

   bool isFull() const { return mMatchList.size() >= mMaxMatches; }
   U32 numMatches() const { return mMatchList.size(); }
   const Vector<char*>& getMatches() const { return mMatchList; }

   static constexpr U32 MaxNameLength = 512;

private:
   char* mExpression;
   U32 mMaxMatches;
   Vector<char*> mMatchList;
};
