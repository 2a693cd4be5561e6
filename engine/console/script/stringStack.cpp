// The string stack: growing its buffer, concatenation, argument frames and result scratch.
#include "console/script/stringStack.h"

#include <cmath>
#include <cstring>

#include "console/core/scriptNumbers.h"
#include "platform/platformString.h"

StringStack::StringStack()
{
   mBufferSize = InitialSize;
   mBuffer = static_cast<char*>(Memory::alloc(mBufferSize));
   mBuffer[0] = 0;
   mReturnBufferSize = InitialReturnSize;
   mReturnBuffer = static_cast<char*>(Memory::alloc(mReturnBufferSize));
   mReturnBuffer[0] = 0;
   mStart = 0;
   mLen = 0;
   mStartStackSize = 0;
   mNumFrames = 0;
   mArgBufferOffset = 0;
   mIntForm = 0;
   mHasIntForm = false;
   mTextPending = false;
   mPendingBase = nullptr;
}

StringStack::~StringStack()
{
   releaseRetired();
   Memory::free(mBuffer);
   Memory::free(mReturnBuffer);
}

StringStack& getStringStack()
{
   static StringStack stack;
   return stack;
}

void StringStack::grow(U32 size)
{
   // Geometric growth keeps long concatenation loops linear; the old copy stays readable.
   U64 wanted = U64(size) + GrowthPad;
   if (wanted < U64(mBufferSize) * 2)
      wanted = U64(mBufferSize) * 2;
   AssertISV(wanted < 0x7FFFFFFF, "StringStack::grow - string stack exhausted");
   char* bigger = static_cast<char*>(Memory::alloc(std::size_t(wanted)));
   Memory::copy(bigger, mBuffer, mBufferSize);
   mRetired.push_back(mBuffer);
   mBuffer = bigger;
   mBufferSize = U32(wanted);
}

void StringStack::releaseRetired()
{
   for (char* old : mRetired)
      Memory::free(old);
   mRetired.clear();
}

void StringStack::setStringValue(const char* text)
{
   if (!text)
   {
      setEmpty();
      return;
   }
   if (text == mBuffer + mStart && !mTextPending)
   {
      // The same text: a number it was written from still holds (a script callee's result).
      mLen = U32(std::strlen(text));
      return;
   }
   setStringValue(text, U32(std::strlen(text)));
}

void StringStack::setStringValue(const char* text, U32 length)
{
   // The text may lie in this buffer (or in a retired copy): move, and grow first.
   mHasIntForm = false;
   mTextPending = false;
   ensure(mStart + length + 1);
   std::memmove(mBuffer + mStart, text, length);
   mLen = length;
   mBuffer[mStart + length] = 0;
}

void StringStack::formatCurrent()
{
   mTextPending = false;
   if (!mPendingBase)
   {
      mLen = ScriptNumbers::formatInt(mBuffer + mStart, mIntForm);
      return;
   }
   // An element name: its identifier's room was kept at the start.
   const U32 length = StringTable::lengthOf(mPendingBase);
   ensure(mStart + length + IntArgRoom);
   std::memcpy(mBuffer + mStart, mPendingBase, length);
   mLen = length + ScriptNumbers::formatInt(mBuffer + mStart + length, mIntForm);
}

void StringStack::setFloatValue(F64 value)
{
   ensure(mStart + 32);
   // Whole numbers below a million print under "%g" exactly as integers do (minus zero aside).
   S32 whole;
   if (printsAsInt(value, whole))
   {
      setIntValue(whole);
      return;
   }
   mHasIntForm = false;
   mTextPending = false;
   mLen = Str::formatFloat(mBuffer + mStart, value);
}

bool StringStack::advance()
{
   makeCurrentText();
   // The text of an integer keeps that number for a rewindTerminate back to it.
   const U8 form = mHasIntForm ? ArgTextAndInt : ArgText;
   mHasIntForm = false;
   if (!saveStart(form, mLen))
      return false;
   mArgInts[mStartStackSize - 1] = mIntForm;
   ensure(mStart + 1);
   mBuffer[mStart] = 0;
   return true;
}

bool StringStack::advanceChar(char c)
{
   makeCurrentText();
   mHasIntForm = false;
   if (!saveStart(ArgText, mLen))
      return false;
   ensure(mStart + 2);
   mBuffer[mStart++] = c;
   mBuffer[mStart] = 0;
   return true;
}

bool StringStack::advanceNul()
{
   makeCurrentText();
   mHasIntForm = false;
   if (!saveStart(ArgText, mLen))
      return false;
   ensure(mStart + 2);
   mBuffer[mStart++] = 0;
   mBuffer[mStart] = 0;
   return true;
}

