// SimObject: registration, ids and names, fields, notifications, namespaces, object text and save.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/consoleTestSupport.h"
#include "console/core/consoleTypes.h"
#include "console/script/codeBlock.h"
#include "core/memStream.h"
#include "console/objects/simTestSupport.h"
#include "core/resManager.h"
#include "support/scratchDirectory.h"

/// An object with registered fields of several kinds.
class SimFieldTestObject : public SimObject
{
   // declareFields and the method macro work through this name, so it has to stay the direct base
   // class.
   typedef SimObject Parent;

public:
   // Null elements matter to the write test: names[1], left null, is missing from the object text,
   // while the zero numbers below are written as "0".
   StringTableEntry names[3] = { nullptr, nullptr, nullptr };
   StringTableEntry file = nullptr;
   F32 ratio = 0.0f;
   S32 guarded = 0;
   // Slot names in the order onStaticModified reported them. An entry does not prove that a value
   // was stored, because refused assignments are reported too.
   std::vector<std::string> modified;

   DECLARE_CONOBJECT(SimFieldTestObject);

   // Judges the text without storing anything, so a true result leaves the write to the field
   // code. "5" and "0" pass; "-5" returns false and the old value stays.
   static bool setGuarded(ConsoleObject* object, const char* data) { return Str::toInt(data) >= 0; }

   static void declareFields()
   {
      // Registration keeps working with the address passed below, so the validator must outlive
      // this call; a plain local would leave a dangling pointer.
      static FRangeValidator ratioRange(0.0f, 1.0f);
      // Brings in the inherited fields. The tests set internalName on this class and expect
      // canSaveDynamicFields in its text, and both come from the base.
      Parent::declareFields();
      // The count must match the array's size. With 3, the indexes "0" to "2" reach an element,
      // and a larger count would let assignments write past the array.
      addField("names", TypeString, Offset(names, SimFieldTestObject), 3);
      addField("file", TypeFilename, Offset(file, SimFieldTestObject));
      addFieldWithValidator("ratio", TypeF32, Offset(ratio, SimFieldTestObject), &ratioRange);
      addProtectedField("guarded", TypeS32, Offset(guarded, SimFieldTestObject), &setGuarded, nullptr);
   }

   void onStaticModified(const char* slotName) override { modified.push_back(slotName); }
};
IMPLEMENT_CONOBJECT(SimFieldTestObject);

/// Records the objects it was told about.
class SimWatcherTestObject : public SimObject
{
   typedef SimObject Parent;

public:
   // Ids are kept rather than pointers because the objects are destroyed soon after the callback.
   // Repeated notifications give repeated entries.
   std::vector<SimObjectId> deleted;
   // Overwritten by every notification, so it tells about the latest one.
   bool deletedWasStillFindable = false;

   DECLARE_CONOBJECT(SimWatcherTestObject);

   // Looks the object up by its id while the callback is still running, which shows whether
   // watchers are told before the object leaves the id table.
   void onWatchedObjectDeleted(SimObject* object) override
   {
      deleted.push_back(object->getId());
      deletedWasStillFindable = Sim::findObjectById(object->getId()) == object;
   }
};
IMPLEMENT_CONOBJECT(SimWatcherTestObject);

// Refuses its own registration: onAdd returns false, so registerObject fails and the object still
// belongs to whoever created it, who has to delete it.
class SimRefusingTestObject : public SimObject
{
   typedef SimObject Parent;

public:
   DECLARE_CONOBJECT(SimRefusingTestObject);
   bool onAdd() override { return false; }
};
IMPLEMENT_CONOBJECT(SimRefusingTestObject);

/// Deletes itself from the callbacks it is told to, counting what happens to it.
class SimSelfDeletingTestObject : public SimObject
{
   typedef SimObject Parent;

public:
   // Lives outside the object, so the numbers can still be read after the object has been
   // destroyed.
   struct Counts
   {
      int onRemove = 0;
      int destroyed = 0;
   };
   bool deleteInOnAdd = false;
   // What onAdd reports, independent of whether it has just deleted the object.
   bool onAddResult = true;
   bool deleteInOnRemove = false;
   // A SimObjectPtr turns null when its target is deleted, so onRemove can test it without
   // touching a dead object.
   SimObjectPtr<SimObject> victim; // deleted from onRemove
   // Must be set before the object is removed or destroyed: onRemove and the destructor use it
   // without a null check.
   Counts* counts = nullptr;

   DECLARE_CONOBJECT(SimSelfDeletingTestObject);

   ~SimSelfDeletingTestObject() override { counts->destroyed++; }
   bool onAdd() override
   {
      // The base class does its part first, so a deletion below starts from an object whose base
      // onAdd has run.
      Parent::onAdd();
      if (deleteInOnAdd)
         deleteObject();
      // Reading a member after deleteObject relies on the object's memory lasting until
      // registerObject returns. The test confirms this by expecting no destruction at that point.
      return onAddResult;
   }
   void onRemove() override
   {
      // Counted before any nested delete, so a second entry into onRemove would show up as 2.
      counts->onRemove++;
      if (deleteInOnRemove)
         deleteObject();
      // The victim may itself be in the middle of its removal, with this object as its own victim;
      // the shutdown test sets up that circle.
      if (victim)
         victim->deleteObject();
      Parent::onRemove();
   }
};
IMPLEMENT_CONOBJECT(SimSelfDeletingTestObject);

