// Built-in script functions over text: strings, word/field/record lists and tagged strings.
#include "console/core/console.h"

#include "console/core/variableDictionary.h"
#include "platform/platformString.h"

namespace
{
   // Each set is the one above less its first character, so records hold fields and fields hold
   // words. The first character also matters by itself: setUnit pads short texts with it.
   const char* const WordSeparators = " \t\n";
   const char* const FieldSeparators = "\t\n";
   const char* const RecordSeparators = "\n";

   /// A copy of `length` bytes of text in a return buffer.
   char* returnStringCopy(const char* text, U32 length)
   {
      // The terminator is added here, so `text` may be the middle of a longer string.
      char* ret = Con::getReturnBuffer(length + 1);
      Memory::copy(ret, text, length);
      ret[length] = 0;
      return ret;
   }

   bool isWhite(char c)
   {
      return c == ' ' || c == '\t' || c == '\n';
   }

   /// The start of unit `index`, or null when the text has fewer units.
   const char* reachUnit(const char* string, U32 index, const char* set)
   {
      // Each round skips one unit and the one separator after it, so two separators in a row
      // enclose an empty unit. With "a b", index 1 gives "b" and index 2 gives null; with "a ",
      // index 1 gives the empty text at the end, not null.
      while (index--)
      {
         if (!*string)
            return nullptr;
         string += Str::spanExcluding(string, set);
         if (!*string)
            return nullptr;
         string++;
      }
      return string;
   }

   // An empty unit, a missing one and a negative index all give "", so callers that must tell them
   // apart need the count.
   const char* getUnit(const char* string, S32 index, const char* set)
   {
      if (index < 0)
         return "";
      const char* start = reachUnit(string, U32(index), set);
      if (!start)
         return "";
      U32 length = Str::spanExcluding(start, set);
      return length ? returnStringCopy(start, length) : "";
   }

   // Returns the units from startIndex to endIndex, both included, with the separators between
   // them as they stand: words 1 to 2 of "a b c d" give "b c". A range past the end stops at the
   // end of the text.
   const char* getUnits(const char* string, S32 startIndex, S32 endIndex, const char* set)
   {
      if (startIndex < 0 || endIndex < startIndex)
         return "";
      const char* start = reachUnit(string, U32(startIndex), set);
      if (!start)
         return "";

      const char* end = start;
      // Counted in 64 bits because endIndex may be the largest S32, where adding 1 would overflow.
      // The break at count 1 comes before end++, which keeps the separator after the last unit out
      // of the result.
      for (S64 count = S64(endIndex) - startIndex + 1; count > 0; count--)
      {
         end += Str::spanExcluding(end, set);
         if (!*end || count == 1)
            break;
         end++;
      }
      return returnStringCopy(start, U32(end - start));
   }

   // Builds the result from four parts: the text before the unit, any padding, the replacement and
   // the text after the unit.
   const char* setUnit(const char* string, S32 index, const char* replace, const char* set)
   {
      // Taken as unsigned, a negative index would ask for some four thousand million separators.
      if (index < 0)
         return string;

      // Walk to the unit; a text that ends first is padded up to the index.
      const char* walk = string;
      // The number of separators still to be added when the text ends early. Setting word 3 of "a
      // b" to "x" passes "a", finds the end after "b" with 2 left, and gives "a b  x", where word
      // 2 is empty.
      U64 padCount = 0;
      for (U32 left = U32(index); left > 0; left--)
      {
         U32 span = Str::spanExcluding(walk, set);
         if (!walk[span])
         {
            walk += span;
            padCount = left;
            break;
         }
         walk += span + 1;
      }
      const U32 prefixLength = U32(walk - string);
      // Starts at the separator after the old unit, or at the terminator, so the separators around
      // the unit are kept.
      const char* rest = walk + Str::spanExcluding(walk, set);
      const U32 replaceLength = Str::length(replace);
      const U32 restLength = Str::length(rest);
      const U32 total = prefixLength + U32(padCount) + replaceLength + restLength;

      char* ret = Con::getReturnBuffer(total + 1);
      char* out = ret;
      Memory::copy(out, string, prefixLength);
      out += prefixLength;
      for (U64 i = 0; i < padCount; i++)
         *out++ = set[0];
      Memory::copy(out, replace, replaceLength);
      out += replaceLength;
      // The extra byte copies the terminator along with the rest.
      Memory::copy(out, rest, restLength + 1);
      return ret;
   }

