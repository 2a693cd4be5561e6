// Zones and their managers, the traversal through a room's door and portal, and ghost scoping over a local connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/platformTimer.h"
#include "sceneGraphTestSupport.h"
#include "sim/netConnection.h"
#include "support/capturedOutput.h"

namespace
{
   // Walks the object's own chain of zone references. The set drops repeats, so comparing its size
   // with mNumCurrZones also catches a zone referenced twice or a count that has drifted from the
   // chain.
   std::set<U32> zonesOf(SceneObject* object)
   {
      std::set<U32> zones;
      for (SceneObjectRef* ref = object->mZoneRefHead; ref; ref = ref->nextInObj)
         zones.insert(ref->zone);
      EXPECT_EQ(zones.size(), object->mNumCurrZones);
      return zones;
   }

   /// The objects listed in a zone of the client graph.
   std::set<SceneObject*> membersOf(U32 zone)
   {
      std::set<SceneObject*> members;
      const SceneObjectRef* head = gClientSceneGraph->getZoneList(zone);
      // The head is skipped because it stands for the zone and not for a member. A zone without a
      // list, such as one that has been unregistered, gives an empty set.
      for (const SceneObjectRef* ref = head ? head->nextInBin : nullptr; ref; ref = ref->nextInBin)
         members.insert(ref->object);
      return members;
   }

   // The middle of this box is x = 10, so a DoorZoneManager given it has zone A below x = 10 and
   // zone B from 10 to 20. The boxes and cameras in the tests are placed by those numbers.
   const Box3F kRoomBox(0, 0, 0, 20, 40, 10);

}

/// A client object owning 65 zones that reports every one of them for every object.
class ManyZoneManager : public SceneObject
{
   typedef SceneObject Parent;

public:
   DECLARE_CONOBJECT(ManyZoneManager);
   // One manager's 65 zones fit within the limit of 128, but the 130 of two managers do not.
   static constexpr U32 Count = 65;
   ManyZoneManager()
   {
      mObjBox = kRoomBox;
      // The ghost flag puts the object in the client graph, which is where the test registers its
      // zones.
      mNetFlags |= IsGhost;
      mTypeMask = InteriorObjectType;
   }
   // Ignores the object and writes Count consecutive numbers, so the caller's array must have room
   // for all of them.
   bool getOverlappingZones(SceneObject*, U32* zones, U32* numZones) override
   {
      for (U32 i = 0; i < Count; i++)
         zones[i] = mZoneRangeStart + i;
      *numZones = Count;
      // True says that the object also reaches outside this manager, so the root's zone is wanted
      // as well.
      return true;
   }
};
IMPLEMENT_CONOBJECT(ManyZoneManager);

using SceneGraphZoneTest = SceneGraphTest;

TEST_F(SceneGraphZoneTest, WithOnlyTheRootEveryObjectIsInZoneZero)
{
   EXPECT_EQ(gClientSceneGraph->getNumZones(), 1u);
   EXPECT_TRUE(gClientSceneGraph->isZoneManager(gClientSceneRoot));
   RecordingBox* a = makeBox(Box3F(0, 0, 0, 1, 1, 1), "a");
   // Ten thousand units wide and still in zone 0: with no room registered, size and place make no
   // difference.
   RecordingBox* b = makeBox(Box3F(-5000, -5000, 0, 5000, 5000, 1), "b");
   RecordingBox* server = makeBox(Box3F(0, 0, 0, 1, 1, 1), "server", false);
   EXPECT_EQ(zonesOf(a), std::set<U32>{ 0 });
   EXPECT_EQ(zonesOf(b), std::set<U32>{ 0 });
   EXPECT_EQ(a->getSceneManager(), gClientSceneGraph);
   EXPECT_EQ(server->getSceneManager(), gServerSceneGraph);
   // The server box is absent because it lives in the other graph, and the root is not listed as a
   // member of its own zone.
   EXPECT_EQ(membersOf(0), (std::set<SceneObject*>{ a, b }));
   a->deleteObject();
   EXPECT_EQ(membersOf(0), std::set<SceneObject*>{ b });

   SceneObject* owner;
   U32 zone;
   gClientSceneGraph->findZone(Point3F(3, 3, 3), owner, zone);
   EXPECT_EQ(owner, gClientSceneRoot);
   EXPECT_EQ(zone, 0u);
}

