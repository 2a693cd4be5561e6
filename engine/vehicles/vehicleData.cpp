// The vehicle datablock: fields, validation and the wire form.
//
// Wire form, after the shape datablock's (F32 = 32-bit float; ref = flag, then the id - 3 in 10 bits):
//   F32 x2    bodyRestitution, bodyFriction
//   ref x2    softImpactSound, hardImpactSound
//   F32 x7    minImpactSpeed, softImpactSpeed, hardImpactSpeed, minRollSpeed, maxSteeringAngle,
//             maxDrag, minDrag
//   U32       integration (0..32 kept on reading)
//   F32 x8    collisionTol, contactTol, massCenter x y z, massBox x y z
//   F32 x3    jetForce, jetEnergyDrain, minJetEnergy
//   flag      cameraRoll; F32 x3 cameraLag, cameraDecay, cameraOffset
//   F32 x3    triggerDustHeight, dustHeight, numDmgEmitterAreas (0..2 kept on reading)
//   F32 x4    exit, soft, medium, hard splash sound velocities
//   ref x5    exitingWater, impactWaterEasy, impactWaterMedium, impactWaterHard, waterWakeSound
//   ref x6    dustEmitter, damageEmitter[0..2], splashEmitter[0..1]
//   F32 x8    damageEmitterOffset[0..1] x y z, damageLevelTolerance[0..1]
//   F32 x4    splashFreqMod, splashVelEpsilon, collDamageThresholdVel, collDamageMultiplier
#include "vehicles/vehicle.h"

#include <cmath>

#include "audio/audioDataBlocks.h"
#include "console/builtins/mathTypes.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"

IMPLEMENT_CO_DATABLOCK_V1(VehicleData);

VehicleData::VehicleData()
{
   shadowEnable = true;
   shadowCanMove = true;
   shadowCanAnimate = true;
   drag = 0.7f;
   density = 4.0f;
   shadowBlobLevel = 0.7f;
   shadowMinLevel = 0.2f;
}

