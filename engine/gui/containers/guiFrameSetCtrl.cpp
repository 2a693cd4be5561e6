// The frame set: offsets and balancing, frame placement with minimum extents, divider hits, drags and drawing.
#include "gui/containers/guiFrameSetCtrl.h"

#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "gui/containers/guiDrawHelpers.h"
#include "platform/platformString.h"

// Places child controls in a grid described by two lists of offsets, and lets the user drag the
// bars between columns and rows. Waking, resizing, dragging and the console's offset edits end in
// computeSizes, which fits the offsets and resizes the children. mFrames runs parallel to the
// child list and holds each control's minimum extent and settings. In a drag, onMouseDown stores
// which lines were hit, onMouseDragged checks the neighbouring frames and moves those lines within
// their range, and endDrag clears the stored hit.
IMPLEMENT_CONOBJECT(GuiFrameSetCtrl);

namespace
{
   const EnumTable::Enums gStateEnums[] = {
      { GuiFrameSetCtrl::FrameStateAlwaysOn, "alwaysOn" },
      { GuiFrameSetCtrl::FrameStateAlwaysOff, "alwaysOff" },
      { GuiFrameSetCtrl::FrameStateDynamic, "dynamic" },
   };
   // The count must match the number of entries above.
   const EnumTable gStateTable(3, gStateEnums);

   /// An offset computed from S32 values may lie past the S32 range, where converting it is undefined:
   /// such a value is held at the range's end.
   S32 offsetInRange(F64 value)
   {
      // F64 represents both ends of the S32 range exactly; as F32, S32_MAX would round up to
      // 2147483648, which is out of range.
      return S32(getMax(getMin(value, F64(S32_MAX)), F64(S32_MIN)));
   }

   S32 offsetInRange(S64 value)
   {
      return S32(getMax(getMin(value, S64(S32_MAX)), S64(S32_MIN)));
   }

   /// The state named exactly by the text; -1 for any other text.
   S32 stateNamed(const char* text)
   {
      for (const EnumTable::Enums& entry : gStateEnums)
         if (Str::compare(text, entry.label) == 0)
            return entry.index;
      // setFrameState takes a negative value as no match, so no state may be negative.
      return -1;
   }
}

GuiFrameSetCtrl::GuiFrameSetCtrl()
   : mBorderWidth(4), mBorderColor(0, 0, 0, 255), mBorderEnable(FrameStateDynamic), mBorderMovable(FrameStateDynamic),
     mAutoBalance(false), mFudgeFactor(0), mCurHitRegion(NoDivider), mGrabOffset(0, 0), mCurVerticalHit(-1),
     mCurHorizontalHit(-1)
{
   // One column and one row at 0 make a single cell. Entry 0 of either list has no bar before it,
   // which is why the loops over bars start at 1.
   mColumnOffsets.push_back(0);
   mRowOffsets.push_back(0);
}

GuiFrameSetCtrl::~GuiFrameSetCtrl() = default;

void GuiFrameSetCtrl::declareFields()
{
   Parent::declareFields();
   // Script can write both lists directly, with any length or order and without a layout run, so
   // code that indexes them must check their size first.
   addField("columns", TypeS32Vector, Offset(mColumnOffsets, GuiFrameSetCtrl));
   addField("rows", TypeS32Vector, Offset(mRowOffsets, GuiFrameSetCtrl));
   addField("borderWidth", TypeS32, Offset(mBorderWidth, GuiFrameSetCtrl));
   addField("borderColor", TypeColorI, Offset(mBorderColor, GuiFrameSetCtrl));
   addField("borderEnable", TypeEnum, Offset(mBorderEnable, GuiFrameSetCtrl), 1, &gStateTable);
   addField("borderMovable", TypeEnum, Offset(mBorderMovable, GuiFrameSetCtrl), 1, &gStateTable);
   addField("autoBalance", TypeBool, Offset(mAutoBalance, GuiFrameSetCtrl));
   addField("fudgeFactor", TypeS32, Offset(mFudgeFactor, GuiFrameSetCtrl));
}

