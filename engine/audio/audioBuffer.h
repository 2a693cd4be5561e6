// Audio buffers: the samples of one sound file in one OpenAL buffer, shared through the resource manager.
#pragma once

#include "core/resManager.h"
#include "core/stringTable.h"
#include "core/tVector.h"

/// Decoded samples ready for OpenAL.
struct AudioSamples
{
   S32 format = 0; ///< an AL_FORMAT_ value
   S32 frequency = 22050;
   Vector<U8> data;
};

class AudioBuffer : public ResourceInstance
{
public:
   explicit AudioBuffer(StringTableEntry fileName);
   ~AudioBuffer() override;

   /// The buffer of a file, locked for the caller; a missing ".wav" falls back to ".ogg". Null
   /// when the resource manager knows neither.
   static Resource<AudioBuffer> find(const char* fileName);

   /// The OpenAL buffer, its data loaded on first use; 0 without a context or on failure.
   U32 getALBuffer();
   StringTableEntry getFileName() const { return mFileName; }

   bool readWAV(ResourceObject* obj);
   bool readOgg(ResourceObject* obj);

   /// The file readers, without OpenAL: false, silently, when the stream holds no usable sound.
   static bool parseWAV(Stream* stream, AudioSamples& out);
   static bool decodeOgg(Stream* stream, AudioSamples& out);

   /// The largest Ogg Vorbis sound decoded whole (bytes); longer sounds must be streamed.
   static constexpr U32 MaxSampleBytes = 64 * 1024 * 1024;

private:
   bool upload(const AudioSamples& samples);

   StringTableEntry mFileName;
   U32 mReserved = 0;
   U32 mALBuffer = 0;
};
