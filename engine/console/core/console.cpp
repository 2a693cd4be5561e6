// The console core: registration records, native calls, calls into scripts, variables and the hooks it installs below.
#include "console/core/console.h"

#include <cstdarg>
#include <cstring>

#include "console/core/consoleLog.h"
#include "console/core/consoleObject.h"
#include "console/core/consoleTypes.h"
#include "console/core/namespace.h"
#include "console/core/scriptNumbers.h"
#include "console/core/variableDictionary.h"
#include "core/resManager.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "platform/platformString.h"
#include "platform/platformThread.h"

namespace
{
   bool gConsoleActive = false;
   U32 gMainThreadId = U32_MAX;
   // While this is false, isMainThread says yes to whichever thread asks and does not look at the
   // id. Con::init sets both, and shutdown leaves them as they are.
   bool gHaveMainThread = false;

   // Bound by Con::init.
   S32 gPrintLevel = 10;
   StringTableEntry gCurrentFile = nullptr;
   StringTableEntry gCurrentRoot = nullptr;

   ConsoleScriptEngine gDefaultScriptEngine;
   ConsoleObjectSystem gDefaultObjectSystem;
   // These two pointers are not null: the setters replace null with the default objects above.
   // Calls through them therefore need no test.
   ConsoleScriptEngine* gScriptEngine = &gDefaultScriptEngine;
   ConsoleObjectSystem* gObjectSystem = &gDefaultObjectSystem;

   /// Scratch for return and argument buffers while no interpreter provides its string stack:
   /// a ring, so that a few results taken one after another stay valid together.
   char* ringBuffer(U32 size)
   {
      // The seventeenth request takes the first slot again, so a result must be used or copied
      // before sixteen more are asked for. Return and argument buffers of the default engine count
      // together, as both come from this ring.
      constexpr U32 RingSize = 16;
      static char* buffers[RingSize];
      static U32 sizes[RingSize];
      static U32 next = 0;
      U32 slot = next++ % RingSize;
      // A slot's block only grows: after a request for 100 bytes, one for 40 in the same slot
      // keeps the larger block and skips the allocation.
      if (sizes[slot] < size)
      {
         buffers[slot] = static_cast<char*>(Memory::realloc(buffers[slot], size));
         sizes[slot] = size;
      }
      buffers[slot][0] = 0;
      return buffers[slot];
   }

   /// Variable names start with their sigil ('$' globals, '%' locals); a name without it gets a
   /// prefixed copy in the caller's buffer.
   const char* withSigil(char sigil, const char* name, char* buffer, U32 size)
   {
      // A name that already has its sigil is returned uncopied, so the buffer stays untouched and
      // its size puts no limit on the name.
      if (name[0] == sigil)
         return name;
      buffer[0] = sigil;
      // Only the name and its end: a bounded copy would fill the whole buffer with zeros, and
      // $Sim::Time is set this way every frame.
      const U32 length = U32(strnlen(name, size - 2));
      // The two bytes held back are for the sigil and the ending zero. With a 1024-byte buffer, up
      // to 1022 characters of the name are kept and the rest is cut.
      std::memcpy(buffer + 1, name, length);
      buffer[length + 1] = 0;
      return buffer;
   }

   StringTableEntry globalName(const char* name, char* buffer, U32 size)
   {
      return gStringTable->insert(withSigil('$', name, buffer, size));
   }

   StringTableEntry localName(const char* name, char* buffer, U32 size)
   {
      return gStringTable->insert(withSigil('%', name, buffer, size));
   }

   bool queryConsoleActive()
   {
      return Con::isActive();
   }

   bool queryAssertsDisabled()
   {
      return Con::getBoolVariable("$FP::DisableAsserts", false);
   }

   void registerConsumer(void (*consumer)(U32 level, const char* text), bool add)
   {
      if (add)
         Con::addConsumer(consumer);
      else
         Con::removeConsumer(consumer);
   }

