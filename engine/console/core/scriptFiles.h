// The code-block seam of "exec" and "compile", paths inside the game tree, formatted results.
#pragma once

#include "console/core/console.h"

class Stream;

/// The code-block operations that "exec" and "compile" use. The interpreter installs its own;
/// until then compiled files cannot be written or run, and source runs through
/// ConsoleScriptEngine::evaluate.
class ConsoleScriptFiles
{
public:
   virtual ~ConsoleScriptFiles() {}

   /// The version word at the start of every compiled script.
   static constexpr U32 CompiledVersion = 36;

   /// CodeBlock::compile: writes the compiled form of the script text to codeFileName.
   virtual bool compileToFile(const char* codeFileName, StringTableEntry fileName, const char* script);
   /// CodeBlock::read and CodeBlock::exec from offset 0: the stream stands after the version word.
   virtual bool execCompiled(StringTableEntry fileName, Stream& stream, bool noCalls);
   /// CodeBlock::compileExec with a new frame level 0.
   virtual bool compileExec(StringTableEntry fileName, const char* script, bool noCalls);
};

namespace Con
{
   void setScriptFiles(ConsoleScriptFiles* files);
   ConsoleScriptFiles* getScriptFiles();

   /// Makes a script-given path one inside the game directory: expands it (Con::expandScriptFilename)
   /// and refuses absolute names, drive colons, backslashes and ".." parts with a console error naming
   /// `function`. The result is relative to the working directory (the game directory), which is
   /// how the file functions hand it to the platform. False when refused.
   bool getGamePath(const char* function, const char* name, char* buffer, U32 size);

   /// A function's or a type's result text, formatted into a fresh return buffer of 256 bytes.
   char* formatReturn(const char* format, ...) __attribute__((format(printf, 1, 2)));
}
