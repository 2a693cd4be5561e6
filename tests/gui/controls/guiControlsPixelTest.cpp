// Frames of the controls: window frames, buttons, check box, slider, progress bar and tab book, windows, tab books and panes in their states, against references; the colour picker's read-back.
#include "gui/guiTestSupport.h"

#include "gui/controls/guiSliderCtrl.h"
#include "gui/guiControlTestSupport.h"
#include "gui/guiStateSheet.h"
#include "platform/platformWindow.h"

namespace
{
   /// The window skin: buttons 12 x 12, title ends 6 x 16 and middles 8 x 16, borders 4 x 8,
   /// bottom corners 4 x 4 and the bottom edge 8 x 4.
   std::vector<Point2I> windowSkinPieces()
   {
      // The order is fixed, because a control picks its pieces by index. Twelve buttons, two title
      // groups of three and five border pieces make 12 + 6 + 5 = 23.
      std::vector<Point2I> pieces(12, Point2I(12, 12));
      // One title group for each focus state: left end, right end, then middle. Both groups have
      // the same sizes, so a frame can tell them apart by the pieces' colours alone.
      for (int focus = 0; focus < 2; focus++)
         pieces.insert(pieces.end(), { { 6, 16 }, { 6, 16 }, { 8, 16 } });
      pieces.insert(pieces.end(), { { 4, 8 }, { 4, 8 }, { 4, 4 }, { 8, 4 }, { 4, 4 } });
      return pieces;
   }

   // Evaluated before a test's own script, since the Screen there names BackProfile. Its blue
   // shows wherever a control leaves its area undrawn.
   const char* const Backdrop = R"(
      new GuiControlProfile(BackProfile) { opaque = true; fillColor = "40 60 90 255"; };
   )";
}

// Three windows share one frame: a centred title with its buttons on the left, a left-justified
// title without a maximize button, and a skin one piece short. The third has to leave bare
// backdrop in its place.
TEST_F(GuiPixelTest, WindowFramesCentredLeftAndShortOfPieces)
{
   // The skins have to exist before the script runs, because the profiles name them as their
   // bitmaps. The ASSERT stops the test here instead of letting it fail later on a puzzling frame
   // difference.
   ASSERT_TRUE(writeSkin("windowSkin", windowSkinPieces()));
   std::vector<Point2I> shortSkin = windowSkinPieces();
   // Drops the last bottom corner and leaves 22 of the 23 pieces. The other pieces keep their
   // indices, so the count is all that is wrong with this skin.
   shortSkin.pop_back();
   ASSERT_TRUE(writeSkin("shortSkin", shortSkin));
   eval(Backdrop);
   // The second and third profiles copy SkinnedWindowProfile and override only what they list, so
   // a change to the first one's font or colours changes all the windows here and their reference
   // frame.
   eval(R"(
      new GuiControlProfile(SkinnedWindowProfile) { bitmap = "windowSkin"; fillColor = "220 220 200 255";
         fontType = "DejaVu Sans"; fontSize = 12; fontColor = "0 0 0 255"; justify = "center"; textOffset = "2 1"; };
      new GuiControlProfile(LeftWindowProfile : SkinnedWindowProfile) { justify = "left"; textOffset = "2 2"; };
      new GuiControlProfile(ShortWindowProfile : SkinnedWindowProfile) { bitmap = "shortSkin"; };
      new GuiControl(Screen) { profile = BackProfile;
         new GuiWindowCtrl(Skinned) { profile = SkinnedWindowProfile; position = "4 4"; extent = "120 80"; text = "Skin"; };
         new GuiWindowCtrl(Left) { profile = LeftWindowProfile; position = "132 4"; extent = "120 80"; text = "Left";
            canMaximize = false; };
         // 22 pieces: the window never wakes and is not drawn.
         new GuiWindowCtrl(Short) { profile = ShortWindowProfile; position = "4 92"; extent = "120 40"; text = "Short"; };
      };
      Canvas.setContent(Screen);
      Canvas.cursorOff();
   )");
   // The windows reach x = 132 + 120 = 252 and y = 92 + 40 = 132, so 256 x 136 holds them all with
   // the same margin of 4 as at the top left.
   EXPECT_TRUE(canvasMatches("guiWindowFrames", 256, 136));
}

