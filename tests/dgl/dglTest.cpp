// dgl on a real context: lines, rectangles, bitmaps and shapes drawn into a frame and compared with references; views, matrices and GL state read back.
#include <cmath>
#include <limits>

#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "dgl/textureHandle.h"
#include "dgl/textureManager.h"
#include "platform/platformWindow.h"

namespace
{
   const ColorI Black(0, 0, 0, 255);
   const ColorI Red(255, 0, 0, 255);
   const ColorI Green(0, 255, 0, 255);
   const ColorI Blue(0, 0, 255, 255);
   const ColorI Yellow(255, 255, 0, 255);
   const ColorI White(255, 255, 255, 255);

   class DglPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         PixelTest::SetUp();
         dgl::clearBitmapModulation();
         dgl::setDefaultGLState();
      }

      /// The frame square in window coordinates (y down): the bottom-left of the window.
      static RectI frameRect()
      {
         S32 width, height;
         Platform::getWindowSize(width, height);
         return RectI(0, height - FrameSize, FrameSize, FrameSize);
      }
      /// A frame pixel in window coordinates.
      static Point2I at(S32 x, S32 y) { return Point2I(x, frameRect().point.y + y); }
      static RectI rectAt(S32 x, S32 y, S32 w, S32 h) { return RectI(at(x, y), Point2I(w, h)); }

      /// A black frame in 2D mode over the frame square.
      static void begin2D()
      {
         beginFrame(Black);
         dgl::setClipRect(frameRect());
      }

      static ColorI pixel(const GBitmap& frame, S32 x, S32 y)
      {
         ColorI c;
         EXPECT_TRUE(frame.getColor(U32(x), U32(y), c)) << x << "," << y;
         c.alpha = 255;
         return c;
      }

      /// A 12 × 6 bitmap in four quadrants: red top left, green top right, blue bottom left, yellow
      /// bottom right, with a white pixel in the top-left corner. It sits in a 16 × 8 texture.
      static TextureHandle quadrantTexture()
      {
         GBitmap* bitmap = new GBitmap(12, 6, false, RGBA);
         for (U32 y = 0; y < 6; y++)
            for (U32 x = 0; x < 12; x++)
               bitmap->setColor(x, y, y < 3 ? (x < 6 ? Red : Green) : (x < 6 ? Blue : Yellow));
         bitmap->setColor(0, 0, White);
         TextureHandle handle("quadrants", bitmap, NoMipTexture, true);
         handle.setFilterNearest();
         return handle;
      }

      /// The quadrant bitmap's colour at (x, y) after a flip.
      static ColorI quadrantAt(U32 x, U32 y, U32 flip)
      {
         if (flip & BitmapFlip_X)
            x = 11 - x;
         if (flip & BitmapFlip_Y)
            y = 5 - y;
         if (x == 0 && y == 0)
            return White;
         return y < 3 ? (x < 6 ? Red : Green) : (x < 6 ? Blue : Yellow);
      }

      /// Expects the frame to show the quadrant bitmap at (x0, y0), scaled by `scale`, flipped.
      static void expectQuadrants(const GBitmap& frame, S32 x0, S32 y0, U32 flip, S32 scale = 1)
      {
         for (S32 y = 0; y < 6 * scale; y++)
            for (S32 x = 0; x < 12 * scale; x++)
               ASSERT_EQ(pixel(frame, x0 + x, y0 + y), quadrantAt(U32(x / scale), U32(y / scale), flip))
                  << "at " << x << "," << y << " of the bitmap at " << x0 << "," << y0 << " flip " << flip;
      }
   };

   void expectColor(const ColorI& actual, const ColorI& expected, S32 tolerance = 1)
   {
      EXPECT_NEAR(actual.red, expected.red, tolerance);
      EXPECT_NEAR(actual.green, expected.green, tolerance);
      EXPECT_NEAR(actual.blue, expected.blue, tolerance);
   }

   bool nearlyEqual(const MatrixF& a, const MatrixF& b)
   {
      for (U32 i = 0; i < 16; i++)
         if (std::fabs(a[i] - b[i]) > 1e-5f)
            return false;
      return true;
   }
}

