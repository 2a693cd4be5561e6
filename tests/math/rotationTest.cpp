#include <gtest/gtest.h>

#include <cmath>

#include "math/mathUtils.h"
#include "math/planeTransformer.h"
#include "math/quaternionF.h"

namespace
{
   const F32 Tolerance = 1e-5f;

   void expectPointNear(const Point3F& actual, const Point3F& expected, F32 tolerance = Tolerance)
   {
      EXPECT_NEAR(actual.x, expected.x, tolerance);
      EXPECT_NEAR(actual.y, expected.y, tolerance);
      EXPECT_NEAR(actual.z, expected.z, tolerance);
   }

   void expectMatrixNear(const MatrixF& a, const MatrixF& b, F32 tolerance = Tolerance)
   {
      for (U32 i = 0; i < 16; i++)
         EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
   }

   // Quaternions q and -q are the same rotation.
   void expectSameRotation(const QuaternionF& a, const QuaternionF& b, F32 tolerance = Tolerance)
   {
      const F32 sign = a.dot(b) < 0.0f ? -1.0f : 1.0f;
      EXPECT_NEAR(a.x, sign * b.x, tolerance);
      EXPECT_NEAR(a.y, sign * b.y, tolerance);
      EXPECT_NEAR(a.z, sign * b.z, tolerance);
      EXPECT_NEAR(a.w, sign * b.w, tolerance);
   }

   const Euler3F EulerCases[] = {
      { 0.0f, 0.0f, 0.0f }, { 0.7f, 0.0f, 0.0f }, { 0.0f, -1.1f, 0.0f }, { 0.0f, 0.0f, 2.5f },
      { 0.3f, -0.4f, 1.7f }, { -1.2f, 2.6f, -2.9f }, { 1.5f, 3.0f, 0.1f },
   };
}

TEST(Rotation, EulerQuaternionMatrixConventions)
{
   for (const Euler3F& e : EulerCases)
   {
      // The quaternion of Euler angles is the inverse rotation of their matrix: its matrix is the
      // transpose.
      MatrixF fromEuler(e), fromQuat;
      QuaternionF(e).setMatrix(&fromQuat);
      MatrixF transposed;
      fromEuler.transposeTo(transposed);
      expectMatrixNear(fromQuat, transposed);

      // Matrix -> quaternion -> matrix.
      MatrixF back;
      QuaternionF(fromEuler).setMatrix(&back);
      expectMatrixNear(back, fromEuler);

      // Matrix -> axis and angle -> matrix.
      MatrixF viaAxis;
      AngAxisF(fromEuler).setMatrix(&viaAxis);
      expectMatrixNear(viaAxis, fromEuler);
   }

   // About +X by a: the axis-angle matrix equals the Euler matrix; the Euler quaternion is
   // (-sin(a/2), 0, 0, cos(a/2)).
   const F32 a = 0.9f;
   MatrixF axisMatrix;
   AngAxisF(Point3F(1, 0, 0), a).setMatrix(&axisMatrix);
   expectMatrixNear(axisMatrix, MatrixF(Euler3F(a, 0, 0)));
   const QuaternionF q(Euler3F(a, 0, 0));
   EXPECT_NEAR(q.x, -std::sin(a / 2), Tolerance);
   EXPECT_NEAR(q.w, std::cos(a / 2), Tolerance);
}

TEST(Rotation, AxisAngleRoundTrip)
{
   const AngAxisF cases[] = {
      { Point3F(0, 0, 1), 0.5f }, { Point3F(1, 0, 0), 2.0f }, { Point3F(0.6f, 0, 0.8f), 3.0f },
      { Point3F(0.48f, 0.6f, 0.64f), 1.25f },
   };
   for (const AngAxisF& aa : cases)
   {
      const AngAxisF back{ QuaternionF(aa) };
      EXPECT_NEAR(back.angle, aa.angle, 1e-4f);
      expectPointNear(back.axis, aa.axis, 1e-4f);

      MatrixF m;
      aa.setMatrix(&m);
      const AngAxisF fromMatrix(m);
      EXPECT_NEAR(fromMatrix.angle, aa.angle, 1e-4f);
      expectPointNear(fromMatrix.axis, aa.axis, 1e-4f);
   }

   const AngAxisF none{ QuaternionF(0, 0, 0, 1) };
   EXPECT_EQ(none.angle, 0.0f);
   EXPECT_EQ(none.axis, Point3F(1, 0, 0));
}

