// The text list and the cell grid under it: rows, ids, selection callbacks, sorting, finding and keys.
#include "gui/guiTestSupport.h"

#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiTextListCtrl.h"

namespace
{
   const char* const ListScreen = R"(
      new GuiControlProfile(GuiTextListProfile) { modal = true; canKeyFocus = true; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiTextListCtrl(List) { position = "10 10"; extent = "200 100"; };
      };
      Canvas.setContent(Screen);
      $selected = "";
      function List::onSelect(%this, %id, %text) { $selected = $selected @ %id @ ":" @ %text @ ";"; }
      function List::onDeleteKey(%this, %id) { $deleted = %id; }
   )";
}

class GuiTextListTest : public GuiTest
{
protected:
   void SetUp() override
   {
      GuiTest::SetUp();
      eval(ListScreen);
      eval("$alt = \"\"; $deleted = \"\";");
      list = find<GuiTextListCtrl>("List");
      ASSERT_NE(list, nullptr);
   }
   void fill()
   {
      eval("List.addRow(10, \"apple\\t3\"); List.addRow(20, \"Cherry\\t20\"); List.addRow(30, \"banana\\t100\");");
   }
   GuiTextListCtrl* list = nullptr;
};

TEST_F(GuiTextListTest, RowsAndIds)
{
   EXPECT_EQ(eval("return List.addRow(5, \"first\");"), "0");
   EXPECT_EQ(eval("return List.addRow(6, \"second\");"), "1");
   // An index past the end appends; one inside inserts there; both return the old count.
   EXPECT_EQ(eval("return List.addRow(7, \"last\", 99);"), "2");
   EXPECT_EQ(eval("return List.addRow(8, \"middle\", 1);"), "3");
   EXPECT_EQ(eval("return List.getRowText(1) @ \"|\" @ List.getRowText(3);"), "middle|last");
   EXPECT_EQ(eval("return List.rowCount();"), "4");
   // The grid follows the entries: one column, a row each, cells as high as the font + 2.
   EXPECT_EQ(list->getSize(), Point2I(1, 4));
   EXPECT_EQ(list->getExtent().y, 4 * list->getCellSize().y);

   // Duplicate ids: lookups find the first.
   eval("List.addRow(6, \"again\");");
   EXPECT_EQ(eval("return List.getRowNumById(6);"), "2");
   EXPECT_EQ(eval("return List.getRowTextById(6);"), "second");
   EXPECT_EQ(eval("return List.getRowTextById(999) @ \"|\" @ List.getRowText(99) @ \"|\" @ List.getRowId(-1);"),
             "||-1");

   // setRowById replaces the first row of the id, or appends a new one.
   eval("List.setRowById(5, \"renamed\"); List.setRowById(42, \"new\");");
   EXPECT_EQ(eval("return List.getRowText(0) @ \"|\" @ List.getRowText(List.rowCount() - 1);"), "renamed|new");
}

TEST_F(GuiTextListTest, SelectionCallsBackAndRemovingClears)
{
   fill();
   eval("List.command = \"$cmd = $ThisControl;\";");
   eval("List.setSelectedById(20);");
   EXPECT_EQ(eval("return $selected;"), "20:Cherry\t20;");
   EXPECT_EQ(eval("return $cmd;"), idOf(list));
   EXPECT_EQ(eval("return List.getSelectedId() @ \"|\" @ List.getSelectedRow() @ \"|\" @ List.getValue();"),
             "20|1|Cherry\t20");
   // Selecting the same row again still calls back.
   eval("$selected = \"\"; List.setSelectedRow(1);");
   EXPECT_EQ(eval("return $selected;"), "20:Cherry\t20;");

   // Removing any row clears the selection, also another row than the selected one.
   eval("$selected = \"\"; List.removeRowById(30);");
   EXPECT_EQ(eval("return List.getSelectedRow() @ \"|\" @ List.getSelectedId();"), "-1|-1");
   EXPECT_EQ(eval("return $selected;"), "");

   // A row outside clears without a callback; setValue selects by whole text, any case.
   eval("List.setValue(\"APPLE\\t3\");");
   EXPECT_EQ(eval("return List.getSelectedId();"), "10");
   eval("$selected = \"\"; List.setSelectedRow(7);");
   EXPECT_EQ(eval("return List.getSelectedRow() @ \"|\" @ $selected;"), "-1|");

   // Deactivating the selected row clears the selection; the flag is looked up by id.
   eval("List.setSelectedById(20); List.setRowActive(20, false);");
   EXPECT_EQ(
      eval(
         "return List.getSelectedRow() @ \"|\" @ List.isRowActive(20) @ List.isRowActive(10) @ List.isRowActive(77);"),
      "-1|010");
}

