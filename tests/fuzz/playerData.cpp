// Fuzz target of the player datablock's wire form.
//
// Input: one datablock as a server sends it. Whatever arrives, the ids read are 0 or in the
// datablock range, and a client's preload ends without fault with both delays within 0..127.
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
   // The floats, the mass and the box are taken as sent, numbers or not: their uses hold them (the
   // player's tick: playerUpdate). The delays are held to what their counters take.
   if (block.recoverDelay > 127 || block.jumpDelay < 0 || block.jumpDelay > 127)
      FuzzSupport::fail("a delay out of range");
   return 0;
}
