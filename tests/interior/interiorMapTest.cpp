// The map interior object: loading and its failures, the object box, texture planes prepared once,
// geometry scaled once, brush convexes with GJK contacts, ray casts and the ghost update.
#include <gtest/gtest.h>

#include <limits>

#include <string>

#include "collision/convexTestSupport.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "interior/interiorMap.h"
#include "sim/netConnection.h"
#include "support/capturedOutput.h"
#include "support/scratchDirectory.h"

namespace
{
   /// One brush of a box in map units, faces out, Valve axes along x and -y at texture scale 1.
   std::string mapBoxBrush(F32 x0, F32 y0, F32 z0, F32 x1, F32 y1, F32 z1, const char* texture)
   {
      char text[2048];
      // Each plane takes its one coordinate three times and then the texture name, so the
      // arguments must follow the six lines exactly: x1, x0, y1, y0, z1, z0. The order of the
      // three points decides which way a plane faces, so the lower planes list theirs in reverse
      // of the upper ones. Text beyond 2048 bytes would be cut off by snprintf.
      std::snprintf(text, sizeof(text),
                    "{\n"
                    "( %g 1 0 ) ( %g 0 0 ) ( %g 0 1 ) %s [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n"
                    "( %g 0 1 ) ( %g 0 0 ) ( %g 1 0 ) %s [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n"
                    "( 0 %g 1 ) ( 0 %g 0 ) ( 1 %g 0 ) %s [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n"
                    "( 1 %g 0 ) ( 0 %g 0 ) ( 0 %g 1 ) %s [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n"
                    "( 1 0 %g ) ( 0 0 %g ) ( 0 1 %g ) %s [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n"
                    "( 0 1 %g ) ( 0 0 %g ) ( 1 0 %g ) %s [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n"
                    "}\n",
                    x1, x1, x1, texture, x0, x0, x0, texture, y1, y1, y1, texture, y0, y0, y0, texture, z1, z1, z1,
                    texture, z0, z0, z0, texture);
      return text;
   }

   /// A floor 64 wide (2 world units at scale 32) with its top at 0, a trigger and a portal above it.
   const std::string FloorMap = "{\n\"classname\" \"worldspawn\"\n\"geometry_scale\" \"32\"\n" +
                                mapBoxBrush(-32, -32, -16, 32, 32, 0, "floor") + "}\n{\n\"classname\" \"trigger\"\n" +
                                mapBoxBrush(-16, -16, 32, 16, 16, 64, "trig") + "}\n{\n\"classname\" \"portal\"\n" +
                                mapBoxBrush(-16, -16, 96, 16, 16, 128, "port") + "}\n";

   // Lets a test set directly the ghost flag and the draw style.
   class TestInteriorMap : public InteriorMap
   {
   public:
      // Adds the flag to those already set. The tests call it before registerObject, so the map is
      // already a ghost when it is added.
      void makeGhost() { mNetFlags |= IsGhost; }
      void setDrawStyle(U32 style) { drawStyle = style; }
   };

   // Gives each test its own scratch directory holding maps/floor.map, with the simulation and the
   // resource manager running. The fixture owns every map through mMaps, whether or not it was
   // registered, so tests never delete one themselves.
   class InteriorMapTest : public ::testing::Test
   {
   protected:
      // The scratch directory is entered first because the map paths are relative to it. The map
      // loader is installed after the resource manager is created and before a test loads its
      // first map.
      void SetUp() override
      {
         ASSERT_TRUE(mScratch.createAndEnter("kavrelInteriorMap"));
         Sim::init();
         ResourceManager::create();
         installInteriorMapResource();
         mScratch.writeFile("maps/floor.map", FloorMap);
      }
      void TearDown() override
      {
         // Maps go before the resource manager and the simulation they depend on. A registered map
         // has to leave through deleteObject, while one whose registration failed, or was never
         // reached, is a plain heap object.
         for (InteriorMap* map : mMaps)
            if (map->isProperlyAdded())
               map->deleteObject();
            else
               delete map;
         mMaps.clear();
         ResourceManager::destroy();
         Sim::shutdown();
         EXPECT_TRUE(mScratch.leave());
      }

