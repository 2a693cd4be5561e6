// Processor identification and clock measurement through the identification instruction and the
// time-stamp counter.
#include "platform/platformCPUInfo.h"

#include <cstring>
#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define KAVREL_X86 1
#endif

namespace Processor
{

namespace
{
   // Long enough that a clock read's few hundred nanoseconds stay far below the rounding steps
   // (50 MHz), short enough not to be felt at start-up.
   constexpr S64 MeasureNanoseconds = 20 * 1000 * 1000;

   S64 nowNanoseconds()
   {
      timespec ts;
      clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
      return S64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
   }

   void copyRegister(char* dst, U32 value)
   {
      std::memcpy(dst, &value, 4);
   }
}

bool identify(Identification& out)
{
   out = Identification();
#if KAVREL_X86
   U32 a, b, c, d;
   if (!__get_cpuid(0, &a, &b, &c, &d))
      return false;
   const U32 highestLeaf = a;
   out.present = true;
   copyRegister(out.vendor + 0, b);
   copyRegister(out.vendor + 4, d);
   copyRegister(out.vendor + 8, c);
   out.vendor[12] = '\0';

   if (highestLeaf >= 1)
   {
      __cpuid(1, a, b, c, d);
      out.signature = a & 0xFF0;
      out.features = d;
   }

   const U32 highestExtended = __get_cpuid_max(0x80000000, nullptr);
   if (highestExtended > 0x80000000)
   {
      __cpuid(0x80000001, a, b, c, d);
      out.features |= d & BIT(31);
   }
   return true;
#else
   return false;
#endif
}

bool measureCyclesPerSecond(F64& cyclesPerSecond)
{
   cyclesPerSecond = 0.0;
#if KAVREL_X86
   const S64 start = nowNanoseconds();
   const U64 startCycles = __rdtsc();
   S64 now;
   do
      now = nowNanoseconds();
   while (now - start < MeasureNanoseconds);
   const U64 cycles = __rdtsc() - startCycles;
   cyclesPerSecond = F64(cycles) * 1e9 / F64(now - start);
   return cyclesPerSecond > 0.0;
#else
   return false;
#endif
}

}
