// Swept boxes against floors: contact times, normals, heights and the 64-contact limit; box polyhedra.
#include "collision/extrudedPolyList.h"
#include "collision/polyhedron.h"
#include "polyListTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PolyListTest;

TEST(Polyhedron, BoxHasOutwardPlanesAndEdgesOnTheirFaces)
{
   Polyhedron box;
   box.buildBox(MatrixF(true), Box3F(-1, -1, -1, 1, 1, 1));
   ASSERT_EQ(box.pointList.size(), 8U);
   ASSERT_EQ(box.planeList.size(), 6U);
   ASSERT_EQ(box.edgeList.size(), 12U);
   const PlaneF expected[6] = { PlaneF(-1, 0, 0, -1), PlaneF(0, 1, 0, -1),  PlaneF(1, 0, 0, -1),
                                PlaneF(0, -1, 0, -1), PlaneF(0, 0, -1, -1), PlaneF(0, 0, 1, -1) };
   for (U32 i = 0; i < 6; i++)
   {
      EXPECT_NEAR(box.planeList[i].x, expected[i].x, 1e-6f);
      EXPECT_NEAR(box.planeList[i].y, expected[i].y, 1e-6f);
      EXPECT_NEAR(box.planeList[i].z, expected[i].z, 1e-6f);
      EXPECT_NEAR(box.planeList[i].d, expected[i].d, 1e-6f);
   }
   for (const Point3F& p : box.pointList)
   {
      U32 on = 0;
      for (const PlaneF& plane : box.planeList)
         on += std::fabs(plane.distToPlane(p)) < 1e-6f ? 1 : 0;
      EXPECT_EQ(on, 3U);
   }
   for (const Polyhedron::Edge& edge : box.edgeList)
      for (U32 f = 0; f < 2; f++)
         for (U32 v = 0; v < 2; v++)
            EXPECT_NEAR(box.planeList[edge.face[f]].distToPlane(box.pointList[edge.vertex[v]]), 0.0f, 1e-6f);
}

TEST(Polyhedron, BoxFollowsItsTransform)
{
   Polyhedron box;
   MatrixF transform(Euler3F(0.0f, 0.0f, 1.5707963f), Point3F(5, 0, 0)); // a quarter turn about z
   box.buildBox(transform, Box3F(0, 0, 0, 2, 1, 1));
   // Corner 3 = o + x: the box's x extent runs along world +y after the turn.
   EXPECT_NEAR(box.pointList[0].x, 5.0f, 1e-5f);
   EXPECT_NEAR(box.pointList[3].x, 5.0f, 1e-5f);
   EXPECT_NEAR(std::fabs(box.pointList[3].y - box.pointList[0].y), 2.0f, 1e-5f);
   for (const Point3F& p : box.pointList)
      for (const PlaneF& plane : box.planeList)
         EXPECT_LE(plane.distToPlane(p), 1e-5f);
}

namespace
{
   struct Sweep
   {
      Polyhedron box;
      ExtrudedPolyList list;
      CollisionList collisions;

      explicit Sweep(const Point3F& displacement)
      {
         box.buildBox(MatrixF(true), Box3F(0, 0, 0, 1, 1, 1));
         list.extrude(box, displacement);
         list.setVelocity(displacement);
         collisions.maxHeight = -1e30f;
         list.setCollisionList(&collisions);
         useIdentity(list);
      }
   };
}

TEST(ExtrudedPolyList, BoxFallingOntoAFloorMeetsItAtTheSteppedDistance)
{
   struct Case
   {
      F32 floorZ;
      U32 count;
      F32 t;
   } cases[] = {
      { -0.5f, 1, 0.49f },
      { -2.0f, 0, 2.0f },   // beyond the move
      { -0.001f, 1, 0.0f }, // just below the bottom face
      { 0.0f, 0, 2.0f },    // exactly in the face's plane: behind the face, not met
   };
   for (const Case& c : cases)
   {
      Sweep sweep(Point3F(0, 0, -1));
      addFloor(sweep.list, c.floorZ, 5.0f, 3);
      sweep.list.clampCollisionTime();
      SCOPED_TRACE(c.floorZ);
      ASSERT_EQ(sweep.collisions.count, c.count);
      EXPECT_NEAR(sweep.collisions.t, c.t, 1e-5f);
      EXPECT_EQ(sweep.list.isEmpty(), c.count == 0);
      if (!c.count)
         continue;
      const Collision& hit = sweep.collisions.collision[0];
      EXPECT_EQ(hit.normal, Point3F(0, 0, 1));
      EXPECT_EQ(hit.face, 4U); // the bottom face
      EXPECT_NEAR(hit.faceDot, 1.0f, 1e-6f);
      EXPECT_EQ(hit.material, 3U);
      EXPECT_NEAR(hit.point.z, c.floorZ, 1e-5f);
      EXPECT_GE(hit.point.x, -1e-5f);
      EXPECT_LE(hit.point.x, 1.0f + 1e-5f);
      EXPECT_NEAR(sweep.collisions.maxHeight, c.floorZ, 1e-5f);
   }
}

