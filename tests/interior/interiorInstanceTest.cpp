// The interior instance with files made from the builder's rooms: loading and the client's file
// check, the ghost update, zones in the scene graph, scoping, the inside scale, collision through
// the container and convexes, the script methods, and the animated lights.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "audio/audioDataBlocks.h"
#include "collision/concretePolyList.h"
#include "collision/convexTestSupport.h"
#include "console/core/console.h"
#include "console/objects/simDatablock.h"
#include "core/bitStream.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/textureManager.h"
#include "interior/interior.h"
#include "interior/interiorBuilder.h"
#include "interior/interiorInstance.h"
#include "interior/interiorRes.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netConnection.h"
#include "support/capturedOutput.h"
#include "support/scratchDirectory.h"

namespace interiorInstanceTest
{
   class TestInstance : public InteriorInstance
   {
   public:
      void makeGhost() { mNetFlags |= IsGhost; }
      void setCrc(U32 value) { crc = value; }
      const InteriorLight& light(U32 l, U32 detail = 0) const { return getLightInfo()[detail].lights[l]; }
      void setAlarmDirect(bool on) { alarmState = on; }
   };

   /// An object of a given box for zone queries.
   class Probe : public SceneObject
   {
   public:
      explicit Probe(const Box3F& box) { mObjBox = box; }
      void setTypeMaskForTest(U32 mask) { mTypeMask = mask; }
   };

   /// A small client object that records whether a traversal drew it.
   class DrawnMarker : public SceneObject
   {
      typedef SceneObject Parent;

