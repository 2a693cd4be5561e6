// Fuzz target of the animated light's ghost update.
//
// Input: update bodies as a server sends them. Whatever arrives, the ghost's turn is never endless (its
// place is taken as sent), and it animates, registers and fades its flare over them.
#include <cmath>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "game/fxBase/fxLight.h"
#include "lighting/lightManager.h"

namespace
{
   U32 gTicks = 0;
   U32 ticks()
   {
      return gTicks;
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static LightManager* manager = nullptr;
   static fxLightData* block = nullptr;
   if (!manager)
   {
      Sim::installObjectSystem();
      Sim::init();
      manager = new LightManager;
      fxLight::setTickCountSource(ticks);
      block = new fxLightData;
      block->flareOn = true;
      block->animColour = block->animOffsets = block->animRotation = true;
   }
   if (size > BitStream::MaxPacketDataSize)
      return 0;
   fxLight ghost;
   ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
   ghost.setDataBlock(block);
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   for (U32 updates = 0; updates < 8 && stream.isValid() && stream.getCurPos() < S32(size) * 8; updates++)
   {
      ghost.unpackUpdate(nullptr, &stream);
      if (FuzzSupport::endlessTurn(ghost.getTransform()))
         FuzzSupport::fail("an endless turn");
      gTicks += 333;
      manager->registerLights(false);
      ghost.registerLights(manager, false);
      const F32 fade = ghost.advanceFlareFade();
      if (!(fade >= 0.0f && fade <= 1.0f))
         FuzzSupport::fail("a flare fade outside 0..1");
   }
   ghost.setDataBlock(nullptr);
   return 0;
}
