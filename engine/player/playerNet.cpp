// The player on the network: its ghost update, the control state its own client gets, the
// correction of a ghost toward the server (warp or blend), interpolation between ticks and the
// per-frame client work.
//
// Ghost update (Player::packUpdate), after ShapeBase's:
//   flag      impact sound (not in the first update); then impactSound, 3 bits
//   flag      script action; then the action (9 bits), hold, atEnd, firstPerson flags; when not at
//             its end a flag, then the thread position (signed float, 6 bits)
//   flag      arm action; then the action, 9 bits
//   flag      the receiver controls this player: nothing further
//   flag      position; then
//               falling flag, state (3 bits), flag Recover then recoverTicks (7 bits)
//               position (compressed point, 0.01)
//               flag speed above 0.02; then the direction (normal vector, 10 bits) and
//               min(speed x 32, 8191) in 13 bits
//               yaw / 2 pi (float, 7 bits); head x and z / maxLookAngle (signed float, 6 bits each)
//               the last move (Move::pack)
//               flag warping allowed (no teleport)
//   5 bits    energy / maxEnergy
//
// Control state (Player::writeControlState), after ShapeBase's:
//   state (3 bits); flag Recover then recoverTicks (7 bits); flag jumpDelay non-zero then its low 7 bits
//   flag not mounted; then position x y z, velocity x y z (F32 each), jumpSurfaceLastContact
//   (at most 15, 4 bits)
//   head x, head z, yaw (F32 each)
//   flag driven object; then its ghost index (12 bits) and its own control state
#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "fx/cameraFXMgr.h"
#include "fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "math/mathScalar.h"
#include "player/player.h"
#include "sim/netConnection.h"
#include "ts/tsShapeInstance.h"

namespace
{
   const S32 SpeedBits = 13;
   const S32 MaxPackedSpeed = (1 << SpeedBits) - 1;
   const S32 DirectionBits = 10;
   const S32 YawBits = 7;
   const S32 HeadBits = 6;
   const S32 ThreadPosBits = 6;
   const S32 EnergyBits = 5;

   void refusePacket()
   {
      NetConnection::setLastError("Invalid packet Player::unpackUpdate()");
   }

   /// The thread placed at `pos` of its sequence, its transition dropped.
   void setThreadPos(TSShapeInstance* instance, TSThread* thread, F32 pos)
   {
      instance->setSequence(thread, thread->getSequenceIndex(), pos);
   }

   /// A ratio for a float field on the wire, 0 when the scale is 0 (0 / 0 would put NaN on the wire).
   F32 ratio(F32 value, F32 scale)
   {
      return scale != 0.0f ? value / scale : 0.0f;
   }

   /// A head angle read as a share of the look limit; 0 where the product is not finite.
   F32 headAngle(F32 share, F32 limit)
   {
      const F32 angle = share * limit;
      return std::isfinite(angle) ? angle : 0.0f;
   }

   /// What the part of a moving player's update after its position is made of, bit for bit.
   struct PositionTailInputs
   {
      U32 values[16];
      U8 flags[8];
   };

   /// That part as it was last written for a player: every client that is sent the player in a tick
   /// gets the same bits, and they cost a tenth of writing them (two arc tangents, a square root,
   /// the move's quantising and some thirty writes).
   struct PositionTail
   {
      PositionTailInputs inputs;
      S32 bitCount = -1;
      U8 bits[24];
   };
   /// By a hash of the player's id: consecutive ids of players made in turn with other objects
   /// would share places more often.
   PositionTail gPositionTails[256];

   void putF32(U32* out, F32 value)
   {
      std::memcpy(out, &value, sizeof(value));
   }
}

//--- life ------------------------------------------------------------------------------------------

