// Mutexes over recursive pthread mutexes.
#include "platform/platformMutex.h"

#include <pthread.h>
#include <cstdlib>

#include "platform/platformAssert.h"

void* Mutex::createMutex()
{
   pthread_mutex_t* mutex = static_cast<pthread_mutex_t*>(std::malloc(sizeof(pthread_mutex_t)));
   AssertFatal(mutex, "Mutex::createMutex - out of memory");
   pthread_mutexattr_t attributes;
   pthread_mutexattr_init(&attributes);
   pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
   pthread_mutex_init(mutex, &attributes);
   pthread_mutexattr_destroy(&attributes);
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
