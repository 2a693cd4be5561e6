// Input through SDL2: key translation and the keyboard, mouse, joystick and game-controller devices.
#include "platform/platformInput.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/conOutput.h"
#include "platform/event.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxPlatform.h"

// Turns SDL events into the engine's input events and keeps the on/off state of the keyboard,
// mouse and joysticks. LinuxInput::handleEvent sends an SDL event to a key, text, mouse or
// joystick handler, which updates the state shared in the unnamed namespace and posts the result
// through Platform::postEvent. Input::init opens the joysticks and builds the character table,
// which holds zeros until then. Raw mouse and joystick input then needs three things at once: the
// manager enabled, input activated, and the device kind itself active. The three flags here are
// the preferences for those kinds, changed by enableDevice and disableDevice.
bool Input::gKeyboardEnabled = true;
bool Input::gMouseEnabled = true;
bool Input::gJoystickEnabled = true;

namespace
{
   //--- key tables ------------------------------------------------------------------------------

   struct ScancodeKey
   {
      SDL_Scancode scancode;
      U16 keyCode;
   };

   // SDL numbers keys by their USB HID keyboard usage, whatever the layout.
   constexpr ScancodeKey ScancodeTable[] = {
      { SDL_SCANCODE_BACKSPACE, KEY_BACKSPACE }, { SDL_SCANCODE_TAB, KEY_TAB },
      { SDL_SCANCODE_RETURN, KEY_RETURN }, { SDL_SCANCODE_PAUSE, KEY_PAUSE },
      { SDL_SCANCODE_CAPSLOCK, KEY_CAPSLOCK }, { SDL_SCANCODE_ESCAPE, KEY_ESCAPE },
      { SDL_SCANCODE_SPACE, KEY_SPACE }, { SDL_SCANCODE_PAGEDOWN, KEY_PAGE_DOWN },
      { SDL_SCANCODE_PAGEUP, KEY_PAGE_UP }, { SDL_SCANCODE_END, KEY_END },
      { SDL_SCANCODE_HOME, KEY_HOME }, { SDL_SCANCODE_LEFT, KEY_LEFT }, { SDL_SCANCODE_UP, KEY_UP },
      { SDL_SCANCODE_RIGHT, KEY_RIGHT }, { SDL_SCANCODE_DOWN, KEY_DOWN },
      { SDL_SCANCODE_PRINTSCREEN, KEY_PRINT }, { SDL_SCANCODE_SYSREQ, KEY_PRINT },
      { SDL_SCANCODE_INSERT, KEY_INSERT }, { SDL_SCANCODE_DELETE, KEY_DELETE },
      { SDL_SCANCODE_HELP, KEY_HELP },
      { SDL_SCANCODE_0, KEY_0 }, { SDL_SCANCODE_1, KEY_1 }, { SDL_SCANCODE_2, KEY_2 },
      { SDL_SCANCODE_3, KEY_3 }, { SDL_SCANCODE_4, KEY_4 }, { SDL_SCANCODE_5, KEY_5 },
      { SDL_SCANCODE_6, KEY_6 }, { SDL_SCANCODE_7, KEY_7 }, { SDL_SCANCODE_8, KEY_8 },
      { SDL_SCANCODE_9, KEY_9 },
      { SDL_SCANCODE_A, KEY_A }, { SDL_SCANCODE_B, KEY_B }, { SDL_SCANCODE_C, KEY_C },
      { SDL_SCANCODE_D, KEY_D }, { SDL_SCANCODE_E, KEY_E }, { SDL_SCANCODE_F, KEY_F },
      { SDL_SCANCODE_G, KEY_G }, { SDL_SCANCODE_H, KEY_H }, { SDL_SCANCODE_I, KEY_I },
      { SDL_SCANCODE_J, KEY_J }, { SDL_SCANCODE_K, KEY_K }, { SDL_SCANCODE_L, KEY_L },
      { SDL_SCANCODE_M, KEY_M }, { SDL_SCANCODE_N, KEY_N }, { SDL_SCANCODE_O, KEY_O },
      { SDL_SCANCODE_P, KEY_P }, { SDL_SCANCODE_Q, KEY_Q }, { SDL_SCANCODE_R, KEY_R },
      { SDL_SCANCODE_S, KEY_S }, { SDL_SCANCODE_T, KEY_T }, { SDL_SCANCODE_U, KEY_U },
      { SDL_SCANCODE_V, KEY_V }, { SDL_SCANCODE_W, KEY_W }, { SDL_SCANCODE_X, KEY_X },
      { SDL_SCANCODE_Y, KEY_Y }, { SDL_SCANCODE_Z, KEY_Z },
      { SDL_SCANCODE_GRAVE, KEY_TILDE }, { SDL_SCANCODE_MINUS, KEY_MINUS },
      { SDL_SCANCODE_EQUALS, KEY_EQUALS }, { SDL_SCANCODE_LEFTBRACKET, KEY_LBRACKET },
      { SDL_SCANCODE_RIGHTBRACKET, KEY_RBRACKET }, { SDL_SCANCODE_BACKSLASH, KEY_BACKSLASH },
      { SDL_SCANCODE_NONUSHASH, KEY_BACKSLASH }, { SDL_SCANCODE_SEMICOLON, KEY_SEMICOLON },
      { SDL_SCANCODE_APOSTROPHE, KEY_APOSTROPHE }, { SDL_SCANCODE_COMMA, KEY_COMMA },
      { SDL_SCANCODE_PERIOD, KEY_PERIOD }, { SDL_SCANCODE_SLASH, KEY_SLASH },
      { SDL_SCANCODE_KP_0, KEY_NUMPAD0 }, { SDL_SCANCODE_KP_1, KEY_NUMPAD1 },
      { SDL_SCANCODE_KP_2, KEY_NUMPAD2 }, { SDL_SCANCODE_KP_3, KEY_NUMPAD3 },
      { SDL_SCANCODE_KP_4, KEY_NUMPAD4 }, { SDL_SCANCODE_KP_5, KEY_NUMPAD5 },
      { SDL_SCANCODE_KP_6, KEY_NUMPAD6 }, { SDL_SCANCODE_KP_7, KEY_NUMPAD7 },
      { SDL_SCANCODE_KP_8, KEY_NUMPAD8 }, { SDL_SCANCODE_KP_9, KEY_NUMPAD9 },
      { SDL_SCANCODE_KP_MULTIPLY, KEY_MULTIPLY }, { SDL_SCANCODE_KP_PLUS, KEY_ADD },
      { SDL_SCANCODE_KP_COMMA, KEY_SEPARATOR }, { SDL_SCANCODE_KP_MINUS, KEY_SUBTRACT },
      { SDL_SCANCODE_KP_PERIOD, KEY_DECIMAL }, { SDL_SCANCODE_KP_DIVIDE, KEY_DIVIDE },
      { SDL_SCANCODE_KP_ENTER, KEY_NUMPADENTER },
      { SDL_SCANCODE_F1, KEY_F1 }, { SDL_SCANCODE_F2, KEY_F2 }, { SDL_SCANCODE_F3, KEY_F3 },
      { SDL_SCANCODE_F4, KEY_F4 }, { SDL_SCANCODE_F5, KEY_F5 }, { SDL_SCANCODE_F6, KEY_F6 },
      { SDL_SCANCODE_F7, KEY_F7 }, { SDL_SCANCODE_F8, KEY_F8 }, { SDL_SCANCODE_F9, KEY_F9 },
      { SDL_SCANCODE_F10, KEY_F10 }, { SDL_SCANCODE_F11, KEY_F11 }, { SDL_SCANCODE_F12, KEY_F12 },
      { SDL_SCANCODE_F13, KEY_F13 }, { SDL_SCANCODE_F14, KEY_F14 }, { SDL_SCANCODE_F15, KEY_F15 },
      { SDL_SCANCODE_F16, KEY_F16 }, { SDL_SCANCODE_F17, KEY_F17 }, { SDL_SCANCODE_F18, KEY_F18 },
      { SDL_SCANCODE_F19, KEY_F19 }, { SDL_SCANCODE_F20, KEY_F20 }, { SDL_SCANCODE_F21, KEY_F21 },
      { SDL_SCANCODE_F22, KEY_F22 }, { SDL_SCANCODE_F23, KEY_F23 }, { SDL_SCANCODE_F24, KEY_F24 },
      { SDL_SCANCODE_NUMLOCKCLEAR, KEY_NUMLOCK }, { SDL_SCANCODE_SCROLLLOCK, KEY_SCROLLLOCK },
      { SDL_SCANCODE_LCTRL, KEY_LCONTROL }, { SDL_SCANCODE_RCTRL, KEY_RCONTROL },
      { SDL_SCANCODE_LALT, KEY_LALT }, { SDL_SCANCODE_RALT, KEY_RALT },
      { SDL_SCANCODE_LSHIFT, KEY_LSHIFT }, { SDL_SCANCODE_RSHIFT, KEY_RSHIFT },
      { SDL_SCANCODE_LGUI, KEY_LWINDOWS }, { SDL_SCANCODE_RGUI, KEY_RWINDOWS },
      { SDL_SCANCODE_APPLICATION, KEY_MENU }, { SDL_SCANCODE_MENU, KEY_MENU },
      { SDL_SCANCODE_NONUSBACKSLASH, KEY_OEM_102 },
   };

