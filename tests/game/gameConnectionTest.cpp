// The game connection: a local connection that ghosts and carries messages (also over a lossy wire),
// the connect request's checks, and a network handshake that carries the join password only as a digest.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "platform/platformNet.h"
#include "platform/platformTimer.h"
#include "sim/netInterface.h"
#include "support/capturedOutput.h"
#include "support/objectSystemEnvironment.h"

namespace
{
   NetAddress ipAddress(U8 last, U16 port)
   {
      NetAddress address = {};
      address.type = Net::IPAddress;
      address.netNum[0] = 10;
      address.netNum[3] = last;
      address.port = port;
      return address;
   }

   // The two hosts differ in both address and port. sendto routes by the server's, and the tests
   // look up the host's end of a connection by the client's.
   const NetAddress serverAddress = ipAddress(1, 28000);
   const NetAddress clientAddress = ipAddress(2, 5000);

   /// One interface plays both hosts over a captured wire: what is sent to the server arrives from
   /// the client's address, and the other way round.
   class WireInterface : public NetInterface
   {
   public:
      // Packets in flight, one queue for each receiving host. pump drains both.
      std::deque<std::vector<U8>> toServer, toClient;
      // A copy of each packet in either direction, in sending order. pump leaves it alone, so a
      // test that wants only its own packets must clear it first.
      std::vector<std::vector<U8>> sent;

      // Queues the packet instead of delivering it, so a reply sent while a packet is being
      // processed does not re-enter the processing. Any address other than the server's counts as
      // the client.
      bool sendto(const NetAddress* address, const U8* data, U32 size) override
      {
         std::vector<U8> bytes(data, data + size);
         sent.push_back(bytes);
         (Net::sameAddress(*address, serverAddress) ? toServer : toClient).push_back(bytes);
         return true;
      }
      // Delivers until both queues are empty, including replies queued by the packets it delivers,
      // so a whole handshake finishes in one call. Packets to the server go first whenever both
      // queues hold some.
      void pump()
      {
         while (!toServer.empty() || !toClient.empty())
         {
            const bool server = !toServer.empty();
            std::deque<std::vector<U8>>& queue = server ? toServer : toClient;
            // Copied and removed before processing, because processing may call sendto and add to
            // these same queues, and pop_front ends the life of the front element.
            std::vector<U8> bytes = queue.front();
            queue.pop_front();
            PacketEvent event;
            // The source is the host opposite the receiver: a packet from the toServer queue came
            // from the client.
            event.sourceAddress = server ? clientAddress : serverAddress;
            memcpy(event.data, bytes.data(), bytes.size());
            // The event's size counts its header as well as the payload.
            event.size = U16(PacketEvent::HeaderSize + bytes.size());
            processPacketEvent(&event);
         }
      }
      // Finds the earliest logged packet whose first byte is `type`, or null. The pointer leads
      // into `sent`, so the next packet sent may invalidate it; copy the bytes before pumping
      // again.
      const std::vector<U8>* firstSent(U8 type) const
      {
         for (const std::vector<U8>& bytes : sent)
            if (!bytes.empty() && bytes[0] == type)
               return &bytes;
         return nullptr;
      }
   };

   // Looks for `text` within single lines, so text split over two lines is not found. It matches
   // parts of words too: "up 1" is also found in "up 10".
   bool printed(const CapturedOutput& output, const std::string& text)
   {
      for (const CapturedOutput::Line& line : output.lines())
         if (line.text.find(text) != std::string::npos)
            return true;
      return false;
   }

   ::testing::Environment* const gScriptEnvironment =
      ::testing::AddGlobalTestEnvironment(new ObjectSystemEnvironment(true));

