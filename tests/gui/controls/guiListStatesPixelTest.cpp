// Frames of the lists, trees, pop-up menus and console in their states: hovered and pressed rows, tree buttons and texts, the menu closed and open, lists scrolled.
#include "gui/guiTestSupport.h"

#include <cstdlib>
#include <filesystem>

#include "core/resManager.h"
#include "gui/controls/guiConsole.h"
#include "platform/conOutput.h"
#include "gui/controls/guiTreeTestSupport.h"
#include "gui/guiStateSheet.h"

namespace
{
   const GuiFixedState Normal = GuiFixedState::Normal, Hover = GuiFixedState::Hover, Pressed = GuiFixedState::Pressed;

   // Has to be evaluated before any control is made: most of the controls below name no profile
   // and find theirs by the name of their class, as GuiTextListCtrl does with GuiTextListProfile.
   const char* const ListProfiles = R"(
      new GuiControlProfile(BackProfile) { opaque = true; fillColor = "240 240 240 255"; };
      new GuiControlProfile(GuiTextListProfile) { modal = true; fontType = "DejaVu Sans"; fontSize = 12;
         fontColor = "0 0 0 255"; fontColorHL = "200 0 0 255"; fontColorNA = "160 160 160 255";
         fillColorHL = "40 80 160 255"; borderColorHL = "255 200 0 255"; };
      new GuiControlProfile(HoverSelectsProfile : GuiTextListProfile) { mouseOverSelected = true;
         fontColorHL = "255 255 255 255"; };
      new GuiControlProfile(GuiListBoxProfile) { modal = true; fontType = "DejaVu Sans"; fontSize = 12;
         fontColor = "0 0 0 255"; fillColor = "150 200 255 255"; };
      new GuiControlProfile(GuiTreeViewProfile) { modal = true; bitmap = "treeArt"; fontType = "DejaVu Sans";
         fontSize = 12; fontColor = "0 0 0 255"; fontColorSEL = "255 255 255 255"; fontColorHL = "200 0 0 255";
         fontColorNA = "220 220 160 255"; fillColorHL = "40 80 160 255"; };
      new GuiControlProfile(GuiDirectoryTreeProfile : GuiTreeViewProfile) {};
      new GuiControlProfile(GuiPopUpMenuProfile) { modal = true; opaque = true; border = 1;
         borderColorHL = "0 0 0 255"; fillColor = "255 255 255 255"; fillColorNA = "180 180 180 255";
         fontType = "DejaVu Sans"; fontSize = 12; fontColor = "0 0 0 255"; fontColorHL = "200 0 0 255";
         fontColorSEL = "0 0 220 255"; fillColorHL = "40 80 160 255"; };
      new GuiControlProfile(GuiPopUpBackgroundProfile) { modal = true; };
      new GuiControlProfile(AreaProfile) {};
   )";
}

