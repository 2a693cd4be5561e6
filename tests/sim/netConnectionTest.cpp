// Two connections of one process joined locally, over a lossy and delaying simulated wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "math/mRandomGenerator.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "sim/netConnection.h"
#include "sim/netTestSupport.h"
#include "sim/pathManager.h"
#include "support/capturedOutput.h"
#include "support/platformRandom.h"

namespace
{
   class NetConnectionTest : public ::testing::Test
   {
   protected:
      TestConnection* client = nullptr;
      TestConnection* server = nullptr;

      void SetUp() override
      {
         Sim::init();
         gReceived.clear();
         gDelivered.clear();
         connectLocalPair(client, server);
         ASSERT_NE(server, nullptr);
      }
      void TearDown() override
      {
         if (server)
            server->deleteObject();
         if (client)
            client->deleteObject();
         Sim::shutdown();
         EXPECT_EQ(EventQueueEntry::getUsedCount(), 0u);
      }

      /// Runs both ends for a while, 16 ms a step.
      void run(U32 ms)
      {
         for (U32 t = 0; t < ms; t += 16)
         {
            Platform::advanceTime(16);
            Sim::advanceTime(16);
            client->checkPacketSend(false);
            server->checkPacketSend(false);
         }
      }

      template <class E> void post(NetConnection* conn, U32 value)
      {
         E* event = new E;
         event->value = value;
         EXPECT_TRUE(conn->postNetEvent(event));
      }

      std::vector<U32> received(U32 kind) const
      {
         std::vector<U32> values;
         for (const Received& r : gReceived)
            if (r.kind == kind)
               values.push_back(r.value);
         return values;
      }
   };
}

TEST_F(NetConnectionTest, EventsOverLossyDelayedWire)
{
   client->setSimulatedNetParams(0.3f, 40);
   server->setSimulatedNetParams(0.3f, 0);
   const U32 count = 400;
   for (U32 i = 0; i < count; i++)
   {
      post<TestOrderedEvent>(client, i);
      post<TestGuaranteedEvent>(client, 1000 + i);
      post<TestUnguaranteedEvent>(client, 2000 + i);
      if (i % 40 == 39)
         run(200);
   }
   run(30000);

   std::vector<U32> ordered = received(NetEvent::GuaranteedOrdered);
   ASSERT_EQ(ordered.size(), count);
   for (U32 i = 0; i < count; i++)
      ASSERT_EQ(ordered[i], i);

   std::vector<U32> guaranteed = received(NetEvent::Guaranteed);
   std::sort(guaranteed.begin(), guaranteed.end());
   ASSERT_EQ(guaranteed.size(), count);
   for (U32 i = 0; i < count; i++)
      ASSERT_EQ(guaranteed[i], 1000 + i);

   // Unguaranteed ones arrive at most once; about a third are lost, and each loss is told.
   std::vector<U32> unguaranteed = received(NetEvent::Unguaranteed);
   std::sort(unguaranteed.begin(), unguaranteed.end());
   EXPECT_TRUE(std::adjacent_find(unguaranteed.begin(), unguaranteed.end()) == unguaranteed.end());
   EXPECT_LT(unguaranteed.size(), count * 9 / 10);
   EXPECT_GT(unguaranteed.size(), count / 3);
   U32 toldLost = 0, toldDelivered = 0;
   for (auto& d : gDelivered)
      if (d.first >= 2000)
         (d.second ? toldDelivered : toldLost)++;
   EXPECT_EQ(toldDelivered, unguaranteed.size());
   EXPECT_EQ(toldLost + toldDelivered, count);

   for (const Received& r : gReceived)
      ASSERT_EQ(r.origin, server->getId());
   EXPECT_TRUE(server->errors.empty());
   // Lost packets leave the loss ratio where it started: only a demo header sets it.
   EXPECT_EQ(client->getPacketLoss(), 0.0f);
   EXPECT_EQ(server->getPacketLoss(), 0.0f);
}

