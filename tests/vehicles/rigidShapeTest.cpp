// Rigid shapes: a crate dropped on a floor bounces and comes to rest; integration counts; freezing;
// the server's callbacks and the client's water threshold; a crate's ghost over a lossy, delayed
// loopback connection that meets the server's crate; a trigger made round a crate at rest; and a
// crate asleep on something that goes, moves, hides, walks off or is dug away, which falls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <vector>

#include "game/item.h"
#include "game/staticShape.h"
#include "player/player.h"
#include "sim/netConnection.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"
#include "water/waterBlock.h"
#include "vehicleTestWorld.h"

namespace rigidShapeTest
{
   using namespace vehicleTestWorld;

   /// A crate whose water coverage and ghost flag a test sets by hand.
   class WetCrate : public RigidShape
   {
   public:
      void setCoverage(F32 coverage) { mWaterCoverage = coverage; }
      void makeClientSide() { mNetFlags |= IsGhost; }
   };

   /// A crate that counts the updates that carry its rigid state.
   class CountedCrate : public RigidShape
   {
   public:
      U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override
      {
         if (mask & RigidStateMask)
            stateUpdates++;
         return RigidShape::packUpdate(conn, mask, stream);
      }
      U32 stateUpdates = 0;
   };

   class RigidShapeTest : public VehicleWorld
   {
   protected:
      WetCrate* makeWetCrate(RigidShapeData* data)
      {
         WetCrate* crate = new WetCrate;
         crate->setDataBlock(data);
         crate->setTransform(placed(Point3F(0, 0, 20)));
         return keep(crate);
      }
      void serverTicks(RigidShape* crate, U32 ticks)
      {
         for (U32 i = 0; i < ticks; i++)
            crate->processTick(nullptr);
      }
   };

   TEST_F(RigidShapeTest, ACrateDroppedOnTheFloorBouncesAndRests)
   {
      makeFloor();
      RigidShape* crate = makeCrate(makeCrateData(4), Point3F(0, 0, 3));
      bool bounced = false;
      U32 restTick = 0;
      for (U32 t = 1; t <= 1000 && !restTick; t++)
      {
         const F32 before = crate->getVelocity().z;
         crate->processTick(nullptr);
         if (before < 0.0f && crate->getVelocity().z > 0.0f)
            bounced = true;
         if (crate->getRigid().isAtRest())
            restTick = t;
      }
      EXPECT_TRUE(bounced);
      ASSERT_NE(restTick, 0u);
      EXPECT_GT(crate->getRestCount(), 10);
      // Resting on its face: the centre half a unit above the floor, within the contact tolerance.
      EXPECT_NEAR(crate->getPosition().z, 0.5f, 0.11f);
      EXPECT_EQ(crate->getVelocity(), Point3F(0, 0, 0));
      // It stays put.
      const Point3F rested = crate->getPosition();
      serverTicks(crate, 50);
      EXPECT_NEAR((crate->getPosition() - rested).len(), 0.0f, 1e-3f);
   }

   TEST_F(RigidShapeTest, ACrateFallingFastBouncesOffTheFloorNotFromInsideIt)
   {
      // 30, 60, 110 (from 300 m) and 250 m/s: a sub-step of 0.008 s carries it up to 2 m, twice its
      // size, where contacts are found within 0.1 of a face; onto boards 0.3 thick, like a roof's.
      // Through the first impact its face stays within the contact band above the boards.
      makeBlock(Point3F(-100, -100, -0.3f), Point3F(100, 100, 0));
      F32 x = -60.0f;
      for (F32 speed : { 30.0f, 60.0f, 110.0f, 250.0f })
      {
         SCOPED_TRACE(speed);
         x += 20.0f;
         RigidShape* crate = makeCrate(makeCrateData(4), Point3F(x, 0, 6));
         const Rigid& rigid = crate->getRigid();
         crate->applyImpulse(rigid.worldCenterOfMass, Point3F(0, 0, -speed * rigid.mass));
         ASSERT_EQ(crate->getVelocity(), Point3F(0, 0, -speed));
         F32 lowest = crate->getPosition().z;
         for (U32 t = 0; t < 100 && crate->getVelocity().z <= 0.0f; t++)
         {
            crate->processTick(nullptr);
            lowest = getMin(lowest, crate->getPosition().z);
         }
         EXPECT_GT(crate->getVelocity().z, 0.0f);
         EXPECT_GT(lowest, 0.5f - 0.11f);
      }
   }

   TEST_F(RigidShapeTest, ACrateFastInOpenAirTakesOneWholeSubStep)
   {
      // 200 up, nothing near: a tick of one sub-step moves it by the velocity from before the
      // step, so a crate with no vertical speed keeps its height for the first tick, at any speed.
      F32 y = -60.0f;
      for (F32 speed : { 3.2f, 10.0f, 20.0f, 40.0f })
      {
         SCOPED_TRACE(speed);
         y += 20.0f;
         RigidShape* crate = makeCrate(makeCrateData(1), Point3F(0, y, 200));
         const Rigid& rigid = crate->getRigid();
         crate->applyImpulse(rigid.worldCenterOfMass, Point3F(speed * rigid.mass, 0, 0));
         const Point3F start = crate->getPosition();
         crate->processTick(nullptr);
         EXPECT_EQ(crate->getPosition().z, start.z);
         EXPECT_EQ(crate->getPosition().x, start.x + speed * 0.032f);
         // Gravity's change of speed comes after the move: -20 * 0.032.
         EXPECT_FLOAT_EQ(crate->getVelocity().z, -0.64f);
      }
   }

   TEST_F(RigidShapeTest, ACrateScaledPastTheWorldSearchesNoContactsAndFallsAsInOpenAir)
   {
      // Its hull would hold every convex of the world in each contact search of every tick.
      makeFloor();
      F32 x = -40.0f;
      for (F32 scale : { 4e18f, std::numeric_limits<F32>::infinity() })
      {
         SCOPED_TRACE(scale);
         x += 20.0f;
         RigidShape* crate = makeCrate(makeCrateData(1), Point3F(x, 0, 3));
         crate->setScale(Point3F(scale));
         const U32 changes = Convex::sListChanges;
         crate->processTick(nullptr);
         // No working list gathered, no pair measured.
         EXPECT_EQ(Convex::sListChanges, changes);
         EXPECT_EQ(crate->getCollisionList().count, 0u);
         EXPECT_FLOAT_EQ(crate->getVelocity().z, -0.64f);
      }
   }

   TEST_F(RigidShapeTest, ACrateDroppedOntoABoardOfAnyWidthRestsOnItsFace)
   {
      // From 30 up onto boards 0.3 thick and 200, 2000 and 20000 wide, with one and four sub-steps:
      // it comes to rest on its face, the centre half a unit above the board within the contact
      // tolerance, as on the floor.
      F32 x = 0.0f;
      for (F32 half : { 100.0f, 1000.0f, 10000.0f })
         for (S32 integration : { 1, 4 })
         {
            SCOPED_TRACE(::testing::Message() << "half width " << half << ", integration " << integration);
            x += 30000.0f;
            makeBlock(Point3F(x - half, -half, -0.3f), Point3F(x + half, half, 0));
            RigidShape* crate = makeCrate(makeCrateData(integration), Point3F(x + 3.3f, 2.7f, 30.5f));
            F32 lowest = crate->getPosition().z;
            for (U32 t = 0; t < 1000 && !crate->getRigid().isAtRest(); t++)
            {
               crate->processTick(nullptr);
               lowest = getMin(lowest, crate->getPosition().z);
            }
            ASSERT_TRUE(crate->getRigid().isAtRest());
            EXPECT_NEAR(crate->getPosition().z, 0.5f, 0.11f);
            EXPECT_GT(lowest, 0.5f - 0.11f);
         }
   }

