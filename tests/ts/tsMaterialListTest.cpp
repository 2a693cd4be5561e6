// The shape material list: the layouts of older versions, the written form, animated materials
// expanded from ".ifl" files, and frame mapping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/contentTree.h"
#include "shapeTestSupport.h"
#include "ts/tsShapeBuilder.h"

using namespace ShapeTest;

namespace
{
   // Checks how a shape's material list is read, written and extended with animation frames. Bytes
   // assembles a list in the layout of a chosen version, readList sets that version and reads it,
   // and the tests compare the resulting arrays. The frame tests start from ".ifl" text, which
   // becomes extra materials behind the existing ones and a table of end times. The version is a
   // static of TSShape that readList leaves set, so the fixture puts it back to -1 after each
   // test.
   class ShapeMaterialListTest : public ContentTreeTest
   {
   protected:
      void TearDown() override
      {
         TSShape::readVersion = -1;
         ContentTreeTest::TearDown();
      }
   };

   // Appends values as raw bytes in the host's order; the caller must add the arrays in the order
   // the reader expects.
   struct Bytes
   {
      std::string data;
      void u32(U32 v) { data.append(reinterpret_cast<const char*>(&v), 4); }
      void f32(F32 v) { data.append(reinterpret_cast<const char*>(&v), 4); }
      void names(const std::vector<const char*>& list)
      {
         // A leading byte of 1 and the count come first, then each name behind a one-byte length,
         // without a terminator.
         data += char(1);
         u32(U32(list.size()));
         for (const char* name : list)
         {
            data += char(std::strlen(name));
            data += name;
         }
      }
   };

   // Takes the bytes by value, because the stream needs a writable pointer that stays valid during
   // the read.
   bool readList(TSMaterialList& list, S32 version, std::string bytes)
   {
      TSShape::readVersion = version;
      MemStream in(U32(bytes.size()), bytes.data(), true, false);
      return list.read(in);
   }
}

TEST_F(ShapeMaterialListTest, OlderLayoutsFillTheMissingArraysWithDefaults)
{
   struct Case
   {
      S32 version;
      U32 storedFlags;
      U32 expectedFlags;
      S32 reflectance, lightMap;
      F32 detailScale, reflection;
   };
   // Version 15 gains the bit 0x40 on reading (0x4 becomes 0x44), which version 24 no longer does.
   // In version 4, which stores no maps, material 1 gets its own index as reflectance map.
   const Case cases[] = {
      { 4, 3, 3, 1, -1, 1.0f, 1.0f },
      { 15, 0x4, 0x44, 0, -1, 0.5f, 1.0f },
      { 24, 0x4, 0x4, 0, -1, 0.5f, 0.75f },
      { 25, 0x4, 0x4, 0, 1, 0.5f, 0.75f },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.version);
      Bytes b;
      b.names({ "stone", "glass" });
      if (c.version > 1)
         for (U32 i = 0; i < 2; i++)
            b.u32(c.storedFlags);
      // Three arrays of two entries, one after another: reflectance 0, 0, then bump and detail,
      // all -1 for no map.
      if (c.version > 4)
         for (S32 map : { 0, 0, -1, -1, -1, -1 })
            b.u32(U32(map));
      // Light maps sit between the other maps and the detail scales, so version 24 differs from 25
      // by these two words.
      if (c.version >= 25)
         for (S32 map : { 1, 1 })
            b.u32(U32(map));
      if (c.version >= 12)
         for (U32 i = 0; i < 2; i++)
            b.f32(0.5f);
      if (c.version >= 21)
         for (U32 i = 0; i < 2; i++)
            b.f32(0.75f);
      TSMaterialList list;
      ASSERT_TRUE(readList(list, c.version, b.data));
      EXPECT_EQ(list.getFlags(1), c.expectedFlags);
      EXPECT_EQ(list.reflectanceMaps[1], c.reflectance);
      EXPECT_EQ(list.bumpMaps[1], -1);
      EXPECT_EQ(list.detailMaps[1], -1);
      EXPECT_EQ(list.lightMaps[1], c.lightMap);
      EXPECT_EQ(list.detailScales[1], c.detailScale);
      EXPECT_EQ(list.reflectionAmounts[1], c.reflection);
   }
}

