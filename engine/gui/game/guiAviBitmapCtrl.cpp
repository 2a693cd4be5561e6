// The video bitmap control: its "done" flag.
#include "gui/game/guiAviBitmapCtrl.h"

#include "console/core/consoleTypes.h"

// Adds one script field, done, to a plain control; the flag starts out true, and the inherited
// fields are declared first.
IMPLEMENT_CONOBJECT(GuiAviBitmapCtrl);

GuiAviBitmapCtrl::GuiAviBitmapCtrl() : mDone(true)
{
}

GuiAviBitmapCtrl::~GuiAviBitmapCtrl() = default;

void GuiAviBitmapCtrl::declareFields()
{
   Parent::declareFields();
   addGroup("Misc");
   addField("done", TypeBool, Offset(mDone, GuiAviBitmapCtrl));
   endGroup("Misc");
}
