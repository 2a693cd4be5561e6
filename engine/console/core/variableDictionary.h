// Script variables: the globals ("$"), the call frames' locals ("%") and the one interpreter state.
#pragma once

#include <cstring>

#include "console/core/console.h"
#include "core/tVector.h"

class VariableDictionary;
class ScriptEvalState;

/// Buckets shared by the frames that share their variables; freed by its owner.
struct VariableHashTable;

class VariableDictionary
{
public:
   enum
   {
      TypeInternalString = -1,
      TypeInternalFloat = -2,
      TypeInternalInt = -3,
      /// A string-table text held by pointer (in the data address).
      TypeInternalIdent = -4,
      /// A local's cell that holds no variable at the moment (see cells below).
      TypeCellEmpty = -5,
   };

   /// One variable: a text, an integer and a float form, or a native global bound through a
   /// console type (kind >= 0).
   class Entry
   {
   public:
      Entry(StringTableEntry name);
      /// A cell (the cell stack makes them in blocks).
      Entry() : Entry(StringTableEntry(nullptr)) {}
      ~Entry();
      Entry(const Entry&) = delete;
      Entry& operator=(const Entry&) = delete;

      StringTableEntry name;
      Entry* nextEntry = nullptr;
      S32 type = TypeInternalString;

      S32 getIntValue()
      {
         if (mStale & IntStale)
            return readIntValue();
         return mIntValue;
      }
      F32 getFloatValue()
      {
         if (mStale & FloatStale)
            return readFloatValue();
         return mFloatValue;
      }
      const char* getStringValue();

      void setIntValue(S32 value)
      {
         if (type >= 0 || mTextCapacity > KeptTextCapacity)
         {
            storeInt(value);
            return;
         }
         mIntValue = value;
         // Signed, so that a stored -1 reads back as -1 through the float form too.
         mFloatValue = F32(value);
         mStale = 0;
         type = TypeInternalInt;
      }
      /// setIntValue of a frame's cell, which is never bound (a bound variable is a global). Written
      /// out, not shared with setIntValue: sharing it moved the dispatch loop's code and cost global
      /// array elements 40 % of their time at the same instruction count.
      void setCellIntValue(S32 value)
      {
         if (mTextCapacity > KeptTextCapacity)
         {
            storeInt(value);
            return;
         }
         mIntValue = value;
         mFloatValue = F32(value);
         mStale = 0;
         type = TypeInternalInt;
      }
      void setFloatValue(F32 value)
      {
         if (type >= 0 || mTextCapacity > KeptTextCapacity)
         {
            storeFloat(value);
            return;
         }
         mFloatValue = value;
         mStale = IntStale;
         type = TypeInternalFloat;
      }
      void setStringValue(const char* value);
      /// A text from the string table (which outlives every variable) kept by pointer, not copied.
      void setIdentValue(StringTableEntry ident)
      {
         if (type >= 0 || !ident)
         {
            setStringValue(ident ? ident : "");
            return;
         }
         // As with a number, a small text buffer stays for the next text store.
         if (mTextCapacity > KeptTextCapacity)
            freeText();
         mDataAddress = const_cast<char*>(ident);
         mStale = NumbersStale;
         type = TypeInternalIdent;
      }
      /// The string-table text the variable holds by pointer (setIdentValue), or null.
      StringTableEntry getIdentValue() const
      {
         return type == TypeInternalIdent ? static_cast<StringTableEntry>(mDataAddress) : nullptr;
      }
      /// The native global a bound variable (type >= 0) reads and writes through its type, or null.
      void* getBoundAddress() const { return type >= 0 ? mDataAddress : nullptr; }
      void bind(S32 consoleType, void* address);