TEST_F(GuiTextListTest, SortingAndFinding)
{
   fill();
   eval("List.addRow(40, \"plain\");");
   eval("List.sort(0);");
   EXPECT_EQ(eval("return List.getRowId(0) SPC List.getRowId(1) SPC List.getRowId(2) SPC List.getRowId(3);"),
             "10 30 20 40");
   eval("List.sort(0, false);");
   EXPECT_EQ(eval("return List.getRowId(0) SPC List.getRowId(3);"), "40 10");
   // Column 1: a row without a tab has the empty key and comes first when increasing.
   eval("List.sort(1, true);");
   EXPECT_EQ(eval("return List.getRowId(0);"), "40");
   // Numerically: 3 < 20 < 100, a missing number counts as 0.
   eval("List.sortNumerical(1);");
   EXPECT_EQ(eval("return List.getRowId(0) SPC List.getRowId(1) SPC List.getRowId(2) SPC List.getRowId(3);"),
             "40 10 20 30");
   eval("List.sortNumerical(1, false);");
   EXPECT_EQ(eval("return List.getRowId(0);"), "30");

   EXPECT_EQ(eval("return List.findTextIndex(\"PLAIN\");"), eval("return List.getRowNumById(40);"));
   EXPECT_EQ(eval("return List.findTextIndex(\"apple\");"), "-1");
   eval("List.clear();");
   EXPECT_EQ(eval("return List.rowCount();"), "0");
}

TEST_F(GuiTextListTest, KeysMoveTheRowWithoutCallbacks)
{
   fill();
   list->setFirstResponder();
   eval("List.altCommand = \"$alt = 1;\";");
   // With nothing selected, down moves the row from -1 to 0; no callback follows.
   typeKey(KEY_DOWN);
   typeKey(KEY_DOWN);
   EXPECT_EQ(list->getSelectedCell().y, 1);
   EXPECT_EQ(eval("return $selected;"), "");
   typeKey(KEY_END);
   EXPECT_EQ(list->getSelectedCell().y, 2);
   typeKey(KEY_DOWN);
   EXPECT_EQ(list->getSelectedCell().y, 2);
   typeKey(KEY_HOME);
   typeKey(KEY_UP);
   EXPECT_EQ(list->getSelectedCell().y, 0);
   typeKey(KEY_DELETE);
   EXPECT_EQ(eval("return $deleted;"), "10");
   typeKey(KEY_RETURN);
   EXPECT_EQ(eval("return $alt;"), "1");

   // Clicking a row selects it through the grid and calls back.
   const Point2I cell = list->getCellSize();
   click(10 + 5, 10 + cell.y * 2 + cell.y / 2);
   EXPECT_EQ(eval("return $selected;"), "30:banana\t100;");
   EXPECT_EQ(list->getSelectedCell(), Point2I(0, 2));
   // A click below the last row leaves the selection.
   click(15, 10 + cell.y * 3 + 2);
   EXPECT_EQ(list->getSelectedCell(), Point2I(0, 2));
}

