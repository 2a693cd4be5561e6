// The terraformer's preview control: the pan values through script, the wrap, and its look with a
// register shown and without one.
#include "gui/guiControlTestSupport.h"
#include "gui/guiTestSupport.h"

#include "editor/guiTerrPreviewCtrl.h"

// Two tests drive the preview control from script. The first sets and reads back its four pan
// numbers, then calls the C++ wrap and texture helpers directly. The second has a terraformer fill
// a register, shows it in one of two previews and compares the drawn canvas with a stored picture.
TEST_F(GuiTest, TerrainPreviewRootOriginAndWrap)
{
   eval(R"(
      new GuiControl(Screen) { extent = "640 480";
         new GuiTerrPreviewCtrl(Preview) { position = "0 0"; extent = "128 128"; };
      };
      Canvas.setContent(Screen);
      Preview.setOrigin(10, 20);
   )");
   EXPECT_EQ(eval("return Preview.getOrigin();"), "10 20");
   eval("Preview.setRoot();");
   EXPECT_EQ(eval("return Preview.getRoot();"), "10 20");
   // setRoot moves the origin into the root: "10 20" turns up there and the origin starts again
   // from "0 0".
   EXPECT_EQ(eval("return Preview.getOrigin();"), "0 0");
   eval("Preview.setValue(\"1 2 3 4\");");
   EXPECT_EQ(eval("return Preview.getValue();"), "1 2 3 4");
   // Numbers the text lacks are 0.
   eval("Preview.setValue(\"5 6\");");
   EXPECT_EQ(eval("return Preview.getValue();"), "5 6 0 0");
   eval("Preview.reset();");
   EXPECT_EQ(eval("return Preview.getValue();"), "0 0 0 0");

   GuiTerrPreviewCtrl* preview = find<GuiTerrPreviewCtrl>("Preview");
   ASSERT_TRUE(preview);
   const struct
   {
      F32 in, out;
   } wraps[] = { { -1, 2047 }, { 4097, 1 }, { 2048, 2048 }, { 0, 0 }, { 1000, 1000 }, { -6144, 0 } };
   // Wrapping steps by 2048 and leaves 2048 itself alone: 4097 - 2 x 2048 = 1, and -6144 + 3 x
   // 2048 = 0.
   for (const auto& test : wraps)
      EXPECT_EQ(preview->wrap(Point2F(test.in, test.in)).x, test.out) << test.in;
   // Y is kept negated inside: the texture position of a script origin's y counts downwards.
   preview->setRootAndOrigin(Point2F(0, 512), Point2F(0, 0));
   // 0.75 fits a negated root: -512 wraps to 1536, and 1536 / 2048 = 0.75.
   EXPECT_EQ(preview->worldToTexture(Point2F(0, 0)).y, 0.75f);
}

TEST_F(GuiPixelTest, TerrainPreviewShowsARegisterAndMarkers)
{
   eval(R"(
      new GuiControlProfile(BackProfile) { opaque = true; fillColor = "40 60 90 255"; };
      new GuiControl(Screen) { profile = BackProfile; extent = "640 480";
         new GuiTerrPreviewCtrl(Preview) { position = "8 8"; extent = "128 128"; };
         new GuiTerrPreviewCtrl(EmptyPreview) { position = "144 8"; extent = "128 128"; };
      };
      Canvas.setContent(Screen);
      Canvas.cursorOff();
      new Terraformer(Former);
      Former.setTerrainInfo(64, 8, 100, 300, 0.3);
      Former.fBm(0, 2, 0.4, "Normal", 12);
      Former.previewScaled(Preview, 0);
      Former.preview(NoSuchControl, 0);
   )");
   // 280 by 144 takes in both previews with an 8 pixel margin: 144 + 128 + 8 across, 8 + 128 + 8
   // down.
   EXPECT_TRUE(canvasMatches("guiTerrPreviewCtrl", 280, 144));
   eval("Former.delete();");
}