bool Player::onAdd()
{
   if (!Parent::onAdd() || !mDataBlock)
      return false;
   mWorkingQueryBox = NoQueryBox;
   addToScene();

   // What the first update stored is applied now that the shape exists.
   const ActionState state = mState;
   mState = NullState;
   setState(state, mRecoverTicks);

   const U32 action = mActionAnimation.action;
   if (action != PlayerData::NullAnimation)
   {
      const bool atEnd = mActionAnimation.atEnd;
      mActionAnimation.action = PlayerData::NullAnimation;
      setActionThread(action, true, mActionAnimation.holdAtEnd, true, false, true);
      if (atEnd && mShapeInstance && mActionAnimation.thread)
      {
         mShapeInstance->clearTransition(mActionAnimation.thread);
         setThreadPos(mShapeInstance, mActionAnimation.thread, mActionAnimation.forward ? 1.0f : 0.0f);
         if (inDeathAnim())
            mDeath.lastPos = 1.0f;
      }
      mMountPending = isGhost() && inMountPose() ? MountPendingTicks : 0;
   }
   const U32 armAction = mArmAnimation.action;
   if (armAction != PlayerData::NullAnimation)
      setArmThread(armAction);

   if (!isGhost())
   {
      scriptOnAdd();
      return true;
   }

   for (U32 i = 0; i < PlayerData::NumSplashEmitters; i++)
   {
      ParticleEmitter* emitter = new ParticleEmitter;
      emitter->onNewDataBlock(mDataBlock->splashEmitterList[i]);
      if (!mDataBlock->splashEmitterList[i] || !emitter->registerObject())
      {
         Con::warnf("Could not register dust emitter for class: %s", mDataBlock->getName());
         delete emitter;
         continue;
      }
      mSplashEmitter[i] = emitter;
   }
   mLastWaterPos = getPosition();
   gCamFXMgr.clear();
   return true;
}

void Player::onRemove()
{
   setControlObject(nullptr);
   if (!isGhost())
      scriptOnRemove();
   removeFromScene();
   for (SimObjectPtr<ParticleEmitter>& emitter : mSplashEmitter)
      if (emitter)
      {
         emitter->deleteWhenEmpty();
         emitter = nullptr;
      }
   stopWaterSounds();
   mWorkingQueryBox = NoQueryBox;
   Parent::onRemove();
}

void Player::onScopeQuery(NetConnection* conn, CameraScopeQuery* query)
{
   ShapeBase* driven = mControlObject.get();
   if (driven && driven != getObjectMount())
   {
      conn->objectInScope(this);
      if (ShapeBase* mount = getObjectMount())
         conn->objectInScope(mount);
      driven->onScopeQuery(conn, query);
   }
   else
      Parent::onScopeQuery(conn, query);
}

//--- the ghost update --------------------------------------------------------------------------------

U32 Player::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   const bool initial = (mask & InitialUpdateMask) != 0;

   if (stream->writeFlag((mask & ImpactSoundMask) && !initial))
      stream->writeInt(U32(mImpactSound) & ((1 << ImpactBits) - 1), ImpactBits);

   const U32 action = mActionAnimation.action;
   if (stream->writeFlag((mask & AnimationMask) && isScriptAction(action)))
   {
      stream->writeInt(action, PlayerData::ActionAnimBits);
      stream->writeFlag(mActionAnimation.holdAtEnd);
      stream->writeFlag(mActionAnimation.atEnd);
      stream->writeFlag(mActionAnimation.firstPerson);
      if (!mActionAnimation.atEnd)
      {
         const F32 pos = mActionAnimation.thread ? mActionAnimation.thread->getPos() : 0.0f;
         if (stream->writeFlag(initial && pos > 0.0f))
            stream->writeSignedFloat(pos, ThreadPosBits);
      }
   }

   const U32 armAction = mArmAnimation.action;
   if (stream->writeFlag((mask & AnimationMask) && armAction != PlayerData::NullAnimation &&
                         !(initial && S32(armAction) == mDataBlock->lookAction)))
      stream->writeInt(armAction, PlayerData::ActionAnimBits);

   if (stream->writeFlag(conn == getControllingClient() && !initial))
      return retMask;

   if (stream->writeFlag(mask & PositionMask))
   {
      stream->writeFlag(mFalling);
      stream->writeInt(U32(mState), NumStateBits);
      if (stream->writeFlag(mState == RecoverState))
         stream->writeInt(U32(mRecoverTicks), RecoverTicksBits);

      stream->writeCompressedPoint(getPosition());
      // Everything that the writes below read; the same inputs, bit for bit, give the same bits.
      PositionTailInputs in;
      std::memset(&in, 0, sizeof(in));
      const Move& move = mDelta.move;
      const F32 values[16] = {
         mVelocity.x, mVelocity.y, mVelocity.z, mRot.z,     mHead.x,   mHead.z, mDataBlock->maxLookAngle, move.x,
         move.y,      move.z,      move.yaw,    move.pitch, move.roll, mEnergy, mDataBlock->maxEnergy,    0.0f
      };
      for (U32 i = 0; i < 16; i++)
         putF32(&in.values[i], values[i]);
      in.flags[0] = move.freeLook;
      for (U32 i = 0; i < Move::MaxTriggerKeys; i++)
         in.flags[1 + i] = move.trigger[i];
      in.flags[7] = (mask & TeleportMask) != 0;

      const auto write = [&](BitStream* out)
      {
         const F32 speed = mVelocity.len();
         if (out->writeFlag(speed > 0.02f))
         {
            out->writeNormalVector(mVelocity * (1.0f / speed), DirectionBits);
            out->writeInt(U32(Math::clampToInt(speed * 32.0f, 0, MaxPackedSpeed)), SpeedBits);
         }
         out->writeFloat(mRot.z / M_2PI_F, YawBits);
         out->writeSignedFloat(ratio(mHead.x, mDataBlock->maxLookAngle), HeadBits);
         out->writeSignedFloat(ratio(mHead.z, mDataBlock->maxLookAngle), HeadBits);
         // A bot's move is floats; its ghost gets the quantised move a client would have sent.
         Move sent = move;
         // pack reads only the quantised fields: the floats clamp would take back are never read.
         sent.quantise();
         sent.pack(out);
         out->writeFlag(!(mask & TeleportMask));
         // Last, and a write of whole bits: the copy below, one such write, clears the rest of its last
         // byte as this one does.
         out->writeFloat(Math::clamp(ratio(mEnergy, mDataBlock->maxEnergy), 0.0f, 1.0f), EnergyBits);
      };

      PositionTail& tail = gPositionTails[(getId() * 2654435761u) >> 24];
      if (tail.bitCount < 0 || std::memcmp(&tail.inputs, &in, sizeof(in)) != 0)
      {
         BitStream scratch(tail.bits, sizeof(tail.bits));
         write(&scratch);
         tail.bitCount = scratch.isValid() ? scratch.getCurPos() : -1;
         tail.inputs = in;
      }
      // One write of the same bits leaves the bytes those writes leave: the bits before it in its first
      // byte kept, the rest of its last byte cleared. A stream without room for it all, or one that
      // grows by the sizes of its writes, gets the writes themselves.
      if (tail.bitCount >= 0 && !stream->growsOnWrite() && stream->fitsBits(tail.bitCount))
         stream->writeBits(tail.bitCount, tail.bits);
      else
         write(stream);
      return retMask;
   }
   stream->writeFloat(Math::clamp(ratio(mEnergy, mDataBlock->maxEnergy), 0.0f, 1.0f), EnergyBits);
   return retMask;
}

