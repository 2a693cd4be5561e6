// The AI connection: the stored move and its clamps, aiConnect's callback, the move that stays after a
// tick, and the connect request naming the class that a server refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "ai/aiConnection.h"
#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "platform/platformNet.h"
#include "sim/netInterface.h"
#include "sim/netStringTable.h"

namespace
{
   // Builds 10.0.0.last; the empty braces zero the address first, so the two middle octets stay 0.
   NetAddress ipAddress(U8 last, U16 port)
   {
      NetAddress address = {};
      address.type = Net::IPAddress;
      address.netNum[0] = 10;
      address.netNum[3] = last;
      address.port = port;
      return address;
   }
   // The two addresses must differ: sendto picks the queue by comparing the destination with this
   // one.
   const NetAddress serverAddress = ipAddress(1, 28000);
   const NetAddress clientAddress = ipAddress(2, 5000);

   /// One interface plays both hosts over a captured wire.
   class WireInterface : public NetInterface
   {
   public:
      // Each queue is named for the side that receives it and keeps datagrams in sending order.
      std::deque<std::vector<U8>> toServer, toClient;

      // Only copies the bytes into a queue. Nothing is processed until pump runs, so a send never
      // re-enters packet handling. Every destination other than serverAddress counts as the
      // client.
      bool sendto(const NetAddress* address, const U8* data, U32 size) override
      {
         (Net::sameAddress(*address, serverAddress) ? toServer : toClient).emplace_back(data, data + size);
         return true;
      }
      // Delivers until both queues are empty, including replies queued while a packet is being
      // processed, so one call can carry a whole handshake. Waiting server packets go first. It
      // returns only once neither side answers any more.
      void pump()
      {
         while (!toServer.empty() || !toClient.empty())
         {
            const bool server = !toServer.empty();
            std::deque<std::vector<U8>>& queue = server ? toServer : toClient;
            // Copied out before the pop, which destroys the queue's own element.
            std::vector<U8> bytes = queue.front();
            queue.pop_front();
            PacketEvent event;
            // The source is the opposite end: a packet waiting for the server came from the
            // client.
            event.sourceAddress = server ? clientAddress : serverAddress;
            memcpy(event.data, bytes.data(), bytes.size());
            // The event's size counts its header as well as the payload.
            event.size = U16(PacketEvent::HeaderSize + bytes.size());
            processPacketEvent(&event);
         }
      }
   };

   class AIConnectionTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         Sim::init();
         // $T::connects is counted up from whatever it holds, so a leftover value would spoil its
         // check for 1.
         Con::evaluate("deleteVariables(\"$T::*\");", false, "test/reset.cs");
      }
      void TearDown() override { Sim::shutdown(); }

      // The text is wrapped in "return ...;", so it must be a single expression without its own
      // semicolon.
      std::string eval(const std::string& text)
      {
         return Con::evaluate(("return " + text + ";").c_str(), false, "test/step.cs");
      }
   };
}

TEST_F(AIConnectionTest, AiConnectCallsOnConnectWithItsArguments)
{
   // Defined before aiConnect runs, because $T::args is read straight after it.
   Con::evaluate("function AIConnection::onConnect(%c, %name, %team) { $T::args = %c SPC %name SPC %team; }", false,
                 "test/callbacks.cs");
   const std::string id = eval("aiConnect(\"Bot\", 3)");
   AIConnection* bot = dynamic_cast<AIConnection*>(Sim::findObject(id.c_str()));
   ASSERT_NE(bot, nullptr);
   EXPECT_EQ(Con::getVariable("$T::args"), id + " Bot 3");
   EXPECT_EQ(bot->getGroup(), Sim::getClientGroup());
   EXPECT_TRUE(bot->isAIControlled());
   EXPECT_EQ(eval(id + ".isAIControlled()"), "1");
   EXPECT_EQ(eval(id + ".getAddress()"), "ai:local");
   EXPECT_EQ(eval("(new GameConnection()).isAIControlled()"), "0");

   // Server code that walks "ClientGroup" reaches the bot too: messages to it go nowhere, quietly.
   NetStringTable::create();
   eval("commandToClient(" + id + ", 'ChatNotice', \"hello\")");
   NetStringTable::destroy();
   eval(id + ".transmitDataBlocks(1)");
   eval(id + ".activateGhosting()");
   eval(id + ".delete(\"Server shutting down.\")");
   EXPECT_EQ(Sim::findObject(id.c_str()), nullptr);
}

