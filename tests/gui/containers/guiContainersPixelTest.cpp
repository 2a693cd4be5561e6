// Frames of the containers: skinned and plain scroll bars (scrolled, held, unscrollable), the window frame, the tab book, against reference images.
#include "gui/guiTestSupport.h"

#include "gui/containers/guiScrollCtrl.h"
#include "gui/guiControlTestSupport.h"
#include "gui/guiStateSheet.h"

namespace
{
   /// The scroll skin: arrows 16 x 16, thumb caps 4 long, thumb middles and tracks 8 long, the corner.
   std::vector<Point2I> scrollSkinPieces()
   {
      // The order is part of the skin's layout: the vertical bar's pieces, the horizontal bar's,
      // then the corner, 37 in all. Every part but the corner comes as three images, so the six
      // arrows are two directions of three.
      std::vector<Point2I> pieces;
      auto add = [&](S32 count, Point2I size) { pieces.insert(pieces.end(), size_t(count), size); };
      add(6, { 16, 16 }); // up and down arrows
      add(3, { 16, 4 });  // top cap
      add(3, { 16, 8 });  // middle
      add(3, { 16, 4 });  // bottom cap
      add(3, { 16, 8 });  // vertical track
      add(6, { 16, 16 }); // left and right arrows
      add(3, { 4, 16 });  // left cap
      add(3, { 8, 16 });  // middle
      add(3, { 4, 16 });  // right cap
      add(3, { 8, 16 });  // horizontal track
      add(1, { 16, 16 }); // corner
      return pieces;
   }

   // Flat, clearly different colours for the backdrop, the scrolled content and the boxes in it,
   // so that a shifted or badly clipped child shows in the picture. Each test here evaluates these
   // before building its controls.
   const char* const ContentProfiles = R"(
      new GuiControlProfile(BackProfile) { opaque = true; fillColor = "40 60 90 255"; };
      new GuiControlProfile(ContentProfile) { opaque = true; fillColor = "250 240 200 255"; };
      new GuiControlProfile(BoxProfile) { opaque = true; fillColor = "200 30 30 255"; };
   )";
}

TEST_F(GuiPixelTest, ScrollBarsSkinnedAndPlain)
{
   // The skin has to be written before the script below names it as a profile's bitmap.
   ASSERT_TRUE(writeSkin("scrollSkin", scrollSkinPieces()));
   eval(ContentProfiles);
   // Skinned and Plain hold 200 by 300 content in a 100 by 80 view, so both bars have something to
   // scroll, while Empty has no child at all. Scrolling by (20, 40) brings the box at (40, 60) to
   // about (20, 20) in the view. The cursor is turned off to keep it out of the frame.
   eval(R"(
      new GuiControlProfile(SkinnedScrollProfile) { bitmap = "scrollSkin"; border = 1;
         borderColor = "0 0 0 255"; fillColor = "90 90 90 255"; };
      new GuiControlProfile(PlainScrollProfile) { border = 1; borderColor = "0 0 0 255";
         fillColor = "180 180 180 255"; fillColorNA = "120 120 120 255"; fillColorHL = "255 255 255 255";
         fontColor = "0 0 0 255"; fontColorNA = "90 90 90 255"; };
      new GuiControl(Screen) {
         profile = BackProfile;
         new GuiScrollCtrl(Skinned) {
            profile = SkinnedScrollProfile; position = "4 4"; extent = "100 80";
            new GuiControl() { profile = ContentProfile; position = "1 1"; extent = "200 300";
               new GuiControl() { profile = BoxProfile; position = "40 60"; extent = "60 20"; };
            };
         };
         new GuiScrollCtrl(Plain) {
            profile = PlainScrollProfile; position = "112 4"; extent = "100 80";
            new GuiControl() { profile = ContentProfile; position = "1 1"; extent = "200 300";
               new GuiControl() { profile = BoxProfile; position = "40 60"; extent = "60 20"; };
            };
         };
         new GuiScrollCtrl(Empty) {
            profile = PlainScrollProfile; position = "220 4"; extent = "60 80";
         };
      };
      Canvas.setContent(Screen);
      Canvas.cursorOff();
      Skinned.setScrollPosition(20, 40);
      Plain.setScrollPosition(20, 40);
   )");
   // Matches the 16 pixel width of the vertical bar's pieces in the skin.
   EXPECT_EQ(find<GuiScrollCtrl>("Skinned")->getScrollBarThickness(), 16);
   // The last control ends at x = 220 + 60 = 280 and all three end at y = 84, so this size takes
   // in everything with a small margin.
   EXPECT_TRUE(canvasMatches("guiScrollBars", 288, 88));
}

