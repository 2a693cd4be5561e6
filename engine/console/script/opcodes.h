// The script instruction set, described once: each opcode's file number, operands and stack effect.
#pragma once

#include "platform/platform.h"

// One line per opcode, in number order (the numbers are the compiled-file format):
//
//    KAVREL_OPCODE(name, number, (operands), KAVREL_STACK(...))
//
// operands: KAVREL_OPERAND(position name, kind) for each word after the opcode, in word order.
//
// KAVREL_STACK(intIn, intOut, floatIn, floatOut, startsIn, startsOut, flow): the instruction needs
// intIn integers on the integer stack and leaves intOut in their place (a value read but not popped
// counts in both); the same for the float stack and for the string stack's saved starts (the
// current string value itself is no stack slot). flow says where control goes and names the effects
// that depend on operands or on the argument-frame and object-creation nesting (see Flow below).
//
// Users define KAVREL_OPCODE (and KAVREL_OPERAND / KAVREL_STACK when they expand those), expand
// KAVREL_OPCODE_LIST, and undefine them again.
#define KAVREL_OPCODE_LIST                                                                                          \
   KAVREL_OPCODE(FUNC_DECL, 0,                                                                                      \
                 (KAVREL_OPERAND(Name, Ident) KAVREL_OPERAND(Namespace, IdentOpt) KAVREL_OPERAND(Package, IdentOpt) \
                     KAVREL_OPERAND(HasBody, Flag) KAVREL_OPERAND(End, FunctionEnd)                                  \
                        KAVREL_OPERAND(ParamCount, IdentCount)),                                                     \
                 KAVREL_STACK(0, 0, 0, 0, 0, 0, Declare))                                                            \
   KAVREL_OPCODE(OBJ_CREATE, 1,                                                                                     \
                 (KAVREL_OPERAND(Parent, IdentOpt) KAVREL_OPERAND(IsDataBlock, Flag)                                 \
                     KAVREL_OPERAND(FailTarget, Target)),                                                            \
                 KAVREL_STACK(0, 0, 0, 0, 0, 0, CreateObject))                                                       \
   KAVREL_OPCODE(OBJ_ADD, 2, (KAVREL_OPERAND(PlaceAtRoot, Flag)), KAVREL_STACK(1, 1, 0, 0, 0, 0, AddObject))         \
   KAVREL_OPCODE(OBJ_END, 3, (KAVREL_OPERAND(KeepId, Flag)), KAVREL_STACK(0, 0, 0, 0, 0, 0, EndObject))              \
   KAVREL_OPCODE(JUMP_IF_NOT_FLOAT, 4, (KAVREL_OPERAND(Target, Target)), KAVREL_STACK(0, 0, 1, 0, 0, 0, Branch))     \
   KAVREL_OPCODE(JUMP_IF_NOT_INT, 5, (KAVREL_OPERAND(Target, Target)), KAVREL_STACK(1, 0, 0, 0, 0, 0, Branch))       \
   KAVREL_OPCODE(JUMP_IF_FLOAT, 6, (KAVREL_OPERAND(Target, Target)), KAVREL_STACK(0, 0, 1, 0, 0, 0, Branch))         \
   KAVREL_OPCODE(JUMP_IF_INT, 7, (KAVREL_OPERAND(Target, Target)), KAVREL_STACK(1, 0, 0, 0, 0, 0, Branch))           \
   KAVREL_OPCODE(JUMP_IF_NOT_KEEP, 8, (KAVREL_OPERAND(Target, Target)), KAVREL_STACK(1, 0, 0, 0, 0, 0, BranchKeep))  \
   KAVREL_OPCODE(JUMP_IF_KEEP, 9, (KAVREL_OPERAND(Target, Target)), KAVREL_STACK(1, 0, 0, 0, 0, 0, BranchKeep))      \
   KAVREL_OPCODE(JUMP, 10, (KAVREL_OPERAND(Target, Target)), KAVREL_STACK(0, 0, 0, 0, 0, 0, Jump))                   \
   KAVREL_OPCODE(RETURN, 11, (), KAVREL_STACK(0, 0, 0, 0, 0, 0, End))                                               \
   KAVREL_OPCODE(CMP_EQ, 12, (), KAVREL_STACK(0, 1, 2, 0, 0, 0, Next))                                              \
   KAVREL_OPCODE(CMP_GT, 13, (), KAVREL_STACK(0, 1, 2, 0, 0, 0, Next))                                              \
   KAVREL_OPCODE(CMP_GE, 14, (), KAVREL_STACK(0, 1, 2, 0, 0, 0, Next))                                              \
   KAVREL_OPCODE(CMP_LT, 15, (), KAVREL_STACK(0, 1, 2, 0, 0, 0, Next))                                              \
   KAVREL_OPCODE(CMP_LE, 16, (), KAVREL_STACK(0, 1, 2, 0, 0, 0, Next))                                              \
   KAVREL_OPCODE(CMP_NE, 17, (), KAVREL_STACK(0, 1, 2, 0, 0, 0, Next))                                              \
   KAVREL_OPCODE(INT_XOR, 18, (), KAVREL_STACK(2, 1, 0, 0, 0, 0, Next))                                             \
   KAVREL_OPCODE(INT_MOD, 19, (), KAVREL_STACK(2, 1, 0, 0, 0, 0, Next))                                             \
   KAVREL_OPCODE(INT_AND, 20, (), KAVREL_STACK(2, 1, 0, 0, 0, 0, Next))                                             \
   KAVREL_OPCODE(INT_OR, 21, (), KAVREL_STACK(2, 1, 0, 0, 0, 0, Next))                                              \
   KAVREL_OPCODE(INT_NOT, 22, (), KAVREL_STACK(1, 1, 0, 0, 0, 0, Next))                                             \
   KAVREL_OPCODE(FLT_NOT, 23, (), KAVREL_STACK(0, 1, 1, 0, 0, 0, Next))                                             \
   KAVREL_OPCODE(INT_COMPLEMENT, 24, (), KAVREL_STACK(1, 1, 0, 0, 0, 0, Next))                                      \
   KAVREL_OPCODE(INT_SHR, 25, (), KAVREL_STACK(2, 1, 0, 0, 0, 0, Next))                                             \
   KAVREL_OPCODE(INT_SHL, 26, (), KAVREL_STACK(2, 1, 0, 0, 0, 0, Next))                                             \
   KAVREL_OPCODE(LOGIC_AND, 27, (), KAVREL_STACK(2, 1, 0, 0, 0, 0, Next))                                           \
   KAVREL_OPCODE(LOGIC_OR, 28, (), KAVREL_STACK(2, 1, 0, 0, 0, 0, Next))                                            \
   KAVREL_OPCODE(FLT_ADD, 29, (), KAVREL_STACK(0, 0, 2, 1, 0, 0, Next))                                             \
   KAVREL_OPCODE(FLT_SUB, 30, (), KAVREL_STACK(0, 0, 2, 1, 0, 0, Next))                                             \
   KAVREL_OPCODE(FLT_MUL, 31, (), KAVREL_STACK(0, 0, 2, 1, 0, 0, Next))                                             \
   KAVREL_OPCODE(FLT_DIV, 32, (), KAVREL_STACK(0, 0, 2, 1, 0, 0, Next))                                             \
   KAVREL_OPCODE(FLT_NEG, 33, (), KAVREL_STACK(0, 0, 1, 1, 0, 0, Next))                                             \
   KAVREL_OPCODE(VAR_SELECT, 34, (KAVREL_OPERAND(Name, Ident)), KAVREL_STACK(0, 0, 0, 0, 0, 0, Next))               \
   KAVREL_OPCODE(VAR_SELECT_CREATE, 35, (KAVREL_OPERAND(Name, Ident)), KAVREL_STACK(0, 0, 0, 0, 0, 0, Next))        \
   KAVREL_OPCODE(VAR_SELECT_ARRAY, 36, (), KAVREL_STACK(0, 0, 0, 0, 0, 0, Next))                                    \
   KAVREL_OPCODE(VAR_SELECT_ARRAY_CREATE, 37, (), KAVREL_STACK(0, 0, 0, 0, 0, 0, Next))                             \
   KAVREL_OPCODE(VAR_LOAD_INT, 38, (), KAVREL_STACK(0, 1, 0, 0, 0, 0, Next))                                        \
   KAVREL_OPCODE(VAR_LOAD_FLT, 39, (), KAVREL_STACK(0, 0, 0, 1, 0, 0, Next))                                        \
   KAVREL_OPCODE(VAR_LOAD_STR, 40, (), KAVREL_STACK(0, 0, 0, 0, 0, 0, Next))                                        \
   KAVREL_OPCODE(VAR_SAVE_INT, 41, (), KAVREL_STACK(1, 1, 0, 0, 0, 0, Next))                                        \
   KAVREL_OPCODE(VAR_SAVE_FLT, 42, (), KAVREL_STACK(0, 0, 1, 1, 0, 0, Next))                                        \
   KAVREL_OPCODE(VAR_SAVE_STR, 43, (), KAVREL_STACK(0, 0, 0, 0, 0, 0, Next))                                        \
   KAVREL_OPCODE(OBJ_SELECT, 44, (), KAVREL_STACK(0, 0, 0, 0, 0, 0, Next))                                          \
   KAVREL_OPCODE(OBJ_SELECT_NEW, 45, (), KAVREL_STACK(0, 0, 0, 0, 0, 0, SelectNewObject))                           \
   KAVREL_OPCODE(FIELD_SELECT, 46, (KAVREL_OPERAND(Name, Ident)), KAVREL_STACK(0, 0, 0, 0, 0, 0, SelectField))      \
   KAVREL_OPCODE(FIELD_SELECT_ARRAY, 47, (), KAVREL_STACK(0, 0, 0, 0, 0, 0, UseField))                              \
   KAVREL_OPCODE(FIELD_LOAD_INT, 48, (), KAVREL_STACK(0, 1, 0, 0, 0, 0, UseField))                                  \
   KAVREL_OPCODE(FIELD_LOAD_FLT, 49, (), KAVREL_STACK(0, 0, 0, 1, 0, 0, UseField))                                  \
   KAVREL_OPCODE(FIELD_LOAD_STR, 50, (), KAVREL_STACK(0, 0, 0, 0, 0, 0, UseField))                                  \
   KAVREL_OPCODE(FIELD_SAVE_INT, 51, (), KAVREL_STACK(1, 1, 0, 0, 0, 0, UseField))                                  \
   KAVREL_OPCODE(FIELD_SAVE_FLT, 52, (), KAVREL_STACK(0, 0, 1, 1, 0, 0, UseField))                                  \
   KAVREL_OPCODE(FIELD_SAVE_STR, 53, (), KAVREL_STACK(0, 0, 0, 0, 0, 0, UseField))                                  \
   KAVREL_OPCODE(STR_TO_INT, 54, (), KAVREL_STACK(0, 1, 0, 0, 0, 0, Next))                                          \
   KAVREL_OPCODE(STR_TO_FLT, 55, (), KAVREL_STACK(0, 0, 0, 1, 0, 0, Next))                                          \
   KAVREL_OPCODE(STR_DROP, 56, (), KAVREL_STACK(0, 0, 0, 0, 0, 0, Next))                                            \
   KAVREL_OPCODE(FLT_TO_INT, 57, (), KAVREL_STACK(0, 1, 1, 0, 0, 0, Next))                                          \
   KAVREL_OPCODE(FLT_TO_STR, 58, (), KAVREL_STACK(0, 0, 1, 0, 0, 0, Next))                                          \
   KAVREL_OPCODE(FLT_DROP, 59, (), KAVREL_STACK(0, 0, 1, 0, 0, 0, Next))                                            \
   KAVREL_OPCODE(INT_TO_FLT, 60, (), KAVREL_STACK(1, 0, 0, 1, 0, 0, Next))                                          \
   KAVREL_OPCODE(INT_TO_STR, 61, (), KAVREL_STACK(1, 0, 0, 0, 0, 0, Next))                                          \
   KAVREL_OPCODE(INT_DROP, 62, (), KAVREL_STACK(1, 0, 0, 0, 0, 0, Next))                                            \
   KAVREL_OPCODE(PUSH_INT, 63, (KAVREL_OPERAND(Value, Int)), KAVREL_STACK(0, 1, 0, 0, 0, 0, Next))                  \
   KAVREL_OPCODE(PUSH_FLT, 64, (KAVREL_OPERAND(Index, FloatIndex)), KAVREL_STACK(0, 0, 0, 1, 0, 0, Next))           \
   KAVREL_OPCODE(PUSH_TAG, 65, (KAVREL_OPERAND(Offset, TagOffset)), KAVREL_STACK(0, 0, 0, 0, 0, 0, Next))           \
   KAVREL_OPCODE(PUSH_STR, 66, (KAVREL_OPERAND(Offset, StringOffset)), KAVREL_STACK(0, 0, 0, 0, 0, 0, Next))        \
   KAVREL_OPCODE(PUSH_IDENT, 67, (KAVREL_OPERAND(Name, Ident)), KAVREL_STACK(0, 0, 0, 0, 0, 0, Next))               \
   KAVREL_OPCODE(CALL_RESOLVE, 68,                                                                                  \
                 (KAVREL_OPERAND(Name, Ident) KAVREL_OPERAND(Namespace, IdentOpt)                                    \
                     KAVREL_OPERAND(CallType, FunctionCallType)),                                                    \
                 KAVREL_STACK(0, 0, 0, 0, 0, 0, Call))                                                               \
   KAVREL_OPCODE(CALL, 69,                                                                                          \
                 (KAVREL_OPERAND(Name, Ident) KAVREL_OPERAND(Namespace, IdentOpt)                                    \
                     KAVREL_OPERAND(CallType, MethodCallType)),                                                      \
                 KAVREL_STACK(0, 0, 0, 0, 0, 0, Call))                                                               \
   KAVREL_OPCODE(STR_ADVANCE, 70, (), KAVREL_STACK(0, 0, 0, 0, 0, 1, Next))                                         \
   KAVREL_OPCODE(STR_ADVANCE_CHAR, 71, (KAVREL_OPERAND(Char, Char)), KAVREL_STACK(0, 0, 0, 0, 0, 1, Next))          \
   KAVREL_OPCODE(STR_ADVANCE_COMMA, 72, (), KAVREL_STACK(0, 0, 0, 0, 0, 1, Next))                                   \
   KAVREL_OPCODE(STR_ADVANCE_NUL, 73, (), KAVREL_STACK(0, 0, 0, 0, 0, 1, Next))                                     \
   KAVREL_OPCODE(STR_REWIND, 74, (), KAVREL_STACK(0, 0, 0, 0, 1, 0, Next))                                          \
   KAVREL_OPCODE(STR_TERMINATE_REWIND, 75, (), KAVREL_STACK(0, 0, 0, 0, 1, 0, Next))                                \
   KAVREL_OPCODE(STR_COMPARE, 76, (), KAVREL_STACK(0, 1, 0, 0, 1, 0, Next))                                         \
   KAVREL_OPCODE(ARG_PUSH, 77, (), KAVREL_STACK(0, 0, 0, 0, 0, 1, Next))                                            \
   KAVREL_OPCODE(ARG_FRAME, 78, (), KAVREL_STACK(0, 0, 0, 0, 0, 1, OpenFrame))                                      \
   KAVREL_OPCODE(BREAKPOINT, 79, (), KAVREL_STACK(0, 0, 0, 0, 0, 0, Breakpoint))                                    \
   KAVREL_OPCODE(INVALID, 80, (), KAVREL_STACK(0, 0, 0, 0, 0, 0, End))

