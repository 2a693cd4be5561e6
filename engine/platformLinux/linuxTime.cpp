// Clocks and sleeping over the monotonic and calendar clocks of the system.
#include "platform/platformTimer.h"

#include <cerrno>
#include <ctime>

void Platform::sleep(U32 milliseconds)
{
   timespec remaining;
   remaining.tv_sec = time_t(milliseconds / 1000);
   // 1500 ms becomes 1 s and 500000000 ns; nanosleep rejects a nanosecond part of a full second or
   // more.
   remaining.tv_nsec = long(milliseconds % 1000) * 1000000L;
   // A signal leaves the unslept time in the same struct, so the next pass sleeps only the rest.
   while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
   {
   }
}

U64 Platform::getMonotonicNanoseconds()
{
   timespec now;
   clock_gettime(CLOCK_MONOTONIC, &now);
   return U64(now.tv_sec) * 1000000000ULL + U64(now.tv_nsec);
}

U32 Platform::getRealMilliseconds()
{
   // Wraps to 0 after about 49.7 days; unsigned differences stay right across one wrap.
   return U32(getMonotonicNanoseconds() / 1000000ULL);
}

U32 Platform::getProcessorMilliseconds()
{
   timespec used;
   clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
   return U32(U64(used.tv_sec) * 1000ULL + U64(used.tv_nsec) / 1000000ULL);
}

S64 Platform::getTime()
{
   return S64(std::time(nullptr));
}

bool Platform::getLocalTime(LocalTime& out)
{
   time_t now = std::time(nullptr);
   tm local;
   localtime_r(&now, &local);
   out.sec = U8(local.tm_sec);
   out.min = U8(local.tm_min);
   out.hour = U8(local.tm_hour);
   out.month = U8(local.tm_mon);
   out.monthday = U8(local.tm_mday);
   out.weekday = U8(local.tm_wday);
   // Counts from 1900, so 2024 is stored as 124; the month counts from 0.
   out.year = U16(local.tm_year);
   out.yearday = U16(local.tm_yday);
   // A negative flag means unknown and reads as false.
   out.dst = local.tm_isdst > 0;
   return out.dst;
}
