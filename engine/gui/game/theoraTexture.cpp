// The Theora video player.
//
// Input: an Ogg file (hostile). Its first pages are beginning-of-stream pages, one per logical
// stream; the player keeps the first Theora stream and the first Vorbis stream and drops others.
//
//   part                          size                 checked
//   Theora headers (3 packets)    any                  libtheora; picture and frame sides <= 4096
//   Vorbis headers (3 packets)    any                  libvorbis; 1 or 2 channels, else no sound
//   header search                 up to 16 MB read     else "End of file while searching..."
//   data pages                    up to ~64 KB each    libogg
//
// Threads: the main thread opens, starts, stops and releases; while the decode thread runs it
// alone touches the Ogg, Theora and Vorbis state and the file. Shared are: `mPlaying` (atomic),
// `mAudioHandle` (atomic), the clock fields (under the timer's lock), the picture (three
// buffers: the thread fills one and swaps it with the shared one under the frame lock, the main
// thread swaps the shared one with the one it uploads from; only pointers move under the lock),
// console lines (kept under the report lock and printed by the main thread) and the audio layer
// (its own lock).
//
// The picture is kept as GL takes it fastest: BGRA rows with alpha 255, one pixel and one row
// wider than the picture where the texture is padded to powers of two, repeating the edge so that
// filtering at the edge blends with the edge itself. When the picture is drawn at another size,
// the decode thread scales it (bilinear, as GL would) so that the main thread draws it pixel for
// pixel: a software rasteriser spends far less on an unfiltered copy than on a filtered stretch.
#include "gui/game/theoraTexture.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio/audioStreamSource.h"
#include "audio/openAL.h"
#include "console/core/console.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "platform/platformMutex.h"
#include "platform/platformThread.h"
#include "platform/platformTimer.h"
#include "platform/profiler.h"

namespace
{
   /// Integer BT.601 terms per byte value, the chroma rounding folded in, and a clamp over
   /// -384..639.
   struct ColourTables
   {
      // Scaled by 256: 298 * 16 = 4768, so luma 16 gives 0 and 235 gives 254, while values below
      // 16 go negative (0 gives -19) and are left to the clamp.
      S32 luma[256];
      // The chroma offsets are 128 times the factor, less 128 for rounding: 409 * 128 - 128 =
      // 52224, so a neutral chroma of 128 gives exactly 0 in all four chroma tables.
      S32 redV[256];
      S32 greenV[256];
      S32 greenU[256];
      S32 blueU[256];
      // The sums stay inside the table: blue has the widest span, from -19 - 258 = -277 to 278 +
      // 256 = 534. A larger factor above needs this range checked again, since clamped() tests
      // nothing.
      U8 clamp[1024];

      ColourTables()
      {
         for (S32 i = 0; i < 256; i++)
         {
            luma[i] = (298 * i - 4768) >> 8;
            redV[i] = (409 * i - 52224) >> 8;
            greenV[i] = (208 * i - 26496) >> 8;
            greenU[i] = (100 * i - 12672) >> 8;
            blueU[i] = (516 * i - 65920) >> 8;
         }
         for (S32 i = 0; i < 1024; i++)
         {
            const S32 v = i - 384;
            clamp[i] = U8(v < 0 ? 0 : v > 255 ? 255 : v);
         }
      }

      U8 clamped(S32 v) const { return clamp[v + 384]; }
   };

   const ColourTables& colourTables()
   {
      // Built once, on the first call, and only read afterwards, so the decode thread and the main
      // thread can share it without a lock.
      static const ColourTables tables;
      return tables;
   }

   // Used when the caller passes no description. createAudio works on a copy in which it forces
   // streaming on and looping off.
   const AudioSourceDescription kDefaultDescription = {
      1.0f, false, true, false, 1.0f, 100.0f, 360, 360, 1.0f, Point3F(0.0f, 0.0f, 1.0f), 0.0f, -1, 0, 0, 1,
   };

   constexpr U32 MaxStartPages = 16;

   /// The picture's side in its buffer: one more than the video's where the texture is padded.
   U32 paddedSide(U32 side)
   {
      // Finds the smallest power of two that holds the side: 640 gives 1024, so the buffer side is
      // 641; 512 fits exactly and stays 512, with no edge to repeat.
      U32 texture = 1;
      while (texture < side)
         texture <<= 1;
      return texture > side ? side + 1 : side;
   }
}

//--- the audio-buffer timer --------------------------------------------------------------------

MagicalQuillon::MagicalQuillon() : mutex(Mutex::createMutex())
{
}

MagicalQuillon::~MagicalQuillon()
{
   Mutex::destroyMutex(mutex);
}

// Guards the clock fields of TheoraTexture as well as the records. getTime holds it while calling
// advancetime, which takes it again, so the mutex has to let its owner lock it twice.
void MagicalQuillon::lock()
{
   Mutex::lockMutex(mutex, true);
}

void MagicalQuillon::unlock()
{
   Mutex::unlockMutex(mutex);
}

U32 MagicalQuillon::getRecordCount()
{
   MutexLock guard(mutex);
   return recordCount;
}

// Notes that a sound buffer with this many seconds was queued. Records go to the front of the
// list, newest first, and the same buffer number can be in it several times because buffers are
// used again. Used records are taken from the free list before new memory is allocated.
void MagicalQuillon::postBuffer(S32 buffer, F64 seconds)
{
   MutexLock guard(mutex);
   Record* record = freeList;
   if (record)
      freeList = record->next;
   else
      record = static_cast<Record*>(records.alloc(recordSize));
   record->buffer = buffer;
   record->seconds = seconds;
   record->next = list;
   list = record;
   recordCount++;
}

