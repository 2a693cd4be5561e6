// Counting semaphores behind an opaque handle.
#pragma once

#include "platform/types.h"

class Semaphore
{
public:
   /// The largest count a semaphore holds.
   static constexpr U32 MaxCount = 0x7FFFFFFF;

   /// A new semaphore holding `initialCount` (at most MaxCount).
   static void* createSemaphore(U32 initialCount = 1);
   /// Null is ignored. No thread may be waiting on it.
   static void destroySemaphore(void* semaphore);
   /// With block, waits without limit for a count and returns true; otherwise polls once and
   /// returns whether a count was taken.
   static bool acquireSemaphore(void* semaphore, bool block = true);
   /// Adds one count (nothing past MaxCount).
   static void releaseSemaphore(void* semaphore);
};
