// The bots' move computation on its own: the turn, the walking direction in the bot's frame, the
// slowdown, arrival, the stuck test and the head pitch.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/aiBot.h"
#include "math/mathScalar.h"
#include "math/matrixF.h"

namespace
{
   /// The world direction of a move made by a bot of yaw `yaw` once it has turned by the move's yaw,
   /// as the player turns a move's x and y into its move vector.
   Point3F worldDirection(const Move& move, F32 yaw)
   {
      MatrixF zRot;
      zRot.set(Euler3F(0.0f, 0.0f, yaw + move.yaw));
      return zRot.getColumn(0) * move.x + zRot.getColumn(1) * move.y;
   }
}

TEST(AIBotTest, TurnsInOneTickAndWalksStraightAtTheGoal)
{
   const struct
   {
      Point3F goal;
      F32 yaw;
      F32 turn;      ///< the move's yaw
      Point3F world; ///< the walking direction, before the speed
   } cases[] = {
      { Point3F(10, 0, 0), 0.0f, M_PI_F / 2, Point3F(1, 0, 0) },
      { Point3F(-10, 0, 0), 0.0f, -M_PI_F / 2, Point3F(-1, 0, 0) },
      { Point3F(0, 10, 0), 1.0f, -1.0f, Point3F(0, 1, 0) },
      { Point3F(0, -10, 0), 0.0f, M_PI_F, Point3F(0, -1, 0) },
      { Point3F(10, 5, 0), 2 * M_PI_F + 0.5f, std::atan2(10.0f, 5.0f) - 0.5f, Point3F(1, 0.5f, 0) },
      { Point3F(-3, 12, 0), 0.0f, std::atan2(-3.0f, 12.0f), Point3F(-0.25f, 1, 0) },
   };
   for (const auto& c : cases)
   {
      AIBot bot;
      bot.setMoveDestination(c.goal, true);
      Move move;
      move.x = 5; // the computation starts from the null move
      const AIBot::Outcome outcome = bot.computeMove(Point3F(0, 0, 0), c.yaw, 0.0f, nullptr, &move);
      EXPECT_FALSE(outcome.reached || outcome.stuck);
      EXPECT_NEAR(move.yaw, c.turn, 1e-5) << c.goal.x << " " << c.goal.y;
      const Point3F world = worldDirection(move, c.yaw);
      EXPECT_NEAR(world.x, c.world.x, 1e-5) << c.goal.x << " " << c.goal.y;
      EXPECT_NEAR(world.y, c.world.y, 1e-5) << c.goal.x << " " << c.goal.y;
      EXPECT_EQ(move.z, 0.0f);
      EXPECT_EQ(move.pitch, 0.0f);
   }
}

TEST(AIBotTest, SlowsInsideFiveUnitsAndArrivesWithinTheTolerance)
{
   AIBot bot;
   bot.setMoveSpeed(0.8f);
   bot.setMoveDestination(Point3F(10, 0, 0), true);
   Move move;
   const F32 facingX = M_PI_F / 2;
   const struct
   {
      F32 x;
      F32 speed;
   } steps[] = { { 0.0f, 0.8f }, { 4.0f, 0.8f }, { 6.0f, 0.64f }, { 9.0f, 0.16f }, { 9.7f, 0.048f } };
   for (const auto& s : steps)
   {
      bot.computeMove(Point3F(s.x, 0, 1.8f), facingX, 0.0f, nullptr, &move);
      EXPECT_NEAR(move.y, s.speed, 1e-5) << s.x;
      EXPECT_NEAR(move.x, 0.0f, 1e-5) << s.x;
   }
   const AIBot::Outcome outcome = bot.computeMove(Point3F(9.8f, 0.2f, 1.8f), facingX, 0.0f, nullptr, &move);
   EXPECT_TRUE(outcome.reached);
   EXPECT_EQ(bot.moveState, AIBot::Stopped);
   EXPECT_EQ(move.x, 0.0f);
   EXPECT_EQ(move.y, 0.0f);

   // Without the slowdown the speed holds up to the tolerance.
   bot.setMoveDestination(Point3F(10, 0, 0), false);
   bot.computeMove(Point3F(9.7f, 0, 0), facingX, 0.0f, nullptr, &move);
   EXPECT_NEAR(move.y, 0.8f, 1e-5);
}

