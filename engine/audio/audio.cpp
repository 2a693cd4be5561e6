// The audio layer: driver start and stop, handles on the 16 source slots, loop records, scoring,
// stealing and restarts, the listener, the channels and the periodic update.
//
// One recursive lock guards the whole state: every entry point below takes it, since the video
// decoder thread plays, stops and feeds its stream while the main thread runs the rest.
#include "audio/audio.h"

#include <AL/efx-presets.h>
#include <AL/efx.h>

#include <algorithm>
#include <cmath>

#include "audio/audioBuffer.h"
#include "audio/audioDataBlocks.h"
#include "audio/audioStreamSource.h"
#include "audio/openAL.h"
#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "platform/conOutput.h"
#include "platform/platformMutex.h"
#include "platform/platformTimer.h"

namespace
{
   // Plays sounds through a small set of OpenAL sources, each described by one index, the slot,
   // into the parallel gSource arrays. A handle names a sound and not a slot: the bits under
   // Compare identify it, and flag bits say whether it loops, streams or has yet to start.
   // alxCreateSource takes a slot, stealing the lowest-scored one if need be, and alxPlay then
   // starts it. Looping buffers and streams also have a record that outlives the slot, so one that
   // loses its source can wait in a culled list. alxUpdate, to be called regularly, frees ended
   // slots, rescores the sounds and restarts waiting ones.
   StaticMutex gAudioLock;

   // Holds the lock for a scope, so the many early returns below all release it. Copying is ruled
   // out because each copy would unlock once more than was locked.
   class AudioLock
   {
   public:
      AudioLock() { gAudioLock.lock(); }
      ~AudioLock() { gAudioLock.unlock(); }
      AudioLock(const AudioLock&) = delete;
      AudioLock& operator=(const AudioLock&) = delete;
   };

   /// A looping buffer sound's settings, kept while it has no source so it can restart.
   struct LoopRecord
   {
      // Carries the same identifying bits as the slot's handle while the loop has one. Its
      // NotStarted flag is set while the loop has no running source.
      U32 mHandle = 0;
      // This reference keeps the buffer available while no source is using it.
      Resource<AudioBuffer> mBuffer;
      AudioSourceDescription mDescription{};
      AudioSampleEnvironment* mSampleEnvironment = nullptr;
      Point3F mPosition{ 0, 0, 0 };
      Point3F mDirection{ 0, 1, 0 };
      F32 mPitch = 1.0f;
      // Decides who gets a source first. It is refreshed by alxUpdateScores only while the loop is
      // flagged as not started.
      F32 mScore = 0.0f;
      // When the loop last had its source stolen, in milliseconds of Audio::getTime. It is 0 for a
      // loop that never lost one, so such a loop has no delay counted from a steal.
      U32 mCullTime = 0;

      // Brings a record back to its defaults before it enters the pool. takeLoopRecord hands out
      // pooled records as they are, so a leftover buffer or cull time would pass to the next loop.
      void reset()
      {
         mHandle = 0;
         mBuffer = Resource<AudioBuffer>();
         mDescription = AudioSourceDescription{};
         mSampleEnvironment = nullptr;
         mPosition.set(0, 0, 0);
         mDirection.set(0, 1, 0);
         mPitch = 1.0f;
         mScore = 0.0f;
         mCullTime = 0;
      }
   };

   // One past the last index, so it can never be mistaken for a real slot.
   constexpr U32 NoSlot = Audio::MaxSources;

   // The driver.
   ALCdevice* gDevice = nullptr;
   // Non-null exactly while the driver counts as started.
   ALCcontext* gContext = nullptr;
   // The number of sources alxInit obtained. Shutdown leaves it alone, and alxRegenerateSources
   // asks for this many again.
   U32 gRequestedSources = Audio::MaxSources;
   // How many slots have an OpenAL source behind them; 0 while the driver is down, which turns the
   // loops over slots into no-ops.
   U32 gSourceCount = 0;

   // The slots: only the first gSourceCount are used.
   U32 gSourceHandles[Audio::MaxSources] = {};
   // Source names stay with their slot when sounds come and go. A slot is free when its entry in
   // gSourceHandles is 0, whatever the other arrays still hold.
   ALuint gSourceNames[Audio::MaxSources] = {};
   // Keeps a playing buffer referenced. Entries stay empty for streams, which feed their source
   // themselves.
   Resource<AudioBuffer> gSourceBuffers[Audio::MaxSources];
   // How audible each sound is: volume, channel and distance multiplied. The lowest one is the
   // first to be stolen.
   F32 gSourceScores[Audio::MaxSources] = {};
   // The sound's own linear volume without the channel's share, so the gain can be worked out
   // again when the channel changes.
   F32 gSourceVolumes[Audio::MaxSources] = {};
   S32 gSourceChannels[Audio::MaxSources] = {};
   AudioSampleEnvironment* gSourceSampleEnvironments[Audio::MaxSources] = {};

