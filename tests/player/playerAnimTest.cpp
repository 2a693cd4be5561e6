// The player's animation: the action chosen by velocity, script actions and their end, the arm and
// head poses, recoil, the seated wait, death animations and the body's fall to the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "console/core/console.h"
#include "playerTestWorld.h"
#include "ts/tsShapeInstance.h"
#include "water/waterBlock.h"

using namespace playerTestWorld;

namespace
{
   class PlayerAnimTest : public PlayerWorld
   {
   protected:
      /// Runs the client's per-frame animation steps for `seconds` in 32 ms frames.
      static void play(Player* player, F32 seconds)
      {
         for (F32 t = 0.0f; t < seconds; t += 0.032f)
         {
            player->updateActionThread();
            player->updateAnimation(0.032f);
         }
      }
   };
}

TEST_F(PlayerAnimTest, ActionIndexOutOfRangeIsRefusedAndAMissingSequenceChangesNothing)
{
   PlayerProbe* player = makePlayer(makeData());
   player->setActionThread(PlayerData::RunForwardAnim, true);
   ASSERT_STREQ(actionName(player), "run");

   output.clear();
   player->setActionThread(520, true);
   EXPECT_TRUE(output.contains("Player::setActionThread(520): Player action out of range"));
   EXPECT_STREQ(actionName(player), "run");

   // Entry 519 is inside the table's bounds but past this shape's actions: it has no sequence.
   player->setActionThread(519, true);
   EXPECT_STREQ(actionName(player), "run");
   EXPECT_FALSE(player->setActionThread("nosuch", false, true, false));
   EXPECT_STREQ(actionName(player), "run");

   // A shape without "back": the table keeps the action with no sequence, and playing it changes nothing.
   ScratchDirectory::writeFile("shapes/noback.dts", PlayerTestShape::bytes("back"));
   PlayerData* noBack = makeData(true, [](PlayerData& d) { d.shapeName = gStringTable->insert("shapes/noback.dts"); });
   ASSERT_EQ(noBack->actionList[PlayerData::BackBackwardAnim].sequence, -1);
   PlayerProbe* walker = makePlayer(noBack);
   walker->setActionThread(PlayerData::RunForwardAnim, true);
   walker->setActionThread(PlayerData::BackBackwardAnim, true);
   EXPECT_STREQ(actionName(walker), "run");
   // Nor is it picked for walking backwards.
   walker->mVelocity.set(0, -4, 0);
   walker->pickActionAnimation();
   EXPECT_STREQ(actionName(walker), "root");
}

TEST_F(PlayerAnimTest, VelocityPicksTheMoveAction)
{
   struct Case
   {
      Point3F velocity;
      F32 yaw;
      const char* action;
      bool forward;
   };
   const Case cases[] = {
      { Point3F(0, 5, 0), 0.0f, "run", true },
      { Point3F(0, -4, 0), 0.0f, "back", true },    // "back" itself, not "run" played backwards
      { Point3F(-3, 0, 0), 0.0f, "side", true },    // the side sequence moves to the left
      { Point3F(3, 0, 0), 0.0f, "side", false },    // strafing right plays it backwards
      { Point3F(0.05f, 0, 0), 0.0f, "root", true }, // under the 0.1 threshold
      { Point3F(0, 0, 0), 0.0f, "root", true },
      { Point3F(5, 0, 0), 1.5707964f, "run", true }, // facing +x, running along it
   };
   PlayerData* data = makeData();
   for (const Case& c : cases)
   {
      PlayerProbe* player = makePlayer(data);
      MatrixF at(Euler3F(0.0f, 0.0f, c.yaw));
      player->setTransform(at);
      player->mVelocity = c.velocity;
      player->pickActionAnimation();
      EXPECT_STREQ(actionName(player), c.action) << c.velocity.x << " " << c.velocity.y;
      EXPECT_EQ(player->getActionAnimation().forward, c.forward) << c.velocity.x << " " << c.velocity.y;
   }

   PlayerProbe* faller = makePlayer(data);
   faller->mVelocity.set(0, 5, -12);
   faller->mFalling = true;
   faller->pickActionAnimation();
   EXPECT_STREQ(actionName(faller), "fall");

   // Long without ground under the feet, the root action stays whatever the velocity.
   PlayerProbe* airborne = makePlayer(data);
   airborne->mVelocity.set(0, 5, 0);
   airborne->mContactTimer = 30;
   airborne->pickActionAnimation();
   EXPECT_STREQ(actionName(airborne), "root");
}

