// The flyer's datablock, force model, jets, contrails and wire.
//
// Datablock wire form, after the vehicle datablock's (ref = flag, then the id - 3 in 10 bits):
//   ref x2    jetSound, engineSound
//   ref x4    forward, backward and downward jet emitters, trail emitter
//   F32 x15   maneuveringForce, horizontalSurfaceForce, verticalSurfaceForce, autoInputDamping,
//             steeringForce, steeringRollForce, rollForce, autoAngularForce, rotationalDrag,
//             autoLinearForce, maxAutoSpeed, hoverHeight, createHoverHeight, minTrailSpeed,
//             vertThrustMultiple
//
// Ghost update, after the vehicle's:
//   flag      controlled here (not on the first update): nothing follows
//   flag      createHeightOn
//   3 bits    thrustDirection (0 forward, 1 backward, 2 up; more is a bad packet)
#include "vehicles/flyingVehicle.h"

#include <cmath>

#include "audio/audioDataBlocks.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "game/missionArea.h"
#include "math/mathScalar.h"
#include "platform/platformString.h"
#include "sim/container.h"
#include "sim/netConnection.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

IMPLEMENT_CO_DATABLOCK_V1(FlyingVehicleData);
IMPLEMENT_CO_NETOBJECT_V1(FlyingVehicle);

namespace
{
   const char* const JetNodeNames[FlyingVehicleData::MaxJetNodes] = {
      "JetNozzle0", "JetNozzle1", "JetNozzleX", "JetNozzleX", "JetNozzle2",
      "JetNozzle3", "contrail0",  "contrail1",  "contrail2",  "contrail3",
   };
   const char* const JetSequenceNames[FlyingVehicleData::MaxJetSequences] = { "activateBack", "maintainBack",
                                                                              "activateBot", "maintainBot" };
   constexpr S32 ThrustDirectionBits = 3;
   constexpr S32 ThrustDirections = 3;
   /// Put in place of a minDrag that would leave the top speed undefined.
   constexpr F32 MinDragFallback = 0.01f;

   /// The F32 fields on the wire, in order.
   F32 FlyingVehicleData::*const WireFloats[] = {
      &FlyingVehicleData::maneuveringForce,
      &FlyingVehicleData::horizontalSurfaceForce,
      &FlyingVehicleData::verticalSurfaceForce,
      &FlyingVehicleData::autoInputDamping,
      &FlyingVehicleData::steeringForce,
      &FlyingVehicleData::steeringRollForce,
      &FlyingVehicleData::rollForce,
      &FlyingVehicleData::autoAngularForce,
      &FlyingVehicleData::rotationalDrag,
      &FlyingVehicleData::autoLinearForce,
      &FlyingVehicleData::maxAutoSpeed,
      &FlyingVehicleData::hoverHeight,
      &FlyingVehicleData::createHoverHeight,
      &FlyingVehicleData::minTrailSpeed,
      &FlyingVehicleData::vertThrustMultiple,
   };
}

//--- datablock --------------------------------------------------------------------------------------------

FlyingVehicleData::FlyingVehicleData()
{
   maxSteeringAngle = M_PI_F;
   for (S32& node : jetNode)
      node = -1;
}

