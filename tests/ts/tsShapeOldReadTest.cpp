// Shape files of versions 13-18: the sequential layout rewritten into the buffer of its version,
// decal states, node records, skins turned into objects, and damaged old files refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/contentTree.h"
#include "oldShapeWriter.h"
#include "shapeTestSupport.h"

using namespace ShapeTest;

namespace
{
   // Adds nothing to ContentTreeTest; it only gives these tests a suite name of their own.
   class OldShapeTest : public ContentTreeTest
   {
   };

   typedef TSShapeBuilder::Mesh Mesh;

   Mesh triangle(F32 z)
   {
      return OldShapeWriter::triangle(z);
   }

   // Each call gives the same geometry, so tests that use several skins tell them apart by slot
   // and count, not by shape.
   Mesh skinTriangle()
   {
      return OldShapeWriter::rigidSkin(triangle(0.0f));
   }

   /// Two nodes, one object with a triangle per detail, `details` details and two decals.
   TSShapeBuilder smallShape(S32 details)
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      b.addNode("arm", root, Point3F(1, 2, 3), TSShapeBuilder::packRotation(0, 0, 1, 1));
      const S32 object = b.addObject("body", root, details);
      // Each triangle's height is its detail number, so meshes of different details differ in
      // content and a swapped slot would show.
      for (S32 d = 0; d < details; d++)
         b.meshes[b.objects[object].firstMesh + d] = triangle(F32(d));
      // Sizes fall with the detail number: 64, 32, then about 21.33 for three details.
      for (S32 d = 0; d < details; d++)
         b.addDetail("detail", 0, d, 64.0f / F32(d + 1));
      // The sizes fall, so the last detail is the smallest visible one. Tests that change the
      // sizes afterwards leave this value as it is.
      b.smallestVisibleDetail = details - 1;
      return b;
   }

   // Gives back a null pointer when the file is refused, which the tests below use as the sign of
   // refusal.
   ShapePtr readOld(OldShapeWriter& writer, const TSShapeBuilder& b)
   {
      return readShape(writer.write(b, 1));
   }
}

TEST_F(OldShapeTest, OldFilesReadAsTheSameTablesAsTheirCurrentForm)
{
   for (S32 version : { 13, 15, 16, 17, 18 })
   {
      SCOPED_TRACE(version);
      TSShapeBuilder b = smallShape(2);
      b.addSubshape();
      OldShapeWriter writer(version);
      ShapePtr old = readOld(writer, b);
      ASSERT_TRUE(old) << ::testing::PrintToString(errors());
      EXPECT_EQ(old->fileVersion, version);
      TSMaterialList* materials = new TSMaterialList;
      materials->push("paint", TSMaterialList::MatTranslucent);
      // The same builder yields the current form, so a difference in the tables below comes from
      // how the old layout was written or read.
      ShapePtr current(b.build(materials));
      EXPECT_EQ(raw(old->nodes.address, old->nodes.count), raw(current->nodes.address, current->nodes.count));
      EXPECT_EQ(raw(old->defaultRotations.address, 2), raw(current->defaultRotations.address, 2));
      EXPECT_EQ(raw(old->details.address, 2), raw(current->details.address, 2));
      // Mesh 1 is the triangle of detail 1, built at z = 1, which is also why the bounds below
      // reach 1 in z.
      EXPECT_EQ(meshTables(old->meshes[1], 0), meshTables(current->meshes[1], 0));
      // Bounds are measured at load.
      EXPECT_EQ(old->meshes[1]->bounds.max, Point3F(2, 1, 1));
      // An old translucent material without wrapping gets a zeroed border.
      EXPECT_EQ(old->materialList->getFlags(0) & TSMaterialList::MatMipZeroBorder, TSMaterialList::MatMipZeroBorder);
   }
}

TEST_F(OldShapeTest, BeforeVersion14EachDecalGetsADefaultStateFirst)
{
   for (S32 version : { 13, 14 })
   {
      TSShapeBuilder b = smallShape(1);
      for (S32 d = 0; d < 2; d++)
      {
         b.decals.push_back({ b.name("mark"), 0, 0, 0, -1 });
      }
      b.addSubshape();
      OldShapeWriter writer(version);
      // Three stored states against two decals: the differing counts show that the defaults are
      // added per decal and not per stored state.
      writer.storedDecalStates = { 4, 5, 6 };
      ShapePtr shape = readOld(writer, b);
      ASSERT_TRUE(shape) << ::testing::PrintToString(errors());
      std::vector<S32> states;
      for (const TSShape::DecalState& state : shape->decalStates)
         states.push_back(state.frame);
      // Version 13 puts one frame of -1 per decal, two here, ahead of the stored 4, 5, 6. Version
      // 14 keeps the stored states alone.
      EXPECT_EQ(states, version == 13 ? (std::vector<S32>{ -1, -1, 4, 5, 6 }) : (std::vector<S32>{ 4, 5, 6 }));
   }
}

