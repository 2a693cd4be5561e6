// The fluid's wet area and its frame mesh: the quad-tree bit sets, the point-in-water query, the
// level-of-detail blocks with their geomorphing, and the per-vertex waves, fog, environment and
// specular values.
#include "water/fluid.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "console/objects/simBase.h"

namespace
{
   /// Byte offset of each quad-tree level in a bit set; level 5 holds the 32 x 32 blocks.
   constexpr U32 LevelOffsets[6] = { 0, 1, 2, 4, 12, 44 };
   // Level L of the tree has 2^L nodes a side, from one node for the whole area at level 0 to
   // single blocks at level 5. At one bit a node the levels take 1, 1, 2, 8, 32 and 128 bytes,
   // which gives the offsets above.
   constexpr U32 TreeLevels = 6;
   // Must stay 1 << (TreeLevels - 1), as the deepest level has one bit for each block.
   constexpr U32 BlocksPerSide = 32;

   // One vertex and index array for every fluid: one block's mesh is built and drawn before the next.
   Vector<FluidVertex> gVertices;
   // Positions in gVertices, three to a triangle.
   Vector<U32> gIndices;
   // Counts the fluids alive, so that the last one to go can release the shared arrays.
   U32 gLiveFluids = 0;
   Fluid::SunDirectionFunction gSunDirection = nullptr;

   /// The full block's 32 triangles over its 5 x 5 grid.
   constexpr U8 FullBlockTriangles[32][3] = {
      { 0, 1, 6 },    { 6, 5, 0 },    { 2, 7, 6 },    { 6, 1, 2 },    { 2, 3, 8 },    { 8, 7, 2 },    { 4, 9, 8 },
      { 8, 3, 4 },    { 6, 11, 10 },  { 10, 5, 6 },   { 6, 7, 12 },   { 12, 11, 6 },  { 8, 13, 12 },  { 12, 7, 8 },
      { 8, 9, 14 },   { 14, 13, 8 },  { 10, 11, 16 }, { 16, 15, 10 }, { 12, 17, 16 }, { 16, 11, 12 }, { 12, 13, 18 },
      { 18, 17, 12 }, { 14, 19, 18 }, { 18, 13, 14 }, { 16, 21, 20 }, { 20, 15, 16 }, { 16, 17, 22 }, { 22, 21, 16 },
      { 18, 23, 22 }, { 22, 17, 18 }, { 18, 19, 24 }, { 24, 23, 18 },
   };

   /// Appends `count` vertices; the index of the first.
   U32 reserveVertices(U32 count)
   {
      const U32 base = gVertices.size();
      // Growing may move the array, so a pointer into gVertices must be taken again after this
      // call; an index stays good.
      gVertices.increment(count);
      return base;
   }

   // The corners are numbered within the block; adding `base` turns them into positions in the
   // shared array.
   void addTriangle(U32 base, U32 a, U32 b, U32 c)
   {
      gIndices.push_back(base + a);
      gIndices.push_back(base + b);
      gIndices.push_back(base + c);
   }

   // The height difference counts too, despite the name: seen from 200 units above the surface,
   // even the block right below is past the fade range.
   F32 distance2D(F32 x, F32 y, F32 z, const Point3F& eye)
   {
      const F32 dx = x - eye.x, dy = y - eye.y, dz = z - eye.z;
      return std::sqrt(dx * dx + dy * dy + dz * dz);
   }
}

// Starts with every block dry. The planes give z + 1e9 as the distance, so nothing is clipped
// until setClipPlanes is called.
Fluid::Fluid()
{
   gLiveFluids++;
   baseTime = F32(Sim::getCurrentTime()) / 1000.0f;
   std::fill(std::begin(dryBits), std::end(dryBits), U8(0xFF));
   std::fill(std::begin(wetBits), std::end(wetBits), U8(0));
   for (PlaneF& plane : clipPlanes)
      plane.set(0.0f, 0.0f, 1.0f, 1e9f);
}

Fluid::~Fluid()
{
   if (--gLiveFluids == 0)
   {
      gVertices.clear();
      gVertices.compact();
      gIndices.clear();
      gIndices.compact();
   }
}

// Shared by all fluids. With none set, computeSpecular uses its fixed direction.
void Fluid::setSunDirectionFunction(SunDirectionFunction function)
{
   gSunDirection = function;
}

// Holds the mesh of whichever fluid ran buildMesh last, and the next buildMesh replaces it.
const Vector<FluidVertex>& Fluid::getVertices()
{
   return gVertices;
}

