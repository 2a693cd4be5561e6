// The bad-word filter, its default words and its script functions.
#include "game/badWordFilter.h"

#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"

namespace
{
   BadWordFilter* gFilter = nullptr;
   bool gFilterEnabled = true;

   // Each entry goes through addBadWord, so it may hold only characters that fold to a letter, 32
   // at most. A word that begins with an earlier entry would be refused, and create() ignores that
   // result.
   const char* const DefaultBadWords[] = {
      "fuck", "shit", "cunt", "bitch", "bastard", "whore", "wanker", "asshole", "twat", "prick", "slut",
   };

   /// Increments of the replacement index, by its low five bits: they only spread the replacements.
   const U8 ReplacementSteps[32] = { 3,  5,  7,  2,  11, 13, 1,  17, 19, 4,  23, 6,  29, 31, 8,  9,
                                     10, 37, 12, 41, 14, 43, 15, 47, 16, 53, 18, 59, 20, 61, 21, 67 };

   /// The look-alikes above ASCII, by code point (Latin-1 and the Windows-1252 extras).
   struct Fold
   {
      U32 codePoint;
      char letter;
   };
   // Consulted with the unshifted code point, after the range tests in foldCharacter, so both
   // cases of a letter need entries: 0xDF and 0xFF differ by 0x20 yet give B and Y. Letters must
   // stay within 'A'..'Z', because the result indexes a 26-slot node.
   const Fold Look[] = {
      { 0x20AC, 'C' }, { 0x0192, 'F' }, { 0x2020, 'T' }, { 0x2021, 'T' }, { 0x0160, 'S' }, { 0x0152, 'C' },
      { 0x017D, 'Z' }, { 0x0161, 'S' }, { 0x0153, 'C' }, { 0x017E, 'Z' }, { 0x0178, 'Y' }, { 0xA2, 'C' },
      { 0xA3, 'L' },   { 0xA4, 'O' },   { 0xA5, 'Y' },   { 0xA7, 'S' },   { 0xA9, 'C' },   { 0xAA, 'A' },
      { 0xAE, 'R' },   { 0xB2, 'U' },   { 0xB3, 'T' },   { 0xB5, 'U' },   { 0xB6, 'P' },   { 0xB9, 'I' },
      { 0xBA, 'O' },   { 0xC7, 'C' },   { 0xD0, 'D' },   { 0xD1, 'N' },   { 0xD7, 'X' },   { 0xD8, 'O' },
      { 0xDD, 'Y' },   { 0xDE, 'D' },   { 0xDF, 'B' },   { 0xE7, 'C' },   { 0xF0, 'D' },   { 0xF1, 'N' },
      { 0xF8, 'O' },   { 0xFD, 'Y' },   { 0xFE, 'D' },   { 0xFF, 'Y' },
   };

   /// The characters of a replacement set, whole.
   std::vector<std::string> splitCharacters(const char* text)
   {
      // Text that is not empty gives at least one entry, which filterString relies on when it
      // takes an index modulo the set's size.
      std::vector<std::string> characters;
      for (const char* at = text; *at;)
      {
         U32 c;
         const U32 size = BadWordFilter::decodeCharacter(at, &c);
         characters.emplace_back(at, size);
         at += size;
      }
      return characters;
   }
}

