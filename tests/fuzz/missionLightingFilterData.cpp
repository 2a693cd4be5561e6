// Fuzz target of the mission lighting filter's datablock and ghost update.
//
// Input: a datablock body, then update bodies, as a server sends them. The filter values are taken
// as sent, numbers or not; filtering a light gives colours within 0..1, and the turn is never endless
// (the place is taken as sent).
#include <cmath>

#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "game/missionLightingFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > BitStream::MaxPacketDataSize)
      return 0;
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   vgMissionLightingFilterData block;
   block.unpackData(&stream);
   ColorF color(0.9f, 0.6f, 0.3f, 1), ambient(0.2f, 0.2f, 0.3f, 1);
   vgMissionLightingFilter::applyFilter(block, color, ambient);
   for (F32 v : { color.red, color.green, color.blue, ambient.red, ambient.green, ambient.blue })
      if (!(v >= 0.0f && v <= 1.0f))
         FuzzSupport::fail("a filtered colour outside 0..1");

   vgMissionLightingFilter filter;
   for (U32 updates = 0; updates < 4 && stream.isValid() && stream.getCurPos() < S32(size) * 8; updates++)
      filter.unpackUpdate(nullptr, &stream);
   if (FuzzSupport::endlessTurn(filter.getTransform()))
      FuzzSupport::fail("an endless turn");
   return 0;
}
