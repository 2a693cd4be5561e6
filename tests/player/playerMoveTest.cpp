// The player's tick on the server: look angles from moves, running, resting, jumping, steps, hard
// landings, sliding in a wedge, running out of tries and the mission area, on floors and walls of the
// demo box shape.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "collision/convex.h"
#include "game/item.h"
#include "game/missionArea.h"
#include "game/physicalZone.h"
#include "game/trigger.h"
#include "gameplayTestWorld.h"
#include "player/player.h"

using namespace gameplayTestWorld;

namespace
{
   class PlayerMoveTest : public GameplayWorld
   {
   protected:
      PlayerData* data = nullptr;

      void SetUp() override
      {
         GameplayWorld::SetUp();
         data = new PlayerData;
         data->shapeName = gStringTable->insert(BoxShape);
         addDataBlock(data);
      }

      Player* makePlayer(const Point3F& position)
      {
         Player* player = new Player;
         player->setDataBlock(data);
         player->setTransform(placed(position));
         return keep(player);
      }

      /// A move of the axes and angles given, clamped as the wire would.
      static Move moveOf(F32 x, F32 y, F32 yaw = 0.0f, F32 pitch = 0.0f)
      {
         Move move;
         move.x = x;
         move.y = y;
         move.yaw = yaw;
         move.pitch = pitch;
         move.clamp();
         return move;
      }

      static void ticks(Player* player, U32 count, const Move& move)
      {
         for (U32 i = 0; i < count; i++)
            player->processTick(&move);
      }

      /// Ticks until the player stops changing or `limit` ticks passed.
      static void settle(Player* player, U32 limit = 200)
      {
         for (U32 i = 0; i < limit; i++)
            player->processTick(&NullMove);
      }
   };

   TEST_F(PlayerMoveTest, LookAnglesFollowTheMove)
   {
      makeBlock(Point3F(-20.0f, -20.0f, -1.0f), Point3F(20.0f, 20.0f, 0.0f));
      Player* player = makePlayer(Point3F(0.0f, 0.0f, 0.0f));
      // A pitch of 6.0 is taken as 6.0 - 2 pi.
      Move pitch;
      pitch.pitch = 6.0f;
      player->processTick(&pitch);
      EXPECT_NEAR(player->getHeadRotation().x, 6.0f - 2.0f * M_PI_F, 1e-5f);
      // The pitch stays within the look limits.
      ticks(player, 20, moveOf(0.0f, 0.0f, 0.0f, 0.5f));
      EXPECT_FLOAT_EQ(player->getHeadRotation().x, data->maxLookAngle);
      ticks(player, 20, moveOf(0.0f, 0.0f, 0.0f, -0.5f));
      EXPECT_FLOAT_EQ(player->getHeadRotation().x, data->minLookAngle);
      // Yaw turns the body and stays within a turn: ten turns of -1 end at 4 pi - 10.
      const Move turn = moveOf(0.0f, 0.0f, -1.0f);
      ticks(player, 10, turn);
      EXPECT_NEAR(player->getRotation().z, 4.0f * M_PI_F + 10.0f * turn.yaw, 1e-4f);
   }

   TEST_F(PlayerMoveTest, RestsOnFlatGroundWithoutCreeping)
   {
      makeBlock(Point3F(-20.0f, -20.0f, -1.0f), Point3F(20.0f, 20.0f, 0.0f));
      Player* player = makePlayer(Point3F(1.0f, 2.0f, 3.0f));
      settle(player, 150);
      const Point3F rest = player->getPosition();
      // Within the back-off of the sweep and inside the 0.03 the contact reaches below the feet.
      EXPECT_NEAR(rest.z, 0.0f, 0.025f);
      EXPECT_EQ(player->getVelocity(), Point3F(0.0f, 0.0f, 0.0f));
      settle(player, 100);
      EXPECT_EQ(player->getPosition(), rest);
      EXPECT_EQ(player->getVelocity(), Point3F(0.0f, 0.0f, 0.0f));
      EXPECT_TRUE(player->hasContactNormal());
      EXPECT_EQ(player->getLastContactNormal(), Point3F(0.0f, 0.0f, 1.0f));
   }

   TEST_F(PlayerMoveTest, RunsAtTheMoveSpeed)
   {
      makeBlock(Point3F(-50.0f, -50.0f, -1.0f), Point3F(50.0f, 50.0f, 0.0f));
      Player* player = makePlayer(Point3F(0.0f, -30.0f, 0.0f));
      settle(player, 10);
      ticks(player, 60, moveOf(0.0f, 1.0f));
      EXPECT_NEAR(player->getVelocity().y, data->maxForwardSpeed, 1e-3f);
      EXPECT_NEAR(player->getVelocity().x, 0.0f, 1e-4f);
      // Backwards and sideways at half: the larger of the two asked speeds.
      ticks(player, 60, moveOf(0.5f, -0.5f));
      EXPECT_NEAR(player->getVelocity().len(), 5.0f, 1e-3f);
   }