// Checks two pixels instead of a reference image: one on a tab, which must come from the skin, and
// one on the page area, which must stay untouched.
TEST_F(GuiPixelTest, TabBookSkinsItsTabsFromTwentyPieces)
{
   // Twenty pieces: the tabs draw from the skin; the background's nine pieces start at 19 and need 28,
   // so the page area is left as it was (black), not filled.
   std::vector<Point2I> pieces(18, Point2I(6, 18));
   // Pieces 18 and 19 bring the count to 18 + 2 = 20. That covers the tab pieces 0 to 17, while of
   // the background's range 19 to 27 only the first piece is there.
   pieces.insert(pieces.end(), 2, Point2I(6, 6));
   ASSERT_TRUE(writeSkin("shortBookSkin", pieces));
   // All three fill colours are red and the screen behind is black. A book that fell back to plain
   // fills would therefore turn the sampled pixels red and fail the checks below.
   eval(R"(
      new GuiControlProfile(BlackProfile) { opaque = true; fillColor = "0 0 0 255"; };
      new GuiControlProfile(ShortBookProfile) { bitmap = "shortBookSkin"; fillColor = "255 0 0 255";
         fillColorHL = "255 0 0 255"; fillColorNA = "255 0 0 255"; fontType = "DejaVu Sans"; fontSize = 12;
         fontColor = "255 255 255 255"; justify = "center"; };
      new GuiControl(Screen) { profile = BlackProfile;
         new GuiTabBookCtrl(Book) { profile = ShortBookProfile; position = "0 0"; extent = "120 60"; TabHeight = 18;
            new GuiTabPageCtrl() { text = "A"; };
         };
      };
      Canvas.setContent(Screen);
      Canvas.cursorOff();
   )");
   // The book sits at 0 0 and is 120 x 60, the size of the frame, so the pixel positions below are
   // also positions within the book.
   const std::unique_ptr<GBitmap> frame = renderCanvas(120, 60);
   ColorI tab, page;
   // Row 9 is halfway down the 18-high tab and row 40 is well below it. Column 45 has to miss the
   // caption, as the white letter would hide the skin's colour.
   frame->getColor(45, 9, tab);
   frame->getColor(60, 40, page);
   // The selected tab's middle: piece 1 of the skin, in the colour writeSkin gives it.
   EXPECT_EQ(tab, ColorI(30 + 53, 30 + 97, 30 + 151, 255));
   // Black is the screen's own fill showing through. Red here would mean that the page area was
   // filled although its pieces are missing.
   EXPECT_EQ(page, ColorI(0, 0, 0, 255));
}

