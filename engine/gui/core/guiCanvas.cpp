// The canvas: layers, mouse capture and hit dispatch, click counting, key routing, the frame and its script interface.
#include "gui/core/guiCanvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "console/core/console.h"
#include "dgl/dgl.h"
#include "dgl/displayDevice.h"
#include "dgl/glBinding.h"
#include "gui/core/guiHooks.h"
#include "platform/platformInput.h"
#include "platform/platformString.h"
#include "platform/platformTimer.h"
#include "platform/platformWindow.h"
#include "platform/profiler.h"

// Takes raw input from the game and turns it into events on the controls stacked on the screen,
// then draws that stack as a frame. Input enters through Gui::routeInputEvent and
// Gui::routeMouseMoveEvent, updates the shared mLastEvent and cursor position, and goes on to the
// first responder, the accelerator map, the capturing control or the control under the cursor. The
// children are the layers, drawn from index 0 upwards and searched for a press from the last one
// down. Changing the layers rebuilds the accelerators, marks the whole canvas for redrawing and
// looks up the control under the cursor again. Handlers may run script that deletes controls or
// the canvas, so much of the code holds an object across a call and tests isRemoved() afterwards.
IMPLEMENT_CONOBJECT(GuiCanvas);

// May be null: the routing functions test it before use, and the destructor clears it when it
// points at the dying canvas.
GuiCanvas* gCanvas = nullptr;

namespace
{
   // Longest gap in milliseconds between two presses that still counts as a multiple click; a gap
   // of exactly this length is accepted.
   constexpr U32 LeftDoubleClickMs = 500;
   constexpr U32 OtherDoubleClickMs = 50;
   /// More controls than any screen has at layer 0.
   constexpr U32 MaxContentRemovals = 4096;

   U32 defaultVirtualClock()
   {
      return Platform::getVirtualMilliseconds();
   }
   U32 defaultTickClock()
   {
      return Platform::getRealMilliseconds();
   }
   // Click counting reads the virtual clock and tooltip timing reads the tick clock, so the two
   // must not be mixed in one subtraction. Both are shared by all canvases.
   GuiCanvas::Clock gVirtualClock = defaultVirtualClock;
   GuiCanvas::Clock gTickClock = defaultTickClock;

   /// Each modifier pair completed: any shift bit sets both, likewise ctrl and alt.
   U32 completeModifiers(U32 modifier)
   {
      // Bits outside the three pairs are dropped, so lock keys or the like cannot stop an
      // accelerator from matching.
      U32 result = 0;
      if (modifier & ModShift)
         result |= ModShift;
      if (modifier & ModCtrl)
         result |= ModCtrl;
      if (modifier & ModAlt)
         result |= ModAlt;
      return result;
   }

   // Gives null for a child that is not a GuiControl, which is why the loops over the layers test
   // the result before using it.
   GuiControl* childAt(GuiControl* control, U32 index)
   {
      return dynamic_cast<GuiControl*>(control->at(index));
   }

   /// The smallest rectangle holding both, in 64 bits and brought back into range.
   RectI unionOf(const RectI& a, const RectI& b)
   {
      // The edges are summed in 64 bits because a position near the top of the 32-bit range plus
      // an extent would overflow. For example, x 10 with width 20 and x 25 with width 30 give left
      // 10, right 55 and width 45.
      const S64 left = getMin<S64>(a.point.x, b.point.x), top = getMin<S64>(a.point.y, b.point.y);
      const S64 right = getMax<S64>(S64(a.point.x) + a.extent.x, S64(b.point.x) + b.extent.x);
      const S64 bottom = getMax<S64>(S64(a.point.y) + a.extent.y, S64(b.point.y) + b.extent.y);
      return RectI(Gui::clampCoordinate(left), Gui::clampCoordinate(top), Gui::clampSize(right - left),
                   Gui::clampSize(bottom - top));
   }

   // Gives a control taken off the canvas a group again, so it stays owned and can be shown later.
   // Without a GUI group it is left ungrouped.
   void returnToGuiGroup(GuiControl* control)
   {
      if (SimGroup* guiGroup = Sim::getGuiGroup())
         guiGroup->addObject(control);
   }

   bool isDisplayActive()
   {
      return Video::getCurrentDevice() != nullptr && OpenGL::isLoaded();
   }
}

//------------------------------------------------------------------------------

GuiCanvas::GuiCanvas()
   : mMouseSensitivity(1.0f), mCursorEnabled(true), mShowCursor(true), mRenderFront(false), mCursorPt(0.0f, 0.0f),
     mLastCursorPt(0, 0), mLastCursorEnabled(false), mMouseButtonDown(false), mMouseRightButtonDown(false),
     mMouseMiddleButtonDown(false), mLastMouseClickCount(0), mLastMouseDownTime(0), mLeftMouseLast(false),
     mHoverControlStart(gTickClock()), mHoverPosition(0, 0), mTooltipShown(false), mHoverLeftControlTime(0)
{
   // The canvas counts as awake from construction on, with no wake call. The 640 by 480 bounds
   // hold until sizeToWindow() reads a usable window size.
   mAwake = true;
   mBounds.set(Point2I(0, 0), Point2I(640, 480));
   mOldUpdateRects[0] = mOldUpdateRects[1] = mUpdateRegion = RectI(0, 0, 0, 0);
}

