// The interpreter's string stack: the current string value, concatenation, call arguments and result scratch.
#pragma once

#include <cmath>
#include <emmintrin.h>

#include "platform/platform.h"
#include "core/stringTable.h"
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

   const char* getStringValue()
   {
      makeCurrentText();
      return mBuffer + mStart;
   }
   char* getCurrent()
   {
      mHasIntForm = false;
      mTextPending = false;
      return mBuffer + mStart;
   }
   U32 getLength()
   {
      makeCurrentText();
      return mLen;
   }
   U32 getStart() const { return mStart; }

   /// Makes the text the current value; a pointer to the current value only takes its length.
   void setStringValue(const char* text);
   void setStringValue(const char* text, U32 length);
   /// "%d" of the value, made when something first reads the text.
   void setIntValue(S32 value)
   {
      ensure(mStart + IntArgRoom);
      mIntForm = value;
      mHasIntForm = true;
      mTextPending = true;
      mPendingBase = nullptr;
   }
   /// setIntValue when the buffer has the room already; false, nothing done, when it would grow.
   bool setIntValueInRoom(S32 value)
   {
      if (mStart + IntArgRoom > mBufferSize)
         return false;
      mIntForm = value;
      mHasIntForm = true;
      mTextPending = true;
      mPendingBase = nullptr;
      return true;
   }
   /// "%g" of the value.
   void setFloatValue(F64 value);
   /// True, with the integer, when "%g" of the value is the "%d" text of an integer: whole numbers
   /// below a million, minus zero aside.
   static bool printsAsInt(F64 value, S32& whole)
   {
      // (The processor's truncation of a value outside the S32 range, or NaN, is S32_MIN, which then
      // differs from the value or fails the range test.)
      whole = _mm_cvttsd_si32(_mm_set_sd(value));
      if (F64(whole) != value || U32(whole) + 999999u > 1999998u)
         return false;
      return whole != 0 || !std::signbit(value);
   }
   void setEmpty()
   {
      mHasIntForm = false;
      mTextPending = false;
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
   /// True when advance would find room to save the current start.
   bool canAdvance() const { return mStartStackSize < MaxStackDepth; }
   bool advanceChar(char c);
   bool advanceNul();
   /// Back to the saved start: the current value is now the concatenation.
   bool rewind();

   /// PUSH_IDENT and STR_ADVANCE: the identifier's room is kept and its text written only when the
   /// concatenation is read (an array element's name often is not).
   bool advanceIdent(StringTableEntry ident)
   {
      if (!ident)
         return advanceNoIdent();
      mHasIntForm = false;
      mTextPending = false;
      if (!saveStart(IdentOnly, StringTable::lengthOf(ident)))
         return false;
      mArgIdents[mStartStackSize - 1] = ident;
      ensure(mStart + 1);
      mBuffer[mStart] = 0;
      return true;
   }
   /// True, with both, when the rewind that comes next would make the name of an array element: an
   /// identifier (advanceIdent) followed by the text of an integer.
   bool getElementKey(StringTableEntry& base, S32& index) const
   {
      if (!mStartStackSize || mArgForms[mStartStackSize - 1] != IdentOnly || !mHasIntForm)
         return false;
      base = mArgIdents[mStartStackSize - 1];
      index = mIntForm;
      return true;
   }
   /// The rewind after getElementKey, the name's text made only when something reads it.
   void rewindElement()
   {
      mStart = mStartOffsets[--mStartStackSize];
      mPendingBase = mArgIdents[mStartStackSize];
      mHasIntForm = false;
      mTextPending = true;
   }
   /// Cuts the current value off, then rewinds: the left part alone.
   bool rewindTerminate();
   /// Back to the saved start; whether the two strings were equal without regard to case. The
   /// current value becomes empty.
   bool compare(bool& equal);

   //--- argument frames -------------------------------------------------------------------------------

   /// Opens an argument frame; false when no frame fits.
   bool pushFrame()
   {
      mTextPending = false;
      mHasIntForm = false;
      if (mNumFrames >= MaxStackDepth || mStartStackSize >= MaxStackDepth)
         return false;
      mFrameOffsets[mNumFrames++] = mStartStackSize;
      saveStart(ArgText, ReturnBufferSpace);
      ensure(mStart + 1);
      mBuffer[mStart] = 0;
      return true;
   }
   /// ARG_PUSH: the current value becomes the next argument (advanceNul); one written from an
   /// integer keeps that number for the callee.
   bool pushArg()
   {
      if (mTextPending && mHasIntForm)
         return pushIntArg(mIntForm);
      const U8 form = mHasIntForm ? ArgTextAndInt : ArgText;
      const S32 value = mIntForm;
      if (!advanceNul())
         return false;
      mArgForms[mStartStackSize - 1] = form;
      mArgInts[mStartStackSize - 1] = value;
      return true;
   }
   /// setStringValue and ARG_PUSH at once, of a text that does not lie in this buffer (a script
   /// variable's own text).
   bool pushTextArg(const char* text);
   /// ARG_PUSH of an integer the current value would have been written from: its "%d" text is made
   /// only when something reads the argument as text.
   bool pushIntArg(S32 value)
   {
      mTextPending = false;
      mHasIntForm = false;
      ensure(mStart + IntArgRoom + 1);
      mBuffer[mStart] = 0;
      if (!saveStart(ArgIntOnly, IntArgRoom))
         return false;
      mArgInts[mStartStackSize - 1] = value;
      mBuffer[mStart] = 0;
      return true;
   }

   /// ARG_PUSH of a string-table text (an identifier, or a variable holding one by pointer): the
   /// argument is read from the table, never copied here.
   bool pushIdentArg(StringTableEntry ident)
   {
      if (!ident)
         return pushTextArg("");
      mHasIntForm = false;
      mTextPending = false;
      if (mStartStackSize >= MaxStackDepth)
         return false;
      // In the buffer it is the empty text.
      ensure(mStart + 2);
      mArgForms[mStartStackSize] = ArgIdent;
      mArgIdents[mStartStackSize] = ident;
      mStartOffsets[mStartStackSize++] = mStart;
      mBuffer[mStart++] = 0;
      mBuffer[mStart] = 0;
      mLen = 0;
      return true;
   }

   /// The arguments of a call that were pushed as integers: bit i set when argument i + 1 is
   /// ints[i]; of those, the bits in `untexted` have no text yet (see makeArgTexts).
   struct ArgNumbers
   {
      U32 mask;
      U32 untexted;
      S32 ints[MaxArgs];
   };
   /// The arguments of a closed frame, left where they were pushed: readable (getArgInt,
   /// getArgText, readArgs) until the string stack is next written.
   struct ArgSpan
   {
      U32 first; ///< saved-start index of the first argument
      U32 count; ///< arguments after the function name, at most MaxArgs
   };
   /// What opening an argument frame and closing it again leaves (pushFrame, then popFrame): the
   /// current value forgotten, the frame's scratch ended. A call whose arguments never were on
   /// this stack starts from here.
   void openAndCloseFrame()
   {
      mTextPending = false;
      mHasIntForm = false;
      ensure(mStart + ReturnBufferSpace + 1);
      mBuffer[mStart + ReturnBufferSpace] = 0;
      mLen = 0;
   }
   /// Arguments pushed so far in the innermost frame (0 when none is open), and where they are.
   U32 openArgCount() const { return mNumFrames ? mStartStackSize - mFrameOffsets[mNumFrames - 1] - 1 : 0; }
   ArgSpan openArgSpan() const { return { mFrameOffsets[mNumFrames - 1] + 1, openArgCount() }; }
   /// Closes the innermost frame; its arguments stay in place.
   ArgSpan popArgFrame()
   {
      AssertFatal(mNumFrames, "StringStack::popArgFrame - no argument frame");
      const U32 first = mFrameOffsets[mNumFrames - 1] + 1;
      U32 count = mStartStackSize - first;
      if (count > MaxArgs)
         count = MaxArgs;
      popFrame();
      return { first, count };
   }
   /// True, with the number, when argument i (0: the first after the name) was pushed as an integer.
   bool getArgInt(const ArgSpan& span, U32 i, S32& value) const
   {
      const U32 index = span.first + i;
      value = mArgInts[index];
      return mArgForms[index] == ArgTextAndInt || mArgForms[index] == ArgIntOnly;
   }
   /// The string-table text argument i was pushed as (pushIdentArg or markArgIdent), or null.
   StringTableEntry getArgIdent(const ArgSpan& span, U32 i) const
   {
      const U32 index = span.first + i;
      return mArgForms[index] == ArgIdent || mArgForms[index] == ArgTextAndIdent ? mArgIdents[index] : nullptr;
   }
   /// Argument i, a text already in place, is exactly the string-table text `ident`.
   void markArgIdent(const ArgSpan& span, U32 i, StringTableEntry ident)
   {
      const U32 index = span.first + i;
      mArgForms[index] = ArgTextAndIdent;
      mArgIdents[index] = ident;
   }
   /// Argument i, a plain text in place, is exactly the "%d" text of `value`: it is read as that number
   /// from now on, as if it had been written from it.
   void markArgInt(const ArgSpan& span, U32 i, S32 value)
   {
      const U32 index = span.first + i;
      if (mArgForms[index] != ArgText)
         return;
      mArgForms[index] = ArgTextAndInt;
      mArgInts[index] = value;
   }
   /// The text of argument i, made now when it was left as its number or identifier.
   const char* getArgText(const ArgSpan& span, U32 i)
   {
      const U32 index = span.first + i;
      if (mArgForms[index] >= ArgIdent)
         return mArgIdents[index];
      if (mArgForms[index] >= ArgIntOnly)
         makeText(index);
      return mBuffer + mStartOffsets[index];
   }
   /// The span's texts after `name`, copied into argv (MaxArgs + 1 slots). Without `numbers` every
   /// text is made; with it the integer arguments are reported and their missing texts left to the
   /// caller (makeArgTexts).
   void readArgs(const ArgSpan& span, const char* name, S32* argc, const char** argv, ArgNumbers* numbers = nullptr)
   {
      argv[0] = name;
      if (numbers)
      {
         numbers->mask = 0;
         numbers->untexted = 0;
      }
      for (U32 i = 0; i < span.count; i++)
      {
         const U32 index = span.first + i;
         argv[i + 1] = mArgForms[index] >= ArgIdent ? mArgIdents[index] : mBuffer + mStartOffsets[index];
         if (mArgForms[index] == IdentOnly)
            makeText(index);
         if (mArgForms[index] == ArgText || mArgForms[index] >= ArgIdent)
            continue;
         if (!numbers)
            makeSavedText(index);
         else
         {
            numbers->mask |= 1u << i;
            numbers->ints[i] = mArgInts[index];
            if (mArgForms[index] == ArgIntOnly)
               numbers->untexted |= 1u << i;
         }
      }
      *argc = S32(span.count + 1);
   }
   /// Writes the missing texts of the arguments readArgs reported (before the buffer changes),
   /// of those in `which` (bit i: argument i + 1).
   void makeArgTexts(const char** argv, ArgNumbers& numbers, U32 which = ~0u)
   {
      if (numbers.untexted & which)
         formatArgs(argv, numbers, which);
   }
   void popFrame()
   {
      mTextPending = false;
      mHasIntForm = false;
      AssertFatal(mNumFrames, "StringStack::popFrame - no argument frame");
      mStartStackSize = mFrameOffsets[--mNumFrames];
      mStart = mStartOffsets[mStartStackSize];
      mLen = 0;
   }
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
   Mark mark()
   {
      makeCurrentText();
      return { mStart, mLen, mStartStackSize, mNumFrames };
   }
   void restore(const Mark& m);

   /// Frees the copies left behind by growth (at the start of an outermost execution).
   void releaseRetired();

   U32 getBufferSize() const { return mBufferSize; }
   U32 getFrameCount() const { return mNumFrames; }
   U32 getStartStackSize() const { return mStartStackSize; }

private:
   bool advanceNoIdent();
   void ensure(U32 size)
   {
      if (size > mBufferSize)
         grow(size);
   }
   void grow(U32 size);
   /// Saves the current start for a value of that form and moves the start `skip` bytes on, the
   /// new value empty; false when the saved-start stack is full.
   bool saveStart(U8 form, U32 skip)
   {
      if (mStartStackSize >= MaxStackDepth)
         return false;
      mArgForms[mStartStackSize] = form;
      mStartOffsets[mStartStackSize++] = mStart;
      mStart += skip;
      mLen = 0;
      return true;
   }
   enum ArgForm : U8
   {
      ArgText,       ///< a text (or not an argument)
      ArgTextAndInt, ///< the text of an integer, which is kept
      ArgIntOnly,    ///< an integer whose text is not made yet (room for it is kept)
      IdentOnly,     ///< an identifier whose text is not written yet (room for it is kept)
      ArgIdent,        ///< an argument read from the string table; in the buffer it is empty
      ArgTextAndIdent, ///< an argument whose text is in the buffer and is exactly the string-table text kept
   };
   /// The text of a saved value left as an integer, before anything reads it as text.
   void makeSavedText(U32 index)
   {
      if (mArgForms[index] >= ArgIntOnly && mArgForms[index] != ArgTextAndIdent)
         makeText(index);
   }
   void makeText(U32 index);
   /// The text of the current value when it was left as its integer (setIntValue) or as an array
   /// element's name (rewindElement).
   void formatArgs(const char** argv, ArgNumbers& numbers, U32 which);
   void makeCurrentText()
   {
      if (mTextPending)
         formatCurrent();
   }
   void formatCurrent();
   /// Room an integer argument keeps for its text: "-2147483648" and its end.
   static constexpr U32 IntArgRoom = 12;

   char* mBuffer;
   U32 mBufferSize;
   char* mReturnBuffer;
   U32 mReturnBufferSize;

   U32 mStart;
   U32 mLen;
   U32 mStartOffsets[MaxStackDepth];
   /// What the value saved at each start is, when it is an argument (ArgForm), and its integer.
   U8 mArgForms[MaxStackDepth];
   S32 mArgInts[MaxStackDepth];
   StringTableEntry mArgIdents[MaxStackDepth];
   U32 mStartStackSize;
   U32 mFrameOffsets[MaxStackDepth];
   U32 mNumFrames;
   U32 mArgBufferOffset;
   S32 mIntForm;      ///< the number the current text was written from, when mHasIntForm
   bool mHasIntForm;  ///< the current value is still exactly "%d" of mIntForm
   bool mTextPending; ///< the current text is not written yet (mLen is stale until it is): "%d" of
                      ///< mIntForm, after mPendingBase when that is set
   StringTableEntry mPendingBase;

   Vector<char*> mRetired;
};

/// The one string stack of the interpreter (main thread).
StringStack& getStringStack();
