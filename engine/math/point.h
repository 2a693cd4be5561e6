// Point and vector value types in two, three and four dimensions, integer, float and double.
#pragma once

#include <cmath>

#include "math/mathKernel.h"
#include "math/mathScalar.h"

// Plain coordinate tuples do their arithmetic inline and pass themselves by pointer to MathKernel
// for normalising and interpolation. A default-constructed local holds indeterminate components,
// so it must be set before it is read. The components lie back to back from x on, which the
// indexing operators rely on and the size checks at the end guard. Equality is exact throughout,
// whereas isZero on the float types accepts small values. mDot and mCross complete the vector
// algebra, and PlaneF builds its normals and distances from them.
class Point2I
{
public:
   S32 x, y;

   Point2I() = default;
   constexpr Point2I(S32 inX, S32 inY) : x(inX), y(inY) {}
   void set(S32 inX, S32 inY) { x = inX; y = inY; }
   // Each component is taken separately, so the result can be a point that is neither input: (1,
   // 5) with (3, 2) becomes (1, 2).
   void setMin(const Point2I& p) { x = getMin(x, p.x); y = getMin(y, p.y); }
   void setMax(const Point2I& p) { x = getMax(x, p.x); y = getMax(y, p.y); }
   // Exact, unlike the float versions, which allow a tolerance.
   bool isZero() const { return x == 0 && y == 0; }

   bool operator==(const Point2I& p) const { return x == p.x && y == p.y; }
   bool operator!=(const Point2I& p) const { return !(*this == p); }
   Point2I operator+(const Point2I& p) const { return Point2I(x + p.x, y + p.y); }
   Point2I operator-(const Point2I& p) const { return Point2I(x - p.x, y - p.y); }
   // The products must fit in S32, since signed overflow is undefined in C++.
   Point2I operator*(S32 s) const { return Point2I(x * s, y * s); }
   Point2I operator-() const { return Point2I(-x, -y); }
   Point2I& operator+=(const Point2I& p) { x += p.x; y += p.y; return *this; }
   Point2I& operator-=(const Point2I& p) { x -= p.x; y -= p.y; return *this; }
   Point2I& operator*=(S32 s) { x *= s; y *= s; return *this; }
};

// The float pair. Division and normalising do not guard against zero, so a caller that may hold a
// zero point tests it first.
class Point2F
{
public:
   F32 x, y;

   Point2F() = default;
   constexpr Point2F(F32 inX, F32 inY) : x(inX), y(inY) {}
   void set(F32 inX, F32 inY) { x = inX; y = inY; }
   void setMin(const Point2F& p) { x = getMin(x, p.x); y = getMin(y, p.y); }
   void setMax(const Point2F& p) { x = getMax(x, p.x); y = getMax(y, p.y); }
   // The tolerance applies to the squares, so components up to about 0.01 pass. (0.009, 0.009)
   // counts as zero although its length is about 0.0127.
   bool isZero() const { return x * x <= POINT_EPSILON && y * y <= POINT_EPSILON; }
   F32 len() const { return std::sqrt(x * x + y * y); }
   // Saves the square root where lengths are only compared; the other side of the comparison must
   // then be squared too.
   F32 lenSquared() const { return x * x + y * y; }
   /// No zero check: a zero point becomes not-a-number.
   void normalize() { MathKernel::normalizePoint2F(this); }
   void normalize(F32 length) { MathKernel::normalizePoint2FTo(this, length); }

   // No tolerance: values that differ by one rounding step are unequal, and a point holding
   // not-a-number is unequal even to itself.
   bool operator==(const Point2F& p) const { return x == p.x && y == p.y; }
   bool operator!=(const Point2F& p) const { return !(*this == p); }
   Point2F operator+(const Point2F& p) const { return Point2F(x + p.x, y + p.y); }
   Point2F operator-(const Point2F& p) const { return Point2F(x - p.x, y - p.y); }
   Point2F operator*(F32 s) const { return Point2F(x * s, y * s); }
   Point2F operator/(F32 s) const { return Point2F(x / s, y / s); }
   Point2F operator-() const { return Point2F(-x, -y); }
   Point2F& operator+=(const Point2F& p) { x += p.x; y += p.y; return *this; }
   Point2F& operator-=(const Point2F& p) { x -= p.x; y -= p.y; return *this; }
   Point2F& operator*=(F32 s) { x *= s; y *= s; return *this; }
   Point2F& operator/=(F32 s) { x /= s; y /= s; return *this; }
};

