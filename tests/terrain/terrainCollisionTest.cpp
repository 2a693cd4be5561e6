// Terrain collision: rays against the grid walk (checked against every triangle in turn), the
// square convexes and the triangles handed to poly lists.
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "collision/concretePolyList.h"
#include "collision/convex.h"
#include "collision/polytope.h"
#include "core/dataChunker.h"
#include "terrain/terrainCollision.h"
#include "terrainTestSupport.h"
#include "triangleReference.h"

namespace
{
   /// Rolling hills with a sharp ridge, so that splits of both kinds and folds occur.
   F32 collisionHills(U32 x, U32 y)
   {
      return 60.0f + 40.0f * std::sin(F32(x) * 0.15f) * std::cos(F32(y) * 0.11f) + ((x * 7 + y * 13) % 5) * 1.5f;
   }

   /// The first hit along start..end among the two triangles of every square within the segment's
   /// box (block space, tiling), by a plain segment-triangle test.
   bool bruteForceRay(const TerrainBlock& block, const Point3F& start, const Point3F& end, F32& tHit)
   {
      const TerrainFile& file = *block.getFile();
      const F32 s = block.getSquareSize();
      const S32 x0 = S32(std::floor(std::min(start.x, end.x) / s)) - 1,
                x1 = S32(std::floor(std::max(start.x, end.x) / s)) + 1;
      const S32 y0 = S32(std::floor(std::min(start.y, end.y) / s)) - 1,
                y1 = S32(std::floor(std::max(start.y, end.y) / s)) + 1;
      bool hit = false;
      tHit = 2.0f;
      const Point3F dir = end - start;
      for (S32 y = y0; y <= y1; y++)
         for (S32 x = x0; x <= x1; x++)
         {
            F32 t;
            if (segmentHitsSquare(file, s, x, y, start, dir, t, 1e-5f) && t < tHit)
            {
               tHit = t;
               hit = true;
            }
         }
      return hit;
   }
}

TEST_F(TerrainTest, RaysHitTheSurface)
{
   saveTerrain("t/flat100.ter", [](U32, U32) { return 100.0f; });
   TestTerrainBlock* block = addBlock("t/flat100.ter", false, 0, false);
   ASSERT_NE(block, nullptr);
   RayInfo info;
   ASSERT_TRUE(block->castRay(Point3F(44, 52, 200), Point3F(44, 52, 0), &info));
   EXPECT_FLOAT_EQ(info.t, 0.5f);
   EXPECT_NEAR(info.normal.z, 1.0f, 1e-6f);
   EXPECT_EQ(info.object, block);
   // A slanted ray through the grid walk.
   ASSERT_TRUE(block->castRay(Point3F(10, 10, 200), Point3F(50, 30, 0), &info));
   EXPECT_NEAR(info.t, 0.5f, 1e-5f);
   // A ray that stays above misses; one starting in the second tile of a non-tiled block misses.
   EXPECT_FALSE(block->castRay(Point3F(10, 10, 200), Point3F(50, 30, 101), &info));
   EXPECT_FALSE(block->castRay(Point3F(2048 + 10, 10, 200), Point3F(2048 + 50, 30, 0), &info));
   EXPECT_FALSE(block->castRay(Point3F(2048 + 10, 10, 200), Point3F(2048 + 10, 10, 0), &info));

   block->setTiling(true);
   EXPECT_TRUE(block->castRay(Point3F(2048 + 10, 10, 200), Point3F(2048 + 50, 30, 0), &info));
}

