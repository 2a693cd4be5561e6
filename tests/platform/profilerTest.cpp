// The profiler: call trees, the flat and tree dumps, switching, per-thread data, duplicate names.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/conOutput.h"
#include "platform/platformAssert.h"
#include "platform/platformSemaphore.h"
#include "platform/platformThread.h"
#include "platform/profiler.h"
#include "support/outputSink.h"

namespace
{
   // Guards gProfilerLines, since the sink runs on whichever thread prints a dump: in the
   // threading test that is the worker as well as the test thread.
   std::mutex gLinesLock;
   std::vector<std::string> gProfilerLines;

   // Stores one vector element per sink call. Text past 1023 characters is cut by vsnprintf.
   // Formatting happens before the lock is taken, so the lock covers just the append.
   void captureProfilerSink(Con::ConsoleLogLevel, Con::ConsoleLogEntryType, const char* format, va_list args)
   {
      char text[1024];
      std::vsnprintf(text, sizeof(text), format, args);
      std::lock_guard<std::mutex> lock(gLinesLock);
      gProfilerLines.emplace_back(text);
   }

   // One parsed dump line, flat or tree. In the flat list `first` is the non-sub percentage and
   // `second` the total percentage, as the header checked in parseDump orders them. `indent`
   // counts the spaces before the name; in the tree it grows by two per level, starting at 2 below
   // ROOT.
   struct Row
   {
      double first;
      double second;
      int invocations;
      int indent;
      std::string name;
   };

   // A dump as printed: the flat list and the tree below its ROOT line.
   struct Dump
   {
      std::vector<Row> flat;
      std::vector<Row> tree;
      // Stays false when parsing stops before the tree heading, so tests assert it before they
      // trust missing or empty rows.
      bool complete = false;

      // The pointer refers into `flat`, so it is valid only while this Dump lives. Null means the
      // list does not name the block, which is different from a row with zero invocations.
      const Row* flatRow(const std::string& name) const
      {
         for (const Row& row : flat)
            if (row.name == name)
               return &row;
         return nullptr;
      }
      // Returns every match, because a block has a separate tree node under each parent it was
      // entered from.
      std::vector<Row> treeRows(const std::string& name) const
      {
         std::vector<Row> rows;
         for (const Row& row : tree)
            if (row.name == name)
               rows.push_back(row);
         return rows;
      }
   };

   Row parseRow(const std::string& line)
   {
      // Zeroed first, so a line that sscanf cannot read in full leaves zeros, not garbage, beside
      // the reported failure.
      Row row{};
      EXPECT_GT(line.size(), 26u) << line;
      EXPECT_EQ(std::sscanf(line.c_str(), "%lf %lf %d", &row.first, &row.second, &row.invocations), 3) << line;
      // The numbers fill the first 26 characters; what follows is indentation and name. A rest of
      // "    ProfilerTestShared" gives indent 4 and the bare name.
      std::string rest = line.substr(26);
      size_t nameStart = rest.find_first_not_of(' ');
      row.indent = int(nameStart);
      row.name = rest.substr(nameStart);
      return row;
   }

   // Parses the first dump in `lines` and ignores anything printed before it. Callers that expect
   // a particular thread's dump must therefore clear earlier ones first.
   Dump parseDump(const std::vector<std::string>& lines)
   {
      Dump dump;
      size_t i = 0;
      while (i < lines.size() && lines[i] != "Profiler Data Dump:")
         i++;
      // Also catches the case of no title at all, where i equals the size. Past this check the
      // three heading lines and one more line exist.
      if (i + 4 >= lines.size())
         return dump;
      EXPECT_EQ(lines[i + 1], "Profiled blocks ordered by non-sub total time:");
      EXPECT_EQ(lines[i + 2], "");
      EXPECT_EQ(lines[i + 3], "%NSTime  % Time  Invoke #  Name");
      // An empty line ends the flat list and leaves i on it, so the tree's two heading lines are
      // at i + 1 and i + 2.
      for (i += 4; i < lines.size() && !lines[i].empty(); i++)
         dump.flat.push_back(parseRow(lines[i]));
      if (i + 2 >= lines.size())
         return dump;
      EXPECT_EQ(lines[i + 1], "Profiler Data Dump:");
      EXPECT_EQ(lines[i + 2], "------------- ROOT ----------------");
      // Stops at the next title, so a second dump printed right behind is not read as part of this
      // tree. An empty tree still counts as a complete dump.
      for (i += 3; i < lines.size() && lines[i] != "Profiler Data Dump:"; i++)
         dump.tree.push_back(parseRow(lines[i]));
      dump.complete = true;
      return dump;
   }

