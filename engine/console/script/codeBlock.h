// Compiled script: code blocks, their constant and line tables, compiled-script files and the interpreter entry.
#pragma once

#include "console/script/codeVerifier.h"
#include "console/core/console.h"
#include "console/core/namespace.h"
#include "console/script/compiler.h"

class Stream;
class Namespace;
class ConsoleScriptEngine;

/// Told about code blocks and execution by the remote script debugger; every call is optional.
class ScriptDebugger
{
public:
   virtual ~ScriptDebugger() {}
   /// Whether frame and stop notices are wanted now (a client is connected and ready). A flag, not
   /// a virtual call: every script call asks.
   bool isActive() const { return mActive; }
   virtual void onCodeBlockLoaded(class CodeBlock* block) {}
   virtual void onCodeBlockUnloaded(class CodeBlock* block) {}
   virtual void pushStackFrame() {}
   virtual void popStackFrame() {}
   /// Execution reached a breakpoint of the block on the line; runs the debugger's command loop.
   virtual void executionStopped(class CodeBlock* block, U32 lineNumber) {}

protected:
   /// (Also tells script calls whether the installed debugger watches them.)
   void setActive(bool active);

private:
   bool mActive = false;
};

/// One unit of compiled script: the code of one file or of one evaluated text, with the constants
/// it refers to and the line-break table mapping code positions to source lines.
///
/// Code words are 64 bits in memory (Compiler::CodeWord): identifier words hold interned strings and
/// resolved calls hold namespace entries. Compiled-script files hold 32-bit values and no pointers.
class CodeBlock
{
public:
   typedef Compiler::CodeWord CodeWord;

   enum Constants : U32
   {
      /// Nested script executions (calls, evaluations) before the script stack is unwound.
      MaxExecDepth = 1000,
   };

   CodeBlock();

   StringTableEntry name;
   /// The text of the name before its first '/' for blocks read from compiled files; else "".
   StringTableEntry modPath;

   char* globalStrings;
   U32 globalStringsSize;
   char* functionStrings;
   U32 functionStringsSize;
   F64* globalFloats;
   U32 globalFloatCount;
   F64* functionFloats;
   U32 functionFloatCount;

   U32 codeSize;
   CodeWord* code;
   /// The most each interpreter stack holds within one execution of this code (set by the checks
   /// every block passes before it runs).
   StackUse stackUse;

   U32 refCount;
   U32 lineBreakPairCount;
   /// {line x 256 + original opcode, code position} once the break list is computed.
   U32* lineBreakPairs;
   U32 breakListSize;
   U32* breakList;
   CodeBlock* nextFile;

   //--- compiling and loading -------------------------------------------------------------------------

   /// Compiles the script text to a compiled-script file; false on a syntax error or when the file
   /// cannot be written (nothing is written then).
   bool compile(const char* dsoName, StringTableEntry fileName, const char* script);
   /// Compiles the text for immediate execution and runs it. A text with a syntax error is not run
   /// at all (the error was printed); the result is then the empty string. The block is owned by
   /// its references: it deletes itself when nothing holds it after the run.
   const char* compileExec(StringTableEntry fileName, const char* script, bool noCalls, S32 setFrame = -1);
   /// Loads a compiled-script stream after its version word. Every size, offset, identifier
   /// position and jump target is checked, and the stacks along every path (CodeVerifier); a
   /// damaged stream prints an error and gives false (the block is then empty and must be deleted
   /// by the caller without running); with `damage` given, nothing is printed and the reason is
   /// stored there instead (valid until the next read).
   bool read(StringTableEntry fileName, Stream& stream, const char** damage = nullptr);
   /// Writes the compiled-script form of a compilation (file mode) after the version word.
   static bool writeCompiled(Stream& stream, const Compiler::CompileResult& result);
   /// The sizes of the constant tables, for the code checks.
   CodeTables tables() const
   {
      return { globalStringsSize, functionStringsSize, globalFloatCount, functionFloatCount };
   }

   //--- running ---------------------------------------------------------------------------------------

