#include "editor/editorInstall.h"

#include "editor/editManager.h"
#include "game/audioEmitter.h"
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
}

void removeEditor()
{
   AudioEmitter::smEditorActive = nullptr;
   gWorldHooks = WorldObjects::hooks();
   gWorldHooks.isMissionEditorActive = nullptr;
   WorldObjects::setHooks(&gWorldHooks);
}