TEST_F(PlayerAnimTest, DeepWaterPicksTheSwimAction)
{
   struct Case
   {
      F32 coverage;
      Point3F velocity;
      bool falling;
      const char* action;
   };
   // Swimming starts where the underwater speeds do.
   const Case cases[] = {
      { 1.0f, Point3F(0, 5, 0), false, "swim" },  { Player::SwimCoverage, Point3F(0, 0, 0), false, "swim" },
      { 0.95f, Point3F(0, 0, -3), true, "swim" }, { 0.85f, Point3F(0, 5, 0), false, "run" },
      { 0.85f, Point3F(0, 0, -3), true, "fall" }, { 0.0f, Point3F(0, 0, 0), false, "root" },
   };
   PlayerData* data = makeData();
   ASSERT_STREQ(data->actionList[data->swimAction].name, "swim");
   for (const Case& c : cases)
   {
      PlayerProbe* player = makePlayer(data);
      player->setWaterCoverage(c.coverage);
      player->mVelocity = c.velocity;
      player->mFalling = c.falling;
      player->pickActionAnimation();
      EXPECT_STREQ(actionName(player), c.action) << c.coverage;
   }

   // A shape without "swim" runs in the water as before.
   ScratchDirectory::writeFile("shapes/noswim.dts", PlayerTestShape::bytes("swim"));
   PlayerData* noSwim = makeData(true, [](PlayerData& d) { d.shapeName = gStringTable->insert("shapes/noswim.dts"); });
   EXPECT_EQ(noSwim->swimAction, 0);
   PlayerProbe* runner = makePlayer(noSwim);
   runner->setWaterCoverage(1.0f);
   runner->mVelocity.set(0, 5, 0);
   runner->pickActionAnimation();
   EXPECT_STREQ(actionName(runner), "run");
}

TEST_F(PlayerAnimTest, APlayerWalkingThroughAPoolSwimsAcrossItAndRunsOnLeaving)
{
   Con::evaluate("function PlayerData::animationDone(%data, %player) { echo(\"done\"); }", false, "test/anim.cs");
   // A pool 4 deep over y < 10 on a long floor; a heavy player walks along its bottom and out.
   makeBlock(Point3F(-20, -20, -1), Point3F(20, 60, 0));
   WaterBlock* water = new WaterBlock;
   water->setTransform(gameplayTestWorld::placed(Point3F(-20, -20, 0)));
   water->setScale(Point3F(40, 30, 4));
   keep(water);
   PlayerProbe* player = makePlayer(makeData(true, [](PlayerData& d) { d.density = 3.0f; }), Point3F(0, 0, 0));
   Move ahead;
   ahead.y = 1.0f;
   ahead.clamp();

   output.clear();
   U32 swimTicks = 0;
   for (U32 tick = 0; tick < 30; tick++)
   {
      player->processTick(&ahead);
      swimTicks += !std::strcmp(actionName(player), "swim");
   }
   ASSERT_LT(player->getPosition().y, 9.0f);
   EXPECT_EQ(swimTicks, 30u);
   // Moving does not cancel the swim as it cancels a script's action: it is not restarted each tick.
   EXPECT_LE(player->getActionAnimation().delayTicks, 0);
   EXPECT_FALSE(output.contains("done"));

   for (U32 tick = 0; tick < 200 && player->getPosition().y < 15.0f; tick++)
      player->processTick(&ahead);
   ASSERT_GE(player->getPosition().y, 15.0f);
   player->processTick(&ahead);
   EXPECT_STREQ(actionName(player), "run");
}

