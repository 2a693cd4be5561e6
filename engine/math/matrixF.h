// 4x4 float matrices (row-major, points as column vectors) and the Euler angles that build them.
#pragma once

#include "math/box3F.h"
#include "math/planeF.h"
#include "math/point.h"

/// Rotation angles about X, Y and Z in radians, laid out like Point3F.
class Euler3F
{
public:
   F32 x, y, z;

   Euler3F() = default;
   constexpr Euler3F(F32 inX, F32 inY, F32 inZ) : x(inX), y(inY), z(inZ) {}
   explicit constexpr Euler3F(const Point3F& p) : x(p.x), y(p.y), z(p.z) {}
   void set(F32 inX, F32 inY, F32 inZ) { x = inX; y = inY; z = inZ; }
   Point3F toPoint3F() const { return Point3F(x, y, z); }
};

/// Element (row r, column c) is m[r * 4 + c]. Points are column vectors: p' = M * p. Columns 0 to 2
/// of the 3x3 part are the X, Y and Z axes; the translation is m[3], m[7], m[11].
class MatrixF
{
public:
   F32 m[16];

   /// The identity when `setIdentity`, else uninitialised.
   explicit MatrixF(bool setIdentity = false)
   {
      if (setIdentity)
         identity();
   }
   explicit MatrixF(const Euler3F& e) { set(e); }
   MatrixF(const Euler3F& e, const Point3F& p) { set(e, p); }

   F32 operator()(U32 row, U32 col) const { return m[row * 4 + col]; }
   F32& operator()(U32 row, U32 col) { return m[row * 4 + col]; }
   F32 operator[](U32 i) const { return m[i]; }
   F32& operator[](U32 i) { return m[i]; }

   MatrixF& identity() { MathKernel::identity(this); return *this; }
   MatrixF& set(const Euler3F& e) { MathKernel::eulerToMatrix(&e, this); return *this; }
   MatrixF& set(const Euler3F& e, const Point3F& p) { MathKernel::eulerPointToMatrix(&e, &p, this); return *this; }

   /// 3x3 adjugate over the determinant, translation inverted with it; not for singular matrices.
   MatrixF& inverse() { MathKernel::inverse(this); return *this; }
   /// For rotation plus translation: transposes the 3x3 part and inverts the translation.
   MatrixF& affineInverse() { MathKernel::affineInverse(this); return *this; }
   /// General 4x4 inverse; false (the matrix unchanged) when |determinant| < 0.00001.
   bool fullInverse();
   MatrixF& transpose() { MathKernel::transpose(this); return *this; }
   void transposeTo(F32* out) const;
   void transposeTo(MatrixF& out) const { transposeTo(out.m); }
   /// Columns 0, 1, 2 of all four rows times s.x, s.y, s.z.
   MatrixF& scale(const Point3F& s) { MathKernel::scale(this, &s); return *this; }
   /// Orthonormalises the 3x3 part from its X and Y columns.
   MatrixF& normalize() { MathKernel::orthonormalize(this); return *this; }
   /// Of the 3x3 part.
   F32 determinant() const { return MathKernel::determinant(this); }
   /// The Euler angles of the 3x3 part (inverse of set(Euler3F) for |x| < pi/2).
   Euler3F toEuler() const;

   Point3F getColumn(U32 i) const { return Point3F(m[i], m[i + 4], m[i + 8]); }
   void setColumn(U32 i, const Point3F& v) { m[i] = v.x; m[i + 4] = v.y; m[i + 8] = v.z; }
   Point4F getColumn4F(U32 i) const { return Point4F(m[i], m[i + 4], m[i + 8], m[i + 12]); }
   void setColumn(U32 i, const Point4F& v) { m[i] = v.x; m[i + 4] = v.y; m[i + 8] = v.z; m[i + 12] = v.w; }
   Point3F getRow(U32 i) const { return Point3F(m[i * 4], m[i * 4 + 1], m[i * 4 + 2]); }
   void setRow(U32 i, const Point3F& v) { m[i * 4] = v.x; m[i * 4 + 1] = v.y; m[i * 4 + 2] = v.z; }
   Point3F getPosition() const { return getColumn(3); }
   void setPosition(const Point3F& p) { setColumn(3, p); }

   /// this = this * b.
   MatrixF& mul(const MatrixF& b)
   {
      const MatrixF a = *this;
      MathKernel::mul(&a, &b, this);
      return *this;
   }
   /// this = a * this.
   MatrixF& mulL(const MatrixF& a)
   {
      const MatrixF b = *this;
      MathKernel::mul(&a, &b, this);
      return *this;
   }
   /// this = a * b; either may be this.
   MatrixF& mul(const MatrixF& a, const MatrixF& b)
   {
      if (&a == this || &b == this)
      {
         const MatrixF ca = a, cb = b;
         MathKernel::mul(&ca, &cb, this);
      }
      else
         MathKernel::mul(&a, &b, this);
      return *this;
   }
   MatrixF operator*(const MatrixF& b) const
   {
      MatrixF out;
      MathKernel::mul(this, &b, &out);
      return out;
   }

   /// The point with translation.
   void mulP(const Point3F& p, Point3F* out) const
   {
      out->x = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
      out->y = m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7];
      out->z = m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11];
   }
   void mulP(Point3F& p) const { const Point3F in = p; mulP(in, &p); }
   /// The vector by the 3x3 part alone.
   void mulV(const Point3F& v, Point3F* out) const
   {
      out->x = m[0] * v.x + m[1] * v.y + m[2] * v.z;
      out->y = m[4] * v.x + m[5] * v.y + m[6] * v.z;
      out->z = m[8] * v.x + m[9] * v.y + m[10] * v.z;
   }
   void mulV(Point3F& v) const { const Point3F in = v; mulV(in, &v); }
   void mulPoint(const Point3F& p, Point3F& out) const { mulP(p, &out); }
   void mulVector(const Point3F& v, Point3F& out) const { mulV(v, &out); }
   /// All four rows; out may be v.
   void mul(const Point4F& v, Point4F* out) const { MathKernel::mulPoint4F(this, &v, out); }
   void mul(Point4F& v) const { MathKernel::mulPoint4F(this, &v, &v); }
   /// The box's bounds after the transform, in place.
   void mul(Box3F& box) const { MathKernel::transformBox(this, &box.min.x, &box.max.x); }
   /// The plane through this transform after scaling by `scale`; in may be out.
   void mulPlane(const Point3F& scale, const PlaneF& in, PlaneF* out) const
   {
      MathKernel::transformPlane(this, &scale, &in, out);
   }

   bool isAffine() const { return m[12] == 0.0f && m[13] == 0.0f && m[14] == 0.0f && m[15] == 1.0f; }
   bool operator==(const MatrixF& b) const
   {
      for (U32 i = 0; i < 16; i++)
         if (m[i] != b.m[i])
            return false;
      return true;
   }
};

static_assert(sizeof(MatrixF) == 64 && sizeof(Euler3F) == 12);
