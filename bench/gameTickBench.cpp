// The server's game tick: 1,000 game objects, with and without 64 clients' moves, in one run.
//
// Each object's tick integrates a velocity into its position. In the "clients" case, 64 of the
// objects are control objects of server-side game connections (members of "ClientGroup", no
// network), and every tick each connection receives one move through the move reader, as from a
// packet, which its control object consumes in the process list under its move credit. Time is
// the server's CPU per 32 ms tick (ProcessList::advanceServerTime); coreShare is that time / 32 ms.
// The objects are shapes of the demo box; the run ends with an error unless every object ticked
// every tick and every control object used its client's moves.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "benchDemoShape.h"
#include "benchSupport.h"
#include "core/bitStream.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "demoShapes.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "game/shapeBase.h"
#include "sceneGraph/sceneGraph.h"
#include "ts/tsShape.h"

namespace
{
   const U32 ObjectCount = 1000;
   const U32 ClientCount = 64;
}

/// Integrates a velocity; a move steers it.
class BenchMover : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   DECLARE_CONOBJECT(BenchMover);
   Point3F velocity = Point3F(0.01f, 0.02f, 0.0f);
   U64 ticks = 0;     ///< processTick calls
   U64 moveTicks = 0; ///< of them with a move

   void processTick(const Move* move) override
   {
      Parent::processTick(move);
      ticks++;
      if (move)
      {
         moveTicks++;
         velocity = Point3F(move->x, move->y, move->z);
      }
      Point3F p = getPosition();
      p.x += velocity.x;
      p.y += velocity.y;
      p.z += velocity.z;
      MatrixF m = getTransform();
      m.setPosition(p);
      setTransform(m);
   }
};
IMPLEMENT_CO_NETOBJECT_V1(BenchMover);

namespace
{
   /// The demo box in a scratch folder and a shape datablock of it; once per program.
   ShapeBaseData* boxData()
   {
      static ShapeBaseData* data = nullptr;
      if (data)
         return data;
      Bench::startEngine(Bench::Objects);
      const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kavrelGameTickBench";
      std::filesystem::create_directories(dir / "shapes");
      std::filesystem::current_path(dir);
      Bench::writeDemoShape(dir, "box");
      ResourceManager::create();
      installShapeResources();
      gResourceManager->setModPaths("shapes");
      installSceneGraph();
      createSceneGraphs();
      data = new ShapeBaseData;
      data->shapeName = gStringTable->insert("shapes/box.dts");
      return Bench::addDataBlock(data);
   }
}

static void serverTick(benchmark::State& state)
{
   const bool clients = state.range(0) != 0;
   ShapeBaseData* data = boxData();
   std::vector<BenchMover*> movers;
   for (U32 i = 0; i < ObjectCount; i++)
   {
      BenchMover* mover = new BenchMover;
      Bench::require(mover->setDataBlock(data), "a mover took the box's datablock");
      MatrixF at(true);
      at.setPosition(Point3F(F32(i % 40) * 8.0f - 160.0f, F32(i / 40) * 8.0f - 100.0f, 0.0f));
      mover->setTransform(at);
      Bench::require(mover->registerObject(), "a mover registered");
      movers.push_back(mover);
   }
   std::vector<GameConnection*> connections;
   if (clients)
      for (U32 i = 0; i < ClientCount; i++)
      {
         GameConnection* conn = new GameConnection;
         Bench::require(conn->registerObject(), "a connection registered");
         Sim::getClientGroup()->addObject(conn);
         conn->setControlObject(movers[i * (ObjectCount / ClientCount)]);
         connections.push_back(conn);
      }

   // One client's packet of moves: the move just made, read by each server connection in turn.
   Move move;
   move.x = 0.5f;
   move.y = -0.25f;
   move.clamp();
   U8 buffer[64];
   U32 nextMove = 0;
   for (auto _ : state)
   {
      for (GameConnection* conn : connections)
      {
         BitStream packet(buffer, sizeof(buffer));
         packet.writeInt(nextMove, 32);
         packet.writeInt(1, 5);
         move.pack(&packet);
         packet.setPosition(0);
         conn->moveReadPacket(&packet);
      }
      nextMove++;
      gServerProcessList.advanceServerTime(32);
   }
   state.counters["coreShare"] =
      benchmark::Counter(F64(state.iterations()) * 0.032, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

   // Every object ticked once an iteration (the first advance may make no tick); the control
   // objects with their clients' moves.
   U64 ticks = 0, moveTicks = 0;
   for (BenchMover* mover : movers)
   {
      ticks += mover->ticks;
      moveTicks += mover->moveTicks;
   }
   const U64 iterations = state.iterations();
   Bench::require(ticks + ObjectCount >= U64(ObjectCount) * iterations, "every object ticked every tick");
   if (clients)
      Bench::require(moveTicks + ClientCount >= U64(ClientCount) * iterations, "every control object used its moves");
   state.counters["objectTicks"] = F64(ticks) / F64(iterations);

   for (GameConnection* conn : connections)
      conn->deleteObject();
   for (BenchMover* mover : movers)
      mover->deleteObject();
}
BENCHMARK(serverTick)->Arg(0)->Arg(1)->ArgName("clients")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
