// The world editor's overlay read back from Mesa: the selected and hovered boxes, the selection
// box, the grid plane with its lines and the gizmo with its arrow heads; the object text template;
// the popup shown at once when turning and only after the first drag when moving.
#include <gtest/gtest.h>

#include <string>

#include "ai/aiPathNodeGraph.h"
#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "editor/worldEditor.h"
#include "game/editorOverlay.h"
#include "gui/core/guiCursor.h"
#include "sim/sceneObject.h"

namespace worldEditorRenderTest
{
   /// A plain box of the given object-space extent.
   class OverlayBox : public SceneObject
   {
   public:
      // Sets just the object-space extent; the box has no place in the world until place() gives
      // it a transform.
      OverlayBox(const Point3F& min, const Point3F& max) { mObjBox = Box3F(min, max); }
      void place(const Point3F& position)
      {
         // Starts from the identity, so the box moves without turning or scaling and its world
         // extent is simply the object extent plus the position.
         MatrixF mat(true);
         mat.setPosition(position);
         setTransform(mat);
      }
      /// Into the server container as a static object.
      void enterScene()
      {
         // The rubber band test calls this after place(), so the box enters the container already
         // standing at its far position.
         mTypeMask = StaticObjectType;
         addToScene();
      }
   };

   /// Stands in for the AI path graph: counts the overlay calls.
   class CountingOverlay : public SimObject, public EditorOverlayObject
   {
   public:
      int calls = 0;
      void renderEditorOverlay() override { calls++; }
   };

   /// Looks through the editor's camera matrix without a game connection.
   class FixedCameraWorldEditor : public WorldEditor
   {
   public:
      // Reads the static camera matrix at the moment of the call, so a test moves the view by
      // assigning EditTSCtrl::smCameraMatrix before it renders. Anything meant to be seen has to
      // lie between 0.1 and 100 units in front of that camera.
      bool queryCamera(CameraQuery* query) override
      {
         query->cameraMatrix = smCameraMatrix;
         query->nearPlane = 0.1f;
         query->farPlane = 100.0f;
         query->fov = 1.57075f;
         query->ortho = false;
         return true;
      }
   };

   // Holds a registered editor and two boxes for each test. The boxes are not in the server
   // container and not selected; a test that wants them in the selection adds them itself.
   class WorldEditorOverlayPixelTest : public PixelTest
   {
   protected:
      WorldEditor* editor = nullptr;
      OverlayBox* left = nullptr;
      OverlayBox* right = nullptr;

      // The order matters: Sim must run before anything is registered, and the handle picture, the
      // cursors and the handle fields are all in place before the editor registers.
      void SetUp() override
      {
         PixelTest::SetUp();
         Sim::init();
         GBitmap handle(4, 4, false, RGBA);
         ASSERT_TRUE(writePNGFile(handle, "handle.png"));
         for (const char* name :
              { "EditorHandCursor", "EditorRotateCursor", "EditorMoveCursor", "EditorArrowCursor", "DefaultCursor" })
            ASSERT_TRUE((new GuiCursor)->registerObjectWithName(name));
         editor = new FixedCameraWorldEditor;
         for (const char* field : { "selectHandle", "defaultHandle", "lockedHandle" })
            editor->setDataField(gStringTable->insert(field), nullptr, "handle");
         editor->resize(Point2I(0, 0), Point2I(FrameSize, FrameSize));
         ASSERT_TRUE(editor->registerObjectWithName("TestOverlayEditor"));
         left = new OverlayBox(Point3F(-1.5f, -1.5f, 0.0f), Point3F(1.5f, 1.5f, 3.0f));
         right = new OverlayBox(Point3F(-1.0f, -1.0f, 0.0f), Point3F(1.0f, 1.0f, 2.0f));
         ASSERT_TRUE(left->registerObject());
         ASSERT_TRUE(right->registerObject());
         // With these positions the left box spans x -6.5 to -3.5 and the right one 4 to 6,
         // leaving the middle of the picture free between them.
         left->place(Point3F(-5.0f, 0.0f, 0.0f));
         right->place(Point3F(5.0f, 0.0f, 0.0f));
         // From above and in front, looking down at the middle.
         const MatrixF eye = lookAt(Point3F(0.0f, -9.0f, 6.0f), Point3F(0.0f, 0.0f, 0.0f));
         // Matrix and position are separate statics; a test that moves the camera sets both, or
         // the view and the position would disagree.
         EditTSCtrl::smCameraMatrix = eye;
         EditTSCtrl::smCameraPosition = eye.getPosition();
      }
      /// The camera's view with a cleared depth buffer, as a frame of the 3D view starts.
      static void view()
      {
         beginView(EditTSCtrl::smCameraMatrix);
         // 1.0 is the far end of the depth range, so depths left by an earlier frame cannot hide
         // the overlay of the next one.
         glClearDepth(1.0);
         glClear(GL_DEPTH_BUFFER_BIT);
      }

