// The world editor on real objects: rays through the server container pick and select, drags move,
// turn and scale the server object and its client ghost at once, the gizmo is hit along its axes;
// the script interface drives undo and redo, the clipboard (pasting builds objects without running
// the text's names), dropping, the class list and the mode.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/memStream.h"
#include "dgl/gBitmap.h"
#include "editor/worldEditor.h"
#include "gameplayTestWorld.h"
#include "gui/core/guiCursor.h"
#include "interior/interiorBuilder.h"
#include "interior/interiorInstance.h"
#include "interior/interiorRes.h"
#include "lighting/lightManager.h"
#include "platform/event.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"

namespace worldEditorTest
{
   using namespace gameplayTestWorld;

   // Two boxes of one unit live on the server and have ghosts on the client; the editor looks from
   // (0, -20, 3). Tests send it mouse events or script calls and then compare the server object
   // with its ghost, mostly without a step() in between, so that a ghost in agreement shows the
   // editor itself brought it there.
   class WorldEditorTest : public GameplayWorld
   {
   protected:
      WorldEditor* editor = nullptr;
      TSStatic* boxA = nullptr;
      TSStatic* boxB = nullptr;

      void SetUp() override
      {
         GameplayWorld::SetUp();
         // A fatal failure inside a called function returns from that function alone. Without this
         // check the set-up would go on with a half-built world; the same holds after connect()
         // below.
         if (HasFatalFailure())
            return;
         installBitmapResources();
         GBitmap bitmap(4, 4, false, RGBA);
         // The PNG is encoded into memory first. The stream position afterwards is its real
         // length, so the unused tail of the buffer stays out of the file.
         std::vector<char> png(4096);
         MemStream out(U32(png.size()), png.data());
         ASSERT_TRUE(bitmap.writePNG(out));
         // Not "shapes/" (see BoxShape).
         ScratchDirectory::writeFile("icons/handle.png", std::string(png.data(), out.getPosition()));
         for (const char* name :
              { "EditorHandCursor", "EditorRotateCursor", "EditorMoveCursor", "EditorArrowCursor", "DefaultCursor" })
            keep(new GuiCursor, name);
         // The corners are world coordinates, and the object's position ends up at the middle of
         // the underside: (0, 0, 0) for this box and (5, 0, 0) for the next.
         boxA = makeBlock(Point3F(-0.5f, -0.5f, 0.0f), Point3F(0.5f, 0.5f, 1.0f));
         boxB = makeBlock(Point3F(4.5f, -0.5f, 0.0f), Point3F(5.5f, 0.5f, 1.0f));
         // Set before connecting, so that the ghosts arrive wherever the control object happens to
         // stand.
         boxA->setScopeAlways();
         boxB->setScopeAlways();
         connect();
         if (HasFatalFailure())
            return;
         eye()->setTransform(placed(Point3F(0.0f, -20.0f, 3.0f)));
         // Ghosts and the control object arrive over several steps. The loop ends as soon as all
         // three are there and gives up after 40 steps of 32; the asserts after it then report
         // which ghost is absent.
         for (int i = 0; i < 40 && !(ghostOf<TSStatic>(boxA) && ghostOf<TSStatic>(boxB) &&
                                     GameConnection::getConnectionToServer()->getControlObject());
              i++)
            step(32);
         ASSERT_NE(ghostOf<TSStatic>(boxA), nullptr) << output.all();
         ASSERT_NE(ghostOf<TSStatic>(boxB), nullptr);
         step(32);

         editor = new WorldEditor;
         // The handle fields are set before keep() registers the editor, and the assert below
         // confirms that the registration went through.
         editor->setDataField(gStringTable->insert("selectHandle"), nullptr, "icons/handle");
         editor->setDataField(gStringTable->insert("defaultHandle"), nullptr, "icons/handle");
         editor->setDataField(gStringTable->insert("lockedHandle"), nullptr, "icons/handle");
         editor->resize(Point2I(0, 0), Point2I(400, 400));
         keep(editor, "TestWorldEditor");
         ASSERT_TRUE(editor->isProperlyAdded()) << output.all();
         // Nothing is rendered in these tests, so the camera statics are set by hand. rayAt()
         // starts its rays from this position.
         EditTSCtrl::smCameraPosition = Point3F(0.0f, -20.0f, 3.0f);
         EditTSCtrl::smCameraMatrix = placed(EditTSCtrl::smCameraPosition);
      }

      // Gives null when the server's connection controls something other than a TestControlObject.
      TestControlObject* eye() { return dynamic_cast<TestControlObject*>(server->getControlObject()); }

      /// A mouse event from the camera towards `target`.
      GuiMouseRayEvent rayAt(const Point3F& target, Point2I mouse = Point2I(200, 200), U8 modifier = 0)
      {
         GuiMouseRayEvent event;
         event.pos = EditTSCtrl::smCameraPosition;
         event.vec = target - event.pos;
         event.vec.normalize();
         event.mousePoint = mouse;
         event.modifier = modifier;
         event.mouseClickCount = 1;
         return event;
      }

