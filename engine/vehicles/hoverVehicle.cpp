// The hovercraft's datablock, stabilisers and force model, jets, dust trail, loops and wire.
//
// Datablock wire form, after the vehicle datablock's (ref = flag, then the id - 3 in 10 bits):
//   F32 x17   dragForce, vertFactor, floatingThrustFactor, mainThrustForce, reverseThrustForce,
//             strafeThrustForce, turboFactor, stabLenMin, stabLenMax, stabSpringConstant,
//             stabDampingConstant, gyroDrag, normalForce, restorativeForce, steeringForce,
//             rollForce, pitchForce
//   F32 x5    dustTrailOffset x y z, triggerTrailHeight, dustTrailFreqMod
//   ref x3    jet, engine and float sounds
//   ref x3    forward, backward and downward jet emitters
//   ref       dustTrailEmitter
//   F32 x3    floatingGravMag, brakingForce, brakingActivationSpeed
//
// Ghost update, after the vehicle's (also when that ended at its controlled-here flag):
//   3 bits    thrustDirection (0 forward, 1 backward, 2 down; more is a bad packet)
#include "vehicles/hoverVehicle.h"

#include <cmath>

#include "audio/audioDataBlocks.h"
#include "console/builtins/mathTypes.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"
#include "math/mathScalar.h"
#include "sim/container.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netConnection.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"
#include "water/waterBlock.h"

// Runs a craft that rides on two spring stabilisers, one under the front and one under the back of
// its box. Each move is split into thrust amounts, which updateForces combines with ray hits,
// water, springs, drag and steering into one force and one turning moment per sub-step. That pass
// also leaves mThrustLevel and mFloating behind for advanceTime, which turns them into sounds and
// then drives jets and dust. The datablock half limits its values on the server, sends them in a
// fixed order and turns received ids into objects in preload, which has to follow unpackData.
IMPLEMENT_CO_DATABLOCK_V1(HoverVehicleData);
IMPLEMENT_CO_NETOBJECT_V1(HoverVehicle);

namespace
{
   // The slot is the thrust direction times two plus 0 or 1, which is how updateJet picks a pair:
   // backward is slots 2 and 3. Reordering the names would move particles to another direction's
   // nozzles.
   const char* const HoverJetNodeNames[HoverVehicleData::MaxJetNodes] = {
      "JetNozzle0", "JetNozzle1", "JetNozzleX", "JetNozzleX", "JetNozzle2", "JetNozzle3",
   };
   const char* const HoverJetSequenceNames[HoverVehicleData::MaxJetSequences] = { "activateBack", "maintainBack" };
   // Three bits can carry 0 to 7 but only 0 to 2 are directions, so the reader is given the count
   // as well and can reject the rest.
   constexpr S32 HoverDirectionBits = 3;
   constexpr S32 HoverDirections = 3;
   /// The stabiliser damping stops growing past this upward speed.
   constexpr F32 MaxStabiliserDampingSpeed = 0.7f;
   /// A hovercraft with no thrust at all sounds its idle engine.
   constexpr F32 IdleEngineGain = 0.25f;

   // packData and unpackData both walk this table, so its order is the wire order. Moving, adding
   // or removing an entry changes the format for both ends at once.
   F32 HoverVehicleData::*const HoverWireFloats[] = {
      &HoverVehicleData::dragForce,
      &HoverVehicleData::vertFactor,
      &HoverVehicleData::floatingThrustFactor,
      &HoverVehicleData::mainThrustForce,
      &HoverVehicleData::reverseThrustForce,
      &HoverVehicleData::strafeThrustForce,
      &HoverVehicleData::turboFactor,
      &HoverVehicleData::stabLenMin,
      &HoverVehicleData::stabLenMax,
      &HoverVehicleData::stabSpringConstant,
      &HoverVehicleData::stabDampingConstant,
      &HoverVehicleData::gyroDrag,
      &HoverVehicleData::normalForce,
      &HoverVehicleData::restorativeForce,
      &HoverVehicleData::steeringForce,
      &HoverVehicleData::rollForce,
      &HoverVehicleData::pitchForce,
   };
   // Kept apart from the first table because these three travel last, behind the sounds and
   // emitters.
   F32 HoverVehicleData::*const HoverLateFloats[] = { &HoverVehicleData::floatingGravMag,
                                                      &HoverVehicleData::brakingForce,
                                                      &HoverVehicleData::brakingActivationSpeed };

