// The grid of equally sized cells under lists, trees and the console view: geometry, selection, keys and per-cell drawing.
#pragma once

#include "core/resManager.h"
#include "dgl/gFont.h"
#include "gui/core/guiControl.h"

/// Sizes itself to its whole grid and lets a scrolling parent show a window onto it; subclasses
/// draw the cells.
class GuiArrayCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   GuiArrayCtrl();
   ~GuiArrayCtrl() override;

   DECLARE_CONOBJECT(GuiArrayCtrl);

   bool onWake() override;
   void onSleep() override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseMove(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   void onMouseEnter(const GuiEvent& event) override;
   void onMouseLeave(const GuiEvent& event) override;
   void onRightMouseDown(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;

   virtual void onCellSelected(Point2I cell);
   virtual void onCellHighlighted(Point2I cell) {}
   virtual void setSize(Point2I newSize);
   virtual void onRenderColumnHeaders(Point2I offset, Point2I parentOffset, Point2I headerDim);
   virtual void onRenderRowHeader(Point2I offset, Point2I parentOffset, Point2I headerDim, Point2I cell);
   virtual void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver);

   /// Selects a cell inside the grid (true); any other cell clears the selection (false).
   bool selectCell(Point2I cell);
   void setSelectedCell(Point2I cell) { selectCell(cell); }
   Point2I getSelectedCell() const { return mSelectedCell; }
   Point2I getMouseOverCell() const { return mMouseOverCell; }
   Point2I getSize() const { return mSize; }
   Point2I getCellSize() const { return mCellSize; }
   void scrollSelectionVisible() { scrollCellVisible(mSelectedCell); }
   void scrollCellVisible(Point2I cell);

protected:
   bool cellInGrid(Point2I cell) const { return cell.x >= 0 && cell.x < mSize.x && cell.y >= 0 && cell.y < mSize.y; }
   /// The cell under a point in local coordinates (-1 for a coordinate before the grid).
   Point2I cellAt(Point2I localPoint) const;
   /// Marks a cell's rectangle for repaint.
   void updateCell(Point2I cell);
   bool isUsable() const { return isActive() && isAwake() && isVisible(); }

   Point2I mHeaderDim;
   Point2I mSize;
   Point2I mCellSize;
   Point2I mSelectedCell;
   Point2I mMouseOverCell;
   Resource<GFont> mFont;
};