   public:
      explicit DrawnMarker(const Point3F& at)
      {
         mObjBox = Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f));
         mNetFlags |= IsGhost;
         mTypeMask |= StaticObjectType;
         MatrixF placed(true);
         placed.setPosition(at);
         setTransform(placed);
      }
      bool onAdd() override
      {
         if (!Parent::onAdd())
            return false;
         addToScene();
         return true;
      }
      void onRemove() override
      {
         removeFromScene();
         Parent::onRemove();
      }
      bool queueRenderImages(SceneState* state, U32, U32, bool) override
      {
         drawn = state->isObjectRendered(this);
         return false;
      }
      bool drawn = false;
   };

   struct LightSpec
   {
      const char* name;
      U16 flags;
      U32 duration;
      std::vector<std::pair<U32, U8>> states; ///< time, grey level
   };

   /// Ramp, loops, a flicker and an alarm ramp, then four more triggerable lights (nine in all:
   /// two of them a loop and a flicker that cannot animate) and an ambient loop.
   const std::vector<LightSpec>& lightSpecs()
   {
      static const std::vector<LightSpec> specs = {
         { "ramp", 0, 1000, { { 0, 0 }, { 1000, 255 } } },
         { "steady", 2, 1000, { { 0, 90 } } },
         { "blink", 2, 1000, { { 0, 0 }, { 500, 255 } } },
         { "flicker", 4, 300, { { 0, 0 }, { 100, 255 }, { 200, 50 } } },
         { "alarmRamp", 8, 1000, { { 0, 0 }, { 1000, 255 } } },
         { "t5", 2, 0, { { 0, 1 }, { 50, 200 } } }, // a loop of no duration
         { "t6", 4, 100, { { 0, 1 } } },            // a flicker of one state
         { "t7", 0, 100, { { 0, 1 } } },
         { "ninth", 0, 1000, { { 0, 0 }, { 1000, 255 } } },
         { "ambient", 3, 1000, { { 0, 0 }, { 500, 255 } } },
      };
      return specs;
   }

   void setLights(Interior& in)
   {
      in.animatedLights.clear();
      in.lightStates.clear();
      in.stateDatas.clear();
      in.nameBuffer.clear();
      in.numTriggerableLights = 0;
      for (const LightSpec& spec : lightSpecs())
      {
         InteriorAnimLight light = { in.nameBuffer.size(), in.lightStates.size(), U16(spec.states.size()), spec.flags,
                                     spec.duration };
         for (const char* c = spec.name; *c; c++)
            in.nameBuffer.push_back(U8(*c));
         in.nameBuffer.push_back(0);
         for (const auto& [time, grey] : spec.states)
            in.lightStates.push_back({ grey, grey, grey, time, in.stateDatas.size(), 1 });
         in.stateDatas.push_back({ 0, Interior::NoStateMap, 0 });
         in.animatedLights.push_back(light);
         if (!(spec.flags & 1))
            in.numTriggerableLights++;
      }
      in.numLightStateEntries = 1;
   }

   std::string fileStringOf(const InteriorResource& file)
   {
      std::vector<U8> bytes(1 << 20);
      MemStream out(U32(bytes.size()), bytes.data());
      EXPECT_TRUE(file.write(out));
      return std::string(reinterpret_cast<const char*>(bytes.data()), out.getPosition());
   }

   /// A file of one detail level of `rooms` rooms, changed by `tweak`.
   std::string roomsFile(U32 rooms, void (*tweak)(Interior&) = nullptr)
   {
      InteriorResource file;
      Interior* level = InteriorBuilder::buildRooms(rooms);
      level->hasAlarmState = true;
      setLights(*level);
      if (tweak)
         tweak(*level);
      level->buildDerivedTables();
      file.detailLevels.push_back(level);
      return fileStringOf(file);
   }

   /// Two hundred zones in a row along x, one unit each, and the outside.
   void manyZones(Interior& in)
   {
      in.bspNodes.clear();
      const U32 zoneCount = 200;
      const U32 firstPlane = in.planes.size();
      for (U32 k = 1; k < zoneCount; k++)
         in.planes.push_back(PlaneF(1, 0, 0, -F32(k)));
      for (U32 k = 1; k < zoneCount; k++)
      {
         const U32 next = k + 1 < zoneCount ? k : (0x80000 | zoneCount);
         in.bspNodes.push_back({ U16(firstPlane + k - 1), next, 0x80000 | k, 0 });
      }
      while (in.zones.size() < zoneCount + 1)
         in.zones.push_back(in.zones.last());
      for (U32 z = 2; z < in.zones.size(); z++)
         in.zones[z].portalCount = 0, in.zones[z].surfaceCount = 0;
      in.boundingBox = Box3F(Point3F(0, 0, 0), Point3F(F32(zoneCount), 10, 10));
   }

   /// Every doorway a fifth of its wall across, round the wall's middle: what a room sees of the
   /// rooms beyond the next depends on where in it one stands.
   void narrowDoorways(Interior& in)
   {
      for (const InteriorPortal& portal : in.portals)
      {
         const InteriorWindingRange& range = in.windingIndices[portal.triFanStart];
         for (U32 k = 0; k < range.windingCount; k++)
         {
            InteriorPoint point = in.points[in.windings[range.windingStart + k]];
            const F32 middle = InteriorBuilder::RoomSize * 0.5f;
            point.y = middle + (point.y - middle) * 0.2f;
            point.z = middle + (point.z - middle) * 0.2f;
            in.windings[range.windingStart + k] = in.points.size();
            in.points.push_back(point);
            if (!in.pointFlags.empty())
               in.pointFlags.push_back(in.pointFlags.last());
         }
      }
   }

   /// Portal 1 (between rooms 1 and 2) opens to the outside instead of room 2; the floor of
   /// room 0 is seen from inside.
   void openToOutside(Interior& in)
   {
      in.portals[1].zoneBack = 0;
      in.surfaces[3].surfaceFlags = 0;
   }

   class InteriorInstanceTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         ASSERT_TRUE(mScratch.createAndEnter("kavrelInteriorInstance"));
         Sim::init();
         ResourceManager::create();
         installInteriorResource();
         installSceneGraph();
         createSceneGraphs();
         NetConnection::clearLastError();
         mScratch.writeFile("interiors/rooms.dif", roomsFile(2));
         mScratch.writeFile("interiors/three.dif", roomsFile(3, openToOutside));
         mScratch.writeFile("interiors/many.dif", roomsFile(1, manyZones));
         mScratch.writeFile("interiors/narrow.dif", roomsFile(4, narrowDoorways));
      }
      void TearDown() override
      {
         for (SimObject* object : mObjects)
            if (object->isProperlyAdded())
               object->deleteObject();
            else
               delete object;
         mObjects.clear();
         destroySceneGraphs();
         removeSceneGraph();
         ResourceManager::destroy();
         Sim::shutdown();
         EXPECT_TRUE(mScratch.leave());
      }

      TestInstance* add(const char* file, bool expectAdded = true, bool ghost = false, U32 crc = 0)
      {
         TestInstance* object = new TestInstance;
         object->setInteriorFile(file);
         if (ghost)
         {
            object->makeGhost();
            object->setCrc(crc);
         }
         mObjects.push_back(object);
         CapturedOutput output;
         const bool added = object->registerObject();
         EXPECT_EQ(added, expectAdded) << output.all();
         mOutput = output.all();
         return added ? object : nullptr;
      }

      /// A ghost made from the server object's initial update.
      TestInstance* ghostOf(TestInstance* server)
      {
         U8 buffer[1500];
         BitStream out(buffer, sizeof(buffer));
         server->packUpdate(nullptr, 0xFFFFFFFF, &out);
         BitStream in(buffer, out.getPosition() + 1);
         TestInstance* ghost = new TestInstance;
         ghost->makeGhost();
         mObjects.push_back(ghost);
         ghost->unpackUpdate(nullptr, &in);
         EXPECT_TRUE(in.isValid());
         return ghost;
      }

      /// Sends one later update from the server to the ghost.
      void update(TestInstance* server, TestInstance* ghost, U32 mask)
      {
         U8 buffer[1500];
         BitStream out(buffer, sizeof(buffer));
         server->packUpdate(nullptr, mask & ~InteriorInstance::InitialUpdateMask, &out);
         BitStream in(buffer, out.getPosition() + 1);
         ghost->unpackUpdate(nullptr, &in);
         EXPECT_TRUE(in.isValid());
      }

      ScratchDirectory mScratch;
      std::vector<SimObject*> mObjects;
      std::string mOutput;
   };
}

using namespace interiorInstanceTest;

TEST_F(InteriorInstanceTest, LoadsTheFileOrSaysWhy)
{
   struct Case
   {
      const char* file;
      bool added;
   };
   const Case cases[] = { { "interiors/rooms.dif", true },
                          { "interiors/missing.dif", false },
                          { "interiors/../interiors/rooms.dif", false },
                          { "/etc/rooms.dif", false },
                          { "", false } };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.file);
      NetConnection::clearLastError();
      TestInstance* object = add(c.file, c.added);
      if (!c.added)
      {
         const std::string message = std::string("Unable to load interior: ") + c.file;
         EXPECT_NE(mOutput.find(message), std::string::npos) << mOutput;
         EXPECT_EQ(message, NetConnection::getLastError());
         continue;
      }
      EXPECT_EQ(object->getTypeMask(),
                U32(StaticObjectType | InteriorObjectType | StaticRenderedObjectType | ShadowReceiverObjectType));
      EXPECT_EQ(object->getObjBox(), Box3F(Point3F(0, 0, 0), Point3F(20, 10, 10)));
      EXPECT_NE(object->getCRC(), 0u);
      EXPECT_EQ(Con::executef(object, "getNumDetailLevels"), std::string("1"));
      EXPECT_TRUE(object->getVertexColors(0, false)->empty());
      object->rebuildVertexColors();
      EXPECT_EQ(object->getVertexColors(0, false)->size(), object->getDetailLevel(0)->windings.size());
      EXPECT_EQ(object->getVertexColors(0, true)->size(), object->getDetailLevel(0)->windings.size());
   }
}