//------------------------------------------------------------------------------

void GuiFrameSetCtrl::addObject(SimObject* object)
{
   // Adding an object that is already a member must not give it a second entry in mFrames.
   const bool wasMember = object->getGroup() == this;
   Parent::addObject(object);
   if (wasMember || object->getGroup() != this)
      return;
   GuiControl* control = dynamic_cast<GuiControl*>(object);
   std::unique_ptr<FrameDetail> frame;
   if (control)
   {
      frame = std::make_unique<FrameDetail>();
      // A copy taken when the child is added: later changes to the child's own minimum do not
      // reach it, while the console's frameMinExtent does.
      frame->minExtent = control->getMinExtent();
   }
   // A child that is not a control gets a null entry, so that mFrames[i] keeps belonging to at(i).
   mFrames.push_back(std::move(frame));
   // While asleep no layout is needed, as onWake runs it.
   if (mAwake)
      computeSizes(false);
}

void GuiFrameSetCtrl::removeObject(SimObject* object)
{
   // The entry is found by the child's position, so this must come before the parent takes the
   // child out of the list.
   for (U32 i = 0; i < size() && i < mFrames.size(); i++)
      if (at(i) == object)
      {
         mFrames.erase(mFrames.begin() + i);
         break;
      }
   Parent::removeObject(object);
}

GuiFrameSetCtrl::FrameDetail* GuiFrameSetCtrl::frameOf(S32 childIndex)
{
   // The index counts all children, controls or not. The result is null when it is out of range or
   // the child is not a control.
   if (childIndex < 0 || size_t(childIndex) >= mFrames.size())
      return nullptr;
   return mFrames[size_t(childIndex)].get();
}

bool GuiFrameSetCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   // The offsets are fitted but not spread evenly, so those set by script survive waking.
   computeSizes(false);
   return true;
}

void GuiFrameSetCtrl::rebalance(const Point2I& newExtent)
{
   const Point2I& old = getExtent();
   // An empty extent has no ratio: the offsets stay (a division by zero would make them infinite).
   if (old.x > 0)
   {
      // Widening from 400 to 600 gives 1.5 and moves an offset of 200 to 300. Entry 0 is left
      // alone.
      const F32 ratio = F32(newExtent.x) / F32(old.x);
      for (U32 i = 1; i < mColumnOffsets.size(); i++)
         mColumnOffsets[i] = offsetInRange(F64(F32(mColumnOffsets[i]) * ratio));
   }
   if (old.y > 0)
   {
      const F32 ratio = F32(newExtent.y) / F32(old.y);
      for (U32 i = 1; i < mRowOffsets.size(); i++)
         mRowOffsets[i] = offsetInRange(F64(F32(mRowOffsets[i]) * ratio));
   }
}

void GuiFrameSetCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   // Must run before the parent's resize, as rebalance reads the old extent from the control.
   if (mAutoBalance)
      rebalance(newExtent);
   Parent::resize(newPosition, newExtent);
   // Without autoBalance every resize spaces the columns and rows evenly again.
   computeSizes(!mAutoBalance);
}

S32 GuiFrameSetCtrl::minimumOf(bool vertical, S32 index)
{
   const S32 columns = S32(mColumnOffsets.size());
   // A line's minimum comes from its first frame only: the top one of a column, the leftmost one
   // of a row. With 3 columns, row 2 looks at frame 6.
   const size_t frame = size_t(vertical ? index : index * columns);
   if (frame >= mFrames.size() || !mFrames[frame])
      return 0;
   return vertical ? mFrames[frame]->minExtent.x : mFrames[frame]->minExtent.y;
}