TEST_F(AIConnectionTest, SetMoveClampsAndIgnoresUnknownFields)
{
   const std::string bot = eval("new AIConnection()");
   // The expected angles fit a clamp to ±pi, after which a negative angle gains 2 pi: -4 becomes
   // -pi and then pi, while -1 becomes about 5.283. 1e39 is beyond F32's range and must still end
   // at the limit. "jump" names no field and reads 0.
   const struct
   {
      const char* field;
      const char* value;
      const char* read; ///< the field read back
      F32 stored;       ///< the value in the move
   } cases[] = {
      { "x", "2", "x", 1.0f },           { "Y", "-3", "y", -1.0f },
      { "z", "0.5", "z", 0.5f },         { "yaw", "-4", "yaw", 3.1415927f },
      { "YAW", "7", "yaw", 3.1415927f }, { "pitch", "-1", "pitch", 6.2831855f - 1.0f },
      { "roll", "0.25", "roll", 0.25f }, { "jump", "1", "jump", 0.0f },
      { "x", "1e39", "x", 1.0f },        { "roll", "-1e39", "roll", 3.1415927f },
   };
   AIConnection* connection = dynamic_cast<AIConnection*>(Sim::findObject(bot.c_str()));
   ASSERT_NE(connection, nullptr);
   // All rows act on one connection, so the last x, y and yaw values remain for the checks on the
   // move below.
   for (const auto& c : cases)
   {
      eval(bot + ".setMove(\"" + c.field + "\", " + c.value + ")");
      EXPECT_NEAR(std::stof(eval(bot + ".getMove(\"" + c.read + "\")")), c.stored, 1e-5) << c.field << " " << c.value;
   }
   // The triggers set further down are read through this reference, so it has to refer to the
   // stored move and not a copy.
   const Move& move = connection->getMove();
   EXPECT_EQ(move.x, 1.0f);
   EXPECT_EQ(move.y, -1.0f);
   EXPECT_NEAR(move.yaw, 3.1415927f, 1e-6);

   eval(bot + ".setTrigger(2, 1)");
   eval(bot + ".setTrigger(7, 1)");
   eval(bot + ".setTrigger(-1, 1)");
   // Checking every slot also shows whether index 7 or -1 was written into another key.
   for (S32 i = 0; i < Move::MaxTriggerKeys; i++)
      EXPECT_EQ(move.trigger[i], i == 2) << i;
   EXPECT_EQ(eval(bot + ".getTrigger(2)"), "1");
   EXPECT_EQ(eval(bot + ".getTrigger(7)"), "0");
   EXPECT_EQ(eval(bot + ".getFreeLook()"), "0");
   eval(bot + ".setFreeLook(true)");
   EXPECT_EQ(eval(bot + ".getFreeLook()"), "1");
}

TEST_F(AIConnectionTest, TheStoredMoveRunsEveryTick)
{
   AIConnection* bot = new AIConnection;
   ASSERT_TRUE(bot->registerObject());
   Move move;
   move.y = 0.75f;
   bot->setMove(move);
   for (int tick = 0; tick < 3; tick++)
   {
      Move* moves = nullptr;
      U32 count = 0;
      bot->getMoveList(&moves, &count);
      ASSERT_EQ(count, 1u);
      EXPECT_EQ(moves->y, 0.75f) << "the move is not quantised";
      // Clearing the reported count must not use the move up: the next pass expects one move with
      // y 0.75 again.
      bot->clearMoves(count);
   }
   EXPECT_TRUE(bot->areMovesPending());
   bot->deleteObject();
}

TEST_F(AIConnectionTest, AConnectRequestNamingTheClassIsRefused)
{
   WireInterface net;
   Con::evaluate("function GameConnection::onConnect(%c) { $T::connects++; }", false, "test/callbacks.cs");
   // Later sizes are compared with this baseline.
   const U32 before = Sim::getClientGroup()->size();
   // A plain game connection is accepted: the wire works.
   GameConnection* client = new GameConnection;
   ASSERT_TRUE(client->registerObject());
   client->connect(&serverAddress);
   net.pump();
   ASSERT_EQ(Sim::getClientGroup()->size(), before + 1);
   // The newest member is the server's end of the connection; the client's end is deleted
   // separately.
   Sim::getClientGroup()->last()->deleteObject();
   client->deleteObject();
   // Delivers whatever the deletions sent, so no old packet mixes with the next attempt.
   net.pump();
   ASSERT_EQ(Sim::getClientGroup()->size(), before);

   // A peer naming the bot's class gets no connection, flagged or not.
   AIConnection* impostor = new AIConnection;
   ASSERT_TRUE(impostor->registerObject());
   impostor->connect(&serverAddress);
   net.pump();
   EXPECT_EQ(Sim::getClientGroup()->size(), before);
   for (SimObject* object : *Sim::getClientGroup())
      EXPECT_EQ(dynamic_cast<AIConnection*>(object), nullptr);
   // The single call came from the plain client, so the refused one never reached the callback.
   EXPECT_EQ(Con::getVariable("$T::connects"), std::string("1"));
   impostor->deleteObject();
}
