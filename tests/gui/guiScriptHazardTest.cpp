// Scripts that pull the GUI out from under itself: deletes, clears and re-parents from callbacks,
// geometry at the ends of the integer range, and lists too long for anything but linear work.
#include "gui/guiTestSupport.h"

#include <sstream>
#include <string>

#include "gui/controls/guiTextListCtrl.h"
#include "gui/guiControlTestSupport.h"

namespace
{
   /// A content screen with a text list, a tree (woken by its one-piece skin) and a tab book, all
   /// awake, and a second screen.
   const char* const HazardScreen = R"(
      new GuiControlProfile(TreeSkinProfile) { bitmap = "treeSkin"; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiTextListCtrl(List) { position = "10 10"; extent = "200 100"; };
         new GuiTreeViewCtrl(Tree) { profile = TreeSkinProfile; position = "220 10"; extent = "200 100"; };
         new GuiTabBookCtrl(Book) { position = "10 200"; extent = "300 200";
            new GuiTabPageCtrl(PageA) { text = "A"; };
            new GuiTabPageCtrl(PageB) { text = "B"; };
         };
      };
      new GuiControl(Other) { extent = "640 480"; };
      Canvas.setContent(Screen);
      List.addRow(1, "one"); List.addRow(2, "two");
      $treeItem = Tree.insertItem(0, "root", "v");
      Tree.insertItem($treeItem, "leaf", "w");
   )";

   // One way for a script to upset the GUI, with an optional check of what it leaves. Some cases
   // delete, clear or swap controls from callbacks while the GUI is still working on them; others
   // use sizes and positions that are negative or at the ends of the integer range.
   // TheGuiOutlivesTheScript runs each on top of HazardScreen. A case without a check passes if
   // nothing crashes and the canvas stays usable.
   struct HazardCase
   {
      // Becomes the last part of the test's name, so it must be unique and made only of letters,
      // digits and underscores.
      const char* name;
      // May use what HazardScreen made: Screen, Other, List with two rows, Tree with $treeItem,
      // and Book with its two pages. A callback has to open and close on one line, since
      // withPackagedCallbacks wraps single lines.
      const char* script;
      /// Script text that returns 1 when the GUI is in the state the script leaves; null for none.
      const char* check = nullptr;
   };

   /// Each script runs on HazardScreen; a frame is drawn after it and the GUI is torn down.
   const HazardCase HazardCases[] = {
      { "DialogDeletesItselfInOnWake", R"(
         new GuiControl(Dialog) { extent = "100 100"; };
         function Dialog::onWake(%this) { %this.delete(); }
         Canvas.pushDialog(Dialog);
      )",
        "return !isObject(Dialog) && Canvas.getCount() == 1;" },
      { "PopUpMenuDeletesItselfInOnWake", R"(
         new GuiPopUpMenuCtrl(Menu) { extent = "100 20"; };
         Menu.add("first", 1); Menu.add("second", 2);
         function Menu::onWake(%this) { %this.delete(); }
         Canvas.pushDialog(Menu);
         new GuiPopUpMenuCtrl(Menu2) { extent = "100 20"; };
         function Menu2::onWake(%this) { %this.delete(); }
         Screen.add(Menu2);
      )" },
      { "PopUpMenuDeletesItselfWhenItCloses", R"(
         new GuiPopUpMenuCtrl(Menu) { position = "300 10"; extent = "100 20"; };
         Screen.add(Menu);
         Menu.add("first", 1); Menu.add("second", 2);
         function Menu::onCancel(%this) { %this.delete(); }
         Menu.forceOnAction();
         Menu.forceClose();
      )" },
      { "ControlDeletesItselfInOnSleep", R"(
         new GuiControl(Sleeper) { extent = "10 10"; };
         Screen.add(Sleeper);
         function Sleeper::onSleep(%this) { %this.delete(); }
         Canvas.setContent(Other);
      )" },
      { "ChildDeletesItsDialogInOnWake", R"(
         new GuiControl(Dialog) { extent = "100 100";
            new GuiButtonCtrl(Killer) { extent = "20 20"; };
         };
         function Killer::onWake(%this) { Dialog.delete(); }
         Canvas.pushDialog(Dialog);
      )",
        "return !isObject(Dialog) && !isObject(Killer) && Canvas.getCount() == 1;" },
      { "CanvasDeletedFromOnWake", R"(
         new GuiControl(Dialog) { extent = "100 100"; new GuiControl(Inner) { extent = "5 5"; }; };
         function Dialog::onWake(%this) { Canvas.delete(); }
         Canvas.pushDialog(Dialog);
      )",
        "return !isObject(Canvas) && !isObject(Dialog) && !isObject(Inner);" },
      { "TextListDeletesItselfInOnSelect", R"(
         function List::onSelect(%this, %id, %text) { %this.delete(); }
         List.setSelectedRow(1);
      )",
        "return !isObject(List);" },
      { "TreeDeletesItselfInOnSelect", R"(
         function Tree::onSelect(%this, %item) { %this.delete(); }
         Tree.selectItem($treeItem);
      )",
        "return !isObject(Tree);" },
      { "TreeClearsItselfInOnSelect", R"(
         function Tree::onSelect(%this, %item) { %this.clear(); }
         Tree.selectItem($treeItem);
         Tree.insertItem(0, "again", "v");
      )" },
      { "TabBookDeletesItselfInOnTabSelected", R"(
         function Book::onTabSelected(%this, %text) { %this.delete(); }
         Book.selectPage(1);
      )",
        "return !isObject(Book) && !isObject(PageA) && !isObject(PageB);" },
      { "ReparentedControlDeletedInOnSleep", R"(
         new GuiControl(Moved) { extent = "10 10"; new GuiControl(MovedChild) { extent = "5 5"; }; };
         Screen.add(Moved);
         function Moved::onSleep(%this) { %this.delete(); }
         Other.addGuiControl(Moved);
      )",
        "return !isObject(Moved) && !isObject(MovedChild) && Other.getCount() == 0;" },
      { "SetContentFromTheOldContentsOnSleep", R"(
         function Screen::onSleep(%this) { Canvas.setContent(Other); }
         new GuiControl(Third) { extent = "640 480"; };
         Canvas.setContent(Third);
      )" },
      { "ContentsSwapEachOtherInOnSleep", R"(
         function Screen::onSleep(%this) { Canvas.setContent(Other); }
         function Other::onSleep(%this) { Canvas.setContent(Screen); }
         Canvas.setContent(Other);
         Canvas.setContent(Screen);
      )" },
      { "MarkUpTextDeletesItselfInOnResize", R"(
         new GuiMLTextCtrl(Marked) { position = "400 10"; extent = "100 20"; };
         Screen.add(Marked);
         function Marked::onResize(%this, %width, %height) { %this.delete(); }
         Marked.setText("some text that wraps over more than one line of the control");
      )",
        "return !isObject(Marked);" },
      { "HugeExtentsAndPositions", R"(
         Screen.resize(2147483647, 2147483647, 2147483647, 2147483647);
         Screen.resize(-2147483648, -2147483648, 2147483647, 2147483647);
         Screen.setPosition(2147483647, -2147483648);
         Screen.setCenter(2147483647, -2147483648);
         Screen.setPositionGlobal(-2147483648, 2147483647);
         List.setExtent(2147483647, 2147483647);
         List.position = "2147483600 2147483600";
         Tree.extent = "2147483647 2147483647";
         Tree.minExtent = "2147483647 2147483647";
         Canvas.setContent(Screen);
      )",
        // Brought into range by the frame.
        "return Tree.getExtent() $= \"67108864 67108864\" && Tree.getMinExtent() $= \"67108864 67108864\";" },
      { "NegativeExtentsAreKeptAndDrawn", R"(
         %classes = "GuiControl GuiEffectCanvas GuiVectorFieldCtrl GuiTextCtrl GuiMLTextCtrl GuiMLTextEditCtrl"
            SPC "GuiTextEditCtrl GuiTextListCtrl GuiListBoxCtrl GuiTreeViewCtrl GuiScrollCtrl GuiStackControl"
            SPC "GuiPaneControl GuiControlArrayControl GuiFrameSetCtrl GuiWindowCtrl GuiTabBookCtrl GuiButtonCtrl"
            SPC "GuiCheckBoxCtrl GuiRadioCtrl GuiBorderButtonCtrl GuiBitmapCtrl GuiBitmapButtonCtrl"
            SPC "GuiBitmapBorderCtrl GuiChunkedBitmapCtrl GuiFadeinBitmapCtrl GuiSliderCtrl GuiColorPickerCtrl"
            SPC "GuiProgressCtrl GuiPopUpMenuCtrl GuiArrayCtrl GuiMessageVectorCtrl GuiBubbleTextCtrl GuiGraphCtrl"
            SPC "GuiFilterCtrl GuiEditorRuler GuiConsole GuiTextEditSliderCtrl GuiBackgroundCtrl GuiMouseEventCtrl";
         for (%i = 0; %i < getWordCount(%classes); %i++)
         {
            %c = eval("return new " @ getWord(%classes, %i) @ "();");
            %c.position = "5 5";
            %c.minExtent = "-40 -40";
            %c.extent = "-30 -20";
            Screen.add(%c);
            %c.setExtent(-25, -15);
            %c.resize(6, 6, -35, -45);
         }
         new GuiControl(Negative) { extent = "-30 -20"; minExtent = "-40 -40"; };
         Screen.add(Negative);
         Canvas.setContent(Screen);
      )",
        // A script's negative size is kept; the uses hold it where a size must be positive.
        "return Negative.getExtent() $= \"-30 -20\" && Negative.getMinExtent() $= \"-40 -40\";" },
      { "RelativeSizingOfHugeControls", R"(
         new GuiControl(Rel) { HorizSizing = "relative"; VertSizing = "relative";
            position = "2000000000 2000000000"; extent = "2000000000 2000000000"; };
         new GuiControl(Cen) { HorizSizing = "center"; VertSizing = "center"; extent = "2147483647 2147483647"; };
         new GuiControl(Wid) { HorizSizing = "width"; VertSizing = "top"; position = "2147483647 2147483647"; };
         Screen.add(Rel); Screen.add(Cen); Screen.add(Wid);
         Screen.resize(0, 0, 2147483647, 2147483647);
         Screen.resize(0, 0, 8, 8);
      )" },
      { "ScrollOverHugeContent", R"(
         new GuiScrollCtrl(Scroll) { position = "10 10"; extent = "200 200"; childMargin = "2147483647 -2147483648";
            new GuiControl(Huge) { position = "-2147483648 -2147483648"; extent = "2147483647 2147483647"; };
         };
         Screen.add(Scroll);
         Scroll.scrollToBottom();
         Scroll.scrollToTop();
         Scroll.setScrollPosition(2147483647, -2147483648);
      )" },
      { "FrameSetWithHugeColumnsAndBorders", R"(
         new GuiFrameSetCtrl(Frames) { columns = "0 2147483647 -2147483648"; rows = "0 2147483647";
            borderWidth = 2147483647; extent = "300 300";
            new GuiControl() { }; new GuiControl() { }; new GuiControl() { };
         };
         Screen.add(Frames);
         Frames.addColumn(); Frames.setColumnOffset(1, 2147483647); Frames.setRowOffset(1, -2147483648);
         Frames.resize(0, 0, 2147483647, 2147483647);
      )" },
      { "StackWithHugePadding", R"(
         new GuiStackControl(Stack) { padding = 2147483647; extent = "100 100";
            new GuiControl() { extent = "2147483647 2147483647"; };
            new GuiControl() { extent = "2147483647 2147483647"; };
         };
         Screen.add(Stack);
         Stack.updateStack();
         new GuiControlArrayControl(Grid) { colCount = 2147483647; colSizes = "2147483647 2147483647";
            rowSize = 2147483647; rowSpacing = 2147483647; colSpacing = 2147483647; extent = "100 100";
            new GuiControl() { }; new GuiControl() { }; new GuiControl() { };
         };
         Screen.add(Grid);
         Grid.resize(0, 0, 2147483647, 10);
      )" },
      { "TextListWithHugeColumns", R"(
         List.columns = "0 2147483647 -2147483648 2147483000";
         List.addRow(3, "a\tb\tc\td");
         List.setSelectedRow(2);
      )" },
   };
}

