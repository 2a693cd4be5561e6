// Script scanner: longest match over the token rules, earlier rule first on equal length.
#include "console/script/scanner.h"

#include "console/script/compiler.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

using namespace ScriptToken;

namespace
{
   bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
   bool isDigit(char c) { return c >= '0' && c <= '9'; }
   bool isNameStart(char c) { return isLetter(c) || c == '_'; }
   bool isNameChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }
   bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
   // Line breaks are left out on purpose: scan() counts lines at '\n', and the "rem" test needs a
   // blank on the same line.
   bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

   // Expects a character that isHexDigit() accepts. Anything else falls through to the upper-case
   // branch and gives a meaningless value.
   S32 hexValue(char c)
   {
      if (isDigit(c))
         return c - '0';
      if (c >= 'a' && c <= 'f')
         return c - 'a' + 10;
      return c - 'A' + 10;
   }

   // Order matters little here: matchKeyword() keeps the longest match, so "switch$" beats
   // "switch" wherever it stands. Were the same word listed twice, the earlier entry would win.
   const ScriptScanner::Keyword kScriptKeywords[] = {
      { "break", rwBREAK },       { "return", rwRETURN },     { "else", rwELSE },
      { "while", rwWHILE },       { "do", rwDO },             { "if", rwIF },
      { "for", rwFOR },           { "continue", rwCONTINUE }, { "function", rwDEFINE },
      { "new", rwNEW },           { "datablock", rwDATABLOCK }, { "case", rwCASE },
      { "switch$", rwSWITCHSTR }, { "switch", rwSWITCH },     { "default", rwDEFAULT },
      { "package", rwPACKAGE },   { "namespace", rwNAMESPACE }, { "or", rwCASEOR },
   };

   const ScriptScanner::Dialect kScriptDialect = {
      kScriptKeywords, U32(sizeof(kScriptKeywords) / sizeof(kScriptKeywords[0])), true, false, false,
   };

   struct Operator
   {
      const char* text;
      S32 kind;
   };

   // Longest first, so the first match is the longest.
   constexpr Operator kOperators[] = {
      { "!$=", opSTRNE }, { "<<=", opSLASN }, { ">>=", opSRASN },
      { "==", opEQ },     { "!=", opNE },     { ">=", opGE },       { "<=", opLE },
      { "&&", opAND },    { "||", opOR },     { "::", opCOLONCOLON }, { "--", opMINUSMINUS },
      { "++", opPLUSPLUS }, { "$=", opSTREQ }, { "<<", opSHL },     { ">>", opSHR },
      { "+=", opPLASN },  { "-=", opMIASN },  { "*=", opMLASN },    { "/=", opDVASN },
      { "%=", opMODASN }, { "&=", opANDASN }, { "^=", opXORASN },   { "|=", opORASN },
   };

   constexpr char kSingleChars[] = "?[]()+-*/<>|.!:;{},&%^~=";

   /// Per byte: whether an operator starts with it, whether it is a single-character token.
   struct CharClasses
   {
      bool operatorStart[256] = {};
      bool single[256] = {};
      constexpr CharClasses()
      {
         for (const Operator& op : kOperators)
            operatorStart[U8(op.text[0])] = true;
         for (const char* c = kSingleChars; *c; c++)
            single[U8(*c)] = true;
      }
   };
   constexpr CharClasses kCharClasses;

   // Decimal text as a 32-bit integer, saturating like a 32-bit atoi.
   S32 decimalValue(const char* text, U32 length)
   {
      S64 value = 0;
      for (U32 i = 0; i < length; i++)
      {
         value = value * 10 + (text[i] - '0');
         // Testing after each digit keeps the S64 from overflowing however long the text is.
         // "4294967296" passes as 429496729 after nine digits, exceeds the limit on the tenth and
         // returns 2147483647.
         if (value > 0x7FFFFFFF)
            return 0x7FFFFFFF;
      }
      return S32(value);
   }

   // Hexadecimal digits as an unsigned 32-bit value, saturating like a 32-bit strtoul.
   S32 hexadecimalValue(const char* text, U32 length)
   {
      U64 value = 0;
      for (U32 i = 0; i < length; i++)
      {
         value = (value << 4) | U64(hexValue(text[i]));
         if (value > 0xFFFFFFFFull)
            return S32(0xFFFFFFFFu);
      }
      return S32(U32(value));
   }
}

