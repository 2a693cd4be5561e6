// Frames of the buttons, the slider and the text fields in their fixed states (normal, hover, disabled, pressed), one row of the sheet per control.
#include "gui/guiTestSupport.h"

#include "gui/guiControlTestSupport.h"
#include "gui/guiStateSheet.h"
#include "platform/platformTimer.h"

// Builds the skins and art on disk, puts one control of each kind on a screen, and captures them
// cell by cell into a sheet that is compared as one picture. Scripts and image files come first
// because the profiles and bitmap buttons refer to them by name.
TEST_F(GuiPixelTest, ButtonsSliderAndTextFieldsInEveryState)
{
   // Bitmap button art: one flat colour a state, with a white diagonal that shows the stretch.
   const std::pair<const char*, ColorI> buttonArt[] = {
      { "art_n", ColorI(40, 120, 200, 255) },
      { "art_h", ColorI(60, 200, 230, 255) },
      { "art_d", ColorI(20, 40, 120, 255) },
      { "art_i", ColorI(110, 110, 110, 255) },
   };
   // The files are named art_n.png to art_i.png, while the buttons ask for "art". No plain art.png
   // is written, so the normal state has to fall back to the _n file.
   for (const auto& [name, color] : buttonArt)
   {
      GBitmap art(16, 8);
      // The image is twice as wide as it is high, so x / 2 == y marks two pixels in each row: at y
      // 3 these are x 6 and 7. Drawn into a 48 by 20 button, the diagonal shows whether the width
      // and height were scaled to fit.
      for (U32 y = 0; y < 8; y++)
         for (U32 x = 0; x < 16; x++)
            art.setColor(x, y, x / 2 == y ? ColorI(255, 255, 255, 255) : color);
      ASSERT_TRUE(writePNGFile(art, std::string(name) + ".png"));
   }
   // Each skin is a list of piece sizes, and the order of the list is the order of the pieces. The
   // first three use one size throughout. The slider's pieces differ in width, 4 or 8 pixels at a
   // height of 12, so mixing them up would change the picture.
   ASSERT_TRUE(writeSkin("themeSkin", std::vector<Point2I>(36, Point2I(6, 6))));
   ASSERT_TRUE(writeSkin("checkSkin", std::vector<Point2I>(4, Point2I(12, 12))));
   ASSERT_TRUE(writeSkin("radioSkin", std::vector<Point2I>(4, Point2I(10, 10))));
   ASSERT_TRUE(writeSkin("sliderSkin", { { 4, 12 }, { 8, 12 }, { 4, 12 }, { 8, 12 }, { 8, 12 } }));
   // The controls are 48 by 20 and sit 30 pixels apart, so neighbours do not overlap. Check and
   // PlainCheck are switched on after the screen is shown while Radio stays off, so the sheet has
   // both marked and unmarked boxes. The cursor is hidden to keep it out of the captures.
   eval(R"(
      new GuiControlProfile(BackProfile) { opaque = true; fillColor = "40 60 90 255"; };
      new GuiControlProfile(PlainButtonProfile) { modal = true; border = 1; borderColor = "0 0 0 255"; fillColor = "200 200 200 255";
         borderColorHL = "255 255 0 255"; fillColorHL = "120 120 120 255"; fontType = "DejaVu Sans"; fontSize = 12;
         fontColor = "0 0 0 255"; fontColorHL = "200 0 0 255"; fontColorNA = "150 150 150 255";
         fontColorSEL = "255 255 255 255"; justify = "center"; };
      new GuiControlProfile(ThemedButtonProfile : PlainButtonProfile) { bitmap = "themeSkin"; };
      new GuiControlProfile(CheckProfile : PlainButtonProfile) { bitmap = "checkSkin"; justify = "left";
         fontColor = "255 255 255 255"; };
      new GuiControlProfile(RadioProfile : CheckProfile) { bitmap = "radioSkin"; };
      new GuiControlProfile(PlainCheckProfile : CheckProfile) { bitmap = ""; borderColorNA = "90 90 90 255";
         fillColor = "230 230 230 255"; fillColorHL = "255 255 0 255"; fontColorNA = "150 150 150 255"; };
      new GuiControlProfile(BorderButtonProfile) { modal = true; fontColorHL = "255 200 0 255"; };
      new GuiControlProfile(EditProfile) { modal = true; canKeyFocus = true; opaque = true;
         fillColor = "255 255 255 255"; border = 1; borderColor = "0 0 0 255"; fontType = "DejaVu Sans"; fontSize = 12;
         fontColor = "0 0 0 255"; fontColorNA = "150 150 150 255"; fontColorHL = "255 255 255 255";
         fillColorHL = "40 80 160 255"; cursorColor = "255 0 0 255"; };
      new GuiControlProfile(SliderProfile) { modal = true; bitmap = "sliderSkin"; fontType = "DejaVu Sans"; fontSize = 12; };
      new GuiControl(Screen) { profile = BackProfile;
         new GuiButtonCtrl(Plain) { profile = PlainButtonProfile; position = "10 10"; extent = "48 20"; text = "Push"; };
         new GuiButtonCtrl(Themed) { profile = ThemedButtonProfile; position = "10 40"; extent = "48 20";
            text = "Theme"; };
         new GuiCheckBoxCtrl(Check) { profile = CheckProfile; position = "10 70"; extent = "48 20"; text = "On"; };
         new GuiCheckBoxCtrl(PlainCheck) { profile = PlainCheckProfile; position = "10 100"; extent = "48 20";
            text = "Box"; };
         new GuiRadioCtrl(Radio) { profile = RadioProfile; position = "10 130"; extent = "48 20"; text = "Off"; };
         new GuiBitmapButtonCtrl(Bitmap) { profile = PlainButtonProfile; position = "10 160"; extent = "48 20";
            bitmap = "art"; };
         new GuiBitmapButtonTextCtrl(BitmapText) { profile = PlainButtonProfile; position = "10 190";
            extent = "48 20"; bitmap = "art"; text = "Text"; };
         new GuiBorderButtonCtrl(Border) { profile = BorderButtonProfile; position = "10 220"; extent = "48 20"; };
         new GuiSliderCtrl(Slider) { profile = SliderProfile; position = "10 250"; extent = "48 20"; value = 0.5; };
         new GuiTextEditCtrl(Edit) { profile = EditProfile; position = "10 280"; extent = "48 20"; text = "Edit"; };
         new GuiTextEditSliderCtrl(Number) { profile = EditProfile; position = "10 310"; extent = "48 20";
            text = "5"; increment = 1; range = "0 10"; format = "%1.0f"; };
      };
      Canvas.setContent(Screen);
      Canvas.hideCursor();
      Check.setStateOn(true);
      PlainCheck.setStateOn(true);
   )");
   // The order here is the order of the sheet's rows, so moving a name changes the reference
   // picture. Number is left out because its arrows need cases of their own.
   const std::vector<const char*> rows = { "Plain",  "Themed",     "Check",  "PlainCheck", "Radio",
                                           "Bitmap", "BitmapText", "Border", "Slider",     "Edit" };
   // Ten rows for the names above and one more for the numeric field. A cell of 52 by 24 leaves 4
   // pixels over in each direction around a 48 by 20 control.
   GuiStateSheet sheet(GuiStateSheet::StateCount, S32(rows.size()) + 1, Point2I(52, 24));
   // Fills rows 0 to 9, so the numeric field's cases can start at row index 10, the size of the
   // list. Each of those cases first sets the text back to 5, since a held arrow changes the value
   // and would otherwise carry over into the next cell. Their press points, (42, 5) and (42, 15),
   // lie near the right edge in the upper and the lower half of the field.
   sheet.captureEveryState(rows);
   // The numeric field's arrows, each held; the held arrow stepped the value once.
   sheet.captureCases({ { { "Number", "Number.setText(5);", GuiFixedState::Normal },
                          { "Number", "Number.setText(5);", GuiFixedState::Disabled },
                          { "Number", "Number.setText(5);", GuiFixedState::Pressed, Point2I(42, 5) },
                          { "Number", "Number.setText(5);", GuiFixedState::Pressed, Point2I(42, 15) } } },
                      S32(rows.size()));
   EXPECT_TRUE(sheet.matches("guiButtonStates"));
   // The presses were dragged off before their release: no toggle flipped.
   EXPECT_EQ(eval("return Check.getValue();"), "1");
   // Radio was never switched on, so 0 means that being captured in the pressed state did not
   // select it.
   EXPECT_EQ(eval("return Radio.getValue();"), "0");
}

