// Namespaces: lookup through parents, parent links, packages in various orders, tab completion.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/core/namespace.h"
#include "console/core/variableDictionary.h"
#include "console/consoleTestSupport.h"

namespace
{
   // Namespaces, functions and packages are all named by string table entries in these calls, so
   // each plain name passes through the table before it is used.
   StringTableEntry intern(const char* name)
   {
      return gStringTable->insert(name);
   }

   // The completion tests register this so that a name exists to be completed; they don't read its
   // result.
   const char* nameReturner(SimObject*, S32, const char** argv)
   {
      return argv[0];
   }

   // Each command returns its own tag, so a call shows which definition ran.
   template <int Tag>
   S32 tagged(SimObject*, S32, const char**)
   {
      // The tag is a template argument because a command is a plain function with no data of its
      // own: tagged<2> and tagged<3> are two separate functions.
      return Tag;
   }

   // Finds the namespace or makes it on first use. Without a package the second key is null, which
   // names the plain namespace and not a package layer. Namespaces outlive the test that made
   // them, so each test uses names of its own.
   Namespace* ns(const char* name, const char* package = nullptr)
   {
      return Namespace::find(intern(name), package ? intern(package) : nullptr);
   }

   // Runs the definition that a lookup from this namespace reaches and reads its text result back
   // as a number. A failed lookup gives -1, so tags must not be negative.
   S32 callTag(Namespace* space, const char* function)
   {
      Namespace::Entry* e = space->lookup(intern(function));
      if (!e)
         return -1;
      const char* argv[] = { function };
      return atoi(e->execute(1, argv, &gEvalState));
   }

   /// What a parent call sees: the next definition above the one that runs.
   S32 callParentTag(Namespace* space, const char* function)
   {
      // The parent is taken from the namespace of the entry found, not from the one asked. If a
      // leaf inherits the function from its base, the search goes on above the base.
      Namespace::Entry* e = space->lookup(intern(function));
      if (!e || !e->mNamespace->mParent)
         return -1;
      return callTag(e->mNamespace->mParent, function);
   }
}

TEST(ConsoleNamespaces, LookupSeesOwnEntriesFirstThenParents)
{
   Namespace* base = ns("NsLookupBase");
   Namespace* mid = ns("NsLookupMid");
   Namespace* leaf = ns("NsLookupLeaf");
   // The chain is leaf, mid, base. Nothing is added to mid, so it stands for a namespace that only
   // passes its parent's entries on.
   ASSERT_TRUE(mid->linkToParent(base));
   ASSERT_TRUE(leaf->linkToParent(mid));

   base->addCommand(intern("onlyInBase"), tagged<1>, "", 0, 0);
   base->addCommand(intern("overridden"), tagged<2>, "", 0, 0);
   leaf->addCommand(intern("overridden"), tagged<3>, "", 0, 0);

   EXPECT_EQ(callTag(leaf, "onlyInBase"), 1);
   EXPECT_EQ(callTag(leaf, "overridden"), 3);
   // The override in leaf must not show from mid, which is above it.
   EXPECT_EQ(callTag(mid, "overridden"), 2);
   EXPECT_EQ(callTag(base, "missing"), -1);
   // A namespace without entries answers with its parent's table.
   EXPECT_EQ(mid->lookup(intern("overridden")), base->lookup(intern("overridden")));

   Vector<Namespace::Entry*> entries;
   // Base has two names and leaf redefines one of them, so the list holds two entries and not
   // three: "overridden" is there once, in leaf's version.
   leaf->getEntryList(&entries);
   ASSERT_EQ(entries.size(), 2u);
   EXPECT_STREQ(entries[0]->mFunctionName, "onlyInBase");
   EXPECT_EQ(entries[1]->mNamespace, leaf);
}

// Lookups walk from child to parent, so a loop would leave them without an end. Both the two-step
// loop and a namespace as its own parent must be refused.
TEST(ConsoleNamespaces, LinkingRefusesALoop)
{
   Namespace* base = ns("NsLoopBase");
   Namespace* leaf = ns("NsLoopLeaf");
   ASSERT_TRUE(leaf->linkToParent(base));
   // The refusal is reported by the return value alone; the console stays quiet.
   CapturedOutput out;
   EXPECT_FALSE(base->linkToParent(leaf));
   EXPECT_FALSE(base->linkToParent(base));
   EXPECT_TRUE(out.all().empty()) << out.all();
   EXPECT_EQ(base->getParent(), nullptr);
   // A missing name takes the search past the last parent, so it comes back with null only if no
   // loop was made.
   EXPECT_EQ(leaf->lookup(gStringTable->insert("nsLoopNoSuch")), nullptr);
}

