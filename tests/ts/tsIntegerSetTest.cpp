// TSIntegerSet: membership walks, bulk operations and the stream form.
#include <gtest/gtest.h>

#include <vector>

#include "core/memStream.h"
#include "ts/tsIntegerSet.h"

namespace
{
   // Checks a set of the integers 0 to 191 through its stream form, its walks and its bulk
   // operations. Two helpers make a set comparable: one returns the words a write produced, the
   // other the members in walk order. The stream tests read hand-built word arrays back, while the
   // last test works on sets in memory.
   std::vector<U32> wordsWritten(const TSIntegerSet& set)
   {
      // Two leading words and at most six of members, so the longest form just fits.
      U32 buffer[8] = {};
      MemStream stream(sizeof(buffer), buffer);
      EXPECT_TRUE(set.write(stream));
      return std::vector<U32>(buffer, buffer + stream.getPosition() / 4);
   }

   std::vector<S32> members(const TSIntegerSet& set)
   {
      std::vector<S32> out;
      for (S32 i = set.start(); i < S32(TSIntegerSet::MAX); set.next(i))
         out.push_back(i);
      return out;
   }
}

TEST(TSIntegerSetTest, StreamFormHoldsWordsUpToTheLastNonZeroOne)
{
   struct Case
   {
      std::vector<U32> members;
      std::vector<U32> words;
   };
   // 100 lies in word 100 / 32 = 3 at bit 100 % 32 = 4: four words follow the count, the last 1 <<
   // 4 = 16.
   const Case cases[] = {
      { {}, { 0, 0 } },
      { { 5 }, { 0, 1, 32 } },
      { { 100 }, { 0, 4, 0, 0, 0, 16 } },
      { { 0, 191 }, { 0, 6, 1, 0, 0, 0, 0, 0x80000000u } },
   };
   for (const Case& c : cases)
   {
      TSIntegerSet set;
      for (U32 m : c.members)
         set.set(m);
      EXPECT_EQ(wordsWritten(set), c.words);
      const std::vector<U32> bytes = c.words;
      MemStream in(U32(bytes.size() * 4), const_cast<U32*>(bytes.data()), true, false);
      TSIntegerSet back;
      // A member held before the read must not survive it.
      back.set(77);
      ASSERT_TRUE(back.read(in));
      EXPECT_TRUE(back == set);
   }
}

TEST(TSIntegerSetTest, ReadRefusesMoreThanSixWordsAndShortStreams)
{
   // The second word announces seven words; after the refusal the set is empty, so its start is
   // 192.
   const U32 tooMany[] = { 0, 7, 1, 1, 1, 1, 1, 1, 1 };
   MemStream a(sizeof(tooMany), const_cast<U32*>(tooMany), true, false);
   TSIntegerSet set;
   EXPECT_FALSE(set.read(a));
   EXPECT_EQ(set.start(), 192);

   const U32 shortSet[] = { 0, 3, 1 };
   MemStream b(sizeof(shortSet), const_cast<U32*>(shortSet), true, false);
   EXPECT_FALSE(set.read(b));
   EXPECT_FALSE(set.testAll());
}

TEST(TSIntegerSetTest, TwoWordSetFillsMembersBelow64Only)
{
   const U32 words[] = { 0, 2, 0xFFFFFFFFu, 0xFFFFFFFFu };
   MemStream stream(sizeof(words), const_cast<U32*>(words), true, false);
   TSIntegerSet set;
   ASSERT_TRUE(set.read(stream));
   EXPECT_EQ(set.start(), 0);
   EXPECT_EQ(set.end(), 64);
   EXPECT_EQ(set.count(), 64u);
   for (U32 w = 2; w < TSIntegerSet::WordCount; w++)
      EXPECT_EQ(set.getWord(w), 0u);
}

TEST(TSIntegerSetTest, WalksAndBulkOperations)
{
   TSIntegerSet empty;
   EXPECT_EQ(empty.start(), 192);
   EXPECT_EQ(empty.end(), 0);

   TSIntegerSet set;
   set.setAll(40);
   TSIntegerSet low;
   low.setAll(32);
   set.takeAway(low);
   EXPECT_EQ(set.start(), 32);
   EXPECT_EQ(set.end(), 40);
   // With members 32 to 39, testAll(n) tells whether some member lies below n.
   EXPECT_FALSE(set.testAll(32));
   EXPECT_TRUE(set.testAll(33));

   TSIntegerSet sparse;
   for (U32 m : { 3u, 31u, 32u, 95u, 191u })
      sparse.set(m);
   EXPECT_EQ(members(sparse), (std::vector<S32>{ 3, 31, 32, 95, 191 }));
   S32 i = 191;
   sparse.next(i);
   EXPECT_EQ(i, 192);
   sparse.clearAll(32);
   EXPECT_EQ(members(sparse), (std::vector<S32>{ 32, 95, 191 }));
   // Adds 0 to 31 to the three members left: 32 + 3 = 35.
   sparse.insertAll(low);
   EXPECT_EQ(sparse.count(), 35u);
}
