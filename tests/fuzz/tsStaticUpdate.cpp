// Fuzz target of the static shape instance's ghost update.
//
// Input: update bodies as a server sends them. Whatever arrives, the ghost's scale held where it
// divides has a finite inverse, its name fits the update and it keeps at most seven lights.
#include <cmath>
#include <cstring>

#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "game/tsStatic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > BitStream::MaxPacketDataSize)
      return 0;
   TSStatic ghost;
   ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   for (U32 updates = 0; updates < 8 && stream.isValid() && stream.getCurPos() < S32(size) * 8; updates++)
   {
      ghost.unpackUpdate(nullptr, &stream);
      // The scale is taken as sent (no number, 0 or endless); where it divides it is held.
      const Point3F held = SceneObject::invertibleScale(ghost.getScale());
      for (U32 i = 0; i < 3; i++)
         if (std::isinf(1.0f / held[i]))
            FuzzSupport::fail("a scale whose inverse is endless where it divides");
      if (std::strlen(ghost.getShapeName()) > TSStatic::MaxNameLength)
         FuzzSupport::fail("a shape name longer than the update allows");
      if (ghost.getLightGhostIndices().size() > TSStatic::MaxLightGhosts)
         FuzzSupport::fail("more lights than the update carries");
   }
   return 0;
}
