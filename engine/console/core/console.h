// The console: where native code and scripts meet: registered functions, calls both ways, variables.
#pragma once

#include <atomic>
#include <cstdarg>
#include <typeinfo>

#include "platform/platform.h"
#include "platform/conOutput.h"
#include "core/stringTable.h"

class SimObject;
class Namespace;
class CodeBlock;
class EnumTable;
class Stream;

//------------------------------------------------------------------------------
// Native callbacks. The function's own name is argv[0] and counts in argc; for methods argv[1] is
// the object's id text.

typedef const char* (*StringCallback)(SimObject* object, S32 argc, const char** argv);
typedef S32 (*IntCallback)(SimObject* object, S32 argc, const char** argv);
typedef F32 (*FloatCallback)(SimObject* object, S32 argc, const char** argv);
typedef void (*VoidCallback)(SimObject* object, S32 argc, const char** argv);
typedef bool (*BoolCallback)(SimObject* object, S32 argc, const char** argv);

/// A native function of any of the five result kinds: the kind says which pointer is set. The kinds
/// are numbered as the namespace entries that hold them (Namespace::Entry::StringCallbackType ...).
struct ConsoleCallback
{
   enum Kind : S32
   {
      NoCallback = -1,
      StringKind = 1,
      IntKind,
      FloatKind,
      VoidKind,
      BoolKind,
   };

   /// A call's result in its own kind, until the caller wants it as text or as a number.
   struct Result
   {
      Kind kind;
      const char* text; // StringKind: never null
      S32 intValue;     // IntKind, BoolKind (0 or 1)
      F64 floatValue;   // FloatKind

      /// "%d" for int and bool, "%g" for float, "" for void; numbers go into `buffer`.
      const char* toText(char* buffer, U32 size) const;
   };

   ConsoleCallback() : kind(NoCallback) { fn.string = nullptr; }
   ConsoleCallback(StringCallback cb) : kind(StringKind) { fn.string = cb; }
   ConsoleCallback(IntCallback cb) : kind(IntKind) { fn.integer = cb; }
   ConsoleCallback(FloatCallback cb) : kind(FloatKind) { fn.floating = cb; }
   ConsoleCallback(VoidCallback cb) : kind(VoidKind) { fn.none = cb; }
   ConsoleCallback(BoolCallback cb) : kind(BoolKind) { fn.boolean = cb; }

   bool isSet() const { return kind != NoCallback; }
   /// Runs the function; the caller has checked the argument count.
   Result call(SimObject* object, S32 argc, const char** argv) const;

   Kind kind;
   union
   {
      StringCallback string;
      IntCallback integer;
      FloatCallback floating;
      VoidCallback none;
      BoolCallback boolean;
   } fn;
};

/// One static record per native script function, method or documentation group. The records are
/// built by static initialisers (the macros below) and turned into namespace entries by Con::init.
class ConsoleRegistration
{
public:
   ConsoleRegistration(const char* className, const char* scriptName, ConsoleCallback cb, const char* usage,
                       S32 minArgs, S32 maxArgs)
   {
      init(className, scriptName, cb, usage, minArgs, maxArgs);
   }
   /// A group record: with a doc it opens a documentation group, without one it closes it.
   ConsoleRegistration(const char* className, const char* groupName, const char* doc)
   {
      initGroup(className, groupName, doc);
   }

   void init(const char* className, const char* scriptName, ConsoleCallback cb, const char* usage, S32 minArgs,
             S32 maxArgs);
   void initGroup(const char* className, const char* groupName, const char* doc);

   /// Adds every record to its namespace, in list order. Run once by Con::init.
   static void setup();
   static ConsoleRegistration* getList() { return smFirst; }

   ConsoleCallback callback; // unset for group records
   bool isGroup;
   S32 minArgs;
   S32 maxArgs;
   const char* usage;
   const char* scriptName;
   const char* className;
   ConsoleRegistration* next;

private:
   void link(const char* className, const char* scriptName, const char* usage, S32 minArgs, S32 maxArgs);

   static ConsoleRegistration* smFirst;
   static const char* smLastGroupDoc;
};