namespace
{
   // Number of the next package and also how many are waiting to be dropped: after a script with
   // two callbacks it is 2, and HazardCallbacks0 and HazardCallbacks1 are active.
   U32 gCallbackPackages = 0;

   /// The script with each of its callbacks (one line each) defined where it stands, in a package of
   /// its own: dropCallbacks() drops them all again, for a callback left defined would run for the
   /// objects of its name in the tests after this one ("Screen", "Menu", "Dialog" ...).
   std::string withPackagedCallbacks(const char* script)
   {
      std::istringstream in(script);
      std::string line, out;
      while (std::getline(in, line))
      {
         const size_t start = line.find_first_not_of(" \t");
         // The npos test has to come first: on a blank line compare would be given a start past
         // the end and throw. The 9 is the length of the word function with its space, so indented
         // callbacks match too.
         if (start != std::string::npos && line.compare(start, 9, "function ") == 0)
         {
            const std::string name = "HazardCallbacks" + std::to_string(gCallbackPackages++);
            // Activated on the spot, so the statements after it already run with the callback.
            // With the counter at 0, function Dialog::onWake(%this) { %this.delete(); } becomes
            // package HazardCallbacks0 { function Dialog::onWake(%this) { %this.delete(); } };
            // activatePackage(HazardCallbacks0); on a single line.
            out += "package " + name + " { " + line.substr(start) + " }; activatePackage(" + name + ");\n";
         }
         else
            out += line + "\n";
      }
      return out;
   }

