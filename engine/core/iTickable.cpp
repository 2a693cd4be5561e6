// The list of tickables and their 32 ms clock.

#include "core/iTickable.h"

namespace
{
   U32 sLastTick = 0;      ///< time of the last tick, a multiple of 32
   U32 sCurrentTime = 0;
   U32 sLastDelta = 0;     ///< milliseconds left to the next tick after the last advance
}

Vector<ITickable*>& ITickable::getProcessList()
{
   // Built on first use and never freed: tickables may be static objects destroyed after it.
   static Vector<ITickable*>* list = new Vector<ITickable*>();
   return *list;
}

ITickable::ITickable()
{
   getProcessList().push_back(this);
}

ITickable::~ITickable()
{
   getProcessList().remove(this);
}

U32 ITickable::getCurrentTime()
{
   return sCurrentTime;
}

void ITickable::moveToTickBoundary()
{
   sCurrentTime = (sCurrentTime + TickMs - 1) & ~(TickMs - 1);
   sLastTick = sCurrentTime;
   sLastDelta = 0;
}

bool ITickable::advanceTime(U32 elapsedMs)
{
   // Visited by index so that a tickable created or destroyed by another's callback is safe.
   Vector<ITickable*>& list = getProcessList();

   const U32 targetTime = sCurrentTime + elapsedMs;
   const U32 targetTick = (targetTime + TickMs - 1) & ~(TickMs - 1);
   const U32 tickCount = (targetTick - sLastTick) / TickMs;

   if (sLastDelta != 0 && tickCount > 0)
   {
      for (U32 i = 0; i < list.size(); i++)
      {
         if (list[i]->isProcessingTicks())
            list[i]->interpolateTick(0.0f);
      }
   }

   if (tickCount > 0)
   {
      while (sLastTick != targetTick)
      {
         for (U32 i = 0; i < list.size(); i++)
         {
            if (list[i]->isProcessingTicks())
               list[i]->processTick();
         }
         sLastTick += TickMs;
      }
   }

   sLastDelta = (0u - targetTime) & (TickMs - 1);
   const F32 interpolation = F32(sLastDelta) / F32(TickMs);
   for (U32 i = 0; i < list.size(); i++)
   {
      if (list[i]->isProcessingTicks())
         list[i]->interpolateTick(interpolation);
   }

   const F32 seconds = F32(elapsedMs) * 0.001f;
   for (U32 i = 0; i < list.size(); i++)
      list[i]->advanceTime(seconds);

   sCurrentTime = targetTime;
   return tickCount > 0;
}
