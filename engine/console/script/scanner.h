// Script scanner: splits script text into the tokens of the script language (both dialects).
#pragma once

#include "platform/platform.h"

/// Token kinds. Single-character tokens are their character; the others start at 258.
namespace ScriptToken
{
   enum Kind : S32
   {
      End = 0,   // end of text

      IDENTIFIER = 258,
      VARIABLE,
      INTEGER,
      FLOAT,
      STRING,
      TAGGED_STRING,
      TAG,
      ILLEGAL,

      rwBREAK,
      rwRETURN,
      rwELSE,
      rwWHILE,
      rwDO,
      rwIF,
      rwFOR,
      rwCONTINUE,
      rwDEFINE,   // "function" (and "sub" in the second dialect)
      rwNEW,
      rwDATABLOCK,
      rwCASE,
      rwSWITCHSTR,
      rwSWITCH,
      rwDEFAULT,
      rwPACKAGE,
      rwNAMESPACE,
      rwCASEOR,   // "or"

      // Second dialect only.
      rwTHEN,
      rwEND,
      rwCFOR,
      rwTO,
      rwSTEP,

      opEQ,          // ==
      opNE,          // !=
      opGE,          // >=
      opLE,          // <=
      opAND,         // &&
      opOR,          // ||
      opCOLONCOLON,  // ::
      opMINUSMINUS,  // --
      opPLUSPLUS,    // ++
      opSTREQ,       // $=
      opSTRNE,       // !$=
      opSHL,         // <<
      opSHR,         // >>
      opPLASN,       // +=
      opMIASN,       // -=
      opMLASN,       // *=
      opDVASN,       // /=
      opMODASN,      // %=
      opANDASN,      // &=
      opXORASN,      // ^=
      opORASN,       // |=
      opSLASN,       // <<=
      opSRASN,       // >>=
      opCONCAT,      // @, NL, TAB, SPC (value: the separator character, 0 for @)
   };
}

struct ScriptTokenValue
{
   S32 kind = ScriptToken::End;
   S32 line = 0;         // line on which the token was scanned
   U32 start = 0;        // byte offsets in the text
   U32 end = 0;
   StringTableEntry ident = nullptr;   // IDENTIFIER, VARIABLE
   char* str = nullptr;                // STRING, TAGGED_STRING (in the compiler arena)
   S32 intValue = 0;                   // INTEGER; the character of a concatenation operator
   F64 floatValue = 0;                 // FLOAT
   bool badEscape = false;             // a string whose escapes are malformed
};

/// Reads tokens out of one NUL-terminated text, longest match first; on equal length the earlier
/// rule wins (blanks, "//" comments, line breaks, strings, operators, block comments, single
/// characters, keywords, variables, identifiers, numbers, illegal characters). Tokens may be of
/// any length: the scanner works on the whole text.
class ScriptScanner
{
public:
   struct Keyword
   {
      const char* text;
      S32 kind;
   };

   /// What differs between the two dialects.
   struct Dialect
   {
      const Keyword* keywords;
      U32 keywordCount;
      bool blockComments;         // "/*" ... "*/"
      bool remComments;           // "rem" and a blank, to the end of the line
      bool floatLeadingDigits;    // a float needs digits before its point or exponent
   };

   /// The dialect of ".cs" text.
   static const Dialect& scriptDialect();

   explicit ScriptScanner(const Dialect& dialect);

   /// Text to scan (NUL-terminated, kept by the caller), file name for messages (may be null).
   void setScanBuffer(const char* text, const char* fileName);
   /// Back to the start of the text (called before each parse).
   void restart();

   /// The next token; End at the end of the text (and for ever after).
   ScriptTokenValue scan();

   const char* getCurrentFile() const { return mFileName; }
   S32 getCurrentLine() const { return mLine; }
   const char* getText() const { return mText ? mText : ""; }
   U32 getTextLength() const { return mLength; }
   /// Where the line reader stands: just past the line holding the end of the last token (lines
   /// are read at most 8192 characters at a time).
   U32 getReaderPosition() const;

   /// Receives the scanner's one diagnostic ("unexpected end of file found in comment").
   void setErrorReporter(void (*reporter)(const char* message)) { mReporter = reporter; }

private:
   bool matchKeyword(U32 pos, U32 identLength, S32& kind, U32& keywordLength) const;
   U32 matchVariableTail(U32 pos) const;
   U32 matchFloat(U32 pos) const;
   U32 matchString(U32 pos, char quote) const;

   const Dialect& mDialect;
   const char* mText = nullptr;
   const char* mFileName = nullptr;
   U32 mLength = 0;
   U32 mPos = 0;
   U32 mLastTokenEnd = 0;
   S32 mLine = 1;
   void (*mReporter)(const char* message) = nullptr;
};

/// Unescapes a string literal's text in place (the escapes of the script language, "\c0" at the start
/// giving the bytes 2, 1). False when an escape is malformed.
bool collapseScriptEscape(char* text);