TEST_F(TerrainTest, RayAlongTheDiagonalHitsTheNearTriangle)
{
   // Square (0, 0) split along its main diagonal, a fold between two slopes.
   saveTerrain("t/fold.ter",
               [](U32 x, U32 y) { return (x == 1 && y == 0)   ? 20.0f
                                         : (x == 0 && y == 1) ? 4.0f
                                                              : 10.0f; });
   TestTerrainBlock* block = addBlock("t/fold.ter");
   ASSERT_NE(block, nullptr);
   ASSERT_TRUE(block->findSquare(0, 0, 0)->flags & GridSquare::DiagonalSplit);
   RayInfo info;
   // Coming down within the diagonal's vertical plane: the near triangle, A, answers.
   ASSERT_TRUE(block->castRay(Point3F(2.0f, 2.0f, 40.0f), Point3F(6.0f, 6.0f, 0.0f), &info));
   EXPECT_NEAR(info.t, 0.75f, 1e-5f);
   Point3F expected(10.0f - 20.0f, 20.0f - 10.0f, 8.0f);
   expected.normalize();
   EXPECT_NEAR(info.normal.x, expected.x, 1e-4f);
   EXPECT_NEAR(info.normal.y, expected.y, 1e-4f);
}

TEST_F(TerrainTest, HolesAreSolidOnlyWhenAsked)
{
   saveTerrain("t/flat.ter", [](U32, U32) { return 10.0f; });
   TestTerrainBlock* block = new TestTerrainBlock;
   mBlocks.push_back(block);
   block->setFileName("t/flat.ter");
   Vector<S32> runs;
   runs.push_back(S32(TerrainFile::index(5, 5) | (1 << 16)));
   block->setEmptySquareRuns(runs);
   ASSERT_TRUE(block->registerObject());
   RayInfo info;
   const Point3F start(5 * 8 + 2, 5 * 8 + 3, 50), end(5 * 8 + 5, 5 * 8 + 4, -5);
   EXPECT_FALSE(block->castRay(start, end, &info));
   EXPECT_TRUE(block->castRayBlock(start, end, &info, true));
   const Point3F tileOffset(2048, 0, 0);
   EXPECT_TRUE(block->castRay(start + tileOffset, end + tileOffset, &info));
}

TEST_F(TerrainTest, RandomRaysMatchEveryTriangle)
{
   saveTerrain("t/hills.ter", collisionHills);
   TestTerrainBlock* block = addBlock("t/hills.ter");
   ASSERT_NE(block, nullptr);
   std::mt19937 random(1234);
   std::uniform_real_distribution<F32> along(-300.0f, 2400.0f), high(0.0f, 140.0f), offset(-60.0f, 60.0f);
   U32 hits = 0;
   for (U32 i = 0; i < 400; i++)
   {
      const Point3F start(along(random), along(random), high(random) + 20.0f);
      const Point3F end = i % 3 ? start + Point3F(offset(random), offset(random), -high(random))
                                : Point3F(along(random), along(random), high(random));
      RayInfo info;
      F32 expected;
      const bool hit = block->castRay(start, end, &info);
      const bool reference = bruteForceRay(*block, start, end, expected);
      // Grazing hits within rounding may fall either way; everything else agrees exactly.
      if (hit != reference)
      {
         ASSERT_TRUE(expected > 0.999f || expected < 0.001f || std::fabs(expected - 2.0f) < 1e-6f) << i;
         continue;
      }
      if (hit)
      {
         hits++;
         EXPECT_NEAR(info.t, expected, 2e-3f) << i;
      }
   }
   EXPECT_GT(hits, 100u);
}