TEST_F(GuiPixelTest, TextFieldCursorBlinks)
{
   // The field is given the focus after it is on the canvas, then the cursor is put between "Ed"
   // and "it", where it can be told apart from the border.
   eval(R"(
      new GuiControlProfile(BackProfile) { opaque = true; fillColor = "40 60 90 255"; };
      new GuiControlProfile(EditProfile) { modal = true; canKeyFocus = true; opaque = true;
         fillColor = "255 255 255 255"; border = 1; borderColor = "0 0 0 255"; fontType = "DejaVu Sans"; fontSize = 12;
         fontColor = "0 0 0 255"; cursorColor = "255 0 0 255"; };
      new GuiControl(Screen) { profile = BackProfile;
         new GuiTextEditCtrl(Edit) { profile = EditProfile; position = "10 10"; extent = "48 20"; text = "Edit"; };
      };
      Canvas.setContent(Screen);
      Canvas.hideCursor();
      Edit.makeFirstResponder(true);
      Edit.setCursorPos(2);
   )");
   // The cursor turns on after more than three frames and half a second of the game's clock, and
   // off after as many again.
   GuiStateSheet sheet(3, 1, Point2I(52, 24));
   auto* edit = find<GuiControl>("Edit");
   // The columns follow one another in time: the blink carries on from one to the next, so they
   // cannot be captured in another order or on their own.
   for (S32 column = 0; column < 3; column++)
   {
      // Both limits have to be passed: four frames are more than three, and 4 times 200 ms is 800
      // ms, more than half a second. Three frames would reach 600 ms but still fall short on the
      // frame count.
      for (int frame = 0; frame < 4; frame++)
      {
         // The clock is moved by hand, so the blink does not depend on how fast the test runs. It
         // moves before the frame is drawn so that the frame sees the new time.
         Platform::advanceTime(200);
         gCanvas->renderFrame(false, false);
      }
      sheet.captureState(column, 0, edit, GuiFixedState::Normal);
   }
   EXPECT_TRUE(sheet.matches("guiTextFieldCursorBlink"));
}

