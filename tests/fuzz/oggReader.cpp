// Fuzz target of Vorbis decoding through the engine's streams.
//
// Input: an Ogg file. A file decoded without error gives 16-bit mono or stereo (more channels are
// mixed down) of whole frames, within the decoded-size bound; a stream source's decoder reads the
// same file piece by piece without fault.
#include "audio/audioBuffer.h"
#include "audio/openAL.h"
#include "audio/vorbisFile.h"
#include "core/memStream.h"
#include "fuzzSupport.h"

// The system's Ogg Vorbis library keeps its list of stream serial numbers (a few bytes) when a file's
// headers fail to read; the engine has nothing of it to free, as the library clears the rest itself.
extern "C" const char* __lsan_default_suppressions()
{
   return "leak:libvorbisfile.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > (1u << 20))
      return 0;
   {
      MemStream stream(U32(size), const_cast<uint8_t*>(data), true, false);
      AudioSamples samples;
      if (AudioBuffer::decodeOgg(&stream, samples))
      {
         const U32 frame = samples.format == AL_FORMAT_MONO16 ? 2 : 4;
         if (samples.format != AL_FORMAT_MONO16 && samples.format != AL_FORMAT_STEREO16)
            FuzzSupport::fail("an unknown format");
         if (samples.data.size() % frame || samples.data.size() > AudioBuffer::MaxSampleBytes)
            FuzzSupport::fail("sample data of a bad size");
      }
   }
   // Piecewise, as a stream source decodes, with a rewind halfway.
   MemStream stream(U32(size), const_cast<uint8_t*>(data), true, false);
   VorbisFile file;
   if (!file.open(&stream))
      return 0;
   char buffer[4096];
   for (U32 i = 0; i < 64; i++)
   {
      const long got = file.readMixed(buffer, sizeof(buffer));
      if (got > long(sizeof(buffer)))
         FuzzSupport::fail("a read larger than its buffer");
      if (got < 0 && got != OV_HOLE)
         break;
      if (got == 0)
         break;
      if (i == 8)
         file.seekToStart();
   }
   file.getTimeTell();
   file.getTimeTotal();
   return 0;
}
