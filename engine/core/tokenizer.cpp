// Whole-file tokenizer. Line numbers count each run of line breaks (CR and LF in any mix) once, from 0.

#include "core/tokenizer.h"

#include <cstring>

#include "core/fileStream.h"
#include "platform/conOutput.h"
#include "platform/platform.h"

namespace
{
   bool isLineBreak(char c)
   {
      return c == '\r' || c == '\n';
   }

   // Folds only A to Z, so the result does not depend on the locale and bytes outside ASCII pass
   // through unchanged.
   char toLowerAscii(char c)
   {
      return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
   }
}

// mBuffer has to be null before clear() runs, because clear() hands it to kvFree. The other fields
// get their first values from clear() and reset().
Tokenizer::Tokenizer() : mBuffer(nullptr)
{
   clear();
}

Tokenizer::~Tokenizer()
{
   clear();
}

void Tokenizer::clear()
{
   kvFree(mBuffer);
   // Nulled so that a later clear(), the destructor's included, does not free the same block
   // again.
   mBuffer = nullptr;
   mBufferSize = 0;
   mFileName[0] = 0;
   reset();
}

bool Tokenizer::reset()
{
   mCurrentPos = 0;
   mCurrentLine = 0;
   mPrevTokenStart = 0;
   mCurrentTokenStart = 0;
   mCurrentToken[0] = 0;
   mError = false;
   return true;
}

void Tokenizer::setFileName(const char* name)
{
   // strncpy leaves the array unterminated when the name fills it, hence the explicit zero after
   // it.
   std::strncpy(mFileName, name ? name : "", MaxFileNameSize - 1);
   mFileName[MaxFileNameSize - 1] = 0;
}

bool Tokenizer::openFile(const char* fileName)
{
   FileStream stream;
   if (!stream.open(fileName, FileStream::Read))
      return false;
   if (!openFile(&stream))
      return false;
   // Set last because the stream form calls clear(), which empties the name. A file that cannot be
   // opened leaves the old text loaded, while a failed read has already dropped it.
   setFileName(fileName);
   return true;
}

bool Tokenizer::openFile(Stream* stream)
{
   clear();
   if (!stream)
      return false;
   const U32 position = stream->getPosition();
   const U32 size = stream->getStreamSize();
   // A position at or past the end gives 0 instead of a wrapped unsigned difference; size 10 at
   // position 4 gives 6. The text gets no terminator, so every scan is bounded by mBufferSize.
   const U32 count = size > position ? size - position : 0;
   char* text = static_cast<char*>(kvMalloc(count ? count : 1));
   if (count && !stream->read(count, text))
   {
      kvFree(text);
      return false;
   }
   mBuffer = text;
   mBufferSize = count;
   return reset();
}

void Tokenizer::skipLineBreak()
{
   while (mCurrentPos < mBufferSize && isLineBreak(mBuffer[mCurrentPos]))
      mCurrentPos++;
   mCurrentLine++;
}