namespace
{
   // Returns what write puts into a fixed buffer, cut to the stream position because the buffer
   // has no terminator. The text must fit 8192 bytes; the longest value used here takes 1800
   // characters when escaped.
   std::string writtenText(SimObject* object)
   {
      U8 buffer[8192];
      MemStream stream(sizeof(buffer), buffer, false, true);
      object->write(stream, 0, 0);
      return std::string(reinterpret_cast<char*>(buffer), stream.getPosition());
   }
}

using SimObjectTest = SimTest;

//------------------------------------------------------------------------------
// Registration, ids and names

TEST_F(SimObjectTest, RegistrationGivesIdsAndFillsTheTables)
{
   SimObject* a = make<SimObject>("Alpha");
   SimObject* b = make<SimObject>();
   // The literal ids hold because these are the first two objects the test registers. Another
   // object made ahead of them would shift both numbers.
   EXPECT_EQ(a->getId(), 1043u);
   EXPECT_EQ(b->getId(), 1044u);
   EXPECT_TRUE(a->isProperlyAdded());
   EXPECT_EQ(a->getNamespace(), Con::lookupNamespace("SimObject"));

   EXPECT_EQ(Sim::findObject("Alpha"), a);
   EXPECT_EQ(Sim::findObject("alpha"), a); // names are interned without case
   // A name made of digits is looked up as an id.
   EXPECT_EQ(Sim::findObject("1044"), b);
   EXPECT_EQ(Sim::findObjectById(1043), a);
   EXPECT_EQ(Sim::findObject("NeverInternedNameXyz"), nullptr);

   SimObjectId id = a->getId();
   // Takes the object out of the id table, the name table and its group at once, but does not
   // destroy it, so the pointer stays usable below.
   a->unregisterObject();
   EXPECT_FALSE(a->isProperlyAdded());
   EXPECT_EQ(Sim::findObjectById(id), nullptr);
   EXPECT_EQ(Sim::findObject("Alpha"), nullptr);
   EXPECT_EQ(a->getGroup(), nullptr);

   // Registration may be repeated; an explicit id is kept.
   EXPECT_TRUE(a->registerObjectWithId(5000));
   // The name was not assigned again: it survived unregistration and was filed anew together with
   // the explicit id.
   EXPECT_EQ(Sim::findObject("Alpha"), a);
   EXPECT_EQ(Sim::findObject("5000"), a);
   a->deleteObject();
}

TEST_F(SimObjectTest, RenamingMovesTheObjectBetweenNames)
{
   SimObject* object = make<SimObject>("OldName");
   // A registered object is filed under its name both globally and in its group, so a rename has
   // to update both places. The checks below cover the two tables.
   object->assignName("NewName");
   EXPECT_EQ(Sim::findObject("OldName"), nullptr);
   EXPECT_EQ(Sim::findObject("NewName"), object);
   EXPECT_EQ(Sim::getRootGroup()->findObject("NewName"), object);

   // An empty name from script clears the name to null instead of storing an empty string, and
   // getName turns that null back into "" for scripts.
   call(object, "setName", "");
   EXPECT_EQ(object->getName(), nullptr);
   EXPECT_EQ(Sim::findObject("NewName"), nullptr);
   EXPECT_EQ(call(object, "getName"), "");

   // The newest object of a name is found first.
   SimObject* first = make<SimObject>("Twin");
   SimObject* second = make<SimObject>("Twin");
   EXPECT_EQ(Sim::findObject("Twin"), second);
   // Deleting the newer twin must uncover the older one: objects sharing a name are kept side by
   // side, not overwritten.
   second->deleteObject();
   EXPECT_EQ(Sim::findObject("Twin"), first);
}

TEST_F(SimObjectTest, SetIdRefilesARegisteredObject)
{
   SimObject* object = make<SimObject>();
   // The object is already registered, so changing the id must also move it in the id table;
   // otherwise the lookup below would miss it.
   object->setId(7777);
   EXPECT_EQ(Sim::findObjectById(7777), object);
   // Zero is not a usable id. It asks for a newly assigned one, and the entry under 7777 must go.
   object->setId(0);
   EXPECT_NE(object->getId(), 0u);
   EXPECT_EQ(Sim::findObjectById(7777), nullptr);
   EXPECT_EQ(Sim::findObjectById(object->getId()), object);
}

TEST_F(SimObjectTest, FailedOnAddLeavesTheObjectUnregistered)
{
   // Created with new because the test needs to call registerObject itself and see it fail.
   SimRefusingTestObject* object = new SimRefusingTestObject;
   object->assignName("Refuser");
   EXPECT_FALSE(object->registerObject());
   EXPECT_EQ(Sim::findObject("Refuser"), nullptr);
   // The object may still carry an id after the failure, but the id table must no longer lead to
   // it.
   EXPECT_EQ(Sim::findObjectById(object->getId()), nullptr);
   // Failed registration leaves ownership with the caller, so a plain delete is the right end
   // here.
   delete object;
}

