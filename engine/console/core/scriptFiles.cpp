// Paths inside the game tree for the file functions, and formatted results.
#include "console/core/scriptFiles.h"

#include <cstdarg>

#include "core/resManager.h"
#include "platform/platformFile.h"
#include "platform/platformString.h"

bool Con::getGamePath(const char* function, const char* name, char* buffer, U32 size)
{
   if (!expandScriptFilename(buffer, size, name))
      return false;
   // The text must stay inside, and so must what its symbolic links lead to.
   if (!ResourceManager::isValidWriteFileName(buffer) || !Platform::isInsideDirectory(buffer, "."))
   {
      errorf(Script, "%s: '%s' is not a path inside the game directory.", function, name);
      buffer[0] = 0;
      return false;
   }
   return true;
}

bool Con::isScriptFileName(const char* fileName)
{
   static const char* const scriptExtensions[] = { ".cs", ".gui", ".mis", ".bas", ".dso", ".edso" };
   const char* dot = Str::findLastChar(fileName, '.');
   if (!dot || Str::findChar(dot, '/'))
      return false;
   for (const char* extension : scriptExtensions)
   {
      if (!Str::compareNoCase(dot, extension))
         return true;
   }
   return false;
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

