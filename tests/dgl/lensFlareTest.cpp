// LensFlare on a real context: elements along the flare line, a turned camera, and the elements' textures held and released.
#include "dgl/pixelTestSupport.h"

#include <cmath>

#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/lensFlare.h"
#include "dgl/textureHandle.h"

namespace
{
   class LensFlarePixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         PixelTest::SetUp();
         dgl::setDefaultGLState();
      }

      /// A white disc whose alpha falls from the centre to the rim (`ring`: rises to a peak at
      /// two thirds of the radius instead).
      static TextureHandle discTexture(const char* name, bool ring)
      {
         GBitmap* bitmap = new GBitmap(32, 32, false, RGBA);
         for (U32 y = 0; y < 32; y++)
            for (U32 x = 0; x < 32; x++)
            {
               const F32 r = std::hypot(F32(x) - 15.5f, F32(y) - 15.5f) / 16.0f;
               F32 a = ring ? 1.0f - std::fabs(r - 0.66f) * 5.0f : 1.0f - r;
               a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
               bitmap->setColor(x, y, ColorI(255, 255, 255, U8(a * 255.0f)));
            }
         return TextureHandle(name, bitmap, NoMipTexture, true);
      }

      static TextureHandle solidTexture()
      {
         GBitmap* bitmap = new GBitmap(4, 4, false, RGBA);
         for (U32 y = 0; y < 4; y++)
            for (U32 x = 0; x < 4; x++)
               bitmap->setColor(x, y, ColorI(255, 255, 255, 255));
         return TextureHandle("solid", bitmap, NoMipTexture, true);
      }

      /// The camera's view with additive blending of textures, as flares are drawn.
      static void begin3D(const MatrixF& transform)
      {
         beginView(transform);
         glEnable(GL_TEXTURE_2D);
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
         glEnable(GL_BLEND);
         glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      }

      static void end3D()
      {
         glDisable(GL_BLEND);
         glDisable(GL_TEXTURE_2D);
      }

      static LensFlareElement element(const TextureHandle& texture, const ColorF& color, F32 size, F32 position)
      {
         LensFlareElement e;
         e.texture = texture;
         e.color = color;
         e.size = size;
         e.position = position;
         return e;
      }

      /// The centre of the lit pixels of a frame (frame pixels, y down); false when none is lit.
      static bool litCentre(const GBitmap& frame, Point2F& centre)
      {
         F32 sumX = 0, sumY = 0, count = 0;
         for (U32 y = 0; y < U32(FrameSize); y++)
            for (U32 x = 0; x < U32(FrameSize); x++)
            {
               ColorI c;
               frame.getColor(x, y, c);
               if (c.red > 128)
               {
                  sumX += F32(x) + 0.5f;
                  sumY += F32(y) + 0.5f;
                  count += 1;
               }
            }
         if (count == 0)
            return false;
         centre.set(sumX / count, sumY / count);
         return true;
      }
   };
}

TEST_F(LensFlarePixelTest, ElementsLieAlongTheLineThroughTheViewCentre)
{
   const TextureHandle glow = discTexture("glow", false);
   const TextureHandle ring = discTexture("ring", true);
   LensFlare flare;
   flare.addElement(element(ring, ColorF(1.0f, 0.5f, 0.1f, 0.8f), 22.0f, 0.25f));
   flare.addElement(element(glow, ColorF(0.2f, 0.4f, 1.0f, 1.0f), 8.0f, 0.4f));
   flare.addElement(element(glow, ColorF(1.0f, 1.0f, 1.0f, 1.0f), 6.0f, 0.5f));
   flare.addElement(element(ring, ColorF(0.3f, 1.0f, 0.3f, 1.0f), 12.0f, 0.75f));
   flare.addElement(element(glow, ColorF(1.0f, 1.0f, 0.6f, 1.0f), 18.0f, 1.0f));

   const MatrixF camera(true);
   begin3D(camera);
   MatrixF modelview, projection;
   dgl::getModelview(modelview);
   dgl::getProjection(projection);
   flare.render(camera, Point3F(6.0f, 10.0f, 4.0f));
   end3D();

   // The matrices are as the caller left them.
   MatrixF after;
   dgl::getModelview(after);
   EXPECT_EQ(after, modelview);
   dgl::getProjection(after);
   EXPECT_EQ(after, projection);
   EXPECT_TRUE(frameMatches("lensFlare"));
}

TEST_F(LensFlarePixelTest, ATurnedCameraKeepsTheCentreElementAtTheViewCentre)
{
   // The view centre is one unit ahead along the camera's own +y, however it is turned.
   const MatrixF camera(Euler3F(0.2f, 0.0f, 0.7f), Point3F(3.0f, -2.0f, 0.5f));
   Point3F light;
   camera.mulP(Point3F(4.0f, 10.0f, 3.0f), &light);
   const TextureHandle solid = solidTexture();

   struct Case
   {
      F32 position;
      F32 x, y; ///< expected centre on the frame
   };
   // Position 1 lies one unit from the centre (0, 1, 0) towards the light, in the camera's frame;
   // the 90-degree frustum puts (x, y, z) at 32 + 32 x / y across and 32 - 32 z / y down.
   Point3F n(4.0f, 9.0f, 3.0f);
   n.normalize();
   const Case cases[] = { { 0.5f, 32.0f, 32.0f },
                          { 1.0f, 32.0f + 32.0f * n.x / (1.0f + n.y), 32.0f - 32.0f * n.z / (1.0f + n.y) } };
   for (const Case& c : cases)
   {
      LensFlare flare;
      flare.addElement(element(solid, ColorF(1, 1, 1, 1), 4.0f, c.position));
      begin3D(camera);
      flare.render(camera, light);
      end3D();
      Point2F centre;
      ASSERT_TRUE(litCentre(*readFrame(), centre)) << c.position;
      EXPECT_NEAR(centre.x, c.x, 0.6f) << c.position;
      EXPECT_NEAR(centre.y, c.y, 0.6f) << c.position;
   }
}

TEST_F(LensFlarePixelTest, ElementsHoldTheirTexturesUntilTheFlareGoes)
{
   TextureHandle glow = discTexture("glow", false);
   TextureObject* object = glow.getObject();
   {
      LensFlare flare;
      flare.addElement(element(glow, ColorF(1, 1, 1, 1), 4.0f, 0.5f));
      flare.addElement(element(glow, ColorF(1, 0, 0, 1), 8.0f, 0.9f));
      EXPECT_EQ(object->refCount, 3);
      ASSERT_EQ(flare.getElementCount(), 2u);
      EXPECT_EQ(flare.getElement(1).size, 8.0f);
      EXPECT_EQ(flare.getElement(1).color.green, 0.0f);
      // A default element is white.
      EXPECT_EQ(LensFlareElement().color.blue, 1.0f);
   }
   EXPECT_EQ(object->refCount, 1);
}