TEST_F(ShapeMaterialListTest, AnimatedMaterialsLoseTheirNamesAndShortOrBadListsAreRefused)
{
   Bytes v5;
   v5.names({ "water.IFL", "rock" });
   for (U32 i = 0; i < 2; i++)
      v5.u32(0);
   // Version 5 ends after the maps: it has neither scales nor reflection amounts.
   for (S32 map : { 0, 1, -1, -1, -1, -1 })
      v5.u32(U32(map));
   TSMaterialList list;
   ASSERT_TRUE(readList(list, 5, v5.data));
   EXPECT_EQ(list.getMaterialName(0), nullptr);
   EXPECT_STREQ(list.getMaterialName(1), "rock");

   // Three bytes less leaves the last map with one byte of its four.
   std::string cut = v5.data.substr(0, v5.data.size() - 3);
   EXPECT_FALSE(readList(list, 5, cut));
   Bytes badMap;
   badMap.names({ "rock" });
   badMap.u32(0);
   // Map 7 points past a list of one material.
   for (S32 map : { 7, -1, -1 })
      badMap.u32(U32(map));
   clearErrors();
   EXPECT_FALSE(readList(list, 5, badMap.data));
   EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
}

TEST_F(ShapeMaterialListTest, IflFilesAddFrameMaterialsWithTheirEndTimes)
{
   // The lines mix leading blanks, a missing duration, empty lines and a duration of 0. Both the
   // missing one and the 0 count as 1, so the frames end at ticks 3, 4 and 5 of 1/30 second.
   writeFile("shapes/water.ifl", "  wave1.png 3\n\twave2\n\n   \nwave3.jpg 0\n");
   TSShapeBuilder b;
   b.addNode("root", -1, Point3F(0, 0, 0));
   b.addSubshape();
   b.iflMaterials.push_back({ b.name("water.ifl"), 0, 0, 0, 0 });
   b.iflMaterials.push_back({ b.name("missing.ifl"), 1, 0, 0, 0 });
   TSMaterialList* materials = new TSMaterialList;
   materials->push("water.ifl", TSMaterialList::MatIflMaterial);
   materials->push("missing.ifl", TSMaterialList::MatIflMaterial);
   ShapePtr built(b.build(materials));
   ShapePtr shape = readShape(bytesOf(*built));
   ASSERT_TRUE(shape) << ::testing::PrintToString(errors());
   shape->readIflMaterials("shapes");

   const TSShape::IflMaterial& water = shape->iflMaterials[0];
   // Two materials were there already, so the frames take places 2, 3 and 4.
   EXPECT_EQ(water.firstFrame, 2);
   EXPECT_EQ(water.frameCount, 3);
   ASSERT_EQ(shape->iflFrameTimes.size(), 3u);
   EXPECT_FLOAT_EQ(shape->iflFrameTimes[0], 0.1f);
   EXPECT_NEAR(shape->iflFrameTimes[1], 0.133333f, 1e-6f);
   EXPECT_NEAR(shape->iflFrameTimes[2], 0.166667f, 1e-6f);
   EXPECT_STREQ(shape->materialList->getMaterialName(2), "wave1");
   EXPECT_STREQ(shape->materialList->getMaterialName(3), "wave2");
   EXPECT_EQ(shape->materialList->getFlags(3), U32(TSMaterialList::MatIflFrame));
   // Without a file there are no frames, and the first frame is the material's own place, 1.
   EXPECT_EQ(shape->iflMaterials[1].firstFrame, 1);
   EXPECT_EQ(shape->iflMaterials[1].frameCount, 0);
   EXPECT_TRUE(shape->shapeFlags & TSShape::IflFramesRead);

   // Showing a frame borrows its name; the list still frees cleanly.
   shape->materialList->mapMaterial(0, 3);
   // Mapping the same frame twice must leave the borrowed name intact.
   shape->materialList->mapMaterial(0, 3);
   EXPECT_STREQ(shape->materialList->getMaterialName(0), "wave2");
   // Material 4 is a frame with a name of its own (wave3), so it receives a copy of the text and
   // not the pointer.
   shape->materialList->mapMaterial(4, 2);
   EXPECT_STREQ(shape->materialList->getMaterialName(4), "wave1");
   EXPECT_NE(shape->materialList->getMaterialName(4), shape->materialList->getMaterialName(2));
}

