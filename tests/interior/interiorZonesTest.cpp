// Interior zones on the builder's rooms: the zone of a point, the zones a box overlaps, the zones
// seen through the portals, the camera traversal with its pixel rectangles, the polygon clipper
// and the visible surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "interior/interior.h"
#include "interior/interiorBuilder.h"
#include "platform/profiler.h"
#include "sceneGraph/sceneState.h"

namespace interiorZonesTest
{
   constexpr F32 Room = InteriorBuilder::RoomSize;

   std::unique_ptr<Interior> rooms(U32 count)
   {
      return std::unique_ptr<Interior>(InteriorBuilder::buildRooms(count));
   }

   /// Opens the outside: the empty side of room 0's x >= 0 wall becomes zone 0.
   void openWestSide(Interior& in)
   {
      for (InteriorBSPNode& node : in.bspNodes)
         if (node.planeIndex == 0)
            node.backIndex = 0x80000 | 0;
   }

   /// The world-to-camera matrix of a camera at `at` looking along +x (right is -y, up is +z), or
   /// along -x when `sign` is -1.
   MatrixF lookAlongX(const Point3F& at, F32 sign = 1.0f)
   {
      MatrixF toWorld(true);
      const Point3F right(0, -sign, 0), forward(sign, 0, 0), up(0, 0, 1);
      for (U32 r = 0; r < 3; r++)
      {
         toWorld.m[r * 4 + 0] = right[r];
         toWorld.m[r * 4 + 1] = forward[r];
         toWorld.m[r * 4 + 2] = up[r];
      }
      toWorld.setPosition(at);
      toWorld.fullInverse();
      return toWorld;
   }

   /// A state of three scene zones (0 the outside, 1 and 2 the rooms) seen through a 90 degree view.
   std::unique_ptr<SceneState> stateAt(const Point3F& camera, const RectI& viewport = RectI(0, 0, 100, 100),
                                       F32 sign = 1.0f)
   {
      return std::make_unique<SceneState>(nullptr, 4, -1.0, 1.0, -1.0, 1.0, 1.0, 500.0, viewport, camera,
                                          lookAlongX(camera, sign), 250.0f, 500.0f, ColorF(0.5f, 0.5f, 0.5f, 1.0f), 0,
                                          nullptr, TextureHandle(), 1.0f);
   }
}

using namespace interiorZonesTest;

TEST(InteriorZones, ZoneOfPoint)
{
   auto in = rooms(2);
   struct Case
   {
      Point3F p;
      S32 zone;
   };
   const Case cases[] = {
      { Point3F(5, 5, 5), 1 },   { Point3F(15, 5, 2), 2 },  { Point3F(10, 5, 5), 2 }, // on the wall plane: front
      { Point3F(-5, 5, 5), -1 }, { Point3F(5, 5, 15), -1 }, { Point3F(25, 5, 5), -1 },
   };
   for (const Case& c : cases)
      EXPECT_EQ(in->zoneOfPoint(c.p), c.zone) << c.p.x << " " << c.p.y << " " << c.p.z;
   Interior empty;
   EXPECT_EQ(empty.zoneOfPoint(Point3F(0, 0, 0)), -1);
}

