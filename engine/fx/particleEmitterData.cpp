// The emitter datablock: fields, validation, the particle list and wire form.
//
// Wire form (ParticleEmitterData::packData, after GameBaseData's):
//   ejectionPeriodMS             10 bits
//   periodVarianceMS             10 bits
//   ejectionVelocity x 100       16 bits
//   velocityVariance x 100       14 bits
//   flag [ejectionOffset x 100   16 bits]
//   thetaMin, thetaMax           integers 0..180, 8 bits each
//   flag [phiReferenceVel        integer 0..360, 9 bits]
//   flag [phiVariance            integer 0..360, 9 bits]
//   overrideAdvance, orientParticles, orientOnVelocity   flags
//   lifetimeMS >> 5, lifetimeVarianceMS >> 5            10 bits each
//   useEmitterSizes, useEmitterColors                   flags
//   id count                     raw U32, at most 128 (more is a bad packet)
//   ids                          raw U32 each
#include "fx/particleEmitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "platform/platformString.h"
#include "sim/dataBlockPtrType.h"

// Checks the settings of an emitter datablock, turns its list of particle names into datablock
// pointers, and packs the lot into a compact bit form for clients. Where the datablock is defined,
// onAdd clamps the fields and looks the names up, filling a pointer list and an id list side by
// side. packData sends the ids; unpackData stores them and marks the copy as received, so that its
// onAdd leaves the values alone. preload then rebuilds the pointers from the ids. packData and
// unpackData must keep the same order, widths and defaults.
IMPLEMENT_CO_DATABLOCK_V1(ParticleEmitterData);

namespace
{
   // Built on first use and shared by packData and unpackData. A field equal to its default
   // travels as a single clear flag and is filled in from here on arrival, so both ends need the
   // same defaults.
   const ParticleEmitterData& emitterDefaults()
   {
      static const ParticleEmitterData instance;
      return instance;
   }

   // An unnamed object has a null name, which must not reach the %s of the warnings.
   const char* emitterName(const SimObject* object)
   {
      return object->getName() ? object->getName() : "";
   }

   /// The low bits of trunc(value), as the fields' integers travel: out of range they wrap. No number
   /// and magnitudes from 2^63 have no integer (undefined); their low bits are taken as 0.
   U32 truncated(F32 value)
   {
      // The signed step in the middle keeps negatives defined: -1.5 becomes -1, then 0xFFFFFFFF.
      // Not-a-number fails the comparison and so gives 0.
      return std::fabs(value) < 9.2233720368547758e18f ? U32(U64(S64(value))) : 0;
   }
}

ParticleEmitterData::ParticleEmitterData()
{
   particleString = nullptr;
}

// The script field `particles` fills particleString with plain text. The pointer and id lists are
// no script fields; validateFields derives them, so a later change of the text reaches them only
// when that runs again, as in reload.
void ParticleEmitterData::declareFields()
{
   Parent::declareFields();
   addField("ejectionPeriodMS", TypeS32, Offset(ejectionPeriodMS, ParticleEmitterData));
   addField("periodVarianceMS", TypeS32, Offset(periodVarianceMS, ParticleEmitterData));
   addField("ejectionVelocity", TypeF32, Offset(ejectionVelocity, ParticleEmitterData));
   addField("velocityVariance", TypeF32, Offset(velocityVariance, ParticleEmitterData));
   addField("ejectionOffset", TypeF32, Offset(ejectionOffset, ParticleEmitterData));
   addField("thetaMin", TypeF32, Offset(thetaMin, ParticleEmitterData));
   addField("thetaMax", TypeF32, Offset(thetaMax, ParticleEmitterData));
   addField("phiReferenceVel", TypeF32, Offset(phiReferenceVel, ParticleEmitterData));
   addField("phiVariance", TypeF32, Offset(phiVariance, ParticleEmitterData));
   addField("overrideAdvance", TypeBool, Offset(overrideAdvance, ParticleEmitterData));
   addField("orientParticles", TypeBool, Offset(orientParticles, ParticleEmitterData));
   addField("orientOnVelocity", TypeBool, Offset(orientOnVelocity, ParticleEmitterData));
   addField("particles", TypeString, Offset(particleString, ParticleEmitterData));
   addField("lifetimeMS", TypeS32, Offset(lifetimeMS, ParticleEmitterData));
   addField("lifetimeVarianceMS", TypeS32, Offset(lifetimeVarianceMS, ParticleEmitterData));
   addField("useEmitterSizes", TypeBool, Offset(useEmitterSizes, ParticleEmitterData));
   addField("useEmitterColors", TypeBool, Offset(useEmitterColors, ParticleEmitterData));
}

