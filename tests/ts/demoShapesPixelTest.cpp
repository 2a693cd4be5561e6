// The demo's thin shapes drawn on Mesa from both sides: the windmill's sails and the flag's cloth (a
// skin, which draws the pose its bones give it) show from the front and from behind, at their finest
// and their coarsest details.
#include <gtest/gtest.h>

#include <cstdlib>

#include "demoShapes.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "shapeTestSupport.h"
#include "ts/tsShapeInstance.h"

using namespace ShapeTest;

namespace
{
   class DemoShapesPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         PixelTest::SetUp();
         installShapeResources();
         TSShapeInstance::setupFog(0.0f, Point3F(0, 0, 0));
      }

      void TearDown() override
      {
         TSShapeInstance::destroy();
         PixelTest::TearDown();
      }

      /// The demo shape `name` (written and loaded as the program loads it) at `detail`, seen from
      /// `eye` towards `target` over black.
      void draw(const char* name, S32 detail, const Point3F& eye, const Point3F& target)
      {
         const std::string file = std::string("shapes/") + name;
         ShapePtr built(DemoShapes::make(name));
         writeFile(path(file + ".dts"), bytesOf(*built));
         std::unique_ptr<GBitmap> texture(DemoShapes::makeTexture(name));
         ASSERT_TRUE(writePNGFile(*texture, (file + ".png").c_str()));
         Resource<TSShape> shape(gResourceManager->load((file + ".dts").c_str()));
         ASSERT_FALSE(shape.isNull());
         TSShapeInstance instance(shape, true);
         beginView(lookAt(eye, target));
         glEnable(GL_DEPTH_TEST);
         glClear(GL_DEPTH_BUFFER_BIT);
         instance.setCurrentDetail(detail, 1.0f);
         instance.animate();
         instance.render();
      }

      /// Pixels of the frame in the rectangle [x0, x1) x [y0, y1) that are not black.
      static S32 litPixels(const GBitmap& frame, const RectI& area)
      {
         S32 count = 0;
         for (S32 y = area.point.y; y < area.point.y + area.extent.y; y++)
            for (S32 x = area.point.x; x < area.point.x + area.extent.x; x++)
            {
               const U8* p = frame.getAddress(x, y);
               count += p[0] + p[1] + p[2] > 30;
            }
         return count;
      }
   };
}

TEST_F(DemoShapesPixelTest, SailsAndClothShowFromBothSides)
{
   struct Case
   {
      const char* reference;
      const char* shape;
      S32 detail;
      Point3F eye, target;
      RectI area;  ///< where only the sails or the cloth can show
      S32 atLeast; ///< lit pixels there
   };
   // The windmill's hub is 5 up (the tower's top) and 0.8 in front (-y) of it: from level with the
   // hub, the upper half of the frame has only the upper blade. The flag's cloth hangs from 2 to 3
   // up, from the pole at x = 0 to x = 2: past the pole's column, only the cloth.
   const RectI aboveTower(0, 0, 64, 30), rightOfPole(34, 0, 30, 64), leftOfPole(0, 0, 30, 64);
   const Case cases[] = {
      { "demoShapeSailsFront", "windmill", 0, Point3F(0, -4.8f, 5), Point3F(0, 0, 5), aboveTower, 20 },
      { "demoShapeSailsBehind", "windmill", 0, Point3F(0, 3, 5), Point3F(0, 0, 5), aboveTower, 20 },
      { "demoShapeSailsBehindCoarse", "windmill", 2, Point3F(0, 3, 5), Point3F(0, 0, 5), aboveTower, 20 },
      { "demoShapeClothFront", "flag", 0, Point3F(0, -4, 2.5f), Point3F(0, 0, 2.5f), rightOfPole, 60 },
      { "demoShapeClothBehind", "flag", 0, Point3F(0, 4, 2.5f), Point3F(0, 0, 2.5f), leftOfPole, 60 },
      { "demoShapeClothBehindCoarse", "flag", 1, Point3F(0, 4, 2.5f), Point3F(0, 0, 2.5f), leftOfPole, 30 },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.reference);
      ASSERT_NO_FATAL_FAILURE(draw(c.shape, c.detail, c.eye, c.target));
      std::unique_ptr<GBitmap> frame = readFrame();
      EXPECT_GE(litPixels(*frame, c.area), c.atLeast);
      EXPECT_TRUE(frameMatches(c.reference));
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
   }
}
