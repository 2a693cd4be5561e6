// The GUI editor driven through the canvas: selecting, moving, sizing, bands, alignment, order, deletion, keys, the selection file.
#include "gui/guiTestSupport.h"

#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "gui/containers/guiEditorHooks.h"
#include "gui/editor/guiEditCtrl.h"
#include "gui/core/guiCursor.h"
#include "gui/editor/guiEditorInstall.h"
#include "support/printedLines.h"
#include "support/scratchDirectory.h"

namespace
{
   /// The edited screen with three boxes and a locked one, and the editor laid over it in the
   /// same place; the callbacks append to $log.
   const char* const EditorScreen = R"(
      new GuiControlProfile(EditProfile) { modal = true; canKeyFocus = true; };
      new GuiControl(Desk) { profile = EditProfile; extent = "640 480";
         new GuiControl(Screen) { profile = EditProfile; extent = "640 480";
            new GuiControl(BoxA) { profile = EditProfile; position = "100 100"; extent = "80 40"; minExtent = "30 20"; };
            new GuiControl(BoxB) { profile = EditProfile; position = "300 100"; extent = "60 60"; };
            new GuiControl(Panel) { profile = EditProfile; position = "100 250"; extent = "200 150";
               new GuiControl(Inner) { profile = EditProfile; position = "10 10"; extent = "40 30"; };
            };
            new GuiControl(LockedBox) { profile = EditProfile; position = "400 300"; extent = "50 50"; locked = "true"; };
         };
         new GuiEditCtrl(Editor) { profile = EditProfile; extent = "640 480"; };
      };
      function Editor::onClearSelected(%this) { $log = $log @ "clear;"; }
      function Editor::onAddSelected(%this, %id) { $log = $log @ "add " @ %id.getName() @ ";"; }
      function Editor::onRemoveSelected(%this, %id) { $log = $log @ "remove " @ %id.getName() @ ";"; }
      function Editor::onSelect(%this, %id) { $log = $log @ "select " @ %id.getName() @ ";"; }
      function Editor::onDelete(%this) { $log = $log @ "delete;"; }
      Canvas.setContent(Desk);
      Editor.setRoot(Screen);
      $log = "";
   )";

   class GuiEditorTest : public GuiTest
   {
   protected:
      void SetUp() override
      {
         GuiTest::SetUp();
         installGuiEditor();
         eval(EditorScreen);
      }
      void TearDown() override
      {
         removeGuiEditor();
         GuiTest::TearDown();
      }

      static GuiEditCtrl* editor() { return find<GuiEditCtrl>("Editor"); }
      static GuiControl* control(const char* name) { return find<GuiControl>(name); }
      /// The callbacks since the last call.
      static std::string takeLog()
      {
         std::string log = eval("return $log;");
         eval("$log = \"\";");
         return log;
      }
      static std::string selectedNames()
      {
         std::string names;
         for (GuiControl* selected : editor()->getSelection())
            names += std::string(selected->getName() ? selected->getName() : "?") + " ";
         return names;
      }

      static void moveTo(S32 x, S32 y, U8 modifier = 0)
      {
         MouseMoveEvent event;
         event.xPos = x;
         event.yPos = y;
         event.modifier = modifier;
         Gui::routeMouseMoveEvent(event);
      }
      static void button(U8 action, U8 modifier)
      {
         InputEvent event = mouseButtonEvent(KEY_BUTTON0, action);
         event.modifier = modifier;
         send(event);
      }
      static void press(S32 x, S32 y, U8 modifier = 0)
      {
         moveTo(x, y, modifier);
         button(InputActionMake, modifier);
      }
      static void release(U8 modifier = 0) { button(InputActionBreak, modifier); }
      static void clickAt(S32 x, S32 y, U8 modifier = 0)
      {
         press(x, y, modifier);
         release(modifier);
      }
      static void drag(Point2I from, Point2I to, U8 modifier = 0)
      {
         press(from.x, from.y, modifier);
         moveTo(to.x, to.y, modifier);
         release(modifier);
      }
   };
}

