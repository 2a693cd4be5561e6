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
#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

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

   void ghosting(benchmark::State& state)
   {
      Bench::startEngine(Bench::Objects);
      const U32 objectCount = U32(state.range(0));
      const U32 clientCount = U32(state.range(1));
      setRates(state.range(2) != 0);
      World* world = new World(objectCount, clientCount);

      // Until every client has every ghost, then two seconds more so that updates reach their
      // steady rhythm.
      while (!world->allGhosted())
         world->step();
      for (U32 i = 0; i < 2000 / TickMs; i++)
         world->step();
      world->findGhosts();
      const std::vector<U32> seenBefore = world->seen;

      world->serverNs = world->clientNs = 0;
      gServerBytes = 0;
      U32 worst = 0;
      F64 total = 0;
      U64 samples = 0;
      U32 ticks = 0;
      for (auto _ : state)
      {
         const U64 before = world->serverNs;
         world->step();
         state.SetIterationTime(F64(world->serverNs - before) * 1e-9);
         const U32 tickWorst = world->staleness(total, samples);
         worst = tickWorst > worst ? tickWorst : worst;
         ticks++;
      }
      // The figures stand for updates delivered: every client's ghost of every object must have
      // taken at least one newer version during the timed ticks.
      for (size_t k = 0; k < world->seen.size(); k++)
         Bench::require(world->seen[k] != seenBefore[k],
                        "every client received an update of every object during the timed ticks");
      const F64 seconds = F64(ticks) * TickMs * 0.001;
      state.counters["clientMs"] = F64(world->clientNs) * 1e-6 / ticks;
      state.counters["coreShare"] = F64(world->serverNs) * 1e-6 / ticks / TickMs;
      state.counters["bytesPerSec"] = F64(gServerBytes) / clientCount / seconds;
      state.counters["staleMaxMs"] = worst;
      state.counters["staleMeanMs"] = samples ? total / F64(samples) : 0.0;
      delete world;
      setRates(false);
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

BENCHMARK_MAIN();
