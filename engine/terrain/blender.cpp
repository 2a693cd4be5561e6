// The terrain texture blender in plain integer arithmetic, the same as 16-bit packed lanes would
// compute: weights interpolated in steps that round down, products keeping their high 16 bits.
#include "terrain/blender.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/platformAssert.h"
#include "platform/profiler.h"
#include "terrain/terrainFile.h"

namespace
{
   // Room for the largest tile blend builds: at level 2 a square is 1 << (7 - 2) = 32 texels wide,
   // and higher levels need less.
   constexpr U32 ScratchTexels = 32 * 32;

   /// The high half of a 16 x 16-bit signed product, as packed multiplies give it.
   inline S32 mulHigh(S32 byte, S32 weight)
   {
      // Weights must fit a signed 16-bit lane, which is why alphas are scaled by 128: 255 * 32640
      // >> 16 is 127, so a full alpha gives about half the byte and the blend doubles its sum
      // afterwards.
      return (byte * weight) >> 16;
   }
   inline U32 clampByte(S32 v)
   {
      return U32(std::clamp(v, 0, 255));
   }
   inline U32 channel(U32 texel, U32 c)
   {
      return (texel >> (8 * c)) & 0xFF;
   }

   /// A material's weights over one tile: its four corner alphas times 128, interpolated down the
   /// rows and along each row in steps that round down.
   struct TileWeights
   {
      // Corners come in the order (0,0), (1,0), (0,1), (1,1), so the left edge runs from corner 0
      // to corner 2 and the right edge from corner 1 to corner 3.
      TileWeights(const U8* alpha, const U32 corner[4], U32 log2N)
         : a00(alpha[corner[0]] * 128), a10(alpha[corner[1]] * 128),
           stepLeft(((alpha[corner[2]] * 128) - a00) >> log2N), stepRight(((alpha[corner[3]] * 128) - a10) >> log2N),
           shift(log2N)
      {
      }
      // Rows run from 0 to n - 1, so the far corner's own value is not reached here; it is the
      // starting value of the next square.
      S32 left(U32 row) const { return a00 + S32(row) * stepLeft; }
      S32 right(U32 row) const { return a10 + S32(row) * stepRight; }
      // Rounding down can carry a weight below zero. With n = 32, only the lower left alpha at 1
      // and the rest 0, row 1 starts at 4 with step -4 >> 5 = -1 and ends at -27. Both blend
      // routines therefore clamp negative products to 0.
      S32 step(U32 row) const { return (right(row) - left(row)) >> shift; }

      S32 a00, a10, stepLeft, stepRight;
      U32 shift;
   };

   /// Light fields in the order red, green, blue, each c * 1024.
   void unpackLight(U16 light, S32 out[3])
   {
      // The largest field gives 31 * 1024 = 31744, which still fits a signed 16-bit weight. Bit 0
      // is not part of any field.
      out[0] = S32((light >> 1) & 31) << 10;
      out[1] = S32((light >> 6) & 31) << 10;
      out[2] = S32((light >> 11) & 31) << 10;
   }

   U16 pack(U32 r, U32 g, U32 b, U32 alpha)
   {
      // Each channel must already be 0 to 255 and alpha 0 or 1, since nothing is masked at the
      // top; the low three bits of each channel are dropped.
      return U16(((r & 0xF8) << 8) | ((g & 0xF8) << 3) | ((b & 0xF8) >> 2) | alpha);
   }

   /// Each texel the one at twice its coordinates in the level above, alpha cleared.
   void pointSample(const U16* above, U32 aboveWidth, U16* out)
   {
      const U32 width = aboveWidth >> 1;
      for (U32 y = 0; y < width; y++)
         for (U32 x = 0; x < width; x++)
            out[y * width + x] = U16(above[(2 * y) * aboveWidth + 2 * x] & ~1u);
   }

   /// Each texel the per-field mean of a 2 x 2 block of the level above, alpha 0.
   void boxFilter(const U16* above, U32 aboveWidth, U16* out)
   {
      // Halves the side, so a 2 x 2 level gives the final 1 x 1.
      const U32 width = aboveWidth >> 1;
      for (U32 y = 0; y < width; y++)
         for (U32 x = 0; x < width; x++)
         {
            const U16* a = above + 2 * y * aboveWidth + 2 * x;
            const U16 t[4] = { a[0], a[1], a[aboveWidth], a[aboveWidth + 1] };
            U32 result = 0;
            for (U32 shift : { 1u, 6u, 11u })
            {
               // Fields are summed apart so that carries cannot spill into a neighbour. Four
               // fields of at most 31 sum to 124, and the division rounds down: 31, 31, 31, 30
               // gives 123 / 4 = 30.
               U32 sum = 0;
               for (U16 v : t)
                  sum += (v >> shift) & 31;
               result |= (sum / 4) << shift;
            }
            out[y * width + x] = U16(result);
         }
   }
}