   /// Runs code from ip: a function (ip just after its FUNC_DECL, with argv) or top-level code
   /// (argv null). setFrame for top-level code: negative pushes a fresh frame, else shares the
   /// variables of the frame that many levels below the innermost, or, with no frame at all, runs
   /// in global scope (no local is selected). Returns the current string value, valid until the
   /// next script execution.
   const char* exec(U32 ip, const char* functionName, Namespace* thisNamespace, U32 argc, const char** argv,
                    bool noCalls, StringTableEntry packageName, S32 setFrame = -1);

   //--- reference counting and the list of file blocks ----------------------------------------------------

   void incRefCount() { refCount++; }
   /// Deletes the block when the count reaches 0; returns the new count.
   U32 decRefCount();

   static CodeBlock* find(StringTableEntry name);
   static CodeBlock* getCodeBlockList() { return smCodeBlockList; }
   static CodeBlock* getCurrentBlock() { return smCurrentCodeBlock; }
   static StringTableEntry getCurrentFileName();
   /// Root directory of the executing block (empty text when none).
   static StringTableEntry getCurrentRoot();

   //--- lines and breakpoints -------------------------------------------------------------------------

   /// Line and original opcode of the pair at ip (or the last pair below it); line 0 and INVALID
   /// before the first pair or without pairs.
   void findBreakLine(U32 ip, U32& line, U32& instruction) const;
   /// "%s (%d)" of the name (or "<input>") and the line of ip, in a static buffer.
   const char* getFileLine(U32 ip) const;
   void setAllBreaks();
   void clearAllBreaks();
   bool setBreakLine(U32 line);
   bool clearBreakLine(U32 line);
   /// The first breakable line at or after `line`, else 0.
   U32 findFirstBreakLine(U32 line) const;
   /// "var a, var b" for the FUNC_DECL whose name word is at ip; returns the parameter count.
   U32 getFunctionArgs(char* buffer, U32 size, U32 ip) const;

   //--- hooks for the layers above ------------------------------------------------------------------

   static void setDebugger(ScriptDebugger* debugger);
   static ScriptDebugger* getDebugger() { return smDebugger; }
   /// Adds a tagged string to the net string table and returns its id (PUSH_TAG). Until the
   /// network layer installs one, ids are numbered locally.
   typedef U32 (*TaggedStringHandler)(const char* text);
   static void setTaggedStringHandler(TaggedStringHandler handler);
   static TaggedStringHandler getTaggedStringHandler();

   /// The console seam this interpreter fills.
   static ConsoleScriptEngine* getScriptEngine();
   /// Makes this interpreter the console's evaluator and the runner of script files. Called once
   /// by the library start-up after Con::init (and by tests that run scripts).
   static void installScriptEngine();
   /// Puts the console's do-nothing defaults back; every script function loses its code first.
   static void removeScriptEngine();

   // What "exec" and "compile" use (through the console seam).
   /// Writes the compiled form of the script text; a failed compile deletes an older compiled file.
   static bool compileToFile(const char* codeFileName, StringTableEntry fileName, const char* script);
   /// Reads a compiled script (the stream after its version word) and runs it from its start;
   /// false for a damaged one (see read for `damage`).
   static bool execCompiled(StringTableEntry fileName, Stream& stream, bool noCalls, const char** damage);
   /// Compiles and runs a script file's text in a new frame at level 0.
   static bool compileExecFile(StringTableEntry fileName, const char* script, bool noCalls);

   /// The code word as compiled: a fused in-memory instruction (see prepareCode) shows the opcode of
   /// its first file instruction, every other word is itself.
   CodeWord fileWord(U32 position) const;
   /// Positions whose opcode prepareCode fused, ascending, and the file opcode of each.
   Vector<U32> fusedPositions;
   Vector<U8> fusedFileOps;
   /// Made by prepareCode, one per code word: at a function's name word the number of local names
   /// of its body, at each parameter name and each selected local name of the body its slot in the
   /// frame (NoLocalSlot elsewhere, and for top-level code, which runs by name here).
   Vector<U16> localSlots;
   static constexpr U16 NoLocalSlot = 0xFFFF;
   /// localSlots with the local names the top-level code selects numbered too, in a numbering of
   /// their own: top-level code that runs in a fresh frame keeps its locals in slots as a function
   /// does (in a frame it shares with another it runs by name). Empty when the top-level code
   /// names no local.
   Vector<U16> topLevelSlots;
   /// The names of the top-level code's slots, in slot order.
   Vector<StringTableEntry> topLevelSlotNames;
   /// Made by prepareCode when the block has function bodies: from each function's name word on,
   /// the names of its slots in slot order (every local name is a word of its function, so a
   /// function's names end before the next function starts); null elsewhere.
   Vector<StringTableEntry> slotNames;