TEST(InteriorZones, ScanZonesOfABox)
{
   auto in = rooms(2);
   openWestSide(*in);
   struct Case
   {
      Box3F box;
      std::vector<U16> zones;
      bool outside;
   };
   const Case cases[] = {
      { Box3F(Point3F(-4, 4, 4), Point3F(-2, 6, 6)), {}, true },       // the outside alone
      { Box3F(Point3F(-1, 4, 4), Point3F(1, 6, 6)), { 1 }, true },     // outside and room 0
      { Box3F(Point3F(2, 4, 4), Point3F(3, 6, 6)), { 1 }, false },     // room 0 alone
      { Box3F(Point3F(8, 4, 4), Point3F(12, 6, 6)), { 1, 2 }, false }, // through the doorway
      { Box3F(Point3F(30, 4, 4), Point3F(31, 6, 6)), {}, true },       // solid only: no zone
   };
   for (const Case& c : cases)
   {
      U16 zones[3];
      U32 count = 99;
      EXPECT_EQ(in->scanZones(c.box, MatrixF(true), zones, count), c.outside) << c.box.min.x;
      std::vector<U16> got(zones, zones + count);
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, c.zones) << c.box.min.x;
   }
   // Zones come front first: with the wall plane between the rooms splitting straight into two
   // leaves, a box across it lists its front leaf's zone before its back leaf's.
   {
      auto split = rooms(2);
      U32 leaves = 0;
      for (InteriorBSPNode& node : split->bspNodes)
      {
         const PlaneF& plane = split->planes[Interior::planeIndexOf(node.planeIndex)];
         if (std::fabs(plane.x) == 1.0f && std::fabs(plane.d) == Room)
         {
            node.frontIndex = 0x80000 | 2;
            node.backIndex = 0x80000 | 1;
            leaves++;
         }
      }
      ASSERT_GT(leaves, 0u);
      U16 zones[3];
      U32 count = 0;
      EXPECT_FALSE(split->scanZones(Box3F(Point3F(8, 4, 4), Point3F(12, 6, 6)), MatrixF(true), zones, count));
      EXPECT_EQ(std::vector<U16>(zones, zones + count), (std::vector<U16>{ 2, 1 }));
   }
   // The box is placed by its transform: a unit box moved into room 1.
   MatrixF placed(true);
   placed.setPosition(Point3F(15, 5, 5));
   U16 zones[3];
   U32 count = 0;
   EXPECT_FALSE(in->scanZones(Box3F(Point3F(-1, -1, -1), Point3F(1, 1, 1)), placed, zones, count));
   ASSERT_EQ(count, 1u);
   EXPECT_EQ(zones[0], 2);
}

TEST(InteriorZones, MarkVisibleZonesFloodsThroughPortals)
{
   auto in = rooms(3);
   bool flags[4] = {};
   EXPECT_FALSE(in->markVisibleZones(1, Point3F(5, 5, 5), flags));
   EXPECT_TRUE(flags[1] && flags[2] && flags[3]);
   EXPECT_FALSE(flags[0]);

   // A portal seen from the far side of its plane is not passed; from its plane it is.
   bool behind[4] = {};
   in->markVisibleZones(2, Point3F(25, 5, 5), behind);
   EXPECT_TRUE(behind[2]);
   EXPECT_TRUE(behind[1]);
   EXPECT_FALSE(behind[3]);
   bool onPlane[4] = {};
   in->markVisibleZones(1, Point3F(10, 5, 5), onPlane);
   EXPECT_TRUE(onPlane[2] && onPlane[3]);

   // Unknown start: every zone.
   bool all[4] = {};
   EXPECT_TRUE(in->markVisibleZones(-1, Point3F(0, 0, 0), all));
   EXPECT_TRUE(all[0] && all[1] && all[2] && all[3]);
}

TEST(InteriorZones, ClipperKeepsTheFrontPart)
{
   const PlaneF plane(1, 0, 0, -1); // x >= 1
   struct Case
   {
      std::vector<Point3F> in;
      size_t count;
      F32 minX;
   };
   const Case cases[] = {
      { { Point3F(0, 0, 0), Point3F(2, 0, 0), Point3F(2, 2, 0), Point3F(0, 2, 0) }, 4, 1.0f },
      { { Point3F(0, 0, 0), Point3F(0.5f, 0, 0), Point3F(0.5f, 1, 0) }, 0, 0.0f },
      // Points on the plane alone are nothing in front.
      { { Point3F(1, 0, 0), Point3F(1, 1, 0), Point3F(1, 1, 1) }, 0, 0.0f },
      { { Point3F(3, 0, 0), Point3F(4, 0, 0), Point3F(4, 1, 0) }, 3, 3.0f },
   };
   for (const Case& c : cases)
   {
      Vector<Point3F> points;
      for (const Point3F& p : c.in)
         points.push_back(p);
      Interior::clipWindingToPlaneFront(points, plane);
      ASSERT_EQ(points.size(), c.count);
      F32 minX = 1e9f;
      for (const Point3F& p : points)
         minX = std::min(minX, p.x);
      if (c.count)
      {
         EXPECT_NEAR(minX, c.minX, 1e-5f);
      }
   }
   // Long windings grow the buffers instead of overrunning them.
   Vector<Point3F> circle;
   for (U32 i = 0; i < 500; i++)
      circle.push_back(Point3F(std::cos(i * 6.2831853f / 500) * 3, std::sin(i * 6.2831853f / 500) * 3, 0));
   Interior::clipWindingToPlaneFront(circle, plane);
   EXPECT_GT(circle.size(), 100u);
}

