// Ghosting between the two ends of a local connection, over a clean and a lossy simulated wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "console/objects/simSet.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "sim/netConnection.h"
#include "sim/netTestSupport.h"
#include "support/scratchDirectory.h"

/// Two numbers, each with its own mask bit; writes at most `smBudget` of them per update, so that
/// some bits are left for later packets.
class TestGhostObject : public NetObject
{
   typedef NetObject Parent;

public:
   enum
   {
      ABit = BIT(1),
      BBit = BIT(2),
   };
   TestGhostObject() { mNetFlags |= Ghostable; }
   DECLARE_CONOBJECT(TestGhostObject);

   U32 a = 0, b = 0;
   U32 updatesRead = 0;
   std::vector<U32> masksPacked; ///< on the server: the mask of each update written
   static U32 smBudget;

   void setA(U32 v)
   {
      a = v;
      markDirty(ABit);
   }
   void setB(U32 v)
   {
      b = v;
      markDirty(BBit);
   }

   U32 packUpdate(NetConnection*, U32 mask, BitStream* stream) override
   {
      masksPacked.push_back(mask);
      U32 written = 0;
      U32 left = mask;
      if (stream->writeFlag((mask & ABit) && written < smBudget))
      {
         stream->writeInt(a, 32);
         left &= ~U32(ABit);
         written++;
      }
      if (stream->writeFlag((mask & BBit) && written < smBudget))
      {
         stream->writeInt(b, 32);
         left &= ~U32(BBit);
         written++;
      }
      return left & (ABit | BBit);
   }
   void unpackUpdate(NetConnection*, BitStream* stream) override
   {
      if (stream->readFlag())
         a = stream->readInt(32);
      if (stream->readFlag())
         b = stream->readInt(32);
      updatesRead++;
   }
};
U32 TestGhostObject::smBudget = 2;
IMPLEMENT_CO_NETOBJECT_V1(TestGhostObject);

namespace
{
   class NetGhostTest : public ::testing::Test
   {
   protected:
      TestConnection* client = nullptr;
      TestConnection* server = nullptr;
      /// Every pair `run` steps: the fixture's own, then those `addClients` made.
      std::vector<TestConnection*> clients, servers;
      NetObject* scopeSource = nullptr;
      std::vector<SimObjectPtr<TestGhostObject>> objects;

      void SetUp() override
      {
         Sim::init();
         TestGhostObject::smBudget = 2;
         connectLocalPair(client, server);
         ASSERT_NE(server, nullptr);
         server->enableGhostSending();
         client->enableGhostReceiving();
         scopeSource = new NetObject;
         ASSERT_TRUE(scopeSource->registerObject());
         Sim::getRootGroup()->addObject(scopeSource);
         server->setScopeObject(scopeSource);
         clients = { client };
         servers = { server };
      }
      void TearDown() override
      {
         client->deleteObject();
         server->deleteObject();
         Sim::shutdown();
         EXPECT_EQ(EventQueueEntry::getUsedCount(), 0u);
      }

      TestGhostObject* makeObject(U32 a, U32 b, bool always = false)
      {
         TestGhostObject* object = new TestGhostObject;
         object->a = a;
         object->b = b;
         if (always)
            object->setNetFlags(object->getNetFlags() | NetObject::ScopeAlways);
         EXPECT_TRUE(object->registerObject());
         Sim::getRootGroup()->addObject(object);
         objects.push_back(object);
         return object;
      }

      /// More clients of the same objects, each with its own server end.
      void addClients(U32 count)
      {
         for (U32 i = 0; i < count; i++)
         {
            TestConnection *c = nullptr, *s = nullptr;
            connectLocalPair(c, s);
            ASSERT_NE(s, nullptr);
            s->enableGhostSending();
            c->enableGhostReceiving();
            s->setScopeObject(scopeSource);
            clients.push_back(c);
            servers.push_back(s);
         }
      }