   // The server's side as the demo's scripts have it, recording what happens in $T:: variables.
   const char* const callbacks = R"(
      function GameConnection::onConnectRequest(%c, %address, %a0, %a1)
      {
         $T::requestFrom = %address;
         $T::requestArgs = %a0 SPC %a1;
         return $T::refusal;
      }
      function GameConnection::onConnect(%c, %a0, %a1)
      {
         $T::connects++;
         $T::connectArgs = %a0 SPC %a1;
         %c.activateGhosting();
         ServerMessage.scopeToClient(%c);
      }
      function GameConnection::onConnectionAccepted(%c) { $T::accepted++; }
      function GameConnection::onConnectRequestRejected(%c, %reason) { $T::rejected = %reason; }
      function GameConnection::onDrop(%c, %reason) { $T::dropped = %reason; }
      function onGhostAlwaysStarted(%count) {}
      function onGhostAlwaysObjectReceived() {}
   )";

   // Both ends of each connection live in one process and one Sim, and share one console. The
   // script callbacks record what happens in $T:: variables, which the tests read back through
   // var.
   class GameConnectionTest : public ::testing::Test
   {
   protected:
      WireInterface net;

      void SetUp() override
      {
         Sim::init();
         // The count of wrong join passwords is kept outside any one connection, so guesses made
         // by an earlier test could otherwise get this one's joins refused.
         GameConnection::resetJoinGuesses();
         Con::evaluate("deleteVariables(\"$T::*\"); $Pref::Server::Password = \"\";", false, "test/reset.cs");
         Con::evaluate(callbacks, false, "test/callbacks.cs");
         // Needs Sim::init to have run, and must exist before a client joins, because onConnect
         // scopes ServerMessage to the new client.
         Con::evaluate("new SimpleNetObject(ServerMessage);", false, "test/server.cs");
      }
      void TearDown() override
      {
         Sim::shutdown();
         // The console outlives the test, and so do the callbacks above: a join password left set, or
         // a refusal left for onConnectRequest to return, turns every later local client away.
         Con::setVariable("Pref::Server::Password", "");
         Con::setVariable("T::refusal", "");
      }

      std::string var(const char* name) { return Con::getVariable(name); }
      void eval(const char* text) { Con::evaluate(text, false, "test/step.cs"); }

      // Moves the platform clock and the sim clock by the same amount, lets the server side and
      // then the client side send, and delivers last, so packets put on the wire in this step also
      // arrive in it.
      void step(U32 ms = 32)
      {
         Platform::advanceTime(ms);
         Sim::advanceTime(ms);
         net.processServer();
         net.processClient();
         net.pump();
      }
      /// Steps until a printed line holds `text`; false when none does within 30 s of sim time.
      bool stepUntil(const CapturedOutput& output, const std::string& text)
      {
         // The output is checked before each step, so a line already printed costs no time. Wait
         // for text that has not appeared before, since old lines stay in the output. The limit
         // comes to 938 steps of 32 ms.
         for (U32 t = 0; t < 30000 && !printed(output, text); t += 32)
            step();
         return printed(output, text);
      }

      GameConnection* connectLocally()
      {
         // Created in script so that $T::client keeps the id for later script calls. connectLocal
         // answers with an empty string on success.
         eval("$T::client = new GameConnection(); $T::result = $T::client.connectLocal();");
         EXPECT_EQ(var("$T::result"), "");
         // Null if the id finds no object or one of another class, so callers assert on it.
         return dynamic_cast<GameConnection*>(Sim::findObject(var("$T::client").c_str()));
      }
   };

   /// The lines of the output that begin with `prefix`, in order.
   std::vector<std::string> linesStartingWith(const CapturedOutput& output, const std::string& prefix)
   {
      std::vector<std::string> found;
      // rfind with position 0 can match only at the start of the line, which makes it a prefix
      // test.
      for (const CapturedOutput::Line& line : output.lines())
         if (line.text.rfind(prefix, 0) == 0)
            found.push_back(line.text);
      return found;
   }
}