// The double pair offers only setting, length and normalising; it has no arithmetic or comparison
// operators.
class Point2D
{
public:
   F64 x, y;

   Point2D() = default;
   constexpr Point2D(F64 inX, F64 inY) : x(inX), y(inY) {}
   void set(F64 inX, F64 inY) { x = inX; y = inY; }
   F64 len() const { return std::sqrt(x * x + y * y); }
   void normalize() { MathKernel::normalizePoint2D(this); }
   void normalize(F64 length) { MathKernel::normalizePoint2DTo(this, length); }
};

// Integer triples with exact comparison, sum and difference. As with Point2I, results must stay
// within S32.
class Point3I
{
public:
   S32 x, y, z;

   Point3I() = default;
   constexpr Point3I(S32 inX, S32 inY, S32 inZ) : x(inX), y(inY), z(inZ) {}
   void set(S32 inX, S32 inY, S32 inZ) { x = inX; y = inY; z = inZ; }
   bool operator==(const Point3I& p) const { return x == p.x && y == p.y && z == p.z; }
   bool operator!=(const Point3I& p) const { return !(*this == p); }
   Point3I operator+(const Point3I& p) const { return Point3I(x + p.x, y + p.y, z + p.z); }
   Point3I operator-(const Point3I& p) const { return Point3I(x - p.x, y - p.y, z - p.z); }
};

// The vector type that MatrixF and PlaneF take and return. It serves for positions and directions
// alike, so the caller chooses the operation that fits, such as mulP or mulV on a matrix.
class Point3F
{
public:
   F32 x, y, z;

   Point3F() = default;
   constexpr Point3F(F32 inX, F32 inY, F32 inZ) : x(inX), y(inY), z(inZ) {}
   // Explicit, so a lone number does not turn into a point unnoticed: p + 1.0f does not compile.
   explicit constexpr Point3F(F32 all) : x(all), y(all), z(all) {}
   void set(F32 inX, F32 inY, F32 inZ) { x = inX; y = inY; z = inZ; }
   void zero() { x = y = z = 0.0f; }

   // Treats x, y and z as an array, so i must be 0 to 2; nothing checks it. Loops over the axes,
   // such as the slab test in mathUtils.cpp, depend on this.
   F32 operator[](U32 i) const { return (&x)[i]; }
   F32& operator[](U32 i) { return (&x)[i]; }

   /// Exact component-wise equality.
   bool operator==(const Point3F& p) const { return x == p.x && y == p.y && z == p.z; }
   bool operator!=(const Point3F& p) const { return !(*this == p); }
   Point3F operator+(const Point3F& p) const { return Point3F(x + p.x, y + p.y, z + p.z); }
   Point3F operator-(const Point3F& p) const { return Point3F(x - p.x, y - p.y, z - p.z); }
   Point3F operator*(F32 s) const { return Point3F(x * s, y * s, z * s); }
   Point3F operator/(F32 s) const { return Point3F(x / s, y / s, z / s); }
   /// Component-wise product.
   Point3F operator*(const Point3F& p) const { return Point3F(x * p.x, y * p.y, z * p.z); }
   Point3F operator-() const { return Point3F(-x, -y, -z); }
   Point3F& operator+=(const Point3F& p) { x += p.x; y += p.y; z += p.z; return *this; }
   Point3F& operator-=(const Point3F& p) { x -= p.x; y -= p.y; z -= p.z; return *this; }
   Point3F& operator*=(F32 s) { x *= s; y *= s; z *= s; return *this; }
   // The divisor is taken by value, so p /= p.x divides all three components by the old x. A zero
   // divisor gives infinities or not-a-number.
   Point3F& operator/=(F32 s) { x /= s; y /= s; z /= s; return *this; }
   Point3F& operator*=(const Point3F& p) { x *= p.x; y *= p.y; z *= p.z; return *this; }

