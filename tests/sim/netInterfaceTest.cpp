// The connection handshake between a client and a server address, over a captured datagram wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "platform/gameInterface.h"
#include "platform/platformNet.h"
#include "platform/platformTimer.h"
#include "support/scratchDirectory.h"
#include "sim/netInterface.h"
#include "sim/netTestSupport.h"

namespace
{
   // The stranger has the client's port on a different host, so a check that compared ports alone
   // would take one for the other.
   const NetAddress serverAddress = ipAddress(10, 0, 0, 1, 28000);
   const NetAddress clientAddress = ipAddress(10, 0, 0, 2, 5000);
   const NetAddress strangerAddress = ipAddress(10, 0, 0, 3, 5000);

   struct SentDatagram
   {
      NetAddress to;
      std::vector<U8> bytes;
   };

   /// One interface plays both hosts: what is sent to the server arrives from the client's
   /// address, and the other way round.
   class WireInterface : public NetInterface
   {
   public:
      // The wire holds datagrams not yet delivered and can be emptied to simulate loss. The sent
      // list keeps the history that countSent and lastSent search, whether or not a datagram
      // arrived.
      std::deque<SentDatagram> wire;
      std::vector<SentDatagram> sent;

      // Nothing is delivered here. A reply sent while a packet is being handled joins the queue,
      // so handlers do not nest inside each other.
      bool sendto(const NetAddress* address, const U8* data, U32 size) override
      {
         SentDatagram d{ *address, std::vector<U8>(data, data + size) };
         wire.push_back(d);
         sent.push_back(d);
         return true;
      }

      // Bypasses the wire and the sent list, so a test can inject a datagram from an address of
      // its choice. The payload must fit in event.data, since the copy takes its length from d.
      void deliver(const SentDatagram& d, const NetAddress& from)
      {
         PacketEvent event;
         event.sourceAddress = from;
         memcpy(event.data, d.bytes.data(), d.bytes.size());
         // The event's size covers its header as well as the payload.
         event.size = U16(PacketEvent::HeaderSize + d.bytes.size());
         processPacketEvent(&event);
      }

      // Runs until the exchange settles. Replies queued during a delivery are handled in the same
      // call, so one pump carries a whole handshake through.
      void pump()
      {
         while (!wire.empty())
         {
            // Taken by value because pop_front destroys the queue's element before deliver reads
            // it.
            SentDatagram d = wire.front();
            wire.pop_front();
            deliver(d, Net::sameAddress(d.to, serverAddress) ? clientAddress : serverAddress);
         }
      }

      // The first byte of a datagram is compared with the type. Both hosts share one history, so
      // the count covers both directions.
      U32 countSent(U8 type) const
      {
         U32 n = 0;
         for (const SentDatagram& d : sent)
            n += !d.bytes.empty() && d.bytes[0] == type;
         return n;
      }
      // Searches backwards for the newest match. The pointer goes stale when sent grows, so copy
      // the datagram before doing anything that may send.
      const SentDatagram* lastSent(U8 type) const
      {
         for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (!it->bytes.empty() && it->bytes[0] == type)
               return &*it;
         return nullptr;
      }
   };

   class NetInterfaceTest : public ::testing::Test
   {
   protected:
      WireInterface net;
      // A SimObjectPtr turns null when its object is deleted, which is how the tests notice that
      // the interface dropped a connection.
      SimObjectPtr<TestConnection> client;

      void SetUp() override
      {
         Sim::init();
         // The call log and the received events outlive a single test, so they are emptied before
         // each one.
         TestConnection::calls.clear();
         gReceived.clear();
      }
      void TearDown() override { Sim::shutdown(); }

      // On return the first challenge request is already on the wire but unanswered. The test
      // chooses whether to pump it, lose it or replay it.
      template <class C = TestConnection> C* startClient()
      {
         C* conn = new C;
         EXPECT_TRUE(conn->registerObject());
         conn->connect(&serverAddress);
         return conn;
      }

      /// The connect request the client sent last, delivered again from another address.
      void resendLast(U8 type, const NetAddress& from)
      {
         const SentDatagram* d = net.lastSent(type);
         ASSERT_NE(d, nullptr);
         // Delivering may cause a reply to be appended to sent, which could move the element d
         // points at.
         SentDatagram copy = *d;
         net.deliver(copy, from);
      }

