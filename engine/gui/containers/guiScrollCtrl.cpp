// The scrolling container: view and bar geometry, thumbs, scrolling by region, mouse, wheel and keys, drawing.
#include "gui/containers/guiScrollCtrl.h"

#include "console/builtins/mathTypes.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "gui/core/guiBorders.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"

IMPLEMENT_CONOBJECT(GuiScrollCtrl);

namespace
{
   // Names a script may use for the hScrollBar and vScrollBar fields, each tied to the enum value
   // that computeSizes compares against.
   const EnumTable::Enums gBarEnums[] = {
      { GuiScrollCtrl::ScrollBarAlwaysOn, "alwaysOn" },
      { GuiScrollCtrl::ScrollBarAlwaysOff, "alwaysOff" },
      { GuiScrollCtrl::ScrollBarDynamic, "dynamic" },
   };
   // The count has to match the number of entries in gBarEnums.
   const EnumTable gBarTable(3, gBarEnums);

   constexpr U32 FirstRepeatDelayMs = 500;
   constexpr U32 ArrowRepeatMs = 20;
   constexpr U32 PageRepeatMs = 200;
   constexpr U8 ControlModifierMask = 12;
   constexpr U8 KeyPageDown = 11, KeyPageUp = 12, KeyLeft = 15, KeyUp = 16, KeyRight = 17, KeyDown = 18;

   /// Without the skin the bars keep the default sizes and the thumb this minimum length.
   constexpr S32 PlainThumbSize = 16;

   // Both ends count as inside. With start 183, length 16 and tolerance 130, the accepted values
   // run from 53 to 328.
   bool insideInclusive(S32 value, S32 start, S32 length, S32 tolerance)
   {
      return value >= start - tolerance && value <= start + length + tolerance - 1;
   }

   /// a * b / c in 64 bits, 0 for an empty c: a thumb over a million rows multiplies two large sizes.
   S32 scaled(S64 a, S64 b, S64 c)
   {
      // The product is formed before the division so that the fraction isn't lost early, and the
      // result is truncated: 182 * 149 / 364 gives 74, not 74.5.
      return c == 0 ? 0 : Gui::clampCoordinate(a * b / c);
   }

   // Picks the coordinate that runs along a bar, y for the vertical one and x for the horizontal
   // one, so one piece of code can serve both axes. This overload returns a reference, which lets
   // callers assign to or add to the chosen coordinate.
   S32& along(Point2I& point, bool vertical)
   {
      return vertical ? point.y : point.x;
   }
   // The read-only overload, for const points and extents.
   S32 along(const Point2I& point, bool vertical)
   {
      return vertical ? point.y : point.x;
   }

   /// The pieces and regions of one bar, in drawing order.
   struct BarParts
   {
      // Each number is the index of a piece in its normal state. The held version follows at +1,
      // and for the arrows and the track a disabled version follows at +2, so the parts are spaced
      // three apart.
      S32 startArrow, endArrow, startCap, middle, endCap, track;
      // The regions pair each piece with the part of the bar that makes it look held. The track
      // piece serves two regions, startPage before the thumb and endPage after it.
      GuiScrollCtrl::Region startArrowRegion, startPage, thumb, endPage, endArrowRegion;
   };
   // The initialisers are positional and must follow the field order of BarParts: six piece
   // indices, then five regions from the bar's start to its end.
   const BarParts gVerticalParts = { 0,
                                     3,
                                     6,
                                     9,
                                     12,
                                     15,
                                     GuiScrollCtrl::UpArrow,
                                     GuiScrollCtrl::UpPage,
                                     GuiScrollCtrl::VertThumb,
                                     GuiScrollCtrl::DownPage,
                                     GuiScrollCtrl::DownArrow };
   // Same layout as the vertical set, 18 pieces further on.
   const BarParts gHorizontalParts = { 18,
                                       21,
                                       24,
                                       27,
                                       30,
                                       33,
                                       GuiScrollCtrl::LeftArrow,
                                       GuiScrollCtrl::LeftPage,
                                       GuiScrollCtrl::HorizThumb,
                                       GuiScrollCtrl::RightPage,
                                       GuiScrollCtrl::RightArrow };
}

// The sizes of 16 hold until onWake finds a usable skin and replaces them. View, track and thumb
// values start at zero and mean nothing until computeSizes has run.
GuiScrollCtrl::GuiScrollCtrl()
   : mChildMargin(0, 0), mScrollBarThickness(16), mArrowButtonLength(16), mDragTolerance(130), mHBarEnabled(false),
     mVBarEnabled(false), mHasHScrollBar(false), mHasVScrollBar(false), mChildRect(0, 0, 0, 0), mChildPos(0, 0),
     mChildExt(0, 0), mScrollOffset(0, 0), mScrollOffsetAnchor(0, 0), mThumbMouseDelta(0), mLastUpdated(0),
     mHThumbSize(0), mHThumbPos(0), mVThumbSize(0), mVThumbPos(0), mBaseThumbSize(PlainThumbSize),
     mUpArrowRect(0, 0, 0, 0), mDownArrowRect(0, 0, 0, 0), mLeftArrowRect(0, 0, 0, 0), mRightArrowRect(0, 0, 0, 0),
     mHTrackRect(0, 0, 0, 0), mVTrackRect(0, 0, 0, 0), mStateDepressed(false), mCurHitRegion(None),
     mForceHScrollBar(ScrollBarAlwaysOn), mForceVScrollBar(ScrollBarAlwaysOn), mUseConstantHeightThumb(false),
     mWillFirstRespond(true)
{
   // The extent is written directly, so no layout is triggered here; adding a child, resizing or
   // waking does that.
   mBounds.extent.set(200, 200);
}