TEST_F(ShapeMaterialListTest, IflDurationsAreReadWholeUpToTheLongestTotal)
{
   struct Case
   {
      const char* lines;
      std::vector<F32> times; ///< the frames' end times, t * (1/30)
   };
   // The times are compared exactly, so the expected ones use the same product t * (1/30);
   // dividing by 30 could round differently.
   const F32 tick = 1.0f / 30.0f;
   // In the third case a second frame would bring the total to 2147483648, one past the largest
   // S32, so one frame remains. In the fourth the first duration is already too large, and the
   // valid line after it is not reached either.
   const Case cases[] = {
      // Eight digits and more count whole.
      { "f 12345678\nf\n", { F32(12345678) * tick, F32(12345679) * tick } },
      { "f 000000000007\n", { 7.0f * tick } },
      // A total past what a whole number holds ends the list, silently.
      { "f 2147483647\nf\nf\n", { F32(2147483647) * tick } },
      { "f 99999999999999999999\nf 2\n", {} },
      // A name that is only an extension still makes a frame (its name empty).
      { "a 2\n.png 3\nb\n", { 2.0f * tick, 5.0f * tick, 6.0f * tick } },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.lines);
      TSShape shape;
      shape.materialList = new TSMaterialList;
      shape.materialList->push("water.ifl", TSMaterialList::MatIflMaterial);
      TSShape::IflMaterial ifl{ 0, 0, 1, 0, 0 };
      std::string lines = c.lines;
      MemStream stream(U32(lines.size()), lines.data(), true, false);
      clearErrors();
      // The stream is passed in directly, so no file is needed; the frame count comes back through
      // `ifl`.
      shape.readIflFile(stream, ifl, "long.ifl");
      // Both counts must hold before the loop indexes the times.
      ASSERT_EQ(ifl.frameCount, S32(c.times.size()));
      ASSERT_EQ(shape.iflFrameTimes.size(), U32(c.times.size()));
      for (U32 f = 0; f < c.times.size(); f++)
         EXPECT_EQ(shape.iflFrameTimes[f], c.times[f]) << "frame " << f;
      EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
   }
}

TEST_F(ShapeMaterialListTest, WrittenListReadsBackWithEveryArray)
{
   TSMaterialList list;
   // The values differ from array to array, so that exchanged arrays would show. The reflectance
   // map of -1 reads back as 0, the material's own index.
   list.push("a", 0x1, -1, 2, 1, 0.25f, 0.5f, 0);
   // The flag alone marks this material as animated, since its name has no ".ifl" extension; its
   // name still reads back as null.
   list.push("b", TSMaterialList::MatIflMaterial);
   list.push("c", TSMaterialList::MatTranslucent);
   std::vector<char> buffer(4096);
   MemStream out(U32(buffer.size()), buffer.data());
   ASSERT_TRUE(list.write(out));
   TSMaterialList back;
   // Only the bytes written are handed on, not the rest of the 4096.
   ASSERT_TRUE(readList(back, 25, std::string(buffer.data(), out.getPosition())));
   ASSERT_EQ(back.size(), 3u);
   EXPECT_STREQ(back.getMaterialName(0), "a");
   EXPECT_EQ(back.getMaterialName(1), nullptr);
   EXPECT_EQ(back.reflectanceMaps[0], 0);
   EXPECT_EQ(back.bumpMaps[0], 2);
   EXPECT_EQ(back.detailMaps[0], 1);
   EXPECT_EQ(back.lightMaps[0], 0);
   EXPECT_EQ(back.detailScales[0], 0.25f);
   EXPECT_EQ(back.reflectionAmounts[0], 0.5f);
   EXPECT_EQ(back.getFlags(2), U32(TSMaterialList::MatTranslucent));
}