TEST(AIBotTest, StuckOnlyWhenTheBotDidNotMoveSinceTheLastTick)
{
   AIBot bot;
   Move move;
   // The origin is no special place: the first tick of a walk is never stuck.
   bot.setMoveDestination(Point3F(10, 0, 0), true);
   EXPECT_FALSE(bot.computeMove(Point3F(0, 0, 0), 0, 0, nullptr, &move).stuck);
   EXPECT_FALSE(bot.computeMove(Point3F(0.1f, 0, 0), 0, 0, nullptr, &move).stuck);
   // Any change in any of the three components is a move, however small; only the same point is stuck.
   EXPECT_FALSE(bot.computeMove(Point3F(0.101f, 0, 0), 0, 0, nullptr, &move).stuck);
   EXPECT_FALSE(bot.computeMove(Point3F(0.101f, 0, -0.001f), 0, 0, nullptr, &move).stuck);
   EXPECT_FALSE(bot.computeMove(Point3F(0.101f, 0.000005f, -0.001f), 0, 0, nullptr, &move).stuck);
   EXPECT_FALSE(bot.computeMove(Point3F(0.101f, 0.000005f, -0.000998f), 0, 0, nullptr, &move).stuck);
   const AIBot::Outcome outcome = bot.computeMove(Point3F(0.101f, 0.000005f, -0.000998f), 0, 0, nullptr, &move);
   EXPECT_TRUE(outcome.stuck);
   // The bot stops only after its owner has called back.
   EXPECT_EQ(bot.moveState, AIBot::Moving);
   // A new destination starts the test afresh.
   bot.setMoveDestination(Point3F(-10, 0, 0), true);
   EXPECT_FALSE(bot.computeMove(Point3F(0.1f, 0, 0), 0, 0, nullptr, &move).stuck);
}

TEST(AIBotTest, PitchesTheHeadAtAnAimAndLevelsItOtherwise)
{
   AIBot bot;
   Move move;
   // Nothing to do: the head levels.
   bot.computeMove(Point3F(0, 0, 0), 0.0f, 0.3f, nullptr, &move);
   EXPECT_FLOAT_EQ(move.pitch, -0.3f);
   EXPECT_EQ(move.yaw, 0.0f);

   // A point 10 ahead and 10 up: pitch -pi/4 (up is negative), less what the head holds already.
   bot.setAimLocation(Point3F(0, 10, 10));
   bot.computeMove(Point3F(0, 0, 0), 0.0f, 0.1f, nullptr, &move);
   EXPECT_NEAR(move.pitch, -M_PI_F / 4 - 0.1f, 1e-5);
   EXPECT_NEAR(move.yaw, 0.0f, 1e-6);
   // Level within 0.01: no pitch at all.
   bot.setAimLocation(Point3F(0, 10, 0.05f));
   bot.computeMove(Point3F(0, 0, 0), 0.0f, 0.1f, nullptr, &move);
   EXPECT_EQ(move.pitch, 0.0f);

   // An aim object's point wins over the set location and becomes it.
   const Point3F target(10, 0, 0);
   bot.computeMove(Point3F(0, 0, 0), 0.0f, 0.0f, &target, &move);
   EXPECT_NEAR(move.yaw, M_PI_F / 2, 1e-6);
   EXPECT_EQ(bot.aimLocation, target);

   // Straight overhead: nothing is aimed.
   bot.setAimLocation(Point3F(0, 0, 10));
   bot.computeMove(Point3F(0, 0, 0), 1.0f, 0.2f, nullptr, &move);
   EXPECT_EQ(move.yaw, 0.0f);
   EXPECT_EQ(move.pitch, 0.0f);
}

TEST(AIBotTest, SettersClamp)
{
   AIBot bot;
   const struct
   {
      F32 speed, storedSpeed, tolerance, storedTolerance;
   } cases[] = { { 3.0f, 1.0f, 0.01f, 0.1f }, { -1.0f, 0.0f, 2.0f, 2.0f }, { 0.5f, 0.5f, 0.1f, 0.1f } };
   for (const auto& c : cases)
   {
      bot.setMoveSpeed(c.speed);
      bot.setMoveTolerance(c.tolerance);
      EXPECT_EQ(bot.moveSpeed, c.storedSpeed);
      EXPECT_EQ(bot.moveTolerance, c.storedTolerance);
   }
}
