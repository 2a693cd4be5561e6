// The ".dts" reader and writer: round trips of the demo shapes and of small fixtures, the empty
// shape's layout, version handling, and files damaged in each part refused cleanly.
#include <gtest/gtest.h>

#include <cstring>

#include "core/contentTree.h"
#include "demoShapes.h"
#include "shapeTestSupport.h"
#include "ts/tsShapeAlloc.h"
#include "ts/tsShapeBuilder.h"

using namespace ShapeTest;

namespace
{
   class ShapeFileTest : public ContentTreeTest
   {
   };

   U32 wordAt(const std::string& bytes, size_t offset)
   {
      U32 w;
      std::memcpy(&w, bytes.data() + offset, 4);
      return w;
   }

   void putWord(std::string& bytes, size_t offset, U32 w)
   {
      std::memcpy(bytes.data() + offset, &w, 4);
   }
}

TEST_F(ShapeFileTest, DemoShapesReadBackAsEqualTablesAndEqualBytes)
{
   for (const char* const* name = DemoShapes::Names; *name; name++)
   {
      SCOPED_TRACE(*name);
      ShapePtr built(DemoShapes::make(*name));
      ASSERT_TRUE(built);
      const std::string bytes = bytesOf(*built);
      ShapePtr back = readShape(bytes);
      ASSERT_TRUE(back) << ::testing::PrintToString(errors());
      expectSameTables(*built, *back);
      EXPECT_EQ(bytesOf(*back), bytes);
      EXPECT_EQ(back->fileVersion, 25);
      EXPECT_TRUE(errors().empty());
   }
}

TEST_F(ShapeFileTest, EmptyShapeHasSeventeenCheckpointsAndLoadsEmpty)
{
   TSShapeBuilder builder;
   ShapePtr empty(builder.build(new TSMaterialList));
   const std::string bytes = bytesOf(*empty);
   EXPECT_EQ(wordAt(bytes, 4), 61u);
   EXPECT_EQ(wordAt(bytes, 8), 47u);
   EXPECT_EQ(wordAt(bytes, 12), 56u);
   ShapePtr back = readShape(bytes);
   ASSERT_TRUE(back);
   EXPECT_EQ(back->nodes.count, 0);
   EXPECT_EQ(back->meshes.count, 0);
   EXPECT_TRUE(back->sequences.empty());
}

TEST_F(ShapeFileTest, VersionAboveCurrentIsRefusedWhateverTheExporterBits)
{
   ShapePtr box(DemoShapes::make("box"));
   std::string bytes = bytesOf(*box);
   putWord(bytes, 0, 26);
   EXPECT_FALSE(readShape(bytes));
   EXPECT_TRUE(errorPrinted("attempt to load a version 26 dts-shape, can currently only load version 25 and before."));
   putWord(bytes, 0, 25 | (0xBEEFu << 16));
   ShapePtr back = readShape(bytes);
   ASSERT_TRUE(back);
   EXPECT_EQ(back->exporterVersion, 0xBEEF);
}

TEST_F(ShapeFileTest, EveryCutAndDamagedHeadIsRefusedWithAnError)
{
   ShapePtr windmill(DemoShapes::make("windmill"));
   const std::string bytes = bytesOf(*windmill);
   for (size_t cut = 0; cut < bytes.size(); cut += std::max<size_t>(1, bytes.size() / 97))
   {
      clearErrors();
      EXPECT_FALSE(readShape(bytes.substr(0, cut))) << "cut at " << cut;
      EXPECT_FALSE(errors().empty()) << "cut at " << cut;
   }
   struct Head
   {
      U32 total, start16, start8;
   };
   const Head heads[] = { { 0xFFFFFFFFu, 1, 2 }, { 100, 60, 50 }, { 100, 10, 200 }, { 0x40000000u, 0, 0 } };
   for (const Head& h : heads)
   {
      std::string damaged = bytes;
      putWord(damaged, 4, h.total);
      putWord(damaged, 8, h.start16);
      putWord(damaged, 12, h.start8);
      clearErrors();
      EXPECT_FALSE(readShape(damaged));
      EXPECT_FALSE(errors().empty());
   }
}

TEST_F(ShapeFileTest, DamagedWordsInTheBufferNeverCrashAndFailWithAMessage)
{
   // Each word of the buffer set to values that break counts, indices and guards.
   ShapePtr flag(DemoShapes::make("flag"));
   const std::string bytes = bytesOf(*flag);
   const U32 total = wordAt(bytes, 4);
   const U32 values[] = { 0x7FFFFFFFu, 0xFFFFFFFFu, 0x10000u };
   for (U32 w = 0; w < total; w++)
      for (U32 value : values)
      {
         std::string damaged = bytes;
         if (wordAt(damaged, 16 + 4 * w) == value)
            continue;
         putWord(damaged, 16 + 4 * w, value);
         clearErrors();
         ShapePtr back = readShape(damaged);
         if (!back)
            EXPECT_FALSE(errors().empty()) << "word " << w;
         else
            EXPECT_TRUE(back->validate());
      }
}