      /// `count` objects (a = i, b = firstB + i) ghosted to every client, checked whole.
      void ghostObjectsToAll(U32 count, U32 firstB, U32 ms)
      {
         for (U32 i = 0; i < count; i++)
            makeObject(i, firstB + i);
         for (TestConnection* s : servers)
            s->activateGhosting();
         run(ms);
         for (TestConnection* c : clients)
            ASSERT_EQ(c->getLiveGhostCount(), count);
      }

      void run(U32 ms)
      {
         for (U32 t = 0; t < ms; t += 16)
         {
            Platform::advanceTime(16);
            Sim::advanceTime(16);
            NetObject::propagateDirtyMasks();
            for (U32 i = 0; i < clients.size(); i++)
            {
               clients[i]->checkPacketSend(false);
               servers[i]->checkPacketSend(false);
            }
         }
      }

      /// Every live server object has exactly one ghost on the client, with the same numbers.
      void expectMirrored()
      {
         U32 live = 0;
         for (auto& object : objects)
         {
            if (!object)
               continue;
            live++;
            const S32 index = server->getGhostIndex(object);
            ASSERT_GE(index, 0);
            TestGhostObject* ghost = dynamic_cast<TestGhostObject*>(client->resolveGhost(index));
            ASSERT_NE(ghost, nullptr);
            EXPECT_TRUE(ghost->isGhost());
            EXPECT_EQ(ghost->getServerObject(), object.get());
            EXPECT_EQ(ghost->a, object->a);
            EXPECT_EQ(ghost->b, object->b);
         }
         U32 ghosts = 0;
         for (S32 i = 0; i < NetConnection::MaxGhostCount; i++)
            ghosts += client->resolveGhost(i) != nullptr;
         EXPECT_EQ(ghosts, live);
      }
   };
}

TEST_F(NetGhostTest, GhostAlwaysFirstThenScopedObjects)
{
   TestGhostObject* always = makeObject(7, 8, true);
   TestGhostObject* scoped[2] = { makeObject(1, 2), makeObject(3, 4) };
   const S32 updatesBefore = Con::getIntVariable("$Stats::netGhostUpdates");
   server->activateGhosting();
   run(2000);
   // Every ghost record read is counted; ghost-always objects arrive as events, outside the count.
   S32 recordsRead = 0;
   for (TestGhostObject* object : scoped)
      recordsRead +=
         S32(static_cast<TestGhostObject*>(client->resolveGhost(server->getGhostIndex(object)))->updatesRead);
   EXPECT_GT(recordsRead, 0);
   EXPECT_EQ(Con::getIntVariable("$Stats::netGhostUpdates") - updatesBefore, recordsRead);
   EXPECT_TRUE(server->isGhostingActive());
   // The ghost-always object takes the highest index.
   EXPECT_EQ(server->getGhostIndex(always), NetConnection::MaxGhostCount - 1);
   expectMirrored();
   EXPECT_EQ(client->getLiveGhostCount(), 2u); // ghost-always objects are not counted
   EXPECT_EQ(Str::toInt(Con::executef(client, "resolveGhostID", "4096")), 0);
   EXPECT_EQ(Str::toInt(Con::executef(client, "resolveGhostID", "4095")), S32(client->resolveGhost(4095)->getId()));
}

TEST_F(NetGhostTest, ChangesAndRemovalsConvergeOverALossyWire)
{
   client->setSimulatedNetParams(0.3f, 0);
   server->setSimulatedNetParams(0.3f, 0);
   TestGhostObject::smBudget = 1; // one number per update: some bits always wait
   for (U32 i = 0; i < 30; i++)
      makeObject(i, 100 + i, i % 10 == 0);
   server->activateGhosting();
   run(3000);

   U32 value = 1000;
   for (U32 round = 0; round < 40; round++)
   {
      for (U32 i = round % 3; i < objects.size(); i += 3)
         if (TestGhostObject* object = objects[i].get())
         {
            object->setA(value++);
            if (round % 2)
               object->setB(value++);
         }
      if (round % 8 == 7 && round < objects.size() && objects[round].get())
         objects[round]->deleteObject();
      if (round % 10 == 5)
      {
         makeObject(value, value + 1);
         value += 2;
      }
      run(200);
   }
   server->setSimulatedNetParams(0, 0);
   client->setSimulatedNetParams(0, 0);
   run(5000);
   expectMirrored();
   EXPECT_TRUE(client->errors.empty());
   EXPECT_TRUE(server->errors.empty());
}

