// Script compiler state and driver: turns script text into code words and their constant tables.
#pragma once

#include "platform/platform.h"
#include "core/dataChunker.h"
#include "core/tVector.h"
#include "console/script/opcodes.h"

// Code words in memory
// --------------------
// A code word is 64 bits wide in memory (`CodeWord`). Every operand is a value below 2^32 (opcodes,
// jump targets, 32-bit integers stored as their unsigned bit pattern, table indices and offsets,
// flags, characters), except identifier words: in immediate mode an identifier word holds the
// StringTableEntry pointer itself (`identToWord` / `wordToIdent`), so the interpreter reads a name
// with no indirection, and the interpreter may later patch the namespace word of a call with an entry
// pointer. In file mode identifier words are 0 and their positions are listed in the identifier table;
// the loader stores the interned pointers there. The compiled-file writer narrows every word to 32
// bits, which is lossless because identifier words are 0 in file mode.

class StmtNode;

namespace Compiler
{
   typedef U64 CodeWord;

   inline CodeWord identToWord(StringTableEntry name) { return CodeWord(reinterpret_cast<uintptr_t>(name)); }
   inline StringTableEntry wordToIdent(CodeWord word) { return reinterpret_cast<StringTableEntry>(uintptr_t(word)); }

   /// Bytes a tagged string constant holds in its string table: it is written over, the first time it
   /// runs, by byte 1 and the tag's id in decimal (up to 10 digits) with a terminator. Compiled files
   /// keep their format's 7 bytes (room for 5 digits); the reader moves such tags to slots of this size.
   constexpr U32 TagSlotSize = 12;
   constexpr U32 FileTagSlotSize = 7;

   /// The type an expression is compiled for (and the type a node prefers).
   enum TypeReq : U32
   {
      TypeReqNone = 0,
      TypeReqUInt = 1,
      TypeReqFloat = 2,
      TypeReqString = 3,
   };

   /// Operand of CALL / CALL_RESOLVE.
   enum CallType : U32
   {
      FunctionCall = 0,
      MethodCall = 1,
      ParentCall = 2,
   };

   /// How identifier words are written.
   enum IdentMode
   {
      IdentImmediate,   // the StringTableEntry pointer itself
      IdentFile,        // 0, with the position recorded in the identifier table
   };

   /// The conversion opcode from one type to another; INVALID for pairs without one. Only called
   /// for differing types.
   U32 conversionOp(TypeReq from, TypeReq to);

   //--- constant tables ------------------------------------------------------------------------------

   /// Entry numbers of a table by hash, so that adding to a large table does not scan it; the table
   /// itself keeps its entries in first-added order, which fixes the compiled layout. Open addressing,
   /// at most half full; the table stores at most one entry per key it looks up.
   class CompilerTableIndex
   {
   public:
      /// The entry stored under `hash` for which `matches(entry)` holds, or -1.
      template <class Match>
      S32 find(U32 hash, Match matches) const
      {
         if (mSlots.empty())
            return -1;
         U32 mask = mSlots.size() - 1;
         for (U32 at = hash & mask; mSlots[at].entry; at = (at + 1) & mask)
            if (mSlots[at].hash == hash && matches(mSlots[at].entry - 1))
               return S32(mSlots[at].entry - 1);
         return -1;
      }
      void insert(U32 hash, U32 entry);
      void reset();

   private:
      struct Slot
      {
         U32 hash;
         U32 entry;   // entry number + 1; 0: free
      };
      Vector<Slot> mSlots;   // a power of two in size, or empty
      U32 mCount = 0;
   };

   /// Strings laid out at byte offsets of one block, in first-added order. The block is kept as it
   /// grows, so that an entry's text is where the compiled code will find it.
   class CompilerStringTable
   {
   public:
      /// Offset of an equal entry (same tag flag), else of the new entry at the end.
      U32 add(const char* text, bool caseSensitive = true, bool tag = false);
      U32 addIntString(S32 value);
      U32 addFloatString(F64 value);
      void reset();
      /// Bytes of the laid-out block.
      U32 getTotalSize() const { return mTotalSize; }
      U32 getEntryCount() const { return mEntries.size(); }
      /// A copy of the laid-out block of getTotalSize() bytes (null when empty); the caller frees it
      /// with kvFree.
      char* build() const;

   private:
      struct Entry
      {
         U32 start;
         U32 length; // of the text, without its terminator
         bool tag;
      };
      bool sameText(const Entry& entry, const char* text, U32 length, bool tag) const;
      void buildNoCaseIndex();

      Vector<Entry> mEntries;
      Vector<char> mBlock; // mTotalSize bytes: each entry's text, its terminator and its reserve
      U32 mTotalSize = 0;
      /// A case-sensitive search finds an exact copy, of which there is never more than one; a
      /// search without case finds the first entry added of those equal without case. That index
      /// is made at the first search without case (only identifier names of compiled files need it).
      CompilerTableIndex mExact;
      CompilerTableIndex mNoCase;
      bool mNoCaseIndexed = false;
   };

   /// 64-bit floats in first-added order.
   class CompilerFloatTable
   {
   public:
      U32 add(F64 value);
      void reset();
      U32 getCount() const { return mValues.size(); }
      /// A copy of the values (null when empty); the caller frees it with kvFree.
      F64* build() const;

   private:
      Vector<F64> mValues;
      CompilerTableIndex mIndex;   // values equal by ==: 0 and -0 are one entry, NaN none
   };

