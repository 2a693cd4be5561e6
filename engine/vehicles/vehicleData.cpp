// The vehicle datablock: fields, validation and the wire form.
//
// Wire form, after the shape datablock's (F32 = 32-bit float; ref = flag, then the id - 3 in 10 bits):
//   F32 x2    bodyRestitution, bodyFriction
//   ref x2    softImpactSound, hardImpactSound
//   F32 x7    minImpactSpeed, softImpactSpeed, hardImpactSpeed, minRollSpeed, maxSteeringAngle,
//             maxDrag, minDrag
//   U32       integration
//   F32 x8    collisionTol, contactTol, massCenter x y z, massBox x y z
//   F32 x3    jetForce, jetEnergyDrain, minJetEnergy
//   flag      cameraRoll; F32 x3 cameraLag, cameraDecay, cameraOffset
//   F32 x3    triggerDustHeight, dustHeight, numDmgEmitterAreas
//   F32 x4    exit, soft, medium, hard splash sound velocities
//   ref x5    exitingWater, impactWaterEasy, impactWaterMedium, impactWaterHard, waterWakeSound
//   ref x6    dustEmitter, damageEmitter[0..2], splashEmitter[0..1]
//   F32 x8    damageEmitterOffset[0..1] x y z, damageLevelTolerance[0..1]
//   F32 x4    splashFreqMod, splashVelEpsilon, collDamageThresholdVel, collDamageMultiplier
#include "vehicles/vehicle.h"

#include <cmath>

#include "console/core/consoleTypes.h"
#include "core/bitStream.h"

IMPLEMENT_CO_DATABLOCK_V1(VehicleData);

VehicleData::VehicleData()
{
   shadowEnable = true;
   shadowCanMove = true;
   shadowCanAnimate = true;
   presetShapeData(*this);
}

void VehicleData::declareFields()
{
   Parent::declareFields();
   addField("jetForce", TypeF32, Offset(jetForce, VehicleData));
   addField("jetEnergyDrain", TypeF32, Offset(jetEnergyDrain, VehicleData));
   addField("minJetEnergy", TypeF32, Offset(minJetEnergy, VehicleData));
   addImpactFields<VehicleData>();
   addField("maxSteeringAngle", TypeF32, Offset(maxSteeringAngle, VehicleData));
   addStepFields<VehicleData>();
   addField("damageEmitter", TypeParticleEmitterDataPtr, Offset(damageEmitterList, VehicleData),
            VC_NUM_DAMAGE_EMITTERS);
   addField("splashEmitter", TypeParticleEmitterDataPtr, Offset(splashEmitterList, VehicleData),
            VC_NUM_SPLASH_EMITTERS);
   addField("damageEmitterOffset", TypePoint3F, Offset(damageEmitterOffset, VehicleData), VC_NUM_DAMAGE_EMITTER_AREAS);
   addField("damageLevelTolerance", TypeF32, Offset(damageLevelTolerance, VehicleData), VC_NUM_DAMAGE_LEVELS);
   addField("numDmgEmitterAreas", TypeF32, Offset(numDmgEmitterAreas, VehicleData));
   addWaterFields<VehicleData>();
   addField("collDamageThresholdVel", TypeF32, Offset(collDamageThresholdVel, VehicleData));
   addField("collDamageMultiplier", TypeF32, Offset(collDamageMultiplier, VehicleData));
}

bool VehicleData::preload(bool server, char errorBuffer[256])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   resolveImpactSounds(server);
   resolveDust("VehicleData");
   for (U32 i = 0; i < VC_NUM_DAMAGE_EMITTERS; i++)
      damageEmitterList[i] =
         resolveEmitter(damageEmitterList[i], damageEmitterIDList[i], "VehicleData", "damageEmitter");
   resolveSplashEmitters("VehicleData");
   return true;
}

void VehicleData::packData(BitStream* stream)
{
   Parent::packData(stream);
   writeImpacts(stream);
   stream->write(maxSteeringAngle);
   writeSteps(stream, massCenter);
   stream->write(jetForce);
   stream->write(jetEnergyDrain);
   stream->write(minJetEnergy);
   writeCamera(stream);
   stream->write(numDmgEmitterAreas);
   writeWater(stream);
   for (U32 i = 0; i < VC_NUM_DAMAGE_EMITTERS; i++)
      RigidDataWire::writeRef(stream, damageEmitterList[i], damageEmitterIDList[i]);
   writeSplashEmitters(stream);
   for (U32 i = 0; i < VC_NUM_DAMAGE_EMITTER_AREAS; i++)
      RigidDataWire::writePoint(stream, damageEmitterOffset[i]);
   for (U32 i = 0; i < VC_NUM_DAMAGE_LEVELS; i++)
      stream->write(damageLevelTolerance[i]);
   stream->write(splashFreqMod);
   stream->write(splashVelEpsilon);
   stream->write(collDamageThresholdVel);
   stream->write(collDamageMultiplier);
}

void VehicleData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   readImpacts(stream);
   stream->read(&maxSteeringAngle);
   readSteps(stream);
   stream->read(&jetForce);
   stream->read(&jetEnergyDrain);
   stream->read(&minJetEnergy);
   readCamera(stream);
   stream->read(&numDmgEmitterAreas);
   readWater(stream);
   for (U32 i = 0; i < VC_NUM_DAMAGE_EMITTERS; i++)
   {
      damageEmitterList[i] = nullptr;
      damageEmitterIDList[i] = RigidDataWire::readRef(stream);
   }
   readSplashEmitters(stream);
   for (U32 i = 0; i < VC_NUM_DAMAGE_EMITTER_AREAS; i++)
      RigidDataWire::readPoint(stream, &damageEmitterOffset[i]);
   for (U32 i = 0; i < VC_NUM_DAMAGE_LEVELS; i++)
      stream->read(&damageLevelTolerance[i]);
   stream->read(&splashFreqMod);
   stream->read(&splashVelEpsilon);
   stream->read(&collDamageThresholdVel);
   stream->read(&collDamageMultiplier);
}
