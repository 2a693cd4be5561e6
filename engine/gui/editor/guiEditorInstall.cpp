#include "gui/editor/guiEditorInstall.h"

#include "gui/containers/guiEditorHooks.h"
#include "gui/editor/guiEditCtrl.h"

namespace
{
   bool editorActive()
   {
      return GuiEditCtrl::smGuiEditorActive && GuiEditCtrl::smCurrentGuiEditor;
   }

   GuiControl* editorAddSet()
   {
      return GuiEditCtrl::smCurrentGuiEditor ? GuiEditCtrl::smCurrentGuiEditor->getCurrentAddSet() : nullptr;
   }

   void editorSelect(GuiControl* control)
   {
      if (GuiEditCtrl::smCurrentGuiEditor)
         GuiEditCtrl::smCurrentGuiEditor->selectControl(control);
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