   F32 gChannelVolumes[Audio::NumChannels] = { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                               1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
   // The number part of the handle given out last, without flags.
   U32 gLastHandle = 0;

   // Holds each live loop, with or without a source, and together with the pool it owns the
   // records. The two lists after it only point to some of the same records, so an entry must
   // leave them before its record is pooled.
   Vector<LoopRecord*> gLoopList;
   // Loops that have no source and were never played. They wait for alxPlay and are not restarted
   // on their own.
   Vector<LoopRecord*> gInactiveLoopList;
   // Loops that should be sounding but have no running source; alxLoopingUpdate restarts them from
   // here.
   Vector<LoopRecord*> gCulledLoopList;
   // Cleared records for reuse, found in no other list. They are deleted only at shutdown.
   Vector<LoopRecord*> gLoopRecordPool;
   // Streams are split over three lists as the loops are, but a stopped stream is deleted rather
   // than pooled.
   Vector<AudioStreamSource*> gStreamList;
   Vector<AudioStreamSource*> gInactiveStreamList;
   Vector<AudioStreamSource*> gCulledStreamList;

   bool gEnvironmentalOn = false;
   // Points to the caller's object, which is not owned here.
   const AudioEnvironment* gEnvironment = nullptr;
   // Replaces the platform timer when set; null means the real time.
   U32 (*gClock)() = nullptr;

   // Gain for a linear volume in steps of 1/128: entry 32 (a quarter) is 0.053 and entry 64 (a
   // half) is 0.123. The values must keep rising, because alxGainToLinear searches them by
   // halving.
   const F32 gGainCurve[128] = {
      0.000f, 0.001f, 0.002f, 0.003f, 0.004f, 0.005f, 0.010f, 0.011f, 0.012f, 0.013f, 0.014f, 0.015f, 0.016f,
      0.020f, 0.021f, 0.022f, 0.023f, 0.024f, 0.025f, 0.030f, 0.031f, 0.032f, 0.033f, 0.034f, 0.040f, 0.041f,
      0.042f, 0.043f, 0.044f, 0.050f, 0.051f, 0.052f, 0.053f, 0.054f, 0.060f, 0.061f, 0.062f, 0.063f, 0.064f,
      0.070f, 0.071f, 0.072f, 0.073f, 0.080f, 0.081f, 0.082f, 0.083f, 0.084f, 0.090f, 0.091f, 0.092f, 0.093f,
      0.094f, 0.100f, 0.101f, 0.102f, 0.103f, 0.110f, 0.111f, 0.112f, 0.113f, 0.120f, 0.121f, 0.122f, 0.123f,
      0.124f, 0.130f, 0.131f, 0.132f, 0.140f, 0.141f, 0.142f, 0.143f, 0.150f, 0.151f, 0.152f, 0.160f, 0.161f,
      0.162f, 0.170f, 0.171f, 0.172f, 0.180f, 0.181f, 0.190f, 0.191f, 0.192f, 0.200f, 0.201f, 0.210f, 0.211f,
      0.220f, 0.221f, 0.230f, 0.231f, 0.240f, 0.250f, 0.251f, 0.260f, 0.270f, 0.271f, 0.280f, 0.290f, 0.300f,
      0.301f, 0.310f, 0.320f, 0.330f, 0.340f, 0.350f, 0.360f, 0.370f, 0.380f, 0.390f, 0.400f, 0.410f, 0.430f,
      0.500f, 0.600f, 0.650f, 0.700f, 0.750f, 0.800f, 0.850f, 0.900f, 0.950f, 0.970f, 0.990f,
   };

   // An absent item is ignored, so callers need not check first. Only the list entry goes; the
   // object itself is left to the caller.
   template <class T> void removeFrom(Vector<T*>& list, T* item)
   {
      const S32 index = list.find_next(item);
      if (index >= 0)
         list.erase_fast(U32(index));
   }

   template <class T> bool contains(const Vector<T*>& list, T* item)
   {
      return list.find_next(item) >= 0;
   }

   // The exclusive or leaves a bit wherever the two handles differ, and the mask then drops the
   // flags. A handle given to a caller at creation therefore still matches after the flags inside
   // have changed.
   bool sameSound(U32 a, U32 b)
   {
      return ((a ^ b) & AudioHandleBits::Compare) == 0;
   }

   U32 findSlot(AudioHandle handle)
   {
      // A zero handle stands for no sound and is refused before the search.
      if (!handle)
         return NoSlot;
      for (U32 i = 0; i < gSourceCount; i++)
         if (gSourceHandles[i] && sameSound(gSourceHandles[i], handle))
            return i;
      return NoSlot;
   }

   // The looping flag has to be present in the handle passed in: without it the list is not
   // searched, whatever the number. The same number under another kind of handle thus finds no
   // loop.
   LoopRecord* findLoop(AudioHandle handle)
   {
      if (!(handle & AudioHandleBits::Looping))
         return nullptr;
      for (LoopRecord* record : gLoopList)
         if (sameSound(record->mHandle, handle))
            return record;
      return nullptr;
   }

   // Works as findLoop does, with the streaming flag as the condition.
   AudioStreamSource* findStream(AudioHandle handle)
   {
      if (!(handle & AudioHandleBits::Streaming))
         return nullptr;
      for (AudioStreamSource* stream : gStreamList)
         if (sameSound(stream->mHandle, handle))
            return stream;
      return nullptr;
   }

   AudioHandle alxGetNewHandle()
   {
      // The mask makes the counter wrap inside the identifying bits. When nothing is left after
      // the step it becomes 1, because 0 marks a free slot.
      gLastHandle = (gLastHandle + 1) & AudioHandleBits::Compare;
      if (gLastHandle == 0)
         gLastHandle = 1;
      return gLastHandle;
   }

   // A pooled record was reset when it was put there. The caller has to add the result to
   // gLoopList, the list through which stopping and shutdown find it.
   LoopRecord* takeLoopRecord()
   {
      if (gLoopRecordPool.empty())
         return new LoopRecord;
      LoopRecord* record = gLoopRecordPool.last();
      gLoopRecordPool.pop_back();
      return record;
   }

   // Clears the bookkeeping only. The OpenAL source is not stopped, so a caller freeing a running
   // one stops it first. The old score stays until alxUpdateScores sets it to zero.
   void freeSlot(U32 slot)
   {
      gSourceHandles[slot] = 0;
      gSourceSampleEnvironments[slot] = nullptr;
      gSourceBuffers[slot] = Resource<AudioBuffer>();
   }

   Point3F listenerPosition()
   {
      Point3F p(0, 0, 0);
      AL::alGetListener3f(AL_POSITION, &p.x, &p.y, &p.z);
      return p;
   }

   F32 distanceBetween(const Point3F& a, const Point3F& b)
   {
      // Positions within 0.01 of each other on all three axes count as the same point, since 0.01
      // squared is the 0.0001 tested here.
      const Point3F d = a - b;
      if (d.x * d.x <= 0.0001f && d.y * d.y <= 0.0001f && d.z * d.z <= 0.0001f)
         return 0.0f;
      return d.len();
   }

   /// The linear fall-off of the scores: 1 inside the reference distance, 0 at the maximum.
   F32 falloff(F32 distance, F32 referenceDistance, F32 maxDistance)
   {
      // A distance that is no number would make the score, kept and compared, no number too.
      if (std::isnan(referenceDistance) || std::isnan(maxDistance))
         return 0.0f;
      // Tested before the division. Once the distance is below the maximum, a distance above the
      // reference means the maximum is above the reference too, so the divisor is positive even
      // for descriptions with the two swapped.
      if (distance >= maxDistance)
         return 0.0f;
      // Without an end to the fall-off, inf over inf would be NaN: nothing fades.
      if (std::isinf(maxDistance))
         return 1.0f;
      // With a reference of 10 and a maximum of 110, a distance of 60 gives (110 - 60) / 100 =
      // 0.5.
      if (distance > referenceDistance)
         return (maxDistance - distance) / (maxDistance - referenceDistance);
      return 1.0f;
   }

   // A channel number outside the table counts as silent and never indexes the array.
   F32 channelVolume(S32 channel)
   {
      return channel >= 0 && channel < S32(Audio::NumChannels) ? gChannelVolumes[channel] : 0.0f;
   }

   // The matrix is stored by rows, so elements 3, 7 and 11 are the translation column and 1, 5 and
   // 9 the y axis. Without a transform the outputs keep what they had, which for a fresh loop
   // record are its defaults.
   void setTransformPosition(const MatrixF* transform, Point3F& position, Point3F& direction)
   {
      if (!transform)
         return;
      position.set((*transform)[3], (*transform)[7], (*transform)[11]);
      direction.set((*transform)[1], (*transform)[5], (*transform)[9]);
   }

   // Sets up a slot's source for a buffer sound. The source was probably used by another sound
   // before, so looping, pitch, cone and distances are written even at their usual values. A null
   // transform means a sound at the listener.
   void alxSetupSource(ALuint source, U32 buffer, const AudioSourceDescription& desc, const MatrixF* transform)
   {
      AL::alSourcei(source, AL_BUFFER, ALint(buffer));
      // Channel and own volume are multiplied on the linear scale and only then put through the
      // curve; multiplying two gains from the curve would give another loudness.
      AL::alSourcef(source, AL_GAIN, alxLinearToGain(channelVolume(desc.type) * desc.volume));
      AL::alSourcei(source, AL_LOOPING, desc.isLooping ? AL_TRUE : AL_FALSE);
      AL::alSourcef(source, AL_PITCH, 1.0f);
      AL::alSourcei(source, AL_CONE_INNER_ANGLE, desc.coneInsideAngle);
      AL::alSourcei(source, AL_CONE_OUTER_ANGLE, desc.coneOutsideAngle);
      AL::alSourcef(source, AL_CONE_OUTER_GAIN, desc.coneOutsideVolume);
      if (transform)
      {
         AL::alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
         AL::alSource3f(source, AL_POSITION, (*transform)[3], (*transform)[7], (*transform)[11]);
         // The cone points along the description's vector; the rotation part of the transform is
         // not used here.
         AL::alSource3f(source, AL_DIRECTION, desc.coneVector.x, desc.coneVector.y, desc.coneVector.z);
      }
      else
      {
         // The position is now measured from the listener, one unit away, so the sound moves along
         // with it and does not fade as it walks.
         AL::alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
         AL::alSource3f(source, AL_POSITION, 0.0f, 0.0f, 1.0f);
      }
      AL::alSourcef(source, AL_REFERENCE_DISTANCE, desc.referenceDistance);
      AL::alSourcef(source, AL_MAX_DISTANCE, desc.maxDistance);
   }

   // The stream's source, description and position must be filled in before this call, since they
   // are read from it. Buffer and looping are not set here: the stream supplies its own data and
   // repeats itself.
   void alxSetupStreamSource(AudioStreamSource* stream)
   {
      const ALuint source = stream->mSource;
      const AudioSourceDescription& desc = stream->mDescription;
      stream->initStream();
      AL::alSourcef(source, AL_GAIN, alxLinearToGain(channelVolume(desc.type) * desc.volume));
      AL::alSourcef(source, AL_PITCH, 1.0f);
      AL::alSourcei(source, AL_CONE_INNER_ANGLE, desc.coneInsideAngle);
      AL::alSourcei(source, AL_CONE_OUTER_ANGLE, desc.coneOutsideAngle);
      AL::alSourcef(source, AL_CONE_OUTER_GAIN, desc.coneOutsideVolume);
      if (desc.is3D)
      {
         AL::alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
         AL::alSource3f(source, AL_POSITION, stream->mPosition.x, stream->mPosition.y, stream->mPosition.z);
         AL::alSource3f(source, AL_DIRECTION, desc.coneVector.x, desc.coneVector.y, desc.coneVector.z);
      }
      else
      {
         // The stored position is overwritten as well, so it agrees with what the source is given.
         stream->mPosition.set(0, 0, 1.0f);
         AL::alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
         AL::alSource3f(source, AL_POSITION, 0.0f, 0.0f, 1.0f);
      }
      AL::alSourcef(source, AL_REFERENCE_DISTANCE, desc.referenceDistance);
      AL::alSourcef(source, AL_MAX_DISTANCE, desc.maxDistance);
   }

   /// Stops a slot's source and frees the slot (the first half of stealing).
   void releaseSlotForSteal(U32 slot)
   {
      const U32 handle = gSourceHandles[slot];
      // Read before the flags change below. It decides where the sound waits: one never played
      // goes to the inactive list until alxPlay, one that was sounding goes to the culled list and
      // comes back by itself.
      const bool neverStarted = handle & AudioHandleBits::NotStarted;
      if (handle & AudioHandleBits::Looping)
      {
         if (LoopRecord* record = findLoop(handle))
         {
            if (neverStarted)
               gInactiveLoopList.push_back(record);
            else
            {
               // The restart copies this handle into a slot and calls alxPlay, which starts only
               // sounds carrying this flag. Without it the loop would hold a slot in silence.
               record->mHandle |= AudioHandleBits::NotStarted;
               // Starts the delay during which the loop cannot return, so two sounds of similar
               // score do not take a source from each other at each update.
               record->mCullTime = Audio::getTime();
               gCulledLoopList.push_back(record);
            }
         }
      }
      if (handle & AudioHandleBits::Streaming)
      {
         if (AudioStreamSource* stream = findStream(handle))
         {
            if (neverStarted)
               gInactiveStreamList.push_back(stream);
            else
            {
               stream->mHandle |= AudioHandleBits::NotStarted;
               // The stream lets go of its source before another sound takes it over.
               stream->freeStream();
               stream->mCullTime = Audio::getTime();
               gCulledStreamList.push_back(stream);
            }
         }
      }
      // A sound that is neither a loop nor a stream has no record, so for it this stop is the end
      // and its handle stops being valid.
      AL::alSourceStop(gSourceNames[slot]);
      gSourceHandles[slot] = 0;
      gSourceBuffers[slot] = Resource<AudioBuffer>();
   }

   // The same product as the slot scores in alxUpdateScores, so waiting and sounding sounds can be
   // compared. Volume 0.8 at a fall-off of 0.5 on a full channel scores 0.4.
   F32 parkedScore(const AudioSourceDescription& desc, const Point3F& position, const Point3F& listener)
   {
      F32 score = desc.volume;
      if (desc.is3D)
         score *= falloff(distanceBetween(position, listener), desc.referenceDistance, desc.maxDistance);
      return score * channelVolume(desc.type);
   }

   bool parkedLongEnough(U32 cullTime, U32 now)
   {
      // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10
      // is 0x20, or 32 ms.
      return now - cullTime >= Audio::RestartDelay;
   }

   // Declared ahead because driver start, shutdown and source creation come before the
   // environmental section that defines them.
   void startEffects();
   void stopEffects();
   void applyEnvironment();
   void alxSetSourceEnvironment(U32 slot);
}

//--- gain curve and distance -------------------------------------------------------------------

F32 alxLinearToGain(F32 linear)
{
   // Written as a negated comparison so that NaN also ends here, instead of reaching the
   // conversion to an index.
   if (!(linear > 0.0f))
      return 0.0f;
   if (linear >= 1.0f)
      return 1.0f;
   // The volume picks its entry by truncation: 0.5 * 128 is 64, giving 0.123, and 0.999 * 128 is
   // 127 after truncation, giving 0.99.
   return gGainCurve[std::min<S32>(S32(linear * 128.0f), 127)];
}

// The inverse of alxLinearToGain by halving the table. The answer is an entry's index over 128, so
// a volume that went through the curve comes back rounded down to a 128th.
F32 alxGainToLinear(F32 gain)
{
   if (!(gain > 0.0f))
      return 0.0f;
   if (gain >= 1.0f)
      return 1.0f;
   // The search starts at entry 64 without testing it for equality and would end one entry lower,
   // so an exact half is answered here.
   if (gain == gGainCurve[64])
      return 0.5f;
   // While the search runs, the entry at low is below the gain or low is 0, and the entry at high
   // is not below it or high is 128.
   S32 index = 64, low = 0, high = 128, mid = 64;
   for (;;)
   {
      if (gGainCurve[index] < gain)
         low = index;
      else
         high = index;
      mid = low + (high - low) / 2;
      // Ends on an exact entry, or when the midpoint repeats because the bracket is one wide. For
      // 0.053, entry 64 is too high, the midpoint becomes 32 and matches, so the result is 32 /
      // 128 = 0.25. A gain between two entries gives the lower one.
      if (mid == index || gGainCurve[std::min(mid, 127)] == gain)
         break;
      index = mid;
   }
   return F32(mid) / 128.0f;
}

F32 alxDistanceVolume(const AudioSourceDescription& desc, const Point3F& position)
{
   // Distance part only: neither the description's volume nor its channel is counted, so the
   // caller multiplies those in.
   return falloff(distanceBetween(listenerPosition(), position), desc.referenceDistance, desc.maxDistance);
}

//--- state for tests and the clock -------------------------------------------------------------

void Audio::setClock(U32 (*clock)())
{
   // Passing null goes back to the platform timer. Cull times already stored are compared with the
   // new clock.
   gClock = clock;
}

U32 Audio::getTime()
{
   return gClock ? gClock() : Platform::getRealMilliseconds();
}

// Gives callers the same lock the functions here take, so several calls can be made as one step.
// Being recursive, it lets the holder call them; each lock needs its unlock.
void Audio::lock()
{
   gAudioLock.lock();
}

void Audio::unlock()
{
   gAudioLock.unlock();
}

U32 Audio::getSourceCount()
{
   return gSourceCount;
}

U32 Audio::getLoopListSize()
{
   return gLoopList.size();
}

U32 Audio::getCulledLoopCount()
{
   return gCulledLoopList.size();
}

U32 Audio::getInactiveLoopCount()
{
   return gInactiveLoopList.size();
}

U32 Audio::getLoopPoolSize()
{
   return gLoopRecordPool.size();
}

U32 Audio::getStreamListSize()
{
   return gStreamList.size();
}

// The handle comes with its internal flags, unlike the one alxCreateSource returns. An index past
// the table gives 0, the same answer as a free slot.
U32 Audio::getSlotHandle(U32 slot)
{
   return slot < Audio::MaxSources ? gSourceHandles[slot] : 0;
}

// The next new handle is the one after this number, so a number near the top makes the counter
// wrap at once.
void Audio::setLastHandleNumber(U32 number)
{
   AudioLock lock;
   gLastHandle = number & 0x0FFFFFFF;
}

F32 Audio::getSlotScore(U32 slot)
{
   return slot < Audio::MaxSources ? gSourceScores[slot] : 0.0f;
}

//--- driver ------------------------------------------------------------------------------------

bool alxIsDriverStarted()
{
   return gContext != nullptr;
}

bool alxInit()
{
   AudioLock lock;
   // Anything from an earlier start goes first, so starting twice does not leak a context or mix
   // old slots with new sources. On the first start there is nothing to undo.
   OpenALShutdownDriver();
   if (!OpenAL::load())
      return false;
   gDevice = AL::alcOpenDevice(nullptr);
   if (!gDevice)
      return false;
   gContext = AL::alcCreateContext(gDevice, nullptr);
   if (!gContext)
      return false;
   AL::alcMakeContextCurrent(gContext);
   // Drops an error left by the steps above, which the loop below would otherwise take for its
   // own.
   AL::alGetError();

   // A failed request creates no sources at all, so the count goes down by one until the driver
   // agrees. A device with room for 12 is asked for 16, 15, 14, 13 and then 12.
   U32 count = Audio::MaxSources;
   for (;;)
   {
      AL::alGenSources(ALsizei(count), gSourceNames);
      if (AL::alGetError() == AL_NO_ERROR)
         break;
      // Not a single source could be made: everything opened so far is closed again, and the
      // driver counts as not started.
      if (--count == 0)
      {
         OpenALShutdownDriver();
         return false;
      }
   }
   gSourceCount = count;
   gRequestedSources = count;
   for (U32 i = 0; i < Audio::MaxSources; i++)
      freeSlot(i);
   // A start sets all channels back to full volume, so volumes chosen before it have to be set
   // again afterwards.
   for (F32& volume : gChannelVolumes)
      volume = 1.0f;
   gEnvironmentalOn = false;
   gEnvironment = nullptr;

   AL::alGetError();
   AL::alEnable(AL_DISTANCE_MODEL);
   // This model makes sounds fainter with distance but never quite silent. alxUpdateMaxDistance
   // adds the cut at the maximum distance.
   AL::alDistanceModel(AL_INVERSE_DISTANCE);
   alxListenerf(AL_GAIN_LINEAR, 1.0f);
   // The effect functions are looked up through the current context, so this has to follow its
   // creation.
   startEffects();
   return true;
}

// Takes everything down in the reverse order of use: sounds, effects, buffers, sources, context,
// device and then the library. OpenAL calls are guarded by a count, a pointer or a flag, so it can
// also run after a start that got only halfway, or with nothing started.
void OpenALShutdownDriver()
{
   AudioLock lock;
   // Moves the loop records into the pool, which the loop below then empties, and deletes the
   // streams while their sources still exist.
   alxStopAll();
   stopEffects();
   // Records still held let go of their buffers while the context exists, so that a buffer nobody
   // else holds is purged and its OpenAL buffer deleted now.
   for (Vector<LoopRecord*>* list : { &gLoopList, &gLoopRecordPool })
   {
      for (S32 i = S32(list->size()) - 1; i >= 0; i--)
      {
         (*list)[i]->mBuffer.purge();
         delete (*list)[i];
      }
      list->clear();
   }
   // These lists only pointed to records that have just been deleted, so they are emptied without
   // deleting anything.
   gInactiveLoopList.clear();
   gCulledLoopList.clear();
   for (U32 i = 0; i < Audio::MaxSources; i++)
      gSourceBuffers[i].purge();
   if (gSourceCount)
      AL::alDeleteSources(ALsizei(gSourceCount), gSourceNames);
   for (U32 i = 0; i < Audio::MaxSources; i++)
   {
      gSourceNames[i] = 0;
      gSourceHandles[i] = 0;
   }
   gSourceCount = 0;
   if (gContext)
   {
      // The context is made non-current first, since one that is still current must not be
      // destroyed.
      AL::alcMakeContextCurrent(nullptr);
      AL::alcDestroyContext(gContext);
      gContext = nullptr;
   }
   if (gDevice)
   {
      AL::alcCloseDevice(gDevice);
      gDevice = nullptr;
   }
   OpenAL::unload();
}

// Creates as many sources as the last alxInit got and marks the slots free. Loop and stream
// records are left as they are, and the old source names are overwritten without being deleted.
bool alxRegenerateSources()
{
   AudioLock lock;
   gSourceCount = gRequestedSources;
   AL::alGenSources(ALsizei(gSourceCount), gSourceNames);
   for (U32 i = 0; i < Audio::MaxSources; i++)
      freeSlot(i);
   // Profiles marked for preloading have their OpenAL buffers requested now, so the first play
   // need not wait for that.
   if (SimGroup* group = Sim::getDataBlockGroup())
   {
      for (SimObject* object : *group)
      {
         AudioProfile* profile = dynamic_cast<AudioProfile*>(object);
         if (!profile || !profile->mPreload)
            continue;
         Resource<AudioBuffer> buffer = AudioBuffer::find(profile->mFilename);
         if (AudioBuffer* instance = buffer.getObject())
            instance->getALBuffer();
      }
   }
   return true;
}

// Only forgets the names and makes no OpenAL call, which suits names that no longer refer to
// anything.
void alxForgetSourceNames()
{
   AudioLock lock;
   for (ALuint& name : gSourceNames)
      name = 0;
}

//--- creation and playing ----------------------------------------------------------------------

AudioHandle alxCreateSource(const AudioSourceDescription* desc, const char* fileName, const MatrixF* transform,
                            AudioSampleEnvironment* sampleEnvironment)
{
   // Prepares a sound without starting it and returns its handle, or NULL_AUDIOHANDLE when it is
   // refused. The score computed first decides whether it gets a source. A buffer loop without one
   // is still accepted and waits; one-shots and streams are turned down.
   AudioLock lock;
   if (!gContext || !desc || !fileName || !fileName[0])
      return NULL_AUDIOHANDLE;

   // Starts as the description's volume and is multiplied by distance and channel below, which
   // makes it the sound's score.
   F32 volume = desc->volume;
   if (transform && desc->is3D)
      volume *= alxDistanceVolume(*desc, Point3F((*transform)[3], (*transform)[7], (*transform)[11]));
   // Checked before the type is used as an index into the channel volumes.
   if (desc->type < 0 || desc->type >= S32(Audio::NumChannels))
      return NULL_AUDIOHANDLE;
   // A one-shot nobody can hear now would be over before it could matter, so it is dropped early.
   // Loops may become audible later and are kept.
   const bool oneShot = !desc->isLooping && !desc->isStreaming;
   if (oneShot && gChannelVolumes[desc->type] == 0.0f)
      return NULL_AUDIOHANDLE;
   volume *= gChannelVolumes[desc->type];
   // The negated comparison also drops a volume that is not a number. Volume 0.8 at a fall-off of
   // 0.05 scores 0.04 and is not played.
   if (oneShot && !(volume > 0.05f))
      return NULL_AUDIOHANDLE;

   U32 slot = NoSlot;
   // At or below the limit no slot is even looked for, so a faint loop is parked and does not push
   // out another sound.
   if (volume > 0.05f && !alxFindFreeSource(&slot))
   {
      // The stored scores date from the last update, so they are brought up to now before one is
      // chosen to be stolen. Waiting sounds play no part in that choice and are skipped.
      alxUpdateScores(true);
      if (!alxCullSource(&slot, volume))
         slot = NoSlot;
   }

   if (slot == NoSlot)
   {
      if (!desc->isLooping || desc->isStreaming)
         return NULL_AUDIOHANDLE;
      // The buffer is loaded even though nothing plays yet: a file that cannot be loaded is
      // refused now, instead of leaving a loop that could never start.
      Resource<AudioBuffer> buffer = AudioBuffer::find(fileName);
      if (buffer.isNull() || !buffer->getALBuffer())
         return NULL_AUDIOHANDLE;
      LoopRecord* record = takeLoopRecord();
      record->mHandle = alxGetNewHandle() | AudioHandleBits::Looping | AudioHandleBits::NotStarted;
      record->mBuffer = buffer;
      record->mDescription = *desc;
      record->mSampleEnvironment = sampleEnvironment;
      record->mScore = volume;
      setTransformPosition(transform, record->mPosition, record->mDirection);
      gLoopList.push_back(record);
      // Waits in the inactive list, since creating a sound must not make it audible; alxPlay moves
      // it on.
      gInactiveLoopList.push_back(record);
      // The internal flags are kept from the caller. The handle still finds the record, because
      // comparison looks only at the identifying bits.
      return record->mHandle & ~AudioHandleBits::Hidden;
   }

   AL::alGetError();
   Resource<AudioBuffer> buffer;
   U32 alBuffer = 0;
   if (!desc->isStreaming)
   {
      buffer = AudioBuffer::find(fileName);
      // Nothing has been written to the slot yet, so a slot just stolen simply stays free when the
      // buffer fails.
      if (buffer.isNull() || !(alBuffer = buffer->getALBuffer()))
         return NULL_AUDIOHANDLE;
   }

   // From here on the slot counts as taken, so a later failure has to free it.
   gSourceHandles[slot] = alxGetNewHandle() | AudioHandleBits::NotStarted;
   gSourceChannels[slot] = desc->type;
   if (!desc->isStreaming)
      gSourceBuffers[slot] = buffer;
   gSourceScores[slot] = volume;
   gSourceSampleEnvironments[slot] = sampleEnvironment;
   // Stored without channel and distance, unlike the score above, because later gain changes
   // multiply the channel in again.
   gSourceVolumes[slot] = desc->volume;

   // A stream is set up further down, once its object exists. A sound that is not 3D is placed at
   // the listener even if a transform came with it.
   if (!desc->isStreaming)
      alxSetupSource(gSourceNames[slot], alBuffer, *desc, desc->is3D ? transform : nullptr);
   if (gEnvironmentalOn)
      alxSetSourceEnvironment(slot);

   if (desc->isLooping && !desc->isStreaming)
   {
      gSourceHandles[slot] |= AudioHandleBits::Looping;
      // The loop gets its record at creation, while it still has a source, so a later steal only
      // has to move the record to a waiting list.
      LoopRecord* record = takeLoopRecord();
      record->mHandle = gSourceHandles[slot];
      record->mBuffer = buffer;
      record->mDescription = *desc;
      record->mSampleEnvironment = sampleEnvironment;
      record->mScore = volume;
      setTransformPosition(transform, record->mPosition, record->mDirection);
      gLoopList.push_back(record);
   }

   if (desc->isStreaming)
   {
      // A looping stream loops itself: its handle has no looping bit, which belongs to loop records.
      gSourceHandles[slot] |= AudioHandleBits::Streaming | AudioHandleBits::StreamPending;
      AudioStreamSource* stream = createAudioStreamSource(fileName);
      // No stream could be made from the file. The slot was already marked as taken, so it is
      // given back.
      if (!stream)
      {
         freeSlot(slot);
         return NULL_AUDIOHANDLE;
      }
      // Copied with all flags: the updates read the state from the stream's handle, while lookups
      // by slot read the slot's.
      stream->mHandle = gSourceHandles[slot];
      stream->mSource = gSourceNames[slot];
      stream->mDescription = *desc;
      stream->mSampleEnvironment = sampleEnvironment;
      stream->mScore = volume;
      setTransformPosition(transform, stream->mPosition, stream->mDirection);
      // Comes after the assignments above because it reads the source, description and position
      // from the stream.
      alxSetupStreamSource(stream);
      gStreamList.push_back(stream);
   }
   return gSourceHandles[slot] & ~AudioHandleBits::Hidden;
}

AudioHandle alxCreateSourceFromDescription(const AudioDescription* descObject, const char* fileName,
                                           const MatrixF* transform, AudioSampleEnvironment* sampleEnvironment)
{
   if (!descObject)
      return NULL_AUDIOHANDLE;
   return alxCreateSource(&descObject->mDescription, fileName, transform, sampleEnvironment);
}

// A missing profile, description or file name ends in NULL_AUDIOHANDLE on the way down to
// alxCreateSource, so a half-defined profile is silent and does not crash.
AudioHandle alxCreateSourceFromProfile(const AudioProfile* profile, const MatrixF* transform)
{
   if (!profile)
      return NULL_AUDIOHANDLE;
   return alxCreateSourceFromDescription(profile->mDescriptionObject, profile->mFilename, transform,
                                         profile->mSampleEnvironment);
}

// Starts a prepared sound. With a slot, the source plays at once; a second call leaves a running
// sound alone and does not rewind it. Without a slot only loops can be played: they are queued for
// a source, and the handle returned is good even if the loop is not heard yet.
AudioHandle alxPlay(AudioHandle handle)
{
   AudioLock lock;
   const U32 slot = findSlot(handle);
   if (slot != NoSlot)
   {
      if (!(gSourceHandles[slot] & AudioHandleBits::NotStarted))
         return handle;
      // Slot and record drop their flags together. A record left flagged as not started would be
      // treated as waiting while its source plays.
      gSourceHandles[slot] &= ~AudioHandleBits::Hidden;
      if (LoopRecord* record = findLoop(gSourceHandles[slot]))
         record->mHandle &= ~AudioHandleBits::Hidden;
      if (AudioStreamSource* stream = findStream(gSourceHandles[slot]))
         stream->mHandle &= ~AudioHandleBits::Hidden;
      AL::alSourcePlay(gSourceNames[slot]);
      return handle;
   }
   if (!(handle & AudioHandleBits::Looping))
      return NULL_AUDIOHANDLE;
   LoopRecord* record = findLoop(handle);
   if (!record)
      return NULL_AUDIOHANDLE;
   if (contains(gInactiveLoopList, record))
   {
      removeFrom(gInactiveLoopList, record);
      // From now on the loop may restart by itself, so it changes lists. The update called next
      // may start it at once if its score is high enough, its delay is over and a slot can be had.
      gCulledLoopList.push_back(record);
      alxLoopingUpdate();
      return handle;
   }
   if (contains(gCulledLoopList, record))
   {
      alxLoopingUpdate();
      return handle;
   }
   return NULL_AUDIOHANDLE;
}

AudioHandle alxPlayProfile(const AudioProfile* profile, const MatrixF* transform)
{
   AudioLock lock;
   const AudioHandle handle = alxCreateSourceFromProfile(profile, transform);
   return handle ? alxPlay(handle) : NULL_AUDIOHANDLE;
}

// Ends a sound wherever it is: in a slot, waiting or both listed and sounding. Each part is looked
// up separately by the handle, and an unknown handle changes nothing.
void alxStop(AudioHandle handle)
{
   AudioLock lock;
   const U32 slot = findSlot(handle);
   if (slot != NoSlot)
   {
      if (!(gSourceHandles[slot] & AudioHandleBits::NotStarted))
         AL::alSourceStop(gSourceNames[slot]);
      freeSlot(slot);
   }
   if (LoopRecord* record = findLoop(handle))
   {
      if (record->mHandle & AudioHandleBits::NotStarted)
      {
         if (contains(gInactiveLoopList, record))
            removeFrom(gInactiveLoopList, record);
         else
            removeFrom(gCulledLoopList, record);
      }
      // A record whose source stopped on its own may sit in the culled list with its flag set.
      removeFrom(gCulledLoopList, record);
      // Cleared before pooling. The list removal after it goes by pointer, so it does not matter
      // that the handle is already 0.
      record->reset();
      gLoopRecordPool.push_back(record);
      removeFrom(gLoopList, record);
   }
   if (AudioStreamSource* stream = findStream(handle))
   {
      // The stream leaves all its lists before it is deleted, or the next update would follow a
      // pointer to freed memory.
      removeFrom(gInactiveStreamList, stream);
      removeFrom(gCulledStreamList, stream);
      stream->freeStream();
      removeFrom(gStreamList, stream);
      delete stream;
   }
}

// Slots go first, then loops and streams that have no slot. Handles taken from the slots carry
// their type flags, so alxStop also removes the records that belong to them.
void alxStopAll()
{
   AudioLock lock;
   for (S32 i = S32(gSourceCount) - 1; i >= 0; i--)
      if (gSourceHandles[i])
         alxStop(gSourceHandles[i]);
   while (!gLoopList.empty())
   {
      // If a stop removed nothing, the loop would never end, so an unchanged size breaks it off.
      // The streams below are handled the same way.
      const U32 before = gLoopList.size();
      alxStop(gLoopList.last()->mHandle);
      if (gLoopList.size() == before)
         break;
   }
   while (!gStreamList.empty())
   {
      const U32 before = gStreamList.size();
      alxStop(gStreamList.last()->mHandle);
      if (gStreamList.size() == before)
         break;
   }
}

// Asks the source itself. A loop or stream waiting for a source answers false here although
// alxIsValidHandle still accepts it.
bool alxIsPlaying(AudioHandle handle)
{
   AudioLock lock;
   const U32 slot = findSlot(handle);
   if (slot == NoSlot)
      return false;
   ALint state = 0;
   AL::alGetSourcei(gSourceNames[slot], AL_SOURCE_STATE, &state);
   return state == AL_PLAYING;
}

// A handle is valid while its sound is prepared, playing, or kept as a loop or stream record. A
// one-shot that has ended is no longer valid even if alxCloseHandles has not freed its slot yet.
bool alxIsValidHandle(AudioHandle handle)
{
   AudioLock lock;
   if (!handle)
      return false;
   const U32 slot = findSlot(handle);
   if (slot != NoSlot)
   {
      if (gSourceHandles[slot] & AudioHandleBits::NotStarted)
         return true;
      ALint state = 0;
      AL::alGetSourcei(gSourceNames[slot], AL_SOURCE_STATE, &state);
      if (state == AL_PLAYING)
         return true;
   }
   return findLoop(handle) != nullptr || findStream(handle) != nullptr;
}

S32 alxFindSource(AudioHandle handle)
{
   AudioLock lock;
   const U32 slot = findSlot(handle);
   // The result is the OpenAL source name, not the slot index.
   return slot == NoSlot ? -1 : S32(gSourceNames[slot]);
}

// The stream stays owned by this layer and alxStop deletes it, so a caller working with the
// pointer should hold Audio::lock meanwhile.
AudioStreamSource* alxFindStreamSource(AudioHandle handle)
{
   AudioLock lock;
   return findStream(handle);
}

//--- source properties -------------------------------------------------------------------------

void alxSourcef(AudioHandle handle, S32 param, F32 value)
{
   // Changes the source if the sound has one, and the record if there is one, so that a change
   // made while the sound is waiting is not lost.
   AudioLock lock;
   const U32 slot = findSlot(handle);
   if (slot != NoSlot)
   {
      if (param == AL_GAIN)
      {
         // Turned into a linear volume so that both kinds of gain take the path below and have the
         // channel volume applied.
         value = alxGainToLinear(value);
         param = AL_GAIN_LINEAR;
      }
      if (param == AL_GAIN_LINEAR)
      {
         gSourceVolumes[slot] = value;
         // The stored value stays as given; only the product with the channel is limited. A value
         // of 1 on a channel at 0.5 gives 0.5, which the curve turns into a gain of 0.123.
         const F32 linear = std::clamp(channelVolume(gSourceChannels[slot]) * value, 0.0f, 1.0f);
         AL::alSourcef(gSourceNames[slot], AL_GAIN, alxLinearToGain(linear));
      }
      else
         AL::alSourcef(gSourceNames[slot], ALenum(param), value);
   }
   // Mirrors the parameter into the stored settings. Parameters without a field of their own reach
   // only the source.
   auto record = [&](AudioSourceDescription& desc, F32& pitch)
   {
      switch (param)
      {
         case AL_PITCH:
            pitch = value;
            break;
         case AL_GAIN:
            // Reached only without a slot: with one, the parameter was rewritten to AL_GAIN_LINEAR
            // and the value already converted, so it is never converted twice.
            desc.volume = alxGainToLinear(value);
            break;
         case AL_GAIN_LINEAR:
            desc.volume = value;
            break;
         case AL_REFERENCE_DISTANCE:
            desc.referenceDistance = value;
            break;
         case AL_MAX_DISTANCE:
            desc.maxDistance = value;
            break;
         case AL_CONE_OUTER_GAIN:
            desc.coneOutsideVolume = value;
            break;
         default:
            break;
      }
   };
   if (LoopRecord* loop = findLoop(handle))
      record(loop->mDescription, loop->mPitch);
   if (AudioStreamSource* stream = findStream(handle))
      record(stream->mDescription, stream->mPitch);
}

void alxSource3f(AudioHandle handle, S32 param, F32 x, F32 y, F32 z)
{
   const F32 values[3] = { x, y, z };
   alxSourcefv(handle, param, values);
}

void alxSourcefv(AudioHandle handle, S32 param, const F32* values)
{
   // `values` must hold as many floats as OpenAL expects for the parameter; position and direction
   // take three.
   AudioLock lock;
   const U32 slot = findSlot(handle);
   if (slot != NoSlot)
      AL::alSourcefv(gSourceNames[slot], ALenum(param), values);
   // Only position and direction are remembered. Another vector, such as a velocity, goes to the
   // source alone.
   auto record = [&](Point3F& position, Point3F& direction)
   {
      if (param == AL_POSITION)
         position.set(values[0], values[1], values[2]);
      else if (param == AL_DIRECTION)
         direction.set(values[0], values[1], values[2]);
   };
   if (LoopRecord* loop = findLoop(handle))
      record(loop->mPosition, loop->mDirection);
   if (AudioStreamSource* stream = findStream(handle))
      record(stream->mPosition, stream->mDirection);
}

void alxSourcei(AudioHandle handle, S32 param, S32 value)
{
   AudioLock lock;
   const U32 slot = findSlot(handle);
   if (slot != NoSlot)
      AL::alSourcei(gSourceNames[slot], ALenum(param), value);
   // The cone angles are the integer settings kept in the record; other parameters affect only the
   // current source.
   auto record = [&](AudioSourceDescription& desc)
   {
      if (param == AL_CONE_INNER_ANGLE)
         desc.coneInsideAngle = value;
      else if (param == AL_CONE_OUTER_ANGLE)
         desc.coneOutsideAngle = value;
   };
   if (LoopRecord* loop = findLoop(handle))
      record(loop->mDescription);
   if (AudioStreamSource* stream = findStream(handle))
      record(stream->mDescription);
}

void alxSourceTransform(AudioHandle handle, const MatrixF& transform)
{
   // Also moves a sound that has no source: alxUpdateScores works from the stored position, so a
   // parked loop carried towards the listener gains score and can come back.
   AudioLock lock;
   const U32 slot = findSlot(handle);
   if (slot != NoSlot)
   {
      AL::alSource3f(gSourceNames[slot], AL_POSITION, transform[3], transform[7], transform[11]);
      AL::alSource3f(gSourceNames[slot], AL_DIRECTION, -transform[1], -transform[5], -transform[9]);
   }
   if (LoopRecord* loop = findLoop(handle))
      setTransformPosition(&transform, loop->mPosition, loop->mDirection);
   if (AudioStreamSource* stream = findStream(handle))
      setTransformPosition(&transform, stream->mPosition, stream->mDirection);
}

namespace
{
   /// What a parked sound's stored settings answer; false leaves the output untouched.
   bool storedValue(AudioHandle handle, S32 param, F32* out, Point3F* vector)
   {
      // Stays null when neither a loop nor a stream matches, which is how an unknown handle is
      // told from a known one below. Numbers are answered through `out` and points through
      // `vector`; the other of the two is not written.
      const AudioSourceDescription* desc = nullptr;
      F32 pitch = 1.0f;
      const Point3F* position = nullptr;
      const Point3F* direction = nullptr;
      if (LoopRecord* loop = findLoop(handle))
      {
         desc = &loop->mDescription;
         pitch = loop->mPitch;
         position = &loop->mPosition;
         direction = &loop->mDirection;
      }
      else if (AudioStreamSource* stream = findStream(handle))
      {
         desc = &stream->mDescription;
         pitch = stream->mPitch;
         position = &stream->mPosition;
         direction = &stream->mDirection;
      }
      if (!desc)
         return false;
      switch (param)
      {
         case AL_PITCH:
            *out = pitch;
            return true;
         case AL_GAIN:
            *out = alxLinearToGain(desc->volume);
            return true;
         case AL_GAIN_LINEAR:
            *out = desc->volume;
            return true;
         case AL_REFERENCE_DISTANCE:
            *out = desc->referenceDistance;
            return true;
         case AL_MAX_DISTANCE:
            *out = desc->maxDistance;
            return true;
         case AL_CONE_OUTER_GAIN:
            *out = desc->coneOutsideVolume;
            return true;
         case AL_CONE_INNER_ANGLE:
            *out = F32(desc->coneInsideAngle);
            return true;
         case AL_CONE_OUTER_ANGLE:
            *out = F32(desc->coneOutsideAngle);
            return true;
         case AL_LOOPING:
            *out = 1.0f;
            return true;
         case AL_POSITION:
            *vector = *position;
            return true;
         case AL_DIRECTION:
            *vector = *direction;
            return true;
         default:
            return false;
      }
   }
}

void alxGetSourcef(AudioHandle handle, S32 param, F32* value)
{
   AudioLock lock;
   const U32 slot = findSlot(handle);
   if (slot != NoSlot)
   {
      // Volume is answered from the stored value. The source's own gain has the channel multiplied
      // in and is zero beyond the maximum distance, so it would not give back what was set.
      if (param == AL_GAIN)
         *value = alxLinearToGain(gSourceVolumes[slot]);
      else if (param == AL_GAIN_LINEAR)
         *value = gSourceVolumes[slot];
      else
         AL::alGetSourcef(gSourceNames[slot], ALenum(param), value);
      return;
   }
   Point3F unused;
   storedValue(handle, param, value, &unused);
}

void alxGetSource3f(AudioHandle handle, S32 param, F32* x, F32* y, F32* z)
{
   // Starts from the caller's values, so a question that gets no answer hands them back unchanged.
   F32 values[3] = { *x, *y, *z };
   alxGetSourcefv(handle, param, values);
   *x = values[0];
   *y = values[1];
   *z = values[2];
}

void alxGetSourcefv(AudioHandle handle, S32 param, F32* values)
{
   AudioLock lock;
   // Only parameters made of three floats get through, as the callers provide room for exactly
   // that. Velocity is not stored, so without a slot it leaves the values untouched.
   if (param != AL_POSITION && param != AL_DIRECTION && param != AL_VELOCITY)
      return;
   const U32 slot = findSlot(handle);
   if (slot != NoSlot)
   {
      AL::alGetSourcefv(gSourceNames[slot], ALenum(param), values);
      return;
   }
   F32 unused = 0;
   Point3F vector;
   if (storedValue(handle, param, &unused, &vector))
   {
      values[0] = vector.x;
      values[1] = vector.y;
      values[2] = vector.z;
   }
}

void alxGetSourcei(AudioHandle handle, S32 param, S32* value)
{
   AudioLock lock;
   const U32 slot = findSlot(handle);
   if (slot != NoSlot)
   {
      AL::alGetSourcei(gSourceNames[slot], ALenum(param), value);
      return;
   }
   F32 stored = 0;
   Point3F unused;
   // Stored values pass through a float and lose their fraction here. Without an answer the
   // caller's value is left alone.
   if (storedValue(handle, param, &stored, &unused))
      *value = S32(stored);
}

//--- scoring, stealing and restarts ------------------------------------------------------------

bool alxFindFreeSource(U32* slot)
{
   // Picks the lowest free index and only reports it: the slot is taken once the caller writes a
   // handle into it. Without a free one, the output stays as it was.
   AudioLock lock;
   for (U32 i = 0; i < gSourceCount; i++)
      if (!gSourceHandles[i])
      {
         *slot = i;
         return true;
      }
   return false;
}

// Steals the slot with the lowest score below `volume`. With scores of 0.7, 0.3 and 0.2, a sound
// of 0.25 takes the third slot. The callers look for a free slot first and come here only when
// there is none.
bool alxCullSource(U32* slot, F32 volume)
{
   AudioLock lock;
   AL::alGetError();
   U32 best = NoSlot;
   F32 bestScore = volume;
   // Strictly below, so a sound of equal score cannot push another out and equals do not keep
   // trading places.
   for (U32 i = 0; i < gSourceCount; i++)
      if (gSourceScores[i] < bestScore)
      {
         best = i;
         bestScore = gSourceScores[i];
      }
   if (best == NoSlot)
      return false;
   releaseSlotForSteal(best);
   *slot = best;
   return true;
}

void alxUpdateScores(bool slotsOnly)
{
   AudioLock lock;
   const Point3F listener = listenerPosition();
   for (U32 i = 0; i < gSourceCount; i++)
   {
      if (!gSourceHandles[i])
      {
         // A freed slot keeps its old score until here; zero stops it from looking like a sounding
         // one.
         gSourceScores[i] = 0.0f;
         continue;
      }
      F32 score = channelVolume(gSourceChannels[i]) * gSourceVolumes[i];
      ALint relative = 0;
      AL::alGetSourcei(gSourceNames[i], AL_SOURCE_RELATIVE, &relative);
      // A source placed relative to the listener has no fall-off, so its volume and channel are
      // the whole score.
      if (!relative)
      {
         Point3F position(0, 0, 0);
         F32 referenceDistance = 0.0f;
         F32 maxDistance = 1.0f;
         // OpenAL writes three floats starting at x, which relies on x, y and z lying next to each
         // other in the point.
         AL::alGetSourcefv(gSourceNames[i], AL_POSITION, &position.x);
         AL::alGetSourcef(gSourceNames[i], AL_REFERENCE_DISTANCE, &referenceDistance);
         AL::alGetSourcef(gSourceNames[i], AL_MAX_DISTANCE, &maxDistance);
         score *= falloff(distanceBetween(position, listener), referenceDistance, maxDistance);
      }
      gSourceScores[i] = score;
   }
   if (slotsOnly)
      return;
   const U32 now = Audio::getTime();
   // Only sounds without a running source, and only once their delay is over, since before that
   // they cannot restart and their score is not used.
   for (LoopRecord* record : gLoopList)
      if ((record->mHandle & AudioHandleBits::NotStarted) && parkedLongEnough(record->mCullTime, now))
         record->mScore = parkedScore(record->mDescription, record->mPosition, listener);
   for (AudioStreamSource* stream : gStreamList)
      if ((stream->mHandle & AudioHandleBits::NotStarted) && parkedLongEnough(stream->mCullTime, now))
         stream->mScore = parkedScore(stream->mDescription, stream->mPosition, listener);
}

// Frees slots whose source is no longer playing. A buffer sound that was created but not played is
// not playing either, so alxPlay has to follow alxCreateSource before the next update.
void alxCloseHandles()
{
   AudioLock lock;
   for (U32 i = 0; i < gSourceCount; i++)
   {
      const U32 handle = gSourceHandles[i];
      // A stream still marked as pending is not expected to be playing yet, so its silence does
      // not mean that it has ended.
      if (!handle || (handle & AudioHandleBits::StreamPending))
         continue;
      ALint state = 0;
      AL::alGetSourcei(gSourceNames[i], AL_SOURCE_STATE, &state);
      if (state == AL_PLAYING)
         continue;
      if (handle & AudioHandleBits::Streaming)
      {
         // A stream that ran dry restarts its own source in its update; only a finished one (or
         // one never played) lets its slot go, and stays parked where no restart picks it up.
         // Freed while still fed, it would keep queueing buffers on a source another sound takes.
         AudioStreamSource* stream = findStream(handle);
         if (stream && !stream->bFinished && !(handle & AudioHandleBits::NotStarted))
            continue;
         if (stream)
         {
            stream->freeStream();
            stream->mHandle |= AudioHandleBits::NotStarted;
            // The contains check keeps a stream from being listed twice, since removeFrom would
            // take out only one entry and leave the other pointing to a deleted stream.
            if (!contains(gInactiveStreamList, stream))
               gInactiveStreamList.push_back(stream);
         }
      }
      if ((handle & AudioHandleBits::Looping) && !(handle & AudioHandleBits::NotStarted) &&
          !(handle & AudioHandleBits::Streaming))
      {
         LoopRecord* record = findLoop(handle);
         // A loop should never end by itself, so one whose source stopped is queued to start
         // again. Its cull time is not renewed, so it does not have to sit out a new delay.
         if (record && !(record->mHandle & AudioHandleBits::NotStarted))
         {
            gCulledLoopList.push_back(record);
            record->mHandle |= AudioHandleBits::NotStarted;
         }
      }
      freeSlot(i);
   }
}

// Gives sources back to waiting loops, loudest first. A loop qualifies with a score above 0.1 and
// its delay behind it; that limit is higher than the 0.05 needed at creation.
void alxLoopingUpdate()
{
   AudioLock lock;
   if (gCulledLoopList.empty())
      return;
   const U32 now = Audio::getTime();
   // Collected in a list of its own because the loop below both removes from the culled list and,
   // by stealing, adds to it.
   Vector<LoopRecord*> candidates;
   for (LoopRecord* record : gCulledLoopList)
      if (record->mScore > 0.1f && parkedLongEnough(record->mCullTime, now))
         candidates.push_back(record);
   // Descending scores; equal ones keep the order in which they were waiting.
   std::stable_sort(candidates.begin(), candidates.end(),
                    [](const LoopRecord* a, const LoopRecord* b) { return a->mScore > b->mScore; });
   for (LoopRecord* record : candidates)
   {
      U32 slot = NoSlot;
      if (!alxFindFreeSource(&slot))
      {
         if (!alxCullSource(&slot, record->mScore))
            return;
      }
      // Also on a free slot: set up without its buffer, the loop would stop at once and be
      // parked and restarted again at every update.
      U32 alBuffer = record->mBuffer.isNull() ? 0 : record->mBuffer->getALBuffer();
      if (!alBuffer)
      {
         // The loop is given up for good: its record goes back to the pool and its handle is no
         // longer valid.
         removeFrom(gCulledLoopList, record);
         removeFrom(gLoopList, record);
         record->reset();
         gLoopRecordPool.push_back(record);
         continue;
      }
      removeFrom(gCulledLoopList, record);
      // The handle still carries the NotStarted flag, which alxPlay needs to see at the end in
      // order to start the source.
      gSourceHandles[slot] = record->mHandle;
      gSourceBuffers[slot] = record->mBuffer;
      gSourceScores[slot] = record->mScore;
      gSourceVolumes[slot] = record->mDescription.volume;
      gSourceChannels[slot] = record->mDescription.type;
      gSourceSampleEnvironments[slot] = record->mSampleEnvironment;

      AL::alGetError();
      // Only the position is put into the matrix. That is enough, since the setup reads nothing
      // but the translation from it.
      MatrixF transform(true);
      transform.setColumn(3, record->mPosition);
      alxSetupSource(gSourceNames[slot], alBuffer, record->mDescription,
                     record->mDescription.is3D ? &transform : nullptr);
      // Comes after the setup, because it reads whether the source is relative to the listener.
      if (gEnvironmentalOn)
         alxSetSourceEnvironment(slot);
      // The slot is already filled, so alxPlay takes its first branch and does not call back into
      // this update.
      alxPlay(gSourceHandles[slot]);
   }
}

void alxStreamingUpdate()
{
   AudioLock lock;
   // Streams with a source are topped up at each update. Parked ones are skipped, as they have no
   // source to feed.
   for (U32 i = 0; i < gStreamList.size(); i++)
   {
      AudioStreamSource* stream = gStreamList[i];
      if (!(stream->mHandle & AudioHandleBits::NotStarted))
         stream->updateBuffers();
   }
   if (gCulledStreamList.empty())
      return;
   const U32 now = Audio::getTime();
   // The restart works as for loops: a separate list, the loudest first, and an end at the first
   // stream that gets no slot.
   Vector<AudioStreamSource*> candidates;
   for (AudioStreamSource* stream : gCulledStreamList)
      if (stream->mScore > 0.1f && parkedLongEnough(stream->mCullTime, now))
         candidates.push_back(stream);
   std::stable_sort(candidates.begin(), candidates.end(),
                    [](const AudioStreamSource* a, const AudioStreamSource* b) { return a->mScore > b->mScore; });
   for (AudioStreamSource* stream : candidates)
   {
      U32 slot = NoSlot;
      if (!alxFindFreeSource(&slot) && !alxCullSource(&slot, stream->mScore))
         return;
      removeFrom(gCulledStreamList, stream);
      gSourceHandles[slot] = stream->mHandle;
      gSourceScores[slot] = stream->mScore;
      gSourceVolumes[slot] = stream->mDescription.volume;
      gSourceChannels[slot] = stream->mDescription.type;
      gSourceSampleEnvironments[slot] = stream->mSampleEnvironment;
      // Must be set before the setup, which writes to this source. The stream may come back on
      // another slot than the one it lost.
      stream->mSource = gSourceNames[slot];
      AL::alGetError();
      alxSetupStreamSource(stream);
      if (gEnvironmentalOn)
         alxSetSourceEnvironment(slot);
      alxPlay(gSourceHandles[slot]);
   }
}

//--- listener, channels and the update ---------------------------------------------------------

void alxUpdateMaxDistance()
{
   // Cuts positioned sounds off beyond their maximum distance, because the distance model alone
   // never silences them. The gain is rewritten at each update, so a sound that comes back into
   // range is heard again and a changed channel volume takes effect.
   AudioLock lock;
   const Point3F listener = listenerPosition();
   for (U32 i = 0; i < gSourceCount; i++)
   {
      if (!gSourceHandles[i])
         continue;
      ALint relative = 0;
      AL::alGetSourcei(gSourceNames[i], AL_SOURCE_RELATIVE, &relative);
      // Sounds relative to the listener have no distance to measure and keep their gain.
      if (relative == 1)
         continue;
      Point3F position(0, 0, 0);
      F32 maxDistance = 0.0f;
      AL::alGetSourcefv(gSourceNames[i], AL_POSITION, &position.x);
      AL::alGetSourcef(gSourceNames[i], AL_MAX_DISTANCE, &maxDistance);
      F32 gain = 0.0f;
      if ((position - listener).len() <= maxDistance)
         gain = channelVolume(gSourceChannels[i]) * gSourceVolumes[i];
      AL::alSourcef(gSourceNames[i], AL_GAIN, alxLinearToGain(gain));
   }
}

// The order matters. Closing comes before the restarts so that freed slots can be used in the same
// update, and scoring comes between them so that the restarts compare current values. Loops are
// served before streams and so get the first pick of the slots.
void alxUpdate()
{
   AudioLock lock;
   alxUpdateMaxDistance();
   alxCloseHandles();
   alxUpdateScores(false);
   alxLoopingUpdate();
   alxStreamingUpdate();
}

void alxListenerTransform(const MatrixF& m)
{
   AudioLock lock;
   AL::alListener3f(AL_POSITION, m[3], m[7], m[11]);
   // OpenAL wants the forward vector and then the up vector. Forward is the negated z column of
   // the matrix (elements 2, 6, 10), and up is its y column (1, 5, 9).
   const F32 orientation[6] = { -m[2], -m[6], -m[10], m[1], m[5], m[9] };
   AL::alListenerfv(AL_ORIENTATION, orientation);
}

void alxListenerf(S32 param, F32 value)
{
   AudioLock lock;
   // AL_GAIN_LINEAR is handled in this layer: the volume goes through the curve and is passed on
   // as a plain gain.
   if (param == AL_GAIN_LINEAR)
      AL::alListenerf(AL_GAIN, alxLinearToGain(value));
   else
      AL::alListenerf(ALenum(param), value);
}

void alxGetListenerf(S32 param, F32* value)
{
   AudioLock lock;
   if (param == AL_GAIN_LINEAR)
   {
      // The volume is worked back from the gain, so it can come back a little lower than it was
      // set: 0.3 picks entry 38 of the curve and reads as 38 / 128, about 0.297.
      F32 gain = 0.0f;
      AL::alGetListenerf(AL_GAIN, &gain);
      *value = alxGainToLinear(gain);
   }
   else
      AL::alGetListenerf(ALenum(param), value);
}

F32 alxGetChannelVolume(U32 channel)
{
   AudioLock lock;
   return channel < Audio::NumChannels ? gChannelVolumes[channel] : 0.0f;
}

// Only stores the number. Positioned sources pick it up at the next alxUpdate through
// alxUpdateMaxDistance, while sounds at the listener wait for alxUpdateChannelGains or a new gain
// of their own.
void alxSetChannelVolumeValue(U32 channel, F32 volume)
{
   AudioLock lock;
   if (channel < Audio::NumChannels)
      gChannelVolumes[channel] = volume;
}

// Applies the stored channel volume to the sources now playing on that channel. A sound that is
// waiting reads the volume when it is set up again.
void alxUpdateChannelGains(U32 channel)
{
   AudioLock lock;
   for (U32 i = 0; i < gSourceCount; i++)
   {
      if (!gSourceHandles[i] || gSourceChannels[i] != S32(channel))
         continue;
      ALint state = 0;
      AL::alGetSourcei(gSourceNames[i], AL_SOURCE_STATE, &state);
      if (state != AL_PLAYING)
         continue;
      const F32 linear = std::clamp(channelVolume(S32(channel)) * gSourceVolumes[i], 0.0f, 1.0f);
      AL::alSourcef(gSourceNames[i], AL_GAIN, alxLinearToGain(linear));
   }
}

F32 alxGetStreamPosition(AudioHandle handle)
{
   AudioLock lock;
   AudioStreamSource* stream = findStream(handle);
   // A handle without a stream gives -1, which cannot be confused with a stream at its beginning.
   return stream ? stream->GetElapsedTime() : -1.0f;
}

F32 alxGetStreamDuration(AudioHandle handle)
{
   AudioLock lock;
   AudioStreamSource* stream = findStream(handle);
   return stream ? stream->GetTotalTime() : -1.0f;
}

// The length of a buffer in milliseconds: bytes times 8 bits times 1000, over the bits per second.
// For 176400 bytes of 16-bit stereo at 44100 Hz that is 176400 * 8000 / 1411200 = 1000.
S32 alxGetWaveLen(S32 buffer)
{
   AudioLock lock;
   if (buffer == -1)
      return 0;
   ALint frequency = 0, bits = 0, channels = 0, size = 0;
   AL::alGetBufferi(ALuint(buffer), AL_FREQUENCY, &frequency);
   AL::alGetBufferi(ALuint(buffer), AL_BITS, &bits);
   AL::alGetBufferi(ALuint(buffer), AL_CHANNELS, &channels);
   AL::alGetBufferi(ALuint(buffer), AL_SIZE, &size);
   // The three divisors must be above zero; a name that is no buffer leaves them at 0 and is
   // answered with an error and length 0.
   if (frequency <= 0 || bits <= 0 || channels <= 0 || size < 0)
   {
      Con::errorf("alxGetWaveLen: invalid buffer");
      return 0;
   }
   // Worked out in 64 bits, because the product with 8000 passes the 32-bit limit from about 268
   // KB on.
   return S32(S64(size) * 8000 / (S64(frequency) * bits * channels));
}

//--- environmental audio -----------------------------------------------------------------------

namespace
{
   // Environmental audio through the effects extension: one reverb on one auxiliary slot, loaded
   // from the listener's environment; every source sends to it while environmental audio is on.
   // The entry points are optional, looked up once the context exists; without them nothing happens.
   struct EffectFunctions
   {
      void (*genEffects)(ALsizei, ALuint*) = nullptr;
      void (*deleteEffects)(ALsizei, const ALuint*) = nullptr;
      void (*effecti)(ALuint, ALenum, ALint) = nullptr;
      void (*effectf)(ALuint, ALenum, ALfloat) = nullptr;
      void (*genSlots)(ALsizei, ALuint*) = nullptr;
      void (*deleteSlots)(ALsizei, const ALuint*) = nullptr;
      void (*sloti)(ALuint, ALenum, ALint) = nullptr;
      void (*source3i)(ALuint, ALenum, ALint, ALint, ALint) = nullptr;
      ALuint effect = 0;
      ALuint slot = 0;
      // True only when all the functions were found and both the effect and its slot were created.
      // The code that uses the functions checks this flag instead of the separate pointers.
      bool ready = false;
   };
   EffectFunctions gEffects;