   void focusChanged(bool active)
   {
      // Defining the handler is optional for scripts. executeFunction logs a warning for a name it
      // does not find, so the function is looked up before it is called.
      if (Con::isFunction("windowFocusChanged"))
         Con::executef("windowFocusChanged", active ? "1" : "0");
   }

   bool directInputWanted()
   {
      return Con::getBoolVariable("$enableDirectInput", false);
   }
}

//------------------------------------------------------------------------------
// Seams

const char* ConsoleScriptEngine::evaluate(const char* text, StringTableEntry fileName, S32 setFrame)
{
   // The default result is empty but not null, so callers can read its first character without a
   // test.
   return "";
}

const char* ConsoleScriptEngine::callScriptFunction(Namespace* ns, StringTableEntry functionName, CodeBlock* code,
                                                    U32 codeOffset, StringTableEntry package, S32 argc,
                                                    const char** argv)
{
   return "";
}

char* ConsoleScriptEngine::getReturnBuffer(U32 size)
{
   return ringBuffer(size);
}

char* ConsoleScriptEngine::getArgBuffer(U32 size)
{
   return ringBuffer(size);
}

bool ConsoleScriptEngine::compileToFile(const char* codeFileName, StringTableEntry fileName, const char* script)
{
   return false;
}

bool ConsoleScriptEngine::execCompiled(StringTableEntry fileName, Stream& stream, bool noCalls, const char** damage)
{
   return false;
}

bool ConsoleScriptEngine::compileExec(StringTableEntry fileName, const char* script, bool noCalls)
{
   // The script text runs directly through evaluate and nothing compiled is kept. The result text
   // is dropped, and true is returned whatever the script gave.
   evaluate(script, fileName, 0);
   return true;
}

const std::atomic<U32> ConsoleObjectSystem::smNoFieldCells{ 0 };

void ConsoleObjectSystem::FieldCell::makeText()
{
   // The longest case is -2147483648: eleven characters and the ending zero make twelve bytes.
   static_assert(sizeof(shortValue) >= 12, "an integer's text fits in the cell");
   ScriptNumbers::formatInt(shortValue, idNumber);
   textPending = false;
}

void ConsoleObjectSystem::FieldCell::readKind()
{
   S32 id = 0;
   // Both the verdict and the number are stored in the cell, so idKind has to be looked at before
   // idNumber is taken for an object's id.
   idKind = ScriptNumbers::readIdText(text(), id) ? FieldValue::Id : FieldValue::NotId;
   idNumber = id;
}

void ConsoleObjectSystem::writeDataFieldInt(SimObject* object, StringTableEntry field, S32 value)
{
   char text[12];
   ScriptNumbers::formatInt(text, value);
   // Only numbers from 0 up are marked as ids: 5 goes out as "5" with Id, -5 as "-5" with NotId.
   // The text lives in this function's frame, so it is valid only during the call.
   writeDataField(object, field, nullptr, { text, value, value >= 0 ? FieldValue::Id : FieldValue::NotId });
}

const char* ConsoleObjectSystem::executeOnMainThread(S32 argc, const char** argv)
{
   return "";
}

void Con::setScriptEngine(ConsoleScriptEngine* engine)
{
   // The engine is not owned. It must live until another call replaces it, and passing null puts
   // the default back.
   gScriptEngine = engine ? engine : &gDefaultScriptEngine;
}

ConsoleScriptEngine* Con::getScriptEngine()
{
   return gScriptEngine;
}

void Con::setObjectSystem(ConsoleObjectSystem* system)
{
   gObjectSystem = system ? system : &gDefaultObjectSystem;
}

ConsoleObjectSystem* Con::getObjectSystem()
{
   return gObjectSystem;
}

//------------------------------------------------------------------------------
// Registration records

ConsoleRegistration* ConsoleRegistration::smFirst = nullptr;
const char* ConsoleRegistration::smLastGroupDoc = nullptr;

