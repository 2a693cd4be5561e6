// Fuzz target of the two strike events.
//
// Input: one byte (bit 0: weather lightning's event, else lightning's; bit 1: the receiving side
// is a server), then event bodies until the input ends or one fails. Whatever arrives, ghost
// indices past the ghost table are refused before they are resolved and nothing else happens.
#include <vector>

#include "netEventFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   NetEventFuzz::init();
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;
   const char* className = (data[0] & 1) ? "WeatherLightningStrikeEvent" : "LightningStrikeEvent";
   std::vector<U8> body(data + 1, data + size);
   BitStream stream(body.data(), S32(body.size()));
   NetFuzzConnection* conn = NetEventFuzz::makeConnection(!(data[0] & 2));
   for (U32 items = 0; items < 64 && stream.isValid() && stream.getCurPos() < S32(body.size()) * 8; items++)
      if (!NetEventFuzz::readAndProcess(conn, className, &stream))
         break;
   NetEventFuzz::finish(conn);
   return 0;
}
