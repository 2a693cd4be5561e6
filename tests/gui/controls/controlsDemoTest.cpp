// The demo's start-screen controls: the slider drives its variable and the label that follows it; the quit button's command.
#include "gui/guiTestSupport.h"

#include <filesystem>

#include "gui/controls/guiTextCtrl.h"

TEST_F(GuiPixelTest, DemoSliderDrivesItsVariable)
{
   std::filesystem::copy(std::string(KAVREL_TEST_DATA) + "/../../game/ui", "ui");
   eval(R"(
      exec("ui/profiles.cs");
      exec("ui/startScreen.gui");
      exec("ui/controlsDemo.gui");
      Canvas.setContent(StartScreen);
   )");
   // The first frame sizes the canvas and its content to the window.
   gCanvas->renderFrame(false, false);
   EXPECT_EQ(eval("return DemoQuitButton.command;"), "quit();");
   EXPECT_EQ(eval("return DemoQuitButton.getParent() == StartPanel.getId();"), "1");
   // The panel is centred in the 640 x 480 canvas at (70, 110); the slider's track starts 5 in.
   const GuiControl* slider = find<GuiControl>("DemoSlider");
   const Point2I origin = slider->localToGlobalCoord(Point2I(5, 15));
   click(origin.x + 142, origin.y);
   const F32 value = F32(std::stod(eval("return $Demo::volume;")));
   EXPECT_NEAR(value, 142.0f / 190.0f, 0.01f);
   gCanvas->preRender();
   EXPECT_EQ(std::string(find<GuiTextCtrl>("DemoSliderValue")->getText()), eval("return $Demo::volume;"));
   eval("Canvas.cursorOff();");
   EXPECT_TRUE(canvasMatches("guiDemoControls", 640, 480));
}