TEST_F(GuiPixelTest, ScrollBarsScrolledHeldAndUnscrollable)
{
   ASSERT_TRUE(writeSkin("scrollSkin", scrollSkinPieces()));
   eval(ContentProfiles);
   // The loop makes four controls: Skinned and Plain, whose 160 by 160 content overflows the 72 by
   // 72 view, and SkinnedFits and PlainFits, whose 30 by 30 content does not. The second kind sits
   // 80 lower. The boxes inside are placed unevenly, so each scroll offset gives a different
   // picture.
   eval(R"(
      new GuiControlProfile(SkinnedScrollProfile) { modal = true; bitmap = "scrollSkin"; border = 1;
         borderColor = "0 0 0 255"; fillColor = "90 90 90 255"; };
      new GuiControlProfile(PlainScrollProfile) { modal = true; border = 1; borderColor = "0 0 0 255";
         fillColor = "180 180 180 255"; fillColorNA = "120 120 120 255"; fillColorHL = "255 255 255 255";
         fontColor = "0 0 0 255"; fontColorNA = "90 90 90 255"; };
      new GuiControl(Screen) { profile = BackProfile; };
      // A scrolling pair and a pair whose content fits but whose bars are forced on.
      for ($k = 0; $k < 2; $k++)
      {
         $kind = getWord("Skinned Plain", $k);
         $y = 4 + $k * 80;
         Screen.add(new GuiScrollCtrl($kind) { profile = $kind @ "ScrollProfile"; position = "4" SPC $y;
            extent = "72 72";
            new GuiControl() { profile = ContentProfile; position = "1 1"; extent = "160 160";
               new GuiControl() { profile = BoxProfile; position = "10 10"; extent = "20 20"; };
               new GuiControl() { profile = BoxProfile; position = "50 40"; extent = "30 10"; };
               new GuiControl() { profile = BoxProfile; position = "30 90"; extent = "10 40"; };
            };
         });
         Screen.add(new GuiScrollCtrl($kind @ "Fits") { profile = $kind @ "ScrollProfile"; position = "84" SPC $y;
            extent = "72 72"; hScrollBar = "alwaysOn"; vScrollBar = "alwaysOn";
            new GuiControl() { profile = ContentProfile; position = "1 1"; extent = "30 30"; };
         });
      }
      Canvas.setContent(Screen);
      Canvas.hideCursor();
   )");
   // Each case starts from the top; the press points lie on the vertical bar.
   const GuiFixedState Normal = GuiFixedState::Normal, Pressed = GuiFixedState::Pressed;
   std::vector<std::vector<GuiStateCase>> rows;
   for (const char* kind : { "Skinned", "Plain" })
   {
      // The controls live on from one case to the next, and a press on the arrow or the track
      // moves the content, so each case on a scrolling control first goes back to the top.
      const std::string top = std::string(kind) + ".scrollToTop();";
      // One row for each kind, with the same six cases. The points are the same for both kinds
      // although the controls lie at different heights. With a border of 1 and a bar 16 wide, the
      // vertical bar takes x 55 to 71 of the 72, so x = 62 falls on it, and y alone chooses the
      // part that is pressed.
      rows.push_back({
         { kind, top, Normal },
         { kind, top + kind + ".setScrollPosition(30, 50);", Normal },
         { kind, top, Pressed, Point2I(62, 46) }, // down arrow: one step, held
         { kind, top, Pressed, Point2I(62, 20) }, // thumb
         { kind, top, Pressed, Point2I(62, 34) }, // page below the thumb
         { std::string(kind) + "Fits", "", Normal },
      });
   }
   // Six cases across and two kinds down, which must agree with the shape of rows. A cell of 76
   // leaves 4 pixels beyond the 72 pixel control.
   GuiStateSheet sheet(6, 2, Point2I(76, 76));
   sheet.captureCases(rows);
   EXPECT_TRUE(sheet.matches("guiScrollStates"));
}

