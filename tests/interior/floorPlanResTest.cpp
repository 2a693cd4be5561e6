// The floor-plan file: the empty file's 32 bytes, a refused version, a round trip and short files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/memStream.h"
#include "interior/floorPlanRes.h"
#include "support/capturedOutput.h"

namespace
{
   // Trims the buffer to what was written, so the vector's size is the file's length; a plan must
   // fit in the 4096 bytes.
   std::vector<U8> planBytesOf(const FloorPlanResource& plan)
   {
      std::vector<U8> bytes(4096);
      MemStream out(U32(bytes.size()), bytes.data());
      EXPECT_TRUE(plan.write(out));
      bytes.resize(out.getPosition());
      return bytes;
   }

   // Takes the bytes by value because MemStream wants a pointer to non-const data. The caller owns
   // the plan returned, and a refused file gives null.
   std::unique_ptr<FloorPlanResource> readPlan(std::vector<U8> bytes)
   {
      MemStream in(U32(bytes.size()), bytes.data(), true, false);
      return std::unique_ptr<FloorPlanResource>(FloorPlanResource::create(in));
   }
}

TEST(FloorPlan, EmptyFileAndVersion)
{
   FloorPlanResource empty;
   std::vector<U8> bytes = planBytesOf(empty);
   ASSERT_EQ(bytes.size(), 32u);
   U32 words[8];
   std::memcpy(words, bytes.data(), 32);
   EXPECT_EQ(words[0], 0u);
   EXPECT_EQ(words[1], 0x00D0BD0Bu);
   EXPECT_EQ(words[3], 0x00D0BD0Bu);
   EXPECT_NE(readPlan(bytes), nullptr);
   // Turns the version word from 0 into 1 and leaves the rest as it was just accepted, so the
   // version alone causes the refusal.
   bytes[0] = 1;
   EXPECT_EQ(readPlan(bytes), nullptr);
}

TEST(FloorPlan, RoundTripAndShortFiles)
{
   FloorPlanResource plan;
   plan.mPlaneTable.push_back(PlaneF(0, 0, 1, -2));
   plan.mPointTable.push_back(Point3F(1, 2, 3));
   plan.mPointTable.push_back(Point3F(4, 5, 6));
   plan.mPointLists.push_back(1);
   plan.mAreas.push_back({ 2, 0, 0 });
   const std::vector<U8> bytes = planBytesOf(plan);
   // One plane of four floats, two points of three, one 32-bit list entry and one area of 10
   // bytes: 86 bytes in all.
   EXPECT_EQ(bytes.size(), 32u + 16 + 24 + 4 + 10);
   std::unique_ptr<FloorPlanResource> back = readPlan(bytes);
   ASSERT_NE(back, nullptr);
   EXPECT_EQ(back->mPointTable[1], Point3F(4, 5, 6));
   EXPECT_EQ(back->mPlaneTable[0].d, -2.0f);
   EXPECT_EQ(back->mPointLists[0], 1u);
   EXPECT_TRUE(back->mAreas[0] == plan.mAreas[0]);

   CapturedOutput output;
   // Each proper prefix, from 0 to 85 bytes, has to be refused.
   for (size_t length = 0; length < bytes.size(); length++)
      EXPECT_EQ(readPlan(std::vector<U8>(bytes.begin(), bytes.begin() + length)), nullptr) << length;
   // A table that ends early names its label and the first element that is not there; a count past
   // the file is refused before anything is allocated for it.
   struct Short
   {
      size_t length;
      const char* message;
   };
   // A 4-byte count precedes each table, so planes start at byte 20, points at 40, the point list
   // at 68 and areas at 76. Thus 35 bytes lack the last byte of plane 0, 58 end halfway through
   // point 1, and 77 hold one byte of area 0.
   const Short shorts[] = {
      { 20 + 15, "math vec read error (FLR: mPlaneTable) on elem 0" },
      { 40 + 12 + 6, "math vec read error (FLR: mPointTable) on elem 1" },
      { 68 + 9, "math vec read error (FLR: mAreas) on elem 0" },
   };
   for (const Short& c : shorts)
   {
      output.clear();
      EXPECT_EQ(readPlan(std::vector<U8>(bytes.begin(), bytes.begin() + c.length)), nullptr) << c.length;
      EXPECT_EQ(output.all(), c.message) << c.length;
   }
   std::vector<U8> huge = planBytesOf(FloorPlanResource());
   // The plane count at bytes 16 to 19, low byte first, becomes 0x7FFFFFFF, while the 12 bytes
   // after it are fewer than one plane needs.
   huge[16] = 0xFF, huge[17] = 0xFF, huge[18] = 0xFF, huge[19] = 0x7F;
   output.clear();
   EXPECT_EQ(readPlan(huge), nullptr);
   EXPECT_EQ(output.all(), "math vec read error (FLR: mPlaneTable) on elem 0");
}
