// The frame window: buttons, dragging, resizing, minimize and maximize, Control-Tab, the skinned frame.
#include "gui/controls/guiWindowCtrl.h"

#include "console/builtins/mathTypes.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "gui/containers/guiDrawHelpers.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiCursor.h"

// Runs a draggable, resizable frame window that is drawn from the bitmap pieces of its profile.
// onWake takes the skin and derives the title height, resize margins and button rectangles that
// the mouse, cursor and drawing code share. A press in onMouseDown sets one or more mode flags and
// locks the mouse, onMouseDragged acts on those flags, and onMouseUp clears them and performs the
// button's action. Minimizing and maximizing share one saved rectangle, mStandardBounds, which is
// written when the window leaves its normal state. Focus moves within the window by tabbing, and
// between sibling windows by the tab index fixed at wake.
IMPLEMENT_CONOBJECT(GuiWindowCtrl);

namespace
{
   constexpr U8 KeyTab = 2;
   constexpr U8 ControlModifierMask = 12;
   /// Slot width of a minimized window along the bottom of its parent.
   constexpr S32 MinimizedSlotWidth = 100;
   // Two pixels less than the slot, which leaves a gap between neighbouring minimized windows.
   constexpr S32 MinimizedWidth = 98;

   // Indices into the profile's bitmap array. Each button starts a group of three, of which
   // renderButtons draws the first piece, or the second while the button is held. The order must
   // match the skin's bitmap.
   enum Piece
   {
      CloseButton = 0,
      MaximizeButton = 3,
      RestoreButton = 6,
      MinimizeButton = 9,
      TitleLeft = 12,
      TitleRight = 13,
      TitleMiddle = 14,
      TitleGap = 3, ///< pieces 15-17 are 12-14 of a window without the focus
      BorderLeft = 18,
      BorderRight = 19,
      BottomLeft = 20,
      BottomMiddle = 21,
      BottomRight = 22,
   };
}

// The title height, margins and button rectangles are starting values that onWake replaces with
// sizes from the skin. An index of -1 means no minimized slot and no place in the Control-Tab
// order.
GuiWindowCtrl::GuiWindowCtrl()
   : mResizeWidth(true), mResizeHeight(true), mCanMove(true), mCanClose(true), mCanMinimize(true), mCanMaximize(true),
     mCloseButtonPressed(false), mMinimizeButtonPressed(false), mMaximizeButtonPressed(false), mMinSize(50, 50),
     mCloseCommand(gStringTable->insert("")), mTitleHeight(20), mResizeRightWidth(10), mResizeBottomHeight(10),
     mMouseMovingWin(false), mMouseResizeWidth(false), mMouseResizeHeight(false), mMinimized(false), mMaximized(false),
     mMouseDownPosition(0, 0), mOrigBounds(0, 0, 0, 0), mStandardBounds(0, 0, 0, 0), mCloseButton(80, 2, 16, 16),
     mMinimizeButton(44, 2, 16, 16), mMaximizeButton(62, 2, 16, 16), mMinimizeIndex(-1), mTabIndex(-1)
{
   mBounds.extent.set(100, 200);
   mActive = true;
}

GuiWindowCtrl::~GuiWindowCtrl() = default;

void GuiWindowCtrl::declareFields()
{
   // Scripts write straight into these members, so a change runs no code here. A new minSize, for
   // instance, first takes effect in the next resize drag.
   Parent::declareFields();
   addField("resizeWidth", TypeBool, Offset(mResizeWidth, GuiWindowCtrl));
   addField("resizeHeight", TypeBool, Offset(mResizeHeight, GuiWindowCtrl));
   addField("canMove", TypeBool, Offset(mCanMove, GuiWindowCtrl));
   addField("canClose", TypeBool, Offset(mCanClose, GuiWindowCtrl));
   addField("canMinimize", TypeBool, Offset(mCanMinimize, GuiWindowCtrl));
   addField("canMaximize", TypeBool, Offset(mCanMaximize, GuiWindowCtrl));
   addField("minSize", TypePoint2I, Offset(mMinSize, GuiWindowCtrl));
   addField("closeCommand", TypeString, Offset(mCloseCommand, GuiWindowCtrl));
}

