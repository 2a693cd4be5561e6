// Fuzz target of ".ifl" files (the frame lists of animated materials): every line gives at most
// one frame, frame names are plain and short (empty for a name that is only an extension), and
// frame end times never fall.
#include <cstring>

#include "core/memStream.h"
#include "fuzzSupport.h"
#include "ts/tsMaterialList.h"
#include "ts/tsShape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > (1u << 20))
      return 0;
   TSShape shape;
   shape.materialList = new TSMaterialList;
   shape.materialList->push("water.ifl", TSMaterialList::MatIflMaterial);
   TSShape::IflMaterial ifl{ 0, 0, 1, 0, 0 };
   MemStream stream(U32(size), const_cast<uint8_t*>(data), true, false);
   shape.readIflFile(stream, ifl, "fuzz.ifl");

   U32 lines = 1;
   for (size_t i = 0; i < size; i++)
      lines += data[i] == '\n' ? 1 : 0;
   if (U32(ifl.frameCount) != shape.iflFrameTimes.size() || U32(ifl.frameCount) > lines ||
       shape.materialList->size() != U32(1 + ifl.frameCount))
      FuzzSupport::fail("frames and frame times disagree");
   for (S32 f = 0; f < ifl.frameCount; f++)
   {
      const char* name = shape.materialList->getMaterialName(1 + f);
      // A line naming only an extension gives a frame with an empty name.
      if (!name || std::strlen(name) > 512 || std::strpbrk(name, ". \t\r\n"))
         FuzzSupport::fail("a frame has no name, or one too long or keeping its extension");
      // Past float precision a frame's end time may equal the one before it.
      if (f ? shape.iflFrameTimes[f] < shape.iflFrameTimes[f - 1] : shape.iflFrameTimes[f] <= 0.0f)
         FuzzSupport::fail("frame end times fall");
   }
   return 0;
}
