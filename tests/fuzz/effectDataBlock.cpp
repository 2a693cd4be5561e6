// Fuzz target of the explosion, debris, splash and fireball atmosphere datablocks' wire forms.
//
// Input: one byte of set-up (its value mod 4: an ExplosionData, a DebrisData, a SplashData or a
// FireballAtmosphereData), then one datablock as a server sends it. Whatever arrives, the ids read
// are 0 or in the datablock range, an explosion registers with the values its server sent (counts
// and angles bounded by their wire forms, at most four size keys), debris registers with its own
// add's checks made on the server's values, and a client's preload fails cleanly.
#include <cmath>
#include <cstring>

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
      // A client's copy keeps what its server sent, bounded by the wire's bits (10 for the counts, 8
      // and 9 for the angles); the throw holds the counts and angles where it uses them.
      if (block->debrisNum > 1023 || block->debrisNumVariance > 1023 || block->debrisThetaMax > 255.0f ||
          block->debrisPhiMax > 511.0f || block->sentKeyCount() > 4)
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
      if (!stream.isValid())
      {
         delete block;
         return;
      }
      struct Sent
      {
         F32 friction, elasticity, lifetime, gravModifier, baseRadius;
         S32 numBounces;
      };
      const Sent sent = { block->friction, block->elasticity, block->lifetime, block->gravModifier,
                          block->baseRadius, block->numBounces };
      if (!registerBlock(block))
         FuzzSupport::fail("a debris datablock from a server refused");
      // The add replaces what is out of its range and keeps the rest as sent.
      const auto checked = [](F32 sentValue, F32 held, F32 low, F32 high)
      {
         return held >= low && held <= high &&
                (!(sentValue >= low && sentValue <= high) || std::memcmp(&sentValue, &held, sizeof(F32)) == 0);
      };
      if (!checked(sent.friction, block->friction, -10.0f, 10.0f) ||
          !checked(sent.elasticity, block->elasticity, -10.0f, 10.0f) ||
          !checked(sent.lifetime, block->lifetime, 0.0f, 1000.0f) ||
          !(block->numBounces >= 0 && block->numBounces <= 10000) ||
          (sent.numBounces >= 0 && sent.numBounces <= 10000 && block->numBounces != sent.numBounces) ||
          !(block->bounceVariance >= 0 && block->bounceVariance <= block->numBounces))
         FuzzSupport::fail("debris values the add's checks leave out of range or change in range");
      if (std::memcmp(&sent.gravModifier, &block->gravModifier, sizeof(F32)) != 0 ||
          std::memcmp(&sent.baseRadius, &block->baseRadius, sizeof(F32)) != 0)
         FuzzSupport::fail("debris values no check takes changed from what their server sent");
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
