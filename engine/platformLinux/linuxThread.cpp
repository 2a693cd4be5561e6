// Threads over pthreads; thread storage and thread exit functions over pthread keys.
#include "platform/platformThread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/platformAssert.h"
#include "platform/platformSemaphore.h"

// The start record shared with the running thread. The gate semaphore (count 1) is held from
// start() until run() has returned, so polling it tells whether the thread is alive.
struct Thread::State
{
   ThreadRunFunction function;
   void* argument;
   Thread* owner;
   void* gate;
   pthread_t systemThread;
   bool hasSystemThread; // started and not yet reclaimed with pthread_join
};

namespace
{
   void* threadEntry(void* data)
   {
      Thread::State* state = static_cast<Thread::State*>(data);
      state->owner->run(state->argument);
      Semaphore::releaseSemaphore(state->gate);
      return nullptr;
   }

   void reclaimSystemThread(Thread::State* state)
   {
      if (!state->hasSystemThread)
         return;
      pthread_join(state->systemThread, nullptr);
      state->hasSystemThread = false;
   }
}

Thread::Thread(ThreadRunFunction function, void* argument, bool startThread)
{
   void* memory = std::malloc(sizeof(State));
   AssertFatal(memory, "Thread::Thread - out of memory");
   mState = new (memory) State{ function, argument, this, Semaphore::createSemaphore(1), {}, false };
   if (startThread)
      start();
}

Thread::~Thread()
{
   join();
   reclaimSystemThread(mState);
   Semaphore::destroySemaphore(mState->gate);
   mState->~State();
   std::free(mState);
}

void Thread::run(void* argument)
{
   if (mState->function)
      mState->function(argument);
}

void Thread::start()
{
   if (isAlive())
      return;
   Semaphore::acquireSemaphore(mState->gate, true);
   // A previous run has returned; its system thread is finishing or gone.
   reclaimSystemThread(mState);
   if (pthread_create(&mState->systemThread, nullptr, threadEntry, mState) != 0)
   {
      Semaphore::releaseSemaphore(mState->gate);
      AssertFatal(false, "Thread::start - the system could not create a thread");
      return;
   }
   mState->hasSystemThread = true;
}

bool Thread::join()
{
   if (!isAlive())
   {
      reclaimSystemThread(mState);
      return false;
   }
   // Give the gate back once run() has returned, so that the thread reads as idle again.
   Semaphore::acquireSemaphore(mState->gate, true);
   Semaphore::releaseSemaphore(mState->gate);
   reclaimSystemThread(mState);
   return true;
}

bool Thread::isAlive()
{
   if (!Semaphore::acquireSemaphore(mState->gate, false))
      return true;
   Semaphore::releaseSemaphore(mState->gate);
   return false;
}

namespace
{
   // The calling thread's id, asked of the system once: the console asks at every script function
   // called from native code (a dedicated server's timers, about 25 a second), each a system call.
   thread_local U32 tThreadId = 0;

   // A forked child's thread has its own id.
   void forgetThreadId()
   {
      tThreadId = 0;
   }
}

U32 Thread::getCurrentThreadId()
{
   if (!tThreadId)
   {
      static const int registered = pthread_atfork(nullptr, nullptr, forgetThreadId);
      (void)registered;
      tThreadId = U32(syscall(SYS_gettid));
   }
   return tThreadId;
}

namespace
{
   // The lowest address of the thread's stack, asked of the system once per thread (for the main
   // thread it reads the process's maps). Null when the system does not say.
   constinit thread_local const char* tStackLow = nullptr;
   constinit thread_local bool tStackLowKnown = false;

   const char* findStackLow()
   {
      pthread_attr_t attributes;
      if (pthread_getattr_np(pthread_self(), &attributes) != 0)
         return nullptr;
      void* address = nullptr;
      size_t size = 0;
      const bool known = pthread_attr_getstack(&attributes, &address, &size) == 0;
      pthread_attr_destroy(&attributes);
      return known ? static_cast<const char*>(address) : nullptr;
   }
}

size_t Thread::getStackRoom()
{
   if (!tStackLowKnown)
   {
      tStackLow = findStackLow();
      tStackLowKnown = true;
   }
   const char* here = static_cast<const char*>(__builtin_frame_address(0));
   if (!tStackLow || here <= tStackLow)
      return tStackLow ? 0 : SIZE_MAX;
   return size_t(here - tStackLow);
}

namespace
{
   struct ExitList
   {
      struct Entry
      {
         ThreadExitFunction function;
         void* argument;
      };
      Entry entries[Thread::MaxExitFunctions];
      U32 count;
   };
   constinit thread_local ExitList tExitList = {};

   // One key for every thread's list: its value only makes the system call runExitFunctions.
   pthread_once_t gExitKeyOnce = PTHREAD_ONCE_INIT;
   pthread_key_t gExitKey;
   bool gExitKeyMade = false;

   // The system clears the key's value before the call; a function that registers another one
   // sets it again, and the system calls once more (with nothing left, that call does nothing).
   void runExitFunctions(void*)
   {
      ExitList& list = tExitList;
      while (list.count)
      {
         const ExitList::Entry entry = list.entries[--list.count];
         entry.function(entry.argument);
      }
   }

   void makeExitKey()
   {
      gExitKeyMade = pthread_key_create(&gExitKey, runExitFunctions) == 0;
   }
}

bool Thread::atExit(ThreadExitFunction function, void* argument)
{
   AssertFatal(function, "Thread::atExit - no function");
   pthread_once(&gExitKeyOnce, makeExitKey);
   ExitList& list = tExitList;
   if (!gExitKeyMade || list.count == MaxExitFunctions)
      return false;
   if (!pthread_getspecific(gExitKey) && pthread_setspecific(gExitKey, &list) != 0)
      return false;
   list.entries[list.count++] = { function, argument };
   return true;
}

static_assert(sizeof(pthread_key_t) <= sizeof(U32), "a thread storage slot must fit its field");

ThreadStorage::ThreadStorage()
{
   pthread_key_t key;
   int result = pthread_key_create(&key, nullptr);
   AssertFatal(result == 0, "ThreadStorage::ThreadStorage - no thread storage slot left");
   mSlot = U32(key);
}

ThreadStorage::~ThreadStorage()
{
   pthread_key_delete(pthread_key_t(mSlot));
}

void* ThreadStorage::get() const
{
   return pthread_getspecific(pthread_key_t(mSlot));
}

void ThreadStorage::set(void* value)
{
   pthread_setspecific(pthread_key_t(mSlot), value);
}