   std::vector<std::string> takeLines()
   {
      // Swapping under the lock takes and clears in one step: a line printed by another thread
      // lands either in this result or in the next one, and is never lost.
      std::lock_guard<std::mutex> lock(gLinesLock);
      std::vector<std::string> lines;
      lines.swap(gProfilerLines);
      return lines;
   }

   // Switching takes effect when the thread leaves its outermost block.
   void leaveOutermostBlock()
   {
      // The scope closes at once, so a call made outside every block is itself an outermost push
      // and pop. Called inside another block it would be nested and would apply no pending switch.
      PROFILE_SCOPE("ProfilerTestTick");
   }

   // enable() only requests the change; the pop that follows applies it to the calling thread.
   // Call this outside every block. Other threads pick up the switch at their own outermost pop.
   void setProfiling(bool enabled)
   {
      gProfiler->enable(enabled);
      leaveOutermostBlock();
   }

   Dump dumpNow()
   {
      // Drops older output, so parseDump cannot find an earlier dump first.
      takeLines();
      gProfiler->dumpProfileData();
      return parseDump(takeLines());
   }

   class ProfilerTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         ASSERT_NE(gProfiler, nullptr);
         // The capture sink goes in before the first dump, so that dump is collected and discarded
         // here.
         swapOutputSink(captureProfilerSink);
         setProfiling(false);
         dumpNow();   // start from zero
      }
      void TearDown() override
      {
         // A dump leaves profiling due to switch on again at the next outermost pop, so it is
         // switched off here for the next test.
         setProfiling(false);
         swapOutputSink(nullptr);
         takeLines();
      }
   };

   // Enters the same block depth + 1 times, each inside the last: recurse(5) makes six entries,
   // but only one is outermost.
   void recurse(int depth)
   {
      PROFILE_SCOPE("ProfilerTestRecurse");
      if (depth > 0)
         recurse(depth - 1);
   }

   void shared()
   {
      PROFILE_START("ProfilerTestShared");
      // Volatile keeps the compiler from removing the loop, so the block has some real work to
      // time.
      volatile int sink = 0;
      for (int i = 0; i < 1000; i++)
         sink = sink + i;
      PROFILE_END();
   }

   void parentA()
   {
      PROFILE_SCOPE("ProfilerTestParentA");
      shared();
   }

   void parentB()
   {
      PROFILE_SCOPE("ProfilerTestParentB");
      shared();
   }
}

TEST_F(ProfilerTest, RecursiveBlockCountsOncePerOutermostEntry)
{
   setProfiling(true);
   // Three calls of six nested entries make 18 pushes, yet the expected count is 3: just the
   // outermost entries are counted.
   for (int i = 0; i < 3; i++)
      recurse(5);
   setProfiling(false);
   gProfiler->validate();

   Dump dump = dumpNow();
   ASSERT_TRUE(dump.complete);
   const Row* flat = dump.flatRow("ProfilerTestRecurse");
   ASSERT_NE(flat, nullptr);
   EXPECT_EQ(flat->invocations, 3);
   std::vector<Row> nodes = dump.treeRows("ProfilerTestRecurse");
   // Recursive entries must not become children of their own node, so there is one node, directly
   // below ROOT.
   ASSERT_EQ(nodes.size(), 1u);
   EXPECT_EQ(nodes[0].invocations, 3);
   EXPECT_EQ(nodes[0].indent, 2);
}