const Vector<U32>& Fluid::getIndices()
{
   return gIndices;
}

//--- settings --------------------------------------------------------------------------------------

void Fluid::setInfo(F32& x0, F32& y0, F32& xSize, F32& ySize, const Settings& s)
{
   // Every query divides by these: a size of 0 keeps the defaults.
   terrainSize = s.terrainSize > 0 ? s.terrainSize : 2048;
   squareSize = s.squareSize > 0 ? s.squareSize : 8;
   surfaceZ = s.surfaceZ;
   waveMagnitude = s.waveMagnitude;
   // The two sines in makeVertex add up to between -2 and 2, so a quarter of the magnitude makes
   // waves of half the magnitude up and down. setClipPlanes and rebuildBits count on that half.
   waveAmplitude = waveMagnitude * 0.25f;
   surfaceOpacity = std::clamp(s.surfaceOpacity, 0.0f, 1.0f);
   envMapIntensity = std::clamp(s.envMapIntensity, 0.0f, 1.0f);
   removeWetEdges = s.removeWetEdges;
   useDepthMask = s.useDepthMask;
   tessSurface = s.tessSurface;
   tessShore = s.tessShore;
   surfaceParallax = s.surfaceParallax;
   flowAngle = s.flowAngle;
   flowRate = s.flowRate;
   distortGridScale = s.distortGridScale;
   distortMag = s.distortMag;
   distortTime = s.distortTime;
   specularColor = s.specularColor;
   specularPower = s.specularPower;
   // Taken before xSize and ySize are overwritten below, so texture coordinates run from 0 to 1
   // over the requested size and not over the rounded one.
   invSizeX = 1.0f / xSize;
   invSizeY = 1.0f / ySize;

   // Whole squares, inside the terrain block (the limit counts squares as the block counts units).
   auto toSquares = [](F32 value, S32 unit)
   {
      // Rounds to the nearest square: 100 units with squares of 8 give 12.5 + 0.5, so 13. The
      // clamp comes before the cast because a float outside the integer's range has no defined
      // conversion.
      const F64 v = std::trunc(F64(value) / unit + 0.5);
      return v == v ? S32(std::clamp(v, -1.0e9, 1.0e9)) : 0; // not a number: no squares
   };
   squareX = std::clamp(toSquares(x0, squareSize), 0, std::max(terrainSize - squareSize, 0));
   squareY = std::clamp(toSquares(y0, squareSize), 0, std::max(terrainSize - squareSize, 0));
   sizeX = toSquares(xSize, squareSize);
   sizeY = toSquares(ySize, squareSize);
   // The bit sets hold 32 blocks a side. Up to 128 squares fit as blocks of 4; beyond that both
   // axes change to blocks of 8, capped at 256 squares. So 130 squares become 136, or 17 blocks,
   // while 50 become 52, or 13 blocks of 4. A size of zero or less becomes one block.
   if (sizeX > 128 || sizeY > 128)
   {
      fineBlocks = false;
      for (S32* size : { &sizeX, &sizeY })
         *size = *size <= 0 ? 8 : std::min((*size + 7) & ~7, 256);
      blocksX = sizeX / 8;
      blocksY = sizeY / 8;
   }
   else
   {
      fineBlocks = true;
      for (S32* size : { &sizeX, &sizeY })
         *size = *size <= 0 ? 4 : (*size + 3) & ~3;
      blocksX = sizeX / 4;
      blocksY = sizeY / 4;
   }
   // The places of a block's five vertices along a side. Squares of 8 units give 0, 8, 16, 24, 32
   // for fine blocks and twice that for coarse ones; entry 4 is thus the block's side length.
   for (U32 i = 0; i < 5; i++)
      vertexOffsets[i] = F32(squareSize) * F32(i) * (fineBlocks ? 1.0f : 2.0f);
   // A far block's place in units passes an S32 where its square count does not.
   x0 = F32(S64(squareSize) * squareX);
   y0 = F32(S64(squareSize) * squareY);
   // The caller gets the rounded rectangle back: a width of 100 units is 13 squares of 8, raised
   // to 16, so 128 units.
   xSize = F32(squareSize * sizeX);
   ySize = F32(squareSize * sizeY);
   // Has to come last: it reads the position, sizes, block form and wave height set above.
   rebuildBits();
}

