// The vehicle base: the tick (sub-steps, rest, triggers met at rest, moves from clients, AI and
// none, steering, jets), riders and pushing aside, and on clients the ghost update, the warp, energy
// for riders, the camera and its lag.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "collision/convex.h"
#include "core/bitStream.h"
#include "fx/particle.h"
#include "fx/particleEmitter.h"
#include "game/staticShape.h"
#include "dgl/materialPropertyMap.h"
#include "sim/netConnection.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"
#include "vehicleTestWorld.h"
#include "vehicles/vehicleLimits.h"

namespace vehicleTest
{
   using namespace vehicleTestWorld;

   /// A static shape a vehicle may push: it records the momentum it is given and moves when asked.
   class PushableShape : public StaticShape
   {
   public:
      bool isDisplacable() const override { return true; }
      Point3F getMomentum() const override { return momentum; }
      void setMomentum(const Point3F& m) override { momentum = m; }
      bool displaceObject(const Point3F& displacement) override
      {
         MatrixF mat = getTransform();
         mat.setPosition(getPosition() + displacement);
         setTransform(mat);
         return true;
      }
      Point3F momentum = Point3F(0.0f);
   };

   /// A pair state between two convexes that never measures anything.
   class PairState : public CollisionState
   {
   public:
      F32 distance(const MatrixF&, const MatrixF&, F32, const MatrixF*, const MatrixF*) override { return 0.0f; }
   };

   class VehicleTest : public VehicleWorld
   {
   protected:
      Move moveWith(F32 y, F32 yaw = 0.0f, F32 pitch = 0.0f)
      {
         Move move;
         move.y = y;
         move.yaw = yaw;
         move.pitch = pitch;
         return move;
      }
      StaticShapeData* makeShapeData()
      {
         StaticShapeData* data = new StaticShapeData;
         data->shapeName = gStringTable->insert(CrateShape);
         return addDataBlock(data);
      }
   };

   TEST_F(VehicleTest, AVehicleDroppedOnTheFloorComesToRest)
   {
      makeFloor();
      VehicleData* data = makeVehicleData(4);
      data->bodyRestitution = 0.2f;
      FallingVehicle* vehicle = makeVehicle(data, Point3F(0, 0, 2));
      U32 restTick = 0;
      for (U32 t = 1; t <= 1000 && !restTick; t++)
      {
         vehicle->processTick(nullptr);
         if (vehicle->getRigid().isAtRest())
            restTick = t;
      }
      ASSERT_NE(restTick, 0u);
      EXPECT_GT(vehicle->getRestCount(), 10);
      // The hull is 1 high, centred on the origin.
      EXPECT_NEAR(vehicle->getPosition().z, 0.5f, 0.11f);
      // Asleep, it runs no collision and no integration: it stays exactly where it is.
      const Point3F rested = vehicle->getPosition();
      for (U32 t = 0; t < 20; t++)
         vehicle->processTick(nullptr);
      EXPECT_EQ(vehicle->getPosition(), rested);
   }

   TEST_F(VehicleTest, AVehicleOfAnyFiniteMassDroppedOnTheFloorKeepsAFiniteState)
   {
      // Its weight, -20 m, overflows from about 1.7e37; a tiny mass meets the floor's springs.
      makeFloor();
      const F32 masses[] = { 1e-16f, 1e-40f, 1.8e37f, 3e38f, 100.0f };
      std::vector<FallingVehicle*> vehicles;
      F32 x = -60.0f;
      for (F32 mass : masses)
      {
         VehicleData* data = makeVehicleData(4);
         data->mass = mass;
         vehicles.push_back(makeVehicle(data, Point3F(x += 20.0f, 0, 2)));
      }
      for (U32 t = 0; t < 100; t++)
         for (FallingVehicle* vehicle : vehicles)
            vehicle->processTick(nullptr);
      for (U32 i = 0; i < vehicles.size(); i++)
      {
         SCOPED_TRACE(masses[i]);
         const Rigid& rigid = vehicles[i]->getRigid();
         EXPECT_EQ(static_cast<VehicleData*>(vehicles[i]->getDataBlock())->mass, masses[i]);
         EXPECT_TRUE(finiteState(rigid));
         EXPECT_TRUE(vehicles[i]->getPosition().isFinite());
      }
   }