TEST_F(ProfilerTest, BlockUnderTwoParentsGivesTwoNodesAndOneFlatLine)
{
   setProfiling(true);
   parentA();
   parentB();
   parentB();
   setProfiling(false);
   gProfiler->validate();

   Dump dump = dumpNow();
   ASSERT_TRUE(dump.complete);
   int flatLines = 0;
   // Non-sub time leaves out time spent in child blocks, so no time is counted twice and the
   // column should add up to 100. The tolerance allows for rounding in the printed values.
   double nonSubPercent = 0.0;
   for (const Row& row : dump.flat)
   {
      flatLines += row.name == "ProfilerTestShared";
      nonSubPercent += row.first;
   }
   EXPECT_EQ(flatLines, 1);
   // One entry through parentA and two through parentB are merged into a single flat line of 3,
   // while the tree keeps them apart as 1 and 2.
   EXPECT_EQ(dump.flatRow("ProfilerTestShared")->invocations, 3);
   EXPECT_NEAR(nonSubPercent, 100.0, 0.05);

   // Depth first: each shared node sits under its own parent, one level deeper.
   std::vector<Row> nodes = dump.treeRows("ProfilerTestShared");
   ASSERT_EQ(nodes.size(), 2u);
   // Written as i + 1 < size because the body reads the following row; it also holds for an empty
   // tree, where size - 1 would wrap around.
   for (size_t i = 0; i + 1 < dump.tree.size(); i++)
   {
      const Row& row = dump.tree[i];
      if (row.name == "ProfilerTestParentA" || row.name == "ProfilerTestParentB")
      {
         EXPECT_EQ(row.indent, 2);
         EXPECT_EQ(dump.tree[i + 1].name, "ProfilerTestShared");
         EXPECT_EQ(dump.tree[i + 1].indent, 4);
         EXPECT_EQ(dump.tree[i + 1].invocations, row.name == "ProfilerTestParentA" ? 1 : 2);
      }
   }
}

TEST_F(ProfilerTest, DumpAfterDisablePrintsGatheredDataAndResets)
{
   setProfiling(true);
   parentA();
   parentA();
   setProfiling(false);
   parentA();   // not counted

   Dump first = dumpNow();
   ASSERT_TRUE(first.complete);
   EXPECT_EQ(first.flatRow("ProfilerTestParentA")->invocations, 2);
   ASSERT_EQ(first.treeRows("ProfilerTestParentA").size(), 1u);
   EXPECT_EQ(first.treeRows("ProfilerTestParentA")[0].invocations, 2);

   Dump second = dumpNow();
   ASSERT_TRUE(second.complete);
   // The reset clears counts but the flat list goes on naming the block, so the row is still there
   // with zero. The tree lists no node for it any more.
   EXPECT_EQ(second.flatRow("ProfilerTestParentA")->invocations, 0);
   EXPECT_TRUE(second.treeRows("ProfilerTestParentA").empty());
   EXPECT_TRUE(second.treeRows("ProfilerTestShared").empty());
}

TEST_F(ProfilerTest, DumpInsideABlockWaitsForTheOutermostPop)
{
   setProfiling(true);
   // Clears the lines so far, so that the emptiness check inside the block sees only what the dump
   // request prints.
   takeLines();
   {
      PROFILE_SCOPE("ProfilerTestOuter");
      parentB();
      gProfiler->dumpProfileData();
      EXPECT_TRUE(takeLines().empty());
   }
   Dump dump = parseDump(takeLines());
   ASSERT_TRUE(dump.complete);
   // The outer block's own entry is in the dump, so printing happens after its pop has been
   // counted.
   EXPECT_EQ(dump.flatRow("ProfilerTestOuter")->invocations, 1);
   EXPECT_EQ(dump.flatRow("ProfilerTestParentB")->invocations, 1);
   // Still profiling after a dump.
   parentB();
   setProfiling(false);
   // The dump reset the first parentB call, so 1 stands for the call made after it. A count of 0
   // would mean that the dump had stopped profiling, 2 that it had not reset.
   EXPECT_EQ(dumpNow().flatRow("ProfilerTestParentB")->invocations, 1);
}

