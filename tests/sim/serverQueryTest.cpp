// Server query state machine over a captured datagram wire: outstanding limits, protocol checks, filters, bad packets and the server's answers.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "console/script/codeBlock.h"
#include "core/bitStream.h"
#include "platform/platformNet.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "sim/serverQuery.h"
#include "sim/serverQueryPackets.h"
#include "sim/netTestSupport.h"
#include "support/capturedOutput.h"

using namespace ServerQuery;

namespace
{
   // Status reports in the order they came, one "phase | text | value" string per call of the
   // function below. SetUp empties it, so indexes count from the start of a test.
   std::vector<std::string> gStatus;
}

// Scripts would define this; the test records what the query reports.
ConsoleFunction(onServerQueryStatus, void, 4, 4, "(phase, text, value)")
{
   // argv[0] is the function's own name, which is why three arguments are declared as a count of
   // four.
   gStatus.push_back(std::string(argv[1]) + " | " + argv[2] + " | " + argv[3]);
}

namespace
{
   // Must stay the address that SetUp puts in Pref::Master0: sendList uses it as the default
   // sender, and a list from another address is ignored.
   const NetAddress masterAddress = ipAddress(10, 0, 0, 9, 5000);

   // One packet as it left the query code: the type is byte 0, the key is bytes 2 to 5, and the
   // content starts at byte 6, which is the offset the tests index.
   struct Datagram
   {
      NetAddress to;
      std::vector<U8> bytes;
      U8 type() const { return bytes.empty() ? 0 : bytes[0]; }
      U32 key() const
      {
         // A packet shorter than the six header bytes gives key 0 instead of a read past its end.
         // The copy avoids an unaligned read at offset 2.
         U32 key = 0;
         if (bytes.size() >= 6)
            memcpy(&key, bytes.data() + 2, 4);
         return key;
      }
   };

   // Replaces the socket in both directions: sendto keeps what the code under test sends, and
   // deliver hands it a packet as if it had just arrived, so no real network is used.
   class QueryWire : public DemoNetInterface
   {
   public:
      std::vector<Datagram> sent;

      bool sendto(const NetAddress* address, const U8* data, U32 size) override
      {
         sent.push_back(Datagram{ *address, std::vector<U8>(data, data + size) });
         return true;
      }

      // The event's size counts its header as well as the data. The data is copied unchecked, so
      // it must fit the event's buffer; QueryPacket keeps to MaxPacketDataSize.
      void deliver(const NetAddress& from, const U8* data, U32 size)
      {
         PacketEvent event;
         event.sourceAddress = from;
         memcpy(event.data, data, size);
         event.size = U16(PacketEvent::HeaderSize + size);
         processPacketEvent(&event);
      }

      // Gives copies in sending order. The wire is never emptied by reading, so counts grow over a
      // test and earlier packets turn up again in later calls.
      std::vector<Datagram> sentOf(U8 type) const
      {
         std::vector<Datagram> out;
         for (const Datagram& d : sent)
            if (d.type() == type)
               out.push_back(d);
         return out;
      }
   };

   /// A packet written into its own buffer, delivered from an address.
   struct QueryPacket
   {
      // Must be declared before the stream: members are initialized in this order, and the stream
      // is built on this buffer.
      U8 buffer[BitStream::MaxPacketDataSize] = {};
      BitStream stream{ buffer, BitStream::MaxPacketDataSize };
      QueryPacket(U8 type, U8 flags, U32 key) { writeHeader(&stream, type, flags, key); }
      U32 size() const { return const_cast<BitStream&>(stream).getPosition(); }
   };

   class ServerQueryTest : public ::testing::Test
   {
   protected:
      QueryWire net;

      void SetUp() override
      {
         Sim::init();
         ServerQuery::reset();
         gStatus.clear();
         Con::setVariable("Pref::Master0", "1:IP:10.0.0.9:5000");
         Con::setIntVariable("$pref::Net::RegionMask", 1);
      }
      void TearDown() override
      {
         // Ends a query still running before the object system goes away. The master variable is
         // emptied too, so that no later test finds a master it did not set.
         ServerQuery::reset();
         Con::setVariable("Pref::Master0", "");
         Sim::shutdown();
      }