GuiCanvas::~GuiCanvas()
{
   if (gCanvas == this)
      gCanvas = nullptr;
}

// A null argument restores the default clock. The change reaches existing canvases too, whose
// stored times came from the earlier clock.
void GuiCanvas::setClocks(Clock virtualClock, Clock tickClock)
{
   gVirtualClock = virtualClock ? virtualClock : defaultVirtualClock;
   gTickClock = tickClock ? tickClock : defaultTickClock;
}

bool GuiCanvas::isInstanceGuardOn()
{
   // The environment variable outranks the preference, and just the exact text "1" turns the guard
   // off; with any other value the preference decides.
   const char* allow = std::getenv("KAVREL_ALLOW_INSTANCES");
   if (allow && std::strcmp(allow, "1") == 0)
      return false;
   return !Con::getBoolVariable("$pref::Gui::allowOtherInstances", false);
}

bool GuiCanvas::setFirstResponder(GuiControl* firstResponder)
{
   // The previous responder is remembered before the parent changes it and is told of the loss
   // afterwards, so its handler already sees the new focus. Setting the same control again sends
   // no notice.
   GuiControl* previous = mFirstResponder;
   const bool result = Parent::setFirstResponder(firstResponder);
   if (previous && previous != mFirstResponder)
      previous->onLoseFirstResponder();
   return result;
}

//------------------------------------------------------------------------------
// Input

bool GuiCanvas::processInputEvent(const InputEvent& event)
{
   // The controls that get the event may delete themselves, or the canvas, from script.
   GuiHold hold(this);
   // The first responder is offered the raw event before any sorting by device, so it can swallow
   // mouse buttons as well as keys.
   if (mFirstResponder)
   {
      GuiHold holdResponder(mFirstResponder);
      if (mFirstResponder->onInputEvent(event))
         return true;
   }
   if (event.deviceType == KeyboardDeviceType)
      return processKeyEvent(event);
   if (event.deviceType == MouseDeviceType)
      return processMouseEvent(event);
   return false;
}

bool GuiCanvas::processKeyEvent(const InputEvent& event)
{
   mLastEvent.ascii = event.ascii;
   mLastEvent.modifier = event.modifier;
   mLastEvent.keyCode = U8(event.objInst);
   // Entries are compared with the completed modifiers, but addAcceleratorKey stores its modifier
   // as given. An entry must therefore carry both bits of a pair: one registered with just the
   // left shift bit would not match any key press.
   const U32 accModifier = completeModifiers(event.modifier);

   // The first entry for the key; entries whose control went away are passed over.
   auto findAccelerator = [&]() -> S32
   {
      // Duplicates are allowed in the map, and the earliest live entry wins, so the order in which
      // rebuildAccelerators visits the layers sets the precedence.
      for (U32 i = 0; i < mAcceleratorMap.size(); i++)
         if (mAcceleratorMap[i].keyCode == event.objInst && mAcceleratorMap[i].modifier == accModifier &&
             !mAcceleratorMap[i].control.isNull())
            return S32(i);
      return -1;
   };

   switch (event.action)
   {
      case InputActionMake:
      {
         // On a press the focused control comes first, then tabbing, then the accelerators. A text
         // field can thus keep a key that is also an accelerator.
         if (mFirstResponder)
         {
            GuiHold holdResponder(mFirstResponder);
            if (mFirstResponder->onKeyDown(mLastEvent))
               return true;
         }
         // The responder's script may have deleted the canvas. The hold in processInputEvent keeps
         // the memory readable, and returning true stops the event from being routed further.
         if (isRemoved())
            return true;
         // Shift with tab goes backwards even with other modifiers down, while going forwards
         // needs no modifier at all. Ctrl with tab, or a tab that finds nowhere to go, falls
         // through to the accelerators.
         if (mCursorEnabled && event.objInst == KEY_TAB && size())
         {
            if (event.modifier & ModShift)
            {
               if (tabPrev())
                  return true;
            }
            else if (event.modifier == 0)
            {
               if (tabNext())
                  return true;
            }
         }
         const S32 index = findAccelerator();
         if (index < 0)
            return false;
         // The entry is copied because the press may open or close a dialog, which clears and
         // refills the map while the control is still running.
         AccKeyMap entry = mAcceleratorMap[U32(index)];
         GuiHold holdControl(entry.control);
         entry.control->acceleratorKeyPress(entry.index);
         return true;
      }
      case InputActionBreak:
      {
         if (mFirstResponder)
         {
            GuiHold holdResponder(mFirstResponder);
            if (mFirstResponder->onKeyUp(mLastEvent))
               return true;
         }
         if (isRemoved())
            return true;
         const S32 index = findAccelerator();
         if (index < 0)
            return false;
         AccKeyMap entry = mAcceleratorMap[U32(index)];
         GuiHold holdControl(entry.control);
         entry.control->acceleratorKeyRelease(entry.index);
         return true;
      }
      case InputActionRepeat:
      {
         // The order is the reverse of a first press: a held key repeats its accelerator, and the
         // focused control hears the repeat when no accelerator matches. The event counts as
         // handled either way.
         const S32 index = findAccelerator();
         if (index >= 0)
         {
            AccKeyMap entry = mAcceleratorMap[U32(index)];
            GuiHold holdControl(entry.control);
            entry.control->acceleratorKeyPress(entry.index);
         }
         else if (mFirstResponder)
         {
            GuiHold holdResponder(mFirstResponder);
            mFirstResponder->onKeyRepeat(mLastEvent);
         }
         return true;
      }
      default:
         return false;
   }
}

