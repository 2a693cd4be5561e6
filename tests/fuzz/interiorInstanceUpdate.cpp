// Fuzz target of the interior instance's ghost update.
//
// Input: update bodies as a server sends them. Whatever arrives, the ghost's scale held where it
// divides has a finite inverse, and it keeps a file name it can hold and a skin name of at most 255
// characters.
#include <cmath>
#include <cstring>

#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "interior/interiorInstance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > BitStream::MaxPacketDataSize)
      return 0;
   InteriorInstance ghost;
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   for (U32 updates = 0; updates < 8 && stream.isValid() && stream.getCurPos() < S32(size) * 8; updates++)
   {
      ghost.unpackUpdate(nullptr, &stream);
      // The scale is taken as sent (no number, 0 or endless); where it divides it is held.
      const Point3F held = SceneObject::invertibleScale(ghost.getScale());
      for (U32 i = 0; i < 3; i++)
         if (std::isinf(1.0f / held[i]))
            FuzzSupport::fail("a scale whose inverse is endless where it divides");
      if (ghost.getInteriorFile() && std::strlen(ghost.getInteriorFile()) > InteriorInstance::MaxNameLength)
         FuzzSupport::fail("a file name longer than the update allows");
      if (!ghost.getSkinBase() || std::strlen(ghost.getSkinBase()) > InteriorInstance::MaxNameLength)
         FuzzSupport::fail("no skin name, or one longer than the update allows");
   }
   return 0;
}
