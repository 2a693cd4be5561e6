// Fuzz target of the game connection's connect request and connect accept readers.
//
// Input: one byte of set-up (bit 0: the server has a join password; bit 1: the rest is a connect
// accept instead), then the bit stream. A request is accepted or refused with a reason (a refusal
// without one would leave the client unanswered); an accepted one keeps at most 16 arguments.
#include <cstring>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "game/gameConnection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   static bool started = false;
   if (!started)
   {
      started = true;
      Sim::installObjectSystem();
      Sim::init();
   }
   if (size == 0 || size > BitStream::MaxPacketDataSize)
      return 0;
   const U8 setup = data[0];
   Con::setVariable("Pref::Server::Password", (setup & 1) ? "sesame" : "");

   U8 buffer[BitStream::MaxPacketDataSize];
   memcpy(buffer, data + 1, size - 1);
   BitStream stream(buffer, S32(size - 1));
   GameConnection* conn = new GameConnection;
   if (!conn->registerObject())
      FuzzSupport::fail("the connection did not register");
   const char* error = nullptr;
   if (setup & 2)
   {
      if (!conn->readConnectAccept(&stream, &error) && !error)
         FuzzSupport::fail("a failed accept without a reason");
   }
   else if (conn->readConnectRequest(&stream, &error))
   {
      if (conn->getConnectArgCount() > GameConnection::MaxConnectArgs)
         FuzzSupport::fail("more connect arguments than allowed");
   }
   else if (!error || !error[0])
      FuzzSupport::fail("a refused request without a reason");
   conn->deleteObject();
   return 0;
}
