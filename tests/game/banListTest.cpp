// The ban list: masked addresses, expiry, bans that a new id does not evade, players sharing an
// address who keep bans of their own, and an export that a script run restores, with nothing more.
#include <gtest/gtest.h>

#include <string>

#include "console/core/console.h"
#include "core/resManager.h"
#include "game/banList.h"
#include "support/scratchDirectory.h"

namespace
{
   S64 gNow = 1000000;
   S64 testClock()
   {
      return gNow;
   }

   class BanListTest : public ::testing::Test
   {
   protected:
      BanList* list = BanList::get();
      void SetUp() override
      {
         gNow = 1000000;
         BanList::setClock(testClock);
         list->clear();
      }
      void TearDown() override
      {
         list->clear();
         BanList::setClock(nullptr);
      }
   };
}

TEST_F(BanListTest, MasksThePortOfIpAddresses)
{
   const struct
   {
      const char* address;
      const char* stored;
   } cases[] = {
      { "IP:1.2.3.4:28000", "IP:1.2.3.4:*" },
      { "ip:10.0.0.5:1", "ip:10.0.0.5:*" },
      { "IP:10.0.0.5", "IP:10.0.0.5" },
      { "IPX:00000000:0102030405:1", "IPX:00000000:0102030405:1" },
      { "local", "local" },
   };
   for (const auto& c : cases)
   {
      char masked[BanList::AddressSize];
      BanList::maskAddress(c.address, masked);
      EXPECT_STREQ(masked, c.stored) << c.address;
   }
   // An address that fills the field keeps its terminator.
   std::string longAddress = "IP:" + std::string(200, '9') + ":1";
   char masked[BanList::AddressSize];
   BanList::maskAddress(longAddress.c_str(), masked);
   EXPECT_EQ(strlen(masked), BanList::AddressSize - 1u);
}

TEST_F(BanListTest, AddsChecksAndExpires)
{
   list->add(5, "IP:1.2.3.4:28000", -1);
   ASSERT_EQ(list->getBans().size(), 1u);
   EXPECT_STREQ(list->getBans()[0].transportAddress, "IP:1.2.3.4:*");
   EXPECT_EQ(list->getBans()[0].bannedUntil, 0);
   gNow += S64(1) << 40;
   EXPECT_TRUE(list->isBanned(5, "IP:9.9.9.9:1"));
   // A new id from the same host, on another port, is the same player.
   EXPECT_TRUE(list->isBanned(6, "IP:1.2.3.4:5000"));
   EXPECT_FALSE(list->isBanned(6, "IP:1.2.3.5:28000"));

   // A time in the past adds nothing; a long ban does not wrap.
   list->addAbsolute(7, "IP:7.7.7.7:1", gNow - 1);
   EXPECT_FALSE(list->isBanned(7, "IP:7.7.7.7:1"));
   list->add(8, "IP:8.8.8.8:1", S64(3) << 32);
   EXPECT_TRUE(list->isBanned(8, "IP:8.8.8.8:1"));

   // A second ban of the same player replaces the time and keeps the first address.
   list->add(9, "IP:9.0.0.1:1", 10);
   list->add(9, "IP:9.0.0.2:1", 100);
   ASSERT_EQ(list->getBans().size(), 3u);
   EXPECT_STREQ(list->getBans()[2].transportAddress, "IP:9.0.0.1:*");
   EXPECT_EQ(list->getBans()[2].bannedUntil, gNow + 100);

   // Expired bans go at the next check; the others stay in order.
   gNow += 101;
   EXPECT_FALSE(list->isBanned(9, "IP:9.0.0.1:1"));
   ASSERT_EQ(list->getBans().size(), 2u);
   EXPECT_EQ(list->getBans()[0].uniqueId, 5);

   // Removal goes by the id alone.
   list->removeBan(77);
   EXPECT_TRUE(list->isBanned(77, "IP:1.2.3.4:1"));
   list->removeBan(5);
   EXPECT_FALSE(list->isBanned(77, "IP:1.2.3.4:1"));
   ASSERT_EQ(list->getBans().size(), 1u);
   list->removeBan(8);
   EXPECT_TRUE(list->getBans().empty());
}

