// The mission area and markers: one area per server, setArea reaching every client and refused on
// a client's copy, waypoints joining "WayPointSet" on the clients with their name and team, spawn
// spheres' weights, and markers in the scene only while the editor is open.
#include <gtest/gtest.h>

#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "game/gameConnection.h"
#include "game/gameFunctions.h"
#include "game/gameProcess.h"
#include "game/missionArea.h"
#include "game/missionMarker.h"
#include "game/moveManager.h"
#include "platform/platformTimer.h"
#include "sim/netConnection.h"
#include "sim/netInterface.h"
#include "support/capturedOutput.h"

namespace missionAreaTest
{
   // Runs a game server and its clients in one process, so both ends share one Sim and one
   // console. Each test builds a MissionGroup from script and, where it needs clients, calls
   // connect() and then step() to carry connection and ghost traffic across. ghostOf() then leads
   // from a server object to a client's copy, which the test compares with what the script set.
   // The index into clients and servers names the two ends of one connection, so the two vectors
   // must grow together.
   class MissionAreaTest : public ::testing::Test
   {
   protected:
      NetInterface net;
      MissionMarkerData* data = nullptr;
      std::vector<SimObjectPtr<GameConnection>> clients;
      std::vector<SimObjectPtr<GameConnection>> servers;

      void SetUp() override
      {
         Sim::init();
         MoveManager::reset();
         // Ghosting starts from this script callback; without it a client would connect and
         // ghostOf() would have nothing to find.
         Con::evaluate("function GameConnection::onConnect(%c) { %c.activateGhosting(); }", false,
                       "test/missionArea.cs");
         data = new MissionMarkerData;
         // The datablock id is assigned before registration, and the name is what the scripts
         // below refer to in dataBlock = TestMarkerData.
         ASSERT_TRUE(data->assignDataBlockId() && data->registerObjectWithName("TestMarkerData"));
         Sim::getDataBlockGroup()->addObject(data);
         NetConnection::clearLastError();
      }
      void TearDown() override
      {
         // Connections go first, while the Sim is still up. A client that a test has already
         // deleted leaves a null pointer here and is skipped.
         for (SimObjectPtr<GameConnection>& client : clients)
            if (client)
               client->deleteObject();
         Con::evaluate("if (isObject(MissionGroup)) MissionGroup.delete();", false, "test/missionAreaEnd.cs");
         MoveManager::reset();
         // This is a global that outlives the Sim, and the marker test sets it to true; left set,
         // it would put the next test's markers straight into the scene.
         missionEditorActive = false;
         Sim::shutdown();
      }

      /// Another client in this process.
      void connect()
      {
         GameConnection* client = new GameConnection;
         ASSERT_TRUE(client->registerObject());
         clients.push_back(client);
         // connectLocal() returns its error text, so an empty string means the connection was
         // made.
         ASSERT_STREQ(client->connectLocal(), "");
         // Looked up by name straight after the connect, so that servers[i] is the other end of
         // clients[i].
         servers.push_back(dynamic_cast<GameConnection*>(Sim::findObject("LocalClientConnection")));
         ASSERT_NE(servers.back(), nullptr);
      }
      // Each pass is 32 ms for both ends: the server simulates and sends before the client
      // simulates and receives. step(40) therefore covers 1280 ms of game time.
      void step(U32 count = 1)
      {
         for (U32 i = 0; i < count; i++)
         {
            Platform::advanceTime(32);
            gameServerProcess(32);
            net.processServer();
            Sim::advanceTime(32);
            gameClientProcess(32);
            net.processClient();
         }
      }
      template <class T> T* ghostOf(U32 client, T* object)
      {
         // The server's connection knows the object's ghost index, and the client's connection
         // turns that index into its own copy. A negative index means the object is not ghosted
         // there, and a copy of another type also gives null through the cast.
         const S32 index = servers[client]->getGhostIndex(object);
         return index < 0 ? nullptr : dynamic_cast<T*>(clients[client]->resolveGhost(index));
      }
      template <class T> T* find(const char* name) { return dynamic_cast<T*>(Sim::findObject(name)); }
   };
}