TEST_F(GameConnectionTest, LocalConnectionGhostsTheObjectAndCarriesMessages)
{
   CapturedOutput output;
   GameConnection* client = connectLocally();
   ASSERT_NE(client, nullptr);
   // The server's end is a second object, which connectLocal leaves under this fixed name.
   GameConnection* server = dynamic_cast<GameConnection*>(Sim::findObject("LocalClientConnection"));
   ASSERT_NE(server, nullptr);
   // Both callbacks have already run once here, without a step: a local join completes inside
   // connectLocal.
   EXPECT_EQ(var("$T::connects"), "1");
   EXPECT_EQ(var("$T::accepted"), "1");
   EXPECT_EQ(GameConnection::getConnectionToServer(), client);
   // The onConnect used here does not add the connection to the group, unlike scripts that call
   // ClientGroup.add themselves.
   EXPECT_EQ(server->getGroup(), Sim::getClientGroup());
   EXPECT_EQ(client->getPeerVersion(), 12u);
   EXPECT_EQ(server->getPeerVersion(), 12u);
   EXPECT_TRUE(output.contains("Connection established " + std::to_string(client->getId())));

   // The greeting needs steps, since it arrives with the object's ghost. The change that follows
   // then shows that an object already ghosted is updated too.
   ASSERT_TRUE(stepUntil(output, "Got message: Hello World!")) << output.all();
   eval("ServerMessage.setMessage(\"tick 1\");");
   ASSERT_TRUE(stepUntil(output, "Got message: tick 1")) << output.all();

   // A message sent on one end is printed by the other, so the expected line carries the
   // receiver's id: the one sent on $T::client appears under the server's.
   eval("msg($T::client, \"to the server\"); msg(LocalClientConnection, \"to the client\");");
   ASSERT_TRUE(stepUntil(output, "RMSG " + std::to_string(server->getId()) + "  to the server")) << output.all();
   ASSERT_TRUE(stepUntil(output, "RMSG " + std::to_string(client->getId()) + "  to the client")) << output.all();

   // Deleting the server's end tells the script why.
   eval("LocalClientConnection.delete(\"Kicked.\");");
   // No step comes between, so onDrop runs within the delete call and gets the reason passed to
   // it.
   EXPECT_EQ(var("$T::dropped"), "Kicked.");
   client->deleteObject();
   EXPECT_EQ(GameConnection::getConnectionToServer(), nullptr);
}

TEST_F(GameConnectionTest, TheServerConnectionIsFoundByFunctionAndByMethod)
{
   // While a connection to the server exists, the plain function, the method on either end and the
   // static form must all answer with the client's id.
   GameConnection* client = connectLocally();
   ASSERT_NE(client, nullptr);
   const std::string id = std::to_string(client->getId());
   for (const char* call : { "getServerConnection()", "LocalClientConnection.getServerConnection()",
                             "$T::client.getServerConnection()", "GameConnection::getServerConnection()" })
      EXPECT_EQ(std::string(Con::evaluatef("return %s;", call)), id) << call;

   client->deleteObject();
   CapturedOutput output;
   // The new object never connects, and the previous connection is gone, so the answer is -1. The
   // two output checks tell the method's own message from the console's complaint about a command
   // it does not know.
   EXPECT_STREQ(Con::evaluate("$T::idle = new GameConnection(); return $T::idle.getServerConnection();"), "-1");
   EXPECT_TRUE(output.contains("GameConnection::getServerConnection - no connection available.")) << output.all();
   EXPECT_FALSE(output.contains("Unknown command")) << output.all();
}