TEST_F(GuiEditorTest, ClicksSelectAndReportEachChange)
{
   EXPECT_TRUE(guiEditorActive);
   EXPECT_EQ(currentGuiEditor, editor());
   EXPECT_EQ(eval("return Editor.getSelected();"), "");

   clickAt(110, 110);
   EXPECT_EQ(takeLog(), "clear;add BoxA;select BoxA;");
   EXPECT_EQ(editor()->getCurrentAddSet(), control("Screen"));
   EXPECT_EQ(eval("return Editor.getSelected();"), idOf(control("BoxA")) + " ");

   // Shift adds a sibling; the ids come in selection order, each with a trailing blank.
   clickAt(310, 110, ModLeftShift);
   EXPECT_EQ(takeLog(), "add BoxB;");
   EXPECT_EQ(eval("return Editor.getSelected();"), idOf(control("BoxA")) + " " + idOf(control("BoxB")) + " ");

   // A shift-click on a selected control takes it out, without clearing first.
   clickAt(120, 120, ModRightShift);
   EXPECT_EQ(takeLog(), "remove BoxA;select BoxB;");
   EXPECT_EQ(selectedNames(), "BoxB ");

   // A click in a nested control makes its parent the add set; a locked control is never taken.
   clickAt(115, 265);
   EXPECT_EQ(editor()->getCurrentAddSet(), control("Panel"));
   EXPECT_EQ(selectedNames(), "Inner ");
   takeLog();
   clickAt(410, 310);
   EXPECT_EQ(editor()->getCurrentAddSet(), control("Screen"));
   EXPECT_EQ(selectedNames(), "");
   EXPECT_EQ(takeLog(), "clear;");
}

TEST_F(GuiEditorTest, DragsMoveByTheMouseDeltaAndShiftLocksAnAxis)
{
   clickAt(110, 110);
   drag({ 110, 110 }, { 125, 117 });
   EXPECT_EQ(control("BoxA")->getPosition(), Point2I(115, 107));

   // Within 9 pixels of the press horizontally, a shift-drag keeps x where it started (a press
   // with shift would take the control out of the selection).
   press(120, 110);
   moveTo(128, 150, ModShift);
   moveTo(129, 170, ModShift);
   release(ModShift);
   EXPECT_EQ(control("BoxA")->getPosition(), Point2I(115, 167));
   // Past 9 pixels it moves on both axes.
   press(120, 170);
   moveTo(140, 190, ModShift);
   release(ModShift);
   EXPECT_EQ(control("BoxA")->getPosition(), Point2I(135, 187));
}

TEST_F(GuiEditorTest, HandleDragsKeepTheFarEdgeAndTheMinimumExtent)
{
   clickAt(110, 110);
   // Left middle handle at (100, 119): past the minimum width the right edge stays at 180.
   drag({ 100, 119 }, { 160, 119 });
   EXPECT_EQ(control("BoxA")->getBounds(), RectI(150, 100, 30, 40));
   drag({ 150, 119 }, { 120, 119 });
   EXPECT_EQ(control("BoxA")->getBounds(), RectI(120, 100, 60, 40));
   // Bottom right handle at (179, 139).
   drag({ 179, 139 }, { 210, 160 });
   EXPECT_EQ(control("BoxA")->getBounds(), RectI(120, 100, 90, 60));
   // Top middle handle: the bottom edge stays, the minimum height holds.
   drag({ 164, 100 }, { 164, 200 });
   EXPECT_EQ(control("BoxA")->getBounds(), RectI(120, 140, 90, 20));
   EXPECT_NE(takeLog().find("select BoxA;select BoxA;"), std::string::npos);

   EXPECT_EQ(GuiEditCtrl::hitHandle(Point2I(103, 97), RectI(100, 100, 80, 40)), 5);
   EXPECT_EQ(GuiEditCtrl::hitHandle(Point2I(104, 100), RectI(100, 100, 80, 40)), 0);
   EXPECT_EQ(GuiEditCtrl::hitHandle(Point2I(139, 142), RectI(100, 100, 80, 40)), 8);
}

