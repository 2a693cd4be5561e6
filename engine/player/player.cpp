// The player's class as a whole and its tick: moves turned into look angles and an acceleration
// (running on the contact surface, jumping, gravity, buoyancy, drag, air resistance), the recovery
// state after a hard landing, the liquid callbacks and the object it drives.
#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "game/gameConnection.h"
#include "platform/profiler.h"
#include "math/mathScalar.h"
#include "player/player.h"
#include "ts/tsShapeInstance.h"

IMPLEMENT_CO_NETOBJECT_V1(Player);

F32 Player::smMinWarpTicks = 0.5f;
S32 Player::smMaxWarpTicks = 3;
S32 Player::smMaxPredictionTicks = 30;
bool Player::smRenderMyPlayer = true;
bool Player::smRenderMyItems = true;
bool Player::smKeepTries = true;
U32 Player::smDisplacementDepth = 0;

namespace
{
   const F32 TwoPi = M_2PI_F;

   /// An angle taken into [-pi, pi] by one turn.
   F32 withinHalfTurn(F32 angle)
   {
      if (angle > M_PI_F)
         return angle - TwoPi;
      if (angle < -M_PI_F)
         return angle + TwoPi;
      return angle;
   }

   /// A term of the movement, or nothing when it is not finite: a datablock's infinite speed, force
   /// or drag times a still component is NaN in the velocity, which the client's copy then refuses.
   F32 finiteTerm(F32 term)
   {
      return std::isfinite(term) ? term : 0.0f;
   }

   VectorF finiteTerm(const VectorF& term)
   {
      return term.isFinite() ? term : VectorF(0.0f, 0.0f, 0.0f);
   }

   /// Energy less a drain; a drain of no number drains nothing rather than leave the store NaN.
   F32 drained(F32 energy, F32 drain)
   {
      return std::isnan(drain) ? energy : energy - drain;
   }
}

Player::Player()
{
   mTypeMask |= PlayerObjectType;
   mPredictionCount = smMaxPredictionTicks;
   mWorkingQueryBox = NoQueryBox;
   mConvex.mObject = this;
   mDelta.move = NullMove;
   mObjToWorld.setColumn(3, mDelta.pos);
   mRot = mDelta.rot;
   mHead = mDelta.head;
}

Player::~Player() = default;

void Player::declareFields()
{
   Parent::declareFields();
}

void Player::consoleInit()
{
   Con::addVariable("Player::minWarpTicks", TypeF32, &smMinWarpTicks);
   Con::addVariable("Player::maxWarpTicks", TypeS32, &smMaxWarpTicks);
   Con::addVariable("Player::maxPredictionTicks", TypeS32, &smMaxPredictionTicks);
   Con::addVariable("pref::Player::renderMyPlayer", TypeBool, &smRenderMyPlayer);
   Con::addVariable("pref::Player::renderMyItems", TypeBool, &smRenderMyItems);
}

bool Player::getAIMove(Move*)
{
   return false;
}

//--- the tick --------------------------------------------------------------------------------------

