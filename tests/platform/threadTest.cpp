// Mutexes, semaphores, threads, thread exit functions and thread storage.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cstdint>

#include "platform/platformMutex.h"
#include "platform/platformSemaphore.h"
#include "platform/platformThread.h"
#include "platform/platformTimer.h"

namespace
{
   // The locks here are recursive, so a try from the thread that already holds one would succeed
   // and prove nothing; the question has to be asked from a fresh thread. A lock that is obtained
   // is given back at once, so asking leaves the mutex as it was.
   bool tryLockOnOtherThread(void* mutex)
   {
      struct Probe
      {
         void* mutex;
         bool locked;
      } probe = { mutex, false };
      Thread thread(
         [](void* argument)
         {
            Probe* p = static_cast<Probe*>(argument);
            p->locked = Mutex::lockMutex(p->mutex, false);
            if (p->locked)
               Mutex::unlockMutex(p->mutex);
         },
         &probe);
      // The join must come before the return: the thread writes into probe, which lives on this
      // stack frame, and the answer is complete only once the thread has ended.
      thread.join();
      return probe.locked;
   }
}

TEST(MutexTest, TryLockOnAMutexHeldElsewhereFailsAtOnce)
{
   void* mutex = Mutex::createMutex();
   ASSERT_TRUE(Mutex::lockMutex(mutex, true));
   EXPECT_FALSE(tryLockOnOtherThread(mutex));
   Mutex::unlockMutex(mutex);
   EXPECT_TRUE(tryLockOnOtherThread(mutex));
   Mutex::destroyMutex(mutex);
}

TEST(MutexTest, IsRecursiveWithOneUnlockPerLock)
{
   void* mutex = Mutex::createMutex();
   EXPECT_TRUE(Mutex::lockMutex(mutex, true));
   EXPECT_TRUE(Mutex::lockMutex(mutex, false));
   {
      // The third hold, after the blocking lock and the try above. The end of the scope drops it
      // to two, the first unlock to one, which still shuts the other thread out, and the second
      // unlock to none.
      MutexLock scoped(mutex);
      EXPECT_FALSE(tryLockOnOtherThread(mutex));
   }
   Mutex::unlockMutex(mutex);
   EXPECT_FALSE(tryLockOnOtherThread(mutex));
   Mutex::unlockMutex(mutex);
   EXPECT_TRUE(tryLockOnOtherThread(mutex));
   Mutex::destroyMutex(mutex);
}

namespace
{
   bool tryStaticLockOnOtherThread(StaticMutex& mutex)
   {
      struct Probe
      {
         StaticMutex* mutex;
         bool locked;
      } probe = { &mutex, false };
      Thread thread(
         [](void* argument)
         {
            Probe* p = static_cast<Probe*>(argument);
            p->locked = p->mutex->tryLock();
            if (p->locked)
               p->mutex->unlock();
         },
         &probe);
      thread.join();
      return probe.locked;
   }

   // Locked (twice) by a static object's constructor before main runs; a dynamic initialiser of
   // the mutex running after it would wipe the hold.
   constinit StaticMutex gEarlyMutex;
   // Has no destructor that unlocks, so both holds outlive the object and the test has to release
   // them. They belong to the thread that ran the constructor, which for the static object is the
   // one that later runs the tests.
   struct EarlyLocker
   {
      EarlyLocker()
      {
         gEarlyMutex.lock();
         gEarlyMutex.lock();
      }
   };
   EarlyLocker gEarlyLocker;
}

TEST(StaticMutexTest, WorksBeforeMainAndIsRecursive)
{
   // The holds run 2 on entry, 1 after the unlock, 2 after tryLock, 3 inside the scope and 2 after
   // it, then 1 and 0. The other thread gets the mutex only at 0.
   EXPECT_FALSE(tryStaticLockOnOtherThread(gEarlyMutex));
   gEarlyMutex.unlock();
   EXPECT_FALSE(tryStaticLockOnOtherThread(gEarlyMutex));
   EXPECT_TRUE(gEarlyMutex.tryLock());
   {
      StaticMutexLock scoped(gEarlyMutex);
      EXPECT_FALSE(tryStaticLockOnOtherThread(gEarlyMutex));
   }
   gEarlyMutex.unlock();
   EXPECT_FALSE(tryStaticLockOnOtherThread(gEarlyMutex));
   gEarlyMutex.unlock();
   EXPECT_TRUE(tryStaticLockOnOtherThread(gEarlyMutex));

   // Held twice again, as before main, for a repeated run.
   EarlyLocker();
}

