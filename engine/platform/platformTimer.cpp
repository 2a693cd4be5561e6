// The time-event clock and the virtual clock.
#include "platform/platformTimer.h"

#include <cmath>

#include "platform/event.h"

S32 TimeManager::smProcessInterval = 0;

namespace
{
   U64 monotonicClock()
   {
      return Platform::getMonotonicNanoseconds();
   }

   // The real clock runs unpinned: the monotonic clock is the same on every processor.
   struct RealClock
   {
      TimeManager::ClockSource read = monotonicClock;
      F64 frequency = 1e9;
      U64 last = 0;
      F64 fraction = 0.0;

      RealClock() { last = read(); }
   };

   RealClock& realClock()
   {
      static RealClock clock;
      return clock;
   }

   // Read once before the entry, as the first measure of the first pass.
   const bool gTimerReady = (realClock(), true);

   U32 gVirtualMilliseconds = 0;
}

void TimeManager::setClock(ClockSource clock, U64 frequency)
{
   RealClock& state = realClock();
   state.read = clock ? clock : monotonicClock;
   state.frequency = clock ? F64(frequency) : 1e9;
   state.last = state.read();
   state.fraction = 0.0;
}

void TimeManager::process()
{
   RealClock& state = realClock();
   U64 now = state.read();
   F64 real = F64(now - state.last) * 1000.0 / state.frequency + state.fraction;
   F64 whole = std::floor(real);
   U32 elapsed = whole >= F64(U32_MAX) ? U32_MAX : U32(whole);

   // Nothing is consumed until an event is posted, so no time is lost between events.
   if (elapsed > U32(smProcessInterval))
   {
      state.last = now;
      state.fraction = real - whole;
      TimeEvent event;
      event.elapsedTime = elapsed;
      Platform::postEvent(event);
   }
}

U32 Platform::getVirtualMilliseconds()
{
   return gVirtualMilliseconds;
}

void Platform::advanceTime(U32 milliseconds)
{
   gVirtualMilliseconds += milliseconds;
}
