// GUI frames: fills, borders, labels, clipped children, a tooltip and the cursors against reference images.
#include "gui/guiTestSupport.h"

#include <filesystem>

#include "gui/guiControlTestSupport.h"

TEST_F(GuiPixelTest, ProfilesAndBorders)
{
   eval(R"(
      new GuiControlProfile(BackProfile) { opaque = true; fillColor = "40 60 90 255"; };
      new GuiControlProfile(OutlineProfile) { border = 1; borderColor = "255 255 0 255"; };
      new GuiControlProfile(FilledProfile) { border = 5; borderColor = "255 255 255 255"; fillColor = "200 0 0 255"; };
      new GuiControlProfile(BevelProfile) { border = 2; opaque = true; fillColor = "128 128 128 255";
         bevelColorHL = "255 255 255 255"; borderColorNA = "0 0 0 255"; };
      new GuiControl(Screen) {
         profile = BackProfile;
         new GuiControl() { profile = OutlineProfile; position = "4 4"; extent = "30 20"; };
         new GuiControl() { profile = FilledProfile; position = "40 4"; extent = "30 20"; };
         new GuiControl() { profile = BevelProfile; position = "76 4"; extent = "30 20"; };
         // A child wider than its parent is clipped to the parent.
         new GuiControl() { profile = OutlineProfile; position = "4 30"; extent = "40 20";
            new GuiControl() { profile = FilledProfile; position = "20 4"; extent = "60 12"; };
         };
      };
      Canvas.setContent(Screen);
      Canvas.cursorOff();
   )");
   EXPECT_TRUE(canvasMatches("guiProfilesAndBorders", 112, 56));
}

TEST_F(GuiPixelTest, LabelsAndATooltip)
{
   eval(R"(
      new GuiControlProfile(BackProfile) { opaque = true; fillColor = "255 255 255 255"; };
      new GuiControlProfile(LeftText) { fontType = "DejaVu Sans"; fontSize = 14; fontColor = "0 0 160 255";
         border = 1; borderColor = "180 180 180 255"; };
      new GuiControlProfile(CenterText : LeftText) { justify = "center"; fontColor = "160 0 0 255"; };
      new GuiControlProfile(RightText : LeftText) { justify = "right"; fontColor = "0 120 0 255"; };
      new GuiControlProfile(TipProfile) { modal = true; fontType = "DejaVu Sans"; fontSize = 12; fontColor = "0 0 0 255";
         fillColor = "255 255 180 255"; borderColor = "0 0 0 255"; };
      $Label::name = "bound";
      new GuiControl(Screen) {
         profile = BackProfile;
         new GuiTextCtrl() { profile = LeftText; position = "4 4"; extent = "100 20"; text = "Left"; };
         new GuiTextCtrl() { profile = CenterText; position = "4 28"; extent = "100 20"; text = "Center"; };
         new GuiTextCtrl() { profile = RightText; position = "4 52"; extent = "100 20"; variable = "$Label::name"; };
         new GuiControl(Tipped) { profile = TipProfile; position = "110 4"; extent = "40 40";
            tooltipprofile = TipProfile; tooltip = "A tip"; hovertime = 500; };
      };
      Canvas.setContent(Screen);
      Canvas.hideCursor();
   )");
   moveMouse(120, 10);
   // The first frame starts the hover; the tip shows once the mouse has rested for hovertime.
   gCanvas->renderFrame(false, false);
   GuiTestClock::tickMs += 400;
   gCanvas->renderFrame(false, false);
   EXPECT_TRUE(canvasMatches("guiLabelsNoTooltipYet", 200, 80));
   GuiTestClock::tickMs += 200;
   EXPECT_TRUE(canvasMatches("guiLabelsAndTooltip", 200, 80));
}

TEST_F(GuiPixelTest, TooltipNearTheCornerStaysOnScreen)
{
   eval(R"(
      new GuiControlProfile(BackProfile) { modal = true; opaque = true; fillColor = "255 255 255 255";
         fontType = "DejaVu Sans"; fontSize = 12; fontColor = "0 0 0 255";
         borderColor = "0 0 0 255"; };
      new GuiControl(Screen) { profile = BackProfile; tooltip = "Corner tip"; hovertime = 100; };
      new GuiControlProfile(TipFill : BackProfile) { fillColor = "180 220 255 255"; };
      Screen.tooltipprofile = TipFill;
      Canvas.setContent(Screen);
      Canvas.hideCursor();
   )");
   // Near the right and bottom edges the box moves left of the edge and above the cursor.
   moveMouse(630, 470);
   gCanvas->renderFrame(false, false);
   GuiTestClock::tickMs += 100;
   EXPECT_TRUE(canvasMatches("guiTooltipInTheCorner", 120, 60, Point2I(520, 420)));
}

