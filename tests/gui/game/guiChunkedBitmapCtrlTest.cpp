// The chunked bitmap control: the stretched chunk grid, tiling, loading while awake, and the drawn frame.
#include "gui/guiTestSupport.h"

#include "gui/game/guiAviBitmapCtrl.h"
#include "gui/game/guiChunkedBitmapCtrl.h"

// Checks the control at three levels. The geometry helpers are called as plain functions with no
// canvas, the loading test follows the texture through waking, renaming and sleeping, and the last
// test compares a stretched and a tiled bitmap with a stored picture.
TEST(ChunkedBitmapGeometry, StretchedChunksEndAtTheFarEdges)
{
   // The bitmap is doubled, so a 512 pixel chunk covers 256 bitmap pixels. Columns are 512, 512
   // and 176 wide, rows 512 and 88 high, listed row by row: index 3 starts the second row.
   const std::vector<RectI> rects = GuiChunkedBitmapCtrl::chunkRects(Point2I(10, 20), Point2I(1200, 600), 600, 300);
   ASSERT_EQ(rects.size(), 6u) << "three columns by two rows";
   EXPECT_EQ(rects[0], RectI(10, 20, 512, 512));
   EXPECT_EQ(rects[1].point.x, 10 + 512);
   EXPECT_EQ(rects[2].point.x + rects[2].extent.x, 10 + 1200);
   EXPECT_EQ(rects[5].point.y + rects[5].extent.y, 20 + 600);
   EXPECT_EQ(rects[3].point.y, 20 + 512);

   // Tiles start at 0, 300, 600 and 900 across and 0, 300 and 600 down; the last ones reach past
   // the area.
   const std::vector<Point2I> tiles = GuiChunkedBitmapCtrl::tileOrigins(Point2I(0, 0), Point2I(1000, 700), 300, 300);
   EXPECT_EQ(tiles.size(), 12u) << "four columns and three rows";
   EXPECT_EQ(tiles.back(), Point2I(900, 600));
   EXPECT_TRUE(GuiChunkedBitmapCtrl::tileOrigins(Point2I(0, 0), Point2I(10, 10), 0, 5).empty());
}

TEST_F(GuiTest, ChunkedBitmapLoadsWhileAwakeAndFromItsVariable)
{
   ASSERT_TRUE(convert("-size 600x300 xc:navy chunkBack.png"));
   eval(R"(
      new GuiControl(Screen) { extent = "640 480"; };
      Canvas.setContent(Screen);
      new GuiChunkedBitmapCtrl(Back) { bitmap = "chunkBack.png"; extent = "640 480"; };
      new GuiChunkedBitmapCtrl(Missing) { bitmap = "nowhere.png"; };
      $backName = "chunkBack.png";
      new GuiChunkedBitmapCtrl(ByVariable) { useVariable = true; variable = "$backName"; };
      new GuiAviBitmapCtrl(Video);
   )");
   auto* back = find<GuiChunkedBitmapCtrl>("Back");
   // Back has no parent yet, so it is not awake and holds no texture. Adding it to the Screen on
   // the canvas wakes it.
   EXPECT_FALSE(back->hasTexture());
   eval("Screen.addGuiControl(Back); Screen.addGuiControl(Missing); Screen.addGuiControl(ByVariable);");
   EXPECT_TRUE(back->hasTexture());
   EXPECT_FALSE(find<GuiChunkedBitmapCtrl>("Missing")->hasTexture());
   EXPECT_TRUE(find<GuiChunkedBitmapCtrl>("ByVariable")->hasTexture());
   eval("Back.setBitmap(\"nowhere.png\");");
   // A failed load while awake drops the old texture instead of keeping it.
   EXPECT_FALSE(back->hasTexture());
   eval("Back.setBitmap(\"chunkBack.png\");");
   EXPECT_TRUE(back->hasTexture());
   back->sleep();
   EXPECT_FALSE(back->hasTexture()) << "released when asleep";

   // The video control is a plain control whose "done" flag starts set.
   eval("Screen.addGuiControl(Video);");
   EXPECT_EQ(eval("return Video.done;"), "1");
}

TEST_F(GuiPixelTest, ChunkedBitmapStretchedAndTiled)
{
   // At half width the white box spans 125 to 150, so it crosses the chunk seam at 256 / 2 = 128.
   ASSERT_TRUE(
      run("/usr/bin/convert -size 300x40 gradient:red-blue -fill white -draw 'rectangle 250,0 299,19' chunkWide.png"));
   ASSERT_TRUE(run("/usr/bin/convert -size 12x12 xc:yellow -fill black -draw 'rectangle 0,0 5,5' chunkTile.png"));
   eval(R"(
      new GuiControlProfile(BlackProfile) { opaque = true; fillColor = "0 0 0 255"; };
      new GuiControl(Screen) { profile = BlackProfile; extent = "640 480"; };
      Canvas.setContent(Screen);
      Canvas.cursorOff();
      Screen.addGuiControl(new GuiChunkedBitmapCtrl() { bitmap = "chunkWide.png"; position = "0 0"; extent = "150 40"; });
      Screen.addGuiControl(new GuiChunkedBitmapCtrl() { bitmap = "chunkTile.png"; tile = true; position = "0 44";
         extent = "30 18"; });
   )");
   // The tiled control ends at 44 + 18 = 62, inside the 64 rows compared. Its 30 by 18 area is no
   // multiple of the 12 pixel tile, so the cut edges show too.
   EXPECT_TRUE(canvasMatches("guiChunkedBitmaps", 150, 64));
}
