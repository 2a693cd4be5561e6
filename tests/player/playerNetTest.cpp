// Players over a local connection: the controlling client predicts its own player and ends where
// the server does, also over a lossy, delayed wire; a watching client's ghost warps, blends, snaps
// after a teleport and stops predicting when updates stop. Over a minute's course the prediction at
// every acknowledged move is where the server was, and full control states are rare: also when the
// server's packet leaves before the tick that runs a move just arrived. A full state in water
// predicts the server's next tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "core/bitStream.h"
#include "fx/cameraFXMgr.h"
#include "gameplayTestWorld.h"
#include "player/player.h"
#include "water/waterBlock.h"

using namespace gameplayTestWorld;

/// A player that runs by the move it is given, as a bot would, on the server.
class RunningPlayer : public Player
{
   typedef Player Parent;

public:
   DECLARE_CONOBJECT(RunningPlayer);
   bool getAIMove(Move* move) override
   {
      if (!running)
         return false;
      *move = aiMove;
      return true;
   }
   /// Placed without the teleport flag, as a server correction would be.
   void nudge(const Point3F& offset)
   {
      setPosition(getPosition() + offset, getRotation());
      markDirty(PositionMask);
   }

   /// The server's packets ask for the checksum once each; a full state is written only when the
   /// client's checksum differs.
   U32 getPacketDataChecksum(GameConnection* conn) override
   {
      checksumming = true;
      const U32 crc = Parent::getPacketDataChecksum(conn);
      checksumming = false;
      packets++;
      return crc;
   }
   void writeControlState(GameConnection* conn, BitStream* stream) override
   {
      if (!checksumming)
         fullStates++;
      Parent::writeControlState(conn, stream);
   }

   /// What a watcher's update carries after the position.
   void setWatchedState(const Point3F& velocity, F32 yaw, const Point3F& head, F32 energy, const Move& move)
   {
      mVelocity = velocity;
      mRot.z = yaw;
      mHead = head;
      mEnergy = energy;
      mDelta.move = move;
   }

   void setJumpDelay(S32 ticks) { mJumpDelay = ticks; }

   bool running = false;
   Move aiMove;
   U32 packets = 0;
   U32 fullStates = 0;

private:
   bool checksumming = false;
};
IMPLEMENT_CO_NETOBJECT_V1(RunningPlayer);

namespace
{
   class PlayerNetTest : public GameplayWorld
   {
   protected:
      PlayerData* data = nullptr;

      void SetUp() override
      {
         GameplayWorld::SetUp();
         if (!gNetStringTable)
         {
            NetStringTable::create();
            ownStrings = true;
         }
         data = new PlayerData;
         data->shapeName = gStringTable->insert(BoxShape);
         addDataBlock(data);
         makeBlock(Point3F(-200.0f, -200.0f, -1.0f), Point3F(200.0f, 200.0f, 0.0f));
      }
      void TearDown() override
      {
         GameplayWorld::TearDown();
         if (ownStrings)
            NetStringTable::destroy();
      }

      template <class T> T* makePlayer(const Point3F& position)
      {
         T* player = new T;
         player->setDataBlock(data);
         player->setTransform(placed(position));
         return keep(player);
      }

      Player* controlledGhost() { return client ? dynamic_cast<Player*>(client->getControlObject()) : nullptr; }

      bool ownStrings = false;
   };

   TEST_F(PlayerNetTest, ThePredictingClientEndsWhereTheServerDoesOverALossyWire)
   {
      connect();
      Player* player = makePlayer<Player>(Point3F(0.0f, 0.0f, 0.0f));
      server->setControlObject(player);
      client->setSimulatedNetParams(0.1f, 100);
      server->setSimulatedNetParams(0.1f, 100);
      for (U32 t = 0; t < 20000 && !controlledGhost(); t += 16)
         step();
      ASSERT_NE(controlledGhost(), nullptr) << output.all();
      ASSERT_NE(controlledGhost(), player);

      for (U32 i = 0; i < 60; i++)
         step();
      // The client runs its own moves at once: it moves before any answer can cross the 100 ms wire.
      const F32 startY = controlledGhost()->getPosition().y;
      MoveManager::smForwardAction = 1.0f;
      for (U32 i = 0; i < 4; i++)
         step();
      EXPECT_GT(controlledGhost()->getPosition().y, startY + 0.1f);
      EXPECT_LT(player->getPosition().y, startY + 0.001f);

      // A course: run, turn while running, jump, strafe back.
      struct Leg
      {
         U32 steps;
         F32 forward, right, yaw;
         bool jump;
      };
      const Leg course[] = {
         { 120, 1.0f, 0.0f, 0.0f, false }, { 60, 1.0f, 0.0f, 0.02f, false }, { 10, 1.0f, 0.0f, 0.0f, true },
         { 80, 1.0f, 0.0f, 0.0f, false },  { 90, 0.0f, 1.0f, 0.0f, false },  { 60, 0.0f, 0.0f, 0.0f, false },
      };
      for (const Leg& leg : course)
      {
         MoveManager::smForwardAction = leg.forward;
         MoveManager::smRightAction = leg.right;
         MoveManager::smTriggerCount[2] = leg.jump ? 1 : 0;
         for (U32 i = 0; i < leg.steps; i++)
         {
            MoveManager::smYaw = leg.yaw;
            step();
         }
      }
      MoveManager::reset();
      for (U32 t = 0; t < 20000 && (client->getMoveQueueSize() != 0 || client->areMovesPending()); t += 16)
         step();
      for (U32 i = 0; i < 60; i++)
         step();

      const Point3F there = player->getPosition();
      const Point3F here = controlledGhost()->getPosition();
      EXPECT_GT((there - Point3F(0.0f, 0.0f, 0.0f)).len(), 20.0f);
      EXPECT_NEAR(here.x, there.x, 0.001f);
      EXPECT_NEAR(here.y, there.y, 0.001f);
      EXPECT_NEAR(here.z, there.z, 0.001f);
      EXPECT_NEAR(controlledGhost()->getRotation().z, player->getRotation().z, 1e-4f);
      EXPECT_EQ(server->getControlChecksum(), player->getPacketDataChecksum(server));
   }