      // googletest runs this even when an ASSERT in SetUp gave up half way, hence the null checks.
      // The objects go before Sim::shutdown, which ends the system they are registered with.
      void TearDown() override
      {
         if (editor)
            editor->deleteObject();
         if (left)
            left->deleteObject();
         if (right)
            right->deleteObject();
         Sim::shutdown();
         PixelTest::TearDown();
      }
   };

   TEST_F(WorldEditorOverlayPixelTest, BoxesGridAndGizmo)
   {
      Con::evaluate("TestOverlayEditor.renderObjText = false; TestOverlayEditor.renderObjHandle = false;"
                    "TestOverlayEditor.planeDim = 16; TestOverlayEditor.gridSize = \"4 4 4\";"
                    "TestOverlayEditor.gridColor = \"255 255 255 60\";",
                    false, "test/overlay.cs");
      editor->getSelection().addObject(left);
      editor->getSelection().addObject(right);
      editor->setGizmoLength(6.0f);
      view();
      editor->renderScene(RectI(0, 0, FrameSize, FrameSize));
      // A plane of 16 with a step of 4 gives 16 / 4 = 4 lines in either direction.
      EXPECT_EQ(editor->getGridLineCount(0), 4u);
      EXPECT_EQ(editor->getGridLineCount(1), 4u);
      // This first frame alone is compared with the stored picture; the renders below are judged
      // by their line counts.
      EXPECT_TRUE(matchesReferenceImage(*readFrame(), "worldEditorOverlay", DefaultTolerance));

      // Without a grid step across x no lines run that way.
      Con::evaluate("TestOverlayEditor.gridSize = \"0 4 4\";", false, "test/overlay.cs");
      view();
      editor->renderScene(RectI(0, 0, FrameSize, FrameSize));
      EXPECT_EQ(editor->getGridLineCount(0), 0u);
      EXPECT_EQ(editor->getGridLineCount(1), 4u);

      // However fine the step, every whole step in the plane gets its line: 500 / 0.1 each way.
      Con::evaluate("TestOverlayEditor.planeDim = 500; TestOverlayEditor.gridSize = \"0.1 0.1 0.1\";", false,
                    "test/overlay.cs");
      view();
      editor->renderScene(RectI(0, 0, FrameSize, FrameSize));
      EXPECT_EQ(editor->getGridLineCount(0), 5000u);
      EXPECT_EQ(editor->getGridLineCount(1), 5000u);

      // A negative plane holds no whole grid step: no lines either way.
      Con::evaluate("TestOverlayEditor.planeDim = -16; TestOverlayEditor.gridSize = \"4 4 4\";", false,
                    "test/overlay.cs");
      view();
      editor->renderScene(RectI(0, 0, FrameSize, FrameSize));
      EXPECT_EQ(editor->getGridLineCount(0), 0u);
      EXPECT_EQ(editor->getGridLineCount(1), 0u);
   }

