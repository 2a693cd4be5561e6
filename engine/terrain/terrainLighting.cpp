// Terrain lighting: the light map of one directional light with the heightfield's own shadows,
// and the table of point lights that reach the squares being drawn.
#include <cmath>
#include <cstring>
#include <vector>

#include "console/core/console.h"
#include "dgl/gBitmap.h"
#include "sceneGraph/lightInfo.h"
#include "sceneGraph/lightManagerHooks.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainLights.h"
#include "terrain/terrainShadowSweep.h"

namespace
{
   // Each channel is clamped and cut down to 0 to 31, then packed with blue on top and the lowest
   // bit always set; alpha is not stored. A value of 0.5 gives 15, and full red alone gives 63.
   U16 packLightTexel(const ColorF& c)
   {
      auto field = [](F32 v) { return U16(std::clamp(v, 0.0f, 1.0f) * 31.0f); };
      return U16((field(c.blue) << 11) | (field(c.green) << 6) | (field(c.red) << 1) | 1);
   }
}

U16 TerrainLights::packTexel(const ColorF& colour)
{
   return packLightTexel(colour);
}

// Rebuilds the whole light map for one light. When there is no map or file, or the light is
// exactly vertical, it returns early and the old texels stay.
void TerrainBlock::relight(const ColorF& lightColour, const ColorF& ambient, const Point3F& lightDir)
{
   if (!lightMap || !getFile() || (lightDir.x == 0.0f && lightDir.y == 0.0f))
      return;
   // sweepLight adds to what it is given, so the sums must start at zero.
   std::vector<ColorF> sums(size_t(LightMapSize) * LightMapSize, ColorF(0.0f, 0.0f, 0.0f, 0.0f));
   sweepLight(lightColour, ambient, lightDir, sums.data());
   U16* texels = reinterpret_cast<U16*>(lightMap->getWritableBits());
   for (size_t i = 0; i < sums.size(); i++)
      texels[i] = packLightTexel(sums[i]);
}

// Adds one light's contribution to `texels`, which must hold LightMapSize squared entries. Because
// it adds, several lights can be gathered in the same array.
void TerrainBlock::sweepLight(const ColorF& lightColour, const ColorF& ambient, const Point3F& lightDir,
                              ColorF* texels) const
{
   if (!getFile())
      return;
   // The direction is used as given: its length scales the light, and the sweep needs a sideways part.
   const Point3F& dir = lightDir;
   if (dir.x == 0.0f && dir.y == 0.0f)
      return;
   // Each level doubles the lexels per side: level 0 works on 512 x 512, two to a square, and
   // level 4 on 8192 x 8192. More lexels smooth the shadow edges, at four times the work per
   // level.
   const S32 level = std::clamp(Con::getIntVariable("$pref::sceneLighting::terrainGenerateLevel", 0), 0, 4);
   const U32 lexelsPerSquare = 2u << level, n = 512u << level;
   const F32 lexelSize = F32(squareSize) / F32(lexelsPerSquare);
   const TerrainFile& file = *getFile();

   // Grid normals, normalised.
   std::vector<Point3F> normals(TerrainFile::SquareCount);
   // Normals are worked out once per grid point, so the lexel loop can blend stored values instead
   // of asking the block for each lexel.
   for (U32 y = 0; y < 256; y++)
      for (U32 x = 0; x < 256; x++)
      {
         Point3F normal(0.0f, 0.0f, 1.0f);
         getNormal(Point2F(F32(x * U32(squareSize)), F32(y * U32(squareSize))), &normal, true);
         normals[TerrainFile::index(x, y)] = normal;
      }

   // Lexel (a, b) sits at (a, b) / lexelsPerSquare squares, on the square's triangles.
   auto lexelHeight = [&](U32 a, U32 b)
   {
      const U32 x = a / lexelsPerSquare, y = b / lexelsPerSquare;
      const F32 fx = F32(a % lexelsPerSquare) / F32(lexelsPerSquare),
                fy = F32(b % lexelsPerSquare) / F32(lexelsPerSquare);
      const F32 h00 = file.height(x, y), h10 = file.height(x + 1, y), h01 = file.height(x, y + 1),
                h11 = file.height(x + 1, y + 1);
      F32 h;
      // The same diagonal flag as the grid's is followed, so shadows match the surface. Without
      // the split, heights 0, 32, 32, 64 for h00, h10, h01, h11 give 16 at fx = 0.5, fy = 0, which
      // is 0.5 world units.
      if (file.findSquare(0, x, y)->flags & GridSquare::DiagonalSplit)
         h = fx > fy ? h00 + fx * (h10 - h00) + fy * (h11 - h10) : h00 + fy * (h01 - h00) + fx * (h11 - h01);
      else
         h = 1.0f - fx > fy ? h10 + (1.0f - fx) * (h00 - h10) + fy * (h01 - h00)
                            : h10 + (1.0f - fx) * (h01 - h11) + fy * (h11 - h10);
      return h / 32.0f;
   };

   // The calls have a fixed order: prime once, then carry for each row in turn, and only then
   // lexelAt and isLit for that row. Rows and j count along the sweep; lexelAt turns them into map
   // coordinates.
   TerrainShadowSweep sweep(n, lexelSize, dir);
   sweep.prime(lexelHeight);

   std::vector<ColorF> sums(size_t(LightMapSize) * LightMapSize, ColorF(0.0f, 0.0f, 0.0f, 0.0f));
   for (U32 row = 0; row < n; row++)
   {
      sweep.carry(row, lexelHeight);
      for (U32 j = 0; j < n; j++)
      {
         U32 a, b;
         sweep.lexelAt(row, j, a, b);
         // A shadowed lexel keeps this ambient value alone.
         ColorF colour = ambient;
         if (sweep.isLit(j))
         {
            const Point3F normal = terrainLexelNormal(normals, a / lexelsPerSquare, b / lexelsPerSquare,
                                                      (F32(a % lexelsPerSquare) + 0.5f) / F32(lexelsPerSquare),
                                                      (F32(b % lexelsPerSquare) + 0.5f) / F32(lexelsPerSquare));
            // The direction points away from the light, so a surface facing it has a negative
            // product. A light along (0.6, 0, -0.8) on level ground gives -0.8 and adds 0.8 of its
            // colour.
            const F32 d = mDot(normal, dir);
            if (d < 0.0f)
               colour += lightColour * -d;
         }
         // Averages the finer lexels down to the light map: at level 1, lexels (6, 8) to (7, 9)
         // all land in texel (3, 4), and the scale below divides their sum by 4.
         ColorF& sum = sums[size_t(b >> level) * LightMapSize + (a >> level)];
         sum += colour;
      }
   }
   const F32 scale = 1.0f / F32(1u << (2 * level));
   for (size_t i = 0; i < sums.size(); i++)
   {
      // The average is clamped before it is added, so one light gives a texel at most 1.0 per
      // channel, though the total of several may exceed that.
      const ColorF c = sums[i] * scale;
      texels[i] += ColorF(std::clamp(c.red, 0.0f, 1.0f), std::clamp(c.green, 0.0f, 1.0f),
                          std::clamp(c.blue, 0.0f, 1.0f), std::clamp(c.alpha, 0.0f, 1.0f));
   }
}

