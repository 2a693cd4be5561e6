// Dynamic textures on a real GL context: copies of back-buffer rectangles, resizing, control captures and device changes.
#include "dgl/pixelTestSupport.h"

#include <cstring>
#include <vector>

#include "dgl/dynamicTexture.h"
#include "dgl/glBinding.h"
#include "dgl/textureHandle.h"
#include "dgl/textureManager.h"
#include "platform/platformWindow.h"

namespace
{
   /// A stand-in control: the GUI is a library above this one, so tests only need its address.
   struct FakeControl
   {
      RectI bounds;
      ColorI color;
   };

   GuiControl* asControl(FakeControl& control)
   {
      return reinterpret_cast<GuiControl*>(&control);
   }

   class DynamicTexturePixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         PixelTest::SetUp();
         S32 width = 0;
         Platform::getWindowSize(width, mWindowHeight);
         DynamicTextureHooks hooks;
         hooks.getControlBounds = [](GuiControl* control) { return reinterpret_cast<FakeControl*>(control)->bounds; };
         hooks.renderControl = [](GuiControl* control, const RectI& bounds)
         {
            const FakeControl& fake = *reinterpret_cast<FakeControl*>(control);
            S32 w = 0, h = 0;
            Platform::getWindowSize(w, h);
            fillRect(RectI(bounds.point.x, bounds.point.y - (h - FrameSize), bounds.extent.x, bounds.extent.y),
                     fake.color);
         };
         setDynamicTextureHooks(hooks);
      }

      void TearDown() override
      {
         setDynamicTextureHooks(DynamicTextureHooks());
         PixelTest::TearDown();
      }

      /// A rectangle of the frame (y down from its top) in window coordinates.
      RectI toWindow(const RectI& frameRect) const
      {
         return RectI(frameRect.point.x, frameRect.point.y + mWindowHeight - FrameSize, frameRect.extent.x,
                      frameRect.extent.y);
      }

      /// A rectangle of the frame read back, top row first.
      static std::unique_ptr<GBitmap> readRegion(const RectI& frameRect)
      {
         glReadBuffer(GL_BACK);
         return readPixelsToBitmap(frameRect.point.x, FrameSize - frameRect.point.y - frameRect.extent.y,
                                   frameRect.extent.x, frameRect.extent.y);
      }

      /// The texture's pixels of a region, turned top row first like readRegion.
      static std::unique_ptr<GBitmap> textureRegion(const TextureHandle& handle, S32 width, S32 height)
      {
         const U32 tw = handle.getTextureWidth();
         const std::vector<U8> texels = readTextureLevel(handle.getGLName(), 0, GL_RGB);
         auto bitmap = std::make_unique<GBitmap>(U32(width), U32(height), false, RGB);
         for (S32 row = 0; row < height; row++)
            std::memcpy(bitmap->getAddress(0, U32(height - 1 - row)), &texels[U32(row) * tw * 3], U32(width) * 3);
         return bitmap;
      }

      static bool samePixels(const GBitmap& a, const GBitmap& b)
      {
         return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight() &&
                std::memcmp(a.getBits(), b.getBits(), a.getWidth() * a.getHeight() * 3) == 0;
      }

      S32 mWindowHeight = 0;
   };
}

TEST_F(DynamicTexturePixelTest, UpdateBeforeARectangleDoesNothing)
{
   DynamicTexture texture;
   texture.update();
   EXPECT_EQ(texture.getTextureHandle(), nullptr);
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DynamicTexturePixelTest, TheCopyOfADrawnRegionEqualsTheRegion)
{
   const RectI region(8, 12, 40, 24);
   drawBarsScene();
   std::unique_ptr<GBitmap> drawn = readRegion(region);

   DynamicTexture texture(toWindow(region));
   ASSERT_NE(texture.getTextureHandle(), nullptr);
   EXPECT_EQ(texture.getGLUpdateRect(), RectI(8, 64 - 12 - 24, 40, 24));
   texture.update();
   EXPECT_TRUE(samePixels(*textureRegion(*texture.getTextureHandle(), 40, 24), *drawn));

   // The secondary holds the same rectangle and paints it back in place.
   texture.setEnableSecondary(true);
   texture.updateSecondary();
   beginFrame();
   texture.drawSecondary();
   EXPECT_TRUE(samePixels(*readRegion(region), *drawn));
   EXPECT_TRUE(frameMatches("textureDynamic", 0));
}

TEST_F(DynamicTexturePixelTest, ShrinkingKeepsTheTextureAndGrowingRemakesIt)
{
   DynamicTexture texture(RectI(0, 0, 40, 24));
   TextureObject* first = texture.getTextureHandle()->getObject();
   texture.setUpdateRect(RectI(5, 5, 20, 10));
   EXPECT_EQ(texture.getTextureHandle()->getObject(), first);
   EXPECT_EQ(texture.getTextureHandle()->getWidth(), 20u);
   EXPECT_EQ(texture.getTextureHandle()->getHeight(), 10u);
   EXPECT_EQ(texture.getGLUpdateRect().point, Point2I(5, mWindowHeight - 5 - 10));

   // Remade, not stretched: the new object holds the larger size (the memory manager may hand the
   // freed object's address back, so the pointer says nothing).
   texture.setUpdateRect(RectI(0, 0, 60, 40));
   EXPECT_GE(texture.getTextureHandle()->getObject()->textureWidth, 60u);
   EXPECT_GE(texture.getTextureHandle()->getObject()->textureHeight, 40u);
   EXPECT_EQ(texture.getWidth(), 60);
   EXPECT_EQ(texture.getHeight(), 40);

   // In this window (rows counted from the bottom) a rectangle 20 down and 50 high starts here.
   texture.setUpdateRect(RectI(10, 20, 100, 50));
   EXPECT_EQ(texture.getGLUpdateRect(), RectI(10, mWindowHeight - 70, 100, 50));
}

