// Ghosting many objects to many clients: server CPU per tick, bytes per client, staleness of updates.
//
// One process holds a server with N objects that all change every 32 ms tick and M clients joined
// by local connections (the packets are the real ones; they skip only the socket). The clock is
// the virtual one, advanced by whole ticks, so the figures measure work, not waiting. A scope
// object puts all N objects in scope on every packet, as a camera query that sees everything
// would. Each update carries the object's version (the tick it changed last, 32 bits) and a
// position (3 x 16 bits); the client keeps the version, so the age of the oldest change a client
// lacks is known exactly after every tick.
//
// Reported per case (Time is server CPU per tick):
//   clientMs    CPU per tick of the clients' ends (reading packets, sending acknowledgements)
//   coreShare   server CPU per tick / 32 ms
//   bytesPerSec payload bytes the server sends each client per second (UDP/IP headers not counted)
//   staleMaxMs  the oldest change not yet delivered, worst over all ticks, clients and objects
//   staleMeanMs the same age averaged over ticks, clients and objects
//
// ghostingInTurn times two client counts against each other: each world is the single case's,
// built and settled in a process of its own before timing, and the two take the processor in turn,
// a block of ticks each, so that the machine's changing speed falls on both alike. Reported:
//   smallUs, largeUs    server CPU per tick per client of the smaller and the larger world, µs
//   growth              largeUs / smallUs
//   smallBytesPerSec... bytesPerSec of each; smallStaleMaxMs, largeStaleMaxMs their staleMaxMs
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "benchSupport.h"
#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "platform/platformTimer.h"
#include "sim/netConnection.h"

namespace
{
   const U32 TickMs = 32;

   using Bench::cpuNanoseconds;

   // Time spent reading packets, by the end that read them; the sender's timing subtracts it.
   U64 gServerReadNs = 0;
   U64 gClientReadNs = 0;
   U64 gServerBytes = 0;
}

/// A moving object: its version is the tick it last changed.
class BenchGhost : public NetObject
{
   typedef NetObject Parent;

public:
   enum
   {
      MoveBit = BIT(1)
   };
   U32 version = 0;
   U16 position[3] = {};
   /// On a client's ghost, where the benchmark keeps the version it holds: the staleness check reads
   /// 4 bytes a ghost between the server's ticks, not every ghost, which evicted the server's records
   /// from the cache as no real server's neighbour would.
   U32* seen = nullptr;

   BenchGhost() { mNetFlags |= Ghostable; }
   DECLARE_CONOBJECT(BenchGhost);

   void move(U32 tick)
   {
      version = tick;
      for (U32 i = 0; i < 3; i++)
         position[i] = U16(position[i] + 1 + i);
      markDirty(MoveBit);
   }
   U32 packUpdate(NetConnection*, U32, BitStream* stream) override
   {
      stream->writeInt(version, 32);
      for (U16 p : position)
         stream->writeInt(p, 16);
      return 0;
   }
   void unpackUpdate(NetConnection*, BitStream* stream) override
   {
      version = stream->readInt(32);
      for (U16& p : position)
         p = U16(stream->readInt(16));
      if (seen)
         *seen = version;
   }
};
IMPLEMENT_CO_NETOBJECT_V1(BenchGhost);

/// The camera of every client: it sees every object.
class BenchScope : public NetObject
{
   typedef NetObject Parent;

public:
   DECLARE_CONOBJECT(BenchScope);
   std::vector<BenchGhost*>* objects = nullptr;
   void onScopeQuery(NetConnection* conn, CameraScopeQuery*) override
   {
      for (BenchGhost* object : *objects)
         conn->objectInScope(object);
   }
};
IMPLEMENT_CONOBJECT(BenchScope);

class BenchConnection : public NetConnection
{
   typedef NetConnection Parent;

public:
   DECLARE_CONOBJECT(BenchConnection);
   static BenchScope* smScope;
   static NetConnection* smLastServer; ///< the server end the last local connection made

