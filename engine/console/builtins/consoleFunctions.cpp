// Built-in script functions: output, process control, running scripts, variables and input.
#include "console/core/scriptFiles.h"

#include <cstdarg>

#include "console/core/variableDictionary.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/gameInterface.h"
#include "platform/platformAssert.h"
#include "platform/platformFile.h"
#include "platform/platformInput.h"
#include "platform/platformProcess.h"
#include "platform/platformString.h"
#include "platform/platformWindow.h"

// The files that hold only registrations (and the classes' files) are pulled in through these.

namespace
{
   /// Joins every argument after the function name.
   const char* joinArguments(S32 argc, const char** argv)
   {
      U32 length = 0;
      for (S32 i = 1; i < argc; i++)
         length += Str::length(argv[i]);
      char* ret = Con::getReturnBuffer(length + 1);
      char* out = ret;
      for (S32 i = 1; i < argc; i++)
      {
         U32 part = Str::length(argv[i]);
         Memory::copy(out, argv[i], part);
         out += part;
      }
      *out = 0;
      return ret;
   }

   bool startsWithNoCase(const char* text, const char* prefix)
   {
      return Str::compareNNoCase(text, prefix, Str::length(prefix)) == 0;
   }
}

//------------------------------------------------------------------------------
// Output

ConsoleFunctionGroupBegin(Output, "Functions to output to the console.");

ConsoleFunction(echo, void, 2, 0, "echo(text [, ... ])")
{
   Con::printf("%s", joinArguments(argc, argv));
}

ConsoleFunction(warn, void, 2, 0, "warn(text [, ... ])")
{
   Con::warnf(Con::General, "%s", joinArguments(argc, argv));
}

ConsoleFunction(error, void, 2, 0, "error(text [, ... ])")
{
   Con::errorf(Con::General, "%s", joinArguments(argc, argv));
}

// Escapes take up to four bytes per input byte; the buffer is sized from the text itself.
ConsoleFunction(expandEscape, const char*, 2, 2, "expandEscape(text)")
{
   const U32 size = Con::expandEscapeSize(argv[1]);
   char* ret = Con::getReturnBuffer(size);
   Con::expandEscape(ret, size, argv[1]);
   return ret;
}

ConsoleFunction(collapseEscape, const char*, 2, 2, "collapseEscape(text)")
{
   const U32 length = Str::length(argv[1]);
   char* ret = Con::getReturnBuffer(length + 1);
   Memory::copy(ret, argv[1], length + 1);
   Con::collapseEscape(ret);
   return ret;
}

ConsoleFunction(setLogMode, void, 2, 2, "setLogMode(mode);")
{
   Con::setLogMode(Str::toInt(argv[1]));
}

ConsoleFunction(setEchoFileLoads, void, 2, 2, "setEchoFileLoads(bool);")
{
   if (gResourceManager)
      gResourceManager->setFileNameEcho(Str::toBool(argv[1]));
}

ConsoleFunctionGroupEnd(Output);

//------------------------------------------------------------------------------
// Process control

ConsoleFunction(quit, void, 1, 2, "quit([int exitStatus]) End execution of Kavrel; the program ends with that status (0 when not given).")
{
   // A failure the scripts report and end on is told to whoever started the program.
   if (argc > 1)
      Platform::setExitStatus(Str::toInt(argv[1]));
   Platform::postQuitMessage(0);
}

ConsoleFunction(quitWithErrorMessage, void, 2, 2,
                "quitWithErrorMessage(msg) - Quit, showing the provided error message. This is equivalent "
                "to an AssertISV.")
{
   if (PlatformAssert::processAssert(PlatformAssert::FatalISV, __FILE__, __LINE__, argv[1]))
      Platform::debugBreak();
}

// Only web addresses reach the browser: a file of the game tree (named here as a file:// address, which
// the opener refuses) may be one a server sent, and the desktop would start whatever handles its kind.
ConsoleFunction(gotoWebPage, void, 2, 2, "( address ) - Open a URL in the user's favorite web browser.")
{
   const char* address = argv[1];
   char url[2048];
   if (Str::findSubstring(address, "://"))
   {
      // Another scheme would let a script or a server's text start any program that handles it.
      if (!startsWithNoCase(address, "http://") && !startsWithNoCase(address, "https://"))
         return;
      // Cut short it would open another page.
      if (Str::length(address) >= sizeof(url))
         return;
      Str::copy(url, address);
   }
   else
   {
      char expanded[2048];
      if (!Con::expandScriptFilename(expanded, sizeof(expanded), address))
         return;
      const bool local = ResourceManager::isValidWriteFileName(expanded) &&
                         (Platform::isFile(expanded) || Platform::isDirectory(expanded));
      S32 length = local ? Str::format(url, sizeof(url), "file://%s/%s", Platform::getWorkingDirectory(), expanded)
                         : Str::format(url, sizeof(url), "http://%s", expanded);
      // Cut short it would open another page.
      if (length < 0 || U32(length) >= sizeof(url))
         return;
   }
   Platform::openWebBrowser(url);
}

