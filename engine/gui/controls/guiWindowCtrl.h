// The frame window: a title bar with close, minimize and maximize buttons, a skinned border, dragging and edge resizing.
#pragma once

#include "gui/controls/guiTextCtrl.h"

class GuiCursor;

/// A window inside the GUI; its text is the title. Minimized windows stack along the bottom of
/// the parent; Control-Tab moves between sibling windows.
class GuiWindowCtrl : public GuiTextCtrl
{
   typedef GuiTextCtrl Parent;

public:
   /// The bitmap array pieces of the skinned frame.
   static constexpr S32 BitmapPieceCount = 23;

   GuiWindowCtrl();
   ~GuiWindowCtrl() override;

   DECLARE_CONOBJECT(GuiWindowCtrl);
   static void declareFields();

   void getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent& lastEvent) override;
   void resize(const Point2I& newPosition, const Point2I& newExtent) override;
   void onRender(Point2I offset, const RectI& updateRect) override;
   bool onWake() override;
   void onSleep() override;
   GuiControl* findHitControl(const Point2I& point, S32 initialLayer = -1) override;
   void onMouseUp(const GuiEvent& event) override;
   void onMouseDown(const GuiEvent& event) override;
   void onMouseDragged(const GuiEvent& event) override;
   GuiControl* findPrevTabable(GuiControl* curResponder, bool firstCall = true) override;
   GuiControl* findNextTabable(GuiControl* curResponder, bool firstCall = true) override;
   bool onKeyDown(const GuiEvent& event) override;

   /// Front-most among its siblings, with its own first responder focused again.
   void selectWindow();
   bool isMinimized() const { return mMinimized; }
   bool isMaximized() const { return mMaximized; }
   S32 getTabIndex() const { return mTabIndex; }
   S32 getTitleHeight() const { return mTitleHeight; }
   const RectI& getCloseButton() const { return mCloseButton; }
   const RectI& getMinimizeButton() const { return mMinimizeButton; }
   const RectI& getMaximizeButton() const { return mMaximizeButton; }

   /// Tabbing that stays inside `container` and wraps around; shared with the tab pages.
   static GuiControl* wrapNextTabable(GuiControl* container, GuiControl* curResponder, bool firstCall);
   static GuiControl* wrapPrevTabable(GuiControl* container, GuiControl* curResponder, bool firstCall);

protected:
   void positionButtons();
   bool isSkinned() const;
   /// Whether the window or something inside it holds the canvas's focus.
   bool holdsFocus();
   void renderSkinnedFrame(const Point2I& offset, bool focused);
   void renderButtons(const Point2I& offset);
   /// The bounds saved before minimizing or maximizing, kept inside the parent.
   void restoreStandardBounds();

   bool mResizeWidth;
   bool mResizeHeight;
   bool mCanMove;
   bool mCanClose;
   bool mCanMinimize;
   bool mCanMaximize;
   bool mCloseButtonPressed;
   bool mMinimizeButtonPressed;
   bool mMaximizeButtonPressed;
   Point2I mMinSize;
   StringTableEntry mCloseCommand;
   S32 mTitleHeight;
   S32 mResizeRightWidth;
   S32 mResizeBottomHeight;
   bool mMouseMovingWin;
   bool mMouseResizeWidth;
   bool mMouseResizeHeight;
   bool mMinimized;
   bool mMaximized;
   Point2I mMouseDownPosition;
   RectI mOrigBounds;
   RectI mStandardBounds;
   RectI mCloseButton;
   RectI mMinimizeButton;
   RectI mMaximizeButton;
   S32 mMinimizeIndex;
   S32 mTabIndex;
   TextureHandle mTextureHandle;
};
