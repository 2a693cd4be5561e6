// The light manager's cost in a frame: 200 shapes, each with its best lights chosen, scored and
// installed (a sun and 8 point lights), against the same frame drawn without lighting and against
// the frame lit by one set of lights installed once for all shapes (the driver's own cost of
// lighting), in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

#include "benchLights.h"
#include "benchWindow.h"
#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "demoShapes.h"
#include "dgl/dgl.h"
#include "dgl/displayDevice.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "lighting/lightManager.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "support/clientTestBox.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace
{
   constexpr S32 WindowWidth = 800;
   constexpr S32 WindowHeight = 600;
   constexpr U32 Columns = 20;
   constexpr U32 Rows = 10;

   /// How the crates are lit in the frame being drawn.
   enum class Lighting
   {
      Off,        ///< no lights
      PerShape,   ///< each crate's own lights through the light manager
      OnceAFrame, ///< the first crate's lights left installed for every crate
   };
   Lighting gLighting = Lighting::PerShape;
   bool gFirstInFrame = true;
   TSShapeInstance* gInstance = nullptr;
   std::vector<SceneObject*> gShapes;

   /// A crate standing in the client's world, lit as gLighting says.
   class BenchShape : public ClientTestBox
   {
      typedef ClientTestBox Parent;

   public:
      DECLARE_CONOBJECT(BenchShape);
      bool queueRenderImages(SceneState* state, U32 stateKey, U32, bool) override
      {
         queueOpaqueImage(state, stateKey);
         return false;
      }
      void renderObject(SceneState* state, SceneRenderImage*) override
      {
         state->setupObjectProjection(this);
         if (gLighting == Lighting::PerShape || (gLighting == Lighting::OnceAFrame && gFirstInFrame))
            LightManager::getClient()->vgSetupLights(this);
         gFirstInFrame = false;
         glPushMatrix();
         dgl::multMatrix(getRenderTransform());
         gInstance->animate();
         gInstance->render();
         glPopMatrix();
         if (gLighting == Lighting::PerShape)
            LightManager::getClient()->resetGLLights();
      }
   };
   IMPLEMENT_CONOBJECT(BenchShape);

   bool start()
   {
      if (!Bench::enterScratchFolder("LightingBench"))
         return false;
      if (!Bench::openWindow("lighting bench", WindowWidth, WindowHeight))
         return false;
      Sim::installObjectSystem();
      Sim::init();
      TextureManager::create();
      TSShapeInstance::init();
      installSceneGraph();
      installLightManager();
      createSceneGraphs();

      static std::unique_ptr<TSShape> crate(DemoShapes::make("crate"));
      gInstance = new TSShapeInstance(crate.get(), false);
      TSShapeInstance::setupFog(0.0f, Point3F(0, 0, 0));
      for (U32 y = 0; y < Rows; y++)
         for (U32 x = 0; x < Columns; x++)
         {
            BenchShape* shape = ClientTestBox::make<BenchShape>(Box3F(-0.8f, -0.6f, 0.0f, 0.8f, 0.6f, 1.2f));
            if (!shape)
               return false;
            MatrixF at(true);
            at.setPosition(Point3F(F32(x) * 3.0f - 30.0f, F32(y) * 3.0f, 0.0f));
            shape->setTransform(at);
            gShapes.push_back(shape);
         }
      if (!Bench::addBenchLights())
         return false;
      OpenGL::enableMetrics(true);
      return true;
   }

   void beginFrame()
   {
      static const MatrixF camera = Bench::lookAt(Point3F(0, -25, 25), Point3F(0, 15, 0));
      Bench::beginFrame(WindowWidth, WindowHeight, camera, 500.0);
   }

   void drawFrame()
   {
      beginFrame();
      gFirstInFrame = true;
      gClientSceneGraph->renderScene(~0u);
      if (gLighting == Lighting::OnceAFrame)
         LightManager::getClient()->resetGLLights();
      glFinish();
   }

   std::vector<U8> frameLit(Lighting lighting)
   {
      gLighting = lighting;
      drawFrame();
      return Bench::readFrame(WindowWidth, WindowHeight);
   }

   /// The three ways light the same crates: they cover the same pixels, a twentieth of the frame; the
   /// lights change most of the crates' pixels, and each crate's own lamps some of them.
   void requireLitCrates(benchmark::State& state)
   {
      const Lighting lighting = gLighting;
      const std::vector<U8> off = frameLit(Lighting::Off);
      const std::vector<U8> perShape = frameLit(Lighting::PerShape);
      const std::vector<U8> once = frameLit(Lighting::OnceAFrame);
      gLighting = lighting;
      beginFrame();
      glFinish();
      const std::vector<U8> empty = Bench::readFrame(WindowWidth, WindowHeight);
      const U32 covered = Bench::coveredPixels(off, empty, 0);
      const U32 lit = Bench::coveredPixels(perShape, off);
      const U32 ownLamps = Bench::coveredPixels(perShape, once);
      state.counters["coveredPixels"] = covered;
      state.counters["litPixels"] = lit;
      state.counters["ownLampPixels"] = ownLamps;
      Bench::require(covered > U32(WindowWidth * WindowHeight / 20), "the crates cover too few pixels");
      Bench::require(Bench::differingCoverage(off, perShape, empty) == 0 &&
                        Bench::differingCoverage(off, once, empty) == 0,
                     "the lights change which pixels the crates cover");
      Bench::require(lit > covered / 2, "the lights do not light the crates");
      Bench::require(ownLamps > 0, "no crate lit by its own lamps");
   }

   void frame(benchmark::State& state)
   {
      gLighting = Lighting(state.range(0));
      for (auto _ : state)
         drawFrame();
      S32 triangles = 0;
      for (S32 count : gGLState.triCount)
         triangles += count;
      state.counters["triangles"] = triangles;
      state.SetLabel(gLighting == Lighting::Off        ? "light manager off"
                     : gLighting == Lighting::PerShape ? "light manager on"
                                                       : "lights installed once a frame");
      requireLitCrates(state);
   }

   /// The light manager's choice alone, without GL: the 200 crates' lights chosen and scored.
   void choose(benchmark::State& state)
   {
      LightManager* manager = LightManager::getClient();
      manager->registerLights(false);
      S64 chosen = 0;
      for (auto _ : state)
         for (SceneObject* shape : gShapes)
         {
            chosen += manager->chooseLights(shape);
            manager->resetLightLists();
         }
      state.SetItemsProcessed(state.iterations() * S64(gShapes.size()));
      // The sun reaches every crate.
      Bench::require(chosen >= state.iterations() * S64(gShapes.size()), "a crate chose no light");
   }
}

BENCHMARK(choose)->Unit(benchmark::kMicrosecond);
BENCHMARK(frame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   if (!start())
   {
      std::fprintf(stderr, "no OpenGL display device\n");
      return 1;
   }
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   // The process ends here; the display and the scratch folder's files go with it.
   std::_Exit(0);
}
