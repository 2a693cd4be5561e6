// Fuzz target of the volume light's ghost update.
//
// Input: update bodies as a server sends them. Whatever arrives, the ghost keeps slice counts it can
// draw in time (a negative one draws nothing) and a turn that is never endless (its place and sizes
// are taken as sent).
#include <cmath>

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
      if (ghost.getSubdivideU() > volumeLight::MaxSubdivisions || ghost.getSubdivideV() > volumeLight::MaxSubdivisions)
         FuzzSupport::fail("a slice count past the maximum");
      // The sizes are taken as sent, numbers or not: a box of no number overlaps nothing.
      if (FuzzSupport::endlessTurn(ghost.getTransform()))
         FuzzSupport::fail("an endless turn");
   }
   return 0;
}