TEST_F(ProfilerTest, DumpOutsideEveryBlockRestartsProfilingAtTheNextOutermostPop)
{
   // The dump in SetUp has already left a switch-on pending. Without this, the next parentA would
   // turn profiling on before the dump under test.
   setProfiling(false);
   parentA(); // not counted
   takeLines();
   gProfiler->dumpProfileData(); // outside every block: at once
   parentA();                    // entered while still disabled; its outermost pop switches profiling on
   parentA();
   Dump first = parseDump(takeLines());
   ASSERT_TRUE(first.complete);
   // Run first, the thread has never profiled the block, so the list need not name it.
   const Row* uncounted = first.flatRow("ProfilerTestParentA");
   EXPECT_EQ(uncounted ? uncounted->invocations : 0, 0);
   EXPECT_TRUE(first.treeRows("ProfilerTestParentA").empty());

   Dump second = dumpNow();
   ASSERT_TRUE(second.complete);
   ASSERT_NE(second.flatRow("ProfilerTestParentA"), nullptr);
   // Of the two calls after the dump, the first only switches profiling on as it leaves; the
   // second is counted.
   EXPECT_EQ(second.flatRow("ProfilerTestParentA")->invocations, 1);
   ASSERT_EQ(second.treeRows("ProfilerTestShared").size(), 1u);
   EXPECT_EQ(second.treeRows("ProfilerTestShared")[0].invocations, 1);
}

TEST_F(ProfilerTest, SwitchingOnInsideNestedBlocksWaitsForTheOutermostPop)
{
   // Cancels the switch-on left pending by SetUp's dump, so that the enable() inside the block is
   // what turns profiling on.
   setProfiling(false);
   {
      PROFILE_SCOPE("ProfilerTestNestedOuter");
      parentA();
      gProfiler->enable(true);
      // Inner pushes and pops while the switch waits: none is counted.
      parentA();
      parentB();
      recurse(3);
   } // the outermost pop switches profiling on
   // The single counted call: it is the first block entered after the outer one has closed.
   parentA();
   setProfiling(false);
   Dump dump = dumpNow();
   ASSERT_TRUE(dump.complete);
   ASSERT_NE(dump.flatRow("ProfilerTestParentA"), nullptr);
   EXPECT_EQ(dump.flatRow("ProfilerTestParentA")->invocations, 1);
   for (const char* name : {"ProfilerTestNestedOuter", "ProfilerTestParentB", "ProfilerTestRecurse"})
   {
      const Row* row = dump.flatRow(name);
      // A missing row and a zero row are both accepted, as the flat list need not name a block
      // that was never profiled.
      EXPECT_EQ(row ? row->invocations : 0, 0) << name;
   }
   ASSERT_EQ(dump.treeRows("ProfilerTestShared").size(), 1u);
   EXPECT_EQ(dump.treeRows("ProfilerTestShared")[0].invocations, 1);
   gProfiler->validate();
}