// Returns the seconds by which the clock moves now that this buffer is playing, and 0 while it is
// still the same buffer. The buffer's oldest record and all records older than it are summed and
// removed, so buffers that played between two calls are counted too, and each only once. With 3,
// 2, 1 queued newest first at 0.1 s each, a first call for buffer 2 returns 0.2 and leaves 3.
F64 MagicalQuillon::advancetime(S32 buffer, bool* missing)
{
   MutexLock guard(mutex);
   if (buffer == lastBuffer)
      return 0.0;
   lastBuffer = buffer;
   // The oldest record of the buffer: the last one in the newest-first list.
   Record** oldestLink = nullptr;
   for (Record** link = &list; *link; link = &(*link)->next)
      if ((*link)->buffer == buffer)
         oldestLink = link;
   if (!oldestLink)
   {
      // A caller that passes the flag does the reporting itself, which lets getTime print after it
      // has let go of the lock.
      if (missing)
         *missing = true;
      else
         Con::warnf("MagicalQuillon::advancetime - no last occurrence for buffer %d found!", buffer);
      return 0.0;
   }
   F64 seconds = 0.0;
   Record* record = *oldestLink;
   *oldestLink = nullptr;
   // The tail cut off above moves record by record to the free list. The next pointer is read
   // first because it is overwritten on the way.
   while (record)
   {
      Record* next = record->next;
      seconds += record->seconds;
      record->next = freeList;
      freeList = record;
      recordCount--;
      record = next;
   }
   // With no record in use the memory blocks can go back. The free list points into those blocks,
   // so it must be emptied with them.
   if (!recordCount)
   {
      records.freeBlocks();
      freeList = nullptr;
      list = nullptr;
   }
   return seconds;
}

void MagicalQuillon::reset()
{
   MutexLock guard(mutex);
   records.freeBlocks();
   freeList = nullptr;
   list = nullptr;
   recordCount = 0;
   // -1 is also what getTime passes when no buffer plays, so a clock read right after a reset adds
   // nothing and reports nothing missing.
   lastBuffer = -1;
}

//--- the player --------------------------------------------------------------------------------

const AudioSourceDescription& TheoraTexture::getDefaultDescription()
{
   return kDefaultDescription;
}

TheoraTexture::TheoraTexture() : mFrameMutex(Mutex::createMutex()), mReportMutex(Mutex::createMutex())
{
   // The Ogg and Vorbis states are only zeroed here; the open flags say later which of them hold
   // memory. The info and comment structures are initialised at once, so that openStream and
   // release can clear them at any time.
   std::memset(&mSyncState, 0, sizeof(mSyncState));
   std::memset(&mPage, 0, sizeof(mPage));
   std::memset(&mTheoraStream, 0, sizeof(mTheoraStream));
   std::memset(&mVorbisStream, 0, sizeof(mVorbisStream));
   std::memset(&mVorbisDsp, 0, sizeof(mVorbisDsp));
   std::memset(&mVorbisBlock, 0, sizeof(mVorbisBlock));
   th_info_init(&mTheoraInfo);
   th_comment_init(&mTheoraComment);
   vorbis_info_init(&mVorbisInfo);
   vorbis_comment_init(&mVorbisComment);
}

TheoraTexture::TheoraTexture(const char* path, bool play, const AudioSourceDescription* desc) : TheoraTexture()
{
   setFile(path, play, false, desc);
}

TheoraTexture::~TheoraTexture()
{
   // Ends the decode thread first, so that nothing else uses the structures and mutexes destroyed
   // below. release leaves the Theora structures initialised again, which makes clearing them once
   // more valid.
   release(false);
   th_info_clear(&mTheoraInfo);
   th_comment_clear(&mTheoraComment);
   vorbis_comment_clear(&mVorbisComment);
   vorbis_info_clear(&mVorbisInfo);
   flushReports();
   Mutex::destroyMutex(mFrameMutex);
   Mutex::destroyMutex(mReportMutex);
}

// Prints a console line, or keeps it for the main thread when called from another one. Level 2 is
// an error, 1 a warning, anything else plain text; longer text is cut at 511 characters.
void TheoraTexture::report(S32 level, const char* format, ...)
{
   char text[512];
   va_list args;
   va_start(args, format);
   std::vsnprintf(text, sizeof(text), format, args);
   va_end(args);
   if (Con::isMainThread())
   {
      // Lines kept earlier come out first, so that the console shows them in the order they were
      // reported.
      flushReports();
      if (level == 2)
         Con::errorf("%s", text);
      else if (level == 1)
         Con::warnf("%s", text);
      else
         Con::printf("%s", text);
      return;
   }
   MutexLock guard(mReportMutex);
   // At most 64 lines are kept until the next flush; further ones are dropped, which bounds the
   // memory a damaged file can use by causing endless reports.
   if (mReports.size() < 64)
      mReports.emplace_back(level, text);
}

void TheoraTexture::flushReports()
{
   if (!Con::isMainThread())
      return;
   std::vector<std::pair<S32, std::string>> reports;
   {
      MutexLock guard(mReportMutex);
      // Taken over in one swap and printed without the lock, so the decode thread does not wait
      // for the console.
      reports.swap(mReports);
   }
   for (const auto& [level, text] : reports)
   {
      if (level == 2)
         Con::errorf("%s", text.c_str());
      else if (level == 1)
         Con::warnf("%s", text.c_str());
      else
         Con::printf("%s", text.c_str());
   }
}

bool TheoraTexture::setFile(const char* path, bool play, bool keepReady, const AudioSourceDescription* desc)
{
   // A decode thread that ended by itself has cleared mPlaying but leaves mThread set, so both are
   // tested.
   if (mPlaying.load() || mThread)
      stopThread();
   if (mReady)
      release(keepReady);
   Stream* stream = (path && *path && gResourceManager) ? gResourceManager->openStream(path) : nullptr;
   mTimer.reset();
   if (!stream)
   {
      Con::errorf("TheoraTexture::setFile - Theora file '%s' not found.", path ? path : "");
      return false;
   }
   return openStream(stream, true, path, play, desc);
}

// Takes ownership of the stream: it is marked as not coming from the resource manager, and
// closeStream deletes it.
bool TheoraTexture::setStream(Stream* stream, const char* name, bool play, bool keepReady,
                              const AudioSourceDescription* desc)
{
   if (mPlaying.load() || mThread)
      stopThread();
   if (mReady)
      release(keepReady);
   mTimer.reset();
   if (!stream)
      return false;
   return openStream(stream, false, name, play, desc);
}

