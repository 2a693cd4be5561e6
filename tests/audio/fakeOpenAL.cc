// A stand-in OpenAL library for the binding tests: it grants at most 12 sources, keeps the last
// capability enabled (fakeLastEnabled) and, built with FAKE_MISSING_TWO, lacks alDopplerFactor and
// alcSuspendContext. Not a test program source (.cc).

// The entry points with their own bodies below are renamed while the list generates the rest.
#define alGenSources generated_alGenSources
#define alEnable generated_alEnable
#define alGetError generated_alGetError
#define alcOpenDevice generated_alcOpenDevice
#define alcCreateContext generated_alcCreateContext
#define alcMakeContextCurrent generated_alcMakeContextCurrent
#define alcGetCurrentContext generated_alcGetCurrentContext
#ifdef FAKE_MISSING_TWO
// With these renames the two functions are still generated, but exported under other names, so a
// lookup by the plain name finds nothing.
#define alDopplerFactor missing_alDopplerFactor
#define alcSuspendContext missing_alcSuspendContext
#endif
#include <AL/al.h>
#include <AL/alc.h>

// Each entry of the list becomes an exported function that ignores its arguments and returns the
// list's own stub result. C linkage keeps the plain name, which a symbol lookup needs.
#define AL_FUNCTION(result, name, parameters, stubResult)                   \
   extern "C" __attribute__((visibility("default"))) result name parameters \
   {                                                                        \
      return stubResult;                                                    \
   }
#define AL_PROCEDURE(name, parameters)                                    \
   extern "C" __attribute__((visibility("default"))) void name parameters \
   {                                                                      \
   }
#include "audio/alFunctions.h"
#undef AL_FUNCTION
#undef AL_PROCEDURE
#undef alGenSources
#undef alEnable
#undef alGetError
#undef alcOpenDevice
#undef alcCreateContext
#undef alcMakeContextCurrent
#undef alcGetCurrentContext

namespace
{
   // The one pending error: set by a refused alGenSources and cleared by reading it.
   ALenum gError = AL_NO_ERROR;
   // This and gContext only lend their addresses as non-null handles; nothing reads them as a
   // device or context.
   int gDevice = 0;
   int gContext = 0;
   ALCcontext* gCurrent = nullptr;
   ALenum gLastEnabled = 0;
}

extern "C" __attribute__((visibility("default"))) void alEnable(ALenum capability)
{
   gLastEnabled = capability;
}

extern "C" __attribute__((visibility("default"))) ALenum fakeLastEnabled()
{
   return gLastEnabled;
}

extern "C" __attribute__((visibility("default"))) void alGenSources(ALsizei n, ALuint* sources)
{
   // A request is filled whole or not at all: 12 yields the names 100 to 111, 13 writes nothing.
   // The function returns no value, so the caller learns of the refusal only from alGetError.
   if (n > 12)
   {
      gError = AL_INVALID_VALUE;
      return;
   }
   for (ALsizei i = 0; i < n; i++)
      sources[i] = ALuint(100 + i);
}

extern "C" __attribute__((visibility("default"))) ALenum alGetError()
{
   // Reading resets the error, so one refusal is reported once.
   const ALenum error = gError;
   gError = AL_NO_ERROR;
   return error;
}

extern "C" __attribute__((visibility("default"))) ALCdevice* alcOpenDevice(const ALCchar*)
{
   return reinterpret_cast<ALCdevice*>(&gDevice);
}

extern "C" __attribute__((visibility("default"))) ALCcontext* alcCreateContext(ALCdevice*, const ALCint*)
{
   return reinterpret_cast<ALCcontext*>(&gContext);
}

extern "C" __attribute__((visibility("default"))) ALCboolean alcMakeContextCurrent(ALCcontext* context)
{
   // Null is accepted as well, and alcGetCurrentContext then answers null.
   gCurrent = context;
   return ALC_TRUE;
}

extern "C" __attribute__((visibility("default"))) ALCcontext* alcGetCurrentContext()
{
   return gCurrent;
}