   bool canRemoteCreate() override { return true; }
   void onConnectionEstablished(bool isInitiator) override
   {
      if (isInitiator)
      {
         enableGhostReceiving();
         return;
      }
      smLastServer = this;
      enableGhostSending();
      setScopeObject(smScope);
      activateGhosting();
   }
   void processRawPacket(BitStream* stream) override
   {
      const U64 start = cpuNanoseconds();
      Parent::processRawPacket(stream);
      (isConnectionToServer() ? gClientReadNs : gServerReadNs) += cpuNanoseconds() - start;
   }
   bool sendPacket(BitStream* stream) override
   {
      if (!isConnectionToServer())
         gServerBytes += stream->getPosition();
      return Parent::sendPacket(stream);
   }
};
IMPLEMENT_CONOBJECT(BenchConnection);
BenchScope* BenchConnection::smScope = nullptr;
NetConnection* BenchConnection::smLastServer = nullptr;

namespace
{
   struct World
   {
      std::vector<BenchGhost*> objects;
      std::vector<BenchConnection*> clients;
      std::vector<NetConnection*> servers; ///< the server end of each client
      std::vector<U32> seen;               ///< the version each client's ghost of each object holds, client by client
      BenchScope* scope = nullptr;
      U32 tick = 0;
      U32 tickTime[1u << 16] = {}; ///< virtual time of each tick, by tick number modulo 2^16

      U64 serverNs = 0;
      U64 clientNs = 0;

      World(U32 objectCount, U32 clientCount)
      {
         scope = new BenchScope;
         scope->objects = &objects;
         Bench::require(scope->registerObject(), "scope registered");
         BenchConnection::smScope = scope;
         for (U32 i = 0; i < objectCount; i++)
         {
            BenchGhost* object = new BenchGhost;
            Bench::require(object->registerObject(), "object registered");
            objects.push_back(object);
         }
         for (U32 i = 0; i < clientCount; i++)
         {
            BenchConnection* client = new BenchConnection;
            Bench::require(client->registerObject(), "client registered");
            client->setIsConnectionToServer();
            client->connectLocal();
            clients.push_back(client);
            servers.push_back(BenchConnection::smLastServer);
         }
      }

      ~World()
      {
         for (NetConnection* server : servers)
            server->deleteObject();
         for (BenchConnection* client : clients)
            client->deleteObject();
         for (BenchGhost* object : objects)
            object->deleteObject();
         scope->deleteObject();
      }

      /// One tick: every object moves, the server sends, the clients answer.
      void step()
      {
         tick++;
         Platform::advanceTime(TickMs);
         tickTime[tick & 0xFFFF] = Platform::getVirtualMilliseconds();

         U64 start = cpuNanoseconds();
         for (BenchGhost* object : objects)
            object->move(tick);
         NetObject::propagateDirtyMasks();
         U64 clientRead = gClientReadNs;
         for (NetConnection* server : servers)
            server->checkPacketSend(false);
         clientRead = gClientReadNs - clientRead;
         const U64 serverSend = cpuNanoseconds() - start - clientRead;

         start = cpuNanoseconds();
         U64 serverRead = gServerReadNs;
         for (BenchConnection* client : clients)
            client->checkPacketSend(false);
         serverRead = gServerReadNs - serverRead;
         const U64 clientSend = cpuNanoseconds() - start - serverRead;

         serverNs += serverSend + serverRead;
         clientNs += clientSend + clientRead;
      }

      bool allGhosted() const
      {
         for (BenchConnection* client : clients)
            if (client->getLiveGhostCount() != objects.size())
               return false;
         return true;
      }

      /// Every client's ghost of every object, once all exist, keeps its version in `seen`.
      void findGhosts()
      {
         seen.assign(clients.size() * objects.size(), 0);
         for (U32 c = 0; c < clients.size(); c++)
            for (U32 i = 0; i < objects.size(); i++)
            {
               BenchGhost* ghost =
                  static_cast<BenchGhost*>(clients[c]->resolveGhost(servers[c]->getGhostIndex(objects[i])));
               Bench::require(ghost, "every client has a ghost of every object");
               seen[c * objects.size() + i] = ghost->version;
               ghost->seen = &seen[c * objects.size() + i];
            }
      }

