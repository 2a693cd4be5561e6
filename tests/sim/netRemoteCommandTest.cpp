// Remote commands over a local connection: dispatch both ways, tagged arguments, argument encoding and limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "sim/netStringTable.h"
#include "sim/netTestSupport.h"

namespace
{
   /// Every call of a recording script function: its arguments after the name.
   std::vector<std::vector<std::string>> gCalls;

   // Copies the whole argv, name included: element 0 of an entry tells which function ran, and its
   // script arguments start at element 1.
   void record(SimObject*, S32 argc, const char** argv)
   {
      std::vector<std::string> call;
      for (S32 i = 0; i < argc; i++)
         call.emplace_back(argv[i]);
      gCalls.push_back(call);
   }

   class NetRemoteCommandTest : public LocalPairTest
   {
   protected:
      void SetUp() override
      {
         LocalPairTest::SetUp();
         // commandToServer is given no connection by these tests, unlike commandToClient, whose
         // first argument picks one. The client object exists only after the base set-up, so the
         // name has to follow it.
         client->assignName("ServerConnection");
         // The limit of 40 stays well above the 21 entries that ArgumentLimits records, so a
         // refusal there cannot come from the recorder.
         for (const char* name : { "serverCmdHello", "clientCmdHello", "serverCmdArgs" })
            Con::addCommand(nullptr, name, VoidCallback(record), "", 1, 40);
         // The list is global and would otherwise carry the calls of the test before into this
         // one.
         gCalls.clear();
      }

      /// Calls commandToServer with the command and the arguments.
      void sendToServer(const std::string& command, const std::vector<std::string>& args)
      {
         // The array holds borrowed pointers, with the function's own name first; command and args
         // must stay alive and unchanged until the call returns.
         std::vector<const char*> argv = { "commandToServer", command.c_str() };
         for (const std::string& arg : args)
            argv.push_back(arg.c_str());
         Con::executeFunction(S32(argv.size()), argv.data());
      }

      // Returns the script form of the id, "\x01" and its decimal digits. Each call takes one more
      // script reference, even for a text that is already tagged.
      std::string tag(const char* text) { return Con::executef("addTaggedString", text); }
      void pump() { pumpPair(client, server, 500); }
   };
}

TEST_F(NetRemoteCommandTest, CommandsReachServerCmdAndClientCmd)
{
   const std::string hello = tag("Hello");
   Con::executef("commandToServer", hello.c_str(), "42", "some text");
   pump();
   ASSERT_EQ(gCalls.size(), 1u);
   // The function name is "serverCmd" plus the tag's text. The server end puts the id of its own
   // connection object before the sent arguments, so a handler can tell who called.
   EXPECT_EQ(gCalls[0],
             (std::vector<std::string>{ "serverCmdHello", std::to_string(server->getId()), "42", "some text" }));

   gCalls.clear();
   const std::string id = std::to_string(server->getId());
   Con::executef("commandToClient", id.c_str(), hello.c_str(), "back");
   // By name, too.
   Con::executef("commandToClient", "LocalClientConnection", hello.c_str(), "again");
   pump();
   ASSERT_EQ(gCalls.size(), 2u);
   // In this direction no connection id is inserted: the first sent argument directly follows the
   // name.
   EXPECT_EQ(gCalls[0], (std::vector<std::string>{ "clientCmdHello", "back" }));
   EXPECT_EQ(gCalls[1], (std::vector<std::string>{ "clientCmdHello", "again" }));
}

TEST_F(NetRemoteCommandTest, TaggedArgumentsArriveExpanded)
{
   const std::string command = tag("Args");
   const std::string format = tag("%1 greets %2");
   const std::string name = tag("Bob");
   // The first send of each tag travels behind its mapping; later sends use the known index.
   for (int round = 0; round < 2; round++)
   {
      gCalls.clear();
      Con::executef("commandToServer", command.c_str(), format.c_str(), name.c_str(), "Alice");
      pump();
      ASSERT_EQ(gCalls.size(), 1u);
      // Name, connection id, then the three arguments: the expanded format, the tagged name and
      // "Alice".
      ASSERT_EQ(gCalls[0].size(), 5u);
      // A tagged argument arrives as its tag, a space and its text, with %1 and %2 filled from the
      // arguments after it. The tag of "Bob" is stripped on the way in, so the text reads "Bob
      // greets Alice". The tag compares equal because both ends use the one table of the process.
      EXPECT_EQ(gCalls[0][2], format + " Bob greets Alice");
      EXPECT_EQ(gCalls[0][3], name + " Bob");
      EXPECT_EQ(Con::executef("detag", gCalls[0][2].c_str()), std::string("Bob greets Alice"));
   }
}

