// The creator tree: ids in creation order, groups found again without regard to case, items refused
// under items, parents, file-name matching, clicks on the expand box and left of the indent, one
// selection after any click, and its rows read back from Mesa.
#include <gtest/gtest.h>

#include <string>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "dgl/pixelTestSupport.h"
#include "editor/creatorTree.h"
#include "gui/core/guiControlProfile.h"
#include "support/testFonts.h"

namespace creatorTreeTest
{
   std::string eval(const std::string& script)
   {
      const char* result = Con::evaluate(script.c_str(), false, "test/creatorTree.cs");
      return result ? result : "";
   }

   /// Takes its profile's font without waking on a canvas, so that rows have their widths.
   class FontTree : public CreatorTree
   {
   public:
      void useProfileFont()
      {
         mProfile->incRefCount();
         mFont = mProfile->mFont;
         mProfile->decRefCount();
      }
   };

   /// A tree named "Tree" with Shapes { Crate, Rock }, Lights { Sun } and an empty group Markers.
   CreatorTree* makeTree()
   {
      eval("new GuiControlProfile(TreeProfile) { fontColor = \"0 0 0 255\"; fontColorHL = \"255 255 255 255\";"
           " fillColor = \"255 255 0 255\";"
           " fontType = \"DejaVu Sans\"; fontSize = 12; };");
      FontTree* tree = new FontTree;
      tree->setControlProfile(dynamic_cast<GuiControlProfile*>(Sim::findObject("TreeProfile")));
      tree->useProfileFont();
      if (!tree->registerObjectWithName("Tree"))
         return nullptr;
      eval("$shapes = Tree.addGroup(0, \"Shapes\");"
           "Tree.addItem($shapes, \"Crate\", \"new Crate();\");"
           "Tree.addItem($shapes, \"Rock\", \"new Rock();\");"
           "$lights = Tree.addGroup(0, \"Lights\");"
           "Tree.addItem($lights, \"Sun\", \"new Sun();\");"
           "Tree.addGroup(0, \"Markers\");");
      return dynamic_cast<CreatorTree*>(Sim::findObject("Tree"));
   }

   GuiEvent clickAt(S32 x, S32 y, U8 count = 1)
   {
      GuiEvent event;
      event.mousePoint.set(x, y);
      event.mouseClickCount = count;
      return event;
   }

