// The tagged-string table: ids and reference counts, text formatting, and the per-connection map over a local connection.
#include <gtest/gtest.h>

#include <string>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "sim/netStringTable.h"
#include "sim/netTestSupport.h"

namespace
{
   // Builds the form in which script names a string: id 12 becomes "\x01" followed by "12".
   std::string tagOf(U32 id)
   {
      return "\x01" + std::to_string(id);
   }

   /// A fresh table for the tests of the table alone, put back afterwards.
   class NetStringTableTest : public ::testing::Test
   {
   protected:
      NetStringTable* saved = nullptr;
      void SetUp() override
      {
         // The program's table is set aside, not emptied, because tests outside this fixture go on
         // using it. A new one also makes the exact ids and capacities below predictable.
         saved = gNetStringTable;
         gNetStringTable = new NetStringTable;
      }
      void TearDown() override
      {
         // Must run before the pointer is restored, or the program's table would be deleted and
         // the temporary one leaked.
         delete gNetStringTable;
         gNetStringTable = saved;
      }
   };
}

TEST_F(NetStringTableTest, IdsAreSharedByTextAndCounted)
{
   NetStringTable& table = *gNetStringTable;
   const U32 a = table.addString("Hello");
   // Zero is no valid id; the release of id 0 further down counts on that.
   EXPECT_NE(a, 0u);
   EXPECT_EQ(table.addString("Hello"), a);
   EXPECT_EQ(table.getEngineRefCount(a), 2u);
   // Texts compare with their case.
   const U32 b = table.addString("hello");
   EXPECT_NE(b, a);

   // Two adds need two removes: the first leaves a count of 1 and the text in place, the second
   // frees the entry.
   table.removeString(a);
   EXPECT_STREQ(table.lookupString(a), "Hello");
   table.removeString(a);
   EXPECT_EQ(table.lookupString(a), nullptr);
   // The freed entry is the next one handed out.
   EXPECT_EQ(table.addString("other"), a);
   EXPECT_STREQ(table.lookupString(b), "hello");
}

TEST_F(NetStringTableTest, TheFifteenthStringDoublesTheTable)
{
   NetStringTable& table = *gNetStringTable;
   EXPECT_EQ(table.getCapacity(), 16u);
   U32 ids[15];
   // Fourteen strings still leave the capacity at 16; the next one is the turning point.
   for (U32 i = 0; i < 14; i++)
      ids[i] = table.addString(("s" + std::to_string(i)).c_str());
   EXPECT_EQ(table.getCapacity(), 16u);
   ids[14] = table.addString("s14");
   EXPECT_EQ(ids[14], 15u);
   // Growth comes before the table is full: id 15 would fit into entries 0 to 15, yet adding it
   // already doubles the capacity.
   EXPECT_EQ(table.getCapacity(), 32u);
   // Ids given out before the growth must still find their own texts after it.
   for (U32 i = 0; i < 15; i++)
      EXPECT_STREQ(table.lookupString(ids[i]), ("s" + std::to_string(i)).c_str());
   EXPECT_EQ(table.addString("s15"), 16u);
}

TEST(NetStringTableBits, BitsNeeded)
{
   // Pairs on both sides of a power of two show the steps: 3 fits in 2 bits and 4 needs 3, 255
   // fits in 8 and 256 needs 9. Zero still takes one bit.
   const std::pair<U32, U32> cases[] = { { 0, 1 }, { 1, 1 },   { 2, 2 },   { 3, 2 },
                                         { 4, 3 }, { 255, 8 }, { 256, 9 }, { 0xFFFFFFFFu, 32 } };
   for (auto [value, bits] : cases)
      EXPECT_EQ(getBitsNeeded(value), bits) << value;
}