bool StringStack::pushTextArg(const char* text)
{
   const U32 length = U32(std::strlen(text));
   mHasIntForm = false;
   mTextPending = false;
   if (mStartStackSize >= MaxStackDepth)
      return false;
   ensure(mStart + length + 2);
   std::memcpy(mBuffer + mStart, text, length);
   mArgForms[mStartStackSize] = ArgText;
   mStartOffsets[mStartStackSize++] = mStart;
   mStart += length;
   mBuffer[mStart++] = 0;
   mBuffer[mStart] = 0;
   mLen = 0;
   return true;
}

bool StringStack::rewind()
{
   makeCurrentText();
   mHasIntForm = false;
   if (!mStartStackSize)
      return false;
   makeSavedText(mStartStackSize - 1);
   U32 end = mStart + mLen;
   mStart = mStartOffsets[--mStartStackSize];
   mLen = end - mStart;
   return true;
}

bool StringStack::rewindTerminate()
{
   makeCurrentText();
   mHasIntForm = false;
   if (!mStartStackSize)
      return false;
   makeSavedText(mStartStackSize - 1);
   mBuffer[mStart] = 0;
   U32 end = mStart;
   mStart = mStartOffsets[--mStartStackSize];
   mLen = end - mStart;
   // Back to a value saved as the text of an integer (advance): it is that number again.
   if (mArgForms[mStartStackSize] == ArgTextAndInt)
   {
      mIntForm = mArgInts[mStartStackSize];
      mHasIntForm = true;
   }
   return true;
}

bool StringStack::compare(bool& equal)
{
   makeCurrentText();
   mHasIntForm = false;
   if (!mStartStackSize)
      return false;
   makeSavedText(mStartStackSize - 1);
   const char* right = mBuffer + mStart;
   mStart = mStartOffsets[--mStartStackSize];
   equal = Str::compareNoCase(mBuffer + mStart, right) == 0;
   mLen = 0;
   mBuffer[mStart] = 0;
   return true;
}

void StringStack::makeText(U32 index)
{
   if (mArgForms[index] == ArgIdent)
   {
      // Its text was never copied here: only damaged code concatenates onto an argument, and reads it empty.
      mArgForms[index] = ArgText;
      return;
   }
   if (mArgForms[index] == IdentOnly)
   {
      // Without its end: the value above it follows at once.
      std::memcpy(mBuffer + mStartOffsets[index], mArgIdents[index], StringTable::lengthOf(mArgIdents[index]));
      mArgForms[index] = ArgText;
      return;
   }
   ScriptNumbers::formatInt(mBuffer + mStartOffsets[index], mArgInts[index]);
   mArgForms[index] = ArgTextAndInt;
}

bool StringStack::advanceNoIdent()
{
   // No identifier reads as the empty text.
   mHasIntForm = false;
   mTextPending = false;
   mLen = 0;
   mBuffer[mStart] = 0;
   return advance();
}

void StringStack::formatArgs(const char** argv, ArgNumbers& numbers, U32 which)
{
   for (U32 bits = numbers.untexted & which; bits; bits &= bits - 1)
   {
      const U32 i = U32(__builtin_ctz(bits));
      ScriptNumbers::formatInt(mBuffer + (argv[i + 1] - mBuffer), numbers.ints[i]);
   }
   numbers.untexted &= ~which;
}

char* StringStack::getReturnBuffer(U32 size)
{
   mTextPending = false;
   mHasIntForm = false;
   if (size > ReturnBufferSpace)
   {
      if (size > mReturnBufferSize)
      {
         // Nothing may still point into the old one: results are copied out before the next call.
         mReturnBufferSize = size + GrowthPad;
         Memory::free(mReturnBuffer);
         mReturnBuffer = static_cast<char*>(Memory::alloc(mReturnBufferSize));
      }
      mReturnBuffer[0] = 0;
      return mReturnBuffer;
   }
   ensure(mStart + size);
   return mBuffer + mStart;
}

char* StringStack::getArgBuffer(U32 size)
{
   mTextPending = false;
   mHasIntForm = false;
   ensure(mStart + mArgBufferOffset + size);
   char* piece = mBuffer + mStart + mArgBufferOffset;
   mArgBufferOffset += size;
   return piece;
}

void StringStack::restore(const Mark& m)
{
   mTextPending = false;
   mHasIntForm = false;
   mStart = m.start;
   mLen = m.len;
   mStartStackSize = m.startStackSize;
   mNumFrames = m.numFrames;
   ensure(mStart + mLen + 1);
   mBuffer[mStart + mLen] = 0;
}