const ScriptScanner::Dialect& ScriptScanner::scriptDialect()
{
   return kScriptDialect;
}

ScriptScanner::ScriptScanner(const Dialect& dialect)
   : mDialect(dialect)
{
}

// The scanner keeps the pointer and reads through it on each scan, so the text must stay alive and
// unchanged while tokens are being read. It must end in a zero byte, which is what stops the
// matching loops. Null is accepted and counts as length 0.
void ScriptScanner::setScanBuffer(const char* text, const char* fileName)
{
   mText = text;
   mFileName = fileName;
   mLength = text ? Str::length(text) : 0;
   restart();
}

void ScriptScanner::restart()
{
   mPos = 0;
   mLastTokenEnd = 0;
   mLine = 1;
}

// Gives the position a line-by-line reader with a fixed chunk size would have reached: past the
// newline that ends the current line, or at the end of the chunk holding mPos if that comes first.
// Directly after a newline, the current line is already the next one.
U32 ScriptScanner::getReaderPosition() const
{
   static constexpr U32 ReadChunk = 8192;
   U32 start = mPos < mLength ? mPos : mLength;
   U32 lineStart = start;
   while (lineStart > 0 && mText[lineStart - 1] != '\n')
      lineStart--;
   U32 pos = start;
   while (pos < mLength && mText[pos] != '\n')
      pos++;
   if (pos < mLength)
      pos++;
   // Chunks are counted from the start of the line, not of the buffer. With lineStart 0 and start
   // 10000, 10000 / 8192 + 1 is 2, so the limit is 16384, and a line ending at 20000 yields 16384.
   U32 chunkEnd = lineStart + ((start - lineStart) / ReadChunk + 1) * ReadChunk;
   return pos < chunkEnd ? pos : chunkEnd;
}

// Finds the longest keyword at pos that covers at least the whole name there. kind and
// keywordLength are written only when the result is true.
bool ScriptScanner::matchKeyword(U32 pos, U32 identLength, S32& kind, U32& keywordLength) const
{
   bool found = false;
   U32 bestLength = 0;
   for (U32 i = 0; i < mDialect.keywordCount; i++)
   {
      const char* word = mDialect.keywords[i].text;
      if (word[0] != mText[pos])
         continue;
      U32 length = Str::length(word);
      // A keyword may run past the name: for "switch$" the name is 6 characters and the keyword 7.
      // Before a space the 7-character compare fails and plain "switch" is taken.
      if (length < identLength || length <= bestLength || Str::compareN(mText + pos, word, length) != 0)
         continue;
      // A keyword of identifier characters must be the whole name ("iffy" is an identifier).
      if (length == identLength || !isNameChar(word[length - 1]))
      {
         found = true;
         bestLength = length;
         kind = mDialect.keywords[i].kind;
         keywordLength = length;
      }
   }
   return found;
}

// Colons join name parts but are taken only when a name character follows the run. "$a::b" is one
// name, while "$a::" ends after "a" and leaves "::" to be scanned as an operator.
U32 ScriptScanner::matchVariableTail(U32 pos) const
{
   // pos is just after the "$" or "%"; returns the end of the name, or pos when there is none.
   if (!isNameStart(mText[pos]))
      return pos;
   U32 end = pos + 1;
   for (;;)
   {
      if (isNameChar(mText[end]))
      {
         end++;
         continue;
      }
      if (mText[end] == ':')
      {
         U32 colons = end;
         while (mText[colons] == ':')
            colons++;
         if (isNameChar(mText[colons]))
         {
            end = colons + 1;
            continue;
         }
      }
      return end;
   }
}

