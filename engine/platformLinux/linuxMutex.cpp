// Mutexes: the waiting of both kinds over futexes.
#include "platform/platformMutex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cstdlib>
#include <new>

#include "platform/platformAssert.h"

// A handle is a StaticMutex of its own; its storage comes from the system runtime, as the header says.
void* Mutex::createMutex()
{
   void* storage = std::malloc(sizeof(StaticMutex));
   AssertFatal(storage, "Mutex::createMutex - out of memory");
   return new (storage) StaticMutex;
}

void Mutex::destroyMutex(void* mutex)
{
   if (!mutex)
      return;
   static_cast<StaticMutex*>(mutex)->~StaticMutex();
   std::free(mutex);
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
