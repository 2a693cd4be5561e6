// The code-block seam of "exec", game-tree paths and formatted results.
#include "console/core/scriptFiles.h"

#include <cstdarg>

#include "core/resManager.h"
#include "platform/platformString.h"

namespace
{
   ConsoleScriptFiles gDefaultScriptFiles;
   ConsoleScriptFiles* gScriptFiles = &gDefaultScriptFiles;
}

bool ConsoleScriptFiles::compileToFile(const char* codeFileName, StringTableEntry fileName, const char* script)
{
   Con::errorf("Unable to compile %s: no script compiler.", fileName);
   return false;
}

bool ConsoleScriptFiles::execCompiled(StringTableEntry fileName, Stream& stream, bool noCalls)
{
   Con::errorf("Unable to run %s: no script interpreter.", fileName);
   return false;
}

bool ConsoleScriptFiles::compileExec(StringTableEntry fileName, const char* script, bool noCalls)
{
   Con::getScriptEngine()->evaluate(script, fileName, 0);
   return true;
}

void Con::setScriptFiles(ConsoleScriptFiles* files)
{
   gScriptFiles = files ? files : &gDefaultScriptFiles;
}

ConsoleScriptFiles* Con::getScriptFiles()
{
   return gScriptFiles;
}

bool Con::getGamePath(const char* function, const char* name, char* buffer, U32 size)
{
   if (!expandScriptFilename(buffer, size, name))
      return false;
   if (!ResourceManager::isValidWriteFileName(buffer))
   {
      errorf(Script, "%s: '%s' is not a path inside the game directory.", function, name);
      buffer[0] = 0;
      return false;
   }
   return true;
}

char* Con::formatReturn(const char* format, ...)
{
   constexpr U32 size = 256;
   char* buffer = getReturnBuffer(size);
   va_list args;
   va_start(args, format);
   Str::formatV(buffer, size, format, args);
   va_end(args);
   return buffer;
}