   // Two-way lookup built from ScancodeTable. Both arrays start at zero, so 0 marks a scancode or
   // key code that the table does not list; SDL keeps scancode 0 for an unknown key, so the mark
   // cannot clash with a real one.
   struct KeyTables
   {
      U16 keyOf[SDL_NUM_SCANCODES] = {};
      U32 scancodeOf[KEY_LAST_KEYBOARD + 1] = {};

      KeyTables()
      {
         // The first scancode listed for a key code is its own (print before SysRq).
         for (const ScancodeKey& entry : ScancodeTable)
         {
            keyOf[entry.scancode] = entry.keyCode;
            // The test for zero keeps the first entry, so the order of ScancodeTable matters:
            // KEY_BACKSLASH maps back to SDL_SCANCODE_BACKSLASH and KEY_MENU to
            // SDL_SCANCODE_APPLICATION, though a second scancode leads to each of them.
            if (!scancodeOf[entry.keyCode])
               scancodeOf[entry.keyCode] = U32(entry.scancode);
         }
      }
   };

   // The tables are built on the first call and kept for the rest of the run, so callers may hold
   // on to the reference.
   const KeyTables& keyTables()
   {
      static const KeyTables tables;
      return tables;
   }

   // Key/character table: per key code the plain, shifted and control-alt character.
   enum CharState
   {
      CharPlain    = 0,
      CharShifted  = 1,
      CharCtrlAlt  = 2,
      CharStateCount
   };
   // Key codes below this have no row in use: buildKeyCharTable leaves them zero, keyCharacter
   // answers 0 for them unless its switch names them, and getKeyCode starts its search here.
   constexpr U32 FirstCharKey = 9;
   // Indexed by key code, then CharState. It is written by buildKeyCharTable alone, so it reflects
   // the keyboard layout at the time of the last Input::init.
   U16 gKeyChars[KEY_LAST_KEYBOARD + 1][CharStateCount] = {};

   // SDL reports only the plain character of a key; the shifted one is that of the US layout,
   // which shares its digits and punctuation with most layouts that use Latin letters.
   U16 shiftedCharacter(U16 plain)
   {
      // The two strings run in parallel, 21 characters each, and an edit must keep them aligned:
      // '2' is at index 2 of the first, and index 2 of the second is '@'.
      static const char* const from = "`1234567890-=[]\\;',./";
      static const char* const to   = "~!@#$%^&*()_+{}|:\"<>?";
      if (plain >= 'a' && plain <= 'z')
         return U16(plain - 'a' + 'A');
      // Zero is kept out because strchr would match the string's terminator, and values from 0x80
      // up because the cast to char would cut them down. Such characters come back unchanged, so
      // 0xE9 is its own shifted form.
      if (plain && plain < 0x80)
         if (const char* p = std::strchr(from, char(plain)))
            return U16(U8(to[p - from]));
      return plain;
   }

