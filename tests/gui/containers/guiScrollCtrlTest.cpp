// The scroll control: view and bar geometry, clamped scrolling, arrows with auto-repeat, thumb drags, the wheel, keys, scrollRectVisible.
#include "gui/guiTestSupport.h"

#include "gui/containers/guiScrollCtrl.h"
#include "gui/guiControlTestSupport.h"
#include "platform/platformTimer.h"

namespace
{
   /// A 100 x 100 scroll control at (10, 10) with plain bars (16 thick, 16 long arrows, border 1)
   /// around a 300 x 400 content placed at the view's corner.
   const char* const ScrollScreen = R"(
      new GuiControlProfile(ScrollProfile) { modal = true; canKeyFocus = true; };
      new GuiControl(Screen) {
         extent = "640 480";
         new GuiScrollCtrl(Scroll) {
            profile = ScrollProfile; position = "10 10"; extent = "100 100";
            new GuiControl(Content) { position = "1 1"; extent = "300 400"; };
         };
      };
      Canvas.setContent(Screen);
   )";

   GuiScrollCtrl* scroll()
   {
      return GuiSession::find<GuiScrollCtrl>("Scroll");
   }
}

TEST_F(GuiTest, ScrollGeometryAndClampedScrolling)
{
   eval(ScrollScreen);
   GuiScrollCtrl* s = scroll();
   // The view loses the bars and the border; the bars sit one pixel above the bottom border.
   EXPECT_EQ(s->getChildRect(), RectI(1, 1, 82, 82));
   EXPECT_EQ(s->getUpArrowRect(), RectI(83, 1, 16, 16));
   EXPECT_EQ(s->getDownArrowRect(), RectI(83, 66, 16, 16));
   EXPECT_EQ(s->getVTrackRect(), RectI(83, 17, 16, 49));
   EXPECT_EQ(s->getHTrackRect(), RectI(17, 82, 50, 16));
   EXPECT_TRUE(s->isHBarEnabled());
   EXPECT_TRUE(s->isVBarEnabled());
   // Thumb length is the view's share of the track.
   EXPECT_EQ(s->getVThumbSize(), 16); // max(16, 82 * 49 / 400)
   EXPECT_EQ(s->getVThumbPos(), 17);

   eval("Scroll.setScrollPosition(50, 9999);");
   EXPECT_EQ(eval("return Scroll.getScrollPositionX();"), "50");
   EXPECT_EQ(eval("return Scroll.getScrollPositionY();"), "318"); // 400 - 82
   EXPECT_EQ(find<GuiControl>("Content")->getPosition(), Point2I(1 - 50, 1 - 318));
   EXPECT_EQ(s->getVThumbPos(), 17 + 49 - 16);
   EXPECT_TRUE(s->isScrolledToBottom());

   eval("Scroll.setScrollPosition(-20, 40);");
   EXPECT_EQ(s->getScrollOffset(), Point2I(0, 40));
   // scrollToBottom resets x as well.
   eval("Scroll.setScrollPosition(70, 0); Scroll.scrollToBottom();");
   EXPECT_EQ(s->getScrollOffset(), Point2I(0, 318));
   eval("Scroll.scrollToTop();");
   EXPECT_EQ(s->getScrollOffset(), Point2I(0, 0));
}

TEST_F(GuiTest, ScrollSmallContentAndDynamicBars)
{
   eval(ScrollScreen);
   GuiScrollCtrl* s = scroll();
   // Smaller than the view, bars always on: disabled, deaf to clicks, offset pinned at 0 0.
   eval("Content.resize(1, 1, 50, 50);");
   EXPECT_FALSE(s->isVBarEnabled());
   EXPECT_TRUE(s->hasVScrollBar());
   s->scrollTo(30, 30);
   EXPECT_EQ(s->getScrollOffset(), Point2I(0, 0));
   EXPECT_EQ(s->findHitRegion(Point2I(90, 70)), GuiScrollCtrl::None);

   // Dynamic bars: content just wider than the view brings the horizontal bar, which makes the
   // content taller than what is left, so the vertical bar comes too.
   eval("Scroll.hScrollBar = \"dynamic\"; Scroll.vScrollBar = \"dynamic\"; Content.resize(1, 1, 99, 90);");
   EXPECT_TRUE(s->hasHScrollBar());
   EXPECT_TRUE(s->hasVScrollBar());
   EXPECT_EQ(s->getChildRect().extent, Point2I(82, 82));
   // Content that fits shows neither.
   eval("Content.resize(1, 1, 98, 98);");
   EXPECT_FALSE(s->hasHScrollBar());
   EXPECT_FALSE(s->hasVScrollBar());
   EXPECT_EQ(s->getChildRect().extent, Point2I(98, 98));
}