      /// An integer or a float, whose fields hold it: no text to read, not bound, no text buffer
      /// beyond the kept size (a store that makes a number frees a larger one).
      bool holdsNumber() const { return U32(type - TypeInternalInt) <= U32(TypeInternalFloat - TypeInternalInt); }
      /// getIntValue of an integer (type TypeInternalInt), whose fields are never stale.
      S32 intOfInt() const { return mIntValue; }
      /// getFloatValue of a variable that holdsNumber (an integer's is its nearest F32).
      F32 floatOfNumber() const { return mFloatValue; }
      /// getIntValue of a variable that holdsNumber (a float's integer form made, not kept).
      S32 intOfNumber() const { return type == TypeInternalInt ? mIntValue : truncateToS32(mFloatValue); }
      /// setFloatValue of a variable that holdsNumber.
      void setNumberFloat(F32 value)
      {
         mFloatValue = value;
         mStale = IntStale;
         type = TypeInternalFloat;
      }
      /// setIntValue of a variable that holdsNumber.
      void setNumberInt(S32 value)
      {
         mIntValue = value;
         mFloatValue = F32(value);
         mStale = 0;
         type = TypeInternalInt;
      }
      /// getFloatValue when the float field holds it (a number, a text whose numbers were read), into
      /// `value`; false (nothing read) for a text not read yet or a bound global.
      bool floatInField(F32& value) const
      {
         if (mStale & FloatStale)
            return false;
         value = mFloatValue;
         return true;
      }

   private:
      friend class VariableDictionary;
      friend class ScriptEvalState;
      /// A variable that turns into a number keeps a text buffer up to this size for its next text.
      enum : U32
      {
         KeptTextCapacity = 256,
         /// A text this long or longer reads as 0 through the integer and float forms.
         LongText = 256,
         /// Texts this short live in the entry itself: a new variable of a short text (an array
         /// element's first value, a parameter) allocates nothing.
         InlineTextCapacity = 16,
      };

      enum : U8
      {
         FloatStale = 1,
         IntStale = 2,
         NumbersStale = FloatStale | IntStale,
      };

      /// Truncation toward zero that stays defined for values outside the S32 range.
      static S32 truncateToS32(F64 value)
      {
         if (value != value)
            return 0;
         if (value >= 2147483647.0)
            return S32_MAX;
         if (value <= -2147483648.0)
            return S32_MIN;
         return S32(value);
      }

      void storeInt(S32 value);
      void storeFloat(F32 value);
      void freeText();
      /// A recycled entry made like new under another name (a small text buffer is kept).
      void reuse(StringTableEntry newName);
      /// An empty cell made a variable: the empty text (a small text buffer is kept).
      void reviveCell()
      {
         nextEntry = nullptr;
         type = TypeInternalString;
         mText[0] = 0;
         mIntValue = 0;
         mFloatValue = 0.0f;
         mStale = 0;
         mDataAddress = nullptr;
      }
      /// The numeric forms of a text are read when first wanted, not at every store.
      void readNumbers();
      /// getIntValue and getFloatValue when the fields do not hold the numbers: a text not read yet,
      /// or a bound global (read through its type every time).
      S32 readIntValue();
      F32 readFloatValue();
      S32 getBoundIntValue();
      F32 getBoundFloatValue();

      char* mText; // mInline, or an allocated buffer of mTextCapacity bytes
      U32 mTextCapacity = InlineTextCapacity;
      S32 mIntValue = 0;
      F32 mFloatValue = 0.0f;
      /// Which numeric fields are not the value's: both for a text not read yet or a bound global, the
      /// integer for a float (its truncation is made when first read, not at every store).
      U8 mStale = 0;
      /// One of the cells of a frame's locals: the eval state's cell stack owns it, a table never frees it.
      bool mIsCell = false;
      void* mDataAddress = nullptr; // a bound global's data, or the string-table text of TypeInternalIdent
      char mInline[InlineTextCapacity];
   };

   VariableDictionary();
   /// A frame sharing the variables of another dictionary.
   explicit VariableDictionary(VariableDictionary* shareFrom);
   ~VariableDictionary();

   Entry* lookup(StringTableEntry name);
   Entry* add(StringTableEntry name);
   void remove(Entry* entry);

