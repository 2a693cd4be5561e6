// Fuzz target of the shape replicator's ghost update.
//
// Input: update bodies as a server sends them (the lighting block, then the settings). Whatever
// arrives, the ghost reads at most 7 light indices of 12 bits, and its build (which holds the counts
// and retries it takes as sent) ends and makes no copy of a shape that is not there.
#include <cmath>

#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "fuzzSupport.h"
#include "fx/fxShapeReplicator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static bool installed = false;
   if (!installed)
   {
      Sim::installObjectSystem();
      Sim::init();
      // Shape names that pass load nothing: no content tree is open.
      if (!gResourceManager)
         ResourceManager::create();
      installed = true;
   }
   if (size > BitStream::MaxPacketDataSize)
      return 0;
   fxShapeReplicator ghost;
   ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   for (U32 updates = 0; updates < 4 && stream.isValid() && stream.getCurPos() < S32(size) * 8; updates++)
   {
      ghost.unpackUpdate(nullptr, &stream);
      // Placement, scales, angles and counts come as sent; the build holds the counts to the client's
      // bounds.
      if (ghost.getLightGhostIndices().size() > 7)
         FuzzSupport::fail("more than 7 light indices");
      for (S32 index : ghost.getLightGhostIndices())
         if (index < 0 || index >= 4096)
            FuzzSupport::fail("a light index beyond 12 bits");
      // The first copy fails to load, which ends the build: no ray is cast.
      ghost.createShapes();
      if (!ghost.getCopies().empty())
         FuzzSupport::fail("copies of a shape that is not there");
   }
   return 0;
}
