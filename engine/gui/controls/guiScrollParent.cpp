// The one place the lists, trees and console ask a scroll control to move or to tell its view.
#include "gui/controls/guiScrollParent.h"

#include "core/stringTable.h"
#include "gui/containers/guiScrollCtrl.h"

namespace
{
   // Null and a control of another class both give null, since dynamic_cast passes a null pointer
   // through. Each query below relies on this, so callers may pass a parent without checking it.
   GuiScrollCtrl* asScroll(GuiControl* control)
   {
      return dynamic_cast<GuiScrollCtrl*>(control);
   }
}

bool GuiScrollParent::isScrollCtrl(GuiControl* control)
{
   return asScroll(control) != nullptr;
}

bool GuiScrollParent::scrollRectVisible(GuiControl* parent, const RectI& rect)
{
   GuiScrollCtrl* scroll = asScroll(parent);
   if (scroll)
      scroll->scrollRectVisible(rect);
   return scroll != nullptr;
}

bool GuiScrollParent::scrollDelta(GuiControl* parent, S32 dx, S32 dy)
{
   GuiScrollCtrl* scroll = asScroll(parent);
   if (scroll)
      scroll->scrollDelta(dx, dy);
   return scroll != nullptr;
}

// On false, view keeps whatever the caller had in it, so test the result before using the
// rectangle.
bool GuiScrollParent::getViewRect(GuiControl* parent, RectI& view)
{
   GuiScrollCtrl* scroll = asScroll(parent);
   if (scroll)
      view = scroll->getChildRect();
   return scroll != nullptr;
}

// False covers two cases: content that is scrolled up, and a parent that does not scroll. Use
// isScrollCtrl to tell them apart.
bool GuiScrollParent::isAtBottom(GuiControl* parent)
{
   GuiScrollCtrl* scroll = asScroll(parent);
   return scroll && scroll->isScrolledToBottom();
}

bool GuiScrollParent::sendKey(GuiControl* scroller, const GuiEvent& event)
{
   GuiScrollCtrl* scroll = asScroll(scroller);
   return scroll && scroll->onKeyDown(event);
}

GuiControl* GuiScrollParent::createDropDownScroller(GuiControlProfile* profile)
{
   GuiScrollCtrl* scroll = new GuiScrollCtrl;
   // The control is returned with nothing holding it yet, so the caller must attach it or delete
   // it.
   scroll->setControlProfile(profile);
   scroll->setDataField(gStringTable->insert("hScrollBar"), nullptr, "AlwaysOff");
   scroll->setDataField(gStringTable->insert("vScrollBar"), nullptr, "dynamic");
   return scroll;
}