   TEST_F(RigidShapeTest, ACrateSlidingOnTheFloorItTouchesTakesTheWholeSubStep)
   {
      // Frictionless, with a drag of 1, lying on the floor and pushed along it at 20 and 60: one
      // sub-step a tick moves it by the speed from before the step, speed * 0.032, and the drag then
      // takes 0.032 * 1 * speed / 2 (its mass) from the speed. Touching the floor it slides on, it
      // travels into nothing it does not touch.
      makeFloor();
      F32 y = -60.0f;
      for (F32 speed : { 20.0f, 60.0f })
      {
         SCOPED_TRACE(speed);
         y += 20.0f;
         RigidShapeData* data = makeCrateData(1, 0.2f, 0.0f);
         data->dragForce = 1.0f;
         RigidShape* crate = makeCrate(data, Point3F(0, y, 0.5f));
         for (U32 t = 0; t < 300 && !crate->getRigid().isAtRest(); t++)
            crate->processTick(nullptr);
         ASSERT_TRUE(crate->getRigid().isAtRest());
         const Point3F start = crate->getPosition();
         const Rigid& rigid = crate->getRigid();
         crate->applyImpulse(rigid.worldCenterOfMass, Point3F(speed * rigid.mass, 0, 0));
         crate->processTick(nullptr);
         EXPECT_FLOAT_EQ(crate->getPosition().x - start.x, speed * 0.032f);
         EXPECT_FLOAT_EQ(crate->getVelocity().x, speed - 0.032f * 1.0f * speed / 2.0f);
      }
   }

   TEST_F(RigidShapeTest, AVerticalDragShareOfNoNumberIsKeptAndTheFallStaysFinite)
   {
      RigidShapeData* data = makeCrateData(1);
      data->dragForce = 1.0f;
      data->vertFactor = std::numeric_limits<F32>::quiet_NaN();
      RigidShape* crate = makeCrate(data, Point3F(0, 0, 50));
      for (U32 t = 0; t < 10; t++)
         crate->processTick(nullptr);
      EXPECT_TRUE(std::isnan(data->vertFactor));
      EXPECT_TRUE(crate->getPosition().isFinite());
      EXPECT_LT(crate->getPosition().z, 50.0f);
   }

   TEST_F(RigidShapeTest, AnEndlessDragIsKeptAndTheFallStaysFinite)
   {
      RigidShapeData* data = makeCrateData(1);
      data->dragForce = std::numeric_limits<F32>::infinity();
      RigidShape* crate = makeCrate(data, Point3F(0, 0, 50));
      for (U32 t = 0; t < 10; t++)
         crate->processTick(nullptr);
      EXPECT_EQ(data->dragForce, std::numeric_limits<F32>::infinity());
      EXPECT_TRUE(crate->getPosition().isFinite());
      EXPECT_LT(crate->getPosition().z, 50.0f);
   }

   TEST_F(RigidShapeTest, ACrateOfAnyFiniteMassFallsWithAFiniteStateAndKeepsTheMassItWasGiven)
   {
      // The explicit drag step over a tiny mass overshoots and grows (by 1 - 0.032 * 0.01 * 0.25 / m a
      // tick); gravity times a huge mass overflows. Open air, 200 ticks, on the server and its ghost.
      connect();
      struct Case
      {
         F32 mass;
      };
      const Case cases[] = { { 1e-5f }, { 1e-16f }, { 1e-40f }, { 1.8e37f }, { 3e38f } };
      std::vector<RigidShape*> crates;
      F32 x = -40.0f;
      for (const Case& c : cases)
      {
         RigidShapeData* data = makeCrateData(1);
         data->mass = c.mass;
         data->dragForce = 0.01f;
         crates.push_back(makeCrate(data, Point3F(x += 20.0f, 0, 500)));
      }
      for (U32 t = 0; t < 200; t++)
         step(32);
      for (U32 i = 0; i < crates.size(); i++)
      {
         SCOPED_TRACE(cases[i].mass);
         EXPECT_EQ(static_cast<RigidShapeData*>(crates[i]->getDataBlock())->mass, cases[i].mass);
         EXPECT_TRUE(finiteState(crates[i]->getRigid()));
         EXPECT_TRUE(crates[i]->getPosition().isFinite());
         RigidShape* ghost = ghostOf<RigidShape>(crates[i]);
         ASSERT_NE(ghost, nullptr);
         EXPECT_TRUE(finiteState(ghost->getRigid()));
      }
   }

   TEST_F(RigidShapeTest, APushThatWouldTakeTheMomentumPastFloatsIsNotTaken)
   {
      // 20 kg: one push of 3e38 gives 1.5e37 a second; a second one would make the momentum endless.
      RigidShapeData* data = makeCrateData(1);
      data->mass = 20.0f;
      RigidShape* crate = makeCrate(data, Point3F(0, 0, 500));
      crate->applyImpulse(crate->getPosition(), Point3F(3e38f, 0, 0));
      const Point3F once = crate->getRigid().linearVelocity;
      EXPECT_FLOAT_EQ(once.x, 1.5e37f);
      crate->applyImpulse(crate->getPosition(), Point3F(3e38f, 0, 0));
      EXPECT_EQ(crate->getRigid().linearVelocity, once);
      EXPECT_TRUE(finiteState(crate->getRigid()));
      for (U32 t = 0; t < 10; t++)
         crate->processTick(nullptr);
      EXPECT_TRUE(finiteState(crate->getRigid()));
   }

   TEST_F(RigidShapeTest, ACrateOfAnOrdinaryMassFallsAsTheExplicitStepsGive)
   {
      // Mass 20 in open air: each tick the place moves with the velocity from before the tick, then
      // the momentum takes (0, 0, -20 m) - dragForce * (vx, vy, vz * vertFactor) over 0.032 s.
      RigidShapeData* data = makeCrateData(1);
      data->mass = 20.0f;
      data->dragForce = 0.5f;
      data->vertFactor = 0.25f;
      RigidShape* crate = makeCrate(data, Point3F(0, 0, 500));
      F64 z = 500.0, v = 0.0;
      for (U32 t = 0; t < 100; t++)
      {
         crate->processTick(nullptr);
         z += v * 0.032;
         v += (-20.0 * 20.0 - 0.5 * v * 0.25) * 0.032 / 20.0;
      }
      const Rigid& rigid = crate->getRigid();
      EXPECT_NEAR(rigid.position.z, z, 1e-5 * std::fabs(z));
      EXPECT_NEAR(rigid.linearVelocity.z, v, 1e-5 * std::fabs(v));
      EXPECT_EQ(rigid.position.x, 0.0f);
      EXPECT_EQ(rigid.position.y, 0.0f);
      EXPECT_EQ(rigid.linearVelocity.x, 0.0f);
      EXPECT_EQ(rigid.rotation, QuaternionF(0, 0, 0, 1));
      EXPECT_EQ(crate->getPosition(), rigid.position);
   }

   TEST_F(RigidShapeTest, AKnockedCrateCountsItsRestAfresh)
   {
      // With the count it slept with, the first slow sub-step after a knock (the top of a hop, a
      // slide braked against a neighbour) stops it at once, wherever it is, in the air too.
      makeFloor();
      RigidShape* crate = makeCrate(makeCrateData(4), Point3F(0, 0, 1));
      serverTicks(crate, 300);
      ASSERT_TRUE(crate->getRigid().isAtRest());
      ASSERT_GT(crate->getRestCount(), 10);
      const Rigid& rigid = crate->getRigid();
      crate->applyImpulse(rigid.worldCenterOfMass, Point3F(0.5f * rigid.mass, 0, 0));
      EXPECT_EQ(crate->getRestCount(), 0);
      EXPECT_FALSE(crate->getRigid().isAtRest());
      // Sliding on the floor it keeps its contacts, and needs more than ten slow sub-steps again.
      serverTicks(crate, 1);
      EXPECT_LE(crate->getRestCount(), 4);
      EXPECT_GT(crate->getVelocity().x, 0.0f);
   }