// Keeps the pointer and copies nothing. The array needs 256 x 256 heights and must outlive its use
// here, since setInfo reads it again through rebuildBits. Call this again when the heights change;
// null makes the whole area wet.
void Fluid::setTerrainHeights(const U16* heights)
{
   terrainHeights = heights;
   rebuildBits();
}

void Fluid::setTextures(const TextureHandle newTextures[TextureCount])
{
   for (U32 i = 0; i < TextureCount; i++)
      textures[i] = newTextures[i];
}

// The margin uses the waveMagnitude of this moment, so setInfo comes first. A magnitude of 2 moves
// the first five planes out by 1 unit; the sixth is kept as given.
void Fluid::setClipPlanes(const PlaneF planes[6])
{
   for (U32 i = 0; i < 6; i++)
   {
      clipPlanes[i] = planes[i];
      // Waves rise above the surface: a plane keeps what they may lift into view.
      if (i < 5)
         clipPlanes[i].d += waveMagnitude * 0.5f;
   }
}

void Fluid::setFogColor(F32 r, F32 g, F32 b)
{
   fogColor[0] = r;
   fogColor[1] = g;
   fogColor[2] = b;
}

//--- the wet area ----------------------------------------------------------------------------------

bool Fluid::getBit(const U8* set, U32 level, U32 x, U32 y) const
{
   // No wet bits are stored for single blocks: at level 5 wet is simply the opposite of dry.
   // setBit has the matching rule.
   if (set == wetBits && level == 5)
      return !getBit(dryBits, 5, x, y);
   // Bits run row by row. Block (3, 2) at level 5 has index 3 + 64 = 67, which is bit 3 of byte 44
   // + 8.
   const U32 index = x + (y << level);
   return (set[LevelOffsets[level] + (index >> 3)] >> (index & 7)) & 1;
}

void Fluid::setBit(U8* set, U32 level, U32 x, U32 y, bool on)
{
   if (set == wetBits && level == 5)
   {
      setBit(dryBits, 5, x, y, !on);
      return;
   }
   const U32 index = x + (y << level);
   U8& byte = set[LevelOffsets[level] + (index >> 3)];
   const U8 bit = U8(1u << (index & 7));
   byte = on ? U8(byte | bit) : U8(byte & ~bit);
}

// Above level 5 a set bit means that every block under the node is dry. A node with both kinds
// below it is neither dry nor wet.
bool Fluid::isDry(U32 level, U32 x, U32 y) const
{
   return getBit(dryBits, level, x, y);
}

bool Fluid::isWet(U32 level, U32 x, U32 y) const
{
   return getBit(wetBits, level, x, y);
}

void Fluid::floodFillBorders(U32 columns, U32 rows)
{
   // Every wet vertex joined to the border by wet vertices (4-connected) becomes dry.
   Vector<U32> stack;
   // The vertex is cleared as it is pushed, so it enters the stack at most once and the fill must
   // end.
   auto seed = [&](U32 i, U32 j)
   {
      U8& v = wetVertices[j * columns + i];
      if (v)
      {
         v = 0;
         stack.push_back(j * columns + i);
      }
   };
   for (U32 i = 0; i < columns; i++)
   {
      seed(i, 0);
      seed(i, rows - 1);
   }
   for (U32 j = 0; j < rows; j++)
   {
      seed(0, j);
      seed(columns - 1, j);
   }
   while (!stack.empty())
   {
      const U32 at = stack.last();
      stack.pop_back();
      // Undoes j * columns + i: with 10 columns, 23 is column 3 of row 2.
      const U32 i = at % columns, j = at / columns;
      if (i > 0)
         seed(i - 1, j);
      if (i + 1 < columns)
         seed(i + 1, j);
      if (j > 0)
         seed(i, j - 1);
      if (j + 1 < rows)
         seed(i, j + 1);
   }
}

