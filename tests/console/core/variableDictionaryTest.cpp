// Script variables: the three internal kinds and bound globals, table growth, export, deletion, paths.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "console/core/consoleTypes.h"
#include "console/core/variableDictionary.h"
#include "platform/platformString.h"
#include "console/consoleTestSupport.h"
#include "support/scratchDirectory.h"

namespace
{
   // The variable tables take string table entries as keys, so names go through the table before a
   // direct call on a dictionary.
   StringTableEntry internName(const char* name)
   {
      return gStringTable->insert(name);
   }

   // Opened as binary so that the "\r\n" line ends reach the comparison unchanged on every
   // platform. A file that can't be opened reads as empty text.
   std::string readFileText(const std::string& path)
   {
      std::ifstream in(path, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      return text.str();
   }
}

// A text store keeps the text as given and also answers as a number, read from its start:
// "12.5abc" gives 12 and 12.5, and the letters after the number are ignored.
TEST(ConsoleVariables, TextVariablesKeepTheirNumericForms)
{
   VariableDictionary::Entry* e = gEvalState.globalVars.add(internName("$varText"));
   e->setStringValue("12.5abc");
   EXPECT_EQ(e->type, VariableDictionary::TypeInternalString);
   EXPECT_STREQ(e->getStringValue(), "12.5abc");
   EXPECT_EQ(e->getIntValue(), 12);
   EXPECT_FLOAT_EQ(e->getFloatValue(), 12.5f);

   // A text of 256 bytes or more reads 0 through both numeric forms, a number at its start too; one
   // byte shorter it is read.
   std::string letters(300, 'x');
   e->setStringValue(letters.c_str());
   EXPECT_EQ(e->getIntValue(), 0);
   EXPECT_EQ(e->getFloatValue(), 0.0f);
   EXPECT_EQ(std::string(e->getStringValue()), letters);
   // Each pair is a length and the integer expected for it; 255 and 256 stand on the two sides of
   // the limit.
   for (const auto& [length, number] : { std::pair<U32, S32>{ 300, 0 }, { 256, 0 }, { 255, 12 } })
   {
      // The number takes 4 characters and spaces fill the rest, so the three texts differ in
      // length alone.
      std::string longNumber = "12.5" + std::string(length - 4, ' ');
      e->setStringValue(longNumber.c_str());
      EXPECT_EQ(e->getIntValue(), number) << length;
      EXPECT_EQ(e->getFloatValue(), number ? 12.5f : 0.0f) << length;
      EXPECT_EQ(std::string(e->getStringValue()), longNumber);
   }

   e->setStringValue("");
   EXPECT_STREQ(e->getStringValue(), "");
}

// A numeric store changes the entry's type, and the text is then made from the number. "some text"
// must not show through afterwards.
TEST(ConsoleVariables, IntegerAndFloatStoresDropTheText)
{
   VariableDictionary::Entry* e = gEvalState.globalVars.add(internName("$varNumber"));
   e->setStringValue("some text");

   e->setIntValue(-5);
   EXPECT_EQ(e->type, VariableDictionary::TypeInternalInt);
   EXPECT_STREQ(e->getStringValue(), "-5");
   EXPECT_EQ(e->getIntValue(), -5);
   // A negative integer reads back negative through the float form too.
   EXPECT_EQ(e->getFloatValue(), -5.0f);
   e->setIntValue(-1);
   EXPECT_EQ(e->getFloatValue(), -1.0f);

   e->setFloatValue(-3.75f);
   EXPECT_EQ(e->type, VariableDictionary::TypeInternalFloat);
   EXPECT_STREQ(e->getStringValue(), "-3.75");
   // The fraction is cut off toward zero: -3.75 gives -3, not -4.
   EXPECT_EQ(e->getIntValue(), -3);
   e->setFloatValue(1e20f);
   // A float above the integer range gives the largest integer and does not wrap.
   EXPECT_EQ(e->getIntValue(), S32_MAX);
}

TEST(ConsoleVariables, BoundGlobalsReadAndWriteTheNativeValue)
{
   // These are static because the global table holds their addresses after the test has ended;
   // only the string is unbound here.
   static S32 boundInt = 7;
   static F32 boundFloat = 0.5f;
   static bool boundBool = false;
   static StringTableEntry boundString = nullptr;
   // Bound with or without "$", the name is the same global: "testBoundInt" is read back below as
   // "$TESTBOUNDINT".
   ASSERT_TRUE(Con::addVariable("testBoundInt", TypeS32, &boundInt));
   Con::addVariable("$testBoundFloat", TypeF32, &boundFloat);
   Con::addVariable("testBoundBool", TypeBool, &boundBool);
   Con::addVariable("testBoundString", TypeString, &boundString);

   EXPECT_STREQ(Con::getVariable("testBoundInt"), "7");
   EXPECT_STREQ(Con::getVariable("$TESTBOUNDINT"), "7");
   Con::setVariable("$testBoundInt", "42");
   EXPECT_EQ(boundInt, 42);
   // The native value is changed behind the console's back. The read must follow it, so an entry
   // may not keep a copy of a bound value.
   boundInt = -9;
   EXPECT_EQ(Con::getIntVariable("testBoundInt"), -9);

   VariableDictionary::Entry* e = gEvalState.globalVars.lookup(internName("$testBoundInt"));
   ASSERT_NE(e, nullptr);
   // Stores through the entry reach the native value too and are converted to its type: 2.9 is
   // stored in the integer as 2.
   e->setIntValue(-3);
   EXPECT_EQ(boundInt, -3);
   EXPECT_EQ(e->getFloatValue(), -3.0f);
   e->setFloatValue(2.9f);
   EXPECT_EQ(boundInt, 2);

   Con::setFloatVariable("testBoundFloat", 2.25f);
   EXPECT_EQ(boundFloat, 2.25f);
   Con::setVariable("testBoundBool", "TRUE");
   EXPECT_TRUE(boundBool);
   // A bound bool reads back as "1", whatever spelling of true was stored.
   EXPECT_STREQ(Con::getVariable("testBoundBool"), "1");
   Con::setVariable("testBoundString", "Hello");
   EXPECT_STREQ(boundString, "Hello");

   EXPECT_TRUE(Con::removeVariable("testBoundString"));
   // The second removal finds nothing and says so, and a read of the missing name gives empty
   // text, not null.
   EXPECT_FALSE(Con::removeVariable("testBoundString"));
   EXPECT_STREQ(Con::getVariable("testBoundString"), "");
}

TEST(ConsoleVariables, TypedGettersFallBackToTheirDefaultOnEmptyText)
{
   // The variable exists but is empty, and the typed getters treat that as having no value.
   Con::setVariable("getterTest", "");
   EXPECT_EQ(Con::getIntVariable("getterTest", 17), 17);
   EXPECT_EQ(Con::getFloatVariable("getterTest", 1.5f), 1.5f);
   EXPECT_TRUE(Con::getBoolVariable("getterTest", true));
   Con::setIntVariable("getterTest", -4);
   EXPECT_EQ(Con::getIntVariable("getterTest", 17), -4);
   Con::setBoolVariable("getterTest", false);
   // A stored false is a value, so the default of true must not replace it.
   EXPECT_FALSE(Con::getBoolVariable("getterTest", true));
   Con::setFloatVariable("getterTest", 0.125f);
   EXPECT_STREQ(Con::getVariable("getterTest"), "0.125");
}

// The table holds two entries per bucket on average before it grows: 30 fit in 15 buckets and 118
// in 59. The entry after that makes it grow, to four times the buckets less one: 15 * 4 - 1 = 59
// and 59 * 4 - 1 = 235.
TEST(ConsoleVariables, TableGrowsFrom15To59To235Buckets)
{
   VariableDictionary dict;
   char name[32];
   for (S32 i = 0; i < 30; i++)
   {
      // The doubled percent sign prints as one, so the names are "%growth0" and so on.
      snprintf(name, sizeof(name), "%%growth%d", i);
      dict.setValue(internName(name), name);
   }
   EXPECT_EQ(dict.getBucketCount(), 15u);
   // The 31st entry is the first beyond 2 * 15.
   dict.setValue(internName("%growth30"), "%growth30");
   EXPECT_EQ(dict.getBucketCount(), 59u);
   for (S32 i = 31; i < 118; i++)
   {
      snprintf(name, sizeof(name), "%%growth%d", i);
      dict.setValue(internName(name), name);
   }
   EXPECT_EQ(dict.getBucketCount(), 59u);
   // Entries 0 to 117 make 118, which is 2 * 59; this is the 119th.
   dict.setValue(internName("%growth118"), "%growth118");
   EXPECT_EQ(dict.getBucketCount(), 235u);
   EXPECT_EQ(dict.getCount(), 119u);
   // Growing moves entries to other buckets, so each name is looked up again after both steps.
   for (S32 i = 0; i < 119; i++)
   {
      snprintf(name, sizeof(name), "%%growth%d", i);
      EXPECT_STREQ(dict.getValue(internName(name)), name);
   }
}

TEST(ConsoleVariables, UndefinedReadsWarnOnlyWhenAskedTo)
{
   // Starts as true so that the check below proves getValue wrote to it.
   bool found = true;
   {
      CapturedOutput out;
      EXPECT_STREQ(gEvalState.globalVars.getValue(internName("$neverSetAnywhere"), &found), "");
      EXPECT_FALSE(found);
      EXPECT_TRUE(out.lines().empty());
   }
   // The flag is itself a script global. It is set back at the end because other tests check that
   // nothing was printed.
   Con::setBoolVariable("$Con::warnUndefinedVariables", true);
   {
      CapturedOutput out;
      gEvalState.globalVars.getValue(internName("$neverSetAnywhere"));
      ASSERT_EQ(out.lines().size(), 1u);
      EXPECT_EQ(out.lines()[0].text, " *** Accessed undefined variable '$neverSetAnywhere'");
      EXPECT_EQ(out.lines()[0].level, U32(Con::Warning));
   }
   Con::setBoolVariable("$Con::warnUndefinedVariables", false);
}

// The names are set out of order and in mixed case; the pattern matches them in any case and the
// lines come out sorted. Texts are written in quotes with tabs, quotes and backslashes escaped,
// while numbers are written bare.
TEST(ConsoleVariables, ExportToTheConsoleIsSortedAndEscaped)
{
   Con::setVariable("$exportTest::b", "say \"hi\" \\ now");
   Con::setVariable("$ExportTest::a", "x\ty");
   gEvalState.globalVars.add(internName("$exportTest::int"))->setIntValue(-12);
   gEvalState.globalVars.add(internName("$exportTest::float"))->setFloatValue(0.5f);

   CapturedOutput out;
   // A null file name sends the lines to the console.
   gEvalState.globalVars.exportVariables("$exportTest::*", nullptr, false);
   ASSERT_EQ(out.lines().size(), 4u) << out.all();
   EXPECT_EQ(out.lines()[0].text, "$ExportTest::a = \"x\\ty\";");
   EXPECT_EQ(out.lines()[1].text, "$exportTest::b = \"say \\\"hi\\\" \\\\ now\";");
   EXPECT_EQ(out.lines()[2].text, "$exportTest::float = 0.5;");
   EXPECT_EQ(out.lines()[3].text, "$exportTest::int = -12;");
}

TEST(ConsoleVariables, ExportToAFileWritesOrAppendsLines)
{
   // A folder of its own: a fixed file would be shared with another run of the program beside it.
   ScratchDirectory scratch;
   ASSERT_TRUE(scratch.create("kavrelExport"));
   std::string path = scratch.path("consoleExportTest.cs");
   Con::setVariable("$fileExport::one", "1");
   Con::setVariable("$fileExport::two", std::string(3000, 'z').c_str());

   gEvalState.globalVars.exportVariables("$fileExport::one", path.c_str(), false);
   EXPECT_EQ(readFileText(path), "$fileExport::one = \"1\";\r\n");
   // Without append the file is replaced, so the same line is there once after two exports.
   gEvalState.globalVars.exportVariables("$fileExport::one", path.c_str(), false);
   EXPECT_EQ(readFileText(path), "$fileExport::one = \"1\";\r\n");
   // With append the earlier line stays. The pattern "t*" picks only "two", so "one" is not
   // written again.
   gEvalState.globalVars.exportVariables("$fileExport::t*", path.c_str(), true);
   // A value longer than any fixed line buffer is written whole.
   EXPECT_EQ(readFileText(path), "$fileExport::one = \"1\";\r\n$fileExport::two = \"" + std::string(3000, 'z') + "\";\r\n");

   CapturedOutput out;
   // The folders in this path don't exist, so opening fails. That is reported on the console.
   std::string bad = scratch.path("no/such/directory/x.cs");
   gEvalState.globalVars.exportVariables("$fileExport::*", bad.c_str(), false);
   EXPECT_TRUE(out.contains("Unable to open file '" + bad + " for writing.")) << out.all();
}

TEST(ConsoleVariables, DeleteMatchingRemovesOnlyMatchingGlobals)
{
   Con::setVariable("$deleteMe::a", "1");
   Con::setVariable("$deleteMe::b", "2");
   Con::setVariable("$keepMe::a", "3");
   // The pattern is in another case than the names and must still match them.
   gEvalState.globalVars.deleteMatching("$DELETEME::*");
   // Checked with lookup and not by value, since a read gives empty text for a missing variable
   // and for an empty one alike.
   EXPECT_EQ(gEvalState.globalVars.lookup(internName("$deleteMe::a")), nullptr);
   EXPECT_EQ(gEvalState.globalVars.lookup(internName("$deleteMe::b")), nullptr);
   EXPECT_STREQ(Con::getVariable("$keepMe::a"), "3");
}

// Sets the same name many times with other names, a removal and a long name in between. A set that
// held on to the wrong entry would put its value in another variable.
TEST(ConsoleVariables, ANameSetOverAndOverNamesItsGlobalThroughRemovalsAndOtherNames)
{
   // With and without "$", in any case: one global.
   Con::setFloatVariable("setOften::time", 1.5f);
   Con::setVariable("$setOften::time", "2");
   Con::setVariable("SETOFTEN::Time", "3");
   EXPECT_STREQ(Con::getVariable("$setOften::time"), "3");
   // A different name comes between two sets of the same one, and each must keep its own value.
   Con::setVariable("setOften::other", "4");
   Con::setVariable("setOften::time", "5");
   EXPECT_STREQ(Con::getVariable("$setOften::other"), "4");
   EXPECT_STREQ(Con::getVariable("$setOften::time"), "5");

   // Removed, set again: a new global of the name, the removed entry's reuse not written through.
   EXPECT_TRUE(Con::removeVariable("setOften::time"));
   // A new global made right after the removal may take the freed entry. If the next set still
   // wrote to the old entry, "reused" would read "6" and not "x".
   gEvalState.globalVars.setValue(internName("$setOften::reused"), "x");
   Con::setVariable("setOften::time", "6");
   EXPECT_STREQ(Con::getVariable("$setOften::reused"), "x");
   EXPECT_STREQ(Con::getVariable("$setOften::time"), "6");

   // A name too long to keep goes the whole way.
   const std::string longName = "$setOften::" + std::string(100, 'n');
   Con::setVariable(longName.c_str(), "7");
   Con::setVariable("setOften::time", "8");
   EXPECT_STREQ(Con::getVariable(longName.c_str()), "7");
   EXPECT_STREQ(Con::getVariable("setOften::time"), "8");
   // Clears what the test made from the shared table.
   gEvalState.globalVars.deleteMatching("$setOften::*");
}

// A name with a dot and no "$" is read as an object followed by field names, and the object may be
// given by name or by id.
TEST(ConsoleVariables, DottedNamesReadObjectFields)
{
   FakeObjectSystem sim;
   SimObject* thing = sim.add(100, "thing");
   SimObject* other = sim.add(101, "other");
   sim.get(thing).fields["position"] = "1 2 3";
   sim.get(thing).fields["next"] = "other";
   sim.get(other).fields["label"] = "found";

   EXPECT_STREQ(Con::getVariable("thing.position"), "1 2 3");
   EXPECT_STREQ(Con::getVariable("100.position"), "1 2 3");
   // Each field on the way names the next object: "next" holds "other", and the label of that
   // object is "found".
   EXPECT_STREQ(Con::getVariable("thing.next.label"), "found");
   // The missing field gives no object to go on with, so the whole read ends as empty text.
   EXPECT_STREQ(Con::getVariable("thing.missing.label"), "");
   EXPECT_STREQ(Con::getVariable("nobody.position"), "");

   // With a leading "$" the dot is just part of the variable's name.
   Con::setVariable("$dotted.name", "global");
   EXPECT_STREQ(Con::getVariable("$dotted.name"), "global");
}

TEST(ConsoleVariables, FramesHoldLocalsAndSharedFramesSeeThem)
{
   gEvalState.pushFrame(internName("someFunction"), nullptr);
   Con::setLocalVariable("local", "inside");
   EXPECT_STREQ(Con::getLocalVariable("%local"), "inside");

   // The argument is the index of the frame to share, counted from 0 at the bottom: with one frame
   // on the stack it is 0.
   gEvalState.pushSharedFrame(gEvalState.getStackDepth() - 1);
   EXPECT_STREQ(Con::getLocalVariable("local"), "inside");
   Con::setLocalVariable("fromShared", "yes");
   // Popping the shared frame must leave the variables alone, since they belong to the frame
   // below; "fromShared" is still there.
   gEvalState.popFrame();
   EXPECT_STREQ(Con::getLocalVariable("fromShared"), "yes");

   gEvalState.pushFrame(internName("nested"), nullptr);
   // An ordinary frame has its own variables and doesn't see those of its caller.
   EXPECT_STREQ(Con::getLocalVariable("local"), "");
   gEvalState.popFrame();
   gEvalState.popFrame();
   EXPECT_EQ(gEvalState.getStackDepth(), 0u);
}

// Str::toInt and Str::toFloat give the expected values. The texts stand at the edges of a plain
// integer: nine digits and ten, one more than the largest S32, signs, leading zeros and spaces, a
// lone minus and empty text.
TEST(ConsoleVariables, NumericFormsOfTextsMatchTheLibraryReading)
{
   // Plain integers are read without the library; everything else by it. Both must agree.
   const char* texts[] = { "0",  "7",    "-7",        "123456789", "-123456789", "1234567890", "2147483648",
                           "-0", "0x10", "1e3",       "12abc",     " 5",         "+5",         "-",
                           "",   "3.75", "999999999", "00012",     "1e50",       "-1e50",      "nan" };
   VariableDictionary::Entry* e = gEvalState.globalVars.add(internName("$varParsed"));
   for (const char* text : texts)
   {
      e->setStringValue(text);
      F64 expected = Str::toFloat(text);
      // Narrowed by hand, because C++ leaves the conversion of a double outside the float range
      // undefined. "1e50" is expected as infinity and "-1e50" as negative infinity.
      F32 expectedFloat = expected > F32_MAX ? INFINITY : expected < -F32_MAX ? -INFINITY : F32(expected);
      EXPECT_EQ(e->getIntValue(), Str::toInt(text)) << text;
      // NaN is not equal to itself, so EXPECT_EQ can't be used for it.
      if (std::isnan(expectedFloat))
         EXPECT_TRUE(std::isnan(e->getFloatValue())) << text;
      else
      {
         EXPECT_EQ(e->getFloatValue(), expectedFloat) << text;
         // -0.0 and 0.0 compare equal, so the sign of "-0" needs a check of its own.
         EXPECT_EQ(std::signbit(e->getFloatValue()), std::signbit(expectedFloat)) << text;
      }
      EXPECT_STREQ(e->getStringValue(), text);
   }

   // A text after a number, and a number after a text, read as the last store says.
   e->setStringValue("first text");
   e->setIntValue(3);
   EXPECT_STREQ(e->getStringValue(), "3");
   e->setStringValue("xy");
   EXPECT_STREQ(e->getStringValue(), "xy");
   // "xy" must read as 0. A 3 here would be the integer of the store before it.
   EXPECT_EQ(e->getIntValue(), 0);
   e->setFloatValue(2.5f);
   e->setStringValue("41");
   EXPECT_EQ(e->getIntValue(), 41);
   EXPECT_EQ(e->getFloatValue(), 41.0f);
}

// A frame may be taken again after it was popped, so each round leaves it with 40 variables and 59
// buckets. The next round fails if the names or the larger table were carried over.
TEST(ConsoleVariables, ReusedFramesStartEmptyWithFifteenBuckets)
{
   char name[32];
   for (S32 round = 0; round < 3; round++)
   {
      gEvalState.pushFrame(internName("reused"), nullptr);
      VariableDictionary* frame = gEvalState.stack.last();
      EXPECT_EQ(frame->getCount(), 0u);
      EXPECT_EQ(frame->getBucketCount(), 15u);
      EXPECT_EQ(frame->scopeName, internName("reused"));
      EXPECT_EQ(frame->code, nullptr);
      EXPECT_STREQ(Con::getLocalVariable("growth0"), "");
      // The 31st variable makes the 15 buckets grow, so 40 are enough to leave the first size.
      for (S32 i = 0; i < 40; i++)
      {
         snprintf(name, sizeof(name), "growth%d", i);
         Con::setLocalVariable(name, name);
      }
      EXPECT_EQ(frame->getBucketCount(), 59u);
      EXPECT_STREQ(Con::getLocalVariable("growth39"), "growth39");
      gEvalState.popFrame();
   }
   EXPECT_EQ(gEvalState.getStackDepth(), 0u);
}

// A function frame keeps its locals in cells until something asks by name: then the table holds the
// very same variables, later names reach the cells, and a removed variable leaves its cell empty.
TEST(ConsoleVariables, SlotFramesShowTheSameVariablesByName)
{
   // The test has an evaluation state of its own, so it works on its frames without touching the
   // global stack.
   ScriptEvalState state;
   const StringTableEntry names[] = { internName("%a"), internName("%b"), internName("%c") };
   // The third argument is the number of cells, and names[i] is the name of cell i.
   state.pushFrame(internName("slotFrame"), nullptr, 3, names);
   VariableDictionary* frame = state.stack.last();
   VariableDictionary::Entry* a = frame->addSlot(0);
   a->setIntValue(7);
   // findSlot only looks: a cell with no variable gives null, where addSlot would make one.
   EXPECT_EQ(frame->findSlot(1), nullptr);
   EXPECT_EQ(frame->getCount(), 1u); // by name: the cells are linked into the table
   EXPECT_EQ(frame->lookup(internName("%a")), a);
   EXPECT_EQ(frame->lookup(internName("%b")), nullptr);
   // "%b" is the name of cell 1, so a variable made by name must be in that cell as well.
   frame->setValue(internName("%b"), "made by name");
   ASSERT_NE(frame->findSlot(1), nullptr);
   EXPECT_STREQ(frame->findSlot(1)->getStringValue(), "made by name");
   // addSlot on a filled cell hands back the variable there and does not start a new one.
   EXPECT_EQ(frame->addSlot(0), a);
   // This cell is filled after the table was linked, and must still be found by name. A new
   // variable starts as empty text.
   VariableDictionary::Entry* c = frame->addSlot(2);
   EXPECT_EQ(frame->lookup(internName("%c")), c);
   EXPECT_STREQ(c->getStringValue(), "");
   EXPECT_TRUE(frame->removeVariable(internName("%a")));
   EXPECT_EQ(frame->findSlot(0), nullptr);
   EXPECT_EQ(frame->lookup(internName("%a")), nullptr);
   frame->setValue(internName("%other"), "by name only");
   // "%b", "%c" and "%other" are left, since "%a" was removed.
   EXPECT_EQ(frame->getCount(), 3u);

   // An eval in the frame shares its variables, those of the cells included.
   state.pushSharedFrame(0);
   state.stack.last()->setValue(internName("%c"), "5");
   // "%a" was removed above. Made again by name through the shared frame, it must land in cell 0
   // of the frame that owns the cells.
   state.stack.last()->setValue(internName("%a"), "again");
   state.popFrame();
   EXPECT_EQ(c->getIntValue(), 5);
   ASSERT_NE(frame->findSlot(0), nullptr);
   EXPECT_STREQ(frame->findSlot(0)->getStringValue(), "again");

   // A frame above takes cells of its own; the first one's stay as they are.
   const StringTableEntry innerNames[] = { internName("%x") };
   state.pushFrame(internName("inner"), nullptr, 1, innerNames);
   VariableDictionary* inner = state.stack.last();
   EXPECT_EQ(inner->findSlot(0), nullptr);
   inner->addSlot(0)->setStringValue("inner");
   // Cell 0 of one frame is not cell 0 of another.
   EXPECT_NE(inner->findSlot(0), frame->findSlot(0));
   state.popFrame();
   EXPECT_EQ(c->getIntValue(), 5);
   state.popFrame();

   // A reused frame starts empty, its cells too.
   state.pushFrame(internName("again"), nullptr, 2, names);
   frame = state.stack.last();
   // The values of the frames popped before must not show here, although the cell names are the
   // same.
   EXPECT_EQ(frame->findSlot(0), nullptr);
   EXPECT_EQ(frame->findSlot(1), nullptr);
   frame->addSlot(1)->setStringValue("1");
   state.popFrame();
   state.clearFrames();
}

// Each call nesting level keeps one frame of its own: taken again by its level, empty after either
// end (the short one or the general one, after names were linked), and never handed to the pool.
TEST(ConsoleVariables, LevelFramesAreTakenAgainEmpty)
{
   ScriptEvalState state;
   const StringTableEntry names[] = { internName("%a"), internName("%b") };
   // The last argument is the nesting level whose frame is taken.
   VariableDictionary* level0 = state.pushFrame(internName("first"), nullptr, 2, names, 0);
   level0->addSlot(0)->setIntValue(3);
   // "%named" has no cell, so it goes into the table and links the names. That decides how this
   // frame can end below.
   level0->setValue(internName("%named"), "by name");
   VariableDictionary* level1 = state.pushLevelFrame(1, internName("second"), nullptr, 2, names);
   ASSERT_NE(level1, nullptr);
   EXPECT_NE(level1, level0);
   level1->addSlot(1)->setIntValue(4);
   // popLevelFrame is the short end: it returns true when it has popped the frame. False means the
   // frame is still on the stack and popFrame must follow.
   EXPECT_TRUE(state.popLevelFrame(level1));
   EXPECT_FALSE(state.popLevelFrame(level0)); // its names are in its table: the general end
   state.popFrame();
   EXPECT_EQ(state.getStackDepth(), 0u);

   // Without a level the frame comes from the pool, so it must not be one that a level keeps.
   VariableDictionary* plain = state.pushFrame(internName("plain"), nullptr, 2, names);
   EXPECT_NE(plain, level0);
   EXPECT_NE(plain, level1);
   state.popFrame();

   // Level 0 gets its own frame back although it last ended the general way, and both its cell and
   // "%named" are gone.
   EXPECT_EQ(state.pushLevelFrame(0, internName("again"), nullptr, 2, names), level0);
   EXPECT_EQ(level0->findSlot(0), nullptr);
   EXPECT_EQ(level0->lookup(internName("%named")), nullptr);
   // pushFrame with a level takes the same frame that pushLevelFrame would.
   EXPECT_EQ(state.pushFrame(internName("again1"), nullptr, 2, names, 1), level1);
   EXPECT_EQ(level1->findSlot(1), nullptr);
   EXPECT_EQ(state.stack.last(), level1);
   state.popFrame();
   state.popFrame();

   // A level's frame whose cells came from the next block ends the general way (the block in use goes
   // back to the one below); taken again within a block, it ends the short way again.
   Vector<StringTableEntry> fillNames;
   // The 4095 cells leave too little room in the block for the two of the next frame, which pushes
   // that frame into the next block.
   for (U32 i = 0; i < 4095; i++)
      fillNames.push_back(internName("%fill"));
   state.pushFrame(internName("fill"), nullptr, fillNames.size(), fillNames.address());
   VariableDictionary::Entry* filler = state.stack.last()->addSlot(4094);
   // A mark in the last cell of the lower frame, read again after frames above it have come and
   // gone.
   filler->setStringValue("below");
   VariableDictionary* moved = state.pushLevelFrame(0, internName("moved"), nullptr, 2, names);
   ASSERT_EQ(moved, level0);
   moved->addSlot(0)->setIntValue(5);
   EXPECT_FALSE(state.popLevelFrame(moved));
   state.popFrame();
   // Its one cell is taken after the return to the lower block. Writing to it must not reach the
   // mark in cell 4094.
   VariableDictionary* plainAbove = state.pushFrame(internName("above"), nullptr, 1, names);
   EXPECT_EQ(plainAbove->findSlot(0), nullptr);
   plainAbove->addSlot(0)->setIntValue(6);
   state.popFrame();
   EXPECT_STREQ(state.stack.last()->findSlot(4094)->getStringValue(), "below");
   state.popFrame();
   EXPECT_EQ(state.pushLevelFrame(0, internName("back"), nullptr, 2, names), level0);
   // No block change and no linked names this time, so the short end works again.
   EXPECT_TRUE(state.popLevelFrame(level0));
   EXPECT_EQ(state.getStackDepth(), 0u);
   state.clearFrames();
}

// Frames deeper than a block of cells go on in the next block; going back keeps every variable.
TEST(ConsoleVariables, CellsOfDeepFramesStayInPlace)
{
   ScriptEvalState state;
   const StringTableEntry names[] = { internName("%n"), internName("%big") };
   constexpr U32 Depth = 3000; // more cells than one block holds
   // The addresses are kept to show on the way back that no variable was moved when further blocks
   // came into use; 3000 frames of 2 cells need 6000.
   Vector<VariableDictionary::Entry*> cells;
   for (U32 i = 0; i < Depth; i++)
   {
      state.pushFrame(internName("deep"), nullptr, 2, names);
      VariableDictionary::Entry* cell = state.stack.last()->addSlot(0);
      cell->setIntValue(S32(i));
      cells.push_back(cell);
   }
   // A frame wider than a block gets a block of its own.
   Vector<StringTableEntry> wideNames;
   for (U32 i = 0; i < 5000; i++)
      wideNames.push_back(internName(i % 2 ? "%odd" : "%even"));
   state.pushFrame(internName("wide"), nullptr, 5000, wideNames.address());
   // The highest cell of the wide frame shows that all 5000 have room.
   state.stack.last()->addSlot(4999)->setStringValue("last");
   EXPECT_STREQ(state.stack.last()->findSlot(4999)->getStringValue(), "last");
   state.popFrame();
   // The condition tests i before lowering it, so the loop runs from 2999 to 0 with an unsigned
   // index, and each pass checks the top frame and then pops it.
   for (U32 i = Depth; i-- > 0;)
   {
      ASSERT_EQ(state.stack.last()->findSlot(0), cells[i]);
      EXPECT_EQ(cells[i]->getIntValue(), S32(i));
      // Cell 1 was not filled in any of these frames, so it must still be empty after the blocks
      // above were used and left.
      EXPECT_EQ(state.stack.last()->findSlot(1), nullptr);
      state.popFrame();
   }
   state.clearFrames();
}
