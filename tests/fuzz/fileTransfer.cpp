// Fuzz target of the file download readers: file chunks on a client, file requests on a server.
//
// Input: one byte (bit 0: a client receiving chunks, else a server receiving requests), then items
// until the input ends or one fails. On a client each item is a flag and either an announced file
// size (1: 32 bits, as connection message 5 carries it) or a chunk event's body (0); the client
// lacks two files. On a server each item is a request event's body.
// A client never keeps more than it was told to expect; a server answers every request.
#include <vector>

#include "netEventFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   NetEventFuzz::init();
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;

   const bool client = data[0] & 1;
   NetFuzzConnection* conn = NetEventFuzz::makeConnection(client);
   if (client)
   {
      conn->addMissingFile("srv/got/one.png");
      conn->addMissingFile("srv/got/two.wav");
   }
   std::vector<U8> body(data + 1, data + size);
   BitStream stream(body.data(), S32(body.size()));
   for (U32 items = 0; items < 256 && stream.getCurPos() < S32(body.size()) * 8; items++)
   {
      if (!client)
      {
         if (!NetEventFuzz::readAndProcess(conn, "FileDownloadRequestEvent", &stream))
            break;
         continue;
      }
      if (stream.readFlag())
      {
         const U32 announced = stream.readInt(32);
         if (!stream.isValid())
            break;
         NetConnection::clearLastError();
         conn->setDownloadSize(announced);
         const bool failed = NetConnection::getLastError()[0] != 0;
         NetConnection::clearLastError();
         if (failed)
            break;
      }
      else if (!NetEventFuzz::readAndProcess(conn, "FileChunkEvent", &stream))
         break;
   }
   if (conn->getMissingFileCount() > 2)
      FuzzSupport::fail("the client's list of missing files grew");
   NetEventFuzz::finish(conn);
   return 0;
}
