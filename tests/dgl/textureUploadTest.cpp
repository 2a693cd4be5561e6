// Texture upload on a real GL context: every bitmap format drawn and read back, padding, formats, filters and refreshes.
#include "dgl/pixelTestSupport.h"

#include <cstring>
#include <vector>

#include "console/core/console.h"
#include "dgl/glBinding.h"
#include "dgl/textureHandle.h"
#include "dgl/textureManager.h"

namespace
{
   /// An 8 x 8 pattern in a format: a colour ramp across, a second ramp down, and a diagonal.
   GBitmap* makeUploadPattern(BitmapFormat format)
   {
      GBitmap* bitmap = new GBitmap(8, 8, false, format);
      if (format == Palettized)
      {
         GPalette* palette = new GPalette;
         palette->paletteType = 1;
         for (U32 i = 0; i < GPalette::ColorCount; i++)
            palette->colors[i].set(U8(i * 37), U8(255 - i * 29), U8(i * 61), U8(i < 32 ? 255 : 128));
         bitmap->attachPalette(palette);
      }
      for (U32 y = 0; y < 8; y++)
      {
         for (U32 x = 0; x < 8; x++)
         {
            U8* p = bitmap->getAddress(x, y);
            const U8 r = U8(x * 32 + 16), g = U8(y * 32 + 16), b = U8(x == y ? 255 : 40), a = U8(x < 4 ? 255 : 96);
            switch (format)
            {
               case RGB:
                  p[0] = r, p[1] = g, p[2] = b;
                  break;
               case RGBA:
                  p[0] = r, p[1] = g, p[2] = b, p[3] = a;
                  break;
               case Palettized:
                  p[0] = U8((x + y * 8) % 48);
                  break;
               case RGB565:
               {
                  const U16 word = U16(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
                  std::memcpy(p, &word, 2);
                  break;
               }
               case RGB5551:
               {
                  const U16 word = U16(((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (x < 4 ? 1 : 0));
                  std::memcpy(p, &word, 2);
                  break;
               }
               default: // one byte: Intensity, Alpha, Luminance
                  p[0] = U8((x + y) * 16 + 15);
                  break;
            }
         }
      }
      return bitmap;
   }

   class TextureUploadPixelTest : public PixelTest
   {
   };
}

// Each format in its own 16 x 16 cell, alpha formats blended over a grey-blue ground.
TEST_F(TextureUploadPixelTest, EveryBitmapFormatDrawsAsItsPixels)
{
   const BitmapFormat formats[] = { RGB, RGBA, Palettized, Luminance, Alpha, Intensity, RGB565, RGB5551 };
   std::vector<TextureHandle> handles;
   for (BitmapFormat format : formats)
   {
      handles.emplace_back(nullptr, makeUploadPattern(format), NoMipTexture, false);
      ASSERT_NE(handles.back().getGLName(), 0u) << "format " << format;
      handles.back().setFilterNearest();
   }
   beginFrame(ColorI(60, 80, 120));
   for (U32 i = 0; i < handles.size(); i++)
      drawTexturedQuad(handles[i].getGLName(), RectI(S32(i % 4) * 16, S32(i / 4) * 16, 16, 16), 1.0f, 1.0f, true);
   EXPECT_TRUE(frameMatches("textureFormats"));
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// 100 x 60 pads to 128 x 64 by repeating the last column and row; the quad shows the whole texture.
TEST_F(TextureUploadPixelTest, PaddingRepeatsTheLastColumnAndRow)
{
   GBitmap* bitmap = new GBitmap(100, 60, false, RGB);
   for (U32 y = 0; y < 60; y++)
      for (U32 x = 0; x < 100; x++)
         bitmap->setColor(x, y, ColorI(U8(x * 2), U8(y * 4), x == 99 ? 255 : (y == 59 ? 200 : 0)));
   TextureHandle handle(nullptr, bitmap, NoMipTexture, true);
   ASSERT_TRUE(handle);
   EXPECT_EQ(handle.getWidth(), 100u);
   EXPECT_EQ(handle.getHeight(), 60u);
   EXPECT_EQ(handle.getTextureWidth(), 128u);
   EXPECT_EQ(handle.getTextureHeight(), 64u);
   EXPECT_EQ(levelParameter(handle.getGLName(), 0, GL_TEXTURE_WIDTH), 128);
   EXPECT_EQ(levelParameter(handle.getGLName(), 0, GL_TEXTURE_HEIGHT), 64);

   // The texture read back: every padded column equals column 99, every padded row row 59.
   const std::vector<U8> texels = readTextureLevel(handle.getGLName(), 0, GL_RGB);
   auto texel = [&](U32 x, U32 y)
   { return std::vector<U8>(&texels[(y * 128 + x) * 3], &texels[(y * 128 + x) * 3 + 3]); };
   for (U32 y = 0; y < 64; y++)
      for (U32 x = 100; x < 128; x++)
         ASSERT_EQ(texel(x, y), texel(99, std::min(y, 59u))) << x << "," << y;
   for (U32 y = 60; y < 64; y++)
      for (U32 x = 0; x < 100; x++)
         ASSERT_EQ(texel(x, y), texel(x, 59)) << x << "," << y;
   EXPECT_EQ(texel(10, 20), (std::vector<U8>{ 20, 80, 0 }));

   beginFrame();
   drawTexturedQuad(handle.getGLName(), RectI(0, 0, 64, 64));
   EXPECT_TRUE(frameMatches("texturePadded"));
}

// A mipmapped kind whose sides are not powers of two gets a whole chain of the padded image: GL
// would sample an incomplete texture as black.
TEST_F(TextureUploadPixelTest, APaddedMipChainIsComplete)
{
   GBitmap* bitmap = new GBitmap(100, 60, false, RGB);
   std::memset(bitmap->getWritableBits(), 200, 100 * 60 * 3);
   TextureHandle handle(nullptr, bitmap, UnreducedMipTexture, false);
   ASSERT_TRUE(handle);
   EXPECT_EQ(textureParameter(handle.getGLName(), GL_TEXTURE_MAX_LEVEL), 7);
   EXPECT_EQ(levelParameter(handle.getGLName(), 7, GL_TEXTURE_WIDTH), 1);
   beginFrame();
   drawTexturedQuad(handle.getGLName(), RectI(0, 0, 6, 4));
   ColorI c;
   readFrame()->getColor(2, 2, c);
   EXPECT_EQ(c, ColorI(200, 200, 200));
}
