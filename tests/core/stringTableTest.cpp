/*
 * Checks StringTable, which interns names: inserting a name that is already present returns the
 * existing entry, so entries can be compared as pointers. Insert and lookup ignore ASCII case
 * unless told otherwise, and case variants share a hash and so a bucket chain, where insertion
 * order decides which one a case-insensitive search finds. Most tests use a local table of their
 * own. The last two work on the shared gStringTable and must leave it as they found it, since
 * other tests in the program may hold entries from it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/stringTable.h"

namespace
{
   std::string nameOf(int i) { return "name" + std::to_string(i); }
}

TEST(StringTable, CaseInsensitiveInsertKeepsTheFirstForm)
{
   StringTable table;
   StringTableEntry upper = table.insert("FOO");
   EXPECT_STREQ(upper, "FOO");
   EXPECT_EQ(table.insert("Foo"), upper);
   EXPECT_EQ(table.insert("foo"), upper);
   EXPECT_EQ(table.lookup("fOo"), upper);
   EXPECT_EQ(table.getItemCount(), 1u);

   StringTableEntry abc = table.insert("Abc");
   EXPECT_EQ(table.insert("aBC"), abc);
   EXPECT_STREQ(abc, "Abc");
   // The returned entry is a copy owned by the table.
   char buffer[] = "Bar";
   StringTableEntry bar = table.insert(buffer);
   EXPECT_NE(bar, buffer);
   buffer[0] = 'X';
   EXPECT_STREQ(bar, "Bar");

   // Only A-Z fold: other bytes one bit 5 apart are other names.
   for (const char* pair : { "a@b\0a`b", "x[\0x{", "\xC1z\0\xE1z", "_\0\x7F" })
   {
      StringTableEntry first = table.insert(pair);
      // Each literal packs two names around an embedded zero. For "a@b" strlen is 3, so pair + 4
      // points at the second name.
      StringTableEntry second = table.insert(pair + std::strlen(pair) + 1);
      EXPECT_NE(first, second) << pair;
      EXPECT_EQ(table.lookup(pair), first) << pair;
   }
}

TEST(StringTable, CaseSensitiveFormsShareAChainInInsertionOrder)
{
   StringTable table;
   StringTableEntry first = table.insert("Abc", true);
   // A case-sensitive insert adds a second node although "Abc" is present, because only an exact
   // spelling counts as a match.
   StringTableEntry second = table.insert("aBC", true);
   EXPECT_NE(first, second);
   EXPECT_EQ(StringTable::hashString("Abc"), StringTable::hashString("aBC"));
   EXPECT_EQ(table.lookup("aBC", true), second);
   EXPECT_EQ(table.lookup("ABC", true), nullptr);
   // A case-insensitive search stops at the first node of the chain.
   EXPECT_EQ(table.lookup("ABC"), first);
   // The case-insensitive insert finds the first node and adds nothing, so the count stays at 2.
   EXPECT_EQ(table.insert("abc"), first);
   EXPECT_EQ(table.getItemCount(), 2u);

   // Growing the bucket array keeps the order inside every chain.
   for (int i = 0; i < 300; i++)
      table.insert(nameOf(i).c_str());
   // The 2 earlier names and these 300 make 302, past the 231st name, where the table grows to 459
   // buckets.
   EXPECT_EQ(table.getBucketCount(), 459u);
   EXPECT_EQ(table.lookup("ABC"), first);
   EXPECT_EQ(table.lookup("aBC", true), second);
}

TEST(StringTable, LookupNeverAdds)
{
   StringTable table;
   table.insert("present");
   EXPECT_EQ(table.lookup("absent"), nullptr);
   // Neither a prefix of a stored name nor a longer name that starts with it may match.
   EXPECT_EQ(table.lookup("presen"), nullptr);
   EXPECT_EQ(table.lookup("presentt"), nullptr);
   EXPECT_EQ(table.lookup(""), nullptr);
   EXPECT_EQ(table.getItemCount(), 1u);
}

TEST(StringTable, GrowsAtThe59thAnd231stNameKeepingEveryEntry)
{
   StringTable table;
   std::vector<StringTableEntry> entries;
   for (int i = 0; i < 58; i++)
      entries.push_back(table.insert(nameOf(i).c_str()));
   // The counts fit a limit of two names per bucket: 29 * 2 = 58, so the 59th name triggers
   // growth, and 115 * 2 = 230, so the 231st does. Each new size is four times the old one less
   // one: 29 * 4 - 1 = 115 and 115 * 4 - 1 = 459.
   EXPECT_EQ(table.getBucketCount(), 29u);

   entries.push_back(table.insert(nameOf(58).c_str()));
   EXPECT_EQ(table.getItemCount(), 59u);
   EXPECT_EQ(table.getBucketCount(), 115u);

   for (int i = 59; i < 230; i++)
      entries.push_back(table.insert(nameOf(i).c_str()));
   EXPECT_EQ(table.getBucketCount(), 115u);
   entries.push_back(table.insert(nameOf(230).c_str()));
   EXPECT_EQ(table.getBucketCount(), 459u);

   // Both growths are over by now. Each entry must keep its address and its spelling, because
   // callers hold on to the pointers.
   for (int i = 0; i < int(entries.size()); i++)
   {
      std::string upper = nameOf(i);
      // One changed letter is enough to make the insert depend on case folding. It must return the
      // old entry, so the count below stays at 231.
      upper[0] = 'N';
      ASSERT_EQ(table.lookup(nameOf(i).c_str()), entries[i]) << i;
      ASSERT_EQ(table.insert(upper.c_str()), entries[i]) << i;
      ASSERT_STREQ(entries[i], nameOf(i).c_str());
   }
   EXPECT_EQ(table.getItemCount(), 231u);
}

TEST(StringTable, LookupnMatchesExactlyNCharacters)
{
   StringTable table;
   StringTableEntry abc = table.insert("abc");
   StringTableEntry abcd = table.insert("abcd");

   EXPECT_EQ(table.lookupn("abcdef", 3), abc);
   EXPECT_EQ(table.lookupn("abcdef", 4), abcd);
   // "ab" begins both stored names but equals neither, so a match needs the entry to end at n as
   // well.
   EXPECT_EQ(table.lookupn("abcdef", 2), nullptr);
   EXPECT_EQ(table.lookupn("abcdef", 5), nullptr);
   EXPECT_EQ(table.lookupn("ABCdef", 3), abc);
   EXPECT_EQ(table.lookupn("ABCdef", 3, true), nullptr);
   // A string shorter than n matches nothing of length n.
   EXPECT_EQ(table.lookupn("abc", 4), nullptr);
   EXPECT_EQ(table.getItemCount(), 2u);
}

TEST(StringTable, InsertnInternsAPrefixOfAnyLength)
{
   StringTable table;
   StringTableEntry hello = table.insertn("hello world", 5);
   EXPECT_STREQ(hello, "hello");
   EXPECT_EQ(table.insert("HELLO"), hello);
   // n past the terminator takes the whole string.
   EXPECT_EQ(table.insertn("hello", 100), hello);

   // Longer than any fixed copy buffer, and not terminated at n.
   std::string text(1000, 'x');
   text += "tail";
   // The character at index 1000 is the t of "tail", so the table has to write the terminator of
   // its copy itself.
   StringTableEntry longName = table.insertn(text.c_str(), 1000);
   EXPECT_EQ(std::strlen(longName), 1000u);
   EXPECT_EQ(table.insert(std::string(1000, 'x').c_str()), longName);
   EXPECT_EQ(table.lookupn(text.c_str(), 1000), longName);
}

TEST(StringTable, StoresNamesLongerThanAPoolBlock)
{
   StringTable table;
   std::string huge(40000, 'q');
   // The odd character in the middle would show a part that was lost or shifted, which a run of
   // equal letters would hide.
   huge[20000] = 'Z';
   StringTableEntry entry = table.insert(huge.c_str());
   EXPECT_EQ(std::string(entry), huge);
   EXPECT_EQ(table.lookup(huge.c_str()), entry);
   // A small name stored after the huge one must get room of its own. The last check reads the
   // huge entry again to see that it was not overwritten.
   StringTableEntry small = table.insert("small");
   EXPECT_STREQ(small, "small");
   EXPECT_EQ(std::string(entry), huge);
}

TEST(StringTable, HashValues)
{
   struct Case { const char* text; U32 hash; };
   const Case cases[] = {
      {"", 0},
      {"a", 193},
      {"ab", 262},
      {"AB", 262},
      {"\xC9", 209},          // high bytes go through the table unfolded
      {"\xE9", 17},
      {"\x80\xFF", 1},
      {"TheQuickBrownFoxJumpsOverTheLazyDog0123456789", 3744233605u},  // wraps at 32 bits
   };
   for (const Case& c : cases)
   {
      EXPECT_EQ(StringTable::hashString(c.text), c.hash) << c.text;
      // The limit of 1000 is longer than any of these texts, so hashStringN() must also stop at
      // the terminator.
      EXPECT_EQ(StringTable::hashStringN(c.text, 1000), c.hash) << c.text;
   }
   // The first two characters are "ab", hence the same 262 as in the table above. A limit of 0
   // hashes like the empty string.
   EXPECT_EQ(StringTable::hashStringN("abcdef", 2), 262u);
   EXPECT_EQ(StringTable::hashStringN("abcdef", 0), 0u);

   StringTable table;
   EXPECT_NE(table.insert("\xC9"), table.insert("\xE9"));
}

TEST(StringTable, GlobalTableLifecycle)
{
   // Other tests of this program may have made the global table already; leave it as found.
   StringTable* before = gStringTable;
   StringTable::create();
   ASSERT_NE(gStringTable, nullptr);
   StringTable* made = gStringTable;
   if (before)
   {
      EXPECT_EQ(made, before);
   }
   // A second create() must keep the existing table, or entries already handed out would be lost.
   StringTable::create();
   EXPECT_EQ(gStringTable, made);
   StringTableEntry name = gStringTable->insert("RootGroup");
   EXPECT_EQ(gStringTable->lookup("rootgroup"), name);
   // Destroy only a table this test made. The second destroy() finds a null pointer and must do
   // nothing.
   if (!before)
   {
      StringTable::destroy();
      EXPECT_EQ(gStringTable, nullptr);
      StringTable::destroy();
   }
}

TEST(StringTable, NameIsInternedAgainInEachNewTable)
{
   // Tables made one after the other in the same place: only the serial tells them apart.
   StringTable* saved = gStringTable;
   // The Name outlives both tables below, so an entry it remembers from the first must not be
   // returned for the second.
   StringTable::Name name("OnAdd");
   {
      StringTable first;
      gStringTable = &first;
      StringTableEntry earlier = first.insert("onadd");
      // The first table already holds "onadd", so get() returns that spelling, while text() keeps
      // the Name's own.
      EXPECT_EQ(name.get(), earlier);
      EXPECT_EQ(name.get(), earlier);
      EXPECT_STREQ(name.text(), "OnAdd");
   }
   {
      StringTable second;
      gStringTable = &second;
      // Nothing was inserted here beforehand, so get() itself interns the name, with its own
      // spelling.
      EXPECT_STREQ(name.get(), "OnAdd");
      EXPECT_EQ(name.get(), second.lookup("ONADD"));
   }
   // The pointer still refers to the second table, whose scope has ended, so it must be restored
   // before anything else uses it.
   gStringTable = saved;
}