bool GuiWindowCtrl::isSkinned() const
{
   // The size check guards every fixed piece index used for drawing, the highest being BottomRight
   // at 22.
   return mProfile && mTextureHandle && mProfile->mBitmapArrayRects.size() >= BitmapPieceCount;
}

bool GuiWindowCtrl::onWake()
{
   // Without a profile (neither its own nor the default one) there is no skin to read.
   if (!Parent::onWake() || !mProfile)
      return false;
   // Must be set before positionButtons, which does nothing while isSkinned finds no texture.
   mTextureHandle = mProfile->mTextureHandle;
   if (mProfile->constructBitmapArray() < BitmapPieceCount)
      return false;
   // The title bar is the close button plus four pixels, and the resize margins are half of that:
   // a button 16 high gives a title of 20 and margins of 10.
   mTitleHeight = mProfile->mBitmapArrayRects[CloseButton].extent.y + 4;
   mResizeRightWidth = mResizeBottomHeight = mTitleHeight / 2;
   positionButtons();

   // The tab index is the number of earlier siblings that are windows with a first responder.
   // After one such window and one without, this window gets 1. It is fixed here because
   // selectWindow reorders the siblings, and an index taken from the current order would shift
   // with every switch.
   mTabIndex = -1;
   GuiControl* parent = getParent();
   if (parent && mFirstResponder)
   {
      mTabIndex = 0;
      for (U32 i = 0; i < parent->size() && parent->at(i) != this; i++)
         if (GuiWindowCtrl* sibling = dynamic_cast<GuiWindowCtrl*>(parent->at(i)))
            if (sibling->getFirstResponder())
               mTabIndex++;
   }
   return true;
}

void GuiWindowCtrl::onSleep()
{
   // Dropping the handle makes isSkinned false, so a sleeping window draws nothing until onWake
   // sets it again.
   mTextureHandle = TextureHandle();
   Parent::onSleep();
}

void GuiWindowCtrl::positionButtons()
{
   // Until the skin is there, the rectangles keep their former values; onWake calls this again
   // once the texture is set.
   if (!mAwake || !isSkinned())
      return;
   const Point2I size = mProfile->mBitmapArrayRects[CloseButton].extent;
   const S32 y = mProfile->mTextOffset.y;
   // A left-justified title puts the buttons at the right, and other alignments put them at the
   // left. With an extent of 200, a text offset of 5 and buttons 16 wide, close sits at 179,
   // maximize at 161 and minimize at 143; on the left, close is at 5, minimize at 23 and maximize
   // at 41.
   if (mProfile->mAlignment == GuiControlProfile::LeftJustify)
   {
      const S32 x = getExtent().x - mProfile->mTextOffset.x - size.x;
      mCloseButton.set(Point2I(x, y), size);
      mMaximizeButton.set(Point2I(x - (size.x + 2), y), size);
      mMinimizeButton.set(Point2I(x - 2 * (size.x + 2), y), size);
   }
   else
   {
      const S32 x = mProfile->mTextOffset.x;
      mCloseButton.set(Point2I(x, y), size);
      mMinimizeButton.set(Point2I(x + size.x + 2, y), size);
      mMaximizeButton.set(Point2I(x + 2 * (size.x + 2), y), size);
   }
}

void GuiWindowCtrl::resize(const Point2I& newPosition, const Point2I& newExtent)
{
   // The parent class must store the new extent first, since right-hand buttons are placed from
   // getExtent().
   Parent::resize(newPosition, newExtent);
   positionButtons();
}

GuiControl* GuiWindowCtrl::findHitControl(const Point2I& point, S32 initialLayer)
{
   // Children keep their positions while the window is minimized, so without this they would still
   // catch clicks meant for the title bar.
   if (mMinimized)
      return this;
   return Parent::findHitControl(point, initialLayer);
}

//------------------------------------------------------------------------------

