// Fuzz target of the sun's ghost update.
//
// Input: update bodies as a server sends them; the sun reads them without fault and sends its own
// state on unchanged.
#include "core/bitStream.h"
#include "fuzzSupport.h"
#include "terrain/sun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > BitStream::MaxPacketDataSize)
      return 0;
   Sun sun;
   BitStream stream(const_cast<uint8_t*>(data), S32(size));
   for (U32 updates = 0; updates < 8 && stream.isValid() && stream.getCurPos() < S32(size) * 8; updates++)
      sun.unpackUpdate(nullptr, &stream);
   U8 buffer[256];
   BitStream out(buffer, sizeof(buffer));
   sun.setAngles(F32(size), -F32(size));
   sun.packUpdate(nullptr, Sun::UpdateMask, &out);
   if (!out.isValid())
      FuzzSupport::fail("a sun could not send itself");
   return 0;
}