TEST_F(OldShapeTest, DetailsWithoutAVisibleSizeLeaveSmallestVisibleAtZero)
{
   TSShapeBuilder b = smallShape(2);
   // Both sizes are negative, so no detail qualifies as visible and both results must come out as
   // 0.
   b.details[0].size = -1.0f;
   b.details[1].size = -2.0f;
   b.addSubshape();
   OldShapeWriter writer(18);
   ShapePtr shape = readOld(writer, b);
   ASSERT_TRUE(shape) << ::testing::PrintToString(errors());
   EXPECT_EQ(shape->smallestVisibleSize, 0.0f);
   EXPECT_EQ(shape->smallestVisibleDetail, 0);

   TSShapeBuilder sized = smallShape(3);
   sized.addSubshape();
   OldShapeWriter again(18);
   shape = readOld(again, sized);
   ASSERT_TRUE(shape);
   // The sizes are 64, 32 and 21.33. Detail 2 has the smallest, and its size is kept as a whole
   // number, hence 21 below.
   EXPECT_EQ(shape->smallestVisibleDetail, 2);
   EXPECT_EQ(shape->smallestVisibleSize, 21.0f);
}

TEST_F(OldShapeTest, SizesAndFirstsPastTheIntegersReadWithoutOverflow)
{
   struct Case
   {
      const char* what;
      F32 size;
      S32 secondFirstNode;
   };
   const Case cases[] = {
      { "a size that is not a number", std::numeric_limits<F32>::quiet_NaN(), 1 },
      { "a size past the integers", 1.0e30f, 1 },
      { "a size below them", -1.0e30f, 1 },
      { "a subshape starting at the integers' bottom", 8.0f, S32_MIN },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      TSShapeBuilder b = smallShape(2);
      // Only detail 1 is changed; detail 0 keeps its size of 64 and is the one expected when this
      // size does not count.
      b.details[1].size = c.size;
      b.addSubshape();
      b.addSubshape();
      // Replaces the second subshape's first node; the last case sets it to the lowest integer,
      // where subtracting from it or negating it could overflow.
      b.subshapeFirstNode[1] = c.secondFirstNode;
      OldShapeWriter writer(18);
      clearErrors();
      ShapePtr shape = readOld(writer, b);
      // Refused without a word, or read with the size counted only when it is a whole number of pixels.
      if (shape)
         EXPECT_EQ(shape->smallestVisibleDetail, std::isfinite(c.size) && c.size > 0 && c.size < 1e9f ? 1 : 0);
      else
         EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
   }
}

TEST_F(OldShapeTest, AMeasuredRadiusPastTheIntegersIsWrittenAsTheLargestWholeNumber)
{
   // Old meshes measure their radius from their vertices; the written form holds it as an integer.
   TSShapeBuilder b = smallShape(1);
   // One far vertex drives the measured radius well past the range of a 32-bit integer.
   b.meshes[b.objects[0].firstMesh].vertices[2] = Point3F(3.0e30f, 0.0f, 0.0f);
   b.addSubshape();
   OldShapeWriter writer(18);
   ShapePtr old = readOld(writer, b);
   ASSERT_TRUE(old) << ::testing::PrintToString(errors());
   ShapePtr written = readShape(bytesOf(*old));
   ASSERT_TRUE(written) << ::testing::PrintToString(errors());
   ASSERT_NE(written->meshes[0], nullptr);
   // This is 2^31 - 128, the largest float below 2^31. The integer maximum 2147483647 would round
   // up to 2^31 as a float, which no longer fits the integer.
   EXPECT_EQ(written->meshes[0]->radius, 2147483520.0f);
}

