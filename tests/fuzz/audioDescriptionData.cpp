// Fuzz target of the audio description's wire form: whatever arrives, the corrections leave every
// value where they promise to put it, and no further (a value they leave alone may stay as it came).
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
   if (d.loopCount < -1)
      FuzzSupport::fail("a loop count below -1");
   // The maximum is raised to the minimum before a minimum below 1 becomes 0, so only a minimum that
   // was kept holds the maximum at or above it: a negative one leaves the maximum where it was.
   if (d.minLoopGap < 0 || (d.minLoopGap > 0 && d.maxLoopGap < d.minLoopGap))
      FuzzSupport::fail("loop gaps out of order");
   if (d.is3D)
   {
      if (d.referenceDistance < 0)
         FuzzSupport::fail("a reference distance below 0");
      // A maximum not beyond the reference moves just beyond it, which at the largest references
      // rounds back to the reference itself.
      if (d.maxDistance < d.referenceDistance)
         FuzzSupport::fail("a maximum distance inside the reference");
      inRange(F32(d.coneInsideAngle), 0, 360, "cone inside angle");
      inRange(F32(d.coneOutsideAngle), F32(d.coneInsideAngle), 360, "cone outside angle");
      if (d.coneOutsideVolume < 0 || d.coneOutsideVolume > 1)
         FuzzSupport::fail("cone outside volume");
      if (d.environmentLevel < 0 || d.environmentLevel > 1)
         FuzzSupport::fail("environment level");
      inRange(d.coneVector.len(), 0.99f, 1.01f, "cone vector length");
   }
   return 0;
}
