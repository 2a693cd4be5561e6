// SimDataBlock: the datablock id range, "DataBlockGroup", modification keys and "deleteDataBlocks".
#include <gtest/gtest.h>

#include "console/consoleTestSupport.h"
#include "console/objects/simDatablock.h"
#include "console/objects/simTestSupport.h"

// Covers how datablocks receive ids, enter the datablock group, track changes and are cleared
// together. This small class with one integer field stands in for a real datablock, and the
// fixture's declare takes it through the usual order: name, datablock id, registration. Ids run
// from 3 to 1026, and the cases share that numbering through the object system, which
// "deleteDataBlocks" sets back to its start.
class SimDataBlockTestData : public SimDataBlock
{
   typedef SimDataBlock Parent;

public:
   S32 value = 0;

   DECLARE_CONOBJECT(SimDataBlockTestData);
   static void declareFields()
   {
      Parent::declareFields();
      addField("value", TypeS32, Offset(value, SimDataBlockTestData));
   }
};
IMPLEMENT_CO_DATABLOCK_V1(SimDataBlockTestData);

namespace
{
   class DatablockTest : public SimTest
   {
   protected:
      /// A datablock made the way a script "datablock" statement makes one.
      static SimDataBlock* declare(const char* name = nullptr)
      {
         SimDataBlock* block = new SimDataBlockTestData;
         if (name)
            block->assignName(name);
         // The id must come before registration, because a datablock whose id was refused is not
         // registered either. Both failures leave the block unregistered, so a plain delete is
         // right.
         if (!block->assignDataBlockId() || !block->registerObject())
         {
            delete block;
            return nullptr;
         }
         return block;
      }
   };
}

TEST_F(DatablockTest, IdsComeFromTheDatablockRangeAndRestartAfterDeleteDataBlocks)
{
   SimDataBlock* first = declare("FirstData");
   SimDataBlock* second = declare();
   ASSERT_TRUE(first && second);
   EXPECT_EQ(first->getId(), 3u);
   EXPECT_EQ(second->getId(), 4u);
   EXPECT_EQ(first->getGroup(), Sim::getDataBlockGroup());
   EXPECT_EQ(Sim::getDataBlockGroup()->size(), 2u);

   // A datablock that already has a datablock id keeps it.
   EXPECT_TRUE(first->assignDataBlockId());
   EXPECT_EQ(first->getId(), 3u);

   // Clearing also rewinds the numbering: the next datablock gets 3 again, not 5.
   Con::executef("deleteDataBlocks");
   EXPECT_EQ(Sim::getDataBlockGroup()->size(), 0u);
   EXPECT_EQ(Sim::findObject("FirstData"), nullptr);
   SimDataBlock* again = declare();
   ASSERT_TRUE(again);
   EXPECT_EQ(again->getId(), 3u);
}

TEST_F(DatablockTest, ExplicitIdsOutsideTheRangeStayOutOfTheGroup)
{
   SimDataBlock* client = new SimDataBlockTestData;
   // 5000 lies above the last datablock id, 1026, so the object registers but joins no group; 700
   // below falls inside the range and does.
   EXPECT_TRUE(client->registerObjectWithId(5000));
   EXPECT_EQ(client->getGroup(), nullptr);
   client->deleteObject();

   SimDataBlock* received = new SimDataBlockTestData;
   EXPECT_TRUE(received->registerObjectWithId(700)); // ids sent by a server are taken as they are
   EXPECT_EQ(received->getGroup(), Sim::getDataBlockGroup());
}

TEST_F(DatablockTest, ModificationKeysFollowFieldChanges)
{
   SimDataBlock* block = declare();
   S32 key = block->getModifiedKey();
   // The first write leaves the key where it was and the second raises it, so a single write would
   // not be enough to see a change.
   block->setDataField(ste("value"), nullptr, "1");
   EXPECT_EQ(block->getModifiedKey(), key);
   block->setDataField(ste("value"), nullptr, "2");
   EXPECT_GT(block->getModifiedKey(), key);
}

TEST_F(DatablockTest, GroupSortsByModificationKey)
{
   SimDataBlock* a = declare();
   SimDataBlock* b = declare();
   a->setDataField(ste("value"), nullptr, "1");
   a->setDataField(ste("value"), nullptr, "2"); // a is now the most recently changed
   SimDataBlockGroup* group = Sim::getDataBlockGroup();
   // Before sorting, the group keeps the order of registration; sort then puts the lowest key
   // first, which moves the twice written a behind b.
   EXPECT_EQ(group->first(), a);
   group->sort();
   EXPECT_EQ(group->first(), b);
   EXPECT_EQ(group->last(), a);
}

TEST_F(DatablockTest, TheRangeHolds1024AndThe1025thIsRefused)
{
   for (U32 i = 0; i < 1024; i++)
   {
      SimDataBlock* block = declare();
      ASSERT_NE(block, nullptr) << i;
      // i runs from 0 to 1023, so the ids run from 3 to 3 + 1023 = 1026.
      ASSERT_EQ(block->getId(), 3 + i);
   }

   CapturedOutput output;
   SimDataBlock* refused = new SimDataBlockTestData;
   refused->assignName("OneTooMany");
   EXPECT_FALSE(refused->assignDataBlockId());
   EXPECT_EQ(refused->getId(), 0u);
   // Registered anyway, it is refused rather than given an ordinary object's id; neither prints a line.
   EXPECT_FALSE(refused->registerObject());
   EXPECT_EQ(output.all().find("OneTooMany"), std::string::npos) << output.all();
   EXPECT_EQ(Sim::findObject("OneTooMany"), nullptr);
   EXPECT_EQ(Sim::findObjectById(refused->getId()), nullptr);
   delete refused;
   EXPECT_EQ(Sim::getDataBlockGroup()->size(), 1024u);
   EXPECT_EQ(Sim::getDataBlockGroup()->last()->getId(), 1026u);

   Con::executef("deleteDataBlocks");
   SimDataBlock* fresh = declare();
   ASSERT_NE(fresh, nullptr);
   EXPECT_EQ(fresh->getId(), 3u);
}