   // Indexed by the environment's room number, so the order here has to match that numbering. The
   // first entry also serves as the base for environments that set their own values.
   const EFXEAXREVERBPROPERTIES gRoomPresets[AudioEnvironment::NumRooms] = {
      EFX_REVERB_PRESET_GENERIC,    EFX_REVERB_PRESET_PADDEDCELL,    EFX_REVERB_PRESET_ROOM,
      EFX_REVERB_PRESET_BATHROOM,   EFX_REVERB_PRESET_LIVINGROOM,    EFX_REVERB_PRESET_STONEROOM,
      EFX_REVERB_PRESET_AUDITORIUM, EFX_REVERB_PRESET_CONCERTHALL,   EFX_REVERB_PRESET_CAVE,
      EFX_REVERB_PRESET_ARENA,      EFX_REVERB_PRESET_HANGAR,        EFX_REVERB_PRESET_CARPETEDHALLWAY,
      EFX_REVERB_PRESET_HALLWAY,    EFX_REVERB_PRESET_STONECORRIDOR, EFX_REVERB_PRESET_ALLEY,
      EFX_REVERB_PRESET_FOREST,     EFX_REVERB_PRESET_CITY,          EFX_REVERB_PRESET_MOUNTAINS,
      EFX_REVERB_PRESET_QUARRY,     EFX_REVERB_PRESET_PLAIN,         EFX_REVERB_PRESET_PARKINGLOT,
      EFX_REVERB_PRESET_SEWERPIPE,  EFX_REVERB_PRESET_UNDERWATER,    EFX_REVERB_PRESET_DRUGGED,
      EFX_REVERB_PRESET_DIZZY,      EFX_REVERB_PRESET_PSYCHOTIC,
   };

