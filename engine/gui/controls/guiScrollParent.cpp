// Interim: without the scroll control every parent is a plain control.
#include "gui/controls/guiScrollParent.h"

bool GuiScrollParent::isScrollCtrl(GuiControl*) { return false; }
bool GuiScrollParent::scrollRectVisible(GuiControl*, const RectI&) { return false; }
bool GuiScrollParent::scrollDelta(GuiControl*, S32, S32) { return false; }
bool GuiScrollParent::getViewRect(GuiControl*, RectI&) { return false; }
bool GuiScrollParent::isAtBottom(GuiControl*) { return false; }
bool GuiScrollParent::sendKey(GuiControl*, const GuiEvent&) { return false; }
GuiControl* GuiScrollParent::createDropDownScroller(GuiControlProfile* profile)
{
   GuiControl* c = new GuiControl;
   c->setControlProfile(profile);
   return c;
}
