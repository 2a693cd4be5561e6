// Chunked textures on a real GL context: the grid, sharing, device changes, and a large image drawn chunk by chunk.
#include "dgl/pixelTestSupport.h"

#include <filesystem>

#include "core/fileStream.h"
#include "dgl/chunkedTextureManager.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"

namespace
{
   /// Blocks of 32 x 32 pixels, each of one colour, so that a chunk seam (at a multiple of 256)
   /// never falls inside one.
   GBitmap* makeBlocks(U32 width, U32 height)
   {
      // The caller owns the returned bitmap.
      GBitmap* bitmap = new GBitmap(width, height, false, RGB);
      for (U32 y = 0; y < height; y++)
         for (U32 x = 0; x < width; x++)
         {
            const U32 bx = x / 32, by = y / 32;
            // The largest image here, 512 x 384, has bx up to 15 and by up to 11, so red peaks at
            // 225 and green at 220 and neither wraps in U8. Pixel (40, 70) lies in block (1, 2)
            // and gets (15, 40, 220).
            bitmap->setColor(x, y, ColorI(U8(bx * 15), U8(by * 20), U8((bx + by) % 2 ? 220 : 40)));
         }
      return bitmap;
   }

   bool writeImage(GBitmap* bitmap, const char* fileName)
   {
      // Takes ownership, so callers can pass makeBlocks() directly and the bitmap is freed even
      // when the open fails.
      std::unique_ptr<GBitmap> owned(bitmap);
      FileStream stream;
      return stream.open(fileName, FileStream::Write) && bitmap->writePNG(stream);
   }

   class ChunkedTexturePixelTest : public PixelTest
   {
   protected:
      /// The chunks at an eighth of their size, each at its place.
      static void drawChunked(const ChunkedTextureHandle& handle)
      {
         for (U32 r = 0; r < handle.getRowCount(); r++)
            for (U32 c = 0; c < handle.getColumnCount(); c++)
            {
               TextureHandle chunk = handle.getSubTexture(c, r);
               // A failed ASSERT leaves only this helper. The calling test goes on to its frame
               // comparison.
               ASSERT_TRUE(chunk);
               // A full 256-pixel chunk shrinks to 32, hence the step of 32 per column and row.
               // The last two arguments are the share of the texture that the chunk's pixels fill,
               // so padding in a larger texture is not drawn.
               drawTexturedQuad(chunk.getGLName(),
                                RectI(S32(c * 32), S32(r * 32), S32(chunk.getWidth() / 8), S32(chunk.getHeight() / 8)),
                                F32(chunk.getWidth()) / F32(chunk.getTextureWidth()),
                                F32(chunk.getHeight()) / F32(chunk.getTextureHeight()));
            }
      }
   };
}

TEST_F(ChunkedTexturePixelTest, TheGridCoversTheImage)
{
   struct Case
   {
      U32 width, height, columns, rows;
      std::vector<std::pair<U32, U32>> sizes; ///< row by row
   };
   // Columns and rows are the size divided by 256, rounded up, and the last ones take the
   // remainder: 640 = 256 + 256 + 128 and 480 = 256 + 224.
   const Case cases[] = {
      { 640, 480, 3, 2, { { 256, 256 }, { 256, 256 }, { 128, 256 }, { 256, 224 }, { 256, 224 }, { 128, 224 } } },
      { 256, 256, 1, 1, { { 256, 256 } } },
      { 257, 1, 2, 1, { { 256, 1 }, { 1, 1 } } },
   };
   for (const Case& c : cases)
   {
      ChunkedTextureHandle handle(nullptr, new GBitmap(c.width, c.height, false, RGB), false);
      // The grid has to match before the loop below, which turns i into a column and row using the
      // expected count.
      ASSERT_EQ(handle.getColumnCount(), c.columns);
      ASSERT_EQ(handle.getRowCount(), c.rows);
      EXPECT_EQ(handle.getWidth(), c.width);
      EXPECT_EQ(handle.getHeight(), c.height);
      EXPECT_EQ(handle.getObject()->bitmap, nullptr);
      for (U32 i = 0; i < c.sizes.size(); i++)
      {
         // With three columns, i = 4 is column 1 of row 1.
         TextureHandle chunk = handle.getSubTexture(i % c.columns, i / c.columns);
         EXPECT_EQ(chunk.getWidth(), c.sizes[i].first) << c.width << "x" << c.height << " chunk " << i;
         EXPECT_EQ(chunk.getHeight(), c.sizes[i].second) << c.width << "x" << c.height << " chunk " << i;
         // Without clamping, filtering at a chunk's edge would blend in texels from its opposite
         // edge and show a seam.
         EXPECT_TRUE(chunk.getObject()->clamp);
         EXPECT_EQ(chunk.getType(), NoMipTexture);
      }
   }
}