TEST_F(DglPixelTest, LinesAndRectanglesHitTheirPixels)
{
   begin2D();
   dgl::drawRect(rectAt(10, 10, 5, 5), Red);
   dgl::drawRectFill(rectAt(20, 4, 8, 6), Green);
   dgl::drawRect(at(40, 4), at(60, 20), Yellow);
   dgl::drawLine(2, frameRect().point.y + 30, 60, frameRect().point.y + 30, Blue);
   dgl::drawLine(at(4, 34), at(4, 60), White);
   dgl::drawLine(at(10, 36), at(34, 60), Green);
   // Blending: half-transparent white over red.
   dgl::drawRectFill(rectAt(40, 40, 16, 16), Red);
   dgl::drawRectFill(at(44, 44), at(52, 52), ColorI(255, 255, 255, 128));
   const std::unique_ptr<GBitmap> frame = readFrame();

   // The rectangle (10, 10, 5, 5) outlines pixels 10 to 14 and nothing else.
   for (S32 i = 10; i <= 14; i++)
   {
      EXPECT_EQ(pixel(*frame, i, 10), Red) << i;
      EXPECT_EQ(pixel(*frame, i, 14), Red) << i;
      EXPECT_EQ(pixel(*frame, 10, i), Red) << i;
      EXPECT_EQ(pixel(*frame, 14, i), Red) << i;
   }
   EXPECT_EQ(pixel(*frame, 12, 12), Black);
   EXPECT_EQ(pixel(*frame, 15, 12), Black);
   EXPECT_EQ(pixel(*frame, 12, 15), Black);
   EXPECT_EQ(pixel(*frame, 9, 12), Black);
   // The filled rectangle covers x 20 to 27 and y 4 to 9.
   EXPECT_EQ(pixel(*frame, 20, 4), Green);
   EXPECT_EQ(pixel(*frame, 27, 9), Green);
   EXPECT_EQ(pixel(*frame, 28, 9), Black);
   EXPECT_EQ(pixel(*frame, 27, 10), Black);
   // The corners of an outline given by its two corners are both drawn.
   EXPECT_EQ(pixel(*frame, 40, 4), Yellow);
   EXPECT_EQ(pixel(*frame, 60, 20), Yellow);
   EXPECT_EQ(pixel(*frame, 30, 30), Blue);
   EXPECT_EQ(pixel(*frame, 4, 40), White);
   expectColor(pixel(*frame, 48, 48), ColorI(255, 128, 128));
   EXPECT_EQ(pixel(*frame, 42, 42), Red);

   EXPECT_TRUE(glIsEnabled(GL_BLEND));
   EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
   EXPECT_TRUE(frameMatches("dglLinesAndRects"));
}

TEST_F(DglPixelTest, OutlinesCloseAtEveryCornerWhereverTheyLie)
{
   // Under the whole window as the GUI draws: lines through pixel centres left the rasterizer free
   // to drop an outline's corner at some positions.
   S32 width, height;
   Platform::getWindowSize(width, height);
   const Point2I sizes[] = { { 1, 1 }, { 2, 2 }, { 5, 5 }, { 7, 9 }, { 48, 20 }, { 20, 40 } };
   for (const Point2I& size : sizes)
      for (S32 y = 0; y < 4; y++)
         for (S32 x = 0; x < 4; x++)
         {
            beginFrame(Black);
            dgl::setClipRect(RectI(0, 0, width, height));
            const RectI rect = rectAt(2 + 3 * x, 2 + 5 * y, size.x, size.y);
            dgl::drawRect(rect, White);
            const std::unique_ptr<GBitmap> frame = readFrame();
            const S32 x0 = 2 + 3 * x, y0 = 2 + 5 * y, x1 = x0 + size.x - 1, y1 = y0 + size.y - 1;
            SCOPED_TRACE(testing::Message() << "rect " << x0 << "," << y0 << " " << size.x << "x" << size.y);
            EXPECT_EQ(pixel(*frame, x0, y0), White);
            EXPECT_EQ(pixel(*frame, x1, y0), White);
            EXPECT_EQ(pixel(*frame, x1, y1), White);
            EXPECT_EQ(pixel(*frame, x0, y1), White);
            EXPECT_EQ(pixel(*frame, x1 + 1, y1), Black);
            EXPECT_EQ(pixel(*frame, x1, y1 + 1), Black);
            if (size.x > 2 && size.y > 2)
            {
               EXPECT_EQ(pixel(*frame, x0 + 1, y0 + 1), Black);
            }
         }
}

