// The player and guard bots on a server: walking to a destination on flat ground and arriving once,
// stuck once when it does not move, their target coming into and going out of sight, the image triggers in
// the move, and the script methods of both with their clamps and point texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/aiPlayer.h"
#include "gameplayTestWorld.h"

using namespace gameplayTestWorld;

namespace
{
   class AIPlayerTest : public GameplayWorld
   {
   protected:
      PlayerData* data = nullptr;

      void SetUp() override
      {
         GameplayWorld::SetUp();
         data = new PlayerData;
         data->shapeName = gStringTable->insert(BoxShape);
         addDataBlock(data);
         Con::evaluate(
            "deleteVariables(\"$T::*\");"
            "function PlayerData::onReachDestination(%db, %bot) { $T::reached++; $T::at = %bot.getPosition(); }"
            "function PlayerData::onMoveStuck(%db, %bot) { $T::stuck++; $T::at = %bot.getPosition(); }"
            "function PlayerData::onTargetEnterLOS(%db, %bot) { $T::enter++; }"
            "function PlayerData::onTargetExitLOS(%db, %bot) { $T::exit++; }",
            false, "test/bots.cs");
      }

      template <class Bot> Bot* makeBot(const Point3F& position)
      {
         Bot* bot = new Bot;
         bot->setDataBlock(data);
         bot->setTransform(placed(position));
         return keep(bot);
      }

      /// Server ticks through the process list, as the program runs them.
      void ticks(U32 count)
      {
         for (U32 i = 0; i < count; i++)
            step(32);
      }

      static std::string var(const char* name) { return Con::getVariable(name); }
      static std::string eval(const std::string& text)
      {
         return Con::evaluate(("return " + text + ";").c_str(), false, "test/step.cs");
      }
   };
}

TEST_F(AIPlayerTest, BotsWalkToTheDestinationAndArriveOnce)
{
   for (const bool guard : { false, true })
   {
      SCOPED_TRACE(guard ? "guard" : "player bot");
      Con::setVariable("$T::reached", "");
      makeBlock(Point3F(-50, -50, -1), Point3F(50, 50, 0));
      Player* bot = guard ? static_cast<Player*>(makeBot<AIGuard>(Point3F(0, 0, 0)))
                          : static_cast<Player*>(makeBot<AIPlayer>(Point3F(0, 0, 0)));
      // A new bot stands still until it is given a destination.
      ticks(30);
      const Point3F rest = bot->getPosition();
      EXPECT_NEAR(rest.x, 0.0f, 1e-4);
      EXPECT_NEAR(rest.y, 0.0f, 1e-4);

      eval(std::to_string(bot->getId()) + ".setMoveDestination(\"10 0 0\")");
      F32 fastest = 0, lastX = rest.x;
      bool slowedNearTheEnd = false;
      U32 tick = 0;
      for (; tick < 400 && var("$T::reached").empty(); tick++)
      {
         ticks(1);
         const Point3F p = bot->getPosition();
         const F32 speed = (p.x - lastX) / 0.032f;
         lastX = p.x;
         fastest = getMax(fastest, speed);
         // Along +x only.
         ASSERT_NEAR(p.y, 0.0f, 0.01f) << "tick " << tick;
         if (p.x > 8.0f && speed < fastest * 0.6f)
            slowedNearTheEnd = true;
      }
      ASSERT_EQ(var("$T::reached"), "1") << "after " << tick << " ticks at " << bot->getPosition().x;
      EXPECT_NEAR(fastest, data->maxForwardSpeed, 0.5f);
      EXPECT_TRUE(slowedNearTheEnd);
      const Point3F eye = bot->getWorldBox().getCenter();
      EXPECT_NEAR(eye.x, 10.0f, 0.25f);
      EXPECT_NEAR(eye.y, 0.0f, 0.25f);
      // Arrived: it stops and says so no more.
      ticks(60);
      EXPECT_EQ(var("$T::reached"), "1");
      EXPECT_LT(bot->getVelocity().len(), 0.01f);
      EXPECT_EQ(var("$T::stuck"), "");
      bot->deleteObject();
      for (SimObjectPtr<SimObject>& object : made)
         if (object)
            object->deleteObject();
      made.clear();
   }
}

