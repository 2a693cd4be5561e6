// A pixel ruler strip beside the GUI editor's editing area that follows the area's scrolling.
#pragma once

#include "gui/core/guiControl.h"

/// Wider than high: ticks along the columns; else down the rows. Long ticks every 100 pixels,
/// middle ones every 20, short ones every 10, all ending 10 pixels from the top (or left) edge.
class GuiEditorRuler : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiEditorRuler();
   DECLARE_CONOBJECT(GuiEditorRuler);
   static void declareFields();

   void onPreRender() override;
   void onRender(Point2I offset, const RectI& updateRect) override;

   /// The position of the referenced scroll control's content; (0, 0) without one.
   Point2I getScrollOffset() const;
   /// Where a tick for ruler value v starts (1, 4 or 6 pixels in); 0 when v carries no tick.
   static S32 tickStart(S32 value);

   /// The ruler's far edge of every tick.
   static constexpr S32 TickEnd = 10;

private:
   StringTableEntry mRefCtrl;
};
