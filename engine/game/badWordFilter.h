// The chat profanity filter: bad words in a letter trie, matched through case, accents, look-alike digits and separators.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/types.h"

/// Text is UTF-8: every character (not every byte) folds to one of 26 letters or is ignored, and
/// filtering replaces whole characters, so the result is valid UTF-8 with as many characters.
class BadWordFilter
{
public:
   enum
   {
      MaxBadWordLength = 32, ///< characters
      NoChild = 0xFFFE,
      WordEnd = 0xFFFF,
      IgnoredLetter = 0xFF,
   };

   /// Registers "pref::enableBadWordFilter" and makes the instance with the default words.
   static void create();
   static void destroy();
   /// The instance, or null outside create/destroy.
   static BadWordFilter* get();

   BadWordFilter();

   /// False for a word over 32 characters, one with a character that folds to nothing, or one that
   /// a shorter word already covers; an empty word adds nothing and is true.
   bool addBadWord(const char* word);
   /// Overwrites the letters of every bad word in `text` with characters of `replacements`
   /// (the default set when null or empty); separators between the letters stay.
   void filterString(std::string& text, const char* replacements = nullptr);
   bool containsBadWords(const char* text) const;

   /// The letter (0..25) a character folds to, or IgnoredLetter.
   static U8 foldCharacter(U32 codePoint);
   /// Decodes one character at `text` (not at its end); a byte that starts no valid character is
   /// taken alone as U+FFFD. Returns the bytes it took.
   static U32 decodeCharacter(const char* text, U32* codePoint);

private:
   typedef std::array<U16, 26> Node;
   /// Walks from `start` to the first word end; the byte offsets and sizes of the matched letters in
   /// `letters`, and the offset after the match. False when no word starts there.
   bool matchAt(const char* text, U32 start, std::vector<std::pair<U32, U32>>* letters, U32* end) const;

   std::vector<Node> mNodes;
   std::string mDefaultReplacements;
   U32 mReplacementIndex = 0;
};