   /// `v` turned about the unit axis `a` by `angle` (right-handed).
   Point3F rotateAbout(const Point3F& v, const Point3F& a, F32 angle)
   {
      // Rodrigues' rotation: the part along the axis stays and the rest turns. With v = (1,0,0), a
      // = (0,0,1) and a quarter turn, c is 0 and s is 1, which gives (0,1,0). An axis that is not
      // of unit length would also scale the result.
      const F32 c = std::cos(angle), s = std::sin(angle);
      return v * c + mCross(a, v) * s + a * (mDot(a, v) * (1.0f - c));
   }
}

//--- datablock --------------------------------------------------------------------------------------------

void HoverVehicleData::declareFields()
{
   Parent::declareFields();
   addField("dragForce", TypeF32, Offset(dragForce, HoverVehicleData));
   addField("vertFactor", TypeF32, Offset(vertFactor, HoverVehicleData));
   addField("floatingThrustFactor", TypeF32, Offset(floatingThrustFactor, HoverVehicleData));
   addField("mainThrustForce", TypeF32, Offset(mainThrustForce, HoverVehicleData));
   addField("reverseThrustForce", TypeF32, Offset(reverseThrustForce, HoverVehicleData));
   addField("strafeThrustForce", TypeF32, Offset(strafeThrustForce, HoverVehicleData));
   addField("turboFactor", TypeF32, Offset(turboFactor, HoverVehicleData));
   addField("stabLenMin", TypeF32, Offset(stabLenMin, HoverVehicleData));
   addField("stabLenMax", TypeF32, Offset(stabLenMax, HoverVehicleData));
   addField("stabSpringConstant", TypeF32, Offset(stabSpringConstant, HoverVehicleData));
   addField("stabDampingConstant", TypeF32, Offset(stabDampingConstant, HoverVehicleData));
   addField("gyroDrag", TypeF32, Offset(gyroDrag, HoverVehicleData));
   addField("normalForce", TypeF32, Offset(normalForce, HoverVehicleData));
   addField("restorativeForce", TypeF32, Offset(restorativeForce, HoverVehicleData));
   addField("steeringForce", TypeF32, Offset(steeringForce, HoverVehicleData));
   addField("rollForce", TypeF32, Offset(rollForce, HoverVehicleData));
   addField("pitchForce", TypeF32, Offset(pitchForce, HoverVehicleData));
   addField("jetSound", TypeAudioProfilePtr, Offset(sound[JetSound], HoverVehicleData));
   addField("engineSound", TypeAudioProfilePtr, Offset(sound[EngineSound], HoverVehicleData));
   addField("floatSound", TypeAudioProfilePtr, Offset(sound[FloatSound], HoverVehicleData));
   addField("dustTrailEmitter", TypeParticleEmitterDataPtr, Offset(dustTrailEmitter, HoverVehicleData));
   addField("dustTrailOffset", TypePoint3F, Offset(dustTrailOffset, HoverVehicleData));
   addField("triggerTrailHeight", TypeF32, Offset(triggerTrailHeight, HoverVehicleData));
   addField("dustTrailFreqMod", TypeF32, Offset(dustTrailFreqMod, HoverVehicleData));
   addField("floatingGravMag", TypeF32, Offset(floatingGravMag, HoverVehicleData));
   addField("brakingForce", TypeF32, Offset(brakingForce, HoverVehicleData));
   addField("brakingActivationSpeed", TypeF32, Offset(brakingActivationSpeed, HoverVehicleData));
   addField("forwardJetEmitter", TypeParticleEmitterDataPtr, Offset(jetEmitter[ForwardJetEmitter], HoverVehicleData));
}

