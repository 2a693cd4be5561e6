// Processor detection: the processor's name, its instruction-set extensions and its clock, and the report.
#include "platform/platformCPUInfo.h"

#include <cstdlib>
#include <strings.h>

#include "platform/conOutput.h"

namespace Processor
{

namespace
{
   const char* const UnknownName = "Unknown x86 Compatible";

   // Identification feature bits (leaf 1, register d; bit 31 from extended leaf 0x80000001).
   constexpr U32 FeatureFPU   = BIT(0);
   constexpr U32 FeatureTSC   = BIT(4);
   constexpr U32 FeatureMMX   = BIT(23);
   constexpr U32 FeatureSSE   = BIT(25);
   constexpr U32 Feature3DNow = BIT(31);

   // The names are string literals, so a copied name pointer stays valid for the whole run.
   Info sInfo = { UnknownName, 0, PropC };
   Identification sIdentification;

   const char* nameIntel(U32 family, U32 model)
   {
      switch (family)
      {
         case 4:
            return "Intel 486 class";
         case 5:
            if (model >= 1 && model <= 3)
               return "Intel Pentium";
            if (model == 4)
               return "Intel Pentium MMX";
            return "Intel (unknown, Pentium family)";
         case 6:
            switch (model)
            {
               case 1: return "Intel Pentium Pro";
               case 3:
               case 5: return "Intel Pentium II";
               case 6: return "Intel Pentium Celeron";
               case 7:
               case 8:
               case 10:
               case 11: return "Intel Pentium III";
               default: return "Intel (unknown, Pentium Pro/II/III family)";
            }
         case 15:
            return "Intel Pentium 4";
         default:
            return "Intel (unknown)";
      }
   }

   const char* nameAMD(U32 family, U32 model)
   {
      if (family == 5)
      {
         // The bounds are tested in rising order, so each test only sees the models above the
         // previous one: 4 to 7 are K6, 9 and up K6-3.
         if (model <= 3)
            return "AMD K5";
         if (model <= 7)
            return "AMD K6";
         if (model == 8)
            return "AMD K6-2";
         return "AMD K6-3";
      }
      if (family == 6)
         return "AMD Athlon";
      return "AMD (unknown)";
   }