   TEST_F(RigidShapeTest, IntegrationSetsTheSubStepsOfATick)
   {
      struct Case
      {
         S32 integration;
         U32 subSteps;
      };
      F32 x = 0.0f;
      // A negative count runs none, as 0 does.
      for (const Case c : { Case{ 1, 1 }, Case{ 4, 4 }, Case{ 0, 0 }, Case{ -1, 0 } })
      {
         SCOPED_TRACE(c.integration);
         x += 10.0f; // apart, so they do not meet
         RigidShape* crate = makeCrate(makeCrateData(c.integration), Point3F(x, 0, 50));
         const U32 before = crate->getSubStepCount();
         crate->processTick(nullptr);
         EXPECT_EQ(crate->getSubStepCount() - before, c.subSteps);
         if (c.integration == 4)
         {
            // Four steps of 0.008 s under gravity: v = -20 * 0.032.
            EXPECT_NEAR(crate->getVelocity().z, -0.64f, 1e-4f);
         }
         if (c.integration == 0)
         {
            serverTicks(crate, 10);
            EXPECT_EQ(crate->getPosition(), Point3F(x, 0, 50));
         }
      }
   }

   TEST_F(RigidShapeTest, AnIntegrationIsKeptAsGivenAndSilently)
   {
      for (const S32 given : { -1, 0, 32, 33, 1000 })
      {
         RigidShapeData* data = makeCrateData(given);
         EXPECT_EQ(data->integration, given);
      }
      EXPECT_EQ(output.all().find("integration"), std::string::npos) << output.all();
   }

   TEST_F(RigidShapeTest, AFrozenCrateHangsAndItsGhostIsFrozenToo)
   {
      connect();
      RigidShape* crate = makeCrate(makeCrateData(), Point3F(0, 0, 20));
      crate->freezeSim(true);
      for (U32 t = 0; t < 40; t++)
         step();
      EXPECT_EQ(crate->getPosition(), Point3F(0, 0, 20));
      RigidShape* ghost = ghostOf<RigidShape>(crate);
      ASSERT_NE(ghost, nullptr);
      EXPECT_TRUE(ghost->isFrozen());
      crate->freezeSim(false);
      for (U32 t = 0; t < 40; t++)
         step();
      EXPECT_LT(crate->getPosition().z, 19.0f);
      EXPECT_FALSE(ghost->isFrozen());
   }

   TEST_F(RigidShapeTest, ImpactsAndLiquidsCallTheDatablockOnTheServer)
   {
      RigidShapeData* data = makeCrateData(1, 0.2f, 0.5f, "CrateData");
      Con::evaluate("$impacts = 0; $entered = \"\";"
                    "function CrateData::onImpact(%db, %obj, %other, %vec, %speed) { $impacts++; }"
                    "function CrateData::onEnterLiquid(%db, %obj, %cover, %type) { $entered = %cover; }"
                    "function CrateData::onLeaveLiquid(%db, %obj, %type) { $entered = \"left\"; }",
                    false, "test/crate.cs");
      WetCrate* crate = makeWetCrate(data);
      const RigidObjectTuning tuning = data->getTuning();
      bool inLiquid = false;
      const Point3F still(0, 0, 0);
      // A change of speed of exactly minImpactSpeed calls nothing; a little more calls onImpact.
      RigidObject::afterSubStep(crate, tuning, true, still, Point3F(0, 0, 25.0f), &inLiquid);
      EXPECT_STREQ(Con::getVariable("$impacts"), "0");
      RigidObject::afterSubStep(crate, tuning, true, still, Point3F(0, 0, 25.5f), &inLiquid);
      EXPECT_STREQ(Con::getVariable("$impacts"), "1");
      // Without a collision nothing is an impact.
      RigidObject::afterSubStep(crate, tuning, false, still, Point3F(0, 0, 60.0f), &inLiquid);
      EXPECT_STREQ(Con::getVariable("$impacts"), "1");

      // The server enters liquid at any coverage.
      crate->setCoverage(0.1f);
      RigidObject::afterSubStep(crate, tuning, false, still, still, &inLiquid);
      EXPECT_TRUE(inLiquid);
      EXPECT_STREQ(Con::getVariable("$entered"), "0.1");
      crate->setCoverage(0.0f);
      RigidObject::afterSubStep(crate, tuning, false, still, still, &inLiquid);
      EXPECT_FALSE(inLiquid);
      EXPECT_STREQ(Con::getVariable("$entered"), "left");
   }

   TEST_F(RigidShapeTest, TheClientIsInLiquidFromFourFifthsCoverage)
   {
      RigidShapeData* data = makeCrateData();
      WetCrate* crate = makeWetCrate(data);
      crate->makeClientSide();
      const RigidObjectTuning tuning = data->getTuning();
      bool inLiquid = false;
      const Point3F still(0, 0, 0);
      crate->setCoverage(0.79f);
      RigidObject::afterSubStep(crate, tuning, false, still, still, &inLiquid);
      EXPECT_FALSE(inLiquid);
      crate->setCoverage(0.8f);
      RigidObject::afterSubStep(crate, tuning, false, still, still, &inLiquid);
      EXPECT_TRUE(inLiquid);
      crate->setCoverage(0.5f);
      RigidObject::afterSubStep(crate, tuning, false, still, still, &inLiquid);
      EXPECT_FALSE(inLiquid);
   }

   TEST_F(RigidShapeTest, AGhostOverALossyDelayedLinkMeetsTheServersCrate)
   {
      connect();
      client->setSimulatedNetParams(0.1f, 100);
      server->setSimulatedNetParams(0.1f, 100);
      makeFloor();
      RigidShape* crate = makeCrate(makeCrateData(4), Point3F(0, 0, 4));
      // A push sideways and a spin, so the crate tumbles.
      crate->applyImpulse(Point3F(0.3f, 0, 4.2f), Point3F(6, 2, 0));
      RigidShape* ghost = nullptr;
      U32 settled = 0;
      for (U32 t = 0; t < 30000 && settled < 200; t += 16)
      {
         step();
         ghost = ghostOf<RigidShape>(crate);
         const bool still = crate->getRigid().isAtRest() || crate->getVelocity().len() < 1e-3f;
         settled = ghost && still ? settled + 1 : 0;
      }
      ASSERT_NE(ghost, nullptr);
      EXPECT_NEAR((ghost->getPosition() - crate->getPosition()).len(), 0.0f, 0.05f);
      const QuaternionF a = ghost->getRigid().rotation, b = crate->getRigid().rotation;
      EXPECT_GT(std::fabs(a.dot(b)), 0.999f);
      EXPECT_EQ(NetConnection::getLastError()[0], 0);
   }

