// The player in deep water on the server: the water's lift (its density over the player's, times the
// share of the body under water) against gravity floats a light player where the two balance and
// sinks a heavy one; its drag (the player's drag times the water's viscosity times that share) slows
// it; off the ground the move strokes it across at the underwater speeds, and a shelving shore lets
// it climb out.
#include <gtest/gtest.h>

#include <cmath>

#include "gameplayTestWorld.h"
#include "player/player.h"
#include "water/waterBlock.h"

using namespace gameplayTestWorld;

namespace
{
   /// The box's height: the share under water is the depth of the feet over it.
   constexpr F32 BoxHeight = 2.3f;
   constexpr F32 Viscosity = 15.0f;

   class PlayerSwimTest : public GameplayWorld
   {
   protected:
      void SetUp() override
      {
         GameplayWorld::SetUp();
         // A pool 20 deep whose surface is at z = 0 (the water's default density 1 and viscosity
         // 15), its floor below; east of x = 20 a shelf 0.6 under the surface, then from x = 26 the
         // bank 0.3 above it.
         WaterBlock* water = new WaterBlock;
         water->setTransform(placed(Point3F(-100.0f, -100.0f, -20.0f)));
         water->setScale(Point3F(200.0f, 200.0f, 20.0f));
         keep(water);
         makeBlock(Point3F(-100.0f, -100.0f, -21.0f), Point3F(100.0f, 100.0f, -20.0f));
         makeBlock(Point3F(20.0f, -100.0f, -20.0f), Point3F(26.0f, 100.0f, -0.6f));
         makeBlock(Point3F(26.0f, -100.0f, -20.0f), Point3F(100.0f, 100.0f, 0.3f));
      }

      PlayerData* makeData(F32 density, F32 drag)
      {
         PlayerData* data = new PlayerData;
         data->shapeName = gStringTable->insert(BoxShape);
         data->density = density;
         data->drag = drag;
         data->maxUnderwaterForwardSpeed = 4.0f;
         data->maxUnderwaterBackwardSpeed = 2.0f;
         data->maxUnderwaterSideSpeed = 3.0f;
         return addDataBlock(data);
      }

      /// A player facing +y (yaw 0) with its feet at `position`.
      Player* makePlayer(PlayerData* data, const Point3F& position)
      {
         Player* player = new Player;
         player->setDataBlock(data);
         player->setTransform(placed(position));
         return keep(player);
      }

      static Move moveOf(F32 x, F32 y)
      {
         Move move;
         move.x = x;
         move.y = y;
         move.clamp();
         return move;
      }

      static void ticks(Player* player, U32 count, const Move& move = NullMove)
      {
         for (U32 i = 0; i < count; i++)
            player->processTick(&move);
      }
   };

   TEST_F(PlayerSwimTest, ALightPlayerFloatsWhereTheLiftBearsItsWeightAndAHeavyOneSinks)
   {
      // Lift and weight balance where (1 / density) x coverage = 1: the coverage is the density.
      F32 x = -40.0f;
      for (const F32 density : { 0.4f, 0.5f, 0.8f })
      {
         Player* player = makePlayer(makeData(density, 0.4f), Point3F(x += 5.0f, 0.0f, -12.0f));
         ticks(player, 40);
         // Under water the lift of 1 / density pushes it up.
         EXPECT_GT(player->getVelocity().z, 0.5f) << density;
         ticks(player, 1000);
         EXPECT_NEAR(player->getWaterCoverage(), density, 0.005f) << density;
         EXPECT_NEAR(player->getPosition().z, -density * BoxHeight, 0.012f) << density;
         EXPECT_NEAR(player->getVelocity().z, 0.0f, 0.01f) << density;
         EXPECT_NEAR(player->getBuoyancy(), 1.0f, 0.01f) << density;
         EXPECT_FLOAT_EQ(player->getDrag(), 0.4f * Viscosity * player->getWaterCoverage()) << density;
         EXPECT_TRUE(player->isSwimming()) << density;
         EXPECT_TRUE(player->isInLiquid()) << density;
      }

      // Twice as dense as the water: at most half its weight is borne; it walks the floor, at no
      // more than the underwater speed (the water covers it wholly), and stays there.
      Player* heavy = makePlayer(makeData(2.0f, 0.4f), Point3F(-60.0f, 0.0f, -12.0f));
      ticks(heavy, 400);
      EXPECT_NEAR(heavy->getPosition().z, -20.0f, 0.03f);
      EXPECT_FLOAT_EQ(heavy->getBuoyancy(), 0.5f);
      EXPECT_FALSE(heavy->isSwimming());
      ticks(heavy, 60, moveOf(0.0f, 1.0f));
      EXPECT_GT(heavy->getPosition().y, 1.0f);
      EXPECT_LE(heavy->getVelocity().y, 4.0f);
      EXPECT_NEAR(heavy->getPosition().z, -20.0f, 0.05f);
   }