   // Parked and at rest, with no move, client or rider, a vehicle still runs its whole tick: its
   // sub-steps look for what overlaps it.
   TEST_F(VehicleTest, ATriggerMadeRoundAVehicleAtRestReportsItEntering)
   {
      makeFloor();
      VehicleData* data = makeVehicleData(4);
      data->bodyRestitution = 0.2f;
      FallingVehicle* vehicle = makeVehicle(data, Point3F(0, 0, 1));
      for (U32 t = 0; t < 1000 && !vehicle->getRigid().isAtRest(); t++)
         vehicle->processTick(nullptr);
      for (U32 t = 0; t < 100; t++)
         vehicle->processTick(nullptr);
      ASSERT_TRUE(vehicle->getRigid().isAtRest());
      makeTrigger(Box3F(Point3F(-5, -5, -1), Point3F(5, 5, 5)));
      EXPECT_EQ(Con::getIntVariable("$entered"), 0);
      const U32 steps = vehicle->getSubStepCount();
      vehicle->processTick(nullptr);
      EXPECT_EQ(vehicle->getSubStepCount() - steps, 4u);
      EXPECT_EQ(Con::getIntVariable("$entered"), 1);
      EXPECT_EQ(Con::getIntVariable("$enteredBy"), S32(vehicle->getId()));
   }

   TEST_F(VehicleTest, IntegrationSetsTheSubStepsAndZeroHangsInPlace)
   {
      F32 x = 0.0f;
      for (const S32 integration : { 1, 4, 0 })
      {
         SCOPED_TRACE(integration);
         x += 20.0f;
         FallingVehicle* vehicle = makeVehicle(makeVehicleData(integration), Point3F(x, 0, 30));
         vehicle->processTick(nullptr);
         // Forces are asked for in every sub-step.
         EXPECT_EQ(vehicle->forceSteps, U32(integration));
         EXPECT_EQ(vehicle->getSubStepCount(), U32(integration));
         if (integration == 4)
         {
            EXPECT_NEAR(vehicle->getVelocity().z, -0.64f, 1e-4f);
         }
         if (integration == 0)
         {
            EXPECT_EQ(vehicle->getPosition(), Point3F(x, 0, 30));
         }
      }
   }

   TEST_F(VehicleTest, ABodyWithoutPhysicsStillSendsItsState)
   {
      connect();
      FallingVehicle* vehicle = makeVehicle(makeVehicleData(0), Point3F(0, 0, 30));
      for (U32 t = 0; t < 40; t++)
         step();
      FallingVehicle* ghost = ghostOf<FallingVehicle>(vehicle);
      ASSERT_NE(ghost, nullptr);
      // The prediction count is set again by every position update.
      const S32 before = ghost->getPredictionCount();
      for (U32 t = 0; t < 4; t++)
         step();
      EXPECT_GE(ghost->getPredictionCount(), before - 1);
      EXPECT_EQ(ghost->getPosition(), Point3F(0, 0, 30));
   }

   TEST_F(VehicleTest, EveryPositionUpdateAllowsThirtyTicksOfPredictionAlsoAtRest)
   {
      connect();
      makeFloor();
      VehicleData* data = makeVehicleData(4);
      data->bodyRestitution = 0.2f;
      FallingVehicle* vehicle = makeVehicle(data, Point3F(0, 0, 2));
      FallingVehicle* ghost = nullptr;
      for (U32 t = 0; t < 2000 && !(ghost && vehicle->getRigid().isAtRest()); t++)
      {
         step();
         ghost = ghostOf<FallingVehicle>(vehicle);
      }
      ASSERT_NE(ghost, nullptr);
      ASSERT_TRUE(vehicle->getRigid().isAtRest());
      std::vector<U8> bytes(1500);
      for (const bool moving : { false, true })
      {
         SCOPED_TRACE(moving ? "moving" : "at rest");
         if (moving)
            vehicle->applyImpulse(vehicle->getPosition(), Point3F(0, 0, 50));
         BitStream out(bytes.data(), S32(bytes.size()));
         vehicle->packUpdate(server, Vehicle::PositionMask, &out);
         BitStream in(bytes.data(), S32(bytes.size()));
         ghost->unpackUpdate(client, &in);
         ASSERT_EQ(NetConnection::getLastError()[0], 0);
         EXPECT_EQ(ghost->getRigid().isAtRest(), !moving);
         EXPECT_EQ(ghost->getPredictionCount(), 30);
      }
   }

   TEST_F(VehicleTest, AnAIMoveReplacesTheClientsMove)
   {
      FallingVehicle* vehicle = makeVehicle(makeVehicleData(0), Point3F(0, 0, 30));
      const Move client = moveWith(-1.0f);
      vehicle->processTick(&client);
      EXPECT_EQ(vehicle->getThrottle(), -1.0f);
      vehicle->useAIMove = true;
      vehicle->aiMove = moveWith(0.5f);
      vehicle->processTick(&client);
      EXPECT_EQ(vehicle->getThrottle(), 0.5f);
      EXPECT_EQ(vehicle->getDelta().move.y, 0.5f);
   }

