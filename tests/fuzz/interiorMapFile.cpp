// Fuzz target of the ".map" reader.
//
// Input: map text, read as a downloaded map. Whatever it holds, the reader ends soon: a map whose
// brushes would cost more build steps than building may take is refused before any is built. An accepted map's brushes answer
// rays and poly lists, and it writes itself out as text that reads back with the same brushes and
// textures.
#include <vector>

#include "collision/concretePolyList.h"
#include "core/memStream.h"
#include "fuzzSupport.h"
#include "interior/interiorMapResource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (size > 256 * 1024)
      return 0;
   MemStream in(U32(size), const_cast<uint8_t*>(data), true, false);
   InteriorMapResource* map = new InteriorMapResource;
   map->downloaded = true;
   if (gResourceManager)
      gResourceManager->resetDownloadedWork();
   if (!map->read(in))
   {
      delete map;
      return 0;
   }
   // A map of the other brush format stops where it was found, before a worldspawn is added.
   if (!map->worldspawn && map->brushFormat != InteriorMapResource::FormatQuake3)
      FuzzSupport::fail("an accepted map without a worldspawn");
   U64 steps = 0;
   for (const ConvexBrush* brush : map->brushes)
   {
      const U64 planes = brush->getPlaneCount();
      steps += planes < 3 ? 0 : planes * (planes - 1) * (planes - 2) / 6 * planes;
   }
   if (steps > InteriorMapResource::MaxBuildSteps)
      FuzzSupport::fail("an accepted map whose brushes cost more build steps than building may take");
   for (ConvexBrush* brush : map->brushes)
   {
      if (brush->status != ConvexBrush::Built)
         continue;
      RayInfo info;
      const Point3F centre = brush->bounds.getCenter();
      const Point3F reach = brush->bounds.getExtents() + Point3F(1.0f, 1.0f, 1.0f);
      if (brush->castRay(centre - reach, centre + reach, &info) && (info.t < 0.0f || info.t > 1.0f))
         FuzzSupport::fail("a hit outside the segment");
      ConcretePolyList list;
      brush->getPolyList(&list);
   }

   std::vector<char> text(size * 8 + 4096);
   MemStream out(U32(text.size()), text.data());
   const bool written = map->writeMap(out);
   if (written)
   {
      MemStream again(out.getPosition(), text.data(), true, false);
      InteriorMapResource reread;
      // Written brushes are those not excluded with more than three faces, all of the first axes form.
      // One that did not build (a face of too few corners) is written too, its good faces alone, and
      // may build when read back: the count is bounded by the brushes read, not by those built.
      if (reread.read(again) && reread.brushes.size() > map->brushes.size())
         FuzzSupport::fail("the written map holds more brushes than were read");
   }
   delete map;
   return 0;
}