TEST_F(SimObjectTest, DeletedDuringOnAddIsLeftUnregisteredToTheCaller)
{
   // Whatever onAdd returns after deleting the object, registration fails and the caller destroys it.
   for (bool onAddResult : { true, false })
   {
      SimSelfDeletingTestObject::Counts counts;
      SimSelfDeletingTestObject* object = new SimSelfDeletingTestObject;
      object->counts = &counts;
      object->deleteInOnAdd = true;
      object->onAddResult = onAddResult;
      object->assignName("Brief");
      // registerObject finds the object deleted when onAdd returns and reports failure, even in
      // the round where onAdd returned true.
      EXPECT_FALSE(object->registerObject());
      EXPECT_TRUE(object->isDeleted());
      EXPECT_FALSE(object->isProperlyAdded());
      EXPECT_EQ(Sim::findObject("Brief"), nullptr);
      EXPECT_EQ(Sim::findObjectById(object->getId()), nullptr);
      // The object had got far enough into registration for the deletion to run its onRemove, and
      // that happened once.
      EXPECT_EQ(counts.onRemove, 1);
      // Destruction is held back because the caller of registerObject still has the pointer; the
      // delete below finishes the job.
      EXPECT_EQ(counts.destroyed, 0);
      delete object;
      EXPECT_EQ(counts.destroyed, 1);
   }
}

TEST_F(SimObjectTest, DeleteFromOnRemoveRunsOnce)
{
   SimSelfDeletingTestObject::Counts counts;
   SimSelfDeletingTestObject* object = new SimSelfDeletingTestObject;
   object->counts = &counts;
   object->deleteInOnRemove = true;
   ASSERT_TRUE(object->registerObject());
   // Read now because the object no longer exists after deleteObject.
   SimObjectId id = object->getId();
   // The nested deleteObject from onRemove arrives while this one is under way. It must neither
   // run onRemove again nor destroy the object early, so both counts end at 1.
   object->deleteObject();
   EXPECT_EQ(counts.onRemove, 1);
   EXPECT_EQ(counts.destroyed, 1);
   EXPECT_EQ(Sim::findObjectById(id), nullptr);

   // Unregistering alone: the delete from onRemove destroys the object once the unregistration is done.
   SimSelfDeletingTestObject::Counts more;
   object = new SimSelfDeletingTestObject;
   object->counts = &more;
   object->deleteInOnRemove = true;
   ASSERT_TRUE(object->registerObject());
   // The pointer dangles after this call, since the pending delete has destroyed the object. From
   // here on the test can read only the counts.
   object->unregisterObject();
   EXPECT_EQ(more.onRemove, 1);
   EXPECT_EQ(more.destroyed, 1);
}

TEST_F(SimObjectTest, ObjectsOutsideTheTreeDeletingEachOtherAtShutdownGoOnce)
{
   // Registered but in no group: shutdown only unregisters them, and each onRemove deletes the other.
   SimSelfDeletingTestObject::Counts counts;
   SimSelfDeletingTestObject* pair[2];
   for (SimSelfDeletingTestObject*& object : pair)
   {
      // Registered by hand because make would place the object in a group, and this test needs
      // objects that belong to none.
      object = new SimSelfDeletingTestObject;
      object->counts = &counts;
      ASSERT_TRUE(object->registerObject());
   }
   // The two point at each other, so whichever goes first deletes its partner, whose onRemove then
   // asks to delete the first one while it is still being removed.
   pair[0]->victim = pair[1];
   pair[1]->victim = pair[0];
   // Both objects share one Counts, so two removals and two destructions mean one of each per
   // object; a repeated delete would push a count past 2.
   Sim::shutdown();
   EXPECT_EQ(counts.onRemove, 2);
   EXPECT_EQ(counts.destroyed, 2);
   // Leaves the object system running again, as the test found it, for the fixture's own clean-up.
   Sim::init();
}

TEST_F(SimObjectTest, TakeNewArgumentsAcceptsNoneForObjectsAndAnyForGroups)
{
   // Neither object is registered, so both can live on the stack; the argument check needs no
   // registration.
   SimObject object;
   SimGroup group;
   const char* args[] = { "x" };
   EXPECT_TRUE(object.takeNewArguments(0, args));
   EXPECT_FALSE(object.takeNewArguments(1, args));
   EXPECT_TRUE(group.takeNewArguments(1, args));
}

//------------------------------------------------------------------------------
// Fields