void GuiWindowCtrl::selectWindow()
{
   if (GuiControl* parent = getParent())
      parent->reOrder(this);
   // This is the control that tabbing last stored in mFirstResponder, so a window returns to the
   // field where the user left it.
   if (mFirstResponder)
      mFirstResponder->setFirstResponder();
}

void GuiWindowCtrl::onMouseDown(const GuiEvent& event)
{
   setUpdate();
   // Drags are measured from these starting bounds and this mouse point, not from the previous
   // drag event. A window stopped at the parent's edge therefore lines up with the mouse again
   // when it comes back.
   mOrigBounds = getBounds();
   mMouseDownPosition = event.mousePoint;
   const Point2I local = globalToLocalCoord(event.mousePoint);
   selectWindow();

   // Buttons are tested before moving, so a press on an enabled button never starts a drag. A
   // disabled button counts as plain title bar. A minimized window is exactly as tall as its
   // title, so presses on it end up here and not in the resize branch.
   if (local.y < mTitleHeight)
   {
      if (mCanClose && mCloseButton.pointInRect(local))
         mCloseButtonPressed = true;
      else if (mCanMaximize && mMaximizeButton.pointInRect(local))
         mMaximizeButtonPressed = true;
      else if (mCanMinimize && mMinimizeButton.pointInRect(local))
         mMinimizeButtonPressed = true;
      else
      {
         mMouseMovingWin = mCanMove;
         mMouseResizeWidth = mMouseResizeHeight = false;
      }
   }
   else
   {
      mMouseMovingWin = false;
      // With an extent of 200 and a margin of 10, a press at local x 191 or beyond resizes the
      // width. Both flags may be set at once, and the corner then drags both axes.
      mMouseResizeWidth = mResizeWidth && local.x > getExtent().x - mResizeRightWidth;
      mMouseResizeHeight = mResizeHeight && local.y > getExtent().y - mResizeBottomHeight;
   }

   if (mCloseButtonPressed || mMaximizeButtonPressed || mMinimizeButtonPressed || mMouseMovingWin ||
       mMouseResizeWidth || mMouseResizeHeight)
   {
      // Held until onMouseUp unlocks it, for buttons as well as for moving and resizing.
      mouseLock();
      return;
   }
   GuiControl* hit = findHitControl(local, -1);
   // Nothing in the frame took the press, so it goes to the child under it. Excluding this window
   // keeps the method from calling itself without end.
   if (hit && hit != this)
      hit->onMouseDown(event);
}

void GuiWindowCtrl::onMouseDragged(const GuiEvent& event)
{
   if (!getRoot())
      return;
   GuiControl* parent = getParent();
   const Point2I delta = event.mousePoint - mMouseDownPosition;
   Point2I position = getPosition(), extent = getExtent();
   if (mMouseMovingWin && parent)
   {
      const Point2I& room = parent->getExtent();
      // The upper limit is applied before the zero limit, so a window larger than its parent rests
      // at 0. In a parent 640 wide, a window of 200 that starts at 300 and is dragged by 200 stops
      // at 440, not 500.
      position.x = getMax(getMin(mOrigBounds.point.x + delta.x, room.x - extent.x), 0);
      position.y = getMax(getMin(mOrigBounds.point.y + delta.y, room.y - extent.y), 0);
   }
   else if (mCloseButtonPressed || mMaximizeButtonPressed || mMinimizeButtonPressed)
   {
      // Redrawn because renderButtons shows the button as held just while the cursor is over it.
      setUpdate();
      return;
   }
   else if (parent)
   {
      const Point2I& room = parent->getExtent();
      // The minimum size is applied after the parent's size and so wins over it. Dragging a width
      // of 200 by -180 gives 20, which a minimum of 50 raises to 50.
      if (mMouseResizeWidth)
         extent.x = getMax(getMax(getMin(mOrigBounds.extent.x + delta.x, room.x), mMinSize.x), 0);
      if (mMouseResizeHeight)
         extent.y = getMax(getMax(getMin(mOrigBounds.extent.y + delta.y, room.y), mMinSize.y), 0);
   }
   if (position != getPosition() || extent != getExtent())
   {
      // Marks the area the window is about to leave, so this has to come before resize changes the
      // bounds.
      addUpdateRect(RectI(localToGlobalCoord(Point2I(0, 0)), getExtent()));
      resize(position, extent);
   }
}

