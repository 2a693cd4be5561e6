// Variable dictionaries: the globals, each call frame's locals, bound native variables and the eval state.
#include "console/core/variableDictionary.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "console/core/consoleTypes.h"
#include "console/core/namespace.h"
#include "console/core/scriptNumbers.h"
#include "core/fileStream.h"
#include "core/findMatch.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

// Keeps script variables in chained hash tables keyed by the address of the interned name, and
// runs the stack of call frames that use them. A function's locals start as cells taken from a
// block stack and enter the frame's table only when something asks by name, after which table and
// cells are kept in step. An entry stores the form it was last given and makes the number or text
// forms when they are read, while a bound entry goes through its console type. Frames are popped
// innermost first, since each pop puts the cell stack back to the mark that frame saved.
ScriptEvalState gEvalState;

namespace
{
   // Tables grow by size * 4 - 1 once the count passes twice the size: the 31st variable takes 15
   // buckets to 59, the 119th takes 59 to 235. Only the last of these is beyond the 64 tracked
   // buckets.
   constexpr U32 InitialBucketCount = 15;
   constexpr U32 TrackedBucketCount = 64;

   inline void markBucket(VariableHashTable* table, U32 index)
   {
      // Higher buckets go unrecorded, as a shift of 64 or more is undefined; clearTable walks
      // every bucket of a table that large.
      if (index < TrackedBucketCount)
         table->usedBuckets |= U64(1) << index;
   }

   // Recycled entries and frames: script calls make and drop them all the time.

   inline U32 variableHashName(StringTableEntry name, U32 size)
   {
      // The address is hashed, not the characters, so a name must come from the string table to be
      // found. Address 0x1000 gives 1024 % 15, bucket 4.
      return U32((std::uintptr_t(name) >> 2) % size);
   }

   F32 narrowToF32(F64 value)
   {
      // Casting an F64 outside the F32 range is undefined, so 1e39 becomes infinity here. NaN
      // fails both tests and goes through the cast.
      if (value > F32_MAX)
         return INFINITY;
      if (value < -F32_MAX)
         return -INFINITY;
      return F32(value);
   }

   VariableHashTable* newTable(VariableDictionary* owner)
   {
      VariableHashTable* table = new VariableHashTable;
      table->owner = owner;
      table->size = InitialBucketCount;
      table->count = 0;
      // The trailing parentheses null the buckets; each chain walk ends on null.
      table->data = new VariableDictionary::Entry*[InitialBucketCount]();
      table->usedBuckets = 0;
      return table;
   }

   S32 compareEntryNames(const void* a, const void* b)
   {
      // The sorted array holds entry pointers, so each argument points to a pointer.
      const VariableDictionary::Entry* ea = *static_cast<VariableDictionary::Entry* const*>(a);
      const VariableDictionary::Entry* eb = *static_cast<VariableDictionary::Entry* const*>(b);
      return Str::compareNoCase(ea->name, eb->name);
   }
}

bool gWarnUndefinedScriptVariables = false;

//------------------------------------------------------------------------------
// Entries

VariableDictionary::Entry::Entry(StringTableEntry inName) : name(inName), mText(mInline)
{
   mInline[0] = 0;
}

VariableDictionary::Entry::~Entry()
{
   freeText();
}

void VariableDictionary::Entry::freeText()
{
   // The inline buffer is part of the entry and must not reach the allocator. Capacity goes back
   // to the inline size with the pointer, because setStringValue trusts the two to match.
   if (mText != mInline)
      Memory::free(mText);
   mText = mInline;
   mInline[0] = 0;
   mTextCapacity = InlineTextCapacity;
}

void VariableDictionary::Entry::readNumbers()
{
   // Callers have ruled out bound variables, whose address is native data and not text.
   const char* text = type == TypeInternalIdent ? static_cast<const char*>(mDataAddress) : mText;
   S32 simple;
   if (ScriptNumbers::readSimpleInt(text, simple))
   {
      mIntValue = simple;
      // The integer stays exact while the float is the nearest F32: "16777217" gives 16777217 and
      // 16777216.
      mFloatValue = F32(simple);
   }
   else if (strnlen(text, LongText) >= LongText)
   {
      // A text of 256 bytes or more has no numeric forms.
      mFloatValue = 0.0f;
      mIntValue = 0;
   }
   else
   {
      mFloatValue = narrowToF32(Str::toFloat(text));
      mIntValue = Str::toInt(text);
   }
   mStale = 0;
}