TEST_F(DglPixelTest, ClipRectangleMapsWindowPixelsIntoItself)
{
   beginFrame(Black);
   const RectI clip = rectAt(16, 16, 32, 24);
   dgl::setClipRect(clip);
   EXPECT_EQ(dgl::getClipRect(), clip);
   dgl::drawRectFill(RectI(0, 0, 640, 480), White);
   dgl::drawRectFill(rectAt(16, 16, 4, 4), Red);
   dgl::drawRectFill(rectAt(44, 36, 8, 8), Blue);
   const std::unique_ptr<GBitmap> frame = readFrame();

   EXPECT_EQ(pixel(*frame, 16, 16), Red);
   EXPECT_EQ(pixel(*frame, 19, 19), Red);
   EXPECT_EQ(pixel(*frame, 20, 20), White);
   EXPECT_EQ(pixel(*frame, 47, 39), Blue);
   for (const Point2I& outside : { Point2I(15, 16), Point2I(16, 15), Point2I(48, 39), Point2I(47, 40) })
      EXPECT_EQ(pixel(*frame, outside.x, outside.y), Black) << outside.x << "," << outside.y;
}

TEST_F(DglPixelTest, BitmapsStretchFlipTurnAndTint)
{
   TextureHandle quadrants = quadrantTexture();
   ASSERT_TRUE(bool(quadrants));
   ASSERT_EQ(quadrants.getTextureWidth(), 16u);
   ASSERT_EQ(quadrants.getTextureHeight(), 8u);

   begin2D();
   dgl::drawBitmap(quadrants, at(2, 2));
   dgl::drawBitmap(quadrants, at(16, 2), BitmapFlip_X);
   dgl::drawBitmap(quadrants, at(30, 2), BitmapFlip_Y);
   dgl::drawBitmap(quadrants, at(44, 2), BitmapFlip_XY);
   dgl::drawBitmapStretch(quadrants, rectAt(2, 10, 24, 12));
   dgl::drawBitmapRegion(quadrants, at(30, 10), RectI(6, 3, 6, 3));
   dgl::drawBitmapStretch(quadrants, rectAt(40, 14, 12, 6), BitmapFlip_None, 90.0f);
   dgl::drawBitmapStretch(quadrants, rectAt(2, 40, 0, 6)); // no width: nothing
   dgl::setBitmapModulation(ColorF(0.5f, 0.5f, 0.5f, 1.0f));
   dgl::drawBitmap(quadrants, at(2, 26));
   dgl::clearBitmapModulation();
   const std::unique_ptr<GBitmap> frame = readFrame();

   expectQuadrants(*frame, 2, 2, BitmapFlip_None);
   expectQuadrants(*frame, 16, 2, BitmapFlip_X);
   expectQuadrants(*frame, 30, 2, BitmapFlip_Y);
   expectQuadrants(*frame, 44, 2, BitmapFlip_XY);
   expectQuadrants(*frame, 2, 10, BitmapFlip_None, 2);
   // The source region is the yellow quadrant, and nothing beside it.
   for (S32 y = 10; y < 13; y++)
      for (S32 x = 30; x < 36; x++)
         EXPECT_EQ(pixel(*frame, x, y), Yellow) << x << "," << y;
   EXPECT_EQ(pixel(*frame, 36, 10), Black);
   EXPECT_EQ(pixel(*frame, 30, 13), Black);

   // A quarter turn counter-clockwise about the centre (46, 17): the 6 × 12 result has green
   // (the top right) at its top left, yellow at its top right, red at its bottom left.
   expectColor(pixel(*frame, 44, 12), Green);
   expectColor(pixel(*frame, 48, 12), Yellow);
   expectColor(pixel(*frame, 44, 21), Red);
   expectColor(pixel(*frame, 48, 21), Blue);
   EXPECT_EQ(pixel(*frame, 41, 17), Black);
   EXPECT_EQ(pixel(*frame, 46, 9), Black);

   expectColor(pixel(*frame, 4, 27), ColorI(128, 0, 0));
   expectColor(pixel(*frame, 4, 30), ColorI(0, 0, 128));
   EXPECT_EQ(pixel(*frame, 2, 42), Black);

   EXPECT_FALSE(glIsEnabled(GL_BLEND));
   EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
   EXPECT_TRUE(frameMatches("dglBitmaps"));
}