   TEST_F(WorldEditorOverlayPixelTest, OverlayObjectsAreCalledEveryFrame)
   {
      // TearDown knows just the editor and the two boxes, so the test deletes this object itself.
      CountingOverlay* graph = new CountingOverlay;
      ASSERT_TRUE(graph->registerObject());
      Sim::getRootGroup()->addObject(graph);
      view();
      editor->renderScene(RectI(0, 0, FrameSize, FrameSize));
      editor->renderScene(RectI(0, 0, FrameSize, FrameSize));
      // One call for each renderScene, although both share a single view().
      EXPECT_EQ(graph->calls, 2);
      graph->deleteObject();
   }

   TEST_F(WorldEditorOverlayPixelTest, PathGraphsDrawTheirLinks)
   {
      Con::evaluate("TestOverlayEditor.renderObjText = false; TestOverlayEditor.renderObjHandle = false;"
                    "TestOverlayEditor.planeDim = 0;",
                    false, "test/overlay.cs");
      // Counts strongly red pixels in the current frame. The comparison yields 0 or 1, which is
      // added straight to the count.
      auto redPixels = []()
      {
         const std::unique_ptr<GBitmap> frame = readFrame();
         U32 count = 0;
         for (U32 y = 0; y < frame->getHeight(); y++)
            for (U32 x = 0; x < frame->getWidth(); x++)
            {
               const U8* p = frame->getAddress(x, y);
               count += p[0] > 150 && p[1] < 80 && p[2] < 80;
            }
         return count;
      };
      view();
      editor->renderScene(RectI(0, 0, FrameSize, FrameSize));
      // Whatever red the editor draws on its own is measured first, so the later check sees just
      // what the graph adds.
      const U32 without = redPixels();

      AIPathNodeGraph* graph = new AIPathNodeGraph;
      ASSERT_TRUE(graph->registerObject());
      Sim::getRootGroup()->addObject(graph);
      // The link between the two nodes has its middle at (0, 3, -2). From the camera at (0, -9, 6)
      // that is a step of (0, 12, -8), 4/3 of the step to the origin it looks at, so the link
      // crosses the centre of the picture.
      graph->addNode(Point3F(-3.0f, 3.0f, -2.0f), 0.0f);
      graph->addNode(Point3F(3.0f, 3.0f, -2.0f), 0.0f);
      ASSERT_TRUE(graph->connectNodes(0, 1, true));
      view();
      editor->renderScene(RectI(0, 0, FrameSize, FrameSize));
      EXPECT_GT(redPixels(), without + 10) << "the graph's link is drawn in red over the editor's view";
      graph->deleteObject();
   }

   TEST_F(WorldEditorOverlayPixelTest, PathPreviewRunsToTheEndOfALongPath)
   {
      // Marks every 2 units of a 210,000-unit path: over 100,000 of them, the last under the camera.
      Con::evaluate("TestOverlayEditor.renderObjText = false; TestOverlayEditor.renderObjHandle = false;"
                    "TestOverlayEditor.planeDim = 0;"
                    "new SimGroup(MissionGroup) { new Path(LongPath) { isLooping = false;"
                    "   new Marker() { position = \"0 0 0\"; seqNum = 1; };"
                    "   new Marker() { position = \"210000 0 0\"; seqNum = 2; }; }; };",
                    false, "test/overlay.cs");
      SimObject* path = Sim::findObject("LongPath");
      ASSERT_NE(path, nullptr);
      // Just the path's own selected flag is set; the editor's selection stays empty.
      path->setSelected(true);
      // The camera looks at a point 4 units before the last marker. A preview that stopped after
      // 100,000 marks would end at x = 200,000, nearly 10,000 units away and far behind the far
      // plane of 100, and no green would show.
      const MatrixF eye = lookAt(Point3F(209996.0f, -4.0f, 4.0f), Point3F(209996.0f, 0.0f, 0.0f));
      EditTSCtrl::smCameraMatrix = eye;
      EditTSCtrl::smCameraPosition = eye.getPosition();
      view();
      editor->renderScene(RectI(0, 0, FrameSize, FrameSize));
      const std::unique_ptr<GBitmap> frame = readFrame();
      U32 green = 0;
      for (U32 y = 0; y < frame->getHeight(); y++)
         for (U32 x = 0; x < frame->getWidth(); x++)
         {
            const U8* p = frame->getAddress(x, y);
            green += p[1] > 100 && p[0] < 80 && p[2] < 80;
         }
      EXPECT_GT(green, 10u);
      // Deleting the group takes the path and its markers with it.
      Sim::findObject("MissionGroup")->deleteObject();
   }

