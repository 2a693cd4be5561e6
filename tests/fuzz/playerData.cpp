// Fuzz target of the player datablock's wire form.
//
// Input: one datablock as a server sends it. Whatever arrives, the ids read are 0 or in the
// datablock range, and after a client's preload the floats hold none of the values their uses cannot
// take, the mass is finite and not 0, the box finite (an empty or inverted box is kept) and both delays
// at most 127.
#include <cmath>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "player/player.h"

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
   if (size > BitStream::MaxPacketDataSize)
      return 0;
   PlayerData block;
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   block.unpackData(&stream);
   auto inRange = [](S32 id)
   { return id == 0 || (id >= S32(DataBlockObjectIdFirst) && id <= S32(DataBlockObjectIdLast)); };
   for (S32 id : block.soundId)
      if (!inRange(id))
         FuzzSupport::fail("a sound id outside the datablock range");
   for (S32 id : { block.footPuffId, block.decalId, block.dustId, block.splashId, block.splashEmitterIds[0],
                   block.splashEmitterIds[1], block.splashEmitterIds[2] })
      if (!inRange(id))
         FuzzSupport::fail("an effect id outside the datablock range");
   char error[256] = "";
   if (!block.preload(false, error))
      return 0;
   // Each field is held only where its use would turn NaN or endless; the rest are taken as sent (an
   // endless least impact speed, a surface cosine that is no number: no surface is run or jumped on).
   const struct
   {
      F32 value;
      bool nan, plusInf, minusInf;
   } held[] = {
      { block.maxLookAngle, true, true, true },      { block.runForce, false, false, true },
      { block.maxForwardSpeed, false, true, false }, { block.jumpForce, true, true, true },
      { block.minImpactSpeed, true, false, false },  { block.horizMaxSpeed, true, false, true },
      { block.upResistFactor, true, true, true },    { block.groundImpactShakeAmp.x, true, true, true },
   };
   for (const auto& field : held)
      if ((field.nan && std::isnan(field.value)) || (field.plusInf && field.value == INFINITY) ||
          (field.minusInf && field.value == -INFINITY))
         FuzzSupport::fail("a float field stayed what its use cannot take");
   if (!std::isfinite(block.mass) || block.mass == 0.0f || !std::isfinite(block.boundingBox.x) ||
       !std::isfinite(block.boundingBox.y) || !std::isfinite(block.boundingBox.z))
      FuzzSupport::fail("a mass 0 or not finite, or a box not finite");
   if (block.recoverDelay > 127 || block.jumpDelay < 0 || block.jumpDelay > 127)
      FuzzSupport::fail("a delay out of range");
   if (block.footPuffNumParts < 0 || block.footPuffNumParts > 1000)
      FuzzSupport::fail("a foot puff count out of range");
   return 0;
}
