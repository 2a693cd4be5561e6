// Players: the server's tick over 64 bots walking loops on the demo terrain beside 64 bare shapes, in
// one run; and the ticks of a client's 64 ghosts of those bots when none was drawn last frame and
// when all were.
//
// The demo's terrain (content/terrains/demo.ter, made by the terrain maker in the build folder) is
// loaded as the valley places it. Each bot walks round a square of 6 units, a corner at a time, on
// the level ground west of the lake; the bare shapes stand on their own beside them. Both kinds are
// ticked for five seconds before timing.
//   botsAndShapes: the server's CPU per 32 ms tick (ProcessList::advanceServerTime); coreShare is
//                  that time / 32 ms; botSpeed is the bots' mean walking speed in units a second, so
//                  that a bot stuck on its loop shows. With argument 0 only the bare shapes are there.
//   ghostTicks:    each iteration the server ticks and every bot's position update goes straight to
//                  its ghost (neither timed), then the 64 ghosts' processTick run twice: once when
//                  none was drawn in the last frame (noneUs) and once when all were (allUs), in
//                  thread CPU microseconds per tick of all 64; ratio = noneUs / allUs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <vector>

#include "ai/aiPlayer.h"
#include "benchDemoWorld.h"
#include "benchSupport.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "dgl/textureManager.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "player/player.h"
#include "sceneGraph/sceneGraph.h"
#include "terrain/terrainBlock.h"
#include "ts/tsShape.h"

namespace
{
   const U32 BotCount = 64;
   const U32 TickMs = 32;
   const F32 LoopSide = 6.0f;

   using Bench::cpuNanoseconds;

   using Bench::placed;

   struct World
   {
      TerrainBlock* terrain = nullptr;
      PlayerData* serverData = nullptr;
      PlayerData* clientData = nullptr;
      ShapeBaseData* bare = nullptr;
   };

   World gWorld;

   /// The terrain, the demo's shapes in a scratch folder and the datablocks; once per program.
   World& world()
   {
      World& w = gWorld;
      if (w.terrain)
         return w;
      Bench::startEngine(Bench::Objects);
      Player::consoleInit();
      w.terrain = Bench::loadDemoValley("kavrelPlayerBench", KAVREL_DEMO_TERRAIN);

      PlayerData* data = new PlayerData;
      data->shapeName = gStringTable->insert("shapes/player.dts");
      w.serverData = Bench::addDataBlock(data);
      // The ghosts' copy, loaded as a client loads it.
      w.clientData = new PlayerData;
      w.clientData->shapeName = data->shapeName;
      w.clientData->assignDataBlockId();
      Bench::require(w.clientData->registerObject(), "clientData registered");
      Sim::getDataBlockGroup()->addObject(w.clientData);
      char error[256] = "";
      Bench::require(w.clientData->preload(false, error), "the player's client datablock loaded");
      ShapeBaseData* bare = new ShapeBaseData;
      bare->shapeName = data->shapeName;
      w.bare = Bench::addDataBlock(bare);
      return w;
   }

   F32 groundAt(F32 x, F32 y)
   {
      return Bench::groundAt(world().terrain, x, y);
   }

   /// The 64 bots on their loops and the 64 bare shapes beside them.
   struct Crowd
   {
      std::vector<AIPlayer*> bots;
      std::vector<Point3F> centres;
      std::vector<U32> corners;
      std::vector<ShapeBase*> shapes;
      std::vector<Point3F> last;
      F64 walked = 0.0; ///< by all bots, summed over ticks

      explicit Crowd(bool withBots)
      {
         World& w = world();
         for (U32 i = 0; i < BotCount; i++)
         {
            // An 8 x 8 grid, 10 units apart, west of the lake where the ground is level.
            const F32 x = -350.0f + F32(i % 8) * 10.0f, y = 160.0f + F32(i / 8) * 10.0f;
            if (withBots)
            {
               AIPlayer* bot = new AIPlayer;
               bot->setDataBlock(w.serverData);
               bot->setTransform(placed(Point3F(x, y, groundAt(x, y) + 0.5f)));
               Bench::require(bot->registerObject(), "bot registered");
               bot->getBot().setMoveSpeed(0.6f);
               bots.push_back(bot);
               centres.push_back(Point3F(x, y, 0.0f));
               corners.push_back(i % 4);
               last.push_back(bot->getPosition());
            }
            ShapeBase* bare = new ShapeBase;
            bare->setDataBlock(w.bare);
            bare->setTransform(placed(Point3F(x + 5.0f, y + 5.0f, groundAt(x + 5.0f, y + 5.0f))));
            Bench::require(bare->registerObject(), "bare registered");
            shapes.push_back(bare);
         }
      }

