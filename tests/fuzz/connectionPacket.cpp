// Fuzz target of the connection packet reader: a run of received packets against one protocol end.
//
// Input: a list of packets, each a length byte and that many bytes. Before each packet the end sends
// one data packet, so that acknowledgements have something to settle. Every sent packet is settled
// at most once and in order, the counters never go backwards and nothing reads past a packet.
#include <vector>

#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "sim/connectionProtocol.h"

namespace
{
   class FuzzEnd : public ConnectionProtocol
   {
   public:
      U32 sent = 0;
      U32 settled = 0;

      bool sendPacket(BitStream*) override { return true; }
      void keepAlive() override {}
      void handleConnectionEstablished() override {}
      void handleNotify(bool) override
      {
         if (++settled > sent)
            FuzzSupport::fail("a packet was settled that was never sent");
      }
      void handlePacket(BitStream* stream) override { stream->readInt(32); }

      void sendData()
      {
         if (windowFull())
            return;
         U8 buffer[16];
         BitStream stream(buffer, sizeof(buffer));
         buildSendPacketHeader(&stream, DataPacket);
         sent++;
      }
   };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initCore();
   FuzzEnd end;
   size_t at = 0;
   while (at < size)
   {
      const size_t length = data[at++];
      if (length > size - at)
         break;
      std::vector<U8> packet(data + at, data + at + length);
      at += length;
      end.sendData();
      const U32 inSeqBefore = end.getInSeq();
      BitStream stream(packet.data(), S32(packet.size()));
      end.processRawPacket(&stream);
      if (end.getInSeq() < inSeqBefore)
         FuzzSupport::fail("the received sequence went backwards");
      if (stream.getCurPos() > S32(packet.size() * 8))
         FuzzSupport::fail("read past the packet");
   }
   return 0;
}
