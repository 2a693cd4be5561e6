// The rigid shape datablock: fields, validation and the wire form.
//
// Wire form, after the shape datablock's (F32 = 32-bit float; ref = flag, then the id - 3 in 10 bits):
//   F32 x2    bodyRestitution, bodyFriction
//   ref x2    softImpactSound, hardImpactSound
//   F32 x6    minImpactSpeed, softImpactSpeed, hardImpactSpeed, minRollSpeed, maxDrag, minDrag
//   S32       integration (0..32 kept on reading)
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

#include <cmath>

#include "audio/audioDataBlocks.h"
#include "console/builtins/mathTypes.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"

IMPLEMENT_CO_DATABLOCK_V1(RigidShapeData);

namespace
{
   ParticleEmitterData* resolveEmitter(ParticleEmitterData* current, S32 id, const char* field)
   {
      if (current || id == 0)
         return current;
      ParticleEmitterData* found = RigidDataWire::find<ParticleEmitterData>(id);
      if (!found)
         Con::errorf("RigidShapeData::preload Invalid packet, bad datablockId(%s): 0x%x", field, id);
      return found;
   }
}

RigidShapeData::RigidShapeData()
{
   drag = 0.7f;
   density = 4.0f;
   shadowBlobLevel = 0.7f;
   shadowMinLevel = 0.2f;
}

void RigidShapeData::declareFields()
{
   Parent::declareFields();
   addField("massCenter", TypePoint3F, Offset(massCenter, RigidShapeData));
   addField("massBox", TypePoint3F, Offset(massBox, RigidShapeData));
   addField("bodyRestitution", TypeF32, Offset(bodyRestitution, RigidShapeData));
   addField("bodyFriction", TypeF32, Offset(bodyFriction, RigidShapeData));
   addField("softImpactSound", TypeAudioProfilePtr, Offset(softImpactSound, RigidShapeData));
   addField("hardImpactSound", TypeAudioProfilePtr, Offset(hardImpactSound, RigidShapeData));
   addField("minImpactSpeed", TypeF32, Offset(minImpactSpeed, RigidShapeData));
   addField("softImpactSpeed", TypeF32, Offset(softImpactSpeed, RigidShapeData));
   addField("hardImpactSpeed", TypeF32, Offset(hardImpactSpeed, RigidShapeData));
   addField("minRollSpeed", TypeF32, Offset(minRollSpeed, RigidShapeData));
   addField("maxDrag", TypeF32, Offset(maxDrag, RigidShapeData));
   addField("minDrag", TypeF32, Offset(minDrag, RigidShapeData));
   addField("integration", TypeS32, Offset(integration, RigidShapeData));
   addField("collisionTol", TypeF32, Offset(collisionTol, RigidShapeData));
   addField("contactTol", TypeF32, Offset(contactTol, RigidShapeData));
   addField("cameraRoll", TypeBool, Offset(cameraRoll, RigidShapeData));
   addField("cameraLag", TypeF32, Offset(cameraLag, RigidShapeData));
   addField("cameraDecay", TypeF32, Offset(cameraDecay, RigidShapeData));
   addField("cameraOffset", TypeF32, Offset(cameraOffset, RigidShapeData));
   addField("dustEmitter", TypeParticleEmitterDataPtr, Offset(dustEmitter, RigidShapeData));
   addField("triggerDustHeight", TypeF32, Offset(triggerDustHeight, RigidShapeData));
   addField("dustHeight", TypeF32, Offset(dustHeight, RigidShapeData));
   addField("splashEmitter", TypeParticleEmitterDataPtr, Offset(splashEmitterList, RigidShapeData),
            VC_NUM_SPLASH_EMITTERS);
   addField("splashFreqMod", TypeF32, Offset(splashFreqMod, RigidShapeData));
   addField("splashVelEpsilon", TypeF32, Offset(splashVelEpsilon, RigidShapeData));
   addField("exitSplashSoundVelocity", TypeF32, Offset(exitSplashSoundVelocity, RigidShapeData));
   addField("softSplashSoundVelocity", TypeF32, Offset(softSplashSoundVelocity, RigidShapeData));
   addField("mediumSplashSoundVelocity", TypeF32, Offset(mediumSplashSoundVelocity, RigidShapeData));
   addField("hardSplashSoundVelocity", TypeF32, Offset(hardSplashSoundVelocity, RigidShapeData));
   addField("exitingWater", TypeAudioProfilePtr, Offset(waterSound[ExitWater], RigidShapeData));
   addField("impactWaterEasy", TypeAudioProfilePtr, Offset(waterSound[ImpactSoft], RigidShapeData));
   addField("impactWaterMedium", TypeAudioProfilePtr, Offset(waterSound[ImpactMedium], RigidShapeData));
   addField("impactWaterHard", TypeAudioProfilePtr, Offset(waterSound[ImpactHard], RigidShapeData));
   addField("waterWakeSound", TypeAudioProfilePtr, Offset(waterSound[Wake], RigidShapeData));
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
   const char* name = getName() ? getName() : getIdString();
   // A negative count would run as about four billion sub-steps: a server could hang its clients.
   if (integration < 0 || integration > MaxIntegration)
   {
      Con::warnf("RigidShapeData(%s) integration must be 0 to %d", name, S32(MaxIntegration));
      integration = integration < 0 ? 0 : S32(MaxIntegration);
   }
   if (!RigidDataWire::keepPositive(mass, 1.0f))
      Con::warnf("RigidShapeData(%s) mass must be positive", name);
   if (!RigidDataWire::keepPositive(collisionTol, 0.1f))
      Con::warnf("RigidShapeData(%s) collisionTol must be positive", name);
   if (!RigidDataWire::keepPositive(contactTol, 0.1f))
      Con::warnf("RigidShapeData(%s) contactTol must be positive", name);
   if (!(dragForce > 0.01f) || !std::isfinite(dragForce))
   {
      Con::warnf("RigidShapeData::preload: dragForce must be at least 0.01");
      dragForce = 0.01f;
   }
   if (!(vertFactor >= 0.0f && vertFactor <= 1.0f))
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
   if (!server)
   {
      if (!softImpactSound)
         softImpactSound = RigidDataWire::find<AudioProfile>(softImpactSoundId);
      if (!hardImpactSound)
         hardImpactSound = RigidDataWire::find<AudioProfile>(hardImpactSoundId);
   }
   dustEmitter = resolveEmitter(dustEmitter, dustID, "dustEmitter");
   for (U32 i = 0; i < VC_NUM_SPLASH_EMITTERS; i++)
      splashEmitterList[i] = resolveEmitter(splashEmitterList[i], splashEmitterIDList[i], "splashEmitter");
   validate();
   dustTrailEmitter = resolveEmitter(dustTrailEmitter, dustTrailID, "dustTrailEmitter");
   return true;
}