TEST_F(NetStringTableTest, ScriptReleaseBelowZeroIsRefused)
{
   NetStringTable& table = *gNetStringTable;
   const U32 id = table.addString("held");
   CapturedOutput output;
   // The flag makes it a script release. The engine holds the one reference, and script must not
   // be able to take it away.
   table.removeString(id, true);
   EXPECT_TRUE(output.contains("removeTaggedString failed!  Ref count is already 0 for string: held"));
   EXPECT_EQ(table.getEngineRefCount(id), 1u);
   EXPECT_EQ(table.getScriptRefCount(id), 0u);

   // Ids from script that name nothing are ignored.
   output.clear();
   table.removeString(9999, true);
   table.removeString(0, true);
   EXPECT_STREQ(table.lookupString(id), "held");
}

TEST_F(NetStringTableTest, FormatTaggedReplacesArguments)
{
   NetStringTable& table = *gNetStringTable;
   // The text stored under this id differs from the "Bob" in the argument, so getting "Bob" shows
   // that the replacement is what follows the argument's tag and not a lookup of its id.
   const U32 nested = table.addString("unused");
   const std::string nestedArg = tagOf(nested) + " Bob";
   struct Case
   {
      const char* text;
      std::vector<const char*> args;
      U32 size;
      std::string expected; ///< after the "\x01<id> " head
   };
   // The rules covered: a reference to a missing argument ends the text, "%%" gives one percent
   // sign, a percent sign before any other character or at the end is dropped, and the output is
   // cut to the buffer.
   const Case cases[] = {
      { "%1 and %3", { "one" }, 256, "one and " }, { "%2-%1", { "a", "b" }, 256, "b-a" },
      { "100%% sure %x", {}, 256, "100% sure x" }, { "hi %1", { nestedArg.c_str() }, 256, "hi Bob" },
      { "trailing %", {}, 256, "trailing " },      { "abcdefgh", {}, 8, "abcdefgh" },
   };
   for (const Case& c : cases)
   {
      const U32 id = table.addString(c.text);
      char buffer[256];
      table.formatTagged(id, buffer, c.size, S32(c.args.size()), c.args.data());
      std::string expected = tagOf(id) + " " + c.expected;
      // One byte of the size is for the terminator. With size 8 and a one-digit id, 7 characters
      // remain: 3 for the head and "abcd" from the text.
      expected = expected.substr(0, c.size - 1);
      EXPECT_EQ(std::string(buffer), expected) << c.text;
   }
   char buffer[64];
   // An id without a string gives this fixed text, with no tag head before it.
   table.formatTagged(5000, buffer, sizeof(buffer), 0, nullptr);
   EXPECT_STREQ(buffer, "<NULL>");
}

namespace
{
   class ConnectionStringTableTest : public LocalPairTest
   {
   protected:
      void SetUp() override
      {
         LocalPairTest::SetUp();
         client->setTranslatesStrings(true);
         server->setTranslatesStrings(true);
      }

      /// Packs the handle on the server and unpacks it on the client; whether it went as an index.
      bool sendHandle(const NetStringHandle& handle, std::string* received)
      {
         U8 buffer[512];
         BitStream out(buffer, sizeof(buffer));
         server->packNetStringHandle(&out, handle);
         const S32 bits = out.getCurPos();
         BitStream in(buffer, sizeof(buffer));
         // A separate reader looks at the leading flags alone; the second of them tells an index
         // from plain text.
         in.readFlag();
         const bool asIndex = in.readFlag();
         // Starts again from the first bit, because the client has to read the whole handle, flags
         // included.
         BitStream again(buffer, sizeof(buffer));
         NetStringHandle got = client->unpackNetStringHandle(&again);
         // The client must consume exactly what the server wrote, in either form.
         EXPECT_EQ(again.getCurPos(), bits);
         *received = got.getString() ? got.getString() : "";
         return asIndex;
      }
   };
}