bool Tokenizer::advanceToken(bool crossLine, bool assertAvailable)
{
   // Both starts are where a scan began, before any leading blanks or comments, so scanning again
   // from there finds the same token.
   mPrevTokenStart = mCurrentTokenStart;
   mCurrentTokenStart = mCurrentPos;
   mCurrentToken[0] = 0;

   // Bad input is a console error and a failed scan: as a fatal assertion a damaged file would end the program.
   U32 length = 0;
   bool tooLong = false;
   bool failed = false;
   // Characters past the limit are dropped but the scan runs on to the token's end, so the next
   // scan does not begin in the middle of it.
   auto append = [&](char c) {
      if (length < MaxTokenSize - 1)
         mCurrentToken[length++] = c;
      else
         tooLong = true;
   };

   bool scanning = true;
   while (scanning && mCurrentPos < mBufferSize)
   {
      const char c = mBuffer[mCurrentPos];
      if (c == ' ' || c == '\t')
      {
         // The blank that ends a token is consumed with it; blanks before a token are skipped
         // because length is still 0.
         mCurrentPos++;
         if (length != 0 || tooLong)
            scanning = false;
      }
      else if (isLineBreak(c))
      {
         // A break that stops the scan is not consumed. Without crossLine, further scans therefore
         // stay here with an empty token until one is allowed to cross.
         if (!crossLine || length != 0 || tooLong)
            scanning = false;
         else
         {
            skipLineBreak();
         }
      }
      else if (c == '"')
      {
         const U32 quoteLine = mCurrentLine;
         // Quoted text joins any characters already read and keeps its blanks and slashes: ab"c d"
         // is the single token abc d.
         mCurrentPos++;
         while (mCurrentPos < mBufferSize && mBuffer[mCurrentPos] != '"' && !isLineBreak(mBuffer[mCurrentPos]))
            append(mBuffer[mCurrentPos++]);
         if (mCurrentPos >= mBufferSize)
         {
            Con::errorf("End of file before quote closed.  Quote started: (%s: %u)", mFileName, quoteLine);
            failed = true;
         }
         else if (isLineBreak(mBuffer[mCurrentPos]))
         {
            // The token ends at the line break, which stays for the next scan.
            Con::errorf("End of line reached before end of quote.  Quote started: (%s: %u)", mFileName, quoteLine);
            failed = true;
         }
         else
            mCurrentPos++;
         scanning = false;
      }
      else if (c == '/' && mCurrentPos + 1 < mBufferSize && mBuffer[mCurrentPos + 1] == '/')
      {
         // Stops in front of the break, so the break branch still decides whether the line may be
         // crossed. A comment directly after characters ends the token: ab//c gives ab.
         while (mCurrentPos < mBufferSize && !isLineBreak(mBuffer[mCurrentPos]))
            mCurrentPos++;
         if (length != 0 || tooLong)
            scanning = false;
      }
      else
      {
         append(c);
         mCurrentPos++;
      }
   }
   mCurrentToken[length] = 0;

   if (tooLong)
   {
      Con::errorf("Token longer than %u characters: (%s: %u)", MaxTokenSize - 1, mFileName, mCurrentLine);
      failed = true;
   }
   // Skipped after an earlier failure, so that one bad token is not reported twice.
   if (assertAvailable && length == 0 && !failed)
   {
      Con::errorf("Error parsing: %s at or around line: %u", mFileName, mCurrentLine);
      failed = true;
   }
   if (failed)
   {
      mError = true;
      return false;
   }
   // With "b " the blank is consumed too and the result is false, whereas "b\n" gives true because
   // the break is left. Loops must look at the token as well as the result.
   return length != 0 && mCurrentPos < mBufferSize;
}

bool Tokenizer::setCurrentPos(U32 position)
{
   if (position > mBufferSize)
      position = mBufferSize;
   // The line number is counted again so that messages stay right after moving back: from the
   // start when moving forward, else over the stretch stepped back (a step back to the previous
   // token then costs its length, not the whole text's).
   if (position <= mCurrentPos)
   {
      const U32 end = mCurrentPos;
      const U32 line = mCurrentLine;
      mCurrentPos = position;
      while (mCurrentPos < end)
      {
         if (isLineBreak(mBuffer[mCurrentPos]))
            skipLineBreak();
         else
            mCurrentPos++;
      }
      mCurrentLine = line - (mCurrentLine - line);
      mCurrentPos = position;
      return advanceToken(true, false);
   }
   mCurrentPos = 0;
   mCurrentLine = 0;
   while (mCurrentPos < position)
   {
      if (isLineBreak(mBuffer[mCurrentPos]))
         skipLineBreak();
      else
         mCurrentPos++;
   }
   // skipLineBreak() may have run past a position that lies inside a run of breaks.
   mCurrentPos = position;
   return advanceToken(true, false);
}

bool Tokenizer::regressToken()
{
   // Only one step is remembered. The rescan makes the token just left the new "previous" one, so
   // a second call in a row returns to it rather than going further back.
   return setCurrentPos(mPrevTokenStart);
}

bool Tokenizer::tokenICmp(const char* text) const
{
   if (!text)
      return false;
   const char* token = mCurrentToken;
   for (; *token && *text; token++, text++)
   {
      if (toLowerAscii(*token) != toLowerAscii(*text))
         return false;
   }
   // Equal only if both strings ended together: "map" against "maps" compares the terminator with
   // 's'.
   return *token == *text;
}
