// QuaternionF and AngAxisF: products, interpolation and conversions to and from matrices.
#include "math/quaternionF.h"

#include <cmath>

// Converts rotations among Euler angles, axis and angle, matrices and quaternions, and multiplies
// and blends them. The quaternion is the hub: both matrix conversions of AngAxisF go through
// QuaternionF. Products and blends read their operands before writing the result, so `this` may
// also be an operand. slerp and interpolate both take their cosine and the sign of b from
// shorterArc; they expect unit quaternions and do not normalise what they return.
QuaternionF& QuaternionF::set(const Euler3F& e)
{
   F32 sx, cx, sy, cy, sz, cz;
   Math::sinCos(-e.x * 0.5f, sx, cx);
   Math::sinCos(-e.y * 0.5f, sy, cy);
   Math::sinCos(-e.z * 0.5f, sz, cz);
   w = cx * cy * cz + sx * sy * sz;
   x = sx * cy * cz + cx * sy * sz;
   y = cx * sy * cz - sx * cy * sz;
   z = cx * cy * sz - sx * sy * cz;
   return *this;
}

// A half turn about a unit axis gives w near 0 and the axis itself as the vector part. An axis
// that is not of unit length gives a quaternion that is not either.
QuaternionF& QuaternionF::set(const AngAxisF& a)
{
   F32 s, c;
   Math::sinCos(a.angle * 0.5f, s, c);
   x = a.axis.x * s;
   y = a.axis.y * s;
   z = a.axis.z * s;
   w = c;
   return *this;
}

QuaternionF& QuaternionF::set(const MatrixF& matrix)
{
   const F32* m = matrix.m;
   const F32 trace = m[0] + m[5] + m[10];
   // For a rotation matrix the trace is 4w^2 - 1, so here |w| is above 0.5 and dividing by it is
   // accurate. The identity has trace 3: s = 2, w = 1, k = 0.25.
   if (trace > 0.0f)
   {
      const F32 s = std::sqrt(trace + 1.0f);
      const F32 k = 0.5f / s;
      w = s * 0.5f;
      x = (m[6] - m[9]) * k;
      y = (m[8] - m[2]) * k;
      z = (m[1] - m[4]) * k;
      return *this;
   }

   // Here w may be zero, so the largest diagonal element picks the largest of x, y and z to divide
   // by. A half turn about X has the diagonal 1, -1, -1: i = 0, s = 2, x = 1.
   U32 i = 0;
   if (m[5] > m[0])
      i = 1;
   if (m[10] > m[i * 5])
      i = 2;
   const U32 j = (i + 1) % 3;
   const U32 k3 = (j + 1) % 3;
   // Indexing from x relies on x, y and z being declared in this order with nothing between them.
   F32* q = &x;
   const F32 s = std::sqrt(m[i * 5] - (m[k3 * 5] + m[j * 5]) + 1.0f);
   const F32 k = 0.5f / s;
   q[i] = s * 0.5f;
   q[j] = (m[i + j * 4] + m[j + i * 4]) * k;
   q[k3] = (m[i + k3 * 4] + m[i * 4 + k3]) * k;
   w = (m[j * 4 + k3] - m[j + k3 * 4]) * k;
   return *this;
}

MatrixF* QuaternionF::setMatrix(MatrixF* out) const
{
   // w plays no part in this test, so a zero quaternion also gives the identity.
   if (x * x + y * y + z * z < 1e-19f)
      out->identity();
   else
      MathKernel::quatToMatrix(x, y, z, w, out);
   return out;
}

QuaternionF& QuaternionF::normalize()
{
   const F32 l = len();
   if (l == 0.0f)
      return identity();
   const F32 inv = 1.0f / l;
   x *= inv;
   y *= inv;
   z *= inv;
   w *= inv;
   return *this;
}

QuaternionF& QuaternionF::inverse()
{
   const F32 n = x * x + y * y + z * z + w * w;
   // (0, 0, 0, 2) has n = 4 and f = 0.25, giving w = 0.5. A zero quaternion stays zero instead of
   // dividing by zero.
   const F32 f = (n == 1.0f || n == 0.0f) ? 1.0f : 1.0f / n;
   x = -x * f;
   y = -y * f;
   z = -z * f;
   w = w * f;
   return *this;
}

