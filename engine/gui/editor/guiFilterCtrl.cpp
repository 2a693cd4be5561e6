/*
 * Evaluates a smooth curve through evenly spaced values and lets the user drag those values with
 * the mouse. The control draws the curve by calling Filter::getValue for successive pixel columns
 * and puts a red marker at each stored value. A press picks the nearest value, drags move it
 * vertically, and the release runs the console command. controlPoints and the filter's size must
 * agree: ensurePointCount compares them on wake and before each render, and resets the curve to a
 * straight line when they differ.
 */
#include "gui/editor/guiFilterCtrl.h"

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "platform/platformString.h"

#include <cmath>
#include <cstdio>
#include <string>

IMPLEMENT_CONOBJECT(GuiFilterCtrl);

void Filter::set(S32 argc, const char** argv)
{
   clear();
   if (argc == 1)
   {
      // Split by hand rather than with the shared tokenizer, whose position other code may hold.
      const char* s = argv[0];
      // Runs of blanks count as one separator, and text that is empty or all blanks leaves the
      // filter empty.
      std::string token;
      while (*s)
      {
         while (*s == ' ')
            s++;
         if (!*s)
            break;
         token.clear();
         while (*s && *s != ' ')
            token += *s++;
         push_back(F32(Str::toFloat(token.c_str())));
      }
   }
   else
      for (S32 i = 0; i < argc; i++)
         push_back(F32(Str::toFloat(argv[i])));
}

F32 Filter::getValue(F32 x) const
{
   const S32 count = S32(size());
   if (count < 2)
      return 0.0f;
   x = !(x > 0.0f) ? 0.0f : x > 1.0f ? 1.0f : x; // NaN reads as 0
   // The whole part of f picks the segment and the fraction is the place within it: with 5 values,
   // x = 0.3 gives f = 1.2, so segment 1 at t = 0.2.
   const F32 f = x * F32(count - 1);
   const S32 i = S32(std::floor(f));
   // At x = 1 the last value, read alone: nothing past the end.
   const F32 v = i >= count - 1 ? (*this)[count - 1] : interpolate(i, f - F32(i));
   // The spline can overshoot its control values, and script may store values outside 0..1, so the
   // result is clamped as well.
   return !(v > 0.0f) ? 0.0f : v > 1.0f ? 1.0f : v;
}

F32 Filter::interpolate(S32 i, F32 t) const
{
   // Needs 0 <= i <= count - 2, which getValue ensures by handling the last value itself. The
   // result is p1 at t = 0 and p2 at t = 1, so neighbouring segments meet. A missing neighbour
   // continues the line through p1 and p2: for first values 0 and 0.5, p0 becomes -0.5.
   const S32 count = S32(size());
   const F32 p1 = (*this)[i];
   const F32 p2 = (*this)[i + 1];
   const F32 p0 = i == 0 ? 2.0f * p1 - p2 : (*this)[i - 1];
   const F32 p3 = i + 1 == count - 1 ? 2.0f * p2 - p1 : (*this)[i + 2];
   return 0.5f *
          (t * (t * (t * (3.0f * p1 - 3.0f * p2 + p3 - p0) + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3)) + (p2 - p0)) +
           2.0f * p1);
}

void Filter::identity()
{
   const U32 count = size();
   for (U32 i = 0; i < count; i++)
      (*this)[i] = count > 1 ? F32(i) / F32(count - 1) : 0.0f;
}

GuiFilterCtrl::GuiFilterCtrl()
{
   filter.setSize(DefaultPoints);
   filter.identity();
}

void GuiFilterCtrl::declareFields()
{
   Parent::declareFields();
   addField("controlPoints", TypeS32, Offset(controlPoints, GuiFilterCtrl));
   addField("filter", TypeF32Vector, Offset(filter, GuiFilterCtrl));
}

void GuiFilterCtrl::ensurePointCount()
{
   // A negative count would ask for a curve of billions of values.
   if (controlPoints < 0)
      controlPoints = 0;
   // A new count discards the edited values rather than resampling them.
   if (S32(filter.size()) != controlPoints)
   {
      filter.setSize(U32(controlPoints));
      filter.identity();
   }
}

bool GuiFilterCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   ensurePointCount();
   return true;
}

void GuiFilterCtrl::onPreRender()
{
   ensurePointCount();
   setUpdate();
}

void GuiFilterCtrl::set(S32 argc, const char** argv)
{
   Filter values;
   values.set(argc, argv);
   filter = values;
   // Keeps the count in step with the new values; otherwise ensurePointCount would replace them
   // with a straight line before the next render.
   controlPoints = S32(filter.size());
}

void GuiFilterCtrl::identity()
{
   filter.identity();
}

