// SimSet and SimGroup: membership, ordering, ownership, name lookup, iteration and their script methods.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "console/consoleTestSupport.h"
#include "core/memStream.h"
#include "console/objects/simTestSupport.h"

namespace
{
   // Held in a function so that it exists on first use. The log is shared by the whole program and
   // keeps old entries, so a test has to clear it before relying on its content.
   std::vector<SimObjectId>& removalLog()
   {
      static std::vector<SimObjectId> log;
      return log;
   }

   // Works like removalLog, but is filled from destructors, so the order of destruction can be
   // compared separately from the order of removal.
   std::vector<SimObjectId>& destructionLog()
   {
      static std::vector<SimObjectId> log;
      return log;
   }
}

/// Logs its unregistration and destruction.
class SimLoggedTestObject : public SimObject
{
   typedef SimObject Parent;

public:
   DECLARE_CONOBJECT(SimLoggedTestObject);
   // The id can still be read here because the SimObject part is destroyed after this body.
   ~SimLoggedTestObject() override { destructionLog().push_back(getId()); }
   void onRemove() override
   {
      // Logged before the base call, so the entry marks the start of the removal.
      removalLog().push_back(getId());
      Parent::onRemove();
   }
};
IMPLEMENT_CONOBJECT(SimLoggedTestObject);

// The group counterpart of the logged object. Its entries show where a group stands in relation to
// its members when a whole tree is deleted.
class SimLoggedTestGroup : public SimGroup
{
   typedef SimGroup Parent;

public:
   DECLARE_CONOBJECT(SimLoggedTestGroup);
   // A derived destructor body runs before the base destructor, so the group's id is logged ahead
   // of whatever the SimGroup destructor does.
   ~SimLoggedTestGroup() override { destructionLog().push_back(getId()); }
   void onRemove() override
   {
      removalLog().push_back(getId());
      Parent::onRemove();
   }
};
IMPLEMENT_CONOBJECT(SimLoggedTestGroup);

/// Adds an object to a set from its onRemove, as a script callback might.
class SimAddingTestObject : public SimObject
{
   typedef SimObject Parent;

public:
   // While this is null, onRemove adds nothing.
   SimSet* into = nullptr;
   // Null means that the object tries to add itself.
   SimObject* what = nullptr;

   DECLARE_CONOBJECT(SimAddingTestObject);
   void onRemove() override
   {
      // Runs before the base onRemove, so the addition is attempted while the removal is still
      // under way.
      if (into)
         into->addObject(what ? what : this);
      Parent::onRemove();
   }
};
IMPLEMENT_CONOBJECT(SimAddingTestObject);

namespace
{
   // Returns a copy of the member list, so a comparison is not affected by later changes to the
   // set.
   std::vector<SimObject*> members(SimSet* set)
   {
      return std::vector<SimObject*>(set->begin(), set->end());
   }
}

using SimSetTest = SimTest;

//------------------------------------------------------------------------------
// Sets

