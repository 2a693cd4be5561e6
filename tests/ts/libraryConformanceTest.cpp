// What the shape code relies on of the libraries below it: stream strings, the material list's
// binary form, and interned names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/contentTree.h"
#include "core/memStream.h"
#include "dgl/materialList.h"

namespace
{
   // Checks three library behaviours on small inputs: strings go through a memory stream over a
   // local buffer and back, a material list is read from bytes spelled out in the test, and names
   // are interned in the global string table and compared by pointer. The tests do not depend on
   // each other.
   class ShapeLibraryConformanceTest : public ContentTreeTest
   {
   };
}

TEST_F(ShapeLibraryConformanceTest, StreamStringsAreALengthByteAndAtMost255Characters)
{
   struct Case
   {
      const char* text;
      U32 written;
   };
   const std::string longText(300, 'q');
   const Case cases[] = { { "hub", 3 }, { nullptr, 0 }, { longText.c_str(), 255 } };
   for (const Case& c : cases)
   {
      std::vector<char> buffer(512);
      MemStream out(U32(buffer.size()), buffer.data());
      out.writeString(c.text, 255);
      EXPECT_EQ(out.getPosition(), 1 + c.written);
      EXPECT_EQ(U8(buffer[0]), c.written);
      MemStream in(out.getPosition(), buffer.data(), true, false);
      // Room for 255 characters and the terminator.
      char back[256];
      in.readString(back);
      EXPECT_EQ(std::string(back), c.text ? std::string(c.text).substr(0, 255) : std::string());
   }
}

TEST_F(ShapeLibraryConformanceTest, MaterialListBinaryFormKeepsBaseNamesAndRefusesEmptyOnes)
{
   // The explicit length 5 keeps the zero bytes of the count, where 02 00 00 00 is 2 names. "\x05"
   // stands apart from its text because b is a hex digit and would join the escape.
   const std::string good = std::string("\x01\x02\x00\x00\x00", 5) + "\x0a" + "tex/stone1" + "\x05" + "b\\ark";
   MemStream in(U32(good.size()), const_cast<char*>(good.data()), true, false);
   MaterialList list;
   ASSERT_TRUE(list.read(in));
   ASSERT_EQ(list.size(), 2u);
   EXPECT_STREQ(list.getMaterialName(0), "stone1");
   EXPECT_STREQ(list.getMaterialName(1), "ark");

   const std::string empty = std::string("\x01\x01\x00\x00\x00\x00", 6);
   MemStream bad(U32(empty.size()), const_cast<char*>(empty.data()), true, false);
   EXPECT_FALSE(list.read(bad));
}

TEST_F(ShapeLibraryConformanceTest, InternedNamesIgnoreCaseAndKeepTheFirstForm)
{
   // This must be the name's first insertion in the process, since the first spelling is the one
   // kept.
   StringTableEntry first = gStringTable->insert("ConformanceHub");
   EXPECT_EQ(gStringTable->insert("CONFORMANCEHUB"), first);
   EXPECT_STREQ(gStringTable->insert("conformancehub"), "ConformanceHub");
   EXPECT_NE(gStringTable->insert("conformancehub2"), first);
}
