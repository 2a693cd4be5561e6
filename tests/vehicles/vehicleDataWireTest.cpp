// The vehicle and flying vehicle datablocks' wire forms, bit for bit against bits put down by hand in its listed order;
// what a client holds of a hovercraft's.
#include <cmath>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "audio/audioDataBlocks.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"
#include "support/capturedOutput.h"
#include "vehicles/flyingVehicle.h"
#include "vehicles/hoverVehicle.h"
#include "vehicles/vehicle.h"
#include "vehicles/wheeledVehicle.h"
#include "support/handBits.h"

namespace
{
   // The real packData fills one stream while a second is put down by hand, value by value, and
   // the two must agree in length and bytes. The packed stream is then read back into a fresh
   // datablock, so the writer is held to the listed order and the reader to the writer.
   TEST(VehicleDataWireTest, WireFormIsTheListedOrderBitForBit)
   {
      VehicleData sent;
      // Each float a value of its own, so that two swapped fields show; in the wire order.
      F32* const floats[] = {
         &sent.bodyRestitution,
         &sent.bodyFriction,
         &sent.minImpactSpeed,
         &sent.softImpactSpeed,
         &sent.hardImpactSpeed,
         &sent.minRollSpeed,
         &sent.maxSteeringAngle,
         &sent.maxDrag,
         &sent.minDrag,
         &sent.collisionTol,
         &sent.contactTol,
         &sent.massCenter.x,
         &sent.massCenter.y,
         &sent.massCenter.z,
         &sent.massBox.x,
         &sent.massBox.y,
         &sent.massBox.z,
         &sent.jetForce,
         &sent.jetEnergyDrain,
         &sent.minJetEnergy,
         &sent.cameraLag,
         &sent.cameraDecay,
         &sent.cameraOffset,
         &sent.triggerDustHeight,
         &sent.dustHeight,
         &sent.exitSplashSoundVelocity,
         &sent.softSplashSoundVelocity,
         &sent.mediumSplashSoundVelocity,
         &sent.hardSplashSoundVelocity,
         &sent.damageEmitterOffset[0].x,
         &sent.damageEmitterOffset[0].y,
         &sent.damageEmitterOffset[0].z,
         &sent.damageEmitterOffset[1].x,
         &sent.damageEmitterOffset[1].y,
         &sent.damageEmitterOffset[1].z,
         &sent.damageLevelTolerance[0],
         &sent.damageLevelTolerance[1],
         &sent.splashFreqMod,
         &sent.splashVelEpsilon,
         &sent.collDamageThresholdVel,
         &sent.collDamageMultiplier,
      };
      // Steps of a quarter starting at 0.75: bodyRestitution gets 0.75, bodyFriction 1.0, and the
      // last of the 41, collDamageMultiplier, 10.75. All are exact in binary, so the == checks at
      // the end need no tolerance.
      F32 next = 0.5f;
      for (F32* field : floats)
         *field = (next += 0.25f);
      sent.integration = 3;
      sent.cameraRoll = false;
      // This is a float too, but it stays out of the table: floatsFrom stops at dustHeight, this
      // value is written on its own, and the walk resumes at exitSplashSoundVelocity.
      sent.numDmgEmitterAreas = 2.0f;
      // References travel as ids, so these objects need nothing but an id. Each id differs from
      // the others, which makes a swapped reference visible.
      AudioProfile soft, exit, wake;
      soft.setId(3);
      exit.setId(40);
      wake.setId(1026);
      sent.softImpactSound = &soft;
      sent.waterSound[RigidBodyData::ExitWater] = &exit;
      sent.waterSound[RigidBodyData::Wake] = &wake;
      ParticleEmitterData dust, smoke, froth;
      dust.setId(100);
      smoke.setId(101);
      froth.setId(102);
      sent.dustEmitter = &dust;
      // The last damage slot and the first splash slot are neighbours on the wire. Filling both
      // pins the place where one list ends and the next begins.
      sent.damageEmitterList[2] = &smoke;
      sent.splashEmitterList[0] = &froth;

      // Both buffers start as zeroes, so memcmp cannot fail on leftover memory that neither stream
      // wrote.
      std::vector<U8> packed(4096), built(4096);
      BitStream out(packed.data(), S32(packed.size()));
      sent.packData(&out);

      BitStream expected(built.data(), S32(built.size()));
      // The qualified call writes only the ShapeBaseData part, using the real code. That part is
      // therefore the same in both streams, and the comparison tests what VehicleData adds after
      // it.
      sent.ShapeBaseData::packData(&expected);
      HandBits hand{ expected };
      // Writes the run of table entries from first to last, both included, finding them by
      // address. The two must be given in table order: if last came before first, the loop would
      // return with nothing written.
      auto floatsFrom = [&](F32* first, F32* last)
      {
         bool on = false;
         for (F32* field : floats)
         {
            on = on || field == first;
            if (on)
               hand.f32(*field);
            // Tested after the write, so that last itself still goes out.
            if (field == last)
               return;
         }
      };
      floatsFrom(&sent.bodyRestitution, &sent.bodyFriction);
      // The soft impact sound has id 3. The reference after it was left unset and goes out as 0
      // rather than being skipped, so the layout doesn't depend on which sounds exist.
      hand.ref(3);
      hand.ref(0);
      // Seven floats, 1.25 to 2.75. The integer integration comes between minDrag and
      // collisionTol, which is why the run breaks here.
      floatsFrom(&sent.minImpactSpeed, &sent.minDrag);
      hand.s32(3);
      floatsFrom(&sent.collisionTol, &sent.minJetEnergy);
      hand.flag(false);
      floatsFrom(&sent.cameraLag, &sent.dustHeight);
      hand.f32(2.0f);
      floatsFrom(&sent.exitSplashSoundVelocity, &sent.hardSplashSoundVelocity);
      // The five water sounds in slot order: ExitWater comes first, Wake last, and the three unset
      // slots between them each take a 0.
      for (U32 id : { 40u, 0u, 0u, 0u, 1026u })
         hand.ref(id);
      // One dust emitter, three damage emitters and two splash emitters, in that order: 100, then
      // 0 0 101, then 102 0.
      for (U32 id : { 100u, 0u, 0u, 101u, 102u, 0u })
         hand.ref(id);
      floatsFrom(&sent.damageEmitterOffset[0].x, &sent.collDamageMultiplier);

      // An assertion, because comparing bytes means little once the lengths differ.
      ASSERT_EQ(out.getCurPos(), expected.getCurPos());
      EXPECT_EQ(std::memcmp(packed.data(), built.data(), out.getPosition()), 0);

      BitStream in(packed.data(), S32(packed.size()));
      VehicleData received;
      received.unpackData(&in);
      // The reader must stop exactly where the writer did; a field read too many or too few would
      // shift whatever follows it in a connection's stream.
      EXPECT_EQ(in.getCurPos(), out.getCurPos());
      // The receiving side holds references as ids in fields of their own, so the checks look at
      // those and not at the pointers.
      EXPECT_EQ(received.softImpactSoundId, 3);
      EXPECT_EQ(received.dustID, 100);
      EXPECT_EQ(received.damageEmitterIDList[2], 101);
      EXPECT_EQ(received.splashEmitterIDList[0], 102);
      EXPECT_EQ(received.minDrag, sent.minDrag);
      EXPECT_EQ(received.collDamageMultiplier, sent.collDamageMultiplier);
   }