void Player::processTick(const Move* move)
{
   PROFILE_SCOPE("Player_ProcessTick");

   Move aiMove;
   if (!move && !isGhost() && getAIMove(&aiMove))
      move = &aiMove;

   // A driven object takes the move, less what only the player may use.
   if (ShapeBase* driven = mControlObject.get())
   {
      if (!move)
         driven->processTick(nullptr);
      else
      {
         Move own = NullMove;
         Move copy = *move;
         if (isMounted())
         {
            own.trigger[2] = move->trigger[2];
            copy.trigger[2] = false;
         }
         if (move->freeLook)
         {
            own.yaw = move->yaw;
            own.pitch = move->pitch;
            own.roll = move->roll;
            own.freeLook = true;
            copy.yaw = copy.pitch = copy.roll = 0.0f;
            copy.freeLook = false;
         }
         driven->processTick(mDamageState == Enabled ? &copy : &NullMove);
         // The filtered move lives in delta so that the pointer stays good through the tick.
         mDelta.move = own;
         move = &mDelta.move;
      }
   }

   Parent::processTick(move);
   if (!mDataBlock)
      return;

   if (mDelta.warpTicks > 0)
   {
      mDelta.warpTicks--;
      mDelta.pos = getPosition() + mDelta.warpOffset;
      mDelta.rot += mDelta.rotOffset;
      setPosition(mDelta.pos, mDelta.rot);
      setRenderPosition(mDelta.pos, mDelta.rot);
      updateDeathOffsets();
      updateLookAnimation();
      mDelta.posVec = -mDelta.warpOffset;
      mDelta.rotVec = -mDelta.rotOffset;
      return;
   }

   if (!move)
   {
      if (isGhost())
      {
         if (mPredictionCount-- <= 0)
            return;
         move = &mDelta.move;
      }
      else
         move = &NullMove;
   }

   if (!isGhost())
      updateAnimation(TickSec);

   {
      PROFILE_SCOPE("Player_PhysicsSection");
      if (!isGhost() || getControllingClient() || getLastRenderFrame() == ShapeBase::currentRenderFrame)
      {
         updateWorkingCollisionSet();
         updateState();
         updateMove(move);
         updateLookAnimation();
         updateDeathOffsets();
         updatePos();
      }
   }

   if (!isGhost())
   {
      updateActionThread();
      updateAnimationTree(true);
   }
}

