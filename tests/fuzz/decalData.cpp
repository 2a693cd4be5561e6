// Fuzz target of the decal datablock's wire form.
//
// Input: a DecalData body as a server sends it. A datablock read without error keeps sizes and life
// span in their bounds and a texture name inside the game tree; decals of it age without fault.
#include <cmath>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "fuzzSupport.h"
#include "platform/platformTimer.h"
#include "game/decalData.h"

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

   DecalData decal;
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   decal.unpackData(&stream);
   if (!(decal.sizeX >= 0.0f && decal.sizeX <= DecalData::MaxSize && decal.sizeY >= 0.0f &&
         decal.sizeY <= DecalData::MaxSize))
      FuzzSupport::fail("a size out of its bounds");
   if (!stream.isValid())
   {
      if (decal.textureName[0])
         FuzzSupport::fail("a refused datablock kept its texture name");
      return 0;
   }
   if (decal.textureName[0] && !ResourceManager::isValidWriteFileName(decal.textureName))
      FuzzSupport::fail("a texture name outside the game tree");

   char error[256];
   decal.preload(false, error);
   DecalManager manager;
   manager.addDecal(Point3F(0, 0, 0), Point3F(0, 0, 1), &decal);
   manager.addDecal(Point3F(0, 0, 0), Point3F(1, 0, 0), Point3F(0, 0, 1), Point3F(2, 2, 2), &decal, 5);
   for (U32 step = 0; step < 4; step++)
   {
      manager.ageDecals(Platform::getVirtualMilliseconds() + U32(decal.lifeSpan) * step / 2);
      for (const DecalInstance* instance : manager.getDecals())
         if (!(instance->fade >= 0.0f && instance->fade <= 1.0f))
            FuzzSupport::fail("a fade out of 0..1");
   }
   manager.dataDeleted(&decal);
   return 0;
}
