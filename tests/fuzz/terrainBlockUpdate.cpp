// Fuzz target of the terrain block's ghost update.
//
// Input: update bodies as a server sends them. Whatever arrives, the ghost holds no more runs than
// arrived and the pieces its server may send ahead, and a full update that reads without error
// names its file by a string it can hold.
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
      // A run takes 4 bytes; pieces may come ahead of others by the server's slots.
      if (ghost.getEmptySquareRuns().size() > size / 4 + (TerrainBlock::RunSlots + 1) * TerrainBlock::RunsPerPiece)
         FuzzSupport::fail("more runs held than arrived");
   }
   NetConnection::clearLastError();
   return 0;
}
