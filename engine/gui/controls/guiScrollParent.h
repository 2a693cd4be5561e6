// What lists, trees and the console ask of a scrolling parent: one place that knows the scroll control.
#pragma once

#include "gui/core/guiControl.h"

namespace GuiScrollParent
{
   /// Whether the control is a scroll control.
   bool isScrollCtrl(GuiControl* control);
   /// Scrolls the least amount that shows `rect` (content coordinates); false without a scroll parent.
   bool scrollRectVisible(GuiControl* parent, const RectI& rect);
   /// Scrolls by (dx, dy); false without a scroll parent.
   bool scrollDelta(GuiControl* parent, S32 dx, S32 dy);
   /// The scroll control's view rectangle; false without a scroll parent.
   bool getViewRect(GuiControl* parent, RectI& view);
   /// Whether the bottom of the scroll control's content shows; false without a scroll parent.
   bool isAtBottom(GuiControl* parent);
   /// Passes a key to a scroll control; false when it is none or did not take the key.
   bool sendKey(GuiControl* scroller, const GuiEvent& event);
   /// A new, unregistered scroll control with the profile, the horizontal bar off and the
   /// vertical one shown when needed.
   GuiControl* createDropDownScroller(GuiControlProfile* profile);
}