TEST_F(GuiTest, ScrollNegativeMarginWidensTheView)
{
   eval(R"(
      new GuiControlProfile(ScrollProfile) { modal = true; };
      new GuiControl(Screen) {
         extent = "640 480";
         new GuiScrollCtrl(Scroll) {
            profile = ScrollProfile; extent = "100 100"; childMargin = "-3 -3";
            hScrollBar = "alwaysOff"; vScrollBar = "alwaysOff";
            new GuiControl(Content) { position = "1 1"; extent = "300 300"; };
         };
      };
      Canvas.setContent(Screen);
   )");
   GuiScrollCtrl* s = scroll();
   EXPECT_EQ(eval("return Scroll.childMargin;"), "-3 -3");
   // (-3 + 1, -3 + 1) and 100 + 6 - 2 on each axis; the content moves to the view's corner.
   EXPECT_EQ(s->getChildRect(), RectI(-2, -2, 104, 104));
   EXPECT_EQ(find<GuiControl>("Content")->getPosition(), Point2I(-2, -2));
   eval("Scroll.scrollToBottom();");
   EXPECT_EQ(eval("return Scroll.getScrollPositionY();"), "196"); // 300 - 104
}

TEST_F(GuiTest, ScrollGrowingSlidesTheContentBack)
{
   eval(ScrollScreen);
   GuiScrollCtrl* s = scroll();
   s->scrollTo(1000, 0);
   EXPECT_EQ(s->getScrollOffset().x, 300 - 82);
   // Fifty pixels wider: the content slides right instead of leaving a gap at its end.
   eval("Scroll.resize(10, 10, 150, 100);");
   EXPECT_EQ(s->getScrollOffset().x, 300 - 132);
   EXPECT_EQ(find<GuiControl>("Content")->getPosition().x + 300, 1 + 132);
}

TEST_F(GuiTest, ScrollArrowsRepeatWhileHeld)
{
   eval(ScrollScreen);
   GuiScrollCtrl* s = scroll();
   // The down arrow at (83, 66) of the control; one row (30) at the press.
   pressMouse(10 + 90, 10 + 70);
   EXPECT_EQ(gCanvas->getMouseLockedControl(), s);
   EXPECT_EQ(s->getScrollOffset().y, 30);
   Platform::advanceTime(520);
   gCanvas->preRender();
   EXPECT_EQ(s->getScrollOffset().y, 30) << "no repeat until more than 520 ms";
   Platform::advanceTime(1);
   gCanvas->preRender();
   EXPECT_EQ(s->getScrollOffset().y, 60);
   Platform::advanceTime(20);
   gCanvas->preRender();
   EXPECT_EQ(s->getScrollOffset().y, 60);
   Platform::advanceTime(21);
   gCanvas->preRender();
   EXPECT_EQ(s->getScrollOffset().y, 90);

   // Off the arrow the repeat pauses; back on, it resumes.
   moveMouse(50, 50);
   Platform::advanceTime(100);
   gCanvas->preRender();
   EXPECT_EQ(s->getScrollOffset().y, 90);
   moveMouse(10 + 90, 10 + 70);
   gCanvas->preRender();
   EXPECT_EQ(s->getScrollOffset().y, 120);
   releaseMouse();
   EXPECT_EQ(gCanvas->getMouseLockedControl(), nullptr);
   Platform::advanceTime(1000);
   gCanvas->preRender();
   EXPECT_EQ(s->getScrollOffset().y, 120);

   // A page below the thumb: the view less one row.
   s->scrollTo(0, 0);
   click(10 + 90, 10 + 60);
   EXPECT_EQ(s->getScrollOffset().y, 82 - 30);
}