// A namespace has one parent at a time, and repeated links to that parent are counted. The parent
// is dropped when as many unlinks as links have been made.
TEST(ConsoleNamespaces, LinkingChecksTheExistingParentAndCountsLinks)
{
   Namespace* a = ns("NsLinkA");
   Namespace* b = ns("NsLinkB");
   Namespace* child = ns("NsLinkChild");

   ASSERT_TRUE(child->linkToParent(a));
   {
      CapturedOutput out;
      // The refused link must leave the old parent in place, as the check of getParent below
      // shows.
      EXPECT_FALSE(child->linkToParent(b));
      EXPECT_TRUE(out.contains("Error: cannot change namespace parent linkage for NsLinkChild from NsLinkA to NsLinkB."))
         << out.all();
      EXPECT_EQ(child->getParent(), a);
   }
   {
      CapturedOutput out;
      // The message names the parent the child really has, NsLinkA, not the one passed in.
      EXPECT_FALSE(child->unlinkFromParent(b));
      EXPECT_TRUE(out.contains("Error, cannot unlink namespace parent linkage for NsLinkChild for NsLinkA."))
         << out.all();
   }
   // Linking to the same parent succeeds and brings the count to 2. The first unlink leaves 1, so
   // the parent stays; the second leaves 0 and clears it.
   ASSERT_TRUE(child->linkToParent(a));
   EXPECT_TRUE(child->unlinkFromParent(a));
   EXPECT_EQ(child->getParent(), a);
   EXPECT_TRUE(child->unlinkFromParent(a));
   EXPECT_EQ(child->getParent(), nullptr);
   // Here the parent comes first and the child second, the reverse of child->linkToParent(parent).
   // The new parent is accepted because the count is back at 0.
   EXPECT_TRUE(Con::linkNamespaces("NsLinkB", "NsLinkChild"));
   EXPECT_EQ(child->getParent(), b);
}

TEST(ConsoleNamespaces, LinkingRefreshesCachedLookups)
{
   Namespace* parent = ns("NsCacheParent");
   Namespace* child = ns("NsCacheChild");
   parent->addCommand(intern("inheritedLater"), tagged<5>, "", 0, 0);
   child->addCommand(intern("own"), tagged<6>, "", 0, 0);

   // This lookup has to come before the link: it makes the child build its table without the
   // parent, so the next one fails if that table is kept.
   EXPECT_EQ(callTag(child, "inheritedLater"), -1);
   ASSERT_TRUE(child->linkToParent(parent));
   EXPECT_EQ(callTag(child, "inheritedLater"), 5);
   ASSERT_TRUE(child->unlinkFromParent(parent));
   EXPECT_EQ(callTag(child, "inheritedLater"), -1);

   // A link deep in a chain reaches the tables below it (one with entries of its own, one sharing
   // its parent's), and leaves a table beside it as it was.
   Namespace* other = ns("NsCacheOther");
   // The same name with another tag, 7 against 5, shows which parent an inherited call came from.
   other->addCommand(intern("inheritedLater"), tagged<7>, "", 0, 0);
   Namespace* grandchild = ns("NsCacheGrandchild");
   Namespace* sibling = ns("NsCacheSibling");
   ASSERT_TRUE(child->linkToParent(parent));
   ASSERT_TRUE(grandchild->linkToParent(child));
   ASSERT_TRUE(sibling->linkToParent(parent));
   // These calls fill the tables of grandchild and sibling before the link above them changes.
   EXPECT_EQ(callTag(grandchild, "inheritedLater"), 5);
   EXPECT_EQ(callTag(grandchild, "own"), 6);
   EXPECT_EQ(callTag(sibling, "inheritedLater"), 5);
   // Only the link in the middle is cut. The grandchild's own link is untouched, yet it must lose
   // what came from parent, while sibling keeps it.
   ASSERT_TRUE(child->unlinkFromParent(parent));
   EXPECT_EQ(callTag(grandchild, "inheritedLater"), -1);
   EXPECT_EQ(callTag(sibling, "inheritedLater"), 5);
   ASSERT_TRUE(child->linkToParent(other));
   EXPECT_EQ(callTag(grandchild, "inheritedLater"), 7);
   EXPECT_EQ(callTag(child, "inheritedLater"), 7);
   EXPECT_EQ(callTag(grandchild, "own"), 6);
   EXPECT_EQ(callTag(sibling, "inheritedLater"), 5);
   // "own" reached the grandchild through child alone, so it is lost here and still found in
   // child.
   ASSERT_TRUE(grandchild->unlinkFromParent(child));
   EXPECT_EQ(callTag(grandchild, "own"), -1);
   EXPECT_EQ(callTag(child, "own"), 6);
   ASSERT_TRUE(child->unlinkFromParent(other));
   ASSERT_TRUE(sibling->unlinkFromParent(parent));
}