TEST(InteriorZones, TraversalNarrowsTheViewToThePortal)
{
   auto in = rooms(2);
   // From x = 2 the doorway (10 wide, 8 away) spans 0.625 of the half view.
   auto state = stateAt(Point3F(2, 5, 5));
   const bool outside = in->traverseForState(state.get(), 0, 1, 1, MatrixF(true), Point3F(1, 1, 1), true, false, false);
   EXPECT_FALSE(outside);
   const ZoneState& room0 = state->getZoneState(1);
   EXPECT_TRUE(room0.render);
   EXPECT_EQ(room0.viewport, RectI(0, 0, 100, 100));
   const ZoneState& room1 = state->getZoneState(2);
   ASSERT_TRUE(room1.render);
   EXPECT_EQ(room1.viewport, RectI(18, 18, 64, 64));
   // 18.75 down to 18 and 81.25 up to 82: each edge moves 0.75 of the zone's own 1.25 / 100.
   EXPECT_NEAR(room1.frustum[0], -0.634375, 1e-4);
   EXPECT_NEAR(room1.frustum[1], 0.634375, 1e-4);
   EXPECT_NEAR(room1.frustum[2], -0.634375, 1e-4);
   EXPECT_NEAR(room1.frustum[3], 0.634375, 1e-4);

   // Looking away from the doorway: room 1 is not seen.
   auto away = stateAt(Point3F(2, 5, 5), RectI(0, 0, 100, 100), -1.0f);
   in->traverseForState(away.get(), 0, 1, 1, MatrixF(true), Point3F(1, 1, 1), true, false, false);
   EXPECT_TRUE(away->getZoneState(1).render);
   EXPECT_FALSE(away->getZoneState(2).render);
}

TEST(InteriorZones, CameraOnThePortalPlaneSeesThroughUnclipped)
{
   auto in = rooms(2);
   auto state = stateAt(Point3F(10, 5, 5));
   in->traverseForState(state.get(), 0, 1, 1, MatrixF(true), Point3F(1, 1, 1), true, false, false);
   ASSERT_TRUE(state->getZoneState(2).render);
   EXPECT_EQ(state->getZoneState(2).viewport, RectI(0, 0, 100, 100));
   EXPECT_NEAR(state->getZoneState(2).frustum[0], -1.0, 1e-9);
   EXPECT_NEAR(state->getZoneState(2).frustum[3], 1.0, 1e-9);
}

TEST(InteriorZones, APortalSmallerThanAPixelGetsOnePixel)
{
   auto in = rooms(2);
   // Far back and off to the side: the doorway falls inside one pixel of a 10 x 10 view.
   auto state = stateAt(Point3F(-100, 13, -3), RectI(0, 0, 10, 10));
   in->traverseForState(state.get(), 0, 1, 1, MatrixF(true), Point3F(1, 1, 1), true, false, false);
   ASSERT_TRUE(state->getZoneState(2).render);
   EXPECT_EQ(state->getZoneState(2).viewport.extent, Point2I(1, 1));
}

