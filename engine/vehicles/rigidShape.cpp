// Rigid shapes: the physics tick, the wire, client frames and the camera.
//
// Ghost update, after the shape's (mask bits from 0x2000000 up):
//   flag   controlled here (the controlling client, not the first update): nothing follows
//   move   the last move, quantised (Move::pack)
//   flag   PositionMask: the rigid state (see rigidObject.cpp)
//   flag   FreezeMask: flag frozen
//
// Control state, after the shape's: the rigid state with a full-precision position, flag contact
// list empty (always set), flag frozen.
#include "vehicles/rigidShape.h"

#include <cmath>

#include "audio/audio.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "platform/platformString.h"
#include "sim/container.h"
#include "sim/netConnection.h"
#include "ts/tsShapeInstance.h"
#include "vehicles/vehicleLimits.h"

IMPLEMENT_CO_NETOBJECT_V1(RigidShape);

bool RigidShape::sSkipSettledWork = true;

RigidShape::RigidShape()
{
   mNetFlags |= Ghostable;
   mTypeMask |= VehicleObjectType;
   mLastMove = NullMove;
}

RigidShape::~RigidShape() = default;

bool RigidShape::onNewDataBlock(GameBaseData* dataBlock)
{
   mDataBlock = dynamic_cast<RigidShapeData*>(dataBlock);
   if (!mDataBlock || !Parent::onNewDataBlock(dataBlock))
      return false;
   mDataBlock->setUpBody(mRigid, mDataBlock->mass);
   // The hull would read the nodes of the shape instance the new datablock replaced.
   if (isProperlyAdded())
      mCore.initConvex(this);
   mSettled = false;
   scriptOnNewDataBlock();
   return true;
}

bool RigidShape::onAdd()
{
   if (!Parent::onAdd() || !mDataBlock)
      return false;
   mRigid.setTransform(getTransform());
   mRigid.updateInertialTensor();
   mCore.delta.rot[0] = mCore.delta.rot[1] = mRigid.rotation;
   mCore.delta.pos = mRigid.position;
   mCore.delta.posVec.set(0.0f, 0.0f, 0.0f);

   const char* name = mDataBlock->getName() ? mDataBlock->getName() : "";
   auto make = [&](ParticleEmitterData* data, const char* what) -> ParticleEmitter*
   {
      if (!data)
         return nullptr;
      ParticleEmitter* emitter = new ParticleEmitter;
      emitter->onNewDataBlock(data);
      if (!emitter->registerObject())
      {
         Con::warnf("Could not register %s emitter for class: %s", what, name);
         delete emitter;
         return nullptr;
      }
      return emitter;
   };
   if (isGhost())
   {
      mDustEmitter = make(mDataBlock->dustEmitter, "dust");
      for (U32 i = 0; i < RigidShapeData::VC_NUM_SPLASH_EMITTERS; i++)
         mSplashEmitterList[i] = make(mDataBlock->splashEmitterList[i], "splash");
   }
   mCore.initConvex(this);
   addToScene();
   if (isGhost())
      mDustTrailEmitter = make(mDataBlock->dustTrailEmitter, "dust");
   if (!isGhost())
      scriptOnAdd();
   return true;
}

void RigidShape::onRemove()
{
   scriptOnRemove();
   removeFromScene();
   for (SimObjectPtr<ParticleEmitter>* emitter :
        { &mDustEmitter, &mSplashEmitterList[0], &mSplashEmitterList[1], &mDustTrailEmitter })
   {
      if (*emitter)
         (*emitter)->deleteWhenEmpty();
      *emitter = nullptr;
   }
   // The wake loop would play on with no one to stop it.
   if (mWaterWakeHandle != NULL_AUDIOHANDLE)
      alxStop(mWaterWakeHandle);
   mWaterWakeHandle = NULL_AUDIOHANDLE;
   Parent::onRemove();
}

void RigidShape::onRestDisturbed(const SceneObject* cause)
{
   mSettled = false;
   mCore.wake(mRigid, cause);
}

void RigidShape::disableCollision()
{
   SceneObject::disableCollision();
}

void RigidShape::enableCollision()
{
   SceneObject::enableCollision();
}

void RigidShape::setTransform(const MatrixF& mat)
{
   mSettled = false;
   mCore.setTransform(this, mRigid, mat);
}

Point3F RigidShape::getVelocity() const
{
   return mRigid.linearVelocity;
}