   TEST_F(VehicleTest, SteeringAddsUpAndOnlyTheNullMoveRecentresIt)
   {
      VehicleData* data = makeVehicleData(0);
      data->maxSteeringAngle = 0.5f;
      FallingVehicle* vehicle = makeVehicle(data, Point3F(0, 0, 30));
      const Move turn = moveWith(0.0f, 0.2f, -0.1f);
      vehicle->processTick(&turn);
      vehicle->processTick(&turn);
      EXPECT_FLOAT_EQ(vehicle->getSteering().x, 0.4f);
      EXPECT_FLOAT_EQ(vehicle->getSteering().y, -0.2f);
      vehicle->processTick(&turn);
      EXPECT_FLOAT_EQ(vehicle->getSteering().x, 0.5f); // held at the limit
      const Move still = moveWith(0.0f);
      vehicle->processTick(&still);
      EXPECT_FLOAT_EQ(vehicle->getSteering().x, 0.5f);
      // No client and no AI: the server ticks with the null move.
      vehicle->processTick(nullptr);
      EXPECT_EQ(vehicle->getSteering().x, 0.0f);
      EXPECT_EQ(vehicle->getSteering().y, 0.0f);
   }

   TEST_F(VehicleTest, JetsStartAtTheirMinimumRunOnAnyEnergyAndStopAtNone)
   {
      VehicleData* data = makeVehicleData(0);
      data->minJetEnergy = 5.0f;
      data->jetEnergyDrain = 4.0f;
      FallingVehicle* vehicle = makeVehicle(data, Point3F(0, 0, 30));
      Move jet = moveWith(0.0f);
      jet.trigger[3] = true;
      vehicle->setEnergyLevel(3.0f);
      vehicle->processTick(&jet);
      EXPECT_FALSE(vehicle->isJetting()); // below the minimum: no start
      vehicle->setEnergyLevel(10.0f);
      vehicle->processTick(&jet);
      EXPECT_TRUE(vehicle->isJetting());
      EXPECT_FLOAT_EQ(vehicle->getEnergyLevel(), 6.0f);
      vehicle->processTick(&jet);
      EXPECT_TRUE(vehicle->isJetting()); // 2 left, below the minimum, still running
      EXPECT_FLOAT_EQ(vehicle->getEnergyLevel(), 2.0f);
      vehicle->processTick(&jet);
      EXPECT_FALSE(vehicle->isJetting());
      EXPECT_EQ(vehicle->getEnergyLevel(), 0.0f);
      vehicle->setEnergyLevel(10.0f);
      vehicle->processTick(&jet);
      EXPECT_TRUE(vehicle->isJetting());
      const Move release = moveWith(0.0f);
      vehicle->processTick(&release);
      EXPECT_FALSE(vehicle->isJetting());
   }

   TEST_F(VehicleTest, ARiderNeverCollidesWithItsVehicle)
   {
      makeFloor();
      FallingVehicle* vehicle = makeVehicle(makeVehicleData(1), Point3F(0, 0, 0.6f));
      StaticShape* rider = new StaticShape;
      rider->setDataBlock(makeShapeData());
      rider->setTransform(placed(Point3F(0, 0, 1.2f)));
      keep(rider);
      auto riderInSet = [&]()
      {
         const CollisionWorkingList& working = vehicle->getWorkingList();
         for (CollisionWorkingList* node = working.wLink.mNext; node != &working; node = node->wLink.mNext)
            if (node->mConvex->getObject() == rider)
               return true;
         return false;
      };
      vehicle->riderMask = StaticShapeObjectType;
      vehicle->processTick(nullptr);
      EXPECT_TRUE(riderInSet());
      vehicle->mountObject(rider, 0);
      EXPECT_FALSE(riderInSet());
      for (U32 t = 0; t < 10; t++)
         vehicle->processTick(nullptr);
      EXPECT_FALSE(riderInSet());
      for (U32 i = 0; i < vehicle->getCollisionList().count; i++)
         EXPECT_NE(vehicle->getCollisionList().collision[i].object, rider);
   }