void HoverVehicleData::validate()
{
   // Written as a negated test so that a value that is no number is caught too. preload divides by
   // dragForce, so it has to be above zero by then.
   if (!(dragForce > 0.01f))
   {
      Con::warnf("HoverVehicleData::preload: dragForce must be at least 0.01");
      dragForce = 0.01f;
   }
   // Values outside the range go to the nearer end: 1.7 becomes 1 and -0.2 becomes 0.
   if (vertFactor < 0.0f || vertFactor > 1.0f)
   {
      Con::warnf("HoverVehicleData::preload: vert factor must be [0, 1]");
      vertFactor = vertFactor > 1.0f ? 1.0f : 0.0f;
   }
   if (floatingThrustFactor < 0.0f || floatingThrustFactor > 1.0f)
   {
      Con::warnf("HoverVehicleData::preload: floatingThrustFactor must be [0, 1]");
      floatingThrustFactor = floatingThrustFactor > 1.0f ? 1.0f : 0.0f;
   }
}

bool HoverVehicleData::preload(bool server, char errorBuffer[256])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   // A client takes the values as its server holds them: the server's own preload held them.
   if (server)
      validate();
   // Replaces whatever centre of mass the datablock held, on server and client alike.
   massCenter.set(0.0f, 0.0f, 0.0f);
   // Has to come after validate, which keeps the divisor positive on the server. Forces of 30 and
   // 20 with a drag of 10 give 5, the speed at which the stabilisers reach stabLenMax.
   maxThrustSpeed = (mainThrustForce + strafeThrustForce) / dragForce;
   if (!server)
   {
      // Only empty pointers are looked up, so one that is already set is kept; unpackData clears
      // them to force a fresh look-up.
      for (U32 i = 0; i < MaxSounds; i++)
         if (!sound[i])
            sound[i] = RigidDataWire::find<AudioProfile>(soundIds[i]);
      for (U32 i = 0; i < MaxJetEmitters; i++)
         if (!jetEmitter[i])
            jetEmitter[i] = RigidDataWire::find<ParticleEmitterData>(jetEmitterIds[i]);
   }
   // Unlike the sounds and jets, this is resolved on either side whenever an id was received. An
   // id that finds nothing is logged, but preload still succeeds and the craft simply raises no
   // dust.
   if (!dustTrailEmitter && dustTrailId != 0)
   {
      dustTrailEmitter = RigidDataWire::find<ParticleEmitterData>(dustTrailId);
      if (!dustTrailEmitter)
         Con::errorf("HoverVehicleData::preload Invalid packet, bad datablockId(dustTrailEmitter): 0x%x", dustTrailId);
   }
   // A datablock without a shape gets -1 for each node.
   TSShape* s = shape;
   for (S32 i = 0; i < MaxJetNodes; i++)
      jetNode[i] = s ? s->findNode(s->findName(HoverJetNodeNames[i])) : -1;
   return true;
}

// Nothing on the wire names a field, so each write here must have its read at the same place in
// unpackData. A change to one alone shifts everything after it.
void HoverVehicleData::packData(BitStream* stream)
{
   Parent::packData(stream);
   for (F32 HoverVehicleData::*field : HoverWireFloats)
      stream->write(this->*field);
   RigidDataWire::writePoint(stream, dustTrailOffset);
   stream->write(triggerTrailHeight);
   stream->write(dustTrailFreqMod);
   for (U32 i = 0; i < MaxSounds; i++)
      RigidDataWire::writeRef(stream, sound[i], soundIds[i]);
   for (U32 i = 0; i < MaxJetEmitters; i++)
      RigidDataWire::writeRef(stream, jetEmitter[i], jetEmitterIds[i]);
   RigidDataWire::writeRef(stream, dustTrailEmitter, dustTrailId);
   for (F32 HoverVehicleData::*field : HoverLateFloats)
      stream->write(this->*field);
}

void HoverVehicleData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   for (F32 HoverVehicleData::*field : HoverWireFloats)
      stream->read(&(this->*field));
   RigidDataWire::readPoint(stream, &dustTrailOffset);
   stream->read(&triggerTrailHeight);
   stream->read(&dustTrailFreqMod);
   // The old pointer is cleared along with reading the new id. Otherwise preload would find it set
   // and go on using the previous object when a datablock is sent again.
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
   dustTrailEmitter = nullptr;
   dustTrailId = RigidDataWire::readRef(stream);
   for (F32 HoverVehicleData::*field : HoverLateFloats)
      stream->read(&(this->*field));
}