TEST_F(PlayerAnimTest, ASwimThatAScriptPlaysIsAScriptAction)
{
   Con::evaluate("function PlayerData::animationDone(%data, %player) { echo(\"done\" SPC %player.getName()); }", false,
                 "test/anim.cs");
   makeBlock(Point3F(-20, -20, -1), Point3F(20, 60, 0));
   PlayerData* data = makeData();

   // Not waiting for its end: done after its delay, with the script told.
   PlayerProbe* still = makePlayer(data, Point3F(0, 0, 0));
   still->assignName("Diver");
   ASSERT_TRUE(still->setActionThread("swim", false, false, false));
   output.clear();
   for (U32 tick = 0; tick < 8; tick++)
      still->updateActionThread();
   U32 done = 0;
   for (const CapturedOutput::Line& line : output.lines())
      done += line.text == "done Diver";
   EXPECT_EQ(done, 1u);
   EXPECT_STREQ(actionName(still), "root");

   // Moving cancels it, as it cancels any script's action.
   PlayerProbe* walker = makePlayer(data, Point3F(5, 0, 0));
   ASSERT_TRUE(walker->setActionThread("swim", false, true, false));
   Move ahead;
   ahead.y = 1.0f;
   ahead.clamp();
   walker->processTick(&ahead);
   EXPECT_STRNE(actionName(walker), "swim");
}

TEST_F(PlayerAnimTest, TimeScaleFollowsTheSpeedUpToTheLimit)
{
   PlayerProbe* player = makePlayer(makeData());
   const struct
   {
      F32 speed;
      F32 scale;
   } cases[] = { { 2.5f, 0.5f }, { 5.0f, 1.0f }, { 20.0f, 1.5f } };
   for (const auto& c : cases)
   {
      player->mVelocity.set(0, c.speed, 0);
      player->setActionThread(PlayerData::RunForwardAnim, true, false, false, false, true);
      player->updateActionThread();
      EXPECT_NEAR(player->getActionAnimation().thread->getTimeScale(), c.scale, 1e-5f) << c.speed;
   }
}

TEST_F(PlayerAnimTest, AJumpEndsInTheActionOfTheVelocity)
{
   PlayerProbe* player = makePlayer(makeData(false), Point3F(0, 0, 0), true);
   player->setActionThread(PlayerData::JumpAnim, true, false, true);
   player->mVelocity.set(0, -4, 0);
   // The jump lasts 0.5 s after its 0.15 s transition; it waits for its end, then four frames.
   play(player, 0.4f);
   EXPECT_STREQ(actionName(player), "jump");
   play(player, 0.6f);
   EXPECT_STREQ(actionName(player), "back");
}

TEST_F(PlayerAnimTest, ScriptActionEndsWithAnimationDoneOnTheServer)
{
   Con::evaluate("function PlayerData::animationDone(%data, %player) { echo(\"done\" SPC %player.getName()); }", false,
                 "test/anim.cs");
   PlayerProbe* player = makePlayer(makeData());
   player->assignName("Dancer");
   ASSERT_TRUE(player->setActionThread("celebrate", false, true, true));
   EXPECT_TRUE(player->getActionAnimation().animateOnServer);
   output.clear();
   for (U32 tick = 0; tick < 60; tick++)
   {
      player->updateAnimation(0.032f);
      player->updateActionThread();
   }
   U32 done = 0;
   for (const CapturedOutput::Line& line : output.lines())
      done += line.text == "done Dancer";
   EXPECT_EQ(done, 1u);
   EXPECT_STREQ(actionName(player), "root");
}

TEST_F(PlayerAnimTest, ArmAndHeadFollowTheLookAngles)
{
   PlayerData* data = makeData();
   EXPECT_EQ(data->lookAction, 8);
   PlayerProbe* player = makePlayer(data);
   ASSERT_NE(player->getArmAnimation().thread, nullptr);
   ASSERT_NE(player->mHeadVThread, nullptr);
   ASSERT_NE(player->mHeadHThread, nullptr);
   EXPECT_EQ(player->mRecoilThread, nullptr); // recoil shows on clients only
   EXPECT_EQ(player->getArmAnimation().action, U32(data->lookAction));

   struct Case
   {
      Point3F head;
      F32 arm, headV, headH;
   };
   const Case cases[] = {
      { Point3F(1.4f, 0, 0), 1.0f, 1.0f, 0.5f },
      { Point3F(0, 0, 0), 0.5f, 0.5f, 0.5f },
      { Point3F(-0.6981317f, 0, 1.5f), 0.25f, 0.25f, 0.75f },
      { Point3F(-1.4f, 0, -3.0f), 0.0f, 0.0f, 0.0f },
   };
   for (const Case& c : cases)
   {
      player->mHead = c.head;
      player->updateLookAnimation();
      EXPECT_NEAR(player->getArmAnimation().thread->getPos(), c.arm, 1e-5f) << c.head.x;
      EXPECT_NEAR(player->mHeadVThread->getPos(), c.headV, 1e-5f) << c.head.x;
      EXPECT_NEAR(player->mHeadHThread->getPos(), c.headH, 1e-5f) << c.head.z;
   }

   // Driving something, the arm rests in the middle; the head still looks.
   TestControlObject* vehicle = new TestControlObject;
   vehicle->setDataBlock(addDataBlock(new ShapeBaseData));
   keep(vehicle);
   player->setControlObject(vehicle);
   player->mHead.set(1.4f, 0, 0);
   player->updateLookAnimation();
   EXPECT_NEAR(player->getArmAnimation().thread->getPos(), 0.5f, 1e-5f);
   EXPECT_NEAR(player->mHeadVThread->getPos(), 1.0f, 1e-5f);
}

