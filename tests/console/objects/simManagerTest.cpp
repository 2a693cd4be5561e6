// The Sim manager: start-up, lookups, the name table, and the event queue with its script functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "console/consoleTestSupport.h"
#include "console/script/codeBlock.h"
#include "console/objects/simDatablock.h"
#include "console/objects/simDictionary.h"
#include "console/objects/simEvents.h"
#include "platform/platformThread.h"
#include "console/objects/simTestSupport.h"

namespace
{
   // Console functions and methods below append to this one log, and the tests compare its whole
   // content, so it proves both which calls ran and in what order. Being a function-local static,
   // it is built at first use.
   std::vector<std::string>& callLog()
   {
      static std::vector<std::string> log;
      return log;
   }

   // Joins argv[first] up to argv[argc - 1] with commas and no trailing comma. Callers pass 1 to
   // leave out the name in argv[0]: { "simTestRecord", "a", "b" } gives "a,b". With first equal to
   // argc the result is empty.
   std::string joinArguments(S32 first, S32 argc, const char** argv)
   {
      std::string text;
      for (S32 i = first; i < argc; i++)
      {
         if (i > first)
            text += ",";
         text += argv[i];
      }
      return text;
   }
}

/// An object whose "note" method logs its id and arguments.
class SimScheduleTestObject : public SimObject
{
   typedef SimObject Parent;

public:
   DECLARE_CONOBJECT(SimScheduleTestObject);
};
IMPLEMENT_CONOBJECT(SimScheduleTestObject);

/// Counts its living instances, to see who deletes what.
class SimCountedTestObject : public SimObject
{
   typedef SimObject Parent;

public:
   // Raised in the constructor and lowered in the destructor, so it also sees objects the test
   // holds no pointer to.
   static inline S32 smLiving = 0;
   SimCountedTestObject() { smLiving++; }
   ~SimCountedTestObject() override { smLiving--; }
   // Needed for the class to be created by name from script text, as the shutdown test does with
   // "new".
   DECLARE_CONOBJECT(SimCountedTestObject);
};
IMPLEMENT_CONOBJECT(SimCountedTestObject);

namespace
{
   // The thread simTestDouble last ran on, written by the function itself so that a test can
   // compare it with its own thread.
   U32 gAnswerThread = 0;
}

// The argument counts include the function's own name, so a minimum of 1 accepts a call with no
// arguments; a maximum of 0 leaves the count open.
ConsoleFunction(simTestRecord, void, 1, 0, "simTestRecord(...) logs its arguments")
{
   callLog().push_back(joinArguments(1, argc, argv));
}

// Posts a new event while the queue is already running one. The delay of 0 gives the new event the
// current time, so it is due within the same advance.
ConsoleFunction(simTestChain, void, 1, 1, "simTestChain() schedules simTestRecord(chained) for now")
{
   callLog().push_back("chain");
   Con::executef("schedule", "0", "0", "simTestRecord", "chained");
}

ConsoleFunction(simTestDouble, S32, 2, 2, "simTestDouble(x)")
{
   gAnswerThread = Thread::getCurrentThreadId();
   return 2 * Str::toInt(argv[1]);
}

// For a method argv[1] is the object's id, so the joined text starts with it: the call note("a",
// "b") logs "note:<id>,a,b". The minimum of 2 covers the name and the id.
ConsoleMethod(SimScheduleTestObject, note, void, 2, 0, "obj.note(...)")
{
   callLog().push_back("note:" + joinArguments(1, argc, argv));
}

namespace
{
   class SimManagerTest : public SimTest
   {
   protected:
      void SetUp() override
      {
         SimTest::SetUp();
         // The log outlives each test, so entries from the previous one must go before events are
         // counted again.
         callLog().clear();
      }

      // Schedules simTestRecord with one text and returns the event's id as text, or "0" if the
      // reference is refused. A test recognises the event later by that text in the log.
      static std::string schedule(const char* delay, const char* reference, const char* text)
      {
         return exec("schedule", delay, reference, "simTestRecord", text);
      }
   };
}

//------------------------------------------------------------------------------
// Start-up and lookup

