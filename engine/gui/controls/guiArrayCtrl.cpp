// The cell grid: hit testing, selection, keyboard moves, header and cell drawing clipped cell by cell.
#include "gui/controls/guiArrayCtrl.h"

#include "console/core/console.h"
#include "dgl/dgl.h"
#include "gui/controls/guiScrollParent.h"
#include "platform/platformString.h"

// Draws a grid of equally sized cells and turns mouse and key input into cell selection. The
// control is as large as its whole grid plus headers, and a parent shows part of it. Clicks and
// movement keys end in selectCell, which stores the cell, scrolls to it and runs onCellSelected,
// where script gets its turn. That script may remove the control, so code that goes on afterwards
// holds it with GuiHold and asks isRemoved first. onRender visits the rows and columns in view and
// sets a clip rectangle before each virtual drawing hook.
IMPLEMENT_CONOBJECT(GuiArrayCtrl);

// In both mSelectedCell and mMouseOverCell, (-1, -1) stands for no cell.
GuiArrayCtrl::GuiArrayCtrl()
   : mHeaderDim(0, 0), mSize(5, 30), mCellSize(80, 30), mSelectedCell(-1, -1), mMouseOverCell(-1, -1)
{
   mActive = true;
}

GuiArrayCtrl::~GuiArrayCtrl()
{
   mFont = Resource<GFont>();
}

bool GuiArrayCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   mFont = mProfile ? mProfile->mFont : Resource<GFont>();
   return true;
}

void GuiArrayCtrl::onSleep()
{
   Parent::onSleep();
   mFont = Resource<GFont>();
}

bool GuiArrayCtrl::selectCell(Point2I cell)
{
   if (!cellInGrid(cell))
   {
      // Clearing the selection skips onCellSelected, so script gets no onSelect for it.
      mSelectedCell.set(-1, -1);
      return false;
   }
   mSelectedCell = cell;
   scrollSelectionVisible();
   // onSelect may delete the list or clear it.
   GuiHold hold(this);
   onCellSelected(cell);
   if (!isRemoved())
      setUpdate();
   return true;
}

void GuiArrayCtrl::scrollCellVisible(Point2I cell)
{
   if (cell.x < 0 || cell.y < 0)
      return;
   // The products are formed in 64 bits: row 100,000,000 at height 30 gives 3,000,000,000, more
   // than an S32 holds.
   GuiScrollParent::scrollRectVisible(getParent(),
                                      RectI(Gui::clampSize(S64(cell.x) * mCellSize.x),
                                            Gui::clampSize(S64(cell.y) * mCellSize.y), mCellSize.x, mCellSize.y));
}

void GuiArrayCtrl::onCellSelected(Point2I cell)
{
   char column[32], row[32];
   Str::format(column, sizeof(column), "%g", F64(cell.x));
   Str::format(row, sizeof(row), "%g", F64(cell.y));
   GuiHold hold(this);
   Con::executef(this, "onSelect", column, row);
   // If onSelect removed the control, its console command is not run.
   if (isRemoved())
      return;
   if (mConsoleCommand && *mConsoleCommand)
      evaluateWithThisControl(mConsoleCommand);
}

void GuiArrayCtrl::setSize(Point2I newSize)
{
   mSize = newSize;
   // The extent follows the cell counts: 5 by 30 cells of 80 by 30 without headers make a control
   // of 400 by 900.
   resize(getPosition(), Point2I(Gui::clampSize(mHeaderDim.x + S64(mSize.x) * mCellSize.x),
                                 Gui::clampSize(mHeaderDim.y + S64(mSize.y) * mCellSize.y)));
}

// The x comes from the grid's offset and the y from the parent's, so the band scrolls sideways
// with the columns but stays at the parent's top.
void GuiArrayCtrl::onRenderColumnHeaders(Point2I offset, Point2I parentOffset, Point2I headerDim)
{
   if (mProfile && mProfile->mBorder)
      dgl::drawRectFill(RectI(offset.x + headerDim.x, parentOffset.y, getExtent().x - headerDim.x, headerDim.y),
                        mProfile->mBorderColor);
}

// The reverse of the column band: x is pinned to the parent's left edge while y follows the row.
void GuiArrayCtrl::onRenderRowHeader(Point2I offset, Point2I parentOffset, Point2I headerDim, Point2I cell)
{
   const ColorI color = (cell.x & 1) ? ColorI(255, 0, 0, 255) : ColorI(0, 255, 0, 255);
   dgl::drawRectFill(RectI(parentOffset.x, offset.y, headerDim.x, mCellSize.y), color);
}