      // Returns what the script returns, as text. Globals and functions defined in one call remain
      // for the later ones.
      std::string eval(const std::string& text) { return Con::evaluate(text.c_str(), false, "test/worldEditor.cs"); }
   };

   TEST_F(WorldEditorTest, ClickSelectsTheObjectOnTheServerAndItsGhostAndAMissClears)
   {
      // The callback appends each id with a space, so a second call for the same click would show
      // up in the comparison below.
      eval("$selected = \"\"; function TestWorldEditor::onSelect(%this, %id) { $selected = $selected @ %id @ \" \"; }");
      editor->onMouseDown3D(rayAt(Point3F(0.0f, 0.0f, 0.5f)));
      editor->onMouseUp3D(rayAt(Point3F(0.0f, 0.0f, 0.5f)));
      ASSERT_EQ(editor->getSelection().size(), 1u);
      EXPECT_EQ(editor->getSelection()[0], boxA);
      EXPECT_TRUE(boxA->isSelected());
      EXPECT_TRUE(ghostOf<TSStatic>(boxA)->isSelected());
      EXPECT_EQ(Con::getVariable("$selected"), std::to_string(boxA->getId()) + " ");

      // SHIFT adds the second box; a drag after that click does nothing. (A short gizmo, out of the way.)
      editor->mAxisGizmoMaxScreenLen = 20;
      const Point3F before = boxB->getPosition();
      // The press selects boxB, and the drag that follows belongs to that same press. The box must
      // therefore stay put although the ray moves 3 units along x.
      editor->onMouseDown3D(rayAt(Point3F(5.0f, 0.0f, 0.5f), Point2I(200, 200), ModLeftShift));
      editor->onMouseDragged3D(rayAt(Point3F(8.0f, 0.0f, 0.5f), Point2I(260, 200), ModLeftShift));
      editor->onMouseUp3D(rayAt(Point3F(8.0f, 0.0f, 0.5f), Point2I(260, 200)));
      EXPECT_EQ(editor->getSelection().size(), 2u);
      EXPECT_EQ(boxB->getPosition(), before);

      // A press on empty sky clears and starts a rubber band; right to left keeps the smaller x.
      editor->onMouseDown3D(rayAt(Point3F(0.0f, 0.0f, 50.0f), Point2I(300, 100)));
      EXPECT_EQ(editor->getSelection().size(), 0u);
      EXPECT_FALSE(boxA->isSelected());
      EXPECT_FALSE(ghostOf<TSStatic>(boxA)->isSelected());
      editor->onMouseDragged3D(rayAt(Point3F(0.0f, 0.0f, 50.0f), Point2I(100, 150)));
      // Pressed at (300, 100) and dragged to (100, 150): the corner takes the smaller x and y,
      // (100, 100), and the size is 200 by 50.
      EXPECT_EQ(editor->getDragRect(), RectI(100, 100, 200, 50));
      editor->onMouseUp3D(rayAt(Point3F(0.0f, 0.0f, 50.0f), Point2I(100, 150)));
      EXPECT_FALSE(editor->isDragSelecting());
   }