   TEST_F(RigidShapeTest, AfterAFullControlStateInWaterTheNextTickIsTheServers)
   {
      // A pool 1 deep over the floor; the crate sinks in it more slowly than it would fall.
      makeFloor();
      WaterBlock* water = new WaterBlock;
      water->setTransform(placed(Point3F(-50, -50, 0)));
      water->setScale(Point3F(100, 100, 1));
      keep(water);
      connect();
      RigidShape* crate = makeCrate(makeCrateData(), Point3F(0, 0, 0.6f));
      // The client controls it, and so predicts it.
      server->setControlObject(crate);
      RigidShape* ghost = nullptr;
      for (U32 t = 0; t < 20000 && !(ghost = dynamic_cast<RigidShape*>(client->getControlObject())); t += 16)
         step();
      ASSERT_NE(ghost, nullptr);
      ASSERT_NE(ghost, crate);
      step();
      ASSERT_GT(crate->getWaterCoverage(), 0.1f);

      // The client's crate is somewhere dry when the server's full state comes.
      ghost->setTransform(placed(Point3F(0, 80, 5)));
      ghost->processTick(&NullMove);
      ASSERT_EQ(ghost->getWaterCoverage(), 0.0f);
      U8 buffer[1500];
      BitStream out(buffer, sizeof(buffer));
      crate->writeControlState(server, &out);
      BitStream in(buffer, sizeof(buffer));
      ghost->readControlState(client, &in);
      ASSERT_STREQ(NetConnection::getLastError(), "");

      for (U32 i = 0; i < 3; i++)
      {
         crate->processTick(&NullMove);
         ghost->processTick(&NullMove);
         EXPECT_EQ(ghost->getWaterCoverage(), crate->getWaterCoverage()) << i;
         EXPECT_EQ(ghost->getRigid().position, crate->getRigid().position) << i;
         EXPECT_EQ(ghost->getRigid().linearVelocity, crate->getRigid().linearVelocity) << i;
      }
   }

   TEST_F(RigidShapeTest, ACrateAtRestStillSendsItsStateAndItsGhostStaysPut)
   {
      connect();
      makeFloor();
      CountedCrate* crate = new CountedCrate;
      crate->setDataBlock(makeCrateData(4));
      crate->setTransform(placed(Point3F(0.3f, -0.2f, 1.2f)));
      keep(crate);
      RigidShape* ghost = nullptr;
      for (U32 t = 0; t < 2000 && !(ghost && crate->getRigid().isAtRest()); t++)
      {
         step();
         ghost = ghostOf<RigidShape>(crate);
      }
      ASSERT_NE(ghost, nullptr);
      ASSERT_TRUE(crate->getRigid().isAtRest());
      // Let the last update and the ghost's catch-up land: predicting from the server's state, rounded
      // to centimetres, the ghost may settle for some ticks of its own (a flat floor's diagonal under
      // the crate gives it contacts on one side) before it stays.
      for (U32 t = 0, calm = 0; t < 400 && calm < 20; t++)
      {
         const Point3F before = ghost->getPosition();
         step();
         calm = ghost->getPosition() == before ? calm + 1 : 0;
      }
      const U32 updates = crate->stateUpdates;
      const Point3F server = crate->getPosition();
      const Point3F shown = ghost->getPosition();
      const Point3F rendered = ghost->getRenderTransform().getPosition();
      EXPECT_TRUE(ghost->getRigid().isAtRest());
      // Where the server said, its position compressed to centimetres on the way.
      EXPECT_NEAR((shown - ghost->getRigid().position).len(), 0.0f, 1e-5f);
      EXPECT_NEAR((shown - server).len(), 0.0f, 0.02f);
      for (U32 t = 0; t < 300; t++)
      {
         step();
         ASSERT_EQ(ghost->getPosition(), shown) << "tick " << t;
         ASSERT_EQ(ghost->getRenderTransform().getPosition(), rendered) << "tick " << t;
      }
      // Its state is marked in every tick, at rest too.
      EXPECT_GT(crate->stateUpdates, updates);
      EXPECT_EQ(crate->getPosition(), server);
      EXPECT_TRUE(crate->getRigid().isAtRest());

      // A knock wakes it, and its ghost follows again.
      crate->applyImpulse(crate->getRigid().worldCenterOfMass, Point3F(0, 0, 40));
      for (U32 t = 0; t < 20; t++)
         step();
      EXPECT_NE(ghost->getPosition(), shown);
   }

   // At rest, a crate still looks for what overlaps it in every sub-step.
   TEST_F(RigidShapeTest, ATriggerMadeRoundACrateAtRestReportsItEntering)
   {
      makeFloor();
      RigidShape* crate = makeCrate(makeCrateData(4), Point3F(0, 0, 1.2f));
      for (U32 t = 0; t < 2000 && !crate->getRigid().isAtRest(); t++)
         crate->processTick(nullptr);
      serverTicks(crate, 100);
      ASSERT_TRUE(crate->getRigid().isAtRest());
      const Point3F rested = crate->getPosition();
      makeTrigger(Box3F(Point3F(-5, -5, -1), Point3F(5, 5, 5)));
      EXPECT_EQ(Con::getIntVariable("$entered"), 0);
      serverTicks(crate, 1);
      EXPECT_EQ(Con::getIntVariable("$entered"), 1);
      EXPECT_EQ(Con::getIntVariable("$enteredBy"), S32(crate->getId()));
      // Inside, it is not reported again; and it stays at rest where it was.
      serverTicks(crate, 10);
      EXPECT_EQ(Con::getIntVariable("$entered"), 1);
      EXPECT_TRUE(crate->getRigid().isAtRest());
      EXPECT_EQ(crate->getPosition(), rested);
   }

   /// Where a crate is and how it moves, bit for bit.
   struct CrateState
   {
      Point3F position, linearVelocity, angularVelocity;
      QuaternionF rotation;
      bool atRest;
      /// The state the body `r` is in now.
      static CrateState of(const Rigid& r)
      {
         return { r.position, r.linearVelocity, r.angularVelocity, r.rotation, r.atRest };
      }
      bool operator==(const CrateState& o) const
      {
         return std::memcmp(&position, &o.position, sizeof(Point3F)) == 0 &&
                std::memcmp(&linearVelocity, &o.linearVelocity, sizeof(Point3F)) == 0 &&
                std::memcmp(&angularVelocity, &o.angularVelocity, sizeof(Point3F)) == 0 &&
                std::memcmp(&rotation, &o.rotation, sizeof(QuaternionF)) == 0 && atRest == o.atRest;
      }
   };