void Player::updateMove(const Move* move)
{
   if (isGhost() && !getControllingClient())
      return;
   if (move != &mDelta.move)
      mDelta.move = *move;

   if (mDamageState == Enabled)
   {
      setImageTriggerState(0, move->trigger[0]);
      setImageTriggerState(1, move->trigger[1]);

      const F32 oldYaw = mRot.z;
      const Point3F oldHead = mHead;
      mDelta.headVec = mHead;

      F32 pitch = move->pitch;
      if (pitch > M_PI_F)
         pitch -= TwoPi;
      // A look limit that is not finite would clamp the head to it: the head then stays where it was.
      const F32 headPitch = Math::clamp(mHead.x + pitch, mDataBlock->minLookAngle, mDataBlock->maxLookAngle);
      if (std::isfinite(headPitch))
         mHead.x = headPitch;

      F32 yaw = move->yaw;
      if (yaw > M_PI_F)
         yaw -= TwoPi;
      GameConnection* client = getControllingClient();
      if (move->freeLook && ((isMounted() && getMountNode() == 0) || (client && !client->isFirstPerson())))
      {
         const F32 range = mDataBlock->maxFreelookAngle;
         const F32 headYaw = Math::clamp(mHead.z + yaw, -range, range);
         if (std::isfinite(headYaw))
            mHead.z = headYaw;
      }
      else
      {
         mRot.z += yaw;
         mHead.z *= 0.5f;
         if (mControlObject)
            mHead.x *= 0.5f;
      }
      // Whole turns: a yaw from outside the wire's range must not loop for ever.
      if (mRot.z < 0.0f || mRot.z > TwoPi)
         mRot.z -= TwoPi * std::floor(mRot.z / TwoPi);
      if (!std::isfinite(mRot.z))
         mRot.z = 0.0f;

      mDelta.rot = mRot;
      mDelta.rotVec.set(0.0f, 0.0f, withinHalfTurn(oldYaw - mRot.z));
      mDelta.head = mHead;
      mDelta.headVec = oldHead - mHead;
   }

   // The move vector (its speed follows once the contact tells whether the player swims).
   const bool moving = mState == MoveState && mDamageState == Enabled;
   VectorF moveVec(0.0f, 0.0f, 0.0f);
   if (moving)
   {
      MatrixF zRot;
      zRot.set(Euler3F(0.0f, 0.0f, mRot.z));
      const VectorF xAxis = zRot.getColumn(0);
      const VectorF yAxis = zRot.getColumn(1);
      moveVec = xAxis * move->x + yAxis * move->y;
      // Moving cancels a landing or a script animation.
      if (moveVec.x + moveVec.y + moveVec.z != 0.0f &&
          (mActionAnimation.action == PlayerData::LandAnim || isScriptAction(mActionAnimation.action)))
         mActionAnimation.action = PlayerData::NullAnimation;
   }

   VectorF acc(0.0f, 0.0f, Gravity * mGravityMod * TickSec);

   bool runSurface = false, jumpSurface = false;
   VectorF contactNormal(0.0f, 0.0f, 0.0f);
   if (!isMounted())
      findContact(&runSurface, &jumpSurface, &contactNormal);
   if (jumpSurface)
      mJumpSurfaceNormal = contactNormal;

   // Without ground to run on, a player the water carries swims, at the underwater speeds.
   const bool swimming = !runSurface && isSwimming();
   F32 moveSpeed = 0.0f;
   if (moving)
   {
      const bool underwater = swimming || mWaterCoverage >= SwimCoverage;
      const F32 forward = underwater ? mDataBlock->maxUnderwaterForwardSpeed : mDataBlock->maxForwardSpeed;
      const F32 backward = underwater ? mDataBlock->maxUnderwaterBackwardSpeed : mDataBlock->maxBackwardSpeed;
      const F32 side = underwater ? mDataBlock->maxUnderwaterSideSpeed : mDataBlock->maxSideSpeed;
      if (move->y > 0.0f)
         moveSpeed = getMax(finiteTerm(forward * move->y), finiteTerm(side * std::fabs(move->x)));
      else
         moveSpeed = getMax(finiteTerm(backward * std::fabs(move->y)), finiteTerm(side * std::fabs(move->x)));
   }

   if (runSurface)
   {
      mContactTimer = 0;
      // Cancel what pushes into the surface, with a little to spare, so that the player rests.
      const F32 vd = -mDot(acc, contactNormal);
      if (vd > 0.0f)
      {
         acc += contactNormal * (vd + 0.002f);
         if (acc.len() < 0.0001f)
            acc.set(0.0f, 0.0f, 0.0f);
      }

      VectorF pv(0.0f, 0.0f, 0.0f);
      if (mEnergy >= mDataBlock->minRunEnergy)
      {
         pv = moveVec;
         if (moveSpeed != 0.0f)
            mEnergy = drained(mEnergy, mDataBlock->runEnergyDrain);
      }
      const F32 pvl = pv.len();
      if (pvl != 0.0f)
      {
         // Turned to run along the surface.
         const VectorF nn(pv.y / pvl, -pv.x / pvl, 0.0f);
         const VectorF cv = contactNormal - nn * mDot(nn, contactNormal);
         pv -= cv * mDot(pv, cv);
         const F32 len = pv.len();
         // A move straight into the surface leaves nothing to scale: NaN would reach the velocity.
         if (len != 0.0f)
            pv *= moveSpeed / len;
      }

      VectorF runAcc = pv - (mVelocity + acc);
      F32 maxAcc = mDataBlock->runForce / mMass * TickSec;
      if (mState == RecoverState)
         maxAcc *= mDataBlock->recoverRunForceScale;
      const F32 runLen = runAcc.len();
      // A negative limit (negative mass or force) would scale a zero vector by -inf: NaN.
      if (runLen > maxAcc && runLen != 0.0f)
         runAcc *= maxAcc / runLen;
      acc += finiteTerm(runAcc);

      if (mDataBlock->isJumpAction(mActionAnimation.action))
         mActionAnimation.action = PlayerData::NullAnimation;
   }
   else
   {
      mContactTimer++;
      if (swimming)
      {
         // Strokes drive the swimmer across the water as running does over ground, with the same
         // force; its height is left to the water's lift, so that it floats at the surface.
         VectorF pv(moveVec.x, moveVec.y, 0.0f);
         const F32 pvl = pv.len();
         if (pvl != 0.0f)
            pv *= moveSpeed / pvl;
         VectorF swimAcc(pv.x - (mVelocity.x + acc.x), pv.y - (mVelocity.y + acc.y), 0.0f);
         const F32 maxAcc = mDataBlock->runForce / mMass * TickSec;
         const F32 swimLen = swimAcc.len();
         // As on the ground: a zero vector under a negative limit stays zero, not NaN.
         if (swimLen > maxAcc && swimLen != 0.0f)
            swimAcc *= maxAcc / swimLen;
         acc += finiteTerm(swimAcc);
      }
   }

   bool jumpBookkept = false;
   if (move->trigger[2] && !isMounted() && canJump())
   {
      const F32 vz = mVelocity.z;
      if (vz <= mDataBlock->maxJumpSpeed)
      {
         const F32 zSpeedScale =
            vz <= mDataBlock->minJumpSpeed
               ? 1.0f
               : 1.0f - (vz - mDataBlock->minJumpSpeed) / (mDataBlock->maxJumpSpeed - mDataBlock->minJumpSpeed);
         VectorF pv = moveVec;
         const F32 pvl = pv.len();
         if (pvl != 0.0f)
            pv *= 1.0f / pvl;
         const F32 impulse = mDataBlock->jumpForce / mMass;
         const F32 dot = mDot(pv, mJumpSurfaceNormal);
         const F32 scaleZ = 0.75f + 0.25f * getScale().z;
         if (dot > 0.0f)
         {
            acc.x += finiteTerm(pv.x * impulse * dot);
            acc.y += finiteTerm(pv.y * impulse * dot);
         }
         acc.z += finiteTerm(mJumpSurfaceNormal.z * scaleZ * impulse * zSpeedScale);

         mJumpDelay = mDataBlock->jumpDelay;
         mEnergy = drained(mEnergy, mDataBlock->jumpEnergyDrain);
         setActionThread(mVelocity.len() < 0.5f ? PlayerData::StandJumpAnim : PlayerData::JumpAnim, true, false, true);
         mJumpSurfaceLastContact = PlayerData::NumTableActionAnims; // 8: just jumped
      }
      jumpBookkept = true;
   }
   if (!jumpBookkept)
   {
      if (jumpSurface)
      {
         if (mJumpDelay > 0)
            mJumpDelay--;
         mJumpSurfaceLastContact = 0;
      }
      else
         mJumpSurfaceLastContact++;
   }

   // A mass of 0 or no number makes the force over it no number: it adds nothing.
   acc += finiteTerm(mAppliedForce / mMass * TickSec);
   mVelocity += acc;

   // Air resistance, horizontal then upward. A resisted speed that is not finite (a limit or a
   // factor that is not) leaves the velocity as it is.
   const F32 horiz = std::sqrt(mVelocity.x * mVelocity.x + mVelocity.y * mVelocity.y);
   if (horiz > mDataBlock->horizResistSpeed)
   {
      F32 c = getMin(horiz, mDataBlock->horizMaxSpeed);
      c -= mDataBlock->horizResistFactor * TickSec * (c - mDataBlock->horizResistSpeed);
      const F32 vx = mVelocity.x * (c / horiz);
      const F32 vy = mVelocity.y * (c / horiz);
      if (std::isfinite(vx) && std::isfinite(vy))
      {
         mVelocity.x = vx;
         mVelocity.y = vy;
      }
   }
   if (mVelocity.z > mDataBlock->upResistSpeed)
   {
      F32 vz = getMin(mVelocity.z, mDataBlock->upMaxSpeed);
      vz -= mDataBlock->upResistFactor * TickSec * (vz - mDataBlock->upResistSpeed);
      if (std::isfinite(vz))
         mVelocity.z = vz;
   }

   if (mBuoyancy != 0.0f && (mBuoyancy > 1.0f || mVelocity.x * mVelocity.x > 0.0001f ||
                             mVelocity.y * mVelocity.y > 0.0001f || mVelocity.z * mVelocity.z > 0.0001f || !runSurface))
      mVelocity.z -= mBuoyancy * Gravity * mGravityMod * TickSec;
   mVelocity -= finiteTerm(mVelocity * mDrag * TickSec);

   if (runSurface)
      mFalling = false;
   else
   {
      VectorF objVel;
      getWorldToObj().mulV(mVelocity, &objVel);
      mFalling = objVel.z < -10.0f;
   }

   if (!isGhost())
   {
      if (move->trigger[2] && isMounted())
         scriptCallback("doDismount");
      if (!mInLiquid && mWaterCoverage != 0.0f)
      {
         scriptCallback("onEnterLiquid", Con::getFloatArg(mWaterCoverage), Con::getIntArg(S32(mLiquidType)));
         mInLiquid = true;
      }
      else if (mInLiquid && mWaterCoverage == 0.0f)
      {
         scriptCallback("onLeaveLiquid", Con::getIntArg(S32(mLiquidType)));
         mInLiquid = false;
      }
   }
   else
   {
      if (!mInLiquid && mWaterCoverage >= 1.0f)
         mInLiquid = true;
      else if (mInLiquid && mWaterCoverage < 0.8f)
      {
         if (mVelocity.len() >= mDataBlock->exitSplashSoundVelocity && !isMounted())
            alxPlayProfile(mDataBlock->sound[PlayerData::ExitWater], &getTransform());
         mInLiquid = false;
      }
   }
}