      // Creates and registers a map, returning null if registration fails. The file and ghost flag
      // are set beforehand because registering is what loads the file. The pointer is stored
      // before that step too, so a refused map is still freed in TearDown. mOutput keeps only what
      // the latest registration printed.
      TestInteriorMap* addMap(const char* file, bool expectAdded = true, bool ghost = false)
      {
         TestInteriorMap* map = new TestInteriorMap;
         map->setMapFile(file);
         if (ghost)
            map->makeGhost();
         mMaps.push_back(map);
         CapturedOutput output;
         const bool added = map->registerObject();
         EXPECT_EQ(added, expectAdded) << output.all();
         mOutput = output.all();
         return added ? map : nullptr;
      }

      ScratchDirectory mScratch;
      std::vector<InteriorMap*> mMaps;
      std::string mOutput;
   };
}

TEST_F(InteriorMapTest, LoadsTheFileOrSaysWhyNot)
{
   // A single plane cannot enclose a volume, so this brush fails to build, yet the map itself must
   // still register.
   mScratch.writeFile("maps/failed.map",
                      "{\n\"classname\" \"worldspawn\"\n{\n( 1 0 0 ) ( 0 0 0 ) ( 0 1 0 ) s [ 1 0 0 0 ] "
                      "[ 0 -1 0 0 ] 0 1 1\n}\n}\n");
   struct Case
   {
      const char* file;
      bool added;
   };
   // The order matters: the box checks after the loop read the first two maps as mMaps[0] and
   // mMaps[1]. The path with ".." would lead to the existing floor file if it were resolved, so
   // its refusal concerns the form of the path and not a missing file.
   const Case cases[] = {
      { "maps/floor.map", true },          { "maps/failed.map", true }, { "maps/missing.map", false },
      { "maps/../maps/floor.map", false }, { "/etc/floor.map", false }, { "", false },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.file);
      // The last error is shared state, so it is cleared to keep one case's message from
      // satisfying the next.
      NetConnection::clearLastError();
      TestInteriorMap* map = addMap(c.file, c.added);
      if (!c.added)
      {
         const std::string message = std::string("Unable to load interior: ") + c.file;
         // The printed output may hold other text around the message, so it is searched, whereas
         // the last error must match exactly.
         EXPECT_NE(mOutput.find(message), std::string::npos) << mOutput;
         EXPECT_EQ(message, NetConnection::getLastError());
         continue;
      }
      ASSERT_NE(map, nullptr);
      // Masking first means that all three bits must be set while other type bits are ignored.
      EXPECT_EQ(map->getTypeMask() & (StaticObjectType | InteriorMapObjectType | StaticRenderedObjectType),
                U32(StaticObjectType | InteriorMapObjectType | StaticRenderedObjectType));
      EXPECT_STREQ(map->getTextureDirectory(), "maps/");
   }

   // The floor's box in world units; a map whose brushes all failed keeps the starting box, inside out.
   EXPECT_EQ(mMaps[0]->getObjBox().min, Point3F(-1, -1, -0.5f));
   // The top comes from the portal, 128 / 32 = 4, so triggers and portals count towards the box as
   // well as the solid floor. The lower corner is the floor's: -32 / 32 = -1 and -16 / 32 = -0.5.
   EXPECT_EQ(mMaps[0]->getObjBox().max, Point3F(1, 1, 4));
   EXPECT_EQ(mMaps[1]->getObjBox().min, Point3F(1e10f, 1e10f, 1e10f));
   EXPECT_EQ(mMaps[1]->getObjBox().max, Point3F(-1e10f, -1e10f, -1e10f));
}