TEST_F(NetRemoteCommandTest, ArgumentsKeepTheirExactText)
{
   const std::string command = tag("Args");
   // Several of these would change if read as a number and printed again: "007" would become "7",
   // "+5" would become "5" and "-0" would become "0". 2147483647 is the largest signed 32-bit
   // value, and 2147483648 is one past it.
   const std::vector<std::string> args = { "42",         "40000",      "-5",  "007", "+5", "-0",
                                           "2147483647", "2147483648", "1.5", "-",   "0",  "x y" };
   sendToServer(command, args);
   pump();
   ASSERT_EQ(gCalls.size(), 1u);
   // Two extra entries, the function name and the connection id, come before the arguments; the
   // loop below skips them with i + 2.
   ASSERT_EQ(gCalls[0].size(), args.size() + 2);
   for (U32 i = 0; i < args.size(); i++)
      EXPECT_EQ(gCalls[0][i + 2], args[i]);
}

TEST_F(NetRemoteCommandTest, TrailingEmptyArgumentsAreDropped)
{
   const std::string command = tag("Args");
   // The empty argument between "a" and "b" must survive, or "b" would move into its place; the
   // three after "b" hold nothing in position.
   Con::executef("commandToServer", command.c_str(), "a", "", "b", "", "", "");
   pump();
   ASSERT_EQ(gCalls.size(), 1u);
   EXPECT_EQ(gCalls[0], (std::vector<std::string>{ "serverCmdArgs", std::to_string(server->getId()), "a", "", "b" }));
}

TEST_F(NetRemoteCommandTest, BadCommandsAreRefusedWithAnError)
{
   CapturedOutput output;
   // Without the leading "\x01" the text is a plain string, even though a handler called
   // serverCmdHello exists.
   Con::executef("commandToServer", "Hello", "x");
   EXPECT_TRUE(output.contains("Remote Command Error - command must be a tag."));
   output.clear();
   // A hex escape takes in every hex digit after it, so the literal is split in two; joined, the
   // nines would become part of the escape.
   Con::executef("commandToServer",
                 "\x01"
                 "99999",
                 "x");
   // A tag no string stands for is not sent, and nothing is printed for it.
   EXPECT_TRUE(output.all().empty()) << output.all();
   // Delivery needs time to pass, so the empty call list proves something only after both ends had
   // their turns to send.
   pump();
   EXPECT_TRUE(gCalls.empty());
   // Not a connection: nothing happens.
   Con::executef("commandToClient", "NoSuchObject", tag("Hello").c_str());
   pump();
   EXPECT_TRUE(gCalls.empty());
}

TEST_F(NetRemoteCommandTest, UnknownNamesArePrintedEscapedAndAtTheirRate)
{
   // A client names commands the server lacks, with line breaks and a screen clear in the name:
   // nothing it sends reaches the console raw, and a flood of them costs a burst of lines.
   const std::string forged = tag("Nope\nPlayer 9 joined the game.\x1b[2J");
   CapturedOutput output;
   // The bound at the end tests the rate limit only while this count is above Con::PeerLineBurst.
   for (U32 i = 0; i < 60; i++)
      Con::executef("commandToServer", forged.c_str());
   pump();
   EXPECT_TRUE(gCalls.empty());
   EXPECT_TRUE(output.contains("serverCmdNope\\x0APlayer 9 joined the game.\\x1B[2J: Unknown command."))
      << output.all();
   U32 unknown = 0;
   for (const CapturedOutput::Line& line : output.lines())
   {
      // Checked on every captured line, so a raw control character fails the test wherever it was
      // printed.
      EXPECT_EQ(line.text.find_first_of("\n\x1b"), std::string::npos) << line.text;
      unknown += line.text.find("Unknown command.") != std::string::npos;
   }
   // An upper bound alone would also accept silence; the contains check above guarantees at least
   // one such line.
   EXPECT_LE(unknown, U32(Con::PeerLineBurst));
}

TEST_F(NetRemoteCommandTest, ArgumentLimits)
{
   const std::string command = tag("Args");
   std::vector<std::string> args;
   for (int i = 0; i < 19; i++)
      args.push_back("a" + std::to_string(i));
   sendToServer(command, args);
   pump();
   ASSERT_EQ(gCalls.size(), 1u);
   // 19 arguments plus the function name and the connection id. On the wire the command's tag
   // takes the id's role in the sum: 20 values, the most a received command may carry.
   EXPECT_EQ(gCalls[0].size(), 21u);

   // One more is refused by the function's argument count.
   gCalls.clear();
   args.push_back("extra");
   sendToServer(command, args);
   pump();
   EXPECT_TRUE(gCalls.empty());
}

TEST_F(NetRemoteCommandTest, ReceivedCountsAboveTwentyFailThePacket)
{
   AbstractClassRep* rep = AbstractClassRep::findClassRep("RemoteCommandEvent");
   ASSERT_NE(rep, nullptr);
   // The count travels in 5 bits, which can hold 0 to 31, so the reader has to check the range
   // itself. Zero fails as well, since a command needs at least its name.
   for (U32 count : { 0u, 21u, 31u })
   {
      // The event is made through its class registration by name, so the test needs no declaration
      // of the event's class.
      NetEvent* event = dynamic_cast<NetEvent*>(rep->create());
      ASSERT_NE(event, nullptr);
      event->incRef();
      U8 buffer[64] = {};
      BitStream stream(buffer, sizeof(buffer));
      stream.writeInt(count, 5);
      BitStream in(buffer, sizeof(buffer));
      // The last error is shared state: without clearing it, the message from the count before
      // would satisfy the check for this one.
      NetConnection::clearLastError();
      event->unpack(server, &in);
      EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.") << count;
      event->decRef();
   }
   NetConnection::clearLastError();
}