// One frame of the smaller controls, each put in a state that differs from its default: a toggle
// and a check box switched on, a slider at a quarter, a progress bar at 0.4 and the second tab
// selected.
TEST_F(GuiPixelTest, ButtonsSliderProgressAndTabBook)
{
   // Only ThemedButtonProfile names this skin. The plain button and the check box have profiles
   // without a bitmap, so the frame covers skinned and unskinned drawing side by side.
   ASSERT_TRUE(writeSkin("buttonSkin", std::vector<Point2I>(36, Point2I(6, 6))));
   eval(Backdrop);
   // The order at the end matters. $progress is set before setContent wakes the controls, or the
   // progress label would miss its text. The states are set once the controls are awake;
   // selectPage counts from 0, so 1 is the page "Two".
   eval(R"(
      new GuiControlProfile(PlainButtonProfile) { border = 1; borderColor = "0 0 0 255"; fillColor = "200 200 200 255";
         borderColorHL = "255 255 0 255"; fillColorHL = "120 120 120 255"; fontType = "DejaVu Sans"; fontSize = 12;
         fontColor = "0 0 0 255"; justify = "center"; };
      new GuiControlProfile(ThemedButtonProfile : PlainButtonProfile) { bitmap = "buttonSkin"; };
      new GuiControlProfile(CheckProfile : PlainButtonProfile) { justify = "left"; fontColor = "255 255 255 255"; };
      new GuiControlProfile(SliderProfile) { fontType = "DejaVu Sans"; fontSize = 12; fontColor = "255 255 255 255";
         bevelColorHL = "255 255 255 255"; bevelColorLL = "0 0 0 255"; fillColor = "160 160 160 255";
         borderColorNA = "60 60 60 255"; };
      new GuiControlProfile(ProgressProfile) { fillColor = "40 200 40 255"; border = 1; borderColor = "255 255 255 255";
         fontType = "DejaVu Sans"; fontSize = 12; fontColor = "255 255 255 255"; justify = "center"; };
      new GuiControlProfile(BookProfile) { fillColor = "200 200 200 255"; fillColorHL = "230 230 160 255";
         fillColorNA = "120 120 120 255"; fontType = "DejaVu Sans"; fontSize = 12; fontColor = "0 0 0 255";
         justify = "center"; };
      new GuiControl(Screen) { profile = BackProfile;
         new GuiButtonCtrl() { profile = PlainButtonProfile; position = "4 4"; extent = "60 20"; text = "Plain"; };
         new GuiButtonCtrl(Themed) { profile = ThemedButtonProfile; position = "68 4"; extent = "60 20"; text = "Themed";
            buttonType = "ToggleButton"; };
         new GuiCheckBoxCtrl(Check) { profile = CheckProfile; position = "132 4"; extent = "80 20"; text = "Check"; };
         new GuiSliderCtrl(Slide) { profile = SliderProfile; position = "4 30"; extent = "120 20"; ticks = 3; value = 0.25; };
         new GuiProgressCtrl() { profile = ProgressProfile; position = "132 30"; extent = "80 20";
            variable = "$progress"; };
         new GuiTabBookCtrl(Book) { profile = BookProfile; position = "4 56"; extent = "208 60"; TabHeight = 18;
            MinTabWidth = 40;
            new GuiTabPageCtrl() { text = "One"; };
            new GuiTabPageCtrl() { text = "Two"; };
            new GuiTabPageCtrl() { text = "Three"; };
         };
      };
      // The label takes the variable's text at wake.
      $progress = 0.4;
      Canvas.setContent(Screen);
      Canvas.cursorOff();
      Themed.setStateOn(true);
      Check.setStateOn(true);
      Book.selectPage(1);
   )");
   // The tab book reaches furthest, to x = 4 + 208 = 212 and y = 56 + 60 = 116, which leaves a
   // margin of 4 in a 216 x 120 frame.
   EXPECT_TRUE(canvasMatches("guiButtonsSliderProgressBook", 216, 120));
}

// The picker takes its colour from the rendered frame. The test reads the same pixel back on its
// own and compares the two, then checks that the picker's command runs once for a moved selector
// and not once for each frame.
TEST_F(GuiPixelTest, ColorPickerReadsTheDrawnPixelAtItsSelector)
{
   eval(Backdrop);
   // $pickerActed is zeroed last, so that actions run while the picker wakes or its selector is
   // placed are not counted. What remains is the action of the coming render.
   eval(R"(
      new GuiControlProfile(PickerProfile) { border = 1; borderColor = "255 255 255 255"; };
      new GuiControl(Screen) { profile = BackProfile;
         new GuiColorPickerCtrl(Picker) { profile = PickerProfile; position = "10 10"; DisplayMode = "HorizColor";
            ActionOnMove = true; command = "$pickerActed++;"; };
      };
      Canvas.setContent(Screen);
      Canvas.cursorOff();
      Picker.setSelectorPos("50 12");
      $pickerActed = 0;
   )");
   // This render does the picker's read; before it getPickColor would not yet hold the colour at
   // the new selector position.
   gCanvas->renderFrame(false, false);
   auto* picker = find<GuiColorPickerCtrl>("Picker");
   // The canvas pixel (s.x, s.y - 1) of the same frame, s = position + selector + 1.
   S32 windowWidth = 0, windowHeight = 0;
   // The height is needed to turn a canvas row, counted from the top, into a row for
   // readPixelsToBitmap, which counts from the bottom.
   Platform::getWindowSize(windowWidth, windowHeight);
   // With the picker at 10 10 and the selector at 50 12 this is the pixel (61, 22).
   const Point2I pixel(10 + 50 + 1, 10 + 12 + 1 - 1);
   // Reads a single pixel, with its row flipped: in a window 480 high, canvas row 22 becomes row
   // 480 - 1 - 22 = 457. It has to happen before the next render, so that both reads see the same
   // frame.
   std::unique_ptr<GBitmap> frame = readPixelsToBitmap(pixel.x, windowHeight - 1 - pixel.y, 1, 1);
   ColorI drawn;
   ASSERT_TRUE(frame->getColor(0, 0, drawn));
   const ColorF& picked = picker->getPickColor();
   // The picker holds floats from 0 to 1 and the bitmap holds bytes, hence the factor of 255. The
   // tolerance of 1 allows for rounding between them.
   EXPECT_NEAR(picked.red * 255.0f, drawn.red, 1.0f);
   EXPECT_NEAR(picked.green * 255.0f, drawn.green, 1.0f);
   EXPECT_NEAR(picked.blue * 255.0f, drawn.blue, 1.0f);
   // A range colour, not the backdrop; the action ran once for the read.
   EXPECT_GT(drawn.red + drawn.green + drawn.blue, 200);
   // A count of 1 shows that the action ran, and that one new colour did not set it off twice.
   EXPECT_EQ(eval("return $pickerActed;"), "1");
   // No new read until the selector moves again.
   gCanvas->renderFrame(false, false);
   // The selector has not moved since the first render, so the second one must leave the count
   // alone. An action for every frame would give 2.
   EXPECT_EQ(eval("return $pickerActed;"), "1");
}

