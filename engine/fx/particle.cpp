// The particle datablock: fields, validation, textures and wire form.
//
// Wire form (ParticleData::packData; the SimDataBlock part is empty):
//   dragCoefficient / 5          float 0..1, 10 bits
//   flag [windCoefficient]        raw F32 when it differs from 1
//   gravityCoefficient / 10      signed float -1..1, 12 bits
//   inheritedVelFactor           float 0..1, 9 bits
//   flag [constantAcceleration]  raw F32 when it differs from 0
//   lifetimeMS >> 5              10 bits
//   lifetimeVarianceMS >> 5      10 bits
//   flag [spinSpeed]             raw F32 when it differs from 0
//   flag [spinRandomMin + 1000, spinRandomMax + 1000]   two 11-bit integers
//   useInvAlpha                  flag
//   keys - 1                     2 bits; per key: colour (4 x 7-bit float), size / 50 (14 bits),
//                                time (8 bits)
//   frames n                     6 bits, at most 50; then n strings of at most 255 characters
//   allowLighting                flag
// animateTexture and framesPerSec stay behind: a client's copy keeps its defaults.
#include "fx/particle.h"

#include <cmath>
#include <cstdint>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/intMath.h"
#include "core/resManager.h"
#include "dgl/textureManager.h"
#include "fx/particleEmitter.h"
#include "platform/platformString.h"

IMPLEMENT_CO_DATABLOCK_V1(ParticleData);

namespace
{
   constexpr F32 SpinLimit = 10000.0f;
   constexpr S32 SpinOffset = 1000;

   const ParticleData& defaults()
   {
      static const ParticleData instance;
      return instance;
   }

   const char* nameOf(const SimObject* object)
   {
      return object->getName() ? object->getName() : "";
   }

   /// The low bits of truncate(value + 1000), as the 11-bit field takes them.
   U32 spinBound(F32 value)
   {
      return U32(truncatedBits(value + F32(SpinOffset)));
   }

   F32 readRaw(BitStream* stream)
   {
      F32 value = 0.0f;
      stream->read(&value);
      return value;
   }
}

ParticleData::ParticleData()
{
   StringTableEntry empty = gStringTable->insert("");
   for (StringTableEntry& name : animTexName)
      name = empty;
   for (U32 i = 0; i < PDC_NUM_KEYS; i++)
   {
      colors[i] = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
      sizes[i] = 1.0f;
   }
   times[0] = 0.0f;
   times[1] = 1.0f;
   times[2] = 2.0f;
   times[3] = 2.0f;
}

ParticleData::~ParticleData() = default;

void ParticleData::declareFields()
{
   Parent::declareFields();
   addField("dragCoefficient", TypeF32, Offset(dragCoefficient, ParticleData));
   addField("windCoefficient", TypeF32, Offset(windCoefficient, ParticleData));
   addField("gravityCoefficient", TypeF32, Offset(gravityCoefficient, ParticleData));
   addField("inheritedVelFactor", TypeF32, Offset(inheritedVelFactor, ParticleData));
   addField("constantAcceleration", TypeF32, Offset(constantAcceleration, ParticleData));
   addField("lifetimeMS", TypeS32, Offset(lifetimeMS, ParticleData));
   addField("lifetimeVarianceMS", TypeS32, Offset(lifetimeVarianceMS, ParticleData));
   addField("spinSpeed", TypeF32, Offset(spinSpeed, ParticleData));
   addField("spinRandomMin", TypeF32, Offset(spinRandomMin, ParticleData));
   addField("spinRandomMax", TypeF32, Offset(spinRandomMax, ParticleData));
   addField("useInvAlpha", TypeBool, Offset(useInvAlpha, ParticleData));
   addField("animateTexture", TypeBool, Offset(animateTexture, ParticleData));
   addField("framesPerSec", TypeS32, Offset(framesPerSec, ParticleData));
   addField("textureName", TypeFilename, Offset(animTexName, ParticleData));
   addField("animTexName", TypeFilename, Offset(animTexName, ParticleData), PDC_MAX_TEX);
   addField("colors", TypeColorF, Offset(colors, ParticleData), PDC_NUM_KEYS);
   addField("sizes", TypeF32, Offset(sizes, ParticleData), PDC_NUM_KEYS);
   addField("times", TypeF32, Offset(times, ParticleData), PDC_NUM_KEYS);
   addField("allowLighting", TypeBool, Offset(allowLighting, ParticleData));
}

bool ParticleData::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // A copy from a server takes the values its server holds; the server checked its own.
   if (!received)
      return validateFields();
   mendSteppedLife();
   return true;
}

