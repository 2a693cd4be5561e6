// Stream sources: a ring of 16 OpenAL buffers of 32 KB refilled from a WAV or Vorbis file at every
// audio update, and the mixed stream that the video player fills itself.
//
// A streamed WAV file must have the canonical layout (little-endian):
//   U32 "RIFF", U32 size, U32 "WAVE", U32 "fmt ", U32 16, U16 format, U16 channels, U32 rate,
//   U32 byteRate, U16 blockAlign, U16 bits (8 or 16), U32 "data", U32 dataSize, samples
// The data size is cut to what the file holds.
//
// Only the buffers that were filled are queued, so a stream shorter than the ring plays too.
#include "audio/audioStreamSource.h"

#include <algorithm>
#include <cstring>

#include "audio/openAL.h"
#include "console/core/console.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "platform/conOutput.h"

namespace
{
   // The last four characters are compared, so the extension must be four long with its dot. The
   // length test keeps the pointer from landing before the start of a short name.
   bool nameEndsWith(const char* name, const char* extension)
   {
      const size_t length = std::strlen(name);
      return length > 3 && strcasecmp(name + length - 4, extension) == 0;
   }

   // Shared decode areas of the Vorbis streams (the audio lock is held around every use).
   char gInitScratch[AudioStreamSource::BufferSize];
   char gUpdateScratch[AudioStreamSource::BufferSize];

   // The copy includes the terminating zero and belongs to the caller, who releases it with
   // delete[].
   char* copyName(const char* name)
   {
      const size_t length = std::strlen(name);
      char* copy = new char[length + 1];
      std::memcpy(copy, name, length + 1);
      return copy;
   }
}

// The stream keeps its own copy of the name, so the caller's string need not outlive this call.
AudioStreamSource::AudioStreamSource(const char* fileName) : mDescription{}, mFilename(copyName(fileName))
{
}

// Only the name is released here. Derived destructors run first and free the file and the buffers,
// while the rest of the object still exists.
AudioStreamSource::~AudioStreamSource()
{
   delete[] mFilename;
}

// The mixed stream is picked by its special name before any extension is looked at, as it has no
// file behind it. The caller owns the new object; null means the name fits no kind of stream.
// Nothing is opened until initStream.
AudioStreamSource* createAudioStreamSource(const char* fileName)
{
   if (!fileName)
      return nullptr;
   if (strcasecmp(fileName, "oggMixedStream") == 0)
      return new OggMixedStreamSource(fileName);
   if (std::strlen(fileName) <= 3)
      return nullptr;
   if (nameEndsWith(fileName, ".wav"))
      return new WavStreamSource(fileName);
   if (nameEndsWith(fileName, ".ogg"))
      return new VorbisStreamSource(fileName);
   return nullptr;
}

void AudioStreamSource::restartIfDry()
{
   // A source that ran dry before its refill starts again with the buffers queued since; its
   // played buffers were unqueued first, so nothing is heard twice.
   ALint state = 0, queued = 0;
   AL::alGetSourcei(mSource, AL_SOURCE_STATE, &state);
   AL::alGetSourcei(mSource, AL_BUFFERS_QUEUED, &queued);
   // Only a stopped source is restarted: one that is paused or was never started stays as it is.
   // An empty queue would stop again at once, and a finished stream must stay silent.
   if (state == AL_STOPPED && !bFinished && queued > 0)
      AL::alSourcePlay(mSource);
}

//--- WAV ---------------------------------------------------------------------------------------

WavStreamSource::~WavStreamSource()
{
   // Any one of the three is enough, since an initStream that fails part way leaves an open file
   // or allocated buffers with bIsValid still false.
   if (bIsValid || mStream || bBuffersAllocated)
      freeStream();
}

// Loads the next piece of the file into one buffer; queueing it is up to the caller. With 70000
// bytes of samples the pieces are 32768, 32768 and 4464.
bool WavStreamSource::fillBuffer(U32 buffer, U8* scratch)
{
   const U32 chunk = std::min(mBytesLeft, BufferSize);
   // Compared before the count is reduced, so the end is flagged together with the last piece.
   // With exactly 65536 bytes the second buffer sets it, and no empty third one follows.
   bEndReached = chunk == mBytesLeft;
   if (chunk && !mStream->read(chunk, scratch))
      return false;
   mBytesLeft -= chunk;
   AL::alBufferData(buffer, mFormat, scratch, ALsizei(chunk), mFrequency);
   return AL::alGetError() == AL_NO_ERROR;
}

