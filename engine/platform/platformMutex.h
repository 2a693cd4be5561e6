// Recursive mutexes behind an opaque handle, a constant-initialised one, and scoped locks.
#pragma once

#include <atomic>

#include "platform/types.h"

/// A recursive mutex for code that runs before the first constructor and after the last
/// destructor (the memory manager's locks): constant-initialised, it needs no memory and is never
/// destroyed. Taking and giving back a free one happens inline, one atomic operation each (the
/// memory manager pays this on every call); only a thread that must wait goes to the system.
class StaticMutex
{
public:
   constexpr StaticMutex() = default;

   void lock()
   {
      if (tryLock())
         return;
      waitForLock();
      mOwner.store(__builtin_thread_pointer(), std::memory_order_relaxed);
      mDepth = 1;
   }

   /// Only tries; whether it got the lock.
   bool tryLock()
   {
      const void* self = __builtin_thread_pointer();
      if (mOwner.load(std::memory_order_relaxed) == self)
      {
         mDepth++;
         return true;
      }
      U32 expected = Free;
      if (!mWord.compare_exchange_strong(expected, Held, std::memory_order_acquire, std::memory_order_relaxed))
         return false;
      mOwner.store(self, std::memory_order_relaxed);
      mDepth = 1;
      return true;
   }

   /// The calling thread must hold it.
   void unlock()
   {
      if (--mDepth)
         return;
      mOwner.store(nullptr, std::memory_order_relaxed);
      if (mWord.exchange(Free, std::memory_order_release) == Contended)
         wakeWaiter();
   }

   StaticMutex(const StaticMutex&) = delete;
   StaticMutex& operator=(const StaticMutex&) = delete;

private:
   static constexpr U32 Free = 0;
   static constexpr U32 Held = 1;
   static constexpr U32 Contended = 2; // held, and a thread may be waiting

   // The system's part: sleeping until the word may have become free, and waking one sleeper.
   void waitForLock();
   void wakeWaiter();

   // The owner is the holder's thread pointer: only the holder itself can see its own value
   // there, so a relaxed read answers "do I hold it?" correctly.
   std::atomic<U32> mWord{ Free };
   U32 mDepth = 0; // the holder's lock count; touched by the holder only
   std::atomic<const void*> mOwner{ nullptr };
};

class Mutex
{
public:
   /// A new recursive mutex: the thread that holds it may lock it again, each lock paired with
   /// one unlock. Its storage comes from the system runtime, not the memory manager, because the
   /// memory manager's own lock is one of these.
   static void* createMutex();
   /// Null is ignored. The mutex must not be held.
   static void destroyMutex(void* mutex);
   /// With block, waits and returns true; otherwise only tries and returns whether it got the lock.
   /// A handle is a StaticMutex of its own, so a free one is taken inline (objects and their tables
   /// take these on every call).
   static bool lockMutex(void* mutex, bool block = true)
   {
      StaticMutex* handle = static_cast<StaticMutex*>(mutex);
      if (!block)
         return handle->tryLock();
      handle->lock();
      return true;
   }
   static void unlockMutex(void* mutex) { static_cast<StaticMutex*>(mutex)->unlock(); }
};

/// Holds a mutex for the life of a scope.
class MutexLock
{
public:
   explicit MutexLock(void* mutex) : mMutex(mutex) { Mutex::lockMutex(mMutex, true); }
   ~MutexLock() { Mutex::unlockMutex(mMutex); }

   MutexLock(const MutexLock&) = delete;
   MutexLock& operator=(const MutexLock&) = delete;

private:
   void* mMutex;
};

/// Holds a StaticMutex for the life of a scope.
class StaticMutexLock
{
public:
   explicit StaticMutexLock(StaticMutex& mutex) : mMutex(mutex) { mMutex.lock(); }
   ~StaticMutexLock() { mMutex.unlock(); }

   StaticMutexLock(const StaticMutexLock&) = delete;
   StaticMutexLock& operator=(const StaticMutexLock&) = delete;

private:
   StaticMutex& mMutex;
};