TEST_F(GuiPixelTest, RedFallbackCursorAndBitmapCursors)
{
   ASSERT_TRUE(run("/usr/bin/convert -size 8x8 xc:none -fill '#00c000' -draw 'polygon 0,0 7,3 3,7' "
                   "-fill '#ffffff' -draw 'point 1,1' arrow.png"));
   eval(R"(
      new GuiControlProfile(BackProfile) { opaque = true; fillColor = "0 0 64 255"; };
      new GuiControl(Screen) { profile = BackProfile; };
      new GuiCursor(ArrowCursor) { bitmapName = "arrow"; hotSpot = "1 1"; };
      new GuiCursor(CentredCursor) { bitmapName = "arrow"; renderOffset = "0.5 0.5"; };
      Canvas.setContent(Screen);
      Canvas.setCursorPos(10, 10);
   )");
   // Without any cursor the canvas draws a red square of 2 x 2 pixels at the mouse.
   EXPECT_TRUE(canvasMatches("guiRedFallbackCursor", 32, 32));
   // A bitmap cursor sits with its hot spot on the mouse; a render offset moves it by its size.
   eval("Canvas.setCursor(ArrowCursor);");
   EXPECT_TRUE(canvasMatches("guiBitmapCursor", 32, 32));
   eval("Canvas.setCursor(CentredCursor);");
   EXPECT_TRUE(canvasMatches("guiCentredBitmapCursor", 32, 32));
}

TEST_F(GuiPixelTest, BitmapArrayBorders)
{
   // Nine 4 x 4 pieces in a row, split by red columns under a red top row.
   std::string draw = "/usr/bin/convert -size 44x5 xc:red";
   const char* colors[9] = { "#ff8000", "#00ff00", "#0000ff", "#ffff00", "#ffffff",
                             "#00ffff", "#ff00ff", "#808080", "#004000" };
   for (int i = 0; i < 9; i++)
      draw += " -fill '" + std::string(colors[i]) + "' -draw 'rectangle " + std::to_string(i * 5) + ",1 " +
              std::to_string(i * 5 + 3) + ",4'";
   ASSERT_TRUE(run(draw + " pieces.png"));
   eval(R"(
      new GuiControlProfile(BackProfile) { opaque = true; fillColor = "0 0 0 255"; };
      new GuiControlProfile(EightPiece) { border = -1; bitmap = "pieces"; };
      new GuiControlProfile(NinePiece) { border = -2; bitmap = "pieces"; };
      new GuiControlProfile(ThreePiece) { border = -3; bitmap = "pieces"; };
      new GuiControl(Screen) {
         profile = BackProfile;
         new GuiControl() { profile = EightPiece; position = "2 2"; extent = "24 16"; };
         new GuiControl() { profile = NinePiece; position = "30 2"; extent = "24 16"; };
         new GuiControl() { profile = ThreePiece; position = "58 2"; extent = "24 16"; };
      };
      Canvas.setContent(Screen);
      Canvas.cursorOff();
   )");
   EXPECT_TRUE(canvasMatches("guiBitmapArrayBorders", 84, 20));
}

namespace
{
   /// A control that refuses to wake after the base onWake has marked it awake.
   class RefusedPainter : public GuiControl
   {
      typedef GuiControl Parent;

   public:
      DECLARE_CONOBJECT(RefusedPainter);
      bool onWake() override { return Parent::onWake() && false; }
   };
   IMPLEMENT_CONOBJECT(RefusedPainter);

   /// The colour of one canvas pixel after a frame.
   ColorI framePixel(const GBitmap& frame, S32 x, S32 y)
   {
      ColorI color;
      frame.getColor(U32(x), U32(y), color);
      return color;
   }
}

TEST_F(GuiPixelTest, AControlThatRefusesToWakeIsNotDrawn)
{
   // Red controls on white: one refused inside the content (with a child), one drawn beside it,
   // and a refused dialog layer.
   eval(R"(
      new GuiControlProfile(WhiteProfile) { opaque = true; fillColor = "255 255 255 255"; };
      new GuiControlProfile(RedProfile) { opaque = true; fillColor = "255 0 0 255"; };
      new GuiControl(Screen) { profile = WhiteProfile;
         new RefusedPainter(Refused) { profile = RedProfile; position = "10 10"; extent = "40 40";
            new GuiControl() { profile = RedProfile; position = "5 5"; extent = "10 10"; };
         };
         new GuiControl(Drawn) { profile = RedProfile; position = "60 10"; extent = "40 40"; };
      };
      new RefusedPainter(RefusedDialog) { profile = RedProfile; position = "10 60"; extent = "40 40"; };
      Canvas.setContent(Screen);
      Canvas.pushDialog(RefusedDialog);
      Canvas.cursorOff();
   )");
   ASSERT_EQ(find<GuiControl>("Refused"), nullptr) << "deleted";
   ASSERT_EQ(find<GuiControl>("RefusedDialog"), nullptr) << "deleted";
   const std::unique_ptr<GBitmap> frame = renderCanvas(110, 110);
   const ColorI white(255, 255, 255, 255), red(255, 0, 0, 255);
   EXPECT_EQ(framePixel(*frame, 30, 30), white) << "the refused control";
   EXPECT_EQ(framePixel(*frame, 20, 20), white) << "the refused control's child";
   EXPECT_EQ(framePixel(*frame, 30, 80), white) << "the refused dialog";
   EXPECT_EQ(framePixel(*frame, 80, 30), red) << "the awake sibling";
}