      /// Age in ms of the oldest change each client lacks, per object: summed into `total`, the
      /// worst returned.
      U32 staleness(F64& total, U64& samples) const
      {
         const U32 now = Platform::getVirtualMilliseconds();
         U32 worst = 0;
         for (U32 c = 0; c < clients.size(); c++)
            for (U32 i = 0; i < objects.size(); i++)
            {
               const U32 version = seen[c * objects.size() + i];
               const U32 age = version != objects[i]->version ? now - tickTime[(version + 1) & 0xFFFF] : 0;
               worst = age > worst ? age : worst;
               total += age;
               samples++;
            }
         return worst;
      }
   };

   void setRates(bool highest)
   {
      NetConnection::smPacketRateToServer = 32;
      NetConnection::smPacketRateToClient = highest ? 32 : 10;
      NetConnection::smPacketSize = highest ? 450 : 200;
   }

   /// What a world's timed ticks gave.
   struct Figures
   {
      U64 serverNs = 0; ///< server CPU over the timed ticks
      U64 clientNs = 0; ///< CPU of the clients' ends over them
      U64 bytes = 0;    ///< payload bytes the server sent all clients
      U32 ticks = 0;
      U32 staleMaxMs = 0;
      F64 staleTotalMs = 0; ///< summed over ticks, clients and objects
      U64 staleSamples = 0;
   };

   /// A world as the cases time it: every client has every ghost and two seconds more have passed
   /// before the first timed tick, and the staleness of every client's every ghost is taken after
   /// each timed tick.
   class TimedWorld
   {
   public:
      TimedWorld(U32 objectCount, U32 clientCount) : mWorld(new World(objectCount, clientCount))
      {
         // Two seconds past the last ghost made, so that updates reach their steady rhythm.
         while (!mWorld->allGhosted())
            mWorld->step();
         for (U32 i = 0; i < 2000 / TickMs; i++)
            mWorld->step();
         mWorld->findGhosts();
         mSeenBefore = mWorld->seen;
         mWorld->serverNs = mWorld->clientNs = 0;
         mBytesBefore = gServerBytes;
      }
      ~TimedWorld() { delete mWorld; }

      /// One timed tick; returns the server's CPU in it, ns.
      U64 tick()
      {
         const U64 before = mWorld->serverNs;
         mWorld->step();
         const U64 serverNs = mWorld->serverNs - before;
         const U32 worst = mWorld->staleness(mFigures.staleTotalMs, mFigures.staleSamples);
         mFigures.staleMaxMs = worst > mFigures.staleMaxMs ? worst : mFigures.staleMaxMs;
         mFigures.ticks++;
         return serverNs;
      }

      /// The figures stand for updates delivered: the program ends unless every client's ghost of
      /// every object took at least one newer version during the timed ticks.
      const Figures& finish()
      {
         for (size_t k = 0; k < mWorld->seen.size(); k++)
            Bench::require(mWorld->seen[k] != mSeenBefore[k],
                           "every client received an update of every object during the timed ticks");
         mFigures.serverNs = mWorld->serverNs;
         mFigures.clientNs = mWorld->clientNs;
         mFigures.bytes = gServerBytes - mBytesBefore;
         return mFigures;
      }

   private:
      World* mWorld;
      std::vector<U32> mSeenBefore;
      U64 mBytesBefore = 0;
      Figures mFigures;
   };

   F64 bytesPerClientSecond(const Figures& figures, U32 clientCount)
   {
      return F64(figures.bytes) / clientCount / (F64(figures.ticks) * TickMs * 0.001);
   }

