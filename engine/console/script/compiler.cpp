// Script compiler state: the arena, the constant tables, the identifier table and the compile driver.
#include "console/script/compiler.h"

#include <cstring>

#include "console/core/scriptNumbers.h"
#include "console/script/ast.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

namespace Compiler
{
   namespace
   {
      /// Nodes and literal copies, 8-byte aligned (what a node needs; a 16-byte rounding would waste
      /// a quarter of the space of the small nodes). One standard block stays for the next compilation.
      class CompilerArena
      {
      public:
         // Bump allocation: the size is rounded up to the next multiple of 8 (13 becomes 20 & ~7 =
         // 16) and the pointer moves on by that much. A request that does not fit the rest of the
         // current block starts a new one, and that rest stays unused. No destructor is run for
         // what is placed here, so nodes must not own memory of their own.
         void* alloc(U32 size)
         {
            U32 rounded = (size + 7) & ~7u;
            if (!mCurrent || mCurrent->size - mUsed < rounded)
               newBlock(rounded);
            void* result = mCurrent->data() + mUsed;
            mUsed += rounded;
            return result;
         }

         ~CompilerArena()
         {
            freeBlocks();
            kvFree(mSpare);
         }

         // Releases every block in the chain but holds back one of StandardSize for the next
         // compilation. If a spare is already held, the whole chain is freed; otherwise the first
         // standard-sized block met becomes the spare. Larger blocks are not kept. Every pointer
         // handed out by alloc is dead afterwards.
         void freeBlocks()
         {
            Block* keep = mSpare;
            for (Block* block = mCurrent; block;)
            {
               // Read before the block is freed or its link cleared, since both destroy the way to
               // the rest of the chain.
               Block* next = block->next;
               if (!keep && block->size == StandardSize)
               {
                  keep = block;
                  keep->next = nullptr;
               }
               else
                  kvFree(block);
               block = next;
            }
            mCurrent = nullptr;
            mSpare = keep;
            mUsed = 0;
         }

      private:
         // Bytes of payload, without the header: 65472, and with the 16-byte header of a 64-bit
         // build the whole request is 65488 bytes, just under 64 KiB.
         static constexpr U32 StandardSize = 65536 - 64;
         struct Block
         {
            Block* next;
            U32 size;
            char* data() { return reinterpret_cast<char*>(this + 1); }
         };
         // data() begins right behind the header, so a header that is not a multiple of 8 would
         // push every allocation off its alignment.
         static_assert(sizeof(Block) % 8 == 0);

         // Makes a block with room for atLeast bytes the current one and links the previous block
         // behind it for freeBlocks. The spare serves only requests up to StandardSize; a larger
         // request gets a block of exactly its own size and leaves the spare alone.
         void newBlock(U32 atLeast)
         {
            Block* block;
            if (atLeast <= StandardSize && mSpare)
            {
               block = mSpare;
               mSpare = nullptr;
            }
            else
            {
               U32 size = atLeast > StandardSize ? atLeast : StandardSize;
               block = static_cast<Block*>(kvMalloc(sizeof(Block) + size));
               block->size = size;
            }
            block->next = mCurrent;
            mCurrent = block;
            mUsed = 0;
         }

         Block* mCurrent = nullptr;
         Block* mSpare = nullptr;
         U32 mUsed = 0;
      };

      CompilerArena& arena()
      {
         static CompilerArena compilerArena;
         return compilerArena;
      }

      CompilerStringTable gGlobalStrings;
      CompilerStringTable gFunctionStrings;
      CompilerFloatTable gGlobalFloats;
      CompilerFloatTable gFunctionFloats;
      // The current pair is what code generation adds to while it compiles;
      // setCurrentTablesToFunction switches both pointers together, so string offsets and float
      // indices come from the same scope.
      CompilerStringTable* gCurrentStrings = &gGlobalStrings;
      CompilerFloatTable* gCurrentFloats = &gGlobalFloats;
      CompilerIdentTable gIdentTable;
      IdentMode gIdentMode = IdentImmediate;
      bool gSyntaxError = false;
      StmtNode* gStatementList = nullptr;
      // Last node of gStatementList, kept so that appending does not walk the list. It has meaning
      // only while the list is not null.
      StmtNode* gStatementTail = nullptr;
      StringTableEntry gSourceFile = nullptr;
      S32 (*gSourceLine)() = nullptr;
   }

