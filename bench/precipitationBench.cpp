// Precipitation in a frame: a tick of 5,000 drops falling through their box around a still camera
// (with the cut-off rays they cast counted), and a 640 x 480 frame with the drops drawn by the
// precipitation, with the same quads drawn raw from one vertex array, and without them, in one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "benchFxScene.h"
#include "benchWindow.h"
#include "console/objects/simSet.h"
#include "core/fileStream.h"
#include "fx/precipitation.h"
#include "math/mRandomGenerator.h"

namespace
{
   constexpr S32 WindowWidth = 640;
   constexpr S32 WindowHeight = 480;
   constexpr S32 DropCount = 5000;

   Precipitation* gRain = nullptr;
   Bench::SceneToggle gRainShown;

   const MatrixF& camera()
   {
      static const MatrixF eye = Bench::lookAt(Point3F(0, 0, 2), Point3F(0, 10, 2));
      return eye;
   }

   /// A 4 x 4 grid of soft streaks.
   bool writeDrops(const char* path)
   {
      GBitmap bitmap(64, 64, false, RGBA);
      for (U32 y = 0; y < 64; y++)
         for (U32 x = 0; x < 64; x++)
         {
            const F32 across = 1.0f - std::fabs(F32(x % 16) - 7.5f) / 2.0f;
            U8* texel = bitmap.getAddress(x, y);
            texel[0] = 200, texel[1] = 215, texel[2] = 255;
            texel[3] = U8(across > 0.0f ? across * 220.0f : 0.0f);
         }
      FileStream out;
      return out.open(path, FileStream::Write) && bitmap.writePNG(out);
   }

   /// A tick of the drops around the bench's camera.
   void tick()
   {
      const MatrixF& eye = camera();
      gRain->simulate(eye.getPosition(), eye.getColumn(1), 90.0f);
   }

   bool start()
   {
      if (!Bench::enterScratchFolder("PrecipitationBench", "fx") ||
          !Bench::openWindow("precipitation bench", WindowWidth, WindowHeight) || !writeDrops("fx/drops.png"))
         return false;
      Bench::startClientScene();
      restartRandomGenerators();

      PrecipitationData* data = new PrecipitationData;
      data->dropTexture = gStringTable->insert("fx/drops");
      data->dropSize = 0.1f;
      if (!data->assignDataBlockId() || !data->registerObject())
         return false;
      Sim::getDataBlockGroup()->addObject(data);

      gRain = new Precipitation;
      gRain->setNetFlags(gRain->getNetFlags() | NetObject::IsGhost);
      gRain->mNumDrops = DropCount;
      gRain->mBoxWidth = 40.0f;
      gRain->mBoxHeight = 30.0f;
      gRain->setDataBlock(data);
      if (!gRain->registerObject() || !gRain->getDropTexture())
         return false;
      gRainShown.set(gRain);
      // Spread over the box as in a running storm.
      for (U32 i = 0; i < 40; i++)
         tick();
      return gRain->getDropCount() == U32(DropCount);
   }

   /// The visible drops' quads for this camera as one array, built as the precipitation builds them.
   struct RawQuads
   {
      std::vector<F32> positions;
      std::vector<F32> uvs;
      U32 vertices = 0;
      GLuint texture = 0;

      void build()
      {
         Bench::beginFrame(WindowWidth, WindowHeight, camera(), 500.0);
         MatrixF basis;
         glGetFloatv(GL_MODELVIEW_MATRIX, basis.m);
         Point3F right = basis.getColumn(0), up = basis.getColumn(2);
         right.normalizeSafe();
         up.normalizeSafe();
         right *= 0.1f;
         up *= 0.1f;
         positions.clear();
         uvs.clear();
         for (const PrecipitationDrop* drop = gRain->getDrops(); drop; drop = drop->next)
         {
            if (!drop->visible)
               continue;
            const Point3F& p = drop->renderPosition;
            const F32 u = F32(drop->frame % 4) / 4, v = F32(drop->frame / 4) / 4;
            for (const Point3F& corner : { p + right - up, p - right - up, p - right + up, p + right + up })
               positions.insert(positions.end(), { corner.x, corner.y, corner.z });
            uvs.insert(uvs.end(), { u, v + 0.25f, u + 0.25f, v + 0.25f, u + 0.25f, v, u, v });
         }
         vertices = U32(positions.size() / 3);
         texture = gRain->getDropTexture().getGLName();
      }

