/*
 * Draws tick marks that measure the content of a scroll control. Rendering finds that control
 * through refCtrl, takes its first child's position as the scroll offset and subtracts it from the
 * column or row before tickStart decides on a tick. onPreRender asks for a redraw each time, so
 * scrolling shows without a notification.
 */
#include "gui/editor/guiEditorRuler.h"

#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "gui/containers/guiScrollCtrl.h"

IMPLEMENT_CONOBJECT(GuiEditorRuler);

GuiEditorRuler::GuiEditorRuler() : mRefCtrl(gStringTable->insert(""))
{
}

void GuiEditorRuler::declareFields()
{
   Parent::declareFields();
   addField("refCtrl", TypeString, Offset(mRefCtrl, GuiEditorRuler));
}

void GuiEditorRuler::onPreRender()
{
   setUpdate();
}

Point2I GuiEditorRuler::getScrollOffset() const
{
   GuiScrollCtrl* scroll = mRefCtrl && *mRefCtrl ? dynamic_cast<GuiScrollCtrl*>(Sim::findObject(mRefCtrl)) : nullptr;
   if (!scroll || scroll->size() == 0)
      return Point2I(0, 0);
   GuiControl* content = dynamic_cast<GuiControl*>(scroll->first());
   return content ? content->getPosition() : Point2I(0, 0);
}

S32 GuiEditorRuler::tickStart(S32 value)
{
   // Negative values work too: 200 gives 1, 40 gives 4, 30 gives 6 and -20 gives 4.
   if (value % 10)
      return 0;
   return value % 100 == 0 ? 1 : value % 20 == 0 ? 4 : 6;
}

void GuiEditorRuler::onRender(Point2I offset, const RectI& updateRect)
{
   dgl::drawRectFill(updateRect, ColorI(255, 255, 255, 255));
   const Point2I scroll = getScrollOffset();
   const ColorI black(0, 0, 0, 255);
   if (mBounds.extent.x > mBounds.extent.y)
   {
      // With the content at x = -35, column 5 is ruler value 40.
      for (S32 i = 0; i < mBounds.extent.x; i++)
         if (S32 start = tickStart(i - scroll.x))
            dgl::drawLine(offset.x + i, offset.y + start, offset.x + i, offset.y + TickEnd, black);
   }
   else
   {
      for (S32 j = 0; j < mBounds.extent.y; j++)
         if (S32 start = tickStart(j - scroll.y))
            dgl::drawLine(offset.x + start, offset.y + j, offset.x + TickEnd, offset.y + j, black);
   }
}