   TEST_F(PlayerMoveTest, MovementValuesThatAreNotFiniteAreKeptAndTheirTermsAddNothing)
   {
      // Each speed, force, drain, resistance, the drag, the look limits, the step height and the
      // time scale, set after the datablock is added to an infinity either way or to no number,
      // keeps that value; the term it makes not finite adds nothing, so the player looking up and
      // down, running into a step, jumping and flung through the air keeps its place, velocity, head
      // and energy numbers (the client's copy would refuse a state that is not).
      constexpr F32 inf = std::numeric_limits<F32>::infinity();
      const F32 values[] = { inf, -inf, std::numeric_limits<F32>::quiet_NaN() };
      F32 PlayerData::*const fields[] = {
         &PlayerData::maxForwardSpeed,  &PlayerData::maxBackwardSpeed,
         &PlayerData::maxSideSpeed,     &PlayerData::runForce,
         &PlayerData::runEnergyDrain,   &PlayerData::recoverRunForceScale,
         &PlayerData::jumpForce,        &PlayerData::jumpEnergyDrain,
         &PlayerData::minJumpSpeed,     &PlayerData::horizMaxSpeed,
         &PlayerData::horizResistSpeed, &PlayerData::horizResistFactor,
         &PlayerData::upMaxSpeed,       &PlayerData::upResistSpeed,
         &PlayerData::upResistFactor,   &PlayerData::drag,
         &PlayerData::minLookAngle,     &PlayerData::maxLookAngle,
         &PlayerData::maxStepHeight,    &PlayerData::maxTimeScale,
      };
      auto finite = [](const Point3F& p) { return p.isFinite(); };
      makeBlock(Point3F(-200.0f, -200.0f, -1.0f), Point3F(200.0f, 200.0f, 0.0f));
      makeBlock(Point3F(-200.0f, 4.0f, 0.0f), Point3F(200.0f, 200.0f, 0.5f));
      Move run = moveOf(0.5f, 1.0f, 0.0f, 0.3f);
      Move back = moveOf(-0.5f, -1.0f);
      Move jump = run;
      jump.trigger[2] = true;
      for (size_t f = 0; f < std::size(fields); f++)
         for (F32 value : values)
         {
            SCOPED_TRACE(testing::Message() << "field " << f << " value " << value);
            PlayerData* block = new PlayerData;
            block->shapeName = gStringTable->insert(BoxShape);
            addDataBlock(block);
            block->*fields[f] = value;
            Player* player = new Player;
            player->setDataBlock(block);
            player->setTransform(placed(Point3F(0.0f, 0.0f, 0.0f)));
            keep(player);
            ticks(player, 10, NullMove);
            // The head at every tick: a limit of no finite number would clamp it there, and the next
            // tick back.
            U32 headless = 0;
            for (U32 i = 0; i < 20; i++)
            {
               player->processTick(&run);
               headless += finite(player->getHeadRotation()) ? 0 : 1;
            }
            EXPECT_EQ(headless, 0u);
            ticks(player, 20, back);
            ticks(player, 40, jump);
            // Flung faster than both resistances begin, forwards and up.
            player->setVelocity(Point3F(60.0f, 0.0f, 60.0f));
            ticks(player, 10, NullMove);
            EXPECT_TRUE(finite(player->getPosition()));
            EXPECT_TRUE(finite(player->getVelocity()));
            EXPECT_TRUE(finite(player->getHeadRotation()));
            EXPECT_TRUE(std::isfinite(player->getEnergyLevel()));
            const F32 kept = block->*fields[f];
            EXPECT_TRUE(kept == value || (std::isnan(kept) && std::isnan(value)));
            player->deleteObject();
         }
   }

   TEST_F(PlayerMoveTest, AMassOfZeroOrNoFiniteNumberIsKeptAndWhatIsDividedByItAddsNothing)
   {
      // The datablock keeps the mass its script set; the run, the jump, a pushing zone's force, an
      // impulse and a momentum divided by it leave the place and speed numbers.
      constexpr F32 inf = std::numeric_limits<F32>::infinity();
      const F32 masses[] = { 0.0f, -0.0f, inf, -inf, std::numeric_limits<F32>::quiet_NaN() };
      auto finite = [](const Point3F& p) { return p.isFinite(); };
      makeBlock(Point3F(-200.0f, -200.0f, -1.0f), Point3F(200.0f, 200.0f, 0.0f));
      PhysicalZone* zone = new PhysicalZone;
      zone->setDataField(gStringTable->insert("polyhedron"), nullptr, "0 0 0 8 0 0 0 -8 0 0 0 8");
      zone->setDataField(gStringTable->insert("appliedForce"), nullptr, "0 0 8000");
      zone->setTransform(placed(Point3F(-4.0f, 4.0f, -1.0f)));
      keep(zone);
      Move run = moveOf(0.5f, 1.0f);
      Move jump = run;
      jump.trigger[2] = true;
      for (F32 mass : masses)
      {
         SCOPED_TRACE(testing::Message() << "mass " << mass);
         PlayerData* block = new PlayerData;
         block->shapeName = gStringTable->insert(BoxShape);
         block->mass = mass;
         addDataBlock(block);
         EXPECT_TRUE(block->mass == mass || (std::isnan(block->mass) && std::isnan(mass)));
         Player* player = new Player;
         player->setDataBlock(block);
         player->setTransform(placed(Point3F(0.0f, 0.0f, 0.0f)));
         keep(player);
         ticks(player, 10, NullMove);
         ticks(player, 20, run);
         ticks(player, 40, jump);
         player->applyImpulse(player->getPosition(), VectorF(0.0f, 0.0f, 5.0f));
         player->setMomentum(Point3F(1.0f, 0.0f, 0.0f));
         ticks(player, 10, NullMove);
         EXPECT_TRUE(finite(player->getPosition()));
         EXPECT_TRUE(finite(player->getVelocity()));
         player->deleteObject();
      }
   }

