// The server's game tick: 1,000 game objects, with and without 64 clients' moves, in one run.
//
// Each object's tick integrates a velocity into its position. In the "clients" case, 64 of the
// objects are control objects of server-side game connections (members of "ClientGroup", no
// network), and every tick each connection receives one move through the move reader, as from a
// packet, which its control object consumes in the process list under its move credit. Time is
// the server's CPU per 32 ms tick (ProcessList::advanceServerTime); coreShare is that time / 32 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "benchSupport.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "game/shapeBase.h"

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

   void processTick(const Move* move) override
   {
      Parent::processTick(move);
      if (move)
         velocity = Point3F(move->x, move->y, move->z);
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

static void serverTick(benchmark::State& state)
{
   const bool clients = state.range(0) != 0;
   Bench::startEngine(Bench::Objects);
   GameBaseData* data = new GameBaseData;
   data->assignDataBlockId();
   data->registerObject();
   Sim::getDataBlockGroup()->addObject(data);
   std::vector<BenchMover*> movers;
   for (U32 i = 0; i < ObjectCount; i++)
   {
      BenchMover* mover = new BenchMover;
      mover->setDataBlock(data);
      mover->registerObject();
      movers.push_back(mover);
   }
   std::vector<GameConnection*> connections;
   if (clients)
      for (U32 i = 0; i < ClientCount; i++)
      {
         GameConnection* conn = new GameConnection;
         conn->registerObject();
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
   for (GameConnection* conn : connections)
      conn->deleteObject();
   for (BenchMover* mover : movers)
      mover->deleteObject();
   data->deleteObject();
}
BENCHMARK(serverTick)->Arg(0)->Arg(1)->ArgName("clients")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