TEST_F(SimSetTest, OrderingOperations)
{
   SimSet* set = make<SimSet>();
   SimObject* a = make<SimObject>();
   SimObject* b = make<SimObject>();
   SimObject* c = make<SimObject>();
   // One add call takes several objects and appends them in argument order.
   call(set, "add", idText(a).c_str(), idText(b).c_str(), idText(c).c_str());
   ASSERT_EQ(members(set), (std::vector<SimObject*>{ a, b, c }));

   call(set, "pushToBack", idText(c).c_str()); // already last: nothing changes
   EXPECT_EQ(members(set), (std::vector<SimObject*>{ a, b, c }));
   call(set, "pushToBack", idText(a).c_str());
   EXPECT_EQ(members(set), (std::vector<SimObject*>{ b, c, a }));
   // Moves an existing member: {b, c, a} becomes {a, b, c}, with the others keeping their order.
   call(set, "bringToFront", idText(a).c_str());
   EXPECT_EQ(members(set), (std::vector<SimObject*>{ a, b, c }));
   // The first object is placed directly before the second, so c moves in front of b.
   call(set, "reorder", idText(c).c_str(), idText(b).c_str());
   EXPECT_EQ(members(set), (std::vector<SimObject*>{ a, c, b }));
   // Does the same under another script name: taking a out of {a, c, b} leaves {c, b}, and placing
   // it before b gives {c, a, b}.
   call(set, "reorderChild", idText(a).c_str(), idText(b).c_str());
   EXPECT_EQ(members(set), (std::vector<SimObject*>{ c, a, b }));

   SimObject* outsider = make<SimObject>();
   // Both objects must be members. A foreign one in either position makes the call return false
   // and leaves the order alone.
   EXPECT_FALSE(set->reOrder(a, outsider));
   EXPECT_FALSE(set->reOrder(outsider, a));
   // Placing a member before itself counts as success and changes nothing.
   EXPECT_TRUE(set->reOrder(a, a));
   EXPECT_EQ(members(set), (std::vector<SimObject*>{ c, a, b }));

   // Already a member, so it moves to the back rather than being added twice: {c, a, b} becomes
   // {a, b, c}.
   set->pushObject(c);
   EXPECT_EQ(members(set), (std::vector<SimObject*>{ a, b, c }));
   // Takes off the last member, here c, without deleting it.
   set->popObject();
   EXPECT_EQ(members(set), (std::vector<SimObject*>{ a, b }));
}

TEST_F(SimSetTest, ListKeepsOrderThroughRemovalsAtEitherEnd)
{
   // Removals near the front leave a gap before the first member; every operation must still see
   // the members in order, as a plain vector given the same operations does.
   std::vector<SimObject*> objects;
   for (U32 i = 0; i < 12; i++)
      objects.push_back(make<SimObject>());
   // The bare list is tested without a set around it. It does not own the objects, so removing
   // them here leaves them alive.
   SimObjectList list;
   std::vector<SimObject*> model;
   // Compares content, size and the index of each member with the model. An ASSERT inside a lambda
   // leaves just the lambda, so the test goes on after a failed check.
   auto check = [&](const char* step) {
      ASSERT_EQ(std::vector<SimObject*>(list.begin(), list.end()), model) << step;
      ASSERT_EQ(list.size(), U32(model.size())) << step;
      for (U32 i = 0; i < model.size(); i++)
         ASSERT_EQ(list.find(model[i]), S32(i)) << step;
   };
   // Applies the removal to both sides, which keeps the model valid for the next check.
   auto remove = [&](SimObject* object) {
      list.removeObject(object);
      model.erase(std::find(model.begin(), model.end(), object));
   };
   for (SimObject* object : objects)
   {
      list.pushBack(object);
      list.pushBack(object); // already there
      model.push_back(object);
   }
   check("filled");
   remove(objects[0]);
   remove(objects[1]);
   // Not at the front: the list starts with objects 2, 3 and 4 by now, so this closes a hole
   // behind the first member. Objects 2 and 4 to 11 remain.
   remove(objects[3]);
   check("front removals");
   // Object 11 is the last member and 9 then lies just before the end, leaving 2, 4, 5, 6, 7, 8
   // and 10.
   remove(objects[11]);
   remove(objects[9]);
   check("back removals");
   // Inserting at index 0 has to mean before the first member even though unused space lies ahead
   // of it.
   list.insert(0, objects[11]);
   model.insert(model.begin(), objects[11]);
   list.pushBackMoving(objects[2]);
   // The same move on the model: object 2 stands at index 1 after the insertion, and rotating from
   // there puts it at the end, giving 11, 4, 5, 6, 7, 8, 10, 2.
   std::rotate(model.begin() + 1, model.begin() + 2, model.end());
   check("insert and move into a list with a gap");
   list.removeObject(objects[0]); // not a member
   EXPECT_EQ(list.find(objects[0]), -1);
   // Empties the front until 10 and 2 are left, which makes the gap outgrow the members.
   while (model.size() > 2)
      remove(model.front());
   list.push_back(objects[0]); // the gap is now larger than the list: given back
   model.push_back(objects[0]);
   check("push after the gap");
   // The ids rise in creation order, so 10, 2, 0 becomes 0, 2, 10.
   list.sortById();
   std::sort(model.begin(), model.end(), [](SimObject* a, SimObject* b) { return a->getId() < b->getId(); });
   check("sorted");
   while (!model.empty())
   {
      EXPECT_EQ(list.last(), model.back());
      list.pop_back();
      model.pop_back();
   }
   check("emptied");
   EXPECT_TRUE(list.empty());
   // A list that has been emptied must take new members as a fresh one does.
   list.push_back(objects[5]);
   model.push_back(objects[5]);
   check("reused");
}