void FlyingVehicleData::declareFields()
{
   Parent::declareFields();
   addField("jetSound", TypeAudioProfilePtr, Offset(sound[JetSound], FlyingVehicleData));
   addField("engineSound", TypeAudioProfilePtr, Offset(sound[EngineSound], FlyingVehicleData));
   addField("maneuveringForce", TypeF32, Offset(maneuveringForce, FlyingVehicleData));
   addField("horizontalSurfaceForce", TypeF32, Offset(horizontalSurfaceForce, FlyingVehicleData));
   addField("verticalSurfaceForce", TypeF32, Offset(verticalSurfaceForce, FlyingVehicleData));
   addField("autoInputDamping", TypeF32, Offset(autoInputDamping, FlyingVehicleData));
   addField("steeringForce", TypeF32, Offset(steeringForce, FlyingVehicleData));
   addField("steeringRollForce", TypeF32, Offset(steeringRollForce, FlyingVehicleData));
   addField("rollForce", TypeF32, Offset(rollForce, FlyingVehicleData));
   addField("autoAngularForce", TypeF32, Offset(autoAngularForce, FlyingVehicleData));
   addField("rotationalDrag", TypeF32, Offset(rotationalDrag, FlyingVehicleData));
   addField("autoLinearForce", TypeF32, Offset(autoLinearForce, FlyingVehicleData));
   addField("maxAutoSpeed", TypeF32, Offset(maxAutoSpeed, FlyingVehicleData));
   addField("hoverHeight", TypeF32, Offset(hoverHeight, FlyingVehicleData));
   addField("createHoverHeight", TypeF32, Offset(createHoverHeight, FlyingVehicleData));
   addField("forwardJetEmitter", TypeParticleEmitterDataPtr, Offset(jetEmitter[ForwardJetEmitter], FlyingVehicleData));
   addField("backwardJetEmitter", TypeParticleEmitterDataPtr,
            Offset(jetEmitter[BackwardJetEmitter], FlyingVehicleData));
   addField("downJetEmitter", TypeParticleEmitterDataPtr, Offset(jetEmitter[DownwardJetEmitter], FlyingVehicleData));
   addField("trailEmitter", TypeParticleEmitterDataPtr, Offset(jetEmitter[TrailEmitter], FlyingVehicleData));
   addField("minTrailSpeed", TypeF32, Offset(minTrailSpeed, FlyingVehicleData));
   addField("vertThrustMultiple", TypeF32, Offset(vertThrustMultiple, FlyingVehicleData));
}

bool FlyingVehicleData::preload(bool server, char errorBuffer[256])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   validate(server);
   if (!server)
   {
      for (U32 i = 0; i < MaxSounds; i++)
         if (!sound[i])
            sound[i] = RigidDataWire::find<AudioProfile>(soundIds[i]);
      for (U32 i = 0; i < MaxJetEmitters; i++)
         if (!jetEmitter[i])
            jetEmitter[i] = RigidDataWire::find<ParticleEmitterData>(jetEmitterIds[i]);
   }
   TSShape* s = shape;
   for (S32 i = 0; i < MaxJetNodes; i++)
      jetNode[i] = s ? s->findNode(s->findName(JetNodeNames[i])) : -1;
   return true;
}

void FlyingVehicleData::validate(bool server)
{
   // No drag and no force leave the top speed 0 / 0 (a client takes the drag its server holds: its
   // top speed is then no number, which only leaves the contrails unscaled).
   if (server && minDrag == 0.0f && maneuveringForce == 0.0f)
   {
      Con::warnf("FlyingVehicleData(%s) minDrag must be positive", getName() ? getName() : getIdString());
      minDrag = MinDragFallback;
   }
   // Without drag the top speed is infinite: the contrails' share (f - minTrailSpeed) / maxSpeed is then 0.
   maxSpeed = maneuveringForce / minDrag;
}

void FlyingVehicleData::packData(BitStream* stream)
{
   Parent::packData(stream);
   for (U32 i = 0; i < MaxSounds; i++)
      RigidDataWire::writeRef(stream, sound[i], soundIds[i]);
   for (U32 i = 0; i < MaxJetEmitters; i++)
      RigidDataWire::writeRef(stream, jetEmitter[i], jetEmitterIds[i]);
   for (F32 FlyingVehicleData::*field : WireFloats)
      stream->write(this->*field);
}

void FlyingVehicleData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   for (U32 i = 0; i < MaxSounds; i++)
   {
      sound[i] = nullptr;
      soundIds[i] = RigidDataWire::readRef(stream);
   }
   for (U32 i = 0; i < MaxJetEmitters; i++)
   {
      jetEmitter[i] = nullptr;
      jetEmitterIds[i] = RigidDataWire::readRef(stream);
   }
   for (F32 FlyingVehicleData::*field : WireFloats)
      stream->read(&(this->*field));
}