void ParticleData::mendSteppedLife()
{
   // A life below 32 ms arrives as 0, and a variance within 32 ms below the life as the life.
   const char* name = nameOf(this);
   if (lifetimeMS == 0)
   {
      Con::warnf("ParticleData(%s) lifetime < 1 ms", name);
      lifetimeMS = 1;
   }
   if (lifetimeVarianceMS == lifetimeMS)
   {
      Con::warnf("ParticleData(%s) lifetimeVariance >= lifetime", name);
      lifetimeVarianceMS = lifetimeMS - 1;
   }
}

bool ParticleData::validateFields()
{
   const char* name = nameOf(this);
   if (dragCoefficient < 0.0f)
   {
      Con::warnf("ParticleData(%s) drag coeff less than 0", name);
      dragCoefficient = 0.0f;
   }
   if (lifetimeMS < 1)
   {
      Con::warnf("ParticleData(%s) lifetime < 1 ms", name);
      lifetimeMS = 1;
   }
   if (lifetimeVarianceMS >= lifetimeMS)
   {
      Con::warnf("ParticleData(%s) lifetimeVariance >= lifetime", name);
      lifetimeVarianceMS = lifetimeMS - 1;
   }
   // Written as negations so that a value that is not a number fails too.
   if (!(spinSpeed >= -SpinLimit && spinSpeed <= SpinLimit))
   {
      Con::warnf("ParticleData(%s) spinSpeed invalid", name);
      return false;
   }
   if (!(spinRandomMin >= -SpinLimit && spinRandomMin <= SpinLimit))
   {
      Con::warnf("ParticleData(%s) spinRandomMin invalid", name);
      spinRandomMin = -360.0f;
      return false;
   }
   if (spinRandomMin > spinRandomMax)
   {
      Con::warnf("ParticleData(%s) spinRandomMin greater than spinRandomMax", name);
      spinRandomMin = spinRandomMax - (spinRandomMin - spinRandomMax);
      return false;
   }
   if (!(spinRandomMax >= -SpinLimit && spinRandomMax <= SpinLimit))
   {
      Con::warnf("ParticleData(%s) spinRandomMax invalid", name);
      spinRandomMax = 360.0f;
      return false;
   }
   if (U32(framesPerSec) > MaxFramesPerSec)
   {
      Con::warnf("ParticleData(%s) framesPerSec invalid", name);
      framesPerSec = 20;
      return false;
   }
   times[0] = 0.0f;
   for (U32 i = 1; i < PDC_NUM_KEYS; i++)
      if (times[i] < times[i - 1])
      {
         Con::warnf("ParticleData(%s) times[%d] < times[%d]", name, i, i - 1);
         times[i] = times[i - 1];
      }
   return true;
}

U32 ParticleData::sentKeyCount() const
{
   for (U32 i = 0; i < PDC_NUM_KEYS - 1; i++)
      if (times[i] >= 1.0f)
         return i + 1;
   return PDC_NUM_KEYS;
}

void ParticleData::packData(BitStream* stream)
{
   Parent::packData(stream);
   const ParticleData& base = defaults();
   stream->writeFloat(dragCoefficient / 5.0f, 10);
   if (stream->writeFlag(windCoefficient != base.windCoefficient))
      stream->write(windCoefficient);
   stream->writeSignedFloat(gravityCoefficient / 10.0f, 12);
   stream->writeFloat(inheritedVelFactor, 9);
   if (stream->writeFlag(constantAcceleration != base.constantAcceleration))
      stream->write(constantAcceleration);
   stream->writeInt(U32(lifetimeMS) >> 5, 10);
   stream->writeInt(U32(lifetimeVarianceMS) >> 5, 10);
   if (stream->writeFlag(spinSpeed != base.spinSpeed))
      stream->write(spinSpeed);
   if (stream->writeFlag(spinRandomMin != base.spinRandomMin || spinRandomMax != base.spinRandomMax))
   {
      stream->writeInt(spinBound(spinRandomMin), 11);
      stream->writeInt(spinBound(spinRandomMax), 11);
   }
   stream->writeFlag(useInvAlpha);

   const U32 keys = sentKeyCount();
   stream->writeInt(keys - 1, 2);
   for (U32 j = 0; j < keys; j++)
   {
      stream->writeFloat(colors[j].red, 7);
      stream->writeFloat(colors[j].green, 7);
      stream->writeFloat(colors[j].blue, 7);
      stream->writeFloat(colors[j].alpha, 7);
      stream->writeFloat(sizes[j] / 50.0f, 14);
      stream->writeFloat(times[j], 8);
   }

   U32 frames = 0;
   while (frames < PDC_MAX_TEX && animTexName[frames] && animTexName[frames][0])
      frames++;
   stream->writeInt(frames, 6);
   for (U32 i = 0; i < frames; i++)
      stream->writeString(animTexName[i]);
   stream->writeFlag(allowLighting);
}

