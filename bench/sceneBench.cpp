// A frame of 1,000 boxes through the client scene graph on the software rasteriser: traversal alone, traversal with sorting and dispatch, the whole render, and the same boxes drawn straight in GL.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "benchWindow.h"
#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/displayDevice.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "support/clientTestBox.h"

namespace
{
   constexpr S32 WindowWidth = 640;
   constexpr S32 WindowHeight = 480;
   constexpr U32 Columns = 40;
   constexpr U32 Rows = 25;
   constexpr F32 Spacing = 10.0f;
   const Point3F CameraPosition(0.0f, -10.0f, 5.0f);

   /// Whether the boxes draw when asked; off, the render measures everything but the GL work.
   bool gDraw = true;
   U32 gQueued = 0;

   /// An opaque box of one colour; each face one quad.
   class BenchBox : public ClientTestBox
   {
      typedef ClientTestBox Parent;

   public:
      DECLARE_CONOBJECT(BenchBox);
      bool queueRenderImages(SceneState* state, U32 stateKey, U32, bool) override
      {
         gQueued += queueOpaqueImage(state, stateKey);
         return false;
      }
      void renderObject(SceneState* state, SceneRenderImage*) override
      {
         if (!gDraw)
            return;
         state->setupObjectProjection(this);
         drawBox(mWorldBox, color);
      }

      static void drawBox(const Box3F& box, const ColorI& color)
      {
         Face faces[6];
         getFaces(box, faces);
         glColor4ub(color.red, color.green, color.blue, 255);
         glBegin(GL_QUADS);
         for (const Face& face : faces)
            for (const Point3F& p : face.corners)
               glVertex3f(p.x, p.y, p.z);
         glEnd();
      }

      ColorI color;
   };

   Vector<BenchBox*> gBoxes;

   bool start()
   {
      setenv("SDL_VIDEODRIVER", "offscreen", 0);
      StringTable::create();
      Con::init();
      Con::installHooks();
      Sim::installObjectSystem();
      FrameAllocator::init(3 * 1024 * 1024);
      Platform::init();
      Con::setVariable("$pref::Video::resolution", "640 480 32");
      Video::installVideo();
      Platform::initWindow(WindowWidth, WindowHeight, "scene bench");
      if (!Video::getCurrentDevice())
         return false;
      TextureManager::create();
      Sim::init();
      installSceneGraph();
      createSceneGraphs();
      // A field of 2-unit boxes ahead of the camera, 10 units apart, all within the visible
      // distance; the frustum takes in part of the nearer rows.
      for (U32 row = 0; row < Rows; row++)
         for (U32 column = 0; column < Columns; column++)
         {
            const F32 x = (F32(column) - Columns / 2.0f) * Spacing, y = 10.0f + row * Spacing;
            BenchBox* box = ClientTestBox::make<BenchBox>(Box3F(x - 1, y - 1, 0, x + 1, y + 1, 2));
            if (!box)
               return false;
            box->color = ColorI(U8(column * 6), U8(row * 10), 200, 255);
            gBoxes.push_back(box);
         }
      return true;
   }

   /// The camera and projection of a full-window view, 90 degrees wide, and a cleared frame.
   void beginView()
   {
      dgl::setDefaultGLState();
      dgl::setViewport(RectI(0, 0, WindowWidth, WindowHeight));
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      const F64 halfH = 0.1 * WindowHeight / WindowWidth;
      dgl::setFrustum(-0.1, 0.1, -halfH, halfH, 0.1, gClientSceneGraph->getVisibleDistanceMod());
      glMatrixMode(GL_MODELVIEW);
      MatrixF view(true);
      view.setPosition(CameraPosition);
      view.affineInverse();
      dgl::loadMatrix(view);
      glEnable(GL_DEPTH_TEST);
   }

   /// The frame through the scene graph, the boxes drawing.
   void sceneFrame()
   {
      beginView();
      gClientSceneGraph->renderScene(~0u);
      glFinish();
   }

   /// The frame with every box drawn straight in GL.
   void rawFrame()
   {
      beginView();
      for (BenchBox* box : gBoxes)
         BenchBox::drawBox(box->getWorldBox(), box->color);
      glFinish();
   }