   TEST_F(VehicleTest, ADisplaceableShapeIsPushedAside)
   {
      FallingVehicle* vehicle = makeVehicle(makeVehicleData(0), Point3F(0, 0, 10));
      PushableShape* pushed = new PushableShape;
      pushed->setDataBlock(makeShapeData());
      pushed->setTransform(placed(Point3F(3, 0, 10)));
      keep(pushed);
      BoxConvex mine, theirs;
      mine.mObject = vehicle;
      theirs.mObject = pushed;
      PairState state;
      state.a = &mine;
      state.b = &theirs;
      Rigid moving = vehicle->getRigid();
      moving.linearVelocity.set(5.0f, 0.0f, 0.0f);
      const F32 mass = pushed->getMass();
      EXPECT_TRUE(vehicle->resolveDisplacement(moving, &state, 0.032f));
      EXPECT_NEAR(pushed->momentum.x, 5.0f * mass * 1.1f, 1e-4f);
      EXPECT_NEAR(pushed->getPosition().x, 3.0f + 5.0f * 1.1f * 1.1f * 0.032f, 1e-4f);
      // Moving away from it, the shape is pushed straight off instead, with a unit speed.
      moving.linearVelocity.set(-5.0f, 0.0f, 0.0f);
      EXPECT_TRUE(vehicle->resolveDisplacement(moving, &state, 0.032f));
      EXPECT_NEAR(pushed->momentum.x, mass, 1e-4f);
      // What cannot be displaced is not.
      StaticShape* fixed = new StaticShape;
      fixed->setDataBlock(makeShapeData());
      keep(fixed);
      theirs.mObject = fixed;
      EXPECT_FALSE(vehicle->resolveDisplacement(moving, &state, 0.032f));
   }

   //--- on clients ---------------------------------------------------------------------------------------

   TEST_F(VehicleTest, TheControllingClientGetsOnlyTheFlagsAfterTheFirstUpdate)
   {
      connect();
      FallingVehicle* vehicle = makeVehicle(makeVehicleData(1), Point3F(0, 0, 30));
      std::vector<U8> bytes(1500);
      auto tail = [&](U32 mask)
      {
         BitStream base(bytes.data(), S32(bytes.size()));
         vehicle->ShapeBase::packUpdate(server, mask, &base);
         BitStream full(bytes.data(), S32(bytes.size()));
         vehicle->packUpdate(server, mask, &full);
         return full.getCurPos() - base.getCurPos();
      };
      const S32 asGhost = tail(Vehicle::PositionMask);
      vehicle->setControllingClient(server);
      EXPECT_EQ(tail(Vehicle::PositionMask), 2); // jetting, controlled here
      EXPECT_EQ(tail(U32(Vehicle::PositionMask) | U32(GameBase::InitialUpdateMask)), asGhost);
      vehicle->setControllingClient(nullptr);
   }

   TEST_F(VehicleTest, AFirstUpdatePlacesAndLaterOnesWarp)
   {
      connect();
      client->setSimulatedNetParams(0.1f, 100);
      server->setSimulatedNetParams(0.1f, 100);
      makeFloor();
      FallingVehicle* vehicle = makeVehicle(makeVehicleData(2), Point3F(2, 3, 6));
      FallingVehicle* ghost = nullptr;
      for (U32 t = 0; t < 2000 && !ghost; t += 16)
      {
         step();
         ghost = ghostOf<FallingVehicle>(vehicle);
      }
      ASSERT_NE(ghost, nullptr);
      // Placed where the update said, with no warp (the server's body has fallen on meanwhile).
      EXPECT_EQ(ghost->getDelta().warpTicks, 0);
      EXPECT_EQ(ghost->getPosition(), ghost->getRigid().position);
      U32 settled = 0;
      for (U32 t = 0; t < 20000 && settled < 100; t += 16)
      {
         step();
         settled = vehicle->getRigid().isAtRest() ? settled + 1 : 0;
      }
      EXPECT_NEAR((ghost->getPosition() - vehicle->getPosition()).len(), 0.0f, 0.05f);
      EXPECT_EQ(NetConnection::getLastError()[0], 0);
   }