// Simulated loss draws once from the platform's generator for each packet sent, and drops the
// packet when the draw is below the ratio.
TEST_F(NetConnectionTest, SimulatedLossDrawsFromThePlatformGenerator)
{
   client->setSimulatedNetParams(0.5f, 0);
   const U32 sends = 12;
   std::vector<bool> arrived;
   const F32 before = Platform::getRandom();
   for (U32 i = 0; i < sends; i++)
   {
      const U32 inSeq = server->getInSeq();
      client->checkPacketSend(true);
      arrived.push_back(server->getInSeq() != inSeq);
   }
   const F32 after = Platform::getRandom();
   const std::vector<U32> starts = PlatformRandom::startsLeadingTo(before, sends + 1, after, Platform::getRandom());
   ASSERT_EQ(starts.size(), 1u);

   U32 draw = starts[0];
   for (U32 i = 0; i < sends; i++)
   {
      draw = PlatformRandom::step(draw);
      EXPECT_EQ(arrived[i], PlatformRandom::asFloat(draw) >= 0.5f) << "packet " << i;
   }
}

// The demo header holds the client's paths right after the loss ratio: 32 send records, six words
// and a byte of protocol state, F32 round trip, F32 loss ratio, then the path count and each path's
// total time, knot count and knots (x, y, z, ms to the next).
TEST_F(NetConnectionTest, DemoHeaderHoldsTheClientsPathsAfterTheLossRatio)
{
   PathManager paths(false);
   PathManager* const saved = gClientPathManager;
   gClientPathManager = &paths;
   PathManager::PathEntry* entry = new PathManager::PathEntry;
   entry->totalTime = 500;
   entry->positions.push_back(Point3F(1.0f, 2.0f, 3.0f));
   entry->msToNext.push_back(500);
   ASSERT_TRUE(paths.setPath(0, entry));
   ResizeBitStream header;
   client->writeDemoHeader(&header);
   gClientPathManager = saved;

   std::vector<U8> expected;
   auto put = [&](const void* value) { expected.insert(expected.end(), (const U8*)value, (const U8*)value + 4); };
   const F32 roundTrip = client->getRoundTripTime(), loss = client->getPacketLoss();
   const U32 count = 1, total = 500, knots = 1, ms = 500;
   const F32 x = 1.0f, y = 2.0f, z = 3.0f;
   for (const void* v : { (const void*)&roundTrip, (const void*)&loss, (const void*)&count, (const void*)&total,
                          (const void*)&knots, (const void*)&x, (const void*)&y, (const void*)&z, (const void*)&ms })
      put(v);
   const U32 protocolBytes = 32 * 4 + 6 * 4 + 1;
   ASSERT_GE(U32(header.getPosition()), protocolBytes + U32(expected.size()));
   EXPECT_EQ(std::vector<U8>(header.getBuffer() + protocolBytes, header.getBuffer() + protocolBytes + expected.size()),
             expected);
}

TEST_F(NetConnectionTest, RatesConvergeOnTheStricterLimits)
{
   // The client accepts 32 packets a second of 450 bytes, the server 10 of 200.
   NetConnection::smPacketRateToClient = 32;
   NetConnection::smPacketSize = 450;
   client->checkMaxRate();
   NetConnection::smPacketRateToClient = 10;
   NetConnection::smPacketSize = 200;
   server->checkMaxRate();
   run(2000);
   EXPECT_EQ(server->getAgreedPeriod(), 102u);
   EXPECT_EQ(server->getAgreedSize(), 200u);
   EXPECT_EQ(client->getAgreedPeriod(), 102u);
   EXPECT_EQ(client->getAgreedSize(), 200u);
}

TEST_F(NetConnectionTest, PeerDecisionBeyondOwnLimitsIsCapped)
{
   NetConnection::smPacketRateToClient = 10;
   NetConnection::smPacketSize = 200;
   server->checkMaxRate();
   struct Case
   {
      U32 period, size;
      U32 agreedPeriod, agreedSize;
   };
   for (const Case& c : { Case{ 32, 450, 102, 200 }, Case{ 300, 150, 300, 150 }, Case{ 102, 200, 102, 200 } })
   {
      U8 buffer[16] = {};
      BitStream body(buffer, sizeof(buffer));
      body.writeFlag(true);
      body.writeInt(c.period, NetConnection::RateBits);
      body.writeInt(c.size, NetConnection::RateBits);
      body.writeFlag(false);
      body.writeFlag(false); // no events
      body.writeFlag(false);
      body.setPosition(0);
      server->handlePacket(&body);
      EXPECT_EQ(server->getAgreedPeriod(), c.agreedPeriod);
      EXPECT_EQ(server->getAgreedSize(), c.agreedSize);
   }
}

