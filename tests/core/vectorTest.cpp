/*
 * Exercises the growable array template and the raw resizing routine beneath it. The tests run
 * from the bare routine through sizing, growth policy, memory use, shifting and searching to
 * element lifetimes. Results are compared as plain std::vector copies. Capacity is checked beside
 * size because the rounding to 16 elements is part of the contract. Lifetimes are followed with an
 * element type that keeps a shared static count of live objects, so that test has to begin from
 * zero.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/tVector.h"

namespace
{
   std::vector<int> contents(const Vector<int>& v) { return std::vector<int>(v.begin(), v.end()); }

   // Owns a heap value; counts how many are alive so leaks and double destructions show.
   struct Tracked
   {
      static int sAlive;
      int* value;

      Tracked() : value(new int(-1)) { sAlive++; }
      Tracked(int v) : value(new int(v)) { sAlive++; }
      Tracked(const Tracked& other) : value(new int(*other.value)) { sAlive++; }
      // The emptied source still counts as alive until its own destructor runs, so a container
      // that forgets to destroy moved-from slots leaves the count too high.
      Tracked(Tracked&& other) noexcept : value(other.value) { other.value = nullptr; sAlive++; }
      ~Tracked() { delete value; sAlive--; }
      Tracked& operator=(const Tracked& other)
      {
         // Without this check a self-assignment would delete the value and then copy from the
         // freed memory.
         if (this != &other)
         {
            delete value;
            value = new int(*other.value);
         }
         return *this;
      }
      Tracked& operator=(Tracked&& other) noexcept
      {
         if (this != &other)
         {
            delete value;
            value = other.value;
            other.value = nullptr;
         }
         return *this;
      }
      // Dereferences both sides, so neither operand may be a moved-from object.
      bool operator==(const Tracked& other) const { return *value == *other.value; }
   };
   int Tracked::sAlive = 0;

   // A moved-from element appears as -999, which lets a test spot an emptied slot without
   // dereferencing null.
   std::vector<int> contents(const Vector<Tracked>& v)
   {
      std::vector<int> out;
      for (const Tracked& t : v)
         out.push_back(t.value ? *t.value : -999);
      return out;
   }
}

TEST(Vector, GrowthRoutineRoundsTo16Elements)
{
   // Capacity is the count rounded up to a multiple of 16: 17 needs two blocks, giving 32, and 100
   // needs seven, giving 112.
   struct Case { U32 newCount; U32 capacity; };
   const Case cases[] = {{1, 16}, {16, 16}, {17, 32}, {33, 48}, {100, 112}};
   for (const Case& c : cases)
   {
      U32 capacity = 0, count = 0;
      void* array = nullptr;
      EXPECT_TRUE(resizeVector(capacity, count, array, c.newCount, 4));
      EXPECT_EQ(capacity, c.capacity) << c.newCount;
      EXPECT_EQ(count, c.newCount);
      ASSERT_NE(array, nullptr);
      // A new count of zero releases the array and resets all three variables, instead of keeping
      // an empty block.
      EXPECT_TRUE(resizeVector(capacity, count, array, 0, 4));
      EXPECT_EQ(array, nullptr);
      EXPECT_EQ(capacity, 0u);
      EXPECT_EQ(count, 0u);
   }
}

TEST(Vector, SizeOperations)
{
   Vector<int> v;
   EXPECT_TRUE(v.empty());
   EXPECT_EQ(v.address(), nullptr);

   v.setSize(17);
   EXPECT_EQ(v.size(), 17u);
   EXPECT_EQ(v.capacity(), 32u);
   for (int x : v)
      EXPECT_EQ(x, 0);  // new elements are value-initialised

   // Shrinking through setSize also trims the storage: 3 elements need one block of 16, so the
   // capacity falls from 32.
   v.setSize(3);
   EXPECT_EQ(v.capacity(), 16u);
   // Removing more than the 3 elements present stops at zero instead of wrapping the unsigned
   // count, and unlike setSize it leaves the capacity alone.
   v.decrement(5);
   EXPECT_EQ(v.size(), 0u);
   EXPECT_EQ(v.capacity(), 16u);

   v.increment(2);
   EXPECT_EQ(contents(v), (std::vector<int>{0, 0}));
   // Reserving changes only the capacity, 40 rounded up to 48; a smaller request afterwards does
   // nothing.
   v.reserve(40);
   EXPECT_EQ(v.size(), 2u);
   EXPECT_EQ(v.capacity(), 48u);
   v.reserve(10);
   EXPECT_EQ(v.capacity(), 48u);
   // Compacting is the exception to the rounding: the capacity becomes exactly the count.
   v.compact();
   EXPECT_EQ(v.capacity(), 2u);
   // Clearing keeps the storage for reuse, while setSize(0) gives it back and leaves a null
   // address.
   v.clear();
   EXPECT_EQ(v.size(), 0u);
   EXPECT_EQ(v.capacity(), 2u);
   v.setSize(0);
   EXPECT_EQ(v.address(), nullptr);
   EXPECT_EQ(v.capacity(), 0u);

   // Parentheses give a capacity to reserve; braces, as used further down, give a list of
   // elements.
   Vector<int> reserved(20);
   EXPECT_EQ(reserved.size(), 0u);
   EXPECT_EQ(reserved.capacity(), 32u);
}

TEST(Vector, PushBackGrowsByHalfInMultiplesOf16)
{
   // The first steps are the 16-element ones; then each grows by half, rounded up to 16.
   const U32 expected[] = { 16, 32, 48, 80, 128, 192, 288, 432 };
   Vector<int> v;
   U32 step = 0;
   for (int i = 0; i < 400; i++)
   {
      const U32 before = v.capacity();
      v.push_back(i);
      if (v.capacity() != before)
      {
         ASSERT_EQ(v.capacity(), expected[step++]) << i;
      }
   }
   // The last step, 432, already holds all 400 elements, so each expected growth must have
   // happened exactly once.
   EXPECT_EQ(step, 8u);
   for (int i = 0; i < 400; i++)
      ASSERT_EQ(v[i], i);

   // A million elements take a few dozen reallocations, never more than half again the count.
   Vector<U32> many;
   U32 growths = 0;
   for (U32 i = 0; i < 1000000; i++)
   {
      const U32 before = many.capacity();
      many.push_back(i);
      if (many.capacity() != before)
      {
         growths++;
         // Right after a growth the size is the old capacity plus one. Going from 16 to 32 at size
         // 17, the bound is 17 + 8 + 16 = 41.
         ASSERT_LE(many.capacity(), many.size() + many.size() / 2 + 16) << i;
      }
   }
   EXPECT_LE(growths, 40u);
   EXPECT_EQ(many[999999], 999999u);

   // setSize and merge grow the same way; setSize below the capacity still trims to 16s.
   Vector<int> sized;
   sized.setSize(100);
   EXPECT_EQ(sized.capacity(), 112u);
   // One element over 112 grows by half, 112 + 56 = 168, rounded up to 176; rounding the count
   // alone would give 128.
   sized.setSize(113);
   EXPECT_EQ(sized.capacity(), 176u);
   sized.setSize(20);
   EXPECT_EQ(sized.capacity(), 32u);
   // Here the needed count wins over growth by half: 20 + 400 = 420 exceeds 48, and rounds to 432.
   sized.merge(v);
   EXPECT_EQ(sized.size(), 420u);
   EXPECT_EQ(sized.capacity(), 432u);
   // The source is the vector being resized, so its elements must survive the move to new storage.
   // 840 elements exceed 432 + 216, hence 848.
   sized.merge(sized);
   EXPECT_EQ(sized.capacity(), 848u);
}

#ifndef KAVREL_SYSTEM_ALLOCATOR
// A vector grown past the memory manager's page size: each larger array needs a larger page, and
// the pages it leaves behind must not pile up.
TEST(Vector, GrowingPastThePageSizeKeepsTheHeapBounded)
{
   struct Entry
   {
      U32 a;
      U32 b;
      const char* text;
   };
   const std::size_t reservedBefore = Memory::getReservedBytes();
   {
      Vector<Entry> entries;
      for (U32 i = 0; i < 1500000; i++)
      {
         entries.push_back({ i, i * 3, nullptr });
         if ((i & 1023) == 0)
         {
            // Allows three times the current array plus 16 MiB of slack. Checking once every 1024
            // pushes keeps the test quick.
            ASSERT_LE(Memory::getReservedBytes(),
                      reservedBefore + 3 * std::size_t(entries.capacity()) * sizeof(Entry) + 0x1000000)
               << i;
         }
      }
      EXPECT_EQ(entries[1234567].b, 1234567u * 3);
   }
   // The vector is gone by now, so its large pages must have been returned, again within 16 MiB.
   EXPECT_LE(Memory::getReservedBytes(), reservedBefore + 0x1000000);
   EXPECT_TRUE(Memory::checkHeap());
}
#endif

TEST(Vector, EraseAndInsertShiftElements)
{
   struct Case
   {
      const char* what;
      void (*apply)(Vector<int>&);
      std::vector<int> expected;
   };
   // Each operation starts from 0 to 4. The second argument of a range erase is a count: erase(1,
   // 3) drops 1, 2 and 3. The fast erase fills the hole with the last element, so order is lost:
   // removing index 1 gives 0, 4, 2, 3.
   const Case cases[] = {
      {"erase middle", [](Vector<int>& v) { v.erase(1); }, {0, 2, 3, 4}},
      {"erase last", [](Vector<int>& v) { v.erase(4u); }, {0, 1, 2, 3}},
      {"erase range", [](Vector<int>& v) { v.erase(1, 3); }, {0, 4}},
      {"erase iterator", [](Vector<int>& v) { v.erase(v.begin()); }, {1, 2, 3, 4}},
      {"erase first", [](Vector<int>& v) { v.erase(0); }, {1, 2, 3, 4}},
      {"erase_fast", [](Vector<int>& v) { v.erase_fast(1u); }, {0, 4, 2, 3}},
      {"erase_fast last", [](Vector<int>& v) { v.erase_fast(4u); }, {0, 1, 2, 3}},
      {"insert middle", [](Vector<int>& v) { v.insert(2, 9); }, {0, 1, 9, 2, 3, 4}},
      {"insert empty slot", [](Vector<int>& v) { v.insert(1); }, {0, 0, 1, 2, 3, 4}},
      {"insert end", [](Vector<int>& v) { v.insert(5, 9); }, {0, 1, 2, 3, 4, 9}},
      {"push_front", [](Vector<int>& v) { v.push_front(7); }, {7, 0, 1, 2, 3, 4}},
      {"pop_front", [](Vector<int>& v) { v.pop_front(); }, {1, 2, 3, 4}},
      {"pop_back", [](Vector<int>& v) { v.pop_back(); }, {0, 1, 2, 3}},
      {"remove", [](Vector<int>& v) { EXPECT_TRUE(v.remove(3)); EXPECT_FALSE(v.remove(8)); }, {0, 1, 2, 4}},
      {"merge", [](Vector<int>& v) { v.merge(Vector<int>{5, 6}); }, {0, 1, 2, 3, 4, 5, 6}},
      {"merge self", [](Vector<int>& v) { v.merge(v); }, {0, 1, 2, 3, 4, 0, 1, 2, 3, 4}},
      {"push own element", [](Vector<int>& v) { v.setSize(16); v[15] = 8; v.push_back(v[15]); v.setSize(0); v.push_back(8); }, {8}},
   };
   for (const Case& c : cases)
   {
      Vector<int> v{0, 1, 2, 3, 4};
      c.apply(v);
      EXPECT_EQ(contents(v), c.expected) << c.what;
   }

   // An insert that needs new storage, taking its value from the vector itself.
   Vector<int> full;
   // Sixteen elements fill the first block exactly, so the insert below has to reallocate while
   // its argument still refers to the old storage.
   for (int i = 0; i < 16; i++)
      full.push_back(i);
   full.insert(0, full[15]);
   EXPECT_EQ(full.size(), 17u);
   EXPECT_EQ(full[0], 15);
   EXPECT_EQ(full[16], 15);
   full.push_back(full[0]);
   EXPECT_EQ(full.last(), 15);
}

TEST(Vector, SearchCopyAndMove)
{
   Vector<int> v{3, 1, 3, 2};
   EXPECT_EQ(v.find_next(3), 0);
   EXPECT_EQ(v.find_next(3, 1), 2);
   EXPECT_EQ(v.find_next(3, 3), -1);
   // A start index beyond the end is a plain miss, not an error.
   EXPECT_EQ(v.find_next(3, 10), -1);
   EXPECT_TRUE(v.contains(2));
   EXPECT_FALSE(v.contains(5));

   Vector<int> copy(v);
   EXPECT_EQ(contents(copy), contents(v));
   EXPECT_NE(copy.address(), v.address());
   copy[0] = 9;
   EXPECT_EQ(v[0], 3);

   Vector<int> assigned{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
   assigned = v;
   EXPECT_EQ(contents(assigned), contents(v));
   assigned = Vector<int>();
   EXPECT_TRUE(assigned.empty());
   EXPECT_EQ(assigned.address(), nullptr);

   // Remembered before the move, to prove that the same block changes hands and nothing is copied.
   const int* storage = v.address();
   Vector<int> moved(std::move(v));
   EXPECT_EQ(moved.address(), storage);
   EXPECT_TRUE(v.empty());
   EXPECT_EQ(v.address(), nullptr);
   Vector<int> moveAssigned;
   moveAssigned = std::move(moved);
   EXPECT_EQ(moveAssigned.address(), storage);
   EXPECT_EQ(contents(moveAssigned), (std::vector<int>{3, 1, 3, 2}));
}

TEST(Vector, NonTrivialElementsAreConstructedAndDestroyed)
{
   Tracked::sAlive = 0;
   {
      Vector<Tracked> v;
      for (int i = 0; i < 40; i++)
         v.push_back(Tracked(i));
      EXPECT_EQ(Tracked::sAlive, 40);
      v.insert(0, Tracked(100));
      // v[20] holds 19 at this point. The erase at 5 and the push to the front shift it to 9 and
      // back to 10, where it is checked below.
      v.insert(10, v[20]);
      v.erase(5u);
      // The last element, 39, takes the place of the 100 at the front, and the later push_front
      // moves it to index 1.
      v.erase_fast(0u);
      v.emplace_back(200);
      v.push_front(v.last());
      EXPECT_EQ(Tracked::sAlive, int(v.size()));
      EXPECT_EQ(contents(v)[0], 200);
      EXPECT_EQ(contents(v)[1], 39);
      EXPECT_EQ(contents(v)[10], 19);
      for (int value : contents(v))
         EXPECT_NE(value, -999);  // no moved-from shell left inside the count

      v.increment(3);
      EXPECT_EQ(*v.last().value, -1);  // default-constructed
      v.decrement(100);
      EXPECT_EQ(v.size(), 0u);
      EXPECT_EQ(Tracked::sAlive, 0);

      v.setSize(20);
      EXPECT_EQ(Tracked::sAlive, 20);
      v[3] = Tracked(3);
      v.setSize(5);
      EXPECT_EQ(Tracked::sAlive, 5);
      EXPECT_EQ(*v[3].value, 3);

      Vector<Tracked> copy(v);
      EXPECT_EQ(Tracked::sAlive, 10);
      EXPECT_NE(copy[3].value, v[3].value);
      // Merging v makes 10 elements and merging with itself 20; with the 5 in v that is 25 alive.
      copy.merge(v);
      copy.merge(copy);
      EXPECT_EQ(copy.size(), 20u);
      EXPECT_EQ(Tracked::sAlive, 25);
      EXPECT_TRUE(copy.contains(Tracked(3)));
      // Removes only the first of the four matches, leaving 19, so the assignment below makes 19 +
      // 19 = 38.
      EXPECT_TRUE(copy.remove(Tracked(3)));

      v = copy;
      EXPECT_EQ(Tracked::sAlive, 38);
      Vector<Tracked> moved(std::move(copy));
      EXPECT_EQ(Tracked::sAlive, 38);
      moved.compact();
      EXPECT_EQ(moved.capacity(), 19u);
      v.clear();
      EXPECT_EQ(Tracked::sAlive, 19);
      v = std::move(moved);
      EXPECT_EQ(Tracked::sAlive, 19);
      v.setSize(0);
      EXPECT_EQ(Tracked::sAlive, 0);
      // Leaves one element behind so that the vector's destructor has something to destroy.
      v.push_back(Tracked(1));
   }
   EXPECT_EQ(Tracked::sAlive, 0);
}

TEST(Vector, HoldsStrings)
{
   Vector<std::string> names;
   for (int i = 0; i < 50; i++)
      names.push_back("a fairly long name that lives on the heap " + std::to_string(i));
   // The source is an element of the same vector, which the insert itself shifts. After the first
   // element is erased, the copy sits at index 2 and the original at 49.
   names.insert(3, names[49]);
   names.erase(0u);
   EXPECT_EQ(names.size(), 50u);
   EXPECT_EQ(names[2], names[49]);
   EXPECT_EQ(names.find_next(names[49]), 2);
   Vector<std::string> copy = names;
   names.clear();
   EXPECT_EQ(copy.last(), "a fairly long name that lives on the heap 49");
}
