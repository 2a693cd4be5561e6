// Fuzz target of the moving part's datablock in its wire form.
//
// Input: one datablock as a server sends it. Whatever arrives, the sound ids read are 0 or in the
// datablock range, and a client's preload leaves a sound null unless its id names a sound.
#include "audio/audioDataBlocks.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "game/pathedInterior.h"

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
   PathedInteriorData block;
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   block.unpackData(&stream);
   for (SimObjectId id : block.soundIds)
      if (id != 0 && (id < DataBlockObjectIdFirst || id > DataBlockObjectIdLast))
         FuzzSupport::fail("a sound id outside the datablock range");
   char error[256] = "";
   block.preload(false, error);
   for (AudioProfile* sound : block.sounds)
      if (sound)
         FuzzSupport::fail("a sound from an id that names none");
   return 0;
}
