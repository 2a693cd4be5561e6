// Audio buffers and the two sound-file readers.
//
// RIFF WAVE (little-endian), read chunk by chunk:
//   U32 "RIFF", U32 riffSize, U32 "WAVE"
//   chunks: 4-byte id, U32 size, size bytes, a pad byte when size is odd
//     "fmt "  U16 formatTag (1 = PCM), U16 channels, U32 sampleRate, U32 byteRate,
//             U16 blockAlign, U16 bitsPerSample
//     "data"  the samples: 8-bit unsigned or 16-bit signed, channels interleaved
//     "smpl"  60 bytes, ignored; any other chunk is skipped
// Only 8 and 16-bit PCM of at most two channels loads; a "data" chunk before the "fmt " chunk is
// skipped. Sizes are checked against the bytes left in the file before anything is allocated.
// Every failure is silent: the source that asked for the buffer fails.
//
// Ogg Vorbis is decoded whole to 16-bit samples; beyond two channels it is mixed down to stereo.
#include "audio/audioBuffer.h"

#include "audio/audio.h"

#include <algorithm>
#include <cstring>

#include "audio/openAL.h"
#include "audio/vorbisFile.h"
#include "core/frameAllocator.h"
#include "core/stream.h"

namespace
{
   bool endsWith(const char* name, const char* extension)
   {
      const size_t length = std::strlen(name);
      return length > 3 && strcasecmp(name + length - 4, extension) == 0;
   }

   U32 bytesLeft(Stream* stream)
   {
      const U32 size = stream->getStreamSize();
      const U32 position = stream->getPosition();
      return size > position ? size - position : 0;
   }

   bool skip(Stream* stream, U32 bytes)
   {
      U8 scratch[1024];
      while (bytes)
      {
         const U32 piece = std::min<U32>(bytes, sizeof(scratch));
         if (!stream->read(piece, scratch))
            return false;
         bytes -= piece;
      }
      return true;
   }
}

AudioBuffer::AudioBuffer(StringTableEntry fileName) : mFileName(fileName)
{
}

AudioBuffer::~AudioBuffer()
{
   if (mALBuffer)
      AL::alDeleteBuffers(1, &mALBuffer);
}

Resource<AudioBuffer> AudioBuffer::find(const char* fileName)
{
   Resource<AudioBuffer> buffer;
   if (!gResourceManager || !fileName || !fileName[0])
      return buffer;
   FrameAllocatorMarker marker;
   buffer = gResourceManager->load(fileName);
   if (!buffer.isNull())
      return buffer;

   const size_t length = std::strlen(fileName);
   char oggName[1024] = "";
   if (length >= 4 && length < sizeof(oggName) && strcasecmp(fileName + length - 4, ".wav") == 0)
   {
      std::memcpy(oggName, fileName, length + 1);
      std::memcpy(oggName + length - 3, "ogg", 3);
      buffer = gResourceManager->load(oggName);
      if (!buffer.isNull())
         return buffer;
   }

   const char* known = nullptr;
   // Files of the working directory have no path: ask for the entry itself.
   if (gResourceManager->find(fileName))
      known = fileName;
   else if (oggName[0] && gResourceManager->find(oggName))
      known = oggName;
   if (!known)
      return buffer;
   gResourceManager->add(known, new AudioBuffer(gStringTable->insert(known)));
   buffer = gResourceManager->load(known);
   return buffer;
}

U32 AudioBuffer::getALBuffer()
{
   if (!AL::alcGetCurrentContext())
      return 0;
   AL::alGetError();
   if (mALBuffer && AL::alIsBuffer(mALBuffer))
      return mALBuffer;
   AL::alGenBuffers(1, &mALBuffer);
   if (AL::alGetError() != AL_NO_ERROR)
   {
      mALBuffer = 0;
      return 0;
   }
   ResourceObject* obj = gResourceManager ? gResourceManager->find(mFileName) : nullptr;
   bool loaded = false;
   if (obj && endsWith(mFileName, ".wav"))
      loaded = readWAV(obj);
   else if (obj && endsWith(mFileName, ".ogg"))
      loaded = readOgg(obj);
   if (loaded)
      return mALBuffer;
   AL::alDeleteBuffers(1, &mALBuffer);
   mALBuffer = 0;
   return 0;
}

bool AudioBuffer::upload(const AudioSamples& samples)
{
   AL::alGetError();
   AL::alBufferData(mALBuffer, samples.format, samples.data.address(), ALsizei(samples.data.size()), samples.frequency);
   return AL::alGetError() == AL_NO_ERROR;
}

bool AudioBuffer::readWAV(ResourceObject* obj)
{
   Stream* stream = gResourceManager->loadStream(obj);
   if (!stream)
      return false;
   AudioSamples samples;
   const bool parsed = parseWAV(stream, samples);
   gResourceManager->closeStream(stream);
   return parsed && upload(samples);
}

bool AudioBuffer::readOgg(ResourceObject* obj)
{
   Stream* stream = gResourceManager->loadStream(obj);
   if (!stream)
      return false;
   AudioSamples samples;
   const bool decoded = decodeOgg(stream, samples);
   gResourceManager->closeStream(stream);
   return decoded && upload(samples);
}