TEST_F(TerrainTest, ConvexesOfPlanarAndFoldedSquares)
{
   // Square (2, 2): planar; square (6, 6): a valley whose far corner lies above triangle A's plane.
   saveTerrain("t/valley.ter",
               [](U32 x, U32 y)
               {
                  if (x >= 6 && x <= 7 && y >= 6 && y <= 7)
                     return (x == 7 && y == 6) ? 30.0f : (x == 6 && y == 7) ? 30.0f : 10.0f;
                  return F32(x);
               });
   TestTerrainBlock* block = addBlock("t/valley.ter");
   ASSERT_NE(block, nullptr);
   const Point3F origin = block->getPosition();
   struct Case
   {
      U32 x, y, convexes;
   };
   for (const Case& c : { Case{ 2, 2, 1 }, Case{ 6, 6, 2 } })
   {
      BoxConvex probe;
      const Box3F box(origin.x + c.x * 8 + 2, origin.y + c.y * 8 + 2, 0, origin.x + c.x * 8 + 6, origin.y + c.y * 8 + 6,
                      100);
      block->buildConvex(box, &probe);
      U32 count = 0;
      CollisionWorkingList& head = probe.getWorkingList();
      for (CollisionWorkingList* w = head.wLink.mNext; w != &head; w = w->wLink.mNext)
      {
         count++;
         EXPECT_EQ(w->mConvex->getType(), U32(TerrainConvexType));
         ConvexFeature feature;
         w->mConvex->getFeatures(block->getTransform(), Point3F(0, 0, -1), &feature);
         EXPECT_EQ(feature.mVertexList.size(), c.convexes == 1 ? 4u : 3u);
         EXPECT_EQ(feature.object, block);
         for (const ConvexFeature::Face& face : feature.mFaceList)
            EXPECT_GT(face.normal.z, 0.0f);
      }
      EXPECT_EQ(count, c.convexes) << c.x;
      // A second query adds nothing that is already listed.
      block->buildConvex(box, &probe);
      U32 again = 0;
      for (CollisionWorkingList* w = head.wLink.mNext; w != &head; w = w->wLink.mNext)
         again++;
      EXPECT_EQ(again, c.convexes);
   }
}

TEST_F(TerrainTest, ConvexQueriesTakeTheWholeBoxOfABodyUpTo64SquaresRoundTheQueryingBody)
{
   // Flat: one convex a square.
   saveTerrain("t/flat20.ter", [](U32, U32) { return 20.0f; });
   TestTerrainBlock* block = addBlock("t/flat20.ter");
   ASSERT_NE(block, nullptr);
   // The block stands in for the querying body: the squares round its position are wanted.
   const Point3F at = block->getPosition() + Point3F(4, 4, 20);
   struct Case
   {
      Point3F centre; ///< of the box
      F32 half;       ///< of the box's width
      U32 most;       ///< convexes at most
      bool whole;     ///< every square of the box, floor((4 - half) / 8) .. ceil((4 + half) / 8) a side
   };
   // Bodies of 25 and 63 squares a side take every square of their box. One of 401 squares and one
   // of 2e18 (a hull scaled past any world, whose float centre is anywhere) take the kept bound of
   // 64 a side, those round the body among them.
   const F32 square = 8.0f;
   for (const Case& c :
        { Case{ at, 12 * square, 25 * 25, true }, Case{ at, 31 * square, 63 * 63, true },
          Case{ at, 200 * square, 64 * 64, false }, Case{ Point3F(1e15f, -1e15f, 20), 2e18f, 64 * 64, false } })
   {
      BoxConvex probe;
      probe.mObject = block;
      block->buildConvex(Box3F(c.centre - Point3F(c.half, c.half, 10), c.centre + Point3F(c.half, c.half, 10)), &probe);
      U32 count = 0;
      bool atBody = false;
      CollisionWorkingList& head = probe.getWorkingList();
      for (CollisionWorkingList* w = head.wLink.mNext; w != &head; w = w->wLink.mNext)
      {
         count++;
         atBody = atBody || w->mConvex->getBoundingBox().isContained(at);
      }
      EXPECT_LE(count, c.most) << c.half;
      EXPECT_GE(count, c.whole ? c.most : 1u) << c.half;
      EXPECT_TRUE(atBody) << c.half;
   }
}

