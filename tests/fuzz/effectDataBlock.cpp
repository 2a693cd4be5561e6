// Fuzz target of the explosion, debris, splash and fireball atmosphere datablocks' wire forms.
//
// Input: one byte of set-up (its value mod 4: an ExplosionData, a DebrisData, a SplashData or a
// FireballAtmosphereData), then one datablock as a server sends it. Whatever arrives, the ids read
// are 0 or in the datablock range, a datablock that registers holds values its objects can use
// (bounded debris counts and angles, a debris gravity and radius that are numbers, infinite ones taken
// as sent, at most four size keys, a ring rate that is a number), and a client's preload fails cleanly.
#include <cmath>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "fx/debris.h"
#include "fx/explosion.h"
#include "fx/fireballAtmosphere.h"
#include "fx/splash.h"

namespace
{
   bool isDataBlockId(S32 id)
   {
      return id == 0 || (id >= S32(DataBlockObjectIdFirst) && id <= S32(DataBlockObjectIdLast));
   }

   void checkIds(std::initializer_list<S32> ids)
   {
      for (S32 id : ids)
         if (!isDataBlockId(id))
            FuzzSupport::fail("a datablock id outside the datablock range");
   }

   /// Each input's datablock takes the same id, free again once it is deleted: ids handed out one
   /// after another ran out after a thousand inputs, and every later input stopped here.
   const SimObjectId EffectBlockId = 20;

   template <class T> bool registerBlock(T* block)
   {
      if (!block->registerObjectWithId(EffectBlockId))
         return false;
      Sim::getDataBlockGroup()->addObject(block);
      return true;
   }

   void explosionData(BitStream& stream)
   {
      ExplosionData* block = new ExplosionData;
      block->unpackData(&stream);
      checkIds({ block->soundProfileId, block->particleEmitterId, block->debrisIDList[0] });
      for (S32 id : block->emitterIDList)
         checkIds({ id });
      for (S32 id : block->explosionIDList)
         checkIds({ id });
      if (!stream.isValid() || !registerBlock(block))
      {
         delete block;
         return;
      }
      if (block->debrisNum > 1000 || block->debrisNumVariance > 1000 || block->debrisThetaMax > 180.0f ||
          block->debrisPhiMax > 360.0f || block->lifetimeMS < 1 || block->lifetimeVariance > block->lifetimeMS ||
          block->delayVariance > block->delayMS || block->playSpeed < 0.05f || block->sentKeyCount() > 4)
         FuzzSupport::fail("explosion values the object cannot use");
      char error[256] = "";
      block->preload(false, error);
      block->deleteObject();
   }

   void debrisData(BitStream& stream)
   {
      DebrisData* block = new DebrisData;
      block->unpackData(&stream);
      checkIds({ block->emitterIDList[0], block->emitterIDList[1], block->explosionId });
      if (!stream.isValid() || !registerBlock(block))
      {
         delete block;
         return;
      }
      if (!(block->lifetime >= 0.0f && block->lifetime <= 1000.0f) ||
          !(block->lifetimeVariance >= 0.0f && block->lifetimeVariance <= block->lifetime) ||
          U32(block->numBounces) > 10000u || U32(block->bounceVariance) > U32(block->numBounces) ||
          std::isnan(block->gravModifier) || std::isnan(block->baseRadius))
         FuzzSupport::fail("debris values a piece cannot use");
      char error[256] = "";
      block->preload(false, error);
      block->deleteObject();
   }

   void splashData(BitStream& stream)
   {
      SplashData* block = new SplashData;
      block->unpackData(&stream);
      checkIds({ block->explosionId, block->emitterIDList[0], block->emitterIDList[1], block->emitterIDList[2] });
      if (!stream.isValid())
      {
         delete block;
         return;
      }
      if (!std::isfinite(block->ejectionFreq))
         FuzzSupport::fail("ring settings a splash cannot use");
      if (!registerBlock(block))
      {
         delete block;
         return;
      }
      block->deleteObject();
   }

   void fireballData(BitStream& stream)
   {
      FireballAtmosphereData* block = new FireballAtmosphereData;
      block->unpackData(&stream);
      checkIds({ block->fireballId });
      if (!stream.isValid() || !registerBlock(block))
      {
         delete block;
         return;
      }
      block->deleteObject();
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static bool installed = false;
   if (!installed)
   {
      Sim::installObjectSystem();
      Sim::init();
      // A client's preload loads the textures an effect names: without the manager every such
      // kind stopped there.
      FuzzSupport::initTextures();
      installed = true;
   }
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;
   BitStream stream(const_cast<uint8_t*>(data + 1), S32(size - 1));
   switch (data[0] % 4)
   {
      case 0:
         explosionData(stream);
         break;
      case 1:
         debrisData(stream);
         break;
      case 2:
         splashData(stream);
         break;
      default:
         fireballData(stream);
         break;
   }
   return 0;
}
