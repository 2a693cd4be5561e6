// The Theora video player: an Ogg file's Theora picture and Vorbis sound decoded on a thread of
// its own into a texture and an audio stream source, timed by the sound when there is sound.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include "audio/audio.h"
#include "core/dataChunker.h"
#include "dgl/textureHandle.h"

class OggMixedStreamSource;
class Stream;
class Thread;

/// The sound clock's record of queued audio buffers: how long each one plays, so that when the
/// source moves on to a buffer the clock can jump to that buffer's end.
class MagicalQuillon
{
public:
   MagicalQuillon();
   ~MagicalQuillon();

   void postBuffer(S32 buffer, F64 seconds);
   /// The seconds of every record up to and including the oldest one of `buffer` (removed); 0
   /// when the buffer is the one seen last or has no record (then `missing` is set, or without
   /// it a console warning printed).
   F64 advancetime(S32 buffer, bool* missing = nullptr);
   void reset();

   /// The timer's lock (recursive); the player's clock fields change only while it is held.
   void lock();
   void unlock();

   U32 getRecordCount();

private:
   struct Record
   {
      S32 buffer;
      F64 seconds;
      Record* next; ///< the next older record
   };

   DataChunker records{ DataChunker::DefaultChunkSize };
   U32 recordSize = sizeof(Record);
   U32 recordCount = 0;
   Record* freeList = nullptr;
   Record* list = nullptr; ///< newest first
   S32 lastBuffer = -1;
   void* mutex;
};

class TheoraTexture
{
public:
   /// The largest picture accepted, per side: a bound on what a file can make us allocate.
   static constexpr U32 MaxFrameSide = 4096;
   /// Bytes read while looking for the headers before a file is given up.
   static constexpr U32 MaxHeaderBytes = 16 << 20;
   static constexpr U32 ReadSize = 4096;
   static constexpr U32 MaxConvertSamples = 8192;

   TheoraTexture();
   TheoraTexture(const char* path, bool play, const AudioSourceDescription* desc = nullptr);
   ~TheoraTexture();

   TheoraTexture(const TheoraTexture&) = delete;
   TheoraTexture& operator=(const TheoraTexture&) = delete;

   /// Opens a file through the resource manager: headers parsed, decoder and texture ready.
   bool setFile(const char* path, bool play, bool keepReady = false, const AudioSourceDescription* desc = nullptr);
   /// The same over a stream the player takes over and deletes (a file in memory, for tools).
   bool setStream(Stream* stream, const char* name, bool play, bool keepReady = false,
                  const AudioSourceDescription* desc = nullptr);
   bool startThread();
   void stopThread();
   void release(bool keepReady);

   /// Seconds played: the sound clock with sound, else the tick count since the thread started.
   F32 getTime();
   /// The size the picture is drawn at (main thread): the decode thread scales each frame to it,
   /// so that the texture is drawn pixel for pixel. A size of 0, the default, keeps the video's size.
   void setDisplaySize(S32 width, S32 height);
   /// Uploads the newest whole frame into the texture (main thread); prints what the decode
   /// thread had to say.
   void refresh();
   U32 getGLName();
   const TextureHandle& getTexture() const { return mTexture; }

   bool isReady() const { return mReady; }
   bool isPlaying() const { return mPlaying.load(); }
   bool hasAudio() const { return mHasAudio; }
   AudioHandle getAudioHandle() const { return mAudioHandle.load(); }
   U32 getWidth() const { return mPictureWidth; }
   U32 getHeight() const { return mPictureHeight; }

   /// Decodes the next frame into the picture on the calling thread, with no thread running and
   /// no timing; false at the end of the video. For tools and tests.
   bool decodeNextFrame();
   /// A copy of the newest whole picture, RGB rows of its width (the video's unless a display
   /// size was set) (main thread).
   void copyFrame(std::vector<U8>& rgb, U32* width = nullptr, U32* height = nullptr);