   // Fills a row per key code. Numpad digits and operators get fixed characters, while the other
   // keys ask SDL what the current layout gives for their scancode. A key without a scancode or
   // without a printable character keeps 0 in its row.
   void buildKeyCharTable()
   {
      std::memset(gKeyChars, 0, sizeof(gKeyChars));
      for (U32 keyCode = FirstCharKey; keyCode <= KEY_LAST_KEYBOARD; keyCode++)
      {
         U16 plain = 0;
         if (keyCode >= KEY_NUMPAD0 && keyCode <= KEY_NUMPAD9)
            plain = U16('0' + keyCode - KEY_NUMPAD0);
         else if (keyCode >= KEY_MULTIPLY && keyCode <= KEY_DIVIDE)
            plain = U16("*+,-./"[keyCode - KEY_MULTIPLY]);
         else if (U32 scancode = keyTables().scancodeOf[keyCode])
         {
            SDL_Keycode key = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
            // Keys that produce a character are numbered by it; the others carry a mask bit.
            if (!(key & SDLK_SCANCODE_MASK) && key >= 0x20 && key != 0x7F && key < 0x10000)
               plain = U16(key);
         }
         gKeyChars[keyCode][CharPlain] = plain;
         gKeyChars[keyCode][CharShifted] = shiftedCharacter(plain);
         gKeyChars[keyCode][CharCtrlAlt] = 0;
      }
   }

   /// The character a key event carries under the modifier and caps-lock state.
   U16 keyCharacter(U16 keyCode, U8 modifiers, bool capsLock)
   {
      // These keys give the same control character whatever modifiers are held, so they are
      // answered before the table, which holds no control characters.
      switch (keyCode)
      {
         case KEY_BACKSPACE: return 8;
         case KEY_TAB: return 9;
         case KEY_RETURN:
         case KEY_NUMPADENTER: return 13;
         case KEY_ESCAPE: return 27;
         default: break;
      }
      if (keyCode < FirstCharKey || keyCode > KEY_LAST_KEYBOARD)
         return 0;
      bool shifted = (modifiers & ModShift) != 0;
      U16 plain = gKeyChars[keyCode][CharPlain];
      // Caps lock inverts shift for the letters a to z and nothing else: with caps lock on, 'a'
      // gives 'A', shift with 'a' gives 'a' again, and '1' stays '1' until shift is held.
      if (capsLock && plain >= 'a' && plain <= 'z')
         shifted = !shifted;
      if (shifted)
         return gKeyChars[keyCode][CharShifted];
      // Without shift, control or alt selects the third column, which buildKeyCharTable fills with
      // 0, so a key such as control with C carries its key code but no character.
      if (modifiers & (ModCtrl | ModAlt))
         return gKeyChars[keyCode][CharCtrlAlt];
      return plain;
   }

   // Returns 0 for a key that is not a modifier, and handleKey uses that zero as its test.
   U8 modifierBit(U16 keyCode)
   {
      switch (keyCode)
      {
         case KEY_LSHIFT: return ModLeftShift;
         case KEY_RSHIFT: return ModRightShift;
         case KEY_LCONTROL: return ModLeftCtrl;
         case KEY_RCONTROL: return ModRightCtrl;
         case KEY_LALT: return ModLeftAlt;
         case KEY_RALT: return ModRightAlt;
         default: return 0;
      }
   }

   //--- keyboard and mouse state ----------------------------------------------------------------

   U8 gModifiers = 0;
   bool gCapsLock = false;
   // Held state by scancode rather than key code, so two physical keys that share a key code, such
   // as backslash and the non-US hash key, are tracked apart.
   bool gKeyDown[SDL_NUM_SCANCODES] = {};
   constexpr U32 MouseButtonCount = 3;
   // Indexed in the engine's order, 0 left, 1 right, 2 middle, which differs from SDL's numbering
   // of left, middle, right.
   bool gButtonDown[MouseButtonCount] = {};
   // Wheel travel not yet posted, in units of 120 to a notch; handleWheel keeps it between -120
   // and 120.
   F32 gWheelSum = 0.0f;
   // The character of the last key press, which SDL reports again as text right after it.
   U16 gPendingKeyChar = 0;

   void post(InputEvent& event)
   {
      Platform::postEvent(event);
   }

   // Keyboard, button, axis and hat reports are all built here. A plain mouse move with a position
   // is the exception: handleMouseMotion posts it as a MouseMoveEvent.
   void postInput(U16 deviceType, U32 deviceInst, U16 objType, U16 objInst, U8 action, F32 value,
                  U8 modifier, U16 ascii = 0)
   {
      InputEvent event;
      event.deviceType = deviceType;
      event.deviceInst = deviceInst;
      event.objType = objType;
      event.objInst = objInst;
      event.action = action;
      event.fValue = value;
      event.modifier = modifier;
      event.ascii = ascii;
      post(event);
   }

   //--- input manager state ---------------------------------------------------------------------

   struct Device
   {
      // SDL's instance ID, which stays with the device while it is connected, unlike the device
      // index that openDevice takes. openDevice fills it in before the device joins the list, so
      // -1 is not found there.
      SDL_JoystickID id = -1;
      SDL_Joystick* joystick = nullptr;
      SDL_GameController* controller = nullptr;
      // The engine's own number for the device, sent as deviceInst and used in its name. The
      // lowest free number is reused after a device is unplugged.
      U32 instance = 0;
      std::string name;
      std::vector<U16> axisTypes; ///< objType of each axis, by SDL's axis index
      std::vector<U16> axisInsts; ///< its number among the axes of that type
      // Last reported direction of each hat on a plain joystick, -1 when centred. It stays empty
      // for controllers, whose pad is tracked in controllerHat.
      std::vector<S32> hatDirections;
      S32 controllerHat = -1;     ///< the direction held on a controller's pad, -1 none
   };