TEST_F(SimManagerTest, InitMakesTheRootGroupAndTheNamedObjectsInOrder)
{
   SimGroup* root = Sim::getRootGroup();
   ASSERT_NE(root, nullptr);
   // The root sits at the largest 32-bit id, well away from the ids counted up from 1027.
   EXPECT_EQ(root->getId(), 4294967295u);
   EXPECT_EQ(Sim::findObject("RootGroup"), root);
   EXPECT_EQ(Sim::findObject("4294967295"), root);

   // The order matters: entry i must have id 1027 + i and be member i of the root group. Inserting
   // a name in the middle shifts the ids of all those after it.
   const char* names[] = { "ActiveActionMapSet", "GhostAlwaysSet", "LightSet", "WayPointSet",
                           "fxReplicatorSet", "fxFoliageSet", "ActionMapGroup", "ClientGroup",
                           "GuiGroup", "ScriptClassGroup", "GuiDataGroup", "TCPGroup",
                           "ClientConnectionGroup", "ChunkFileGroup", "DataBlockGroup",
                           "vgMissionLightingFilterSet" };
   for (U32 i = 0; i < 16; i++)
   {
      SimObject* object = Sim::findObject(names[i]);
      ASSERT_NE(object, nullptr) << names[i];
      EXPECT_EQ(object->getId(), 1027 + i) << names[i];
      EXPECT_EQ(object->getGroup(), root);
      EXPECT_EQ(root->at(i), object);
   }
   EXPECT_STREQ(Sim::getDataBlockGroup()->getClassName(), "SimDataBlockGroup");
   EXPECT_STREQ(Sim::getActiveActionMapSet()->getClassName(), "SimSet");
   EXPECT_STREQ(Sim::getClientGroup()->getClassName(), "SimGroup");
   EXPECT_EQ(Sim::getScriptClassGroup(), Sim::findObject("ScriptClassGroup"));
   EXPECT_EQ(Sim::getvgMissionLightingFilterSet(), Sim::findObject("vgMissionLightingFilterSet"));

   // The sixteen objects take 1027 to 1042, so the first object made afterwards gets 1043. Any
   // further object made at start-up would move this number.
   SimObject* next = make<SimObject>();
   EXPECT_EQ(next->getId(), 1043u);
}

TEST_F(SimManagerTest, NameToIdAndIsObject)
{
   SimObject* object = make<SimObject>("Lookup");
   EXPECT_EQ(exec("nameToID", "Lookup"), idText(object));
   EXPECT_EQ(exec("nameToID", "NoSuchThingHere"), "-1");
   EXPECT_EQ(exec("isObject", "Lookup"), "1");
   EXPECT_EQ(exec("isObject", idText(object).c_str()), "1");
   EXPECT_EQ(exec("isObject", ""), "0");
   EXPECT_EQ(exec("isObject", "NoSuchThingHere"), "0");

   // "0" is never an object, not even one named "0" (a leading digit always means an id).
   make<SimObject>("0");
   EXPECT_EQ(exec("isObject", "0"), "0");
}

TEST_F(SimManagerTest, AnIdTextIsReadAsTheLibraryReadsItsLeadingDigits)
{
   // The expected object comes from strtoul cut down to a 32-bit id. Where unsigned long has 64
   // bits, 4294967296 becomes 0, 4294967296 plus an id becomes that id again, and a value out of
   // range becomes all ones, which is the root's id 4294967295.
   SimObject* object = make<SimObject>();
   const std::string id = idText(object);
   const std::string texts[] = { id,
                                 id + "abc",
                                 id + ".5",
                                 "000" + id,
                                 std::string(16, '0') + id, // past 19 digits
                                 "4294967295",
                                 "4294967296",
                                 std::to_string(4294967296ull + object->getId()),
                                 "9999999999999999999",
                                 "18446744073709551615",
                                 "18446744073709551616", // out of range: the largest value
                                 "99999999999999999999999",
                                 "0",
                                 "7x" };
   for (const std::string& text : texts)
   {
      SimObject* expected = Sim::findObjectById(SimObjectId(std::strtoul(text.c_str(), nullptr, 10)));
      EXPECT_EQ(Sim::findObject(text.c_str()), expected) << text;
      EXPECT_EQ(exec("isObject", text.c_str()), expected && text != "0" ? "1" : "0") << text;
   }
   // The loop would also pass if both sides found nothing, so these two lines name the object that
   // must be found.
   EXPECT_EQ(Sim::findObject((std::string(16, '0') + id).c_str()), object);
   EXPECT_EQ(Sim::findObject("18446744073709551616"), Sim::getRootGroup());
}

