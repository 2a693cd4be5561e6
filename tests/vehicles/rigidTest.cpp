// The rigid body alone: integration, impulses against a surface and between two bodies, inertia and
// energy against values worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "math/mathScalar.h"
#include "vehicles/rigid.h"

namespace rigidTest
{
   Rigid makeBody(F32 mass = 2.0f)
   {
      Rigid body;
      body.mass = mass;
      body.invMass = 1.0f / mass;
      body.setObjectInertia();
      return body;
   }

   void setSpin(Rigid& body, const Point3F& w)
   {
      // The sphere inertia is 0.4 m on every axis.
      body.angularMomentum = w * (0.4f * body.mass);
      body.updateVelocity();
   }

   TEST(RigidTest, WithoutSpinTheRotationStaysBitForBit)
   {
      Rigid body = makeBody();
      // A rotation slightly off unit length: a normalisation would change it.
      body.rotation.set(0.1f, 0.2f, 0.3f, 0.9f);
      body.updateInertialTensor();
      body.linearMomentum.set(2.0f, 0.0f, -4.0f);
      body.updateVelocity();
      const QuaternionF before = body.rotation;
      body.integrate(0.032f);
      EXPECT_EQ(std::memcmp(&before, &body.rotation, sizeof(before)), 0);
      EXPECT_FLOAT_EQ(body.position.x, 0.032f);
      EXPECT_FLOAT_EQ(body.position.z, -0.064f);
   }

   TEST(RigidTest, AnOffCentreSpinTurnsTheOriginAboutTheCentreWhichMovesStraight)
   {
      Rigid body = makeBody(1.0f);
      body.setCenterOfMass(Point3F(1.0f, 0.0f, 0.0f));
      body.linearMomentum.set(0.0f, 3.0f, 0.0f);
      const F32 w = 2.0f;
      setSpin(body, Point3F(0.0f, 0.0f, w));
      const F32 dt = 0.1f;
      const Point3F centre = body.worldCenterOfMass;
      body.integrate(dt);

      // The centre moves on its straight line; the origin sits one unit from it, turned by +w dt
      // about z (right-handed).
      EXPECT_NEAR(body.worldCenterOfMass.x, centre.x, 1e-6f);
      EXPECT_NEAR(body.worldCenterOfMass.y, centre.y + 3.0f * dt, 1e-6f);
      const Point3F d = body.position - body.worldCenterOfMass;
      EXPECT_NEAR(d.len(), 1.0f, 1e-5f);
      EXPECT_NEAR(d.x, -std::cos(w * dt), 1e-5f);
      EXPECT_NEAR(d.y, -std::sin(w * dt), 1e-5f);
      EXPECT_NEAR(d.z, 0.0f, 1e-6f);
   }

   TEST(RigidTest, ExplicitStepMovesWithTheOldVelocity)
   {
      Rigid body = makeBody(2.0f);
      body.force.set(0.0f, 0.0f, -40.0f);
      body.integrate(0.5f);
      EXPECT_EQ(body.position, Point3F(0.0f, 0.0f, 0.0f));
      EXPECT_FLOAT_EQ(body.linearVelocity.z, -10.0f);
      EXPECT_FLOAT_EQ(body.linearMomentum.z, -20.0f);
   }

   TEST(RigidTest, APointMovingAwayGetsNothingButWakesTheBody)
   {
      Rigid body = makeBody();
      body.linearMomentum.set(0.0f, 0.0f, 2.0f);
      body.updateVelocity();
      body.atRest = true;
      EXPECT_TRUE(body.resolveCollision(Point3F(0.0f, 0.0f, -0.5f), Point3F(0.0f, 0.0f, 1.0f)));
      EXPECT_FALSE(body.atRest);
      EXPECT_EQ(body.linearMomentum, Point3F(0.0f, 0.0f, 2.0f));
      EXPECT_EQ(body.angularMomentum, Point3F(0.0f, 0.0f, 0.0f));
   }

   TEST(RigidTest, FrictionZeroPushesAlongTheNormalAndLargeFrictionStopsTheSlide)
   {
      const Point3F normal(0.0f, 0.0f, 1.0f);
      {
         Rigid body = makeBody();
         body.friction = 0.0f;
         body.restitution = 0.5f;
         body.linearMomentum.set(4.0f, 2.0f, -6.0f);
         body.updateVelocity();
         body.resolveCollision(Point3F(0.0f, 0.0f, 0.0f), normal);
         EXPECT_EQ(body.linearMomentum.x, 4.0f);
         EXPECT_EQ(body.linearMomentum.y, 2.0f);
         EXPECT_FLOAT_EQ(body.linearMomentum.z, 3.0f); // -6 reflected at restitution 0.5
      }
      {
         // Hit below the centre: spin comes into it, and still the contact point stops sliding.
         Rigid body = makeBody();
         body.friction = 100.0f;
         body.restitution = 0.0f;
         body.linearMomentum.set(4.0f, -2.0f, -6.0f);
         body.updateVelocity();
         const Point3F point(0.0f, 0.0f, -1.0f);
         body.resolveCollision(point, normal);
         Point3F v;
         body.getVelocity(point - body.worldCenterOfMass, &v);
         EXPECT_NEAR(v.x, 0.0f, 1e-5f);
         EXPECT_NEAR(v.y, 0.0f, 1e-5f);
      }
   }