bool GuiCanvas::processMouseEvent(const InputEvent& event)
{
   // With the cursor off, the event is reported as not handled, so Gui::routeInputEvent passes it
   // on to the hook after the canvas.
   if (!mCursorEnabled)
      return false;
   mLastEvent.modifier = event.modifier;

   if (event.objType == InputObjXAxis || event.objType == InputObjYAxis)
   {
      const bool isX = event.objType == InputObjXAxis;
      F32& axis = isX ? mCursorPt.x : mCursorPt.y;
      // The last valid pixel is one less than the extent, and the getMax below keeps the clamp
      // range valid for an empty canvas. At width 640 the limit is 639, so a cursor at 638 moved
      // by 5 stops at 639.
      const S32 limit = (isX ? mBounds.extent.x : mBounds.extent.y) - 1;
      const S32 oldPixel = S32(axis);
      const S32 newPixel = std::clamp(S32(axis + mMouseSensitivity * event.fValue), 0, getMax(limit, 0));
      axis = F32(newPixel);
      // Motion that stays within the same pixel, or pushes against an edge, is consumed without
      // telling any control.
      if (newPixel == oldPixel)
         return true;
      mLastEvent.mousePoint = getCursorPos();
      dispatchMotion();
      return true;
   }

   if (event.objType == InputObjZAxis)
   {
      mLastEvent.mousePoint = getCursorPos();
      // A value of zero counts as wheel up.
      if (event.fValue < 0.0f)
         rootMouseWheelDown(mLastEvent);
      else
         rootMouseWheelUp(mLastEvent);
      // Action maps see the wheel too.
      return false;
   }

   if (event.objType != InputObjButton)
      return false;
   mLastEvent.mousePoint = getCursorPos();
   const bool make = event.action == InputActionMake;
   switch (event.objInst)
   {
      case KEY_BUTTON0:
         if (make)
         {
            countClick(0);
            rootMouseDown(mLastEvent);
         }
         else
            rootMouseUp(mLastEvent);
         return true;
      case KEY_BUTTON1:
         if (make)
         {
            countClick(1);
            rootRightMouseDown(mLastEvent);
         }
         else
            rootRightMouseUp(mLastEvent);
         return true;
      case KEY_BUTTON2:
         if (make)
         {
            countClick(2);
            rootMiddleMouseDown(mLastEvent);
         }
         else
            rootMiddleMouseUp(mLastEvent);
         return true;
      default:
         return false;
   }
}

void GuiCanvas::countClick(U32 button)
{
   // The count goes into mLastEvent, so this must run before the press is dispatched.
   const U32 now = gVirtualClock();
   U8 count = 1;
   if (button == 0)
   {
      // A left press directly after a right one starts again at 1, because the right press cleared
      // mLeftMouseLast. Left presses at 1000, 1300 and 1900 ms count 1, 2 and 1: the gap of 300 is
      // within 500, the gap of 600 is not.
      if (mLeftMouseLast)
         count = now - mLastMouseDownTime > LeftDoubleClickMs ? 1 : U8(mLastMouseClickCount + 1);
      else
         mLeftMouseLast = true;
   }
   else if (button == 1)
   {
      // The first right press after a left one counts 1 whatever the gap; later ones go by the
      // shorter limit.
      if (mLeftMouseLast)
         mLeftMouseLast = false;
      else
         count = now - mLastMouseDownTime > OtherDoubleClickMs ? 1 : U8(mLastMouseClickCount + 1);
   }
   else
      count = now - mLastMouseDownTime > OtherDoubleClickMs ? 1 : U8(mLastMouseClickCount + 1);

   mLastMouseClickCount = count;
   mLastMouseDownTime = now;
   mLastEvent.mouseClickCount = count;
}