TEST_F(GameConnectionTest, OrderedMessagesAndTheLastStateCrossALossyDelayedWire)
{
   CapturedOutput output;
   GameConnection* client = connectLocally();
   ASSERT_NE(client, nullptr);
   // Each end drops about three packets in ten and delays the rest by 100 ms, so loss affects both
   // the messages and their acknowledgements.
   eval("$T::client.setSimulatedNetParams(0.3, 100); LocalClientConnection.setSimulatedNetParams(0.3, 100);");
   ASSERT_TRUE(stepUntil(output, "Got message: Hello World!")) << output.all();

   // All 40 rounds run before any time passes. Each msg must arrive, in order, but ServerMessage
   // is a state: values overwritten before they are sent may never be seen, so only the last,
   // "state 40", is awaited.
   eval("for (%i = 1; %i <= 40; %i++) { msg($T::client, \"up \" @ %i); msg(LocalClientConnection, \"down \" @ %i);"
        " ServerMessage.setMessage(\"state \" @ %i); }");
   // The wire holds every packet for 100 ms.
   step();
   // One step is 32 ms, well short of the 100 ms delay, so nothing may have arrived yet.
   EXPECT_FALSE(printed(output, "  up 1")) << output.all();
   ASSERT_TRUE(stepUntil(output, "Got message: state 40")) << output.all();
   ASSERT_TRUE(stepUntil(output, "  up 40")) << output.all();
   ASSERT_TRUE(stepUntil(output, "  down 40")) << output.all();
   // Let any repeat arrive before counting.
   for (U32 i = 0; i < 100; i++)
      step();

   std::vector<std::string> up, down;
   for (const std::string& line : linesStartingWith(output, "RMSG "))
   {
      // A line reads "RMSG id  text", and the double space marks where the text begins. In "RMSG
      // 1234  up 7" it is found at 9, so the text starts at 11.
      const size_t text = line.find("  ");
      ASSERT_NE(text, std::string::npos);
      (line.compare(text + 2, 3, "up ") == 0 ? up : down).push_back(line.substr(text + 2));
   }
   // A lost message would give fewer than 40 and a repeated one more. These stop the test before
   // the loop below could index past the end.
   ASSERT_EQ(up.size(), 40u);
   ASSERT_EQ(down.size(), 40u);
   for (U32 i = 0; i < 40; i++)
   {
      EXPECT_EQ(up[i], "up " + std::to_string(i + 1));
      EXPECT_EQ(down[i], "down " + std::to_string(i + 1));
   }
   EXPECT_EQ(linesStartingWith(output, "Got message: ").back(), "Got message: state 40");
   client->deleteObject();
}