TEST_F(InteriorInstanceTest, GhostCarriesTheServersFieldsAndChecksTheFile)
{
   TestInstance* server = add("interiors/rooms.dif");
   ASSERT_NE(server, nullptr);
   MatrixF at(true);
   at.setPosition(Point3F(100, 50, 2));
   server->setTransform(at);
   server->setScale(Point3F(2, 2, 1));
   server->setSkinBase("rusty");
   server->setAlarmMode(true);

   TestInstance* ghost = ghostOf(server);
   EXPECT_EQ(ghost->getCRC(), server->getCRC());
   EXPECT_STREQ(ghost->getInteriorFile(), "interiors/rooms.dif");
   EXPECT_EQ(ghost->getTransform().getPosition(), Point3F(100, 50, 2));
   EXPECT_EQ(ghost->getScale(), Point3F(2, 2, 1));
   EXPECT_STREQ(ghost->getSkinBase(), "rusty");
   EXPECT_TRUE(ghost->getAlarmState());
   ASSERT_TRUE(ghost->registerObject());
   EXPECT_EQ(ghost->getWorldBox().max, Point3F(140, 70, 12));

   // The same file name holding other rooms: the ghost is refused with the version message.
   mScratch.writeFile("elsewhere/rooms.dif", roomsFile(3));
   NetConnection::clearLastError();
   add("elsewhere/rooms.dif", false, true, server->getCRC());
   EXPECT_STREQ(NetConnection::getLastError(),
                "Local interior file 'elsewhere/rooms.dif' does not match version on server.");
   // The connection carries the message; the console has none of its own.
   EXPECT_EQ(mOutput.find("does not match version on server"), std::string::npos);
}

TEST_F(InteriorInstanceTest, AGhostWhoseLevelCannotBePreparedIsNotAdded)
{
   TestInstance* server = add("interiors/rooms.dif");
   ASSERT_NE(server, nullptr);
   // No downloads are pending and the rooms' "wall" and "floor" textures are nowhere: the ghost
   // fails rather than being added with its level undrawn.
   installBitmapResources();
   TextureManager::create();
   TestInstance* ghost = add("interiors/rooms.dif", false, true, server->getCRC());
   EXPECT_EQ(ghost, nullptr);
   TextureManager::preDestroy();
   TextureManager::destroy();
}

TEST_F(InteriorInstanceTest, LaterUpdatesCarryAlarmLightsSkinAndPlacement)
{
   TestInstance* server = add("interiors/rooms.dif");
   ASSERT_NE(server, nullptr);
   TestInstance* ghost = ghostOf(server);
   ASSERT_TRUE(ghost->registerObject());

   // The ninth triggerable light shares bit 3 with the first: sending the bit sends both.
   server->activateLight(0, 0);
   server->activateLight(0, 8);
   update(server, ghost, 1u << 4);
   EXPECT_FALSE(ghost->light(0).active);
   update(server, ghost, 1u << 3);
   EXPECT_TRUE(ghost->light(0).active);
   EXPECT_TRUE(ghost->light(8).active);
   EXPECT_FALSE(ghost->light(1).active);
   server->deactivateLight(0, 8);
   update(server, ghost, 1u << 3);
   EXPECT_TRUE(ghost->light(0).active);
   EXPECT_FALSE(ghost->light(8).active);

   server->setAlarmMode(true);
   server->setSkinBase("night");
   MatrixF at(true);
   at.setPosition(Point3F(1, 2, 3));
   server->setTransform(at);
   update(server, ghost, InteriorInstance::AlarmMask | InteriorInstance::SkinMask | InteriorInstance::TransformMask);
   EXPECT_TRUE(ghost->getAlarmState());
   EXPECT_STREQ(ghost->getSkinBase(), "night");
   EXPECT_EQ(ghost->getTransform().getPosition(), Point3F(1, 2, 3));

   // Any skin name is taken: the texture names made from it are read only inside the game tree.
   Con::executef(server, "setSkinBase", "red.team");
   EXPECT_STREQ(server->getSkinBase(), "red.team");
   update(server, ghost, InteriorInstance::SkinMask);
   EXPECT_STREQ(ghost->getSkinBase(), "red.team");
   // Also a name leading out of the folder, as a server may send it.
   U8 buffer[1500];
   BitStream bad(buffer, sizeof(buffer));
   bad.writeFlag(false); // no initial update
   bad.writeFlag(false); // no transform
   bad.writeFlag(true);  // alarm
   bad.writeFlag(false); // light group of bit 3
   bad.writeFlag(false); // bit 4
   bad.writeFlag(false); // bit 5
   bad.writeFlag(false); // bit 6
   bad.writeFlag(false); // bit 7
   bad.writeFlag(false); // bit 8
   bad.writeFlag(false); // bit 9
   bad.writeFlag(false); // bit 10
   bad.writeFlag(true);
   bad.writeString("../../secret");
   BitStream badIn(buffer, bad.getPosition() + 1);
   ghost->unpackUpdate(nullptr, &badIn);
   EXPECT_TRUE(badIn.isValid());
   EXPECT_STREQ(ghost->getSkinBase(), "../../secret");
}