   TEST_F(PlayerNetTest, AtEveryAcknowledgedMoveThePredictionIsWhereTheServerWas)
   {
      // Over the floor: a low step and then a ramp of 15 degrees along +y.
      makeBlock(Point3F(-10.0f, 8.0f, 0.0f), Point3F(10.0f, 14.0f, 0.4f));
      {
         const F32 a = 15.0f * M_PI_F / 180.0f;
         MatrixF ramp(true);
         ramp.setColumn(0, Point3F(1.0f, 0.0f, 0.0f));
         ramp.setColumn(1, Point3F(0.0f, std::cos(a), std::sin(a)));
         ramp.setColumn(2, Point3F(0.0f, -std::sin(a), std::cos(a)));
         // The top face's low edge on the floor at y = 25.
         Point3F lowEdge(0.0f, -15.0f, 1.0f);
         ramp.mulV(lowEdge);
         TSStatic* block = new TSStatic;
         block->setShapeName(BoxShape);
         block->setScale(Point3F(20.0f, 30.0f, 1.0f));
         ramp.setPosition(Point3F(0.0f, 25.0f, 0.0f) - lowEdge);
         block->setTransform(ramp);
         keep(block);
      }
      // West of the start a pool 3 deep.
      {
         WaterBlock* water = new WaterBlock;
         water->setTransform(placed(Point3F(-115.0f, -100.0f, 0.0f)));
         water->setScale(Point3F(100.0f, 200.0f, 3.0f));
         keep(water);
      }
      const U32 startMs = Platform::getVirtualMilliseconds();
      connect();
      RunningPlayer* player = makePlayer<RunningPlayer>(Point3F(0.0f, 0.0f, 0.0f));
      server->setControlObject(player);
      client->setSimulatedNetParams(0.1f, 100);
      server->setSimulatedNetParams(0.1f, 100);
      for (U32 t = 0; t < 20000 && !controlledGhost(); t += 16)
         step();
      ASSERT_NE(controlledGhost(), nullptr) << output.all();
      for (U32 i = 0; i < 60; i++)
         step();
      player->packets = player->fullStates = 0;

      // Where each was after the moves before id k: the client's first prediction, and the server.
      // With the prediction, the client's acknowledgement then; the moves that reached the server.
      std::map<U32, Point3F> predicted, ran;
      std::map<U32, U32> acknowledgedThen;
      std::set<U32> received;
      auto record = [&]()
      {
         if (Player* ghost = controlledGhost())
            if (predicted.emplace(client->getLastClientMove(), ghost->getPosition()).second)
               acknowledgedThen[client->getLastClientMove()] = client->getLastMoveAck();
         ran.emplace(server->getLastMoveAck() - server->getMoveQueueSize(), player->getPosition());
         // Moves wait in the server's queue for its next tick: each one that arrived is seen there.
         for (U32 i = 0; i < server->getMoveQueueSize(); i++)
            received.insert(server->getQueuedMove(i).id);
      };
      struct Leg
      {
         U32 steps;
         F32 forward, right, yaw;
         bool jump;
      };
      // Twice: over the step and up the ramp, a jump on it, a turn, back down and over the step,
      // sideways, a rest, jumps on the floor.
      const Leg course[] = {
         { 300, 1.0f, 0.0f, 0.0f, false },  { 20, 1.0f, 0.0f, 0.0f, true },   { 100, 1.0f, 0.0f, 0.0f, false },
         { 160, 0.5f, 0.0f, 0.02f, false }, { 500, 1.0f, 0.0f, 0.0f, false }, { 200, 0.0f, 1.0f, 0.0f, false },
         { 150, 0.0f, 0.0f, 0.0f, false },  { 300, 0.0f, 0.0f, 0.0f, true },  { 160, 0.5f, -1.0f, 0.02f, false },
      };
      // Then west into the pool, a swim and a kick up, and back.
      const Leg swim[] = {
         { 300, 0.0f, -1.0f, 0.0f, false },
         { 150, 1.0f, 0.0f, 0.0f, false },
         { 60, 0.0f, 0.0f, 0.0f, true },
         { 300, 0.0f, 1.0f, 0.0f, false },
      };
      std::vector<Leg> legs;
      for (U32 lap = 0; lap < 2; lap++)
         legs.insert(legs.end(), std::begin(course), std::end(course));
      legs.insert(legs.end(), std::begin(swim), std::end(swim));
      U32 steps = 0;
      F32 wettest = 0.0f;
      for (const Leg& leg : legs)
      {
         MoveManager::smForwardAction = leg.forward;
         MoveManager::smRightAction = leg.right;
         for (U32 i = 0; i < leg.steps; i++, steps++)
         {
            MoveManager::smYaw = leg.yaw;
            // The jump key pressed and released by turns, a quarter second each.
            MoveManager::smTriggerCount[2] = leg.jump ? (i / 16) % 2 : 0;
            step();
            record();
            wettest = getMax(wettest, player->getWaterCoverage());
         }
      }
      MoveManager::reset();
      for (U32 t = 0; t < 20000 && (client->getMoveQueueSize() != 0 || client->areMovesPending()); t += 16)
      {
         step();
         record();
      }
      // A minute of moves.
      EXPECT_GE(steps * 16, 60000u);

      // A move in four lost packets in a row never reaches the server, which goes on without it. The
      // client ran it: its predictions until the server's acknowledgement past that move (which comes
      // with a full state) are a move off, and are not compared.
      const U32 acknowledged = client->getLastMoveAck();
      std::vector<U32> lost;
      for (U32 id = *received.begin(); id < acknowledged; id++)
         if (!received.count(id))
            lost.push_back(id);
      U32 compared = 0, first = ~0u;
      for (const auto& [id, here] : predicted)
      {
         const auto there = ran.find(id);
         if (id > acknowledged || there == ran.end())
            continue;
         const U32 then = acknowledgedThen[id], now = id;
         if (std::any_of(lost.begin(), lost.end(), [&](U32 gone) { return then <= gone && gone < now; }))
            continue;
         first = getMin(first, id);
         compared++;
         EXPECT_NEAR(here.x, there->second.x, 0.001f) << id;
         EXPECT_NEAR(here.y, there->second.y, 0.001f) << id;
         EXPECT_NEAR(here.z, there->second.z, 0.001f) << id;
      }
      // Nearly every move of the course (a tick's move each 32 ms) was compared.
      EXPECT_GT(compared, steps / 2 * 9 / 10);
      EXPECT_GT(acknowledged - first, steps / 2);
      // The player went up the ramp.
      F32 highest = 0.0f;
      for (const auto& [id, at] : ran)
         highest = getMax(highest, at.z);
      EXPECT_GT(highest, 3.0f);
      // And swam.
      EXPECT_EQ(wettest, 1.0f);
      EXPECT_GT(player->packets, 500u);
      EXPECT_LT(player->fullStates * 100, player->packets) << player->fullStates << " of " << player->packets;
      // The next test's ticks fall where they would have without this one.
      while ((Platform::getVirtualMilliseconds() - startMs) % 32 != 0)
         step();
   }