TEST_F(GuiEditorTest, RubberBandSelectsOnlyWhatItEncloses)
{
   // From the add set's background: the band clears first; BoxB lies partly outside.
   clickAt(110, 110);
   takeLog();
   drag({ 90, 90 }, { 340, 150 });
   EXPECT_EQ(takeLog(), "clear;add BoxA;select BoxA;");
   EXPECT_EQ(selectedNames(), "BoxA ");
   // One more pixel on each side encloses BoxB too (the band's last pixel is the mouse's).
   drag({ 90, 90 }, { 360, 160 });
   EXPECT_EQ(selectedNames(), "BoxA BoxB ");
   // A band over the locked control takes nothing.
   drag({ 390, 290 }, { 460, 360 });
   EXPECT_EQ(selectedNames(), "");
}

TEST_F(GuiEditorTest, PressOnTheRootKeepsTheSelectionAndTheAddSet)
{
   clickAt(115, 265);
   ASSERT_EQ(editor()->getCurrentAddSet(), control("Panel"));
   takeLog();
   clickAt(600, 20);
   EXPECT_EQ(editor()->getCurrentAddSet(), control("Panel"));
   EXPECT_EQ(selectedNames(), "Inner ");
   EXPECT_EQ(takeLog(), "select Inner;");
}

TEST_F(GuiEditorTest, JustifyModes)
{
   struct Case
   {
      S32 mode;
      std::vector<RectI> before;
      std::vector<Point2I> after;
   };
   const std::vector<Case> cases = {
      { 7, { { 0, 0, 10, 10 }, { 30, 5, 20, 10 } }, { { 0, 0 }, { 30, 5 } } },
      { 0, { { 5, 0, 10, 10 }, { 30, 5, 20, 10 } }, { { 5, 0 }, { 5, 5 } } },
      { 1, { { 0, 0, 10, 10 }, { 30, 5, 20, 10 } }, { { 20, 0 }, { 15, 5 } } },
      // Right and bottom put each control's last pixel on the bound (one past the group's).
      { 2, { { 0, 0, 10, 10 }, { 30, 5, 20, 10 } }, { { 41, 0 }, { 31, 5 } } },
      { 3, { { 0, 8, 10, 10 }, { 30, 5, 20, 10 } }, { { 0, 5 }, { 30, 5 } } },
      { 4, { { 0, 0, 10, 10 }, { 30, 5, 20, 30 } }, { { 0, 26 }, { 30, 6 } } },
      // Even spacing, ordered by position: (140 - 60) / 2 = 40 between the controls.
      { 5, { { 0, 100, 10, 40 }, { 0, 0, 10, 10 }, { 0, 20, 10, 10 } }, { { 0, 100 }, { 0, 0 }, { 0, 50 } } },
      { 6, { { 60, 0, 10, 10 }, { 0, 0, 10, 10 }, { 10, 0, 10, 10 } }, { { 60, 0 }, { 0, 0 }, { 30, 0 } } },
      // Heights summing past the span overlap with a negative gap: (90 - 150) / 2 = -30.
      { 5, { { 0, 0, 10, 50 }, { 0, 10, 10, 50 }, { 0, 40, 10, 50 } }, { { 0, 0 }, { 0, 20 }, { 0, 40 } } },
   };
   for (const Case& test : cases)
   {
      eval("Editor.clearSelection();");
      std::vector<GuiControl*> controls;
      for (const RectI& bounds : test.before)
      {
         GuiControl* box = new GuiControl;
         ASSERT_TRUE(box->registerObject());
         control("Screen")->addObject(box);
         box->resize(bounds.point, bounds.extent);
         controls.push_back(box);
         eval("Editor.addSelection(" + idOf(box) + ");");
      }
      eval("Editor.justify(" + std::to_string(test.mode) + ");");
      for (size_t i = 0; i < controls.size(); i++)
         EXPECT_EQ(controls[i]->getPosition(), test.after[i]) << "mode " << test.mode << " control " << i;
      for (GuiControl* box : controls)
         box->deleteObject();
   }
   // One control: nothing.
   eval("Editor.clearSelection(); Editor.addSelection(BoxA.getId()); Editor.justify(2);");
   EXPECT_EQ(control("BoxA")->getPosition(), Point2I(100, 100));
}

