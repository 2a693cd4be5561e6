// Fuzz target of sequence files (".dsq") imported into a small shape with the demo windmill's
// node names: refused files leave the shape valid and unchanged; an imported shape passes its
// index checks and writes and reads back whole.
#include <vector>

#include "core/memStream.h"
#include "fuzzSupport.h"
#include "ts/tsMaterialList.h"
#include "ts/tsShape.h"
#include "ts/tsShapeBuilder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > (1u << 20))
      return 0;
   TSShapeBuilder builder;
   const S32 root = builder.addNode("root", -1, Point3F(0, 0, 0));
   const S32 tower = builder.addNode("tower", root, Point3F(0, 0, 0));
   builder.addNode("hub", tower, Point3F(0, 0, 5));
   builder.addNode("hub", tower, Point3F(0, 0, 6));
   builder.addObject("sails", 2, 0);
   builder.addSubshape();
   TSShape* shape = builder.build(new TSMaterialList);

   MemStream stream(U32(size), const_cast<uint8_t*>(data), true, false);
   const bool imported = shape->importSequences(stream);
   if (!shape->validate())
      FuzzSupport::fail("a shape fails its index checks after an import");
   if (!imported && !shape->sequences.empty())
      FuzzSupport::fail("a refused import left sequences behind");
   if (imported)
   {
      std::vector<U8> buffer(16u << 20);
      MemStream out(U32(buffer.size()), buffer.data());
      if (!shape->write(out))
         FuzzSupport::fail("a shape with imported sequences could not be written");
      MemStream in(out.getPosition(), buffer.data(), true, false);
      TSShape* back = TSShape::constructFromStream(&in);
      if (!back || back->sequences.size() != shape->sequences.size())
         FuzzSupport::fail("a shape with imported sequences does not read back");
      delete back;
   }
   delete shape;
   return 0;
}
