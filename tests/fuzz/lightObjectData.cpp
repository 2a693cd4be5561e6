// Fuzz target of the light object datablock's wire form.
//
// Input: a vgLightObjectData body as a server sends it. Whatever arrives, a light using it animates
// and registers over any key strings without reading past them, and each animation step leaves every
// channel time at least at its minimum (before the first step a time stands as it came).
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "game/vgLightObject.h"
#include "lighting/lightManager.h"

namespace
{
   U32 gLightTicks = 0;
   U32 lightTicks()
   {
      return gLightTicks;
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static LightManager* manager = nullptr;
   if (!manager)
   {
      Sim::installObjectSystem();
      Sim::init();
      manager = new LightManager;
      fxLight::setTickCountSource(lightTicks);
   }
   if (size > BitStream::MaxPacketDataSize)
      return 0;

   vgLightObjectData block;
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   block.unpackData(&stream);

   vgLightObject light;
   // A light not added takes a datablock without its reset (GameBase::setDataBlock): the new-datablock
   // step itself, so that the light animates with it.
   if (!light.onNewDataBlock(&block))
      FuzzSupport::fail("a light datablock refused");
   for (U32 step = 0; step < 4; step++)
   {
      gLightTicks += 777;
      manager->registerLights(false);
      light.registerLights(manager, step & 1);
   }
   for (F32 time : { block.colourTime, block.brightnessTime, block.radiusTime, block.offsetTime, block.rotationTime })
      if (!(time >= 0.1f))
         FuzzSupport::fail("a channel time below the minimum after a step");
   light.setDataBlock(nullptr);
   return 0;
}