// ConsoleFunction(name, returnType, minArgs, maxArgs, usage) { body using argc, argv }
// Declares a global script function. returnType is one of const char*, S32, F32, void, bool.
#define ConsoleFunction(name, returnType, minArgs, maxArgs, usage)                                \
   static returnType cfn_##name(SimObject*, S32, const char**);                                   \
   static ConsoleRegistration cfnReg_##name(nullptr, #name, cfn_##name, usage, minArgs, maxArgs); \
   static returnType cfn_##name(SimObject*, S32 argc, const char** argv)

// A function in a namespace that is not tied to an object class (or called without an object).
#define ConsoleNamespaceFunction(nsName, name, returnType, minArgs, maxArgs, usage)                           \
   static returnType cnf_##nsName##_##name(SimObject*, S32, const char**);                                    \
   static ConsoleRegistration cnfReg_##nsName##_##name(#nsName, #name, cnf_##nsName##_##name, usage, minArgs, \
                                                       maxArgs);                                              \
   static returnType cnf_##nsName##_##name(SimObject* object, S32 argc, const char** argv)

namespace ConsoleMethodCheck
{
   /// dynamic_cast<T*>(object) != nullptr. Whether it holds depends on the object's type alone, so
   /// the last two types that passed skip the cast: a method is called on a few classes over and over.
   template <class T, class Object> bool isA(Object* object)
   {
      if (!object)
         return false;
      static thread_local const std::type_info* passed[2] = { nullptr, nullptr };
      const std::type_info* type = &typeid(*object);
      if (type == passed[0] || type == passed[1])
         return true;
      if (!dynamic_cast<T*>(object))
         return false;
      passed[1] = passed[0];
      passed[0] = type;
      return true;
   }
}

// ConsoleMethod(className, name, returnType, minArgs, maxArgs, usage) { body using object, argc, argv }
// A method of a registered class; `object` is the called object as className*. The class must be a
// complete SimObject subclass where the macro is used.
#define ConsoleMethod(className, name, returnType, minArgs, maxArgs, usage)                                          \
   static inline returnType cm_##className##_##name(className*, S32, const char**);                                  \
   static returnType cm_##className##_##name##_caster(SimObject* object, S32 argc, const char** argv)                \
   {                                                                                                                 \
      AssertFatal(ConsoleMethodCheck::isA<className>(object), "Object passed to " #name " is not a " #className "!"); \
      return cm_##className##_##name(static_cast<className*>(object), argc, argv);                                   \
   }                                                                                                                 \
   static ConsoleRegistration cmReg_##className##_##name(#className, #name, cm_##className##_##name##_caster, usage, \
                                                         minArgs, maxArgs);                                          \
   static inline returnType cm_##className##_##name(className* object, S32 argc, const char** argv)

// Documentation groups: open and close them in the same source file, around their functions.
#define ConsoleFunctionGroupBegin(groupName, doc) \
   static ConsoleRegistration cfgBegin_##groupName(nullptr, #groupName, doc)
#define ConsoleFunctionGroupEnd(groupName) static ConsoleRegistration cfgEnd_##groupName(nullptr, #groupName, nullptr)
#define ConsoleMethodGroupBegin(className, groupName, doc) \
   static ConsoleRegistration cmgBegin_##className##_##groupName(#className, #groupName, doc)
#define ConsoleMethodGroupEnd(className, groupName) \
   static ConsoleRegistration cmgEnd_##className##_##groupName(#className, #groupName, nullptr)

//------------------------------------------------------------------------------

/// One line of the log buffer that the GUI console shows.
struct ConsoleLogEntry
{
   U32 level; // Con::ConsoleLogLevel
   U32 type;  // Con::ConsoleLogEntryType
   const char* text;
};

/// The script language's side of the console. The compiler and interpreter install one with
/// Con::setScriptEngine; until then evaluation reports "no script compiler", script entries
/// return the empty text, compiled files cannot be written or run, and return buffers come from a
/// small ring of scratch buffers.
class ConsoleScriptEngine
{
public:
   virtual ~ConsoleScriptEngine() {}

   /// The version word at the start of every compiled script.
   static constexpr U32 CompiledVersion = 36;

