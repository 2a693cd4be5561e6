// Script objects: method chains built from "class", "superClass" and the name, and class libraries.
#include <gtest/gtest.h>

#include "console/consoleTestSupport.h"
#include "console/core/namespace.h"
#include "console/objects/scriptObject.h"
#include "console/objects/simTestSupport.h"

namespace
{
   // Checks the chain of namespaces in which a script object's methods are looked up, running from
   // its name through "class" and "superClass" to the C++ class. Most cases create objects with
   // makeScripted, then inspect the links with parentOf or call native functions planted in a
   // namespace. Links live in the global namespaces and not in the objects, so the cases use names
   // of their own to keep apart. The later cases cover callbacks, dynamic fields, class libraries
   // and creation by class name. The log returned here is shared by the two callback functions and
   // the case that reads it.
   std::vector<std::string>& callbackLog()
   {
      static std::vector<std::string> log;
      return log;
   }

   const char* answerFoo(SimObject*, S32, const char**) { return "foo"; }
   const char* answerOnlyMe(SimObject*, S32, const char**) { return "me"; }
   // argv[1] carries the object's id as text, which is what the callback case compares with.
   void logOnAdd(SimObject*, S32 argc, const char** argv) { callbackLog().push_back(std::string("onAdd ") + argv[1]); }
   void logOnRemove(SimObject*, S32 argc, const char** argv)
   {
      callbackLog().push_back(std::string("onRemove ") + argv[1]);
   }

   Namespace* parentOf(const char* name)
   {
      // A null result means the namespace is linked under nothing, which is how the cases
      // recognise an unlinked class.
      return Con::lookupNamespace(name)->getParent();
   }

   class ScriptObjectTest : public SimTest
   {
   protected:
      /// A registered object of class T with the given "class", "superClass" and name.
      template <class T>
      T* makeScripted(const char* className, const char* superClass = nullptr, const char* name = nullptr)
      {
         // Fields and name go in before registerObject, because registration already runs onAdd
         // and that callback must be found through the finished chain. A null argument leaves its
         // level out.
         T* object = new T;
         if (className)
            object->setDataField(ste("class"), nullptr, className);
         if (superClass)
            object->setDataField(ste("superClass"), nullptr, superClass);
         if (name)
            object->assignName(name);
         EXPECT_TRUE(object->registerObject());
         Sim::getRootGroup()->addObject(object);
         return object;
      }
   };
}

TEST_F(ScriptObjectTest, ClassFieldPutsItsNamespaceUnderScriptObject)
{
   // The counts 2 and 2 cover the method name and the object's id, so whoAmI takes no arguments of
   // its own.
   Con::addCommand("SoFoo", "whoAmI", answerFoo, "obj.whoAmI()", 2, 2);
   ScriptObject* object = makeScripted<ScriptObject>("SoFoo");
   EXPECT_EQ(object->getNamespace(), Con::lookupNamespace("SoFoo"));
   EXPECT_EQ(parentOf("SoFoo"), Con::lookupNamespace("ScriptObject"));
   EXPECT_EQ(call(object, "whoAmI"), "foo");
   EXPECT_EQ(call(object, "getId"), idText(object)); // SimObject's methods stay reachable
   EXPECT_EQ(call(object, "getFieldValue", "class"), "SoFoo");
}

TEST_F(ScriptObjectTest, NamedObjectsGetTheirOwnLevel)
{
   Con::addCommand("SoThing", "onlyMe", answerOnlyMe, "obj.onlyMe()", 2, 2);
   // The lookup for this object starts at SoThing and goes on to SoFooTwo and ScriptObject. The
   // unnamed one starts at SoFooTwo and so never sees onlyMe.
   ScriptObject* named = makeScripted<ScriptObject>("SoFooTwo", nullptr, "SoThing");
   ScriptObject* plain = makeScripted<ScriptObject>("SoFooTwo");
   EXPECT_EQ(parentOf("SoThing"), Con::lookupNamespace("SoFooTwo"));
   EXPECT_EQ(parentOf("SoFooTwo"), Con::lookupNamespace("ScriptObject"));
   EXPECT_TRUE(named->isMethod("onlyMe"));
   EXPECT_FALSE(plain->isMethod("onlyMe"));
   EXPECT_EQ(call(named, "onlyMe"), "me");
}