   // State of the input manager. activateDevice sets an entry of kindActive only while
   // managerEnabled and active both hold; wasActive remembers those entries across a deactivate so
   // that activate can restore them.
   struct InputState
   {
      bool managerEnabled = false;
      bool active = false;
      bool wasActive[Input::DeviceKindCount] = { true, true, true };
      bool kindActive[Input::DeviceKindCount] = {};
      bool joystickDetected = false;
      std::vector<Device*> devices;
      // Storage behind the pointer that getJoystickAxes returns.
      std::string axesText;
   };

   InputState& state()
   {
      static InputState s;
      return s;
   }

   // The result is never null: a kind other than keyboard or mouse shares the joystick flag.
   bool* preference(Input::DeviceKind kind)
   {
      switch (kind)
      {
         case Input::KeyboardDevice: return &Input::gKeyboardEnabled;
         case Input::MouseDevice: return &Input::gMouseEnabled;
         default: return &Input::gJoystickEnabled;
      }
   }

   const char* kindName(Input::DeviceKind kind)
   {
      switch (kind)
      {
         case Input::KeyboardDevice: return "keyboard";
         case Input::MouseDevice: return "mouse";
         default: return "joystick";
      }
   }

   Device* findDevice(SDL_JoystickID id)
   {
      for (Device* device : state().devices)
         if (device->id == id)
            return device;
      return nullptr;
   }

   // Finds the lowest number not in use: with devices 0 and 2 open it returns 1. The search ends
   // because the list is finite.
   U32 nextJoystickInstance()
   {
      for (U32 instance = 0;; instance++)
      {
         bool taken = false;
         for (Device* device : state().devices)
            taken |= device->instance == instance;
         if (!taken)
            return instance;
      }
   }

   // Opens the device at an SDL device index, lays out its axes and adds it to the list. Device
   // indices shift as devices come and go, so the stable instance ID is used from here on.
   void openDevice(int index)
   {
      SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
      // SDL also queues an added event for joysticks already present when its subsystem starts, so
      // a device opened by Input::enable can come here again. The ID lookup stops a second entry
      // for it.
      if (id < 0 || findDevice(id))
         return;

      Device* device = new Device();
      device->instance = nextJoystickInstance();
      char name[32];
      std::snprintf(name, sizeof(name), "joystick%u", device->instance);
      device->name = name;

      // A device with a controller mapping is opened through the controller interface, so its axes
      // and buttons arrive in one common order. The types array follows SDL's axis order: left
      // stick, right stick, left trigger, right trigger.
      if (SDL_IsGameController(index))
      {
         device->controller = SDL_GameControllerOpen(index);
         device->joystick = device->controller ? SDL_GameControllerGetJoystick(device->controller) : nullptr;
         // The pad's axes as a gamepad presents them: sticks, then triggers.
         static const U16 types[SDL_CONTROLLER_AXIS_MAX] = {
            InputObjXAxis, InputObjYAxis, InputObjRXAxis, InputObjRYAxis, InputObjZAxis, InputObjRZAxis,
         };
         device->axisTypes.assign(types, types + SDL_CONTROLLER_AXIS_MAX);
         device->axisInsts.assign(SDL_CONTROLLER_AXIS_MAX, 0);
      }
      else
      {
         device->joystick = SDL_JoystickOpen(index);
         int axes = device->joystick ? SDL_JoystickNumAxes(device->joystick) : 0;
         static const U16 types[6] = {
            InputObjXAxis, InputObjYAxis, InputObjZAxis, InputObjRXAxis, InputObjRYAxis, InputObjRZAxis,
         };
         for (int axis = 0; axis < axes; axis++)
         {
            // The first six axes get a type each and the rest become numbered sliders: on a stick
            // with eight axes, axis 6 is slider 0 and axis 7 is slider 1.
            device->axisTypes.push_back(axis < 6 ? types[axis] : U16(InputObjSlider));
            device->axisInsts.push_back(axis < 6 ? 0 : U16(axis - 6));
         }
         int hats = device->joystick ? SDL_JoystickNumHats(device->joystick) : 0;
         device->hatDirections.assign(hats > 0 ? hats : 0, -1);
      }

      // On failure the device has not joined the list yet, so deleting it here leaves nothing
      // pointing to it. Its instance number is free again too, since numbers count as taken only
      // through the list.
      if (!device->joystick)
      {
         Con::printf("  CreateDevice failed for the %s input device!", name);
         delete device;
         return;
      }
      device->id = SDL_JoystickInstanceID(device->joystick);
      state().devices.push_back(device);
      state().joystickDetected = true;
      Con::printf("   %s input device created.", name);
      if (state().kindActive[Input::JoystickDevice])
         Con::printf("%s input device acquired.", name);
   }

   // Closes the SDL handle and frees the device but leaves the list alone, so the caller must drop
   // the pointer from devices. Closing a controller also releases its joystick, hence the else.
   void closeDevice(Device* device)
   {
      if (device->controller)
         SDL_GameControllerClose(device->controller);
      else if (device->joystick)
         SDL_JoystickClose(device->joystick);
      delete device;
   }

   void closeAllDevices()
   {
      for (Device* device : state().devices)
         closeDevice(device);
      state().devices.clear();
   }

   //--- joystick values -------------------------------------------------------------------------

   // Maps a range onto -1..1: (2 v - max - min) / (max - min).
   F32 normalizeAxis(S32 value, S32 min, S32 max)
   {
      return F32(2.0 * F64(value) - F64(max) - F64(min)) / F32(F64(max) - F64(min));
   }

   void reportAxis(const Device& device, U32 axis, S32 value, S32 min, S32 max)
   {
      // Drops an axis index beyond those laid out in openDevice, which would otherwise read past
      // both vectors.
      if (axis >= device.axisTypes.size())
         return;
      postInput(JoystickDeviceType, device.instance, device.axisTypes[axis], device.axisInsts[axis],
                InputActionMove, normalizeAxis(value, min, max), gModifiers);
   }