// Parent::onAdd comes first; the result of validateFields then decides whether the datablock is
// accepted.
bool ParticleEmitterData::onAdd()
{
   if (!Parent::onAdd())
      return false;
   // A copy from a server takes the values its server holds; the server checked its own.
   return validateFields(!received);
}

// The order matters, because later checks compare against values already clamped. A velocity of -1
// with a variance of 1 first becomes 0, and then the variance is brought down to 0 as well.
void ParticleEmitterData::holdFields(const char* name)
{
   if (ejectionPeriodMS < 1)
   {
      Con::warnf("ParticleEmitterData(%s) period < 1 ms", name);
      ejectionPeriodMS = 1;
   }
   if (periodVarianceMS >= ejectionPeriodMS)
   {
      Con::warnf("ParticleEmitterData(%s) periodVariance >= period", name);
      // The period is at least 1 by now, so this is never below 0, and period minus variance stays
      // at 1 ms or more.
      periodVarianceMS = ejectionPeriodMS - 1;
   }
   if (ejectionVelocity < 0.0f)
   {
      Con::warnf("ParticleEmitterData(%s) ejectionVelocity < 0.0f", name);
      ejectionVelocity = 0.0f;
   }
   if (velocityVariance > ejectionVelocity)
   {
      Con::warnf("ParticleEmitterData(%s) velocityVariance > ejectionVelocity", name);
      velocityVariance = ejectionVelocity;
   }
   if (ejectionOffset < 0.0f)
   {
      Con::warnf("ParticleEmitterData(%s) ejectionOffset < 0", name);
      ejectionOffset = 0.0f;
   }
   if (thetaMin < 0.0f)
   {
      Con::warnf("ParticleEmitterData(%s) thetaMin < 0.0", name);
      thetaMin = 0.0f;
   }
   if (thetaMax > 180.0f)
   {
      Con::warnf("ParticleEmitterData(%s) thetaMax > 180.0", name);
      thetaMax = 180.0f;
   }
   // Runs after thetaMax has its upper bound: 200 and 190 become thetaMax 180 here and then
   // thetaMin 180.
   if (thetaMin > thetaMax)
   {
      Con::warnf("ParticleEmitterData(%s) thetaMin > thetaMax", name);
      thetaMin = thetaMax;
   }
   if (phiVariance < 0.0f || phiVariance > 360.0f)
   {
      Con::warnf("ParticleEmitterData(%s) invalid phiVariance", name);
      phiVariance = phiVariance < 0.0f ? 0.0f : 360.0f;
   }
}