// Common end of setFile and setStream: reads the headers, checks the picture, sets up the
// decoders, the sound and the frame buffers, and starts the thread if asked. Failure in the Theora
// part releases everything and returns false; failure in the sound only leaves the video silent.
bool TheoraTexture::openStream(Stream* stream, bool fromResources, const char* name, bool play,
                               const AudioSourceDescription* desc)
{
   mStream = stream;
   mStreamFromResources = fromResources;
   Con::printf("TheoraTexture - Loading file '%s'", name ? name : "");
   ogg_sync_init(&mSyncState);
   mSyncOpen = true;
   // Header parsing adds to these structures, so what an earlier file left in them is cleared
   // before they are initialised anew.
   th_comment_clear(&mTheoraComment);
   th_info_clear(&mTheoraInfo);
   th_comment_init(&mTheoraComment);
   th_info_init(&mTheoraInfo);
   vorbis_comment_clear(&mVorbisComment);
   vorbis_info_clear(&mVorbisInfo);
   vorbis_comment_init(&mVorbisComment);
   vorbis_info_init(&mVorbisInfo);

   bool ok = parseHeaders();
   if (ok)
   {
      const th_info& info = mTheoraInfo;
      // convertPicture indexes the planes from pic_x and pic_y without tests of its own, so the
      // picture must lie within the frame here. A zero side would break the scaling, and a zero
      // denominator the frame rate printed below.
      if (!info.pic_width || !info.pic_height || info.frame_width > MaxFrameSide || info.frame_height > MaxFrameSide ||
          info.pic_x + info.pic_width > info.frame_width || info.pic_y + info.pic_height > info.frame_height ||
          !info.fps_numerator || !info.fps_denominator)
      {
         Con::errorf("TheoraTexture::setFile - picture %ux%u in a %ux%u frame is out of range (at most %u).",
                     info.pic_width, info.pic_height, info.frame_width, info.frame_height, MaxFrameSide);
         ok = false;
      }
   }
   if (ok)
   {
      mTheoraState = th_decode_alloc(&mTheoraInfo, mTheoraSetup);
      ok = mTheoraState != nullptr;
   }
   // The setup data is needed only to allocate the decoder, so it is freed whether or not that
   // worked.
   if (mTheoraSetup)
   {
      th_setup_free(mTheoraSetup);
      mTheoraSetup = nullptr;
   }
   if (!ok)
   {
      release(false);
      Con::errorf("TheoraTexture::setFile - Failed to parse Ogg headers");
      return false;
   }

   Con::printf("   Ogg logical stream %x is Theora %dx%d %.02f fps video", U32(mTheoraStream.serialno),
               mTheoraInfo.frame_width, mTheoraInfo.frame_height,
               F64(mTheoraInfo.fps_numerator) / F64(mTheoraInfo.fps_denominator));
   Con::printf("      - Frame content is %dx%d with offset (%d,%d).", mTheoraInfo.pic_width, mTheoraInfo.pic_height,
               mTheoraInfo.pic_x, mTheoraInfo.pic_y);

   // More than two channels would be queued as stereo and play as noise.
   if (mHasAudio && (mVorbisInfo.channels < 1 || mVorbisInfo.channels > 2 || mVorbisInfo.rate < 1))
      clearVorbis();
   if (mHasAudio)
   {
      vorbis_synthesis_init(&mVorbisDsp, &mVorbisInfo);
      vorbis_block_init(&mVorbisDsp, &mVorbisBlock);
      mVorbisSynthesisOpen = true;
      Con::printf("   Ogg logical stream %x is Vorbis %d channel %d Hz audio.", U32(mVorbisStream.serialno),
                  mVorbisInfo.channels, S32(mVorbisInfo.rate));
      if (!createAudio(desc))
         clearVorbis();
   }

   // Sized before mReady is set and the thread starts, since the thread fills these buffers from
   // its first frame on.
   createVideoBitmap();
   mReady = true;
   return play ? startThread() : true;
}

// Drops the sound and leaves the player a silent one; safe to repeat because the flags guard each
// part. The block goes before the synthesis state it belongs to, and the info structure, which
// that state refers to, after both.
void TheoraTexture::clearVorbis()
{
   if (mVorbisSynthesisOpen)
   {
      vorbis_block_clear(&mVorbisBlock);
      vorbis_dsp_clear(&mVorbisDsp);
      mVorbisSynthesisOpen = false;
   }
   if (mVorbisStreamOpen)
   {
      ogg_stream_clear(&mVorbisStream);
      mVorbisStreamOpen = false;
   }
   vorbis_comment_clear(&mVorbisComment);
   vorbis_info_clear(&mVorbisInfo);
   vorbis_comment_init(&mVorbisComment);
   vorbis_info_init(&mVorbisInfo);
   mHasAudio = false;
}

// Moves the next piece of the file into the Ogg sync buffer and returns its size, at most ReadSize
// and less at the end of the file. At the end or on a failed read it returns 0 and sets
// mEndOfFile, after which further calls return 0 without touching the stream.
U32 TheoraTexture::bufferData()
{
   if (!mStream || mEndOfFile)
      return 0;
   const U32 size = mStream->getStreamSize();
   const U32 at = mStream->getPosition();
   const U32 count = at < size ? (size - at < ReadSize ? size - at : ReadSize) : 0;
   if (!count)
   {
      mEndOfFile = true;
      return 0;
   }
   char* buffer = ogg_sync_buffer(&mSyncState, long(count));
   if (!buffer || !mStream->read(count, buffer))
   {
      mEndOfFile = true;
      return 0;
   }
   ogg_sync_wrote(&mSyncState, long(count));
   // The running total is what parseHeaderPackets compares with MaxHeaderBytes.
   mBytesRead += count;
   return count;
}

// The page is offered to both streams without looking at its serial number: libogg refuses a page
// that belongs to another stream, so pages of dropped streams vanish here.
void TheoraTexture::queuePage()
{
   if (mTheoraStreamOpen)
      ogg_stream_pagein(&mTheoraStream, &mPage);
   if (mHasAudio && mVorbisStreamOpen)
      ogg_stream_pagein(&mVorbisStream, &mPage);
}

