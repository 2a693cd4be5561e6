// Static shapes ghosted to many clients beside as many bare game objects, in one run: server CPU per
// tick and bytes per client.
//
// One process holds two servers' worth of objects, each world with its own 64 clients joined by
// local connections (the packets are the real ones; they skip only the socket): 1,000 static shapes
// of the demo windmill (the demo shape with a sequence, so that its thread can change) and 1,000 bare
// game objects whose update is a 16-bit counter. Every tick a share of them changes: of the shapes,
// those of even number take a new damage level and those of odd number turn their playing thread
// round; each bare object counts up. A scope object, named as the query's camera, puts every object
// in scope on every packet. The two worlds step in turn within each 32 ms tick of the virtual clock,
// so that both see the same machine; the figures measure work, not waiting.
//
// The server's packets are kept until its step is over and then handed to the clients, so that the
// clients' work (64,000 ghosts per world in this one process) does not run between the server's
// packets and evict its data from the caches: a real server's clients are on other machines.
//
// Time is the shapes' server CPU per tick: the changes, the server's process list
// (ProcessList::advanceServerTime, which ticks both worlds and is counted in full to the shapes),
// handing the dirty masks on, building and sending the packets and reading the clients'
// acknowledgements. Counters:
//   bareMs       the same for the bare objects, per tick
//   ratio        shapes' server CPU / bare objects' server CPU
//   coreShare    the shapes' server CPU per tick / 32 ms
//   tickShare    of the shapes' server CPU, the share spent in the changes and the process list
//   shapeBps     payload bytes the server sends each client of the shapes per second (UDP/IP headers
//                not counted); bareBps the same for the bare objects
//   shapeUps     object updates each client of the shapes reads per second; bareUps the same
//   clientMs     CPU per tick of all 128 clients' ends together
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "benchSupport.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "demoShapes.h"
#include "dgl/gBitmap.h"
#include "dgl/textureManager.h"
#include "game/gameProcess.h"
#include "game/staticShape.h"
#include "platform/platformTimer.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netConnection.h"
#include "ts/tsShape.h"

namespace
{
   const U32 TickMs = 32;
   const U32 ObjectCount = 1000;
   const U32 ClientCount = 64;

   using Bench::cpuNanoseconds;

   // The server ends' time reading the clients' packets, which a local connection spends inside the
   // client's send; and the bytes the server ends sent.
   U64 gServerReadNs = 0;
   U64 gServerBytes = 0;
}

/// A game object with nothing but a 16-bit counter of its own to send.
class BenchBareObject : public GameBase
{
   typedef GameBase Parent;

public:
   enum
   {
      CountMask = Parent::NextFreeMask
   };
   U16 count = 0;

   DECLARE_CONOBJECT(BenchBareObject);

   void change()
   {
      count = U16(count + 1);
      markDirty(CountMask);
   }
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override
   {
      const U32 retMask = Parent::packUpdate(conn, mask, stream);
      if (stream->writeFlag(mask & CountMask))
         stream->writeInt(count, 16);
      return retMask;
   }
   void unpackUpdate(NetConnection* conn, BitStream* stream) override
   {
      Parent::unpackUpdate(conn, stream);
      if (stream->readFlag())
         count = U16(stream->readInt(16));
   }
};
IMPLEMENT_CO_NETOBJECT_V1(BenchBareObject);

/// The camera of every client: it stands over the middle of the field, looks along it and sees every
/// object, and names itself as the query's camera, as a control object does.
class BenchShapeScope : public NetObject
{
   typedef NetObject Parent;

public:
   DECLARE_CONOBJECT(BenchShapeScope);
   std::vector<NetObject*>* objects = nullptr;
   void onScopeQuery(NetConnection* conn, CameraScopeQuery* query) override
   {
      query->camera = this;
      query->pos[2] = 10.0f;
      query->visibleDistance = 1000.0f;
      for (NetObject* object : *objects)
         conn->objectInScope(object);
   }
};
IMPLEMENT_CONOBJECT(BenchShapeScope);