GuiScrollCtrl::~GuiScrollCtrl() = default;

// The bar modes, the thumb mode and the margin are inputs to computeSizes, so a changed value
// shows in the layout once that runs again.
void GuiScrollCtrl::declareFields()
{
   Parent::declareFields();
   addField("willFirstRespond", TypeBool, Offset(mWillFirstRespond, GuiScrollCtrl));
   addField("hScrollBar", TypeEnum, Offset(mForceHScrollBar, GuiScrollCtrl), 1, &gBarTable);
   addField("vScrollBar", TypeEnum, Offset(mForceVScrollBar, GuiScrollCtrl), 1, &gBarTable);
   addField("constantThumbHeight", TypeBool, Offset(mUseConstantHeightThumb, GuiScrollCtrl));
   addField("childMargin", TypePoint2I, Offset(mChildMargin, GuiScrollCtrl));
}

//------------------------------------------------------------------------------

bool GuiScrollCtrl::isSkinned() const
{
   // The drawing code indexes the piece array without further checks, up to piece 36, so
   // BitmapPieceCount has to cover that index. The texture handle is filled in onWake and emptied
   // in onSleep, which ties the skinned look to the time the control is awake.
   return mProfile && mTextureHandle && mProfile->mBitmapArrayRects.size() >= BitmapPieceCount;
}

// Layout needs a border width even without a profile and then uses 1.
S32 GuiScrollCtrl::borderThickness() const
{
   return mProfile ? mProfile->mBorderThickness : 1;
}

// Takes the texture and the piece sizes from the profile before laying out, because computeSizes
// depends on the bar thickness, the arrow length and the smallest thumb. When the parent refuses
// to wake, nothing is touched.
bool GuiScrollCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   if (mProfile)
   {
      mTextureHandle = mProfile->mTextureHandle;
      // Nearest filtering keeps neighbouring pieces of the shared bitmap from blending into each
      // other at their edges.
      if (mTextureHandle)
         mTextureHandle.setFilterNearest();
      // Must come before the isSkinned test, which counts the pieces.
      mProfile->constructBitmapArray();
   }
   if (isSkinned())
   {
      const Vector<RectI>& pieces = mProfile->mBitmapArrayRects;
      // The smallest thumb is the two vertical caps with no middle between them. The horizontal
      // thumb uses the same minimum.
      mBaseThumbSize = pieces[12].extent.y + pieces[6].extent.y;
      // Thickness comes from the width of the vertical track piece and arrow length from the
      // height of the up arrow; the horizontal bar reuses both numbers.
      mScrollBarThickness = pieces[15].extent.x;
      mArrowButtonLength = pieces[0].extent.y;
   }
   computeSizes();
   return true;
}

void GuiScrollCtrl::onSleep()
{
   Parent::onSleep();
   mTextureHandle = TextureHandle();
}

// The new child may be the content that sets the scroll range, so the layout is redone once the
// parent has stored it.
void GuiScrollCtrl::addObject(SimObject* object)
{
   Parent::addObject(object);
   computeSizes();
}

void GuiScrollCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   Parent::resize(newPosition, newExtent);
   computeSizes();
}

// A content child that grows or shrinks can change which dynamic bars are needed, the thumb
// lengths and the largest valid offset, hence the full recalculation.
void GuiScrollCtrl::childResized(GuiControl* child)
{
   Parent::childResized(child);
   computeSizes();
}

//------------------------------------------------------------------------------

bool GuiScrollCtrl::calcChildExtents()
{
   if (!size())
      return false;
   GuiControl* content = dynamic_cast<GuiControl*>(at(0));
   if (!content)
      return false;
   mChildPos = content->getPosition();
   mChildExt = content->getExtent();
   return true;
}

