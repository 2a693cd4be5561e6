// Textures painted for the building materials a map names (brick, plaster, wood, roof tiles,
// stone), so that a compiled building reads as built of them without hand-made art.
#pragma once

class GBitmap;

namespace MaterialTextures
{
   /// Paints the material `name` over the whole of `bitmap` (square, RGB, any side), tiling at its
   /// edges, its colours times `shade`; false, leaving the bitmap alone, for a name that is none of
   /// the known materials.
   bool paint(const char* name, GBitmap& bitmap, float shade = 1.0f);
}
