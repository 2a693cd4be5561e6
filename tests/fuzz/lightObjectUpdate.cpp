// Fuzz target of the light object's ghost update.
//
// Input: update bodies as a server sends them. Whatever arrives, the ghost's turn is never endless (its
// place and attenuation are taken as sent), and its ghost indices fit their 12 bits.
#include <cmath>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "game/vgLightObject.h"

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
   vgLightObject ghost;
   ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   for (U32 updates = 0; updates < 8 && stream.isValid() && stream.getCurPos() < S32(size) * 8; updates++)
   {
      ghost.unpackUpdate(nullptr, &stream);
      // The place is taken as sent, numbers or not; the turn is never endless.
      if (FuzzSupport::endlessTurn(ghost.getTransform()))
         FuzzSupport::fail("an endless turn");
      if (ghost.getAttachedGhostIndex() >= (1 << vgLightObject::GhostIndexBits) ||
          ghost.getEmitterGhostIndex() >= (1 << vgLightObject::GhostIndexBits))
         FuzzSupport::fail("a ghost index wider than the update");
   }
   return 0;
}