// Writes each connect request by hand and passes it straight to readConnectRequest, without the
// wire, so that it can hold versions and counts a real client would not send.
TEST_F(GameConnectionTest, ConnectRequestChecks)
{
   struct Case
   {
      const char* name;
      const char* game;
      U32 version, minVersion;
      const char* serverPassword;
      const char* sentPassword;
      // Kept apart from argsWritten so that a request can claim more arguments than it carries.
      U32 argc;             ///< the count written
      U32 argsWritten;      ///< the arguments that follow it
      const char* refusal;  ///< what the script's onConnectRequest returns
      const char* expected; ///< null: accepted
   };
   // Versions are compared with 12: a client at 11 is too old, and one that demands at least 13 is
   // too new. The count 0xFFFFFFFF would be -1 if taken as signed, so a check of the upper limit
   // alone on a signed count would let it through.
   const Case cases[] = {
      { "plain", "Kavrel Game Engine Demo", 12, 12, "", "", 2, 2, "", nullptr },
      { "any password without one set", "Kavrel Game Engine Demo", 12, 12, "", "whatever", 0, 0, "", nullptr },
      { "right password", "Kavrel Game Engine Demo", 12, 12, "sesame", "sesame", 0, 0, "", nullptr },
      { "wrong password", "Kavrel Game Engine Demo", 12, 12, "sesame", "Sesame", 0, 0, "", "CHR_PASSWORD" },
      { "no password", "Kavrel Game Engine Demo", 12, 12, "sesame", "", 0, 0, "", "CHR_PASSWORD" },
      { "another game", "Kavrel Game Engine Demo 2", 12, 12, "", "", 0, 0, "", "CHR_GAME" },
      { "older client", "Kavrel Game Engine Demo", 11, 12, "", "", 0, 0, "", "CHR_PROTOCOL_LESS" },
      { "newer server wanted", "Kavrel Game Engine Demo", 12, 13, "", "", 0, 0, "", "CHR_PROTOCOL_GREATER" },
      { "too many arguments", "Kavrel Game Engine Demo", 12, 12, "", "", 17, 17, "", "CR_INVALID_ARGS" },
      { "huge argument count", "Kavrel Game Engine Demo", 12, 12, "", "", 0xFFFFFFFF, 0, "", "CR_INVALID_ARGS" },
      { "missing arguments", "Kavrel Game Engine Demo", 12, 12, "", "", 3, 1, "", "CR_INVALID_ARGS" },
      { "refused by script", "Kavrel Game Engine Demo", 12, 12, "", "", 2, 2, "CR_SERVERFULL", "CR_SERVERFULL" },
   };
   // No handshake comes before these requests, so there is no challenge from a server to digest
   // the password under.
   const U32 noChallenge[4] = {};
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      // Both variables are set for each case, because console variables keep the previous case's
      // values.
      Con::setVariable("Pref::Server::Password", c.serverPassword);
      Con::setVariable("T::refusal", c.refusal);

      U8 buffer[1500];
      BitStream stream(buffer, sizeof(buffer));
      GameConnection writer;
      // The qualified call writes only the base class's part. The rest follows by hand and must
      // keep the reader's order: game, version, minimum version, four digest words, argument
      // count, arguments.
      writer.NetConnection::writeConnectRequest(&stream);
      stream.writeString(c.game);
      stream.writeInt(c.version, 32);
      stream.writeInt(c.minVersion, 32);
      U32 digest[4];
      NetInterface::computePasswordDigest(c.sentPassword, noChallenge, digest);
      for (U32 word : digest)
         stream.writeInt(word, 32);
      stream.writeInt(c.argc, 32);
      for (U32 i = 0; i < c.argsWritten; i++)
         stream.writeString(("arg" + std::to_string(i)).c_str());
      const U32 length = stream.getPosition();

      // Registered, unlike the writer, because the script's onConnectRequest is called on it.
      GameConnection* server = new GameConnection;
      ASSERT_TRUE(server->registerObject());
      // The stream ends where the written request does, not at the end of the buffer. That is how
      // "missing arguments" fails: the count says 3, but the data stops after one string.
      BitStream in(buffer, S32(length));
      const char* error = nullptr;
      CapturedOutput output;
      const bool accepted = server->readConnectRequest(&in, &error);
      if (!c.expected)
      {
         EXPECT_TRUE(accepted) << (error ? error : "");
         EXPECT_EQ(server->getConnectArgCount(), c.argc);
         if (c.argc == 2)
         {
            EXPECT_EQ(var("$T::requestArgs"), "arg0 arg1");
         }
      }
      else
      {
         EXPECT_FALSE(accepted);
         ASSERT_NE(error, nullptr);
         EXPECT_STREQ(error, c.expected);
         // Refusals of the engine's own checks print nothing (the reason goes to the client), and
         // keep no arguments; the password is never logged.
         if (strcmp(c.refusal, "") == 0)
         {
            EXPECT_FALSE(printed(output, c.expected)) << output.all();
            EXPECT_EQ(server->getConnectArgCount(), 0u);
         }
         // Skipped for an empty password, since a search for empty text matches every line.
         if (c.sentPassword[0])
         {
            EXPECT_FALSE(printed(output, c.sentPassword)) << output.all();
         }
      }
      server->deleteObject();
   }
}

TEST_F(GameConnectionTest, AcceptOfAnotherProtocolFails)
{
   U8 buffer[64];
   for (U32 version : { 11u, 12u, 13u })
   {
      BitStream out(buffer, sizeof(buffer));
      out.writeInt(version, 32);
      BitStream in(buffer, S32(out.getPosition()));
      GameConnection conn;
      const char* error = nullptr;
      // The client's side of the version check is exact: 11 and 13 are both refused, and only 12
      // passes.
      EXPECT_EQ(conn.readConnectAccept(&in, &error), version == 12);
      if (version != 12)
      {
         EXPECT_STREQ(error, "CHR_PROTOCOL");
      }
   }
}