TEST_F(SceneGraphZoneTest, ObjectsTakeTheZonesOfTheRoomsTheyOverlap)
{
   DoorZoneManager* room = makeRoom(kRoomBox, "room");
   ASSERT_NE(room, nullptr);
   EXPECT_EQ(room->zoneA(), 1u);
   EXPECT_EQ(gClientSceneGraph->getNumZones(), 3u);
   // The room is listed in the zone that surrounds it, not in the two it manages.
   EXPECT_EQ(zonesOf(room), std::set<U32>{ 0 });

   struct Case
   {
      const char* name;
      Box3F box;
      std::set<U32> zones;
   };
   // For "halfOut", x runs from 18 to 25: it starts past the split at 10, so only B is reported,
   // and 25 lies beyond the room's 20, so the root's zone is added. For "around", the manager's
   // own test would report both A and B, so the lone 0 depends on the graph leaving out a room
   // that the object encloses.
   const Case cases[] = {
      { "inA", Box3F(2, 2, 2, 4, 4, 4), { 1 } },
      { "inB", Box3F(12, 2, 2, 14, 4, 4), { 2 } },
      { "across", Box3F(8, 2, 2, 12, 4, 4), { 1, 2 } },
      { "halfOut", Box3F(18, 2, 2, 25, 4, 4), { 2, 0 } },
      { "outside", Box3F(30, 2, 2, 32, 4, 4), { 0 } },
      { "touching", Box3F(20, 2, 2, 22, 4, 4), { 2, 0 } }, // touching boxes overlap
      { "around", Box3F(-1, -1, -1, 21, 41, 11), { 0 } },  // holds the whole room
   };
   for (const Case& c : cases)
   {
      RecordingBox* box = makeBox(c.box, c.name);
      EXPECT_EQ(zonesOf(box), c.zones) << c.name;
   }

   // Moving rezones; the room's zone lists follow.
   RecordingBox* mover = static_cast<RecordingBox*>(Sim::findObject("inA"));
   // The box was built with x from 2 to 4 at the origin, so this move puts it at 12 to 14, past
   // the split. No explicit rezoning call is needed after setPosition.
   mover->setPosition(Point3F(10, 0, 0));
   EXPECT_EQ(zonesOf(mover), std::set<U32>{ 2 });
   EXPECT_EQ(membersOf(1).count(mover), 0u);
   EXPECT_EQ(membersOf(2).count(mover), 1u);

   SceneObject* owner;
   U32 zone;
   // The owner comes back along with the zone: the room for a point inside its box, the root for a
   // point outside every room.
   gClientSceneGraph->findZone(Point3F(5, 5, 5), owner, zone);
   EXPECT_EQ(owner, room);
   EXPECT_EQ(zone, 1u);
   gClientSceneGraph->findZone(Point3F(15, 5, 5), owner, zone);
   EXPECT_EQ(zone, 2u);
   gClientSceneGraph->findZone(Point3F(50, 5, 5), owner, zone);
   EXPECT_EQ(owner, gClientSceneRoot);
   EXPECT_EQ(zone, 0u);
}

