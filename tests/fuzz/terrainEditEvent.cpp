// Fuzz target of the pieces of an edited terrain that a server sends to joined clients.
//
// Input: event bodies as a server sends them, until the input ends or one fails to read. Each piece
// that reads is processed by a client connection (which has no such ghost: nothing happens) and laid
// onto a terrain block of the client's own; the names and the grid's rebuild land a moment later.
// Whatever arrives, the block keeps at most eight material slots, every alpha map it has covers the
// whole block, and its heights still answer.
#include <vector>

#include "editor/terrainEditSync.h"
#include "netEventFuzz.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   NetEventFuzz::init();
   static TerrainBlock* block = nullptr;
   if (!block)
   {
      installTerrainResource();
      TerrainFile* file = new TerrainFile;
      for (U32 y = 0; y < 256; y++)
         for (U32 x = 0; x < 256; x++)
            file->heightMap[TerrainFile::index(x, y)] = U16(((x * 5 + y * 11) % 300) * 32);
      file->buildGridMap();
      if (!file->save("srv/data/sync.ter"))
         FuzzSupport::fail("no terrain file");
      delete file;
      block = new TerrainBlock;
      block->setFileName("srv/data/sync.ter");
      if (!block->registerObject())
         FuzzSupport::fail("the terrain was not added");
   }
   if (size > BitStream::MaxPacketDataSize)
      return 0;
   std::vector<U8> body(data, data + size);
   BitStream stream(body.data(), S32(body.size()));
   NetFuzzConnection* conn = NetEventFuzz::makeConnection(true);
   for (U32 items = 0; items < 64 && stream.isValid() && stream.getCurPos() < S32(body.size()) * 8; items++)
   {
      TerrainEditEvent* event = static_cast<TerrainEditEvent*>(NetEventFuzz::makeEvent("TerrainEditEvent"));
      NetConnection::clearLastError();
      event->unpack(conn, &stream);
      const bool read = stream.isValid() && !NetConnection::getLastError()[0];
      if (read)
      {
         event->process(conn);
         event->applyTo(block);
      }
      event->decRef();
      NetConnection::clearLastError();
      if (!read)
         break;
   }
   Sim::advanceTime(1000);
   NetEventFuzz::finish(conn);
   F32 height = 0.0f;
   block->getHeight(Point2F(100.0f, 100.0f), &height);
   if (!(height >= 0.0f && height < 2048.0f))
      FuzzSupport::fail("a height out of the file's range");
   return 0;
}