bool Player::isSwimming() const
{
   return !isMounted() && mBuoyancy >= SwimBuoyancy;
}

bool Player::canJump()
{
   return mState == MoveState && mDamageState == Enabled && !isMounted() && mJumpDelay == 0 &&
          mEnergy >= mDataBlock->minJumpEnergy && mJumpSurfaceLastContact < 8;
}

//--- the state machine -------------------------------------------------------------------------------

void Player::setState(ActionState state, S32 recoverTicks)
{
   if (state == mState)
      return;
   if (isProperlyAdded() && state == RecoverState)
   {
      mRecoverTicks = recoverTicks;
      // A delay far below zero gives four times a count beyond the integers.
      mReversePending = Math::clampToInt(F32(recoverTicks) / 0.25f, S32_MIN, S32_MAX);
      setActionThread(PlayerData::LandAnim, true, false, true, true);
   }
   mState = state;
}

void Player::updateState()
{
   if (mState != RecoverState)
      return;
   const S32 ticks = mRecoverTicks;
   // A negative count never ends; held at the lowest integer it does not overflow.
   if (ticks != S32_MIN)
      mRecoverTicks = ticks - 1;
   if (ticks == 0)
   {
      if (mReversePending)
      {
         // The landing plays backwards: the player gets up.
         mRecoverTicks = mReversePending;
         mActionAnimation.forward = false;
         if (TSThread* thread = mActionAnimation.thread; mShapeInstance && thread)
         {
            thread->setTimeScale(-0.25f);
            mShapeInstance->transitionToSequence(thread, thread->getSequenceIndex(), thread->getPos(), 0.25f, true);
         }
         mReversePending = 0;
      }
      else
         setState(MoveState);
   }
   else if (mReversePending == 0 && mVelocity.lenSquared() > 1.69f)
   {
      mActionAnimation.waitForEnd = false;
      setState(MoveState);
   }
}