TEST_F(TerrainTest, PolyListsTakeTwoTrianglesASquare)
{
   saveTerrain("t/ramp.ter", [](U32 x, U32) { return F32(x); });
   TestTerrainBlock* block = addBlock("t/ramp.ter");
   ASSERT_NE(block, nullptr);
   const Point3F origin = block->getPosition();
   struct Case
   {
      Box3F box;
      U32 polys;
   };
   const Case cases[] = {
      { Box3F(origin.x + 1, origin.y + 1, 0, origin.x + 15, origin.y + 7, 10), 4 },          // squares (0..1, 0)
      { Box3F(origin.x + 1, origin.y + 1, 50, origin.x + 15, origin.y + 7, 60), 0 },         // above the ground
      { Box3F(origin.x + 1, origin.y + 1, -5, origin.x + 8 * 150, origin.y + 7, 300), 300 }, // wider than 100 squares
   };
   for (const Case& c : cases)
   {
      ConcretePolyList list;
      const bool any = block->fillPolyList(&list, c.box, SphereF());
      EXPECT_EQ(any, c.polys > 0);
      EXPECT_EQ(list.mPolyList.size(), c.polys);
      // Shared corners are added once.
      if (c.polys == 300)
      {
         EXPECT_EQ(list.mVertexList.size(), 151u * 2);
      }
   }
}

TEST_F(TerrainTest, CollisionTreeCutsOneSolidCellASquare)
{
   saveTerrain("t/flat10.ter", [](U32, U32) { return 10.0f; });
   TestTerrainBlock* block = new TestTerrainBlock;
   mBlocks.push_back(block);
   block->setFileName("t/flat10.ter");
   Vector<S32> runs;
   runs.push_back(S32(TerrainFile::index(1, 0) | (1 << 16)));
   block->setEmptySquareRuns(runs);
   ASSERT_TRUE(block->registerObject());
   const Point3F o = block->getPosition();
   struct Case
   {
      Box3F box;
      U32 cells; ///< solid cells cut from the box
   };
   const Case cases[] = {
      { Box3F(o.x + 4, o.y + 4, 5, o.x + 20, o.y + 12, 15), 5 },     // squares (0..2, 0..1) but the hole
      { Box3F(o.x + 4, o.y + 4, 20, o.x + 20, o.y + 12, 30), 0 },    // above the ground
      { Box3F(o.x + 17, o.y + 9, 9.8f, o.x + 20, o.y + 12, 15), 1 }, // one square
   };
   for (const Case& c : cases)
   {
      DataChunker chunker;
      Polytope polytope;
      polytope.buildBox(MatrixF(true), c.box);
      if (CollisionBSPNode* tree = block->buildCollisionBSP(&chunker, c.box, SphereF()))
         polytope.intersect(block, reinterpret_cast<const BSPNode*>(tree));
      ASSERT_EQ(polytope.volumeList.size(), c.cells + 1) << c.cells;
      // Every cell lies between the bottom and the surface: the deepest point upward is at z 10.
      if (c.cells)
      {
         Polytope::Collision collision;
         ASSERT_TRUE(polytope.findCollision(Point3F(0, 0, -1), collision));
         EXPECT_NEAR(collision.point.z, 10.0f, 1e-4f);
      }
   }

   // The tree's squares are not kept to the block when it does not tile: squares (-2..-1, 0..1).
   block->setTiling(false);
   const Box3F outside(o.x - 12, o.y + 4, 5, o.x - 4, o.y + 12, 15);
   DataChunker chunker;
   Polytope polytope;
   polytope.buildBox(MatrixF(true), outside);
   CollisionBSPNode* tree = block->buildCollisionBSP(&chunker, outside, SphereF());
   ASSERT_NE(tree, nullptr);
   polytope.intersect(block, reinterpret_cast<const BSPNode*>(tree));
   EXPECT_EQ(polytope.volumeList.size(), 4u + 1u);
   block->setTiling(true);
}