TEST_F(InteriorInstanceTest, AlarmModeAndServerOnlyMethods)
{
   TestInstance* server = add("interiors/rooms.dif");
   ASSERT_NE(server, nullptr);
   struct Case
   {
      const char* mode;
      bool on;
   };
   for (const Case& c : { Case{ "On", true }, Case{ "off", false }, Case{ "oN", true }, Case{ "maybe", false } })
   {
      Con::executef(server, "setAlarmMode", c.mode);
      EXPECT_EQ(server->getAlarmState(), c.on) << c.mode;
   }

   TestInstance* ghost = ghostOf(server);
   ASSERT_TRUE(ghost->registerObject());
   CapturedOutput output;
   Con::executef(ghost, "setAlarmMode", "On");
   Con::executef(ghost, "setSkinBase", "red");
   EXPECT_TRUE(output.contains("InteriorInstance: client objects may not receive console commands.  Ignored"));
   EXPECT_FALSE(ghost->getAlarmState());
   EXPECT_STREQ(ghost->getSkinBase(), "base");

   // setDetailLevel on a ghost forces its level.
   Con::executef(ghost, "setDetailLevel", "0");
   EXPECT_EQ(ghost->getForcedDetailLevel(), 0);
}

TEST_F(InteriorInstanceTest, SkinNames)
{
   struct Case
   {
      const char* material;
      const char* skin;
      const char* texture;
   };
   const Case cases[] = {
      { "wall.blnd", "rusty", "wall.rusty" },
      { "wall.blnd", "base", "wall.blnd" },
      { "WALL.BLND", "Base", "WALL.blnd" },
      { "a.blnd", "x", "a.x" },
      { "wall.blnd", "red.team", "wall.red.team" },
      { ".blnd", "x", nullptr },
      { "wall", "rusty", nullptr },
   };
   for (const Case& c : cases)
   {
      char buffer[256];
      const char* name = InteriorInstance::skinTextureName(c.material, c.skin, buffer, sizeof(buffer));
      if (!c.texture)
      {
         EXPECT_EQ(name, nullptr) << c.material;
      }
      else
      {
         EXPECT_STREQ(name, c.texture) << c.material;
      }
   }
}

TEST_F(InteriorInstanceTest, ZonesInTheSceneGraph)
{
   TestInstance* server = add("interiors/rooms.dif");
   ASSERT_NE(server, nullptr);
   const U32 first = server->mZoneRangeStart;
   ASSERT_NE(first, 0xFFFFFFFFu);
   EXPECT_EQ(server->getPointZone(Point3F(5, 5, 5)), first);
   EXPECT_EQ(server->getPointZone(Point3F(15, 5, 5)), first + 1);
   EXPECT_EQ(server->getPointZone(Point3F(-5, 5, 5)), 0u);
   EXPECT_EQ(server->getPointZone(Point3F(50, 5, 5)), 0u);

   Probe across(Box3F(Point3F(8, 4, 4), Point3F(12, 6, 6)));
   U32 zones[SceneGraph::MaxObjectZones];
   U32 count = 0;
   EXPECT_FALSE(server->getOverlappingZones(&across, zones, &count));
   ASSERT_EQ(count, 2u);
   EXPECT_EQ(std::min(zones[0], zones[1]), first);
   EXPECT_EQ(std::max(zones[0], zones[1]), first + 1);

   // Scoping from room 0 sees room 1 through the doorway.
   std::vector<char> scope(gServerSceneGraph->getNumZones() + 1, 0);
   EXPECT_FALSE(server->scopeObject(Point3F(5, 5, 5), 100.0f, reinterpret_cast<bool*>(scope.data())));
   EXPECT_TRUE(scope[first] && scope[first + 1]);
}

TEST_F(InteriorInstanceTest, RepeatedScopingMarksWhatAFreshFloodMarks)
{
   TestInstance* server = add("interiors/narrow.dif");
   ASSERT_NE(server, nullptr);
   const Interior* level = server->getDetailLevel(0);
   const U32 first = server->mZoneRangeStart;
   ASSERT_NE(first, 0xFFFFFFFFu);
   // All over the four rooms and round them, more places than the instance keeps.
   std::vector<Point3F> points;
   for (F32 x = -3.0f; x <= 43.0f; x += 2.0f)
      for (F32 y = 0.5f; y <= 9.5f; y += 1.5f)
         points.push_back(Point3F(x, y, 5.0f));
   ASSERT_GT(points.size(), 64u);
   // Each place twice in a row (the second a repeat), then all again after the others displaced it.
   std::vector<U32> order;
   for (U32 pass = 0; pass < 2; pass++)
      for (U32 i = 0; i < points.size(); i++)
      {
         order.push_back(i);
         order.push_back(i);
         order.push_back(U32((i * 7) % points.size()));
      }
   // What room 0 sees, by where in it the flood starts: the test needs places that differ.
   std::vector<std::vector<char>> seenFromRoom0;
   for (const U32 i : order)
   {
      const Point3F& p = points[i];
      std::vector<char> scope(gServerSceneGraph->getNumZones() + 1, 0);
      const bool outside = server->scopeObject(p, 100.0f, reinterpret_cast<bool*>(scope.data()));

      // The full computation: the flood from the point's zone, in the interior's space.
      Point3F local;
      server->getWorldToObj().mulP(p, &local);
      const Point3F& scale = server->getScale();
      local = Point3F(local.x / scale.x, local.y / scale.y, local.z / scale.z);
      const U32 sceneZone = server->getPointZone(p);
      const S32 zone = sceneZone == 0 ? 0 : S32(sceneZone + 1 - first);
      std::vector<char> flags(std::max(level->zones.size(), 1u), 0);
      const bool expectedOutside = level->markVisibleZones(zone, local, reinterpret_cast<bool*>(flags.data()));

      EXPECT_EQ(outside, expectedOutside) << p.x << " " << p.y;
      for (U32 z = 1; z < level->zones.size(); z++)
         EXPECT_EQ(scope[first + z - 1] != 0, flags[z] != 0) << p.x << " " << p.y << " zone " << z;
      if (zone == 1 && std::find(seenFromRoom0.begin(), seenFromRoom0.end(), flags) == seenFromRoom0.end())
         seenFromRoom0.push_back(flags);
   }
   EXPECT_GE(seenFromRoom0.size(), 2u);
}