TEST_F(GuiTest, ArrayGridKeysAndClicks)
{
   eval(R"(
      new GuiControlProfile(GuiArrayProfile) { modal = true; canKeyFocus = true; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiArrayCtrl(Grid) { position = "0 0"; };
      };
      Canvas.setContent(Screen);
      function Grid::onSelect(%this, %c, %r) { $cell = %c SPC %r; }
      function Grid::onRightMouseDown(%this, %c, %r, %p) { $right = %c SPC %r SPC %p; }
   )");
   GuiArrayCtrl* grid = find<GuiArrayCtrl>("Grid");
   grid->setSize(Point2I(3, 4));
   EXPECT_EQ(grid->getExtent(), Point2I(240, 120));
   grid->setFirstResponder();

   // Nothing selected: an arrow selects (0, 0).
   typeKey(KEY_RIGHT);
   EXPECT_EQ(eval("return $cell;"), "0 0");
   typeKey(KEY_RIGHT);
   typeKey(KEY_RIGHT);
   typeKey(KEY_RIGHT);
   EXPECT_EQ(grid->getSelectedCell(), Point2I(2, 0));
   // End and home select column 0.
   typeKey(KEY_END);
   EXPECT_EQ(grid->getSelectedCell(), Point2I(0, 3));
   typeKey(KEY_HOME);
   EXPECT_EQ(grid->getSelectedCell(), Point2I(0, 0));

   // A double click on the selected cell runs the AltCommand.
   eval("Grid.altCommand = \"$gridAlt = $gridAlt + 1;\";");
   click(85, 35);
   EXPECT_EQ(grid->getSelectedCell(), Point2I(1, 1));
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
   EXPECT_EQ(eval("return $gridAlt;"), "1");

   moveMouse(170, 100);
   send(mouseButtonEvent(KEY_BUTTON1, InputActionMake));
   send(mouseButtonEvent(KEY_BUTTON1, InputActionBreak));
   EXPECT_EQ(eval("return $right;"), "2 3 170 100");
   EXPECT_EQ(grid->getMouseOverCell(), Point2I(2, 3));

   // Selecting outside the grid clears without a callback.
   eval("$cell = \"\";");
   EXPECT_FALSE(grid->selectCell(Point2I(5, 5)));
   EXPECT_EQ(grid->getSelectedCell(), Point2I(-1, -1));
   EXPECT_EQ(eval("return $cell;"), "");
}

TEST_F(GuiTest, TextListInAScrollControl)
{
   eval(R"(
      new GuiControlProfile(GuiTextListProfile) { modal = true; canKeyFocus = true; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiScrollCtrl(Scroller) { position = "0 0"; extent = "150 100"; hScrollBar = "alwaysOff"; vScrollBar = "alwaysOn";
            new GuiTextListCtrl(Inner) { columns = "0 60"; };
         };
      };
      Canvas.setContent(Screen);
      for ($i = 0; $i < 30; $i++) Inner.addRow($i, "row " @ $i @ "\tvery long second column text that is wider than the view");
   )");
   GuiTextListCtrl* list = find<GuiTextListCtrl>("Inner");
   GuiScrollCtrl* scroll = find<GuiScrollCtrl>("Scroller");
   // The row is exactly as wide as the view, however long the text.
   EXPECT_EQ(list->getCellSize().x, scroll->getChildRect().extent.x);
   // Selecting a row below the view scrolls it into view.
   eval("Inner.setSelectedRow(25);");
   const S32 rowTop = list->getPosition().y + 25 * list->getCellSize().y;
   EXPECT_GE(rowTop, scroll->getChildRect().point.y);
   EXPECT_LE(rowTop + list->getCellSize().y, scroll->getChildRect().point.y + scroll->getChildRect().extent.y);
   // Home scrolls back to the top.
   list->setFirstResponder();
   typeKey(KEY_HOME);
   EXPECT_EQ(list->getSelectedCell().y, 0);
   EXPECT_EQ(list->getPosition().y, scroll->getChildRect().point.y);
}
