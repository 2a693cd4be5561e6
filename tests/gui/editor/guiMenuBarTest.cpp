// The menu bar driven by input events: titles by text or id, choosing, check groups, hidden rows, separators, keys, submenus, accelerators.
#include "gui/guiControlTestSupport.h"
#include "gui/guiTestSupport.h"

#include <cstring>

#include "console/objects/simBase.h"
#include "gui/core/guiHooks.h"
#include "gui/editor/guiMenuBar.h"
#include "support/printedLines.h"

namespace
{
   const char* const BarScreen = R"(
      new GuiControlProfile(MenuBarProfile) { fontType = "DejaVu Sans"; fontSize = 14; modal = true; opaque = true;
         canKeyFocus = true; fillColor = "210 210 210"; fillColorHL = "90 110 160"; borderColor = "120 120 120";
         borderColorHL = "0 0 0"; fontColor = "0 0 0"; fontColorHL = "255 255 255"; fontColorNA = "140 140 140";
         bitmap = "menuArt"; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiMenuBar(Bar) { profile = MenuBarProfile; position = "0 0"; extent = "640 20"; };
      };
      new GuiControl(OtherScreen) { extent = "640 480"; };
      $log = "";
      function Bar::onMenuSelect(%this, %id, %text) { $log = $log @ "menu " @ %id @ " " @ %text @ ";"; }
      function Bar::onMenuItemSelect(%this, %menuId, %menuText, %itemId, %itemText)
         { $log = $log @ "item " @ %menuId @ " " @ %itemId @ " " @ %itemText @ ";"; }
      function Bar::onSubmenuSelect(%this, %id, %text) { $log = $log @ "sub " @ %id @ " " @ %text @ ";"; }
      function Bar::onMouseInMenu(%this, %in) { $log = $log @ "in " @ %in @ ";"; }
      Bar.addMenu("File", 10);
      Bar.addMenuItem("file", "Open", 1, "ctrl o");
      Bar.addMenuItem("FILE", "Save", 2);
      Bar.addMenuItem("10", "-", 3);
      Bar.addMenuItem("File", "Recent", 4);
      Bar.setMenuItemSubmenuState("File", "Recent", true);
      Bar.addSubmenuItem("File", "Recent", "a.txt", 41);
      Bar.addSubmenuItem("File", "Recent", "b.txt", 42);
      Bar.addMenuItem("File", "Quit", 5, "ctrl q");
      Bar.addMenu("Edit", 20);
      Bar.addMenuItem("Edit", "Undo", 21);
      Bar.addMenuItem("Edit", "Redo", 22);
      Bar.addMenuItem("Edit", "Wrap", 23, "", 1);
      Bar.addMenuItem("Edit", "Clip", 24, "", 1);
      Bar.addMenu("Hidden", 30);
      Bar.addMenuItem("Hidden", "Ghost", 31);
      Bar.setMenuItemVisible("Hidden", "Ghost", false);
   )";

   /// Single lower-case letters after optional "ctrl"/"shift"/"alt".
   bool parseLetterKey(const char* text, U32& keyCode, U32& modifiers)
   {
      modifiers = 0;
      const char* blank = std::strrchr(text, ' ');
      const std::string mods = blank ? std::string(text, blank) : "";
      const char* key = blank ? blank + 1 : text;
      if (mods.find("ctrl") != std::string::npos)
         modifiers |= ModCtrl;
      if (mods.find("shift") != std::string::npos)
         modifiers |= ModShift;
      if (std::strlen(key) != 1 || key[0] < 'a' || key[0] > 'z')
         return false;
      keyCode = KEY_A + U32(key[0] - 'a');
      return true;
   }
}