void ConsoleRegistration::link(const char* inClassName, const char* inScriptName, const char* inUsage, S32 inMinArgs,
                               S32 inMaxArgs)
{
   // Both marks are cleared here, so init can set the callback and initGroup can set isGroup only
   // after link has run.
   callback = ConsoleCallback();
   isGroup = false;
   className = inClassName;
   scriptName = inScriptName;
   usage = inUsage;
   minArgs = inMinArgs;
   maxArgs = inMaxArgs;
   // The record goes to the front of the list. smFirst has a constant initializer, so it is ready
   // even when records are linked from static constructors. The strings are kept as pointers and
   // must live as long as the record, as literals do.
   next = smFirst;
   smFirst = this;
}

void ConsoleRegistration::init(const char* cls, const char* name, ConsoleCallback cb, const char* use, S32 minA,
                               S32 maxA)
{
   link(cls, name, use, minA, maxA);
   callback = cb;
}

void ConsoleRegistration::initGroup(const char* cls, const char* groupName, const char* doc)
{
   // A closing record (no doc) takes the doc of the group it closes.
   if (doc)
      smLastGroupDoc = doc;
   link(cls, groupName, doc ? doc : smLastGroupDoc, -1, -2);
   isGroup = true;
}

void ConsoleRegistration::setup()
{
   // Linking at the front makes this walk run backwards: records linked as A, B, C are visited as
   // C, B, A. A record that is no group and has no callback set is passed over.
   for (ConsoleRegistration* walk = smFirst; walk; walk = walk->next)
   {
      if (walk->isGroup)
         Con::markCommandGroup(walk->className, walk->scriptName, walk->usage);
      else if (walk->callback.isSet())
         Con::addCommand(walk->className, walk->scriptName, walk->callback, walk->usage, walk->minArgs, walk->maxArgs);
   }
}

//------------------------------------------------------------------------------
// Native calls

ConsoleCallback::Result ConsoleCallback::call(SimObject* object, S32 argc, const char** argv) const
{
   // The text starts out empty, so a string function that returns null and a function that returns
   // nothing both give "" here. kind travels with the result and tells toText which of the values
   // to read.
   Result result = { kind, "", 0, 0.0 };
   switch (kind)
   {
      case StringKind:
         if (const char* text = fn.string(object, argc, argv))
            result.text = text;
         break;
      case IntKind:
         result.intValue = fn.integer(object, argc, argv);
         break;
      case FloatKind:
         result.floatValue = fn.floating(object, argc, argv);
         break;
      case VoidKind:
         fn.none(object, argc, argv);
         break;
      case BoolKind:
         // A bool is stored as 1 or 0 in the integer value, which lets toText print it the same
         // way as an integer.
         result.intValue = fn.boolean(object, argc, argv) ? 1 : 0;
         break;
      case NoCallback:
         break;
   }
   return result;
}

const char* ConsoleCallback::Result::toText(char* buffer, U32 size) const
{
   // The result may be the callback's own text, the buffer or a literal, so callers must use the
   // returned pointer and not assume that the buffer was filled.
   switch (kind)
   {
      case StringKind:
         return text;
      case IntKind:
      case BoolKind:
         Str::format(buffer, size, "%d", intValue);
         return buffer;
      case FloatKind:
         // formatFloat is not told the buffer's size, so it is used only from 16 bytes up. A
         // smaller buffer takes the bounded "%g" form.
         if (size >= 16)
            Str::formatFloat(buffer, floatValue);
         else
            Str::format(buffer, size, "%g", floatValue);
         return buffer;
      default:
         return "";
   }
}

//------------------------------------------------------------------------------
// Start-up