   // Pairs that fall out of the inner switches, among them equal types and any conversion from
   // TypeReqNone, end at INVALID.
   U32 conversionOp(TypeReq from, TypeReq to)
   {
      switch (from)
      {
         case TypeReqString:
            switch (to)
            {
               case TypeReqUInt: return STR_TO_INT;
               case TypeReqFloat: return STR_TO_FLT;
               case TypeReqNone: return STR_DROP;
               default: break;
            }
            break;
         case TypeReqFloat:
            switch (to)
            {
               case TypeReqUInt: return FLT_TO_INT;
               case TypeReqString: return FLT_TO_STR;
               case TypeReqNone: return FLT_DROP;
               default: break;
            }
            break;
         case TypeReqUInt:
            switch (to)
            {
               case TypeReqFloat: return INT_TO_FLT;
               case TypeReqString: return INT_TO_STR;
               case TypeReqNone: return INT_DROP;
               default: break;
            }
            break;
         default:
            break;
      }
      return INVALID;
   }

   namespace
   {
      /// FNV-1a over the text with A-Z folded onto a-z (the folding of Str::compareNoCase), so that
      /// texts equal with or without case hash alike.
      U32 foldedHash(const char* text)
      {
         U32 hash = Str::hashNoCase(text);
         return hash ^ (hash >> 15);
      }

      /// The same hash of a text whose length it also measures, salted for tags.
      U32 foldedHash(const char* text, U32& length, bool tag)
      {
         U32 hash = 2166136261u;
         const U8* c = reinterpret_cast<const U8*>(text);
         for (; *c; ++c)
            hash = (hash ^ U32((*c >= 'A' && *c <= 'Z') ? *c + ('a' - 'A') : *c)) * 16777619u;
         length = U32(reinterpret_cast<const char*>(c) - text);
         return (hash ^ (hash >> 15)) ^ (tag ? 0x9e3779b9u : 0u);
      }
   }

   //--- table index ---------------------------------------------------------------------------------

   void CompilerTableIndex::insert(U32 hash, U32 entry)
   {
      // Growth happens before the table would pass half full: with 64 slots the 33rd entry gives
      // 33 * 2 = 66 > 64 and doubles the table to 128. The free slots this leaves are what ends
      // the probe loops here and in find.
      if ((mCount + 1) * 2 > mSlots.size())
      {
         Vector<Slot> old(static_cast<Vector<Slot>&&>(mSlots));
         U32 size = old.empty() ? 64 : old.size() * 2;
         mSlots.setSize(size);
         std::memset(mSlots.address(), 0, size * sizeof(Slot));
         mCount = 0;
         // Each slot stores its full hash, so entries are placed anew without access to their
         // keys. The recursive calls cannot grow the table again, because the old entries fill at
         // most a quarter of the new size.
         for (const Slot& slot : old)
            if (slot.entry)
               insert(slot.hash, slot.entry - 1);
      }
      U32 mask = mSlots.size() - 1;
      U32 at = hash & mask;
      while (mSlots[at].entry)
         at = (at + 1) & mask;
      // Stored as entry + 1, so that entry 0 differs from a zeroed free slot. No check for an
      // equal key is made here; the caller has to search first.
      mSlots[at] = { hash, entry + 1 };
      mCount++;
   }

   void CompilerTableIndex::reset()
   {
      mSlots.clear();
      mCount = 0;
   }

   //--- string table --------------------------------------------------------------------------------

   bool CompilerStringTable::sameText(const Entry& entry, const char* text, U32 length, bool tag) const
   {
      // The length is compared before the bytes, so memcmp reads no further than the stored text.
      return entry.tag == tag && entry.length == length &&
             std::memcmp(mBlock.address() + entry.start, text, length) == 0;
   }