// Four threads released at once count under one mutex through lock and tryLock, so that some
// must sleep and be woken; a lost update or a missed wake shows in the total or as a hang.
TEST(StaticMutexTest, ExcludesOtherThreads)
{
   constexpr int ThreadCount = 4;
   constexpr int Rounds = 20000;
   struct Shared
   {
      StaticMutex mutex;
      // The workers spin on this until all of them have been created; otherwise the first could
      // finish its rounds before the last one starts and nothing would contend.
      std::atomic<bool> go{ false };
      // Deliberately not atomic: the mutex alone keeps the increments apart, so a failure to
      // exclude can show up as a total that is too small.
      long counter = 0;
   } shared;
   auto work = [](void* argument)
   {
      Shared* s = static_cast<Shared*>(argument);
      while (!s->go.load())
      {
      }
      for (int i = 0; i < Rounds; i++)
      {
         // Odd rounds block in lock and even rounds spin on tryLock, so both ways of taking the
         // mutex compete with each other.
         if (i % 2)
            s->mutex.lock();
         else
            while (!s->mutex.tryLock())
            {
            }
         // Reading and writing in separate steps leaves a gap in which a second holder would read
         // the same value, and one of the two increments would be lost.
         const long seen = s->counter;
         s->counter = seen + 1;
         s->mutex.unlock();
      }
   };
   Thread* threads[ThreadCount];
   for (Thread*& thread : threads)
      thread = new Thread(work, &shared);
   shared.go = true;
   // Deleting a Thread waits for its function to end, so shared is still in scope for every worker
   // and the plain counter can be read afterwards. The total must be 4 x 20000 = 80000.
   for (Thread* thread : threads)
      delete thread;
   EXPECT_EQ(shared.counter, long(ThreadCount) * Rounds);
}

TEST(SemaphoreTest, CountsAcquiresAndReleases)
{
   // The count goes from 2 to 1 to 0 over two acquires, so the third is refused. One release
   // brings it back to 1, which is good for exactly one more acquire.
   void* semaphore = Semaphore::createSemaphore(2);
   EXPECT_TRUE(Semaphore::acquireSemaphore(semaphore, false));
   EXPECT_TRUE(Semaphore::acquireSemaphore(semaphore, true));
   EXPECT_FALSE(Semaphore::acquireSemaphore(semaphore, false));
   Semaphore::releaseSemaphore(semaphore);
   EXPECT_TRUE(Semaphore::acquireSemaphore(semaphore, false));
   EXPECT_FALSE(Semaphore::acquireSemaphore(semaphore, false));
   Semaphore::destroySemaphore(semaphore);
}

TEST(SemaphoreTest, BlockingAcquireWakesOnAnotherThreadsRelease)
{
   void* semaphore = Semaphore::createSemaphore(0);
   // Either order works: if the release comes first, the count of 1 waits for the acquire. The
   // last non-blocking acquire shows that the single release was used up, and the join keeps the
   // semaphore alive until the releaser has finished with it.
   Thread releaser([](void* argument) { Semaphore::releaseSemaphore(argument); }, semaphore);
   EXPECT_TRUE(Semaphore::acquireSemaphore(semaphore, true));
   releaser.join();
   EXPECT_FALSE(Semaphore::acquireSemaphore(semaphore, false));
   Semaphore::destroySemaphore(semaphore);
}

