// Sockets and addresses: address text both ways, the UDP port and TCP events against real loopback peers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gameInterface.h"
#include "platform/platformNet.h"
#include "platform/platformTimer.h"
#include "support/printedLines.h"
#include "support/scratchDirectory.h"

namespace
{
   /// Copies of every event the layer posted.
   std::vector<std::vector<U8>> gEvents;

   // Copies event.size bytes rather than sizeof(PlatformEvent): the reference shows only the
   // common header, and the payload of a packet or receive event lies behind it.
   void captureEvent(const PlatformEvent& event)
   {
      const U8* bytes = reinterpret_cast<const U8*>(&event);
      gEvents.emplace_back(bytes, bytes + event.size);
   }

   // Reads stored bytes as an event struct with no check, so the caller must know the type first.
   // The reference points into the vector's own storage and dies when gEvents is cleared.
   template <class T> const T& as(const std::vector<U8>& bytes)
   {
      return *reinterpret_cast<const T*>(bytes.data());
   }

   // The type stands in the header that the events share, so it can be read before the event's own
   // struct is known.
   U16 typeOf(const std::vector<U8>& bytes)
   {
      return as<PlatformEvent>(bytes).type;
   }

   // Opens the network layer around each test and routes what it posts into gEvents. Events appear
   // only while a test pumps Net::process, so a test first causes something, then pumps until the
   // event it expects is there.
   class NetTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         // gEvents is global and outlives a test, so the events of the test before would be found
         // by this one.
         gEvents.clear();
         ASSERT_TRUE(Net::init());
         Platform::setEventSink(captureEvent);
      }
      void TearDown() override
      {
         // The sink goes first, so nothing posted while the layer shuts down is captured.
         Platform::setEventSink(nullptr);
         Net::shutdown();
         // Closing here rather than in the tests also covers a test that an ASSERT ended early.
         for (int fd : mPeers)
            close(fd);
      }

      /// Polls until the condition holds (true) or about ten seconds of polling passed (false).
      bool pumpUntil(const std::function<bool()>& condition)
      {
         for (U32 i = 0; i < 10000; i++)
         {
            // Processing comes before the check, so a condition that one round fulfils returns
            // without any sleep.
            Net::process();
            if (condition())
               return true;
            Platform::sleep(1);
         }
         return false;
      }

      /// Index of the first event of a type (from `from` on), -1 when none.
      S32 findEvent(U16 type, U32 from = 0)
      {
         for (U32 i = from; i < gEvents.size(); i++)
            if (typeOf(gEvents[i]) == type)
               return S32(i);
         return -1;
      }

      // Index of the first TCP notice with this state for this socket, -1 when none. The tests
      // expect 0 and then 2 for a connect by host name, 1 after a failed look-up, 3 after a failed
      // connect and 4 once the other end has closed.
      S32 findNotify(U32 state, NetSocket tag)
      {
         for (U32 i = 0; i < gEvents.size(); i++)
            if (typeOf(gEvents[i]) == TcpNotifyEventType)
            {
               const TcpNotifyEvent& event = as<TcpNotifyEvent>(gEvents[i]);
               // Both must match: the two ends of a local connection live in this one process, and
               // each can have notices of its own.
               if (event.state == state && event.tag == U32(tag))
                  return S32(i);
            }
         return -1;
      }

      int udpPeer()
      {
         int fd = socket(AF_INET, SOCK_DGRAM, 0);
         // The zeroed sin_port makes bind choose a free port; tests read the number back with
         // getsockname.
         sockaddr_in local{};
         local.sin_family = AF_INET;
         local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
         bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local));
         mPeers.push_back(fd);
         return fd;
      }

      // Takes the port in host order, as Net::getPortNumber and Net::getLocalPort give it, and
      // stores it in network order.
      static sockaddr_in loopback(U16 port)
      {
         sockaddr_in address{};
         address.sin_family = AF_INET;
         address.sin_port = htons(port);
         address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
         return address;
      }

      // Descriptors made by udpPeer and closed in TearDown.
      std::vector<int> mPeers;
   };

   // The returned string is a copy, made before the local buffer goes out of scope.
   std::string toText(const NetAddress& address)
   {
      char buffer[Net::MaxAddressText];
      Net::addressToString(&address, buffer);
      return buffer;
   }
}