//--- object -----------------------------------------------------------------------------------------------

FlyingVehicle::FlyingVehicle() = default;

FlyingVehicle::~FlyingVehicle()
{
   for (AudioHandle* handle : { &mJetSoundHandle, &mEngineSoundHandle })
      stopSound(*handle);
}

bool FlyingVehicle::onNewDataBlock(GameBaseData* dataBlock)
{
   // The jet threads belong to the shape instance a datablock with a shape replaces: they go with
   // the instance they were made on, before it does.
   for (TSThread*& thread : mJetThread)
   {
      if (thread && mShapeInstance)
         mShapeInstance->destroyThread(thread);
      thread = nullptr;
   }
   mFlyingData = dynamic_cast<FlyingVehicleData*>(dataBlock);
   if (!mFlyingData || !setUpDataBlock(dataBlock))
      return false;
   for (AudioHandle* handle : { &mJetSoundHandle, &mEngineSoundHandle })
      stopSound(*handle);
   if (isGhost() && mFlyingData->sound[FlyingVehicleData::EngineSound])
      mEngineSoundHandle = alxPlayProfile(mFlyingData->sound[FlyingVehicleData::EngineSound], &getTransform());

   TSShape* s = mFlyingData->shape;
   for (S32 i = 0; i < FlyingVehicleData::MaxJetSequences; i++)
   {
      mJetSequence[i] = s ? s->findSequence(s->findName(JetSequenceNames[i])) : -1;
      if (i == FlyingVehicleData::BackActivate || i == FlyingVehicleData::BottomActivate)
         mJetThread[i] = holdJetThread(mJetSequence[i]);
   }
   mBackMaintainOn = mBottomMaintainOn = false;
   scriptOnNewDataBlock();
   return true;
}

void FlyingVehicle::onRemove()
{
   for (SimObjectPtr<ParticleEmitter>& emitter : mJetEmitter)
      releaseEmitter(emitter);
   for (AudioHandle* handle : { &mJetSoundHandle, &mEngineSoundHandle })
      stopSound(*handle);
   Parent::onRemove();
}

void FlyingVehicle::useCreateHeight(bool on)
{
   mCreateHeightOn = on;
   markDirty(InitialUpdateMask);
}

void FlyingVehicle::updateMove(const Move* move)
{
   Parent::updateMove(move);
   if (move == &NullMove)
      mSteering.set(0.0f, 0.0f);
   if (mRigid.linearVelocity.len() < mFlyingData->maxAutoSpeed)
   {
      // A damped steering that is not finite (an infinite damping, or one of no number) would carry
      // NaN into the turning moments and the control state: the steering stays as it is.
      const Point2F damped = mSteering * mFlyingData->autoInputDamping;
      if (std::isfinite(damped.x) && std::isfinite(damped.y))
         mSteering = damped;
   }

   mCeilingFactor = 1.0f;
   // Looked up by its interned name, as the player does: the same entry as the look-up by text.
   static thread_local StringTable::Name areaName("MissionArea");
   if (MissionArea* area = dynamic_cast<MissionArea*>(Sim::findObjectByName(areaName.get())))
   {
      const F32 ceiling = area->getFlightCeiling();
      const F32 range = area->getFlightCeilingRange();
      const F32 z = mRigid.position.z;
      // The thrust fades to nothing at the ceiling plus (ceiling + range) above it.
      if (z > ceiling)
         mCeilingFactor = range == 0.0f ? 0.0f : getMax(1.0f - (z - ceiling) / (ceiling + range), 0.0f);
   }
   mThrust.set(move->x, move->y);
   mThrustDirection = move->y > 0.0f ? 0 : move->y < 0.0f ? 1 : 2;
   if (mCeilingFactor != 1.0f)
      mJetting = false;
}