void GuiFrameSetCtrl::computeSizes(bool balanceFrames)
{
   // Offsets and the border width are script fields of any S32 value: sums of them are taken in 64 bits
   // and an offset stored back is held within the S32 range.
   const S32 columns = S32(mColumnOffsets.size()), rows = S32(mRowOffsets.size());
   const S32 width = getExtent().x, height = getExtent().y;
   const S64 bw = mBorderWidth;
   const S64 cells = S64(columns) * rows;
   // Without a column or a row there is nothing to balance or fit (an empty offset list has no
   // last entry); every control child is parked below.
   if (cells > 0 && balanceFrames)
   {
      // The bars are taken off before dividing. For width 404, two columns and a border of 4, each
      // column is 200 wide and the offsets become 0 and 204.
      const F32 columnWidth = F32(width - S64(columns - 1) * bw) / F32(columns);
      const F32 rowHeight = F32(height - S64(rows - 1) * bw) / F32(rows);
      for (S32 i = 0; i < columns; i++)
         mColumnOffsets[U32(i)] = offsetInRange(F64(F32(i) * (columnWidth + F32(bw))));
      for (S32 j = 0; j < rows; j++)
         mRowOffsets[U32(j)] = offsetInRange(F64(F32(j) * (rowHeight + F32(bw))));
   }
   else if (cells > 0 && S64(mFrames.size()) == cells)
   {
      // The minimum extents are applied only if the number of children equals the number of cells.
      // Columns and rows are handled alike, one after the other.
      for (const bool vertical : { true, false })
      {
         Vector<S32>& offsets = vertical ? mColumnOffsets : mRowOffsets;
         const S32 count = S32(offsets.size()), room = vertical ? width : height;
         // The last line is pulled back until its minimum fits: an offset of 380 with minimum 50
         // in a room of 400 overflows by 30 and becomes 350.
         const S64 overflow = S64(offsets[U32(count - 1)]) + minimumOf(vertical, count - 1) - room;
         if (overflow > 0)
            offsets[U32(count - 1)] = offsetInRange(offsets[U32(count - 1)] - overflow);
         for (S32 i = count - 2; i >= 0; i--)
         {
            // Then each earlier line makes room for the one after it. With that next offset at
            // 350, a border of 4 and a minimum of 64, an offset of 300 is 18 short and becomes
            // 282. The first line that fits ends the loop, since nothing before it is affected.
            const S64 short_ = S64(offsets[U32(i)]) + minimumOf(vertical, i) + bw - offsets[U32(i + 1)];
            if (short_ <= 0)
               break;
            offsets[U32(i)] = offsetInRange(offsets[U32(i)] - short_);
         }
      }
   }

   // Counts controls only, so other children use up no cell.
   S32 k = 0;
   for (U32 i = 0; i < size(); i++)
   {
      GuiControl* child = dynamic_cast<GuiControl*>(at(i));
      if (!child)
         continue;
      if (k >= cells)
      {
         // Beyond the grid: parked outside the visible area.
         child->resize(Point2I(width, height), Point2I(64, 64));
         continue;
      }
      // Cells fill row by row: with 3 columns, k = 4 is column 1 of row 1. The check above also
      // keeps a column count of 0 from reaching this division.
      const S32 c = k % columns, r = k / columns;
      const S32 x0 = mColumnOffsets[U32(c)], y0 = mRowOffsets[U32(r)];
      // A cell ends one border width before the next offset; the last one runs to the edge of the
      // control.
      const S64 x1 = c + 1 < columns ? mColumnOffsets[U32(c + 1)] - bw : width;
      const S64 y1 = r + 1 < rows ? mRowOffsets[U32(r + 1)] - bw : height;
      child->resize(Point2I(x0, y0), Point2I(Gui::clampCoordinate(x1 - x0), Gui::clampCoordinate(y1 - y0)));
      k++;
   }
}

//------------------------------------------------------------------------------