//--- object -----------------------------------------------------------------------------------------------

HoverVehicle::HoverVehicle() = default;

HoverVehicle::~HoverVehicle() = default;

// A datablock of another class leaves mHoverData null and is refused before the parent sees it.
// The other methods use mHoverData without a check, so they rely on this having succeeded.
bool HoverVehicle::onNewDataBlock(GameBaseData* dataBlock)
{
   mHoverData = dynamic_cast<HoverVehicleData*>(dataBlock);
   return mHoverData && Parent::onNewDataBlock(dataBlock);
}

bool HoverVehicle::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // Dust, sequences and jet threads are set up for ghosts only; on the server they keep their
   // initial values.
   if (isGhost())
   {
      if (mHoverData->dustTrailEmitter)
      {
         ParticleEmitter* emitter = new ParticleEmitter;
         // The emitter gets its datablock before it is registered. If registration fails it is
         // deleted here, since nothing else holds it, and mDustTrailEmitter stays empty, which
         // updateDustTrail checks.
         emitter->onNewDataBlock(mHoverData->dustTrailEmitter);
         if (emitter->registerObject())
            mDustTrailEmitter = emitter;
         else
         {
            Con::warnf("Could not register dust emitter for class: %s",
                       mHoverData->getName() ? mHoverData->getName() : "");
            delete emitter;
         }
      }
      TSShape* s = mHoverData->shape;
      for (S32 i = 0; i < HoverVehicleData::MaxJetSequences; i++)
      {
         mJetSequence[i] = s ? s->findSequence(s->findName(HoverJetSequenceNames[i])) : -1;
         mJetThread[i] = nullptr;
      }
      // Only the activation thread is made up front; the maintain thread starts null and is handed
      // to animateJetNozzle. updateJet takes a null activation thread to mean that the shape has
      // no jets.
      mJetThread[HoverVehicleData::BackActivate] = holdJetThread(mJetSequence[HoverVehicleData::BackActivate]);
   }
   return true;
}

// The craft's own emitters and sounds are let go first, while the object is still in the state the
// parent's removal is about to undo.
void HoverVehicle::onRemove()
{
   releaseEmitter(mDustTrailEmitter);
   for (SimObjectPtr<ParticleEmitter>& emitter : mJetEmitter)
      releaseEmitter(emitter);
   for (AudioHandle* handle : { &mJetSoundHandle, &mEngineSoundHandle, &mFloatSoundHandle })
      stopSound(*handle);
   Parent::onRemove();
}

void HoverVehicle::updateMove(const Move* move)
{
   // The parent goes first because mThrottle is read right after it.
   Parent::updateMove(move);
   // Signed input is split into amounts that are never negative, so each direction can have its
   // own force. A throttle of -0.5 gives a forward thrust of 0 and a reverse thrust of 0.5.
   mForwardThrust = getMax(mThrottle, 0.0f);
   mReverseThrust = getMax(-mThrottle, 0.0f);
   mLeftThrust = getMax(-move->x, 0.0f);
   mRightThrust = getMax(move->x, 0.0f);
   // Taken from the raw move and not from the throttle: with no forward or backward input the
   // direction is down, even while strafing.
   mThrustDirection = move->y == 0.0f ? 2 : move->y > 0.0f ? 0 : 1;
}

F32 HoverVehicle::getStabiliserLength() const
{
   const HoverVehicleData* d = mHoverData;
   // Without thrust the length divides by zero; thrusts beyond the float range make it no number.
   F32 length = d->stabLenMin;
   if (d->maxThrustSpeed != 0.0f && std::isfinite(d->maxThrustSpeed))
   {
      // The speed is capped, so the length goes no further than stabLenMax. With lengths 2 and 6
      // and a top speed of 20, a speed of 5 gives 2 + 4 * 0.25 = 3.
      const F32 speed = getMin(mRigid.linearVelocity.len(), d->maxThrustSpeed);
      length += (d->stabLenMax - d->stabLenMin) * (1.0f - (d->maxThrustSpeed - speed) / d->maxThrustSpeed);
   }
   // The stabilisers' rays are cast this far: a length that is no number, or past the world, reaches
   // nowhere a ray can be followed.
   if (std::isnan(length))
      return 0.0f;
   return Math::clamp(length, -SceneObject::MaxWorldCoordinate, SceneObject::MaxWorldCoordinate);
}