class GuiMenuBarTest : public GuiTest
{
protected:
   void SetUp() override
   {
      GuiTest::SetUp();
      mSavedHooks = Gui::getHooks();
      GuiHooks hooks = mSavedHooks;
      hooks.parseKeyDescription = parseLetterKey;
      Gui::setHooks(hooks);
      // Three check-mark pieces: normal, highlighted, inactive.
      ASSERT_TRUE(writeSkin("menuArt", std::vector<Point2I>(3, Point2I(10, 10))));
      eval(BarScreen);
      bar = find<GuiMenuBar>("Bar");
      ASSERT_TRUE(bar);
      eval("Canvas.setContent(Screen);");
      bar->onPreRender();
   }
   void TearDown() override
   {
      Gui::setHooks(mSavedHooks);
      GuiTest::TearDown();
   }
   std::string log()
   {
      const std::string text = eval("return $log;");
      eval("$log = \"\";");
      return text;
   }
   /// The middle of a title.
   Point2I title(const char* menu)
   {
      GuiMenuBar::Menu* found = bar->findMenu(menu);
      EXPECT_TRUE(found);
      return found ? bar->localToGlobalCoord(found->bounds.point +
                                             Point2I(found->bounds.extent.x / 2, found->bounds.extent.y / 2))
                   : Point2I(0, 0);
   }
   /// The middle of a row of an open list.
   static Point2I rowPoint(GuiMenuTextListCtrl* list, S32 row)
   {
      return list->localToGlobalCoord(Point2I(20, row * list->getCellSize().y + list->getCellSize().y / 2));
   }
   void clickAt(Point2I point) { click(point.x, point.y); }
   /// Runs the deferred deletions of closed lists.
   void advanceSim() { Sim::advanceToTime(Sim::getCurrentTime() + 1); }
   std::string printed(const std::string& script)
   {
      PrintedLines output;
      eval(script);
      std::string text;
      for (const std::string& line : output.texts())
         text += line + "\n";
      return text;
   }

   GuiMenuBar* bar = nullptr;
   GuiHooks mSavedHooks;
};

TEST_F(GuiMenuBarTest, MenusAndItemsByTextOrId)
{
   EXPECT_EQ(printed("Bar.addMenu(\"3D\", 40);"),
             "Cannot add menu 3D (id = 40).  First character of a menu's text cannot be a digit.\n");
   EXPECT_EQ(printed("Bar.addMenuItem(\"File\", \"2nd\", 9);"),
             "Cannot add menu item 2nd (id = 9).  First character of a menu item's text cannot be a digit.\n");
   EXPECT_EQ(printed("Bar.addMenuItem(\"View\", \"Zoom\", 9);"), "Cannot find menu View for addMenuItem.\n");
   EXPECT_EQ(printed("Bar.setMenuItemEnable(\"File\", \"Nope\", false);"),
             "Cannot find menu item Nope for setMenuItemEnable.\n");
   EXPECT_EQ(printed("Bar.addSubmenuItem(\"File\", \"Save\", \"x\", 1);"),
             "GuiMenuBar::addSubmenuItem: Attempting to add menuitem 'Save' to an invalid submenu\n");
   // "file", "FILE" and "10" all found the menu File (id 10).
   GuiMenuBar::Menu* file = bar->findMenu("fIlE");
   ASSERT_TRUE(file);
   EXPECT_EQ(file->id, 10);
   EXPECT_EQ(file->items.size(), 5u);
   EXPECT_EQ(bar->findMenu("20"), bar->findMenu("edit"));
   EXPECT_EQ(bar->getMenus().size(), 3u);
   // Separators are never enabled.
   EXPECT_FALSE(GuiMenuBar::findItem(file->items, "3")->enabled);

   // Titles are laid out side by side from the padding; the hidden menu keeps its place in the list.
   EXPECT_EQ(file->bounds.point.x, 0);
   EXPECT_EQ(bar->findMenu("Edit")->bounds.point.x, file->bounds.extent.x);
   // removeMenu frees the items but leaves an empty title in the bar, where it is found as before;
   // clearMenus takes the titles.
   const RectI editTitle = bar->findMenu("Edit")->bounds;
   eval("Bar.removeMenu(\"Edit\");");
   bar->onPreRender();
   EXPECT_EQ(bar->getMenus().size(), 3u);
   ASSERT_TRUE(bar->findMenu("20"));
   EXPECT_TRUE(bar->findMenu("20")->items.empty());
   EXPECT_EQ(bar->findMenu("Edit")->bounds, editTitle);
   EXPECT_EQ(printed("Bar.setMenuText(\"Edit\", \"Tools\");"), "");
   eval("Bar.clearMenus();");
   EXPECT_TRUE(bar->getMenus().empty());
}