   // Takes out the unit and one separator, so later units move down by one: removing word 1 of "a
   // b c" gives "a c". An index outside the text returns the argument unchanged.
   const char* removeUnit(const char* string, S32 index, const char* set)
   {
      if (index < 0)
         return string;
      const char* walk = string;
      for (U32 left = U32(index); left > 0; left--)
      {
         U32 span = Str::spanExcluding(walk, set);
         if (!walk[span])
            return string;
         walk += span + 1;
      }

      const U32 prefixLength = U32(walk - string);
      const char* unitEnd = walk + Str::spanExcluding(walk, set);
      // Here prefixLength counts the separator before the unit, hence the 1 taken off: word 2 of
      // "a b c" has a prefix of 4 and leaves the 3 characters "a b". A text that is a single unit
      // has no prefix and becomes empty.
      if (!*unitEnd)
      {
         // The last unit goes with the separator before it.
         return returnStringCopy(string, prefixLength ? prefixLength - 1 : 0);
      }

      const char* rest = unitEnd + 1;
      const U32 restLength = Str::length(rest);
      char* ret = Con::getReturnBuffer(prefixLength + restLength + 1);
      Memory::copy(ret, string, prefixLength);
      Memory::copy(ret + prefixLength, rest, restLength + 1);
      return ret;
   }

   /// Str::findChar(set, c) != null for a character that is not the end (the sets are a few
   /// characters: no call per character of a long list).
   inline bool isSeparator(const char* set, char c)
   {
      for (; *set; set++)
         if (*set == c)
            return true;
      return false;
   }

   /// The separators, and one more unit when the text does not end with one.
   S32 getUnitCount(const char* string, const char* set)
   {
      // Besides giving 0 for an empty text, this makes sure there is a character for walk[-1] to
      // read below.
      if (!*string)
         return 0;
      S32 count = 0;
      const char* walk = string;
      for (;;)
      {
         // From separator to separator (the library's span skips a long unit quickly).
         walk += Str::spanExcluding(walk, set);
         if (!*walk)
            break;
         count++;
         walk++;
      }
      // A separator at the end does not open another unit: "a b" has one separator and counts 2,
      // "a b " has two and also counts 2. Separators in a row do count, so "a  b" gives 3.
      if (!isSeparator(set, walk[-1]))
         count++;
      return count;
   }

   // Without an end argument the range runs to a unit number taken as the end of the list;
   // getUnits stops earlier when the text does.
   S32 endIndexArg(S32 argc, const char** argv)
   {
      return argc > 3 ? Str::toInt(argv[3]) : 1000000;
   }
}

//------------------------------------------------------------------------------
// Strings

ConsoleFunction(expandFilename, const char*, 2, 2, "(string filename)")
{
   // The buffer is asked for at full size before the name's length is known; the size given to the
   // expansion must match it.
   char* ret = Con::getReturnBuffer(1024);
   Con::expandScriptFilename(ret, 1024, argv[1]);
   return ret;
}

ConsoleFunctionGroupBegin(StringFunctions, "General string manipulation functions.");

ConsoleFunction(strcmp, S32, 3, 3, "(string one, string two)Case sensitive string compare.")
{
   return Str::compare(argv[1], argv[2]);
}

ConsoleFunction(stricmp, S32, 3, 3, "(string one, string two)Case insensitive string compare.")
{
   return Str::compareNoCase(argv[1], argv[2]);
}

ConsoleFunction(strlen, S32, 2, 2, "(string str)Calculate the length of a string in characters.")
{
   return S32(Str::length(argv[1]));
}

ConsoleFunction(strstr, S32, 3, 3,
                "(string one, string two) Returns the start of the sub string two in one or -1 if not found.")
{
   const char* found = Str::findSubstring(argv[1], argv[2]);
   return found ? S32(found - argv[1]) : -1;
}

