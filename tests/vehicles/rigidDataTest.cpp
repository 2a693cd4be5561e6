// The rigid shape and vehicle datablocks: their checks with the warnings, the wire read back, and what
// a hostile server may send refused or clamped.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/bitStream.h"
#include "sim/netConnection.h"
#include "vehicleTestWorld.h"

namespace rigidDataTest
{
   using namespace vehicleTestWorld;

   // Fixture for checks of a datablock alone: a test fills the fields, sends them through the
   // buffer or straight into preload, then reads back both the fields and the console text
   // gathered in `output`.
   class RigidDataTest : public VehicleWorld
   {
   protected:
      std::vector<U8> buffer = std::vector<U8>(4096);

      // Packs `from` and unpacks the same bytes into `to`. The reading stream is only as long as
      // what was written, so an unpackData that reads well past what packData wrote makes isValid
      // false. Neither object is registered or preloaded here, so a test sees what the wire alone
      // does and calls preload itself when it wants the checks as well.
      template <class T> bool roundTrip(T& from, T& to)
      {
         BitStream out(buffer.data(), S32(buffer.size()));
         from.packData(&out);
         BitStream in(buffer.data(), S32(out.getPosition()));
         to.unpackData(&in);
         return in.isValid();
      }

      // Searches all the text gathered since the last output.clear(), so a loop that expects
      // silence in one case must clear before it, or an earlier case's warning would still be
      // found.
      bool saw(const char* text) const { return output.all().find(text) != std::string::npos; }
   };

   // The bound itself still warns: 0.01 stays 0.01 and is reported, while 0.02 passes in silence.
   // An infinite drag has no upper limit to meet and is kept without a word.
   TEST_F(RigidDataTest, DragForceIsAtLeastAHundredth)
   {
      struct Case
      {
         F32 given, kept;
         bool warned;
      };
      const F32 infinite = std::numeric_limits<F32>::infinity();
      for (const Case c : { Case{ 0.0f, 0.01f, true }, Case{ 0.01f, 0.01f, true }, Case{ 0.02f, 0.02f, false },
                            Case{ infinite, infinite, false } })
      {
         SCOPED_TRACE(c.given);
         output.clear();
         RigidShapeData* data = new RigidShapeData;
         data->dragForce = c.given;
         // The checks run while the datablock is added, so the field has to be set before this
         // call and the corrected value can be read straight after it.
         addDataBlock(data);
         EXPECT_EQ(data->dragForce, c.kept);
         EXPECT_EQ(saw("RigidShapeData::preload: dragForce must be at least 0.01"), c.warned);
      }
   }

   // Both ends belong to the range: 0 and 1 pass silently, while -0.5 is raised to 0 and 1.5
   // lowered to 1, each with the warning.
   TEST_F(RigidDataTest, VertFactorStaysWithinZeroAndOne)
   {
      struct Case
      {
         F32 given, kept;
         bool warned;
      };
      for (const Case c : { Case{ -0.5f, 0.0f, true }, Case{ 0.0f, 0.0f, false }, Case{ 1.0f, 1.0f, false },
                            Case{ 1.5f, 1.0f, true } })
      {
         SCOPED_TRACE(c.given);
         output.clear();
         RigidShapeData* data = new RigidShapeData;
         // Above the 0.01 minimum, so the drag check has nothing to correct or report here.
         data->dragForce = 0.5f;
         data->vertFactor = c.given;
         addDataBlock(data);
         EXPECT_EQ(data->vertFactor, c.kept);
         EXPECT_EQ(saw("RigidShapeData::preload: vert factor must be [0, 1]"), c.warned);
      }
   }