TEST_F(NetGhostTest, ScopedAndRemovedBeforeSendingCostsNothing)
{
   server->activateGhosting();
   run(1000);
   TestGhostObject* object = makeObject(1, 2);
   server->objectInScope(object);
   EXPECT_EQ(server->getGhostRecordCount(), 1u);
   object->deleteObject();
   run(500);
   EXPECT_EQ(server->getGhostRecordCount(), 0u);
   EXPECT_EQ(client->getLiveGhostCount(), 0u);
}

TEST_F(NetGhostTest, EndOfGhostingDeletesEveryClientGhost)
{
   makeObject(1, 2, true);
   makeObject(3, 4);
   server->activateGhosting();
   run(1000);
   ASSERT_NE(client->resolveGhost(0), nullptr);
   server->resetGhosting();
   run(1000);
   for (S32 i = 0; i < NetConnection::MaxGhostCount; i++)
      ASSERT_EQ(client->resolveGhost(i), nullptr);
   EXPECT_EQ(server->getGhostRecordCount(), 0u);
}

TEST_F(NetGhostTest, GhostIndexBeyondTheTableIsRefused)
{
   // Ghosting active, width field 15 (18 bits), index 5000.
   U8 buffer[32] = {};
   BitStream stream(buffer, sizeof(buffer));
   stream.writeFlag(true);
   stream.writeInt(15, 4);
   stream.writeFlag(true);
   stream.writeInt(5000, 18);
   stream.writeFlag(false);
   BitStream in(buffer, sizeof(buffer));
   NetConnection::clearLastError();
   client->ghostReadPacket(&in);
   EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.");
   NetConnection::clearLastError();
}

TEST_F(NetGhostTest, ScriptTestObjects)
{
   CapturedOutput lines;
   SimObject* hello = dynamic_cast<SimObject*>(ConsoleObject::create("SimpleNetObject"));
   ASSERT_NE(hello, nullptr);
   ASSERT_TRUE(hello->registerObject());
   Sim::getRootGroup()->addObject(hello);
   server->activateGhosting();
   run(1000);
   EXPECT_TRUE(lines.contains("Got message: Hello World!"));

   Con::executef(hello, "setMessage", "changed");
   run(500);
   EXPECT_TRUE(lines.contains("Got message: changed"));

   Con::executef("msg", client->getIdString(), "ping there");
   run(500);
   EXPECT_TRUE(lines.contains(std::string("RMSG ") + std::to_string(server->getId()) + "  ping there"));

   // A peer's terminal escapes and control bytes are printed escaped, never raw.
   Con::executef(hello, "setMessage", "\x1b]0;owned\x07\x1b[2J\r");
   Con::executef("msg", client->getIdString(), "bell\x07\x1b[31mred");
   run(500);
   EXPECT_TRUE(lines.contains("Got message: \\x1B]0;owned\\x07\\x1B[2J\\x0D")) << lines.all();
   EXPECT_TRUE(lines.contains(std::string("RMSG ") + std::to_string(server->getId()) + "  bell\\x07\\x1B[31mred"));
   for (const CapturedOutput::Line& line : lines.lines())
      EXPECT_EQ(line.text.find('\x1b'), std::string::npos) << line.text;
}

