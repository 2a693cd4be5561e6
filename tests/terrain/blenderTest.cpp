// The texture blender's texels: single and mixed materials, wrapping sums, light values and mips.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/profiler.h"
#include "randomSources.h"
#include "terrain/blender.h"
#include "terrain/terrainFile.h"

namespace
{
   /// A terrain whose materials have constant alphas, each with a constant-colour texture.
   struct BlendScene
   {
      explicit BlendScene(const std::vector<std::pair<U8, U32>>& materials) // (alpha, 0xBBGGRR)
      {
         file = new TerrainFile;
         for (U32 i = 0; i < materials.size(); i++)
            std::memset(file->ensureAlphaMap(i), materials[i].first, 65536);
         file->buildGridMap();
         blender = new Blender(S32(materials.size()), 5, file->alphaMaps);
         for (U32 i = 0; i < materials.size(); i++)
         {
            std::vector<std::vector<U8>> levels(5);
            const U8* pointers[5];
            for (U32 l = 0; l < 5; l++)
            {
               const U32 w = 256 >> l;
               levels[l].resize(w * w * 3);
               for (U32 p = 0; p < w * w; p++)
                  for (U32 c = 0; c < 3; c++)
                     levels[l][p * 3 + c] = U8(materials[i].second >> (8 * c));
               pointers[l] = levels[l].data();
            }
            blender->addSourceTexture(S32(i), pointers);
         }
         for (U32 l = 0; l < 8; l++)
            out[l].resize((128 >> l) * (128 >> l));
      }
      ~BlendScene()
      {
         delete blender;
         delete file;
      }
      /// Blends with a light map of one value everywhere; the level-0 texel at (x, y).
      void blend(S32 level, U16 light)
      {
         std::vector<U16> lightMap(512 * 512, light);
         U16* levels[8];
         for (U32 l = 0; l < 8; l++)
            levels[l] = out[l].data();
         blender->blend(8, 16, level, *file, lightMap.data(), levels);
      }

      TerrainFile* file;
      Blender* blender;
      std::vector<U16> out[8];
   };

   U16 lightValue(U32 c)
   {
      return U16(c << 11 | c << 6 | c << 1 | 1);
   }
   /// The output texel of three bytes (red in the top field).
   U16 blendedTexel(U32 r, U32 g, U32 b, U32 alpha)
   {
      return U16((r & 0xF8) << 8 | (g & 0xF8) << 3 | (b & 0xF8) >> 2 | alpha);
   }
}

TEST(Blender, GoldenTexels)
{
   struct Case
   {
      const char* what;
      std::vector<std::pair<U8, U32>> materials;
      U16 light;
      U16 expected;
   };
   const Case cases[] = {
      // One material shows at full strength whatever its alpha; light 16 keeps the bytes but
      // their two low bits ((b * 16384) >> 16 then times 4), and packing drops three.
      { "one", { { 9, 0xC89664 } }, lightValue(16), blendedTexel(100, 148, 200, 1) },
      // Light 31 nearly doubles, saturating.
      { "bright", { { 255, 0xC89664 } }, lightValue(31), blendedTexel(192, 255, 255, 1) },
      // The grey light of blended dynamic lighting: 15/16.
      { "grey", { { 255, 0xC89664 } }, lightValue(15), blendedTexel(92, 140, 184, 1) },
      // Two halves: 2 * ((200 * 128 * 128) >> 16) = 100 red, 2 * ((200 * 127 * 128) >> 16) = 98 blue.
      { "two", { { 128, 0x0000C8 }, { 127, 0xC80000 } }, lightValue(16), blendedTexel(100, 0, 96, 1) },
      // Three full alphas of 128: 3 * 63 = 189, doubled 378, wraps to 122; lit, 120.
      { "wrap",
        { { 255, 0x808080 }, { 255, 0x808080 }, { 255, 0x808080 } },
        lightValue(16),
        blendedTexel(120, 120, 120, 1) },
      // Four full alphas of 144: 4 * 71 = 284 wraps to 28 in the sum, 56 doubled.
      { "sum wraps",
        { { 255, 0x909090 }, { 255, 0x909090 }, { 255, 0x909090 }, { 255, 0x909090 } },
        lightValue(16),
        blendedTexel(56, 56, 56, 1) },
      // Five named at a square: the fifth (all green) is not blended; 2 * 4 * ((80 * 6400) >> 16) = 56.
      { "five",
        { { 50, 0x000050 }, { 50, 0x000050 }, { 50, 0x000050 }, { 50, 0x000050 }, { 50, 0x00FF00 } },
        lightValue(16),
        blendedTexel(56, 0, 0, 1) },
      // No material: lit mid grey.
      { "none", {}, lightValue(16), blendedTexel(128, 128, 128, 1) },
   };
   for (const Case& c : cases)
   {
      BlendScene scene(c.materials);
      scene.blend(2, c.light);
      EXPECT_EQ(scene.out[0][0], c.expected) << c.what;
      EXPECT_EQ(scene.out[0][127 * 128 + 127], c.expected) << c.what;
   }
   // The blend and its lighting are profiler blocks of their own.
   for (const char* name : { "Blender", "BlenderInASM" })
   {
      bool found = false;
      for (ProfilerRoot* root = ProfilerRoot::getRootList(); root && !found; root = root->mNextRoot)
         found = std::string(root->mName) == name;
      EXPECT_TRUE(found) << name;
   }
}