      // Moves both clocks by the same amount, the platform's first, so that whatever the
      // simulation runs during its advance already reads the new platform time.
      void step(U32 ms)
      {
         Platform::advanceTime(ms);
         Sim::advanceTime(ms);
      }

      void send(const NetAddress& from, QueryPacket& packet) { net.deliver(from, packet.buffer, packet.size()); }

      /// A master query with these filter values after the flags (game type, mission type, min
      /// players, max players, max bots, region, max ping, min CPU, filter flags); the list request.
      Datagram startMasterQuery(const char* gameType = "any", const char* minPlayers = "0", const char* maxBots = "16")
      {
         Con::executef("queryMasterServer", "0", gameType, "any", minPlayers, "255", maxBots, "1", "0", "0", "0");
         // Nothing is stepped before this, so the request must go out within the command itself.
         // The check is an EXPECT because ASSERT cannot be used in a function that returns a
         // value.
         std::vector<Datagram> requests = net.sentOf(MasterServerListRequest);
         EXPECT_EQ(requests.size(), 1u);
         return requests.empty() ? Datagram{} : requests.back();
      }

      /// A list packet; `claimed` is the server count it gives (the true count when negative).
      void sendList(U32 key, U8 index, U8 total, const std::vector<NetAddress>& servers,
                    const NetAddress& from = masterAddress, S32 claimed = -1)
      {
         // The content is the packet's index, the total number of packets and a 16-bit server
         // count, then the address bytes and 16-bit port of each server. The key must be that of
         // the latest request, or the list is dropped.
         QueryPacket list(MasterServerListResponse, 0, key);
         list.stream.writeInt(index, 8);
         list.stream.writeInt(total, 8);
         // Only the count is forged by `claimed`; the loop below still writes the real servers, so
         // 50 with one server makes a packet that ends too early.
         list.stream.writeInt(claimed < 0 ? U32(servers.size()) : U32(claimed), 16);
         for (const NetAddress& server : servers)
         {
            for (U8 b : server.netNum)
               list.stream.writeInt(b, 8);
            list.stream.writeInt(server.port, 16);
         }
         send(from, list);
      }

      // Answers as the pinged server: the sender is the address the ping went to and the key is
      // copied from it. The default protocol numbers and version pass all checks.
      void answerPing(const Datagram& ping, U32 protocol = 12, U32 minProtocol = 12, const char* version = "VER1")
      {
         QueryPacket answer(GamePingResponse, ShortStrings, ping.key());
         writeShortString(&answer.stream, version);
         answer.stream.writeInt(protocol, 32);
         answer.stream.writeInt(minProtocol, 32);
         answer.stream.writeInt(1520, 32);
         writeShortString(&answer.stream, "A server");
         send(ping.to, answer);
      }

      // The defaults pass the filters used in these tests; a test changes one field to make one
      // filter refuse the server.
      struct Info
      {
         const char* gameType = "Arena";
         const char* missionName = "lake.mis";
         U8 players = 3;
         U8 bots = 1;
      };

      // Answers as the queried server, with its key. Flags of 0 mean the strings go through
      // writeString, unlike the ping answer with its ShortStrings flag; the state text is a long
      // string. The fields have no tags, so their order is the format.
      void answerQuery(const Datagram& query, const Info& info)
      {
         QueryPacket answer(GameInfoResponse, 0, query.key());
         answer.stream.writeString(info.gameType);
         answer.stream.writeString("CTF");
         answer.stream.writeString(info.missionName);
         answer.stream.writeInt(1, 8);
         answer.stream.writeInt(info.players, 8);
         answer.stream.writeInt(8, 8);
         answer.stream.writeInt(info.bots, 8);
         answer.stream.writeInt(450, 16);
         answer.stream.writeString("info");
         writeLongString(&answer.stream, "state");
         send(query.to, answer);
      }

      std::vector<NetAddress> servers(U32 count)
      {
         std::vector<NetAddress> out;
         for (U32 i = 0; i < count; i++)
            out.push_back(ipAddress(10, 1, 0, U8(i + 1), 28000));
         return out;
      }
   };