TEST_F(BanListTest, PlayersSharingAnAddressKeepTheirOwnBans)
{
   const S64 year = 365 * 24 * 3600;
   Con::evaluatef("BanList::add(9, \"IP:10.0.0.5:28000\", %lld);", (long long)year);
   Con::evaluate("BanList::add(10, \"IP:10.0.0.5:28001\", 10);");
   ASSERT_EQ(list->getBans().size(), 2u);
   EXPECT_EQ(list->getBans()[0].bannedUntil, gNow + year);
   EXPECT_EQ(list->getBans()[1].uniqueId, 10);
   EXPECT_EQ(list->getBans()[1].bannedUntil, gNow + 10);

   // Player 10 is banned by id from anywhere; once its ten seconds are over, player 9's year
   // still holds for the address and for its id.
   EXPECT_STREQ(Con::evaluate("return BanList::isBanned(10, \"IP:99.0.0.1:1\");"), "1");
   gNow += 11;
   EXPECT_STREQ(Con::evaluate("return BanList::isBanned(10, \"IP:99.0.0.1:1\");"), "0");
   EXPECT_STREQ(Con::evaluate("return BanList::isBanned(10, \"IP:10.0.0.5:1\");"), "1");
   EXPECT_STREQ(Con::evaluate("return BanList::isBanned(9, \"IP:99.0.0.1:1\");"), "1");

   // Lifting a ban that does not exist lifts nobody's, whatever the address.
   Con::evaluate("BanList::removeBan(11, \"IP:10.0.0.5:28000\");");
   EXPECT_STREQ(Con::evaluate("return BanList::isBanned(12, \"IP:10.0.0.5:2\");"), "1");
   Con::evaluate("BanList::removeBan(9, \"\");");
   EXPECT_STREQ(Con::evaluate("return BanList::isBanned(12, \"IP:10.0.0.5:2\");"), "0");
}

TEST_F(BanListTest, ExportRunsBackIntoTheSameList)
{
   ScratchDirectory scratch;
   ASSERT_TRUE(scratch.createAndEnter("kavrelBans"));
   ResourceManager::create();

   Con::evaluate("BanList::export(\"bans/empty.cs\");", false, nullptr);
   EXPECT_TRUE(ScratchDirectory::exists("bans/empty.cs"));
   EXPECT_EQ(ScratchDirectory::readFile("bans/empty.cs"), "");
   // A list that cannot replace the file (a folder stands at its name) is not reported saved.
   ScratchDirectory::writeFile("bans/folder.cs/keep", "");
   EXPECT_FALSE(list->exportToFile("bans/folder.cs"));

   // An address with a quote and a line break would end the string and run code if written raw.
   list->add(3, "IP:1.2.3.4:28000", -1);
   list->add(4, "evil\"); $T::injected = 1; (\"\nx", 3600);
   list->addAbsolute(5, "IP:5.5.5.5:1", S64(1) << 33);
   Con::evaluate("BanList::export(\"prefs/banlist.cs\");", false, nullptr);
   const std::string text = ScratchDirectory::readFile("prefs/banlist.cs");
   // Times that fit 32 bits are written as numbers; a later one as a string, which keeps every digit.
   EXPECT_NE(text.find("BanList::addAbsolute(3, \"IP:1.2.3.4:*\", 0);\r\n"), std::string::npos) << text;
   EXPECT_NE(text.find("BanList::addAbsolute(4, \"evil\\\"); $T::injected = 1; (\\\"\\nx\", 1003600);\r\n"),
             std::string::npos)
      << text;
   EXPECT_NE(text.find("BanList::addAbsolute(5, \"IP:5.5.5.5:*\", \"8589934592\");\r\n"), std::string::npos) << text;

   const std::vector<BanList::BanInfo> before = list->getBans();
   list->clear();
   Con::setVariable("T::injected", "");
   Con::evaluate("exec(\"prefs/banlist.cs\");", false, nullptr);
   EXPECT_STREQ(Con::getVariable("T::injected"), "");
   ASSERT_EQ(list->getBans().size(), before.size());
   for (U32 i = 0; i < before.size(); i++)
   {
      EXPECT_EQ(list->getBans()[i].uniqueId, before[i].uniqueId);
      EXPECT_STREQ(list->getBans()[i].transportAddress, before[i].transportAddress);
      EXPECT_EQ(list->getBans()[i].bannedUntil, before[i].bannedUntil);
   }
   ResourceManager::destroy();
}