/// Expands a parenthesized operand run.
#define KAVREL_OPERANDS(...) __VA_ARGS__

namespace Compiler
{
   /// Opcode numbers are part of the compiled-file format.
   enum CompiledInstructions : U32
   {
#define KAVREL_OPCODE(name, number, operands, stack) name = number,
      KAVREL_OPCODE_LIST
#undef KAVREL_OPCODE
   };

   /// What an operand word holds.
   enum class OperandKind : U8
   {
      Ident,              // an identifier that must be present
      IdentOpt,           // an identifier that may be null (namespace, package, parent)
      IdentCount,         // the number of identifier words (parameter names) after the fixed operands
      Target,             // a jump target: an instruction start in the same function or top-level code
      FunctionEnd,        // FUNC_DECL: the top-level instruction right after the function's body
      Flag,               // 0 false, anything else true
      Int,                // any 32-bit value
      Char,               // a character (its low byte)
      FloatIndex,         // index in the current float table
      StringOffset,       // byte offset in the current string table
      TagOffset,          // byte offset of a tag entry, rewritten in place: at least 7 bytes in a file
      FunctionCallType,   // CALL_RESOLVE: FunctionCall
      MethodCallType,     // CALL: MethodCall or ParentCall
   };

   /// Where control goes after an instruction, and the effects that are not plain stack counts.
   enum class Flow : U8
   {
      Next,              // the next instruction
      Jump,              // the Target operand
      Branch,            // after the pops, the Target operand or the next instruction
      BranchKeep,        // the Target operand keeping the integer top, or the next one after popping it
      End,               // the execution ends (RETURN, INVALID)
      Declare,           // FUNC_DECL: the body is a function of its own; top-level code goes on at End
      OpenFrame,         // opens an argument frame at the saved start it pushes
      Call,              // closes the innermost argument frame (its saved starts are dropped)
      CreateObject,      // closes the innermost argument frame and opens an object, whose creation may
                         // fail to FailTarget (frame closed, object not open)
      AddObject,         // a sub-object (PlaceAtRoot 0) pushes its id on top of the enclosing one;
                         // failure goes to the object's FailTarget with the object closed
      EndObject,         // closes the innermost object; pops its id when KeepId is 0
      SelectNewObject,   // needs an open object
      SelectField,       // selects a field
      UseField,          // needs a selected field
      Breakpoint,        // only set in memory by the debugger; never in compiled files
   };

