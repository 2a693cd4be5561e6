// Fuzz target of the floor-plan reader: an accepted file writes back to the same bytes but for
// the fill words.
#include <algorithm>
#include <vector>

#include "core/memStream.h"
#include "fuzzSupport.h"
#include "interior/floorPlanRes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > (1u << 22))
      return 0;
   MemStream in(U32(size), const_cast<uint8_t*>(data), true, false);
   FloorPlanResource* plan = FloorPlanResource::create(in);
   if (!plan)
      return 0;
   std::vector<U8> bytes(size + 16);
   MemStream out(U32(bytes.size()), bytes.data());
   if (!plan->write(out))
      FuzzSupport::fail("an accepted floor plan could not be written");
   const U32 written = out.getPosition();
   if (written > size || !std::equal(bytes.begin() + 16, bytes.begin() + written, data + 16))
      FuzzSupport::fail("a floor plan did not write back the same");
   delete plan;
   return 0;
}