   // Turns an address into text so that it can be kept and compared in a std::set.
   std::string text(const NetAddress& address)
   {
      char buffer[Net::MaxAddressText];
      Net::addressToString(&address, buffer);
      return buffer;
   }
}

TEST_F(ServerQueryTest, TenPingsAndTwoQueriesOutstandingAtMost)
{
   Datagram request = startMasterQuery();
   // This byte tells which list packet is wanted. The first request carries 255; a request for one
   // lost packet carries that packet's index (see LostListPacketIsAskedForAgainFourTimes).
   EXPECT_EQ(request.bytes[6], 255);
   sendList(request.key(), 0, 1, servers(15));

   // Every ping is answered one step after it is sent; never more than ten wait at once.
   std::set<std::string> pinged, answered;
   // How many entries of the growing ping list have been dealt with, so that each round starts at
   // the new ones.
   U32 answeredPings = 0;
   // The round limit turns a stalled query into a failed check below instead of an endless loop.
   for (U32 round = 0; round < 40 && answered.size() < 15; round++)
   {
      std::vector<Datagram> pings = net.sentOf(GamePingRequest);
      for (const Datagram& ping : pings)
         pinged.insert(text(ping.to));
      // Checked before this round's answers are given, when the most pings are waiting: those sent
      // less those answered.
      EXPECT_LE(pinged.size() - answered.size(), 10u);
      for (U32 i = answeredPings; i < pings.size(); i++)
         if (answered.insert(text(pings[i].to)).second)
            answerPing(pings[i]);
      answeredPings = U32(pings.size());
      step(1);
   }
   EXPECT_EQ(answered.size(), 15u);
   // Fifteen pings for fifteen servers: none was sent twice.
   EXPECT_EQ(net.sentOf(GamePingRequest).size(), 15u);

   step(1);
   std::vector<Datagram> queries = net.sentOf(GameInfoRequest);
   // Fifteen servers are ready to be queried, yet two queries are out. Answering one frees its
   // place, and the next step sends the third.
   ASSERT_EQ(queries.size(), 2u);
   answerQuery(queries[0], Info());
   step(1);
   EXPECT_EQ(net.sentOf(GameInfoRequest).size(), 3u);
   EXPECT_EQ(getServerList().size(), 15u);

   // Progress reaches scripts at every step, changed or not.
   const size_t before = gStatus.size();
   ASSERT_GE(before, 3u);
   step(1);
   ASSERT_EQ(gStatus.size(), before + 1);
   EXPECT_EQ(gStatus.back(), gStatus[before - 1]);
   // 0.5 + (15 queried - 14 left) / (2 x 15).
   EXPECT_EQ(gStatus.back(), "query | Querying servers: 14 left... | 0.533333");
}

TEST_F(ServerQueryTest, ProtocolAndVersionChecks)
{
   struct Case
   {
      U32 protocol, minProtocol;
      const char* version;
      const char* refusal; // null: passes
   };
   // The accepted and refused rows together put this side at protocol 12 with minimum 12: a server
   // at 11 is too old for us, and one that demands 13 finds us too old. 13 with minimum 11 passes,
   // as neither side's minimum is broken.
   const Case cases[] = {
      { 12, 12, "VER1", nullptr },
      { 13, 11, "VER1", nullptr },
      { 11, 12, "VER1", "Protocol for server IP:10.0.0.5:28000 does not meet minimum protocol." },
      { 12, 13, "VER1", "You do not meet the minimum protocol for server IP:10.0.0.5:28000." },
      { 12, 12, "VER2", "Server IP:10.0.0.5:28000 is a different version." },
   };
   for (const Case& c : cases)
   {
      // Each case starts afresh; without clearing the wire, the ping of the case before would
      // break the count of one.
      ServerQuery::reset();
      net.sent.clear();
      CapturedOutput output;
      Con::executef("querySingleServer", "IP:10.0.0.5:28000", "0");
      std::vector<Datagram> pings = net.sentOf(GamePingRequest);
      ASSERT_EQ(pings.size(), 1u);
      answerPing(pings[0], c.protocol, c.minProtocol, c.version);
      step(1);
      if (c.refusal)
      {
         EXPECT_TRUE(output.contains(c.refusal)) << output.all();
         EXPECT_EQ(getServerList().size(), 0u);
         EXPECT_TRUE(net.sentOf(GameInfoRequest).empty());
      }
      else
      {
         ASSERT_EQ(getServerList().size(), 1u) << c.protocol << " " << c.minProtocol;
         EXPECT_EQ(getServerList()[0].name, "A server");
         EXPECT_EQ(net.sentOf(GameInfoRequest).size(), 1u);
      }
   }
}