void ParticleData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   received = true;
   const ParticleData& base = defaults();
   dragCoefficient = stream->readFloat(10) * 5.0f;
   windCoefficient = stream->readFlag() ? readRaw(stream) : base.windCoefficient;
   gravityCoefficient = stream->readSignedFloat(12) * 10.0f;
   inheritedVelFactor = stream->readFloat(9);
   constantAcceleration = stream->readFlag() ? readRaw(stream) : base.constantAcceleration;
   lifetimeMS = S32(stream->readInt(10) << 5);
   lifetimeVarianceMS = S32(stream->readInt(10) << 5);
   spinSpeed = stream->readFlag() ? readRaw(stream) : base.spinSpeed;
   if (stream->readFlag())
   {
      spinRandomMin = F32(S32(stream->readInt(11)) - SpinOffset);
      spinRandomMax = F32(S32(stream->readInt(11)) - SpinOffset);
   }
   else
      spinRandomMin = spinRandomMax = 0.0f;
   useInvAlpha = stream->readFlag();

   const U32 keys = stream->readInt(2) + 1;
   for (U32 j = 0; j < keys; j++)
   {
      colors[j].red = stream->readFloat(7);
      colors[j].green = stream->readFloat(7);
      colors[j].blue = stream->readFloat(7);
      colors[j].alpha = stream->readFloat(7);
      sizes[j] = stream->readFloat(14) * 50.0f;
      times[j] = stream->readFloat(8);
   }

   const U32 frames = stream->readInt(6);
   // Six bits can count past the 50 names a datablock holds: refused, not written past the array.
   if (frames > PDC_MAX_TEX)
   {
      Con::errorf("ParticleData::unpackData: %u frame textures, at most %d", frames, S32(PDC_MAX_TEX));
      stream->setError();
      return;
   }
   StringTableEntry empty = gStringTable->insert("");
   for (U32 i = 0; i < PDC_MAX_TEX; i++)
      animTexName[i] = i < frames ? stream->readSTString() : empty;
   allowLighting = stream->readFlag();
}

bool ParticleData::preload(bool server, char errorBuffer[256])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   if (server)
      return true;
   return loadTextures(errorBuffer);
}

bool ParticleData::loadTextures(char errorBuffer[256])
{
   bool ok = true;
   numFrames = 0;
   for (U32 i = 0; i < PDC_MAX_TEX; i++)
   {
      const char* name = animTexName[i];
      if (!name || !name[0])
      {
         textureList[i] = TextureHandle();
         continue;
      }
      numFrames++;
      // Names come from the server: only the game's own tree may be read. A refused one is reported
      // as a missing texture.
      if (!ResourceManager::isValidWriteFileName(name))
         textureList[i] = TextureHandle();
      else
         textureList[i] = TextureHandle(name, HeldMipTexture, false);
      if (!textureList[i])
      {
         Str::format(errorBuffer, 256, "Missing particle texture: %s", name);
         ok = false;
      }
   }
   return ok;
}

const TextureHandle& ParticleData::frameTexture(U32 ageMs) const
{
   if (animateTexture && numFrames > 0)
   {
      const U32 frame = U32(F32(framesPerSec) * F32(ageMs) * 0.001f) % U32(numFrames);
      return textureList[frame];
   }
   return textureList[0];
}

void ParticleData::setupParticle(Particle* particle, const Point3F& inheritVelocity)
{
   particle->dataBlock = this;
   particle->velocity += inheritVelocity * inheritedVelFactor;
   particle->constantAcceleration = particle->velocity * constantAcceleration;
   particle->lifetime = U32(lifetimeMS);
   if (lifetimeVarianceMS != 0)
   {
      const U32 span = 2u * U32(lifetimeVarianceMS) + 1u;
      const U32 drawn = ParticleEngine::random.randI() % span;
      // A variance past the life (as a server may hold it) would wrap the life to some 49 days,
      // and particles would pile up for good: the life ends at 0 instead.
      particle->lifetime = S64(lifetimeMS) + S64(drawn) - S64(lifetimeVarianceMS) < 0
                              ? 0u
                              : particle->lifetime + drawn - U32(lifetimeVarianceMS);
   }
   particle->spinSpeed = spinRandomMin + ParticleEngine::random.randF() * (spinRandomMax - spinRandomMin) + spinSpeed;
   // A spin that is no number or endless would turn the particle's corners to no place.
   if (!std::isfinite(particle->spinSpeed))
      particle->spinSpeed = 0.0f;
}

ConsoleMethod(ParticleData, reload, void, 2, 2, "(void)Reloads this particle")
{
   char error[256] = "";
   object->validateFields();
   object->loadTextures(error);
}
