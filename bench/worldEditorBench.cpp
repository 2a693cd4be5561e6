// The world editor's mouse move over 10,000 boxes on the server: what it does for each move (the
// gizmo's hit test at the one selected box, the pick through the container's rendered-ray test, the
// class check) against the bare rendered-ray cast of the same ray, in one run. The goal: 1.2x.
// And the editor's overlay over the same boxes (an icon and a name for each one on screen) against
// the same icon quads and texts issued directly through dgl, each frame finished. The goal: 1.3x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchFxScene.h"
#include "benchSupport.h"
#include "benchWindow.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "console/core/console.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/glBinding.h"
#include "dgl/textureHandle.h"
#include "editor/worldEditor.h"
#include "game/camera.h"
#include "game/gameConnection.h"
#include "gui/core/guiControlProfile.h"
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
   const RectI gView(0, 0, 640, 480);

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

      // The names in the profile's font.
      installFontResources();
      GuiControlProfile* profile = new GuiControlProfile;
      profile->mFontType = gStringTable->insert("DejaVu Sans");
      profile->mFontSize = 14;
      if (!profile->registerObject())
         fail("no profile");
      profile->incRefCount();
      if (!bool(profile->mFont))
         fail("no font");
      gEditor->setControlProfile(profile);
   }

   /// One frame of the view sets the projection the overlay places its marks with; after the mouse
   /// move's benchmark, which it would disturb.
   void viewOnce()
   {
      static bool viewed = false;
      if (!viewed)
         gEditor->onRender(Point2I(0, 0), gView);
      viewed = true;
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

   /// `draw` over a cleared window: it must cover `least` pixels at least (an icon and a name a box
   /// on screen).
   template <class Draw> void requireDrawn(Draw draw, U32 least)
   {
      dgl::setClipRect(gView);
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glFinish();
      const std::vector<U8> empty = Bench::readFrame(gView.extent.x, gView.extent.y);
      draw();
      glFinish();
      const std::vector<U8> drawn = Bench::readFrame(gView.extent.x, gView.extent.y);
      Bench::require(Bench::coveredPixels(drawn, empty) >= least, "the overlay covers too few pixels");
   }

   void BM_MouseMove(benchmark::State& state)
   {
      const GuiMouseRayEvent event = ray();
      gEditor->setGizmoLength(0.0f);
      for (auto _ : state)
         gEditor->onMouseMove3D(event);
      // A ray that met the axis gizmo picks nothing and costs nothing: not the work reported.
      if (!gEditor->getHitObject())
         fail("the mouse move picked no box");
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
      Bench::require(hit, "the ray hit no box");
   }
   BENCHMARK(BM_BareRenderedRay)->Unit(benchmark::kMicrosecond);

   /// The editor's whole overlay: boxes of the selection and the hovered box, the selection box, the
   /// grid plane, and an icon and a name for each box on screen.
   void BM_Overlay(benchmark::State& state)
   {
      viewOnce();
      gEditor->setGizmoLength(0.0f);
      gEditor->onMouseMove3D(ray());
      for (auto _ : state)
      {
         gEditor->renderScene(gView);
         glFinish();
      }
      // Every box is on screen: a pixel a box at least.
      requireDrawn([] { gEditor->renderScene(gView); }, U32(Side * Side));
   }
   BENCHMARK(BM_Overlay)->Unit(benchmark::kMicrosecond);

   /// One icon and one name as the overlay places them.
   struct Mark
   {
      Point2I icon;
      Point2I text;
      std::string name;
   };

   /// The icon quads and texts the overlay draws, laid out once and issued directly.
   void BM_SameDrawsDirect(benchmark::State& state)
   {
      viewOnce();
      TextureHandle icon("editor/handle", NoMipTexture);
      GFont* font = gEditor->getControlProfile()->mFont;
      const ColorF textColor = ColorF::fromColorI(gEditor->mObjectTextColor);
      Vector<SceneObject*> objects;
      const F32 far = 1e9f;
      gServerContainer.findObjects(
         Box3F(Point3F(-far, -far, -far), Point3F(far, far, far)), 0xFFFFFFFF,
         [](SceneObject* object, void* key) { static_cast<Vector<SceneObject*>*>(key)->push_back(object); }, &objects);
      std::vector<Mark> marks;
      for (SceneObject* obj : objects)
      {
         Point3F screen;
         if (!obj->getTypeMask() || !gEditor->project(WorldEditor::boxCenterOf(obj), &screen))
            continue;
         const Point2I at(S32(screen.x), S32(screen.y));
         Mark mark;
         mark.icon.set(at.x - S32(icon.getWidth()) / 2, at.y - S32(icon.getHeight()) / 2);
         mark.name = WorldEditor::expandObjText(gEditor->mObjTextFormat, obj);
         const S32 width = S32(font->getTextWidth(reinterpret_cast<const UTF8*>(mark.name.c_str())));
         mark.text.set(at.x - width / 2, at.y + 3);
         marks.push_back(mark);
      }
      const auto drawMarks = [&]
      {
         dgl::setClipRect(gView);
         for (const Mark& mark : marks)
         {
            dgl::clearBitmapModulation();
            dgl::drawBitmap(icon, mark.icon);
            dgl::setBitmapModulation(textColor);
            dgl::drawText(font, mark.text, reinterpret_cast<const UTF8*>(mark.name.c_str()));
            dgl::clearBitmapModulation();
         }
      };
      for (auto _ : state)
      {
         drawMarks();
         glFinish();
      }
      state.counters["marks"] = F64(marks.size());
      Bench::require(!marks.empty(), "no box on screen");
      requireDrawn(drawMarks, U32(marks.size()));
   }
   BENCHMARK(BM_SameDrawsDirect)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   start();
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   std::_Exit(0);
}