bool AudioBuffer::parseWAV(Stream* stream, AudioSamples& out)
{
   out.format = AL_FORMAT_MONO16;
   out.frequency = 22050;
   out.data.clear();

   U32 riffTag = 0, riffSize = 0, formTag = 0;
   if (!stream->read(&riffTag) || !stream->read(&riffSize) || !stream->read(&formTag))
      return false;
   // Unsigned: a size too small for the chunks wraps, and the file's end stops the reading.
   U32 remaining = ((riffSize + 1) & ~1u) - 4;

   bool havePcm = false;
   bool haveData = false;
   char id[4];
   U32 size = 0;
   if (!stream->read(4, id) || !stream->read(&size))
      return false;
   while (remaining && stream->getStatus() != Stream::StreamEOS)
   {
      const U64 padded = (U64(size) + 1) & ~U64(1);
      U64 chunkLeft = padded;
      // A "fmt " or "smpl" chunk shorter than its fields would take them from the next chunk.
      if (std::memcmp(id, "fmt ", 4) == 0 && size >= 16)
      {
         U16 formatTag = 0, channels = 0, blockAlign = 0, bits = 0;
         U32 sampleRate = 0, byteRate = 0;
         stream->read(&formatTag);
         stream->read(&channels);
         stream->read(&sampleRate);
         stream->read(&byteRate);
         stream->read(&blockAlign);
         stream->read(&bits);
         chunkLeft -= 16;
         havePcm = formatTag == 1;
         // Other widths and more channels would be uploaded as 16-bit or stereo and play as noise.
         if (havePcm && ((bits != 8 && bits != 16) || channels > 2))
            return false;
         if (havePcm)
         {
            out.frequency = S32(sampleRate);
            if (channels == 1)
               out.format = bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
            else
               out.format = bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
         }
      }
      else if (std::memcmp(id, "data", 4) == 0 && havePcm)
      {
         // A size the file does not hold would allocate without bound and play unread memory.
         if (size > bytesLeft(stream))
            return false;
         out.data.setSize(size);
         if (size && !stream->read(size, out.data.address()))
            return false;
         chunkLeft -= size;
         haveData = true;
      }
      else if (std::memcmp(id, "smpl", 4) == 0 && size >= 60)
      {
         skip(stream, 60);
         chunkLeft -= 60;
      }
      if (chunkLeft && !skip(stream, U32(std::min<U64>(chunkLeft, bytesLeft(stream)))))
         break;
      remaining -= U32(padded + 8);
      if (!stream->read(4, id) || !stream->read(&size))
         break;
   }
   if (!haveData)
      return false;
   // Whole sample frames only: a torn last frame would make OpenAL refuse the upload.
   const U32 frame = (out.format == AL_FORMAT_STEREO16) ? 4 : (out.format == AL_FORMAT_MONO8 ? 1 : 2);
   out.data.setSize(out.data.size() - out.data.size() % frame);
   return true;
}

bool AudioBuffer::decodeOgg(Stream* stream, AudioSamples& out)
{
   VorbisFile file;
   if (!file.open(stream))
      return false;
   const S64 frames = file.getTotalFrames();
   // Beyond two channels the samples are mixed down (up to Vorbis's eight-channel layout):
   // uploaded as stereo as they are, they would play as noise.
   if (file.getChannels() > 8)
      return false;
   const U32 frameBytes = file.getOutputChannels() * 2;
   // A count the file only claims would allocate without bound.
   if (frames < 0 || U64(frames) * frameBytes > MaxSampleBytes)
      return false;
   out.format = frameBytes == 2 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
   out.frequency = file.getRate();
   const U32 size = U32(frames) * frameBytes;
   out.data.setSize(size);
   U32 decoded = 0;
   while (decoded < size)
   {
      const S32 piece = S32(std::min<U32>(size - decoded, 4096));
      long got = piece >= 4096 ? file.readMixed(reinterpret_cast<char*>(out.data.address()) + decoded, piece) : 0;
      if (piece < 4096)
      {
         // The last piece goes through a scratch area: the down-mix wants room for a whole read.
         char tail[4096];
         got = file.readMixed(tail, 4096);
         if (got > 0)
         {
            got = std::min<long>(got, piece);
            std::memcpy(out.data.address() + decoded, tail, size_t(got));
         }
      }
      if (got < 1)
         break;
      decoded += U32(got);
   }
   // Only what was decoded: the rest would be unwritten memory played as noise.
   out.data.setSize(decoded - decoded % frameBytes);
   return true;
}

namespace
{
   // Sound files get no instance from a stream: AudioBuffer::find attaches one.
   ResourceInstance* constructNothing(Stream*)
   {
      return nullptr;
   }
}

void Audio::registerExtensions()
{
   // Once for each resource manager: a manager made anew knows none of them.
   if (!gResourceManager || gResourceManager->readsExtensionOf("sound.wav"))
      return;
   gResourceManager->registerExtension(".wav", constructNothing);
   gResourceManager->registerExtension(".ogg", constructNothing);
}