   TEST_F(VehicleTest, TheWarpLengthFollowsTheCorrectionAndTheSpeeds)
   {
      RigidObject core;
      Rigid rigid;
      struct Case
      {
         F32 offset, oldSpeed, newSpeed, dt;
         S32 ticks;
         const char* what;
      };
      const Case cases[] = {
         { 0.0f, 5.0f, 5.0f, 0.5f, 0, "no correction: nothing to warp" },
         { 1.0f, 0.0f, 0.0f, 0.5f, 3, "both speeds 0: three ticks and the fraction" },
         { 1.0f, 10.0f, 10.0f, 0.25f, 3, "a unit at speed 10 needs more than three ticks" },
         { 0.4f, 10.0f, 10.0f, 0.25f, 1, "0.4 at speed 10: one and a quarter ticks" },
      };
      for (const Case& c : cases)
      {
         SCOPED_TRACE(c.what);
         core.delta = RigidTickState();
         core.delta.pos.set(0, 0, 0);
         core.delta.posVec.set(0, 0, 0);
         core.delta.dt = c.dt;
         rigid.position.set(c.offset, 0, 0);
         rigid.linearVelocity.set(c.newSpeed, 0, 0);
         core.receiveState(nullptr, rigid, c.oldSpeed, true);
         EXPECT_EQ(core.delta.warpTicks, c.ticks);
         if (c.ticks)
         {
            // The rendered position now takes its share; the rest comes in equal steps.
            const F32 total = c.oldSpeed == 0.0f ? c.dt + 3.0f : F32(c.ticks) + c.dt;
            EXPECT_NEAR(core.delta.pos.x, c.offset * c.dt / total, 1e-5f);
            EXPECT_NEAR(core.delta.pos.x + core.delta.warpOffset.x * c.ticks, c.offset, 1e-5f);
         }
      }
   }

   TEST_F(VehicleTest, ACorrectionBeyondFloatsPlacesTheGhostAndAVastOneTakesTheLongestWarp)
   {
      // Two finite positions whose distance is no float, at speeds whose sum is none either: the
      // distance over the speed would be inf / inf.
      struct Case
      {
         F32 from, to, speed;
         S32 ticks;
      };
      for (const Case& c : { Case{ -3.0e38f, 3.0e38f, 3.0e38f, 0 }, Case{ 0.0f, 1.0e18f, 1.0e-30f, MaxWarpTicks } })
      {
         RigidObject core;
         core.delta.dt = 0.5f;
         core.delta.pos.set(c.from, 0, 0);
         Rigid rigid;
         rigid.position.set(c.to, 0, 0);
         rigid.linearVelocity.set(c.speed, 0, 0);
         Vehicle owner;
         core.receiveState(&owner, rigid, c.speed, true);
         EXPECT_EQ(core.delta.warpTicks, c.ticks) << c.to;
         EXPECT_TRUE(std::isfinite(core.delta.pos.x) && std::isfinite(core.delta.posVec.x) &&
                     std::isfinite(core.delta.warpOffset.x))
            << c.to;
         if (c.ticks == 0)
         {
            EXPECT_EQ(core.delta.pos.x, c.to);
         }
      }
   }

   TEST_F(VehicleTest, AReceivedStateIsTakenAndOneBeyondThePhysicsIsNotSteppedFrom)
   {
      // Finite momenta over a small mass or inertia give speeds beyond floats; positions far apart,
      // a jump no warp can take. The server's body holds each: the client takes it, and steps only
      // from a state its physics keeps finite.
      struct Case
      {
         Point3F position, linear, angular;
         bool steppable;
         const char* what;
      };
      const Case cases[] = {
         { Point3F(1, 2, 3), Point3F(10, 0, 0), Point3F(0, 0, 0.0001f), true, "an ordinary state" },
         { Point3F(1, 2, 3), Point3F(3.0e38f, 0, 0), Point3F(0), false, "momentum over a mass of 0.01" },
         { Point3F(1, 2, 3), Point3F(0), Point3F(0, 0, 3.0e38f), false, "a spin over a small inertia" },
         { Point3F(2.0e7f, 0, 0), Point3F(10, 0, 0), Point3F(0), true, "twenty million units out" },
         { Point3F(2.0e18f, 0, 0), Point3F(0), Point3F(0), false, "beyond the world's coordinates" },
      };
      for (const Case& c : cases)
      {
         SCOPED_TRACE(c.what);
         Rigid sent;
         sent.position = c.position;
         sent.linearMomentum = c.linear;
         sent.angularMomentum = c.angular;
         std::vector<U8> bytes(256);
         BitStream out(bytes.data(), S32(bytes.size()));
         RigidObject::writeFullState(&out, sent);
         out.writeFlag(true);
         out.writeFlag(false);
         Rigid kept;
         kept.mass = 0.01f;
         kept.invMass = 100.0f;
         kept.setObjectInertia(Point3F(0.1f, 0.1f, 0.1f));
         kept.invertObjectInertia();
         kept.position.set(5, 5, 5);
         Rigid state = kept;
         BitStream in(bytes.data(), S32(bytes.size()));
         bool contactsEmpty = false, flag = false;
         EXPECT_TRUE(RigidObject::readControlState(&in, &state, &contactsEmpty, &flag));
         EXPECT_EQ(state.position, c.position);
         EXPECT_EQ(state.linearMomentum, c.linear);
         EXPECT_EQ(steppableRigidState(state), c.steppable);
         if (c.steppable)
         {
            EXPECT_EQ(state.linearVelocity, Point3F(1000, 0, 0));
         }
      }
   }