TEST_F(InteriorMapTest, MapWithoutBrushVolumeKeepsTheStartingBoxSilently)
{
   mScratch.writeFile("maps/flat.map",
                      "{\n\"classname\" \"worldspawn\"\n{\n( 1 0 0 ) ( 0 0 0 ) ( 0 1 0 ) s [ 1 0 0 0 ] "
                      "[ 0 -1 0 0 ] 0 1 1\n}\n}\n");
   TestInteriorMap* map = addMap("maps/flat.map");
   ASSERT_NE(map, nullptr);
   EXPECT_EQ(map->getObjBox().min, Point3F(1e10f, 1e10f, 1e10f));
   EXPECT_EQ(map->getObjBox().max, Point3F(-1e10f, -1e10f, -1e10f));
   // A brush without volume is no reason for a warning, so nothing with the class's prefix may be
   // printed.
   EXPECT_EQ(mOutput.find("InteriorMap:"), std::string::npos) << mOutput;
}

TEST_F(InteriorMapTest, SharedResourceIsScaledAndPreparedOnce)
{
   TestInteriorMap* first = addMap("maps/floor.map");
   ASSERT_NE(first, nullptr);
   InteriorMapResource* resource = first->getMap();
   ASSERT_TRUE(resource->texGensPrepared);
   const ConvexBrush* floor = resource->brushes[0];
   // No texture loads here: each is taken as 16 texels wide; S = (1 / 16) * 32 along x.
   EXPECT_EQ(floor->texGens[0].textureWidth, 16.0f);
   EXPECT_NEAR(floor->texGens[0].sPlane.x, 2.0f, 1e-6f);
   // The T axis is -y, hence (-1 / 16) * 32 = -2.
   EXPECT_NEAR(floor->texGens[0].tPlane.y, -2.0f, 1e-6f);
   // Taken by value, so that it still holds the old numbers if a second load changed the shared
   // brush. Scaling twice would turn the upper x of 1 into 1 / 32.
   const Box3F bounds = floor->bounds;

   // A second object (as a ghost in the same process) shares the resource untouched.
   TestInteriorMap* second = addMap("maps/floor.map", true, true);
   ASSERT_NE(second, nullptr);
   EXPECT_EQ(second->getMap(), resource);
   EXPECT_NEAR(floor->texGens[0].sPlane.x, 2.0f, 1e-6f);
   EXPECT_EQ(floor->bounds.min, bounds.min);
   EXPECT_EQ(floor->bounds.max, bounds.max);
   EXPECT_EQ(second->getObjBox().min, first->getObjBox().min);
}

