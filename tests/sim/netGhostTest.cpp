// Ghosting between the two ends of a local connection, over a clean and a lossy simulated wire.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "console/objects/simSet.h"
#include "core/bitStream.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "sim/netConnection.h"
#include "sim/netTestSupport.h"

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
      NetObject* scopeSource = nullptr;
      std::vector<SimObjectPtr<TestGhostObject>> objects;

      void SetUp() override
      {
         Sim::init();
         TestGhostObject::smBudget = 2;
         client = new TestConnection;
         ASSERT_TRUE(client->registerObject());
         client->setIsConnectionToServer();
         ASSERT_STREQ(client->connectLocal(), "");
         server = dynamic_cast<TestConnection*>(Sim::findObject("LocalClientConnection"));
         ASSERT_NE(server, nullptr);
         server->enableGhostSending();
         client->enableGhostReceiving();
         scopeSource = new NetObject;
         ASSERT_TRUE(scopeSource->registerObject());
         Sim::getRootGroup()->addObject(scopeSource);
         server->setScopeObject(scopeSource);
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

      void run(U32 ms)
      {
         for (U32 t = 0; t < ms; t += 16)
         {
            Platform::advanceTime(16);
            Sim::advanceTime(16);
            NetObject::propagateDirtyMasks();
            client->checkPacketSend(false);
            server->checkPacketSend(false);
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
   makeObject(1, 2);
   makeObject(3, 4);
   server->activateGhosting();
   run(2000);
   EXPECT_TRUE(server->isGhostingActive());
   // The ghost-always object takes the highest index.
   EXPECT_EQ(server->getGhostIndex(always), NetConnection::MaxGhostCount - 1);
   expectMirrored();
   EXPECT_EQ(client->getLiveGhostCount(), 2u);   // ghost-always objects are not counted
   EXPECT_EQ(Str::toInt(Con::executef(client, "resolveGhostID", "4096")), 0);
   EXPECT_EQ(Str::toInt(Con::executef(client, "resolveGhostID", "4095")), S32(client->resolveGhost(4095)->getId()));
}

TEST_F(NetGhostTest, ChangesAndRemovalsConvergeOverALossyWire)
{
   client->setSimulatedNetParams(0.3f, 0);
   server->setSimulatedNetParams(0.3f, 0);
   TestGhostObject::smBudget = 1;   // one number per update: some bits always wait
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
   CapturedLines lines;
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
}