   /// The text of a variable; the empty text when missing (found set false).
   const char* getValue(StringTableEntry name, bool* found = nullptr);
   void setValue(StringTableEntry name, const char* value);
   void bindVariable(const char* name, S32 type, void* address);
   bool removeVariable(StringTableEntry name);

   /// Writes "name = value;" lines of every global matching the wildcard, sorted by name, to a file
   /// (emptied, or appended) or, without a file name, to the console.
   void exportVariables(const char* wildcard, const char* fileName, bool append);
   void deleteMatching(const char* wildcard);
   /// The next (or previous) variable name after prevText that starts with its first baseLen chars.
   const char* tabComplete(const char* prevText, U32 baseLen, bool forward);

   //--- a script function's locals in cells -----------------------------------------------------------
   // The loader numbers the local names of each function body. A function's frame keeps those
   // variables in a span of cells of the eval state's cell stack, one per slot, an empty cell
   // (TypeCellEmpty) being a variable that does not exist. The cells go into the frame's table the
   // first time anything asks by name (the debugger, eval in the frame, a computed name); from then on
   // a cell that becomes a variable goes in too, and a name given to the table that is a slot's
   // reaches its cell, so slots and table hold the same variables.

   /// The frame's cells (fixed for the frame's life), one per slot; null when it has none.
   Entry* getCells() { return mCellBase; }
   /// The variable of a slot, or null when it does not exist now.
   Entry* findSlot(U32 slot)
   {
      AssertFatal(slot < mSlotCount, "VariableDictionary::findSlot - no such slot");
      Entry* cell = mCellBase + slot;
      return cell->type == TypeCellEmpty ? nullptr : cell;
   }
   /// The variable of a slot, made (the empty text) when it does not exist.
   Entry* addSlot(U32 slot)
   {
      AssertFatal(slot < mSlotCount, "VariableDictionary::addSlot - no such slot");
      Entry* cell = mCellBase + slot;
      if (cell->type == TypeCellEmpty)
         reviveSlot(slot);
      return cell;
   }
   /// An empty cell made a variable (addSlot's other case; linked into the table once named).
   void reviveSlot(U32 slot);

   /// Changes whenever a variable is removed: until then every entry handed out stays in place.
   static U32 getRemovalCount() { return smRemovalCount; }

   U32 getBucketCount() const;
   U32 getCount() const;
   /// Calls fn for every entry (order of the buckets).
   template <class Fn> void forEach(Fn fn);

   /// Where the cell stack stood when a frame was pushed (put back as it goes).
   struct CellMark
   {
      U32 block;
      U32 top;
   };

   StringTableEntry scopeName = nullptr;
   Namespace* scopeNamespace = nullptr;
   /// The call this frame is making right now (read by the debugger's backtrace).
   CodeBlock* code = nullptr;
   U32 ip = 0;

private:
   friend class ScriptEvalState;
   void grow();
   /// Puts a made entry into the table.
   void link(Entry* entry);
   /// Links the cells that hold variables into the table; nothing once done.
   void materialize()
   {
      if (!mEnd.named)
         linkSlots();
   }
   void linkSlots();
   /// The empty cell of a slot named `name` of the frame that owns this table, made a variable and
   /// linked; null when no slot has that name.
   Entry* reviveNamedSlot(StringTableEntry name);
   bool ownsTable() const;
   /// Back to an empty frame of fresh size, for reuse by the next call.
   void clearForReuse();
   /// The table part of clearForReuse.
   void clearTable();
   static Entry* makeEntry(StringTableEntry name);
   static void dropEntry(Entry* entry);
   /// Frees the recycled entries.
   static void releaseEntryPool();

   static inline U32 smRemovalCount = 0;
   // Recycled entries: script calls make and drop them all the time.
   static constexpr U32 MaxPooledEntries = 4096;
   static inline Entry* smEntryPool = nullptr;
   static inline U32 smEntryPoolCount = 0;