// One sheet for the text lists, the list box and both trees. The directory tree needs real
// directories and the global mod paths, so the test sets both up first and puts them back at the
// end.
TEST_F(GuiPixelTest, ListsAndTreesWithRowsHoveredAndPressed)
{
   // The directory tree shows a mod of the test's own.
   const std::filesystem::path root = std::filesystem::current_path() / "listGame";
   for (const char* dir : { "art/shapes", "art/sounds", "scripts" })
      std::filesystem::create_directories(root / dir);
   // Kept for the end of the test. Null mod paths become an empty string, which the restoring code
   // takes as nothing to restore.
   const std::string previousMods = gResourceManager->getModPaths() ? gResourceManager->getModPaths() : "";
   // Must come before the directory tree wakes, since its root items are the mods set at that
   // time.
   ASSERT_TRUE(gResourceManager->setModPaths("listGame"));
   // The tree art on a clear ground, so that the button highlight shows beneath the button.
   std::string art = GuiTreeArt::arguments("treeArt.png");
   // Replaces the 8 characters of the first "xc:white". If the arguments no longer contained that
   // text, find would return npos and replace would throw, so a change to the tree art cannot go
   // unnoticed here.
   art.replace(art.find("xc:white"), 8, "xc:none");
   // The converter's messages are discarded, so a failure shows only as an exit status other than
   // 0.
   ASSERT_EQ(std::system(("/usr/bin/convert " + art + " 2>/dev/null").c_str()), 0);
   eval(ListProfiles);
   // The directory tree sits in a scroll control of fixed size, and that control is what gets
   // captured, so the cell keeps its size when the tree opens and grows. Both scroll bars are off
   // to leave the whole area to the rows.
   eval(R"(
      new GuiControl(Screen) { profile = BackProfile;
         new GuiTextListCtrl(List) { position = "4 4"; columns = "0 44"; fitParentWidth = false; };
         new GuiTextListCtrl(HoverList) { profile = HoverSelectsProfile; position = "4 80"; columns = "0 44";
            fitParentWidth = false; };
         new GuiListBoxCtrl(Box) { position = "4 160"; extent = "80 60"; };
         new GuiTreeViewCtrl(Tree) { position = "120 4"; itemHeight = 16; destroyTreeOnSleep = false; };
         new GuiScrollCtrl(DirScroll) { profile = AreaProfile; position = "120 80"; extent = "92 68";
            hScrollBar = "alwaysOff"; vScrollBar = "alwaysOff";
            new GuiDirectoryTreeCtrl(Dirs) { itemHeight = 16; };
         };
      };
      Canvas.setContent(Screen);
      Canvas.hideCursor();
   )");
   // The tab in each row's text splits it over the columns at 0 and 44. In the tree only "World"
   // is expanded, so the visible rows are World, Houses, Rocks and Sky; "Barn" stays hidden. With
   // rows 16 high, Sky spans 48 to 64, which is why the table points at y = 56.
   eval(R"(
      for ($i = 0; $i < 2; $i++)
      {
         $list = getWord("List HoverList", $i);
         $list.addRow(1, "Alpha\t12");
         $list.addRow(2, "Beta\t7");
         $list.addRow(3, "Gamma\t300");
         $list.setRowActive(3, false);
      }
      Box.addItem("First");
      Box.addItem("Second");
      Box.addItem("Third", "1 0.5 0");
      $top = Tree.insertItem(0, "World");
      $kids = Tree.insertItem($top, "Houses");
      Tree.insertItem($kids, "Barn");
      Tree.insertItem($top, "Rocks");
      Tree.insertItem(0, "Sky");
      Tree.expandItem($top);
      Tree.buildVisibleTree(false);
   )");
   // Rows are 14 high in the lists (a 12-point font), 16 in the trees.
   const std::string resetList = "List.setSelectedRow(1);", resetTree = "Tree.clearSelection();";
   // A press can change the selection, so cases that need a known start run a reset script. The
   // points follow from the row heights: in a list y = 34 lies in the third row, 28 to 42, the one
   // made inactive.
   const std::vector<std::vector<GuiStateCase>> rows = {
      { { "List", resetList, Normal },
        { "List", resetList, Hover, Point2I(20, 6) },
        { "List", resetList, Pressed, Point2I(20, 6) },
        { "List", resetList, Hover, Point2I(20, 34) } }, // the inactive row
      { { "HoverList", "HoverList.clearSelection();", Normal },
        { "HoverList", "", Hover, Point2I(20, 22) },
        { "HoverList", "", Pressed, Point2I(20, 6) } },
      { { "Box", "Box.setCurSel(0);", Normal }, { "Box", "", Pressed, Point2I(20, 22) } },
      { { "Tree", resetTree, Normal },
        { "Tree", resetTree, Hover, Point2I(24, 24) }, // the button of the closed "Houses"
        { "Tree", resetTree, Hover, Point2I(28, 56) }, // the text of "Sky"
        { "Tree", resetTree, Pressed, Point2I(28, 56) } },
      { { "DirScroll", "", Normal },
        { "DirScroll", "", Hover, Point2I(40, 8) },
        { "DirScroll", "", Pressed, Point2I(8, 8) }, // the root's button opens it
        { "DirScroll", "Dirs.setSelectedPath(\"listGame/art/sounds\");", Normal } },
   };
   // Four columns for the longest rows. The largest control, the 92 x 68 scroll area, leaves 4
   // pixels over in each direction.
   GuiStateSheet sheet(4, S32(rows.size()), Point2I(96, 72));
   sheet.captureCases(rows);
   EXPECT_TRUE(sheet.matches("guiListStates"));
   // The mod paths are global to the process, so later tests would otherwise look for their files
   // in the directory removed next.
   if (!previousMods.empty())
      gResourceManager->setModPaths(previousMods.c_str());
   std::filesystem::remove_all(root);
}