// Active packages form a stack over the namespaces they extend, and the newest is searched first.
// The stack is shared by the whole program: the exact counts below need it empty at the start, and
// the test leaves it empty.
TEST(ConsoleNamespaces, PackagesOverrideAndStackInActivationOrder)
{
   Namespace* global = Namespace::global();
   global->addCommand(intern("pkgFn"), tagged<10>, "", 0, 0);
   // A null name with a package is that package's layer over the global namespace.
   Namespace::find(nullptr, intern("PkgP"))->addCommand(intern("pkgFn"), tagged<11>, "", 0, 0);
   Namespace::find(nullptr, intern("PkgQ"))->addCommand(intern("pkgFn"), tagged<12>, "", 0, 0);
   Namespace::find(nullptr, intern("PkgQ"))->addCommand(intern("onlyInQ"), tagged<13>, "", 0, 0);

   // A package is known once a namespace has been made for it; it need not be active.
   EXPECT_TRUE(Namespace::isPackage(intern("PkgP")));
   EXPECT_FALSE(Namespace::isPackage(intern("NotAPackage")));
   EXPECT_STREQ(Con::executef("isPackage", "PkgQ"), "1");

   EXPECT_EQ(callTag(global, "pkgFn"), 10);
   Con::executef("activatePackage", "PkgP");
   EXPECT_EQ(callTag(global, "pkgFn"), 11);
   // The running definition is in PkgP's layer, so its parent is the global one with tag 10.
   EXPECT_EQ(callParentTag(global, "pkgFn"), 10);

   // Activating again changes nothing.
   Namespace::activatePackage(intern("PkgP"));
   EXPECT_EQ(Namespace::getActivePackageCount(), 1u);
   EXPECT_EQ(callParentTag(global, "pkgFn"), 10);

   Namespace::activatePackage(intern("PkgQ"));
   EXPECT_EQ(callTag(global, "pkgFn"), 12);
   // The order is now PkgQ, PkgP, global, so the parent of 12 is 11.
   EXPECT_EQ(callParentTag(global, "pkgFn"), 11);
   EXPECT_EQ(callTag(global, "onlyInQ"), 13);

   // Deactivating the older package takes the newer one off too.
   Con::executef("deactivatePackage", "PkgP");
   EXPECT_EQ(Namespace::getActivePackageCount(), 0u);
   EXPECT_EQ(callTag(global, "pkgFn"), 10);
   EXPECT_EQ(callTag(global, "onlyInQ"), -1);

   // The other order: q first, then p; deactivating p leaves q.
   Namespace::activatePackage(intern("PkgQ"));
   Namespace::activatePackage(intern("PkgP"));
   EXPECT_EQ(callTag(global, "pkgFn"), 11);
   EXPECT_EQ(callParentTag(global, "pkgFn"), 12);
   Namespace::deactivatePackage(intern("PkgP"));
   EXPECT_EQ(callTag(global, "pkgFn"), 12);
   EXPECT_EQ(callTag(global, "onlyInQ"), 13);

   // Suspending takes every package off; resuming puts them back in order.
   Namespace::activatePackage(intern("PkgP"));
   // PkgQ and PkgP are both active here, with PkgP on top. The tags 11 and then 12 after resuming
   // show that this order was kept.
   Namespace::suspendPackages();
   EXPECT_EQ(callTag(global, "pkgFn"), 10);
   Namespace::resumePackages();
   EXPECT_EQ(Namespace::getActivePackageCount(), 2u);
   EXPECT_EQ(callTag(global, "pkgFn"), 11);
   EXPECT_EQ(callParentTag(global, "pkgFn"), 12);

   // PkgQ lies below PkgP, so both go and the global definition answers again.
   Namespace::deactivatePackage(intern("PkgQ"));
   EXPECT_EQ(callTag(global, "pkgFn"), 10);
   // Deactivating an inactive package does nothing.
   Namespace::deactivatePackage(intern("PkgQ"));
   EXPECT_EQ(callTag(global, "pkgFn"), 10);
}