void GuiWindowCtrl::restoreStandardBounds()
{
   // Needs a parent; onMouseUp returns early without one. The parent may have shrunk since the
   // bounds were saved: a window 200 wide saved at x 500 comes back at 440 in a parent 640 wide.
   // The saved extent is kept as it is.
   const Point2I& room = getParent()->getExtent();
   const Point2I extent = mStandardBounds.extent;
   const Point2I position(getMax(getMin(mStandardBounds.point.x, room.x - extent.x), 0),
                          getMax(getMin(mStandardBounds.point.y, room.y - extent.y), 0));
   resize(position, extent);
}

void GuiWindowCtrl::onMouseUp(const GuiEvent& event)
{
   // The flags are copied and then cleared before anything can return, so no exit leaves a button
   // pressed or a drag running.
   const bool closing = mCloseButtonPressed, maximizing = mMaximizeButtonPressed, minimizing = mMinimizeButtonPressed;
   mCloseButtonPressed = mMaximizeButtonPressed = mMinimizeButtonPressed = false;
   mouseUnlock();
   mMouseMovingWin = mMouseResizeWidth = mMouseResizeHeight = false;
   GuiControl* parent = getParent();
   if (!parent)
      return;

   const Point2I local = globalToLocalCoord(event.mousePoint);
   // The release must be over the same button as the press; sliding off before letting go cancels
   // the action.
   if (closing && mCloseButton.pointInRect(local))
   {
      // Closing is left to the script command, and with an empty command the button does nothing.
      // No member is touched after the script has run.
      if (mCloseCommand && *mCloseCommand)
         Con::evaluate(mCloseCommand, false, nullptr);
      return;
   }
   if (maximizing && mMaximizeButton.pointInRect(local))
   {
      if (mMaximized)
      {
         restoreStandardBounds();
         mMaximized = false;
      }
      else
      {
         // A minimized window already has its normal bounds saved. Saving here would replace them
         // with the small bar, and a later restore would bring that back.
         if (!mMinimized)
            mStandardBounds = getBounds();
         else
            mMinimized = false;
         resize(Point2I(0, 0), parent->getExtent());
         mMaximized = true;
      }
      return;
   }
   if (!minimizing || !mMinimizeButton.pointInRect(local))
      return;
   // Restores the normal bounds even if the window was maximized before it was minimized, because
   // minimizing cleared mMaximized.
   if (mMinimized)
   {
      restoreStandardBounds();
      mMinimized = false;
      return;
   }
   const Point2I& room = parent->getExtent();
   // A parent too small for one minimized bar leaves the window unchanged.
   if (room.x < 100 || room.y < mTitleHeight + 3)
      return;
   // As with maximizing, bounds are saved from the normal state alone; a maximized window keeps
   // those it saved earlier.
   if (!mMaximized)
      mStandardBounds = getBounds();
   else
      mMaximized = false;

   // Bit n stands for slot n. The range check keeps the shift below the 32 bits of the mask. An
   // index left over from an earlier minimizing does not count, since the sibling must be
   // minimized now.
   U32 taken = 0;
   for (U32 i = 0; i < parent->size() && i < 32; i++)
   {
      GuiWindowCtrl* sibling = dynamic_cast<GuiWindowCtrl*>(parent->at(i));
      if (sibling && sibling->mMinimized && sibling->isVisible() && sibling->mMinimizeIndex >= 0 &&
          sibling->mMinimizeIndex < 32)
         taken |= 1u << U32(sibling->mMinimizeIndex);
   }
   // Takes the lowest free slot, so gaps left by restored windows are filled first: with slots 0,
   // 1 and 3 taken, the result is 2. If all 32 are taken the index ends at 32, and the first test
   // stops the loop before the shift.
   S32 index = 0;
   while (index < 32 && (taken & (1u << U32(index))))
      index++;
   // Two slots more than fit a row of 98: the last ones of a row lie partly or wholly past the edge.
   const S32 columns = getMax(room.x / MinimizedWidth + 2, 1);
   // Slots fill from left to right, then upwards. In a parent of 640 by 480 with a title of 20
   // there are 640 / 98 + 2 = 8 columns, so index 9 is column 1 of row 1, at x 102 and y 480 - 2 *
   // 22 - 2 = 434.
   resize(Point2I((index % columns) * MinimizedSlotWidth + 2, room.y - (index / columns + 1) * (mTitleHeight + 2) - 2),
          Point2I(MinimizedWidth, mTitleHeight));
   mMinimizeIndex = index;
   mMinimized = true;
}