// Queues one more page and returns true, or false when the file has no more. The page may belong
// to the other stream, so callers try for a packet again and come back if there is still none. A
// negative result means bytes were skipped, and the loop simply goes on.
bool TheoraTexture::demandData()
{
   // Reads on until a page is whole: pages reach about 64 KB, more than one read.
   for (;;)
   {
      const int result = ogg_sync_pageout(&mSyncState, &mPage);
      if (result > 0)
      {
         queuePage();
         return true;
      }
      if (result == 0 && !bufferData())
         return false;
   }
}

// Finds the Theora and Vorbis streams among the start pages, reading each page into a trial stream
// and letting the codecs judge its first packet. The accepted packets count as the first of three
// headers, and parseHeaderPackets fetches the others.
bool TheoraTexture::parseHeaders()
{
   mHasAudio = false;
   mEndOfFile = false;
   mBytesRead = 0;
   mStream->setPosition(0);
   S32 theoraHeaders = 0, vorbisHeaders = 0;

   // The beginning-of-stream pages, each within one read of ReadSize bytes: a read that leaves no
   // page whole ends the search.
   auto takePage = [this]()
   {
      int result;
      while ((result = ogg_sync_pageout(&mSyncState, &mPage)) < 0)
         ; // bytes skipped to find a page's start
      return result > 0;
   };
   U32 startPages = 0;
   bool searching = true;
   while (searching)
   {
      // Pages already read are taken before reading on: stopping at a short file's end would lose its sound.
      if (!takePage() && (!bufferData() || !takePage()))
         break;
      // The first page that does not begin a stream ends the start pages. It already carries data,
      // perhaps the next headers, so it is queued and not lost.
      if (!ogg_page_bos(&mPage))
      {
         queuePage();
         break;
      }
      if (++startPages > MaxStartPages)
         break;
      ogg_stream_state test;
      ogg_stream_init(&test, ogg_page_serialno(&mPage));
      ogg_stream_pagein(&test, &mPage);
      ogg_packet packet;
      const bool gotPacket = ogg_stream_packetout(&test, &packet) == 1;
      if (gotPacket && !mTheoraStreamOpen &&
          th_decode_headerin(&mTheoraInfo, &mTheoraComment, &mTheoraSetup, &packet) > 0)
      {
         // The copy takes over the memory of the trial stream, so test is not cleared here; a
         // stream that neither codec accepts is cleared below.
         std::memcpy(&mTheoraStream, &test, sizeof(test));
         mTheoraStreamOpen = true;
         theoraHeaders = 1;
      }
      else if (gotPacket && !mVorbisStreamOpen &&
               vorbis_synthesis_headerin(&mVorbisInfo, &mVorbisComment, &packet) == 0)
      {
         std::memcpy(&mVorbisStream, &test, sizeof(test));
         mVorbisStreamOpen = true;
         mHasAudio = true;
         vorbisHeaders = 1;
      }
      else
         ogg_stream_clear(&test);
      // With one of each found, the search stops. Start pages of further streams are then handled
      // by queuePage, which matches them to neither stream.
      searching = !(mTheoraStreamOpen && mVorbisStreamOpen);
   }
   if (!mTheoraStreamOpen)
   {
      Con::errorf("TheoraTexture::parseHeaders - No theora stream headers found.");
      return false;
   }
   return parseHeaderPackets(theoraHeaders, vorbisHeaders);
}

// Brings both header counts to three. Each round empties the packets already queued for the
// streams, then takes one more page, reading from the file when no whole page is left. A damaged
// header in either stream fails the whole file.
bool TheoraTexture::parseHeaderPackets(S32& theoraHeaders, S32& vorbisHeaders)
{
   ogg_packet packet;
   while (theoraHeaders < 3 || (mHasAudio && vorbisHeaders < 3))
   {
      int result;
      // A result of 0 means that the stream needs another page; the count in the condition keeps
      // the first data packet from being taken as a header.
      while (theoraHeaders < 3 && (result = ogg_stream_packetout(&mTheoraStream, &packet)) != 0)
      {
         if (result < 0)
         {
            Con::errorf("TheoraPlayer::parseHeaders - Error parsing Theora stream headers; corrupt stream? "
                        "(nothing read?)");
            return false;
         }
         if (th_decode_headerin(&mTheoraInfo, &mTheoraComment, &mTheoraSetup, &packet) <= 0)
         {
            Con::errorf("TheoraPlayer::parseHeaders - Error parsing Theora stream headers; corrupt stream?  "
                        "(failed to decode)");
            return false;
         }
         theoraHeaders++;
      }
      while (mHasAudio && vorbisHeaders < 3 && (result = ogg_stream_packetout(&mVorbisStream, &packet)) != 0)
      {
         if (result < 0)
         {
            Con::errorf("Error parsing vorbis stream headers; corrupt stream? (nothing read?)");
            return false;
         }
         if (vorbis_synthesis_headerin(&mVorbisInfo, &mVorbisComment, &packet) != 0)
         {
            Con::errorf("Error parsing Vorbis stream headers; corrupt stream? (bad synthesis_headerin)");
            return false;
         }
         vorbisHeaders++;
      }
      // Tested before another page is asked for: a short file whose last page completes the
      // headers would otherwise fail as ended.
      if (theoraHeaders >= 3 && (!mHasAudio || vorbisHeaders >= 3))
         break;
      const int page = ogg_sync_pageout(&mSyncState, &mPage);
      if (page > 0)
         queuePage();
      else if (page == 0 && (mBytesRead >= MaxHeaderBytes || !bufferData()))
      {
         Con::errorf("TheoraTexture::parseHeaders - End of file while searching for codec headers.");
         return false;
      }
   }
   return true;
}

