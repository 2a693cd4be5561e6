// Polytope cells of a box cut by small BSP trees; the deepest vertex; face extrusion.
#include "collision/polytope.h"

#include <gtest/gtest.h>

namespace
{
   // The edges of a cell are chained by index through next, and -1 ends the chain.
   U32 chainLength(const Polytope& p, S32 chain)
   {
      U32 n = 0;
      for (; chain != -1; chain = p.edgeList[chain].next)
         n++;
      return n;
   }

   /// Every edge of the cell has both end points on both of its faces.
   void expectEdgesOnFaces(const Polytope& p, U32 volume)
   {
      // Each edge names two faces and two vertices, so this makes four checks per edge.
      for (S32 e = p.volumeList[volume].edgeList; e != -1; e = p.edgeList[e].next)
         for (U32 f : p.edgeList[e].face)
            for (U32 v : p.edgeList[e].vertex)
               EXPECT_NEAR(p.faceList[f].plane.distToPlane(p.vertexList[v].point), 0.0f, 1e-5f) << "edge " << e;
   }
}

TEST(Polytope, BoxIsOneCellOfTwelveEdgesOnTheirFaces)
{
   Polytope p;
   p.buildBox(MatrixF(true), Box3F(-1, -1, -1, 1, 1, 1));
   ASSERT_EQ(p.volumeList.size(), 1U);
   EXPECT_EQ(p.vertexList.size(), 8U);
   EXPECT_EQ(p.faceList.size(), 6U);
   EXPECT_EQ(chainLength(p, p.volumeList[0].edgeList), 12U);
   // The starting cell has not come to rest in a leaf, so it has no material yet.
   EXPECT_EQ(p.volumeList[0].material, -1);
   expectEdgesOnFaces(p, 0);
}

TEST(Polytope, ASingleLeafSharesTheStartingCell)
{
   Polytope p;
   p.buildBox(MatrixF(true), Box3F(-1, -1, -1, 1, 1, 1));
   // A node without children is a leaf: its material goes to the cell that reaches it, and its
   // plane cuts nothing. Here z = 0 runs through the box, yet the box stays whole.
   BSPNode leaf = { 7, PlaneF(0, 0, 1, 0), nullptr, nullptr };
   p.intersect(nullptr, &leaf);
   ASSERT_EQ(p.volumeList.size(), 2U);
   // Cell 0 stays as it was and the result is appended. An uncut cell reuses the same edge chain,
   // so a change to one cell's edges would show in the other.
   EXPECT_EQ(p.volumeList[1].edgeList, p.volumeList[0].edgeList);
   EXPECT_EQ(p.volumeList[1].material, 7);
   Polytope::Collision collision;
   EXPECT_FALSE(p.findCollision(Point3F(0, 0, 1), collision)); // no cut faces
}

TEST(Polytope, APlaneMissingTheCellSendsItWholeToOneSide)
{
   Polytope p;
   p.buildBox(MatrixF(true), Box3F(-1, -1, -1, 1, 1, 1));
   BSPNode front = { 1, PlaneF(0, 0, 1, 0), nullptr, nullptr };
   BSPNode back = { 2, PlaneF(0, 0, 1, 0), nullptr, nullptr };
   // The corners of the box lie at distances from -6 to -4, all negative, so the whole cell goes
   // to the back leaf and no vertex is added.
   BSPNode root = { 0, PlaneF(1, 0, 0, -5), &front, &back }; // x = 5: the box lies behind
   p.intersect(nullptr, &root);
   ASSERT_EQ(p.volumeList.size(), 2U);
   EXPECT_EQ(p.volumeList[1].material, 2);
   EXPECT_EQ(chainLength(p, p.volumeList[1].edgeList), 12U);
   EXPECT_EQ(p.vertexList.size(), 8U);
}

