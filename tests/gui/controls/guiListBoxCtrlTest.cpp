// The list box and the directory file list: items, selection rules and callbacks, colours, clicks, listings kept in the game tree.
#include "gui/guiTestSupport.h"

#include <filesystem>
#include <fstream>

#include "gui/controls/guiListBoxCtrl.h"
#include "platform/platformFile.h"
#include "support/printedLines.h"

namespace
{
   const char* const ListBoxScreen = R"(
      new GuiControlProfile(GuiListBoxProfile) { modal = true; fillColor = "0 0 255 255"; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiListBoxCtrl(Box) { position = "0 0"; extent = "200 100"; };
      };
      Canvas.setContent(Screen);
      $log = "";
      function Box::onSelect(%this, %i, %t) { $log = $log @ "sel" @ %i @ %t @ " "; }
      function Box::onUnSelect(%this, %i, %t) { $log = $log @ "unsel" @ %i @ %t @ " "; }
      function Box::onDoubleClick(%this) { $log = $log @ "double "; }
   )";
}

class GuiListBoxTest : public GuiTest
{
protected:
   void SetUp() override
   {
      GuiTest::SetUp();
      eval(ListBoxScreen);
      box = find<GuiListBoxCtrl>("Box");
      ASSERT_NE(box, nullptr);
   }
   std::string log()
   {
      std::string text = eval("return $log;");
      eval("$log = \"\";");
      return text;
   }
   void fill(int n)
   {
      for (int i = 0; i < n; i++)
         box->addItem(("item" + std::to_string(i)).c_str());
   }
   GuiListBoxCtrl* box = nullptr;
};

TEST_F(GuiListBoxTest, ItemsAndWarnings)
{
   PrintedLines printed;
   fill(3);
   eval("Box.insertItem(\"front\", 0); Box.insertItem(\"end\", 99);");
   EXPECT_EQ(eval("return Box.getItemCount() SPC Box.getItemText(0) SPC Box.getItemText(4);"), "5 front end");
   // The box is as high as its rows and as wide as the widest text + 6.
   EXPECT_EQ(box->getExtent().y, 5 * (box->getControlProfile()->mFont->getHeight() + 2));

   EXPECT_EQ(eval("return Box.getItemText(5);"), "");
   EXPECT_TRUE(printed.contains("GuiListBoxCtrl::getItemText - index out of range!"));
   eval("Box.deleteItem(-1);");
   EXPECT_TRUE(printed.contains("GuiListBoxCtrl::deleteItem - index out of range!"));
   EXPECT_EQ(eval("return Box.findItemText(\"\");"), "-1");
   EXPECT_TRUE(printed.contains("GuiListBoxCtrl::findItemText - No Text Specified!"));
   EXPECT_EQ(eval("return Box.findItemText(\"ITEM1\") SPC Box.findItemText(\"ITEM1\", true);"), "2 -1");

   // A two-word colour adds nothing; three words add a swatch.
   eval("Box.addItem(\"bad\", \"1 0\");");
   EXPECT_TRUE(printed.contains("GuiListBoxCtrl::addItem() - Invalid number of parameters for the color!"));
   EXPECT_EQ(box->getItemCount(), 5);
   eval("Box.addItem(\"red\", \"1 0 0\");");
   EXPECT_EQ(box->getItemCount(), 6);
   // Any three words are a colour, each read as a float (a word that is no number reads as 0).
   eval("Box.addItem(\"words\", \"x\\t0.5\\n1\");");
   ASSERT_EQ(box->getItemCount(), 7);
   EXPECT_EQ(eval("return Box.getItemText(6);"), "words");
   eval("Box.deleteItem(6);");
   EXPECT_EQ(box->addItemWithColor("none", ColorF(-1, -1, -1, 1)), -1);
   EXPECT_TRUE(printed.contains("GuiListBoxCtrl::insertItem - cannot add NULL color"));
   EXPECT_EQ(box->insertItem(0, nullptr), -1);
}

TEST_F(GuiListBoxTest, SelectionRules)
{
   fill(10);
   eval("Box.setCurSelRange(3);");
   EXPECT_EQ(eval("return Box.getSelCount() SPC Box.getSelectedItem();"), "7 3");
   log();
   eval("Box.setCurSel(-1);");
   EXPECT_EQ(eval("return Box.getSelectedItems();"), "-1");
   EXPECT_EQ(log(), "");

   eval("Box.setSelected(7); Box.setSelected(2); Box.setSelected(5);");
   EXPECT_EQ(eval("return Box.getSelectedItems();"), "2 5 7 ");
   EXPECT_EQ(log(), "sel7item7 sel2item2 sel5item5 ");
   // Selecting an already selected item with multiple selections calls nothing.
   eval("Box.setSelected(5);");
   EXPECT_EQ(log(), "");
   eval("Box.setSelected(5, false);");
   EXPECT_EQ(log(), "unsel5item5 ");
   // Deleting a selected item calls nothing and leaves the others selected.
   eval("Box.deleteItem(2);");
   EXPECT_EQ(log(), "");
   EXPECT_EQ(eval("return Box.getSelectedItems();"), "6");

   // Single selection: selecting the selected item again calls nothing.
   eval("Box.setMultipleSelection(false); Box.setCurSel(1);");
   EXPECT_EQ(eval("return Box.getSelectedItems();"), "1");
   log();
   eval("Box.setCurSel(1);");
   EXPECT_EQ(log(), "");
   eval("Box.clearItems(); Box.setCurSelRange(0, 5);");
   EXPECT_EQ(eval("return Box.getSelCount();"), "0");
}