TEST(Rotation, QuaternionEdgeCases)
{
   MatrixF m;
   const MatrixF identity(true);
   QuaternionF(0, 0, 0, 5).setMatrix(&m);
   expectMatrixNear(m, identity, 0.0f);
   QuaternionF(0, 0, 0, 0).setMatrix(&m);
   expectMatrixNear(m, identity, 0.0f);

   QuaternionF zero(0, 0, 0, 0);
   zero.normalize();
   EXPECT_EQ(zero, QuaternionF(0, 0, 0, 1));
   QuaternionF q(1, 2, 3, 4);
   q.normalize();
   EXPECT_NEAR(q.len(), 1.0f, Tolerance);

   // Inverse: the conjugate over the squared length; a * inverse(a) is the identity.
   QuaternionF a(1, 2, 3, 4), inv(1, 2, 3, 4);
   inv.inverse();
   EXPECT_NEAR(inv.x, -1.0f / 30.0f, 1e-7f);
   EXPECT_NEAR(inv.w, 4.0f / 30.0f, 1e-7f);
   expectSameRotation(a * inv, QuaternionF(0, 0, 0, 1));

   // Square is the product with itself.
   QuaternionF s(0.1f, 0.2f, 0.3f, 0.9f);
   const QuaternionF product = s * s;
   s.square();
   expectSameRotation(s, product);
}

TEST(Rotation, ProductAndPointTransform)
{
   const QuaternionF a(Euler3F(0.3f, 0.1f, -0.5f));
   const QuaternionF b(AngAxisF(Point3F(0, 0.6f, 0.8f), 1.1f));

   // The matrix of a * b is M(b) * M(a).
   MatrixF ma, mb, mab;
   a.setMatrix(&ma);
   b.setMatrix(&mb);
   (a * b).setMatrix(&mab);
   expectMatrixNear(mab, mb * ma);

   // mulP equals the matrix's transform.
   const Point3F p(1.5f, -2.0f, 0.25f);
   Point3F byQuat, byMatrix;
   a.mulP(p, &byQuat);
   ma.mulP(p, &byMatrix);
   expectPointNear(byQuat, byMatrix);

   // Dividing by b undoes multiplying by it.
   QuaternionF c = a;
   c *= b;
   c /= b;
   expectSameRotation(c, a);
}

TEST(Rotation, SlerpEndpointsAndMidpoint)
{
   const QuaternionF a(AngAxisF(Point3F(0, 0, 1), 0.2f));
   const QuaternionF b(AngAxisF(Point3F(0, 0, 1), 1.4f));
   QuaternionF q;
   expectSameRotation(q.slerp(a, b, 0.0f), a);
   expectSameRotation(q.slerp(a, b, 1.0f), b);
   expectSameRotation(q.slerp(a, b, 0.5f), QuaternionF(AngAxisF(Point3F(0, 0, 1), 0.8f)));

   // Along the shorter arc: -b is the same rotation.
   expectSameRotation(q.slerp(a, -b, 0.5f), QuaternionF(AngAxisF(Point3F(0, 0, 1), 0.8f)));
   const QuaternionF r(0.1f, 0.5f, 0.5f, 0.7f);
   expectSameRotation(q.slerp(r, -r, 0.5f), r);

   // Nearly equal inputs take the linear path.
   QuaternionF near = a;
   near.slerp(a, 0.3f);
   expectSameRotation(near, a);
}

TEST(Rotation, InterpolateExtrapolates)
{
   const Point3F axis(0, 1, 0);
   const QuaternionF a(AngAxisF(axis, 0.2f));
   const QuaternionF b(AngAxisF(axis, 0.6f));
   QuaternionF q;
   expectSameRotation(q.interpolate(a, b, 1.0f), b);
   // b is halfway to the result: the result lies as far beyond b as b is beyond a.
   expectSameRotation(q.interpolate(a, b, 0.5f), QuaternionF(AngAxisF(axis, 1.0f)), 1e-4f);
   // No rotation puts b at fraction 0; b itself comes back.
   expectSameRotation(q.interpolate(a, b, 0.0f), b);
   // The near-identical branch.
   expectSameRotation(q.interpolate(a, a, 0.5f), a);
}

TEST(Rotation, PlaneTransformer)
{
   PlaneTransformer identity;
   PlaneTransformer::getIdentity(identity);
   const PlaneF plane(0, 0, 2, -4);  // z = 2, normal not of unit length
   PlaneF out;
   identity.transform(plane, out);
   // Unchanged up to normalisation, also when the normal is not of unit length.
   EXPECT_NEAR(out.z, 1.0f, Tolerance);
   EXPECT_NEAR(out.d, -2.0f, Tolerance);

   // The transformer and the kernel agree on a rotation, translation and non-uniform scale.
   const MatrixF m(Euler3F(0.4f, -0.2f, 1.0f), Point3F(1, 2, 3));
   const Point3F scale(2, 0.5f, 3);
   PlaneTransformer t;
   t.set(m, scale);
   const PlaneF in(Point3F(0.5f, 0.5f, 0.5f), Point3F(1, 2, -1));
   PlaneF byTransformer, byKernel;
   t.transform(in, byTransformer);
   m.mulPlane(scale, in, &byKernel);
   EXPECT_NEAR(byTransformer.x, byKernel.x, Tolerance);
   EXPECT_NEAR(byTransformer.y, byKernel.y, Tolerance);
   EXPECT_NEAR(byTransformer.z, byKernel.z, Tolerance);
   EXPECT_NEAR(byTransformer.d, byKernel.d, 1e-4f);

   // A point on the plane, scaled and moved, lies on the transformed plane.
   Point3F p(0.5f, 0.5f, 0.5f);
   p *= scale;
   m.mulP(p);
   EXPECT_NEAR(byTransformer.distToPlane(p), 0.0f, 1e-4f);

   t.transform(in, out);
   PlaneF same = in;
   t.transform(same, same);
   EXPECT_EQ(same.d, out.d);
}