void VehicleData::declareFields()
{
   Parent::declareFields();
   addField("jetForce", TypeF32, Offset(jetForce, VehicleData));
   addField("jetEnergyDrain", TypeF32, Offset(jetEnergyDrain, VehicleData));
   addField("minJetEnergy", TypeF32, Offset(minJetEnergy, VehicleData));
   addField("massCenter", TypePoint3F, Offset(massCenter, VehicleData));
   addField("massBox", TypePoint3F, Offset(massBox, VehicleData));
   addField("bodyRestitution", TypeF32, Offset(bodyRestitution, VehicleData));
   addField("bodyFriction", TypeF32, Offset(bodyFriction, VehicleData));
   addField("softImpactSound", TypeAudioProfilePtr, Offset(softImpactSound, VehicleData));
   addField("hardImpactSound", TypeAudioProfilePtr, Offset(hardImpactSound, VehicleData));
   addField("minImpactSpeed", TypeF32, Offset(minImpactSpeed, VehicleData));
   addField("softImpactSpeed", TypeF32, Offset(softImpactSpeed, VehicleData));
   addField("hardImpactSpeed", TypeF32, Offset(hardImpactSpeed, VehicleData));
   addField("minRollSpeed", TypeF32, Offset(minRollSpeed, VehicleData));
   addField("maxSteeringAngle", TypeF32, Offset(maxSteeringAngle, VehicleData));
   addField("maxDrag", TypeF32, Offset(maxDrag, VehicleData));
   addField("minDrag", TypeF32, Offset(minDrag, VehicleData));
   addField("integration", TypeS32, Offset(integration, VehicleData));
   addField("collisionTol", TypeF32, Offset(collisionTol, VehicleData));
   addField("contactTol", TypeF32, Offset(contactTol, VehicleData));
   addField("cameraRoll", TypeBool, Offset(cameraRoll, VehicleData));
   addField("cameraLag", TypeF32, Offset(cameraLag, VehicleData));
   addField("cameraDecay", TypeF32, Offset(cameraDecay, VehicleData));
   addField("cameraOffset", TypeF32, Offset(cameraOffset, VehicleData));
   addField("dustEmitter", TypeParticleEmitterDataPtr, Offset(dustEmitter, VehicleData));
   addField("triggerDustHeight", TypeF32, Offset(triggerDustHeight, VehicleData));
   addField("dustHeight", TypeF32, Offset(dustHeight, VehicleData));
   addField("damageEmitter", TypeParticleEmitterDataPtr, Offset(damageEmitterList, VehicleData),
            VC_NUM_DAMAGE_EMITTERS);
   addField("splashEmitter", TypeParticleEmitterDataPtr, Offset(splashEmitterList, VehicleData),
            VC_NUM_SPLASH_EMITTERS);
   addField("damageEmitterOffset", TypePoint3F, Offset(damageEmitterOffset, VehicleData), VC_NUM_DAMAGE_EMITTER_AREAS);
   addField("damageLevelTolerance", TypeF32, Offset(damageLevelTolerance, VehicleData), VC_NUM_DAMAGE_LEVELS);
   addField("numDmgEmitterAreas", TypeF32, Offset(numDmgEmitterAreas, VehicleData));
   addField("splashFreqMod", TypeF32, Offset(splashFreqMod, VehicleData));
   addField("splashVelEpsilon", TypeF32, Offset(splashVelEpsilon, VehicleData));
   addField("exitSplashSoundVelocity", TypeF32, Offset(exitSplashSoundVelocity, VehicleData));
   addField("softSplashSoundVelocity", TypeF32, Offset(softSplashSoundVelocity, VehicleData));
   addField("mediumSplashSoundVelocity", TypeF32, Offset(mediumSplashSoundVelocity, VehicleData));
   addField("hardSplashSoundVelocity", TypeF32, Offset(hardSplashSoundVelocity, VehicleData));
   addField("exitingWater", TypeAudioProfilePtr, Offset(waterSound[ExitWater], VehicleData));
   addField("impactWaterEasy", TypeAudioProfilePtr, Offset(waterSound[ImpactSoft], VehicleData));
   addField("impactWaterMedium", TypeAudioProfilePtr, Offset(waterSound[ImpactMedium], VehicleData));
   addField("impactWaterHard", TypeAudioProfilePtr, Offset(waterSound[ImpactHard], VehicleData));
   addField("waterWakeSound", TypeAudioProfilePtr, Offset(waterSound[Wake], VehicleData));
   addField("collDamageThresholdVel", TypeF32, Offset(collDamageThresholdVel, VehicleData));
   addField("collDamageMultiplier", TypeF32, Offset(collDamageMultiplier, VehicleData));
}

void VehicleData::validate()
{
   const char* name = getName() ? getName() : getIdString();
   if (integration < 0 || integration > MaxIntegration)
   {
      Con::warnf("VehicleData(%s) integration must be 0 to %d", name, S32(MaxIntegration));
      integration = integration < 0 ? 0 : S32(MaxIntegration);
   }
   if (!std::isfinite(numDmgEmitterAreas) || numDmgEmitterAreas < 0.0f ||
       numDmgEmitterAreas > F32(VC_NUM_DAMAGE_EMITTER_AREAS))
   {
      Con::warnf("VehicleData(%s) numDmgEmitterAreas must be 0 to %d", name, S32(VC_NUM_DAMAGE_EMITTER_AREAS));
      numDmgEmitterAreas =
         std::isfinite(numDmgEmitterAreas) && numDmgEmitterAreas > 0.0f ? F32(VC_NUM_DAMAGE_EMITTER_AREAS) : 0.0f;
   }
   // A zero mass makes the inverse mass infinite; a zero contact tolerance divides in the springs.
   if (!RigidDataWire::keepPositive(mass, 1.0f))
      Con::warnf("VehicleData(%s) mass must be positive", name);
   if (!RigidDataWire::keepPositive(collisionTol, 0.1f))
      Con::warnf("VehicleData(%s) collisionTol must be positive", name);
   if (!RigidDataWire::keepPositive(contactTol, 0.1f))
      Con::warnf("VehicleData(%s) contactTol must be positive", name);
   if (!std::isfinite(maxSteeringAngle) || maxSteeringAngle < 0.0f)
   {
      Con::warnf("VehicleData(%s) maxSteeringAngle must be 0 or more", name);
      maxSteeringAngle = 0.0f;
   }
}