// Rebuilds the whole layout in a fixed order: the view inside border and margin, the bars that
// take space from it, the content position, then bar rectangles and thumbs. The later steps read
// the results of the earlier ones. Without content the view keeps its full size and both bars are
// disabled, though an "alwaysOn" bar is still shown.
void GuiScrollCtrl::computeSizes()
{
   const S32 bt = borderThickness();
   // Negative margins widen the view; the bound keeps extent - 2 x margin from overflowing.
   mChildMargin = Gui::clampPosition(mChildMargin);
   // A 200 x 200 control with a border of 1 and no margin gets a view at (1, 1) of 198 x 198. Two
   // bars of 16 then leave 182 x 182.
   mChildRect.point = mChildMargin + Point2I(bt, bt);
   mChildRect.extent = getExtent() - mChildMargin - mChildMargin - Point2I(2 * bt, 2 * bt);

   mHasHScrollBar = mForceHScrollBar == ScrollBarAlwaysOn;
   mHasVScrollBar = mForceVScrollBar == ScrollBarAlwaysOn;
   mHBarEnabled = mVBarEnabled = false;
   setUpdate();

   if (calcChildExtents())
   {
      // Fixed bars take their space first, so the dynamic tests below compare the content with
      // what is really left.
      if (mHasVScrollBar)
         mChildRect.extent.x -= mScrollBarThickness;
      if (mHasHScrollBar)
         mChildRect.extent.y -= mScrollBarThickness;
      // The horizontal bar is decided first and lowers the view, which may in turn make the
      // vertical bar necessary.
      if (mChildExt.x > mChildRect.extent.x && mForceHScrollBar == ScrollBarDynamic)
      {
         mHasHScrollBar = true;
         mChildRect.extent.y -= mScrollBarThickness;
      }
      if (mChildExt.y > mChildRect.extent.y && mForceVScrollBar == ScrollBarDynamic)
      {
         mHasVScrollBar = true;
         mChildRect.extent.x -= mScrollBarThickness;
         // The vertical bar has just narrowed the view, so the width is tested again. With both
         // bars dynamic and a 198 x 198 view, content of 190 x 300 fits in width at first; the
         // vertical bar leaves 182, and 190 no longer fits, so the horizontal bar appears too.
         if (mChildExt.x > mChildRect.extent.x && !mHasHScrollBar && mForceHScrollBar == ScrollBarDynamic)
         {
            mHasHScrollBar = true;
            mChildRect.extent.y -= mScrollBarThickness;
         }
      }

      // The content never starts inside the view, and slides back rather than leave a gap at the end.
      Point2I shift(0, 0);
      for (const bool vertical : { false, true })
      {
         const S32 viewStart = along(mChildRect.point, vertical),
                   viewEnd = viewStart + along(mChildRect.extent, vertical);
         const S32 childStart = along(mChildPos, vertical), childEnd = childStart + along(mChildExt, vertical);
         S32& delta = along(shift, vertical);
         // Example with a view from 1 to 183: content 300 long starting at -150 ends at 150,
         // leaving a gap of 33, so it moves by 33 to -117. Content only 100 long starting at -50
         // would need 133 to reach the end but may move just 51, which puts its start at the
         // view's start.
         if (childStart > viewStart)
            delta = viewStart - childStart;
         else if (viewEnd > childEnd)
            delta = getMin(viewEnd - childEnd, viewStart - childStart);
      }
      if (shift.x || shift.y)
      {
         // All child controls move by the same amount, so their positions relative to the content
         // stay intact. The cached position follows, since the scroll offset is derived from it.
         for (U32 i = 0; i < size(); i++)
            if (GuiControl* child = dynamic_cast<GuiControl*>(at(i)))
               child->setPositionDirect(child->getPosition() + shift);
         mChildPos += shift;
      }
      // Enabled means that the content overflows the view, whether or not a bar is shown. Keys and
      // wheel can therefore still scroll along an axis whose bar is "alwaysOff".
      mHBarEnabled = mChildExt.x > mChildRect.extent.x;
      mVBarEnabled = mChildExt.y > mChildRect.extent.y;
      // The offset is the distance the content's start lies before the view's start, zero at the
      // top left. In the example above, 1 - (-117) gives 118, which is also the largest offset,
      // 300 - 182.
      mScrollOffset = mChildRect.point - mChildPos;
   }
   calcScrollRects();
   calcThumbs();
}

// Places arrows at both ends of each shown bar and gives the track what lies between them. The
// rectangles are in local coordinates; those of a hidden bar are not updated, so check
// mHasHScrollBar or mHasVScrollBar before using them.
void GuiScrollCtrl::calcScrollRects()
{
   const S32 width = getExtent().x, height = getExtent().y;
   const S32 t = mScrollBarThickness, l = mArrowButtonLength, bt = borderThickness();
   if (mHasHScrollBar)
   {
      mLeftArrowRect.set(Point2I(bt, height - t - bt - 1), Point2I(l, t));
      // Stops short of the vertical bar, which leaves the corner square free. At 200 x 200 with
      // border 1 and sizes of 16, the arrow sits at (167, 182) and the track covers x from 17 up
      // to 167.
      mRightArrowRect.set(Point2I(width - l - bt - (mHasVScrollBar ? t : 0), height - t - bt - 1), Point2I(l, t));
      const S32 start = mLeftArrowRect.point.x + mLeftArrowRect.extent.x;
      mHTrackRect.set(Point2I(start, mLeftArrowRect.point.y), Point2I(mRightArrowRect.point.x - start, t));
   }
   if (mHasVScrollBar)
   {
      mUpArrowRect.set(Point2I(width - t - bt, bt), Point2I(t, l));
      // The extra 1 matches the pixel by which the horizontal bar is raised. In the same example
      // the down arrow starts at 166 and ends at 182, exactly where the horizontal bar begins.
      mDownArrowRect.set(Point2I(width - t - bt, height - l - bt - (mHasHScrollBar ? t + 1 : 0)), Point2I(t, l));
      const S32 start = mUpArrowRect.point.y + mUpArrowRect.extent.y;
      mVTrackRect.set(Point2I(mUpArrowRect.point.x, start), Point2I(t, mDownArrowRect.point.y - start));
   }
}

