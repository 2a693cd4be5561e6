// Mutexes, the handle kind and the static kind, over recursive pthread mutexes.
#include "platform/platformMutex.h"

#include <pthread.h>
#include <sched.h>
#include <cstdlib>

#include "platform/platformAssert.h"

namespace
{
   void initRecursive(pthread_mutex_t* mutex)
   {
      pthread_mutexattr_t attributes;
      pthread_mutexattr_init(&attributes);
      pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
      pthread_mutex_init(mutex, &attributes);
      pthread_mutexattr_destroy(&attributes);
   }
}

void* Mutex::createMutex()
{
   pthread_mutex_t* mutex = static_cast<pthread_mutex_t*>(std::malloc(sizeof(pthread_mutex_t)));
   AssertFatal(mutex, "Mutex::createMutex - out of memory");
   initRecursive(mutex);
   return mutex;
}

void Mutex::destroyMutex(void* mutex)
{
   if (!mutex)
      return;
   pthread_mutex_destroy(static_cast<pthread_mutex_t*>(mutex));
   std::free(mutex);
}

bool Mutex::lockMutex(void* mutex, bool block)
{
   AssertFatal(mutex, "Mutex::lockMutex - no mutex");
   pthread_mutex_t* handle = static_cast<pthread_mutex_t*>(mutex);
   if (block)
      return pthread_mutex_lock(handle) == 0;
   return pthread_mutex_trylock(handle) == 0;
}

void Mutex::unlockMutex(void* mutex)
{
   AssertFatal(mutex, "Mutex::unlockMutex - no mutex");
   pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mutex));
}

//-----------------------------------------------------------------------------
// StaticMutex

static_assert(sizeof(pthread_mutex_t) <= StaticMutex::StorageBytes, "StaticMutex: no room for the mutex");
static_assert(alignof(pthread_mutex_t) <= 16, "StaticMutex: the storage is not aligned enough");

namespace
{
   constexpr U32 NotMade = 0;
   constexpr U32 BeingMade = 1;
   constexpr U32 Made = 2;
}

// The first thread to get here makes the mutex; any other one racing it waits until it is made.
void StaticMutex::makeSystemMutex()
{
   U32 expected = NotMade;
   if (mState.compare_exchange_strong(expected, BeingMade, std::memory_order_acquire))
   {
      initRecursive(reinterpret_cast<pthread_mutex_t*>(mStorage));
      mState.store(Made, std::memory_order_release);
      return;
   }
   while (mState.load(std::memory_order_acquire) != Made)
      sched_yield();
}

void StaticMutex::lock()
{
   if (mState.load(std::memory_order_acquire) != Made) [[unlikely]]
      makeSystemMutex();
   pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(mStorage));
}

bool StaticMutex::tryLock()
{
   if (mState.load(std::memory_order_acquire) != Made) [[unlikely]]
      makeSystemMutex();
   return pthread_mutex_trylock(reinterpret_cast<pthread_mutex_t*>(mStorage)) == 0;
}

void StaticMutex::unlock()
{
   AssertFatal(mState.load(std::memory_order_relaxed) == Made, "StaticMutex::unlock - never locked");
   pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(mStorage));
}