TEST_F(ServerQueryTest, InfoFiltersOfAMasterQuery)
{
   // The type is given in capitals while the servers say "Arena", so the match must ignore case.
   // At least 2 players and at most 4 bots are asked for.
   Datagram request = startMasterQuery("ARENA", "2", "4");
   const std::vector<NetAddress> list = servers(4);
   sendList(request.key(), 0, 1, list);
   // The loop runs over a copy, so packets sent in reply to an answer cannot disturb it.
   for (const Datagram& ping : net.sentOf(GamePingRequest))
      answerPing(ping);

   Info kept;
   Info otherType;
   otherType.gameType = "Puzzle";
   Info tooFew;
   tooFew.players = 1;
   Info manyBots;
   manyBots.bots = 5;
   const Info* answers[] = { &kept, &otherType, &tooFew, &manyBots };

   CapturedOutput output;
   // Runs until the last status begins with "done", for at most 20 rounds.
   for (U32 round = 0; round < 20 && !gStatus.empty() && gStatus.back().rfind("done", 0) != 0; round++)
   {
      step(1);
      // Queries from earlier rounds come up again and are answered again, so a repeated answer
      // must not change the result.
      for (const Datagram& query : net.sentOf(GameInfoRequest))
         for (U32 i = 0; i < 4; i++)
            if (Net::sameAddress(query.to, list[i]))
               answerQuery(query, *answers[i]);
   }
   EXPECT_TRUE(output.contains("Server IP:10.1.0.2:28000 filtered out by rules set. (ARENA:Puzzle)")) << output.all();
   EXPECT_TRUE(output.contains("Server IP:10.1.0.3:28000 filtered out by player count."));
   EXPECT_TRUE(output.contains("Server IP:10.1.0.4:28000 filtered out by maximum bot count."));
   ASSERT_EQ(getServerList().size(), 1u);
   const ServerInfo& info = getServerList()[0];
   // The server sent "lake.mis"; the extension is dropped on arrival.
   EXPECT_EQ(info.missionName, "lake");
   EXPECT_EQ(info.status, ServerInfo::StatusDedicated | ServerInfo::StatusResponded);
   EXPECT_EQ(info.statusString, "state");
   EXPECT_EQ(info.cpuSpeed, 450u);
   EXPECT_EQ(gStatus.back(), "done | One server found. | 1");

   // Copies the chosen list entry into the ServerInfo variables. With one server in the list,
   // index 0 works, and both 1 and -1 must be refused.
   EXPECT_TRUE(Str::toBool(Con::executef("setServerInfo", "0")));
   EXPECT_STREQ(Con::getVariable("ServerInfo::MissionName"), "lake");
   EXPECT_STREQ(Con::getVariable("ServerInfo::Address"), "IP:10.1.0.1:28000");
   EXPECT_FALSE(Str::toBool(Con::executef("setServerInfo", "1")));
   EXPECT_FALSE(Str::toBool(Con::executef("setServerInfo", "-1")));
}