   void ghosting(benchmark::State& state)
   {
      Bench::startEngine(Bench::Objects);
      const U32 objectCount = U32(state.range(0));
      const U32 clientCount = U32(state.range(1));
      setRates(state.range(2) != 0);
      TimedWorld* world = new TimedWorld(objectCount, clientCount);
      for (auto _ : state)
         state.SetIterationTime(F64(world->tick()) * 1e-9);
      const Figures& figures = world->finish();
      state.counters["clientMs"] = F64(figures.clientNs) * 1e-6 / figures.ticks;
      state.counters["coreShare"] = F64(figures.serverNs) * 1e-6 / figures.ticks / TickMs;
      state.counters["bytesPerSec"] = bytesPerClientSecond(figures, clientCount);
      state.counters["staleMaxMs"] = figures.staleMaxMs;
      state.counters["staleMeanMs"] = figures.staleSamples ? figures.staleTotalMs / F64(figures.staleSamples) : 0.0;
      delete world;
      setRates(false);
   }

   /// The first argument that makes this program a world's process (see WorldProcess).
   const char* const WorldFlag = "--ghostingWorld";

   /// A world ticked in a process of its own, a block of ticks at a time when the benchmark asks.
   /// Two servers in one process would not do the work of one: the net layer hands changes out once
   /// for all the process's connections, and chooses how by counting them all. The process is this
   /// program started afresh, not a fork: a forked child's console takes its only thread for another
   /// than the main one, and each world then starts from a heap of its own, as the single cases do
   /// not (theirs is the one earlier cases left).
   ///
   /// Pipe messages: to the world a U32, the ticks of the next block (0: finish); from it a U64 when
   /// ready, each block's server CPU in ns (U64), and at the end its Figures.
   class WorldProcess
   {
   public:
      WorldProcess(U32 objectCount, U32 clientCount, bool highest) : mClients(clientCount)
      {
         // Closed on exec, so that no world holds another's pipes or its own parent's ends.
         int toWorld[2], fromWorld[2];
         Bench::require(pipe2(toWorld, O_CLOEXEC) == 0 && pipe2(fromWorld, O_CLOEXEC) == 0,
                        "pipes to a world's process made");
         std::fflush(stdout);
         std::fflush(stderr);
         mChild = fork();
         Bench::require(mChild >= 0, "a world's process started");
         if (mChild == 0)
         {
            fcntl(toWorld[0], F_SETFD, 0);
            fcntl(fromWorld[1], F_SETFD, 0);
            char in[16], out[16], objects[16], clients[16];
            std::snprintf(in, sizeof(in), "%d", toWorld[0]);
            std::snprintf(out, sizeof(out), "%d", fromWorld[1]);
            std::snprintf(objects, sizeof(objects), "%u", objectCount);
            std::snprintf(clients, sizeof(clients), "%u", clientCount);
            execl("/proc/self/exe", "bench_netGhostBench", WorldFlag, in, out, objects, clients, highest ? "1" : "0",
                  static_cast<char*>(nullptr));
            std::_Exit(127);
         }
         close(toWorld[0]);
         close(fromWorld[1]);
         mToWorld = toWorld[1];
         mFromWorld = fromWorld[0];
      }

      ~WorldProcess()
      {
         close(mToWorld);
         close(mFromWorld);
         waitpid(mChild, nullptr, 0);
      }

      void waitReady() { receive<U64>(); }

      /// Ticks the world `ticks` times; returns the server's CPU over them, ns.
      U64 runBlock(U32 ticks)
      {
         Bench::require(write(mToWorld, &ticks, sizeof(ticks)) == sizeof(ticks), "a block asked of a world");
         return receive<U64>();
      }

      Figures finish()
      {
         const U32 done = 0;
         Bench::require(write(mToWorld, &done, sizeof(done)) == sizeof(done), "a world asked for its figures");
         return receive<Figures>();
      }

      /// The world's side, in the started program: never returns.
      [[noreturn]] static void serve(int in, int out, U32 objectCount, U32 clientCount, bool highest)
      {
         Bench::startEngine(Bench::Objects);
         setRates(highest);
         TimedWorld world(objectCount, clientCount);
         const U64 ready = 0;
         if (write(out, &ready, sizeof(ready)) != sizeof(ready))
            std::_Exit(1);
         U32 ticks = 0;
         while (read(in, &ticks, sizeof(ticks)) == sizeof(ticks))
         {
            if (ticks == 0)
            {
               const Figures& figures = world.finish();
               std::_Exit(write(out, &figures, sizeof(figures)) == sizeof(figures) ? 0 : 1);
            }
            U64 serverNs = 0;
            for (U32 i = 0; i < ticks; i++)
               serverNs += world.tick();
            if (write(out, &serverNs, sizeof(serverNs)) != sizeof(serverNs))
               break;
         }
         // The benchmark has gone.
         std::_Exit(1);
      }

