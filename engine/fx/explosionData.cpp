// The explosion datablock: fields, validation, the shape and the wire form.
//
// Wire form (ExplosionData::packData, after GameBaseData's):
//   explosionShape                          string, <= 255 characters
//   flag [soundProfile id - 3               10 bits]
//   flag [particleEmitter id - 3            10 bits]
//   particleDensity                         14 bits
//   particleRadius                          raw F32
//   faceViewer                              flag
//   flag [explosionScale x 100              3 x 16 bits]   (flag: not exactly (1, 1, 1))
//   playSpeed x 20                          14 bits
//   debrisThetaMin, debrisThetaMax          integers 0..180, 8 bits each
//   debrisPhiMin, debrisPhiMax              integers 0..360, 9 bits each
//   debrisNum, debrisNumVariance            integers 0..1000, 10 bits each
//   debrisVelocity x 10                     14 bits
//   debrisVelocityVariance x 10             integer 0..10000, 14 bits
//   delayMS, delayVariance, lifetimeMS, lifetimeVariance   >> 5, 16 bits each
//   offset                                  raw F32
//   shakeCamera                             flag
//   camShakeFreq, camShakeAmp, duration, radius, falloff   9 raw F32
//   flag [debris id - 3                     10 bits]
//   4 x flag [emitter id - 3                10 bits]
//   5 x flag [sub-explosion id - 3          10 bits]
//   n = keys sent                           integer 0..4, 3 bits
//   n times                                 floats in [0, 1], 8 bits each
//   n sizes x 100                           integers 0..16000, 14 bits per component
//   lightStartRadius / 20, lightEndRadius / 20   floats in [0, 1], 8 bits each
//   lightStartColor rgb, lightEndColor rgb  floats, 7 bits each
#include "fx/explosion.h"

#include <cmath>

#include "audio/audioDataBlocks.h"
#include "console/builtins/mathTypes.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "fx/debris.h"
#include "fx/effectDataRef.h"
#include "fx/particleEmitter.h"
#include "game/shapeBase.h"
#include "platform/platformString.h"
#include "sim/dataBlockPtrType.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

// Holds the settings of one kind of explosion and carries them from the server that declared them
// to its clients. Script writes the members through the table of declareFields, and onAdd then
// clamps them on the side that owns them. packData and unpackData are mirror images: references
// travel as ids, and the numbers travel mostly as scaled integers of few bits, so a client holds
// rounded values. On the client onAdd turns the received ids back into pointers instead of
// clamping again. preload loads the shape and picks the sequence that Explosion::explode() plays.
IMPLEMENT_CO_DATABLOCK_V1(ExplosionData);

namespace
{
   /// The low bits of trunc(value * scale), as the fields' integers travel: out of range they wrap.
   /// No number and magnitudes from 2^63 have no integer (undefined); their low bits are taken as 0.
   U32 explosionScaled(F32 value, F32 scale = 1.0f)
   {
      // The fraction is cut, not rounded: a playSpeed of 1.59 at scale 20 gives 31.8, travels as
      // 31 and comes back as 1.55.
      const F32 v = value * scale;
      // Written as a less-than so that a value that is no number fails it too and gives 0. The
      // step through S64 keeps the sign's low bits: -1 becomes 0xFFFFFFFF, where a direct
      // conversion of a negative float to unsigned would be undefined.
      return std::fabs(v) < 9.2233720368547758e18f ? U32(U64(S64(v))) : 0;
   }

   /// Clamps `value` to `limit` with the datablock's warning when `tooFar` says so.
   template <class T> void explosionClamp(bool tooFar, T& value, T limit, const char* name, const char* what)
   {
      // The caller works out the condition and the limit at the call, so a later call sees what
      // earlier ones have already clamped. Both T arguments must deduce to the same type, hence
      // 0.0f for the float fields and 0 for the integer ones.
      if (!tooFar)
         return;
      Con::warnf("ExplosionData(%s) %s", name, what);
      value = limit;
   }
}

// The starting values are the member initializers in the header. unpackData relies on them for
// what does not travel: the size keys past the sent count and the alpha of both light colours.
ExplosionData::ExplosionData() = default;

ExplosionData::~ExplosionData() = default;