// Both counts are clamped before they size anything. Five source levels are enough for blend
// levels 2 to 6. Only the alpha map pointers are copied, so the maps must outlive the blender, and
// later changes to them show in the next blend.
Blender::Blender(S32 materialCount, S32 levelCount, U8* const* alphaMaps)
   : mMaterialCount(std::clamp(materialCount, 0, S32(MaxMaterials))), mLevelCount(std::clamp(levelCount, 1, 5))
{
   for (S32 i = 0; i < mMaterialCount; i++)
      mAlphaMaps[i] = alphaMaps[i];
   // One allocation holds the scratch tile and the sources. A material with five levels takes
   // 65536 + 16384 + 4096 + 1024 + 256 = 87296 texels.
   U32 total = ScratchTexels;
   for (S32 level = 0; level < mLevelCount; level++)
      total += U32(mMaterialCount) * ((SourceSize >> level) * (SourceSize >> level));
   mStore = new U32[total];
   // A material whose textures have not been added reads as black.
   std::memset(mStore, 0, total * sizeof(U32));
   mSources = new U32*[std::max(1, mLevelCount * mMaterialCount)];
   U32* at = mStore + ScratchTexels;
   for (S32 level = 0; level < mLevelCount; level++)
      for (S32 m = 0; m < mMaterialCount; m++)
      {
         // Entries are ordered by level first, then material, which is the indexing source()
         // relies on.
         mSources[level * mMaterialCount + m] = at;
         at += (SourceSize >> level) * (SourceSize >> level);
      }
}

Blender::~Blender()
{
   delete[] mStore;
   delete[] mSources;
}

// Regroups each level from rows of the whole image into 8 x 8 tiles stored one after another, so a
// blend can read a square's tile as one contiguous run. `levels` must have an entry for each of
// the mLevelCount levels.
void Blender::addSourceTexture(S32 material, const U8* const* levels)
{
   AssertFatal(material >= 0 && material < mMaterialCount, "Blender::addSourceTexture: no such material");
   for (S32 level = 0; level < mLevelCount; level++)
   {
      // The tile width runs from 32 at source level 0 to 2 at level 4, matching the n that blend
      // uses for the same level.
      const U32 width = SourceSize >> level, tileWidth = width / TilesPerSide;
      U32* out = source(level, material);
      const U8* in = levels[level];
      for (U32 py = 0; py < width; py++)
         for (U32 px = 0; px < width; px++, in += 3)
         {
            const U32 tile = (py / tileWidth) * TilesPerSide + px / tileWidth;
            // At level 0, pixel (40, 33) is in tile 1 * 8 + 1 = 9 at row 1, column 8, so it lands
            // at 9 * 1024 + 32 + 8 = 9256. The first input byte goes to the lowest byte, the top
            // byte stays 0.
            out[tile * tileWidth * tileWidth + (py % tileWidth) * tileWidth + px % tileWidth] =
               U32(in[0]) | U32(in[1]) << 8 | U32(in[2]) << 16;
         }
   }
}

// Read at each blend of two or more materials; it has no effect in a build without SSE2.
bool Blender::smUseSSE2 = true;

#if defined(__SSE2__)
/// The same arithmetic as blendTiles on eight 16-bit lanes (two texels) at a time: the signed high
/// product is (b * weight) >> 16, packing saturates to 0..255, and the sums wrap (as there).
void Blender::blendTilesSSE2(U32 count, const S32* materials, U32 log2N, const U32 corner[4], U32 tileIndex, S32 level)
{
   const U32 n = 1u << log2N;
   const __m128i zero = _mm_setzero_si128();
   // The scratch tile itself is the accumulator here, so it must start at zero.
   std::memset(mStore, 0, n * n * sizeof(U32));
   for (U32 k = 0; k < count; k++)
   {
      const TileWeights weights(mAlphaMaps[materials[k]], corner, log2N);
      const U32* tile = source(level, materials[k]) + tileIndex * n * n;
      for (U32 r = 0; r < n; r++)
      {
         const S32 left = weights.left(r), step = weights.step(r);
         const U32* in = tile + r * n;
         U32* out = mStore + r * n;
         // Two texels per step never run past a row, because n is a power of two and at least 2.
         for (U32 c = 0; c < n; c += 2)
         {
            const S16 w0 = S16(left + S32(c) * step), w1 = S16(left + S32(c + 1) * step);
            // The arguments go from the highest lane to the lowest, so w0 weights texel c and w1
            // texel c + 1.
            const __m128i lanes = _mm_set_epi16(w1, w1, w1, w1, w0, w0, w0, w0);
            const __m128i texels = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + c)), zero);
            const __m128i bytes = _mm_packus_epi16(_mm_mulhi_epi16(texels, lanes), zero);
            const __m128i sum = _mm_add_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(out + c)), bytes);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + c), sum);
         }
      }
   }
   // Doubling comes after the last material, making up for weights that are alpha / 512 rather
   // than alpha / 256.
   for (U32 i = 0; i < n * n; i += 2)
   {
      const __m128i sum = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mStore + i));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(mStore + i), _mm_add_epi8(sum, sum));
   }
}
#endif

