// The datablock pieces rigid shapes and vehicles share.
#include "vehicles/rigidBodyData.h"

#include <cmath>
#include <limits>

#include "core/bitStream.h"
#include "game/shapeBase.h"

// Holds the settings of a rigid body and carries them from datablock to body, tuning and network
// stream. Each write method has a read method that takes the same values in the same order;
// nothing in the stream marks a field, so the two must change together. Reading the impact sounds,
// dust and splash emitters stores only ids and clears the pointers, and the resolve methods later
// turn those ids into objects. setUpBody then gives a Rigid its mass, surface values, centre and
// inertia.
RigidObjectTuning RigidBodyData::getTuning() const
{
   RigidObjectTuning t;
   t.integration = integration;
   // An endless collision tolerance makes the contact spring endless, the body's position no number.
   t.collisionTol = collisionTol == std::numeric_limits<F32>::infinity() ? 0.1f : collisionTol;
   t.contactTol = contactTol;
   t.minImpactSpeed = minImpactSpeed;
   t.softImpactSpeed = softImpactSpeed;
   t.hardImpactSpeed = hardImpactSpeed;
   t.exitSplashSoundVelocity = exitSplashSoundVelocity;
   t.softSplashSoundVelocity = softSplashSoundVelocity;
   t.mediumSplashSoundVelocity = mediumSplashSoundVelocity;
   t.hardSplashSoundVelocity = hardSplashSoundVelocity;
   // The sounds are copied as pointers, so a tuning taken after readImpacts but before
   // resolveImpactSounds holds no impact sounds.
   t.softImpactSound = softImpactSound;
   t.hardImpactSound = hardImpactSound;
   t.exitingWater = waterSound[ExitWater];
   t.impactWaterEasy = waterSound[ImpactSoft];
   t.impactWaterMedium = waterSound[ImpactMedium];
   t.impactWaterHard = waterSound[ImpactHard];
   return t;
}

// Overwrites all four values unconditionally, so a call after they have been set elsewhere would
// discard those settings.
void RigidBodyData::presetShapeData(ShapeBaseData& data)
{
   data.drag = 0.7f;
   data.density = 4.0f;
   data.shadowBlobLevel = 0.7f;
   data.shadowMinLevel = 0.2f;
}

void RigidBodyData::setUpBody(Rigid& rigid, F32 mass) const
{
   // A mass whose inverse is endless (0, or so small that one over it overflows) or one that is not
   // finite puts the body at no place within a tick: the body takes 1, the datablock keeps what its
   // script set.
   const F32 held = !std::isfinite(mass) || !std::isfinite(1.0f / mass) ? 1.0f : mass;
   // The mass has to be in place before setObjectInertia, which scales by it: a mass of 10 gives 4
   // on each axis. A mass of 0 or 1e-39 arrives here as 1.
   rigid.mass = held;
   rigid.invMass = 1.0f / held;
   rigid.friction = bodyFriction;
   rigid.restitution = bodyRestitution;
   rigid.setCenterOfMass(massCenter);
   // The unit-sphere form; massBox plays no part here.
   rigid.setObjectInertia();
}

void RigidBodyData::resolveImpactSounds(bool server)
{
   // The server leaves both pointers as they are.
   if (server)
      return;
   // A pointer that is already set wins over the id. A failed lookup is not logged here, unlike in
   // resolveEmitter.
   if (!softImpactSound)
      softImpactSound = RigidDataWire::find<AudioProfile>(softImpactSoundId);
   if (!hardImpactSound)
      hardImpactSound = RigidDataWire::find<AudioProfile>(hardImpactSoundId);
}

// Returns the emitter to store: current if it is set, otherwise the one found under id. Id 0 means
// none and passes silently, while an unknown id is logged and yields null. Calling it again is
// harmless, as a resolved emitter comes straight back and a missing one is looked up anew.
ParticleEmitterData* RigidBodyData::resolveEmitter(ParticleEmitterData* current, S32 id, const char* className,
                                                   const char* field)
{
   if (current || id == 0)
      return current;
   ParticleEmitterData* found = RigidDataWire::find<ParticleEmitterData>(id);
   if (!found)
      Con::errorf("%s::preload Invalid packet, bad datablockId(%s): 0x%x", className, field, id);
   return found;
}

void RigidBodyData::resolveDust(const char* className)
{
   dustEmitter = resolveEmitter(dustEmitter, dustID, className, "dustEmitter");
}

void RigidBodyData::resolveSplashEmitters(const char* className)
{
   // The log message names the list but not the index, so entries are told apart only by their id.
   for (U32 i = 0; i < VC_NUM_SPLASH_EMITTERS; i++)
      splashEmitterList[i] = resolveEmitter(splashEmitterList[i], splashEmitterIDList[i], className, "splashEmitter");
}