   // Direction must be 0 to 3; changeHat filters out -1 before calling. Hat 0 has its own codes
   // and each further hat shares the second set.
   U16 hatCode(U32 hat, S32 direction)
   {
      static const U16 first[4] = { KEY_POV_UP, KEY_POV_RIGHT, KEY_POV_DOWN, KEY_POV_LEFT };
      static const U16 other[4] = { KEY_POV2_UP, KEY_POV2_RIGHT, KEY_POV2_DOWN, KEY_POV2_LEFT };
      return hat == 0 ? first[direction] : other[direction];
   }

   // A hat in hundredths of degrees clockwise from up (0xFFFF centred) becomes one of four
   // directions: 0 up, 1 right, 2 down, 3 left; diagonals go to the next one clockwise.
   S32 hatDirection(U32 centiDegrees)
   {
      if ((centiDegrees & 0xFFFF) == 0xFFFF)
         return -1;
      // Integer division does the rounding. Right, 9000: 40500 / 9000 is 4, plus 1 is 5, modulo 4
      // is 1. Up-right, 4500: 36000 / 9000 is also 4, so 1 again. Up-left, 31500: 63000 / 9000 is
      // 7, plus 1 is 8, modulo 4 is 0, which is up.
      return S32(((centiDegrees + 31500) / 9000 + 1) % 4);
   }

   U32 sdlHatToCentiDegrees(U8 hat)
   {
      switch (hat)
      {
         case SDL_HAT_UP: return 0;
         case SDL_HAT_RIGHTUP: return 4500;
         case SDL_HAT_RIGHT: return 9000;
         case SDL_HAT_RIGHTDOWN: return 13500;
         case SDL_HAT_DOWN: return 18000;
         case SDL_HAT_LEFTDOWN: return 22500;
         case SDL_HAT_LEFT: return 27000;
         case SDL_HAT_LEFTUP: return 31500;
         default: return 0xFFFF;
      }
   }

   // Posts a direction change as key-like events, releasing the old direction before pressing the
   // new one so that two are not held at once. Either side may be -1 for centred, and equal values
   // post nothing. Storing the new direction is left to the caller.
   void changeHat(const Device& device, U32 hat, S32 from, S32 to)
   {
      if (from == to)
         return;
      if (from >= 0)
         postInput(JoystickDeviceType, device.instance, InputObjPov, hatCode(hat, from), InputActionBreak,
                   0.0f, gModifiers);
      if (to >= 0)
         postInput(JoystickDeviceType, device.instance, InputObjPov, hatCode(hat, to), InputActionMake,
                   1.0f, gModifiers);
   }

   void reportButton(const Device& device, U32 button, bool pressed)
   {
      // Button numbers from 255 up share the last code, which keeps the result within 256 codes of
      // KEY_BUTTON0.
      U32 code = KEY_BUTTON0 + (button < 256 ? button : 255);
      postInput(JoystickDeviceType, device.instance, InputObjButton, U16(code),
                pressed ? InputActionMake : InputActionBreak, pressed ? 1.0f : 0.0f, gModifiers);
   }

   // Uses the same numbering as hatDirection, so changeHat serves both; -1 means an ordinary
   // button.
   S32 controllerPadDirection(U8 button)
   {
      switch (button)
      {
         case SDL_CONTROLLER_BUTTON_DPAD_UP: return 0;
         case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return 1;
         case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return 2;
         case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return 3;
         default: return -1;
      }
   }

   bool joysticksActive()
   {
      return state().managerEnabled && state().active && state().kindActive[Input::JoystickDevice];
   }

   // Handles plugging and unplugging first, whether or not joystick input is active, so the device
   // list stays right while input is off. Axis, button and hat reports pass only when joysticks
   // are active.
   void handleJoystickEvent(const SDL_Event& event)
   {
      switch (event.type)
      {
         case SDL_JOYDEVICEADDED:
            // For an added device, which is a device index, as openDevice expects; for a removed
            // one it is the instance ID, so that case compares it with Device::id.
            if (state().managerEnabled)
               openDevice(event.jdevice.which);
            return;
         case SDL_JOYDEVICEREMOVED:
            for (size_t i = 0; i < state().devices.size(); i++)
               if (state().devices[i]->id == event.jdevice.which)
               {
                  // The device is freed before its pointer is erased, and the loop then stops,
                  // since erasing has shifted the entries after it.
                  closeDevice(state().devices[i]);
                  state().devices.erase(state().devices.begin() + S32(i));
                  break;
               }
            return;
         default:
            break;
      }

      if (!joysticksActive())
         return;

      switch (event.type)
      {
         case SDL_JOYAXISMOTION:
            // SDL reports a controller's movements both as joystick and as controller events. The
            // joystick cases skip devices opened as controllers and the controller cases take just
            // those, so nothing is posted twice.
            if (Device* device = findDevice(event.jaxis.which); device && !device->controller)
               reportAxis(*device, event.jaxis.axis, event.jaxis.value, -32768, 32767);
            break;
         case SDL_JOYBUTTONDOWN:
         case SDL_JOYBUTTONUP:
            if (Device* device = findDevice(event.jbutton.which); device && !device->controller)
               reportButton(*device, event.jbutton.button, event.type == SDL_JOYBUTTONDOWN);
            break;
         case SDL_JOYHATMOTION:
            if (Device* device = findDevice(event.jhat.which); device && !device->controller)
            {
               U32 hat = event.jhat.hat;
               if (hat >= device->hatDirections.size())
                  break;
               S32 to = hatDirection(sdlHatToCentiDegrees(event.jhat.value));
               changeHat(*device, hat, device->hatDirections[hat], to);
               device->hatDirections[hat] = to;
            }
            break;
         case SDL_CONTROLLERAXISMOTION:
            if (Device* device = findDevice(event.caxis.which); device && device->controller)
            {
               // SDL triggers run from 0 to 32767 rather than from a negative minimum, so a
               // released trigger reports -1 and a fully pressed one 1.
               bool trigger = event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ||
                              event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
               reportAxis(*device, event.caxis.axis, event.caxis.value, trigger ? 0 : -32768, 32767);
            }
            break;
         case SDL_CONTROLLERBUTTONDOWN:
         case SDL_CONTROLLERBUTTONUP:
            if (Device* device = findDevice(event.cbutton.which); device && device->controller)
            {
               bool pressed = event.type == SDL_CONTROLLERBUTTONDOWN;
               S32 direction = controllerPadDirection(event.cbutton.button);
               if (direction < 0)
                  reportButton(*device, event.cbutton.button, pressed);
               else if (pressed)
               {
                  // The latest pad press wins. Hold up, then press right: up is released and right
                  // pressed. Letting go of up then changes nothing, because the stored direction
                  // is 1, and letting go of right centres the pad.
                  changeHat(*device, 0, device->controllerHat, direction);
                  device->controllerHat = direction;
               }
               else if (device->controllerHat == direction)
               {
                  changeHat(*device, 0, direction, -1);
                  device->controllerHat = -1;
               }
            }
            break;
         default:
            break;
      }
   }