void Con::init()
{
   AssertFatal(!gConsoleActive, "Con::init - the console is already active");
   // The calls below intern names through gStringTable, so the table has to be there before the
   // first of them.
   AssertFatal(gStringTable, "Con::init - the string table must exist first");

   gConsoleActive = true;
   initLog();
   // Scripts can change this flag through the variable bound to it below. Resetting it keeps a
   // restarted console from inheriting the last run's value.
   gWarnUndefinedScriptVariables = false;
   // The thread that calls init becomes the main thread. executeFunction runs calls directly only
   // there and hands those of other threads to the object system.
   gMainThreadId = Thread::getCurrentThreadId();
   gHaveMainThread = true;

   // Registrations and classes are set up once per process; a restart keeps them.
   static bool registered = false;
   // The flag stays false until the second block below, so both halves of the one-time work run on
   // the first start, with the variables bound between them. Setting it here would skip the types
   // and classes.
   if (!registered)
   {
      Namespace::init();
      ConsoleRegistration::setup();
   }

   setVariable("Con::prompt", "% ");
   // A binding stores the address and not a copy, so its target must outlive the variable. Globals
   // and static members meet that; a local would not.
   addVariable("Con::logBufferEnabled", TypeBool, &gLogBufferEnabled);
   addVariable("Con::printLevel", TypeS32, &gPrintLevel);
   addVariable("Con::warnUndefinedVariables", TypeBool, &gWarnUndefinedScriptVariables);
   addVariable("Con::File", TypeString, &gCurrentFile);
   addVariable("Con::Root", TypeString, &gCurrentRoot);
   addVariable("Pref::ResourceManager::excludedDirectories", TypeCaseString, &ResourceManager::smExcludedDirectories);
   addVariable("Pref::ResourceManager::maxLoadSize", TypeS32, &ResourceManager::smMaxLoadSize);

   if (!registered)
   {
      ConsoleBaseType::initialize();
      AbstractClassRep::initialize();
      registered = true;
   }
}

void Con::installHooks()
{
   // The lower modules reach the console through these function pointers. removeHooks puts a
   // default-made set back, so whatever is added here is undone there without a matching line.
   Platform::ConsoleHooks hooks;
   hooks.output = logOutput;
   hooks.isActive = queryConsoleActive;
   hooks.assertsDisabled = queryAssertsDisabled;
   hooks.getVariable = getVariable;
   hooks.tabComplete = tabComplete;
   hooks.stripColorChars = stripColorChars;
   hooks.registerConsumer = registerConsumer;
   hooks.focusChanged = focusChanged;
   hooks.directInputWanted = directInputWanted;
   Platform::setConsoleHooks(hooks);
   BitStream::setClassIdInfo(AbstractClassRep::getClassIdInfo);
}

void Con::removeHooks()
{
   BitStream::setClassIdInfo(nullptr);
   Platform::setConsoleHooks(Platform::ConsoleHooks());
}

void Con::shutdown()
{
   if (!gConsoleActive)
      return;
   // The flag is cleared before anything is released, so isActive, which the platform also asks
   // through its hook, already says no while the log closes. It also makes a second shutdown
   // return at the test above.
   gConsoleActive = false;
   shutdownLog();
   Namespace::releaseCode();
}

bool Con::isActive()
{
   return gConsoleActive;
}

bool Con::isMainThread()
{
   // Before start-up only one thread runs.
   return !gHaveMainThread || Thread::getCurrentThreadId() == gMainThreadId;
}

//------------------------------------------------------------------------------
// Registration

Namespace* Con::lookupNamespace(const char* name)
{
   // A null name stands for the global namespace, so addCommand with a null class name registers a
   // plain function. Other names are interned first, as find works with string table entries.
   if (!name)
      return Namespace::global();
   return Namespace::find(gStringTable->insert(name));
}

bool Con::linkNamespaces(const char* parent, const char* child)
{
   Namespace* parentNs = lookupNamespace(parent);
   Namespace* childNs = lookupNamespace(child);
   return childNs->linkToParent(parentNs);
}

bool Con::unlinkNamespaces(const char* parent, const char* child)
{
   Namespace* parentNs = lookupNamespace(parent);
   Namespace* childNs = lookupNamespace(child);
   return childNs->unlinkFromParent(parentNs);
}