TEST_F(SimObjectTest, DynamicFieldsAreAddedReadAndRemoved)
{
   SimObject* object = make<SimObject>();
   EXPECT_EQ(call(object, "setFieldValue", "color", "red"), "1");
   EXPECT_EQ(call(object, "getFieldValue", "color"), "red");
   // The array index is joined to the field name: "slot" with "1" is stored as "slot1", and the
   // two reads below reach the same entry.
   object->setDataField(ste("slot"), "1", "one");
   EXPECT_STREQ(object->getDataField(ste("slot1"), nullptr), "one");
   EXPECT_STREQ(object->getDataField(ste("slot"), "1"), "one");
   // The two fields are color and slot1.
   EXPECT_EQ(call(object, "getDynamicFieldCount"), "2");

   // The version follows the set of entries: it stays equal when a value is replaced and has grown
   // once an entry is removed.
   U32 version = object->getFieldDictionary()->getVersion();
   object->setDataField(ste("color"), nullptr, "blue");
   EXPECT_EQ(object->getFieldDictionary()->getVersion(), version); // a changed value is no new entry
   // Assigning an empty value removes a dynamic field, so the count drops from 2 to 1 and the
   // field then reads as "".
   object->setDataField(ste("color"), nullptr, "");
   EXPECT_EQ(call(object, "getDynamicFieldCount"), "1");
   EXPECT_STREQ(object->getDataField(ste("color"), nullptr), "");
   EXPECT_GT(object->getFieldDictionary()->getVersion(), version);
}

TEST_F(SimObjectTest, GetDynamicFieldByIndex)
{
   SimObject* object = make<SimObject>();
   object->setDataField(ste("only"), nullptr, "value");
   // The result is name and value with a tab between them.
   EXPECT_EQ(call(object, "getDynamicField", "0"), "only\tvalue");
   // The index -1 yields a field when there is one. On an object without fields it gives "", as
   // the last check shows.
   EXPECT_EQ(call(object, "getDynamicField", "-1"), "only\tvalue");

   CapturedOutput output;
   EXPECT_EQ(call(object, "getDynamicField", "1"), "");
   EXPECT_TRUE(output.contains("Invalid dynamic field index passed to SimObject::getDynamicField!"));

   SimObject* empty = make<SimObject>();
   EXPECT_EQ(call(empty, "getDynamicField", "-1"), "");
}

TEST_F(SimObjectTest, FieldFlagsGateAssignments)
{
   SimObject* object = make<SimObject>();
   // The two flags are separate: this one blocks dynamic fields, the one below registered fields.
   object->setModDynamicFields(false);
   object->setDataField(ste("ghost"), nullptr, "boo");
   EXPECT_STREQ(object->getDataField(ste("ghost"), nullptr), "");
   // A refused assignment must not even create the dictionary, which is still null here.
   EXPECT_EQ(object->getFieldDictionary(), nullptr);

   object->setModStaticFields(false);
   // internalName is a registered field, so the static flag stops it and the name stays null.
   object->setDataField(ste("internalName"), nullptr, "inner");
   EXPECT_EQ(object->getInternalName(), nullptr);
}

TEST_F(SimObjectTest, RegisteredFieldsGoThroughTypesHooksAndValidators)
{
   SimFieldTestObject* object = make<SimFieldTestObject>();

   // Registered array fields take the index as text, and "2" is the last valid one here.
   object->setDataField(ste("names"), "2", "third");
   object->setDataField(ste("names"), "3", "outside"); // beyond the element count: skipped
   object->setDataField(ste("names"), "-1", "outside");
   EXPECT_STREQ(object->names[2], "third");
   EXPECT_STREQ(object->getDataField(ste("names"), "2"), "third");
   EXPECT_STREQ(object->getDataField(ste("names"), "3"), "");
   EXPECT_STREQ(object->getDataField(ste("names"), nullptr), ""); // arrays need an index
   EXPECT_EQ(object->getFieldDictionary(), nullptr);               // no dynamic field was made

   // The validator brings a value outside the range to its nearest end: "7" with the range 0 to 1
   // becomes 1.
   object->setDataField(ste("ratio"), nullptr, "7");
   EXPECT_FLOAT_EQ(object->ratio, 1.0f); // clamped by the validator

   object->setDataField(ste("guarded"), nullptr, "5");
   object->setDataField(ste("guarded"), nullptr, "-5"); // refused by the set hook
   EXPECT_EQ(object->guarded, 5);

   // Six assignments give six reports: names with "2", "3" and "-1", then ratio, then guarded
   // twice. The two skipped indexes and the refused "-5" are reported as well.
   std::vector<std::string> expected = { "names", "names", "names", "ratio", "guarded", "guarded" };
   EXPECT_EQ(object->modified, expected);

   // Done after the list was compared, so it cannot disturb the expected reports.
   object->setDataField(ste("internalName"), nullptr, "inner");
   EXPECT_EQ(call(object, "getInternalName"), "inner");

   // Group markers are no fields.
   object->setDataField(ste("SimBase_begingroup"), nullptr, "x");
   EXPECT_EQ(object->getFieldDictionary(), nullptr);
}

