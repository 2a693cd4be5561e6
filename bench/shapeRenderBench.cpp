// Game shapes in a frame: 200 demo crates as static shapes drawn through the shape render (render
// images, lights, fog, passes) under a sun and 8 lamps, 800 x 600 on llvmpipe, with the light
// manager on and off, beside the same crates drawn straight from one shape instance, in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "benchShapeScene.h"
#include "benchLights.h"
#include "benchWindow.h"
#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "core/fileStream.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "demoShapes.h"
#include "dgl/dgl.h"
#include "dgl/displayDevice.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "game/shapeBase.h"
#include "game/staticShape.h"
#include "lighting/lightManager.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace
{
   constexpr S32 WindowWidth = 800;
   constexpr S32 WindowHeight = 600;
   constexpr U32 Columns = 20;
   constexpr U32 Rows = 10;

   std::vector<StaticShape*> gCrates;
   std::unique_ptr<TSShapeInstance> gBare;

   bool start()
   {
      if (!Bench::startShapeScene("ShapeRenderBench", "shape render bench", WindowWidth, WindowHeight))
         return false;

      if (!Bench::addBenchLights())
         return false;

      StaticShapeData* data = Bench::makeCrateData();
      if (!data)
         return false;
      for (U32 y = 0; y < Rows; y++)
         for (U32 x = 0; x < Columns; x++)
         {
            StaticShape* crate = new StaticShape;
            crate->setNetFlags(crate->getNetFlags() | NetObject::IsGhost);
            crate->setDataBlock(data);
            MatrixF at(true);
            at.setPosition(Point3F(F32(x) * 3.0f - 30.0f, F32(y) * 3.0f, 0.0f));
            crate->setTransform(at);
            if (!crate->registerObject())
               return false;
            gCrates.push_back(crate);
         }
      gBare = std::make_unique<TSShapeInstance>(data->shape, true);
      OpenGL::enableMetrics(true);
      return true;
   }

   const MatrixF& camera()
   {
      static const MatrixF eye = Bench::lookAt(Point3F(0, -25, 25), Point3F(0, 15, 0));
      return eye;
   }

   /// Mode 0: the scene with the light manager off; 1: on; 2: the crates' shape drawn straight
   /// from one instance at each crate, without the scene or the shape render.
   void drawFrame(S32 mode)
   {
      Bench::beginFrame(WindowWidth, WindowHeight, camera(), 500.0);
      if (mode == 2)
      {
         for (S32& count : gGLState.triCount)
            count = 0;
         for (StaticShape* crate : gCrates)
         {
            glPushMatrix();
            dgl::multMatrix(crate->getRenderTransform());
            gBare->animate();
            gBare->render();
            glPopMatrix();
         }
      }
      else
         gClientSceneGraph->renderScene(~0u);
      glFinish();
   }

   std::vector<U8> frameOf(S32 mode)
   {
      if (mode != 1)
         removeLightManager();
      drawFrame(mode);
      if (mode != 1)
         installLightManager();
      return Bench::readFrame(WindowWidth, WindowHeight);
   }

   /// The three ways draw the same crates: they cover the same pixels, a twentieth of the frame, and
   /// the light manager changes most of them.
   void requireCrates(benchmark::State& state)
   {
      const std::vector<U8> off = frameOf(0), on = frameOf(1), bare = frameOf(2);
      Bench::beginFrame(WindowWidth, WindowHeight, camera(), 500.0);
      glFinish();
      const std::vector<U8> empty = Bench::readFrame(WindowWidth, WindowHeight);
      const U32 covered = Bench::coveredPixels(off, empty, 0);
      const U32 lit = Bench::coveredPixels(on, off);
      state.counters["coveredPixels"] = covered;
      state.counters["litPixels"] = lit;
      Bench::require(covered > U32(WindowWidth * WindowHeight / 20), "the crates cover too few pixels");
      Bench::require(Bench::differingCoverage(off, on, empty) == 0 && Bench::differingCoverage(off, bare, empty) == 0,
                     "the crates cover other pixels drawn another way");
      Bench::require(lit > covered / 2, "the light manager does not light the crates");
   }

   /// Range: the mode drawFrame draws.
   void frame(benchmark::State& state)
   {
      const S32 mode = S32(state.range(0));
      if (mode != 1)
         removeLightManager();
      for (auto _ : state)
         drawFrame(mode);
      if (mode != 1)
         installLightManager();
      S32 triangles = 0;
      for (S32 count : gGLState.triCount)
         triangles += count;
      state.counters["triangles"] = triangles;
      state.SetLabel(mode == 0 ? "light manager off" : mode == 1 ? "light manager on" : "bare instance");
      requireCrates(state);
   }
}

BENCHMARK(frame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   if (!start())
   {
      std::fprintf(stderr, "no OpenGL display device or no content\n");
      return 1;
   }
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   // The process ends here; the display and the scratch folder's files go with it.
   std::_Exit(0);
}
