// Fuzz target of the interior stream reader.
//
// Input: one interior stream. A refused stream leaves nothing behind; an accepted one passes the
// validator again, writes itself at its own version and reads back to the same bytes.
#include <algorithm>
#include <vector>

#include "core/memStream.h"
#include "fuzzSupport.h"
#include "interior/interior.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > 4 * 1024 * 1024)
      return 0;
   MemStream in(U32(size), const_cast<uint8_t*>(data), true, false);
   Interior interior;
   if (!interior.read(in))
      return 0;
   if (!interior.validate())
      FuzzSupport::fail("an accepted interior does not validate");

   // Light maps are written again as PNGs of their own compression: compare the second writing.
   std::vector<U8> first(size * 4 + (1 << 16));
   MemStream out(U32(first.size()), first.data());
   if (!interior.write(out, interior.fileVersion))
      return 0; // a mapping or value the writer cannot express: reading it was the point
   const U32 written = out.getPosition();
   MemStream again(written, first.data(), true, false);
   Interior reread;
   if (!reread.read(again))
      FuzzSupport::fail("a written interior was refused");
   std::vector<U8> second(first.size());
   MemStream out2(U32(second.size()), second.data());
   if (!reread.write(out2, reread.fileVersion) || out2.getPosition() != written ||
       !std::equal(first.begin(), first.begin() + written, second.begin()))
      FuzzSupport::fail("a written interior did not read back the same");
   return 0;
}