TEST_F(InteriorInstanceTest, AnObjectOverManyZonesGetsTheFirst128)
{
   TestInstance* server = add("interiors/many.dif");
   ASSERT_NE(server, nullptr);
   Probe wide(Box3F(Point3F(0.5f, 4, 4), Point3F(199.5f, 6, 6)));
   U32 zones[SceneGraph::MaxObjectZones];
   U32 count = 0;
   CapturedOutput output;
   server->getOverlappingZones(&wide, zones, &count);
   EXPECT_EQ(count, 128u);
   EXPECT_TRUE(output.contains("Too many zones returned for query on interiors/many.dif.  Returning first 128"))
      << output.all();
   // Scoping a file of more zones than any fixed table held.
   std::vector<char> scope(gServerSceneGraph->getNumZones() + 1, 0);
   server->scopeObject(Point3F(3.5f, 5, 5), 100.0f, reinterpret_cast<bool*>(scope.data()));
   EXPECT_TRUE(scope[server->mZoneRangeStart + 3]); // interior zone 4
   EXPECT_FALSE(scope[server->mZoneRangeStart + 4]);
}

TEST_F(InteriorInstanceTest, InsideScale)
{
   TestInstance* server = add("interiors/three.dif");
   ASSERT_NE(server, nullptr);
   Con::setVariable("Interior::insideDistanceFalloff", "");
   struct Case
   {
      Point3F p;
      F32 scale;
   };
   // Room 1's east doorway opens outside at (20, 5, 5).
   const Case cases[] = {
      { Point3F(19.999f, 5, 5), 0.0f }, { Point3F(15, 5, 5), 0.5f },
      { Point3F(11, 5, 5), 0.9f },      { Point3F(5, 5, 5), 1.0f }, // room 0 has no doorway to the outside
      { Point3F(-5, 5, 5), 1.0f },                                  // in solid
   };
   for (const Case& c : cases)
   {
      F32 scale = -1.0f;
      ASSERT_TRUE(server->getPointInsideScale(c.p, &scale));
      EXPECT_NEAR(scale, c.scale, 1e-3f) << c.p.x;
   }
   // The falloff is taken as set: 1 - clamp(5 / f, 0, 1) near the doorway 5 units away. A falloff
   // of 0 puts every point off the portal out of reach; a negative one puts every point in reach.
   const struct
   {
      const char* falloff;
      F32 scale;
   } falloffs[] = { { "20", 0.25f }, { "0", 1.0f }, { "-5", 0.0f }, { "nan", 0.5f } };
   for (const auto& f : falloffs)
   {
      Con::setVariable("Interior::insideDistanceFalloff", f.falloff);
      F32 scale = -1.0f;
      server->getPointInsideScale(Point3F(15, 5, 5), &scale);
      EXPECT_NEAR(scale, f.scale, 1e-3f) << f.falloff;
   }
}

TEST_F(InteriorInstanceTest, IsPointInside)
{
   TestInstance* server = add("interiors/three.dif");
   ASSERT_NE(server, nullptr);
   TestInstance* ghost = ghostOf(server);
   ASSERT_TRUE(ghost->registerObject());
   CapturedOutput output;
   EXPECT_EQ(std::string(Con::executef("isPointInside", "1", "2")), "0");
   EXPECT_TRUE(output.contains("cIsPointInside: invalid parameters"));
   // Room 0's floor is seen from inside, room 1's from outside.
   EXPECT_EQ(std::string(Con::executef("isPointInside", "5 5 5")), "1");
   EXPECT_EQ(std::string(Con::executef("isPointInside", "15", "5", "5")), "0");
   EXPECT_EQ(std::string(Con::executef("isPointInside", "500 5 5")), "0");
}

TEST_F(InteriorInstanceTest, ConvexesOfTheHullsAndABoxAgainstAWall)
{
   TestInstance* server = add("interiors/rooms.dif");
   ASSERT_NE(server, nullptr);
   // A unit box 0.05 west of room 0's west wall.
   ConvexTest::PlacedBox box(Point3F(-0.55f, 5, 5), Point3F(0.5f));
   Box3F around = box.getBoundingBox();
   around.min -= Point3F(1.0f);
   around.max += Point3F(1.0f);
   for (U32 pass = 0; pass < 2; pass++)
   {
      server->buildConvex(around, &box);
      U32 count = 0;
      CollisionWorkingList& head = box.getWorkingList();
      for (CollisionWorkingList* w = head.wLink.mNext; w != &head; w = w->wLink.mNext)
      {
         count++;
         EXPECT_EQ(w->mConvex->getType(), U32(InteriorConvexType));
         EXPECT_EQ(static_cast<InteriorConvex*>(w->mConvex)->hullId, 0);
      }
      EXPECT_EQ(count, 1u) << "pass " << pass;
   }
   CollisionState* state = box.findClosestState(box.transform, box.scale, 2.0f);
   ASSERT_NE(state, nullptr);
   EXPECT_NEAR(state->mDist, 0.05f, 1e-3f);
   CollisionList list;
   list.count = 0;
   ASSERT_TRUE(box.getCollisionInfo(box.transform, box.scale, &list, 0.1f));
   EXPECT_GE(list.count, 1u);
   for (U32 i = 0; i < list.count; i++)
   {
      EXPECT_EQ(list.collision[i].object, server);
      EXPECT_NEAR(std::fabs(list.collision[i].normal.x), 1.0f, 1e-4f);
   }

   // The hull's own answers.
   CollisionWorkingList& head = box.getWorkingList();
   InteriorConvex* hull = static_cast<InteriorConvex*>(head.wLink.mNext->mConvex);
   EXPECT_EQ(hull->support(VectorF(1, 1, 1)), Point3F(10, 10, 10));
   EXPECT_EQ(hull->support(VectorF(-1, 0.1f, -1)), Point3F(0, 10, 0));
   ConcretePolyList polys;
   hull->getPolyList(&polys);
   EXPECT_EQ(polys.mPolyList.size(), 6u);
}