// Builds the sub-step's force and moment from nothing: thrust, stabiliser contact, gravity and
// braking, alignment to the ground, steering, drag, outside forces. The parking hold comes last
// because it has to cancel the sum of all the others.
void HoverVehicle::updateForces(F32 dt)
{
   mRigid.atRest = false;
   // Kept at 0: after 11 touching sub-steps each later one is put at rest before it integrates, so a
   // craft that came to rest leaning on anything would never move again, even under full thrust.
   mCore.restCount = 0;
   const HoverVehicleData* d = mHoverData;
   MatrixF mat;
   mRigid.getTransform(&mat);
   const F32 m = mRigid.mass;
   const F32 k = mGravityMod;
   const Point3F gravity(0.0f, 0.0f, RigidGravity * m * k);
   const Point3F v = mRigid.linearVelocity;

   const F32 mainForce = d->mainThrustForce;
   const F32 reverseForce = d->reverseThrustForce;
   const F32 strafeForce = d->strafeThrustForce;
   // A plain sum of magnitudes, so opposite thrusts do not cancel and turbo does not count.
   // advanceTime derives the engine's gain from it.
   mThrustLevel =
      mForwardThrust * mainForce + mReverseThrust * reverseForce + (mLeftThrust + mRightThrust) * strafeForce;
   // Put together in the craft's own axes, x to the right and y forward, then turned into world
   // space by mulV, which ignores position.
   Point3F thrust = Point3F(0, 1, 0) * (mForwardThrust * mainForce) +
                    Point3F(0, -1, 0) * (mReverseThrust * reverseForce) +
                    Point3F(-1, 0, 0) * (mLeftThrust * strafeForce) + Point3F(1, 0, 0) * (mRightThrust * strafeForce);
   mat.mulV(thrust);
   if (mJetting)
      thrust *= d->turboFactor;

   Point3F force(0.0f);
   const F32 length = getStabiliserLength();
   Point3F e;
   // The stabiliser as a world vector: the craft's own downward axis, as long as the stabiliser.
   // It tilts with the craft.
   mat.mulV(Point3F(0.0f, 0.0f, -length), &e);

   const Box3F& box = mObjBox;
   const Point3F centre = box.getCenter();
   // Index 0 is the front and 1 the back, in the arrays below as well.
   const Point3F points[2] = { Point3F(centre.x, box.max.y, centre.z), Point3F(centre.x, box.min.y, centre.z) };

   mFloating = true;
   bool nothingBelow = true;
   F32 compression[2] = { 0.0f, 0.0f };
   F32 normalFactor[2] = { 0.0f, 0.0f };
   Point3F normal[2];
   bool normalSet[2] = { false, false };
   bool onGround[2] = { false, false };
   Container* container = getContainer();
   // pointInWater's water blocks, fetched once for both stabilisers (nothing between them adds or
   // removes water) into storage the craft keeps.
   SceneGraph* graph = isGhost() ? gClientSceneGraph : gServerSceneGraph;
   mWaters.clear();
   if (graph)
      graph->getWaterObjectList(mWaters);
   auto inWater = [&](const Point3F& p)
   {
      for (SceneObject* object : mWaters)
         if (WaterBlock* water = dynamic_cast<WaterBlock*>(object); water && water->isPointSubmergedSimple(p, true))
            return true;
      return false;
   };
   // The rays start inside the craft's own box, so without this they could hit the craft itself.
   disableCollision();
   for (S32 j = 0; j < 2; j++)
   {
      Point3F p;
      mat.mulP(points[j], &p);
      RayInfo info;
      // The ray is twice the stabiliser's length, so t = 0.5 is the stabiliser's end. A hit beyond
      // it bears no load but still gives a normal to align to.
      if (container && container->castRay(p, p + e * 2.0f, StabiliserMask, &info))
      {
         nothingBelow = false;
         if (info.t <= 0.5f)
         {
            // How far the ground pushes into the stabiliser: with a length of 2, a hit at t = 0.25
            // is 1 away and compresses it by 1. At t = 0.5 this is 0, which counts as no contact
            // below.
            compression[j] = (1.0f - 2.0f * info.t) * length;
            // Only terrain and interiors count for parking; a craft standing on another vehicle is
            // not held.
            onGround[j] = info.object && (info.object->getTypeMask() & (TerrainObjectType | InteriorObjectType));
         }
         normal[j] = info.normal;
         normalSet[j] = true;
         // Full strength up to the stabiliser's end, then a fade to nothing at the ray's end: t =
         // 0.75 gives 0.5.
         normalFactor[j] = info.t < 0.5f ? 1.0f : 1.0f - 2.0f * (info.t - 0.5f);
      }
      // Water bears the craft as a fully compressed stabiliser, replacing what the ray found.
      // Clearing onGround keeps a craft over shallow water from being parked.
      if (inWater(p))
      {
         compression[j] = length;
         onGround[j] = false;
      }
   }
   enableCollision();

   Point3F up = -e;
   up.normalizeSafe();
   F32 load = 0.0f;
   for (S32 j = 0; j < 2; j++)
   {
      if (compression[j] == 0.0f)
         continue;
      mFloating = false;
      force += up * (d->stabSpringConstant * compression[j]);
      // Only upward speed is capped. Rising at 3 is damped as 0.7, while sinking at 2 keeps w =
      // -2, so the damping then pushes up and softens the landing.
      const F32 w = getMin(mDot(up, v), MaxStabiliserDampingSpeed);
      force += up * (-(w * d->stabDampingConstant));
      // The net push of the stabilisers, kept as a number because it limits the parking hold at
      // the end.
      load += d->stabSpringConstant * compression[j] - w * d->stabDampingConstant;
   }
   const bool parkedOnGround = onGround[0] && onGround[1] && getMountedObjectCount() == 0 && !getControllingClient() &&
                               mThrottle == 0.0f && mLeftThrust == 0.0f && mRightThrust == 0.0f &&
                               mAppliedForce.isZero();

   // One hit within either ray is enough for full gravity. Only when both find nothing does
   // floatingGravMag scale it.
   if (!nothingBelow)
      force += gravity;
   else
      force += Point3F(0.0f, 0.0f, gravity.z * d->floatingGravMag);

   const F32 speed = v.len();
   // Braking needs all thrust released and has the same size at any speed below the limit. The
   // test against 0 guards the division.
   if (mThrottle == 0.0f && mLeftThrust == 0.0f && mRightThrust == 0.0f && speed != 0.0f &&
       speed < d->brakingActivationSpeed)
      force += (-v / speed) * d->brakingForce;

   Point3F torque = -mRigid.angularMomentum * d->gyroDrag;
   const Point3F s = mat.getColumn(2);
   auto alignTo = [&](const Point3F& n, F32 strength)
   {
      // The cross product turns the craft's up axis toward n, more strongly the further apart they
      // are. Nearly equal directions are left alone.
      if ((s - n).lenSquared() <= 0.00001f)
         return;
      torque += mCross(s, n) * strength;
   };
   // With two normals the craft aligns to a blend of them, with one to that one, and with none it
   // is righted toward the world's up by restorativeForce.
   if (normalSet[0] && normalSet[1])
   {
      const F32 dot = mDot(normal[0], normal[1]);
      // Within about 2.6 degrees the normals count as one; their cross product would be too short
      // to give a dependable axis.
      if (dot > 0.999f)
         alignTo(normal[0], d->normalForce * normalFactor[0]);
      else
      {
         Point3F axis = mCross(normal[0], normal[1]);
         axis.normalizeSafe();
         const F32 total = normalFactor[0] + normalFactor[1];
         // For normals 30 degrees apart with factors 1 and 0.5, the back one is turned 20 degrees
         // toward the front one, and the strength is 0.75 of normalForce. The clamp keeps rounding
         // from pushing acos out of its range, and a total of 0 is not divided by.
         const F32 angle = total > 0.0f ? std::acos(Math::clamp(dot, -1.0f, 1.0f)) * normalFactor[0] / total : 0.0f;
         // The back normal turned toward the front one by the front's share.
         const Point3F n = rotateAbout(normal[1], axis, -angle);
         alignTo(n, d->normalForce * total * 0.5f);
      }
   }
   else if (normalSet[0] || normalSet[1])
   {
      const S32 j = normalSet[0] ? 0 : 1;
      alignTo(normal[j], d->normalForce * normalFactor[j]);
   }
   else
      alignTo(Point3F(0.0f, 0.0f, 1.0f), d->restorativeForce);

   const Point3F c0 = mat.getColumn(0), c1 = mat.getColumn(1), c2 = mat.getColumn(2);
   auto unit = [](Point3F p)
   {
      p.normalizeSafe();
      return p;
   };
   // The three products lie along the craft's up, backward and right axes, so these lines yaw,
   // roll and pitch it. mSteering.x drives both yaw and roll, which banks the craft in a turn.
   torque -= unit(mCross(c0, c1)) * (d->steeringForce * mSteering.x);
   torque -= unit(mCross(c0, c2)) * (d->rollForce * mSteering.x);
   torque -= unit(mCross(c1, c2)) * (d->pitchForce * mSteering.y);

   // Off the ground, sideways drag drops to a quarter. With vertFactor 0.5, a velocity of (8, 0,
   // 2) counts as (8, 0, 1) in contact and (2, 0, 1) when floating.
   const Point3F q =
      mFloating ? Point3F(v.x * 0.25f, v.y * 0.25f, v.z * d->vertFactor) : Point3F(v.x, v.y, v.z * d->vertFactor);
   force -= q * d->dragForce;

   force += mFloating ? thrust * d->floatingThrustFactor : thrust;

   force += mAppliedForce;
   // Opposite in sign to gravity: a buoyancy of 1 cancels full gravity exactly.
   force += Point3F(0.0f, 0.0f, -(mBuoyancy * m * k * RigidGravity));
   force -= v * mDrag;
   torque -= mRigid.angularMomentum * mDrag;

   // Parked on the ground it holds (up to 45 degrees: its stabilisers' load): an empty craft left on a
   // slope would otherwise slide away.
   if (parkedOnGround && dt > 0.0f)
   {
      // What it takes to cancel the force across the stabilisers' axis and to stop the sliding
      // speed within this sub-step. A mass of 100 sliding at 0.3 with dt = 0.03 needs 1000 for the
      // speed alone.
      Point3F hold = -((force - up * mDot(force, up)) + (v - up * mDot(v, up)) * (m / dt));
      const F32 most = getMax(load, 0.0f);
      const F32 size = hold.len();
      // The hold is limited to the load, as friction would be: a need of 1000 against a load of
      // 600 is scaled by 0.6 and the craft slips. size is above 0 here, so the division holds.
      if (size > most)
         hold *= most / size;
      force += hold;
   }

   // A state near the float range (a hostile server's) would overflow the quadratic terms: such a
   // sub-step adds nothing rather than a NaN.
   if (!finiteForce(force) || !finiteForce(torque))
      force = torque = Point3F(0.0f);
   mRigid.force = force;
   mRigid.turningMoment = torque;
}

