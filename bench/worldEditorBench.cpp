// The world editor's mouse move over 10,000 boxes on the server: what it does for each move (the
// gizmo's hit test at the one selected box, the pick through the container's rendered-ray test, the
// class check) against the bare rendered-ray cast of the same ray, in one run. The goal: 1.2x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "benchFxScene.h"
#include "benchSupport.h"
#include "benchWindow.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "editor/worldEditor.h"
#include "game/camera.h"
#include "game/gameConnection.h"
#include "gui/core/guiCursor.h"
#include "sim/container.h"

namespace
{
   constexpr S32 Side = 100; ///< boxes a row; Side x Side of them
   constexpr F32 Spacing = 4.0f;

   /// A unit box on the server: picked by the container's box test.
   class BenchBox : public SceneObject
   {
      typedef SceneObject Parent;

   public:
      DECLARE_CONOBJECT(BenchBox);
      BenchBox()
      {
         mTypeMask |= StaticObjectType;
         mObjBox = Box3F(Point3F(-0.5f, -0.5f, 0.0f), Point3F(0.5f, 0.5f, 1.0f));
      }
      bool onAdd() override
      {
         if (!Parent::onAdd())
            return false;
         gServerContainer.addObject(this);
         return true;
      }
      void onRemove() override
      {
         gServerContainer.removeObject(this);
         Parent::onRemove();
      }
   };

   IMPLEMENT_CONOBJECT(BenchBox);

   /// The local client's connection to the server, made one without a server: the gizmo's hit test
   /// looks through its control camera.
   class BenchConnection : public GameConnection
   {
   public:
      void becomeConnectionToServer() { onConnectionEstablished(true); }
   };

   WorldEditor* gEditor = nullptr;

   [[noreturn]] void fail(const char* what)
   {
      std::fprintf(stderr, "worldEditorBench: %s\n", what);
      std::exit(1);
   }

   bool writeHandle(const char* path)
   {
      GBitmap bitmap(4, 4, false, RGBA);
      FileStream out;
      return out.open(path, FileStream::Write) && bitmap.writePNG(out);
   }

   MatrixF placed(const Point3F& at)
   {
      MatrixF m(true);
      m.setPosition(at);
      return m;
   }

   void start()
   {
      if (!Bench::enterScratchFolder("WorldEditorBench", "editor") ||
          !Bench::openWindow("world editor bench", 640, 480) || !writeHandle("editor/handle.png"))
         fail("no window or no scratch folder");
      Bench::startClientScene();
      BenchBox* first = nullptr;
      for (S32 y = 0; y < Side; y++)
         for (S32 x = 0; x < Side; x++)
         {
            BenchBox* box = new BenchBox;
            box->setTransform(placed(Point3F(F32(x) * Spacing, F32(y) * Spacing, 0.0f)));
            if (!box->registerObject())
               fail("a box did not register");
            if (!first)
               first = box;
         }

      CameraData* cameraData = Bench::addDataBlock(new CameraData);
      Camera* camera = new Camera;
      camera->setDataBlock(cameraData);
      camera->setTransform(placed(Point3F(-20.0f, -20.0f, 10.0f)));
      if (!camera->registerObject())
         fail("the camera did not register");
      BenchConnection* connection = new BenchConnection;
      if (!connection->registerObject())
         fail("the connection did not register");
      connection->becomeConnectionToServer();
      connection->setControlObject(camera);

      for (const char* name :
           { "EditorHandCursor", "EditorRotateCursor", "EditorMoveCursor", "EditorArrowCursor", "DefaultCursor" })
      {
         GuiCursor* cursor = new GuiCursor;
         if (!cursor->registerObject())
            fail("a cursor did not register");
         cursor->assignName(name);
      }
      gEditor = new WorldEditor;
      for (const char* field : { "selectHandle", "defaultHandle", "lockedHandle" })
         gEditor->setDataField(gStringTable->insert(field), nullptr, "editor/handle");
      gEditor->resize(Point2I(0, 0), Point2I(640, 480));
      if (!gEditor->registerObject())
         fail("the editor did not register");
      // One box selected, out of the ray's way: the gizmo is tested at it on every move.
      gEditor->getSelection().addObject(first);
      EditTSCtrl::smCameraPosition = Point3F(-20.0f, -20.0f, 10.0f);
      EditTSCtrl::smCameraMatrix = placed(EditTSCtrl::smCameraPosition);
   }

   /// From the camera across the field of boxes, down onto one near its far corner.
   GuiMouseRayEvent ray()
   {
      GuiMouseRayEvent event;
      event.pos = EditTSCtrl::smCameraPosition;
      event.vec = Point3F(F32(Side - 10) * Spacing, F32(Side - 12) * Spacing, 0.5f) - event.pos;
      event.vec.normalize();
      event.mousePoint.set(320, 240);
      return event;
   }

   void BM_MouseMove(benchmark::State& state)
   {
      const GuiMouseRayEvent event = ray();
      gEditor->setGizmoLength(0.0f);
      for (auto _ : state)
         gEditor->onMouseMove3D(event);
      // The gizmo's test measured its length from the control camera: it ran.
      state.SetLabel(std::string(gEditor->getHitObject() ? "hits a box" : "hits nothing") +
                     (gEditor->getGizmoLength() > 0.0f ? ", gizmo tested" : ", gizmo not tested"));
   }
   BENCHMARK(BM_MouseMove)->Unit(benchmark::kMicrosecond);

   void BM_BareRenderedRay(benchmark::State& state)
   {
      const GuiMouseRayEvent event = ray();
      const Point3F end = event.pos + event.vec * gEditor->mProjectDistance;
      RayInfo info;
      bool hit = false;
      for (auto _ : state)
         benchmark::DoNotOptimize(hit = gServerContainer.castRayRendered(event.pos, end, 0xFFFFFFFF, &info));
      state.SetLabel(hit ? "hits a box" : "hits nothing");
   }
   BENCHMARK(BM_BareRenderedRay)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   start();
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   std::_Exit(0);
}