   /// Named operand positions, as word offsets from the opcode word: the operand `Name` of CALL is
   /// at `instructionStart + Operands::CALL::Name`. `Words` is the length of the instruction's fixed
   /// part; FUNC_DECL's parameter names follow at `Operands::FUNC_DECL::Words`.
   namespace Operands
   {
#define KAVREL_OPERAND(position, kind) position,
#define KAVREL_OPCODE(name, number, operands, stack)                                                                \
   struct name                                                                                                      \
   {                                                                                                                \
      enum : U32                                                                                                    \
      {                                                                                                             \
         Opcode,                                                                                                    \
         KAVREL_OPERANDS operands Words                                                                             \
      };                                                                                                            \
   };
      KAVREL_OPCODE_LIST
#undef KAVREL_OPCODE
#undef KAVREL_OPERAND
   }

   static_assert(Operands::FUNC_DECL::Words == 7 && Operands::FUNC_DECL::End == 5 &&
                    Operands::FUNC_DECL::ParamCount == 6 && Operands::CALL::CallType == 3,
                 "operand positions are part of the compiled-file format");

   /// The stack counts of one instruction (see KAVREL_STACK).
   struct StackEffect
   {
      U8 intIn, intOut;
      U8 floatIn, floatOut;
      U8 startsIn, startsOut;
      Flow flow;
   };

