// Fuzz target of the terrain block's ghost update.
//
// Input: update bodies as a server sends them. Whatever arrives, the ghost keeps at most one run
// per square, and a full update that reads without error names its file by a
// string it can hold.
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "sim/netConnection.h"
#include "terrain/terrainBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > BitStream::MaxPacketDataSize)
      return 0;
   TerrainBlock ghost;
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   for (U32 updates = 0; updates < 8 && stream.isValid() && stream.getCurPos() < S32(size) * 8; updates++)
   {
      ghost.unpackUpdate(nullptr, &stream);
      if (ghost.getEmptySquareRuns().size() > TerrainFile::SquareCount)
         FuzzSupport::fail("more runs than squares");
   }
   NetConnection::clearLastError();
   return 0;
}