   TEST_F(WorldEditorTest, DragsMoveTurnAndScaleTheServerObjectAndItsGhostAtOnce)
   {
      TSStatic* ghost = ghostOf<TSStatic>(boxA);
      // With the gizmo off a press can hit nothing but the box itself; otherwise an axis in front
      // of it might take the drag.
      editor->mAxisGizmoActive = false;
      // A drag after the press that selected does nothing.
      editor->onMouseDown3D(rayAt(Point3F(0.0f, -0.5f, 0.5f)));
      editor->onMouseDragged3D(rayAt(Point3F(2.0f, -0.5f, 0.5f), Point2I(240, 200)));
      editor->onMouseUp3D(rayAt(Point3F(2.0f, -0.5f, 0.5f), Point2I(240, 200)));
      EXPECT_EQ(boxA->getPosition(), Point3F(0.0f, 0.0f, 0.0f));
      // A planar move: the grab point follows the mouse ray at its own height.
      editor->onMouseDown3D(rayAt(Point3F(0.0f, -0.5f, 0.5f)));
      editor->onMouseDragged3D(rayAt(Point3F(2.0f, -0.5f, 0.5f), Point2I(240, 200)));
      editor->onMouseUp3D(rayAt(Point3F(2.0f, -0.5f, 0.5f), Point2I(240, 200)));
      // The ray meets the grab height of 0.5 first at x = 0 and then at x = 2, both at y = -0.5.
      // The box is moved by that difference, (2, 0, 0), and not set onto the grab point.
      EXPECT_NEAR(boxA->getPosition().x, 2.0f, 1e-3f);
      EXPECT_NEAR(boxA->getPosition().y, 0.0f, 1e-3f);
      EXPECT_NEAR(boxA->getPosition().z, 0.0f, 1e-3f);
      EXPECT_EQ(ghost->getTransform(), boxA->getTransform());
      // One state for the move; the earlier drag that did nothing left none behind.
      EXPECT_EQ(editor->getUndoCount(), 1u);

      // ALT turns: 100 pixels at 0.01 is one radian about z.
      const Point3F at = boxA->getPosition() + Point3F(0.0f, -0.5f, 0.5f);
      editor->onMouseDown3D(rayAt(at, Point2I(200, 200), ModLeftAlt));
      // The modifier keys choose the mode at the press, before any drag.
      EXPECT_EQ(editor->getMode(), WorldEditor::Rotate);
      editor->onMouseDragged3D(rayAt(at, Point2I(300, 200), ModLeftAlt));
      editor->onMouseUp3D(rayAt(at, Point2I(300, 200), ModLeftAlt));
      EXPECT_NEAR(WorldEditor::eulerOf(boxA->getTransform()).z, 1.0f, 1e-3f);
      EXPECT_EQ(ghost->getTransform(), boxA->getTransform());

      // ALT+CTRL scales; nothing moves.
      const Point3F position = boxA->getPosition();
      // Pressed and released without a drag, so the scale leaves no undo state; the first undo
      // below goes straight back to before the turn.
      editor->onMouseDown3D(
         rayAt(boxA->getPosition() + Point3F(0.0f, 0.0f, 0.5f), Point2I(200, 200), ModLeftAlt | ModLeftCtrl));
      EXPECT_EQ(editor->getMode(), WorldEditor::Scale);
      editor->onMouseUp3D(rayAt(boxA->getPosition(), Point2I(200, 200)));
      EXPECT_EQ(boxA->getPosition(), position);

      // Undo brings back the place before the turn, on the ghost too; redo repeats what undo took
      // back: the move, then the turn, on the ghost too.
      eval("TestWorldEditor.undo();");
      EXPECT_NEAR(WorldEditor::eulerOf(boxA->getTransform()).z, 0.0f, 1e-4f);
      EXPECT_NEAR(boxA->getPosition().x, 2.0f, 1e-3f);
      EXPECT_EQ(ghost->getTransform(), boxA->getTransform());
      eval("TestWorldEditor.undo();");
      EXPECT_NEAR(boxA->getPosition().x, 0.0f, 1e-3f);
      // The turn and the move, both undone, now wait to be redone in the opposite order.
      EXPECT_EQ(editor->getRedoCount(), 2u);
      eval("TestWorldEditor.redo();");
      EXPECT_NEAR(boxA->getPosition().x, 2.0f, 1e-3f);
      EXPECT_NEAR(WorldEditor::eulerOf(boxA->getTransform()).z, 0.0f, 1e-4f);
      EXPECT_EQ(editor->getUndoCount(), 1u);
      EXPECT_EQ(editor->getRedoCount(), 1u);
      eval("TestWorldEditor.redo();");
      EXPECT_NEAR(WorldEditor::eulerOf(boxA->getTransform()).z, 1.0f, 1e-3f);
      EXPECT_EQ(ghost->getTransform(), boxA->getTransform());
      EXPECT_EQ(editor->getRedoCount(), 0u);
      // Nothing left to redo: nothing changes.
      eval("TestWorldEditor.redo();");
      EXPECT_NEAR(WorldEditor::eulerOf(boxA->getTransform()).z, 1.0f, 1e-3f);
      // A new step empties the redo list.
      eval("TestWorldEditor.undo(); TestWorldEditor.addUndoState();");
      EXPECT_EQ(editor->getRedoCount(), 0u);
   }

