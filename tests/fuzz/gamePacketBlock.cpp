// Fuzz target of the game block at the start of every game connection packet, both ways.
//
// Input: one byte of set-up (bit 0: the client's reader of a server packet, else the server's
// reader of a client packet; bit 1: the reader has a control object), then the packet body. The
// server keeps at most a bounded move queue; an unresolved control or camera ghost is an error.
#include <vector>

#include "game/gameBase.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "netEventFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   NetEventFuzz::init();
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;
   const bool client = data[0] & 1;

   static ShapeBaseData* dataBlock = nullptr;
   if (!dataBlock)
   {
      dataBlock = new ShapeBaseData;
      if (!dataBlock->registerObject())
         FuzzSupport::fail("the datablock did not register");
   }
   GameConnection* conn = new GameConnection;
   if (!conn->registerObject())
      FuzzSupport::fail("the connection did not register");
   ShapeBase* control = nullptr;
   if (client)
   {
      conn->setIsConnectionToServer();
      conn->enableGhostReceiving();
   }
   else
      conn->enableGhostSending();
   if (data[0] & 2)
   {
      control = new ShapeBase;
      control->setDataBlock(dataBlock);
      if (!control->registerObject())
         FuzzSupport::fail("the control object did not register");
      conn->setControlObject(control);
   }

   std::vector<U8> body(data + 1, data + size);
   BitStream stream(body.data(), S32(body.size()));
   NetConnection::clearLastError();
   conn->readPacket(&stream);
   if (!client && conn->getMoveQueueSize() > GameConnection::MaxQueuedMoves + GameConnection::MaxMoveCount)
      FuzzSupport::fail("the server's move queue grew past its bound");
   if (client && conn->getControlObject() && conn->getControlObject() != control &&
       !conn->getControlObject()->isGhost())
      FuzzSupport::fail("a control object that is no ghost");
   NetConnection::clearLastError();
   NetEventFuzz::finish(conn);
   if (control)
      control->deleteObject();
   return 0;
}
