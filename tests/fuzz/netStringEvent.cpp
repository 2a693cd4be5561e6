// Fuzz target of the tagged-string readers: the string mapping event and a packed string handle.
//
// Input: one byte (bit 0: the connection maps strings before the first item), then items until the
// input ends: a flag, then a mapping event's body (1) or a packed string handle (0).
// Every index the peer mapped names a live string, and once the handles and the connection are gone
// no string is left in the table.
#include <vector>

#include "netEventFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   NetEventFuzz::init();
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;

   NetFuzzConnection* conn = NetEventFuzz::makeConnection(true);
   if (data[0] & 1)
      conn->setTranslatesStrings(true);
   std::vector<U8> body(data + 1, data + size);
   BitStream stream(body.data(), S32(body.size()));
   {
      std::vector<NetStringHandle> handles;
      for (U32 items = 0; items < 256 && stream.isValid() && stream.getCurPos() < S32(body.size()) * 8; items++)
      {
         if (stream.readFlag())
         {
            if (!NetEventFuzz::readAndProcess(conn, "NetStringEvent", &stream))
               break;
         }
         else
            handles.push_back(conn->unpackNetStringHandle(&stream));
         if (stream.getCurPos() > S32(body.size()) * 8 && stream.isValid())
            FuzzSupport::fail("read past the input without an error");
      }
      if (ConnectionStringTable* table = conn->getStringTable())
         for (U32 i = 0; i < ConnectionStringTable::EntryCount; i++)
            if (table->getReceiveId(i) && !gNetStringTable->lookupString(table->getReceiveId(i)))
               FuzzSupport::fail("a mapped index names no string");
   }
   NetEventFuzz::finish(conn);
   for (U32 id = 1; id < gNetStringTable->getCapacity(); id++)
      if (gNetStringTable->isValidId(id))
         FuzzSupport::fail("a string outlived its holders");
   return 0;
}
