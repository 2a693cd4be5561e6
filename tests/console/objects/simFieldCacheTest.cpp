// Field reads and writes without an index, kept per object and field name: every answer must be the
// one the object's own path gives, whatever changed since the last read of the same object and field.
#include <gtest/gtest.h>

#include <string>

#include "console/core/consoleTypes.h"
#include "console/objects/simFieldCache.h"
#include "console/objects/simTestSupport.h"
#include "console/script/codeBlock.h"

/// A registered field whose get hook answers differently at every read and whose set hook refuses
/// negative values.
class SimFieldHookTestObject : public SimObject
{
   typedef SimObject Parent;

public:
   S32 hooked = 0;
   S32 reads = 0;
   S32 sets = 0;

   DECLARE_CONOBJECT(SimFieldHookTestObject);

   static bool setHooked(ConsoleObject* object, const char* data)
   {
      static_cast<SimFieldHookTestObject*>(object)->sets++;
      return Str::toInt(data) >= 0;
   }

   static const char* getHooked(ConsoleObject* object, const char* data)
   {
      static char text[64];
      SimFieldHookTestObject* self = static_cast<SimFieldHookTestObject*>(object);
      snprintf(text, sizeof(text), "%s#%d", data, self->reads++);
      return text;
   }

   static void declareFields()
   {
      Parent::declareFields();
      addProtectedField("hooked", TypeS32, Offset(hooked, SimFieldHookTestObject), &setHooked, &getHooked);
   }
};
IMPLEMENT_CONOBJECT(SimFieldHookTestObject);

namespace simFieldCacheTest
{
   class SimFieldCacheTest : public SimTest
   {
   protected:
      void SetUp() override
      {
         SimTest::SetUp();
         CodeBlock::installScriptEngine();
         // One site for each kind of read and one for writes: every test goes through the same ones.
         Con::evaluate("function fcText(%o, %f) { return %f $= \"hooked\" ? %o.hooked : %o.f; }"
                       "function fcInt(%o) { return %o.f | 0; }"
                       "function fcArg(%o) { return fcShow(%o.f); }"
                       "function fcShow(%v) { return \"[\" @ %v @ \"]\"; }"
                       "function fcWrite(%o, %f, %v) { if (%f $= \"hooked\") %o.hooked = %v; else %o.f = %v; }"
                       "function fcWriteInt(%o, %f, %v) { if (%f $= \"hooked\") %o.hooked = %v | 0; else %o.f = %v | 0; }"
                       // The id as an integer in a local, as a script that had it from another has it;
                       // each access starts a line, where a breakpoint may be set.
                       "\nfunction fcCellText(%id) { %o = %id | 0;\n return %o.f; }"
                       "\nfunction fcCellFloat(%id) { %o = %id | 0;\n return %o.f + 0.5; }"
                       "\nfunction fcCellInt(%id) { %o = %id | 0;\n return %o.f | 0; }"
                       "\nfunction fcCellArg(%id) { %o = %id | 0;\n return fcShow(%o.f); }"
                       "\nfunction fcCellWrite(%id, %v) { %o = %id | 0;\n %o.f = %v | 0; }",
                       false, "test/fieldCache.cs");
      }

      void TearDown() override
      {
         CodeBlock::removeScriptEngine();
         SimTest::TearDown();
      }

      static std::string runOn(const char* function, SimObject* object)
      {
         return Con::executef(function, idText(object).c_str());
      }
      static std::string read(SimObject* object, const char* field = "f")
      {
         return Con::executef("fcText", idText(object).c_str(), field);
      }
      static std::string read(SimObjectId id) { return Con::executef("fcText", std::to_string(id).c_str(), "f"); }
      static void write(SimObject* object, const char* value, const char* field = "f")
      {
         Con::executef("fcWrite", idText(object).c_str(), field, value);
      }
      /// The four reads through an id in a local, joined by "|".
      static std::string readCell(SimObjectId id)
      {
         // One at a time: each result lives in scratch the next call reuses.
         const std::string text = std::to_string(id);
         std::string line = Con::executef("fcCellText", text.c_str());
         for (const char* function : { "fcCellFloat", "fcCellInt", "fcCellArg" })
            line = line + "|" + Con::executef(function, text.c_str());
         return line;
      }
      static void writeCell(SimObjectId id, const char* value)
      {
         Con::executef("fcCellWrite", std::to_string(id).c_str(), value);
      }
      /// The value written as the integer it reads as.
      static void writeInt(SimObject* object, const char* value, const char* field = "f")
      {
         Con::executef("fcWriteInt", idText(object).c_str(), field, value);
      }
   };
}
using simFieldCacheTest::SimFieldCacheTest;

