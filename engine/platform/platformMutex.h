// Recursive mutexes behind an opaque handle, and a scoped lock over one.
#pragma once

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