class BenchShapeConnection : public NetConnection
{
   typedef NetConnection Parent;

public:
   DECLARE_CONOBJECT(BenchShapeConnection);
   static BenchShapeScope* smScope;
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
      if (!isConnectionToServer())
         gServerReadNs += cpuNanoseconds() - start;
   }
   /// The server end keeps its packets until the server's step is over; the client end's go at once.
   bool sendPacket(BitStream* stream) override
   {
      if (isConnectionToServer())
         return Parent::sendPacket(stream);
      gServerBytes += stream->getPosition();
      const U8* bytes = stream->getBuffer();
      outbox.emplace_back(bytes, bytes + stream->getPosition());
      return true;
   }
   /// Hands the kept packets to the client end.
   void deliver(NetConnection* client)
   {
      for (std::vector<U8>& packet : outbox)
      {
         BitStream received(packet.data(), S32(packet.size()));
         client->processRawPacket(&received);
      }
      outbox.clear();
   }

private:
   std::vector<std::vector<U8>> outbox;
};
IMPLEMENT_CONOBJECT(BenchShapeConnection);
BenchShapeScope* BenchShapeConnection::smScope = nullptr;
NetConnection* BenchShapeConnection::smLastServer = nullptr;

namespace
{
   struct DataBlocks
   {
      GameBaseData* bare = nullptr;
      StaticShapeData* shape = nullptr;
      S32 spin = -1; ///< the windmill's sequence
   };

   /// The demo windmill in a scratch folder, the scene graphs and the datablocks; once per program.
   DataBlocks& dataBlocks()
   {
      static DataBlocks d;
      if (d.bare)
         return d;
      Bench::startEngine(Bench::Objects);
      const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kavrelShapeGhostBench";
      std::filesystem::create_directories(dir / "shapes");
      std::filesystem::current_path(dir);
      // The shapes with their textures, so that each client copy finds its material.
      if (!DemoShapes::writeAll((dir / "shapes").c_str()))
         std::fprintf(stderr, "could not write the demo shapes\n");
      std::unique_ptr<TSShape> windmill(DemoShapes::make("windmill"));
      ResourceManager::create();
      installShapeResources();
      installBitmapResources();
      gResourceManager->setModPaths("shapes");
      // Client copies load their shapes' materials.
      TextureManager::create();
      installSceneGraph();
      createSceneGraphs();

      d.bare = Bench::addDataBlock(new GameBaseData);
      StaticShapeData* shape = new StaticShapeData;
      shape->shapeName = gStringTable->insert("shapes/windmill.dts");
      d.shape = Bench::addDataBlock(shape);
      d.spin = windmill->findSequence(windmill->findName("spin"));
      return d;
   }

   struct World
   {
      bool shapes;
      U32 share; ///< one object in `share` changes each tick
      std::vector<NetObject*> objects;
      std::vector<BenchShapeConnection*> clients;
      std::vector<BenchShapeConnection*> servers; ///< the server end of each client
      BenchShapeScope* scope = nullptr;
      U32 tick = 0;
      bool changing = true; ///< off: the objects stand still and the clients catch up

      U64 serverNs = 0;
      U64 tickNs = 0;
      U64 clientNs = 0;
      U64 bytes = 0;   ///< sent to all clients
      U64 updates = 0; ///< read by all clients

      void clearCounts() { serverNs = tickNs = clientNs = bytes = updates = 0; }