   // The squares are summed in float, so components beyond roughly 1.8e19 overflow to an infinite
   // length.
   F32 len() const { return std::sqrt(x * x + y * y + z * z); }
   F32 lenSquared() const { return x * x + y * y + z * z; }
   /// True when each component's square is at most 0.0001.
   bool isZero() const
   {
      // Each component is judged alone, so (0.009, 0.009, 0.009) is zero here although its length
      // is about 0.0156.
      return x * x <= POINT_EPSILON && y * y <= POINT_EPSILON && z * z <= POINT_EPSILON;
   }
   bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
   /// 0 when the point is zero (as isZero says), else the length.
   F32 magnitudeSafe() const { return isZero() ? 0.0f : len(); }
   /// A zero vector becomes (0, 0, 1).
   void normalize() { MathKernel::normalizePoint3F(this); }
   /// Scales to `length`; no zero check.
   void normalize(F32 length) { MathKernel::normalizePoint3FTo(this, length); }
   /// Leaves a (nearly) zero vector unchanged.
   void normalizeSafe()
   {
      // The length is 0 for a point that isZero accepts and above 0.01 otherwise, so the test
      // below skips just the near-zero points and those holding not-a-number. (0.005, 0, 0) stays
      // as it is; (0, 3, 4) becomes (0, 0.6, 0.8).
      const F32 m = magnitudeSafe();
      if (m > POINT_EPSILON)
         *this /= m;
   }
   // Together with setMax this grows a pair of bounds; both have to start from a real point, not
   // from uninitialised components.
   void setMin(const Point3F& p) { x = getMin(x, p.x); y = getMin(y, p.y); z = getMin(z, p.z); }
   void setMax(const Point3F& p) { x = getMax(x, p.x); y = getMax(y, p.y); z = getMax(z, p.z); }
   /// this = (1 - t) * a + t * b.
   void interpolate(const Point3F& a, const Point3F& b, F32 t) { MathKernel::lerpPoint3F(&a, &b, t, this); }
   void neg() { x = -x; y = -y; z = -z; }
};

// Only another name for the same type, so overloads cannot tell a vector from a point.
typedef Point3F VectorF;

// The member operator needs the point on the left; this one allows 2.0f * p as well.
inline Point3F operator*(F32 s, const Point3F& p) { return p * s; }
inline F32 mDot(const Point3F& a, const Point3F& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Point3F mCross(const Point3F& a, const Point3F& b)
{
   // The order matters: (1, 0, 0) x (0, 1, 0) is (0, 0, 1), and swapping the arguments negates it.
   // Parallel inputs give zero.
   return Point3F(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// The product is complete before it is assigned, so out may point to a or b.
inline void mCross(const Point3F& a, const Point3F& b, Point3F* out) { *out = mCross(a, b); }

// The double triple, for sums that would lose digits in float. Conversions to and from Point3F
// have to be written out.
class Point3D
{
public:
   F64 x, y, z;

   Point3D() = default;
   constexpr Point3D(F64 inX, F64 inY, F64 inZ) : x(inX), y(inY), z(inZ) {}
   // Widening a float to double is exact.
   explicit Point3D(const Point3F& p) : x(p.x), y(p.y), z(p.z) {}
   void set(F64 inX, F64 inY, F64 inZ) { x = inX; y = inY; z = inZ; }
   F64 len() const { return std::sqrt(x * x + y * y + z * z); }
   /// No zero check.
   void normalize() { MathKernel::normalizePoint3D(this); }
   void interpolate(const Point3D& a, const Point3D& b, F64 t) { MathKernel::lerpPoint3D(&a, &b, t, this); }
   Point3D operator+(const Point3D& p) const { return Point3D(x + p.x, y + p.y, z + p.z); }
   Point3D operator-(const Point3D& p) const { return Point3D(x - p.x, y - p.y, z - p.z); }
   Point3D operator*(F64 s) const { return Point3D(x * s, y * s, z * s); }
   // Rounds each component to the nearest floats' precision; the values must lie within the float
   // range.
   Point3F toPoint3F() const { return Point3F(F32(x), F32(y), F32(z)); }
};

// Four floats that MatrixF multiplies by all four rows. A w of 1 takes in the matrix's translation
// column and a w of 0 leaves it out.
class Point4F
{
public:
   F32 x, y, z, w;

   Point4F() = default;
   constexpr Point4F(F32 inX, F32 inY, F32 inZ, F32 inW) : x(inX), y(inY), z(inZ), w(inW) {}
   void set(F32 inX, F32 inY, F32 inZ, F32 inW) { x = inX; y = inY; z = inZ; w = inW; }
   // Index 3 is w; larger values read past the object.
   F32 operator[](U32 i) const { return (&x)[i]; }
   F32& operator[](U32 i) { return (&x)[i]; }
   bool operator==(const Point4F& p) const { return x == p.x && y == p.y && z == p.z && w == p.w; }
};

// Adding a member or a virtual function to one of these types changes its size and stops the build
// here.
static_assert(sizeof(Point2I) == 8 && sizeof(Point2F) == 8 && sizeof(Point2D) == 16);
static_assert(sizeof(Point3I) == 12 && sizeof(Point3F) == 12 && sizeof(Point3D) == 24);
static_assert(sizeof(Point4F) == 16);