void ExplosionData::declareFields()
{
   Parent::declareFields();
   // One validator per field: a validator names the field it was declared with.
   static FRangeValidator lightStartRadiusRange(0.0f, 20.0f);
   // Static because addFieldWithValidator receives its address, which must outlive this call. The
   // upper limit of 20 is also the divisor in packData, so a radius in range travels as a fraction
   // of 0 to 1; change both together, and the factor in unpackData.
   static FRangeValidator lightEndRadiusRange(0.0f, 20.0f);
   // The script name and the member differ here: script sets the file name in dtsFileName, while
   // the member called explosionShape is the loaded resource that preload fills.
   addField("explosionShape", TypeFilename, Offset(dtsFileName, ExplosionData));
   addField("soundProfile", TypeAudioProfilePtr, Offset(soundProfile, ExplosionData));
   addField("faceViewer", TypeBool, Offset(faceViewer, ExplosionData));
   addField("particleEmitter", TypeParticleEmitterDataPtr, Offset(particleEmitter, ExplosionData));
   addField("particleDensity", TypeS32, Offset(particleDensity, ExplosionData));
   addField("particleRadius", TypeF32, Offset(particleRadius, ExplosionData));
   addField("explosionScale", TypePoint3F, Offset(explosionScale, ExplosionData));
   addField("playSpeed", TypeF32, Offset(playSpeed, ExplosionData));
   // The last argument makes this an array in script, and it must match the member's array size.
   // The same goes for debris, subExplosion, times and sizes.
   addField("emitter", TypeParticleEmitterDataPtr, Offset(emitterList, ExplosionData), EC_NUM_EMITTERS);
   addField("debris", TypeDebrisDataPtr, Offset(debrisList, ExplosionData), EC_NUM_DEBRIS_TYPES);
   addField("debrisThetaMin", TypeF32, Offset(debrisThetaMin, ExplosionData));
   addField("debrisThetaMax", TypeF32, Offset(debrisThetaMax, ExplosionData));
   addField("debrisPhiMin", TypeF32, Offset(debrisPhiMin, ExplosionData));
   addField("debrisPhiMax", TypeF32, Offset(debrisPhiMax, ExplosionData));
   addField("debrisNum", TypeS32, Offset(debrisNum, ExplosionData));
   addField("debrisNumVariance", TypeS32, Offset(debrisNumVariance, ExplosionData));
   addField("debrisVelocity", TypeF32, Offset(debrisVelocity, ExplosionData));
   addField("debrisVelocityVariance", TypeF32, Offset(debrisVelocityVariance, ExplosionData));
   addField("subExplosion", TypeExplosionDataPtr, Offset(explosionList, ExplosionData), EC_MAX_SUB_EXPLOSIONS);
   addField("delayMS", TypeS32, Offset(delayMS, ExplosionData));
   addField("delayVariance", TypeS32, Offset(delayVariance, ExplosionData));
   addField("lifetimeMS", TypeS32, Offset(lifetimeMS, ExplosionData));
   addField("lifetimeVariance", TypeS32, Offset(lifetimeVariance, ExplosionData));
   addField("offset", TypeF32, Offset(offset, ExplosionData));
   addField("times", TypeF32, Offset(times, ExplosionData), EC_NUM_TIME_KEYS);
   addField("sizes", TypePoint3F, Offset(sizes, ExplosionData), EC_NUM_TIME_KEYS);
   addField("shakeCamera", TypeBool, Offset(shakeCamera, ExplosionData));
   addField("camShakeFreq", TypePoint3F, Offset(camShakeFreq, ExplosionData));
   addField("camShakeAmp", TypePoint3F, Offset(camShakeAmp, ExplosionData));
   addField("camShakeDuration", TypeF32, Offset(camShakeDuration, ExplosionData));
   addField("camShakeRadius", TypeF32, Offset(camShakeRadius, ExplosionData));
   addField("camShakeFalloff", TypeF32, Offset(camShakeFalloff, ExplosionData));
   addFieldWithValidator("lightStartRadius", TypeF32, Offset(lightStartRadius, ExplosionData), &lightStartRadiusRange);
   addFieldWithValidator("lightEndRadius", TypeF32, Offset(lightEndRadius, ExplosionData), &lightEndRadiusRange);
   addField("lightStartColor", TypeColorF, Offset(lightStartColor, ExplosionData));
   addField("lightEndColor", TypeColorF, Offset(lightEndColor, ExplosionData));
}

