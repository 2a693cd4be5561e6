// VectorField: grid and strip layout, the initialisation function, flips, the file written and read back, and captured frames drawn through fields.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/memStream.h"
#include "dgl/dynamicTexture.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "dgl/textureHandle.h"
#include "dgl/vectorField.h"
#include "platform/platformWindow.h"
#include "support/capturedOutput.h"
#include "support/scratchDirectory.h"

namespace
{
   std::vector<Point2F> copyOf(const Point2F* points, S32 count)
   {
      return std::vector<Point2F>(points, points + count);
   }

   /// Every vector moved by (x + 10 y, -1): tells the points apart and shows where each one went.
   void markVector(S32 x, S32 y, const Point2I& resolution, F32 extentX, F32 extentY, Point2F& vector)
   {
      EXPECT_EQ(resolution, Point2I(3, 2));
      EXPECT_EQ(extentX, 4.0f);
      EXPECT_EQ(extentY, 2.0f);
      vector += Point2F(F32(x + 10 * y), -1.0f);
   }

   std::vector<U8> fileBytes(U32 width, U32 height, const std::vector<F32>& values)
   {
      std::vector<U8> bytes(8 + 4 * values.size());
      std::memcpy(bytes.data(), &width, 4);
      std::memcpy(bytes.data() + 4, &height, 4);
      if (!values.empty())
         std::memcpy(bytes.data() + 8, values.data(), 4 * values.size());
      return bytes;
   }

   bool load(VectorField& field, std::vector<U8>& bytes)
   {
      MemStream stream(U32(bytes.size()), bytes.data(), true, false);
      return field.loadField(stream);
   }
}

TEST(VectorFieldTest, GridPointsStripIndicesAndVectorsOfAThreeByTwoField)
{
   VectorField field(Point2I(3, 2), 1.0f, 1.0f, 0, nullptr);
   const std::vector<Point2F> expected = { { 0, 0 }, { 0.5f, 0 }, { 1, 0 }, { 0, 1 }, { 0.5f, 1 }, { 1, 1 } };
   EXPECT_EQ(copyOf(field.getGridPoints(), 6), expected);
   EXPECT_EQ(copyOf(field.getVectors(), 6), expected);
   EXPECT_EQ(copyOf(field.getInitialVectors(), 6), expected);
   EXPECT_EQ(std::vector<U16>(field.getStripIndices(), field.getStripIndices() + 6),
             (std::vector<U16>{ 0, 3, 1, 4, 2, 5 }));
   EXPECT_EQ(field.getExtent(), Point2F(1, 1));
}

TEST(VectorFieldTest, TheFunctionChangesVectorsButNotTheGrid)
{
   VectorField field(Point2I(3, 2), 4.0f, 2.0f, 0, markVector);
   EXPECT_EQ(field.getGridPoints()[4], Point2F(2, 2));
   EXPECT_EQ(field.getVectors()[4], Point2F(2 + 11, 1));
   EXPECT_EQ(field.getVectors()[2], Point2F(4 + 2, -1));
   EXPECT_EQ(field.getInitialVectors()[4], Point2F(13, 1));

   // A second initialisation (a resize) starts again from the grid.
   field.initVectorField(2.0f, 2.0f, 0, nullptr);
   EXPECT_EQ(field.getVectors()[4], Point2F(1, 2));
   EXPECT_EQ(field.getGridPoints()[2], Point2F(2, 0));
}