      // One tick of virtual time. Timeouts and resends run first, then both ends write their
      // packets, and the pump comes last so that what this tick sent arrives within it.
      void step(U32 ms)
      {
         Platform::advanceTime(ms);
         net.processConnections();
         net.processClient();
         net.processServer();
         net.pump();
      }
   };
}

TEST_F(NetInterfaceTest, HandshakeThenEvents)
{
   client = startClient();
   EXPECT_EQ(net.getPendingCount(), 1u);
   net.pump();
   ASSERT_TRUE(client->isEstablishedLive());
   EXPECT_EQ(net.getPendingCount(), 0u);
   NetConnection* server = NetConnection::lookup(&clientAddress);
   ASSERT_NE(server, nullptr);
   // Both ends live in one process and share the lookup, each filed under its peer's address: the
   // server end under the client's, the client end under the server's.
   EXPECT_EQ(NetConnection::lookup(&serverAddress), client.get());
   EXPECT_EQ(server->getConnectSequence(), client->getConnectSequence());
   EXPECT_EQ(server->getEpochSequence(), client->getConnectSequence());
   EXPECT_TRUE(client->isConnectionToServer());
   EXPECT_FALSE(server->isConnectionToServer());
   // The server is established while it handles the connect request, and the client when the
   // accept comes back, so the order is fixed.
   EXPECT_EQ(TestConnection::calls, (std::vector<std::string>{ "established server", "established client" }));
   EXPECT_EQ(net.countSent(NetInterface::ConnectChallengeRequest), 1u);
   EXPECT_EQ(net.countSent(NetInterface::ConnectRequest), 1u);
   EXPECT_EQ(net.countSent(NetInterface::ConnectAccept), 1u);

   for (U32 i = 0; i < 20; i++)
   {
      TestOrderedEvent* event = new TestOrderedEvent;
      event->value = i;
      client->postNetEvent(event);
   }
   // Takes 63 steps, or 2016 ms of virtual time, for the events to cross in both ends' regular
   // packets.
   for (U32 t = 0; t < 2000; t += 32)
      step(32);
   ASSERT_EQ(gReceived.size(), 20u);
   for (U32 i = 0; i < 20; i++)
      EXPECT_EQ(gReceived[i].value, i);

   // A connection packet from an address without a connection is dropped.
   const SentDatagram* data = nullptr;
   // A set low bit in the first byte marks a connection packet, as opposed to a handshake
   // datagram. Later matches overwrite earlier ones, so the newest is kept.
   for (const SentDatagram& d : net.sent)
      if (d.bytes[0] & 1)
         data = &d;
   ASSERT_NE(data, nullptr);
   // An unchanged receive sequence shows that the stranger's copy was not counted as the client's
   // traffic either.
   const U32 inSeq = server->getInSeq();
   SentDatagram copy = *data;
   net.deliver(copy, strangerAddress);
   EXPECT_EQ(server->getInSeq(), inSeq);
   EXPECT_EQ(gReceived.size(), 20u);
   client->deleteObject();
}

TEST_F(NetInterfaceTest, ConnectSequencesAreRandom)
{
   std::vector<U32> sequences;
   for (int i = 0; i < 8; i++)
   {
      // Each connection is deleted before its request is pumped, which must also take it off the
      // pending list, as the count below checks.
      TestConnection* conn = startClient();
      sequences.push_back(conn->getConnectSequence());
      conn->deleteObject();
   }
   EXPECT_EQ(net.getPendingCount(), 0u);
   // Sorting puts equal values side by side, so comparing neighbours finds every duplicate. Among
   // eight uniform 32-bit values a chance repeat has odds of about 1 in 150 million.
   std::sort(sequences.begin(), sequences.end());
   EXPECT_TRUE(std::adjacent_find(sequences.begin(), sequences.end()) == sequences.end());
}

