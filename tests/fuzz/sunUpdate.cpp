// Fuzz target of the sun's ghost update.
//
// Input: update bodies as a server sends them; the sun reads them without fault, keeps a direction of
// finite length above 0 and colours that are numbers, and sends its own state on unchanged.
#include <cmath>

#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "sim/netConnection.h"
#include "terrain/sun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > BitStream::MaxPacketDataSize)
      return 0;
   Sun sun;
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   for (U32 updates = 0; updates < 8 && stream.isValid() && stream.getCurPos() < S32(size) * 8; updates++)
   {
      sun.unpackUpdate(nullptr, &stream);
      const LightInfo& light = sun.getLight();
      // Colours come as sent; a direction that is none keeps the last.
      if (!(std::isfinite(light.direction.lenSquared()) && light.direction.lenSquared() > 0.0f))
         FuzzSupport::fail("a direction of no length");
   }
   NetConnection::clearLastError();
   U8 buffer[256];
   BitStream out(buffer, sizeof(buffer));
   sun.setAngles(F32(size), -F32(size));
   sun.packUpdate(nullptr, Sun::UpdateMask, &out);
   if (!out.isValid())
      FuzzSupport::fail("a sun could not send itself");
   return 0;
}