   // Goes through the entries in the order added and indexes only the first of each group equal
   // without case, which is the one a later search must return. With "Foo" added before "foo",
   // only "Foo" gets into this index.
   void CompilerStringTable::buildNoCaseIndex()
   {
      mNoCaseIndexed = true;
      for (U32 at = 0; at < mEntries.size(); at++)
      {
         const Entry& entry = mEntries[at];
         const char* text = mBlock.address() + entry.start;
         U32 length;
         U32 hash = foldedHash(text, length, entry.tag);
         auto noCase = [&](U32 other) {
            return mEntries[other].tag == entry.tag &&
                   Str::compareNoCase(mBlock.address() + mEntries[other].start, text) == 0;
         };
         if (mNoCase.find(hash, noCase) < 0)
            mNoCase.insert(hash, at);
      }
   }

   // The hash folds case for both kinds of search, so "Foo" and "foo" share one probe sequence and
   // the exact match separates them by bytes. The text must not point into mBlock, which may move
   // when it grows below.
   U32 CompilerStringTable::add(const char* text, bool caseSensitive, bool tag)
   {
      U32 length;
      U32 hash = foldedHash(text, length, tag);
      auto exact = [&](U32 at) { return sameText(mEntries[at], text, length, tag); };
      auto noCase = [&](U32 at)
      { return mEntries[at].tag == tag && Str::compareNoCase(mBlock.address() + mEntries[at].start, text) == 0; };
      if (!caseSensitive && !mNoCaseIndexed)
         buildNoCaseIndex();
      S32 found = caseSensitive ? mExact.find(hash, exact) : mNoCase.find(hash, noCase);
      if (found >= 0)
         return mEntries[U32(found)].start;

      Entry entry;
      entry.start = mTotalSize;
      entry.length = length;
      entry.tag = tag;
      // An entry takes its text and terminator, or the full tag slot if that is longer: the tag
      // "ab" needs 3 bytes but reserves 7 in file mode and 12 otherwise. The identifier mode must
      // therefore be set before the first tag is added.
      U32 reserved = length + 1;
      // A tag's text is later overwritten in place by byte 1 and its decimal id.
      U32 tagSlot = gIdentMode == IdentFile ? FileTagSlotSize : TagSlotSize;
      if (tag && reserved < tagSlot)
         reserved = tagSlot;
      mBlock.increment(reserved); // zero-filled
      std::memcpy(mBlock.address() + mTotalSize, text, length);
      mTotalSize += reserved;
      // The entry's number is its position in mEntries, which both indexes store, while callers
      // get its byte offset. The two differ as soon as one entry takes more than one byte.
      U32 index = mEntries.size();
      mEntries.push_back(entry);
      mExact.insert(hash, index);
      // An earlier entry equal without case stays the one a search without case finds.
      if (mNoCaseIndexed && (!caseSensitive || mNoCase.find(hash, noCase) < 0))
         mNoCase.insert(hash, index);
      return entry.start;
   }

   U32 CompilerStringTable::addIntString(S32 value)
   {
      char text[16];
      ScriptNumbers::formatInt(text, value);
      return add(text);
   }

   U32 CompilerStringTable::addFloatString(F64 value)
   {
      char text[64];
      Str::format(text, sizeof(text), "%g", value);
      return add(text);
   }

   void CompilerStringTable::reset()
   {
      mEntries.clear();
      mBlock.clear();
      mTotalSize = 0;
      mExact.reset();
      mNoCase.reset();
      mNoCaseIndexed = false;
   }

   char* CompilerStringTable::build() const
   {
      if (!mTotalSize)
         return nullptr;
      char* block = static_cast<char*>(kvMalloc(mTotalSize));
      std::memcpy(block, mBlock.address(), mTotalSize);
      return block;
   }

   //--- float table ---------------------------------------------------------------------------------

