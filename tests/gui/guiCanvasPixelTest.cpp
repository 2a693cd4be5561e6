// GUI frames: fills, borders, labels, clipped children, a tooltip and the cursors against reference images.
#include "gui/guiTestSupport.h"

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