TEST(Blender, MipLevels)
{
   BlendScene scene({ { 255, 0x405060 } });
   struct Case
   {
      S32 level;
      U16 alphaLevel1; ///< the alpha bit of level 1 and below
   };
   for (const Case& c : { Case{ 2, 0 }, Case{ 5, 0 }, Case{ 6, 0 } })
   {
      scene.blend(c.level, lightValue(16));
      const U16 top = scene.out[0][5 * 128 + 9];
      EXPECT_EQ(top & 1, 1) << c.level;
      for (U32 l = 1; l < 8; l++)
         for (U16 t : scene.out[l])
            ASSERT_EQ(t, U16((top & ~1u) | c.alphaLevel1)) << c.level << " " << l;
   }
   // A checker light: level 6 squares box-filter their mips, smaller levels point-sample them.
   BlendScene checker({ { 255, 0xF0F0F0 } });
   std::vector<U16> lightMap(512 * 512);
   for (U32 y = 0; y < 512; y++)
      for (U32 x = 0; x < 512; x++)
         lightMap[y * 512 + x] = lightValue(((x + y) & 1) ? 8 : 16);
   U16* levels[8];
   for (U32 l = 0; l < 8; l++)
      levels[l] = checker.out[l].data();
   checker.blender->blend(0, 0, 6, *checker.file, lightMap.data(), levels);
   // 240 at light 16 and 8: 240 and 120, fields 30 and 15; the mean of 2 of each is 22.
   EXPECT_EQ(checker.out[1][0], U16(22 << 11 | 22 << 6 | 22 << 1));
}

TEST(Blender, SSE2GivesThePlainTexels)
{
   // Random alphas (sums well above 255 too), random textures and light: every level, many squares.
   TerrainFile* file = new TerrainFile;
   std::mt19937 random(77);
   for (U32 m = 0; m < 6; m++)
   {
      U8* map = file->ensureAlphaMap(m);
      for (U32 i = 0; i < 65536; i++)
         map[i] = U8(random() % 3 == 0 ? 0 : random());
   }
   file->buildGridMap();
   Blender blender(6, 5, file->alphaMaps);
   addRandomSources(blender, 6, random);
   std::vector<U16> light(512 * 512);
   for (U16& v : light)
      v = U16(random() | 1);
   std::vector<U16> plain[8], packed[8];
   U16 *plainOut[8], *packedOut[8];
   for (U32 l = 0; l < 8; l++)
   {
      plain[l].resize((128 >> l) * (128 >> l));
      packed[l].resize(plain[l].size());
      plainOut[l] = plain[l].data();
      packedOut[l] = packed[l].data();
   }
   for (U32 trial = 0; trial < 40; trial++)
   {
      const S32 level = S32(2 + trial % 5), x = S32(random() % 256), y = S32(random() % 256);
      Blender::smUseSSE2 = false;
      blender.blend(x, y, level, *file, light.data(), plainOut);
      Blender::smUseSSE2 = true;
      blender.blend(x, y, level, *file, light.data(), packedOut);
      for (U32 l = 0; l < 8; l++)
         ASSERT_EQ(plain[l], packed[l]) << "level " << level << " at " << x << ", " << y << " mip " << l;
   }
   delete file;
}