// Opens the file, reads its header and queues up to a full ring. On failure it returns false with
// whatever it had acquired still held; freeStream or the destructor releases that.
bool WavStreamSource::initStream()
{
   bEndReached = false;
   AL::alSourceStop(mSource);
   // Setting buffer 0 detaches everything queued on the source, which OpenAL allows only when it
   // is not playing, hence the stop first.
   AL::alSourcei(mSource, AL_BUFFER, 0);
   if (!gResourceManager)
      return false;
   if (mStream)
      gResourceManager->closeStream(mStream);
   mStream = gResourceManager->openStream(mFilename);
   if (!mStream)
      return false;

   // The fields up to the samples take 44 bytes and are read strictly in file order, each with the
   // width of its variable. Changing a type here would shift every later field.
   U32 riff = 0, riffSize = 0, form = 0, chunkId = 0, chunkSize = 0, rate = 0, byteRate = 0, dataId = 0;
   U32 dataSize = 0;
   U16 formatTag = 0, channels = 0, blockAlign = 0, bits = 0;
   mStream->read(&riff);
   mStream->read(&riffSize);
   mStream->read(&form);
   mStream->read(&chunkId);
   mStream->read(&chunkSize);
   mStream->read(&formatTag);
   mStream->read(&channels);
   mStream->read(&rate);
   mStream->read(&byteRate);
   mStream->read(&blockAlign);
   mStream->read(&bits);
   mStream->read(&dataId);
   if (!mStream->read(&dataSize))
      return false;
   // Other widths and more channels would be queued as 16-bit or stereo and play as noise.
   if ((bits != 8 && bits != 16) || channels > 2)
      return false;
   if (channels == 1)
      mFormat = bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
   else
      mFormat = bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
   mFrequency = S32(rate);
   mDataStart = mStream->getPosition();
   const U32 available = mStream->getStreamSize() - mDataStart;
   // Bytes per sample frame: 1 for 8-bit mono, 4 for 16-bit stereo.
   const U32 frame = (channels == 1 ? 1 : 2) * (bits == 8 ? 1 : 2);
   mTotalBytes = std::min(dataSize, available);
   // OpenAL refuses data that ends inside a frame, so the tail is dropped: 1003 bytes of 16-bit
   // stereo become 1000. Full 32 KB pieces are multiples of every frame size used here.
   mTotalBytes -= mTotalBytes % frame;
   mBytesLeft = mTotalBytes;

   // Clears an error left by earlier calls, which the check below would otherwise blame on
   // alGenBuffers.
   AL::alGetError();
   AL::alGenBuffers(NumBuffers, mBufferList);
   if (AL::alGetError() != AL_NO_ERROR)
      return false;
   // Set as soon as the buffers exist, so that freeStream deletes them even if a later step fails.
   bBuffersAllocated = true;

   U8 scratch[BufferSize];
   U32 filled = 0;
   while (filled < NumBuffers)
   {
      if (!fillBuffer(mBufferList[filled], scratch))
         return false;
      filled++;
      if (bEndReached)
         break;
   }
   AL::alSourceQueueBuffers(mSource, ALsizei(filled), mBufferList);
   if (AL::alGetError() != AL_NO_ERROR)
      return false;
   // The number of buffers on the source. updateBuffers counts it down once the file has ended, to
   // learn when the last one has been played.
   mBuffersIn = S32(filled);
   // Looping is done by rewinding the file. With AL_LOOPING on, the source would repeat its queue
   // and never report a buffer as processed, so nothing would be refilled.
   AL::alSourcei(mSource, AL_LOOPING, AL_FALSE);
   bIsValid = true;
   bReady = true;
   return true;
}

// Takes back the played buffers, refills them and queues them again. False means the stream has
// finished or a step failed; bFinished is set only in the first case.
bool WavStreamSource::updateBuffers()
{
   if (!bReady || !mStream)
      return false;
   // Needed when the end was already reached in initStream, as with a looping file shorter than
   // the ring. Without the rewind the loop below would drain the queue instead of refilling it.
   if (bEndReached && mDescription.isLooping)
   {
      mStream->setPosition(mDataStart);
      mBytesLeft = mTotalBytes;
      bEndReached = false;
   }
   AL::alGetError();
   ALint processed = 0;
   AL::alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
   U8 scratch[BufferSize];
   for (ALint i = 0; i < processed; i++)
   {
      ALuint buffer = 0;
      AL::alSourceUnqueueBuffers(mSource, 1, &buffer);
      if (AL::alGetError() != AL_NO_ERROR)
         return false;
      // Nothing is left to read, so the played buffer stays off the queue. If 3 buffers are in,
      // the third one taken back brings the count to 0 and ends the stream; until then the others
      // keep playing.
      if (bEndReached)
      {
         if (--mBuffersIn <= 0)
         {
            bFinished = true;
            return false;
         }
         continue;
      }
      if (!fillBuffer(buffer, scratch))
         return false;
      AL::alSourceQueueBuffers(mSource, 1, &buffer);
      if (AL::alGetError() != AL_NO_ERROR)
         return false;
      // The rewind happens inside the loop because further processed buffers may be waiting in
      // this same update, and they must get data from the start of the file.
      if (bEndReached && mDescription.isLooping)
      {
         mStream->setPosition(mDataStart);
         mBytesLeft = mTotalBytes;
         bEndReached = false;
      }
   }
   restartIfDry();
   return true;
}