   TEST_F(PlayerNetTest, AWatchedGhostWarpsBlendsSnapsAndStopsPredicting)
   {
      connect();
      RunningPlayer* runner = makePlayer<RunningPlayer>(Point3F(0.0f, -100.0f, 0.0f));
      // A bot's move stays floats on the server; its ghost predicts with the quantised copy.
      runner->aiMove.y = 0.7f;
      runner->running = true;
      RunningPlayer* ghost = nullptr;
      for (U32 t = 0; t < 20000 && !(ghost = ghostOf<RunningPlayer>(runner)); t += 16)
         step();
      ASSERT_NE(ghost, nullptr) << output.all();
      for (U32 i = 0; i < 10; i++)
         step();
      EXPECT_EQ(runner->getTickDelta().move.y, 0.7f);
      EXPECT_EQ(ghost->getTickDelta().move.y, 0.6875f);
      runner->aiMove.y = 1.0f;
      for (U32 i = 0; i < 60; i++)
         step();
      ASSERT_NEAR(runner->getVelocity().len(), 10.0f, 1e-3f);
      EXPECT_LT((ghost->getPosition() - runner->getPosition()).len(), 0.5f);

      // The server's update handed straight to the ghost, at speed 10.
      runner->running = false;
      auto sendPosition = [&](U32 extra, F32 speed = 10.0f)
      {
         U8 buffer[1500];
         BitStream out(buffer, sizeof(buffer));
         runner->setVelocity(Point3F(0.0f, speed, 0.0f));
         runner->packUpdate(server, Player::PositionMask | extra, &out);
         BitStream in(buffer, sizeof(buffer));
         ghost->unpackUpdate(client, &in);
      };
      struct Case
      {
         F32 off;
         S32 warpTicks;
      };
      // One unit off: 1 / 0.32 = 3.1 ticks of warp; a tenth is blended into the tick.
      for (const Case& c : { Case{ 1.0f, 3 }, Case{ 0.1f, 0 } })
      {
         sendPosition(Player::TeleportMask);
         EXPECT_EQ(ghost->getTickDelta().warpTicks, 0);
         runner->nudge(Point3F(c.off, 0.0f, 0.0f));
         sendPosition(0);
         EXPECT_EQ(ghost->getTickDelta().warpTicks, c.warpTicks) << c.off;
         if (c.warpTicks == 0)
         {
            EXPECT_NEAR((ghost->getPosition() - runner->getPosition()).len(), 0.0f, 0.01f);
         }
      }

      // Five million units off at the slowest speed sent (1/32): 5e6 / 0.0005 ticks is beyond any
      // integer, and is still the longest warp.
      sendPosition(Player::TeleportMask, 0.0f);
      runner->nudge(Point3F(5.0e6f, 0.0f, 0.0f));
      sendPosition(0, 1.0f / 32.0f);
      EXPECT_EQ(ghost->getTickDelta().warpTicks, 3);
      runner->nudge(Point3F(-5.0e6f, 0.0f, 0.0f));
      sendPosition(Player::TeleportMask);
      // A speed past the field's 13 bits is sent as min(speed x 32, 8191) / 32, however far past.
      for (const F32 speed : { 1.0e8f, 1.0e30f })
      {
         sendPosition(Player::TeleportMask, speed);
         EXPECT_NEAR(ghost->getVelocity().len(), 8191.0f / 32.0f, 0.5f) << speed;
      }
      sendPosition(Player::TeleportMask);

      // Over the wire, a teleport snaps the ghost.
      runner->setVelocity(Point3F(0.0f, 0.0f, 0.0f));
      for (U32 i = 0; i < 40; i++)
         step();
      runner->setTransform(placed(Point3F(30.0f, 30.0f, 0.0f)));
      for (U32 i = 0; i < 10; i++)
         step();
      EXPECT_NEAR((ghost->getPosition() - runner->getPosition()).len(), 0.0f, 0.02f);

      // A ghost not drawn in the last frame keeps its place in its ticks; drawn, it moves on.
      runner->running = true;
      for (U32 i = 0; i < 30; i++)
         step();
      // The server player holds still (no more updates) and the ghost's last warp runs out first.
      runner->setTickEnabled(false);
      for (U32 i = 0; i < 4 || (i < 20 && ghost->getTickDelta().warpTicks > 0); i++)
         step();
      const U32 drawnFrame = ShapeBase::currentRenderFrame;
      ShapeBase::currentRenderFrame = ghost->getLastRenderFrame() + 1;
      const Point3F unseen = ghost->getPosition();
      ghost->processTick(nullptr);
      EXPECT_EQ(ghost->getPosition(), unseen);
      ShapeBase::currentRenderFrame = ghost->getLastRenderFrame();
      ghost->processTick(nullptr);
      EXPECT_NE(ghost->getPosition(), unseen);
      ShapeBase::currentRenderFrame = drawnFrame;
      runner->setTickEnabled(true);

      // Without updates a running ghost predicts 30 ticks, then holds still. The server player stops
      // ticking, so it sends no more positions; what was in flight arrives first.
      for (U32 i = 0; i < 60; i++)
         step();
      runner->setTickEnabled(false);
      // Warp ticks of the last correction move it without counting.
      for (U32 i = 0; i < 4 || (i < 20 && ghost->getTickDelta().warpTicks > 0); i++)
         step();
      EXPECT_GT(ghost->getPredictionCount(), 20);
      // It moves while its count lasts: the last tick that moves it takes the count to 0.
      S32 countAtLastMove = -100;
      U32 stillSteps = 0;
      Point3F last = ghost->getPosition();
      for (U32 i = 0; i < 120; i++)
      {
         step();
         if (ghost->getPosition() != last)
         {
            countAtLastMove = ghost->getPredictionCount();
            stillSteps = 0;
         }
         else
            stillSteps++;
         last = ghost->getPosition();
      }
      EXPECT_EQ(countAtLastMove, 0);
      EXPECT_GT(stillSteps, 50u);
   }