   /// Compiles and runs text (CodeBlock::compileExec). setFrame: -1 a fresh frame, else the frame
   /// that many levels below the innermost (see Con::evaluate).
   virtual const char* evaluate(const char* text, StringTableEntry fileName, S32 setFrame);
   /// Runs a script-function entry (kind 0) that has code.
   virtual const char* callScriptFunction(Namespace* ns, StringTableEntry functionName, CodeBlock* code, U32 codeOffset,
                                          StringTableEntry package, S32 argc, const char** argv);
   /// Namespace entries hold a counted reference on their code block.
   virtual void acquireCode(CodeBlock* code) {}
   virtual void releaseCode(CodeBlock* code) {}
   /// The interned file name of the running script, null when none runs.
   virtual StringTableEntry getCurrentFileName() { return nullptr; }
   /// File and line of the running instruction ("%s (%d)"), empty when none runs.
   virtual const char* getFileLine() { return ""; }

   /// Scratch for native results (valid until the next console call).
   virtual char* getReturnBuffer(U32 size);
   /// Fresh argument space for building calls.
   virtual char* getArgBuffer(U32 size);
   /// Start of a new top-level call: argument space may be reused.
   virtual void resetArgBuffer() {}

   // What "exec" and "compile" use.
   /// Writes the compiled form of the script text to codeFileName.
   virtual bool compileToFile(const char* codeFileName, StringTableEntry fileName, const char* script);
   /// Reads a compiled script and runs it from its start: the stream stands after the version word.
   /// False when it cannot be read: the damage is reported as an error, or, with `damage` given,
   /// only described there (nothing runs either way).
   virtual bool execCompiled(StringTableEntry fileName, Stream& stream, bool noCalls, const char** damage = nullptr);
   /// Compiles and runs a script file's text in a new frame at level 0.
   virtual bool compileExec(StringTableEntry fileName, const char* script, bool noCalls);
};

/// The object system's side of the console (SimObject, Sim::findObject, sim events). Installed
/// with Con::setObjectSystem; until then no object is ever found.
class ConsoleObjectSystem
{
public:
   virtual ~ConsoleObjectSystem() {}

   /// An object by name, id text or path (Sim::findObject); null when none.
   virtual SimObject* findObject(const char* nameOrId) { return nullptr; }
   virtual Namespace* getNamespace(SimObject* object) { return nullptr; }
   virtual U32 getId(SimObject* object) { return 0; }
   /// The object's interned name, null when unnamed.
   virtual StringTableEntry getName(SimObject* object) { return nullptr; }
   virtual const char* getClassName(SimObject* object) { return ""; }
   /// A field's text (SimObject::getDataField); index null or an element index text.
   virtual const char* getDataField(SimObject* object, StringTableEntry field, const char* index) { return ""; }
   /// A field's text and, when known, whether it is an id's own "%d" text (ScriptNumbers::readIdText).
   struct FieldValue
   {
      enum Kind : U8
      {
         Unread, ///< not known: the reader reads the text
         Id,     ///< the text is the "%d" of id
         NotId,
      };
      const char* text;
      S32 id;
      Kind kind;
   };
   /// getDataField, with what the object system already knows of the text.
   virtual FieldValue readDataField(SimObject* object, StringTableEntry field, const char* index)
   {
      return { getDataField(object, field, index), 0, FieldValue::Unread };
   }
   /// Runs a global call on the main thread for another thread and waits for its result.
   virtual const char* executeOnMainThread(S32 argc, const char** argv);

   /// What an object text stands for, so that a caller that meets the same text again finds the
   /// object without reading it: an interned name (name set) or an id. The meaning of a text never
   /// changes (interned names live as long as the program); the object it finds may.
   struct ObjectKey
   {
      StringTableEntry name;
      U32 id;
   };
   /// The key of a text findObject would take as a plain name or id; false for paths and for names
   /// never interned (no object can have them yet).
   virtual bool makeObjectKey(const char* text, ObjectKey& key) { return false; }
   /// The object findObject would find for the key's text now.
   virtual SimObject* findObjectByKey(const ObjectKey& key) { return nullptr; }
   /// A number that changes whenever what findObjectByKey finds for any key may change (objects
   /// added, removed or renamed, the object system started or stopped): while it stays the same, a
   /// key finds the object it found before. 0 when the system cannot tell (nothing may be kept).
   virtual U32 getKeyGeneration() { return 0; }