TEST_F(NetInterfaceTest, RefusedChallengeIsResentFourTimesThenTimesOut)
{
   net.setAllowsConnections(false);
   client = startClient();
   U32 lastSendAt = Platform::getVirtualMilliseconds();
   U32 sends = net.countSent(NetInterface::ConnectChallengeRequest);
   // The 40 rounds cap the wait at 64 seconds of virtual time. The loop normally ends when the
   // timeout deletes the client and the pointer turns null.
   for (int i = 0; i < 40 && client; i++)
   {
      step(1600);
      const U32 now = net.countSent(NetInterface::ConnectChallengeRequest);
      if (now != sends)
      {
         // With steps of 1600 ms, a gap of at least 2500 ms means a resend can show up no earlier
         // than the second step, at 3200 ms.
         EXPECT_GE(Platform::getVirtualMilliseconds() - lastSendAt, 2500u);
         lastSendAt = Platform::getVirtualMilliseconds();
         sends = now;
      }
   }
   EXPECT_EQ(client.get(), nullptr);
   // The first send, made by startClient, plus four resends.
   EXPECT_EQ(sends, 5u);
   EXPECT_EQ(net.countSent(NetInterface::ConnectChallengeResponse), 0u);
   EXPECT_EQ(TestConnection::calls, std::vector<std::string>{ "connect timed out" });
}

TEST_F(NetInterfaceTest, ForgedOrRepeatedRequestsCreateNothing)
{
   client = startClient();
   net.pump();
   ASSERT_TRUE(client->isEstablishedLive());
   NetConnection* server = NetConnection::lookup(&clientAddress);
   const U32 accepts = net.countSent(NetInterface::ConnectAccept);

   // The digest was made for the client's address: from another one it is ignored.
   resendLast(NetInterface::ConnectRequest, strangerAddress);
   EXPECT_EQ(NetConnection::lookup(&strangerAddress), nullptr);
   EXPECT_EQ(net.countSent(NetInterface::ConnectAccept), accepts);

   // A repeat from the client is answered again and creates nothing.
   resendLast(NetInterface::ConnectRequest, clientAddress);
   // The same pointer shows that the existing connection was kept, not replaced by an equal one.
   EXPECT_EQ(NetConnection::lookup(&clientAddress), server);
   EXPECT_EQ(net.countSent(NetInterface::ConnectAccept), accepts + 1);
   client->deleteObject();
}

TEST_F(NetInterfaceTest, NewSessionOfAnAddressReplacesTheOld)
{
   client = startClient();
   net.pump();
   // Held in a SimObjectPtr so that its deletion by the server can be seen after the second
   // handshake.
   SimObjectPtr<NetConnection> oldServer = NetConnection::lookup(&clientAddress);
   ASSERT_NE(oldServer.get(), nullptr);
   // The client restarts without saying goodbye.
   client->deleteObject();
   // The new connection draws its own connect sequence. That sets a restarted client apart from a
   // repeated request, which carries the old sequence and leaves the server's connection alone.
   client = startClient();
   net.pump();
   ASSERT_TRUE(client->isEstablishedLive());
   EXPECT_EQ(oldServer.get(), nullptr);
   NetConnection* server = NetConnection::lookup(&clientAddress);
   ASSERT_NE(server, nullptr);
   EXPECT_EQ(server->getConnectSequence(), client->getConnectSequence());
   client->deleteObject();
}

TEST_F(NetInterfaceTest, ClassesThatMayNotBeCreatedGetNoAnswer)
{
   client = startClient();
   // Keeps the genuine handshake from going on. The challenge request is still in sent, from where
   // it is delivered by hand.
   net.wire.clear();
   // The client's challenge reached the server; now requests name other classes.
   SentDatagram challenge = *net.lastSent(NetInterface::ConnectChallengeRequest);
   net.deliver(challenge, clientAddress);
   const U32 sequence = client->getConnectSequence();
   U32 digest[4];
   // The interface computes the digest itself, so the requests below carry a valid one and the
   // class name is what gets them refused.
   net.computeChallengeDigest(&clientAddress, sequence, digest);
   // Among these are a class that is no connection, the connection base class and a name that is
   // not registered.
   for (const char* className : { "SimObject", "NetConnection", "NoSuchClass", "" })
   {
      SCOPED_TRACE(className);
      BitStream* stream = BitStream::getPacketStream();
      stream->writeInt(NetInterface::ConnectRequest, 8);
      stream->writeInt(sequence, 32);
      for (U32 word : digest)
         stream->writeInt(word, 32);
      stream->writeString(className);
      SentDatagram d{ serverAddress, std::vector<U8>(stream->getBuffer(), stream->getBuffer() + stream->getPosition()) };
      const size_t before = net.sent.size();
      net.deliver(d, clientAddress);
      // The server sends neither an accept nor a reject.
      EXPECT_EQ(net.sent.size(), before);
      EXPECT_EQ(NetConnection::lookup(&clientAddress), nullptr);
   }
   client->deleteObject();
}

