// The directory tree over a directory tree made by the test: mod roots, directories on demand, paths kept in the game tree.
#include "gui/guiTestSupport.h"

#include <filesystem>

#include "core/resManager.h"
#include "gui/controls/guiDirectoryTreeCtrl.h"
#include "gui/controls/guiTreeTestSupport.h"
#include "platform/platformFile.h"
#include "support/printedLines.h"

class GuiDirectoryTreeTest : public GuiTest
{
protected:
   void SetUp() override
   {
      GuiTest::SetUp();
      root = std::filesystem::current_path() / "dirTreeGame";
      std::filesystem::remove_all(root);
      for (const char* dir : { "art/shapes/trees", "art/sounds", "scripts" })
         std::filesystem::create_directories(root / dir);
      previousMods = gResourceManager->getModPaths() ? gResourceManager->getModPaths() : "";
      ASSERT_TRUE(gResourceManager->setModPaths("dirTreeGame"));
      ASSERT_TRUE(GuiTreeArt::make("treeArt.png"));
      eval(R"(
         new GuiControlProfile(GuiDirectoryTreeProfile) { modal = true; bitmap = "treeArt"; };
         new GuiControl(Screen) { extent = "640 480";
            new GuiScrollCtrl(DirScroll) { extent = "300 300";
               new GuiDirectoryTreeCtrl(Dirs) { itemHeight = 20; };
            };
         };
         $picked = "";
         function Dirs::onSelectPath(%this, %path) { $picked = %path; }
         Canvas.setContent(Screen);
      )");
      tree = find<GuiDirectoryTreeCtrl>("Dirs");
      ASSERT_TRUE(tree->isAwake());
   }
   void TearDown() override
   {
      if (!previousMods.empty())
         gResourceManager->setModPaths(previousMods.c_str());
      GuiTest::TearDown();
      std::filesystem::remove_all(root);
   }
   S32 itemOf(const char* value)
   {
      for (S32 id = 1; id <= 64; id++)
         if (GuiTreeViewCtrl::TreeItem* item = tree->getItem(id))
            if (item->value == value)
               return id;
      return 0;
   }
   std::filesystem::path root;
   std::string previousMods;
   GuiDirectoryTreeCtrl* tree = nullptr;
};

// "onSelectPath" may empty the tree or delete it: the path selected is kept, and nothing touches the
// items or the tree it freed (the sanitizer build).
TEST_F(GuiDirectoryTreeTest, APathSelectedAsItsCallbackEmptiesOrDeletesTheTree)
{
   eval("function Dirs::onSelectPath(%this, %path) { $picked = %path; %this.clear(); }");
   EXPECT_EQ(eval("return Dirs.setSelectedPath(\"dirTreeGame/scripts\");"), "0");
   EXPECT_EQ(eval("return $picked SPC Dirs.getItemCount();"), "dirTreeGame/scripts 0");
   EXPECT_EQ(eval("return Dirs.getSelectedPath();"), "dirTreeGame/scripts");

   eval("function Dirs::onSelectPath(%this, %path) { $picked = %path; %this.delete(); }");
   EXPECT_EQ(eval("return Dirs.setSelectedPath(\"dirTreeGame/art\");"), "0");
   tree = nullptr;
   EXPECT_EQ(eval("return $picked SPC isObject(Dirs);"), "dirTreeGame/art 0");
}

TEST_F(GuiDirectoryTreeTest, ModRootsAndDirectoriesOnDemand)
{
   // The mod is the root; its direct sub-directories are its children.
   const S32 mod = tree->getFirstRootItem();
   ASSERT_NE(mod, 0);
   EXPECT_EQ(tree->getItem(mod)->text, "dirTreeGame");
   const S32 art = itemOf("dirTreeGame/art");
   ASSERT_NE(art, 0);
   EXPECT_NE(itemOf("dirTreeGame/scripts"), 0);
   // Deeper directories come when their parent opens.
   EXPECT_EQ(itemOf("dirTreeGame/art/shapes"), 0);
   EXPECT_TRUE(tree->getItem(art)->state & GuiTreeViewCtrl::TreeItem::VirtualParent);
   EXPECT_FALSE(tree->getItem(itemOf("dirTreeGame/scripts"))->state & GuiTreeViewCtrl::TreeItem::VirtualParent);
   tree->setItemExpanded(art, true);
   EXPECT_NE(itemOf("dirTreeGame/art/shapes"), 0);
   EXPECT_NE(itemOf("dirTreeGame/art/sounds"), 0);

   // Selecting a path opens the way to it and reports it.
   EXPECT_EQ(eval("return Dirs.setSelectedPath(\"dirTreeGame/art/shapes/trees\");"), "0");
   EXPECT_EQ(eval("return Dirs.getSelectedPath();"), "dirTreeGame/art/shapes/trees");
   EXPECT_EQ(eval("return $picked;"), "dirTreeGame/art/shapes/trees");
}

TEST_F(GuiDirectoryTreeTest, PathsOutsideTheGameTreeAddNothing)
{
   PrintedLines printed;
   const S32 items = tree->getItemCount();
   for (const char* path : { "..", "../..", "/etc", "dirTreeGame/../..", "dirTreeGame/../../tmp" })
   {
      EXPECT_EQ(eval(std::string("return Dirs.setSelectedPath(\"") + path + "\");"), "0") << path;
      EXPECT_EQ(tree->getItemCount(), items) << path;
   }
   // Quietly, as for any path the tree cannot use.
   EXPECT_TRUE(printed.texts(Con::Error).empty());
   // A path that is no directory selects nothing.
   eval("Dirs.setSelectedPath(\"dirTreeGame/missing\");");
   EXPECT_EQ(eval("return Dirs.getSelectedPath();"), "");
}
