// Fuzz target of the item and projectile datablocks' wire forms.
//
// Input: one byte of set-up (bit 0: 0 an ItemData, 1 a ProjectileData), then one datablock as a
// server sends it. Whatever arrives, enumerations and tick counts stay within their ranges, the
// datablock ids read are 0 or in the datablock range, and a client's preload fails cleanly when the
// files or datablocks named are not there.
#include <cmath>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "game/item.h"
#include "game/projectile.h"

namespace
{
   bool isGameplayBlockId(S32 id)
   {
      return id == 0 || (id >= S32(DataBlockObjectIdFirst) && id <= S32(DataBlockObjectIdLast));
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
      installed = true;
   }
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;
   BitStream stream(const_cast<uint8_t*>(data + 1), S32(size - 1));
   char error[256] = "";
   if ((data[0] & 1) == 0)
   {
      ItemData block;
      block.unpackData(&stream);
      if (block.lightType < ItemData::NoLight || block.lightType >= ItemData::NumLightTypes)
         FuzzSupport::fail("a light type out of range");
      // Any light period may arrive: the pulse guards a zero period where it divides. The top speed
      // and the light radius are taken as sent, numbers or not (a top speed of no number caps
      // nothing, a light radius of no number lights nothing).
      if (!(block.friction >= 0.0f && block.friction <= 1.0f && block.elasticity >= 0.0f && block.elasticity <= 1.0f))
         FuzzSupport::fail("friction or elasticity outside [0, 1]");
      block.preload(false, error);
      return 0;
   }
   ProjectileData block;
   block.unpackData(&stream);
   if (block.lifetime < 0 || block.lifetime > ProjectileData::MaxTicks || block.armingDelay < 0 ||
       block.armingDelay > ProjectileData::MaxTicks || block.fadeDelay < 0 ||
       block.fadeDelay > ProjectileData::MaxTicks)
      FuzzSupport::fail("a tick count out of range");
   for (S32 id : { block.particleEmitterId, block.particleWaterEmitterId, block.explosionId, block.waterExplosionId,
                   block.splashId, block.soundId })
      if (!isGameplayBlockId(id))
         FuzzSupport::fail("a datablock id outside the datablock range");
   for (S32 id : block.decalId)
      if (!isGameplayBlockId(id))
         FuzzSupport::fail("a decal id outside the datablock range");
   block.preload(false, error);
   if (block.decalCount > ProjectileData::NumDecals)
      FuzzSupport::fail("more decals counted than there are");
   return 0;
}