F32 FlyingVehicle::getHeight()
{
   const F32 chosen = mCreateHeightOn ? mFlyingData->createHoverHeight : mFlyingData->hoverHeight;
   const F32 reach = chosen + 10.0f;
   const Point3F start = getPosition();
   const Point3F end = start - Point3F(0.0f, 0.0f, reach);
   RayInfo info;
   F32 t = 1.0f;
   // A height that is not finite gives the ray no end: nothing is cast, and the height that is then
   // no number leaves the lift at the weight.
   disableCollision();
   if (Container* container = getContainer(); container && std::isfinite(reach))
      if (container->castRay(start, end, CollisionMask, &info))
         t = info.t;
   enableCollision();
   return (t * reach - chosen) * 0.1f;
}

void FlyingVehicle::updateForces(F32 dt)
{
   mRigid.atRest = false;
   MatrixF currMatrix;
   mRigid.getTransform(&currMatrix);
   const Point3F xv = currMatrix.getColumn(0);
   const Point3F yv = currMatrix.getColumn(1);
   const Point3F zv = currMatrix.getColumn(2);
   const Point3F v = mRigid.linearVelocity;
   const F32 speed = v.len();
   const F32 m = mRigid.mass;
   const F32 k = mGravityMod;
   const FlyingVehicleData* d = mFlyingData;

   // Each term of a datablock coefficient or a ceiling factor that is not finite contributes nothing,
   // here and on every client alike.
   Point3F force(0.0f, 0.0f, RigidGravity * m * k);
   Point3F torque(0.0f);
   force -= finiteTerm(v * d->minDrag);
   torque -= finiteTerm(mRigid.angularMomentum * d->rotationalDrag);

   if (speed < d->maxAutoSpeed)
   {
      const F32 a = 1.0f - speed / d->maxAutoSpeed;
      torque -= finiteTerm(xv * (d->autoAngularForce * a * yv.z));
      const F32 b = d->autoLinearForce * a;
      force -= finiteTerm(yv * (b * mDot(yv, v)));
      force -= finiteTerm(xv * (b * mDot(xv, v)));
   }

   F32 lift = -RigidGravity * m * k;
   const F32 h = getHeight();
   if (h <= 1.0f)
   {
      if (h > 0.0f)
         lift -= lift * h * 0.1f;
      else
         lift += mDataBlock->jetForce * -h;
   }
   force += zv * lift;

   force -= finiteTerm(xv * (speed * mDot(xv, v) * d->horizontalSurfaceForce));
   force -= finiteTerm(zv * (speed * mDot(zv, v) * d->verticalSurfaceForce));

   if (mJetting)
   {
      const F32 jet = mDataBlock->jetForce * mCeilingFactor;
      if (mThrustDirection == 0)
         force += yv * jet;
      else if (mThrustDirection == 1)
         force -= yv * jet;
      else
         force += finiteTerm(zv * (jet * d->vertThrustMultiple));
   }

   force += finiteTerm(yv * (d->maneuveringForce * mThrust.y * mCeilingFactor));
   force += finiteTerm(xv * (d->maneuveringForce * mThrust.x * mCeilingFactor));

   const F32 max = mDataBlock->maxSteeringAngle;
   // A limit of 0 (0 / 0) or of no number would carry NaN into the turning moments.
   const bool divides = max != 0.0f && !std::isnan(max);
   const F32 fx = divides ? mSteering.x / max : 0.0f;
   const F32 fy = divides ? mSteering.y / max : 0.0f;
   const F32 sx = fx * std::fabs(fx);
   const F32 sy = fy * std::fabs(fy);
   torque -= finiteTerm(xv * (sy * d->steeringForce));
   torque -= finiteTerm(zv * (sx * d->steeringForce));
   torque += finiteTerm(yv * (sx * d->steeringRollForce));
   const F32 roll = d->autoAngularForce * xv.z - d->rollForce * mDot(xv, v);
   torque += finiteTerm(yv * roll);

   force += mAppliedForce;
   force -= Point3F(0.0f, 0.0f, mBuoyancy * m * RigidGravity * k);
   force -= v * mDrag;

   // A state near the float range (a hostile server's) would overflow the quadratic terms: such a
   // sub-step adds nothing rather than a NaN.
   if (!finiteForce(force) || !finiteForce(torque))
      force = torque = Point3F(0.0f);
   mRigid.force = force;
   mRigid.turningMoment = torque;
}

