// Fuzz target of the audio description's wire form: every value arrives corrected into its range.
#include <limits>

#include "audioDataBlockFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   using namespace AudioDataBlockFuzz;
   AudioDescription block;
   unpack(block, data, size);
   const AudioSourceDescription& d = block.mDescription;
   inRange(d.volume, 0, 1, "volume");
   if (d.type < 0 || d.type > 31)
      FuzzSupport::fail("a channel out of range");
   if (d.loopCount < -1 || d.minLoopGap < 0 || d.maxLoopGap < d.minLoopGap)
      FuzzSupport::fail("loop settings out of range");
   if (d.is3D)
   {
      // The program's rule: any finite distance, none below 0.
      inRange(d.referenceDistance, 0, std::numeric_limits<F32>::max(), "reference distance");
      // The program moves a maximum at or inside the reference just beyond it, which at the
      // largest references rounds back to the reference itself; its fall-off takes that.
      if (!(d.maxDistance >= d.referenceDistance))
         FuzzSupport::fail("a maximum distance inside the reference");
      inRange(F32(d.coneInsideAngle), 0, 360, "cone inside angle");
      inRange(F32(d.coneOutsideAngle), F32(d.coneInsideAngle), 360, "cone outside angle");
      inRange(d.environmentLevel, 0, 1, "environment level");
      inRange(d.coneVector.len(), 0.99f, 1.01f, "cone vector length");
   }
   return 0;
}
