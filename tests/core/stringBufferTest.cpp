/*
 * Drives StringBuffer through both views of one text: the UTF-16 units behind getPtr() and the
 * UTF-8 form from getPtr8(). Text goes in as either encoding, and the checks read it back through
 * text16() or getPtr8(), so a stale cache or a wrong conversion shows up as a mismatch. Lengths
 * and edit positions count UTF-16 units, not bytes. Blocks from createSubstring8() and
 * createCopy8() belong to the caller and are released with kvFree().
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/stringBuffer.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

namespace
{
   std::u16string text16(const StringBuffer& buffer) { return std::u16string(buffer.getPtr()); }
}

TEST(StringBuffer, InsertCutAndTheUTF8Cache)
{
   StringBuffer buffer("abc");
   EXPECT_EQ(buffer.length(), 3u);
   // Reading the UTF-8 form before the insert fills the cache. Without this read, the check after
   // the edit could not catch a stale one.
   EXPECT_STREQ(buffer.getPtr8(), "abc");

   buffer.insert(1, u"XY");
   EXPECT_EQ(text16(buffer), u"aXYbc");
   EXPECT_STREQ(buffer.getPtr8(), "aXYbc") << "a change refreshes the cache";

   buffer.cut(1, 2);
   EXPECT_EQ(text16(buffer), u"abc");
   EXPECT_STREQ(buffer.getPtr8(), "abc");

   // Past the length appends; a cut runs only to the end.
   buffer.insert(99, u"de");
   EXPECT_EQ(text16(buffer), u"abcde");
   buffer.insert(0, "\xe2\x82\xac");
   EXPECT_EQ(text16(buffer), u"\u20acabcde");
   // The euro sign is three UTF-8 bytes but one unit, so index 4 lies just after its four units
   // and the cut drops only "de".
   buffer.cut(4, 100);
   EXPECT_EQ(text16(buffer), u"\u20acabc");
   // A cut that starts at the length, or removes zero units, leaves the text alone.
   buffer.cut(4, 1);
   buffer.cut(0, 0);
   EXPECT_EQ(text16(buffer), u"\u20acabc");
   // The literal is split because a, b and c are hex digits and would otherwise be read as part of
   // the \xac escape.
   EXPECT_STREQ(buffer.getPtr8(), "\xe2\x82\xac" "abc");
   buffer.cut(0, 4);
   EXPECT_EQ(buffer.length(), 0u);
   EXPECT_STREQ(buffer.getPtr8(), "");
}

TEST(StringBuffer, SetReplacesTheTextAndEmptyTextsAreEmpty)
{
   StringBuffer buffer("something");
   EXPECT_STREQ(buffer.getPtr8(), "something");
   buffer.set("");
   EXPECT_STREQ(buffer.getPtr8(), "");
   EXPECT_EQ(buffer.length(), 0u);
   EXPECT_EQ(buffer.getPtr()[0], 0);

   buffer.set("h\xc3\xa9");
   EXPECT_EQ(text16(buffer), u"h\u00e9");
   // The cast picks the overload, as a bare nullptr fits both pointer types. Null empties the
   // text.
   buffer.set(static_cast<const UTF8*>(nullptr));
   EXPECT_EQ(buffer.length(), 0u);
   buffer.set(u"wide");
   EXPECT_STREQ(buffer.getPtr8(), "wide");
   buffer.set(static_cast<const UTF16*>(nullptr));
   EXPECT_EQ(buffer.length(), 0u);

   StringBuffer empty;
   EXPECT_EQ(empty.length(), 0u);
   EXPECT_STREQ(empty.getPtr8(), "");
   // Only invalid bytes: each becomes U+FFFD, nothing is lost silently.
   StringBuffer bad("\x80\xff");
   EXPECT_EQ(text16(bad), u"\ufffd\ufffd");
}

TEST(StringBuffer, AppendForms)
{
   StringBuffer buffer(u"ab");
   buffer.append("c");
   buffer.append(u"d");
   buffer.append(u"efgh", 2);
   buffer.append(StringBuffer("\xc3\xa9"));
   buffer.append(static_cast<const UTF8*>(nullptr));
   buffer.append(u"zz", 0);
   EXPECT_EQ(text16(buffer), u"abcdef\u00e9");
   EXPECT_STREQ(buffer.getPtr8(), "abcdef\xc3\xa9");
}

TEST(StringBuffer, InsertingItsOwnTextIsSafe)
{
   StringBuffer buffer("abc");
   // The inserted units must be those from before the call: a, then abc, then bc.
   buffer.insert(1, buffer);
   EXPECT_EQ(text16(buffer), u"aabcbc");
   // Enough growth that the storage must move while its own units are read.
   for (int i = 0; i < 5; ++i)
      buffer.append(buffer.getPtr() + 1, buffer.length() - 1);
   // Each append adds length - 1 units: 6, 11, 21, 41, 81, 161.
   EXPECT_EQ(buffer.length(), 6u + 5 + 10 + 20 + 40 + 80);
   // The source is the tail of the buffer's own storage: 161 - 150 leaves 11 units.
   buffer.set(buffer.getPtr() + 150);
   EXPECT_EQ(buffer.length(), 11u);
   buffer.set(buffer);
   EXPECT_EQ(buffer.length(), 11u);
}

TEST(StringBuffer, Substrings)
{
   const StringBuffer buffer("abcd");
   EXPECT_EQ(text16(buffer.substring(2, 10)), u"cd");
   EXPECT_EQ(text16(buffer.substring(1, 2)), u"bc");
   EXPECT_EQ(buffer.substring(4, 1).length(), 0u);
   EXPECT_EQ(buffer.substring(1, 0).length(), 0u);
   // Even a start far past the end gives a terminated empty text.
   EXPECT_EQ(buffer.substring(100, 5).getPtr()[0], 0);

   StringBuffer mixed("x\xe2\x82\xacy");
   UTF8* part = mixed.createSubstring8(1, 5);
   EXPECT_STREQ(part, "\xe2\x82\xacy");
   kvFree(part);
}

TEST(StringBuffer, CopiesOut)
{
   StringBuffer buffer("h\xc3\xa9llo");
   EXPECT_EQ(buffer.getChar(1), 0xE9);
   EXPECT_EQ(buffer.getChar(5), 0);
   EXPECT_EQ(buffer.getChar(1000), 0);

   UTF16 wide[10];
   std::fill(std::begin(wide), std::end(wide), UTF16(0x7777));
   // Here n counts the terminator, so 3 means two units and a zero.
   buffer.getCopy(wide, 3);
   EXPECT_EQ(std::u16string(wide), u"h\u00e9");
   buffer.getCopy(wide, 10);
   EXPECT_EQ(std::u16string(wide), u"h\u00e9llo") << "n is cut to the text and terminator";
   // Five units and the terminator fill wide[0] to wide[5], so index 6 must still hold the fill
   // value.
   EXPECT_EQ(wide[6], 0x7777);

   UTF8 narrow[6];
   // After "h\xc3\xa9" takes 3 of the 6 bytes, 3 are left, fewer than the 4 that the UTF-8
   // conversions want before writing another code point.
   buffer.getCopy8(narrow, sizeof(narrow));
   EXPECT_STREQ(narrow, "h\xc3\xa9");

   UTF8* copy = buffer.createCopy8();
   EXPECT_STREQ(copy, "h\xc3\xa9llo");
   EXPECT_NE(copy, buffer.getPtr8());
   kvFree(copy);
}

TEST(StringBuffer, CopyAndAssignmentAreIndependent)
{
   StringBuffer a("first");
   StringBuffer b(a);
   StringBuffer c;
   c = a;
   a.set("second");
   EXPECT_STREQ(b.getPtr8(), "first");
   EXPECT_STREQ(c.getPtr8(), "first");
   EXPECT_STREQ(a.getPtr8(), "second");
}

TEST(StringBuffer, CacheHoldsTheLongestEncodings)
{
   // Every unit takes the full 3 bytes: the cache must hold all of them.
   std::u16string wide(200, u'\u20ac');
   StringBuffer buffer(wide.c_str());
   const UTF8* narrow = buffer.getPtr8();
   EXPECT_EQ(std::strlen(narrow), 600u);
   // The cut leaves one unit of the 200. The text is fetched again because the earlier pointer
   // belongs to the cache as it was before the edit.
   buffer.cut(0, 199);
   EXPECT_STREQ(buffer.getPtr8(), "\xe2\x82\xac");
}
