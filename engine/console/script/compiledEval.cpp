// The byte-code interpreter: value stacks, every opcode, calls into scripts and native functions, objects.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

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
#include "platform/platformThread.h"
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

   // Slot 0 is never used: the first push goes to slot 1. The tops point at the top values (kept as
   // pointers: the dispatch loop writes them back and reloads them around every call).
   S64 gIntStack[IntStackSize];
   S64* gIntTop = gIntStack;
   F64 gFloatStack[FloatStackSize];
   F64* gFloatTop = gFloatStack;

   /// Values that fit above the tops.
   inline U32 intRoom()
   {
      return U32(gIntStack + IntStackSize - gIntTop);
   }
   inline U32 floatRoom()
   {
      return U32(gFloatStack + FloatStackSize - gFloatTop);
   }

   /// Nested executions of CodeBlock::exec.
   U32 gExecDepth = 0;
   /// Set when the script stack overflowed: every nested execution returns at once, up to the
   /// outermost one, which goes on with the failed call's result empty.
   bool gUnwinding = false;
   inline void setUnwinding(bool on)
   {
      gUnwinding = on;
      gEvalState.setSlowCalls(ScriptEvalState::SlowForUnwinding, on);
   }

   /// After a call or object operation came back while unwinding: the outermost execution stops
   /// the unwinding and goes on; any other returns too.
   /// (Only gUnwinding: the dispatch loop checks here in many places, and the slow-call word's update
   /// costs it registers there. The word's bit is brought up to date by the next call that sees it,
   /// through slowCallsStay.)
   inline bool recoverFromUnwinding()
   {
      if (gExecDepth > 1)
         return false;
      gUnwinding = false;
      return true;
   }

   /// A call found the slow-call word set: true when a cause stays (the unwinding's bit is cleared
   /// here once the unwinding is over).
   __attribute__((noinline, cold)) bool slowCallsStay()
   {
      if (!gUnwinding)
         gEvalState.setSlowCalls(ScriptEvalState::SlowForUnwinding, false);
      return gEvalState.getSlowCalls() != 0;
   }

   // The call-type word of a resolved function call: the call type, a flag, the index of the call's
   // namespace name in its block and the namespace sequence the cached entry was found at.
   constexpr U64 CallTypeMask = 0x7F;
   /// A resolved function call whose entry, at the sequence the word holds, is a script function of
   /// the call's block with every parameter in a slot: the lean call steps skip those checks.
   /// On a method call site (which keeps its cache's index here, and no sequence): the method the
   /// last call through the general step found may start the lean way (enterMethodCall), so the lean
   /// steps try it.
   constexpr U64 CallLeanFlag = 0x80;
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

   /// "%": no remainder by zero, and none by -1 (the lowest integer over -1 overflows).
   inline S64 intRemainder(S64 left, S64 right)
   {
      return right == 0 || right == -1 ? 0 : left % right;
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

   /// The variables one activation selected already, by interned name. The entries of its frame stay
   /// in place until the frame goes, and the globals until one is removed, which changes the removal
   /// count and empties the cache. A caller's cache waits unchanged while its callee runs with its own.
   class VariableCache
   {
   public:
      VariableCache() : mFilled(0), mRemovals(VariableDictionary::getRemovalCount()) {}

      VariableDictionary::Entry* find(StringTableEntry name)
      {
         if (mRemovals != VariableDictionary::getRemovalCount())
         {
            mFilled = 0;
            mRemovals = VariableDictionary::getRemovalCount();
            return nullptr;
         }
         const U32 index = slotOf(name);
         const Slot& slot = mSlots[index];
         return (mFilled & (1u << index)) && slot.name == name ? slot.entry : nullptr;
      }

      /// The local array element (base, integer index) selected already: the one its name (base and
      /// the index's "%d") would find here, without the name. Kept as the names are.
      VariableDictionary::Entry* findElement(StringTableEntry base, S32 index)
      {
         if (mRemovals != VariableDictionary::getRemovalCount())
         {
            mFilled = 0;
            mRemovals = VariableDictionary::getRemovalCount();
            return nullptr;
         }
         const U32 way = elementWayOf(base, index);
         const Element& element = mElements[way];
         return (mFilled & (ElementBit << way)) && element.base == base && element.index == index
                   ? element.entry
                   : nullptr;
      }

      void storeElement(StringTableEntry base, S32 index, VariableDictionary::Entry* entry)
      {
         const U32 way = elementWayOf(base, index);
         mElements[way] = { base, index, entry };
         mFilled |= ElementBit << way;
      }

      /// Forgets every entry (another activation starts or goes on).
      void reset() { mFilled = 0; }

      void store(StringTableEntry name, VariableDictionary::Entry* entry)
      {
         const U32 index = slotOf(name);
         mSlots[index].name = name;
         mSlots[index].entry = entry;
         mFilled |= 1u << index;
      }

   private:
      enum : U32
      {
         SlotCount = 16,
         ElementWayCount = 8,
         ElementBit = 1u << SlotCount ///< mFilled's bit of element way 0
      };
      static_assert(SlotCount + ElementWayCount <= 32);
      struct Slot
      {
         StringTableEntry name;
         VariableDictionary::Entry* entry;
      };
      struct Element
      {
         StringTableEntry base;
         S32 index;
         VariableDictionary::Entry* entry;
      };

      // An array's consecutive indices take distinct ways.
      static U32 elementWayOf(StringTableEntry base, S32 index)
      {
         return (U32(reinterpret_cast<uintptr_t>(base) >> 4) ^ U32(index)) & (ElementWayCount - 1);
      }

      static U32 slotOf(StringTableEntry name)
      {
         const uintptr_t bits = reinterpret_cast<uintptr_t>(name);
         return U32((bits >> 3) ^ (bits >> 7)) & (SlotCount - 1);
      }

      // Only the slots whose bit is set were stored by this execution (a new cache clears no memory).
      Slot mSlots[SlotCount];
      Element mElements[ElementWayCount];
      U32 mFilled;
      U32 mRemovals;
   };

   /// Global array elements by identifier and integer index ($a[5] is "$a5"): the element's name is
   /// neither made nor interned when the pair was met before. Small non-negative indices of a few
   /// arrays sit in one dense table per array, in index order (as scripts walk them); other pairs in
   /// an open hash table. Entries stay valid until a variable is removed, which empties both, as in
   /// VariableCache.
   class ElementCache
   {
   public:
      VariableDictionary::Entry* find(StringTableEntry base, S32 index)
      {
         if (!stillValid())
            return nullptr;
         if (U32(index) < DenseIndexLimit)
            if (const Dense* dense = findDense(base); dense && U32(index) < dense->entries.size())
               if (VariableDictionary::Entry* entry = dense->entries[U32(index)])
                  return entry;
         if (!mCount)
            return nullptr;
         for (U32 at = slotOf(base, index);; at = (at + 1) & (mSlots.size() - 1))
         {
            const Slot& slot = mSlots[at];
            if (!slot.entry)
               return nullptr;
            if (slot.base == base && slot.index == index)
               return slot.entry;
         }
      }

      void store(StringTableEntry base, S32 index, VariableDictionary::Entry* entry)
      {
         stillValid();
         if (U32(index) < DenseIndexLimit && storeDense(base, U32(index), entry))
            return;
         if ((mCount + 1) * 2 > mSlots.size())
         {
            // Bounded: a full table starts again rather than growing without end.
            if (mSlots.size() >= MaxSlots)
               clearSlots();
            else
               rehash(mSlots.empty() ? InitialSlots : U32(mSlots.size()) * 2);
         }
         U32 at = slotOf(base, index);
         while (mSlots[at].entry)
            at = (at + 1) & (mSlots.size() - 1);
         mSlots[at] = { base, index, entry };
         mCount++;
      }

   private:
      enum : U32
      {
         InitialSlots = 256,
         MaxSlots = 1 << 17,
         DenseIndexLimit = 1 << 16, ///< indices below this may go to a dense table
         MaxDenseArrays = 16,
         MaxDenseEntries = 1 << 20, ///< all dense tables together
      };
      struct Slot
      {
         StringTableEntry base;
         S32 index;
         VariableDictionary::Entry* entry; ///< null: empty
      };
      struct Dense
      {
         StringTableEntry base = nullptr;
         std::vector<VariableDictionary::Entry*> entries; ///< by index; null: not met
      };

      /// False, with everything forgotten, when a variable was removed since the last call.
      bool stillValid()
      {
         if (mRemovals == VariableDictionary::getRemovalCount())
            return true;
         clear();
         mRemovals = VariableDictionary::getRemovalCount();
         return false;
      }
      Dense* findDense(StringTableEntry base)
      {
         if (mLastDense && mLastDense->base == base)
            return mLastDense;
         for (U32 i = 0; i < mDenseCount; i++)
            if (mDense[i].base == base)
               return mLastDense = &mDense[i];
         return nullptr;
      }
      /// False when the pair must go to the hash table (too many arrays, or too many entries).
      bool storeDense(StringTableEntry base, U32 index, VariableDictionary::Entry* entry)
      {
         Dense* dense = findDense(base);
         if (!dense)
         {
            if (mDenseCount == MaxDenseArrays)
               return false;
            dense = mLastDense = &mDense[mDenseCount++];
            dense->base = base;
         }
         if (index >= dense->entries.size())
         {
            const U32 size = std::max<U32>(64, std::bit_ceil(index + 1));
            if (mDenseEntries + size - dense->entries.size() > MaxDenseEntries)
               return false;
            mDenseEntries += size - U32(dense->entries.size());
            dense->entries.resize(size, nullptr);
         }
         dense->entries[index] = entry;
         return true;
      }
      U32 slotOf(StringTableEntry base, S32 index) const
      {
         const U64 bits =
            U64(reinterpret_cast<uintptr_t>(base)) * 0x9E3779B97F4A7C15ull ^ U64(U32(index)) * 0xC2B2AE3D27D4EB4Full;
         return U32(bits >> 32) & (mSlots.size() - 1);
      }
      void clearSlots()
      {
         std::fill(mSlots.begin(), mSlots.end(), Slot{ nullptr, 0, nullptr });
         mCount = 0;
      }
      void clear()
      {
         clearSlots();
         for (U32 i = 0; i < mDenseCount; i++)
         {
            mDense[i].base = nullptr;
            std::vector<VariableDictionary::Entry*>().swap(mDense[i].entries);
         }
         mDenseCount = 0;
         mDenseEntries = 0;
         mLastDense = nullptr;
      }
      void rehash(U32 size)
      {
         std::vector<Slot> old;
         old.swap(mSlots);
         mSlots.assign(size, Slot{ nullptr, 0, nullptr });
         mCount = 0;
         for (const Slot& slot : old)
            if (slot.entry)
               store(slot.base, slot.index, slot.entry);
      }

      std::vector<Slot> mSlots; ///< a power of two in size, at most half full
      U32 mCount = 0;
      U32 mRemovals = 0;
      Dense mDense[MaxDenseArrays];
      U32 mDenseCount = 0;
      U32 mDenseEntries = 0;
      Dense* mLastDense = nullptr;
   };
   ElementCache gElements;

   /// The entries of $Con::File and $Con::Root, found once: every call from one script file into
   /// another sets both on the way in and again on the way out. An entry stays in place until a
   /// variable is removed, and names the same variable while the string table is the same.
   struct FileVariables
   {
      StringTableEntry fileName = nullptr;
      StringTableEntry rootName = nullptr;
      VariableDictionary::Entry* file = nullptr;
      VariableDictionary::Entry* root = nullptr;
      U32 removals = 0;
   };
   FileVariables gFileVariables;

   /// The last few texts set into one of the two and the entries they were interned as.
   struct KeptTexts
   {
      static constexpr U32 Count = 8;
      const char* text[Count] = {};
      StringTableEntry entry[Count] = {};
      U32 next = 0;
   };
   KeptTexts gKeptFiles;
   KeptTexts gKeptRoots;
   U32 gKeptTable = 0;

   /// Sets one of the two. Bound as a TypeString, a set stores the string table's entry for the
   /// text: for the same text (a string-table text or a literal, neither of which changes) and the
   /// same table that is the same entry every time (the first equal without case, and entries stay
   /// in their order), so a text set before is stored without interning it again.
   void setFileVariable(VariableDictionary::Entry* entry, const char* text, KeptTexts& kept)
   {
      if (entry->type != TypeString)
      {
         entry->setStringValue(text);
         return;
      }
      StringTableEntry& slot = *static_cast<StringTableEntry*>(entry->getBoundAddress());
      for (U32 i = 0; i < KeptTexts::Count; i++)
      {
         if (kept.text[i] == text)
         {
            slot = kept.entry[i];
            return;
         }
      }
      entry->setStringValue(text);
      kept.text[kept.next] = text;
      kept.entry[kept.next] = slot;
      kept.next = (kept.next + 1) % KeptTexts::Count;
   }

   void setFileVariables(const CodeBlock* block)
   {
      static thread_local StringTable::Name fileName("$Con::File");
      static thread_local StringTable::Name rootName("$Con::Root");
      const StringTableEntry file = fileName.get();
      const StringTableEntry root = rootName.get();
      FileVariables& cached = gFileVariables;
      if (cached.fileName != file || cached.rootName != root || cached.removals != VariableDictionary::getRemovalCount())
      {
         // Found (or made) in the order the two are set.
         cached.file = gEvalState.globalVars.add(file);
         cached.root = gEvalState.globalVars.add(root);
         cached.fileName = file;
         cached.rootName = root;
         cached.removals = VariableDictionary::getRemovalCount();
         gKeptTable = 0;
      }
      if (gKeptTable != gStringTable->getSerial())
      {
         gKeptFiles = KeptTexts();
         gKeptRoots = KeptTexts();
         gKeptTable = gStringTable->getSerial();
      }
      // As VariableDictionary::setValue writes them.
      setFileVariable(cached.file, block->name ? block->name : "", gKeptFiles);
      setFileVariable(cached.root, block->modPath ? block->modPath : "", gKeptRoots);
   }

   /// "[package]" before traced function names.
   U32 formatTracePrefix(char* buffer, U32 size, const char* verb, StringTableEntry package)
   {
      if (package)
         return U32(Str::format(buffer, size, "%s[%s]", verb, package));
      return U32(Str::format(buffer, size, "%s", verb));
   }

   void traceEnter(StringTableEntry package, Namespace* ns, const char* functionName, U32 bound, const char** argv)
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
            Str::format(buffer + used, sizeof(buffer) - used, "%s::%s() - return %s", ns->mName, functionName, result);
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
      Con::warnf("  Object %s(%d) %s", name ? name : "", S32(objects->getId(object)), chain);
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
      bool execCompiled(StringTableEntry fileName, Stream& stream, bool noCalls, const char** damage) override
      {
         return CodeBlock::execCompiled(fileName, stream, noCalls, damage);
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
// Fused instructions
//
// At load time (CodeBlock::prepareCode) a few common runs of file instructions get one in-memory
// opcode: the opcode word of the run's first instruction is replaced, every other word stays as it
// was. So a jump into the middle of a run and the compiled-file writer (which works from the
// compiler's output) see the original code, and a breakpoint on a run's first instruction runs the
// whole run. A run never spans a line start, so a breakpoint on any line is still met. Fused opcodes
// live above INVALID and never reach a file.
//
//    KAVREL_FUSED(name, parts...)      up to thirteen file instructions, in order
//
// The runs that start with one opcode are tried longest first, then in the list's order.
#define KAVREL_FUSED_COMPARE_VARS(cmp, jump) \
   KAVREL_FUSED(VARS_##cmp##_##jump, VAR_SELECT, VAR_LOAD_FLT, VAR_SELECT, VAR_LOAD_FLT, cmp, jump##_INT)
#define KAVREL_FUSED_COMPARE_CONST(cmp, jump) \
   KAVREL_FUSED(CONST_##cmp##_##jump, PUSH_FLT, VAR_SELECT, VAR_LOAD_FLT, cmp, jump##_INT)
/// Every comparison with both branch forms, as runs of `fused`.
#define KAVREL_FUSED_COMPARISONS(fused)                                                                        \
   fused(CMP_EQ, JUMP_IF_NOT) fused(CMP_GT, JUMP_IF_NOT) fused(CMP_GE, JUMP_IF_NOT) fused(CMP_LT, JUMP_IF_NOT) \
      fused(CMP_LE, JUMP_IF_NOT) fused(CMP_NE, JUMP_IF_NOT) fused(CMP_EQ, JUMP_IF) fused(CMP_GT, JUMP_IF)      \
         fused(CMP_GE, JUMP_IF) fused(CMP_LT, JUMP_IF) fused(CMP_LE, JUMP_IF) fused(CMP_NE, JUMP_IF)
/// A loop's step by a constant and its test between two variables (the for loop's end).
#define KAVREL_FUSED_STEP_COMPARE_VARS(step, cmp)                                                              \
   KAVREL_FUSED(STEP_##step##_VARS_##cmp##_JUMP_IF, PUSH_FLT, VAR_SELECT_CREATE, VAR_LOAD_FLT, FLT_##step,     \
                VAR_SAVE_FLT, FLT_DROP, VAR_SELECT, VAR_LOAD_FLT, VAR_SELECT, VAR_LOAD_FLT, cmp, JUMP_IF_INT)
#define KAVREL_FUSED_STEP_COMPARISONS(step)                                                                    \
   KAVREL_FUSED_STEP_COMPARE_VARS(step, CMP_EQ) KAVREL_FUSED_STEP_COMPARE_VARS(step, CMP_GT)                 \
      KAVREL_FUSED_STEP_COMPARE_VARS(step, CMP_GE) KAVREL_FUSED_STEP_COMPARE_VARS(step, CMP_LT)              \
         KAVREL_FUSED_STEP_COMPARE_VARS(step, CMP_LE) KAVREL_FUSED_STEP_COMPARE_VARS(step, CMP_NE)
/// A statement `%a = %b <operation> %c;`.
#define KAVREL_FUSED_VARS_OPERATION_SAVE(operation)                                                           \
   KAVREL_FUSED(VARS_FLT_##operation##_SAVE_DROP, VAR_SELECT, VAR_LOAD_FLT, VAR_SELECT, VAR_LOAD_FLT,         \
                FLT_##operation, VAR_SELECT_CREATE, VAR_SAVE_FLT, FLT_DROP)
/// A statement `%a = (%b <operation> <value>) % <divisor>;`, the divisor pushed first.
#define KAVREL_FUSED_VAR_OPERATION_MOD_SAVE(operation)                                                        \
   KAVREL_FUSED(VAR_FLT_##operation##_MOD_SAVE_DROP, VAR_SELECT, VAR_LOAD_FLT, FLT_##operation, FLT_TO_INT,   \
                INT_MOD, VAR_SELECT_CREATE, VAR_SAVE_INT, INT_DROP)
/// A statement `%a = (%b <operation> %c * k) % <divisor>;` from the divisor's push on.
#define KAVREL_FUSED_VAR_SCALED_MOD_SAVE(operation)                                                           \
   KAVREL_FUSED(VAR_FLT_##operation##_SCALED_MOD_SAVE_DROP, PUSH_INT, PUSH_FLT, VAR_SELECT, VAR_LOAD_FLT,     \
                FLT_MUL, VAR_SELECT, VAR_LOAD_FLT, FLT_##operation, FLT_TO_INT, INT_MOD, VAR_SELECT_CREATE,   \
                VAR_SAVE_INT, INT_DROP)
/// A field through an id a local holds as the left operand of a float operation.
#define KAVREL_FUSED_FIELD_OF_LOCAL_OPERATION(operation)                                                      \
   KAVREL_FUSED(FIELD_OF_LOCAL_FLT_##operation, VAR_SELECT, VAR_LOAD_STR, OBJ_SELECT, FIELD_SELECT,           \
                FIELD_LOAD_FLT, FLT_##operation)
#define KAVREL_FUSED_LIST                                                                                     \
   KAVREL_FUSED_STEP_COMPARISONS(ADD)                                                                         \
   KAVREL_FUSED_STEP_COMPARISONS(SUB)                                                                         \
   KAVREL_FUSED_COMPARISONS(KAVREL_FUSED_COMPARE_VARS)                                                        \
   KAVREL_FUSED_COMPARISONS(KAVREL_FUSED_COMPARE_CONST)                                                       \
   KAVREL_FUSED_VARS_OPERATION_SAVE(ADD)                                                                      \
   KAVREL_FUSED_VARS_OPERATION_SAVE(SUB)                                                                      \
   KAVREL_FUSED_VARS_OPERATION_SAVE(MUL)                                                                      \
   KAVREL_FUSED_VARS_OPERATION_SAVE(DIV)                                                                      \
   KAVREL_FUSED(STEP_VAR_FLT_ADD, PUSH_FLT, VAR_SELECT_CREATE, VAR_LOAD_FLT, FLT_ADD, VAR_SAVE_FLT, FLT_DROP) \
   KAVREL_FUSED(STEP_VAR_FLT_SUB, PUSH_FLT, VAR_SELECT_CREATE, VAR_LOAD_FLT, FLT_SUB, VAR_SAVE_FLT, FLT_DROP) \
   KAVREL_FUSED(UPDATE_VAR_FLT_ADD, VAR_SELECT_CREATE, VAR_LOAD_FLT, FLT_ADD, VAR_SAVE_FLT, FLT_DROP)         \
   KAVREL_FUSED(UPDATE_VAR_FLT_SUB, VAR_SELECT_CREATE, VAR_LOAD_FLT, FLT_SUB, VAR_SAVE_FLT, FLT_DROP)         \
   KAVREL_FUSED(UPDATE_VAR_FLT_MUL, VAR_SELECT_CREATE, VAR_LOAD_FLT, FLT_MUL, VAR_SAVE_FLT, FLT_DROP)         \
   KAVREL_FUSED(UPDATE_VAR_FLT_DIV, VAR_SELECT_CREATE, VAR_LOAD_FLT, FLT_DIV, VAR_SAVE_FLT, FLT_DROP)         \
   KAVREL_FUSED(CONST_VAR_FLT_ADD, PUSH_FLT, VAR_SELECT, VAR_LOAD_FLT, FLT_ADD)                               \
   KAVREL_FUSED(CONST_VAR_FLT_SUB, PUSH_FLT, VAR_SELECT, VAR_LOAD_FLT, FLT_SUB)                               \
   KAVREL_FUSED(CONST_VAR_FLT_MUL, PUSH_FLT, VAR_SELECT, VAR_LOAD_FLT, FLT_MUL)                               \
   KAVREL_FUSED(CONST_VAR_FLT_DIV, PUSH_FLT, VAR_SELECT, VAR_LOAD_FLT, FLT_DIV)                               \
   KAVREL_FUSED(LOAD_VAR_FLT_ADD, VAR_SELECT, VAR_LOAD_FLT, FLT_ADD)                                          \
   KAVREL_FUSED(LOAD_VAR_FLT_SUB, VAR_SELECT, VAR_LOAD_FLT, FLT_SUB)                                          \
   KAVREL_FUSED(LOAD_VAR_FLT_MUL, VAR_SELECT, VAR_LOAD_FLT, FLT_MUL)                                          \
   KAVREL_FUSED(LOAD_VAR_FLT_DIV, VAR_SELECT, VAR_LOAD_FLT, FLT_DIV)                                          \
   KAVREL_FUSED(CALL_VAR1, ARG_FRAME, VAR_SELECT, VAR_LOAD_STR, ARG_PUSH, CALL_RESOLVE)                       \
   KAVREL_FUSED(CALL_METHOD_VARS1, ARG_FRAME, VAR_SELECT, VAR_LOAD_STR, ARG_PUSH, CALL)                       \
   KAVREL_FUSED(CALL_METHOD_VARS2, ARG_FRAME, VAR_SELECT, VAR_LOAD_STR, ARG_PUSH, VAR_SELECT, VAR_LOAD_STR,   \
                ARG_PUSH, CALL)                                                                               \
   KAVREL_FUSED(CALL_METHOD_VARS3, ARG_FRAME, VAR_SELECT, VAR_LOAD_STR, ARG_PUSH, VAR_SELECT, VAR_LOAD_STR,   \
                ARG_PUSH, VAR_SELECT, VAR_LOAD_STR, ARG_PUSH, CALL)                                           \
   KAVREL_FUSED(ARG_FRAME_PUSH_VAR, ARG_FRAME, VAR_SELECT, VAR_LOAD_STR, ARG_PUSH)                            \
   KAVREL_FUSED(CALL_METHOD_LAST_VAR, VAR_SELECT, VAR_LOAD_STR, ARG_PUSH, CALL)                               \
   KAVREL_FUSED(CALL_METHOD_FIELD_VAR, ARG_FRAME, VAR_SELECT, VAR_LOAD_STR, OBJ_SELECT, FIELD_SELECT,          \
                FIELD_LOAD_STR, ARG_PUSH, VAR_SELECT, VAR_LOAD_STR, ARG_PUSH, CALL)                           \
   KAVREL_FUSED(ARG_PUSH_VAR, VAR_SELECT, VAR_LOAD_STR, ARG_PUSH)                                             \
   KAVREL_FUSED(RETURN_VAR, VAR_SELECT, VAR_LOAD_STR, RETURN)                                                 \
   KAVREL_FUSED(RETURN_INT, INT_TO_STR, RETURN)                                                               \
   KAVREL_FUSED(RETURN_FLT, FLT_TO_STR, RETURN)                                                               \
   KAVREL_FUSED(RETURN_RESULT_ADD, STR_TO_FLT, FLT_ADD, FLT_TO_STR, RETURN)                                   \
   KAVREL_FUSED(RETURN_FLT_TO_INT_MOD, FLT_TO_INT, INT_MOD, INT_TO_STR, RETURN)                               \
   KAVREL_FUSED(RETURN_FLT_ADD_TO_INT_MOD, FLT_ADD, FLT_TO_INT, INT_MOD, INT_TO_STR, RETURN)                  \
   KAVREL_FUSED(LOAD_VAR_INT, VAR_SELECT, VAR_LOAD_INT)                                                       \
   KAVREL_FUSED(LOAD_VAR_FLT, VAR_SELECT, VAR_LOAD_FLT)                                                       \
   KAVREL_FUSED(LOAD_VAR_STR, VAR_SELECT, VAR_LOAD_STR)                                                       \
   KAVREL_FUSED(LOAD_NEW_VAR_INT, VAR_SELECT_CREATE, VAR_LOAD_INT)                                            \
   KAVREL_FUSED(LOAD_NEW_VAR_FLT, VAR_SELECT_CREATE, VAR_LOAD_FLT)                                            \
   KAVREL_FUSED(SAVE_VAR_INT_DROP, VAR_SELECT_CREATE, VAR_SAVE_INT, INT_DROP)                                 \
   KAVREL_FUSED(SAVE_VAR_FLT_DROP, VAR_SELECT_CREATE, VAR_SAVE_FLT, FLT_DROP)                                 \
   KAVREL_FUSED(SAVE_VAR_STR_DROP, VAR_SELECT_CREATE, VAR_SAVE_STR, STR_DROP)                                 \
   KAVREL_FUSED(SAVE_IDENT_VAR_DROP, PUSH_IDENT, VAR_SELECT_CREATE, VAR_SAVE_STR, STR_DROP)                   \
   KAVREL_FUSED(SAVE_VAR_INT, VAR_SELECT_CREATE, VAR_SAVE_INT)                                                \
   KAVREL_FUSED(SAVE_VAR_FLT, VAR_SELECT_CREATE, VAR_SAVE_FLT)                                                \
   KAVREL_FUSED(SAVE_VAR_STR, VAR_SELECT_CREATE, VAR_SAVE_STR)                                                \
   KAVREL_FUSED(SAVE_INT_DROP, VAR_SAVE_INT, INT_DROP)                                                        \
   KAVREL_FUSED(SAVE_FLT_DROP, VAR_SAVE_FLT, FLT_DROP)                                                        \
   KAVREL_FUSED(ARG_PUSH_INT, INT_TO_STR, ARG_PUSH)                                                           \
   KAVREL_FUSED(PUSH_IDENT_ADVANCE, PUSH_IDENT, STR_ADVANCE)                                                  \
   KAVREL_FUSED(PUSH_INT_FLT, PUSH_INT, PUSH_FLT)                                                             \
   KAVREL_FUSED(SAVE_INT_ELEMENT_INT_DROP, INT_TO_STR, STR_REWIND, VAR_SELECT_ARRAY_CREATE, VAR_SAVE_INT,     \
                INT_DROP)                                                                                     \
   KAVREL_FUSED(SAVE_INT_ELEMENT_FLT_DROP, INT_TO_STR, STR_REWIND, VAR_SELECT_ARRAY_CREATE, VAR_SAVE_FLT,     \
                FLT_DROP)                                                                                     \
   KAVREL_FUSED(LOAD_INT_ELEMENT_INT, INT_TO_STR, STR_REWIND, VAR_SELECT_ARRAY, VAR_LOAD_INT)                 \
   KAVREL_FUSED(LOAD_INT_ELEMENT_FLT, INT_TO_STR, STR_REWIND, VAR_SELECT_ARRAY, VAR_LOAD_FLT)                 \
   KAVREL_FUSED(LOAD_INT_ELEMENT_STR, INT_TO_STR, STR_REWIND, VAR_SELECT_ARRAY, VAR_LOAD_STR)                 \
   KAVREL_FUSED(ARG_PUSH_INT_ELEMENT, INT_TO_STR, STR_REWIND, VAR_SELECT_ARRAY, VAR_LOAD_STR, ARG_PUSH)       \
   KAVREL_FUSED(SELECT_NEW_INT_ELEMENT, INT_TO_STR, STR_REWIND, VAR_SELECT_ARRAY_CREATE)                      \
   KAVREL_FUSED(SELECT_ELEMENT, STR_REWIND, VAR_SELECT_ARRAY)                                                 \
   KAVREL_FUSED(SELECT_NEW_ELEMENT, STR_REWIND, VAR_SELECT_ARRAY_CREATE)                                      \
   KAVREL_FUSED_VAR_SCALED_MOD_SAVE(ADD)                                                                      \
   KAVREL_FUSED_VAR_SCALED_MOD_SAVE(SUB)                                                                      \
   KAVREL_FUSED(CONST_VAR_INT_MOD, PUSH_INT, VAR_SELECT, VAR_LOAD_INT, INT_MOD)                               \
   KAVREL_FUSED(ARG_PUSH_FLT, FLT_TO_STR, ARG_PUSH)                                                           \
   KAVREL_FUSED(ARG_PUSH_IDENT, PUSH_IDENT, ARG_PUSH)                                                         \
   KAVREL_FUSED(ARG_PUSH_FIELD, FIELD_LOAD_STR, ARG_PUSH)                                                     \
   KAVREL_FUSED(FLT_TO_INT_MOD_SAVE_VAR_DROP, FLT_TO_INT, INT_MOD, VAR_SELECT_CREATE, VAR_SAVE_INT, INT_DROP)   \
   KAVREL_FUSED_VAR_OPERATION_MOD_SAVE(ADD)                                                                   \
   KAVREL_FUSED_VAR_OPERATION_MOD_SAVE(SUB)                                                                   \
   KAVREL_FUSED_VAR_OPERATION_MOD_SAVE(MUL)                                                                   \
   KAVREL_FUSED_VAR_OPERATION_MOD_SAVE(DIV)                                                                   \
   KAVREL_FUSED(INT_MOD_SAVE_VAR_DROP, INT_MOD, VAR_SELECT_CREATE, VAR_SAVE_INT, INT_DROP)                    \
   KAVREL_FUSED(FLT_TO_INT_MOD, FLT_TO_INT, INT_MOD)                                                          \
   KAVREL_FUSED(CMP_EQ_JUMP_IF_NOT, CMP_EQ, JUMP_IF_NOT_INT)                                                  \
   KAVREL_FUSED(CMP_GT_JUMP_IF_NOT, CMP_GT, JUMP_IF_NOT_INT)                                                  \
   KAVREL_FUSED(CMP_GE_JUMP_IF_NOT, CMP_GE, JUMP_IF_NOT_INT)                                                  \
   KAVREL_FUSED(CMP_LT_JUMP_IF_NOT, CMP_LT, JUMP_IF_NOT_INT)                                                  \
   KAVREL_FUSED(CMP_LE_JUMP_IF_NOT, CMP_LE, JUMP_IF_NOT_INT)                                                  \
   KAVREL_FUSED(CMP_NE_JUMP_IF_NOT, CMP_NE, JUMP_IF_NOT_INT)                                                  \
   KAVREL_FUSED(CMP_EQ_JUMP_IF, CMP_EQ, JUMP_IF_INT)                                                          \
   KAVREL_FUSED(CMP_GT_JUMP_IF, CMP_GT, JUMP_IF_INT)                                                          \
   KAVREL_FUSED(CMP_GE_JUMP_IF, CMP_GE, JUMP_IF_INT)                                                          \
   KAVREL_FUSED(CMP_LT_JUMP_IF, CMP_LT, JUMP_IF_INT)                                                          \
   KAVREL_FUSED(CMP_LE_JUMP_IF, CMP_LE, JUMP_IF_INT)                                                          \
   KAVREL_FUSED(CMP_NE_JUMP_IF, CMP_NE, JUMP_IF_INT)                                                          \
   KAVREL_FUSED(SAVE_INT_FIELD_OF_LOCAL_DROP, INT_TO_STR, STR_ADVANCE, VAR_SELECT, VAR_LOAD_STR, OBJ_SELECT,  \
                FIELD_SELECT, STR_TERMINATE_REWIND, FIELD_SAVE_STR, STR_DROP)                                 \
   KAVREL_FUSED(SAVE_FIELD_OF_LOCAL, STR_ADVANCE, VAR_SELECT, VAR_LOAD_STR, OBJ_SELECT, FIELD_SELECT,        \
                STR_TERMINATE_REWIND, FIELD_SAVE_STR)                                                         \
   KAVREL_FUSED(ARG_PUSH_FIELD_OF_LOCAL, VAR_SELECT, VAR_LOAD_STR, OBJ_SELECT, FIELD_SELECT, FIELD_LOAD_STR,  \
                ARG_PUSH)                                                                                     \
   KAVREL_FUSED_FIELD_OF_LOCAL_OPERATION(ADD)                                                                 \
   KAVREL_FUSED_FIELD_OF_LOCAL_OPERATION(SUB)                                                                 \
   KAVREL_FUSED_FIELD_OF_LOCAL_OPERATION(MUL)                                                                 \
   KAVREL_FUSED_FIELD_OF_LOCAL_OPERATION(DIV)                                                                 \
   KAVREL_FUSED(LOAD_FIELD_OF_LOCAL_INT, VAR_SELECT, VAR_LOAD_STR, OBJ_SELECT, FIELD_SELECT, FIELD_LOAD_INT)  \
   KAVREL_FUSED(LOAD_FIELD_OF_LOCAL_FLT, VAR_SELECT, VAR_LOAD_STR, OBJ_SELECT, FIELD_SELECT, FIELD_LOAD_FLT)  \
   KAVREL_FUSED(LOAD_FIELD_OF_LOCAL_STR, VAR_SELECT, VAR_LOAD_STR, OBJ_SELECT, FIELD_SELECT, FIELD_LOAD_STR)  \
   KAVREL_FUSED(SELECT_FIELD_OF_LOCAL, VAR_SELECT, VAR_LOAD_STR, OBJ_SELECT, FIELD_SELECT)

namespace
{
   enum FusedInstructions : U32
   {
      FusedBefore = INVALID,
#define KAVREL_FUSED(name, ...) name,
      KAVREL_FUSED_LIST
#undef KAVREL_FUSED
      // A number-argument call (see findNumberCall): its ARG_FRAME, each FLT_TO_STR of an
      // argument, and its CALL_RESOLVE with the number of arguments.
      NUMBER_ARGS,
      FLT_ARG_KEPT,
      CALL_FLT_ARGS0,
      CALL_FLT_ARGS4 = CALL_FLT_ARGS0 + 4,
      // A number-argument call of one argument `%var + constant` or `%var - constant` (its frame's
      // word in place of NUMBER_ARGS): an integer variable's result is bound without the float stack.
      CALL_VAR_CONST_ADD1,
      CALL_VAR_CONST_SUB1,
      FusedEnd,
   };
   /// The most arguments a number-argument call passes on the float stack.
   constexpr U32 MaxNumberArgs = 4;
   static_assert(CALL_FLT_ARGS0 + MaxNumberArgs == CALL_FLT_ARGS4, "a call opcode for every argument count");
   /// The dispatch table's size: every opcode word is masked to it.
   constexpr U32 DispatchSize = 256;
   static_assert(FusedEnd <= DispatchSize, "the dispatch table holds every opcode");

   constexpr U32 MaxFusedParts = 13;
   struct FusedRun
   {
      U32 name;
      U32 parts[MaxFusedParts]; ///< INVALID after the last part

      template <class... Parts> constexpr FusedRun(U32 fused, Parts... run) : name(fused), parts{ U32(run)... }
      {
         static_assert(sizeof...(Parts) >= 2 && sizeof...(Parts) <= MaxFusedParts, "a run has two to thirteen parts");
         for (U32 i = sizeof...(Parts); i < MaxFusedParts; i++)
            parts[i] = INVALID;
      }
   };
   constexpr FusedRun FusedRuns[] = {
#define KAVREL_FUSED(name, ...) FusedRun(name, __VA_ARGS__),
      KAVREL_FUSED_LIST
#undef KAVREL_FUSED
   };
   constexpr U32 FusedRunCount = sizeof(FusedRuns) / sizeof(FusedRuns[0]);

   constexpr U32 fusedRunLength(const FusedRun& run)
   {
      U32 length = 0;
      while (length < MaxFusedParts && run.parts[length] != INVALID)
         length++;
      return length;
   }

   /// The runs that start with each file opcode, longest first and then in the list's order (which
   /// decides between two runs that both match): the runs of `op` are
   /// FusedRuns[order[first[op]] .. order[first[op + 1]]).
   struct FusedRunIndex
   {
      U16 first[INVALID + 2];
      U16 order[FusedRunCount];

      constexpr FusedRunIndex() : first{}, order{}
      {
         U32 at = 0;
         for (U32 op = 0; op <= INVALID; op++)
         {
            first[op] = U16(at);
            for (U32 length = MaxFusedParts; length >= 2; length--)
               for (U32 i = 0; i < FusedRunCount; i++)
                  if (FusedRuns[i].parts[0] == op && fusedRunLength(FusedRuns[i]) == length)
                     order[at++] = U16(i);
         }
         first[INVALID + 1] = U16(at);
      }
   };
   constexpr FusedRunIndex FusedRunsByOp;

   /// Words of a file instruction (its opcode and fixed operands).
   inline U32 instructionWords(U32 op, const CodeWord* code, U32 ip)
   {
      if (op == FUNC_DECL)
         return Operands::FUNC_DECL::Words + U32(code[ip + Operands::FUNC_DECL::ParamCount]);
      return 1 + opcodeInfo(op)->operandCount;
   }

   /// The three comparisons, with the NaN rule: an unordered pair counts as equal and as less.
   inline bool compareEq(F64 left, F64 right)
   {
      return !(left < right) && !(left > right);
   }
   inline bool compareGt(F64 left, F64 right)
   {
      return left > right;
   }
   inline bool compareGe(F64 left, F64 right)
   {
      return left >= right;
   }
   inline bool compareLt(F64 left, F64 right)
   {
      return !(left >= right);
   }
   inline bool compareLe(F64 left, F64 right)
   {
      return !(left > right);
   }
   inline bool compareNe(F64 left, F64 right)
   {
      return (left < right) || (left > right);
   }

   /// File instructions an argument of a number-argument call may be made of: they work on the
   /// value stacks and the selected variable only, never on the string stack, and call nothing.
   bool isNumberArgPart(U32 op)
   {
      switch (op)
      {
         case PUSH_INT:
         case PUSH_FLT:
         case VAR_SELECT:
         case VAR_LOAD_INT:
         case VAR_LOAD_FLT:
         case CMP_EQ:
         case CMP_GT:
         case CMP_GE:
         case CMP_LT:
         case CMP_LE:
         case CMP_NE:
         case INT_XOR:
         case INT_MOD:
         case INT_AND:
         case INT_OR:
         case INT_NOT:
         case FLT_NOT:
         case INT_COMPLEMENT:
         case INT_SHR:
         case INT_SHL:
         case LOGIC_AND:
         case LOGIC_OR:
         case FLT_ADD:
         case FLT_SUB:
         case FLT_MUL:
         case FLT_DIV:
         case FLT_NEG:
         case FLT_TO_INT:
         case INT_TO_FLT:
            return true;
         default:
            return false;
      }
   }

   /// A function call whose arguments are all numbers made without the string stack: ARG_FRAME,
   /// then for each of at most MaxNumberArgs arguments a run of number instructions ending in
   /// FLT_TO_STR and ARG_PUSH, then CALL_RESOLVE. In memory the frame is not opened and the
   /// arguments stay on the float stack: the call binds them to its callee's slots as the integers
   /// their texts would be, or, when it cannot, makes the frame the left-out instructions would
   /// have made and calls the usual way.
   struct NumberCall
   {
      U32 frame;                 ///< the ARG_FRAME
      U32 args[MaxNumberArgs];   ///< each argument's FLT_TO_STR
      U32 count;                 ///< arguments
      U32 call;                  ///< the CALL_RESOLVE
   };

   /// What prepareCode knows of each code word, as bits.
   enum CodeMark : U8
   {
      LineStartMark = 1,    ///< a line's first instruction
      JumpTargetMark = 2,   ///< a jump's target
      InNumberCallMark = 4, ///< an instruction a number-argument call replaces
   };

   /// The number-argument call whose ARG_FRAME is at `at`, if it is one. Nothing after its first
   /// instruction may be a boundary (a line start or a jump target), so that every path into it
   /// runs all of it.
   bool findNumberCall(const CodeWord* code, U32 codeSize, U32 at, const Vector<U8>& marks, NumberCall& call)
   {
      auto boundary = [&](U32 ip) { return (marks[ip] & (LineStartMark | JumpTargetMark)) != 0; };
      call.frame = at;
      call.count = 0;
      U32 ip = at + 1;
      for (;;)
      {
         if (ip >= codeSize || boundary(ip))
            return false;
         if (U32(code[ip]) == CALL_RESOLVE)
         {
            call.call = ip;
            return true;
         }
         if (call.count == MaxNumberArgs)
            return false;
         U32 parts = 0;
         while (ip < codeSize && !boundary(ip) && isNumberArgPart(U32(code[ip])))
         {
            ip += instructionWords(U32(code[ip]), code, ip);
            parts++;
         }
         if (!parts || ip + 1 >= codeSize || boundary(ip) || boundary(ip + 1) || U32(code[ip]) != FLT_TO_STR ||
             U32(code[ip + 1]) != ARG_PUSH)
            return false;
         call.args[call.count++] = ip;
         ip += 2;
      }
   }

   /// The distinct local names of one function body (or of the top-level code) in the order they
   /// first appear, each one's slot its place there; found by name through an open-addressed index
   /// of slots (at most half full).
   struct LocalNumbering
   {
      Vector<StringTableEntry> names;
      Vector<U16> index;

      /// The name's slot, numbered now when it is new; NoLocalSlot once every slot number is taken.
      U16 slotOf(StringTableEntry name)
      {
         if (index.size() < 2 * (names.size() + 1))
         {
            const U32 size = getMax(U32(16), U32(index.size()) * 2);
            index.setSize(size);
            for (U32 i = 0; i < size; i++)
               index[i] = CodeBlock::NoLocalSlot;
            for (U32 i = 0; i < names.size(); i++)
               index[indexAt(names[i])] = U16(i);
         }
         const U32 entry = indexAt(name);
         if (index[entry] != CodeBlock::NoLocalSlot)
            return index[entry];
         if (names.size() >= CodeBlock::NoLocalSlot)
            return CodeBlock::NoLocalSlot;
         index[entry] = U16(names.size());
         names.push_back(name);
         return index[entry];
      }

      /// Forgets every name (the index keeps its size).
      void clear()
      {
         // Newest first: the names each one passed on its way in are still there to be passed.
         for (U32 i = names.size(); i-- > 0;)
            index[indexAt(names[i])] = CodeBlock::NoLocalSlot;
         names.clear();
      }

   private:
      U32 indexAt(StringTableEntry name) const
      {
         const U32 mask = index.size() - 1;
         U32 at = U32((reinterpret_cast<uintptr_t>(name) >> 3) * 2654435761u) & mask;
         while (index[at] != CodeBlock::NoLocalSlot && names[index[at]] != name)
            at = (at + 1) & mask;
         return at;
      }
   };
}

void CodeBlock::prepareCode()
{
   if (!code || !codeSize)
      return;
   // Line starts: no run may reach past its first instruction into one. Number-argument calls
   // also reach past no jump target, and their in-memory opcodes take the place of others than
   // the first, which no other run may then include.
   Vector<U8> marks(codeSize);
   marks.setSize(codeSize);
   Memory::set(marks.address(), 0, codeSize);
   for (U32 i = 0; i < lineBreakPairCount; i++)
      if (lineBreakPairs[i * 2 + 1] < codeSize)
         marks[lineBreakPairs[i * 2 + 1]] |= LineStartMark;
   for (U32 ip = 0; ip < codeSize;)
   {
      const U32 op = U32(code[ip]);
      if (op > INVALID)
         break;
      const OpcodeInfo* info = opcodeInfo(op);
      for (U32 i = 0; i < info->operandCount && ip + 1 + i < codeSize; i++)
         if (info->operands[i] == OperandKind::Target || info->operands[i] == OperandKind::FunctionEnd)
            if (code[ip + 1 + i] < codeSize)
               marks[U32(code[ip + 1 + i])] |= JumpTargetMark;
      ip += instructionWords(op, code, ip);
   }
   Vector<NumberCall> numberCalls;
   /// Fused positions with the file opcode each replaces.
   struct Fused
   {
      U32 position;
      U32 fileOp;
   };
   Vector<Fused> fused;

   localSlots.setSize(codeSize);
   for (U32 i = 0; i < codeSize; i++)
      localSlots[i] = NoLocalSlot;
   // The function body being walked: its name word, end and distinct local names (slot order); and
   // the same for the top-level code, whose slots are kept aside (topLevelSlots).
   U32 functionAt = 0, functionEnd = 0;
   LocalNumbering locals, topLevel;
   struct TopLevelSlot
   {
      U32 position;
      U16 slot;
   };
   Vector<TopLevelSlot> topLevelPositions;
   auto slotOf = [&](U32 at)
   {
      StringTableEntry name = wordToIdent(code[at]);
      if (!name || name[0] != '%')
         return;
      if (functionEnd)
         localSlots[at] = locals.slotOf(name);
      else if (const U16 slot = topLevel.slotOf(name); slot != NoLocalSlot)
         topLevelPositions.push_back({ at, slot });
   };
   slotNames.clear();
   topLevelSlots.clear();
   topLevelSlotNames.clear();
   auto endFunction = [&]()
   {
      if (functionEnd)
      {
         localSlots[functionAt] = U16(locals.names.size());
         if (slotNames.empty())
         {
            slotNames.setSize(codeSize);
            for (U32 i = 0; i < codeSize; i++)
               slotNames[i] = nullptr;
         }
         AssertFatal(functionAt + locals.names.size() <= functionEnd, "CodeBlock::prepareCode - more names than words");
         for (U32 i = 0; i < locals.names.size(); i++)
            slotNames[functionAt + i] = locals.names[i];
      }
      functionEnd = 0;
      locals.clear();
   };

   U32 ip = 0;
   while (ip < codeSize)
   {
      const U32 op = U32(code[ip]);
      if (op > INVALID)
      {
         localSlots.clear(); // verified code never gets here; stop rather than guess at sizes
         return;
      }
      const U32 words = instructionWords(op, code, ip);
      if (functionEnd && ip >= functionEnd)
         endFunction();
      if (op == FUNC_DECL && code[ip + Operands::FUNC_DECL::HasBody])
      {
         endFunction();
         functionAt = ip + Operands::FUNC_DECL::Name;
         functionEnd = U32(code[ip + Operands::FUNC_DECL::End]);
         for (U32 i = Operands::FUNC_DECL::Words; i < words; i++)
            slotOf(ip + i);
      }
      else if (op == VAR_SELECT || op == VAR_SELECT_CREATE)
         slotOf(ip + 1);
      NumberCall call;
      if (op == ARG_FRAME && findNumberCall(code, codeSize, ip, marks, call))
      {
         numberCalls.push_back(call);
         marks[call.frame] |= InNumberCallMark;
         marks[call.call] |= InNumberCallMark;
         for (U32 i = 0; i < call.count; i++)
         {
            marks[call.args[i]] |= InNumberCallMark;
            marks[call.args[i] + 1] |= InNumberCallMark;
         }
      }
      for (U32 r = FusedRunsByOp.first[op]; r < FusedRunsByOp.first[op + 1] && !(marks[ip] & InNumberCallMark); r++)
      {
         const FusedRun& run = FusedRuns[FusedRunsByOp.order[r]];
         U32 at = ip + words;
         bool matches = true;
         for (U32 part = 1; part < MaxFusedParts && run.parts[part] != INVALID && matches; part++)
         {
            if (at >= codeSize || (marks[at] & (LineStartMark | InNumberCallMark)) || U32(code[at]) != run.parts[part])
               matches = false;
            else
               at += instructionWords(run.parts[part], code, at);
         }
         if (matches)
         {
            code[ip] = run.name;
            fused.push_back({ ip, op });
            break;
         }
      }
      // Function bodies are walked as code too: FUNC_DECL's words end at its parameter names.
      ip += words;
   }
   endFunction();
   if (topLevelPositions.size())
   {
      topLevelSlots = localSlots;
      for (const TopLevelSlot& at : topLevelPositions)
         topLevelSlots[at.position] = at.slot;
      topLevelSlotNames = topLevel.names;
   }

   // The runs were found in code order, and so were the number-argument calls (each one's
   // positions ascending): the two lists are merged.
   Vector<Fused> callParts;
   for (const NumberCall& call : numberCalls)
   {
      callParts.push_back({ call.frame, ARG_FRAME });
      code[call.frame] = NUMBER_ARGS;
      // (The argument's run is PUSH_FLT, VAR_SELECT, VAR_LOAD_FLT and the operation: six words.)
      const U32 argRun = call.count == 1 && call.args[0] == call.frame + 7 ? U32(code[call.frame + 1]) : 0;
      if (argRun == CONST_VAR_FLT_ADD)
         code[call.frame] = CALL_VAR_CONST_ADD1;
      else if (argRun == CONST_VAR_FLT_SUB)
         code[call.frame] = CALL_VAR_CONST_SUB1;
      for (U32 i = 0; i < call.count; i++)
      {
         callParts.push_back({ call.args[i], FLT_TO_STR });
         code[call.args[i]] = FLT_ARG_KEPT;
      }
      callParts.push_back({ call.call, CALL_RESOLVE });
      code[call.call] = CALL_FLT_ARGS0 + call.count;
   }
   // Until the call, its arguments wait on the float stack (the first under the others).
   if (numberCalls.size())
      stackUse.floats += MaxNumberArgs - 1;
   const U32 fusedCount = fused.size() + callParts.size();
   fusedPositions.setSize(fusedCount);
   fusedFileOps.setSize(fusedCount);
   for (U32 i = 0, run = 0, part = 0; i < fusedCount; i++)
   {
      const bool takeRun =
         part == callParts.size() || (run < fused.size() && fused[run].position < callParts[part].position);
      const Fused& next = takeRun ? fused[run++] : callParts[part++];
      fusedPositions[i] = next.position;
      fusedFileOps[i] = U8(next.fileOp);
   }
}

CodeWord CodeBlock::fileWord(U32 position) const
{
   AssertFatal(position < codeSize, "CodeBlock::fileWord - position outside the code");
   const U32* begin = fusedPositions.begin();
   const U32* end = fusedPositions.end();
   const U32* found = std::lower_bound(begin, end, position);
   if (found == end || *found != position)
      return code[position];
   if (U32(code[position]) == BREAKPOINT)
      return code[position]; // a breakpoint set on the run's first instruction
   return fusedFileOps[U32(found - begin)];
}

//------------------------------------------------------------------------------
// The interpreter

namespace
{
   /// One object statement under way (see ExecState::creations).
   struct Creation
   {
      SimObject* object; ///< made and not yet added; null once OBJ_ADD handed it over
      bool isDataBlock;  ///< a datablock statement's
      U32 failJump;      ///< the position after the statement's OBJ_END
   };

   /// Objects being created (ExecState::creations), innermost last. Its count is a word of its own,
   /// which every call's start and end read; the room stays for the next statements (a std::vector:
   /// an empty one frees nothing when the execution ends).
   class CreationStack
   {
   public:
      U32 size() const { return mCount; }
      Creation& back() { return mItems[mCount - 1]; }
      Creation& operator[](U32 i) { return mItems[i]; }
      void push_back(const Creation& creation)
      {
         if (mCount < mItems.size())
            mItems[mCount] = creation;
         else
            mItems.push_back(creation);
         mCount++;
      }
      void pop_back() { mCount--; }
      /// Down to `count` (not more than there are).
      void resize(U32 count) { mCount = count; }

   private:
      std::vector<Creation> mItems;
      U32 mCount = 0;
   };

   /// What a running function (or top-level code) is, and what it restores when it ends or unwinds,
   /// set when it starts. Only its own start and end and the rarer steps read it, so it stays where
   /// it was written (ExecState::firstInfo, or the caller's record of a call in the dispatch loop).
   struct ActivationInfo
   {
      const char* functionName;     ///< the running function (null for top-level code)
      Namespace* thisNamespace;     ///< its namespace, for parent calls; null when none
      StringTableEntry packageName; ///< its package (trace output)
      bool isFunction;              ///< a function, not top-level code (trace output)
      bool debuggerFrame;           ///< the debugger was told of this activation's frame
      /// Started the lean way (enterLeanCall): the marks below are made only for a call from the
      /// outermost activation, the only one that goes on after unwinding (see `unwind` in exec).
      bool leanStart;
      U32 frameMark;                ///< frames below this activation's own
      U32 creationBase;             ///< ExecState::creations below this are its callers'
      StringStack::Mark stringMark; ///< the string stack
      S64* intMark;                 ///< the integer stack's top
      F64* floatMark;               ///< the float stack's top
      SimObject* entryThisObject;   ///< the "this" object it was called with
   };

   /// What the dispatch loop works with for one running function (or top-level code) besides the
   /// value stacks and its object statements. A script function called from the same block runs in
   /// its caller's dispatch loop: the caller's activation is kept in a CallerRecord meanwhile and
   /// put back on return.
   struct Activation
   {
      U32 ip;                                  ///< next code word to read (saved: where the caller goes on)
      U32 objectGeneration;                    ///< the object system's key generation `object` was selected at
      char* strings;                           ///< current string table (function or global)
      F64* floats;                             ///< current float table
      VariableDictionary::Entry* variable;     ///< the selected variable, null when none
      VariableDictionary* frame;               ///< a function's own frame, when its locals are in cells
      VariableDictionary::Entry* cells;        ///< the frame's cells then (one per slot), else null
      SimObject* object;                       ///< the selected object, null when none
      StringTableEntry field;                  ///< the selected field name
      ActivationInfo* info;                    ///< what it is and restores
      VariableCache* variables;                ///< entries it selected already, by name
   };

   /// What one execution of CodeBlock::exec works with: the running activation and what is not saved
   /// across a call. One lives on the C++ stack per execution; calls and object creation, which have
   /// functions of their own, get it by reference.
   ///
   /// Invariants: `code` is the verified code of `block`, so every instruction's operands are in
   /// range and no path pushes past the room checked when an activation starts or pops what it did
   /// not push (the tops themselves live in the dispatch loop's registers and are written back to
   /// gIntTop and gFloatTop before anything that may run another execution). `instr` is the position
   /// of the running instruction's opcode word, `ip` the word after it. The caller records from
   /// `callerBase` up are this execution's own (the activations waiting for a callee), innermost last.
   struct ExecState : Activation
   {
      CodeBlock* block;         ///< the running block (held by a reference)
      CodeWord* code;           ///< its code words
      U32 instr;                ///< opcode position of the running instruction (messages, calls)
      bool noCalls;             ///< declarations, calls and objects suppressed
      bool outerNoCalls;        ///< the enclosing execution's noCalls, put back at the end
      U32 callerBase;           ///< the first caller record of this execution
      /// The block's local slots, one per code word: CodeBlock::topLevelSlots when its top-level code
      /// runs in a frame of its own, else CodeBlock::localSlots (the two differ only in top-level code).
      const U16* slots;
      const StringTableEntry* slotNames; ///< the block's CodeBlock::slotNames
      /// Tops below which the stacks have the room one more activation of the block needs.
      const S64* intLimit;
      const F64* floatLimit;
      ActivationInfo firstInfo; ///< the info of the execution's own activation
      VariableCache firstVariables; ///< the variable cache of the execution's own activation
      char fieldIndex[256];     ///< the selected field's index text ("" when none)
      /// The id `object` was selected by, 0 for an object being created (it is the innermost one).
      U32 objectId;
      /// Objects being created, innermost last: OBJ_CREATE opens one (unless it fails), OBJ_END
      /// closes it, and so does a failed OBJ_ADD (it jumps past the OBJ_END). A "new" in a field
      /// value nests inside its object's fields; sub-objects nest after their parent was added.
      /// The running activation's are those from its creationBase up; below wait its callers'.
      CreationStack creations;
      /// True when the running activation has no object statement under way.
      bool noCreations() const { return creations.size() == info->creationBase; }
      S32 callArgc; ///< argument vector of the last call or creation
      const char* callArgv[StringStack::MaxArgs + 1];
      StringStack::ArgNumbers callNumbers; ///< the last call's integer arguments (see readArgs)
   };

   /// A script function of the running block that CALL found: it runs in the same dispatch loop.
   struct PendingCall
   {
      Namespace::Entry* entry;
      StringTableEntry name;   ///< the name it was called by
      SimObject* callerObject; ///< "this" before a method call, put back on return
      bool methodCall;
      StringStack::ArgSpan args; ///< its arguments, where the caller pushed them
   };

   /// A caller waiting for a script function of its block that runs in the same dispatch loop.
   struct CallerRecord
   {
      ActivationInfo callee;   ///< the callee's info (first: see recordOf)
      Activation caller;       ///< the caller's activation, its ip after the call
      SimObject* callerObject; ///< "this" to put back after a method call
      bool methodCall;         ///< the call was a method call
      VariableCache calleeVariables; ///< the callee's variable cache
      // (Last: a call writes its first byte only, beside the cache's word of filled entries.)
      char fieldIndex[256];    ///< the caller's field index text
   };
   /// Caller records of every execution, innermost last. Each record is one level of gExecDepth,
   /// which stays below MaxExecDepth, so they never run out.
   CallerRecord gCallers[CodeBlock::MaxExecDepth];
   // A call in a record at index i takes nesting level i's frame.
   static_assert(CodeBlock::MaxExecDepth <= ScriptEvalState::MaxCallLevels);
   U32 gCallerCount = 0; ///< records in use
   static_assert(std::is_standard_layout_v<CallerRecord>);
   /// record.caller = s with its ip `resumeAt`. The first 16 bytes (ip and all) go in one store: the
   /// end reads them back 16 at a time, often soon after, and a load over several stores still on
   /// their way waits for them, where a load within one is forwarded from it.
   __attribute__((always_inline)) inline void recordActivation(Activation& to, const Activation& from, U32 resumeAt)
   {
      static_assert(offsetof(Activation, ip) == 0 && sizeof(Activation) >= 16);
      const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&from));
      const __m128 withIp = _mm_move_ss(_mm_castsi128_ps(head), _mm_castsi128_ps(_mm_cvtsi32_si128(S32(resumeAt))));
      std::memcpy(reinterpret_cast<char*>(&to) + 16, reinterpret_cast<const char*>(&from) + 16, sizeof(Activation) - 16);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&to), _mm_castps_si128(withIp));
   }

   /// The record whose callee `info` is.
   inline CallerRecord& recordOf(ActivationInfo* info)
   {
      return *reinterpret_cast<CallerRecord*>(info);
   }

   /// A statement's position, formatted when a message asks for it (the shared getFileLine buffer
   /// is rewritten by every nested execution, so it is made again then, not kept).
   struct Where final : ConsoleObjectSystem::Position
   {
      const CodeBlock* block;
      U32 instr;
      Where(const CodeBlock* codeBlock, U32 at) : block(codeBlock), instr(at) {}
      const char* text() const override { return block->getFileLine(instr); }
   };

   /// Result conversion of a native call by the instruction that follows it: a numeric result
   /// skips its text when the next instruction would read the text back as a number.
   enum class NativeResult
   {
      Text,  // the result is the current string value
      Int,   // pushed on the integer stack
      Float, // pushed on the float stack
   };
}

// The pieces of CodeBlock::exec that run long or rarely, each on the execution's state. They read and
// write the value stacks through gIntTop and gFloatTop, which the dispatch loop writes back before
// calling them and reloads after.
namespace
{
   void declareFunction(ExecState& s)
   {
      const CodeWord* cw = s.code;
      const U32 at = s.instr;
      if (!s.noCalls)
      {
         StringTableEntry fnName = wordToIdent(cw[at + Operands::FUNC_DECL::Name]);
         StringTableEntry fnNamespace = wordToIdent(cw[at + Operands::FUNC_DECL::Namespace]);
         StringTableEntry fnPackage = wordToIdent(cw[at + Operands::FUNC_DECL::Package]);
         const bool hasBody = cw[at + Operands::FUNC_DECL::HasBody] != 0;
         Namespace::suspendPackages();
         Namespace* ns = Namespace::find(fnNamespace, fnPackage);
         ns->addFunction(fnName, hasBody ? s.block : nullptr, hasBody ? at + 1 : 0);
         Namespace::resumePackages();
      }
      s.ip = U32(cw[at + Operands::FUNC_DECL::End]);
   }

   /// OBJ_CREATE. False when the string stack is damaged.
   bool createObject(ExecState& s, ConsoleObjectSystem* objects, StringStack& STR)
   {
      const CodeWord* cw = s.code;
      const U32 at = s.instr;
      StringTableEntry parentName = wordToIdent(cw[at + Operands::OBJ_CREATE::Parent]);
      const bool isDataBlock = cw[at + Operands::OBJ_CREATE::IsDataBlock] != 0;
      const U32 failJump = U32(cw[at + Operands::OBJ_CREATE::FailTarget]);
      if (s.noCalls)
      {
         s.ip = failJump;
         return true;
      }
      if (!STR.hasFrame())
         return false;
      STR.readArgs(STR.popArgFrame(), nullptr, &s.callArgc, s.callArgv);
      Where where(s.block, at);
      SimObject* object = objects->createObject({ s.callArgc, s.callArgv, parentName, isDataBlock, where });
      if (!object)
      {
         s.ip = failJump;
         return true;
      }
      s.creations.push_back({ object, isDataBlock, failJump });
      s.ip = at + Operands::OBJ_CREATE::Words;
      return true;
   }

   /// OBJ_ADD. False when no object is being created (damaged code).
   bool addObject(ExecState& s, ConsoleObjectSystem* objects)
   {
      const bool placeAtRoot = s.code[s.instr + Operands::OBJ_ADD::PlaceAtRoot] != 0;
      s.ip = s.instr + Operands::OBJ_ADD::Words;
      if (s.noCreations() || !s.creations.back().object)
         return false;
      Where where(s.block, s.instr);
      // The object is not touched again here: it may have deleted itself while it was added.
      Creation& creation = s.creations.back();
      SimObject* object = creation.object;
      creation.object = nullptr;
      const U32 id = objects->addObject(object, creation.isDataBlock, placeAtRoot, U32(*gIntTop), where);
      // A failed add deleted it; its fields are all set by now, so it is not selected any longer.
      if (s.object == object)
         s.object = nullptr;
      if (!id)
      {
         s.ip = s.creations.back().failJump;
         s.creations.pop_back();
      }
      else if (placeAtRoot)
         *gIntTop = S64(id);
      else
         *++gIntTop = S64(id);
      return true;
   }

   /// The entry a CALL or CALL_RESOLVE names, looked up again when functions or packages changed
   /// since the site was resolved; null (warned) when there is none.
   Namespace::Entry* resolvedEntry(ExecState& s, StringTableEntry fnName, U32 site)
   {
      CodeWord* cw = s.code;
      const U64 typeWord = cw[site + 2];
      if (!(typeWord & CallResolvedFlag))
         return resolveFunction(wordToIdent(cw[site + 1]), fnName);
      if (U32(typeWord >> 32) == Namespace::getSequence())
         return wordToEntry(cw[site + 1]);
      const U32 nsIndex = U32((typeWord >> CallNamespaceShift) & CallNamespaceMask);
      StringTableEntry fnNamespace = nsIndex ? s.block->callNamespaces[nsIndex - 1] : nullptr;
      Namespace::Entry* entry = resolveFunction(fnNamespace, fnName);
      if (!entry)
      {
         Con::warnf("%s: Unable to find function %s%s%s", s.block->getFileLine(s.instr), fnNamespace ? fnNamespace : "",
                    fnNamespace ? "::" : "", fnName);
         return nullptr;
      }
      cw[site + 1] = entryToWord(entry);
      cw[site + 2] = (typeWord & 0xFFFFFFFFull & ~CallLeanFlag) | (U64(Namespace::getSequence()) << 32);
      return entry;
   }

   /// CALL_RESOLVE's first run: stores the entry in the call site and makes it a CALL. False when
   /// there is no such function (warned, frame dropped); damaged is set when the string stack is.
   bool resolveCallSite(ExecState& s, StringStack& STR, bool& damaged)
   {
      CodeWord* cw = s.code;
      const U32 site = s.instr + 1;
      // A call site whose entry was stored already (the opcode may have been put back by the
      // breakpoint code) runs as CALL.
      if (cw[site + 2] & CallResolvedFlag)
         return true;
      StringTableEntry fnName = wordToIdent(cw[site]);
      StringTableEntry fnNamespace = wordToIdent(cw[site + 1]);
      Namespace::Entry* entry = resolveFunction(fnNamespace, fnName);
      if (!entry)
      {
         Con::warnf("%s: Unable to find function %s%s%s", s.block->getFileLine(s.instr), fnNamespace ? fnNamespace : "",
                    fnNamespace ? "::" : "", fnName);
         if (!STR.hasFrame())
         {
            damaged = true;
            return false;
         }
         STR.popFrame();
         STR.setEmpty();
         s.ip = s.instr + Operands::CALL::Words;
         return false;
      }
      U32 nsIndex = 0;
      if (fnNamespace)
      {
         Vector<StringTableEntry>& names = s.block->callNamespaces;
         for (U32 i = 0; i < names.size() && !nsIndex; i++)
            if (names[i] == fnNamespace)
               nsIndex = i + 1;
         if (!nsIndex && names.size() < CallNamespaceMask)
         {
            names.push_back(fnNamespace);
            nsIndex = names.size();
         }
      }
      cw[site + 1] = entryToWord(entry);
      cw[site + 2] = U64(FunctionCall) | CallResolvedFlag | (U64(nsIndex) << CallNamespaceShift) |
                     (U64(Namespace::getSequence()) << 32);
      // (A number-argument call keeps its own opcode.)
      if (U32(cw[s.instr]) == CALL_RESOLVE)
         cw[s.instr] = CALL;
      return true;
   }

   /// A native entry's result, converted as the next instruction wants it (see NativeResult).
   void callNative(ExecState& s, Namespace::Entry* entry, StringTableEntry fnName, StringStack& STR)
   {
      if (!entry->argCountFits(s.callArgc) && !entry->checkArgCount(s.callArgc, s.block->getFileLine(s.instr)))
      {
         STR.setEmpty();
         return;
      }
      const U32 next = U32(s.code[s.ip]) & 0xFF;
      const ConsoleCallback::Result result = entry->mCallback.call(gEvalState.thisObject, s.callArgc, s.callArgv);
      switch (result.kind)
      {
         case ConsoleCallback::StringKind:
            STR.setStringValue(result.text);
            break;
         case ConsoleCallback::IntKind:
         case ConsoleCallback::BoolKind:
            if (next == STR_TO_INT)
            {
               *++gIntTop = result.intValue;
               s.ip++;
            }
            else if (next == STR_TO_FLT)
            {
               *++gFloatTop = F64(result.intValue);
               s.ip++;
            }
            else if (next == STR_DROP)
               s.ip++;
            else
               STR.setIntValue(result.intValue);
            break;
         case ConsoleCallback::FloatKind:
            if (next == STR_TO_INT)
            {
               *++gIntTop = truncateToS64(result.floatValue);
               s.ip++;
            }
            else if (next == STR_TO_FLT)
            {
               *++gFloatTop = result.floatValue;
               s.ip++;
            }
            else if (next == STR_DROP)
               s.ip++;
            else
               STR.setFloatValue(result.floatValue);
            break;
         case ConsoleCallback::VoidKind:
            if (next != STR_DROP)
               Con::warnf("%s: Call to %s in %s uses result of void function call.", s.block->getFileLine(s.instr),
                          fnName, s.info->functionName ? s.info->functionName : "");
            STR.setEmpty();
            break;
         case ConsoleCallback::NoCallback:
            STR.setEmpty();
            break;
      }
   }

   /// The cache of a method call site, made on its first run (null once a block has too many).
   __attribute__((always_inline)) inline CodeBlock::MethodCallSite* methodSite(ExecState& s, U32 site)
   {
      CodeWord& typeWord = s.code[site + 2];
      Vector<CodeBlock::MethodCallSite>& sites = s.block->methodSites;
      if (typeWord & CallResolvedFlag)
         return &sites[U32((typeWord >> CallNamespaceShift) & CallNamespaceMask)];
      if (sites.size() >= CallNamespaceMask)
         return nullptr;
      CodeBlock::MethodCallSite fresh;
      Memory::set(&fresh, 0, sizeof(fresh));
      sites.push_back(fresh);
      typeWord = (typeWord & CallTypeMask) | CallResolvedFlag | (U64(sites.size() - 1) << CallNamespaceShift);
      return &sites.last();
   }

   /// What found a method call's object (findMethodObject): an id way below TextWay, the site's text,
   /// or neither.
   constexpr U32 TextWay = CodeBlock::MethodCallSite::IdWays;
   constexpr U32 NoWay = TextWay + 1;

   /// True when `entry` is a script function of the running block whose parameter i is in slot i:
   /// a method call of variables may then start it the lean way (enterMethodCall). The site keeps
   /// the last answer while functions and packages stay as they are (`sequence`), the entry being
   /// the one each call through it finds most often.
   bool isLeanMethod(const ExecState& s, CodeBlock::MethodCallSite& site, const Namespace::Entry* entry, U32 sequence)
   {
      if (entry == site.leanEntry && sequence == site.leanSequence)
         return site.leanAnswer;
      bool lean = entry && entry->mType == Namespace::Entry::ScriptFunctionType && entry->mCode == s.block &&
                  entry->mFunctionOffset;
      if (lean)
      {
         const U32 at = entry->mFunctionOffset;
         const U32 params = at - Operands::FUNC_DECL::Name + Operands::FUNC_DECL::Words;
         const U32 paramCount = U32(s.code[at - Operands::FUNC_DECL::Name + Operands::FUNC_DECL::ParamCount]);
         for (U32 i = 0; i < paramCount && lean; i++)
            lean = s.slots[params + i] == i;
      }
      site.leanEntry = const_cast<Namespace::Entry*>(entry);
      site.leanSequence = sequence;
      site.leanAnswer = lean;
      return lean;
   }

   /// The object of a method call whose first argument is an integer: its text would be read as that
   /// id, so the text is not made. The site keeps the last few ids it met with their objects while
   /// no object enters or leaves the tables. `way` is set to the way that keeps the object, if any.
   SimObject* findMethodObjectById(ConsoleObjectSystem* objects, CodeBlock::MethodCallSite& site, U32 id, U32& way)
   {
      // Read before the look-up: a change during it leaves a generation that no longer matches.
      const U32 generation = objects->getKeyGeneration();
      if (!generation)
         return objects->findObjectByKey({ nullptr, id });
      if (generation == site.idGeneration)
      {
         for (U32 i = 0; i < CodeBlock::MethodCallSite::IdWays; i++)
            if (site.ids[i] == id && site.idObjects[i])
            {
               way = i;
               return site.idObjects[i];
            }
      }
      else
      {
         Memory::set(site.idObjects, 0, sizeof(site.idObjects));
         site.idGeneration = generation;
      }
      SimObject* object = objects->findObjectByKey({ nullptr, id });
      way = site.idNext++ % CodeBlock::MethodCallSite::IdWays;
      site.ids[way] = id;
      site.idObjects[way] = object;
      site.idSequences[way] = 0;
      return object;
   }

   /// The objects the last ids selected for a field (`%obj.field` with an id in %obj), one way per id's
   /// low bits, kept while no object enters or leaves the object system's tables (a loop over a few
   /// objects' fields then finds each without the id table).
   struct KeptIdObjects
   {
      static constexpr U32 Ways = 16;
      U32 generation = 0;
      U32 ids[Ways] = {};
      SimObject* objects[Ways] = {};
   };
   KeptIdObjects gKeptIdObjects;

   /// selectObjectById when its way does not hold the id: the id table's object, kept.
   __attribute__((noinline)) SimObject* findObjectById(ConsoleObjectSystem* objects, U32 id, U32 generation)
   {
      KeptIdObjects& kept = gKeptIdObjects;
      const U32 way = id % KeptIdObjects::Ways;
      if (generation != kept.generation)
      {
         Memory::set(kept.objects, 0, sizeof(kept.objects));
         kept.generation = generation;
      }
      SimObject* object = objects->findObjectByKey({ nullptr, id });
      if (generation)
      {
         kept.ids[way] = id;
         kept.objects[way] = object;
      }
      return object;
   }

   /// The object an integer selects for a field. (Inline: the field steps take it on every access.)
   __attribute__((always_inline)) inline SimObject* selectObjectById(ConsoleObjectSystem* objects, U32 id,
                                                                     U32& generation)
   {
      // Read before the look-up: a change during it leaves a generation that no longer matches.
      generation = objects->getKeyGeneration();
      const KeptIdObjects& kept = gKeptIdObjects;
      const U32 way = id % KeptIdObjects::Ways;
      if (generation && generation == kept.generation && kept.objects[way] && kept.ids[way] == id)
         return kept.objects[way];
      return findObjectById(objects, id, generation);
   }

   /// True, with the number, when `text` is the "%d" text of a non-negative S32: digits only, no
   /// leading zero but for "0" itself.
   bool isIntText(const char* text, U32 length, S32& value)
   {
      if (!length || length > 10 || (text[0] == '0' && length > 1))
         return false;
      U64 number = 0;
      for (U32 i = 0; i < length; i++)
      {
         if (text[i] < '0' || text[i] > '9')
            return false;
         number = number * 10 + U64(text[i] - '0');
      }
      if (number > U64(0x7FFFFFFF))
         return false;
      value = S32(number);
      return true;
   }

   /// The object of a method call (its text the first argument): a text the site met last is not
   /// read again (its key finds the object the text names now), and while no object entered or left
   /// the object system's tables since, the object the key found last is the one it finds now. An
   /// argument that is the site's text held by pointer (a variable bound to it, an identifier) is
   /// known without comparing texts; a text the string table holds is passed on by pointer, so the
   /// callee's "this" takes it without a copy.
   SimObject* findMethodObject(ConsoleObjectSystem* objects, CodeBlock::MethodCallSite* site, StringStack& STR,
                               const StringStack::ArgSpan& args, U32& way)
   {
      static_assert(TextWay == CodeBlock::MethodCallSite::IdWays, "the text way follows the id ways");
      if (!site)
         return objects->findObject(STR.getArgText(args, 0));
      S32 id;
      if (STR.getArgInt(args, 0, id) && id >= 0)
         return findMethodObjectById(objects, *site, U32(id), way);
      const StringTableEntry ident = STR.getArgIdent(args, 0);
      if (!ident || ident != site->ident)
      {
         const char* text = STR.getArgText(args, 0);
         if (!site->textLength || std::strcmp(text, site->text) != 0)
         {
            const U32 length = U32(std::strlen(text));
            // An id's "%d" text other than the site's (a site called on a few objects in turn): the
            // id ways keep its object, and the callee's "this" takes the number, as for the site's.
            S32 textId;
            if (isIntText(text, length, textId))
            {
               STR.markArgInt(args, 0, textId);
               return findMethodObjectById(objects, *site, U32(textId), way);
            }
            ConsoleObjectSystem::ObjectKey key;
            if (length > CodeBlock::MethodCallSite::MaxText || !objects->makeObjectKey(text, key))
               return objects->findObject(text);
            Memory::copy(site->text, text, length + 1);
            site->textLength = length;
            site->key = key;
            site->generation = 0;
            site->textSequence = 0;
            // Only a text already in the table (an object's name): the table never grows here.
            site->ident = gStringTable->lookup(text, true);
            site->textIsId = isIntText(text, length, site->textId);
         }
         // An id's text (a field's value) is passed on as the number it reads as: the callee's
         // "this" then takes it without a copy, and selects the object by id.
         if (site->ident)
            STR.markArgIdent(args, 0, site->ident);
         else if (site->textIsId)
            STR.markArgInt(args, 0, site->textId);
      }
      // Read before the look-up: a change during it leaves a generation that no longer matches.
      const U32 generation = objects->getKeyGeneration();
      way = TextWay;
      if (generation && generation == site->generation)
         return site->object;
      site->object = objects->findObjectByKey(site->key);
      site->generation = generation;
      return site->object;
   }

   /// The method's entry in the object's namespace; the site keeps the last answer until functions
   /// or packages change (the namespace's own tables live as long).
   Namespace::Entry* findMethod(CodeBlock::MethodCallSite* site, Namespace* ns, StringTableEntry fnName)
   {
      if (!site)
         return ns->lookup(fnName);
      if (site->ns != ns || site->sequence != Namespace::getSequence())
      {
         site->entry = ns->lookup(fnName);
         site->ns = ns;
         site->sequence = Namespace::getSequence();
      }
      return site->entry;
   }

   bool enterScriptCall(ExecState& s, StringStack& STR, const PendingCall& call);
   bool enterLocalCall(ExecState& s, StringStack& STR);

   /// What CALL did.
   enum class CallOutcome
   {
      Done,    // the result is in place (or the call failed, warned, with an empty result)
      Damaged, // the string stack is damaged
      Entered, // a script function of the running block started in this loop (enterScriptCall)
   };

   /// CALL: pops the argument frame, finds the entry (function, method or parent call) and runs it
   /// unless it is a script function of the running block; the result is the current string value
   /// or, for native numbers, on the stack the next instruction reads.
   CallOutcome callFunction(ExecState& s, ConsoleObjectSystem* objects, StringStack& STR)
   {
      CodeWord* cw = s.code;
      const U32 site = s.instr + 1;
      if ((cw[site + 2] & (CallTypeMask | CallResolvedFlag)) == (FunctionCall | CallResolvedFlag) &&
          enterLocalCall(s, STR))
         return CallOutcome::Entered;
      StringTableEntry fnName = wordToIdent(cw[site]);
      const U32 callType = U32(cw[site + 2] & CallTypeMask);
      s.ip = s.instr + Operands::CALL::Words;

      if (gEvalState.stack.size())
      {
         VariableDictionary* frame = gEvalState.stack.last();
         frame->code = s.block;
         frame->ip = s.instr;
      }
      if (!STR.hasFrame())
         return CallOutcome::Damaged;
      // The arguments stay where they were pushed: a script function of this block binds its
      // parameters from there; anything else gets them as a vector (integers texted only if read).
      const StringStack::ArgSpan args = STR.popArgFrame();

      Namespace::Entry* entry = nullptr;
      SimObject* savedObject = gEvalState.thisObject;
      bool methodCall = false;
      if (callType == FunctionCall)
      {
         entry = resolvedEntry(s, fnName, site);
         if (!entry)
         {
            STR.setEmpty();
            return CallOutcome::Done;
         }
      }
      else if (callType == MethodCall)
      {
         CodeBlock::MethodCallSite* cache = methodSite(s, site);
         // The id way that found the object, TextWay when the site's text did, else NoWay.
         U32 way = NoWay;
         SimObject* object = args.count ? findMethodObject(objects, cache, STR, args, way) : nullptr;
         gEvalState.thisObject = object;
         if (!object)
         {
            Con::warnf("%s: Unable to find object: '%s' attempting to call function '%s'",
                       s.block->getFileLine(s.instr), args.count ? STR.getArgText(args, 0) : "", fnName);
            STR.setEmpty();
            return CallOutcome::Done;
         }
         const U32 sequence = Namespace::getSequence() + 1;
         if (way < CodeBlock::MethodCallSite::IdWays && cache->idSequences[way] == sequence)
            entry = cache->idEntries[way];
         else if (way == TextWay && cache->textSequence == sequence && cache->generation &&
                  cache->textGeneration == cache->generation)
            entry = cache->textEntry;
         else
         {
            Namespace* ns = objects->getNamespace(object);
            entry = ns ? findMethod(cache, ns, fnName) : nullptr;
            if (way < CodeBlock::MethodCallSite::IdWays)
            {
               cache->idEntries[way] = entry;
               cache->idSequences[way] = sequence;
               cache->idLean[way] = isLeanMethod(s, *cache, entry, sequence);
            }
            else if (way == TextWay)
            {
               cache->textEntry = entry;
               cache->textSequence = sequence;
               cache->textGeneration = cache->generation;
               cache->textLean = isLeanMethod(s, *cache, entry, sequence);
            }
         }
         if (cache)
         {
            // (Top-level code in a frame it shares has no cells: its variables are never passed the
            // lean way.)
            const bool lean = s.cells && (way < CodeBlock::MethodCallSite::IdWays ? cache->idLean[way]
                                                                                   : way == TextWay && cache->textLean);
            cw[site + 2] = lean ? cw[site + 2] | CallLeanFlag : cw[site + 2] & ~CallLeanFlag;
         }
         methodCall = true;
      }
      else
      {
         Namespace* parent = s.info->thisNamespace ? s.info->thisNamespace->mParent : nullptr;
         entry = parent ? parent->lookup(fnName) : nullptr;
      }

      if (!entry || s.noCalls)
      {
         if (!s.noCalls)
         {
            Con::warnf("%s: Unknown command %s.", s.block->getFileLine(s.instr), fnName);
            if (methodCall)
               printObjectChain(objects, gEvalState.thisObject);
         }
         STR.setEmpty();
         return CallOutcome::Done;
      }

      if (entry->mType == Namespace::Entry::ScriptFunctionType && entry->mCode == s.block && entry->mFunctionOffset)
      {
         return enterScriptCall(s, STR, { entry, fnName, savedObject, methodCall, args }) ? CallOutcome::Entered
                                                                                          : CallOutcome::Done;
      }
      STR.readArgs(args, fnName, &s.callArgc, s.callArgv, &s.callNumbers);
      STR.makeArgTexts(s.callArgv, s.callNumbers);
      if (entry->mType == Namespace::Entry::ScriptFunctionType)
      {
         const char* ret = EmptyText;
         if (entry->mCode && entry->mFunctionOffset)
            ret = entry->mCode->exec(entry->mFunctionOffset, fnName, entry->mNamespace, U32(s.callArgc), s.callArgv,
                                     false, entry->mPackage, -1);
         STR.setStringValue(ret);
      }
      else if (entry->mType > Namespace::Entry::ScriptFunctionType || entry->mType == Namespace::Entry::GroupMarker)
         callNative(s, entry, fnName, STR);
      else
         STR.setEmpty();

      if (methodCall)
         gEvalState.thisObject = savedObject;
      return CallOutcome::Done;
   }

   /// The selected field's index for the object system: none for a field without one. A field's name
   /// is the interned identifier of its block, so without an index it names the field as it is, and
   /// the field is not looked up again by its name with an empty index appended.
   inline const char* fieldIndexOf(const ExecState& s)
   {
      return s.fieldIndex[0] ? s.fieldIndex : nullptr;
   }

   /// Selects the object of an id for a field.
   __attribute__((always_inline)) inline void selectObjectForField(ExecState& s, ConsoleObjectSystem* objects, U32 id)
   {
      s.object = selectObjectById(objects, id, s.objectGeneration);
      s.objectId = id;
   }

   /// A selected object after objects were made, deleted or renamed since it was selected (a field's
   /// hook ran scripts, or damaged code called between the selection and the access): kept only if
   /// what selected it finds it still, so a deleted object is never touched.
   __attribute__((noinline)) void checkSelectedObject(ExecState& s, ConsoleObjectSystem* objects, U32 generation)
   {
      SimObject* now = nullptr;
      if (s.objectId)
         now = objects->findObjectByKey({ nullptr, s.objectId });
      else if (!s.noCreations())
         now = s.creations.back().object;
      if (now != s.object)
         s.object = nullptr;
      s.objectGeneration = generation;
   }

   /// The selected object, null when none (or no longer there).
   __attribute__((always_inline)) inline SimObject* selectedObject(ExecState& s, ConsoleObjectSystem* objects)
   {
      if (s.object)
      {
         const U32 generation = objects->getKeyGeneration();
         if (generation != s.objectGeneration || !generation) [[unlikely]]
            checkSelectedObject(s, objects, generation);
      }
      return s.object;
   }

   /// The selected field's text (the empty text without an object), with whether it is an id's text
   /// when the object system knows it already.
   /// (Unchecked right after the selection, when nothing ran since.)
   template <bool Checked = true>
   inline ConsoleObjectSystem::FieldValue readSelectedField(ExecState& s, ConsoleObjectSystem* objects)
   {
      if (!(Checked ? selectedObject(s, objects) : s.object))
         return { EmptyText, 0, ConsoleObjectSystem::FieldValue::NotId };
      return objects->readDataField(s.object, s.field, fieldIndexOf(s));
   }

   /// FIELD_LOAD_INT and FIELD_LOAD_FLT: an id's text is that number to both readers.
   template <bool Checked = true>
   inline S32 selectedFieldInt(ExecState& s, ConsoleObjectSystem* objects)
   {
      const ConsoleObjectSystem::FieldValue value = readSelectedField<Checked>(s, objects);
      return value.kind == ConsoleObjectSystem::FieldValue::Id ? value.id : ScriptNumbers::toInt(value.text);
   }

   template <bool Checked = true>
   inline F64 selectedFieldFloat(ExecState& s, ConsoleObjectSystem* objects)
   {
      const ConsoleObjectSystem::FieldValue value = readSelectedField<Checked>(s, objects);
      return value.kind == ConsoleObjectSystem::FieldValue::Id ? F64(value.id) : ScriptNumbers::toFloat(value.text);
   }

   /// FIELD_LOAD_STR: an id's own text becomes the current value as that integer, whose text is made
   /// the same only if read. (Out of line: the dispatch loop keeps its registers.)
   template <bool Checked = true>
   __attribute__((noinline)) void loadSelectedField(ExecState& s, ConsoleObjectSystem* objects, StringStack& STR)
   {
      const ConsoleObjectSystem::FieldValue value = readSelectedField<Checked>(s, objects);
      if (value.kind == ConsoleObjectSystem::FieldValue::Id)
         STR.setIntValue(value.id);
      else
         STR.setStringValue(value.text);
   }

   /// FIELD_SAVE_*: the current value into the selected field. A value written from an integer goes
   /// as its number, which the object system may format where the field keeps it and keep beside
   /// it: the string stack's text of it is made only if something reads the current value afterwards.
   inline void writeSelectedField(ExecState& s, ConsoleObjectSystem* objects, StringStack& STR)
   {
      S32 number;
      const char* index = fieldIndexOf(s);
      if (STR.getIntForm(number) && !index)
         objects->writeDataFieldInt(s.object, s.field, number);
      else
         objects->writeDataField(s.object, s.field, index,
                                 { STR.getStringValue(), 0, ConsoleObjectSystem::FieldValue::Unread });
   }

   /// The cell of the local named at `at` when it holds an integer that is an id (VAR_LOAD_STR would
   /// make it the current value as that integer, and OBJ_SELECT take it to the id table), else null.
   __attribute__((always_inline)) inline VariableDictionary::Entry* localIdCell(const ExecState& s, U32 at)
   {
      const U32 slot = s.slots[at];
      if (slot == CodeBlock::NoLocalSlot)
         return nullptr;
      VariableDictionary::Entry* const cell = s.cells + slot;
      return cell->type == VariableDictionary::TypeInternalInt && cell->intOfInt() >= 0 ? cell : nullptr;
   }

   /// SELECT_FIELD_OF_LOCAL, the run VAR_SELECT, VAR_LOAD_STR, OBJ_SELECT, FIELD_SELECT with `at` at its
   /// variable's name, done as its instructions would do it when the local holds an id: the local
   /// selected, the id the current value, its object and the field selected. False, with nothing
   /// done, for any other local.
   __attribute__((always_inline)) inline bool takeFieldOfLocal(ExecState& s, ConsoleObjectSystem* objects,
                                                               StringStack& STR, U32 at)
   {
      VariableDictionary::Entry* const local = localIdCell(s, at);
      if (!local)
         return false;
      s.variable = local;
      const S32 id = local->intOfInt();
      STR.setIntValue(id);
      selectObjectForField(s, objects, U32(id));
      s.field = wordToIdent(s.code[at + 4]);
      s.fieldIndex[0] = 0;
      return true;
   }

   /// takeFieldOfLocal out of line: the dispatch loop keeps its registers.
   __attribute__((noinline)) bool selectFieldOfLocal(ExecState& s, ConsoleObjectSystem* objects, StringStack& STR, U32 at)
   {
      return takeFieldOfLocal(s, objects, STR, at);
   }

   /// The most field sites a block numbers (past them its steps keep nothing).
   constexpr U32 MaxFieldSites = 0xFFFF;

   /// The site of the fused field step whose opcode word is at `at` when it has none yet: made,
   /// unless the word is a breakpoint's (cleared, it is the opcode alone again) or the block has
   /// too many.
   __attribute__((noinline)) CodeBlock::FieldSite* newFieldSite(ExecState& s, U32 at)
   {
      CodeWord& word = s.code[at];
      Vector<CodeBlock::FieldSite>& sites = s.block->fieldSites;
      if ((U32(word) & (DispatchSize - 1)) == BREAKPOINT || sites.size() >= MaxFieldSites)
         return nullptr;
      CodeBlock::FieldSite fresh;
      Memory::set(&fresh, 0, sizeof(fresh));
      Memory::set(fresh.ids, 0xFF, sizeof(fresh.ids));
      sites.push_back(fresh);
      word = CodeWord(U32(word)) | (CodeWord(sites.size()) << 32);
      return &sites.last();
   }

   /// The site of the fused field step whose opcode word is at `at`, or null.
   __attribute__((always_inline)) inline CodeBlock::FieldSite* fieldSite(ExecState& s, U32 at)
   {
      const U32 number = U32(s.code[at] >> 32);
      if (number) [[likely]]
         return s.block->fieldSites.address() + (number - 1);
      return newFieldSite(s, at);
   }

   /// fieldCellOfId when the site does not keep the id's object and field: the object selected the
   /// usual way, then its field's cell kept by the site when it has one. `generation` was read
   /// before anything was looked up.
   __attribute__((noinline)) ConsoleObjectSystem::FieldCell* findFieldCell(ExecState& s, ConsoleObjectSystem* objects,
                                                                          CodeBlock::FieldSite* site, U32 id,
                                                                          U32 generation)
   {
      selectObjectForField(s, objects, id);
      if (!site)
         return nullptr;
      if (site->generation != generation)
      {
         Memory::set(site->ids, 0xFF, sizeof(site->ids));
         site->generation = generation;
      }
      if (!generation || !s.object || !s.objectGeneration)
         return nullptr;
      ConsoleObjectSystem::FieldCell* cell = objects->findFieldCell(s.object, s.field);
      if (!cell)
         return nullptr;
      // Every way was filled at this generation, so at this key generation.
      const U32 way = site->next++ % CodeBlock::FieldSite::Ways;
      site->ids[way] = id;
      site->objects[way] = s.object;
      site->cells[way] = cell;
      site->keyGeneration = s.objectGeneration;
      return cell;
   }

   /// The object of an id selected for the field already selected (s.field, no index), as
   /// selectObjectForField does, with the field's cell when the step's site keeps it (the object
   /// system's field cell generation unchanged since the site found it): then the field is read and
   /// given an integer there, without the object system. Null for any other field. `opAt` is the
   /// step's opcode word.
   __attribute__((always_inline)) inline ConsoleObjectSystem::FieldCell* fieldCellOfId(ExecState& s,
                                                                                       ConsoleObjectSystem* objects,
                                                                                       U32 opAt, U32 id)
   {
      CodeBlock::FieldSite* const site = fieldSite(s, opAt);
      const U32 generation = objects->getFieldCellGeneration();
      static_assert(CodeBlock::FieldSite::Ways == 4, "the ways compared below");
      if (site && site->generation == generation) [[likely]]
      {
         const U32* const ids = site->ids;
         const U32 way = ids[0] == id ? 0 : ids[1] == id ? 1 : ids[2] == id ? 2 : ids[3] == id ? 3 : 4;
         if (way < 4) [[likely]]
         {
            s.object = site->objects[way];
            s.objectId = id;
            s.objectGeneration = site->keyGeneration;
            return site->cells[way];
         }
      }
      return findFieldCell(s, objects, site, id, generation);
   }

   /// The way of the site of the field step whose opcode word is at `opAt` that keeps the id's object
   /// and field cell at the current field cell generation, or null (a new site, another generation,
   /// an id it does not keep): fieldCellOfId's hit, without its miss.
   __attribute__((always_inline)) inline CodeBlock::FieldSite* fieldSiteHit(ExecState& s, ConsoleObjectSystem* objects,
                                                                            U32 opAt, U32 id, U32& way)
   {
      const U32 number = U32(s.code[opAt] >> 32);
      if (!number)
         return nullptr;
      CodeBlock::FieldSite* const site = s.block->fieldSites.address() + (number - 1);
      if (site->generation != objects->getFieldCellGeneration())
         return nullptr;
      const U32* const ids = site->ids;
      way = ids[0] == id ? 0 : ids[1] == id ? 1 : ids[2] == id ? 2 : ids[3] == id ? 3 : 4;
      return way < 4 ? site : nullptr;
   }

   /// The selection a field step through a local's id leaves, from the way of its site that kept it.
   __attribute__((always_inline)) inline void selectFieldOfWay(ExecState& s, VariableDictionary::Entry* local,
                                                              CodeWord fieldWord, CodeBlock::FieldSite* site, U32 way, U32 id)
   {
      s.variable = local;
      s.field = wordToIdent(fieldWord);
      s.fieldIndex[0] = 0;
      s.object = site->objects[way];
      s.objectId = id;
      s.objectGeneration = site->keyGeneration;
   }

   /// readFieldOfCell when the cell's kind is not known yet: found as the object system's reader
   /// finds it.
   __attribute__((noinline)) ConsoleObjectSystem::FieldValue readFieldOfNewCell(ConsoleObjectSystem::FieldCell* cell)
   {
      cell->readKind();
      return { cell->text(), cell->idNumber, ConsoleObjectSystem::FieldValue::Kind(cell->idKind) };
   }

   /// The field's value as the object system would read it, from its cell when the step has it. An
   /// id's text is left out (null): every reader of these steps takes an id's number, so a number
   /// given to the field has its text made only when something else reads it.
   __attribute__((always_inline)) inline ConsoleObjectSystem::FieldValue readFieldOfCell(
      ExecState& s, ConsoleObjectSystem* objects, ConsoleObjectSystem::FieldCell* cell)
   {
      if (!cell)
         return readSelectedField<false>(s, objects);
      if (cell->idKind == ConsoleObjectSystem::FieldValue::Id) [[likely]]
         return { nullptr, cell->idNumber, ConsoleObjectSystem::FieldValue::Id };
      if (cell->idKind == ConsoleObjectSystem::FieldValue::NotId)
         return { cell->text(), cell->idNumber, ConsoleObjectSystem::FieldValue::NotId };
      return readFieldOfNewCell(cell);
   }

   /// takeFieldOfLocal through the step's site: the field's cell, or null (the selection made
   /// anyway). `at` is the local's name word, the step's opcode word the one before it.
   __attribute__((always_inline)) inline ConsoleObjectSystem::FieldCell* takeFieldCellOfLocal(
      ExecState& s, ConsoleObjectSystem* objects, StringStack& STR, VariableDictionary::Entry* local, U32 at)
   {
      s.variable = local;
      const S32 id = local->intOfInt();
      STR.setIntValue(id);
      s.field = wordToIdent(s.code[at + 4]);
      s.fieldIndex[0] = 0;
      return fieldCellOfId(s, objects, at - 1, U32(id));
   }

   /// SAVE_FIELD_OF_LOCAL, the same run after a STR_ADVANCE and before a STR_TERMINATE_REWIND, which
   /// save the value to write while the object's text is loaded and make it the current value again:
   /// here it stays the current value throughout, and is written. `at` is the local's VAR_SELECT,
   /// `opAt` the step's opcode word. False, with nothing done, for any other local.
   __attribute__((noinline)) bool saveFieldOfLocalGeneral(ExecState& s, ConsoleObjectSystem* objects, StringStack& STR,
                                                          U32 at, U32 opAt)
   {
      VariableDictionary::Entry* const local = localIdCell(s, at + 1);
      if (!local || !STR.canAdvance())
         return false;
      s.variable = local;
      s.field = wordToIdent(s.code[at + 5]);
      s.fieldIndex[0] = 0;
      ConsoleObjectSystem::FieldCell* const cell = fieldCellOfId(s, objects, opAt, U32(local->intOfInt()));
      S32 number;
      if (cell && STR.getIntForm(number)) [[likely]]
         cell->setInt(number);
      else if (s.object)
         writeSelectedField(s, objects, STR);
      return true;
   }

   /// saveFieldOfLocalGeneral when the step's site keeps the id's field, the value is an integer and the
   /// field keeps no text block of its own: done without a call (no registers saved) and running
   /// nothing. False, with nothing done, for any other case, which the general way takes.
   __attribute__((noinline)) bool saveFieldOfLocal(ExecState& s, ConsoleObjectSystem* objects, StringStack& STR,
                                                   U32 at, U32 opAt)
   {
      VariableDictionary::Entry* const local = localIdCell(s, at + 1);
      S32 number;
      if (!local || !STR.canAdvance() || !STR.getIntForm(number))
         return false;
      const U32 id = U32(local->intOfInt());
      U32 way;
      CodeBlock::FieldSite* const site = fieldSiteHit(s, objects, opAt, id, way);
      ConsoleObjectSystem::FieldCell* const cell = site ? site->cells[way] : nullptr;
      if (!cell || cell->textBuffer != cell->shortValue)
         return false;
      cell->setInt(number); // (no text block of its own to free)
      selectFieldOfWay(s, local, s.code[at + 5], site, way, id);
      return true;
   }

   /// OBJ_SELECT of a text that is not an integer's: a name, an id's text or a path.
   __attribute__((noinline)) void selectObjectByText(ExecState& s, ConsoleObjectSystem* objects, StringStack& STR)
   {
      // An id's "%d" text (a field's or an array element's value) names the object that id selects:
      // the kept objects find it without reading the text again.
      const U32 length = STR.getLength();
      const char* text = STR.getStringValue();
      S32 id;
      if (!text[length] && isIntText(text, length, id))
      {
         selectObjectForField(s, objects, U32(id));
         return;
      }
      s.objectGeneration = objects->getKeyGeneration();
      s.object = objects->findObject(text);
      s.objectId = s.object ? objects->getId(s.object) : 0;
   }

   /// LOAD_FIELD_OF_LOCAL_INT and _FLT: takeFieldOfLocal, then FIELD_LOAD_INT's or FIELD_LOAD_FLT's
   /// value. (Out of line: the dispatch loop keeps its registers.)
   /// A field's number, or that the step's local held no id (nothing done): returned in registers.
   template <class Number> struct LoadedNumber
   {
      Number value;
      bool taken;
   };
   template <class Number>
   __attribute__((noinline)) LoadedNumber<Number> loadFieldOfLocalGeneral(ExecState& s, ConsoleObjectSystem* objects,
                                                                          StringStack& STR, U32 at)
   {
      VariableDictionary::Entry* const local = localIdCell(s, at);
      if (!local)
         return { 0, false };
      const ConsoleObjectSystem::FieldValue field =
         readFieldOfCell(s, objects, takeFieldCellOfLocal(s, objects, STR, local, at));
      const bool isId = field.kind == ConsoleObjectSystem::FieldValue::Id;
      if constexpr (std::is_same_v<Number, S64>)
         return { S64(U32(isId ? field.id : ScriptNumbers::toInt(field.text))), true };
      else
         return { isId ? F64(field.id) : ScriptNumbers::toFloat(field.text), true };
   }

   /// loadFieldOfLocalGeneral when the step's site keeps the id's field and it holds an id's number:
   /// done without a call (no registers saved) and running nothing. Not taken, with nothing done, for
   /// any other case, which the general way takes.
   template <class Number>
   __attribute__((noinline)) LoadedNumber<Number> loadFieldOfLocal(ExecState& s, ConsoleObjectSystem* objects,
                                                                   StringStack& STR, U32 at)
   {
      VariableDictionary::Entry* const local = localIdCell(s, at);
      if (!local)
         return { 0, false };
      const S32 id = local->intOfInt();
      U32 way;
      CodeBlock::FieldSite* const site = fieldSiteHit(s, objects, at - 1, U32(id), way);
      ConsoleObjectSystem::FieldCell* const cell = site ? site->cells[way] : nullptr;
      if (!cell || cell->idKind != ConsoleObjectSystem::FieldValue::Id || !STR.setIntValueInRoom(id))
         return { 0, false };
      selectFieldOfWay(s, local, s.code[at + 4], site, way, U32(id));
      if constexpr (std::is_same_v<Number, S64>)
         return { S64(U32(cell->idNumber)), true };
      else
         return { F64(cell->idNumber), true };
   }

   /// What pushFieldArg did.
   enum class FieldArg
   {
      Text, // the field's text is the current string value, for its ARG_PUSH
      Id,   // the id was pushed as an integer argument
      Full, // the string stack is full
   };

   /// FIELD_LOAD_STR and ARG_PUSH: an id's own "%d" text (a field holding an object) goes as its
   /// integer, whose text is made the same only if read; any other text becomes the current value.
   /// (Out of line: the dispatch loop keeps its registers.)
   __attribute__((always_inline)) inline FieldArg pushFieldValue(StringStack& STR, ConsoleObjectSystem::FieldValue value)
   {
      if (value.kind == ConsoleObjectSystem::FieldValue::Unread && ScriptNumbers::readIdText(value.text, value.id))
         value.kind = ConsoleObjectSystem::FieldValue::Id;
      if (value.kind != ConsoleObjectSystem::FieldValue::Id)
      {
         STR.setStringValue(value.text);
         return FieldArg::Text;
      }
      return STR.pushIntArg(value.id) ? FieldArg::Id : FieldArg::Full;
   }
   template <bool Checked = true>
   __attribute__((noinline)) FieldArg pushFieldArg(ExecState& s, ConsoleObjectSystem* objects, StringStack& STR)
   {
      return pushFieldValue(STR, readSelectedField<Checked>(s, objects));
   }

   /// LOAD_FIELD_OF_LOCAL_STR and ARG_PUSH_FIELD_OF_LOCAL: takeFieldOfLocal, then FIELD_LOAD_STR's
   /// value, or pushFieldArg's. False, with nothing done, for any other local.
   __attribute__((noinline)) bool loadFieldOfLocalText(ExecState& s, ConsoleObjectSystem* objects, StringStack& STR,
                                                       U32 at)
   {
      VariableDictionary::Entry* const local = localIdCell(s, at);
      if (!local)
         return false;
      const ConsoleObjectSystem::FieldValue value =
         readFieldOfCell(s, objects, takeFieldCellOfLocal(s, objects, STR, local, at));
      if (value.kind == ConsoleObjectSystem::FieldValue::Id)
         STR.setIntValue(value.id);
      else
         STR.setStringValue(value.text);
      return true;
   }
   __attribute__((noinline)) bool pushFieldOfLocal(ExecState& s, ConsoleObjectSystem* objects, StringStack& STR,
                                                   U32 at, FieldArg& pushed)
   {
      VariableDictionary::Entry* const local = localIdCell(s, at);
      if (!local)
         return false;
      pushed = pushFieldValue(STR, readFieldOfCell(s, objects, takeFieldCellOfLocal(s, objects, STR, local, at)));
      return true;
   }

   /// VAR_SELECT and VAR_SELECT_ARRAY: the variable of that name, or null. The caller prints the
   /// warning (warnUndefined) after writing its stack tops back, since printing may run scripts.
   inline VariableDictionary::Entry* selectVariable(ExecState& s, StringTableEntry name)
   {
      VariableDictionary::Entry* entry = s.variables->find(name);
      if (!entry)
      {
         if (name[0] == '$')
            entry = gEvalState.globalVars.lookup(name);
         else
            entry = gEvalState.stack.size() ? gEvalState.stack.last()->lookup(name) : nullptr;
         if (entry)
            s.variables->store(name, entry);
      }
      return entry;
   }

   void warnUndefined(StringTableEntry name)
   {
      if (gWarnUndefinedScriptVariables)
         Con::warnf(Con::Script, "Variable referenced before assignment: %s", name);
   }

   /// VAR_SELECT_CREATE and VAR_SELECT_ARRAY_CREATE: null only for a local name without a frame
   /// (the caller warns with warnNoFrame).
   inline VariableDictionary::Entry* selectNewVariable(ExecState& s, StringTableEntry name)
   {
      VariableDictionary::Entry* entry = s.variables->find(name);
      if (!entry)
      {
         if (name[0] == '$')
            entry = gEvalState.globalVars.add(name);
         else if (gEvalState.stack.size())
            entry = gEvalState.stack.last()->add(name);
         if (entry)
            s.variables->store(name, entry);
      }
      return entry;
   }

   /// VAR_SELECT (or with Create VAR_SELECT_CREATE) of the name at `at`: a local of a function body
   /// (or of top-level code in a frame of its own) by its cell, anything else by name. (A position
   /// with a slot lies in a function body, which the verifier keeps every jump of inside it, or in
   /// top-level code whose execution took topLevelSlots; either activation has its cells: they are
   /// read without testing for them.)
   template <bool Create>
   __attribute__((always_inline)) inline VariableDictionary::Entry* selectVariableAt(ExecState& s, U32 at)
   {
      const U32 slot = s.slots[at];
      if (slot != CodeBlock::NoLocalSlot)
      {
         VariableDictionary::Entry* cell = s.cells + slot;
         if (cell->type == VariableDictionary::TypeCellEmpty) [[unlikely]]
         {
            if (!Create)
               return nullptr;
            s.frame->reviveSlot(slot);
         }
         return cell;
      }
      StringTableEntry name = wordToIdent(s.code[at]);
      return Create ? selectNewVariable(s, name) : selectVariable(s, name);
   }

   /// The cell of the local named at `at` when it holds a variable; null for an empty cell or a
   /// name that is no local (their general steps warn or make the variable).
   __attribute__((always_inline)) inline VariableDictionary::Entry* existingCellAt(const ExecState& s, U32 at)
   {
      const U32 slot = s.slots[at];
      if (slot == CodeBlock::NoLocalSlot)
         return nullptr;
      VariableDictionary::Entry* const cell = s.cells + slot;
      return cell->type == VariableDictionary::TypeCellEmpty ? nullptr : cell;
   }

   void warnNoFrame(StringTableEntry name)
   {
      Con::warnf(Con::Script, "Accessing local variable in global scope... failed: %s", name);
   }

   /// Interned names of array elements by identifier and index, for elements the element cache does
   /// not keep (locals, most of all): a name, once interned, stays, so the element of any frame is
   /// found by it without making and interning its text again.
   struct ElementNames
   {
      static constexpr U32 SizeBits = 10;
      struct Way
      {
         StringTableEntry base;
         S32 index;
         StringTableEntry name;
      };
      Way ways[1u << SizeBits];

      Way& wayOf(StringTableEntry base, S32 index)
      {
         const U32 hash = (U32(uintptr_t(base) >> 4) ^ U32(index)) * 0x9E3779B1u;
         return ways[hash >> (32 - SizeBits)];
      }
   };
   ElementNames gElementNames;

   /// An array element not found by identifier and index: a local one the activation selected
   /// already (its variable cache), or its name (made and interned unless known by its identifier
   /// and index) and the variable selected (made when `create`), then kept: in the element cache
   /// when `keep`, a local one in the activation's variable cache. False when the string stack is
   /// damaged. Out of line: it would cost the dispatch loop registers.
   __attribute__((noinline)) bool selectElementByName(ExecState& s, StringStack& STR, bool create, bool keep,
                                                      StringTableEntry& name)
   {
      StringTableEntry base = nullptr;
      S32 index = 0;
      const bool hasKey = STR.getElementKey(base, index);
      if (hasKey && !keep)
         if (VariableDictionary::Entry* known = s.variables->findElement(base, index))
         {
            STR.rewindElement();
            s.variable = known;
            return true;
         }
      ElementNames::Way* way = hasKey ? &gElementNames.wayOf(base, index) : nullptr;
      if (way && way->base == base && way->index == index)
      {
         STR.rewindElement();
         name = way->name;
      }
      else
      {
         if (!STR.rewind())
            return false;
         name = gStringTable->insert(STR.getStringValue());
         if (way)
            *way = { base, index, name };
      }
      s.variable = create ? selectNewVariable(s, name) : selectVariable(s, name);
      if (way && s.variable)
      {
         if (keep)
            gElements.store(base, index, s.variable);
         else
            s.variables->storeElement(base, index, s.variable);
      }
      return true;
   }

   /// VAR_LOAD_FLT's value of a variable that holdsNumber. An integer's float form is the nearest
   /// F32; up to 2^24 that is the integer itself, which is converted at once (a loop's running
   /// integer then is no float round trip).
   inline F64 numberAsFloat(VariableDictionary::Entry* variable)
   {
      if (variable->type == VariableDictionary::TypeInternalInt)
      {
         const S32 value = variable->intOfInt();
         if (value >= -0x1000000 && value <= 0x1000000)
            return F64(value);
      }
      return F64(variable->floatOfNumber());
   }

   inline F64 variableFloat(VariableDictionary::Entry* variable);

   /// variableFloat of a variable that exists, into `value`, when it needs no call (an integer, a
   /// float, a text whose numbers were read); false, nothing read, otherwise.
   __attribute__((always_inline)) inline bool floatWithoutCall(VariableDictionary::Entry* variable, F64& value)
   {
      if (variable->type == VariableDictionary::TypeInternalInt)
      {
         value = numberAsFloat(variable);
         return true;
      }
      F32 field;
      if (!variable->floatInField(field))
         return false;
      value = F64(field);
      return true;
   }

   /// VAR_LOAD_FLT's value: the selected variable's number, 0 when none was found.
   inline F64 selectedFloat(const ExecState& s)
   {
      VariableDictionary::Entry* const variable = s.variable;
      if (!variable)
         return 0.0;
      return variableFloat(variable);
   }

   /// selectedFloat of a variable that exists.
   inline F64 variableFloat(VariableDictionary::Entry* variable)
   {
      // An integer's float form is the nearest F32; up to 2^24 that is the integer itself, which is
      // converted at once (a loop's running integer then is no float round trip).
      if (variable->type == VariableDictionary::TypeInternalInt)
      {
         const S32 value = variable->intOfInt();
         if (value >= -0x1000000 && value <= 0x1000000)
            return F64(value);
      }
      return F64(variable->getFloatValue());
   }

   /// VAR_SAVE_STR: the text of an integer is stored as that integer (the variable's text is then
   /// the same "%d").
   inline void storeText(VariableDictionary::Entry* entry, StringStack& STR)
   {
      S32 number;
      if (STR.getIntForm(number))
         entry->setIntValue(number);
      else
         entry->setStringValue(STR.getStringValue());
   }

   /// VAR_LOAD_STR: numbers are written straight into the string stack, in the console types'
   /// "%d" and "%g".
   inline void loadVariableText(VariableDictionary::Entry* entry, StringStack& STR)
   {
      if (!entry)
         STR.setStringValue(EmptyText);
      else if (entry->type == VariableDictionary::TypeInternalInt)
         STR.setIntValue(entry->getIntValue());
      else if (entry->type == VariableDictionary::TypeInternalFloat)
         STR.setFloatValue(F64(entry->getFloatValue()));
      else
         STR.setStringValue(entry->getStringValue());
   }
}

namespace
{
   /// `%a = %b <operation> %c;` (the first name loaded, at `at`, is the right operand) when all three
   /// are locals that exist, leaving the last one selected as the parts do; false (nothing done)
   /// otherwise. Out of line: inside the dispatch loop it costs the other steps registers.
   template <class Operation> __attribute__((noinline)) bool saveVarsOperation(ExecState& s, U32 at)
   {
      // Only values read without a call, into a number: the step then calls nothing, which spares
      // it saving registers; the parts do the rest (and a text's numbers once read are read here).
      VariableDictionary::Entry* const right = existingCellAt(s, at);
      F64 rightValue, leftValue;
      if (!right || !floatWithoutCall(right, rightValue))
         return false;
      VariableDictionary::Entry* const left = existingCellAt(s, at + 3);
      if (!left || !floatWithoutCall(left, leftValue))
         return false;
      VariableDictionary::Entry* const target = existingCellAt(s, at + 7);
      if (!target || !target->holdsNumber())
         return false;
      target->setNumberFloat(F32(Operation()(leftValue, rightValue)));
      s.variable = target;
      return true;
   }

   /// `%a = (%b <operation> <value>) % <divisor>;` with `at` at %b's name, %a's at at + 6: when both
   /// are locals that exist, the remainder of the value the parts compute, stored into %a, which is
   /// left selected as the parts leave it; the caller drops the value and the divisor. False, with
   /// nothing done, otherwise. (Out of line, as saveVarsOperation.)
   template <class Operation>
   __attribute__((noinline)) bool varOperationModSave(ExecState& s, U32 at, F64 right, S64 divisor)
   {
      // (Only values read without a call, into a number, as in saveVarsOperation.)
      VariableDictionary::Entry* const left = existingCellAt(s, at);
      F64 leftValue;
      if (!left || !floatWithoutCall(left, leftValue))
         return false;
      // Most often the same variable: its cell is not looked up again.
      VariableDictionary::Entry* const target = s.slots[at + 6] == s.slots[at] ? left : existingCellAt(s, at + 6);
      if (!target || !target->holdsNumber())
         return false;
      const S64 value = truncateToS64(Operation()(leftValue, right));
      target->setNumberInt(S32(intRemainder(value, divisor)));
      s.variable = target;
      return true;
   }

   /// `%a = (%b <operation> %c * k) % <divisor>;` with `at` at the divisor's word (%c's name at at + 4,
   /// %b's at at + 8, %a's at at + 14): when all three are locals that exist, the value the parts
   /// compute, stored into %a, which is left selected as the parts leave it. False, with nothing
   /// done, otherwise. (Out of line, as saveVarsOperation.)
   template <class Operation> __attribute__((noinline)) bool varScaledModSave(ExecState& s, U32 at)
   {
      // (Only values read without a call, into a number, as in saveVarsOperation.)
      VariableDictionary::Entry* const scaled = existingCellAt(s, at + 4);
      F64 scaledValue, leftValue;
      if (!scaled || !floatWithoutCall(scaled, scaledValue))
         return false;
      VariableDictionary::Entry* const left = existingCellAt(s, at + 8);
      if (!left || !floatWithoutCall(left, leftValue))
         return false;
      VariableDictionary::Entry* const target = s.slots[at + 14] == s.slots[at + 8] ? left : existingCellAt(s, at + 14);
      if (!target || !target->holdsNumber())
         return false;
      const F64 right = scaledValue * s.floats[U32(s.code[at + 2])];
      const S64 value = truncateToS64(Operation()(leftValue, right));
      target->setNumberInt(S32(intRemainder(value, S64(U32(s.code[at])))));
      s.variable = target;
      return true;
   }

   /// stepAndCompare's answers besides the position to go on at (which any jump target, position 0
   /// included, is; no code reaches these two).
   enum : U32
   {
      StepAndTestAsParts = ~0u - 1, ///< nothing done: the step runs its general way
      TestAsParts = ~0u,            ///< the step made: the test runs its general way
   };

   /// A loop's step by a constant and its test between two variables (`%i++` then `%i < %n`, the
   /// for loop's end), `at` being the constant's word: the stepped name at at + 2, the test's at
   /// at + 8 (right) and at + 11 (left), its target at at + 15. When the stepped variable is a local
   /// holding a number, the step is made; when then the test's right operand is a local that exists
   /// and its left one the stepped variable, the stepped value is compared as stored (a 32-bit
   /// float) without selecting it again, and the position the branch goes on at is answered. The
   /// stepped variable is left selected, as the parts leave it. Out of line, as saveVarsOperation.
   template <class Operation, bool (*Test)(F64, F64)>
   __attribute__((noinline)) U32 stepAndCompare(ExecState& s, U32 at)
   {
      const U32 stepSlot = s.slots[at + 2];
      if (stepSlot == CodeBlock::NoLocalSlot || !s.cells[stepSlot].holdsNumber())
         return StepAndTestAsParts;
      VariableDictionary::Entry* const stepped = s.cells + stepSlot;
      const F32 value = F32(Operation()(numberAsFloat(stepped), s.floats[U32(s.code[at])]));
      stepped->setNumberFloat(value);
      s.variable = stepped;
      if (s.slots[at + 11] != stepSlot)
         return TestAsParts;
      // (A right operand read with a call is left to the test's parts: the step calls nothing.)
      VariableDictionary::Entry* const right = existingCellAt(s, at + 8);
      F64 rightValue;
      if (!right || !floatWithoutCall(right, rightValue))
         return TestAsParts;
      return Test(F64(value), rightValue) ? U32(s.code[at + 15]) : at + 16;
   }

   /// VAR_LOAD_STR and ARG_PUSH of the selected variable: an integer is pushed as its number, a
   /// text straight from the variable.
   __attribute__((always_inline)) inline bool pushVariableArg(VariableDictionary::Entry* entry, StringStack& STR)
   {
      if (entry && entry->type == VariableDictionary::TypeInternalInt)
         return STR.pushIntArg(entry->getIntValue());
      if (entry && entry->type == VariableDictionary::TypeInternalString)
         return STR.pushTextArg(entry->getStringValue());
      if (entry && entry->type == VariableDictionary::TypeInternalIdent)
         return STR.pushIdentArg(entry->getIdentValue());
      loadVariableText(entry, STR);
      return STR.pushArg();
   }
}

// The long call steps stay out of line (noinline): inlined into CodeBlock::exec they cost the dispatch
// loop the registers that hold its code pointer and position.
namespace
{
   /// The common case of refuseActivation: depth and room to spare.
   inline bool mayActivate(const CodeBlock* block)
   {
      return gExecDepth < CodeBlock::MaxExecDepth && block->stackUse.ints < intRoom() &&
             block->stackUse.floats < floatRoom();
   }

   /// mayActivate for the running block, against the stack limits of its execution.
   inline bool mayActivateHere(const ExecState& s)
   {
      return gExecDepth < CodeBlock::MaxExecDepth && gIntTop < s.intLimit && gFloatTop < s.floatLimit;
   }

   /// True (printed, the script unwinding) when one more activation of the block would pass the
   /// nesting limit or the room its stacks need.
   bool refuseActivation(const CodeBlock* block, const char* functionName)
   {
      if (gExecDepth >= CodeBlock::MaxExecDepth)
      {
         Con::errorf(
            Con::Script, "%s: Stack overflow: more than %u nested script calls (calling %s); unwinding the script.",
            Con::getScriptEngine()->getFileLine(), U32(CodeBlock::MaxExecDepth), functionName ? functionName : "");
         setUnwinding(true);
         return true;
      }
      // The verifier bounds what one activation of this block pushes; the room is checked once here.
      if (block->stackUse.ints >= intRoom() || block->stackUse.floats >= floatRoom())
      {
         Con::errorf(Con::Script, "%s: Stack overflow: the script stack is full; unwinding the script.",
                     Con::getScriptEngine()->getFileLine());
         setUnwinding(true);
         return true;
      }
      return false;
   }

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
   constexpr size_t ExecStackReserve = 1024 * 1024;   // instrumented frames are several times larger
#else
   constexpr size_t ExecStackReserve = 256 * 1024;
#endif

   /// True (printed, the script unwinding) when the machine stack is too low for one more nested
   /// execution: eval and native functions that run script recurse in C++, and a thread's stack
   /// may be smaller than the nesting limit needs.
   bool refuseMachineStack(const char* functionName)
   {
      if (Thread::getStackRoom() >= ExecStackReserve)
         return false;
      Con::errorf(Con::Script,
                  "%s: Stack overflow: the machine stack is nearly used up at %u nested script calls (calling %s); "
                  "unwinding the script.",
                  Con::getScriptEngine()->getFileLine(), gExecDepth, functionName ? functionName : "");
      setUnwinding(true);
      return true;
   }

   /// What an activation restores when it unwinds, and nothing selected yet.
   __attribute__((always_inline)) inline void startActivation(ExecState& s, StringStack& STR)
   {
      ActivationInfo& info = *s.info;
      info.stringMark = STR.mark();
      info.intMark = gIntTop;
      info.floatMark = gFloatTop;
      info.frameMark = gEvalState.stack.size();
      info.entryThisObject = gEvalState.thisObject;
      info.creationBase = U32(s.creations.size());
      s.variable = nullptr;
      s.object = nullptr;
      s.field = nullptr;
      s.fieldIndex[0] = 0;
      s.variables->reset();
      s.frame = nullptr;
      s.cells = nullptr;
   }

   /// The arguments a starting function binds to its parameters: a vector from a C++ caller, or
   /// those a caller in the same block left where it pushed them on the string stack.
   struct CallArgs
   {
      U32 count;                 ///< arguments after the function name
      const char** argv;         ///< the vector (arguments from argv[1]), or null: `span`
      StringStack::ArgSpan span; ///< the pushed arguments, when argv is null
   };

   /// Binds parameter i of a starting function (its name word at `param`; the frame and slot entries
   /// in s already) to its argument: an integer argument to a slot parameter as the number its "%d"
   /// text reads back as, a string-table text (an object's name the call site found, an identifier)
   /// by pointer, any other as its text.
   __attribute__((always_inline)) inline void bindParameter(ExecState& s, StringStack& STR, VariableDictionary* frame,
                                                            U32 param, const CallArgs& args, bool pushedArgs, U32 i)
   {
      StringTableEntry var = wordToIdent(s.code[param]);
      VariableDictionary::Entry* entry;
      if (s.slots[param] != CodeBlock::NoLocalSlot)
      {
         // The frame is new: its cells are empty and not in its table, and a setter makes one a
         // variable.
         entry = s.cells + s.slots[param];
         S32 number;
         if (pushedArgs && STR.getArgInt(args.span, i, number))
         {
            entry->setIntValue(number);
            return;
         }
      }
      else
      {
         entry = var[0] == '$' ? gEvalState.globalVars.add(var) : frame->add(var);
         s.variables->store(var, entry);
      }
      if (pushedArgs)
         if (StringTableEntry ident = STR.getArgIdent(args.span, i))
         {
            entry->setIdentValue(ident);
            return;
         }
      entry->setStringValue(args.argv ? args.argv[i + 1] : STR.getArgText(args.span, i));
   }

   /// Starts the function whose FUNC_DECL name word is at `at` (its name, namespace and package set
   /// in s already): its frame (the one of call nesting level `level`, when given) with the
   /// parameters bound, trace output and the debugger's frame; s.ip is then the body's first
   /// instruction.
   __attribute__((always_inline)) inline void beginFunction(ExecState& s, StringStack& STR, U32 at,
                                                            const CallArgs& callArgs, U32 level)
   {
      CodeBlock* const block = s.block;
      const CodeWord* const cw = s.code;
      Namespace* const ns = s.info->thisNamespace;
      const StringTableEntry package = s.info->packageName;
      s.info->isFunction = true;
      s.info->leanStart = false;
      startActivation(s, STR);

      StringTableEntry thisFunctionName = wordToIdent(cw[at]);
      const U32 paramCount = U32(cw[at + 5]);
      CallArgs args = callArgs;
      const U32 bound = args.count < paramCount ? args.count : paramCount;
      const U32 slotCount = s.slots[at];
      const bool pushedArgs = !args.argv;
      if (gEvalState.isTracing())
      {
         // The trace prints every argument's text.
         if (pushedArgs)
         {
            S32 argc;
            STR.readArgs(args.span, thisFunctionName, &argc, s.callArgv);
            args.argv = s.callArgv;
         }
         traceEnter(package, ns, thisFunctionName, bound, args.argv);
      }
      VariableDictionary* frame =
         gEvalState.pushFrame(thisFunctionName, ns, slotCount, slotCount ? s.slotNames + at : nullptr, level);
      if (slotCount)
      {
         s.frame = frame;
         s.cells = frame->getCells();
      }
      for (U32 i = 0; i < bound; i++)
         bindParameter(s, STR, frame, at + 6 + i, args, pushedArgs, i);
      s.ip = at + 6 + paramCount;
      s.strings = block->functionStrings;
      s.floats = block->functionFloats;

      ScriptDebugger* debugger = CodeBlock::getDebugger();
      s.info->debuggerFrame = debugger && debugger->isActive();
      if (s.info->debuggerFrame)
         debugger->pushStackFrame();
   }

   /// Ends the running activation: objects it left half made, the debugger's frame, its frames and
   /// the trace line. The result is the current string value.
   __attribute__((always_inline)) inline void finishActivation(ExecState& s, StringStack& STR,
                                                               ConsoleObjectSystem* objects)
   {
      // An object half made when the script stopped (or damaged code returned early) is not left behind.
      if (!s.noCreations())
      {
         for (U32 i = s.info->creationBase; i < s.creations.size(); i++)
            if (s.creations[i].object)
               objects->discardObject(s.creations[i].object);
         s.creations.resize(s.info->creationBase);
      }
      ScriptDebugger* debugger = CodeBlock::getDebugger();
      const ActivationInfo& info = *s.info;
      if (info.debuggerFrame && debugger)
         debugger->popStackFrame();
      while (gEvalState.stack.size() > info.frameMark)
         gEvalState.popFrame();
      if (info.isFunction && gEvalState.isTracing())
         traceLeave(info.packageName, info.thisNamespace, info.functionName, STR.getStringValue());
   }

   /// The running activation waits in a caller record for the callee `entry` (called as `name`), to go
   /// on at `resumeAt`; the callee's info is in the record, its names set. (The caller's position goes
   /// into the copy, not into `s` first: the copy reads 16 bytes at a time, and a load over a store
   /// just made waits for it.)
   __attribute__((always_inline)) inline void recordCaller(ExecState& s, StringStack& STR, U32 resumeAt,
                                                           Namespace::Entry* entry, StringTableEntry name,
                                                           SimObject* callerObject, bool methodCall)
   {
      CallerRecord& record = gCallers[gCallerCount++];
      recordActivation(record.caller, s, resumeAt);
      if (s.fieldIndex[0])
         std::strcpy(record.fieldIndex, s.fieldIndex);
      else
         record.fieldIndex[0] = 0;
      record.callerObject = callerObject;
      record.methodCall = methodCall;
      s.variables = &record.calleeVariables;
      gExecDepth++;
      STR.clearArgBuffer();
      s.info = &record.callee;
      s.info->functionName = name;
      s.info->thisNamespace = entry->mNamespace;
      s.info->packageName = entry->mPackage;
   }

   /// CALL of a script function of the running block: the caller is kept in a record
   /// and the callee starts in the same dispatch loop. False when it may not start (printed, the
   /// result empty): the caller goes on after the call.
   __attribute__((always_inline)) inline bool enterScriptCall(ExecState& s, StringStack& STR, const PendingCall& call)
   {
      Namespace::Entry* const entry = call.entry;
      if (gUnwinding || (!mayActivate(s.block) && refuseActivation(s.block, call.name)))
      {
         STR.setEmpty();
         if (call.methodCall)
            gEvalState.thisObject = call.callerObject;
         return false;
      }
      recordCaller(s, STR, s.ip, entry, call.name, call.callerObject, call.methodCall);
      beginFunction(s, STR, entry->mFunctionOffset, { call.args.count, nullptr, call.args }, gCallerCount - 1);
      return true;
   }

   /// Sets CallLeanFlag on a resolved function call site whose entry (at the sequence the word holds,
   /// which must be the current one) qualifies; false when it does not.
   __attribute__((noinline)) bool markLeanSite(ExecState& s, U32 site)
   {
      CodeWord* const cw = s.code;
      const U64 typeWord = cw[site + 2];
      if ((typeWord & (CallTypeMask | CallResolvedFlag)) != (FunctionCall | CallResolvedFlag) ||
          U32(typeWord >> 32) != Namespace::getSequence())
         return false;
      const Namespace::Entry* entry = wordToEntry(cw[site + 1]);
      const U32 at = entry->mFunctionOffset;
      // (A function without cells takes the general way, which needs no level frame.)
      if (entry->mCode != s.block || !at || entry->mType != Namespace::Entry::ScriptFunctionType || !s.slots[at])
         return false;
      const U32 params = at - Operands::FUNC_DECL::Name + Operands::FUNC_DECL::Words;
      const U32 paramCount = U32(cw[at - Operands::FUNC_DECL::Name + Operands::FUNC_DECL::ParamCount]);
      // Parameter i in slot i (no name twice): the arguments fill the first cells.
      for (U32 i = 0; i < paramCount; i++)
         if (s.slots[params + i] != i)
            return false;
      cw[site + 2] = typeWord | CallLeanFlag;
      return true;
   }

   static_assert(ScriptEvalState::LeanSiteBits == (FunctionCall | CallResolvedFlag | CallLeanFlag) &&
                 ScriptEvalState::LeanSiteMask == (~0ull << 32 | CallTypeMask | CallLeanFlag | CallResolvedFlag));

   /// enterLeanCall's site when its word is not the lean key: true when the call may start the lean way
   /// after all (the site marked now, no slow-call cause on).
   __attribute__((noinline)) bool readyLeanSite(ExecState& s, U32 site)
   {
      // (The trace, a watching debugger, unwinding and an execution without calls in one test.)
      if (gEvalState.getSlowCalls() && slowCallsStay())
         return false;
      const U64 typeWord = s.code[site + 2];
      return ((typeWord & ScriptEvalState::LeanSiteMask) ==
              (U64(Namespace::getSequence()) << 32 | ScriptEvalState::LeanSiteBits)) ||
             markLeanSite(s, site);
   }

   /// The common CALL in one lean step: a resolved call of a slot function of the running block,
   /// made while neither the trace nor an active debugger watches, the frame stack has room and every
   /// stack has room. Does what callFunction and enterScriptCall would; false, with nothing
   /// changed, for any other call. The arguments are on the string stack where the caller pushed
   /// them (Count is PushedArgs), or Count integers in `ints` that the caller would have pushed as
   /// integers (each parameter they bind must have a slot); `poppedFloats` floats are popped as the
   /// call starts (numbers a call left on the float stack instead of pushing them).
   constexpr U32 PushedArgs = ~0u;
   template <U32 Count>
   __attribute__((always_inline)) inline bool enterLeanCall(ExecState& s, StringStack& STR,
                                                            [[maybe_unused]] const S32* ints, U32 poppedFloats)
   {
      constexpr bool GivenInts = Count != PushedArgs;
      const CodeWord* const cw = s.code;
      const U32 site = s.instr + 1;
      const U64 typeWord = cw[site + 2];
      // (The site's mark, its sequence and the slow-call causes in one compare. The entry's code is the
      // running block's while the sequence stays: markLeanSite tested it, and only a new definition or
      // the release of every function's code changes it, each with a new sequence.)
      if ((typeWord & ScriptEvalState::LeanSiteMask) != gEvalState.getLeanSiteKey() && !readyLeanSite(s, site))
         return false;
      Namespace::Entry* const entry = wordToEntry(cw[site + 1]);
      const U32 at = entry->mFunctionOffset;
      if ((!GivenInts && !STR.hasFrame()) || !mayActivateHere(s))
         return false;
      // Every execution has a frame of its own, which shows where it called (backtrace).
      const U32 frameMark = gEvalState.stack.size(); // frames below the callee's
      if (!frameMark || !gEvalState.frameStackHasRoom())
         return false;
      // (The caller's position for backtrace: when the call goes the general way after all, that
      // way sets the same.)
      VariableDictionary* const callerFrame = gEvalState.stack.address()[frameMark - 1];
      callerFrame->code = s.block;
      callerFrame->ip = s.instr;
      // The level's frame, its cells below.
      const U32 level = gCallerCount;
      VariableDictionary* const frame = gEvalState.pushLevelFrameOnly(level);
      StringStack::ArgSpan args;
      if constexpr (GivenInts)
      {
         args = { 0, Count };
         STR.openAndCloseFrame();
         gFloatTop -= poppedFloats;
      }
      else
         args = STR.popArgFrame();
      STR.clearArgBuffer();

      // The caller goes on after the call (recordCaller). (Each part is done before the next needs
      // its values: what stays alive at once stays in registers.)
      CallerRecord& record = gCallers[level];
      gCallerCount = level + 1;
      recordActivation(record.caller, s, site + Operands::CALL::Words - 1);
      if (s.fieldIndex[0])
         std::strcpy(record.fieldIndex, s.fieldIndex);
      else
         record.fieldIndex[0] = 0;
      ActivationInfo& info = record.callee;
      // Unwinding reads the marks of an activation called by the outermost one only.
      if (gExecDepth++ == 1)
      {
         info.stringMark = STR.mark();
         info.intMark = gIntTop;
         info.floatMark = gFloatTop;
         info.entryThisObject = gEvalState.thisObject;
      }
      info.frameMark = frameMark;
      info.creationBase = U32(s.creations.size());
      s.info = &info;
      s.variables = &record.calleeVariables;
      s.variables->reset();
      s.variable = nullptr;
      s.object = nullptr;
      s.field = nullptr;
      s.fieldIndex[0] = 0;

      // The level frame's cells (those the arguments fill are not emptied first). The frame and the
      // record keep the names of the function that took the level last: the entry at the current
      // function sequence is that function while the sequence stays (the names are its own and its
      // block's); the general start and a reader that names the frame's variables forget the key.
      // `at` is the declaration's name word; its parameter names follow its fixed words.
      const U32 params = at - Operands::FUNC_DECL::Name + Operands::FUNC_DECL::Words;
      const U32 paramCount = U32(cw[at - Operands::FUNC_DECL::Name + Operands::FUNC_DECL::ParamCount]);
      const U32 bound = GivenInts ? (Count < paramCount ? Count : paramCount) : 0;
      const U32 sequence = Namespace::getSequence(); // the site's (tested above)
      bool kept;
      VariableDictionary::Entry* const cells = gEvalState.takeLevelCells(frame, s.slots[at], bound, entry, sequence, kept);
      if (!kept)
      {
         ScriptEvalState::setLevelFrameNames(frame, wordToIdent(cw[at]), entry->mNamespace, s.slotNames + at, entry,
                                             sequence);
         record.callerObject = nullptr;
         record.methodCall = false;
         info.functionName = wordToIdent(cw[site]);
         info.thisNamespace = entry->mNamespace;
         info.packageName = entry->mPackage;
         info.isFunction = true;
         info.debuggerFrame = false;
         info.leanStart = true;
      }
      s.frame = frame;
      s.cells = cells;

      // Arguments straight into the parameters' cells (parameter i's is cell i; a new frame's, not
      // in its table).
      if constexpr (GivenInts)
      {
         for (U32 i = 0; i < bound; i++)
            cells[i].setCellIntValue(ints[i]);
      }
      else
      {
         const U32 given = args.count < paramCount ? args.count : paramCount;
         for (U32 i = 0; i < given; i++)
         {
            S32 number;
            if (STR.getArgInt(args, i, number))
               cells[i].setCellIntValue(number);
            else
               bindParameter(s, STR, frame, params + i, { args.count, nullptr, args }, true, i);
         }
      }
      s.ip = params + paramCount;
      s.strings = s.block->functionStrings;
      s.floats = s.block->functionFloats;
      return true;
   }

   // (Marked hot: the compiler judges their call sites rare and would make them small, slow code.)

   /// enterLeanCall of arguments on the string stack.
   __attribute__((noinline, hot)) bool enterLocalCall(ExecState& s, StringStack& STR)
   {
      return enterLeanCall<PushedArgs>(s, STR, nullptr, 0);
   }

   /// enterLeanCall of Count arguments a number-argument call kept on the float stack: each binds as
   /// the integer its text would have been (so all must print as integers).
   template <U32 Count> __attribute__((noinline, hot)) bool enterNumberCall(ExecState& s, StringStack& STR)
   {
      if constexpr (Count == 0)
         return enterLeanCall<0>(s, STR, nullptr, 0);
      else
      {
         S32 ints[Count];
         const F64* kept = gFloatTop + 1 - Count;
         for (U32 i = 0; i < Count; i++)
            if (!StringStack::printsAsInt(kept[i], ints[i]))
               return false;
         return enterLeanCall<Count>(s, STR, ints, Count);
      }
   }

   /// enterLeanCall of one integer variable's value (a call of one variable, see CALL_VAR1).
   __attribute__((noinline, hot)) bool enterVariableCall(ExecState& s, StringStack& STR, S32 value)
   {
      return enterLeanCall<1>(s, STR, &value, 0);
   }

   /// The object and method a lean method call starts (enterMethodCall): the object an id way of
   /// the site found (`isId`, the id `id`) or the one the site's name found (the string-table text
   /// `ident`), while the key generation, the namespace sequence and the site's own name are those
   /// the way was kept for, and the method a script function of the running block whose parameters
   /// are its first slots. False when not.
   __attribute__((always_inline)) inline bool findLeanMethod(const ExecState& s, ConsoleObjectSystem* objects,
                                                             U64 typeWord, bool isId, S32 id,
                                                             StringTableEntry ident, SimObject*& object,
                                                             Namespace::Entry*& entry)
   {
      const CodeBlock::MethodCallSite& cache =
         s.block->methodSites[U32((typeWord >> CallNamespaceShift) & CallNamespaceMask)];
      const U32 generation = objects->getKeyGeneration();
      const U32 sequence = Namespace::getSequence() + 1;
      if (isId)
      {
         if (id < 0 || !generation || generation != cache.idGeneration)
            return false;
         U32 way = 0;
         while (way < CodeBlock::MethodCallSite::IdWays && (cache.ids[way] != U32(id) || !cache.idObjects[way]))
            way++;
         if (way == CodeBlock::MethodCallSite::IdWays || cache.idSequences[way] != sequence || !cache.idLean[way])
            return false;
         object = cache.idObjects[way];
         entry = cache.idEntries[way];
      }
      else
      {
         if (!ident || ident != cache.ident || !generation || generation != cache.generation ||
             cache.textGeneration != generation || cache.textSequence != sequence || !cache.textLean || !cache.object)
            return false;
         object = cache.object;
         entry = cache.textEntry;
      }
      // (The entry's code is tested still: a shutdown takes every function's code without a new sequence.)
      // (The trace, a watching debugger, unwinding and an execution without calls in one test.)
      return entry->mCode == s.block && !(gEvalState.getSlowCalls() && slowCallsStay()) && mayActivateHere(s) &&
             gEvalState.stack.size();
   }

   /// True when the call-type word is that of a method call site with its cache.
   inline bool isMethodSite(U64 typeWord)
   {
      return (typeWord & (CallTypeMask | CallResolvedFlag)) == (MethodCall | CallResolvedFlag);
   }

   /// bindLeanArg of a text or a float. A float binds as StringStack::setFloatValue makes its text
   /// and a parameter reads that back.
   __attribute__((noinline)) void bindOtherArg(VariableDictionary::Entry& cell, VariableDictionary::Entry* arg)
   {
      if (arg->type == VariableDictionary::TypeInternalString)
      {
         cell.setStringValue(arg->getStringValue());
         return;
      }
      const F64 value = F64(arg->getFloatValue());
      S32 whole;
      if (StringStack::printsAsInt(value, whole))
      {
         cell.setIntValue(whole);
         return;
      }
      char text[32];
      Str::formatFloat(text, value);
      cell.setStringValue(text);
   }

   /// True when a lean method call may pass the variable as its object: an integer or a string-table
   /// text (TypeInternalInt and TypeInternalIdent are next to each other).
   inline bool isLeanObject(const VariableDictionary::Entry* entry)
   {
      static_assert(VariableDictionary::TypeInternalInt == VariableDictionary::TypeInternalIdent + 1);
      return U32(entry->type - VariableDictionary::TypeInternalIdent) <= 1;
   }
   /// True when a lean method call may pass the variable as another argument: any variable of its
   /// own (a text, a float too; not a bound global).
   inline bool isLeanArg(const VariableDictionary::Entry* entry)
   {
      static_assert(VariableDictionary::TypeInternalString == VariableDictionary::TypeInternalIdent + 3 &&
                    VariableDictionary::TypeInternalFloat == VariableDictionary::TypeInternalIdent + 2);
      return U32(entry->type - VariableDictionary::TypeInternalIdent) <= 3;
   }
   /// Binds a parameter's cell to a variable isLeanArg passed, as the general call binds it from the
   /// argument the variable's text would have been pushed as: an integer (a float that prints as
   /// one too) as its number, a string-table text by pointer, any other text copied.
   __attribute__((always_inline)) inline void bindLeanArg(VariableDictionary::Entry& cell,
                                                          VariableDictionary::Entry* arg)
   {
      if (arg->type == VariableDictionary::TypeInternalInt)
         cell.setIntValue(arg->intOfInt());
      else if (arg->type == VariableDictionary::TypeInternalIdent)
         cell.setIdentValue(arg->getIdentValue());
      else
         bindOtherArg(cell, arg);
   }

   /// The method call's callee `entry` starts with the object `object`, as the general call would
   /// start it: the caller recorded, "this" set, then `bind(cells, bound)` puts the first `bound`
   /// arguments (the object's first) into the callee's cells. `closeArgs` leaves the string stack as
   /// the argument frame's closing would. False, with nothing changed, when the frame stack would
   /// have to grow.
   template <class CloseArgs, class Bind>
   __attribute__((always_inline)) inline bool startLeanMethod(ExecState& s, StringStack& STR, SimObject* object,
                                                              Namespace::Entry* entry, U32 count,
                                                              CloseArgs closeArgs, Bind bind)
   {
      const CodeWord* const cw = s.code;
      const U32 site = s.instr + 1;
      const U32 at = entry->mFunctionOffset;
      const U32 params = at - Operands::FUNC_DECL::Name + Operands::FUNC_DECL::Words;
      const U32 paramCount = U32(cw[at - Operands::FUNC_DECL::Name + Operands::FUNC_DECL::ParamCount]);
      // Where the caller called (backtrace).
      VariableDictionary* callerFrame = gEvalState.stack.last();
      callerFrame->code = s.block;
      callerFrame->ip = s.instr;
      const U32 bound = count < paramCount ? count : paramCount;
      VariableDictionary* frame = gEvalState.pushLevelFrame(gCallerCount, wordToIdent(cw[at]), entry->mNamespace,
                                                            s.slots[at], s.slotNames + at, bound);
      if (!frame)
         return false;
      closeArgs();
      recordCaller(s, STR, site + Operands::CALL::Words - 1, entry, wordToIdent(cw[site]), gEvalState.thisObject,
                   true);
      gEvalState.thisObject = object;
      ActivationInfo& info = *s.info;
      info.isFunction = true;
      info.debuggerFrame = false;
      info.leanStart = false; // its marks are made here, whatever the level's last call was
      startActivation(s, STR);
      info.frameMark--; // its own frame is in place already
      VariableDictionary::Entry* const cells = frame->getCells();
      s.frame = frame;
      s.cells = cells;
      bind(cells, bound);
      s.ip = params + paramCount;
      s.strings = s.block->functionStrings;
      s.floats = s.block->functionFloats;
      return true;
   }

   /// A method call of Count local variables (the object's first: CALL_METHOD_VARS1 to 3) started
   /// without the string stack, when the object is a non-negative id or the site's name, every other
   /// variable one of the function's own (isLeanArg), and findLeanMethod finds its method. False for
   /// anything else (the variables' instructions then run one by one, so the selection made here
   /// does not matter). `names` is the first variable's name word; each argument's instructions take
   /// four words, and CALL follows the last (s.instr).
   template <U32 Count>
   __attribute__((noinline, hot)) bool enterMethodCall(ExecState& s, StringStack& STR, ConsoleObjectSystem* objects,
                                                       U32 names)
   {
      const U64 typeWord = s.code[s.instr + 3];
      if (!isMethodSite(typeWord))
         return false;
      VariableDictionary::Entry* args[Count];
      for (U32 i = 0; i < Count; i++)
      {
         args[i] = existingCellAt(s, names + 4 * i);
         if (!args[i] || !(i ? isLeanArg(args[i]) : isLeanObject(args[i])))
            return false;
      }
      // The selection as the variables' instructions leave it (made early: the caller's record copies it).
      s.variable = args[Count - 1];
      SimObject* object;
      Namespace::Entry* entry;
      const bool isId = args[0]->type == VariableDictionary::TypeInternalInt;
      if (!findLeanMethod(s, objects, typeWord, isId, args[0]->intOfInt(), args[0]->getIdentValue(), object, entry))
         return false;
      return startLeanMethod(
         s, STR, object, entry, Count, [&] { STR.openAndCloseFrame(); },
         [&](VariableDictionary::Entry* cells, U32 bound)
         {
            auto bindOne = [&](U32 i) { bindLeanArg(cells[i], args[i]); };
            // (Every argument has its parameter in the common case: a loop the compiler unrolls.)
            if (bound == Count)
               for (U32 i = 0; i < Count; i++)
                  bindOne(i);
            else
               for (U32 i = 0; i < bound; i++)
                  bindOne(i);
         });
   }

   /// The parts of a method call of `count` variables before its CALL, run one by one after the lean
   /// way was refused (out of line: the dispatch loop keeps its registers, and this is rare): the
   /// argument frame, then each variable selected (warned of when undefined) and pushed. False when
   /// the string stack is full.
   __attribute__((noinline)) bool pushMethodVars(ExecState& s, StringStack& STR, U32 names, U32 count)
   {
      if (!STR.pushFrame())
         return false;
      for (U32 i = 0; i < count; i++)
      {
         const U32 nameAt = names + 4 * i;
         if (!(s.variable = selectVariableAt<false>(s, nameAt)))
            warnUndefined(wordToIdent(s.code[nameAt]));
         if (!pushVariableArg(s.variable, STR))
            return false;
      }
      return true;
   }

   /// A method call whose arguments but the last were pushed (the object first, each an integer or a
   /// string-table text) and whose last is a local variable (CALL_METHOD_LAST_VAR, `name` its name
   /// word, isLeanArg): started as enterMethodCall starts one, the argument frame closed. False for
   /// anything else (the variable's instructions then run).
   __attribute__((noinline, hot)) bool enterMethodCallPushed(ExecState& s, StringStack& STR,
                                                             ConsoleObjectSystem* objects, U32 name)
   {
      const U64 typeWord = s.code[s.instr + 3];
      const U32 pushed = STR.openArgCount();
      if (!isMethodSite(typeWord) || !pushed || pushed >= StringStack::MaxArgs)
         return false;
      VariableDictionary::Entry* const last = existingCellAt(s, name);
      if (!last || !isLeanArg(last))
         return false;
      s.variable = last;
      const StringStack::ArgSpan span = STR.openArgSpan();
      for (U32 i = 1; i < pushed; i++)
      {
         S32 number;
         if (!STR.getArgInt(span, i, number) && !STR.getArgIdent(span, i))
            return false;
      }
      S32 id = 0;
      const bool isId = STR.getArgInt(span, 0, id);
      SimObject* object;
      Namespace::Entry* entry;
      if (!findLeanMethod(s, objects, typeWord, isId, id, STR.getArgIdent(span, 0), object, entry))
         return false;
      return startLeanMethod(
         s, STR, object, entry, pushed + 1, [&] { STR.popArgFrame(); },
         [&](VariableDictionary::Entry* cells, U32 bound)
         {
            // (The closed frame's arguments stay readable until the string stack is written.)
            const U32 fromStack = bound < pushed ? bound : pushed;
            for (U32 i = 0; i < fromStack; i++)
            {
               S32 number;
               if (STR.getArgInt(span, i, number))
                  cells[i].setIntValue(number);
               else
                  cells[i].setIdentValue(STR.getArgIdent(span, i));
            }
            if (bound > pushed)
               bindLeanArg(cells[pushed], last);
         });
   }

   /// What enterMethodCallOfField did.
   enum class FieldCall
   {
      Entered,  // the method started
      NotTaken, // nothing done: the field's instructions run
      Text,     // the field's text is the current value, for its ARG_PUSH
      Pushed,   // the field's id was pushed as an integer argument: the last variable goes next
      Full,     // the string stack is full
   };

   /// CALL_METHOD_FIELD_VAR after its ARG_FRAME: a method call whose object is a field of an object
   /// whose id a local holds (`%holder.target.step(%x)`, `at` the local's name word) and whose other
   /// argument is a local variable. The field is selected and read as its instructions would
   /// (takeFieldOfLocal, then pushFieldArg's reading); when it holds an id whose method may start the
   /// lean way, the call starts so with the last variable, the frame closed, without pushing either.
   /// Otherwise the field's value is left as pushFieldArg leaves it and the call goes on from there.
   __attribute__((noinline, hot)) FieldCall enterMethodCallOfField(ExecState& s, StringStack& STR,
                                                                   ConsoleObjectSystem* objects, U32 at)
   {
      if (!takeFieldOfLocal(s, objects, STR, at))
         return FieldCall::NotTaken;
      ConsoleObjectSystem::FieldValue value = readSelectedField<false>(s, objects);
      if (value.kind == ConsoleObjectSystem::FieldValue::Unread && ScriptNumbers::readIdText(value.text, value.id))
         value.kind = ConsoleObjectSystem::FieldValue::Id;
      if (value.kind != ConsoleObjectSystem::FieldValue::Id)
      {
         STR.setStringValue(value.text);
         return FieldCall::Text;
      }
      VariableDictionary::Entry* const last = existingCellAt(s, at + 8);
      SimObject* object;
      Namespace::Entry* entry;
      if (last && isLeanArg(last) &&
          findLeanMethod(s, objects, s.code[s.instr + 3], true, value.id, nullptr, object, entry))
      {
         const S32 id = value.id;
         if (startLeanMethod(
                s, STR, object, entry, 2,
                [&]
                {
                   STR.popArgFrame();
                   s.variable = last;
                },
                [&](VariableDictionary::Entry* cells, U32 bound)
                {
                   if (bound > 0)
                      cells[0].setIntValue(id);
                   if (bound > 1)
                      bindLeanArg(cells[1], last);
                }))
            return FieldCall::Entered;
      }
      return STR.pushIntArg(value.id) ? FieldCall::Pushed : FieldCall::Full;
   }

   /// ARG_PUSH of a float's "%g" text (FLT_TO_STR, ARG_PUSH): a whole number as its integer.
   inline bool pushFloatArg(StringStack& STR, F64 value)
   {
      S32 whole;
      if (StringStack::printsAsInt(value, whole))
         return STR.pushIntArg(whole);
      STR.setFloatValue(value);
      return STR.advanceNul();
   }

   /// The argument frame of a number-argument call that does not start the lean way: made as the
   /// instructions left out would have made it, from the `count` floats on top (not popped here).
   /// False when the string stack is full.
   __attribute__((noinline)) bool pushNumberArgs(StringStack& STR, const F64* floatTop, U32 count)
   {
      if (!STR.pushFrame())
         return false;
      const F64* args = floatTop + 1 - count;
      for (U32 i = 0; i < count; i++)
         if (!pushFloatArg(STR, args[i]))
            return false;
      return true;
   }

   __attribute__((noinline)) void restoreFieldIndex(ExecState& s, const CallerRecord& record)
   {
      std::strcpy(s.fieldIndex, record.fieldIndex);
   }

   /// The callee finished (finishActivation): its caller goes on after the call with its result.
   __attribute__((always_inline)) inline void returnToCaller(ExecState& s)
   {
      // (The callee's info is its record's.)
      gCallerCount--;
      CallerRecord& record = recordOf(s.info);
      static_cast<Activation&>(s) = record.caller;
      if (record.methodCall)
         gEvalState.thisObject = record.callerObject;
      gExecDepth--;
      // Last: the copy is a call, and nothing is left to do after it.
      if (record.fieldIndex[0])
         restoreFieldIndex(s, record);
      else
         s.fieldIndex[0] = 0;
   }

   /// leaveActivation's general case.
   __attribute__((noinline)) bool finishAndReturn(ExecState& s, StringStack& STR, ConsoleObjectSystem* objects)
   {
      finishActivation(s, STR, objects);
      if (gCallerCount == s.callerBase)
         return false;
      returnToCaller(s);
      return true;
   }

   /// The running activation ended (RETURN, the code's end or unwinding): finishActivation, then
   /// back to its caller when one in this execution waits for it. True when the caller goes on.
   /// A call that ends with nothing but its own frame to give back takes the short way, which calls
   /// nothing, so it needs no saved registers.
   __attribute__((noinline)) bool leaveActivation(ExecState& s, StringStack& STR, ConsoleObjectSystem* objects)
   {
      const ActivationInfo& info = *s.info;
      // (An activation without cells, s.frame null, is never the frame on top: popLevelFrame says so.)
      if (gCallerCount != s.callerBase && !info.debuggerFrame && !gEvalState.isTracing() && s.noCreations() &&
          gEvalState.popLevelFrame(s.frame))
      {
         returnToCaller(s);
         return true;
      }
      return finishAndReturn(s, STR, objects);
   }

   /// startActivation for CodeBlock::exec's top-level code (out of line there).
   __attribute__((noinline)) void startExecActivation(ExecState& s, StringStack& STR)
   {
      startActivation(s, STR);
   }

   /// beginFunction for CodeBlock::exec (out of line there; a call in the dispatch loop has it inline
   /// in enterScriptCall).
   __attribute__((noinline)) void beginExecFunction(ExecState& s, StringStack& STR, U32 at, const CallArgs& args)
   {
      beginFunction(s, STR, at, args, ScriptEvalState::NoCallLevel);
   }
}

const char* CodeBlock::exec(U32 ip, const char* functionName, Namespace* thisNamespace, U32 argc, const char** argv,
                            bool noCalls, StringTableEntry packageName, S32 setFrame)
{
   StringStack& STR = getStringStack();
   ConsoleObjectSystem* const objects = Con::getObjectSystem();

   if (!gExecDepth)
   {
      STR.releaseRetired();
      setUnwinding(false);
   }
   else if (gUnwinding)
      return EmptyText;
   if (refuseActivation(this, functionName) || refuseMachineStack(functionName))
      return EmptyText;
   // Every verified block has its slot table (prepareCode); variable selection reads it unchecked.
   if (localSlots.size() != codeSize)
   {
      Con::errorf(Con::Script, "CodeBlock::exec - %s: the code has no local slot table; not run.",
                  name ? name : "<input>");
      return EmptyText;
   }

   incRefCount();
   gExecDepth++;
   STR.clearArgBuffer();

   ExecState s;
   s.block = this;
   s.code = code;
   s.noCalls = noCalls;
   s.outerNoCalls = gEvalState.getSlowCalls() & ScriptEvalState::SlowForNoCalls;
   gEvalState.setSlowCalls(ScriptEvalState::SlowForNoCalls, noCalls);
   s.callArgc = 0;
   s.callerBase = gCallerCount;
   s.slots = localSlots.address();
   s.slotNames = slotNames.address();
   s.intLimit = gIntStack + IntStackSize - (stackUse.ints < IntStackSize ? stackUse.ints : IntStackSize);
   s.floatLimit = gFloatStack + FloatStackSize - (stackUse.floats < FloatStackSize ? stackUse.floats : FloatStackSize);
   s.info = &s.firstInfo;
   s.variables = &s.firstVariables;
   s.firstInfo.functionName = functionName;
   s.firstInfo.thisNamespace = thisNamespace;
   s.firstInfo.packageName = packageName;
   s.firstInfo.leanStart = false;
   if (argv)
   {
      const CallArgs args = { argc > 1 ? argc - 1 : 0, argv, {} };
      beginExecFunction(s, STR, ip, args);
   }
   else
   {
      s.firstInfo.isFunction = false;
      startExecActivation(s, STR);
      s.ip = ip;
      s.strings = globalStrings;
      s.floats = globalFloats;
      // Without a frame to share (a console line, a scheduled eval) none is pushed: the code runs in
      // global scope, where a local selects nothing.
      const bool freshFrame = setFrame < 0;
      if (freshFrame)
      {
         // Its locals in slots, as a function's: the frame is its own.
         const U32 slotCount = topLevelSlotNames.size();
         VariableDictionary* frame =
            gEvalState.pushFrame(nullptr, nullptr, slotCount, slotCount ? topLevelSlotNames.address() : nullptr);
         if (slotCount)
         {
            s.frame = frame;
            s.cells = frame->getCells();
            s.slots = topLevelSlots.address();
         }
      }
      else if (gEvalState.stack.size())
      {
         U32 below = U32(setFrame) < gEvalState.stack.size() ? U32(setFrame) : gEvalState.stack.size() - 1;
         gEvalState.pushSharedFrame(gEvalState.stack.size() - 1 - below);
      }
      s.firstInfo.debuggerFrame = smDebugger && freshFrame && smDebugger->isActive();
      if (s.firstInfo.debuggerFrame)
         smDebugger->pushStackFrame();
   }
   ip = s.ip;
   CodeWord* const cw = code;

   CodeBlock* const savedCodeBlock = smCurrentCodeBlock;
   smCurrentCodeBlock = this;
   if (name && savedCodeBlock != this)
      setFileVariables(this);

   // The value stacks' tops live in registers while instructions run; gIntTop and gFloatTop are
   // written back before anything that may start another execution and reloaded after it.
   S64* intTop = gIntTop;
   F64* floatTop = gFloatTop;
#define SAVE_TOPS()         \
   do                       \
   {                        \
      gIntTop = intTop;     \
      gFloatTop = floatTop; \
   } while (0)
#define LOAD_TOPS()         \
   do                       \
   {                        \
      intTop = gIntTop;     \
      floatTop = gFloatTop; \
   } while (0)
   // After anything that ran scripts: a nested execution that overflowed unwinds every execution
   // but the outermost, which goes on.
#define CHECK_UNWINDING()                     \
   if (gUnwinding && !recoverFromUnwinding()) \
   goto unwind

   U32 instr = ip;
   U32 op = 0;
   U32 numberArgs = 0; ///< arguments of the number-argument call being made
   U32 methodVars = 0; ///< variables of the method call whose parts run one by one
   S32 returned = 0;        ///< the integer a return step gives back
   F64 returnedFloat = 0.0; ///< the number a return step of a float gives back

   // One label per opcode, file opcodes first (in number order, from the instruction list), then the
   // fused ones; the rest of the table ends the execution as INVALID does.
   static const void* labels[DispatchSize];
   static bool labelsReady = false;
   if (!labelsReady)
   {
      for (U32 i = 0; i < DispatchSize; i++)
         labels[i] = &&op_INVALID;
#define KAVREL_OPCODE(name, number, operands, stack) labels[number] = &&op_##name;
      KAVREL_OPCODE_LIST
#undef KAVREL_OPCODE
#define KAVREL_FUSED(name, ...) labels[name] = &&op_##name;
      KAVREL_FUSED_LIST
#undef KAVREL_FUSED
      labels[NUMBER_ARGS] = &&op_NUMBER_ARGS;
      labels[FLT_ARG_KEPT] = &&op_FLT_ARG_KEPT;
      labels[CALL_FLT_ARGS0] = &&op_CALL_FLT_ARGS0;
      labels[CALL_FLT_ARGS0 + 1] = &&op_CALL_FLT_ARGS1;
      labels[CALL_FLT_ARGS0 + 2] = &&op_CALL_FLT_ARGS2;
      labels[CALL_FLT_ARGS0 + 3] = &&op_CALL_FLT_ARGS3;
      labels[CALL_FLT_ARGS4] = &&op_CALL_FLT_ARGS4;
      labels[CALL_VAR_CONST_ADD1] = &&op_CALL_VAR_CONST_ADD1;
      labels[CALL_VAR_CONST_SUB1] = &&op_CALL_VAR_CONST_SUB1;
      labelsReady = true;
   }

#define NEXT()                                          \
   do                                                   \
   {                                                    \
      instr = ip;                                       \
      goto* labels[U32(cw[ip++]) & (DispatchSize - 1)]; \
   } while (0)

   NEXT();

op_FUNC_DECL:
   s.instr = instr;
   declareFunction(s);
   ip = s.ip;
   NEXT();

op_OBJ_CREATE:
   s.instr = instr;
   SAVE_TOPS();
   if (!createObject(s, objects, STR))
      goto stackDamaged;
   LOAD_TOPS();
   ip = s.ip;
   CHECK_UNWINDING();
   NEXT();

op_OBJ_ADD:
   s.instr = instr;
   SAVE_TOPS();
   if (!addObject(s, objects))
      goto stackDamaged;
   LOAD_TOPS();
   ip = s.ip;
   CHECK_UNWINDING();
   NEXT();

op_OBJ_END:
   if (s.noCreations())
      goto stackDamaged;
   // Damaged code may end a statement whose object was never added.
   if (SimObject* unadded = s.creations.back().object)
   {
      if (s.object == unadded)
         s.object = nullptr;
      objects->discardObject(unadded);
   }
   s.creations.pop_back();
   if (!cw[ip++])
      intTop--;
   NEXT();

op_JUMP_IF_NOT_FLOAT:
   ip = *floatTop-- == 0 ? U32(cw[ip]) : ip + 1;
   NEXT();
op_JUMP_IF_NOT_INT:
   ip = *intTop-- == 0 ? U32(cw[ip]) : ip + 1;
   NEXT();
op_JUMP_IF_FLOAT:
   ip = *floatTop-- != 0 ? U32(cw[ip]) : ip + 1;
   NEXT();
op_JUMP_IF_INT:
   ip = *intTop-- != 0 ? U32(cw[ip]) : ip + 1;
   NEXT();
op_JUMP_IF_NOT_KEEP:
   if (*intTop == 0)
      ip = U32(cw[ip]);
   else
   {
      intTop--;
      ip++;
   }
   NEXT();
op_JUMP_IF_KEEP:
   if (*intTop != 0)
      ip = U32(cw[ip]);
   else
   {
      intTop--;
      ip++;
   }
   NEXT();
op_JUMP:
   ip = U32(cw[ip]);
   NEXT();

op_RETURN:
op_INVALID:
   goto execFinished;

   // Binary operations: the left operand is on top, the right one below it.
#define COMPARE(test)                                      \
   {                                                       \
      const bool result = test(floatTop[0], floatTop[-1]); \
      floatTop -= 2;                                       \
      *++intTop = result ? 1 : 0;                          \
   }                                                       \
   NEXT()
op_CMP_EQ:
   COMPARE(compareEq);
op_CMP_GT:
   COMPARE(compareGt);
op_CMP_GE:
   COMPARE(compareGe);
op_CMP_LT:
   COMPARE(compareLt);
op_CMP_LE:
   COMPARE(compareLe);
op_CMP_NE:
   COMPARE(compareNe);
#undef COMPARE

#define INT_BINARY(expression)      \
   {                                \
      const S64 left = intTop[0];   \
      const S64 right = intTop[-1]; \
      *--intTop = (expression);     \
   }                                \
   NEXT()
op_INT_XOR:
   INT_BINARY(left ^ right);
op_INT_MOD:
   INT_BINARY(intRemainder(left, right));
op_INT_AND:
   INT_BINARY(left & right);
op_INT_OR:
   INT_BINARY(left | right);
op_INT_SHR:
   INT_BINARY(shiftRight(left, right));
op_INT_SHL:
   INT_BINARY(shiftLeft(left, right));
op_LOGIC_AND:
   INT_BINARY((left && right) ? 1 : 0);
op_LOGIC_OR:
   INT_BINARY((left || right) ? 1 : 0);
#undef INT_BINARY

op_INT_NOT:
   *intTop = *intTop == 0 ? 1 : 0;
   NEXT();
op_FLT_NOT:
   *++intTop = *floatTop-- == 0 ? 1 : 0;
   NEXT();
op_INT_COMPLEMENT:
   *intTop = ~*intTop;
   NEXT();

#define FLT_BINARY(expression)        \
   {                                  \
      const F64 left = floatTop[0];   \
      const F64 right = floatTop[-1]; \
      *--floatTop = (expression);     \
   }                                  \
   NEXT()
op_FLT_ADD:
   FLT_BINARY(left + right);
op_FLT_SUB:
   FLT_BINARY(left - right);
op_FLT_MUL:
   FLT_BINARY(left * right);
op_FLT_DIV:
   FLT_BINARY(left / right);
#undef FLT_BINARY
op_FLT_NEG:
   *floatTop = -*floatTop;
   NEXT();

   // Selecting: the warnings print after the tops are written back (printing may run scripts).
#define SELECT(name)                                   \
   {                                                   \
      StringTableEntry selected = (name);              \
      if (!(s.variable = selectVariable(s, selected))) \
      {                                                \
         SAVE_TOPS();                                  \
         warnUndefined(selected);                      \
      }                                                \
   }
#define SELECT_NEW(name)                                  \
   {                                                      \
      StringTableEntry selected = (name);                 \
      if (!(s.variable = selectNewVariable(s, selected))) \
      {                                                   \
         SAVE_TOPS();                                     \
         warnNoFrame(selected);                           \
      }                                                   \
   }
#define SELECT_AT(at)                                         \
   {                                                          \
      const U32 nameAt = (at);                                \
      if (!(s.variable = selectVariableAt<false>(s, nameAt))) \
      {                                                       \
         SAVE_TOPS();                                         \
         warnUndefined(wordToIdent(cw[nameAt]));              \
      }                                                       \
   }
#define SELECT_NEW_AT(at)                                    \
   {                                                         \
      const U32 nameAt = (at);                               \
      if (!(s.variable = selectVariableAt<true>(s, nameAt))) \
      {                                                      \
         SAVE_TOPS();                                        \
         warnNoFrame(wordToIdent(cw[nameAt]));               \
      }                                                      \
   }
op_VAR_SELECT:
   SELECT_AT(ip++);
   NEXT();
op_VAR_SELECT_CREATE:
   SELECT_NEW_AT(ip++);
   NEXT();
op_VAR_SELECT_ARRAY:
   SELECT(gStringTable->insert(STR.getStringValue()));
   NEXT();
op_VAR_SELECT_ARRAY_CREATE:
   SELECT_NEW(gStringTable->insert(STR.getStringValue()));
   NEXT();
op_VAR_LOAD_INT:
   *++intTop = s.variable ? S64(s.variable->getIntValue()) : 0;
   NEXT();
op_VAR_LOAD_FLT:
   *++floatTop = selectedFloat(s);
   NEXT();
op_VAR_LOAD_STR:
   loadVariableText(s.variable, STR);
   NEXT();
op_VAR_SAVE_INT:
   if (s.variable)
      s.variable->setIntValue(S32(*intTop));
   NEXT();
op_VAR_SAVE_FLT:
   if (s.variable)
      s.variable->setFloatValue(F32(*floatTop));
   NEXT();
op_VAR_SAVE_STR:
   if (s.variable)
      storeText(s.variable, STR);
   NEXT();

op_OBJ_SELECT:
{
   SAVE_TOPS();
   // An integer's text would be read as that id: the text is not made.
   S32 id;
   if (STR.getIntForm(id) && id >= 0)
      selectObjectForField(s, objects, U32(id));
   else
      selectObjectByText(s, objects, STR);
   NEXT();
}
op_OBJ_SELECT_NEW:
   s.object = s.noCreations() ? nullptr : s.creations.back().object;
   s.objectId = 0;
   s.objectGeneration = objects->getKeyGeneration();
   NEXT();
op_FIELD_SELECT:
   s.field = wordToIdent(cw[ip++]);
   s.fieldIndex[0] = 0;
   NEXT();
op_FIELD_SELECT_ARRAY:
{
   // The index text is cut at the buffer's size rather than written past it.
   U32 length = STR.getLength();
   if (length > sizeof(s.fieldIndex) - 1)
      length = sizeof(s.fieldIndex) - 1;
   Memory::copy(s.fieldIndex, STR.getStringValue(), length);
   s.fieldIndex[length] = 0;
   NEXT();
}
   // Field reads and writes may run scripts (field hooks, console types).
op_FIELD_LOAD_INT:
{
   SAVE_TOPS();
   const S64 value = S64(U32(selectedFieldInt(s, objects)));
   LOAD_TOPS();
   *++intTop = value;
   CHECK_UNWINDING();
   NEXT();
}
op_FIELD_LOAD_FLT:
{
   SAVE_TOPS();
   const F64 value = selectedFieldFloat(s, objects);
   LOAD_TOPS();
   *++floatTop = value;
   CHECK_UNWINDING();
   NEXT();
}
op_FIELD_LOAD_STR:
   SAVE_TOPS();
   loadSelectedField(s, objects, STR);
   LOAD_TOPS();
   CHECK_UNWINDING();
   NEXT();
   // A field's value as a call argument: an id's own "%d" text (a field holding an object) goes as
   // its integer, whose text is made the same only if read; anything else is pushed as its text.
op_ARG_PUSH_FIELD:
{
   SAVE_TOPS();
   const FieldArg pushed = pushFieldArg(s, objects, STR);
   LOAD_TOPS();
   CHECK_UNWINDING();
   if (pushed == FieldArg::Text)
      NEXT(); // its ARG_PUSH
   if (pushed == FieldArg::Full)
      goto stackOverflow;
   ip += 1;
   NEXT();
}
op_FIELD_SAVE_INT:
   STR.setIntValue(S32(*intTop));
   goto saveField;
op_FIELD_SAVE_FLT:
   STR.setFloatValue(*floatTop);
   goto saveField;
op_FIELD_SAVE_STR:
saveField:
   SAVE_TOPS();
   if (selectedObject(s, objects))
      writeSelectedField(s, objects, STR);
   LOAD_TOPS();
   CHECK_UNWINDING();
   NEXT();
   // A field selected through an id a local holds (out of line: the dispatch loop keeps its registers).
op_SELECT_FIELD_OF_LOCAL:
   SAVE_TOPS();
   if (!selectFieldOfLocal(s, objects, STR, ip))
      goto op_VAR_SELECT;
   ip += 5;
   NEXT();
   // The runs below go on with the field's access at once: nothing ran since the selection.
op_SAVE_FIELD_OF_LOCAL:
   // (The site's hit runs nothing: the tops stay in registers.)
   if (!saveFieldOfLocal(s, objects, STR, ip, ip - 1)) [[unlikely]]
   {
      SAVE_TOPS();
      if (!saveFieldOfLocalGeneral(s, objects, STR, ip, ip - 1))
         goto op_STR_ADVANCE;
      LOAD_TOPS();
      CHECK_UNWINDING();
   }
   ip += 8;
   NEXT();
   // An integer written so (`%o.f = <integer>;`): made the current value, then the run above, then
   // the STR_DROP, which does nothing. For any other local the rest runs as that run's parts.
op_SAVE_INT_FIELD_OF_LOCAL_DROP:
   STR.setIntValue(S32(*intTop--));
   // (The site's hit runs nothing: the tops stay in registers.)
   if (!saveFieldOfLocal(s, objects, STR, ip + 1, ip - 1)) [[unlikely]]
   {
      SAVE_TOPS();
      if (!saveFieldOfLocalGeneral(s, objects, STR, ip + 1, ip - 1))
         NEXT();
      LOAD_TOPS();
      CHECK_UNWINDING();
   }
   ip += 10;
   NEXT();
   // A field read through a local's id: the site's hit (loadFieldOfLocal) runs nothing, so the tops
   // stay in registers; anything else goes the general way.
#define LOAD_FIELD_OF_LOCAL(Number, loaded)                                         \
   LoadedNumber<Number> loaded = loadFieldOfLocal<Number>(s, objects, STR, ip);     \
   if (!loaded.taken) [[unlikely]]                                                  \
   {                                                                                \
      SAVE_TOPS();                                                                  \
      loaded = loadFieldOfLocalGeneral<Number>(s, objects, STR, ip);                \
      if (!loaded.taken)                                                            \
         goto op_VAR_SELECT;                                                        \
      LOAD_TOPS();                                                                  \
      CHECK_UNWINDING();                                                            \
   }
op_LOAD_FIELD_OF_LOCAL_INT:
{
   LOAD_FIELD_OF_LOCAL(S64, loaded);
   *++intTop = loaded.value;
   ip += 6;
   NEXT();
}
op_LOAD_FIELD_OF_LOCAL_FLT:
{
   LOAD_FIELD_OF_LOCAL(F64, loaded);
   *++floatTop = loaded.value;
   ip += 6;
   NEXT();
}
   // The same with the float operation after it: the field is its left operand, the top its right.
#define FIELD_OF_LOCAL_OPERATION(operation)                                             \
   {                                                                                    \
      LOAD_FIELD_OF_LOCAL(F64, loaded);                                                 \
      *floatTop = loaded.value operation *floatTop;                                     \
      ip += 7;                                                                          \
      NEXT();                                                                           \
   }
op_FIELD_OF_LOCAL_FLT_ADD:
   FIELD_OF_LOCAL_OPERATION(+)
op_FIELD_OF_LOCAL_FLT_SUB:
   FIELD_OF_LOCAL_OPERATION(-)
op_FIELD_OF_LOCAL_FLT_MUL:
   FIELD_OF_LOCAL_OPERATION(*)
op_FIELD_OF_LOCAL_FLT_DIV:
   FIELD_OF_LOCAL_OPERATION(/)
#undef FIELD_OF_LOCAL_OPERATION
#undef LOAD_FIELD_OF_LOCAL
op_LOAD_FIELD_OF_LOCAL_STR:
   SAVE_TOPS();
   if (!loadFieldOfLocalText(s, objects, STR, ip))
      goto op_VAR_SELECT;
   LOAD_TOPS();
   CHECK_UNWINDING();
   ip += 6;
   NEXT();
op_ARG_PUSH_FIELD_OF_LOCAL:
{
   SAVE_TOPS();
   FieldArg pushed;
   if (!pushFieldOfLocal(s, objects, STR, ip, pushed))
      goto op_VAR_SELECT;
   LOAD_TOPS();
   CHECK_UNWINDING();
   ip += 6;
   if (pushed == FieldArg::Text)
      NEXT(); // its ARG_PUSH
   if (pushed == FieldArg::Full)
      goto stackOverflow;
   ip += 1;
   NEXT();
}

op_STR_TO_INT:
{
   S32 number;
   if (!STR.getIntForm(number))
      number = ScriptNumbers::toInt(STR.getStringValue());
   *++intTop = S64(U32(number));
   NEXT();
}
op_STR_TO_FLT:
{
   S32 number;
   *++floatTop = STR.getIntForm(number) ? F64(number) : ScriptNumbers::toFloat(STR.getStringValue());
   NEXT();
}
op_STR_DROP:
   NEXT();
op_FLT_TO_INT:
   *++intTop = truncateToS64(*floatTop--);
   NEXT();
op_FLT_TO_STR:
   STR.setFloatValue(*floatTop--);
   NEXT();
op_FLT_DROP:
   floatTop--;
   NEXT();
op_INT_TO_FLT:
   *++floatTop = F64(*intTop--);
   NEXT();
op_INT_TO_STR:
   STR.setIntValue(S32(*intTop--));
   NEXT();
op_INT_DROP:
   intTop--;
   NEXT();

op_PUSH_INT:
   *++intTop = S64(U32(cw[ip++]));
   NEXT();
op_PUSH_FLT:
   *++floatTop = s.floats[U32(cw[ip++])];
   NEXT();
op_PUSH_TAG:
{
   // Once: the text joins the net string table and is replaced in place by byte 1 and its id.
   cw[instr] = PUSH_STR;
   char* text = s.strings + U32(cw[ip]);
   if (U8(text[0]) != 1)
   {
      U32 id = gTaggedStringHandler(text);
      text[0] = 1;
      Str::format(text + 1, Compiler::TagSlotSize - 1, "%u", id);
   }
   STR.setStringValue(text);
   ip++;
   NEXT();
}
op_PUSH_STR:
   STR.setStringValue(s.strings + U32(cw[ip++]));
   NEXT();
op_PUSH_IDENT:
   STR.setStringValue(wordToIdent(cw[ip++]));
   NEXT();

op_CALL_RESOLVE:
{
   s.instr = instr;
   bool damaged = false;
   if (!resolveCallSite(s, STR, damaged))
   {
      if (damaged)
         goto stackDamaged;
      ip = s.ip;
      NEXT();
   }
   goto op_CALL;
}
op_CALL:
   s.instr = instr;
   SAVE_TOPS();
   switch (callFunction(s, objects, STR))
   {
      case CallOutcome::Damaged:
         goto stackDamaged;
      case CallOutcome::Entered:
         LOAD_TOPS();
         ip = s.ip;
         NEXT();
      case CallOutcome::Done:
         break;
   }
   LOAD_TOPS();
   ip = s.ip;
   CHECK_UNWINDING();
   NEXT();

   // A number-argument call (see findNumberCall): the frame is not opened, the arguments are kept.
op_NUMBER_ARGS:
   NEXT();
op_FLT_ARG_KEPT:
   ip++; // its ARG_PUSH
   NEXT();
   // `f(%var + c)`: an existing integer variable's result that prints as an integer is bound as the
   // call would bind it from the float stack; anything else, or a refused start, runs the parts.
#define CALL_VAR_CONST(operation)                                                                    \
   {                                                                                                 \
      VariableDictionary::Entry* const argument = selectVariableAt<false>(s, ip + 3);               \
      S32 whole;                                                                                     \
      if (argument && argument->type == VariableDictionary::TypeInternalInt &&                      \
          StringStack::printsAsInt(variableFloat(argument) operation s.floats[U32(cw[ip + 1])], whole)) \
      {                                                                                              \
         s.variable = argument;                                                                      \
         s.instr = ip + 8;                                                                           \
         SAVE_TOPS();                                                                                \
         if (enterVariableCall(s, STR, whole))                                                       \
         {                                                                                           \
            ip = s.ip;                                                                               \
            NEXT();                                                                                  \
         }                                                                                           \
      }                                                                                              \
   }                                                                                                 \
   NEXT()
op_CALL_VAR_CONST_ADD1:
   CALL_VAR_CONST(+);
op_CALL_VAR_CONST_SUB1:
   CALL_VAR_CONST(-);
#undef CALL_VAR_CONST
#define CALL_FLT_ARGS(count)                       \
   numberArgs = count;                            \
   s.instr = instr;                               \
   SAVE_TOPS();                                   \
   if (!enterNumberCall<count>(s, STR))           \
      goto callNumberArgs;                        \
   LOAD_TOPS();                                   \
   ip = s.ip;                                     \
   NEXT()
op_CALL_FLT_ARGS0:
   CALL_FLT_ARGS(0);
op_CALL_FLT_ARGS1:
   CALL_FLT_ARGS(1);
op_CALL_FLT_ARGS2:
   CALL_FLT_ARGS(2);
op_CALL_FLT_ARGS3:
   CALL_FLT_ARGS(3);
op_CALL_FLT_ARGS4:
   CALL_FLT_ARGS(4);
#undef CALL_FLT_ARGS
callNumberArgs:
   // Any other call gets the argument frame the left-out instructions would have made.
   if (!pushNumberArgs(STR, floatTop, numberArgs))
      goto stackOverflow;
   floatTop -= numberArgs;
   if (cw[ip + 2] & CallResolvedFlag)
      goto op_CALL;
   goto op_CALL_RESOLVE;

op_STR_ADVANCE:
   if (!STR.advance())
      goto stackOverflow;
   NEXT();
op_STR_ADVANCE_CHAR:
   if (!STR.advanceChar(char(cw[ip++])))
      goto stackOverflow;
   NEXT();
op_STR_ADVANCE_COMMA:
   if (!STR.advanceChar('_'))
      goto stackOverflow;
   NEXT();
op_STR_ADVANCE_NUL:
   if (!STR.advanceNul())
      goto stackOverflow;
   NEXT();
op_ARG_PUSH:
   if (!STR.pushArg())
      goto stackOverflow;
   NEXT();
op_STR_REWIND:
   if (!STR.rewind())
      goto stackDamaged;
   NEXT();
op_STR_TERMINATE_REWIND:
   if (!STR.rewindTerminate())
      goto stackDamaged;
   NEXT();
op_STR_COMPARE:
{
   bool equal;
   if (!STR.compare(equal))
      goto stackDamaged;
   *++intTop = equal ? 1 : 0;
   NEXT();
}
op_ARG_FRAME:
   if (!STR.pushFrame())
      goto stackOverflow;
   NEXT();

op_BREAKPOINT:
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
   {
      SAVE_TOPS();
      smDebugger->executionStopped(this, line);
      LOAD_TOPS();
   }
   op = original;
   goto* labels[op & (DispatchSize - 1)];
}

   //--- fused runs: each does exactly what its parts do, then goes on after the last part ----------

op_ARG_PUSH_IDENT:
   if (!STR.pushIdentArg(wordToIdent(cw[ip])))
      goto stackOverflow;
   ip += 2;
   NEXT();
   // Two constants, as a remainder's divisor and the sum before it (`(%x * 3 + 1) % 1009`).
op_PUSH_INT_FLT:
   *++intTop = S64(U32(cw[ip]));
   *++floatTop = s.floats[U32(cw[ip + 2])];
   ip += 3;
   NEXT();
op_PUSH_IDENT_ADVANCE:
   if (!STR.advanceIdent(wordToIdent(cw[ip])))
      goto stackOverflow;
   ip += 2;
   NEXT();
   // An array element: a global one met before is found by identifier and index (ElementCache), a
   // local one by the activation's variable cache (here when `localHere`, else in
   // selectElementByName: a copy in every step costs the dispatch loop its inlined name look-ups).
#define SELECT_ELEMENT(create, warn, localHere)                                                     \
   {                                                                                                \
      StringTableEntry base = nullptr;                                                              \
      S32 index = 0;                                                                                \
      const bool hasKey = STR.getElementKey(base, index);                                           \
      const bool keyed = hasKey && base[0] == '$';                                                  \
      VariableDictionary::Entry* known = nullptr;                                                   \
      if (keyed)                                                                                    \
         known = gElements.find(base, index);                                                       \
      else if (hasKey && localHere)                                                                 \
         known = s.variables->findElement(base, index);                                             \
      if (known)                                                                                    \
      {                                                                                             \
         STR.rewindElement();                                                                       \
         s.variable = known;                                                                        \
      }                                                                                             \
      else                                                                                          \
      {                                                                                             \
         StringTableEntry name;                                                                     \
         if (!selectElementByName(s, STR, create, keyed, name))                                     \
            goto stackDamaged;                                                                      \
         if (!s.variable)                                                                           \
         {                                                                                          \
            SAVE_TOPS();                                                                            \
            warn(name);                                                                             \
         }                                                                                          \
      }                                                                                             \
   }
op_SELECT_ELEMENT:
   SELECT_ELEMENT(false, warnUndefined, false);
   ip += 1;
   NEXT();
op_SELECT_NEW_ELEMENT:
   SELECT_ELEMENT(true, warnNoFrame, false);
   ip += 1;
   NEXT();
   // The same with an integer index (INT_TO_STR first), and the element's value read or written.
#define SELECT_INT_ELEMENT(create, warn, localHere) \
   STR.setIntValue(S32(*intTop--));                 \
   SELECT_ELEMENT(create, warn, localHere)
op_SELECT_NEW_INT_ELEMENT:
   SELECT_INT_ELEMENT(true, warnNoFrame, false);
   ip += 2;
   NEXT();
op_LOAD_INT_ELEMENT_INT:
   SELECT_INT_ELEMENT(false, warnUndefined, false);
   *++intTop = s.variable ? S64(s.variable->getIntValue()) : 0;
   ip += 3;
   NEXT();
op_LOAD_INT_ELEMENT_FLT:
   SELECT_INT_ELEMENT(false, warnUndefined, false);
   *++floatTop = selectedFloat(s);
   ip += 3;
   NEXT();
op_LOAD_INT_ELEMENT_STR:
   SELECT_INT_ELEMENT(false, warnUndefined, false);
   loadVariableText(s.variable, STR);
   ip += 3;
   NEXT();
   // An element as a call argument (`%objs[%i].step()`): an integer goes as itself, as ARG_PUSH
   // would push the integer VAR_LOAD_STR left.
op_ARG_PUSH_INT_ELEMENT:
   SELECT_INT_ELEMENT(false, warnUndefined, true);
   if (s.variable && s.variable->type == VariableDictionary::TypeInternalInt)
   {
      if (!STR.pushIntArg(s.variable->intOfInt()))
         goto stackOverflow;
   }
   else
   {
      loadVariableText(s.variable, STR);
      if (!STR.pushArg())
         goto stackOverflow;
   }
   ip += 4;
   NEXT();
op_SAVE_INT_ELEMENT_INT_DROP:
   SELECT_INT_ELEMENT(true, warnNoFrame, false);
   if (s.variable)
      s.variable->setIntValue(S32(*intTop));
   intTop--;
   ip += 4;
   NEXT();
op_SAVE_INT_ELEMENT_FLT_DROP:
   SELECT_INT_ELEMENT(true, warnNoFrame, false);
   if (s.variable)
      s.variable->setFloatValue(F32(*floatTop));
   floatTop--;
   ip += 4;
   NEXT();
#undef SELECT_INT_ELEMENT
#undef SELECT_ELEMENT

   // A number as a call argument: an integer (or a float that prints as one) is kept as a number
   // and its text made only if something reads it.
op_ARG_PUSH_INT:
   if (!STR.pushIntArg(S32(*intTop--)))
      goto stackOverflow;
   ip += 1;
   NEXT();
op_ARG_PUSH_FLT:
   if (!pushFloatArg(STR, *floatTop--))
      goto stackOverflow;
   ip += 1;
   NEXT();

op_LOAD_VAR_INT:
   SELECT_AT(ip);
   *++intTop = s.variable ? S64(s.variable->getIntValue()) : 0;
   ip += 2;
   NEXT();
op_LOAD_VAR_FLT:
   SELECT_AT(ip);
   *++floatTop = selectedFloat(s);
   ip += 2;
   NEXT();
op_LOAD_VAR_STR:
   SELECT_AT(ip);
   loadVariableText(s.variable, STR);
   ip += 2;
   NEXT();
op_ARG_PUSH_VAR:
   SELECT_AT(ip);
   if (!pushVariableArg(s.variable, STR))
      goto stackOverflow;
   ip += 3;
   NEXT();
   // A call of one variable (the run ends with the call): an integer goes into the callee's
   // parameter without the string stack when the call can start the lean way; anything else runs
   // the parts one by one (the ones before the call as ARG_FRAME_PUSH_VAR).
op_CALL_VAR1:
{
   VariableDictionary::Entry* const argument = selectVariableAt<false>(s, ip + 1);
   if (argument && argument->type == VariableDictionary::TypeInternalInt)
   {
      s.variable = argument;
      s.instr = ip + 4;
      SAVE_TOPS();
      if (enterVariableCall(s, STR, argument->getIntValue()))
      {
         ip = s.ip;
         NEXT();
      }
   }
   goto op_ARG_FRAME_PUSH_VAR;
}
   // A method call of variables (the run ends with the call): started without the string stack when
   // enterMethodCall can; anything else runs the parts one by one (the first as ARG_FRAME_PUSH_VAR).
   // (A site whose method may not start the lean way goes the usual way at once. When the lean way is
   // refused here, the parts run without trying it again for the last variable.)
#define CALL_METHOD_VARS(count)                                 \
   if (!(cw[ip + 4 * (count) + 3] & CallLeanFlag))             \
      goto op_ARG_FRAME_PUSH_VAR;                              \
   s.instr = ip + 4 * (count);                                  \
   SAVE_TOPS();                                                 \
   if (enterMethodCall<count>(s, STR, objects, ip + 1))         \
   {                                                            \
      ip = s.ip;                                                \
      NEXT();                                                   \
   }                                                            \
   methodVars = count;                                          \
   goto methodVarsParts
op_CALL_METHOD_VARS1:
   CALL_METHOD_VARS(1);
op_CALL_METHOD_VARS2:
   CALL_METHOD_VARS(2);
op_CALL_METHOD_VARS3:
   CALL_METHOD_VARS(3);
#undef CALL_METHOD_VARS
   // A method call of a field of a local's object and a variable (%holder.target.step(%x)).
op_CALL_METHOD_FIELD_VAR:
   if (!(cw[ip + 15] & CallLeanFlag))
      goto op_ARG_FRAME;
   if (!STR.pushFrame())
      goto stackOverflow;
   s.instr = ip + 12;
   SAVE_TOPS();
   switch (enterMethodCallOfField(s, STR, objects, ip + 1))
   {
      case FieldCall::NotTaken:
         NEXT();
      case FieldCall::Full:
         LOAD_TOPS();
         CHECK_UNWINDING();
         goto stackOverflow;
      case FieldCall::Entered:
         LOAD_TOPS();
         ip = s.ip;
         NEXT();
      case FieldCall::Text:
         LOAD_TOPS();
         CHECK_UNWINDING();
         ip += 7; // its ARG_PUSH
         NEXT();
      case FieldCall::Pushed:
         LOAD_TOPS();
         CHECK_UNWINDING();
         instr = ip + 8; // the last variable's ARG_PUSH_VAR, without trying the lean way again
         ip = instr + 1;
         goto op_ARG_PUSH_VAR;
   }
methodVarsParts:
   if (!pushMethodVars(s, STR, ip + 1, methodVars))
      goto stackOverflow;
   instr = ip + 4 * methodVars;
   ip = instr + 1;
   goto op_CALL;
   // A method call whose last argument is a variable, the others pushed: started without pushing the
   // last when enterMethodCallPushed can; anything else runs the parts (as ARG_PUSH_VAR).
op_CALL_METHOD_LAST_VAR:
   if (!(cw[ip + 6] & CallLeanFlag))
      goto op_ARG_PUSH_VAR;
   s.instr = ip + 3;
   SAVE_TOPS();
   if (enterMethodCallPushed(s, STR, objects, ip))
   {
      ip = s.ip;
      NEXT();
   }
   goto op_ARG_PUSH_VAR;
op_ARG_FRAME_PUSH_VAR:
   if (!STR.pushFrame())
      goto stackOverflow;
   SELECT_AT(ip + 1);
   if (!pushVariableArg(s.variable, STR))
      goto stackOverflow;
   ip += 4;
   NEXT();
   // The returns of a number: an integer result (also a whole float's) goes back through
   // returnedInt, which hands it to the caller's next step.
op_RETURN_VAR:
   SELECT_AT(ip);
   if (s.variable && s.variable->type == VariableDictionary::TypeInternalInt)
   {
      returned = s.variable->intOfInt();
      STR.setIntValue(returned);
      goto returnedInt;
   }
   loadVariableText(s.variable, STR);
   goto execFinished;
op_RETURN_INT:
   returned = S32(*intTop--);
   STR.setIntValue(returned);
   goto returnedInt;
op_RETURN_FLT:
   returnedFloat = *floatTop--;
returnFloat:
   // A whole result is kept as its integer without the out-of-line call.
   if (StringStack::printsAsInt(returnedFloat, returned))
   {
      STR.setIntValue(returned);
      goto returnedInt;
   }
   STR.setFloatValue(returnedFloat);
   goto execFinished;
   // `return <call> + <value>;`: the call's result read as STR_TO_FLT reads it.
op_RETURN_RESULT_ADD:
{
   S32 number;
   const F64 left = STR.getIntForm(number) ? F64(number) : ScriptNumbers::toFloat(STR.getStringValue());
   returnedFloat = left + *floatTop--;
   goto returnFloat;
}
op_RETURN_FLT_TO_INT_MOD:
   returnedFloat = *floatTop--;
returnRemainder:
   returned = S32(intRemainder(truncateToS64(returnedFloat), *intTop--));
   STR.setIntValue(returned);
   goto returnedInt;
op_RETURN_FLT_ADD_TO_INT_MOD:
   returnedFloat = floatTop[0] + floatTop[-1];
   floatTop -= 2;
   goto returnRemainder;
op_LOAD_NEW_VAR_INT:
   SELECT_NEW_AT(ip);
   *++intTop = s.variable ? S64(s.variable->getIntValue()) : 0;
   ip += 2;
   NEXT();
op_LOAD_NEW_VAR_FLT:
   SELECT_NEW_AT(ip);
   *++floatTop = selectedFloat(s);
   ip += 2;
   NEXT();
op_SAVE_VAR_INT_DROP:
   SELECT_NEW_AT(ip);
   if (s.variable)
      s.variable->setIntValue(S32(*intTop));
   intTop--;
   ip += 3;
   NEXT();
op_SAVE_VAR_FLT_DROP:
   SELECT_NEW_AT(ip);
   if (s.variable)
      s.variable->setFloatValue(F32(*floatTop));
   floatTop--;
   ip += 3;
   NEXT();
op_SAVE_VAR_STR_DROP:
   SELECT_NEW_AT(ip);
   if (s.variable)
      storeText(s.variable, STR);
   ip += 3;
   NEXT();
op_SAVE_VAR_INT:
   SELECT_NEW_AT(ip);
   if (s.variable)
      s.variable->setIntValue(S32(*intTop));
   ip += 2;
   NEXT();
op_SAVE_VAR_FLT:
   SELECT_NEW_AT(ip);
   if (s.variable)
      s.variable->setFloatValue(F32(*floatTop));
   ip += 2;
   NEXT();
   // `%a = Name;`: the variable keeps the identifier by pointer (its text, numbers and all, the
   // same), as a parameter given one does, so that a method called on it finds the object as it
   // would through the parameter.
op_SAVE_IDENT_VAR_DROP:
{
   StringTableEntry ident = wordToIdent(cw[ip]);
   STR.setStringValue(ident);
   SELECT_NEW_AT(ip + 2);
   if (s.variable)
      s.variable->setIdentValue(ident);
   ip += 5;
   NEXT();
}
op_SAVE_VAR_STR:
   SELECT_NEW_AT(ip);
   if (s.variable)
      storeText(s.variable, STR);
   ip += 2;
   NEXT();
op_SAVE_INT_DROP:
   if (s.variable)
      s.variable->setIntValue(S32(*intTop));
   intTop--;
   ip += 1;
   NEXT();
op_SAVE_FLT_DROP:
   if (s.variable)
      s.variable->setFloatValue(F32(*floatTop));
   floatTop--;
   ip += 1;
   NEXT();

   // A variable as the left operand of a float operation: the right one is on top (the result
   // replaces it) or a constant (the result is pushed). The name is at ip + nameAt.
#define VAR_FLT_OPERATION(nameAt, operation, result, right, words) \
   SELECT_AT(ip + (nameAt));                                       \
   result = selectedFloat(s) operation(right);                     \
   ip += (words);                                                  \
   NEXT()
op_LOAD_VAR_FLT_ADD:
   VAR_FLT_OPERATION(0, +, *floatTop, *floatTop, 3);
op_LOAD_VAR_FLT_SUB:
   VAR_FLT_OPERATION(0, -, *floatTop, *floatTop, 3);
op_LOAD_VAR_FLT_MUL:
   VAR_FLT_OPERATION(0, *, *floatTop, *floatTop, 3);
op_LOAD_VAR_FLT_DIV:
   VAR_FLT_OPERATION(0, /, *floatTop, *floatTop, 3);
op_CONST_VAR_FLT_ADD:
   VAR_FLT_OPERATION(2, +, *++floatTop, s.floats[U32(cw[ip])], 5);
op_CONST_VAR_FLT_SUB:
   VAR_FLT_OPERATION(2, -, *++floatTop, s.floats[U32(cw[ip])], 5);
op_CONST_VAR_FLT_MUL:
   VAR_FLT_OPERATION(2, *, *++floatTop, s.floats[U32(cw[ip])], 5);
op_CONST_VAR_FLT_DIV:
   VAR_FLT_OPERATION(2, /, *++floatTop, s.floats[U32(cw[ip])], 5);
#undef VAR_FLT_OPERATION

   // A compound assignment statement ($x += value, %i++): the variable is the left operand, the
   // right one is popped from the stack or a constant; the stored result is dropped.
#define UPDATE_VAR_FLT(nameAt, operation, right, words) \
   SELECT_NEW_AT(ip + (nameAt));                        \
   {                                                    \
      const F64 left = selectedFloat(s);                \
      const F64 result = left operation(right);         \
      if (s.variable)                                   \
         s.variable->setFloatValue(F32(result));        \
   }                                                    \
   ip += (words);                                       \
   NEXT()
op_UPDATE_VAR_FLT_ADD:
   UPDATE_VAR_FLT(0, +, *floatTop--, 5);
op_UPDATE_VAR_FLT_SUB:
   UPDATE_VAR_FLT(0, -, *floatTop--, 5);
op_UPDATE_VAR_FLT_MUL:
   UPDATE_VAR_FLT(0, *, *floatTop--, 5);
op_UPDATE_VAR_FLT_DIV:
   UPDATE_VAR_FLT(0, /, *floatTop--, 5);
op_STEP_VAR_FLT_ADD:
   UPDATE_VAR_FLT(2, +, s.floats[U32(cw[ip])], 7);
op_STEP_VAR_FLT_SUB:
   UPDATE_VAR_FLT(2, -, s.floats[U32(cw[ip])], 7);
#undef UPDATE_VAR_FLT

   // A variable's remainder by a constant.
op_CONST_VAR_INT_MOD:
   SELECT_AT(ip + 2);
   // (A loop's counter is a float: its integer form is made here, without a call.)
   *++intTop = intRemainder(!s.variable                ? 0
                            : s.variable->holdsNumber() ? S64(s.variable->intOfNumber())
                                                        : S64(s.variable->getIntValue()),
                            S64(U32(cw[ip])));
   ip += 5;
   NEXT();
   // "%x = <expression> % <divisor>;": the remainder stored and dropped.
   // The variable is selected first (nothing that does touches the operands), so that the remainder
   // goes straight into it, not through memory: it is what the next step of a loop waits for.
op_FLT_TO_INT_MOD_SAVE_VAR_DROP:
{
   SELECT_NEW_AT(ip + 2);
   const S64 left = truncateToS64(*floatTop--);
   const S64 right = *intTop--;
   if (s.variable)
      s.variable->setIntValue(S32(intRemainder(left, right)));
   ip += 5;
   NEXT();
}
   // `%a = (%b <operation> <value>) % <divisor>;` in one step when both are locals that exist (see
   // varOperationModSave); otherwise the parts run, the first three as one. ip is at %b's name.
#define VAR_OPERATION_MOD_SAVE(operation, firstParts)                      \
   if (!varOperationModSave<operation>(s, ip, *floatTop, *intTop)) \
      goto firstParts;                                             \
   floatTop--;                                                     \
   intTop--;                                                       \
   ip += 9;                                                        \
   NEXT()
op_VAR_FLT_ADD_MOD_SAVE_DROP:
   VAR_OPERATION_MOD_SAVE(std::plus<F64>, op_LOAD_VAR_FLT_ADD);
op_VAR_FLT_SUB_MOD_SAVE_DROP:
   VAR_OPERATION_MOD_SAVE(std::minus<F64>, op_LOAD_VAR_FLT_SUB);
op_VAR_FLT_MUL_MOD_SAVE_DROP:
   VAR_OPERATION_MOD_SAVE(std::multiplies<F64>, op_LOAD_VAR_FLT_MUL);
op_VAR_FLT_DIV_MOD_SAVE_DROP:
   VAR_OPERATION_MOD_SAVE(std::divides<F64>, op_LOAD_VAR_FLT_DIV);
#undef VAR_OPERATION_MOD_SAVE
   // `%a = (%b <operation> %c * k) % <divisor>;` in one step when all three are locals that exist (see
   // varScaledModSave); otherwise the parts run. ip is at the divisor.
op_VAR_FLT_ADD_SCALED_MOD_SAVE_DROP:
   if (!varScaledModSave<std::plus<F64>>(s, ip))
      goto op_PUSH_INT;
   ip += 17;
   NEXT();
op_VAR_FLT_SUB_SCALED_MOD_SAVE_DROP:
   if (!varScaledModSave<std::minus<F64>>(s, ip))
      goto op_PUSH_INT;
   ip += 17;
   NEXT();
op_INT_MOD_SAVE_VAR_DROP:
{
   SELECT_NEW_AT(ip + 1);
   const S64 left = intTop[0];
   const S64 right = intTop[-1];
   intTop -= 2;
   if (s.variable)
      s.variable->setIntValue(S32(intRemainder(left, right)));
   ip += 4;
   NEXT();
}
   // An integer operation's left operand converted from a float just before.
op_FLT_TO_INT_MOD:
{
   const S64 left = truncateToS64(*floatTop--);
   const S64 right = *intTop;
   *intTop = intRemainder(left, right);
   ip += 1;
   NEXT();
}

// Two variables compared and the branch taken at once: the second one loaded is the left operand.
#define COMPARE_VARS_JUMP(test, jumpWhen)                              \
   SELECT_AT(ip);                                                      \
   {                                                                   \
      const F64 right = selectedFloat(s);                              \
      SELECT_AT(ip + 3);                                               \
      const F64 left = selectedFloat(s);                               \
      ip = test(left, right) == (jumpWhen) ? U32(cw[ip + 7]) : ip + 8; \
   }                                                                   \
   NEXT()
op_VARS_CMP_EQ_JUMP_IF_NOT:
   COMPARE_VARS_JUMP(compareEq, false);
op_VARS_CMP_GT_JUMP_IF_NOT:
   COMPARE_VARS_JUMP(compareGt, false);
op_VARS_CMP_GE_JUMP_IF_NOT:
   COMPARE_VARS_JUMP(compareGe, false);
op_VARS_CMP_LT_JUMP_IF_NOT:
   COMPARE_VARS_JUMP(compareLt, false);
op_VARS_CMP_LE_JUMP_IF_NOT:
   COMPARE_VARS_JUMP(compareLe, false);
op_VARS_CMP_NE_JUMP_IF_NOT:
   COMPARE_VARS_JUMP(compareNe, false);
op_VARS_CMP_EQ_JUMP_IF:
   COMPARE_VARS_JUMP(compareEq, true);
op_VARS_CMP_GT_JUMP_IF:
   COMPARE_VARS_JUMP(compareGt, true);
op_VARS_CMP_GE_JUMP_IF:
   COMPARE_VARS_JUMP(compareGe, true);
op_VARS_CMP_LT_JUMP_IF:
   COMPARE_VARS_JUMP(compareLt, true);
op_VARS_CMP_LE_JUMP_IF:
   COMPARE_VARS_JUMP(compareLe, true);
op_VARS_CMP_NE_JUMP_IF:
   COMPARE_VARS_JUMP(compareNe, true);
#undef COMPARE_VARS_JUMP

   // `%a = %b <operation> %c;` in one step when all three are locals that exist (see
   // saveVarsOperation); otherwise the parts run one by one. ip is at the first name.
#define VARS_OPERATION_SAVE(operation)          \
   if (saveVarsOperation<operation>(s, ip)) \
   {                                        \
      ip += 10;                             \
      NEXT();                               \
   }                                        \
   goto op_LOAD_VAR_FLT
op_VARS_FLT_ADD_SAVE_DROP:
   VARS_OPERATION_SAVE(std::plus<F64>);
op_VARS_FLT_SUB_SAVE_DROP:
   VARS_OPERATION_SAVE(std::minus<F64>);
op_VARS_FLT_MUL_SAVE_DROP:
   VARS_OPERATION_SAVE(std::multiplies<F64>);
op_VARS_FLT_DIV_SAVE_DROP:
   VARS_OPERATION_SAVE(std::divides<F64>);
#undef VARS_OPERATION_SAVE

   // A loop's step and its test (`%i++` then `%i < %n`) in one step (see stepAndCompare), or the step
   // or the test as their parts. ip is at the constant; the test's first name at ip + 8.
#define STEP_COMPARE_VARS_JUMP(operation, generalStep, test, generalTest) \
   {                                                                      \
      const U32 next = stepAndCompare<operation, test>(s, ip);             \
      if (next >= StepAndTestAsParts) [[unlikely]]                         \
      {                                                                    \
         if (next == StepAndTestAsParts)                                   \
            goto generalStep;                                              \
         instr = ip + 7;                                                   \
         ip += 8;                                                          \
         goto generalTest;                                                 \
      }                                                                    \
      ip = next;                                                           \
      NEXT();                                                              \
   }
#define STEP_COMPARISONS(step, operation)                                                                      \
   op_STEP_##step##_VARS_CMP_EQ_JUMP_IF:                                                                        \
   STEP_COMPARE_VARS_JUMP(operation, op_STEP_VAR_FLT_##step, compareEq, op_VARS_CMP_EQ_JUMP_IF);               \
   op_STEP_##step##_VARS_CMP_GT_JUMP_IF:                                                                        \
   STEP_COMPARE_VARS_JUMP(operation, op_STEP_VAR_FLT_##step, compareGt, op_VARS_CMP_GT_JUMP_IF);               \
   op_STEP_##step##_VARS_CMP_GE_JUMP_IF:                                                                        \
   STEP_COMPARE_VARS_JUMP(operation, op_STEP_VAR_FLT_##step, compareGe, op_VARS_CMP_GE_JUMP_IF);               \
   op_STEP_##step##_VARS_CMP_LT_JUMP_IF:                                                                        \
   STEP_COMPARE_VARS_JUMP(operation, op_STEP_VAR_FLT_##step, compareLt, op_VARS_CMP_LT_JUMP_IF);               \
   op_STEP_##step##_VARS_CMP_LE_JUMP_IF:                                                                        \
   STEP_COMPARE_VARS_JUMP(operation, op_STEP_VAR_FLT_##step, compareLe, op_VARS_CMP_LE_JUMP_IF);               \
   op_STEP_##step##_VARS_CMP_NE_JUMP_IF:                                                                        \
   STEP_COMPARE_VARS_JUMP(operation, op_STEP_VAR_FLT_##step, compareNe, op_VARS_CMP_NE_JUMP_IF);
   STEP_COMPARISONS(ADD, std::plus<F64>)
   STEP_COMPARISONS(SUB, std::minus<F64>)
#undef STEP_COMPARISONS
#undef STEP_COMPARE_VARS_JUMP

   // A variable compared with a constant (its right operand) and the branch taken at once.
#define COMPARE_CONST_JUMP(test, jumpWhen)                                             \
   SELECT_AT(ip + 2);                                                                  \
   {                                                                                   \
      const F64 left = selectedFloat(s);                                               \
      ip = test(left, s.floats[U32(cw[ip])]) == (jumpWhen) ? U32(cw[ip + 6]) : ip + 7; \
   }                                                                                   \
   NEXT()
op_CONST_CMP_EQ_JUMP_IF_NOT:
   COMPARE_CONST_JUMP(compareEq, false);
op_CONST_CMP_GT_JUMP_IF_NOT:
   COMPARE_CONST_JUMP(compareGt, false);
op_CONST_CMP_GE_JUMP_IF_NOT:
   COMPARE_CONST_JUMP(compareGe, false);
op_CONST_CMP_LT_JUMP_IF_NOT:
   COMPARE_CONST_JUMP(compareLt, false);
op_CONST_CMP_LE_JUMP_IF_NOT:
   COMPARE_CONST_JUMP(compareLe, false);
op_CONST_CMP_NE_JUMP_IF_NOT:
   COMPARE_CONST_JUMP(compareNe, false);
op_CONST_CMP_EQ_JUMP_IF:
   COMPARE_CONST_JUMP(compareEq, true);
op_CONST_CMP_GT_JUMP_IF:
   COMPARE_CONST_JUMP(compareGt, true);
op_CONST_CMP_GE_JUMP_IF:
   COMPARE_CONST_JUMP(compareGe, true);
op_CONST_CMP_LT_JUMP_IF:
   COMPARE_CONST_JUMP(compareLt, true);
op_CONST_CMP_LE_JUMP_IF:
   COMPARE_CONST_JUMP(compareLe, true);
op_CONST_CMP_NE_JUMP_IF:
   COMPARE_CONST_JUMP(compareNe, true);
#undef COMPARE_CONST_JUMP

   // Compare and branch: the comparison's result is popped by the jump at once, so it never
   // reaches the integer stack. ip is at the jump's opcode; its target follows.
#define COMPARE_JUMP(test, jumpWhen)                        \
   {                                                        \
      const bool result = test(floatTop[0], floatTop[-1]);  \
      floatTop -= 2;                                        \
      ip = result == (jumpWhen) ? U32(cw[ip + 1]) : ip + 2; \
   }                                                        \
   NEXT()
op_CMP_EQ_JUMP_IF_NOT:
   COMPARE_JUMP(compareEq, false);
op_CMP_GT_JUMP_IF_NOT:
   COMPARE_JUMP(compareGt, false);
op_CMP_GE_JUMP_IF_NOT:
   COMPARE_JUMP(compareGe, false);
op_CMP_LT_JUMP_IF_NOT:
   COMPARE_JUMP(compareLt, false);
op_CMP_LE_JUMP_IF_NOT:
   COMPARE_JUMP(compareLe, false);
op_CMP_NE_JUMP_IF_NOT:
   COMPARE_JUMP(compareNe, false);
op_CMP_EQ_JUMP_IF:
   COMPARE_JUMP(compareEq, true);
op_CMP_GT_JUMP_IF:
   COMPARE_JUMP(compareGt, true);
op_CMP_GE_JUMP_IF:
   COMPARE_JUMP(compareGe, true);
op_CMP_LT_JUMP_IF:
   COMPARE_JUMP(compareLt, true);
op_CMP_LE_JUMP_IF:
   COMPARE_JUMP(compareLe, true);
op_CMP_NE_JUMP_IF:
   COMPARE_JUMP(compareNe, true);
#undef COMPARE_JUMP

returnedInt:
   // The current value is an integer (setIntValue). When the short end leaves it so, the caller's
   // next step that reads it as a number runs here, without its dispatch: the result as a float
   // (STR_TO_FLT), added to a value and returned again, or stored into a variable.
   SAVE_TOPS();
   if (!leaveActivation(s, STR, objects))
      goto execDone;
   LOAD_TOPS();
   ip = s.ip;
   CHECK_UNWINDING();
   switch (U32(cw[ip]) & (DispatchSize - 1))
   {
      case STR_TO_FLT:
         if (!STR.getIntForm(returned))
            break;
         *++floatTop = F64(returned);
         ip++;
         break;
      case RETURN_RESULT_ADD:
         if (!STR.getIntForm(returned))
            break;
         returnedFloat = F64(returned) + *floatTop--;
         goto returnFloat;
      case SAVE_VAR_STR_DROP:
         if (!STR.getIntForm(returned))
            break;
         instr = ip;
         SELECT_NEW_AT(ip + 1);
         if (s.variable)
            s.variable->setIntValue(returned);
         ip += 4;
         break;
      default:
         break;
   }
   NEXT();

#undef SELECT
#undef SELECT_NEW
#undef SELECT_AT
#undef SELECT_NEW_AT

stackOverflow:
   Con::errorf(Con::Script, "%s: Stack overflow: the script stack is full; unwinding the script.", getFileLine(instr));
   setUnwinding(true);
   goto unwind;

stackDamaged:
   Con::errorf(Con::Script, "%s: Stack underflow: damaged code; unwinding the script.", getFileLine(instr));
   setUnwinding(true);

unwind:
   // Every activation but the outermost gives up, so only the marks of the one it called are the
   // stacks it goes on with; a lean start makes its marks only there.
   if (!s.info->leanStart || gExecDepth <= 2)
   {
      intTop = s.info->intMark;
      floatTop = s.info->floatMark;
      STR.restore(s.info->stringMark);
      gEvalState.thisObject = s.info->entryThisObject;
   }
   STR.setEmpty();

execFinished:
   SAVE_TOPS();
   if (leaveActivation(s, STR, objects))
   {
      LOAD_TOPS();
      ip = s.ip;
      CHECK_UNWINDING();
      NEXT();
   }
execDone:
#undef SAVE_TOPS
#undef LOAD_TOPS
#undef CHECK_UNWINDING
#undef NEXT

   smCurrentCodeBlock = savedCodeBlock;
   if (savedCodeBlock && savedCodeBlock != this && savedCodeBlock->name)
      setFileVariables(savedCodeBlock);

   gEvalState.setSlowCalls(ScriptEvalState::SlowForNoCalls, s.outerNoCalls);
   if (!--gExecDepth)
      setUnwinding(false);
   const char* ret = STR.getStringValue();
   decRefCount();
   return ret;
}
