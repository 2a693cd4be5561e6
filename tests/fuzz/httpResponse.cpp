// Fuzz target of the HTTP response reader: status line, headers, chunk sizes and body lines, in receive events of any size.
//
// Input: a list of pieces, each a length byte and the bytes, delivered as one receive event each to
// an HTTP object that has just sent its request. Nothing may crash, and a refused response leaves
// the object without a socket.
#include <cstring>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "fuzzSupport.h"
#include "sim/httpObject.h"

namespace
{
   // A tag no descriptor has, so that closing it touches nothing.
   const NetSocket FakeTag = 1000000;

   /// Holds a connection as if it had been accepted.
   class FuzzHttpObject : public HTTPObject
   {
   public:
      void adopt(NetSocket tag)
      {
         setSocketTag(tag);
         mLinkState = Connected;
      }
   };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static bool started = false;
   if (!started)
   {
      Sim::installObjectSystem();
      Sim::init();
      started = true;
   }

   FuzzHttpObject* object = new FuzzHttpObject;
   if (!object->registerObject())
      FuzzSupport::fail("the HTTP object did not register");
   object->adopt(FakeTag);
   SimObjectPtr<HTTPObject> alive = object;

   size_t at = 0;
   while (at < size && alive)
   {
      const size_t length = data[at++];
      const size_t piece = length < size - at ? length : size - at;
      TcpReceiveEvent event;
      event.tag = U32(FakeTag);
      memcpy(event.data, data + at, piece);
      event.size = U16(TcpReceiveEvent::HeaderSize + piece);
      at += piece;
      TCPObject::processReceiveEvent(&event);
   }
   if (alive)
   {
      TcpNotifyEvent closed;
      closed.state = TcpNotifyEvent::Disconnected;
      closed.tag = U32(FakeTag);
      TCPObject::processNotifyEvent(&closed);
      if (alive->getSocketTag() != InvalidSocket)
         FuzzSupport::fail("the object kept its socket after the peer closed");
      alive->deleteObject();
   }
   return 0;
}