TEST_F(TerrainTest, FarAndBrokenQueriesFailCleanly)
{
   saveTerrain("t/flat.ter", [](U32, U32) { return 10.0f; });
   TestTerrainBlock* block = addBlock("t/flat.ter");
   ASSERT_NE(block, nullptr);
   const F32 inf = std::numeric_limits<F32>::infinity(), nan = std::numeric_limits<F32>::quiet_NaN();
   F32 height;
   EXPECT_TRUE(block->getHeight(Point2F(1e12f, -3e11f), &height));
   EXPECT_FALSE(block->getHeight(Point2F(nan, 0), &height));
   EXPECT_FALSE(block->getHeight(Point2F(inf, 0), &height));
   RayInfo info;
   EXPECT_FALSE(block->castRay(Point3F(1e30f, 0, 50), Point3F(-1e30f, 5, 0), &info));
   EXPECT_FALSE(block->castRay(Point3F(nan, 0, 50), Point3F(0, 5, 0), &info));
   EXPECT_FALSE(block->castRay(Point3F(inf, inf, 50), Point3F(inf, inf, 0), &info));
   // Far out on the tiled terrain (2048 units a tile), past a million tiles and past the tiles whose
   // squares a 32-bit count holds, and from far above: a ray down through the flat ground at 10
   // hits it where its height crosses 10.
   const struct
   {
      Point3F start, end;
   } far[] = {
      { Point3F(2e6f * 2048, -2e6f * 2048, 200), Point3F(2e6f * 2048 + 64 * 2048, -2e6f * 2048 + 32 * 2048, -200) },
      { Point3F(-3e7f * 2048, 3e7f * 2048, 200), Point3F(-3e7f * 2048 - 64 * 2048, 3e7f * 2048 + 32 * 2048, -200) },
      { Point3F(100, 100, 3e9f), Point3F(300, 200, -3e9f) },
   };
   for (const auto& c : far)
   {
      SCOPED_TRACE(c.start.x);
      ASSERT_TRUE(block->castRay(c.start, c.end, &info));
      EXPECT_NEAR(info.t, (c.start.z - 10.0f) / (c.start.z - c.end.z), 1e-4f);
      EXPECT_NEAR(info.normal.z, 1.0f, 1e-5f);
   }
   // A global box: cut to 2048 squares along x, one row of squares along y.
   ConcretePolyList list;
   const Point3F o = block->getPosition();
   EXPECT_TRUE(block->fillPolyList(&list, Box3F(-1e10f, o.y + 1, 0, 1e10f, o.y + 7, 20), SphereF()));
   EXPECT_EQ(list.mPolyList.size(), 2048u * 2);
}

// Rays across thousands of tiles of the repeating ground, down from 100 to 0 over ground at 10: each
// hits where its height crosses 10, at t = 0.9, however many tiles it crosses first. Rays across a
// hundred thousand billion tiles wholly above or below the ground miss, and do not walk them all.
TEST_F(TerrainTest, LongRaysHitWhereTheyCrossTheGround)
{
   saveTerrain("t/flat.ter", [](U32, U32) { return 10.0f; });
   TestTerrainBlock* block = addBlock("t/flat.ter");
   ASSERT_NE(block, nullptr);
   const F32 tile = 256.0f * 8.0f;
   for (const F32 tiles : { 100.0f, 4000.0f, 4600.0f, 5000.0f, 20000.0f })
   {
      SCOPED_TRACE(tiles);
      const Point3F start(100, 100, 100), end(100 + tiles * tile, 100 + tiles * tile * 0.37f, 0);
      RayInfo info;
      ASSERT_TRUE(block->castRay(start, end, &info));
      EXPECT_NEAR(info.t, 0.9f, 1e-4f);
      EXPECT_NEAR(info.normal.z, 1.0f, 1e-5f);
   }
   RayInfo info;
   const F32 far = 1e14f * tile;
   EXPECT_FALSE(block->castRay(Point3F(0, 0, 1e17f), Point3F(far, far * 0.3f, 1e17f), &info));
   EXPECT_FALSE(block->castRay(Point3F(0, 0, 11), Point3F(far, -far, 1e17f), &info));
   EXPECT_FALSE(block->castRay(Point3F(-far, 0, 9), Point3F(far, 5, -1e17f), &info));
}

