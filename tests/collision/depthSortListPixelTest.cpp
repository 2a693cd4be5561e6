// The depth-sort list's debug drawing on a real GL context: the view box's outline.
#include "collision/depthSortList.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"

#include <gtest/gtest.h>

namespace
{
   class DepthSortListPixelTest : public PixelTest
   {
   };
}

TEST_F(DepthSortListPixelTest, TheViewBoxIsAWireCubeOfTheHalfSizeRaisedByAQuarterOfItsDepth)
{
   beginFrame();
   glClear(GL_DEPTH_BUFFER_BIT);
   // View space lands in the frame moved by (32.5, 20.5): half extents (10, 10, 0.5), so the box is
   // centred on (32.5, 25.5) and spans x 22.5..42.5, y 15.5..35.5 (the frame's y runs down).
   MatrixF view(true);
   view.setPosition(Point3F(-32.5f, -20.5f, 0.0f));
   DepthSortList list;
   list.set(view, Point3F(20, 20, 1));
   list.clear();
   list.render();

   const std::unique_ptr<GBitmap> frame = readFrame();
   S32 minX = FrameSize, minY = FrameSize, maxX = -1, maxY = -1;
   for (S32 y = 0; y < FrameSize; y++)
      for (S32 x = 0; x < FrameSize; x++)
      {
         const U8* p = frame->getAddress(x, y);
         if (p[0] > 40 || p[1] > 40 || p[2] > 40)
         {
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
         }
      }
   EXPECT_EQ(minX, 22);
   EXPECT_EQ(maxX, 42);
   EXPECT_EQ(minY, 15);
   EXPECT_EQ(maxY, 35);
}