TEST_F(AIPlayerTest, ABotWhoseEyeStaysPutWhileWalkingStopsOnceAsStuck)
{
   // Stuck is the eye exactly where it was a tick before: a bot walking at speed 0 on the floor. Any
   // movement at all, however small, is walking on (the computation's own test holds the tiny moves).
   makeBlock(Point3F(-50, -50, -1), Point3F(50, 50, 0));
   AIPlayer* bot = makeBot<AIPlayer>(Point3F(0, 0, 0));
   ticks(30);
   eval(std::to_string(bot->getId()) + ".setMoveSpeed(0)");
   bot->getBot().setMoveDestination(Point3F(10, 0, 0), true);
   for (U32 tick = 0; tick < 300 && var("$T::stuck").empty(); tick++)
      ticks(1);
   EXPECT_EQ(var("$T::stuck"), "1");
   EXPECT_EQ(var("$T::reached"), "");
   EXPECT_EQ(bot->getBot().moveState, AIBot::Stopped);
   ticks(30);
   EXPECT_EQ(var("$T::stuck"), "1");
}

TEST_F(AIPlayerTest, AStuckBotStopsAfterItsCallbackEvenWhenTheCallbackSendsItOn)
{
   // onMoveStuck is called, then the bot stops: a destination set by the callback is kept, not walked to.
   Con::evaluate("function PlayerData::onMoveStuck(%db, %bot) { $T::stuck++; %bot.setMoveDestination(\"-10 0 0\"); }",
                 false, "test/sendOn.cs");
   makeBlock(Point3F(-50, -50, -1), Point3F(50, 50, 0));
   AIPlayer* bot = makeBot<AIPlayer>(Point3F(0, 0, 0));
   ticks(30);
   eval(std::to_string(bot->getId()) + ".setMoveSpeed(0)");
   bot->getBot().setMoveDestination(Point3F(10, 0, 0), true);
   for (U32 tick = 0; tick < 300 && var("$T::stuck").empty(); tick++)
      ticks(1);
   EXPECT_EQ(var("$T::stuck"), "1");
   EXPECT_EQ(bot->getBot().moveState, AIBot::Stopped);
   EXPECT_EQ(eval(std::to_string(bot->getId()) + ".getMoveDestination()"), "-10 0 0");
}

TEST_F(AIPlayerTest, TheTargetComesIntoAndGoesOutOfSight)
{
   makeBlock(Point3F(-50, -50, -1), Point3F(50, 50, 0));
   AIPlayer* bot = makeBot<AIPlayer>(Point3F(0, 0, 0));
   AIGuard* target = makeBot<AIGuard>(Point3F(0, 12, 0));
   // Sunk into the floor: a ray starting level with a box's bottom face misses the box.
   TSStatic* wall = makeBlock(Point3F(-5, 5, -1), Point3F(5, 6, 5));
   ticks(10);
   eval(std::to_string(bot->getId()) + ".setAimObject(" + std::to_string(target->getId()) + ")");
   EXPECT_EQ(eval(std::to_string(bot->getId()) + ".getAimObject()"), std::to_string(target->getId()));
   ticks(5);
   EXPECT_EQ(var("$T::enter"), "");
   wall->deleteObject();
   ticks(5);
   EXPECT_EQ(var("$T::enter"), "1");
   EXPECT_EQ(var("$T::exit"), "");
   makeBlock(Point3F(-5, 5, -1), Point3F(5, 6, 5));
   ticks(5);
   EXPECT_EQ(var("$T::enter"), "1");
   EXPECT_EQ(var("$T::exit"), "1");

   // The target's deletion clears the aim.
   target->deleteObject();
   ticks(2);
   EXPECT_EQ(eval(std::to_string(bot->getId()) + ".getAimObject()"), "-1");
}