   TEST(VehicleDataWireTest, AClientTakesAServersHoverThrustsAndValuesThatAreNoNumbersAsSent)
   {
      // The server keeps thrusts whose sum overflows, a gyro drag that is no number, an endless drag
      // and shares past their ranges as set; its client takes them as sent (the step holds them
      // where it integrates, on both), without a word, and keeps the connection.
      HoverVehicleData sent;
      // Each thrust fits a float, whose largest value is about 3.4e38, but main and strafe
      // together make 6e38, which does not. The values can thus be compared singly below.
      sent.mainThrustForce = 3.0e38f;
      sent.strafeThrustForce = 3.0e38f;
      sent.reverseThrustForce = -3.0e38f;
      sent.gyroDrag = std::numeric_limits<F32>::quiet_NaN();
      sent.dragForce = std::numeric_limits<F32>::infinity();
      sent.brakingForce = std::numeric_limits<F32>::quiet_NaN();
      sent.vertFactor = -1.0f;
      sent.floatingThrustFactor = 2.0f;
      std::vector<U8> packed(4096);
      BitStream out(packed.data(), S32(packed.size()));
      sent.packData(&out);
      // Capturing starts after the packing, so the empty output checked at the end speaks for the
      // client's unpack and preload.
      CapturedOutput output;
      HoverVehicleData received;
      // The stream is given only the bytes that were packed, not the whole buffer, so a reader
      // wanting more than was sent runs past its end.
      BitStream in(packed.data(), out.getPosition());
      received.unpackData(&in);
      EXPECT_TRUE(in.isValid());
      EXPECT_EQ(received.mainThrustForce, 3.0e38f);
      EXPECT_EQ(received.strafeThrustForce, 3.0e38f);
      EXPECT_EQ(received.reverseThrustForce, -3.0e38f);
      EXPECT_TRUE(std::isnan(received.gyroDrag));
      EXPECT_EQ(received.dragForce, std::numeric_limits<F32>::infinity());
      EXPECT_TRUE(std::isnan(received.brakingForce));
      // The client's preload keeps what the server's own preload held, or did not see.
      char error[256] = "";
      EXPECT_TRUE(received.preload(false, error)) << error;
      EXPECT_EQ(received.dragForce, std::numeric_limits<F32>::infinity());
      EXPECT_EQ(received.vertFactor, -1.0f);
      EXPECT_EQ(received.floatingThrustFactor, 2.0f);
      EXPECT_EQ(output.all(), "");
   }