   VariableHashTable* mTable;
   /// A function frame's locals: mSlotCount cells of the eval state's cell stack, with the slots'
   /// names (of its code block); null and 0 for any other frame.
   Entry* mCellBase = nullptr;
   const StringTableEntry* mSlotNames = nullptr;
   U32 mSlotCount = 0;
   CellMark mCellMark = { 0, 0 };
   /// What sends a frame's end the general way (ScriptEvalState::popLevelFrame reads both at once).
   struct GeneralEnd
   {
      bool named = true;       ///< every variable of the frame is in the table
      bool cellsMoved = false; ///< its cells came from the next cell block (popped the general way)
   };
   GeneralEnd mEnd;
   bool mLevelFrame = false; ///< kept by the eval state for one call nesting level, never pooled
   /// A level's frame: the function whose fields it holds (ScriptEvalState::setLevelFrameNames), or
   /// null; null whenever mEnd.named is set.
   const void* mLevelKey = nullptr;
   U32 mLevelStamp = 0;
};

/// The one interpreter state: the "this" of native callbacks, globals and call frames.
class ScriptEvalState
{
public:
   ScriptEvalState();
   ~ScriptEvalState();

   SimObject* thisObject = nullptr;

   /// The call trace ("trace").
   bool isTracing() const { return mTraceOn; }
   void setTrace(bool on)
   {
      mTraceOn = on;
      setSlowCalls(SlowForTrace, on);
   }

   /// What keeps script calls off the interpreter's lean way right now, one bit per cause, so that a
   /// call tests them all at once (0: none).
   enum : U32
   {
      SlowForTrace = 1,
      SlowForDebugger = 2,     ///< a debugger watches frames
      SlowForUnwinding = 4,    ///< the script stack overflowed
      SlowForNoCalls = 8,      ///< an execution that makes no calls runs
   };
   U32 getSlowCalls() const { return mSlowCalls; }
   void setSlowCalls(U32 cause, bool on)
   {
      mSlowCalls = on ? mSlowCalls | cause : mSlowCalls & ~cause;
      mLeanSiteKey = mSlowCalls ? NoLeanSiteKey : mSequenceKey;
   }

   /// The low bits (call type and flags) of a call site's type word that may start the lean way; the
   /// namespace sequence it was found at is the high half, and the bits between are left out
   /// (LeanSiteMask).
   static constexpr U64 LeanSiteBits = 0x180;
   static constexpr U64 LeanSiteMask = 0xFFFFFFFF000001FFull;
   /// What a call site's type word masked by LeanSiteMask is when the call may start the lean way right
   /// now: its bits at the current namespace sequence, or while a slow-call cause is on a value no
   /// masked word has; so that a call tests its site, the sequence and the causes in one compare.
   U64 getLeanSiteKey() const { return mLeanSiteKey; }
   /// The namespace sequence moved (a definition, a package, a parent, code released).
   void sequenceMoved(U32 sequence)
   {
      mSequenceKey = (U64(sequence) << 32) | LeanSiteBits;
      mLeanSiteKey = mSlowCalls ? NoLeanSiteKey : mSequenceKey;
   }

   VariableDictionary globalVars;
   Vector<VariableDictionary*> stack;

   /// Nesting levels of script calls that run in their caller's dispatch loop: each level keeps one
   /// frame of its own, so that such a call takes its frame by its level, not from the pool.
   static constexpr U32 MaxCallLevels = 1024;
   static constexpr U32 NoCallLevel = ~0u;