   /// A heap of crates ticked with settled crates leaving out their contact search moves, rests and
   /// meets a trigger exactly as the same heap ticked in full: knocked, and with a crate taken away.
   TEST_F(RigidShapeTest, AHeapTickedWithSettledCratesSkippingIsTheHeapTickedInFull)
   {
      makeFloor();
      RigidShapeData* data = makeCrateData(4);
      const U32 count = 12, ticks = 1400;
      const U32 triggerTick = 500, knockTick = 700, removeTick = 1000;
      struct Run
      {
         std::vector<std::vector<CrateState>> states; ///< per tick, per crate still there
         std::vector<std::pair<U32, U32>> entered;    ///< (tick, crate) as the trigger told them
         U32 settledSubSteps = 0;
         U32 keptLists = 0;
         U32 keptStates = 0;
         U32 repeatedTouches = 0;
         U32 restingAtTrigger = 0;
      };
      auto run = [&](bool skip)
      {
         RigidShape::sSkipSettledWork = skip;
         RigidObject::sKeepUnchangedWorkingList = skip;
         Run result;
         std::vector<RigidShape*> crates;
         for (U32 i = 0; i < count; i++)
            crates.push_back(
               makeCrate(data, Point3F(0.35f * F32(i % 3) - 0.35f, 0.25f * F32((i / 3) % 2), 0.6f + 1.15f * F32(i))));
         Trigger* trigger = nullptr;
         for (U32 t = 0; t < ticks; t++)
         {
            if (t == triggerTick)
            {
               for (RigidShape* crate : crates)
                  result.restingAtTrigger += crate->getRigid().isAtRest() ? 1 : 0;
               // Wide enough for the crates that tumble off the heap.
               trigger = makeTrigger(Box3F(Point3F(-20, -20, -1), Point3F(20, 20, 20)));
               Con::evaluate("$enterLog = \"\";"
                             "function VehicleTestTrigger::onEnterTrigger(%db, %trigger, %obj)"
                             "{ $enterLog = $enterLog @ $tick SPC %obj @ \" \"; }",
                             false, "test/trigger.cs");
            }
            if (t == knockTick)
               crates[0]->applyImpulse(crates[0]->getRigid().worldCenterOfMass, Point3F(6, 2, 0));
            if (t == removeTick)
            {
               crates.back()->deleteObject();
               crates.pop_back();
            }
            Con::setIntVariable("$tick", S32(t));
            for (RigidShape* crate : crates)
               crate->processTick(nullptr);
            std::vector<CrateState>& now = result.states.emplace_back();
            for (RigidShape* crate : crates)
               now.push_back(CrateState::of(crate->getRigid()));
         }
         std::istringstream log(Con::getVariable("$enterLog"));
         U32 tick = 0;
         S32 id = 0;
         while (log >> tick >> id)
            for (U32 i = 0; i < crates.size(); i++)
               if (S32(crates[i]->getId()) == id)
                  result.entered.emplace_back(tick, i);
         for (RigidShape* crate : crates)
         {
            result.settledSubSteps += crate->getSettledSubStepCount();
            result.keptLists += crate->getKeptWorkingListCount();
            result.keptStates += crate->getKeptStateCount();
            result.repeatedTouches += crate->getRepeatedTouchCount();
            crate->deleteObject();
         }
         trigger->deleteObject();
         RigidShape::sSkipSettledWork = true;
         RigidObject::sKeepUnchangedWorkingList = true;
         return result;
      };
      const Run full = run(false);
      const Run skipping = run(true);

      EXPECT_EQ(full.settledSubSteps, 0u);
      EXPECT_EQ(full.keptLists, 0u);
      // A settled crate whose surroundings stayed keeps its working set for most of its ticks.
      EXPECT_GT(skipping.keptLists, count / 2 * (triggerTick / 2));
      // Its pairs too, in the sub-steps after a tick's first at least.
      EXPECT_EQ(full.keptStates, 0u);
      EXPECT_GT(skipping.keptStates, count / 2 * (triggerTick / 2) * 3);
      // Its overlap queries after a tick's first sub-step, while they meet nothing.
      EXPECT_EQ(full.repeatedTouches, 0u);
      EXPECT_GT(skipping.repeatedTouches, count / 2 * (triggerTick / 2) * 3);
      // Most of the heap rested long before the trigger came, and stayed so for hundreds of ticks.
      EXPECT_GE(full.restingAtTrigger, count / 2);
      EXPECT_GT(skipping.settledSubSteps, count / 2 * (triggerTick / 2) * 4);
      ASSERT_EQ(full.states.size(), skipping.states.size());
      for (U32 t = 0; t < full.states.size(); t++)
      {
         ASSERT_EQ(full.states[t].size(), skipping.states[t].size()) << "tick " << t;
         for (U32 i = 0; i < full.states[t].size(); i++)
            ASSERT_TRUE(full.states[t][i] == skipping.states[t][i]) << "tick " << t << ", crate " << i;
      }
      // Every crate still there was in the trigger's box, and each was told once, in the tick after
      // the trigger was made.
      EXPECT_EQ(full.entered.size(), count - 1);
      EXPECT_EQ(full.entered, skipping.entered);
      for (const auto& [tick, crate] : full.entered)
         EXPECT_EQ(tick, triggerTick) << crate;
   }

   /// A settled crate that an item comes to lie in is told of it, and the item of the crate, in the
   /// same ticks as when every tick is run in full: its overlap queries and collision notices are
   /// left out only while they meet nothing.
   TEST_F(RigidShapeTest, ASettledCrateMeetsAnItemPlacedInItAsInTheFullTick)
   {
      makeFloor();
      RigidShapeData* data = makeCrateData(4);
      ItemData* itemData = new ItemData;
      itemData->shapeName = gStringTable->insert(BoxShape);
      addDataBlock(itemData);
      Con::evaluate("function RigidShapeData::onCollision(%db, %obj, %col, %vec, %speed)"
                    "{ $crateLog = $crateLog @ $tick SPC (%col == $item) SPC %speed @ \" \"; }",
                    false, "test/crateCollision.cs");
      const U32 ticks = 600, at = 400;
      std::string logs[2];
      std::vector<CrateState> states[2];
      U32 repeated[2] = {};
      for (const bool skip : { false, true })
      {
         RigidShape::sSkipSettledWork = skip;
         RigidObject::sKeepUnchangedWorkingList = skip;
         Con::setVariable("$crateLog", "");
         RigidShape* crate = makeCrate(data, Point3F(0, 0, 0.6f));
         Item* item = nullptr;
         for (U32 t = 0; t < ticks; t++)
         {
            if (t == at)
            {
               // Not ticked: it stays where it is put, inside the crate's box.
               item = new Item;
               item->setDataBlock(itemData);
               item->setTransform(placed(crate->getPosition() + Point3F(0.1f, 0.0f, -0.2f)));
               keep(item);
               Con::setIntVariable("$item", S32(item->getId()));
            }
            if (t == at + 100)
               item->deleteObject();
            Con::setIntVariable("$tick", S32(t));
            crate->processTick(nullptr);
            states[skip].push_back(CrateState::of(crate->getRigid()));
         }
         logs[skip] = Con::getVariable("$crateLog");
         repeated[skip] = crate->getRepeatedTouchCount();
         crate->deleteObject();
         RigidShape::sSkipSettledWork = true;
         RigidObject::sKeepUnchangedWorkingList = true;
      }
      EXPECT_EQ(repeated[0], 0u);
      EXPECT_GT(repeated[1], 3u * (at / 2));
      // Told of the item in the tick it came, then again as each timeout ran out.
      EXPECT_EQ(logs[0].rfind(std::to_string(at) + " 1 ", 0), 0u) << logs[0];
      EXPECT_EQ(logs[0], logs[1]);
      ASSERT_EQ(states[0].size(), states[1].size());
      for (U32 t = 0; t < states[0].size(); t++)
         ASSERT_TRUE(states[0][t] == states[1][t]) << "tick " << t;
   }

