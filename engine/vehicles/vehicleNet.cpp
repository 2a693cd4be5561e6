// The vehicle on the wire and on clients: ghost and control updates, interpolation, the third-person
// camera with its lag, and the lift-off dust, damage smoke and water froth.
//
// Ghost update, after the shape's (mask bits from 0x2000000 up):
//   flag       jetting
//   flag       controlled here (the controlling client, not the first update): nothing follows
//   9 bits x2  steering x, y as (value + max) / (2 max)
//   move       the last move, quantised (Move::pack)
//   flag       PositionMask: the rigid state (see rigidObject.cpp)
//   flag       energy for a rider's client: energy fraction in 8 bits
//
// Control state, after the shape's:
//   F32 x2     steering x, y (finite, kept within the steering limit)
//   state      the rigid state with a full-precision position
//   flag       the contact list is empty
//   flag       disableMove
#include "vehicles/vehicle.h"

#include <cmath>

#include "audio/audio.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "math/mathScalar.h"
#include "sim/container.h"
#include "sim/netConnection.h"
#include "ts/tsShapeInstance.h"
#include "vehicles/vehicleLimits.h"

namespace
{
   constexpr S32 SteeringBits = 9;
   constexpr S32 EnergyBits = 8;

   void badPacket()
   {
      NetConnection::setLastError("Invalid packet Vehicle::unpackUpdate()");
   }

   F32 steeringFraction(F32 value, F32 max)
   {
      if (!(max > 0.0f))
         return 0.5f;
      return Math::clamp((value + max) / (2.0f * max), 0.0f, 1.0f);
   }
}

U32 Vehicle::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   stream->writeFlag(mJetting);
   // The controlling client has the full state through the control state.
   if (stream->writeFlag(static_cast<NetConnection*>(getControllingClient()) == conn && !(mask & InitialUpdateMask)))
      return retMask;

   const F32 max = mDataBlock ? mDataBlock->maxSteeringAngle : 0.0f;
   stream->writeFloat(steeringFraction(mSteering.x, max), SteeringBits);
   stream->writeFloat(steeringFraction(mSteering.y, max), SteeringBits);
   // An AI's move carries floats only: the copy is quantised as a client's would be.
   Move move = mDelta.move;
   // pack reads only the quantised fields: the floats clamp would take back are never read.
   move.quantise();
   move.pack(stream);

   if (stream->writeFlag(mask & PositionMask))
      RigidObject::writeState(stream, mRigid);

   bool riderHere = false;
   if (mask & EnergyMask)
      for (S32 i = 0; i < getMountedObjectCount(); i++)
      {
         ShapeBase* rider = getMountedObject(i);
         GameConnection* client = rider->getControllingClient();
         if (client && client == conn)
         {
            riderHere = client->getControlObject() != this;
            break;
         }
      }
   if (stream->writeFlag(riderHere))
      stream->writeFloat(Math::clamp(getEnergyValue(), 0.0f, 1.0f), EnergyBits);
   return retMask;
}

void Vehicle::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   if (NetConnection::getLastError()[0])
      return;
   mJetting = stream->readFlag();
   if (stream->readFlag())
      return;

   const F32 fx = stream->readFloat(SteeringBits);
   const F32 fy = stream->readFloat(SteeringBits);
   const F32 max = mDataBlock ? mDataBlock->maxSteeringAngle : 0.0f;
   mSteering.x = 2.0f * fx * max - max;
   mSteering.y = 2.0f * fy * max - max;
   // An infinite limit gives an infinite steering or inf - inf: the forces would turn it into NaN.
   if (!std::isfinite(mSteering.x) || !std::isfinite(mSteering.y))
      mSteering.set(0.0f, 0.0f);
   mDelta.move.unpack(stream);

   if (stream->readFlag())
   {
      const F32 oldSpeed = mRigid.linearVelocity.len();
      if (!RigidObject::readGhostState(stream, mRigid))
      {
         // A state beyond the physics is named after the kind, as the kinds' own checks do.
         NetConnection::setLastError("Invalid packet %s::unpackUpdate()", getClassName());
         return;
      }
      mPredictionCount = MaxPredictionTicks;
      mCore.delta = mDelta;
      mCore.receiveState(this, mRigid, oldSpeed, isProperlyAdded());
      static_cast<RigidTickState&>(mDelta) = mCore.delta;
      mRigid.updateCenterOfMass();
   }

   if (stream->readFlag())
   {
      const F32 fraction = stream->readFloat(EnergyBits);
      if (mDataBlock)
         setEnergyLevel(fraction * mDataBlock->maxEnergy);
   }
   if (!stream->isValid())
      badPacket();
}

void Vehicle::writeControlState(GameConnection* conn, BitStream* stream)
{
   Parent::writeControlState(conn, stream);
   stream->write(mSteering.x);
   stream->write(mSteering.y);
   mCore.writeControlState(stream, mRigid, mDisableMove);
}