TEST_F(PlayerAnimTest, TheFreeLookThreadTakesTheHeadOverTwiceTheRangeAsTheRangeIs)
{
   // (head.z + range) / (2 range), clamped to [0, 1], for any range: a negative one mirrors the head.
   PlayerData* data = makeData();
   PlayerProbe* player = makePlayer(data);
   ASSERT_NE(player->mHeadHThread, nullptr);
   constexpr F32 inf = std::numeric_limits<F32>::infinity();
   const struct
   {
      F32 range, headZ, position;
   } cases[] = {
      { -3.0f, 1.5f, 0.25f },
      { -3.0f, -1.5f, 0.75f },
      { -1.0f, 0.0f, 0.5f },
      { -1.0f, 2.0f, 0.0f },
      { 0.0f, 0.3f, 1.0f },
      { 0.0f, -0.3f, 0.0f },
      // 0 / 0 and inf / inf are no number: the head looks straight ahead.
      { 0.0f, 0.0f, 0.5f },
      { inf, 1.0f, 0.5f },
      { -inf, 1.0f, 0.5f },
   };
   for (const auto& c : cases)
   {
      data->maxFreelookAngle = c.range;
      // From either end, so that each case moves the thread.
      for (F32 from : { 0.2f, 0.8f })
      {
         player->mHead.z = (from - 0.5f) * 6.0f;
         data->maxFreelookAngle = 3.0f;
         player->updateLookAnimation();
         ASSERT_NEAR(player->mHeadHThread->getPos(), from, 1e-5f);
         data->maxFreelookAngle = c.range;
         player->mHead.z = c.headZ;
         player->updateLookAnimation();
         EXPECT_NEAR(player->mHeadHThread->getPos(), c.position, 1e-5f) << c.range << " " << c.headZ;
      }
   }
}

// The spine's states are set again only when something they follow changes: each answer here is
// the state its mode gives, however the calls before it went.
TEST_F(PlayerAnimTest, TheSpineNodesHoldTheModeOfTheLastTreeUpdate)
{
   PlayerData* data = makeData();
   PlayerProbe* player = makePlayer(data);
   const U32 held = TSShapeInstance::NodeLockRotation | TSShapeInstance::NodeLockPosX | TSShapeInstance::NodeLockPosY |
                    TSShapeInstance::NodeLockPosZ;
   auto spineStates = [&](U32 expected)
   {
      U32 spines = 0;
      for (S32 node : data->spineNode)
         if (node != -1)
         {
            EXPECT_EQ(player->getShapeInstance()->getNodeAnimationState(node), expected) << node;
            spines++;
         }
      EXPECT_GT(spines, 0u);
   };
   const bool firstPerson[] = { true, true, false, false, true, false, true, true };
   for (bool first : firstPerson)
   {
      player->updateAnimationTree(first);
      spineStates(first ? held : 0u);
   }
   // A first-person action leaves the spine free.
   player->mActionAnimation.firstPerson = true;
   player->updateAnimationTree(true);
   spineStates(0u);
   player->mActionAnimation.firstPerson = false;
   player->updateAnimationTree(true);
   spineStates(held);

   // A new datablock makes a new shape instance, whose spine the player holds again.
   PlayerData* other = makeData();
   player->setDataBlock(other);
   data = other;
   player->updateAnimationTree(true);
   spineStates(held);
   player->updateAnimationTree(false);
   spineStates(0u);
}