// Tick counts come from script unchecked. A huge and a negative one are drawn here, one on a
// slider wider than tall and one on a slider taller than wide, so both directions of the track are
// covered.
TEST_F(GuiPixelTest, SliderWithAnyTickCountDrawsABoundedTrack)
{
   eval(Backdrop);
   // 2000000000 still fits a signed 32-bit integer, so it reaches the drawing code as a real
   // count. A loop over all of it would hold up the render below for a very long time.
   eval(R"(
      new GuiControlProfile(SliderProfile) { fontColor = "255 255 255 255"; };
      new GuiControl(Screen) { profile = BackProfile;
         new GuiSliderCtrl(Wide) { profile = SliderProfile; position = "4 4"; extent = "60 20"; ticks = 2000000000; };
         new GuiSliderCtrl(Tall) { profile = SliderProfile; position = "70 4"; extent = "20 60"; ticks = -7; };
      };
      Canvas.setContent(Screen);
      Canvas.cursorOff();
   )");
   // Script may give any count: the marks are capped at one a pixel, negative counts draw the ends.
   gCanvas->renderFrame(false, false);
   // The cap belongs to the drawing alone: the field still returns the number the script gave it.
   EXPECT_EQ(eval("return Wide.ticks;"), "2000000000");
   EXPECT_FALSE(find<GuiSliderCtrl>("Tall")->isValueDisplayed());
}

