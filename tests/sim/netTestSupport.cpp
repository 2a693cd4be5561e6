// The networking tests' environment and recording classes.
#include "sim/netTestSupport.h"

#include <gtest/gtest.h>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "support/objectSystemEnvironment.h"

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

namespace
{
   ::testing::Environment* const gSimEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectSystemEnvironment);
}
