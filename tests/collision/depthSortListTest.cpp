// Depth sorting in view space (y is depth): facing, ordering, cuts and the partition of a source polygon.
#include "collision/depthSortList.h"
#include "polyListTestSupport.h"

#include <gtest/gtest.h>

using namespace PolyListTest;

namespace
{
   struct View
   {
      DepthSortList list;

      View()
      {
         list.set(MatrixF(true), Point3F(10, 10, 10)); // x, z in [-5, 5], depth 0 to 10
         list.clear();
         useIdentity(list);
      }

      /// A square facing the viewer at depth y, centred on (cx, cz).
      void square(F32 cx, F32 cz, F32 s, F32 y)
      {
         addPolygon(list, { Point3F(cx + s, y, cz - s), Point3F(cx - s, y, cz - s), Point3F(cx - s, y, cz + s),
                            Point3F(cx + s, y, cz + s) });
      }

      /// A square over x in [x0, x1], z in [-s, s], whose depth runs from y0 at x0 to y1 at x1.
      void slope(F32 x0, F32 x1, F32 s, F32 y0, F32 y1)
      {
         addPolygon(list, { Point3F(x1, y1, -s), Point3F(x0, y0, -s), Point3F(x0, y0, s), Point3F(x1, y1, s) });
      }

      F32 depthAt(U32 poly, F32 x, F32 z) const
      {
         const PlaneF& p = list.mPolyList[poly].plane;
         return -(p.x * x + p.z * z + p.d) / p.y;
      }

      /// Every pair whose x-z extents overlap is ordered nearest first at the overlap's centre.
      void expectOrdered() const
      {
         const Vector<U32>& order = list.getOrder();
         ASSERT_EQ(order.size(), list.mPolyList.size());
         for (U32 i = 0; i < order.size(); i++)
            for (U32 j = i + 1; j < order.size(); j++)
            {
               const DepthSortList::PolyExtents& a = list.getExtents()[order[i]];
               const DepthSortList::PolyExtents& b = list.getExtents()[order[j]];
               const F32 x0 = getMax(a.xMin, b.xMin), x1 = getMin(a.xMax, b.xMax);
               const F32 z0 = getMax(a.zMin, b.zMin), z1 = getMin(a.zMax, b.zMax);
               if (x1 - x0 < 0.01f || z1 - z0 < 0.01f)
                  continue;
               const F32 x = (x0 + x1) * 0.5f, z = (z0 + z1) * 0.5f;
               EXPECT_LE(depthAt(order[i], x, z), depthAt(order[j], x, z) + 0.02f) << "positions " << i << ", " << j;
            }
      }
   };
}

TEST(DepthSortList, KeepsOnlyPolygonsFacingTheViewer)
{
   View view;
   view.square(0, 0, 1, 2);                                                           // facing: kept
   addPolygon(view.list, { Point3F(1, 2, -1), Point3F(1, 2, 1), Point3F(-1, 2, 1) }); // facing away
   addPolygon(view.list, { Point3F(0, 1, -1), Point3F(0, 3, -1), Point3F(0, 3, 1) }); // edge-on
   EXPECT_EQ(view.list.mPolyList.size(), 1U);
   EXPECT_EQ(view.list.getOrder().size(), 1U);
}

TEST(DepthSortList, ParallelSquaresComeNearestFirstWhateverTheFillOrder)
{
   for (bool nearFirst : { false, true })
   {
      View view;
      view.square(0, 0, 1, nearFirst ? 1.0f : 3.0f);
      view.square(0.5f, 0, 1, nearFirst ? 3.0f : 1.0f);
      view.list.sort();
      ASSERT_EQ(view.list.getOrder().size(), 2U);
      EXPECT_EQ(view.list.getOrder()[0], nearFirst ? 0U : 1U);
      view.expectOrdered();
   }
}

TEST(DepthSortList, APolygonNearerAtTheOverlapMovesAheadOfOneWithLessDepth)
{
   View view;
   view.slope(-4, 4, 1, 0.5f, 8.5f); // least depth 0.5, but deep where the square lies
   view.square(3, 0, 1, 2);
   view.list.sort();
   ASSERT_EQ(view.list.getOrder().size(), 2U);
   EXPECT_EQ(view.list.getOrder()[0], 1U);
   view.expectOrdered();
}

