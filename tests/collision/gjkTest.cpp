// GJK distances between boxes and spheres at known separations, overlap, early outs and swapping.
#include "collision/gjk.h"
#include "convexTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ConvexTest;

namespace
{
   // Registers the pair with the state first, then asks for the distance with the same two
   // transforms. The default dontCare of 1e30 lies far beyond the separations used here, so a
   // query runs to its answer instead of ending early at a bound.
   F32 measure(Convex& a, Convex& b, GjkCollisionState& state, F32 dontCare = 1e30f)
   {
      state.set(&a, &b, a.getTransform(), b.getTransform());
      return state.distance(a.getTransform(), b.getTransform(), dontCare);
   }
}

TEST(GjkCollisionState, DistancesBetweenKnownShapes)
{
   // 45 degrees in radians. A box of half size 1 turned by it reaches sqrt(2) along x, while the
   // other box's near face is at 3 - 1 = 2, so the gap is 2 - 1.414 = 0.586.
   const F32 quarterTurn = 0.78539816f;
   struct Case
   {
      const char* name;
      bool aSphere, bSphere;
      Point3F aPos, bPos;
      // Half size for a box, radius for a sphere. For the two spheres the centres are sqrt(4 + 4 +
      // 1) = 3 apart, less the radii 1 and 0.5, which leaves 1.5.
      F32 aSize, bSize;
      F32 aTurn; ///< about z
      F32 expected;
      F32 tolerance;
      S32 overlap; ///< what overlaps answers; -1 when touching (either)
   } cases[] = {
      { "boxes apart on x", false, false, Point3F(3, 0, 0), Point3F(0, 0, 0), 1, 1, 0, 1.0f, 0.002f, 0 },
      { "boxes apart diagonally", false, false, Point3F(3, 3, 0), Point3F(0, 0, 0), 1, 1, 0, std::sqrt(2.0f), 0.002f,
        0 },
      { "turned box", false, false, Point3F(0, 0, 0), Point3F(3, 0, 0), 1, 1, quarterTurn, 2.0f - std::sqrt(2.0f),
        0.002f, 0 },
      { "spheres", true, true, Point3F(0, 0, 0), Point3F(2, 2, 1), 1, 0.5f, 0, 1.5f, 0.01f, 0 },
      { "sphere and box", true, false, Point3F(0, 0, 0), Point3F(3, 0, 0), 1, 1, 0, 1.0f, 0.01f, 0 },
      { "touching boxes", false, false, Point3F(2, 0, 0), Point3F(0, 0, 0), 1, 1, 0, 0.0f, 0.002f, -1 },
      { "overlapping boxes", false, false, Point3F(0.5f, 0.5f, 0), Point3F(0, 0, 0), 1, 1, 0, 0.0f, 0.001f, 1 },
      { "box inside sphere", false, true, Point3F(0, 0, 0), Point3F(0.1f, 0, 0), 0.2f, 2, 0, 0.0f, 0.001f, 1 },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      PlacedBox boxA(c.aPos, Point3F(c.aSize)), boxB(c.bPos, Point3F(c.bSize));
      PlacedSphere sphereA(c.aPos, c.aSize), sphereB(c.bPos, c.bSize);
      Convex& a = c.aSphere ? static_cast<Convex&>(sphereA) : boxA;
      Convex& b = c.bSphere ? static_cast<Convex&>(sphereB) : boxB;
      // Setting the rotation replaces the whole matrix, so the position is handed over again. Only
      // the box takes the turn; a row with a sphere as a would ignore it.
      if (c.aTurn != 0.0f)
         boxA.transform.set(Euler3F(0, 0, c.aTurn), c.aPos);
      // Declared after the shapes, so it is destroyed before the shapes it was set to.
      GjkCollisionState state;
      const F32 d = measure(a, b, state);
      EXPECT_NEAR(d, c.expected, c.tolerance);
      if (c.overlap >= 0)
      {
         EXPECT_EQ(state.overlaps(a.getTransform(), b.getTransform()), c.overlap == 1);
      }
   }
}