TEST_F(InteriorInstanceTest, RaysThroughTheContainer)
{
   TestInstance* server = add("interiors/rooms.dif");
   ASSERT_NE(server, nullptr);
   MatrixF at(true);
   at.setPosition(Point3F(100, 0, 0));
   server->setTransform(at);
   RayInfo info;
   ASSERT_TRUE(gServerContainer.castRay(Point3F(105, 5, 5), Point3F(105, 5, -5), InteriorObjectType, &info));
   EXPECT_EQ(info.object, server);
   EXPECT_NEAR(info.t, 0.5f, 1e-5f);
   EXPECT_NEAR(info.point.z, 0.0f, 1e-4f);
}

//------------------------------------------------------------------------------
// Light animation

namespace interiorInstanceTest
{
   enum Light : U32
   {
      Ramp,
      Steady,
      Blink,
      Flicker,
      AlarmRamp,
      Ninth = 8,
      Ambient = 9,
   };

   U8 grey(const InteriorLight& light)
   {
      EXPECT_EQ(light.curColor.red, light.curColor.green);
      EXPECT_EQ(light.curColor.alpha, 255);
      return light.curColor.red;
   }
}

TEST_F(InteriorInstanceTest, RampAndLoopColours)
{
   TestInstance* object = add("interiors/rooms.dif");
   ASSERT_NE(object, nullptr);
   for (U32 l : { Ramp, Steady, Blink })
      object->activateLight(0, l);

   // Table: after each step of the given length, the grey of each light.
   struct Step
   {
      U32 ms;
      U8 ramp, blink;
   };
   const Step steps[] = {
      { 250, 64, 128 },  // ramp: 63.75 rounds to 64; blink rising halfway
      { 250, 128, 255 }, // midpoints: 127.5 + 0.5; blink at its white state
      { 250, 191, 128 }, // blink falling back toward black: the same grey as at 250 ms
      { 250, 255, 0 },   // the ramp's end; the loop wraps to black
      { 700, 255, 153 }, // 0.4 of the way from white back to black
   };
   for (const Step& s : steps)
   {
      object->updateAllLights(s.ms);
      EXPECT_EQ(grey(object->light(Ramp)), s.ramp) << s.ms;
      EXPECT_EQ(grey(object->light(Blink)), s.blink) << s.ms;
      EXPECT_EQ(grey(object->light(Steady)), 90);
   }
   EXPECT_EQ(object->light(Ramp).curTime, 1000u);
   EXPECT_EQ(object->light(Steady).curTime, 700u); // 1700 wrapped at 1000
   EXPECT_EQ(object->light(Ramp).curState, 1u);
}

TEST_F(InteriorInstanceTest, FlickerKeepsItsPeriod)
{
   TestInstance* object = add("interiors/rooms.dif");
   ASSERT_NE(object, nullptr);
   object->activateLight(0, Flicker);
   object->updateAllLights(60);
   EXPECT_EQ(object->light(Flicker).curTime, 60u);
   EXPECT_EQ(object->light(Flicker).curState, 0u);
   object->updateAllLights(60);
   EXPECT_EQ(object->light(Flicker).curTime, 0u);
   const U8 g = grey(object->light(Flicker));
   EXPECT_TRUE(g == 0 || g == 255 || g == 50) << int(g);
   for (U32 i = 0; i < 50; i++)
   {
      object->updateAllLights(100);
      EXPECT_EQ(object->light(Flicker).curTime, 0u);
   }
}

TEST_F(InteriorInstanceTest, AlarmLightsAndActivation)
{
   TestInstance* object = add("interiors/rooms.dif");
   ASSERT_NE(object, nullptr);
   object->activateLight(0, Ramp);
   object->updateAllLights(100);
   // Activating an active light leaves it where it is; deactivating an inactive one does nothing.
   object->activateLight(0, Ramp);
   EXPECT_EQ(object->light(Ramp).curTime, 100u);
   object->deactivateLight(0, AlarmRamp);
   EXPECT_FALSE(object->light(AlarmRamp).active);

   // With the alarm on, the inactive alarm light runs and the normal one stops.
   object->setAlarmMode(true);
   object->updateAllLights(500);
   EXPECT_EQ(object->light(Ramp).curTime, 100u);
   EXPECT_EQ(object->light(AlarmRamp).curTime, 500u);
   EXPECT_EQ(grey(object->light(AlarmRamp)), 128);
   object->setAlarmMode(false);
   object->updateAllLights(100);
   EXPECT_EQ(object->light(Ramp).curTime, 200u);
   EXPECT_EQ(object->light(AlarmRamp).curTime, 500u);

   // Deactivated, a light shows its first state and stops.
   object->deactivateLight(0, Ramp);
   EXPECT_EQ(grey(object->light(Ramp)), 0);
   EXPECT_EQ(object->light(Ramp).curTime, 0u);

   // By name, case aside; an unknown name does nothing; ambient lights are not triggerable.
   object->activateLight("NINTH");
   EXPECT_TRUE(object->light(Ninth).active);
   object->activateLight("nosuch");
   object->deactivateLight("ambient");
   EXPECT_FALSE(object->light(Ambient).active); // a server object never started it

   // The state table the light-map refresh reads carries the current colour.
   object->deactivateLight("ninth");
   object->activateLight(0, Blink);
   object->updateAllLights(250);
   EXPECT_EQ(object->getLightInfo()[0].stateDataInfo[0].curColor.red, 128);
   EXPECT_TRUE(object->getLightInfo()[0].surfaceInvalid[0]);
}