void WavStreamSource::freeStream()
{
   bIsValid = false;
   bReady = false;
   if (mStream && gResourceManager)
      gResourceManager->closeStream(mStream);
   mStream = nullptr;
   if (bBuffersAllocated)
   {
      // The order matters: OpenAL will not delete a buffer that is still attached to a source, so
      // the source is stopped and emptied first.
      AL::alSourceStop(mSource);
      AL::alSourcei(mSource, AL_BUFFER, 0);
      if (mBufferList[0])
         AL::alDeleteBuffers(NumBuffers, mBufferList);
      std::memset(mBufferList, 0, sizeof(mBufferList));
      bBuffersAllocated = false;
   }
}

F32 WavStreamSource::GetElapsedTime()
{
   Con::warnf("GetElapsedTime not implemented in WaveStreams yet");
   return -1.0f;
}

F32 WavStreamSource::GetTotalTime()
{
   Con::warnf("GetTotalTime not implemented in WaveStreams yet");
   return -1.0f;
}

//--- Vorbis ------------------------------------------------------------------------------------

VorbisStreamSource::~VorbisStreamSource()
{
   if (bIsValid || mStream || bBuffersAllocated)
      freeStream();
}

// Shared by initStream and reopenFile. It sets the format and byte counts but touches no OpenAL
// buffers. After a failure mStream may still be open, and is closed by freeStream or the next
// opening.
bool VorbisStreamSource::openFile()
{
   if (!gResourceManager)
      return false;
   mStream = gResourceManager->openStream(mFilename);
   if (!mStream)
      return false;
   if (!mVorbis.open(mStream))
      return false;
   // A length the file cannot tell (negative) counts as none: the first buffer then ends it.
   const S64 frames = std::max<S64>(mVorbis.getTotalFrames(), 0);
   mFrequency = mVorbis.getRate();
   const U32 frameBytes = mVorbis.getOutputChannels() * 2;
   mFormat = frameBytes == 2 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
   // Sizes are those of the decoded 16-bit samples, not of the file: 44100 stereo frames are
   // 176400 bytes. The product is taken in 64 bits because a long recording can exceed 32.
   mTotalBytes = U64(frames) * frameBytes;
   mBytesLeft = mTotalBytes;
   bFileOpen = true;
   return true;
}

// Fills up to one buffer and returns the bytes written, 0 if there was nothing. Each pass needs
// room for a full 4096 bytes, so short reads can end it early: at 28700 bytes the next read could
// reach 32796, past the 32768 available.
U32 VorbisStreamSource::decode(char* scratch)
{
   U32 decoded = 0;
   U32 holes = 0;
   while (decoded + 4096 <= BufferSize)
   {
      const long got = mVorbis.readMixed(scratch + decoded, 4096);
      // A gap is retried, but not without end: a file made of gaps would hold the update.
      if (got == OV_HOLE && ++holes < 64)
         continue;
      // Zero is the end of the file and negative values are errors; both end the stream. The 64th
      // gap also lands here, since OV_HOLE is negative.
      if (got < 1)
      {
         bEndReached = true;
         break;
      }
      decoded += U32(got);
   }
   return decoded;
}

// The three belong together: seeking without restoring mBytesLeft would make the next buffer count
// as the last one again.
void VorbisStreamSource::rewind()
{
   mVorbis.seekToStart();
   bEndReached = false;
   mBytesLeft = mTotalBytes;
}

