// Processor detection: the processor's name, the instruction-set extensions the kernels may use, its clock.
#pragma once

#include "platform/types.h"

namespace Processor
{
   /// Property bits of the processor record; the math extension flags use the same bits.
   enum Property : U32
   {
      PropC     = BIT(0), ///< plain code, always
      PropFPU   = BIT(1),
      PropMMX   = BIT(2),
      Prop3DNow = BIT(3),
      PropSSE   = BIT(4),
      PropRDTSC = BIT(5), ///< time-stamp counter
   };

   /// The one processor record.
   struct Info
   {
      const char* name;  ///< "Unknown x86 Compatible" until identified
      U32 speedMHz;      ///< rounded marketing value; 0 until measured
      U32 properties;    ///< Property bits; PropC until identified
   };

   /// Identifies the processor, measures its clock and prints the "Processor Init:" report.
   void init();
   const Info& getInfo();

   /// What the identification instruction tells.
   struct Identification
   {
      bool present = false;    ///< false: no identification instruction
      char vendor[13] = {};    ///< leaf 0: registers b, d, c
      U32 signature = 0;       ///< leaf 1 register a masked to family and model (0xFF0)
      U32 features = 0;        ///< leaf 1 register d, plus bit 31 of extended leaf 0x80000001's register d
   };

   // The platform layer's part.
   /// Fills `out`; false (and `out` left empty) when there is no identification instruction.
   bool identify(Identification& out);
   /// Time-stamp counter cycles per second over a short interval; false without a counter.
   bool measureCyclesPerSecond(F64& cyclesPerSecond);

   // The portable part, public so that it can be checked against known processors.
   /// Bits 8-11 of the signature.
   U32 familyOf(U32 signature);
   /// Bits 4-7 of the signature.
   U32 modelOf(U32 signature);
   /// Name and property bits of an identified processor.
   void describe(const Identification& id, Info& out);
   /// Clock in MHz from counted cycles per second, low 16 bits kept.
   U32 timedSpeed(F64 cyclesPerSecond);
   /// The nearest multiple of 50 or of 66 2/3 to a timed speed (a tie goes to 66 2/3; 666 becomes 667).
   U32 roundSpeed(U32 timed);
   /// Prints the speed lines for `name` and returns the speed to record (200 when timed is 0).
   U32 reportSpeed(const char* name, U32 timed);
}
