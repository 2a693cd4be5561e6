// Fuzz target of the demo file reader: a recorded connection played back from a damaged file.
//
// Input: the demo file. It is written into the scratch game directory and played back by a client
// connection that keeps a ghost table, block by block, until the file ends or is refused. Nothing may
// crash, and nothing of the playing connection may outlive it.
#include "console/objects/simBase.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "fuzzSupport.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"

namespace
{
   const U32 MaxBlocks = 20000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initScriptRuns();
   static bool installed = false;
   if (!installed)
   {
      Sim::installObjectSystem();
      FuzzSupport::initTextures();
      installed = true;
   }
   // A playing connection translates the server's strings through the net string table.
   if (!gNetStringTable)
      NetStringTable::create();
   if (size > 1 << 20)
      return 0;

   {
      FileStream file;
      if (!gResourceManager->openFileForWrite(file, "demos/fuzz.rec"))
         FuzzSupport::fail("the scratch demo could not be written");
      file.write(U32(size), data);
   }

   NetConnection* player = new NetConnection;
   if (!player->registerObject())
      FuzzSupport::fail("the connection did not register");
   player->setIsConnectionToServer();
   player->enableGhostReceiving();
   SimObjectPtr<NetConnection> playing = player;
   if (player->replayDemoRecord("demos/fuzz.rec"))
   {
      for (U32 blocks = 0; playing && blocks < MaxBlocks; blocks++)
         playing->processNextBlock();
   }
   if (playing)
      playing->deleteObject();
   FuzzSupport::endScriptRun();
   if (EventQueueEntry::getUsedCount() != 0)
      FuzzSupport::fail("events outlived their connection");
   return 0;
}