TEST_F(InteriorMapTest, RaysHitEveryKindButConvexesAreSolidOnly)
{
   TestInteriorMap* map = addMap("maps/floor.map");
   ASSERT_NE(map, nullptr);
   struct Case
   {
      const char* name;
      Point3F start, end;
      bool hit;
      F32 t;
      Point3F normal;
   };
   // The tops lie at z 0, 64 / 32 = 2 and 128 / 32 = 4, and each hitting ray starts 0.5 above one
   // and ends 0.5 below, giving t = 0.5. The ray from inside the floor ends at 0.5, short of the
   // trigger's underside at 1, so it could only meet the floor's top from behind, which is no hit.
   const Case cases[] = {
      { "onto the floor", Point3F(0.5f, 0.5f, 0.5f), Point3F(0.5f, 0.5f, -0.5f), true, 0.5f, Point3F(0, 0, 1) },
      { "onto the trigger", Point3F(0, 0, 2.5f), Point3F(0, 0, 1.5f), true, 0.5f, Point3F(0, 0, 1) },
      { "onto the portal", Point3F(0, 0, 4.5f), Point3F(0, 0, 3.5f), true, 0.5f, Point3F(0, 0, 1) },
      { "up from inside the floor", Point3F(0, 0, -0.25f), Point3F(0, 0, 0.5f), false, 0, Point3F() },
      { "beside everything", Point3F(5, 5, 5), Point3F(5, 5, -5), false, 0, Point3F() },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      RayInfo info;
      ASSERT_EQ(map->castRay(c.start, c.end, &info), c.hit);
      if (!c.hit)
         continue;
      EXPECT_NEAR(info.t, c.t, 1e-5f);
      EXPECT_EQ(info.normal, c.normal);
      EXPECT_EQ(info.object, map);
      EXPECT_NEAR(info.point.z, c.start.z + (c.end.z - c.start.z) * c.t, 1e-5f);
   }

   // A box over everything gets the floor's convex alone, once however often it asks.
   ConvexTest::PlacedBox probe(Point3F(0, 0, 0), Point3F(1));
   // The second round repeats the query with the same probe, so a convex added twice would show as
   // a count of 2.
   for (U32 round = 0; round < 2; round++)
   {
      // This box also covers the trigger at z 1..2 and the portal at 3..4, so they are left out
      // for their kind and not their position.
      map->buildConvex(Box3F(-5, -5, -5, 5, 5, 5), &probe);
      U32 count = 0;
      CollisionWorkingList& head = probe.getWorkingList();
      // The working list is a ring whose head is no entry, so the walk ends on coming back to the
      // head.
      for (CollisionWorkingList* w = head.wLink.mNext; w != &head; w = w->wLink.mNext)
      {
         count++;
         EXPECT_EQ(w->mConvex->getType(), U32(InteriorMapConvexType));
         EXPECT_EQ(static_cast<InteriorMapConvex*>(w->mConvex)->brushNo, 0);
      }
      EXPECT_EQ(count, 1u);
   }

   // A brush that did not build (three planes: x < 22, y > 2, z > 2) is still hit; the cube
   // 20..30 x 0..10 x 0..10 is not, as the ray starts inside it.
   mScratch.writeFile("maps/corner.map", "{\n\"classname\" \"worldspawn\"\n{\n"
                                         "( 22 0 1 ) ( 22 0 0 ) ( 22 -1 0 ) tex 0 0 0 1 1\n"
                                         "( 0 2 1 ) ( 0 2 0 ) ( -1 2 0 ) tex 0 0 0 1 1\n"
                                         "( 0 -1 2 ) ( 0 0 2 ) ( -1 0 2 ) tex 0 0 0 1 1\n}\n{\n"
                                         "( 20 0 -1 ) ( 20 0 0 ) ( 20 -1 0 ) tex 0 0 0 1 1\n"
                                         "( 30 0 1 ) ( 30 0 0 ) ( 30 -1 0 ) tex 0 0 0 1 1\n"
                                         "( 0 0 1 ) ( 0 0 0 ) ( -1 0 0 ) tex 0 0 0 1 1\n"
                                         "( 0 10 -1 ) ( 0 10 0 ) ( -1 10 0 ) tex 0 0 0 1 1\n"
                                         "( 0 -1 0 ) ( 0 0 0 ) ( -1 0 0 ) tex 0 0 0 1 1\n"
                                         "( 0 1 10 ) ( 0 0 10 ) ( -1 0 10 ) tex 0 0 0 1 1\n}\n}\n");
   TestInteriorMap* corner = addMap("maps/corner.map");
   ASSERT_NE(corner, nullptr);
   ASSERT_EQ(corner->getMap()->brushes.size(), 2u);
   EXPECT_EQ(corner->getMap()->brushes[0]->status, ConvexBrush::TooFewPlanes);
   RayInfo info;
   ASSERT_TRUE(corner->castRay(Point3F(29, 5, 5), Point3F(18, 5, 5), &info));
   // The ray covers 11 units from x 29 to 18 and meets the plane x = 22 after 7 of them. At that
   // point y and z are 5, beyond the other two planes at 2, so the hit counts. This map sets no
   // geometry_scale, and its units are used as they stand.
   EXPECT_NEAR(info.t, 7.0f / 11.0f, 1e-5f);
   EXPECT_EQ(info.normal, Point3F(1, 0, 0));
   EXPECT_NEAR(info.point.x, 22.0f, 1e-4f);
   EXPECT_NEAR(info.point.y, 5.0f, 1e-5f);
   EXPECT_NEAR(info.point.z, 5.0f, 1e-5f);
   EXPECT_EQ(info.object, corner);
}

