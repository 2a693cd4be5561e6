// Fuzz target of the handshake and datagram router: a run of datagrams from four addresses.
//
// Input: a list of datagrams, each a byte choosing the source address (low two bits), a length byte
// and the bytes. One client attempt to the first address is pending, so that responses have
// something to match. Bit 2 of the choice byte makes the datagram believable where randomness
// would stop a fuzzer: a response (30, 34, 36) gets the attempt's sequence, a connect request (32)
// the digest the server computes for its source and sequence. Nothing may crash, no more
// connections may exist than addresses, and no attempt may outlive its connection.
#include <cstring>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "fuzzSupport.h"
#include "platform/platformNet.h"
#include "sim/netConnection.h"
#include "sim/netInterface.h"

class FuzzHandshakeConnection : public NetConnection
{
   typedef NetConnection Parent;

public:
   DECLARE_CONOBJECT(FuzzHandshakeConnection);
   bool canRemoteCreate() override { return true; }
};
IMPLEMENT_CONOBJECT(FuzzHandshakeConnection);

namespace
{
   class QuietInterface : public NetInterface
   {
   public:
      bool sendto(const NetAddress*, const U8*, U32) override { return true; }
   };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static QuietInterface* net = nullptr;
   if (!net)
   {
      Sim::installObjectSystem();
      Sim::init();
      net = new QuietInterface;
   }

   const NetAddress sources[4] = { FuzzSupport::sourceAddress(1), FuzzSupport::sourceAddress(2),
                                   FuzzSupport::sourceAddress(3), FuzzSupport::sourceAddress(4) };
   FuzzHandshakeConnection* attempt = new FuzzHandshakeConnection;
   if (!attempt->registerObject())
      FuzzSupport::fail("the connection did not register");
   SimObjectPtr<FuzzHandshakeConnection> pending = attempt;
   attempt->connect(&sources[0]);

   size_t at = 0;
   U8 control;
   PacketEvent event;
   while (FuzzSupport::nextDatagram(data, size, at, control, event))
   {
      const size_t length = event.getDataSize();
      event.sourceAddress = sources[control & 3];
      if ((control & 4) && length >= 5)
      {
         const U8 type = event.data[0];
         U32 sequence = pending ? pending->getConnectSequence() : 0;
         if (type == NetInterface::ConnectRequest)
            memcpy(&sequence, event.data + 1, 4);
         else
            memcpy(event.data + 1, &sequence, 4);
         if (type == NetInterface::ConnectRequest && length >= 21)
         {
            U32 digest[4];
            net->computeChallengeDigest(&event.sourceAddress, sequence, digest);
            memcpy(event.data + 5, digest, sizeof(digest));
         }
      }
      net->processPacketEvent(&event);
   }

   U32 connections = 0;
   for (NetConnection* conn = NetConnection::getConnectionList(); conn; conn = conn->getNext())
      connections++;
   if (connections > 4)
      FuzzSupport::fail("more connections than addresses");
   // Leave nothing for the next input.
   while (NetConnection* conn = NetConnection::getConnectionList())
      conn->deleteObject();
   if (pending)
      pending->deleteObject();
   if (net->getPendingCount() != 0)
      FuzzSupport::fail("an attempt outlived its connection");
   return 0;
}
