// SimSet and SimGroup: membership, ordering, ownership, name lookup, iteration and their script methods.
#include <gtest/gtest.h>

#include "console/consoleTestSupport.h"
#include "core/memStream.h"
#include "console/objects/simTestSupport.h"

namespace
{
   std::vector<SimObjectId>& removalLog()
   {
      static std::vector<SimObjectId> log;
      return log;
   }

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
   ~SimLoggedTestObject() override { destructionLog().push_back(getId()); }
   void onRemove() override
   {
      removalLog().push_back(getId());
      Parent::onRemove();
   }
};
IMPLEMENT_CONOBJECT(SimLoggedTestObject);

class SimLoggedTestGroup : public SimGroup
{
   typedef SimGroup Parent;

public:
   DECLARE_CONOBJECT(SimLoggedTestGroup);
   ~SimLoggedTestGroup() override { destructionLog().push_back(getId()); }
   void onRemove() override
   {
      removalLog().push_back(getId());
      Parent::onRemove();
   }
};
IMPLEMENT_CONOBJECT(SimLoggedTestGroup);

namespace
{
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
   call(set, "add", idText(a).c_str(), idText(b).c_str(), idText(c).c_str());
   ASSERT_EQ(members(set), (std::vector<SimObject*>{ a, b, c }));

   call(set, "pushToBack", idText(c).c_str()); // already last: nothing changes
   EXPECT_EQ(members(set), (std::vector<SimObject*>{ a, b, c }));
   call(set, "pushToBack", idText(a).c_str());
   EXPECT_EQ(members(set), (std::vector<SimObject*>{ b, c, a }));
   call(set, "bringToFront", idText(a).c_str());
   EXPECT_EQ(members(set), (std::vector<SimObject*>{ a, b, c }));
   call(set, "reorder", idText(c).c_str(), idText(b).c_str());
   EXPECT_EQ(members(set), (std::vector<SimObject*>{ a, c, b }));
   call(set, "reorderChild", idText(a).c_str(), idText(b).c_str());
   EXPECT_EQ(members(set), (std::vector<SimObject*>{ c, a, b }));

   SimObject* outsider = make<SimObject>();
   EXPECT_FALSE(set->reOrder(a, outsider));
   EXPECT_FALSE(set->reOrder(outsider, a));
   EXPECT_TRUE(set->reOrder(a, a));
   EXPECT_EQ(members(set), (std::vector<SimObject*>{ c, a, b }));

   set->pushObject(c);
   EXPECT_EQ(members(set), (std::vector<SimObject*>{ a, b, c }));
   set->popObject();
   EXPECT_EQ(members(set), (std::vector<SimObject*>{ a, b }));
}

TEST_F(SimSetTest, ScriptMethodsReportBadArguments)
{
   SimSet* set = make<SimSet>();
   SimObject* a = make<SimObject>("SetMemberA");
   set->addObject(a);
   CapturedOutput output;

   EXPECT_EQ(call(set, "getCount"), "1");
   EXPECT_EQ(call(set, "getObject", "0"), idText(a));
   EXPECT_EQ(call(set, "getObject", "1"), "-1");
   EXPECT_TRUE(output.contains("Set::getObject index out of range."));

   call(set, "add", "NoSuchObjectForSet");
   EXPECT_TRUE(output.contains("Set::add: Object \"NoSuchObjectForSet\" doesn't exist"));
   call(set, "remove", "RootGroup");
   EXPECT_TRUE(output.contains("Set::remove: Object \"RootGroup\" does not exist in set"));
   EXPECT_EQ(call(set, "isMember", "NoSuchObjectForSet"), "0");
   EXPECT_TRUE(output.contains("SimSet::isMember: NoSuchObjectForSet is not an object."));
   EXPECT_EQ(call(set, "isMember", "SetMemberA"), "1");

   output.clear();
   call(set, "listObjects");
   EXPECT_TRUE(output.contains("   " + idText(a) + ",\"SetMemberA\": SimObject "));

   call(set, "remove", "SetMemberA");
   EXPECT_EQ(set->size(), 0u);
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
   EXPECT_TRUE(member->isProperlyAdded());
   member->deleteObject(); // must not reach the deleted set
}

