// Console data types: text to value and back for every core type, malformed texts included.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "console/core/consoleTypes.h"
#include "console/consoleTestSupport.h"
#include "math/color.h"

namespace
{
   // Offers one field for each kind of native value that a console type writes. The colours start
   // at 9 so that a refused setting, which must leave the field alone, reads back as "9 9 9 9" and
   // can't be confused with a parsed or default colour.
   struct Storage
   {
      StringTableEntry text = nullptr;
      U8 byte = 0;
      S32 integer = 0;
      F32 real = 0.0f;
      bool truth = false;
      U32 bits = 0;
      ColorF colorF = ColorF(9, 9, 9, 9);
      ColorI colorI = ColorI(9, 9, 9, 9);
      SimObject* object = nullptr;
      Vector<S32> ints;
      Vector<F32> floats;
      Vector<bool> bools;
   };

   // Maps a type id to the field with the matching native layout. Types that store the same kind
   // of value share a field, such as the three string types. A type added to the case table needs
   // a line here too, or the null result stops the test.
   void* addressFor(S32 type, Storage& s)
   {
      if (type == TypeString || type == TypeCaseString || type == TypeFilename) return &s.text;
      if (type == TypeS8) return &s.byte;
      if (type == TypeS32 || type == TypeEnum) return &s.integer;
      if (type == TypeF32) return &s.real;
      if (type == TypeBool) return &s.truth;
      if (type == TypeFlag) return &s.bits;
      if (type == TypeColorF) return &s.colorF;
      if (type == TypeColorI) return &s.colorI;
      if (type == TypeSimObjectPtr || type == TypeSimObjectName) return &s.object;
      if (type == TypeS32Vector) return &s.ints;
      if (type == TypeF32Vector) return &s.floats;
      if (type == TypeBoolVector) return &s.bools;
      return nullptr;
   }

   // The values have a gap, so an index can't pass for a value: "Five" sits at index 2 but stores
   // 5. No entry has the value 0, which is why an integer still at 0 reads back as empty text.
   const EnumTable::Enums NumberEnums[] = { { 1, "One" }, { 2, "Two" }, { 5, "Five" } };
   const EnumTable NumberTable(3, NumberEnums);

   struct TypeCase
   {
      // A pointer rather than the id itself, so the id is read when the test runs and doesn't
      // depend on the order in which static data is initialised.
      const S32* type;
      std::vector<const char*> argv;
      const char* expected;        // text read back
      const char* message;         // printed line, or null for none
      // Mask handed to both setData and getData. The TypeFlag rows use 4, so the type works on
      // that one bit of the field.
      U32 flags = 0;
   };

   // These texts are compared in full with the single printed line, so a change in wording or
   // spacing in the console must be repeated here.
   const char* const MultipleS32 = "(TypeS32) Cannot set multiple args to a single S32.";
   const char* const ListS32 = "Vector<S32> must be set as { a, b, c, ... } or \"a b c ...\"";
   const char* const ListF32 = "Vector<F32> must be set as { a, b, c, ... } or \"a b c ...\"";
   const char* const ListBool = "Vector<bool> must be set as { a, b, c, ... } or \"a b c ...\"";
   const char* const ColorUsage = "Color must be set as { r, g, b [,a] }";

