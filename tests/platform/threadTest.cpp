// Mutexes, semaphores, threads and thread storage.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/platformMutex.h"
#include "platform/platformSemaphore.h"
#include "platform/platformThread.h"
#include "platform/platformTimer.h"

namespace
{
   bool tryLockOnOtherThread(void* mutex)
   {
      struct Probe
      {
         void* mutex;
         bool locked;
      } probe = { mutex, false };
      Thread thread([](void* argument) {
         Probe* p = static_cast<Probe*>(argument);
         p->locked = Mutex::lockMutex(p->mutex, false);
         if (p->locked)
            Mutex::unlockMutex(p->mutex);
      }, &probe);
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
      MutexLock scoped(mutex);
      EXPECT_FALSE(tryLockOnOtherThread(mutex));
   }
   Mutex::unlockMutex(mutex);
   EXPECT_FALSE(tryLockOnOtherThread(mutex));
   Mutex::unlockMutex(mutex);
   EXPECT_TRUE(tryLockOnOtherThread(mutex));
   Mutex::destroyMutex(mutex);
}

TEST(SemaphoreTest, CountsAcquiresAndReleases)
{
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
      std::atomic<int> runs{0};
      void* seenArgument = nullptr;

      ~Gate()
      {
         Semaphore::destroySemaphore(started);
         Semaphore::destroySemaphore(go);
      }
   };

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
   Thread thread(gatedRun, &gate, false);
   EXPECT_FALSE(thread.isAlive());
   EXPECT_FALSE(thread.join());

   thread.start();
   Semaphore::acquireSemaphore(gate.started, true);
   EXPECT_TRUE(thread.isAlive());
   thread.start();   // alive: nothing happens
   Semaphore::releaseSemaphore(gate.go);
   thread.join();
   EXPECT_FALSE(thread.isAlive());
   EXPECT_EQ(gate.runs.load(), 1);
   EXPECT_EQ(gate.seenArgument, &gate);   // the whole pointer arrives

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
      explicit Worker(std::atomic<bool>* flag) : Thread(nullptr, nullptr, false), done(flag) { start(); }
      ~Worker() override { join(); }
      void run(void*) override
      {
         Platform::sleep(20);
         *done = true;
      }
   };

   std::atomic<bool> done{false};
   {
      Worker worker(&done);
   }
   EXPECT_TRUE(done.load());

   std::atomic<bool> functionDone{false};
   {
      Thread plain([](void* flag) {
         Platform::sleep(20);
         *static_cast<std::atomic<bool>*>(flag) = true;
      }, &functionDone);
   }
   EXPECT_TRUE(functionDone.load());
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
      int theirs;
   } probe = { &storage, &mine, nullptr, 2 };
   Thread thread([](void* argument) {
      Probe* p = static_cast<Probe*>(argument);
      p->before = p->storage->get();
      p->storage->set(&p->theirs);
      p->after = p->storage->get();
   }, &probe);
   thread.join();

   EXPECT_EQ(probe.before, nullptr);
   EXPECT_EQ(probe.after, &probe.theirs);
   EXPECT_EQ(storage.get(), &mine);
   EXPECT_NE(Thread::getCurrentThreadId(), 0u);
}