void GuiCanvas::processMouseMoveEvent(const MouseMoveEvent& event)
{
   if (!mCursorEnabled)
      return;
   GuiHold hold(this);
   mLastEvent.modifier = event.modifier;
   // The event gives an absolute position, and the sensitivity scales the step towards it. At 1
   // the cursor lands on it exactly; at 0.5 a cursor at 100 with an event at 200 goes to 150.
   mCursorPt.x += (F32(event.xPos) - mCursorPt.x) * mMouseSensitivity;
   mCursorPt.y += (F32(event.yPos) - mCursorPt.y) * mMouseSensitivity;
   // The preference defaults to true, so the cursor may lie outside the canvas bounds unless it is
   // switched off.
   if (!Con::getBoolVariable("$pref::Gui::noClampKavrelCursorToWindow", true))
   {
      mCursorPt.x = F32(std::clamp(S32(mCursorPt.x), 0, getMax(mBounds.extent.x - 1, 0)));
      mCursorPt.y = F32(std::clamp(S32(mCursorPt.y), 0, getMax(mBounds.extent.y - 1, 0)));
   }
   mLastEvent.mousePoint = getCursorPos();
   dispatchMotion();
}

void GuiCanvas::dispatchMotion()
{
   // With several buttons held, one kind of drag is sent: left goes before right, and right before
   // middle.
   if (mMouseButtonDown)
      rootMouseDragged(mLastEvent);
   else if (mMouseRightButtonDown)
      rootRightMouseDragged(mLastEvent);
   else if (mMouseMiddleButtonDown)
      rootMiddleMouseDragged(mLastEvent);
   else
      rootMouseMove(mLastEvent);
}

//------------------------------------------------------------------------------
// Cursor and mouse capture

void GuiCanvas::setCursorON(bool on)
{
   // Switching off forgets the hovered control without an onMouseLeave. A mouse capture stays in
   // place.
   mCursorEnabled = on;
   if (!on)
      mMouseControl = nullptr;
}

void GuiCanvas::setCursorPos(const Point2I& point)
{
   // Moves the platform's cursor too, so that both agree. No motion event is sent, so the hovered
   // control stays as it was until the next event or refreshMouseControl().
   mCursorPt.set(F32(point.x + mBounds.point.x), F32(point.y + mBounds.point.y));
   Input::setCursorPos(S32(mCursorPt.x), S32(mCursorPt.y));
   mLastEvent.mousePoint = getCursorPos();
}

Point2I GuiCanvas::getCursorPos()
{
   return Point2I(S32(mCursorPt.x), S32(mCursorPt.y));
}

void GuiCanvas::mouseLock(GuiControl* lockingControl)
{
   // The first control to lock keeps the capture; a request from another is ignored until the
   // holder unlocks.
   if (!mMouseCapturedControl.isNull())
      return;
   mMouseCapturedControl = lockingControl;
   // The hovered control gets its leave now, since while the capture lasts checkLockMouseMove
   // sends enter and leave to the capturing control alone.
   if (!mMouseControl.isNull() && mMouseControl != lockingControl)
   {
      GuiEvent event;
      event.mousePoint = getCursorPos();
      mMouseControl->onMouseLeave(event);
   }
}

void GuiCanvas::mouseUnlock(GuiControl* lockingControl)
{
   // Just the holder can release the capture; a call from any other control does nothing.
   if (mMouseCapturedControl.isNull() || mMouseCapturedControl != lockingControl)
      return;
   GuiEvent event;
   event.mousePoint = getCursorPos();
   GuiControl* hit = findHitControl(event.mousePoint, -1);
   // The cursor may have been dragged elsewhere during the capture, so the control now under it is
   // told of the entry. The capture is still set while onMouseEnter runs and is cleared last.
   if (hit != lockingControl)
   {
      mMouseControl = hit;
      hit->onMouseEnter(event);
   }
   mMouseCapturedControl = nullptr;
}

void GuiCanvas::findMouseControl(const GuiEvent& event)
{
   // An empty canvas has nothing to hover, so callers must expect mMouseControl to be null
   // afterwards.
   if (!size())
   {
      mMouseControl = nullptr;
      return;
   }
   GuiControl* hit = findHitControl(event.mousePoint, -1);
   if (hit == mMouseControl)
      return;
   // The old control hears its leave before the new one hears its enter, and neither hears
   // anything while the cursor stays on one control.
   if (!mMouseControl.isNull())
      mMouseControl->onMouseLeave(event);
   mMouseControl = hit;
   hit->onMouseEnter(event);
}

void GuiCanvas::refreshMouseControl()
{
   GuiEvent event;
   event.mousePoint = getCursorPos();
   findMouseControl(event);
}

void GuiCanvas::checkLockMouseMove(const GuiEvent& event)
{
   // Tracks the control under the cursor while another holds the capture. If A holds it and the
   // cursor goes from A over B and C back to A, then A gets a leave on reaching B and an enter on
   // coming back; B and C hear nothing.
   GuiControl* hit = findHitControl(event.mousePoint, -1);
   if (hit == mMouseControl)
      return;
   if (mMouseControl == mMouseCapturedControl)
      mMouseCapturedControl->onMouseLeave(event);
   else if (hit == mMouseCapturedControl)
      mMouseCapturedControl->onMouseEnter(event);
   mMouseControl = hit;
}

