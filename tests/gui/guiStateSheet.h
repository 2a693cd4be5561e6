// Pixel tests of controls in their fixed states: each state entered by real input through the canvas, one grid image per screen.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dgl/gBitmap.h"
#include "gui/core/guiControl.h"

/// The fixed states a control is drawn in. Hover and Pressed come from mouse events through the
/// canvas (a single click, dragged off before its release so that no action runs), Disabled from
/// setActive(false).
enum class GuiFixedState
{
   Normal,
   Hover,
   Disabled,
   Pressed
};

/// One cell of a sheet: script run first, then the named control captured in a state, the mouse
/// at `at` in the control's coordinates (its centre when negative).
struct GuiStateCase
{
   std::string control;
   std::string prepare;
   GuiFixedState state;
   Point2I at = Point2I(-1, -1);
};

/// Captures of canvas rectangles in a grid of equal cells, each taken from a frame of its own,
/// compared with one reference image.
class GuiStateSheet
{
public:
   /// Cells of `cellSize`, filled with `background` where a capture is smaller.
   GuiStateSheet(S32 columns, S32 rows, Point2I cellSize, const ColorI& background = ColorI(255, 0, 255, 255));

   /// Renders a canvas frame and copies the canvas rectangle `area` (cut to the cell) into the cell.
   void capture(S32 column, S32 row, const RectI& area);
   /// Puts `control` into `state`, captures its rectangle grown by `margin` and leaves the state
   /// again. The mouse points at `at` (canvas coordinates; the control's centre when negative) and
   /// rests at `rest` otherwise.
   void captureState(S32 column, S32 row, GuiControl* control, GuiFixedState state, Point2I at = Point2I(-1, -1),
                     S32 margin = 2);

   /// Row r holds the control named `names[r]` in every state, one column a state in the order of
   /// GuiFixedState: the pressed one last, since dragging off may move a value (a slider's thumb).
   void captureEveryState(const std::vector<const char*>& names);
   static constexpr S32 StateCount = 4;
   /// Row firstRow + r, column c holds the case rows[r][c].
   void captureCases(const std::vector<std::vector<GuiStateCase>>& rows, S32 firstRow = 0);

   ::testing::AssertionResult matches(const std::string& name) const;

   /// Where the mouse waits between states: a canvas corner no test puts a control on.
   static const Point2I rest;

private:
   Point2I mCellSize;
   GBitmap mSheet;
};

/// A control's rectangle in canvas coordinates.
RectI globalBounds(const GuiControl* control);