void RigidShapeData::packData(BitStream* stream)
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
   stream->write(maxDrag);
   stream->write(minDrag);
   stream->write(integration);
   stream->write(collisionTol);
   stream->write(contactTol);
   RigidDataWire::writePoint(stream, Point3F(0.0f, 0.0f, 0.0f)); // the centre of mass is always the origin
   RigidDataWire::writePoint(stream, massBox);
   stream->writeFlag(cameraRoll);
   stream->write(cameraLag);
   stream->write(cameraDecay);
   stream->write(cameraOffset);
   stream->write(triggerDustHeight);
   stream->write(dustHeight);
   stream->write(exitSplashSoundVelocity);
   stream->write(softSplashSoundVelocity);
   stream->write(mediumSplashSoundVelocity);
   stream->write(hardSplashSoundVelocity);
   for (U32 i = 0; i < MaxSounds; i++)
      RigidDataWire::writeRef(stream, waterSound[i], 0);
   RigidDataWire::writeRef(stream, dustEmitter, dustID);
   for (U32 i = 0; i < VC_NUM_SPLASH_EMITTERS; i++)
      RigidDataWire::writeRef(stream, splashEmitterList[i], splashEmitterIDList[i]);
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
   stream->read(&bodyRestitution);
   stream->read(&bodyFriction);
   softImpactSound = hardImpactSound = nullptr;
   softImpactSoundId = RigidDataWire::readRef(stream);
   hardImpactSoundId = RigidDataWire::readRef(stream);
   stream->read(&minImpactSpeed);
   stream->read(&softImpactSpeed);
   stream->read(&hardImpactSpeed);
   stream->read(&minRollSpeed);
   stream->read(&maxDrag);
   stream->read(&minDrag);
   S32 count = 0;
   stream->read(&count);
   integration = count < 0 ? 0 : (count > S32(MaxIntegration) ? S32(MaxIntegration) : count);
   stream->read(&collisionTol);
   stream->read(&contactTol);
   RigidDataWire::readPoint(stream, &massCenter);
   RigidDataWire::readPoint(stream, &massBox);
   cameraRoll = stream->readFlag();
   stream->read(&cameraLag);
   stream->read(&cameraDecay);
   stream->read(&cameraOffset);
   stream->read(&triggerDustHeight);
   stream->read(&dustHeight);
   stream->read(&exitSplashSoundVelocity);
   stream->read(&softSplashSoundVelocity);
   stream->read(&mediumSplashSoundVelocity);
   stream->read(&hardSplashSoundVelocity);
   for (U32 i = 0; i < MaxSounds; i++)
      waterSound[i] = RigidDataWire::find<AudioProfile>(RigidDataWire::readRef(stream));
   dustEmitter = nullptr;
   dustID = RigidDataWire::readRef(stream);
   for (U32 i = 0; i < VC_NUM_SPLASH_EMITTERS; i++)
   {
      splashEmitterList[i] = nullptr;
      splashEmitterIDList[i] = RigidDataWire::readRef(stream);
   }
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

RigidObjectTuning RigidShapeData::getTuning() const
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