TEST_F(GuiPixelTest, BitmapBorderEdgesStartAfterTheRightHandCorner)
{
   // Corners of unequal widths: the top edge of the eight-piece border starts after the top-right
   // corner's width (6), not the top-left one's (2), and the bottom edge after the bottom-right
   // corner's (5), not the bottom-left one's (3). The nine-piece border by multiplier does the same
   // with its corners 2 and 8.
   ASSERT_TRUE(writeSkin("eight", { { 2, 4 }, { 4, 4 }, { 6, 4 }, { 4, 4 }, { 4, 4 }, { 3, 4 }, { 4, 4 }, { 5, 4 } }));
   ASSERT_TRUE(
      writeSkin("nine", { { 2, 4 }, { 4, 4 }, { 6, 4 }, { 4, 4 }, { 4, 4 }, { 4, 4 }, { 3, 4 }, { 4, 4 }, { 5, 4 } }));
   eval(R"(
      new GuiControlProfile(BlackProfile) { opaque = true; fillColor = "0 0 0 255"; };
      new GuiControlProfile(EightPiece) { border = -1; bitmap = "eight"; };
      new GuiControlProfile(NinePiece) { border = -2; bitmap = "nine"; };
      new GuiControl(Screen) { profile = BlackProfile;
         new GuiControl() { profile = EightPiece; position = "0 0"; extent = "30 20"; };
         new GuiControl() { profile = NinePiece; position = "40 0"; extent = "30 20"; };
      };
      Canvas.setContent(Screen);
      Canvas.cursorOff();
   )");
   const std::unique_ptr<GBitmap> frame = renderCanvas(70, 20);
   // The colour writeSkin gives piece n inside its white first row and column.
   auto piece = [](S32 n)
   { return ColorI(U8(30 + (n * 53) % 190), U8(30 + (n * 97) % 190), U8(30 + (n * 151) % 190), 255); };
   const ColorI black(0, 0, 0, 255);
   for (const S32 left : { 0, 40 })
   {
      SCOPED_TRACE(left == 0 ? "eight pieces" : "nine pieces");
      const S32 bottomEdge = left == 0 ? 6 : 7, bottomRight = left == 0 ? 7 : 8;
      EXPECT_EQ(framePixel(*frame, left + 3, 1), black) << "between the top-left corner and the top edge";
      EXPECT_EQ(framePixel(*frame, left + 14, 1), piece(1)) << "the top edge";
      EXPECT_EQ(framePixel(*frame, left + 26, 1), piece(1)) << "the top edge over the top-right corner";
      EXPECT_EQ(framePixel(*frame, left + 29, 1), piece(2)) << "the top-right corner";
      EXPECT_EQ(framePixel(*frame, left + 4, 18), black) << "between the bottom-left corner and the bottom edge";
      EXPECT_EQ(framePixel(*frame, left + 14, 18), piece(bottomEdge)) << "the bottom edge";
      EXPECT_EQ(framePixel(*frame, left + 26, 18), piece(bottomEdge)) << "the bottom edge over its right corner";
      EXPECT_EQ(framePixel(*frame, left + 29, 18), piece(bottomRight)) << "the bottom-right corner";
   }
}

TEST_F(GuiPixelTest, TheDemosStartScreen)
{
   // The demo's own profiles and screen, from a copy of its folder in the content tree.
   copyDemoScreens();
   eval(R"(
      exec("ui/profiles.cs");
      exec("ui/startScreen.gui");
      StartVersion.setText("Version line");
      $Demo::status = "Running for 3 seconds";
      Canvas.setContent(StartScreen);
      Canvas.setCursor(DefaultCursor);
      Canvas.setCursorPos(330, 300);
   )");
   gCanvas->renderFrame(false, false);
   EXPECT_TRUE(canvasMatches("guiDemoStartScreen", 640, 480));
}