// Works in three steps: wet flags for the vertices, a dry bit for each block from its vertices,
// then the upper levels from the blocks. Each step reads the result of the one before.
void Fluid::rebuildBits()
{
   // The grid has one vertex more than squares on each axis.
   const U32 columns = U32(sizeX) + 1, rows = U32(sizeY) + 1;
   wetVertices.setSize(columns * rows);
   std::fill(wetVertices.begin(), wetVertices.end(), U8(1));
   if (terrainHeights)
   {
      // A vertex is wet where the terrain lies below the surface plus half a wave, in the
      // terrain's 1/32 units compared as unsigned 16-bit values.
      const F32 level = std::trunc((waveMagnitude * 0.5f + surfaceZ) * 32.0f);
      // A level of no number has no integer (taken as 0); past 9e18 a float's low 16 bits are 0.
      const U16 threshold = std::isnan(level) ? 0 : U16(S64(std::clamp(level, -9.0e18f, 9.0e18f)));
      for (U32 j = 0; j < rows; j++)
         for (U32 i = 0; i < columns; i++)
         {
            // The terrain repeats every 256 squares, so a fluid reaching past its edge reads
            // heights from the other side: squareX 250 plus i 10 is column 4.
            const U32 index = ((U32(squareY) + j) & 255) << 8 | ((U32(squareX) + i) & 255);
            wetVertices[j * columns + i] = threshold > terrainHeights[index] ? 1 : 0;
         }
      // Runs before the blocks are judged, so that a block whose wet vertices were all removed
      // turns out dry. It is skipped without heights, where it would drain everything.
      if (removeWetEdges)
         floodFillBorders(columns, rows);
   }

   // Blocks beyond blocksX and blocksY are not visited below and keep this dry bit.
   std::fill(dryBits + LevelOffsets[5], dryBits + BitSetBytes, U8(0xFF));
   const U32 n = fineBlocks ? 4 : 8;
   for (U32 by = 0; by < U32(blocksY); by++)
      for (U32 bx = 0; bx < U32(blocksX); bx++)
      {
         bool wet = false;
         // Both bounds are inclusive, so vertices on an edge count for the blocks on both sides.
         // One wet vertex is enough to make a block wet.
         for (U32 j = by * n; j <= by * n + n && !wet; j++)
            for (U32 i = bx * n; i <= bx * n + n && !wet; i++)
               wet = wetVertices[j * columns + i] != 0;
         if (wet)
            setBit(dryBits, 5, bx, by, false);
      }

   // Both sets start full, and each block then clears the bits it disproves in its ancestors: a
   // dry block the wet bits, a wet block the dry ones. Block (5, 2) reaches (2, 1) at level 4, (1,
   // 0) at level 3 and (0, 0) above. A bit that is left holds for all blocks below it.
   std::fill(dryBits, dryBits + LevelOffsets[5], U8(0xFF));
   std::fill(wetBits, wetBits + LevelOffsets[5], U8(0xFF));
   for (U32 y = 0; y < BlocksPerSide; y++)
      for (U32 x = 0; x < BlocksPerSide; x++)
      {
         const bool dry = getBit(dryBits, 5, x, y);
         for (S32 level = 4; level >= 0; level--)
            setBit(dry ? wetBits : dryBits, U32(level), x >> (5 - level), y >> (5 - level), false);
      }
}

bool Fluid::isInWater(F32 x, F32 y) const
{
   // Counts in eighths of a square from the fluid's corner. With squares of 8 and squareX 0, x =
   // 100 gives 100.
   const F64 fx = std::trunc(F64(x) * 8.0 / squareSize) - 8.0 * squareX;
   const F64 fy = std::trunc(F64(y) * 8.0 / squareSize) - 8.0 * squareY;
   // Written as a negated range so that a NaN fails it as well, before the casts to U32. The upper
   // limit is 256 squares of 8 eighths, less one.
   if (!(fx >= 0.0 && fx <= 2047.0 && fy >= 0.0 && fy <= 2047.0))
      return false;
   // A fine block is 4 squares, or 32 eighths, and a coarse one 64. The value 100 thus falls in
   // fine column 3.
   const U32 shift = fineBlocks ? 5 : 6;
   const U32 column = U32(fx) >> shift, row = U32(fy) >> shift;
   // Fine columns can come out as high as 63 here, while the bit set has 32.
   if (column >= BlocksPerSide || row >= BlocksPerSide)
      return false;
   return !getBit(dryBits, 5, column, row);
}

//--- the frame mesh --------------------------------------------------------------------------------

F32 Fluid::fade(F32 d)
{
   if (d < 75.0f)
      return 1.0f;
   if (d > 150.0f)
      return 0.0f;
   // Falls evenly from 1 at 75 units to 0 at 150; the factor is 1/75. A distance of 100 gives
   // about 0.67.
   return (150.0f - d) * 0.013333334f;
}