   /// Sets a field from text (SimObject::setDataField); index null or an element index text.
   virtual void setDataField(SimObject* object, StringTableEntry field, const char* index, const char* value) {}

   /// setDataField of a value whose kind the caller knows (an id's text when it was written from the
   /// number): a reader then need not read the text again.
   virtual void writeDataField(SimObject* object, StringTableEntry field, const char* index, const FieldValue& value)
   {
      setDataField(object, field, index, value.text);
   }
   /// writeDataField without an index of "%d" of the value: its text may be made straight where the
   /// field keeps it.
   virtual void writeDataFieldInt(SimObject* object, StringTableEntry field, S32 value);

   /// A dynamic field's value where the object system keeps it: a caller that found it may read it,
   /// and give it an integer, in place while getFieldCellGeneration() reads what it read before.
   struct FieldCell
   {
      /// The value's text, made now when the value was given as an integer and not read since.
      const char* text()
      {
         if (textPending) [[unlikely]]
            makeText();
         return textBuffer;
      }
      /// The value as an integer, whose "%d" text is made when something reads it.
      void setInt(S32 number)
      {
         if (textBuffer != shortValue)
            releaseText();
         textBuffer = shortValue;
         textPending = true;
         idKind = number >= 0 ? FieldValue::Id : FieldValue::NotId;
         idNumber = number;
      }
      void makeText();
      /// Sets idKind and idNumber from the text when idKind is Unread.
      void readKind();
      /// Frees a text block of its own (none: nothing to do) and leaves no text.
      void releaseText()
      {
         if (textBuffer && textBuffer != shortValue)
            Memory::free(textBuffer);
         textBuffer = nullptr;
      }

      char* textBuffer; ///< shortValue, or a block of its own for a longer text; stale while textPending
      char shortValue[24];
      /// Whether the value is an id's own "%d" text (FieldValue::Kind), read by the first reader
      /// that asks after the value was stored; idNumber is the id (or the integer given).
      U8 idKind;
      bool textPending; ///< the value is idNumber, its text not made yet
      S32 idNumber;
   };
   /// The cell of the object's dynamic field of that name (no index), when writing it would only
   /// replace its value (no registered field, hook or lock in the way); null otherwise, or when it
   /// cannot be kept. Read getFieldCellGeneration() before asking.
   virtual FieldCell* findFieldCell(SimObject* object, StringTableEntry field) { return nullptr; }
   /// A number that changes whenever getKeyGeneration does and whenever any object's dynamic fields
   /// are added or removed or its field flags change: while it stays the same, a cell findFieldCell
   /// gave is still that field's, and the key generation is the same. 0: nothing may be kept.
   U32 getFieldCellGeneration() const { return mFieldCellGeneration->load(std::memory_order_acquire); }

   //--- the script "new" and "datablock" statements ----------------------------------------------

   /// The statement's position for messages, made into text only when one is printed.
   class Position
   {
   public:
      virtual const char* text() const = 0;

   protected:
      ~Position() = default;
   };
   /// What one object statement asks for: argv[1] is the class name, argv[2] the object name, the
   /// rest the constructor arguments.
   struct NewObjectRequest
   {
      S32 argc;
      const char** argv;
      StringTableEntry parentName;
      bool isDataBlock;
      const Position& where;
   };
   /// Makes the object, with its parent's fields, name and arguments, not yet registered (or finds
   /// the datablock of that name to declare again). Null after printing why it could not.
   virtual SimObject* createObject(const NewObjectRequest& request) { return nullptr; }
   /// Registers (unless registered), preloads a datablock and places the object: at the root, in
   /// the instant group when it has no group; else in the enclosing object of id enclosingId. The
   /// object's id; 0 when it failed (printed, object deleted) or deleted itself while it was added.
   virtual U32 addObject(SimObject* object, bool isDataBlock, bool placeAtRoot, U32 enclosingId, const Position& where)
   {
      return 0;
   }
   /// Deletes an object createObject made that was never registered.
   virtual void discardObject(SimObject* object) {}

protected:
   /// getFieldCellGeneration's number: a system that keeps one points here at its own.
   const std::atomic<U32>* mFieldCellGeneration = &smNoFieldCells;

private:
   static const std::atomic<U32> smNoFieldCells;
};

