// Ogg Vorbis decoding through libvorbisfile over the engine's streams, with a down-mix of files of
// more than two channels to stereo (their channel order is Vorbis's: front left, centre, front right,
// the surrounds, the low-frequency channel last).
#include "audio/vorbisFile.h"

#include <algorithm>
#include <cstring>

#include "core/stream.h"

namespace
{
   // Follows the fread convention libvorbisfile expects: the result counts items, not bytes, and 0
   // means the end or a failed read.
   size_t readCallback(void* ptr, size_t size, size_t count, void* source)
   {
      Stream* stream = static_cast<Stream*>(source);
      if (!size || !count)
         return 0;
      const U32 position = stream->getPosition();
      const U32 total = stream->getStreamSize();
      const U64 wanted = U64(size) * count;
      const U64 left = total > position ? total - position : 0;
      // Cuts the request to what remains. At position 990 of 1000, a request for 4096 single bytes
      // reads 10 and returns 10.
      const U32 bytes = U32(std::min<U64>(wanted, left));
      if (bytes == 0 || !stream->read(bytes, ptr))
         return 0;
      return bytes / size;
   }

   int seekCallback(void* source, ogg_int64_t offset, int whence)
   {
      Stream* stream = static_cast<Stream*>(source);
      // Signed 64-bit arithmetic lets a negative offset work. SEEK_END with -100 in a 1000-byte
      // stream gives 900, and SEEK_SET uses the offset as it is.
      S64 target = offset;
      if (whence == SEEK_CUR)
         target += stream->getPosition();
      else if (whence == SEEK_END)
         target += stream->getStreamSize();
      // The position just past the last byte is allowed, since libvorbisfile seeks to the end to
      // learn the length.
      if (target < 0 || target > S64(stream->getStreamSize()))
         return -1;
      return stream->setPosition(U32(target)) ? 0 : -1;
   }

   int closeCallback(void*)
   {
      // The stream belongs to the caller.
      return 0;
   }

   long tellCallback(void* source)
   {
      return long(static_cast<Stream*>(source)->getPosition());
   }

   /// Left and right weights of each channel of a Vorbis file of 3 to 8 channels.
   struct Weights
   {
      F32 left, right;
   };
   constexpr F32 H = 0.7071f;
   // Rows follow the file's channel order, so entry c belongs to interleaved sample c. Null means
   // there is no table: mono and stereo need none, and more than 8 channels can't be mixed.
   const Weights* weightsFor(S32 channels)
   {
      static const Weights three[] = { { 1, 0 }, { H, H }, { 0, 1 } };
      static const Weights four[] = { { 1, 0 }, { 0, 1 }, { 1, 0 }, { 0, 1 } };
      static const Weights five[] = { { 1, 0 }, { H, H }, { 0, 1 }, { 1, 0 }, { 0, 1 } };
      static const Weights six[] = { { 1, 0 }, { H, H }, { 0, 1 }, { 1, 0 }, { 0, 1 }, { 0.5f, 0.5f } };
      static const Weights seven[] = { { 1, 0 }, { H, H }, { 0, 1 }, { 1, 0 }, { 0, 1 }, { H, H }, { 0.5f, 0.5f } };
      static const Weights eight[] = { { 1, 0 }, { H, H }, { 0, 1 }, { 1, 0 },
                                       { 0, 1 }, { 1, 0 }, { 0, 1 }, { 0.5f, 0.5f } };
      switch (channels)
      {
         case 3:
            return three;
         case 4:
            return four;
         case 5:
            return five;
         case 6:
            return six;
         case 7:
            return seven;
         case 8:
            return eight;
         default:
            return nullptr;
      }
   }
}