S32 VariableDictionary::Entry::readIntValue()
{
   // Nothing is cached for a bound variable: its stale bits stay set, so native changes show at
   // the next read.
   if (type >= 0)
      return getBoundIntValue();
   if (type == TypeInternalFloat)
   {
      // The truncation is kept by clearing the stale bits: 3.9 gives 3, NaN gives 0 and 1e10 gives
      // the largest S32.
      mIntValue = truncateToS32(mFloatValue);
      mStale = 0;
      return mIntValue;
   }
   readNumbers();
   return mIntValue;
}

F32 VariableDictionary::Entry::readFloatValue()
{
   if (type >= 0)
      return getBoundFloatValue();
   // Number stores leave the float form current, so only a text reaches this line.
   readNumbers();
   return mFloatValue;
}

S32 VariableDictionary::Entry::getBoundIntValue()
{
   return Str::toInt(Con::getData(type, mDataAddress, 0));
}

F32 VariableDictionary::Entry::getBoundFloatValue()
{
   return narrowToF32(Str::toFloat(Con::getData(type, mDataAddress, 0)));
}

const char* VariableDictionary::Entry::getStringValue()
{
   switch (type)
   {
      case TypeInternalString:
         // This is the entry's own buffer: a later store may overwrite or free it, so a caller
         // that keeps the text must copy it.
         return mText;
      case TypeInternalIdent:
         return static_cast<const char*>(mDataAddress);
      case TypeCellEmpty:
         return "";
      case TypeInternalFloat:
         return Con::getData(TypeF32, &mFloatValue, 0);
      case TypeInternalInt:
         return Con::getData(TypeS32, &mIntValue, 0);
      default:
         return Con::getData(type, mDataAddress, 0);
   }
}

void VariableDictionary::Entry::storeInt(S32 value)
{
   if (type >= 0)
   {
      // A bound variable takes its values as text, so the number is formatted first and the bound
      // type converts it. The entry's type and address stay as they are.
      const char* text = Con::getData(TypeS32, &value, 0);
      Con::setData(type, mDataAddress, 0, 1, &text);
      return;
   }
   mIntValue = value;
   // Signed, so that a stored -1 reads back as -1 through the float form too.
   mFloatValue = F32(value);
   mStale = 0;
   // The text is no longer read; a small buffer stays for the next text store.
   if (mTextCapacity > KeptTextCapacity)
      freeText();
   type = TypeInternalInt;
}

void VariableDictionary::Entry::storeFloat(F32 value)
{
   if (type >= 0)
   {
      const char* text = Con::getData(TypeF32, &value, 0);
      Con::setData(type, mDataAddress, 0, 1, &text);
      return;
   }
   mFloatValue = value;
   // The float field is current, the integer is not; readIntValue makes it on first use.
   mStale = IntStale;
   if (mTextCapacity > KeptTextCapacity)
      freeText();
   type = TypeInternalFloat;
}

void VariableDictionary::Entry::setStringValue(const char* value)
{
   if (type >= 0)
   {
      Con::setData(type, mDataAddress, 0, 1, &value);
      return;
   }

   type = TypeInternalString;
   mStale = NumbersStale;

   U32 length = U32(std::strlen(value));
   // The terminator needs a byte too: 15 characters fit the 16 inline bytes, while 16 need (16 +
   // 16) & ~15 = 32.
   if (length >= mTextCapacity)
   {
      // Texts grow in steps of 16 bytes.
      const U32 needed = (length + 16) & ~15U;
      if (mText == mInline)
      {
         // Inline text cannot be reallocated, so the first growth copies into a new buffer.
         char* buffer = static_cast<char*>(Memory::alloc(needed));
         std::memcpy(buffer, value, length + 1);
         mText = buffer;
         mTextCapacity = needed;
         return;
      }
      // A value lying inside this entry's own buffer is shorter than its capacity, so it never
      // gets here and realloc cannot free it before the copy.
      mText = static_cast<char*>(Memory::realloc(mText, needed));
      mTextCapacity = needed;
   }
   // The value may be part of this entry's own text, so the ranges may overlap.
   std::memmove(mText, value, length + 1);
}

void VariableDictionary::Entry::bind(S32 consoleType, void* address)
{
   type = consoleType;
   // Its numbers are read through its type every time.
   mStale = NumbersStale;
   // The old script value is dropped, not passed on to the native variable.
   freeText();
   // The address is borrowed: it must stay valid while the entry is bound, as reads and stores go
   // straight to it.
   mDataAddress = address;
}