TEST(GeometryUtils, CreateOrientFromDirection)
{
   MatrixF m;
   MathUtils::createOrientFromDirection(m, Point3F(0, 0, 1));
   expectPointNear(m.getColumn(0), Point3F(0, -1, 0), 0.0f);
   expectPointNear(m.getColumn(1), Point3F(0, 0, 1), 0.0f);
   expectPointNear(m.getColumn(2), Point3F(-1, 0, 0), 0.0f);

   MathUtils::createOrientFromDirection(m, Point3F(0, 3, 0));
   expectPointNear(m.getColumn(0), Point3F(1, 0, 0));
   expectPointNear(m.getColumn(1), Point3F(0, 3, 0));  // the direction is not normalised
   expectPointNear(m.getColumn(2), Point3F(0, 0, 3));
   expectPointNear(m.getPosition(), Point3F(0, 0, 0), 0.0f);
}

TEST(GeometryUtils, AnglesFromVector)
{
   F32 yaw, pitch;
   MathUtils::anglesFromVector(Point3F(0, -1, 0), yaw, pitch);
   EXPECT_NEAR(yaw, M_PI_F, Tolerance);
   EXPECT_NEAR(pitch, 0.0f, Tolerance);

   // The elevation is measured against the larger horizontal component: (1, 1, 1) rises by pi/4.
   MathUtils::anglesFromVector(Point3F(1, 1, 1), yaw, pitch);
   EXPECT_NEAR(yaw, M_PI_F / 4.0f, Tolerance);
   EXPECT_NEAR(pitch, M_PI_F / 4.0f, Tolerance);

   MathUtils::anglesFromVector(Point3F(-1, 0, -1), yaw, pitch);
   EXPECT_NEAR(yaw, 1.5f * M_PI_F, Tolerance);
   EXPECT_NEAR(pitch, -M_PI_F / 4.0f, Tolerance);

   MathUtils::anglesFromVector(Point3F(-3, 4, -5), yaw, pitch);
   EXPECT_NEAR(yaw, M_2PI_F - std::atan2(3.0f, 4.0f), Tolerance);
   EXPECT_NEAR(pitch, -std::atan2(5.0f, 4.0f), Tolerance);

   // vectorFromAngles inverts it for unit vectors in a vertical plane through an axis.
   const Point3F directions[] = { { 0.0f, -0.5f, 0.7f }, { -2, 0, -0.5f }, { 0, 0.1f, -3 } };
   for (Point3F d : directions)
   {
      d.normalize();
      MathUtils::anglesFromVector(d, yaw, pitch);
      EXPECT_GE(yaw, 0.0f);
      EXPECT_LT(yaw, M_2PI_F);
      Point3F back;
      MathUtils::vectorFromAngles(back, yaw, pitch);
      expectPointNear(back, d);
   }
}

TEST(GeometryUtils, VectorFromAnglesMatchesEulerMatrices)
{
   const F32 yaw = 0.8f, pitch = -0.3f;
   MatrixF m(Euler3F(0, 0, yaw));
   m.mul(MatrixF(Euler3F(-pitch, 0, 0)));
   Point3F expected, v;
   m.mulV(Point3F(0, 1, 0), &expected);
   MathUtils::vectorFromAngles(v, yaw, pitch);
   expectPointNear(v, expected);
}

TEST(GeometryUtils, RandomDirectionInCone)
{
   const Point3F axis(0, 0, 2);
   for (U32 i = 0; i < 200; i++)
   {
      Point3F d;
      MathUtils::randomDirectionInCone(d, axis, 10.0f, 30.0f, 0.0f, 360.0f);
      EXPECT_NEAR(d.len(), 2.0f, 1e-4f);
      const F32 angle = Math::radToDeg(std::acos(Math::clamp(mDot(d, axis) / 4.0f, -1.0f, 1.0f)));
      EXPECT_GE(angle, 10.0f - 1e-2f);
      EXPECT_LE(angle, 30.0f + 1e-2f);
   }
}