      ~Crowd()
      {
         for (AIPlayer* bot : bots)
            bot->deleteObject();
         for (ShapeBase* shape : shapes)
            shape->deleteObject();
      }

      /// A bot that has stopped (arrived, or stuck) walks on to its loop's next corner.
      void walk()
      {
         for (U32 i = 0; i < bots.size(); i++)
         {
            const Point3F at = bots[i]->getPosition();
            walked += (at - last[i]).len();
            last[i] = at;
            AIBot& bot = bots[i]->getBot();
            if (bot.moveState != AIBot::Stopped)
               continue;
            corners[i] = (corners[i] + 1) % 4;
            const F32 half = LoopSide * 0.5f;
            const F32 x = centres[i].x + ((corners[i] == 1 || corners[i] == 2) ? half : -half);
            const F32 y = centres[i].y + (corners[i] >= 2 ? half : -half);
            bot.setMoveDestination(Point3F(x, y, groundAt(x, y)), false);
         }
      }

      void tick()
      {
         walk();
         gServerProcessList.advanceServerTime(TickMs);
      }
   };
}

static void botsAndShapes(benchmark::State& state)
{
   Crowd crowd(state.range(0) != 0);
   for (U32 t = 0; t < 150; t++)
      crowd.tick();
   crowd.walked = 0.0;
   for (auto _ : state)
      crowd.tick();
   Bench::require(crowd.bots.empty() || crowd.walked > 0.0, "the bots walked");
   if (!crowd.bots.empty())
      state.counters["botSpeed"] = crowd.walked / F64(crowd.bots.size()) / (F64(state.iterations()) * 0.032);
   state.counters["coreShare"] =
      benchmark::Counter(F64(state.iterations()) * 0.032, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(botsAndShapes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

static void ghostTicks(benchmark::State& state)
{
   World& w = world();
   Crowd crowd(true);
   // A connection that is no bot's controlling client, for the updates' "controlled here" test.
   GameConnection* connection = new GameConnection;
   Bench::require(connection->registerObject(), "connection registered");
   std::vector<Player*> ghosts;
   for (AIPlayer* bot : crowd.bots)
   {
      Player* ghost = new Player;
      ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
      ghost->setDataBlock(w.clientData);
      ghost->setTransform(bot->getTransform());
      Bench::require(ghost->registerObject(), "ghost registered");
      ghosts.push_back(ghost);
   }
   auto update = [&](U32 mask)
   {
      for (U32 i = 0; i < ghosts.size(); i++)
      {
         U8 buffer[1500];
         BitStream out(buffer, sizeof(buffer));
         crowd.bots[i]->packUpdate(connection, mask, &out);
         BitStream in(buffer, sizeof(buffer));
         ghosts[i]->unpackUpdate(connection, &in);
      }
   };
   update(Player::PositionMask | Player::TeleportMask);
   for (U32 t = 0; t < 150; t++)
   {
      crowd.tick();
      update(Player::PositionMask);
   }

   const U32 drawnFrame = ShapeBase::currentRenderFrame;
   U64 noneNs = 0, allNs = 0;
   for (auto _ : state)
   {
      crowd.tick();
      update(Player::PositionMask);
      // Never drawn, the ghosts' last frame is 0: a current frame of 1 means none was drawn.
      ShapeBase::currentRenderFrame = ghosts[0]->getLastRenderFrame() + 1;
      U64 start = cpuNanoseconds();
      for (Player* ghost : ghosts)
         ghost->processTick(nullptr);
      noneNs += cpuNanoseconds() - start;
      ShapeBase::currentRenderFrame = ghosts[0]->getLastRenderFrame();
      start = cpuNanoseconds();
      for (Player* ghost : ghosts)
         ghost->processTick(nullptr);
      allNs += cpuNanoseconds() - start;
   }
   ShapeBase::currentRenderFrame = drawnFrame;
   const F64 iterations = F64(state.iterations());
   state.counters["noneUs"] = F64(noneNs) / 1000.0 / iterations;
   state.counters["allUs"] = F64(allNs) / 1000.0 / iterations;
   state.counters["ratio"] = allNs ? F64(noneNs) / F64(allNs) : 0.0;
   for (Player* ghost : ghosts)
      ghost->deleteObject();
   connection->deleteObject();
}
BENCHMARK(ghostTicks)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   // The terrain leaves the container before the console closes, so that the container has nothing
   // to warn about at exit.
   if (gWorld.terrain)
      gWorld.terrain->deleteObject();
   return 0;
}
