// The rigid shape datablock: fields, validation and the wire form.
//
// Wire form, after the shape datablock's (F32 = 32-bit float; ref = flag, then the id - 3 in 10 bits):
//   F32 x2    bodyRestitution, bodyFriction
//   ref x2    softImpactSound, hardImpactSound
//   F32 x6    minImpactSpeed, softImpactSpeed, hardImpactSpeed, minRollSpeed, maxDrag, minDrag
//   S32       integration
//   F32 x8    collisionTol, contactTol, massCenter x y z (always 0), massBox x y z
//   flag      cameraRoll
//   F32 x9    cameraLag, cameraDecay, cameraOffset, triggerDustHeight, dustHeight, exit, soft,
//             medium, hard splash sound velocities
//   ref x5    exitingWater, impactWaterEasy, impactWaterMedium, impactWaterHard, waterWakeSound
//   ref       dustEmitter
//   ref x2    splashEmitter[0..1]
//   F32 x13   splashFreqMod, splashVelEpsilon, dragForce, vertFactor, normalForce, restorativeForce,
//             rollForce, pitchForce, dustTrailOffset x y z, triggerTrailHeight, dustTrailFreqMod
//   ref       dustTrailEmitter
#include "vehicles/rigidShape.h"

#include "console/core/consoleTypes.h"
#include "core/bitStream.h"

IMPLEMENT_CO_DATABLOCK_V1(RigidShapeData);

RigidShapeData::RigidShapeData()
{
   presetShapeData(*this);
}

void RigidShapeData::declareFields()
{
   Parent::declareFields();
   addImpactFields<RigidShapeData>();
   addStepFields<RigidShapeData>();
   addField("splashEmitter", TypeParticleEmitterDataPtr, Offset(splashEmitterList, RigidShapeData),
            VC_NUM_SPLASH_EMITTERS);
   addWaterFields<RigidShapeData>();
   addField("dragForce", TypeF32, Offset(dragForce, RigidShapeData));
   addField("vertFactor", TypeF32, Offset(vertFactor, RigidShapeData));
   addField("normalForce", TypeF32, Offset(normalForce, RigidShapeData));
   addField("restorativeForce", TypeF32, Offset(restorativeForce, RigidShapeData));
   addField("rollForce", TypeF32, Offset(rollForce, RigidShapeData));
   addField("pitchForce", TypeF32, Offset(pitchForce, RigidShapeData));
   addField("dustTrailEmitter", TypeParticleEmitterDataPtr, Offset(dustTrailEmitter, RigidShapeData));
   addField("dustTrailOffset", TypePoint3F, Offset(dustTrailOffset, RigidShapeData));
   addField("triggerTrailHeight", TypeF32, Offset(triggerTrailHeight, RigidShapeData));
   addField("dustTrailFreqMod", TypeF32, Offset(dustTrailFreqMod, RigidShapeData));
}

bool RigidShapeData::onAdd()
{
   return GameBaseData::onAdd();
}

void RigidShapeData::validate()
{
   if (!(dragForce > 0.01f))
   {
      Con::warnf("RigidShapeData::preload: dragForce must be at least 0.01");
      dragForce = 0.01f;
   }
   if (vertFactor < 0.0f || vertFactor > 1.0f)
   {
      Con::warnf("RigidShapeData::preload: vert factor must be [0, 1]");
      vertFactor = vertFactor > 1.0f ? 1.0f : 0.0f;
   }
   massCenter.set(0.0f, 0.0f, 0.0f);
}

bool RigidShapeData::preload(bool server, char errorBuffer[256])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   resolveImpactSounds(server);
   resolveDust("RigidShapeData");
   resolveSplashEmitters("RigidShapeData");
   validate();
   dustTrailEmitter = resolveEmitter(dustTrailEmitter, dustTrailID, "RigidShapeData", "dustTrailEmitter");
   return true;
}

void RigidShapeData::packData(BitStream* stream)
{
   Parent::packData(stream);
   writeImpacts(stream);
   writeSteps(stream, Point3F(0.0f, 0.0f, 0.0f)); // the centre of mass is always the origin
   writeCamera(stream);
   writeWater(stream);
   writeSplashEmitters(stream);
   stream->write(splashFreqMod);
   stream->write(splashVelEpsilon);
   stream->write(dragForce);
   stream->write(vertFactor);
   stream->write(normalForce);
   stream->write(restorativeForce);
   stream->write(rollForce);
   stream->write(pitchForce);
   RigidDataWire::writePoint(stream, dustTrailOffset);
   stream->write(triggerTrailHeight);
   stream->write(dustTrailFreqMod);
   RigidDataWire::writeRef(stream, dustTrailEmitter, dustTrailID);
}

void RigidShapeData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   readImpacts(stream);
   readSteps(stream);
   readCamera(stream);
   readWater(stream);
   readSplashEmitters(stream);
   stream->read(&splashFreqMod);
   stream->read(&splashVelEpsilon);
   stream->read(&dragForce);
   stream->read(&vertFactor);
   stream->read(&normalForce);
   stream->read(&restorativeForce);
   stream->read(&rollForce);
   stream->read(&pitchForce);
   RigidDataWire::readPoint(stream, &dustTrailOffset);
   stream->read(&triggerTrailHeight);
   stream->read(&dustTrailFreqMod);
   dustTrailEmitter = nullptr;
   dustTrailID = RigidDataWire::readRef(stream);
   massCenter.set(0.0f, 0.0f, 0.0f);
}