TEST_F(NetGhostTest, DemoRecordingReplaysEventsAndGhosts)
{
   ScratchDirectory scratch;
   ASSERT_TRUE(scratch.createAndEnter("kavrelDemo"));
   ResourceManager::create();

   TestGhostObject* always = makeObject(1, 2, true);
   TestGhostObject* scoped = makeObject(3, 4);
   server->activateGhosting();
   run(1000);
   // Event 1 arrives, event 0's packet is lost: event 1 waits in the queue when the recording
   // starts, so the playback has it only from the demo header.
   gReceived.clear();
   for (U32 i = 0; i < 2; i++)
   {
      server->setSimulatedNetParams(i == 0 ? 1.0f : 0.0f, 0);
      TestOrderedEvent* event = new TestOrderedEvent;
      event->value = i;
      server->postNetEvent(event);
      Platform::advanceTime(200);
      server->checkPacketSend(false);
   }
   ASSERT_TRUE(gReceived.empty());
   client->setPeerVersion(12);
   ASSERT_TRUE(client->startDemoRecord("demos/demo.rec"));
   for (U32 i = 2; i < 10; i++)
   {
      TestOrderedEvent* event = new TestOrderedEvent;
      event->value = i;
      server->postNetEvent(event);
   }
   scoped->setA(30);
   always->setB(20);
   run(1500);
   client->stopRecording();
   ASSERT_EQ(gReceived.size(), 10u);
   // The lost packet left the loss ratio at 0. The playing side takes the header's: made 0.25 here
   // (after the version, the header's size, 153 bytes of protocol state and the F32 round trip).
   EXPECT_EQ(client->getPacketLoss(), 0.0f);
   std::string demo = ScratchDirectory::readFile("demos/demo.rec");
   const F32 recordedLoss = 0.25f;
   ASSERT_GT(demo.size(), 169u);
   demo.replace(8 + 153 + 4, 4, reinterpret_cast<const char*>(&recordedLoss), 4);
   ScratchDirectory::writeFile("demos/demo.rec", demo);

   gReceived.clear();
   TestConnection::calls.clear();
   TestConnection* player = new TestConnection;
   ASSERT_TRUE(player->registerObject());
   player->setIsConnectionToServer();
   player->enableGhostReceiving();
   ASSERT_TRUE(player->replayDemoRecord("demos/demo.rec"));
   EXPECT_EQ(player->getPeerVersion(), 12u);
   EXPECT_EQ(player->getPacketLoss(), 0.25f);
   EXPECT_STREQ(Con::executef(player, "getPacketLoss"), "25");
   // The ghosts as they were when the recording started.
   TestGhostObject* replayedAlways =
      dynamic_cast<TestGhostObject*>(player->resolveGhost(NetConnection::MaxGhostCount - 1));
   ASSERT_NE(replayedAlways, nullptr);
   EXPECT_EQ(replayedAlways->b, 2u);
   SimObjectPtr<TestGhostObject> watched = replayedAlways;
   SimObjectPtr<TestConnection> playing = player;
   U32 blocks = 0;
   while (playing && blocks < 10000)
   {
      if (watched)
      {
         EXPECT_LE(watched->b, 20u);
      }
      playing->processNextBlock();
      blocks++;
   }
   EXPECT_EQ(playing.get(), nullptr);
   EXPECT_GT(blocks, 10u);
   ASSERT_EQ(gReceived.size(), 10u);
   for (U32 i = 0; i < 10; i++)
      EXPECT_EQ(gReceived[i].value, i);
   EXPECT_TRUE(std::find_if(TestConnection::calls.begin(), TestConnection::calls.end(),
                            [](const std::string& c)
                            { return c.rfind("error", 0) == 0; }) == TestConnection::calls.end());

   ResourceManager::destroy();
   EXPECT_TRUE(scratch.leave());
   scratch.remove();
}

