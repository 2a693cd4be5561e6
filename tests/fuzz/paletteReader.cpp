// Fuzz target of the palette readers: the own stream form and the RIFF "PAL " form over the same bytes.
#include "core/memStream.h"
#include "dgl/gPalette.h"
#include "fuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initCore();
   if (size > 0x10000)
      return 0;
   GPalette own, riff;
   MemStream ownStream(U32(size), const_cast<uint8_t*>(data), true, false);
   const bool ownRead = own.read(ownStream);
   if (ownRead && ownStream.getPosition() != GPalette::StreamSize)
      FuzzSupport::fail("the own form read other than 1032 bytes");
   MemStream riffStream(U32(size), const_cast<uint8_t*>(data), true, false);
   if (riff.readRIFF(riffStream))
      for (const ColorI& color : riff.colors)
         if (color.alpha != 0)
            FuzzSupport::fail("a RIFF palette kept an alpha");
   return 0;
}
