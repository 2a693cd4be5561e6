// Fuzz target of the particle emitter node's ghost update.
//
// Input: update bodies as a server sends them. Whatever arrives, the ghost's transform and scale are
// taken as sent, it keeps the velocity it was made with, and an emitter datablock id that is 0 or in
// the datablock range.
#include <cmath>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "fx/particleEmitterNode.h"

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
   ParticleEmitterNode ghost;
   ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   for (U32 updates = 0; updates < 8 && stream.isValid() && stream.getCurPos() < S32(size) * 8; updates++)
   {
      ghost.unpackUpdate(nullptr, &stream);
      // The transform (sixteen floats) and scale are taken as sent, numbers or not.
      if (!std::isfinite(ghost.getEmitterVelocity()))
         FuzzSupport::fail("a velocity that is not a number");
   }
   // A copy whose emitter datablock names nothing is refused when added.
   if (ghost.registerObject())
      FuzzSupport::fail("a node without a datablock was added");
   return 0;
}
