// Small drawing and lookup helpers shared by the containers and the controls above them.
#pragma once

#include "dgl/textureHandle.h"
#include "math/color.h"
#include "math/rect.h"

class GuiCursor;

namespace GuiDraw
{
   /// A byte colour as the float colour that dgl's modulation takes.
   ColorF toColorF(const ColorI& color);
   /// The cursor object of that name ("LeftRightCursor", ...), or null.
   GuiCursor* findCursor(const char* name);
   /// Piece `source` of a bitmap stretched into `dest`, its source cut by one pixel at each end
   /// along the stretch (horizontal: columns, vertical: rows) so that filtering takes no border.
   void drawStretchedInner(const TextureHandle& texture, const RectI& dest, const RectI& source, bool horizontal);
   /// An outline on the rectangle in `line`, the inside filled with `fill`.
   void drawBox(const RectI& rect, const ColorI& fill, const ColorI& line);
}
