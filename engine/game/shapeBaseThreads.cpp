// Shape script threads, sound slots, shape names and skins.
#include "game/shapeBase.h"

#include "audio/audioDataBlocks.h"
#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/stringTable.h"
#include "platform/platformString.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace
{
   /// How long the server counts a non-looping sound as playing, whatever its real length.
   const U32 SoundTimeoutMs = 500;

   /// The thread's position, measured through a running transition.
   F32 threadPos(const TSThread* thread)
   {
      // While a transition runs, its own position is the one that moves, so both the end test and
      // the move to an end must measure that.
      return thread->isInTransition() ? thread->transitionPos : thread->getPos();
   }
}

//--- threads -----------------------------------------------------------------------------------------

bool ShapeBase::setThreadSequence(U32 slot, S32 sequence, bool reset)
{
   // MaxThreadSequence itself is still accepted. The test comes before the slot is touched, so a
   // refused call leaves the old sequence in place.
   if (slot >= MaxScriptThreads || sequence < 0 || sequence > MaxThreadSequence)
      return false;
   Thread& st = mScriptThread[slot];
   // Repeating a call for the sequence in play succeeds without rewinding it and without marking
   // anything to send.
   if (st.thread && st.sequence == sequence && st.state == Thread::Play)
      return true;
   // A sequence the shape does not have would index past its table.
   if (TSShape* shape = getShape(); shape && U32(sequence) >= shape->sequences.size())
      return false;
   // Each slot has its own dirty bit, ThreadMaskN shifted by the slot number, so a change in slot
   // 2 does not resend slots 0 and 1.
   markDirty(ThreadMaskN << slot);
   st.sequence = sequence;
   if (reset)
   {
      // Without reset, the state, direction and end flag are kept, and updateThread below applies
      // them to the new sequence.
      st.state = Thread::Play;
      st.atEnd = false;
      st.forward = true;
   }
   if (mShapeInstance)
   {
      // The shape's thread is made on first use and then kept by the slot. Without a shape
      // instance the sequence is still recorded and the call is true.
      if (!st.thread)
         st.thread = mShapeInstance->addThread();
      if (st.thread)
      {
         // The sequence starts at position 0; updateThread must follow, because it sets the time
         // scale and moves a thread marked as ended to its end.
         mShapeInstance->setSequence(st.thread, sequence, 0.0f);
         updateThread(st);
      }
   }
   return true;
}

void ShapeBase::updateThread(Thread& st)
{
   if (!st.thread || !mShapeInstance)
      return;
   // advancePos takes a distance, not a target, so the current position is subtracted: from 0.97
   // to the end at 1.0 it advances by 0.03.
   auto moveTo = [&](F32 target) { mShapeInstance->advancePos(st.thread, target - threadPos(st.thread)); };
   switch (st.state)
   {
      case Thread::Play:
         if (!st.atEnd)
         {
            st.thread->setTimeScale(st.forward ? 1.0f : -1.0f);
            break;
         }
         st.thread->setTimeScale(1.0f);
         moveTo(st.forward ? 1.0f : 0.0f);
         // A scale of 0 holds the thread at its end, since advanceThreads multiplies its step by
         // it.
         st.thread->setTimeScale(0.0f);
         break;
      case Thread::Stop:
         st.thread->setTimeScale(1.0f);
         moveTo(0.0f);
         st.thread->setTimeScale(0.0f);
         break;
      case Thread::Pause:
         st.thread->setTimeScale(0.0f);
         break;
      default:
         break;
   }
}

namespace
{
   bool setThreadState(ShapeBase* object, ShapeBase::Thread& st, U32 state, U32 dirtyBit)
   {
      // A sequence of -1 means the slot was never given one. Being in the wanted state already is
      // also false, so playThread on a playing slot returns false and sends nothing.
      if (st.sequence == -1 || st.state == state)
         return false;
      object->markDirty(dirtyBit);
      st.state = state;
      object->updateThread(st);
      return true;
   }
}

bool ShapeBase::playThread(U32 slot)
{
   return slot < MaxScriptThreads && setThreadState(this, mScriptThread[slot], Thread::Play, ThreadMaskN << slot);
}

bool ShapeBase::stopThread(U32 slot)
{
   return slot < MaxScriptThreads && setThreadState(this, mScriptThread[slot], Thread::Stop, ThreadMaskN << slot);
}

bool ShapeBase::pauseThread(U32 slot)
{
   return slot < MaxScriptThreads && setThreadState(this, mScriptThread[slot], Thread::Pause, ThreadMaskN << slot);
}

bool ShapeBase::setThreadDir(U32 slot, bool forward)
{
   if (slot >= MaxScriptThreads)
      return false;
   Thread& st = mScriptThread[slot];
   if (st.sequence == -1)
      return false;
   if (st.forward != forward)
   {
      markDirty(ThreadMaskN << slot);
      st.forward = forward;
      // The end reached in one direction is not the end in the other, so the flag is cleared and
      // the thread can run again.
      st.atEnd = false;
      updateThread(st);
   }
   return true;
}