// Tries two forms and returns the longer length, or 0 for no float. "1.5e3" gives 3 by the first
// form and 5 by the second. "1." gives 0, as a point needs digits after it or an exponent.
U32 ScriptScanner::matchFloat(U32 pos) const
{
   const char* t = mText + pos;
   U32 leading = 0;
   while (isDigit(t[leading]))
      leading++;
   if (mDialect.floatLeadingDigits && leading == 0)
      return 0;

   U32 best = 0;
   // digits "." digits
   if (t[leading] == '.' && isDigit(t[leading + 1]))
   {
      U32 i = leading + 1;
      while (isDigit(t[i]))
         i++;
      best = i;
   }
   // digits, optional ".", digits, exponent
   U32 i = leading;
   if (t[i] == '.')
      i++;
   while (isDigit(t[i]))
      i++;
   if (t[i] == 'e' || t[i] == 'E')
   {
      U32 j = i + 1;
      if (t[j] == '+' || t[j] == '-')
         j++;
      // An exponent without digits is not taken, so "1.5e" matches just "1.5" and the "e" is left
      // for the next token.
      if (isDigit(t[j]))
      {
         while (isDigit(t[j]))
            j++;
         if (j > best)
            best = j;
      }
   }
   return best;
}

// Returns the length including both quotes, or 0 when the line or the text ends before the closing
// quote. An empty literal gives 2, so 0 is free to mean failure.
U32 ScriptScanner::matchString(U32 pos, char quote) const
{
   U32 i = pos + 1;
   for (;;)
   {
      char c = mText[i];
      if (c == quote)
         return i + 1 - pos;
      if (c == 0 || c == '\r' || c == '\n')
         return 0;
      if (c == '\\')
      {
         // Skipping two characters here would step over the terminating zero, or carry the literal
         // onto the next line.
         if (mText[i + 1] == '\n' || mText[i + 1] == 0)
            return 0;
         i += 2;
         continue;
      }
      i++;
   }
}

