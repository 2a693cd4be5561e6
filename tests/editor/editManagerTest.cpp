// The edit manager: waking tells every object, in nested groups too, that the editor is on and sets
// the flag; sleeping any manager clears it; bookmarks hold the local control object's transform and
// ignore slots outside 0-9; the installed flag reaches the world objects and the sound emitters.
#include <gtest/gtest.h>

#include "console/objects/simSet.h"
#include "editor/editManager.h"
#include "editor/editorInstall.h"
#include "game/audioEmitter.h"
#include "game/shapeBase.h"
#include "gameplayTestWorld.h"
#include "sim/worldObjectHooks.h"
#include "support/objectSystemEnvironment.h"

namespace editManagerTest
{
   using namespace gameplayTestWorld;

   ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectSystemEnvironment(true));

   /// Counts what the edit manager tells it.
   class EditorWatcher : public SimObject
   {
      typedef SimObject Parent;

   public:
      DECLARE_CONOBJECT(EditorWatcher);
      void onEditorEnable() override { enabled++; }
      void onEditorDisable() override { disabled++; }
      // These are counts, not flags, so a test can tell a second walk over the objects from the
      // first.
      int enabled = 0;
      int disabled = 0;
   };
   IMPLEMENT_CONOBJECT(EditorWatcher);

   bool isIdentity(const MatrixF& mat)
   {
      // The comparison is exact, with no tolerance, so it suits matrices that were set to the
      // identity, not ones computed to be near it.
      const MatrixF identity(true);
      for (U32 i = 0; i < 16; i++)
         if (mat.m[i] != identity.m[i])
            return false;
      return true;
   }

   class EditManagerTest : public GameplayWorld
   {
   protected:
      void TearDown() override
      {
         // The flag is global and outlives the fixture, so a test that ends with a manager awake
         // would otherwise hand a set flag to the next one.
         missionEditorActive = false;
         GameplayWorld::TearDown();
      }
      EditManager* makeManager(const char* name = nullptr) { return keep(new EditManager, name); }
      EditorWatcher* makeWatcher(SimGroup* group)
      {
         EditorWatcher* watcher = new EditorWatcher;
         // EXPECT, because gtest's ASSERT macros can't be used in a function that returns a value;
         // after a failure the watcher is still added and returned.
         EXPECT_TRUE(watcher->registerObject());
         group->addObject(watcher);
         return watcher;
      }
   };

   TEST_F(EditManagerTest, WakingTellsEveryObjectAndSleepingEitherManagerClearsTheFlag)
   {
      SimGroup* nested = new SimGroup;
      ASSERT_TRUE(nested->registerObject());
      Sim::getRootGroup()->addObject(nested);
      made.push_back(nested);
      EditorWatcher* top = makeWatcher(Sim::getRootGroup());
      EditorWatcher* inner = makeWatcher(nested);
      // inner is not listed: it belongs to nested, and a SimGroup deletes its members along with
      // itself.
      made.push_back(top);

      EditManager* first = makeManager();
      EditManager* second = makeManager();
      EXPECT_FALSE(missionEditorActive);
      first->awaken();
      EXPECT_TRUE(missionEditorActive);
      EXPECT_EQ(top->enabled, 1);
      EXPECT_EQ(inner->enabled, 1);

      second->awaken();
      EXPECT_EQ(top->enabled, 2) << "a second manager walks the objects again";
      EXPECT_EQ(inner->enabled, 2);

      // first is still awake here, so the flag is no count of waking managers.
      second->sleep();
      EXPECT_FALSE(missionEditorActive) << "sleeping either manager clears the flag";
      EXPECT_EQ(top->disabled, 1);
      EXPECT_EQ(inner->disabled, 1);
      // The flag is already clear, yet the walk still runs: inner ends with two enables and two
      // disables.
      first->sleep();
      EXPECT_FALSE(missionEditorActive);
      EXPECT_EQ(inner->disabled, 2);
   }

   TEST_F(EditManagerTest, BookmarksHoldTheControlObjectsTransformAndIgnoreOtherSlots)
   {
      // Bookmarks read and move the connection's control object, so one must exist first. The
      // checks use the server's object directly, and no simulation step is needed between a script
      // call and its result.
      connect();
      ShapeBase* eye = server->getControlObject();
      ASSERT_NE(eye, nullptr);
      EditManager* manager = makeManager("TestEditManager");
      MatrixF at(true);
      at.setPosition(Point3F(3, 4, 5));
      eye->setTransform(at);

      // The object already stands at (3, 4, 5), so a stray write to a slot would show up as a
      // matrix other than the identity.
      Con::evaluate("TestEditManager.setBookmark(10); TestEditManager.setBookmark(-1);", false, "test/edit.cs");
      for (S32 slot = 0; slot < EditManager::BookmarkCount; slot++)
         EXPECT_TRUE(isIdentity(manager->getBookmark(slot))) << "slot " << slot;

      Con::evaluate("TestEditManager.setBookmark(4);", false, "test/edit.cs");
      EXPECT_EQ(manager->getBookmark(4).getPosition(), Point3F(3, 4, 5));

      // Moved away first, otherwise the check after gotoBookmark(4) would pass even if the call
      // did nothing.
      eye->setTransform(MatrixF(true));
      Con::evaluate("TestEditManager.gotoBookmark(4);", false, "test/edit.cs");
      EXPECT_EQ(eye->getPosition(), Point3F(3, 4, 5));
      // Only slot 4 is set. Had 10 been clamped to 9, or -1 to 0, the object would have jumped to
      // the origin.
      Con::evaluate("TestEditManager.gotoBookmark(10); TestEditManager.gotoBookmark(-1);", false, "test/edit.cs");
      EXPECT_EQ(eye->getPosition(), Point3F(3, 4, 5));
      // An unset slot holds the identity: the origin, unrotated.
      Con::evaluate("TestEditManager.gotoBookmark(0);", false, "test/edit.cs");
      EXPECT_EQ(eye->getPosition(), Point3F(0, 0, 0));
   }

   TEST_F(EditManagerTest, ScriptMethodsOnTheNameApplyToTheManager)
   {
      // The function is declared in a namespace called after the object, not after its class,
      // before the object exists.
      Con::evaluate("function NamedEditManager::answer(%this) { return 42; }"
                    "new EditManager(NamedEditManager);",
                    false, "test/edit.cs");
      SimObject* made = Sim::findObject("NamedEditManager");
      ASSERT_NE(dynamic_cast<EditManager*>(made), nullptr);
      EXPECT_STREQ(Con::evaluate("return NamedEditManager.answer();", false, "test/edit.cs"), "42");
      // Script created this manager, so it never went through makeManager() and the test deletes
      // it itself.
      made->deleteObject();
   }

   TEST_F(EditManagerTest, WithoutAConnectionBookmarksDoNothing)
   {
      // connect() is not called, so there is no control object to read or move; slot 2 must keep
      // its initial identity.
      EditManager* manager = makeManager();
      manager->setBookmark(2);
      manager->gotoBookmark(2);
      EXPECT_TRUE(isIdentity(manager->getBookmark(2)));
   }

   TEST_F(EditManagerTest, TheInstalledFlagReachesWorldObjectsAndSoundEmitters)
   {
      // The hooks are global to the program, so this holds only if whatever installed the editor
      // earlier also removed it.
      ASSERT_EQ(WorldObjects::hooks().isMissionEditorActive, nullptr);
      installEditor();
      ASSERT_NE(WorldObjects::hooks().isMissionEditorActive, nullptr);
      ASSERT_NE(AudioEmitter::smEditorActive, nullptr);
      EditManager* manager = makeManager();
      // A hook that is set means the editor is installed; what it returns tells whether a manager
      // is awake.
      EXPECT_FALSE(WorldObjects::hooks().isMissionEditorActive());
      manager->awaken();
      EXPECT_TRUE(WorldObjects::hooks().isMissionEditorActive());
      // Both hooks are called again after each change, which shows that they follow the flag and
      // don't keep its value from installation.
      EXPECT_TRUE(AudioEmitter::smEditorActive());
      manager->sleep();
      EXPECT_FALSE(WorldObjects::hooks().isMissionEditorActive());
      EXPECT_FALSE(AudioEmitter::smEditorActive());
      // Puts both hooks back to null, the state this test requires at its own start.
      removeEditor();
      EXPECT_EQ(WorldObjects::hooks().isMissionEditorActive, nullptr);
      EXPECT_EQ(AudioEmitter::smEditorActive, nullptr);
   }
}