      World(bool withShapes, U32 changeShare) : shapes(withShapes), share(changeShare)
      {
         const DataBlocks& data = dataBlocks();
         scope = new BenchShapeScope;
         scope->objects = &objects;
         Bench::require(scope->registerObject(), "scope registered");
         BenchShapeConnection::smScope = scope;
         for (U32 i = 0; i < ObjectCount; i++)
         {
            // 8 m apart, 40 to a row, as in a mission.
            MatrixF at(true);
            at.setPosition(Point3F(F32(i % 40) * 8.0f - 160.0f, F32(i / 40) * 8.0f - 100.0f, 0.0f));
            if (shapes)
            {
               StaticShape* shape = new StaticShape;
               shape->setDataBlock(data.shape);
               shape->setTransform(at);
               Bench::require(shape->registerObject(), "shape registered");
               if (i & 1)
                  shape->setThreadSequence(0, data.spin);
               objects.push_back(shape);
            }
            else
            {
               BenchBareObject* object = new BenchBareObject;
               object->setDataBlock(data.bare);
               object->setTransform(at);
               Bench::require(object->registerObject(), "object registered");
               objects.push_back(object);
            }
         }
         for (U32 i = 0; i < ClientCount; i++)
         {
            BenchShapeConnection* client = new BenchShapeConnection;
            Bench::require(client->registerObject(), "client registered");
            client->setIsConnectionToServer();
            client->connectLocal();
            clients.push_back(client);
            servers.push_back(static_cast<BenchShapeConnection*>(BenchShapeConnection::smLastServer));
         }
      }

      ~World()
      {
         for (BenchShapeConnection* server : servers)
            server->deleteObject();
         for (BenchShapeConnection* client : clients)
            client->deleteObject();
         for (NetObject* object : objects)
            object->deleteObject();
         scope->deleteObject();
      }

      void change()
      {
         if (!changing)
            return;
         for (U32 i = tick % share; i < ObjectCount; i += share)
         {
            if (!shapes)
            {
               static_cast<BenchBareObject*>(objects[i])->change();
               continue;
            }
            StaticShape* shape = static_cast<StaticShape*>(objects[i]);
            if (i & 1)
               shape->setThreadDir(0, !shape->getScriptThread(0).forward);
            else
               shape->setDamageLevel(F32((tick / share + i) % 8) * 0.05f);
         }
      }

      /// One tick: the changes (and the process list, when asked), the server sends, the clients answer.
      void step(bool tickProcessList)
      {
         tick++;
         U64 start = cpuNanoseconds();
         change();
         if (tickProcessList)
            gServerProcessList.advanceServerTime(TickMs);
         const U64 ticked = cpuNanoseconds() - start;
         NetObject::propagateDirtyMasks();
         const U64 bytesBefore = gServerBytes;
         for (BenchShapeConnection* server : servers)
            server->checkPacketSend(false);
         const U64 serverSend = cpuNanoseconds() - start;
         bytes += gServerBytes - bytesBefore;

         start = cpuNanoseconds();
         const S32 updatesBefore = NetConnection::smGhostUpdates;
         for (U32 c = 0; c < clients.size(); c++)
            servers[c]->deliver(clients[c]);
         updates += U64(NetConnection::smGhostUpdates - updatesBefore);
         U64 serverRead = gServerReadNs;
         for (BenchShapeConnection* client : clients)
            client->checkPacketSend(false);
         serverRead = gServerReadNs - serverRead;
         const U64 clientWork = cpuNanoseconds() - start - serverRead;

         serverNs += serverSend + serverRead;
         tickNs += ticked;
         clientNs += clientWork;
      }

      /// How many of the clients' copies differ from the server's object: a bare object's counter,
      /// a shape's damage level and the way its thread plays.
      U32 staleCopies() const
      {
         U32 stale = 0;
         for (U32 c = 0; c < clients.size(); c++)
            for (NetObject* object : objects)
            {
               const S32 index = servers[c]->getGhostIndex(object);
               NetObject* copy = index < 0 ? nullptr : clients[c]->resolveGhost(index);
               if (!copy)
                  stale++;
               else if (!shapes)
                  stale += static_cast<BenchBareObject*>(copy)->count != static_cast<BenchBareObject*>(object)->count;
               else
               {
                  const StaticShape* mine = static_cast<StaticShape*>(object);
                  const StaticShape* theirs = static_cast<StaticShape*>(copy);
                  // The level travels rounded (to within 0.02 for these levels); a missed change
                  // is off by 0.05 at least.
                  stale += std::fabs(mine->getDamageLevel() - theirs->getDamageLevel()) > 0.025f ||
                           mine->getScriptThread(0).forward != theirs->getScriptThread(0).forward;
               }
            }
         return stale;
      }