TEST(InteriorZones, ActiveSurfacesOfTheRenderedZones)
{
   auto in = rooms(2);
   auto state = stateAt(Point3F(2, 5, 5));
   in->traverseForState(state.get(), 0, 1, 1, MatrixF(true), Point3F(1, 1, 1), true, false, false);
   InteriorZoneVisitor visitor;
   visitor.state = state.get();
   visitor.zoneRangeStart = 1;
   in->setupActivePolyList(visitor, state.get(), Point3F(2, 5, 5), Point3F(1, 0, 0), Point3F(0, 0, 1), 0.0f,
                           Point3F(1, 1, 1));
   // Both rooms are seen: every surface faces the camera's room or the room beyond, ascending.
   std::vector<U16> active(Interior::activeSurfaces.begin(), Interior::activeSurfaces.end());
   std::vector<U16> expected;
   for (U16 s = 0; s < in->surfaces.size(); s++)
      expected.push_back(s);
   EXPECT_EQ(active, expected);
   EXPECT_FALSE(Interior::fogActive);

   // Room 1 unseen: room 0's five surfaces alone.
   state->getZoneState(2).render = false;
   in->setupActivePolyList(visitor, state.get(), Point3F(2, 5, 5), Point3F(1, 0, 0), Point3F(0, 0, 1), 0.0f,
                           Point3F(1, 1, 1));
   EXPECT_EQ(Interior::activeSurfaces.size(), 5u);

   // A surface listed by two rendered zones is drawn once: zone 2, the last, takes surface 0 too.
   in->zoneSurfaces.push_back(0);
   in->zones[2].surfaceCount++;
   state->getZoneState(2).render = true;
   in->setupActivePolyList(visitor, state.get(), Point3F(2, 5, 5), Point3F(1, 0, 0), Point3F(0, 0, 1), 0.0f,
                           Point3F(1, 1, 1));
   EXPECT_EQ(Interior::activeSurfaces.size(), in->surfaces.size());

   // From outside room 0's west wall, that wall faces away and is dropped.
   state->getZoneState(2).render = false;
   in->setupActivePolyList(visitor, state.get(), Point3F(-5, 5, 5), Point3F(1, 0, 0), Point3F(0, 0, 1), 0.0f,
                           Point3F(1, 1, 1));
   EXPECT_EQ(Interior::activeSurfaces.size(), 4u);

   // The pass's steps are blocks of their own in the profiler.
   for (const char* name : { "ISAPL_Merge", "ISAPL_Setup" })
   {
      bool found = false;
      for (ProfilerRoot* root = ProfilerRoot::getRootList(); root && !found; root = root->mNextRoot)
         found = std::string(root->mName) == name;
      EXPECT_TRUE(found) << name;
   }
}

TEST(InteriorZones, FogSwitchesOnAtOneStepOf255)
{
   auto in = rooms(1);
   InteriorZoneVisitor visitor;
   // Haze past the fog distance 250 of a visible distance 500 is 1 - ((d - 250) / 250 - 1)^2:
   // 1/255 at d = 250.49. The farthest corner lies 10 beyond the near face, 10 beyond the camera's
   // distance from that face.
   struct Case
   {
      F32 cameraX;
      bool fog;
   };
   const Case cases[] = { { -240.4f, false }, { -240.6f, true }, { -100.0f, false } };
   for (const Case& c : cases)
   {
      const Point3F camera(c.cameraX, 5, 5);
      auto state = stateAt(camera);
      visitor.state = state.get();
      visitor.mode = 0;
      visitor.zoneRangeStart = 1;
      state->getZoneState(1).render = true;
      in->setupActivePolyList(visitor, state.get(), camera, Point3F(1, 0, 0), Point3F(0, 0, 1), 0.0f, Point3F(1, 1, 1));
      EXPECT_EQ(Interior::fogActive, c.fog) << c.cameraX;
      if (c.fog)
      {
         EXPECT_EQ(Interior::fogTexCoords.size(), in->points.size() * 2);
      }
   }
}

TEST(InteriorZones, ALongRowOfRoomsWithABalancedTree)
{
   auto in = rooms(200);
   EXPECT_TRUE(in->validate());
   EXPECT_EQ(in->surfaces.size(), 802u); // four walls a room, five at the ends
   for (U32 r : { 0u, 1u, 77u, 100u, 199u })
      EXPECT_EQ(in->zoneOfPoint(Point3F(Room * r + 5, 5, 5)), S32(r + 1)) << r;
   bool flags[201] = {};
   in->markVisibleZones(1, Point3F(5, 5, 5), flags);
   EXPECT_TRUE(flags[200]);
}
