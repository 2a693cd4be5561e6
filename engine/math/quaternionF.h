// Rotations as quaternions and as axis and angle, with their conversions to and from matrices.
#pragma once

#include "math/matrixF.h"

class AngAxisF;

/// A rotation {x, y, z, w}. Its matrix (kernel 14) is the transpose of the textbook column-vector
/// one: a point p turns as q^-1 * p * q, and the matrix of a * b is M(b) * M(a).
class QuaternionF
{
public:
   F32 x, y, z, w;

   QuaternionF() = default;
   constexpr QuaternionF(F32 inX, F32 inY, F32 inZ, F32 inW) : x(inX), y(inY), z(inZ), w(inW) {}
   explicit QuaternionF(const Euler3F& e) { set(e); }
   explicit QuaternionF(const AngAxisF& a) { set(a); }
   explicit QuaternionF(const MatrixF& m) { set(m); }

   QuaternionF& set(F32 inX, F32 inY, F32 inZ, F32 inW) { x = inX; y = inY; z = inZ; w = inW; return *this; }
   /// From half angles of -x, -y, -z: the inverse rotation of MatrixF::set(Euler3F)'s matrix.
   QuaternionF& set(const Euler3F& e);
   /// (axis * sin(angle / 2), cos(angle / 2)); the axis is not normalised.
   QuaternionF& set(const AngAxisF& a);
   QuaternionF& set(const MatrixF& m);
   QuaternionF& identity() { return set(0.0f, 0.0f, 0.0f, 1.0f); }

   /// Kernel 14 into `out`; the identity when the vector part is (nearly) zero.
   MatrixF* setMatrix(MatrixF* out) const;

   /// Divides by the four-component length; a zero quaternion becomes the identity.
   QuaternionF& normalize();
   /// The conjugate, divided by the squared length unless that is exactly 1 or 0.
   QuaternionF& inverse();
   /// this = a * b (Hamilton product).
   QuaternionF& mul(const QuaternionF& a, const QuaternionF& b);
   /// w' = w^2 - |v|^2, v' = 2 w v.
   QuaternionF& square();
   /// The vector part of inverse(this) * (p, 0) * this: the same as the matrix's transform of p.
   Point3F& mulP(const Point3F& p, Point3F* out) const;

   /// Spherical interpolation along the shorter arc from a (t = 0) to b (t = 1).
   QuaternionF& slerp(const QuaternionF& a, const QuaternionF& b, F32 t);
   QuaternionF& slerp(const QuaternionF& b, F32 t) { const QuaternionF a = *this; return slerp(a, b, t); }
   /// The rotation r such that b lies at fraction t of the arc from a to r (t = 1 gives b). For
   /// t = 0, where no such rotation exists, the result is b.
   QuaternionF& interpolate(const QuaternionF& a, const QuaternionF& b, F32 t);

   F32 dot(const QuaternionF& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }
   F32 len() const { return std::sqrt(dot(*this)); }
   bool isIdentity() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 1.0f; }

   QuaternionF operator-() const { return QuaternionF(-x, -y, -z, -w); }
   QuaternionF operator*(const QuaternionF& q) const { QuaternionF r; return r.mul(*this, q); }
   QuaternionF& operator*=(const QuaternionF& q) { const QuaternionF a = *this; return mul(a, q); }
   QuaternionF& operator/=(const QuaternionF& q)
   {
      QuaternionF inv = q;
      inv.inverse();
      return *this *= inv;
   }
   QuaternionF& operator+=(const QuaternionF& q) { x += q.x; y += q.y; z += q.z; w += q.w; return *this; }
   QuaternionF& operator-=(const QuaternionF& q) { x -= q.x; y -= q.y; z -= q.z; w -= q.w; return *this; }
   QuaternionF& operator*=(F32 s) { x *= s; y *= s; z *= s; w *= s; return *this; }
   QuaternionF& operator/=(F32 s) { x /= s; y /= s; z /= s; w /= s; return *this; }
   bool operator==(const QuaternionF& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
};

/// A rotation of `angle` radians about `axis`.
class AngAxisF
{
public:
   Point3F axis;
   F32 angle;

   AngAxisF() = default;
   constexpr AngAxisF(const Point3F& inAxis, F32 inAngle) : axis(inAxis), angle(inAngle) {}
   explicit AngAxisF(const QuaternionF& q) { set(q); }
   explicit AngAxisF(const MatrixF& m) { set(m); }

   AngAxisF& set(const Point3F& inAxis, F32 inAngle) { axis = inAxis; angle = inAngle; return *this; }
   /// angle = 2 acos(w); axis = (x, y, z) / sqrt(1 - w^2), or (1, 0, 0) when that is 0.
   AngAxisF& set(const QuaternionF& q);
   AngAxisF& set(const MatrixF& m);
   /// Through QuaternionF::set(AngAxisF) and QuaternionF::setMatrix: about +X by a gives the matrix
   /// of MatrixF::set(Euler3F(a, 0, 0)).
   MatrixF* setMatrix(MatrixF* out) const;
};

static_assert(sizeof(QuaternionF) == 16 && sizeof(AngAxisF) == 16);