   //--- keyboard and mouse events ---------------------------------------------------------------

   void handleKey(const SDL_KeyboardEvent& key)
   {
      bool down = key.type == SDL_KEYDOWN;
      U32 scancode = U32(key.keysym.scancode);
      if (scancode >= SDL_NUM_SCANCODES)
         return;
      U16 keyCode = keyTables().keyOf[scancode];

      U8 bit = modifierBit(keyCode);
      if (bit)
         gModifiers = down ? U8(gModifiers | bit) : U8(gModifiers & ~bit);
      bool wasDown = gKeyDown[scancode];
      // Caps lock flips on the first press alone; without the wasDown test, key repeat would
      // toggle it over and over while the key is held.
      if (keyCode == KEY_CAPSLOCK && down && !wasDown)
         gCapsLock = !gCapsLock;
      gKeyDown[scancode] = down;

      U16 ascii = bit ? gKeyChars[keyCode][CharPlain] : keyCharacter(keyCode, gModifiers, gCapsLock);
      // Stored on every press, even as 0, so that handleText can tell the text for this key from
      // text it still has to post. This comes before the early return so that a key without a code
      // does not leave an older character behind.
      if (down)
         gPendingKeyChar = ascii;
      if (keyCode == KEY_NULL && ascii == 0)
         return;

      // Either sign of repetition is enough: after resetKeyboardState clears the held flags, a key
      // still held down is known as a repeat by SDL's own flag.
      U8 action = !down ? InputActionBreak : (wasDown || key.repeat ? InputActionRepeat : InputActionMake);
      postInput(KeyboardDeviceType, 0, InputObjKey, keyCode, action, down ? 1.0f : 0.0f,
                bit ? 0 : gModifiers, ascii);
   }

   // Composed text (input methods, dead keys, layouts whose characters the key table cannot
   // know) arrives as UTF-8; what a key press already carried is not posted twice.
   void handleText(const char* text)
   {
      const U8* p = reinterpret_cast<const U8*>(text);
      while (*p)
      {
         U32 c = *p++;
         // The lead byte tells how many bytes follow, and the mask keeps its payload bits. For the
         // bytes C3 A9 one byte follows: C3 gives 3, and 3 shifted left by 6 plus 0x29 is 0xE9.
         U32 extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
         c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
         // The loop stops at a byte that is not a continuation. The terminating zero is not one,
         // so a sequence cut short does not read past the end of the text.
         for (U32 i = 0; i < extra && (*p & 0xC0) == 0x80; i++)
            c = (c << 6) | (*p++ & 0x3F);
         // Only the Basic Multilingual Plane is carried.
         if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF))
            continue;
         // Skips the character that handleKey has already posted with the key press. The pending
         // value is cleared at once, so a second copy in the same text is posted as new input.
         if (gPendingKeyChar && c == gPendingKeyChar)
         {
            gPendingKeyChar = 0;
            continue;
         }
         U16 keyCode = c == 8 ? KEY_BACKSPACE : KEY_NULL;
         // Text has no key release of its own, so a press and a release are posted together;
         // otherwise the character would look like a key held down.
         postInput(KeyboardDeviceType, 0, InputObjKey, keyCode, InputActionMake, 1.0f, gModifiers, U16(c));
         postInput(KeyboardDeviceType, 0, InputObjKey, keyCode, InputActionBreak, 0.0f, gModifiers, U16(c));
      }
      // Cleared even if nothing matched, so a character from an old key press cannot swallow later
      // text.
      gPendingKeyChar = 0;
   }

   bool rawMouseActive()
   {
      return state().active && state().kindActive[Input::MouseDevice];
   }

   // Posts relative movement per axis while the raw mouse is active or the cursor is locked in the
   // active window, and a position otherwise. While the cursor is locked and the window inactive,
   // movement is dropped.
   void handleMouseMotion(const SDL_MouseMotionEvent& motion)
   {
      if (rawMouseActive() || (Platform::isMouseLocked() && Platform::isWindowActive()))
      {
         if (motion.xrel)
            postInput(MouseDeviceType, 0, InputObjXAxis, 0, InputActionMove, F32(motion.xrel), gModifiers);
         if (motion.yrel)
            postInput(MouseDeviceType, 0, InputObjYAxis, 0, InputActionMove, F32(motion.yrel), gModifiers);
         return;
      }
      if (Platform::isMouseLocked())
         return;
      MouseMoveEvent event;
      event.xPos = motion.x;
      event.yPos = motion.y;
      event.modifier = gModifiers;
      Platform::postEvent(event);
   }

   void handleMouseButton(const SDL_MouseButtonEvent& button)
   {
      U32 index;
      switch (button.button)
      {
         case SDL_BUTTON_LEFT: index = 0; break;
         case SDL_BUTTON_RIGHT: index = 1; break;
         case SDL_BUTTON_MIDDLE: index = 2; break;
         default: return;
      }
      bool pressed = button.type == SDL_MOUSEBUTTONDOWN;
      gButtonDown[index] = pressed;
      postInput(MouseDeviceType, 0, InputObjButton, U16(KEY_BUTTON0 + index),
                pressed ? InputActionMake : InputActionBreak, pressed ? 1.0f : 0.0f, gModifiers);
   }

   // One notch is 120, as wheels have always counted; fine-grained wheels add up to notches.
   void handleWheel(const SDL_MouseWheelEvent& wheel)
   {
      F32 notches = wheel.preciseY;
      // The precise value is preferred, and the whole-number one steps in when it is zero.
      if (notches == 0.0f)
         notches = F32(wheel.y);
      // SDL marks wheels whose direction is reversed; negating brings them back to the usual sign.
      if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
         notches = -notches;
      gWheelSum += notches * 120.0f;
      if (gWheelSum >= 120.0f || gWheelSum <= -120.0f)
      {
         postInput(MouseDeviceType, 0, InputObjZAxis, 0, InputActionMove, gWheelSum, gModifiers);
         gWheelSum = 0.0f;
      }
   }
}