   // Takes family and model together, still in their signature positions: 0x540 is family 5, model
   // 4.
   const char* nameCyrix(U32 familyModel)
   {
      switch (familyModel)
      {
         case 0x440: return "Cyrix Media GX";
         case 0x520: return "Cyrix 6x86";
         case 0x540: return "Cyrix GXm";
         case 0x600: return "Cyrix 6x86mx/MII";
         default:    return "Cyrix (unknown)";
      }
   }
}

const Info& getInfo()
{
   return sInfo;
}

U32 familyOf(U32 signature)
{
   // For signature 0x670 this gives family 6 and modelOf() gives 7, which nameIntel() turns into
   // "Intel Pentium III".
   return (signature >> 8) & 0xF;
}

U32 modelOf(U32 signature)
{
   return (signature >> 4) & 0xF;
}

void describe(const Identification& id, Info& out)
{
   // Name and properties are set even when nothing was identified; speedMHz is left to init().
   out.name = UnknownName;
   out.properties = PropC;
   if (!id.present)
      return;

   const U32 features = id.features;
   // These three bits count for every vendor. SSE is taken over only for Intel and AMD and 3DNow
   // only for AMD, so other vendors never get those properties, even with the feature bit set.
   if (features & FeatureFPU)
      out.properties |= PropFPU;
   if (features & FeatureTSC)
      out.properties |= PropRDTSC;
   if (features & FeatureMMX)
      out.properties |= PropMMX;

   const U32 family = familyOf(id.signature);
   const U32 model = modelOf(id.signature);
   if (strcasecmp(id.vendor, "GenuineIntel") == 0)
   {
      if (features & FeatureSSE)
         out.properties |= PropSSE;
      out.name = nameIntel(family, model);
   }
   else if (strcasecmp(id.vendor, "AuthenticAMD") == 0)
   {
      if (features & Feature3DNow)
         out.properties |= Prop3DNow;
      if (features & FeatureSSE)
         out.properties |= PropSSE;
      out.name = nameAMD(family, model);
   }
   else if (strcasecmp(id.vendor, "CyrixInstead") == 0)
      out.name = nameCyrix(id.signature & 0xFF0);
}

U32 timedSpeed(F64 cyclesPerSecond)
{
   // Written as a negated comparison so that NaN is refused along with zero and negative values.
   // The upper limit also keeps infinity away from the integer conversion below.
   if (!(cyclesPerSecond > 0.0) || cyclesPerSecond > 1e12)
      return 0;
   // The factors scale to MHz and add 0.1 percent, and 0.5 rounds to nearest: 2,400,000,000 cycles
   // give 2402.4, stored as 2402.
   return U32(U64(cyclesPerSecond * 1001.0 * 0.001 * 0.000001 + 0.5) & 0xFFFF);
}

U32 roundSpeed(U32 timed)
{
   const S32 t = S32(timed & 0xFFFF);
   // Steps of 66 2/3 are steps of 200 in 3 * t, which keeps the rounding in integers. For t = 733,
   // 2199 + 100 falls to 2200, and a third of that is 733; the nearest multiple of 50 is 750, so
   // 733 wins.
   const S32 a = ((3 * t + 100) / 200) * 200 / 3;
   const S32 b = ((t + 25) / 50) * 50;
   const S32 speed = std::abs(b - t) < std::abs(a - t) ? b : a;
   // The division by 3 truncates 2000 / 3 to 666; only this result is raised, so a timed 668 is
   // reported as 667.
   return speed == 666 ? 667 : U32(speed);
}

U32 reportSpeed(const char* name, U32 timed)
{
   // Zero stands for a clock that was not measured or was refused by timedSpeed(). The report says
   // unknown, yet 200 is what gets recorded.
   if (timed == 0)
   {
      Con::printf("   %s, (Unknown) Mhz", name);
      return 200;
   }
   const U32 speed = roundSpeed(timed);
   if (speed >= 1000)
      Con::printf("   %s, ~%.2f Ghz", name, speed * 0.001);
   else
      Con::printf("   %s, ~%d Mhz", name, S32(speed));
   // The raw timing is added only when rounding changed it: 2402 becomes 2400 and prints both
   // lines, while 733 prints one.
   if (speed != timed)
   {
      if (timed >= 1000)
         Con::printf("     (timed at roughly %.2f Ghz)", timed * 0.001);
      else
         Con::printf("     (timed at roughly %d Mhz)", S32(timed));
   }
   return speed;
}

void init()
{
   Con::printf("Processor Init:");
   // Both records start afresh, so a repeated init() keeps nothing from the previous run.
   sInfo = { UnknownName, 0, PropC };
   sIdentification = Identification();
   // The result can be ignored because describe() checks the present flag itself.
   identify(sIdentification);
   describe(sIdentification, sInfo);

   const U32 needed = PropRDTSC | PropFPU;
   F64 cyclesPerSecond = 0.0;
   // The property test comes first, so the counter is not measured unless both the time-stamp
   // counter and the FPU were reported. Failing either step takes the same path as an unknown
   // speed.
   if ((sInfo.properties & needed) == needed && measureCyclesPerSecond(cyclesPerSecond))
      sInfo.speedMHz = reportSpeed(sInfo.name, timedSpeed(cyclesPerSecond));
   else
      sInfo.speedMHz = reportSpeed(sInfo.name, 0);

   if (sInfo.properties & PropFPU)
      Con::printf("   FPU detected");
   if (sInfo.properties & PropMMX)
      Con::printf("   MMX detected");
   if (sInfo.properties & Prop3DNow)
      Con::printf("   3DNow detected");
   if (sInfo.properties & PropSSE)
      Con::printf("   SSE detected");
   Con::printf("%s", "");
}

}
