// terrainMaker: makes a ".ter" terrain from a formula or a greyscale PNG, with material alpha maps
// chosen by height and slope, and (optionally) generated textures for its materials beside it.
//
//   terrainMaker [--formula mound|hills|flat | --png file.png] [--height units] [--water level]
//                [--textures] [--no-materials] out.ter
//
// --water gives the height of the mission's water, which sand lines and rings, with a level shore
// round it cut into steep banks (see levelShores). --textures writes the
// materials' textures beside the terrain, and detail.png, a grey texture for the near ground.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "dgl/gBitmap.h"
#include "platform/platformFile.h"
#include "terrain/terrainFile.h"

namespace
{
   constexpr U32 Size = TerrainFile::BlockSize;

   /// The materials in alpha-map order; their names are the ones missions map footsteps and dust to.
   const char* const gMaterialNames[] = { "sand", "grass", "rock", "snow" };
   constexpr U32 MaterialCount = sizeof(gMaterialNames) / sizeof(gMaterialNames[0]);
   enum MaterialSlot : U32
   {
      Sand,
      Grass,
      Rock,
      Snow
   };

   /// A repeatable hash noise in 0..1.
   F32 hashNoise(U32 x, U32 y, U32 seed)
   {
      U32 h = x * 374761393u + y * 668265263u + seed * 2246822519u;
      h = (h ^ (h >> 13)) * 1274126177u;
      return F32((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
   }

   /// Value noise that wraps every `period` texels, so the textures tile.
   F32 smoothNoise(F32 x, F32 y, U32 period, U32 seed)
   {
      const S32 x0 = S32(std::floor(x)), y0 = S32(std::floor(y));
      const F32 fx = x - F32(x0), fy = y - F32(y0);
      auto at = [&](S32 ix, S32 iy) { return hashNoise(U32(ix) % period, U32(iy) % period, seed); };
      const F32 sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
      const F32 a = at(x0, y0) + sx * (at(x0 + 1, y0) - at(x0, y0));
      const F32 b = at(x0, y0 + 1) + sx * (at(x0 + 1, y0 + 1) - at(x0, y0 + 1));
      return a + sy * (b - a);
   }

   constexpr U32 TextureSide = 256;
   constexpr F32 TwoPi = 6.2831853f;

   /// Value noise over a texture of TextureSide texels with `cellsX` by `cellsY` cells across it;
   /// it wraps at the texture's edges, so the texture tiles.
   F32 tileNoise(F32 x, F32 y, U32 cellsX, U32 cellsY, U32 seed)
   {
      const F32 u = x * F32(cellsX) / F32(TextureSide), v = y * F32(cellsY) / F32(TextureSide);
      const S32 x0 = S32(std::floor(u)), y0 = S32(std::floor(v));
      const F32 fx = u - F32(x0), fy = v - F32(y0);
      auto at = [&](S32 ix, S32 iy) { return hashNoise(U32(ix) % cellsX, U32(iy) % cellsY, seed); };
      const F32 sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
      const F32 a = at(x0, y0) + sx * (at(x0 + 1, y0) - at(x0, y0));
      const F32 b = at(x0, y0 + 1) + sx * (at(x0 + 1, y0 + 1) - at(x0, y0 + 1));
      return a + sy * (b - a);
   }

   /// Octaves of tileNoise from `cells` cells across, each twice as fine and half as strong; 0..1.
   F32 tileFractal(F32 x, F32 y, U32 cells, U32 octaves, U32 seed)
   {
      F32 sum = 0.0f, weight = 0.0f, amplitude = 1.0f;
      for (U32 o = 0; o < octaves; o++, cells *= 2, amplitude *= 0.5f)
      {
         sum += amplitude * tileNoise(x, y, cells, cells, seed + o);
         weight += amplitude;
      }
      return sum / weight;
   }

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

   /// Grass: lush and dry patches, blades as short upright streaks, darker clumps between them and
   /// a rare flower.
   Rgb grassTexel(U32 x, U32 y)
   {
      const F32 fx = F32(x), fy = F32(y);
      const F32 patch = tileFractal(fx, fy, 4, 3, 101);
      Rgb c = mix({ 62, 104, 44 }, { 124, 132, 64 }, std::clamp((patch - 0.35f) * 2.2f, 0.0f, 1.0f));
      const F32 blades = tileNoise(fx, fy, 128, 24, 102) * 0.6f + tileNoise(fx, fy, 64, 12, 103) * 0.4f;
      const F32 clumps = tileFractal(fx, fy, 16, 2, 104);
      const F32 grain = hashNoise(x, y, 105);
      F32 k = 0.62f + 0.5f * blades + 0.12f * (grain - 0.5f);
      if (clumps < 0.35f)
         k *= 0.75f + 0.25f * clumps / 0.35f;
      c = scale(c, k);
      if (hashNoise(x / 2, y / 2, 106) > 0.9993f)
         c = hashNoise(x / 2, y / 2, 107) > 0.5f ? Rgb{ 230, 210, 70 } : Rgb{ 225, 225, 235 };
      return c;
   }

   /// Rock: strata of different tones bent by a slow warp, dark seams between them, cracks and grain.
   Rgb rockTexel(U32 x, U32 y)
   {
      const F32 fx = F32(x), fy = F32(y);
      constexpr U32 Layers = 23;
      const F32 t =
         fy + 36.0f * (tileFractal(fx, fy, 3, 3, 201) - 0.5f) + 9.0f * std::sin(fx * TwoPi / F32(TextureSide));
      const F32 layerAt = (t + F32(TextureSide)) * F32(Layers) / F32(TextureSide);
      const U32 layer = U32(std::floor(layerAt)) % Layers;
      const F32 within = layerAt - std::floor(layerAt);
      const F32 tone = hashNoise(layer, 0, 202);
      Rgb c = mix({ 92, 89, 86 }, { 128, 117, 102 }, tone);
      c = mix(c, { 104, 100, 96 }, 0.4f * hashNoise(layer, 1, 203));
      F32 k = 0.8f + 0.3f * tileFractal(fx, fy, 16, 3, 204) + 0.1f * (hashNoise(x, y, 205) - 0.5f);
      if (within < 0.1f)
         k *= 0.75f + 0.25f * within / 0.1f;
      const F32 crack = std::fabs(tileFractal(fx, fy, 8, 2, 206) - 0.5f);
      if (crack < 0.006f)
         k *= 0.75f + 0.25f * crack / 0.006f;
      return scale(c, k);
   }

   /// Sand: fine grain, wind ripples and the odd dark pebble.
   Rgb sandTexel(U32 x, U32 y)
   {
      const F32 fx = F32(x), fy = F32(y);
      const F32 ripple = std::sin((fx + 14.0f * tileFractal(fx, fy, 4, 2, 301)) * TwoPi * 12.0f / F32(TextureSide));
      Rgb c = mix({ 176, 156, 112 }, { 208, 192, 150 }, tileFractal(fx, fy, 4, 3, 302));
      c = scale(c, 0.96f + 0.05f * ripple + 0.12f * (hashNoise(x, y, 303) - 0.5f));
      if (hashNoise(x / 2, y / 2, 304) > 0.998f)
         c = scale(c, 0.75f);
      return c;
   }

   /// Snow: soft drifts with blue shadows and a rare glint.
   Rgb snowTexel(U32 x, U32 y)
   {
      const F32 fx = F32(x), fy = F32(y);
      Rgb c = mix({ 200, 210, 228 }, { 242, 244, 248 }, tileFractal(fx, fy, 4, 4, 401));
      if (hashNoise(x, y, 402) > 0.997f)
         c = { 255, 255, 255 };
      return c;
   }

   Rgb (*const gTexelMakers[MaterialCount])(U32, U32) = { sandTexel, grassTexel, rockTexel, snowTexel };

   /// The detail texture drawn over the near ground: grey about the middle (which leaves the ground's
   /// colour as it is), with fine clods and grain. It doubles the ground's colour where it is white, so
   /// its light texels are kept low: lit sand under them glowed white.
   Rgb detailTexel(U32 x, U32 y)
   {
      const F32 fx = F32(x), fy = F32(y);
      const F32 v = 124.0f + 44.0f * (tileFractal(fx, fy, 32, 3, 501) - 0.5f) + 18.0f * (hashNoise(x, y, 502) - 0.5f);
      return { v, v, v };
   }

   F32 formulaHeight(const std::string& formula, U32 x, U32 y, F32 maxHeight)
   {
      if (formula == "flat")
         return maxHeight * 0.1f;
      if (formula == "mound")
      {
         const F32 dx = F32(64 - S32(x & 127)), dy = F32(64 - S32(y & 127));
         const F32 d = std::min(1.0f, std::sqrt(dx * dx + dy * dy) / 64.0f);
         return (1.0f - d) * (1.0f - d) * maxHeight;
      }
      // "hills": octaves of wrapping noise, so the terrain tiles seamlessly.
      F32 h = 0.0f, amplitude = 0.5f;
      for (U32 octave = 0, period = 8; octave < 5; octave++, period *= 2, amplitude *= 0.5f)
         h += amplitude *
              smoothNoise(F32(x) * F32(period) / F32(Size), F32(y) * F32(period) / F32(Size), period, octave + 1);
      return std::clamp(h, 0.0f, 1.0f) * maxHeight;
   }

   bool pngHeights(const char* path, F32 maxHeight, std::vector<F32>& heights)
   {
      FileStream stream;
      GBitmap bitmap;
      if (!stream.open(path, FileStream::Read) || !bitmap.readPNG(stream))
      {
         std::fprintf(stderr, "terrainMaker: cannot read the PNG %s\n", path);
         return false;
      }
      for (U32 y = 0; y < Size; y++)
         for (U32 x = 0; x < Size; x++)
         {
            ColorI c;
            bitmap.getColor(x * bitmap.getWidth() / Size, y * bitmap.getHeight() / Size, c);
            heights[y * Size + x] = F32(c.red + c.green + c.blue) / (3.0f * 255.0f) * maxHeight;
         }
      return true;
   }

   /// A level shore round every lake (a pool of water of at least LakeSquares): dry ground within three squares of the water is lowered to a
   /// shelf that rises gently from a unit above the water, and over the next three squares the ground
   /// blends back into the hillside, so that a bank too steep to walk or drive along gets a strip of
   /// beach at its foot. Ground already below the shelf is left alone, and so are puddles and the
   /// land round them. Distances are in squares, across the terrain's wrapping edges.
   void levelShores(std::vector<F32>& heights, F32 waterLevel)
   {
      constexpr F32 ShelfSquares = 3.0f, BlendSquares = 2.0f, ShelfRise = 0.6f;
      constexpr F32 Reach = ShelfSquares + BlendSquares;
      constexpr U32 LakeSquares = 32;
      auto neighbour = [](U32 i, S32 dx, S32 dy)
      { return U32((S32(i / Size) + dy) & S32(Size - 1)) * Size + U32((S32(i % Size) + dx) & S32(Size - 1)); };

      // Each pool of wet points (joined across corners too) is found whole; a lake's points seed
      // the distances.
      std::vector<F32> distance(Size * Size, Reach + 1.0f);
      std::vector<U8> seen(Size * Size, 0);
      using Entry = std::pair<F32, U32>;
      std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
      for (U32 start = 0; start < Size * Size; start++)
      {
         if (seen[start] || !(heights[start] < waterLevel))
            continue;
         std::vector<U32> pool{ start };
         seen[start] = 1;
         for (size_t k = 0; k < pool.size(); k++)
            for (S32 dy = -1; dy <= 1; dy++)
               for (S32 dx = -1; dx <= 1; dx++)
               {
                  const U32 j = neighbour(pool[k], dx, dy);
                  if (!seen[j] && heights[j] < waterLevel)
                  {
                     seen[j] = 1;
                     pool.push_back(j);
                  }
               }
         if (pool.size() < LakeSquares)
            continue;
         for (U32 i : pool)
         {
            distance[i] = 0.0f;
            open.push({ 0.0f, i });
         }
      }
      while (!open.empty())
      {
         const auto [d, i] = open.top();
         open.pop();
         if (d > distance[i])
            continue;
         for (S32 dy = -1; dy <= 1; dy++)
            for (S32 dx = -1; dx <= 1; dx++)
            {
               const U32 j = neighbour(i, dx, dy);
               const F32 step = d + ((dx && dy) ? 1.4142136f : 1.0f);
               if (step < distance[j])
               {
                  distance[j] = step;
                  open.push({ step, j });
               }
            }
      }
      for (U32 i = 0; i < Size * Size; i++)
      {
         const F32 d = distance[i];
         if (d <= 0.0f || d >= Reach)
            continue;
         const F32 shelf = waterLevel + 1.0f + ShelfRise * std::min(d, ShelfSquares);
         const F32 b = std::max(0.0f, d - ShelfSquares) / BlendSquares;
         heights[i] = std::min(heights[i], shelf + (heights[i] - shelf) * b);
      }
   }

   /// Alpha maps summing to 255 at every point: rock on steep slopes, snow high up, sand on the lake
   /// bed and in a ring round it (below 20% of the height when there is no water), grass elsewhere.
   /// The borders wander with noise, so that no material ends on a contour line.
   void paintMaterials(TerrainFile& file, F32 maxHeight, F32 waterLevel)
   {
      for (U32 m = 0; m < MaterialCount; m++)
      {
         file.materialNames[m] = gStringTable->insert(gMaterialNames[m], true);
         file.ensureAlphaMap(m);
      }
      const F32 top = std::max(maxHeight, 1.0f);
      for (U32 y = 0; y < Size; y++)
         for (U32 x = 0; x < Size; x++)
         {
            const F32 height = file.height(x, y) / 32.0f;
            const F32 dx = (F32(file.height(x + 1, y)) - F32(file.height(x - 1, y))) / 32.0f / 16.0f;
            const F32 dy = (F32(file.height(x, y + 1)) - F32(file.height(x, y - 1))) / 32.0f / 16.0f;
            const F32 slope = std::sqrt(dx * dx + dy * dy);
            const F32 wander = smoothNoise(F32(x) / 4.0f, F32(y) / 4.0f, 64, 91) - 0.5f;
            F32 w[MaterialCount];
            w[Rock] = std::clamp((slope - 0.5f - 0.3f * wander) * 4.0f, 0.0f, 1.0f);
            w[Snow] = std::clamp((height / top - 0.75f + 0.1f * wander) * 8.0f, 0.0f, 1.0f) * (1.0f - 0.7f * w[Rock]);
            if (waterLevel >= 0.0f)
               w[Sand] = std::clamp((waterLevel + 3.0f + 2.0f * wander - height) / 1.5f, 0.0f, 1.0f);
            else
               w[Sand] = std::clamp((0.2f - height / top) * 8.0f, 0.0f, 1.0f);
            w[Sand] *= 1.0f - w[Rock];
            w[Grass] = std::max(0.0f, 1.0f - w[Sand] - w[Rock] - w[Snow]);
            F32 sum = 0.0f;
            for (F32 v : w)
               sum += v;
            // Whole alphas that add up to exactly 255: the remainder goes to the largest weight.
            U32 total = 0, largest = 0;
            for (U32 m = 0; m < MaterialCount; m++)
            {
               const U32 a = U32(w[m] / sum * 255.0f);
               file.alphaMaps[m][TerrainFile::index(x, y)] = U8(a);
               total += a;
               if (w[m] > w[largest])
                  largest = m;
            }
            file.alphaMaps[largest][TerrainFile::index(x, y)] += U8(255 - total);
         }
   }

   /// The terrain's blender doubles a material's colour under full light (it keeps room for light
   /// brighter than white), so the materials are written darker by this much: made at their own
   /// colours, lit sand and grass under the sun washed out to white.
   constexpr F32 MaterialShade = 0.75f;

   bool writeTexture(const std::string& path, Rgb (*texel)(U32, U32), F32 shade = 1.0f)
   {
      GBitmap bitmap(TextureSide, TextureSide, false, RGB);
      for (U32 y = 0; y < TextureSide; y++)
         for (U32 x = 0; x < TextureSide; x++)
         {
            const Rgb c = scale(texel(x, y), shade);
            U8* p = bitmap.getAddress(x, y);
            p[0] = U8(std::clamp(c.r, 0.0f, 255.0f));
            p[1] = U8(std::clamp(c.g, 0.0f, 255.0f));
            p[2] = U8(std::clamp(c.b, 0.0f, 255.0f));
         }
      FileStream stream;
      return stream.open(path.c_str(), FileStream::Write) && bitmap.writePNG(stream);
   }

   /// On -h the usage goes to standard output and the program succeeds; on bad arguments to
   /// standard error, with the usage's exit status.
   int usage(bool asked = false)
   {
      std::fprintf(asked ? stdout : stderr,
                   "usage: terrainMaker [--formula mound|hills|flat | --png file.png] [--height units] "
                   "[--water level] [--textures] [--no-materials] out.ter\n");
      return asked ? 0 : 2;
   }

   /// A whole number or decimal, nothing after it.
   bool parseNumber(const char* text, F32& value)
   {
      char* end = nullptr;
      value = F32(std::strtod(text, &end));
      return end != text && !*end;
   }
}

int main(int argc, char** argv)
{
   std::string formula = "hills", png, out;
   F32 maxHeight = 300.0f, waterLevel = -1.0f;
   bool textures = false, materials = true;
   for (int i = 1; i < argc; i++)
   {
      const std::string arg = argv[i];
      if (arg == "-h" || arg == "--help")
         return usage(true);
      if (arg == "--formula" && i + 1 < argc)
         formula = argv[++i];
      else if (arg == "--png" && i + 1 < argc)
         png = argv[++i];
      else if (arg == "--height" && i + 1 < argc)
      {
         if (!parseNumber(argv[++i], maxHeight))
            return usage();
         maxHeight = std::clamp(maxHeight, 0.0f, 2047.0f);
      }
      else if (arg == "--water" && i + 1 < argc)
      {
         if (!parseNumber(argv[++i], waterLevel) || !(waterLevel >= 0.0f && waterLevel <= 2047.0f))
            return usage();
      }
      else if (arg == "--textures")
         textures = true;
      else if (arg == "--no-materials")
         materials = false;
      else if (!arg.empty() && arg[0] != '-' && out.empty())
         out = arg;
      else
         return usage();
   }
   if (out.empty() || (formula != "hills" && formula != "mound" && formula != "flat"))
      return usage();

   StringTable::create();
   std::vector<F32> heights(Size * Size);
   if (!png.empty())
   {
      if (!pngHeights(png.c_str(), maxHeight, heights))
         return 1;
   }
   else
      for (U32 y = 0; y < Size; y++)
         for (U32 x = 0; x < Size; x++)
            heights[y * Size + x] = formulaHeight(formula, x, y, maxHeight);
   if (waterLevel >= 0.0f)
      levelShores(heights, waterLevel);

   TerrainFile* file = new TerrainFile;
   for (U32 i = 0; i < Size * Size; i++)
      file->heightMap[i] = U16(std::clamp(heights[i] * 32.0f, 0.0f, 65535.0f));
   if (materials)
      paintMaterials(*file, maxHeight, waterLevel);
   file->setHeightfieldScript(("terrainMaker " + (png.empty() ? "--formula " + formula : "--png " + png)).c_str());

   const std::string directory = out.find('/') == std::string::npos ? "." : out.substr(0, out.rfind('/'));
   Platform::createPath(out.c_str());
   FileStream stream;
   if (!stream.open(out.c_str(), FileStream::Write) || !file->write(stream))
   {
      std::fprintf(stderr, "terrainMaker: cannot write %s\n", out.c_str());
      return 1;
   }
   stream.close();
   delete file;
   if (textures && materials)
      for (U32 m = 0; m < MaterialCount; m++)
         if (!writeTexture(directory + "/" + gMaterialNames[m] + ".png", gTexelMakers[m], MaterialShade))
         {
            std::fprintf(stderr, "terrainMaker: cannot write the texture %s\n", gMaterialNames[m]);
            return 1;
         }
   if (textures && !writeTexture(directory + "/detail.png", detailTexel))
   {
      std::fprintf(stderr, "terrainMaker: cannot write the detail texture\n");
      return 1;
   }
   return 0;
}
