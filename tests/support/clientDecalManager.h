// The client scene's decal manager for tests: made and placed in the client's world as the program does, and taken out again.
#pragma once

#include "console/objects/simBase.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/decalManager.h"

namespace ClientDecals
{
   /// The manager in gDecalManager, the client container and the client scene graph; null when it
   /// does not register. Needs the object system and the client scene graph.
   inline DecalManager* create()
   {
      // Its preferences are console variables, bound once per process.
      static bool variables = false;
      if (!variables)
         DecalManager::consoleInit();
      variables = true;
      DecalManager* manager = new DecalManager;
      if (!manager->registerObject())
      {
         delete manager;
         return nullptr;
      }
      gDecalManager = manager;
      gClientContainer.addObject(manager);
      gClientSceneGraph->addObjectToScene(manager);
      return manager;
   }

   inline void destroy(DecalManager* manager)
   {
      if (!manager)
         return;
      gClientSceneGraph->removeObjectFromScene(manager);
      gClientContainer.removeObject(manager);
      manager->deleteObject();
      gDecalManager = nullptr;
   }
}