TEST_F(SimObjectTest, ScriptsReadArrayFieldsOnlyByElement)
{
   SimFieldTestObject* object = make<SimFieldTestObject>("ArrayFieldObject");
   object->setDataField(ste("names"), "0", "firstOfNames");
   object->setDataField(ste("names"), "2", "third");
   // Con::evaluate needs the script engine, which is installed for this test and removed again at
   // its end.
   CodeBlock::installScriptEngine();
   struct Case
   {
      const char* script;
      const char* result;
   };
   // The second row joins the unindexed read with element 0. Its result starts directly with "|",
   // which shows that the unindexed read yields empty text in the middle of an expression too.
   const Case cases[] = {
      { "return ArrayFieldObject.names;", "" },
      { "return ArrayFieldObject.names @ \"|\" @ ArrayFieldObject.names[0];", "|firstOfNames" },
      { "return ArrayFieldObject.names[2];", "third" },
      { "return ArrayFieldObject.getFieldValue(names);", "" },
      { "return ArrayFieldObject.ratio;", "0" },
   };
   for (const Case& c : cases)
      EXPECT_EQ(std::string(Con::evaluate(c.script, false, "test/fields.cs")), c.result) << c.script;
   CodeBlock::removeScriptEngine();
}

TEST_F(SimObjectTest, CopyFieldsFromCopiesRegisteredAndDynamicFields)
{
   SimFieldTestObject* source = make<SimFieldTestObject>();
   source->setDataField(ste("names"), "1", "copiedMiddle");
   source->setDataField(ste("ratio"), nullptr, "0.5");
   source->setDataField(ste("extra"), nullptr, "dyn");
   SimFieldTestObject* copy = make<SimFieldTestObject>();
   // The source was changed through a registered element, a registered number and a dynamic field,
   // so each of these has to arrive in the copy.
   copy->copyFieldsFrom(source);
   EXPECT_STREQ(copy->names[1], "copiedMiddle");
   EXPECT_FLOAT_EQ(copy->ratio, 0.5f);
   EXPECT_STREQ(copy->getDataField(ste("extra"), nullptr), "dyn");

   // Objects of another class are not copied from.
   SimObject* other = make<SimObject>();
   other->copyFieldsFrom(source);
   // The refusal covers dynamic fields as well: the source has "extra", yet no dictionary appears
   // on the other object.
   EXPECT_EQ(other->getFieldDictionary(), nullptr);
}

TEST_F(SimObjectTest, LockedAndHiddenAreDynamicFields)
{
   SimObject* object = make<SimObject>();
   EXPECT_FALSE(object->isLocked());
   object->setLocked(true);
   // False is stored as the text "false" and does not remove the field, so the script read below
   // finds it.
   object->setHidden(false);
   EXPECT_TRUE(object->isLocked());
   EXPECT_FALSE(object->isHidden());
   EXPECT_EQ(call(object, "getFieldValue", "locked"), "true");
   EXPECT_EQ(call(object, "getFieldValue", "hidden"), "false");
}

TEST_F(SimObjectTest, DottedVariableNamesReadObjectFields)
{
   SimObject* target = make<SimObject>("PathTarget");
   target->setDataField(ste("depth"), nullptr, "deep");
   SimObject* start = make<SimObject>("PathStart");
   // The field holds a name, not a pointer. In "PathStart.next.depth" the value of next,
   // "PathTarget", is looked up as an object, and depth is then read from it.
   start->setDataField(ste("next"), nullptr, "PathTarget");
   EXPECT_STREQ(Con::getVariable("PathStart.next.depth"), "deep");
   // An unknown object at the start of the path gives empty text rather than null.
   EXPECT_STREQ(Con::getVariable("NoSuchObjectAtAll.depth"), "");
}

//------------------------------------------------------------------------------
// Notifications

TEST_F(SimObjectTest, DeletionNotifiesWatchersAndClearsReferences)
{
   SimWatcherTestObject* watcher = make<SimWatcherTestObject>();
   SimWatcherTestObject* other = make<SimWatcherTestObject>();
   SimObject* target = make<SimObject>();
   SimObjectId targetId = target->getId();

   // Requests are not merged: asking twice leads to two notifications, which is why the expected
   // list holds the id twice.
   watcher->deleteNotify(target);
   watcher->deleteNotify(target);
   other->deleteNotify(target);
   // Cancels the request just made, so the second watcher must hear nothing.
   other->clearNotify(target);
   SimObjectPtr<SimObject> pointer(target);
   SimObject* raw = target;
   // Hands over the address of the pointer, which is set to null when the target goes. The
   // variable must therefore outlive the target or the registration.
   target->registerReference(&raw);

   target->deleteObject();
   EXPECT_EQ(watcher->deleted, (std::vector<SimObjectId>{ targetId, targetId }));
   // Watchers are told before the id is taken out of the table.
   EXPECT_TRUE(watcher->deletedWasStillFindable);
   EXPECT_TRUE(other->deleted.empty());
   EXPECT_TRUE(pointer.isNull());
   EXPECT_EQ(raw, nullptr);
}

TEST_F(SimObjectTest, ADeletedWatcherStopsWatching)
{
   SimWatcherTestObject* watcher = make<SimWatcherTestObject>();
   SimObject* target = make<SimObject>();
   watcher->deleteNotify(target);
   // The watcher goes first, which has to withdraw its request from the target; otherwise the
   // target would later call into freed memory.
   watcher->deleteObject();
   target->deleteObject(); // must not reach the deleted watcher
   // There is no value to check: the test passes by getting through both deletions.
   SUCCEED();
}

//------------------------------------------------------------------------------
// Namespaces and methods