TEST_F(ServerQueryTest, BadAndForeignPacketsAreRefused)
{
   Datagram request = startMasterQuery();
   CapturedOutput output;

   // A list that promises more servers than it holds, one whose index is past its total, and one
   // with another key or from another address: no pings.
   sendList(request.key(), 0, 1, servers(1), masterAddress, 50);
   sendList(request.key(), 3, 2, servers(1));
   sendList(request.key() + 1, 0, 1, servers(1));
   sendList(request.key(), 0, 1, servers(1), ipAddress(10, 0, 0, 66, 5000));
   step(1);
   EXPECT_TRUE(net.sentOf(GamePingRequest).empty());
   // Silence is handled by tries and time-outs only: nothing is printed for a bad packet.
   EXPECT_EQ(output.all(), "");

   // A good list; then a ping answer cut short, and one with a foreign key.
   sendList(request.key(), 0, 1, servers(1));
   // The good list is still accepted, so the refused ones did not end the query or use up its key.
   std::vector<Datagram> pings = net.sentOf(GamePingRequest);
   ASSERT_EQ(pings.size(), 1u);
   QueryPacket shortAnswer(GamePingResponse, ShortStrings, pings[0].key());
   // The packet stops after the version, where the two protocol numbers, another number and the
   // name should follow.
   writeShortString(&shortAnswer.stream, "VER1");
   send(pings[0].to, shortAnswer);
   EXPECT_EQ(output.all().find("Bad"), std::string::npos) << output.all();
   Datagram foreign = pings[0];
   // Flips one bit of the key. The answer still comes from the pinged address, so the key alone
   // must get it refused.
   foreign.bytes[2] ^= 1;
   answerPing(foreign);
   step(1);
   EXPECT_TRUE(getServerList().empty());
   EXPECT_TRUE(net.sentOf(GameInfoRequest).empty());
}

TEST_F(ServerQueryTest, LostListPacketIsAskedForAgainFourTimes)
{
   Datagram request = startMasterQuery();
   // Packets 0 and 2 of three arrive, which leaves index 1 missing.
   sendList(request.key(), 0, 3, servers(1));
   sendList(request.key(), 2, 3, servers(1));
   CapturedOutput output;
   // 200 steps of 30 ms make 6 seconds, enough for all the tries and the final time-out.
   for (U32 t = 0; t < 6000; t += 30)
      step(30);
   std::vector<Datagram> again = net.sentOf(MasterServerListRequest);
   ASSERT_EQ(again.size(), 5u); // the request, then packet 2 four times
   for (size_t i = 1; i < again.size(); i++)
   {
      // The wire counts packets from 0 and the message from 1, so index 1 here is packet #2 in the
      // text below.
      EXPECT_EQ(again[i].bytes[6], 1) << i;
      // A new try takes a new key, so its answer can be told from a late one to the try before.
      EXPECT_NE(again[i].key(), again[i - 1].key());
   }
   EXPECT_TRUE(output.contains("Server list packet #2 timed out.")) << output.all();
}

