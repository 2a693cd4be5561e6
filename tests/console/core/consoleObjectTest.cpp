// The class registry: creation by name and by network id, fields and groups, id widths, validators.
#include <gtest/gtest.h>

#include <string>

#include "console/core/consoleObject.h"
#include "console/core/namespace.h"
#include "console/consoleTestSupport.h"
#include "core/bitStream.h"

namespace
{
   // A validator stores the index of the field it is declared with, so each field needs one of its
   // own. They are globals because the class record keeps using them after declareFields has
   // returned.
   FRangeValidator gClampValidator(0.0f, 20.0f);
   // Divides by 32 before it checks the range: 64 is stored as 2, and 3200 gives 100, which is
   // held to 10.
   IRangeValidatorScaled gScaledValidator(32, 0, 10);
   // Both flags start as the opposite of what the test expects, so it can pass only if
   // declareFields has run and stored the results.
   bool gRemovedMissing = true;
   bool gRemovedTemp = false;

   // Set function for a protected field: returning false refuses the value. It looks at the first
   // character alone, so data must not be null; an empty string is accepted.
   bool refuseNegative(ConsoleObject*, const char* data)
   {
      return data[0] != '-';
   }
}

class RegTestBase : public ConsoleObject
{
   typedef ConsoleObject Parent;

public:
   S32 count = 0;
   F32 speed = 0.0f;
   F32 clamped = 0.0f;
   S32 scaled = 0;
   S32 guarded = 0;
   S32 temp = 0;

   DECLARE_CONOBJECT(RegTestBase);

   // The order here fixes the indexes the tests check: group start 0, count 1, speed 2, group end
   // 3, oldThing 4, clamped 5, scaled 6, guarded 7. Add new fields after these or adjust the
   // tests.
   static void declareFields()
   {
      addGroup("Sun Orbit", "Where the sun goes.");
      addField("count", TypeS32, Offset(count, RegTestBase));
      addField("speed", TypeF32, Offset(speed, RegTestBase), "Speed doc.");
      endGroup("Sun Orbit");
      addDeprecatedField("oldThing");
      addFieldWithValidator("clamped", TypeF32, Offset(clamped, RegTestBase), &gClampValidator);
      addFieldWithValidator("scaled", TypeS32, Offset(scaled, RegTestBase), &gScaledValidator);
      addProtectedField("guarded", TypeS32, Offset(guarded, RegTestBase), refuseNegative, nullptr);
      addField("temp", TypeS32, Offset(temp, RegTestBase));
      // Removal ignores case. As temp is the last field, taking it out shifts no other index.
      gRemovedTemp = removeField("TEMP");
      gRemovedMissing = removeField("neverDeclared");
   }
};
IMPLEMENT_CONOBJECT(RegTestBase);

class RegTestChild : public RegTestBase
{
   typedef RegTestBase Parent;

public:
   S32 childOnly = 0;
   DECLARE_CONOBJECT(RegTestChild);

   static void declareFields()
   {
      // Brings the inherited fields into this class's own list, ahead of childOnly, so they keep
      // the indexes they have in RegTestBase. That matters for the validators, which are shared by
      // both classes and hold one index each.
      Parent::declareFields();
      addField("childOnly", TypeS32, Offset(childOnly, RegTestChild));
   }
};
IMPLEMENT_CONOBJECT(RegTestChild);

// Declares no fields at all, to show that such a class has an empty list and that look-ups in it
// find nothing.
class RegTestEmpty : public ConsoleObject
{
   typedef ConsoleObject Parent;

public:
   DECLARE_CONOBJECT(RegTestEmpty);
};
IMPLEMENT_CONOBJECT(RegTestEmpty);

// Network classes of a group that only these tests use, so that the counts are known.
constexpr U32 TestGroup = AbstractClassRep::NetClassGroupReserved;

