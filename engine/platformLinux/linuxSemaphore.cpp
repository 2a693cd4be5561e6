// Counting semaphores over a mutex, a condition variable and a count.
#include "platform/platformSemaphore.h"

#include <pthread.h>
#include <cstdlib>
#include <new>

#include "platform/platformAssert.h"

namespace
{
   // A mutex and a condition rather than sem_t, whose ceiling is the system's and whose
   // waits return early on signals.
   struct SemaphoreState
   {
      pthread_mutex_t mutex;
      pthread_cond_t  available;
      U32 count;
   };
}

void* Semaphore::createSemaphore(U32 initialCount)
{
   AssertFatal(initialCount <= MaxCount, "Semaphore::createSemaphore - initial count too large");
   void* memory = std::malloc(sizeof(SemaphoreState));
   AssertFatal(memory, "Semaphore::createSemaphore - out of memory");
   SemaphoreState* state = new (memory) SemaphoreState;
   pthread_mutex_init(&state->mutex, nullptr);
   pthread_cond_init(&state->available, nullptr);
   state->count = initialCount;
   return state;
}

void Semaphore::destroySemaphore(void* semaphore)
{
   if (!semaphore)
      return;
   SemaphoreState* state = static_cast<SemaphoreState*>(semaphore);
   pthread_cond_destroy(&state->available);
   pthread_mutex_destroy(&state->mutex);
   state->~SemaphoreState();
   std::free(state);
}

bool Semaphore::acquireSemaphore(void* semaphore, bool block)
{
   AssertFatal(semaphore, "Semaphore::acquireSemaphore - no semaphore");
   SemaphoreState* state = static_cast<SemaphoreState*>(semaphore);
   pthread_mutex_lock(&state->mutex);
   if (block)
   {
      while (state->count == 0)
         pthread_cond_wait(&state->available, &state->mutex);
   }
   bool taken = state->count > 0;
   if (taken)
      state->count--;
   pthread_mutex_unlock(&state->mutex);
   return taken;
}

void Semaphore::releaseSemaphore(void* semaphore)
{
   AssertFatal(semaphore, "Semaphore::releaseSemaphore - no semaphore");
   SemaphoreState* state = static_cast<SemaphoreState*>(semaphore);
   pthread_mutex_lock(&state->mutex);
   if (state->count < MaxCount)
      state->count++;
   // Signalled under the mutex: a woken waiter that destroys the semaphore at once cannot
   // do so before this thread lets go of it.
   pthread_cond_signal(&state->available);
   pthread_mutex_unlock(&state->mutex);
}
