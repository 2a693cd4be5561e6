// Paths inside the game tree for the file functions, and formatted results.
#include "console/core/scriptFiles.h"

#include <cstdarg>
#include <string>
#include <vector>

#include "core/resManager.h"
#include "platform/platformFile.h"
#include "platform/platformString.h"

bool Con::getGamePath(const char* name, char* buffer, U32 size)
{
   if (!expandScriptFilename(buffer, size, name))
      return false;
   return confineToGame(buffer);
}

bool Con::getGamePathAsGiven(const char* name, char* buffer, U32 size)
{
   if (U32(Str::format(buffer, size, "%s", name)) >= size)
   {
      buffer[0] = 0;
      return false;
   }
   return confineToGame(buffer);
}

bool Con::confineToGame(char* buffer)
{
   // The text must stay inside, and so must what its symbolic links lead to.
   if (!ResourceManager::isValidWriteFileName(buffer) || !Platform::isInsideDirectory(buffer, "."))
   {
      buffer[0] = 0;
      return false;
   }
   return true;
}

bool Con::isScriptFileName(const char* fileName)
{
   static const char* const scriptExtensions[] = { ".cs", ".gui", ".mis", ".bas", ".dso", ".edso" };
   // The name the path comes to once its "." and ".." parts and slashes are taken as the system
   // takes them: "main.cs/." or "a/b/../../main.cs/" writes main.cs as surely as "./main.cs" does.
   std::vector<std::string> parts;
   for (const char* part = fileName; *part;)
   {
      const char* end = Str::findChar(part, '/');
      const std::string name = end ? std::string(part, end) : std::string(part);
      if (name == ".." && !parts.empty() && parts.back() != "..")
         parts.pop_back();
      else if (!name.empty() && name != ".")
         parts.push_back(name);
      if (!end)
         break;
      part = end + 1;
   }
   if (parts.empty())
      return false;
   const std::string& name = parts.back();
   const std::size_t dot = name.rfind('.');
   if (dot == std::string::npos)
      return false;
   for (const char* extension : scriptExtensions)
   {
      if (!Str::compareNoCase(name.c_str() + dot, extension))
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

char* Con::formatVectorReturn(F64 x, F64 y, F64 z)
{
   return formatVector(getReturnBuffer(256), x, y, z);
}

char* Con::formatVector(char* buffer, F64 x, F64 y, F64 z)
{
   // Three texts of at most 15 bytes with the terminator, and two blanks, always fit.
   static_assert(VectorTextSize >= 3 * 15);
   char* at = buffer + Str::formatFloat(buffer, x);
   *at++ = ' ';
   at += Str::formatFloat(at, y);
   *at++ = ' ';
   Str::formatFloat(at, z);
   return buffer;
}