bool ExplosionData::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // An id of 0 means that no profile was sent. A pointer that is already set wins over the id.
   if (!soundProfile && soundProfileId != 0)
   {
      // The cast gives null both for an id that names nothing and for one that names an object of
      // another class. Either way the error is printed and the datablock still registers, without
      // its sound.
      soundProfile = dynamic_cast<AudioProfile*>(Sim::findObjectById(SimObjectId(soundProfileId)));
      if (!soundProfile)
         Con::errorf("Error, unable to load sound profile for explosion datablock");
   }
   if (!particleEmitter && particleEmitterId != 0)
   {
      particleEmitter = dynamic_cast<ParticleEmitterData*>(Sim::findObjectById(SimObjectId(particleEmitterId)));
      if (!particleEmitter)
         Con::errorf("Error, unable to load particle emitter for explosion datablock");
   }
   // A copy from a server takes the values its server holds; the server checked its own.
   if (!packed)
      validateFields();
   else
      // Only the wire's 32 ms steps take a life the server checked to 0.
      explosionClamp(lifetimeMS == 0, lifetimeMS, 1, EffectDataRef::nameOf(this), "lifetimeMS < 1");
   // The received ids of the three arrays are resolved into their pointers here. No result is
   // checked, so a bad reference does not keep the datablock from being added.
   for (U32 i = 0; i < EC_NUM_DEBRIS_TYPES; i++)
      EffectDataRef::resolve(&debrisList[i], debrisIDList[i],
                             "ExplosionData::onAdd: Invalid packet, bad datablockId(debris): 0x%x");
   for (U32 i = 0; i < EC_NUM_EMITTERS; i++)
      EffectDataRef::resolve(&emitterList[i], emitterIDList[i],
                             "ExplosionData::onAdd: Invalid packet, bad datablockId(particle emitter): 0x%x");
   for (U32 i = 0; i < EC_MAX_SUB_EXPLOSIONS; i++)
      EffectDataRef::resolve(&explosionList[i], explosionIDList[i],
                             "ExplosionData::onAdd: Invalid packet, bad datablockId(explosion): 0x%x");
   return true;
}

void ExplosionData::validateFields()
{
   const char* name = EffectDataRef::nameOf(this);
   // One warning covers the three components, but only those too small are raised: (0.001, 2, 1)
   // becomes (0.01, 2, 1). The limit equals one step of the wire's hundredths, so a clamped
   // component does not travel as 0.
   if (explosionScale.x < 0.01f || explosionScale.y < 0.01f || explosionScale.z < 0.01f)
   {
      Con::warnf("ExplosionData(%s)::onAdd: ExplosionScale components must be >= 0.01", name);
      for (F32* c : { &explosionScale.x, &explosionScale.y, &explosionScale.z })
         if (*c < 0.01f)
            *c = 0.01f;
   }
   explosionClamp(debrisThetaMin < 0.0f, debrisThetaMin, 0.0f, name, "debrisThetaMin < 0.0");
   explosionClamp(debrisThetaMax > 180.0f, debrisThetaMax, 180.0f, name, "debrisThetaMax > 180.0");
   // Comes after both outer limits, because it compares their results. With a minimum of 200 and a
   // maximum of 270, the maximum first drops to 180 and the minimum then follows it to 180. The
   // phi pair below works in the same order.
   explosionClamp(debrisThetaMin > debrisThetaMax, debrisThetaMin, debrisThetaMax, name,
                  "debrisThetaMin > debrisThetaMax");
   explosionClamp(debrisPhiMin < 0.0f, debrisPhiMin, 0.0f, name, "debrisPhiMin < 0.0");
   explosionClamp(debrisPhiMax > 360.0f, debrisPhiMax, 360.0f, name, "debrisPhiMax > 360.0");
   explosionClamp(debrisPhiMin > debrisPhiMax, debrisPhiMin, debrisPhiMax, name, "debrisPhiMin > debrisPhiMax");
   // The 10 bits of the wire hold up to 1023, so a count clamped to 1000 fits.
   explosionClamp(debrisNum > 1000, debrisNum, 1000, name, "debrisNum > 1000");
   explosionClamp(debrisNumVariance > 1000, debrisNumVariance, 1000, name, "debrisNumVariance > 1000");
   explosionClamp(debrisVelocity < 0.1f, debrisVelocity, 0.1f, name, "debrisVelocity < 0.1");
   // Sent in tenths, 1000 becomes 10000, which fits the 14 bits that end at 16383.
   explosionClamp(debrisVelocityVariance > 1000.0f, debrisVelocityVariance, 1000.0f, name,
                  "debrisVelocityVariance > 1000");
   // explode() divides the sequence's duration by this speed, so it must not reach 0. The limit is
   // also one step of the wire's twentieths.
   explosionClamp(playSpeed < 0.05f, playSpeed, 0.05f, name, "playSpeed < 0.05");
   explosionClamp(lifetimeMS < 1, lifetimeMS, 1, name, "lifetimeMS < 1");
   // The lowest draw of a life is lifetimeMS - lifetimeVariance, so this limit keeps it from
   // falling below 0. It must follow the clamp of lifetimeMS: a life of 1000 with a variance of
   // 1500 gets a variance of 1000 and draws from 0 to 2000.
   explosionClamp(lifetimeVariance > lifetimeMS, lifetimeVariance, lifetimeMS, name, "lifetimeVariance > lifetimeMS");
   explosionClamp(delayMS < 0, delayMS, 0, name, "delayMS < 0");
   // As with the life, this keeps the lowest draw at 0 or above. A delay of 0 therefore also
   // forces its variance down to 0, and such an explosion goes off inside its own onAdd.
   explosionClamp(delayVariance > delayMS, delayVariance, delayMS, name, "delayVariance > delayMS");
   explosionClamp(offset < 0.0f, offset, 0.0f, name, "offset < 0.0");
}