TEST_F(GameConnectionTest, JoinPasswordTravelsOnlyAsADigestOfTheChallenge)
{
   const char* const password = "open sesame";
   // One right password and one that differs by a single character, so the contents of the request
   // are checked for a refused join as well as for an accepted one.
   for (const char* sent : { "open sesame", "open sesame!" })
   {
      SCOPED_TRACE(sent);
      Con::setVariable("Pref::Server::Password", password);
      Con::setVariable("T::rejected", "");
      // Without this, firstSent would return the previous pass's request.
      net.sent.clear();
      GameConnection* client = new GameConnection;
      ASSERT_TRUE(client->registerObject());
      // Becomes null when the object is deleted. A refused client is gone by the end of the pump,
      // and the raw pointer would then dangle.
      SimObjectPtr<GameConnection> clientRef = client;
      client->setJoinPassword(sent);
      client->connect(&serverAddress);
      net.pump();

      const bool right = strcmp(sent, password) == 0;
      if (right)
      {
         ASSERT_TRUE(clientRef && clientRef->isEstablishedLive());
         EXPECT_EQ(var("$T::connects"), "1");
      }
      else
      {
         EXPECT_FALSE(clientRef);
         EXPECT_EQ(var("$T::rejected"), "CHR_PASSWORD");
      }

      // The connect request holds the password neither as bytes nor as a string at any bit.
      const std::vector<U8>* request = net.firstSent(NetInterface::ConnectRequest);
      ASSERT_NE(request, nullptr);
      const std::string bytes(request->begin(), request->end());
      EXPECT_EQ(bytes.find(sent), std::string::npos);
      std::vector<U8> copy = *request;
      // A bit stream can start a string at any bit, so a byte search alone could miss it. Each
      // offset gets a new stream, so a read that ran off the end does not spoil the next. "sesame"
      // is part of both passwords.
      for (U32 bit = 0; bit < copy.size() * 8; bit++)
      {
         BitStream probe(copy.data(), S32(copy.size()));
         probe.setCurPos(bit);
         char text[256];
         probe.readString(text);
         ASSERT_TRUE(!probe.isValid() || strstr(text, "sesame") == nullptr) << "at bit " << bit;
      }

      // In its place: the digest of the password under the challenge the server gave.
      BitStream in(copy.data(), S32(copy.size()));
      // From here the request is read in the order it was written: type, sequence, challenge,
      // class name, two words not checked here, game, version, minimum version, digest.
      EXPECT_EQ(in.readInt(8), U32(NetInterface::ConnectRequest));
      const U32 sequence = in.readInt(32);
      U32 challenge[4], expected[4], digest[4];
      for (U32& word : challenge)
         word = in.readInt(32);
      // The challenge follows from the client's address and the sequence number, so the interface
      // that issued it can compute it again for comparison.
      net.computeChallengeDigest(&clientAddress, sequence, expected);
      EXPECT_EQ(memcmp(challenge, expected, sizeof(expected)), 0);
      char text[256];
      in.readString(text);
      EXPECT_STREQ(text, "GameConnection");
      in.readInt(32);
      in.readInt(32);
      in.readString(text);
      EXPECT_STREQ(text, "Kavrel Game Engine Demo");
      EXPECT_EQ(in.readInt(32), 12u);
      EXPECT_EQ(in.readInt(32), 12u);
      for (U32& word : digest)
         word = in.readInt(32);
      // Computed from the password sent, not the server's, so it must also match when the join was
      // refused.
      NetInterface::computePasswordDigest(sent, challenge, expected);
      EXPECT_EQ(memcmp(digest, expected, sizeof(expected)), 0);

      if (clientRef)
         clientRef->deleteObject();
      // Delivers anything the deletion sent before the next pass joins from the same address.
      net.pump();
   }
}