TEST_F(SimSetTest, FindObjectByPath)
{
   SimGroup* outer = make<SimGroup>("PathOuter");
   SimSet* inner = make<SimSet>("PathInner", outer);
   SimObject* leaf = make<SimObject>("PathLeaf");
   inner->addObject(leaf);
   EXPECT_EQ(Sim::findObject("PathOuter/PathInner/PathLeaf"), leaf);
   EXPECT_EQ(Sim::findObject("/PathOuter/PathInner"), inner);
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

   second->addObject(object);
   EXPECT_EQ(object->getGroup(), second);
   EXPECT_EQ(first->findObject("Mover"), nullptr);
   EXPECT_EQ(second->findObject("Mover"), object);
   EXPECT_FALSE(first->isMember(object));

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
   inner->addObject(outer);
   EXPECT_EQ(outer->getGroup(), Sim::getRootGroup());
   EXPECT_EQ(inner->size(), 0u);
}

TEST_F(SimSetTest, DeletingAGroupDeletesEverythingBelowNewestFirst)
{
   removalLog().clear();
   destructionLog().clear();
   SimLoggedTestGroup* group = make<SimLoggedTestGroup>();
   SimLoggedTestObject* a = make<SimLoggedTestObject>(nullptr, group);
   SimLoggedTestGroup* sub = make<SimLoggedTestGroup>(nullptr, group);
   SimLoggedTestObject* b = make<SimLoggedTestObject>(nullptr, sub);
   SimLoggedTestObject* c = make<SimLoggedTestObject>(nullptr, group);
   SimObjectId ids[] = { group->getId(), a->getId(), sub->getId(), b->getId(), c->getId() };

   // Members are added out of id order; deletion goes by id.
   group->reOrder(c, a);
   group->deleteObject();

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
   EXPECT_EQ(member->getGroup(), nullptr);
   EXPECT_TRUE(member->isProperlyAdded());
   EXPECT_EQ(group->findObject("Cleared"), nullptr);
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

   EXPECT_EQ(root->findObjectByInternalName(ste("target")), shallow);
   EXPECT_EQ(root->findObjectByInternalName(ste("target"), true), deep);
   EXPECT_EQ(call(root, "findObjectByInternalName", "target", "1"), idText(deep));
   EXPECT_EQ(call(root, "findObjectByInternalName", "target"), idText(shallow));
   EXPECT_EQ(call(root, "findObjectByInternalName", "nothing", "1"), "0");
}

TEST_F(SimSetTest, GroupNameTableGrows)
{
   SimGroup* group = make<SimGroup>();
   EXPECT_EQ(group->getNameTableBucketCount(), 0u);
   char name[32];
   for (int i = 0; i < 30; i++)
   {
      Str::format(name, sizeof(name), "GrowMember%d", i);
      make<SimObject>(name, group);
      EXPECT_EQ(group->getNameTableBucketCount(), i < 29 ? 29u : 59u);
   }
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
   set->addObject(c);

   std::vector<SimObject*> walked;
   for (SimSetIterator it(top); *it; ++it)
      walked.push_back(*it);
   EXPECT_EQ(walked, (std::vector<SimObject*>{ a, sub, b, set, c, c }));

   walked.clear();
   for (SimGroupIterator it(top); *it; ++it)
      walked.push_back(*it);
   EXPECT_EQ(walked, (std::vector<SimObject*>{ a, sub, b, set, c }));

   SimGroup* empty = make<SimGroup>();
   EXPECT_EQ(*SimSetIterator(empty), nullptr);
}

TEST_F(SimSetTest, WriteNestsMembers)
{
   SimGroup* group = make<SimGroup>("Box");
   make<SimObject>("Item", group);
   U8 buffer[4096];
   MemStream stream(sizeof(buffer), buffer, false, true);
   group->write(stream, 0, 0);
   EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), stream.getPosition()),
             "new SimGroup(Box) {\r\n"
             "   canSaveDynamicFields = \"1\";\r\n"
             "\r\n"
             "   new SimObject(Item) {\r\n"
             "      canSaveDynamicFields = \"1\";\r\n"
             "   };\r\n"
             "};\r\n");
}