TEST_F(SimManagerTest, FindingByAnInternedNameFindsWhatFindingByTheTextDoes)
{
   SimObject* object = make<SimObject>("InternedLookup");
   const StringTableEntry name = gStringTable->insert("InternedLookup");
   const StringTableEntry otherCase = gStringTable->insert("internedLOOKUP");
   EXPECT_EQ(Sim::findObjectByName(name), object);
   // Compared with the lookup by text instead of a fixed answer: the two ways must agree on letter
   // case, whichever rule the table follows.
   EXPECT_EQ(Sim::findObjectByName(otherCase), Sim::findObject("internedLOOKUP"));
   const StringTableEntry nobody = gStringTable->insert("NoObjectHasThisName");
   EXPECT_EQ(Sim::findObjectByName(nobody), nullptr);
   EXPECT_EQ(Sim::findObject("NoObjectHasThisName"), nullptr);

   // A rename must drop the old entry as well as add the new one, and deletion must drop the
   // renamed one; otherwise a lookup would return a stale object.
   object->assignName("RenamedLookup");
   EXPECT_EQ(Sim::findObjectByName(name), nullptr);
   EXPECT_EQ(Sim::findObjectByName(gStringTable->insert("RenamedLookup")), object);
   object->deleteObject();
   EXPECT_EQ(Sim::findObjectByName(gStringTable->insert("RenamedLookup")), nullptr);
}

namespace
{
   // These classes do not declare themselves to the console, so only their C++ types can tell them
   // apart.
   class CheckBase : public SimObject
   {
   };
   class CheckDerived : public CheckBase
   {
   };
   class CheckOther : public SimObject
   {
   };
}

// The method check's remembered types: the answer stays dynamic_cast's whatever came before.
TEST_F(SimManagerTest, MethodObjectCheckAnswersAsTheCastDoes)
{
   CheckBase base;
   CheckDerived derived;
   CheckOther other;
   SimObject plain;
   SimObject* objects[] = { &base, &derived, &other, &plain, nullptr };
   // A fixed seed repeats the same mixed sequence of types in every run, so a failure can be
   // reproduced by its round number.
   U32 seed = 12345;
   for (U32 i = 0; i < 400; i++)
   {
      seed = seed * 1103515245u + 12345u;
      // The upper bits are used because the low bits of such a generator repeat after a few steps.
      // In round 0 the seed becomes 3554416254, shifted 54236, and modulo 5 that picks index 1,
      // the derived object: it must pass as CheckBase and CheckDerived but not as CheckOther.
      SimObject* object = objects[(seed >> 16) % 5];
      EXPECT_EQ(ConsoleMethodCheck::isA<CheckBase>(object), dynamic_cast<CheckBase*>(object) != nullptr) << i;
      EXPECT_EQ(ConsoleMethodCheck::isA<CheckDerived>(object), dynamic_cast<CheckDerived*>(object) != nullptr) << i;
      EXPECT_EQ(ConsoleMethodCheck::isA<CheckOther>(object), dynamic_cast<CheckOther*>(object) != nullptr) << i;
      EXPECT_EQ(ConsoleMethodCheck::isA<SimObject>(object), object != nullptr) << i;
   }
}

