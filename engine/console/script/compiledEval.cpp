// The byte-code interpreter: value stacks, every opcode, calls into scripts and native functions, objects.
#include <cmath>
#include <cstring>

#include "console/script/codeBlock.h"
#include "console/core/console.h"
#include "console/core/scriptFiles.h"
#include "console/core/consoleObject.h"
#include "console/core/namespace.h"
#include "console/core/scriptNumbers.h"
#include "console/script/stringStack.h"
#include "console/core/variableDictionary.h"
#include "core/stringTable.h"
#include "platform/platformString.h"
#include "platform/profiler.h"

using namespace Compiler;

namespace
{
   const char* const EmptyText = "";

   enum StackLimits : U32
   {
      IntStackSize = 1024,
      FloatStackSize = 1024,
   };

   // Slot 0 is never used: the first push goes to slot 1.
   S64 gIntStack[IntStackSize];
   U32 gIntTop = 0;
   F64 gFloatStack[FloatStackSize];
   U32 gFloatTop = 0;

   /// Nested executions of CodeBlock::exec.
   U32 gExecDepth = 0;
   /// Set when the script stack overflowed: every nested execution returns at once, up to the
   /// outermost one, which goes on with the failed call's result empty.
   bool gUnwinding = false;

   /// After a call or object operation came back while unwinding: the outermost execution stops
   /// the unwinding and goes on; any other returns too.
   inline bool recoverFromUnwinding()
   {
      if (gExecDepth > 1)
         return false;
      gUnwinding = false;
      return true;
   }

   // The call-type word of a resolved function call: the call type, a flag, the index of the call's
   // namespace name in its block and the namespace sequence the cached entry was found at.
   constexpr U64 CallTypeMask = 0xFF;
   constexpr U64 CallResolvedFlag = 0x100;
   constexpr U32 CallNamespaceShift = 9;
   constexpr U64 CallNamespaceMask = 0x7FFFFF;

   inline CodeWord entryToWord(Namespace::Entry* entry)
   {
      return CodeWord(reinterpret_cast<uintptr_t>(entry));
   }
   inline Namespace::Entry* wordToEntry(CodeWord word)
   {
      return reinterpret_cast<Namespace::Entry*>(uintptr_t(word));
   }

   Namespace::Entry* resolveFunction(StringTableEntry nsName, StringTableEntry fnName)
   {
      Namespace* ns = nsName ? Namespace::find(nsName) : Namespace::global();
      return ns->lookup(fnName);
   }

   /// A float truncated toward zero; NaN and values out of range give the lowest integer, as the
   /// processor's own conversion does.
   inline S64 truncateToS64(F64 value)
   {
      if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0))
         return S64(INT64_MIN);
      return S64(value);
   }

   inline S64 shiftRight(S64 value, S64 count)
   {
      U32 bits = U32(count) & 0xFF;
      if (bits >= 64)
         return value < 0 ? -1 : 0;
      return value >> bits;
   }

   inline S64 shiftLeft(S64 value, S64 count)
   {
      U32 bits = U32(count) & 0xFF;
      if (bits >= 64)
         return 0;
      return S64(U64(value) << bits);
   }

   /// The variables one execution selected already, by interned name. The entries of its frame stay
   /// in place until the frame goes, and the globals until one is removed, which changes the removal
   /// count and empties the cache.
   class VariableCache
   {
   public:
      VariableCache() { clear(); }

      VariableDictionary::Entry* find(StringTableEntry name)
      {
         if (mRemovals != VariableDictionary::getRemovalCount())
         {
            clear();
            return nullptr;
         }
         const Slot& slot = mSlots[slotOf(name)];
         return slot.name == name ? slot.entry : nullptr;
      }

      void store(StringTableEntry name, VariableDictionary::Entry* entry)
      {
         Slot& slot = mSlots[slotOf(name)];
         slot.name = name;
         slot.entry = entry;
      }

   private:
      enum : U32 { SlotCount = 16 };
      struct Slot
      {
         StringTableEntry name;
         VariableDictionary::Entry* entry;
      };

      static U32 slotOf(StringTableEntry name)
      {
         const uintptr_t bits = reinterpret_cast<uintptr_t>(name);
         return U32((bits >> 3) ^ (bits >> 7)) & (SlotCount - 1);
      }

      void clear()
      {
         std::memset(mSlots, 0, sizeof(mSlots));
         mRemovals = VariableDictionary::getRemovalCount();
      }

      Slot mSlots[SlotCount];
      U32 mRemovals;
   };

   void setFileVariables(const CodeBlock* block)
   {
      Con::setVariable("$Con::File", block->name);
      Con::setVariable("$Con::Root", block->modPath);
   }

   /// "[package]" before traced function names.
   U32 formatTracePrefix(char* buffer, U32 size, const char* verb, StringTableEntry package)
   {
      if (package)
         return U32(Str::format(buffer, size, "%s[%s]", verb, package));
      return U32(Str::format(buffer, size, "%s", verb));
   }

   void traceEnter(StringTableEntry package, Namespace* ns, const char* functionName, U32 bound,
                   const char** argv)
   {
      char buffer[1024];
      U32 used = formatTracePrefix(buffer, sizeof(buffer), "Entering ", package);
      auto append = [&](const char* text)
      {
         if (used < sizeof(buffer) - 1)
            used += U32(Str::format(buffer + used, sizeof(buffer) - used, "%s", text));
         if (used > sizeof(buffer) - 1)
            used = sizeof(buffer) - 1;
      };
      if (ns && ns->mName)
      {
         append(ns->mName);
         append("::");
      }
      append(functionName);
      append("(");
      for (U32 i = 0; i < bound; i++)
      {
         if (i)
            append(", ");
         append(argv[i + 1]);
      }
      append(")");
      Con::printf("%s", buffer);
   }

   void traceLeave(StringTableEntry package, Namespace* ns, const char* functionName, const char* result)
   {
      char buffer[1024];
      U32 used = formatTracePrefix(buffer, sizeof(buffer), "Leaving ", package);
      if (used < sizeof(buffer) - 1)
      {
         if (ns && ns->mName)
            Str::format(buffer + used, sizeof(buffer) - used, "%s::%s() - return %s", ns->mName, functionName,
                        result);
         else
            Str::format(buffer + used, sizeof(buffer) - used, "%s() - return %s", functionName, result);
      }
      Con::printf("%s", buffer);
   }

   /// "  Object name(id) A -> B -> C" after an unknown method.
   void printObjectChain(ConsoleObjectSystem* objects, SimObject* object)
   {
      char chain[1024];
      chain[0] = 0;
      U32 used = 0;
      for (Namespace* walk = objects->getNamespace(object); walk && used < sizeof(chain) - 1; walk = walk->mParent)
         used += U32(Str::format(chain + used, sizeof(chain) - used, "%s%s", used ? " -> " : "",
                                 walk->mName ? walk->mName : ""));
      StringTableEntry name = objects->getName(object);
      Con::warnf("  Object %s(%u) %s", name ? name : "", objects->getId(object), chain);
   }

   //--- the console seam -------------------------------------------------------------------------------

   class CompiledScriptEngine : public ConsoleScriptEngine
   {
   public:
      const char* evaluate(const char* text, StringTableEntry fileName, S32 setFrame) override
      {
         CodeBlock* block = new CodeBlock;
         return block->compileExec(fileName, text, false, setFrame);
      }

      const char* callScriptFunction(Namespace* ns, StringTableEntry functionName, CodeBlock* code, U32 codeOffset,
                                     StringTableEntry package, S32 argc, const char** argv) override
      {
         if (!code || !codeOffset)
            return EmptyText;
         return code->exec(codeOffset, functionName, ns, U32(argc), argv, false, package, -1);
      }

      void acquireCode(CodeBlock* code) override { code->incRefCount(); }
      void releaseCode(CodeBlock* code) override { code->decRefCount(); }

      StringTableEntry getCurrentFileName() override { return CodeBlock::getCurrentFileName(); }

      const char* getFileLine() override
      {
         CodeBlock* block = CodeBlock::getCurrentBlock();
         if (!block || !gEvalState.stack.size())
            return EmptyText;
         VariableDictionary* frame = gEvalState.stack.last();
         return block->getFileLine(frame->code == block ? frame->ip : 0);
      }

      char* getReturnBuffer(U32 size) override { return getStringStack().getReturnBuffer(size); }
      char* getArgBuffer(U32 size) override { return getStringStack().getArgBuffer(size); }
      void resetArgBuffer() override { getStringStack().clearArgBuffer(); }

      bool compileToFile(const char* codeFileName, StringTableEntry fileName, const char* script) override
      {
         return CodeBlock::compileToFile(codeFileName, fileName, script);
      }
      bool execCompiled(StringTableEntry fileName, Stream& stream, bool noCalls) override
      {
         return CodeBlock::execCompiled(fileName, stream, noCalls);
      }
      bool compileExec(StringTableEntry fileName, const char* script, bool noCalls) override
      {
         return CodeBlock::compileExecFile(fileName, script, noCalls);
      }
   };

   CompiledScriptEngine gCompiledScriptEngine;
}