TEST(GeometryUtils, TransformBoxWithScale)
{
   const Box3F box(-1, -1, -1, 1, 2, 3);
   const MatrixF m(Euler3F(0, 0, M_HALFPI_F), Point3F(10, 0, 0));
   Box3F out;
   MathUtils::transformBoxWithScale(box, m, 2, 1, 1, out);
   // Scaled: x -2..2, y -1..2; turned 90 degrees about Z: (x, y) -> (y, -x); then moved by 10.
   expectPointNear(out.min, Point3F(9, -2, -1));
   expectPointNear(out.max, Point3F(12, 2, 3));
}

TEST(GeometryUtils, IntersectSegmentBox)
{
   const Box3F box(0, 0, 0, 1, 1, 1);
   struct Case
   {
      Point3F start, end;
      bool hit;
      F32 t;
      Point3F normal;
   };
   const Case cases[] = {
      { { -2, 0.5f, 0.5f }, { 2, 0.5f, 0.5f }, true, 0.5f, { -1, 0, 0 } },
      { { 0.5f, 3, 0.5f }, { 0.5f, -1, 0.5f }, true, 0.5f, { 0, 1, 0 } },
      { { 0.5f, 0.5f, 3 }, { 0.5f, 0.5f, 0.5f }, true, 0.8f, { 0, 0, 1 } },
      { { 0.2f, 0.2f, 0.2f }, { 0.8f, 0.8f, 0.8f }, true, 0.0f, { 0, 0, 0 } },  // inside
      { { 0.5f, 0.5f, 0.5f }, { 5, 5, 5 }, true, 0.0f, { 0, 0, 0 } },           // starts inside
      { { -2, 1.5f, 0.5f }, { 2, 1.5f, 0.5f }, false, 0, {} },                  // beside
      { { -2, 0.5f, 0.5f }, { -1, 0.5f, 0.5f }, false, 0, {} },                 // stops short
      { { -1, -0.1f, 0.5f }, { 1, 0.9f, 0.5f }, true, 0.5f, { -1, 0, 0 } },      // the later entry sets t
      { { -0.1f, -1, 0.5f }, { 0.9f, 1, 0.5f }, true, 0.5f, { 0, -1, 0 } },
      { { -1, 2, 0.5f }, { 2, -1, 0.5f }, true, 1.0f / 3.0f, { -1, 0, 0 } },    // through the corner edge
   };
   for (const Case& c : cases)
   {
      F32 t = -1.0f;
      Point3F normal(9, 9, 9);
      const bool hit = MathUtils::intersectSegmentBox(box, c.start, c.end, t, normal);
      EXPECT_EQ(hit, c.hit) << c.start.x << " " << c.start.y << " " << c.start.z;
      EXPECT_EQ(MathUtils::intersectSegmentBox(box, c.start, c.end), c.hit);
      if (hit && c.hit)
      {
         EXPECT_NEAR(t, c.t, Tolerance);
         expectPointNear(normal, c.normal, 0.0f);
      }
   }
}

TEST(GeometryUtils, OverlapsOrientedBox)
{
   const Box3F box(-1, -1, -1, 1, 1, 1);
   const Point3F half(1, 0.2f, 0.2f);
   struct Case
   {
      Euler3F rotation;
      Point3F position;
      bool overlaps;
   };
   const F32 quarter = M_PI_F / 4.0f;
   // Expected results from an independent check that projects all 16 corners on the 15 axes.
   const Case cases[] = {
      { { 0, 0, 0 }, { 0, 0, 0 }, true },
      { { 0, 0, 0 }, { 2, 0, 0 }, true },  // touching faces count
      { { 0, 0, 0 }, { 2.01f, 0, 0 }, false },
      { { 0, 0, quarter }, { 1.7f, 0, 0 }, true },
      { { 0, 0, quarter }, { 2.5f, 0, 0 }, false },
      { { 0, 0, quarter }, { 1.5f, 1.5f, 0 }, false },
      { { 0, 0, -quarter }, { 1.5f, 1.5f, 0 }, true },
      { { 0, 0, -quarter }, { 1.7f, 1.7f, 0 }, true },
      // Only the oriented box's own axes separate these.
      { { 0.39f, -0.29f, 0.74f }, { -0.99f, -1.11f, -1.25f }, false },
      // Only an edge-cross axis separates these.
      { { -0.57f, -0.83f, 0.91f }, { -1.31f, -1.56f, -0.32f }, false },
   };
   for (const Case& c : cases)
      EXPECT_EQ(box.overlapsOrientedBox(half, MatrixF(c.rotation, c.position)), c.overlaps)
         << c.position.x << " " << c.position.y;
}
