// Fuzz target of the game base object's ghost update.
//
// Input: one byte of set-up (bit 0: a GameBaseData with id 3 exists), then ghost updates until the
// input ends, each read into a new ghost that registers when the update gave it a datablock. A
// datablock id that names no GameBaseData is a packet error.
#include <cmath>
#include <vector>

#include "game/gameBase.h"
#include "netEventFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   NetEventFuzz::init();
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;
   GameBaseData* dataBlock = nullptr;
   if (data[0] & 1)
   {
      dataBlock = new GameBaseData;
      if (!dataBlock->registerObjectWithId(3))
         FuzzSupport::fail("the datablock did not register");
   }
   NetFuzzConnection* conn = NetEventFuzz::makeConnection(true);

   std::vector<U8> body(data + 1, data + size);
   BitStream stream(body.data(), S32(body.size()));
   for (U32 items = 0; items < 64 && stream.isValid() && stream.getCurPos() < S32(body.size()) * 8; items++)
   {
      GameBase* ghost = new GameBase;
      ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
      NetConnection::clearLastError();
      ghost->unpackUpdate(conn, &stream);
      const bool failed = NetConnection::getLastError()[0] || !stream.isValid();
      if (!failed)
      {
         const Point3F& scale = ghost->getScale();
         // The scale is taken as sent (no number, 0 or endless); where it divides it is held.
         const Point3F held = SceneObject::invertibleScale(scale);
         for (U32 i = 0; i < 3; i++)
            if (std::isinf(1.0f / held[i]))
               FuzzSupport::fail("a scale whose inverse is endless where it divides");
         if (ghost->getDataBlock() && ghost->getDataBlock() != dataBlock)
            FuzzSupport::fail("a datablock that is no GameBaseData");
      }
      if (!failed && ghost->getDataBlock() && ghost->registerObject())
         ghost->deleteObject();
      else
         delete ghost;
      if (failed)
         break;
   }
   NetConnection::clearLastError();
   NetEventFuzz::finish(conn);
   if (dataBlock)
      dataBlock->deleteObject();
   return 0;
}
