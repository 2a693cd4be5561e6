// The process lists: process-after order (chains, a cycle of two, objects made mid-tick, the order
// tag's wrap), the server's and the client's tick counts, interpolation, and the game base object's
// datablock, namespaces and ghost priority.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/iTickable.h"
#include "game/gameBase.h"
#include "game/gameProcess.h"
#include "gameTestObjects.h"

namespace
{
   class ProcessListTest : public ::testing::Test
   {
   protected:
      GameBaseData* data = nullptr;

      void SetUp() override
      {
         Sim::init();
         TestTicker::log.clear();
         data = new GameBaseData;
         ASSERT_TRUE(data->assignDataBlockId() && data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
         gServerProcessList.setTimes(0, 0, 0);
      }
      void TearDown() override
      {
         // Sim::shutdown only unregisters objects outside the tree: the test deletes its own.
         for (SimObjectPtr<SimObject>& object : made)
            if (object)
               object->deleteObject();
         made.clear();
         Sim::shutdown();
         TestTicker::log.clear();
      }

      TestTicker* make(const char* label)
      {
         TestTicker* ticker = new TestTicker;
         ticker->label = label;
         ticker->setDataBlock(data);
         EXPECT_TRUE(ticker->registerObject());
         made.push_back(ticker);
         return ticker;
      }

      std::vector<SimObjectPtr<SimObject>> made;
      std::string tickOnce(ProcessList& list = gServerProcessList)
      {
         TestTicker::log.clear();
         if (list.isDirty())
            list.orderObjects();
         list.advanceObjects();
         std::string order;
         for (const std::string& label : TestTicker::log)
            order += label + " ";
         return order;
      }
   };
}

TEST_F(ProcessListTest, ProcessAfterOrders)
{
   TestTicker* a = make("A");
   TestTicker* b = make("B");
   TestTicker* c = make("C");
   TestTicker* d = make("D");
   EXPECT_EQ(tickOnce(), "A B C D ");

   // A after B after C: C, B, A, whatever the order they were made in.
   a->processAfter(b);
   b->processAfter(c);
   EXPECT_EQ(tickOnce(), "C B A D ");

   // A cycle of two keeps the newer link only.
   c->processAfter(b);
   EXPECT_EQ(b->getProcessAfter(), nullptr);
   EXPECT_EQ(c->getProcessAfter(), b);
   EXPECT_EQ(tickOnce(), "B C A D ");

   // Deleting the object followed drops the link.
   b->deleteObject();
   EXPECT_EQ(c->getProcessAfter(), nullptr);
   d->processAfter(a);
   EXPECT_EQ(tickOnce(), "C A D ");
   d->clearProcessAfter();
   EXPECT_FALSE(gServerProcessList.isDirty());
}

TEST_F(ProcessListTest, ObjectsMadeDuringATickTickFromTheNext)
{
   TestTicker* a = make("A");
   make("B");
   a->spawnDuringTick = true;
   EXPECT_EQ(tickOnce(), "A B ");
   ASSERT_NE(a->spawned, nullptr);
   // It joined the ring at the tail while A's tick ran: after A from now on.
   EXPECT_EQ(tickOnce(), "A A+ B ");

   // An object that deletes another during the tick: the loop goes on with the rest.
   a->spawned->deleteObject();
   EXPECT_EQ(tickOnce(), "A B ");
}

TEST_F(ProcessListTest, AnObjectDeletedDuringItsTickIsDestroyedWhenTheTickReturns)
{
   make("A");
   TestTicker* b = make("B");
   make("C");
   const SimObjectId bId = b->getId();
   b->deleteDuringTick = true;
   EXPECT_EQ(tickOnce(), "A B C ");
   EXPECT_EQ(Sim::findObjectById(bId), nullptr);
   EXPECT_EQ(tickOnce(), "A C ");
}

TEST_F(ProcessListTest, EveryTickEnabledObjectTicksInItsPlaceInTheRing)
{
   make("A");
   TestTicker* b = make("B");
   make("C");
   // Not ticking for two ticks, it keeps its place: the tick moves each object to the tail in turn.
   b->setTickEnabled(false);
   std::string seen;
   for (U32 t = 0; t < 4; t++)
   {
      if (t == 2)
         b->setTickEnabled(true);
      seen += tickOnce() + "|";
   }
   EXPECT_EQ(seen, "A C |A C |A B C |A B C |");
   std::string ring;
   for (GameBase* object = gServerProcessList.first(); object; object = gServerProcessList.next(object))
      ring += static_cast<TestTicker*>(object)->label;
   EXPECT_EQ(ring, "ABC");
   EXPECT_TRUE(gServerProcessList.hasObjects());
}

TEST_F(ProcessListTest, OrderTagWrapsToOne)
{
   TestTicker* a = make("A");
   gServerProcessList.setTimes(0, 0, 0xFFFFFFFF);
   gServerProcessList.orderObjects();
   EXPECT_EQ(gServerProcessList.getOrderTag(), 1u);
   EXPECT_EQ(a->getProcessTag(), 1u);
}

TEST_F(ProcessListTest, ServerTicksUpToTheLastBoundary)
{
   make("A");
   const struct
   {
      U32 elapsed;
      U32 ticks;
   } steps[] = { { 31, 0 }, { 1, 1 }, { 64, 2 }, { 10, 0 }, { 54, 2 }, { 1000, 31 }, { 0, 0 } };
   for (const auto& s : steps)
   {
      TestTicker::log.clear();
      EXPECT_EQ(gameServerProcess(s.elapsed), s.ticks != 0) << s.elapsed;
      EXPECT_EQ(TestTicker::log.size(), s.ticks) << s.elapsed;
      EXPECT_EQ(gServerProcessList.getLastTick() % 32, 0u);
   }
}

TEST_F(ProcessListTest, ClientTicksAheadAndInterpolatesBack)
{
   // A ghost-side ticker: made as a ghost so it joins the client list.
   TestTicker* ghost = new TestTicker;
   ghost->label = "G";
   ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
   ghost->setDataBlock(data);
   ASSERT_TRUE(ghost->registerObject());
   ASSERT_EQ(gClientProcessList.first(), ghost);
   gClientProcessList.setTimes(0, 0, 0);

   const struct
   {
      U32 elapsed;
      U32 ticks;
      F32 delta; ///< the interpolation after the step
   } steps[] = {
      { 0, 0, 0.0f },                         // nothing due: interpolation 0 and advance 0 still run
      { 10, 1, 22.0f / 32 },                  // the client runs to the next boundary and goes back 22 ms
      { 12, 0, 10.0f / 32 }, { 10, 0, 0.0f }, // exactly on the boundary
      { 64, 2, 0.0f },       { 33, 2, 31.0f / 32 },
   };
   for (const auto& s : steps)
   {
      TestTicker::log.clear();
      ghost->interpolations.clear();
      ghost->advanced.clear();
      EXPECT_EQ(gClientProcessList.advanceClientTime(s.elapsed), s.ticks != 0) << s.elapsed;
      EXPECT_EQ(TestTicker::log.size(), s.ticks) << s.elapsed;
      ASSERT_FALSE(ghost->interpolations.empty());
      EXPECT_FLOAT_EQ(ghost->interpolations.back(), s.delta) << s.elapsed;
      ASSERT_EQ(ghost->advanced.size(), 1u);
      EXPECT_FLOAT_EQ(ghost->advanced[0], s.elapsed * 0.001f);
   }
   ghost->deleteObject();
   EXPECT_EQ(gClientProcessList.first(), nullptr);
}

// A journal starts its recording and its replay on a tick boundary: whatever time the lists (and the
// tickables) had, the same steps from there tick in the same steps. 10, 9, 14, 11, 30 and 3 ms from a
// boundary reach one at the third and the fifth step (33 and 74 ms in all), where the server ticks;
// the client and the tickables tick ahead, on entering a tick: at the first, third and fifth.
TEST_F(ProcessListTest, FromATickBoundaryTheSameStepsTickAlikeWhateverTimeCameBefore)
{
   make("A");
   TestTicker* ghost = new TestTicker;
   ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
   ghost->setDataBlock(data);
   ASSERT_TRUE(ghost->registerObject());
   struct Counter : ITickable
   {
      Counter() { setProcessTicks(true); }
      void interpolateTick(F32) override {}
      void processTick() override { ticks++; }
      void advanceTime(F32) override {}
      U32 ticks = 0;
   } counter;

   const U32 steps[] = { 10, 9, 14, 11, 30, 3 };
   const std::string expected = "0 0 1 0 1 0 ", ahead = "1 0 1 0 1 0 ";
   for (U32 before : { 0u, 1u, 13u, 31u, 32u, 45u, 1000u })
   {
      gServerProcessList.setTimes(0, 0, 0);
      gClientProcessList.setTimes(0, 0, 0);
      gameServerProcess(before);
      gameClientProcess(before);
      gServerProcessList.moveToTickBoundary();
      gClientProcessList.moveToTickBoundary();
      ITickable::moveToTickBoundary();
      std::string server, client, tickables;
      for (U32 step : steps)
      {
         TestTicker::log.clear();
         gameServerProcess(step);
         const size_t serverTicks = TestTicker::log.size();
         const U32 tickablesBefore = counter.ticks;
         TestTicker::log.clear();
         gameClientProcess(step);
         server += std::to_string(serverTicks) + " ";
         client += std::to_string(TestTicker::log.size()) + " ";
         tickables += std::to_string(counter.ticks - tickablesBefore) + " ";
      }
      EXPECT_EQ(server, expected) << "after " << before << " ms";
      EXPECT_EQ(client, ahead) << "after " << before << " ms";
      EXPECT_EQ(tickables, ahead) << "after " << before << " ms";
   }
   ghost->deleteObject();
}

// The client step advances the tickables (GUI controls that tick) before its own list, with the
// same elapsed time: no hook has to be installed for them to tick.
TEST_F(ProcessListTest, ClientStepTicksTheTickables)
{
   struct Counter : ITickable
   {
      Counter() { setProcessTicks(true); }
      void interpolateTick(F32) override {}
      void processTick() override { ticks++; }
      void advanceTime(F32 seconds) override { advanced += seconds; }
      U32 ticks = 0;
      F32 advanced = 0.0f;
   } counter;
   const U32 before = ITickable::getCurrentTime();
   gameClientProcess(ITickable::TickMs * 3);
   EXPECT_EQ(ITickable::getCurrentTime() - before, ITickable::TickMs * 3);
   EXPECT_GE(counter.ticks, 2u);
   EXPECT_FLOAT_EQ(counter.advanced, ITickable::TickSec * 3);
}

TEST_F(ProcessListTest, GameBaseDataBlocksAndNamespaces)
{
   // No datablock: registration fails.
   TestTicker* bare = new TestTicker;
   EXPECT_FALSE(bare->registerObject());
   delete bare;

   Con::evaluate(R"(
      datablock GameBaseData(FooData) { className = "BarClass"; };
      datablock GameBaseData(PlainData) { className = "gamebasedata"; };
      function FooData::onAdd(%db, %obj) { $T::calls = $T::calls @ "Foo "; Parent::onAdd(%db, %obj); }
      function BarClass::onAdd(%db, %obj) { $T::calls = $T::calls @ "Bar "; Parent::onAdd(%db, %obj); }
      function GameBaseData::onAdd(%db, %obj) { $T::calls = $T::calls @ "Base"; }
   )",
                 false, "test/datablocks.cs");
   GameBaseData* foo = dynamic_cast<GameBaseData*>(Sim::findObject("FooData"));
   ASSERT_NE(foo, nullptr);
   EXPECT_STREQ(foo->className, "BarClass");
   TestTicker* ticker = make("T");
   ASSERT_TRUE(ticker->setDataBlock(foo));
   Con::setVariable("T::calls", "");
   ticker->scriptOnAdd();
   EXPECT_STREQ(Con::getVariable("T::calls"), "Foo Bar Base");