   class CreatorTreeTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         useTestFonts();
         PixelTest::SetUp();
         Sim::init();
         tree = makeTree();
         ASSERT_TRUE(tree);
      }
      void TearDown() override
      {
         Sim::shutdown();
         PixelTest::TearDown();
      }
      CreatorTree* tree = nullptr;
   };

   TEST_F(CreatorTreeTest, GroupsAndItems)
   {
      // Root 0, Shapes 1, Crate 2, Rock 3, Lights 4, Sun 5, Markers 6.
      EXPECT_EQ(eval("return $shapes;"), "1");
      EXPECT_EQ(eval("return $lights;"), "4");
      EXPECT_EQ(eval("return Tree.addGroup(0, \"SHAPES\");"), "1");
      // The group and the name only: a value as a third argument is refused.
      EXPECT_EQ(eval("return Tree.addGroup(0, \"Signs\", \"\");"), "");
      EXPECT_EQ(eval("return Tree.addItem(2, \"Under an item\", \"\");"), "-1");
      EXPECT_EQ(eval("return Tree.addGroup(2, \"Under an item\");"), "-1");
      EXPECT_EQ(eval("return Tree.addItem(99, \"Nowhere\", \"\");"), "-1");
      EXPECT_EQ(eval("return Tree.getParent(0);"), "-1");
      EXPECT_EQ(eval("return Tree.getParent(5);"), "4");
      EXPECT_EQ(eval("return Tree.getParent(42);"), "-1");
      EXPECT_EQ(eval("return Tree.getName(3);"), "Rock");
      EXPECT_EQ(eval("return Tree.getValue(3);"), "new Rock();");
      EXPECT_EQ(eval("return Tree.getValue(1);"), "");
      EXPECT_EQ(eval("return Tree.getName(77);"), "");
      EXPECT_EQ(eval("return Tree.isGroup(6) SPC Tree.isGroup(2) SPC Tree.isGroup(77);"), "1 0 0");
      EXPECT_EQ(eval("return Tree.getSelected();"), "-1");

      // New groups start collapsed: only the root's children are rows.
      tree->rebuild();
      ASSERT_EQ(tree->getVisibleNodes().size(), 3u);
      EXPECT_EQ(tree->getSize(), Point2I(1, 3));

      eval("Tree.clear();");
      EXPECT_EQ(tree->getVisibleNodes().size(), 0u);
      EXPECT_EQ(eval("return Tree.addGroup(0, \"Again\");"), "1");
      // A name interned before in another case keeps the spelling the script gave.
      gStringTable->insert("lower case group");
      EXPECT_EQ(eval("return Tree.getName(Tree.addGroup(0, \"Lower Case Group\"));"), "Lower Case Group");
   }

   TEST_F(CreatorTreeTest, FileNameMatch)
   {
      const struct
      {
         const char* world;
         const char* type;
         const char* file;
         bool match;
      } cases[] = {
         { "snow", "terrain", "Sterrain_a", true },
         { "snow", "terrain", "sTERRAINx", true },
         { "snow", "terrain", "Sterrain", true },
         { "snow", "terrain", "terrain", false },
         { "desert", "terrain", "Sterrainx", false },
         { "snow", "terrain", "Sterrai_x", false },
         { "", "", "x", false },
      };
      for (const auto& c : cases)
      {
         const std::string script =
            std::string("return Tree.fileNameMatch(\"") + c.world + "\", \"" + c.type + "\", \"" + c.file + "\");";
         EXPECT_EQ(eval(script), c.match ? "1" : "0") << c.world << " " << c.type << " " << c.file;
      }
   }

   TEST_F(CreatorTreeTest, ClicksExpandAndSelectOneNode)
   {
      tree->resize(Point2I(0, 0), Point2I(100, 100));
      tree->rebuild();
      const S32 row = CreatorTree::RowHeight;
      // Rows: Shapes, Lights, Markers. The box of Shapes lies within the first tab.
      tree->onMouseDown(clickAt(5, 2));
      ASSERT_EQ(tree->getVisibleNodes().size(), 5u);
      EXPECT_EQ(eval("return Tree.getSelected();"), "1");

      // Rows now: Shapes, Crate, Rock, Lights, Markers. Rock sits one level in: left of its indent
      // nothing happens.
      tree->onMouseDown(clickAt(5, 2 * row + 2));
      EXPECT_EQ(eval("return Tree.getSelected();"), "1");
      tree->onMouseDown(clickAt(40, 2 * row + 2));
      EXPECT_EQ(eval("return Tree.getSelected();"), "3");

      // Clicking the Lights text (past its box) selects it and leaves it collapsed; a double click
      // expands it. Only one node is ever selected.
      tree->onMouseDown(clickAt(40, 3 * row + 2));
      EXPECT_EQ(eval("return Tree.getSelected();"), "4");
      EXPECT_EQ(tree->getVisibleNodes().size(), 5u);
      tree->onMouseDown(clickAt(40, 3 * row + 2, 2));
      EXPECT_EQ(tree->getVisibleNodes().size(), 6u);
      EXPECT_EQ(eval("return Tree.getSelected();"), "4");

      // The box of Shapes collapses it again; the empty Markers group has no box to click.
      tree->onMouseDown(clickAt(5, 2));
      EXPECT_EQ(tree->getVisibleNodes().size(), 4u);
      tree->onMouseDown(clickAt(5, 3 * row + 2));
      EXPECT_EQ(eval("return Tree.getSelected();"), "6");
      EXPECT_EQ(tree->getVisibleNodes().size(), 4u);

      // Outside the rows: nothing.
      tree->onMouseDown(clickAt(5, 50 * row));
      tree->onMouseDown(clickAt(-3, 2));
      EXPECT_EQ(eval("return Tree.getSelected();"), "6");
   }

   TEST_F(CreatorTreeTest, MouseUpRunsTheCommand)
   {
      eval("$picked = \"\"; Tree.command = \"$picked = Tree.getSelected();\";");
      tree->rebuild();
      tree->onMouseDown(clickAt(40, 2));
      tree->onMouseUp(clickAt(40, 2));
      EXPECT_EQ(eval("return $picked;"), "1");
   }

   class CreatorTreePixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         useTestFonts();
         PixelTest::SetUp();
         Sim::init();
      }
      void TearDown() override
      {
         Sim::shutdown();
         PixelTest::TearDown();
      }
   };

   // Without a font only the boxes and connector lines draw: a collapsed group's plus, an expanded
   // group's minus, items with their branch lines and the line of a parent that is not last.
   TEST_F(CreatorTreePixelTest, BoxesAndLines)
   {
      CreatorTree* tree = makeTree();
      ASSERT_TRUE(tree);
      tree->rebuild();
      tree->onMouseDown(clickAt(5, 2));
      tree->onMouseDown(clickAt(5, 3 * CreatorTree::RowHeight + 2));
      ASSERT_EQ(tree->getVisibleNodes().size(), 6u);
      beginFrame(ColorI(255, 255, 255, 255));
      for (U32 row = 0; row < tree->getVisibleNodes().size(); row++)
         tree->onRenderCell(Point2I(4, 2 + S32(row) * CreatorTree::RowHeight), Point2I(0, S32(row)), false, false);
      EXPECT_TRUE(frameMatches("creatorTree"));
   }
}