TEST_F(InteriorInstanceTest, GhostsRunAmbientLightsAndListTriggerableOnes)
{
   TestInstance* server = add("interiors/rooms.dif");
   ASSERT_NE(server, nullptr);
   TestInstance* ghost = ghostOf(server);
   ASSERT_TRUE(ghost->registerObject());
   EXPECT_TRUE(ghost->light(Ambient).active);
   EXPECT_FALSE(ghost->light(Ramp).active);

   CapturedOutput output;
   Con::executef(server, "echoTriggerableLights");
   EXPECT_TRUE(output.contains("Interior: interiors/rooms.dif"));
   EXPECT_TRUE(output.contains("  9 Triggerable lights:"));
   EXPECT_TRUE(output.contains("  - ramp [TriggerableRamp, Duration: 1000, NumStates: 2]"));
   EXPECT_TRUE(output.contains("  - flicker [TriggerableFlicker, Duration: 300, NumStates: 3]"));
   EXPECT_TRUE(output.contains("  - blink [TriggerableLoop, Duration: 1000, NumStates: 2]"));
   // Lights that cannot animate are listed as the file gives them, and show their first state.
   EXPECT_TRUE(output.contains("  - t5 [TriggerableLoop, Duration: 0, NumStates: 2]"));
   EXPECT_TRUE(output.contains("  - t6 [TriggerableFlicker, Duration: 100, NumStates: 1]"));
   for (U32 l : { 5u, 6u })
   {
      server->activateLight(0, l);
      server->updateAllLights(70);
      server->updateAllLights(70);
      EXPECT_EQ(grey(server->light(l)), 1) << l;
   }
   EXPECT_STREQ(InteriorInstance::lightKindName(3), "AmbientLooping");
   EXPECT_STREQ(InteriorInstance::lightKindName(1), "<UNKNOWN>");
}

TEST_F(InteriorInstanceTest, TraversalFromACameraInside)
{
   TestInstance* server = add("interiors/rooms.dif");
   ASSERT_NE(server, nullptr);
   TestInstance* ghost = ghostOf(server);
   ASSERT_TRUE(ghost->registerObject());
   const U32 room0 = ghost->mZoneRangeStart, room1 = room0 + 1;
   SceneObject* owner = nullptr;
   U32 zone = 0;
   gClientSceneGraph->findZone(Point3F(2, 5, 5), owner, zone);
   EXPECT_EQ(owner, ghost);
   EXPECT_EQ(zone, room0);

   // Looking along +x from x = 2: room 1 is seen through the doorway, the outside is not.
   MatrixF toWorld(true);
   const Point3F right(0, -1, 0), forward(1, 0, 0), up(0, 0, 1);
   for (U32 r = 0; r < 3; r++)
      toWorld.m[r * 4 + 0] = right[r], toWorld.m[r * 4 + 1] = forward[r], toWorld.m[r * 4 + 2] = up[r];
   toWorld.setPosition(Point3F(2, 5, 5));
   MatrixF modelview = toWorld;
   modelview.fullInverse();
   SceneState state(nullptr, gClientSceneGraph->getNumZones(), -1, 1, -1, 1, 1, 500, RectI(0, 0, 100, 100),
                    Point3F(2, 5, 5), modelview, 250, 500, ColorF(0.5f, 0.5f, 0.5f, 1), 0, nullptr, TextureHandle(),
                    1.0f);
   EXPECT_FALSE(ghost->queueRenderImages(&state, 1, room0, true));
   EXPECT_TRUE(state.getZoneState(room0).render);
   EXPECT_TRUE(state.getZoneState(room1).render);
   EXPECT_EQ(state.getZoneState(room1).viewport, RectI(18, 18, 64, 64));
   // Asked again with the same key: nothing more.
   EXPECT_FALSE(ghost->queueRenderImages(&state, 1, room0, true));
}

TEST_F(InteriorInstanceTest, AmbientProbeReadsTheSurfaceHit)
{
   TestInstance* server = add("interiors/rooms.dif");
   ASSERT_NE(server, nullptr);
   installInteriorInstance();
   AmbientSurface surface;
   const SceneLightingHooks& hooks = SceneObject::getLightingHooks();
   ASSERT_NE(hooks.getInteriorSurface, nullptr);
   ASSERT_TRUE(hooks.getInteriorSurface(server, 3, surface));
   EXPECT_EQ(surface.count, 4u);
   EXPECT_EQ(surface.normal, Point3F(0, 0, 1));
   for (U32 i = 0; i < surface.count; i++)
      EXPECT_EQ(surface.points[i].z, 0.0f);
   EXPECT_FALSE(hooks.getInteriorSurface(server, 999, surface));
   removeInteriorInstance();
   EXPECT_EQ(SceneObject::getLightingHooks().getInteriorSurface, nullptr);
}

