// The pop-up menu: entries and schemes, opening down or up within the canvas, choosing by click and key, cancelling.
#include "gui/guiTestSupport.h"

#include "console/objects/simBase.h"
#include "gui/controls/guiPopUpMenuCtrl.h"
#include "support/printedLines.h"

namespace
{
   const char* const MenuScreen = R"(
      new GuiControlProfile(GuiPopUpMenuProfile) { modal = true; canKeyFocus = true; fontType = "DejaVu Sans"; fontSize = 14; };
      new GuiControlProfile(GuiPopUpBackgroundProfile) { modal = true; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiPopUpMenuCtrl(Menu) { position = "10 10"; extent = "120 20"; command = "$menuCommand++;"; };
         new GuiPopUpMenuCtrl(LowMenu) { position = "10 440"; extent = "120 20"; };
      };
      Canvas.setContent(Screen);
      $menuLog = "";
      $menuCommand = 0;
      function Menu::onSelect(%this, %id, %text) { $menuLog = $menuLog @ "select " @ %id @ " " @ %text @ ";"; }
      function Menu::onCancel(%this) { $menuLog = $menuLog @ "cancel;"; }
      function LowMenu::onSelect(%this, %id, %text) { $menuLog = $menuLog @ "low " @ %id @ ";"; }
      Menu.add("Zebra", 3); Menu.add("apple", 1); Menu.add("~Fig", 2);
      for ($i = 0; $i < 5; $i++) LowMenu.add("entry" @ $i, 100 + $i);
      function menuFirst() { return Menu.getTextById(1); }
   )";
}

class GuiPopUpTest : public GuiTest
{
protected:
   void SetUp() override
   {
      GuiTest::SetUp();
      eval(MenuScreen);
      menu = find<GuiPopUpMenuCtrl>("Menu");
   }
   std::string log()
   {
      const std::string text = eval("return $menuLog;");
      eval("$menuLog = \"\";");
      return text;
   }
   /// Runs the deferred deletions of a closed list.
   void advanceSim() { Sim::advanceToTime(Sim::getCurrentTime() + 1); }
   GuiPopUpMenuCtrl* menu = nullptr;
};

TEST_F(GuiPopUpTest, EntriesAndSelection)
{
   EXPECT_EQ(
      eval("return Menu.size() SPC Menu.getSelected() SPC Menu.findText(\"apple\") SPC Menu.findText(\"APPLE\");"),
      "3 0 1 -1");
   EXPECT_EQ(menu->getEntry(2).ascii, U16('F'));
   EXPECT_EQ(menu->getEntry(0).ascii, 0);
   eval("Menu.sort();");
   EXPECT_EQ(eval("return Menu.getTextById(1) SPC menuFirst();"), "apple apple");
   // From no selection, down selects the first entry; up from the second the first again.
   menu->setFirstResponder();
   typeKey(KEY_DOWN);
   typeKey(KEY_DOWN);
   EXPECT_EQ(eval("return Menu.getSelected() SPC Menu.getText();"), "3 Zebra");
   typeKey(KEY_UP);
   EXPECT_EQ(eval("return Menu.getSelected();"), "1");
   log();
   // An unknown id cancels and runs the Command.
   eval("Menu.setSelected(77);");
   EXPECT_EQ(log(), "cancel;");
   EXPECT_EQ(eval("return $menuCommand SPC Menu.getText() @ \"|\";"), "1 |");

   // Schemes colour entries; id 0 is never added.
   eval("Menu.addScheme(0, \"1 1 1\", \"2 2 2\", \"3 3 3\"); Menu.addScheme(5, \"10 20 30\", \"40 50 60\", \"70 80 "
        "90\");");
   eval("Menu.add(\"coloured\", 9, 5);");
   ColorI color;
   ASSERT_TRUE(menu->getEntryColor(color, 9, false, true));
   EXPECT_EQ(color, ColorI(40, 50, 60, 255));
   EXPECT_FALSE(menu->getEntryColor(color, 99, false, false));
}