ConsoleFunction(restartInstance, void, 1, 1, "restartInstance()")
{
   if (Game)
      Game->setRestartRequested(true);
   Platform::postQuitMessage(0);
}

//------------------------------------------------------------------------------
// Script engine

ConsoleFunctionGroupBegin(MetaScripting, "Functions that let you manipulate the scripting engine programmatically.");

ConsoleFunction(call, const char*, 2, 0, "call(funcName [,args ...])")
{
   return Con::executeFunction(argc - 1, argv + 1);
}

namespace
{
   S32 gExecDepth = 0;
   S32 gJournalDepth = 1;

   /// Every exit of "exec" leaves the execution depth as it found it.
   struct ExecDepthScope
   {
      ExecDepthScope() { gExecDepth++; }
      ~ExecDepthScope() { gExecDepth--; }
   };

   /// Editor scripts (".ed.cs", ".ed.gui") compile to ".edso" files, other scripts to ".dso" files.
   bool isEditorScript(const char* fileName)
   {
      const char* slash = Str::findLastChar(fileName, '/');
      const char* dot = Str::findChar(slash ? slash + 1 : fileName, '.');
      return dot && (!Str::compareNoCase(dot, ".ed.cs") || !Str::compareNoCase(dot, ".ed.gui"));
   }

   /// The whole file as text in a new block (freed by the caller); null when it cannot be
   /// opened or read. Size 0 gives an empty text.
   char* readWholeFile(const char* fileName, U32* sizeOut)
   {
      Stream* stream = gResourceManager ? gResourceManager->openStream(fileName) : nullptr;
      if (!stream)
         return nullptr;
      // Larger than the load limit, it would take memory without bound; refused, silently.
      char* text = ResourceManager::readWhole(stream, fileName, nullptr, sizeOut);
      gResourceManager->closeStream(stream);
      return text;
   }

   /// A compiled script opened and positioned after its version word; null when the file
   /// cannot be opened or holds another version.
   Stream* openCompiled(const char* compiledName, bool warnOld)
   {
      Stream* stream = gResourceManager->openStream(compiledName);
      if (!stream)
         return nullptr;
      U32 version = 0;
      if (!stream->read(&version) || version != ConsoleScriptEngine::CompiledVersion)
      {
         if (warnOld)
            Con::warnf("exec: Found an old DSO (%s, ver %d < %d), ignoring.", compiledName, S32(version),
                       S32(ConsoleScriptEngine::CompiledVersion));
         gResourceManager->closeStream(stream);
         return nullptr;
      }
      return stream;
   }

   bool compiledIsCurrent(ResourceObject* compiled, ResourceObject* source)
   {
      if (!source)
         return true;
      Platform::FileTime compiledTime = 0, sourceTime = 0;
      if (!compiled->getFileTimes(nullptr, &compiledTime) || !source->getFileTimes(nullptr, &sourceTime))
         return false;
      return Platform::compareFileTimes(compiledTime, sourceTime) >= 0;
   }

   /// Script text recorded in a journal is taken up to this size; a larger one is damage.
   constexpr U32 MaxJournalScript = 64 * 1024 * 1024;

   /// Runs the script text a journal recorded for this exec.
   bool execJournalRead(StringTableEntry name, bool noCalls)
   {
      char journalName[256];
      journalName[0] = 0;
      bool haveText = false;
      U32 size = 0;
      if (!Game->journalText(journalName, sizeof(journalName)) || !Game->journal(haveText) || !haveText ||
          !Game->journal(size) || size > MaxJournalScript)
      {
         Con::errorf(Con::Script, "Journal script read (failed) for %s", journalName);
         return false;
      }
      char* script = static_cast<char*>(Memory::alloc(size + 1));
      if (!Game->journal(script, size))
      {
         Memory::free(script);
         Con::errorf(Con::Script, "Journal script read (failed) for %s", journalName);
         return false;
      }
      script[size] = 0;
      Con::printf("Executing (journal-read) %s.", name);
      Con::getScriptEngine()->compileExec(name, script, noCalls);
      Memory::free(script);
      return true;
   }
}