// The method has three definitions: 20 in the parent class, 21 in the class and 22 in the package
// layer. The layer must go between callers and the class without breaking the class's link to its
// parent.
TEST(ConsoleNamespaces, PackagesReachClassNamespaces)
{
   Namespace* parent = ns("PkgClassParent");
   Namespace* cls = ns("PkgClass");
   ASSERT_TRUE(cls->linkToParent(parent));
   parent->addCommand(intern("method"), tagged<20>, "", 0, 0);
   cls->addCommand(intern("method"), tagged<21>, "", 0, 0);
   ns("PkgClass", "PkgClassPackage")->addCommand(intern("method"), tagged<22>, "", 0, 0);

   Namespace::activatePackage(intern("PkgClassPackage"));
   EXPECT_EQ(callTag(cls, "method"), 22);
   EXPECT_EQ(callParentTag(cls, "method"), 21);
   // The link to the parent class still holds under the package layer.
   EXPECT_TRUE(cls->linkToParent(parent));
   // The second link brought the count to 2 and this brings it back to 1, so the first link
   // survives and is used again after the package is off.
   EXPECT_TRUE(cls->unlinkFromParent(parent));
   Namespace::deactivatePackage(intern("PkgClassPackage"));
   EXPECT_EQ(callTag(cls, "method"), 21);
   EXPECT_EQ(callParentTag(cls, "method"), 20);
}

TEST(ConsoleNamespaces, PackageLimitIsReported)
{
   // Taken and not assumed to be 0. It is also the index of the first package this test activates.
   U32 before = Namespace::getActivePackageCount();
   char name[32];
   for (U32 i = before; i < Con::MaxPackages; i++)
   {
      snprintf(name, sizeof(name), "LimitPkg%u", i);
      // No namespace is made for these packages; one without definitions takes a place in the
      // stack all the same.
      Namespace::activatePackage(intern(name));
   }
   EXPECT_EQ(Namespace::getActivePackageCount(), U32(Con::MaxPackages));
   CapturedOutput out;
   Namespace::activatePackage(intern("OneTooMany"));
   EXPECT_TRUE(out.contains("ActivatePackage(OneTooMany) failed - Max package limit reached: 512")) << out.all();
   // Removing the oldest of the packages added here takes the newer ones off with it, so one call
   // restores the count.
   Namespace::deactivatePackage(Namespace::getActivePackage(before));
   EXPECT_EQ(Namespace::getActivePackageCount(), before);
}

TEST(ConsoleNamespaces, TabCompletionCyclesThroughMatchingNames)
{
   Namespace::global()->addCommand(intern("tabzAlpha"), nameReturner, "", 0, 0);
   Namespace::global()->addCommand(intern("tabzBeta"), nameReturner, "", 0, 0);

   char buffer[256];
   strcpy(buffer, "tabz");
   // The cursor passed in is the length of the typed text, 4; the one returned is the end of the
   // completed name, 9. The last argument picks the direction, true for forward.
   U32 cursor = Con::tabComplete(buffer, 4, sizeof(buffer), true);
   EXPECT_STREQ(buffer, "tabzAlpha");
   EXPECT_EQ(cursor, 9u);
   // The buffer now holds "tabzAlpha", but the next match is "tabzBeta", so completion goes on
   // from the typed "tabz" and not from the text in the buffer.
   cursor = Con::tabComplete(buffer, cursor, sizeof(buffer), true);
   EXPECT_STREQ(buffer, "tabzBeta");
   // Going forward from the last match stays there and does not wrap to the first.
   cursor = Con::tabComplete(buffer, cursor, sizeof(buffer), true);
   EXPECT_STREQ(buffer, "tabzBeta");
   cursor = Con::tabComplete(buffer, cursor, sizeof(buffer), false);
   EXPECT_STREQ(buffer, "tabzAlpha");

   strcpy(buffer, "echo(TABZ");
   // Only the word after the bracket is completed, in any case. A fresh completion that goes
   // backward starts at the last match: 5 characters kept plus 8 of "tabzBeta" give 13.
   cursor = Con::tabComplete(buffer, 9, sizeof(buffer), false);
   EXPECT_STREQ(buffer, "echo(tabzBeta");
   EXPECT_EQ(cursor, 13u);

   Con::setVariable("$tabzVariable", "1");
   strcpy(buffer, "$tabzV");
   // A leading "$" makes completion search the global variables, not the functions.
   Con::tabComplete(buffer, 6, sizeof(buffer), true);
   EXPECT_STREQ(buffer, "$tabzVariable");

   buffer[0] = 0;
   EXPECT_EQ(Con::tabComplete(buffer, 0, sizeof(buffer), true), 0u);
}