TEST_F(SimObjectTest, MethodsComeFromTheClassNamespace)
{
   SimGroup* group = make<SimGroup>("MethodGroup");
   EXPECT_EQ(call(group, "getId"), idText(group));
   EXPECT_EQ(call(group, "getClassName"), "SimGroup");
   // Class names compare without case, and a base class counts as well as the object's own.
   EXPECT_EQ(call(group, "isMemberOfClass", "simobject"), "1");
   EXPECT_EQ(call(group, "isMemberOfClass", "SimDataBlock"), "0");
   EXPECT_EQ(call(group, "getGroup"), "-1"); // the root group's id
   EXPECT_TRUE(group->isMethod("getCount"));
   EXPECT_FALSE(group->isMethod(""));
   EXPECT_FALSE(group->isMethod("noSuchMethodAnywhere"));

   SimObject* child = make<SimObject>(nullptr, group);
   EXPECT_EQ(call(child, "isChildOfGroup", idText(group).c_str()), "1");
   EXPECT_EQ(call(child, "isChildOfGroup", "MethodGroup"), "0"); // names are not accepted
   // This is the root group's id -1 written as an unsigned 32-bit number, and the child is below
   // the root through its parent group.
   EXPECT_EQ(call(child, "isChildOfGroup", "4294967295"), "1");

   // The child is gone after this call, so the check looks at the group, which must have dropped
   // it.
   call(child, "delete");
   EXPECT_EQ(group->size(), 0u);
}

TEST_F(SimObjectTest, AddToSetAndRemoveFromSet)
{
   SimSet* set = make<SimSet>("NotesSet");
   SimObject* object = make<SimObject>();
   // The set may be given by name, as here, or by id, as in the removal below.
   EXPECT_TRUE(object->addToSet("NotesSet"));
   EXPECT_TRUE(set->isMember(object));
   EXPECT_TRUE(object->removeFromSet(set->getId()));
   EXPECT_FALSE(set->isMember(object));
   EXPECT_FALSE(object->addToSet("NoSuchSetAnywhere"));

   SimObject loose;
   EXPECT_FALSE(loose.addToSet("NotesSet")); // not registered
}

TEST_F(SimObjectTest, DumpListsFieldsAndMethods)
{
   SimObject* object = make<SimObject>();
   object->setInternalName("inside");
   // The quote inside the value shows that dump escapes it: a"b is printed as a\"b.
   object->setDataField(ste("tag"), nullptr, "a\"b");
   CapturedOutput output;
   call(object, "dump");
   EXPECT_TRUE(output.contains("Member Fields:"));
   EXPECT_TRUE(output.contains("  internalName = \"inside\""));
   EXPECT_TRUE(output.contains("Tagged Fields:"));
   EXPECT_TRUE(output.contains("  tag = \"a\\\"b\""));
   EXPECT_TRUE(output.contains("Methods:"));
   // Methods are listed with their usage text, so changing the usage of getId also changes this
   // line.
   EXPECT_TRUE(output.contains("  getId() - obj.getId()"));
}

//------------------------------------------------------------------------------
// Object text and save

TEST_F(SimObjectTest, WriteIndentsRegisteredAndDynamicFields)
{
   SimFieldTestObject* object = make<SimFieldTestObject>("Writer");
   object->setDataField(ste("names"), "0", "zero");
   object->setDataField(ste("names"), "2", "two");
   // The tab must come out as the two characters \t, keeping the value on one line.
   object->setDataField(ste("extra"), nullptr, "tab\there");
   std::string text = writtenText(object);
   // The exact text fixes several rules: null names[1] and file are left out, zeros are kept,
   // array elements carry their index, dynamic fields follow the registered ones with a deeper
   // indent, and lines end in CR LF.
   EXPECT_EQ(text,
             "new SimFieldTestObject(Writer) {\r\n"
             "   canSaveDynamicFields = \"1\";\r\n"
             "   names[0] = \"zero\";\r\n"
             "   names[2] = \"two\";\r\n"
             "   ratio = \"0\";\r\n"
             "   guarded = \"0\";\r\n"
             "      extra = \"tab\\there\";\r\n"
             "};\r\n");

   // Turning this off drops the dynamic fields from the text, though they stay on the object.
   object->setCanSaveDynamicFields(false);
   EXPECT_EQ(writtenText(object).find("extra"), std::string::npos);
}

TEST_F(SimObjectTest, WriteEscapesValuesOfControlCharactersWhole)
{
   // Each control character takes four bytes escaped: the line must carry all of them.
   std::string value(600, '\x02');
   SimObject* object = make<SimObject>();
   object->setDataField(ste("codes"), nullptr, value.c_str());
   std::string text = writtenText(object);
   std::string escaped;
   // The byte 0x02 is written as the three characters \c1, so 600 of them make 1800 characters.
   for (size_t i = 0; i < value.size(); i++)
      escaped += "\\c1";
   // The search includes the closing quote, semicolon and line end, so a value cut short would not
   // match.
   EXPECT_NE(text.find("codes = \"" + escaped + "\";\r\n"), std::string::npos);

   std::string raw(300, '\x10');
   object->setDataField(ste("codes"), nullptr, raw.c_str());
   text = writtenText(object);
   std::string hex;
   // The byte 0x10 takes the hexadecimal form of four characters, \x10, so 300 bytes make 1200
   // characters.
   for (size_t i = 0; i < raw.size(); i++)
      hex += "\\x10";
   EXPECT_NE(text.find("codes = \"" + hex + "\";\r\n"), std::string::npos);
}