//------------------------------------------------------------------------------
// The Linux layer's entry points

void LinuxInput::handleEvent(const SDL_Event& event)
{
   switch (event.type)
   {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
         handleKey(event.key);
         break;
      case SDL_TEXTINPUT:
         handleText(event.text.text);
         break;
      case SDL_MOUSEMOTION:
         handleMouseMotion(event.motion);
         break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
         handleMouseButton(event.button);
         break;
      case SDL_MOUSEWHEEL:
         handleWheel(event.wheel);
         break;
      default:
         handleJoystickEvent(event);
         break;
   }
}

// Posts a release for each mouse button still marked as held and clears its mark, so a second call
// posts nothing more. It does nothing while the raw mouse is active.
void LinuxInput::releaseHeldButtons()
{
   if (rawMouseActive())
      return;
   for (U32 i = 0; i < MouseButtonCount; i++)
      if (gButtonDown[i])
      {
         gButtonDown[i] = false;
         postInput(MouseDeviceType, 0, InputObjButton, U16(KEY_BUTTON0 + i), InputActionBreak, 0.0f,
                   gModifiers);
      }
}

// Forgets held keys and buttons without posting releases, so a caller that wants button releases
// must call releaseHeldButtons first, which depends on the same flags. The modifier bits are left
// as they are.
void LinuxInput::resetKeyboardState()
{
   std::memset(gKeyDown, 0, sizeof(gKeyDown));
   std::memset(gButtonDown, 0, sizeof(gButtonDown));
   // handleKey merely toggles its own copy of caps lock, which goes stale if the key is pressed
   // while another window has the focus; here it is read afresh from SDL.
   gCapsLock = LinuxWindow::isVideoReady() && (SDL_GetModState() & KMOD_CAPS) != 0;
   gPendingKeyChar = 0;
}

void Platform::setModifierKeys(U8 modifiers)
{
   gModifiers = modifiers;
}

U8 Platform::getModifierKeys()
{
   return gModifiers;
}

//------------------------------------------------------------------------------
// Input

U16 Input::keyCodeFromScancode(U32 scancode)
{
   return scancode < SDL_NUM_SCANCODES ? keyTables().keyOf[scancode] : U16(KEY_NULL);
}

// Returns 0 for a key code that is out of range or has no scancode.
U32 Input::scancodeFromKeyCode(U16 keyCode)
{
   return keyCode <= KEY_LAST_KEYBOARD ? keyTables().scancodeOf[keyCode] : 0;
}

// Finds a key that produces the character, trying the plain column for every key before the
// shifted one. Within a column the lowest key code wins. On a layout whose 1 key gives '1', '!' is
// missing from the plain column and is found as shifted KEY_1.
U16 Input::getKeyCode(U16 ascii)
{
   // Empty table entries are 0 as well, so without this test a zero would match the first key that
   // has no character.
   if (!ascii)
      return KEY_NULL;
   for (U32 s = 0; s < CharStateCount; s++)
   {
      // Plain first, then shifted, then control-alt.
      U32 charState = s == 0 ? CharPlain : s == 1 ? CharShifted : CharCtrlAlt;
      for (U32 keyCode = FirstCharKey; keyCode <= KEY_LAST_KEYBOARD; keyCode++)
         if (gKeyChars[keyCode][charState] == ascii)
            return U16(keyCode);
   }
   return KEY_NULL;
}

U16 Input::getAscii(U16 keyCode, U32 charState)
{
   if (keyCode > KEY_LAST_KEYBOARD || charState >= CharStateCount)
      return 0;
   return gKeyChars[keyCode][charState];
}

// May be called again: destroy closes what an earlier call opened. Setting wasActive to true lets
// the first activate turn on each kind whose preference allows it.
void Input::init()
{
   Con::printf("Input Init:");
   destroy();
   state().active = false;
   for (bool& was : state().wasActive)
      was = true;

   // Joysticks are read whichever window has the focus, like exclusive background devices.
   SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
   enable();
   if (isEnabled())
      Con::printf("   DirectInput enabled.");
   else
      Con::printf("   DirectInput not enabled.");
   buildKeyCharTable();
   Con::printf("%s", "");
}

void Input::destroy()
{
   disable();
}

// Does nothing if already enabled, which keeps SDL's counted subsystem start in step with the one
// quit in disable. If SDL fails to start, the manager stays off and no joystick is opened.
void Input::enable()
{
   InputState& s = state();
   if (s.managerEnabled)
      return;
   if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0)
      return;
   s.managerEnabled = true;
   // Reset before the loop because openDevice sets it for each device it opens.
   s.joystickDetected = false;
   for (int i = 0; i < SDL_NumJoysticks(); i++)
      openDevice(i);
}

void Input::disable()
{
   InputState& s = state();
   if (!s.managerEnabled)
      return;
   for (U32 kind = 0; kind < DeviceKindCount; kind++)
      s.kindActive[kind] = false;
   // The devices must be closed while the SDL subsystem still runs, since their handles do not
   // outlive it.
   closeAllDevices();
   SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
   s.managerEnabled = false;
}

bool Input::isEnabled()
{
   return state().managerEnabled;
}

bool Input::isActive()
{
   return state().active;
}