TEST_F(SimFieldCacheTest, DynamicFieldsChangedBehindTheScriptsBackAreSeen)
{
   SimObject* object = make<SimObject>();
   EXPECT_EQ(read(object), "");
   write(object, "1027");
   EXPECT_EQ(read(object), "1027");
   EXPECT_EQ(runOn("fcInt", object), "1027");
   EXPECT_EQ(runOn("fcArg", object), "[1027]");

   // Changed, removed and added again from C++, through the dictionary itself and by a copy.
   object->getFieldDictionary()->setFieldValue(ste("f"), "007");
   EXPECT_EQ(read(object), "007");
   EXPECT_EQ(runOn("fcInt", object), "7");
   EXPECT_EQ(runOn("fcArg", object), "[007]");
   object->setDataField(ste("f"), nullptr, "");
   EXPECT_EQ(read(object), "");
   object->setDataField(ste("f"), nullptr, "again");
   EXPECT_EQ(read(object), "again");
   SimObject* source = make<SimObject>();
   source->setDataField(ste("f"), nullptr, "copied");
   object->copyFieldsFrom(source);
   EXPECT_EQ(read(object), "copied");
   EXPECT_EQ(read(source), "copied");

   // The field flags gate reads and writes whenever they change.
   object->setModDynamicFields(false);
   EXPECT_EQ(read(object), "");
   write(object, "ignored");
   object->setModDynamicFields(true);
   EXPECT_EQ(read(object), "copied");
   write(object, "");
   EXPECT_EQ(object->getFieldDictionary()->getFieldCount(), 0u);
}

TEST_F(SimFieldCacheTest, AnIdTakenByANewObjectReadsTheNewObject)
{
   SimObject* first = make<SimObject>();
   first->setDataField(ste("f"), nullptr, "first");
   const SimObjectId id = first->getId();
   EXPECT_EQ(read(id), "first");
   first->deleteObject();
   EXPECT_EQ(read(id), "");

   SimObject* second = new SimObject;
   ASSERT_TRUE(second->registerObjectWithId(id));
   Sim::getRootGroup()->addObject(second);
   EXPECT_EQ(read(id), "");
   second->setDataField(ste("f"), nullptr, "second");
   EXPECT_EQ(read(id), "second");

   // An object outside the id table is never kept: it may go without the tables changing.
   SimObject loose;
   ConsoleObjectSystem* objects = Con::getObjectSystem();
   objects->setDataField(&loose, ste("f"), nullptr, "loose");
   EXPECT_STREQ(objects->getDataField(&loose, ste("f"), nullptr), "loose");
   objects->setDataField(&loose, ste("f"), nullptr, "changed");
   EXPECT_STREQ(objects->readDataField(&loose, ste("f"), nullptr).text, "changed");
}

TEST_F(SimFieldCacheTest, RegisteredFieldsRunTheirTypesAndHooksAtEveryAccess)
{
   SimFieldHookTestObject* object = make<SimFieldHookTestObject>();
   EXPECT_EQ(read(object, "hooked"), "0#0");
   EXPECT_EQ(read(object, "hooked"), "0#1");
   write(object, "12", "hooked");
   write(object, "-3", "hooked"); // refused by the set hook
   EXPECT_EQ(object->sets, 2);
   EXPECT_EQ(read(object, "hooked"), "12#2");

   // Without static fields the name is a dynamic field like any other, and back.
   object->setModStaticFields(false);
   EXPECT_EQ(read(object, "hooked"), "");
   write(object, "dynamic", "hooked");
   EXPECT_EQ(read(object, "hooked"), "dynamic");
   object->setModStaticFields(true);
   EXPECT_EQ(read(object, "hooked"), "12#3");
   EXPECT_STREQ(object->getFieldDictionary()->getFieldValue(ste("hooked")), "dynamic");
}

TEST_F(SimFieldCacheTest, IntegersWrittenFromScriptsTakeEachFieldsOwnPath)
{
   SimFieldHookTestObject* object = make<SimFieldHookTestObject>();
   writeInt(object, "12", "hooked");
   writeInt(object, "-3", "hooked"); // refused by the set hook
   EXPECT_EQ(object->sets, 2);
   EXPECT_EQ(read(object, "hooked"), "12#0");

   // A dynamic field added by an integer, then written over a text longer than the entry holds.
   writeInt(object, "-2147483648");
   EXPECT_EQ(read(object), "-2147483648");
   EXPECT_EQ(runOn("fcInt", object), "-2147483648");
   object->setDataField(ste("f"), nullptr, "a text longer than any integer's, kept apart");
   writeInt(object, "1027");
   EXPECT_EQ(read(object), "1027");
   EXPECT_EQ(runOn("fcArg", object), "[1027]");
   EXPECT_STREQ(object->getFieldDictionary()->getFieldValue(ste("f")), "1027");
   writeInt(object, "-1");
   EXPECT_EQ(runOn("fcInt", object), "-1");

   // The field flags gate integer writes too.
   object->setModDynamicFields(false);
   writeInt(object, "5");
   object->setModDynamicFields(true);
   EXPECT_EQ(read(object), "-1");
}

