// Mutexes: the handle kind over recursive pthread mutexes, the static kind's waiting over futexes.
#include "platform/platformMutex.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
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
// StaticMutex: the waiting half of a futex mutex (the word is 0 free, 1 held, 2 held with
// possible waiters; the taking and giving back are inline in the header).

static_assert(sizeof(std::atomic<U32>) == sizeof(int), "StaticMutex: the futex word must be an int");

// Marks the word contended before sleeping, so that the holder's unlock wakes a sleeper; a
// thread that finds it free while marking has taken it (marked contended, which at worst costs
// one needless wake).
void StaticMutex::waitForLock()
{
   while (mWord.exchange(Contended, std::memory_order_acquire) != Free)
      syscall(SYS_futex, reinterpret_cast<int*>(&mWord), FUTEX_WAIT_PRIVATE, int(Contended), nullptr, nullptr, 0);
}

void StaticMutex::wakeWaiter()
{
   syscall(SYS_futex, reinterpret_cast<int*>(&mWord), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