//------------------------------------------------------------------------------

GuiControl* GuiWindowCtrl::wrapNextTabable(GuiControl* container, GuiControl* curResponder, bool firstCall)
{
   // A responder outside the container gets no answer, so tabbing never pulls focus in from
   // elsewhere.
   if (!container->controlIsChild(curResponder))
      return nullptr;
   // The qualified name bypasses the virtual call. Calling the override of a window would lead
   // back into this function and recurse without end.
   GuiControl* answer = container->GuiControl::findNextTabable(curResponder, firstCall);
   if (!answer)
      answer = container->findFirstTabable();
   return answer;
}

GuiControl* GuiWindowCtrl::wrapPrevTabable(GuiControl* container, GuiControl* curResponder, bool firstCall)
{
   if (!container->controlIsChild(curResponder))
      return nullptr;
   // Qualified for the same reason as in wrapNextTabable; past the first control it wraps to the
   // last.
   GuiControl* answer = container->GuiControl::findPrevTabable(curResponder, firstCall);
   if (!answer)
      answer = container->findLastTabable(true);
   return answer;
}

GuiControl* GuiWindowCtrl::findNextTabable(GuiControl* curResponder, bool firstCall)
{
   GuiControl* answer = wrapNextTabable(this, curResponder, firstCall);
   // Remembered so that selectWindow can focus this control again. A null answer leaves the
   // earlier one in place.
   if (answer)
      mFirstResponder = answer;
   return answer;
}

GuiControl* GuiWindowCtrl::findPrevTabable(GuiControl* curResponder, bool firstCall)
{
   GuiControl* answer = wrapPrevTabable(this, curResponder, firstCall);
   if (answer)
      mFirstResponder = answer;
   return answer;
}

bool GuiWindowCtrl::onKeyDown(const GuiEvent& event)
{
   // A hidden, inactive or sleeping window reports the key as handled without acting on it.
   if (!mVisible || !mActive || !mAwake)
      return true;
   GuiControl* parent = getParent();
   if (event.keyCode != KeyTab || !(event.modifier & ControlModifierMask) || !parent)
      return GuiControl::onKeyDown(event);

   // Looks for the sibling with the next index and notes the one with index 0 for wrapping round.
   // With indices 0, 1 and 2, window 1 goes to 2, and window 2 finds no 3 and goes to 0. A window
   // at -1 goes to 0 directly.
   GuiWindowCtrl* first = nullptr;
   for (U32 i = 0; i < parent->size(); i++)
   {
      GuiWindowCtrl* sibling = dynamic_cast<GuiWindowCtrl*>(parent->at(i));
      if (!sibling)
         continue;
      if (sibling->mTabIndex == mTabIndex + 1)
      {
         sibling->selectWindow();
         return true;
      }
      if (sibling->mTabIndex == 0)
         first = sibling;
   }
   // If this window is itself the first there is nowhere to switch to, and the key gets the
   // ordinary handling.
   if (first && first != this)
   {
      first->selectWindow();
      return true;
   }
   return GuiControl::onKeyDown(event);
}