   TEST_F(WorldEditorOverlayPixelTest, RubberBandTakesObjectsFarOut)
   {
      // Every object of the server container is marked, however far from the origin.
      OverlayBox* far = new OverlayBox(Point3F(-1.0f, -1.0f, -1.0f), Point3F(1.0f, 1.0f, 1.0f));
      ASSERT_TRUE(far->registerObject());
      far->place(Point3F(2e9f, 0.0f, 0.0f));
      far->enterScene();
      // Near 2e9 neighbouring floats are 128 apart, so the camera steps back along y, where 50
      // units are still exact.
      const MatrixF eye = lookAt(Point3F(2e9f, -50.0f, 0.0f), Point3F(2e9f, 0.0f, 0.0f));
      EditTSCtrl::smCameraMatrix = eye;
      EditTSCtrl::smCameraPosition = eye.getPosition();
      GuiMouseRayEvent event;
      event.pos = EditTSCtrl::smCameraPosition;
      // Straight up from 50 units in front of the box: the press hits nothing, which is what
      // starts a rubber band instead of a selection.
      event.vec = Point3F(0.0f, 0.0f, 1.0f);
      event.mousePoint = Point2I(0, 0);
      event.mouseClickCount = 1;
      editor->onMouseDown3D(event);
      // The band now runs from corner to corner, so the whole frame lies inside it.
      event.mousePoint = Point2I(FrameSize, FrameSize);
      editor->onMouseDragged3D(event);
      ASSERT_TRUE(editor->isDragSelecting());
      beginFrame(ColorI(0, 0, 0));
      editor->onRender(Point2I(0, 0), RectI(0, 0, FrameSize, FrameSize));
      // Checked between the render and the release, while the band is still open.
      EXPECT_TRUE(editor->getDragSelection().contains(far));
      editor->onMouseUp3D(event);
      far->deleteObject();
   }

   TEST(WorldEditorText, TemplateWords)
   {
      Sim::init();
      SimObject* obj = new SimObject;
      ASSERT_TRUE(obj->registerObjectWithName("Crate"));
      const std::string id = std::to_string(obj->getId());
      // Words match without regard to case, an unknown word between two $ signs vanishes, and a $
      // that is never closed drops the rest of the text. Thus "$NAME$/$other$/" keeps both slashes
      // and gives "Crate//".
      const struct
      {
         const char* format;
         std::string text;
      } cases[] = {
         { "$class$ $id$", std::string("SimObject ") + id },
         { "$id$: $name$", id + ": Crate" },
         { "$NAME$/$other$/", "Crate//" },
         { "a $id", "a " },
         { "$namespace$", "SimObject" },
      };
      for (const auto& c : cases)
         EXPECT_EQ(WorldEditor::expandObjText(c.format, obj), c.text) << c.format;
      // An unknown word of 64 letters has to vanish whole, leaving just the text after its closing
      // $.
      const std::string longWord = "$" + std::string(64, 'x') + "$!";
      EXPECT_EQ(WorldEditor::expandObjText(longWord.c_str(), obj), std::string("!"));
      obj->deleteObject();
      Sim::shutdown();
   }
}