   TEST_F(PlayerNetTest, AWatchersUpdateIsTheSameBytesAsItsWritesAtEveryBitAndOverAnyOldBytes)
   {
      // A stream that grows gets the update's writes one by one; a packet's stream gets the part
      // after the position copied, once written for the player or kept from before. Both must leave
      // the same bytes: the bits before the update, its own and the rest of its last byte.
      connect();
      RunningPlayer* runner = makePlayer<RunningPlayer>(Point3F(0.0f, -100.0f, 0.0f));
      U32 seed = 7;
      auto next = [&]() { return seed = seed * 1664525u + 1013904223u; };
      auto unit = [&]() { return F32(next() >> 8) / F32(1 << 23) - 1.0f; };
      const U32 Bytes = 96;
      U32 checked = 0;
      for (U32 c = 0; c < 300; c++)
      {
         // Still, creeping below the sent speed, walking and falling fast.
         const F32 speed = c % 4 == 0 ? 0.0f : c % 4 == 1 ? 0.01f : c % 4 == 2 ? 7.0f : 60.0f;
         Move move;
         move.x = unit();
         move.y = unit();
         move.z = c % 3 ? 0.0f : unit();
         move.yaw = c % 5 ? unit() * 0.1f : 0.0f;
         move.pitch = unit() * 0.1f;
         move.roll = c % 2 ? 0.0f : unit() * 0.1f;
         move.freeLook = next() & 1;
         for (bool& trigger : move.trigger)
            trigger = (next() & 3) == 0;
         runner->setWatchedState(Point3F(unit(), unit(), unit()) * speed, (unit() + 1.0f) * 3.1f,
                                 Point3F(unit(), 0.0f, unit()), (unit() + 1.0f) * 50.0f, move);
         const U32 mask = Player::PositionMask | (c % 7 == 0 ? U32(Player::TeleportMask) : 0u);
         for (U32 start = 0; start < 16; start++)
         {
            U8 old[Bytes];
            for (U8& byte : old)
               byte = start % 3 == 0 ? 0x00 : start % 3 == 1 ? 0xFF : U8(next() >> 24);

            InfiniteBitStream grown;
            for (U8 byte : old)
               grown.write(byte);
            grown.setCurPos(start);
            runner->packUpdate(server, mask, &grown);
            ASSERT_TRUE(grown.isValid());

            // Twice: the first may write the part and keep it, the second copies what was kept.
            for (U32 time = 0; time < 2; time++)
            {
               U8 buffer[1500] = {};
               std::copy(std::begin(old), std::end(old), buffer);
               BitStream packet(buffer, sizeof(buffer));
               packet.setCurPos(start);
               runner->packUpdate(server, mask, &packet);
               ASSERT_TRUE(packet.isValid());
               ASSERT_EQ(packet.getCurPos(), grown.getCurPos()) << c << " " << start;
               ASSERT_LT(packet.getCurPos(), S32(Bytes * 8));
               for (U32 i = 0; i < Bytes; i++)
                  ASSERT_EQ(buffer[i], grown.getBuffer()[i]) << "case " << c << " start " << start << " byte " << i;
               checked++;
            }
         }
      }
      EXPECT_EQ(checked, 300u * 16u * 2u);
   }

   TEST_F(PlayerNetTest, OnlyTheControlledPlayersHardLandingShakesTheCamera)
   {
      connect();
      Player* player = makePlayer<Player>(Point3F(0.0f, 0.0f, 0.0f));
      server->setControlObject(player);
      RunningPlayer* other = makePlayer<RunningPlayer>(Point3F(5.0f, 0.0f, 0.0f));
      for (U32 t = 0; t < 20000 && (!controlledGhost() || !ghostOf<RunningPlayer>(other)); t += 16)
         step();
      ASSERT_NE(controlledGhost(), nullptr);
      for (U32 i = 0; i < 30; i++)
         step();
      gCamFXMgr.clear();
      // The other player falls 20 units: about 28 units a second at the ground.
      other->setTransform(placed(Point3F(5.0f, 0.0f, 20.0f)));
      for (U32 i = 0; i < 200 && gCamFXMgr.getCount() == 0; i++)
         step();
      EXPECT_EQ(gCamFXMgr.getCount(), 0u);
      player->setTransform(placed(Point3F(0.0f, 0.0f, 20.0f)));
      U32 shakes = 0;
      for (U32 i = 0; i < 200 && shakes == 0; i++)
      {
         step();
         shakes = gCamFXMgr.getCount();
      }
      EXPECT_GE(shakes, 1u);
      gCamFXMgr.clear();
   }