// The scripts' test connection replaces no game connection: a peer may create it only while scripts allow it.
TEST_F(NetInterfaceTest, ScriptTestConnectionOnlyWhileAllowed)
{
   AbstractClassRep* rep = AbstractClassRep::findClassRep("SimpleNetConnection");
   ASSERT_NE(rep, nullptr);
   for (bool allowed : { false, true })
   {
      SCOPED_TRACE(allowed);
      Con::setBoolVariable("$SimpleNetConnection::allowRemote", allowed);
      // The class is created by name through its class rep, and the cast yields null if the result
      // is no NetConnection.
      NetConnection* conn = dynamic_cast<NetConnection*>(rep->create());
      ASSERT_NE(conn, nullptr);
      ASSERT_TRUE(conn->registerObject());
      conn->connect(&serverAddress);
      net.pump();
      EXPECT_EQ(conn->isEstablishedLive(), allowed);
      NetConnection* server = NetConnection::lookup(&clientAddress);
      EXPECT_EQ(server != nullptr, allowed);
      // The null test comes first because the disallowed round leaves no server connection to ask.
      EXPECT_EQ(server && server->doesGhostTo(), allowed);
      EXPECT_EQ(conn->doesGhostFrom(), allowed);
      // Both rounds use the same two addresses, so both ends are removed to let the second start
      // afresh.
      if (server)
         server->deleteObject();
      conn->deleteObject();
   }
   Con::setBoolVariable("$SimpleNetConnection::allowRemote", false);
}

TEST_F(NetInterfaceTest, RejectCarriesTheReasonOrNothing)
{
   RefusingConnection::smReason = "";
   // This refusal sends no reject, so the client hears nothing and stays alive. It is deleted by
   // hand below, otherwise the pending count at the end could not be zero.
   SimObjectPtr<RefusingConnection> quiet = startClient<RefusingConnection>();
   net.pump();
   EXPECT_EQ(net.countSent(NetInterface::ConnectReject), 0u);
   EXPECT_EQ(NetConnection::lookup(&clientAddress), nullptr);
   ASSERT_NE(quiet.get(), nullptr);
   EXPECT_FALSE(quiet->isEstablishedLive());
   quiet->deleteObject();

   RefusingConnection::smReason = "CHR_PASSWORD";
   SimObjectPtr<RefusingConnection> told = startClient<RefusingConnection>();
   net.pump();
   EXPECT_EQ(net.countSent(NetInterface::ConnectReject), 1u);
   // Receiving the reject deletes the client, so no clean-up is needed here.
   EXPECT_EQ(told.get(), nullptr);
   EXPECT_EQ(TestConnection::calls.back(), "rejected CHR_PASSWORD");
   EXPECT_EQ(net.getPendingCount(), 0u);
}

TEST_F(NetInterfaceTest, DisconnectNeedsTheSequence)
{
   client = startClient();
   net.pump();
   SimObjectPtr<NetConnection> server = NetConnection::lookup(&clientAddress);
   ASSERT_NE(server.get(), nullptr);

   // The wrong sequence has to go first, because the right one deletes the connection that both
   // rounds are aimed at.
   for (U32 sequence : { client->getConnectSequence() + 1, client->getConnectSequence() })
   {
      BitStream* stream = BitStream::getPacketStream();
      stream->writeInt(NetInterface::Disconnect, 8);
      stream->writeInt(sequence, 32);
      stream->writeString("bye");
      SentDatagram d{ serverAddress, std::vector<U8>(stream->getBuffer(), stream->getBuffer() + stream->getPosition()) };
      net.deliver(d, clientAddress);
      // True in the first round, where the sequence is one too high and the connection must
      // survive.
      if (sequence != client->getConnectSequence())
      {
         EXPECT_NE(server.get(), nullptr);
      }
   }
   EXPECT_EQ(server.get(), nullptr);
   EXPECT_EQ(TestConnection::calls.back(), "disconnect bye");

   // The client's own disconnect reaches the server the same way.
   client->sendDisconnectPacket("quit");
   // The hand-made disconnects went straight to deliver and were not entered in sent, so this
   // counts just the client's own.
   EXPECT_EQ(net.countSent(NetInterface::Disconnect), 1u);
   client->deleteObject();
}