void RigidShape::applyImpulse(const Point3F& point, const VectorF& impulse)
{
   mSettled = false;
   // A knocked body counts its rest afresh: with the count it slept with, the first slow sub-step
   // (the top of a hop beside a neighbour) would stop it again where it is, in the air.
   mCore.wake(mRigid, nullptr);
   // A push that would take the state past floats is not taken, as a sub-step that would is not.
   Rigid pushed = mRigid;
   pushed.applyImpulseAt(point, impulse);
   if (finiteRigidState(pushed))
      mRigid = pushed;
}

void RigidShape::freezeSim(bool frozen)
{
   mFrozen = frozen;
   mSettled = false;
   if (!isGhost())
      markDirty(FreezeMask);
}

void RigidShape::reset()
{
   mSettled = false;
   mRigid.clearForces();
   mRigid.setAtRest();
   if (!isGhost())
      markDirty(RigidStateMask);
}

//--- the tick ------------------------------------------------------------------------------------------

void RigidShape::processTick(const Move* move)
{
   Parent::processTick(move);

   if (mCore.stepWarp(this))
      return;

   if (!move)
   {
      if (isGhost())
      {
         if (mPredictionCount-- <= 0)
            return;
         move = &mLastMove;
      }
      else
         move = &NullMove;
   }
   if (move != &mLastMove)
      mLastMove = *move;
   // A state from the server past what this client's physics can step stays as sent, unpredicted.
   if (isGhost() && !steppableRigidState(mRigid))
      return;

   mCore.beginTick(mRigid);
   // A server's count past the bound would hang this client in its sub-steps.
   const S32 n = mDataBlock->subSteps(isGhost());
   mCore.refreshWorkingList(this, mRigid, CollisionMask);
   // Settled, its contact search and integration would leave it as it is: left out, no caller can tell.
   const bool settled = canStaySettled();
   bool searched = false;
   // A settled sub-step whose overlap query met nothing and whose reactions ran no script had
   // nothing for its collision notice to take: only this body's own queries and impacts queue there,
   // and every sub-step's notice takes what they queued before it (left out only where that is
   // nothing; the first sub-step's has what its own query queued, as the last notice of a tick
   // comes after all that tick queues). So nothing but this body's settled work runs from its query
   // to the next sub-step's.
   bool quiet = false;
   for (S32 i = 0; i < n; i++)
   {
      // A callback of the last sub-step may have woken, moved or pushed it.
      if (settled && isStillSettled())
         quiet = stepSettled(TickSeconds / F32(n), quiet);
      else
      {
         stepPhysics(TickSeconds / F32(n));
         searched = true;
         quiet = false;
      }
   }
   if (searched && mSettled)
   {
      mSettledTuning = mDataBlock->getTuning();
      mCore.noteWorkingSet(this, mRigid, Container::RestingReach);
   }
   mCore.endTick(mRigid);
   RigidObject::place(this, mRigid.position, mRigid.rotation);
   if (!isGhost())
   {
      markDirty(RigidStateMask);
      RigidObject::listAtRest(this, mRigid);
   }
   updateContainer();
}

bool RigidShape::isStillSettled() const
{
   return mSettled && mRigid.atRest && !mFrozen && getAppliedForce().isZero() && !isMounted() &&
          getMountedObjectCount() == 0;
}

bool RigidShape::canStaySettled()
{
   if (!sSkipSettledWork || isGhost() || !isStillSettled() || !mContainer || !mContainer->isResting(this))
      return false;
   // Contacts farther out than a wake reaches would go unseen.
   const RigidObjectTuning tuning = mDataBlock->getTuning();
   if (!(tuning.collisionTol <= Container::RestingReach) || !(tuning.contactTol > 0.0f) ||
       tuning.collisionTol != mSettledTuning.collisionTol || tuning.contactTol != mSettledTuning.contactTol ||
       tuning.integration != mSettledTuning.integration)
      return false;
   return mCore.isWorkingSetAsNoted(this, mRigid, Container::RestingReach);
}