namespace
{
   // Lets a test hold a thread inside run() until it has looked at it.
   struct Gate
   {
      void* started = Semaphore::createSemaphore(0);
      void* go = Semaphore::createSemaphore(0);
      std::atomic<int> runs{ 0 };
      // A plain pointer is enough: it is written before started is released and the test reads it
      // only after a join.
      void* seenArgument = nullptr;

      ~Gate()
      {
         Semaphore::destroySemaphore(started);
         Semaphore::destroySemaphore(go);
      }
   };

   // Announces itself on started, then waits on go, so between the two the test knows that the
   // thread is inside its function. Each run uses up one release of go, and runs is counted only
   // after that.
   void gatedRun(void* argument)
   {
      Gate* gate = static_cast<Gate*>(argument);
      gate->seenArgument = argument;
      Semaphore::releaseSemaphore(gate->started);
      Semaphore::acquireSemaphore(gate->go, true);
      gate->runs++;
   }
}

TEST(ThreadTest, IsAliveOnlyWhileRunRuns)
{
   Gate gate;
   // The last argument, false, creates the thread without starting it, so it is not alive and
   // there is nothing for join to wait for.
   Thread thread(gatedRun, &gate, false);
   EXPECT_FALSE(thread.isAlive());
   EXPECT_FALSE(thread.join());

   thread.start();
   Semaphore::acquireSemaphore(gate.started, true);
   EXPECT_TRUE(thread.isAlive());
   thread.start(); // alive: nothing happens
   Semaphore::releaseSemaphore(gate.go);
   thread.join();
   EXPECT_FALSE(thread.isAlive());
   EXPECT_EQ(gate.runs.load(), 1);
   EXPECT_EQ(gate.seenArgument, &gate); // the whole pointer arrives

   // Idle again, so it can run once more.
   thread.start();
   Semaphore::acquireSemaphore(gate.started, true);
   EXPECT_TRUE(thread.isAlive());
   Semaphore::releaseSemaphore(gate.go);
   thread.join();
   EXPECT_EQ(gate.runs.load(), 2);
}

TEST(ThreadTest, SubclassRunAndDestructorJoins)
{
   struct Worker : Thread
   {
      std::atomic<bool>* done;
      // The flag is stored before start is called, because the new thread may enter run, which
      // writes through it, before the constructor returns.
      explicit Worker(std::atomic<bool>* flag) : Thread(nullptr, nullptr, false), done(flag) { start(); }
      // The join has to be in this destructor. By the time the base destructor runs, the Worker
      // part is gone and a virtual call would no longer reach this run.
      ~Worker() override { join(); }
      void run(void*) override
      {
         // The sleep lets the destructor be reached while run is still busy; one that did not wait
         // would let the flag be read as false.
         Platform::sleep(20);
         *done = true;
      }
   };

   std::atomic<bool> done{ false };
   {
      Worker worker(&done);
   }
   EXPECT_TRUE(done.load());

   std::atomic<bool> functionDone{ false };
   {
      // No subclass here, so it is Thread's own destructor that must wait for the function.
      Thread plain(
         [](void* flag)
         {
            Platform::sleep(20);
            *static_cast<std::atomic<bool>*>(flag) = true;
         },
         &functionDone);
   }
   EXPECT_TRUE(functionDone.load());
}

namespace
{
   // What the exit functions of one thread did, in order. No allocation: the thread is ending.
   struct ExitRecord
   {
      static constexpr int Capacity = 16;
      std::atomic<int> count{ 0 };
      int values[Capacity] = {};
      U32 threadIds[Capacity] = {};
      U32 runThreadId = 0;
   };

   struct ExitCall
   {
      ExitRecord* record;
      int value;
      // When set, a further call that this one registers while the exit functions are already
      // running.
      ExitCall* registersMeanwhile = nullptr;
   };

   void recordExit(void* argument)
   {
      ExitCall* call = static_cast<ExitCall*>(argument);
      // The slot is taken from the counter, so the array order is the order of execution. Calls
      // past the capacity are still counted, though not stored.
      const int slot = call->record->count++;
      if (slot < ExitRecord::Capacity)
      {
         call->record->values[slot] = call->value;
         call->record->threadIds[slot] = Thread::getCurrentThreadId();
      }
      if (call->registersMeanwhile)
         Thread::atExit(recordExit, call->registersMeanwhile);
   }
}