   /// A fresh frame; a script function's has a cell per local name (slotNames: their names, in slot
   /// order, see VariableDictionary::getCells); a call at nesting level `level` gets that level's
   /// frame. (Forced inline: the interpreter's call step is large enough that the compiler would
   /// stop inlining it there.)
   __attribute__((always_inline)) VariableDictionary* pushFrame(StringTableEntry frameName, Namespace* ns,
                                                                U32 slotCount = 0,
                                                                const StringTableEntry* slotNames = nullptr,
                                                                U32 level = NoCallLevel)
   {
      VariableDictionary* frame;
      if (level != NoCallLevel)
      {
         frame = levelFrame(level);
         frame->mLevelKey = nullptr; // its fields are written here
      }
      else if (mPooledFrames)
         frame = mFramePool[--mPooledFrames];
      else
         frame = new VariableDictionary;
      frame->scopeName = frameName;
      frame->scopeNamespace = ns;
      frame->mCellMark = { mCellBlock, mCellTop };
      if (slotCount)
         takeCells(frame, slotCount, slotNames);
      else
      {
         frame->mCellBase = nullptr;
         frame->mSlotCount = 0;
         frame->mEnd.named = true;
      }
      // The growth path out of the way of every call's.
      if (stack.size() < stack.capacity())
         stack.appendWithinCapacity(frame);
      else
         stack.push_back(frame);
      return frame;
   }
   /// pushFrame of nesting level `level`'s frame with cells, or null (nothing done) when the frame
   /// stack would have to grow. The first `filled` cells are left as they are: the caller gives each
   /// of them a value at once.
   __attribute__((always_inline)) VariableDictionary* pushLevelFrame(U32 level, StringTableEntry frameName,
                                                                     Namespace* ns, U32 slotCount,
                                                                     const StringTableEntry* slotNames,
                                                                     U32 filled = 0)
   {
      if (!slotCount || !frameStackHasRoom())
         return nullptr;
      bool kept;
      VariableDictionary::Entry* cells;
      VariableDictionary* frame = takeLevelFrame(level, slotCount, filled, nullptr, 0, kept, cells);
      setLevelFrameNames(frame, frameName, ns, slotNames, nullptr, 0);
      return frame;
   }
   /// True when a frame goes on the frame stack without its growth.
   bool frameStackHasRoom() const { return stack.size() < stack.capacity(); }
   /// pushLevelFrame's first part, once frameStackHasRoom and for a function with cells: the frame
   /// pushed with its cells. The caller may name the function by `key` (not null) and `stamp`, which
   /// together never name another one: `kept` tells that the frame was last named for the same key
   /// and stamp (setLevelFrameNames) and that nothing wrote its fields or linked its variables since,
   /// so that its name, namespace and slot names are this function's; otherwise the caller sets them.
   __attribute__((always_inline)) VariableDictionary* takeLevelFrame(U32 level, U32 slotCount, U32 filled,
                                                                     const void* key, U32 stamp, bool& kept,
                                                                     VariableDictionary::Entry*& cellsTaken)
   {
      VariableDictionary* frame = pushLevelFrameOnly(level);
      cellsTaken = takeLevelCells(frame, slotCount, filled, key, stamp, kept);
      return frame;
   }
   /// takeLevelFrame's first part: the frame pushed (once frameStackHasRoom).
   __attribute__((always_inline)) VariableDictionary* pushLevelFrameOnly(U32 level)
   {
      VariableDictionary* frame = levelFrame(level);
      // (Pushed before its fields are set: the frame stack's size is still in a register then.)
      stack.appendWithinCapacity(frame);
      return frame;
   }
   /// takeLevelFrame's second part, for the frame its first part pushed: its cells.
   __attribute__((always_inline)) VariableDictionary::Entry* takeLevelCells(VariableDictionary* frame, U32 slotCount,
                                                                            U32 filled, const void* key, U32 stamp,
                                                                            bool& kept)
   {
      // (The mark read before the cells are taken and stored after: nothing in between reads it again.)
      const VariableDictionary::CellMark mark = { mCellBlock, mCellTop };
      VariableDictionary::Entry* const cells = takeCellSpan(frame, slotCount, filled);
      frame->mCellMark = mark;
      // (Naming a frame's variables forgets its key.)
      kept = key && frame->mLevelKey == key && frame->mLevelStamp == stamp;
      return cells;
   }
   /// pushLevelFrame's second part: the frame's name, namespace and slot names, for `key` and `stamp`.
   __attribute__((always_inline)) static void setLevelFrameNames(VariableDictionary* frame,
                                                                 StringTableEntry frameName, Namespace* ns,
                                                                 const StringTableEntry* slotNames,
                                                                 const void* key, U32 stamp)
   {
      frame->scopeName = frameName;
      frame->scopeNamespace = ns;
      frame->mSlotNames = slotNames;
      frame->mEnd.named = false;
      frame->mLevelKey = key;
      frame->mLevelStamp = stamp;
   }
   /// A frame using the variables of frame `index` (0 = outermost).
   void pushSharedFrame(U32 index);
   void popFrame()
   {
      AssertFatal(stack.size(), "ScriptEvalState::popFrame - no frame to pop");
      VariableDictionary* frame = stack.address()[stack.size() - 1];
      stack.pop_back();
      giveCells(frame->mCellMark);
      frame->mEnd.cellsMoved = false;
      recycleFrame(frame);
   }
   /// popFrame of a nesting level's `frame` (only: it goes into no pool) when it is the innermost, kept its variables in cells
   /// only and took them from the cell block in use (the common end of a script call); false,
   /// nothing done, otherwise (a null `frame` too). It calls nothing, so the caller's short way saves
   /// no registers.
   bool popLevelFrame(VariableDictionary* frame)
   {
      const U32 count = stack.size();
      if (!count || stack.address()[count - 1] != frame)
         return false;
      // (Named, or its cells taken from the next block: the mark's block is not the one in use.)
      U16 generalEnd;
      static_assert(sizeof(generalEnd) == sizeof(VariableDictionary::GeneralEnd));
      std::memcpy(&generalEnd, &frame->mEnd, sizeof(generalEnd));
      if (generalEnd)
         return false;
      stack.pop_back();
      mCellTop = frame->mCellMark.top;
      // (clearForReuse of a frame that never touched its table.)
      frame->code = nullptr;
      frame->ip = 0;
      return true;
   }
   void clearFrames();
   U32 getStackDepth() const { return stack.size(); }

private:
   enum : U32
   {
      MaxPooledFrames = 256,
   };
   bool mTraceOn = false;
   U32 mSlowCalls = 0;
   static constexpr U64 NoLeanSiteKey = ~0ull;
   U64 mSequenceKey = LeanSiteBits;
   U64 mLeanSiteKey = LeanSiteBits;
   /// Into the pool (emptied), or deleted; a level's frame is only emptied.
   void recycleFrame(VariableDictionary* frame);
   /// Level `level`'s frame (below MaxCallLevels), made the first time.
   __attribute__((always_inline)) VariableDictionary* levelFrame(U32 level)
   {
      VariableDictionary* frame = mLevelFrames[level];
      if (!frame) [[unlikely]]
         frame = makeLevelFrame(level);
      return frame;
   }
   VariableDictionary* makeLevelFrame(U32 level);
   void freeLevelFrames();