// Default pattern for classes that draw no cells themselves: the parity of column and row sets the
// colour, so cell (1, 0) is (255, 0, 255). Selection wins over hovering.
void GuiArrayCtrl::onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver)
{
   ColorI color((cell.x & 1) ? 255 : 0, (cell.y & 1) ? 255 : 0, ((cell.x + cell.y) & 1) ? 255 : 0, 255);
   if (selected)
      color.set(255, 0, 0, 255);
   else if (mouseOver)
      color.set(0, 0, 255, 255);
   dgl::drawRectFill(RectI(offset, mCellSize), color);
}

void GuiArrayCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   GuiControl* parent = getParent();
   if (!parent)
      return;
   const Point2I parentOffset = parent->localToGlobalCoord(Point2I(0, 0));
   RectI clipRect = updateRect;

   if (mHeaderDim.y > 0)
   {
      RectI band(parentOffset.x + mHeaderDim.x, parentOffset.y, updateRect.extent.x, mHeaderDim.y);
      if (band.intersect(clipRect))
      {
         dgl::setClipRect(band);
         onRenderColumnHeaders(offset, parentOffset, mHeaderDim);
         // The cells start below the band; the height is left as it was.
         clipRect.point.y = band.point.y + band.extent.y - 1;
      }
      // The cells move down even when the band lies outside the update area, as the grid's layout
      // includes it either way.
      offset.y += mHeaderDim.y;
   }

   // Copied before the left strip is cut off below, because the row headers draw in that strip.
   const RectI headerClip = clipRect;
   if (mHeaderDim.x > 0)
   {
      const S32 left = getMax(clipRect.point.x, parentOffset.x + mHeaderDim.x);
      // Width shrinks by what the left edge gains, which keeps the right edge: x 100, width 300
      // and a left of 140 become x 140, width 260.
      clipRect.extent.x -= left - clipRect.point.x;
      clipRect.point.x = left;
      offset.x += mHeaderDim.x;
   }

   // Drawing starts at the first row in view: a list of a million rows scrolled to its end would
   // otherwise pass every row above it each frame.
   S32 firstRow = 0;
   // With the update area at y 500, offset.y at -1000 and height 30, this gives 1500 / 30 = row
   // 50; the loop starts one row earlier as a margin. A cell height of 0 skips the division.
   if (mCellSize.y > 0 && updateRect.point.y > offset.y)
      firstRow = S32(getMin<S64>((S64(updateRect.point.y) - offset.y) / mCellSize.y, mSize.y));
   for (S32 r = getMax(firstRow - 1, 0); r < mSize.y; r++)
   {
      const S32 rowTop = Gui::clampCoordinate(offset.y + S64(r) * mCellSize.y);
      if (rowTop + mCellSize.y < updateRect.point.y)
         continue;
      if (rowTop >= updateRect.point.y + updateRect.extent.y)
         break;

      if (mHeaderDim.x > 0)
      {
         RectI header(parentOffset.x, rowTop, mHeaderDim.x, mCellSize.y);
         if (header.intersect(headerClip))
         {
            dgl::setClipRect(header);
            onRenderRowHeader(Point2I(0, rowTop), Point2I(parentOffset.x, rowTop), mHeaderDim, Point2I(0, r));
         }
      }

      for (S32 c = 0; c < mSize.x; c++)
      {
         const S32 cellLeft = Gui::clampCoordinate(offset.x + S64(c) * mCellSize.x);
         if (cellLeft + mCellSize.x < updateRect.point.x)
            continue;
         if (cellLeft >= updateRect.point.x + updateRect.extent.x)
            break;
         RectI cellRect(cellLeft, rowTop, mCellSize.x, mCellSize.y);
         if (cellRect.intersect(clipRect))
         {
            // The clip is the visible part of the cell, but the hook gets the unclipped corner, so
            // a half-hidden cell keeps its contents in place.
            dgl::setClipRect(cellRect);
            const Point2I cell(c, r);
            onRenderCell(Point2I(cellLeft, rowTop), cell, cell == mSelectedCell, cell == mMouseOverCell);
         }
      }
   }
}

// Negative offsets are tested first because division rounds toward zero and would put -10 / 80 in
// column 0. There is no upper limit here, so callers check cellInGrid. With a header of (40, 20)
// and cells of 80 by 30, point (205, 95) is cell (2, 2).
Point2I GuiArrayCtrl::cellAt(Point2I localPoint) const
{
   const Point2I p = localPoint - mHeaderDim;
   return Point2I(p.x < 0 || mCellSize.x <= 0 ? -1 : p.x / mCellSize.x,
                  p.y < 0 || mCellSize.y <= 0 ? -1 : p.y / mCellSize.y);
}

void GuiArrayCtrl::updateCell(Point2I cell)
{
   setUpdateRegion(Point2I(Gui::clampCoordinate(mHeaderDim.x + S64(cell.x) * mCellSize.x),
                           Gui::clampCoordinate(mHeaderDim.y + S64(cell.y) * mCellSize.y)),
                   mCellSize);
}

