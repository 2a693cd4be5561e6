// Stream sources: long sounds played from a small ring of OpenAL buffers refilled as they finish.
#pragma once

#include "audio/audio.h"
#include "audio/vorbisFile.h"

class Stream;

/// A streamed sound; the audio layer keeps its settings while it has no source, like a loop record.
class AudioStreamSource
{
public:
   explicit AudioStreamSource(const char* fileName);
   virtual ~AudioStreamSource();

   virtual bool initStream() = 0;
   virtual bool updateBuffers() = 0;
   virtual void freeStream() = 0;
   virtual F32 GetElapsedTime() = 0;
   virtual F32 GetTotalTime() = 0;

   static constexpr U32 BufferSize = 32768;
   static constexpr U32 NumBuffers = 16;

   AudioHandle mHandle = 0;
   U32 mSource = 0;
   AudioSourceDescription mDescription;
   AudioSampleEnvironment* mSampleEnvironment = nullptr;
   Point3F mPosition{ 0, 0, 0 };
   Point3F mDirection{ 0, 1, 0 };
   F32 mPitch = 1.0f;
   F32 mScore = 0.0f;
   U32 mCullTime = 0;
   bool bFinished = false;
   bool bReady = false;
   char* mFilename = nullptr;

protected:
   /// Plays a source that stopped for want of data while buffers are queued again.
   void restartIfDry();
};

/// The buffer a mixed stream's source plays now (OpenAL reports none for queued sources), 0 when
/// the handle is not a mixed stream or nothing is queued.
U32 alxGetStreamPlayingBuffer(AudioHandle handle);

/// The factory: "oggMixedStream" (any case), else by the ".wav" or ".ogg" ending; null otherwise.
AudioStreamSource* createAudioStreamSource(const char* fileName);

class WavStreamSource : public AudioStreamSource
{
public:
   explicit WavStreamSource(const char* fileName) : AudioStreamSource(fileName) {}
   ~WavStreamSource() override;
   bool initStream() override;
   bool updateBuffers() override;
   void freeStream() override;
   F32 GetElapsedTime() override;
   F32 GetTotalTime() override;

private:
   bool fillBuffer(U32 buffer, U8* scratch);

   U32 mBufferList[NumBuffers] = {};
   Stream* mStream = nullptr;
   bool bIsValid = false;
   bool bEndReached = false;
   S32 mFormat = 0;
   S32 mFrequency = 0;
   U32 mTotalBytes = 0;
   U32 mBytesLeft = 0;
   U32 mDataStart = 0;
   S32 mBuffersIn = 0;
   bool bBuffersAllocated = false;
};

class VorbisStreamSource : public AudioStreamSource
{
public:
   explicit VorbisStreamSource(const char* fileName) : AudioStreamSource(fileName) {}
   ~VorbisStreamSource() override;
   bool initStream() override;
   bool updateBuffers() override;
   void freeStream() override;
   F32 GetElapsedTime() override;
   F32 GetTotalTime() override;
   void reopenFile(const char* fileName);

private:
   bool openFile();
   /// Decodes up to one buffer's worth; the bytes decoded.
   U32 decode(char* scratch);
   void rewind();

   U32 mBufferList[NumBuffers] = {};
   Stream* mStream = nullptr;
   bool bIsValid = false;
   bool bEndReached = false;
   S32 mFormat = 0;
   S32 mFrequency = 0;
   U64 mTotalBytes = 0;
   U64 mBytesLeft = 0;
   S32 mBuffersIn = 0;
   bool bBuffersAllocated = false;
   bool bFileOpen = false;
   VorbisFile mVorbis;
};

/// The video player's sound track: buffers it fills itself and queues.
class OggMixedStreamSource : public AudioStreamSource
{
public:
   static constexpr U32 NumMixedBuffers = 128;

   explicit OggMixedStreamSource(const char* fileName) : AudioStreamSource(fileName) {}
   ~OggMixedStreamSource() override;
   bool initStream() override;
   bool updateBuffers() override { return true; }
   void freeStream() override;
   F32 GetElapsedTime() override { return 0.0f; }
   F32 GetTotalTime() override { return 1.0f; }

   /// A buffer to fill with alBufferData, 0 when none is free.
   U32 takeFreeBuffer();
   bool queueBuffer(U32 buffer);
   /// The queued buffer the source plays now (the last one once all have played), 0 when none.
   U32 getPlayingBuffer();

private:
   U32 mBufferList[NumMixedBuffers] = {};
   bool mBufferHandedOut[NumMixedBuffers] = {};
   /// The buffers on the source's queue, oldest first (a ring).
   U32 mQueue[NumMixedBuffers] = {};
   U32 mQueueStart = 0;
   U32 mQueueCount = 0;
   bool bBuffersAllocated = false;
};
