// The debris datablock: fields, validation, the shape and texture, and the wire form.
//
// Wire form (DebrisData::packData, after GameBaseData's):
//   elasticity, friction, numBounces, bounceVariance, minSpinSpeed, maxSpinSpeed   raw 4 bytes each
//   render2D, explodeOnMaxBounce, staticOnMaxBounce, snapOnMaxBounce              raw byte each
//   lifetime, lifetimeVariance, minSpinSpeed, maxSpinSpeed, velocity,
//   velocityVariance                                                                raw 4 bytes each
//   fade, useRadiusMass                                                             raw byte each
//   baseRadius, gravModifier, terminalVelocity                                      raw 4 bytes each
//   ignoreWater                                                                     raw byte
//   texture, shapeFile                                  strings, <= 255 characters
//   2 x flag [emitter id - 3                            10 bits]
//   flag [explosion id - 3                              10 bits]
#include "fx/debris.h"

#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "fx/effectDataRef.h"
#include "fx/explosion.h"
#include "fx/particleEmitter.h"
#include "game/shapeBase.h"
#include "platform/platformString.h"
#include "sim/dataBlockPtrType.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

// Holds the settings shared by all pieces of one kind of debris and carries them from server to
// client. Script fills the fields, packData writes them and unpackData reads them back in the same
// order, with references to other datablocks travelling as ids. onAdd then turns those ids into
// pointers, opens the texture and corrects bad numbers, so a received copy must be unpacked before
// it is added. preload loads the shape, and only when it is not called for a server. Debris reads
// the results directly when a piece is added and while it flies.
IMPLEMENT_CO_DATABLOCK_V1(DebrisData);

namespace
{
   // The byte starts at 0, so a read that stores nothing gives false; any nonzero byte counts as
   // true.
   void readDebrisFlag(BitStream* stream, bool* value)
   {
      U8 byte = 0;
      stream->read(&byte);
      *value = byte != 0;
   }
}

DebrisData::DebrisData() = default;

DebrisData::~DebrisData() = default;

void DebrisData::declareFields()
{
   Parent::declareFields();
   addGroup("Display");
   // Fills the name string, not the handle member called texture, which onAdd opens from it.
   addField("texture", TypeFilename, Offset(textureName, DebrisData));
   addField("shapeFile", TypeFilename, Offset(shapeName, DebrisData));
   addField("render2D", TypeBool, Offset(render2D, DebrisData));
   endGroup("Display");
   addGroup("Datablocks");
   addField("emitters", TypeParticleEmitterDataPtr, Offset(emitterList, DebrisData), DDC_NUM_EMITTERS);
   addField("explosion", TypeExplosionDataPtr, Offset(explosion, DebrisData));
   endGroup("Datablocks");
   addGroup("Physical Properties");
   // Debris::bounce takes the friction share off the speed along the surface, then scales the
   // whole velocity by elasticity: with 0.2 and 0.3, a speed of 10 along the surface becomes 8,
   // then 2.4.
   addField("elasticity", TypeF32, Offset(elasticity, DebrisData));
   addField("friction", TypeF32, Offset(friction, DebrisData));
   // The piece counts down before it tests for zero, so 0 and 1 both reach the end on the first
   // bounce.
   addField("numBounces", TypeS32, Offset(numBounces, DebrisData));
   addField("bounceVariance", TypeS32, Offset(bounceVariance, DebrisData));
   addField("minSpinSpeed", TypeF32, Offset(minSpinSpeed, DebrisData));
   addField("maxSpinSpeed", TypeF32, Offset(maxSpinSpeed, DebrisData));
   addField("gravModifier", TypeF32, Offset(gravModifier, DebrisData));
   // At 0.0001 or below there is no speed cap. A step that starts above the cap rescales the
   // velocity and skips gravity.
   addField("terminalVelocity", TypeF32, Offset(terminalVelocity, DebrisData));
   // 0 keeps the velocity the piece's creator gave it, and velocityVariance then has no effect.
   addField("velocity", TypeF32, Offset(velocity, DebrisData));
   addField("velocityVariance", TypeF32, Offset(velocityVariance, DebrisData));
   addField("lifetime", TypeF32, Offset(lifetime, DebrisData));
   addField("lifetimeVariance", TypeF32, Offset(lifetimeVariance, DebrisData));
   addField("useRadiusMass", TypeBool, Offset(useRadiusMass, DebrisData));
   // Read only with useRadiusMass. A piece of radius 2 with a base of 1 has its elasticity,
   // friction and spin halved; one smaller than the base has its radius raised to it and keeps
   // them.
   addField("baseRadius", TypeF32, Offset(baseRadius, DebrisData));
   endGroup("Physical Properties");
   addGroup("Behavior");
   addField("explodeOnMaxBounce", TypeBool, Offset(explodeOnMaxBounce, DebrisData));
   addField("staticOnMaxBounce", TypeBool, Offset(staticOnMaxBounce, DebrisData));
   addField("snapOnMaxBounce", TypeBool, Offset(snapOnMaxBounce, DebrisData));
   addField("fade", TypeBool, Offset(fade, DebrisData));
   addField("ignoreWater", TypeBool, Offset(ignoreWater, DebrisData));
   endGroup("Behavior");
}