ConsoleFunction(strpos, S32, 3, 4,
                "(string hay, string needle, int offset=0) Find needle in hay, starting offset bytes in.")
{
   const char* hay = argv[1];
   S32 offset = argc > 3 ? Str::toInt(argv[3]) : 0;
   // An offset equal to the length is allowed and searches the empty end of the text; a larger one
   // would start reading past the terminator.
   if (offset < 0 || U32(offset) > Str::length(hay))
      return -1;
   const char* found = Str::findSubstring(hay + offset, argv[2]);
   // The position counts from the start of hay, not from the offset: "b" in "abcabc" from offset 2
   // gives 4.
   return found ? S32(found - hay) : -1;
}

// Returns a pointer into the argument without copying, which works because just the front is
// dropped; rtrim and trim move the end and so need a copy.
ConsoleFunction(ltrim, const char*, 2, 2, "(string value)")
{
   const char* text = argv[1];
   while (isWhite(*text))
      text++;
   return text;
}

ConsoleFunction(rtrim, const char*, 2, 2, "(string value)")
{
   U32 length = Str::length(argv[1]);
   while (length && isWhite(argv[1][length - 1]))
      length--;
   return returnStringCopy(argv[1], length);
}

ConsoleFunction(trim, const char*, 2, 2, "(string)")
{
   const char* text = argv[1];
   while (isWhite(*text))
      text++;
   // Measured after the front has been trimmed, so a text of nothing but white space has length 0
   // here and gives "".
   U32 length = Str::length(text);
   while (length && isWhite(text[length - 1]))
      length--;
   return returnStringCopy(text, length);
}

ConsoleFunction(stripChars, const char*, 3, 3,
                "(string value, string chars) Remove all the characters in chars from value.")
{
   // Characters are only dropped, so the source's length plus the terminator is enough. Removing
   // "-_" from "a-b_c" gives "abc".
   char* ret = Con::getReturnBuffer(Str::length(argv[1]) + 1);
   char* out = ret;
   for (const char* walk = argv[1]; *walk; walk++)
      if (!Str::findChar(argv[2], *walk))
         *out++ = *walk;
   *out = 0;
   return ret;
}

ConsoleFunction(stripColorCodes, const char*, 2, 2,
                "(stringtoStrip) - remove KavrelML color codes from the string.")
{
   // The codes are stripped in place, so this works on a copy and leaves the argument as it was.
   char* ret = returnStringCopy(argv[1], Str::length(argv[1]));
   Con::stripColorChars(ret);
   return ret;
}

ConsoleFunction(strlwr, const char*, 2, 2, "(string) Convert string to lower case.")
{
   return Str::toLower(returnStringCopy(argv[1], Str::length(argv[1])));
}

ConsoleFunction(strupr, const char*, 2, 2, "(string) Convert string to upper case.")
{
   return Str::toUpper(returnStringCopy(argv[1], Str::length(argv[1])));
}

// Looks for the first character of the second argument and returns the text from there on, that
// character included: "a=b" with "=" gives "=b".
ConsoleFunction(strchr, const char*, 3, 3, "(string,char)")
{
   const char* found = Str::findChar(argv[1], argv[2][0]);
   return found ? found : "";
}

// Works in two passes over the same matches: the first counts them to size the buffer, the second
// copies. Both must step alike, or the size would not fit what is written.
ConsoleFunction(strreplace, const char*, 4, 4, "(string source, string from, string to)")
{
   const char* source = argv[1];
   const char* from = argv[2];
   const char* to = argv[3];
   const U32 fromLength = Str::length(from);
   // The searches step forward by this length, so an empty `from` could not move them on.
   if (!fromLength)
      return source;
   const U32 toLength = Str::length(to);

   U64 count = 0;
   for (const char* walk = Str::findSubstring(source, from); walk; walk = Str::findSubstring(walk + fromLength, from))
      count++;

   // Adding before subtracting keeps the unsigned sum from dropping below zero. Replacing "aa" by
   // "b" in "aaa" has one match, as matches do not overlap: 3 + 1 - 2 + 1 = 3 bytes, for "ba" and
   // its terminator.
   const U64 size = U64(Str::length(source)) + count * toLength - count * fromLength + 1;
   // A size past 32 bits would wrap the return buffer's size and the copy would overrun it.
   if (size > U32_MAX)
      return "";
   char* ret = Con::getReturnBuffer(U32(size));
   char* out = ret;
   const char* walk = source;
   for (const char* found = Str::findSubstring(walk, from); found; found = Str::findSubstring(walk, from))
   {
      Memory::copy(out, walk, U32(found - walk));
      out += found - walk;
      Memory::copy(out, to, toLength);
      out += toLength;
      // Continues after the match in the source, so text put in by `to` is not itself searched.
      walk = found + fromLength;
   }
   Memory::copy(out, walk, Str::length(walk) + 1);
   return ret;
}