TEST_F(ServerQueryTest, ServerAnswersAndTheReplyLimit)
{
   Con::setVariable("Pref::Server::Name", "Alpha");
   const NetAddress client = ipAddress(10, 0, 0, 20, 6000);

   QueryPacket ping(GamePingRequest, 0, 77);
   send(client, ping);
   ASSERT_EQ(net.sentOf(GamePingResponse).size(), 1u);
   EXPECT_EQ(net.sentOf(GamePingResponse)[0].key(), 77u);

   // The flag asks the server to stay silent, so the number of ping answers must still be one
   // further down.
   QueryPacket silent(GamePingRequest, NoAnswer, 78);
   send(client, silent);
   QueryPacket stranger(GameMasterInfoRequest, 0, 79);
   send(client, stranger);
   QueryPacket fromMaster(GameMasterInfoRequest, 0, 80);
   send(masterAddress, fromMaster);
   EXPECT_EQ(net.sentOf(GamePingResponse).size(), 1u);
   // A master's info request is answered to any machine.
   ASSERT_EQ(net.sentOf(GameMasterInfoResponse).size(), 2u);
   EXPECT_EQ(net.sentOf(GameMasterInfoResponse)[0].key(), 79u);
   EXPECT_TRUE(Net::sameAddress(net.sentOf(GameMasterInfoResponse)[0].to, client));
   EXPECT_EQ(net.sentOf(GameMasterInfoResponse)[1].key(), 80u);

   // While connections are refused, a ping gets no answer at all: the count stays at one.
   net.setAllowsConnections(false);
   send(client, ping);
   EXPECT_EQ(net.sentOf(GamePingResponse).size(), 1u);
   net.setAllowsConnections(true);

   // The limiter alone: a burst per source, a steady rate after it, sources apart.
   resetReplyLimits();
   // The time is passed to allowReply directly, so no clock has to move. The value is just a base
   // for the offsets below.
   const U32 start = 1000000;
   U32 allowed = 0;
   // All 100 requests fall on the same millisecond, so nothing is refilled and only the burst
   // passes. The loop must ask more often than the burst allows, or the count would just be 100.
   for (U32 i = 0; i < 100; i++)
      allowed += allowReply(&client, start);
   EXPECT_EQ(allowed, U32(ReplyBurstPerSource));
   EXPECT_TRUE(allowReply(&masterAddress, start));
   allowed = 0;
   // The budget was used up at `start`, so one second later exactly one second's rate has come
   // back.
   for (U32 i = 0; i < 100; i++)
      allowed += allowReply(&client, start + 1000);
   EXPECT_EQ(allowed, U32(ReplyRatePerSource));

   // Every source together stays under the total rate.
   resetReplyLimits();
   allowed = 0;
   for (U32 i = 0; i < 4000; i++)
   {
      // Spreads the index over two address bytes so that no source repeats: 300 gives 10.1.44.1.
      // As each asks once, no source reaches its own limit and only the total can refuse.
      const NetAddress source = ipAddress(10, U8(i >> 8), U8(i), 1, 6000);
      allowed += allowReply(&source, start);
   }
   EXPECT_EQ(allowed, U32(ReplyRateTotal));

   // A stream forged with the client's address (another port) spends only its own budget: the
   // client behind that address is still answered, at once and later.
   resetReplyLimits();
   const NetAddress forged = ipAddress(10, 0, 0, 20, 6001);
   U32 forgedAnswers = 0;
   // Ten requests every 10 ms for 5 seconds, 5000 in all, far beyond one source's budget.
   for (U32 t = 0; t < 5000; t += 10)
      for (U32 i = 0; i < 10; i++)
         forgedAnswers += allowReply(&forged, start + t);
   // An upper bound, not an exact count: the last request comes at 4990 ms, just short of the
   // fifth full second.
   EXPECT_LE(forgedAnswers, U32(ReplyBurstPerSource + ReplyRatePerSource * 5));
   EXPECT_TRUE(allowReply(&client, start + 5000));
}

TEST_F(ServerQueryTest, InfoAnswerCarriesWhatTheScriptReturns)
{
   // The answer in short strings: game type, mission type, mission name, four U8, U16 CPU, info,
   // then the long string (U16 length and bytes) last.
   auto state = [](const Datagram& answer) {
      // Starts after the six header bytes. A short string is a length byte and its text, so 1 plus
      // that byte skips it. The checked at() throws on a packet that is too short, which fails the
      // test.
      size_t at = 6;
      for (int i = 0; i < 3; i++)
         at += 1 + answer.bytes.at(at);
      at += 4 + 2;
      at += 1 + answer.bytes.at(at);
      // The length is sent low byte first: bytes 9 and 0 stand for the nine letters of "two
      // flags".
      const size_t length = answer.bytes.at(at) | (answer.bytes.at(at + 1) << 8);
      EXPECT_EQ(answer.bytes.size(), at + 2 + length);
      return std::string(answer.bytes.begin() + at + 2, answer.bytes.end());
   };
   const NetAddress client = ipAddress(10, 0, 0, 21, 6000);
   // SetUp does not install the script engine, and this test needs it to define and call a script
   // function; it is removed again at the end.
   CodeBlock::installScriptEngine();
   {
      // Without the function the evaluation reports it missing and the text is empty.
      CapturedOutput output;
      QueryPacket query(GameInfoRequest, ShortStrings, 90);
      send(client, query);
      ASSERT_EQ(net.sentOf(GameInfoResponse).size(), 1u);
      EXPECT_EQ(state(net.sentOf(GameInfoResponse)[0]), "");
      EXPECT_TRUE(output.contains("<input> (1): Unable to find function onServerInfoQuery")) << output.all();
   }
   Con::evaluate("function onServerInfoQuery() { return \"two flags\"; }");
   QueryPacket query(GameInfoRequest, ShortStrings, 91);
   send(client, query);
   ASSERT_EQ(net.sentOf(GameInfoResponse).size(), 2u);
   // Index 1 because the wire still holds the answer to the first query.
   EXPECT_EQ(state(net.sentOf(GameInfoResponse)[1]), "two flags");
   CodeBlock::removeScriptEngine();
}