bool VehicleData::preload(bool server, char errorBuffer[256])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   validate();
   if (!server)
   {
      if (!softImpactSound)
         softImpactSound = RigidDataWire::find<AudioProfile>(softImpactSoundId);
      if (!hardImpactSound)
         hardImpactSound = RigidDataWire::find<AudioProfile>(hardImpactSoundId);
   }
   if (!dustEmitter && dustID != 0)
   {
      dustEmitter = RigidDataWire::find<ParticleEmitterData>(dustID);
      if (!dustEmitter)
         Con::errorf("VehicleData::preload Invalid packet, bad datablockId(dustEmitter): 0x%x", dustID);
   }
   for (U32 i = 0; i < VC_NUM_DAMAGE_EMITTERS; i++)
      if (!damageEmitterList[i] && damageEmitterIDList[i] != 0)
      {
         damageEmitterList[i] = RigidDataWire::find<ParticleEmitterData>(damageEmitterIDList[i]);
         if (!damageEmitterList[i])
            Con::errorf("VehicleData::preload Invalid packet, bad datablockId(damageEmitter): 0x%x",
                        damageEmitterIDList[i]);
      }
   for (U32 i = 0; i < VC_NUM_SPLASH_EMITTERS; i++)
      if (!splashEmitterList[i] && splashEmitterIDList[i] != 0)
      {
         splashEmitterList[i] = RigidDataWire::find<ParticleEmitterData>(splashEmitterIDList[i]);
         if (!splashEmitterList[i])
            Con::errorf("VehicleData::preload Invalid packet, bad datablockId(splashEmitter): 0x%x",
                        splashEmitterIDList[i]);
      }
   return true;
}