void Vehicle::readControlState(GameConnection* conn, BitStream* stream)
{
   Parent::readControlState(conn, stream);
   if (NetConnection::getLastError()[0])
      return;
   Point2F steering;
   stream->read(&steering.x);
   stream->read(&steering.y);
   Rigid state = mRigid;
   bool contactsEmpty = false, disableMove = false;
   const bool stateOk = RigidObject::readControlState(stream, &state, &contactsEmpty, &disableMove);
   if (!stateOk || !std::isfinite(steering.x) || !std::isfinite(steering.y))
   {
      NetConnection::setLastError("Invalid packet %s::readControlState()", getClassName());
      return;
   }
   const F32 max = mDataBlock ? mDataBlock->maxSteeringAngle : 0.0f;
   mSteering.set(Math::clamp(steering.x, -max, max), Math::clamp(steering.y, -max, max));
   mCore.acceptControlState(stream, mRigid, state, contactsEmpty);
   mDisableMove = disableMove;
   // Placed where the server's body is, with that place's water: the next tick's buoyancy and drag
   // are the server's, not those of where this client had predicted the vehicle.
   RigidObject::place(this, mRigid.position, mRigid.rotation);
   updateContainer();
}

bool Vehicle::baseStateAccepted(const char* where)
{
   if (NetConnection::getLastError()[0])
      return false;
   if (saneRigidState(mRigid))
      return true;
   NetConnection::setLastError("Invalid packet %s", where);
   return false;
}

bool Vehicle::readThrustDirection(BitStream* stream, U32 bits, S32 count, const char* where, S32& direction)
{
   const S32 read = S32(stream->readInt(bits));
   if (read >= count || !stream->isValid())
   {
      NetConnection::setLastError("Invalid packet %s", where);
      return false;
   }
   direction = read;
   return true;
}

void Vehicle::setEnergyLevel(F32 energy)
{
   Parent::setEnergyLevel(energy);
   if (!isGhost())
      markDirty(EnergyMask);
}

//--- client frames --------------------------------------------------------------------------------------

void Vehicle::interpolateBetweenTicks(F32 dt)
{
   Parent::interpolateBetweenTicks(dt);
   mCore.delta = mDelta;
   MatrixF mat;
   mCore.interpolate(dt, &mat);
   mDelta.dt = mCore.delta.dt;
   setRenderTransform(mat);
}

void Vehicle::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   updateLiftoffDust(dt);
   updateDamageSmoke(dt);
   updateFroth(dt);
   mCameraLagOffset -=
      (mCameraLagOffset * mDataBlock->cameraDecay + mRigid.linearVelocity * mDataBlock->cameraLag) * dt;
}

void Vehicle::updateLiftoffDust(F32 dt)
{
   ParticleEmitter* emitter = mDustEmitterList[0];
   Container* container = getContainer();
   if (!emitter || !container)
      return;
   const Point3F start = getPosition();
   const Point3F end = start - Point3F(0.0f, 0.0f, mDataBlock->triggerDustHeight);
   RayInfo info;
   disableCollision();
   const bool hit = container->castRay(start, end, TerrainObjectType, &info);
   enableCollision();
   if (!hit)
      return;
   // Without an entry the colours stay as they were; the dust rises all the same.
   RigidObject::takeGroundColours(emitter, info.object);
   const Point3F at = info.point + Point3F(0.0f, 0.0f, mDataBlock->dustHeight);
   emitter->emitParticles(at, at, info.normal, getVelocity(), U32(dt * 1000.0f));
}

void Vehicle::updateDamageSmoke(F32 dt)
{
   if (!(mDataBlock->maxDamage > 0.0f))
      return;
   const F32 f = getDamageLevel() / mDataBlock->maxDamage;
   // Every area whose index is below the count; capped at the two-entry offset table, none for no number.
   const F32 wanted = mDataBlock->numDmgEmitterAreas;
   const S32 areas = wanted >= F32(VehicleData::VC_NUM_DAMAGE_EMITTER_AREAS)
                        ? S32(VehicleData::VC_NUM_DAMAGE_EMITTER_AREAS)
                     : wanted > 0.0f ? S32(std::ceil(wanted))
                                     : 0;
   for (S32 level = VehicleData::VC_NUM_DAMAGE_LEVELS - 1; level >= 0; level--)
   {
      // A tolerance that is no number is never reached.
      if (!(f >= mDataBlock->damageLevelTolerance[level]))
         continue;
      for (S32 i = 0; i < areas; i++)
      {
         Point3F point;
         getTransform().mulP(mDataBlock->damageEmitterOffset[i], &point);
         ParticleEmitter* emitter =
            pointInWater(point) ? mDamageEmitterList[VehicleData::VC_BUBBLE_EMITTER] : mDamageEmitterList[i];
         if (emitter)
            emitter->emitParticles(point, point, Point3F(0.0f, 0.0f, 1.0f), getVelocity(), U32(dt * 1000.0f));
      }
      break;
   }
}

void Vehicle::updateFroth(F32 dt)
{
   RigidObject::updateWake(this, *mDataBlock, mSplashEmitterList, VehicleData::VC_NUM_SPLASH_EMITTERS, mWaterWakeHandle,
                           dt);
}

//--- camera -----------------------------------------------------------------------------------------------

void Vehicle::getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot)
{
   RigidObject::cameraParameters(*mDataBlock, mDataBlock->cameraOffset, min, max, offset, rot);
}

void Vehicle::getCameraTransform(F32* pos, MatrixF* mat)
{
   animateNodesForQuery();
   RigidObject::thirdPersonCamera(this, *pos, mCameraLagOffset, mDataBlock->cameraRoll, mat);
}

void Vehicle::renderMountedImage(SceneState* state, SceneRenderImage* image)
{
   Parent::renderMountedImage(state, image);
}

void Vehicle::renderImage(SceneState* state, SceneRenderImage* image)
{
   Parent::renderImage(state, image);
}