   U32 CompilerFloatTable::add(F64 value)
   {
      // NaN equals nothing, so each one is a new entry.
      if (value != value)
      {
         mValues.push_back(value);
         return mValues.size() - 1;
      }
      U64 bits;
      // The bit patterns of 0 and -0 differ although the values compare equal; hashing a common
      // form puts them on one probe sequence, where the == in the match can find them.
      F64 normal = value == 0 ? 0.0 : value;   // -0 == 0
      std::memcpy(&bits, &normal, sizeof(bits));
      U32 hash = U32(bits ^ (bits >> 32));
      hash ^= hash >> 16;
      S32 found = mIndex.find(hash, [&](U32 at) { return mValues[at] == value; });
      if (found >= 0)
         return U32(found);
      U32 at = mValues.size();
      mValues.push_back(value);
      mIndex.insert(hash, at);
      return at;
   }

   void CompilerFloatTable::reset()
   {
      mValues.clear();
      mIndex.reset();
   }

   F64* CompilerFloatTable::build() const
   {
      if (mValues.empty())
         return nullptr;
      F64* values = static_cast<F64*>(kvMalloc(mValues.size() * sizeof(F64)));
      std::memcpy(values, mValues.address(), mValues.size() * sizeof(F64));
      return values;
   }

   //--- identifier table ----------------------------------------------------------------------------

   void CompilerIdentTable::add(StringTableEntry name, U32 position)
   {
      U32 hash = foldedHash(name);
      S32 found = mIndex.find(hash, [&](U32 at) {
         return mRecords[at].name == name || Str::compareNoCase(mRecords[at].name, name) == 0;
      });
      if (found >= 0)
      {
         mRecords[U32(found)].positions.push_back(position);
         return;
      }
      Record record;
      record.name = name;
      // The name goes into the global strings even while the function tables are current, and the
      // search ignores case, so it may share the offset of a constant already there in another
      // spelling.
      record.offset = gGlobalStrings.add(name, false);
      record.positions.push_back(position);
      // The record's number is the size before the push, so the index entry has to be made first.
      mIndex.insert(hash, mRecords.size());
      mRecords.push_back(static_cast<Record&&>(record));
   }

   void CompilerIdentTable::reset()
   {
      mRecords.clear();
      mIndex.reset();
   }

   // For one identifier used at 10, 20 and 30 the result lists 10, 30, 20. Reading positions[0] is
   // sound because add creates each record together with its first position.
   Vector<CompilerIdentTable::Record> CompilerIdentTable::getRecords() const
   {
      Vector<Record> records(mRecords.size());
      for (U32 i = mRecords.size(); i-- > 0;)
      {
         const Record& seen = mRecords[i];
         Record& record = records.emplace_back();
         record.name = seen.name;
         record.offset = seen.offset;
         U32 count = seen.positions.size();
         record.positions.reserve(count);
         record.positions.push_back(seen.positions[0]);
         for (U32 j = count; j-- > 1;)
            record.positions.push_back(seen.positions[j]);
      }
      return records;
   }

   //--- state ---------------------------------------------------------------------------------------

   CompilerStringTable& getGlobalStringTable() { return gGlobalStrings; }
   CompilerStringTable& getFunctionStringTable() { return gFunctionStrings; }
   CompilerFloatTable& getGlobalFloatTable() { return gGlobalFloats; }
   CompilerFloatTable& getFunctionFloatTable() { return gFunctionFloats; }
   CompilerStringTable& getCurrentStringTable() { return *gCurrentStrings; }
   CompilerFloatTable& getCurrentFloatTable() { return *gCurrentFloats; }
   CompilerIdentTable& getIdentTable() { return gIdentTable; }

   void setCurrentTablesToFunction(bool function)
   {
      gCurrentStrings = function ? &gFunctionStrings : &gGlobalStrings;
      gCurrentFloats = function ? &gFunctionFloats : &gGlobalFloats;
   }

   void setIdentMode(IdentMode mode) { gIdentMode = mode; }
   IdentMode getIdentMode() { return gIdentMode; }

   void resetTables()
   {
      gGlobalStrings.reset();
      gFunctionStrings.reset();
      gGlobalFloats.reset();
      gFunctionFloats.reset();
      gIdentTable.reset();
      setCurrentTablesToFunction(false);
   }

   void* consoleAlloc(U32 size)
   {
      return arena().alloc(size);
   }

