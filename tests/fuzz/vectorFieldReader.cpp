// Fuzz target of the vector-field file reader: any input is refused or read whole, and what is read saves back to the same bytes.
#include <cstring>
#include <vector>

#include "core/memStream.h"
#include "dgl/vectorField.h"
#include "fuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initCore();
   if (size > 0x100000)
      return 0;
   VectorField field;
   MemStream stream(U32(size), const_cast<uint8_t*>(data), true, false);
   if (!field.loadField(stream))
   {
      if (field.hasArrays())
         FuzzSupport::fail("a refused file left arrays behind");
      return 0;
   }
   const U32 used = stream.getPosition();
   if (used != 8 + 8 * U32(field.getPointCount()))
      FuzzSupport::fail("the reader took other than the header and the vectors");
   std::vector<uint8_t> written(used);
   MemStream out(used, written.data());
   if (!field.saveField(out) || std::memcmp(written.data(), data, used) != 0)
      FuzzSupport::fail("a read field does not save back to its bytes");
   return 0;
}