   TEST(VehicleDataWireTest, TheFlyersPartFollowsTheVehiclesInItsListedOrder)
   {
      FlyingVehicleData sent;
      // minDrag belongs to the VehicleData part, so it is not in the table of the flyer's own
      // floats.
      sent.minDrag = 0.25f;
      F32* const floats[] = { &sent.maneuveringForce,  &sent.horizontalSurfaceForce, &sent.verticalSurfaceForce,
                              &sent.autoInputDamping,  &sent.steeringForce,          &sent.steeringRollForce,
                              &sent.rollForce,         &sent.autoAngularForce,       &sent.rotationalDrag,
                              &sent.autoLinearForce,   &sent.maxAutoSpeed,           &sent.hoverHeight,
                              &sent.createHoverHeight, &sent.minTrailSpeed,          &sent.vertThrustMultiple };
      // The fifteen floats run from 1.5 to 8.5 in steps of 0.5, no two alike.
      F32 next = 1.0f;
      for (F32* field : floats)
         *field = (next += 0.5f);
      AudioProfile jet;
      jet.setId(5);
      sent.sound[FlyingVehicleData::JetSound] = &jet;
      ParticleEmitterData backward, trail;
      backward.setId(50);
      trail.setId(60);
      sent.jetEmitter[1] = &backward;
      sent.jetEmitter[3] = &trail;

      std::vector<U8> packed(4096), built(4096);
      BitStream out(packed.data(), S32(packed.size()));
      sent.packData(&out);
      BitStream expected(built.data(), S32(built.size()));
      sent.VehicleData::packData(&expected);
      HandBits hand{ expected };
      // Two sounds, then four jet emitters: 5 0, then 0 50 0 60. The ids at jetEmitter[1] and
      // jetEmitter[3] show that empty slots keep their place.
      for (U32 id : { 5u, 0u, 0u, 50u, 0u, 60u })
         hand.ref(id);
      for (F32* field : floats)
         hand.f32(*field);
      ASSERT_EQ(out.getCurPos(), expected.getCurPos());
      EXPECT_EQ(std::memcmp(packed.data(), built.data(), out.getPosition()), 0);
   }
   /// Packs `sent` and unpacks it into `received`, as a server's datablock reaches its client.
   template <class T> void sendTo(T& sent, T& received)
   {
      std::vector<U8> packed(4096);
      BitStream out(packed.data(), S32(packed.size()));
      sent.packData(&out);
      BitStream in(packed.data(), out.getPosition());
      received.unpackData(&in);
      EXPECT_TRUE(in.isValid());
   }