// The thumb takes the same share of the track as the view takes of the content, but no less than
// the base size. Its position maps the offset range onto the track length left over. With a view
// of 182, content of 364 and a track of 149 starting at 17, the thumb is 74 long; offset 91 puts
// it at 75 * 91 / 182 + 17 = 54. Values of a disabled axis are left unchanged, and hit testing and
// drawing don't use them.
void GuiScrollCtrl::calcThumbs()
{
   if (mHBarEnabled)
   {
      mHThumbSize = mUseConstantHeightThumb
                       ? mBaseThumbSize
                       : getMax(mBaseThumbSize, scaled(mChildRect.extent.x, mHTrackRect.extent.x, mChildExt.x));
      mHThumbPos = scaled(mHTrackRect.extent.x - mHThumbSize, mScrollOffset.x, S64(mChildExt.x) - mChildRect.extent.x) +
                   mHTrackRect.point.x;
   }
   if (mVBarEnabled)
   {
      mVThumbSize = mUseConstantHeightThumb
                       ? mBaseThumbSize
                       : getMax(mBaseThumbSize, scaled(mChildRect.extent.y, mVTrackRect.extent.y, mChildExt.y));
      mVThumbPos = scaled(mVTrackRect.extent.y - mVThumbSize, mScrollOffset.y, S64(mChildExt.y) - mChildRect.extent.y) +
                   mVTrackRect.point.y;
   }
}

//------------------------------------------------------------------------------

void GuiScrollCtrl::scrollTo(S32 x, S32 y)
{
   if (!size())
      return;
   setUpdate();
   // The upper limit is content minus view: content of 364 in a view of 182 stops at 182, however
   // large the request. The subtraction is done in 64 bits so extreme sizes can't overflow.
   x = Gui::clampSize(getMin<S64>(x, S64(mChildExt.x) - mChildRect.extent.x));
   y = Gui::clampSize(getMin<S64>(y, S64(mChildExt.y) - mChildRect.extent.y));
   const Point2I delta(x - mScrollOffset.x, y - mScrollOffset.y);
   // The cached content position has to move with the children; wheel compares it to learn whether
   // anything scrolled.
   mChildPos -= delta;
   for (U32 i = 0; i < size(); i++)
      if (GuiControl* child = dynamic_cast<GuiControl*>(at(i)))
         child->setPositionDirect(child->getPosition() - delta);
   mScrollOffset.set(x, y);
   calcThumbs();
}

// The sum is formed in 64 bits and narrowed afterwards, so a large step can't wrap around to the
// other end.
void GuiScrollCtrl::scrollDelta(S32 dx, S32 dy)
{
   scrollTo(Gui::clampCoordinate(S64(mScrollOffset.x) + dx), Gui::clampCoordinate(S64(mScrollOffset.y) + dy));
}

// Scrolls by the smallest distance that brings the rectangle into view. It is measured from the
// content's start, like the scroll offset. With offset 0 and a view of 182, a rectangle from 200
// to 220 scrolls by 38.
void GuiScrollCtrl::scrollRectVisible(RectI rect)
{
   // Cutting the rectangle to the view size makes its start win when it is too large to fit: one
   // of length 300 at 100 is treated as 100 to 282, so the view scrolls by 100 and begins at the
   // rectangle's start.
   rect.extent.x = getMin(rect.extent.x, mChildRect.extent.x);
   rect.extent.y = getMin(rect.extent.y, mChildRect.extent.y);
   Point2I delta(0, 0);
   for (const bool vertical : { false, true })
   {
      const S32 start = along(rect.point, vertical), end = start + along(rect.extent, vertical);
      const S32 offset = along(mScrollOffset, vertical);
      const S32 viewEnd = offset + along(mChildRect.extent, vertical);
      if (start < offset)
         along(delta, vertical) = start - offset;
      else if (end > viewEnd)
         along(delta, vertical) = end - viewEnd;
   }
   if (delta.x || delta.y)
      scrollDelta(delta.x, delta.y);
}

// Takes a local point. A bar must be both shown and enabled to be hit, so pressing a bar with
// nothing to scroll yields None. Within a track, the part before the thumb pages back, the part
// after it pages forward.
GuiScrollCtrl::Region GuiScrollCtrl::findHitRegion(const Point2I& point)
{
   if (mVBarEnabled && mHasVScrollBar)
   {
      if (mUpArrowRect.pointInRect(point))
         return UpArrow;
      if (mDownArrowRect.pointInRect(point))
         return DownArrow;
      if (mVTrackRect.pointInRect(point))
      {
         if (point.y < mVThumbPos)
            return UpPage;
         return point.y >= mVThumbPos + mVThumbSize ? DownPage : VertThumb;
      }
   }
   if (mHBarEnabled && mHasHScrollBar)
   {
      if (mLeftArrowRect.pointInRect(point))
         return LeftArrow;
      if (mRightArrowRect.pointInRect(point))
         return RightArrow;
      if (mHTrackRect.pointInRect(point))
      {
         if (point.x < mHThumbPos)
            return LeftPage;
         return point.x >= mHThumbPos + mHThumbSize ? RightPage : HorizThumb;
      }
   }
   return None;
}