TEST_F(AIPlayerTest, ImageTriggersReachTheMove)
{
   makeBlock(Point3F(-50, -50, -1), Point3F(50, 50, 0));
   AIPlayer* bot = makeBot<AIPlayer>(Point3F(0, 0, 0));
   Move move;
   bot->getAIMove(&move);
   for (bool down : move.trigger)
      EXPECT_FALSE(down);
   EXPECT_TRUE(bot->getAIMove(&move)) << "a bot always answers";
}

TEST_F(AIPlayerTest, AGoalThatGivesTheWalkNoDirectionIsRefusedAndTheBotStaysANumber)
{
   // The walk's direction takes |dy / dx| or |dx / dy|: a NaN on x or y, or infinities on both,
   // make it a NaN. One infinity gives a direction along its axis; the height is not walked.
   const struct
   {
      const char* goal;
      bool taken;
   } cases[] = {
      { "nan 0 0", false },    { "0 nan 0", false }, { "inf -inf 0", false },
      { "-inf inf 5", false }, { "inf 0 0", true },  { "0 0 nan", true },
   };
   makeBlock(Point3F(-50, -50, -1), Point3F(50, 50, 0));
   for (const bool guard : { false, true })
      for (const auto& c : cases)
      {
         SCOPED_TRACE(std::string(guard ? "guard " : "player bot ") + c.goal);
         Player* bot = guard ? static_cast<Player*>(makeBot<AIGuard>(Point3F(0, 0, 0)))
                             : static_cast<Player*>(makeBot<AIPlayer>(Point3F(0, 0, 0)));
         AIBot& brain = guard ? static_cast<AIGuard*>(bot)->getBot() : static_cast<AIPlayer*>(bot)->getBot();
         const std::string id = std::to_string(bot->getId());
         eval(id + ".setMoveDestination(\"0 -3 0\")");
         output.clear();
         eval(id + ".setMoveDestination(\"" + c.goal + "\")");
         EXPECT_EQ(output.all().find("gives no direction") == std::string::npos, c.taken) << output.all();
         if (!c.taken)
            EXPECT_EQ(brain.moveDestination, Point3F(0, -3, 0));
         // Two seconds on, it is somewhere, at some speed.
         ticks(60);
         const Point3F p = bot->getPosition(), v = bot->getVelocity();
         for (U32 axis = 0; axis < 3; axis++)
         {
            EXPECT_TRUE(std::isfinite(p[axis])) << p.x << " " << p.y << " " << p.z;
            EXPECT_TRUE(std::isfinite(v[axis])) << v.x << " " << v.y << " " << v.z;
         }
         bot->deleteObject();
      }
}

