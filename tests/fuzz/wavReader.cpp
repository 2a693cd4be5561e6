// Fuzz target of the WAV reader.
//
// Input: a sound file. A file read without error has a known 8 or 16-bit mono or stereo format and
// whole sample frames no longer than the file itself.
#include "audio/audioBuffer.h"
#include "audio/openAL.h"
#include "core/memStream.h"
#include "fuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > (1u << 20))
      return 0;
   MemStream stream(U32(size), const_cast<uint8_t*>(data), true, false);
   AudioSamples samples;
   if (!AudioBuffer::parseWAV(&stream, samples))
      return 0;
   U32 frame = 0;
   switch (samples.format)
   {
      case AL_FORMAT_MONO8:
         frame = 1;
         break;
      case AL_FORMAT_MONO16:
      case AL_FORMAT_STEREO8:
         frame = 2;
         break;
      case AL_FORMAT_STEREO16:
         frame = 4;
         break;
      default:
         FuzzSupport::fail("an unknown format");
   }
   if (samples.data.size() % frame || samples.data.size() > size)
      FuzzSupport::fail("sample data of a bad size");
   return 0;
}
