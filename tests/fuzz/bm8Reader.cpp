// Fuzz target of the .bm8 palettised bitmap stream reader: a damaged file fails cleanly, an accepted one is whole.
#include "bitmapFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   return BitmapFuzz::run(data, size, &GBitmap::readBM8);
}