// A level ray at 50 over flat ground at 0 with a block 100 high in every tile, drifting towards the
// block's row by a square in 4500 tiles: it meets the block's slope some 4500 tiles along; a caller's
// budget of 4096 tiles misses it, one of 8000 meets it where the whole walk does. A level ray that
// never meets the block, across half a billion billion tiles whose squares a float's t cannot part,
// ends its walk.
TEST_F(TerrainTest, ABudgetOfTilesEndsTheWalksOfItsCaller)
{
   saveTerrain("t/block.ter", [](U32 x, U32 y) { return x >= 5 && x <= 6 && y >= 5 && y <= 6 ? 100.0f : 0.0f; });
   TestTerrainBlock* block = addBlock("t/block.ter");
   ASSERT_NE(block, nullptr);
   const F32 tile = 256.0f * 8.0f, tiles = 6000.0f;
   const Point3F start(100, 0, 50), end(100 + tiles * tile, 32.0f * tiles / 4500.0f, 50);
   RayInfo info;
   ASSERT_TRUE(block->castRay(start, end, &info));
   const F32 t = info.t;
   EXPECT_GT(t * tiles, 4500.0f);
   EXPECT_LT(t * tiles, 5500.0f);
   {
      TerrainRays::TileBudget budget(4096);
      EXPECT_FALSE(block->castRay(start, end, &info));
   }
   {
      TerrainRays::TileBudget budget(8000);
      ASSERT_TRUE(block->castRay(start, end, &info));
      EXPECT_EQ(info.t, t);
   }
   EXPECT_FALSE(block->castRay(Point3F(100, 4, 50), Point3F(1e18f, 4, 50), &info));
}

TEST_F(TerrainTest, SquaresOfSizeZeroGiveNothingToCollideWith)
{
   // A mission's square size of 0 is kept: every square shrinks to a point at the block's place, so
   // no query finds ground, and none divides its way into a square index.
   saveTerrain("t/flat.ter", [](U32, U32) { return 10.0f; });
   TestTerrainBlock* block = new TestTerrainBlock;
   block->setFileName("t/flat.ter");
   block->setSquareSize(0);
   mBlocks.push_back(block);
   ASSERT_TRUE(block->registerObject());
   EXPECT_EQ(block->getSquareSize(), 0.0f);
   EXPECT_EQ(block->getPosition(), Point3F(0, 0, 0));
   F32 height = -1.0f;
   EXPECT_FALSE(block->getHeight(Point2F(4, 4), &height));
   EXPECT_FALSE(block->getHeight(Point2F(0, 0), &height));
   EXPECT_EQ(height, -1.0f);
   RayInfo info;
   EXPECT_FALSE(block->castRay(Point3F(4, 4, 50), Point3F(4, 4, 0), &info));
   EXPECT_FALSE(block->castRay(Point3F(-4, -3, 50), Point3F(6, 5, 0), &info));
   // Boxes across the block's place and beside it.
   for (const Box3F& box : { Box3F(-5, -5, 0, 5, 5, 20), Box3F(0, 0, 0, 0, 0, 20), Box3F(3, 3, 0, 9, 9, 20) })
   {
      ConcretePolyList list;
      EXPECT_FALSE(block->fillPolyList(&list, box, SphereF()));
      EXPECT_TRUE(list.mPolyList.empty());
      BoxConvex convex;
      block->buildConvex(box, &convex);
      CollisionWorkingList& head = convex.getWorkingList();
      EXPECT_EQ(head.wLink.mNext, &head);
   }
   EXPECT_EQ(block->getMaterialProperty(Point3F(0, 0, 10)), -1);
   EXPECT_EQ(block->getMaterialProperty(Point3F(4, -4, 10)), -1);
}

