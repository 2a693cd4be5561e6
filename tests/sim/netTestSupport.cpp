// The networking tests' environment and recording classes.
#include "sim/netTestSupport.h"

#include <gtest/gtest.h>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "platform/platformNet.h"
#include "platform/platformTimer.h"
#include "sim/netStringTable.h"
#include "support/objectSystemEnvironment.h"

// These lists are global and are not cleared by LocalPairTest, so a test that reads them has to
// empty them first.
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

NetAddress ipAddress(U8 a, U8 b, U8 c, U8 d, U16 port)
{
   NetAddress address = {};
   address.type = Net::IPAddress;
   address.netNum[0] = a;
   address.netNum[1] = b;
   address.netNum[2] = c;
   address.netNum[3] = d;
   address.port = port;
   return address;
}

void connectLocalPair(TestConnection*& client, TestConnection*& server)
{
   // A failed ASSERT leaves this helper but not its caller. The server pointer may then still be
   // null, which TearDown allows for.
   client = new TestConnection;
   ASSERT_TRUE(client->registerObject());
   client->setIsConnectionToServer();
   ASSERT_STREQ(client->connectLocal(), "");
   // connectLocal makes the other end itself and does not return it, so it is looked up by name.
   // The cast gives null if that end has another class.
   server = dynamic_cast<TestConnection*>(Sim::findObject("LocalClientConnection"));
   ASSERT_NE(server, nullptr);
}

void LocalPairTest::SetUp()
{
   // A whole burst of lines quoting peers, whatever the tests before used.
   Platform::advanceTime(Con::PeerLineBurst * Con::PeerLineIntervalMs);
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
   // Checked after the shutdown, when both connections have had their chance to release queued
   // events.
   EXPECT_EQ(EventQueueEntry::getUsedCount(), 0u);
}

void pumpPair(NetConnection* client, NetConnection* server, U32 ms)
{
   // Rounds up to whole steps: 500 ms takes 32 steps, 512 ms in all.
   for (U32 t = 0; t < ms; t += 16)
   {
      // Both clocks move by the same step before either end may send.
      Platform::advanceTime(16);
      Sim::advanceTime(16);
      client->checkPacketSend(false);
      server->checkPacketSend(false);
   }
}

namespace
{
   // The net string table too, as the program's start-up makes it after the object system.
   class SimEnvironment : public ObjectSystemEnvironment
   {
   public:
      void SetUp() override
      {
         ObjectSystemEnvironment::SetUp();
         // The table is created after the base environment and destroyed before it, in reverse
         // order.
         NetStringTable::create();
      }
      void TearDown() override
      {
         NetStringTable::destroy();
         ObjectSystemEnvironment::TearDown();
      }
   };
   ::testing::Environment* const gSimEnvironment = ::testing::AddGlobalTestEnvironment(new SimEnvironment);
}
