/*
 * Checks the matrix, point, plane and box code, and the table of kernel function pointers beneath
 * it, against results worked by hand or reached by a second route. That table is shared by the
 * whole program: installing SSE kernels replaces pointers such as MathKernel::mul, and the fixture
 * puts the portable ones back so that no test inherits another's choice. Matrices are written and
 * compared row by row through the helpers at the top. Towards the end the table itself is tested:
 * selected kernels against portable ones, and which flags replace what.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "math/mRandomGenerator.h"
#include "math/mathTypes.h"
#include "platform/platformAssert.h"
#include "platform/platformCPUInfo.h"
#include "support/printedLines.h"

namespace
{
   // Absolute, not relative, so it suits values around 1 to 10; much smaller or larger results
   // need a tolerance of their own, as the 1e-13 inverse below does.
   const F32 KernelTolerance = 1e-5f;

   // Element r * 4 + c is row r, column c, so a translation sits at 3, 7 and 11. A braced list
   // with fewer than sixteen values would still compile, the rest being filled with zeros.
   MatrixF makeMatrix(const F32 (&values)[16])
   {
      MatrixF m;
      for (U32 i = 0; i < 16; i++)
         m.m[i] = values[i];
      return m;
   }

   // A tolerance of 0 demands equal values, which suits results that floats hold exactly, such as
   // products of small whole numbers.
   void expectMatrixValuesNear(const MatrixF& actual, const F32 (&expected)[16], F32 tolerance = KernelTolerance)
   {
      for (U32 i = 0; i < 16; i++)
         EXPECT_NEAR(actual.m[i], expected[i], tolerance) << "element " << i;
   }

   void expectKernelPointNear(const Point3F& actual, const Point3F& expected, F32 tolerance = KernelTolerance)
   {
      EXPECT_NEAR(actual.x, expected.x, tolerance);
      EXPECT_NEAR(actual.y, expected.y, tolerance);
      EXPECT_NEAR(actual.z, expected.z, tolerance);
   }

   // The bottom row is random too, so a kernel that took it to be 0 0 0 1 would give itself away.
   MatrixF randomMatrix(MRandomLCG& rng)
   {
      MatrixF m;
      for (F32& v : m.m)
         v = rng.randF(-10.0f, 10.0f);
      return m;
   }

   // Restores the portable table after each test that installs kernels.
   class MathKernelTest : public ::testing::Test
   {
   protected:
      void TearDown() override { Math::installCKernels(); }
   };
}

// Element 0 is row 0 of a times column 0 of b: 1 * 17 + 2 * 21 + 3 * 25 + 4 * 29 = 250. Sums of
// this size are exact in floats, so both passes compare without tolerance.
TEST_F(MathKernelTest, MultiplyMatchesHandComputedProduct)
{
   const MatrixF a = makeMatrix({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 });
   const MatrixF b = makeMatrix({ 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32 });
   const F32 expected[16] = { 250, 260, 270, 280, 618, 644, 670, 696,
                              986, 1028, 1070, 1112, 1354, 1412, 1470, 1528 };
   for (const bool sse : { false, true })
   {
      Math::installCKernels();
      if (sse)
         Math::installSSEKernels();
      MatrixF out;
      MathKernel::mul(&a, &b, &out);
      expectMatrixValuesNear(out, expected, 0.0f);

      // The in-place forms copy first, so they may name themselves.
      MatrixF inPlace = a;
      inPlace.mul(b);
      expectMatrixValuesNear(inPlace, expected, 0.0f);
      // mulL puts its argument on the left, so starting from b it must also give a * b; matrix
      // products do not commute.
      MatrixF left = b;
      left.mulL(a);
      expectMatrixValuesNear(left, expected, 0.0f);
      MatrixF self = a;
      self.mul(self, b);
      expectMatrixValuesNear(self, expected, 0.0f);
   }
}

// In the threadsafe style the child process runs the test again from its start, so the second
// child passes installSSEKernels too before it multiplies. PlatformAssert::create sits inside the
// statement and so runs in the child alone. The empty pattern accepts whatever error text comes:
// only the death counts.
TEST_F(MathKernelTest, MultiplyIntoAnInputIsRefused)
{
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   MatrixF a(true), b(true);
   EXPECT_DEATH(
      {
         PlatformAssert::create();
         MathKernel::mul(&a, &b, &a);
      },
      "");
   Math::installSSEKernels();
   EXPECT_DEATH(
      {
         PlatformAssert::create();
         MathKernel::mul(&a, &b, &b);
      },
      "");
}

TEST_F(MathKernelTest, InverseOfRotationScaleAndTranslation)
{
   // 3x3 part with determinant 6 and translation (1, 2, 3), inverted by hand.
   MatrixF m = makeMatrix({ 2, 0, 0, 1, 0, 0, -3, 2, 0, 1, 0, 3, 0, 0, 0, 1 });
   EXPECT_FLOAT_EQ(m.determinant(), 6.0f);
   m.inverse();
   // The last column is minus the inverted 3x3 part times the translation: that part turns (1, 2,
   // 3) into (0.5, 3, -2/3), hence -0.5, -3 and 2/3.
   const F32 expected[16] = { 0.5f, 0, 0, -0.5f, 0, 0, 1, -3, 0, -1.0f / 3.0f, 0, 2.0f / 3.0f, 0, 0, 0, 1 };
   expectMatrixValuesNear(m, expected);

   // Back through the inverse: the identity.
   MatrixF original = makeMatrix({ 2, 0, 0, 1, 0, 0, -3, 2, 0, 1, 0, 3, 0, 0, 0, 1 });
   const F32 identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
   expectMatrixValuesNear(original * m, identity);
}

TEST_F(MathKernelTest, AffineInverseUndoesARigidTransform)
{
   const MatrixF m(Euler3F(0.3f, -0.7f, 1.1f), Point3F(4, -5, 6));
   MatrixF inv = m;
   inv.affineInverse();
   const Point3F p(1.5f, 2.5f, -3.5f);
   Point3F moved, back;
   m.mulP(p, &moved);
   inv.mulP(moved, &back);
   expectKernelPointNear(back, p);

   // The general inverse must agree with the affine one on the first three rows, which hold
   // rotation and translation; the bottom row is not compared.
   MatrixF general = m;
   general.inverse();
   for (U32 i = 0; i < 12; i++)
      EXPECT_NEAR(general.m[i], inv.m[i], KernelTolerance);
}

TEST_F(MathKernelTest, FullInverse)
{
   // The bottom row is 0 0 1 0, so the matrix is not affine and needs the full 4x4 inverse. Its
   // lower right block (1 1, 1 0) inverts to (0 1, 1 -1), and the determinant is 2 * 4 * -1 = -8.
   MatrixF m = makeMatrix({ 2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0 });
   ASSERT_TRUE(m.fullInverse());
   const F32 expected[16] = { 0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0, 1, 0, 0, 1, -1 };
   expectMatrixValuesNear(m, expected);

   // Determinant 0.000001: refused, the matrix kept.
   const F32 nearlySingular[16] = { 0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 1 };
   MatrixF s = makeMatrix(nearlySingular);
   EXPECT_FALSE(s.fullInverse());
   expectMatrixValuesNear(s, nearlySingular, 0.0f);

   // Worked in floats: 4097 x 4097 and 4096 x 4098 round to the same float (16785408), so the
   // determinant is 0 (exactly it is 1): refused, the matrix kept.
   const F32 cancelling[16] = { 4097, 4096, 0, 0, 4098, 4097, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
   MatrixF c = makeMatrix(cancelling);
   EXPECT_FALSE(c.fullInverse());
   expectMatrixValuesNear(c, cancelling, 0.0f);

   // Products past the float range (1e39) would make the inverse no number: it is the true one.
   MatrixF huge = makeMatrix({ 1e13f, 0, 0, 0, 0, 1e13f, 0, 0, 0, 0, 1e13f, 0, 0, 0, 0, 1 });
   ASSERT_TRUE(huge.fullInverse());
   const F32 tiny[16] = { 1e-13f, 0, 0, 0, 0, 1e-13f, 0, 0, 0, 0, 1e-13f, 0, 0, 0, 0, 1 };
   // The tolerance has to shrink with the values: under the default 1e-5 a diagonal of zeros would
   // pass for 1e-13.
   expectMatrixValuesNear(huge, tiny, 1e-19f);
}

TEST_F(MathKernelTest, TransposeScaleAndOrthonormalize)
{
   MatrixF m = makeMatrix({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 });
   m.transpose();
   const F32 transposed[16] = { 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16 };
   expectMatrixValuesNear(m, transposed, 0.0f);
   MatrixF to;
   m.transposeTo(to);
   const F32 back[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
   expectMatrixValuesNear(to, back, 0.0f);

   // Multiplies the first three columns and leaves the fourth: row 0 goes from 1 2 3 4 to 2 6 12
   // 4. The bottom row is scaled as well, 13 becoming 26.
   to.scale(Point3F(2, 3, 4));
   const F32 scaled[16] = { 2, 6, 12, 4, 10, 18, 28, 8, 18, 30, 44, 12, 26, 42, 60, 16 };
   expectMatrixValuesNear(to, scaled, 0.0f);

   // The axes are the columns. The first keeps its direction; the second, (1, 3, 0), loses its
   // part along the first and is left as (0, 1, 0). The translation 7 8 9 stays.
   MatrixF skew = makeMatrix({ 2, 1, 0, 7, 0, 3, 0, 8, 0, 0, 5, 9, 0, 0, 0, 1 });
   skew.normalize();
   const F32 ortho[16] = { 1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9, 0, 0, 0, 1 };
   expectMatrixValuesNear(skew, ortho);
}

TEST_F(MathKernelTest, EulerMatrices)
{
   const F32 identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
   expectMatrixValuesNear(MatrixF(Euler3F(0, 0, 0)), identity, 0.0f);

   // A quarter turn about x takes +z to +y (row 1, column 2) and +y to -z (row 2, column 1).
   const MatrixF x(Euler3F(M_HALFPI_F, 0, 0));
   EXPECT_NEAR(x.m[6], 1.0f, KernelTolerance);
   EXPECT_NEAR(x.m[9], -1.0f, KernelTolerance);

   // A single angle written directly equals the general formula's matrix; a tiny second angle
   // forces the general path.
   const MatrixF single(Euler3F(0, 0.8f, 0));
   const MatrixF general(Euler3F(1e-30f, 0.8f, 0));
   for (U32 i = 0; i < 16; i++)
      EXPECT_NEAR(single.m[i], general.m[i], 1e-6f);

   const MatrixF placed(Euler3F(0.1f, 0.2f, 0.3f), Point3F(7, 8, 9));
   expectKernelPointNear(placed.getPosition(), Point3F(7, 8, 9), 0.0f);
   // A rotation keeps volumes, so the determinant is 1 whatever the angles; the translation has no
   // part in it.
   EXPECT_NEAR(placed.determinant(), 1.0f, KernelTolerance);
}

TEST_F(MathKernelTest, ToEulerRoundTrip)
{
   // In these cases x stays within a quarter turn (1.5 is just below 1.5708) and y and z within a
   // half turn. Beyond such ranges another triple describes the same rotation, and the angles
   // could not be expected back unchanged.
   const Euler3F cases[] = {
      { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.0f, 0.0f }, { 0.0f, -1.2f, 0.0f }, { 0.0f, 0.0f, 2.9f },
      { 0.3f, -0.4f, 1.7f }, { -1.4f, 2.5f, -3.0f }, { 1.5f, 0.1f, 0.2f },
   };
   for (const Euler3F& e : cases)
   {
      const Euler3F back = MatrixF(e).toEuler();
      EXPECT_NEAR(back.x, e.x, 1e-4f);
      EXPECT_NEAR(back.y, e.y, 1e-4f);
      EXPECT_NEAR(back.z, e.z, 1e-4f);
   }
}

TEST_F(MathKernelTest, PointsAndPlanes)
{
   // A zero vector has no direction: normalize answers +z, so the result still has length 1, while
   // normalizeSafe leaves the zero.
   Point3F zero(0, 0, 0);
   zero.normalize();
   EXPECT_EQ(zero, Point3F(0, 0, 1));
   Point3F safe(0, 0, 0);
   safe.normalizeSafe();
   EXPECT_EQ(safe, Point3F(0, 0, 0));

   // The limit is inclusive: a length of 0.01 still counts as zero, and magnitudeSafe then gives
   // exactly 0 rather than 0.01.
   EXPECT_TRUE(Point3F(0.01f, 0, 0).isZero());
   EXPECT_FALSE(Point3F(0.011f, 0, 0).isZero());
   EXPECT_EQ(Point3F(0.01f, 0, 0).magnitudeSafe(), 0.0f);
   EXPECT_FLOAT_EQ(Point3F(3, 0, 4).magnitudeSafe(), 5.0f);

   Point3F p(3, 0, 4);
   p.normalize(10.0f);
   expectKernelPointNear(p, Point3F(6, 0, 8));
   p.interpolate(Point3F(0, 0, 0), Point3F(10, 20, 30), 0.25f);
   expectKernelPointNear(p, Point3F(2.5f, 5, 7.5f));

   // Built from a point and a normal. The normal is brought to length 1 and d is minus its dot
   // product with the point, -2, so (1, 1, 5) lies 5 - 2 = 3 in front.
   const PlaneF plane(Point3F(0, 0, 2), Point3F(0, 0, 5));
   EXPECT_FLOAT_EQ(plane.d, -2.0f);
   EXPECT_FLOAT_EQ(plane.distToPlane(Point3F(1, 1, 5)), 3.0f);
   const PlaneF fromPoints(Point3F(1, 0, 1), Point3F(0, 0, 1), Point3F(0, 1, 1));
   // (p1 - p2) x (p3 - p2) = x x y: the normal is +z.
   expectKernelPointNear(fromPoints.getNormal(), Point3F(0, 0, 1));
   EXPECT_FLOAT_EQ(fromPoints.d, -1.0f);

   // The corners may come in any order, since each axis is sorted by itself; a negative radius
   // becomes 0.
   EXPECT_EQ(Box3F(Point3F(1, -1, 5), Point3F(-1, 2, 3)).min, Point3F(-1, -1, 3));
   EXPECT_EQ(SphereF(Point3F(0, 0, 0), -2.0f).radius, 0.0f);
}

TEST_F(MathKernelTest, TransformPlane)
{
   // The scale is applied first, then rotation and translation. A normal takes the reciprocal of
   // the scale and is brought back to length 1: in the last case (0.7071, 0.7071) becomes (0.3536,
   // 0.7071), of length 0.7906, and dividing by that gives (0.4472, 0.8944); d is divided
   // likewise.
   struct Case
   {
      Euler3F rotation;
      Point3F translation, scale;
      PlaneF in, expected;
   };
   const Case cases[] = {
      { { 0, 0, 0 }, { 0, 0, 2 }, { 1, 1, 1 }, { 0, 0, 1, -1 }, { 0, 0, 1, -3 } },
      { { 0, 0, 0 }, { 0, 0, 0 }, { 1, 1, 2 }, { 0, 0, 1, -1 }, { 0, 0, 1, -2 } },
      // About X by 90 degrees: z = 1 turns into y = 1, then moves by 3 along y.
      { { M_HALFPI_F, 0, 0 }, { 0, 3, 0 }, { 1, 1, 1 }, { 0, 0, 1, -1 }, { 0, 1, 0, -4 } },
      // A slanted plane through scale 2 along x: x + y = 1 becomes x / 2 + y = 1.
      { { 0, 0, 0 }, { 0, 0, 0 }, { 2, 1, 1 }, { 0.70710678f, 0.70710678f, 0, -0.70710678f },
        { 0.4472136f, 0.8944272f, 0, -0.8944272f } },
   };
   for (const Case& c : cases)
   {
      const MatrixF m(c.rotation, c.translation);
      PlaneF out;
      MathKernel::transformPlane(&m, &c.scale, &c.in, &out);
      EXPECT_NEAR(out.x, c.expected.x, KernelTolerance);
      EXPECT_NEAR(out.y, c.expected.y, KernelTolerance);
      EXPECT_NEAR(out.z, c.expected.z, KernelTolerance);
      EXPECT_NEAR(out.d, c.expected.d, KernelTolerance);

      // The output may be the input plane itself.
      PlaneF inPlace = c.in;
      m.mulPlane(c.scale, inPlace, &inPlace);
      EXPECT_NEAR(inPlace.d, c.expected.d, KernelTolerance);
   }
}

TEST_F(MathKernelTest, TransformBox)
{
   Box3F box(-1, -1, -1, 1, 1, 1);
   // The result is the axis-aligned box around the turned one, so at 45 degrees its half width
   // grows from 1 to the square root of 2.
   MatrixF(Euler3F(0, 0, M_PI_F / 4.0f)).mul(box);
   expectKernelPointNear(box.min, Point3F(-1.4142136f, -1.4142136f, -1));
   expectKernelPointNear(box.max, Point3F(1.4142136f, 1.4142136f, 1));

   Box3F moved(0, 0, 0, 1, 2, 3);
   MatrixF m(true);
   // A negative scale swaps the ends of an axis: x from 0 to 1 becomes -2 to 0, then 8 to 10 after
   // the move. Minimum and maximum have to be sorted out again.
   m.scale(Point3F(-2, 1, 1));
   m.setPosition(Point3F(10, 20, 30));
   m.mul(moved);
   expectKernelPointNear(moved.min, Point3F(8, 20, 30));
   expectKernelPointNear(moved.max, Point3F(10, 22, 33));
}

TEST_F(MathKernelTest, SmallKernels)
{
   // The curve runs from the second value at 0 to the third at 1; evenly spaced values make it a
   // straight line, hence 1.5 halfway.
   EXPECT_FLOAT_EQ(MathKernel::catmullRom(0.0f, 0, 1, 2, 3), 1.0f);
   EXPECT_FLOAT_EQ(MathKernel::catmullRom(1.0f, 0, 1, 2, 3), 2.0f);
   EXPECT_FLOAT_EQ(MathKernel::catmullRom(0.5f, 0, 1, 2, 3), 1.5f);

   Point2F p2(3, 4);
   p2.normalize();
   EXPECT_FLOAT_EQ(p2.x, 0.6f);
   Point2D d2(0, 2);
   d2.normalize(5.0);
   EXPECT_DOUBLE_EQ(d2.y, 5.0);
   Point3D d3(0, 0, -4);
   d3.normalize();
   EXPECT_DOUBLE_EQ(d3.z, -1.0);

   // A strided array of records whose points are not aligned to 4 bytes.
   struct Record
   {
      // This single byte makes a record 13 bytes long, so the points start at offsets 1, 14 and
      // 27. They are filled by memcpy because a Point3F may not be accessed there directly.
      U8 tag;
      U8 point[12];
   };
   Record records[3];
   const Point3F points[3] = { { 1, 0, 0 }, { 0, 2, 0 }, { 1, 1, 1 } };
   for (U32 i = 0; i < 3; i++)
      std::memcpy(records[i].point, &points[i], sizeof(Point3F));
   const Point3F v(1, 2, 3);
   F32 out[3];
   MathKernel::dotArray(&v, &records[0].point, 3, sizeof(Record), out);
   EXPECT_FLOAT_EQ(out[0], 1.0f);
   EXPECT_FLOAT_EQ(out[1], 4.0f);
   EXPECT_FLOAT_EQ(out[2], 6.0f);
   // Results follow the order of the index list, not of the records: record 2 gives 6 first, then
   // record 0 gives 1.
   const U32 indices[2] = { 2, 0 };
   MathKernel::dotArrayIndexed(&v, &records[0].point, 2, sizeof(Record), indices, out);
   EXPECT_FLOAT_EQ(out[0], 6.0f);
   EXPECT_FLOAT_EQ(out[1], 1.0f);

   const MatrixF m = makeMatrix({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 });
   Point4F p4(1, -1, 2, 0.5f);
   m.mul(p4);
   EXPECT_EQ(p4, Point4F(7, 17, 27, 37));
}

TEST_F(MathKernelTest, MulDivNeverTraps)
{
   // Dividing by zero gives the limit on the product's side, or 0 when the product is 0. Quotients
   // out of range are clamped to the nearer limit, as S32_MIN / -1 would be 2^31.
   struct Case
   {
      S32 a, b, c, expected;
   };
   const Case signedCases[] = {
      { 6, 7, 3, 14 },
      { -7, 3, 2, -10 },                   // truncates toward zero
      { 100000, 100000, 10, 1000000000 },  // the product needs 64 bits
      { 5, 5, 0, S32_MAX },
      { -5, 5, 0, S32_MIN },
      { 0, 5, 0, 0 },
      { S32_MIN, 1, -1, S32_MAX },         // the quotient does not fit
      { S32_MAX, S32_MAX, 1, S32_MAX },
   };
   for (const Case& c : signedCases)
   {
      EXPECT_EQ(Math::mulDiv(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
      EXPECT_EQ(MathKernel::mulDivS(c.a, c.b, c.c), c.expected);
   }
   // The casts pick the unsigned overload. 4000000000 * 3 does not fit 32 bits, though the
   // quotient does.
   EXPECT_EQ(Math::mulDiv(U32(4000000000u), U32(3), U32(4)), 3000000000u);
   EXPECT_EQ(Math::mulDiv(U32(7), U32(9), U32(0)), U32_MAX);
   EXPECT_EQ(Math::mulDiv(U32(0), U32(9), U32(0)), 0u);
   EXPECT_EQ(Math::mulDiv(U32_MAX, U32_MAX, U32(2)), U32_MAX);
}

TEST_F(MathKernelTest, ScalarHelpers)
{
   EXPECT_EQ(Math::fastCeil(1.2f), 2.0f);
   EXPECT_EQ(Math::fastCeil(-1.2f), -1.0f);
   EXPECT_EQ(Math::fastCeil(3.0f), 3.0f);
   EXPECT_EQ(Math::fastFloor(1.8f), 1.0f);
   EXPECT_EQ(Math::fastFloor(-1.2f), -2.0f);
   EXPECT_EQ(Math::fastFloor(2.5), 2.0);
   // Floats of this size are 1 apart, so the value is already whole, and any detour through adding
   // a fraction could shift it.
   EXPECT_EQ(Math::fastCeil(1e7f + 1.0f), 1e7f + 1.0f);
   EXPECT_NEAR(Math::fastMod(7.5f, 2.0f), 1.5f, 1e-6f);
   // The remainder takes the sign of the first operand; that of the divisor does not matter.
   EXPECT_NEAR(Math::fastMod(-7.5f, 2.0f), -1.5f, 1e-6f);
   EXPECT_NEAR(Math::fastMod(7.5, -2.0), 1.5, 1e-12);
   F32 s, c;
   Math::sinCos(M_HALFPI_F, s, c);
   EXPECT_NEAR(s, 1.0f, 1e-6f);
   EXPECT_NEAR(c, 0.0f, 1e-6f);
}

// The kernels chosen for this processor must give the portable results.
TEST_F(MathKernelTest, SelectedKernelsAgreeWithPortable)
{
   {
      PrintedLines quiet;
      Processor::init();
      Math::init(0);
   }
   // The selected pointers must be saved before installCKernels overwrites the table.
   const auto selectedMul = MathKernel::mul;
   const auto selectedPoint4F = MathKernel::mulPoint4F;
   Math::installCKernels();
   const auto portableMul = MathKernel::mul;
   const auto portablePoint4F = MathKernel::mulPoint4F;
   if (Processor::getInfo().properties & Processor::PropSSE)
   {
      // Without this the comparison below could pass by testing the portable multiply against
      // itself.
      EXPECT_NE(selectedMul, portableMul);
   }

   // Each element agrees within a few units of rounding of the largest term that went into it.
   MRandomLCG rng(1234);
   for (U32 round = 0; round < 200; round++)
   {
      const MatrixF a = randomMatrix(rng);
      const MatrixF b = randomMatrix(rng);
      MatrixF portable, selected;
      portableMul(&a, &b, &portable);
      selectedMul(&a, &b, &selected);
      for (U32 r = 0; r < 4; r++)
         for (U32 c = 0; c < 4; c++)
         {
            // Large terms can cancel to a small sum, so the error is measured against the sum of
            // their absolute values, not the result. Four terms of 100 allow 400 * 4e-7 = 0.00016.
            F32 magnitude = 0.0f;
            for (U32 k = 0; k < 4; k++)
               magnitude += std::fabs(a.m[r * 4 + k] * b.m[k * 4 + c]);
            EXPECT_NEAR(selected.m[r * 4 + c], portable.m[r * 4 + c], magnitude * 4e-7f);
         }

      const Point4F v(rng.randF(-5, 5), rng.randF(-5, 5), rng.randF(-5, 5), rng.randF(-5, 5));
      Point4F p, s;
      portablePoint4F(&a, &v, &p);
      selectedPoint4F(&a, &v, &s);
      for (U32 i = 0; i < 4; i++)
         EXPECT_NEAR(s[i], p[i], 1e-4f);
      // out may be the input vector.
      Point4F inPlace = v;
      selectedPoint4F(&a, &inPlace, &inPlace);
      // Same kernel, same numbers: the results must be equal, not merely near.
      EXPECT_EQ(inPlace, s);
   }
}

TEST_F(MathKernelTest, InitReportsAndInstallsByFlags)
{
   // Relies on the table being portable when the test begins, which TearDown sees to after earlier
   // tests.
   const auto portableMul = MathKernel::mul;
   {
      PrintedLines capture;
      Math::installExtensions(MathC | MathFPU | MathMMX | MathSSE);
      const std::vector<std::string> expected = {
         "Math Init:", "   Installing Standard C extensions", "   Installing Assembly extensions",
         "   Installing FPU extensions", "   Installing MMX extensions", "   Installing SSE extensions", " ",
      };
      EXPECT_EQ(capture.texts(), expected);
   }
#if defined(__SSE__)
   EXPECT_NE(MathKernel::mul, portableMul);
#endif

   // No SSE flag: every replacement from an earlier run is removed again.
   {
      PrintedLines capture;
      Math::installExtensions(MathC | MathFPU | MathMMX);
      EXPECT_FALSE(capture.contains("   Installing SSE extensions"));
   }
   EXPECT_EQ(MathKernel::mul, portableMul);

   // 3DNow! without MMX is never installed.
   {
      PrintedLines capture;
      Math::installExtensions(Math3DNow);
      EXPECT_FALSE(capture.contains("   Installing 3DNow extensions"));
      EXPECT_FALSE(capture.contains("   Installing MMX extensions"));
   }
   {
      PrintedLines capture;
      Math::installExtensions(MathMMX | Math3DNow);
      // With MMX present 3DNow is reported, yet the multiply checked below stays the portable one.
      EXPECT_TRUE(capture.contains("   Installing 3DNow extensions"));
   }
   EXPECT_EQ(MathKernel::mul, portableMul);
}

// Words match in either case. DETECT gives 0 whatever stands beside it, the same flags Math::init
// receives above to choose for the processor. An unknown word is reported and skipped, and the
// words after it still count.
TEST_F(MathKernelTest, ParseExtensionWords)
{
   const char* sse[] = { "sse", "Mmx" };
   EXPECT_EQ(Math::parseExtensions(2, sse), U32(MathSSE | MathMMX));
   const char* detect[] = { "C", "DETECT", "SSE" };
   EXPECT_EQ(Math::parseExtensions(3, detect), 0u);
   PrintedLines capture;
   const char* unknown[] = { "AVX", "3dnow" };
   EXPECT_EQ(Math::parseExtensions(2, unknown), U32(Math3DNow));
   EXPECT_TRUE(capture.contains("Error: MathInit(): ignoring unknown math extension 'AVX'"));
}
