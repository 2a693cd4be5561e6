#include "materialTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dgl/gBitmap.h"

namespace
{
   struct Rgb
   {
      F32 r, g, b;
   };

   Rgb mix(const Rgb& a, const Rgb& b, F32 t)
   {
      return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t };
   }

   Rgb scale(const Rgb& c, F32 k)
   {
      return { c.r * k, c.g * k, c.b * k };
   }

   /// A repeatable hash in 0..1.
   F32 hash(U32 x, U32 y, U32 seed)
   {
      U32 h = x * 374761393u + y * 668265263u + seed * 2246822519u;
      h = (h ^ (h >> 13)) * 1274126177u;
      return F32((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
   }

   /// Value noise with `cells` cells across a texture of `side` texels, wrapping at its edges.
   F32 noise(F32 x, F32 y, U32 side, U32 cells, U32 seed)
   {
      const F32 u = x * F32(cells) / F32(side), v = y * F32(cells) / F32(side);
      const S32 x0 = S32(std::floor(u)), y0 = S32(std::floor(v));
      const F32 fx = u - F32(x0), fy = v - F32(y0);
      auto at = [&](S32 ix, S32 iy) { return hash(U32(ix) % cells, U32(iy) % cells, seed); };
      const F32 sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
      const F32 a = at(x0, y0) + sx * (at(x0 + 1, y0) - at(x0, y0));
      const F32 b = at(x0, y0 + 1) + sx * (at(x0 + 1, y0 + 1) - at(x0, y0 + 1));
      return a + sy * (b - a);
   }

   /// A texel's place on the texture, in 0..1 across it, with the side for noise and hashing.
   struct Texel
   {
      U32 x, y, side;
      F32 u() const { return (F32(x) + 0.5f) / F32(side); }
      F32 v() const { return (F32(y) + 0.5f) / F32(side); }
      F32 grain(U32 seed) const { return hash(x, y, seed) - 0.5f; }
      F32 cloud(U32 cells, U32 seed) const { return noise(F32(x), F32(y), side, cells, seed); }
   };

   /// Running bond: 8 courses of 4 bricks, each course shifted half a brick, in mortar joints.
   Rgb brick(const Texel& t)
   {
      constexpr U32 Courses = 8, PerCourse = 4;
      const F32 row = t.v() * Courses;
      const U32 course = U32(row);
      const F32 along = t.u() * PerCourse + (course % 2 ? 0.5f : 0.0f);
      const U32 brickIndex = U32(along) % PerCourse;
      const F32 joint = 0.09f;
      const F32 inRow = row - std::floor(row), inBrick = along - std::floor(along);
      if (inRow < joint || inBrick < joint * 0.5f)
         return scale(Rgb{ 178, 170, 156 }, 0.9f + 0.2f * t.grain(11));
      const F32 tone = hash(brickIndex, course, 12);
      Rgb c = mix(Rgb{ 150, 64, 44 }, Rgb{ 182, 98, 66 }, tone);
      if (hash(brickIndex, course, 13) > 0.85f)
         c = mix(c, Rgb{ 96, 50, 40 }, 0.5f);
      // The lower edge of each brick in its own shade, so the joints read as set back.
      const F32 shade = inRow > 0.92f ? 0.85f : 1.0f;
      return scale(c, shade * (0.9f + 0.2f * t.cloud(32, 14) + 0.12f * t.grain(15)));
   }

   /// Lime plaster: warm off-white with slow blotches and fine grain.
   Rgb plaster(const Texel& t)
   {
      const Rgb c = mix(Rgb{ 206, 196, 176 }, Rgb{ 232, 224, 206 }, t.cloud(4, 21) * 0.6f + t.cloud(16, 22) * 0.4f);
      return scale(c, 1.0f + 0.06f * t.grain(23));
   }

   /// Floorboards along the texture's u: 4 boards across, each of its own tone, with grain lines,
   /// dark gaps between the boards and staggered butt joints.
   Rgb wood(const Texel& t)
   {
      constexpr U32 Boards = 4;
      const F32 across = t.v() * Boards;
      const U32 board = U32(across);
      const F32 inBoard = across - std::floor(across);
      const F32 jointAt = hash(board, 0, 31);
      F32 along = t.u() - jointAt;
      along -= std::floor(along);
      if (inBoard < 0.05f || along < 0.008f)
         return Rgb{ 58, 38, 24 };
      const Rgb c = mix(Rgb{ 120, 80, 48 }, Rgb{ 164, 116, 70 }, hash(board, 1, 32));
      const F32 warp = noise(F32(t.x), F32(t.y), t.side, 8, 33) * 0.6f;
      const F32 lines = 0.5f + 0.5f * std::sin((inBoard * 9.0f + warp * 4.0f + F32(board)) * 6.2831853f);
      return scale(c, 0.84f + 0.16f * lines + 0.08f * t.grain(34));
   }

   /// Clay roof tiles in 8 rows, each tile rounded at its lower edge and shadowed under the row
   /// above; the rows are offset by half a tile.
   Rgb roofTiles(const Texel& t)
   {
      constexpr U32 Rows = 8, PerRow = 6;
      const F32 rowAt = t.v() * Rows;
      const U32 row = U32(rowAt);
      const F32 inRow = rowAt - std::floor(rowAt);
      const F32 along = t.u() * PerRow + (row % 2 ? 0.5f : 0.0f);
      const U32 tile = U32(along) % PerRow;
      const F32 inTile = along - std::floor(along);
      // The tile's rounded lower edge: what lies below the curve shows the next row's shadow.
      const F32 edge = 0.82f + 0.14f * std::sqrt(std::max(0.0f, 1.0f - 4.0f * (inTile - 0.5f) * (inTile - 0.5f)));
      if (inRow > edge)
         return Rgb{ 70, 34, 26 };
      Rgb c = mix(Rgb{ 150, 62, 40 }, Rgb{ 188, 92, 56 }, hash(tile, row, 41));
      // Lit along the tile's middle, darker at its sides, and darker towards the row above.
      const F32 round = 0.8f + 0.2f * std::sin(inTile * 3.14159265f);
      const F32 lap = 0.8f + 0.2f * std::min(1.0f, inRow * 4.0f);
      return scale(c, round * lap * (0.92f + 0.16f * t.cloud(16, 42) + 0.08f * t.grain(43)));
   }

   /// Dressed stone: 4 courses of blocks of two lengths, grey with lichen, in pale joints.
   Rgb stone(const Texel& t)
   {
      constexpr U32 Courses = 4;
      const F32 rowAt = t.v() * Courses;
      const U32 row = U32(rowAt);
      const F32 inRow = rowAt - std::floor(rowAt);
      const F32 along = t.u() * (row % 2 ? 3.0f : 2.0f) + hash(row, 0, 51);
      const U32 block = U32(along);
      const F32 inBlock = along - std::floor(along);
      if (inRow < 0.05f || inBlock < 0.03f)
         return scale(Rgb{ 132, 128, 120 }, 0.9f + 0.2f * t.grain(52));
      Rgb c = mix(Rgb{ 84, 82, 78 }, Rgb{ 118, 114, 106 }, hash(block, row, 53));
      c = mix(c, Rgb{ 80, 90, 60 }, std::max(0.0f, t.cloud(8, 54) - 0.6f) * 1.5f);
      return scale(c, 0.85f + 0.2f * t.cloud(32, 55) + 0.1f * t.grain(56));
   }

   struct Painter
   {
      const char* name;
      Rgb (*texel)(const Texel&);
   };
   const Painter gPainters[] = {
      { "brick", brick }, { "plaster", plaster }, { "wood", wood }, { "roofTiles", roofTiles }, { "stone", stone },
   };
}

bool MaterialTextures::paint(const char* name, GBitmap& bitmap, F32 shade)
{
   for (const Painter& painter : gPainters)
      if (std::strcmp(painter.name, name) == 0)
      {
         const U32 side = bitmap.getWidth();
         for (U32 y = 0; y < bitmap.getHeight(); y++)
            for (U32 x = 0; x < side; x++)
            {
               const Rgb c = scale(painter.texel(Texel{ x, y, side }), shade);
               bitmap.setColor(x, y,
                               ColorI(U8(std::clamp(c.r, 0.0f, 255.0f)), U8(std::clamp(c.g, 0.0f, 255.0f)),
                                      U8(std::clamp(c.b, 0.0f, 255.0f))));
            }
         return true;
      }
   return false;
}
