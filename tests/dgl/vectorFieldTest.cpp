// VectorField: grid and strip layout, the initialisation function, flips, and the file written and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/memStream.h"
#include "dgl/vectorField.h"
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
   std::vector<F32> withNaN(8, 0.25f);
   withNaN[5] = std::numeric_limits<F32>::quiet_NaN();
   Case cases[] = {
      { "empty", {}, "ends before its size" },
      { "no height", { 2, 0, 0, 0 }, "ends before its size" },
      { "one column", fileBytes(1, 4, std::vector<F32>(8, 0.0f)), "refusing a field of 1 x 4" },
      { "too wide", fileBytes(1025, 2, {}), "refusing a field of 1025 x 2" },
      { "huge", fileBytes(0xFFFFFFFF, 0xFFFFFFFF, {}), "refusing a field" },
      { "cut short", fileBytes(2, 2, threeVectors), "the file is shorter" },
      { "not a number", fileBytes(2, 2, withNaN), "is not a number" },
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