TEST_F(ScriptObjectTest, SuperClassSitsBetweenScriptObjectAndClass)
{
   makeScripted<ScriptObject>("SoChild", "SoParent");
   EXPECT_EQ(parentOf("SoChild"), Con::lookupNamespace("SoParent"));
   EXPECT_EQ(parentOf("SoParent"), Con::lookupNamespace("ScriptObject"));
}

TEST_F(ScriptObjectTest, DeletingTheLastObjectOfAClassUnlinksIt)
{
   ScriptObject* first = makeScripted<ScriptObject>("SoLone");
   ScriptObject* second = makeScripted<ScriptObject>("SoLone");
   // The link is held by both objects: deleting one of two leaves it, deleting the second removes
   // it.
   first->deleteObject();
   EXPECT_EQ(parentOf("SoLone"), Con::lookupNamespace("ScriptObject")); // still used by second
   second->deleteObject();
   EXPECT_EQ(parentOf("SoLone"), nullptr);

   // Now the class may go under a superClass.
   ScriptObject* third = makeScripted<ScriptObject>("SoLone", "SoLoneBase");
   EXPECT_EQ(parentOf("SoLone"), Con::lookupNamespace("SoLoneBase"));
   third->deleteObject();
   EXPECT_EQ(parentOf("SoLone"), nullptr);
   EXPECT_EQ(parentOf("SoLoneBase"), nullptr);

   // With a name there are three levels above ScriptObject, and deleting the one object that uses
   // them must unlink all three.
   ScriptObject* named = makeScripted<ScriptObject>("SoLone", "SoLoneBase", "SoLoneNamed");
   named->deleteObject();
   EXPECT_EQ(parentOf("SoLoneNamed"), nullptr);
   EXPECT_EQ(parentOf("SoLone"), nullptr);
   EXPECT_EQ(parentOf("SoLoneBase"), nullptr);
}

TEST_F(ScriptObjectTest, ARefusedLinkLeavesThatLevelOut)
{
   // This object stays alive and so keeps SoTaken under SoOwnerA while the second one asks for
   // another parent.
   makeScripted<ScriptObject>("SoTaken", "SoOwnerA");
   CapturedOutput output;
   ScriptObject* other = makeScripted<ScriptObject>("SoTaken", "SoOwnerB");
   EXPECT_NE(output.all().find("Error: cannot change namespace parent linkage for SoTaken"), std::string::npos);
   // SoTaken could not be moved, so the object falls back to the next level, SoOwnerB, instead of
   // failing to register.
   EXPECT_EQ(other->getNamespace(), Con::lookupNamespace("SoOwnerB"));
}

TEST_F(ScriptObjectTest, ALevelNamedAfterAnAncestorIsLeftOut)
{
   // SimObject is ScriptObject's ancestor: linking it below ScriptObject would close a loop.
   CapturedOutput output;
   for (const char* name : { "SimObject", "ScriptObject" })
   {
      // Each ancestor name is tried in all three places: as class, as superClass and as object
      // name.
      makeScripted<ScriptObject>(name);
      makeScripted<ScriptObject>(nullptr, name);
      makeScripted<ScriptObject>(nullptr, nullptr, name)->deleteObject();
   }
   EXPECT_EQ(output.all().find("derives"), std::string::npos) << output.all();
   EXPECT_EQ(Con::lookupNamespace("SimObject")->getParent(), nullptr);
   ScriptObject* plain = makeScripted<ScriptObject>(nullptr);
   // getId belongs to SimObject, so an answer shows that the chain still reaches its root.
   EXPECT_EQ(Con::executef(plain, "getId"), std::string(plain->getIdString()));
}