TEST(ThreadTest, ExitFunctionsRunInTheEndingThreadLastFirst)
{
   ExitRecord record;
   ExitCall late = { &record, 4 };
   // Registered as 1, 2, 3 and run from the last: 3, then 2, which registers 4. That is now the
   // newest, so it runs before 1, giving 3, 2, 4, 1.
   ExitCall calls[3] = { { &record, 1 }, { &record, 2, &late }, { &record, 3 } };
   struct Start
   {
      ExitRecord* record;
      ExitCall* calls;
      bool registered[3];
   } start = { &record, calls, {} };
   Thread thread(
      [](void* argument)
      {
         Start* s = static_cast<Start*>(argument);
         s->record->runThreadId = Thread::getCurrentThreadId();
         for (int i = 0; i < 3; i++)
            s->registered[i] = Thread::atExit(recordExit, &s->calls[i]);
      },
      &start);
   thread.join();

   EXPECT_TRUE(start.registered[0] && start.registered[1] && start.registered[2]);
   ASSERT_EQ(record.count.load(), 4);
   const int expected[4] = { 3, 2, 4, 1 };
   for (int i = 0; i < 4; i++)
   {
      EXPECT_EQ(record.values[i], expected[i]) << i;
      EXPECT_EQ(record.threadIds[i], record.runThreadId) << i;
   }
   EXPECT_NE(record.runThreadId, Thread::getCurrentThreadId());
}

// The memory manager may hold one of the thread's places already; every accepted function runs
// once and a refused one never does.
TEST(ThreadTest, ExitFunctionsAreRefusedPastTheLimit)
{
   ExitRecord record;
   // One more than the limit, so that there is a call left to be refused. The loop's own bound
   // stops it from indexing past the array should none be refused.
   ExitCall calls[Thread::MaxExitFunctions + 1];
   for (U32 i = 0; i <= Thread::MaxExitFunctions; i++)
      calls[i] = { &record, int(i) };
   struct Start
   {
      ExitCall* calls;
      U32 accepted;
   } start = { calls, 0 };
   Thread thread(
      [](void* argument)
      {
         Start* s = static_cast<Start*>(argument);
         while (s->accepted <= Thread::MaxExitFunctions && Thread::atExit(recordExit, &s->calls[s->accepted]))
            s->accepted++;
      },
      &start);
   thread.join();

   EXPECT_LE(start.accepted, Thread::MaxExitFunctions);
   EXPECT_GE(start.accepted, Thread::MaxExitFunctions - 1);
   ASSERT_EQ(record.count.load(), int(start.accepted));
   // Last in, first out: with three accepted, the values would be 2, 1, 0.
   for (U32 i = 0; i < start.accepted; i++)
      EXPECT_EQ(record.values[i], int(start.accepted - 1 - i)) << i;
}

TEST(ThreadStorageTest, EachThreadSeesItsOwnValue)
{
   ThreadStorage storage;
   int mine = 1;
   EXPECT_EQ(storage.get(), nullptr);
   storage.set(&mine);

   struct Probe
   {
      ThreadStorage* storage;
      void* before;
      void* after;
      // The before member starts as a non-null pointer, so finding null there shows that get in
      // the new thread really returned it.
      int theirs;
   } probe = { &storage, &mine, nullptr, 2 };
   Thread thread(
      [](void* argument)
      {
         Probe* p = static_cast<Probe*>(argument);
         p->before = p->storage->get();
         p->storage->set(&p->theirs);
         p->after = p->storage->get();
      },
      &probe);
   thread.join();

   EXPECT_EQ(probe.before, nullptr);
   EXPECT_EQ(probe.after, &probe.theirs);
   EXPECT_EQ(storage.get(), &mine);
   EXPECT_NE(Thread::getCurrentThreadId(), 0u);
}