bool RigidShape::stepSettled(F32 dt, bool quiet)
{
   mSubSteps++;
   mSettledSubSteps++;
   mRigid.clearForces();
   accumulateForces(dt);
   // What the rest test would count; the contacts found and the velocity stay as they were. Quiet,
   // only this body's settled work ran since the last sub-step's refresh, which moves nothing.
   if (!(quiet && mCore.keepStatesAsLast()))
      mCore.refreshStates(this, mRigid);
   mCore.restCount++;
   mRigid.setAtRest();
   // A server's body alone (canStaySettled refuses ghosts). Asked again about the same box with
   // nothing else run since, the container would meet nothing again, and the query changes nothing.
   bool metNothing;
   if (quiet && mCore.isTouchBoxAsLast(this))
   {
      mRepeatedTouches++;
      metNothing = true;
   }
   else
      metNothing = mCore.touchOverlaps(this);
   // Its liquid scripts run only where the flag turns; a settled sub-step makes no impact. A query
   // that met nothing queued nothing, and nothing else did since the last notice (see processTick):
   // the notice would find nothing to take.
   const bool wasInLiquid = mInLiquid;
   RigidObject::afterSubStep(this, mDataBlock->getTuning(), false, mRigid.linearVelocity, mRigid.linearVelocity,
                             &mInLiquid, metNothing);
   return metNothing && mInLiquid == wasInLiquid;
}

void RigidShape::stepPhysics(F32 dt)
{
   mSubSteps++;
   const Point3F oldVelocity = mRigid.linearVelocity;
   const bool wasAtRest = mRigid.atRest;
   const Rigid last = mRigid;
   mRigid.clearForces();
   accumulateForces(dt);

   bool collided = false;
   const U32 pieces = mCore.cutPieces(this, mRigid, dt, mDataBlock->getTuning().collisionTol);
   const F32 step = dt / F32(pieces);
   for (U32 i = 0; i < pieces; i++)
   {
      if (!mRigid.atRest && !mFrozen)
      {
         collided = mCore.collide(this, mRigid, mDataBlock->getTuning(), step) || collided;
         mCore.restTest(mRigid, step);
      }
      if (!mRigid.atRest && !mFrozen)
         mRigid.integrate(step);
   }
   // A tiny mass's drag step overshoots and grows, a huge one's weight overflows: a step past floats
   // is not taken, on server and client alike.
   if (!finiteRigidState(mRigid))
      mRigid = last;
   mSettled = wasAtRest && mRigid.atRest && !collided && !mFrozen;

   if (!isGhost())
      mCore.touchOverlaps(this);
   RigidObject::afterSubStep(this, mDataBlock->getTuning(), collided, oldVelocity, mRigid.linearVelocity, &mInLiquid);
}

void RigidShape::accumulateForces(F32 dt)
{
   // At rest only until the next sub-step's contacts and energy say so again.
   mRigid.atRest = false;
   const F32 m = mRigid.mass;
   const F32 g = getGravityMod();
   const F32 b = getBuoyancy();
   const F32 k = getDrag();
   const Point3F& v = mRigid.linearVelocity;
   // A share that is no number would turn the force, and the body's place with it, to NaN.
   const F32 vertFactor = std::isnan(mDataBlock->vertFactor) ? 0.0f : mDataBlock->vertFactor;
   // An endless drag times a still velocity component is no number: the body's force and place with it.
   const F32 d = mDataBlock->dragForce;
   const Point3F drag(finiteTerm(v.x * d), finiteTerm(v.y * d), finiteTerm(v.z * vertFactor * d));
   mRigid.force = Point3F(0.0f, 0.0f, RigidGravity * m * g) - drag + getAppliedForce() +
                  Point3F(0.0f, 0.0f, -RigidGravity * b * m * g) - v * k;
   mRigid.turningMoment = -mRigid.angularMomentum * k;
}

//--- the wire ------------------------------------------------------------------------------------------

U32 RigidShape::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   if (stream->writeFlag(static_cast<NetConnection*>(getControllingClient()) == conn && !(mask & InitialUpdateMask)))
      return retMask;
   // The move's bits follow from its floats and flags alone: kept for the next update, of this
   // shape or another, that sends the same move, bit for bit (a resting crate's is empty).
   static KeptBits keptMove;
   static Move keptFrom;
   const auto same = [](F32 a, F32 b) { return __builtin_bit_cast(U32, a) == __builtin_bit_cast(U32, b); };
   const Move& now = mLastMove;
   bool kept = keptMove.isKept() && same(now.x, keptFrom.x) && same(now.y, keptFrom.y) && same(now.z, keptFrom.z) &&
               same(now.yaw, keptFrom.yaw) && same(now.pitch, keptFrom.pitch) && same(now.roll, keptFrom.roll) &&
               now.freeLook == keptFrom.freeLook;
   for (U32 i = 0; kept && i < Move::MaxTriggerKeys; i++)
      kept = now.trigger[i] == keptFrom.trigger[i];
   // pack reads only the quantised fields: the floats clamp would take back are never read.
   const auto pack = [&now](BitStream* out)
   {
      Move move = now;
      move.quantise();
      move.pack(out);
   };
   if (!kept)
   {
      keptMove.begin();
      pack(&keptMove);
      keptMove.end();
      keptFrom = now;
   }
   if (!keptMove.layInto(stream))
      pack(stream);
   if (stream->writeFlag(mask & RigidStateMask))
      RigidObject::writeState(stream, mRigid);
   if (stream->writeFlag(mask & FreezeMask))
      stream->writeFlag(mFrozen);
   return retMask;
}

