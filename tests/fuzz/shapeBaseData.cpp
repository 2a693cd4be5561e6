// Fuzz target of the shape datablock's wire form.
//
// Input: one datablock as a server sends it. Whatever arrives, the datablock ids read are 0 or in the
// datablock range, and a client's preload of it fails cleanly when its files are not there.
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "game/shapeBase.h"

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
   ShapeBaseData block;
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   block.unpackData(&stream);
   for (S32 id : { block.debrisID, block.explosionID, block.underwaterExplosionID })
      if (id != 0 && (id < S32(DataBlockObjectIdFirst) || id > S32(DataBlockObjectIdLast)))
         FuzzSupport::fail("a datablock id outside the datablock range");
   char error[256] = "";
   block.preload(false, error);
   return 0;
}
