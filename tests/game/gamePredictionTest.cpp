// A client and a server in one process over a local connection: the move globals drive the
// server's control object through the client's moves, the client predicts it, and the two agree;
// also over a lossy, delayed wire. The game block carries the screen effects and the FOV.
#include <gtest/gtest.h>

#include <cmath>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "gameTestObjects.h"
#include "platform/platformTimer.h"
#include "sim/netInterface.h"
#include "support/capturedOutput.h"

namespace
{
   class PredictionTest : public ::testing::TestWithParam<bool>
   {
   protected:
      NetInterface net;
      CapturedOutput output;
      SimObjectPtr<GameConnection> client;
      SimObjectPtr<GameConnection> server;
      TestControlObject* object = nullptr;

      void SetUp() override
      {
         Sim::init();
         MoveManager::reset();
         Con::evaluate(R"(
            function GameConnection::onConnect(%c) { %c.activateGhosting(); }
            function GameConnection::initialControlSet(%c) { $T::initialControl++; }
            $T::initialControl = 0;
         )", false, "test/prediction.cs");
         GameBaseData* data = new GameBaseData;
         ASSERT_TRUE(data->assignDataBlockId() && data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
         object = new TestControlObject;
         object->setDataBlock(data);
         ASSERT_TRUE(object->registerObject());
         Sim::getRootGroup()->addObject(object);

         GameConnection* made = new GameConnection;
         ASSERT_TRUE(made->registerObject());
         client = made;
         ASSERT_STREQ(client->connectLocal(), "");
         server = dynamic_cast<GameConnection*>(Sim::findObject("LocalClientConnection"));
         ASSERT_NE(server, nullptr);
         server->setControlObject(object);
         if (GetParam())
         {
            client->setSimulatedNetParams(0.3f, 100);
            server->setSimulatedNetParams(0.3f, 100);
         }
      }
      void TearDown() override
      {
         if (client)
            client->deleteObject();
         MoveManager::reset();
         Sim::shutdown();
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
      TestControlObject* ghost()
      {
         return client ? dynamic_cast<TestControlObject*>(client->getControlObject()) : nullptr;
      }
   };
}

TEST_P(PredictionTest, MovesDriveTheControlObjectAndPredictionAgrees)
{
   for (U32 t = 0; t < 20000 && !ghost(); t += 16)
      step();
   ASSERT_NE(ghost(), nullptr) << "the client never got its control object\n" << output.all();
   EXPECT_EQ(Con::getIntVariable("T::initialControl"), 1);
   EXPECT_NE(ghost(), object);

   MoveManager::smForwardAction = 1.0f;
   MoveManager::smRightAction = 0.5f;
   for (U32 i = 0; i < 100; i++)
      step();
   MoveManager::smForwardAction = 0.0f;
   MoveManager::smRightAction = 0.0f;
   // Every move reaches the server and is acknowledged.
   for (U32 t = 0; t < 20000 && (client->getMoveQueueSize() != 0 || client->areMovesPending()); t += 16)
      step();
   for (U32 i = 0; i < 40; i++)
      step();

   EXPECT_GT(object->getPosition().y, 40.0f);
   EXPECT_EQ(object->getPosition().x, object->getPosition().y * 0.5f);
   // The prediction ran the same moves: bit-equal positions, and the checksums agree.
   EXPECT_EQ(ghost()->getPosition().y, object->getPosition().y);
   EXPECT_EQ(ghost()->getPosition().x, object->getPosition().x);
   EXPECT_EQ(server->getControlChecksum(), object->getPacketDataChecksum(server));
   EXPECT_GE(ghost()->moves, object->moves);
}

TEST_P(PredictionTest, FovTravelsToTheClientAgainAfterLoss)
{
   for (U32 t = 0; t < 20000 && !ghost(); t += 16)
      step();
   ASSERT_NE(ghost(), nullptr);
   server->setControlCameraFov(200.0f);
   for (U32 i = 0; i < 200; i++)
      step();
   F32 fov = 0.0f;
   ASSERT_TRUE(client->getControlCameraFov(&fov));
   EXPECT_EQ(fov, 179.0f);
   EXPECT_EQ(GameGetCameraFov(), 179.0f);
}

INSTANTIATE_TEST_SUITE_P(Wire, PredictionTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Lossy" : "Clean"; });
