// Fuzz target of the map interior object's ghost update.
//
// Input: update bodies as a server sends them. Whatever arrives, the ghost keeps no endless scale
// (held at the world's edge; a flat or no-number one stays as sent, held where it divides) and a
// file name it can hold.
#include <cmath>
#include <cstring>

#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "interior/interiorMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > BitStream::MaxPacketDataSize)
      return 0;
   InteriorMap ghost;
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   for (U32 updates = 0; updates < 8 && stream.isValid() && stream.getCurPos() < S32(size) * 8; updates++)
   {
      ghost.unpackUpdate(nullptr, &stream);
      const Point3F& scale = ghost.getScale();
      for (U32 i = 0; i < 3; i++)
         if (std::isinf(scale[i]))
            FuzzSupport::fail("an endless scale");
      if (ghost.getMapFile() && std::strlen(ghost.getMapFile()) > InteriorMap::MaxFileNameLength)
         FuzzSupport::fail("a file name longer than the update allows");
   }
   return 0;
}