// Defines an empty class and registers it under the given network type. The group is passed as a
// bit mask, so the class gets an id in TestGroup and none in group 0.
#define REG_TEST_NET_CLASS(className, classType)                                                      \
   class className : public ConsoleObject                                                             \
   {                                                                                                  \
      typedef ConsoleObject Parent;                                                                   \
                                                                                                      \
   public:                                                                                            \
      DECLARE_CONOBJECT(className);                                                                   \
   };                                                                                                 \
   KAVREL_IMPLEMENT_CLASS(className, BIT(TestGroup), classType, 0)

#define REG_TEST_EVENT(name) REG_TEST_NET_CLASS(name, AbstractClassRep::NetClassTypeEvent)
#define REG_TEST_OBJECT(name) REG_TEST_NET_CLASS(name, AbstractClassRep::NetClassTypeObject)

// Fourteen events, declared out of name order.
REG_TEST_EVENT(EvN);
REG_TEST_EVENT(EvB);
REG_TEST_EVENT(EvM);
REG_TEST_EVENT(EvA);
REG_TEST_EVENT(EvC);
REG_TEST_EVENT(EvL);
REG_TEST_EVENT(EvD);
REG_TEST_EVENT(EvK);
REG_TEST_EVENT(EvE);
REG_TEST_EVENT(EvJ);
REG_TEST_EVENT(EvF);
REG_TEST_EVENT(EvI);
REG_TEST_EVENT(EvG);
REG_TEST_EVENT(EvH);

// Sixteen ghosted objects.
REG_TEST_OBJECT(Obj00);
REG_TEST_OBJECT(Obj01);
REG_TEST_OBJECT(Obj02);
REG_TEST_OBJECT(Obj03);
REG_TEST_OBJECT(Obj04);
REG_TEST_OBJECT(Obj05);
REG_TEST_OBJECT(Obj06);
REG_TEST_OBJECT(Obj07);
REG_TEST_OBJECT(Obj08);
REG_TEST_OBJECT(Obj09);
REG_TEST_OBJECT(Obj10);
REG_TEST_OBJECT(Obj11);
REG_TEST_OBJECT(Obj12);
REG_TEST_OBJECT(Obj13);
REG_TEST_OBJECT(Obj14);
// The sixteenth object brings the count to a power of two, the point where the id width steps up
// to 5 bits although ids 0 to 15 would fit in 4.
REG_TEST_OBJECT(Obj15);

// One datablock.
REG_TEST_NET_CLASS(OnlyDataBlock, AbstractClassRep::NetClassTypeDataBlock);

namespace
{
   // Interns the name first, since findField takes a string table entry. The result is null when
   // the class has no such field.
   const AbstractClassRep::Field* field(AbstractClassRep* rep, const char* name)
   {
      return rep->findField(gStringTable->insert(name));
   }
}

TEST(ConsoleClasses, CreationByNameIsCaseSensitive)
{
   ConsoleObject* object = ConsoleObject::create("RegTestChild");
   ASSERT_NE(object, nullptr);
   EXPECT_STREQ(object->getClassName(), "RegTestChild");
   // The cast checks the real type of the object, which the name alone would not prove.
   EXPECT_NE(dynamic_cast<RegTestChild*>(object), nullptr);
   // What create returns belongs to the caller.
   delete object;
   EXPECT_EQ(ConsoleObject::create("regtestchild"), nullptr);
   EXPECT_EQ(ConsoleObject::create("NoSuchClass"), nullptr);
}