TEST_F(NetGhostTest, DemoBlocksTheFormatCannotHoldEndTheRecording)
{
   ScratchDirectory scratch;
   ASSERT_TRUE(scratch.createAndEnter("kavrelDemo"));
   ResourceManager::create();
   CapturedOutput lines;
   for (auto [type, size] : { std::pair<U32, U32>{ 20, 0 }, std::pair<U32, U32>{ 2, 5000 } })
   {
      ASSERT_TRUE(client->startDemoRecord("demos/bad.rec"));
      std::vector<U8> data(size);
      client->recordBlock(type, size, data.data());
      EXPECT_FALSE(client->isRecording());
   }
   EXPECT_EQ(lines.all().find("recordBlock"), std::string::npos) << lines.all();
   ResourceManager::destroy();
   EXPECT_TRUE(scratch.leave());
   scratch.remove();
}

TEST_F(NetGhostTest, GhostRecordsGrowWithTheGhostsInScope)
{
   TestGhostObject* always = makeObject(7, 8, true);
   server->activateGhosting();
   run(500);
   // A client with little in scope costs little: records are made as ghosts come into scope.
   const U32 small = server->getGhostRecordCapacity();
   EXPECT_GE(small, server->getGhostRecordCount());
   EXPECT_LE(small, 128u);

   std::vector<TestGhostObject*> scoped;
   for (U32 i = 0; i < 150; i++)
      scoped.push_back(makeObject(i, i * 3));
   run(20000);
   EXPECT_GE(server->getGhostRecordCapacity(), 151u);
   EXPECT_LE(server->getGhostRecordCapacity(), 256u);
   expectMirrored();

   // Indices stay unique; the ghost-always object keeps the highest, the rest count from 0.
   std::vector<bool> seen(NetConnection::MaxGhostCount, false);
   EXPECT_EQ(server->getGhostIndex(always), NetConnection::MaxGhostCount - 1);
   for (TestGhostObject* object : scoped)
   {
      const S32 index = server->getGhostIndex(object);
      ASSERT_GE(index, 0);
      ASSERT_LT(index, 150);
      EXPECT_FALSE(seen[index]) << index;
      seen[index] = true;
      EXPECT_EQ(server->resolveObjectFromGhostIndex(index), object);
   }

   // Out of scope and back: freed records are reused, not added to.
   const U32 grown = server->getGhostRecordCapacity();
   for (TestGhostObject* object : scoped)
      object->deleteObject();
   run(3000);
   for (U32 i = 0; i < 150; i++)
      makeObject(i + 1, i);
   run(20000);
   EXPECT_EQ(server->getGhostRecordCapacity(), grown);
   expectMirrored();
}

TEST_F(NetGhostTest, ClientsLeavingInAnyOrderLeaveTheOthersGhostsWhole)
{
   // Four more clients of the same objects; each object then has a record per connection, and the
   // ones that leave take theirs from the first, the middle and the last of them.
   ASSERT_NO_FATAL_FAILURE(addClients(4));
   ASSERT_NO_FATAL_FAILURE(ghostObjectsToAll(12, 50, 2000));

   // The second pair goes (its records are in the middle), then the last, then the first extra.
   U32 removed = 3;
   for (U32 leaving : { 1u, 3u, 1u })
   {
      servers[leaving]->deleteObject();
      clients[leaving]->deleteObject();
      servers.erase(servers.begin() + leaving);
      clients.erase(clients.begin() + leaving);
      U32 value = 500 + leaving;
      for (auto& object : objects)
         if (object)
         {
            object->setA(value++);
            object->setB(value++);
         }
      objects[removed++]->deleteObject();
      makeObject(value, value + 1);
      run(2000);
   }

   ASSERT_EQ(servers.size(), 2u);
   for (U32 i = 0; i < servers.size(); i++)
   {
      U32 live = 0;
      for (auto& object : objects)
      {
         if (!object)
            continue;
         live++;
         const S32 index = servers[i]->getGhostIndex(object);
         ASSERT_GE(index, 0);
         const TestGhostObject* ghost = dynamic_cast<TestGhostObject*>(clients[i]->resolveGhost(index));
         ASSERT_NE(ghost, nullptr);
         EXPECT_EQ(ghost->a, object->a);
         EXPECT_EQ(ghost->b, object->b);
      }
      EXPECT_EQ(clients[i]->getLiveGhostCount(), live);
      EXPECT_EQ(servers[i]->getGhostRecordCount(), live);
   }
   // The fixture's own pair is the first, still here; the fourth extra one is deleted here.
   servers[1]->deleteObject();
   clients[1]->deleteObject();
}