U32 ExplosionData::sentKeyCount() const
{
   // Keys after the first one at 1 are never needed, because applySizeKeys stops at the first key
   // whose time is not below the explosion's fraction of life. The default times 0, 1, 1, 1 give
   // 2. The result is at least 1, and 4 when no time reaches 1.
   for (U32 i = 0; i < EC_NUM_TIME_KEYS; i++)
      if (times[i] >= 1.0f)
         return i + 1;
   return EC_NUM_TIME_KEYS;
}

bool ExplosionData::preload(bool server, char errorBuffer[256])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   // A kind without a shape is valid: explode() skips the shape and still starts the sound,
   // particles, debris and sub-explosions. Both members are reset so that nothing stays from an
   // earlier preload.
   if (!dtsFileName || !dtsFileName[0])
   {
      explosionShape = nullptr;
      explosionAnimation = -1;
      return true;
   }
   // The resource manager finds only names inside the game tree.
   explosionShape = gResourceManager ? gResourceManager->load(dtsFileName, false) : nullptr;
   // The second test catches a resource handle that is there but holds no shape.
   if (explosionShape.isNull() || !static_cast<TSShape*>(explosionShape))
   {
      Str::format(errorBuffer, 256, "ExplosionData: Couldn't load shape \"%s\"", dtsFileName);
      return false;
   }
   // Materials matter only where the shape is drawn, so a server does not ask for them.
   if (!server && !ShapeBaseData::hasMaterials(explosionShape))
      return false;
   TSShape* shape = explosionShape;
   // Two lookups: the name's index in the shape, then the sequence that bears it. If either finds
   // nothing the animation is -1, preload still succeeds, and explode() then makes no shape
   // instance, so the shape is not shown.
   const S32 nameIndex = shape->findName("ambient");
   explosionAnimation = nameIndex >= 0 ? shape->findSequence(nameIndex) : -1;
   if (!server)
   {
      // Nothing reads this instance and it is gone at the closing brace; it is built for what its
      // construction does on a client. explode() later builds its own with the same arguments, so
      // do not remove this one as unused.
      TSShapeInstance materials(explosionShape, true);
   }
   return true;
}