// Skips blanks and comments, then settles strings on their own. For the rest, each rule measures
// its match and replaces the best so far only if strictly longer, so the order of the blocks below
// decides ties. Moving a block changes which kind wins: "NL" is a concatenation and not an
// identifier because its rule runs first.
ScriptTokenValue ScriptScanner::scan()
{
   ScriptTokenValue token;
   if (!mText)
   {
      token.line = mLine;
      return token;
   }

   for (;;)
   {
      U32 p = mPos;
      char c = mText[p];
      // Blanks and line breaks go first, before the token is set up.
      if (isBlank(c) || c == '\r')
      {
         mPos++;
         continue;
      }
      if (c == '\n')
      {
         mPos++;
         mLine++;
         continue;
      }
      token = ScriptTokenValue();
      token.start = p;

      // mPos is not advanced, so further calls keep returning End.
      if (c == 0)
      {
         token.kind = End;
         token.line = mLine;
         token.end = p;
         mLastTokenEnd = p;
         return token;
      }
      if (c == '/' && mText[p + 1] == '/')
      {
         // Stops before the line break, so the '\n' branch above still counts the line.
         while (mText[mPos] && mText[mPos] != '\r' && mText[mPos] != '\n')
            mPos++;
         continue;
      }
      // The blank after "rem" is required, so "remark" stays an identifier, as does "rem" directly
      // before a line break. The tests run left to right and stop at a terminating zero, so
      // nothing past it is read.
      if (mDialect.remComments && c == 'r' && mText[p + 1] == 'e' && mText[p + 2] == 'm' &&
          isBlank(mText[p + 3]))
      {
         while (mText[mPos] && mText[mPos] != '\r' && mText[mPos] != '\n')
            mPos++;
         continue;
      }

      if (c == '"' || c == '\'')
      {
         U32 length = matchString(p, c);
         if (length)
         {
            token.kind = c == '"' ? STRING : TAGGED_STRING;
            // Escapes are collapsed in place, so this works on a copy without the quotes and
            // leaves the source text untouched.
            token.str = Compiler::arenaStrdupN(mText + p + 1, length - 2);
            token.badEscape = !collapseScriptEscape(token.str);
            mPos = p + length;
            break;
         }
         // Only the quote is consumed as illegal; the text behind it is scanned as ordinary tokens
         // on the next calls.
         token.kind = ILLEGAL;
         mPos = p + 1;
         break;
      }

      if (mDialect.blockComments && c == '/' && mText[p + 1] == '*')
      {
         U32 i = p + 2;
         while (mText[i] && !(mText[i] == '*' && mText[i + 1] == '/'))
         {
            if (mText[i] == '\n')
               mLine++;
            i++;
         }
         if (mText[i])
         {
            mPos = i + 2;
            continue;
         }
         // Leaves mPos on the terminating zero, so after the report the next pass returns End.
         mPos = i;
         if (mReporter)
            mReporter("unexpected end of file found in comment");
         continue;
      }

      // Candidates of the remaining rules; the longest wins, the earlier rule on equal length.
      U32 bestLength = 0;
      S32 bestKind = ILLEGAL;

      if (kCharClasses.operatorStart[U8(c)])
      {
         for (const Operator& op : kOperators)
         {
            if (op.text[0] != c)
               continue;
            U32 length = Str::length(op.text);
            if (Str::compareN(mText + p, op.text, length) == 0)
            {
               bestLength = length;
               bestKind = op.kind;
               break;
            }
         }
      }

      U32 identLength = 0;
      if (isNameStart(c))
      {
         identLength = 1;
         while (isNameChar(mText[p + identLength]))
            identLength++;
      }

      // Doubles as the flag for a concatenation and as the character it inserts. 0 means "@",
      // which inserts none, so -1 has to mark no match.
      S32 concatChar = -1;
      if (c == '@')
         concatChar = 0;
      else if (identLength == 2 && Str::compareN(mText + p, "NL", 2) == 0)
         concatChar = '\n';
      else if (identLength == 3 && Str::compareN(mText + p, "TAB", 3) == 0)
         concatChar = '\t';
      else if (identLength == 3 && Str::compareN(mText + p, "SPC", 3) == 0)
         concatChar = ' ';
      if (concatChar >= 0 && bestLength < (c == '@' ? 1u : identLength))
      {
         bestLength = c == '@' ? 1 : identLength;
         bestKind = opCONCAT;
      }

      // Applies only if no longer operator matched: "+=" stays one token, while "+" before a blank
      // uses its own character code as kind.
      if (bestLength < 1 && kCharClasses.single[U8(c)])
      {
         bestLength = 1;
         bestKind = c;
      }

      bool isTrue = false;
      bool isFalse = false;
      if (identLength)
      {
         // Both stay unset unless matchKeyword() returns true, so read them in that branch only.
         S32 kind;
         U32 keywordLength;
         if (matchKeyword(p, identLength, kind, keywordLength))
         {
            if (keywordLength > bestLength)
            {
               bestLength = keywordLength;
               bestKind = kind;
            }
         }
         else if (identLength == 4 && Str::compareN(mText + p, "true", 4) == 0 && identLength > bestLength)
         {
            bestLength = 4;
            bestKind = INTEGER;
            isTrue = true;
         }
         else if (identLength == 5 && Str::compareN(mText + p, "false", 5) == 0 && identLength > bestLength)
         {
            bestLength = 5;
            bestKind = INTEGER;
            isFalse = true;
         }
      }

      if (c == '$' || c == '%')
      {
         U32 end = matchVariableTail(p + 1);
         // A "%" without a name after it keeps the operator or single-character match found above,
         // which is how modulo and "%=" get through.
         if (end > p + 1 && end - p > bestLength)
         {
            bestLength = end - p;
            bestKind = VARIABLE;
         }
      }

      // Strictly longer, so keywords, "true", "false" and the concatenation words, all at least as
      // long as the name, keep their kind.
      if (identLength > bestLength)
      {
         bestLength = identLength;
         bestKind = IDENTIFIER;
      }

      U32 hexLength = 0;
      // At least one hex digit must follow. Without one, "0x" is scanned as the integer 0 and then
      // the identifier "x".
      if (c == '0' && (mText[p + 1] == 'x' || mText[p + 1] == 'X') && isHexDigit(mText[p + 2]))
      {
         hexLength = 3;
         while (isHexDigit(mText[p + hexLength]))
            hexLength++;
         if (hexLength > bestLength)
         {
            bestLength = hexLength;
            bestKind = INTEGER;
         }
      }
      U32 decimalLength = 0;
      while (isDigit(mText[p + decimalLength]))
         decimalLength++;
      bool decimal = false;
      if (decimalLength > bestLength)
      {
         bestLength = decimalLength;
         bestKind = INTEGER;
         decimal = true;
      }
      // Only these can start a float; matchFloat gives 0 for anything else.
      U32 floatLength = isDigit(c) || c == '.' || c == 'e' || c == 'E' ? matchFloat(p) : 0;
      // "e5" ties with the identifier rule and stays an identifier. Where the dialect lets a float
      // start without digits, "e+5" is a float of 3 characters against the 1-character name "e".
      if (floatLength > bestLength)
      {
         bestLength = floatLength;
         bestKind = FLOAT;
      }

      // "$" or "%", digits, then a name: an illegal variable.
      if ((c == '$' || c == '%') && isDigit(mText[p + 1]))
      {
         U32 i = p + 1;
         while (isDigit(mText[i]))
            i++;
         U32 end = matchVariableTail(i);
         // "$1abc" becomes one illegal token of 5 characters. "%1" has no name after the digits,
         // so it stays "%" followed by the integer 1.
         if (end > i && end - p > bestLength)
         {
            bestLength = end - p;
            bestKind = ILLEGAL;
         }
      }

      // Reached by characters no rule accepts, such as "#" or a lone "$". Taking one character
      // guarantees that every call moves forward.
      if (bestLength == 0)
      {
         bestLength = 1;
         bestKind = ILLEGAL;
      }

      token.kind = bestKind;
      mPos = p + bestLength;
      switch (bestKind)
      {
         case opCONCAT:
            token.intValue = concatChar;
            break;
         case VARIABLE:
         case IDENTIFIER:
            token.ident = gStringTable->insertn(mText + p, bestLength);
            break;
         case INTEGER:
            if (isTrue)
               token.intValue = 1;
            else if (isFalse)
               token.intValue = 0;
            else if (!decimal && bestLength == hexLength && hexLength)
               token.intValue = hexadecimalValue(mText + p + 2, hexLength - 2);
            else
               token.intValue = decimalValue(mText + p, bestLength);
            break;
         case FLOAT:
            // Converts a copy of exactly the matched characters, so text following the number
            // cannot take part in the conversion.
            token.floatValue = Str::toFloat(Compiler::arenaStrdupN(mText + p, bestLength));
            break;
         default:
            break;
      }
      break;
   }

   // A token that reaches this point contains no newline, so mLine is the line it starts on.
   token.line = mLine;
   token.end = mPos;
   mLastTokenEnd = mPos;
   return token;
}