TEST_F(GuiListBoxTest, ClicksWithModifiers)
{
   fill(6);
   const S32 row = box->getControlProfile()->mFont->getHeight() + 2;
   auto clickRow = [&](S32 index, U8 modifier)
   {
      moveMouse(20, index * row + row / 2);
      InputEvent down = mouseButtonEvent(KEY_BUTTON0, InputActionMake);
      down.modifier = modifier;
      send(down);
      send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
      GuiTestClock::virtualMs += 1000;
   };
   clickRow(1, 0);
   clickRow(4, ModLeftShift);
   EXPECT_EQ(eval("return Box.getSelectedItems();"), "1 2 3 4 ");
   log();
   // Ctrl on a selected row removes it and keeps the last clicked item (row 4).
   clickRow(2, ModLeftCtrl);
   EXPECT_EQ(log(), "unsel2item2 ");
   EXPECT_EQ(eval("return Box.getSelectedItems();"), "1 3 4 ");
   // A plain click on another row replaces the selection.
   clickRow(5, 0);
   EXPECT_EQ(eval("return Box.getSelectedItems();"), "5");
   // Deleting the last clicked row forgets it: Shift then adds only the clicked row.
   eval("Box.deleteItem(5); Box.clearSelection();");
   clickRow(1, ModLeftShift);
   EXPECT_EQ(eval("return Box.getSelectedItems();"), "1");

   // Single selection: a double click on the selected row calls onDoubleClick, then the AltCommand.
   eval("Box.setMultipleSelection(false); Box.altCommand = \"$log = $log @ \\\"alt \\\";\";");
   log();
   moveMouse(20, 3 * row + 2);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
   EXPECT_EQ(log(), "sel3item3 double alt ");
}

class GuiFileListTest : public GuiTest
{
protected:
   void SetUp() override
   {
      GuiTest::SetUp();
      root = std::filesystem::path(Platform::getWorkingDirectory()) / "fileListTree";
      std::filesystem::remove_all(root);
      std::filesystem::create_directories(root / "art" / "sub");
      for (const char* name : { "a.png", "b.PNG", "c.cs", "art/d.png" })
         std::ofstream(root / name) << "x";
      eval(R"(
         new GuiControlProfile(GuiDirectoryFileListProfile) { modal = true; };
         new GuiControl(Screen) { extent = "640 480"; new GuiDirectoryFileListCtrl(Files); };
         Canvas.setContent(Screen);
         function fileItems() {
            %t = "";
            for (%i = 0; %i < Files.getItemCount(); %i++) %t = %t @ Files.getItemText(%i) @ " ";
            return %t;
         }
      )");
   }
   void TearDown() override
   {
      GuiTest::TearDown();
      std::filesystem::remove_all(root);
   }
   std::string items() { return eval("return fileItems();"); }
   std::filesystem::path root;
};

TEST_F(GuiFileListTest, ListsMatchingFilesOfOneDirectory)
{
   EXPECT_EQ(eval("return Files.setPath(\"fileListTree\", \"*.png\");"), "1");
   std::string listed = items();
   EXPECT_NE(listed.find("a.png "), std::string::npos);
   EXPECT_NE(listed.find("b.PNG "), std::string::npos);
   EXPECT_EQ(listed.find("c.cs"), std::string::npos);
   EXPECT_EQ(listed.find("d.png"), std::string::npos);

   eval("Files.setFilter(\"*.cs *.txt\");");
   EXPECT_EQ(items(), "c.cs ");
   // Without a filter argument the filter stays.
   EXPECT_EQ(eval("return Files.setPath(\"fileListTree/art/\");"), "1");
   EXPECT_EQ(items(), "");
   eval("Files.setFilter(\"*.*\"); Files.setCurSel(0);");
   EXPECT_EQ(items(), "d.png ");
   EXPECT_EQ(eval("return Files.getSelectedFile() @ \"|\" @ Files.getSelectedFiles();"), "d.png|d.png");

   // No directory: false and the old list stays.
   EXPECT_EQ(eval("return Files.setPath(\"fileListTree/missing\");"), "0");
   EXPECT_EQ(items(), "d.png ");
}

TEST_F(GuiFileListTest, PathsStayInsideTheGameTree)
{
   PrintedLines printed;
   ASSERT_EQ(eval("return Files.setPath(\"fileListTree\");"), "1");
   for (const char* path : { "..", "fileListTree/../..", "../../..", "/../etc" })
   {
      EXPECT_EQ(eval(std::string("return Files.setPath(\"") + path + "\");"), "0") << path;
      EXPECT_NE(items().find("c.cs"), std::string::npos) << path;
   }
   // They fail as a path that names no directory does: false, nothing printed.
   EXPECT_TRUE(printed.texts(Con::Error).empty());
   EXPECT_TRUE(printed.texts(Con::Warning).empty());
}