TEST(ConsoleClasses, RecordsGetNamespacesLinkedToTheirParents)
{
   AbstractClassRep* child = AbstractClassRep::findClassRep("RegTestChild");
   AbstractClassRep* base = AbstractClassRep::findClassRep("RegTestBase");
   ASSERT_TRUE(child && base);
   EXPECT_EQ(child->getParentClass(), base);
   // RegTestBase derives from ConsoleObject in C++, but the chain of class records ends here with
   // null.
   EXPECT_EQ(base->getParentClass(), nullptr);
   ASSERT_NE(child->getNameSpace(), nullptr);
   EXPECT_STREQ(child->getNameSpace()->mName, "RegTestChild");
   EXPECT_EQ(child->getNameSpace()->mParent, base->getNameSpace());
   EXPECT_EQ(child->getNameSpace()->mClassRep, child);
   // isClass holds upwards only: a child counts as its base, but not the other way round.
   EXPECT_TRUE(child->isClass(base));
   EXPECT_FALSE(base->isClass(child));
   EXPECT_EQ(child->getClassType(), AbstractClassRep::NetClassTypeNone);
   // A class without a network type has no id in the group, which is reported as -1.
   EXPECT_EQ(child->getClassId(0), -1);
}

TEST(ConsoleClasses, FieldsAreDeclaredInOrderWithGroupMarkers)
{
   AbstractClassRep* base = AbstractClassRep::findClassRep("RegTestBase");
   const AbstractClassRep::FieldList& fields = base->getFieldList();
   // Nine entries are declared and temp is removed again, which leaves eight. Group markers and
   // the deprecated field count as entries.
   ASSERT_EQ(fields.size(), 8u);
   // The marker's field name has the space turned into an underscore and a suffix added, while
   // pGroupname keeps the name as it was written.
   EXPECT_STREQ(fields[0].pFieldname, "Sun_Orbit_begingroup");
   EXPECT_STREQ(fields[0].pGroupname, "Sun Orbit");
   EXPECT_STREQ(fields[0].pFieldDocs, "Where the sun goes.");
   EXPECT_EQ(fields[0].type, AbstractClassRep::StartGroupFieldType);
   EXPECT_STREQ(fields[1].pFieldname, "count");
   EXPECT_EQ(fields[1].elementCount, 1);
   EXPECT_STREQ(fields[2].pFieldDocs, "Speed doc.");
   EXPECT_STREQ(fields[3].pFieldname, "Sun_Orbit_endgroup");
   EXPECT_EQ(fields[3].type, AbstractClassRep::EndGroupFieldType);
   EXPECT_EQ(fields[3].pFieldDocs, nullptr);
   EXPECT_EQ(fields[4].type, AbstractClassRep::DeprecatedFieldType);
   EXPECT_EQ(gClampValidator.fieldIndex, 5);
   EXPECT_EQ(gScaledValidator.fieldIndex, 6);
   EXPECT_TRUE(gRemovedTemp);
   EXPECT_FALSE(gRemovedMissing);

   RegTestBase probe;
   // Asked for in capitals on purpose: field look-ups ignore case, unlike creation by class name.
   const AbstractClassRep::Field* count = field(base, "COUNT");
   ASSERT_NE(count, nullptr);
   EXPECT_EQ(count->type, TypeS32);
   const U32 countOffset = Offset(count, RegTestBase);
   EXPECT_EQ(count->offset, countOffset);
   // Measures the distance on a real object as well, so that the recorded offset isn't checked
   // against the Offset macro alone.
   EXPECT_EQ(count->offset, U32(reinterpret_cast<U8*>(&probe.count) - reinterpret_cast<U8*>(&probe)));
   EXPECT_EQ(field(base, "temp"), nullptr);

   const AbstractClassRep::Field* guarded = field(base, "guarded");
   ASSERT_NE(guarded, nullptr);
   // A protected field hands the text to its set function, here refuseNegative, which never looks
   // at the object; null will do for it.
   EXPECT_FALSE(guarded->setDataFn(nullptr, "-1"));
   EXPECT_TRUE(guarded->setDataFn(nullptr, "1"));
   // The field was declared with a null get function. The record holds a default in its place that
   // returns the text it is given.
   EXPECT_STREQ(guarded->getDataFn(nullptr, "text"), "text");

   AbstractClassRep* child = AbstractClassRep::findClassRep("RegTestChild");
   // The eight entries of RegTestBase and childOnly.
   EXPECT_EQ(child->getFieldList().size(), 9u);
   EXPECT_NE(field(child, "childOnly"), nullptr);
   EXPECT_NE(field(child, "speed"), nullptr);

   AbstractClassRep* empty = AbstractClassRep::findClassRep("RegTestEmpty");
   EXPECT_EQ(empty->getFieldList().size(), 0u);
   EXPECT_EQ(field(empty, "count"), nullptr);
}