TEST_F(SimManagerTest, IdTableRemovesAnyMemberOfAChain)
{
   // Four objects in one chain (ids TableSize apart), removed oldest, middle and newest first.
   const U32 orders[][4] = { { 0, 1, 2, 3 }, { 2, 1, 3, 0 }, { 3, 2, 1, 0 } };
   for (const auto& order : orders)
   {
      SimIdDictionary table;
      std::vector<std::unique_ptr<SimObject>> objects;
      for (U32 i = 0; i < 4; i++)
      {
         objects.push_back(std::make_unique<SimObject>());
         objects.back()->setId(7 + i * SimIdDictionary::TableSize);
         table.insert(objects.back().get());
      }
      for (U32 step = 0; step < 4; step++)
      {
         table.remove(objects[order[step]].get());
         table.remove(objects[order[step]].get()); // a second removal changes nothing
         for (U32 i = 0; i < 4; i++)
         {
            // Looks for i among the first step + 1 entries of the order. With { 2, 1, 3, 0 } at
            // step 1 the removed ones are 2 and 1, so 0 and 3 must still be found through the
            // shortened chain.
            const bool removed = std::find(order, order + step + 1, i) != order + step + 1;
            EXPECT_EQ(table.find(objects[i]->getId()), removed ? nullptr : objects[i].get());
         }
      }
      // An emptied chain must accept a member again, even one removed before. It is taken out once
      // more because the objects, declared after the table, are destroyed before it.
      table.insert(objects[1].get());
      EXPECT_EQ(table.find(objects[1]->getId()), objects[1].get());
      table.remove(objects[1].get());
   }
}

TEST_F(SimManagerTest, NameTableGrowsKeepingItsContent)
{
   SimNameDictionary* names = Sim::getNameDictionary();
   U32 before = names->getCount(); // RootGroup and the sixteen named objects
   EXPECT_EQ(names->getBucketCount(), 29u);
   EXPECT_GE(before, 17u);

   std::vector<SimObject*> objects;
   char name[32];
   // Fills the table to exactly 29 names whatever the start count: from 17, this adds Grow17 to
   // Grow28. As many names as buckets must not yet cause growth; the next name does, to 2 * 29 + 1
   // = 59.
   for (U32 i = before; i < 29; i++)
   {
      Str::format(name, sizeof(name), "Grow%u", i);
      objects.push_back(make<SimObject>(name));
   }
   EXPECT_EQ(names->getBucketCount(), 29u);
   objects.push_back(make<SimObject>("GrowLast")); // the 30th
   EXPECT_EQ(names->getBucketCount(), 59u);
   EXPECT_EQ(names->getCount(), 30u);
   // Growing moves names to other buckets, so both the new names and one from start-up are looked
   // up again.
   for (SimObject* object : objects)
      EXPECT_EQ(Sim::findObject(object->getName()), object);
   EXPECT_NE(Sim::findObject("ScriptClassGroup"), nullptr);
}

TEST_F(SimManagerTest, ShutdownUnregistersObjectsOutsideTheTree)
{
   SimObject* stray = new SimObject;
   stray->registerObject();
   Sim::shutdown();
   EXPECT_FALSE(stray->isProperlyAdded());
   // Shutdown only unregistered this object. It was made in C++, so the test still owns it and
   // deletes it.
   delete stray;
   // Starts the manager again, so the test ends with it running as it was at the beginning.
   Sim::init();
}

TEST_F(SimManagerTest, ShutdownDeletesAScriptsObjectsLeftOutsideTheTree)
{
   // A cleared group's members stay registered in no group; nothing but the object system owns them.
   CodeBlock::installScriptEngine();
   Con::evaluate("new SimGroup(CountedGroup) { new SimCountedTestObject(); new SimCountedTestObject(); };"
                 "CountedGroup.clear();");
   // Comes before the assertion, which leaves the function on failure and would otherwise leave
   // the engine installed.
   CodeBlock::removeScriptEngine();
   ASSERT_EQ(SimCountedTestObject::smLiving, 2);
   Sim::shutdown();
   EXPECT_EQ(SimCountedTestObject::smLiving, 0);
   Sim::init();
}

//------------------------------------------------------------------------------
// Events

TEST_F(SimManagerTest, EventsRunInTimeThenPostingOrder)
{
   schedule("20", "0", "late");
   schedule("10", "0", "first");
   schedule("10", "0", "second");
   schedule("5", "0", "early");
   // Time 9 is past "early" at 5 but short of the two events at 10. The next 11 reach exactly 20,
   // so an event due at the very end of an advance runs too.
   Sim::advanceTime(9);
   EXPECT_EQ(callLog(), (std::vector<std::string>{ "early" }));
   Sim::advanceTime(11);
   EXPECT_EQ(callLog(), (std::vector<std::string>{ "early", "first", "second", "late" }));
   EXPECT_EQ(Sim::getCurrentTime(), 20u);
   EXPECT_EQ(Sim::getTargetTime(), 20u);
}