// The id is the system's thread id, asked again by a forked child, whose only thread has its own.
TEST(ThreadTest, CurrentThreadIdIsTheSystemsInEveryThreadAndInAForkedChild)
{
   const U32 mine = Thread::getCurrentThreadId();
   EXPECT_EQ(mine, U32(syscall(SYS_gettid)));
   EXPECT_EQ(Thread::getCurrentThreadId(), mine);

   struct Probe
   {
      // The id is asked for twice so that the repeated answer is checked against the system's as
      // well as the first.
      U32 first, second, system;
   } probe = {};
   Thread thread(
      [](void* argument)
      {
         Probe* p = static_cast<Probe*>(argument);
         p->first = Thread::getCurrentThreadId();
         p->second = Thread::getCurrentThreadId();
         p->system = U32(syscall(SYS_gettid));
      },
      &probe);
   thread.join();
   EXPECT_EQ(probe.first, probe.system);
   EXPECT_EQ(probe.second, probe.system);
   EXPECT_NE(probe.first, mine);

   // The child starts with a copy of the parent's memory, including any id remembered there, so it
   // must not simply repeat the parent's answer.
   const pid_t child = fork();
   ASSERT_GE(child, 0);
   if (child == 0)
   {
      const U32 id = Thread::getCurrentThreadId();
      // In the child's only thread, the thread id equals the process id. Leaving through _exit
      // skips the rest of the test run and the exit handlers, so the verdict reaches the parent
      // only as status 0 or 1.
      _exit(id == U32(getpid()) && id != mine ? 0 : 1);
   }
   int status = 0;
   ASSERT_EQ(waitpid(child, &status, 0), child);
   EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's id was the parent's";
   EXPECT_EQ(Thread::getCurrentThreadId(), mine);
}

namespace
{
   /// The stack room seen `depth` frames of at least 4 KB further down.
   __attribute__((noinline)) size_t stackRoomBelow(U32 depth)
   {
      // Volatile, so that the writes and with them the array are kept, and each level really uses
      // up its 4 KB.
      volatile char frame[4096];
      frame[0] = char(depth);
      // At depth 0 the stored byte is 0, so adding it does not change the result.
      if (!depth)
         return Thread::getStackRoom() + size_t(frame[0]);
      // The term is zero, but it reads the frame after the call returns, which keeps the recursion
      // from being turned into a loop that would reuse one frame.
      return stackRoomBelow(depth - 1) + size_t(frame[0] & 0);
   }
}

TEST(ThreadTest, StackRoomIsWhatIsLeftOfTheThreadsOwnStack)
{
   const size_t mainRoom = Thread::getStackRoom();
   EXPECT_GT(mainRoom, 64u * 1024);
   EXPECT_NE(mainRoom, SIZE_MAX);
   // Eight levels down, at least 8 x 4096 = 32768 bytes less must be left.
   EXPECT_LE(stackRoomBelow(8) + 8 * 4096, mainRoom);

   // A thread with a stack of its own size sees its own room, not the main thread's.
   struct Probe
   {
      size_t top;
      size_t deeper;
   } probe = {};
   constexpr size_t StackSize = 1024 * 1024;
   pthread_attr_t attributes;
   ASSERT_EQ(pthread_attr_init(&attributes), 0);
   ASSERT_EQ(pthread_attr_setstacksize(&attributes, StackSize), 0);
   pthread_t thread;
   // Created through pthreads directly so that the stack size can be chosen. Of its 1 MB, more
   // than half must remain at the top and never more than the whole, and 16 levels further down at
   // least 65536 bytes less.
   ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* argument) -> void*
                {
                   Probe* p = static_cast<Probe*>(argument);
                   p->top = Thread::getStackRoom();
                   p->deeper = stackRoomBelow(16);
                   return nullptr;
                },
                &probe),
             0);
   pthread_join(thread, nullptr);
   pthread_attr_destroy(&attributes);
   EXPECT_GT(probe.top, StackSize / 2);
   EXPECT_LE(probe.top, StackSize);
   EXPECT_LE(probe.deeper + 16 * 4096, probe.top);
}