void GuiArrayCtrl::onMouseDown(const GuiEvent& event)
{
   if (!isUsable())
      return;
   Parent::onMouseDown(event);
   const Point2I local = globalToLocalCoord(event.mousePoint);
   const Point2I cell = cellAt(local);
   if (local.x < mHeaderDim.x || !cellInGrid(cell))
      return;
   // Read before selectCell overwrites it: the double-click command runs only if the cell was
   // already selected before this click.
   const Point2I previous = mSelectedCell;
   GuiHold hold(this);
   selectCell(cell);
   if (isRemoved())
      return;
   if (event.mouseClickCount >= 2 && mSelectedCell == previous && mAltConsoleCommand && *mAltConsoleCommand)
      Con::evaluate(mAltConsoleCommand, false);
}

void GuiArrayCtrl::onMouseMove(const GuiEvent& event)
{
   const Point2I cell = cellAt(globalToLocalCoord(event.mousePoint));
   // Only a change of cell repaints, and then just the old and new cells; the highlight hook below
   // runs on every move.
   if (cell != mMouseOverCell)
   {
      if (mMouseOverCell.x != -1)
         updateCell(mMouseOverCell);
      if (cellInGrid(cell))
      {
         updateCell(cell);
         mMouseOverCell = cell;
      }
      else
         mMouseOverCell.set(-1, -1);
   }
   onCellHighlighted(mMouseOverCell);
}

void GuiArrayCtrl::onMouseDragged(const GuiEvent& event)
{
   // The qualified call keeps this class's hover tracking even where a subclass overrides
   // onMouseMove.
   GuiArrayCtrl::onMouseMove(event);
}

void GuiArrayCtrl::onMouseEnter(const GuiEvent& event)
{
   const Point2I cell = cellAt(globalToLocalCoord(event.mousePoint));
   if (!cellInGrid(cell))
      return;
   mMouseOverCell = cell;
   updateCell(cell);
   onCellHighlighted(mMouseOverCell);
}

void GuiArrayCtrl::onMouseLeave(const GuiEvent& event)
{
   updateCell(mMouseOverCell);
   mMouseOverCell.set(-1, -1);
   onCellHighlighted(mMouseOverCell);
}

void GuiArrayCtrl::onRightMouseDown(const GuiEvent& event)
{
   if (!isUsable())
      return;
   Parent::onRightMouseDown(event);
   const Point2I local = globalToLocalCoord(event.mousePoint);
   const Point2I cell = cellAt(local);
   if (local.x < mHeaderDim.x || !cellInGrid(cell))
      return;
   char column[16], row[16], point[40];
   Str::format(column, sizeof(column), "%d", cell.x);
   Str::format(row, sizeof(row), "%d", cell.y);
   // The point goes to script in global coordinates, unlike the cell, and the selection stays as
   // it was.
   Str::format(point, sizeof(point), "%d %d", event.mousePoint.x, event.mousePoint.y);
   Con::executef(this, "onRightMouseDown", column, row, point);
}

bool GuiArrayCtrl::onKeyDown(const GuiEvent& event)
{
   if (!isUsable())
      return true;

   S32 pageSize = 1;
   if (GuiControl* parent = getParent(); parent && mCellSize.y >= 1)
      pageSize = getMax(1, parent->getExtent().y / mCellSize.y - 1);

   Point2I delta(0, 0);
   switch (event.keyCode)
   {
      case KEY_PAGE_DOWN:
         delta.set(0, pageSize);
         break;
      case KEY_PAGE_UP:
         delta.set(0, -pageSize);
         break;
      case KEY_END:
         // In a grid without rows this asks for row -1, which selectCell answers by clearing the
         // selection.
         selectCell(Point2I(0, mSize.y - 1));
         return true;
      case KEY_HOME:
         selectCell(Point2I(0, 0));
         return true;
      case KEY_LEFT:
         delta.set(-1, 0);
         break;
      case KEY_UP:
         delta.set(0, -1);
         break;
      case KEY_RIGHT:
         delta.set(1, 0);
         break;
      case KEY_DOWN:
         delta.set(0, 1);
         break;
      default:
         return Parent::onKeyDown(event);
   }

   if (mSize.x < 1 || mSize.y < 1)
      return true;
   // With nothing selected, a movement key picks the first cell instead of applying its delta.
   if (mSelectedCell.x == -1 || mSelectedCell.y == -1)
   {
      selectCell(Point2I(0, 0));
      return true;
   }
   Point2I cell = mSelectedCell + delta;
   // Moves stop at the edges: page down by 9 from row 95 of 100 ends at row 99. At an edge the
   // same cell is selected again, so onSelect runs again.
   cell.x = getMax(getMin(cell.x, mSize.x - 1), 0);
   cell.y = getMax(getMin(cell.y, mSize.y - 1), 0);
   selectCell(cell);
   return true;
}