bool VorbisStreamSource::initStream()
{
   bEndReached = false;
   AL::alSourceStop(mSource);
   AL::alSourcei(mSource, AL_BUFFER, 0);
   if (mStream)
   {
      // The decoder reads through mStream, so it is closed before the stream under it.
      mVorbis.close();
      gResourceManager->closeStream(mStream);
      mStream = nullptr;
   }
   if (!openFile())
      return false;

   AL::alGetError();
   AL::alGenBuffers(NumBuffers, mBufferList);
   if (AL::alGetError() != AL_NO_ERROR)
      return false;
   bBuffersAllocated = true;

   U32 filled = 0;
   while (filled < NumBuffers && !bEndReached)
   {
      if (mBytesLeft <= BufferSize)
         bEndReached = true;
      const U32 decoded = decode(gInitScratch);
      if (!decoded)
      {
         bEndReached = true;
         break;
      }
      // The subtraction is capped because the count is unsigned. If the file told no length,
      // mBytesLeft is 0 while decode may still deliver data, and an uncapped difference would wrap
      // to a huge number.
      mBytesLeft -= std::min<U64>(decoded, mBytesLeft);
      AL::alBufferData(mBufferList[filled], mFormat, gInitScratch, ALsizei(decoded), mFrequency);
      if (AL::alGetError() != AL_NO_ERROR)
         return false;
      filled++;
   }
   // A file that yields no sound at all fails here, as there would be nothing to queue and no
   // played buffer to drive the updates.
   if (!filled)
      return false;
   AL::alSourceQueueBuffers(mSource, ALsizei(filled), mBufferList);
   if (AL::alGetError() != AL_NO_ERROR)
      return false;
   mBuffersIn = S32(filled);
   AL::alSourcei(mSource, AL_LOOPING, AL_FALSE);
   bIsValid = true;
   bReady = true;
   return true;
}

bool VorbisStreamSource::updateBuffers()
{
   if (!bReady)
      return false;
   // Covers an end reached during initStream or reopenFile; later ends of a looping stream are
   // rewound at the bottom of the loop.
   if (bEndReached && mDescription.isLooping)
      rewind();
   AL::alGetError();
   ALint processed = 0;
   AL::alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
   for (ALint i = 0; i < processed; i++)
   {
      ALuint buffer = 0;
      AL::alSourceUnqueueBuffers(mSource, 1, &buffer);
      if (AL::alGetError() != AL_NO_ERROR)
         return false;
      if (bEndReached)
      {
         if (--mBuffersIn <= 0)
         {
            bFinished = true;
            return false;
         }
         continue;
      }
      if (mBytesLeft <= BufferSize)
         bEndReached = true;
      const U32 decoded = decode(gUpdateScratch);
      if (decoded)
      {
         mBytesLeft -= std::min<U64>(decoded, mBytesLeft);
         AL::alBufferData(buffer, mFormat, gUpdateScratch, ALsizei(decoded), mFrequency);
         AL::alSourceQueueBuffers(mSource, 1, &buffer);
         if (AL::alGetError() != AL_NO_ERROR)
            return false;
      }
      else if (--mBuffersIn <= 0 && !mDescription.isLooping)
      {
         // An empty decode leaves the buffer off the queue, so the count has dropped by one.
         // Without looping, the last one out ends the stream.
         bFinished = true;
         return false;
      }
      if (bEndReached && mDescription.isLooping)
         rewind();
   }
   restartIfDry();
   return true;
}

void VorbisStreamSource::freeStream()
{
   bIsValid = false;
   bReady = false;
   mVorbis.close();
   if (mStream && gResourceManager)
      gResourceManager->closeStream(mStream);
   mStream = nullptr;
   bFileOpen = false;
   if (bBuffersAllocated)
   {
      AL::alSourceStop(mSource);
      AL::alSourcei(mSource, AL_BUFFER, 0);
      if (mBufferList[0])
         AL::alDeleteBuffers(NumBuffers, mBufferList);
      std::memset(mBufferList, 0, sizeof(mBufferList));
      bBuffersAllocated = false;
   }
}

F32 VorbisStreamSource::GetElapsedTime()
{
   // The time comes from the decoder, which works ahead of the source by the buffers still queued.
   return F32(mVorbis.getTimeTell());
}

F32 VorbisStreamSource::GetTotalTime()
{
   return F32(mVorbis.getTimeTotal());
}

// Swaps the file under a stream that keeps its source and buffers: what is queued plays on, and
// later refills bring the new sound. fileName must not be the stream's own mFilename, which is
// freed before the copy is made.
void VorbisStreamSource::reopenFile(const char* fileName)
{
   mVorbis.close();
   if (mStream && gResourceManager)
      gResourceManager->closeStream(mStream);
   mStream = nullptr;
   delete[] mFilename;
   mFilename = copyName(fileName);
   if (!openFile())
   {
      bEndReached = true;
      bFileOpen = false;
      // With bReady off, updateBuffers returns false at once and does not touch the closed
      // decoder.
      bReady = false;
      return;
   }
   AL::alGetError();
   bEndReached = false;
   bReady = true;
}

//--- the mixed stream --------------------------------------------------------------------------