bool Con::linkClassNamespace(Namespace* parent, Namespace* child)
{
   if (!parent || !child)
      return false;
   return child->linkToParent(parent);
}

void Con::addCommand(const char* className, const char* name, ConsoleCallback cb, const char* usage, S32 minArgs,
                     S32 maxArgs)
{
   lookupNamespace(className)->addCommand(gStringTable->insert(name), cb, usage, minArgs, maxArgs);
}

void Con::markCommandGroup(const char* className, const char* groupName, const char* doc)
{
   lookupNamespace(className)->addGroupMarker(groupName, doc);
}

bool Con::isFunction(const char* name)
{
   // lookup adds nothing to the string table, so asking about unknown names does not make it grow.
   // addCommand interns each name it registers, so a name without an entry cannot be a registered
   // command.
   StringTableEntry entry = gStringTable->lookup(name);
   return entry && Namespace::global()->lookup(entry);
}

//------------------------------------------------------------------------------
// Typed data

void Con::setData(S32 type, void* address, S32 index, S32 argc, const char** argv, const EnumTable* table, U32 flags)
{
   ConsoleBaseType* cbt = ConsoleBaseType::getType(type);
   AssertFatal(cbt, "Con::setData - unknown console type");
   // index counts elements, not bytes: with a type size of 12, index 2 lies 24 bytes past address.
   // The product is made in 64 bits so that it cannot overflow 32. The caller must keep index
   // inside the array.
   cbt->setData(static_cast<U8*>(address) + index * S64(cbt->getTypeSize()), argc, argv, table, flags);
}

const char* Con::getData(S32 type, void* address, S32 index, const EnumTable* table, U32 flags)
{
   ConsoleBaseType* cbt = ConsoleBaseType::getType(type);
   AssertFatal(cbt, "Con::getData - unknown console type");
   return cbt->getData(static_cast<U8*>(address) + index * S64(cbt->getTypeSize()), table, flags);
}

//------------------------------------------------------------------------------
// Calls

const char* Con::executeFunction(S32 argc, const char** argv)
{
   AssertFatal(argc >= 1, "Con::executeFunction - no function name");
   // The namespaces and gEvalState are used below without a lock, so a call from another thread
   // must not go on here. The default object system answers such a call with an empty string and
   // runs nothing.
   if (!isMainThread())
      return gObjectSystem->executeOnMainThread(argc, argv);

   Namespace::Entry* entry = Namespace::global()->lookup(gStringTable->insert(argv[0]));
   if (!entry)
   {
      warnf(Script, "%s: Unknown command.", argv[0]);
      // No entry will run to use up the arguments, which may have come from getArgBuffer, so the
      // engine's argument buffer is reset here.
      gScriptEngine->resetArgBuffer();
      return "";
   }
   return entry->execute(argc, argv, &gEvalState);
}

const char* Con::executeFunctionf(S32 argc, const char* name, ...)
{
   // argc counts the function name, so a call with one argument passes 2. The variadic arguments
   // are read as const char*, so numbers must be turned into text first, for instance with
   // getIntArg or getFloatArg.
   AssertFatal(argc >= 1 && argc <= MaxVariadicArgs, "Con::executeFunctionf - bad argument count");
   const char* argv[MaxVariadicArgs];
   argv[0] = name;
   va_list args;
   va_start(args, name);
   for (S32 i = 1; i < argc; i++)
      argv[i] = va_arg(args, const char*);
   va_end(args);
   return executeFunction(argc, argv);
}