   // Each row sets a value from argv and reads it back. Bytes wrap, so "300" gives 300 - 256 = 44
   // and "-1" gives 255. In "  4 5", reading at position 0 finds 4; the next blank after that is
   // at 1, so reading goes on at 2 and finds 4 again, then 5. A list ends at the first piece that
   // isn't a number, and commas and tabs don't separate. One colour text may omit parts, with
   // alpha then full, but separate arguments must number three or four.
   const TypeCase Cases[] = {
      { &TypeString, { "Hello World" }, "Hello World", nullptr },
      { &TypeString, { "a", "b" }, "", "(TypeString) Cannot set multiple args to a single string." },
      { &TypeCaseString, { "MiXeD" }, "MiXeD", nullptr },
      { &TypeCaseString, { "a", "b" }, "", "(TypeCaseString) Cannot set multiple args to a single string." },
      { &TypeFilename, { "data/shapes/a.dts" }, "data/shapes/a.dts", nullptr },
      { &TypeFilename, { "a", "b" }, "", "(TypeFilename) Cannot set multiple args to a single filename." },
      { &TypeS8, { "200" }, "200", nullptr },
      { &TypeS8, { "-1" }, "255", nullptr },
      { &TypeS8, { "300" }, "44", nullptr },
      { &TypeS8, { "1", "2" }, "0", "(TypeU8) Cannot set multiple args to a single S32." },
      { &TypeS32, { "-17" }, "-17", nullptr },
      { &TypeS32, { "12xyz" }, "12", nullptr },
      { &TypeS32, { "abc" }, "0", nullptr },
      { &TypeS32, { "" }, "0", nullptr },
      { &TypeS32, { "1", "2" }, "0", MultipleS32 },
      { &TypeS32Vector, { "1 2 3" }, "1 2 3", nullptr },
      { &TypeS32Vector, { "1 2 3  " }, "1 2 3", nullptr },
      { &TypeS32Vector, { "" }, "", nullptr },
      { &TypeS32Vector, { "1,2" }, "1", nullptr },
      { &TypeS32Vector, { "1\t2" }, "1", nullptr },
      { &TypeS32Vector, { "4 x 6" }, "4", nullptr },
      // The next position is after the next blank behind the one just read from.
      { &TypeS32Vector, { " 4 5" }, "4 5", nullptr },
      { &TypeS32Vector, { "1  2" }, "1 2", nullptr },
      { &TypeS32Vector, { "  4 5" }, "4 4 5", nullptr },
      { &TypeS32Vector, { "-4", "5", "6" }, "-4 5 6", nullptr },
      { &TypeS32Vector, {}, "", ListS32 },
      { &TypeF32, { "1.5" }, "1.5", nullptr },
      { &TypeF32, { "1e3" }, "1000", nullptr },
      { &TypeF32, { "nonsense" }, "0", nullptr },
      { &TypeF32, { "1", "2" }, "0", "(TypeF32) Cannot set multiple args to a single F32." },
      { &TypeF32Vector, { "" }, "", nullptr },
      { &TypeF32Vector, { "0.5 -1.25" }, "0.5 -1.25", nullptr },
      { &TypeF32Vector, { " 0.5 -1.25" }, "0.5 -1.25", nullptr },
      { &TypeF32Vector, { "0.5", "2" }, "0.5 2", nullptr },
      { &TypeF32Vector, {}, "", ListF32 },
      { &TypeBool, { "TRUE" }, "1", nullptr },
      { &TypeBool, { "2" }, "1", nullptr },
      { &TypeBool, { "0" }, "0", nullptr },
      { &TypeBool, { "yes" }, "0", nullptr },
      { &TypeBool, { "1", "1" }, "0", "(TypeBool) Cannot set multiple args to a single bool." },
      { &TypeBoolVector, { "1 2 0" }, "1 1 0", nullptr },
      { &TypeBoolVector, { "true", "false", "1" }, "1 0 1", nullptr },
      { &TypeBoolVector, {}, "", ListBool },
      { &TypeEnum, { "two" }, "Two", nullptr },
      { &TypeEnum, { "FIVE" }, "Five", nullptr },
      { &TypeEnum, { "nine" }, "", nullptr },
      { &TypeEnum, { "One", "Two" }, "", nullptr },
      { &TypeFlag, { "true" }, "true", nullptr, 4 },
      { &TypeFlag, { "0" }, "false", nullptr, 4 },
      { &TypeFlag, { "a", "b" }, "true", "flag must be true or false", 4 },
      { &TypeColorF, { "1.5 0.5" }, "1.5 0.5 0 1", nullptr },
      { &TypeColorF, { "0.1 0.2 0.3 0.4" }, "0.1 0.2 0.3 0.4", nullptr },
      { &TypeColorF, { "" }, "0 0 0 1", nullptr },
      { &TypeColorF, { "0.25", "0.5", "1" }, "0.25 0.5 1 1", nullptr },
      { &TypeColorF, { "1", "2", "3", "4" }, "1 2 3 4", nullptr },
      { &TypeColorF, { "1", "2" }, "9 9 9 9", ColorUsage },
      { &TypeColorI, { "300 20 10" }, "44 20 10 255", nullptr },
      { &TypeColorI, { "1 2 3 4" }, "1 2 3 4", nullptr },
      { &TypeColorI, { "red" }, "0 0 0 255", nullptr },
      { &TypeColorI, { "10", "20", "30" }, "10 20 30 255", nullptr },
      { &TypeColorI, { "1", "2", "3", "4", "5" }, "9 9 9 9", ColorUsage },
      { &TypeSimObjectPtr, { "typeTestThing" }, "typeTestThing", nullptr },
      { &TypeSimObjectPtr, { "555" }, "555", nullptr },
      { &TypeSimObjectPtr, { "missingObject" }, "", nullptr },
      { &TypeSimObjectPtr, { "a", "b" }, "", "(TypeSimObjectPtr) Cannot set multiple args to a single S32." },
      { &TypeSimObjectName, { "typeTestThing" }, "typeTestThing", nullptr },
      { &TypeSimObjectName, { "555" }, "", nullptr },
      { &TypeSimObjectName, { "a", "b" }, "", "(TypeSimObjectName) Cannot set multiple args to a single S32." },
   };
}

