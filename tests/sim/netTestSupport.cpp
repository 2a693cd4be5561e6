// The networking tests' environment and recording classes.
#include "sim/netTestSupport.h"

#include <gtest/gtest.h>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/stringTable.h"
#include "platform/platformTimer.h"
#include "sim/netStringTable.h"

std::vector<Received> gReceived;
std::vector<std::pair<U32, bool>> gDelivered;
std::vector<std::string> TestConnection::calls;
const char* RefusingConnection::smReason = "";

IMPLEMENT_CO_NETEVENT_V1(TestOrderedEvent);
IMPLEMENT_CO_NETEVENT_V1(TestGuaranteedEvent);
IMPLEMENT_CO_NETEVENT_V1(TestUnguaranteedEvent);
IMPLEMENT_CO_SERVEREVENT_V1(TestServerOnlyEvent);
IMPLEMENT_CONOBJECT(TestConnection);
IMPLEMENT_CONOBJECT(RefusingConnection);

void connectLocalPair(TestConnection*& client, TestConnection*& server)
{
   client = new TestConnection;
   ASSERT_TRUE(client->registerObject());
   client->setIsConnectionToServer();
   ASSERT_STREQ(client->connectLocal(), "");
   server = dynamic_cast<TestConnection*>(Sim::findObject("LocalClientConnection"));
   ASSERT_NE(server, nullptr);
}

void LocalPairTest::SetUp()
{
   Sim::init();
   connectLocalPair(client, server);
}

void LocalPairTest::TearDown()
{
   if (client)
      client->deleteObject();
   if (server)
      server->deleteObject();
   Sim::shutdown();
   EXPECT_EQ(EventQueueEntry::getUsedCount(), 0u);
}

void pumpPair(NetConnection* client, NetConnection* server, U32 ms)
{
   for (U32 t = 0; t < ms; t += 16)
   {
      Platform::advanceTime(16);
      Sim::advanceTime(16);
      client->checkPacketSend(false);
      server->checkPacketSend(false);
   }
}

namespace
{
   // The console and object system are started once, as the program does at start-up.
   class SimEnvironment : public ::testing::Environment
   {
   public:
      void SetUp() override
      {
         StringTable::create();
         Con::init();
         Con::installHooks();
         Sim::installObjectSystem();
         NetStringTable::create();
      }
      void TearDown() override
      {
         NetStringTable::destroy();
         Sim::removeObjectSystem();
         Con::removeHooks();
         Con::shutdown();
      }
   };
   ::testing::Environment* const gSimEnvironment = ::testing::AddGlobalTestEnvironment(new SimEnvironment);
}