ConsoleFunction(compile, bool, 2, 2, "compile(fileName)")
{
   char scriptFileName[1024];
   if (!Con::expandScriptFilename(scriptFileName, sizeof(scriptFileName), argv[1]))
      return false;

   char compiledName[512];
   if (U32(Str::format(compiledName, sizeof(compiledName), "%s%s", scriptFileName,
                       isEditorScript(scriptFileName) ? ".edso" : ".dso")) >= sizeof(compiledName))
   {
      Con::errorf(Con::Script, "compile: invalid script file %s.", scriptFileName);
      return false;
   }

   U32 size = 0;
   char* script = readWholeFile(scriptFileName, &size);
   if (!script || !size)
   {
      Memory::free(script);
      Con::errorf(Con::Script, "compile: invalid script file %s.", scriptFileName);
      return false;
   }
   Con::printf("Compiling %s...", scriptFileName);
   Con::getScriptEngine()->compileToFile(compiledName, gStringTable->insert(scriptFileName), script);
   Memory::free(script);
   return true;
}

namespace
{
   bool canWriteCompiledFile(const char* compiledName)
   {
      if (!Str::findChar(compiledName, '/') || !ResourceManager::isValidWriteFileName(compiledName))
         return false;
      char resolved[1024];
      Platform::resolvePathCase(compiledName, resolved, sizeof(resolved));
      const char* target = resolved[0] ? resolved : compiledName;
      return Platform::isInsideDirectory(target, ".") && Platform::isWritable(target);
   }
}

ConsoleFunction(exec, bool, 2, 4, "exec(fileName [, nocalls [,journalScript]])")
{
   ExecDepthScope depth;
   bool journaled = false;
   if (gJournalDepth < gExecDepth)
      journaled = true;
   else
      gJournalDepth = gExecDepth + 1;
   const bool noCalls = argc >= 3 && Str::toInt(argv[2]) != 0;
   if (argc >= 4 && Str::toInt(argv[3]) != 0 && !journaled)
   {
      journaled = true;
      gJournalDepth = gExecDepth;
   }

   static char scriptFileName[1024];
   if (!Con::expandScriptFilename(scriptFileName, sizeof(scriptFileName), argv[1]))
      return false;
   const char* ext = Str::findLastChar(scriptFileName, '.');
   if (!ext)
   {
      Con::errorf(Con::Script, "exec: invalid script file name %s.", scriptFileName);
      return false;
   }
   if (!gResourceManager)
   {
      Con::errorf(Con::Script, "exec: invalid script file %s.", scriptFileName);
      return false;
   }
   const bool editorScript = isEditorScript(scriptFileName);
   StringTableEntry name = gStringTable->insert(scriptFileName);

   const bool useCompiled = Str::compareNoCase(ext, ".mis") && !journaled &&
                            !Con::getBoolVariable("$Scripts::ignoreDSOs", false);

   const S32 journalMode = Game ? Game->getJournalMode() : GameInterface::JournalOff;
   const bool journalOut = journaled && journalMode == GameInterface::JournalRecord;
   if (!useCompiled && journaled && journalMode == GameInterface::JournalPlayback)
      return execJournalRead(name, noCalls);

   // The source and, unless it is older than the source, the compiled file.
   ResourceObject* source = nullptr;
   Stream* compiled = nullptr;
   char compiledName[1024];
   compiledName[0] = 0;
   if (!Str::compareNoCase(ext, ".edso"))
   {
      Str::copy(compiledName, scriptFileName);
      compiled = openCompiled(compiledName, true);
   }
   else
   {
      source = gResourceManager->find(scriptFileName);
      if (useCompiled &&
          U32(Str::format(compiledName, sizeof(compiledName), "%s%s", scriptFileName,
                          editorScript ? ".edso" : ".dso")) < sizeof(compiledName))
      {
         ResourceObject* compiledEntry = gResourceManager->find(compiledName);
         if (compiledEntry && compiledIsCurrent(compiledEntry, source))
            compiled = openCompiled(compiledName, true);
      }
   }

   if (journalOut)
      Game->journalText(scriptFileName, sizeof(scriptFileName));

   // The source read (journaled when this exec is) and, where a compiled file can be written
   // beside it, compiled to that file and opened; false when it cannot be opened or read.
   char* script = nullptr;
   auto fromSource = [&]() -> bool
   {
      Stream* sourceStream = gResourceManager->openStream(source);
      if (journalOut)
      {
         bool opened = sourceStream != nullptr;
         Game->journal(opened);
      }
      if (!sourceStream)
      {
         Con::errorf(Con::Script, "exec: invalid script file %s.", scriptFileName);
         return false;
      }
      U32 size = 0;
      // Larger than the load limit, it would take memory without bound; refused without a message of its own.
      script = ResourceManager::readWhole(sourceStream, scriptFileName, nullptr, &size);
      gResourceManager->closeStream(sourceStream);
      const bool ok = script != nullptr;
      if (journalOut)
      {
         U32 recordedSize = ok ? size : 0;
         Game->journal(recordedSize);
         Game->journal(script, recordedSize);
      }
      if (!ok || !size)
      {
         Memory::free(script);
         script = nullptr;
         Con::errorf(Con::Script, "exec: invalid script file %s.", scriptFileName);
         return false;
      }
      // Where no compiled file can be written (a file in the root of the tree, which the
      // resource manager never writes, or a read-only install) the source runs as it is.
      if (useCompiled && canWriteCompiledFile(compiledName))
      {
         Con::printf("Compiling %s...", scriptFileName);
         Con::getScriptEngine()->compileToFile(compiledName, name, script);
         Memory::free(script);
         script = nullptr;
         compiled = openCompiled(compiledName, false);
         if (!compiled)
            return false;
      }
      return true;
   };

   bool compiledAnew = false;
   if (source && !compiled)
   {
      if (!fromSource())
         return false;
      compiledAnew = compiled != nullptr;
   }
   else if (journalOut)
   {
      bool opened = false;
      Game->journal(opened);
   }

   if (compiled)
   {
      Con::printf("Loading compiled script %s.", scriptFileName);
      // A compiled file that cannot be read (cut short, or sizes that do not fit) is treated as an
      // old one while there is a source: it is compiled again and the compiled file written anew.
      const char* damage = nullptr;
      bool ran =
         Con::getScriptEngine()->execCompiled(name, *compiled, noCalls, source && !compiledAnew ? &damage : nullptr);
      gResourceManager->closeStream(compiled);
      compiled = nullptr;
      if (ran || !damage)
         return ran;
      if (!fromSource())
         return false;
      if (compiled)
      {
         Con::printf("Loading compiled script %s.", scriptFileName);
         ran = Con::getScriptEngine()->execCompiled(name, *compiled, noCalls);
         gResourceManager->closeStream(compiled);
         return ran;
      }
   }
   if (script)
   {
      Con::printf("Executing %s.", scriptFileName);
      Con::getScriptEngine()->compileExec(name, script, noCalls);
      Memory::free(script);
      return true;
   }
   Con::warnf(Con::Script, "Missing file: %s!", scriptFileName);
   return false;
}