   char* arenaStrdupN(const char* text, U32 length)
   {
      char* copy = static_cast<char*>(consoleAlloc(length + 1));
      std::memcpy(copy, text, length);
      copy[length] = 0;
      return copy;
   }

   char* arenaStrdup(const char* text)
   {
      return arenaStrdupN(text, Str::length(text));
   }

   // Drops everything that refers to arena memory before the blocks go. Anything that must outlive
   // a compilation has to be copied out first.
   void freeArena()
   {
      // The tables and the statement list point into the arena.
      resetTables();
      gStatementList = nullptr;
      gStatementTail = nullptr;
      arena().freeBlocks();
   }

   bool getSyntaxError() { return gSyntaxError; }
   void setSyntaxError(bool error) { gSyntaxError = error; }

   void setSourcePosition(StringTableEntry fileName, S32 (*currentLine)())
   {
      gSourceFile = fileName;
      gSourceLine = currentLine;
   }

   StringTableEntry getSourceFile() { return gSourceFile; }
   S32 getSourceLine() { return gSourceLine ? gSourceLine() : 0; }

   const char* messageFileName(StringTableEntry fileName)
   {
      return fileName ? fileName : "(null)";
   }

   StmtNode* getStatementList() { return gStatementList; }

   // The list may already hold several nodes; the tail is then looked up once, so that
   // appendStatement continues after the last of them.
   void setStatementList(StmtNode* list)
   {
      gStatementList = list;
      gStatementTail = list ? list->getTail() : nullptr;
   }

   // The statement may itself be a chain, as with the functions of one package, so the new tail is
   // the end of that chain and not the statement. Null adds nothing.
   void appendStatement(StmtNode* statement)
   {
      if (!statement)
         return;
      if (!gStatementList)
         gStatementList = statement;
      else
         gStatementTail->next = statement;
      gStatementTail = statement->getTail();
   }

   // A null name and a name without a dot get the script front end; "menu.BAS" gets the other one,
   // as case is ignored.
   const FrontEnd& getFrontEndForFile(const char* fileName)
   {
      if (fileName)
      {
         const char* dot = Str::findLastChar(fileName, '.');
         if (dot && Str::compareNoCase(dot + 1, getBasFrontEnd().extension) == 0)
            return getBasFrontEnd();
      }
      return getScriptFrontEnd();
   }

   //--- driver --------------------------------------------------------------------------------------

   void CompileResult::freeAll()
   {
      kvFree(code);
      kvFree(lineBreakPairs);
      kvFree(globalStrings);
      kvFree(functionStrings);
      kvFree(globalFloats);
      kvFree(functionFloats);
      code = nullptr;
      lineBreakPairs = nullptr;
      globalStrings = nullptr;
      functionStrings = nullptr;
      globalFloats = nullptr;
      functionFloats = nullptr;
      identifiers.clear();
   }

   bool compileText(const char* text, const char* fileName, IdentMode mode, CompileResult& result)
   {
      return compileText(getFrontEndForFile(fileName), text, fileName, mode, result);
   }

   bool compileText(const FrontEnd& frontEnd, const char* text, const char* fileName, IdentMode mode,
                    CompileResult& result)
   {
      result.freeAll();
      result.codeSize = 0;
      result.lineBreakPairCount = 0;
      result.sizeMismatch = false;

      setSyntaxError(false);
      // Clears what an earlier compilation left in the tables, list and arena. This has to come
      // before the parse, which allocates its nodes from the arena.
      freeArena();
      setIdentMode(mode);
      setStatementList(nullptr);

      frontEnd.setScanBuffer(text, fileName);
      frontEnd.restart(nullptr);
      result.parseResult = frontEnd.parse();
      // Read next to the parse result, because declarations completed before an error are still
      // compiled and the caller decides by this flag what to do with them.
      result.syntaxError = getSyntaxError();

      // Nothing parsed still gives code of one RETURN, which an empty compiled file holds.
      StmtNode* list = getStatementList();
      result.empty = list == nullptr;
      compileStatements(list, result);
      // The nodes were needed until the code was generated; from here on the result must hold
      // nothing that points into the arena.
      freeArena();
      return !result.empty;
   }
}