TEST_F(NetGhostTest, EachRecordGetsTheBitsMarkedSinceTheLastStepWhetherFewOrManyObjectsChanged)
{
   // Three clients of 40 objects. A change of one object and a change of every object are handed
   // to the records by different walks (the second connection by connection); each connection's
   // record must get exactly the bits marked, and bits cleared from object 7 after the hand-out and
   // before any send leave its records as clearing a mask does.
   ASSERT_NO_FATAL_FAILURE(addClients(2));
   ASSERT_NO_FATAL_FAILURE(ghostObjectsToAll(40, 100, 3000));

   const U32 A = TestGhostObject::ABit, B = TestGhostObject::BBit;
   struct Case
   {
      const char* name;
      bool every;
      bool setA, setB;
      U32 cleared;
      U32 expected;
      U32 clearedAfter; ///< cleared from object 7 after the hand-out
      U32 seven;        ///< what object 7's records then carry
   };
   // A record whose mask equals the bits cleared leaves the update range; any other loses them.
   const Case cases[] = {
      { "one object, A then B", false, true, true, 0, A | B, 0, A | B },
      { "one object, B", false, false, true, 0, B, 0, B },
      { "one object, A and B, A cleared", false, true, true, A, B, 0, B },
      { "one object, A, A cleared after the hand-out", false, true, false, 0, A, A, 0 },
      { "every object, A then B", true, true, true, 0, A | B, 0, A | B },
      { "every object, A", true, true, false, 0, A, 0, A },
      { "every object, A and B, B cleared", true, true, true, B, A, 0, A },
      { "every object, A, A cleared from one after the hand-out", true, true, false, 0, A, A, 0 },
      { "every object, A and B, A cleared from one after the hand-out", true, true, true, 0, A | B, A, B },
   };
   U32 value = 1000;
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      for (auto& object : objects)
         object->masksPacked.clear();
      for (U32 i = 0; i < objects.size(); i++)
      {
         if (!c.every && i != 7)
            continue;
         if (c.setA)
            objects[i]->setA(value++);
         if (c.setB)
            objects[i]->setB(value++);
         if (c.cleared)
            objects[i]->clearMaskBits(c.cleared);
      }
      if (c.clearedAfter)
      {
         NetObject::propagateDirtyMasks();
         objects[7]->clearMaskBits(c.clearedAfter);
      }
      run(2000);
      for (U32 i = 0; i < objects.size(); i++)
      {
         const U32 mask = i == 7 ? c.seven : c.expected;
         const bool sent = (c.every || i == 7) && mask;
         EXPECT_EQ(objects[i]->masksPacked, sent ? std::vector<U32>(3, mask) : std::vector<U32>()) << "object " << i;
      }
      for (U32 k = 0; k < servers.size(); k++)
         for (U32 i = 0; i < objects.size(); i++)
         {
            const TestGhostObject* object = objects[i];
            const TestGhostObject* ghost =
               dynamic_cast<TestGhostObject*>(clients[k]->resolveGhost(servers[k]->getGhostIndex(objects[i])));
            ASSERT_NE(ghost, nullptr);
            // A cleared bit is not sent: its ghost keeps the number it had.
            const U32 cleared = c.cleared | (i == 7 ? c.clearedAfter : 0);
            if (!(cleared & A))
            {
               EXPECT_EQ(ghost->a, object->a);
            }
            if (!(cleared & B))
            {
               EXPECT_EQ(ghost->b, object->b);
            }
         }
      // Put the ghosts level again for the next case.
      for (auto& object : objects)
         object->markDirty(A | B);
      run(2000);
   }
   for (U32 i = 1; i < servers.size(); i++)
   {
      servers[i]->deleteObject();
      clients[i]->deleteObject();
   }
}