// Each text is parsed and printed, and the printed form is parsed again. A prefix in any case is
// accepted, no prefix means IP, and a missing port becomes 28000, so "BROADCAST" prints as
// "IP:Broadcast:28000".
TEST(NetAddressTest, TextFormsParseAndPrintBack)
{
   struct Case
   {
      const char* text;
      const char* printed; // null: the text must not parse
   };
   const std::string longHost(256, 'a');
   // The table keeps a pointer into this string, so it must stay alive and unchanged until the
   // loop is done.
   const std::string longText = "ip:" + longHost;
   const Case cases[] = {
      { "ip:broadcast:28001", "IP:Broadcast:28001" },
      { "BROADCAST", "IP:Broadcast:28000" },
      { "127.0.0.1", "IP:127.0.0.1:28000" },
      { "IP:10.1.2.3:1234", "IP:10.1.2.3:1234" },
      { "192.168.0.200:0", "IP:192.168.0.200:0" },
      { "localhost:80", "IP:127.0.0.1:80" },
      { "IPX:0102a3FF:0A0B0C0D0E0F:5000", "IPX:0102A3FF:0A0B0C0D0E0F:5000" },
      { "ipx:01020304:0a0b0c0d0e0f", "IPX:01020304:0A0B0C0D0E0F:28000" },
      { "ipx:broadcast", "IPX:00000000:FFFFFFFFFFFF:28000" },
      { "IPX:Broadcast:77", "IPX:00000000:FFFFFFFFFFFF:77" },
      { longText.c_str(), nullptr },
      { "ipx:0102:zz", nullptr },
      { "ipx:broadcast:x", nullptr },
      // The port is the decimal number after the colon; no number is 0. One beyond 16 bits would
      // name another port: such an address does not parse.
      { "1.2.3.4:70000", nullptr },
      { "1.2.3.4:65535", "IP:1.2.3.4:65535" },
      { "1.2.3.4:port", "IP:1.2.3.4:0" },
      { "1.2.3.4:", "IP:1.2.3.4:0" },
      { "1.2.3.4:12x", "IP:1.2.3.4:12" },
      { "IPX:Broadcast:65537", "IPX:00000000:FFFFFFFFFFFF:1" },
      { "ip:", nullptr },
   };
   for (const Case& test : cases)
   {
      SCOPED_TRACE(test.text);
      NetAddress address;
      bool parsed = Net::stringToAddress(test.text, &address);
      // Stops the whole test on a mismatch, because the lines below would otherwise print an
      // address that was never filled in or compare with a null text.
      ASSERT_EQ(parsed, test.printed != nullptr);
      if (!parsed)
         continue;
      EXPECT_EQ(toText(address), test.printed);
      // What is printed parses back to the same address.
      NetAddress again;
      // The printed form names the prefix and the port, so this pass no longer leans on the
      // defaults that the first one may have used.
      ASSERT_TRUE(Net::stringToAddress(test.printed, &again));
      EXPECT_TRUE(Net::sameAddress(address, again));
   }
}

// Starts from equal addresses and changes one field at a time, so each result can be laid to that
// field alone.
TEST(NetAddressTest, SameAddressLooksAtTheNodeOnlyForIpx)
{
   NetAddress a{}, b{};
   ASSERT_TRUE(Net::stringToAddress("IP:10.0.0.1:5", &a));
   b = a;
   // An IP address has no node part; a leftover byte there must not make two equal addresses
   // differ.
   b.nodeNum[3] = 9;
   EXPECT_TRUE(Net::sameAddress(a, b));
   b.port = 6;
   EXPECT_FALSE(Net::sameAddress(a, b));

   ASSERT_TRUE(Net::stringToAddress("IPX:01020304:0A0B0C0D0E0F:5", &a));
   b = a;
   EXPECT_TRUE(Net::sameAddress(a, b));
   // The last node byte was 0x0F; network, port and type still agree.
   b.nodeNum[5] = 0;
   EXPECT_FALSE(Net::sameAddress(a, b));
   b = a;
   // Network, node and port are the same here, so only the type can tell the two apart.
   b.type = Net::IPAddress;
   EXPECT_FALSE(Net::sameAddress(a, b));
}

