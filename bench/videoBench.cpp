// The video player's cost to the main thread: an 800x600 frame with a 320x240, 30 frames a second
// video shown over 640x480 as the video control shows it (the newest frame uploaded, then copied
// to the screen, or drawn as a textured quad where the driver cannot copy) against the same frame
// with a filled rectangle in its place and with a still picture stretched there; and the decode
// thread's CPU while it plays.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "benchWindow.h"
#include "console/core/console.h"
#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/displayDevice.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "gui/game/theoraTexture.h"
#include "platform/platformTimer.h"
#include "platform/platformWindow.h"
#include "videoMaker.h"

namespace
{
   constexpr S32 WindowWidth = 800;
   constexpr S32 WindowHeight = 600;
   const RectI VideoRect(80, 60, 640, 480);

   std::string* gVideoBytes = nullptr;

   bool start()
   {
      // The rasteriser on the main thread, so that the other threads' CPU is the decoder's.
      setenv("LP_NUM_THREADS", "0", 0);
      if (!Bench::openWindow("video bench", WindowWidth, WindowHeight))
         return false;
      TextureManager::create();
      // Twenty seconds of bars, longer than any run.
      VideoMaker::Options options;
      options.width = 320;
      options.height = 240;
      options.fps = 30;
      options.frames = 600;
      gVideoBytes = new std::string(VideoMaker::make(options));
      return !gVideoBytes->empty();
   }

   void beginFrame()
   {
      dgl::setDefaultGLState();
      dgl::setClipRect(RectI(0, 0, WindowWidth, WindowHeight));
      glClear(GL_COLOR_BUFFER_BIT);
      dgl::drawRectFill(RectI(0, 0, WindowWidth, WindowHeight), ColorI(30, 30, 40, 255));
   }

   F64 cpuSeconds(clockid_t clock)
   {
      timespec now{};
      clock_gettime(clock, &now);
      return F64(now.tv_sec) + F64(now.tv_nsec) * 1e-9;
   }

   /// The colours of the last frame inside the video's rectangle (centred: its rows are the same
   /// counted from the bottom), and how many pixels outside it are not the background.
   struct Shown
   {
      std::vector<U32> colours; ///< 0xRRGGBB, one a pixel
      U32 strayPixels = 0;

      Shown()
      {
         const std::vector<U8> frame = Bench::readFrame(WindowWidth, WindowHeight);
         for (S32 y = 0; y < WindowHeight; y++)
            for (S32 x = 0; x < WindowWidth; x++)
            {
               const U8* p = &frame[(size_t(y) * WindowWidth + x) * 3];
               if (VideoRect.pointInRect(Point2I(x, y)))
                  colours.push_back(U32(p[0]) << 16 | U32(p[1]) << 8 | p[2]);
               else
                  strayPixels += p[0] != 30 || p[1] != 30 || p[2] != 40;
            }
      }

      /// How many pixels of the rectangle are `colour`.
      U32 count(U32 colour) const { return U32(std::count(colours.begin(), colours.end(), colour)); }

      /// The rectangle shows a picture of several colours (the bars), neither the fill nor the still.
      bool showsVideo() const
      {
         std::vector<U32> distinct(colours);
         std::sort(distinct.begin(), distinct.end());
         distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
         return distinct.size() >= 4 && count(0) < colours.size() / 2 && count(0x808080) < colours.size() / 2;
      }
   };

   void frameWithVideo(TheoraTexture& player)
   {
      beginFrame();
      player.refresh();
      dgl::clearBitmapModulation();
      dgl::drawOpaqueBitmapStretch(player.getTexture(), VideoRect);
      glFinish();
   }

   /// The video plays and its bars show in the frame, nothing beside its rectangle: at once after a
   /// long run, within two seconds after a short one (its first pictures are still decoding).
   void requireVideo(TheoraTexture& player)
   {
      for (U32 wait = 0; wait < 200; wait++)
      {
         frameWithVideo(player);
         const Shown shown;
         Bench::require(shown.strayPixels == 0, "the frame is drawn outside the video's rectangle");
         if (shown.showsVideo())
         {
            Bench::require(player.isPlaying() && player.getTime() > 0.0f, "the video is not playing");
            return;
         }
         Platform::sleep(10);
      }
      Bench::fail("the video's pictures are not shown");
   }