//------------------------------------------------------------------------------
// Dictionaries

VariableDictionary::VariableDictionary() : mTable(newTable(this))
{
}

VariableDictionary::VariableDictionary(VariableDictionary* shareFrom) : mTable(shareFrom->mTable)
{
   // Sharers see only the table, so the source's cells are linked now. Its named flag stays set,
   // so cells revived later are linked as well.
   shareFrom->materialize();
}

VariableDictionary::~VariableDictionary()
{
   // A sharing frame leaves the table to its owner, which must outlive it.
   if (mTable->owner != this)
      return;
   for (U32 i = 0; i < mTable->size; i++)
   {
      Entry* walk = mTable->data[i];
      while (walk)
      {
         // Read before the drop, because dropEntry reuses nextEntry for the pool's chain.
         Entry* next = walk->nextEntry;
         if (!walk->mIsCell)
            dropEntry(walk);
         walk = next;
      }
   }
   delete[] mTable->data;
   delete mTable;
}

void VariableDictionary::linkSlots()
{
   // In slot order, which is the order of the names' first appearance in the function.
   mEnd.named = true;
   mLevelKey = nullptr; // a level's frame named since: its next call writes its fields again
   for (U32 i = 0; i < mSlotCount; i++)
      if (mCellBase[i].type != TypeCellEmpty)
      {
         // A cell still carries whatever name an earlier frame gave it; until this point nothing
         // has needed the right one.
         mCellBase[i].name = mSlotNames[i];
         link(&mCellBase[i]);
      }
}

void VariableDictionary::reviveSlot(U32 slot)
{
   Entry* cell = mCellBase + slot;
   // The cell must be empty on entry: a live one would lose its value and, in a named frame, be
   // linked twice.
   cell->reviveCell();
   if (mEnd.named)
   {
      cell->name = mSlotNames[slot];
      link(cell);
   }
}

VariableDictionary::Entry* VariableDictionary::reviveNamedSlot(StringTableEntry name)
{
   // The call may come through a sharing frame, which has no slots of its own.
   VariableDictionary* owner = mTable->owner;
   for (U32 i = 0; i < owner->mSlotCount; i++)
      if (owner->mSlotNames[i] == name)
      {
         // Not in the table, so its cell is empty (the owner is named: the table is looked at).
         owner->reviveSlot(i);
         return owner->mCellBase + i;
      }
   return nullptr;
}

void VariableDictionary::clearTable()
{
   auto dropBucket = [this](U32 index)
   {
      Entry* walk = mTable->data[index];
      mTable->data[index] = nullptr;
      while (walk)
      {
         Entry* next = walk->nextEntry;
         // Cells belong to their block's array, so they must be neither pooled nor deleted one by
         // one.
         if (!walk->mIsCell)
            dropEntry(walk);
         walk = next;
      }
   };
   if (mTable->size <= TrackedBucketCount)
   {
      // Each round takes the lowest set bit and clears it: 0x88 visits bucket 3, then 7. A bit may
      // outlive its bucket's last entry, which costs only an empty walk.
      for (U64 bits = mTable->usedBuckets; bits; bits &= bits - 1)
         dropBucket(U32(__builtin_ctzll(bits)));
   }
   else
   {
      for (U32 i = 0; i < mTable->size; i++)
         dropBucket(i);
   }
   // A grown table shrinks again, so that a pooled frame does not hold on to a large array.
   if (mTable->size != InitialBucketCount)
   {
      delete[] mTable->data;
      mTable->data = new Entry*[InitialBucketCount]();
      mTable->size = InitialBucketCount;
   }
   mTable->usedBuckets = 0;
   mTable->count = 0;
   scopeName = nullptr;
   scopeNamespace = nullptr;
   code = nullptr;
   ip = 0;
}

void VariableDictionary::releaseEntryPool()
{
   while (smEntryPool)
   {
      Entry* next = smEntryPool->nextEntry;
      delete smEntryPool;
      smEntryPool = next;
   }
   smEntryPoolCount = 0;
}

U32 VariableDictionary::getBucketCount() const
{
   // Linking the cells changes where variables are found, not which exist, but it can grow the
   // table, so it comes before the size is read.
   const_cast<VariableDictionary*>(this)->materialize();
   return mTable->size;
}

