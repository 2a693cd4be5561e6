// Fuzz target of the terraformer's image reading: any PNG, or any bitmap of any size and format, loads into a register of values 0..0.996 or is refused.
#include <memory>

#include "core/memStream.h"
#include "dgl/gBitmap.h"
#include "editor/terraformer.h"
#include "fuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size < 5 || size > 0x40000)
      return 0;
   static Terraformer* former = nullptr;
   if (!former)
   {
      former = new Terraformer;
      former->setTerrainInfo(16, 8, 100, 300, 0);
   }

   // First byte even: the rest is a PNG file. Odd: a bitmap of the width, height and format the next
   // three bytes give, its pixels from what follows.
   std::unique_ptr<GBitmap> bitmap(new GBitmap);
   if ((data[0] & 1) == 0)
   {
      MemStream stream(U32(size - 1), const_cast<uint8_t*>(data + 1));
      if (!bitmap->readPNG(stream))
         return 0;
   }
   else
   {
      const U32 width = 1 + data[1] % 40, height = 1 + data[2] % 40;
      const BitmapFormat format = BitmapFormat(data[3] % 8);
      if (format == Palettized)
         return 0;
      bitmap->allocateBitmap(width, height, false, format);
      U8* bits = bitmap->getWritableBits();
      const size_t bytes = size_t(width) * height * bitmap->getBytesPerPixel();
      for (size_t i = 0; i < bytes; i++)
         bits[i] = data[4 + i % (size - 4)];
   }
   if (!former->loadGreyscaleBitmap(0, bitmap.get(), "fuzz"))
      return 0;
   if (bitmap->getWidth() < 16 || bitmap->getHeight() < 16 || bitmap->getBytesPerPixel() < 3)
      FuzzSupport::fail("a bitmap too small or of too few channels was accepted");
   for (F32 v : former->getRegister(0)->data)
      if (!(v >= 0.0f && v < 1.0f))
         FuzzSupport::fail("a loaded value outside 0..0.996");
   return 0;
}