   /// A settled crate on another, moved, knocked, given a new datablock, frozen and thawed or reset,
   /// or with a crate made, switched off and on, turned and taken away beside it, goes on exactly
   /// as it does when every tick is run in full.
   TEST_F(RigidShapeTest, ASettledCrateDisturbedGoesOnAsInTheFullTick)
   {
      makeFloor();
      RigidShapeData* data = makeCrateData(4);
      RigidShapeData* heavy = makeCrateData(4, 0.5f, 0.3f);
      heavy->mass = 9.0f;
      const U32 ticks = 700, at = 400;
      const struct
      {
         const char* name;
         std::function<void(RigidShape*, U32)> disturb; ///< at tick `at` and after
      } cases[] = {
         { "moved up and turned",
           [](RigidShape* c, U32 t)
           {
              if (t == at)
                 c->setTransform(MatrixF(Euler3F(0.0f, 0.0f, 0.3f), c->getPosition() + Point3F(0.2f, 0.0f, 0.4f)));
           } },
         { "knocked",
           [](RigidShape* c, U32 t)
           {
              if (t == at)
                 c->applyImpulse(c->getRigid().worldCenterOfMass + Point3F(0.3f, 0.0f, 0.0f), Point3F(0, 3, 1));
           } },
         { "a new datablock",
           [&](RigidShape* c, U32 t)
           {
              if (t == at)
                 c->setDataBlock(heavy);
           } },
         { "frozen and thawed",
           [](RigidShape* c, U32 t)
           {
              if (t == at || t == at + 30)
                 c->freezeSim(t == at);
           } },
         { "a crate made beside it, its collision switched off and on, then taken away",
           [&](RigidShape* c, U32 t)
           {
              static RigidShape* beside = nullptr;
              if (t == at)
                 beside = makeCrate(data, c->getPosition() + Point3F(1.0f, 0.0f, 0.0f));
              if (t == at + 20)
                 beside->disableCollision();
              if (t == at + 40)
                 beside->enableCollision();
              if (t == at + 60)
                 beside->setTransform(MatrixF(Euler3F(0.0f, 0.0f, 0.2f), beside->getPosition()));
              if (t == at + 80)
                 beside->deleteObject();
           } },
         { "reset after a knock",
           [](RigidShape* c, U32 t)
           {
              if (t == at)
                 c->applyImpulse(c->getRigid().worldCenterOfMass, Point3F(4, 0, 6));
              if (t == at + 3)
                 c->reset();
           } },
      };
      for (const auto& test : cases)
      {
         SCOPED_TRACE(test.name);
         std::vector<CrateState> states[2];
         U32 settled[2] = {}, kept[2] = {};
         for (const bool skip : { false, true })
         {
            RigidShape::sSkipSettledWork = skip;
            RigidObject::sKeepUnchangedWorkingList = skip;
            RigidShape* below = makeCrate(data, Point3F(0, 0, 0.6f));
            RigidShape* above = makeCrate(data, Point3F(0.2f, 0.1f, 1.75f));
            for (U32 t = 0; t < ticks; t++)
            {
               test.disturb(above, t);
               for (RigidShape* crate : { below, above })
               {
                  crate->processTick(nullptr);
                  states[skip].push_back(CrateState::of(crate->getRigid()));
               }
            }
            settled[skip] = below->getSettledSubStepCount() + above->getSettledSubStepCount();
            kept[skip] = below->getKeptWorkingListCount() + above->getKeptWorkingListCount() +
                         below->getKeptStateCount() + above->getKeptStateCount();
            below->deleteObject();
            above->deleteObject();
            RigidShape::sSkipSettledWork = true;
            RigidObject::sKeepUnchangedWorkingList = true;
         }
         EXPECT_EQ(settled[0], 0u);
         EXPECT_EQ(kept[0], 0u);
         EXPECT_GT(kept[1], at / 2);
         // Both settled long before the disturbance.
         EXPECT_GT(settled[1], 2u * 4u * (at / 2));
         ASSERT_EQ(states[0].size(), states[1].size());
         for (U32 i = 0; i < states[0].size(); i++)
            ASSERT_TRUE(states[0][i] == states[1][i]) << "tick " << i / 2 << (i % 2 ? ", above" : ", below");
      }
   }

   TEST_F(RigidShapeTest, ACrateAsleepOnAnotherFallsWhenThatOneGoesOrMoves)
   {
      makeFloor();
      RigidShapeData* data = makeCrateData(4);
      for (const bool removed : { true, false })
      {
         SCOPED_TRACE(removed ? "removed" : "knocked away");
         const F32 x = removed ? 0.0f : 20.0f;
         RigidShape* below = makeCrate(data, Point3F(x, 0, 0.6f));
         RigidShape* above = makeCrate(data, Point3F(x, 0, 1.7f));
         for (U32 t = 0; t < 2000 && !(below->getRigid().isAtRest() && above->getRigid().isAtRest()); t++)
         {
            below->processTick(nullptr);
            above->processTick(nullptr);
         }
         ASSERT_TRUE(above->getRigid().isAtRest());
         // Resting on the crate below: its bottom a contact band above that one's top at 1.
         EXPECT_NEAR(above->getPosition().z, 1.7f, 0.11f);
         if (removed)
            below->deleteObject();
         else
            below->applyImpulse(below->getRigid().worldCenterOfMass, Point3F(40, 0, 0));
         for (U32 t = 0; t < 300; t++)
         {
            if (!removed)
               below->processTick(nullptr);
            above->processTick(nullptr);
         }
         // On the floor now: the centre half a side up, within the contact band.
         EXPECT_NEAR(above->getPosition().z, 0.6f, 0.11f);
      }
   }
}

namespace rigidShapeSupportTest
{
   using namespace vehicleTestWorld;

   class RigidShapeSupportTest : public VehicleWorld
   {
   protected:
      /// Ticks the crate (and `other`, a body it may lean on) until the crate sleeps; false when it
      /// never does.
      static bool sleep(RigidShape* crate, GameBase* other = nullptr, const Move* otherMove = &NullMove)
      {
         for (U32 t = 0; t < 2000; t++)
         {
            if (other)
               other->processTick(otherMove);
            crate->processTick(nullptr);
            if (crate->getRigid().isAtRest())
               return true;
         }
         return false;
      }
      static void ticks(RigidShape* crate, U32 count, GameBase* other = nullptr, const Move* otherMove = &NullMove)
      {
         for (U32 t = 0; t < count; t++)
         {
            if (other)
               other->processTick(otherMove);
            crate->processTick(nullptr);
         }
      }
      /// Flat ground 10 high with squares of 8: grid point (i, j) lies at the block's origin + 8 (i, j).
      TerrainBlock* makeFlatTerrain()
      {
         installTerrainResource();
         TerrainFile* file = new TerrainFile;
         for (U32 i = 0; i < TerrainFile::SquareCount; i++)
            file->heightMap[i] = U16(10 * 32);
         file->buildGridMap();
         const bool saved = file->save("shapes/flat.ter");
         delete file;
         if (!saved)
            return nullptr;
         TerrainBlock* terrain = new TerrainBlock;
         terrain->setFileName("shapes/flat.ter");
         return keep(terrain);
      }
      StaticShape* makeStaticShape(const Point3F& at)
      {
         StaticShapeData* data = new StaticShapeData;
         data->shapeName = gStringTable->insert(gameplayTestWorld::BoxShape);
         addDataBlock(data);
         StaticShape* shape = new StaticShape;
         shape->setDataBlock(data);
         shape->setTransform(placed(at));
         return keep(shape);
      }
   };

   // The crate is a cube of side 1 centred on its origin: on the floor its centre is at 0.5, on a
   // unit box standing on the floor at 1.5 (each within the contact band).
   TEST_F(RigidShapeSupportTest, ACrateAsleepOnAStaticShapeFallsWhenItGoesMovesOrHides)
   {
      makeFloor();
      RigidShapeData* data = makeCrateData(4);
      enum Change
      {
         Deleted,
         Moved,
         Hidden
      };
      const struct
      {
         const char* name;
         bool shapeBase;
         Change change;
      } cases[] = {
         { "a static box deleted", false, Deleted },
         { "a static box moved away", false, Moved },
         { "a static shape deleted", true, Deleted },
         { "a static shape hidden", true, Hidden },
      };
      F32 x = 0.0f;
      for (const auto& c : cases)
      {
         SCOPED_TRACE(c.name);
         x += 10.0f;
         SceneObject* support = c.shapeBase ? static_cast<SceneObject*>(makeStaticShape(Point3F(x, 0, 0)))
                                            : makeBlock(Point3F(x - 0.5f, -0.5f, 0), Point3F(x + 0.5f, 0.5f, 1));
         RigidShape* crate = makeCrate(data, Point3F(x, 0, 1.6f));
         ASSERT_TRUE(sleep(crate));
         EXPECT_NEAR(crate->getPosition().z, 1.5f, 0.11f);
         // Asleep for a while, it stays put.
         ticks(crate, 100);
         ASSERT_TRUE(crate->getRigid().isAtRest());
         if (c.change == Deleted)
            support->deleteObject();
         else if (c.change == Moved)
            support->setTransform(placed(Point3F(x, 5, 0)));
         else
            static_cast<ShapeBase*>(support)->setHidden(true);
         ticks(crate, 300);
         EXPECT_NEAR(crate->getPosition().z, 0.5f, 0.11f);
      }
   }

