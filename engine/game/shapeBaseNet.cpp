// The shape's ghost update and its control state.
//
// Ghost update (ShapeBase::packUpdate), after GameBase's:
//   flag   any of 0x1FFFF60; when clear the update ends here
//   flag   DamageMask: damage / maxDamage (6-bit float), state (2 bits), direction (8-bit normal)
//   flag   any thread bit; per slot: flag (set and dirty): sequence (6), state (2), forward, atEnd
//   flag   any sound bit; per slot: flag (dirty): flag play; with play the profile id - 3 (10)
//   flag   any image bit; per slot: flag (dirty): flag image and its id - 3 (10); skin tag
//          (net string); flags wet, ammo, loaded, target, triggerDown; fire count (3); in a
//          ghost's first update a flag: firing
//   flag   any of 0x1E20:
//     flag CloakMask: flag cloaked; flag controlled; flag fading: flag fadeOut and fadeTime
//          (F32), else flag (fadeVal is 1)
//     flag NameMask: shape name (net string)
//     flag ShieldMask: shield normal (8-bit normal), energy fraction (5-bit float); read and dropped
//     flag InvincibleMask: time, speed (F32 each)
//     flag SkinMask: skin name (net string)
//   mount  flag 0, or flag 1, flag mounted: ghost index of the mount (12), node (5)
//
// Control state (to the controlling client): energy level and recharge rate, F32 each.
#include "game/shapeBase.h"

#include <cmath>
#include <cstring>

#include "core/bitStream.h"
#include "core/crc.h"
#include "sim/netConnection.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace
{
   /// Every bit that the shape itself sends, from NameMask up to the last image slot.
   const U32 AnyShapeBits = 0x1FFFF60;
   const U32 GroupBits = ShapeBase::NameMask | ShapeBase::CloakMask | ShapeBase::ShieldMask |
                         ShapeBase::InvincibleMask | ShapeBase::SkinMask;
   const S32 ThreadSequenceBits = 6;
   const S32 ThreadStateBits = 2;
   const S32 MountNodeBits = 5;

   bool badPacket()
   {
      NetConnection::setLastError("Invalid packet from server.");
      return false;
   }
}