void VehicleData::packData(BitStream* stream)
{
   Parent::packData(stream);
   stream->write(bodyRestitution);
   stream->write(bodyFriction);
   RigidDataWire::writeRef(stream, softImpactSound, softImpactSoundId);
   RigidDataWire::writeRef(stream, hardImpactSound, hardImpactSoundId);
   stream->write(minImpactSpeed);
   stream->write(softImpactSpeed);
   stream->write(hardImpactSpeed);
   stream->write(minRollSpeed);
   stream->write(maxSteeringAngle);
   stream->write(maxDrag);
   stream->write(minDrag);
   stream->write(integration);
   stream->write(collisionTol);
   stream->write(contactTol);
   RigidDataWire::writePoint(stream, massCenter);
   RigidDataWire::writePoint(stream, massBox);
   stream->write(jetForce);
   stream->write(jetEnergyDrain);
   stream->write(minJetEnergy);
   stream->writeFlag(cameraRoll);
   stream->write(cameraLag);
   stream->write(cameraDecay);
   stream->write(cameraOffset);
   stream->write(triggerDustHeight);
   stream->write(dustHeight);
   stream->write(numDmgEmitterAreas);
   stream->write(exitSplashSoundVelocity);
   stream->write(softSplashSoundVelocity);
   stream->write(mediumSplashSoundVelocity);
   stream->write(hardSplashSoundVelocity);
   for (U32 i = 0; i < MaxSounds; i++)
      RigidDataWire::writeRef(stream, waterSound[i], 0);
   RigidDataWire::writeRef(stream, dustEmitter, dustID);
   for (U32 i = 0; i < VC_NUM_DAMAGE_EMITTERS; i++)
      RigidDataWire::writeRef(stream, damageEmitterList[i], damageEmitterIDList[i]);
   for (U32 i = 0; i < VC_NUM_SPLASH_EMITTERS; i++)
      RigidDataWire::writeRef(stream, splashEmitterList[i], splashEmitterIDList[i]);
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
   stream->read(&bodyRestitution);
   stream->read(&bodyFriction);
   softImpactSound = hardImpactSound = nullptr;
   softImpactSoundId = RigidDataWire::readRef(stream);
   hardImpactSoundId = RigidDataWire::readRef(stream);
   stream->read(&minImpactSpeed);
   stream->read(&softImpactSpeed);
   stream->read(&hardImpactSpeed);
   stream->read(&minRollSpeed);
   stream->read(&maxSteeringAngle);
   stream->read(&maxDrag);
   stream->read(&minDrag);
   stream->read(&integration);
   stream->read(&collisionTol);
   stream->read(&contactTol);
   RigidDataWire::readPoint(stream, &massCenter);
   RigidDataWire::readPoint(stream, &massBox);
   stream->read(&jetForce);
   stream->read(&jetEnergyDrain);
   stream->read(&minJetEnergy);
   cameraRoll = stream->readFlag();
   stream->read(&cameraLag);
   stream->read(&cameraDecay);
   stream->read(&cameraOffset);
   stream->read(&triggerDustHeight);
   stream->read(&dustHeight);
   stream->read(&numDmgEmitterAreas);
   stream->read(&exitSplashSoundVelocity);
   stream->read(&softSplashSoundVelocity);
   stream->read(&mediumSplashSoundVelocity);
   stream->read(&hardSplashSoundVelocity);
   for (U32 i = 0; i < MaxSounds; i++)
      waterSound[i] = RigidDataWire::find<AudioProfile>(RigidDataWire::readRef(stream));
   dustEmitter = nullptr;
   dustID = RigidDataWire::readRef(stream);
   for (U32 i = 0; i < VC_NUM_DAMAGE_EMITTERS; i++)
   {
      damageEmitterList[i] = nullptr;
      damageEmitterIDList[i] = RigidDataWire::readRef(stream);
   }
   for (U32 i = 0; i < VC_NUM_SPLASH_EMITTERS; i++)
   {
      splashEmitterList[i] = nullptr;
      splashEmitterIDList[i] = RigidDataWire::readRef(stream);
   }
   for (U32 i = 0; i < VC_NUM_DAMAGE_EMITTER_AREAS; i++)
      RigidDataWire::readPoint(stream, &damageEmitterOffset[i]);
   for (U32 i = 0; i < VC_NUM_DAMAGE_LEVELS; i++)
      stream->read(&damageLevelTolerance[i]);
   stream->read(&splashFreqMod);
   stream->read(&splashVelEpsilon);
   stream->read(&collDamageThresholdVel);
   stream->read(&collDamageMultiplier);
   // What the server sent is checked as a script value would be: a client never runs unsafe physics.
   validate();
}

RigidObjectTuning VehicleData::getTuning() const
{
   RigidObjectTuning t;
   t.integration = integration;
   t.collisionTol = collisionTol;
   t.contactTol = contactTol;
   t.minImpactSpeed = minImpactSpeed;
   t.softImpactSpeed = softImpactSpeed;
   t.hardImpactSpeed = hardImpactSpeed;
   t.exitSplashSoundVelocity = exitSplashSoundVelocity;
   t.softSplashSoundVelocity = softSplashSoundVelocity;
   t.mediumSplashSoundVelocity = mediumSplashSoundVelocity;
   t.hardSplashSoundVelocity = hardSplashSoundVelocity;
   t.softImpactSound = softImpactSound;
   t.hardImpactSound = hardImpactSound;
   t.exitingWater = waterSound[ExitWater];
   t.impactWaterEasy = waterSound[ImpactSoft];
   t.impactWaterMedium = waterSound[ImpactMedium];
   t.impactWaterHard = waterSound[ImpactHard];
   return t;
}
