// Swept boxes against floors: contact times, normals, heights and the 64-contact limit; box polyhedra.
#include "collision/extrudedPolyList.h"
#include "collision/polyClip.h"
#include "collision/polyhedron.h"
#include "polyListTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace PolyListTest;

// The plane order checked here is relied on further down: face 2 is +x and face 4 is the bottom,
// -z. With d = -1 a plane such as (-1, 0, 0, -1) gives the corner x = -1 a distance of 1 - 1 = 0.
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
      // A box corner lies on one plane per axis, hence three; a misplaced plane or a repeated
      // corner position would upset the count or the expected planes.
      U32 on = 0;
      for (const PlaneF& plane : box.planeList)
         on += std::fabs(plane.distToPlane(p)) < 1e-6f ? 1 : 0;
      EXPECT_EQ(on, 3U);
   }
   // Each edge has to lie in both faces it names, because a sweep builds a side plane through the
   // edge and bounds those two faces with it.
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
   // Taking the absolute difference checks the length of the turned extent alone, whichever way
   // the angle's sign turns the box.
   EXPECT_NEAR(std::fabs(box.pointList[3].y - box.pointList[0].y), 2.0f, 1e-5f);
   // No corner may lie in front of any plane, so the planes still point outwards after the turn.
   for (const Point3F& p : box.pointList)
      for (const PlaneF& plane : box.planeList)
         EXPECT_LE(plane.distToPlane(p), 1e-5f);
}

namespace
{
   // A unit box with its bottom face at z = 0, swept by the given displacement. The contacts land
   // in collisions through its address, so it has to stay in place while polygons are fed to list.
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
         // Starts below any height used here, so the first contact's height replaces it.
         collisions.maxHeight = -1e30f;
         list.setCollisionList(&collisions);
         useIdentity(list);
      }
   };
}

// With a move of 1, the floor at -0.5 lies 0.5 from the bottom face; the 0.01 step towards the
// face leaves 0.49, and 0.49 / 1 is the time. At -0.001 the step would give -0.009, which is held
// at 0.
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
      // Clamping leaves the time at 2 when there is no contact, which is what the cases with a
      // count of 0 expect.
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
      // This is the contact's faceDot, the alignment of the two normals: 1 when the polygon
      // squarely faces the box face. A swept face's faceDot is instead its normal dotted with the
      // displacement.
      EXPECT_NEAR(hit.faceDot, 1.0f, 1e-6f);
      EXPECT_EQ(hit.material, 3U);
      EXPECT_NEAR(hit.point.z, c.floorZ, 1e-5f);
      // The floor reaches well past the box, so a point within the box's width shows that it was
      // taken from the clipped polygon, not from a corner of the floor.
      EXPECT_GE(hit.point.x, -1e-5f);
      EXPECT_LE(hit.point.x, 1.0f + 1e-5f);
      EXPECT_NEAR(sweep.collisions.maxHeight, c.floorZ, 1e-5f);
   }
}

// The side faces have normals at right angles to the move, so their dot product with it is 0, and
// the top face's is -1; neither passes as active.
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
   // The time is still exactly its starting 2, since nothing was met and no clamp was applied.
   EXPECT_EQ(sweep.collisions.t, 2.0f);
}

// Both floors at -0.5 give 0.49 and are kept together. The one at -0.25 gives 0.24, so the count
// restarts at 1, and the one at -0.75 would give 0.74, too late to join.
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

// Every face's dot product with a zero displacement is 0, so none is active. With no direction to
// compare against, planes facing either way are still of interest, yet a floor touching the box
// gives no contact.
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

// All 70 floors tie on time, so only the limit stops them gathering. Material 63 in the last slot
// shows that the first 64 are kept and later ones are dropped, not written over them.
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
   // The step is a length, not a share of the move, so it is taken off the distance before
   // dividing: (1 - 0.01) / 2 = 0.495.
   EXPECT_NEAR(sweep.collisions.t, (1.0f - 0.01f) / 2.0f, 1e-5f);
}

