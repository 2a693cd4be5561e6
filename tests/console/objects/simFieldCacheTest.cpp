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
                       "function fcWriteInt(%o, %f, %v) { if (%f $= \"hooked\") %o.hooked = %v | 0; else %o.f = %v | 0; }",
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