TEST_F(GuiMenuBarTest, ClickingATitleOpensItsListAndARowChooses)
{
   clickAt(title("File"));
   EXPECT_EQ(log(), "menu 10 File;");
   ASSERT_TRUE(bar->isMenuOpen());
   GuiMenuTextListCtrl* list = bar->getMenuList();
   ASSERT_EQ(list->getRowCount(), 5u);
   // The list opens below the title, at its left edge.
   EXPECT_EQ(list->localToGlobalCoord(Point2I(0, 0)), Point2I(3, bar->findMenu("File")->bounds.extent.y + 3));
   clickAt(rowPoint(list, 1));
   EXPECT_EQ(log(), "item 10 2 Save;");
   EXPECT_FALSE(bar->isMenuOpen());
   advanceSim();

   // A hidden item leaves no row: the second row is then the third item.
   eval("Bar.setMenuItemVisible(\"Edit\", \"Redo\", false);");
   clickAt(title("Edit"));
   ASSERT_TRUE(bar->isMenuOpen());
   EXPECT_EQ(bar->getMenuList()->getRowCount(), 3u);
   clickAt(rowPoint(bar->getMenuList(), 1));
   EXPECT_EQ(log(), "menu 20 Edit;item 20 23 Wrap;");
   advanceSim();

   // A separator row is inactive: clicking it closes the menu, choosing nothing.
   clickAt(title("File"));
   EXPECT_FALSE(bar->getMenuList()->isEntryActive(2));
   clickAt(rowPoint(bar->getMenuList(), 2));
   EXPECT_EQ(log(), "menu 10 File;");
   EXPECT_FALSE(bar->isMenuOpen());
   advanceSim();

   // A menu whose items are all hidden is told, but does not open.
   eval("Bar.setMenuVisible(\"Hidden\", true);");
   bar->onPreRender();
   clickAt(title("Hidden"));
   EXPECT_EQ(log(), "menu 30 Hidden;");
   EXPECT_FALSE(bar->isMenuOpen());
}

TEST_F(GuiMenuBarTest, KeysInTheOpenList)
{
   // Escape closes without a choice.
   clickAt(title("File"));
   typeKey(KEY_DOWN);
   EXPECT_EQ(bar->getMenuList()->getSelectedCell().y, 0);
   typeKey(KEY_ESCAPE);
   EXPECT_FALSE(bar->isMenuOpen());
   EXPECT_EQ(log(), "menu 10 File;");
   advanceSim();
   // Return chooses the selected row.
   clickAt(title("File"));
   typeKey(KEY_DOWN);
   typeKey(KEY_DOWN);
   typeKey(KEY_RETURN);
   EXPECT_EQ(log(), "menu 10 File;item 10 2 Save;");
   advanceSim();
   // Going to sleep closes an open menu without a choice.
   clickAt(title("Edit"));
   typeKey(KEY_DOWN);
   eval("Canvas.setContent(OtherScreen);");
   EXPECT_FALSE(bar->isMenuOpen());
   EXPECT_EQ(log(), "menu 20 Edit;");
}

TEST_F(GuiMenuBarTest, MovingOverAnotherTitleSwitchesTheOpenMenu)
{
   clickAt(title("File"));
   const Point2I edit = title("Edit");
   moveMouse(edit.x, edit.y);
   EXPECT_EQ(log(), "menu 10 File;menu 20 Edit;");
   ASSERT_TRUE(bar->isMenuOpen());
   EXPECT_EQ(bar->getMenuList()->getRowCount(), 4u);
   // A press outside the list closes it.
   click(400, 300);
   EXPECT_FALSE(bar->isMenuOpen());
   EXPECT_EQ(log(), "");
}

TEST_F(GuiMenuBarTest, CheckGroupsShowOneCheckMark)
{
   eval("Bar.setCheckmarkBitmapIndex(0);");
   GuiMenuBar::Menu* edit = bar->findMenu("Edit");
   GuiMenuBar::MenuItem* wrap = GuiMenuBar::findItem(edit->items, "Wrap");
   GuiMenuBar::MenuItem* clip = GuiMenuBar::findItem(edit->items, "Clip");
   GuiMenuBar::MenuItem* undo = GuiMenuBar::findItem(edit->items, "Undo");
   eval("Bar.setMenuItemChecked(\"Edit\", \"Undo\", true);");
   eval("Bar.setMenuItemChecked(\"Edit\", \"Wrap\", true);");
   EXPECT_EQ(wrap->bitmapIndex, 0);
   eval("Bar.setMenuItemChecked(\"20\", \"24\", true);");
   EXPECT_EQ(wrap->bitmapIndex, -1);
   EXPECT_EQ(clip->bitmapIndex, 0);
   // Outside the group a check stays.
   EXPECT_EQ(undo->bitmapIndex, 0);
   eval("Bar.setMenuItemChecked(\"Edit\", \"Undo\", false);");
   EXPECT_EQ(undo->bitmapIndex, -1);

   // The list row carries the check's bitmap code; an index past the bitmap array shows none.
   eval("Bar.setMenuItemBitmap(\"Edit\", \"Redo\", 7);");
   clickAt(title("Edit"));
   GuiMenuTextListCtrl* list = bar->getMenuList();
   ASSERT_TRUE(list);
   EXPECT_EQ(list->getEntry(3).text, std::string("\x02\x01\tClip\t"));
   EXPECT_EQ(list->getEntry(1).text, std::string("\x01\x01\tRedo\t"));
}

