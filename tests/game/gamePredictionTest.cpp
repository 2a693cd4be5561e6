// A client and a server in one process over a local connection: the move globals drive the
// server's control object through the client's moves, the client predicts it, and the two agree;
// also over a lossy, delayed wire. The game block carries the screen effects and the FOV.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/gameConnection.h"
#include "game/gameFunctions.h"
#include "game/gameProcess.h"
#include "gameTestObjects.h"
#include "platform/platformTimer.h"
#include "sim/netInterface.h"
#include "sim/netStringTable.h"
#include "support/capturedOutput.h"
#include "support/scratchDirectory.h"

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
      F32 fovBefore = 90.0f;

      void SetUp() override
      {
         // The field of view the client is sent is the process's: the tests after these keep theirs.
         fovBefore = GameGetCameraFov();
         Sim::init();
         MoveManager::reset();
         Con::evaluate(R"(
            function GameConnection::onConnect(%c) { %c.activateGhosting(); }
            function GameConnection::initialControlSet(%c) { $T::initialControl++; }
            $T::initialControl = 0;
         )",
                       false, "test/prediction.cs");
         ShapeBaseData* data = new ShapeBaseData;
         // The connection's own FOV limits, not a shape's, are what these tests watch.
         data->cameraMinFov = 1.0f;
         data->cameraMaxFov = 179.0f;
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
         GameSetCameraFov(fovBefore);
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

   const U32 ranBefore = ghost()->moves;
   MoveManager::smForwardAction = 1.0f;
   MoveManager::smRightAction = 0.5f;
   for (U32 i = 0; i < 100; i++)
      step();
   MoveManager::smForwardAction = 0.0f;
   MoveManager::smRightAction = 0.0f;
   // The client ran a move of its own every tick of the input (100 steps of 16 ms are 50 ticks), and
   // again those the server's corrections sent it back over. The moves it made before it had its
   // control object reach the server but have nothing to run on here, so the server's count is no
   // bound: how many there were depends on where the clocks stood.
   EXPECT_GE(ghost()->moves - ranBefore, 50u);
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

TEST_P(PredictionTest, FovUnderFarShapeLimitsTravelsClamped)
{
   for (U32 t = 0; t < 20000 && !ghost(); t += 16)
      step();
   ASSERT_NE(ghost(), nullptr);
   ASSERT_EQ(ghost()->getDataBlock(), object->getDataBlock()); // one process: one datablock
   ShapeBaseData* data = static_cast<ShapeBaseData*>(object->getDataBlock());
   const F32 inf = std::numeric_limits<F32>::infinity();
   // The shape's own limits hold its FOV however far they are; the wire carries it as 1..179.
   const struct
   {
      F32 limit, sent;
   } cases[] = { { 2e18f, 179.0f }, { -2e18f, 1.0f }, { inf, 179.0f }, { -inf, 1.0f } };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.limit);
      data->cameraMinFov = data->cameraMaxFov = c.limit;
      server->setControlCameraFov(90.0f);
      for (U32 i = 0; i < 200; i++)
         step();
      F32 fov = 0.0f;
      ASSERT_TRUE(server->getControlCameraFov(&fov));
      EXPECT_EQ(fov, c.limit);
      ASSERT_TRUE(client->getControlCameraFov(&fov));
      EXPECT_EQ(fov, c.limit);
      EXPECT_EQ(GameGetCameraFov(), c.sent);
      // The view's own frame: the FOV it asks for is out of the shape's limits, so it takes theirs.
      GameUpdateCameraFov();
      EXPECT_EQ(GameGetCameraFov(), c.limit);
   }
}