ConsoleScriptEngine* CodeBlock::getScriptEngine()
{
   return &gCompiledScriptEngine;
}

void CodeBlock::installScriptEngine()
{
   Con::setScriptEngine(&gCompiledScriptEngine);
}

void CodeBlock::removeScriptEngine()
{
   // The references namespaces hold were taken through this engine: they are dropped through it.
   if (Con::getScriptEngine() == &gCompiledScriptEngine)
   {
      Namespace::releaseCode();
      Con::setScriptEngine(nullptr);
   }
}

extern CodeBlock::TaggedStringHandler gTaggedStringHandler;

//------------------------------------------------------------------------------

// Stack checks: a push past the top or a pop below slot 1 never touches memory outside the stacks.
#define ROOM_INT(n)                                                                                     \
   if (gIntTop + (n) >= IntStackSize)                                                                   \
   goto stackOverflow
#define ROOM_FLT(n)                                                                                     \
   if (gFloatTop + (n) >= FloatStackSize)                                                               \
   goto stackOverflow
#define NEED_INT(n)                                                                                     \
   if (gIntTop < (n))                                                                                   \
   goto stackDamaged
#define NEED_FLT(n)                                                                                     \
   if (gFloatTop < (n))                                                                                 \
   goto stackDamaged

const char* CodeBlock::exec(U32 ip, const char* functionName, Namespace* thisNamespace, U32 argc, const char** argv,
                            bool noCalls, StringTableEntry packageName, S32 setFrame)
{
   StringStack& STR = getStringStack();
   ConsoleObjectSystem* const objects = Con::getObjectSystem();

   if (!gExecDepth)
   {
      STR.releaseRetired();
      gUnwinding = false;
   }
   else if (gUnwinding)
      return EmptyText;
   if (gExecDepth >= MaxExecDepth)
   {
      Con::errorf(Con::Script, "%s: Stack overflow: more than %u nested script calls (calling %s); unwinding the script.",
                  Con::getScriptEngine()->getFileLine(), U32(MaxExecDepth), functionName ? functionName : "");
      gUnwinding = true;
      return EmptyText;
   }

   incRefCount();
   gExecDepth++;
   STR.clearArgBuffer();

   const StringStack::Mark stringMark = STR.mark();
   const U32 intMark = gIntTop;
   const U32 floatMark = gFloatTop;
   const U32 frameMark = gEvalState.stack.size();
   SimObject* const entryThisObject = gEvalState.thisObject;

   CodeWord* const cw = code;
   VariableCache variables;
   char* curStrings;
   F64* curFloats;

   if (argv)
   {
      StringTableEntry thisFunctionName = wordToIdent(cw[ip]);
      U32 paramCount = U32(cw[ip + 5]);
      U32 bound = argc > 1 ? argc - 1 : 0;
      if (bound > paramCount)
         bound = paramCount;
      if (gEvalState.traceOn)
         traceEnter(packageName, thisNamespace, thisFunctionName, bound, argv);
      gEvalState.pushFrame(thisFunctionName, thisNamespace);
      VariableDictionary* frame = gEvalState.stack.last();
      for (U32 i = 0; i < bound; i++)
      {
         StringTableEntry var = wordToIdent(cw[ip + 6 + i]);
         VariableDictionary::Entry* entry = var[0] == '$' ? gEvalState.globalVars.add(var) : frame->add(var);
         entry->setStringValue(argv[i + 1]);
         variables.store(var, entry);
      }
      ip += 6 + paramCount;
      curStrings = functionStrings;
      curFloats = functionFloats;
   }
   else
   {
      curStrings = globalStrings;
      curFloats = globalFloats;
      if (setFrame < 0)
      {
         gEvalState.pushFrame(nullptr, nullptr);
         }
      else if (gEvalState.stack.size())
      {
         U32 below = U32(setFrame) < gEvalState.stack.size() ? U32(setFrame) : gEvalState.stack.size() - 1;
         gEvalState.pushSharedFrame(gEvalState.stack.size() - 1 - below);
         }
   }

   const bool debuggerFrame = smDebugger && setFrame < 0 && smDebugger->isActive();
   if (debuggerFrame)
      smDebugger->pushStackFrame();

   CodeBlock* const savedCodeBlock = smCurrentCodeBlock;
   smCurrentCodeBlock = this;
   if (name && savedCodeBlock != this)
      setFileVariables(this);

   // Per execution.
   VariableDictionary::Entry* curVariable = nullptr;
   SimObject* currentNewObject = nullptr;
   bool currentIsDataBlock = false;
   U32 failJump = 0;
   SimObject* curObject = nullptr;
   StringTableEntry curField = nullptr;
   char curFieldArray[256];
   curFieldArray[0] = 0;
   const char* callArgv[StringStack::MaxArgs + 1];
   S32 callArgc = 0;
   U32 instr = ip;
   U32 op;

   // The common instructions go straight to the next one's code (one indirect jump each, which the
   // processor predicts per instruction); the others, and every opcode past INVALID, go through the
   // switch. One entry per opcode, in opcode order.
   static_assert(JUMP_IF_NOT_FLOAT == 4 && CMP_EQ == 12 && FLT_ADD == 29 && VAR_SELECT == 34 && STR_TO_INT == 54 &&
                    PUSH_INT == 63 && CALL_RESOLVE == 68 && STR_ADVANCE_NUL == 73 && BREAKPOINT == 79 && INVALID == 80,
                 "the direct jump table follows the opcode numbers");
   static const void* const directJumps[INVALID + 1] = {
      &&dispatch,
      &&dispatch,
      &&dispatch,
      &&dispatch,
      &&op_JUMP_IF_NOT_FLOAT,
      &&op_JUMP_IF_NOT_INT,
      &&op_JUMP_IF_FLOAT,
      &&op_JUMP_IF_INT,
      &&op_JUMP_IF_NOT_KEEP,
      &&op_JUMP_IF_KEEP,
      &&op_JUMP,
      &&dispatch,
      &&op_CMP_EQ,
      &&op_CMP_GT,
      &&op_CMP_GE,
      &&op_CMP_LT,
      &&op_CMP_LE,
      &&op_CMP_NE,
      &&op_INT_XOR,
      &&op_INT_MOD,
      &&op_INT_AND,
      &&op_INT_OR,
      &&op_INT_NOT,
      &&op_FLT_NOT,
      &&op_INT_COMPLEMENT,
      &&op_INT_SHR,
      &&op_INT_SHL,
      &&op_LOGIC_AND,
      &&op_LOGIC_OR,
      &&op_FLT_ADD,
      &&op_FLT_SUB,
      &&op_FLT_MUL,
      &&op_FLT_DIV,
      &&op_FLT_NEG,
      &&op_VAR_SELECT,
      &&op_VAR_SELECT_CREATE,
      &&op_VAR_SELECT,
      &&op_VAR_SELECT_CREATE,
      &&op_VAR_LOAD_INT,
      &&op_VAR_LOAD_FLT,
      &&op_VAR_LOAD_STR,
      &&op_VAR_SAVE_INT,
      &&op_VAR_SAVE_FLT,
      &&op_VAR_SAVE_STR,
      &&op_OBJ_SELECT,
      &&op_OBJ_SELECT_NEW,
      &&op_FIELD_SELECT,
      &&op_FIELD_SELECT_ARRAY,
      &&op_FIELD_LOAD_INT,
      &&op_FIELD_LOAD_FLT,
      &&op_FIELD_LOAD_STR,
      &&op_FIELD_SAVE_INT,
      &&op_FIELD_SAVE_FLT,
      &&op_FIELD_SAVE_STR,
      &&op_STR_TO_INT,
      &&op_STR_TO_FLT,
      &&op_STR_DROP,
      &&op_FLT_TO_INT,
      &&op_FLT_TO_STR,
      &&op_FLT_DROP,
      &&op_INT_TO_FLT,
      &&op_INT_TO_STR,
      &&op_INT_DROP,
      &&op_PUSH_INT,
      &&op_PUSH_FLT,
      &&op_PUSH_TAG,
      &&op_PUSH_STR,
      &&op_PUSH_IDENT,
      &&dispatch,
      &&op_CALL,
      &&op_STR_ADVANCE,
      &&op_STR_ADVANCE_CHAR,
      &&op_STR_ADVANCE_COMMA,
      &&op_ARG_PUSH,
      &&op_STR_REWIND,
      &&op_STR_TERMINATE_REWIND,
      &&op_STR_COMPARE,
      &&op_ARG_PUSH,
      &&op_ARG_FRAME,
      &&dispatch,
      &&dispatch
   };
#define NEXT_OP()                                                                                       \
   do                                                                                                   \
   {                                                                                                    \
      instr = ip;                                                                                       \
      op = U32(cw[ip++]);                                                                               \
      goto* directJumps[op <= INVALID ? op : INVALID];                                                  \
   } while (0)

   for (;;)
   {
      instr = ip;
      op = U32(cw[ip++]);
   dispatch:
      switch (op)
      {
         case FUNC_DECL:
         {
            if (!noCalls)
            {
               StringTableEntry fnName = wordToIdent(cw[ip]);
               StringTableEntry fnNamespace = wordToIdent(cw[ip + 1]);
               StringTableEntry fnPackage = wordToIdent(cw[ip + 2]);
               bool hasBody = cw[ip + 3] != 0;
               Namespace::suspendPackages();
               Namespace* ns = Namespace::find(fnNamespace, fnPackage);
               ns->addFunction(fnName, hasBody ? this : nullptr, hasBody ? ip : 0);
               Namespace::resumePackages();
            }
            ip = U32(cw[ip + 4]);
            break;
         }

         case OBJ_CREATE:
         {
            StringTableEntry parentName = wordToIdent(cw[ip]);
            bool isDataBlock = cw[ip + 1] != 0;
            failJump = U32(cw[ip + 2]);
            if (noCalls)
            {
               ip = failJump;
               break;
            }
            if (!STR.hasFrame())
               goto stackDamaged;
            STR.getArgcArgv(nullptr, &callArgc, callArgv, true);
            currentIsDataBlock = isDataBlock;
            // The position is copied: the shared buffer is rewritten by scripts the object runs.
            char where[256];
            Str::format(where, sizeof(where), "%s", getFileLine(instr));
            currentNewObject = objects->createObject({ callArgc, callArgv, parentName, isDataBlock, where });
            if (!currentNewObject)
            {
               ip = failJump;
               if (gUnwinding && !recoverFromUnwinding())
                  goto unwind;
               break;
            }
            ip += 3;
            if (gUnwinding && !recoverFromUnwinding())
               goto unwind;
            break;
         }

         case OBJ_ADD:
         {
            bool placeAtRoot = cw[ip++] != 0;
            if (!currentNewObject)
               goto stackDamaged;
            NEED_INT(1);
            if (!placeAtRoot)
               ROOM_INT(1);
            // The object is not touched again here: it may have deleted itself while it was added.
            char where[256];
            Str::format(where, sizeof(where), "%s", getFileLine(instr));
            const U32 id = objects->addObject(currentNewObject, currentIsDataBlock, placeAtRoot,
                                              U32(gIntStack[gIntTop]), where);
            currentNewObject = nullptr;
            if (!id)
               ip = failJump;
            else if (placeAtRoot)
               gIntStack[gIntTop] = S64(id);
            else
               gIntStack[++gIntTop] = S64(id);
            if (gUnwinding && !recoverFromUnwinding())
               goto unwind;
            break;
         }

         case OBJ_END:
            if (!cw[ip++])
            {
               NEED_INT(1);
               gIntTop--;
            }
            break;

         case JUMP_IF_NOT_FLOAT:
         op_JUMP_IF_NOT_FLOAT:
            NEED_FLT(1);
            if (gFloatStack[gFloatTop--] == 0)
               ip = U32(cw[ip]);
            else
               ip++;
            NEXT_OP();
         case JUMP_IF_NOT_INT:
         op_JUMP_IF_NOT_INT:
            NEED_INT(1);
            if (gIntStack[gIntTop--] == 0)
               ip = U32(cw[ip]);
            else
               ip++;
            NEXT_OP();
         case JUMP_IF_FLOAT:
         op_JUMP_IF_FLOAT:
            NEED_FLT(1);
            if (gFloatStack[gFloatTop--] != 0)
               ip = U32(cw[ip]);
            else
               ip++;
            NEXT_OP();
         case JUMP_IF_INT:
         op_JUMP_IF_INT:
            NEED_INT(1);
            if (gIntStack[gIntTop--] != 0)
               ip = U32(cw[ip]);
            else
               ip++;
            NEXT_OP();
         case JUMP_IF_NOT_KEEP:
         op_JUMP_IF_NOT_KEEP:
            NEED_INT(1);
            if (gIntStack[gIntTop] == 0)
               ip = U32(cw[ip]);
            else
            {
               gIntTop--;
               ip++;
            }
            NEXT_OP();
         case JUMP_IF_KEEP:
         op_JUMP_IF_KEEP:
            NEED_INT(1);
            if (gIntStack[gIntTop] != 0)
               ip = U32(cw[ip]);
            else
            {
               gIntTop--;
               ip++;
            }
            NEXT_OP();
         case JUMP:
         op_JUMP:
            ip = U32(cw[ip]);
            NEXT_OP();

         // Comparisons: a NaN operand counts as equal and as less (the x87 rule the scripts grew up with).
         // Comparisons: a NaN operand counts as equal and as less (the x87 rule the scripts grew up with).
         case CMP_EQ:
         op_CMP_EQ:
            NEED_FLT(2);
            ROOM_INT(1);
            {
               const F64 left = gFloatStack[gFloatTop];
               const F64 right = gFloatStack[gFloatTop - 1];
               gFloatTop -= 2;
               gIntStack[++gIntTop] = (!(left < right) && !(left > right)) ? 1 : 0;
            }
            NEXT_OP();
         case CMP_GT:
         op_CMP_GT:
            NEED_FLT(2);
            ROOM_INT(1);
            {
               const F64 left = gFloatStack[gFloatTop];
               const F64 right = gFloatStack[gFloatTop - 1];
               gFloatTop -= 2;
               gIntStack[++gIntTop] = (left > right) ? 1 : 0;
            }
            NEXT_OP();
         case CMP_GE:
         op_CMP_GE:
            NEED_FLT(2);
            ROOM_INT(1);
            {
               const F64 left = gFloatStack[gFloatTop];
               const F64 right = gFloatStack[gFloatTop - 1];
               gFloatTop -= 2;
               gIntStack[++gIntTop] = (left >= right) ? 1 : 0;
            }
            NEXT_OP();
         case CMP_LT:
         op_CMP_LT:
            NEED_FLT(2);
            ROOM_INT(1);
            {
               const F64 left = gFloatStack[gFloatTop];
               const F64 right = gFloatStack[gFloatTop - 1];
               gFloatTop -= 2;
               gIntStack[++gIntTop] = (!(left >= right)) ? 1 : 0;
            }
            NEXT_OP();
         case CMP_LE:
         op_CMP_LE:
            NEED_FLT(2);
            ROOM_INT(1);
            {
               const F64 left = gFloatStack[gFloatTop];
               const F64 right = gFloatStack[gFloatTop - 1];
               gFloatTop -= 2;
               gIntStack[++gIntTop] = (!(left > right)) ? 1 : 0;
            }
            NEXT_OP();
         case CMP_NE:
         op_CMP_NE:
            NEED_FLT(2);
            ROOM_INT(1);
            {
               const F64 left = gFloatStack[gFloatTop];
               const F64 right = gFloatStack[gFloatTop - 1];
               gFloatTop -= 2;
               gIntStack[++gIntTop] = ((left < right) || (left > right)) ? 1 : 0;
            }
            NEXT_OP();

         case INT_XOR:
         op_INT_XOR:
            NEED_INT(2);
            {
               const S64 left = gIntStack[gIntTop];
               const S64 right = gIntStack[gIntTop - 1];
               gIntStack[--gIntTop] = left ^ right;
            }
            NEXT_OP();
         case INT_MOD:
         op_INT_MOD:
            NEED_INT(2);
            {
               const S64 left = gIntStack[gIntTop];
               const S64 right = gIntStack[gIntTop - 1];
               gIntStack[--gIntTop] = (right == 0 || right == -1) ? 0 : left % right;
            }
            NEXT_OP();
         case INT_AND:
         op_INT_AND:
            NEED_INT(2);
            {
               const S64 left = gIntStack[gIntTop];
               const S64 right = gIntStack[gIntTop - 1];
               gIntStack[--gIntTop] = left & right;
            }
            NEXT_OP();
         case INT_OR:
         op_INT_OR:
            NEED_INT(2);
            {
               const S64 left = gIntStack[gIntTop];
               const S64 right = gIntStack[gIntTop - 1];
               gIntStack[--gIntTop] = left | right;
            }
            NEXT_OP();
         case INT_SHR:
         op_INT_SHR:
            NEED_INT(2);
            {
               const S64 left = gIntStack[gIntTop];
               const S64 right = gIntStack[gIntTop - 1];
               gIntStack[--gIntTop] = shiftRight(left, right);
            }
            NEXT_OP();
         case INT_SHL:
         op_INT_SHL:
            NEED_INT(2);
            {
               const S64 left = gIntStack[gIntTop];
               const S64 right = gIntStack[gIntTop - 1];
               gIntStack[--gIntTop] = shiftLeft(left, right);
            }
            NEXT_OP();
         case LOGIC_AND:
         op_LOGIC_AND:
            NEED_INT(2);
            {
               const S64 left = gIntStack[gIntTop];
               const S64 right = gIntStack[gIntTop - 1];
               gIntStack[--gIntTop] = (left && right) ? 1 : 0;
            }
            NEXT_OP();
         case LOGIC_OR:
         op_LOGIC_OR:
            NEED_INT(2);
            {
               const S64 left = gIntStack[gIntTop];
               const S64 right = gIntStack[gIntTop - 1];
               gIntStack[--gIntTop] = (left || right) ? 1 : 0;
            }
            NEXT_OP();

         case INT_NOT:
         op_INT_NOT:
            NEED_INT(1);
            gIntStack[gIntTop] = gIntStack[gIntTop] == 0 ? 1 : 0;
            NEXT_OP();
         case FLT_NOT:
         op_FLT_NOT:
            NEED_FLT(1);
            ROOM_INT(1);
            gIntStack[++gIntTop] = gFloatStack[gFloatTop--] == 0 ? 1 : 0;
            NEXT_OP();
         case INT_COMPLEMENT:
         op_INT_COMPLEMENT:
            NEED_INT(1);
            gIntStack[gIntTop] = ~gIntStack[gIntTop];
            NEXT_OP();

         case FLT_ADD:
         op_FLT_ADD:
            NEED_FLT(2);
            gFloatStack[gFloatTop - 1] = gFloatStack[gFloatTop] + gFloatStack[gFloatTop - 1];
            gFloatTop--;
            NEXT_OP();
         case FLT_SUB:
         op_FLT_SUB:
            NEED_FLT(2);
            gFloatStack[gFloatTop - 1] = gFloatStack[gFloatTop] - gFloatStack[gFloatTop - 1];
            gFloatTop--;
            NEXT_OP();
         case FLT_MUL:
         op_FLT_MUL:
            NEED_FLT(2);
            gFloatStack[gFloatTop - 1] = gFloatStack[gFloatTop] * gFloatStack[gFloatTop - 1];
            gFloatTop--;
            NEXT_OP();
         case FLT_DIV:
         op_FLT_DIV:
            NEED_FLT(2);
            gFloatStack[gFloatTop - 1] = gFloatStack[gFloatTop] / gFloatStack[gFloatTop - 1];
            gFloatTop--;
            NEXT_OP();
         case FLT_NEG:
         op_FLT_NEG:
            NEED_FLT(1);
            gFloatStack[gFloatTop] = -gFloatStack[gFloatTop];
            NEXT_OP();

         case VAR_SELECT:
         case VAR_SELECT_ARRAY:
         op_VAR_SELECT:
         {
            StringTableEntry var = op == VAR_SELECT ? wordToIdent(cw[ip++]) : gStringTable->insert(STR.getStringValue());
            curVariable = variables.find(var);
            if (!curVariable)
            {
               if (var[0] == '$')
                  curVariable = gEvalState.globalVars.lookup(var);
               else
                  curVariable = gEvalState.stack.size() ? gEvalState.stack.last()->lookup(var) : nullptr;
               if (curVariable)
                  variables.store(var, curVariable);
               else if (gWarnUndefinedScriptVariables)
                  Con::warnf(Con::Script, "Variable referenced before assignment: %s", var);
            }
            gEvalState.currentVariable = curVariable;
            NEXT_OP();
         }
         case VAR_SELECT_CREATE:
         case VAR_SELECT_ARRAY_CREATE:
         op_VAR_SELECT_CREATE:
         {
            StringTableEntry var =
               op == VAR_SELECT_CREATE ? wordToIdent(cw[ip++]) : gStringTable->insert(STR.getStringValue());
            curVariable = variables.find(var);
            if (!curVariable)
            {
               if (var[0] == '$')
                  curVariable = gEvalState.globalVars.add(var);
               else if (gEvalState.stack.size())
                  curVariable = gEvalState.stack.last()->add(var);
               else
                  Con::warnf(Con::Script, "Accessing local variable in global scope... failed: %s", var);
               if (curVariable)
                  variables.store(var, curVariable);
            }
            gEvalState.currentVariable = curVariable;
            NEXT_OP();
         }
         case VAR_LOAD_INT:
         op_VAR_LOAD_INT:
            ROOM_INT(1);
            gIntStack[++gIntTop] = curVariable ? S64(curVariable->getIntValue()) : 0;
            NEXT_OP();
         case VAR_LOAD_FLT:
         op_VAR_LOAD_FLT:
            ROOM_FLT(1);
            gFloatStack[++gFloatTop] = curVariable ? F64(curVariable->getFloatValue()) : 0.0;
            NEXT_OP();
         case VAR_LOAD_STR:
         op_VAR_LOAD_STR:
            // Numbers are written straight into the string stack, in the console types' "%d" and "%g".
            if (!curVariable)
               STR.setStringValue(EmptyText);
            else if (curVariable->type == VariableDictionary::TypeInternalInt)
               STR.setIntValue(curVariable->getIntValue());
            else if (curVariable->type == VariableDictionary::TypeInternalFloat)
               STR.setFloatValue(F64(curVariable->getFloatValue()));
            else
               STR.setStringValue(curVariable->getStringValue());
            NEXT_OP();
         case VAR_SAVE_INT:
         op_VAR_SAVE_INT:
            NEED_INT(1);
            if (curVariable)
               curVariable->setIntValue(S32(gIntStack[gIntTop]));
            NEXT_OP();
         case VAR_SAVE_FLT:
         op_VAR_SAVE_FLT:
            NEED_FLT(1);
            if (curVariable)
               curVariable->setFloatValue(F32(gFloatStack[gFloatTop]));
            NEXT_OP();
         case VAR_SAVE_STR:
         op_VAR_SAVE_STR:
            if (curVariable)
               curVariable->setStringValue(STR.getStringValue());
            NEXT_OP();

         case OBJ_SELECT:
         op_OBJ_SELECT:
            curObject = objects->findObject(STR.getStringValue());
            NEXT_OP();
         case OBJ_SELECT_NEW:
         op_OBJ_SELECT_NEW:
            curObject = currentNewObject;
            NEXT_OP();
         case FIELD_SELECT:
         op_FIELD_SELECT:
            curField = wordToIdent(cw[ip++]);
            curFieldArray[0] = 0;
            NEXT_OP();
         case FIELD_SELECT_ARRAY:
         op_FIELD_SELECT_ARRAY:
         {
            // The index text is cut at the buffer's size rather than written past it.
            U32 length = STR.getLength();
            if (length > sizeof(curFieldArray) - 1)
               length = sizeof(curFieldArray) - 1;
            Memory::copy(curFieldArray, STR.getStringValue(), length);
            curFieldArray[length] = 0;
            NEXT_OP();
         }
         case FIELD_LOAD_INT:
         op_FIELD_LOAD_INT:
            ROOM_INT(1);
            gIntStack[++gIntTop] = curObject ? S64(U32(ScriptNumbers::toInt(objects->getDataField(curObject, curField, curFieldArray)))) : 0;
            if (gUnwinding && !recoverFromUnwinding())
               goto unwind;
            NEXT_OP();
         case FIELD_LOAD_FLT:
         op_FIELD_LOAD_FLT:
            ROOM_FLT(1);
            gFloatStack[++gFloatTop] = curObject ? ScriptNumbers::toFloat(objects->getDataField(curObject, curField, curFieldArray)) : 0.0;
            if (gUnwinding && !recoverFromUnwinding())
               goto unwind;
            NEXT_OP();
         case FIELD_LOAD_STR:
         op_FIELD_LOAD_STR:
            STR.setStringValue(curObject ? objects->getDataField(curObject, curField, curFieldArray) : EmptyText);
            if (gUnwinding && !recoverFromUnwinding())
               goto unwind;
            NEXT_OP();
         case FIELD_SAVE_INT:
         op_FIELD_SAVE_INT:
            NEED_INT(1);
            STR.setIntValue(S32(gIntStack[gIntTop]));
            if (curObject)
               objects->setDataField(curObject, curField, curFieldArray, STR.getStringValue());
            if (gUnwinding && !recoverFromUnwinding())
               goto unwind;
            NEXT_OP();
         case FIELD_SAVE_FLT:
         op_FIELD_SAVE_FLT:
            NEED_FLT(1);
            STR.setFloatValue(gFloatStack[gFloatTop]);
            if (curObject)
               objects->setDataField(curObject, curField, curFieldArray, STR.getStringValue());
            if (gUnwinding && !recoverFromUnwinding())
               goto unwind;
            NEXT_OP();
         case FIELD_SAVE_STR:
         op_FIELD_SAVE_STR:
            if (curObject)
               objects->setDataField(curObject, curField, curFieldArray, STR.getStringValue());
            if (gUnwinding && !recoverFromUnwinding())
               goto unwind;
            NEXT_OP();

         case STR_TO_INT:
         op_STR_TO_INT:
            ROOM_INT(1);
            gIntStack[++gIntTop] = S64(U32(ScriptNumbers::toInt(STR.getStringValue())));
            NEXT_OP();
         case STR_TO_FLT:
         op_STR_TO_FLT:
            ROOM_FLT(1);
            gFloatStack[++gFloatTop] = ScriptNumbers::toFloat(STR.getStringValue());
            NEXT_OP();
         case STR_DROP:
         op_STR_DROP:
            NEXT_OP();
         case FLT_TO_INT:
         op_FLT_TO_INT:
            NEED_FLT(1);
            ROOM_INT(1);
            gIntStack[++gIntTop] = truncateToS64(gFloatStack[gFloatTop--]);
            NEXT_OP();
         case FLT_TO_STR:
         op_FLT_TO_STR:
            NEED_FLT(1);
            STR.setFloatValue(gFloatStack[gFloatTop--]);
            NEXT_OP();
         case FLT_DROP:
         op_FLT_DROP:
            NEED_FLT(1);
            gFloatTop--;
            NEXT_OP();
         case INT_TO_FLT:
         op_INT_TO_FLT:
            NEED_INT(1);
            ROOM_FLT(1);
            gFloatStack[++gFloatTop] = F64(gIntStack[gIntTop--]);
            NEXT_OP();
         case INT_TO_STR:
         op_INT_TO_STR:
            NEED_INT(1);
            STR.setIntValue(S32(gIntStack[gIntTop--]));
            NEXT_OP();
         case INT_DROP:
         op_INT_DROP:
            NEED_INT(1);
            gIntTop--;
            NEXT_OP();

         case PUSH_INT:
         op_PUSH_INT:
            ROOM_INT(1);
            gIntStack[++gIntTop] = S64(U32(cw[ip++]));
            NEXT_OP();
         case PUSH_FLT:
         op_PUSH_FLT:
            ROOM_FLT(1);
            gFloatStack[++gFloatTop] = curFloats[U32(cw[ip++])];
            NEXT_OP();
         case PUSH_TAG:
         op_PUSH_TAG:
         {
            // Once: the text joins the net string table and is replaced in place by byte 1 and its id.
            cw[instr] = PUSH_STR;
            char* text = curStrings + U32(cw[ip]);
            if (U8(text[0]) != 1)
            {
               U32 id = gTaggedStringHandler(text);
               text[0] = 1;
               Str::format(text + 1, Compiler::TagSlotSize - 1, "%u", id);
            }
            STR.setStringValue(text);
            ip++;
            NEXT_OP();
         }
         case PUSH_STR:
         op_PUSH_STR:
            STR.setStringValue(curStrings + U32(cw[ip++]));
            NEXT_OP();
         case PUSH_IDENT:
         op_PUSH_IDENT:
            STR.setStringValue(wordToIdent(cw[ip++]));
            NEXT_OP();

         case CALL_RESOLVE:
         {
            // A call site whose entry was stored already (the opcode may have been put back by the
            // breakpoint code) runs as CALL.
            if (!(cw[ip + 2] & CallResolvedFlag))
            {
               StringTableEntry fnName = wordToIdent(cw[ip]);
               StringTableEntry fnNamespace = wordToIdent(cw[ip + 1]);
               Namespace::Entry* entry = resolveFunction(fnNamespace, fnName);
               if (!entry)
               {
                  Con::warnf("%s: Unable to find function %s%s%s", getFileLine(instr),
                             fnNamespace ? fnNamespace : "", fnNamespace ? "::" : "", fnName);
                  if (!STR.hasFrame())
                     goto stackDamaged;
                  STR.popFrame();
                  STR.setEmpty();
                  ip += 3;
                  break;
               }
               U32 nsIndex = 0;
               if (fnNamespace)
               {
                  for (U32 i = 0; i < callNamespaces.size() && !nsIndex; i++)
                     if (callNamespaces[i] == fnNamespace)
                        nsIndex = i + 1;
                  if (!nsIndex && callNamespaces.size() < CallNamespaceMask)
                  {
                     callNamespaces.push_back(fnNamespace);
                     nsIndex = callNamespaces.size();
                  }
               }
               cw[ip + 1] = entryToWord(entry);
               cw[ip + 2] = U64(FunctionCall) | CallResolvedFlag | (U64(nsIndex) << CallNamespaceShift) |
                            (U64(Namespace::getSequence()) << 32);
               cw[instr] = CALL;
            }
            [[fallthrough]];
         }
         case CALL:
         op_CALL:
         {
            StringTableEntry fnName = wordToIdent(cw[ip]);
            const U32 callSite = ip;
            const U64 typeWord = cw[ip + 2];
            const U32 callType = U32(typeWord & CallTypeMask);
            ip += 3;

            if (gEvalState.stack.size())
            {
               VariableDictionary* frame = gEvalState.stack.last();
               frame->code = this;
               frame->ip = instr;
            }
            if (!STR.hasFrame())
               goto stackDamaged;
            STR.getArgcArgv(fnName, &callArgc, callArgv, true);

            Namespace::Entry* entry = nullptr;
            SimObject* savedObject = gEvalState.thisObject;
            bool methodCall = false;
            if (callType == FunctionCall)
            {
               if (!(typeWord & CallResolvedFlag))
                  entry = resolveFunction(wordToIdent(cw[callSite + 1]), fnName);
               else
                  entry = wordToEntry(cw[callSite + 1]);
               if (!entry)
               {
                  Con::warnf("%s: Unable to find function %s", getFileLine(instr), fnName);
                  STR.setEmpty();
                  break;
               }
               if ((typeWord & CallResolvedFlag) && U32(typeWord >> 32) != Namespace::getSequence())
               {
                  // Functions or packages changed since this site was resolved: look again.
                  U32 nsIndex = U32((typeWord >> CallNamespaceShift) & CallNamespaceMask);
                  StringTableEntry fnNamespace = nsIndex ? callNamespaces[nsIndex - 1] : nullptr;
                  entry = resolveFunction(fnNamespace, fnName);
                  if (!entry)
                  {
                     Con::warnf("%s: Unable to find function %s%s%s", getFileLine(instr),
                                fnNamespace ? fnNamespace : "", fnNamespace ? "::" : "", fnName);
                     STR.setEmpty();
                     break;
                  }
                  cw[callSite + 1] = entryToWord(entry);
                  cw[callSite + 2] = (typeWord & 0xFFFFFFFFull) | (U64(Namespace::getSequence()) << 32);
               }
            }
            else if (callType == MethodCall)
            {
               SimObject* object = callArgc > 1 ? objects->findObject(callArgv[1]) : nullptr;
               gEvalState.thisObject = object;
               if (!object)
               {
                  Con::warnf("%s: Unable to find object: '%s' attempting to call function '%s'", getFileLine(instr),
                             callArgc > 1 ? callArgv[1] : "", fnName);
                  STR.setEmpty();
                  break;
               }
               Namespace* ns = objects->getNamespace(object);
               entry = ns ? ns->lookup(fnName) : nullptr;
               methodCall = true;
            }
            else
            {
               Namespace* parent = thisNamespace ? thisNamespace->mParent : nullptr;
               entry = parent ? parent->lookup(fnName) : nullptr;
            }

            if (!entry || noCalls)
            {
               if (!noCalls)
               {
                  Con::warnf("%s: Unknown command %s.", getFileLine(instr), fnName);
                  if (methodCall)
                     printObjectChain(objects, gEvalState.thisObject);
               }
               STR.setEmpty();
               break;
            }

            if (entry->mType == Namespace::Entry::ScriptFunctionType)
            {
               const char* ret = EmptyText;
               if (entry->mCode && entry->mFunctionOffset)
                  ret = entry->mCode->exec(entry->mFunctionOffset, fnName, entry->mNamespace, U32(callArgc), callArgv,
                                           false, entry->mPackage, -1);
               STR.setStringValue(ret);
            }
            else if (entry->mType > Namespace::Entry::ScriptFunctionType ||
                     entry->mType == Namespace::Entry::GroupMarker)
            {
               if (!entry->checkArgCount(callArgc, getFileLine(instr)))
                  STR.setEmpty();
               else
               {
                  // Numeric results go straight to the stack the next instruction wants.
                  const U32 next = U32(cw[ip]) & 0xFF;
                  const ConsoleCallback::Result result = entry->mCallback.call(gEvalState.thisObject, callArgc, callArgv);
                  switch (result.kind)
                  {
                     case ConsoleCallback::StringKind:
                        STR.setStringValue(result.text);
                        break;
                     case ConsoleCallback::IntKind:
                     case ConsoleCallback::BoolKind:
                        if (next == STR_TO_INT)
                        {
                           ROOM_INT(1);
                           gIntStack[++gIntTop] = result.intValue;
                           ip++;
                        }
                        else if (next == STR_TO_FLT)
                        {
                           ROOM_FLT(1);
                           gFloatStack[++gFloatTop] = F64(result.intValue);
                           ip++;
                        }
                        else if (next == STR_DROP)
                           ip++;
                        else
                           STR.setIntValue(result.intValue);
                        break;
                     case ConsoleCallback::FloatKind:
                        if (next == STR_TO_INT)
                        {
                           ROOM_INT(1);
                           gIntStack[++gIntTop] = truncateToS64(result.floatValue);
                           ip++;
                        }
                        else if (next == STR_TO_FLT)
                        {
                           ROOM_FLT(1);
                           gFloatStack[++gFloatTop] = result.floatValue;
                           ip++;
                        }
                        else if (next == STR_DROP)
                           ip++;
                        else
                           STR.setFloatValue(result.floatValue);
                        break;
                     case ConsoleCallback::VoidKind:
                        if (next != STR_DROP)
                           Con::warnf("%s: Call to %s in %s uses result of void function call.", getFileLine(instr),
                                      fnName, functionName ? functionName : "");
                        STR.setEmpty();
                        break;
                     case ConsoleCallback::NoCallback:
                        STR.setEmpty();
                        break;
                  }
               }
            }
            else
               STR.setEmpty();

            if (methodCall)
               gEvalState.thisObject = savedObject;
            if (gUnwinding && !recoverFromUnwinding())
               goto unwind;
            NEXT_OP();
         }

         case STR_ADVANCE:
         op_STR_ADVANCE:
            if (!STR.advance())
               goto stackOverflow;
            NEXT_OP();
         case STR_ADVANCE_CHAR:
         op_STR_ADVANCE_CHAR:
            if (!STR.advanceChar(char(cw[ip++])))
               goto stackOverflow;
            NEXT_OP();
         case STR_ADVANCE_COMMA:
         op_STR_ADVANCE_COMMA:
            if (!STR.advanceChar('_'))
               goto stackOverflow;
            NEXT_OP();
         case STR_ADVANCE_NUL:
         case ARG_PUSH:
         op_ARG_PUSH:
            if (!STR.advanceNul())
               goto stackOverflow;
            NEXT_OP();
         case STR_REWIND:
         op_STR_REWIND:
            if (!STR.rewind())
               goto stackDamaged;
            NEXT_OP();
         case STR_TERMINATE_REWIND:
         op_STR_TERMINATE_REWIND:
            if (!STR.rewindTerminate())
               goto stackDamaged;
            NEXT_OP();
         case STR_COMPARE:
         op_STR_COMPARE:
         {
            bool equal;
            ROOM_INT(1);
            if (!STR.compare(equal))
               goto stackDamaged;
            gIntStack[++gIntTop] = equal ? 1 : 0;
            NEXT_OP();
         }
         case ARG_FRAME:
         op_ARG_FRAME:
            if (!STR.pushFrame())
               goto stackOverflow;
            NEXT_OP();

         case BREAKPOINT:
         {
            if (gEvalState.stack.size())
            {
               VariableDictionary* frame = gEvalState.stack.last();
               frame->code = this;
               frame->ip = instr;
            }
            U32 line, original;
            findBreakLine(instr, line, original);
            if (!line || original == BREAKPOINT)
               goto execFinished;
            if (smDebugger)
               smDebugger->executionStopped(this, line);
            op = original;
            goto dispatch;
         }

         case RETURN:
         default:
            goto execFinished;
      }
   }

#undef NEXT_OP

stackOverflow:
   Con::errorf(Con::Script, "%s: Stack overflow: the script stack is full; unwinding the script.", getFileLine(instr));
   gUnwinding = true;
   goto unwind;

stackDamaged:
   Con::errorf(Con::Script, "%s: Stack underflow: damaged code; unwinding the script.", getFileLine(instr));
   gUnwinding = true;

unwind:
   gIntTop = intMark;
   gFloatTop = floatMark;
   STR.restore(stringMark);
   STR.setEmpty();
   gEvalState.thisObject = entryThisObject;
   // An object half made when the script stopped is not left behind.
   if (currentNewObject)
      objects->discardObject(currentNewObject);
   currentNewObject = nullptr;

execFinished:
   if (debuggerFrame && smDebugger)
      smDebugger->popStackFrame();
   while (gEvalState.stack.size() > frameMark)
      gEvalState.popFrame();
   if (argv && gEvalState.traceOn)
      traceLeave(packageName, thisNamespace, functionName, STR.getStringValue());

   smCurrentCodeBlock = savedCodeBlock;
   if (savedCodeBlock && savedCodeBlock != this && savedCodeBlock->name)
      setFileVariables(savedCodeBlock);

   if (!--gExecDepth)
      gUnwinding = false;
   const char* ret = STR.getStringValue();
   decRefCount();
   return ret;
}