TEST_F(SceneGraphZoneTest, RoomsArrivingAndLeavingRezoneWhatTheyCover)
{
   RecordingBox* early = makeBox(Box3F(2, 2, 2, 4, 4, 4), "early");
   EXPECT_EQ(zonesOf(early), std::set<U32>{ 0 });
   DoorZoneManager* room = makeRoom(kRoomBox, "room");
   // The box has not moved; registering the room's zones is enough to rezone what already stands
   // there.
   EXPECT_EQ(zonesOf(early), std::set<U32>{ 1 });
   EXPECT_EQ(gClientSceneGraph->getNumActiveZones(), 3u);

   room->deleteObject();
   EXPECT_EQ(zonesOf(early), std::set<U32>{ 0 });
   EXPECT_EQ(gClientSceneGraph->getZoneList(1), nullptr);
   EXPECT_EQ(gClientSceneGraph->getNumActiveZones(), 1u);
   // Zone numbers are never reused.
   DoorZoneManager* again = makeRoom(kRoomBox, "again");
   EXPECT_EQ(again->zoneA(), 3u);
   // The total still counts the retired zones 1 and 2 (1 + 2 + 2 = 5), unlike getNumActiveZones,
   // which dropped back to 1 when the first room left.
   EXPECT_EQ(gClientSceneGraph->getNumZones(), 5u);
   EXPECT_EQ(zonesOf(early), std::set<U32>{ 3 });
}

TEST_F(SceneGraphZoneTest, AnObjectInTooManyZonesKeepsTheFirst128)
{
   ManyZoneManager* many[2];
   for (ManyZoneManager*& each : many)
   {
      each = registerInRoot(new ManyZoneManager);
      ASSERT_NE(each, nullptr);
      // This class has no onAdd or onSceneAdd of its own, so the test has to enter it into the
      // scene and then register its zones by hand.
      each->addToScene();
      gClientSceneGraph->registerZones(each, ManyZoneManager::Count);
   }

   // 65 + 65 + the root's 1: the second manager's last two and the root's zone are dropped,
   // with one error for each of the two managers that no longer fit.
   CapturedOutput output;
   // Made after the capture starts, because registration adds the box to the scene and the
   // overflow errors are printed while its zones are worked out.
   RecordingBox* box = makeBox(Box3F(2, 2, 2, 4, 4, 4), "box");
   EXPECT_EQ(box->mNumCurrZones, 128u);
   const std::set<U32> zones = zonesOf(box);
   EXPECT_EQ(zones.count(0), 0u);
   EXPECT_EQ(zones.count(many[1]->mZoneRangeStart + 64), 1u); // the last registered is asked first
   // many[1] is asked first and fills 65 places, which leaves 128 - 65 = 63 for many[0]: offsets 0
   // to 62 are kept, 63 and 64 are lost.
   EXPECT_EQ(zones.count(many[0]->mZoneRangeStart + 62), 1u);
   EXPECT_EQ(zones.count(many[0]->mZoneRangeStart + 63), 0u);
   U32 errors = 0;
   for (const CapturedOutput::Line& line : output.lines())
      errors += line.text.find("Zone Overflow!  Object will NOT render correctly.  Copying out as many as possible") !=
                std::string::npos;
   EXPECT_EQ(errors, 2u);
   // Undoes the manual registration, since the class has no onSceneRemove to do it. The box then
   // falls back to the root's zone.
   for (ManyZoneManager* each : many)
      gClientSceneGraph->unregisterZones(each);
   EXPECT_EQ(zonesOf(box), std::set<U32>{ 0 });
}

TEST_F(SceneGraphZoneTest, FogSettings)
{
   SceneGraph* graph = gClientSceneGraph;
   // Until a sky sets it, the haze colour is 128 in every channel (a float, not 0.5).
   const SceneGraph fresh(false);
   EXPECT_EQ(fresh.getFogColor(), ColorF(128.0f, 128.0f, 128.0f, 1.0f));
   EXPECT_EQ(graph->getFogDistance(), 250.0f);
   EXPECT_EQ(graph->getVisibleDistance(), 500.0f);
   FogVolume volumes[5];
   // Five volumes are offered and three are kept; the surplus is dropped without failing the call.
   graph->setFogVolumes(5, volumes);
   EXPECT_EQ(graph->getNumFogVolumes(), 3u);
   // The modifier scales both distances: 500 * 0.5 = 250 and 250 * 0.5 = 125.
   SceneGraph::smVisibleDistanceMod = 0.5f;
   EXPECT_EQ(graph->getVisibleDistanceMod(), 250.0f);
   EXPECT_EQ(graph->getFogDistanceMod(), 125.0f);
   // The modifier is static and outlives this test's graphs. Left at 0.5, it would halve the far
   // distance that traverse() uses in later tests.
   SceneGraph::smVisibleDistanceMod = 1.0f;
}