TEST_F(GuiMenuBarTest, SubmenusOpenFromTheirRowAndReportTheirMenu)
{
   clickAt(title("File"));
   log();
   GuiMenuTextListCtrl* list = bar->getMenuList();
   const Point2I recent = rowPoint(list, 3);
   moveMouse(recent.x, recent.y);
   EXPECT_EQ(log(), "sub 4 Recent;");
   GuiMenuTextListCtrl* submenu = bar->getSubmenuList();
   ASSERT_TRUE(submenu);
   EXPECT_EQ(submenu->getRowCount(), 2u);
   EXPECT_EQ(submenu->getCellSize().y, list->getCellSize().y + 1);
   // Right of the menu's list, by the row.
   EXPECT_GE(submenu->localToGlobalCoord(Point2I(0, 0)).x,
             list->localToGlobalCoord(Point2I(0, 0)).x + list->getExtent().x);
   // The list below still takes the pointer outside the submenu: moving back to Open closes it.
   const Point2I open = rowPoint(list, 0);
   moveMouse(open.x, open.y);
   EXPECT_FALSE(bar->getSubmenuList());
   advanceSim();
   moveMouse(recent.x, recent.y);
   ASSERT_TRUE(bar->getSubmenuList());
   log();
   clickAt(rowPoint(bar->getSubmenuList(), 1));
   EXPECT_EQ(log(), "item 10 42 b.txt;");
   EXPECT_FALSE(bar->isMenuOpen());

   // Checking in a submenu: by text, or by id when the item is named by id.
   eval("Bar.setCheckmarkBitmapIndex(0); Bar.setSubmenuItemChecked(\"File\", \"Recent\", \"A.TXT\", true);");
   GuiMenuBar::MenuItem* item = GuiMenuBar::findItem(bar->findMenu("File")->items, "Recent");
   EXPECT_EQ(item->submenuItems[0]->bitmapIndex, 0);
   eval("Bar.setSubmenuItemChecked(\"File\", \"4\", \"42\", true);");
   EXPECT_EQ(item->submenuItems[1]->bitmapIndex, 0);
   EXPECT_EQ(printed("Bar.setSubmenuItemChecked(\"File\", \"Recent\", \"42\", true);"),
             "Cannot find submenu item 42 for setSubmenuItemChecked.\n");
   eval("Bar.clearSubmenuItems(\"File\", \"Recent\");");
   EXPECT_TRUE(item->submenuItems.empty());
}

TEST_F(GuiMenuBarTest, AcceleratorsWorkOnceTheCanvasRebuildsItsTable)
{
   EXPECT_TRUE(send(keyEvent(KEY_O, InputActionMake, ModLeftCtrl)));
   EXPECT_EQ(log(), "menu 10 File;item 10 1 Open;");
   // Added while awake: only after the canvas has rebuilt its accelerators.
   eval("Bar.addMenuItem(\"Edit\", \"Find\", 25, \"ctrl f\");");
   send(keyEvent(KEY_F, InputActionMake, ModLeftCtrl));
   EXPECT_EQ(log(), "");
   eval("Canvas.setContent(OtherScreen); Canvas.setContent(Screen);");
   EXPECT_TRUE(send(keyEvent(KEY_F, InputActionMake, ModLeftCtrl)));
   EXPECT_EQ(log(), "menu 20 Edit;item 20 25 Find;");
   // A disabled item is announced with its menu but not chosen.
   eval("Bar.setMenuItemEnable(\"File\", \"Quit\", false);");
   send(keyEvent(KEY_Q, InputActionMake, ModLeftCtrl));
   EXPECT_EQ(log(), "menu 10 File;");
}

