// The path graph's editor overlay on a real GL context: every link drawn in red two units above its
// nodes, nothing for a graph marked hidden, and the default GL state left behind.
#include <gtest/gtest.h>

#include "ai/aiPathNodeGraph.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"

namespace
{
   class AIPathNodeGraphPixelTest : public PixelTest
   {
   protected:
      /// The rows of the frame that hold a red pixel, top row 0.
      static std::vector<U32> redRows()
      {
         std::unique_ptr<GBitmap> frame = readFrame();
         std::vector<U32> rows;
         for (U32 y = 0; y < U32(FrameSize); y++)
            for (U32 x = 0; x < U32(FrameSize); x++)
            {
               const U8* p = frame->getAddress(x, y);
               if (p[0] > 200 && p[1] < 40 && p[2] < 40)
               {
                  rows.push_back(y);
                  break;
               }
            }
         return rows;
      }
   };
}

TEST_F(AIPathNodeGraphPixelTest, DrawsEveryLinkTwoUnitsUp)
{
   AIPathNodeGraph graph;
   graph.addNode(Point3F(-6, 0, 0), 0);
   graph.addNode(Point3F(6, 0, 0), 0);
   graph.addNode(Point3F(0, 0, 0), 0);
   graph.connectNodes(0, 1, false);

   // Level with the raised links, the line crosses the middle of the frame from side to side.
   beginView(lookAt(Point3F(0, -10, 2), Point3F(0, 0, 2)));
   graph.render();
   EXPECT_TRUE(dgl::isDefaultGLState());
   std::vector<U32> rows = redRows();
   ASSERT_FALSE(rows.empty());
   EXPECT_GE(rows.front(), U32(FrameSize / 2 - 2));
   EXPECT_LE(rows.back(), U32(FrameSize / 2 + 1));
   std::unique_ptr<GBitmap> frame = readFrame();
   // The nodes 6 units out at 10 units' distance end the line at 0.6 of the half frame.
   for (S32 x : { 4, 16, 32, 48, 59 })
   {
      bool red = false;
      for (S32 y = FrameSize / 2 - 2; y <= FrameSize / 2 + 1; y++)
         red = red || frame->getAddress(x, y)[0] > 200;
      EXPECT_EQ(red, x > 13 && x < 51) << "column " << x;
   }

   // Seen at the height of the nodes themselves, the line lies above the middle.
   beginView(lookAt(Point3F(0, -10, 0), Point3F(0, 0, 0)));
   graph.render();
   rows = redRows();
   ASSERT_FALSE(rows.empty());
   EXPECT_LT(rows.back(), U32(FrameSize / 2 - 2));

   // A graph marked hidden draws nothing.
   graph.setDataField(gStringTable->insert("hidden"), nullptr, "1");
   beginView(lookAt(Point3F(0, -10, 2), Point3F(0, 0, 2)));
   graph.render();
   EXPECT_TRUE(redRows().empty());
}