TEST(ExtrudedPolyList, OnlyTheBottomFaceIsSweptDownwards)
{
   Sweep sweep(Point3F(0, 0, -1));
   const Vector<ExtrudedPolyList::SweptFace>& faces = sweep.list.getExtrudedFaces();
   ASSERT_EQ(faces.size(), 6U);
   for (U32 i = 0; i < 6; i++)
      EXPECT_EQ(faces[i].active, i == 4);
   EXPECT_NEAR(faces[4].faceDot, 1.0f, 1e-6f);
   // Two planes for the face and two per edge of it.
   EXPECT_EQ(sweep.list.getPlaneList().size(), 10U);
}

TEST(ExtrudedPolyList, PolygonsFacingAlongTheMotionOrBesideThePathAreIgnored)
{
   Sweep sweep(Point3F(0, 0, -1));
   // A ceiling below the box (facing down, along the motion).
   addPolygon(sweep.list,
              { Point3F(-5, -5, -0.5f), Point3F(5, -5, -0.5f), Point3F(5, 5, -0.5f), Point3F(-5, 5, -0.5f) });
   // A floor beside the box's path.
   addPolygon(sweep.list, { Point3F(3, 1, -0.5f), Point3F(4, 1, -0.5f), Point3F(4, 0, -0.5f), Point3F(3, 0, -0.5f) });
   EXPECT_EQ(sweep.collisions.count, 0U);
   EXPECT_EQ(sweep.collisions.t, 2.0f);
}

TEST(ExtrudedPolyList, ContactsAtTheSameTimeGatherAndAnEarlierOneReplacesThem)
{
   Sweep sweep(Point3F(0, 0, -1));
   addFloor(sweep.list, -0.5f, 5.0f);
   addFloor(sweep.list, -0.5f, 3.0f);
   EXPECT_EQ(sweep.collisions.count, 2U);
   addFloor(sweep.list, -0.25f, 5.0f);
   EXPECT_EQ(sweep.collisions.count, 1U);
   EXPECT_NEAR(sweep.collisions.t, 0.24f, 1e-5f);
   addFloor(sweep.list, -0.75f, 5.0f); // later: ignored
   EXPECT_EQ(sweep.collisions.count, 1U);
}

TEST(ExtrudedPolyList, NoMotionSweepsNothing)
{
   Sweep sweep(Point3F(0, 0, 0));
   for (const ExtrudedPolyList::SweptFace& face : sweep.list.getExtrudedFaces())
      EXPECT_FALSE(face.active);
   EXPECT_TRUE(sweep.list.isInterestedInPlane(PlaneF(0.0f, 0.0f, -1.0f, 0.0f)));
   EXPECT_TRUE(sweep.list.isInterestedInPlane(PlaneF(0.0f, 0.0f, 1.0f, 0.0f)));
   addFloor(sweep.list, 0.0f, 5.0f);
   EXPECT_EQ(sweep.collisions.count, 0U);
}

TEST(ExtrudedPolyList, HoldsAtMostSixtyFourContacts)
{
   Sweep sweep(Point3F(0, 0, -1));
   for (U32 i = 0; i < 70; i++)
      addFloor(sweep.list, -0.5f, 5.0f, i);
   EXPECT_EQ(sweep.collisions.count, U32(CollisionList::MaxCollisions));
   EXPECT_EQ(sweep.collisions.collision[63].material, 63U);
}

TEST(ExtrudedPolyList, SidewaysSweepMeetsAWall)
{
   // Moving +x by 2 towards a wall at x = 2 facing -x: the +x face meets it half way through
   // the move, less the 0.01 step.
   Sweep sweep(Point3F(2, 0, 0));
   addPolygon(sweep.list, { Point3F(2, 5, -5), Point3F(2, 5, 5), Point3F(2, -5, 5), Point3F(2, -5, -5) });
   ASSERT_EQ(sweep.collisions.count, 1U);
   EXPECT_EQ(sweep.collisions.collision[0].normal, Point3F(-1, 0, 0));
   EXPECT_EQ(sweep.collisions.collision[0].face, 2U);
   EXPECT_NEAR(sweep.collisions.t, (1.0f - 0.01f) / 2.0f, 1e-5f);
}