INSTANTIATE_TEST_SUITE_P(Wire, PredictionTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Lossy" : "Clean"; });

namespace
{
   class DataBlockTransmissionTest : public PredictionTest
   {
   };
}

TEST_P(DataBlockTransmissionTest, FortyChainedDatablocksArriveInOrderWithProgress)
{
   Con::evaluate(R"(
      for (%i = 0; %i < 40; %i++)
         eval("datablock GameBaseData(Chained" @ %i @ ") { category = \"c" @ %i @ "\"; };");
      function onDataBlockObjectReceived(%index, %total) { $T::progress = $T::progress @ %index @ "/" @ %total @ " "; }
      function GameConnection::onDataBlocksDone(%c, %sequence) { $T::done = $T::done @ %sequence @ " "; }
      $T::progress = "";
      $T::done = "";
   )",
                 false, "test/datablocks.cs");
   const U32 total = Sim::getDataBlockGroup()->size();
   ASSERT_GE(total, 41u);

   const U32 before = server->getUnackedEventCount();
   server->transmitDataBlocks(7);
   // Sixteen go out at once; each delivery sends the one sixteen places on.
   EXPECT_EQ(server->getUnackedEventCount() - before, 16u);
   for (U32 t = 0; t < 30000 && !Con::getVariable("T::done")[0]; t += 16)
      step();
   EXPECT_STREQ(Con::getVariable("T::done"), "7 ");
   std::string expected;
   for (U32 i = 0; i < total; i++)
      expected += std::to_string(i) + "/" + std::to_string(total) + " ";
   EXPECT_EQ(Con::getVariable("T::progress"), expected);
   EXPECT_EQ(client->getDataBlockSequence(), 7u);

   // A second transmission finds every key held: done at once, no datablock sent.
   Con::setVariable("T::progress", "");
   const U32 idle = server->getUnackedEventCount();
   server->transmitDataBlocks(8);
   EXPECT_EQ(server->getUnackedEventCount() - idle, 1u); // the "all sent" message alone
   for (U32 t = 0; t < 30000 && strcmp(Con::getVariable("T::done"), "7 8 ") != 0; t += 16)
      step();
   EXPECT_STREQ(Con::getVariable("T::done"), "7 8 ");
   EXPECT_STREQ(Con::getVariable("T::progress"), "");
}

