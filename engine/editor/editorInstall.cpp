/*
 * Connects the engine's world objects, audio emitters and relight filter to the editor through
 * function pointers, and disconnects them again. Each hook table is read, changed in one entry and
 * written back, so the other entries keep their values.
 */
#include "editor/editorInstall.h"

#include "editor/editManager.h"
#include "editor/editTSCtrl.h"
#include "editor/terrainEditSync.h"
#include "game/audioEmitter.h"
#include "lighting/lightManager.h"
#include "sim/worldObjectHooks.h"

namespace
{
   WorldObjectHooks gWorldHooks;
}

void installEditor()
{
   gWorldHooks = WorldObjects::hooks();
   gWorldHooks.isMissionEditorActive = isMissionEditorActive;
   WorldObjects::setHooks(&gWorldHooks);
   AudioEmitter::smEditorActive = isMissionEditorActive;
   // The relight filter centres on the editor's camera.
   LightManagerObjectHooks lights = LightManager::getObjectHooks();
   lights.getEditorCameraPosition = EditTSCtrl::getCameraPosition;
   LightManager::setObjectHooks(&lights);
   TerrainEditSync::install();
}

void removeEditor()
{
   TerrainEditSync::remove();
   AudioEmitter::smEditorActive = nullptr;
   // The table is read again here, since entries may have changed after installEditor took its
   // copy.
   gWorldHooks = WorldObjects::hooks();
   gWorldHooks.isMissionEditorActive = nullptr;
   WorldObjects::setHooks(&gWorldHooks);
   LightManagerObjectHooks lights = LightManager::getObjectHooks();
   lights.getEditorCameraPosition = nullptr;
   LightManager::setObjectHooks(&lights);
   EditTSCtrl::releaseSphere();
}