// Closes an earlier file first. The stream is borrowed and must outlive this object's use of it,
// because later reads and seeks go through the callbacks.
bool VorbisFile::open(Stream* stream)
{
   close();
   if (!stream)
      return false;
   ov_callbacks callbacks = { readCallback, seekCallback, closeCallback, tellCallback };
   if (ov_open_callbacks(stream, &mFile, nullptr, 0, callbacks) < 0)
      return false;
   // Set before the format check so that the close() below really releases the decoder; close()
   // skips ov_clear while this is false.
   mOpen = true;
   const vorbis_info* info = ov_info(&mFile, -1);
   if (!info || info->channels < 1 || info->rate < 1)
   {
      close();
      return false;
   }
   mChannels = info->channels;
   mRate = S32(info->rate);
   mSection = 0;
   return true;
}

void VorbisFile::close()
{
   if (mOpen)
      ov_clear(&mFile);
   mOpen = false;
   mChannels = mRate = 0;
}

// A frame is one sample for every channel, so the count doesn't depend on the channel number.
// Negative means closed or unknown to the library.
S64 VorbisFile::getTotalFrames()
{
   return mOpen ? S64(ov_pcm_total(&mFile, -1)) : -1;
}

F64 VorbisFile::getTimeTotal()
{
   return mOpen ? ov_time_total(&mFile, -1) : 0.0;
}

F64 VorbisFile::getTimeTell()
{
   return mOpen ? ov_time_tell(&mFile) : 0.0;
}

bool VorbisFile::seekToStart()
{
   return mOpen && ov_pcm_seek(&mFile, 0) == 0;
}

long VorbisFile::read(char* buffer, S32 bytes)
{
   if (!mOpen)
      return -1;
   // Asks for little-endian, 16-bit, signed samples. One call may return fewer bytes than
   // requested, so a caller filling a buffer must loop; 0 is the end and a negative value an
   // error.
   long got = ov_read(&mFile, buffer, bytes, 0, 2, 1, &mSection);
   // A later logical stream may have another channel count: its samples would be misread.
   const vorbis_info* info = ov_info(&mFile, -1);
   if (got > 0 && (!info || info->channels != mChannels))
      return -1;
   return got;
}

long VorbisFile::readMixed(char* buffer, S32 bytes)
{
   // Also takes the closed state, where mChannels is 0, and read() then answers -1.
   if (mChannels <= 2)
      return read(buffer, bytes);
   const Weights* weights = weightsFor(mChannels);
   if (!weights)
      return -1;
   // Frames of the source that fit, decoded into a scratch area then mixed into the output.
   S16 scratch[4096];
   const S32 frameBytes = mChannels * 2;
   // The smaller of what fits the stereo output, at 4 bytes a frame, and what fits scratch. With 6
   // channels and 32768 bytes, that is min(8192, 8192 / 12 = 682), so one call yields at most 2728
   // bytes.
   S32 frames = std::min<S32>(bytes / 4, S32(sizeof(scratch)) / frameBytes);
   long got = read(reinterpret_cast<char*>(scratch), frames * frameBytes);
   if (got <= 0)
      return got;
   frames = S32(got / frameBytes);
   // Dividing by the summed weights keeps full-scale input on all channels within range. For 6
   // channels each side sums to 1 + 0.7071 + 1 + 0.5 = 3.2071, so a lone centre sample of 10000
   // comes out as 2204 on both sides.
   F32 sumLeft = 0, sumRight = 0;
   for (S32 c = 0; c < mChannels; c++)
   {
      sumLeft += weights[c].left;
      sumRight += weights[c].right;
   }
   S16* out = reinterpret_cast<S16*>(buffer);
   for (S32 f = 0; f < frames; f++)
   {
      F32 left = 0, right = 0;
      for (S32 c = 0; c < mChannels; c++)
      {
         left += scratch[f * mChannels + c] * weights[c].left;
         right += scratch[f * mChannels + c] * weights[c].right;
      }
      out[f * 2] = S16(std::clamp(left / sumLeft, -32768.0f, 32767.0f));
      out[f * 2 + 1] = S16(std::clamp(right / sumRight, -32768.0f, 32767.0f));
   }
   // Counts the stereo bytes written, not the source bytes decoded, so a caller can advance its
   // buffer by the result.
   return frames * 4;
}