   // Only what holds a crate up starts its rest count again: what moves beside or over it, touching
   // it or not, leaves the sleeping crate as it lies.
   TEST_F(RigidShapeSupportTest, ABoxMovedBesideOrOverASleepingCrateLeavesItAsleepWhereItLies)
   {
      makeFloor();
      RigidShapeData* data = makeCrateData(4);
      const struct
      {
         const char* name;
         Point3F min, max; ///< the box, from the crate's centre
      } cases[] = {
         { "beside, 0.15 away", Point3F(0.65f, -0.5f, -0.5f), Point3F(1.65f, 0.5f, 0.5f) },
         { "beside, touching", Point3F(0.52f, -0.5f, -0.5f), Point3F(1.52f, 0.5f, 0.5f) },
         { "over it, touching", Point3F(-0.5f, -0.5f, 0.52f), Point3F(0.5f, 0.5f, 1.52f) },
      };
      F32 x = 0.0f;
      for (const auto& c : cases)
      {
         SCOPED_TRACE(c.name);
         x += 10.0f;
         RigidShape* crate = makeCrate(data, Point3F(x, 0, 0.6f));
         ASSERT_TRUE(sleep(crate));
         ticks(crate, 100);
         ASSERT_TRUE(crate->getRigid().isAtRest());
         const Point3F centre = crate->getPosition();
         TSStatic* box = makeBlock(centre + c.min, centre + c.max);
         ticks(crate, 20);
         ASSERT_TRUE(crate->getRigid().isAtRest());
         const Point3F rested = crate->getPosition();
         const S32 count = crate->getRestCount();
         ASSERT_GT(count, 10);

         // Moved along y by a hundredth, within the reach that wakes resting bodies.
         box->setTransform(placed(box->getPosition() + Point3F(0, 0.01f, 0)));
         EXPECT_EQ(crate->getRestCount(), count);
         ticks(crate, 1);
         EXPECT_TRUE(crate->getRigid().isAtRest());
         EXPECT_GT(crate->getRestCount(), count);
         ticks(crate, 10);
         EXPECT_EQ(crate->getPosition(), rested);
      }
   }

   TEST_F(RigidShapeSupportTest, ACrateAsleepOnAPlayersHeadFallsWhenThePlayerWalksAway)
   {
      makeFloor();
      PlayerData* playerData = new PlayerData;
      playerData->shapeName = gStringTable->insert(gameplayTestWorld::BoxShape);
      addDataBlock(playerData);
      Player* player = new Player;
      player->setDataBlock(playerData);
      player->setTransform(placed(Point3F(0, 0, 0)));
      keep(player);
      for (U32 t = 0; t < 50; t++)
         player->processTick(&NullMove);
      // The player's box is 2.3 tall: the crate rests with its centre half a side above that.
      const F32 head = player->getWorldBox().max.z;
      EXPECT_NEAR(head, 2.3f, 0.01f);
      RigidShape* crate = makeCrate(makeCrateData(4), Point3F(0, 0, head + 0.6f));
      ASSERT_TRUE(sleep(crate, player));
      EXPECT_NEAR(crate->getPosition().z, head + 0.5f, 0.11f);
      ticks(crate, 100, player);
      ASSERT_TRUE(crate->getRigid().isAtRest());

      // The player runs off along y; the crate drops to the floor behind it.
      Move run = NullMove;
      run.y = 1.0f;
      run.clamp();
      ticks(crate, 150, player, &run);
      EXPECT_GT(player->getPosition().y, 3.0f);
      EXPECT_NEAR(crate->getPosition().z, 0.5f, 0.11f);
   }

   TEST_F(RigidShapeSupportTest, ACrateAsleepOnTerrainFallsWhenTheGroundUnderItIsLowered)
   {
      TerrainBlock* terrain = makeFlatTerrain();
      ASSERT_NE(terrain, nullptr);
      const Point3F origin = terrain->getPosition();

      for (const F32 tile : { 0.0f, 8.0f * 256.0f })
      {
         // The second crate lies on the next tile of the repeating ground.
         SCOPED_TRACE(tile);
         // The first edit lowered the ground there to 6 already.
         const F32 ground = tile == 0.0f ? 10.0f : 6.0f;
         RigidShape* crate = makeCrate(makeCrateData(4), Point3F(origin.x + tile + 20, origin.y + 20, ground + 0.6f));
         ASSERT_TRUE(sleep(crate));
         EXPECT_NEAR(crate->getPosition().z, ground + 0.5f, 0.11f);
         ticks(crate, 100);
         ASSERT_TRUE(crate->getRigid().isAtRest());

         // Grid points 1..4 cover 8..32 from the origin; the crate at 20, 20 lies within.
         const F32 low = tile == 0.0f ? 6.0f : 3.0f;
         for (S32 gy = 1; gy <= 4; gy++)
            for (S32 gx = 1; gx <= 4; gx++)
               terrain->setHeight(Point2I(gx, gy), low);
         terrain->updateGrid(Point2I(1, 1), Point2I(4, 4));
         ticks(crate, 300);
         EXPECT_NEAR(crate->getPosition().z, low + 0.5f, 0.11f);
      }
   }

   // Crates asleep on crates, the ground lowered far under the heap: each one falls, those on top as
   // well, and none stays up where the heap was, held by a neighbour it still touches.
   TEST_F(RigidShapeSupportTest, AHeapAsleepOnTerrainFallsWholeWhenTheGroundUnderItIsLowered)
   {
      TerrainBlock* terrain = makeFlatTerrain();
      ASSERT_NE(terrain, nullptr);
      const Point3F origin = terrain->getPosition();
      RigidShapeData* data = makeCrateData(4);
      const F32 x = origin.x + 20.0f, y = origin.y + 20.0f;
      std::vector<RigidShape*> crates;
      for (const Point3F& at :
           { Point3F(x, y, 10.6f), Point3F(x + 1.05f, y, 10.6f), Point3F(x + 2.1f, y, 10.6f),
             Point3F(x + 0.5f, y, 11.7f), Point3F(x + 1.6f, y, 11.7f), Point3F(x + 1.05f, y, 12.8f) })
         crates.push_back(makeCrate(data, at));
      auto tickAll = [&](U32 count)
      {
         for (U32 t = 0; t < count; t++)
            for (RigidShape* crate : crates)
               crate->processTick(nullptr);
      };
      tickAll(600);
      U32 resting = 0;
      for (RigidShape* crate : crates)
      {
         resting += crate->getRigid().isAtRest() ? 1 : 0;
         EXPECT_LT(crate->getPosition().z, 10.0f + 4.0f);
      }
      ASSERT_GE(resting, 4u);

      const F32 low = 3.0f;
      for (S32 gy = 1; gy <= 4; gy++)
         for (S32 gx = 1; gx <= 4; gx++)
            terrain->setHeight(Point2I(gx, gy), low);
      terrain->updateGrid(Point2I(1, 1), Point2I(4, 4));
      tickAll(600);
      for (RigidShape* crate : crates)
         EXPECT_LT(crate->getPosition().z, low + 4.0f) << crate->getPosition().x;
   }