OggMixedStreamSource::~OggMixedStreamSource()
{
   if (bReady)
      freeStream();
}

// Only creates the buffers. Sound arrives later: the player takes a buffer with takeFreeBuffer,
// fills it and returns it through queueBuffer.
bool OggMixedStreamSource::initStream()
{
   AL::alSourceStop(mSource);
   AL::alSourcei(mSource, AL_BUFFER, 0);
   AL::alGetError();
   AL::alGenBuffers(NumMixedBuffers, mBufferList);
   if (AL::alGetError() != AL_NO_ERROR)
      return false;
   bBuffersAllocated = true;
   AL::alSourcei(mSource, AL_LOOPING, AL_FALSE);
   bReady = true;
   return true;
}

void OggMixedStreamSource::freeStream()
{
   bReady = false;
   if (!bBuffersAllocated)
      return;
   AL::alSourceStop(mSource);
   AL::alSourcei(mSource, AL_BUFFER, 0);
   AL::alDeleteBuffers(NumMixedBuffers, mBufferList);
   AL::alGetError();
   // The hand-out marks and the queue record describe buffers that no longer exist, so they are
   // cleared for a later initStream to start from nothing.
   std::memset(mBufferList, 0, sizeof(mBufferList));
   std::memset(mBufferHandedOut, 0, sizeof(mBufferHandedOut));
   mQueueStart = mQueueCount = 0;
   bBuffersAllocated = false;
}

// Gives out each new buffer once, then recycles those the source has finished with. 0 means none
// is free at the moment. The caller has the buffer to itself until it passes it to queueBuffer.
U32 OggMixedStreamSource::takeFreeBuffer()
{
   Audio::lock();
   U32 result = 0;
   if (bBuffersAllocated)
   {
      for (U32 i = 0; i < NumMixedBuffers && !result; i++)
         if (!mBufferHandedOut[i])
         {
            mBufferHandedOut[i] = true;
            result = mBufferList[i];
         }
      if (!result)
      {
         AL::alGetError();
         ALint processed = 0;
         AL::alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
         if (processed > 0)
         {
            ALuint buffer = 0;
            AL::alSourceUnqueueBuffers(mSource, 1, &buffer);
            result = AL::alGetError() == AL_NO_ERROR ? buffer : 0;
            if (result && mQueueCount)
            {
               // mQueue mirrors the source's own queue, and OpenAL unqueues the oldest buffer
               // first, so the record drops its front entry too. The modulo carries the start from
               // the last slot back to 0.
               mQueueStart = (mQueueStart + 1) % NumMixedBuffers;
               mQueueCount--;
            }
         }
      }
   }
   Audio::unlock();
   return result;
}

// Appends a filled buffer to the source and to the mirror in mQueue. If OpenAL refuses it, the
// mirror stays unchanged and false is returned.
bool OggMixedStreamSource::queueBuffer(U32 buffer)
{
   Audio::lock();
   AL::alSourceQueueBuffers(mSource, 1, &buffer);
   const bool ok = AL::alGetError() == AL_NO_ERROR;
   if (ok)
   {
      if (mQueueCount < NumMixedBuffers)
         mQueue[(mQueueStart + mQueueCount++) % NumMixedBuffers] = buffer;
      // If the player delivered late and the source ran out, playback resumes with this buffer. A
      // source that was never started is not started here.
      restartIfDry();
   }
   Audio::unlock();
   return ok;
}

U32 OggMixedStreamSource::getPlayingBuffer()
{
   Audio::lock();
   U32 result = 0;
   if (bBuffersAllocated && mQueueCount)
   {
      // The source plays its queue in order: the buffers it has finished come first.
      ALint processed = 0;
      AL::alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
      // With 5 buffers recorded and 2 processed, index 2 is the one being heard. If all 5 are
      // processed the index stays at 4, so the last buffer is reported until another is queued.
      const U32 index = processed < 0 ? 0 : U32(processed) < mQueueCount ? U32(processed) : mQueueCount - 1;
      result = mQueue[(mQueueStart + index) % NumMixedBuffers];
   }
   Audio::unlock();
   return result;
}

U32 alxGetStreamPlayingBuffer(AudioHandle handle)
{
   // The lock spans both the lookup and the use, so the stream cannot be removed in between by
   // code that holds it. getPlayingBuffer takes it again, so it must allow nested locking by one
   // thread.
   Audio::lock();
   // The cast gives null for an unknown handle and for file streams, and both report 0.
   auto* stream = dynamic_cast<OggMixedStreamSource*>(alxFindStreamSource(handle));
   const U32 result = stream ? stream->getPlayingBuffer() : 0;
   Audio::unlock();
   return result;
}
