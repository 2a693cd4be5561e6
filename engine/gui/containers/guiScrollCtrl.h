// The scrolling container: a content control shown through a view with skinned or plain scroll bars.
#pragma once

#include "gui/core/guiControl.h"

/// Shows its first child through the view rectangle `childRect`; every child moves when it
/// scrolls. Lists, trees and text views inside call its scroll operations.
class GuiScrollCtrl : public GuiControl
{
   typedef GuiControl Parent;

public:
   /// What lies under a point of the bars.
   enum Region
   {
      UpArrow = 0,
      DownArrow = 1,
      LeftArrow = 2,
      RightArrow = 3,
      UpPage = 4,
      DownPage = 5,
      LeftPage = 6,
      RightPage = 7,
      VertThumb = 8,
      HorizThumb = 9,
      None = 10,
   };
   /// When a bar is shown.
   enum BarBehavior
   {
      ScrollBarAlwaysOn = 0,
      ScrollBarAlwaysOff = 1,
      ScrollBarDynamic = 2,
   };
   /// The bitmap array pieces the skinned bars need.
   static constexpr S32 BitmapPieceCount = 37;

   GuiScrollCtrl();
   ~GuiScrollCtrl() override;

   DECLARE_CONOBJECT(GuiScrollCtrl);
   static void declareFields();

   void addObject(SimObject* object) override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void childResized(GuiControl* child) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   void onPreRender() override;
   GuiControl* findHitControl(const Point2I& point, S32 initialLayer = -1) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   bool onMouseWheelUp(const GuiEvent& event) override;
   bool onMouseWheelDown(const GuiEvent& event) override;
   bool onKeyDown(const GuiEvent& event) override;

   //--- for the controls inside -------------------------------------------------------------------

   /// Scrolls to an absolute offset, clamped to the content.
   void scrollTo(S32 x, S32 y);
   void scrollDelta(S32 dx, S32 dy);
   /// Scrolls the least amount that shows a rectangle of the first child's coordinates.
   void scrollRectVisible(RectI rect);
   /// One step as if the region were pressed.
   void autoScroll(Region region) { scrollByRegion(region); }
   /// Recomputes view, bars and thumbs after the content changed size.
   void computeSizes();
   Region findHitRegion(const Point2I& point);

   const RectI& getChildRect() const { return mChildRect; }
   const Point2I& getChildPos() const { return mChildPos; }
   const Point2I& getChildExt() const { return mChildExt; }
   const Point2I& getScrollOffset() const { return mScrollOffset; }
   bool isScrolledToBottom() const { return mChildRect.point.y + mChildRect.extent.y >= mChildPos.y + mChildExt.y; }
   bool hasHScrollBar() const { return mHasHScrollBar; }
   bool hasVScrollBar() const { return mHasVScrollBar; }
   bool isHBarEnabled() const { return mHBarEnabled; }
   bool isVBarEnabled() const { return mVBarEnabled; }
   S32 getScrollBarThickness() const { return mScrollBarThickness; }
   const RectI& getVTrackRect() const { return mVTrackRect; }
   const RectI& getHTrackRect() const { return mHTrackRect; }
   const RectI& getUpArrowRect() const { return mUpArrowRect; }
   const RectI& getDownArrowRect() const { return mDownArrowRect; }
   S32 getVThumbPos() const { return mVThumbPos; }
   S32 getVThumbSize() const { return mVThumbSize; }
   S32 getHThumbPos() const { return mHThumbPos; }
   S32 getHThumbSize() const { return mHThumbSize; }

protected:
   /// The first child's position and extent; false without one.
   virtual bool calcChildExtents();
   virtual void calcScrollRects();
   void calcThumbs();
   void scrollByRegion(Region region);
   /// Nothing calls it; the border is drawn by onRender.
   virtual void drawBorder(const Point2I& offset, bool isFirstResponder) {}
   virtual void drawVScrollBar(const Point2I& offset);
   virtual void drawHScrollBar(const Point2I& offset);
   virtual void drawScrollCorner(const Point2I& offset);

   /// Whether the profile's bitmap array has every piece of the skinned bars.
   bool isSkinned() const;
   S32 borderThickness() const;
   /// The region is the one pressed and the mouse is still on it.
   bool isHeld(Region region) const { return mStateDepressed && mCurHitRegion == region; }

   TextureHandle mTextureHandle;
   Point2I mChildMargin;
   S32 mScrollBarThickness;
   S32 mArrowButtonLength;
   S32 mDragTolerance;
   bool mHBarEnabled;
   bool mVBarEnabled;
   bool mHasHScrollBar;
   bool mHasVScrollBar;
   RectI mChildRect;
   Point2I mChildPos;
   Point2I mChildExt;
   Point2I mScrollOffset;
   Point2I mScrollOffsetAnchor;
   S32 mThumbMouseDelta;
   U32 mLastUpdated;
   S32 mHThumbSize;
   S32 mHThumbPos;
   S32 mVThumbSize;
   S32 mVThumbPos;
   S32 mBaseThumbSize;
   RectI mUpArrowRect;
   RectI mDownArrowRect;
   RectI mLeftArrowRect;
   RectI mRightArrowRect;
   RectI mHTrackRect;
   RectI mVTrackRect;
   bool mStateDepressed;
   Region mCurHitRegion;
   S32 mForceHScrollBar; ///< BarBehavior of the horizontal bar
   S32 mForceVScrollBar; ///< BarBehavior of the vertical bar
   bool mUseConstantHeightThumb;
   bool mWillFirstRespond;

private:
   /// The skinned bar along one axis, or its plain fallback.
   void drawBar(const Point2I& offset, bool vertical);
   void drawPlainBar(const Point2I& offset, bool vertical);
   bool wheel(const GuiEvent& event, bool up);
};