namespace Con
{
   enum Constants
   {
      MaxArgs = 21, // the function name and at most 20 arguments
      MaxVariadicArgs = 128,
      MaxPackages = 512,
   };

   //--- start-up -----------------------------------------------------------------------------------

   /// Once, at library start-up: namespaces, registrations, variables, types, classes.
   void init();
   void shutdown();
   bool isActive();
   bool isMainThread();

   /// Installs the console into the libraries below it, in one call each: the platform's console
   /// hooks (output, assertion queries, text console, window focus, input) and the bit stream's
   /// class ids. Start-up calls it after init, shutdown calls removeHooks before shutdown.
   void installHooks();
   void removeHooks();

   void setScriptEngine(ConsoleScriptEngine* engine);
   ConsoleScriptEngine* getScriptEngine();
   void setObjectSystem(ConsoleObjectSystem* system);
   ConsoleObjectSystem* getObjectSystem();

   //--- registration -------------------------------------------------------------------------------

   Namespace* lookupNamespace(const char* name);
   bool linkNamespaces(const char* parent, const char* child);
   bool unlinkNamespaces(const char* parent, const char* child);
   /// For class registrations: nothing when either is null.
   bool linkClassNamespace(Namespace* parent, Namespace* child);

   /// Adds a native function to the namespace of className (null: the global namespace).
   void addCommand(const char* className, const char* name, ConsoleCallback cb, const char* usage, S32 minArgs,
                   S32 maxArgs);
   void markCommandGroup(const char* className, const char* groupName, const char* doc);

   /// Whether the global namespace has a visible function of that name.
   bool isFunction(const char* name);

   //--- calls --------------------------------------------------------------------------------------

   /// Calls a global function: argv[0] is its name.
   const char* executeFunction(S32 argc, const char** argv);
   /// argc counts the name; at most 128 strings.
   const char* executeFunctionf(S32 argc, const char* name, ...);
   /// Calls a method: argv[0] is its name, argv[1] a slot the call fills with the object's id.
   const char* execute(SimObject* object, S32 argc, const char** argv);
   /// argc counts the method name and the arguments (not the id slot); at most 128 strings.
   const char* executeMethodf(SimObject* object, S32 argc, const char* method, ...);
   /// A method without arguments, its name interned once (callbacks made on every object).
   const char* executeMethod(SimObject* object, StringTable::Name& method);

   /// Type-safe forms: every argument is text.
   template <class... Args> const char* executef(const char* name, Args... args)
   {
      static_assert(sizeof...(Args) + 1 <= MaxVariadicArgs);
      const char* argv[] = { name, args... };
      return executeFunction(S32(sizeof...(Args) + 1), argv);
   }
   template <class... Args> const char* executef(SimObject* object, const char* method, Args... args)
   {
      static_assert(sizeof...(Args) + 2 <= MaxVariadicArgs);
      const char* argv[] = { method, "", args... };
      return execute(object, S32(sizeof...(Args) + 2), argv);
   }

   /// Compiles and runs script text (through the installed script engine).
   const char* evaluate(const char* text, bool echo = false, const char* fileName = nullptr);
   const char* evaluatef(const char* format, ...) __attribute__((format(printf, 1, 2)));

   /// Expands "~/" (the running script's mod directory) and "./" (its directory).
   bool expandScriptFilename(char* buffer, U32 size, const char* name);

   //--- scratch for native results -----------------------------------------------------------------

   char* getReturnBuffer(U32 size);
   char* getArgBuffer(U32 size);
   char* getIntArg(S32 value);
   char* getFloatArg(F64 value);

   //--- variables ----------------------------------------------------------------------------------

