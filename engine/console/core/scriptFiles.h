// Paths inside the game tree for the file functions, and formatted results.
#pragma once

#include "console/core/console.h"

namespace Con
{
   /// Makes a script-given path one inside the game directory: expands it (Con::expandScriptFilename)
   /// and refuses, silently, absolute names, drive colons, backslashes, ".." parts and names whose
   /// symbolic links lead out of the working directory. The result is relative to the working
   /// directory (the game directory), which is how the file functions hand it to the platform. False
   /// when refused.
   bool getGamePath(const char* name, char* buffer, U32 size);

   /// getGamePath without the expansion: the name is taken as given, relative to the game directory.
   bool getGamePathAsGiven(const char* name, char* buffer, U32 size);

   /// The refusals of getGamePath on a name already in `buffer`; empties it when refused.
   bool confineToGame(char* buffer);

   /// Whether a name is that of a script, a mission, a compiled script or a preferences file
   /// (".cs", ".gui", ".mis", ".bas", ".dso", ".edso"): bytes written there would run at the next start.
   /// The path's "." and ".." parts and extra slashes are resolved first ("a/../main.cs/." is main.cs).
   bool isScriptFileName(const char* fileName);

   /// A function's or a type's result text, formatted into a fresh return buffer of 256 bytes.
   char* formatReturn(const char* format, ...) __attribute__((format(printf, 1, 2)));
   /// "%g %g %g" of the three without reading a format: the same text, written to a buffer of at
   /// least VectorTextSize bytes; the buffer.
   constexpr U32 VectorTextSize = 48;
   char* formatVector(char* buffer, F64 x, F64 y, F64 z);
   /// formatReturn("%g %g %g", x, y, z): the same text in the same buffer.
   char* formatVectorReturn(F64 x, F64 y, F64 z);
}
