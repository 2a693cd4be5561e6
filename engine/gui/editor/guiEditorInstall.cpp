/*
 * Connects the tab book and tab page to the awake editor through three hook functions that look up
 * the current editor at call time, so installation need not wait for an editor to wake.
 */
#include "gui/editor/guiEditorInstall.h"

#include "gui/containers/guiEditorHooks.h"
#include "gui/editor/guiEditCtrl.h"

namespace
{
   bool editorActive()
   {
      return guiEditorActive && currentGuiEditor;
   }

   GuiControl* editorAddSet()
   {
      return currentGuiEditor ? currentGuiEditor->getCurrentAddSet() : nullptr;
   }

   void editorSelect(GuiControl* control)
   {
      if (currentGuiEditor)
         currentGuiEditor->selectControl(control);
   }
}

void installGuiEditor()
{
   GuiEditorHooks hooks;
   hooks.isEditorActive = editorActive;
   hooks.currentAddSet = editorAddSet;
   hooks.selectControl = editorSelect;
   Gui::setEditorHooks(hooks);
}

void removeGuiEditor()
{
   Gui::setEditorHooks(GuiEditorHooks());
}