   /// The largest fixed operand count of any opcode.
   constexpr U32 MaxOperands = 6;

   struct OpcodeInfo
   {
      const char* name;
      U32 number;
      U8 operandCount;   // fixed operand words after the opcode
      OperandKind operands[MaxOperands];
      StackEffect stack;
   };

   /// Every opcode, indexed by its number.
   inline constexpr OpcodeInfo OpcodeTable[] = {
#define KAVREL_OPERAND(position, kind) OperandKind::kind,
#define KAVREL_STACK(intIn, intOut, floatIn, floatOut, startsIn, startsOut, flow)                                   \
   StackEffect { intIn, intOut, floatIn, floatOut, startsIn, startsOut, Flow::flow }
#define KAVREL_OPCODE(name, number, operands, stack)                                                                \
   OpcodeInfo{ #name, number, U8(Operands::name::Words - 1), { KAVREL_OPERANDS operands }, stack },
      KAVREL_OPCODE_LIST
#undef KAVREL_OPCODE
#undef KAVREL_STACK
#undef KAVREL_OPERAND
   };

   constexpr U32 OpcodeCount = sizeof(OpcodeTable) / sizeof(OpcodeTable[0]);

   constexpr bool opcodeTableFollowsNumbers()
   {
      for (U32 i = 0; i < OpcodeCount; i++)
         if (OpcodeTable[i].number != i)
            return false;
      return true;
   }
   static_assert(opcodeTableFollowsNumbers(), "KAVREL_OPCODE_LIST must list the opcodes in number order");
   static_assert(OpcodeCount == INVALID + 1, "INVALID is the last opcode");

   /// The opcode's entry, or null for a word that is no opcode.
   constexpr const OpcodeInfo* opcodeInfo(U32 op) { return op < OpcodeCount ? &OpcodeTable[op] : nullptr; }

   /// The opcode's name for disassembly and the debugger; "UNKNOWN" for a word that is no opcode.
   constexpr const char* opcodeName(U32 op) { return op < OpcodeCount ? OpcodeTable[op].name : "UNKNOWN"; }

   /// The stack limits the interpreter keeps for one execution; the checker refuses code that could
   /// go past them on any path. Integer and float stack slot 0 is never used.
   enum ExecLimits : U32
   {
      IntStackSlots = 1024,
      FloatStackSlots = 1024,
      MaxIntDepth = IntStackSlots - 1,
      MaxFloatDepth = FloatStackSlots - 1,
      MaxSavedStarts = 1024,   // the string stack's saved starts
      MaxArgFrames = 1024,
      MaxObjectNesting = 1024, // objects being created at once (sub-objects, "new" in field values)
   };
}