TEST_F(AIPlayerTest, ScriptMethodsOfBothBots)
{
   makeBlock(Point3F(-50, -50, -1), Point3F(50, 50, 0));
   const std::string bot = std::to_string(makeBot<AIPlayer>(Point3F(0, 0, 0))->getId());
   const std::string guard = std::to_string(makeBot<AIGuard>(Point3F(3, 0, 0))->getId());
   EXPECT_TRUE(dynamic_cast<Player*>(Sim::findObject(bot.c_str()))->getTypeMask() & AIObjectType);
   EXPECT_FALSE(dynamic_cast<Player*>(Sim::findObject(guard.c_str()))->getTypeMask() & AIObjectType);

   const struct
   {
      std::string call;
      const char* result;
   } cases[] = {
      { bot + ".setMoveDestination(\"1 2 3\")", "" },
      { bot + ".getMoveDestination()", "1 2 3" },
      { guard + ".setMoveDestination(\"1 2 3\")", "" },
      { guard + ".getMoveDestination()", "1.000000 2.000000 3.000000" },
      { bot + ".setMoveTolerance(0.01)", "" },
      { bot + ".getMoveTolerance()", "0.100000" },
      { bot + ".setMoveTolerance(2)", "" },
      { bot + ".getMoveTolerance()", "2.000000" },
      { bot + ".setAimLocation(\"4 5\")", "" },
      { bot + ".getAimLocation()", "4 5 0" },
      { guard + ".setAimLocation(\"4 5 6\")", "" },
      { guard + ".getAimLocation()", "4.000000 5.000000 6.000000" },
      { bot + ".setAimObject(NoSuchObject, \"1 1 1\")", "" },
      { bot + ".getAimObject()", "-1" },
      { bot + ".setAimObject(" + guard + ", \"0 0 2\")", "" },
      { bot + ".getAimObject()", guard.c_str() },
      { bot + ".clearAim()", "" },
      { bot + ".getAimObject()", "-1" },
      { guard + ".setAimObject(" + bot + ")", "" },
      { guard + ".getAimObject()", bot.c_str() },
   };
   for (const auto& c : cases)
      EXPECT_EQ(eval(c.call), c.result) << c.call;

   AIPlayer* player = dynamic_cast<AIPlayer*>(Sim::findObject(bot.c_str()));
   eval(bot + ".setMoveSpeed(3)");
   EXPECT_EQ(player->getBot().moveSpeed, 1.0f);
   eval(bot + ".setMoveSpeed(-1)");
   EXPECT_EQ(player->getBot().moveSpeed, 0.0f);
   eval(bot + ".setMoveDestination(\"9 9 0\", false)");
   EXPECT_FALSE(player->getBot().moveSlowdown);
   EXPECT_EQ(player->getBot().moveState, AIBot::Moving);
   eval(bot + ".stop()");
   EXPECT_EQ(player->getBot().moveState, AIBot::Stopped);

   // The guard has no tolerance methods: the console says so as for any missing method.
   output.clear();
   eval(guard + ".setMoveTolerance(1)");
   EXPECT_NE(output.all().find("setMoveTolerance"), std::string::npos) << output.all();
   EXPECT_EQ(dynamic_cast<AIGuard*>(Sim::findObject(guard.c_str()))->getBot().moveTolerance, 0.25f);
}

TEST_F(AIPlayerTest, AnAIConnectionDrivesItsControlObjectWithTheStoredMove)
{
   makeBlock(Point3F(-50, -50, -1), Point3F(50, 50, 0));
   Player* player = new Player;
   player->setDataBlock(data);
   player->setTransform(placed(Point3F(0, 0, 0)));
   keep(player);
   ticks(10);
   const std::string bot = eval("aiConnect(\"Walker\")");
   ASSERT_NE(bot, "0");
   const std::string id = std::to_string(player->getId());
   EXPECT_EQ(eval(bot + ".setControlObject(" + id + ")"), "1");
   EXPECT_EQ(player->getControllingClient(), Sim::findObject(bot.c_str()));

   // Set once, the move runs every tick: forward at full speed.
   eval(bot + ".setMove(\"y\", 1)");
   ticks(60);
   EXPECT_NEAR(player->getVelocity().y, data->maxForwardSpeed, 1e-3f);
   EXPECT_GT(player->getPosition().y, 10.0f);

   // A yaw turns the player by that much every tick until it is set back.
   eval(bot + ".setMove(\"y\", 0)");
   const F32 yaw = player->getRotation().z;
   eval(bot + ".setMove(\"yaw\", 0.1)");
   ticks(5);
   EXPECT_NEAR(player->getRotation().z, yaw + 0.5f, 1e-4f);
   eval(bot + ".setMove(\"yaw\", 0)");
   ticks(5);
   EXPECT_NEAR(player->getRotation().z, yaw + 0.5f, 1e-4f);
   eval(bot + ".delete()");
}