TEST_F(NetInterfaceTest, ReasonsFromThePeerReachScriptsEscaped)
{
   // Scripts print them ("dropped: <reason>"): a line break or a terminal escape in one would forge
   // console lines or clear the operator's screen.
   client = startClient();
   net.pump();
   SimObjectPtr<NetConnection> server = NetConnection::lookup(&clientAddress);
   ASSERT_NE(server.get(), nullptr);
   BitStream* stream = BitStream::getPacketStream();
   stream->writeInt(NetInterface::Disconnect, 8);
   stream->writeInt(client->getConnectSequence(), 32);
   // Holds a line feed (0x0A) and an escape character (0x1B). The hex escape in the literal ends
   // at the bracket, which is no hex digit.
   stream->writeString("bye\nPlayer 9 joined the game.\x1b[2J");
   SentDatagram d{ serverAddress, std::vector<U8>(stream->getBuffer(), stream->getBuffer() + stream->getPosition()) };
   net.deliver(d, clientAddress);
   EXPECT_EQ(server.get(), nullptr);
   // Each control character arrives as four printable ones, a backslash, an x and two upper-case
   // hex digits. The other text is unchanged.
   EXPECT_EQ(TestConnection::calls.back(), "disconnect bye\\x0APlayer 9 joined the game.\\x1B[2J");
   client->deleteObject();
   client = nullptr;

   // The same rule in the other direction: here the server's reject carries the reason to the
   // client.
   RefusingConnection::smReason = "go\naway";
   SimObjectPtr<RefusingConnection> told = startClient<RefusingConnection>();
   net.pump();
   EXPECT_EQ(TestConnection::calls.back(), "rejected go\\x0Aaway");
   // The reason is static and would otherwise carry over into later tests.
   RefusingConnection::smReason = "";
}

TEST_F(NetInterfaceTest, SilentServerTimesOut)
{
   client = startClient();
   net.pump();
   ASSERT_TRUE(client->isEstablishedLive());
   SimObjectPtr<NetConnection> server = NetConnection::lookup(&clientAddress);
   // From here on nothing arrives anywhere.
   for (int i = 0; i < 100 && (client || server); i++)
   {
      Platform::advanceTime(1600);
      // Just the timeout pass runs, and whatever it sends is thrown away, so each end has to
      // notice the silence by itself.
      net.processConnections();
      net.wire.clear();
   }
   EXPECT_EQ(client.get(), nullptr);
   EXPECT_EQ(server.get(), nullptr);
   // One entry for each end.
   EXPECT_EQ(std::count(TestConnection::calls.begin(), TestConnection::calls.end(), "timed out"), 2);
}

TEST(NetInterfaceDigest, PasswordDigestIsMd5OfChallengePasswordChallenge)
{
   // Reference values from Python's hashlib.
   const U32 challenge[4] = { 1, 2, 3, 0xdeadbeef };
   U32 digest[4];
   // The hashed input is 16 + 6 + 16 = 38 bytes, which fits in a single 64-byte MD5 block.
   NetInterface::computePasswordDigest("secret", challenge, digest);
   EXPECT_EQ(digest[0], 0x20eb87edu);
   EXPECT_EQ(digest[1], 0x05deb74fu);
   EXPECT_EQ(digest[2], 0xaee784f5u);
   EXPECT_EQ(digest[3], 0x2f2d8ed4u);
   // Now the input is 16 + 100 + 16 = 132 bytes, so the password crosses a block boundary and the
   // hash must carry its state from block to block.
   NetInterface::computePasswordDigest(std::string(100, 'x').c_str(), challenge, digest);
   EXPECT_EQ(digest[0], 0x7939407eu);
   EXPECT_EQ(digest[3], 0xe2cb9fb4u);
}