TEST_F(ConnectionStringTableTest, StringsGoAsTextUntilTheMappingIsAcknowledged)
{
   NetStringHandle hello("Hello there");
   std::string received;
   EXPECT_FALSE(sendHandle(hello, &received));
   EXPECT_EQ(received, "Hello there");
   CapturedOutput output;
   // Carries the mapping to the client and its acknowledgement back; until then the server cannot
   // rely on the index.
   pumpPair(client, server, 500);
   EXPECT_TRUE(output.contains("Mapping string: Hello there to index: 0"));
   EXPECT_TRUE(sendHandle(hello, &received));
   EXPECT_EQ(received, "Hello there");
   // The client's map leads to the same id as the handle because both ends share one table in this
   // process.
   EXPECT_EQ(client->getStringTable()->getReceiveId(0), hello.getIndex());
}

TEST_F(ConnectionStringTableTest, TheLeastRecentlyUsedIndexIsTakenOver)
{
   std::vector<NetStringHandle> handles;
   // 32 strings occupy every index from 0 to 31, so one more has to displace another.
   for (U32 i = 0; i < 32; i++)
   {
      handles.emplace_back(("string " + std::to_string(i)).c_str());
      server->announceTaggedString(tagOf(handles.back().getIndex()).c_str());
   }
   pumpPair(client, server, 1000);
   // Index 0 is used again, so index 1 is now the least recently used.
   server->announceTaggedString(tagOf(handles[0].getIndex()).c_str());
   NetStringHandle late("string 32");
   std::string received;
   EXPECT_FALSE(sendHandle(late, &received));
   EXPECT_EQ(received, "string 32");
   // The index changes hands as soon as the late string is packed, though it still goes as text
   // until the client confirms the new mapping.
   EXPECT_EQ(server->getStringTable()->indexOf(late.getIndex()), 1u);
   // Zero is also the answer for a string without an entry, which is the case here: index 0 itself
   // still belongs to handles[0].
   EXPECT_EQ(server->getStringTable()->indexOf(handles[1].getIndex()), 0u);
   EXPECT_TRUE(sendHandle(handles[0], &received));
   pumpPair(client, server, 1000);
   EXPECT_TRUE(sendHandle(late, &received));
   EXPECT_EQ(received, "string 32");
   EXPECT_EQ(client->getStringTable()->getReceiveId(1), late.getIndex());
}

TEST_F(ConnectionStringTableTest, ConnectionsReleaseTheirReferences)
{
   const U32 id = gNetStringTable->addString("counted");
   // The count becomes 3: the test's own reference from addString and the two taken here.
   server->announceTaggedString(tagOf(id).c_str());
   // The send entry and the queued event each hold one.
   EXPECT_EQ(gNetStringTable->getEngineRefCount(id), 3u);
   pumpPair(client, server, 500);
   // The event is gone; the client's receive id holds one.
   EXPECT_EQ(gNetStringTable->getEngineRefCount(id), 3u);
   client->deleteObject();
   // Cleared because the fixture's TearDown deletes whatever these pointers still hold.
   client = nullptr;
   server->deleteObject();
   server = nullptr;
   // What remains is the test's own reference, so removing it must free the string.
   EXPECT_EQ(gNetStringTable->getEngineRefCount(id), 1u);
   gNetStringTable->removeString(id);
   EXPECT_EQ(gNetStringTable->lookupString(id), nullptr);
}

TEST_F(ConnectionStringTableTest, DemoStateKeepsTheReceivedMap)
{
   const U32 id = gNetStringTable->addString("recorded");
   server->announceTaggedString(tagOf(id).c_str());
   pumpPair(client, server, 500);
   U8 buffer[2048];
   BitStream out(buffer, sizeof(buffer));
   client->stringTableWriteDemoState(&out);
   ASSERT_TRUE(out.isValid());

   // This connection has no peer, so its map can have come only from the recorded state.
   TestConnection* player = new TestConnection;
   ASSERT_TRUE(player->registerObject());
   BitStream in(buffer, sizeof(buffer));
   EXPECT_TRUE(player->stringTableReadDemoState(&in));
   EXPECT_EQ(player->getStringTable()->getReceiveId(0), id);
   // The fixture does not know this object, so the test deletes it itself.
   player->deleteObject();
   gNetStringTable->removeString(id);
}