   TEST_F(RigidDataTest, TheCentreOfMassIsTheOriginAndIsSentSo)
   {
      RigidShapeData from;
      from.massCenter.set(1.0f, 2.0f, 3.0f);
      from.massBox.set(4.0f, 5.0f, 6.0f);
      from.integration = 4;
      RigidShapeData to;
      // A value that is neither the one sent nor the origin: ending at (0, 0, 0) shows that
      // unpacking writes the centre rather than leaving it alone.
      to.massCenter.set(7.0f, 7.0f, 7.0f);
      ASSERT_TRUE(roundTrip(from, to));
      EXPECT_EQ(to.massCenter, Point3F(0, 0, 0));
      EXPECT_EQ(to.massBox, Point3F(4, 5, 6));
      EXPECT_EQ(to.integration, 4);
      char error[256] = "";
      from.dragForce = 0.5f;
      // Passing true preloads as the server does. The sending side must end with the same centre
      // as the receiver, or the two would turn the body about different points.
      ASSERT_TRUE(from.preload(true, error));
      EXPECT_EQ(from.massCenter, Point3F(0, 0, 0));
   }

   TEST_F(RigidDataTest, ASplashIdNamingNoEmitterIsReportedAndLoadingGoesOn)
   {
      RigidShapeData* other = makeCrateData();
      RigidShapeData from;
      // A real id of the wrong kind: `other` is crate data, so the number names an existing
      // datablock that is not an emitter.
      from.splashEmitterIDList[1] = S32(other->getId());
      RigidShapeData to;
      ASSERT_TRUE(roundTrip(from, to));
      EXPECT_EQ(to.splashEmitterIDList[1], S32(other->getId()));
      char error[256] = "";
      // The id is turned into a pointer in preload, not while unpacking. A failed match leaves
      // that slot null and logs a message, but preload still returns true.
      EXPECT_TRUE(to.preload(false, error));
      EXPECT_EQ(to.splashEmitterList[1], nullptr);
      EXPECT_TRUE(saw("RigidShapeData::preload Invalid packet, bad datablockId(splashEmitter)"));
   }

   TEST_F(RigidDataTest, AHostileSubStepCountIsTakenAsSentAndBoundedWhereItRuns)
   {
      for (const S32 sent : { -1, 1000 })
      {
         SCOPED_TRACE(sent);
         RigidShapeData shapeFrom, shapeTo;
         shapeFrom.integration = sent;
         ASSERT_TRUE(roundTrip(shapeFrom, shapeTo));
         char error[256] = "";
         ASSERT_TRUE(shapeTo.preload(false, error));
         EXPECT_EQ(shapeTo.integration, sent);
         // A negative count runs no sub-step; a client runs at most 32, its server all it holds.
         EXPECT_EQ(shapeTo.subSteps(true), sent < 0 ? sent : 32);
         EXPECT_EQ(shapeTo.subSteps(false), sent);
         VehicleData vehicleFrom, vehicleTo;
         vehicleFrom.integration = sent;
         // This count is a float field, so -1 and 1000 travel as -1.0 and 1000.0.
         vehicleFrom.numDmgEmitterAreas = F32(sent);
         ASSERT_TRUE(roundTrip(vehicleFrom, vehicleTo));
         ASSERT_TRUE(vehicleTo.preload(false, error));
         EXPECT_EQ(vehicleTo.integration, sent);
         EXPECT_EQ(vehicleTo.subSteps(true), sent < 0 ? sent : 32);
         EXPECT_EQ(vehicleTo.numDmgEmitterAreas, F32(sent));
         // The output is not cleared between the two passes, so the second one also covers the
         // first.
         EXPECT_FALSE(saw("numDmgEmitterAreas")) << "nothing said";
      }
   }