namespace
{
   /// The swept test done the plain way: every plane pushed on its own, every point's mask over all
   /// of them, the general clip with every later plane's bit, the lists cut back by setSize.
   struct PlainSweep
   {
      struct Vertex
      {
         Point3F point;
         // Bit i is set when the point is on or in front of planes[i], which counts as outside
         // that plane.
         U64 mask;
      };
      struct Face
      {
         bool active = false;
         PlaneF plane;
         // How far the move carries the face along its own normal. Dividing a point's distance
         // from the face by it gives the time of contact as a fraction of the move.
         F32 faceDot = 0.0f;
         // The planes that bound the volume this face sweeps; mask bits of other faces' planes are
         // ignored when testing it.
         U64 planeMask = 0;
         // Set for each polygon in the first pass of polygon() and reused in the second. The time,
         // point and height below mean something only after testFace has returned true for the
         // current polygon.
         F32 polyDot = 0.0f;
         F32 time = 0.0f;
         Point3F point;
         F32 height = 0.0f;
      };
      Vector<Vertex> vertices;
      Vector<U32> indices;
      Vector<Face> faces;
      Vector<PlaneF> planes;
      VectorF normalVelocity;
      PlaneF polyPlane;
      CollisionList list;

      // Returns the new plane's mask bit, or 0 once all 64 bits are taken, which changes nothing
      // when combined into a planeMask. A box stays far below that: at most three active faces
      // give 6 planes, and the nine edges touching them give 18.
      U64 addPlane(const PlaneF& plane)
      {
         if (planes.size() >= 64)
            return 0;
         planes.push_back(plane);
         return U64(1) << (planes.size() - 1);
      }

      PlainSweep(const Polyhedron& pt, const Point3F& vector)
      {
         faces.setSize(pt.planeList.size());
         for (U32 i = 0; i < pt.planeList.size(); i++)
         {
            Face& face = faces[i];
            const PlaneF& plane = pt.planeList[i];
            const F32 faceDot = mDot(plane.getNormal(), vector);
            face.active = faceDot > 0.0001f;
            if (!face.active)
               continue;
            face.plane = plane;
            face.faceDot = faceDot;
            // The reversed plane puts everything behind the starting face outside. A point exactly
            // in the face has distance 0 and counts as outside too, which is why a floor at the
            // face's own height is not met.
            face.planeMask = addPlane(PlaneF(-plane.x, -plane.y, -plane.z, -plane.d));
            // The plane takes a slot but its bit is dropped, so no face is clipped at it; the far
            // end of the sweep is handled in testFace by comparing distances with faceDot.
            addPlane(plane);
         }
         for (const Polyhedron::Edge& edge : pt.edgeList)
         {
            Face& face0 = faces[edge.face[0]];
            Face& face1 = faces[edge.face[1]];
            // This skip also keeps the cross product below from being zero: an edge parallel to
            // the move lies in two faces that are both at right angles to it, so neither is
            // active.
            if (!face0.active && !face1.active)
               continue;
            const Point3F& a = pt.pointList[edge.vertex[0]];
            const Point3F& b = pt.pointList[edge.vertex[1]];
            Point3F normal = mCross(vector, b - a);
            normal.normalize();
            const PlaneF side(normal.x, normal.y, normal.z, -mDot(normal, a));
            // The two faces share this side plane from opposite sides, so which one gets the
            // reversed copy depends on the order of the edge's faces and vertices in the
            // polyhedron.
            face0.planeMask |= addPlane(side);
            face1.planeMask |= addPlane(PlaneF(-side.x, -side.y, -side.z, -side.d));
         }
         // A velocity too small to have a direction takes none (every polygon faces it).
         normalVelocity.set(0.0f, 0.0f, 0.0f);
         if (!vector.isZero())
         {
            normalVelocity = vector;
            normalVelocity.normalize();
         }
         list.count = 0;
         // Any accepted contact has a time below 1, so the first one always counts as earlier than
         // this.
         list.t = 2.0f;
         list.maxHeight = -1e30f;
      }

      // Needs the finished plane list, since the mask is worked out once here. Scaling by one and
      // going through the identity keep the value but can turn -0 into +0, which a byte comparison
      // would notice.
      U32 addPoint(const Point3F& p)
      {
         Vertex v;
         const MatrixF identity(true);
         identity.mulP(p * Point3F(1.0f), &v.point);
         v.mask = 0;
         for (U32 i = 0; i < planes.size(); i++)
            if (planes[i].distToPlane(v.point) >= 0.0f)
               v.mask |= U64(1) << i;
         vertices.push_back(v);
         return vertices.size() - 1;
      }

