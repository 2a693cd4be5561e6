// The OpenAL function table. While no library is bound every entry points at a stub of the same
// signature that answers a fixed "nothing" value, so calls before start-up or after shutdown are
// harmless (alGetError then always reports AL_INVALID_VALUE).
#include "audio/openAL.h"

#include "console/core/console.h"
#include "platform/conOutput.h"
#include "platform/platformVideo.h"

namespace
{
   namespace Stub
   {
#define AL_FUNCTION(result, name, parameters, stubResult) \
   result name parameters                                 \
   {                                                      \
      return stubResult;                                  \
   }
#define AL_PROCEDURE(name, parameters) \
   void name parameters                \
   {                                   \
   }
#include "audio/alFunctions.h"
#undef AL_FUNCTION
#undef AL_PROCEDURE
   }

   void* gLibrary = nullptr;
   const char* gLibraryName = "libopenal.so.1";

   void resetTable()
   {
#define AL_FUNCTION(result, name, parameters, stubResult) AL::name = Stub::name;
#define AL_PROCEDURE(name, parameters) AL::name = Stub::name;
#include "audio/alFunctions.h"
#undef AL_FUNCTION
#undef AL_PROCEDURE
   }
}

namespace AL
{
#define AL_FUNCTION(result, name, parameters, stubResult) result(*name) parameters = Stub::name;
#define AL_PROCEDURE(name, parameters) void(*name) parameters = Stub::name;
#include "audio/alFunctions.h"
#undef AL_FUNCTION
#undef AL_PROCEDURE
}

void OpenAL::setLibraryName(const char* name)
{
   gLibraryName = name ? name : "libopenal.so.1";
}

bool OpenAL::isLoaded()
{
   return gLibrary != nullptr;
}

bool OpenAL::load()
{
   unload();
   gLibrary = Platform::openLibrary(gLibraryName);
   if (!gLibrary)
      return false;
   if (!bindALFunctions())
   {
      unload();
      return false;
   }
   return true;
}

void OpenAL::unload()
{
   if (gLibrary)
      Platform::closeLibrary(gLibrary);
   gLibrary = nullptr;
   resetTable();
}

bool OpenAL::bindALFunction(void*& entry, const char* name)
{
   entry = Platform::getLibrarySymbol(gLibrary, name);
   if (!entry)
      Con::errorf(Con::General, " Missing OpenAL function '%s'", name);
   return entry != nullptr;
}

bool OpenAL::bindALFunctions()
{
   // Every name is looked up before any entry changes, so a partial library leaves all stubs.
   bool complete = true;
#define AL_FUNCTION(result, name, parameters, stubResult) \
   void* address_##name = nullptr;                        \
   complete &= bindALFunction(address_##name, #name);
#define AL_PROCEDURE(name, parameters) AL_FUNCTION(void, name, parameters, )
#include "audio/alFunctions.h"
#undef AL_FUNCTION
#undef AL_PROCEDURE
   if (!complete)
      return false;
#define AL_FUNCTION(result, name, parameters, stubResult) \
   AL::name = reinterpret_cast<result(*) parameters>(address_##name);
#define AL_PROCEDURE(name, parameters) AL::name = reinterpret_cast<void(*) parameters>(address_##name);
#include "audio/alFunctions.h"
#undef AL_FUNCTION
#undef AL_PROCEDURE
   return true;
}