U32 VariableDictionary::getCount() const
{
   const_cast<VariableDictionary*>(this)->materialize();
   return mTable->count;
}

VariableDictionary::Entry* VariableDictionary::lookup(StringTableEntry name)
{
   materialize();
   for (Entry* walk = mTable->data[variableHashName(name, mTable->size)]; walk; walk = walk->nextEntry)
      if (walk->name == name)
         return walk;
   return nullptr;
}

void VariableDictionary::grow()
{
   U32 newSize = mTable->size * 4 - 1;
   Entry** newData = new Entry*[newSize]();
   // Every index changes with the size, so the mask is built anew as entries are relinked.
   mTable->usedBuckets = 0;
   for (U32 i = 0; i < mTable->size; i++)
   {
      Entry* walk = mTable->data[i];
      while (walk)
      {
         Entry* next = walk->nextEntry;
         U32 index = variableHashName(walk->name, newSize);
         // Entries are relinked, not copied, so pointers to them stay valid through growth.
         walk->nextEntry = newData[index];
         newData[index] = walk;
         markBucket(mTable, index);
         walk = next;
      }
   }
   delete[] mTable->data;
   mTable->data = newData;
   mTable->size = newSize;
}

VariableDictionary::Entry* VariableDictionary::add(StringTableEntry name)
{
   if (Entry* existing = lookup(name))
      return existing;
   // This must follow the lookup: a slot name missing from the table means its cell is empty and
   // may be revived. Making a separate entry instead would leave the slot and the table with
   // different variables.
   if (Entry* cell = mTable->owner->mSlotCount ? reviveNamedSlot(name) : nullptr)
      return cell;
   Entry* entry = makeEntry(name);
   link(entry);
   return entry;
}

void VariableDictionary::link(Entry* entry)
{
   mTable->count++;
   if (mTable->count > mTable->size * 2)
      grow();
   // Computed after grow, which changes the size.
   U32 index = variableHashName(entry->name, mTable->size);
   entry->nextEntry = mTable->data[index];
   mTable->data[index] = entry;
   markBucket(mTable, index);
}

void VariableDictionary::remove(Entry* entry)
{
   materialize();
   // Walking the address of each link lets the first entry of a bucket be unlinked like one
   // further down.
   Entry** walk = &mTable->data[variableHashName(entry->name, mTable->size)];
   while (*walk && *walk != entry)
      walk = &(*walk)->nextEntry;
   if (!*walk)
      return;
   *walk = entry->nextEntry;
   mTable->count--;
   // Holders of entry pointers compare this count to learn that theirs may be gone.
   smRemovalCount++;
   if (entry->mIsCell)
      entry->type = TypeCellEmpty; // the cell stays its frame's, empty
   else
      dropEntry(entry);
}

const char* VariableDictionary::getValue(StringTableEntry name, bool* found)
{
   if (Entry* entry = lookup(name))
   {
      // The flag tells a missing variable from one holding the empty text.
      if (found)
         *found = true;
      return entry->getStringValue();
   }
   if (found)
      *found = false;
   if (gWarnUndefinedScriptVariables)
      Con::warnf(Con::Script, " *** Accessed undefined variable '%s'", name);
   return "";
}

void VariableDictionary::setValue(StringTableEntry name, const char* value)
{
   add(name)->setStringValue(value ? value : "");
}

void VariableDictionary::bindVariable(const char* name, S32 type, void* address)
{
   static char scratch[1024];
   // "Pref::x" is bound as "$Pref::x"; a name that has its "$" is used as given.
   if (name[0] != '$')
   {
      scratch[0] = '$';
      Str::copyN(scratch + 1, name, sizeof(scratch) - 2);
      scratch[sizeof(scratch) - 1] = 0;
      name = scratch;
   }
   // An existing variable of that name is rebound in place, so pointers to its entry stay good.
   add(gStringTable->insert(name))->bind(type, address);
}

bool VariableDictionary::removeVariable(StringTableEntry name)
{
   if (Entry* entry = lookup(name))
   {
      remove(entry);
      return true;
   }
   return false;
}

