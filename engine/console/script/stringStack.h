// The interpreter's string stack: the current string value, concatenation, call arguments and result scratch.
#pragma once

#include "platform/platform.h"
#include "core/tVector.h"

/// One growable byte buffer holding the current string value at [start, start + length), the
/// values saved below it by advances, and the argument texts of pending calls. Native code writes
/// results into it through Con::getReturnBuffer and builds arguments with Con::getArgBuffer.
///
/// A buffer that has to grow is copied, and the old copy is kept until the next outermost script
/// execution starts, so that argument and result pointers handed out earlier stay readable while
/// the calls that received them are still running.
class StringStack
{
public:
   enum Limits : U32
   {
      MaxStackDepth = 1024,    ///< saved starts, and argument frames
      MaxArgs = 20,            ///< arguments after the function name
      ReturnBufferSpace = 512, ///< scratch every argument frame reserves for the callee's result
      InitialSize = 10240,
      InitialReturnSize = 4096,
      GrowthPad = 2048,
   };

   StringStack();
   ~StringStack();
   StringStack(const StringStack&) = delete;
   StringStack& operator=(const StringStack&) = delete;

   //--- the current value ---------------------------------------------------------------------------

   const char* getStringValue() const { return mBuffer + mStart; }
   char* getCurrent()
   {
      mHasIntForm = false;
      return mBuffer + mStart;
   }
   U32 getLength() const { return mLen; }
   U32 getStart() const { return mStart; }

   /// Makes the text the current value; a pointer to the current value only takes its length.
   void setStringValue(const char* text);
   void setStringValue(const char* text, U32 length);
   /// "%d" of the value.
   void setIntValue(S32 value);
   /// "%g" of the value.
   void setFloatValue(F64 value);
   void setEmpty()
   {
      mHasIntForm = false;
      mLen = 0;
      mBuffer[mStart] = 0;
   }

   /// True, with the number, while the current value is the text an integer was written as (by
   /// setIntValue, or setFloatValue of a whole number that prints as one): reading it back needs
   /// no parse. Every other change of the current value forgets the number.
   bool getIntForm(S32& value) const
   {
      value = mIntForm;
      return mHasIntForm;
   }

   //--- concatenation (false when the saved-start stack is full or empty) ----------------------------

   bool advance();
   bool advanceChar(char c);
   bool advanceNul();
   /// Back to the saved start: the current value is now the concatenation.
   bool rewind();
   /// Cuts the current value off, then rewinds: the left part alone.
   bool rewindTerminate();
   /// Back to the saved start; whether the two strings were equal without regard to case. The
   /// current value becomes empty.
   bool compare(bool& equal);

   //--- argument frames -------------------------------------------------------------------------------

   /// Opens an argument frame; false when no frame fits.
   bool pushFrame();
   /// The texts pushed since the innermost frame was opened (at most MaxArgs), after `name`, copied
   /// into argv (MaxArgs + 1 slots). With pop the frame is closed.
   void getArgcArgv(const char* name, S32* argc, const char** argv, bool pop);
   void popFrame();
   bool hasFrame() const { return mNumFrames > 0; }

   //--- scratch for native code -----------------------------------------------------------------------

   /// Up to ReturnBufferSpace bytes: at the current value's start; more: the separate buffer.
   char* getReturnBuffer(U32 size);
   /// A fresh piece above the current value.
   char* getArgBuffer(U32 size);
   void clearArgBuffer() { mArgBufferOffset = 0; }

   //--- execution bookkeeping -------------------------------------------------------------------------

   /// Everything a script execution restores when it is unwound.
   struct Mark
   {
      U32 start;
      U32 len;
      U32 startStackSize;
      U32 numFrames;
   };
   Mark mark() const { return { mStart, mLen, mStartStackSize, mNumFrames }; }
   void restore(const Mark& m);

   /// Frees the copies left behind by growth (at the start of an outermost execution).
   void releaseRetired();

   U32 getBufferSize() const { return mBufferSize; }
   U32 getFrameCount() const { return mNumFrames; }
   U32 getStartStackSize() const { return mStartStackSize; }

private:
   void ensure(U32 size)
   {
      if (size > mBufferSize)
         grow(size);
   }
   void grow(U32 size);

   char* mBuffer;
   U32 mBufferSize;
   char* mReturnBuffer;
   U32 mReturnBufferSize;

   U32 mStart;
   U32 mLen;
   U32 mStartOffsets[MaxStackDepth];
   U32 mStartStackSize;
   U32 mFrameOffsets[MaxStackDepth];
   U32 mNumFrames;
   U32 mArgBufferOffset;
   S32 mIntForm;     ///< the number the current text was written from, when mHasIntForm
   bool mHasIntForm; ///< the current value is still exactly "%d" of mIntForm

   Vector<char*> mRetired;
};

/// The one string stack of the interpreter (main thread).
StringStack& getStringStack();
