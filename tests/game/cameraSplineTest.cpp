// The camera spline: positions, rotations and distances on known knots, the time map's stored
// samples, and parameters out of the path's range.
#include <gtest/gtest.h>

#include <cmath>

#include "console/core/console.h"
#include "game/cameraSpline.h"
#include "math/mathKernel.h"

namespace cameraSplineTest
{
   using SplineKnot = CameraSpline::Knot;

   QuaternionF yawRotation(F32 angle)
   {
      return QuaternionF(AngAxisF(Point3F(0.0f, 0.0f, 1.0f), angle));
   }

   /// The angle of a rotation about z.
   F32 yawOf(const QuaternionF& q)
   {
      return 2.0f * std::atan2(q.z, q.w);
   }

   void pushKnot(CameraSpline& spline, const Point3F& position, F32 angle, F32 speed,
                 SplineKnot::Type type = SplineKnot::Normal, SplineKnot::Path path = SplineKnot::Linear)
   {
      spline.pushBack(new SplineKnot(position, yawRotation(angle), speed, type, path));
   }
}

using namespace cameraSplineTest;

TEST(CameraSpline, StraightTwoKnotPathsWalkTheSameParameterAtTheirSpeed)
{
   Con::setVariable("CameraSpline::epsilon", "");
   struct Case
   {
      SplineKnot::Path path;
      F32 positionAtQuarter; ///< x at t = 0.25
   };
   // The Catmull-Rom segment with each end doubled is 10 s + 30 s^2 - 20 s^3 along the line.
   const Case cases[] = { { SplineKnot::Linear, 5.0f }, { SplineKnot::Spline, 4.0625f } };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.path == SplineKnot::Linear ? "Linear" : "Spline");
      CameraSpline spline;
      pushKnot(spline, Point3F(0.0f, 0.0f, 0.0f), 0.0f, 10.0f, SplineKnot::Normal, c.path);
      pushKnot(spline, Point3F(20.0f, 0.0f, 0.0f), 0.0f, 10.0f, SplineKnot::Normal, c.path);
      EXPECT_FLOAT_EQ(spline.advanceTime(0.0f, 500), 0.25f);
      // Every chord from the start equals the length so far: only the ends are stored.
      ASSERT_EQ(spline.getTimeMap().size(), 2u);
      EXPECT_FLOAT_EQ(spline.getDistance(1.0f), 20.0f);
      EXPECT_FLOAT_EQ(spline.getTime(10.0f), 0.5f);
      EXPECT_FLOAT_EQ(spline.advanceDist(0.0f, 5.0f), 0.25f);
      EXPECT_FLOAT_EQ(spline.advanceTime(1.0f, -500), 0.75f);
      SplineKnot at;
      spline.value(0.25f, &at);
      EXPECT_NEAR(at.mPosition.x, c.positionAtQuarter, 1e-5f);
      EXPECT_FLOAT_EQ(at.mSpeed, 10.0f);
      // Past the end the map extrapolates; callers clamp.
      EXPECT_GT(spline.advanceTime(0.9f, 1000), 1.0f);
   }
}

TEST(CameraSpline, RotationAndSpeedFollowDistanceAndSkipPositionOnlyKnots)
{
   struct Case
   {
      const char* name;
      F32 t;
      F32 yaw;
      F32 speed;
   };
   // Knots along x at 0, 10, 40 (position only) and 50; yaws 0, 0.4, (2), 1.4; speeds 2, 4, (9), 8.
   CameraSpline spline;
   pushKnot(spline, Point3F(0.0f, 0.0f, 0.0f), 0.0f, 2.0f);
   pushKnot(spline, Point3F(10.0f, 0.0f, 0.0f), 0.4f, 4.0f);
   pushKnot(spline, Point3F(40.0f, 0.0f, 0.0f), 2.0f, 9.0f, SplineKnot::PositionOnly);
   pushKnot(spline, Point3F(50.0f, 0.0f, 0.0f), 1.4f, 8.0f);
   const Case cases[] = {
      { "front", 0.0f, 0.0f, 2.0f },
      { "half the first segment", 0.5f, 0.2f, 3.0f },
      { "second knot", 1.0f, 0.4f, 4.0f },
      // From 10 to 50 through the position-only knot at 40: at 40 three quarters of the way.
      { "position-only knot", 2.0f, 0.4f + 0.75f * 1.0f, 4.0f + 0.75f * 4.0f },
      { "half its segment", 1.5f, 0.4f + 0.375f * 1.0f, 4.0f + 0.375f * 4.0f },
      { "last knot", 3.0f, 1.4f, 8.0f },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      SplineKnot at;
      spline.value(c.t, &at);
      EXPECT_NEAR(yawOf(at.mRotation), c.yaw, 1e-4f);
      EXPECT_NEAR(at.mSpeed, c.speed, 1e-4f);
   }
   EXPECT_NEAR(spline.getDistance(2.0f), 40.0f, 1e-3f);
   EXPECT_NEAR(spline.getDistance(3.0f), 50.0f, 1e-3f);
}