// Bit i is set when the point lies behind plane i. The point is taken at the resting height, as
// setClipPlanes has already allowed for the waves.
U8 Fluid::clipMask(F32 x, F32 y) const
{
   const Point3F p(x, y, surfaceZ);
   U8 mask = 0;
   for (U32 i = 0; i < 6; i++)
      if (clipPlanes[i].distToPlane(p) < 0.0f)
         mask |= U8(1u << i);
   return mask;
}

// Reads time, eyePos, eyeDepth and eyeWaveHeight, the last two of which buildMesh works out before
// it makes any vertex.
FluidVertex Fluid::makeVertex(F32 x, F32 y) const
{
   FluidVertex v;
   const F32 d = distance2D(x, y, surfaceZ, eyePos);
   F32 h = (std::sin(y * 0.05f + time) + std::sin(time + x * 0.05f)) * waveAmplitude + surfaceZ;

   // Near the eye the waves keep a quarter unit from it, so the surface never cuts the near plane.
   if (d < vertexOffsets[2])
   {
      const F32 s = vertexOffsets[1];
      // The pull grows from 0 at two vertex steps from the eye to 1 at one step. With a step of 8
      // and d = 12, u is 0.5 and the height lands midway between the wave and the limit `o`.
      const F32 u = s > 0.0f ? (vertexOffsets[2] - d) / s : 1.0f; // s is 0 only before setInfo
      const bool above = eyePos.z > eyeWaveHeight;
      const F32 o = above ? eyePos.z - 0.25f : eyePos.z + 0.25f;
      if (above ? h > o : h < o)
         h = d < s ? o : h * (1.0f - u) + o * u;
   }
   v.x = x;
   v.y = y;
   v.z = h;

   v.fogColor[0] = fogColor[0];
   v.fogColor[1] = fogColor[1];
   v.fogColor[2] = fogColor[2];
   v.fogColor[3] = fogFunction ? fogFunction(d, eyeDepth) : 0.0f;

   // Bends the direction from the eye into a round environment map. Right below the eye d and e
   // nearly agree, which gives the centre, 0.5; far away the coordinates approach the rim. With
   // flat water 4 units below and x 3 units off, d is 5, k is 1/25 and envU is 0.56 before the
   // ripple.
   const F32 e = std::max(std::fabs(h - eyePos.z), 0.001f);
   F32 u = 0.0f, w = 0.0f;
   if (d >= 0.001f)
   {
      const F32 k = (d - e) / (d * d);
      u = (x - eyePos.x) * k;
      w = (eyePos.y - y) * k;
   }
   u = (u + 1.0f) * 0.5f;
   w = (w + 1.0f) * 0.5f;
   const F32 phase = time / distortTime;
   const F32 c = std::cos(phase + x / 150.0f);
   const F32 s = std::sin(phase + y / 150.0f);
   v.envU = u + 0.01f * c;
   v.envV = w + 0.01f * s;
   v.envColor[0] = v.envColor[1] = v.envColor[2] = 1.0f;
   // c + s lies between -2 and 2, so the alpha moves between 0.2 and 0.8 of envMapIntensity.
   v.envColor[3] = ((c + s) * 0.15f + 0.5f) * envMapIntensity;

   const F32 dx = std::cos(phase + x * distortGridScale) * distortMag;
   const F32 dy = std::sin(phase + y * distortGridScale) * distortMag;
   const F32 ax = (x - F32(S64(squareX) * squareSize)) * invSizeX;
   const F32 ay = (y - F32(S64(squareY) * squareSize)) * invSizeY;
   // tessSurface and tessShore are the number of repeats over the fluid's requested size. Both
   // textures share one wobble; the depth coordinates get none, so they stay fixed to the ground.
   v.surfaceU = ax * tessSurface + dx;
   v.surfaceV = ay * tessSurface + dy;
   v.shoreU = ax * tessShore + dx;
   v.shoreV = ay * tessShore + dy;
   v.depthU = ax;
   v.depthV = ay;
   // Stays zero unless computeSpecular runs after the mesh is built.
   v.specularColor[0] = v.specularColor[1] = v.specularColor[2] = v.specularColor[3] = 0.0f;
   return v;
}

void Fluid::morph(FluidVertex& v, const FluidVertex& a, const FluidVertex& b, F32 k, F32 fadeA, F32 fadeB)
{
   const F32 w = fadeA + (fadeB - fadeA) * k;
   v.z = w * v.z + (1.0f - w) * (a.z + (b.z - a.z) * k);
   v.envU = w * v.envU + (1.0f - w) * (a.envU + (b.envU - a.envU) * k);
   v.envV = w * v.envV + (1.0f - w) * (a.envV + (b.envV - a.envV) * k);
}