   // The same datablock again calls nothing and succeeds; a ghost calls no script.
   EXPECT_TRUE(ticker->setDataBlock(foo));
   EXPECT_STREQ(Con::evaluatef("return %u.getDataBlock();", ticker->getId()), Con::getIntArg(S32(foo->getId())));
   EXPECT_STREQ(Con::evaluatef("return %u.setDataBlock(NoSuchData);", ticker->getId()), "0");

   // The game base's own fields: "dataBlock" then "nameTag", in the group "Misc" that ends the list.
   const AbstractClassRep::FieldList& fields = AbstractClassRep::findClassRep("GameBase")->getFieldList();
   std::string misc;
   for (const AbstractClassRep::Field& field : fields)
      if (field.type == AbstractClassRep::StartGroupFieldType)
         misc = std::string(field.pGroupname) + ":";
      else if (field.type != AbstractClassRep::EndGroupFieldType)
         misc += std::string(" ") + field.pFieldname;
   EXPECT_EQ(misc, "Misc: dataBlock nameTag");
}

TEST_F(ProcessListTest, GhostPriority)
{
   TestTicker* ticker = make("A");
   CameraScopeQuery query;
   query.visibleDistance = 100.0f;
   // At the camera: distance 0 counts as 0.001, in view or not by the direction it gives.
   const F32 atCamera = ticker->computeGhostPriority(&query, 0, 0);
   EXPECT_GT(atCamera, 0.39f);
   EXPECT_TRUE(std::isfinite(atCamera));

   MatrixF m(true);
   m.setPosition(Point3F(0.0f, 50.0f, 0.0f));
   ticker->setTransform(m);
   // In view, half the distance away, two skipped updates: 1 + 0.4 * 0.5 + 0.2 * 1.
   EXPECT_NEAR(ticker->computeGhostPriority(&query, 0, 2), 1.4f, 1e-4f);
   m.setPosition(Point3F(0.0f, -50.0f, 0.0f));
   ticker->setTransform(m);
   EXPECT_NEAR(ticker->computeGhostPriority(&query, 0, 0), 0.2f, 1e-4f);
}
