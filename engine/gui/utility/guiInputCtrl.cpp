// The input control (device events as text for key-binding dialogs) and the mouse-event area (mouse events as callbacks).
#include "gui/utility/guiInputCtrl.h"

#include <string>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "gui/core/guiControlProfile.h"
#include "platform/platformString.h"
#include "sim/actionMap.h"

// Turns input into script callbacks in two ways. The input control takes the mouse lock and first
// responder while awake and reports key, button, hat and joystick axis events as a device name, an
// action text and a make flag. The mouse-event area passes its mouse events through one helper
// that formats them as strings, and can hold the mouse lock from press to release.
IMPLEMENT_CONOBJECT(GuiInputCtrl);
IMPLEMENT_CONOBJECT(GuiMouseEventCtrl);

namespace
{
   bool isModifierKey(U16 keyCode)
   {
      // Relies on the modifier key codes being contiguous between these two.
      return keyCode >= KEY_LCONTROL && keyCode <= KEY_RSHIFT;
   }

   bool isAxis(U16 objType)
   {
      // Relies on the axis types being contiguous, with the slider last.
      return objType >= InputObjXAxis && objType <= InputObjSlider;
   }
}

//--- input control ------------------------------------------------------------------------------------

bool GuiInputCtrl::onWake()
{
   // The fallback profile applies only when none was set, and must be in place before the parent
   // wakes.
   if (!mProfile)
      if (auto* profile = dynamic_cast<GuiControlProfile*>(Sim::findObject("GuiInputCtrlProfile")))
         setControlProfile(profile);
   if (!Parent::onWake())
      return false;
   // Taken only once the parent has woken; onSleep gives both back.
   mouseLock();
   setFirstResponder();
   return true;
}

void GuiInputCtrl::onSleep()
{
   Parent::onSleep();
   mouseUnlock();
   clearFirstResponder();
}

bool GuiInputCtrl::onInputEvent(const InputEvent& event)
{
   const bool keyboard = event.objType == InputObjKey;
   // A modifier key going down is not reported, since it may be the start of a combination such as
   // Ctrl+A. It is reported on its release instead.
   const bool press =
      event.action == InputActionMake &&
      (event.objType == InputObjButton || event.objType == InputObjPov || (keyboard && !isModifierKey(event.objInst)));
   // Every move of a joystick axis is reported, so that axes can be bound too.
   const bool axis = event.action == InputActionMove && event.deviceType == JoystickDeviceType && isAxis(event.objType);
   if (press || axis)
   {
      char device[32];
      if (!ActionMap::getDeviceName(event.deviceType, event.deviceInst, device, sizeof(device)))
         return false;
      const char* action = ActionMap::buildActionString(&event);
      // A null action becomes an empty string, and the callback still runs with it.
      const std::string actionText = action ? action : "";
      Con::executeMethodf(this, 4, "onInputEvent", device, actionText.c_str(), "1");
      return true;
   }
   // The release of a modifier is sent with "0" as the last argument, which tells it from a press
   // or an axis move, sent with "1". It is sent even when another key was pressed in between.
   if (event.action == InputActionBreak && keyboard && isModifierKey(event.objInst))
   {
      char key[64];
      if (!ActionMap::getKeyString(event.objInst, key, sizeof(key)))
         return false;
      Con::executeMethodf(this, 4, "onInputEvent", "keyboard", key, "0");
      return true;
   }
   // Everything else, such as the release of an ordinary key, is left unhandled.
   return false;
}

//--- mouse-event area -------------------------------------------------------------------------------------

GuiMouseEventCtrl::GuiMouseEventCtrl() : mLockMouse(false)
{
}

void GuiMouseEventCtrl::declareFields()
{
   Parent::declareFields();
   addField("lockMouse", TypeBool, Offset(mLockMouse, GuiMouseEventCtrl));

   static const struct
   {
      const char* name;
      S32 bits;
   } Modifiers[] = {
      { "$EventModifier::LSHIFT", ModLeftShift }, { "$EventModifier::RSHIFT", ModRightShift },
      { "$EventModifier::SHIFT", ModShift },      { "$EventModifier::LCTRL", ModLeftCtrl },
      { "$EventModifier::RCTRL", ModRightCtrl },  { "$EventModifier::CTRL", ModCtrl },
      { "$EventModifier::LALT", ModLeftAlt },     { "$EventModifier::RALT", ModRightAlt },
      { "$EventModifier::ALT", ModAlt },
   };
   // Publishes the modifier bits as script variables, so that a callback can test them against the
   // mask it receives.
   for (const auto& modifier : Modifiers)
      Con::setIntVariable(modifier.name, modifier.bits);
}

void GuiMouseEventCtrl::sendMouseEvent(const char* name, const GuiEvent& event)
{
   // Each value travels as decimal text: a double click at x 120, y 45 sends the point as "120 45"
   // and the clicks as "2". The modifier is the whole bit mask in one number.
   char modifier[32], point[32], clicks[32];
   Str::format(modifier, sizeof(modifier), "%d", event.modifier);
   Str::format(point, sizeof(point), "%d %d", event.mousePoint.x, event.mousePoint.y);
   Str::format(clicks, sizeof(clicks), "%d", event.mouseClickCount);
   Con::executeMethodf(this, 4, name, modifier, point, clicks);
}

void GuiMouseEventCtrl::onMouseDown(const GuiEvent& event)
{
   // Locked before the callback, so the script already runs with the mouse held, and the drag and
   // release that follow come here even outside the area.
   if (mLockMouse)
      mouseLock();
   sendMouseEvent("onMouseDown", event);
}

void GuiMouseEventCtrl::onRightMouseDown(const GuiEvent& event)
{
   if (mLockMouse)
      mouseLock();
   sendMouseEvent("onRightMouseDown", event);
}

void GuiMouseEventCtrl::onMouseUp(const GuiEvent& event)
{
   // Unlocked before the callback, so the script runs with the mouse already free.
   if (mLockMouse)
      mouseUnlock();
   sendMouseEvent("onMouseUp", event);
}

void GuiMouseEventCtrl::onRightMouseUp(const GuiEvent& event)
{
   if (mLockMouse)
      mouseUnlock();
   sendMouseEvent("onRightMouseUp", event);
}

void GuiMouseEventCtrl::onMouseMove(const GuiEvent& event)
{
   sendMouseEvent("onMouseMove", event);
}

void GuiMouseEventCtrl::onMouseDragged(const GuiEvent& event)
{
   sendMouseEvent("onMouseDragged", event);
}

void GuiMouseEventCtrl::onMouseEnter(const GuiEvent& event)
{
   sendMouseEvent("onMouseEnter", event);
}

void GuiMouseEventCtrl::onMouseLeave(const GuiEvent& event)
{
   sendMouseEvent("onMouseLeave", event);
}

void GuiMouseEventCtrl::onRightMouseDragged(const GuiEvent& event)
{
   // The event data does not name the button; scripts tell right drags from left ones by the
   // callback's name.
   sendMouseEvent("onRightMouseDragged", event);
}
