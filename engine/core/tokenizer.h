// A whitespace tokenizer over a whole file, with quoted tokens and "//" comments (map files use it).
#pragma once

#include "platform/types.h"

class Stream;

class Tokenizer
{
public:
   static constexpr U32 MaxTokenSize = 1024;    ///< a token keeps at most MaxTokenSize - 1 characters
   static constexpr U32 MaxFileNameSize = 1024;

   Tokenizer();
   ~Tokenizer();

   Tokenizer(const Tokenizer&) = delete;
   Tokenizer& operator=(const Tokenizer&) = delete;

   /// Reads the whole file; false when it cannot be opened or read.
   bool openFile(const char* fileName);
   /// Reads getStreamSize() bytes from the stream's current position.
   bool openFile(Stream* stream);
   /// Frees the text and empties every field.
   void clear();
   /// Back to the start of the text, line 0, an empty token.
   bool reset();

   /// Scans the next token. Blanks and tabs separate tokens; a line break ends one and is crossed
   /// only with crossLine while the token is empty. True when a token was read and the text
   /// goes on after it: the token that ends exactly at the end of the text is current, but the
   /// result is false. Errors (an unterminated quote, a token too long, and with assertAvailable
   /// no token) are reported on the console, set hasError() and give false.
   bool advanceToken(bool crossLine, bool assertAvailable = false);
   /// Makes the previous token current again.
   bool regressToken();
   /// Moves to `position` and scans the token there.
   bool setCurrentPos(U32 position);

   const char* getToken() const { return mCurrentToken; }
   /// The token equals `text`, ignoring ASCII case.
   bool tokenICmp(const char* text) const;
   bool endOfFile() const { return mCurrentPos >= mBufferSize; }

   U32 getCurrentPos() const { return mCurrentPos; }
   U32 getCurrentLine() const { return mCurrentLine; }
   const char* getFileName() const { return mFileName; }
   /// True once a scan met bad input; cleared by reset and openFile.
   bool hasError() const { return mError; }

private:
   void setFileName(const char* name);
   /// Consumes the run of line breaks at the current position, counting it as one line.
   void skipLineBreak();

   char mFileName[MaxFileNameSize];
   char* mBuffer;
   U32 mBufferSize;
   U32 mCurrentPos;
   U32 mCurrentLine;
   U32 mPrevTokenStart;
   U32 mCurrentTokenStart;
   char mCurrentToken[MaxTokenSize];
   bool mError;
};