namespace
{
   // A method call by the method's interned name.
   const char* executeNamed(SimObject* object, S32 argc, const char** argv, StringTableEntry method)
   {
      using namespace Con;

      Namespace* ns = gObjectSystem->getNamespace(object);
      if (!ns)
      {
         warnf(Script, "Con::execute - %d has no namespace: %s", S32(gObjectSystem->getId(object)), argv[0]);
         return "";
      }

      static char idBuffer[16];
      ScriptNumbers::formatUnsigned(idBuffer, gObjectSystem->getId(object));
      // Slot 1 of the caller's array is overwritten with the object's id. Callers must leave it
      // free and pass at least two entries; the script's own arguments begin at slot 2.
      argv[1] = idBuffer;

      Namespace::Entry* entry = ns->lookup(method);
      if (!entry)
      {
         // A missing method is not reported, unlike an unknown function in executeFunction: the
         // caller just gets an empty result.
         gScriptEngine->resetArgBuffer();
         return "";
      }

      // Method calls nest, so the previous object is put back afterwards. Otherwise an outer
      // method would go on with the inner call's object as thisObject.
      SimObject* saved = gEvalState.thisObject;
      gEvalState.thisObject = object;
      const char* result = entry->execute(argc, argv, &gEvalState);
      gEvalState.thisObject = saved;
      return result;
   }
}

const char* Con::execute(SimObject* object, S32 argc, const char** argv)
{
   if (argc < 2)
      return "";
   return executeNamed(object, argc, argv, gStringTable->insert(argv[0]));
}

const char* Con::executeMethod(SimObject* object, StringTable::Name& method)
{
   const char* argv[2] = { method.text(), "" };
   return executeNamed(object, 2, argv, method.get());
}

const char* Con::executeMethodf(SimObject* object, S32 argc, const char* method, ...)
{
   // argc counts the method name but not the object. With argc 2 and one argument "5", the array
   // becomes method, id, "5" and execute gets 3. That extra slot is why argc + 1 must stay within
   // the limit.
   AssertFatal(argc >= 1 && argc + 1 <= MaxVariadicArgs, "Con::executeMethodf - bad argument count");
   const char* argv[MaxVariadicArgs];
   argv[0] = method;
   argv[1] = "";
   va_list args;
   va_start(args, method);
   for (S32 i = 1; i < argc; i++)
      argv[i + 1] = va_arg(args, const char*);
   va_end(args);
   return execute(object, argc + 1, argv);
}

const char* Con::evaluate(const char* text, bool echo, const char* fileName)
{
   if (echo)
      printf("%s%s", getVariable("$Con::Prompt"), text);
   StringTableEntry file = fileName ? gStringTable->insert(fileName) : nullptr;
   return gScriptEngine->evaluate(text, file, file ? -1 : 0);
}

const char* Con::evaluatef(const char* format, ...)
{
   // The finished script has to fit in 4096 bytes with its ending zero. A percent sign meant for
   // the script, as in the name of a local variable, must be doubled in the format.
   char buffer[4096];
   va_list args;
   va_start(args, format);
   Str::formatV(buffer, sizeof(buffer), format, args);
   va_end(args);
   return evaluate(buffer, false, nullptr);
}

bool Con::expandScriptFilename(char* buffer, U32 size, const char* name)
{
   AssertFatal(size > 0, "Con::expandScriptFilename - empty buffer");
   // Emptied first, so that each failure below leaves the caller with an empty string and not with
   // old contents.
   buffer[0] = 0;
   U32 nameLength = Str::length(name);
   const char* running = gScriptEngine->getCurrentFileName();

   // Only "~/" and "./" are relative. A name starting with "../" has a dot in second place and is
   // copied unchanged. An empty name fails at its first character, so nothing past its end is
   // read.
   bool relative = (name[0] == '~' || name[0] == '.') && name[1] == '/';
   if (!running || !relative)
   {
      // Also checked with no script running: a name that does not fit is refused, not cut.
      if (nameLength + 1 > size)
      {
         errorf("Buffer overflow attempting to expand filename: %s", name);
         return false;
      }
      Memory::copy(buffer, name, nameLength + 1);
      return true;
   }

   // "~" stands for the part before the first slash of the running script's name, "." for the part
   // before the last. While game/ui/main.cs runs, "~/a.cs" becomes game/a.cs and "./a.cs" becomes
   // game/ui/a.cs.
   const char* slash = name[0] == '~' ? Str::findChar(running, '/') : Str::findLastChar(running, '/');
   if (!slash)
   {
      errorf("Illegal CodeBlock path detected (no mod directory): %s", running);
      return false;
   }

   // The prefix keeps its '/'; the name loses its first character ("~" or ".").
   U32 prefixLength = U32(slash - running);
   // For "./a.cs" in game/ui/main.cs the sum is 7 for "game/ui", 5 for "/a.cs" and 1 for the
   // ending zero, so 13 bytes are enough.
   if (prefixLength + (nameLength - 1) + 1 > size)
   {
      errorf("Buffer overflow attempting to expand filename: %s", name);
      return false;
   }
   Memory::copy(buffer, running, prefixLength);
   // Starting one character in, nameLength bytes also take in the ending zero.
   Memory::copy(buffer + prefixLength, name + 1, nameLength);
   return true;
}

