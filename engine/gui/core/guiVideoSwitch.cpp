// What the game does around a focus change of its window: input, rendering and the canvas.
#include "gui/core/guiVideoSwitch.h"

#include "dgl/textureManager.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformInput.h"

void Gui::suspendForVideoSwitch(bool clearRenderFlag)
{
   if (Input::isActive())
      Input::deactivate();
   if (Input::isEnabled())
      Input::disable();
   if (clearRenderFlag)
      TextureManager::glActive = false;
}

void Gui::resumeAfterVideoSwitch()
{
   if (!Input::isEnabled())
      Input::enable();
   if (!Input::isActive())
      Input::activate();
   TextureManager::glActive = true;
   if (gCanvas)
      gCanvas->resetUpdateRegions();
}