//--- traversal -------------------------------------------------------------------------------------

namespace
{
   // Drops order and repeats, so the traversal tests check which boxes were queued but not in what
   // sequence or how often.
   std::set<std::string> asSet(const std::vector<std::string>& names)
   {
      return std::set<std::string>(names.begin(), names.end());
   }
}

TEST_F(SceneGraphZoneTest, TraversalSeesThroughTheDoorAndThePortalOnlyWhenOpen)
{
   DoorZoneManager* room = makeRoom(kRoomBox, "room");
   makeBox(Box3F(2, 20, 2, 4, 22, 4), "inA");
   makeBox(Box3F(12, 30, 2, 14, 32, 4), "inB");
   makeBox(Box3F(10, 60, 2, 12, 62, 4), "outside");
   makeBox(Box3F(0, -70, 0, 2, -68, 2), "behind");

   // The cameras look along +y, so "behind", at y = -70, is out of view from all three. The x
   // values 5 and 15 put the inner cameras on either side of the split at 10.
   const Point3F fromOutside(10, -50, 5), fromA(5, 0.5f, 5), fromB(15, 0.5f, 5);
   EXPECT_EQ(asSet(traverse(fromOutside)), (std::set<std::string>{ "inA", "outside" }));
   EXPECT_EQ(asSet(traverse(fromA)), (std::set<std::string>{ "inA", "outside" }));
   // From B with the portal shut neither A nor the outside is open.
   EXPECT_EQ(asSet(traverse(fromB)), (std::set<std::string>{ "inB" }));

   // The portal flag is read during each traversal, so changing it needs no rezoning.
   room->portalOpen = true;
   EXPECT_EQ(asSet(traverse(fromOutside)), (std::set<std::string>{ "inA", "inB", "outside" }));
   EXPECT_EQ(asSet(traverse(fromB)), (std::set<std::string>{ "inA", "inB", "outside" }));
}

TEST_F(SceneGraphZoneTest, TraversalCullsByDistanceAndFrustumButNotGlobalBounds)
{
   const Point3F camera(10, -50, 5);                   // visible distance 500 along +y
   makeBox(Box3F(9, 450, 4, 11, 452, 6), "atFar");     // nearest point exactly at 500
   // The camera stands at y = -50, so the far limit is at y = 450. A nearest point at 449.5 is
   // 499.5 away and is kept, while one at exactly 500 is culled.
   makeBox(Box3F(9, 449.5f, 4, 11, 451, 6), "inside"); // just within
   makeBox(Box3F(9, -60, 4, 11, -58, 6), "behind");
   // The view is 90 degrees wide, so at y = 2, 52 ahead of the camera, it reaches 52 to the right,
   // to x = 62. This box starts at 400.
   makeBox(Box3F(400, 0, 4, 402, 2, 6), "aside"); // beyond the right plane
   // Built by hand because makeBox registers the box before returning it, and here the global
   // bounds flag is set before registration enters it into the scene. It has the same extent as
   // "behind", so the flag alone accounts for its being queued.
   RecordingBox* global = new RecordingBox;
   global->setBox(Box3F(9, -60, 4, 11, -58, 6));
   global->setTypeMask(StaticObjectType);
   global->setGhost();
   global->setGlobalBounds(true);
   ASSERT_NE(registerInRoot(global, "global"), nullptr);
   EXPECT_EQ(asSet(traverse(camera)), (std::set<std::string>{ "inside", "global" }));
}

//--- ghost scoping ---------------------------------------------------------------------------------

namespace
{
   class ScopeTestConnection : public NetConnection
   {
      typedef NetConnection Parent;