void Player::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   if (NetConnection::getLastError()[0])
      return;
   if (!mDataBlock)
   {
      refusePacket();
      return;
   }

   if (stream->readFlag())
      mImpactSound = S32(stream->readInt(ImpactBits));

   if (stream->readFlag())
   {
      const U32 action = stream->readInt(PlayerData::ActionAnimBits);
      const bool hold = stream->readFlag();
      const bool atEnd = stream->readFlag();
      const bool fsp = stream->readFlag();
      F32 pos = -1.0f;
      if (!atEnd && stream->readFlag())
         pos = stream->readSignedFloat(ThreadPosBits);
      if (action >= U32(mDataBlock->actionCount))
      {
         refusePacket();
         return;
      }
      if (isProperlyAdded())
      {
         setActionThread(action, true, hold, true, fsp);
         const bool inDeath = inDeathAnim();
         if (mShapeInstance && mActionAnimation.thread)
         {
            if (atEnd)
            {
               mShapeInstance->clearTransition(mActionAnimation.thread);
               setThreadPos(mShapeInstance, mActionAnimation.thread, mActionAnimation.forward ? 1.0f : 0.0f);
               if (inDeath)
                  mDeath.lastPos = 1.0f;
            }
            else if (pos > 0.0f)
            {
               setThreadPos(mShapeInstance, mActionAnimation.thread, pos);
               if (inDeath)
                  mDeath.lastPos = pos;
            }
         }
         mMountPending = inMountPose() ? MountPendingTicks : 0;
      }
      else
      {
         mActionAnimation.action = action;
         mActionAnimation.holdAtEnd = hold;
         mActionAnimation.atEnd = atEnd;
         mActionAnimation.firstPerson = fsp;
      }
   }

   if (stream->readFlag())
   {
      const U32 armAction = stream->readInt(PlayerData::ActionAnimBits);
      if (armAction >= U32(mDataBlock->actionCount))
      {
         refusePacket();
         return;
      }
      if (isProperlyAdded())
         setArmThread(armAction);
      else
         mArmAnimation.action = armAction;
   }

   if (stream->readFlag())
      return;

   if (stream->readFlag())
   {
      mPredictionCount = smMaxPredictionTicks;
      mFalling = stream->readFlag();
      const U32 state = stream->readInt(NumStateBits);
      U32 recoverTicks = 0;
      if (stream->readFlag())
         recoverTicks = stream->readInt(RecoverTicksBits);
      if (state != MoveState && state != RecoverState && state != NullState)
      {
         refusePacket();
         return;
      }
      setState(ActionState(state), S32(recoverTicks));
      if (!isProperlyAdded())
         mRecoverTicks = S32(recoverTicks);

      Point3F pos;
      stream->readCompressedPoint(&pos);
      const F32 oldSpeed = mVelocity.len();
      if (stream->readFlag())
      {
         VectorF dir;
         stream->readNormalVector(&dir, DirectionBits);
         mVelocity = dir * (F32(stream->readInt(SpeedBits)) / 32.0f);
      }
      else
         mVelocity.set(0.0f, 0.0f, 0.0f);
      const Point3F rot(0.0f, 0.0f, stream->readFloat(YawBits) * M_2PI_F);
      // Shares of a look limit that is not finite are no angle (0 or +-1 times infinity): level.
      mHead.x = headAngle(stream->readSignedFloat(HeadBits), mDataBlock->maxLookAngle);
      mHead.z = headAngle(stream->readSignedFloat(HeadBits), mDataBlock->maxLookAngle);
      mDelta.move.unpack(stream);
      mDelta.head = mHead;
      mDelta.headVec.set(0.0f, 0.0f, 0.0f);
      if (!stream->isValid())
      {
         refusePacket();
         return;
      }

      if (stream->readFlag() && isProperlyAdded())
      {
         // Warp toward the server over a few ticks, or blend a small error into this one.
         mDelta.warpOffset = pos - mDelta.pos;
         const F32 a = (oldSpeed + mVelocity.len()) * 0.5f * TickSec;
         const F32 t = a > 0.00001f ? mDelta.warpOffset.len() / a : F32(smMaxWarpTicks);
         if (t > smMinWarpTicks)
         {
            // Clamped as a float: a tiny speed over a long way is beyond any integer.
            mDelta.warpTicks = getMin(Math::clampToInt(std::floor(t + 0.5f), 1, S32_MAX), smMaxWarpTicks);
            mDelta.rotOffset = rot - mDelta.rot;
            if (mDelta.rotOffset.z < -M_PI_F)
               mDelta.rotOffset.z += M_2PI_F;
            else if (mDelta.rotOffset.z > M_PI_F)
               mDelta.rotOffset.z -= M_2PI_F;
            // A maxWarpTicks of 0 would divide by zero; no tick then takes the offset.
            if (mDelta.warpTicks != 0)
            {
               mDelta.warpOffset /= F32(mDelta.warpTicks);
               mDelta.rotOffset /= F32(mDelta.warpTicks);
            }
         }
         else
         {
            const Point3F current = mDelta.pos + mDelta.posVec * mDelta.dt;
            if (mDelta.dt == 0.0f)
            {
               mDelta.posVec.set(0.0f, 0.0f, 0.0f);
               mDelta.rotVec.set(0.0f, 0.0f, 0.0f);
            }
            else
            {
               mDelta.posVec = (current - pos) / mDelta.dt;
               F32 turn = mRot.z - rot.z;
               if (turn < -M_PI_F)
                  turn += M_2PI_F;
               else if (turn > M_PI_F)
                  turn -= M_2PI_F;
               mDelta.rotVec.set(0.0f, 0.0f, turn / mDelta.dt);
            }
            mDelta.pos = pos;
            mDelta.rot = rot;
            setPosition(pos, rot);
         }
      }
      else
      {
         mDelta.pos = pos;
         mDelta.rot = rot;
         mDelta.posVec.set(0.0f, 0.0f, 0.0f);
         mDelta.rotVec.set(0.0f, 0.0f, 0.0f);
         mDelta.warpTicks = 0;
         mDelta.dt = 0.0f;
         setPosition(pos, rot);
      }
   }
   setEnergyLevel(stream->readFloat(EnergyBits) * mDataBlock->maxEnergy);
}