/// Saving writes through the resource manager, which writes only inside the game tree: these tests
/// run in a scratch game directory and save to names relative to it.
class SimObjectSaveTest : public SimTest, protected ScratchDirectory
{
protected:
   // Order matters: the scratch directory is entered before the resource manager is created, and
   // both exist before the object system starts. TearDown undoes the steps in reverse.
   void SetUp() override
   {
      ASSERT_TRUE(createAndEnter("kavrelSave"));
      ResourceManager::create();
      SimTest::SetUp();
   }
   void TearDown() override
   {
      SimTest::TearDown();
      ResourceManager::destroy();
      // The working directory is left before remove deletes it.
      EXPECT_TRUE(leave());
      remove();
   }

   /// A fresh folder of the game tree for one test, by its relative name.
   std::string scratchDir(const char* name)
   {
      std::filesystem::create_directories(name);
      return name;
   }

   /// A save writes a temporary file beside the target and renames it; none may be left.
   static bool temporaryFileLeft(const std::string& dir)
   {
      // Looks at the direct entries of the folder, not below them, which is enough because the
      // temporary file sits beside its target.
      for (const auto& entry : std::filesystem::directory_iterator(dir))
         if (entry.path().extension() == ".tmp")
            return true;
      return false;
   }
};

TEST_F(SimObjectSaveTest, SaveReplacesOnlyTheTextBetweenTheMarkers)
{
   std::string dir = scratchDir("markers");
   std::string path = dir + "/objects.cs";
   writeFile(path, "// before\r\n//--- OBJECT WRITE BEGIN ---\r\nold object\r\n//--- OBJECT WRITE END ---\r\n"
                   "// after\r\n");
   SimObject* object = make<SimObject>("Saved");
   object->setDataField(ste("size"), nullptr, "3");
   EXPECT_EQ(call(object, "save", path.c_str()), "1");
   // The text outside the markers must come back unchanged, and "old object" between them must be
   // gone.
   EXPECT_EQ(readFile(path), "// before\r\n"
                             "//--- OBJECT WRITE BEGIN ---\r\n"
                             "new SimObject(Saved) {\r\n"
                             "   canSaveDynamicFields = \"1\";\r\n"
                             "      size = \"3\";\r\n"
                             "};\r\n"
                             "//--- OBJECT WRITE END ---\r\n"
                             "// after\r\n");
   EXPECT_FALSE(temporaryFileLeft(dir));
   EXPECT_STREQ(Con::getVariable("$DocRoot"), "");

   // A file without markers keeps its lines and gets the object appended.
   writeFile(path, "first\nsecond");
   EXPECT_TRUE(object->save(path.c_str()));
   std::string text = readFile(path);
   // rfind with position 0 tests for a prefix. The bare line feed became CR LF, and the last line,
   // which had no line end, was given one before the marker.
   EXPECT_EQ(text.rfind("first\r\nsecond\r\n//--- OBJECT WRITE BEGIN ---\r\nnew SimObject(Saved) {", 0), 0u);
}

TEST_F(SimObjectSaveTest, SaveWritesFileNamesRelativeToTheRoots)
{
   std::string dir = scratchDir("roots/missions");
   std::string path = dir + "/mission.mis";
   SimFieldTestObject* object = make<SimFieldTestObject>();
   // The referenced file lies in the same folder as the saved one, so roots/missions/terrain.ter
   // is written as ./terrain.ter.
   std::string inDoc = dir + "/terrain.ter";
   object->setDataField(ste("file"), nullptr, inDoc.c_str());
   EXPECT_TRUE(object->save(path.c_str()));
   EXPECT_NE(readFile(path).find("   file = \"./terrain.ter\";"), std::string::npos);

   // Outside the file's directory but inside its mod: relative to the mod root.
   object->setDataField(ste("file"), nullptr, "roots/shapes/shape.dts");
   EXPECT_TRUE(object->save(path.c_str()));
   // The first folder of the path, roots, is what "~" replaces: roots/shapes/shape.dts becomes
   // ~/shapes/shape.dts.
   EXPECT_NE(readFile(path).find("   file = \"~/shapes/shape.dts\";"), std::string::npos);
}

TEST_F(SimObjectSaveTest, SaveOnlySelectedObjects)
{
   std::string dir = scratchDir("selected");
   std::string path = dir + "/sel.cs";
   SimSet* set = make<SimSet>("Outer");
   SimObject* picked = make<SimObject>("Picked");
   SimObject* skipped = make<SimObject>("Skipped");
   set->addObject(picked);
   set->addObject(skipped);
   // The set itself is not selected, so neither its own header nor the second member may appear in
   // the file.
   picked->setSelected(true);
   // The second argument limits the save to selected objects.
   EXPECT_TRUE(set->save(path.c_str(), true));
   std::string text = readFile(path);
   EXPECT_NE(text.find("\r\nnew SimObject(Picked) {"), std::string::npos); // at the set's level
   EXPECT_EQ(text.find("Skipped"), std::string::npos);
   EXPECT_EQ(text.find("Outer"), std::string::npos);
}

