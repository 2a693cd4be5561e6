#include "editor/editManager.h"

#include <vector>

#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "platform/platformString.h"

IMPLEMENT_CONOBJECT(EditManager);

namespace
{
   /// Calls `step` on every object under the root group, descending into groups.
   template <class Step> void forEveryObject(Step step)
   {
      SimGroup* root = Sim::getRootGroup();
      if (!root)
         return;
      // Collected first: an object told the editor is on may add or remove others.
      std::vector<SimObjectPtr<SimObject>> objects;
      for (SimGroupIterator it(root); *it; ++it)
         objects.push_back(*it);
      for (SimObjectPtr<SimObject>& object : objects)
         if (object)
            step(object);
   }

   /// The control object of the server's connection to the local client, or null.
   ShapeBase* localControlObject()
   {
      GameConnection* connection = dynamic_cast<GameConnection*>(Sim::findObject("LocalClientConnection"));
      return connection ? connection->getControlObject() : nullptr;
   }
}

bool isMissionEditorActive()
{
   return missionEditorActive;
}

EditManager::EditManager()
{
   for (MatrixF& bookmark : mBookmarks)
      bookmark.identity();
}

bool EditManager::onAdd()
{
   // The base control links a named manager's namespace under its class's.
   return Parent::onAdd();
}

bool EditManager::onWake()
{
   if (!Parent::onWake())
      return false;
   forEveryObject([](SimObject* object) { object->onEditorEnable(); });
   missionEditorActive = true;
   return true;
}

void EditManager::onSleep()
{
   forEveryObject([](SimObject* object) { object->onEditorDisable(); });
   missionEditorActive = false;
   Parent::onSleep();
}

void EditManager::setBookmark(S32 slot)
{
   if (slot < 0 || slot >= BookmarkCount)
      return;
   if (ShapeBase* control = localControlObject())
      mBookmarks[slot] = control->getTransform();
}

void EditManager::gotoBookmark(S32 slot)
{
   if (slot < 0 || slot >= BookmarkCount)
      return;
   if (ShapeBase* control = localControlObject())
      control->setTransform(mBookmarks[slot]);
}

ConsoleMethod(EditManager, setBookmark, void, 3, 3, "(int slot)")
{
   object->setBookmark(Str::toInt(argv[2]));
}

ConsoleMethod(EditManager, gotoBookmark, void, 3, 3, "(int slot)")
{
   object->gotoBookmark(Str::toInt(argv[2]));
}
