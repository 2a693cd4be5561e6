// Fuzz target of the game connection's demo reader: the start block with its datablocks, moves and
// fields, the control and camera ghosts, and the move blocks.
//
// Input: the demo file, played back by a new game connection until it ends or is refused. Nothing
// may crash; a mission file that the demo names is never a path out of the game; no object of the
// playing connection outlives it.
#include <cstring>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "game/gameConnection.h"
#include "netEventFuzz.h"

namespace
{
   const U32 MaxGameBlocks = 20000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   NetEventFuzz::init();
   if (size > 1 << 20)
      return 0;
   {
      FileStream file;
      if (!gResourceManager->openFileForWrite(file, "demos/fuzz.rec"))
         FuzzSupport::fail("the scratch demo could not be written");
      file.write(U32(size), data);
   }
   Con::setVariable("Client::MissionFile", "");

   GameConnection* player = new GameConnection;
   if (!player->registerObject())
      FuzzSupport::fail("the connection did not register");
   SimObjectPtr<GameConnection> playing = player;
   if (player->playDemo("demos/fuzz.rec"))
   {
      const char* mission = Con::getVariable("Client::MissionFile");
      if (mission[0] && (mission[0] == '/' || strstr(mission, "..")))
         FuzzSupport::fail("the demo's mission file is a path out of the game");
      for (U32 blocks = 0; playing && blocks < MaxGameBlocks; blocks++)
         playing->processNextBlock();
   }
   if (playing)
      playing->deleteObject();
   NetConnection::clearLastError();
   for (SimObjectId id = DataBlockObjectIdFirst; id <= DataBlockObjectIdLast; id++)
      if (Sim::findObjectById(id))
         FuzzSupport::fail("a demo's datablock outlived its connection");
   if (EventQueueEntry::getUsedCount() != 0)
      FuzzSupport::fail("events outlived their connection");
   return 0;
}