// Collects controls whose look depends on a value or a bitmap instead of on the mouse, so one
// picture of the canvas is enough and no state sheet is used.
TEST_F(GuiPixelTest, ProgressColourPickersBitmapsAndText)
{
   GBitmap tile(8, 8);
   // Four quadrants of 4 by 4 pixels: red and blue on top, green and near white below. As no two
   // are alike, a flip, a wrong stretch or a shifted tile start shows up in the picture.
   for (U32 y = 0; y < 8; y++)
      for (U32 x = 0; x < 8; x++)
         tile.setColor(x, y,
                       x < 4 ? (y < 4 ? ColorI(220, 40, 40, 255) : ColorI(40, 200, 40, 255))
                             : (y < 4 ? ColorI(40, 40, 220, 255) : ColorI(240, 240, 240, 255)));
   ASSERT_TRUE(writePNGFile(tile, "tile.png"));
   // Eight pieces are what a bitmap border needs before it will wake.
   ASSERT_TRUE(writeSkin("frameSkin", std::vector<Point2I>(8, Point2I(6, 6))));
   // The pickers are laid out four to a row: for $i = 5 the position is 4 + 1 * 48 and 26 + 1 *
   // 36, that is "52 62". Picker0 is skipped when the selectors are set, hence the loop from 1.
   // Tiled.setValue(2, 6) has half the 8 pixel bitmap added to it, which makes the tile origin (6,
   // 10). The Empty bar gets no value, so it shows the starting state beside 0.5 and 1.
   eval(R"(
      new GuiControlProfile(BackProfile) { opaque = true; fillColor = "40 60 90 255"; };
      new GuiControlProfile(ProgressProfile) { fillColor = "40 200 40 255"; border = 1; borderColor = "255 255 255 255";
         fontType = "DejaVu Sans"; fontSize = 12; fontColor = "255 255 255 255"; justify = "center"; };
      new GuiControlProfile(PickerProfile) { border = 1; borderColor = "255 255 255 255"; };
      new GuiControlProfile(FrameProfile) { bitmap = "frameSkin"; opaque = true; fillColor = "250 240 200 255"; };
      new GuiControlProfile(BorderedBitmapProfile) { border = 1; borderColor = "255 255 0 255"; };
      new GuiControlProfile(LeftTextProfile) { fontType = "DejaVu Sans"; fontSize = 12; fontColor = "255 255 255 255";
         justify = "left"; };
      new GuiControlProfile(CentreTextProfile : LeftTextProfile) { justify = "center"; fontColor = "255 220 0 255"; };
      new GuiControlProfile(RightTextProfile : LeftTextProfile) { justify = "right"; fontColor = "120 220 255 255"; };
      new GuiControl(Screen) { profile = BackProfile;
         new GuiProgressCtrl(Empty) { profile = ProgressProfile; position = "4 4"; extent = "60 16"; };
         new GuiProgressCtrl(Half) { profile = ProgressProfile; position = "68 4"; extent = "60 16"; text = "Half"; };
         new GuiProgressCtrl(Full) { profile = ProgressProfile; position = "132 4"; extent = "60 16"; };
      };
      // One picker a display mode, the selector at the same point of each.
      $mode[0] = "Pallet"; $mode[1] = "HorizColor"; $mode[2] = "VertColor"; $mode[3] = "HorizBrightnessColor";
      $mode[4] = "VertBrightnessColor"; $mode[5] = "BlendColor"; $mode[6] = "HorizAlpha"; $mode[7] = "VertAlpha";
      for ($i = 0; $i < 8; $i++)
         Screen.add(new GuiColorPickerCtrl("Picker" @ $i) { profile = PickerProfile; DisplayMode = $mode[$i];
            BaseColor = "0.9 0.5 0.1 1"; position = 4 + ($i % 4) * 48 SPC 26 + mFloor($i / 4) * 36;
            extent = "44 32"; });
      Screen.add(new GuiBitmapCtrl(Stretched) { profile = BorderedBitmapProfile; position = "4 100"; extent = "30 20";
         bitmap = "tile"; });
      Screen.add(new GuiBitmapCtrl(Tiled) { position = "40 100"; extent = "30 20"; bitmap = "tile"; wrap = true; });
      Screen.add(new GuiBitmapCtrl(NoBitmap) { profile = BorderedBitmapProfile; position = "76 100"; extent = "20 20"; });
      Screen.add(new GuiBitmapBorderCtrl(Framed) { profile = FrameProfile; position = "102 100"; extent = "90 20"; });
      Screen.add(new GuiTextCtrl() { profile = LeftTextProfile; position = "4 124"; extent = "60 16"; text = "Left"; });
      Screen.add(new GuiTextCtrl() { profile = CentreTextProfile; position = "68 124"; extent = "60 16";
         text = "Centre"; });
      Screen.add(new GuiTextCtrl() { profile = RightTextProfile; position = "132 124"; extent = "60 16";
         text = "Right"; });
      Canvas.setContent(Screen);
      Canvas.hideCursor();
      Half.setValue(0.5);
      Full.setValue(1);
      for ($i = 1; $i < 8; $i++)
         ("Picker" @ $i).setSelectorPos("14 10");
      Tiled.setValue(2, 6);
   )");
   // The area just holds the layout: the rightmost controls end at x 192 and the last row of text
   // at y 140, which leaves a margin of 4 pixels. A control added beyond that would not be
   // compared.
   EXPECT_TRUE(canvasMatches("guiValueAndBitmapControls", 196, 144));
}