TEST_F(ChunkedTexturePixelTest, OneObjectPerNameFreedWithItsLastHandle)
{
   // 300 pixels make two columns, so chunk (1, 0) exists and is 44 wide.
   ASSERT_TRUE(writeImage(makeBlocks(300, 40), "wide.png"));
   U32 chunkName = 0;
   {
      ChunkedTextureHandle a("wide");
      ChunkedTextureHandle b("wide");
      ASSERT_TRUE(a);
      EXPECT_EQ(a.getObject(), b.getObject());
      EXPECT_EQ(a.getObject()->refCount, 2);
      // The temporary chunk handle is gone after this statement, so the next check shows that the
      // chunked object itself keeps the texture alive.
      chunkName = a.getSubTexture(1, 0).getGLName();
      EXPECT_TRUE(glIsTexture(chunkName));
   }
   EXPECT_EQ(ChunkedTextureManager::getFirstObject(), nullptr);
   EXPECT_FALSE(glIsTexture(chunkName));
   EXPECT_EQ(TextureManager::getFirstObject(), nullptr);

   EXPECT_FALSE(ChunkedTextureHandle("missing"));
   EXPECT_FALSE(ChunkedTextureHandle(""));
}

TEST_F(ChunkedTexturePixelTest, DeviceChangeReleasesAndRebuildsTheChunks)
{
   ASSERT_TRUE(writeImage(makeBlocks(512, 384), "backdrop.png"));
   ASSERT_TRUE(writeImage(makeBlocks(40, 40), "fleeting.png"));
   ChunkedTextureHandle handle("backdrop");
   ChunkedTextureHandle fleeting("fleeting");
   ASSERT_TRUE(handle && fleeting);
   beginFrame();
   drawChunked(handle);
   EXPECT_TRUE(frameMatches("textureChunked"));

   TextureManager::killTextures();
   EXPECT_FALSE(handle.getSubTexture(0, 0));
   // Removed between the kill and the resurrection, so the rebuild finds no file to read.
   std::filesystem::remove("fleeting.png");
   TextureManager::resurrectTextures();
   EXPECT_TRUE(handle.getSubTexture(1, 1));
   // The image that went leaves its object without chunks.
   EXPECT_TRUE(fleeting);
   EXPECT_FALSE(fleeting.getSubTexture(0, 0));

   ASSERT_TRUE(forceDeviceChange());
   beginFrame();
   drawChunked(handle);
   EXPECT_TRUE(frameMatches("textureChunked"));

   // The same image as one texture draws the same.
   std::unique_ptr<GBitmap> whole(makeBlocks(512, 384));
   // release() hands the bitmap over to the handle, so the unique_ptr no longer frees it.
   TextureHandle single(nullptr, whole.release(), NoMipTexture, true);
   beginFrame();
   // Covers the same 64 x 48 pixels as the four chunks: two columns of 32, and rows of 32 and 16.
   // The image fills 384 of the texture's 512 rows.
   drawTexturedQuad(single.getGLName(), RectI(0, 0, 64, 48), 1.0f, 384.0f / 512.0f);
   EXPECT_TRUE(frameMatches("textureChunked"));
}

TEST_F(ChunkedTexturePixelTest, PalettisedChunksKeepTheColours)
{
   GBitmap* image = new GBitmap(300, 20, false, Palettized);
   GPalette* palette = new GPalette;
   palette->colors[1].set(10, 200, 30);
   palette->colors[2].set(250, 20, 90);
   image->attachPalette(palette);
   // The colour changes at x = 280, which is column 24 of the second chunk. All rows are alike, so
   // the row order of the read-back does not matter.
   for (U32 y = 0; y < 20; y++)
      for (U32 x = 0; x < 300; x++)
         *image->getAddress(x, y) = x < 280 ? 1 : 2;
   ChunkedTextureHandle handle(nullptr, image, false);
   TextureHandle tail = handle.getSubTexture(1, 0);
   ASSERT_TRUE(tail);
   const std::vector<U8> texels = readTextureLevel(tail.getGLName(), 0, GL_RGB);
   EXPECT_EQ(std::vector<U8>(texels.begin(), texels.begin() + 3), (std::vector<U8>{ 10, 200, 30 }));
   // Texel 30 of the tail is image column 286, past the change, while texel 0 is column 256,
   // before it.
   EXPECT_EQ(std::vector<U8>(texels.begin() + 30 * 3, texels.begin() + 31 * 3), (std::vector<U8>{ 250, 20, 90 }));
}