      bool allGhosted() const
      {
         for (BenchShapeConnection* client : clients)
            if (client->getLiveGhostCount() != objects.size())
               return false;
         return true;
      }
   };

   /// Both worlds, ticked in turn: the shapes' step with the process list (which ticks the bare
   /// objects too, a few microseconds), then the bare objects' step.
   void step(World& shapes, World& bare)
   {
      Platform::advanceTime(TickMs);
      shapes.step(true);
      bare.step(false);
   }

   void shapesBesideBare(benchmark::State& state)
   {
      dataBlocks();
      NetConnection::smPacketRateToServer = 32;
      NetConnection::smPacketRateToClient = 32;
      NetConnection::smPacketSize = 450;
      const U32 share = U32(state.range(0));
      World* shapes = new World(true, share);
      World* bare = new World(false, share);

      // Until every client has every ghost, then two seconds more so that updates reach their
      // steady rhythm.
      while (!shapes->allGhosted() || !bare->allGhosted())
         step(*shapes, *bare);
      for (U32 i = 0; i < 2000 / TickMs; i++)
         step(*shapes, *bare);

      shapes->clearCounts();
      bare->clearCounts();
      U32 ticks = 0;
      for (auto _ : state)
      {
         const U64 before = shapes->serverNs;
         step(*shapes, *bare);
         state.SetIterationTime(F64(shapes->serverNs - before) * 1e-9);
         ticks++;
      }
      const F64 seconds = F64(ticks) * TickMs * 0.001;
      state.counters["bareMs"] = F64(bare->serverNs) * 1e-6 / ticks;
      state.counters["ratio"] = bare->serverNs ? F64(shapes->serverNs) / F64(bare->serverNs) : 0.0;
      state.counters["coreShare"] = F64(shapes->serverNs) * 1e-6 / ticks / TickMs;
      state.counters["tickShare"] = shapes->serverNs ? F64(shapes->tickNs) / F64(shapes->serverNs) : 0.0;
      state.counters["shapeBps"] = F64(shapes->bytes) / ClientCount / seconds;
      state.counters["bareBps"] = F64(bare->bytes) / ClientCount / seconds;
      state.counters["shapeUps"] = F64(shapes->updates) / ClientCount / seconds;
      state.counters["bareUps"] = F64(bare->updates) / ClientCount / seconds;
      state.counters["clientMs"] = F64(shapes->clientNs + bare->clientNs) * 1e-6 / ticks;
      // The clients read what was sent: once the objects stand still, within ten seconds every copy
      // is its object's.
      Bench::require(shapes->updates > 0 && bare->updates > 0, "no client read an update");
      shapes->changing = bare->changing = false;
      for (U32 i = 0; i < 10000 / TickMs && (shapes->staleCopies() != 0 || bare->staleCopies() != 0); i++)
         step(*shapes, *bare);
      Bench::require(shapes->staleCopies() == 0, "a client's shape is not the server's");
      Bench::require(bare->staleCopies() == 0, "a client's bare object is not the server's");
      delete bare;
      delete shapes;
   }
}

// Argument: one object in this many changes each tick (32: each object about once a second; 1:
// every object every tick). 64 clients of each world, each sent 32 packets of at most 450 bytes a
// second (the preferences' limit).
BENCHMARK(shapesBesideBare)->Arg(32)->Arg(1)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