TEST(GjkCollisionState, SeparatingVectorPointsFromBToAndSwapsWithThePair)
{
   PlacedBox a(Point3F(3, 0, 0), Point3F(1)), b(Point3F(0, 0, 0), Point3F(1));
   GjkCollisionState state;
   EXPECT_NEAR(measure(a, b, state), 1.0f, 0.002f);
   EXPECT_NEAR(state.mDistvec.x, 1.0f, 0.002f);
   EXPECT_NEAR(state.mDistvec.y, 0.0f, 0.002f);
   EXPECT_NEAR(state.mDistvec.z, 0.0f, 0.002f);

   Collision closest;
   // Works from what the preceding distance query left in the state, so it has to follow measure.
   // The point is on a's near face: 3 - 1 = 2.
   state.closestPoints(a.getTransform(), closest);
   EXPECT_NEAR(closest.point.x, 2.0f, 0.002f);
   EXPECT_NEAR(closest.normal.x, 1.0f, 0.01f);

   // Kept from before the swap, to show that a's list node moves along with a to the b side.
   CollisionStateList* nodeA = state.mLista;
   state.swap();
   EXPECT_EQ(state.a, &b);
   EXPECT_EQ(state.b, &a);
   EXPECT_EQ(state.mListb, nodeA);
   // The vector is already reversed by the swap itself, before another query is made.
   EXPECT_NEAR(state.mDistvec.x, -1.0f, 0.002f);
   // Measured again from the new a's side, v runs from a to b: negative x.
   EXPECT_NEAR(state.distance(b.getTransform(), a.getTransform(), 1e30f), 1.0f, 0.002f);
   EXPECT_LT(state.mDistvec.x, 0.0f);
}

TEST(GjkCollisionState, FarPairsStopAtALowerBoundAboveTheDontCareDistance)
{
   PlacedBox a(Point3F(20, 3, 0), Point3F(1)), b(Point3F(0, 0, 0), Point3F(1));
   GjkCollisionState state;
   const F32 trueDistance = measure(a, b, state);
   // The gaps are 18 on x and 1 on y, so the true distance is sqrt(325), about 18.03. A limit of 5
   // may end the query sooner, but its answer must still lie above 5 and not above the true
   // distance.
   const F32 bound = measure(a, b, state, 5.0f);
   EXPECT_GT(bound, 5.0f);
   EXPECT_LE(bound, trueDistance + 0.002f);
}

TEST(GjkCollisionState, ScaledTransformsCarryTheScale)
{
   // b scaled by 2 in x: its face reaches x = 2, so a at x = 4 (half size 1) is 1 away.
   PlacedBox a(Point3F(4, 0, 0), Point3F(1)), b(Point3F(0, 0, 0), Point3F(1));
   MatrixF bScaled = b.getTransform();
   bScaled.scale(Point3F(2, 1, 1));
   GjkCollisionState state;
   state.set(&a, &b, a.getTransform(), bScaled);
   EXPECT_NEAR(state.distance(a.getTransform(), bScaled, 1e30f), 1.0f, 0.002f);
}

TEST(GjkCollisionState, AnEndlessScaleStopsAtItsFirstPoints)
{
   // A hull scaled past the floats has points of no number, which no step brings nearer: the query
   // ends at its first points rather than run to its limit.
   struct CountedBox : PlacedBox
   {
      using PlacedBox::PlacedBox;
      Point3F support(const VectorF& v) const override
      {
         supports++;
         return PlacedBox::support(v);
      }
      // Mutable because support is const, yet has to count its calls.
      mutable U32 supports = 0;
   };
   CountedBox a(Point3F(4, 0, 0), Point3F(1));
   PlacedBox b(Point3F(0, 0, 0), Point3F(1));
   MatrixF endless = b.getTransform();
   endless.scale(Point3F(std::numeric_limits<F32>::infinity()));
   GjkCollisionState state;
   state.set(&a, &b, a.getTransform(), endless);
   // Cleared after set, so that the count holds just the calls made by distance.
   a.supports = 0;
   EXPECT_TRUE(std::isnan(state.distance(a.getTransform(), endless, 1e30f)));
   EXPECT_EQ(a.supports, 1u);
}