TEST_F(DglPixelTest, SilhouettesTakeTheModulationColourAndTheTextureAlpha)
{
   // A diamond of full alpha on a transparent square, in colours the silhouette must hide.
   GBitmap* bitmap = new GBitmap(16, 16, false, RGBA);
   for (S32 y = 0; y < 16; y++)
      for (S32 x = 0; x < 16; x++)
      {
         const bool inside = std::abs(x - 8) + std::abs(y - 8) < 7;
         bitmap->setColor(U32(x), U32(y), inside ? ColorI(U8(x * 16), U8(y * 16), 200, 255) : ColorI(90, 90, 90, 0));
      }
   TextureHandle diamond("diamond", bitmap, NoMipTexture, true);
   diamond.setFilterNearest();

   begin2D();
   dgl::drawRectFill(rectAt(32, 0, 32, 64), Blue);
   dgl::setBitmapModulation(ColorF(1.0f, 0.5f, 0.0f, 1.0f));
   dgl::drawBitmapStretch(diamond, rectAt(4, 4, 16, 16), BitmapFlip_None, 0.0f, true);
   dgl::drawBitmapStretch(diamond, rectAt(36, 4, 24, 24), BitmapFlip_None, 0.0f, true);
   dgl::setBitmapModulation(ColorF(1.0f, 1.0f, 1.0f, 0.5f));
   dgl::drawBitmapStretch(diamond, rectAt(36, 36, 16, 16), BitmapFlip_None, 0.0f, true);
   dgl::clearBitmapModulation();
   dgl::drawBitmap(diamond, at(4, 36));
   const std::unique_ptr<GBitmap> frame = readFrame();

   expectColor(pixel(*frame, 12, 12), ColorI(255, 128, 0));
   expectColor(pixel(*frame, 8, 12), ColorI(255, 128, 0));
   EXPECT_EQ(pixel(*frame, 5, 5), Black);
   expectColor(pixel(*frame, 48, 16), ColorI(255, 128, 0));
   EXPECT_EQ(pixel(*frame, 37, 5), Blue);
   // Half alpha white over blue.
   expectColor(pixel(*frame, 44, 44), ColorI(128, 128, 255));
   // Drawn plainly, the diamond keeps its own colours.
   expectColor(pixel(*frame, 4 + 8, 36 + 8), ColorI(128, 128, 200));

   // The environment colour is left at zero and the mode as set.
   GLfloat envColor[4] = { 1, 1, 1, 1 };
   glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColor);
   for (GLfloat c : envColor)
      EXPECT_EQ(c, 0.0f);
   EXPECT_TRUE(frameMatches("dglSilhouettes"));
}

TEST_F(DglPixelTest, SquaresBillboardsAndCubesInTheZUpWorld)
{
   TextureHandle quadrants = quadrantTexture();
   begin2D();
   glEnable(GL_TEXTURE_2D);
   glBindTexture(GL_TEXTURE_2D, quadrants.getGLName());
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
   dgl::drawTexturedSquare(Point2F(12.0f, frameRect().point.y + 12.0f), 16.0f, 0.0f);
   dgl::drawTexturedSquare(Point2F(36.0f, frameRect().point.y + 12.0f), 14.0f, 3.1415927f / 4.0f);
   glDisable(GL_TEXTURE_2D);

   // A camera at the origin looking down +y with z up, in the lower half of the frame.
   dgl::setViewport(rectAt(0, 24, 64, 40));
   glMatrixMode(GL_PROJECTION);
   glLoadIdentity();
   dgl::setFrustum(-0.5, 0.5, -0.3125, 0.3125, 1.0, 100.0);
   glMatrixMode(GL_MODELVIEW);
   glLoadIdentity();
   glColor4ub(255, 0, 0, 255);
   dgl::drawWireCube(Point3F(1.0f, 1.0f, 1.0f), Point3F(-2.0f, 10.0f, 0.0f));
   glColor4ub(0, 255, 0, 255);
   dgl::drawSolidCube(Point3F(0.5f, 0.5f, 0.5f), Point3F(2.0f, 10.0f, 0.0f));
   // A camera turned a quarter about z still sees the billboard square on.
   MatrixF turned(Euler3F(0.0f, 0.0f, 3.1415927f / 2.0f));
   dgl::loadMatrix(turned);
   glColor4ub(255, 255, 0, 255);
   // The world point that the turned camera sees 10 ahead and 2 up.
   Point3F ahead;
   MatrixF inverse = turned;
   inverse.transpose();
   inverse.mulV(Point3F(0.0f, 10.0f, 2.0f), &ahead);
   dgl::drawBillboard(ahead, 2.0f, 0.0f);
   const std::unique_ptr<GBitmap> frame = readFrame();

   expectColor(pixel(*frame, 6, 6), Red);
   EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
   EXPECT_TRUE(frameMatches("dglShapes"));
}