      // Tests the current polygon against one face's swept volume. It rejects on the masks, clips
      // if needed, then measures distances from the face. Clipping appends vertices and indices,
      // so each return after it first cuts the lists back, leaving the next face the whole
      // polygon.
      bool testFace(Face& face)
      {
         const U32 vertexCount = vertices.size();
         const U32 indexCount = indices.size();
         U64 orMask = 0;
         U64 andMask = ~U64(0);
         for (U32 i = 0; i < indexCount; i++)
         {
            orMask |= vertices[indices[i]].mask & face.planeMask;
            andMask &= vertices[indices[i]].mask & face.planeMask;
         }
         // A bit left in andMask means every corner is outside the same plane, so nothing can
         // remain. Corners with masks 01 and 11 give andMask 01 and are rejected; 01 and 10 give 0
         // and go on to be clipped.
         if (indexCount == 0 || andMask)
            return false;
         U32 runStart = 0;
         if (orMask &&
             !PolyClip::clipRuns(vertices, indices, 0, planes, orMask & ~andMask, PolyClip::LaterPlanes::All, runStart))
         {
            vertices.setSize(vertexCount);
            indices.setSize(indexCount);
            return false;
         }
         const F32 faceDot = face.faceDot;
         F32 least = 1e30f;
         F32 height = -1e30f;
         Point3F point(0.0f);
         for (U32 i = runStart; i < indices.size(); i++)
         {
            const Point3F& p = vertices[indices[i]].point;
            const F32 dist = face.plane.distToPlane(p);
            // On a tie the later vertex wins, which decides the contact point reported. Distances
            // below zero are held at 0, so a vertex at 0 can still take over from one slightly
            // behind the face.
            if (dist <= least)
            {
               least = getMax(dist, 0.0f);
               point = p;
            }
            // Vertices beyond the reach of the move do not raise the height.
            if (dist < faceDot)
               height = getMax(height, p.z);
         }
         const F32 firstLeast = least;
         // Shifts the polygon along its normal, towards a face it is turned to, so contact comes
         // slightly early. The shift is 0.01 for a faceDot of 1, but 0.004 for 0.02. The second
         // loop carries on from the first one's least distance, so it can only lower it.
         const Point3F stepVector = polyPlane.getNormal() * getMin(0.2f * faceDot, 0.01f);
         for (U32 i = runStart; i < indices.size(); i++)
         {
            const Point3F& p = vertices[indices[i]].point;
            const F32 dist = face.plane.distToPlane(p + stepVector);
            if (dist <= least)
            {
               least = getMax(dist, 0.0f);
               point = p;
            }
         }
         vertices.setSize(vertexCount);
         indices.setSize(indexCount);
         if (firstLeast >= faceDot)
            return false;
         // The step may bring the contact forward by at most a tenth of the move. With faceDot
         // 0.06 and a distance of 0.03, the plain time is 0.5 and the stepped one 0.02 / 0.06 =
         // 0.33, so 0.4 is used.
         face.time = getMax(least / faceDot, firstLeast / faceDot - 0.1f);
         face.height = height;
         face.point = point;
         return true;
      }

      // Takes at least three corners, as indices returned by addPoint. The first three set the
      // plane, so their order decides which way the polygon faces.
      void polygon(const U32* corners, U32 n, U32 material)
      {
         indices.clear();
         for (U32 i = 0; i < n; i++)
            indices.push_back(corners[i]);
         polyPlane.set(vertices[corners[0]].point, vertices[corners[1]].point, vertices[corners[2]].point);
         // A polygon facing along the motion is being left, not met. With a zero velocity the dot
         // product is 0 and the polygon passes.
         if (mDot(polyPlane.getNormal(), normalVelocity) > 0.0f || list.count >= U32(CollisionList::MaxCollisions))
            return;
         S32 best = -1;
         // The first pass tries only faces turned towards the polygon; the second tries the rest,
         // and runs only if the first found none. Among the faces that meet it, the most squarely
         // opposed wins, and a tie keeps the lower index.
         for (U32 pass = 0; pass < 2 && best < 0; pass++)
            for (U32 i = 0; i < faces.size(); i++)
            {
               Face& face = faces[i];
               if (!face.active)
                  continue;
               if (pass == 0)
                  face.polyDot = -mDot(polyPlane.getNormal(), face.plane.getNormal());
               const bool turned = face.polyDot > 0.0f;
               if (turned != (pass == 0) || !testFace(face))
                  continue;
               if (best < 0 || face.polyDot > faces[best].polyDot)
                  best = S32(i);
            }
         if (best < 0)
            return;
         const Face& face = faces[best];
         if (face.time > list.t + 0.0001f || face.time >= 1.0f)
            return;
         // Times within 0.0001 of the current one join it, and list.t stays that of the contact
         // that started the group. Anything earlier starts a new group and a new height.
         if (face.time >= list.t - 0.0001f)
            list.maxHeight = getMax(list.maxHeight, face.height);
         else
         {
            list.t = face.time;
            list.count = 0;
            list.maxHeight = face.height;
         }
         Collision& collision = list.collision[list.count++];
         // Slots are used again after the count restarts, so resetting clears whatever the lines
         // below do not set.
         collision = Collision();
         collision.material = material;
         collision.point = face.point;
         collision.normal = polyPlane.getNormal();
         collision.face = U32(best);
         collision.faceDot = face.polyDot;
      }
   };