TEST_F(NetConnectionTest, RatePreferencesAreClamped)
{
   struct Case
   {
      S32 rateToClient, size;
      S32 clampedRate, clampedSize;
   };
   for (const Case& c : { Case{ 0, 50, 1, 100 }, Case{ 40, 1000, 32, 450 }, Case{ 10, 200, 10, 200 } })
   {
      NetConnection::smPacketRateToClient = c.rateToClient;
      NetConnection::smPacketSize = c.size;
      client->checkMaxRate();
      EXPECT_EQ(NetConnection::smPacketRateToClient, c.clampedRate);
      EXPECT_EQ(NetConnection::smPacketSize, c.clampedSize);
   }
   // A period of 1024 ms (one packet a second) travels in 10 bits and still arrives as 1024.
   NetConnection::smPacketRateToClient = 1;
   server->checkMaxRate();
   run(3000);
   EXPECT_EQ(client->getAgreedPeriod(), 1024u);
   NetConnection::smPacketRateToClient = 10;
   NetConnection::smPacketSize = 200;
}

TEST_F(NetConnectionTest, LatenessCarriesOver)
{
   // Period 102: a send 150 ms after the last carries 48 ms, so the next may follow after 54.
   run(500);
   // Millisecond steps leave no overshoot, hence no credit, at the next send.
   for (U32 start = server->getOutSeq(), i = 0; i < 200 && server->getOutSeq() == start; i++)
   {
      Platform::advanceTime(1);
      server->checkPacketSend(false);
   }
   const U32 before = server->getOutSeq();
   Platform::advanceTime(150);
   server->checkPacketSend(false);
   EXPECT_EQ(server->getOutSeq(), before + 1);
   Platform::advanceTime(53);
   server->checkPacketSend(false);
   EXPECT_EQ(server->getOutSeq(), before + 1);
   Platform::advanceTime(1);
   server->checkPacketSend(false);
   EXPECT_EQ(server->getOutSeq(), before + 2);
}

TEST_F(NetConnectionTest, WrongDirectionAndBadClassIdsAreRefused)
{
   // A server-to-client event arriving at the server ends the packet with "Invalid Packet.".
   post<TestServerOnlyEvent>(client, 5);
   post<TestOrderedEvent>(client, 6);
   run(500);
   EXPECT_TRUE(gReceived.empty());
   ASSERT_FALSE(server->errors.empty());
   EXPECT_EQ(server->errors[0], "Invalid Packet.");

   // The right way round it is accepted.
   server->errors.clear();
   gReceived.clear();
   post<TestServerOnlyEvent>(server, 7);
   run(500);
   ASSERT_EQ(gReceived.size(), 1u);
   EXPECT_EQ(gReceived[0].value, 7u);
   EXPECT_TRUE(client->errors.empty());
}

TEST_F(NetConnectionTest, DisabledEventsAreRefused)
{
   client->setSendingEvents(false);
   TestOrderedEvent* event = new TestOrderedEvent;
   EXPECT_FALSE(client->postNetEvent(event));
   EXPECT_EQ(EventQueueEntry::getUsedCount(), 0u);
}

TEST_F(NetConnectionTest, ScriptMethods)
{
   EXPECT_STREQ(Con::executef(client, "getAddress"), "local");
   Con::executef(client, "setSimulatedNetParams", "0.5", "20");
   run(3000);
   EXPECT_STREQ(Con::executef(client, "getPacketLoss"), "0");
   EXPECT_GT(Str::toInt(Con::executef(client, "getPing")), 0);

   // A call with a surplus argument prints the method's usage.
   const char* const usages[][2] = {
      { "transmitPaths", "conn.transmitPaths();" },
      { "clearPaths", "conn.clearPaths();" },
      { "getPing", "conn.getPing()" },
      { "getPacketLoss", "conn.getPacketLoss()" },
      { "checkMaxRate", "conn.checkMaxRate()" },
      { "getAddress", "Returns the address we're connected to." },
   };
   for (const auto& u : usages)
   {
      CapturedOutput output;
      Con::executef(client, u[0], "surplus");
      EXPECT_TRUE(output.contains(std::string("usage: ") + u[1])) << output.all();
   }
}