GuiFrameSetCtrl::FrameHitRegion GuiFrameSetCtrl::findHitDivider(const Point2I& point, bool store)
{
   const S32 width = getExtent().x, height = getExtent().y;
   const S64 bw = mBorderWidth;
   S32 vertical = -1, horizontal = -1;
   Point2I grab(0, 0);
   if (point.y >= 0 && point.y < height)
      for (U32 c = 1; c < mColumnOffsets.size(); c++)
         if (point.x >= mColumnOffsets[c] - bw && point.x < mColumnOffsets[c])
         {
            vertical = S32(c);
            // The pointer's distance from the offset, zero or below. Pressing at 201 for offset
            // 204 stores -3, so dragging to 211 asks for 214 and the bar does not jump to the
            // pointer.
            grab.x = offsetInRange(S64(point.x) - mColumnOffsets[c]);
            break;
         }
   if (point.x >= 0 && point.x < width)
      for (U32 r = 1; r < mRowOffsets.size(); r++)
         if (point.y >= mRowOffsets[r] - bw && point.y < mRowOffsets[r])
         {
            horizontal = S32(r);
            grab.y = offsetInRange(S64(point.y) - mRowOffsets[r]);
            break;
         }
   // getCursor passes false, so that asking for a cursor does not disturb the lines held by a
   // drag.
   if (store)
   {
      mCurVerticalHit = vertical;
      mCurHorizontalHit = horizontal;
      mGrabOffset = grab;
   }
   if (vertical >= 0 && horizontal >= 0)
      return BothDividers;
   if (vertical >= 0)
      return VerticalDivider;
   return horizontal >= 0 ? HorizontalDivider : NoDivider;
}

void GuiFrameSetCtrl::endDrag()
{
   // onMouseDragged and onMouseUp do nothing without a hit region, so this ends the drag even
   // while the button is still down.
   mCurHitRegion = NoDivider;
   mCurVerticalHit = mCurHorizontalHit = -1;
   mouseUnlock();
   setUpdate();
}

void GuiFrameSetCtrl::onMouseDown(const GuiEvent& event)
{
   // Only the settings of the whole set are tested here; those of single frames are tested by
   // checkValidDrag once the mouse moves.
   if (mBorderEnable == FrameStateAlwaysOff || mBorderMovable == FrameStateAlwaysOff)
      return;
   mCurHitRegion = findHitDivider(globalToLocalCoord(event.mousePoint), true);
   if (mCurHitRegion == NoDivider)
      return;
   // With the mouse locked, drag events keep coming here when the pointer leaves the narrow bar.
   mouseLock();
   setFirstResponder();
   setUpdate();
}

bool GuiFrameSetCtrl::checkValidDrag()
{
   // Looks for immovable frames beside the dragged lines. One that touches both lines of a corner
   // drag, or the line of a single drag, forbids the drag; one that touches just one line of a
   // corner drag fixes that line and leaves the other free.
   const S32 columns = S32(mColumnOffsets.size());
   const bool columnDrag = mCurVerticalHit >= 0, rowDrag = mCurHorizontalHit >= 0;
   bool forbidden = false, fixesColumn = false, fixesRow = false;
   S32 k = 0;
   for (U32 i = 0; i < size() && i < mFrames.size(); i++)
   {
      if (!mFrames[i])
         continue;
      // onMouseDragged has already ruled out an empty column list, which would make this a
      // division by zero.
      const S32 c = k % columns, r = k / columns;
      k++;
      if (mFrames[i]->movableSetting != FrameStateAlwaysOff)
         continue;
      const bool inColumn = columnDrag && (c == mCurVerticalHit - 1 || c == mCurVerticalHit);
      const bool inRow = rowDrag && (r == mCurHorizontalHit - 1 || r == mCurHorizontalHit);
      if (columnDrag && rowDrag)
      {
         forbidden |= inColumn && inRow;
         fixesColumn |= inColumn && !inRow;
         fixesRow |= inRow && !inColumn;
      }
      else
         forbidden |= inColumn || inRow;
   }
   // When both lines are fixed by different frames, nothing is left to move.
   if (forbidden || (fixesColumn && fixesRow))
   {
      endDrag();
      return false;
   }
   if (fixesColumn)
   {
      // The line is dropped for the rest of the drag, not just for this event.
      mCurVerticalHit = -1;
      mCurHitRegion = HorizontalDivider;
   }
   else if (fixesRow)
   {
      mCurHorizontalHit = -1;
      mCurHitRegion = VerticalDivider;
   }
   return true;
}

