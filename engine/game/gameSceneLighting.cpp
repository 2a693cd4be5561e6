/*
 * Connects scene relighting to the running game by filling tables of function pointers. Relighting
 * reaches the server connection, its mission CRC, the canvas repaint and the static shape test
 * through one table. In the other direction, requests from script, demo playback and the interior
 * light maps all end in SceneLighting::lightScene. Installing sets up both directions and the
 * mission lighting filter; removing clears the same entries in the opposite order.
 */
#include "game/gameSceneLighting.h"

#include "game/gameConnection.h"
#include "game/gameFunctions.h"
#include "game/missionLightingFilter.h"
#include "game/staticShape.h"
#include "game/tsStatic.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiHooks.h"
#include "interior/interiorLMManager.h"
#include "lighting/sceneLighting.h"

namespace
{
   SimGroup* gameConnection()
   {
      return GameConnection::getConnectionToServer();
   }

   U32 missionCRC()
   {
      GameConnection* connection = GameConnection::getConnectionToServer();
      // Without a connection the CRC reads as 0, so the caller needs no connection test of its
      // own.
      return connection ? connection->getMissionCRC() : 0;
   }

   bool isStaticShape(SceneObject* object)
   {
      return dynamic_cast<TSStatic*>(object) || dynamic_cast<StaticShape*>(object);
   }

   void repaintCanvas()
   {
      if (gCanvas)
         gCanvas->paint();
   }

   bool lightSceneFromScript(const char* callback, S32 mode)
   {
      return SceneLighting::lightScene(callback, U32(mode));
   }

   void lightSceneForDemo()
   {
      SceneLighting::lightScene("", 0);
   }

   void relightFromCache(U32 flags)
   {
      SceneLighting::lightScene("", flags);
   }
}

void installGameSceneLighting()
{
   SceneRelightHooks hooks;
   hooks.getGameConnection = gameConnection;
   hooks.getMissionCRC = missionCRC;
   hooks.repaint = repaintCanvas;
   hooks.isStaticShape = isStaticShape;
   SceneLighting::setHooks(&hooks);
   installMissionLightingFilter();

   // The table is read, one entry changed and the whole written back, so that entries set
   // elsewhere survive.
   GameRenderHooks render = getGameRenderHooks();
   render.lightScene = lightSceneFromScript;
   setGameRenderHooks(&render);
   setDemoLightSceneHook(lightSceneForDemo);
   InteriorLMManager::setRelightHook(relightFromCache);

   GuiHooks gui = Gui::getHooks();
   gui.isSceneLighting = SceneLighting::isLighting;
   Gui::setHooks(gui);
}

void removeGameSceneLighting()
{
   GuiHooks gui = Gui::getHooks();
   gui.isSceneLighting = nullptr;
   Gui::setHooks(gui);
   InteriorLMManager::setRelightHook(nullptr);
   setDemoLightSceneHook(nullptr);
   GameRenderHooks render = getGameRenderHooks();
   render.lightScene = nullptr;
   setGameRenderHooks(&render);
   removeMissionLightingFilter();
   SceneLighting::setHooks(nullptr);
}