TEST_F(GuiEditorTest, ScriptSelectionMethods)
{
   // select clears without reporting the control; the tab book's selectControl reports it.
   eval("Editor.select(BoxB);");
   EXPECT_EQ(takeLog(), "clear;");
   EXPECT_EQ(selectedNames(), "BoxB ");
   editor()->selectControl(control("BoxA"));
   EXPECT_EQ(takeLog(), "clear;add BoxA;");
   eval("Editor.select(LockedBox);");
   EXPECT_EQ(selectedNames(), "");
   editor()->selectControl(control("LockedBox"));
   EXPECT_EQ(selectedNames(), "");
   EXPECT_EQ(takeLog(), "clear;clear;");

   // addSelection lists a control twice (locked or not); removeSelection takes the first only.
   eval(
      "Editor.addSelection(BoxA.getId()); Editor.addSelection(LockedBox.getId()); Editor.addSelection(BoxA.getId());");
   EXPECT_EQ(selectedNames(), "BoxA LockedBox BoxA ");
   eval("Editor.removeSelection(BoxA.getId());");
   EXPECT_EQ(selectedNames(), "LockedBox BoxA ");
   EXPECT_EQ(takeLog(), "");

   eval("Editor.setCurrentAddSet(Screen); Editor.selectAll();");
   EXPECT_EQ(takeLog(), "clear;add BoxA;add BoxB;add Panel;");
   EXPECT_EQ(selectedNames(), "BoxA BoxB Panel ");

   // A new control joins the add set and is selected; a locked one joins unselected.
   eval("Editor.addNewCtrl(new GuiControl(Fresh) { position = \"5 5\"; extent = \"20 20\"; });");
   EXPECT_EQ(control("Fresh")->getParent(), control("Screen"));
   EXPECT_EQ(selectedNames(), "Fresh ");
   EXPECT_EQ(takeLog(), "clear;add Fresh;");
   eval("Editor.addNewCtrl(new GuiControl(FreshLockedBox) { locked = \"true\"; });");
   EXPECT_EQ(control("FreshLockedBox")->getParent(), control("Screen"));
   EXPECT_EQ(selectedNames(), "");

   PrintedLines printed;
   eval("Editor.setCurrentAddSet(NoSuchControl);");
   EXPECT_TRUE(printed.contains("setCurrentAddSet(): Invalid control: NoSuchControl"));

   // moveSelection moves every selected control and reports the single one.
   eval("Editor.select(BoxB); Editor.moveSelection(-5, 7);");
   EXPECT_EQ(control("BoxB")->getPosition(), Point2I(295, 107));
   EXPECT_EQ(takeLog(), "clear;clear;select BoxB;");
   // The delta is added whole: -67108864 + 100000000.
   eval("BoxB.position = \"-67108864 107\"; Editor.moveSelection(100000000, 0);");
   EXPECT_EQ(control("BoxB")->getPosition(), Point2I(32891136, 107));
   takeLog();

   // The result buffer keeps whole ids only.
   eval("Editor.clearSelection(); for ($i = 0; $i < 40; $i++) Editor.addSelection(BoxA.getId());");
   const std::string many = eval("return Editor.getSelected();");
   EXPECT_LT(many.size(), 128u);
   EXPECT_EQ(many.back(), ' ');
   EXPECT_EQ(many.size() % (idOf(control("BoxA")).size() + 1), 0u);
}

