// Fuzz target of the ".dif" reader.
//
// Input: an interior file. A refused file leaves nothing behind; an accepted one writes itself
// out and reads back.
#include <vector>

#include "core/memStream.h"
#include "fuzzSupport.h"
#include "interior/interiorRes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > 8 * 1024 * 1024)
      return 0;
   MemStream in(U32(size), const_cast<uint8_t*>(data), true, false);
   ResourceInstance* file = createInteriorResource(&in);
   if (!file)
      return 0;
   std::vector<U8> bytes(size * 4 + (1 << 16));
   MemStream out(U32(bytes.size()), bytes.data());
   // Older streams are written at the newest version, which may not express what they hold.
   if (static_cast<InteriorResource*>(file)->write(out))
   {
      MemStream again(out.getPosition(), bytes.data(), true, false);
      ResourceInstance* reread = createInteriorResource(&again);
      if (!reread)
         FuzzSupport::fail("a written interior file was refused");
      delete reread;
   }
   delete file;
   return 0;
}