//------------------------------------------------------------------------------
// Scratch

char* Con::getReturnBuffer(U32 size)
{
   return gScriptEngine->getReturnBuffer(size);
}

char* Con::getArgBuffer(U32 size)
{
   return gScriptEngine->getArgBuffer(size);
}

char* Con::getIntArg(S32 value)
{
   // The text belongs to the engine's argument buffer: the caller passes it on to a call and
   // neither frees nor keeps it.
   char* buffer = getArgBuffer(32);
   Str::format(buffer, 32, "%d", value);
   return buffer;
}

char* Con::getFloatArg(F64 value)
{
   char* buffer = getArgBuffer(32);
   Str::formatFloat(buffer, value);
   return buffer;
}

//------------------------------------------------------------------------------
// Variables

namespace
{
   /// The global a native set by its name last, its entry kept: $Sim::Time is set every frame. The
   /// name's interned form is the same while the string table is, and the entry stays in place
   /// until a variable is removed.
   struct LastSetGlobal
   {
      // Room for the "$", up to 62 characters and the ending zero; setVariable sends longer names
      // past the cache. This member must stay above name, which is built from it, because members
      // are initialized in the order of their declaration.
      char text[64] = "";
      StringTable::Name name{ text };
      StringTableEntry global = nullptr;
      VariableDictionary::Entry* entry = nullptr;
      U32 removals = 0;
   };
   // Per thread, as its interned name must be.
   thread_local LastSetGlobal gLastSetGlobal;
}

void Con::setVariable(const char* name, const char* value)
{
   LastSetGlobal& last = gLastSetGlobal;
   // The name with its "$", as globalName makes it.
   const char* bare = name[0] == '$' ? name + 1 : name;
   // The "$" is left out of the comparison, so "Sim::Time" and "$Sim::Time" share one cached
   // entry. The first test is for a fresh cache, whose empty text would otherwise match an empty
   // name.
   if (!last.text[0] || std::strcmp(last.text + 1, bare) != 0)
   {
      const std::size_t length = std::strlen(bare);
      if (length + 2 > sizeof(last.text))
      {
         char buffer[1024];
         gEvalState.globalVars.setValue(globalName(name, buffer, sizeof(buffer)), value);
         return;
      }
      last.text[0] = '$';
      std::memcpy(last.text + 1, bare, length + 1);
      // The interned name belongs to the old text and must be made anew whenever the text changes.
      // Clearing the entry forces the lookup below.
      last.name = StringTable::Name(last.text);
      last.entry = nullptr;
   }
   const StringTableEntry global = last.name.get();
   // The entry is fetched again after a change of name, a new interned form of the same name, or a
   // removal of some variable. Without the last test the write below could go to an entry that is
   // gone.
   if (!last.entry || last.global != global || last.removals != VariableDictionary::getRemovalCount())
   {
      last.entry = gEvalState.globalVars.add(global);
      last.global = global;
      last.removals = VariableDictionary::getRemovalCount();
   }
   // As VariableDictionary::setValue writes it.
   last.entry->setStringValue(value ? value : "");
}

