// Fuzz target of the ".dts" reader (the three-part layout of versions 19-25 and the sequential
// layout of older files): damaged files fail cleanly; an accepted shape passes its index checks,
// answers its queries, and writes itself as version 25 that reads back to the same bytes.
#include <vector>

#include "core/memStream.h"
#include "fuzzSupport.h"
#include "ts/tsShape.h"

namespace
{
   /// The version-25 bytes; a shape never writes more than eight times the file it came from
   /// (older layouts grow by their normal codes and scale tables).
   std::vector<U8> written(const TSShape& shape, size_t inputSize)
   {
      std::vector<U8> buffer(inputSize * 8 + (1u << 16));
      MemStream out(U32(buffer.size()), buffer.data());
      if (!shape.write(out))
         FuzzSupport::fail("an accepted shape could not be written");
      buffer.resize(out.getPosition());
      return buffer;
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > (4u << 20))
      return 0;
   MemStream stream(U32(size), const_cast<uint8_t*>(data), true, false);
   TSShape* shape = TSShape::constructFromStream(&stream);
   if (!shape)
      return 0;
   if (!shape->validate())
      FuzzSupport::fail("an accepted shape fails its index checks");
   for (S32 d = -1; d < shape->details.count; d++)
   {
      Box3F box;
      shape->computeBounds(d, box);
   }
   if (shape->details.count > 0 && shape->meshes.count < 64)
      shape->getAccelerator(0);

   std::vector<U8> bytes = written(*shape, size);
   MemStream again(U32(bytes.size()), bytes.data(), true, false);
   TSShape* back = TSShape::constructFromStream(&again);
   if (!back)
      FuzzSupport::fail("a written shape does not read back");
   if (written(*back, bytes.size()) != bytes)
      FuzzSupport::fail("a shape read back writes different bytes");
   delete back;
   delete shape;
   return 0;
}