   /// The cells of a frame's locals from the top of the cell stack, empty from `filled` on.
   __attribute__((always_inline)) void takeCells(VariableDictionary* frame, U32 count,
                                                 const StringTableEntry* slotNames, U32 filled = 0)
   {
      takeCellSpan(frame, count, filled);
      frame->mSlotNames = slotNames;
      frame->mEnd.named = false;
   }
   /// A frame's `count` cells from the top of the cell stack, empty from `filled` on.
   __attribute__((always_inline)) VariableDictionary::Entry* takeCellSpan(VariableDictionary* frame, U32 count,
                                                                          U32 filled)
   {
      if (mCellTop + count > mCellBlockSize)
      {
         nextCellBlock(count);
         frame->mEnd.cellsMoved = true;
      }
      VariableDictionary::Entry* cells = mCells + mCellTop;
      mCellTop += count;
      for (U32 i = filled; i < count; i++)
         cells[i].type = VariableDictionary::TypeCellEmpty;
      frame->mCellBase = cells;
      frame->mSlotCount = count;
      return cells;
   }
   /// The cell stack back where a frame found it.
   void giveCells(const VariableDictionary::CellMark& mark)
   {
      if (mark.block != mCellBlock)
         backToCellBlock(mark.block);
      mCellTop = mark.top;
   }
   /// takeCells when the current block lacks room: the next block (made, or made larger, when needed).
   void nextCellBlock(U32 count);
   void backToCellBlock(U32 block);
   void freeCellBlocks();