void GuiWindowCtrl::getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent& lastEvent)
{
   showCursor = true;
   GuiCursor* nwse = GuiDraw::findCursor("NWSECursor");
   GuiCursor* upDown = GuiDraw::findCursor("UpDownCursor");
   GuiCursor* leftRight = GuiDraw::findCursor("LeftRightCursor");
   // Unless all five cursors exist, the caller's cursor stays as it was.
   if (!nwse || !upDown || !leftRight || !GuiDraw::findCursor("DefaultCursor") || !GuiDraw::findCursor("NESWCursor"))
      return;
   // On the canvas, as the mouse point is: a window inside an offset parent would show the wrong cursor.
   const RectI rect(localToGlobalCoord(Point2I(0, 0)), getExtent());
   const Point2I& p = lastEvent.mousePoint;
   // Right and bottom are one past the last pixel. A window at x 100 and 200 wide has its right
   // margin of 10 at 290 to 299.
   const S32 right = rect.point.x + rect.extent.x, bottom = rect.point.y + rect.extent.y;
   const bool insideX = p.x >= rect.point.x && p.x < right, insideY = p.y >= rect.point.y && p.y < bottom;
   const bool onRight = p.x >= right - mResizeRightWidth && p.x < right && insideY;
   const bool onBottom = p.y >= bottom - mResizeBottomHeight && p.y < bottom && insideX;
   // The corner is tested first, as it also satisfies both edge tests. If one axis cannot be
   // resized, the corner shows the cursor of the other.
   if (onRight && onBottom && mResizeWidth && mResizeHeight)
      cursor = nwse;
   else if (onBottom && mResizeHeight)
      cursor = upDown;
   else if (onRight && mResizeWidth)
      cursor = leftRight;
   else
      cursor = nullptr;
}

//------------------------------------------------------------------------------

bool GuiWindowCtrl::holdsFocus()
{
   GuiCanvas* root = getRoot();
   // With no canvas, or with nothing focused on it, the window is drawn as focused.
   if (!root)
      return true;
   GuiControl* focus = root->getFirstResponder();
   return !focus || focus == this || controlIsChild(focus);
}

void GuiWindowCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // Only an awake window holds its skin's texture and pieces.
   if (!isSkinned())
      return;
   renderSkinnedFrame(offset, holdsFocus());

   if (!mFont.isNull())
   {
      // The title is aligned within the width between the side borders. For a width of 180 and a
      // text of 80, the shift is 100 when right-justified and 50 when centred. A text that is too
      // long keeps a shift of 0, so its beginning stays visible.
      const S32 fillWidth = getExtent().x - mProfile->mBitmapArrayRects[BorderLeft].extent.x -
                            mProfile->mBitmapArrayRects[BorderRight].extent.x;
      const S32 textWidth = S32(mFont->getTextWidth(reinterpret_cast<const UTF8*>(mText)));
      S32 shift = 0;
      if (textWidth <= fillWidth)
      {
         if (mProfile->mAlignment == GuiControlProfile::RightJustify)
            shift = fillWidth - textWidth;
         else if (mProfile->mAlignment == GuiControlProfile::CenterJustify)
            shift = (fillWidth - textWidth) / 2;
      }
      dgl::setBitmapModulation(GuiDraw::toColorF(mProfile->mFontColor));
      dgl::drawText(mFont, offset + Point2I(shift, 0) + mProfile->mTextOffset, reinterpret_cast<const UTF8*>(mText),
                    mProfile->mFontColors);
      // Reset so that the font colour does not tint the button bitmaps drawn next.
      dgl::clearBitmapModulation();
   }
   renderButtons(offset);
   if (!mMinimized)
      renderChildControls(offset, updateRect);
}