//--- the control state -------------------------------------------------------------------------------

void Player::writeControlState(GameConnection* conn, BitStream* stream)
{
   Parent::writeControlState(conn, stream);
   stream->writeInt(U32(mState), NumStateBits);
   if (stream->writeFlag(mState == RecoverState))
      stream->writeInt(U32(mRecoverTicks), RecoverTicksBits);
   if (stream->writeFlag(mJumpDelay != 0))
      stream->writeInt(U32(mJumpDelay), JumpDelayBits);

   const Point3F pos = getPosition();
   if (stream->writeFlag(!isMounted()))
   {
      stream->setCompressionPoint(pos);
      stream->write(pos.x);
      stream->write(pos.y);
      stream->write(pos.z);
      stream->write(mVelocity.x);
      stream->write(mVelocity.y);
      stream->write(mVelocity.z);
      stream->writeInt(U32(getMin(mJumpSurfaceLastContact, 15)), JumpSurfaceContactBits);
   }
   stream->write(mHead.x);
   stream->write(mHead.z);
   stream->write(mRot.z);

   ShapeBase* driven = mControlObject.get();
   const S32 index = driven ? conn->getGhostIndex(driven) : -1;
   if (stream->writeFlag(index != -1))
   {
      stream->writeInt(U32(index), ControlObjectGhostBits);
      driven->writeControlState(conn, stream);
   }
}

