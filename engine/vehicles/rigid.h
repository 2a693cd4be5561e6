// The rigid-body state that vehicles and rigid shapes hold by value: integration and impulses.
#pragma once

#include "math/matrixF.h"
#include "math/point.h"
#include "math/quaternionF.h"

/// A body with mass and inertia. No virtual functions, no allocation, no knowledge of the world:
/// the owner finds contacts and adds its forces; the body integrates and takes impulses.
///
/// Invariants after every operation that changes what they follow from:
///  - linearVelocity = linearMomentum * invMass, angularVelocity = invWorldInertia * angularMomentum;
///  - invWorldInertia = R * invObjectInertia * R^T, R the matrix of rotation;
///  - worldCenterOfMass = rotation applied to centerOfMass, plus position.
class Rigid
{
public:
   Point3F force = Point3F(0.0f);          ///< accumulated over the current sub-step
   Point3F turningMoment = Point3F(0.0f);  ///< accumulated over the current sub-step
   Point3F linearVelocity = Point3F(0.0f); ///< of the centre of mass
   Point3F position = Point3F(0.0f);       ///< the owner's origin, not the centre of mass
   Point3F linearMomentum = Point3F(0.0f);
   Point3F angularVelocity = Point3F(0.0f); ///< radians per second, world axes
   QuaternionF rotation = QuaternionF(0.0f, 0.0f, 0.0f, 1.0f);
   Point3F angularMomentum = Point3F(0.0f);
   MatrixF objectInertia = MatrixF(true); ///< set by a setObjectInertia form before use
   MatrixF invObjectInertia = MatrixF(true);
   MatrixF invWorldInertia = MatrixF(true);
   Point3F centerOfMass = Point3F(0.0f); ///< object space
   Point3F worldCenterOfMass = Point3F(0.0f);
   F32 mass = 1.0f;
   F32 invMass = 1.0f; ///< the owner sets it with mass
   F32 restitution = 0.3f;
   F32 friction = 0.5f;
   bool atRest = false; ///< put to sleep by the owner; integration is skipped while set

   Rigid() = default;

   void clearForces();
   /// One explicit step: the position moves with the velocity from before this step's forces.
   void integrate(F32 dt);

   void updateInertialTensor();
   void updateVelocity();
   void updateCenterOfMass();

   /// An impulse at offset `r` from the world centre of mass.
   void applyImpulse(const Point3F& r, const Point3F& impulse);
   /// An impact at `point` against an immovable surface with `normal`, friction included. Always true.
   bool resolveCollision(const Point3F& point, const Point3F& normal);
   /// An impact between this body and `other`, without friction; false when they separate.
   bool resolveCollision(const Point3F& point, const Point3F& normal, Rigid* other);
   /// The impulse along `n` at `r` that cancels a unit velocity along `n`.
   F32 getZeroImpulse(const Point3F& r, const Point3F& n) const;
   F32 getKineticEnergy() const;
   void getOriginVector(const Point3F& point, Point3F* r) const { *r = point - worldCenterOfMass; }
   /// An impulse at a point of the world.
   void applyImpulseAt(const Point3F& point, const Point3F& impulse)
   {
      applyImpulse(point - worldCenterOfMass, impulse);
   }
   /// The velocity of the body point at offset `r` from the world centre of mass.
   void getVelocity(const Point3F& r, Point3F* v) const { *v = mCross(angularVelocity, r) + linearVelocity; }

   void setCenterOfMass(const Point3F& center);
   /// Moves the inertia from one centre to another (the parallel-axis change); the centre itself
   /// and the inverse stay as they are.
   void translateCenterOfMass(const Point3F& oldCenter, const Point3F& newCenter);

   void getTransform(MatrixF* mat) const;
   /// Rotation and position from `mat`; the inertia and velocities are left for the caller.
   void setTransform(const MatrixF& mat);

   /// A box of full size `size` with the current mass.
   void setObjectInertia(const Point3F& size);
   /// A solid sphere of radius 1 with the current mass.
   void setObjectInertia();
   void invertObjectInertia();

   bool isAtRest() const { return atRest; }
   /// Asleep with no velocity or momentum; position, rotation and the forces stay.
   void setAtRest();
};