void VariableDictionary::exportVariables(const char* wildcard, const char* fileName, bool append)
{
   Vector<Entry*> sorted;
   forEach(
      [&](Entry* entry)
      {
         if (FindMatch::isMatch(wildcard, entry->name, false))
            sorted.push_back(entry);
      });
   // Bucket order depends on name addresses, so the matches are sorted to give a steady order.
   if (sorted.size())
      Platform::quickSort(sorted.address(), sorted.size(), sizeof(Entry*), compareEntryNames);

   FileStream stream;
   const char* lineEnd = "";
   if (fileName)
   {
      // The file replaces the old one whole when it is closed: a copy of the game reading it, or
      // another copy saving it at the same moment, never meets half of it or a mix of both.
      bool opened = stream.openReplacing(fileName, append ? FileStream::WriteAppend : FileStream::Write);
      // Appending needs the position moved to the end, and failing to move it counts as failing to
      // open.
      if (opened && append)
         opened = stream.setPosition(stream.getStreamSize());
      if (!opened)
      {
         Con::errorf("Unable to open file '%s for writing.", fileName);
         return;
      }
      lineEnd = "\r\n";
   }

   Vector<char> line;
   for (Entry* entry : sorted)
   {
      // The file is run to read it back, and array elements take their names from any text: a
      // name that is not plain is written as its variable start and the rest as a quoted index.
      const U32 head = Con::variableNameLength(entry->name);
      if (!head)
      {
         Con::warnf("export: the variable '%s' is left out: it cannot be named in script", entry->name);
         continue;
      }
      Vector<char> name;
      // The 5 bytes are the opening bracket and quote, the closing quote and bracket, and the
      // terminator.
      name.setSize(head + 5 + Con::expandEscapeSize(entry->name + head));
      Memory::copy(name.address(), entry->name, head);
      name[head] = 0;
      if (entry->name[head])
      {
         Str::concat(name.address(), "[\"");
         // With an escape size of 6 the buffer has head + 11 bytes. Writing starts at head + 2 and
         // is limited to 7 bytes, which leaves the two that the closing quote and bracket need.
         Con::expandEscape(name.address() + Str::length(name.address()), name.size() - 4 - head, entry->name + head);
         Str::concat(name.address(), "\"]");
      }

      const char* value = entry->getStringValue();
      // The line is sized to fit: an escaped value is never cut.
      U32 size = name.size() + Con::expandEscapeSize(value) + 32;
      // The buffer is shared by all the lines and only grows.
      if (line.size() < size)
         line.setSize(size);
      // Numbers are written bare. The default case quotes the rest, bound variables included,
      // whatever their native type.
      switch (entry->type)
      {
         case TypeInternalInt:
            Str::format(line.address(), size, "%s = %d;%s", name.address(), entry->getIntValue(), lineEnd);
            break;
         case TypeInternalFloat:
            Str::format(line.address(), size, "%s = %g;%s", name.address(), F64(entry->getFloatValue()), lineEnd);
            break;
         default:
         {
            Vector<char> escaped;
            escaped.setSize(Con::expandEscapeSize(value));
            Con::expandEscape(escaped.address(), escaped.size(), value);
            Str::format(line.address(), size, "%s = \"%s\";%s", name.address(), escaped.address(), lineEnd);
            break;
         }
      }
      if (fileName)
         stream.write(Str::length(line.address()), line.address());
      else
         Con::printf("%s", line.address());
   }
   if (fileName)
      stream.close();
}

void VariableDictionary::deleteMatching(const char* wildcard)
{
   // Matches are gathered first, because remove changes the chain that forEach is walking.
   Vector<Entry*> matching;
   forEach(
      [&](Entry* entry)
      {
         if (FindMatch::isMatch(wildcard, entry->name, false))
            matching.push_back(entry);
      });
   for (Entry* entry : matching)
      remove(entry);
}

const char* VariableDictionary::tabComplete(const char* prevText, U32 baseLen, bool forward)
{
   const char* bestMatch = nullptr;
   forEach(
      [&](Entry* entry)
      {
         // Each name is judged against the best so far, so one pass in bucket order is enough;
         // null comes back when nothing matches.
         if (canTabComplete(prevText, bestMatch, entry->name, baseLen, forward))
            bestMatch = entry->name;
      });
   return bestMatch;
}

//------------------------------------------------------------------------------
// Interpreter state

ScriptEvalState::ScriptEvalState()
{
   // Sets the call site key before the first script call compares against it.
   sequenceMoved(Namespace::getSequence());
}