TEST_F(GuiMenuBarTest, ScriptsMayRebuildTheMenusFromTheirCallbacks)
{
   // The menu's items are read after onMenuSelect, which may replace them (or the menu itself).
   eval("function Bar::onMenuSelect(%this, %id, %text) { %this.clearMenuItems(%id); "
        "%this.addMenuItem(%id, \"Fresh\", 99); }");
   clickAt(title("Edit"));
   ASSERT_TRUE(bar->isMenuOpen());
   EXPECT_EQ(bar->getMenuList()->getRowCount(), 1u);
   clickAt(rowPoint(bar->getMenuList(), 0));
   EXPECT_EQ(log(), "item 20 99 Fresh;");
   advanceSim();
   eval("function Bar::onMenuSelect(%this, %id, %text) { %this.clearMenus(); }");
   clickAt(title("File"));
   EXPECT_FALSE(bar->isMenuOpen());
   eval("function Bar::onMenuSelect(%this, %id, %text) { %this.delete(); }");
   eval("Bar.addMenu(\"Last\", 1); Bar.addMenuItem(\"Last\", \"One\", 1);");
   bar->onPreRender();
   clickAt(title("Last"));
   EXPECT_FALSE(Sim::findObject("Bar"));
}

TEST_F(GuiMenuBarTest, TitleBitmapsAreCheckedAndSizeTheTitle)
{
   GuiMenuBar::Menu* file = bar->findMenu("File");
   const S32 plain = file->bounds.extent.x;
   // Bitmap and text: the text, the 10-pixel bitmap and the margins, no spacing.
   eval("Bar.setMenuBitmapIndex(\"File\", 0, false, true);");
   bar->onPreRender();
   EXPECT_EQ(file->bounds.extent.x, plain + 10);
   // Bitmap only: its width, the margins and the spacing.
   eval("Bar.setMenuBitmapIndex(\"File\", 0, true, true);");
   bar->onPreRender();
   EXPECT_EQ(file->bounds.extent.x, 10 + 2 * 6 + 2);
   // The width comes from the rectangle numbered by the index: rectangle 1 is there, though the
   // pieces drawn for index 1 are not; an index past the array is laid out as text alone.
   eval("Bar.setMenuBitmapIndex(\"File\", 1, false, true);");
   bar->onPreRender();
   EXPECT_EQ(file->bounds.extent.x, plain + 10);
   for (const char* index : { "3", "-4", "100000" })
   {
      eval(std::string("Bar.setMenuBitmapIndex(\"File\", ") + index + ", false, true);");
      bar->onPreRender();
      EXPECT_EQ(file->bounds.extent.x, plain) << index;
   }
}

TEST_F(GuiMenuBarTest, TitleWidthReadsTheRectangleNumberedByTheIndex)
{
   // Rectangle 1 is 30 wide, rectangle 3 (what index 1 draws) 20 wide: the layout takes 30.
   ASSERT_TRUE(writeSkin("menuArtWide", { { 10, 10 }, { 30, 10 }, { 10, 10 }, { 20, 10 }, { 10, 10 }, { 10, 10 } }));
   eval("new GuiControlProfile(WideBarProfile : MenuBarProfile) { bitmap = \"menuArtWide\"; };"
        "Canvas.setContent(OtherScreen); Bar.setProfile(WideBarProfile); Canvas.setContent(Screen);");
   ASSERT_EQ(bar->getControlProfile()->mBitmapArrayRects.size(), 6u);
   GuiMenuBar::Menu* file = bar->findMenu("File");
   eval("Bar.setMenuBitmapIndex(\"File\", -1, false, true);");
   bar->onPreRender();
   const S32 plain = file->bounds.extent.x;
   struct Case
   {
      const char* bitmapOnly;
      S32 width;
   };
   // Bitmap only: 30 + 2 x 6 + 2; bitmap and text: the text, 30 and the margins.
   for (const Case& c : { Case{ "true", 44 }, Case{ "false", plain + 30 } })
   {
      eval(std::string("Bar.setMenuBitmapIndex(\"File\", 1, ") + c.bitmapOnly + ", true);");
      bar->onPreRender();
      EXPECT_EQ(file->bounds.extent.x, c.width) << c.bitmapOnly;
   }
}