// Turns a region into a scroll step. Arrows move by the line sizes the content reports, pages by
// nearly a whole view. None and the thumbs fall through to the default cases, so callers may pass
// whatever was hit.
void GuiScrollCtrl::scrollByRegion(Region region)
{
   setUpdate();
   if (!size())
      return;
   GuiControl* content = dynamic_cast<GuiControl*>(at(0));
   if (!content)
      return;
   U32 rowHeight = 0, columnWidth = 0;
   content->getScrollLineSizes(&rowHeight, &columnWidth);
   const S32 row = S32(rowHeight), column = S32(columnWidth);
   // A page keeps one row of the old view visible: a view of 182 with rows of 20 moves by 162. If
   // a row is as large as the view or larger, the step is 1, so paging still advances.
   const S32 pageHeight = row < mChildRect.extent.y ? mChildRect.extent.y - row : 1;
   const S32 pageWidth = column < mChildRect.extent.x ? mChildRect.extent.x - column : 1;
   if (mVBarEnabled)
   {
      switch (region)
      {
         case UpArrow:
            scrollDelta(0, -row);
            break;
         case DownArrow:
            scrollDelta(0, row);
            break;
         case UpPage:
            scrollDelta(0, -pageHeight);
            break;
         case DownPage:
            scrollDelta(0, pageHeight);
            break;
         default:
            break;
      }
   }
   if (mHBarEnabled)
   {
      switch (region)
      {
         case LeftArrow:
            scrollDelta(-column, 0);
            break;
         case RightArrow:
            scrollDelta(column, 0);
            break;
         case LeftPage:
            scrollDelta(-pageWidth, 0);
            break;
         case RightPage:
            scrollDelta(pageWidth, 0);
            break;
         default:
            break;
      }
   }
}

//------------------------------------------------------------------------------

GuiControl* GuiScrollCtrl::findHitControl(const Point2I& point, S32 initialLayer)
{
   const S32 bt = mProfile ? mProfile->mBorderThickness : 0;
   const Point2I& extent = getExtent();
   if (point.x < bt || point.y < bt)
      return this;
   if (point.x >= extent.x - bt - (mHasVScrollBar ? mScrollBarThickness : 0))
      return this;
   if (point.y >= extent.y - bt - (mHasHScrollBar ? mScrollBarThickness : 0))
      return this;
   return Parent::findHitControl(point, initialLayer);
}

// Scrolls once at the moment of the press, then leaves repeats to onPreRender and thumb movement
// to onMouseDragged, both of which work from the region stored here.
void GuiScrollCtrl::onMouseDown(const GuiEvent& event)
{
   mouseLock();
   setUpdate();
   const Point2I local = globalToLocalCoord(event.mousePoint);
   mCurHitRegion = findHitRegion(local);
   mStateDepressed = true;
   // Set into the future so that the first repeat waits longer: a held arrow repeats once more
   // than 520 ms have passed, then at gaps of more than 20 ms.
   mLastUpdated = Platform::getVirtualMilliseconds() + FirstRepeatDelayMs;
   scrollByRegion(mCurHitRegion);
   if (mCurHitRegion == VertThumb)
   {
      // The anchor is the offset to return to if the pointer strays too far, and the delta is
      // where on the thumb it was grabbed, which stops the thumb from jumping to the pointer.
      mScrollOffsetAnchor = mScrollOffset;
      mThumbMouseDelta = local.y - mVThumbPos;
   }
   else if (mCurHitRegion == HorizThumb)
   {
      mScrollOffsetAnchor = mScrollOffset;
      mThumbMouseDelta = local.x - mHThumbPos;
   }
}

void GuiScrollCtrl::onMouseDragged(const GuiEvent& event)
{
   const Point2I local = globalToLocalCoord(event.mousePoint);
   setUpdate();
   if (mCurHitRegion != VertThumb && mCurHitRegion != HorizThumb)
   {
      // Leaving the pressed arrow or page area pauses the repeat and coming back resumes it;
      // mCurHitRegion itself stays until the button is released.
      mStateDepressed = findHitRegion(local) == mCurHitRegion;
      return;
   }
   const bool vertical = mCurHitRegion == VertThumb;
   const RectI& track = vertical ? mVTrackRect : mHTrackRect;
   const bool nearTrack = insideInclusive(local.x, track.point.x, track.extent.x, mDragTolerance) &&
                          insideInclusive(local.y, track.point.y, track.extent.y, mDragTolerance);
   // A pointer too far from the track puts the view back to where the drag began. The drag isn't
   // over, and moving back near the track picks the thumb up again.
   if (!nearTrack)
   {
      scrollTo(mScrollOffsetAnchor.x, mScrollOffsetAnchor.y);
      return;
   }
   const S32 newStart = along(local, vertical) - mThumbMouseDelta;
   const S32 thumbPos = vertical ? mVThumbPos : mHThumbPos;
   const S32 thumbSize = vertical ? mVThumbSize : mHThumbSize;
   // A thumb as long as its track has no room to move.
   const S32 travel = along(track.extent, vertical) - thumbSize;
   // Skipping an unmoved thumb avoids a rounding jump. Offset 91 in the calcThumbs example puts
   // the thumb at 54, but converting 54 back gives 182 * 37 / 75 = 89, so the view would shift
   // without the thumb having moved.
   if (newStart == thumbPos || travel <= 0)
      return;
   // The inverse of the position formula in calcThumbs: distance along the track, times the scroll
   // range, divided by the thumb's travel.
   const S32 scrolled = scaled(S64(along(mChildExt, vertical)) - along(mChildRect.extent, vertical),
                               S64(newStart) - along(track.point, vertical), travel);
   // The other axis is held at its anchor, so sideways movement of the pointer has no effect on
   // it.
   if (vertical)
      scrollTo(mScrollOffsetAnchor.x, scrolled);
   else
      scrollTo(scrolled, mScrollOffsetAnchor.y);
}