void GuiFrameSetCtrl::computeMovableRange(bool vertical, S64& low, S64& high)
{
   const Vector<S32>& offsets = vertical ? mColumnOffsets : mRowOffsets;
   const S32 hit = vertical ? mCurVerticalHit : mCurHorizontalHit;
   const S32 count = S32(offsets.size());
   const S64 bw = mBorderWidth;
   const S32 room = vertical ? getExtent().x : getExtent().y;
   // Before minimums count, a line may move between its neighbours, leaving a border width at each
   // side. The first bar may go as far as the control's edge, the last line as far as its extent.
   low = hit <= 1 ? bw : offsets[U32(hit - 1)] + bw;
   high = hit + 1 < count ? offsets[U32(hit + 1)] - bw : room;
   // Each minimum is measured from these bases, so several frames along one line count by their
   // largest minimum, not by the sum.
   const S64 lowBase = low, highBase = high;
   // Every frame beside the divider keeps its minimum extent.
   const S32 columns = S32(mColumnOffsets.size());
   S32 k = 0;
   for (U32 i = 0; i < size() && i < mFrames.size(); i++)
   {
      if (!mFrames[i])
         continue;
      const S32 line = vertical ? k % columns : k / columns;
      const S64 minimum = vertical ? mFrames[i]->minExtent.x : mFrames[i]->minExtent.y;
      k++;
      if (line == hit - 1)
         low = getMax(low, lowBase + minimum);
      else if (line == hit)
         high = getMin(high, highBase - minimum);
   }
}

void GuiFrameSetCtrl::onMouseDragged(const GuiEvent& event)
{
   if (mCurHitRegion == NoDivider)
      return;
   // Offsets taken away by script during the drag end it.
   if (mColumnOffsets.empty() || mRowOffsets.empty() || mCurVerticalHit >= S32(mColumnOffsets.size()) ||
       mCurHorizontalHit >= S32(mRowOffsets.size()))
   {
      endDrag();
      return;
   }
   if (!checkValidDrag())
      return;
   const Point2I local = globalToLocalCoord(event.mousePoint);
   if (mCurVerticalHit >= 0)
   {
      S64 low = 0, high = 0;
      computeMovableRange(true, low, high);
      // The upper limit is applied last, so it wins if the minimums leave no valid range.
      mColumnOffsets[U32(mCurVerticalHit)] = offsetInRange(getMin(getMax(S64(local.x) - mGrabOffset.x, low), high));
   }
   if (mCurHorizontalHit >= 0)
   {
      S64 low = 0, high = 0;
      computeMovableRange(false, low, high);
      mRowOffsets[U32(mCurHorizontalHit)] = offsetInRange(getMin(getMax(S64(local.y) - mGrabOffset.y, low), high));
   }
   // Passing true would space the lines evenly and undo the drag.
   computeSizes(false);
}

void GuiFrameSetCtrl::onMouseUp(const GuiEvent& event)
{
   if (mCurHitRegion != NoDivider)
      endDrag();
}

void GuiFrameSetCtrl::onMouseEnter(const GuiEvent& event)
{
   onMouseMove(event);
}

void GuiFrameSetCtrl::onMouseLeave(const GuiEvent& event)
{
   onMouseMove(event);
}