TEST_F(SimSetTest, ScriptMethodsReportBadArguments)
{
   SimSet* set = make<SimSet>();
   SimObject* a = make<SimObject>("SetMemberA");
   set->addObject(a);
   // Starts after the set-up, so it holds just what the script calls print.
   CapturedOutput output;

   EXPECT_EQ(call(set, "getCount"), "1");
   EXPECT_EQ(call(set, "getObject", "0"), idText(a));
   // A bad index gives "-1" besides the message, so scripts can tell it from an object's id.
   EXPECT_EQ(call(set, "getObject", "1"), "-1");
   EXPECT_TRUE(output.contains("Set::getObject index out of range."));

   call(set, "add", "NoSuchObjectForSet");
   EXPECT_TRUE(output.contains("Set::add: Object \"NoSuchObjectForSet\" doesn't exist"));
   // RootGroup exists but is no member, which is reported differently from a name that finds no
   // object.
   call(set, "remove", "RootGroup");
   EXPECT_TRUE(output.contains("Set::remove: Object \"RootGroup\" does not exist in set"));
   EXPECT_EQ(call(set, "isMember", "NoSuchObjectForSet"), "0");
   EXPECT_TRUE(output.contains("SimSet::isMember: NoSuchObjectForSet is not an object."));
   EXPECT_EQ(call(set, "isMember", "SetMemberA"), "1");

   // Drops the earlier messages, so the match below can come only from the listing.
   output.clear();
   call(set, "listObjects");
   EXPECT_TRUE(output.contains("   " + idText(a) + ",\"SetMemberA\": SimObject "));

   call(set, "remove", "SetMemberA");
   EXPECT_EQ(set->size(), 0u);
}