   /// After the GUI has been torn down, which may still call them.
   void dropCallbacks()
   {
      // Newest first: with the counter at 2 this deactivates HazardCallbacks1, then
      // HazardCallbacks0, and ends at 0. With no callbacks packaged it does nothing, so a teardown
      // may call it regardless.
      while (gCallbackPackages > 0)
         Con::evaluate(("deactivatePackage(HazardCallbacks" + std::to_string(--gCallbackPackages) + ");").c_str(),
                       false, "test/dropCallbacks.cs");
   }
}

class GuiScriptHazardTest : public GuiPixelTest, public ::testing::WithParamInterface<HazardCase>
{
protected:
   void TearDown() override
   {
      // The base class goes first: the GUI comes down with the script's callbacks still active, so
      // a hazard such as an onSleep that deletes its control can be met in teardown as well.
      GuiPixelTest::TearDown();
      dropCallbacks();
   }
};

// The order is screen, script, frame, check, then a change of content and another frame. Use of a
// deleted control would show as a crash in one of these steps rather than as a failed expectation.
TEST_P(GuiScriptHazardTest, TheGuiOutlivesTheScript)
{
   // Has to be written before HazardScreen runs, since its TreeSkinProfile names this bitmap. One
   // piece of 16 by 16 makes an image 16 wide and 18 high, with a separator row above and below.
   ASSERT_TRUE(writeSkin("treeSkin", { { 16, 16 } }));
   eval(HazardScreen);
   // Guards the tree cases: a tree that stayed asleep for want of its skin could let them pass
   // without trying anything.
   ASSERT_TRUE(find<GuiControl>("Tree")->isAwake());
   eval(withPackagedCallbacks(GetParam().script));
   // The script may have deleted the canvas, as CanvasDeletedFromOnWake does; then there is
   // nothing to draw.
   if (gCanvas)
      gCanvas->renderFrame(false, false);
   // Has to follow the frame: HugeExtentsAndPositions expects 67108864, which the tree's extent of
   // 2147483647 becomes only when a frame is drawn.
   if (GetParam().check)
   {
      EXPECT_EQ(eval(GetParam().check), "1");
   }
   // The callbacks are still active here, so in cases such as ContentsSwapEachOtherInOnSleep this
   // change of content can set them off again. Other and Screen still exist, since no case deletes
   // them.
   if (gCanvas)
   {
      // The canvas and what is left of the screen can still be used.
      eval("Canvas.setContent(Other); Canvas.setContent(Screen);");
      gCanvas->renderFrame(false, false);
   }
}

