// The layout containers: stacking in every direction with padding and fitting, the pane's collapse, the control array's grid.
#include "gui/guiTestSupport.h"

#include "gui/containers/guiStackControl.h"

namespace
{
   GuiControl* control(const char* name)
   {
      return GuiSession::find<GuiControl>(name);
   }
}

TEST_F(GuiTest, StackPlacesVisibleChildrenAndFitsItsSize)
{
   eval(R"(
      new GuiControl(Screen) { extent = "640 480";
         new GuiStackControl(Stack) { position = "10 10"; extent = "100 200"; Padding = 5;
            new GuiControl(A) { extent = "30 20"; };
            new GuiControl(Hidden) { position = "7 7"; extent = "30 50"; visible = false; };
            new GuiControl(B) { extent = "40 30"; };
         };
      };
      Canvas.setContent(Screen);
   )");
   EXPECT_EQ(control("A")->getBounds(), RectI(0, 0, 100, 20));
   EXPECT_EQ(control("B")->getBounds(), RectI(0, 25, 100, 30));
   EXPECT_EQ(control("Hidden")->getPosition(), Point2I(7, 7)) << "an invisible child is not moved";
   EXPECT_EQ(control("Stack")->getExtent(), Point2I(100, 60));
   // A child that grows restacks; removal too; the height never goes under MinExtent.
   control("A")->resize(Point2I(0, 0), Point2I(100, 40));
   EXPECT_EQ(control("B")->getPosition().y, 45);
   eval("Screen.add(A); Screen.add(B);");
   EXPECT_EQ(control("Stack")->getExtent().y, 24);

   // Bottom to top: the first child at the bottom edge.
   eval("Stack.VertStacking = \"Bottom to Top\"; Stack.add(A); Stack.add(B);");
   EXPECT_EQ(control("Stack")->getExtent().y, 80);
   EXPECT_EQ(control("A")->getBounds(), RectI(0, 40, 100, 40));
   EXPECT_EQ(control("B")->getBounds(), RectI(0, 5, 100, 30));
}

TEST_F(GuiTest, StackAcrossAndDynamic)
{
   eval(R"(
      new GuiControl(Screen) { extent = "640 480";
         new GuiStackControl(Stack) { extent = "50 30"; StackingType = "Horizontal"; Padding = 2;
            new GuiControl(A) { extent = "30 10"; };
            new GuiControl(B) { extent = "40 10"; };
         };
      };
      Canvas.setContent(Screen);
   )");
   EXPECT_EQ(control("A")->getBounds(), RectI(0, 0, 30, 30));
   EXPECT_EQ(control("B")->getBounds(), RectI(32, 0, 40, 30));
   EXPECT_EQ(control("Stack")->getExtent(), Point2I(74, 30));
   // Right to left mirrors it from the right edge.
   eval("Stack.HorizStacking = \"Right to Left\"; Stack.updateStack();");
   EXPECT_EQ(control("A")->getPosition(), Point2I(44, 0));
   EXPECT_EQ(control("B")->getPosition(), Point2I(2, 0));
   // Dynamic: a square stack lays out nothing; a tall one stacks down.
   eval("Stack.StackingType = \"Dynamic\"; Stack.HorizStacking = \"Left to Right\"; A.position = \"9 9\";"
        "Stack.resize(0, 0, 80, 80);");
   EXPECT_EQ(control("A")->getPosition(), Point2I(9, 9));
   eval("Stack.resize(0, 0, 80, 120);");
   EXPECT_EQ(control("A")->getPosition(), Point2I(0, 0));
   EXPECT_EQ(control("B")->getPosition(), Point2I(0, 32));
}