TEST(VectorFieldTest, FlipsExchangeVectorsAcrossTheCentre)
{
   struct Case
   {
      Point2I resolution;
      U32 flags;
      std::vector<Point2F> vectors;
   };
   const Case cases[] = {
      { { 2, 2 }, 3, { { 1, 1 }, { 0, 1 }, { 1, 0 }, { 0, 0 } } },
      { { 2, 2 }, 1, { { 1, 0 }, { 0, 0 }, { 1, 1 }, { 0, 1 } } },
      { { 2, 2 }, 2, { { 0, 1 }, { 1, 1 }, { 0, 0 }, { 1, 0 } } },
      // An odd count keeps its middle vector.
      { { 3, 3 },
        3,
        { { 1, 1 },
          { 0.5f, 1 },
          { 0, 1 },
          { 1, 0.5f },
          { 0.5f, 0.5f },
          { 0, 0.5f },
          { 1, 0 },
          { 0.5f, 0 },
          { 0, 0 } } },
   };
   for (const Case& c : cases)
   {
      VectorField field(c.resolution, 1.0f, 1.0f, c.flags, nullptr);
      const S32 count = c.resolution.x * c.resolution.y;
      EXPECT_EQ(copyOf(field.getVectors(), count), c.vectors) << "flags " << c.flags;
      // The initial vectors are taken before the flip.
      EXPECT_EQ(copyOf(field.getInitialVectors(), count), copyOf(field.getGridPoints(), count));
   }
}

TEST(VectorFieldTest, SavedFileHoldsTheVectorsColumnByColumn)
{
   VectorField field(Point2I(2, 2), 1.0f, 1.0f, 0, nullptr);
   U8 buffer[64] = {};
   MemStream stream(sizeof(buffer), buffer);
   ASSERT_TRUE(field.saveField(stream));
   ASSERT_EQ(stream.getPosition(), 40u);
   // Index 0 (0, 0), then index 2 (0, 1), then index 1 (1, 0), then index 3 (1, 1).
   const std::vector<U8> expected = fileBytes(2, 2, { 0, 0, 0, 1, 1, 0, 1, 1 });
   EXPECT_EQ(std::vector<U8>(buffer, buffer + 40), expected);
}

TEST(VectorFieldTest, AFileRoundTripsAndTheReadFieldCanBeLaidOut)
{
   ScratchDirectory scratch;
   ASSERT_TRUE(scratch.create("vectorField"));
   const std::string path = scratch.path("ripple.vf");
   VectorField saved(Point2I(3, 2), 4.0f, 2.0f, 3, markVector);
   ASSERT_TRUE(saved.saveField(path.c_str()));
   EXPECT_EQ(ScratchDirectory::readFile(path).size(), 8u + 8 * 6);

   VectorField read(path.c_str());
   ASSERT_TRUE(read.hasArrays());
   EXPECT_EQ(read.getResolution(), Point2I(3, 2));
   EXPECT_EQ(copyOf(read.getVectors(), 6), copyOf(saved.getVectors(), 6));
   // Read vectors are the field's initial ones; the grid lies over the unit extent.
   EXPECT_EQ(copyOf(read.getInitialVectors(), 6), copyOf(saved.getVectors(), 6));
   ASSERT_NE(read.getGridPoints(), nullptr);
   EXPECT_EQ(read.getGridPoints()[5], Point2F(1, 1));

   // A field that had an extent keeps it.
   VectorField resized(Point2I(2, 2), 8.0f, 6.0f, 0, nullptr);
   ASSERT_TRUE(resized.loadField(path.c_str()));
   EXPECT_EQ(resized.getGridPoints()[5], Point2F(8, 6));
}

TEST(VectorFieldTest, MissingOrUnwritableFilesFailAndLeaveTheField)
{
   ScratchDirectory scratch;
   ASSERT_TRUE(scratch.create("vectorField"));
   VectorField field(Point2I(2, 2), 1.0f, 1.0f, 0, nullptr);
   EXPECT_FALSE(field.loadField(scratch.path("missing.vf").c_str()));
   EXPECT_FALSE(field.saveField(scratch.path("no/such/dir/out.vf").c_str()));
   EXPECT_EQ(field.getResolution(), Point2I(2, 2));
   EXPECT_EQ(field.getVectors()[3], Point2F(1, 1));

   VectorField fromMissing(scratch.path("missing.vf").c_str());
   EXPECT_FALSE(fromMissing.hasArrays());
}