// The audio fields are of the audio layer's own pointer types: each names a datablock of its own
// kind (another kind is refused) and travels to clients as its id.
TEST_F(InteriorInstanceTest, AudioDatablocksTravelAsIds)
{
   AudioProfile* profile = new AudioProfile;
   AudioEnvironment* environment = new AudioEnvironment;
   const char* names[2] = { "hum", "hall" };
   SimDataBlock* blocks[2] = { profile, environment };
   for (U32 i = 0; i < 2; i++)
   {
      blocks[i]->assignName(names[i]);
      ASSERT_TRUE(blocks[i]->assignDataBlockId() && blocks[i]->registerObject());
      mObjects.push_back(blocks[i]);
   }
   TestInstance* server = add("interiors/rooms.dif");
   ASSERT_NE(server, nullptr);
   const StringTableEntry profileField = gStringTable->insert("audioProfile");
   const StringTableEntry environmentField = gStringTable->insert("audioEnvironment");
   {
      CapturedOutput output;
      server->setDataField(profileField, nullptr, "hall");
      server->setDataField(environmentField, nullptr, "hum");
   }
   EXPECT_EQ(server->getAudioProfile(), nullptr);
   EXPECT_EQ(server->getAudioEnvironment(), nullptr);
   server->setDataField(profileField, nullptr, "hum");
   server->setDataField(environmentField, nullptr, "hall");
   EXPECT_STREQ(server->getDataField(profileField, nullptr), "hum");

   TestInstance* ghost = ghostOf(server);
   EXPECT_EQ(ghost->getAudioProfile(), profile);
   EXPECT_EQ(ghost->getAudioEnvironment(), environment);
   ASSERT_TRUE(ghost->registerObject());

   // An editor apply that changes them sends them again.
   server->beforeInspectorApply();
   server->setDataField(profileField, nullptr, "");
   server->afterInspectorApply();
   update(server, ghost, InteriorInstance::AudioMask);
   EXPECT_EQ(ghost->getAudioProfile(), nullptr);
   EXPECT_EQ(ghost->getAudioEnvironment(), environment);
}

TEST_F(InteriorInstanceTest, SceneTraversalSeesThroughTheDoorway)
{
   TestInstance* server = add("interiors/rooms.dif");
   ASSERT_NE(server, nullptr);
   TestInstance* ghost = ghostOf(server);
   ASSERT_TRUE(ghost->registerObject());
   DrawnMarker* marker = new DrawnMarker(Point3F(15, 5, 5));
   ASSERT_TRUE(marker->registerObject());
   mObjects.push_back(marker);
   ASSERT_NE(marker->mZoneRefHead, nullptr);
   EXPECT_EQ(marker->mZoneRefHead->zone, ghost->mZoneRangeStart + 1);

   struct Case
   {
      F32 sign; ///< +1 looking toward the doorway, -1 away
      bool drawn;
   };
   for (const Case& c : { Case{ 1.0f, true }, Case{ -1.0f, false } })
   {
      MatrixF toWorld(true);
      const Point3F right(0, -c.sign, 0), forward(c.sign, 0, 0), up(0, 0, 1);
      for (U32 r = 0; r < 3; r++)
         toWorld.m[r * 4 + 0] = right[r], toWorld.m[r * 4 + 1] = forward[r], toWorld.m[r * 4 + 2] = up[r];
      const Point3F camera(2, 5, 5);
      toWorld.setPosition(camera);
      MatrixF modelview = toWorld;
      modelview.fullInverse();
      SceneState state(nullptr, gClientSceneGraph->getNumZones(), -1, 1, -1, 1, 1, 500, RectI(0, 0, 100, 100), camera,
                       modelview, 250, 500, ColorF(0.5f, 0.5f, 0.5f, 1), 0, nullptr, TextureHandle(), 1.0f);
      SceneObject* owner = nullptr;
      U32 zone = 0;
      gClientSceneGraph->findZone(camera, owner, zone);
      ASSERT_EQ(owner, ghost);
      marker->drawn = false;
      gClientSceneGraph->buildSceneTree(&state, owner, zone, 0, ~0u);
      EXPECT_EQ(marker->drawn, c.drawn) << c.sign;
   }
}

TEST_F(InteriorInstanceTest, VehiclesCollideWithTheVehicleHulls)
{
   TestInstance* server = add("interiors/rooms.dif");
   ASSERT_NE(server, nullptr);
   Probe vehicle(Box3F(Point3F(-1, -1, -1), Point3F(1, 1, 1)));
   vehicle.setTypeMaskForTest(VehicleObjectType);
   ConvexTest::PlacedBox box(Point3F(5, 5, 5), Point3F(0.5f));
   box.mObject = &vehicle;
   server->buildConvex(box.getBoundingBox(), &box);
   CollisionWorkingList& head = box.getWorkingList();
   ASSERT_NE(head.wLink.mNext, &head);
   InteriorConvex* hull = static_cast<InteriorConvex*>(head.wLink.mNext->mConvex);
   EXPECT_EQ(hull->hullId, ~0);
   EXPECT_EQ(head.wLink.mNext->wLink.mNext, &head);
   EXPECT_EQ(hull->support(VectorF(1, 1, 1)), Point3F(10, 10, 10));

   // Faces take the plane through their own corners: outward.
   ConvexFeature feature;
   hull->getFeatures(MatrixF(true), VectorF(0, 0, -1), &feature);
   EXPECT_EQ(feature.mVertexList.size(), 8u);
   EXPECT_EQ(feature.mEdgeList.size(), 12u);
   ASSERT_EQ(feature.mFaceList.size(), 12u);
   const Point3F centre(5, 5, 5);
   for (const ConvexFeature::Face& face : feature.mFaceList)
      EXPECT_GT(mDot(face.normal, feature.mVertexList[face.vertex[0]] - centre), 0.0f);

   // A damaged feature string gives what it can and reads nothing past its table.
   Interior* level = server->getDetailLevel(0);
   const U32 saved = level->vehicleHullFeatureStringIndices[0];
   for (U32& offset : level->vehicleHullFeatureStringIndices)
      offset = level->vehicleHullFeatureStrings.size() - 3;
   ConvexFeature damaged;
   hull->getFeatures(MatrixF(true), VectorF(0, 0, -1), &damaged);
   EXPECT_LE(damaged.mVertexList.size(), 8u);
   for (U32& offset : level->vehicleHullFeatureStringIndices)
      offset = saved;
   box.mObject = nullptr;
}
