// Helpers of the control tests: mouse presses and drags, and skins made in the test.
#include "gui/guiControlTestSupport.h"

#include "dgl/gBitmap.h"
#include "dgl/pixelTestSupport.h"
#include "gui/guiTestSupport.h"

namespace
{
   // Sends mouse input to the GUI session as a move and separate button events, and draws test
   // skins pixel by pixel before saving them as PNG. SkinWriter lets a free function reach the
   // fixture's writePNGFile.
   struct SkinWriter : PixelTest
   {
      using PixelTest::writePNGFile;
   };
}

void pressMouse(S32 x, S32 y)
{
   GuiSession::moveMouse(x, y);
   GuiSession::send(GuiSession::mouseButtonEvent(KEY_BUTTON0, InputActionMake));
}

void releaseMouse()
{
   GuiSession::send(GuiSession::mouseButtonEvent(KEY_BUTTON0, InputActionBreak));
}

void dragMouse(Point2I from, Point2I to)
{
   pressMouse(from.x, from.y);
   GuiSession::moveMouse(to.x, to.y);
   releaseMouse();
}

bool writeSkin(const std::string& fileName, const std::vector<Point2I>& pieceSizes)
{
   // Starts at -1 since the last piece needs no separator: pieces 16 and 8 wide give -1 + 17 + 9 =
   // 25. The list must not be empty.
   S32 width = -1, height = 0;
   for (const Point2I& size : pieceSizes)
   {
      width += size.x + 1;
      height = getMax(height, size.y);
   }
   height += 2;
   GBitmap bitmap{ U32(width), U32(height) };
   const ColorI separator(255, 0, 255, 255);
   for (S32 y = 0; y < height; y++)
      for (S32 x = 0; x < width; x++)
         bitmap.setColor(U32(x), U32(y), separator);
   S32 left = 0;
   for (size_t i = 0; i < pieceSizes.size(); i++)
   {
      const S32 n = S32(i);
      // Each channel stays within 30 to 219, clear of the white edges and the magenta; piece 1
      // gets 83, 127, 181.
      const ColorI fill(U8(30 + (n * 53) % 190), U8(30 + (n * 97) % 190), U8(30 + (n * 151) % 190), 255);
      for (S32 y = 0; y < pieceSizes[i].y; y++)
         for (S32 x = 0; x < pieceSizes[i].x; x++)
            bitmap.setColor(U32(left + x), U32(1 + y), x == 0 || y == 0 ? ColorI(255, 255, 255, 255) : fill);
      left += pieceSizes[i].x + 1;
   }
   return SkinWriter::writePNGFile(bitmap, fileName + ".png");
}