   TEST_F(PlayerMoveTest, ABoxSideThatIsNotFiniteIsKeptAndThePlayersBoxTakesTheDefaultSide)
   {
      // The datablock keeps the side as set; the player's own box takes 1, 1 or 2.3 for it, so the
      // player falls onto the floor and rests there.
      constexpr F32 inf = std::numeric_limits<F32>::infinity();
      makeBlock(Point3F(-20.0f, -20.0f, -1.0f), Point3F(20.0f, 20.0f, 0.0f));
      for (F32 value : { inf, -inf, std::numeric_limits<F32>::quiet_NaN() })
         for (U32 side = 0; side < 3; side++)
         {
            SCOPED_TRACE(testing::Message() << "side " << side << " value " << value);
            PlayerData* block = new PlayerData;
            block->shapeName = gStringTable->insert(BoxShape);
            block->boundingBox.set(1.2f, 0.8f, 2.0f);
            block->boundingBox[side] = value;
            addDataBlock(block);
            EXPECT_TRUE(std::isnan(value) ? std::isnan(block->boundingBox[side]) : block->boundingBox[side] == value);
            Player* player = new Player;
            player->setDataBlock(block);
            player->setTransform(placed(Point3F(0.0f, 0.0f, 2.0f)));
            keep(player);
            Point3F size(1.2f, 0.8f, 2.0f);
            size[side] = side == 2 ? 2.3f : 1.0f;
            EXPECT_EQ(player->getObjBox().max - player->getObjBox().min, size);
            settle(player, 100);
            EXPECT_NEAR(player->getPosition().z, 0.0f, 0.025f);
            player->deleteObject();
         }
   }

   TEST_F(PlayerMoveTest, ClimbsLowStepsAndStopsAtHighOnes)
   {
      struct Case
      {
         F32 height;
         bool climbed;
      };
      for (const Case& c : { Case{ 0.5f, true }, Case{ 1.5f, false } })
      {
         makeBlock(Point3F(-50.0f, -50.0f, -1.0f), Point3F(50.0f, 50.0f, 0.0f));
         makeBlock(Point3F(-5.0f, 3.0f, 0.0f), Point3F(5.0f, 45.0f, c.height));
         Player* player = makePlayer(Point3F(0.0f, 0.0f, 0.0f));
         settle(player, 10);
         ticks(player, 60, moveOf(0.0f, 1.0f));
         const Point3F at = player->getPosition();
         if (c.climbed)
         {
            EXPECT_GT(at.y, 4.0f) << c.height;
            EXPECT_NEAR(at.z, c.height, 0.02f) << c.height;
         }
         else
         {
            EXPECT_LT(at.y, 3.0f - 0.5f + 0.02f) << c.height;
            EXPECT_NEAR(at.z, 0.0f, 0.02f) << c.height;
         }
         for (SimObjectPtr<SimObject>& object : made)
            if (object)
               object->deleteObject();
         made.clear();
      }
   }

   TEST_F(PlayerMoveTest, HardLandingsRecoverByImpactSpeed)
   {
      struct Case
      {
         F32 speed;
         S32 recoverTicks; ///< 0: no recovery
         bool sound;
      };
      // minImpactSpeed 25, recoverDelay 30: 1 + floor(30 x 5 / 22.5) = 7 at 30; the whole delay at 50.
      const Case cases[] = { { 30.0f, 7, true }, { 50.0f, 30, true }, { 9.0f, 0, true }, { 5.0f, 0, false } };
      for (const Case& c : cases)
      {
         makeBlock(Point3F(-20.0f, -20.0f, -1.0f), Point3F(20.0f, 20.0f, 0.0f));
         Player* player = makePlayer(Point3F(0.0f, 0.0f, 0.1f));
         // No gravity in the way of the impact speed: the move's own acceleration adds 0.64.
         player->setVelocity(Point3F(0.0f, 0.0f, -c.speed + 20.0f * 0.032f));
         player->processTick(&NullMove);
         if (c.recoverTicks)
         {
            EXPECT_EQ(player->getState(), Player::RecoverState) << c.speed;
            EXPECT_EQ(player->getRecoverTicks(), c.recoverTicks) << c.speed;
         }
         else
            EXPECT_EQ(player->getState(), Player::MoveState) << c.speed;
         EXPECT_EQ(player->getImpactSound() != 0, c.sound) << c.speed;
         for (SimObjectPtr<SimObject>& object : made)
            if (object)
               object->deleteObject();
         made.clear();
      }
   }

   TEST_F(PlayerMoveTest, JumpsOnlyAfterTheDelayOnJumpableGround)
   {
      makeBlock(Point3F(-20.0f, -20.0f, -1.0f), Point3F(20.0f, 20.0f, 0.0f));
      Player* player = makePlayer(Point3F(0.0f, 0.0f, 0.0f));
      settle(player, 10);
      Move jump;
      jump.trigger[2] = true;
      player->processTick(&jump);
      EXPECT_GT(player->getVelocity().z, 5.0f);
      EXPECT_EQ(player->getJumpDelay(), 30);
      // In the air the delay holds.
      ticks(player, 5, jump);
      EXPECT_EQ(player->getJumpDelay(), 30);
      // Down again it counts down and a jump waits for it.
      settle(player, 100);
      EXPECT_LT(player->getJumpDelay(), 30);
      settle(player, 40);
      EXPECT_EQ(player->getJumpDelay(), 0);
      player->processTick(&jump);
      EXPECT_GT(player->getVelocity().z, 5.0f);
   }