void GuiFrameSetCtrl::getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent& lastEvent)
{
   showCursor = true;
   if (mBorderEnable == FrameStateAlwaysOff || mBorderMovable == FrameStateAlwaysOff)
      return;
   GuiCursor* move = GuiDraw::findCursor("MoveCursor");
   GuiCursor* upDown = GuiDraw::findCursor("UpDownCursor");
   GuiCursor* leftRight = GuiDraw::findCursor("LeftRightCursor");
   // Unless all four cursors exist, the caller's cursor stays as it was. DefaultCursor is only
   // required to exist and is not handed out here.
   if (!move || !upDown || !leftRight || !GuiDraw::findCursor("DefaultCursor"))
      return;
   switch (findHitDivider(globalToLocalCoord(lastEvent.mousePoint), false))
   {
      case VerticalDivider:
         cursor = leftRight;
         break;
      case HorizontalDivider:
         cursor = upDown;
         break;
      case BothDividers:
         cursor = move;
         break;
      default:
         cursor = nullptr;
         break;
   }
}

//------------------------------------------------------------------------------

void GuiFrameSetCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const RectI bounds(offset, getExtent());
   if (mProfile && mProfile->mOpaque)
      dgl::drawRectFill(bounds, mProfile->mFillColor);
   // Drawn over the background fill but before the outline and the children, which therefore lie
   // on top of the bars.
   drawDividers(offset);
   if (mProfile && mProfile->mBorder)
      dgl::drawRect(bounds, mProfile->mBorderColor);
   renderChildControls(offset, updateRect);
}

void GuiFrameSetCtrl::drawDividers(const Point2I& offset)
{
   if (mBorderEnable == FrameStateAlwaysOff)
      return;
   const S64 width = getExtent().x, height = getExtent().y, bw = mBorderWidth, fudge = mFudgeFactor;
   // A corner sum of script values may pass 32 bits; each is brought into the coordinate range.
   auto fill = [this](S64 x, S64 y, S64 w, S64 h)
   {
      dgl::drawRectFill(
         RectI(Gui::clampCoordinate(x), Gui::clampCoordinate(y), Gui::clampCoordinate(w), Gui::clampCoordinate(h)),
         mBorderColor);
   };
   for (U32 c = 1; c < mColumnOffsets.size(); c++)
      fill(S64(offset.x) + mColumnOffsets[c] - bw, S64(offset.y) + fudge, bw, height - 2 * fudge);
   for (U32 r = 1; r < mRowOffsets.size(); r++)
      fill(S64(offset.x) + fudge, S64(offset.y) + mRowOffsets[r] - bw, width - 2 * fudge, bw);
}

//------------------------------------------------------------------------------

namespace
{
   void setFrameState(GuiFrameSetCtrl* object, S32 argc, const char** argv, bool movable)
   {
      GuiFrameSetCtrl::FrameDetail* frame = object->frameOf(S32(Str::toInt(argv[2])));
      if (!frame)
         return;
      // A given state must be one of the exact labels, and other text leaves the frame unchanged;
      // without that argument the state becomes dynamic.
      const S32 state = argc == 4 ? stateNamed(argv[3]) : GuiFrameSetCtrl::FrameStateDynamic;
      if (state < 0)
         return;
      (movable ? frame->movableSetting : frame->borderSetting) = state;
   }

   void removeLast(GuiFrameSetCtrl* object, Vector<S32>& offsets, const char* message)
   {
      if (offsets.empty())
      {
         Con::errorf("%s", message);
         return;
      }
      // The list may end up empty here, in which case computeSizes parks the children.
      offsets.pop_back();
      object->computeSizes(true);
   }

   S32 offsetAt(const Vector<S32>& offsets, const char* indexText, const char* message)
   {
      const S32 index = S32(Str::toInt(indexText));
      if (index < 0 || index >= S32(offsets.size()))
      {
         Con::errorf("%s", message);
         // An index out of range also gives 0, the usual offset of the first line, so a script
         // should check the count beforehand.
         return 0;
      }
      return offsets[U32(index)];
   }