void GuiScrollCtrl::onMouseUp(const GuiEvent& event)
{
   mouseUnlock();
   setUpdate();
   mCurHitRegion = None;
   mStateDepressed = false;
}

// Drives the auto-repeat while an arrow or page area is held. The comparisons depend on the order
// of Region: arrows up to RightArrow, then pages up to RightPage, with the thumbs and None after
// them.
void GuiScrollCtrl::onPreRender()
{
   Parent::onPreRender();
   if (!mStateDepressed || mCurHitRegion > RightPage)
      return;
   const U32 now = Platform::getVirtualMilliseconds();
   const U32 interval = mCurHitRegion <= RightArrow ? ArrowRepeatMs : PageRepeatMs;
   // Signed: the first repeat waits until the press's added delay has passed.
   if (S32(now - mLastUpdated) > S32(interval))
   {
      mLastUpdated = now;
      scrollByRegion(mCurHitRegion);
   }
}

// Shared by both wheel directions. It steps by a line, or by a page when a bit of the modifier
// mask is set, and acts on the vertical axis only.
bool GuiScrollCtrl::wheel(const GuiEvent& event, bool up)
{
   if (!mAwake || !mVisible)
      return false;
   const Point2I before = mChildPos;
   if (event.modifier & ControlModifierMask)
      scrollByRegion(up ? UpPage : DownPage);
   else
      scrollByRegion(up ? UpArrow : DownArrow);
   // The content may have moved beneath a pointer that stayed still, so the children are told
   // about the mouse again and can update what they show under it.
   for (U32 i = 0; i < size(); i++)
      if (GuiControl* child = dynamic_cast<GuiControl*>(at(i)))
         child->onMouseMove(event);
   // When the content is already at its end or can't scroll, the event goes to the parent, which
   // lets an outer scroll container take over from a nested one.
   if (mChildPos == before)
      if (GuiControl* parent = getParent())
         return up ? parent->onMouseWheelUp(event) : parent->onMouseWheelDown(event);
   return true;
}

bool GuiScrollCtrl::onMouseWheelUp(const GuiEvent& event)
{
   return wheel(event, true);
}

bool GuiScrollCtrl::onMouseWheelDown(const GuiEvent& event)
{
   return wheel(event, false);
}

// The handled keys count as consumed even if the view is already at its limit. With
// willFirstRespond off, all keys go to the parent instead.
bool GuiScrollCtrl::onKeyDown(const GuiEvent& event)
{
   if (!mWillFirstRespond)
      return Parent::onKeyDown(event);
   switch (event.keyCode)
   {
      case KeyPageDown:
         scrollByRegion(DownPage);
         return true;
      case KeyPageUp:
         scrollByRegion(UpPage);
         return true;
      case KeyLeft:
         scrollByRegion(LeftArrow);
         return true;
      case KeyUp:
         scrollByRegion(UpArrow);
         return true;
      case KeyRight:
         scrollByRegion(RightArrow);
         return true;
      case KeyDown:
         scrollByRegion(DownArrow);
         return true;
      default:
         return Parent::onKeyDown(event);
   }
}

//------------------------------------------------------------------------------

void GuiScrollCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   const RectI bounds(offset, getExtent());
   if (mProfile)
   {
      if (mProfile->mOpaque)
         dgl::drawRectFill(bounds, mProfile->mFillColor);
      if (mProfile->mBorder)
         renderFilledBorder(bounds, mProfile);
   }
   if (mHasVScrollBar)
      drawVScrollBar(offset);
   if (mHasHScrollBar)
      drawHScrollBar(offset);
   if (mHasVScrollBar && mHasHScrollBar)
      drawScrollCorner(offset);

   // The view rectangle moved to the drawing offset. Narrowing it to the update rectangle keeps
   // scrolled children from painting over bars and border, and skips them when nothing overlaps.
   RectI clip(mChildRect.point + offset, mChildRect.extent);
   if (clip.intersect(updateRect))
      renderChildControls(offset, clip);
}

void GuiScrollCtrl::drawVScrollBar(const Point2I& offset)
{
   drawBar(offset, true);
}