//------------------------------------------------------------------------------
// The dynamic light table

namespace
{
   // One table shared by all terrains; a bit i in a light mask means entry i here. Entries from
   // gLightCount on are leftovers, so a mask must come from the current count.
   TerrainLightInfo gLights[TerrainLights::MaxLights];
   U32 gLightCount = 0;
}

// Refills the table for one block, so it must run again before another block is tested. The count
// is reset first, leaving the table empty when no light hook is installed.
void TerrainLights::buildLightArray(const TerrainBlock& block)
{
   gLightCount = 0;
   const LightManagerHooks& hooks = getLightManagerHooks();
   if (!hooks.getRegisteredLights)
      return;
   LightInfo* lights[256];
   const U32 count = hooks.getRegisteredLights(lights, 256);
   for (U32 i = 0; i < count && gLightCount < MaxLights; i++)
   {
      if (lights[i]->type != LightInfo::Point || !lights[i]->canLightZone(0))
         continue;
      TerrainLightInfo& info = gLights[gLightCount++];
      // Positions are stored in the block's own space, where testSquareLights builds its boxes.
      block.getWorldToObj().mulP(lights[i]->pos, &info.pos);
      info.radius = lights[i]->radius;
      info.colour[0] = lights[i]->color.red;
      info.colour[1] = lights[i]->color.green;
      info.colour[2] = lights[i]->color.blue;
   }
}

// Fills the table directly from given lights, whose positions must already be in the block's
// space. Lights beyond MaxLights are dropped.
void TerrainLights::setLights(const TerrainLightInfo* lights, U32 count)
{
   gLightCount = std::min(count, MaxLights);
   for (U32 i = 0; i < gLightCount; i++)
      gLights[i] = lights[i];
}

U32 TerrainLights::getLightCount()
{
   return gLightCount;
}

const TerrainLightInfo* TerrainLights::getLights()
{
   return gLights;
}

// Returns `mask` with the bits cleared of lights that miss the square's box. It never sets a bit,
// so a parent's result can serve as the mask for its children, whose boxes lie inside the
// parent's.
U32 TerrainLights::testSquareLights(const TerrainBlock& block, const GridSquare* square, S32 level, S32 x, S32 y,
                                    U32 mask, const Point2F& tileOffset)
{
   const F32 s = block.getSquareSize();
   const F32 x0 = F32(x) * s + tileOffset.x, y0 = F32(y) * s + tileOffset.y;
   const F32 size = F32(1 << level) * s;
   const Box3F box(x0, y0, F32(square->minHeight) / 32.0f, x0 + size, y0 + size, F32(square->maxHeight) / 32.0f);
   // The loop ends as soon as no bits are left from i upwards.
   for (U32 i = 0; i < MaxLights && (mask >> i); i++)
   {
      if (!(mask & (1u << i)))
         continue;
      const TerrainLightInfo& light = gLights[i];
      // Sums the squared gap on each axis, which is 0 where the light lies within the box's range.
      // With a gap of 3 on one axis alone, radius 5 keeps the bit (9 < 25) and radius 3 clears it.
      F32 distanceSquared = 0.0f;
      for (U32 axis = 0; axis < 3; axis++)
      {
         const F32 p = light.pos[axis];
         // A light placed at no number is at no distance from anything: it lights nothing.
         const F32 d = p < box.min[axis]   ? box.min[axis] - p
                       : p > box.max[axis] ? p - box.max[axis]
                       : std::isnan(p)     ? p
                                           : 0.0f;
         distanceSquared += d * d;
      }
      // A sphere that only touches the box does not light it.
      if (!(distanceSquared < light.radius * light.radius))
         mask &= ~(1u << i);
   }
   return mask;
}