TEST(CameraSpline, EdgeKnotsAndOutOfRangeParameters)
{
   // One knot: everything is that knot; no distance to walk.
   CameraSpline one;
   pushKnot(one, Point3F(1.0f, 2.0f, 3.0f), 0.5f, 7.0f);
   SplineKnot at;
   one.value(0.7f, &at);
   EXPECT_EQ(at.mPosition, Point3F(1.0f, 2.0f, 3.0f));
   EXPECT_NEAR(yawOf(at.mRotation), 0.5f, 1e-5f);
   EXPECT_EQ(at.mSpeed, 7.0f);
   EXPECT_EQ(one.getDistance(0.5f), 0.0f);
   EXPECT_EQ(one.advanceTime(0.0f, 1000), 0.0f);

   // A spline path reaches its last knot exactly, bends at a kink, and jumps at doubled knots.
   CameraSpline path;
   pushKnot(path, Point3F(0.0f, 0.0f, 0.0f), 0.0f, 1.0f, SplineKnot::Normal, SplineKnot::Spline);
   pushKnot(path, Point3F(10.0f, 0.0f, 0.0f), 0.0f, 2.0f, SplineKnot::Kink, SplineKnot::Spline);
   pushKnot(path, Point3F(10.0f, 10.0f, 0.0f), 0.3f, 3.0f, SplineKnot::Normal, SplineKnot::Spline);
   pushKnot(path, Point3F(0.0f, 10.0f, 0.0f), 0.9f, 5.0f, SplineKnot::Normal, SplineKnot::Spline);
   path.value(3.0f, &at);
   EXPECT_EQ(at.mPosition, Point3F(0.0f, 10.0f, 0.0f));
   EXPECT_NEAR(yawOf(at.mRotation), 0.9f, 1e-5f);
   // Before the kink the curve stays on the first line: the kink is its own outer control point.
   path.value(0.5f, &at);
   EXPECT_NEAR(at.mPosition.y, 0.0f, 1e-5f);

   // Between two knots at one place rotation and speed are the second's.
   CameraSpline doubled;
   pushKnot(doubled, Point3F(4.0f, 4.0f, 4.0f), 0.2f, 3.0f);
   pushKnot(doubled, Point3F(4.0f, 4.0f, 4.0f), 0.6f, 5.0f);
   doubled.value(0.5f, &at);
   EXPECT_EQ(at.mSpeed, 5.0f);
   EXPECT_NEAR(yawOf(at.mRotation), 0.6f, 1e-5f);

   // Outside the path the nearest end answers, whatever the walk.
   path.value(-3.5f, &at, true);
   EXPECT_EQ(at.mPosition, Point3F(0.0f, 0.0f, 0.0f));
   path.value(1e30f, &at, true);
   EXPECT_EQ(at.mPosition, Point3F(0.0f, 10.0f, 0.0f));

   // Knots wrap by index and leave the list one by one.
   EXPECT_EQ(path.getKnot(4), path.front());
   delete path.removeKnot(path.front());
   EXPECT_EQ(path.size(), 3);
   EXPECT_EQ(path.front()->mPosition, Point3F(10.0f, 0.0f, 0.0f));
   SplineKnot copy(*path.front());
   EXPECT_EQ(copy.mNext, nullptr);
   EXPECT_EQ(copy.mType, SplineKnot::Kink);
}