// Creates the streaming source that readyAudio fills. A false return makes openStream drop the
// sound.
bool TheoraTexture::createAudio(const AudioSourceDescription* desc)
{
   mTimer.reset();
   AudioSourceDescription description = desc ? *desc : kDefaultDescription;
   description.isStreaming = true;
   description.isLooping = false;
   const AudioHandle handle = alxCreateSource(&description, "oggMixedStream");
   if (!handle)
   {
      Con::errorf("Could not alxCreateSource for oggMixedStream.\n");
      return false;
   }
   mAudioSource = dynamic_cast<OggMixedStreamSource*>(alxFindStreamSource(handle));
   // The handle may lead to another kind of stream source; that one is stopped again so that it
   // does not stay behind without an owner.
   if (!mAudioSource)
   {
      alxStop(handle);
      Con::errorf("Could not find oggMixedStreamSource ptr.");
      return false;
   }
   mAudioHandle = handle;
   return true;
}

// Sets the picture size and clears the pixels. Stride and rows count pixels, padding included: 640
// x 360 becomes 641 x 361, which is 925604 bytes.
void TheoraTexture::Frame::resize(U32 w, U32 h)
{
   width = w;
   height = h;
   stride = paddedSide(w);
   rows = paddedSide(h);
   bytes.assign(size_t(stride) * rows * 4, 0);
}

// Prepares the three frame buffers and the texture for a new video. The colour tables are built
// here too, so the first decoded frame does not have to wait for them.
void TheoraTexture::createVideoBitmap()
{
   (void)colourTables();
   mPictureWidth = mTheoraInfo.pic_width;
   mPictureHeight = mTheoraInfo.pic_height;
   {
      MutexLock guard(mFrameMutex);
      for (Frame* frame : { &mBackFrame, &mSharedFrame, &mFrontFrame })
         frame->resize(mPictureWidth, mPictureHeight);
      // Keeps refresh from uploading a buffer that no frame has been drawn into yet.
      mFrameFresh = false;
   }
   // A texture of the right size is kept, along with its GL storage.
   if (mTexture && mTexture.getWidth() == mPictureWidth && mTexture.getHeight() == mPictureHeight)
      return;
   createTexture(mPictureWidth, mPictureHeight);
}

void TheoraTexture::createTexture(U32 width, U32 height)
{
   mTexture = TextureHandle();
   // GL may give the new texture the name of the old one, so the remembered name is cleared;
   // otherwise refresh would skip allocating its storage.
   mTextureFormatName = 0;
   if (TextureManager::isCreated())
   {
      // Without alpha, so that it is drawn without blending.
      GBitmap* bitmap = new GBitmap(width, height, false, RGB);
      std::memset(bitmap->getWritableBits(), 0, size_t(width) * height * 3);
      mTexture = TextureHandle(nullptr, bitmap, true);
   }
}

// Both sides are packed into one value, so that the decode thread never sees a new width with an
// old height: 640 x 360 is stored as 640 << 16 | 360 = 41943400. The limit keeps the height within
// the low 16 bits. Zero, set by a side of 0 or less, means drawing at the video's own size.
void TheoraTexture::setDisplaySize(S32 width, S32 height)
{
   if (width <= 0 || height <= 0)
      mDisplaySize = 0;
   else
      mDisplaySize = std::min(U32(width), MaxFrameSide) << 16 | std::min(U32(height), MaxFrameSide);
}

// Starts the decode thread if the player is ready and has none, and returns whether a thread
// object exists. After a run that ended by itself that object is still there, so stopThread has to
// come before a new start.
bool TheoraTexture::startThread()
{
   if (mReady && !mPlaying.load() && !mThread)
   {
      // Set here, not by the thread, so that a stop or a clock read right after the start sees
      // the new run.
      mTimer.lock();
      mCurrentTime = 0.0f;
      mStartTick = Platform::getRealMilliseconds();
      mAudioOver = false;
      mTimer.unlock();
      // Set before the thread is created, because decodeLoop leaves at once when it finds the flag
      // cleared.
      mPlaying = true;
      mThread = new Thread(&TheoraTexture::threadEntry, this, true);
   }
   return mThread != nullptr;
}

void TheoraTexture::stopThread()
{
   // The flag goes first: it is what makes decodeLoop leave its loop and its waits. The thread's
   // last reports are printed at the end.
   mPlaying = false;
   delete mThread;
   mThread = nullptr;
   flushReports();
}

void TheoraTexture::closeStream()
{
   if (!mStream)
      return;
   // A stream from the resource manager has to go back to it; one passed to setStream belongs to
   // the player and is deleted.
   if (mStreamFromResources && gResourceManager)
      gResourceManager->closeStream(mStream);
   else
      delete mStream;
   mStream = nullptr;
}

// Frees everything opened for the file, going by the open flags, so it also works on a half-opened
// or empty player. With keepReady the player goes on counting as ready while the next file is
// opened.
void TheoraTexture::release(bool keepReady)
{
   // Must come first: the running thread uses every structure freed below.
   stopThread();
   // decodeLoop takes the handle with the same exchange when it ends, so only one of the two gets
   // it and the source is stopped once.
   if (const AudioHandle handle = mAudioHandle.exchange(0))
      alxStop(handle);
   mAudioSource = nullptr;
   mTimer.reset();
   if (mHasAudio || mVorbisStreamOpen || mVorbisSynthesisOpen)
      clearVorbis();
   if (mTheoraState)
   {
      th_decode_free(mTheoraState);
      mTheoraState = nullptr;
   }
   if (mTheoraSetup)
   {
      th_setup_free(mTheoraSetup);
      mTheoraSetup = nullptr;
   }
   if (mTheoraStreamOpen)
   {
      ogg_stream_clear(&mTheoraStream);
      mTheoraStreamOpen = false;
   }
   th_comment_clear(&mTheoraComment);
   th_info_clear(&mTheoraInfo);
   th_comment_init(&mTheoraComment);
   th_info_init(&mTheoraInfo);
   if (mSyncOpen)
   {
      ogg_sync_clear(&mSyncState);
      mSyncOpen = false;
   }
   closeStream();
   if (!keepReady)
      mReady = false;
}

void TheoraTexture::threadEntry(void* player)
{
   static_cast<TheoraTexture*>(player)->decodeLoop();
}