   TEST_F(RigidDataTest, MassAndTolerancesThatWouldBreakThePhysicsAreRefused)
   {
      VehicleData from, to;
      from.mass = 0.0f;
      from.contactTol = 0.0f;
      from.collisionTol = std::numeric_limits<F32>::infinity();
      from.maxSteeringAngle = std::numeric_limits<F32>::quiet_NaN();
      ASSERT_TRUE(roundTrip(from, to));
      char error[256] = "";
      ASSERT_TRUE(to.preload(false, error));
      EXPECT_EQ(to.mass, 0.0f) << "kept as sent; the body holds it";
      // Kept as sent; the physics takes 0.1 for an endless one.
      EXPECT_EQ(to.collisionTol, std::numeric_limits<F32>::infinity());
      // The replacement is made in the tuning handed to the physics; the datablock's own field
      // stays infinite.
      EXPECT_EQ(to.getTuning().collisionTol, 0.1f);
      // A limit of no number is kept: only the AI's min would turn it into NaN, and holds it there.
      EXPECT_TRUE(std::isnan(to.maxSteeringAngle));
      // Any number is a tolerance or a steering limit: 0 and below only change which contacts
      // count and how far the wheels turn.
      EXPECT_EQ(to.contactTol, 0.0f);
      // Only an endless collision tolerance is held: one that is no number or endlessly below 0, and
      // a contact tolerance of no number, find no contacts.
      VehicleData loose;
      // This datablock is neither sent nor preloaded, since getTuning works from the fields as
      // they stand.
      loose.contactTol = std::numeric_limits<F32>::quiet_NaN();
      for (F32 tol : { std::numeric_limits<F32>::quiet_NaN(), -std::numeric_limits<F32>::infinity() })
      {
         loose.collisionTol = tol;
         const RigidObjectTuning tuning = loose.getTuning();
         EXPECT_EQ(std::isnan(tuning.collisionTol), std::isnan(tol)) << tol;
         // NaN never equals itself, so it passes by the first half; negative infinity must come
         // through equal.
         EXPECT_TRUE(std::isnan(tol) || tuning.collisionTol == tol) << tol;
         EXPECT_TRUE(std::isnan(tuning.contactTol));
      }
      // Corrected silently.
      EXPECT_FALSE(saw("mass must be positive"));
      EXPECT_FALSE(saw("must be a number"));
      // From here on, only messages about the negative and zero values below can be found.
      output.clear();
      VehicleData numbers, kept;
      numbers.contactTol = -1.0f;
      numbers.collisionTol = 0.0f;
      numbers.maxSteeringAngle = -0.5f;
      numbers.mass = -2.0f;
      ASSERT_TRUE(roundTrip(numbers, kept));
      ASSERT_TRUE(kept.preload(false, error));
      EXPECT_EQ(kept.contactTol, -1.0f);
      EXPECT_EQ(kept.collisionTol, 0.0f);
      EXPECT_EQ(kept.maxSteeringAngle, -0.5f);
      EXPECT_EQ(kept.mass, -2.0f) << "only a zero mass divides by zero";
      EXPECT_FALSE(saw("must be positive"));
      EXPECT_FALSE(saw("must be 0 or more"));
   }

   TEST_F(RigidDataTest, AMassTheBodyCannotDivideByIsKeptAndTheBodyTakesOne)
   {
      // The datablock keeps the mass it was sent; a body set up from 0, a mass one over which
      // overflows, or one that is not finite takes 1 (the inverse mass would be endless, the place no
      // number within a tick), any other number as it is.
      constexpr F32 inf = std::numeric_limits<F32>::infinity();
      // Each row pairs the mass sent with the mass the body must end up with. For 1e-40 the
      // inverse would be 1e40, beyond the largest F32 of about 3.4e38, so the body takes 1; 0.01
      // gives an inverse of 100 and is used as it is.
      const struct
      {
         F32 mass;
         F32 body;
      } cases[] = {
         { 0.0f, 1.0f },
         { -0.0f, 1.0f },
         { inf, 1.0f },
         { -inf, 1.0f },
         { std::numeric_limits<F32>::quiet_NaN(), 1.0f },
         { 1e-40f, 1.0f },
         { -1e-40f, 1.0f },
         { -2.0f, -2.0f },
         { 0.01f, 0.01f },
      };
      for (const auto& c : cases)
      {
         SCOPED_TRACE(testing::Message() << "mass " << c.mass);
         RigidShapeData from, to;
         from.mass = c.mass;
         ASSERT_TRUE(roundTrip(from, to));
         char error[256] = "";
         ASSERT_TRUE(to.preload(false, error));
         // The second half accepts NaN, which fails any equality test. The sign of -0.0 is not
         // checked, as it compares equal to 0.
         EXPECT_TRUE(to.mass == c.mass || (std::isnan(to.mass) && std::isnan(c.mass)));
         Rigid body;
         to.setUpBody(body, to.mass);
         EXPECT_EQ(body.mass, c.body);
         // The inverse must follow the mass the body took, not the one sent: -2 gives -0.5, and
         // each replaced mass gives 1.
         EXPECT_EQ(body.invMass, 1.0f / c.body);
      }
   }