TEST(NetInterfaceDigest, RandomWordsReplayFromTheJournal)
{
   ScratchDirectory scratch;
   ASSERT_TRUE(scratch.create("netJournal"));
   const std::string path = scratch.path("words.jrn");
   std::vector<U32> recorded, replayed;
   {
      // The inner scope ends the game's life before the scratch directory holding the journal is
      // removed.
      GameInterface game;
      game.startJournalRecording(path.c_str());
      for (int i = 0; i < 4; i++)
         recorded.push_back(NetInterface::randomWord());
      // Playback makes randomWord return the recorded words in their order instead of drawing new
      // ones.
      game.startJournalPlayback(path.c_str(), false);
      for (int i = 0; i < 4; i++)
         replayed.push_back(NetInterface::randomWord());
   }
   EXPECT_EQ(recorded, replayed);
   // Guards against a generator that returns a constant, which would pass the comparison above
   // without any journal.
   EXPECT_NE(recorded[0], recorded[1]);
   scratch.remove();
}

namespace
{
   /// Restores the connection limits a test changes.
   struct SavedLimits
   {
      // The initializers read the current limits when the object is created, so declare it before
      // changing them. The destructor puts them back even when a failed ASSERT leaves the test
      // early.
      S32 total = NetConnection::smMaxConnections;
      S32 perAddress = NetConnection::smMaxConnectionsPerAddress;
      S32 unacked = NetConnection::smMaxUnackedEvents;
      ~SavedLimits()
      {
         NetConnection::smMaxConnections = total;
         NetConnection::smMaxConnectionsPerAddress = perAddress;
         NetConnection::smMaxUnackedEvents = unacked;
      }
   };

   // Copies the bytes written so far, so the stream may be reused afterwards. The destination is
   // nominal, since deliver does not read it.
   SentDatagram datagramOf(const BitStream* stream)
   {
      return SentDatagram{ serverAddress,
                       std::vector<U8>(stream->getBuffer(), stream->getBuffer() + stream->getPosition()) };
   }

   /// A peer at `from` runs the handshake against the server side alone, as a script of datagrams;
   /// "accepted", the reject's reason, or "" when nothing came back.
   std::string openFrom(WireInterface& net, const NetAddress& from, U32 sequence)
   {
      // Forgets earlier traffic, so the replies found below belong to this handshake. Counts taken
      // by countSent start over as well.
      net.sent.clear();
      BitStream* stream = BitStream::getPacketStream();
      stream->writeInt(NetInterface::ConnectChallengeRequest, 8);
      stream->writeInt(sequence, 32);
      net.deliver(datagramOf(stream), from);
      const SentDatagram* response = net.lastSent(NetInterface::ConnectChallengeResponse);
      if (!response)
         return "";
      std::vector<U8> bytes = response->bytes;
      BitStream in(bytes.data(), S32(bytes.size()));
      // Skips the type byte and one 32-bit word to reach the four digest words, which go back to
      // the server unchanged.
      in.readInt(8);
      in.readInt(32);
      U32 digest[4];
      for (U32& word : digest)
         word = in.readInt(32);

      stream = BitStream::getPacketStream();
      stream->writeInt(NetInterface::ConnectRequest, 8);
      stream->writeInt(sequence, 32);
      for (U32 word : digest)
         stream->writeInt(word, 32);
      stream->writeString("TestConnection");
      // Lends its writeConnectRequest, so that the part after the class name is what a real client
      // would write. It is not registered or connected.
      TestConnection writer;
      writer.writeConnectRequest(stream);
      net.deliver(datagramOf(stream), from);
      // No client exists at this address, so the replies are dropped instead of being left for a
      // later pump.
      net.wire.clear();

      if (net.lastSent(NetInterface::ConnectAccept))
         return "accepted";
      const SentDatagram* reject = net.lastSent(NetInterface::ConnectReject);
      if (!reject)
         return "";
      bytes = reject->bytes;
      BitStream rejectIn(bytes.data(), S32(bytes.size()));
      rejectIn.readInt(8);
      rejectIn.readInt(32);
      char reason[256];
      rejectIn.readString(reason);
      return reason;
   }

   U32 serverConnectionCount()
   {
      U32 count = 0;
      // Walks the connection list and adds 1 for each network connection that is the server's end.
      // Client ends are left out.
      for (NetConnection* conn = NetConnection::getConnectionList(); conn; conn = conn->getNext())
         count += conn->isNetworkConnection() && !conn->isConnectionToServer();
      return count;
   }
}