TEST(DepthSortList, PiercingPolygonsAreCutIntoSeparatelyOrderedPieces)
{
   View view;
   view.slope(-2, 2, 2, 1, 3);
   view.slope(-2, 2, 2, 3, 1);
   view.list.sort();
   EXPECT_GE(view.list.mPolyList.size(), 3U);
   view.expectOrdered();
}

TEST(DepthSortList, MappingIsTheViewBoxInTheFilledObjectsSpace)
{
   View view;
   MatrixF objectToWorld(true);
   objectToWorld.setPosition(Point3F(1, 2, 3));
   view.list.setObjectTransform(&objectToWorld, Point3F(1.0f));
   MatrixF mapping;
   Box3F box;
   ASSERT_TRUE(view.list.getMapping(&mapping, &box));
   EXPECT_EQ(box.min, Point3F(-5, 0, -5));
   EXPECT_EQ(box.max, Point3F(5, 10, 5));
   EXPECT_EQ(mapping.getPosition(), Point3F(-1, -2, -3));
}

TEST(DepthSortList, PartitionLaysTheSourceOntoTheFirstBlockingSurface)
{
   const Point3F source[4] = { Point3F(1, 0, -1), Point3F(-1, 0, -1), Point3F(-1, 0, 1), Point3F(1, 0, 1) };

   // Blocking: one piece, lifted onto the polygon's plane; nothing reaches the one behind.
   {
      View view;
      view.slope(-3, 3, 3, 2, 5);
      view.square(0, 0, 3, 8);
      Vector<ClippedPolyList::Poly> partition;
      Vector<Point3F> verts;
      view.list.depthPartition(source, 4, partition, verts);
      ASSERT_EQ(partition.size(), 1U);
      EXPECT_EQ(partition[0].vertexCount, 4U);
      for (const Point3F& v : verts)
         EXPECT_NEAR(v.y, 2.0f + (v.x + 3.0f) * 0.5f, 1e-4f);
   }
   // Not blocking: the same piece, and the whole source goes on to the polygon behind.
   ClippedPolyList::newPolyFlag = false;
   {
      View view;
      view.slope(-3, 3, 3, 2, 5);
      view.square(0, 0, 3, 8);
      Vector<ClippedPolyList::Poly> partition;
      Vector<Point3F> verts;
      view.list.depthPartition(source, 4, partition, verts);
      ASSERT_EQ(partition.size(), 2U);
      EXPECT_EQ(partition[1].vertexStart, 4U);
      for (U32 i = 4; i < verts.size(); i++)
         EXPECT_NEAR(verts[i].y, 8.0f, 1e-4f);
   }
   ClippedPolyList::newPolyFlag = true;
   // Outside every collected polygon: nothing.
   {
      View view;
      view.square(3, 3, 1, 2);
      Vector<ClippedPolyList::Poly> partition;
      Vector<Point3F> verts;
      view.list.depthPartition(source, 4, partition, verts);
      EXPECT_TRUE(partition.empty());
   }
}

TEST(DepthSortList, PartitionOfASourceOverlappingTheEdgeKeepsOnlyThePartOver)
{
   View view;
   view.square(1, 0, 1, 2); // x in [0, 2]
   const Point3F source[4] = { Point3F(1, 0, -1), Point3F(-1, 0, -1), Point3F(-1, 0, 1), Point3F(1, 0, 1) };
   Vector<ClippedPolyList::Poly> partition;
   Vector<Point3F> verts;
   view.list.depthPartition(source, 4, partition, verts);
   ASSERT_EQ(partition.size(), 1U);
   for (const Point3F& v : verts)
   {
      EXPECT_GE(v.x, -1e-4f);
      EXPECT_LE(v.x, 1.0f + 1e-4f);
      EXPECT_NEAR(v.y, 2.0f, 1e-4f);
   }
}
