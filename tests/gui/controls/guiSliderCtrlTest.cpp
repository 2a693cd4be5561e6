// The value controls: slider values, clamping, snapping, commands and value display; progress clamping; colour picker selector and values.
#include "gui/guiTestSupport.h"

#include "gui/controls/guiSliderCtrl.h"

namespace
{
   const char* const SliderScreen = R"(
      new GuiControlProfile(SliderProfile) { modal = true; fontType = "DejaVu Sans"; fontSize = 14; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiSliderCtrl(Slider) { profile = SliderProfile; position = "10 10"; extent = "110 20"; ticks = 3;
            variable = "$sliderValue"; altCommand = "$alt++;"; command = "$cmd = $ThisControl;"; };
      };
      Canvas.setContent(Screen);
      function Slider::onMouseDragged(%this) { $seen = %this.getValue(); }
      $alt = 0;
   )";

   /// A mouse move with modifier bits, as the platform reports them while a key is held.
   void moveMouseWith(S32 x, S32 y, U8 modifier)
   {
      MouseMoveEvent event;
      event.xPos = x;
      event.yPos = y;
      event.modifier = modifier;
      Gui::routeMouseMoveEvent(event);
   }

   GuiSliderCtrl* slider()
   {
      return GuiSession::find<GuiSliderCtrl>("Slider");
   }
}

TEST_F(GuiTest, SliderClampsWritesItsVariableAndRunsAltCommand)
{
   eval(SliderScreen);
   EXPECT_EQ(eval("return $alt;"), "0") << "waking places the thumb without the AltCommand";
   eval("Slider.setValue(7);");
   EXPECT_EQ(eval("return Slider.getValue();"), "1");
   EXPECT_EQ(eval("return $sliderValue;"), "1");
   EXPECT_EQ(eval("return $alt;"), "1");
   // The field stores the number as it is; the next wake clamps it, silently.
   eval("Slider.value = -3;");
   EXPECT_EQ(eval("return Slider.value;"), "-3");
   eval("Canvas.setContent(new GuiControl()); Canvas.setContent(Screen);");
   EXPECT_EQ(eval("return Slider.getValue();"), "0");
   EXPECT_EQ(eval("return $alt;"), "1");
   // An empty range holds its one value.
   eval("Slider.range = \"2 2\"; Slider.setValue(5);");
   EXPECT_EQ(eval("return Slider.getValue();"), "2");
}

TEST_F(GuiTest, SliderMouseSnapsWithShiftAndCommandsOnRelease)
{
   eval(SliderScreen);
   // Track from x 5 over 100 pixels: a press at local 35 is 0.3.
   moveMouse(10 + 35, 20);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   EXPECT_FLOAT_EQ(slider()->getSliderValue(), 0.3f);
   // Shift-dragging snaps to the ticks: with 3 inner ticks the step is 0.25. The callback runs
   // before the drag step's value is applied, so it sees the value before it.
   moveMouseWith(10 + 36, 20, 1);
   EXPECT_FLOAT_EQ(slider()->getSliderValue(), 0.25f);
   EXPECT_EQ(eval("return $seen;"), "0.3");
   moveMouse(10 + 5 + 200, 20);
   EXPECT_FLOAT_EQ(slider()->getSliderValue(), 1.0f);
   EXPECT_EQ(eval("return $seen;"), "0.25");
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
   EXPECT_EQ(eval("return $cmd;"), idOf(slider()));
   EXPECT_EQ(eval("return $sliderValue;"), "1");

   // Two ticks or fewer: no snapping.
   eval("Slider.ticks = 2;");
   moveMouse(10 + 35, 20);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionMake));
   moveMouseWith(10 + 36, 20, 1);
   EXPECT_FLOAT_EQ(slider()->getSliderValue(), 0.31f);
   send(mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
}

TEST_F(GuiTest, SliderShowsItsValueOnlyWhenThereIsRoom)
{
   eval(SliderScreen);
   EXPECT_FALSE(slider()->isValueDisplayed());
   auto* profile = find<GuiControlProfile>("SliderProfile");
   ASSERT_FALSE(profile->mFont.isNull());
   const S32 fitting = S32(profile->mFont->getHeight()) + 20 - 4;
   slider()->resize(Point2I(10, 10), Point2I(110, fitting));
   eval("Canvas.setContent(new GuiControl()); Canvas.setContent(Screen);");
   EXPECT_TRUE(slider()->isValueDisplayed());
   // The thumb then sits at the top: its centre is half the thumb height down.
   EXPECT_EQ(slider()->getThumb().point.y, 0);
}

TEST_F(GuiTest, ProgressClampsItsValueAndFollowsItsVariable)
{
   eval(R"(new GuiControl(Screen) { extent = "640 480"; new GuiProgressCtrl(Bar) { variable = "$loaded"; }; };
           Canvas.setContent(Screen);)");
   const std::pair<const char*, const char*> cases[] = {
      { "1.5", "1" }, { "-2", "0" }, { "", "0" }, { "0.25", "0.25" }, { "abc", "0" }
   };
   for (const auto& [input, expected] : cases)
   {
      eval(std::string("Bar.setValue(\"") + input + "\");");
      EXPECT_EQ(eval("return Bar.getValue();"), expected) << input;
   }
   eval("$loaded = 0.75;");
   gCanvas->preRender();
   EXPECT_EQ(eval("return Bar.getValue();"), "0.75");
   eval("$loaded = 9;");
   gCanvas->preRender();
   EXPECT_EQ(eval("return Bar.getValue();"), "1");
}

TEST_F(GuiTest, ColorPickerSelectorStaysInItsArea)
{
   eval(R"(
      new GuiControlProfile(PickerProfile) { modal = true; };
      new GuiControl(Screen) { extent = "640 480";
         new GuiColorPickerCtrl(Picker) { profile = PickerProfile; position = "10 10"; DisplayMode = "HorizColor";
            command = "$picked++;"; };
      };
      Canvas.setContent(Screen);
      $picked = 0;
   )");
   eval("Picker.setSelectorPos(\"500 500\");");
   EXPECT_EQ(eval("return Picker.getSelectorPos();"), "137 28");
   eval("Picker.setSelectorPos(\"-4 0\");");
   EXPECT_EQ(eval("return Picker.getSelectorPos();"), "1 1");
   eval("Picker.DisplayMode = \"Dropper\"; Picker.setSelectorPos(\"500 500\");");
   EXPECT_EQ(eval("return Picker.getSelectorPos();"), "139 29");

   // Pallet: the value is the base colour; a press does not move the selector; the release acts.
   eval("Picker.DisplayMode = \"Pallet\"; Picker.setValue(\"0.5 0.25 1 1\");");
   EXPECT_EQ(eval("return Picker.getValue();"), "0.500000 0.250000 1.000000 1.000000");
   click(10 + 40, 10 + 10);
   EXPECT_EQ(eval("return Picker.getSelectorPos();"), "139 29");
   EXPECT_EQ(eval("return $picked;"), "1");
   // Other modes give the picked colour.
   eval("Picker.DisplayMode = \"HorizAlpha\";");
   EXPECT_EQ(eval("return Picker.getValue();"), "0.000000 0.000000 0.000000 1.000000");
   click(10 + 40, 10 + 10);
   EXPECT_EQ(eval("return Picker.getSelectorPos();"), "40 10");
}