   TEST_F(PlayerMoveTest, RecoveryPlaysForwardThenBackThenEnds)
   {
      makeBlock(Point3F(-20.0f, -20.0f, -1.0f), Point3F(20.0f, 20.0f, 0.0f));
      Player* player = makePlayer(Point3F(0.0f, 0.0f, 0.0f));
      settle(player, 10);
      player->setState(Player::RecoverState, 3);
      EXPECT_EQ(player->getRecoverTicks(), 3);
      EXPECT_EQ(player->getReversePending(), 12);
      U32 inRecover = 0;
      while (player->getState() == Player::RecoverState && inRecover < 100)
      {
         player->processTick(&NullMove);
         inRecover++;
      }
      // 3, 2, 1, 0 forward, then 12 .. 0 backward.
      EXPECT_EQ(inRecover, 4u + 13u);
   }

   TEST_F(PlayerMoveTest, ANegativeRecoveryNeverEnds)
   {
      makeBlock(Point3F(-20.0f, -20.0f, -1.0f), Point3F(20.0f, 20.0f, 0.0f));
      Player* player = makePlayer(Point3F(0.0f, 0.0f, 0.0f));
      settle(player, 10);
      // recoverTicks -2, reversePending four times that: the count never meets 0.
      player->setState(Player::RecoverState, -2);
      EXPECT_EQ(player->getReversePending(), -8);
      ticks(player, 50, NullMove);
      EXPECT_EQ(player->getState(), Player::RecoverState);
      EXPECT_EQ(player->getRecoverTicks(), -52);
   }

   TEST_F(PlayerMoveTest, HardLandingsWithANegativeRecoverDelay)
   {
      // recover = recoverDelay -5 at 50; at 30, 1 + floor(-5 x 5 / 22.5) = -1; at 26, 1 + floor(-5 x 1 / 22.5) = 0.
      const struct
      {
         F32 speed;
         S32 recoverTicks;
      } cases[] = { { 50.0f, -5 }, { 30.0f, -1 }, { 26.0f, 0 } };
      for (const auto& c : cases)
      {
         makeBlock(Point3F(-20.0f, -20.0f, -1.0f), Point3F(20.0f, 20.0f, 0.0f));
         Player* player = makePlayer(Point3F(0.0f, 0.0f, 0.1f));
         data->recoverDelay = -5;
         player->setVelocity(Point3F(0.0f, 0.0f, -c.speed + 20.0f * 0.032f));
         player->processTick(&NullMove);
         EXPECT_EQ(player->getState(), Player::RecoverState) << c.speed;
         EXPECT_EQ(player->getRecoverTicks(), c.recoverTicks) << c.speed;
         data->recoverDelay = 30;
         for (SimObjectPtr<SimObject>& object : made)
            if (object)
               object->deleteObject();
         made.clear();
      }
   }

   TEST_F(PlayerMoveTest, SlidesAlongAWall)
   {
      makeBlock(Point3F(-30.0f, -30.0f, -1.0f), Point3F(30.0f, 30.0f, 0.0f));
      makeBlock(Point3F(-20.0f, 6.0f, 0.0f), Point3F(20.0f, 8.0f, 4.0f));
      Player* player = makePlayer(Point3F(0.0f, 0.0f, 0.0f));
      settle(player, 10);
      // Running diagonally into the wall along +y slides along it toward -x.
      ticks(player, 60, moveOf(-0.5f, 1.0f));
      const Point3F at = player->getPosition();
      EXPECT_LT(at.y, 6.0f - 0.5f + 0.02f);
      EXPECT_LT(at.x, -3.0f);
   }

   /// Single sweeps of updatePos against blocks, some turned.
   class PlayerSweepTest : public PlayerMoveTest
   {
   protected:
      /// The demo box stretched by `scale` and turned by `turn` about its base's centre at `base`.
      TSStatic* makeTurnedBlock(const Point3F& base, const Point3F& scale, const MatrixF& turn)
      {
         TSStatic* block = new TSStatic;
         block->setShapeName(BoxShape);
         block->setScale(scale);
         MatrixF at = turn;
         at.setPosition(base);
         block->setTransform(at);
         return keep(block);
      }

      /// One sweep of `travelTime` seconds at `velocity` from where the player stands.
      bool sweep(Player* player, const VectorF& velocity, F32 travelTime)
      {
         player->setVelocity(velocity);
         player->updateWorkingCollisionSet();
         return player->updatePos(travelTime);
      }
   };

   TEST_F(PlayerSweepTest, FallingIntoAWedgeSlidesAlongItsEdge)
   {
      // A trough along y: two slabs whose top faces rise 60 degrees from the line x = 0, z = 0.
      const F32 s = std::sin(60.0f * M_PI_F / 180.0f), c = std::cos(60.0f * M_PI_F / 180.0f);
      for (F32 side : { -1.0f, 1.0f })
      {
         // The slab on the `side` of x = 0: its top face's normal (-side s, 0, c) is its z axis, and
         // its top face's low edge lies on the trough line.
         MatrixF turn(true);
         turn.setColumn(0, Point3F(c, 0.0f, side * s));
         turn.setColumn(1, Point3F(0.0f, 1.0f, 0.0f));
         turn.setColumn(2, Point3F(-side * s, 0.0f, c));
         Point3F edge(-side * 5.0f, 0.0f, 1.0f);
         turn.mulV(edge);
         makeTurnedBlock(-edge, Point3F(10.0f, 60.0f, 1.0f), turn);
      }
      // Off to the +x side above the trough, falling and drifting along it: the +x face is hit first.
      Player* player = makePlayer(Point3F(0.8f, 0.0f, 3.0f));
      const F32 startY = player->getPosition().y;
      sweep(player, VectorF(0.0f, 3.0f, -10.0f), 1.0f);
      const VectorF v = player->getVelocity();
      EXPECT_NEAR(v.x, 0.0f, 1e-3f);
      EXPECT_NEAR(v.z, 0.0f, 1e-3f);
      // Along the edge at the speed it had after sliding down the first face.
      EXPECT_GT(v.y, 3.0f);
      const Point3F at = player->getPosition();
      EXPECT_GT(at.y - startY, 1.0f);
      // Held between the faces, above the line where they meet.
      EXPECT_NEAR(at.x, 0.0f, 0.05f);
      EXPECT_GT(at.z, 0.0f);
      EXPECT_LT(at.z, 3.0f);
   }