   TEST_F(PlayerNetTest, ALookLimitThatIsNotFiniteSendsAHeadTheWatcherReadsLevel)
   {
      // The head travels as a share of maxLookAngle: a limit that is not finite makes the share 0
      // (or no number) and share times limit no angle. The watcher's head is then level, and the
      // connection stays.
      connect();
      RunningPlayer* runner = makePlayer<RunningPlayer>(Point3F(0.0f, -100.0f, 0.0f));
      RunningPlayer* ghost = nullptr;
      for (U32 t = 0; t < 20000 && !(ghost = ghostOf<RunningPlayer>(runner)); t += 16)
         step();
      ASSERT_NE(ghost, nullptr) << output.all();
      for (F32 limit : { std::numeric_limits<F32>::infinity(), -std::numeric_limits<F32>::infinity(),
                         std::numeric_limits<F32>::quiet_NaN() })
      {
         SCOPED_TRACE(limit);
         data->maxLookAngle = limit;
         runner->setWatchedState(Point3F(0.0f, 1.0f, 0.0f), 0.5f, Point3F(0.3f, 0.0f, -0.2f), 10.0f, Move());
         U8 buffer[1500];
         BitStream out(buffer, sizeof(buffer));
         runner->packUpdate(server, Player::PositionMask, &out);
         BitStream in(buffer, sizeof(buffer));
         ghost->unpackUpdate(client, &in);
         EXPECT_EQ(ghost->getHeadRotation().x, 0.0f);
         EXPECT_EQ(ghost->getHeadRotation().z, 0.0f);
         EXPECT_STREQ(NetConnection::getLastError(), "");
         for (U32 i = 0; i < 5; i++)
            step();
         const Point3F head = ghost->getHeadRotation();
         EXPECT_TRUE(std::isfinite(head.x) && std::isfinite(head.z));
      }
      data->maxLookAngle = 1.4f;
   }

   TEST_F(PlayerNetTest, AHardLandingWithAShakeValueThatIsNotFiniteShakesNothing)
   {
      // A shake that never ends would pile up with every landing; one of no size moves the camera to
      // no place: none is made, and the landing is otherwise as any.
      connect();
      Player* player = makePlayer<Player>(Point3F(0.0f, 0.0f, 0.0f));
      server->setControlObject(player);
      for (U32 t = 0; t < 20000 && !controlledGhost(); t += 16)
         step();
      ASSERT_NE(controlledGhost(), nullptr);
      for (U32 i = 0; i < 30; i++)
         step();
      constexpr F32 inf = std::numeric_limits<F32>::infinity();
      const struct
      {
         const char* what;
         F32 PlayerData::*field;
         F32 value;
      } cases[] = {
         { "duration", &PlayerData::groundImpactShakeDuration, inf },
         { "duration", &PlayerData::groundImpactShakeDuration, std::numeric_limits<F32>::quiet_NaN() },
         { "falloff", &PlayerData::groundImpactShakeFalloff, -inf },
         { "min speed", &PlayerData::groundImpactMinSpeed, -inf },
         // The amplitude is over minImpactSpeed: over 0 it is endless.
         { "min impact speed", &PlayerData::minImpactSpeed, 0.0f },
      };
      for (const auto& c : cases)
      {
         SCOPED_TRACE(c.what);
         const F32 before = data->*c.field;
         data->*c.field = c.value;
         gCamFXMgr.clear();
         player->setTransform(placed(Point3F(0.0f, 0.0f, 20.0f)));
         // Also none that ends by itself.
         U32 shakes = 0;
         for (U32 i = 0; i < 200; i++)
         {
            step();
            shakes = getMax(shakes, gCamFXMgr.getCount());
         }
         EXPECT_EQ(shakes, 0u);
         data->*c.field = before;
      }
      gCamFXMgr.clear();
   }

   TEST_F(PlayerNetTest, AMatchingPredictionGetsNoFullStateWhenThePacketLeavesBeforeTheTick)
   {
      connect();
      RunningPlayer* player = makePlayer<RunningPlayer>(Point3F(0.0f, 0.0f, 0.0f));
      server->setControlObject(player);
      // Delayed, nothing lost: no move goes missing, so the prediction always matches.
      client->setSimulatedNetParams(0.0f, 100);
      server->setSimulatedNetParams(0.0f, 100);
      for (U32 t = 0; t < 20000 && !controlledGhost(); t += 16)
         step();
      ASSERT_NE(controlledGhost(), nullptr) << output.all();
      for (U32 i = 0; i < 40; i++)
         step();
      player->packets = player->fullStates = 0;

      // Running and turning; besides its own packets the server sends one whenever a client's move
      // has arrived and the tick that runs it is still to come (a send time that falls there).
      MoveManager::smForwardAction = 1.0f;
      U32 between = 0;
      for (U32 i = 0; i < 300; i++)
      {
         MoveManager::smYaw = 0.01f;
         step();
         if (server->getMoveQueueSize() != 0)
         {
            server->checkPacketSend(true);
            between++;
         }
      }
      EXPECT_GT(between, 50u);
      EXPECT_GE(player->packets, between);
      EXPECT_EQ(player->fullStates, 0u);
      MoveManager::reset();
      for (U32 t = 0; t < 20000 && (client->getMoveQueueSize() != 0 || client->areMovesPending()); t += 16)
         step();
      EXPECT_EQ(controlledGhost()->getPosition(), player->getPosition());
   }

