// Fuzz target of the volume light's ghost update.
//
// Input: update bodies as a server sends them. Whatever arrives, the ghost's turn is never endless
// (its place, sizes and slice counts are taken as sent; the counts are bounded where they are drawn).
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "game/volumeLight.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::enterScratchDirectory();
   static bool installed = false;
   if (!installed)
   {
      Sim::installObjectSystem();
      Sim::init();
      FuzzSupport::initTextures();
      installed = true;
   }
   if (size > BitStream::MaxPacketDataSize)
      return 0;
   volumeLight ghost;
   ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   for (U32 updates = 0; updates < 8 && stream.isValid() && stream.getCurPos() < S32(size) * 8; updates++)
   {
      ghost.unpackUpdate(nullptr, &stream);
      // The sizes are taken as sent, numbers or not: a box of no number overlaps nothing.
      if (FuzzSupport::endlessTurn(ghost.getTransform()))
         FuzzSupport::fail("an endless turn");
   }
   return 0;
}