using namespace missionAreaTest;

TEST_F(MissionAreaTest, OneAreaPerServerWithItsDefaults)
{
   // Must exist before the scripts run, so that the message printed for the second area is caught.
   CapturedOutput output;
   Con::evaluate("new SimGroup(MissionGroup) { new MissionArea(Area); };", false, "test/area.cs");
   MissionArea* area = find<MissionArea>("Area");
   ASSERT_NE(area, nullptr);
   EXPECT_EQ(MissionArea::getServerObject(), area);
   EXPECT_STREQ(Con::evaluate("return Area.getArea();"), "768 768 512 512");
   EXPECT_STREQ(Con::evaluate("return Area.flightCeiling SPC Area.flightCeilingRange;"), "2000 50");

   // The second area's onAdd refuses it, so registration fails and its name finds nothing. The
   // first area stays the server's object, as the setArea call below shows.
   Con::evaluate("MissionGroup.add(new MissionArea(Second));", false, "test/second.cs");
   EXPECT_TRUE(output.contains("MissionArea::onAdd - MissionArea already instantiated!"));
   EXPECT_EQ(Sim::findObject("Second"), nullptr);

   Con::evaluate("Area.setArea(-64, 32, 256, 128);");
   EXPECT_STREQ(Con::evaluate("return Area.getArea();"), "-64 32 256 128");
   // The static getter follows the change made through the object: width 256, the third number
   // given to setArea.
   EXPECT_EQ(MissionArea::getGlobalArea().extent.x, 256);
}

TEST_F(MissionAreaTest, SetAreaReachesEveryClientAndWayPointsJoinTheirSet)
{
   CapturedOutput output;
   Con::evaluate(R"(
      new SimGroup(MissionGroup) {
         new MissionArea(Area) { area = "0 0 1024 1024"; };
         new WayPoint(Alpha) { dataBlock = TestMarkerData; name = "Gate A"; team = 3; position = "10 20 30"; };
         new SpawnSphere(Spawn) { dataBlock = TestMarkerData; radius = 12; indoorWeight = 40; };
      };
   )",
                 false, "test/mission.cs");
   // Looked up before any client connects, so these are the server's objects.
   MissionArea* area = find<MissionArea>("Area");
   WayPoint* waypoint = find<WayPoint>("Alpha");
   SpawnSphere* spawn = find<SpawnSphere>("Spawn");
   ASSERT_TRUE(area && waypoint && spawn) << output.all();
   EXPECT_STREQ(Con::evaluate("return Alpha.team;"), "3");

   connect();
   connect();
   // The 40 steps leave room for both connections to be set up and for the first ghosts to arrive.
   step(40);
   for (U32 c = 0; c < 2; c++)
   {
      SCOPED_TRACE(c);
      MissionArea* ghost = ghostOf(c, area);
      ASSERT_NE(ghost, nullptr);
      EXPECT_EQ(ghost->getArea().extent.x, 1024);
      WayPoint* point = ghostOf(c, waypoint);
      ASSERT_NE(point, nullptr);
      EXPECT_TRUE(Sim::getWayPointSet()->isMember(point));
      EXPECT_STREQ(point->getWayPointName(), "Gate A");
      EXPECT_EQ(point->getTeam(), 3);
      EXPECT_EQ(point->getPosition(), Point3F(10.0f, 20.0f, 30.0f));
      SpawnSphere* sphere = ghostOf(c, spawn);
      ASSERT_NE(sphere, nullptr);
      EXPECT_EQ(sphere->mRadius, 12.0f);
      EXPECT_EQ(sphere->mIndoorWeight, 40.0f);
      // The script sets only indoorWeight, so 100 is the default outdoor weight, and it has to
      // come out the same on the client.
      EXPECT_EQ(sphere->mOutdoorWeight, 100.0f);
   }
   // All ends share one set in this process. Two clients with one waypoint copy each make 2; if
   // the server's own waypoint joined as well, it would be 3.
   EXPECT_EQ(Sim::getWayPointSet()->size(), 2u);
   EXPECT_FALSE(Sim::getWayPointSet()->isMember(waypoint)) << "the server's waypoint is not shown";

   // One change goes through a method and the other through a plain field write; both must be sent
   // on to copies that already exist.
   Con::evaluate("Area.setArea(100, 200, 300, 400); Alpha.team = 5;");
   step(10);
   for (U32 c = 0; c < 2; c++)
   {
      SCOPED_TRACE(c);
      EXPECT_EQ(ghostOf(c, area)->getArea().point.y, 200);
      EXPECT_EQ(ghostOf(c, area)->getArea().extent.y, 400);
      EXPECT_EQ(ghostOf(c, waypoint)->getTeam(), 5);
   }

   // A client's copy refuses the change.
   MissionArea* ghost = ghostOf(0, area);
   // The copy is addressed by its id, because the name Area leads to the server's object.
   Con::evaluatef("%u.setArea(1, 2, 3, 4);", ghost->getId());
   EXPECT_TRUE(output.contains("MissionArea::cSetArea - cannot alter client object!"));
   // 100 is the x sent by the server's last setArea; had the refused call taken effect, it would
   // be 1.
   EXPECT_EQ(ghost->getArea().point.x, 100);
}