// Shows a menu closed, open, and open with an entry hovered, then a second menu whose list opens
// upwards.
TEST_F(GuiPixelTest, PopUpMenuClosedAndOpen)
{
   eval(ListProfiles);
   // LowMenu ends at y = 404 + 54 + 18 = 476. Three rows of 17 below it would reach 527, so its
   // position is what makes the list open upwards. Moving it up the screen would lose that case.
   eval(R"(
      new GuiControl(Screen) { profile = BackProfile;
         new GuiControl(DownArea) { profile = AreaProfile; position = "4 4"; extent = "88 76";
            new GuiPopUpMenuCtrl(Menu) { position = "4 4"; extent = "80 18"; };
         };
         new GuiControl(UpArea) { profile = AreaProfile; position = "4 404"; extent = "88 76";
            new GuiPopUpMenuCtrl(LowMenu) { position = "4 54"; extent = "80 18"; };
         };
      };
      Canvas.setContent(Screen);
      Canvas.hideCursor();
      Menu.add("Apple", 1); Menu.add("Fig", 2); Menu.add("Pear", 3);
      Menu.setSelected(2);
      for ($i = 0; $i < 3; $i++) LowMenu.add("entry" @ $i, 100 + $i);
      LowMenu.setSelected(101);
   )");
   // The areas hold the menus and where their lists open; the list rows are 17 high from just
   // below (or above) the menu.
   const std::vector<std::vector<GuiStateCase>> rows = {
      { { "DownArea", "", Normal },
        { "DownArea", "Menu.forceOnAction();", Normal },
        { "DownArea", "", Hover, Point2I(30, 50) },
        // Opened upwards the list is reversed and shows the chosen entry.
        { "UpArea", "Menu.forceClose(); LowMenu.forceOnAction();", Hover, Point2I(30, 44) } },
   };
   GuiStateSheet sheet(4, S32(rows.size()), Point2I(92, 80));
   // The cases form a chain: the third finds the menu the second one opened, and the fourth closes
   // it before opening the other. In DownArea the rows start at 4 + 18 = 22, so y = 50 falls in
   // the second, 39 to 56, which is "Fig", the selected entry.
   sheet.captureCases(rows);
   EXPECT_TRUE(sheet.matches("guiPopUpMenuStates"));
   // The last case left this list open; it is closed so that the test does not end with a pop-up
   // still on the canvas.
   eval("LowMenu.forceClose();");
}

// Scrolls a text list and the console to the top, to an offset of 20 and to the bottom. With rows
// 14 high, 20 is no multiple of a row, so the middle cells show a row cut off at the edge.
TEST_F(GuiPixelTest, ListAndConsoleScrolledInTheirScrollControls)
{
   // The hooks are global, so the present ones are kept and put back once the console lines are
   // written.
   const Platform::ConsoleHooks saved = Platform::getConsoleHooks();
   Con::installHooks();
   eval(ListProfiles);
   // Eight rows of 14 make 112 pixels in an area 60 high, so there is something to scroll and the
   // dynamic bar has a reason to appear.
   eval(R"(
      new GuiControlProfile(GuiConsoleProfile) { fontType = "DejaVu Sans"; fontSize = 12;
         fontColor = "0 0 0 255"; fontColorHL = "200 120 0 255"; fontColorNA = "220 0 0 255"; };
      new GuiControlProfile(ListScrollProfile) { modal = true; border = 1; borderColor = "0 0 0 255";
         fillColor = "180 180 180 255"; fillColorNA = "120 120 120 255"; fillColorHL = "255 255 255 255";
         fontColor = "0 0 0 255"; };
      new GuiControl(Screen) { profile = BackProfile;
         new GuiScrollCtrl(ListScroll) { profile = ListScrollProfile; position = "4 4"; extent = "100 60";
            hScrollBar = "alwaysOff"; vScrollBar = "dynamic";
            new GuiTextListCtrl(LongList) { columns = "0"; fitParentWidth = true; };
         };
         new GuiScrollCtrl(LogScroll) { profile = ListScrollProfile; position = "4 80"; extent = "100 60";
            hScrollBar = "alwaysOff"; vScrollBar = "dynamic";
            new GuiConsole(Log) {};
         };
      };
      Canvas.setContent(Screen);
      Canvas.hideCursor();
      for ($i = 0; $i < 8; $i++)
         LongList.addRow($i, "Row" SPC $i);
   )");
   // After the wake, which reports the profiles' missing bitmaps.
   Con::clearLogBuffer();
   // The lines are numbered, so the frame shows which part of the log is in view. With the warning
   // they make nine, more than the area can hold.
   for (int i = 0; i < 8; i++)
      Con::printf("Console line %d", i);
   // Being last, the warning comes into view when the log is scrolled to the bottom, in a colour
   // other than that of the plain lines.
   Con::warnf("A warning last");
   Platform::setConsoleHooks(saved);
   const std::vector<std::vector<GuiStateCase>> rows = {
      { { "ListScroll", "ListScroll.scrollToTop();", GuiFixedState::Normal },
        { "ListScroll", "ListScroll.setScrollPosition(0, 20);", GuiFixedState::Normal },
        { "ListScroll", "ListScroll.scrollToBottom();", GuiFixedState::Hover, Point2I(30, 30) } },
      { { "LogScroll", "LogScroll.scrollToTop();", GuiFixedState::Normal },
        { "LogScroll", "LogScroll.setScrollPosition(0, 20);", GuiFixedState::Normal },
        { "LogScroll", "LogScroll.scrollToBottom();", GuiFixedState::Normal } },
   };
   // Three scroll positions for each of two controls. A cell holds the 100 x 60 scroll control
   // with 4 pixels over in each direction.
   GuiStateSheet sheet(3, 2, Point2I(104, 64));
   sheet.captureCases(rows);
   EXPECT_TRUE(sheet.matches("guiScrolledListAndConsole"));
}