TEST_F(NetGhostTest, ObjectsMadeAlwaysInScopeReachClientsStillLoadingAndThoseThatHaveThemScoped)
{
   Sim::getClientGroup()->addObject(server);
   makeObject(1, 2, true);
   server->activateGhosting();
   // Made while the client has not yet read its ghost-always objects: one always in scope by its
   // class, one made so after it was added.
   makeObject(3, 4, true);
   makeObject(5, 6)->setScopeAlways();
   ASSERT_FALSE(server->isGhostingActive());
   run(2000);
   ASSERT_TRUE(server->isGhostingActive());
   expectMirrored();

   // Ghosted as a scoped object, then made always in scope and changed: the client keeps it.
   TestGhostObject* scoped = makeObject(7, 8);
   run(1000);
   scoped->setScopeAlways();
   scoped->setA(9);
   run(1000);
   expectMirrored();
}

TEST_F(NetGhostTest, ClientLeavingWithNothingInFlightRightAfterEveryObjectChangedTakesOnlyItsOwnRecords)
{
   ASSERT_NO_FATAL_FAILURE(addClients(2));
   ASSERT_NO_FATAL_FAILURE(ghostObjectsToAll(12, 50, 2000));
   // Every object changes and the changes reach the records; the leaving client then acknowledges
   // all its server end sent, so that no packet of it is left to settle when it goes.
   U32 value = 500;
   for (auto& object : objects)
      object->setA(value++);
   NetObject::propagateDirtyMasks();
   Platform::advanceTime(16);
   clients[1]->checkPacketSend(true);
   servers[1]->deleteObject();
   clients[1]->deleteObject();
   servers.erase(servers.begin() + 1);
   clients.erase(clients.begin() + 1);

   // Its records gone from every object: changes and removals reach the other clients alone.
   for (auto& object : objects)
      object->setB(value++);
   objects[3]->deleteObject();
   run(2000);
   for (U32 i = 0; i < servers.size(); i++)
      for (auto& object : objects)
         if (object)
         {
            const TestGhostObject* ghost =
               dynamic_cast<TestGhostObject*>(clients[i]->resolveGhost(servers[i]->getGhostIndex(object)));
            ASSERT_NE(ghost, nullptr);
            EXPECT_EQ(ghost->a, object->a);
            EXPECT_EQ(ghost->b, object->b);
         }
   for (auto& object : objects)
      if (object)
         object->deleteObject();
   run(1000);
   EXPECT_EQ(clients[1]->getLiveGhostCount(), 0u);
   servers[1]->deleteObject();
   clients[1]->deleteObject();
}