   /// What one method call site found last (the interpreter's cache, indexed from the call-site
   /// words): the object text it was given with that text's key, and the entry the method name
   /// found in a namespace at a lookup sequence.
   struct MethodCallSite
   {
      enum : U32
      {
         MaxText = 23
      };
      char text[MaxText + 1];
      U32 textLength; ///< 0: no text cached
      StringTableEntry ident; ///< the string table's entry of exactly that text, or null
      S32 textId;             ///< the integer whose "%d" the text is, when textIsId
      bool textIsId;
      ConsoleObjectSystem::ObjectKey key;
      SimObject* object; ///< what the key found last
      U32 generation;    ///< the object system's key generation then (0: look up again)
      Namespace* ns;
      U32 sequence;
      Namespace::Entry* entry;
      /// Objects met through integer ids (the id's text never made), in turn, while the key
      /// generation stays idGeneration (0: none kept).
      enum : U32
      {
         IdWays = 4
      };
      U32 ids[IdWays];
      SimObject* idObjects[IdWays];
      /// The method each way's object answered, while Namespace's sequence + 1 is idSequences' (0:
      /// not known). An object's namespace is set as it enters the tables, so it is that of the
      /// key generation.
      Namespace::Entry* idEntries[IdWays];
      U32 idSequences[IdWays];
      U32 idGeneration;
      U32 idNext;
      /// The method `object` answered, while the key generation is textGeneration and Namespace's
      /// sequence + 1 is textSequence (0: not known).
      Namespace::Entry* textEntry;
      U32 textSequence;
      U32 textGeneration;
      /// Whether each way's entry (and textEntry) is a script function of this block whose
      /// parameters are its first slots: a call of variables may then start it without the
      /// string stack.
      bool idLean[IdWays];
      bool textLean;
      /// The last entry so tested, and the answer, while Namespace's sequence + 1 is leanSequence.
      Namespace::Entry* leanEntry;
      U32 leanSequence;
      bool leanAnswer;
   };
   Vector<MethodCallSite> methodSites;

   /// What one field access through an id a local holds found last (the interpreter's cache,
   /// numbered from 1 in the high half of its fused opcode word): the last few ids met in turn, with
   /// each one's object and field cell, kept while the object system's field cell generation stays
   /// `generation`.
   struct FieldSite
   {
      static constexpr U32 Ways = 4;
      U32 generation;
      U32 keyGeneration; ///< the object system's key generation then
      U32 ids[Ways];     ///< ~0 where nothing is kept (the ids met here are never negative)
      U32 next;          ///< the way the next id takes
      SimObject* objects[Ways];
      ConsoleObjectSystem::FieldCell* cells[Ways];
   };
   Vector<FieldSite> fieldSites;

   /// Namespace names of resolved function calls, indexed from the call-site words (0 = global).
   Vector<StringTableEntry> callNamespaces;

private:
   ~CodeBlock();

   void addToCodeList();
   void removeFromCodeList();
   void calcBreakList();
   /// Forms the interpreter's fused in-memory instructions; after verification, before
   /// calcBreakList, so that a breakpoint runs and a cleared one restores the instruction in place.
   void prepareCode();
   void freeTables();
   /// A tag is written over by byte 1 and its id when it first runs, and a file may have given it
   /// only 7 bytes: tags with less room move to new slots at the end of their table.
   void widenTagSlots(const CodeVerifier& verifier);
   /// Takes the arrays of a compilation.
   void adopt(Compiler::CompileResult& result);

   static CodeBlock* smCodeBlockList;
   static CodeBlock* smCurrentCodeBlock;
   static ScriptDebugger* smDebugger;

   friend struct CodeBlockAccess;
};
