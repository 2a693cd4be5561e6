// Small drawing and lookup helpers shared by the containers and the controls above them.
#include "gui/containers/guiDrawHelpers.h"

#include "console/objects/simBase.h"
#include "dgl/dgl.h"
#include "gui/core/guiCursor.h"

// Converts byte colours to floats, finds cursors by object name and wraps dgl drawing so that a
// rectangle failing isValidRect draws nothing.
ColorF GuiDraw::toColorF(const ColorI& color)
{
   return ColorF(color.red / 255.0f, color.green / 255.0f, color.blue / 255.0f, color.alpha / 255.0f);
}

GuiCursor* GuiDraw::findCursor(const char* name)
{
   // The cast also gives null when the name belongs to another kind of object.
   return dynamic_cast<GuiCursor*>(Sim::findObject(name));
}

void GuiDraw::drawStretchedInner(const TextureHandle& texture, const RectI& dest, const RectI& source, bool horizontal)
{
   if (!dest.isValidRect())
      return;
   // A horizontal source at x 10, 16 wide, becomes x 11, 14 wide.
   RectI inner = source;
   if (horizontal)
   {
      inner.point.x += 1;
      inner.extent.x -= 2;
   }
   else
   {
      inner.point.y += 1;
      inner.extent.y -= 2;
   }
   dgl::drawBitmapStretchRegion(texture, dest, inner);
}

void GuiDraw::drawBox(const RectI& rect, const ColorI& fill, const ColorI& line)
{
   if (!rect.isValidRect())
      return;
   dgl::drawRectFill(rect, fill);
   dgl::drawRect(rect, line);
}