TEST_F(DglPixelTest, FrustumTurnsZUpIntoScreenUp)
{
   beginFrame(Black);
   const RectI view = rectAt(0, 0, 64, 64);
   dgl::setViewport(view);
   EXPECT_EQ(dgl::getViewport(), view);
   glMatrixMode(GL_PROJECTION);
   glLoadIdentity();
   dgl::setFrustum(-1.0, 1.0, -1.0, 1.0, 1.0, 100.0);
   glMatrixMode(GL_MODELVIEW);
   glLoadIdentity();

   F64 f[6];
   dgl::getFrustum(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
   EXPECT_EQ(std::vector<F64>(f, f + 6), (std::vector<F64>{ -1.0, 1.0, -1.0, 1.0, 1.0, 100.0 }));
   EXPECT_FALSE(dgl::isOrtho());
   EXPECT_FLOAT_EQ(dgl::getWorldToScreenScale(), 32.0f);
   EXPECT_FLOAT_EQ(dgl::projectRadius(10.0f, 1.0f), 3.2f);

   // Straight ahead is the centre; up (z) is up on screen (smaller y); x is right.
   struct Case
   {
      Point3F world;
      F32 x, y;
   };
   const F32 top = F32(view.point.y);
   for (const Case& c : { Case{ Point3F(0, 10, 0), 32, top + 32 }, Case{ Point3F(0, 10, 5), 32, top + 16 },
                          Case{ Point3F(5, 10, 0), 48, top + 32 }, Case{ Point3F(-10, 20, -10), 16, top + 48 } })
   {
      Point3F screen;
      ASSERT_TRUE(dgl::pointToScreen(c.world, screen));
      EXPECT_NEAR(screen.x, c.x, 1e-3) << c.world.x << " " << c.world.y << " " << c.world.z;
      EXPECT_NEAR(screen.y, c.y, 1e-3) << c.world.x << " " << c.world.y << " " << c.world.z;
      EXPECT_GT(screen.z, 0.0f);
      EXPECT_LT(screen.z, 1.0f);
   }
   // The eye point itself cannot be projected.
   Point3F screen;
   EXPECT_FALSE(dgl::pointToScreen(Point3F(0, 0, 0), screen));

   // Orthographic: one world unit is viewport width / frustum width pixels at any distance.
   glMatrixMode(GL_PROJECTION);
   glLoadIdentity();
   dgl::setFrustum(-2.0, 2.0, -2.0, 2.0, 0.0, 10.0, true);
   glMatrixMode(GL_MODELVIEW);
   EXPECT_TRUE(dgl::isOrtho());
   EXPECT_FLOAT_EQ(dgl::getWorldToScreenScale(), 16.0f);
   ASSERT_TRUE(dgl::pointToScreen(Point3F(1, 5, 1), screen));
   EXPECT_NEAR(screen.x, 48.0f, 1e-3);
   EXPECT_NEAR(screen.y, top + 16.0f, 1e-3);
   // The viewport keeps the scale of the projection it was set with.
   dgl::setViewport(RectI(view.point, Point2I(128, 64)));
   EXPECT_FLOAT_EQ(dgl::getWorldToScreenScale(), 32.0f);

   // Perspective again: width 1280 gives the pixel scale 2 and, with near / width 1 / 2, the
   // world-to-screen scale 640; a viewport of width 1000 makes the scale 500.
   glMatrixMode(GL_PROJECTION);
   glLoadIdentity();
   dgl::setFrustum(-1.0, 1.0, -1.0, 1.0, 1.0, 100.0);
   glMatrixMode(GL_MODELVIEW);
   dgl::setViewport(RectI(0, 0, 1280, 480));
   EXPECT_FLOAT_EQ(dgl::getPixelScale(), 2.0f);
   EXPECT_FLOAT_EQ(dgl::getWorldToScreenScale(), 640.0f);
   dgl::setViewport(RectI(0, 0, 1000, 480));
   EXPECT_FLOAT_EQ(dgl::projectRadius(10.0f, 1.0f), 50.0f);
}

TEST_F(DglPixelTest, MatricesTravelRowMajorToGLAndBack)
{
   MatrixF m(Euler3F(0.3f, -0.2f, 1.1f), Point3F(4.0f, -5.0f, 6.0f));
   glMatrixMode(GL_MODELVIEW);
   dgl::loadMatrix(m);
   MatrixF back;
   dgl::getModelview(back);
   EXPECT_TRUE(nearlyEqual(back, m));
   // GL holds it in column order: the translation is elements 12 to 14.
   GLfloat raw[16];
   glGetFloatv(GL_MODELVIEW_MATRIX, raw);
   EXPECT_FLOAT_EQ(raw[12], 4.0f);
   EXPECT_FLOAT_EQ(raw[14], 6.0f);

   dgl::multMatrix(m);
   dgl::getModelview(back);
   EXPECT_TRUE(nearlyEqual(back, m * m));

   glMatrixMode(GL_PROJECTION);
   glLoadIdentity();
   dgl::setFrustum(-1.0, 1.0, -1.0, 1.0, 1.0, 10.0, true);
   MatrixF projection;
   dgl::getProjection(projection);
   // Ortho over (-1, 1) leaves x; the world's y (depth) goes to GL's -z; its z to GL's y.
   Point4F p(0.0f, 0.0f, 1.0f, 1.0f);
   projection.mul(p);
   EXPECT_FLOAT_EQ(p.y, 1.0f);
   glLoadIdentity();
   glMatrixMode(GL_MODELVIEW);
   glLoadIdentity();
}

TEST_F(DglPixelTest, DefaultStateIsSetAndRecognised)
{
   dgl::setDefaultGLState();
   EXPECT_TRUE(dgl::isDefaultGLState());
   GLint source = 0;
   glGetIntegerv(GL_BLEND_SRC, &source);
   EXPECT_EQ(source, GL_ONE);

   dgl::setClipRect(frameRect());
   dgl::drawLine(0, 0, 1, 1, Red);
   EXPECT_FALSE(dgl::isDefaultGLState());
   dgl::setDefaultGLState();
   EXPECT_TRUE(dgl::isDefaultGLState());

   glEnableClientState(GL_VERTEX_ARRAY);
   EXPECT_FALSE(dgl::isDefaultGLState());
   dgl::setDefaultGLState();
   glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   EXPECT_FALSE(dgl::isDefaultGLState());
   dgl::setDefaultGLState();

   if (gGLState.multitexture)
   {
      glActiveTextureARB(GL_TEXTURE1_ARB);
      glEnable(GL_TEXTURE_2D);
      glActiveTextureARB(GL_TEXTURE0_ARB);
      EXPECT_FALSE(dgl::isDefaultGLState());
      glClientActiveTextureARB(GL_TEXTURE1_ARB);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glClientActiveTextureARB(GL_TEXTURE0_ARB);
      dgl::setDefaultGLState();
      EXPECT_TRUE(dgl::isDefaultGLState());
   }
}

TEST_F(DglPixelTest, CapturedStateComparesUntilAStackOrTheViewportMoves)
{
   dgl::setViewport(frameRect());
   dgl::captureGLState();
   EXPECT_TRUE(dgl::compareGLState());

   glMatrixMode(GL_MODELVIEW);
   glPushMatrix();
   EXPECT_FALSE(dgl::compareGLState());
   glPopMatrix();
   EXPECT_TRUE(dgl::compareGLState());

   glMatrixMode(GL_TEXTURE);
   glTranslatef(0.5f, 0.0f, 0.0f);
   EXPECT_FALSE(dgl::compareGLState());
   glLoadIdentity();
   glMatrixMode(GL_MODELVIEW);
   EXPECT_TRUE(dgl::compareGLState());

   dgl::setViewport(rectAt(0, 0, 32, 32));
   EXPECT_FALSE(dgl::compareGLState());
}

TEST_F(DglPixelTest, ModulationIsClampedIntoBytes)
{
   const F32 nan = std::numeric_limits<F32>::quiet_NaN();
   dgl::setBitmapModulation(ColorF(2.0f, -1.0f, nan, 0.5f));
   ColorI bytes;
   dgl::getBitmapModulation(bytes);
   EXPECT_EQ(bytes, ColorI(255, 0, 0, 128));
   EXPECT_EQ(dgl::getTextAnchorColor(), ColorI(255, 0, 0, 128));
   ColorF floats;
   dgl::getBitmapModulation(floats);
   EXPECT_FLOAT_EQ(floats.alpha, 128.0f / 255.0f);

   dgl::setTextAnchorColor(ColorF(0.0f, 1.0f, 0.0f, 1.0f));
   dgl::clearBitmapModulation();
   dgl::getBitmapModulation(bytes);
   EXPECT_EQ(bytes, White);
   EXPECT_EQ(dgl::getTextAnchorColor(), Green);
}
