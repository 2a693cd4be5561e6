// Textured quads and glyph-sized bitmaps per second through the 2D helpers on the software rasteriser, against the same quads in plain immediate-mode GL.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "benchWindow.h"
#include "console/core/console.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/displayDevice.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/textureHandle.h"
#include "dgl/textureManager.h"
#include "platform/platformWindow.h"

namespace
{
   // The resolution string in start() repeats these two numbers and has to change with them.
   // placeOf and the picture comparison work from the constants.
   constexpr S32 WindowWidth = 640;
   constexpr S32 WindowHeight = 480;
   /// Draw calls per iteration; each iteration ends with glFinish so the rasterising is counted.
   constexpr U32 DrawsPerFrame = 1000;
   constexpr S32 QuadSide = 64;
   /// A glyph cell of an 8 × 12 font on a 128 × 96 sheet (16 × 8 cells).
   constexpr S32 CellWidth = 8;
   constexpr S32 CellHeight = 12;

   // Both handles are created in start() once a display device exists, and they are kept until the
   // process ends; the frame functions use them without a null test.
   TextureHandle* gQuad = nullptr;
   TextureHandle* gSheet = nullptr;

   // Fills the bitmap with a pattern in which neighbouring texels differ, so a shifted or wrongly
   // scaled quad shows up in the comparison. The U8 casts wrap: x = 70, y = 3 gives red 280 - 256
   // = 24, green 12 and blue 552 - 512 = 40. Alpha alternates between 255 and 160 like a
   // chessboard, so blending affects the result.
   GBitmap* makeBitmap(U32 width, U32 height)
   {
      GBitmap* bitmap = new GBitmap(width, height, false, RGBA);
      for (U32 y = 0; y < height; y++)
         for (U32 x = 0; x < width; x++)
            bitmap->setColor(x, y, ColorI(U8(x * 4), U8(y * 4), U8((x ^ y) * 8), U8((x + y) & 1 ? 255 : 160)));
      return bitmap;
   }

   // Brings up the string table and console first, then the platform, the window and last the
   // textures, which need a display device. Returns false if there is no device or either texture
   // handle tests false.
   bool start()
   {
      // The last argument 0 keeps a value already in the environment, so a run can choose another
      // SDL driver from outside.
      setenv("SDL_VIDEODRIVER", "offscreen", 0);
      StringTable::create();
      Con::init();
      FrameAllocator::init(3 * 1024 * 1024);
      Platform::init();
      Con::setVariable("$pref::Video::resolution", "640 480 32");
      Video::installVideo();
      Platform::initWindow(WindowWidth, WindowHeight, "dgl bench");
      if (!Video::getCurrentDevice())
         return false;
      TextureManager::create();
      gQuad = new TextureHandle("benchQuad", makeBitmap(QuadSide, QuadSide), NoMipTexture, false);
      gSheet = new TextureHandle("benchSheet", makeBitmap(16 * CellWidth, 8 * CellHeight), NoMipTexture, false);
      return bool(*gQuad) && bool(*gSheet);
   }

   /// The i-th destination of a frame: spread over the window so that no two frames are alike.
   Point2I placeOf(U32 i, S32 width, S32 height)
   {
      // The product wraps modulo 2^32, which scatters successive values of i. The result depends
      // only on i and the size, so every frame repeats the same places and the helper and raw
      // frames can be compared pixel by pixel.
      const U32 step = i * 2654435761u;
      // The remainders keep the whole quad inside the window, which needs a width and height
      // smaller than the window's, as equal ones would divide by zero. For i = 1 and 64 x 64, step
      // is 2654435761: x = step % 576 = 241 and y = 648055 % 416 = 343.
      return Point2I(S32(step % U32(WindowWidth - width)), S32((step >> 12) % U32(WindowHeight - height)));
   }

   RectI cellOf(U32 i)
   {
      // Walks the sheet row by row and starts over after its 128 cells. For i = 37 the column is 5
      // and the row 2, so the source rectangle starts at (40, 24).
      const S32 cell = S32(i % 128);
      return RectI((cell % 16) * CellWidth, (cell / 16) * CellHeight, CellWidth, CellHeight);
   }

   // Both ways of drawing begin here, so they start from the same GL state, a full-window clip and
   // a cleared picture. Without that, state left by one could change the other's result.
   void beginFrame()
   {
      dgl::setDefaultGLState();
      dgl::setClipRect(RectI(0, 0, WindowWidth, WindowHeight));
      glClear(GL_COLOR_BUFFER_BIT);
   }

   // Called once after the timing loop, not per frame; the frame functions already end with their
   // own glFinish. The items reported are single quads, 1000 for each iteration.
   void endFrame(benchmark::State& state)
   {
      glFinish();
      state.SetItemsProcessed(state.iterations() * DrawsPerFrame);
   }

   // Takes no arguments so that the same function serves the timed loop and, as a pointer, the
   // picture comparison. The destination has the bitmap's own size, so nothing is scaled.
   void dglQuadsFrame()
   {
      beginFrame();
      for (U32 i = 0; i < DrawsPerFrame; i++)
         dgl::drawBitmapStretch(*gQuad, RectI(placeOf(i, QuadSide, QuadSide), Point2I(QuadSide, QuadSide)));
      // glFinish returns only when the drawing is complete; without it the loop could time little
      // more than the issuing of commands.
      glFinish();
   }

   void dglGlyphsFrame()
   {
      beginFrame();
      for (U32 i = 0; i < DrawsPerFrame; i++)
         dgl::drawBitmapRegion(*gSheet, placeOf(i, CellWidth, CellHeight), cellOf(i));
      glFinish();
   }

