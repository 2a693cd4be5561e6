// Recursive mutexes behind an opaque handle, a constant-initialised one, and scoped locks.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/types.h"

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
   static bool lockMutex(void* mutex, bool block = true);
   static void unlockMutex(void* mutex);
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

/// A recursive mutex for code that runs before the first constructor and after the last
/// destructor (the memory manager's locks): constant-initialised, it needs no memory and is never
/// destroyed. The system mutex inside is made on first use.
class StaticMutex
{
public:
   constexpr StaticMutex() = default;

   void lock();
   /// Only tries; whether it got the lock.
   bool tryLock();
   void unlock();

   /// Room for the system's mutex.
   static constexpr std::size_t StorageBytes = 64;

   StaticMutex(const StaticMutex&) = delete;
   StaticMutex& operator=(const StaticMutex&) = delete;

private:
   void makeSystemMutex();

   std::atomic<U32> mState{ 0 }; // 0 not made, 1 being made, 2 made
   alignas(16) U8 mStorage[StorageBytes] = {};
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