   TEST_F(PlayerNetTest, AfterAFullControlStateInWaterTheNextTickIsTheServers)
   {
      // A pool 1.5 deep: a player standing in it is partly under water.
      WaterBlock* water = new WaterBlock;
      water->setTransform(placed(Point3F(-50.0f, -50.0f, 0.0f)));
      water->setScale(Point3F(100.0f, 100.0f, 1.5f));
      keep(water);
      connect();
      RunningPlayer* player = makePlayer<RunningPlayer>(Point3F(0.0f, 0.0f, 0.0f));
      server->setControlObject(player);
      for (U32 t = 0; t < 20000 && !controlledGhost(); t += 16)
         step();
      Player* ghost = controlledGhost();
      ASSERT_NE(ghost, nullptr) << output.all();
      for (U32 i = 0; i < 10; i++)
         step();
      ASSERT_GT(player->getWaterCoverage(), 0.1f);
      ASSERT_LT(player->getWaterCoverage(), 1.0f);

      // The client had predicted itself out of the water (a move the server never got, say) when the
      // server's full state comes.
      Move move = NullMove;
      move.y = 1.0f;
      ghost->setTransform(placed(Point3F(0.0f, 80.0f, 0.0f)));
      ghost->processTick(&move);
      ASSERT_EQ(ghost->getWaterCoverage(), 0.0f);
      U8 buffer[1500];
      BitStream out(buffer, sizeof(buffer));
      player->writeControlState(server, &out);
      BitStream in(buffer, sizeof(buffer));
      ghost->readControlState(client, &in);
      ASSERT_STREQ(NetConnection::getLastError(), "");
      ASSERT_EQ(ghost->getPosition(), player->getPosition());

      // Both run the same moves from the same state: buoyancy and drag are of that state.
      for (U32 i = 0; i < 3; i++)
      {
         player->processTick(&move);
         ghost->processTick(&move);
         EXPECT_EQ(ghost->getWaterCoverage(), player->getWaterCoverage()) << i;
         EXPECT_EQ(ghost->getPosition(), player->getPosition()) << i;
         EXPECT_EQ(ghost->getVelocity(), player->getVelocity()) << i;
      }
   }
}

namespace
{
   TEST_F(PlayerNetTest, TheRecoverCountTravelsAsItsLowSevenBits)
   {
      connect();
      RunningPlayer* player = makePlayer<RunningPlayer>(Point3F(0.0f, 0.0f, 0.0f));
      server->setControlObject(player);
      for (U32 t = 0; t < 20000 && !controlledGhost(); t += 16)
         step();
      Player* ghost = controlledGhost();
      ASSERT_NE(ghost, nullptr) << output.all();

      // The count is sent in 7 bits: -2 arrives as 126 and 200 as 72.
      const struct
      {
         S32 sent, received;
      } cases[] = { { 5, 5 }, { -2, 126 }, { 200, 72 } };
      for (const auto& c : cases)
      {
         player->setState(Player::MoveState);
         player->setState(Player::RecoverState, c.sent);
         U8 buffer[1500];
         BitStream out(buffer, sizeof(buffer));
         player->writeControlState(server, &out);
         BitStream in(buffer, sizeof(buffer));
         ghost->readControlState(client, &in);
         ASSERT_STREQ(NetConnection::getLastError(), "");
         EXPECT_EQ(ghost->getState(), Player::RecoverState) << c.sent;
         EXPECT_EQ(ghost->getRecoverTicks(), c.received) << c.sent;
      }
   }

   TEST_F(PlayerNetTest, TheJumpDelayTravelsAsItsLowSevenBits)
   {
      connect();
      RunningPlayer* player = makePlayer<RunningPlayer>(Point3F(0.0f, 0.0f, 0.0f));
      server->setControlObject(player);
      for (U32 t = 0; t < 20000 && !controlledGhost(); t += 16)
         step();
      Player* ghost = controlledGhost();
      ASSERT_NE(ghost, nullptr) << output.all();

      // Sent when non-zero, in 7 bits: -3 arrives as 125 and 200 as 72.
      const struct
      {
         S32 sent, received;
      } cases[] = { { 0, 0 }, { 5, 5 }, { -3, 125 }, { 200, 72 } };
      for (const auto& c : cases)
      {
         player->setJumpDelay(c.sent);
         U8 buffer[1500];
         BitStream out(buffer, sizeof(buffer));
         player->writeControlState(server, &out);
         BitStream in(buffer, sizeof(buffer));
         ghost->readControlState(client, &in);
         ASSERT_STREQ(NetConnection::getLastError(), "");
         EXPECT_EQ(ghost->getJumpDelay(), c.received) << c.sent;
      }
   }