ConsoleFunction(getSubStr, const char*, 4, 4,
                "getSubStr(string str, int start, int numChars) Returns the substring of str, starting at "
                "start, and continuing to either the end of the string, or numChars characters, whichever "
                "comes first.")
{
   const S32 start = Str::toInt(argv[2]);
   const S32 numChars = Str::toInt(argv[3]);
   if (start < 0 || numChars < 0)
   {
      Con::errorf(Con::Script,
                  "getSubStr(...): error, starting position and desired length must be >= 0: (%d, %d)", start,
                  numChars);
      return "";
   }
   const U32 length = Str::length(argv[1]);
   // Also keeps the subtraction below from wrapping. For "hello" from 3 with 10 characters, the
   // smaller of 10 and 5 - 3 is taken, giving "lo".
   if (U32(start) >= length)
      return "";
   return returnStringCopy(argv[1] + start, getMin(U32(numChars), length - U32(start)));
}

// Strips underscores as well as spaces, in any mix, but leaves tabs and newlines, unlike rtrim:
// "name_ _" gives "name".
ConsoleFunction(stripTrailingSpaces, const char*, 2, 2, "stripTrailingSpaces( string )")
{
   U32 length = Str::length(argv[1]);
   while (length && (argv[1][length - 1] == ' ' || argv[1][length - 1] == '_'))
      length--;
   return length ? returnStringCopy(argv[1], length) : "";
}

ConsoleFunctionGroupEnd(StringFunctions);

//------------------------------------------------------------------------------
// Word, field and record lists

ConsoleFunctionGroupBegin(FieldManipulators, "Functions to manipulate data returned in the form of \"x y z\".");

// Indexes count from 0 in all the list functions.
ConsoleFunction(getWord, const char*, 3, 3, "(string text, int index)")
{
   return getUnit(argv[1], Str::toInt(argv[2]), WordSeparators);
}

ConsoleFunction(getWords, const char*, 3, 4, "(string text, int index, int endIndex=INF)")
{
   return getUnits(argv[1], Str::toInt(argv[2]), endIndexArg(argc, argv), WordSeparators);
}

ConsoleFunction(setWord, const char*, 4, 4, "newText = setWord(text, index, replace)")
{
   return setUnit(argv[1], Str::toInt(argv[2]), argv[3], WordSeparators);
}

ConsoleFunction(removeWord, const char*, 3, 3, "newText = removeWord(text, index)")
{
   return removeUnit(argv[1], Str::toInt(argv[2]), WordSeparators);
}

ConsoleFunction(getWordCount, S32, 2, 2, "getWordCount(text)")
{
   return getUnitCount(argv[1], WordSeparators);
}

// Spaces do not split fields, so field 0 of a text "a b", tab, "c" is "a b".
ConsoleFunction(getField, const char*, 3, 3, "getField(text, index)")
{
   return getUnit(argv[1], Str::toInt(argv[2]), FieldSeparators);
}

ConsoleFunction(getFields, const char*, 3, 4, "getFields(text, index [,endIndex])")
{
   return getUnits(argv[1], Str::toInt(argv[2]), endIndexArg(argc, argv), FieldSeparators);
}

ConsoleFunction(setField, const char*, 4, 4, "newText = setField(text, index, replace)")
{
   return setUnit(argv[1], Str::toInt(argv[2]), argv[3], FieldSeparators);
}

ConsoleFunction(removeField, const char*, 3, 3, "newText = removeField(text, index)")
{
   return removeUnit(argv[1], Str::toInt(argv[2]), FieldSeparators);
}