void GuiCanvas::rootMouseDown(const GuiEvent& event)
{
   // Set even when no control takes the press, so later motion is sent as a drag until the button
   // comes up.
   mMouseButtonDown = true;
   if (!mMouseCapturedControl.isNull())
   {
      GuiHold hold(mMouseCapturedControl);
      mMouseCapturedControl->onMouseDown(event);
      return;
   }
   // The topmost layer whose hit is active or modal takes the press; others pass it down.
   for (U32 i = size(); i > 0; i--)
   {
      GuiControl* child = childAt(this, i - 1);
      // A layer that refused to wake stays asleep in its place; it takes no press.
      if (!child || !child->isAwake())
         continue;
      // The layer searches in its own coordinates, hence the subtraction: a press at 110, 60 on a
      // layer placed at 10, 10 is looked up at 100, 50.
      GuiControl* hit = child->findHitControl(event.mousePoint - child->getPosition(), -1);
      GuiControlProfile* profile = hit->getControlProfile();
      // An inactive hit with a modal profile still takes the press, which shields the layers below
      // it. A missing profile counts as not modal.
      if (hit->isActive() || (profile && profile->mModal))
      {
         GuiHold hold(hit);
         hit->onMouseDown(event);
         return;
      }
   }
}

// Picks the receiver for all mouse events but the left press. A capture overrides the position,
// and `motion` then adds the enter and leave tracking. Without a capture the hovered control is
// brought up to date first, even for a release or a wheel turn. The result may be null, which the
// callers test.
GuiControl* GuiCanvas::mouseTarget(const GuiEvent& event, bool motion)
{
   if (!mMouseCapturedControl.isNull())
   {
      if (motion)
         checkLockMouseMove(event);
      return mMouseCapturedControl;
   }
   findMouseControl(event);
   return mMouseControl;
}

void GuiCanvas::rootMouseUp(const GuiEvent& event)
{
   // The flag is cleared before the dispatch, so motion sent from within the handler is no longer
   // taken as a drag.
   mMouseButtonDown = false;
   if (GuiControl* target = mouseTarget(event, false))
   {
      GuiHold hold(target);
      target->onMouseUp(event);
   }
}

void GuiCanvas::rootMouseMove(const GuiEvent& event)
{
   if (GuiControl* target = mouseTarget(event, true))
   {
      GuiHold hold(target);
      target->onMouseMove(event);
   }
}

void GuiCanvas::rootMouseDragged(const GuiEvent& event)
{
   if (GuiControl* target = mouseTarget(event, true))
   {
      GuiHold hold(target);
      target->onMouseDragged(event);
   }
}

void GuiCanvas::rootRightMouseDown(const GuiEvent& event)
{
   mMouseRightButtonDown = true;
   if (GuiControl* target = mouseTarget(event, false))
   {
      GuiHold hold(target);
      target->onRightMouseDown(event);
   }
}

void GuiCanvas::rootRightMouseUp(const GuiEvent& event)
{
   mMouseRightButtonDown = false;
   if (GuiControl* target = mouseTarget(event, false))
   {
      GuiHold hold(target);
      target->onRightMouseUp(event);
   }
}

void GuiCanvas::rootRightMouseDragged(const GuiEvent& event)
{
   if (GuiControl* target = mouseTarget(event, true))
   {
      GuiHold hold(target);
      target->onRightMouseDragged(event);
   }
}

void GuiCanvas::rootMiddleMouseDown(const GuiEvent& event)
{
   mMouseMiddleButtonDown = true;
   if (GuiControl* target = mouseTarget(event, false))
   {
      GuiHold hold(target);
      target->onMiddleMouseDown(event);
   }
}

void GuiCanvas::rootMiddleMouseUp(const GuiEvent& event)
{
   mMouseMiddleButtonDown = false;
   if (GuiControl* target = mouseTarget(event, false))
   {
      GuiHold hold(target);
      target->onMiddleMouseUp(event);
   }
}

void GuiCanvas::rootMiddleMouseDragged(const GuiEvent& event)
{
   if (GuiControl* target = mouseTarget(event, true))
   {
      GuiHold hold(target);
      target->onMiddleMouseDragged(event);
   }
}

void GuiCanvas::rootMouseWheelUp(const GuiEvent& event)
{
   if (GuiControl* target = mouseTarget(event, false))
   {
      GuiHold hold(target);
      target->onMouseWheelUp(event);
   }
}

void GuiCanvas::rootMouseWheelDown(const GuiEvent& event)
{
   if (GuiControl* target = mouseTarget(event, false))
   {
      GuiHold hold(target);
      target->onMouseWheelDown(event);
   }
}

//------------------------------------------------------------------------------
// Focus and accelerators

GuiControl* GuiCanvas::topLayer()
{
   return size() ? childAt(this, size() - 1) : nullptr;
}

// Works within the top layer and wraps from the last tabable control to the first. Returns false
// when the focus would not move, which lets the key go on to the accelerators.
bool GuiCanvas::tabNext()
{
   GuiControl* top = topLayer();
   if (!top)
      return false;
   GuiControl* next = top->findNextTabable(mFirstResponder, true);
   if (!next)
      next = top->findFirstTabable();
   if (!next || next == mFirstResponder)
      return false;
   next->setFirstResponder();
   return true;
}

