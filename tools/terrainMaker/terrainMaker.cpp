// terrainMaker: makes a ".ter" terrain from a formula or a greyscale PNG, with material alpha maps
// chosen by height and slope, and (optionally) generated textures for its materials beside it.
//
//   terrainMaker [--formula mound|hills|flat | --png file.png] [--height units] [--textures]
//                [--no-materials] out.ter
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

   struct Material
   {
      const char* name;
      U8 colour[3]; ///< the texture's mean colour
      U8 contrast;  ///< its noise amplitude
   };
   const Material gMaterials[] = {
      { "sand", { 194, 178, 128 }, 24 },
      { "grass", { 86, 125, 70 }, 30 },
      { "rock", { 120, 116, 110 }, 40 },
      { "snow", { 235, 238, 242 }, 12 },
   };
   constexpr U32 MaterialCount = sizeof(gMaterials) / sizeof(gMaterials[0]);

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

   /// Alpha maps summing to 255 at every point: sand low, snow high, rock on steep slopes, grass elsewhere.
   void paintMaterials(TerrainFile& file, F32 maxHeight)
   {
      for (U32 m = 0; m < MaterialCount; m++)
      {
         file.materialNames[m] = gStringTable->insert(gMaterials[m].name, true);
         file.ensureAlphaMap(m);
      }
      for (U32 y = 0; y < Size; y++)
         for (U32 x = 0; x < Size; x++)
         {
            const F32 h = file.height(x, y) / 32.0f / std::max(maxHeight, 1.0f);
            const F32 dx = (F32(file.height(x + 1, y)) - F32(file.height(x - 1, y))) / 32.0f / 16.0f;
            const F32 dy = (F32(file.height(x, y + 1)) - F32(file.height(x, y - 1))) / 32.0f / 16.0f;
            const F32 slope = std::sqrt(dx * dx + dy * dy);
            F32 w[MaterialCount];
            w[0] = std::clamp((0.2f - h) * 8.0f, 0.0f, 1.0f);
            w[3] = std::clamp((h - 0.75f) * 8.0f, 0.0f, 1.0f);
            w[2] = std::clamp((slope - 0.5f) * 3.0f, 0.0f, 1.0f);
            w[1] = std::max(0.0f, 1.0f - w[0] - w[2] - w[3]);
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

   bool writeTexture(const std::string& path, const Material& material, U32 seed)
   {
      GBitmap bitmap(256, 256, false, RGB);
      for (U32 y = 0; y < 256; y++)
         for (U32 x = 0; x < 256; x++)
         {
            const F32 n = smoothNoise(F32(x) / 16.0f, F32(y) / 16.0f, 16, seed) * 0.6f +
                          smoothNoise(F32(x) / 4.0f, F32(y) / 4.0f, 64, seed + 7) * 0.4f - 0.5f;
            U8* p = bitmap.getAddress(x, y);
            for (U32 c = 0; c < 3; c++)
               p[c] = U8(std::clamp(F32(material.colour[c]) + n * 2.0f * F32(material.contrast), 0.0f, 255.0f));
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
                   "[--textures] [--no-materials] out.ter\n");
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
   F32 maxHeight = 300.0f;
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

   TerrainFile* file = new TerrainFile;
   for (U32 i = 0; i < Size * Size; i++)
      file->heightMap[i] = U16(std::clamp(heights[i] * 32.0f, 0.0f, 65535.0f));
   if (materials)
      paintMaterials(*file, maxHeight);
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
         if (!writeTexture(directory + "/" + gMaterials[m].name + ".png", gMaterials[m], m * 11 + 3))
         {
            std::fprintf(stderr, "terrainMaker: cannot write the texture %s\n", gMaterials[m].name);
            return 1;
         }
   return 0;
}