TEST_F(GuiEditorTest, OrderAndDeletion)
{
   GuiControl* screen = control("Screen");
   eval("Editor.select(BoxA); Editor.bringToFront();");
   EXPECT_EQ(screen->at(screen->size() - 1), control("BoxA"));
   eval("Editor.select(Panel); Editor.pushToBack();");
   EXPECT_EQ(screen->first(), control("Panel"));
   // Two selected: neither moves.
   eval("Editor.addSelection(BoxB.getId()); Editor.bringToFront(); Editor.pushToBack();");
   EXPECT_EQ(screen->first(), control("Panel"));
   EXPECT_EQ(screen->at(screen->size() - 1), control("BoxA"));

   // Delete with a control key is not handled; Delete and Backspace both delete.
   editor()->setFirstResponder();
   takeLog();
   typeKey(KEY_DELETE, ModLeftCtrl);
   EXPECT_NE(control("BoxB"), nullptr);
   EXPECT_EQ(takeLog(), "");
   typeKey(KEY_DELETE);
   EXPECT_EQ(takeLog(), "delete;");
   EXPECT_EQ(control("BoxB"), nullptr);
   EXPECT_EQ(control("Panel"), nullptr);
   eval("Editor.select(BoxA);");
   typeKey(KEY_BACKSPACE);
   EXPECT_EQ(control("BoxA"), nullptr);

   // A locked control and a descendant listed beside its ancestor: each goes once.
   eval("new GuiControl(Outer) { new GuiControl(Nested); }; Screen.add(Outer);");
   eval("Editor.addSelection(Nested.getId()); Editor.addSelection(Outer.getId()); "
        "Editor.addSelection(LockedBox.getId()); Editor.deleteSelection();");
   EXPECT_EQ(control("Outer"), nullptr);
   EXPECT_EQ(control("Nested"), nullptr);
   EXPECT_EQ(control("LockedBox"), nullptr);
   EXPECT_TRUE(editor()->getSelection().empty());
}

TEST_F(GuiEditorTest, DeletedRootAddSetAndSelectionAreDropped)
{
   clickAt(115, 265);
   eval("Editor.addSelection(BoxA.getId());");
   // The selection, then the add set, then the root go by script; the editor forgets each.
   eval("BoxA.delete();");
   EXPECT_EQ(selectedNames(), "Inner ");
   eval("Panel.delete();");
   EXPECT_EQ(editor()->getCurrentAddSet(), nullptr);
   EXPECT_TRUE(editor()->getSelection().empty());
   clickAt(310, 110);
   drag({ 310, 110 }, { 320, 120 });
   EXPECT_EQ(control("BoxB")->getPosition(), Point2I(310, 110));
   eval("Screen.delete();");
   EXPECT_EQ(editor()->getRootControl(), nullptr);
   EXPECT_EQ(editor()->getCurrentAddSet(), nullptr);
   EXPECT_TRUE(editor()->getSelection().empty());
   // Presses, drags, keys and script calls without a root do nothing.
   drag({ 100, 100 }, { 200, 200 });
   typeKey(KEY_DELETE);
   eval("Editor.selectAll(); Editor.justify(0); Editor.loadSelection(\"nothing.gui\");");
   EXPECT_EQ(control("Editor"), editor());
}

TEST_F(GuiEditorTest, CallbacksThatDeleteTheEditorEndTheEventCleanly)
{
   eval("function Editor::onAddSelected(%this, %id) { %this.delete(); }");
   clickAt(110, 110);
   EXPECT_EQ(control("Editor"), nullptr);
   EXPECT_FALSE(guiEditorActive);
   EXPECT_EQ(currentGuiEditor, nullptr);
   EXPECT_FALSE(Gui::isEditorActive());
}

TEST_F(GuiEditorTest, TabPageClicksSelectThroughTheHook)
{
   eval(R"(Screen.add(new GuiTabBookCtrl(Book) { profile = EditProfile; position = "20 20"; extent = "60 60";
              new GuiTabPageCtrl(PageA) { profile = EditProfile; text = "A"; }; });)");
   takeLog();
   clickAt(50, 60);
   EXPECT_NE(takeLog().find("add PageA;"), std::string::npos);
   EXPECT_EQ(selectedNames(), "PageA ");
   // Gone, the editor no longer answers.
   eval("Editor.delete();");
   EXPECT_FALSE(Gui::isEditorActive());
   EXPECT_EQ(Gui::editorAddSet(), nullptr);
}