U32 ShapeBase::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   U32 retMask = Parent::packUpdate(conn, mask, stream);

   if (mask & InitialUpdateMask)
   {
      for (U32 i = 0; i < MaxSoundThreads; i++)
         if (!mSoundThread[i].play)
            mask &= ~(SoundMaskN << i);
      for (U32 i = 0; i < MaxScriptThreads; i++)
         if (mScriptThread[i].sequence == -1)
            mask &= ~(ThreadMaskN << i);
      for (U32 i = 0; i < MaxMountedImages; i++)
         if (!getMountedImage(i))
            mask &= ~(ImageMaskN << i);
   }

   if (!stream->writeFlag(mask & AnyShapeBits))
      return retMask;

   if (stream->writeFlag(mask & DamageMask))
   {
      const F32 maxDamage = mDataBlock ? mDataBlock->maxDamage : 1.0f;
      const F32 fraction = maxDamage > 0.0f ? mDamage / maxDamage : 0.0f;
      stream->writeFloat(getMax(0.0f, getMin(1.0f, fraction)), 6);
      stream->writeInt(U32(mDamageState), 2);
      stream->writeNormalVector(mDamageDir, 8);
   }

   if (stream->writeFlag(mask & ThreadMask))
      for (U32 i = 0; i < MaxScriptThreads; i++)
      {
         const Thread& st = mScriptThread[i];
         if (stream->writeFlag(st.sequence != -1 && (mask & (ThreadMaskN << i))))
         {
            stream->writeInt(U32(st.sequence), ThreadSequenceBits);
            stream->writeInt(st.state, ThreadStateBits);
            stream->writeFlag(st.forward);
            stream->writeFlag(st.atEnd);
         }
      }

   if (stream->writeFlag(mask & SoundMask))
      for (U32 i = 0; i < MaxSoundThreads; i++)
      {
         const Sound& sound = mSoundThread[i];
         if (stream->writeFlag(mask & (SoundMaskN << i)))
            if (stream->writeFlag(sound.play))
               stream->writeInt(sound.profileId - DataBlockObjectIdFirst, DataBlockObjectIdBitSize);
      }

   packImageUpdate(conn, mask, stream);

   if (stream->writeFlag(mask & GroupBits))
   {
      if (stream->writeFlag(mask & CloakMask))
      {
         stream->writeFlag(mCloaked);
         stream->writeFlag(getControllingClient() != nullptr);
         if (stream->writeFlag(mFading && mFadeElapsedTime >= mFadeDelay))
         {
            stream->writeFlag(mFadeOut);
            stream->write(mFadeTime);
         }
         else
            stream->writeFlag(mFadeVal == 1.0f);
      }
      if (stream->writeFlag(mask & NameMask))
         conn->packNetStringHandle(stream, mShapeNameHandle);
      if (stream->writeFlag(mask & ShieldMask))
      {
         stream->writeNormalVector(mShieldNormal, 8);
         stream->writeFloat(getMax(0.0f, getMin(1.0f, getEnergyValue())), 5);
      }
      if (stream->writeFlag(mask & InvincibleMask))
      {
         stream->write(mInvincibleTime);
         stream->write(mInvincibleSpeed);
      }
      if (stream->writeFlag(mask & SkinMask))
         conn->packNetStringHandle(stream, mSkinNameHandle);
   }

   if (!(mask & MountedMask))
      stream->writeFlag(false);
   else if (mMountObject)
   {
      const S32 index = conn->getGhostIndex(mMountObject);
      if (index == -1)
      {
         // Sent again once the mount has a ghost on this connection.
         stream->writeFlag(false);
         retMask |= MountedMask;
      }
      else
      {
         stream->writeFlag(true);
         stream->writeFlag(true);
         stream->writeInt(U32(index), NetConnection::GhostIdBitSize);
         stream->writeInt(mMountNode, MountNodeBits);
      }
   }
   else if (stream->writeFlag(!(mask & InitialUpdateMask)))
      stream->writeFlag(false);
   return retMask;
}