   TEST_F(PlayerNetTest, ClientsTakeAPlaceAndSpeedOfNoNumberAsTheServerHoldsThem)
   {
      // The controlled player reads them in its control state, a watched one in its update; each
      // ticks on from there as its server does, and both follow the server back to a real place.
      connect();
      const F32 nan = std::numeric_limits<F32>::quiet_NaN();
      Player* player = makePlayer<Player>(Point3F(0.0f, 0.0f, 0.0f));
      server->setControlObject(player);
      RunningPlayer* runner = makePlayer<RunningPlayer>(Point3F(0.0f, -100.0f, 0.0f));
      // At no number it is in no place the scope query finds.
      runner->setScopeAlways();
      RunningPlayer* watched = nullptr;
      for (U32 t = 0; t < 20000 && (!controlledGhost() || !(watched = ghostOf<RunningPlayer>(runner))); t += 16)
         step();
      ASSERT_NE(controlledGhost(), nullptr) << output.all();
      ASSERT_NE(watched, nullptr) << output.all();
      for (U32 i = 0; i < 10; i++)
         step();

      struct Case
      {
         const char* what;
         Point3F place, speed;
      };
      for (const Case& c : { Case{ "place", Point3F(nan, 5.0f, 0.0f), Point3F(0.0f, 0.0f, 0.0f) },
                             Case{ "speed", Point3F(0.0f, 5.0f, 0.0f), Point3F(0.0f, nan, 0.0f) } })
      {
         SCOPED_TRACE(c.what);
         for (Player* p : { static_cast<Player*>(player), static_cast<Player*>(runner) })
         {
            p->setTransform(placed(c.place));
            p->setVelocity(c.speed);
         }
         MoveManager::smForwardAction = 1.0f;
         for (U32 i = 0; i < 30; i++)
            step();
         MoveManager::reset();
         for (U32 i = 0; i < 30; i++)
            step();
         ASSERT_STREQ(NetConnection::getLastError(), "");
         ASSERT_EQ(controlledGhost(), client->getControlObject());
         for (const auto& [there, here] :
              { std::pair<Player*, Player*>(player, controlledGhost()), std::pair<Player*, Player*>(runner, watched) })
         {
            SCOPED_TRACE(there == player ? "controlled" : "watched");
            EXPECT_TRUE(std::isnan(there->getPosition().x) || std::isnan(there->getPosition().y));
            for (U32 i = 0; i < 3; i++)
               EXPECT_EQ(std::isnan(here->getPosition()[i]), std::isnan(there->getPosition()[i]))
                  << i << ": " << here->getPosition()[i] << " for " << there->getPosition()[i];
         }

         for (Player* p : { static_cast<Player*>(player), static_cast<Player*>(runner) })
         {
            p->setTransform(placed(Point3F(0.0f, 5.0f, 0.0f)));
            p->setVelocity(Point3F(0.0f, 0.0f, 0.0f));
         }
         for (U32 i = 0; i < 60; i++)
            step();
         for (const auto& [there, here] :
              { std::pair<Player*, Player*>(player, controlledGhost()), std::pair<Player*, Player*>(runner, watched) })
            for (U32 i = 0; i < 3; i++)
               EXPECT_NEAR(here->getPosition()[i], there->getPosition()[i], 0.01f)
                  << i << (there == player ? " controlled" : " watched");
      }
   }
}

namespace
{
   TEST_F(PlayerNetTest, ClientsTakeAFarPlaceAndSpeedAsTheServerHoldsThem)
   {
      // The controlled player reads its place and speed as whole floats, a watched one its place; a
      // place or speed past 1e18 is the server's, on the client too.
      connect();
      constexpr F32 inf = std::numeric_limits<F32>::infinity();
      Player* player = makePlayer<Player>(Point3F(0.0f, 0.0f, 0.0f));
      server->setControlObject(player);
      RunningPlayer* runner = makePlayer<RunningPlayer>(Point3F(0.0f, -100.0f, 0.0f));
      runner->setScopeAlways();
      RunningPlayer* watched = nullptr;
      for (U32 t = 0; t < 20000 && (!controlledGhost() || !(watched = ghostOf<RunningPlayer>(runner))); t += 16)
         step();
      ASSERT_NE(controlledGhost(), nullptr) << output.all();
      ASSERT_NE(watched, nullptr) << output.all();

      struct Case
      {
         const char* what;
         Point3F place, speed;
      };
      const Case cases[] = {
         { "x 2e18", Point3F(2.0e18f, 5.0f, 0.0f), Point3F(0.0f, 0.0f, 0.0f) },
         { "x -3e30", Point3F(-3.0e30f, 5.0f, 0.0f), Point3F(0.0f, 0.0f, 0.0f) },
         { "x endless", Point3F(inf, 5.0f, 0.0f), Point3F(0.0f, 0.0f, 0.0f) },
         { "speed y 3e18", Point3F(0.0f, 5.0f, 0.0f), Point3F(0.0f, 3.0e18f, 0.0f) },
         { "speed y endless", Point3F(0.0f, 5.0f, 0.0f), Point3F(0.0f, -inf, 0.0f) },
      };
      for (const Case& c : cases)
      {
         SCOPED_TRACE(c.what);
         for (Player* p : { static_cast<Player*>(player), static_cast<Player*>(runner) })
         {
            p->setTransform(placed(c.place));
            p->setVelocity(c.speed);
         }
         // The controlled player's full state, as the server holds it.
         U8 buffer[1500];
         BitStream out(buffer, sizeof(buffer));
         player->writeControlState(server, &out);
         BitStream in(buffer, sizeof(buffer));
         controlledGhost()->readControlState(client, &in);
         ASSERT_STREQ(NetConnection::getLastError(), "");
         const Point3F there = player->getPosition(), here = controlledGhost()->getPosition();
         const Point3F thereSpeed = player->getVelocity(), hereSpeed = controlledGhost()->getVelocity();
         for (U32 i = 0; i < 3; i++)
         {
            EXPECT_EQ(here[i], there[i]) << i;
            EXPECT_EQ(hereSpeed[i], thereSpeed[i]) << i;
         }
         EXPECT_EQ(there.x, c.place.x);
         EXPECT_EQ(thereSpeed.y, c.speed.y);

         // Each ticks on from there as its server does.
         for (U32 i = 0; i < 30; i++)
            step();
         ASSERT_STREQ(NetConnection::getLastError(), "");
         ASSERT_EQ(controlledGhost(), client->getControlObject());
         // The watched player's place x at rest, as the server holds it.
         if (c.speed.len() == 0.0f)
         {
            EXPECT_EQ(watched->getPosition().x, c.place.x);
            EXPECT_EQ(runner->getPosition().x, c.place.x);
         }

         for (Player* p : { static_cast<Player*>(player), static_cast<Player*>(runner) })
         {
            p->setTransform(placed(Point3F(0.0f, 5.0f, 0.0f)));
            p->setVelocity(Point3F(0.0f, 0.0f, 0.0f));
         }
         for (U32 i = 0; i < 60; i++)
            step();
      }
   }