bool GuiCanvas::tabPrev()
{
   GuiControl* top = topLayer();
   if (!top)
      return false;
   // The old responder must be read before setFirstResponder() below replaces it.
   GuiControl* old = mFirstResponder;
   GuiControl* prev = top->findPrevTabable(old, true);
   if (!prev)
      prev = top->findLastTabable(true);
   if (!prev || prev == old)
      return false;
   // Held across both calls: the first may delete it, and the second would then reach freed memory.
   GuiHold holdOld(old);
   prev->setFirstResponder();
   // Told again even when the canvas's setFirstResponder has told it already.
   if (old && !old->isRemoved())
      old->onLoseFirstResponder();
   return true;
}

void GuiCanvas::addAcceleratorKey(GuiControl* control, U32 index, U32 keyCode, U32 modifier)
{
   // A key code of 0 stands for no accelerator and is ignored.
   if (!control || keyCode == 0)
      return;
   AccKeyMap entry;
   entry.control = control;
   entry.index = index;
   entry.keyCode = keyCode;
   entry.modifier = modifier;
   mAcceleratorMap.push_back(entry);
}

// Without allLayers just the top control fills the map, so a dialog hides the accelerators beneath
// it. With it, the walk goes down to the first modal layer and includes that one. Upper layers are
// visited first, so entries they add win over the same key further down.
void GuiCanvas::rebuildAccelerators(bool allLayers)
{
   mAcceleratorMap.clear();
   for (U32 i = size(); i > 0; i--)
   {
      GuiControl* child = childAt(this, i - 1);
      if (!child)
         continue;
      child->buildAcceleratorMap();
      if (!allLayers)
         break;
      GuiControlProfile* profile = child->getControlProfile();
      if (profile && profile->mModal)
         break;
   }
}

//------------------------------------------------------------------------------
// Layers

void GuiCanvas::setContentControl(GuiControl* control)
{
   if (!control || control == this || isRemoved() || control->isRemoved())
      return;
   // The old content's onSleep and the new one's onWake may delete either, or the canvas.
   GuiHold holdThis(this), holdControl(control);

   // The list is searched again after each removal, since an onSleep may change it; the passes
   // are bounded for an onSleep that keeps putting new controls at layer 0.
   for (U32 pass = 0; pass < MaxContentRemovals; pass++)
   {
      GuiControl* old = nullptr;
      // Takes the topmost child of layer 0 other than the new content. Dialogs on other layers
      // stay where they are.
      for (U32 i = size(); i > 0 && !old; i--)
         if (GuiControl* child = childAt(this, i - 1); child && child != control && child->getLayer() == 0)
            old = child;
      if (!old)
         break;
      GuiHold holdOld(old);
      removeObject(old);
      // The old content's onSleep may have deleted it or put it into another group, and then it
      // must be left alone.
      if (!old->isRemoved() && !old->getGroup())
         returnToGuiGroup(old);
      if (isRemoved() || control->isRemoved())
         return;
   }

   // The focus is given before the content is added: a content not yet awake has no tabable
   // control, and its controls' own wake then decides the focus.
   if (GuiControl* focus = control->findFirstTabable())
      focus->setFirstResponder();
   if (isRemoved() || control->isRemoved())
      return;
   if (control->getGroup() != this)
      addObject(control);
   // Adding may run script that takes the content off again, and what follows relies on it being a
   // child.
   if (isRemoved() || control->isRemoved() || control->getGroup() != this)
      return;
   // The content must sit at index 0: getContentControl() reads it from there, and drawing starts
   // there, so the dialogs come out on top.
   if (first() != control)
      reOrder(control, first());

   resetUpdateRegions();
   rebuildAccelerators(true);
   refreshMouseControl();
   sizeToWindow();
}

GuiControl* GuiCanvas::getContentControl()
{
   return size() ? childAt(this, 0) : nullptr;
}

void GuiCanvas::pushDialogControl(GuiControl* control, S32 layer)
{
   if (!control || control == this || isRemoved() || control->isRemoved())
      return;
   // The dialog's onWake (or a child's) may delete the dialog or the canvas.
   GuiHold holdThis(this), holdControl(control);
   // Set before the control is added, so that script run by the adding already sees the right
   // layer.
   control->setLayer(layer);
   if (control->getGroup() != this)
      addObject(control);
   if (isRemoved() || control->isRemoved() || control->getGroup() != this)
      return;
   // Just before the first child of a higher layer: the topmost of its own layer.
   for (U32 i = 0; i < size(); i++)
   {
      GuiControl* child = childAt(this, i);
      if (child && child != control && child->getLayer() > layer)
      {
         reOrder(control, child);
         break;
      }
      if (i + 1 == size() && last() != control)
         reOrder(control, nullptr);
   }
   control->onDialogPush();
   if (isRemoved() || control->isRemoved() || control->getGroup() != this)
      return;
   if (GuiControl* focus = control->findFirstTabable())
      focus->setFirstResponder();

   resetUpdateRegions();
   // Just the topmost control supplies accelerators now, which need not be this dialog if a higher
   // layer is open.
   rebuildAccelerators(false);
   refreshMouseControl();
}

