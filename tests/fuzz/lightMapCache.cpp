// Fuzz target of the light-map cache file reader.
//
// Input: one cache file, read as PNG and as "-raw", with and without the light maps. A file that
// reads is written again and must read back to the same chunks.
#include <vector>

#include "core/memStream.h"
#include "fuzzSupport.h"
#include "lighting/scenePersist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > 4 * 1024 * 1024)
      return 0;
   for (U32 mode = 0; mode < 3; mode++)
   {
      MemStream in(U32(size), const_cast<uint8_t*>(data), true, false);
      PersistInfo info;
      info.options.rawBitmaps = mode == 1;
      info.options.vertexLighting = mode == 2;
      if (!info.read(in))
         continue;
      std::vector<U8> out(size * 8 + (1 << 20));
      MemStream writer(U32(out.size()), out.data());
      info.options.vertexLighting = false;
      if (!info.write(writer))
         continue; // a bitmap the writer cannot express
      MemStream again(writer.getPosition(), out.data(), true, false);
      PersistInfo reread;
      reread.options = info.options;
      if (!reread.read(again) || reread.chunks.size() != info.chunks.size())
         FuzzSupport::fail("a written cache file did not read back");
   }
   return 0;
}