   TEST_F(PlayerSwimTest, StrokesDriveTheSwimmerAtTheUnderwaterSpeedsLessTheWatersDrag)
   {
      const F32 density = 0.5f, drag = 0.4f;
      // Each tick the stroke brings the speed to the one asked, then drag takes drag x viscosity x
      // coverage x 0.032 of it.
      const F32 kept = 1.0f - drag * Viscosity * density * Player::TickSec;
      struct Case
      {
         F32 x, y;
         Point3F velocity;
      };
      const Case cases[] = {
         { 0.0f, 1.0f, Point3F(0.0f, 4.0f * kept, 0.0f) },
         { 0.0f, -1.0f, Point3F(0.0f, -2.0f * kept, 0.0f) },
         { 1.0f, 0.0f, Point3F(3.0f * kept, 0.0f, 0.0f) },
         // Half forward: the larger of forward x 0.5 and side x 0.
         { 0.0f, 0.5f, Point3F(0.0f, 2.0f * kept, 0.0f) },
      };
      for (const Case& c : cases)
      {
         Player* player = makePlayer(makeData(density, drag), Point3F(-50.0f, -50.0f, -density * BoxHeight));
         ticks(player, 200);
         ASSERT_TRUE(player->isSwimming());
         const F32 height = player->getPosition().z;
         ticks(player, 60, moveOf(c.x, c.y));
         EXPECT_NEAR(player->getVelocity().x, c.velocity.x, 0.01f) << c.x << " " << c.y;
         EXPECT_NEAR(player->getVelocity().y, c.velocity.y, 0.01f) << c.x << " " << c.y;
         // It swims at the surface: its height stays.
         EXPECT_NEAR(player->getPosition().z, height, 0.01f) << c.x << " " << c.y;
         EXPECT_TRUE(player->isSwimming());
         // Without a stroke it comes to rest where it is, as a runner does (the running force,
         // 360 / 9 x 0.032 = 1.28 a tick, stops it within a few ticks).
         ticks(player, 5);
         EXPECT_NEAR(player->getVelocity().x, 0.0f, 1e-4f);
         EXPECT_NEAR(player->getVelocity().y, 0.0f, 1e-4f);
      }
   }

   TEST_F(PlayerSwimTest, ASwimmerClimbsOutOverAShelvingShore)
   {
      // Floating 1.15 under the surface, it reaches the shelf 0.6 under it (a step of 0.55) and
      // the bank 0.3 above it (0.9 more): both lower than the step height of 1.
      Player* player = makePlayer(makeData(0.5f, 0.4f), Point3F(10.0f, 0.0f, -1.15f));
      ticks(player, 100);
      const Move east = []
      {
         Move move;
         move.yaw = 0.5f * M_PI_F;
         move.clamp();
         return move;
      }();
      player->processTick(&east);
      ASSERT_NEAR(player->getRotation().z, 0.5f * M_PI_F, 0.01f);
      ticks(player, 200, moveOf(0.0f, 1.0f));
      // On the dry bank, out of the water, running.
      EXPECT_GT(player->getPosition().x, 28.0f);
      EXPECT_NEAR(player->getPosition().z, 0.3f, 0.03f);
      EXPECT_EQ(player->getWaterCoverage(), 0.0f);
      EXPECT_FALSE(player->isSwimming());
      EXPECT_FALSE(player->isInLiquid());
      EXPECT_NEAR(player->getVelocity().x, 10.0f * (1.0f - 0.4f * Player::TickSec), 0.01f);
   }

   TEST_F(PlayerSwimTest, ANegativeMassLeavesAStillSwimmerANumber)
   {
      // A negative mass gives a negative stroke limit; a swimmer with no stroke to make stays a number.
      PlayerData* data = makeData(0.5f, 0.4f);
      data->mass = -3.0f;
      Player* player = makePlayer(data, Point3F(-40.0f, 0.0f, -5.0f));
      ASSERT_EQ(player->getMass(), -3.0f);
      ticks(player, 20);
      EXPECT_TRUE(player->isSwimming());
      const Point3F at = player->getPosition();
      const VectorF velocity = player->getVelocity();
      for (U32 i = 0; i < 3; i++)
      {
         EXPECT_TRUE(std::isfinite(at[i])) << i;
         EXPECT_TRUE(std::isfinite(velocity[i])) << i;
      }
   }
}