//--- the driven object -----------------------------------------------------------------------------

void Player::setControlObject(ShapeBase* object)
{
   if (ShapeBase* old = mControlObject.get())
   {
      old->setControllingObject(nullptr);
      old->setControllingClient(nullptr);
   }
   if (!object || object == this)
   {
      mControlObject = nullptr;
      return;
   }
   if (ShapeBase* holder = object->getControllingObject())
      holder->setControlObject(nullptr);
   if (GameConnection* client = object->getControllingClient())
      client->setControlObject(nullptr);
   mControlObject = object;
   object->setControllingObject(this);
   object->setControllingClient(getControllingClient());
}

void Player::setControllingClient(GameConnection* client)
{
   Parent::setControllingClient(client);
   if (ShapeBase* driven = mControlObject.get())
      driven->setControllingClient(client);
}

//--- mass and momentum -------------------------------------------------------------------------------

F32 Player::getMass() const
{
   return mMass;
}

Point3F Player::getMomentum() const
{
   return mVelocity * mMass;
}

void Player::setMomentum(const Point3F& momentum)
{
   // A mass of 0, no number or endless gives a speed that is not finite: the speed stays.
   const VectorF velocity = momentum / mMass;
   if (velocity.isFinite())
      setVelocity(velocity);
}

void Player::setVelocity(const Point3F& velocity)
{
   mVelocity = velocity;
   markDirty(PositionMask);
}

void Player::applyImpulse(const Point3F&, const VectorF& impulse)
{
   // As the force: an impulse over a mass of 0 or no number adds nothing.
   setVelocity(mVelocity + finiteTerm(impulse / mMass));
}