void GuiCanvas::popDialogControl(GuiControl* control)
{
   if (!size())
      return;
   // Null pops the top layer, while a control that is not on this canvas is ignored.
   if (control)
   {
      if (control->getGroup() != this)
         return;
   }
   else
      control = topLayer();
   GuiHold holdThis(this), holdControl(control);
   control->onDialogPop();
   // onDialogPop runs while the control is still a child and may itself take it off, so membership
   // is checked again before the removal.
   if (!isRemoved() && control->getGroup() == this)
   {
      removeObject(control);
      if (!control->isRemoved() && !control->getGroup())
         returnToGuiGroup(control);
   }
   if (isRemoved())
      return;
   // The focus returns to the control that the newly uncovered layer remembers as its first
   // responder.
   if (GuiControl* top = topLayer())
      if (GuiControl* remembered = top->getFirstResponder())
         remembered->setFirstResponder();

   resetUpdateRegions();
   rebuildAccelerators(false);
   refreshMouseControl();
}

void GuiCanvas::popDialogLayer(S32 layer)
{
   for (U32 i = size(); i > 0; i--)
   {
      GuiControl* child = childAt(this, i - 1);
      if (child && child->getLayer() == layer)
      {
         popDialogControl(child);
         // Pops one control, the topmost on that layer. The loop has to end here, because popping
         // changes the list it walks.
         return;
      }
   }
}

//------------------------------------------------------------------------------
// Frame

void GuiCanvas::addUpdateRegion(Point2I position, Point2I extent)
{
   // A control's bounds may hold what a script set directly, not yet brought into range.
   position = Gui::clampPosition(position);
   extent = Gui::clampExtent(extent);
   // A width of 0 marks the region as empty, so the first rectangle replaces it. Joining it with
   // the empty one at 0, 0 would stretch the region to the corner of the canvas.
   if (mUpdateRegion.extent.x == 0)
   {
      mUpdateRegion.set(position, extent);
      return;
   }
   mUpdateRegion = unionOf(mUpdateRegion, RectI(position, extent));
}

void GuiCanvas::resetUpdateRegions()
{
   // Filling the history as well makes the next two frames cover the whole canvas too, as
   // buildUpdateUnion moves one entry along per frame.
   mOldUpdateRects[0] = mOldUpdateRects[1] = mUpdateRegion = mBounds;
}

void GuiCanvas::buildUpdateUnion(RectI* updateUnion)
{
   RectI result = mOldUpdateRects[0];
   for (const RectI& rect : { mOldUpdateRects[1], mUpdateRegion })
      result = unionOf(result, rect);
   *updateUnion = result;
   // The history moves along after the union is taken, so an added region is part of this frame's
   // union and of the two that follow. The current region starts empty again.
   mOldUpdateRects[0] = mOldUpdateRects[1];
   mOldUpdateRects[1] = mUpdateRegion;
   mUpdateRegion = RectI(0, 0, 0, 0);
}

void GuiCanvas::swapBuffers()
{
   PROFILE_START("SwapBuffers");
   // Front buffer rendering is already visible, so there is nothing to swap.
   if (!mRenderFront)
      Video::swapBuffers();
   PROFILE_END();
}

void GuiCanvas::paint()
{
   resetUpdateRegions();
   if (isDisplayActive())
      renderFrame(false, true);
}

void GuiCanvas::sizeToWindow()
{
   S32 width = 0, height = 0;
   Platform::getWindowSize(width, height);
   // A window without area, as when minimised, leaves the bounds and the layers at their last
   // size.
   if (width <= 0 || height <= 0)
      return;
   const RectI screen(0, 0, width, height);
   mBounds = screen;
   for (U32 i = 0; i < size(); i++)
   {
      GuiControl* child = childAt(this, i);
      // Every layer, dialogs included, is kept at the full window size. One that already fits is
      // not resized, which saves a full layout on each frame.
      if (child && child->getBounds() != screen)
      {
         child->resize(screen.point, screen.extent);
         resetUpdateRegions();
      }
   }
}

void GuiCanvas::renderTooltipOf(GuiControl* control)
{
   const U32 now = gTickClock();
   // A new control under the cursor restarts the wait and draws nothing this frame. The moment is
   // noted in mHoverLeftControlTime just when a tooltip was showing.
   if (control != mHoverControl)
   {
      if (mTooltipShown)
      {
         mHoverLeftControlTime = now;
         mTooltipShown = false;
      }
      mHoverControlStart = now;
      mHoverControl = control;
      return;
   }
   const U32 hoverTime = U32(control->getHoverTime());
   // The wait is skipped soon after another tooltip closed. With a hover time of 1000 ms and a
   // tooltip left 300 ms ago, the next control shows its own at once; 1500 ms after, it waits the
   // full time.
   if (!mTooltipShown && now - mHoverControlStart < hoverTime && now - mHoverLeftControlTime > hoverTime)
      return;
   // The position is frozen once the tooltip shows, so it does not follow the cursor within the
   // control.
   if (!mTooltipShown)
      mHoverPosition = getCursorPos();
   // If the control draws nothing and returns false, the next frame tries again at the cursor's
   // place at that time.
   mTooltipShown = control->renderTooltip(mHoverPosition, nullptr);
}