// A test is then called, for example,
// Scripts/GuiScriptHazardTest.TheGuiOutlivesTheScript/TreeClearsItselfInOnSelect, the name to
// filter by when running one case.
INSTANTIATE_TEST_SUITE_P(Scripts, GuiScriptHazardTest, ::testing::ValuesIn(HazardCases),
                         [](const ::testing::TestParamInfo<HazardCase>& info) { return std::string(info.param.name); });

// For content changes whose end state is checked without drawing, hence the plain GuiTest base.
// Callbacks are dropped after the base teardown, as in GuiScriptHazardTest.
class GuiContentHazardTest : public GuiTest
{
protected:
   void TearDown() override
   {
      GuiTest::TearDown();
      dropCallbacks();
   }
};

// HazardCases runs this same script without a check; here the result is pinned down. Setting Third
// sends Screen to sleep, and its onSleep calls setContent(Other) while the first call is still
// under way.
TEST_F(GuiContentHazardTest, SetContentFromTheOldContentsOnSleepEndsWithOneContent)
{
   eval(HazardScreen);
   eval(withPackagedCallbacks(R"(
      function Screen::onSleep(%this) { Canvas.setContent(Other); }
      new GuiControl(Third) { extent = "640 480"; };
      Canvas.setContent(Third);
   )"));
   // The outer call finishes last: its control is the content, and the one set from onSleep went.
   EXPECT_EQ(eval("return Canvas.getContent() == Third.getId();"), "1");
   // The @ joins the flags in the order Screen, Third, Other, so 010 means that Third alone is
   // awake.
   EXPECT_EQ(eval("return Screen.isAwake() @ Third.isAwake() @ Other.isAwake();"), "010");
   EXPECT_EQ(eval("return Canvas.getCount();"), "1");
}

// Linear work: a quadratic clear or layout of these would run for minutes.
TEST_F(GuiPixelTest, LongListsClearAndDrawInLinearTime)
{
   // The screen becomes the content before the rows are added, so each addRow works on a list
   // already on the canvas. Taking 80000 rows out singly from the front, moving the rest up each
   // time, would be about 3.2 billion moves.
   eval(R"(
      new GuiControl(Screen) { extent = "640 480";
         new GuiScrollCtrl(Scroll) { position = "10 10"; extent = "200 200";
            new GuiTextListCtrl(List) { position = "0 0"; extent = "180 10"; };
         };
      };
      Canvas.setContent(Screen);
      for ($i = 0; $i < 80000; $i++) List.addRow($i, "row" SPC $i);
   )");
   // Shows that the rows are there; clearing an empty list would prove nothing.
   EXPECT_EQ(eval("return List.rowCount();"), "80000");
   // No time is measured: work that grows with the square of the count shows as a test that hardly
   // ends.
   eval("List.clear();");
   EXPECT_EQ(eval("return List.rowCount();"), "0");

   // The same trial for the list box, also on the screen before it is filled, so a layout of all
   // items at each addItem would be felt here too.
   eval(R"(
      new GuiListBoxCtrl(Box) { fitParentWidth = false; extent = "100 10"; };
      Screen.add(Box);
      for ($i = 0; $i < 80000; $i++) Box.addItem("item" SPC $i);
   )");
   EXPECT_EQ(eval("return Box.getItemCount();"), "80000");
   eval("Box.clearItems();");
   EXPECT_EQ(eval("return Box.getItemCount();"), "0");

   // Looked up for direct calls, since a million script calls would spend their time in the
   // interpreter instead of the list.
   GuiTextListCtrl* list = find<GuiTextListCtrl>("List");
   ASSERT_NE(list, nullptr);
   for (S32 i = 0; i < 1000000; i++)
      list->addEntry(U32(i), "row");
   // At the bottom the rows in view are the last ones, so layout and drawing have to reach them
   // past all the others.
   eval("Scroll.scrollToBottom();");
   gCanvas->renderFrame(false, false);
   EXPECT_EQ(eval("return List.rowCount();"), "1000000");
}