namespace
{
   /// The first crossing of start..end with the triangles of the ground, in doubles, marching along the
   /// ray from where it enters the ground's band of heights [lo, hi] and stopping a few squares past
   /// the first hit. Far rays only: checks the 3 x 3 squares round each quarter square of the way.
   bool bruteForceFarRay(const TerrainBlock& block, const Point3F& start, const Point3F& end, F32 lo, F32 hi,
                         F64& tHit)
   {
      const TerrainFile& file = *block.getFile();
      const F64 s = block.getSquareSize();
      const F64 sx = start.x, sy = start.y, sz = start.z;
      const F64 dx = F64(end.x) - sx, dy = F64(end.y) - sy, dz = F64(end.z) - sz;
      auto corner = [&](S64 gx, S64 gy)
      { return std::array<F64, 3>{ F64(gx) * s, F64(gy) * s, F64(file.height(U32(gx), U32(gy))) / 32.0 }; };
      // The crossing of the ray with triangle a, b, c in [0, 1], or 2.
      auto triangle = [&](const std::array<F64, 3>& a, const std::array<F64, 3>& b, const std::array<F64, 3>& c)
      {
         const F64 e1[3] = { b[0] - a[0], b[1] - a[1], b[2] - a[2] }, e2[3] = { c[0] - a[0], c[1] - a[1], c[2] - a[2] };
         const F64 n[3] = { e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0] };
         const F64 den = n[0] * dx + n[1] * dy + n[2] * dz;
         if (den == 0.0)
            return 2.0;
         const F64 t = (n[0] * (a[0] - sx) + n[1] * (a[1] - sy) + n[2] * (a[2] - sz)) / den;
         if (t < 0.0 || t > 1.0)
            return 2.0;
         // Inside: the point's projection on the ground lies within the triangle's.
         const F64 px = sx + t * dx, py = sy + t * dy;
         auto side = [&](const std::array<F64, 3>& p, const std::array<F64, 3>& q)
         { return (q[0] - p[0]) * (py - p[1]) - (q[1] - p[1]) * (px - p[0]); };
         const F64 u = side(a, b), v = side(b, c), w = side(c, a), slack = 1e-9 * s * s;
         const bool inside = (u >= -slack && v >= -slack && w >= -slack) || (u <= slack && v <= slack && w <= slack);
         return inside ? t : 2.0;
      };
      const F64 length = std::sqrt(dx * dx + dy * dy) / s;
      const F64 step = 0.25 / length;
      const F64 tLo = dz > 0.0 ? (lo - sz) / dz : (hi - sz) / dz, tHi = dz > 0.0 ? (hi - sz) / dz : (lo - sz) / dz;
      tHit = 2.0;
      for (F64 t = std::max(0.0, tLo - 4.0 * step); t <= std::min(1.0, tHi + 4.0 * step); t += step)
      {
         if (t > tHit + 8.0 * step)
            break;
         const S64 x = S64(std::floor((sx + t * dx) / s)), y = S64(std::floor((sy + t * dy) / s));
         for (S64 j = y - 1; j <= y + 1; j++)
            for (S64 i = x - 1; i <= x + 1; i++)
            {
               const auto p0 = corner(i, j), p1 = corner(i, j + 1), p2 = corner(i + 1, j + 1), p3 = corner(i + 1, j);
               const bool split = file.findSquare(0, U32(i) & 255, U32(j) & 255)->flags & GridSquare::DiagonalSplit;
               tHit = std::min(tHit, split ? std::min(triangle(p0, p1, p2), triangle(p0, p2, p3))
                                           : std::min(triangle(p0, p1, p3), triangle(p1, p2, p3)));
            }
      }
      return tHit <= 1.0;
   }
}

