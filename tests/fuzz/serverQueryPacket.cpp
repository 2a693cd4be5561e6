// Fuzz target of the server-query packet readers, client and server side: a run of datagrams during a master query.
//
// Input: a list of datagrams, each a control byte, a length byte and the bytes. The control byte's
// low two bits choose the source (the master, two servers, a stranger); bit 2 makes the datagram
// believable where randomness would stop a fuzzer: its key becomes the key of the last packet the
// client sent to that source; bit 3 advances time by 300 ms first (before the key is taken), so that the ping, query and
// re-request steps run. Nothing may crash and the server list stays within its bound.
#include <cstring>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "fuzzSupport.h"
#include "platform/platformNet.h"
#include "platform/platformTimer.h"
#include "sim/serverQuery.h"

namespace
{
   /// Remembers the key of the last packet sent to each address.
   class KeyInterface : public DemoNetInterface
   {
   public:
      struct Sent
      {
         NetAddress to;
         U32 key;
      };
      std::vector<Sent> sent;

      bool sendto(const NetAddress* to, const U8* data, U32 size) override
      {
         if (size >= 6)
         {
            U32 key;
            memcpy(&key, data + 2, 4);
            sent.push_back(Sent{ *to, key });
         }
         return true;
      }

      bool lastKey(const NetAddress& to, U32* key) const
      {
         for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (Net::sameAddress(it->to, to))
            {
               *key = it->key;
               return true;
            }
         return false;
      }
   };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static KeyInterface* net = nullptr;
   if (!net)
   {
      Sim::installObjectSystem();
      Sim::init();
      net = new KeyInterface;
      Con::setVariable("Pref::Master0", "1:IP:10.0.0.1:28000");
      Con::setVariable("Pref::Server::Name", "Fuzzed");
   }

   const NetAddress sources[4] = { FuzzSupport::sourceAddress(1), FuzzSupport::sourceAddress(2),
                                   FuzzSupport::sourceAddress(3), FuzzSupport::sourceAddress(4) };
   ServerQuery::reset();
   net->sent.clear();
   Con::executef("queryMasterServer", "0", "any", "any", "0", "255", "16", "1", "0", "0", "0");
   Con::executef("querySingleServer", "IP:10.0.0.2:28000", "0");

   size_t at = 0;
   U8 control;
   PacketEvent event;
   while (FuzzSupport::nextDatagram(data, size, at, control, event))
   {
      const size_t length = event.getDataSize();
      event.sourceAddress = sources[control & 3];
      if (control & 8)
      {
         Platform::advanceTime(300);
         Sim::advanceTime(300);
      }
      U32 key;
      if ((control & 4) && length >= 6 && net->lastKey(event.sourceAddress, &key))
         memcpy(event.data + 2, &key, 4);
      net->processPacketEvent(&event);
   }

   if (ServerQuery::getServerList().size() > ServerQuery::MaxKnownServers + 4)
      FuzzSupport::fail("the server list passed its bound");
   Con::executef("cancelServerQuery");
   return 0;
}