TEST_F(SimObjectSaveTest, FailedSaveKeepsTheOldFile)
{
   std::string dir = scratchDir("failed");
   std::string path = dir + "/keep.cs";
   const std::string original = "// precious content\r\n";
   writeFile(path, original);

   SimObject* object = make<SimObject>();
   // Far more than the 4096 bytes allowed below, so the write is bound to hit the limit.
   object->setDataField(ste("payload"), nullptr, std::string(100000, 'x').c_str());

   // Writes past a small file-size limit fail (EFBIG) as on a full disk.
   struct rlimit saved;
   ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
   // The default action of SIGXFSZ ends the process. With the signal ignored, the write returns an
   // error that the save can handle.
   auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
   struct rlimit small = saved;
   // Lowers just the soft limit; the hard one keeps its value, so the process may raise the soft
   // limit again without special rights.
   small.rlim_cur = 4096;
   ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
   {
      CapturedOutput output;
      EXPECT_FALSE(object->save(path.c_str()));
      // False, without a message of the save's own.
      EXPECT_EQ(output.all().find("SimObject::save"), std::string::npos) << output.all();
   }
   // Limit and signal handler apply to the whole process, so they are put back before anything
   // else is written.
   setrlimit(RLIMIT_FSIZE, &saved);
   std::signal(SIGXFSZ, oldHandler);

   EXPECT_EQ(readFile(path), original);
   EXPECT_FALSE(temporaryFileLeft(dir));
}

TEST_F(SimObjectSaveTest, SaveIntoAnUnwritableDirectoryFailsAndKeepsTheOldFile)
{
   if (geteuid() == 0)
      GTEST_SKIP() << "directory permissions do not bind root";
   std::string dir = scratchDir("readonly");
   std::string path = dir + "/keep.cs";
   writeFile(path, "old\r\n");
   // Without write permission no file can be created beside the target, while read and execute
   // still let the old file be reached.
   std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
   SimObject* object = make<SimObject>();
   EXPECT_FALSE(object->save(path.c_str()));
   // Restored before the last check so that TearDown can delete the folder. The save above is
   // checked with EXPECT, so a failure there does not skip this step.
   std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
   EXPECT_EQ(readFile(path), "old\r\n");
}

TEST_F(SimObjectSaveTest, SaveRefusesNamesOutsideTheGameTree)
{
   SimObject* object = make<SimObject>("Escaper");
   scratchDir("inside");
   // The cases are a file directly in the game directory, a path that leaves it at once, one that
   // leaves it after entering a folder, an absolute path and a drive letter.
   const char* refused[] = { "rootLevel.cs", "../outside.cs", "inside/../../outside.cs", "/tmp/absolute.cs",
                             "c:/drive.cs" };
   for (const char* name : refused)
   {
      CapturedOutput output;
      EXPECT_FALSE(object->save(name)) << name;
      EXPECT_FALSE(exists(name)) << name;
      // A file that cannot be opened for writing fails quietly.
      EXPECT_TRUE(output.all().empty()) << name << ": " << output.all();
   }
   EXPECT_FALSE(exists("../outside.cs"));
   // The accepted counterpart: one folder below the game directory is enough. The file it creates
   // is also used as a false folder in the loop below.
   EXPECT_TRUE(object->save("inside/ok.cs"));
   EXPECT_TRUE(exists("inside/ok.cs"));

   // Names inside the tree that cannot be opened: a directory, a path through a file.
   writeFile("x.cs", "");
   // Two names end in a slash and so name no file; the other two treat an existing file as a
   // folder.
   for (const char* name : { "nodir/deeper/", "x.cs/y.cs", "inside/ok.cs/y.cs", "inside/" })
   {
      CapturedOutput output;
      EXPECT_FALSE(object->save(name)) << name;
      EXPECT_TRUE(output.all().empty()) << name << ": " << output.all();
   }
}

TEST(SimObjectWithoutSim, RegistrationIsRefusedWhileTheObjectSystemIsDown)
{
   // The test has no fixture to start the object system. If another test had left it running, the
   // checks below would mean nothing, so it stops here.
   ASSERT_FALSE(Sim::isActive());
   SimObject* object = new SimObject;
   CapturedOutput output;
   EXPECT_FALSE(object->registerObject());
   EXPECT_FALSE(object->isProperlyAdded());
   delete object;
   EXPECT_TRUE(output.lines().empty()) << output.all();

   // A script "new" before start-up or after shutdown fails the same way.
   CodeBlock::installScriptEngine();
   // The failed "new" gives the script a value that isObject rejects, hence "0".
   EXPECT_STREQ(Con::evaluate("return isObject(new ScriptObject(Orphan));", false, "test/orphan.cs"), "0");
   CodeBlock::removeScriptEngine();
   // Refused without a message of registration's own.
   EXPECT_EQ(output.all().find("registerObject"), std::string::npos) << output.all();
}