void ExplosionData::packData(BitStream* stream)
{
   // The stream carries no field names, so unpackData must read the same fields in the same order
   // and widths. A change to one line here needs its twin there, or everything after it is read
   // from the wrong bits.
   Parent::packData(stream);
   stream->writeString(dtsFileName ? dtsFileName : "");
   EffectDataRef::write(stream, soundProfile, soundProfileId);
   EffectDataRef::write(stream, particleEmitter, particleEmitterId);
   // 14 bits hold up to 16383, and validateFields sets no limit for this field: 16390 would arrive
   // as 6.
   stream->writeInt(U32(particleDensity), 14);
   stream->write(particleRadius);
   stream->writeFlag(faceViewer);
   // writeFlag hands back the flag it wrote, so the usual scale of exactly 1 costs a single bit.
   // Otherwise hundredths in 16 bits reach up to 655.35.
   if (stream->writeFlag(explosionScale.x != 1.0f || explosionScale.y != 1.0f || explosionScale.z != 1.0f))
   {
      stream->writeInt(explosionScaled(explosionScale.x, 100.0f), 16);
      stream->writeInt(explosionScaled(explosionScale.y, 100.0f), 16);
      stream->writeInt(explosionScaled(explosionScale.z, 100.0f), 16);
   }
   stream->writeInt(explosionScaled(playSpeed, 20.0f), 14);
   // The widths of the ranges 0..180, 0..360, 0..1000 and 0..10000; a value past them travels in their bits.
   stream->writeInt(explosionScaled(debrisThetaMin), 8);
   stream->writeInt(explosionScaled(debrisThetaMax), 8);
   stream->writeInt(explosionScaled(debrisPhiMin), 9);
   stream->writeInt(explosionScaled(debrisPhiMax), 9);
   stream->writeInt(U32(debrisNum), 10);
   stream->writeInt(U32(debrisNumVariance), 10);
   stream->writeInt(explosionScaled(debrisVelocity, 10.0f), 14);
   stream->writeInt(explosionScaled(debrisVelocityVariance, 10.0f), 14);
   // Times travel in steps of 32 ms, the length of a tick, and are cut down: 1000 >> 5 is 31,
   // which arrives as 992. The largest is 65535 * 32 = 2097120 ms, about 35 minutes. Cutting both
   // sides keeps a variance that was no larger than its base no larger.
   for (S32 ms : { delayMS, delayVariance, lifetimeMS, lifetimeVariance })
      stream->writeInt(U32(ms >> 5), 16);
   stream->write(offset);
   stream->writeFlag(shakeCamera);
   // Sent as raw floats, so the shake values arrive without rounding. The order of this list must
   // match the list of pointers in unpackData.
   for (F32 v : { camShakeFreq.x, camShakeFreq.y, camShakeFreq.z, camShakeAmp.x, camShakeAmp.y, camShakeAmp.z,
                  camShakeDuration, camShakeRadius, camShakeFalloff })
      stream->write(v);
   for (U32 i = 0; i < EC_NUM_DEBRIS_TYPES; i++)
      EffectDataRef::write(stream, debrisList[i], debrisIDList[i]);
   for (U32 i = 0; i < EC_NUM_EMITTERS; i++)
      EffectDataRef::write(stream, emitterList[i], emitterIDList[i]);
   for (U32 i = 0; i < EC_MAX_SUB_EXPLOSIONS; i++)
      EffectDataRef::write(stream, explosionList[i], explosionIDList[i]);
   // The count goes first because the reader needs it to know how many times and sizes follow.
   const U32 keys = sentKeyCount();
   stream->writeInt(keys, 3);
   for (U32 i = 0; i < keys; i++)
      stream->writeFloat(times[i], 8);
   // A second loop, not one with the times: the reader expects the times together and then the
   // sizes. Hundredths in 14 bits reach up to 163.83 per component.
   for (U32 i = 0; i < keys; i++)
   {
      stream->writeInt(explosionScaled(sizes[i].x, 100.0f), 14);
      stream->writeInt(explosionScaled(sizes[i].y, 100.0f), 14);
      stream->writeInt(explosionScaled(sizes[i].z, 100.0f), 14);
   }
   stream->writeFloat(lightStartRadius / 20.0f, 8);
   stream->writeFloat(lightEndRadius / 20.0f, 8);
   // The alpha of both colours is left out, so a client keeps the 1.0 it was built with.
   for (F32 c : { lightStartColor.red, lightStartColor.green, lightStartColor.blue, lightEndColor.red,
                  lightEndColor.green, lightEndColor.blue })
      stream->writeFloat(c, 7);
}