   TEST_F(VehicleTest, SteeringAtItsLimitsSurvivesTheNineBits)
   {
      connect();
      VehicleData* data = makeVehicleData(0);
      data->maxSteeringAngle = 0.6f;
      FallingVehicle* vehicle = makeVehicle(data, Point3F(0, 0, 30));
      for (U32 t = 0; t < 40; t++)
         step();
      FallingVehicle* ghost = ghostOf<FallingVehicle>(vehicle);
      ASSERT_NE(ghost, nullptr);
      for (const F32 yaw : { 2.0f, -4.0f })
      {
         // The server's own ticks take an AI's move, which keeps turning.
         vehicle->useAIMove = true;
         vehicle->aiMove = moveWith(0.0f, yaw, -yaw);
         for (U32 t = 0; t < 6; t++)
            step();
         // Then until an update carries it: updates go out at the connection's packet rate, whose
         // phase against the ticks depends on the clock, not on this test.
         for (U32 t = 0; t < 200 && ghost->getSteering().x != vehicle->getSteering().x; t++)
            step();
         EXPECT_EQ(std::fabs(vehicle->getSteering().x), 0.6f);
         EXPECT_EQ(ghost->getSteering().x, vehicle->getSteering().x);
         EXPECT_EQ(ghost->getSteering().y, vehicle->getSteering().y);
         EXPECT_EQ(std::fabs(ghost->getSteering().x), 0.6f);
      }
   }

   TEST_F(VehicleTest, EnergyGoesOnlyToARidersClient)
   {
      connect();
      FallingVehicle* vehicle = makeVehicle(makeVehicleData(0), Point3F(0, 0, 30));
      for (U32 t = 0; t < 40; t++)
         step();
      FallingVehicle* ghost = ghostOf<FallingVehicle>(vehicle);
      ASSERT_NE(ghost, nullptr);
      vehicle->setEnergyLevel(50.0f);
      for (U32 t = 0; t < 6; t++)
         step();
      EXPECT_EQ(ghost->getEnergyLevel(), 0.0f);
      // The client's control object rides: the energy reaches it in eight bits.
      ShapeBase* eye = server->getControlObject();
      vehicle->mountObject(eye, 0);
      vehicle->setEnergyLevel(60.0f);
      for (U32 t = 0; t < 6; t++)
         step();
      EXPECT_NEAR(ghost->getEnergyLevel(), 60.0f, 100.0f / 255.0f);
   }

   TEST_F(VehicleTest, TheCameraLagFollowsItsFormula)
   {
      VehicleData* data = makeVehicleData(0);
      data->cameraLag = 0.5f;
      data->cameraDecay = 2.0f;
      FallingVehicle* vehicle = makeVehicle(data, Point3F(0, 0, 30));
      vehicle->applyImpulse(vehicle->getRigid().worldCenterOfMass, Point3F(0.0f, 400.0f, 0.0f)); // 4 units/s
      vehicle->advanceTime(0.1f);
      EXPECT_NEAR(vehicle->getCameraLagOffset().y, -(4.0f * 0.5f) * 0.1f, 1e-5f);
      const F32 first = vehicle->getCameraLagOffset().y;
      vehicle->advanceTime(0.1f);
      EXPECT_NEAR(vehicle->getCameraLagOffset().y, first - (first * 2.0f + 4.0f * 0.5f) * 0.1f, 1e-5f);
   }

   TEST_F(VehicleTest, TheCameraIsAtTheEyeWhenItsRayHitsAtOnce)
   {
      VehicleData* data = makeVehicleData(0);
      data->cameraMaxDist = 10.0f;
      data->cameraMinDist = 0.0f;
      FallingVehicle* vehicle = makeVehicle(data, Point3F(0, 0, 30));
      MatrixF eye;
      vehicle->getRenderEyeTransform(&eye);
      F32 fraction = 1.0f;
      MatrixF camera;
      // Open space: the full distance behind the eye line.
      vehicle->getCameraTransform(&fraction, &camera);
      EXPECT_LT(camera.getPosition().y, eye.getPosition().y - 9.0f);
      // A wall just behind the camera node: the camera comes to the eye.
      makeBlock(Point3F(-5, -1.0f, 25), Point3F(5, -0.52f, 35));
      vehicle->getCameraTransform(&fraction, &camera);
      EXPECT_NEAR((camera.getPosition() - eye.getPosition()).len(), 0.0f, 1e-4f);
      // In first person the camera is the eye.
      F32 first = 0.0f;
      vehicle->getCameraTransform(&first, &camera);
      EXPECT_EQ(camera.getPosition(), eye.getPosition());
   }