//--- client frames ----------------------------------------------------------------------------------------

void FlyingVehicle::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   if (mEngineSoundHandle != NULL_AUDIOHANDLE)
   {
      alxSourceTransform(mEngineSoundHandle, getTransform());
      alxSourcef(mEngineSoundHandle, AL_GAIN_LINEAR, 1.0f);
   }
   updateJet(dt);
}

void FlyingVehicle::updateJet(F32 dt)
{
   using D = FlyingVehicleData;
   animateJetNozzle(mJetThread[D::BackActivate], mJetThread[D::BackMaintain], mJetSequence[D::BackActivate],
                    mJetSequence[D::BackMaintain], mBackMaintainOn, mThrustDirection == 0, dt);
   animateJetNozzle(mJetThread[D::BottomActivate], mJetThread[D::BottomMaintain], mJetSequence[D::BottomActivate],
                    mJetSequence[D::BottomMaintain], mBottomMaintainOn, mThrustDirection == 2 && mJetting, dt);

   for (S32 d = 0; d < 3; d++)
      updateEmitter(mJetting && d == mThrustDirection, dt, mFlyingData->jetEmitter[d],
                    D::ForwardJetNode + d * D::JetNodesPerDirection, D::JetNodesPerDirection);

   const Point3F yv = getTransform().getColumn(1);
   const F32 f = std::fabs(mDot(yv, getVelocity()));
   F32 amount = 0.0f;
   if (f > mFlyingData->minTrailSpeed)
   {
      amount = dt;
      if (f < mFlyingData->maxSpeed)
         amount *= (f - mFlyingData->minTrailSpeed) / mFlyingData->maxSpeed;
      // A trail speed of minus infinity gives an endless time, which has no milliseconds: the tick's.
      if (!std::isfinite(amount))
         amount = dt;
   }
   updateEmitter(amount != 0.0f, amount, mFlyingData->jetEmitter[D::TrailEmitter], D::TrailNode, D::TrailNodes);

   if (AudioProfile* jet = mFlyingData->sound[D::JetSound])
      loopSound(mJetSoundHandle, mJetting, jet, getTransform());
}

void FlyingVehicle::updateEmitter(bool active, F32 seconds, ParticleEmitterData* emitterData, S32 first, S32 count)
{
   // Without an emitter the nodes' emitters are left as they are.
   if (emitterData)
      updateJetEmitters(active, seconds, emitterData, mJetEmitter, mFlyingData->jetNode, first, count);
}

//--- the wire ---------------------------------------------------------------------------------------------

U32 FlyingVehicle::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   if (stream->writeFlag(static_cast<NetConnection*>(getControllingClient()) == conn && !(mask & InitialUpdateMask)))
      return retMask;
   stream->writeFlag(mCreateHeightOn);
   stream->writeInt(U32(mThrustDirection), ThrustDirectionBits);
   return retMask;
}

void FlyingVehicle::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   if (!baseStateAccepted("FlyingVehicle::unpackUpdate()") || stream->readFlag())
      return;
   mCreateHeightOn = stream->readFlag();
   readThrustDirection(stream, ThrustDirectionBits, ThrustDirections, "FlyingVehicle::unpackUpdate()",
                       mThrustDirection);
}

void FlyingVehicle::readControlState(GameConnection* conn, BitStream* stream)
{
   Parent::readControlState(conn, stream);
   if (!baseStateAccepted("FlyingVehicle::readControlState()"))
      return;
   RigidObject::place(this, mRigid.position, mRigid.rotation);
   mDelta.pos = mRigid.position;
   mDelta.rot[1] = mRigid.rotation;
}

ConsoleMethod(FlyingVehicle, useCreateHeight, void, 3, 3,
              "(bool enabled)Should the vehicle temporarily use the create height specified in the datablock? This "
              "can help avoid problems with spawning.")
{
   object->useCreateHeight(Str::toBool(argv[2]));
}