TEST_F(ServerQueryTest, RefreshAfterAFailedMasterQueryFinishes)
{
   // Replaces the address from SetUp with one the query refuses. It then finishes within the
   // command, with no step.
   Con::setVariable("Pref::Master0", "0:IP:10.0.0.9:5000");
   CapturedOutput output;
   Con::executef("queryMasterServer", "0", "any", "any", "0", "255", "16", "1", "0", "0", "0");
   EXPECT_TRUE(output.contains("Bad master server address: 0:IP:10.0.0.9:5000")) << output.all();
   EXPECT_EQ(gStatus.back(), "done | No master servers found. | 0");

   // The failed master query must leave nothing behind that stops this one from pinging, querying
   // and reaching "done".
   Con::executef("querySingleServer", "IP:10.0.0.5:28000", "0");
   std::vector<Datagram> pings = net.sentOf(GamePingRequest);
   ASSERT_EQ(pings.size(), 1u);
   answerPing(pings[0]);
   step(1);
   std::vector<Datagram> queries = net.sentOf(GameInfoRequest);
   ASSERT_EQ(queries.size(), 1u);
   answerQuery(queries[0], Info());
   step(1);
   EXPECT_EQ(gStatus.back(), "done | One server found. | 1");
   ASSERT_EQ(getServerList().size(), 1u);
   EXPECT_EQ(getServerList()[0].missionName, "lake");
}

TEST_F(ServerQueryTest, RefreshOfATextThatIsNoAddressStartsAndFinishesWithoutPinging)
{
   CapturedOutput output;
   Con::executef("querySingleServer", "ipx:nothing", "0");
   step(1);
   EXPECT_TRUE(net.sentOf(GamePingRequest).empty());
   // The whole list is compared, so any report between the start and the end would fail the test
   // as well.
   EXPECT_EQ(gStatus, (std::vector<std::string>{ "start | Refreshing server... | 0", "done | No servers found. | 1" }));
   EXPECT_EQ(output.all().find("bad address"), std::string::npos) << output.all();
}

TEST_F(ServerQueryTest, TheMasterInfoAnswerSendsTheLowByteOfEachCount)
{
   // The bytes at 8, 18 and 23 follow the two empty short strings; one id per player after them.
   Con::setVariable("Server::GameType", "");
   Con::setVariable("Server::MissionType", "");
   Con::setVariable("Pref::Server::MaxPlayers", "300");
   Con::setVariable("Server::BotCount", "99999999999");
   Con::setVariable("Server::PlayerCount", "258");
   Con::setVariable("Server::GuidList", "7\t9\t11");
   QueryPacket request(GameMasterInfoRequest, 0, 81);
   send(masterAddress, request);
   ASSERT_EQ(net.sentOf(GameMasterInfoResponse).size(), 1u);
   const std::vector<U8> bytes = net.sentOf(GameMasterInfoResponse)[0].bytes;
   // 24 bytes up to and including the player count, then two ids of 4 bytes: 24 + 8 = 32.
   ASSERT_EQ(bytes.size(), 32u);
   EXPECT_EQ(bytes[8], 44);   // 300 = 0x12C
   EXPECT_EQ(bytes[18], 255); // 99999999999 = 0x174876E7FF
   EXPECT_EQ(bytes[23], 2);   // 258 = 0x102
   // The count sent is 2, not 258, and the ids follow it: 7 and 9 go out as 32-bit numbers, low
   // byte first, and 11 is left out.
   EXPECT_EQ(std::vector<U8>(bytes.begin() + 24, bytes.end()), (std::vector<U8>{ 7, 0, 0, 0, 9, 0, 0, 0 }));
}