TEST(Polytope, ACutThroughTheMiddleMakesTwoBoxesAndTheDeepestPointLiesOnTheCut)
{
   Polytope p;
   p.buildBox(MatrixF(true), Box3F(-1, -1, -1, 1, 1, 1));
   BSPNode front = { 1, PlaneF(0, 0, 1, 0), nullptr, nullptr };
   BSPNode back = { 2, PlaneF(0, 0, 1, 0), nullptr, nullptr };
   BSPNode root = { 0, PlaneF(0, 0, 1, 0), &front, &back }; // z = 0
   p.intersect(nullptr, &root);
   ASSERT_EQ(p.volumeList.size(), 3U);
   // The four upright edges cross z = 0 and give one new corner each, shared by both halves: 8 + 4
   // = 12.
   EXPECT_EQ(p.vertexList.size(), 12U); // four new corners on the cut
   for (U32 v = 1; v < 3; v++)
   {
      EXPECT_EQ(chainLength(p, p.volumeList[v].edgeList), 12U);
      expectEdgesOnFaces(p, v);
      // The material tells which half this is, so the order in which the two cells were appended
      // does not matter.
      const bool isFront = p.volumeList[v].material == 1;
      for (S32 e = p.volumeList[v].edgeList; e != -1; e = p.edgeList[e].next)
         for (U32 vi : p.edgeList[e].vertex)
         {
            // The small margin allows for rounding of the corners computed on the cut.
            if (isFront)
               EXPECT_GE(p.vertexList[vi].point.z, -1e-6f);
            else
               EXPECT_LE(p.vertexList[vi].point.z, 1e-6f);
         }
   }

   Polytope::Collision collision;
   ASSERT_TRUE(p.findCollision(Point3F(0, 0, 1), collision));
   // The search direction is +z and the cut is the plane z = 0, so the vertex found must lie on
   // it, at distance 0.
   EXPECT_NEAR(collision.point.z, 0.0f, 1e-6f);
   EXPECT_NEAR(collision.distance, 0.0f, 1e-6f);

   // A second search still sees the vertices: stamps of searches never match those of cuts.
   Polytope::Collision again;
   EXPECT_TRUE(p.findCollision(Point3F(0, 0, 1), again));
   // And cutting once more after a search still classifies every vertex afresh.
   BSPNode leafA = { 3, PlaneF(1, 0, 0, 0), nullptr, nullptr };
   BSPNode leafB = { 4, PlaneF(1, 0, 0, 0), nullptr, nullptr };
   BSPNode cut = { 0, PlaneF(1, 0, 0, 0), &leafA, &leafB };
   p.intersect(nullptr, &cut);
   // The second tree adds two cells behind the three already there, so its results are cells 3 and
   // 4.
   ASSERT_EQ(p.volumeList.size(), 5U);
   expectEdgesOnFaces(p, 3);
   expectEdgesOnFaces(p, 4);
}

TEST(Polytope, ExtrudedFaceIsAPrism)
{
   Polytope p;
   p.buildBox(MatrixF(true), Box3F(0, 0, 0, 1, 1, 1));
   Polytope prism;
   p.extrudeFace(5, Point3F(0, 0, 2), prism); // the top face moved up by 2
   EXPECT_EQ(prism.vertexList.size(), 8U);
   EXPECT_EQ(prism.faceList.size(), 6U);
   ASSERT_EQ(prism.volumeList.size(), 1U);
   // Four edges around the face, four around its moved copy and four joining them.
   EXPECT_EQ(chainLength(prism, prism.volumeList[0].edgeList), 12U);
   // The vertices come in pairs: the even one on the face at z = 1, the odd one after it moved to
   // 1 + 2 = 3.
   for (U32 i = 0; i < prism.vertexList.size(); i += 2)
   {
      EXPECT_NEAR(prism.vertexList[i].point.z, 1.0f, 1e-6f);
      EXPECT_NEAR(prism.vertexList[i + 1].point.z, 3.0f, 1e-6f);
   }
}