TEST_F(PlayerAnimTest, ArmThreadByName)
{
   PlayerProbe* player = makePlayer(makeData());
   EXPECT_TRUE(player->setArmThread("Celebrate"));
   EXPECT_STREQ(player->getPlayerData()->actionList[player->getArmAnimation().action].name, "celebrate");
   EXPECT_FALSE(player->setArmThread("celebrate")); // already on that sequence
   EXPECT_FALSE(player->setArmThread("nosuch"));
   EXPECT_TRUE(player->setArmThread("look"));

   // A pose set by script carries over to a new datablock by name.
   EXPECT_TRUE(player->setArmThread("celebrate"));
   player->setDataBlock(makeData());
   EXPECT_STREQ(player->getPlayerData()->actionList[player->getArmAnimation().action].name, "celebrate");
   EXPECT_EQ(player->getArmAnimation().thread->getSequenceIndex(),
             player->getPlayerData()->actionList[player->getArmAnimation().action].sequence);
}

TEST_F(PlayerAnimTest, RecoilRestartsOnTheClient)
{
   PlayerProbe* player = makePlayer(makeData(false), Point3F(0, 0, 0), true);
   ASSERT_NE(player->mRecoilThread, nullptr);
   EXPECT_EQ(player->mRecoilThread->getTimeScale(), 0.0f);
   player->onImageRecoil(0, 0);
   EXPECT_EQ(player->mRecoilThread->getPos(), 0.0f);
   EXPECT_EQ(player->mRecoilThread->getTimeScale(), 1.0f);
   player->updateAnimation(0.25f); // half the 0.5 s recoil
   EXPECT_NEAR(player->mRecoilThread->getPos(), 0.5f, 1e-4f);
   player->onImageRecoil(0, 2);
   EXPECT_EQ(player->mRecoilThread->getPos(), 0.0f);
}

TEST_F(PlayerAnimTest, SeatedGhostWaitsForItsMount)
{
   PlayerProbe* player = makePlayer(makeData(false), Point3F(0, 0, 0), true);
   player->setActionThread(player->getPlayerData()->actionCount - 2, true, false, true); // "Sitting"
   // Any case: the string table keeps a name's first spelling, and another test may spell it "sitting".
   ASSERT_STRCASEEQ(actionName(player), "Sitting");
   EXPECT_TRUE(player->inMountPose());
   for (U32 frame = 0; frame < 100 && !player->getActionAnimation().atEnd; frame++)
   {
      player->updateAnimation(0.032f);
      player->updateActionThread();
   }
   ASSERT_TRUE(player->getActionAnimation().atEnd);
   ASSERT_STRCASEEQ(actionName(player), "Sitting"); // still inside its four frames of delay

   player->mMountPending = Player::MountPendingTicks;
   player->mActionAnimation.delayTicks = Player::NewActionDelayTicks;
   for (S32 frame = 0; frame < Player::MountPendingTicks + Player::NewActionDelayTicks - 2; frame++)
      player->updateActionThread();
   EXPECT_STRCASEEQ(actionName(player), "Sitting");
   EXPECT_EQ(player->getMountPending(), 0);
   player->updateActionThread();
   EXPECT_STREQ(actionName(player), "root");
}

TEST_F(PlayerAnimTest, DeathAnimationsMoveTheBodyByTheirGroundMotion)
{
   PlayerProbe* player = makePlayer(makeData());
   EXPECT_FALSE(player->inDeathAnim());
   ASSERT_TRUE(player->setActionThread("Death2", false, true, true));
   EXPECT_TRUE(player->inDeathAnim()); // the capital D counts
   ASSERT_TRUE(player->setActionThread("death1", false, true, true));
   EXPECT_TRUE(player->inDeathAnim());

   player->updateAnimation(0.5f);
   player->updateDeathOffsets();
   EXPECT_NEAR(player->mDeath.posAdd.y, -0.5f * PlayerTestShape::DeathSlide, 1e-4f);
   EXPECT_NEAR(player->mDeath.lastPos, 0.5f, 1e-4f);
   player->updateAnimation(0.25f);
   player->updateDeathOffsets();
   EXPECT_NEAR(player->mDeath.posAdd.y, -0.25f * PlayerTestShape::DeathSlide, 1e-4f);

   player->setActionThread(PlayerData::RootAnim, true);
   player->updateDeathOffsets();
   EXPECT_EQ(player->mDeath.posAdd, Point3F(0, 0, 0));
   EXPECT_EQ(player->mDeath.curNormal, Point3F(0, 0, 1));
}