INSTANTIATE_TEST_SUITE_P(Wire, DataBlockTransmissionTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Lossy" : "Clean"; });

namespace
{
   class DemoTest : public PredictionTest
   {
   };
}

TEST_P(DemoTest, ARecordedClientReplaysTheSameMoves)
{
   ScratchDirectory scratch;
   ASSERT_TRUE(scratch.createAndEnter("kavrelGameDemo"));
   ResourceManager::create();
   const bool ownStrings = !gNetStringTable;
   if (ownStrings)
      NetStringTable::create();
   Con::evaluate("function demoPlaybackComplete() { $T::demoDone++; } $T::demoDone = 0;", false, nullptr);

   for (U32 t = 0; t < 20000 && !ghost(); t += 16)
      step();
   ASSERT_NE(ghost(), nullptr);
   client->setDataField(gStringTable->insert("demoPlayer"), nullptr, "Player 1");
   ASSERT_TRUE(client->startDemoRecord("demos/game.rec"));
   for (U32 i = 0; i < 120; i++)
   {
      MoveManager::smForwardAction = i < 60 ? 1.0f : 0.0f;
      MoveManager::smTriggerCount[0] = S32(i / 10);
      step();
   }
   client->stopRecording();
   MoveManager::reset();
   const F32 liveEnd = ghost()->getPosition().y;
   const U32 liveTriggers = ghost()->triggers;
   client->deleteObject();
   step();

   // A second connection plays the file back: the same moves drive the same prediction.
   GameConnection* player = new GameConnection;
   ASSERT_TRUE(player->registerObject());
   SimObjectPtr<GameConnection> playing = player;
   ASSERT_TRUE(player->playDemo("demos/game.rec"));
   EXPECT_STREQ(player->getDataField(gStringTable->insert("demoPlayer"), nullptr), "Player 1");
   F32 playedEnd = 0.0f;
   U32 playedTriggers = 0;
   for (U32 t = 0; t < 20000 && playing; t += 16)
   {
      if (TestControlObject* control = dynamic_cast<TestControlObject*>(playing->getControlObject()))
      {
         playedEnd = control->getPosition().y;
         playedTriggers = control->triggers;
      }
      step();
   }
   EXPECT_FALSE(playing);
   step();
   EXPECT_EQ(Con::getIntVariable("T::demoDone"), 1);
   EXPECT_EQ(playedEnd, liveEnd);
   EXPECT_GE(playedTriggers, 1u);
   EXPECT_LE(playedTriggers, liveTriggers);

   // A file that cannot be played: false, the connection goes, and the line names the file as given
   // (the name is not expanded for playing).
   for (const char* name : { "demos/none.rec", "./demos/none.rec", "~/demos/none.rec" })
   {
      SCOPED_TRACE(name);
      output.clear();
      GameConnection* none = new GameConnection;
      ASSERT_TRUE(none->registerObject());
      SimObjectPtr<GameConnection> refused = none;
      EXPECT_FALSE(none->playDemo(name));
      EXPECT_FALSE(refused);
      EXPECT_TRUE(output.contains(std::string("Unable to open demo file ") + name + ".")) << output.all();
   }

   // Cut one byte into the header of a block halfway through: it plays to there and ends as a lost
   // connection that says why, not as a playback complete.
   Stream* recorded = gResourceManager->openStream("demos/game.rec");
   ASSERT_NE(recorded, nullptr);
   std::vector<U8> bytes(recorded->getStreamSize());
   ASSERT_TRUE(recorded->read(U32(bytes.size()), bytes.data()));
   gResourceManager->closeStream(recorded);
   std::vector<U32> blocks;
   U32 at = 0;
   std::memcpy(&at, bytes.data() + 4, 4);
   for (at += 8; at + 2 <= bytes.size(); at += 2 + ((bytes[at] | bytes[at + 1] << 8) & 0xFFF))
      blocks.push_back(at);
   ASSERT_GT(blocks.size(), 4u);
   FileStream cut;
   ASSERT_TRUE(gResourceManager->openFileForWrite(cut, "demos/cut.rec"));
   ASSERT_TRUE(cut.write(blocks[blocks.size() / 2] + 1, bytes.data()));
   cut.close();
   Con::evaluate("function GameConnection::onConnectionDropped(%c, %r) { $T::dropped = %r; } $T::dropped = \"\";",
                 false, nullptr);
   GameConnection* cutPlayer = new GameConnection;
   ASSERT_TRUE(cutPlayer->registerObject());
   playing = cutPlayer;
   ASSERT_TRUE(cutPlayer->playDemo("demos/cut.rec"));
   for (U32 t = 0; t < 20000 && playing; t += 16)
      step();
   EXPECT_FALSE(playing);
   step();
   EXPECT_STREQ(Con::getVariable("T::dropped"), "it is cut short inside a block header");
   EXPECT_TRUE(output.contains("Connection with server lost."));
   EXPECT_EQ(Con::getIntVariable("T::demoDone"), 1);
   ResourceManager::destroy();
   if (ownStrings)
      NetStringTable::destroy();
}

// A demo plays whatever protocol version its file gives, which the connection keeps, and its mission
// name is taken whatever characters it holds; only a name that leads out of the game's folder is refused.
TEST_P(DemoTest, ADemoOfAnyVersionPlaysAndItsMissionNameStandsUnlessItLeavesTheGame)
{
   ScratchDirectory scratch;
   ASSERT_TRUE(scratch.createAndEnter("kavrelGameDemoHeader"));
   ResourceManager::create();
   const bool ownStrings = !gNetStringTable;
   if (ownStrings)
      NetStringTable::create();
   Con::evaluate("function demoPlaybackComplete() {}", false, nullptr);
   for (U32 t = 0; t < 20000 && !ghost(); t += 16)
      step();
   ASSERT_NE(ghost(), nullptr);

   struct Case
   {
      const char* mission;
      U32 version;
      bool plays;
   };
   const Case cases[] = {
      { "missions/Dunes (night).mis", 12, true },
      { "missions/valley.mis", 11, true },
      { "missions/valley.mis", 13, true },
      { "", 12, true },
      { "../outside.mis", 12, false },
      { "/tmp/outside.mis", 12, false },
   };
   const U32 count = sizeof(cases) / sizeof(cases[0]);
   for (U32 i = 0; i < count; i++)
   {
      Con::setVariable("Client::MissionFile", cases[i].mission);
      const std::string name = "demos/header" + std::to_string(i) + ".rec";
      ASSERT_TRUE(client->startDemoRecord(name.c_str()));
      for (U32 s = 0; s < 10; s++)
         step();
      client->stopRecording();
      Stream* recorded = gResourceManager->openStream(name.c_str());
      ASSERT_NE(recorded, nullptr);
      std::vector<U8> bytes(recorded->getStreamSize());
      ASSERT_TRUE(recorded->read(U32(bytes.size()), bytes.data()));
      gResourceManager->closeStream(recorded);
      for (U32 b = 0; b < 4; b++)
         bytes[b] = U8(cases[i].version >> (8 * b));
      FileStream file;
      ASSERT_TRUE(gResourceManager->openFileForWrite(file, name.c_str()));
      ASSERT_TRUE(file.write(U32(bytes.size()), bytes.data()));
      file.close();
   }
   client->deleteObject();
   step();

   for (U32 i = 0; i < count; i++)
   {
      SCOPED_TRACE(cases[i].mission);
      SCOPED_TRACE(cases[i].version);
      Con::setVariable("Client::MissionFile", "before");
      output.clear();
      GameConnection* player = new GameConnection;
      ASSERT_TRUE(player->registerObject());
      SimObjectPtr<GameConnection> playing = player;
      const std::string name = "demos/header" + std::to_string(i) + ".rec";
      EXPECT_EQ(player->playDemo(name.c_str()), cases[i].plays) << output.all();
      if (cases[i].plays)
      {
         EXPECT_EQ(playing->getPeerVersion(), cases[i].version);
         EXPECT_STREQ(Con::getVariable("Client::MissionFile"), cases[i].mission);
         EXPECT_EQ(output.all().find("readDemoHeader"), std::string::npos) << output.all();
         playing->deleteObject();
      }
      else
      {
         EXPECT_FALSE(playing);
         EXPECT_STREQ(Con::getVariable("Client::MissionFile"), "before");
         // The refusal is the one line that names the file, and nothing more.
         EXPECT_TRUE(output.contains("Unable to open demo file " + name + ".")) << output.all();
         EXPECT_EQ(output.all().find("cannot be played"), std::string::npos) << output.all();
         EXPECT_EQ(output.all().find("readDemoHeader"), std::string::npos) << output.all();
      }
      step();
   }
   ResourceManager::destroy();
   if (ownStrings)
      NetStringTable::destroy();
}

// Every field of the recording connection whose name begins with "demo" comes back on the playing one,
// whatever follows the prefix and however many there are.
TEST_P(DemoTest, EveryDemoFieldOfTheRecordingIsSetOnThePlayingConnection)
{
   ScratchDirectory scratch;
   ASSERT_TRUE(scratch.createAndEnter("kavrelGameDemoFields"));
   ResourceManager::create();
   const bool ownStrings = !gNetStringTable;
   if (ownStrings)
      NetStringTable::create();
   Con::evaluate("function demoPlaybackComplete() {}", false, nullptr);
   for (U32 t = 0; t < 20000 && !ghost(); t += 16)
      step();
   ASSERT_NE(ghost(), nullptr);

   std::vector<std::pair<std::string, std::string>> fields = {
      { "demo", "v" },
      { "demo1", "one" },
      { "demo1x", "one x" },
      { "demo_", "underscore" },
   };
   for (U32 i = 0; i < 300; i++)
      fields.push_back({ "demoF" + std::to_string(i), "value " + std::to_string(i) });
   for (const auto& field : fields)
      client->setDataField(gStringTable->insert(field.first.c_str()), nullptr, field.second.c_str());
   ASSERT_TRUE(client->startDemoRecord("demos/fields.rec"));
   for (U32 s = 0; s < 10; s++)
      step();
   client->stopRecording();
   client->deleteObject();
   step();

   output.clear();
   GameConnection* player = new GameConnection;
   ASSERT_TRUE(player->registerObject());
   SimObjectPtr<GameConnection> playing = player;
   ASSERT_TRUE(player->playDemo("demos/fields.rec")) << output.all();
   EXPECT_EQ(output.all().find("cannot be played"), std::string::npos) << output.all();
   for (const auto& field : fields)
      EXPECT_STREQ(player->getDataField(gStringTable->insert(field.first.c_str()), nullptr), field.second.c_str())
         << field.first;
   playing->deleteObject();
   step();
   ResourceManager::destroy();
   if (ownStrings)
      NetStringTable::destroy();
}

INSTANTIATE_TEST_SUITE_P(Wire, DemoTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Lossy" : "Clean"; });
