// Fuzz target of the shape material list: the first byte picks the shape version the list is read
// as, the rest is the list. Refused lists fail cleanly; an accepted list has every array as long
// as its names with every map inside the list, and writes and reads back as version 25.
#include <vector>

#include "core/memStream.h"
#include "fuzzSupport.h"
#include "ts/tsMaterialList.h"
#include "ts/tsShape.h"

namespace
{
   bool wellFormed(const TSMaterialList& list)
   {
      const U32 n = list.size();
      if (list.materialFlags.size() != n || list.reflectanceMaps.size() != n || list.bumpMaps.size() != n ||
          list.detailMaps.size() != n || list.lightMaps.size() != n || list.detailScales.size() != n ||
          list.reflectionAmounts.size() != n)
         return false;
      for (U32 i = 0; i < n; i++)
         for (const Vector<S32>* maps : { &list.reflectanceMaps, &list.bumpMaps, &list.detailMaps, &list.lightMaps })
            if ((*maps)[i] < -1 || (*maps)[i] >= S32(n))
               return false;
      return true;
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size < 1 || size > (1u << 20))
      return 0;
   TSShape::readVersion = data[0] % (TSShape::currentVersion + 1);
   MemStream stream(U32(size - 1), const_cast<uint8_t*>(data + 1), true, false);
   TSMaterialList list;
   if (!list.read(stream))
      return 0;
   if (!wellFormed(list))
      FuzzSupport::fail("an accepted list has arrays of the wrong length or maps outside it");

   std::vector<U8> buffer(size_t(list.size()) * 290 + 16);
   MemStream out(U32(buffer.size()), buffer.data());
   if (!list.write(out))
      FuzzSupport::fail("an accepted list could not be written");
   TSShape::readVersion = TSShape::currentVersion;
   MemStream in(out.getPosition(), buffer.data(), true, false);
   TSMaterialList back;
   if (!back.read(in) || back.size() != list.size() || !wellFormed(back))
      FuzzSupport::fail("a written list does not read back");
   for (U32 i = 0; i < list.size(); i++)
      if (back.getFlags(i) != list.getFlags(i) || back.detailMaps[i] != list.detailMaps[i])
         FuzzSupport::fail("a written list reads back different");
   return 0;
}