TEST_F(GuiTest, ScrollThumbDragFollowsWithinTheTolerance)
{
   eval(ScrollScreen);
   GuiScrollCtrl* s = scroll();
   // Grab the vertical thumb (17..33) at its middle and pull it down 10 pixels.
   pressMouse(10 + 90, 10 + 25);
   moveMouse(10 + 90, 10 + 35);
   EXPECT_EQ(s->getScrollOffset().y, 318 * 10 / (49 - 16));
   EXPECT_EQ(s->getVThumbPos(), 33 * (318 * 10 / 33) / 318 + 17);
   // More than 130 pixels away: back to where the drag began; coming back resumes.
   moveMouse(10 + 83 + 16 + 130, 10 + 35);
   EXPECT_EQ(s->getScrollOffset().y, 0);
   moveMouse(10 + 83 + 16 + 129, 10 + 35);
   EXPECT_EQ(s->getScrollOffset().y, 318 * 10 / 33);
   // Past the track's end the offset clamps.
   moveMouse(10 + 90, 10 + 150);
   EXPECT_EQ(s->getScrollOffset().y, 318);
   releaseMouse();
   EXPECT_EQ(s->getScrollOffset().y, 318);
}

TEST_F(GuiTest, ScrollWheelAndKeys)
{
   eval(R"(
      new GuiControlProfile(ScrollProfile) { modal = true; canKeyFocus = true; };
      new GuiControl(Screen) {
         extent = "640 480";
         new GuiScrollCtrl(Outer) {
            profile = ScrollProfile; extent = "300 300";
            new GuiControl(OuterContent) {
               position = "1 1"; extent = "280 900";
               new GuiScrollCtrl(Scroll) {
                  profile = ScrollProfile; position = "10 10"; extent = "100 100";
                  new GuiControl(Content) { position = "1 1"; extent = "300 400"; };
               };
            };
         };
      };
      Canvas.setContent(Screen);
   )");
   GuiScrollCtrl* inner = scroll();
   GuiScrollCtrl* outer = find<GuiScrollCtrl>("Outer");
   moveMouse(50, 50);
   send(mouseWheelEvent(-1.0f));
   EXPECT_EQ(inner->getScrollOffset().y, 30);
   EXPECT_EQ(outer->getScrollOffset().y, 0);
   // With ctrl held a wheel turn pages.
   GuiEvent event;
   event.modifier = 4;
   inner->onMouseWheelDown(event);
   EXPECT_EQ(inner->getScrollOffset().y, 30 + 52);
   // At its end the inner control passes the wheel to its parent, which scrolls the outer one.
   inner->scrollTo(0, 1000);
   send(mouseWheelEvent(-1.0f));
   EXPECT_EQ(inner->getScrollOffset().y, 318);
   EXPECT_EQ(outer->getScrollOffset().y, 30);
   send(mouseWheelEvent(1.0f));
   EXPECT_EQ(inner->getScrollOffset().y, 288);

   // Keys by number when focused: down 18, right 17, page down 11; home passes on.
   inner->scrollTo(0, 0);
   inner->setFirstResponder();
   ASSERT_TRUE(inner->isFirstResponder());
   typeKey(18);
   typeKey(17);
   EXPECT_EQ(inner->getScrollOffset(), Point2I(30, 30));
   typeKey(11);
   EXPECT_EQ(inner->getScrollOffset().y, 30 + 52);
   GuiEvent home;
   home.keyCode = 14;
   inner->onKeyDown(home);
   EXPECT_EQ(inner->getScrollOffset(), Point2I(30, 82));
   eval("Scroll.willFirstRespond = false;");
   typeKey(18);
   EXPECT_EQ(inner->getScrollOffset().y, 82);
}

TEST_F(GuiTest, ScrollRectVisibleMovesTheLeast)
{
   eval(ScrollScreen);
   GuiScrollCtrl* s = scroll();
   struct Case
   {
      Point2I start;
      RectI rect;
      Point2I expected;
   };
   const Case cases[] = {
      { { 0, 0 }, { 10, 10, 20, 20 }, { 0, 0 } },     // already visible: nothing
      { { 0, 0 }, { 10, 100, 20, 20 }, { 0, 38 } },   // below: bottom edge to the view's bottom
      { { 0, 100 }, { 10, 50, 20, 20 }, { 0, 50 } },  // above: top edge to the view's top
      { { 0, 0 }, { 200, 0, 30, 10 }, { 148, 0 } },   // right
      { { 0, 0 }, { 0, 200, 10, 500 }, { 0, 200 } },  // taller than the view: cut, top shown
      { { 100, 100 }, { 10, 10, 5, 5 }, { 10, 10 } }, // both axes
   };
   for (const Case& c : cases)
   {
      s->scrollTo(c.start.x, c.start.y);
      s->scrollRectVisible(c.rect);
      EXPECT_EQ(s->getScrollOffset(), c.expected) << c.rect.point.x << "," << c.rect.point.y;
   }
}