//--- client frames ----------------------------------------------------------------------------------------

void HoverVehicle::advanceTime(F32 dt)
{
   Parent::advanceTime(dt);
   const MatrixF& mat = getTransform();
   loopSound(mJetSoundHandle, mJetting, mHoverData->sound[HoverVehicleData::JetSound], mat);

   // With a sum of 40, a thrust level of 20 gives 0.25 + 0.75 * 0.5 = 0.625. The level is capped
   // at the sum because reverse thrust, which is not part of it, could otherwise lift the gain
   // above 1.
   const F32 full = mHoverData->mainThrustForce + mHoverData->strafeThrustForce;
   // A sum of 0 or beyond the float range would make the gain no number.
   mEngineGain = full != 0.0f && std::isfinite(full)
                    ? IdleEngineGain + (1.0f - IdleEngineGain) * getMin(mThrustLevel, full) / full
                    : IdleEngineGain;
   loopSound(mEngineSoundHandle, true, mHoverData->sound[HoverVehicleData::EngineSound], mat);
   // The loop may have no handle, for instance when the datablock names no engine sound, so the
   // gain is set only on a real one.
   if (mEngineSoundHandle != NULL_AUDIOHANDLE)
      alxSourcef(mEngineSoundHandle, AL_GAIN_LINEAR, mEngineGain);
   // Follows mFloating as the latest updateForces left it.
   loopSound(mFloatSoundHandle, mFloating, mHoverData->sound[HoverVehicleData::FloatSound], mat);

   updateJet(dt);
   updateDustTrail(dt);
}