TEST_F(SimManagerTest, AdvancingByZeroRunsDueEventsAndThoseTheyPost)
{
   Con::executef("schedule", "0", "0", "simTestChain");
   Sim::advanceTime(0);
   EXPECT_EQ(callLog(), (std::vector<std::string>{ "chain", "chained" }));
}

TEST_F(SimManagerTest, CancelledEventsDoNotRun)
{
   std::string kept = schedule("10", "0", "kept");
   std::string dropped = schedule("10", "0", "dropped");
   EXPECT_EQ(exec("isEventPending", dropped.c_str()), "1");
   Con::executef("cancel", dropped.c_str());
   EXPECT_EQ(exec("isEventPending", dropped.c_str()), "0");
   Con::executef("cancel", "987654"); // unknown ids are no error
   Sim::advanceTime(10);
   EXPECT_EQ(callLog(), (std::vector<std::string>{ "kept" }));
   EXPECT_EQ(exec("isEventPending", kept.c_str()), "0");
}

TEST_F(SimManagerTest, EventsOfADeletedObjectNeverRun)
{
   SimObject* reference = make<SimObject>("Anchor");
   std::string id = schedule("10", "Anchor", "tied");
   schedule("10", "0", "free");
   reference->deleteObject();
   EXPECT_EQ(exec("isEventPending", id.c_str()), "0");
   Sim::advanceTime(10);
   EXPECT_EQ(callLog(), (std::vector<std::string>{ "free" }));
}

TEST_F(SimManagerTest, ScheduleNeedsAKnownReferenceOrZero)
{
   EXPECT_EQ(schedule("10", "NoSuchReferenceHere", "never"), "0");
   // 10.9 becomes 10, not 11, so advancing by 10 is enough to run it.
   std::string id = schedule("10.9", "0", "rounded"); // delays go toward zero
   EXPECT_NE(id, "0");
   EXPECT_EQ(exec("getEventTimeLeft", id.c_str()), "10");
   Sim::advanceTime(10);
   EXPECT_EQ(callLog(), (std::vector<std::string>{ "rounded" }));
}

TEST_F(SimManagerTest, NegativeDelaysReachBackInTime)
{
   Sim::advanceTime(1000);
   // Posted first but run last: "now" is due at 1000, "earlier" at 900 and the method call at 950,
   // as -50.9 is cut to -50.
   schedule("0", "0", "now");
   const std::string back = schedule("-100", "0", "earlier");
   EXPECT_EQ(exec("getEventTimeLeft", back.c_str()), "-100");
   SimScheduleTestObject* object = make<SimScheduleTestObject>();
   const std::string method = call(object, "schedule", "-50.9", "note", "method");
   EXPECT_EQ(exec("getEventTimeLeft", method.c_str()), "-50");
   Sim::advanceTime(0);
   EXPECT_EQ(callLog(), (std::vector<std::string>{ "earlier", "note:" + idText(object) + ",method", "now" }));
}

TEST_F(SimManagerTest, NegativeDelaysBeforeTimeZeroRunAtOnce)
{
   // At time 50 a delay of -100 would wrap the unsigned time; it stops at time 0 instead.
   Sim::advanceTime(50);
   const std::string back = schedule("-100", "0", "wrapped");
   // Stopped at time 0, the event is 50 behind the current time, hence -50 and not -100.
   EXPECT_EQ(exec("getEventTimeLeft", back.c_str()), "-50");
   schedule("-2147483648", "0", "farthest");
   // Delays past S32 (no defined conversion) take its nearer end.
   const std::string beyond = schedule("-1e10", "0", "beyond");
   EXPECT_EQ(exec("getEventTimeLeft", beyond.c_str()), "-50");
   const std::string never = schedule("1e10", "0", "never");
   EXPECT_EQ(exec("getEventTimeLeft", never.c_str()), "2147483647");
   Sim::advanceTime(0);
   // All three were stopped at time 0, so posting order decides between them. "never" lies
   // 2147483647 ahead and stays queued.
   EXPECT_EQ(callLog(), (std::vector<std::string>{ "wrapped", "farthest", "beyond" }));
}