// Body of the decode thread. Each round fills the free sound buffers, decodes up to a frame worth
// showing, waits for its time and draws it. It ends when mPlaying is cleared, or when the picture
// has ended and any sound has played out.
void TheoraTexture::decodeLoop()
{
   bool audioActive = mHasAudio;
   bool videoActive = true;
   F32 lastFrameTime = 0.0f, nextFrameTime = 0.0f;
   bool audioStarted = false;
   while (mPlaying.load())
   {
      if (audioActive)
         audioActive = readyAudio();
      // The sound counts as over only when its data has run out and the source has stopped. A
      // source that merely ran dry while data remains does not switch the clock.
      if (mHasAudio && !audioActive && audioStarted && !mAudioOver && !alxIsPlaying(mAudioHandle.load()))
         audioEnded();
      if (videoActive)
         videoActive = readyVideo(lastFrameTime, nextFrameTime);
      // The sound queued when the decoding ends plays out first: stopped then, its last seconds
      // would be lost.
      if (!videoActive && (!audioActive && (!mHasAudio || mAudioOver)))
         break;
      // Started only after the first round has queued sound and decoded a frame, so that the
      // source has something to play and picture and sound begin together.
      if (mHasAudio && !audioStarted)
      {
         alxPlay(mAudioHandle.load());
         audioStarted = true;
      }
      // With a frame due at 1.00 and the clock at 0.96 this sleeps about 20 times. The short steps
      // let a stop through quickly, and the limit of 500, about a second, keeps a clock that
      // stands still from holding the thread for good.
      for (U32 i = 0; i < 500 && mPlaying.load() && F64(nextFrameTime) - F64(getTime()) >= 0.0; i++)
         Platform::sleep(2);
      // After the picture only the sound is fed: no frame time to wait for, so a short rest.
      if (!videoActive)
         Platform::sleep(10);
      drawFrame();
      lastFrameTime = getTime();
   }
   if (mHasAudio)
   {
      alxStop(mAudioHandle.exchange(0));
      mTimer.reset();
   }
   mAudioSource = nullptr;
   mPlaying = false;
}

// The clock runs on the tick count from here: stopped with the sound, a longer picture would crawl at a frame a second.
void TheoraTexture::audioEnded()
{
   // Read before mAudioOver is set, since from then on getTime counts from mAudioEndTime. If the
   // sound ends at 12.5 s, a call 40 ms later returns 12.54, so the time does not jump at the
   // change.
   const F64 now = getTime();
   mTimer.lock();
   mAudioOver = true;
   mAudioEndTime = now;
   mAudioEndTick = Platform::getRealMilliseconds();
   mTimer.unlock();
}

// Returns the playback time in seconds. Without sound it is the time since the start. With sound
// it follows the buffers as they play and so moves in steps of a buffer, and after the sound's end
// it runs on ticks again. Both threads may call it; a call can move the clock forward, but each
// record is added only once.
F32 TheoraTexture::getTime()
{
   flushReports();
   if (!mHasAudio)
   {
      mTimer.lock();
      const F64 time = (Platform::getRealMilliseconds() - mStartTick) * 0.001;
      mTimer.unlock();
      return F32(time);
   }
   S32 buffer = -1;
   if (const AudioHandle handle = mAudioHandle.load())
   {
      // The audio lock covers finding the source and asking it, so that both see the same source.
      // It is released before the timer's lock is taken; the two are not held together here.
      Audio::lock();
      if (alxFindStreamSource(handle))
         buffer = S32(alxGetStreamPlayingBuffer(handle));
      Audio::unlock();
   }
   bool missing = false;
   mTimer.lock();
   F64 time;
   if (mAudioOver)
      time = mAudioEndTime + (Platform::getRealMilliseconds() - mAudioEndTick) * 0.001;
   else
   {
      mCurrentTime = F32(mCurrentTime + mTimer.advancetime(buffer, &missing));
      time = mCurrentTime;
   }
   mTimer.unlock();
   if (missing)
      report(1, "MagicalQuillon::advancetime - no last occurrence for buffer %d found!", buffer);
   return F32(time);
}

// Decodes until a frame is worth showing and returns its time in nextFrameTime, or returns false
// when the file has no more packets. Late frames are decoded but not shown, since later frames
// build on them.
bool TheoraTexture::readyVideo(F32 lastFrameTime, F32& nextFrameTime)
{
   PROFILE_SCOPE("TheoraTexture_readyVideo");
   ogg_packet packet;
   for (;;)
   {
      const int result = ogg_stream_packetout(&mTheoraStream, &packet);
      if (result == 0)
      {
         if (!demandData())
            return false;
         continue;
      }
      if (result < 0)
         continue;
      ogg_int64_t granule = 0;
      if (th_decode_packetin(mTheoraState, &packet, &granule) < 0)
         continue;
      nextFrameTime = F32(th_granule_time(mTheoraState, granule));
      const F32 now = getTime();
      // At clock 2.00 a frame for 1.96 is late and skipped. If the last drawing was at 0.95, more
      // than a second ago, it is shown all the same, so that a slow machine still sees the picture
      // move.
      if (nextFrameTime - now >= 0.0f || now - lastFrameTime >= 1.0f)
         return true;
   }
}

// Decodes and draws the next frame on the calling thread, without regard to the clock. Refused
// while a thread object exists, because the thread alone may use the decoder state.
bool TheoraTexture::decodeNextFrame()
{
   if (!mReady || mThread)
      return false;
   ogg_packet packet;
   for (;;)
   {
      const int result = ogg_stream_packetout(&mTheoraStream, &packet);
      if (result == 0)
      {
         if (!demandData())
            return false;
         continue;
      }
      if (result < 0)
         continue;
      ogg_int64_t granule = 0;
      if (th_decode_packetin(mTheoraState, &packet, &granule) < 0)
         continue;
      drawFrame();
      return true;
   }
}