void HoverVehicle::updateJet(F32 dt)
{
   using D = HoverVehicleData;
   // A shape without the back activation sequence has no jets at all: neither animation nor particles.
   if (!mJetThread[D::BackActivate])
      return;
   animateJetNozzle(mJetThread[D::BackActivate], mJetThread[D::BackMaintain], mJetSequence[D::BackActivate],
                    mJetSequence[D::BackMaintain], mBackMaintainOn, mThrustDirection == 0, dt);
   // All three directions are visited each frame, not just the current one, so that the pair of a
   // direction just left is told to stop.
   for (S32 dir = 0; dir < HoverDirections; dir++)
      updateJetEmitters(mJetting && dir == mThrustDirection, dt, mHoverData->jetEmitter[dir], mJetEmitter,
                        mHoverData->jetNode, dir * D::JetNodesPerDirection, D::JetNodesPerDirection);
}

void HoverVehicle::updateDustTrail(F32 dt)
{
   Container* container = getContainer();
   if (!mDustTrailEmitter || !container)
      return;
   // Looks straight down in world space however the craft is tilted, and only terrain raises dust.
   const Point3F start = getPosition();
   RayInfo info;
   disableCollision();
   const bool hit =
      container->castRay(start, start - Point3F(0.0f, 0.0f, mHoverData->triggerTrailHeight), TerrainObjectType, &info);
   enableCollision();
   const Point3F v = getVelocity();
   const F32 speed = v.len();
   // A dustTrailFreqMod of 0 or less would ask for infinite or negative milliseconds.
   if (!hit || !(speed > 2.0f) || !(mHoverData->dustTrailFreqMod > 0.0f))
      return;
   // The dust is coloured by the ground that was hit; without colours for it nothing is emitted.
   if (!RigidObject::takeGroundColours(mDustTrailEmitter, info.object))
      return;
   // The speed stretches the emission time: at 20 with a dustTrailFreqMod of 10, a frame of 0.03 s
   // emits for 60 ms. Dividing by speed is sound because slower than 2 has already returned. The
   // offset is added in world axes and does not turn with the craft.
   mDustTrailEmitter->emitParticlesAtPoint(info.point + mHoverData->dustTrailOffset, true, v / speed, v,
                                           Math::truncatedU32(speed / mHoverData->dustTrailFreqMod * dt * 1000.0f));
}

//--- the wire ---------------------------------------------------------------------------------------------

U32 HoverVehicle::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   const U32 retMask = Parent::packUpdate(conn, mask, stream);
   // Written whatever the parent sent, with no flag before it, so unpackUpdate has to read it just
   // as unconditionally.
   stream->writeInt(U32(mThrustDirection), HoverDirectionBits);
   return retMask;
}

void HoverVehicle::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   Parent::unpackUpdate(conn, stream);
   // If the base state was refused, the direction is not read and the old one stays.
   if (baseStateAccepted("HoverVehicle::unpackUpdate()"))
      readThrustDirection(stream, HoverDirectionBits, HoverDirections, "HoverVehicle::unpackUpdate()",
                          mThrustDirection);
}

void HoverVehicle::readControlState(GameConnection* conn, BitStream* stream)
{
   Parent::readControlState(conn, stream);
   // Nothing further is read for this class, so the answer has no later step to guard.
   baseStateAccepted("HoverVehicle::readControlState()");
}
