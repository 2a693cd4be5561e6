// The mask-bit assigner over bits 3 to 10, as the interior instance uses it.
#include <gtest/gtest.h>

#include "interior/interiorMaskAssigner.h"

TEST(InteriorMaskAssigner, KeysShareBitsRoundRobin)
{
   InteriorMaskAssigner assigner(3, 10);
   for (U32 light = 0; light < 10; light++)
      assigner.addKey((light % 2) << 16 | light);
   struct Case
   {
      U32 key;
      U32 bit;
   };
   // Eight bits: positions 8 and 9 wrap to bits 3 and 4; a key never added has no bit.
   const Case cases[] = { { 0, 1u << 3 }, { 1 << 16 | 1, 1u << 4 }, { 1 << 16 | 7, 1u << 10 },
                          { 8, 1u << 3 }, { 1 << 16 | 9, 1u << 4 }, { 12345, 0 } };
   for (const Case& c : cases)
      EXPECT_EQ(assigner.getMaskBit(c.key), c.bit) << c.key;

   assigner.beginBits();
   ASSERT_FALSE(assigner.bitsDone());
   EXPECT_EQ(assigner.currentBit(), 3u);
   ASSERT_EQ(assigner.currentKeys().size(), 2u);
   EXPECT_EQ(assigner.currentKeys()[0], 0u);
   EXPECT_EQ(assigner.currentKeys()[1], 8u);
   U32 bits = 1;
   for (assigner.nextBit(); !assigner.bitsDone(); assigner.nextBit())
   {
      bits++;
      EXPECT_EQ(assigner.currentKeys().size(), assigner.currentBit() <= 4 ? 2u : 1u);
   }
   EXPECT_EQ(bits, 8u);
   EXPECT_TRUE(assigner.currentKeys().empty());
}