TEST_F(SimManagerTest, ScheduleQueriesUseTheTimeOfPosting)
{
   Sim::advanceTime(1000);
   // Posted at 1000 and due at 1300. At 1100 there are 200 left and 100 gone, while the duration
   // stays 300.
   std::string id = schedule("300", "0", "timed");
   Sim::advanceTime(100);
   EXPECT_EQ(exec("getEventTimeLeft", id.c_str()), "200");
   EXPECT_EQ(exec("getScheduleDuration", id.c_str()), "300");
   EXPECT_EQ(exec("getTimeSinceStart", id.c_str()), "100");
   EXPECT_EQ(exec("getScheduleDuration", "987654"), "0");
   EXPECT_EQ(exec("getTimeSinceStart", "987654"), "0");
}

TEST_F(SimManagerTest, MethodScheduleCallsTheObjectsMethod)
{
   SimScheduleTestObject* object = make<SimScheduleTestObject>();
   std::string id = call(object, "schedule", "5", "note", "a", "b");
   EXPECT_NE(id, "0");
   Sim::advanceTime(5);
   EXPECT_EQ(callLog(), (std::vector<std::string>{ "note:" + idText(object) + ",a,b" }));
}

TEST_F(SimManagerTest, PostingToNoObjectIsRefused)
{
   const char* argv[] = { "simTestRecord", "lost" };
   // The casts choose between the two overloads, one taking a pointer and one an id; both answer 0
   // for an object that does not exist.
   EXPECT_EQ(Sim::postEvent(static_cast<SimObject*>(nullptr), new SimConsoleEvent(2, argv, false), 0), 0u);
   EXPECT_EQ(Sim::postEvent(SimObjectId(999999), new SimConsoleEvent(2, argv, false), 0), 0u);
   Sim::advanceTime(1);
   EXPECT_TRUE(callLog().empty());
}

TEST_F(SimManagerTest, CallsFromAnotherThreadRunOnTheMainThread)
{
   struct Shared
   {
      std::atomic<bool> done{ false };
      std::string result;
   } shared;

   Thread worker(
      [](void* argument) {
         Shared* data = static_cast<Shared*>(argument);
         // Blocks the worker until the main thread has run the call. The result is copied before
         // done is set, so once the main thread sees done it may read the text.
         data->result = Con::executef("simTestDouble", "21");
         data->done = true;
      },
      &shared);

   // The call waits for the main thread's next advance.
   while (!shared.done)
   {
      // Advancing by zero runs queued calls without moving the time. Without it the worker would
      // never get its answer and this loop would not end.
      Sim::advanceTime(0);
      std::this_thread::yield();
   }
   worker.join();
   EXPECT_EQ(shared.result, "42");
   EXPECT_EQ(gAnswerThread, Thread::getCurrentThreadId());
}

TEST_F(SimManagerTest, ShutdownWakesAThreadWaitingForItsCall)
{
   std::atomic<bool> done{ false };
   Thread worker(
      [](void* argument) {
         Con::executef("simTestDouble", "1");
         *static_cast<std::atomic<bool>*>(argument) = true;
      },
      &done);

   // Wait until the call is queued, then shut down without running it.
   while (!done)
   {
      bool queued = false;
      // Finds the queued call by trying the ids 1 to 15, so it relies on few events having been
      // posted since start-up. The loop must not advance the time, as that would run the call.
      for (U32 id = 1; id < 16 && !queued; id++)
         queued = Sim::isEventPending(id);
      if (queued)
         break;
      std::this_thread::yield();
   }
   Sim::shutdown();
   // Returns only if shutdown released the waiting worker; otherwise the test hangs here. The
   // manager is started again only after the worker has ended.
   worker.join();
   EXPECT_TRUE(done);
   Sim::init();
}
