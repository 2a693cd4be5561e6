// The OpenAL function table: loading OpenAL Soft by name, binding its entry points, stubs while unloaded.
#pragma once

// The system headers give the types and constants; their prototypes are never linked: every call
// goes through the table below (AL::alSourcePlay ...).
#include <AL/al.h>
#include <AL/alc.h>

#include "platform/types.h"

namespace AL
{
#define AL_FUNCTION(result, name, parameters, stubResult) extern result(*name) parameters;
#define AL_PROCEDURE(name, parameters) extern void(*name) parameters;
#include "audio/alFunctions.h"
#undef AL_FUNCTION
#undef AL_PROCEDURE
}

namespace OpenAL
{
   /// The shared library loaded by name: "libopenal.so.1" unless a test names another.
   void setLibraryName(const char* name);

   /// Unloads first, loads the library and binds the table; false (table at its stubs) when the
   /// library does not load or lacks any entry point.
   bool load();
   /// Frees the library and points every entry back at its stub.
   void unload();
   bool isLoaded();
   /// Binds all entry points, reporting every missing one; true only when all were found.
   bool bindALFunctions();
   /// One entry: its address in the loaded library (null when absent, with a console error).
   bool bindALFunction(void*& entry, const char* name);
}