void ExplosionData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   dtsFileName = stream->readSTString();
   // Only ids are stored here and in the arrays below; the pointers stay as they are until onAdd
   // looks the ids up.
   soundProfileId = EffectDataRef::read(stream);
   particleEmitterId = EffectDataRef::read(stream);
   particleDensity = S32(stream->readInt(14));
   stream->read(&particleRadius);
   faceViewer = stream->readFlag();
   if (stream->readFlag())
   {
      // The inverse of the scale of 100 in packData: 2.5 was sent as 250 and returns as 2.5, give
      // or take float rounding.
      explosionScale.x = F32(stream->readInt(16)) * 0.01f;
      explosionScale.y = F32(stream->readInt(16)) * 0.01f;
      explosionScale.z = F32(stream->readInt(16)) * 0.01f;
   }
   else
      explosionScale.set(1.0f, 1.0f, 1.0f);
   playSpeed = F32(stream->readInt(14)) * 0.05f;
   debrisThetaMin = F32(stream->readInt(8));
   debrisThetaMax = F32(stream->readInt(8));
   debrisPhiMin = F32(stream->readInt(9));
   debrisPhiMax = F32(stream->readInt(9));
   debrisNum = S32(stream->readInt(10));
   debrisNumVariance = S32(stream->readInt(10));
   debrisVelocity = F32(stream->readInt(14)) * 0.1f;
   debrisVelocityVariance = F32(stream->readInt(14)) * 0.1f;
   // The shift is done on the unsigned value, and the largest result, 2097120, fits an S32. A time
   // below 32 ms comes back as 0; for the life, onAdd raises that to 1.
   delayMS = S32(stream->readInt(16) << 5);
   delayVariance = S32(stream->readInt(16) << 5);
   lifetimeMS = S32(stream->readInt(16) << 5);
   lifetimeVariance = S32(stream->readInt(16) << 5);
   stream->read(&offset);
   shakeCamera = stream->readFlag();
   for (F32* v : { &camShakeFreq.x, &camShakeFreq.y, &camShakeFreq.z, &camShakeAmp.x, &camShakeAmp.y, &camShakeAmp.z,
                   &camShakeDuration, &camShakeRadius, &camShakeFalloff })
      stream->read(v);
   for (U32 i = 0; i < EC_NUM_DEBRIS_TYPES; i++)
      debrisIDList[i] = EffectDataRef::read(stream);
   for (U32 i = 0; i < EC_NUM_EMITTERS; i++)
      emitterIDList[i] = EffectDataRef::read(stream);
   for (U32 i = 0; i < EC_MAX_SUB_EXPLOSIONS; i++)
      explosionIDList[i] = EffectDataRef::read(stream);
   const U32 keys = stream->readInt(3);
   // 3 bits can carry 5, 6 or 7, which would write past the ends of times and sizes. The check
   // must stay ahead of both loops. On failure the stream is marked bad and the keys and light
   // values are left untouched.
   if (keys > EC_NUM_TIME_KEYS)
   {
      Con::errorf("ExplosionData::unpackData: %u size keys, at most %d", keys, S32(EC_NUM_TIME_KEYS));
      stream->setError();
      return;
   }
   // Keys past the count are not touched. In a newly built datablock they hold time 1 and size (1,
   // 1, 1), so the last key received at time 1 still ends the curve.
   for (U32 i = 0; i < keys; i++)
      times[i] = stream->readFloat(8);
   for (U32 i = 0; i < keys; i++)
   {
      sizes[i].x = F32(stream->readInt(14)) * 0.01f;
      sizes[i].y = F32(stream->readInt(14)) * 0.01f;
      sizes[i].z = F32(stream->readInt(14)) * 0.01f;
   }
   // 8 bits over the range 0 to 20 give steps of about 0.08. A radius of 0 matters: when both are
   // 0, Explosion::onAdd does not join the light set.
   lightStartRadius = stream->readFloat(8) * 20.0f;
   lightEndRadius = stream->readFloat(8) * 20.0f;
   lightStartColor.red = stream->readFloat(7);
   lightStartColor.green = stream->readFloat(7);
   lightStartColor.blue = stream->readFloat(7);
   lightEndColor.red = stream->readFloat(7);
   lightEndColor.green = stream->readFloat(7);
   lightEndColor.blue = stream->readFloat(7);
}