TEST_F(ScriptObjectTest, ScriptGroupLinksStayAfterItIsGone)
{
   ScriptGroup* group = makeScripted<ScriptGroup>("SoBar");
   SimObject* member = make<SimObject>(nullptr, group);
   // The id is saved because the member dies with its group, and the pointer must not be used
   // after that.
   SimObjectId memberId = member->getId();
   EXPECT_EQ(parentOf("SoBar"), Con::lookupNamespace("ScriptGroup"));
   group->deleteObject();
   EXPECT_EQ(Sim::findObjectById(memberId), nullptr);
   // Unlike a ScriptObject, a ScriptGroup does not take its class link away when the last user is
   // deleted.
   EXPECT_EQ(parentOf("SoBar"), Con::lookupNamespace("ScriptGroup"));
}

TEST_F(ScriptObjectTest, ScriptCallbacksRunOnAddAndRemove)
{
   Con::addCommand("SoCallbacks", "onAdd", logOnAdd, "", 2, 2);
   Con::addCommand("SoCallbacks", "onRemove", logOnRemove, "", 2, 2);
   // The log is a static that outlives a single case, so it is emptied before use.
   callbackLog().clear();
   ScriptObject* object = makeScripted<ScriptObject>("SoCallbacks");
   // Taken now, since the object is gone by the time the log is compared.
   std::string id = idText(object);
   object->deleteObject();
   EXPECT_EQ(callbackLog(), (std::vector<std::string>{ "onAdd " + id, "onRemove " + id }));
}

TEST_F(ScriptObjectTest, SimObjectFieldsAreDynamicOnScriptObjects)
{
   ScriptObject* object = makeScripted<ScriptObject>(nullptr);
   // The value lands in a dynamic field of that name. The built-in internal name stays null, while
   // reading the field by name returns "inner".
   object->setDataField(ste("internalName"), nullptr, "inner");
   EXPECT_EQ(object->getInternalName(), nullptr);
   EXPECT_EQ(call(object, "getFieldValue", "internalName"), "inner");
   EXPECT_EQ(object->getNamespace(), Con::lookupNamespace("ScriptObject"));
}

TEST_F(ScriptObjectTest, ScriptClassesFileIntoTheirLibraries)
{
   ScriptClass* first = new ScriptClass;
   ASSERT_TRUE(first->registerObject());
   EXPECT_EQ(first->getGroup(), Sim::getScriptClassGroup());

   // The first class to name a library causes its group to be made, and b then joins the same
   // group. The library is found by its internal name.
   ScriptClass* a = new ScriptClass;
   a->setDataField(ste("libraryName"), nullptr, "SoLib");
   a->setDataField(ste("className"), nullptr, "SoLibClass");
   ASSERT_TRUE(a->registerObject());
   ScriptClass* b = new ScriptClass;
   b->setDataField(ste("libraryName"), nullptr, "SoLib");
   ASSERT_TRUE(b->registerObject());

   SimGroup* library = a->getGroup();
   ASSERT_NE(library, nullptr);
   EXPECT_EQ(b->getGroup(), library);
   EXPECT_EQ(library->getGroup(), Sim::getScriptClassGroup());
   EXPECT_STREQ(library->getInternalName(), "SoLib");
   EXPECT_EQ(call(a, "getFieldValue", "className"), "SoLibClass");
   EXPECT_EQ(Sim::getScriptClassGroup()->size(), 2u); // the first class and the library
}

TEST_F(ScriptObjectTest, ScriptClassNeedsTheClassGroup)
{
   // Deleting the group also clears the pointer Sim hands out, so the next registration meets a
   // null group and fails in onAdd.
   Sim::getScriptClassGroup()->deleteObject();
   EXPECT_EQ(Sim::getScriptClassGroup(), nullptr);
   CapturedOutput output;
   ScriptClass* orphan = new ScriptClass;
   EXPECT_FALSE(orphan->registerObject());
   EXPECT_TRUE(output.contains("ScriptClass::onAdd - No ScriptClassGroup found!"));
   // Registration failed, so the object system does not hold it and a plain delete is correct.
   delete orphan;
}

TEST_F(ScriptObjectTest, ClassesAreCreatedByTheirExactName)
{
   ConsoleObject* object = ConsoleObject::create("ScriptObject");
   EXPECT_NE(dynamic_cast<ScriptObject*>(object), nullptr);
   delete object;
   EXPECT_EQ(ConsoleObject::create("scriptobject"), nullptr);
}
