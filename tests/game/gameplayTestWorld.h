// A small world for the item, projectile and zone tests: the demo box shape in a scratch folder, a
// floor and walls made of it, and a client connected to the server in the same process.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "demoShapes.h"
#include "dgl/textureManager.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "game/moveManager.h"
#include "game/tsStatic.h"
#include "gameTestObjects.h"
#include "platform/platformTimer.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netConnection.h"
#include "sim/netInterface.h"
#include "support/capturedOutput.h"
#include "support/scratchDirectory.h"
#include "ts/tsShape.h"

namespace gameplayTestWorld
{
   /// The demo box spans -0.5..0.5 in x and y and 0..1 in z. Not under "shapes/": the string table
   /// keeps a name's first spelling, and the creator tree's pixel test, in the same program as the
   /// world editor's tests, draws a group called "Shapes".
   constexpr const char* BoxShape = "boxes/box.dts";

   inline MatrixF placed(const Point3F& position)
   {
      MatrixF mat(true);
      mat.setPosition(position);
      return mat;
   }

   class GameplayWorld : public ::testing::Test
   {
   protected:
      ScratchDirectory scratch;
      CapturedOutput output;
      std::vector<SimObjectPtr<SimObject>> made;
      NetInterface net;
      SimObjectPtr<GameConnection> client;
      SimObjectPtr<GameConnection> server;

      void SetUp() override
      {
         ASSERT_TRUE(scratch.createAndEnter("kavrelGameplay"));
         ResourceManager::create();
         installShapeResources();
         std::unique_ptr<TSShape> box(DemoShapes::make("box"));
         std::vector<char> buffer(4 << 20);
         MemStream out(U32(buffer.size()), buffer.data());
         ASSERT_TRUE(box->write(out));
         ScratchDirectory::writeFile(BoxShape, std::string(buffer.data(), out.getPosition()));
         gResourceManager->setModPaths("shapes");
         // Client copies load their shapes' materials.
         TextureManager::create();
         installSceneGraph();
         Sim::init();
         MoveManager::reset();
         createSceneGraphs();
         NetConnection::clearLastError();
      }
      void TearDown() override
      {
         for (SimObjectPtr<SimObject>& object : made)
            if (object)
               object->deleteObject();
         if (client)
            client->deleteObject();
         MoveManager::reset();
         Sim::shutdown();
         destroySceneGraphs();
         removeSceneGraph();
         TextureManager::preDestroy();
         TextureManager::destroy();
         NetConnection::clearLastError();
         ResourceManager::destroy();
         // The process lists are the program's: left mid-tick, they would tick the next test's world
         // at other steps than it ticks alone.
         gServerProcessList.moveToTickBoundary();
         gClientProcessList.moveToTickBoundary();
      }

      template <class T> T* keep(T* object, const char* name = nullptr)
      {
         EXPECT_TRUE(name ? object->registerObjectWithName(name) : object->registerObject());
         Sim::getRootGroup()->addObject(object);
         made.push_back(object);
         return object;
      }

      template <class T> T* addDataBlock(T* data)
      {
         EXPECT_TRUE(data->assignDataBlockId() && data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
         char error[256] = "";
         EXPECT_TRUE(data->preload(true, error)) << error;
         return data;
      }

      /// The box stretched over [min, max]: a floor or a wall every client sees.
      TSStatic* makeBlock(const Point3F& min, const Point3F& max)
      {
         TSStatic* block = new TSStatic;
         block->setShapeName(BoxShape);
         block->setScale(Point3F(max.x - min.x, max.y - min.y, max.z - min.z));
         block->setTransform(placed(Point3F((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, min.z)));
         return keep(block);
      }

      /// A client joined over a local connection, with a control object for its camera.
      void connect()
      {
         Con::evaluate("function GameConnection::onConnect(%c) { ClientGroup.add(%c); %c.activateGhosting(); }", false,
                       "test/gameplay.cs");
         ShapeBaseData* data = addDataBlock(new ShapeBaseData);
         TestControlObject* eye = new TestControlObject;
         eye->setDataBlock(data);
         keep(eye);
         GameConnection* made = new GameConnection;
         ASSERT_TRUE(made->registerObject());
         client = made;
         ASSERT_STREQ(client->connectLocal(), "");
         server = dynamic_cast<GameConnection*>(Sim::findObject("LocalClientConnection"));
         ASSERT_NE(server, nullptr);
         server->setControlObject(eye);
      }

      void step(U32 ms = 16)
      {
         Platform::advanceTime(ms);
         gameServerProcess(ms);
         net.processServer();
         Sim::advanceTime(ms);
         gameClientProcess(ms);
         net.processClient();
      }

      /// The client's copy of a server object, once ghosted.
      template <class T> T* ghostOf(NetObject* object)
      {
         if (!client || !server)
            return nullptr;
         const S32 index = server->getGhostIndex(object);
         return index < 0 ? nullptr : dynamic_cast<T*>(client->resolveGhost(index));
      }
   };
}