QuaternionF& QuaternionF::mul(const QuaternionF& a, const QuaternionF& b)
{
   const F32 rx = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
   const F32 ry = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
   const F32 rz = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
   const F32 rw = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
   return set(rx, ry, rz, rw);
}

QuaternionF& QuaternionF::square()
{
   // Taken before w is overwritten, because the vector part needs the old w.
   const F32 t = w * 2.0f;
   w = w * w - (x * x + y * y + z * z);
   x *= t;
   y *= t;
   z *= t;
   return *this;
}

Point3F& QuaternionF::mulP(const Point3F& p, Point3F* out) const
{
   QuaternionF inv = *this;
   inv.inverse();
   // The inverse divides by the squared length, so the length of this quaternion cancels out of
   // the result.
   const QuaternionF r = inv * QuaternionF(p.x, p.y, p.z, 0.0f) * *this;
   out->set(r.x, r.y, r.z);
   return *out;
}

namespace
{
   // The cosine between a and b and b's sign on the shorter arc.
   F32 shorterArc(const QuaternionF& a, const QuaternionF& b, QuaternionF& bNear)
   {
      F32 c = a.dot(b);
      bNear = b;
      // q and -q are the same rotation, so negating b changes only which way round the blend goes.
      if (c < 0.0f)
      {
         c = -c;
         bNear = -b;
      }
      return c;
   }
}

QuaternionF& QuaternionF::slerp(const QuaternionF& a, const QuaternionF& b, F32 t)
{
   QuaternionF bNear;
   const F32 c = shorterArc(a, b, bNear);
   F32 s0, s1;
   // Keeps acos below 1, where rounding could push c, and keeps sinW0 away from zero in the
   // divisions. Nearly equal rotations take the linear weights instead.
   if (1.0f - c > 0.00001f)
   {
      const F32 w0 = std::acos(c);
      const F32 sinW0 = std::sin(w0);
      s0 = std::sin((1.0f - t) * w0) / sinW0;
      s1 = std::sin(t * w0) / sinW0;
   }
   else
   {
      s0 = 1.0f - t;
      s1 = t;
   }
   const QuaternionF from = a;
   return set(s0 * from.x + s1 * bNear.x, s0 * from.y + s1 * bNear.y, s0 * from.z + s1 * bNear.z,
              s0 * from.w + s1 * bNear.w);
}

QuaternionF& QuaternionF::interpolate(const QuaternionF& a, const QuaternionF& b, F32 t)
{
   QuaternionF bNear;
   const F32 c = shorterArc(a, b, bNear);
   // Must come before the divisions by t. The result carries the sign of the shorter arc, so it
   // can be -b, the same rotation.
   if (t == 0.0f)
      return *this = bNear;
   const QuaternionF from = a;
   F32 s0, s1;
   if (1.0f - c > 0.00001f)
   {
      const F32 w0 = std::acos(c);
      const F32 sinW0 = std::sin(w0);
      // Extends the arc to the angle w0 / t from a. With w0 = 30 degrees and t = 0.5, s1 = 1.732
      // and s0 = 1, which puts the result 60 degrees from a.
      s1 = std::sin(w0 / t) / sinW0;
      s0 = std::sin((1.0f - t) * w0 / t) / sinW0;
   }
   else
   {
      s1 = 1.0f / t;
      s0 = (1.0f - t) / t;
   }
   return set(s1 * bNear.x - s0 * from.x, s1 * bNear.y - s0 * from.y, s1 * bNear.z - s0 * from.z,
              s1 * bNear.w - s0 * from.w);
}

AngAxisF& AngAxisF::set(const QuaternionF& q)
{
   // Rounding can leave |w| a hair above 1, where acos and the square root have no value.
   const F32 w = Math::clamp(q.w, -1.0f, 1.0f);
   angle = 2.0f * std::acos(w);
   // This is sin(angle / 2). It is zero at w = 1 or -1, where the vector part gives no direction
   // and any axis would do.
   const F32 s = std::sqrt(1.0f - w * w);
   if (s == 0.0f)
      axis.set(1.0f, 0.0f, 0.0f);
   else
      axis.set(q.x / s, q.y / s, q.z / s);
   return *this;
}

AngAxisF& AngAxisF::set(const MatrixF& m)
{
   return set(QuaternionF(m));
}

MatrixF* AngAxisF::setMatrix(MatrixF* out) const
{
   return QuaternionF(*this).setMatrix(out);
}