TEST_F(InteriorMapTest, BoxOnTheFloorGetsContactsThroughGJK)
{
   TestInteriorMap* map = addMap("maps/floor.map");
   ASSERT_NE(map, nullptr);
   MatrixF at(true);
   // Moves the floor to x 2..4 and y -3..-1 with its top at z 1, so the contacts must respect the
   // map's transform.
   at.setPosition(Point3F(3, -2, 1));
   map->setTransform(at);

   // A unit box resting 0.05 above the floor (its top at world z 1).
   ConvexTest::PlacedBox box(Point3F(3.2f, -2.1f, 1.55f), Point3F(0.5f));
   Box3F around = box.getBoundingBox();
   around.min -= Point3F(1.0f);
   around.max += Point3F(1.0f);
   // Fills the box's working list, which the closest-state and contact queries below work from, so
   // it has to come first.
   map->buildConvex(around, &box);
   CollisionState* state = box.findClosestState(box.transform, box.scale, 2.0f);
   ASSERT_NE(state, nullptr);
   // The box's underside is at 1.55 - 0.5 = 1.05, 0.05 above the floor. Its top at 2.05 reaches
   // into the trigger, which starts at z 2 here, so a trigger among the convexes would spoil this
   // distance.
   EXPECT_NEAR(state->mDist, 0.05f, 1e-3f);

   CollisionList list;
   list.count = 0;
   // The tolerance of 0.1 is wider than the 0.05 gap, so contacts are reported although the two do
   // not touch.
   ASSERT_TRUE(box.getCollisionInfo(box.transform, box.scale, &list, 0.1f));
   // Face rests on face, so at least the four corners of the box's underside are expected. The
   // checks below take absolute values and so leave the sign of normal and distance open.
   EXPECT_GE(list.count, 4u);
   for (U32 i = 0; i < list.count; i++)
   {
      EXPECT_EQ(list.collision[i].object, map);
      EXPECT_NEAR(std::fabs(list.collision[i].normal.z), 1.0f, 1e-4f);
      EXPECT_NEAR(std::fabs(list.collision[i].distance), 0.05f, 1e-3f);
   }

   // Lifted away: nothing near.
   box.transform.setPosition(Point3F(3.2f, -2.1f, 4.0f));
   // The underside is now at 3.5, 2.5 above the floor and beyond the search distance of 2.
   EXPECT_EQ(box.findClosestState(box.transform, box.scale, 2.0f), nullptr);
}

TEST_F(InteriorMapTest, NegativeGeometryScaleLoadsAMirroredMapThatNothingHits)
{
   // Points and plane offsets divided by -4, normals kept: the floor's points span z 0..4, the
   // trigger's -16..-8, the portal's -32..-24; each brush's planes now enclose nothing.
   std::string text = FloorMap;
   // The search includes the quotes, so it finds the geometry_scale value and not a bare 32 among
   // the brush coordinates.
   text.replace(text.find("\"32\""), 4, "\"-4\"");
   mScratch.writeFile("maps/mirrored.map", text);
   TestInteriorMap* map = addMap("maps/mirrored.map");
   ASSERT_NE(map, nullptr);
   EXPECT_EQ(mOutput.find("Fatal"), std::string::npos) << mOutput;
   // Dividing by a negative number swaps the ends: the portal's 128 becomes the minimum, -32, and
   // the floor's -16 the maximum, 4. The box must still come out with min below max.
   EXPECT_EQ(map->getObjBox().min, Point3F(-8, -8, -32));
   EXPECT_EQ(map->getObjBox().max, Point3F(8, 8, 4));
   RayInfo info;
   // This ray runs through the points of all three brushes, so a miss is due to their planes and
   // not to its path.
   EXPECT_FALSE(map->castRay(Point3F(0.5f, 0.5f, 10), Point3F(0.5f, 0.5f, -40), &info));

   // A box in the mirrored floor's points: the queries end, whatever they find.
   ConvexTest::PlacedBox box(Point3F(0.2f, 0.1f, 2.0f), Point3F(0.5f));
   Box3F around = box.getBoundingBox();
   around.min -= Point3F(1.0f);
   around.max += Point3F(1.0f);
   map->buildConvex(around, &box);
   box.findClosestState(box.transform, box.scale, 2.0f);
   CollisionList list;
   list.count = 0;
   box.getCollisionInfo(box.transform, box.scale, &list, 0.1f);
   // Only the limit of the list is checked, since contacts with such a brush have no meaningful
   // expected number.
   EXPECT_LE(list.count, U32(CollisionList::MaxCollisions));
}