// Sends an empty, a 2000-byte, a 5-byte and a 1500-byte datagram in that order. Only the last two
// may become events, so the reader has to get past the two it drops.
TEST_F(NetTest, UdpDatagramsBecomePacketEvents)
{
   // Port 0 lets the system choose, which keeps parallel runs apart; the real number is asked for
   // afterwards.
   ASSERT_TRUE(Net::openPort(0));
   U16 port = Net::getPortNumber();
   ASSERT_NE(port, 0);
   sockaddr_in target = loopback(port);
   int peer = udpPeer();

   std::vector<U8> big(2000, 7);
   std::vector<U8> full(1500);
   // The bytes count up and wrap at 256, so a shifted or shortened copy would not compare equal.
   for (U32 i = 0; i < full.size(); i++)
      full[i] = U8(i);
   // Empty and oversized datagrams are not posted and do not stop the ones behind them.
   sendto(peer, "", 0, 0, reinterpret_cast<sockaddr*>(&target), sizeof(target));
   sendto(peer, big.data(), big.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof(target));
   sendto(peer, "hello", 5, 0, reinterpret_cast<sockaddr*>(&target), sizeof(target));
   sendto(peer, full.data(), full.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof(target));

   ASSERT_TRUE(pumpUntil([] { return gEvents.size() >= 2; }));
   // The wait accepts two or more events; this line is what catches a dropped datagram that was
   // posted after all.
   ASSERT_EQ(gEvents.size(), 2u);
   const PacketEvent& first = as<PacketEvent>(gEvents[0]);
   EXPECT_EQ(first.type, PacketEventType);
   // The size covers the whole event: 5 bytes of data behind 20 bytes of header and address. The
   // full datagram below gives 1500 + 20 = 1520 in the same way.
   EXPECT_EQ(first.size, 25);
   EXPECT_EQ(std::memcmp(first.data, "hello", 5), 0);

   sockaddr_in peerAddress{};
   socklen_t size = sizeof(peerAddress);
   // The peer was bound to port 0, so its real port, which the event must name as the source, is
   // known only to the system.
   getsockname(peer, reinterpret_cast<sockaddr*>(&peerAddress), &size);
   EXPECT_EQ(first.sourceAddress.type, Net::IPAddress);
   EXPECT_EQ(first.sourceAddress.port, ntohs(peerAddress.sin_port));
   const U8 loop[4] = { 127, 0, 0, 1 };
   EXPECT_EQ(std::memcmp(first.sourceAddress.netNum, loop, 4), 0);

   const PacketEvent& second = as<PacketEvent>(gEvents[1]);
   EXPECT_EQ(second.size, 1520);
   EXPECT_EQ(std::memcmp(second.data, full.data(), 1500), 0);
}

// Covers what leaves through the open port, what comes back to it from itself, and the two
// refusals: an address of the wrong kind and a closed port.
TEST_F(NetTest, SendtoReachesThePeerAndOwnEchoIsSkipped)
{
   ASSERT_TRUE(Net::openPort(0));
   int peer = udpPeer();
   sockaddr_in peerAddress{};
   socklen_t size = sizeof(peerAddress);
   getsockname(peer, reinterpret_cast<sockaddr*>(&peerAddress), &size);

   // The braces zero the two middle bytes, so setting the first and the last gives 127.0.0.1.
   NetAddress to{};
   to.type = Net::IPAddress;
   to.netNum[0] = 127;
   to.netNum[3] = 1;
   to.port = ntohs(peerAddress.sin_port);
   EXPECT_EQ(Net::sendto(&to, reinterpret_cast<const U8*>("ping"), 4), Net::NoError);
   char buffer[16] = {};
   // This socket blocks, so recv waits for the datagram by itself and needs no pumping. The zeroed
   // buffer ends the four bytes as a string.
   EXPECT_EQ(recv(peer, buffer, sizeof(buffer), 0), 4);
   EXPECT_STREQ(buffer, "ping");

   // What the program sends to itself from 127.0.0.1 is its own echo; a marker from the peer
   // behind it shows that the echo was read and dropped.
   to.port = Net::getPortNumber();
   // The echo goes out before the marker. Were it posted, it would be the first event, and the
   // comparison with "mark" would fail even if the wait ended after one event.
   EXPECT_EQ(Net::sendto(&to, reinterpret_cast<const U8*>("echo"), 4), Net::NoError);
   sockaddr_in target = loopback(Net::getPortNumber());
   sendto(peer, "mark", 4, 0, reinterpret_cast<sockaddr*>(&target), sizeof(target));
   ASSERT_TRUE(pumpUntil([] { return !gEvents.empty(); }));
   ASSERT_EQ(gEvents.size(), 1u);
   EXPECT_EQ(std::memcmp(as<PacketEvent>(gEvents[0]).data, "mark", 4), 0);

   NetAddress ipx;
   ASSERT_TRUE(Net::stringToAddress("IPX:01020304:0A0B0C0D0E0F:5", &ipx));
   // The port is still open here, so the refusal comes from the address being IPX.
   EXPECT_NE(Net::sendto(&ipx, reinterpret_cast<const U8*>("x"), 1), Net::NoError);

   Net::closePort();
   to.port = ntohs(peerAddress.sin_port);
   // The same address took "ping" above; only the closed port makes the difference.
   EXPECT_EQ(Net::sendto(&to, reinterpret_cast<const U8*>("x"), 1), Net::UnknownError);
}