   // Stricter than ==, as it tells -0 from +0. It suits only types without padding, whose bytes
   // could differ by chance.
   template <class T> bool sameBits(const T& a, const T& b)
   {
      return std::memcmp(&a, &b, sizeof(T)) == 0;
   }
}

TEST(ExtrudedPolyList, GivesThePlainSweepsContactsBitForBit)
{
   // Boxes turned every way and moved along every kind of displacement (axis-aligned, with exact
   // zeros, tiny, long) against random triangles, quads and the faces of boxes lying in and across
   // the swept volume's planes.
   U32 seed = 12345;
   auto next = [&]()
   {
      // The multiplication wraps at 32 bits by design. The top 24 bits divided by 2^24 give a
      // value from 0 up to but not including 1, held exactly by an F32. The fixed seed makes runs
      // repeatable, and an added draw shifts all later cases.
      seed = seed * 1664525u + 1013904223u;
      return F32(seed >> 8) / F32(1 << 24);
   };
   auto range = [&](F32 lo, F32 hi) { return lo + (hi - lo) * next(); };
   // Moves about three in ten values down to a quarter: 1.9 becomes 1.75 and -0.3 becomes -0.5.
   auto snapped = [&](F32 v) { return next() < 0.3f ? std::floor(v * 4.0f) / 4.0f : v; };
   // Two empty lists agree trivially, so the total shows that real contacts were compared.
   U32 contacts = 0;
   for (U32 c = 0; c < 3000; c++)
   {
      SCOPED_TRACE(c);
      // Upright and unturned boxes on a grid meet grid-snapped polygons exactly on their planes.
      const bool upright = next() < 0.5f;
      const bool square = upright && next() < 0.5f;
      const MatrixF transform(
         Euler3F(upright ? 0.0f : range(-3, 3), upright ? 0.0f : range(-3, 3), square ? 0.0f : range(-3, 3)),
         Point3F(snapped(range(-200, 200)), snapped(range(-200, 200)), snapped(range(-50, 50))));
      Polyhedron box;
      box.buildBox(transform,
                   square ? Box3F(-0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 2.0f) : Box3F(-0.5f, -0.4f, 0.0f, 0.5f, 0.4f, 2.0f));
      Point3F move;
      switch (c % 4)
      {
         case 0:
            move.set(0.0f, 0.0f, -range(0.001f, 0.5f));
            break;
         case 1:
            move.set(range(-0.3f, 0.3f), 0.0f, -range(0.0f, 0.3f));
            break;
         case 2:
            move.set(range(-0.3f, 0.3f), range(-0.3f, 0.3f), range(-0.3f, 0.3f));
            break;
         default:
            move.set(range(-5, 5), range(-5, 5), range(-5, 5));
            break;
      }
      ExtrudedPolyList swept;
      swept.extrude(box, move);
      swept.setVelocity(move);
      CollisionList collisions;
      collisions.maxHeight = -1e30f;
      swept.setCollisionList(&collisions);
      useIdentity(swept);
      PlainSweep plain(box, move);
      // Checked before any point is added, because the point masks depend on the plane list.
      ASSERT_EQ(swept.getPlaneList().size(), plain.planes.size());

      const Point3F at = transform.getPosition();
      for (U32 n = 0; n < 24; n++)
      {
         Point3F points[8];
         U32 count;
         const Point3F base =
            at + Point3F(snapped(range(-2.5f, 2.5f)), snapped(range(-2.5f, 2.5f)), snapped(range(-1.5f, 3.0f)));
         // Every third round feeds a whole box. Bits 0, 1 and 2 of a corner's number choose the
         // far side in x, y and z, so face { 0, 4, 6, 2 } below is the low x side.
         if (n % 3 == 2)
         {
            // A box's corners, its faces as a box piece gives them.
            const Point3F size(snapped(range(0.2f, 1.5f)), snapped(range(0.2f, 1.5f)), snapped(range(0.2f, 2.0f)));
            for (U32 k = 0; k < 8; k++)
               points[k] = base + Point3F(k & 1 ? size.x : 0.0f, k & 2 ? size.y : 0.0f, k & 4 ? size.z : 0.0f);
            count = 8;
         }
         else
         {
            // Two edge vectors span a parallelogram, which keeps the quad flat. When n is a
            // multiple of 3 both have no z part, so the polygon is level.
            const Point3F a(snapped(range(-2, 2)), snapped(range(-2, 2)), n % 3 ? snapped(range(-1, 1)) : 0.0f);
            const Point3F b(snapped(range(-2, 2)), snapped(range(-2, 2)), n % 3 ? snapped(range(-1, 1)) : 0.0f);
            points[0] = base;
            points[1] = base + a;
            points[2] = base + a + b;
            points[3] = base + b;
            count = n % 2 ? 4 : 3;
         }
         // Each list hands out its own indices, so the two sets are kept apart and not assumed
         // equal.
         U32 mine[8], theirs[8];
         for (U32 k = 0; k < count; k++)
         {
            mine[k] = swept.addPoint(points[k]);
            theirs[k] = plain.addPoint(points[k]);
         }
         static const U32 boxFaces[6][4] = { { 0, 4, 6, 2 }, { 1, 3, 7, 5 }, { 0, 1, 5, 4 },
                                             { 2, 6, 7, 3 }, { 0, 2, 3, 1 }, { 4, 5, 7, 6 } };
         // A lone triangle or quad is fed twice, the second time with its corners reversed, so
         // that both facings are tried. A box gives its six faces once.
         const U32 polygons = count == 8 ? 6 : 2;
         for (U32 p = 0; p < polygons; p++)
         {
            U32 corners[4];
            const U32 vertexCount = count == 8 ? 4 : count;
            for (U32 k = 0; k < vertexCount; k++)
               corners[k] = count == 8 ? boxFaces[p][k] : (p ? count - 1 - k : k);
            swept.begin(n, 0);
            U32 theirCorners[4];
            for (U32 k = 0; k < vertexCount; k++)
            {
               swept.vertex(mine[corners[k]]);
               theirCorners[k] = theirs[corners[k]];
            }
            swept.plane(mine[corners[0]], mine[corners[1]], mine[corners[2]]);
            swept.end();
            plain.polygon(theirCorners, vertexCount, n);
         }
      }
      swept.clampCollisionTime();
      // Does by hand what the clamp does to the tested list, leaving the starting 2 alone when
      // nothing was met.
      if (plain.list.count)
         plain.list.t = getMin(getMax(plain.list.t, 0.0f), 1.0f);

      // Stops the test on a mismatch, since the loop below reads both lists with one count.
      ASSERT_EQ(collisions.count, plain.list.count);
      EXPECT_TRUE(sameBits(collisions.t, plain.list.t));
      EXPECT_TRUE(sameBits(collisions.maxHeight, plain.list.maxHeight));
      for (U32 i = 0; i < collisions.count; i++)
      {
         const Collision& a = collisions.collision[i];
         const Collision& b = plain.list.collision[i];
         EXPECT_TRUE(sameBits(a.point, b.point));
         EXPECT_TRUE(sameBits(a.normal, b.normal));
         EXPECT_TRUE(sameBits(a.faceDot, b.faceDot));
         EXPECT_EQ(a.face, b.face);
         EXPECT_EQ(a.material, b.material);
      }
      contacts += collisions.count;
   }
   // The cases reach: most sweeps meet something.
   EXPECT_GT(contacts, 1000U);
}