// Rewrites the text in place. Each escape yields no more bytes than it takes up, so out stays at
// or behind in. On false the text is left partly rewritten and must not be used as the literal's
// value.
bool collapseScriptEscape(char* text)
{
   static const U8 colourCodes[10] = { 1, 2, 3, 4, 5, 6, 7, 11, 12, 14 };
   char* out = text;
   const char* in = text;
   bool atStart = true;
   while (*in)
   {
      if (*in != '\\')
      {
         *out++ = *in++;
         atStart = false;
         continue;
      }
      in++;
      char c = *in++;
      switch (c)
      {
         case 'n': *out++ = '\n'; break;
         case 'r': *out++ = '\r'; break;
         case 't': *out++ = '\t'; break;
         case 'x':
            // The second digit is looked at only if the first is valid, so a text ending right
            // after "\x" is not read beyond its zero. "\x41" gives 4 * 16 + 1 = 65, an "A".
            if (!isHexDigit(in[0]) || !isHexDigit(in[1]))
               return false;
            *out++ = char(hexValue(in[0]) * 16 + hexValue(in[1]));
            in += 2;
            break;
         case 'c':
         {
            // If the text ends after "\c", this reads the terminating zero and moves in past it.
            // Zero matches no branch below, so the function returns before in is read again.
            char code = *in++;
            if (code == 'r')
               *out++ = 15;
            else if (code == 'p')
               *out++ = 16;
            else if (code == 'o')
               *out++ = 17;
            else if (isDigit(code))
            {
               // No literal may begin with byte 1: that byte starts tagged-string text.
               if (code == '0' && atStart)
               {
                  // Two bytes replace the three of "\c0"; the output never overtakes the input.
                  *out++ = 2;
                  *out++ = 1;
               }
               else
                  *out++ = char(colourCodes[code - '0']);
            }
            else
               return false;
            break;
         }
         // in already points past the terminator here, so the loop must not go round again.
         case 0:
            // A backslash at the very end (the scanner never gives one).
            *out = 0;
            return false;
         // Any other character stands for itself, which is how an escaped quote or backslash loses
         // its leading backslash.
         default:
            *out++ = c;
            break;
      }
      atStart = false;
   }
   *out = 0;
   return true;
}