TEST(VectorFieldTest, DamagedFilesAreRefusedWithAnErrorAndChangeNothing)
{
   struct Case
   {
      const char* what;
      std::vector<U8> bytes;
      const char* message;
   };
   std::vector<F32> threeVectors(6, 0.5f);
   Case cases[] = {
      { "empty", {}, "ends before its size" },
      { "no height", { 2, 0, 0, 0 }, "ends before its size" },
      { "huge", fileBytes(0xFFFFFFFF, 0xFFFFFFFF, {}), "4294967295 x 4294967295 points need more bytes" },
      { "cut short", fileBytes(2, 2, threeVectors), "2 x 2 points need more bytes than the file holds" },
      { "a side past the integers", fileBytes(0x80000000u, 0, {}), "points need more bytes" },
   };
   // Console output reaches consumers through the console's hooks.
   Con::installHooks();
   for (Case& c : cases)
   {
      VectorField field(Point2I(3, 2), 1.0f, 1.0f, 0, nullptr);
      CapturedOutput output;
      EXPECT_FALSE(load(field, c.bytes)) << c.what;
      EXPECT_NE(output.all().find(c.message), std::string::npos) << c.what << ": " << output.all();
      EXPECT_EQ(field.getResolution(), Point2I(3, 2)) << c.what;
      EXPECT_EQ(field.getVectors()[5], Point2F(1, 1)) << c.what;
   }
   Con::removeHooks();
}

TEST(VectorFieldTest, AnySizeTheFileHoldsIsRead)
{
   // One column, a row wider than 1024 and an empty field: each is read as the file gives it.
   struct Case
   {
      U32 width, height;
   };
   const Case cases[] = { { 1, 4 }, { 1025, 2 }, { 3000, 1 }, { 0, 5 }, { 7, 0 } };
   for (const Case& c : cases)
   {
      std::vector<F32> values(2 * c.width * c.height);
      for (size_t i = 0; i < values.size(); i++)
         values[i] = F32(i);
      std::vector<U8> bytes = fileBytes(c.width, c.height, values);
      VectorField field(Point2I(3, 2), 1.0f, 1.0f, 0, nullptr);
      ASSERT_TRUE(load(field, bytes)) << c.width << " x " << c.height;
      EXPECT_EQ(field.getResolution(), Point2I(S32(c.width), S32(c.height)));
      if (c.width && c.height)
      {
         // Column by column: the file's second vector is that of index width (x 0, y 1), or of
         // index 1 in a field of one row.
         const S32 second = c.height > 1 ? S32(c.width) : 1;
         EXPECT_EQ(field.getVectors()[second], Point2F(2, 3));
         const Point2F* grid = field.getGridPoints();
         for (S32 i = 0; i < field.getPointCount(); i++)
            EXPECT_TRUE(std::isfinite(grid[i].x) && std::isfinite(grid[i].y)) << i;
      }
   }
}

TEST(VectorFieldTest, AFieldOfNoPointsSavesItsHeaderAlone)
{
   // The file's format for width x 0 (or 0 x height) is its two sizes and no vectors, however wide.
   const U32 sizes[][2] = { { 1090535170u, 0 }, { 0, 0x7fffffffu }, { 7, 0 } };
   for (const auto& size : sizes)
   {
      std::vector<U8> bytes = fileBytes(size[0], size[1], {});
      VectorField field(Point2I(3, 2), 1.0f, 1.0f, 0, nullptr);
      ASSERT_TRUE(load(field, bytes)) << size[0] << " x " << size[1];
      U8 buffer[16] = {};
      MemStream out(sizeof(buffer), buffer);
      ASSERT_TRUE(field.saveField(out)) << size[0] << " x " << size[1];
      EXPECT_EQ(out.getPosition(), 8u);
      EXPECT_EQ(std::vector<U8>(buffer, buffer + 8), bytes);
   }
}