void ShapeBase::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   mLastRenderFrame = currentRenderFrame;
   if (NetConnection::getLastError()[0] || !stream->readFlag())
      return;

   if (stream->readFlag())
   {
      const F32 fraction = stream->readFloat(6);
      const U32 state = stream->readInt(2);
      Point3F dir;
      stream->readNormalVector(&dir, 8);
      // State 3 names no state: its name would be read past the table.
      if (state >= NumDamageStates)
      {
         badPacket();
         return;
      }
      const F32 maxDamage = mDataBlock ? mDataBlock->maxDamage : 1.0f;
      mDamage = getMax(0.0f, getMin(maxDamage, fraction * maxDamage));
      const DamageState previous = mDamageState;
      mDamageState = DamageState(state);
      mDamageDir = dir;
      if (mDamageState == Destroyed && previous != Destroyed && isProperlyAdded())
         explode();
      updateDamageLevel();
      updateDamageState();
   }

   if (stream->readFlag())
      for (U32 i = 0; i < MaxScriptThreads; i++)
      {
         if (!stream->readFlag())
            continue;
         const S32 sequence = S32(stream->readInt(ThreadSequenceBits));
         const U32 state = stream->readInt(ThreadStateBits);
         const bool forward = stream->readFlag();
         const bool atEnd = stream->readFlag();
         TSShape* shape = getShape();
         // A sequence the shape lacks would index past its table; 63 and a fourth state mean nothing.
         if (sequence > MaxThreadSequence || state > Thread::Pause ||
             (shape && U32(sequence) >= shape->sequences.size()))
         {
            badPacket();
            return;
         }
         Thread& st = mScriptThread[i];
         st.state = state;
         st.forward = forward;
         st.atEnd = atEnd;
         if (st.sequence == sequence)
            updateThread(st);
         else
            setThreadSequence(i, sequence, false);
      }

   if (stream->readFlag())
      for (U32 i = 0; i < MaxSoundThreads; i++)
      {
         if (!stream->readFlag())
            continue;
         Sound& sound = mSoundThread[i];
         sound.play = stream->readFlag();
         if (sound.play)
         {
            sound.profileId = stream->readInt(DataBlockObjectIdBitSize) + DataBlockObjectIdFirst;
            sound.profile = nullptr;
         }
         if (isProperlyAdded())
            updateAudioState(sound);
      }

   if (!unpackImageUpdate(conn, stream))
      return;

   if (stream->readFlag())
   {
      if (stream->readFlag())
      {
         setCloakedState(stream->readFlag());
         mIsControlled = stream->readFlag();
         mFading = stream->readFlag();
         if (mFading)
         {
            mFadeOut = stream->readFlag();
            mFadeVal = mFadeOut ? 1.0f : 0.0f;
            F32 time = 0.0f;
            stream->read(&time);
            // A time that is not a finite number would make the fade level NaN.
            if (!std::isfinite(time))
            {
               badPacket();
               return;
            }
            mFadeTime = time;
            mFadeDelay = 0.0f;
            mFadeElapsedTime = 0.0f;
         }
         else
            mFadeVal = stream->readFlag() ? 1.0f : 0.0f;
      }
      if (stream->readFlag())
         mShapeNameHandle = conn->unpackNetStringHandle(stream);
      if (stream->readFlag())
      {
         Point3F normal;
         stream->readNormalVector(&normal, 8);
         stream->readFloat(5);
      }
      if (stream->readFlag())
      {
         F32 time = 0.0f, speed = 0.0f;
         stream->read(&time);
         stream->read(&speed);
         setInvincibleMode(time, speed);
      }
      if (stream->readFlag())
      {
         NetStringHandle skin = conn->unpackNetStringHandle(stream);
         if (skin.getIndex() != mSkinNameHandle.getIndex())
         {
            mSkinNameHandle = skin;
            if (mShapeInstance && !skin.isNull())
               mShapeInstance->reSkin(skin);
            mSkinHash = skin.isNull() ? 0 : StringTable::hashString(skin.getString());
         }
      }
   }

   if (stream->readFlag())
   {
      if (stream->readFlag())
      {
         const S32 index = S32(stream->readInt(NetConnection::GhostIdBitSize));
         const U32 node = stream->readInt(MountNodeBits);
         ShapeBase* mount = stream->isValid() ? dynamic_cast<ShapeBase*>(conn->resolveGhost(index)) : nullptr;
         // A shape told to ride on itself is as broken as one told to ride on nothing.
         if (!mount || mount == this)
         {
            badPacket();
            return;
         }
         mount->mountObject(this, node);
      }
      else
         unmount();
   }
}

//--- control state -----------------------------------------------------------------------------------

void ShapeBase::writeControlState(GameConnection* conn, BitStream* stream)
{
   Parent::writeControlState(conn, stream);
   stream->write(getEnergyLevel());
   stream->write(mRechargeRate);
}

void ShapeBase::readControlState(GameConnection* conn, BitStream* stream)
{
   Parent::readControlState(conn, stream);
   F32 energy = 0.0f, rate = 0.0f;
   stream->read(&energy);
   stream->read(&rate);
   // As the server holds them: a drain of no number leaves its energy no number too.
   setEnergyLevel(energy);
   mRechargeRate = rate;
}

U32 ShapeBase::getPacketDataChecksum(GameConnection* conn)
{
   static U8 buffer[1500];
   BitStream stream(buffer, sizeof(buffer));
   writeControlState(conn, &stream);
   const S32 bytes = getMin(S32(stream.getPosition()), S32(sizeof(buffer)));
   const U32 crc = calculateCRC(buffer, bytes, 0xFFFFFFFF);
   std::memset(buffer, 0, size_t(bytes));
   return crc;
}