   // Equality that also accepts two NaNs, since NaN never equals itself. Infinities still have to
   // agree in sign.
   bool same(F32 a, F32 b)
   {
      return a == b || (std::isnan(a) && std::isnan(b));
   }

   TEST(VehicleDataWireTest, TheFlyersAndTheCarsCoefficientsThatAreNotFiniteReachTheClientAsSet)
   {
      // The server keeps what its script set and sends it; the client holds it as sent, without a
      // word: the physics step adds nothing for such a term, on both alike.
      constexpr F32 inf = std::numeric_limits<F32>::infinity();
      const F32 nan = std::numeric_limits<F32>::quiet_NaN();
      CapturedOutput output;

      FlyingVehicleData flyer, flyerSeen;
      // Pointers to members let one table address the same field in both the sender and the
      // receiver.
      F32 FlyingVehicleData::*const flyerFields[] = {
         &FlyingVehicleData::maneuveringForce,
         &FlyingVehicleData::horizontalSurfaceForce,
         &FlyingVehicleData::verticalSurfaceForce,
         &FlyingVehicleData::autoInputDamping,
         &FlyingVehicleData::steeringForce,
         &FlyingVehicleData::steeringRollForce,
         &FlyingVehicleData::rollForce,
         &FlyingVehicleData::autoAngularForce,
         &FlyingVehicleData::rotationalDrag,
         &FlyingVehicleData::autoLinearForce,
         &FlyingVehicleData::hoverHeight,
         &FlyingVehicleData::createHoverHeight,
         &FlyingVehicleData::vertThrustMultiple,
         &FlyingVehicleData::minDrag,
      };
      const F32 values[] = { inf, -inf, nan };
      // The three values take turns, so neighbouring fields always differ: entry 0 gets inf, 1
      // gets -inf, 2 gets NaN, 3 gets inf again, and minDrag at 13 gets -inf.
      for (size_t i = 0; i < std::size(flyerFields); i++)
         flyer.*flyerFields[i] = values[i % 3];
      sendTo(flyer, flyerSeen);
      for (size_t i = 0; i < std::size(flyerFields); i++)
         EXPECT_TRUE(same(flyerSeen.*flyerFields[i], values[i % 3])) << i;

      WheeledVehicleTire tire, tireSeen;
      F32 WheeledVehicleTire::*const tireFields[] = {
         &WheeledVehicleTire::staticFriction,      &WheeledVehicleTire::kineticFriction,
         &WheeledVehicleTire::lateralForce,        &WheeledVehicleTire::lateralDamping,
         &WheeledVehicleTire::lateralRelaxation,   &WheeledVehicleTire::longitudinalForce,
         &WheeledVehicleTire::longitudinalDamping, &WheeledVehicleTire::longitudinalRelaxation,
      };
      for (size_t i = 0; i < std::size(tireFields); i++)
         tire.*tireFields[i] = values[i % 3];
      sendTo(tire, tireSeen);
      for (size_t i = 0; i < std::size(tireFields); i++)
         EXPECT_TRUE(same(tireSeen.*tireFields[i], values[i % 3])) << i;

      WheeledVehicleSpring spring, springSeen;
      spring.force = inf;
      spring.damping = -inf;
      spring.antiSwayForce = nan;
      sendTo(spring, springSeen);
      EXPECT_EQ(springSeen.force, inf);
      EXPECT_EQ(springSeen.damping, -inf);
      EXPECT_TRUE(std::isnan(springSeen.antiSwayForce));

      WheeledVehicleData car, carSeen;
      car.maxWheelSpeed = inf;
      car.engineTorque = -inf;
      car.engineBrake = nan;
      car.brakeTorque = inf;
      sendTo(car, carSeen);
      EXPECT_EQ(carSeen.maxWheelSpeed, inf);
      EXPECT_EQ(carSeen.engineTorque, -inf);
      EXPECT_TRUE(std::isnan(carSeen.engineBrake));
      EXPECT_EQ(carSeen.brakeTorque, inf);
      // The capture has been open since before the first packing, so this covers both the sending
      // and the receiving side of all four datablocks.
      EXPECT_EQ(output.all(), "");
   }
}