// The text is UTF-8 and is walked a character at a time: a byte walk would split a character of
// several bytes and overwrite part of it (corrupted text).
U32 BadWordFilter::decodeCharacter(const char* text, U32* codePoint)
{
   // Plain char may be signed, and then bytes from 0x80 up would be negative and pass the ASCII
   // test below.
   const U8* s = reinterpret_cast<const U8*>(text);
   const U8 lead = s[0];
   U32 size = 0;
   U32 c = 0;
   // The smallest code point that needs this many bytes. It rejects overlong forms: C0 AF decodes
   // to 0x2F, below 0x80.
   U32 least = 0;
   if (lead < 0x80)
   {
      *codePoint = lead;
      return 1;
   }
   // A stray continuation byte or a lead from 0xF8 up matches no branch and leaves size 0, which
   // the final check turns into U+FFFD.
   if ((lead & 0xE0) == 0xC0)
      size = 2, c = lead & 0x1F, least = 0x80;
   else if ((lead & 0xF0) == 0xE0)
      size = 3, c = lead & 0x0F, least = 0x800;
   else if ((lead & 0xF8) == 0xF0)
      size = 4, c = lead & 0x07, least = 0x10000;
   for (U32 i = 1; i < size; i++)
   {
      // The terminator fails this test too, so a cut-off character is never read past.
      if ((s[i] & 0xC0) != 0x80)
      {
         size = 0;
         break;
      }
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      c = (c << 6) | (s[i] & 0x3F);
   }
   // Taking one byte on failure keeps every walk moving and lets it pick up again at the very next
   // byte.
   if (size == 0 || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
   {
      *codePoint = 0xFFFD;
      return 1;
   }
   *codePoint = c;
   return size;
}

U8 BadWordFilter::foldCharacter(U32 c)
{
   if (c >= 'A' && c <= 'Z')
      return U8(c - 'A');
   if (c >= 'a' && c <= 'z')
      return U8(c - 'a');
   if (c == '0')
      return U8('O' - 'A');
   if (c == '1')
      return U8('I' - 'A');
   // Subtracting 0x20 maps the lower-case run onto the upper: 0xE9 becomes 0xC9 and folds to E.
   // What no range claims, such as 0xC7 or 0xF1, falls through to the table.
   if (c >= 0xC0 && c <= 0xFF)
   {
      // The accented runs of Latin-1, the same in both cases.
      const U32 lower = c >= 0xE0 ? c - 0x20 : c;
      if (c != 0xF7 && c != 0xD7)
      {
         if (lower <= 0xC6)
            return U8('A' - 'A');
         if (lower >= 0xC8 && lower <= 0xCB)
            return U8('E' - 'A');
         if (lower >= 0xCC && lower <= 0xCF)
            return U8('I' - 'A');
         if ((lower >= 0xD2 && lower <= 0xD6))
            return U8('O' - 'A');
         if (lower >= 0xD9 && lower <= 0xDC)
            return U8('U' - 'A');
      }
   }
   for (const Fold& fold : Look)
      if (fold.codePoint == c)
         return U8(fold.letter - 'A');
   // This value lies outside a node's 26 slots, so callers must test for it before indexing.
   return IgnoredLetter;
}

BadWordFilter::BadWordFilter() : mDefaultReplacements("knqwrtlzs")
{
   // Node 0 is the root, where both addBadWord and matchAt start; it must exist before either
   // runs.
   Node root;
   root.fill(NoChild);
   mNodes.push_back(root);
}

void BadWordFilter::create()
{
   Con::addVariable("pref::enableBadWordFilter", TypeBool, &gFilterEnabled);
   // A repeated create() starts afresh: words added since the last one are lost.
   delete gFilter;
   gFilter = new BadWordFilter;
   for (const char* word : DefaultBadWords)
      gFilter->addBadWord(word);
}

void BadWordFilter::destroy()
{
   delete gFilter;
   gFilter = nullptr;
}

BadWordFilter* BadWordFilter::get()
{
   return gFilter;
}

bool BadWordFilter::addBadWord(const char* word)
{
   // The whole word is folded before the trie is touched, so a refused character or excess length
   // leaves no partial path.
   std::vector<U8> letters;
   for (const char* at = word; *at;)
   {
      U32 c;
      at += decodeCharacter(at, &c);
      const U8 letter = foldCharacter(c);
      if (letter == IgnoredLetter || letters.size() >= MaxBadWordLength)
         return false;
      letters.push_back(letter);
   }
   U32 node = 0;
   for (U32 i = 0; i < letters.size(); i++)
   {
      const bool last = i + 1 == letters.size();
      // Copied rather than referenced, since the push_back below can reallocate mNodes; for the
      // same reason the parent is indexed again afterwards.
      const U16 slot = mNodes[node][letters[i]];
      // With "cat" stored, both "cater" and a second "cat" meet the end mark at the t and are
      // refused.
      if (slot == WordEnd)
         return false;
      if (last)
      {
         // A prefix of longer words ends here and covers them all from now on.
         mNodes[node][letters[i]] = WordEnd;
         return true;
      }
      if (slot == NoChild)
      {
         // Node indexes are U16 and the two highest mark an empty slot and a word's end.
         if (mNodes.size() >= NoChild)
            return false;
         Node child;
         child.fill(NoChild);
         mNodes.push_back(child);
         mNodes[node][letters[i]] = U16(mNodes.size() - 1);
         node = U32(mNodes.size() - 1);
      }
      else
         node = slot;
   }
   // Only an empty word gets here, as the last letter returns inside the loop.
   return true;
}

bool BadWordFilter::matchAt(const char* text, U32 start, std::vector<std::pair<U32, U32>>* letters, U32* end) const
{
   U32 node = 0;
   if (letters)
      letters->clear();
   for (U32 at = start; text[at];)
   {
      U32 c;
      const U32 size = decodeCharacter(text + at, &c);
      const U8 letter = foldCharacter(c);
      // Ignored characters leave the node unchanged, so "c-a.t" matches "cat" with letters at 0, 2
      // and 4 and end 5. Spaces are skipped too, so a match can span several words.
      if (letter != IgnoredLetter)
      {
         const U16 slot = mNodes[node][letter];
         // `letters` may hold a partial match at this point; it is meaningful only when the result
         // is true.
         if (slot == NoChild)
            return false;
         if (letters)
            letters->emplace_back(at, size);
         if (slot == WordEnd)
         {
            *end = at + size;
            return true;
         }
         node = slot;
      }
      at += size;
   }
   return false;
}

void BadWordFilter::filterString(std::string& text, const char* replacements)
{
   std::vector<std::string> set =
      splitCharacters(replacements && replacements[0] ? replacements : mDefaultReplacements.c_str());
   std::string out;
   out.reserve(text.size());
   std::vector<std::pair<U32, U32>> letters;
   // Text before this offset is done, and separators are copied along with the gap before the next
   // letter.
   U32 copied = 0; // bytes of text already in out
   for (U32 start = 0; start < text.size();)
   {
      U32 end;
      if (!matchAt(text.c_str(), start, &letters, &end))
      {
         // Steps by a whole character, so the next attempt never starts inside a multi-byte one.
         U32 c;
         start += decodeCharacter(text.c_str() + start, &c);
         continue;
      }
      for (const std::pair<U32, U32>& letter : letters)
      {
         out.append(text, copied, letter.first - copied);
         out += set[mReplacementIndex % set.size()];
         // The index lives on between calls, so the same word is replaced differently next time.
         // From 0 with the default set it goes 0, 3, 5, turning "c-at" into "k-wt" if "cat" is a
         // bad word.
         mReplacementIndex += ReplacementSteps[mReplacementIndex & 31];
         copied = letter.first + letter.second;
      }
      // Resuming after the match keeps matches from overlapping, so `copied` never runs ahead of
      // the next letter.
      start = end;
   }
   out.append(text, copied, std::string::npos);
   text.swap(out);
}

bool BadWordFilter::containsBadWords(const char* text) const
{
   const U32 length = U32(strlen(text));
   for (U32 start = 0; start < length;)
   {
      U32 end;
      // No letter list is needed for a yes or no, so null is passed and matchAt skips recording.
      if (matchAt(text, start, nullptr, &end))
         return true;
      U32 c;
      start += decodeCharacter(text + start, &c);
   }
   return false;
}

//--- script functions --------------------------------------------------------------------------------

ConsoleFunction(addBadWord, bool, 2, 2, "addBadWord(someReallyNastyWord);")
{
   return gFilter && gFilter->addBadWord(argv[1]);
}

ConsoleFunction(filterString, const char*, 2, 3, "filterString(baseString,replacementChars);")
{
   // A copy, because filterString edits in place; with no filter it is returned unchanged.
   std::string text = argv[1];
   if (gFilter)
      gFilter->filterString(text, argc > 2 ? argv[2] : nullptr);
   // The extra byte holds the terminator, which the memcpy brings along.
   char* result = Con::getReturnBuffer(U32(text.size() + 1));
   memcpy(result, text.c_str(), text.size() + 1);
   return result;
}

ConsoleFunction(containsBadWords, bool, 2, 2, "containsBadWords(text);")
{
   return gFilter && gFilter->containsBadWords(argv[1]);
}