   /// The sound's defaults: 2D, streaming, channel 1.
   static const AudioSourceDescription& getDefaultDescription();

private:
   static void threadEntry(void* player);
   void decodeLoop();
   bool openStream(Stream* stream, bool fromResources, const char* name, bool play, const AudioSourceDescription* desc);
   bool parseHeaders();
   bool parseHeaderPackets(S32& theoraHeaders, S32& vorbisHeaders);
   bool createAudio(const AudioSourceDescription* desc);
   void createVideoBitmap();
   void createTexture(U32 width, U32 height);
   void clearVorbis();
   void closeStream();
   /// Reads up to ReadSize bytes into the sync state; the bytes read.
   U32 bufferData();
   /// Reads until a whole page comes and queues it; false at the end of the file.
   bool demandData();
   void queuePage();
   bool readyVideo(F32 lastFrameTime, F32& nextFrameTime);
   bool readyAudio();
   void drawFrame();
   /// Converts the decoded planes into `out` (BGRA rows of `stride` pixels) at the picture's size.
   void convertPicture(U8* out, U32 stride);
   void audioEnded();

   /// Console lines: printed at once on the main thread, kept for it from the decode thread.
   void report(S32 level, const char* format, ...);
   void flushReports();

   Thread* mThread = nullptr;
   ogg_sync_state mSyncState;
   ogg_page mPage;
   ogg_stream_state mTheoraStream;
   ogg_stream_state mVorbisStream;
   th_info mTheoraInfo;
   th_comment mTheoraComment;
   th_setup_info* mTheoraSetup = nullptr;
   th_dec_ctx* mTheoraState = nullptr;
   vorbis_info mVorbisInfo;
   vorbis_comment mVorbisComment;
   vorbis_dsp_state mVorbisDsp;
   vorbis_block mVorbisBlock;
   bool mSyncOpen = false;
   bool mTheoraStreamOpen = false;
   bool mVorbisStreamOpen = false;
   bool mVorbisSynthesisOpen = false;
   bool mEndOfFile = false;
   U32 mBytesRead = 0;

   Stream* mStream = nullptr;
   bool mStreamFromResources = false;
   bool mReady = false;
   std::atomic<bool> mPlaying{ false };
   bool mHasAudio = false;
   OggMixedStreamSource* mAudioSource = nullptr;
   std::atomic<AudioHandle> mAudioHandle{ 0 };

   // The clock, under the timer's lock: the sound clock, the thread's start, and where the
   // sound ended (the clock then follows the tick count from there).
   F32 mCurrentTime = 0.0f;
   U32 mStartTick = 0;
   bool mAudioOver = false;
   F64 mAudioEndTime = 0.0;
   U32 mAudioEndTick = 0;
   MagicalQuillon mTimer;

   /// A decoded picture: BGRA rows of `stride` pixels, where the stride is one more than the
   /// width when the texture is padded (that pixel repeats the edge, as does one more row).
   struct Frame
   {
      std::vector<U8> bytes;
      U32 width = 0;
      U32 height = 0;
      U32 stride = 0;
      U32 rows = 0;
      void resize(U32 w, U32 h);
   };

   // The picture: the decode thread converts into the back frame and swaps it with the shared
   // one under the frame lock; the main thread swaps the shared one with the front one under the
   // same lock and uploads the front one outside it.
   U32 mPictureWidth = 0;
   U32 mPictureHeight = 0;
   std::atomic<U32> mDisplaySize{ 0 }; ///< width << 16 | height, 0: the picture's
   Frame mBackFrame;
   Frame mSharedFrame;
   Frame mFrontFrame;
   std::vector<U8> mScaleSource; ///< the decode thread's picture at its own size, before scaling
   bool mFrameFresh = false;     ///< the shared frame holds a frame not yet uploaded
   void* mFrameMutex;
   TextureHandle mTexture;
   U32 mTextureFormatName = 0; ///< the GL name whose storage was made for BGRA frames
   S32 mTextureFilter = 0;     ///< the GL filter last set on it

   // Console lines from the decode thread, under their own lock.
   std::vector<std::pair<S32, std::string>> mReports;
   void* mReportMutex;

   std::vector<S16> mConvertBuffer;
};