TEST_F(GuiTest, PaneCollapsesToItsHeaderAndExpandsAgain)
{
   eval(R"(
      new GuiControlProfile(PaneProfile) { modal = true; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiPaneControl(Pane) { profile = PaneProfile; position = "10 10"; extent = "150 200"; caption = "Things";
            new GuiControl(Content);
         };
         new GuiPaneControl(Empty) { profile = PaneProfile; position = "300 10"; extent = "150 200"; };
      };
      Canvas.setContent(Screen);
   )");
   auto* pane = find<GuiPaneControl>("Pane");
   EXPECT_EQ(pane->getThumbSize(), Point2I(20, 20));
   pane->resize(Point2I(10, 10), Point2I(150, 200));
   EXPECT_EQ(control("Content")->getBounds(), RectI(0, 20, 150, 180));
   // A click on the header collapses; a click below it does nothing.
   click(10 + 50, 10 + 10);
   EXPECT_TRUE(pane->isCollapsed());
   EXPECT_EQ(pane->getExtent(), Point2I(150, 20));
   EXPECT_FALSE(control("Content")->isVisible());
   click(10 + 50, 10 + 10);
   EXPECT_EQ(pane->getExtent(), Point2I(150, 200));
   EXPECT_TRUE(control("Content")->isVisible());
   // Pressed on the header and released off it: nothing.
   moveMouse(60, 20);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   moveMouse(60, 100);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
   EXPECT_FALSE(pane->isCollapsed());

   eval("Pane.setCollapsed(true); Empty.setCollapsed(true);");
   EXPECT_TRUE(pane->isCollapsed());
   EXPECT_FALSE(find<GuiPaneControl>("Empty")->isCollapsed()) << "a pane without children stays";
   eval("Pane.collapsable = false; Pane.setCollapsed(false);");
   EXPECT_TRUE(pane->isCollapsed());
}

TEST_F(GuiTest, ControlArrayLaysAGrid)
{
   eval(R"(
      new GuiControl(Screen) { extent = "640 480";
         new GuiControlArrayControl(Grid) { extent = "300 200"; colCount = 2; colSizes = "100 -1"; colSpacing = 4;
            rowSize = 30; rowSpacing = 2;
            new GuiControl(C0); new GuiControl(C1); new GuiControl(C2); new GuiControl(C3); new GuiControl(C4);
         };
      };
      Canvas.setContent(Screen);
      Grid.resize(0, 0, 300, 200);
   )");
   const RectI expected[] = {
      { 0, 0, 100, 30 }, { 104, 0, 196, 30 }, { 0, 32, 100, 30 }, { 104, 32, 196, 30 }, { 0, 64, 100, 30 }
   };
   for (int i = 0; i < 5; i++)
      EXPECT_EQ(control(("C" + std::to_string(i)).c_str())->getBounds(), expected[i]) << i;
   // Child n sits in column n mod colCount and row n / colCount, also where colSizes has fewer
   // entries than colCount or ends in -1; such a column comes after the others.
   eval("Grid.colCount = 3; Grid.colSizes = \"50 60\"; Grid.resize(0, 0, 300, 201);");
   EXPECT_EQ(control("C2")->getPosition(), Point2I(118, 0));
   EXPECT_EQ(control("C3")->getBounds(), RectI(0, 32, 50, 30));
   EXPECT_EQ(control("C4")->getBounds(), RectI(54, 32, 60, 30));
   eval("Grid.colSizes = \"100 -1\"; Grid.resize(0, 0, 300, 202);");
   EXPECT_EQ(control("C1")->getBounds(), RectI(104, 0, 196, 30));
   EXPECT_EQ(control("C3")->getBounds(), RectI(0, 32, 100, 30));
   EXPECT_EQ(control("C4")->getBounds(), RectI(104, 32, 196, 30));
}

TEST_F(GuiTest, StackAndArrayKeepTheirScriptSpacingsAsSet)
{
   eval(R"(
      new GuiControl(Screen) { extent = "640 480";
         new GuiStackControl(Stack) { extent = "100 200"; Padding = -3;
            new GuiControl(A) { extent = "30 20"; };
            new GuiControl(B) { extent = "40 30"; };
         };
         new GuiControlArrayControl(Grid) { extent = "300 200"; colCount = 2; colSizes = "100 -1"; colSpacing = -10;
            rowSize = 30; rowSpacing = -36;
            new GuiControl(C0); new GuiControl(C1); new GuiControl(C2);
         };
      };
      Canvas.setContent(Screen);
      Grid.resize(0, 0, 300, 200);
   )");
   // y advances by the height + Padding: 20 - 3.
   EXPECT_EQ(control("B")->getPosition().y, 17);
   EXPECT_EQ(eval("return Stack.Padding;"), "-3");
   // Column 1 starts at 100 - 10 and takes the rest, 300 - 90; row 1 at 1 x (-36 + 30).
   EXPECT_EQ(control("C1")->getBounds(), RectI(90, 0, 210, 30));
   EXPECT_EQ(control("C2")->getPosition(), Point2I(0, -6));
   EXPECT_EQ(eval("return Grid.colSpacing SPC Grid.rowSpacing SPC Grid.rowSize;"), "-10 -36 30");
}