// Look-ups by name keep their last answers: asked again in any order, with names no list holds in
// between (sharing their ways), every class still gives each of its own fields and nothing else.
TEST(ConsoleClasses, FieldLookUpsAnswerAlikeWhenAskedAgain)
{
   AbstractClassRep* reps[] = { AbstractClassRep::findClassRep("RegTestBase"),
                                AbstractClassRep::findClassRep("RegTestChild") };
   for (U32 round = 0; round < 3; round++)
      for (AbstractClassRep* rep : reps)
      {
         ASSERT_NE(rep, nullptr);
         const AbstractClassRep::FieldList& fields = rep->getFieldList();
         for (U32 i = 0; i < fields.size(); i++)
         {
            // The middle round runs backwards: with 8 fields, i = 0 asks for index 7. The first
            // and last rounds run forwards, so the same questions return in a different order.
            const U32 at = round == 1 ? fields.size() - 1 - i : i;
            // The name changes with every round and index, so a miss is seldom a repeat; only the
            // two classes are asked for the same one.
            const std::string unknown = "noSuchField" + std::to_string(round) + "_" + std::to_string(i);
            EXPECT_EQ(field(rep, unknown.c_str()), nullptr);
            // Compares addresses, not names. Both classes have a "count", for instance, and each
            // must answer with the entry in its own list.
            EXPECT_EQ(rep->findField(fields[at].pFieldname), &fields[at]) << fields[at].pFieldname;
         }
      }
}

TEST(ConsoleClasses, NetworkClassesAreNumberedByNameWithTheirBitWidth)
{
   using Rep = AbstractClassRep;
   // The width is that of the count itself, not of the highest id: 14 takes 4 bits, 16 takes 5,
   // and a single class still takes 1.
   EXPECT_EQ(Rep::getNetClassCount(TestGroup, Rep::NetClassTypeEvent), 14u);
   EXPECT_EQ(Rep::getNetClassBitSize(TestGroup, Rep::NetClassTypeEvent), 4u);
   EXPECT_EQ(Rep::getNetClassCount(TestGroup, Rep::NetClassTypeObject), 16u);
   EXPECT_EQ(Rep::getNetClassBitSize(TestGroup, Rep::NetClassTypeObject), 5u);
   EXPECT_EQ(Rep::getNetClassCount(TestGroup, Rep::NetClassTypeDataBlock), 1u);
   EXPECT_EQ(Rep::getNetClassBitSize(TestGroup, Rep::NetClassTypeDataBlock), 1u);

   // Ids follow the alphabet and not the order of declaration: EvN is declared first but gets 13,
   // and EvA, declared fourth, gets 0.
   const char* names = "ABCDEFGHIJKLMN";
   for (U32 i = 0; i < 14; i++)
   {
      std::string name = std::string("Ev") + names[i];
      AbstractClassRep* rep = Rep::findClassRep(name.c_str());
      ASSERT_NE(rep, nullptr);
      EXPECT_EQ(rep->getClassId(TestGroup), S32(i)) << name;
      EXPECT_EQ(rep->getClassId(0), -1);
      EXPECT_EQ(Rep::findClassById(TestGroup, Rep::NetClassTypeEvent, i), rep);
   }

   // The two-digit names sort in number order, so id 15 is Obj15.
   ConsoleObject* made = ConsoleObject::createByClassId(TestGroup, Rep::NetClassTypeObject, 15);
   ASSERT_NE(made, nullptr);
   EXPECT_STREQ(made->getClassName(), "Obj15");
   delete made;
   // 16 still fits in the 5 bits of an object id, so a stream could deliver it; it must give null
   // rather than read past the table.
   EXPECT_EQ(ConsoleObject::createByClassId(TestGroup, Rep::NetClassTypeObject, 16), nullptr);
   EXPECT_EQ(ConsoleObject::createByClassId(TestGroup, Rep::NetClassTypeEvent, 14), nullptr);
}