ConsoleFunction(eval, const char*, 2, 2, "eval(consoleString)")
{
   return Con::evaluate(argv[1], false, nullptr);
}

ConsoleFunction(getVariable, const char*, 2, 2, "(string varName)")
{
   return Con::getVariable(argv[1]);
}

ConsoleFunction(isFunction, bool, 2, 2, "(string funcName)")
{
   return Con::isFunction(argv[1]);
}

ConsoleFunction(export, void, 2, 4, "export(searchString [, fileName [,append]])")
{
   if (argc < 3)
   {
      gEvalState.globalVars.exportVariables(argv[1], nullptr, false);
      return;
   }
   char fileName[1024];
   if (!Con::expandScriptFilename(fileName, sizeof(fileName), argv[2]))
   {
      gEvalState.globalVars.exportVariables(argv[1], nullptr, false);
      return;
   }
   if (!Con::getGamePath(argv[2], fileName, sizeof(fileName)))
      return;
   const bool append = argc > 3 && Str::toBool(argv[3]);
   gEvalState.globalVars.exportVariables(argv[1], fileName, append);
}

ConsoleFunction(deleteVariables, void, 2, 2, "deleteVariables(wildCard)")
{
   gEvalState.globalVars.deleteMatching(argv[1]);
}

ConsoleFunction(trace, void, 2, 2, "trace(bool)")
{
   gEvalState.setTrace(Str::toBool(argv[1]));
   Con::printf("Console trace is %s", gEvalState.isTracing() ? "on." : "off.");
}

ConsoleFunctionGroupEnd(MetaScripting);

//------------------------------------------------------------------------------
// Input

ConsoleFunctionGroupBegin(InputManagement, "Functions that let you deal with input from scripts");

ConsoleFunction(deactivateDirectInput, void, 1, 1,
                "Deactivate input. (ie, ungrab the mouse so the user can do other things.")
{
   if (Input::isActive())
      Input::deactivate();
}

ConsoleFunction(activateDirectInput, void, 1, 1,
                "Activate input. (ie, grab the mouse again so the user can play our game.")
{
   if (!Input::isActive())
      Input::activate();
}

ConsoleFunctionGroupEnd(InputManagement);