TEST_F(DynamicTexturePixelTest, CapturingAControlLeavesTheBackBufferAsItWas)
{
   FakeControl control{ toWindow(RectI(16, 16, 24, 20)), ColorI(250, 200, 10) };
   drawBarsScene();
   std::unique_ptr<GBitmap> before = readFrame();

   DynamicTexture texture(asControl(control));
   texture.captureControl(nullptr, true);
   EXPECT_TRUE(samePixels(*readFrame(), *before));

   std::unique_ptr<GBitmap> captured = textureRegion(*texture.getTextureHandle(), 24, 20);
   for (U32 y = 0; y < 20; y++)
      for (U32 x = 0; x < 24; x++)
      {
         ColorI c;
         captured->getColor(x, y, c);
         ASSERT_EQ(c, ColorI(250, 200, 10)) << x << "," << y;
      }

   // The capture list captures its controls again, without restoring the background.
   control.color = ColorI(0, 90, 255);
   DynamicTexture::captureAll();
   ColorI c;
   textureRegion(*texture.getTextureHandle(), 24, 20)->getColor(3, 3, c);
   EXPECT_EQ(c, ColorI(0, 90, 255));
   EXPECT_TRUE(texture.unregisterForCapture());
   EXPECT_FALSE(texture.unregisterForCapture());
}

TEST_F(DynamicTexturePixelTest, UpdateListsCopyAndForgetTheirTextures)
{
   const RectI region(0, 0, 16, 16);
   auto once = std::make_unique<DynamicTexture>(toWindow(region));
   DynamicTexture always(toWindow(region));
   always.registerForUpdates();
   once->registerForUpdateOnce();
   drawBarsScene();
   DynamicTexture::updateAll();
   DynamicTexture::updateOnce();
   std::unique_ptr<GBitmap> drawn = readRegion(region);
   EXPECT_TRUE(samePixels(*textureRegion(*always.getTextureHandle(), 16, 16), *drawn));
   EXPECT_TRUE(samePixels(*textureRegion(*once->getTextureHandle(), 16, 16), *drawn));

   // The one-shot list is empty again; a destroyed texture leaves the lists.
   beginFrame(ColorI(255, 0, 0));
   DynamicTexture::updateOnce();
   EXPECT_TRUE(samePixels(*textureRegion(*once->getTextureHandle(), 16, 16), *drawn));
   once->registerForUpdates();
   once.reset();
   DynamicTexture::updateAll();
   EXPECT_TRUE(always.unregisterForUpdates());
}

TEST_F(DynamicTexturePixelTest, ADeviceChangeRemakesTheTextureAtItsLastSize)
{
   DynamicTexture texture(toWindow(RectI(4, 4, 30, 20)));
   ASSERT_TRUE(forceDeviceChange());
   ASSERT_NE(texture.getTextureHandle(), nullptr);
   EXPECT_EQ(texture.getTextureHandle()->getWidth(), 30u);
   EXPECT_EQ(texture.getTextureHandle()->getHeight(), 20u);
   EXPECT_TRUE(glIsTexture(texture.getTextureHandle()->getGLName()));

   drawBarsScene();
   texture.update();
   EXPECT_TRUE(samePixels(*textureRegion(*texture.getTextureHandle(), 30, 20), *readRegion(RectI(4, 4, 30, 20))));
}

TEST_F(DynamicTexturePixelTest, ARectangleTooLargeForAnyBitmapHasNoTextureAndASmallerOneHasOne)
{
   // A script's control of 9000 x 9000 (324 MB), one of 2,000,000,000 x 100, and one whose bitmap
   // fits but whose upload copy of 8192 x 16384 does not: no texture, where making one would end
   // the program; nothing is copied, drawn or remade from it.
   const Point2I sizes[] = { { 9000, 9000 }, { 2000000000, 100 }, { 5000, 9000 } };
   for (const Point2I& size : sizes)
   {
      DynamicTexture texture(RectI(0, 0, size.x, size.y));
      EXPECT_EQ(texture.getTextureHandle(), nullptr) << size.x << " x " << size.y;
      texture.update();
      texture.setEnableSecondary(true);
      texture.updateSecondary();
      texture.drawSecondary();
      ASSERT_TRUE(forceDeviceChange());
      EXPECT_EQ(texture.getTextureHandle(), nullptr);
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

      // Brought back to a size a bitmap holds, it copies the screen again.
      texture.setUpdateRect(toWindow(RectI(4, 4, 30, 20)));
      ASSERT_NE(texture.getTextureHandle(), nullptr);
      drawBarsScene();
      texture.update();
      EXPECT_TRUE(samePixels(*textureRegion(*texture.getTextureHandle(), 30, 20), *readRegion(RectI(4, 4, 30, 20))));
   }
}