// Walks one connection through its life inside a single process: listen, connect, accept, send,
// receive and close, with both ends driven by the same pumping.
TEST_F(NetTest, TcpListenConnectSendAndClose)
{
   NetSocket listener = Net::listenTcp(0);
   ASSERT_NE(listener, InvalidSocket);
   U16 port = Net::getLocalPort(listener);
   char text[64];
   std::snprintf(text, sizeof(text), "IP:127.0.0.1:%d", port);
   NetSocket client = Net::connectTcp(text);
   ASSERT_NE(client, InvalidSocket);

   // The accept on one side and the connect notice on the other may come in either order, so the
   // wait asks for both.
   ASSERT_TRUE(pumpUntil([&] { return findEvent(TcpAcceptEventType) >= 0 && findNotify(2, client) >= 0; }));
   const TcpAcceptEvent& accepted = as<TcpAcceptEvent>(gEvents[findEvent(TcpAcceptEventType)]);
   EXPECT_EQ(accepted.portTag, U32(listener));
   EXPECT_EQ(accepted.address.netNum[0], 127);
   // The tag is copied out because the clear below frees the bytes that accepted refers to.
   NetSocket server = NetSocket(accepted.connectionTag);

   gEvents.clear();
   EXPECT_EQ(Net::sendTcp(client, reinterpret_cast<const U8*>("abc"), 3), Net::NoError);
   ASSERT_TRUE(pumpUntil([&] { return findEvent(TcpReceiveEventType) >= 0; }));
   const TcpReceiveEvent& received = as<TcpReceiveEvent>(gEvents[findEvent(TcpReceiveEventType)]);
   EXPECT_EQ(received.tag, U32(server));
   // Three bytes of data behind 8 bytes of header and tag.
   EXPECT_EQ(received.size, 11);
   EXPECT_EQ(std::memcmp(received.data, "abc", 3), 0);

   gEvents.clear();
   Net::closeTcp(client);
   // Closing the client is seen at the other end as state 4. The test still closes the accepted
   // socket itself.
   ASSERT_TRUE(pumpUntil([&] { return findNotify(4, server) >= 0; }));
   Net::closeTcp(server);
   Net::closeTcp(listener);
}

// The peer connects, sends and closes before the first pump, so the data and the end of the stream
// are both waiting when reading starts. Every byte must be posted before the disconnect.
TEST_F(NetTest, CloseAfterBufferedDataPostsEveryByteThenDisconnect)
{
   NetSocket listener = Net::listenTcp(0);
   ASSERT_NE(listener, InvalidSocket);
   int peer = socket(AF_INET, SOCK_STREAM, 0);
   sockaddr_in target = loopback(Net::getLocalPort(listener));
   // The system completes the connection from the listen queue, so this blocking call returns
   // although nothing has been accepted yet.
   ASSERT_EQ(connect(peer, reinterpret_cast<sockaddr*>(&target), sizeof(target)), 0);
   std::vector<U8> payload(3000);
   for (U32 i = 0; i < payload.size(); i++)
      payload[i] = U8(i * 7);
   ASSERT_EQ(send(peer, payload.data(), payload.size(), 0), 3000);
   close(peer);

   // The wait is for the disconnect notice, not for data: it is posted last, so by then the
   // receive events are all there.
   ASSERT_TRUE(pumpUntil([&] { return findEvent(TcpNotifyEventType) >= 0; }));
   std::vector<U8> received;
   U32 receiveEvents = 0;
   for (const std::vector<U8>& bytes : gEvents)
      if (typeOf(bytes) == TcpReceiveEventType)
      {
         const TcpReceiveEvent& event = as<TcpReceiveEvent>(bytes);
         // The pieces are joined in posting order; 3000 bytes arrive as two events, and the
         // comparison below fails on a lost, doubled or swapped piece.
         received.insert(received.end(), event.data, event.data + event.getDataSize());
         receiveEvents++;
      }
   EXPECT_EQ(receiveEvents, 2u);
   EXPECT_EQ(received, payload);
   // An ASSERT, since the next line reads the same bytes as a TcpNotifyEvent.
   ASSERT_EQ(typeOf(gEvents.back()), TcpNotifyEventType);
   EXPECT_EQ(as<TcpNotifyEvent>(gEvents.back()).state, 4u);
   Net::closeTcp(NetSocket(as<TcpAcceptEvent>(gEvents[0]).connectionTag));
   Net::closeTcp(listener);
}