TEST_F(GuiEditorTest, SelectionFileRoundTrip)
{
   // Values, names and field names that would run script if the file pasted them in as they are.
   eval("BoxA.setName(\"\"); $boxA = Screen.getObject(0); $boxA.custom = \"a\\\"; $hacked = 1; //\";");
   GuiControl* boxB = control("BoxB");
   boxB->assignName("BoxB) { }; $hacked = 2; new GuiControl(x");
   boxB->setDataField(gStringTable->insert("odd;$hacked=3;//"), nullptr, "v");
   eval("Editor.addSelection($boxA.getId()); Editor.addSelection(Panel.getId());");
   editor()->addSelection(boxB);
   eval("Editor.saveSelection(\"selections/two.gui\");");
   // The set went again, the controls stay where they were.
   EXPECT_EQ(Sim::findObject("guiClipboard"), nullptr);
   EXPECT_EQ(control("Panel")->getParent(), control("Screen"));

   eval("Editor.deleteSelection();");
   EXPECT_EQ(control("Panel"), nullptr);
   eval("Editor.setCurrentAddSet(Screen); Editor.loadSelection(\"selections/two.gui\");");
   EXPECT_EQ(eval("return $hacked;"), "");
   EXPECT_EQ(Sim::findObject("guiClipboard"), nullptr);
   ASSERT_EQ(editor()->getSelection().size(), 3u);
   GuiControl* first = editor()->getSelection()[0];
   EXPECT_EQ(first->getBounds(), RectI(100, 100, 80, 40));
   EXPECT_EQ(std::string(first->getDataField(gStringTable->insert("custom"), nullptr)), "a\"; $hacked = 1; //");
   EXPECT_EQ(control("Panel")->getParent(), control("Screen"));
   EXPECT_EQ(control("Inner")->getParent(), control("Panel"));
   EXPECT_EQ(selectedNames(), "? Panel BoxB) { }; $hacked = 2; new GuiControl(x ");
   EXPECT_EQ(takeLog().substr(0, 6), "clear;");

   // Failures leave the selection alone; a save that cannot open its file reports nothing, a load
   // leaves it to exec.
   PrintedLines printed;
   eval("Editor.loadSelection(\"selections/missing.gui\");");
   EXPECT_TRUE(printed.containsText("Missing file: selections/missing.gui!"));
   EXPECT_FALSE(printed.containsText("GuiEditCtrl::loadSelection"));
   eval("Editor.saveSelection(\"../outside.gui\");");
   EXPECT_FALSE(printed.containsText("GuiEditCtrl::saveSelection"));
   // A file outside the game is exec's to refuse, with its own warning.
   eval("Editor.loadSelection(\"../outside.gui\");");
   EXPECT_TRUE(printed.containsText("Missing file: ../outside.gui!"));
   EXPECT_FALSE(printed.containsText("GuiEditCtrl::loadSelection"));
   EXPECT_EQ(editor()->getSelection().size(), 3u);
   {
      FileStream file;
      ASSERT_TRUE(gResourceManager->openFileForWrite(file, "selections/none.gui"));
      const char text[] = "$loadedNone = 1;\n";
      file.write(sizeof(text) - 1, text);
   }
   printed.clear();
   eval("Editor.loadSelection(\"selections/none.gui\");");
   EXPECT_EQ(eval("return $loadedNone;"), "1");
   EXPECT_FALSE(printed.containsText("GuiEditCtrl"));
   EXPECT_EQ(editor()->getSelection().size(), 3u);

   // An empty selection writes nothing and reports nothing.
   ASSERT_TRUE(ScratchDirectory::exists("selections/two.gui"));
   eval("Editor.clearSelection(); Editor.saveSelection(\"selections/empty.gui\");");
   EXPECT_FALSE(ScratchDirectory::exists("selections/empty.gui"));
   EXPECT_FALSE(printed.containsText("GuiEditCtrl"));
}