   // Equal distances leave nothing behind the eye: the pull-back divides 0 by 0, and a hit on the
   // way up to the raised camera puts it at the eye, not past what was hit.
   TEST_F(VehicleTest, TheCameraIsAtTheEyeWhenItsRayHitsWithEqualDistances)
   {
      VehicleData* data = makeVehicleData(0);
      data->cameraMaxDist = 4.0f;
      data->cameraMinDist = 4.0f;
      data->cameraOffset = 3.0f;
      FallingVehicle* vehicle = makeVehicle(data, Point3F(0, 0, 30));
      MatrixF eye;
      vehicle->getRenderEyeTransform(&eye);
      F32 fraction = 1.0f;
      MatrixF camera;
      // Nothing over it: the camera is raised by the offset from its node, past where the slab goes.
      vehicle->getCameraTransform(&fraction, &camera);
      EXPECT_GT(camera.getPosition().z, eye.getPosition().z + 2.5f);
      // A slab over the eye, between the eye and the raised camera.
      const Point3F at = eye.getPosition();
      makeBlock(Point3F(at.x - 5, at.y - 5, at.z + 1.0f), Point3F(at.x + 5, at.y + 5, at.z + 2.0f));
      vehicle->getCameraTransform(&fraction, &camera);
      EXPECT_EQ(camera.getPosition(), eye.getPosition());
   }

   TEST_F(VehicleTest, DustTakesTheColoursOfTheMapEntryOfTheGroundsFirstMaterial)
   {
      // Entry 0 is sand, entry 1 grass; a block whose first material is grass dusts in grass's
      // colours whatever the ray's own material says.
      installTerrainResource();
      MaterialPropertyMap* map = new MaterialPropertyMap;
      keep(map, "MaterialPropertyMap");
      const char* sand[] = { "sand", "sound: 0", "color: 0.9 0.8 0.1 1 0.2" };
      const char* grass[] = { "grass", "sound: 0", "color: 0.3 0.6 0.2 1 0.5" };
      ASSERT_TRUE(map->addMapping(3, sand));
      ASSERT_TRUE(map->addMapping(3, grass));
      auto ground = [&](const char* material, const char* file)
      {
         TerrainFile terrain;
         terrain.materialNames[0] = gStringTable->insert(material);
         // A save keeps only the names of materials that cover some ground.
         terrain.ensureAlphaMap(0)[0] = 255;
         terrain.buildGridMap();
         EXPECT_TRUE(terrain.save(file));
         TerrainBlock* block = new TerrainBlock;
         block->setFileName(file);
         return keep(block);
      };
      struct Case
      {
         SceneObject* ground;
         bool coloured;
         F32 red, secondAlpha;
         const char* what;
      };
      const Case cases[] = {
         { ground("grass", "shapes/grass.ter"), true, 0.3f, 0.5f, "first material mapped to entry 1" },
         { ground("rock", "shapes/rock.ter"), false, 0.0f, 0.0f, "first material without an entry" },
         { nullptr, false, 0.0f, 0.0f, "no terrain" },
      };
      for (const Case& c : cases)
      {
         SCOPED_TRACE(c.what);
         ParticleEmitter emitter;
         ColorF before[ParticleData::PDC_NUM_KEYS];
         for (ColorF& colour : before)
            colour.set(0.1f, 0.2f, 0.3f, 0.4f);
         emitter.setColors(before);
         EXPECT_EQ(RigidObject::takeGroundColours(&emitter, c.ground), c.coloured);
         const ColorF* colours = emitter.getColors();
         if (c.coloured)
         {
            EXPECT_NEAR(colours[0].red, c.red, 1e-5f);
            EXPECT_NEAR(colours[1].alpha, c.secondAlpha, 1e-5f);
            EXPECT_EQ(colours[2].red, 1.0f);
            EXPECT_EQ(colours[3].alpha, 0.0f);
         }
         else
         {
            EXPECT_EQ(colours[0].red, 0.1f);
            EXPECT_EQ(colours[3].alpha, 0.4f);
         }
      }
   }