bool DebrisData::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // A slot that is already set is kept and id 0 is skipped. An id that names no such datablock
   // logs an error and leaves null, which Debris::onAdd passes over, so adding does not fail.
   for (U32 i = 0; i < DDC_NUM_EMITTERS; i++)
      EffectDataRef::resolve(&emitterList[i], emitterIDList[i],
                             "DebrisData::onAdd: Invalid packet, bad datablockId(emitter): 0x%x");
   EffectDataRef::resolve(&explosion, explosionId,
                          "DebrisData::onAdd: Invalid packet, bad datablockId(explosion): 0x%x");
   // Cleared first, so a missing or refused name leaves an empty handle.
   texture = TextureHandle();
   if (textureName && textureName[0])
   {
      // A server names it: only names inside the game tree are opened, others silently not.
      if (ResourceManager::isValidWriteFileName(textureName))
         texture = TextureHandle(textureName, HeldMipTexture, false);
   }
   // A copy from a server starts from the values its server holds and makes its own checks.
   validateFields();
   return true;
}

void DebrisData::validateFields()
{
   const char* name = EffectDataRef::nameOf(this);
   auto warn = [name](const char* what) { Con::warnf("DebrisData(%s)::onAdd: %s invalid", name, what); };
   // Speeds are drawn from velocity minus to plus the variance, so this cap keeps a positive
   // velocity from reversing: 5 with 8 becomes 5 with 5, a range of 0 to 10.
   if (velocityVariance > velocity)
   {
      warn("velocityVariance");
      velocityVariance = velocity;
   }
   // Written as a negated range test so that a NaN, which fails both comparisons, is replaced as
   // well.
   if (!(friction >= -10.0f && friction <= 10.0f))
   {
      warn("friction");
      friction = 0.2f;
   }
   if (!(elasticity >= -10.0f && elasticity <= 10.0f))
   {
      warn("elasticity");
      elasticity = 0.2f;
   }
   if (!(lifetime >= 0.0f && lifetime <= 1000.0f))
   {
      warn("lifetime");
      lifetime = 3.0f;
   }
   // Compares with the lifetime corrected just above: 2000 with a variance of 5 becomes 3, which 5
   // exceeds, so the variance drops to 0.
   if (lifetimeVariance < 0.0f || lifetimeVariance > lifetime)
   {
      warn("lifetimeVariance");
      lifetimeVariance = 0.0f;
   }
   // The cast turns a negative count into a huge one, so one test covers both ends: -1 becomes
   // 4294967295.
   if (U32(numBounces) > 10000u)
   {
      warn("numBounces");
      numBounces = 3;
   }
   // Needs numBounces already in range. Debris::onAdd draws from the count minus to plus the
   // variance, so 5 with 2 gives 3 to 7; a variance above the count could take the draw below
   // zero.
   if (U32(bounceVariance) > U32(numBounces))
   {
      warn("bounceVariance");
      bounceVariance = 0;
   }
   if (!(minSpinSpeed >= -10000.0f && minSpinSpeed <= 10000.0f) || minSpinSpeed > maxSpinSpeed)
   {
      warn("minSpinSpeed");
      minSpinSpeed = maxSpinSpeed - 1.0f;
   }
   if (!(maxSpinSpeed >= -10000.0f && maxSpinSpeed <= 10000.0f))
   {
      warn("maxSpinSpeed");
      maxSpinSpeed = 0.0f;
   }
}