void GuiScrollCtrl::drawHScrollBar(const Point2I& offset)
{
   drawBar(offset, false);
}

// Draws either bar from skin pieces by walking a position from the start arrow to the end arrow.
// An enabled bar gets track, thumb and track again; a disabled one gets a single stretch of track
// without a thumb.
void GuiScrollCtrl::drawBar(const Point2I& offset, bool vertical)
{
   if (!isSkinned())
   {
      drawPlainBar(offset, vertical);
      return;
   }
   const Vector<RectI>& pieces = mProfile->mBitmapArrayRects;
   const BarParts& parts = vertical ? gVerticalParts : gHorizontalParts;
   const bool enabled = vertical ? mVBarEnabled : mHBarEnabled;
   const RectI& startArrow = vertical ? mUpArrowRect : mLeftArrowRect;
   const RectI& endArrow = vertical ? mDownArrowRect : mRightArrowRect;
   const RectI& track = vertical ? mVTrackRect : mHTrackRect;
   const S32 thumbPos = vertical ? mVThumbPos : mHThumbPos;
   const S32 thumbSize = vertical ? mVThumbSize : mHThumbSize;

   // A disabled bar takes precedence over a held part.
   auto stateOf = [&](S32 first, Region region) { return !enabled ? first + 2 : isHeld(region) ? first + 1 : first; };
   auto drawAt = [&](S32 piece, const Point2I& point) { dgl::drawBitmapRegion(mTextureHandle, point, pieces[piece]); };
   // A stretched piece keeps its own width across the bar and runs from `point` to `end` along it.
   auto drawStretched = [&](S32 piece, const Point2I& point, S32 end)
   {
      // An empty stretch is normal, for instance a thumb at the very start of its track or one
      // that is just its two caps.
      const S32 length = end - along(point, vertical);
      if (length <= 0)
         return;
      const Point2I extent =
         vertical ? Point2I(pieces[piece].extent.x, length) : Point2I(length, pieces[piece].extent.y);
      dgl::drawBitmapStretchRegion(mTextureHandle, RectI(point, extent), pieces[piece]);
   };

   dgl::clearBitmapModulation();
   Point2I pos = startArrow.point + offset;
   drawAt(stateOf(parts.startArrow, parts.startArrowRegion), pos);
   along(pos, vertical) += mArrowButtonLength;

   // The track before the thumb ends at the thumb, or at the end arrow if there is no thumb to
   // draw.
   const S32 firstTrackEnd = enabled ? thumbPos + along(offset, vertical) : along(endArrow.point + offset, vertical);
   drawStretched(stateOf(parts.track, parts.startPage), pos, firstTrackEnd);
   along(pos, vertical) = firstTrackEnd;

   if (enabled)
   {
      const bool thumbHeld = isHeld(parts.thumb);
      const S32 startCap = parts.startCap + (thumbHeld ? 1 : 0);
      const S32 middle = parts.middle + (thumbHeld ? 1 : 0);
      const S32 endCap = parts.endCap + (thumbHeld ? 1 : 0);
      drawAt(startCap, pos);
      along(pos, vertical) += along(pieces[startCap].extent, vertical);
      // The end cap's length is reserved so that the thumb ends exactly where hit testing expects.
      // With caps of 8, a thumb at 54 of length 74 has its middle from 62 to 120 and its end cap
      // from 120 to 128.
      const S32 middleEnd = thumbPos + thumbSize - along(pieces[endCap].extent, vertical) + along(offset, vertical);
      drawStretched(middle, pos, middleEnd);
      along(pos, vertical) = middleEnd;
      drawAt(endCap, pos);
      along(pos, vertical) += along(pieces[endCap].extent, vertical);
      const S32 trackEnd = along(track.point, vertical) + along(track.extent, vertical) - 1 + along(offset, vertical);
      drawStretched(parts.track + (isHeld(parts.endPage) ? 1 : 0), pos, trackEnd);
      along(pos, vertical) = trackEnd;
   }
   drawAt(stateOf(parts.endArrow, parts.endArrowRegion), pos);
}