// Fills a sheet with one row for each control and one cell for each state. A last row, made with
// real clicks, shows windows minimized and maximized. A single reference image covers the whole
// sheet.
TEST_F(GuiPixelTest, WindowsTabBooksAndPanesInTheirStates)
{
   ASSERT_TRUE(writeSkin("windowSkin", windowSkinPieces()));
   std::vector<Point2I> bookPieces(18, Point2I(6, 18));    // six three-piece tab groups
   bookPieces.insert(bookPieces.end(), 10, Point2I(6, 6)); // one unused, the nine-piece background
   ASSERT_TRUE(writeSkin("bookSkin", bookPieces));
   // Two 12 x 12 images, then a strip 6 high in three parts: 4 wide, 8 wide and 4 wide.
   ASSERT_TRUE(writeSkin("paneSkin", { { 12, 12 }, { 12, 12 }, { 4, 6 }, { 8, 6 }, { 4, 6 } }));
   eval(Backdrop);
   // Elsewhere exists to take the keyboard focus away from the windows. At 600 400 it lies outside
   // every captured area, so it never shows in a cell.
   eval(R"(
      new GuiControlProfile(SkinnedWindowProfile) { modal = true; canKeyFocus = true; bitmap = "windowSkin";
         fillColor = "220 220 200 255"; fontType = "DejaVu Sans"; fontSize = 12; fontColor = "0 0 0 255";
         justify = "center"; textOffset = "2 1"; };
      new GuiControlProfile(LeftWindowProfile : SkinnedWindowProfile) { justify = "left"; textOffset = "2 2"; };
      new GuiControlProfile(PlainBookProfile) { modal = true; fillColor = "200 200 200 255";
         fillColorHL = "230 230 160 255"; fillColorNA = "120 120 120 255"; fontType = "DejaVu Sans"; fontSize = 12;
         fontColor = "0 0 0 255"; justify = "center"; };
      new GuiControlProfile(SkinnedBookProfile : PlainBookProfile) { bitmap = "bookSkin"; };
      new GuiControlProfile(PlainPaneProfile) { modal = true; fontType = "DejaVu Sans"; fontSize = 12;
         fontColor = "255 255 255 255"; fontColorHL = "255 200 0 255"; borderColor = "255 255 255 255"; };
      new GuiControlProfile(SkinnedPaneProfile : PlainPaneProfile) { bitmap = "paneSkin"; };
      new GuiControlProfile(PaneContentProfile) { opaque = true; fillColor = "250 240 200 255"; };
      new GuiControlProfile(FocusProfile) { canKeyFocus = true; };
      new GuiControl(Screen) { profile = BackProfile;
         new GuiControl(Elsewhere) { profile = FocusProfile; position = "600 400"; extent = "10 10"; };
         new GuiWindowCtrl(SkinnedWindow) { profile = SkinnedWindowProfile; position = "4 4"; extent = "80 50";
            text = "Skin"; };
         new GuiWindowCtrl(LeftWindow) { profile = LeftWindowProfile; position = "100 4"; extent = "80 50";
            text = "Left"; };
      };
   )");
   // Builds the names from $kind: with $k = 1 the book is PlainBook with PlainBookProfile at "100
   // 70", as 4 + 1 * 96 = 100. The table below uses these names. barBehindText is true only for
   // the skinned pane, which is why AfterPane is added to show the other order with a skin.
   eval(R"(
      for ($k = 0; $k < 2; $k++)
      {
         $kind = getWord("Skinned Plain", $k);
         Screen.add(new GuiTabBookCtrl($kind @ "Book") { profile = $kind @ "BookProfile"; position = 4 + $k * 96 SPC 70;
            extent = "80 40"; TabHeight = 18; MinTabWidth = 24;
            new GuiTabPageCtrl() { text = "A"; };
            new GuiTabPageCtrl() { text = "B"; };
            new GuiTabPageCtrl() { text = "C"; };
         });
         Screen.add(new GuiPaneControl($kind @ "Pane") { profile = $kind @ "PaneProfile"; position = 4 + $k * 96 SPC 130;
            extent = "80 40"; caption = "Pane"; collapsable = true; barBehindText = $k == 0;
            new GuiControl() { profile = PaneContentProfile; };
         });
         ($kind @ "Book").selectPage(0);
      }
      // The bar drawn after the caption keeps the caption's colour.
      Screen.add(new GuiPaneControl(AfterPane) { profile = SkinnedPaneProfile; position = "196 130"; extent = "80 40";
         caption = "Pane"; collapsable = true; barBehindText = false;
         new GuiControl() { profile = PaneContentProfile; };
      });
      Canvas.setContent(Screen);
      Canvas.hideCursor();
   )");
   const GuiFixedState Normal = GuiFixedState::Normal, Hover = GuiFixedState::Hover, Pressed = GuiFixedState::Pressed;
   // Focus lasts from one case to the next, so the window cases that need Elsewhere unfocused run
   // this first. Without it the pressed cells would inherit the focus set by the second case of
   // their row.
   const std::string unfocus = "Elsewhere.makeFirstResponder(false);";
   // Button points: the centred skin puts close, minimize and maximize from the left, the
   // left-justified one close, maximize and minimize from the right.
   const std::vector<std::vector<GuiStateCase>> rows = {
      { { "SkinnedWindow", unfocus, Normal },
        { "SkinnedWindow", "Elsewhere.makeFirstResponder(true);", Normal },
        { "SkinnedWindow", unfocus, Pressed, Point2I(8, 6) },
        { "SkinnedWindow", unfocus, Pressed, Point2I(36, 6) },
        { "SkinnedWindow", unfocus, Pressed, Point2I(22, 6) } },
      { { "LeftWindow", unfocus, Normal },
        { "LeftWindow", "Elsewhere.makeFirstResponder(true);", Normal },
        { "LeftWindow", unfocus, Pressed, Point2I(72, 8) },
        { "LeftWindow", unfocus, Pressed, Point2I(58, 8) },
        { "LeftWindow", unfocus, Pressed, Point2I(44, 8) } },
      { { "SkinnedBook", "SkinnedBook.selectPage(0);", Normal },
        { "SkinnedBook", "", Hover, Point2I(36, 9) },
        { "SkinnedBook", "", Pressed, Point2I(60, 9) } },
      { { "PlainBook", "PlainBook.selectPage(0);", Normal },
        { "PlainBook", "", Hover, Point2I(36, 9) },
        { "PlainBook", "", Pressed, Point2I(60, 9) } },
      { { "SkinnedPane", "", Normal },
        { "SkinnedPane", "", Hover, Point2I(40, 5) },
        { "SkinnedPane", "", Pressed, Point2I(40, 5) },
        { "SkinnedPane", "SkinnedPane.setCollapsed(true);", Normal },
        { "SkinnedPane", "", Hover, Point2I(40, 5) } },
      { { "PlainPane", "", Normal },
        { "PlainPane", "", Hover, Point2I(40, 5) },
        { "PlainPane", "", Pressed, Point2I(40, 5) },
        { "PlainPane", "PlainPane.setCollapsed(true);", Normal },
        { "PlainPane", "", Hover, Point2I(40, 5) } },
      { { "AfterPane", "", Normal }, { "AfterPane", "", Hover, Point2I(40, 5) } },
   };
   // The longest rows have five cases, and one extra row is kept for the clicks below. A window of
   // 80 x 50 with 2 pixels around it fills a cell of 84 x 54.
   GuiStateSheet sheet(5, S32(rows.size()) + 1, Point2I(84, 54));
   // Cases run in table order and build on each other. An empty script keeps what the case before
   // it left, so the last hover of a pane row shows the pane still collapsed. With tabs 24 wide, x
   // = 36 hits the second tab and x = 60 the third.
   sheet.captureCases(rows);
   // The last row: both windows minimized by a click on their minimize buttons, then the skinned one
   // maximized from there by its maximize button, which shows the restore image.
   const auto clickOn = [&](const char* window, Point2I button)
   {
      // Moves the test clock on a full second, so that two clicks in a row are not taken for a
      // double click.
      GuiTestClock::virtualMs += 1000;
      // The bounds are looked up anew for each click, because a minimized window no longer has the
      // position and size it was created with.
      const Point2I at = globalBounds(find<GuiControl>(window)).point + button;
      click(at.x, at.y);
   };
   const auto captureWindow = [&](S32 column, const char* window)
   {
      // Takes the window's present bounds, so a minimized window is captured where it now lies.
      // The rectangle grows by 2 on each side: a window at 4 4 of 80 x 50 gives 2 2 and 84 x 54.
      const RectI bounds = globalBounds(find<GuiControl>(window));
      sheet.capture(column, S32(rows.size()), RectI(bounds.point - Point2I(2, 2), bounds.extent + Point2I(4, 4)));
   };
   clickOn("SkinnedWindow", Point2I(22, 6));
   captureWindow(0, "SkinnedWindow");
   clickOn("LeftWindow", Point2I(44, 8));
   captureWindow(1, "LeftWindow");
   // The skinned window is still minimized here, so this click lands on the maximize button of its
   // minimized form. The order of the three clicks is therefore part of the test.
   clickOn("SkinnedWindow", Point2I(36, 6));
   // A maximized window is larger than a cell, so a fixed piece of the canvas's top left corner is
   // taken, where this skin has its buttons.
   sheet.capture(2, S32(rows.size()), RectI(0, 0, 84, 54));
   EXPECT_TRUE(sheet.matches("guiWindowBookPaneStates"));
}