TEST_F(SimSetTest, ScriptArgumentsThatWouldBreakTheTreeAreRefused)
{
   // Each case runs on fresh objects: set S {A, B}, group G {Sub {Leaf}, M}, and Outsider in the root
   // group. The call must print the error (or, where none is given, nothing) and leave every
   // membership as it was.
   struct Objects
   {
      SimSet* set;
      SimGroup* group;
      SimGroup* sub;
      SimObject* a;
      SimObject* b;
      SimObject* leaf;
      SimObject* m;
      SimObject* outsider;
   };
   struct Case
   {
      const char* what;
      // Takes the objects as a parameter because the table is built before they exist.
      std::function<void(const Objects&)> call;
      std::string error; // %set, %group, %outsider and %a stand for those ids; empty: nothing is printed
   };
   // A row with an empty error demands silence, not merely the absence of a known message. The
   // rows that add a parent or the root group would close a cycle in the tree if they were
   // accepted.
   const std::vector<Case> cases = {
      { "set adds itself", [](const Objects& o) { call(o.set, "add", idText(o.set).c_str()); },
        "SimSet::addObject - (%set) can't add self!" },
      { "group adds itself", [](const Objects& o) { call(o.group, "add", idText(o.group).c_str()); },
        "SimGroup::addObject - (%group) can't add self!" },
      { "group adds its own parent", [](const Objects& o) { call(o.sub, "add", idText(o.group).c_str()); }, "" },
      { "group adds the root group", [](const Objects& o) { call(o.sub, "add", "RootGroup"); }, "" },
      { "unknown id", [](const Objects& o) { call(o.set, "add", "987654"); },
        "Set::add: Object \"987654\" doesn't exist" },
      { "unknown name", [](const Objects& o) { call(o.group, "add", "NoSuchObjectAnywhere"); },
        "Set::add: Object \"NoSuchObjectAnywhere\" doesn't exist" },
      { "reorder before a foreign object",
        [](const Objects& o) { call(o.set, "reorder", idText(o.a).c_str(), idText(o.outsider).c_str()); }, "" },
      { "reorder a foreign object",
        [](const Objects& o) { call(o.set, "reorderChild", idText(o.outsider).c_str(), idText(o.a).c_str()); }, "" },
      { "bring a foreign object to the front",
        [](const Objects& o) { call(o.set, "bringToFront", idText(o.outsider).c_str()); }, "" },
      { "push an unknown object to the back", [](const Objects& o) { call(o.set, "pushToBack", "-5"); }, "" },
      { "push a foreign object to the back",
        [](const Objects& o) { call(o.set, "pushToBack", idText(o.outsider).c_str()); }, "" },
      { "bring an unknown object to the front", [](const Objects& o) { call(o.set, "bringToFront", "-5"); }, "" },
      { "reorder before an unknown object",
        [](const Objects& o) { call(o.set, "reorder", idText(o.a).c_str(), "NoSuchObjectAnywhere"); }, "" },
      { "index below the range", [](const Objects& o) { EXPECT_EQ(call(o.set, "getObject", "-1"), "-1"); },
        "Set::getObject index out of range." },
      { "index far above the range", [](const Objects& o) { EXPECT_EQ(call(o.set, "getObject", "2147483647"), "-1"); },
        "Set::getObject index out of range." },
      { "remove a foreign object", [](const Objects& o) { call(o.group, "remove", idText(o.a).c_str()); },
        "Set::remove: Object \"%a\" does not exist in set" },
   };

   for (const Case& test : cases)
   {
      // Adds the row's description to any failure below, since all rows share the same checks.
      SCOPED_TRACE(test.what);
      Objects o;
      o.set = make<SimSet>();
      o.group = make<SimGroup>();
      o.sub = make<SimGroup>(nullptr, o.group);
      o.leaf = make<SimObject>(nullptr, o.sub);
      o.m = make<SimObject>(nullptr, o.group);
      o.a = make<SimObject>();
      o.b = make<SimObject>();
      o.outsider = make<SimObject>();
      // Membership in the set does not change ownership: a and b stay in the root group, which is
      // why they are deleted one by one at the end.
      o.set->addObject(o.a);
      o.set->addObject(o.b);

      // A copy, because the rows are const and the ids differ from round to round.
      std::string error = test.error;
      for (auto [key, object] : { std::pair<const char*, SimObject*>{ "%set", o.set }, { "%group", o.group },
                                  { "%outsider", o.outsider }, { "%a", o.a } })
         if (size_t at = error.find(key); at != std::string::npos)
            error.replace(at, std::string(key).size(), idText(object));

      CapturedOutput output;
      test.call(o);
      if (error.empty())
         EXPECT_EQ(output.all(), "");
      else
         EXPECT_TRUE(output.contains(error)) << output.all();
      EXPECT_EQ(members(o.set), (std::vector<SimObject*>{ o.a, o.b }));
      EXPECT_EQ(members(o.group), (std::vector<SimObject*>{ o.sub, o.m }));
      EXPECT_EQ(members(o.sub), (std::vector<SimObject*>{ o.leaf }));
      EXPECT_EQ(o.group->getGroup(), Sim::getRootGroup());
      // The root group must never gain a parent, which is what accepting it into another group
      // would do.
      EXPECT_EQ(Sim::getRootGroup()->getGroup(), nullptr);
      EXPECT_EQ(o.outsider->getGroup(), Sim::getRootGroup());

      // Takes sub, leaf and m along, so these must not be deleted separately.
      o.group->deleteObject();
      o.set->deleteObject();
      o.a->deleteObject();
      o.b->deleteObject();
      o.outsider->deleteObject();
   }
}

