// The rigid body's integration and impulses.
#include "vehicles/rigid.h"

#include <cmath>

// Moves a rigid body through time and changes its motion on impact. The momenta are the primary
// state: forces and impulses add to them, and the velocities are derived from them through the
// inverse mass and the world-space inverse inertia. integrate reads force and turningMoment
// without resetting them, so they must be cleared before the next sub-step's are summed. Both
// collision forms end in applyImpulse, which relies on invWorldInertia matching the current
// rotation.
void Rigid::clearForces()
{
   force.set(0.0f, 0.0f, 0.0f);
   turningMoment.set(0.0f, 0.0f, 0.0f);
}

void Rigid::integrate(F32 dt)
{
   const F32 w = angularVelocity.len();
   // Exactly zero skips the step, so a body without spin keeps its rotation bit for bit.
   if (w != 0.0f)
   {
      // The half angle is negative because mulP turns by q^-1 * v * q: the body then turns by +w dt
      // about the spin axis, right-handed.
      const F32 h = -0.5f * w * dt;
      // Dividing by w here makes the axis unit length and scales it by the sine in one go. With w
      // = 2 and dt = 0.1, h is -0.1 and the vector part gets length 0.0998.
      const F32 s = std::sin(h) / w;
      const QuaternionF dq(angularVelocity.x * s, angularVelocity.y * s, angularVelocity.z * s, std::cos(h));
      const QuaternionF old = rotation;
      rotation.mul(old, dq);
      // Rounding in the repeated products would otherwise let the quaternion drift from unit
      // length.
      rotation.normalize();
      // The origin turns about the centre of mass of the previous step.
      const Point3F d = position - worldCenterOfMass;
      Point3F turned;
      dq.mulP(d, &turned);
      position = turned + worldCenterOfMass;
   }
   angularMomentum += turningMoment * dt;
   // Still the old velocity: from rest with mass 1, force 10 and dt 0.1, the first step leaves the
   // position alone and ends at speed 1, and the second moves it by 0.1.
   position += linearVelocity * dt;
   linearMomentum += force * dt;
   linearVelocity = linearMomentum * invMass;
   // The order matters: the tensor follows the new rotation, the spin is derived from that tensor,
   // and the centre of mass needs the final position. Spin can change here without any turning
   // moment, as the inertia turns with the body.
   updateInertialTensor();
   updateVelocity();
   updateCenterOfMass();
}

// Multiplying by the rotation on the left and its transpose on the right carries the object-space
// inverse into world axes, so it has to be redone whenever rotation or invObjectInertia changes.
void Rigid::updateInertialTensor()
{
   MatrixF r;
   rotation.setMatrix(&r);
   MatrixF rt = r;
   rt.transpose();
   invWorldInertia.mul(r, invObjectInertia);
   invWorldInertia.mul(rt);
}

void Rigid::updateVelocity()
{
   linearVelocity = linearMomentum * invMass;
   invWorldInertia.mulV(angularMomentum, &angularVelocity);
}

void Rigid::updateCenterOfMass()
{
   rotation.mulP(centerOfMass, &worldCenterOfMass);
   worldCenterOfMass += position;
}

void Rigid::applyImpulse(const Point3F& r, const Point3F& impulse)
{
   // A sleeping body has to wake, or the new momentum would not be integrated.
   atRest = false;
   linearMomentum += impulse;
   linearVelocity = linearMomentum * invMass;
   angularMomentum += mCross(r, impulse);
   invWorldInertia.mulV(angularMomentum, &angularVelocity);
}

// The normal must be unit length. The bounce impulse stops the approach and adds the restitution
// share: mass 2 hitting centrally at speed 5 with restitution 0.2 gives j = 5 * 1.2 * 2 = 12, so
// it leaves at speed 1. Friction is then added against the slide.
bool Rigid::resolveCollision(const Point3F& point, const Point3F& normal)
{
   atRest = false;
   Point3F r, v;
   getOriginVector(point, &r);
   getVelocity(r, &v);
   const F32 n = -mDot(v, normal);
   // n is the approach speed, so a negative one means the point is already leaving and gets no
   // impulse.
   if (n < 0.0f)
      return true;

   const F32 j = n * (1.0f + restitution) * getZeroImpulse(r, normal);
   Point3F impulse = normal * j;

   // Removing the normal part of the velocity leaves the slide along the surface.
   Point3F u = v + normal * n;
   const F32 ul = u.len();
   if (ul != 0.0f)
   {
      u = -u / ul;
      F32 k = ul * getZeroImpulse(r, u);
      // Friction may at most stop the slide, and no more than its share of the bounce impulse.
      // With j = 12 and friction 0.5 the cap is 6, so a slide needing 20 is slowed but not
      // stopped.
      const F32 cap = j * friction;
      if (k > cap)
         k = cap;
      impulse += u * k;
   }
   applyImpulse(r, impulse);
   return true;
}