   void setVariable(const char* name, const char* value);
   void setBoolVariable(const char* name, bool value);
   void setIntVariable(const char* name, S32 value);
   void setFloatVariable(const char* name, F32 value);
   /// Also reads object fields through a dotted path ("obj.field.field").
   const char* getVariable(const char* name);
   /// The global of an interned "$name", "" when it has none.
   const char* getGlobalVariable(StringTableEntry name);
   bool getBoolVariable(const char* name, bool def = false);
   S32 getIntVariable(const char* name, S32 def = 0);
   F32 getFloatVariable(const char* name, F32 def = 0.0f);
   /// Binds a native global of a console type to a script variable.
   bool addVariable(const char* name, S32 type, void* address);
   bool removeVariable(const char* name);
   /// Innermost call frame; the caller makes sure one exists.
   void setLocalVariable(const char* name, const char* value);
   const char* getLocalVariable(const char* name);

   /// Converts text to and from a typed value at address + index * the type's size.
   void setData(S32 type, void* address, S32 index, S32 argc, const char** argv, const EnumTable* table = nullptr,
                U32 flags = 0);
   const char* getData(S32 type, void* address, S32 index, const EnumTable* table = nullptr, U32 flags = 0);

   //--- output and log -----------------------------------------------------------------------------
   // Printing itself is Con::printf / warnf / errorf (platform/conOutput.h).

   typedef void (*ConsumerCallback)(U32 level, const char* text);
   void addConsumer(ConsumerCallback consumer);
   void removeConsumer(ConsumerCallback consumer);

   /// Locks the log buffer for reading; unlockLog releases it.
   void getLockLog(ConsoleLogEntry*& entries, U32& count);
   void unlockLog();
   /// Empties the log buffer unless it is locked ("cls").
   void clearLogBuffer();

   /// 0 no file, 1 open-append-close per line, 2 kept open; +4 writes the buffered lines once.
   void setLogMode(S32 mode);
   S32 getLogMode();
   /// Removes the colour control codes in place (bytes 1-7, 11, 12, 14-17); UTF-8 bytes stay.
   void stripColorChars(char* text);

   //--- text escapes -------------------------------------------------------------------------------

   /// Writes src with control characters, quotes and backslashes escaped; at most size - 1 bytes
   /// (never a cut escape) and terminated. Returns the full escaped length.
   U32 expandEscape(char* dest, U32 size, const char* src);
   /// Bytes needed (terminator included) to expand src.
   U32 expandEscapeSize(const char* src);
   /// The printable form of text from a peer or a file, for the console and the log: control bytes
   /// (C0, DEL), encoded C1 controls and bytes that are not UTF-8 become "\xHH" escapes, so that
   /// nothing received reaches a terminal as a command; tabs become "\t". At most size - 1 bytes
   /// (never a cut escape), terminated; returns dest.
   const char* escapeControlChars(char* dest, U32 size, const char* src);

   enum
   {
      PeerLineBurst = 20,        ///< lines quoting peers printed at once before the rate applies
      PeerLineIntervalMs = 1000, ///< after the burst, one such line per interval (virtual time)
   };
   /// Prints a line that quotes text from a peer (a packet, a remote command, a request): the
   /// whole line is escaped as escapeControlChars does, and all such lines share one rate, so
   /// that a peer can neither forge console lines nor flood the console. Lines over the rate are
   /// counted, and the count is printed before the next line that gets through.
   void peerPrintf(ConsoleLogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
   /// Unescapes in place; false when an escape is malformed (the text is then partly converted).
   bool collapseEscape(char* text);

   //--- names written into script text ----------------------------------------------------------------

   /// Whether the first `length` bytes of text read back in script as one plain name: a letter or
   /// '_', then letters, digits and '_', and no reserved word ("if", "new", "true", "NL", ...).
   bool isPlainIdentifier(const char* text, U32 length);
   bool isPlainIdentifier(const char* text);
   /// Length of the global variable name ("$a", "$pref::Video::mode") that script reads at the start
   /// of text, or 0 when text does not start with one.
   U32 variableNameLength(const char* text);

   //--- tab completion -----------------------------------------------------------------------------

   /// Completes the word before the cursor; returns the new cursor position.
   U32 tabComplete(char* inputBuffer, U32 cursorPos, U32 maxResultLength, bool forwardTab);
}