   // Unlike the plain rigid shape's, a vehicle's centre of mass does travel. The numbers chosen
   // are exact in binary, so they can be compared without a tolerance.
   TEST_F(RigidDataTest, TheVehicleDatablockReadsBackWhatItWrote)
   {
      VehicleData from, to;
      from.jetForce = 321.0f;
      from.massCenter.set(0.0f, 0.5f, -0.25f);
      from.integration = 6;
      from.cameraRoll = false;
      from.damageEmitterOffset[1].set(1.0f, 2.0f, 3.0f);
      from.damageLevelTolerance[1] = 0.75f;
      from.numDmgEmitterAreas = 2.0f;
      from.collDamageMultiplier = 0.25f;
      from.maxSteeringAngle = 0.5f;
      ASSERT_TRUE(roundTrip(from, to));
      EXPECT_EQ(to.jetForce, 321.0f);
      EXPECT_EQ(to.massCenter, Point3F(0.0f, 0.5f, -0.25f));
      EXPECT_EQ(to.integration, 6);
      EXPECT_FALSE(to.cameraRoll);
      EXPECT_EQ(to.damageEmitterOffset[1], Point3F(1, 2, 3));
      EXPECT_EQ(to.damageLevelTolerance[1], 0.75f);
      EXPECT_EQ(to.collDamageMultiplier, 0.25f);
      EXPECT_EQ(to.maxSteeringAngle, 0.5f);
   }

   TEST_F(RigidDataTest, AStateOfNoNumberOrNoRotationIsTakenAsSent)
   {
      std::vector<U8> bytes(256);
      const F32 nan = std::numeric_limits<F32>::quiet_NaN();
      const F32 inf = std::numeric_limits<F32>::infinity();
      // Neither rotation can be brought to unit length: the first has length 0, the second a NaN
      // component.
      for (const QuaternionF q : { QuaternionF(0, 0, 0, 0), QuaternionF(nan, 0, 0, 1) })
      {
         Rigid sent;
         sent.position.set(1, 2, 3);
         sent.rotation = q;
         sent.linearMomentum.set(inf, 0, nan);
         BitStream out(bytes.data(), S32(bytes.size()));
         RigidObject::writeFullState(&out, sent);
         BitStream in(bytes.data(), S32(out.getPosition()));
         Rigid read;
         // Differs from the position sent, so the check below proves that it was read.
         read.position.set(5, 5, 5);
         ASSERT_TRUE(RigidObject::readFullState(&in, &read));
         EXPECT_EQ(read.position, Point3F(1, 2, 3));
         EXPECT_EQ(read.rotation.w, q.w);
         EXPECT_EQ(std::isnan(read.rotation.x), std::isnan(q.x));
         EXPECT_EQ(read.linearMomentum.x, inf);
         EXPECT_TRUE(std::isnan(read.linearMomentum.z));
      }
      {
         // A stream cut short is still refused, leaving the state as it was.
         BitStream out(bytes.data(), S32(bytes.size()));
         RigidObject::writeState(&out, Rigid());
         // Offers only the first 4 bytes of the state just written, so the read runs out partway.
         // The position must then still be (5, 5, 5), which means nothing is stored until the
         // whole state has been read.
         BitStream cut(bytes.data(), 4);
         Rigid read;
         read.position.set(5, 5, 5);
         EXPECT_FALSE(RigidObject::readState(&cut, &read));
         EXPECT_EQ(read.position, Point3F(5, 5, 5));
      }
      // A rotation off unit length is normalised.
      Rigid sent;
      // Length 2 about z, so dividing by the length gives z = 1.
      sent.rotation.set(0.0f, 0.0f, 2.0f, 0.0f);
      BitStream out(bytes.data(), S32(bytes.size()));
      RigidObject::writeFullState(&out, sent);
      BitStream in(bytes.data(), S32(out.getPosition()));
      Rigid read;
      ASSERT_TRUE(RigidObject::readFullState(&in, &read));
      EXPECT_FLOAT_EQ(read.rotation.z, 1.0f);
   }
}
