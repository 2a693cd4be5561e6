// Shape shadows in a frame: 20 demo crates as static shapes on a flat ground under the sun, an
// 800 x 600 frame with their shadows (silhouettes at the highest detail) against the same frame
// without them, in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "benchShapeScene.h"
#include "benchWindow.h"
#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "core/fileStream.h"
#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "demoShapes.h"
#include "dgl/dgl.h"
#include "dgl/displayDevice.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "game/staticShape.h"
#include "lighting/lightManager.h"
#include "lighting/shadow.h"
#include "lighting/vgObjectShadows.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "support/clientTestBox.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace
{
   constexpr S32 WindowWidth = 800;
   constexpr S32 WindowHeight = 600;
   constexpr U32 Columns = 5;
   constexpr U32 Rows = 4;

   /// The shadows' clock: a tenth of a second a frame, so that every run turns the shadows alike.
   U32 gTicks = 1000;
   U32 benchTicks()
   {
      return gTicks;
   }

   class BenchSun : public SimObject
   {
      typedef SimObject Parent;

   public:
      DECLARE_CONOBJECT(BenchSun);
      void registerLights(LightManager* manager, bool) override
      {
         manager->setSpecialLight(0, &light);
         manager->addLight(&light);
      }
      LightInfo light;
   };
   IMPLEMENT_CONOBJECT(BenchSun);

   /// A flat grey ground the shadows fall on.
   class BenchGround : public ClientTestBox
   {
   public:
      BenchGround() { mTypeMask = TerrainObjectType; }
      bool queueRenderImages(SceneState* state, U32 stateKey, U32, bool) override
      {
         queueOpaqueImage(state, stateKey);
         return false;
      }
      void renderObject(SceneState*, SceneRenderImage*) override
      {
         glDisable(GL_LIGHTING);
         glDisable(GL_TEXTURE_2D);
         glColor3f(0.7f, 0.7f, 0.7f);
         glBegin(GL_QUADS);
         glVertex3f(mObjBox.min.x, mObjBox.min.y, mObjBox.max.z);
         glVertex3f(mObjBox.max.x, mObjBox.min.y, mObjBox.max.z);
         glVertex3f(mObjBox.max.x, mObjBox.max.y, mObjBox.max.z);
         glVertex3f(mObjBox.min.x, mObjBox.max.y, mObjBox.max.z);
         glEnd();
      }
      bool fillPolyList(AbstractPolyList* list, const Box3F&, const SphereF&) override
      {
         list->setObjectTransform(&getTransform(), getScale());
         list->setCurrentObject(this);
         list->addBox(mObjBox);
         return true;
      }
   };

   bool start()
   {
      if (!Bench::startShapeScene("ShadowBench", "shadow bench", WindowWidth, WindowHeight))
         return false;
      Shadow::setGlobalShadowDetailLevel(1.0f);
      vgObjectShadows::setTickCountSource(benchTicks);

      BenchSun* sun = new BenchSun;
      if (!sun->registerObject())
         return false;
      Sim::getLightSet()->addObject(sun);
      sun->light.type = LightInfo::Vector;
      sun->light.direction = VectorF(0.6f, -0.4f, -0.7f);
      sun->light.direction.normalize();
      sun->light.color = ColorF(0.9f, 0.9f, 0.8f);
      sun->light.ambient = ColorF(0.3f, 0.3f, 0.3f);

      if (!ClientTestBox::make<BenchGround>(Box3F(Point3F(-30, -10, -0.2f), Point3F(30, 40, 0))))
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
            at.setPosition(Point3F(F32(x) * 4.0f - 8.0f, F32(y) * 4.0f, 0.0f));
            crate->setTransform(at);
            crate->setScale(Point3F(2.0f, 2.0f, 2.0f));
            if (!crate->registerObject())
               return false;
         }
      OpenGL::enableMetrics(true);
      return true;
   }

   void drawFrame()
   {
      const MatrixF camera = Bench::lookAt(Point3F(0, -5, 9), Point3F(0, 7, 0));
      Bench::beginFrame(WindowWidth, WindowHeight, camera, 500.0);
      gClientSceneGraph->renderScene(~0u);
      glFinish();
      gTicks += 100;
   }

   /// Range 0: no shadows; 1: shadows of shapes that stand still (projected once); 2: shadows
   /// projected again every frame, as for shapes that move (the editor's setting).
   void frame(benchmark::State& state)
   {
      LightManager::smUseDynamicShadows = state.range(0) != 0;
      // A shape that stands still keeps its first projection: made while the editor is open, the
      // shadows have turned from straight down to the sun (a fifth of the way a frame).
      missionEditorActive = true;
      for (U32 i = 0; i < 30; i++)
         drawFrame();
      missionEditorActive = state.range(0) == 2;
      for (auto _ : state)
         drawFrame();
      S32 triangles = 0;
      for (S32 count : gGLState.triCount)
         triangles += count;
      state.counters["triangles"] = triangles;
      U32 shadows = 0;
      for (const vgObjectShadows* record : vgObjectShadows::getLiveRecords())
         shadows += record->getShadowCount();
      state.counters["shadows"] = shadows;
      // How much of the frame the shadows darken: against a frame drawn without them.
      const std::vector<U8> with = Bench::readFrame(WindowWidth, WindowHeight);
      LightManager::smUseDynamicShadows = false;
      drawFrame();
      const std::vector<U8> without = Bench::readFrame(WindowWidth, WindowHeight);
      U32 darker = 0;
      for (size_t i = 0; i < with.size(); i += 3)
         darker += with[i] + 8 < without[i] ? 1 : 0;
      state.counters["darkerPixels"] = darker;
      Bench::require(triangles > 0, "no crate drawn");
      if (state.range(0) == 0)
         Bench::require(darker == 0, "a shadow drawn with shadows off");
      else
         // Every crate casts one; together they darken at least a hundredth of the frame.
         Bench::require(shadows == Columns * Rows && darker > U32(WindowWidth * WindowHeight / 100),
                        "the crates' shadows not drawn");
      missionEditorActive = false;
      state.SetLabel(state.range(0) == 0 ? "shadows off" : state.range(0) == 1 ? "shadows, still" : "shadows, moving");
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