// Fills every free buffer of the source with decoded sound. True means all buffers are full for
// now; false means there is no source or no more data, and decodeLoop then stops calling it.
bool TheoraTexture::readyAudio()
{
   PROFILE_SCOPE("TheoraTexture_readyAudio");
   if (!mAudioSource)
      return false;
   const S32 channels = mVorbisInfo.channels;
   mConvertBuffer.resize(MaxConvertSamples);
   for (;;)
   {
      const U32 buffer = mAudioSource->takeFreeBuffer();
      if (!buffer)
         return true;
      float** pcm = nullptr;
      int frames;
      // Samples left in the decoder are used first; packets are fed in only when it has none. A
      // packet may yield no samples, so the loop asks again after each one, and damaged packets
      // are passed over.
      while ((frames = vorbis_synthesis_pcmout(&mVorbisDsp, &pcm)) <= 0)
      {
         ogg_packet packet;
         const int result = ogg_stream_packetout(&mVorbisStream, &packet);
         if (result == 0)
         {
            if (!demandData())
               return false;
            continue;
         }
         if (result > 0 && vorbis_synthesis(&mVorbisBlock, &packet) == 0)
            vorbis_synthesis_blockin(&mVorbisDsp, &mVorbisBlock);
      }
      // The conversion buffer counts single samples, so stereo gets half as many frames. Frames
      // beyond the limit stay in the decoder, because only count frames are marked as read below.
      const S32 maxFrames = S32(MaxConvertSamples) / channels;
      const S32 count = frames < maxFrames ? frames : maxFrames;
      for (S32 f = 0; f < count; f++)
         for (S32 c = 0; c < channels; c++)
         {
            // Decoded samples can exceed the range -1 to 1: 1.2 gives 39320, which is held to
            // 32767 instead of wrapping to a negative value.
            S32 value = S32(pcm[c][f] * 32767.0f);
            value = value > 32767 ? 32767 : value < -32768 ? -32768 : value;
            mConvertBuffer[size_t(f * channels + c)] = S16(value);
         }
      vorbis_synthesis_read(&mVorbisDsp, count);
      Audio::lock();
      AL::alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, mConvertBuffer.data(),
                       ALsizei(count * channels * 2), ALsizei(mVorbisInfo.rate));
      Audio::unlock();
      // Recorded before the buffer is queued: once queued it may play at once, and a clock read
      // from the main thread must find its record. 1024 frames at 44100 Hz add about 0.023 s.
      mTimer.postBuffer(S32(buffer), F64(count) / F64(mVorbisInfo.rate));
      mAudioSource->queueBuffer(buffer);
   }
}

// Writes the visible picture of the decoded frame as BGRA, with the output stride counted in
// pixels. If the decoder gives no picture, the output stays as it was.
void TheoraTexture::convertPicture(U8* out, U32 stride)
{
   th_ycbcr_buffer planes;
   if (th_decode_ycbcr_out(mTheoraState, planes) != 0)
      return;
   const ColourTables& t = colourTables();
   // The chroma planes may be half as wide, half as high or full size, depending on the pixel
   // format. With halved width, picture column 3 at pic_x 8 is frame column 11 and uses chroma
   // column 5.
   const U32 xShift = planes[1].width < planes[0].width ? 1 : 0;
   const U32 yShift = planes[1].height < planes[0].height ? 1 : 0;
   const U32 px = mTheoraInfo.pic_x, py = mTheoraInfo.pic_y;
   for (U32 row = 0; row < mPictureHeight; row++)
   {
      const U32 y = py + row;
      // The signed offset matters because libtheora allows a negative stride, for planes stored
      // bottom row first.
      const U8* luma = planes[0].data + ptrdiff_t(y) * planes[0].stride;
      const U8* u = planes[1].data + ptrdiff_t(y >> yShift) * planes[1].stride;
      const U8* v = planes[2].data + ptrdiff_t(y >> yShift) * planes[2].stride;
      U8* pixel = out + size_t(row) * stride * 4;
      for (U32 col = 0; col < mPictureWidth; col++)
      {
         const U32 x = px + col;
         const S32 l = t.luma[luma[x]];
         const U8 cu = u[x >> xShift], cv = v[x >> xShift];
         *pixel++ = t.clamped(l + t.blueU[cu]);
         *pixel++ = t.clamped(l - (t.greenU[cu] + t.greenV[cv]));
         *pixel++ = t.clamped(l + t.redV[cv]);
         *pixel++ = 255;
      }
   }
}

namespace
{
   /// For each output position, the two source positions and the weight of the second (0..256),
   /// sampling at pixel centres with the edges clamped, as GL's linear filter does.
   void bilinearTaps(U32 from, U32 to, std::vector<U32>& first, std::vector<U32>& weight)
   {
      first.resize(to);
      weight.resize(to);
      for (U32 i = 0; i < to; i++)
      {
         // Going from 2 to 4 pixels, output 1 samples at 1.5 * 2 / 4 - 0.5 = 0.25, so first is 0
         // and weight 64. Output 0 would fall at -0.25 and is held at 0; output 3 would fall at
         // 1.25 and is held at 1.
         const F32 at = std::clamp((F32(i) + 0.5f) * F32(from) / F32(to) - 0.5f, 0.0f, F32(from - 1));
         first[i] = U32(at);
         weight[i] = U32((at - F32(first[i])) * 256.0f + 0.5f);
      }
   }

   /// Scales BGRA rows of `from` (stride `fromStride`) into `to` (stride `toStride`).
   void scaleBilinear(const U8* from, U32 fromWidth, U32 fromHeight, U32 fromStride, U8* to, U32 toWidth, U32 toHeight,
                      U32 toStride)
   {
      std::vector<U32> xs, xw, ys, yw;
      bilinearTaps(fromWidth, toWidth, xs, xw);
      bilinearTaps(fromHeight, toHeight, ys, yw);
      for (U32 y = 0; y < toHeight; y++)
      {
         const U8* row0 = from + size_t(ys[y]) * fromStride * 4;
         // The second row, like the second column below, is limited to the last one, since first
         // can already be the last position.
         const U8* row1 = from + size_t(std::min(ys[y] + 1, fromHeight - 1)) * fromStride * 4;
         const U32 wy = yw[y];
         U8* out = to + size_t(y) * toStride * 4;
         for (U32 x = 0; x < toWidth; x++, out += 4)
         {
            const U32 a = xs[x] * 4, b = std::min(xs[x] + 1, fromWidth - 1) * 4, wx = xw[x];
            for (U32 c = 0; c < 3; c++)
            {
               const U32 top = row0[a + c] * (256 - wx) + row0[b + c] * wx;
               const U32 bottom = row1[a + c] * (256 - wx) + row1[b + c] * wx;
               // The two weights multiply to 65536, hence the shift by 16 with half added for
               // rounding. The largest sum, 255 * 65536 + 32768, fits in 32 bits and gives 255
               // again.
               out[c] = U8((top * (256 - wy) + bottom * wy + (1u << 15)) >> 16);
            }
            out[3] = 255;
         }
      }
   }

