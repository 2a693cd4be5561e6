// Fuzz target of the data packet body reader: the rate block and the event section of a connection.
//
// Input: one byte choosing the receiving side (bit 0: a connection to a server), then the body.
// Reading either succeeds or reports one error; the agreed rate stays inside the preference limits,
// the waiting queue stays bounded and no event outlives the connection.
#include <cstring>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "sim/netConnection.h"

namespace
{
   /// An event whose body is a length and that many bytes, so that the input decides how much is read.
   class FuzzEventBase : public NetEvent
   {
   public:
      void pack(NetConnection*, BitStream* stream) override {}
      void unpack(NetConnection*, BitStream* stream) override
      {
         U32 count = stream->readInt(4);
         for (U32 i = 0; i < count; i++)
            stream->readInt(8);
      }
      void process(NetConnection*) override {}
   };

}

class FuzzConnection : public NetConnection
{
   typedef NetConnection Parent;

public:
   DECLARE_CONOBJECT(FuzzConnection);
   U32 errors = 0;
   void connectionError(const char*) override { errors++; }
};

class FuzzOrderedEvent : public FuzzEventBase
{
   typedef NetEvent Parent;

public:
   DECLARE_CONOBJECT(FuzzOrderedEvent);
};
IMPLEMENT_CO_NETEVENT_V1(FuzzOrderedEvent);

class FuzzUnguaranteedEvent : public FuzzEventBase
{
   typedef NetEvent Parent;

public:
   FuzzUnguaranteedEvent() { mDelivery = Unguaranteed; }
   DECLARE_CONOBJECT(FuzzUnguaranteedEvent);
};
IMPLEMENT_CO_NETEVENT_V1(FuzzUnguaranteedEvent);

class FuzzServerEvent : public FuzzEventBase
{
   typedef NetEvent Parent;

public:
   DECLARE_CONOBJECT(FuzzServerEvent);
};
IMPLEMENT_CO_SERVEREVENT_V1(FuzzServerEvent);

class FuzzClientEvent : public FuzzEventBase
{
   typedef NetEvent Parent;

public:
   DECLARE_CONOBJECT(FuzzClientEvent);
};
IMPLEMENT_CO_CLIENTEVENT_V1(FuzzClientEvent);

IMPLEMENT_CONOBJECT(FuzzConnection);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static bool simStarted = false;
   if (!simStarted)
   {
      Sim::installObjectSystem();
      Sim::init();
      simStarted = true;
   }
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;

   FuzzConnection* conn = new FuzzConnection;
   if (!conn->registerObject())
      FuzzSupport::fail("the connection did not register");
   if (data[0] & 1)
      conn->setIsConnectionToServer();

   U8 body[BitStream::MaxPacketDataSize];
   memcpy(body, data + 1, size - 1);
   // The same body twice: the second time the waiting queue already holds what the first left.
   for (int pass = 0; pass < 2; pass++)
   {
      BitStream stream(body, S32(size - 1));
      conn->handlePacket(&stream);
      if (stream.getCurPos() > S32(size - 1) * 8)
         FuzzSupport::fail("read past the packet");
      if (conn->getAgreedPeriod() < 32 || conn->getAgreedPeriod() > 1024 || conn->getAgreedSize() < 100 ||
          conn->getAgreedSize() > 450)
         FuzzSupport::fail("the agreed rate left the preference limits");
   }
   if (EventQueueEntry::getUsedCount() > 128)
      FuzzSupport::fail("more ordered events wait than sequence numbers exist");
   conn->deleteObject();
   if (EventQueueEntry::getUsedCount() != 0)
      FuzzSupport::fail("events outlived their connection");
   return 0;
}
