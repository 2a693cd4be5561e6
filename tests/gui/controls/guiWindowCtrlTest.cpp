// The window: button placement, title dragging, edge resizing, minimize and maximize slots, close, Control-Tab.
#include "gui/guiTestSupport.h"

#include "gui/controls/guiWindowCtrl.h"
#include "gui/guiControlTestSupport.h"

namespace
{
   /// Windows in a 640 x 480 screen with a skin of 23 pieces of 16 x 16 (title 20 high, buttons 16 x 16).
   const char* const WindowScreen = R"(
      new GuiControlProfile(WindowProfile) { modal = true; justify = "left"; canKeyFocus = true; tab = true;
         bitmap = "windowSkin"; };
      new GuiControlProfile(CentredWindowProfile : WindowProfile) { justify = "center"; };
      new GuiControl(Screen) {
         extent = "640 480";
         new GuiWindowCtrl(WinA) { profile = WindowProfile; position = "50 50"; extent = "200 150"; minSize = "60 40";
            closeCommand = "$closed++;"; };
         new GuiWindowCtrl(WinB) { profile = WindowProfile; position = "300 50"; extent = "200 150"; };
         new GuiWindowCtrl(WinC) { profile = CentredWindowProfile; position = "300 250"; extent = "200 150"; };
      };
      Canvas.setContent(Screen);
   )";

   void openWindowScreen()
   {
      ASSERT_TRUE(writeSkin("windowSkin", std::vector<Point2I>(GuiWindowCtrl::BitmapPieceCount, Point2I(16, 16))));
      GuiSession::eval(WindowScreen);
   }

   GuiWindowCtrl* window(const char* name)
   {
      return GuiSession::find<GuiWindowCtrl>(name);
   }

   /// Clicks the middle of a button of a window.
   void clickButton(GuiWindowCtrl* win, const RectI& button)
   {
      const Point2I p = win->localToGlobalCoord(button.point + Point2I(8, 8));
      GuiSession::click(p.x, p.y);
   }
}

TEST_F(GuiTest, WindowButtonsFollowTheJustification)
{
   openWindowScreen();
   // Left-justified title: close at the right end, maximize left of it, minimize left of that.
   EXPECT_EQ(window("WinA")->getCloseButton(), RectI(184, 0, 16, 16));
   EXPECT_EQ(window("WinA")->getMaximizeButton(), RectI(166, 0, 16, 16));
   EXPECT_EQ(window("WinA")->getMinimizeButton(), RectI(148, 0, 16, 16));
   // Centred: close at the left end, then minimize, then maximize.
   EXPECT_EQ(window("WinC")->getCloseButton(), RectI(0, 0, 16, 16));
   EXPECT_EQ(window("WinC")->getMinimizeButton(), RectI(18, 0, 16, 16));
   EXPECT_EQ(window("WinC")->getMaximizeButton(), RectI(36, 0, 16, 16));
   // Buttons follow a resize.
   window("WinA")->resize(Point2I(50, 50), Point2I(250, 150));
   EXPECT_EQ(window("WinA")->getCloseButton().point.x, 234);
}

TEST_F(GuiTest, WindowDragStaysInsideItsParent)
{
   openWindowScreen();
   GuiWindowCtrl* a = window("WinA");
   dragMouse({ 100, 55 }, { 130, 75 });
   EXPECT_EQ(a->getPosition(), Point2I(80, 70));
   // The press brought it to the front.
   EXPECT_EQ(find<GuiControl>("Screen")->last(), a);
   dragMouse({ 130, 75 }, { 2000, -500 });
   EXPECT_EQ(a->getPosition(), Point2I(640 - 200, 0));
   // Larger than its parent: pinned at 0.
   a->resize(Point2I(0, 0), Point2I(700, 150));
   dragMouse({ 100, 5 }, { 150, 5 });
   EXPECT_EQ(a->getPosition().x, 0);
   // canMove off: the title does not drag.
   eval("WinB.canMove = false;");
   dragMouse({ 350, 55 }, { 380, 85 });
   EXPECT_EQ(window("WinB")->getPosition(), Point2I(300, 50));
}

TEST_F(GuiTest, WindowEdgesResizeBetweenMinSizeAndParent)
{
   openWindowScreen();
   GuiWindowCtrl* a = window("WinA");
   // The bottom-right corner (resize edges 10 deep) drags both ways.
   dragMouse({ 50 + 195, 50 + 145 }, { 50 + 215, 50 + 175 });
   EXPECT_EQ(a->getExtent(), Point2I(220, 180));
   dragMouse({ 50 + 215, 50 + 175 }, { 0, 0 });
   EXPECT_EQ(a->getExtent(), Point2I(60, 40));
   dragMouse({ 50 + 55, 50 + 35 }, { 5000, 5000 });
   EXPECT_EQ(a->getExtent(), Point2I(640, 480));
   // The right edge alone keeps the height; resizeWidth off makes it inert.
   a->resize(Point2I(50, 50), Point2I(200, 150));
   dragMouse({ 50 + 195, 50 + 60 }, { 50 + 225, 50 + 90 });
   EXPECT_EQ(a->getExtent(), Point2I(230, 150));
   eval("WinA.resizeWidth = false;");
   dragMouse({ 50 + 225, 50 + 60 }, { 50 + 300, 50 + 60 });
   EXPECT_EQ(a->getExtent(), Point2I(230, 150));
}