   /// Per identifier, the code positions that name it (compiled-file mode only).
   class CompilerIdentTable
   {
   public:
      struct Record
      {
         StringTableEntry name;
         U32 offset;              // of the name in the global string table
         Vector<U32> positions;   // first position first; later ones inserted after it
      };

      void add(StringTableEntry name, U32 position);
      void reset();
      /// In file order: the identifier seen last comes first, and each one's first position is followed
      /// by the others from the last one back.
      Vector<Record> getRecords() const;

   private:
      Vector<Record> mRecords;   // in first-seen order, each with its positions in order seen
      CompilerTableIndex mIndex;
   };

   //--- compiler state (one compilation at a time, main thread) ----------------------------------------

   CompilerStringTable& getGlobalStringTable();
   CompilerStringTable& getFunctionStringTable();
   CompilerFloatTable& getGlobalFloatTable();
   CompilerFloatTable& getFunctionFloatTable();
   CompilerStringTable& getCurrentStringTable();
   CompilerFloatTable& getCurrentFloatTable();
   /// Selects the function tables (true) or the global ones.
   void setCurrentTablesToFunction(bool function);
   CompilerIdentTable& getIdentTable();

   void setIdentMode(IdentMode mode);
   IdentMode getIdentMode();

   /// Clears the four constant tables, the identifier table and the line-break counter.
   void resetTables();

   /// The arena of nodes and literal copies (8-byte aligned), freed as a whole.
   void* consoleAlloc(U32 size);
   char* arenaStrdup(const char* text);
   char* arenaStrdupN(const char* text, U32 length);
   void freeArena();

   /// Set by every syntax-error report; cleared before each parse.
   bool getSyntaxError();
   void setSyntaxError(bool error);

   /// Source position given to nodes as they are made: the file of the text being parsed and the
   /// current line of the active scanner.
   void setSourcePosition(StringTableEntry fileName, S32 (*currentLine)());
   StringTableEntry getSourceFile();
   S32 getSourceLine();

   /// The file name for messages: the node's file, or "<input>" for text without one.
   const char* messageFileName(StringTableEntry fileName);

   //--- front ends --------------------------------------------------------------------------------------

   /// The five entry points of a script front end (its record in the parser registry).
   struct FrontEnd
   {
      const char* extension;   // without the dot
      const char* (*getCurrentFile)();
      S32 (*getCurrentLine)();
      S32 (*parse)();   // 0 success, 1 syntax error, 2 parser stack overflow
      void (*restart)(void* input);
      void (*setScanBuffer)(const char* text, const char* fileName);
   };

   /// ".cs" (the default) and ".bas".
   const FrontEnd& getScriptFrontEnd();
   const FrontEnd& getBasFrontEnd();
   /// The front end for a file name by the text after its last "." (any case); ".cs" otherwise.
   const FrontEnd& getFrontEndForFile(const char* fileName);

   /// The statement list that parse fills (null when nothing was parsed).
   StmtNode* getStatementList();
   void setStatementList(StmtNode* list);
   /// Appends one complete top-level declaration to the statement list.
   void appendStatement(StmtNode* statement);

   //--- driver --------------------------------------------------------------------------------------------

   /// Everything one compilation produces. The arrays come from the memory manager (kvMalloc); a holder
   /// that keeps one sets the pointer here to null; the rest is freed with the result.
   struct CompileResult
   {
      S32 parseResult = 0;         // of the front end's parse
      bool syntaxError = false;    // a syntax error was reported
      bool empty = true;           // nothing parsed: no code was made
      bool sizeMismatch = false;   // the two passes disagreed (never expected)

      CodeWord* code = nullptr;    // codeSize words, the final RETURN included
      U32 codeSize = 0;
      U32* lineBreakPairs = nullptr;   // 2 x lineBreakPairCount words: {line, code position}
      U32 lineBreakPairCount = 0;

      char* globalStrings = nullptr;
      U32 globalStringsSize = 0;
      char* functionStrings = nullptr;
      U32 functionStringsSize = 0;
      F64* globalFloats = nullptr;
      U32 globalFloatCount = 0;
      F64* functionFloats = nullptr;
      U32 functionFloatCount = 0;

      /// File mode only: per identifier its offset in the global strings and its code positions.
      Vector<CompilerIdentTable::Record> identifiers;

      CompileResult() = default;
      ~CompileResult() { freeAll(); }
      void freeAll();
      CompileResult(const CompileResult&) = delete;
      CompileResult& operator=(const CompileResult&) = delete;
   };

   /// Parses the text with the front end chosen by the file name (".bas" or else ".cs") and compiles
   /// what parsed. Identifier words follow `mode`. Returns false when nothing was parsed
   /// (result.empty; the code is then a single RETURN, as an empty compiled file holds). When a syntax
   /// error came after complete declarations, those are compiled and result.syntaxError tells the
   /// caller (the file compiler refuses them, evaluation runs them).
   bool compileText(const char* text, const char* fileName, IdentMode mode, CompileResult& result);
   /// The same with an explicit front end.
   bool compileText(const FrontEnd& frontEnd, const char* text, const char* fileName, IdentMode mode,
                    CompileResult& result);

   /// Compiles an already parsed statement list (precompile, allocate, compile, final RETURN, tables).
   void compileStatements(StmtNode* list, CompileResult& result);
}