void GuiFilterCtrl::dragValue(const GuiEvent& event)
{
   // curPoint must already be a valid index. The top edge gives 1 and the bottom 0: at height 100,
   // y = 25 stores 0.75. Dragging beyond either edge holds the limit.
   const Point2I p = globalToLocalCoord(event.mousePoint);
   const S32 height = mBounds.extent.y > 0 ? mBounds.extent.y : 1;
   const S32 y = p.y < 0 ? 0 : p.y > height ? height : p.y;
   filter[curPoint] = 1.0f - F32(y) / F32(height);
   setUpdate();
}

void GuiFilterCtrl::onMouseDown(const GuiEvent& event)
{
   mouseLock();
   setFirstResponder();
   if (filter.empty())
      return;
   const S32 count = S32(filter.size());
   const Point2I p = globalToLocalCoord(event.mousePoint);
   const F32 spacing = count > 1 ? F32(mBounds.extent.x - 4) / F32(count - 1) : 1.0f;
   // Adding half a spacing rounds to the nearest value: at width 124 with 7 values the spacing is
   // 20, and a click at x = 33 gives 43 / 20, so value 2. A control too narrow for a positive
   // spacing takes value 0.
   S32 point = spacing > 0.0f ? S32((spacing * 0.5f + F32(p.x)) / spacing) : 0;
   // A click past the last value's column (small controls) takes the last value.
   curPoint = point < 0 ? 0 : point >= count ? count - 1 : point;
   dragValue(event);
}

void GuiFilterCtrl::onMouseDragged(const GuiEvent& event)
{
   mouseLock();
   setFirstResponder();
   // The filter may have been emptied or shortened by script since the press, so the index is
   // tested again.
   if (curPoint < S32(filter.size()))
      dragValue(event);
}

void GuiFilterCtrl::onMouseUp(const GuiEvent& event)
{
   mouseUnlock();
   if (mConsoleCommand && mConsoleCommand[0])
   {
      char id[16];
      std::snprintf(id, sizeof(id), "%d", getId());
      // Set before the command runs, so that its script can tell which control was released.
      Con::setVariable("$ThisControl", id);
      Con::evaluate(mConsoleCommand, false);
   }
}

void GuiFilterCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const Point2I extent = mBounds.extent;
   const RectI frame(offset, extent);
   dgl::drawRectFill(frame, ColorI(255, 255, 255, 255));
   dgl::drawRect(frame, ColorI(0, 0, 0, 255));

   const S32 x0 = offset.x + 2, y0 = offset.y + 2, w = extent.x - 4, h = extent.y - 4;
   glDisable(GL_TEXTURE_2D);
   glColor3f(0.9f, 0.9f, 0.9f);
   glBegin(GL_LINES);
   glVertex2i(x0, y0 + h);
   glVertex2i(x0 + w, y0);
   glEnd();

   glColor3f(0.4f, 0.4f, 0.4f);
   glBegin(GL_LINE_STRIP);
   for (S32 i = 0; i < w; i++)
      glVertex2i(x0 + i, y0 + S32((1.0f - filter.getValue(F32(i) / F32(w))) * F32(h)));
   glEnd();

   const S32 count = S32(filter.size());
   for (S32 j = 0; j < count; j++)
   {
      // Markers start at the control's offset, not at the 2 pixel inset: being 5 pixels wide, they
      // then centre on the curve's own coordinates.
      const S32 px = offset.x + (count > 1 ? S32(F32(w) / F32(count - 1) * F32(j)) : 0);
      // Values outside 0..1 stay in the curve: their markers are drawn near the control, not at any distance.
      const F32 v = filter[j];
      const F32 shown = !(v > -4.0f) ? -4.0f : v > 4.0f ? 4.0f : v;
      const S32 py = offset.y + S32(F32(h) - F32(h) * shown);
      dgl::drawRectFill(RectI(px, py, 5, 5), ColorI(255, 0, 0, 255));
   }
   renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiFilterCtrl, getValue, const char*, 2, 2, "Return a tuple containing all the values in the filter.")
{
   const Filter& filter = object->getFilter();
   // "%1.5f " is at most 16 characters for any value the curve can reasonably hold.
   const U32 room = filter.size() * 48 + 1;
   char* buffer = Con::getReturnBuffer(room);
   U32 used = 0;
   buffer[0] = '\0';
   for (F32 v : filter)
   {
      const int n = std::snprintf(buffer + used, room - used, "%1.5f ", F64(v));
      // snprintf returns the length it wanted to write, so a result that reaches the remaining
      // room means the value was cut off.
      if (n < 0 || U32(n) >= room - used)
         break;
      used += U32(n);
   }
   return buffer;
}

ConsoleMethod(GuiFilterCtrl, setValue, void, 3, 20,
              "(f1, f2, ...)Reset the filter to use the specified points, spread equidistantly across the domain.")
{
   // Skips the two leading arguments. A single remaining one is split at blanks, so text from
   // getValue can be passed back as it is.
   object->set(argc - 2, argv + 2);
}

ConsoleMethod(GuiFilterCtrl, identity, void, 2, 2, "Reset the filtering.")
{
   object->identity();
}