// A connect by name returns a socket at once, and the result of the look-up follows as a notice,
// good or bad.
TEST_F(NetTest, HostNamesAreLookedUpWithoutBlockingTheCall)
{
   NetSocket listener = Net::listenTcp(0);
   ASSERT_NE(listener, InvalidSocket);
   char text[64];
   std::snprintf(text, sizeof(text), "localhost:%d", Net::getLocalPort(listener));
   NetSocket client = Net::connectTcp(text);
   ASSERT_NE(client, InvalidSocket);
   ASSERT_TRUE(pumpUntil([&] { return findNotify(2, client) >= 0; }));
   // Checked apart from the order below: a missing notice gives -1, which would pass as "earlier
   // than 2".
   EXPECT_GE(findNotify(0, client), 0);
   EXPECT_LT(findNotify(0, client), findNotify(2, client));
   Net::closeTcp(client);

   // The top-level domain "invalid" is reserved and never resolves, so this name fails on any
   // network.
   NetSocket unknown = Net::connectTcp("no-such-host.invalid:80");
   ASSERT_NE(unknown, InvalidSocket);
   ASSERT_TRUE(pumpUntil([&] { return findNotify(1, unknown) >= 0; }));
   Net::closeTcp(unknown);

   // A look-up closed before it finishes reports nothing.
   gEvents.clear();
   NetSocket abandoned = Net::connectTcp("localhost:1");
   Net::closeTcp(abandoned);
   // An absence cannot be waited for, so the look-up gets 50 rounds of about a millisecond each to
   // show itself.
   for (U32 i = 0; i < 50; i++)
   {
      Net::process();
      Platform::sleep(1);
   }
   EXPECT_EQ(findEvent(TcpNotifyEventType), -1);
   Net::closeTcp(listener);
}

// A port beyond 16 bits opens nothing (cut short it would open another); a listen that cannot bind
// is refused without "Connect error", which only the request for accept notices prints.
TEST_F(NetTest, FailedOpensPrintOnlyTheirOwnMessages)
{
   PrintedLines printed;
   // Cut to 16 bits, 70000 would be port 4464.
   EXPECT_FALSE(Net::openPort(70000));
   EXPECT_EQ(Net::getPortNumber(), 0);
   EXPECT_EQ(printed.count(), 1u);
   EXPECT_TRUE(printed.containsText("Unable to initialize UDP - error 5"))
      << (printed.count() ? printed.texts()[0] : "");

   NetSocket first = Net::listenTcp(0);
   ASSERT_NE(first, InvalidSocket);
   printed.clear();
   // The first listener still holds this port, so the second bind has to fail.
   EXPECT_EQ(Net::listenTcp(Net::getLocalPort(first)), InvalidSocket);
   // Compares the whole list, which shows both that this line was printed and that no other was.
   EXPECT_EQ(printed.texts(), std::vector<std::string>{ "Binding server port to default IP" });
   Net::closeTcp(first);
}