TEST(ConsoleTypes, EveryCoreTypeRoundTripsItsText)
{
   FakeObjectSystem sim;
   // One object has a name and the other just an id, which covers both ways of reading back a
   // pointer: "typeTestThing" for the first and "555" for the second.
   sim.add(554, "typeTestThing");
   sim.add(555, nullptr);

   for (const TypeCase& c : Cases)
   {
      S32 type = *c.type;
      ConsoleBaseType* cbt = ConsoleBaseType::getType(type);
      ASSERT_NE(cbt, nullptr);
      // Labels failures with the type and its first argument. The empty check is needed because
      // some rows have no arguments, and argv[0] would then be out of range.
      std::string label = std::string(cbt->getTypeName()) + " <- " + (c.argv.empty() ? "(no args)" : c.argv[0]);

      // Fresh for every row, so a refused setting shows the start value and not a leftover from
      // the row before.
      Storage storage;
      void* address = addressFor(type, storage);
      ASSERT_NE(address, nullptr) << label;
      // Enum rows are the ones that need a table to turn names into numbers and back; the other
      // types get null.
      const EnumTable* table = type == TypeEnum ? &NumberTable : nullptr;

      // Capturing starts before the set and lasts through the read, so a message from either one
      // counts towards the expected lines.
      CapturedOutput out;
      // The table is const, while setData takes a pointer to non-const elements, so it gets a copy
      // of the list.
      std::vector<const char*> argv = c.argv;
      Con::setData(type, address, 0, S32(argv.size()), argv.data(), table, c.flags);
      EXPECT_STREQ(Con::getData(type, address, 0, table, c.flags), c.expected) << label;
      if (c.message)
      {
         // Fatal, since the next line reads the first entry and there may be none.
         ASSERT_EQ(out.lines().size(), 1u) << label;
         EXPECT_EQ(out.lines()[0].text, c.message) << label;
      }
      else
      {
         EXPECT_TRUE(out.lines().empty()) << label << ": " << out.all();
      }
   }
}

TEST(ConsoleTypes, TypesAreRegisteredWithNamesSizesAndDistinctIds)
{
   struct Expect
   {
      const S32* type;
      const char* scriptName;
      U32 size;
   };
   // Script names need not be unique: both object types answer "SimObjectPtr", so the id is what
   // tells them apart. The sizes are those of the native values, for example 16 bytes for four F32
   // colour parts and 4 for four U8 parts.
   const Expect expected[] = {
      { &TypeString, "string", sizeof(void*) },
      { &TypeCaseString, "caseString", sizeof(void*) },
      { &TypeFilename, "filename", sizeof(void*) },
      { &TypeS8, "char", 1 },
      { &TypeS32, "int", 4 },
      { &TypeS32Vector, "intList", sizeof(Vector<S32>) },
      { &TypeF32, "float", 4 },
      { &TypeF32Vector, "floatList", sizeof(Vector<F32>) },
      { &TypeBool, "bool", sizeof(bool) },
      { &TypeBoolVector, "boolList", sizeof(Vector<bool>) },
      { &TypeEnum, "enumval", 4 },
      { &TypeFlag, "flag", 4 },
      { &TypeColorF, "ColorF", 16 },
      { &TypeColorI, "ColorI", 4 },
      { &TypeSimObjectPtr, "SimObjectPtr", sizeof(void*) },
      { &TypeSimObjectName, "SimObjectPtr", sizeof(void*) },
   };
   std::set<S32> ids;
   for (const Expect& e : expected)
   {
      ConsoleBaseType* cbt = ConsoleBaseType::getType(*e.type);
      ASSERT_NE(cbt, nullptr);
      EXPECT_EQ(cbt->getTypeID(), *e.type);
      // The table's script name is checked against getTypeClassName, while getTypeName serves just
      // as a label in failure messages.
      EXPECT_STREQ(cbt->getTypeClassName(), e.scriptName);
      EXPECT_EQ(cbt->getTypeSize(), e.size) << cbt->getTypeName();
      EXPECT_FALSE(cbt->isDatablockType());
      ids.insert(*e.type);
   }
   // The set drops duplicates, so its size matches the table's length only if no two types share
   // an id.
   EXPECT_EQ(ids.size(), KAVREL_ARRAY_COUNT(expected));
   // An id below or above the registered range must answer null rather than read outside the table
   // of types.
   EXPECT_EQ(ConsoleBaseType::getType(-1), nullptr);
   EXPECT_EQ(ConsoleBaseType::getType(100000), nullptr);
}