TEST_F(SimSetTest, NothingJoinsOrIsAddedWhileOnItsWayOut)
{
   // A group being deleted takes no new member: the object stays where it was.
   SimGroup* dying = make<SimGroup>();
   SimAddingTestObject* member = make<SimAddingTestObject>(nullptr, dying);
   SimObject* bystander = make<SimObject>();
   // Member is inside the group it points at. Deleting the group removes member, whose onRemove
   // then tries to put bystander into that same group.
   member->into = dying;
   member->what = bystander;
   CapturedOutput output;
   dying->deleteObject();
   // The refusal is silent.
   EXPECT_TRUE(output.all().empty()) << output.all();
   EXPECT_TRUE(bystander->isProperlyAdded());
   // The object must not lose its old group in the attempt: it is neither deleted with the dying
   // group nor left without one.
   EXPECT_EQ(bystander->getGroup(), Sim::getRootGroup());

   // An object being deleted is not added to a set or a group.
   SimSet* set = make<SimSet>();
   SimGroup* group = make<SimGroup>();
   // The cast gives both list elements the same type, which the braced list needs. The group's own
   // addObject is still called if it is virtual.
   for (SimSet* target : { set, static_cast<SimSet*>(group) })
   {
      output.clear();
      SimAddingTestObject* leaving = make<SimAddingTestObject>();
      // With no other object given, the leaving object tries to add itself.
      leaving->into = target;
      leaving->deleteObject();
      EXPECT_TRUE(output.all().empty()) << output.all();
      EXPECT_EQ(target->size(), 0u);
   }
}

TEST_F(SimSetTest, DeletedMemberLeavesEverySet)
{
   SimSet* first = make<SimSet>();
   SimSet* second = make<SimSet>();
   SimObject* member = make<SimObject>();
   first->addObject(member);
   first->addObject(member); // twice: still one member
   second->addObject(member);
   EXPECT_EQ(first->size(), 1u);
   // Sets do not own their members, yet a deleted member must vanish from all of them, or they
   // would keep dangling pointers.
   member->deleteObject();
   EXPECT_EQ(first->size(), 0u);
   EXPECT_EQ(second->size(), 0u);
}

TEST_F(SimSetTest, DeletingASetLeavesItsMembers)
{
   SimSet* set = make<SimSet>();
   SimObject* member = make<SimObject>();
   set->addObject(member);
   set->deleteObject();
   // Deleting a set ends the membership alone; the object stays registered in its group.
   EXPECT_TRUE(member->isProperlyAdded());
   member->deleteObject(); // must not reach the deleted set
}

TEST_F(SimSetTest, FindObjectByPath)
{
   SimGroup* outer = make<SimGroup>("PathOuter");
   SimSet* inner = make<SimSet>("PathInner", outer);
   SimObject* leaf = make<SimObject>("PathLeaf");
   // The leaf belongs to the root group and is just listed in the inner set. The path lookup
   // follows membership, so it finds the leaf there.
   inner->addObject(leaf);
   EXPECT_EQ(Sim::findObject("PathOuter/PathInner/PathLeaf"), leaf);
   EXPECT_EQ(Sim::findObject("/PathOuter/PathInner"), inner);
   // The first part of a path may be an id as well as a name.
   EXPECT_EQ(Sim::findObject((idText(outer) + "/PathInner").c_str()), inner);
   EXPECT_EQ(Sim::findObject("PathOuter/NeverInternedChildName"), nullptr);
   EXPECT_EQ(Sim::findObject("PathOuter/PathLeaf"), nullptr); // not a member of the group itself
}

//------------------------------------------------------------------------------
// Groups