TEST_F(NetTest, RefusedAndFailedConnects)
{
   // 256 characters with or without the "ip:" prefix: the whole text is at most 255.
   const std::string longText(256, 'h'), longPrefixed = "ip:" + std::string(253, 'h');
   // These are refused on the spot: no socket comes back, so there is nothing to wait for or to
   // close.
   for (const char* text : { "ipx:01020304:0A0B0C0D0E0F:5", "broadcast:80", "IP:broadcast", longText.c_str(),
                             longPrefixed.c_str() })
      EXPECT_EQ(Net::connectTcp(text), InvalidSocket) << text;

   // An empty host is looked up, and the look-up fails; a port past 16 bits fails the connect. Both
   // are told as events, as any other failure is.
   const struct
   {
      const char* text;
      U32 state;
   } failing[] = { { "", 1 }, { ":80", 1 }, { "ip::80", 1 }, { "127.0.0.1:70000", 3 }, { "localhost:99999", 3 } };
   for (const auto& entry : failing)
   {
      // A closed socket's number comes back: only this case's events count.
      gEvents.clear();
      NetSocket failed = Net::connectTcp(entry.text);
      ASSERT_NE(failed, InvalidSocket) << entry.text;
      // An EXPECT lets the loop go on, so the socket is closed and the other cases still run.
      EXPECT_TRUE(pumpUntil([&] { return findNotify(entry.state, failed) >= 0; })) << entry.text;
      Net::closeTcp(failed);
   }

   // A port nobody listens on: find one by binding and closing.
   int probe = socket(AF_INET, SOCK_STREAM, 0);
   sockaddr_in address = loopback(0);
   bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
   socklen_t size = sizeof(address);
   // Overwrites address with the port that bind chose; once the probe is closed, that port refuses
   // connects.
   getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
   close(probe);
   char text[64];
   std::snprintf(text, sizeof(text), "127.0.0.1:%d", ntohs(address.sin_port));
   NetSocket client = Net::connectTcp(text);
   ASSERT_NE(client, InvalidSocket);
   ASSERT_TRUE(pumpUntil([&] { return findNotify(3, client) >= 0; }));
   // The socket still exists after the failed connect, but it has no connection to send on.
   EXPECT_EQ(Net::sendTcp(client, reinterpret_cast<const U8*>("x"), 1), Net::UnknownError);
   Net::closeTcp(client);
}

// Records one successful and one refused TCP call, then plays them back with a real port open and
// a real peer listening, so that a datagram sent during playback would be noticed.
TEST_F(NetTest, JournalRecordsTcpResultsAndPlaybackSendsNothing)
{
   // A folder of its own: a fixed file would be shared with another run of the program beside it.
   ScratchDirectory scratch;
   ASSERT_TRUE(scratch.create("kavrelNetJournal"));
   std::string path = scratch.path("netTest.journal");
   NetSocket listener = InvalidSocket;
   {
      // The block ends this object's life before the second one plays the file back.
      GameInterface game;
      game.startJournalRecording(path.c_str());
      listener = Net::listenTcp(0);
      ASSERT_NE(listener, InvalidSocket);
      EXPECT_EQ(Net::connectTcp("ipx:broadcast"), InvalidSocket);
   }
   Net::closeTcp(listener);

   // Without an open port the send below could fail for that reason alone and prove nothing about
   // playback.
   ASSERT_TRUE(Net::openPort(0));
   int peer = udpPeer();
   sockaddr_in peerAddress{};
   socklen_t size = sizeof(peerAddress);
   getsockname(peer, reinterpret_cast<sockaddr*>(&peerAddress), &size);
   {
      GameInterface game;
      game.startJournalPlayback(path.c_str(), false);
      // The recorded results come back without touching the network.
      EXPECT_EQ(Net::listenTcp(0), listener);
      // The calls repeat the order in which they were recorded: first the listen, then the refused
      // connect.
      EXPECT_EQ(Net::connectTcp("ipx:broadcast"), InvalidSocket);

      NetAddress to{};
      to.type = Net::IPAddress;
      to.netNum[0] = 127;
      to.netNum[3] = 1;
      to.port = ntohs(peerAddress.sin_port);
      EXPECT_EQ(Net::sendto(&to, reinterpret_cast<const U8*>("x"), 1), Net::NoError);
   }
   char buffer[4];
   // MSG_DONTWAIT makes an empty socket return -1 at once, where a blocking recv would hang the
   // test in the very case it hopes for.
   EXPECT_LT(recv(peer, buffer, sizeof(buffer), MSG_DONTWAIT), 0);
}