TEST_F(ProfilerTest, EachThreadKeepsItsOwnTreeAndStartsDisabled)
{
   // Both semaphores start at zero, so each acquire waits for the matching release and the two
   // threads take turns. Declared before the thread, the struct also outlives the thread object.
   struct Worker
   {
      void* step = Semaphore::createSemaphore(0);
      void* done = Semaphore::createSemaphore(0);
      ~Worker()
      {
         Semaphore::destroySemaphore(step);
         Semaphore::destroySemaphore(done);
      }
   } worker;

   setProfiling(true);
   Thread thread([](void* argument) {
      Worker* w = static_cast<Worker*>(argument);
      // Started after the switch: its instance is new and stays disabled.
      parentA();
      parentA();
      Semaphore::releaseSemaphore(w->done);
      Semaphore::acquireSemaphore(w->step, true);
      leaveOutermostBlock(); // prints its requested dump, then picks up the switch
      for (int i = 0; i < 4; i++)
         parentA();
      Semaphore::releaseSemaphore(w->done);
      Semaphore::acquireSemaphore(w->step, true);
      leaveOutermostBlock(); // prints its second requested dump
      Semaphore::releaseSemaphore(w->done);
   }, &worker);

   // Waits until the worker has run its blocks, so its profiler instance exists when the dump
   // below is requested for it.
   Semaphore::acquireSemaphore(worker.done, true);
   parentB();
   setProfiling(false);
   Dump mine = dumpNow();   // also requests the worker's
   ASSERT_TRUE(mine.complete);
   EXPECT_EQ(mine.flatRow("ProfilerTestParentB")->invocations, 1);
   const Row* mineA = mine.flatRow("ProfilerTestParentA");
   EXPECT_TRUE(!mineA || mineA->invocations == 0);

   // Set before the worker is released: its next outermost pop first prints the requested dump and
   // then finds this switch waiting.
   gProfiler->enable(true);
   Semaphore::releaseSemaphore(worker.step);
   Semaphore::acquireSemaphore(worker.done, true);
   Dump disabled = parseDump(takeLines());
   ASSERT_TRUE(disabled.complete);
   const Row* disabledA = disabled.flatRow("ProfilerTestParentA");
   EXPECT_TRUE(!disabledA || disabledA->invocations == 0);
   // The worker's first two parentA calls ran while its instance was disabled, so its tree has no
   // nodes although this thread was profiling at the time.
   EXPECT_TRUE(disabled.tree.empty());

   gProfiler->dumpProfileData(); // the worker's second; mine prints at once
   // Discards this thread's own dump; otherwise parseDump would return that one and not the
   // worker's.
   takeLines();
   Semaphore::releaseSemaphore(worker.step);
   Semaphore::acquireSemaphore(worker.done, true);
   thread.join();
   Dump theirs = parseDump(takeLines());
   ASSERT_TRUE(theirs.complete);
   // Only the four calls made after the worker picked up the switch are counted, and parentB, run
   // on the other thread, must not show up here.
   EXPECT_EQ(theirs.flatRow("ProfilerTestParentA")->invocations, 4);
   EXPECT_EQ(theirs.treeRows("ProfilerTestShared").size(), 1u);
   const Row* theirsB = theirs.flatRow("ProfilerTestParentB");
   EXPECT_TRUE(!theirsB || theirsB->invocations == 0);
}

namespace
{
   // Two functions are needed because the clash is between two places that use one name; entering
   // the same place repeatedly, as parentA does, is fine. Call them only in the death test's child
   // process.
   void firstBlockNamedTwice()
   {
      PROFILE_SCOPE("ProfilerTestTwice");
   }

   void secondBlockNamedTwice()
   {
      PROFILE_SCOPE("ProfilerTestTwice");
   }
}

TEST(ProfilerDeathTest, DuplicateBlockNameAsserts)
{
   // The statement runs in a child process, so the changed environment and the exit do not touch
   // the other tests. The message is matched as a regular expression against the child's stderr.
   EXPECT_EXIT({
      setenv("CI", "true", 1);
      PlatformAssert::create();
      firstBlockNamedTwice();
      secondBlockNamedTwice();
   }, ::testing::ExitedWithCode(1),
      "ProfilerRoot::ProfilerRoot - encountered duplicate profiler block name 'ProfilerTestTwice'. "
      "All block names must be unique!");
}
