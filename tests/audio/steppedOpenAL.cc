// A stand-in OpenAL library for tests that step the mixer themselves: OpenAL Soft's own entry points
// (found through this library's dependency on it), but the device it opens is a loopback device, 16-bit
// stereo at 44100 Hz, that mixes only when steppedRender asks, on the caller's thread. What it mixes
// then follows the test's own steps, never the wall clock. Not a test program source (.cc).
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <dlfcn.h>

namespace
{
   ALCdevice* gDevice = nullptr;

   /// OpenAL Soft's own definition of an entry point this library replaces.
   void* real(const char* name)
   {
      void* library = dlopen("libopenal.so.1", RTLD_NOW | RTLD_NOLOAD);
      if (!library)
         return nullptr;
      void* entry = dlsym(library, name);
      dlclose(library);
      return entry;
   }
}

extern "C" __attribute__((visibility("default"))) ALCdevice* alcOpenDevice(const ALCchar*)
{
   gDevice = alcLoopbackOpenDeviceSOFT(nullptr);
   return gDevice;
}

extern "C" __attribute__((visibility("default"))) ALCcontext* alcCreateContext(ALCdevice* device, const ALCint*)
{
   const ALCint attributes[] = { ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_SHORT_SOFT,
                                 ALC_FREQUENCY,
                                 44100,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 0 };
   auto create = reinterpret_cast<ALCcontext* (*)(ALCdevice*, const ALCint*)>(real("alcCreateContext"));
   return create ? create(device, attributes) : nullptr;
}

extern "C" __attribute__((visibility("default"))) ALCboolean alcCloseDevice(ALCdevice* device)
{
   if (device == gDevice)
      gDevice = nullptr;
   auto close = reinterpret_cast<ALCboolean (*)(ALCdevice*)>(real("alcCloseDevice"));
   return close ? close(device) : ALC_FALSE;
}

/// Mixes the next `frames` frames of the open device into `out` (two 16-bit samples a frame); false
/// when no device is open.
extern "C" __attribute__((visibility("default"))) bool steppedRender(short* out, int frames)
{
   if (!gDevice)
      return false;
   alcRenderSamplesSOFT(gDevice, out, frames);
   return true;
}