   TEST_F(PlayerNetTest, AWarpIsAtMostMaxWarpTicksEvenBelowOne)
   {
      // One unit off at speed 10 is 3.1 ticks of warp, at most maxWarpTicks: the offset is shared
      // among them. None (0) leaves the offset to no tick; a negative count is taken as it is.
      connect();
      RunningPlayer* runner = makePlayer<RunningPlayer>(Point3F(0.0f, -100.0f, 0.0f));
      RunningPlayer* ghost = nullptr;
      for (U32 t = 0; t < 20000 && !(ghost = ghostOf<RunningPlayer>(runner)); t += 16)
         step();
      ASSERT_NE(ghost, nullptr) << output.all();
      for (U32 i = 0; i < 10; i++)
         step();
      auto sendPosition = [&](U32 extra)
      {
         U8 buffer[1500];
         BitStream out(buffer, sizeof(buffer));
         runner->setVelocity(Point3F(0.0f, 10.0f, 0.0f));
         runner->packUpdate(server, Player::PositionMask | extra, &out);
         BitStream in(buffer, sizeof(buffer));
         ghost->unpackUpdate(client, &in);
      };
      const S32 before = Player::smMaxWarpTicks;
      const struct
      {
         S32 maxWarpTicks, warpTicks;
      } cases[] = { { 3, 3 }, { 2, 2 }, { 1, 1 }, { -2, -2 } };
      for (const auto& c : cases)
      {
         SCOPED_TRACE(c.maxWarpTicks);
         Player::smMaxWarpTicks = c.maxWarpTicks;
         sendPosition(Player::TeleportMask);
         const Point3F at = ghost->getTickDelta().pos;
         runner->nudge(Point3F(1.0f, 0.0f, 0.0f));
         sendPosition(0);
         EXPECT_STREQ(NetConnection::getLastError(), "");
         EXPECT_EQ(ghost->getTickDelta().warpTicks, c.warpTicks);
         EXPECT_NEAR(ghost->getTickDelta().warpOffset.x, 1.0f / F32(c.warpTicks), 1e-3f);
         EXPECT_EQ(ghost->getTickDelta().pos, at) << "the position is left to the warp";
         runner->nudge(Point3F(-1.0f, 0.0f, 0.0f));
      }
      // No tick to share the offset among: the ghost stays where it was, with no warp.
      Player::smMaxWarpTicks = 0;
      sendPosition(Player::TeleportMask);
      const Point3F at = ghost->getPosition();
      runner->nudge(Point3F(1.0f, 0.0f, 0.0f));
      sendPosition(0);
      EXPECT_EQ(ghost->getTickDelta().warpTicks, 0);
      EXPECT_EQ(ghost->getPosition(), at);
      Player::smMaxWarpTicks = before;
      runner->nudge(Point3F(-1.0f, 0.0f, 0.0f));
      sendPosition(Player::TeleportMask);
   }
}

namespace
{
   TEST_F(PlayerNetTest, TheControllingClientTakesAYawOfNoNumberAsItsServerHoldsIt)
   {
      // A script's setTransform with the angle "nan" leaves the server's yaw no number; the control
      // state carries it, and the client reads it and is placed with it, as its server is.
      connect();
      Player* player = makePlayer<Player>(Point3F(0.0f, 0.0f, 0.0f));
      server->setControlObject(player);
      for (U32 t = 0; t < 20000 && !controlledGhost(); t += 16)
         step();
      ASSERT_NE(controlledGhost(), nullptr);
      Con::setVariable("T::player", player->getIdString());
      Con::evaluate("$T::player.setTransform(\"3 4 0 0 0 1 nan\");", false);
      ASSERT_TRUE(std::isnan(player->getRotation().z));
      U8 buffer[1500];
      BitStream out(buffer, sizeof(buffer));
      player->writeControlState(server, &out);
      BitStream in(buffer, sizeof(buffer));
      Player* ghost = controlledGhost();
      ghost->readControlState(client, &in);
      EXPECT_STREQ(NetConnection::getLastError(), "");
      NetConnection::clearLastError();
      EXPECT_TRUE(std::isnan(ghost->getRotation().z));
      EXPECT_EQ(ghost->getPosition(), Point3F(3.0f, 4.0f, 0.0f));
      // Both tick on from there as they do with any yaw.
      for (U32 i = 0; i < 30; i++)
         step();
      EXPECT_STREQ(NetConnection::getLastError(), "");
      EXPECT_EQ(controlledGhost(), ghost);
   }

   TEST_F(PlayerNetTest, TheControllingClientTakesHeadAnglesOfNoNumberAsItsServerHoldsThem)
   {
      connect();
      RunningPlayer* player = makePlayer<RunningPlayer>(Point3F(0.0f, 0.0f, 0.0f));
      server->setControlObject(player);
      for (U32 t = 0; t < 20000 && !controlledGhost(); t += 16)
         step();
      ASSERT_NE(controlledGhost(), nullptr);
      const F32 nan = std::numeric_limits<F32>::quiet_NaN();
      player->setWatchedState(Point3F(0.0f, 0.0f, 0.0f), nan, Point3F(nan, 0.0f, INFINITY), 0.0f, Move());
      U8 buffer[1500];
      BitStream out(buffer, sizeof(buffer));
      player->writeControlState(server, &out);
      BitStream in(buffer, sizeof(buffer));
      Player* ghost = controlledGhost();
      ghost->readControlState(client, &in);
      EXPECT_STREQ(NetConnection::getLastError(), "");
      NetConnection::clearLastError();
      EXPECT_TRUE(std::isnan(ghost->getHeadRotation().x));
      EXPECT_EQ(ghost->getHeadRotation().z, INFINITY);
      EXPECT_TRUE(std::isnan(ghost->getRotation().z));
      // The client ticks, interpolates and animates on from there.
      for (U32 i = 0; i < 30; i++)
      {
         ghost->processTick(nullptr);
         ghost->interpolateBetweenTicks(0.5f);
         ghost->advanceTime(0.032f);
      }
      EXPECT_STREQ(NetConnection::getLastError(), "");
   }
}