void Con::setBoolVariable(const char* name, bool value)
{
   setVariable(name, value ? "1" : "0");
}

void Con::setIntVariable(const char* name, S32 value)
{
   char text[32];
   Str::format(text, sizeof(text), "%d", value);
   setVariable(name, text);
}

void Con::setFloatVariable(const char* name, F32 value)
{
   char text[32];
   Str::formatFloat(text, F64(value));
   setVariable(name, text);
}

const char* Con::getVariable(const char* name)
{
   // A global: "$name", a name without a dot, or the name of a global function.
   if (name[0] == '$' || !Str::findChar(name, '.') || isFunction(name))
   {
      char buffer[1024];
      return gEvalState.globalVars.getValue(globalName(name, buffer, sizeof(buffer)));
   }

   // An object path: the first part names an object, each following part a field of it; a field
   // with more parts after it names the next object.
   char path[1024];
   Str::copyN(path, name, sizeof(path) - 1);
   path[sizeof(path) - 1] = 0;

   char* part = path;
   char* dot = Str::findChar(part, '.');
   *dot = 0;
   SimObject* object = gObjectSystem->findObject(part);
   part = dot + 1;
   // For "Player.mount.name" the first pass reads the field mount of Player and takes its value as
   // the next object's name; the second pass reads the field name of that object. An unknown
   // object or an empty value on the way ends the loop with an empty result.
   while (object)
   {
      dot = Str::findChar(part, '.');
      if (dot)
         *dot = 0;
      const char* value = gObjectSystem->getDataField(object, gStringTable->insert(part), nullptr);
      if (!dot)
         return value ? value : "";
      part = dot + 1;
      object = (value && value[0]) ? gObjectSystem->findObject(value) : nullptr;
   }
   return "";
}

const char* Con::getGlobalVariable(StringTableEntry name)
{
   // The name is used as it is, without the sigil, function and object path handling of
   // getVariable, so the caller must pass the interned form with its "$".
   return gEvalState.globalVars.getValue(name);
}

bool Con::getBoolVariable(const char* name, bool def)
{
   const char* value = getVariable(name);
   // The default stands in for an empty value, so a variable set to "" gives it too, while "0"
   // counts as a real value. The integer and float versions follow the same rule.
   return value[0] ? Str::toBool(value) : def;
}

S32 Con::getIntVariable(const char* name, S32 def)
{
   const char* value = getVariable(name);
   return value[0] ? Str::toInt(value) : def;
}

F32 Con::getFloatVariable(const char* name, F32 def)
{
   const char* value = getVariable(name);
   return value[0] ? F32(Str::toFloat(value)) : def;
}

bool Con::addVariable(const char* name, S32 type, void* address)
{
   gEvalState.globalVars.bindVariable(name, type, address);
   return true;
}

bool Con::removeVariable(const char* name)
{
   char buffer[1024];
   // A name that was never interned cannot belong to a variable, so it is only looked up and the
   // answer is false. Removing a variable also makes setVariable fetch its cached entry again.
   StringTableEntry entry = gStringTable->lookup(withSigil('$', name, buffer, sizeof(buffer)));
   return entry && gEvalState.globalVars.removeVariable(entry);
}

void Con::setLocalVariable(const char* name, const char* value)
{
   // Locals belong to the innermost call frame, the last on the stack, so at least one call must
   // be in progress.
   AssertFatal(gEvalState.stack.size(), "Con::setLocalVariable - no call frame");
   char buffer[1024];
   gEvalState.stack.last()->setValue(localName(name, buffer, sizeof(buffer)), value);
}

const char* Con::getLocalVariable(const char* name)
{
   AssertFatal(gEvalState.stack.size(), "Con::getLocalVariable - no call frame");
   char buffer[1024];
   return gEvalState.stack.last()->getValue(localName(name, buffer, sizeof(buffer)));
}