   void setOffsetAt(GuiFrameSetCtrl* object, Vector<S32>& offsets, const char** argv, const char* rangeMessage,
                    const char* orderMessage)
   {
      const S32 index = S32(Str::toInt(argv[2])), offset = S32(Str::toInt(argv[3]));
      if (index < 0 || index >= S32(offsets.size()))
      {
         Con::errorf("%s", rangeMessage);
         return;
      }
      // Keeps the list in ascending order, with equal neighbours allowed: among 0, 100 and 200,
      // entry 1 may become 200 but not 250.
      if ((index > 0 && offset < offsets[U32(index - 1)]) ||
          (index + 1 < S32(offsets.size()) && offset > offsets[U32(index + 1)]))
      {
         Con::errorf("%s", orderMessage);
         return;
      }
      offsets[U32(index)] = offset;
      // The new offset is not balanced away, though fitting the minimum extents may still shift
      // it.
      object->computeSizes(false);
   }
}

ConsoleMethod(GuiFrameSetCtrl, frameBorder, void, 3, 4, "(int index, bool enable=true)")
{
   setFrameState(object, argc, argv, false);
}

ConsoleMethod(GuiFrameSetCtrl, frameMovable, void, 3, 4, "(int index, bool enable=true)")
{
   setFrameState(object, argc, argv, true);
}

ConsoleMethod(GuiFrameSetCtrl, frameMinExtent, void, 5, 5, "(int index, int w, int h)")
{
   if (GuiFrameSetCtrl::FrameDetail* frame = object->frameOf(S32(Str::toInt(argv[2]))))
      frame->minExtent.set(getMax(S32(Str::toInt(argv[3])), 0), getMax(S32(Str::toInt(argv[4])), 0));
}

ConsoleMethod(GuiFrameSetCtrl, addColumn, void, 2, 2, "")
{
   // The 0 is a placeholder: with at least one row present, the balancing computes all offsets
   // anew, which also discards widths set earlier.
   object->getColumns().push_back(0);
   object->computeSizes(true);
}

ConsoleMethod(GuiFrameSetCtrl, addRow, void, 2, 2, "")
{
   object->getRows().push_back(0);
   object->computeSizes(true);
}

ConsoleMethod(GuiFrameSetCtrl, removeColumn, void, 2, 2, "")
{
   removeLast(object, object->getColumns(), "No columns exist to remove");
}

ConsoleMethod(GuiFrameSetCtrl, removeRow, void, 2, 2, "")
{
   removeLast(object, object->getRows(), "No rows exist to remove");
}

ConsoleMethod(GuiFrameSetCtrl, getColumnCount, S32, 2, 2, "")
{
   return S32(object->getColumns().size());
}

ConsoleMethod(GuiFrameSetCtrl, getRowCount, S32, 2, 2, "")
{
   return S32(object->getRows().size());
}

ConsoleMethod(GuiFrameSetCtrl, getColumnOffset, S32, 3, 3, "(int index)")
{
   return offsetAt(object->getColumns(), argv[2], "Column index out of range");
}

ConsoleMethod(GuiFrameSetCtrl, getRowOffset, S32, 3, 3, "(int index)")
{
   return offsetAt(object->getRows(), argv[2], "Row index out of range");
}

ConsoleMethod(GuiFrameSetCtrl, setColumnOffset, void, 4, 4, "(int index, int offset)")
{
   setOffsetAt(object, object->getColumns(), argv, "Column index out of range", "Invalid column offset");
}

ConsoleMethod(GuiFrameSetCtrl, setRowOffset, void, 4, 4, "(int index, int offset)")
{
   setOffsetAt(object, object->getRows(), argv, "Row index out of range", "Invalid row offset");
}