void RigidBodyData::writeImpacts(BitStream* stream) const
{
   stream->write(bodyRestitution);
   stream->write(bodyFriction);
   // Both pointer and id are passed because a datablock that was read but not yet resolved has
   // only the id.
   RigidDataWire::writeRef(stream, softImpactSound, softImpactSoundId);
   RigidDataWire::writeRef(stream, hardImpactSound, hardImpactSoundId);
   stream->write(minImpactSpeed);
   stream->write(softImpactSpeed);
   stream->write(hardImpactSpeed);
   stream->write(minRollSpeed);
}

void RigidBodyData::readImpacts(BitStream* stream)
{
   stream->read(&bodyRestitution);
   stream->read(&bodyFriction);
   // Cleared because resolveImpactSounds skips a pointer that is set, and an old sound would then
   // outlive the new id.
   softImpactSound = hardImpactSound = nullptr;
   softImpactSoundId = RigidDataWire::readRef(stream);
   hardImpactSoundId = RigidDataWire::readRef(stream);
   stream->read(&minImpactSpeed);
   stream->read(&softImpactSpeed);
   stream->read(&hardImpactSpeed);
   stream->read(&minRollSpeed);
}

// The centre comes from the caller instead of massCenter, yet readSteps stores it in massCenter,
// so the receiver works with whatever was passed here.
void RigidBodyData::writeSteps(BitStream* stream, const Point3F& centre) const
{
   stream->write(maxDrag);
   stream->write(minDrag);
   stream->write(integration);
   stream->write(collisionTol);
   stream->write(contactTol);
   RigidDataWire::writePoint(stream, centre);
   RigidDataWire::writePoint(stream, massBox);
}

void RigidBodyData::readSteps(BitStream* stream)
{
   // The maximum comes first, as in writeSteps; both are plain floats, so a swap would go
   // unnoticed by the stream.
   stream->read(&maxDrag);
   stream->read(&minDrag);
   stream->read(&integration);
   stream->read(&collisionTol);
   stream->read(&contactTol);
   RigidDataWire::readPoint(stream, &massCenter);
   RigidDataWire::readPoint(stream, &massBox);
}

// Besides the camera values this block carries the two dust heights, which readCamera expects at
// its end.
void RigidBodyData::writeCamera(BitStream* stream) const
{
   stream->writeFlag(cameraRoll);
   stream->write(cameraLag);
   stream->write(cameraDecay);
   stream->write(cameraOffset);
   stream->write(triggerDustHeight);
   stream->write(dustHeight);
}

void RigidBodyData::readCamera(BitStream* stream)
{
   cameraRoll = stream->readFlag();
   stream->read(&cameraLag);
   stream->read(&cameraDecay);
   stream->read(&cameraOffset);
   stream->read(&triggerDustHeight);
   stream->read(&dustHeight);
}

void RigidBodyData::writeWater(BitStream* stream) const
{
   stream->write(exitSplashSoundVelocity);
   stream->write(softSplashSoundVelocity);
   stream->write(mediumSplashSoundVelocity);
   stream->write(hardSplashSoundVelocity);
   // No id array exists for the water sounds, so 0 goes in place of the stored id.
   for (U32 i = 0; i < MaxSounds; i++)
      RigidDataWire::writeRef(stream, waterSound[i], 0);
   RigidDataWire::writeRef(stream, dustEmitter, dustID);
}

void RigidBodyData::readWater(BitStream* stream)
{
   stream->read(&exitSplashSoundVelocity);
   stream->read(&softSplashSoundVelocity);
   stream->read(&mediumSplashSoundVelocity);
   stream->read(&hardSplashSoundVelocity);
   // Looked up while reading, as there is no id field to keep for later; the dust emitter below
   // waits for resolveDust. The loop must take one reference per sound to keep the stream aligned.
   for (U32 i = 0; i < MaxSounds; i++)
      waterSound[i] = RigidDataWire::find<AudioProfile>(RigidDataWire::readRef(stream));
   dustEmitter = nullptr;
   dustID = RigidDataWire::readRef(stream);
}

void RigidBodyData::writeSplashEmitters(BitStream* stream) const
{
   // Every slot is written, empty ones included, because the reader takes a fixed number and no
   // count is sent.
   for (U32 i = 0; i < VC_NUM_SPLASH_EMITTERS; i++)
      RigidDataWire::writeRef(stream, splashEmitterList[i], splashEmitterIDList[i]);
}

void RigidBodyData::readSplashEmitters(BitStream* stream)
{
   for (U32 i = 0; i < VC_NUM_SPLASH_EMITTERS; i++)
   {
      // Without this, resolveEmitter would return the old emitter and ignore the id just read.
      splashEmitterList[i] = nullptr;
      splashEmitterIDList[i] = RigidDataWire::readRef(stream);
   }
}