TEST(VectorFieldTest, AVectorThatIsNoNumberIsReadAsTheFileHoldsIt)
{
   // The file's third vector is that of index 1; its y is no number.
   std::vector<F32> withNaN(8, 0.25f);
   withNaN[5] = std::numeric_limits<F32>::quiet_NaN();
   VectorField field(Point2I(3, 2), 1.0f, 1.0f, 0, nullptr);
   Con::installHooks();
   CapturedOutput output;
   std::vector<U8> bytes = fileBytes(2, 2, withNaN);
   EXPECT_TRUE(load(field, bytes));
   EXPECT_TRUE(output.all().empty()) << output.all();
   Con::removeHooks();
   EXPECT_EQ(field.getResolution(), Point2I(2, 2));
   EXPECT_EQ(field.getVectors()[1].x, 0.25f);
   EXPECT_TRUE(std::isnan(field.getVectors()[1].y));
   for (S32 i : { 0, 2, 3 })
      EXPECT_EQ(field.getVectors()[i], Point2F(0.25f, 0.25f)) << i;
}

//--- drawing ------------------------------------------------------------------------------------

namespace
{
   /// A frame captured into a dynamic texture and drawn back through fields, as the GUI's screen
   /// effects do.
   class VectorFieldPixelTest : public PixelTest
   {
   protected:
      /// The bars scene with a red corner mark: no two parts of it look alike, also turned.
      static void drawScene()
      {
         drawBarsScene();
         fillRect(RectI(4, 40, 12, 12), ColorI(255, 0, 0));
      }

      /// Captures the frame square (the bottom-left of the window) into a dynamic texture.
      static std::unique_ptr<DynamicTexture> captureFrame()
      {
         S32 width = 0, height = 0;
         Platform::getWindowSize(width, height);
         auto texture = std::make_unique<DynamicTexture>(RectI(0, height - FrameSize, FrameSize, FrameSize));
         texture->update();
         return texture;
      }

      /// The field's extent for a capture: the captured part of the texture's coordinates.
      static Point2F captureExtent(const DynamicTexture& texture)
      {
         const TextureHandle& handle = *texture.getTextureHandle();
         return Point2F(F32(FrameSize) / F32(handle.getTextureWidth()),
                        F32(FrameSize) / F32(handle.getTextureHeight()));
      }

      /// Clears the frame and draws the captured texture through the field.
      static std::unique_ptr<GBitmap> drawThrough(VectorField& field, const DynamicTexture& texture)
      {
         beginFrame(ColorI(0, 0, 255));
         glEnable(GL_TEXTURE_2D);
         glBindTexture(GL_TEXTURE_2D, texture.getTextureHandle()->getGLName());
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
         field.renderField(true);
         glDisable(GL_TEXTURE_2D);
         GLint mode = 0;
         glGetIntegerv(GL_MATRIX_MODE, &mode);
         EXPECT_EQ(mode, GL_PROJECTION);
         EXPECT_FALSE(glIsEnabled(GL_BLEND));
         EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
         EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
         glMatrixMode(GL_MODELVIEW);
         return readFrame();
      }

      /// Every pixel of `a` within `tolerance` of `b` turned by half a turn (or not turned).
      static ::testing::AssertionResult sameFrame(const GBitmap& a, const GBitmap& b, bool halfTurn, S32 tolerance)
      {
         for (S32 y = 0; y < FrameSize; y++)
            for (S32 x = 0; x < FrameSize; x++)
            {
               ColorI ca, cb;
               a.getColor(U32(x), U32(y), ca);
               b.getColor(U32(halfTurn ? FrameSize - 1 - x : x), U32(halfTurn ? FrameSize - 1 - y : y), cb);
               if (std::abs(ca.red - cb.red) > tolerance || std::abs(ca.green - cb.green) > tolerance ||
                   std::abs(ca.blue - cb.blue) > tolerance)
                  return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
            }
         return ::testing::AssertionSuccess();
      }
   };