void Player::readControlState(GameConnection* conn, BitStream* stream)
{
   Parent::readControlState(conn, stream);
   if (NetConnection::getLastError()[0])
      return;
   const U32 state = stream->readInt(NumStateBits);
   if (state != MoveState && state != RecoverState && state != NullState)
   {
      refusePacket();
      return;
   }
   mState = ActionState(state);
   if (stream->readFlag())
      mRecoverTicks = S32(stream->readInt(RecoverTicksBits));
   mJumpDelay = stream->readFlag() ? S32(stream->readInt(JumpDelayBits)) : 0;

   Point3F pos = mDelta.pos;
   if (stream->readFlag())
   {
      stream->read(&pos.x);
      stream->read(&pos.y);
      stream->read(&pos.z);
      stream->read(&mVelocity.x);
      stream->read(&mVelocity.y);
      stream->read(&mVelocity.z);
      mJumpSurfaceLastContact = S32(stream->readInt(JumpSurfaceContactBits));
      stream->setCompressionPoint(pos);
      mDelta.pos = pos;
   }
   F32 yaw = 0.0f;
   stream->read(&mHead.x);
   stream->read(&mHead.z);
   stream->read(&yaw);
   const Point3F rot(0.0f, 0.0f, yaw);
   setPosition(pos, rot);
   // The next tick's drag and buoyancy are of the server's position, as they were on the server, not
   // of where this client had predicted itself.
   updateContainer();
   mDelta.head = mHead;
   mDelta.rot = rot;

   if (stream->readFlag())
   {
      const S32 index = S32(stream->readInt(ControlObjectGhostBits));
      ShapeBase* driven = dynamic_cast<ShapeBase*>(conn->resolveGhost(index));
      if (!driven || driven == this)
      {
         refusePacket();
         return;
      }
      if (driven != mControlObject.get())
         setControlObject(driven);
      driven->readControlState(conn, stream);
   }
   else if (mControlObject)
      setControlObject(nullptr);
}

//--- the client's frames -----------------------------------------------------------------------------

void Player::interpolateBetweenTicks(F32 dt)
{
   if (ShapeBase* driven = mControlObject.get())
      driven->interpolateBetweenTicks(dt);
   Parent::interpolateBetweenTicks(dt);
   if (dt != 0.0f)
   {
      const Point3F pos = mDelta.pos + mDelta.posVec * dt;
      const Point3F rot = mDelta.rot + mDelta.rotVec * dt;
      mHead = mDelta.head + mDelta.headVec * dt;
      setRenderPosition(pos, rot, dt);
      if (isControlObject())
      {
         GameConnection* connection = GameConnection::getConnectionToServer();
         if (connection && connection->isFirstPerson())
         {
            MatrixF shaken;
            shaken.mul(getRenderTransform(), gCamFXMgr.getTrans());
            setRenderTransform(shaken);
         }
      }
   }
   else
   {
      mHead = mDelta.head;
      setRenderPosition(mDelta.pos, mDelta.rot, 0.0f);
   }
   updateLookAnimation();
   mDelta.dt = dt;
}

void Player::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   updateActionThread();
   updateAnimation(dt);
   updateSplash();
   updateFroth(dt);
   updateWaterSounds(dt);
   mLastPos = getPosition();
   if (mImpactSound)
      playImpactSound();
   if (isControlObject())
   {
      if (mDamageState == Disabled || mDamageState == Destroyed)
         gCamFXMgr.clear();
      gCamFXMgr.update(dt);
   }
}