   public:
      DECLARE_CONOBJECT(ScopeTestConnection);
      bool canRemoteCreate() override { return true; }
   };
}
IMPLEMENT_CONOBJECT(ScopeTestConnection);

TEST_F(SceneGraphZoneTest, TheServerGraphScopesWhatTheScopeObjectSees)
{
   ScopeTestConnection* client = new ScopeTestConnection;
   ASSERT_TRUE(client->registerObject());
   client->setIsConnectionToServer();
   ASSERT_STREQ(client->connectLocal(), "");
   // The local connection's other end is found by its name. From here on "server" sends ghosts and
   // "client" receives them.
   NetConnection* server = dynamic_cast<NetConnection*>(Sim::findObject("LocalClientConnection"));
   ASSERT_NE(server, nullptr);
   server->enableGhostSending();
   client->enableGhostReceiving();

   DoorZoneManager* room = makeRoom(kRoomBox, "room", false);
   RecordingBox* inA = makeBox(Box3F(2, 2, 2, 4, 4, 4), "inA", false);
   RecordingBox* inB = makeBox(Box3F(12, 2, 2, 14, 4, 4), "inB", false);
   RecordingBox* near = makeBox(Box3F(0, -20, 0, 2, -18, 2), "near", false);
   RecordingBox* far = makeBox(Box3F(0, -700, 0, 2, -698, 2), "far", false);
   // Out of the distance by its centre, in by its radius.
   RecordingBox* wide = makeBox(Box3F(-100, -610, 0, 100, -590, 2), "wide", false);
   // The other boxes are given in world coordinates at the origin; this one is a unit cube around
   // its own origin, moved into place, so its position is also its centre.
   RecordingBox* camera = makeBox(Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f), "camera", false, Point3F(10, -50, 5));
   server->setScopeObject(camera);
   server->activateGhosting();

   // Runs 63 passes of 16 ms, about one second, so that packets can go back and forth. Dirty masks
   // are propagated before the sends so that each pass's packets can carry the changes, and both
   // ends are pumped.
   auto run = [&]()
   {
      for (U32 t = 0; t < 1000; t += 16)
      {
         Platform::advanceTime(16);
         Sim::advanceTime(16);
         NetObject::propagateDirtyMasks();
         client->checkPacketSend(false);
         server->checkPacketSend(false);
      }
   };
   // An object that has no ghost on this connection gives a negative index.
   auto ghosted = [&](NetObject* object) { return server->getGhostIndex(object) >= 0; };
   run();
   EXPECT_TRUE(ghosted(inA));
   EXPECT_FALSE(ghosted(inB));
   EXPECT_TRUE(ghosted(near));
   EXPECT_FALSE(ghosted(far));
   // The box's nearest point is 540 from the camera, beyond the visible distance of 500. Its
   // centre is about 550 away and its bounding radius about 100, so the sphere reaches to about
   // 450. It also lies on the opposite side of the camera from "near", so scoping does not depend
   // on a view direction.
   EXPECT_TRUE(ghosted(wide));
   EXPECT_TRUE(ghosted(camera));

   // The ghosts arrive in the client's graph, in the client's copy of the room's zones.
   RecordingBox* ghostA = dynamic_cast<RecordingBox*>(client->resolveGhost(server->getGhostIndex(inA)));
   ASSERT_NE(ghostA, nullptr);
   EXPECT_EQ(ghostA->getSceneManager(), gClientSceneGraph);
   EXPECT_EQ(zonesOf(ghostA), std::set<U32>{ 0 }); // the client has no room: the room is not ghostable

   // Nothing else is told of the change: scopeObject reads the flag when the server next scopes,
   // and zone B then opens from outside.
   room->portalOpen = true;
   run();
   EXPECT_TRUE(ghosted(inB));

   // The client was registered directly and not through registerInRoot, so the test deletes both
   // ends itself before the fixture shuts down.
   client->deleteObject();
   server->deleteObject();
}