TEST(ConsoleTypes, ArrayElementsAreAddressedByTheTypeSize)
{
   S32 values[3] = { 0, 0, 0 };
   const char* argv[] = { "-8" };
   // The third argument is an element index, scaled by the type's size: index 2 times 4 bytes
   // lands on values[2]. The neighbour is checked to catch a wrong step.
   Con::setData(TypeS32, values, 2, 1, argv);
   EXPECT_EQ(values[2], -8);
   EXPECT_EQ(values[1], 0);
   EXPECT_STREQ(Con::getData(TypeS32, values, 2), "-8");
}

TEST(ConsoleTypes, StringsInternWithoutCaseUnlessCaseSensitive)
{
   // Must come first, because the spelling that enters the string table first is the one later
   // lookups without case will return.
   StringTableEntry first = gStringTable->insert("TypeCaseProbe");
   StringTableEntry value = nullptr;
   const char* lower[] = { "typecaseprobe" };
   Con::setData(TypeString, &value, 0, 1, lower);
   // Compares addresses, not text: setting "typecaseprobe" yields the existing entry, which is
   // spelled "TypeCaseProbe".
   EXPECT_EQ(value, first);
   // The case-sensitive type has to produce the lower-case spelling even though a differently
   // cased entry already exists.
   Con::setData(TypeCaseString, &value, 0, 1, lower);
   EXPECT_STREQ(value, "typecaseprobe");
}

TEST(ConsoleTypes, LongListsReadBackWhole)
{
   Vector<bool> bools;
   Vector<S32> ints;
   std::string text;
   // Builds 700 alternating values of two characters each, 1400 in all, to show that a long list
   // isn't cut short when it is read back.
   for (S32 i = 0; i < 700; i++)
      text += (i % 2) ? "1 " : "0 ";
   // The pointer is taken after the loop, since appending may move the string's storage. The text
   // must not change while argv refers to it.
   const char* argv[] = { text.c_str() };
   Con::setData(TypeBoolVector, &bools, 0, 1, argv);
   ASSERT_EQ(bools.size(), 700u);
   // The list is read back without a blank at the end, while the built text has one, so a blank is
   // added before comparing.
   EXPECT_EQ(std::string(Con::getData(TypeBoolVector, &bools, 0)) + " ", text);

   std::string numbers;
   // Starts one above the lowest S32, so every number is 11 characters long with its sign. With
   // the blanks that makes 300 times 12, or 3600 characters.
   for (S32 i = 0; i < 300; i++)
      numbers += std::to_string(-2147483647 + i) + " ";
   argv[0] = numbers.c_str();
   Con::setData(TypeS32Vector, &ints, 0, 1, argv);
   ASSERT_EQ(ints.size(), 300u);
   EXPECT_EQ(std::string(Con::getData(TypeS32Vector, &ints, 0)) + " ", numbers);
}

TEST(ConsoleTypes, FilenamesExpandAgainstTheRunningScript)
{
   // Supplies nothing but the current file name, which is what expansion depends on. As with the
   // recorder in the console tests, destruction leaves no engine installed.
   struct RunningScript : ConsoleScriptEngine
   {
      RunningScript() { Con::setScriptEngine(this); }
      ~RunningScript() override { Con::setScriptEngine(nullptr); }
      StringTableEntry getCurrentFileName() override { return file; }
      StringTableEntry file = nullptr;
   } engine;

   StringTableEntry value = nullptr;
   engine.file = gStringTable->insert("game/x/b.cs");
   // With game/x/b.cs running, "~" turns into "game", so the stored name becomes "game/art/a.png".
   const char* argv[] = { "~/art/a.png" };
   Con::setData(TypeFilename, &value, 0, 1, argv);
   EXPECT_STREQ(value, "game/art/a.png");

   char buffer[256];
   ConsoleBaseType* cbt = ConsoleBaseType::getType(TypeFilename);
   // prepData expands the text without storing it in a field, using the buffer and size passed in.
   EXPECT_STREQ(cbt->prepData("./c.png", buffer, sizeof(buffer)), "game/x/c.png");
   // A type without file-name handling hands the text back unchanged, even if it looks like a
   // relative path.
   EXPECT_STREQ(ConsoleBaseType::getType(TypeS32)->prepData("./c.png", buffer, sizeof(buffer)), "./c.png");

   // This script name contains no directory, so "~" has nothing to expand to and the next setting
   // is refused.
   engine.file = gStringTable->insert("main.cs");
   CapturedOutput out;
   Con::setData(TypeFilename, &value, 0, 1, argv);
   // The refused name leaves the field untouched, so it still holds the path from the earlier
   // successful setting.
   EXPECT_STREQ(value, "game/art/a.png");
   EXPECT_TRUE(out.contains("(TypeFilename) illegal filename detected: ~/art/a.png")) << out.all();
   // Where prepData has no directory to work with, the caller gets the original text rather than
   // null or an empty string.
   EXPECT_STREQ(cbt->prepData("./c.png", buffer, sizeof(buffer)), "./c.png");
}