void GuiWindowCtrl::renderSkinnedFrame(const Point2I& offset, bool focused)
{
   const Vector<RectI>& r = mProfile->mBitmapArrayRects;
   // Focus changes the three title pieces alone: the left one is 12 with focus and 15 without.
   // Borders and bottom pieces are the same in both states.
   const S32 gap = focused ? 0 : TitleGap;
   const RectI& left = r[TitleLeft + gap];
   const RectI& right = r[TitleRight + gap];
   const RectI& middle = r[TitleMiddle + gap];
   const S32 width = getExtent().x, height = getExtent().y;

   // The fill covers the area inside the title, side borders and bottom edge, and is drawn before
   // the frame pieces.
   dgl::drawRectFill(RectI(offset.x + r[BorderLeft].extent.x, offset.y + middle.extent.y,
                           width - r[BorderLeft].extent.x - r[BorderRight].extent.x,
                           height - middle.extent.y - r[BottomMiddle].extent.y),
                     mProfile->mFillColor);
   dgl::clearBitmapModulation();
   dgl::drawBitmapRegion(mTextureHandle, offset, left);
   dgl::drawBitmapRegion(mTextureHandle, Point2I(offset.x + width - right.extent.x, offset.y), right);
   // Corners keep their size and the middle takes what is left: a window 200 wide with corners of
   // 10 and 12 stretches it to 178. The last argument is true for the horizontal edges and false
   // for the vertical ones.
   GuiDraw::drawStretchedInner(
      mTextureHandle,
      RectI(offset.x + left.extent.x, offset.y, width - left.extent.x - right.extent.x, middle.extent.y), middle, true);
   GuiDraw::drawStretchedInner(mTextureHandle,
                               RectI(offset.x, offset.y + left.extent.y, r[BorderLeft].extent.x,
                                     height - left.extent.y - r[BottomLeft].extent.y),
                               r[BorderLeft], false);
   GuiDraw::drawStretchedInner(mTextureHandle,
                               RectI(offset.x + width - r[BorderRight].extent.x, offset.y + right.extent.y,
                                     r[BorderRight].extent.x, height - right.extent.y - r[BottomRight].extent.y),
                               r[BorderRight], false);
   dgl::drawBitmapRegion(mTextureHandle, Point2I(offset.x, offset.y + height - r[BottomLeft].extent.y), r[BottomLeft]);
   dgl::drawBitmapRegion(
      mTextureHandle, Point2I(offset.x + width - r[BottomRight].extent.x, offset.y + height - r[BottomRight].extent.y),
      r[BottomRight]);
   GuiDraw::drawStretchedInner(mTextureHandle,
                               RectI(offset.x + r[BottomLeft].extent.x, offset.y + height - r[BottomMiddle].extent.y,
                                     width - r[BottomLeft].extent.x - r[BottomRight].extent.x,
                                     r[BottomMiddle].extent.y),
                               r[BottomMiddle], true);
}

void GuiWindowCtrl::renderButtons(const Point2I& offset)
{
   GuiCanvas* root = getRoot();
   // Button rectangles are relative to the window, so the cursor is converted to match. Without a
   // canvas, a point above and left of the window stands in, which no button inside the window
   // contains.
   const Point2I cursor = root ? globalToLocalCoord(root->getCursorPos()) : Point2I(-1, -1);
   auto held = [&](bool pressed, const RectI& button) { return pressed && button.pointInRect(cursor); };
   struct Button
   {
      bool shown;
      const RectI& rect;
      S32 piece;
      bool held;
   };
   // The same restore piece serves both buttons: on maximize while the window is maximized, and on
   // minimize while it is minimized. Held down, it becomes piece 7 instead of 6.
   const Button buttons[] = {
      { mCanClose, mCloseButton, CloseButton, held(mCloseButtonPressed, mCloseButton) },
      { mCanMaximize, mMaximizeButton, mMaximized ? RestoreButton : MaximizeButton,
        held(mMaximizeButtonPressed, mMaximizeButton) },
      { mCanMinimize, mMinimizeButton, mMinimized ? RestoreButton : MinimizeButton,
        held(mMinimizeButtonPressed, mMinimizeButton) },
   };
   dgl::clearBitmapModulation();
   for (const Button& button : buttons)
      if (button.shown)
         dgl::drawBitmapRegion(mTextureHandle, offset + button.rect.point,
                               mProfile->mBitmapArrayRects[button.piece + (button.held ? 1 : 0)]);
}