   template <class F> void lookUp(F& function, const char* name)
   {
      function = reinterpret_cast<F>(AL::alGetProcAddress(name));
   }

   /// Millibels (hundredths of a decibel) as a linear gain.
   F32 fromMillibels(F32 mB)
   {
      // There are 100 millibels to a decibel and 20 decibels to a factor of ten in amplitude,
      // hence 2000: 0 gives 1, and -2000 gives 0.1.
      return std::pow(10.0f, mB / 2000.0f);
   }

   void startEffects()
   {
      // Starts from an empty state, so `ready` is false if the function returns early.
      gEffects = EffectFunctions();
      lookUp(gEffects.genEffects, "alGenEffects");
      lookUp(gEffects.deleteEffects, "alDeleteEffects");
      lookUp(gEffects.effecti, "alEffecti");
      lookUp(gEffects.effectf, "alEffectf");
      lookUp(gEffects.genSlots, "alGenAuxiliaryEffectSlots");
      lookUp(gEffects.deleteSlots, "alDeleteAuxiliaryEffectSlots");
      lookUp(gEffects.sloti, "alAuxiliaryEffectSloti");
      lookUp(gEffects.source3i, "alSource3i");
      if (!gEffects.genEffects || !gEffects.deleteEffects || !gEffects.effecti || !gEffects.effectf ||
          !gEffects.genSlots || !gEffects.deleteSlots || !gEffects.sloti || !gEffects.source3i)
         return;
      // Clears older errors, so the check below speaks only for the calls in between.
      AL::alGetError();
      gEffects.genEffects(1, &gEffects.effect);
      gEffects.effecti(gEffects.effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
      gEffects.genSlots(1, &gEffects.slot);
      gEffects.ready = AL::alGetError() == AL_NO_ERROR;
      AL::alGetError();
   }

   void stopEffects()
   {
      if (gEffects.ready)
      {
         // Sources are disconnected first, since an effect slot that is still in use cannot be
         // deleted. This needs the source names, which is why shutdown runs it before deleting the
         // sources.
         for (U32 i = 0; i < gSourceCount; i++)
            gEffects.source3i(gSourceNames[i], AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
         gEffects.deleteSlots(1, &gEffects.slot);
         gEffects.deleteEffects(1, &gEffects.effect);
         AL::alGetError();
      }
      // The function pointers came from a context that is about to go, so they are forgotten too.
      gEffects = EffectFunctions();
   }

   void applyEnvironment()
   {
      if (!gEffects.ready)
         return;
      if (!gEnvironment)
      {
         // Without an environment the slot is emptied. The sources stay connected to it but get no
         // reverb.
         gEffects.sloti(gEffects.slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
         AL::alGetError();
         return;
      }
      // The base for custom settings: an environment without a room replaces the values below and
      // keeps the generic density and high-frequency decay limit.
      EFXEAXREVERBPROPERTIES r = gRoomPresets[0];
      const AudioEnvironment& e = *gEnvironment;
      if (e.mUseRoom)
         r = gRoomPresets[std::clamp(e.mRoom, 0, AudioEnvironment::NumRooms - 1)];
      else
      {
         r.flGain = fromMillibels(F32(e.mRoomVolume));
         r.flGainHF = fromMillibels(F32(e.mRoomHF));
         r.flDecayTime = e.mDecayTime;
         r.flDecayHFRatio = e.mDecayHFRatio;
         r.flReflectionsGain = fromMillibels(F32(e.mReflections));
         r.flReflectionsDelay = e.mReflectionsDelay;
         r.flLateReverbGain = fromMillibels(F32(e.mReverb));
         r.flLateReverbDelay = e.mReverbDelay;
         r.flDiffusion = e.mEnvironmentDiffusion;
         r.flAirAbsorptionGainHF = fromMillibels(e.mAirAbsorption);
         r.flRoomRolloffFactor = e.mRoomRolloffFactor;
      }
      // Each value within the reverb's own range: out-of-range values would be refused whole.
      const ALuint fx = gEffects.effect;
      gEffects.effectf(fx, AL_REVERB_DENSITY, std::clamp(r.flDensity, 0.0f, 1.0f));
      gEffects.effectf(fx, AL_REVERB_DIFFUSION, std::clamp(r.flDiffusion, 0.0f, 1.0f));
      gEffects.effectf(fx, AL_REVERB_GAIN, std::clamp(r.flGain, 0.0f, 1.0f));
      gEffects.effectf(fx, AL_REVERB_GAINHF, std::clamp(r.flGainHF, 0.0f, 1.0f));
      gEffects.effectf(fx, AL_REVERB_DECAY_TIME, std::clamp(r.flDecayTime, 0.1f, 20.0f));
      gEffects.effectf(fx, AL_REVERB_DECAY_HFRATIO, std::clamp(r.flDecayHFRatio, 0.1f, 2.0f));
      // A setting of 1000 millibels is a gain of about 3.162, just over the limit, so it becomes
      // 3.16.
      gEffects.effectf(fx, AL_REVERB_REFLECTIONS_GAIN, std::clamp(r.flReflectionsGain, 0.0f, 3.16f));
      gEffects.effectf(fx, AL_REVERB_REFLECTIONS_DELAY, std::clamp(r.flReflectionsDelay, 0.0f, 0.3f));
      gEffects.effectf(fx, AL_REVERB_LATE_REVERB_GAIN, std::clamp(r.flLateReverbGain, 0.0f, 10.0f));
      gEffects.effectf(fx, AL_REVERB_LATE_REVERB_DELAY, std::clamp(r.flLateReverbDelay, 0.0f, 0.1f));
      gEffects.effectf(fx, AL_REVERB_AIR_ABSORPTION_GAINHF, std::clamp(r.flAirAbsorptionGainHF, 0.892f, 1.0f));
      gEffects.effectf(fx, AL_REVERB_ROOM_ROLLOFF_FACTOR, std::clamp(r.flRoomRolloffFactor, 0.0f, 10.0f));
      gEffects.effecti(fx, AL_REVERB_DECAY_HFLIMIT, r.iDecayHFLimit ? AL_TRUE : AL_FALSE);
      // The slot takes a copy of the effect: loading it again applies the new values.
      gEffects.sloti(gEffects.slot, AL_EFFECTSLOT_EFFECT, ALint(fx));
      AL::alGetError();
   }

   void alxSetSourceEnvironment(U32 slot)
   {
      if (!gEffects.ready)
         return;
      // Sounds at the listener (interface sounds, music) stay dry.
      ALint relative = 0;
      AL::alGetSourcei(gSourceNames[slot], AL_SOURCE_RELATIVE, &relative);
      // Handles both directions: with environmental audio off, or for a sound at the listener, the
      // source is connected to the null slot, which removes an earlier send.
      const ALint target = gEnvironmentalOn && !relative ? ALint(gEffects.slot) : AL_EFFECTSLOT_NULL;
      gEffects.source3i(gSourceNames[slot], AL_AUXILIARY_SEND_FILTER, target, 0, AL_FILTER_NULL);
      AL::alGetError();
   }
}

void alxEnableEnvironmental(bool on)
{
   AudioLock lock;
   // Repeating the current state does nothing. Only slots in use are reconnected; sounds set up
   // later get their connection as they are created or restarted.
   if (on != gEnvironmentalOn)
   {
      // Changed before the loop, because alxSetSourceEnvironment reads it to decide between the
      // reverb and none.
      gEnvironmentalOn = on;
      for (U32 i = 0; i < gSourceCount; i++)
      {
         if (!gSourceHandles[i])
            continue;
         ALint relative = 0;
         AL::alGetSourcei(gSourceNames[i], AL_SOURCE_RELATIVE, &relative);
         if (!relative)
            alxSetSourceEnvironment(i);
      }
   }
}

bool alxIsEnvironmentalEnabled()
{
   return gEnvironmentalOn;
}

// The environment's values are read during this call only, so after editing the object it has to
// be set again to be heard. Null removes the reverb.
void alxSetEnvironment(const AudioEnvironment* environment)
{
   AudioLock lock;
   gEnvironment = environment;
   applyEnvironment();
}

const AudioEnvironment* alxGetEnvironment()
{
   AudioLock lock;
   return gEnvironment;
}