   /// The peer: one quad per glBegin / glEnd with the texture, blending and colour set once.
   void rawFrame(const TextureHandle& texture, S32 width, S32 height, bool cells)
   {
      // Coordinates are divided by the texture's own size, not the bitmap's, so they stay right if
      // the texture is larger than the 128 x 96 sheet.
      const F32 tw = F32(texture.getTextureWidth()), th = F32(texture.getTextureHeight());
      beginFrame();
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, texture.getGLName());
      // Modulating with the opaque white set below leaves each texel's colour and alpha unchanged.
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glEnable(GL_BLEND);
      // Quads overlap and many texels are translucent, so the picture depends on drawing order.
      // This loop and the helper frames both go through i upwards.
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glColor4ub(255, 255, 255, 255);
      for (U32 i = 0; i < DrawsPerFrame; i++)
      {
         const Point2I p = placeOf(i, width, height);
         const RectI source = cells ? cellOf(i) : RectI(0, 0, width, height);
         // Cell 37 starts at x = 40, so on a texture 128 wide u runs from 0.3125 to 0.375.
         const F32 u0 = source.point.x / tw, u1 = (source.point.x + source.extent.x) / tw;
         const F32 v0 = source.point.y / th, v1 = (source.point.y + source.extent.y) / th;
         // The fan goes bottom left, bottom right, top right, top left. The larger y is paired
         // with v1, the source's lower edge, so the image is not flipped.
         glBegin(GL_TRIANGLE_FAN);
         glTexCoord2f(u0, v1);
         glVertex2f(F32(p.x), F32(p.y + height));
         glTexCoord2f(u1, v1);
         glVertex2f(F32(p.x + width), F32(p.y + height));
         glTexCoord2f(u1, v0);
         glVertex2f(F32(p.x + width), F32(p.y));
         glTexCoord2f(u0, v0);
         glVertex2f(F32(p.x), F32(p.y));
         glEnd();
      }
      glDisable(GL_BLEND);
      glDisable(GL_TEXTURE_2D);
      glFinish();
   }

   void rawQuadsFrame()
   {
      rawFrame(*gQuad, QuadSide, QuadSide, false);
   }

   void rawGlyphsFrame()
   {
      rawFrame(*gSheet, CellWidth, CellHeight, true);
   }

   /// The 2D helpers and the raw quads draw one picture, and it covers most of the window (the quads)
   /// or a good part of it (the glyphs).
   void requireSamePicture(benchmark::State& state, void (*helpers)(), void (*raw)(), U32 leastCovered)
   {
      // The third callback draws a frame with the clear alone and no quads. All three begin with
      // beginFrame, so only the drawing itself can make them differ.
      const auto [differing, covered] = Bench::comparePictures(WindowWidth, WindowHeight, helpers, raw,
                                                               []
                                                               {
                                                                  beginFrame();
                                                                  glFinish();
                                                               });
      state.counters["differingChannels"] = differing;
      state.counters["coveredPixels"] = covered;
      // One differing colour channel is enough to fail: the two timings can be compared only if
      // they produce the same picture.
      Bench::require(differing == 0, "the 2D helpers draw another picture than raw GL");
      Bench::require(covered >= leastCovered, "the quads cover too few pixels");
   }

   void dglTexturedQuads(benchmark::State& state)
   {
      for (auto _ : state)
         dglQuadsFrame();
      endFrame(state);
      // The check runs after the loop and is not timed. Half the window is 153600 pixels; the 1000
      // quads draw 4096000 in all, so even with heavy overlap they should pass.
      requireSamePicture(state, dglQuadsFrame, rawQuadsFrame, WindowWidth * WindowHeight / 2);
   }

   void dglGlyphBitmaps(benchmark::State& state)
   {
      for (auto _ : state)
         dglGlyphsFrame();
      endFrame(state);
      // Without overlap the glyphs would cover 1000 x 8 x 12 = 96000 pixels; a quarter of that,
      // 24000, leaves room for overlapping cells.
      requireSamePicture(state, dglGlyphsFrame, rawGlyphsFrame, DrawsPerFrame * CellWidth * CellHeight / 4);
   }

   // Repeats the comparison made by dglTexturedQuads, so the picture is checked even when a filter
   // selects only this benchmark.
   void rawTexturedQuads(benchmark::State& state)
   {
      for (auto _ : state)
         rawQuadsFrame();
      endFrame(state);
      requireSamePicture(state, dglQuadsFrame, rawQuadsFrame, WindowWidth * WindowHeight / 2);
   }

   void rawGlyphBitmaps(benchmark::State& state)
   {
      for (auto _ : state)
         rawGlyphsFrame();
      endFrame(state);
      requireSamePicture(state, dglGlyphsFrame, rawGlyphsFrame, DrawsPerFrame * CellWidth * CellHeight / 4);
   }
}

// Wall-clock time is used because rasterising may run on other threads, whose work the main
// thread's CPU time would leave out.
BENCHMARK(dglTexturedQuads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(rawTexturedQuads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(dglGlyphBitmaps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(rawGlyphBitmaps)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
   // Initialize comes first so that the benchmark library takes its own options from the command
   // line before the window is opened.
   benchmark::Initialize(&argc, argv);
   if (!start())
   {
      std::fprintf(stderr, "no OpenGL display device\n");
      return 1;
   }
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   // The process ends here; the display and the textures go with it.
   std::_Exit(0);
}
