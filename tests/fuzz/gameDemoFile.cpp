// Fuzz target of the game connection's demo reader: the start block with its datablocks, moves and
// fields, the control and camera ghosts, and the move blocks.
//
// Input: the demo file, played back by a new game connection until it ends or is refused. Nothing
// may crash; a mission file that the demo names is never a path out of the game; no object of the
// playing connection outlives it.
//
// The target has what the program starts with for a played demo: bitmaps, shapes, interiors and
// terrains as resources, the texture manager (without a GL context it keeps bitmaps only), and the
// demo's built content under its mod paths, so that a real recording's datablocks preload and its
// ghosts are played (the seed is a recording of the demo's flight, cut short). The content folder
// is KAVREL_FUZZ_CONTENT, else the build's own.
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "collision/containerCollision.h"
#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/fileStream.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/materialList.h"
#include "dgl/textureManager.h"
#include "game/gameConnection.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorRes.h"
#include "netEventFuzz.h"
#include "sceneGraph/sceneGraph.h"
#include "terrain/terrainInstall.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace
{
   const U32 MaxGameBlocks = 20000;

   void initGameResources()
   {
      static bool done = false;
      if (done)
         return;
      done = true;
      NetEventFuzz::init();
      if (!FrameAllocator::isInitialized())
         FrameAllocator::init(3 * 1024 * 1024);
      installBitmapResources();
      installMaterialListResource();
      if (!TextureManager::isCreated())
         TextureManager::create();
      installShapeResources();
      TSShapeInstance::init();
      installContainerCollision();
      installSceneGraph();
      installTerrain();
      installInteriorResource();
      installInteriorInstance();
      // The light-map manager's entries outlive every input, as in the program until its shutdown;
      // let go of them at exit so the leak checker sees none.
      std::atexit(InteriorLMManager::destroy);

      // The scratch game folder (the working directory) gets a copy of the built content as the
      // program's run folder has it, content/ and common/ beside the target's own srv/ (copies: the
      // file scan follows no symbolic link).
      const char* given = std::getenv("KAVREL_FUZZ_CONTENT");
      const std::filesystem::path content =
         given ? std::filesystem::path(given) : std::filesystem::path(KAVREL_BINARY_DIR) / "content";
      std::error_code error;
      if (std::filesystem::is_directory(content / "shapes", error))
      {
         const auto recursive = std::filesystem::copy_options::recursive;
         std::filesystem::copy(content, "content", recursive, error);
         std::filesystem::copy(content / "common", "common", recursive, error);
         gResourceManager->setModPaths("srv;content;common");
      }
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   initGameResources();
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