TEST(ConsoleNamespaces, TabCompletionAfterAnObjectOffersItsMethods)
{
   FakeObjectSystem sim;
   Namespace* space = ns("TabObjectSpace");
   space->addCommand(intern("tabzMethod"), nameReturner, "", 0, 0);
   sim.add(300, "tabObject", space);

   char buffer[256];
   strcpy(buffer, "tabObject.tabz");
   // The part before the dot is resolved to an object, and its namespace supplies the names. The
   // 10 characters up to the dot plus 10 of "tabzMethod" give 20.
   U32 cursor = Con::tabComplete(buffer, 14, sizeof(buffer), true);
   EXPECT_STREQ(buffer, "tabObject.tabzMethod");
   EXPECT_EQ(cursor, 20u);

   strcpy(buffer, "nobodyHere.tab");
   // With no such object, or no name before the dot, text and cursor stay as they were.
   EXPECT_EQ(Con::tabComplete(buffer, 14, sizeof(buffer), true), 14u);
   EXPECT_STREQ(buffer, "nobodyHere.tab");
   strcpy(buffer, ".tab");
   EXPECT_EQ(Con::tabComplete(buffer, 4, sizeof(buffer), true), 4u);
}

TEST(ConsoleNamespaces, BacktraceListsNamedFrames)
{
   Namespace* space = ns("TraceSpace");
   gEvalState.pushFrame(intern("traceOuter"), nullptr);
   // A frame without a function name must leave no mark in the trace, not even an arrow.
   gEvalState.pushFrame(nullptr, nullptr);
   gEvalState.pushFrame(intern("inner"), space);
   CapturedOutput out;
   Con::executef("backtrace");
   // The three pops match the three pushes; the stack is shared, and other tests expect it to be
   // empty.
   gEvalState.popFrame();
   gEvalState.popFrame();
   gEvalState.popFrame();
   EXPECT_TRUE(out.contains("BackTrace: ->traceOuter->TraceSpace::inner")) << out.all();
}

TEST(ConsoleNamespaces, FindKeepsOneNamespacePerNameAndPackageAmongMany)
{
   // Enough namespaces to grow the index several times; each is found again, by any case of its
   // name, and a package layer of the same name is a namespace of its own.
   const int count = 5000;
   std::vector<Namespace*> made;
   char name[64];
   for (int i = 0; i < count; i++)
   {
      snprintf(name, sizeof(name), "NsManyName%d", i);
      made.push_back(ns(name));
   }
   // Made after all the others, so it must come first in the list walked below.
   Namespace* packaged = ns("NsManyName17", "NsManyPackage");
   EXPECT_NE(packaged, made[17]);
   EXPECT_EQ(ns("NsManyName17", "NsManyPackage"), packaged);
   EXPECT_TRUE(Namespace::isPackage(intern("NsManyPackage")));

   for (int i = 0; i < count; i++)
   {
      // Odd numbers are asked for in upper case and even ones in lower case, so none is spelled as
      // it was when made.
      snprintf(name, sizeof(name), i % 2 ? "NSMANYNAME%d" : "nsmanyname%d", i);
      ASSERT_EQ(ns(name), made[i]) << name;
   }

   // The list still runs newest first, each namespace once.
   std::vector<Namespace*> listed;
   // The list also holds namespaces of other tests, and some have no name, hence the null check
   // before strncmp. The packaged one is let in by its address, since the last condition keeps
   // other package layers out.
   for (Namespace* walk = Namespace::getFirst(); walk; walk = walk->mNext)
      if (walk == packaged || (walk->mName && !strncmp(walk->mName, "NsManyName", 10) && !walk->mPackage))
         listed.push_back(walk);
   ASSERT_EQ(listed.size(), size_t(count + 1));
   EXPECT_EQ(listed[0], packaged);
   // Newest first means reversed: made[0] is at listed[5000] and made[4999] at listed[1], right
   // after the packaged one.
   for (int i = 0; i < count; i++)
      EXPECT_EQ(listed[size_t(count - i)], made[size_t(i)]);
}