// Adds each material's weighted channels in plain integers and writes mStore only at the end. A
// byte of 200 at alpha 255 gives 200 * 32640 >> 16 = 99, doubled to 198.
void Blender::blendTiles(U32 count, const S32* materials, U32 log2N, const U32 corner[4], U32 tileIndex, S32 level)
{
   const U32 n = 1u << log2N;
   S32 sum[ScratchTexels][3] = {};
   for (U32 k = 0; k < count; k++)
   {
      const TileWeights weights(mAlphaMaps[materials[k]], corner, log2N);
      // Tiles are n * n texels apart, which holds only if `level` is the source level whose tiles
      // are n wide.
      const U32* tile = source(level, materials[k]) + tileIndex * n * n;
      for (U32 r = 0; r < n; r++)
      {
         const S32 left = weights.left(r), step = weights.step(r);
         S32 weight = left;
         for (U32 c = 0; c < n; c++, weight += step)
         {
            const U32 texel = tile[r * n + c];
            for (U32 ch = 0; ch < 3; ch++)
               sum[r * n + c][ch] += S32(clampByte(mulHigh(S32(channel(texel, ch)), S16(weight))));
         }
      }
   }
   // Byte lanes: the sum and its doubling wrap. Alphas summing to at most 255 never reach it.
   for (U32 i = 0; i < n * n; i++)
   {
      U32 texel = 0;
      for (U32 ch = 0; ch < 3; ch++)
         texel |= ((2 * U32(sum[i][ch])) & 0xFF) << (8 * ch);
      mStore[i] = texel;
   }
}

// Lights one quarter of the current tile with light interpolated between four light map texels,
// and writes it to output levels 0 and 1. It reads mTile and mScratchWidth, so blend must set them
// first. The side e must be even, since level 1 takes 2 x 2 blocks.
void Blender::lightAndPackQuad(U32 tileX, U32 tileY, U32 log2e, const U16 light[4], U16* level0, U16* level1)
{
   const U32 e = 1u << log2e;
   S32 l00[3], l10[3], l01[3], l11[3];
   unpackLight(light[0], l00);
   unpackLight(light[1], l10);
   unpackLight(light[2], l01);
   unpackLight(light[3], l11);
   S32 products[32][32][3];
   for (U32 ch = 0; ch < 3; ch++)
   {
      // These steps lose nothing for e up to 16: light values are multiples of 1024, and dividing
      // by 16 down the rows and again along them still leaves whole numbers.
      const S32 stepLeft = (l01[ch] - l00[ch]) >> log2e, stepRight = (l11[ch] - l10[ch]) >> log2e;
      S32 left = l00[ch], right = l10[ch];
      for (U32 r = 0; r < e; r++, left += stepLeft, right += stepRight)
      {
         const S32 step = (right - left) >> log2e;
         S32 weight = left;
         for (U32 c = 0; c < e; c++, weight += step)
         {
            const U32 texel = mTile[(tileY + r) * mScratchWidth + tileX + c];
            products[r][c][ch] = mulHigh(S32(channel(texel, ch)), S16(weight));
         }
      }
   }
   for (U32 r = 0; r < e; r++)
      for (U32 c = 0; c < e; c++)
      {
         const S32* p = products[r][c];
         // A light field of 16 leaves a texel about as it was: 200 * 16384 >> 16 = 50, times 4 is
         // 200. Brighter light can pass 255, hence the clamp.
         level0[r * OutputSize + c] = pack(clampByte(4 * p[0]), clampByte(4 * p[1]), clampByte(4 * p[2]), 1);
      }
   for (U32 r = 0; r < e; r += 2)
      for (U32 c = 0; c < e; c += 2)
      {
         U32 v[3];
         for (U32 ch = 0; ch < 3; ch++)
         {
            const S32 sum =
               products[r][c][ch] + products[r][c + 1][ch] + products[r + 1][c][ch] + products[r + 1][c + 1][ch];
            // The sum of four products is already four times their mean, the same scale as level
            // 0. Products 50, 50, 51, 50 sum to 201 and give 200.
            v[ch] = clampByte(2 * (sum >> 1));
         }
         level1[(r / 2) * (OutputSize / 2) + c / 2] = pack(v[0], v[1], v[2], 0);
      }
}