void Fluid::emitBlock(F32 x0, F32 y0)
{
   const F32 b = vertexOffsets[4];
   const F32 x1 = x0 + b, y1 = y0 + b;
   const F32 f00 = fade(distance2D(x0, y0, surfaceZ, eyePos));
   const F32 f10 = fade(distance2D(x1, y0, surfaceZ, eyePos));
   const F32 f01 = fade(distance2D(x0, y1, surfaceZ, eyePos));
   const F32 f11 = fade(distance2D(x1, y1, surfaceZ, eyePos));
   // The number of near corners picks the form: four give the full 5 x 5 grid, none gives four
   // triangles around the centre, and the rest give the transition block.
   const U32 positive = (f00 > 0.0f) + (f10 > 0.0f) + (f01 > 0.0f) + (f11 > 0.0f);

   if (positive == 4)
   {
      // With all four fades at 1, morphing would change nothing and is skipped.
      const bool morphed = !(f00 == 1.0f && f10 == 1.0f && f01 == 1.0f && f11 == 1.0f);
      blockForms[morphed ? 1 : 0]++;
      const U32 base = reserveVertices(25);
      // The pointer holds for this whole branch, since nothing more is reserved before it returns.
      FluidVertex* grid = gVertices.address() + base;
      for (U32 row = 0; row < 5; row++)
         for (U32 col = 0; col < 5; col++)
            grid[row * 5 + col] = makeVertex(x0 + vertexOffsets[col], y0 + vertexOffsets[row]);
      if (morphed)
      {
         struct Side
         {
            U32 a, b;
            S32 step;
            F32 fa, fb;
         };
         // Walks the grid's rim by index: the side from 4 to 24 in steps of 5 visits 9, 14 and 19.
         // A side depends on its two corners alone, so the neighbour that shares them bends its
         // edge in the same way.
         const Side sides[4] = {
            { 0, 4, 1, f00, f10 }, { 4, 24, 5, f10, f11 }, { 24, 20, -1, f11, f01 }, { 20, 0, -5, f01, f00 }
         };
         for (const Side& side : sides)
            for (S32 k = 1; k <= 3; k++)
               morph(grid[S32(side.a) + side.step * k], grid[side.a], grid[side.b], F32(k) / 4.0f, side.fa, side.fb);
         // Each inner vertex moves toward the midpoint of the centre and the rim vertex beyond it,
         // such as 7 between 12 and 2. As the smallest fade nears 0 the grid takes the form of the
         // four-triangle block, so the change of form does not jump. The rim must be morphed
         // first, because 2, 10, 14 and 22 are read here.
         const F32 m = std::min(std::min(f00, f10), std::min(f01, f11));
         const U32 inner[8] = { 6, 7, 8, 13, 18, 17, 16, 11 };
         const U32 beyond[8] = { 0, 2, 4, 14, 24, 22, 20, 10 };
         for (U32 i = 0; i < 8; i++)
         {
            FluidVertex& v = grid[inner[i]];
            const FluidVertex& c = grid[12];
            const FluidVertex& o = grid[beyond[i]];
            v.z = m * v.z + (1.0f - m) * (c.z + o.z) * 0.5f;
            v.envU = m * v.envU + (1.0f - m) * (c.envU + o.envU) * 0.5f;
            v.envV = m * v.envV + (1.0f - m) * (c.envV + o.envV) * 0.5f;
         }
      }
      for (const auto& t : FullBlockTriangles)
         addTriangle(base, t[0], t[1], t[2]);
      return;
   }

   blockForms[positive ? 2 : 3]++;
   const U32 base = reserveVertices(5);
   FluidVertex* corners = gVertices.address() + base;
   // The corners are numbered by row here, so going round the block is 0, 1, 3, 2, with 4 in the
   // centre.
   corners[0] = makeVertex(x0, y0);
   corners[1] = makeVertex(x1, y0);
   corners[2] = makeVertex(x0, y1);
   corners[3] = makeVertex(x1, y1);
   corners[4] = makeVertex(x0 + vertexOffsets[2], y0 + vertexOffsets[2]);
   if (!positive)
   {
      addTriangle(base, 0, 1, 4);
      addTriangle(base, 1, 3, 4);
      addTriangle(base, 3, 2, 4);
      addTriangle(base, 2, 0, 4);
      return;
   }

   // A transition block: the sides whose both corners are near get the fine block's three
   // vertices, so they meet a full neighbour without cracks.
   struct Side
   {
      U32 a, b;
      F32 fa, fb;
   };
   const Side sides[4] = { { 0, 1, f00, f10 }, { 1, 3, f10, f11 }, { 3, 2, f11, f01 }, { 2, 0, f01, f00 } };
   for (U32 s = 0; s < 4; s++)
   {
      const Side& side = sides[s];
      if (!(side.fa > 0.0f && side.fb > 0.0f))
      {
         addTriangle(base, 4, side.a, side.b);
         continue;
      }
      // Kept relative to `base`: the first divided side gets vertices 5 to 7, the next one 8 to
      // 10.
      const U32 e = reserveVertices(3) - base;
      for (U32 k = 1; k <= 3; k++)
      {
         F32 x, y;
         // Sides 2 and 3 run backwards, so that k counts from side.a to side.b as morph expects
         // and the triangles keep one winding.
         switch (s)
         {
            case 0:
               x = x0 + vertexOffsets[k];
               y = y0;
               break;
            case 1:
               x = x1;
               y = y0 + vertexOffsets[k];
               break;
            case 2:
               x = x1 - vertexOffsets[k];
               y = y1;
               break;
            default:
               x = x0;
               y = y1 - vertexOffsets[k];
               break;
         }
         // The array may have moved: take the corners again after the vertex is made.
         FluidVertex v = makeVertex(x, y);
         const FluidVertex* all = gVertices.address() + base;
         morph(v, all[side.a], all[side.b], F32(k) / 4.0f, side.fa, side.fb);
         gVertices[base + e + k - 1] = v;
      }
      // A fan of four triangles from the centre replaces the side's single one.
      addTriangle(base, 4, side.a, e);
      addTriangle(base, 4, e, e + 1);
      addTriangle(base, 4, e + 1, e + 2);
      addTriangle(base, 4, e + 2, side.b);
   }
}