   TEST_F(PlayerSweepTest, FiveTriesEndAtTheStartAtRest)
   {
      Player* player = makePlayer(Point3F(0.0f, 0.0f, 0.0f));
      const Box3F box = player->getWorldBox();
      // Walls a millimetre off each side: drifting into one, the player bounces from wall to wall, a
      // try each, until the tries run out; it is put back where it was, at rest.
      makeBlock(Point3F(box.min.x - 5.0f, -20.0f, -20.0f), Point3F(box.min.x - 0.001f, 20.0f, 5.0f));
      makeBlock(Point3F(box.max.x + 0.001f, -20.0f, -20.0f), Point3F(box.max.x + 5.0f, 20.0f, 5.0f));
      const Point3F start = player->getPosition();
      EXPECT_FALSE(sweep(player, VectorF(5.0f, 0.0f, -5.0f), 1.0f));
      EXPECT_EQ(player->getPosition(), start);
      EXPECT_EQ(player->getVelocity(), VectorF(0.0f, 0.0f, 0.0f));
   }

   TEST_F(PlayerMoveTest, AZoneSwitchedOverAStandingPlayerActsAsWithEveryUpdateWorkedOut)
   {
      // A player at rest with no water or zone about passes over its water and zone update; a
      // zone that comes, and is switched off and on again, must act on it at once all the same.
      makeBlock(Point3F(-20.0f, -20.0f, -1.0f), Point3F(20.0f, 20.0f, 0.0f));
      struct Restore
      {
         bool was = Player::smKeepTries;
         ~Restore() { Player::smKeepTries = was; }
      } restore;
      auto run = [&](bool keepTries)
      {
         Player::smKeepTries = keepTries;
         Player* player = makePlayer(Point3F(0.0f, 0.0f, 0.0f));
         std::vector<U8> record;
         auto tickAndRecord = [&](U32 count)
         {
            for (U32 t = 0; t < count; t++)
            {
               player->processTick(&NullMove);
               const Point3F velocity = player->getVelocity();
               const F32 container[] = { player->getDrag(), player->getGravityMod(), player->getBuoyancy(),
                                         player->getAppliedForce().z };
               record.insert(record.end(), reinterpret_cast<const U8*>(&player->getTransform()),
                             reinterpret_cast<const U8*>(&player->getTransform()) + sizeof(MatrixF));
               record.insert(record.end(), reinterpret_cast<const U8*>(&velocity),
                             reinterpret_cast<const U8*>(&velocity) + sizeof(velocity));
               record.insert(record.end(), reinterpret_cast<const U8*>(container),
                             reinterpret_cast<const U8*>(container) + sizeof(container));
            }
         };
         tickAndRecord(30);
         const F32 rest = player->getPosition().z;
         PhysicalZone* zone = new PhysicalZone;
         zone->setDataField(gStringTable->insert("polyhedron"), nullptr, "0 0 0 8 0 0 0 -8 0 0 0 8");
         zone->setDataField(gStringTable->insert("appliedForce"), nullptr, "0 0 8000");
         zone->setTransform(placed(Point3F(-4.0f, 4.0f, -1.0f)));
         keep(zone);
         tickAndRecord(20);
         EXPECT_GT(player->getPosition().z, rest + 0.1f);
         zone->deactivate();
         tickAndRecord(40);
         zone->activate();
         tickAndRecord(20);
         zone->deleteObject();
         player->deleteObject();
         return record;
      };
      const std::vector<U8> kept = run(true);
      const std::vector<U8> full = run(false);
      ASSERT_EQ(kept.size(), full.size());
      EXPECT_TRUE(kept == full);
   }

   TEST_F(PlayerMoveTest, MissionAreaCallbacksFireOnceEachWay)
   {
      Con::evaluate("$leave = 0; $enter = 0;"
                    "function PlayerData::onLeaveMissionArea(%d, %p) { $leave++; }"
                    "function PlayerData::onEnterMissionArea(%d, %p) { $enter++; }",
                    false, "test/missionArea.cs");
      makeBlock(Point3F(-50.0f, -50.0f, -1.0f), Point3F(50.0f, 50.0f, 0.0f));
      MissionArea* area = new MissionArea;
      area->setArea(RectI(-10, -10, 20, 20));
      keep(area, "MissionArea");
      Player* player = makePlayer(Point3F(0.0f, 0.0f, 0.0f));
      ticks(player, 60, moveOf(0.0f, 1.0f));
      EXPECT_EQ(Con::getIntVariable("$leave"), 1);
      ticks(player, 120, moveOf(0.0f, -1.0f));
      EXPECT_EQ(Con::getIntVariable("$enter"), 1);
      EXPECT_EQ(Con::getIntVariable("$leave"), 2);
   }