// Used when a quarter tile is a single texel: one light value, no interpolation, and no level 1
// output.
void Blender::lightAndPackTexel(U32 tileX, U32 tileY, U16 light, U16* level0)
{
   S32 l[3];
   unpackLight(light, l);
   const U32 texel = mTile[tileY * mScratchWidth + tileX];
   U32 v[3];
   for (U32 ch = 0; ch < 3; ch++)
      v[ch] = clampByte(4 * mulHigh(S32(channel(texel, ch)), l[ch]));
   *level0 = pack(v[0], v[1], v[2], 1);
}

// Goes square by square: picks the materials, builds or points at a tile, then lights its four
// quarters into the output. The scratch tile, mTile and mScratchWidth are shared by these steps,
// so one Blender can run only one blend at a time.
void Blender::blend(S32 x, S32 y, S32 level, const TerrainFile& file, const U16* lightMap, U16* const* out)
{
   PROFILE_SCOPE("Blender");
   AssertFatal(level >= 2 && level <= 6, "Blender::blend: level out of range");
   // Squares times n is 128 at each level: 4 * 32 at level 2, 64 * 2 at level 6.
   const U32 log2N = U32(7 - level), n = 1u << log2N;
   AssertFatal(level - 2 < mLevelCount, "Blender::blend: the sources lack that level");
   const S32 sourceLevel = level - 2;
   const U32 squares = 1u << level;
   const U32 e = n / 2;
   mScratchWidth = n;
   for (U32 i = 0; i < squares; i++)
      for (U32 j = 0; j < squares; j++)
      {
         // Coordinates wrap at 256, negative ones too: -1 becomes 255.
         const U32 v = U32(x + S32(j)) & 255, t = U32(y + S32(i)) & 255;
         S32 materials[4];
         U32 count = 0;
         const U16 flags = file.findSquare(0, v, t)->flags;
         // Materials use flag bits from 0x8 upward. The four lowest-numbered ones are taken and
         // further ones are ignored.
         for (S32 k = 0; k < mMaterialCount && count < 4; k++)
            if (flags & (0x8 << k))
               materials[count++] = k;
         const U32 corner[4] = { TerrainFile::index(v, t), TerrainFile::index(v + 1, t), TerrainFile::index(v, t + 1),
                                 TerrainFile::index(v + 1, t + 1) };
         // Material textures repeat every 8 squares, one tile per square.
         const U32 tileIndex = (t & 7) * TilesPerSide + (v & 7);
         // A single material is read in place at full strength, whatever its alpha map holds; only
         // two or more are weighted into the scratch tile.
         if (count == 0)
         {
            // A square naming no material shows lit mid grey.
            for (U32 k = 0; k < n * n; k++)
               mStore[k] = 0x808080;
            mTile = mStore;
         }
         else if (count == 1)
            mTile = source(sourceLevel, materials[0]) + tileIndex * n * n;
         else
         {
#if defined(__SSE2__)
            if (smUseSSE2)
               blendTilesSSE2(count, materials, log2N, corner, tileIndex, sourceLevel);
            else
#endif
               blendTiles(count, materials, log2N, corner, tileIndex, sourceLevel);
            mTile = mStore;
         }
         for (U32 qy = 0; qy < 2; qy++)
            for (U32 qx = 0; qx < 2; qx++)
            {
               // The light map has two texels per square each way, one per quarter. Neighbours
               // wrap at the edge: for v = 255 and qx = 1, column is 511 and column1 is 0.
               const U32 row = (2 * t + qy) & 511, column = (2 * v + qx) & 511;
               const U32 row1 = (row + 1) & 511, column1 = (column + 1) & 511;
               const U16 light[4] = { lightMap[row * 512 + column], lightMap[row * 512 + column1],
                                      lightMap[row1 * 512 + column], lightMap[row1 * 512 + column1] };
               const U32 ox = j * n + qx * e, oy = i * n + qy * e;
               PROFILE_SCOPE("BlenderInASM");
               // At level 6 a quarter is one texel wide, too small for the 2 x 2 blocks that
               // lightAndPackQuad averages.
               if (level < 6)
                  lightAndPackQuad(qx * e, qy * e, log2N - 1, light, out[0] + oy * OutputSize + ox,
                                   out[1] + (oy / 2) * (OutputSize / 2) + ox / 2);
               else
                  lightAndPackTexel(qx, qy, light[0], out[0] + oy * OutputSize + ox);
            }
      }
   // Each level is made from the one before, so the order matters. Level 6 has filled only output
   // level 0 and starts at 1; the others already have level 1 and start at 2.
   if (level == 6)
      for (U32 k = 1; k < OutputLevels; k++)
         boxFilter(out[k - 1], OutputSize >> (k - 1), out[k]);
   else
      for (U32 k = 2; k < OutputLevels; k++)
         pointSample(out[k - 1], OutputSize >> (k - 1), out[k]);
}