TEST_F(PlayerAnimTest, ConformToGroundTiltsByAtMostItsRate)
{
   // A flat floor round x = 0 and one tilted 30 degrees about x round x = 25 (its normal 0 0.5 0.866).
   makeClientBlock(Point3F(-5, -5, -1), Point3F(5, 5, 0));
   makeClientBlock(Point3F(20, -5, -1), Point3F(30, 5, 0), MatrixF(Euler3F(0.5235988f, 0.0f, 0.0f)));
   PlayerProbe* player = makePlayer(makeData(false), Point3F(0, 0, 0), true);

   // Flat ground: upright, raised by 0.1, nothing to sink.
   const MatrixF* flat = player->conformToGround(-1.0f, Point3F(0, 0, 0), 0.0f, 0.5f);
   ASSERT_NE(flat, nullptr);
   EXPECT_NEAR(flat->getColumn(2).z, 1.0f, 1e-5f);
   EXPECT_NEAR(flat->getPosition().z, 0.1f, 1e-5f);
   // Too high above the ground: none.
   EXPECT_EQ(player->conformToGround(-1.0f, Point3F(0, 0, 3.0f), 0.0f, 0.5f), nullptr);

   // On the slope, a frame's call (time 0 to 1) tilts by at most time x 0.032 x 0.25 per component
   // and sinks by at most time x 0.032 x 0.15, starting again from the stored state every frame.
   const Point3F onSlope(25, 0, 0.3f);
   for (U32 frame = 0; frame < 2; frame++)
   {
      const MatrixF* m = player->conformToGround(0.5f, onSlope, 0.0f, 0.5f);
      ASSERT_NE(m, nullptr);
      EXPECT_NEAR(m->getColumn(2).y, 0.004f, 1e-5f);
      EXPECT_NEAR(m->getColumn(2).z, 0.996f, 1e-5f);
      EXPECT_NEAR(m->getPosition().z, 0.3f + 0.1f - 0.0024f, 1e-5f);
   }
   // The tick's call (time -1) moves a whole 0.032 step and keeps it.
   for (F32 expected : { 0.008f, 0.016f })
   {
      const MatrixF* m = player->conformToGround(-1.0f, onSlope, 0.0f, 0.5f);
      ASSERT_NE(m, nullptr);
      EXPECT_NEAR(m->getColumn(2).y, expected, 1e-5f);
      EXPECT_NEAR(player->mDeath.curNormal.y, expected, 1e-5f);
   }
}

TEST_F(PlayerAnimTest, ADyingSlideMovesTheBodyUntilSomethingStopsIt)
{
   makeBlock(Point3F(-10, -10, -1), Point3F(10, 10, 0));
   // A wall behind the second player, 0.3 behind its back.
   makeBlock(Point3F(3, -1.3f, 0), Point3F(7, -0.8f, 3));
   PlayerData* data = makeData();
   PlayerProbe* open = makePlayer(data, Point3F(-5, 0, 0));
   PlayerProbe* blocked = makePlayer(data, Point3F(5, 0, 0));
   for (PlayerProbe* player : { open, blocked })
   {
      for (U32 tick = 0; tick < 5; tick++)
         player->processTick(nullptr);
      ASSERT_TRUE(player->setActionThread("death1", false, true, true));
   }
   for (U32 tick = 0; tick < 40; tick++)
   {
      open->processTick(nullptr);
      blocked->processTick(nullptr);
   }
   EXPECT_NEAR(open->getPosition().y, -PlayerTestShape::DeathSlide, 0.05f);
   EXPECT_NEAR(blocked->getPosition().y, -0.3f, 0.05f);
   EXPECT_NEAR(open->getPosition().x, -5.0f, 1e-3f);
}