   TEST_F(PlayerMoveTest, RunningIntoATriggerEntersIt)
   {
      Con::evaluate(
         "$entered = 0;"
         "function PlayerTestTrigger::onEnterTrigger(%db, %trigger, %obj) { $entered++; $enteredBy = %obj; }",
         false, "test/trigger.cs");
      TriggerData* triggerData = new TriggerData;
      EXPECT_TRUE(triggerData->assignDataBlockId() && triggerData->registerObjectWithName("PlayerTestTrigger"));
      Sim::getDataBlockGroup()->addObject(triggerData);
      makeBlock(Point3F(-50.0f, -50.0f, -1.0f), Point3F(50.0f, 50.0f, 0.0f));
      // A box from x -2 to 2, y 4 to 8, z 0 to 3.
      Trigger* trigger = new Trigger;
      trigger->setDataBlock(triggerData);
      trigger->setDataField(gStringTable->insert("polyhedron"), nullptr, "0 0 0 1 0 0 0 -1 0 0 0 1");
      trigger->setScale(Point3F(4.0f, 4.0f, 3.0f));
      trigger->setTransform(placed(Point3F(-2.0f, 8.0f, 0.0f)));
      keep(trigger);
      Player* player = makePlayer(Point3F(0.0f, 0.0f, 0.0f));
      settle(player, 5);
      EXPECT_EQ(Con::getIntVariable("$entered"), 0);
      ticks(player, 20, moveOf(0.0f, 1.0f));
      EXPECT_EQ(Con::getIntVariable("$entered"), 1);
      EXPECT_EQ(Con::getIntVariable("$enteredBy"), S32(player->getId()));
   }

   TEST_F(PlayerMoveTest, WalkingOverAnItemReportsTheCollisionOnce)
   {
      Con::evaluate("$hits = 0;"
                    "function PlayerData::onCollision(%db, %obj, %col, %vec, %speed) { $hits++; $hitWhat = %col; }",
                    false, "test/pickup.cs");
      makeBlock(Point3F(-50.0f, -50.0f, -1.0f), Point3F(50.0f, 50.0f, 0.0f));
      ItemData* itemData = new ItemData;
      itemData->shapeName = gStringTable->insert(BoxShape);
      addDataBlock(itemData);
      Item* item = new Item;
      item->setDataBlock(itemData);
      item->setDataField(gStringTable->insert("static"), nullptr, "1");
      item->setScale(Point3F(0.3f, 0.3f, 0.3f));
      item->setTransform(placed(Point3F(0.0f, 4.0f, 0.0f)));
      keep(item);
      Player* player = makePlayer(Point3F(0.0f, 0.0f, 0.0f));
      settle(player, 5);
      EXPECT_EQ(Con::getIntVariable("$hits"), 0);
      // Through the item at 10 units a second: it is under the feet for a few ticks, reported once
      // within the collision timeout.
      ticks(player, 15, moveOf(0.0f, 1.0f));
      EXPECT_EQ(Con::getIntVariable("$hits"), 1);
      EXPECT_EQ(Con::getIntVariable("$hitWhat"), S32(item->getId()));
   }

   TEST_F(PlayerMoveTest, BoxRaysHitWithTheReversedRaysNormal)
   {
      Player* player = makePlayer(Point3F(0.0f, 0.0f, 0.0f));
      RayInfo info;
      // From in front (+y) toward the centre: whatever face is entered, the normal points back along the ray.
      ASSERT_TRUE(player->castRay(Point3F(0.3f, 5.0f, 1.0f), Point3F(0.0f, 0.0f, 1.0f), &info));
      const F32 length = std::sqrt(0.3f * 0.3f + 25.0f);
      EXPECT_NEAR(info.normal.x, 0.3f / length, 1e-5f);
      EXPECT_NEAR(info.normal.y, 5.0f / length, 1e-5f);
      EXPECT_NEAR(info.normal.z, 0.0f, 1e-6f);
      EXPECT_NEAR(info.t, 0.9f, 1e-5f);
      EXPECT_EQ(info.object, player);
      // Turned a quarter about z, the object-space normal is turned with it.
      MatrixF turned(Euler3F(0.0f, 0.0f, M_PI_F / 2.0f));
      player->setTransform(turned);
      ASSERT_TRUE(player->castRay(Point3F(0.0f, 5.0f, 1.0f), Point3F(0.0f, 0.0f, 1.0f), &info));
      Point3F expected;
      turned.mulV(Point3F(0.0f, 1.0f, 0.0f), &expected);
      EXPECT_NEAR((info.normal - expected).len(), 0.0f, 1e-5f);
      EXPECT_FALSE(player->castRay(Point3F(3.0f, 5.0f, 1.0f), Point3F(3.0f, -5.0f, 1.0f), &info));
      // Disabled by its damage: the server's state follows the damage level.
      player->setDamageLevel(player->getPlayerData()->maxDamage);
      ASSERT_EQ(player->getDamageState(), ShapeBase::Disabled);
      EXPECT_FALSE(player->castRay(Point3F(0.3f, 5.0f, 1.0f), Point3F(0.0f, 0.0f, 1.0f), &info));
   }