void ShapeBase::advanceThreads(F32 dt)
{
   if (!mShapeInstance)
      return;
   for (U32 i = 0; i < MaxScriptThreads; i++)
   {
      Thread& st = mScriptThread[i];
      if (!st.thread)
         continue;
      const TSShape::Sequence& sequence = st.thread->getSequence();
      const bool cyclic = (sequence.flags & TSShape::Sequence::SeqCyclic) != 0;
      const F32 pos = threadPos(st.thread);
      // The end depends on the direction: 1 going forward, 0 going backward. Cyclic sequences have
      // none, and atEnd keeps the callback from firing again on later ticks.
      if (!cyclic && !st.atEnd && (st.forward ? pos >= 1.0f : pos <= 0.0f))
      {
         st.atEnd = true;
         updateThread(st);
         // The callback comes after the end state is set, so a handler that reverses the thread
         // does not have its change overwritten.
         scriptCallback("onEndSequence", Con::getIntArg(S32(i)));
      }
      const F32 duration = st.thread->isInTransition() ? st.thread->transitionDuration : sequence.duration;
      // A sequence of no length would divide by zero.
      if (duration > 0.0f)
         mShapeInstance->advancePos(st.thread, dt * st.thread->getTimeScale() / duration);
   }
}

//--- sounds ------------------------------------------------------------------------------------------

void ShapeBase::playAudio(U32 slot, AudioProfile* profile)
{
   if (slot >= MaxSoundThreads || !profile)
      return;
   Sound& sound = mSoundThread[slot];
   // A sound already playing in the slot is not restarted; another profile replaces it.
   if (sound.play && sound.profile == profile)
      return;
   markDirty(SoundMaskN << slot);
   sound.play = true;
   sound.profile = profile;
   sound.profileId = profile->getId();
   updateAudioState(sound);
}

void ShapeBase::stopAudio(U32 slot)
{
   if (slot >= MaxSoundThreads)
      return;
   Sound& sound = mSoundThread[slot];
   if (!sound.play)
      return;
   sound.play = false;
   markDirty(SoundMaskN << slot);
   updateAudioState(sound);
}

void ShapeBase::updateAudioState(Sound& sound)
{
   // The old source is stopped first, so a slot never has two sounds running, and a stop request
   // needs no more than this.
   if (sound.sound)
   {
      alxStop(sound.sound);
      sound.sound = NULL_AUDIOHANDLE;
   }
   if (!sound.play || (!sound.profile && !sound.profileId))
   {
      sound.play = false;
      return;
   }
   if (isGhost())
   {
      // A ghost finds the profile by its id; if that fails, the slot is marked as silent.
      sound.profile = dynamic_cast<AudioProfile*>(Sim::findObjectById(sound.profileId));
      if (sound.profile)
         sound.sound = alxPlayProfile(sound.profile, &getTransform());
      else
         sound.play = false;
      return;
   }
   const AudioDescription* description = sound.profile ? sound.profile->mDescriptionObject : nullptr;
   // A timeout of 0 means no end, which is how looping sounds last until stopAudio. Others started
   // at 1000 get 1500.
   sound.timeout = description && description->mDescription.isLooping ? 0 : Sim::getCurrentTime() + SoundTimeoutMs;
}

void ShapeBase::updateServerAudio()
{
   for (U32 i = 0; i < MaxSoundThreads; i++)
   {
      Sound& sound = mSoundThread[i];
      // Once play is cleared, the same profile can be started in this slot again.
      if (sound.play && sound.timeout && sound.timeout < Sim::getCurrentTime())
      {
         // The sound is simply over: clients are not told.
         clearMaskBits(SoundMaskN << i);
         sound.play = false;
      }
   }
}

void ShapeBase::updateAudioPos()
{
   for (Sound& sound : mSoundThread)
      if (sound.sound)
         alxSourceTransform(sound.sound, getTransform());
}

//--- names and skins ---------------------------------------------------------------------------------

namespace
{
   /// A script's text as a net string: a tag (marker byte 1, then the decimal id) or plain text.
   NetStringHandle handleFromText(const char* text)
   {
      // Empty text gives an empty handle, so a script can clear a name.
      if (!text || !text[0])
         return NetStringHandle();
      if (text[0] == 1)
      {
         // For the byte 1 followed by "42", parsing starts after the marker and gives id 42.
         const U32 id = U32(Str::toInt(text + 1));
         // A tag names a string of the global table; an unknown one gives nothing.
         if (!gNetStringTable || !gNetStringTable->lookupString(id))
            return NetStringHandle();
         gNetStringTable->incStringRef(id);
         return NetStringHandle::adopt(id);
      }
      return NetStringHandle(text);
   }
}

void ShapeBase::setShapeName(const char* name)
{
   // Names are set on the server object only; the dirty bit then marks them for sending to the
   // ghosts.
   if (isGhost())
      return;
   mShapeNameHandle = handleFromText(name);
   markDirty(NameMask);
}

void ShapeBase::setSkinName(const char* name)
{
   if (isGhost())
      return;
   mSkinNameHandle = handleFromText(name);
   markDirty(SkinMask);
}

const char* ShapeBase::getShapeName() const
{
   return mShapeNameHandle.getString();
}

const char* ShapeBase::getSkinName() const
{
   return mSkinNameHandle.getString();
}