void RigidShape::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   if (NetConnection::getLastError()[0])
      return;
   if (stream->readFlag())
      return;
   mLastMove.unpack(stream);
   if (stream->readFlag())
   {
      const F32 oldSpeed = mRigid.linearVelocity.len();
      if (!RigidObject::readGhostState(stream, mRigid))
      {
         NetConnection::setLastError("Invalid packet RigidShape::unpackUpdate()");
         return;
      }
      mPredictionCount = MaxPredictionTicks;
      mRigid.updateCenterOfMass();
      mCore.receiveState(this, mRigid, oldSpeed, isProperlyAdded());
   }
   if (stream->readFlag())
      mFrozen = stream->readFlag();
   if (!stream->isValid())
      NetConnection::setLastError("Invalid packet RigidShape::unpackUpdate()");
}

void RigidShape::writeControlState(GameConnection* conn, BitStream* stream)
{
   Parent::writeControlState(conn, stream);
   mCore.writeControlState(stream, mRigid, mFrozen);
}

void RigidShape::readControlState(GameConnection* conn, BitStream* stream)
{
   Parent::readControlState(conn, stream);
   if (NetConnection::getLastError()[0])
      return;
   Rigid state = mRigid;
   bool contactsEmpty = false, frozen = false;
   if (!RigidObject::readControlState(stream, &state, &contactsEmpty, &frozen))
   {
      NetConnection::setLastError("Invalid packet RigidShape::readControlState()");
      return;
   }
   mCore.acceptControlState(stream, mRigid, state, contactsEmpty);
   mFrozen = frozen;
   // Placed where the server's body is, with that place's water: the next tick's buoyancy and drag
   // are the server's, not those of where this client had predicted the body.
   RigidObject::place(this, mRigid.position, mRigid.rotation);
   updateContainer();
}

void RigidShape::setEnergyLevel(F32 energy)
{
   Parent::setEnergyLevel(energy);
   // The bit carries nothing; it is kept so the mask bits stay where they are.
   if (!isGhost())
      markDirty(EnergyLevelMask);
}

//--- client frames and camera ---------------------------------------------------------------------------

void RigidShape::interpolateBetweenTicks(F32 dt)
{
   Parent::interpolateBetweenTicks(dt);
   MatrixF mat;
   mCore.interpolate(dt, &mat);
   setRenderTransform(mat);
}

void RigidShape::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   updateWaterWake(dt);
   mCameraOffset -= (mCameraOffset * mDataBlock->cameraDecay + mRigid.linearVelocity * mDataBlock->cameraLag) * dt;
}

void RigidShape::updateWaterWake(F32 dt)
{
   RigidObject::updateWake(this, *mDataBlock, mSplashEmitterList, RigidShapeData::VC_NUM_SPLASH_EMITTERS,
                           mWaterWakeHandle, dt);
}

void RigidShape::getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot)
{
   RigidObject::cameraParameters(*mDataBlock, mDataBlock->cameraOffset, min, max, offset, rot);
}

void RigidShape::getCameraTransform(F32* pos, MatrixF* mat)
{
   animateNodesForQuery();
   RigidObject::thirdPersonCamera(this, *pos, mCameraOffset, mDataBlock->cameraRoll, mat);
}

void RigidShape::renderImage(SceneState* state, SceneRenderImage* image)
{
   Parent::renderImage(state, image);
}

ConsoleMethod(RigidShape, freezeSim, void, 3, 3, "(bool frozen) Stops or restarts the shape's physics.")
{
   object->freezeSim(Str::toBool(argv[2]));
}

ConsoleMethod(RigidShape, reset, void, 2, 2, "() Stops the shape where it is.")
{
   object->reset();
}
