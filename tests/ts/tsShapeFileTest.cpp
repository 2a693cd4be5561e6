// The ".dts" reader and writer: round trips of the demo shapes and of small fixtures, the empty
// shape's layout, version handling, and files damaged in each part refused cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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

TEST_F(ShapeFileTest, EveryCutFileIsRefusedAndOnlyACutOrDamagedHeadOrBufferIsReported)
{
   // A file cut in its head or buffer is refused with an error; one cut in its sequences or material
   // list, which follow the buffer, is refused without a word.
   ShapePtr windmill(DemoShapes::make("windmill"));
   const std::string bytes = bytesOf(*windmill);
   const size_t bufferEnd = 16 + size_t(wordAt(bytes, 4)) * 4;
   ASSERT_LT(bufferEnd, bytes.size());
   std::vector<size_t> cuts = { bufferEnd, bufferEnd + 3, bufferEnd + 4, bytes.size() - 1 };
   for (size_t cut = 0; cut < bytes.size(); cut += std::max<size_t>(1, bytes.size() / 97))
      cuts.push_back(cut);
   for (size_t cut : cuts)
   {
      clearErrors();
      EXPECT_FALSE(readShape(bytes.substr(0, cut))) << "cut at " << cut;
      EXPECT_EQ(errors().empty(), cut >= bufferEnd) << "cut at " << cut << ::testing::PrintToString(errors());
   }
   // A sequence count beyond what the file holds is a damaged sequence list: silent as well.
   std::string counted = bytes;
   putWord(counted, bufferEnd, 0xFFFFFFFFu);
   clearErrors();
   EXPECT_FALSE(readShape(counted));
   EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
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

TEST_F(ShapeFileTest, AGuardThatDoesNotMatchIsNotReportedAndReadingGoesOn)
{
   ShapePtr flag(DemoShapes::make("flag"));
   std::string bytes = bytesOf(*flag);
   // Version 25: nineteen count and size words, then the first checkpoint's 32-bit guard, 0.
   ASSERT_EQ(wordAt(bytes, 0) & 0xFF, 25u);
   ASSERT_EQ(wordAt(bytes, 16 + 4 * 19), 0u);
   putWord(bytes, 16 + 4 * 19, 12345);
   clearErrors();
   ShapePtr back = readShape(bytes);
   ASSERT_TRUE(back);
   EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
   EXPECT_EQ(back->nodes.count, flag->nodes.count);
   EXPECT_EQ(back->meshes.size(), flag->meshes.size());
}

TEST_F(ShapeFileTest, DamagedWordsInTheBufferNeverCrashAndLoadOnlyValidShapes)
{
   // Each word of the buffer set to values that break counts, indices and guards. Guards are not
   // acted on, and counts that run past the buffer or meshes that name what is not there are
   // refused without a message.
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
         if (back)
            EXPECT_TRUE(back->validate()) << "word " << w;
      }
}

