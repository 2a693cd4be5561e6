// The smallest event, ghosted object and connection, for exercising connections from scripts.
#include <cstring>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "platform/conOutput.h"
#include "sim/netConnection.h"

namespace
{
   /// Received text is printed escaped (up to four bytes for one): a peer's bytes must not drive
   /// the operator's terminal.
   constexpr U32 PeerTextShownSize = 4 * 256;
}

/// A text message sent over a connection.
class SimpleMessageEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   explicit SimpleMessageEvent(const char* message = nullptr)
   {
      mMessage[0] = 0;
      if (message)
      {
         strncpy(mMessage, message, MaxMessage);
         mMessage[MaxMessage] = 0;
      }
   }
   DECLARE_CONOBJECT(SimpleMessageEvent);

   void pack(NetConnection*, BitStream* stream) override { stream->writeString(mMessage); }
   void unpack(NetConnection*, BitStream* stream) override { stream->readString(mMessage); }
   void process(NetConnection* conn) override
   {
      char shown[PeerTextShownSize];
      Con::printf("RMSG %d  %s", conn->getId(), Con::escapeControlChars(shown, sizeof(shown), mMessage));
   }

private:
   enum
   {
      MaxMessage = 255
   };
   char mMessage[MaxMessage + 1];
};
IMPLEMENT_CO_NETEVENT_V1(SimpleMessageEvent);

/// A ghosted object whose only state is a message.
class SimpleNetObject : public NetObject
{
   typedef NetObject Parent;

public:
   enum
   {
      MessageBit = BIT(1)
   };

   SimpleNetObject()
   {
      mNetFlags |= Ghostable | ScopeAlways;
      strcpy(mMessage, "Hello World!");
   }
   DECLARE_CONOBJECT(SimpleNetObject);

   void setMessage(const char* message)
   {
      strncpy(mMessage, message, MaxMessage);
      mMessage[MaxMessage] = 0;
      markDirty(MessageBit);
   }
   U32 packUpdate(NetConnection*, U32, BitStream* stream) override
   {
      stream->writeString(mMessage);
      return 0;
   }
   void unpackUpdate(NetConnection*, BitStream* stream) override
   {
      stream->readString(mMessage);
      char shown[PeerTextShownSize];
      Con::printf("Got message: %s", Con::escapeControlChars(shown, sizeof(shown), mMessage));
   }

private:
   enum
   {
      MaxMessage = 255
   };
   char mMessage[MaxMessage + 1];
};
IMPLEMENT_CO_NETOBJECT_V1(SimpleNetObject);

/// A connection two programs can open between them without the game's own connection class: the
/// accepting end ghosts objects to the initiator. A peer may create it by name
/// only while "$SimpleNetConnection::allowRemote" is true, so that a game server never accepts it in
/// place of the game's connection (which checks what the game needs of a client).
class SimpleNetConnection : public NetConnection
{
   typedef NetConnection Parent;

public:
   DECLARE_CONOBJECT(SimpleNetConnection);

   bool canRemoteCreate() override { return Con::getBoolVariable("$SimpleNetConnection::allowRemote"); }
   void onConnectionEstablished(bool isInitiator) override
   {
      if (isInitiator)
         enableGhostReceiving();
      else
         enableGhostSending();
      Con::executef(this, "onEstablished", isInitiator ? "1" : "0");
   }
   void connectionError(const char* text) override { Con::errorf("SimpleNetConnection %d: %s", getId(), text); }
   void onDisconnect(const char* reason) override { Con::executef(this, "onDropped", reason); }
   void onTimedOut() override { Con::executef(this, "onDropped", "timed out"); }
   void onConnectionRejected(const char* reason) override { Con::executef(this, "onDropped", reason); }
   void onConnectTimedOut() override { Con::executef(this, "onDropped", "connect timed out"); }
};
IMPLEMENT_CONOBJECT(SimpleNetConnection);

ConsoleFunction(msg, void, 3, 3,
                "(NetConnection id, string message)Send a SimpleNetObject message to the specified connection.")
{
   NetConnection* conn = dynamic_cast<NetConnection*>(Sim::findObject(argv[1]));
   if (conn)
      conn->postNetEvent(new SimpleMessageEvent(argv[2]));
}

ConsoleMethod(SimpleNetObject, setMessage, void, 3, 3, "(string msg)")
{
   object->setMessage(argv[2]);
}