   /// The scene graph may only leave out boxes that are not seen: its frame is the raw one, and the
   /// boxes cover a good part of it.
   void requireSamePicture(benchmark::State& state)
   {
      const bool draw = gDraw;
      gDraw = true;
      const auto [differing, covered] = Bench::comparePictures(WindowWidth, WindowHeight, sceneFrame, rawFrame,
                                                               []
                                                               {
                                                                  beginView();
                                                                  glFinish();
                                                               });
      gDraw = draw;
      state.counters["differingChannels"] = differing;
      state.counters["coveredPixels"] = covered;
      Bench::require(differing == 0, "the scene graph draws another picture than raw GL");
      Bench::require(covered > U32(WindowWidth * WindowHeight / 20), "the boxes cover too few pixels");
   }

   /// Every frame queued some of the boxes, never more than there are.
   void requireQueued(const benchmark::State& state)
   {
      Bench::require(gQueued >= state.iterations() && gQueued <= state.iterations() * gBoxes.size(),
                     "the traversal queued no box or too many");
   }

   void finishFrame(benchmark::State& state)
   {
      state.counters["queued"] = benchmark::Counter(F64(gQueued) / F64(state.iterations()));
      state.SetItemsProcessed(state.iterations() * gBoxes.size());
   }

   /// The traversal alone: a state, the zone walk, the container query, the culling tests and
   /// the queueing of images; the state and its images deleted.
   void traverseOnly(benchmark::State& state)
   {
      beginView();
      gQueued = 0;
      for (auto _ : state)
      {
         MatrixF modelview;
         dgl::getModelview(modelview);
         SceneGraph* graph = gClientSceneGraph;
         SceneState* sceneState = new SceneState(
            nullptr, graph->getNumZones(), -0.1, 0.1, -0.075, 0.075, 0.1, graph->getVisibleDistanceMod(),
            RectI(0, 0, WindowWidth, WindowHeight), CameraPosition, modelview, graph->getFogDistanceMod(),
            graph->getVisibleDistanceMod(), graph->getFogColor(), graph->getNumFogVolumes(), graph->getFogVolumes(),
            TextureHandle(), SceneGraph::smVisibleDistanceMod);
         SceneObject* owner;
         U32 zone;
         graph->findZone(CameraPosition, owner, zone);
         graph->buildSceneTree(sceneState, owner, zone, 1, ~0u);
         delete sceneState;
      }
      finishFrame(state);
      requireQueued(state);
   }

   /// renderScene whole (fog texture, traversal, lights, sort and dispatch) with the boxes
   /// drawing nothing, or drawing and the frame finished.
   void renderScene(benchmark::State& state, bool draw)
   {
      gDraw = draw;
      gQueued = 0;
      for (auto _ : state)
         sceneFrame();
      finishFrame(state);
      requireQueued(state);
      requireSamePicture(state);
      gDraw = true;
   }

   void renderWithoutDrawing(benchmark::State& state)
   {
      renderScene(state, false);
   }
   void renderAndDraw(benchmark::State& state)
   {
      renderScene(state, true);
   }

   /// What every frame costs without the scene: the view, a cleared window and glFinish.
   void clearOnly(benchmark::State& state)
   {
      gQueued = 0;
      for (auto _ : state)
      {
         beginView();
         glFinish();
      }
      finishFrame(state);
   }

   /// The peer: every box drawn straight in GL, no culling, no sorting.
   void rawBoxes(benchmark::State& state)
   {
      gQueued = 0;
      for (auto _ : state)
         rawFrame();
      finishFrame(state);
      requireSamePicture(state);
   }
}

IMPLEMENT_CONOBJECT(BenchBox);

BENCHMARK(clearOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(traverseOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(renderWithoutDrawing)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(renderAndDraw)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(rawBoxes)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   if (!start())
   {
      std::fprintf(stderr, "no OpenGL display device or scene\n");
      return 1;
   }
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   // The process ends here; the display, the objects and the graphs go with it.
   std::_Exit(0);
}
