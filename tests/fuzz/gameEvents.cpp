// Fuzz target of the game connection's four events: datablocks, 2D and 3D sounds, the mission CRC.
//
// Input: one byte of set-up (bit 0: a datablock with id 3 exists already), then items until the
// input ends: the event kind in 2 bits (0 SimDataBlockEvent, 1 Sim2DAudioEvent, 2 Sim3DAudioEvent,
// 3 SetMissionCRCEvent) and the event's body. Received datablocks belong to the connection and go
// with it; nothing may crash or outlive it.
#include <vector>

#include "game/gameBase.h"
#include "game/gameConnection.h"
#include "netEventFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   NetEventFuzz::init();
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;

   GameBaseData* existing = nullptr;
   if (data[0] & 1)
   {
      existing = new GameBaseData;
      if (!existing->registerObjectWithId(3))
         FuzzSupport::fail("the datablock did not register");
   }
   GameConnection* conn = new GameConnection;
   if (!conn->registerObject())
      FuzzSupport::fail("the connection did not register");
   conn->setIsConnectionToServer();
   SimObjectPtr<GameConnection> alive = conn;

   static const char* const kinds[] = { "SimDataBlockEvent", "Sim2DAudioEvent", "Sim3DAudioEvent",
                                        "SetMissionCRCEvent" };
   std::vector<U8> body(data + 1, data + size);
   BitStream stream(body.data(), S32(body.size()));
   for (U32 items = 0; items < 64 && stream.isValid() && stream.getCurPos() < S32(body.size()) * 8; items++)
   {
      const U32 kind = stream.readInt(2);
      if (!stream.isValid() || !NetEventFuzz::readAndProcess(conn, kinds[kind], &stream) || !alive)
         break;
   }
   if (alive)
      NetEventFuzz::finish(conn);
   if (existing && Sim::findObjectById(3) == existing)
      existing->deleteObject();
   for (SimObjectId id = DataBlockObjectIdFirst; id <= DataBlockObjectIdLast; id++)
      if (SimObject* left = Sim::findObjectById(id))
         left->deleteObject();
   return 0;
}