TEST_F(GuiPixelTest, StacksFrameSetAndControlArrayLayOutTheirChildren)
{
   eval(ContentProfiles);
   // Down stacks heights 10, 16 and 6 with gaps of 3, so its children start at 0, 13 and 32.
   // Across places each child to the left of the one before, 2 apart. Frames has two columns and
   // two rows, one cell for each of its four children. Grid has columns starting at 0, 14 and 36
   // and rows 14 apart; its seven children fill two rows and start a third, and as the colours
   // repeat every three, each column has one colour.
   eval(R"(
      new GuiControlProfile(FrameSetProfile) { opaque = true; fillColor = "20 20 20 255"; border = 1;
         borderColor = "255 255 255 255"; };
      new GuiControlProfile(GreenProfile) { opaque = true; fillColor = "40 180 60 255"; };
      new GuiControlProfile(BlueProfile) { opaque = true; fillColor = "60 90 220 255"; };
      new GuiControl(Screen) { profile = BackProfile;
         new GuiStackControl(Down) { profile = ContentProfile; position = "4 4"; extent = "40 80";
            StackingType = "Vertical"; VertStacking = "Top to Bottom"; Padding = 3;
            new GuiControl() { profile = BoxProfile; extent = "40 10"; };
            new GuiControl() { profile = GreenProfile; extent = "40 16"; };
            new GuiControl() { profile = BlueProfile; extent = "40 6"; };
         };
         new GuiStackControl(Across) { profile = ContentProfile; position = "48 4"; extent = "80 30";
            StackingType = "Horizontal"; HorizStacking = "Right to Left"; Padding = 2;
            new GuiControl() { profile = BoxProfile; extent = "10 30"; };
            new GuiControl() { profile = GreenProfile; extent = "20 30"; };
            new GuiControl() { profile = BlueProfile; extent = "6 30"; };
         };
         new GuiFrameSetCtrl(Frames) { profile = FrameSetProfile; position = "48 40"; extent = "80 44";
            columns = "0 30"; rows = "0 20"; borderWidth = 4; borderColor = "255 200 0 255";
            new GuiControl() { profile = BoxProfile; };
            new GuiControl() { profile = GreenProfile; };
            new GuiControl() { profile = BlueProfile; };
            new GuiControl() { profile = ContentProfile; };
         };
         new GuiControlArrayControl(Grid) { profile = ContentProfile; position = "132 4"; extent = "64 80";
            colCount = 3; colSizes = "12 20 12"; rowSize = 10; rowSpacing = 4; colSpacing = 2;
         };
      };
      for ($i = 0; $i < 7; $i++)
         Grid.add(new GuiControl() { profile = getWord("BoxProfile GreenProfile BlueProfile", $i % 3); });
      Canvas.setContent(Screen);
      Canvas.hideCursor();
   )");
   // Grid ends at x = 132 + 64 = 196 and the tallest controls at y = 84, so 200 by 88 leaves a
   // margin of 4.
   EXPECT_TRUE(canvasMatches("guiLayoutContainers", 200, 88));
}