TEST_F(SimSetTest, AddingToAGroupMovesTheObject)
{
   SimGroup* first = make<SimGroup>();
   SimGroup* second = make<SimGroup>();
   SimObject* object = make<SimObject>("Mover", first);
   EXPECT_EQ(first->findObject("Mover"), object);

   // An object has one group at a time, so adding it here must take it out of the first group and
   // out of that group's name table.
   second->addObject(object);
   EXPECT_EQ(object->getGroup(), second);
   EXPECT_EQ(first->findObject("Mover"), nullptr);
   EXPECT_EQ(second->findObject("Mover"), object);
   EXPECT_FALSE(first->isMember(object));

   // The rename has to reach the name table of the current group, which is the second one after
   // the move.
   object->assignName("Renamed");
   EXPECT_EQ(second->findObject("Renamed"), object);
   EXPECT_EQ(second->findObject("Mover"), nullptr);
}

TEST_F(SimSetTest, GroupsRefuseToContainThemselves)
{
   SimGroup* outer = make<SimGroup>();
   SimGroup* inner = make<SimGroup>(nullptr, outer);
   CapturedOutput output;
   outer->addObject(outer);
   EXPECT_TRUE(output.contains("SimGroup::addObject - (" + idText(outer) + ") can't add self!"));
   // Inner already lies inside outer, so accepting this would make each contain the other. Unlike
   // adding itself, this case is checked through its effect and not through a message.
   inner->addObject(outer);
   EXPECT_EQ(outer->getGroup(), Sim::getRootGroup());
   EXPECT_EQ(inner->size(), 0u);
}

TEST_F(SimSetTest, DeletingAGroupDeletesEverythingBelowNewestFirst)
{
   // Both logs may hold entries from other tests, as objects are also destroyed during their
   // clean-up.
   removalLog().clear();
   destructionLog().clear();
   SimLoggedTestGroup* group = make<SimLoggedTestGroup>();
   SimLoggedTestObject* a = make<SimLoggedTestObject>(nullptr, group);
   SimLoggedTestGroup* sub = make<SimLoggedTestGroup>(nullptr, group);
   SimLoggedTestObject* b = make<SimLoggedTestObject>(nullptr, sub);
   SimLoggedTestObject* c = make<SimLoggedTestObject>(nullptr, group);
   // Read in advance because the objects are gone when the logs are compared. The order here is by
   // creation: group, a, sub, b, c.
   SimObjectId ids[] = { group->getId(), a->getId(), sub->getId(), b->getId(), c->getId() };

   // Members are added out of id order; deletion goes by id.
   group->reOrder(c, a);
   group->deleteObject();

   // The group comes first, then its members from the highest id down: c, then sub followed at
   // once by its own member b, then a. List order, which now starts with c and a, would have given
   // another sequence.
   EXPECT_EQ(removalLog(), (std::vector<SimObjectId>{ ids[0], ids[4], ids[2], ids[3], ids[1] }));
   // A logged group notes its own destruction before its members are destroyed.
   EXPECT_EQ(destructionLog(), (std::vector<SimObjectId>{ ids[0], ids[4], ids[2], ids[3], ids[1] }));
   for (SimObjectId id : ids)
      EXPECT_EQ(Sim::findObjectById(id), nullptr);
}

TEST_F(SimSetTest, ClearLeavesFormerMembersRegisteredAndUngrouped)
{
   SimGroup* group = make<SimGroup>();
   SimObject* member = make<SimObject>("Cleared", group);
   call(group, "clear");
   EXPECT_EQ(group->size(), 0u);
   // Clearing is not deletion, and it does not hand members to another group either.
   EXPECT_EQ(member->getGroup(), nullptr);
   EXPECT_TRUE(member->isProperlyAdded());
   EXPECT_EQ(group->findObject("Cleared"), nullptr);
   // Gives the object an owner again, so it is destroyed with the tree; an object without a group
   // would merely be unregistered at shutdown.
   Sim::getRootGroup()->addObject(member);
}

