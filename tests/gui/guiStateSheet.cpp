// Pixel tests of controls in their fixed states: states entered through the canvas, captures laid out in a grid.
#include "gui/guiStateSheet.h"

#include "gui/guiControlTestSupport.h"
#include "gui/guiTestSupport.h"
#include "platform/platformWindow.h"

// Gathers captures of controls into one grid bitmap, which is compared as a whole with a reference
// image. captureEveryState and captureCases find the controls and call captureState, which brings
// one into its state through mouse events or setActive; capture then draws a frame and copies the
// pixels into a cell. Between states the pointer goes to rest, the last pixel of a 640 by 480
// screen, so nothing to be captured should lie there.
const Point2I GuiStateSheet::rest(639, 479);

GuiStateSheet::GuiStateSheet(S32 columns, S32 rows, Point2I cellSize, const ColorI& background)
   : mCellSize(cellSize), mSheet(U32(columns * cellSize.x), U32(rows * cellSize.y))
{
   for (U32 y = 0; y < mSheet.getHeight(); y++)
      for (U32 x = 0; x < mSheet.getWidth(); x++)
         mSheet.setColor(x, y, background);
}

void GuiStateSheet::capture(S32 column, S32 row, const RectI& area)
{
   // Cuts the area to the cell, keeping its top left part; a smaller area leaves background
   // showing.
   const S32 width = getMin(area.extent.x, mCellSize.x), height = getMin(area.extent.y, mCellSize.y);
   ASSERT_TRUE(width > 0 && height > 0);
   ASSERT_TRUE(U32((column + 1) * mCellSize.x) <= mSheet.getWidth() &&
               U32((row + 1) * mCellSize.y) <= mSheet.getHeight());
   gCanvas->renderFrame(false, false);
   S32 windowWidth = 0, windowHeight = 0;
   Platform::getWindowSize(windowWidth, windowHeight);
   // The read counts rows from the bottom of the window, so the area's lower edge is given from
   // there: y 10 and height 30 in a window 480 high start at 440.
   std::unique_ptr<GBitmap> frame =
      readPixelsToBitmap(area.point.x, windowHeight - area.point.y - height, width, height);
   ColorI color;
   for (S32 y = 0; y < height; y++)
      for (S32 x = 0; x < width; x++)
         if (frame->getColor(U32(x), U32(y), color))
            mSheet.setColor(U32(column * mCellSize.x + x), U32(row * mCellSize.y + y), color);
}

void GuiStateSheet::captureState(S32 column, S32 row, GuiControl* control, GuiFixedState state, Point2I at, S32 margin)
{
   ASSERT_NE(control, nullptr);
   RectI area = globalBounds(control);
   if (at.x < 0)
      at = area.point + Point2I(area.extent.x / 2, area.extent.y / 2);
   area.point -= Point2I(margin, margin);
   area.extent += Point2I(2 * margin, 2 * margin);
   switch (state)
   {
      case GuiFixedState::Normal:
         GuiSession::moveMouse(rest.x, rest.y);
         capture(column, row, area);
         break;
      case GuiFixedState::Hover:
         GuiSession::moveMouse(at.x, at.y);
         capture(column, row, area);
         GuiSession::moveMouse(rest.x, rest.y);
         break;
      case GuiFixedState::Pressed:
         // A single click: presses of one sheet would count as a double click on a stopped clock.
         GuiTestClock::virtualMs += 1000;
         pressMouse(at.x, at.y);
         capture(column, row, area);
         // Moves off before the release, so that it does not land on the control and complete a
         // click.
         GuiSession::moveMouse(rest.x, rest.y);
         releaseMouse();
         break;
      case GuiFixedState::Disabled:
         GuiSession::moveMouse(rest.x, rest.y);
         // The control is left active afterwards whatever it was before, so it should come in
         // active.
         control->setActive(false);
         capture(column, row, area);
         control->setActive(true);
         break;
   }
}

void GuiStateSheet::captureEveryState(const std::vector<const char*>& names)
{
   for (size_t row = 0; row < names.size(); row++)
   {
      SCOPED_TRACE(names[row]);
      auto* control = GuiSession::find<GuiControl>(names[row]);
      ASSERT_NE(control, nullptr);
      for (S32 column = 0; column < StateCount; column++)
         captureState(column, S32(row), control, GuiFixedState(column));
   }
}

void GuiStateSheet::captureCases(const std::vector<std::vector<GuiStateCase>>& rows, S32 firstRow)
{
   for (size_t row = 0; row < rows.size(); row++)
      for (size_t column = 0; column < rows[row].size(); column++)
      {
         const GuiStateCase& c = rows[row][column];
         SCOPED_TRACE(c.control + " " + c.prepare);
         // Runs first, since it may create, move or resize the control that is looked up next.
         GuiSession::eval(c.prepare);
         auto* control = GuiSession::find<GuiControl>(c.control.c_str());
         ASSERT_NE(control, nullptr);
         // The point counts from the control's corner: (5, 5) in a control at (100, 50) is (105,
         // 55). A negative x goes on unchanged, for captureState to take the centre.
         const Point2I at = c.at.x < 0 ? c.at : globalBounds(control).point + c.at;
         captureState(S32(column), firstRow + S32(row), control, c.state, at);
      }
}

::testing::AssertionResult GuiStateSheet::matches(const std::string& name) const
{
   return matchesReferenceImage(mSheet, name, PixelTest::DefaultTolerance);
}

RectI globalBounds(const GuiControl* control)
{
   return RectI(control->localToGlobalCoord(Point2I(0, 0)), control->getExtent());
}
