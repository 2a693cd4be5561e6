// The point lights near the terrain that the renderer rebuilds each frame, and the test of which of
// them reach a grid square.
#pragma once

#include "math/color.h"
#include "math/point.h"

class TerrainBlock;
struct GridSquare;

/// One usable light in block space.
struct TerrainLightInfo
{
   Point3F pos;
   F32 radius;
   F32 colour[3];
};

namespace TerrainLights
{
   /// A square's light set is a 32-bit mask.
   constexpr U32 MaxLights = 32;

   /// The point lights registered with the light manager, up to MaxLights, in block space.
   void buildLightArray(const TerrainBlock& block);
   /// Replaces the table (tests and tools).
   void setLights(const TerrainLightInfo* lights, U32 count);
   U32 getLightCount();
   const TerrainLightInfo* getLights();
   /// The bits of `mask` whose lights reach the box of the square (a record of `level` at grid
   /// point (x, y), shifted by the tile origin in world units).
   U32 testSquareLights(const TerrainBlock& block, const GridSquare* square, S32 level, S32 x, S32 y, U32 mask,
                        const Point2F& tileOffset);
   /// A light-map texel: blue 11-15, green 6-10, red 1-5, each channel clamped to 1 and times 31,
   /// bit 0 set.
   U16 packTexel(const ColorF& colour);
}
