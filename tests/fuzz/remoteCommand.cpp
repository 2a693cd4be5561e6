// Fuzz target of the remote command reader: its argument count and the four kinds of argument.
//
// Input: one byte (bit 0: the receiving side is a client), then command event bodies until the input
// ends or one fails. Indices 0 and 1 of the connection are mapped to a command name and a format.
// Whatever arrives, the called function gets at most 21 arguments of less than 1024 characters.
#include <vector>

#include "netEventFuzz.h"
#include "platform/platformString.h"

namespace
{
   void checkCall(SimObject*, S32 argc, const char** argv)
   {
      if (argc > 22)
         FuzzSupport::fail("more arguments than a command carries");
      for (S32 i = 0; i < argc; i++)
         if (Str::length(argv[i]) >= 1024)
            FuzzSupport::fail("an argument longer than its buffer");
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   NetEventFuzz::init();
   static bool registered = false;
   if (!registered)
   {
      registered = true;
      Con::addCommand(nullptr, "serverCmdFuzz", VoidCallback(checkCall), "", 1, 64);
      Con::addCommand(nullptr, "clientCmdFuzz", VoidCallback(checkCall), "", 1, 64);
   }
   if (size < 1 || size > BitStream::MaxPacketDataSize)
      return 0;

   NetFuzzConnection* conn = NetEventFuzz::makeConnection(data[0] & 1);
   conn->setTranslatesStrings(true);
   const U32 name = gNetStringTable->addString("Fuzz");
   const U32 format = gNetStringTable->addString("%1 and %2 %3 %9 %% %");
   conn->getStringTable()->setReceiveId(0, name);
   conn->getStringTable()->setReceiveId(1, format);
   gNetStringTable->removeString(name);
   gNetStringTable->removeString(format);

   std::vector<U8> body(data + 1, data + size);
   BitStream stream(body.data(), S32(body.size()));
   for (U32 commands = 0; commands < 64 && stream.getCurPos() < S32(body.size()) * 8; commands++)
      if (!NetEventFuzz::readAndProcess(conn, "RemoteCommandEvent", &stream))
         break;
   NetEventFuzz::finish(conn);
   return 0;
}