namespace
{
   /// A file of version 21-24 written part by part: 4 nodes, 6 keys (before version 22 as 10
   /// node states), one sequence of two keyframes on node 1 naming two ground frames (node states
   /// 8 and 9 before version 22, the ground table from version 24), one empty mesh slot.
   std::string olderVersionFile(S32 v)
   {
      TSBufferWriter out;
      for (S32 count : { 4, 0, 0, 1, 0 })
         out.write32(count);
      if (v >= 22)
         for (S32 count : { 6, 6, 0, 0, 0 })
            out.write32(count);
      else
         out.write32(10);
      if (v >= 24)
         out.write32(2);
      for (S32 count : { 0, 0, 0, 0, 1 })
         out.write32(count);
      if (v < 23)
         out.write32(0);
      for (S32 count : { 3, 0, 0 })
         out.write32(count);
      out.writeGuards();
      for (S32 i = 0; i < 11; i++)
         out.writeF32(0.0f);
      out.writeGuards();
      for (S32 n = 0; n < 4; n++)
         for (S32 w : { n % 2, n - 1, -1, -1, -1 })
            out.write32(w);
      for (S32 part = 0; part < 4; part++)
         out.writeGuards(); // after the nodes, then the empty objects, decals, animated materials
      for (S32 w : { 0, 0, 0 })
         out.write32(w);
      out.writeGuards();
      for (S32 w : { 4, 0, 0 })
         out.write32(w);
      out.writeGuards();
      for (S32 n = 0; n < 4; n++)
         for (S16 c : { S16(0), S16(0), S16(0), S16(32767) })
            out.write16(c);
      for (S32 i = 0; i < 4 * 3; i++)
         out.writeF32(0.0f);
      for (S32 k = 0; k < 6; k++)
         for (S32 c = 0; c < 3; c++)
            out.writeF32(F32(10 * k + c));
      for (S32 k = 0; k < 6; k++)
         for (S16 c : { S16(k), S16(0), S16(0), S16(32767) })
            out.write16(c);
      out.writeGuards();
      if (v >= 22)
         out.writeGuards(); // no scale keys
      if (v >= 24)
      {
         for (S32 k = 4; k < 6; k++)
            for (S32 c = 0; c < 3; c++)
               out.writeF32(F32(10 * k + c));
         for (S32 k = 4; k < 6; k++)
            for (S16 c : { S16(k), S16(0), S16(0), S16(32767) })
               out.write16(c);
         out.writeGuards();
      }
      for (S32 part = 0; part < 4; part++)
         out.writeGuards(); // object states, decal states, triggers, details
      out.write32(TSMesh::NullMeshType);
      out.writeGuards();
      for (const char* name : { "root", "arm", "walk" })
         for (const char* c = name; c == name || c[-1]; c++)
            out.write8(S8(*c));
      out.writeGuards();
      if (v < 23)
      {
         out.writeGuards(); // skin tables (no details)
         out.writeGuards(); // skin records
      }

      std::vector<char> buffer(4096);
      MemStream stream(U32(buffer.size()), buffer.data());
      stream.write(U32(v));
      out.writeBuffer(stream);
      stream.write(U32(1));
      stream.write(S32(2)); // name index
      if (v >= 22)
         stream.write(U32(TSShape::Sequence::SeqCyclic));
      stream.write(S32(2)); // keyframes
      stream.write(1.0f);
      if (v < 22)
         for (U8 b : { U8(0), U8(1), U8(0) })
            stream.write(b); // blend, cyclic, tracks path
      stream.write(S32(0));  // priority
      stream.write(S32(v < 22 ? 8 : 0));
      stream.write(S32(2));
      if (v >= 22)
         for (S32 w : { 2, 2, 0, 0, 0 })
            stream.write(w); // rotation, translation, scale, object state and decal state bases
      else
         for (S32 w : { 6, 0, 0 })
            stream.write(w); // node state, object and decal state bases
      for (S32 w : { 0, 0 })
         stream.write(w); // triggers
      stream.write(0.0f);
      TSIntegerSet arm;
      arm.set(1);
      arm.write(stream);
      if (v >= 22)
         arm.write(stream);
      for (S32 set = 0; set < (v >= 22 ? 6 : 5); set++)
         TSIntegerSet().write(stream);
      stream.write(U8(1));
      stream.write(U32(0)); // no materials
      return std::string(buffer.data(), stream.getPosition());
   }
}