TEST_F(OldShapeTest, SkinsBecomeObjectsByTheirFirstSkinOfEachDetail)
{
   TSShapeBuilder b = smallShape(3);
   b.addSubshape();
   OldShapeWriter writer(18);
   for (S32 s = 0; s < 8; s++)
      writer.skins.push_back(skinTriangle());
   // Each entry is where a detail's skins start, and they run to the next entry or the end: skins
   // 0-2, 3-4 and 5-7.
   writer.firstSkin = { 0, 3, 5 };
   ShapePtr shape = readOld(writer, b);
   ASSERT_TRUE(shape) << ::testing::PrintToString(errors());
   // Detail skin counts 3, 2, 3: the first two new objects take a skin at every detail, the third
   // only at details 0 and 2.
   ASSERT_EQ(shape->objects.count, 1 + 3);
   EXPECT_EQ(shape->objects[1].meshCount, 3);
   EXPECT_EQ(shape->objects[2].meshCount, 3);
   EXPECT_EQ(shape->objects[3].meshCount, 3);
   // Detail 1 has only two skins, so the third new object keeps an empty slot there and its mesh
   // count stays 3.
   EXPECT_EQ(shape->meshes[shape->objects[3].firstMesh + 1], nullptr);
   // The new objects join the first subshape beside "body", and each also needs an object state,
   // visible by default.
   EXPECT_EQ(shape->subshapeObjectCount[0], 4);
   EXPECT_EQ(shape->objectStates.count, 4);
   EXPECT_EQ(shape->objectStates[3].visibility, 1.0f);
   EXPECT_EQ(shape->meshTypes[shape->objects[1].firstMesh], TSMesh::SkinMeshType);

   // The shape then writes as a current file with skins as plain mesh slots.
   ShapePtr back = readShape(bytesOf(*shape));
   ASSERT_TRUE(back);
   expectSameTables(*shape, *back);
}

TEST_F(OldShapeTest, EveryCutOfAnOldFileIsRefusedSilently)
{
   TSShapeBuilder b = smallShape(2);
   b.addSubshape();
   OldShapeWriter writer(16);
   writer.skins.push_back(skinTriangle());
   // With one skin, detail 1 starting at 1 means that it has none.
   writer.firstSkin = { 0, 1 };
   const std::string bytes = writer.write(b, 1);
   // The whole file has to read first, or the refusals below would prove nothing about the cuts.
   ASSERT_TRUE(readShape(bytes));
   // A step of 7 from 4 gives cuts at 4, 11, 18, 25, so they fall at every offset within a
   // four-byte word.
   for (size_t cut = 4; cut < bytes.size(); cut += 7)
   {
      clearErrors();
      EXPECT_FALSE(readShape(bytes.substr(0, cut))) << cut;
      EXPECT_TRUE(errors().empty()) << cut << ": " << ::testing::PrintToString(errors());
   }
}

TEST_F(OldShapeTest, AFirstSkinOutsideTheSkinsIsRefusedSilently)
{
   const S32 most = std::numeric_limits<S32>::max(), least = std::numeric_limits<S32>::min();
   const struct
   {
      // There are two skins and two details, so an entry may run from 0 to 2. An entry equal to
      // the skin count is allowed and means an empty range; 3 is already refused.
      std::vector<S32> firstSkin;
      bool reads;
   } cases[] = {
      { { 0, 2 }, true }, // the last detail with no skin of its own
      { { 0, 1 }, true },     { { -1, 1 }, false },      { { 0, 3 }, false }, { { least, 1 }, false },
      { { 0, most }, false }, { { 0, 1, most }, false }, // listed past the details: still checked
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(::testing::PrintToString(c.firstSkin));
      TSShapeBuilder b = smallShape(2);
      b.addSubshape();
      OldShapeWriter writer(13);
      writer.skins = { skinTriangle(), skinTriangle() };
      writer.firstSkin = c.firstSkin;
      // Cleared per case, so that the check for silence below concerns this file alone.
      clearErrors();
      EXPECT_EQ(bool(readOld(writer, b)), c.reads);
      EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
   }
}

// An old file's tables are checked as a current file's are, but nothing is reported. A parent may
// follow its child.
TEST_F(OldShapeTest, OldNodeTablesAreCheckedWithoutAWord)
{
   // With two nodes, parent 7 does not exist, { 1, 0 } makes each node the other's parent, and {
   // 0, 0 } makes node 0 its own. Only { 1, -1 } is a proper tree, with the child stored before
   // its root.
   const struct
   {
      S32 version;
      S32 parents[2];
      bool reads;
   } cases[] = {
      { 16, { -1, 7 }, false }, { 17, { -1, 7 }, false }, { 16, { 1, 0 }, false },
      { 16, { 0, 0 }, false },  { 16, { 1, -1 }, true },  { 17, { 1, -1 }, true },
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(::testing::PrintToString(c.parents));
      SCOPED_TRACE(c.version);
      TSShapeBuilder b = smallShape(1);
      b.addSubshape();
      // Overrides the hierarchy from smallShape, where node 0 is the root.
      b.nodes[0].parentIndex = c.parents[0];
      b.nodes[1].parentIndex = c.parents[1];
      OldShapeWriter writer(c.version);
      clearErrors();
      ShapePtr shape = readOld(writer, b);
      EXPECT_EQ(bool(shape), c.reads);
      EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
      if (shape)
      {
         // The cases that read have node 1 as the root and node 0 as its only child, so the links
         // must follow the parents and not the storage order.
         EXPECT_EQ(shape->nodes[1].firstChild, 0);
         EXPECT_EQ(shape->nodes[0].firstChild, -1);
      }
   }
}