void Fluid::emitNode(const Node& node)
{
   // A node at level 3 covers 4 x 4 blocks, one at level 5 a single block.
   const U32 count = BlocksPerSide >> node.level;
   const F32 b = vertexOffsets[4];
   for (U32 r = 0; r < count; r++)
      for (U32 c = 0; c < count; c++)
         emitBlock(node.x0 + F32(c) * b, node.y0 + F32(r) * b);
}

bool Fluid::buildMesh()
{
   eyeDepth = surfaceZ - eyePos.z;
   // The same wave formula as in makeVertex, taken at the eye. It decides whether the eye is above
   // or below the water, and makeVertex relies on it.
   eyeWaveHeight = (std::sin(eyePos.y * 0.05f + time) + std::sin(eyePos.x * 0.05f + time)) * waveAmplitude + surfaceZ;
   eyeUnderwater = eyePos.z < eyeWaveHeight && isInWater(eyePos.x, eyePos.y);

   gVertices.clear();
   gIndices.clear();
   std::fill(std::begin(blockForms), std::end(blockForms), 0u);

   const F32 b = vertexOffsets[4];
   // One repeat of the terrain is 256 squares: 64 fine blocks or 32 coarse ones. Squares of 8
   // units give 2048 in both cases.
   const F32 tileSpan = F32(fineBlocks ? 64 : 32) * b;
   const F32 size = F32(terrainSize);
   // An eye of no number has no tile: taken as the first.
   const auto tile = [&](F32 v)
   { return std::isnan(v) ? 0 : S32(std::clamp(std::trunc(F64(v) / terrainSize), -1.0e6, 1.0e6)); };
   S32 ti = tile(eyePos.x);
   S32 tj = tile(eyePos.y);
   // Truncation goes toward zero, so a negative place is moved one tile down: -100 of 2048 gives
   // 0, then -1.
   if (eyePos.x < 0.0f)
      ti--;
   if (eyePos.y < 0.0f)
      tj--;

   // Splitting a node takes one entry and adds four. Nine roots and five levels of splitting need
   // up to 9 + 5 * 3 = 24 entries, which StackSize must hold.
   Node stack[StackSize];
   U32 top = 0;
   // The surface repeats with the terrain: the eye's tile and its eight neighbours.
   for (S32 j = tj - 1; j <= tj + 1; j++)
      for (S32 i = ti - 1; i <= ti + 1; i++)
      {
         Node& root = stack[top++];
         root.level = root.x = root.y = 0;
         root.x0 = F32(S64(squareSize) * squareX) + F32(i) * tileSpan;
         root.y0 = F32(S64(squareSize) * squareY) + F32(j) * tileSpan;
         // The box spans the terrain size even when the 32 blocks cover less, as fine blocks do
         // with 2048 units and squares of 8. A box that is too large only makes the culling keep
         // more.
         root.x1 = root.x0 + size;
         root.y1 = root.y0 + size;
         root.masks[0] = clipMask(root.x0, root.y0);
         root.masks[1] = clipMask(root.x1, root.y0);
         root.masks[2] = clipMask(root.x0, root.y1);
         root.masks[3] = clipMask(root.x1, root.y1);
      }

   while (top)
   {
      // A copy, since pushing the children overwrites this slot.
      const Node node = stack[--top];
      // The node is dropped only when one and the same plane has all four corners behind it.
      // Corners behind different planes may still have a visible part between them.
      if (node.masks[0] & node.masks[1] & node.masks[2] & node.masks[3])
         continue;
      if (getBit(dryBits, node.level, node.x, node.y))
         continue;
      const bool inside = !(node.masks[0] | node.masks[1] | node.masks[2] | node.masks[3]);
      // A node wholly in view and wholly wet needs no more tests and is emitted at once. A single
      // block is emitted even when partly in view; dry ones were dropped above.
      if (node.level == TreeLevels - 1 || (inside && getBit(wetBits, node.level, node.x, node.y)))
      {
         emitNode(node);
         continue;
      }
      // Half of the node's blocks, 16 at level 0. The split follows the block grid, not the middle
      // of the box, to stay in step with the bits.
      const F32 half = F32(BlocksPerSide >> (node.level + 1)) * b;
      const F32 xm = node.x0 + half, ym = node.y0 + half;
      // The children share these five new points, so each mask is worked out once. Their masks
      // keep the root's corner order: low, x high, y high, both high.
      const U8 mid = clipMask(xm, ym);
      const U8 bottomMid = clipMask(xm, node.y0), topMid = clipMask(xm, node.y1);
      const U8 leftMid = clipMask(node.x0, ym), rightMid = clipMask(node.x1, ym);
      const Node children[4] = {
         { node.level + 1,
           node.x * 2,
           node.y * 2,
           node.x0,
           node.y0,
           xm,
           ym,
           { node.masks[0], bottomMid, leftMid, mid } },
         { node.level + 1,
           node.x * 2 + 1,
           node.y * 2,
           xm,
           node.y0,
           node.x1,
           ym,
           { bottomMid, node.masks[1], mid, rightMid } },
         { node.level + 1,
           node.x * 2,
           node.y * 2 + 1,
           node.x0,
           ym,
           xm,
           node.y1,
           { leftMid, mid, node.masks[2], topMid } },
         { node.level + 1,
           node.x * 2 + 1,
           node.y * 2 + 1,
           xm,
           ym,
           node.x1,
           node.y1,
           { mid, rightMid, topMid, node.masks[3] } },
      };
      for (const Node& child : children)
         stack[top++] = child;
   }
   return eyeUnderwater;
}