   /// Rows pushed sideways by a sine of their height and columns by a sine of their width: a ripple.
   void ripple(S32, S32, const Point2I&, F32 extentX, F32 extentY, Point2F& vector)
   {
      const F32 u = vector.x / extentX, v = vector.y / extentY;
      vector.x += 0.06f * extentX * std::sin(v * 2.0f * 3.1415927f);
      vector.y += 0.06f * extentY * std::sin(u * 2.0f * 3.1415927f);
   }
}

TEST_F(VectorFieldPixelTest, AnUnchangedFieldRedrawsTheCaptureAndAFlippedOneTurnsIt)
{
   drawScene();
   const std::unique_ptr<GBitmap> drawn = readFrame();
   const std::unique_ptr<DynamicTexture> capture = captureFrame();
   ASSERT_NE(capture->getTextureHandle(), nullptr);
   const Point2F extent = captureExtent(*capture);

   VectorField identity(Point2I(9, 9), extent.x, extent.y, 0, nullptr);
   EXPECT_TRUE(sameFrame(*drawThrough(identity, *capture), *drawn, false, 2));

   VectorField turned(Point2I(9, 9), extent.x, extent.y, VectorField::FlipX | VectorField::FlipY, nullptr);
   EXPECT_TRUE(sameFrame(*drawThrough(turned, *capture), *drawn, true, 2));

   // The same field initialised again after a resize (as the GUI does) draws the same.
   turned.initVectorField(extent.x, extent.y, VectorField::FlipX | VectorField::FlipY, nullptr);
   EXPECT_TRUE(sameFrame(*drawThrough(turned, *capture), *drawn, true, 2));
}

TEST_F(VectorFieldPixelTest, ARippleFieldWarpsTheCapture)
{
   drawScene();
   const std::unique_ptr<DynamicTexture> capture = captureFrame();
   const Point2F extent = captureExtent(*capture);
   VectorField field(Point2I(17, 17), extent.x, extent.y, 0, ripple);
   drawThrough(field, *capture);
   EXPECT_TRUE(frameMatches("vectorFieldRipple"));
}

TEST_F(VectorFieldPixelTest, AFieldReadFromAFileDrawsLikeTheOneSaved)
{
   drawScene();
   const std::unique_ptr<DynamicTexture> capture = captureFrame();
   const Point2F extent = captureExtent(*capture);
   VectorField saved(Point2I(17, 17), extent.x, extent.y, 0, ripple);
   const std::unique_ptr<GBitmap> expected = drawThrough(saved, *capture);
   ASSERT_TRUE(saved.saveField("ripple.vf"));

   // The grid of a read field lies over the field's extent, which the reader keeps.
   VectorField read(Point2I(2, 2), extent.x, extent.y, 0, nullptr);
   ASSERT_TRUE(read.loadField("ripple.vf"));
   EXPECT_TRUE(sameFrame(*drawThrough(read, *capture), *expected, false, 0));
}

// A suite of its own, so its own GL context: after the debugging view, Mesa's software rasteriser
// draws that context's later textured quad strips as their outlines.
class VectorFieldViewPixelTest : public VectorFieldPixelTest
{
};

TEST_F(VectorFieldViewPixelTest, TheDebuggingViewShowsGridVectorsAndPoints)
{
   beginFrame(ColorI(0, 0, 0));
   GLint modes[2] = {};
   glPolygonMode(GL_FRONT, GL_FILL);
   glPolygonMode(GL_BACK, GL_POINT);
   VectorField field(Point2I(5, 5), 1.0f, 1.0f, 0, ripple);
   field.visualizeField(1.0f);
   glGetIntegerv(GL_POLYGON_MODE, modes);
   EXPECT_EQ(modes[0], GL_FILL);
   EXPECT_EQ(modes[1], GL_POINT);
   glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
   glMatrixMode(GL_MODELVIEW);
   EXPECT_TRUE(frameMatches("vectorFieldVisualized"));
}