bool DebrisData::preload(bool server, char errorBuffer[256])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   // Having no shape is valid, and a shape already held is not loaded again.
   if (server || !shapeName || !shapeName[0] || !shape.isNull())
      return true;
   // The resource manager finds only names inside the game tree.
   shape = gResourceManager ? gResourceManager->load(shapeName, false) : nullptr;
   if (shape.isNull() || !static_cast<TSShape*>(shape))
   {
      // Dropped so that a later preload tries again: a handle left set would pass the early return
      // above as a success.
      shape = nullptr;
      Str::format(errorBuffer, 256, "DebrisData::load: Couldn't load shape \"%s\"", shapeName);
      return false;
   }
   if (!ShapeBaseData::hasMaterials(shape))
   {
      shape = nullptr;
      return false;
   }
   // Built only for what its construction does and destroyed on return; each piece makes its own
   // instance in Debris::onAdd.
   TSShapeInstance materials(shape, true);
   return true;
}

void DebrisData::packData(BitStream* stream)
{
   // The stream carries no field names, so the order and widths here must match unpackData
   // exactly.
   Parent::packData(stream);
   stream->write(elasticity);
   stream->write(friction);
   stream->write(numBounces);
   stream->write(bounceVariance);
   stream->write(minSpinSpeed);
   stream->write(maxSpinSpeed);
   for (bool b : { render2D, explodeOnMaxBounce, staticOnMaxBounce, snapOnMaxBounce })
      stream->write(U8(b));
   stream->write(lifetime);
   stream->write(lifetimeVariance);
   // The spin range goes out a second time. unpackData reads both pairs and the later one stands;
   // dropping a pair on one side alone would shift every field after it.
   stream->write(minSpinSpeed);
   stream->write(maxSpinSpeed);
   stream->write(velocity);
   stream->write(velocityVariance);
   stream->write(U8(fade));
   stream->write(U8(useRadiusMass));
   stream->write(baseRadius);
   stream->write(gravModifier);
   stream->write(terminalVelocity);
   stream->write(U8(ignoreWater));
   stream->writeString(textureName ? textureName : "");
   stream->writeString(shapeName ? shapeName : "");
   for (U32 i = 0; i < DDC_NUM_EMITTERS; i++)
      EffectDataRef::write(stream, emitterList[i], emitterIDList[i]);
   EffectDataRef::write(stream, explosion, explosionId);
}

void DebrisData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   stream->read(&elasticity);
   stream->read(&friction);
   stream->read(&numBounces);
   stream->read(&bounceVariance);
   stream->read(&minSpinSpeed);
   stream->read(&maxSpinSpeed);
   readDebrisFlag(stream, &render2D);
   readDebrisFlag(stream, &explodeOnMaxBounce);
   readDebrisFlag(stream, &staticOnMaxBounce);
   readDebrisFlag(stream, &snapOnMaxBounce);
   stream->read(&lifetime);
   stream->read(&lifetimeVariance);
   stream->read(&minSpinSpeed);
   stream->read(&maxSpinSpeed);
   stream->read(&velocity);
   stream->read(&velocityVariance);
   readDebrisFlag(stream, &fade);
   readDebrisFlag(stream, &useRadiusMass);
   stream->read(&baseRadius);
   stream->read(&gravModifier);
   stream->read(&terminalVelocity);
   readDebrisFlag(stream, &ignoreWater);
   textureName = stream->readSTString();
   shapeName = stream->readSTString();
   // Only ids are stored here, 0 for no reference; the pointers wait for onAdd.
   for (U32 i = 0; i < DDC_NUM_EMITTERS; i++)
      emitterIDList[i] = EffectDataRef::read(stream);
   explosionId = EffectDataRef::read(stream);
}