TEST_F(SimSetTest, FindObjectByInternalNameSearchesDepthFirst)
{
   SimGroup* root = make<SimGroup>();
   SimGroup* nested = make<SimGroup>(nullptr, root);
   SimObject* deep = make<SimObject>(nullptr, nested);
   SimObject* shallow = make<SimObject>(nullptr, root);
   deep->setInternalName("target");
   shallow->setInternalName("target");

   // Without the flag the search looks at direct members, so the nested match is passed over.
   EXPECT_EQ(root->findObjectByInternalName(ste("target")), shallow);
   // The nested group precedes shallow in the member list and is searched completely before the
   // walk moves on, so the deeper object wins.
   EXPECT_EQ(root->findObjectByInternalName(ste("target"), true), deep);
   EXPECT_EQ(call(root, "findObjectByInternalName", "target", "1"), idText(deep));
   EXPECT_EQ(call(root, "findObjectByInternalName", "target"), idText(shallow));
   // Scripts receive "0" when nothing matches.
   EXPECT_EQ(call(root, "findObjectByInternalName", "nothing", "1"), "0");
}

TEST_F(SimSetTest, GroupNameTableGrows)
{
   SimGroup* group = make<SimGroup>();
   // No buckets exist until the first named member arrives.
   EXPECT_EQ(group->getNameTableBucketCount(), 0u);
   char name[32];
   for (int i = 0; i < 30; i++)
   {
      Str::format(name, sizeof(name), "GrowMember%d", i);
      make<SimObject>(name, group);
      // The table holds 29 buckets up to the 29th name. The 30th, at i = 29, makes it grow to 59,
      // which is twice 29 plus one.
      EXPECT_EQ(group->getNameTableBucketCount(), i < 29 ? 29u : 59u);
   }
   // Growing has to file the earlier names anew, so every one of them is looked up again.
   for (int i = 0; i < 30; i++)
   {
      Str::format(name, sizeof(name), "GrowMember%d", i);
      EXPECT_NE(group->findObject(name), nullptr) << name;
   }
}

TEST_F(SimSetTest, IteratorsWalkDepthFirst)
{
   SimGroup* top = make<SimGroup>();
   SimObject* a = make<SimObject>(nullptr, top);
   SimGroup* sub = make<SimGroup>(nullptr, top);
   SimObject* b = make<SimObject>(nullptr, sub);
   SimSet* set = make<SimSet>(nullptr, top);
   SimObject* c = make<SimObject>(nullptr, top);
   // The object c is now reachable twice: as a member of top and through the set.
   set->addObject(c);

   std::vector<SimObject*> walked;
   // The iterator yields null at its end, which stops the loop.
   for (SimSetIterator it(top); *it; ++it)
      walked.push_back(*it);
   // This iterator also enters plain sets, so c appears once below set and once as a member of
   // top.
   EXPECT_EQ(walked, (std::vector<SimObject*>{ a, sub, b, set, c, c }));

   walked.clear();
   for (SimGroupIterator it(top); *it; ++it)
      walked.push_back(*it);
   // The group iterator reports the set but does not enter it, so c appears once.
   EXPECT_EQ(walked, (std::vector<SimObject*>{ a, sub, b, set, c }));

   SimGroup* empty = make<SimGroup>();
   // An empty group gives null straight away, so the loop form used above needs no separate check.
   EXPECT_EQ(*SimSetIterator(empty), nullptr);
}

TEST_F(SimSetTest, WriteNestsMembers)
{
   SimGroup* group = make<SimGroup>("NestingBox");
   make<SimObject>("NestedItem", group);
   U8 buffer[4096];
   MemStream stream(sizeof(buffer), buffer, false, true);
   group->write(stream, 0, 0);
   // Members follow the fields after a blank line, and each line of a member is indented by three
   // more spaces.
   EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), stream.getPosition()),
             "new SimGroup(NestingBox) {\r\n"
             "   canSaveDynamicFields = \"1\";\r\n"
             "\r\n"
             "   new SimObject(NestedItem) {\r\n"
             "      canSaveDynamicFields = \"1\";\r\n"
             "   };\r\n"
             "};\r\n");
}