   TEST(RigidTest, RestingPointWithoutRestitutionGetsNoImpulse)
   {
      Rigid body = makeBody();
      body.restitution = 0.0f;
      body.friction = 1.0f;
      body.linearMomentum.set(3.0f, 0.0f, 0.0f); // sliding, but not into the surface
      body.updateVelocity();
      body.resolveCollision(Point3F(0.0f, 0.0f, -1.0f), Point3F(0.0f, 0.0f, 1.0f));
      EXPECT_EQ(body.linearMomentum, Point3F(3.0f, 0.0f, 0.0f));
      EXPECT_EQ(body.angularMomentum, Point3F(0.0f, 0.0f, 0.0f));
   }

   TEST(RigidTest, SetAtRestKeepsForcesAndPlace)
   {
      Rigid body = makeBody();
      body.position.set(1.0f, 2.0f, 3.0f);
      body.force.set(0.0f, 0.0f, -40.0f);
      body.turningMoment.set(1.0f, 0.0f, 0.0f);
      body.linearMomentum.set(1.0f, 1.0f, 1.0f);
      setSpin(body, Point3F(0.0f, 1.0f, 0.0f));
      body.setAtRest();
      EXPECT_TRUE(body.isAtRest());
      EXPECT_EQ(body.force, Point3F(0.0f, 0.0f, -40.0f));
      EXPECT_EQ(body.turningMoment, Point3F(1.0f, 0.0f, 0.0f));
      EXPECT_EQ(body.position, Point3F(1.0f, 2.0f, 3.0f));
      EXPECT_EQ(body.linearVelocity, Point3F(0.0f, 0.0f, 0.0f));
      EXPECT_EQ(body.angularVelocity, Point3F(0.0f, 0.0f, 0.0f));
      // Woken, the next step starts from rest: the old velocity does not move it.
      body.atRest = false;
      body.integrate(0.032f);
      EXPECT_EQ(body.position, Point3F(1.0f, 2.0f, 3.0f));
   }

   TEST(RigidTest, TwoBodiesKeepTheirMomentum)
   {
      Rigid a = makeBody(2.0f), b = makeBody(3.0f);
      a.restitution = 0.8f;
      b.restitution = 0.5f;
      b.position.set(1.0f, 0.0f, 0.3f);
      b.updateCenterOfMass();
      a.linearMomentum.set(8.0f, 1.0f, 0.0f);
      b.linearMomentum.set(-3.0f, 0.0f, 0.0f);
      a.updateVelocity();
      b.updateVelocity();
      const Point3F before = a.linearMomentum + b.linearMomentum;
      const Point3F point(0.5f, 0.0f, 0.2f);
      const Point3F normal(-1.0f, 0.0f, 0.0f); // from b towards a
      EXPECT_TRUE(a.resolveCollision(point, normal, &b));
      const Point3F after = a.linearMomentum + b.linearMomentum;
      EXPECT_NEAR(after.x, before.x, 1e-5f);
      EXPECT_NEAR(after.y, before.y, 1e-5f);
      EXPECT_NEAR(after.z, before.z, 1e-5f);
      // Now they separate: a second call does nothing.
      const Point3F aAfter = a.linearMomentum;
      EXPECT_FALSE(a.resolveCollision(point, normal, &b));
      EXPECT_EQ(a.linearMomentum, aAfter);
   }

   TEST(RigidTest, InertiaAndEnergyAgainstHandValues)
   {
      Rigid box;
      box.mass = 12.0f;
      box.invMass = 1.0f / 12.0f;
      box.setObjectInertia(Point3F(1.0f, 2.0f, 3.0f));
      // m / 12 (y^2 + z^2, x^2 + z^2, x^2 + y^2) = (13, 10, 5)
      EXPECT_FLOAT_EQ(box.objectInertia(0, 0), 13.0f);
      EXPECT_FLOAT_EQ(box.objectInertia(1, 1), 10.0f);
      EXPECT_FLOAT_EQ(box.objectInertia(2, 2), 5.0f);
      EXPECT_FLOAT_EQ(box.invObjectInertia(2, 2), 0.2f);

      // Turned a quarter about z: body x lies along world y.
      box.rotation = QuaternionF(AngAxisF(Point3F(0.0f, 0.0f, 1.0f), M_PI_F * 0.5f));
      box.updateInertialTensor();
      box.linearMomentum.set(0.0f, 24.0f, 0.0f); // velocity 2
      box.angularMomentum.set(0.0f, 13.0f, 0.0f);
      box.updateVelocity();
      // About world y, which is body x: w = 13 / 13 = 1.
      EXPECT_NEAR(box.angularVelocity.y, 1.0f, 1e-5f);
      // 0.5 (12 * 4 + 13 * 1) = 30.5
      EXPECT_NEAR(box.getKineticEnergy(), 30.5f, 1e-4f);

      Rigid sphere = makeBody(5.0f);
      EXPECT_FLOAT_EQ(sphere.objectInertia(1, 1), 2.0f);
   }

   TEST(RigidTest, TranslatingTheCentreSquaresEachElement)
   {
      Rigid body = makeBody(2.0f); // 0.8 on the diagonal
      body.translateCenterOfMass(Point3F(0.0f, 0.0f, 0.0f), Point3F(1.0f, 0.0f, 0.0f));
      // The skew matrix of (1, 0, 0) holds -1 at (1, 2) and 1 at (2, 1): those elements lose m.
      EXPECT_FLOAT_EQ(body.objectInertia(0, 0), 0.8f);
      EXPECT_FLOAT_EQ(body.objectInertia(1, 2), -2.0f);
      EXPECT_FLOAT_EQ(body.objectInertia(2, 1), -2.0f);
      EXPECT_FLOAT_EQ(body.objectInertia(1, 1), 0.8f);
   }
}
