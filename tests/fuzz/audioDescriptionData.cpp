// Fuzz target of the audio description's wire form: whatever arrives is held as it came (distances
// and the level numbers or not); the fields keep the ranges of their codings.
#include "audioDataBlockFuzz.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   using namespace AudioDataBlockFuzz;
   AudioDescription block;
   unpack(block, data, size);
   const AudioSourceDescription& d = block.mDescription;
   inRange(d.volume, 0, 1, "volume");
   if (d.type < 0 || d.type > 7)
      FuzzSupport::fail("a channel outside its 3 bits");
   if (d.is3D)
   {
      inRange(F32(d.coneInsideAngle), 0, 511, "cone inside angle");
      inRange(F32(d.coneOutsideAngle), 0, 511, "cone outside angle");
      inRange(d.coneOutsideVolume, 0, 1, "cone outside volume");
      inRange(d.coneVector.len(), 0.99f, 1.01f, "cone vector length");
   }
   return 0;
}