ConsoleFunction(getFieldCount, S32, 2, 2, "getFieldCount(text)")
{
   return getUnitCount(argv[1], FieldSeparators);
}

// Splits at newlines alone, so a record keeps its tabs and spaces and can be passed on to the
// field and word functions.
ConsoleFunction(getRecord, const char*, 3, 3, "getRecord(text, index)")
{
   return getUnit(argv[1], Str::toInt(argv[2]), RecordSeparators);
}

ConsoleFunction(getRecords, const char*, 3, 4, "getRecords(text, index [,endIndex])")
{
   return getUnits(argv[1], Str::toInt(argv[2]), endIndexArg(argc, argv), RecordSeparators);
}

ConsoleFunction(setRecord, const char*, 4, 4, "newText = setRecord(text, index, replace)")
{
   return setUnit(argv[1], Str::toInt(argv[2]), argv[3], RecordSeparators);
}

ConsoleFunction(removeRecord, const char*, 3, 3, "newText = removeRecord(text, index)")
{
   return removeUnit(argv[1], Str::toInt(argv[2]), RecordSeparators);
}

ConsoleFunction(getRecordCount, S32, 2, 2, "getRecordCount(text)")
{
   return getUnitCount(argv[1], RecordSeparators);
}

// Splits at a space alone, not at a tab or newline as getWord does, so the two can differ on text
// holding those. A text that starts with a space gives "".
ConsoleFunction(firstWord, const char*, 2, 2, "firstWord(text)")
{
   const char* space = Str::findChar(argv[1], ' ');
   return space ? returnStringCopy(argv[1], U32(space - argv[1])) : argv[1];
}

// Drops the text up to and including the first space; any further spaces stay, so "a  b" gives "
// b".
ConsoleFunction(restWords, const char*, 2, 2, "restWords(text)")
{
   const char* space = Str::findChar(argv[1], ' ');
   return space ? space + 1 : "";
}

// The argument text is left as it is: the token is copied out rather than cut off in place, so
// that callers may pass constant text.
ConsoleFunction(NextToken, const char*, 4, 4, "nextToken(str,token,delim)")
{
   const char* text = argv[1];
   const char* delim = argv[3];
   if (!text)
      return "";

   // `delim` is a set of characters, not one string. Skipping the run of them here and again after
   // the token means gaps yield no empty tokens: "a,,b" split at "," stores "a" and returns "b".
   text += Str::spanIncluding(text, delim);
   const U32 tokenLength = Str::spanExcluding(text, delim);
   char* token = returnStringCopy(text, tokenLength);
   text += tokenLength;

   // While a script function is running the token goes to one of its local variables, otherwise to
   // a global one.
   if (gEvalState.getStackDepth() > 0)
      Con::setLocalVariable(argv[2], token);
   else
      Con::setVariable(argv[2], token);

   // With the delimiters after the token skipped as well, the result is "" once no token is left,
   // so a script can loop until then.
   text += Str::spanIncluding(text, delim);
   return text;
}

ConsoleFunctionGroupEnd(FieldManipulators);

//------------------------------------------------------------------------------
// Tagged strings

ConsoleFunctionGroupBegin(TaggedStrings, "Functions dealing with tagging/detagging strings.");

// A tagged string starts with the character 1, then the tag, a space and the text. Without that
// first character the argument comes back whole; with it but no space, there is no text and the
// result is "".
ConsoleFunction(detag, const char*, 2, 2, "detag(textTagString)")
{
   if (argv[1][0] != 1)
      return argv[1];
   const char* space = Str::findChar(argv[1], ' ');
   return space ? space + 1 : "";
}

ConsoleFunction(getTag, const char*, 2, 2, "getTag(textTagString)")
{
   if (argv[1][0] != 1)
      return argv[1];
   // Steps over the marker character, so a marked "12 hello" gives "12"; without a space, all that
   // follows the marker is the tag.
   const char* tag = argv[1] + 1;
   const char* space = Str::findChar(tag, ' ');
   return space ? returnStringCopy(tag, U32(space - tag)) : tag;
}

ConsoleFunctionGroupEnd(TaggedStrings);