      void draw() const { Bench::drawRawQuads(texture, positions, uvs, nullptr, GL_ONE_MINUS_SRC_ALPHA); }
   };

   enum Drawing : S64
   {
      None = 0,
      ByPrecipitation = 1,
      Raw = 2,
   };

   void drawFrame(Drawing drawing, const RawQuads* raw)
   {
      gRainShown.show(drawing == ByPrecipitation);
      Bench::beginFrame(WindowWidth, WindowHeight, camera(), 500.0);
      gClientSceneGraph->renderScene(~0u);
      if (drawing == Raw)
         raw->draw();
      glFinish();
   }

   /// The sum of the drops' heights, which changes as they fall.
   F64 dropHeights()
   {
      F64 sum = 0;
      for (const PrecipitationDrop* drop = gRain->getDrops(); drop; drop = drop->next)
         sum += drop->position.z;
      return sum;
   }

   /// One tick of the 5,000 drops: falling, wrapping, cut-offs of the wrapped ones, visibility.
   void advance(benchmark::State& state)
   {
      const U32 raysBefore = Precipitation::smCutoffRays;
      const F64 heightBefore = dropHeights();
      U64 ticks = 0;
      for (auto _ : state)
      {
         tick();
         ticks++;
      }
      state.counters["drops"] = gRain->getDropCount();
      state.counters["raysPerTick"] = F64(Precipitation::smCutoffRays - raysBefore) / F64(ticks ? ticks : 1);
      // The drops fell, and those that left the box came back at its top with a cut-off ray cast.
      Bench::require(gRain->getDropCount() == U32(DropCount), "drops lost");
      Bench::require(dropHeights() != heightBefore, "the drops did not move");
      Bench::require(Precipitation::smCutoffRays > raysBefore, "no cut-off ray cast");
   }

   /// Range 0: the frame without drops; 1: drawn by the precipitation; 2: the same quads drawn raw.
   void frame(benchmark::State& state)
   {
      const Drawing drawing = Drawing(state.range(0));
      RawQuads raw;
      raw.build();
      for (U32 i = 0; i < 3; i++)
         drawFrame(drawing, &raw);
      for (auto _ : state)
         drawFrame(drawing, &raw);
      state.counters["quads"] = drawing == None ? 0 : raw.vertices / 4;
      // The raw quads must be the precipitation's: count the pixels where the two frames differ.
      if (drawing != None)
      {
         const auto [differing, covered] = Bench::comparePictures(
            WindowWidth, WindowHeight, [&] { drawFrame(ByPrecipitation, &raw); }, [&] { drawFrame(Raw, &raw); },
            [&] { drawFrame(None, &raw); });
         state.counters["differingChannels"] = differing;
         state.counters["coveredPixels"] = covered;
         Bench::require(raw.vertices > 0, "no drop in view");
         Bench::require(differing == 0, "the raw quads draw another picture than the precipitation");
         Bench::require(covered > 0, "the drops cover no pixel");
      }
      state.SetLabel(drawing == None ? "without drops" : drawing == ByPrecipitation ? "precipitation" : "raw quads");
   }
}

BENCHMARK(advance)->Unit(benchmark::kMicrosecond);
BENCHMARK(frame)->Arg(None)->Arg(ByPrecipitation)->Arg(Raw)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
   return Bench::runFrameBenchmarks(argc, argv, start, "no OpenGL display device or no drops");
}