TEST_F(NetConnectionTest, SilentPeerTimesOutAfterFifteenPings)
{
   // A server's client once it has joined, and a client's server: their pings go nowhere.
   for (bool joinedClient : { true, false })
   {
      SCOPED_TRACE(joinedClient ? "server end of a joined client" : "client end");
      TestConnection* lone = new TestConnection;
      ASSERT_TRUE(lone->registerObject());
      if (joinedClient)
      {
         lone->enableGhostSending();
         lone->activateGhosting();
         lone->handleConnectionMessage(NetConnection::ReadyForNormalGhosts, lone->getGhostEpoch(), 0);
         EXPECT_TRUE(lone->hasJoined());
      }
      else
         lone->setIsConnectionToServer();
      U32 now = Platform::getVirtualMilliseconds();
      lone->keepAlive();
      EXPECT_FALSE(lone->checkTimeout(now + 4500));
      EXPECT_EQ(lone->getOutSeq(), 0u);
      U32 pings = 0;
      bool timedOut = false;
      for (U32 step = 1; step <= 40 && !timedOut; step++)
      {
         now += 4501;
         timedOut = lone->checkTimeout(now);
         if (!timedOut)
            pings++;
      }
      EXPECT_TRUE(timedOut);
      EXPECT_EQ(pings, 15u);
      lone->deleteObject();
   }
}

TEST_F(NetConnectionTest, ClientThatHasNotJoinedTimesOutAfterTheJoinTimeout)
{
   // It finished the handshake and went silent: it holds a place only for the join time-out.
   ASSERT_EQ(Con::getIntVariable("$pref::Net::JoinTimeout"), S32(NetConnection::DefaultJoinTimeoutMs));
   TestConnection* silent = new TestConnection;
   ASSERT_TRUE(silent->registerObject());
   silent->enableGhostSending();
   silent->activateGhosting();
   EXPECT_FALSE(silent->hasJoined());
   U32 now = Platform::getVirtualMilliseconds();
   silent->keepAlive();
   // The ping sent at 4.5 s does not count as hearing from it.
   EXPECT_FALSE(silent->checkTimeout(now + 4501));
   EXPECT_FALSE(silent->checkTimeout(now + NetConnection::DefaultJoinTimeoutMs));
   EXPECT_TRUE(silent->checkTimeout(now + NetConnection::DefaultJoinTimeoutMs + 1));
   // Any packet from it starts the time again; the operator may turn the rule off.
   silent->keepAlive();
   now = Platform::getVirtualMilliseconds();
   EXPECT_FALSE(silent->checkTimeout(now + NetConnection::DefaultJoinTimeoutMs));
   Con::setIntVariable("$pref::Net::JoinTimeout", 0);
   EXPECT_FALSE(silent->checkTimeout(now + 30000));
   Con::setIntVariable("$pref::Net::JoinTimeout", NetConnection::DefaultJoinTimeoutMs);
   silent->deleteObject();
}

TEST_F(NetConnectionTest, PeersOnOneMachineAreFoundByTheirPorts)
{
   // Twenty peers at one address, a port each, and one more elsewhere with the first's port.
   NetAddress address = {};
   address.netNum[0] = 127;
   address.netNum[3] = 1;
   std::vector<NetAddress> addresses;
   std::vector<TestConnection*> peers;
   for (U32 i = 0; i <= 20; i++)
   {
      address.port = U16(28000 + 7 * (i % 20));
      if (i == 20)
         address.netNum[3] = 2;
      TestConnection* peer = new TestConnection;
      ASSERT_TRUE(peer->registerObject());
      peer->setNetAddress(&address);
      peer->setNetworkConnection(true);
      peer->setEstablished();
      addresses.push_back(address);
      peers.push_back(peer);
   }
   for (U32 i = 0; i < peers.size(); i++)
      EXPECT_EQ(NetConnection::lookup(&addresses[i]), peers[i]) << i;
   NetAddress stranger = addresses[3];
   stranger.port = 1;
   EXPECT_EQ(NetConnection::lookup(&stranger), nullptr);

   // Every other one leaves: the rest are still found, the gone ones no more.
   for (U32 i = 0; i < peers.size(); i += 2)
      peers[i]->deleteObject();
   for (U32 i = 0; i < peers.size(); i++)
      EXPECT_EQ(NetConnection::lookup(&addresses[i]), i % 2 ? peers[i] : nullptr) << i;
   for (U32 i = 1; i < peers.size(); i += 2)
      peers[i]->deleteObject();
   for (const NetAddress& gone : addresses)
      EXPECT_EQ(NetConnection::lookup(&gone), nullptr);
}