// Checks where the cursor is drawn when one line mixes two font sizes and a mark-up tag takes up
// positions without being visible.
TEST_F(GuiPixelTest, MarkUpEditorCursorFollowsItsLine)
{
   // EditArea gives the captures a fixed frame of 100 by 44 around the editor. Elsewhere can take
   // the focus and lies far from that frame, so it stays out of the picture. The reflow at the end
   // lays the text out before a cursor position is set.
   eval(R"(
      new GuiControlProfile(BackProfile) { opaque = true; fillColor = "255 255 255 255"; };
      new GuiControlProfile(EditorProfile) { modal = true; canKeyFocus = true; fontType = "DejaVu Sans"; fontSize = 12;
         fontColor = "0 0 0 255"; cursorColor = "255 0 0 255"; };
      new GuiControl(Screen) { profile = BackProfile;
         new GuiControl(EditArea) { position = "4 4"; extent = "100 44";
            new GuiMLTextEditCtrl(Editor) { profile = EditorProfile; extent = "100 44"; };
         };
         new GuiControl(Elsewhere) { profile = EditorProfile; position = "600 400"; extent = "10 10"; };
      };
      Canvas.setContent(Screen);
      Canvas.hideCursor();
      Editor.setText("Plain <font:DejaVu Sans:20>Big\nsecond line");
      Editor.forceReflow();
   )");
   // Units of the raw mark-up: "Plain " 0-5, the tag 6-26, "Big" 27-29, the line break 30, "second line" 31-41.
   const auto at = [](int unit)
   { return "Editor.makeFirstResponder(true); Editor.setCursorPosition(" + std::to_string(unit) + ");"; };
   // The first case sets a position and then hands the focus away, showing the editor without
   // focus. The others take the focus back and try the start of the text, the middle of the small
   // word, the place before the "g" of the large one, and 42, one past the last unit, which is the
   // end of the second line.
   const std::vector<std::vector<GuiStateCase>> rows = {
      { { "EditArea", "Editor.setCursorPosition(3); Elsewhere.makeFirstResponder(true);", GuiFixedState::Normal },
        { "EditArea", at(0), GuiFixedState::Normal },
        { "EditArea", at(3), GuiFixedState::Normal },
        { "EditArea", at(29), GuiFixedState::Normal },
        { "EditArea", at(42), GuiFixedState::Normal } },
   };
   // One column for each of the five cases, in cells 4 pixels larger than EditArea in both
   // directions.
   GuiStateSheet sheet(5, 1, Point2I(104, 48));
   sheet.captureCases(rows);
   EXPECT_TRUE(sheet.matches("guiMLEditCursor"));
}
