// The canvas: the root control tied to the window; input routing, focus, mouse capture, layers and the frame.
#pragma once

#include "core/tVector.h"
#include "gui/core/guiControl.h"
#include "gui/core/guiCursor.h"

/// The one root of the GUI. Its first child is the content; the others are dialogs ordered by
/// layer. Created by "createCanvas" and known as the object "Canvas" and as gCanvas.
class GuiCanvas : public GuiControl
{
   typedef GuiControl Parent;

public:
   /// Clocks in milliseconds: the virtual clock counts clicks, the tick clock times tooltips.
   typedef U32 (*Clock)();

   GuiCanvas();
   ~GuiCanvas() override;

   DECLARE_CONOBJECT(GuiCanvas);

   bool setFirstResponder(GuiControl* firstResponder) override;
   using GuiControl::setFirstResponder;

   //--- input --------------------------------------------------------------------------------------

   /// Whether the GUI consumed the event.
   virtual bool processInputEvent(const InputEvent& event);
   /// Absolute mouse movement; ignored while the cursor is off.
   virtual void processMouseMoveEvent(const MouseMoveEvent& event);

   //--- frame ----------------------------------------------------------------------------------------

   virtual void renderFrame(bool preRenderOnly, bool bufferSwap = true);
   /// Resets the update regions and, while the display is up, renders a frame at once.
   virtual void paint();
   virtual void addUpdateRegion(Point2I position, Point2I extent);
   virtual void resetUpdateRegions();
   virtual void buildUpdateUnion(RectI* updateUnion);
   virtual void swapBuffers();

   //--- layers ---------------------------------------------------------------------------------------

   virtual void setContentControl(GuiControl* control);
   virtual GuiControl* getContentControl();
   virtual void pushDialogControl(GuiControl* control, S32 layer = 0);
   /// Without a control, the topmost dialog above the content.
   virtual void popDialogControl(GuiControl* control = nullptr);
   virtual void popDialogLayer(S32 layer = 0);

   //--- cursor and mouse ----------------------------------------------------------------------------

   virtual void setRenderFront(bool front) { mRenderFront = front; }
   virtual void setCursor(GuiCursor* cursor) { mDefaultCursor = cursor; }
   GuiCursor* getDefaultCursor() const { return mDefaultCursor; }
   virtual bool isCursorON() { return mCursorEnabled; }
   virtual void setCursorON(bool on);
   /// Canvas coordinates (the point plus the canvas position); moves the system cursor too.
   virtual void setCursorPos(const Point2I& point);
   virtual Point2I getCursorPos();
   virtual void showCursor(bool state) { mShowCursor = state; }
   virtual bool isCursorShown() { return mShowCursor; }
   void setMouseSensitivity(F32 sensitivity) { mMouseSensitivity = sensitivity; }

   virtual void mouseLock(GuiControl* lockingControl);
   virtual void mouseUnlock(GuiControl* lockingControl);
   virtual GuiControl* getMouseControl() { return mMouseControl; }
   virtual GuiControl* getMouseLockedControl() { return mMouseCapturedControl; }
   virtual bool mouseButtonDown() { return mMouseButtonDown; }
   virtual bool mouseRightButtonDown() { return mMouseRightButtonDown; }
   virtual void findMouseControl(const GuiEvent& event);
   virtual void refreshMouseControl();
   virtual void checkLockMouseMove(const GuiEvent& event);

   virtual void rootMouseUp(const GuiEvent& event);
   virtual void rootMouseDown(const GuiEvent& event);
   virtual void rootMouseMove(const GuiEvent& event);
   virtual void rootMouseDragged(const GuiEvent& event);
   virtual void rootRightMouseDown(const GuiEvent& event);
   virtual void rootRightMouseUp(const GuiEvent& event);
   virtual void rootRightMouseDragged(const GuiEvent& event);
   virtual void rootMiddleMouseDown(const GuiEvent& event);
   virtual void rootMiddleMouseUp(const GuiEvent& event);
   virtual void rootMiddleMouseDragged(const GuiEvent& event);
   virtual void rootMouseWheelUp(const GuiEvent& event);
   virtual void rootMouseWheelDown(const GuiEvent& event);

   //--- focus and accelerators ----------------------------------------------------------------------

   /// Whether the focus moved.
   virtual bool tabNext();
   virtual bool tabPrev();
   virtual void addAcceleratorKey(GuiControl* control, U32 index, U32 keyCode, U32 modifier);

   const GuiEvent& getLastEvent() const { return mLastEvent; }
   const RectI& getCurrentUpdateRegion() const { return mUpdateRegion; }

   /// The clocks default to Platform::getVirtualMilliseconds and Platform::getRealMilliseconds;
   /// tests inject their own. Null restores the default.
   static void setClocks(Clock virtualClock, Clock tickClock);
   /// The single-instance guard of "createCanvas" is skipped while KAVREL_ALLOW_INSTANCES=1 is in
   /// the environment or "$pref::Gui::allowOtherInstances" is true.
   static bool isInstanceGuardOn();
   /// The script functions that make the canvas: opens the window and registers `canvas` (made by
   /// the caller, deleted here on failure) as "Canvas". False, with an error from `caller`, when a
   /// canvas exists, another instance holds the guard or the window cannot open.
   static bool createMainCanvas(GuiCanvas* canvas, const char* title, const char* caller);

private:
   struct AccKeyMap
   {
      SimObjectPtr<GuiControl> control;
      U32 index;
      U32 keyCode;
      U32 modifier;
   };

   GuiControl* topLayer();
   /// The capturing control (after the capture's enter and leave checks for motion), else the
   /// control under the mouse.
   GuiControl* mouseTarget(const GuiEvent& event, bool motion);
   /// Empties the accelerator table and rebuilds it from the topmost child, or from every child
   /// down to the first modal one when `allLayers`.
   void rebuildAccelerators(bool allLayers);
   void dispatchMotion();
   void countClick(U32 button);
   void sizeToWindow();
   void renderTooltipOf(GuiControl* control);
   bool processKeyEvent(const InputEvent& event);
   bool processMouseEvent(const InputEvent& event);

   RectI mOldUpdateRects[2];
   RectI mUpdateRegion;
   F32 mMouseSensitivity;
   bool mCursorEnabled;
   bool mShowCursor;
   bool mRenderFront;
   Point2F mCursorPt;
   Point2I mLastCursorPt;
   SimObjectPtr<GuiCursor> mDefaultCursor;
   SimObjectPtr<GuiCursor> mLastCursor;
   bool mLastCursorEnabled;
   SimObjectPtr<GuiControl> mMouseCapturedControl;
   SimObjectPtr<GuiControl> mMouseControl;
   bool mMouseButtonDown;
   bool mMouseRightButtonDown;
   bool mMouseMiddleButtonDown;
   GuiEvent mLastEvent;
   U8 mLastMouseClickCount;
   U32 mLastMouseDownTime;
   bool mLeftMouseLast;
   Vector<AccKeyMap> mAcceleratorMap;
   U32 mHoverControlStart;
   SimObjectPtr<GuiControl> mHoverControl;
   Point2I mHoverPosition;
   bool mTooltipShown;
   U32 mHoverLeftControlTime;
};

/// The process-wide canvas; null while none exists.
extern GuiCanvas* gCanvas;