void GuiCanvas::renderFrame(bool preRenderOnly, bool bufferSwap)
{
   {
      PROFILE_SCOPE("CanvasPreRender");
      glDrawBuffer(mRenderFront ? GL_FRONT : GL_BACK);
      S32 width = 0, height = 0;
      Platform::getWindowSize(width, height);
      if (width <= 0 || height <= 0)
         return;
      // Comes before preRender(), so the controls prepare themselves at the size they are drawn
      // in.
      sizeToWindow();
      preRender();
   }
   if (preRenderOnly)
      return;

   resetUpdateRegions();
   {
      PROFILE_SCOPE("CanvasRenderControls");
      GuiCursor* cursor = nullptr;
      bool cursorShown = true;
      // The capturing control chooses the cursor even when the pointer is over another one. If it
      // sets none, the default cursor is used.
      if (!mMouseCapturedControl.isNull())
         mMouseCapturedControl->getCursor(cursor, cursorShown, mLastEvent);
      else if (!mMouseControl.isNull())
         mMouseControl->getCursor(cursor, cursorShown, mLastEvent);
      if (!cursor)
         cursor = mDefaultCursor;

      const Point2I cursorPos = getCursorPos();
      // The cursor's previous place is added to wipe it there, and the new place to draw it. The
      // margin is 2 pixels on each side: at 100, 50 with hot spot 1, 1 and extent 32 by 32 the
      // region starts at 97, 47 and is 36 by 36.
      if (mLastCursorEnabled && !mLastCursor.isNull())
         addUpdateRegion(mLastCursorPt - mLastCursor->getHotSpot() - Point2I(2, 2),
                         mLastCursor->getExtent() + Point2I(4, 4));
      if (cursorShown && cursor)
         addUpdateRegion(cursorPos - cursor->getHotSpot() - Point2I(2, 2), cursor->getExtent() + Point2I(4, 4));
      mLastCursorPt = cursorPos;
      mLastCursor = cursor;
      mLastCursorEnabled = cursorShown;

      RectI updateUnion;
      // Must follow the cursor regions above, since it takes the gathered region and empties it.
      buildUpdateUnion(&updateUnion);
      updateUnion.intersect(RectI(0, 0, mBounds.extent.x, mBounds.extent.y));
      if (updateUnion.isValidRect())
      {
         for (U32 i = 0; i < size(); i++)
         {
            GuiControl* child = childAt(this, i);
            // A layer that refused to wake stays asleep in its place; it is not drawn.
            if (!child || !child->isAwake())
               continue;
            // Set again for each layer, so a clip rectangle left by the one before does not cut
            // off the next.
            dgl::setClipRect(updateUnion);
            glDisable(GL_CULL_FACE);
            child->onRender(child->getPosition(), updateUnion);
         }

         // Comes after all layers and before the cursor, so the tooltip covers the controls and
         // the cursor covers the tooltip.
         if (!mMouseControl.isNull())
            renderTooltipOf(mMouseControl);

         dgl::setClipRect(updateUnion);
         if (mCursorEnabled && mShowCursor)
         {
            // With no cursor object at all, a small red square still marks the position.
            if (!cursor)
               dgl::drawRectFill(cursorPos, cursorPos + Point2I(2, 2), ColorI(255, 0, 0, 255));
            else
               cursor->render(cursorPos - cursor->getHotSpot());
         }
      }
   }

   if (bufferSwap)
      swapBuffers();
   PROFILE_START("glFinish");
   // Blocks until the graphics commands have completed, with or without a swap.
   glFinish();
   PROFILE_END();
}

//------------------------------------------------------------------------------
// The game's input routing and the hooks

namespace
{
   // Starts with the defaults of GuiHooks. The callbacks are tested before each call, so any of
   // them may be left unset.
   GuiHooks gHooks;
}

void Gui::setHooks(const GuiHooks& hooks)
{
   gHooks = hooks;
}

const GuiHooks& Gui::getHooks()
{
   return gHooks;
}

bool Gui::routeInputEvent(const InputEvent& event)
{
   // The first receiver to return true ends the routing, so the hook before the canvas can keep an
   // event from the controls, and the one after it gets what they left.
   if (gHooks.inputBeforeCanvas && gHooks.inputBeforeCanvas(event))
      return true;
   if (gCanvas && gCanvas->processInputEvent(event))
      return true;
   return gHooks.inputAfterCanvas && gHooks.inputAfterCanvas(event);
}

void Gui::routeMouseMoveEvent(const MouseMoveEvent& event)
{
   if (gCanvas)
      gCanvas->processMouseMoveEvent(event);
}

void Gui::playSound(SimObject* audioProfile)
{
   // Without a profile or a sound hook the call does nothing, so controls need not check for
   // either.
   if (audioProfile && gHooks.playSound)
      gHooks.playSound(audioProfile);
}