TEST_F(GameConnectionTest, JoinPasswordGuessesFromOneAddressAreSlowed)
{
   Con::setVariable("Pref::Server::Password", "sesame");
   // One connection attempt over the wire: "accepted" or the reason the client was given.
   auto attempt = [&](const char* sent)
   {
      // Cleared so that an attempt cannot report the reason left by an earlier one.
      Con::setVariable("T::rejected", "");
      GameConnection* client = new GameConnection;
      EXPECT_TRUE(client->registerObject());
      SimObjectPtr<GameConnection> clientRef = client;
      client->setJoinPassword(sent);
      client->connect(&serverAddress);
      net.pump();
      // Read before the deletion below, which sets clientRef to null.
      const bool accepted = clientRef && clientRef->isEstablishedLive();
      if (clientRef)
         clientRef->deleteObject();
      net.pump();
      return accepted ? std::string("accepted") : var("$T::rejected");
   };
   const std::string spent = GameConnection::JoinGuessesSpentReason;
   // Each wrong guess within the burst gets the ordinary refusal and uses up one of the allowed
   // guesses; the next is refused for that reason instead.
   for (U32 i = 0; i < GameConnection::JoinGuessBurst; i++)
      EXPECT_EQ(attempt("guess"), "CHR_PASSWORD") << i;
   EXPECT_EQ(attempt("guess"), spent);
   // While spent, the right password gets the same answer: it must not single out the right guess.
   EXPECT_EQ(attempt("sesame"), spent);

   // Just long enough to earn back one guess; at two a second it would be 500 ms. Only the
   // platform clock is moved.
   Platform::advanceTime(1000 / GameConnection::JoinGuessesPerSecond);
   // The right password does not use up the regained guess: the wrong one after it still gets
   // CHR_PASSWORD, and only the one after that finds none left.
   EXPECT_EQ(attempt("sesame"), "accepted");
   EXPECT_EQ(attempt("guess"), "CHR_PASSWORD");
   EXPECT_EQ(attempt("guess"), spent);
}

TEST_F(GameConnectionTest, LagIconFollowsTheServersAcknowledgements)
{
   // The script appends to $T::lag instead of setting it, so a repeated call would show as
   // "[true][true]". The checks below thus prove one call for each change.
   eval("$Pref::Net::LagThreshold = 300;"
        "function GameConnection::setLagIcon(%c, %on) { $T::lag = $T::lag @ \"[\" @ %on @ \"]\"; }");
   GameConnection* client = connectLocally();
   ASSERT_NE(client, nullptr);
   auto run = [&](U32 ms)
   {
      // Rounds up to whole steps: 1000 ms becomes 32 steps, or 1024 ms, comfortably past the 300
      // ms threshold.
      for (U32 t = 0; t < ms; t += 32)
      {
         step();
         client->updateLagIcon();
      }
   };
   run(1000);
   EXPECT_EQ(var("$T::lag"), "");
   // The server's packets, which carry the acknowledgements, stop arriving.
   eval("LocalClientConnection.setSimulatedNetParams(1, 0);");
   run(1000);
   EXPECT_EQ(var("$T::lag"), "[true]");
   eval("LocalClientConnection.setSimulatedNetParams(0, 0);");
   run(1000);
   EXPECT_EQ(var("$T::lag"), "[true][false]");
   client->deleteObject();
   // The console outlives the test, and so would the threshold.
   eval("$Pref::Net::LagThreshold = 0;");
}