TEST_F(GuiEditorTest, LoadedSelectionCannotSwallowTheAddSet)
{
   {
      FileStream file;
      ASSERT_TRUE(gResourceManager->openFileForWrite(file, "selections/loop.gui"));
      const char text[] = "new SimSet(guiClipboard) {}; guiClipboard.add(Screen); guiClipboard.add(Desk);\n"
                          "guiClipboard.add(new GuiControl(Extra));\n";
      file.write(sizeof(text) - 1, text);
   }
   eval("Editor.setCurrentAddSet(Panel); Editor.loadSelection(\"selections/loop.gui\");");
   EXPECT_EQ(control("Extra")->getParent(), control("Panel"));
   EXPECT_EQ(control("Screen")->getParent(), control("Desk"));
   EXPECT_EQ(selectedNames(), "Extra ");
}

TEST_F(GuiEditorTest, RightPressPicksTheAddSet)
{
   moveTo(260, 300);
   InputEvent event = mouseButtonEvent(KEY_BUTTON1, InputActionMake);
   send(event);
   send(mouseButtonEvent(KEY_BUTTON1, InputActionBreak));
   EXPECT_EQ(editor()->getCurrentAddSet(), control("Panel"));
   EXPECT_EQ(takeLog(), "clear;");
}

TEST_F(GuiEditorTest, ToggleHandsEventsBackAndSleepClearsTheGlobals)
{
   eval("Editor.toggle();");
   EXPECT_FALSE(editor()->isActive());
   clickAt(110, 110);
   EXPECT_TRUE(editor()->getSelection().empty());
   eval("Editor.toggle();");
   clickAt(110, 110);
   EXPECT_EQ(selectedNames(), "BoxA ");
   eval("Canvas.setContent(Screen);");
   EXPECT_FALSE(guiEditorActive);
   EXPECT_EQ(currentGuiEditor, nullptr);
}

TEST_F(GuiEditorTest, CursorsFollowTheHandleUnderThePointer)
{
   GuiCursor* passed = reinterpret_cast<GuiCursor*>(0x1);
   auto cursorAt = [&](S32 x, S32 y)
   {
      GuiCursor* cursor = passed;
      bool show = false;
      GuiEvent last;
      last.mousePoint.set(x, y);
      editor()->getCursor(cursor, show, last);
      EXPECT_TRUE(show);
      return cursor == passed ? std::string("passed") : cursor ? std::string(cursor->getName()) : std::string("none");
   };
   clickAt(110, 110);
   // Without all six cursors the canvas's stays.
   EXPECT_EQ(cursorAt(100, 119), "passed");
   eval("new GuiCursor(DefaultCursor); new GuiCursor(LeftRightCursor); new GuiCursor(UpDownCursor);"
        "new GuiCursor(NWSECursor); new GuiCursor(NESWCursor);");
   EXPECT_EQ(cursorAt(100, 119), "passed");
   eval("new GuiCursor(MoveCursor);");
   const struct
   {
      S32 x, y;
      const char* cursor;
   } cases[] = { { 100, 119, "LeftRightCursor" }, { 179, 119, "LeftRightCursor" }, { 139, 100, "UpDownCursor" },
                 { 139, 139, "UpDownCursor" },    { 100, 100, "NWSECursor" },      { 179, 139, "NWSECursor" },
                 { 179, 100, "NESWCursor" },      { 100, 139, "NESWCursor" },      { 120, 120, "none" } };
   for (const auto& test : cases)
      EXPECT_EQ(cursorAt(test.x, test.y), test.cursor) << test.x << " " << test.y;
   // Moving, off the handles: the move cursor; sizing keeps the edges of the press.
   press(120, 120);
   EXPECT_EQ(cursorAt(130, 130), "MoveCursor");
   release();
   press(100, 119);
   moveTo(60, 300);
   EXPECT_EQ(cursorAt(60, 300), "LeftRightCursor");
   release();
}