// Turns on the kinds that are both preferred and were active before the last deactivate. The
// modifiers are cleared ahead of the checks, so that happens even if nothing is activated.
void Input::activate()
{
   InputState& s = state();
   gModifiers = 0;
   bool (*directInputWanted)() = Platform::getConsoleHooks().directInputWanted;
   // A hook that is not set counts as not wanted.
   bool wanted = directInputWanted && directInputWanted();
   if (!wanted || !s.managerEnabled || s.active)
      return;

   Con::printf("Activating DirectInput...");
   // Must be set before the calls below, because activateDevice refuses while input is inactive.
   s.active = true;
   if (gKeyboardEnabled && s.wasActive[KeyboardDevice])
      activateDevice(KeyboardDevice);
   // The raw mouse only in full screen: a window shares the cursor with the desktop.
   if (!LinuxWindow::isFullScreen())
      deactivateDevice(MouseDevice);
   else if (gMouseEnabled && s.wasActive[MouseDevice])
      activateDevice(MouseDevice);
   if (gJoystickEnabled && s.wasActive[JoystickDevice])
      activateDevice(JoystickDevice);
}

void Input::deactivate()
{
   InputState& s = state();
   if (!s.managerEnabled || !s.active)
      return;
   for (U32 kind = 0; kind < DeviceKindCount; kind++)
   {
      // Remembered before deactivateDevice clears the flag; the other way round, activate would
      // find nothing to restore.
      s.wasActive[kind] = s.kindActive[kind];
      deactivateDevice(DeviceKind(kind));
   }
   s.active = false;
   Con::printf("DirectInput deactivated.");
}

void Input::process()
{
   // SDL delivers device input through the window's event queue, which Platform::process has
   // already drained this pass.
}

// Coordinates are relative to the window; without a window the call has no effect.
void Input::setCursorPos(S32 x, S32 y)
{
   if (SDL_Window* window = static_cast<SDL_Window*>(Platform::getWindowHandle()))
      SDL_WarpMouseInWindow(window, x, y);
}

// Returns true if the kind is active afterwards, including when it already was. The flag gates raw
// mouse and joystick events; handleKey does not look at it, so keys are posted either way.
bool Input::activateDevice(DeviceKind kind)
{
   InputState& s = state();
   if (!s.managerEnabled || !s.active || !*preference(kind))
      return false;
   if (s.kindActive[kind])
      return true;
   s.kindActive[kind] = true;
   if (kind == KeyboardDevice)
      Con::printf("keyboard0 input device acquired.");
   else if (kind == MouseDevice)
   {
      SDL_SetRelativeMouseMode(SDL_TRUE);
      Con::printf("mouse0 input device acquired.");
   }
   else
      for (Device* device : s.devices)
         Con::printf("%s input device acquired.", device->name.c_str());
   return true;
}

void Input::deactivateDevice(DeviceKind kind)
{
   InputState& s = state();
   if (!s.kindActive[kind])
      return;
   s.kindActive[kind] = false;
   // Relative mode stays on while the cursor is locked, because handleMouseMotion still works from
   // relative movement then.
   if (kind == MouseDevice && !Platform::isMouseLocked())
      SDL_SetRelativeMouseMode(SDL_FALSE);
   if (kind == JoystickDevice)
      for (Device* device : s.devices)
         Con::printf("%s input device unacquired.", device->name.c_str());
   else
      Con::printf("%s0 input device unacquired.", kindName(kind));
}

bool Input::isDeviceActive(DeviceKind kind)
{
   return state().kindActive[kind];
}

// Sets the preference and, if input is active, turns the kind on at once. While input is inactive
// it succeeds with the preference alone, and the device waits for activate.
bool Input::enableDevice(DeviceKind kind)
{
   InputState& s = state();
   bool* pref = preference(kind);
   if (*pref && s.kindActive[kind])
      return true;
   *pref = true;
   // The preference has to be true before this call, because activateDevice checks it; a refusal
   // then sets it back to false.
   if (s.active)
      *pref = activateDevice(kind);
   if (*pref)
      Con::printf("DirectInput %s enabled.", kindName(kind));
   else
      Con::warnf("DirectInput %s failed to enable!", kindName(kind));
   return *pref;
}

void Input::disableDevice(DeviceKind kind)
{
   bool* pref = preference(kind);
   if (!*pref)
      return;
   deactivateDevice(kind);
   *pref = false;
   Con::printf("DirectInput %s disabled.", kindName(kind));
}

// True once a joystick has been opened since the last enable. Unplugging it does not clear the
// flag.
bool Input::isJoystickDetected()
{
   return state().joystickDetected;
}

// Returns the axis count followed by a tab and a letter for each axis, for example "6 X Y R U Z V"
// with tabs for a controller. An unknown instance gives an empty string. The pointer leads into
// shared storage, so copy the text before the next call overwrites it.
const char* Input::getJoystickAxes(U32 instance)
{
   std::string& text = state().axesText;
   text.clear();
   for (Device* device : state().devices)
   {
      if (device->instance != instance)
         continue;
      text = std::to_string(device->axisTypes.size());
      for (U16 type : device->axisTypes)
      {
         text += '\t';
         switch (type)
         {
            case InputObjXAxis: text += 'X'; break;
            case InputObjYAxis: text += 'Y'; break;
            case InputObjZAxis: text += 'Z'; break;
            case InputObjRXAxis: text += 'R'; break;
            case InputObjRYAxis: text += 'U'; break;
            case InputObjRZAxis: text += 'V'; break;
            default: text += 'S'; break;
         }
      }
      break;
   }
   return text.c_str();
}

void Input::echoInputState()
{
   InputState& s = state();
   if (!s.managerEnabled)
   {
      Con::printf("DirectInput is not enabled.");
      return;
   }
   Con::printf("DirectInput is enabled %s.", s.active ? "and active" : "but inactive");
   Con::printf("- Keyboard is %sabled and %sactive.", gKeyboardEnabled ? "en" : "dis",
               s.kindActive[KeyboardDevice] ? "" : "in");
   Con::printf("- Mouse is %sabled and %sactive.", gMouseEnabled ? "en" : "dis",
               s.kindActive[MouseDevice] ? "" : "in");
   Con::printf("- Joystick is %sabled and %sactive.", gJoystickEnabled ? "en" : "dis",
               s.kindActive[JoystickDevice] ? "" : "in");
}