TEST_F(GameConnectionTest, ScriptsMayDeleteTheConnectionFromItsCallbacks)
{
   // The server's script turns the client away after accepting it; the client's deletes itself when
   // it is refused. The engine code around each callback still uses the connection.
   eval("function GameConnection::onConnect(%c) { %c.delete(\"Go away.\"); }"
        "function GameConnection::onDrop(%c, %reason) { $T::dropped = %reason; %c.delete(); }"
        "function GameConnection::onConnectionDropped(%c, %reason) { $T::droppedWith = %reason; }"
        "function GameConnection::onConnectRequestRejected(%c, %reason) { $T::rejected = %reason; %c.delete(); }");
   // Joins over the wire, not locally, so that the server's refusal has to reach the client as a
   // packet.
   GameConnection* client = new GameConnection;
   ASSERT_TRUE(client->registerObject());
   SimObjectPtr<GameConnection> clientRef = client;
   client->connect(&serverAddress);
   net.pump();
   // The client still counts as established after the pump. It learns that it was turned away in
   // the step that follows.
   ASSERT_TRUE(clientRef && clientRef->isEstablishedLive());
   step();
   EXPECT_EQ(NetConnection::lookup(&clientAddress), nullptr);
   EXPECT_EQ(var("$T::dropped"), "Go away.");
   EXPECT_EQ(var("$T::droppedWith"), "Go away.");
   // onConnectionDropped above only records the reason, so here the client is removed without the
   // script's help. In the second join below, the script's own delete removes it.
   EXPECT_FALSE(clientRef);

   Con::setVariable("Pref::Server::Password", "sesame");
   client = new GameConnection;
   ASSERT_TRUE(client->registerObject());
   clientRef = client;
   client->connect(&serverAddress);
   net.pump();
   EXPECT_EQ(var("$T::rejected"), "CHR_PASSWORD");
   step();
   EXPECT_FALSE(clientRef);
}

// The client's error must be printed once on its side and reach the host's onDrop unchanged. A
// final full stop is added to the printed line only if the text has none: the first case ends in
// one already, the second does not.
TEST_F(GameConnectionTest, AClientEndingItsJoinOnAnErrorTellsTheHostWhyInOneSentence)
{
   struct Case
   {
      const char* error;
      const char* printed;
   };
   const Case cases[] = {
      { "Invalid packet.", "Connection error: Invalid packet." },
      { "The server stopped sending the file a.ter: nothing arrived for 3 seconds",
        "Connection error: The server stopped sending the file a.ter: nothing arrived for 3 seconds." },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.error);
      eval("$T::dropped = \"\";");
      GameConnection* client = new GameConnection;
      ASSERT_TRUE(client->registerObject());
      client->connect(&serverAddress);
      net.pump();
      ASSERT_TRUE(client->isEstablishedLive());
      // Begins after the join, so it holds only what the error prints.
      CapturedOutput output;
      client->connectionError(c.error);
      // The host hears of the error by packet. Clearing $T::dropped above lets this loop stop as
      // soon as the reason arrives, after at most 10 steps.
      for (U32 i = 0; i < 10 && var("$T::dropped").empty(); i++)
         step();
      EXPECT_EQ(linesStartingWith(output, "Connection error: "), std::vector<std::string>{ c.printed });
      // The host's reason is the client's own, not a packet error of the host's.
      EXPECT_EQ(var("$T::dropped"), c.error);
   }

   // The host ending a client's connection on its packets says so in one sentence too.
   GameConnection* client = new GameConnection;
   ASSERT_TRUE(client->registerObject());
   client->connect(&serverAddress);
   net.pump();
   // The host's end has no fixed name in a join over the wire, so it is found by the address its
   // packets come from.
   GameConnection* host = dynamic_cast<GameConnection*>(NetConnection::lookup(&clientAddress));
   ASSERT_NE(host, nullptr);
   CapturedOutput output;
   eval("$T::dropped = \"\";");
   // Built while the host's end surely exists, since the error below ends the connection.
   const std::string line = "Client " + std::to_string(host->getId()) + " packet error: Invalid packet.";
   host->connectionError("Invalid packet.");
   step();
   EXPECT_TRUE(printed(output, line));
   // The script gets only this general reason; the detail is in the printed line.
   EXPECT_EQ(var("$T::dropped"), "Packet Error.");
   // The last error is shared by all connections, so it would otherwise be left for a later test.
   NetConnection::clearLastError();
}