   /// The cell stack: blocks of cells that never move (a variable's address stays while its frame
   /// lives), used in order; a frame's cells lie in one block.
   struct CellBlock
   {
      VariableDictionary::Entry* cells;
      U32 size;
   };
   Vector<CellBlock> mCellBlocks;
   U32 mCellBlock = 0; ///< the block in use (when any exists)
   VariableDictionary::Entry* mCells = nullptr; ///< its cells
   U32 mCellBlockSize = 0;
   U32 mCellTop = 0; ///< cells of that block in use
   /// Popped frames kept for the next calls: a call then allocates nothing for its frame.
   VariableDictionary* mFramePool[MaxPooledFrames];
   U32 mPooledFrames = 0;
   VariableDictionary* mLevelFrames[MaxCallLevels] = {};
};

extern ScriptEvalState gEvalState;

/// "$Con::warnUndefinedVariables": warn when an undefined variable is read.
extern bool gWarnUndefinedScriptVariables;

//------------------------------------------------------------------------------

struct VariableHashTable
{
   VariableDictionary* owner;
   U32 size;
   U32 count;
   VariableDictionary::Entry** data;
   /// Bit i: bucket i may hold entries (kept while the table has at most 64 buckets), so that a
   /// frame's few variables are found again without walking every bucket.
   U64 usedBuckets;
};

template <class Fn> void VariableDictionary::forEach(Fn fn)
{
   materialize();
   for (U32 i = 0; i < mTable->size; i++)
      for (Entry* walk = mTable->data[i]; walk; walk = walk->nextEntry)
         fn(walk);
}

//--- the steps of every script call, inline ----------------------------------------------------------

inline void VariableDictionary::Entry::reuse(StringTableEntry newName)
{
   name = newName;
   nextEntry = nullptr;
   type = TypeInternalString;
   if (mTextCapacity > KeptTextCapacity)
      freeText();
   mText[0] = 0;
   mIntValue = 0;
   mFloatValue = 0.0f;
   mStale = 0;
   mDataAddress = nullptr;
}

inline VariableDictionary::Entry* VariableDictionary::makeEntry(StringTableEntry name)
{
   if (!smEntryPool)
      return new Entry(name);
   Entry* entry = smEntryPool;
   smEntryPool = entry->nextEntry;
   smEntryPoolCount--;
   entry->reuse(name);
   return entry;
}

inline void VariableDictionary::dropEntry(Entry* entry)
{
   if (smEntryPoolCount >= MaxPooledEntries)
   {
      delete entry;
      return;
   }
   entry->nextEntry = smEntryPool;
   smEntryPool = entry;
   smEntryPoolCount++;
}

inline void VariableDictionary::clearForReuse()
{
   // A frame that kept its locals in cells only never touched its table: nothing to empty there.
   // (Its cells, names and namespace are set as it is pushed again.)
   if (!mEnd.named)
   {
      code = nullptr;
      ip = 0;
      return;
   }
   clearTable();
}

inline bool VariableDictionary::ownsTable() const
{
   return mTable->owner == this;
}

inline void ScriptEvalState::recycleFrame(VariableDictionary* frame)
{
   if (frame->mLevelFrame)
      frame->clearForReuse();
   else if (frame->ownsTable() && mPooledFrames < MaxPooledFrames)
   {
      frame->clearForReuse();
      mFramePool[mPooledFrames++] = frame;
   }
   else
      delete frame;
}