// Uses the same rectangles and thumb values as the skinned bar, so pressing and dragging behave
// alike in both looks.
void GuiScrollCtrl::drawPlainBar(const Point2I& offset, bool vertical)
{
   // Without the skin: a track in the profile's inactive fill, boxes for the arrows and the thumb,
   // pressed parts in the highlight fill, a small arrow head in the font colour.
   const ColorI trackColor = mProfile ? mProfile->mFillColorNA : ColorI(160, 160, 160, 255);
   const ColorI boxColor = mProfile ? mProfile->mFillColor : ColorI(200, 200, 200, 255);
   const ColorI heldColor = mProfile ? mProfile->mFillColorHL : ColorI(230, 230, 230, 255);
   const ColorI lineColor = mProfile ? mProfile->mBorderColor : ColorI(0, 0, 0, 255);
   const ColorI glyphColor = mProfile ? mProfile->mFontColor : ColorI(0, 0, 0, 255);
   const ColorI glyphColorNA = mProfile ? mProfile->mFontColorNA : ColorI(128, 128, 128, 255);
   const BarParts& parts = vertical ? gVerticalParts : gHorizontalParts;
   const bool enabled = vertical ? mVBarEnabled : mHBarEnabled;
   const RectI& track = vertical ? mVTrackRect : mHTrackRect;

   auto box = [&](const RectI& rect, bool held)
   {
      if (!rect.isValidRect())
         return;
      dgl::drawRectFill(rect, held ? heldColor : boxColor);
      dgl::drawRect(rect, lineColor);
   };
   // A triangle of horizontal (or vertical) lines pointing towards the bar's start or end.
   auto arrowHead = [&](const RectI& rect, bool towardsEnd)
   {
      const ColorI color = enabled ? glyphColor : glyphColorNA;
      const Point2I centre = rect.point + Point2I(rect.extent.x / 2, rect.extent.y / 2);
      // A quarter of the shorter side, and at least one line so tiny buttons still show a mark.
      const S32 half = getMax(getMin(rect.extent.x, rect.extent.y) / 4, 1);
      for (S32 i = 0; i < half; i++)
      {
         // The tip is the line with i = 0. For a 16 x 16 button half is 4: towards the end the
         // lines sit at +2, +1, 0 and -1 from the centre, widening away from the tip; towards the
         // start the signs are mirrored.
         const S32 step = towardsEnd ? half / 2 - i : i - half / 2;
         if (vertical)
            dgl::drawLine(centre.x - i, centre.y + step, centre.x + i + 1, centre.y + step, color);
         else
            dgl::drawLine(centre.x + step, centre.y - i, centre.x + step, centre.y + i + 1, color);
      }
   };

   const RectI trackRect(track.point + offset, track.extent);
   if (trackRect.isValidRect())
      dgl::drawRectFill(trackRect, trackColor);
   const RectI startArrow((vertical ? mUpArrowRect : mLeftArrowRect).point + offset,
                          (vertical ? mUpArrowRect : mLeftArrowRect).extent);
   const RectI endArrow((vertical ? mDownArrowRect : mRightArrowRect).point + offset,
                        (vertical ? mDownArrowRect : mRightArrowRect).extent);
   box(startArrow, isHeld(parts.startArrowRegion));
   arrowHead(startArrow, false);
   box(endArrow, isHeld(parts.endArrowRegion));
   arrowHead(endArrow, true);
   if (enabled)
   {
      const S32 thumbPos = vertical ? mVThumbPos : mHThumbPos;
      const S32 thumbSize = vertical ? mVThumbSize : mHThumbSize;
      // Across the bar the thumb fills the full track thickness; along it, position and length
      // come from calcThumbs.
      const RectI thumb = vertical ? RectI(track.point.x, thumbPos, track.extent.x, thumbSize)
                                   : RectI(thumbPos, track.point.y, thumbSize, track.extent.y);
      box(RectI(thumb.point + offset, thumb.extent), isHeld(parts.thumb));
   }
}

void GuiScrollCtrl::drawScrollCorner(const Point2I& offset)
{
   // The square starts where the right arrow ends, which is also the left edge of the vertical
   // bar: x = 167 + 16 = 183 in the 200 x 200 example. This holds only while both bars are shown.
   const Point2I corner(mRightArrowRect.point.x + mRightArrowRect.extent.x, mRightArrowRect.point.y);
   if (isSkinned())
   {
      dgl::clearBitmapModulation();
      dgl::drawBitmapRegion(mTextureHandle, corner + offset, mProfile->mBitmapArrayRects[36]);
      return;
   }
   const ColorI color = mProfile ? mProfile->mFillColorNA : ColorI(160, 160, 160, 255);
   dgl::drawRectFill(RectI(corner + offset, Point2I(mScrollBarThickness, mScrollBarThickness)), color);
}

//------------------------------------------------------------------------------

ConsoleMethod(GuiScrollCtrl, scrollToTop, void, 2, 2,
              "() - scrolls the scroll control to the top of the child content area.")
{
   // Also returns the horizontal position to the left edge.
   object->scrollTo(0, 0);
}

ConsoleMethod(GuiScrollCtrl, scrollToBottom, void, 2, 2,
              "() - scrolls the scroll control to the bottom of the child content area.")
{
   // The largest S32 asks for more than any content can offer, and scrollTo cuts it back to the
   // last valid offset. The horizontal position goes to 0.
   object->scrollTo(0, 0x7fffffff);
}

ConsoleMethod(GuiScrollCtrl, setScrollPosition, void, 4, 4,
              "(x, y) - scrolls the scroll control to the specified position.")
{
   // The script's own arguments begin at index 2. Positions beyond the content are limited by
   // scrollTo.
   object->scrollTo(Str::toInt(argv[2]), Str::toInt(argv[3]));
}

ConsoleMethod(GuiScrollCtrl, getScrollPositionX, S32, 2, 2,
              "() - get the current x scroll position of the scroll control.")
{
   // Measured in pixels from the content's left edge, so 0 means not scrolled.
   return object->getScrollOffset().x;
}

ConsoleMethod(GuiScrollCtrl, getScrollPositionY, S32, 2, 2,
              "() - get the current y scroll position of the scroll control.")
{
   return object->getScrollOffset().y;
}