TEST_F(NetRemoteCommandTest, ReceivedCommandsWriteBackAsTheyCame)
{
   // A demo recording writes the events still waiting for their turn.
   U8 input[64] = {};
   BitStream stream(input, sizeof(input));
   // The count includes the command itself: a tagged name, a text and an integer. Each value
   // starts with its kind in 2 bits.
   stream.writeInt(3, 5);
   stream.writeInt(2, 2); // tagged, index 4
   stream.writeInt(4, 5);
   stream.writeInt(1, 2); // text
   stream.writeString("word");
   stream.writeInt(3, 2); // integer -300
   stream.writeFlag(true);
   stream.writeFlag(false);
   stream.writeFlag(true);
   // The magnitude goes without its sign, in 15 bits, which hold 0 to 32767.
   stream.writeInt(300, 15);
   const S32 bits = stream.getCurPos();

   NetEvent* event = dynamic_cast<NetEvent*>(AbstractClassRep::findClassRep("RemoteCommandEvent")->create());
   event->incRef();
   BitStream in(input, sizeof(input));
   event->unpack(server, &in);
   // Reading must stop exactly where writing did; a difference would shift everything that follows
   // in a real packet.
   EXPECT_EQ(in.getCurPos(), bits);
   U8 output[64] = {};
   BitStream out(output, sizeof(output));
   event->write(server, &out);
   event->decRef();
   // Fatal on a mismatch, because the length of the comparison below is taken from this bit count.
   ASSERT_EQ(out.getCurPos(), bits);
   // Rounds up to whole bytes, so 17 bits compare 3 bytes. Both buffers start zeroed, which makes
   // the unused bits of the last byte equal.
   EXPECT_EQ(std::memcmp(input, output, size_t(bits + 7) / 8), 0);
}

TEST_F(NetRemoteCommandTest, UnknownIndicesGiveNoCommand)
{
   // A command whose tag index the server never learnt: no name, so nothing is called.
   AbstractClassRep* rep = AbstractClassRep::findClassRep("RemoteCommandEvent");
   NetEvent* event = dynamic_cast<NetEvent*>(rep->create());
   event->incRef();
   U8 buffer[64] = {};
   BitStream stream(buffer, sizeof(buffer));
   stream.writeInt(1, 5);
   stream.writeInt(2, 2);  // tagged
   stream.writeInt(17, 5); // an index never mapped
   BitStream in(buffer, sizeof(buffer));
   // Set before unpack, so that translation is already on when the index is read.
   server->setTranslatesStrings(true);
   event->unpack(server, &in);
   // Capturing starts after unpack, so the message looked for must come from process.
   CapturedOutput output;
   event->process(server);
   event->decRef();
   EXPECT_TRUE(output.contains("Remote Command Error - received a command without a valid name."));
   EXPECT_TRUE(gCalls.empty());
}

TEST_F(NetRemoteCommandTest, TaggedStringFunctions)
{
   const std::string hello = tag("Hello %1 and %2");
   const U32 id = NetStringTable::parseTag(hello.c_str());
   // The table outlives the single test, so a count of exactly 1 needs a text that no other test
   // leaves tagged.
   EXPECT_EQ(gNetStringTable->getScriptRefCount(id), 1u);
   EXPECT_EQ(gNetStringTable->getEngineRefCount(id), 0u);
   EXPECT_EQ(tag("Hello %1 and %2"), hello);
   EXPECT_EQ(gNetStringTable->getScriptRefCount(id), 2u);

   EXPECT_STREQ(Con::executef("getTaggedString", hello.c_str()), "Hello %1 and %2");
   // The bare decimal id is accepted as well as the form with "\x01".
   EXPECT_STREQ(Con::executef("getTaggedString", std::to_string(id).c_str()), "Hello %1 and %2");
   EXPECT_STREQ(Con::executef("getTaggedString", "\x01"
                                                 "777"),
                "");
   EXPECT_STREQ(Con::executef("buildTaggedString", hello.c_str(), "you", "me"), "Hello you and me");
   // The copy stops at a reference to a missing argument.
   EXPECT_STREQ(Con::executef("buildTaggedString", hello.c_str(), "you"), "Hello you and ");

   // Two releases, one for each tag call above; the string goes away when the second brings the
   // count to zero.
   Con::executef("removeTaggedString", hello.c_str());
   Con::executef("removeTaggedString", hello.c_str());
   EXPECT_EQ(gNetStringTable->lookupString(id), nullptr);
   EXPECT_STREQ(Con::executef("getTaggedString", hello.c_str()), "");
   // Releasing again, or ids that name nothing, change nothing.
   Con::executef("removeTaggedString", hello.c_str());
   Con::executef("removeTaggedString", "\x01"
                                       "-3");
}