// Works from either source of particles: text from script, or ids from a server when there is no
// text. Failures found before the lists are cleared leave the earlier lists in place, which
// matters when reload calls this on a live datablock.
bool ParticleEmitterData::validateFields(bool holdValues)
{
   const char* name = emitterName(this);
   if (holdValues)
      holdFields(name);
   const bool hasText = particleString != nullptr;
   // Null text is acceptable only with ids at hand, as in a received copy. Text that is present
   // but empty fails even if ids exist.
   if ((!hasText && dataBlockIds.empty()) || (hasText && !particleString[0]))
   {
      Con::warnf("ParticleEmitterData(%s) no particleString, invalid datablock", name);
      return false;
   }
   if (hasText && std::strlen(particleString) > MaxParticleString)
   {
      Con::errorf("ParticleEmitterData(%s) particle string too long [> 255 chars]", name);
      return false;
   }
   // Compared as unsigned, so a negative variance counts as huge: with a lifetime of 100, a
   // variance of -1 reads as 4294967295 and becomes 100.
   if (holdValues && U32(lifetimeVarianceMS) > U32(lifetimeMS))
   {
      Con::warnf("ParticleEmitterData(%s) lifetimeVarianceMS >= lifetimeMS", name);
      lifetimeVarianceMS = lifetimeMS;
   }
   // A received copy ends here; its ids become pointers later, in preload.
   if (!hasText)
      return true;

   // strtok writes terminators into its input, so it works on a copy and leaves the string table's
   // text intact. The length check above ensures that 255 characters and the terminator fit.
   char tokens[MaxParticleString + 1];
   Str::format(tokens, sizeof(tokens), "%s", particleString);
   // These pointers lead into `tokens` and are good only until this method returns.
   Vector<const char*> names;
   for (char* token = std::strtok(tokens, " \t"); token; token = std::strtok(nullptr, " \t"))
      names.push_back(token);
   // Reached by text made up of spaces and tabs alone.
   if (names.empty())
   {
      Con::warnf("ParticleEmitterData(%s) invalid particles string.  No datablocks found", name);
      return false;
   }
   particleDataBlocks.clear();
   dataBlockIds.clear();
   for (const char* token : names)
   {
      // The cast also turns away objects of another class that bear the name. An unknown name is
      // skipped with a warning, and one good name is enough to pass.
      ParticleData* data = dynamic_cast<ParticleData*>(Sim::findObject(token));
      if (!data)
      {
         Con::warnf("ParticleEmitterData(%s) unable to find particle datablock: %s", name, token);
         continue;
      }
      // Both lists grow together, so entry i of one matches entry i of the other. A name given
      // twice is kept twice.
      particleDataBlocks.push_back(data);
      dataBlockIds.push_back(data->getId());
   }
   if (particleDataBlocks.empty())
   {
      Con::warnf("ParticleEmitterData(%s) unable to find any particle datablocks", name);
      return false;
   }
   return true;
}

// Ids that find no particle datablock are left out, so the pointer list can end up shorter than
// the id list, or empty. The id list itself stays unchanged.
void ParticleEmitterData::resolveParticleIds()
{
   particleDataBlocks.clear();
   for (U32 id : dataBlockIds)
   {
      ParticleData* data = dynamic_cast<ParticleData*>(Sim::findObjectById(SimObjectId(id)));
      if (data)
         particleDataBlocks.push_back(data);
      else
         Con::warnf("ParticleEmitterData(%s) unable to find particle datablock: %d", emitterName(this), S32(id));
   }
}

bool ParticleEmitterData::preload(bool server, char errorBuffer[256])
{
   if (!Parent::preload(server, errorBuffer))
      return false;
   // Done here rather than in unpackData, which only stores the numbers and looks up no objects.
   resolveParticleIds();
   return true;
}

