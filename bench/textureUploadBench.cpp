// Texture upload through the texture manager against the same pixels handed to GL directly, on Mesa's
// software rasteriser: one level, a full mip chain, a palettised image and an image needing padding.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "benchCheck.h"

#include "console/core/console.h"
#include "core/stringTable.h"
#include "dgl/displayDevice.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/textureHandle.h"
#include "dgl/textureManager.h"
#include "platform/platformWindow.h"

namespace
{
   // A power of two, so among the cases here only managerPadded, at 500 x 312, needs padding.
   constexpr U32 Side = 512;

   // The caller owns the bitmap. The same arguments give the same pixels each time, which
   // uploadManaged relies on when it checks a texture against a second, separately made image.
   GBitmap* makeImage(U32 width, U32 height, BitmapFormat format)
   {
      GBitmap* bitmap = new GBitmap(width, height, false, format);
      if (format == Palettized)
      {
         GPalette* palette = new GPalette;
         // Red equals the index, so no two entries share a colour and a wrong lookup shows. Green
         // wraps in its U8: entry 100 is 100, 44, 155.
         for (U32 i = 0; i < GPalette::ColorCount; i++)
            palette->colors[i].set(U8(i), U8(i * 3), U8(255 - i));
         bitmap->attachPalette(palette);
      }
      U8* bits = bitmap->getWritableBits();
      // Takes the top byte of a wrapping 32-bit product, which scatters neighbouring bytes: the
      // first three are 0, 158 and 60. A shifted or swapped texel is then unlikely to match by
      // chance.
      for (U32 i = 0; i < width * height * bitmap->getBytesPerPixel(); i++)
         bits[i] = U8((i * 2654435761u) >> 24);
      return bitmap;
   }

   // The resolution preference is set before the video is installed and the window opened, and the
   // texture manager is created only once a display device exists.
   bool startGL()
   {
      StringTable::create();
      Con::init();
      Platform::init();
      Con::setVariable("$pref::Video::resolution", "640 480 32");
      Video::installVideo();
      Platform::initWindow(640, 480, "texture upload");
      if (!Video::getCurrentDevice())
         return false;
      TextureManager::create();
      return true;
   }

   /// The texture `name` holds `image` (its colours, through its palette when it has one) in its
   /// corner at every level the image has, and the chain reaches 1 x 1 when `mips`.
   void requireTexture(GLuint name, const GBitmap& image, bool mips)
   {
      glBindTexture(GL_TEXTURE_2D, name);
      // Rows are read back tightly packed, as the indexing below assumes. With the default
      // alignment of 4, a level 2 texels wide would have its 6-byte rows padded to 8.
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      for (U32 level = 0; level < image.getNumMipLevels(); level++)
      {
         // The texture may be larger than the image when it was padded. Texels are therefore
         // indexed by the texture's width and image bits by the image's, and only the image's
         // corner is compared.
         GLint width = 0, height = 0;
         glGetTexLevelParameteriv(GL_TEXTURE_2D, GLint(level), GL_TEXTURE_WIDTH, &width);
         glGetTexLevelParameteriv(GL_TEXTURE_2D, GLint(level), GL_TEXTURE_HEIGHT, &height);
         Bench::require(width >= GLint(image.getWidth(level)) && height >= GLint(image.getHeight(level)),
                        "a level smaller than the image");
         std::vector<U8> texels(size_t(width) * height * 3);
         glGetTexImage(GL_TEXTURE_2D, GLint(level), GL_RGB, GL_UNSIGNED_BYTE, texels.data());
         for (U32 y = 0; y < image.getHeight(level); y++)
            for (U32 x = 0; x < image.getWidth(level); x++)
            {
               const U8* texel = &texels[(size_t(y) * width + x) * 3];
               // Level 0 through the bitmap's own reading (its palette); the extruded levels are RGB.
               ColorI expected;
               if (level == 0)
                  Bench::require(image.getColor(x, y, expected), "no colour in the image");
               else
               {
                  const U8* bits = image.getBits(level) + (size_t(y) * image.getWidth(level) + x) * 3;
                  expected.set(bits[0], bits[1], bits[2]);
               }
               if (texel[0] != expected.red || texel[1] != expected.green || texel[2] != expected.blue)
               {
                  std::fprintf(stderr, "level %u at %u %u: %u %u %u, not %u %u %u\n", level, x, y, texel[0], texel[1],
                               texel[2], expected.red, expected.green, expected.blue);
                  Bench::fail("the texture is not the image");
               }
            }
      }
      if (mips)
      {
         GLint width = 0;
         // Levels count from 0: a 512 image halves down to 1 in ten levels, so level 9 is the one
         // asked for.
         glGetTexLevelParameteriv(GL_TEXTURE_2D, GLint(image.getNumMipLevels() - 1), GL_TEXTURE_WIDTH, &width);
         Bench::require(image.getNumMipLevels() > 1 && width == 1, "the mip chain does not reach 1 x 1");
      }
   }

