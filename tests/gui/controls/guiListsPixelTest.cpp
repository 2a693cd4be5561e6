// Frames of the text list, the tree view and the console view against reference images.
#include "gui/guiTestSupport.h"

#include "gui/controls/guiConsole.h"
#include "gui/controls/guiTreeTestSupport.h"
#include "gui/controls/guiTreeViewCtrl.h"
#include "platform/conOutput.h"

// One frame covers three row looks: plain, selected and inactive, each with its own font colour in
// the profile.
TEST_F(GuiPixelTest, TextListWithColumnsSelectionAndInactiveRow)
{
   // The raw string passes \t on unchanged, so the script turns it into the tab that splits a row.
   // With columns "0 70", "Alpha" starts at 0 and "12" at 70. The cursor is switched off to keep
   // it out of the picture.
   eval(R"(
      new GuiControlProfile(GuiTextListProfile) { fontType = "DejaVu Sans"; fontSize = 14;
         fontColor = "0 0 0 255"; fontColorHL = "255 255 255 255"; fontColorNA = "160 160 160 255";
         fillColorHL = "40 80 160 255"; borderColorHL = "255 200 0 255"; };
      new GuiControlProfile(ListBackProfile) { opaque = true; fillColor = "240 240 240 255"; };
      new GuiControl(Screen) { profile = ListBackProfile; extent = "640 480";
         new GuiTextListCtrl(List) { position = "4 4"; columns = "0 70"; fitParentWidth = false; };
      };
      Canvas.setContent(Screen);
      Canvas.cursorOff();
      List.addRow(1, "Alpha\t12");
      List.addRow(2, "Beta\t7");
      List.addRow(3, "Gamma\t300");
      List.setRowActive(3, false);
      List.setSelectedRow(1);
   )");
   EXPECT_TRUE(canvasMatches("guiTextList", 140, 64));
}

TEST_F(GuiPixelTest, TreeWithLinesButtonsAndSelection)
{
   // The art has to exist before the profile below names it as its bitmap, so a failure here ends
   // the test.
   ASSERT_TRUE(GuiTreeArt::make("treeArt.png"));
   // Item 3 is selected by a literal id, not a returned one, so changing the insertion order can
   // change the picture.
   eval(R"(
      new GuiControlProfile(GuiTreeViewProfile) { bitmap = "treeArt"; fontType = "DejaVu Sans"; fontSize = 14;
         fontColor = "0 0 0 255"; fontColorSEL = "255 255 255 255"; fillColorHL = "40 80 160 255"; };
      new GuiControlProfile(TreeBackProfile) { opaque = true; fillColor = "255 255 255 255"; };
      new GuiControl(Screen) { profile = TreeBackProfile; extent = "640 480";
         new GuiTreeViewCtrl(Tree) { position = "4 4"; itemHeight = 18; destroyTreeOnSleep = false; };
      };
      Canvas.setContent(Screen);
      Canvas.cursorOff();
      $top = Tree.insertItem(0, "World");
      $kids = Tree.insertItem($top, "Buildings");
      Tree.insertItem($kids, "House");
      Tree.insertItem($top, "Rocks");
      Tree.insertItem(0, "Sky");
      Tree.expandItem($kids);
      Tree.buildVisibleTree(false);
      Tree.selectItem(3);
   )");
   // Even with all five items showing, the rows end at 4 + 5 * 18 = 94, inside the height of 100.
   EXPECT_TRUE(canvasMatches("guiTreeView", 160, 100));
}

TEST_F(GuiPixelTest, ConsoleLinesColouredByLevel)
{
   // Read before installHooks replaces them, so that later tests get the earlier hooks back.
   const Platform::ConsoleHooks saved = Platform::getConsoleHooks();
   Con::installHooks();
   eval(R"(
      new GuiControlProfile(GuiConsoleProfile) { fontType = "DejaVu Sans"; fontSize = 14;
         fontColor = "0 0 0 255"; fontColorHL = "200 120 0 255"; fontColorNA = "220 0 0 255"; };
      new GuiControlProfile(ConsoleBackProfile) { opaque = true; fillColor = "255 255 255 255"; };
      new GuiControl(Screen) { profile = ConsoleBackProfile; extent = "640 480";
         new GuiConsole(Log) { position = "4 4"; };
      };
      Canvas.setContent(Screen);
      Canvas.cursorOff();
   )");
   // After the wake, which reports the profiles' missing bitmaps.
   Con::clearLogBuffer();
   // One line per level, printed into the log just emptied.
   Con::printf("A normal line");
   Con::warnf("A warning line");
   Con::errorf("An error line");
   // No ASSERT may come between the install and this line: its early return would skip the
   // restore.
   Platform::setConsoleHooks(saved);
   EXPECT_TRUE(canvasMatches("guiConsoleLog", 140, 64));
}