   // A heap's crates touch their neighbours: woken by the edit they are no longer resting, and each
   // falls with the others instead of stopping again at once against its neighbour, in the air; on the
   // new ground they sleep again.
   TEST_F(RigidShapeSupportTest, CratesAsleepSideBySideFallTogetherWhenAnEditLowersTheGround)
   {
      TerrainBlock* terrain = makeFlatTerrain();
      ASSERT_NE(terrain, nullptr);
      const Point3F origin = terrain->getPosition();
      RigidShapeData* data = makeCrateData(4);
      const struct
      {
         const char* name;
         S32 at; ///< the first of the grid points 4 x 4 lowered, each way
         bool rebuilt;
      } cases[] = {
         { "a brush's edit of a few squares", 1, false },
         { "the whole block laid anew", 11, true },
      };
      for (const auto& c : cases)
      {
         SCOPED_TRACE(c.name);
         // Between the grid points lowered, a side of 1 each and a twentieth of one apart.
         const F32 x = origin.x + 8.0f * F32(c.at) + 12.0f, y = origin.y + 8.0f * F32(c.at) + 12.0f;
         RigidShape* crates[] = { makeCrate(data, Point3F(x, y, 10.6f)),
                                  makeCrate(data, Point3F(x + 1.05f, y, 10.6f)) };
         for (U32 t = 0; t < 2000 && !(crates[0]->getRigid().isAtRest() && crates[1]->getRigid().isAtRest()); t++)
            ticks(crates[1], 1, crates[0], nullptr);
         ticks(crates[1], 100, crates[0], nullptr);
         for (RigidShape* crate : crates)
         {
            ASSERT_TRUE(crate->getRigid().isAtRest());
            EXPECT_NEAR(crate->getPosition().z, 10.5f, 0.11f);
         }

         const F32 low = 6.0f;
         for (S32 gy = c.at; gy < c.at + 4; gy++)
            for (S32 gx = c.at; gx < c.at + 4; gx++)
               terrain->setHeight(Point2I(gx, gy), low);
         if (c.rebuilt)
            terrain->buildGridMap();
         else
            terrain->updateGrid(Point2I(c.at, c.at), Point2I(c.at + 3, c.at + 3));
         ticks(crates[1], 300, crates[0], nullptr);
         for (RigidShape* crate : crates)
         {
            EXPECT_NEAR(crate->getPosition().z, low + 0.5f, 0.11f);
            // Asleep again: settling, neither keeps the other awake.
            EXPECT_TRUE(crate->getRigid().isAtRest());
         }
         // Only after both are looked at: a crate deleted wakes the neighbour it touched.
         for (RigidShape* crate : crates)
            crate->deleteObject();
      }
   }
}

namespace rigidShapeLargeTest
{
   using namespace vehicleTestWorld;

   /// Hills 20 to 60 high on squares of 8, repeating.
   TerrainBlock* makeHills(VehicleWorld& world)
   {
      installTerrainResource();
      TerrainFile* file = new TerrainFile;
      for (U32 y = 0; y < 256; y++)
         for (U32 x = 0; x < 256; x++)
            file->heightMap[TerrainFile::index(x, y)] =
               U16((40.0f + 20.0f * std::sin(F32(x) * 0.3f) * std::cos(F32(y) * 0.23f)) * 32.0f);
      file->buildGridMap();
      const bool saved = file->save("shapes/hills.ter");
      delete file;
      if (!saved)
         return nullptr;
      TerrainBlock* terrain = new TerrainBlock;
      terrain->setFileName("shapes/hills.ter");
      return terrain;
   }

   class RigidShapeLargeTest : public VehicleWorld
   {
   protected:
      /// The widest terrain piece and how many pieces the crate's working list holds.
      static void pieces(RigidShape* crate, F32* widest, U32* count)
      {
         *widest = 0.0f;
         *count = 0;
         const CollisionWorkingList& head = crate->getWorkingList();
         for (const CollisionWorkingList* w = head.wLink.mNext; w != &head; w = w->wLink.mNext)
            if (w->mConvex->getType() == TerrainConvexType)
            {
               const Box3F box = w->mConvex->getBoundingBox();
               *widest = getMax(*widest, box.max.x - box.min.x);
               (*count)++;
            }
      }
   };

   // A crate scaled up by a script lands on hills: up to sixteen squares wide it meets the ground's
   // squares themselves; wider, pieces of 2, 4, 8... squares, no more than eight across it, so that
   // its contact searches measure some hundreds of pairs a tick, not tens of thousands.
   TEST_F(RigidShapeLargeTest, ACrateManySquaresWideMeetsCoarserPiecesOfTheGround)
   {
      TerrainBlock* terrain = keep(makeHills(*this));
      ASSERT_NE(terrain, nullptr);
      for (const F32 scale : { 1.0f, 30.0f, 70.0f, 100.0f, 1000.0f, 1e6f, 1e12f })
      {
         SCOPED_TRACE(scale);
         // Its bottom 5 above the highest hill, pushed up and along so that it moves.
         RigidShape* crate = makeCrate(makeCrateData(4), Point3F(500, 500, 65 + scale * 0.5f));
         crate->setScale(Point3F(scale, scale, scale));
         crate->applyImpulse(crate->getPosition(), Point3F(40, 0, 40));
         const U32 before = Convex::sPairsMeasured;
         F32 widest = 0.0f;
         U32 most = 0;
         for (U32 t = 0; t < 100; t++)
         {
            crate->processTick(nullptr);
            F32 width;
            U32 count;
            pieces(crate, &width, &count);
            widest = getMax(widest, width);
            most = getMax(most, count);
         }
         EXPECT_GT(most, 0u);
         // The crate's box, turned any way, is at most its side times the root of 3 across.
         const F32 turned = scale * std::sqrt(3.0f);
         if (turned <= 128.0f)
            EXPECT_EQ(widest, 8.0f);
         else
         {
            EXPECT_GE(widest, scale / 8.0f);
            EXPECT_LE(widest, scale * std::sqrt(3.0f) / 4.0f);
         }
         // Ten pieces across at most, with the reach round the hull, each square in two halves; a
         // crate of 9 to 16 squares meets up to 18 squares across.
         EXPECT_LE(most, turned <= 64.0f || turned > 128.0f ? 2u * 11 * 11 : 2u * 18 * 18);
         EXPECT_LT(F32(Convex::sPairsMeasured - before) / 100.0f, 1000.0f);
         crate->deleteObject();
      }
   }
}
namespace rigidShapeLargeTest
{
   // Ten crates scaled up, on top of one another on the hills and pushed: each searches for its
   // contacts once a sub-step (four a tick), the pieces of a sub-step cut for speed among so many
   // hulls held to the pairs of about one search; some hundred pieces of ground and nine crates each.
   TEST_F(RigidShapeLargeTest, TenCratesScaledUpTogetherSearchAboutOnceASubStep)
   {
      TerrainBlock* terrain = keep(makeHills(*this));
      ASSERT_NE(terrain, nullptr);
      for (const F32 scale : { 1000.0f, 1e6f })
      {
         SCOPED_TRACE(scale);
         std::vector<RigidShape*> crates;
         RigidShapeData* data = makeCrateData(4);
         for (U32 i = 0; i < 10; i++)
         {
            RigidShape* crate = makeCrate(data, Point3F(500 + F32(i) * 1.1f, 500 + F32(i % 2) * 0.5f, 62 + 0.8f * F32(i % 5)));
            crate->setScale(Point3F(scale, scale, scale));
            crate->applyImpulse(crate->getPosition(), Point3F(400, 0, 400));
            crates.push_back(crate);
         }
         const U32 before = Convex::sPairsMeasured;
         for (U32 t = 0; t < 100; t++)
            for (RigidShape* crate : crates)
               crate->processTick(nullptr);
         EXPECT_LE(F32(Convex::sPairsMeasured - before) / (100.0f * 10.0f), 4.0f * 300.0f);
         for (RigidShape* crate : crates)
            crate->deleteObject();
      }
   }
}