   private:
      template <class T> T receive()
      {
         T value;
         if (read(mFromWorld, &value, sizeof(value)) != ssize_t(sizeof(value)))
         {
            char what[96];
            std::snprintf(what, sizeof(what), "the %u-client server's process ended without its figures", mClients);
            Bench::fail(what);
         }
         return value;
      }

      U32 mClients;
      pid_t mChild = -1;
      int mToWorld = -1;
      int mFromWorld = -1;
   };

   /// Ticks a block of each world runs before the other's: 1.6 s of game time, long beside the
   /// caches each block finds emptied by the other, short beside the machine's drift.
   const U32 BlockTicks = 50;

   /// Two client counts on one processor in turn, a block of ticks each, so that a change in the
   /// machine's speed falls on both alike: each world's work and checks are the single case's.
   void ghostingInTurn(benchmark::State& state)
   {
      const U32 objectCount = U32(state.range(0));
      const U32 clients[2] = { U32(state.range(1)), U32(state.range(2)) };
      const bool highest = state.range(3) != 0;
      WorldProcess small(objectCount, clients[0], highest);
      WorldProcess large(objectCount, clients[1], highest);
      small.waitReady();
      large.waitReady();
      for (auto _ : state)
      {
         const U64 smallNs = small.runBlock(BlockTicks);
         const U64 largeNs = large.runBlock(BlockTicks);
         state.SetIterationTime(F64(smallNs + largeNs) * 1e-9);
      }
      const Figures figures[2] = { small.finish(), large.finish() };
      F64 usPerClient[2];
      for (U32 i = 0; i < 2; i++)
         usPerClient[i] = F64(figures[i].serverNs) * 1e-3 / figures[i].ticks / clients[i];
      state.counters["smallUs"] = usPerClient[0];
      state.counters["largeUs"] = usPerClient[1];
      state.counters["growth"] = usPerClient[1] / usPerClient[0];
      state.counters["smallBytesPerSec"] = bytesPerClientSecond(figures[0], clients[0]);
      state.counters["largeBytesPerSec"] = bytesPerClientSecond(figures[1], clients[1]);
      state.counters["smallStaleMaxMs"] = figures[0].staleMaxMs;
      state.counters["largeStaleMaxMs"] = figures[1].staleMaxMs;
   }
}

// Arguments: objects, clients, highest rate (0: the default 10 packets of 200 bytes a second to
// each client; 1: the preferences' limit, 32 packets of 450 bytes).
// 160 clients at the highest rate: ten times 16, for the growth of a client's share.
BENCHMARK(ghosting)
   ->ArgsProduct({ { 100, 1000 }, { 1, 8, 16, 64 }, { 0, 1 } })
   ->Args({ 1000, 160, 1 })
   ->Iterations(1000)
   ->UseManualTime()
   ->Unit(benchmark::kMillisecond);

// Arguments: objects, the two client counts, highest rate. Each world times 1,000 ticks, as the
// single cases do; an iteration is a block of each.
BENCHMARK(ghostingInTurn)
   ->Args({ 1000, 16, 160, 1 })
   ->Args({ 1000, 16, 64, 1 })
   ->Iterations(1000 / BlockTicks)
   ->UseManualTime()
   ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
   if (argc == 7 && std::strcmp(argv[1], WorldFlag) == 0)
      WorldProcess::serve(std::atoi(argv[2]), std::atoi(argv[3]), U32(std::atoi(argv[4])), U32(std::atoi(argv[5])),
                          std::atoi(argv[6]) != 0);
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv))
      return 1;
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   return 0;
}
