// The object creator's tree driven by script: groups found again by name without case, items only
// under groups, file-name matching, parents; clicks left of a row's indent do nothing, on its box
// toggle the group, and select the row.
#include <gtest/gtest.h>

#include <string>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "editor/creatorTree.h"
#include "dgl/pixelTestSupport.h"
#include "gui/core/guiControlProfile.h"
#include "support/capturedOutput.h"
#include "support/testFonts.h"

namespace creatorTreeTest
{
   class CreatorTreeTest : public ::testing::Test
   {
   protected:
      CapturedOutput output;
      CreatorTree* tree = nullptr;

      void SetUp() override
      {
         Sim::init();
         tree = new CreatorTree;
         ASSERT_TRUE(tree->registerObjectWithName("Creator"));
      }
      void TearDown() override
      {
         tree->deleteObject();
         Sim::shutdown();
      }
      std::string eval(const std::string& text) { return Con::evaluate(text.c_str(), false, "test/creator.cs"); }
   };

   TEST_F(CreatorTreeTest, ScriptMethods)
   {
      const std::string shapes = eval("return Creator.addGroup(0, \"Shapes\", \"\");");
      EXPECT_EQ(eval("return Creator.addGroup(0, \"SHAPES\", \"ignored\");"), shapes);
      EXPECT_EQ(eval("return Creator.addGroup(0, \"shapes\");"), shapes);
      const std::string crate = eval("return Creator.addItem(" + shapes + ", \"Crate\", \"new StaticShape();\");");
      EXPECT_NE(crate, "-1");
      EXPECT_EQ(eval("return Creator.addItem(" + crate + ", \"Inner\", \"x\");"), "-1");
      EXPECT_EQ(eval("return Creator.addGroup(" + crate + ", \"Inner\", \"\");"), "-1");
      EXPECT_EQ(eval("return Creator.addItem(99, \"Lost\", \"x\");"), "-1");
      EXPECT_EQ(eval("return Creator.getName(" + crate + ");"), "Crate");
      EXPECT_EQ(eval("return Creator.getValue(" + crate + ");"), "new StaticShape();");
      EXPECT_EQ(eval("return Creator.getValue(99);"), "");
      EXPECT_EQ(eval("return Creator.isGroup(" + shapes + ") SPC Creator.isGroup(" + crate + ");"), "1 0");
      EXPECT_EQ(eval("return Creator.getParent(" + crate + ");"), shapes);
      EXPECT_EQ(eval("return Creator.getParent(0) SPC Creator.getParent(42);"), "-1 -1");
      EXPECT_EQ(eval("return Creator.getSelected();"), "-1");

      const struct
      {
         const char* world;
         const char* type;
         const char* file;
         const char* match;
      } names[] = {
         { "summer", "terrain", "Sterrain_a", "1" }, { "summer", "terrain", "sTERRAINx", "1" },
         { "summer", "terrain", "Sterrai", "0" },    { "summer", "terrain", "Sterrain", "1" },
         { "winter", "terrain", "Sterrain_a", "0" }, { "summer", "terrain", "Stree___x", "0" },
      };
      for (const auto& n : names)
         EXPECT_EQ(eval(std::string("return Creator.fileNameMatch(\"") + n.world + "\", \"" + n.type + "\", \"" +
                        n.file + "\");"),
                   n.match)
            << n.file;

      eval("Creator.clear();");
      EXPECT_EQ(eval("return Creator.getName(" + shapes + ");"), "");
      EXPECT_EQ(eval("return Creator.addGroup(0, \"Again\", \"\");"), "1");
   }

   /// The rows get their width from the profile's font, so the clicks need one.
   class CreatorTreePixelTest : public PixelTest
   {
   protected:
      CreatorTree* tree = nullptr;
      GuiControlProfile* profile = nullptr;

      void SetUp() override
      {
         useTestFonts();
         PixelTest::SetUp();
         Sim::init();
         Con::evaluate("new GuiControlProfile(TreeProfile) { fontType = \"DejaVu Sans\"; fontSize = 12; };", false,
                       "test/creator.cs");
         profile = dynamic_cast<GuiControlProfile*>(Sim::findObject("TreeProfile"));
         ASSERT_NE(profile, nullptr);
         profile->incRefCount();
         ASSERT_TRUE(bool(profile->mFont));
         tree = new CreatorTree;
         ASSERT_TRUE(tree->registerObject());
         tree->setControlProfile(profile);
      }
      void TearDown() override
      {
         if (tree)
            tree->deleteObject();
         if (profile)
            profile->decRefCount();
         Sim::shutdown();
         gResourceManager->purgeAll(); // the fonts go before the font library shuts down
         PixelTest::TearDown();
      }

      GuiEvent clickAt(S32 x, S32 row, U8 clicks = 1)
      {
         GuiEvent event;
         event.mousePoint.set(x, row * tree->getCellSize().y + 2);
         event.mouseClickCount = clicks;
         return event;
      }
   };

   TEST_F(CreatorTreePixelTest, ClicksToggleOnTheBoxAndSelectTheRow)
   {
      const S32 shapes = tree->addGroup(0, "Shapes");
      const S32 inner = tree->addGroup(shapes, "Inner");
      tree->addItem(inner, "Crate", "new StaticShape();");
      // Groups start collapsed: only "Shapes" shows.
      ASSERT_EQ(tree->getVisibleNodes().size(), 1u);

      tree->onMouseDown(clickAt(4, 0));
      EXPECT_EQ(tree->getVisibleNodes().size(), 2u) << "the box opens the group";
      EXPECT_EQ(tree->getRoot()->getSelected(), shapes);
      // "Inner" is one level in: a click left of its indent does nothing.
      tree->onMouseDown(clickAt(5, 1));
      EXPECT_EQ(tree->getVisibleNodes().size(), 2u);
      EXPECT_EQ(tree->getRoot()->getSelected(), shapes);
      // Right of the box selects the row; a double click there opens it.
      tree->onMouseDown(clickAt(40, 1));
      EXPECT_EQ(tree->getRoot()->getSelected(), inner);
      tree->onMouseDown(clickAt(40, 1, 2));
      EXPECT_EQ(tree->getVisibleNodes().size(), 3u);
      // Closing the outer group closes the inner one too.
      tree->onMouseDown(clickAt(4, 0));
      EXPECT_EQ(tree->getVisibleNodes().size(), 1u);
      EXPECT_FALSE(tree->findNode(inner)->isExpanded());
   }
}