   TEST_F(VehicleTest, DamageSmokesFromEveryAreaOnceItReachesATolerance)
   {
      // The program starts the particle pool with the game.
      ParticleEngine::init();
      ParticleEngine::random.setSeed(1);
      connect();
      ParticleData* puff = new ParticleData;
      puff->lifetimeMS = 5000;
      puff->assignName("VehicleTestPuff");
      addDataBlock(puff);
      ParticleEmitterData* smoke[3] = {};
      for (ParticleEmitterData*& emitter : smoke)
      {
         emitter = new ParticleEmitterData;
         emitter->particleString = gStringTable->insert("VehicleTestPuff");
         emitter->ejectionPeriodMS = 10;
         addDataBlock(emitter);
      }
      VehicleData* data = makeVehicleData(0);
      for (U32 i = 0; i < 3; i++)
         data->damageEmitterList[i] = smoke[i];
      data->numDmgEmitterAreas = 2.0f;
      data->damageEmitterOffset[0].set(-1.0f, 0.0f, 0.0f);
      data->damageEmitterOffset[1].set(1.0f, 0.0f, 0.0f);
      data->damageLevelTolerance[0] = 0.25f;
      data->damageLevelTolerance[1] = 0.75f;
      data->maxDamage = 1.0f;
      FallingVehicle* vehicle = makeVehicle(data, Point3F(0, 0, 30));
      FallingVehicle* ghost = nullptr;
      for (U32 t = 0; t < 2000 && !ghost; t += 16)
      {
         step();
         ghost = ghostOf<FallingVehicle>(vehicle);
      }
      ASSERT_NE(ghost, nullptr);
      for (U32 i = 0; i < 3; i++)
         ASSERT_NE(ghost->getDamageEmitter(i), nullptr);
      auto counts = [&]()
      {
         std::vector<U32> n;
         for (U32 i = 0; i < 3; i++)
            n.push_back(ghost->getDamageEmitter(i)->getParticleCount());
         return n;
      };
      // Below the first tolerance: no smoke.
      vehicle->setDamageLevel(0.2f);
      for (U32 t = 0; t < 6; t++)
         step();
      for (U32 i = 0; i < 3; i++)
         ghost->advanceTime(0.1f);
      EXPECT_EQ(counts(), std::vector<U32>({ 0, 0, 0 }));
      // Half damaged: only the first tolerance is reached, and both areas smoke (neither under water).
      vehicle->setDamageLevel(0.5f);
      for (U32 t = 0; t < 6; t++)
         step();
      for (U32 i = 0; i < 3; i++)
         ghost->advanceTime(0.1f);
      const std::vector<U32> n = counts();
      EXPECT_GT(n[0], 0u);
      EXPECT_GT(n[1], 0u);
      EXPECT_EQ(n[2], 0u);
      // Every area whose index is below the count smokes: 1.5 covers areas 0 and 1, 0.5 area 0, no number none.
      struct AreaCase
      {
         F32 count;
         bool first, second;
      };
      const AreaCase areaCases[] = {
         { 1.5f, true, true },
         { 0.5f, true, false },
         { std::numeric_limits<F32>::quiet_NaN(), false, false },
      };
      VehicleData* shown = static_cast<VehicleData*>(ghost->getDataBlock());
      for (const AreaCase& c : areaCases)
      {
         SCOPED_TRACE(c.count);
         shown->numDmgEmitterAreas = c.count;
         const std::vector<U32> before = counts();
         ghost->advanceTime(0.1f);
         const std::vector<U32> after = counts();
         EXPECT_EQ(after[0] > before[0], c.first);
         EXPECT_EQ(after[1] > before[1], c.second);
         EXPECT_EQ(after[2], before[2]);
      }
      // Tolerances are tried from the second to the first; the first that f (half) reaches smokes. A
      // tolerance that is no number is never reached.
      const F32 nan = std::numeric_limits<F32>::quiet_NaN();
      struct ToleranceCase
      {
         F32 first, second;
         bool smokes;
      };
      const ToleranceCase toleranceCases[] = {
         { 0.25f, 0.75f, true }, { 0.75f, 0.25f, true }, { 0.25f, nan, true },
         { nan, 0.25f, true },   { nan, 0.75f, false },  { nan, nan, false },
      };
      shown->numDmgEmitterAreas = 2.0f;
      for (const ToleranceCase& c : toleranceCases)
      {
         SCOPED_TRACE(testing::Message() << c.first << " " << c.second);
         shown->damageLevelTolerance[0] = c.first;
         shown->damageLevelTolerance[1] = c.second;
         const std::vector<U32> before = counts();
         ghost->advanceTime(0.1f);
         const std::vector<U32> after = counts();
         EXPECT_EQ(after[0] > before[0], c.smokes);
         EXPECT_EQ(after[1] > before[1], c.smokes);
      }
      // The client's emitters go with its connection, before the pool.
      client->deleteObject();
      ParticleEngine::destroy();
   }
}
