// Input set-up: the device manager (joysticks, game controllers, the raw mouse) and the key tables.
#pragma once

#include "platform/event.h"

namespace Input
{
   /// Prints "Input Init:", starts the device manager (enumerating the attached joysticks and
   /// game controllers) and builds the key/character table. Called by Platform::init.
   void init();
   void destroy();

   /// The window gained the focus: devices whose preference is set and that were active before
   /// the last deactivation become active (only when "$enableDirectInput" is true, which the
   /// console answers through its platform hooks).
   void activate();
   /// The window lost the focus: remembers and deactivates the devices.
   void deactivate();
   bool isActive();
   /// A device manager exists and is enabled.
   bool isEnabled();
   void enable();
   void disable();
   /// Reads the devices once per pass (called by Platform::process).
   void process();

   /// Moves the cursor to a point of the window's client area.
   void setCursorPos(S32 x, S32 y);

   /// The key code whose plain, then shifted, then control-alt character is `ascii`; 0 if none.
   U16 getKeyCode(U16 ascii);
   /// The character of a key code: state 0 plain, 1 shifted, 2 control-alt; 0 when none.
   U16 getAscii(U16 keyCode, U32 state);

   /// The key code of a keyboard scancode (a USB HID keyboard usage, as SDL numbers them);
   /// KEY_NULL when the key has none.
   U16 keyCodeFromScancode(U32 scancode);
   /// The reverse; 0 when no scancode gives the key code.
   U32 scancodeFromKeyCode(U16 keyCode);

   //--- the device kinds (script functions) -------------------------------------------------

   enum DeviceKind
   {
      KeyboardDevice = 0,
      MouseDevice    = 1,
      JoystickDevice = 2,
      DeviceKindCount
   };

   /// "pref::Input::KeyboardEnabled", "pref::Input::MouseEnabled", "pref::Input::JoystickEnabled";
   /// the console binds them.
   extern bool gKeyboardEnabled;
   extern bool gMouseEnabled;
   extern bool gJoystickEnabled;

   /// Activation of one kind (needs the manager enabled, input active and the kind's
   /// preference); the result is the kind's active flag.
   bool activateDevice(DeviceKind kind);
   void deactivateDevice(DeviceKind kind);
   bool isDeviceActive(DeviceKind kind);
   /// "enableMouse" / "enableJoystick" (and the keyboard's pair): sets the preference, activates
   /// when input is active, reports, returns the preference.
   bool enableDevice(DeviceKind kind);
   void disableDevice(DeviceKind kind);

   /// Whether a joystick or game controller was found.
   bool isJoystickDetected();
   /// The axis count of joystick `instance`, then a tab and one letter per axis (X Y Z R U V S);
   /// "" when there is no such joystick. Valid until the next call.
   const char* getJoystickAxes(U32 instance);
   /// Prints the state of input and of each kind ("echoInputState").
   void echoInputState();
}