TEST_F(ShapeFileTest, OlderBufferLayoutsGiveTheSameKeysAndTheirGroundFrames)
{
   struct Case
   {
      S32 version;
      U32 groundFrames; ///< versions 22 and 23 have no ground table: their sequences get none
   };
   const Case cases[] = { { 21, 2 }, { 22, 0 }, { 23, 0 }, { 24, 2 } };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.version);
      ShapePtr shape = readShape(olderVersionFile(c.version));
      ASSERT_TRUE(shape) << ::testing::PrintToString(errors());
      EXPECT_EQ(shape->keyRotations.size(), 6u);
      EXPECT_EQ(shape->keyTranslations.size(), 6u);
      EXPECT_TRUE(shape->keyUniformScales.empty());
      EXPECT_TRUE(shape->keyAlignedScales.empty());
      ASSERT_EQ(shape->sequences.size(), 1u);
      const TSShape::Sequence& walk = shape->sequences[0];
      EXPECT_EQ(walk.flags, U32(TSShape::Sequence::SeqCyclic));
      EXPECT_EQ(walk.baseRotation, 2);
      EXPECT_EQ(walk.baseTranslation, 2);
      EXPECT_EQ(walk.firstGroundFrame, 0);
      EXPECT_EQ(U32(walk.groundFrameCount), c.groundFrames);
      ASSERT_EQ(shape->groundTranslations.size(), c.groundFrames);
      if (c.groundFrames)
      {
         EXPECT_EQ(shape->groundTranslations[1], Point3F(50, 51, 52));
         EXPECT_EQ(shape->groundRotations[0].x, 4);
      }
      EXPECT_EQ(shape->meshes[0], nullptr);
      EXPECT_EQ(shape->envMapHalfDetails, c.version >= 23);
      // Written back as version 25, it keeps its keys and ground frames.
      ShapePtr back = readShape(bytesOf(*shape));
      ASSERT_TRUE(back);
      expectSameTables(*shape, *back);
      EXPECT_EQ(back->groundTranslations.size(), c.groundFrames);
   }
}

// Parents may come before or after their children; children are listed in index order. Only a
// parent that is missing or a chain of parents that loops is refused.
TEST_F(ShapeFileTest, NodeParentsInAnyOrderReadAndOnlyMissingOrLoopingParentsAreRefused)
{
   const struct
   {
      S32 parents[4];
      const char* refusal; ///< null: the shape reads
      S32 firstChild[4];
      S32 nextSibling[4];
   } cases[] = {
      { { -1, 0, 1, 2 }, nullptr, { 1, 2, 3, -1 }, { -1, -1, -1, -1 } },
      { { 3, 3, -1, 2 }, nullptr, { -1, -1, 3, 0 }, { 1, -1, -1, -1 } },
      { { 2, -1, 1, 1 }, nullptr, { -1, 2, 0, -1 }, { -1, -1, 3, -1 } },
      { { 1, 0, -1, -1 }, "Error: bad shape file (bad node 0).", {}, {} },
      { { -1, 3, -1, 3 }, "Error: bad shape file (bad node 1).", {}, {} },
      { { -1, 7, -1, -1 }, "Error: bad shape file (bad node 1).", {}, {} },
      { { -2, -1, -1, -1 }, "Error: bad shape file (bad node 0).", {}, {} },
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(::testing::PrintToString(c.parents));
      TSShapeBuilder b;
      for (S32 n = 0; n < 4; n++)
         b.addNode("node", -1, Point3F(F32(n), 0, 0));
      b.addSubshape();
      for (S32 n = 0; n < 4; n++)
         b.nodes[n].parentIndex = c.parents[n];
      ShapePtr built(b.build());
      const std::string bytes = bytesOf(*built);
      clearErrors();
      ShapePtr back = readShape(bytes);
      if (c.refusal)
      {
         EXPECT_FALSE(back);
         EXPECT_EQ(errors(), std::vector<std::string>{ c.refusal });
         continue;
      }
      ASSERT_TRUE(back) << ::testing::PrintToString(errors());
      EXPECT_TRUE(errors().empty());
      for (S32 n = 0; n < 4; n++)
      {
         EXPECT_EQ(back->nodes[n].firstChild, c.firstChild[n]) << "node " << n;
         EXPECT_EQ(back->nodes[n].nextSibling, c.nextSibling[n]) << "node " << n;
      }
   }
}