   /// The peer: the bitmap's levels straight to glTexImage2D, as the driver takes them; the last
   /// upload checked.
   void uploadRaw(const GBitmap& bitmap, GLenum format, bool check = false)
   {
      // The texture is made and deleted within the call, so both are part of the measured time.
      // The timed loops leave `check` false, which keeps the slow read-back out of it.
      GLuint name = 0;
      glGenTextures(1, &name);
      glBindTexture(GL_TEXTURE_2D, name);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      for (U32 level = 0; level < bitmap.getNumMipLevels(); level++)
         glTexImage2D(GL_TEXTURE_2D, GLint(level), format == GL_RGB ? GL_RGB8 : GL_RGBA8,
                      GLsizei(bitmap.getWidth(level)), GLsizei(bitmap.getHeight(level)), 0, format, GL_UNSIGNED_BYTE,
                      bitmap.getBits(level));
      // Waits for the upload to be carried out; without it the time could cover only the handing
      // over of the commands.
      glFinish();
      if (check)
         requireTexture(name, bitmap, bitmap.getNumMipLevels() > 1);
      glDeleteTextures(1, &name);
   }

   /// The manager's path from a fresh bitmap (made outside the timing) to an uploaded texture.
   void uploadManaged(benchmark::State& state, U32 width, U32 height, BitmapFormat format, TextureHandleType type)
   {
      // The handle goes out of scope at the end of each pass with the clock running, just as
      // uploadRaw deletes its texture inside the timed call. Each pass needs a new bitmap because
      // the handle is given the last one.
      for (auto _ : state)
      {
         state.PauseTiming();
         GBitmap* bitmap = makeImage(width, height, format);
         state.ResumeTiming();
         TextureHandle handle(nullptr, bitmap, type, false);
         glFinish();
         benchmark::DoNotOptimize(handle.getGLName());
      }
      // The manager's texture holds what the peer's does: the image, and its whole chain when asked.
      std::unique_ptr<GBitmap> image(makeImage(width, height, format));
      const bool mips = type != NoMipTexture;
      // makeImage leaves only the base level, so the expected chain is built here for
      // requireTexture to walk. Without mips the image keeps one level and only that is compared.
      if (mips)
         image->extrudeMipLevels();
      TextureHandle handle(nullptr, makeImage(width, height, format), type, false);
      // GL never hands out 0 as a texture name, so 0 means that nothing was uploaded.
      Bench::require(handle.getGLName() != 0, "no texture made");
      requireTexture(handle.getGLName(), *image, mips);
   }

   void rawOneLevel(benchmark::State& state)
   {
      std::unique_ptr<GBitmap> bitmap(makeImage(Side, Side, RGB));
      for (auto _ : state)
         uploadRaw(*bitmap, GL_RGB);
      uploadRaw(*bitmap, GL_RGB, true);
   }

   void managerOneLevel(benchmark::State& state)
   {
      uploadManaged(state, Side, Side, RGB, NoMipTexture);
   }

   void rawMipChain(benchmark::State& state)
   {
      std::unique_ptr<GBitmap> bitmap(makeImage(Side, Side, RGB));
      // The chain is made once, before timing, so this case measures the upload of the levels
      // alone. managerMipChain hands over a bitmap with only its base level, so its time includes
      // making the others.
      bitmap->extrudeMipLevels();
      for (auto _ : state)
         uploadRaw(*bitmap, GL_RGB);
      uploadRaw(*bitmap, GL_RGB, true);
   }

   void managerMipChain(benchmark::State& state)
   {
      uploadManaged(state, Side, Side, RGB, UnreducedMipTexture);
   }

   void managerPalettised(benchmark::State& state)
   {
      // There is no raw palettised case; requireTexture compares against the colours looked up
      // through the palette, not the indices.
      uploadManaged(state, Side, Side, Palettized, NoMipTexture);
   }

   void managerPadded(benchmark::State& state)
   {
      // 500 x 312: neither side is a power of two, and the two differ, so a mix-up of width and
      // height would show in the comparison.
      uploadManaged(state, Side - 12, Side - 200, RGB, NoMipTexture);
   }

   BENCHMARK(rawOneLevel)->Unit(benchmark::kMillisecond);
   BENCHMARK(managerOneLevel)->Unit(benchmark::kMillisecond);
   BENCHMARK(rawMipChain)->Unit(benchmark::kMillisecond);
   BENCHMARK(managerMipChain)->Unit(benchmark::kMillisecond);
   BENCHMARK(managerPalettised)->Unit(benchmark::kMillisecond);
   BENCHMARK(managerPadded)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
   // The final 0 keeps a driver already chosen in the environment. It has to be set before startGL
   // opens the window, and lets the benchmark run without a display.
   setenv("SDL_VIDEODRIVER", "offscreen", 0);
   benchmark::Initialize(&argc, argv);
   if (!startGL())
   {
      std::fprintf(stderr, "no GL context\n");
      return 1;
   }
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   // Leaves without running static destructors or exit handlers, so the GL context and the texture
   // manager are not taken down piece by piece.
   std::_Exit(0);
}