   void frameWithoutVideo(benchmark::State& state)
   {
      for (auto _ : state)
      {
         beginFrame();
         dgl::drawRectFill(VideoRect, ColorI(0, 0, 0, 255));
         glFinish();
      }
      const Shown shown;
      Bench::require(shown.strayPixels == 0 && shown.count(0) == shown.colours.size(), "the frame is not the fill");
   }

   /// The same picture drawn from a still texture: the drawing without the player's uploads.
   void frameWithStillPicture(benchmark::State& state)
   {
      GBitmap* bitmap = new GBitmap(320, 240, false, RGB);
      std::memset(bitmap->getWritableBits(), 128, 320 * 240 * 3);
      TextureHandle still(nullptr, bitmap, true);
      for (auto _ : state)
      {
         beginFrame();
         dgl::clearBitmapModulation();
         dgl::drawBitmapStretch(still, VideoRect);
         glFinish();
      }
      const Shown shown;
      Bench::require(shown.strayPixels == 0 && shown.count(0x808080) == shown.colours.size(),
                     "the frame is not the still picture");
   }

   /// Starts the bench video in `player` as the video control does: frames scaled by the decode
   /// thread to the size drawn. False (the benchmark marked failed) when it does not open.
   bool startVideo(TheoraTexture& player, benchmark::State& state)
   {
      player.setDisplaySize(VideoRect.extent.x, VideoRect.extent.y);
      if (player.setStream(new MemStream(U32(gVideoBytes->size()), gVideoBytes->data(), true, false), "bench.ogv",
                           true))
         return true;
      state.SkipWithError("the video did not open");
      return false;
   }

   void frameWithVideo(benchmark::State& state)
   {
      TheoraTexture player;
      if (!startVideo(player, state))
         return;
      const F64 wall0 = cpuSeconds(CLOCK_MONOTONIC), process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID),
                main0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      for (auto _ : state)
         frameWithVideo(player);
      const F64 wall = cpuSeconds(CLOCK_MONOTONIC) - wall0;
      const F64 decode =
         (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0) - (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0);
      state.counters["decodeCoreShare"] = wall > 0.0 ? decode / wall : 0.0;
      requireVideo(player);
      player.stopThread();
   }

   F64 median(std::vector<F64>& values)
   {
      std::sort(values.begin(), values.end());
      return values.empty() ? 0.0 : values[values.size() / 2];
   }

   /// Frames without a picture and with the video, one after the other, each timed on the main
   /// thread's CPU clock: the ratio of the medians holds up on a loaded machine, where separate
   /// runs drift apart.
   void videoAgainstNoPicture(benchmark::State& state)
   {
      TheoraTexture player;
      if (!startVideo(player, state))
         return;
      // 1: the video drawn as a textured quad even where the driver could copy it.
      gRendererPrefs.disableARBFramebufferObject = state.range(0) != 0;
      std::vector<F64> without, with;
      for (auto _ : state)
      {
         F64 start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
         beginFrame();
         dgl::drawRectFill(VideoRect, ColorI(0, 0, 0, 255));
         glFinish();
         const F64 middle = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
         without.push_back(middle - start);
         beginFrame();
         player.refresh();
         dgl::clearBitmapModulation();
         dgl::drawOpaqueBitmapStretch(player.getTexture(), VideoRect);
         glFinish();
         with.push_back(cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - middle);
      }
      requireVideo(player);
      player.stopThread();
      // Means, not medians, for the frames with the video: one in several uploads a new picture.
      F64 withSum = 0.0;
      for (F64 v : with)
         withSum += v;
      const F64 withoutMedian = median(without) * 1000.0;
      const F64 withMean = with.empty() ? 0.0 : withSum / F64(with.size()) * 1000.0;
      state.counters["noPictureMs"] = withoutMedian;
      state.counters["videoMs"] = withMean;
      state.counters["ratio"] = withoutMedian > 0.0 ? withMean / withoutMedian : 0.0;
      state.counters["videoMedianMs"] = median(with) * 1000.0;
      gRendererPrefs.disableARBFramebufferObject = false;
   }
}

BENCHMARK(frameWithoutVideo)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(frameWithStillPicture)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(frameWithVideo)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(videoAgainstNoPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
   if (!start())
   {
      std::fprintf(stderr, "videoBench: no GL context or no video\n");
      return 1;
   }
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   return 0;
}