   TEST_F(PlayerMoveTest, ANewPlayersWorldBoxIsItsBodyFromTheStart)
   {
      // The box of the datablock (1 x 1 x 2.3) at the placement, before any tick.
      Player* player = makePlayer(Point3F(5.0f, 5.0f, 0.0f));
      EXPECT_EQ(player->getWorldBox().min, Point3F(4.5f, 4.5f, 0.0f));
      EXPECT_EQ(player->getWorldBox().max, Point3F(5.5f, 5.5f, 2.3f));
      std::vector<SceneObject*> found;
      gServerContainer.findObjects(
         Box3F(4.9f, 4.9f, 1.5f, 5.1f, 5.1f, 1.6f), PlayerObjectType,
         [](SceneObject* object, void* key) { static_cast<std::vector<SceneObject*>*>(key)->push_back(object); },
         &found);
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0], player);
   }

   TEST_F(PlayerMoveTest, APlayerRestingOnAnotherFollowsTheOthersMoveAtOnce)
   {
      // Resting, the upper player's feet and the lower one's box are as they were tick after tick;
      // the tick the lower one moves, the upper one's contact follows it.
      makeBlock(Point3F(-20.0f, -20.0f, -1.0f), Point3F(20.0f, 20.0f, 0.0f));
      Player* lower = makePlayer(Point3F(0.0f, 0.0f, 0.0f));
      settle(lower, 60);
      Player* upper = makePlayer(Point3F(0.0f, 0.0f, lower->getWorldBox().max.z + 0.2f));
      for (U32 i = 0; i < 150; i++)
      {
         lower->processTick(&NullMove);
         upper->processTick(&NullMove);
      }
      const Point3F rest = upper->getPosition();
      upper->processTick(&NullMove);
      ASSERT_EQ(upper->getPosition(), rest);
      ASSERT_TRUE(upper->hasContactNormal());
      EXPECT_EQ(upper->getLastContactNormal(), Point3F(0.0f, 0.0f, 1.0f));

      // Raised half a unit, the lower one's top is above the upper one's feet: only its upright
      // sides pass through them.
      lower->setTransform(placed(lower->getPosition() + Point3F(0.0f, 0.0f, 0.5f)));
      upper->processTick(&NullMove);
      ASSERT_TRUE(upper->hasContactNormal());
      EXPECT_EQ(upper->getLastContactNormal().z, 0.0f);

      // Moved off from under it: no footing, and it falls to the ground.
      lower->setTransform(placed(Point3F(3.0f, 0.0f, 0.0f)));
      upper->setTransform(placed(rest));
      upper->processTick(&NullMove);
      EXPECT_FALSE(upper->hasContactNormal());
      settle(upper, 150);
      EXPECT_NEAR(upper->getPosition().z, 0.0f, 0.025f);
   }

   TEST_F(PlayerMoveTest, OldBoxConvexesAreCollected)
   {
      Player* player = makePlayer(Point3F(0.0f, 0.0f, 0.0f));
      const Box3F around(-2.0f, -2.0f, -1.0f, 2.0f, 2.0f, 3.0f);
      // Each query's working list goes with it; the next query finds one convex in the player's list.
      for (U32 round = 0; round < 4; round++)
      {
         Convex query;
         player->buildConvex(around, &query);
         CollisionWorkingList& head = query.getWorkingList();
         ASSERT_NE(head.wLink.mNext, &head);
         Convex* made = head.wLink.mNext->mConvex;
         U32 ring = 1;
         for (Convex* c = made->getNext(); c != made; c = c->getNext())
            ring++;
         EXPECT_EQ(ring, 2u) << "the list head and one box in round " << round;
      }
   }
}

#include <functional>

#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"

namespace
{
   /// The player on generated terrains: 45 degrees everywhere, or 79-degree ramps.
   class PlayerSlopeTest : public PlayerMoveTest
   {
   protected:
      void SetUp() override
      {
         PlayerMoveTest::SetUp();
         installTerrainResource();
      }

      /// A terrain of heights h(grid x) saved and placed; its grid starts at -1024 -1024, 8 units a square.
      TerrainBlock* makeTerrain(const std::function<F32(U32)>& height)
      {
         TerrainFile* file = new TerrainFile;
         for (U32 y = 0; y < 256; y++)
            for (U32 x = 0; x < 256; x++)
               file->heightMap[TerrainFile::index(x, y)] = U16(height(x) * 32.0f);
         file->buildGridMap();
         EXPECT_TRUE(file->save("shapes/slope.ter"));
         delete file;
         TerrainBlock* block = new TerrainBlock;
         block->setFileName("shapes/slope.ter");
         return keep(block);
      }

      Player* standOn(TerrainBlock* terrain, F32 x, F32 y)
      {
         F32 ground = 0.0f;
         EXPECT_TRUE(terrain->getHeight(Point2F(x + 1024.0f, y + 1024.0f), &ground));
         Player* player = makePlayer(Point3F(x, y, ground + 0.5f));
         settle(player, 40);
         return player;
      }
   };

   TEST_F(PlayerSlopeTest, RunsUpFortyFiveDegreesAlongTheSlopeAtTheMoveSpeed)
   {
      // Height rises one unit per unit of x.
      TerrainBlock* terrain = makeTerrain([](U32 x) { return 8.0f * F32(x); });
      Player* player = standOn(terrain, 0.0f, 0.0f);
      bool run = false, jump = false;
      VectorF normal;
      player->findContact(&run, &jump, &normal);
      EXPECT_TRUE(run);
      EXPECT_TRUE(jump);
      EXPECT_NEAR(normal.z, std::sqrt(0.5f), 1e-3f);
      // Standing on it the player does not slide.
      const Point3F rest = player->getPosition();
      settle(player, 30);
      EXPECT_LT((player->getPosition() - rest).len(), 0.01f);
      // A move to the right (+x) runs up the slope, along it, at the side speed.
      ticks(player, 40, moveOf(1.0f, 0.0f));
      const Point3F v = player->getVelocity();
      EXPECT_NEAR(v.len(), data->maxSideSpeed, 0.05f);
      EXPECT_NEAR(v.x, v.z, 0.05f);
   }