void ParticleEmitterData::packData(BitStream* stream)
{
   Parent::packData(stream);
   const ParticleEmitterData& base = emitterDefaults();
   stream->writeInt(U32(ejectionPeriodMS), 10);
   stream->writeInt(U32(periodVarianceMS), 10);
   // Speeds and offsets travel in hundredths: 2.0 goes as 200 and comes back as 2.0. Sixteen bits
   // reach 655.35, and the 14 bits of the variance reach 163.83.
   stream->writeInt(truncated(ejectionVelocity * 100.0f), 16);
   stream->writeInt(truncated(velocityVariance * 100.0f), 14);
   if (stream->writeFlag(ejectionOffset != base.ejectionOffset))
      stream->writeInt(truncated(ejectionOffset * 100.0f), 16);
   // The widths of the ranges 0..180 and 0..360; a value past them travels in their bits.
   stream->writeInt(truncated(thetaMin), 8);
   stream->writeInt(truncated(thetaMax), 8);
   if (stream->writeFlag(phiReferenceVel != base.phiReferenceVel))
      stream->writeInt(truncated(phiReferenceVel), 9);
   if (stream->writeFlag(phiVariance != base.phiVariance))
      stream->writeInt(truncated(phiVariance), 9);
   stream->writeFlag(overrideAdvance);
   stream->writeFlag(orientParticles);
   stream->writeFlag(orientOnVelocity);
   // Lifetimes travel in steps of 32 ms: 1000 goes as 31 and arrives as 992, and anything from 0
   // to 31 arrives as 0. Ten bits reach 32736 ms.
   stream->writeInt(U32(lifetimeMS) >> 5, 10);
   stream->writeInt(U32(lifetimeVarianceMS) >> 5, 10);
   stream->writeFlag(useEmitterSizes);
   stream->writeFlag(useEmitterColors);
   // The same limit that unpackData enforces; a longer list would make the receiver reject the
   // packet.
   const U32 count = std::min(U32(dataBlockIds.size()), U32(MaxParticles));
   stream->write(count);
   for (U32 i = 0; i < count; i++)
      stream->write(dataBlockIds[i]);
}

// Mirrors packData read for read; a change to one needs the same change in the other.
void ParticleEmitterData::unpackData(BitStream* stream)
{
   Parent::unpackData(stream);
   // Must be set before onAdd runs, which reads it to skip the clamping.
   received = true;
   const ParticleEmitterData& base = emitterDefaults();
   ejectionPeriodMS = S32(stream->readInt(10));
   periodVarianceMS = S32(stream->readInt(10));
   ejectionVelocity = F32(stream->readInt(16)) * 0.01f;
   velocityVariance = F32(stream->readInt(14)) * 0.01f;
   ejectionOffset = stream->readFlag() ? F32(stream->readInt(16)) * 0.01f : base.ejectionOffset;
   thetaMin = F32(stream->readInt(8));
   thetaMax = F32(stream->readInt(8));
   phiReferenceVel = stream->readFlag() ? F32(stream->readInt(9)) : base.phiReferenceVel;
   phiVariance = stream->readFlag() ? F32(stream->readInt(9)) : base.phiVariance;
   overrideAdvance = stream->readFlag();
   orientParticles = stream->readFlag();
   orientOnVelocity = stream->readFlag();
   lifetimeMS = S32(stream->readInt(10) << 5);
   lifetimeVarianceMS = S32(stream->readInt(10) << 5);
   useEmitterSizes = stream->readFlag();
   useEmitterColors = stream->readFlag();
   // With the text null, validateFields relies on the ids. All three are reset before the count is
   // read, so a refused packet leaves no old entries behind.
   particleString = nullptr;
   dataBlockIds.clear();
   particleDataBlocks.clear();
   U32 count = 0;
   stream->read(&count);
   // A count no 255-character particle list can name: refused before an unbounded allocation.
   if (count > MaxParticles)
   {
      Con::errorf("ParticleEmitterData::unpackData: %u particle ids, at most %d", count, S32(MaxParticles));
      stream->setError();
      return;
   }
   // Also stops as soon as the stream runs dry, rather than filling the list up to the announced
   // count.
   for (U32 i = 0; i < count && stream->isValid(); i++)
   {
      U32 id = 0;
      stream->read(&id);
      dataBlockIds.push_back(id);
   }
}

ConsoleMethod(ParticleEmitterData, reload, void, 2, 2, "(void)Reloads this emitter")
{
   // Parses the names again where there is text. A received copy has none, so there the second
   // call does the work, looking its ids up afresh.
   object->validateFields();
   object->resolveParticleIds();
}