   TEST_F(WorldEditorTest, GizmoAxesAreHitAndAnAxisDragMovesAlongIt)
   {
      eval("TestWorldEditor.selectObject(" + std::to_string(boxA->getId()) + ");");
      eval("TestWorldEditor.selectObject(" + std::to_string(boxB->getId()) + ");");
      // The gizmo's axes, origin and length are worked out here from the selection and the camera.
      // The test calls it itself because no frame is drawn that might do so.
      editor->updateAxisGizmo();
      // Several objects: world axes at the box centroid.
      EXPECT_EQ(editor->getGizmoAxes()[0], Point3F(1.0f, 0.0f, 0.0f));
      // The box centres are (0, 0, 0.5) and (5, 0, 0.5), so their middle is (2.5, 0, 0.5). The
      // height of 0.5 shows that centres count here, not positions.
      EXPECT_NEAR(editor->getGizmoOrigin().x, 2.5f, 1e-4f);
      EXPECT_NEAR(editor->getGizmoOrigin().z, 0.5f, 1e-4f);
      const F32 length = editor->getGizmoLength();
      EXPECT_GT(length, 0.0f);

      // Targets are fractions of the gizmo's length, which depends on the view. 0.6 lies well
      // along an axis; the same distance below the origin belongs to no axis, so the call fails
      // and the selected axis becomes -1.
      const struct
      {
         Point3F along;
         S32 axis;
      } cases[] = { { Point3F(0.6f, 0.0f, 0.0f), 0 },
                    { Point3F(0.0f, 0.0f, 0.6f), 2 },
                    { Point3F(0.0f, 0.0f, -0.6f), -1 } };
      for (const auto& c : cases)
      {
         const Point3F target = editor->getGizmoOrigin() + c.along * length;
         EXPECT_EQ(editor->collideAxisGizmo(rayAt(target)), c.axis >= 0) << c.axis;
         EXPECT_EQ(editor->getSelectedAxis(), c.axis);
      }

      // Dragging the z axis 50 pixels up at 0.2 a pixel lifts both by 10.
      const Point3F zHandle = editor->getGizmoOrigin() + Point3F(0.0f, 0.0f, 0.6f) * length;
      editor->onMouseDown3D(rayAt(zHandle, Point2I(200, 200)));
      // Mouse y grows downwards, so going from 200 to 150 counts as 50 pixels up. The ray stays
      // the same, which leaves the pixels as the sole source of the movement.
      editor->onMouseDragged3D(rayAt(zHandle, Point2I(200, 150)));
      editor->onMouseUp3D(rayAt(zHandle, Point2I(200, 150)));
      EXPECT_NEAR(boxA->getPosition().z, 10.0f, 1e-3f);
      EXPECT_NEAR(boxB->getPosition().z, 10.0f, 1e-3f);
      EXPECT_NEAR(ghostOf<TSStatic>(boxB)->getPosition().z, 10.0f, 1e-3f);
   }

   TEST_F(WorldEditorTest, ScriptInterface)
   {
      const std::string a = std::to_string(boxA->getId());
      const std::string b = std::to_string(boxB->getId());
      eval("TestWorldEditor.selectObject(" + a + "); TestWorldEditor.selectObject(" + b + ");");
      EXPECT_EQ(eval("return TestWorldEditor.getSelectionSize();"), "2");
      // The mean of the two positions, (0, 0, 0) and (5, 0, 0). Unlike the gizmo's origin it lies
      // at z = 0, on the undersides of the boxes.
      EXPECT_EQ(eval("return TestWorldEditor.getSelectionCentroid();"), "2.5 0 0");
      EXPECT_EQ(eval("return TestWorldEditor.getSelectedObject(1);"), b);
      // Emptied first, so the message found below must come from this call.
      output.clear();
      // With two objects selected the valid indices are 0 and 1; 2 is the first one past the end.
      EXPECT_EQ(eval("return TestWorldEditor.getSelectedObject(2);"), "-1");
      EXPECT_TRUE(output.contains("WorldEditor::getSelectedObject: invalid object index"));

      // The mode by name, without case; a wrong name warns and keeps it.
      eval("TestWorldEditor.setMode(\"Rotate\");");
      EXPECT_EQ(eval("return TestWorldEditor.getMode();"), "rotate");
      eval("TestWorldEditor.setMode(\"spin\");");
      EXPECT_EQ(eval("return TestWorldEditor.getMode();"), "rotate");
      EXPECT_TRUE(output.contains("worldEditor.setMode: invalid mode 'spin'"));

      // Undo keeps as many states as its limit says.
      for (int i = 0; i < 45; i++)
         eval("TestWorldEditor.addUndoState();");
      EXPECT_EQ(editor->getUndoCount(), 40u);
      EXPECT_EQ(eval("return TestWorldEditor.isDirty;"), "1");

      // Ignored classes cannot be picked; the inverted empty list ignores every class.
      eval("TestWorldEditor.clearSelection(); TestWorldEditor.ignoreObjClass(TSStatic);");
      eval("TestWorldEditor.selectObject(" + a + ");");
      EXPECT_EQ(editor->getSelection().size(), 0u);
      eval("TestWorldEditor.clearIgnoreList(); TestWorldEditor.selectObject(" + a + ");");
      EXPECT_EQ(editor->getSelection().size(), 1u);
      WorldEditor::HitInfo hit;
      // The hit is taken while no class is ignored; the object in it then serves to try both
      // settings of the toggle.
      ASSERT_TRUE(editor->castRay(rayAt(Point3F(0.0f, 0.0f, 0.5f)), &hit));
      EXPECT_FALSE(editor->objClassIgnored(hit.object));
      eval("TestWorldEditor.toggleIgnoreList = true;");
      EXPECT_TRUE(editor->objClassIgnored(hit.object));
      eval("TestWorldEditor.toggleIgnoreList = false;");

      // Lock blocks drags; hide reaches the ghost.
      eval("TestWorldEditor.lockSelection(true); TestWorldEditor.hideSelection(true);");
      EXPECT_TRUE(boxA->isLocked());
      EXPECT_TRUE(boxA->isHidden());
      EXPECT_TRUE(ghostOf<TSStatic>(boxA)->isHidden());
      const Point3F before = boxA->getPosition();
      editor->onMouseDown3D(rayAt(Point3F(0.0f, -0.5f, 0.5f)));
      editor->onMouseDragged3D(rayAt(Point3F(2.0f, -0.5f, 0.5f), Point2I(240, 200)));
      editor->onMouseUp3D(rayAt(Point3F(2.0f, -0.5f, 0.5f), Point2I(240, 200)));
      EXPECT_EQ(boxA->getPosition(), before);

      // Drop at the origin puts the box centre there; toGround without terrain falls back to the camera.
      eval("TestWorldEditor.dropType = atOrigin; TestWorldEditor.dropSelection();");
      EXPECT_NEAR(WorldEditor::boxCenterOf(boxA).len(), 0.0f, 1e-4f);
      eval("TestWorldEditor.dropType = toGround; TestWorldEditor.dropSelection();");
      // The box centre, not the position, is put at the camera.
      EXPECT_NEAR((WorldEditor::boxCenterOf(boxA) - EditTSCtrl::smCameraPosition).len(), 0.0f, 1e-3f);
   }