TEST_F(GuiTest, WindowMinimizeSlotsAndRestore)
{
   openWindowScreen();
   GuiWindowCtrl* a = window("WinA");
   GuiWindowCtrl* b = window("WinB");
   GuiWindowCtrl* c = window("WinC");
   for (GuiWindowCtrl* win : { a, b, c })
      clickButton(win, win->getMinimizeButton());
   EXPECT_TRUE(a->isMinimized());
   EXPECT_EQ(a->getBounds(), RectI(2, 480 - 22 - 2, 98, 20));
   EXPECT_EQ(b->getPosition(), Point2I(102, 456));
   EXPECT_EQ(c->getPosition(), Point2I(202, 456));
   // A minimized window hides its children from the mouse.
   EXPECT_EQ(a->findHitControl(Point2I(5, 5)), a);

   // Restoring the middle one frees its slot for the next.
   clickButton(b, b->getMinimizeButton());
   EXPECT_FALSE(b->isMinimized());
   EXPECT_EQ(b->getBounds(), RectI(300, 50, 200, 150));
   clickButton(b, b->getMinimizeButton());
   EXPECT_EQ(b->getPosition(), Point2I(102, 456));

   // Maximize, minimize, restore: back to the bounds before the maximize.
   clickButton(c, c->getMinimizeButton());
   EXPECT_EQ(c->getBounds(), RectI(300, 250, 200, 150));
   clickButton(c, c->getMaximizeButton());
   EXPECT_TRUE(c->isMaximized());
   EXPECT_EQ(c->getBounds(), RectI(0, 0, 640, 480));
   clickButton(c, c->getMinimizeButton());
   EXPECT_TRUE(c->isMinimized());
   EXPECT_FALSE(c->isMaximized());
   clickButton(c, c->getMinimizeButton());
   EXPECT_EQ(c->getBounds(), RectI(300, 250, 200, 150));
}

TEST_F(GuiTest, WindowMinimizedSlotsRunPastANarrowParentsEdge)
{
   ASSERT_TRUE(writeSkin("windowSkin", std::vector<Point2I>(GuiWindowCtrl::BitmapPieceCount, Point2I(16, 16))));
   eval(R"(
      new GuiControlProfile(WindowProfile) { modal = true; justify = "left"; bitmap = "windowSkin"; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiControl(Narrow) { extent = "250 300"; };
      };
      Canvas.setContent(Screen);
   )");
   for (int i = 0; i < 3; i++)
      eval("Narrow.add(new GuiWindowCtrl(W" + std::to_string(i) + ") { profile = WindowProfile; position = \"" +
           std::to_string(i * 120 % 240) + " " + std::to_string(i / 2 * 120) + "\"; extent = \"100 100\"; });");
   for (int i = 0; i < 3; i++)
   {
      GuiWindowCtrl* win = find<GuiWindowCtrl>(("W" + std::to_string(i)).c_str());
      clickButton(win, win->getMinimizeButton());
   }
   // A row of 250 has 250 / 98 + 2 = 4 slots: the third lies partly beyond the right edge.
   EXPECT_EQ(find<GuiWindowCtrl>("W0")->getPosition(), Point2I(2, 276));
   EXPECT_EQ(find<GuiWindowCtrl>("W1")->getPosition(), Point2I(102, 276));
   EXPECT_EQ(find<GuiWindowCtrl>("W2")->getPosition(), Point2I(202, 276));
}

TEST_F(GuiTest, WindowCloseRunsItsCommandOnlyOnAFullClick)
{
   openWindowScreen();
   GuiWindowCtrl* a = window("WinA");
   eval("$closed = 0;");
   clickButton(a, a->getCloseButton());
   EXPECT_EQ(eval("return $closed;"), "1");
   EXPECT_TRUE(a->isAwake()) << "the window is not closed by the button itself";
   const Point2I on = a->localToGlobalCoord(a->getCloseButton().point + Point2I(8, 8));
   dragMouse(on, on + Point2I(0, 40));
   EXPECT_EQ(eval("return $closed;"), "1");
}

TEST_F(GuiTest, WindowControlTabCyclesSiblingWindows)
{
   openWindowScreen();
   eval(R"(
      new GuiControlProfile(FieldProfile) { canKeyFocus = true; tab = true; modal = true; };
      WinA.add(new GuiControl(FieldA) { profile = FieldProfile; position = "10 30"; extent = "50 20"; });
      WinB.add(new GuiControl(FieldB) { profile = FieldProfile; position = "10 30"; extent = "50 20"; });
      WinC.add(new GuiControl(FieldC) { profile = FieldProfile; position = "10 30"; extent = "50 20"; });
   )");
   for (const char* name : { "FieldA", "FieldB", "FieldC" })
      find<GuiControl>(name)->setFirstResponder();
   // Tab indices are counted at wake.
   eval("Canvas.setContent(new GuiControl()); Canvas.setContent(Screen);");
   EXPECT_EQ(window("WinA")->getTabIndex(), 0);
   EXPECT_EQ(window("WinB")->getTabIndex(), 1);
   EXPECT_EQ(window("WinC")->getTabIndex(), 2);

   find<GuiControl>("FieldA")->setFirstResponder();
   const char* expected[] = { "FieldB", "FieldC", "FieldA", "FieldB" };
   for (const char* name : expected)
   {
      typeKey(KEY_TAB, 4);
      EXPECT_EQ(gCanvas->getFirstResponder(), find<GuiControl>(name));
   }
}