TEST_F(InteriorMapTest, GhostUpdateCarriesPlacementFileAndDrawStyle)
{
   TestInteriorMap* server = addMap("maps/floor.map");
   ASSERT_NE(server, nullptr);
   MatrixF at(true);
   at.setPosition(Point3F(10, 20, 30));
   server->setTransform(at);
   server->setScale(Point3F(2, 2, 1));
   server->setDrawStyle(3);

   // The editor sets a new file and applies: the initial bit carries it.
   mScratch.writeFile("maps/other.map", FloorMap);
   server->setMapFile("maps/other.map");
   server->afterInspectorApply();

   U8 buffer[1500];
   BitStream out(buffer, sizeof(buffer));
   server->packUpdate(nullptr, InteriorMap::InitMask | InteriorMap::DrawStyleMask, &out);
   // The reader gets the written length plus one rather than the whole buffer, so reading far past
   // the data shows up in isValid.
   BitStream in(buffer, out.getPosition() + 1);
   TestInteriorMap* ghost = new TestInteriorMap;
   mMaps.push_back(ghost);
   ghost->makeGhost();
   // Unpacked before registering, since registerObject needs the file name that the update brings.
   ghost->unpackUpdate(nullptr, &in);
   ASSERT_TRUE(in.isValid());
   EXPECT_STREQ(ghost->getMapFile(), "maps/other.map");
   EXPECT_EQ(ghost->getTransform().getPosition(), Point3F(10, 20, 30));
   EXPECT_EQ(ghost->getScale(), Point3F(2, 2, 1));
   EXPECT_EQ(ghost->getDrawStyle(), 3u);
   ASSERT_TRUE(ghost->registerObject());
   // The floor's corner (-1, -1, -0.5) scaled by (2, 2, 1) is (-2, -2, -0.5), and moved by (10,
   // 20, 30) it is (8, 18, 29.5).
   EXPECT_EQ(ghost->getWorldBox().min, Point3F(8, 18, 29.5f));

   // Only the draw style.
   BitStream out2(buffer, sizeof(buffer));
   server->setDrawStyle(0);
   server->packUpdate(nullptr, InteriorMap::DrawStyleMask, &out2);
   BitStream in2(buffer, out2.getPosition() + 1);
   ghost->unpackUpdate(nullptr, &in2);
   EXPECT_EQ(ghost->getDrawStyle(), 0u);
   // Without the initial bit the update carries no file, so the earlier name must stay.
   EXPECT_STREQ(ghost->getMapFile(), "maps/other.map");

   // A scale of zero, which the server holds, reaches the client as sent.
   BitStream bad(buffer, sizeof(buffer));
   // Written by hand in the order unpackUpdate reads: the initial flag, transform, scale and file,
   // then a false flag for no draw style. A change to the packet layout has to be repeated here.
   bad.writeFlag(true);
   bad.writeAffineTransform(MatrixF(true).m);
   for (F32 v : { 0.0f, 1.0f, 1.0f })
      bad.write(v);
   bad.writeString("maps/floor.map");
   bad.writeFlag(false);
   BitStream badIn(buffer, bad.getPosition() + 1);
   NetConnection::clearLastError();
   ghost->unpackUpdate(nullptr, &badIn);
   EXPECT_TRUE(badIn.isValid());
   // The zero scale must neither be replaced nor raise a connection error.
   EXPECT_STREQ(NetConnection::getLastError(), "");
   EXPECT_EQ(ghost->getScale(), Point3F(0, 1, 1));
}