   TEST_F(WorldEditorTest, DropToGroundGoesOnAfterAMissThatMovedTheSelectionOnce)
   {
      // Flat ground at height 10 from -1024 to 1024, not repeated: the far boxes stand over nothing.
      installTerrainResource();
      TerrainFile* file = new TerrainFile;
      for (U32 y = 0; y < 256; y++)
         for (U32 x = 0; x < 256; x++)
            file->heightMap[TerrainFile::index(x, y)] = U16(10 * 32);
      // Called once all heights are filled in and before the file is saved.
      file->buildGridMap();
      ASSERT_TRUE(file->save("terrains/flat.ter"));
      delete file;
      TerrainBlock* ground = new TerrainBlock;
      ground->setFileName("terrains/flat.ter");
      // With tiling on the ground would repeat under the boxes at x = 1500 and x = -1500, and
      // neither would miss.
      ground->setTiling(false);
      keep(ground);
      TSStatic* east = makeBlock(Point3F(1499.5f, -0.5f, 0.0f), Point3F(1500.5f, 0.5f, 1.0f));
      TSStatic* west = makeBlock(Point3F(-1500.5f, -0.5f, 0.0f), Point3F(-1499.5f, 0.5f, 1.0f));
      // The order of selection is the order of the case: two misses first, then the box that does
      // have ground below it.
      for (TSStatic* box : { east, west, boxA })
         eval("TestWorldEditor.selectObject(" + std::to_string(box->getId()) + ");");

      // The first miss moves all three by camera - centre = (0, -20, 2.5); the second moves nothing;
      // the box after them still drops onto the ground.
      eval("TestWorldEditor.dropType = toGround; TestWorldEditor.dropSelection();");
      // After the first shift the common centre already lies at the camera, so the shift for the
      // second miss comes out as zero. A second full shift would have put the box at y = -40.
      EXPECT_NEAR((east->getPosition() - Point3F(1500.0f, -20.0f, 2.5f)).len(), 0.0f, 1e-3f) << "east";
      EXPECT_NEAR((west->getPosition() - Point3F(-1500.0f, -20.0f, 2.5f)).len(), 0.0f, 1e-3f) << "west";
      // The shift leaves boxA at (0, -20, 2.5). The drop then changes just the height, setting the
      // underside on the ground at 10.
      EXPECT_NEAR((boxA->getPosition() - Point3F(0.0f, -20.0f, 10.0f)).len(), 0.0f, 1e-3f) << "boxA";
   }

   TEST_F(WorldEditorTest, PasteBuildsACopyAndRunsNoScriptFromItsText)
   {
      // A name and a dynamic field that would run script if pasted as plain text.
      boxA->assignName("crate\"; $pwned = 1; //");
      boxA->setDataField(gStringTable->insert("note"), nullptr, "\"; $pwned = 2; //");
      Con::setVariable("$pwned", "0");
      eval("TestWorldEditor.selectObject(" + std::to_string(boxA->getId()) + ");");
      eval("TestWorldEditor.copySelection();");
      EXPECT_EQ(eval("return TestWorldEditor.canPasteSelection();"), "1");
      eval("TestWorldEditor.dropType = atCentroid; TestWorldEditor.pasteSelection();");
      EXPECT_EQ(Con::getVariable("$pwned"), std::string("0"));
      // Pasting replaces the selection with the new object, which is how the test gets hold of the
      // copy.
      ASSERT_EQ(editor->getSelection().size(), 1u);
      SceneObject* copy = editor->getSelection()[0];
      EXPECT_NE(copy, boxA);
      EXPECT_NE(dynamic_cast<TSStatic*>(copy), nullptr);
      // The field comes back character for character: whatever protects the text on its way
      // through the clipboard must be undone again on reading.
      EXPECT_STREQ(copy->getDataField(gStringTable->insert("note"), nullptr), "\"; $pwned = 2; //");
      made.push_back(copy);

      // Deleting the selection deletes the copy and leaves the selection empty.
      eval("TestWorldEditor.deleteSelection();");
      EXPECT_EQ(editor->getSelection().size(), 0u);
   }

