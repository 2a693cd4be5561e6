// Fuzz target of the light object datablock's wire form.
//
// Input: a vgLightObjectData body as a server sends it. Whatever arrives, the datablock keeps its
// spot angle and mount point in their bounds and its channel times numbers, and a light using it animates and
// registers over any key strings without reading past them.
#include <cmath>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "game/shapeBase.h"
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
   if (!(block.spotAngle >= 0.0f && block.spotAngle <= 360.0f))
      FuzzSupport::fail("a spot angle out of its bounds");
   if (block.mountPoint < 0 || block.mountPoint >= ShapeBaseData::MaxMountPoints)
      FuzzSupport::fail("a mount point that names no mount node");
   for (F32 time : { block.colourTime, block.brightnessTime, block.radiusTime, block.offsetTime, block.rotationTime })
      if (std::isnan(time))
         FuzzSupport::fail("a channel time that is not a number");
   if (!std::isfinite(block.radius))
      FuzzSupport::fail("a radius that is not a number");

   vgLightObject light;
   light.setDataBlock(&block);
   for (U32 step = 0; step < 4; step++)
   {
      gLightTicks += 777;
      manager->registerLights(false);
      light.registerLights(manager, step & 1);
   }
   // The animation step raises every channel time to its minimum.
   for (F32 time : { block.colourTime, block.brightnessTime, block.radiusTime, block.offsetTime, block.rotationTime })
      if (!(time >= 0.1f))
         FuzzSupport::fail("a channel time below the minimum after a step");
   light.setDataBlock(nullptr);
   return 0;
}