TEST(ConsoleClasses, TheBitStreamSizesClassIdsByTheRegistry)
{
   U8 buffer[16] = {};
   BitStream stream(buffer, sizeof(buffer));
   // An event id takes 4 bits and a datablock id 1, which puts the position at 5. 13 is the
   // highest event id.
   stream.writeClassId(13, AbstractClassRep::NetClassTypeEvent, TestGroup);
   stream.writeClassId(0, AbstractClassRep::NetClassTypeDataBlock, TestGroup);
   EXPECT_EQ(stream.getCurPos(), 5);
   EXPECT_TRUE(stream.isValid());

   stream.setCurPos(0);
   // The ids must be read in the order they were written and with the same types, because the
   // width comes from the registry and isn't in the stream.
   EXPECT_EQ(stream.readClassId(AbstractClassRep::NetClassTypeEvent, TestGroup), 13);
   EXPECT_EQ(stream.readClassId(AbstractClassRep::NetClassTypeDataBlock, TestGroup), 0);

   // 15 fits in 4 bits but names no event class.
   U8 bad[4] = { 0x0f, 0, 0, 0 };
   BitStream badStream(bad, sizeof(bad));
   EXPECT_EQ(badStream.readClassId(AbstractClassRep::NetClassTypeEvent, TestGroup), -1);
}

TEST(ConsoleClasses, ValidatorsCorrectStoredValuesAndWarn)
{
   // The warning takes the object's class, name and id from the current object system, so the fake
   // one must be in place before a validator runs.
   FakeObjectSystem sim;
   SimObject* object = sim.add(9, "validated");
   sim.get(object).className = "RegTestBase";

   F32 value = 25.0f;
   CapturedOutput out;
   // The validator corrects the value through the pointer, which must point to the type it
   // handles: F32 for this one, S32 for the scaled one.
   gClampValidator.validateType(object, &value);
   EXPECT_EQ(value, 20.0f);
   ASSERT_EQ(out.lines().size(), 1u);
   EXPECT_EQ(out.lines()[0].text, "RegTestBase - validated(9) - invalid value for clamped: Must be between 0 and 20");
   EXPECT_EQ(out.lines()[0].level, U32(Con::Warning));
   value = -1.0f;
   gClampValidator.validateType(object, &value);
   EXPECT_EQ(value, 0.0f);
   value = 5.0f;
   // Drops the warnings so far, so that the empty output below speaks for the value in range
   // alone.
   out.clear();
   gClampValidator.validateType(object, &value);
   EXPECT_EQ(value, 5.0f);
   EXPECT_TRUE(out.lines().empty());

   // 64 / 32 = 2 lies within 0 to 10, so the value is scaled without a warning.
   S32 scaled = 64;
   gScaledValidator.validateType(object, &scaled);
   EXPECT_EQ(scaled, 2);
   EXPECT_TRUE(out.lines().empty());
   scaled = 32 * 100;
   // With its name emptied the object has a null name in the fake system, and the warning says
   // "unnamed" instead.
   sim.get(object).name.clear();
   gScaledValidator.validateType(object, &scaled);
   EXPECT_EQ(scaled, 10);
   EXPECT_TRUE(out.contains("RegTestBase - unnamed(9) - invalid value for scaled: Scaled value must be between 0 and 10"))
      << out.all();
}