   TEST_F(WorldEditorTest, AnObjectTooLongForItsClipboardBlockLeavesTheClipboardEmpty)
   {
      // Each copied object's "return " and text must fit a block of 2048 bytes with its zero: a
      // text of 2040 bytes fits, one of 2041 empties the clipboard, whatever was copied before it.
      auto textLength = [](SimObject* object)
      {
         std::vector<char> buffer(1 << 16);
         MemStream stream(U32(buffer.size()), buffer.data());
         object->write(stream, 0);
         return S32(stream.getPosition());
      };
      TSStatic* wordy = makeBlock(Point3F(4.0f, 4.0f, 0.0f), Point3F(5.0f, 5.0f, 1.0f));
      const StringTableEntry note = gStringTable->insert("note");
      // A field of one character is measured first, so that the text around the value is part of
      // the known length.
      wordy->setDataField(note, nullptr, "w");
      const S32 shortest = textLength(wordy);
      // boxA is selected first and fits easily. When wordy is too long, the clipboard must end up
      // empty all the same and not keep boxA.
      eval("TestWorldEditor.selectObject(" + std::to_string(boxA->getId()) + ");");
      eval("TestWorldEditor.selectObject(" + std::to_string(wordy->getId()) + ");");
      // "return " takes 7 bytes and the closing zero 1, so 2040 fills the block exactly and 2041
      // is one too many. The fitting length goes first, so the second round also shows that the
      // earlier copy does not survive.
      for (const S32 length : { 2040, 2041 })
      {
         // The measured length already counts one w, and a further w adds one byte. If shortest
         // were 300, a length of 2040 would need 1 + 2040 - 300 = 1741 letters. The assert below
         // checks the sum.
         wordy->setDataField(note, nullptr, std::string(1 + length - shortest, 'w').c_str());
         ASSERT_EQ(textLength(wordy), length);
         eval("TestWorldEditor.copySelection();");
         EXPECT_EQ(eval("return TestWorldEditor.canPasteSelection();"), length == 2040 ? "1" : "0") << length;
      }
   }

   TEST_F(WorldEditorTest, AxisScaleStopsAtTheMinimumAndSnappedTurnsLandOnMultiples)
   {
      eval("TestWorldEditor.selectObject(" + std::to_string(boxA->getId()) + ");");
      editor->updateAxisGizmo();
      const Point3F xHandle = editor->getGizmoOrigin() + Point3F(0.6f, 0.0f, 0.0f) * editor->getGizmoLength();
      const U8 scaleKeys = ModLeftAlt | ModLeftCtrl;
      editor->onMouseDown3D(rayAt(xHandle, Point2I(200, 200), scaleKeys));
      ASSERT_EQ(editor->getSelectedAxis(), 0);
      // 200 pixels are enough to run into the lower limit, so the scale stops at 0.1 instead of
      // reaching zero or turning negative. The other axes keep their scale.
      editor->onMouseDragged3D(rayAt(xHandle, Point2I(400, 200), scaleKeys));
      editor->onMouseUp3D(rayAt(xHandle, Point2I(400, 200), scaleKeys));
      EXPECT_FLOAT_EQ(boxA->getScale().x, 0.1f);
      EXPECT_FLOAT_EQ(boxA->getScale().y, 1.0f);
      EXPECT_FLOAT_EQ(ghostOf<TSStatic>(boxA)->getScale().x, 0.1f);

      // 100 pixels are 57 degrees; snapped to 15 they are 60.
      eval("TestWorldEditor.snapRotations = true; TestWorldEditor.axisGizmoActive = false;");
      // The box is now just 0.1 wide in x, but the ray runs at x = 0 and still hits it.
      const Point3F side = boxA->getPosition() + Point3F(0.0f, 0.0f, 0.5f);
      editor->onMouseDown3D(rayAt(side, Point2I(200, 200), ModLeftAlt));
      editor->onMouseDragged3D(rayAt(side, Point2I(300, 200), ModLeftAlt));
      editor->onMouseUp3D(rayAt(side, Point2I(300, 200), ModLeftAlt));
      EXPECT_NEAR(WorldEditor::eulerOf(boxA->getTransform()).z, Math::degToRad(60.0f), 1e-4f);
   }