TEST_F(NetGhostTest, ClientsComingAndGoingWhileObjectsChangeAllKeepEveryObject)
{
   // One client joined throughout and eight that join, stay 5 to 20 s and leave, again and again,
   // over a slow and lossy wire, while one of 48 objects is made, moved or deleted every 250 ms
   // and every 2 s all of them move (the two ways changes are handed to the records). Objects are
   // always in scope by their class, made so after they were added, or found by the scope query.
   SimGroup* clientGroup = Sim::getClientGroup();
   clientGroup->addObject(server);
   client->setSimulatedNetParams(0.05f, 40);
   server->setSimulatedNetParams(0.05f, 40);
   server->activateGhosting();

   U32 seed = 1;
   auto random = [&seed](U32 range)
   {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % range;
   };
   const U32 StepMs = 16, ChangeMs = 250, AllMoveMs = 2000, ObjectSlots = 48, Churners = 8;
   struct Churner
   {
      SimObjectPtr<TestConnection> client, server;
      U32 until = 0; ///< when it leaves (joined) or joins again (not)
   };
   std::vector<Churner> churners(Churners);
   std::vector<SimObjectPtr<TestGhostObject>> slots(ObjectSlots);
   U32 now = 0, value = 100;

   auto join = [&](Churner& c)
   {
      TestConnection *cl = nullptr, *sv = nullptr;
      connectLocalPair(cl, sv);
      ASSERT_NE(sv, nullptr);
      sv->enableGhostSending();
      cl->enableGhostReceiving();
      sv->setScopeObject(scopeSource);
      const S32 delay = S32(20 + random(80));
      cl->setSimulatedNetParams(0.05f, delay);
      sv->setSimulatedNetParams(0.05f, delay);
      clientGroup->addObject(sv);
      sv->activateGhosting();
      c = { cl, sv, now + 5000 + random(15001) };
   };
   auto leave = [&](Churner& c)
   {
      c.server->deleteObject();
      c.client->deleteObject();
      c.until = now + random(2000);
   };
   auto change = [&]()
   {
      SimObjectPtr<TestGhostObject>& slot = slots[random(ObjectSlots)];
      if (!slot)
      {
         const U32 kind = random(3);
         slot = makeObject(value, value + 1, kind == 0);
         value += 2;
         if (kind == 1)
            slot->setScopeAlways();
      }
      else if (random(3) == 0)
         slot->deleteObject();
      else if (random(2))
         slot->setA(value++);
      else
         slot->setB(value++);
   };
   auto step = [&](bool churning)
   {
      now += StepMs;
      if (churning)
      {
         for (Churner& c : churners)
            if (now >= c.until)
            {
               if (c.server)
                  leave(c);
               else
                  ASSERT_NO_FATAL_FAILURE(join(c));
            }
         if (now % ChangeMs < StepMs)
            change();
         if (now % AllMoveMs < StepMs)
            for (SimObjectPtr<TestGhostObject>& slot : slots)
               if (slot)
                  slot->setA(value++);
      }
      Platform::advanceTime(StepMs);
      Sim::advanceTime(StepMs);
      NetObject::propagateDirtyMasks();
      client->checkPacketSend(false);
      server->checkPacketSend(false);
      for (Churner& c : churners)
         if (c.server)
         {
            c.client->checkPacketSend(false);
            c.server->checkPacketSend(false);
         }
   };
   // Every object on the server has one ghost on the client, with the same numbers, and no other.
   auto expectWhole = [&](TestConnection* cl, TestConnection* sv, const std::string& who)
   {
      SCOPED_TRACE(who);
      U32 live = 0;
      for (const SimObjectPtr<TestGhostObject>& object : slots)
      {
         if (!object)
            continue;
         live++;
         const TestGhostObject* ghost = dynamic_cast<TestGhostObject*>(cl->resolveGhost(sv->getGhostIndex(object)));
         EXPECT_NE(ghost, nullptr) << "object " << object->getId() << " missing";
         if (ghost)
         {
            EXPECT_EQ(ghost->a, object->a);
            EXPECT_EQ(ghost->b, object->b);
         }
      }
      U32 ghosts = 0;
      for (S32 i = 0; i < NetConnection::MaxGhostCount; i++)
         ghosts += cl->resolveGhost(i) != nullptr;
      EXPECT_EQ(ghosts, live);
   };

   U32 checked = 0;
   for (U32 check = 0; check < 9; check++)
   {
      for (U32 t = 0; t < 15000; t += StepMs)
         ASSERT_NO_FATAL_FAILURE(step(true));
      // Nothing changes and nobody comes or goes: what a client lacks now it lacks for good.
      for (U32 t = 0; t < 3000; t += StepMs)
         step(false);
      SCOPED_TRACE("check " + std::to_string(check));
      expectWhole(client, server, "the client joined throughout");
      for (U32 i = 0; i < Churners; i++)
         if (churners[i].server)
         {
            EXPECT_TRUE(churners[i].server->isGhostingActive());
            expectWhole(churners[i].client, churners[i].server, "churning client " + std::to_string(i));
            checked++;
         }
   }
   // Most checks find most churning clients joined.
   EXPECT_GE(checked, 9u * Churners / 2);
   for (Churner& c : churners)
      if (c.server)
      {
         c.server->deleteObject();
         c.client->deleteObject();
      }
}