// The normal points from other towards this body, so a negative nv means approach. Two bodies of
// mass 1 and restitution 0.5 meeting centrally at speed 4 give j = 4 * 1.25 = 5 and d = 2. Each
// takes 2.5, and they part at speed 1.
bool Rigid::resolveCollision(const Point3F& point, const Point3F& normal, Rigid* other)
{
   // Cleared before the separation test, so this body wakes even when the answer is false; other
   // wakes only through applyImpulse.
   atRest = false;
   Point3F ra, rb, va, vb;
   getOriginVector(point, &ra);
   getVelocity(ra, &va);
   other->getOriginVector(point, &rb);
   other->getVelocity(rb, &vb);
   const F32 nv = mDot(va, normal) - mDot(vb, normal);
   if (nv > 0.0f)
      return false;

   const F32 j = -nv * (1.0f + restitution * other->restitution);
   Point3F ta, tb;
   invWorldInertia.mulV(mCross(ra, normal), &ta);
   other->invWorldInertia.mulV(mCross(rb, normal), &tb);
   const Point3F ca = mCross(ta, ra);
   const Point3F cb = mCross(tb, rb);
   const F32 d = invMass + other->invMass + mDot(normal, ca + cb);
   const Point3F impulse = normal * (j / d);
   applyImpulse(ra, impulse);
   other->applyImpulse(rb, -impulse);
   return true;
}

// The cross products add the yielding by rotation to that by translation. A push through the
// centre has no lever and returns the plain mass; an off-centre one returns less.
F32 Rigid::getZeroImpulse(const Point3F& r, const Point3F& n) const
{
   Point3F a;
   invWorldInertia.mulV(mCross(r, n), &a);
   return 1.0f / (invMass + mDot(mCross(a, r), n));
}

F32 Rigid::getKineticEnergy() const
{
   QuaternionF inv = rotation;
   // The inverse rotation brings the spin into object axes, where the inertia is held.
   inv.inverse();
   Point3F w;
   inv.mulP(angularVelocity, &w);
   // Dividing by the inverse's diagonal stands for multiplying by the principal moments.
   return 0.5f * (mass * linearVelocity.lenSquared() + w.x * w.x / invObjectInertia(0, 0) +
                  w.y * w.y / invObjectInertia(1, 1) + w.z * w.z / invObjectInertia(2, 2));
}

void Rigid::setCenterOfMass(const Point3F& center)
{
   centerOfMass = center;
   updateCenterOfMass();
}

namespace
{
   /// The 3x3 matrix of the cross product with `v` (row-major).
   void skew(const Point3F& v, F32 out[3][3])
   {
      // Row 0 times a vector w gives v.y * w.z - v.z * w.y, the x component of v cross w.
      out[0][0] = 0.0f;
      out[0][1] = -v.z;
      out[0][2] = v.y;
      out[1][0] = v.z;
      out[1][1] = 0.0f;
      out[1][2] = -v.x;
      out[2][0] = -v.y;
      out[2][1] = v.x;
      out[2][2] = 0.0f;
   }
}

void Rigid::translateCenterOfMass(const Point3F& oldCenter, const Point3F& newCenter)
{
   F32 o[3][3], n[3][3];
   skew(oldCenter, o);
   skew(newCenter, n);
   for (U32 row = 0; row < 3; row++)
      for (U32 col = 0; col < 3; col++)
         objectInertia(row, col) += mass * (o[row][col] * o[row][col] - n[row][col] * n[row][col]);
   objectInertia(1, 0) = objectInertia(0, 1);
   objectInertia(2, 0) = objectInertia(0, 2);
   objectInertia(2, 1) = objectInertia(1, 2);
}

void Rigid::getTransform(MatrixF* mat) const
{
   rotation.setMatrix(mat);
   mat->setColumn(3, position);
}

// invWorldInertia still belongs to the old rotation afterwards; updateInertialTensor brings it up
// to date.
void Rigid::setTransform(const MatrixF& mat)
{
   rotation.set(mat);
   position = mat.getPosition();
   updateCenterOfMass();
}

// Each axis takes the two extents across it: mass 12 and size (1, 2, 3) give 13, 10 and 5. The
// inverse must be made before the world tensor, which is built from it.
void Rigid::setObjectInertia(const Point3F& size)
{
   objectInertia.identity();
   const F32 k = mass / 12.0f;
   objectInertia(0, 0) = k * (size.y * size.y + size.z * size.z);
   objectInertia(1, 1) = k * (size.x * size.x + size.z * size.z);
   objectInertia(2, 2) = k * (size.x * size.x + size.y * size.y);
   invertObjectInertia();
   updateInertialTensor();
}

void Rigid::setObjectInertia()
{
   objectInertia.identity();
   const F32 k = 0.4f * mass;
   objectInertia(0, 0) = k;
   objectInertia(1, 1) = k;
   objectInertia(2, 2) = k;
   invertObjectInertia();
   updateInertialTensor();
}

void Rigid::invertObjectInertia()
{
   // Copied first because the inversion works in place, and objectInertia must survive it.
   invObjectInertia = objectInertia;
   invObjectInertia.fullInverse();
}

void Rigid::setAtRest()
{
   atRest = true;
   linearVelocity.set(0.0f, 0.0f, 0.0f);
   // The momenta must go too, since the next impulse derives the velocities from them and would
   // bring the old motion back.
   linearMomentum.set(0.0f, 0.0f, 0.0f);
   angularVelocity.set(0.0f, 0.0f, 0.0f);
   angularMomentum.set(0.0f, 0.0f, 0.0f);
}