   TEST_F(WorldEditorTest, AScaledObjectTurnsAboutItsBoxCentre)
   {
      // Twice as deep and twice as tall: the box spans y -1..1 and z 0..2, its centre at (0, 0, 1).
      boxA->setScale(Point3F(1.0f, 2.0f, 2.0f));
      eval("TestWorldEditor.selectObject(" + std::to_string(boxA->getId()) + ");");
      editor->updateAxisGizmo();
      const Point3F centre = WorldEditor::boxCenterOf(boxA);
      EXPECT_NEAR((centre - Point3F(0.0f, 0.0f, 1.0f)).len(), 0.0f, 1e-5f);

      // Turning about the x axis of the gizmo, 100 pixels at 0.01: one radian about the box centre.
      const Point3F xHandle = editor->getGizmoOrigin() + Point3F(0.6f, 0.0f, 0.0f) * editor->getGizmoLength();
      // The x axis is pressed, so ALT turns about x here and not about z as in a turn off the
      // gizmo.
      editor->onMouseDown3D(rayAt(xHandle, Point2I(200, 200), ModLeftAlt));
      ASSERT_EQ(editor->getSelectedAxis(), 0);
      editor->onMouseDragged3D(rayAt(xHandle, Point2I(300, 200), ModLeftAlt));
      editor->onMouseUp3D(rayAt(xHandle, Point2I(300, 200), ModLeftAlt));
      EXPECT_NEAR(WorldEditor::eulerOf(boxA->getTransform()).x, 1.0f, 1e-3f);
      // Tells the right pivot from the likely wrong ones. One radian about the position, 1 below
      // the centre, would carry the centre about 0.96 away; about the unscaled centre at z = 0.5
      // it would still be 0.48.
      EXPECT_NEAR((WorldEditor::boxCenterOf(boxA) - centre).len(), 0.0f, 1e-4f);
      EXPECT_EQ(ghostOf<TSStatic>(boxA)->getTransform(), boxA->getTransform());
   }

   TEST_F(WorldEditorTest, PopupShowsAfterTheFirstDragWhenMovingAndAtOnceWhenTurning)
   {
      editor->mAxisGizmoActive = false;
      eval("TestWorldEditor.selectObject(" + std::to_string(boxA->getId()) + ");");
      editor->onMouseDown3D(rayAt(Point3F(0.0f, -0.5f, 0.5f)));
      // The press alone moves nothing yet, so there is no text to show.
      EXPECT_STREQ(editor->getPopupText(), "");
      editor->onMouseDragged3D(rayAt(Point3F(1.0f, -0.5f, 0.5f), Point2I(220, 200)));
      // These are the coordinates of the box centre after the move: its height is 0.5, while the
      // object's position stays at z = 0.
      EXPECT_STREQ(editor->getPopupText(), "x: 1.000, y: 0.000, z: 0.500");
      editor->onMouseUp3D(rayAt(Point3F(1.0f, -0.5f, 0.5f), Point2I(220, 200)));
      EXPECT_STREQ(editor->getPopupText(), "");

      editor->onMouseDown3D(rayAt(Point3F(1.0f, -0.5f, 0.5f), Point2I(200, 200), ModLeftAlt));
      // The text is there right after the press, before any drag, with the angle still at zero.
      EXPECT_STREQ(editor->getPopupText(), "x: 1.000, y: 0.000, z: 0.000, a: 0.000");
      editor->onMouseUp3D(rayAt(Point3F(1.0f, -0.5f, 0.5f), Point2I(200, 200), ModLeftAlt));
   }

   /// The box shape standing in for an interior: the relight filter looks for interiors.
   class InteriorStandIn : public TSStatic
   {
   public:
      // Just the type bit is added. The class remains TSStatic, so ignoring that class by name
      // also leaves out these objects, which the second half of the test relies on.
      InteriorStandIn() { mTypeMask |= InteriorObjectType; }
   };

   TEST_F(WorldEditorTest, RelightFilterDrawsInteriorsInsideItThatTheEditorDoesNotIgnore)
   {
      const struct
      {
         Point3F at;
         bool drawn;
      } cases[] = { { Point3F(0.0f, 0.0f, 20.0f), true }, { Point3F(40.0f, 0.0f, 20.0f), false } };
      std::vector<SceneObject*> interiors;
      for (const auto& c : cases)
      {
         InteriorStandIn* interior = new InteriorStandIn;
         interior->setShapeName(BoxShape);
         interior->setTransform(placed(c.at));
         keep(interior);
         interiors.push_back(interior);
      }
      // Static because the callback captures nothing and can reach no local variable. It outlives
      // the test, hence the clear() before use.
      static std::vector<SceneObject*> drawn;
      drawn.clear();
      auto record = [](SceneObject* obj, const ColorI& color)
      {
         EXPECT_EQ(color, ColorI(255, 0, 255, 255));
         drawn.push_back(obj);
      };
      // The editor arrives as an untyped pointer, the same one handed to
      // drawRelightFilterObjects(), and is cast back here.
      auto ignores = [](void* editor, SceneObject* obj)
      { return static_cast<WorldEditor*>(editor)->objClassIgnored(obj); };
      // The radius is shared by the whole program, so the old value is kept and put back at the
      // end.
      const F32 radius = LightManager::smFilterRelightByDistanceRadius;
      LightManager::smFilterRelightByDistanceRadius = 25.0f;
      // Centred on the editor camera (0, -20, 3) when the editor is installed, else on the origin: both
      // keep the first and leave out the second.
      LightManager::drawRelightFilterObjects(editor, ignores, record);
      ASSERT_EQ(drawn.size(), 1u);
      EXPECT_EQ(drawn[0], interiors[0]);
      drawn.clear();
      // The radius has not changed, so an empty result now comes from the ignored class alone.
      editor->ignoreObjClass("TSStatic");
      LightManager::drawRelightFilterObjects(editor, ignores, record);
      EXPECT_TRUE(drawn.empty());
      LightManager::smFilterRelightByDistanceRadius = radius;
   }