TEST_F(MissionAreaTest, MarkersAreInTheSceneOnlyWhileTheEditorIsOpen)
{
   Con::evaluate("new SimGroup(MissionGroup) { new MissionMarker(Mark) { dataBlock = TestMarkerData; }; };", false,
                 "test/marker.cs");
   MissionMarker* marker = find<MissionMarker>("Mark");
   ASSERT_NE(marker, nullptr);
   EXPECT_TRUE(marker->isGhostAlways());
   // Compared with the whole mask, because a test for non-zero would pass with only one of the two
   // type bits set.
   EXPECT_EQ(marker->getTypeMask() & (StaticObjectType | StaticShapeObjectType),
             U32(StaticObjectType | StaticShapeObjectType));
   EXPECT_FALSE(marker->isAddedToScene());
   EXPECT_EQ(marker->getContainer(), nullptr);

   // Each call is made twice to show that a repeat changes nothing, and the second round shows
   // that a marker taken out of the scene can go back in.
   for (U32 round = 0; round < 2; round++)
   {
      marker->onEditorEnable();
      marker->onEditorEnable();
      EXPECT_TRUE(marker->isAddedToScene());
      // Container and scene membership change together: the marker is in the server's container
      // while it is in the scene, and in none otherwise.
      EXPECT_EQ(marker->getContainer(), &gServerContainer);
      marker->onEditorDisable();
      marker->onEditorDisable();
      EXPECT_FALSE(marker->isAddedToScene());
      EXPECT_EQ(marker->getContainer(), nullptr);
   }

   // Made while the editor is open, a marker goes into the scene at once.
   missionEditorActive = true;
   // No onEditorEnable() call follows, so the marker has to enter the scene while it is being
   // added.
   Con::evaluate("MissionGroup.add(new MissionMarker(Open) { dataBlock = TestMarkerData; });", false, "test/open.cs");
   MissionMarker* open = find<MissionMarker>("Open");
   ASSERT_NE(open, nullptr);
   EXPECT_TRUE(open->isAddedToScene());

   // Without a marker datablock a marker does not register.
   Con::evaluate("datablock GameBaseData(NotAMarker) {};"
                 "MissionGroup.add(new MissionMarker(Bad) { dataBlock = NotAMarker; });",
                 false, "test/bad.cs");
   EXPECT_EQ(Sim::findObject("Bad"), nullptr);
}
