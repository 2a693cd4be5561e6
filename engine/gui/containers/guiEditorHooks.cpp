// What the containers ask of the GUI editor: the installed hooks, with do-nothing defaults.
#include "gui/containers/guiEditorHooks.h"

namespace
{
   GuiEditorHooks gEditorHooks;
}

void Gui::setEditorHooks(const GuiEditorHooks& hooks)
{
   gEditorHooks = hooks;
}

const GuiEditorHooks& Gui::getEditorHooks()
{
   return gEditorHooks;
}

bool Gui::isEditorActive()
{
   return gEditorHooks.isEditorActive && gEditorHooks.isEditorActive();
}

GuiControl* Gui::editorAddSet()
{
   return gEditorHooks.currentAddSet ? gEditorHooks.currentAddSet() : nullptr;
}

void Gui::editorSelectControl(GuiControl* control)
{
   if (gEditorHooks.selectControl)
      gEditorHooks.selectControl(control);
}