// Works on the shared arrays, so it must follow this fluid's buildMesh before another fluid
// builds. Going through the indices visits shared vertices more than once, with the same result.
void Fluid::computeSpecular()
{
   Point3F light(0.5f, 0.5f, -0.5f);
   // Set again because the function may have written to `light` before returning false.
   if (!gSunDirection || !gSunDirection(light))
      light.set(0.5f, 0.5f, -0.5f);
   light.normalize();
   FluidVertex* vertices = gVertices.address();
   for (U32 index : gIndices)
   {
      FluidVertex& v = vertices[index];
      Point3F view = eyePos - Point3F(v.x, v.y, v.z);
      view.normalize();
      // `light` points the way the light travels, so subtracting it adds the direction toward the
      // sun.
      Point3F halfway = view - light;
      halfway.normalize();
      // The surface normal is taken as straight up, so halfway.z is the cosine and the waves do
      // not tilt the highlight. A cosine of 0.9 with power 10 gives about 0.35; a negative one
      // counts as 0.
      const F32 s = std::pow(std::max(halfway.z, 0.0f), specularPower);
      v.specularColor[0] = specularColor.red * s;
      v.specularColor[1] = specularColor.green * s;
      v.specularColor[2] = specularColor.blue * s;
      v.specularColor[3] = specularColor.alpha * s;
   }
}