TEST_F(GuiPopUpTest, OpensDownChoosesAndCancels)
{
   click(20, 20);
   ASSERT_TRUE(menu->isOpen());
   GuiPopUpTextListCtrl* list = menu->getTextList();
   ASSERT_NE(list, nullptr);
   // The list opens below the control.
   const Point2I listTop = list->localToGlobalCoord(Point2I(0, 0));
   EXPECT_GE(listTop.y, 30);
   // Clicking the second row chooses it; the list closes and its controls go.
   const S32 row = list->getCellSize().y;
   click(listTop.x + 5, listTop.y + row + row / 2);
   EXPECT_FALSE(menu->isOpen());
   EXPECT_EQ(log(), "select 1 apple;");
   EXPECT_EQ(eval("return Menu.getText() SPC $menuCommand;"), "apple 1");
   advanceSim();

   // Escape in the open list cancels, then runs the Command.
   menu->setFirstResponder();
   typeKey(KEY_RETURN);
   ASSERT_TRUE(menu->isOpen());
   typeKey(KEY_ESCAPE);
   EXPECT_FALSE(menu->isOpen());
   EXPECT_EQ(log(), "cancel;");
   EXPECT_EQ(eval("return $menuCommand;"), "2");
   advanceSim();

   // A click outside the list cancels too; a second opening while open is refused.
   eval("Menu.forceOnAction(); Menu.forceOnAction();");
   click(600, 400);
   EXPECT_FALSE(menu->isOpen());
   EXPECT_EQ(log(), "cancel;");
   advanceSim();

   // An inactive pop-up does not open by key, but a left press opens it all the same.
   eval("Menu.setActive(false);");
   menu->setFirstResponder();
   typeKey(KEY_RETURN);
   EXPECT_FALSE(menu->isOpen());
   click(20, 20);
   EXPECT_TRUE(menu->isOpen());
   click(600, 400);
   EXPECT_FALSE(menu->isOpen());
   EXPECT_EQ(log(), "cancel;");
}

TEST_F(GuiPopUpTest, NearTheBottomTheListOpensUpwardsReversed)
{
   GuiPopUpMenuCtrl* low = find<GuiPopUpMenuCtrl>("LowMenu");
   eval("LowMenu.forceOnAction();");
   ASSERT_TRUE(low->isOpen());
   GuiPopUpTextListCtrl* list = low->getTextList();
   const Point2I listTop = list->localToGlobalCoord(Point2I(0, 0));
   EXPECT_LT(listTop.y, 440);
   // The top row is the last entry.
   EXPECT_EQ(list->getEntry(0).id, 104u);
   click(listTop.x + 5, listTop.y + 2);
   EXPECT_EQ(log(), "low 104;");
   EXPECT_EQ(eval("return LowMenu.getSelected();"), "104");
   advanceSim();

   // Opened again it still runs upwards; the selected entry is marked in its reversed row.
   eval("LowMenu.forceOnAction();");
   EXPECT_EQ(low->getTextList()->getSelectedCell().y, 0);
   eval("LowMenu.forceClose();");
   advanceSim();
}

TEST_F(GuiPopUpTest, EnumContentAndReplaceText)
{
   PrintedLines printed;
   eval("Menu.setEnumContent(NoSuchClass, x);");
   EXPECT_TRUE(printed.contains("failed to locate class rep for 'NoSuchClass'"));
   eval("Menu.setEnumContent(GuiControl, noSuchField);");
   EXPECT_TRUE(printed.contains("failed to locate field 'noSuchField' for class 'GuiControl'"));
   eval("Menu.setEnumContent(GuiControl, visible);");
   EXPECT_TRUE(printed.containsText("' is not an enumeration for class 'GuiControl'"));
   eval("Menu.clear(); Menu.setEnumContent(GuiControl, horizSizing);");
   EXPECT_GE(menu->getNumEntries(), 5);
   EXPECT_EQ(eval("return Menu.getTextById(0);"), "right");

   // replaceText reads its argument as an integer: "true" is 0, so a choice leaves the text alone.
   const auto choose = [&](S32 row)
   {
      eval("Menu.forceOnAction();");
      menu->getTextList()->setSelectedCell(Point2I(0, row));
      eval("Menu.forceClose();");
      advanceSim();
   };
   eval("Menu.setText(\"Before\"); Menu.replaceText(\"true\");");
   choose(1);
   EXPECT_EQ(eval("return Menu.getText();"), "Before");
   EXPECT_EQ(eval("return Menu.getSelected();"), std::to_string(menu->getEntry(1).id));
   // Any non-zero integer turns it on.
   eval("Menu.replaceText(2);");
   choose(2);
   EXPECT_EQ(eval("return Menu.getText();"), menu->getEntry(2).text);
}