// A ray from under hills 20 to 60 high, rising through them across thousands of tiles: the walk that
// starts where the ray reaches the hills' lowest point meets them where every triangle on the way
// says, not in a square next to the one the ray is in there.
TEST_F(TerrainTest, FarRisingRaysMeetTheFirstTriangleOnTheirWay)
{
   saveTerrain("t/hills.ter",
               [](U32 x, U32 y) { return 40.0f + 20.0f * std::sin(F32(x) * 0.3f) * std::cos(F32(y) * 0.23f); });
   TestTerrainBlock* block = addBlock("t/hills.ter");
   ASSERT_NE(block, nullptr);
   const struct
   {
      Point3F start, end;
   } rays[] = {
      { { 820.763916f, 197.581253f, -1.19731712f }, { 3445825.75f, 3570485.5f, 89.5829391f } },
   };
   for (const auto& ray : rays)
   {
      SCOPED_TRACE(::testing::Message() << ray.start.x << " " << ray.start.y << " " << ray.start.z);
      F64 expected;
      ASSERT_TRUE(bruteForceFarRay(*block, ray.start, ray.end, 19.0f, 61.0f, expected));
      RayInfo info;
      ASSERT_TRUE(block->castRay(ray.start, ray.end, &info));
      // A square is some 2e-6 of either ray.
      EXPECT_NEAR(info.t, expected, 1e-6);
   }
}

// Bodies up to sixteen squares wide meet the ground's squares themselves: one piece (or its two
// halves) for every square of the box, its corners at the ground's heights. A wider one meets
// coarser pieces.
TEST_F(TerrainTest, BodiesUpToSixteenSquaresWideMeetEverySquareUnderTheirBox)
{
   saveTerrain("t/hills.ter", collisionHills);
   TestTerrainBlock* block = addBlock("t/hills.ter");
   ASSERT_NE(block, nullptr);
   const TerrainFile& file = *block->getFile();
   const F32 square = 8.0f;
   for (const F32 width : { 0.0f, 63.9f, 64.1f, 20.0f * square - 40.0f, 16.0f * square, 16.0f * square + 0.1f })
   {
      SCOPED_TRACE(width);
      BoxConvex probe;
      probe.mBodyWidth = width;
      const F32 half = getMax(width, 1.0f) / 2.0f;
      const Box3F box(500 - half, 500 - half, 0, 500 + half, 500 + half, 200);
      block->buildConvex(box, &probe);
      const Point3F o = block->getPosition();
      const S32 xs = S32(std::floor((box.min.x - o.x) / square)), xe = S32(std::ceil((box.max.x - o.x) / square));
      const S32 ys = S32(std::floor((box.min.y - o.y) / square)), ye = S32(std::ceil((box.max.y - o.y) / square));
      std::set<std::pair<S32, S32>> squares;
      bool exact = true;
      U32 count = 0;
      CollisionWorkingList& head = probe.getWorkingList();
      for (CollisionWorkingList* w = head.wLink.mNext; w != &head; w = w->wLink.mNext)
      {
         count++;
         const Box3F b = w->mConvex->getBoundingBox();
         exact = exact && b.max.x - b.min.x == square && b.max.y - b.min.y == square;
         squares.insert({ S32(std::lround((b.min.x - o.x) / square)), S32(std::lround((b.min.y - o.y) / square)) });
         ConvexFeature feature;
         w->mConvex->getFeatures(block->getTransform(), Point3F(0, 0, -1), &feature);
         for (const Point3F& p : feature.mVertexList)
            exact = exact && p.z - o.z == F32(file.height(U32(std::lround((p.x - o.x) / square)),
                                                          U32(std::lround((p.y - o.y) / square)))) / 32.0f;
      }
      if (width <= 16.0f * square)
      {
         EXPECT_TRUE(exact);
         EXPECT_EQ(squares.size(), size_t((xe - xs) * (ye - ys)));
         EXPECT_GE(count, squares.size());
      }
      else
         EXPECT_FALSE(exact);
   }
}