TEST_F(SimFieldCacheTest, FieldCellsKeptByScriptSitesFollowEveryChange)
{
   SimObject* object = make<SimObject>();
   const SimObjectId id = object->getId();
   EXPECT_EQ(readCell(id), "|0.5|0|[]");
   writeCell(id, "12");
   EXPECT_EQ(readCell(id), "12|12.5|12|[12]");
   CodeBlock* block = CodeBlock::find(ste("test/fieldCache.cs"));
   ASSERT_NE(block, nullptr);
   const U32 sites = block->fieldSites.size();
   EXPECT_EQ(sites, 5u); // the five steps above keep the field's cell

   // An integer written by a site has its text made for every other reader.
   writeCell(id, "1027");
   EXPECT_STREQ(object->getFieldDictionary()->getFieldValue(ste("f")), "1027");
   writeCell(id, "-5");
   EXPECT_STREQ(object->getDataField(ste("f"), nullptr), "-5");
   EXPECT_EQ(readCell(id), "-5|-4.5|-5|[-5]");
   writeCell(id, "77");
   EXPECT_STREQ(Con::executef(object, "getDynamicField", "0"), "f\t77");
   writeCell(id, "78");
   SimObject* copy = make<SimObject>();
   copy->copyFieldsFrom(object);
   EXPECT_STREQ(copy->getDataField(ste("f"), nullptr), "78");
   EXPECT_EQ(readCell(copy->getId()), "78|78.5|78|[78]");

   // Changed, removed and added again from C++; locked; a long text and an integer over it.
   object->getFieldDictionary()->setFieldValue(ste("f"), "007");
   EXPECT_EQ(readCell(id), "007|7.5|7|[007]");
   object->setDataField(ste("f"), nullptr, "");
   EXPECT_EQ(readCell(id), "|0.5|0|[]");
   object->setDataField(ste("f"), nullptr, "3");
   EXPECT_EQ(readCell(id), "3|3.5|3|[3]");
   object->setModDynamicFields(false);
   EXPECT_EQ(readCell(id), "|0.5|0|[]");
   writeCell(id, "9");
   object->setModDynamicFields(true);
   EXPECT_EQ(readCell(id), "3|3.5|3|[3]");
   object->setDataField(ste("f"), nullptr, "a text longer than any integer's, kept apart");
   EXPECT_EQ(readCell(id), "a text longer than any integer's, kept apart|0.5|0|[a text longer than any integer's, kept apart]");
   writeCell(id, "2147483647");
   EXPECT_STREQ(object->getDataField(ste("f"), nullptr), "2147483647");
   writeCell(id, "-2147483648");
   EXPECT_EQ(std::string(Con::executef("fcCellText", std::to_string(id).c_str())), "-2147483648");

   // The object deleted, and its id taken by a new object.
   writeCell(id, "6");
   object->deleteObject();
   EXPECT_EQ(readCell(id), "|0.5|0|[]");
   writeCell(id, "7"); // no object: nothing written
   SimObject* second = new SimObject;
   ASSERT_TRUE(second->registerObjectWithId(id));
   Sim::getRootGroup()->addObject(second);
   EXPECT_EQ(readCell(id), "|0.5|0|[]");
   second->setDataField(ste("f"), nullptr, "4");
   EXPECT_EQ(readCell(id), "4|4.5|4|[4]");

   // The same sites meet more objects in turn than they keep, while one's value changes in place.
   SimObject* many[6];
   for (U32 k = 0; k < 6; k++)
   {
      many[k] = make<SimObject>();
      writeCell(many[k]->getId(), std::to_string(100 + k).c_str());
   }
   for (U32 round = 0; round < 3; round++)
   {
      if (round == 2)
         many[4]->getFieldDictionary()->setFieldValue(ste("f"), "40");
      for (U32 k = 0; k < 6; k++)
      {
         const U32 value = round == 2 && k == 4 ? 40 : 100 + k;
         const std::string text = std::to_string(value);
         EXPECT_EQ(readCell(many[k]->getId()), text + "|" + text + ".5|" + text + "|[" + text + "]") << k;
      }
   }

   // A site whose first instruction has a breakpoint keeps nothing; cleared, it is numbered again.
   block->setAllBreaks();
   writeCell(id, "5");
   EXPECT_EQ(readCell(id), "5|5.5|5|[5]");
   EXPECT_EQ(block->fieldSites.size(), sites);
   block->clearAllBreaks();
   writeCell(id, "8");
   EXPECT_EQ(readCell(id), "8|8.5|8|[8]");
   EXPECT_GT(block->fieldSites.size(), sites);
   EXPECT_STREQ(second->getDataField(ste("f"), nullptr), "8");
}