   TEST_F(WorldEditorTest, MovingAnInteriorWithoutGLLightingAsksForARelight)
   {
      installInteriorResource();
      InteriorResource file;
      file.detailLevels.push_back(InteriorBuilder::buildRooms(1));
      // As with the handle picture, the file is written to memory first and then cut to the length
      // the stream reports.
      std::vector<U8> bytes(1 << 20);
      MemStream out(U32(bytes.size()), bytes.data());
      ASSERT_TRUE(file.write(out));
      ScratchDirectory::writeFile("shapes/room.dif",
                                  std::string(reinterpret_cast<const char*>(bytes.data()), out.getPosition()));
      ASSERT_TRUE(InteriorBuilder::writeRoomTextures("shapes"));
      // The script function does nothing but count, so the number of requests can be read back
      // below.
      eval("$relights = 0; function onNeedRelight() { $relights++; }");
      InteriorInstance* room = new InteriorInstance;
      room->setInteriorFile("shapes/room.dif");
      room->setTransform(placed(Point3F(20.0f, 0.0f, 0.0f)));
      keep(room);
      InteriorInstance* ghost = nullptr;
      // The assignment inside the condition is intended: the loop ends with the first step that
      // brings a ghost and gives up after 40.
      for (int i = 0; i < 40 && !(ghost = ghostOf<InteriorInstance>(room)); i++)
         step(32);
      ASSERT_NE(ghost, nullptr) << output.all();
      // Both flags have to start clear: the first is the condition under test, and the second is
      // what the move is expected to set.
      ASSERT_FALSE(ghost->getUseGLLighting());
      ASSERT_FALSE(ghost->getRenderGLLighting());

      WorldEditor::Selection& selection = editor->getSelection();
      selection.addObject(room);
      selection.offset(Point3F(1.0f, 0.0f, 0.0f));
      WorldEditor::updateClientTransforms(selection);
      EXPECT_EQ(eval("return $relights;"), "1");
      EXPECT_TRUE(ghost->getRenderGLLighting());
      EXPECT_EQ(ghost->getTransform(), room->getTransform());
      // Every move asks again while the first flag stays clear; a box asks nothing.
      selection.addObject(boxA);
      // The selection holds the room and the box now. The count rises from 1 to 2 and not to 3, so
      // the room alone has asked.
      WorldEditor::updateClientTransforms(selection);
      EXPECT_EQ(eval("return $relights;"), "2");
   }

   TEST(WorldEditorMath, SnapFaceIndexAndEuler)
   {
      // Values go to the nearest multiple, on both sides of zero: 14 / 10 = 1.4 becomes 1 step and
      // gives 10, -16 / 10 = -1.6 becomes -2 steps and gives -20. A size of 0 leaves the value as
      // it is.
      const struct
      {
         F32 value, size, snapped;
      } snaps[] = { { 14.0f, 10.0f, 10.0f },
                    { 16.0f, 10.0f, 20.0f },
                    { -16.0f, 10.0f, -20.0f },
                    { -4.0f, 10.0f, 0.0f },
                    { 3.3f, 0.0f, 3.3f } };
      for (const auto& s : snaps)
         EXPECT_FLOAT_EQ(WorldEditor::snap(s.value, s.size), s.snapped) << s.value;
      // The component with the largest magnitude picks the axis; the index is twice the axis, plus
      // one when that component is positive. So -2 on x gives 0 and 1 on z gives 5.
      EXPECT_EQ(WorldEditor::faceIndexOf(Point3F(-2.0f, 1.0f, 0.0f)), 0u);
      // On a tie the later axis wins: y over x, so 2 + 1 = 3.
      EXPECT_EQ(WorldEditor::faceIndexOf(Point3F(1.0f, 1.0f, 0.0f)), 3u);
      EXPECT_EQ(WorldEditor::faceIndexOf(Point3F(0.0f, 0.0f, 1.0f)), 5u);
      // With all components equal z wins, and zero does not count as positive, so the result is 4.
      EXPECT_EQ(WorldEditor::faceIndexOf(Point3F(0.0f, 0.0f, 0.0f)), 4u);
      const MatrixF turned{ Euler3F(0.0f, 0.0f, 0.7f) };
      // Compares the size of the angle and leaves its sign open.
      EXPECT_NEAR(std::fabs(WorldEditor::eulerOf(turned).z), 0.7f, 1e-5f);
   }
}