TEST_F(NetInterfaceTest, ConnectionsPerAddressAndInAllAreCapped)
{
   SavedLimits saved;
   NetConnection::smMaxConnectionsPerAddress = 3;
   NetConnection::smMaxConnections = 5;
   const char* const perAddress = "Too many connections from your address.";
   const char* const full = "The server takes no more connections.";
   struct Case
   {
      NetAddress from;
      U32 sequence;
      const char* expected;
   };
   // After sequence 15, address 7 still has three connections, as 15 took the place of 11. Address
   // 8 adds two, which makes five in all, so 18 is refused as full. At 19 both limits are reached,
   // and the expected text shows that the one per address is reported first.
   const Case cases[] = {
      { ipAddress(10, 0, 0, 7, 1000), 11, "accepted" },
      { ipAddress(10, 0, 0, 7, 1001), 12, "accepted" },
      { ipAddress(10, 0, 0, 7, 1002), 13, "accepted" },
      { ipAddress(10, 0, 0, 7, 1003), 14, perAddress }, // every port of one address counts
      { ipAddress(10, 0, 0, 7, 1000), 15, "accepted" }, // a new session replaces its old one
      { ipAddress(10, 0, 0, 8, 1000), 16, "accepted" },
      { ipAddress(10, 0, 0, 8, 1001), 17, "accepted" },
      { ipAddress(10, 0, 0, 9, 1000), 18, full },
      { ipAddress(10, 0, 0, 7, 1004), 19, perAddress },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.sequence);
      EXPECT_EQ(openFrom(net, c.from, c.sequence), c.expected);
   }
   EXPECT_EQ(serverConnectionCount(), 5u);

   // A connection that goes makes room again.
   const NetAddress leaving = ipAddress(10, 0, 0, 8, 1001);
   // Leaves address 8 with one connection and the server with four, so address 9, refused above,
   // now gets the fifth place.
   NetConnection::lookup(&leaving)->deleteObject();
   EXPECT_EQ(openFrom(net, ipAddress(10, 0, 0, 9, 1000), 20), "accepted");
   EXPECT_EQ(serverConnectionCount(), 5u);
}

TEST_F(NetInterfaceTest, PeerThatLeavesEventsUnacknowledgedIsDropped)
{
   SavedLimits saved;
   NetConnection::smMaxUnackedEvents = 40;
   client = startClient();
   net.pump();
   ASSERT_TRUE(client->isEstablishedLive());
   SimObjectPtr<NetConnection> server = NetConnection::lookup(&clientAddress);
   ASSERT_NE(server.get(), nullptr);

   // The client hears nothing from here on, so it acknowledges nothing; it keeps talking.
   U32 posted = 0;
   for (U32 i = 0; i < 100; i++)
   {
      TestOrderedEvent* event = new TestOrderedEvent;
      event->value = i;
      // postNetEvent reports whether it took the event, so posted counts the accepted ones. With a
      // limit of 40, the remaining 60 are refused.
      posted += server->postNetEvent(event);
      Platform::advanceTime(32);
      net.processServer();
      net.processClient();
      // Collects what is bound for the server and lets the rest be lost. The separate list is
      // needed because deliver may push replies onto the wire, where the next round filters them.
      std::deque<SentDatagram> toServer;
      for (const SentDatagram& d : net.wire)
         if (Net::sameAddress(d.to, serverAddress))
            toServer.push_back(d);
      net.wire.clear();
      for (const SentDatagram& d : toServer)
         net.deliver(d, clientAddress);
   }
   EXPECT_EQ(posted, 40u);
   // The overflow merely marks the connection. It outlasts the loop because processConnections,
   // which does the dropping, is not called there.
   ASSERT_NE(server.get(), nullptr);
   EXPECT_TRUE(server->hasEventOverflow());
   EXPECT_EQ(server->getUnackedEventCount(), 40u);

   Platform::advanceTime(1600);
   net.processConnections();
   EXPECT_EQ(server.get(), nullptr);
   EXPECT_NE(std::find(TestConnection::calls.begin(), TestConnection::calls.end(), "timed out"),
             TestConnection::calls.end());
   // The client may be gone as well by now, since the same processConnections pass covers it.
   if (client)
      client->deleteObject();
}
