// Checks code words before they run: instruction layout, operand ranges, identifier slots, stack depths on all paths.
#pragma once

#include "console/script/compiler.h"

/// The sizes of the constant tables a block's operands index.
struct CodeTables
{
   U32 globalStringsSize = 0;
   U32 functionStringsSize = 0;
   U32 globalFloatCount = 0;
   U32 functionFloatCount = 0;
};

/// The most each interpreter stack holds at once within one execution of a block's code (function
/// bodies and top-level code alike), counted from the execution's start.
struct StackUse
{
   U32 ints = 0;
   U32 floats = 0;
   U32 starts = 0;    // the string stack's saved starts
   U32 frames = 0;    // argument frames
   U32 objects = 0;   // objects being created
};

/// Everything the interpreter relies on instead of checking as it runs, driven by the instruction
/// set of opcodes.h. The code is split into regions: top-level code and one body per FUNC_DECL
/// (the words from the end of its parameter names to its End target). Every path through a region
/// from its start keeps each stack within its limits, never pops what the path did not push, and
/// reaches every instruction with the same stack depths, argument frames and open objects.
class CodeVerifier
{
public:
   typedef Compiler::CodeWord CodeWord;

   enum SlotKind : U8
   {
      SlotOperand = 0,
      SlotInstruction,
      SlotIdentOpt,         // an identifier word that may be null
      SlotIdent,            // an identifier word that must name something
      SlotStringGlobal,     // a string offset in the global string table
      SlotStringFunction,   // a string offset in the function string table
      SlotTagGlobal,        // a tag offset in the global string table
      SlotTagFunction,      // a tag offset in the function string table
   };

   /// First pass: every word is an opcode or an operand of one, every operand in its range, jump
   /// targets on instruction starts of their own region, regions ending in RETURN. Records the
   /// kind of every word.
   bool checkLayout(const CodeWord* code, U32 size, const CodeTables& tables);
   /// Second pass, after checkLayout (identifier words may be filled in between): the stacks along
   /// every path of every region. Line starts ({line, position} pairs) are statement starts, where
   /// every stack is empty, so that the debugger stops and scripts resume on clean stacks.
   bool checkStacks(const U32* lineBreakPairs, U32 pairCount);
   /// Identifier words that must name something are not null.
   bool checkIdentsPresent();

   SlotKind getSlot(U32 position) const { return SlotKind(mSlots[position]); }
   /// Why the last check failed and the code position it concerns.
   const char* getReason() const { return mReason; }
   U32 getPosition() const { return mPosition; }
   const StackUse& getStackUse() const { return mUse; }

private:
   bool fail(const char* reason, U32 position);

   const CodeWord* mCode = nullptr;
   U32 mSize = 0;
   Vector<U8> mSlots;
   Vector<U32> mRegion;   // per word: 0 top-level code, else 1 + the index of its function
   StackUse mUse;
   const char* mReason = "";
   U32 mPosition = 0;
};
