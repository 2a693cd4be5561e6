// Fuzz target of the particle datablocks' wire forms.
//
// Input: one byte of set-up (its value mod 3: a ParticleData, a ParticleEmitterData or a
// ParticleEmitterNodeData), then one datablock as a server sends it. Whatever arrives, a datablock
// registers with the values its server sent (an emitter's at most 128 particle kinds, its period and
// variance within their bits), and an emitter of either emits and ages particles without fault.
#include <cmath>
#include <cstring>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "fx/particleEmitter.h"
#include "fx/particleEmitterNode.h"

namespace
{
   /// The ids of each input's datablocks, free again once they are deleted: ids handed out one
   /// after another ran out after a thousand inputs, and every later input stopped at registering.
   const SimObjectId ParticlePuffId = 3, ParticleBlockId = 10, ParticleEmitterId = 11;

   template <class T> bool registerParticleBlock(T* block, SimObjectId id)
   {
      if (!block->registerObjectWithId(id))
         return false;
      Sim::getDataBlockGroup()->addObject(block);
      return true;
   }

   /// Emits from `data` for a few frames and ages what came out.
   void runEmitter(ParticleEmitterData* data)
   {
      ParticleEmitter emitter;
      if (!emitter.onNewDataBlock(data))
         FuzzSupport::fail("an emitter refused its datablock");
      const Point3F up(0, 0, 1);
      for (U32 frame = 0; frame < 4; frame++)
      {
         emitter.emitParticles(Point3F(0, 0, 0), Point3F(1, 0, 0), up, Point3F(0, 0, 2), 97);
         emitter.emitParticlesInRadius(Point3F(0, 0, 0), Point3F(0, 0, 0), 2.0f, up, 3);
         emitter.advanceTime(0.123f);
      }
      for (const Particle* particle = emitter.getParticles(); particle; particle = particle->next)
         if (particle->age >= particle->lifetime)
            FuzzSupport::fail("a particle outlived its lifetime");
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static ParticleData* puff = nullptr;
   if (!puff)
   {
      Sim::installObjectSystem();
      Sim::init();
      ParticleEngine::init();
      puff = new ParticleData;
      registerParticleBlock(puff, ParticlePuffId);
   }
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;
   BitStream stream(const_cast<uint8_t*>(data + 1), S32(size - 1));
   switch (data[0] % 3)
   {
      case 0:
      {
         ParticleData* block = new ParticleData;
         block->unpackData(&stream);
         if (!stream.isValid())
         {
            delete block;
            return 0;
         }
         // Kept as sent, but for what the wire's 32 ms steps alone make invalid: a life of 0, a
         // variance equal to the life.
         const S32 life = block->lifetimeMS == 0 ? 1 : block->lifetimeMS;
         const S32 variance = block->lifetimeVarianceMS == life ? life - 1 : block->lifetimeVarianceMS;
         const F32 time1 = block->times[1];
         if (!registerParticleBlock(block, ParticleBlockId))
            FuzzSupport::fail("a particle datablock from a server refused");
         if (block->lifetimeMS != life || block->lifetimeVarianceMS != variance || block->times[1] != time1)
            FuzzSupport::fail("a particle datablock's values changed from what its server sent");
         ParticleEmitterData* emitterData = new ParticleEmitterData;
         emitterData->dataBlockIds.push_back(block->getId());
         if (registerParticleBlock(emitterData, ParticleEmitterId))
         {
            emitterData->resolveParticleIds();
            runEmitter(emitterData);
            emitterData->deleteObject();
         }
         else
            delete emitterData;
         block->deleteObject();
         return 0;
      }
      case 1:
      {
         ParticleEmitterData* block = new ParticleEmitterData;
         block->unpackData(&stream);
         if (block->dataBlockIds.size() > ParticleEmitterData::MaxParticles)
            FuzzSupport::fail("more particle kinds than a list may name");
         if (!stream.isValid())
         {
            delete block;
            return 0;
         }
         // Some kinds resolve to the one particle datablock, the others to nothing.
         for (U32& id : block->dataBlockIds)
            if (id & 1)
               id = puff->getId();
         if (!registerParticleBlock(block, ParticleBlockId))
         {
            delete block;
            return 0;
         }
         // The period and its variance stand as sent (in their 10 bits); the emission holds a
         // period below a millisecond where it steps.
         if (block->ejectionPeriodMS < 0 || block->ejectionPeriodMS > 1023 || block->periodVarianceMS < 0 ||
             block->periodVarianceMS > 1023)
            FuzzSupport::fail("an ejection period past its bits");
         block->resolveParticleIds();
         runEmitter(block);
         block->deleteObject();
         return 0;
      }
      default:
      {
         ParticleEmitterNodeData* block = new ParticleEmitterNodeData;
         block->unpackData(&stream);
         if (!stream.isValid())
         {
            delete block;
            return 0;
         }
         const F32 multiple = block->timeMultiple;
         if (!registerParticleBlock(block, ParticleBlockId))
            FuzzSupport::fail("a node datablock from a server refused");
         if (std::memcmp(&block->timeMultiple, &multiple, sizeof(multiple)) != 0)
            FuzzSupport::fail("a time multiple changed from what its server sent");
         block->deleteObject();
         return 0;
      }
   }
}
