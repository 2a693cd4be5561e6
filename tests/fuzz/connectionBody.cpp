// Fuzz target of the data packet body reader: the rate block, the event section and the ghost section.
//
// Input: one byte choosing the receiving side (bit 0: a connection to a server; bit 1: it keeps a
// ghost table), then the body.
// Reading either succeeds or reports one error; the agreed rate stays inside the preference limits,
// the waiting queue stays bounded and no event outlives the connection.
#include <cstring>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"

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

/// A ghost whose update is a length and that many bytes.
class FuzzGhostObject : public NetObject
{
   typedef NetObject Parent;

public:
   DECLARE_CONOBJECT(FuzzGhostObject);
   void unpackUpdate(NetConnection*, BitStream* stream) override
   {
      U32 count = stream->readInt(4);
      for (U32 i = 0; i < count; i++)
         stream->readInt(8);
   }
};
IMPLEMENT_CO_NETOBJECT_V1(FuzzGhostObject);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::enterScratchDirectory();
   static bool simStarted = false;
   if (!simStarted)
   {
      Sim::installObjectSystem();
      Sim::init();
      // As the program's start-up: remote commands with tagged arguments look their strings up in
      // it, and the ghosts of real classes load their textures.
      NetStringTable::create();
      FuzzSupport::initTextures();
      simStarted = true;
   }
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;

   FuzzConnection* conn = new FuzzConnection;
   if (!conn->registerObject())
      FuzzSupport::fail("the connection did not register");
   if (data[0] & 1)
      conn->setIsConnectionToServer();
   if (data[0] & 2)
      conn->enableGhostReceiving();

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
   U32 ghosts = 0;
   for (S32 i = 0; i < NetConnection::MaxGhostCount; i++)
      ghosts += conn->resolveGhost(i) != nullptr;
   if (ghosts > conn->size())
      FuzzSupport::fail("a ghost in the table is not a member of its connection");
   if (EventQueueEntry::getUsedCount() > 128)
      FuzzSupport::fail("more ordered events wait than sequence numbers exist");
   conn->deleteObject();
   if (EventQueueEntry::getUsedCount() != 0)
      FuzzSupport::fail("events outlived their connection");
   return 0;
}
