// Clocks: the real clock that produces time events, the virtual clock they advance, calendar time.
#pragma once

#include "platform/types.h"

struct LocalTime
{
   U8 sec;
   U8 min;
   U8 hour;
   U8 month;      // 0-11
   U8 monthday;   // 1-31
   U8 weekday;    // 0-6, Sunday 0
   U16 year;      // years since 1900
   U16 yearday;   // 0-365
   bool dst;
};

namespace Platform
{
   /// Suspends the calling thread.
   void sleep(U32 milliseconds);

   /// The monotonic clock in milliseconds (the program's tick count; wraps after 49 days).
   U32 getRealMilliseconds();
   /// The monotonic clock in nanoseconds.
   U64 getMonotonicNanoseconds();
   /// Processor time used by the whole process (every thread), in milliseconds: what a benchmark
   /// compares with another program's processor time, unmoved by other programs sharing the core.
   U32 getProcessorMilliseconds();

   /// The game's virtual clock: starts at 0, advanced only by the time-event handler.
   U32 getVirtualMilliseconds();
   void advanceTime(U32 milliseconds);

   /// Calendar time in seconds since 1970 (64 bits: no end in 2038).
   S64 getTime();
   /// Fills `out` with the local time of now; returns the daylight-saving flag.
   bool getLocalTime(LocalTime& out);
}

/// Turns real time into time events, once per main-loop pass.
class TimeManager
{
public:
   /// Reads a counter that runs at `frequency` counts per second.
   typedef U64 (*ClockSource)();
   /// Replaces the counter (null: the monotonic clock in nanoseconds) and measures from its
   /// current reading with no carried fraction.
   static void setClock(ClockSource clock, U64 frequency);

   /// One step: once more than smProcessInterval milliseconds have passed since the last time
   /// event, posts one with the whole milliseconds passed; the rest of a millisecond is carried.
   static void process();

   /// "pref::timeManagerProcessInterval" (default 0, compared unsigned); the console binds it.
   static S32 smProcessInterval;
};