   TEST_F(PlayerSlopeTest, SeventyNineDegreesIsRunnableButNotJumpable)
   {
      // Ramps of 79 degrees (tan 79 = 5.1446) for 48 squares, then a drop.
      TerrainBlock* terrain = makeTerrain([](U32 x) { return 8.0f * 5.1446f * F32(x % 48); });
      Player* player = standOn(terrain, 0.0f, 0.0f);
      bool run = false, jump = false;
      VectorF normal;
      player->findContact(&run, &jump, &normal);
      EXPECT_TRUE(run);
      EXPECT_FALSE(jump);
      EXPECT_NEAR(normal.z, std::cos(79.0f * M_PI_F / 180.0f), 2e-3f);
      Move jumpMove;
      jumpMove.trigger[2] = true;
      const F32 before = player->getVelocity().z;
      player->processTick(&jumpMove);
      EXPECT_LE(player->getVelocity().z, before + 0.01f);
      EXPECT_EQ(player->getJumpDelay(), 0);
   }

   TEST_F(PlayerSlopeTest, KeepsStandingWhenAnEditReleasesTheTerrainsHulls)
   {
      // An edit of a far corner of the terrain releases every hull of the block, the ground under
      // the player's feet too: the player builds its list again and does not fall through.
      TerrainBlock* terrain = makeTerrain([](U32) { return 10.0f; });
      Player* player = standOn(terrain, 0.0f, 0.0f);
      const F32 rest = player->getPosition().z;
      EXPECT_NEAR(rest, 10.0f, 0.05f);
      for (U32 edit = 0; edit < 20; edit++)
      {
         terrain->updateGrid(Point2I(10, 10), Point2I(12, 12));
         player->processTick(&NullMove);
      }
      settle(player, 30);
      EXPECT_NEAR(player->getPosition().z, rest, 0.05f);
   }
}

namespace
{
   TEST_F(PlayerSlopeTest, APlayerPlacedExactlyOnTheGroundStaysOnIt)
   {
      // The feet lie in the floor's plane: the sweep of the first fall must still meet it.
      const struct
      {
         const char* name;
         bool terrain;
         F32 ground;
      } cases[] = { { "block", false, 0.0f }, { "terrain", true, 10.0f } }; // the terrain last: it covers the block
      for (const auto& c : cases)
      {
         SCOPED_TRACE(c.name);
         if (c.terrain)
            makeTerrain([](U32) { return 10.0f; });
         else
            makeBlock(Point3F(500.0f, 500.0f, -1.0f), Point3F(540.0f, 540.0f, 0.0f));
         const F32 at = c.terrain ? 0.0f : 520.0f;
         Player* player = makePlayer(Point3F(at, at, c.ground));
         settle(player, 60);
         EXPECT_NEAR(player->getPosition().z, c.ground, 0.05f);
      }
   }
}

namespace
{
   TEST_F(PlayerSlopeTest, AHeapOfPlayersTicksAsWithEveryTryWorkedOut)
   {
      // Players stood inside one another sweep the same tries tick after tick, and one pushed out
      // creeps on ever slower: with the tries' answers kept and the sweeps that move nothing passed
      // over, every tick must end as it does with every try worked out, to the bit.
      // Rising along x and y, by odd amounts, as the demo's ground does.
      TerrainFile* file = new TerrainFile;
      for (U32 y = 0; y < 256; y++)
         for (U32 x = 0; x < 256; x++)
            file->heightMap[TerrainFile::index(x, y)] =
               U16((0.37f * F32(x) + 0.23f * F32(y) + 0.11f * F32((x * 7 + y * 3) % 5)) * 32.0f);
      file->buildGridMap();
      ASSERT_TRUE(file->save("shapes/heap.ter"));
      delete file;
      TerrainBlock* terrain = new TerrainBlock;
      terrain->setFileName("shapes/heap.ter");
      keep(terrain);
      auto ground = [&](F32 x, F32 y)
      {
         F32 z = 0.0f;
         EXPECT_TRUE(terrain->getHeight(Point2F(x + 1024.0f, y + 1024.0f), &z));
         return z;
      };
      struct Restore
      {
         bool was = Player::smKeepTries;
         ~Restore() { Player::smKeepTries = was; }
      } restore;
      auto run = [&](bool keepTries)
      {
         Player::smKeepTries = keepTries;
         std::vector<Player*> heap;
         for (U32 i = 0; i < 7; i++)
         {
            const F32 x = 0.15f * F32(i % 3), y = 0.2f * F32(i / 3);
            heap.push_back(makePlayer(Point3F(x, y, ground(x, y) + 0.5f + 0.3f * F32(i))));
         }
         // A row a little closer than their width, pushed apart to rest side by side.
         for (U32 i = 0; i < 4; i++)
         {
            const F32 x = 20.0f + 0.9f * F32(i), y = 20.0f + 0.1f * F32(i);
            heap.push_back(makePlayer(Point3F(x, y, ground(x, y) + 0.5f)));
         }
         std::vector<U8> record;
         auto add = [&](const void* bits, size_t size)
         { record.insert(record.end(), static_cast<const U8*>(bits), static_cast<const U8*>(bits) + size); };
         for (U32 tick = 0; tick < 400; tick++)
            for (Player* player : heap)
            {
               player->processTick(&NullMove);
               const Point3F velocity = player->getVelocity();
               const S32 state = player->getState();
               const bool contact[] = { player->hasContactNormal(), player->isFalling() };
               add(&player->getTransform(), sizeof(MatrixF));
               add(&velocity, sizeof(velocity));
               add(&player->getLastContactNormal(), sizeof(Point3F));
               add(&state, sizeof(state));
               add(contact, sizeof(contact));
            }
         for (Player* player : heap)
            player->deleteObject();
         return record;
      };
      const std::vector<U8> kept = run(true);
      const std::vector<U8> full = run(false);
      ASSERT_EQ(kept.size(), full.size());
      EXPECT_TRUE(kept == full);
   }
}