   /// Repeats the last column and row into the frame's padding.
   void repeatEdges(U8* bytes, U32 width, U32 height, U32 stride, U32 rows)
   {
      if (stride > width)
         for (U32 y = 0; y < height; y++)
         {
            U8* row = bytes + size_t(y) * stride * 4;
            std::memcpy(row + width * 4, row + (width - 1) * 4, 4);
         }
      // Done after the columns and over the whole stride, so that the corner pixel of the padding
      // is filled as well.
      if (rows > height)
         std::memcpy(bytes + size_t(height) * stride * 4, bytes + size_t(height - 1) * stride * 4, size_t(stride) * 4);
   }
}

// Turns the decoder's current picture into a finished frame in the back buffer and hands it over.
// Runs on the decode thread, or on the caller of decodeNextFrame when there is no thread.
void TheoraTexture::drawFrame()
{
   const U32 display = mDisplaySize.load();
   U32 width = display ? display >> 16 : mPictureWidth;
   U32 height = display ? display & 0xFFFF : mPictureHeight;
   // Checked for every frame: the display size may have changed, and the swap below may have
   // brought back a buffer of an older size.
   if (mBackFrame.width != width || mBackFrame.height != height)
      mBackFrame.resize(width, height);
   if (width == mPictureWidth && height == mPictureHeight)
      convertPicture(mBackFrame.bytes.data(), mBackFrame.stride);
   else
   {
      mScaleSource.resize(size_t(mPictureWidth) * mPictureHeight * 4);
      convertPicture(mScaleSource.data(), mPictureWidth);
      scaleBilinear(mScaleSource.data(), mPictureWidth, mPictureHeight, mPictureWidth, mBackFrame.bytes.data(), width,
                    height, mBackFrame.stride);
   }
   repeatEdges(mBackFrame.bytes.data(), width, height, mBackFrame.stride, mBackFrame.rows);
   MutexLock guard(mFrameMutex);
   // A shared frame that the main thread has not fetched yet comes back as the next back buffer,
   // so the main thread gets the newest frame and the decoder never waits for it to catch up.
   std::swap(mBackFrame, mSharedFrame);
   mFrameFresh = true;
}

// Copies the newest frame as tightly packed RGB without the padding; width and height may be null.
// The lock is held throughout, so a handover by the decode thread waits, and mFrameFresh stays set
// so that refresh still uploads the frame.
void TheoraTexture::copyFrame(std::vector<U8>& rgb, U32* width, U32* height)
{
   MutexLock guard(mFrameMutex);
   const Frame& newest = mFrameFresh ? mSharedFrame : mFrontFrame;
   if (width)
      *width = newest.width;
   if (height)
      *height = newest.height;
   rgb.resize(size_t(newest.width) * newest.height * 3);
   U8* out = rgb.data();
   for (U32 row = 0; row < newest.height; row++)
   {
      const U8* in = newest.bytes.data() + size_t(row) * newest.stride * 4;
      for (U32 col = 0; col < newest.width; col++, in += 4)
      {
         *out++ = in[2];
         *out++ = in[1];
         *out++ = in[0];
      }
   }
}

// Uploads the newest frame to the texture, or does nothing when none has arrived since the last
// call. After the swap the front buffer belongs to the main thread alone, so the upload runs
// without the lock.
void TheoraTexture::refresh()
{
   flushReports();
   {
      MutexLock guard(mFrameMutex);
      if (!mFrameFresh)
         return;
      std::swap(mSharedFrame, mFrontFrame);
      mFrameFresh = false;
   }
   if (!mFrontFrame.width || !mFrontFrame.height)
      return;
   if (mTexture && (mTexture.getWidth() != mFrontFrame.width || mTexture.getHeight() != mFrontFrame.height))
      createTexture(mFrontFrame.width, mFrontFrame.height);
   const U32 name = mTexture ? mTexture.getGLName() : 0;
   if (!name || !TextureManager::isGLWorkAllowed())
      return;
   glBindTexture(GL_TEXTURE_2D, name);
   const TextureObject* object = mTexture.getObject();
   // The first upload to a texture allocates its storage anew at the full, possibly padded,
   // texture size. Resetting the remembered filter makes the block below set it for the new
   // texture.
   if (mTextureFormatName != name)
   {
      // Storage in the frames' own byte order, so that each frame is copied in, not converted.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, GLsizei(object->textureWidth), GLsizei(object->textureHeight), 0, GL_BGRA,
                   GL_UNSIGNED_BYTE, nullptr);
      mTextureFormatName = name;
      mTextureFilter = 0;
   }
   // Frames scaled to the display size are drawn pixel for pixel, which needs no filtering.
   const S32 filter = mDisplaySize.load() ? GL_NEAREST : GL_LINEAR;
   if (mTextureFilter != filter)
   {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
      mTextureFilter = filter;
   }
   glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
   // The upload takes the whole stride and all rows, so the rows follow each other without gaps
   // and the repeated edge reaches the texture, where linear filtering may read it.
   glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(std::min(mFrontFrame.stride, object->textureWidth)),
                   GLsizei(std::min(mFrontFrame.rows, object->textureHeight)), GL_BGRA, GL_UNSIGNED_BYTE,
                   mFrontFrame.bytes.data());
}

U32 TheoraTexture::getGLName()
{
   // Fetches the newest frame first, so a caller that binds the name itself draws the current
   // picture.
   refresh();
   return mTexture.getGLName();
}