ScriptEvalState::~ScriptEvalState()
{
   // Frames go innermost first, so a sharing frame is gone before the owner of its table. Popping
   // also fills the pool, which is why the pool is emptied afterwards and the cells are freed
   // last.
   while (stack.size())
      popFrame();
   for (U32 i = 0; i < mPooledFrames; i++)
      delete mFramePool[i];
   mPooledFrames = 0;
   freeLevelFrames();
   freeCellBlocks();
}

VariableDictionary* ScriptEvalState::makeLevelFrame(U32 level)
{
   VariableDictionary* frame = new VariableDictionary;
   // This flag makes recycleFrame empty the frame and leave it in its level, never pooling or
   // deleting it.
   frame->mLevelFrame = true;
   mLevelFrames[level] = frame;
   return frame;
}

void ScriptEvalState::freeLevelFrames()
{
   for (VariableDictionary*& frame : mLevelFrames)
   {
      AssertFatal(!frame || !stack.contains(frame), "ScriptEvalState::freeLevelFrames - a level's frame is in use");
      delete frame;
      // Nulled so that levelFrame makes a new one when the level is next used.
      frame = nullptr;
   }
}

void ScriptEvalState::pushSharedFrame(U32 index)
{
   AssertFatal(index < stack.size(), "ScriptEvalState::pushSharedFrame - no such frame");
   VariableDictionary* frame = new VariableDictionary(stack[index]);
   // The frame takes no cells, yet popFrame restores its mark. The default mark of 0, 0 would hand
   // out again cells that outer frames still use.
   frame->mCellMark = { mCellBlock, mCellTop };
   stack.push_back(frame);
}

void ScriptEvalState::nextCellBlock(U32 count)
{
   // Blocks above the one in use hold no frame's cells: one too small is made again.
   constexpr U32 CellBlockSize = 4096;
   // With 4090 of 4096 cells used, a function of 10 locals moves to the next block whole and the
   // last 6 cells stay unused.
   const U32 next = mCellBlocks.size() ? mCellBlock + 1 : 0;
   if (next < mCellBlocks.size() && mCellBlocks[next].size < count)
   {
      delete[] mCellBlocks[next].cells;
      mCellBlocks.erase(next);
   }
   if (next >= mCellBlocks.size())
   {
      // A function with 5000 locals gets a block of 5000, since a frame's cells must lie in one
      // block.
      const U32 size = getMax(CellBlockSize, count);
      CellBlock block = { new VariableDictionary::Entry[size], size };
      for (U32 i = 0; i < size; i++)
         block.cells[i].mIsCell = true;
      // Inserting may move the block records, but not the cell arrays they point to, so variable
      // addresses hold.
      mCellBlocks.insert(next, block);
   }
   mCellBlock = next;
   mCells = mCellBlocks[next].cells;
   mCellBlockSize = mCellBlocks[next].size;
   mCellTop = 0;
}

void ScriptEvalState::backToCellBlock(U32 block)
{
   // The block left behind stays allocated for later calls. The caller restores mCellTop.
   mCellBlock = block;
   mCells = block < mCellBlocks.size() ? mCellBlocks[block].cells : nullptr;
   mCellBlockSize = block < mCellBlocks.size() ? mCellBlocks[block].size : 0;
}

void ScriptEvalState::freeCellBlocks()
{
   AssertFatal(!stack.size(), "ScriptEvalState::freeCellBlocks - frames still use cells");
   for (CellBlock& block : mCellBlocks)
      delete[] block.cells;
   mCellBlocks.clear();
   mCellBlock = 0;
   mCells = nullptr;
   // With a size of 0, the next frame that wants cells goes through nextCellBlock.
   mCellBlockSize = 0;
   mCellTop = 0;
}

void ScriptEvalState::clearFrames()
{
   while (stack.size())
      popFrame();
   for (U32 i = 0; i < mPooledFrames; i++)
      delete mFramePool[i];
   mPooledFrames = 0;
   freeLevelFrames();
   freeCellBlocks();
   // Gathered first, as removal would break the walk over the table.
   Vector<VariableDictionary::Entry*> all;
   globalVars.forEach([&](VariableDictionary::Entry* entry) { all.push_back(entry); });
   for (VariableDictionary::Entry* entry : all)
      globalVars.remove(entry);
   // Counts even when there were no globals, because the freed cells also end the life of entries
   // handed out.
   VariableDictionary::smRemovalCount++;
   // Comes last, since removing the globals puts their entries into this pool.
   VariableDictionary::releaseEntryPool();
}
