// Key translation, and SDL events (pushed, or from virtual joysticks) arriving as the game's input events.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/conOutput.h"
#include "platform/gameInterface.h"
#include "platform/platformInput.h"
#include "platform/platformWindow.h"

namespace
{
   // A copy of one event as it arrived. The type tells which member holds data: input or move, or
   // neither for a quit event. The unused ones stay at their defaults.
   struct Seen
   {
      U16 type;
      InputEvent input;
      MouseMoveEvent move;
   };

   // Keeps the kinds of event that these tests compare in one list, so the order between input,
   // mouse moves and quit is kept as well.
   class InputGame : public GameInterface
   {
   public:
      std::vector<Seen> seen;
      void processInputEvent(InputEvent* e) override { seen.push_back({ InputEventType, *e, {} }); }
      void processMouseMoveEvent(MouseMoveEvent* e) override { seen.push_back({ MouseMoveEventType, {}, *e }); }
      void processQuitEvent() override { seen.push_back({ QuitEventType, {}, {} }); }
   };

   // A named function because the console hook is a plain function pointer.
   bool wantDirectInput() { return true; }

   /// The console's answer to "$enableDirectInput", through the platform's console hooks.
   void setDirectInputWanted(bool (*wanted)())
   {
      // Reads the whole set of hooks, changes one and puts the set back, so that the other hooks
      // stay as they were. Null takes the answer away again.
      Platform::ConsoleHooks hooks = Platform::getConsoleHooks();
      hooks.directInputWanted = wanted;
      Platform::setConsoleHooks(hooks);
   }

   /// The platform started headless on SDL's dummy video driver, with a game collecting events.
   class InputTest : public ::testing::Test
   {
   protected:
      static void SetUpTestSuite()
      {
         // Has to be in the environment before Platform::init starts SDL's video; the 1 replaces a
         // value set by the user, so the tests need no display.
         setenv("SDL_VIDEODRIVER", "dummy", 1);
         Platform::init();
         // Without the sink the platform's events would not reach the game's queue.
         installGameEventSink();
      }
      static void TearDownTestSuite()
      {
         // Undoes the setup in reverse: the hook and the sink go before the platform is shut down,
         // and the driver setting goes last, once SDL no longer needs it.
         setDirectInputWanted(nullptr);
         removeGameEventSink();
         Platform::shutdown();
         unsetenv("SDL_VIDEODRIVER");
      }

      void SetUp() override
      {
         // The platform lives as long as the whole suite, so modifiers, mouse lock and queued
         // events can outlast a test. The state is reset first, then drained, and what the
         // draining brought in is thrown away.
         Platform::setModifierKeys(0);
         Platform::setMouseLock(false);
         drain();
         game.seen.clear();
      }
      void TearDown() override
      {
         // Some tests activate input and one of them deactivates it itself, so the state is asked
         // for first.
         if (Input::isActive())
            Input::deactivate();
         setDirectInputWanted(nullptr);
         Platform::setMouseLock(false);
      }

      /// One platform pass, then the game's dispatch; returns what arrived.
      std::vector<Seen> pass()
      {
         // Clearing first limits the result to this pass. The list is returned as a copy, so the
         // next call doesn't change what the caller holds.
         game.seen.clear();
         Platform::process();
         game.processEvents();
         return game.seen;
      }
      // Runs both stages like pass(), so that leftovers in SDL's queue as well as in the game's
      // are used up.
      void drain()
      {
         Platform::process();
         game.processEvents();
      }

      // Queues a key event as SDL would report it; nothing is translated until the next pass().
      // The event is zeroed first because fields not set here would otherwise hold random values.
      // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a
      // negative number on failure.
      void pushKey(SDL_Scancode scancode, bool down, bool repeat = false)
      {
         SDL_Event e;
         std::memset(&e, 0, sizeof(e));
         e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
         e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
         e.key.repeat = repeat;
         e.key.keysym.scancode = scancode;
         ASSERT_EQ(SDL_PushEvent(&e), 1);
      }
      void pushText(const char* text)
      {
         SDL_Event e;
         std::memset(&e, 0, sizeof(e));
         e.type = SDL_TEXTINPUT;
         // Copies at most one byte less than the field holds. The event was zeroed, so the text
         // stays terminated even when it is cut.
         std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
         ASSERT_EQ(SDL_PushEvent(&e), 1);
      }
      // Takes the absolute position and the relative movement separately, because the platform
      // uses one or the other depending on the mouse lock.
      void pushMotion(S32 x, S32 y, S32 xrel, S32 yrel)
      {
         SDL_Event e;
         std::memset(&e, 0, sizeof(e));
         e.type = SDL_MOUSEMOTION;
         e.motion.x = x;
         e.motion.y = y;
         e.motion.xrel = xrel;
         e.motion.yrel = yrel;
         ASSERT_EQ(SDL_PushEvent(&e), 1);
      }
      void pushButton(U8 button, bool down)
      {
         SDL_Event e;
         std::memset(&e, 0, sizeof(e));
         e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
         e.button.button = button;
         e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
         ASSERT_EQ(SDL_PushEvent(&e), 1);
      }
      // Whole notches and the precise amount are given separately, so a test can describe a wheel
      // that has moved less than one notch: y is 0 while precise is 0.5.
      void pushWheel(S32 y, F32 precise)
      {
         SDL_Event e;
         std::memset(&e, 0, sizeof(e));
         e.type = SDL_MOUSEWHEEL;
         e.wheel.y = y;
         e.wheel.preciseY = precise;
         e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
         ASSERT_EQ(SDL_PushEvent(&e), 1);
      }
      void pushWindow(U8 windowEvent)
      {
         SDL_Event e;
         std::memset(&e, 0, sizeof(e));
         e.type = SDL_WINDOWEVENT;
         e.window.event = windowEvent;
         ASSERT_EQ(SDL_PushEvent(&e), 1);
      }

      /// Input active with every device kind wanted.
      void activateInput()
      {
         // The console's answer and the three device switches are set before activate is called,
         // and the assertion then confirms that activation took place.
         setDirectInputWanted(wantDirectInput);
         Input::gKeyboardEnabled = Input::gMouseEnabled = Input::gJoystickEnabled = true;
         Input::activate();
         ASSERT_TRUE(Input::isActive());
      }

      InputGame game;
   };

   // Writes an event as one line of text, so that whole lists can be compared and a failing test
   // prints readable values. Both sides of a comparison pass through here, so the expected events
   // can't differ in format from the real ones.
   std::string describe(const Seen& s)
   {
      // Mouse moves and quit events have their own forms; what remains is an input event with its
      // fields in one fixed order.
      if (s.type == MouseMoveEventType)
         return "move " + std::to_string(s.move.xPos) + "," + std::to_string(s.move.yPos) + " m" +
                std::to_string(s.move.modifier);
      if (s.type == QuitEventType)
         return "quit";
      const InputEvent& e = s.input;
      char text[160];
      std::snprintf(text, sizeof(text), "dev%u/%u obj%u/%u act%u val%g mod%u ch%u", e.deviceType, e.deviceInst,
                    e.objType, e.objInst, e.action, e.fValue, e.modifier, e.ascii);
      return text;
   }

   std::vector<std::string> describeAll(const std::vector<Seen>& seen)
   {
      std::vector<std::string> out;
      for (const Seen& s : seen)
         out.push_back(describe(s));
      return out;
   }

   // Builds the expected text for a key by filling in an event and describing it like a received
   // one.
   std::string key(U16 code, U8 action, U8 modifier, U16 ascii)
   {
      InputEvent e;
      e.deviceType = KeyboardDeviceType;
      e.objType = InputObjKey;
      e.objInst = code;
      e.action = action;
      // The value follows from the action: 0 for a break, 1 for a make and for a repeat.
      e.fValue = action == InputActionBreak ? 0.0f : 1.0f;
      e.modifier = modifier;
      e.ascii = ascii;
      return describe({ InputEventType, e, {} });
   }

   // The same for the mouse. The device instance and the character stay at the event's defaults,
   // so a received event has to match those too.
   std::string mouse(U16 objType, U16 objInst, U8 action, F32 value, U8 modifier = 0)
   {
      InputEvent e;
      e.deviceType = MouseDeviceType;
      e.objType = objType;
      e.objInst = objInst;
      e.action = action;
      e.fValue = value;
      e.modifier = modifier;
      return describe({ InputEventType, e, {} });
   }

   // The same for joysticks, where the instance tells several devices apart. Modifier and
   // character keep their defaults.
   std::string stickEvent(U32 instance, U16 objType, U16 objInst, U8 action, F32 value)
   {
      InputEvent e;
      e.deviceType = JoystickDeviceType;
      e.deviceInst = instance;
      e.objType = objType;
      e.objInst = objInst;
      e.action = action;
      e.fValue = value;
      return describe({ InputEventType, e, {} });
   }
}

// Uses no fixture, so the translation is tested without the platform being started.
TEST(KeyTranslation, ScancodesGiveTheKeyCodes)
{
   struct Case
   {
      SDL_Scancode scancode;
      U16 keyCode;
   } cases[] = {
      { SDL_SCANCODE_BACKSPACE, KEY_BACKSPACE }, { SDL_SCANCODE_TAB, KEY_TAB }, { SDL_SCANCODE_RETURN, KEY_RETURN },
      { SDL_SCANCODE_ESCAPE, KEY_ESCAPE }, { SDL_SCANCODE_SPACE, KEY_SPACE }, { SDL_SCANCODE_PAGEDOWN, KEY_PAGE_DOWN },
      { SDL_SCANCODE_UP, KEY_UP }, { SDL_SCANCODE_PRINTSCREEN, KEY_PRINT }, { SDL_SCANCODE_0, KEY_0 },
      { SDL_SCANCODE_1, KEY_1 }, { SDL_SCANCODE_9, KEY_9 }, { SDL_SCANCODE_A, KEY_A }, { SDL_SCANCODE_Z, KEY_Z },
      { SDL_SCANCODE_GRAVE, KEY_TILDE }, { SDL_SCANCODE_MINUS, KEY_MINUS }, { SDL_SCANCODE_SLASH, KEY_SLASH },
      { SDL_SCANCODE_APOSTROPHE, KEY_APOSTROPHE }, { SDL_SCANCODE_KP_0, KEY_NUMPAD0 },
      { SDL_SCANCODE_KP_9, KEY_NUMPAD9 }, { SDL_SCANCODE_KP_MULTIPLY, KEY_MULTIPLY },
      { SDL_SCANCODE_KP_DIVIDE, KEY_DIVIDE }, { SDL_SCANCODE_KP_ENTER, KEY_NUMPADENTER },
      { SDL_SCANCODE_F1, KEY_F1 }, { SDL_SCANCODE_F11, KEY_F11 }, { SDL_SCANCODE_F24, KEY_F24 },
      { SDL_SCANCODE_NUMLOCKCLEAR, KEY_NUMLOCK }, { SDL_SCANCODE_LCTRL, KEY_LCONTROL },
      { SDL_SCANCODE_RCTRL, KEY_RCONTROL }, { SDL_SCANCODE_RALT, KEY_RALT }, { SDL_SCANCODE_RSHIFT, KEY_RSHIFT },
      { SDL_SCANCODE_LGUI, KEY_LWINDOWS }, { SDL_SCANCODE_APPLICATION, KEY_MENU },
      { SDL_SCANCODE_NONUSBACKSLASH, KEY_OEM_102 }, { SDL_SCANCODE_UNKNOWN, KEY_NULL },
      { SDL_SCANCODE_MUTE, KEY_NULL },
   };
   for (const Case& c : cases)
   {
      EXPECT_EQ(Input::keyCodeFromScancode(c.scancode), c.keyCode) << SDL_GetScancodeName(c.scancode);
      // KEY_NULL is left out of the way back because it stands for "no key" and several scancodes
      // lead to it.
      if (c.keyCode != KEY_NULL)
      {
         // Goes from the key code to a scancode and back, which has to end at the same key code.
         EXPECT_EQ(Input::keyCodeFromScancode(Input::scancodeFromKeyCode(c.keyCode)), c.keyCode);
      }
   }
   // A number far above SDL's scancodes gives KEY_NULL instead of an index past the table.
   EXPECT_EQ(Input::keyCodeFromScancode(100000), KEY_NULL);
   // A mouse button has a key code but no place on the keyboard; 0 is SDL's unknown scancode.
   EXPECT_EQ(Input::scancodeFromKeyCode(KEY_BUTTON0), 0u);
}

TEST_F(InputTest, KeyCharacterTable)
{
   EXPECT_EQ(Input::getAscii(KEY_A, 0), 'a');
   // The second argument picks the character: 0 is the plain one and 1 the one with shift. A state
   // such as 3 has no entry and gives 0, and so does a code that is not a keyboard key.
   EXPECT_EQ(Input::getAscii(KEY_A, 1), 'A');
   EXPECT_EQ(Input::getAscii(KEY_1, 1), '!');
   EXPECT_EQ(Input::getAscii(KEY_NUMPAD7, 0), '7');
   EXPECT_EQ(Input::getAscii(KEY_A, 3), 0);
   EXPECT_EQ(Input::getAscii(KEY_BUTTON0, 0), 0);
   EXPECT_EQ(Input::getKeyCode('q'), KEY_Q);
   // The search covers plain and shifted characters, so 'q' and 'Q' lead to one key, as do '/' and
   // '?'. A character found on no key gives KEY_NULL.
   EXPECT_EQ(Input::getKeyCode('Q'), KEY_Q);
   EXPECT_EQ(Input::getKeyCode('/'), KEY_SLASH);
   EXPECT_EQ(Input::getKeyCode('?'), KEY_SLASH);
   EXPECT_EQ(Input::getKeyCode(0x263A), KEY_NULL);
}

TEST_F(InputTest, HeldKeyMakesRepeatsAndBreaks)
{
   pushKey(SDL_SCANCODE_A, true);
   // The repeat flag alone separates these from the first press: they become Repeat actions, carry
   // the same character and need no break in between.
   pushKey(SDL_SCANCODE_A, true, true);
   pushKey(SDL_SCANCODE_A, true, true);
   pushKey(SDL_SCANCODE_A, false);
   EXPECT_EQ(describeAll(pass()), (std::vector<std::string>{
                                     key(KEY_A, InputActionMake, 0, 'a'), key(KEY_A, InputActionRepeat, 0, 'a'),
                                     key(KEY_A, InputActionRepeat, 0, 'a'), key(KEY_A, InputActionBreak, 0, 'a') }));
}

// The modifier keys' own events carry modifier 0, both on make and on break, while the keys
// pressed in between carry the state. B with control held has no character, and 1 with shift gives
// '!'.
TEST_F(InputTest, ModifierKeysSetTheStateOtherKeysCarry)
{
   pushKey(SDL_SCANCODE_RCTRL, true);
   pushKey(SDL_SCANCODE_B, true);
   pushKey(SDL_SCANCODE_B, false);
   pushKey(SDL_SCANCODE_RCTRL, false);
   pushKey(SDL_SCANCODE_LSHIFT, true);
   pushKey(SDL_SCANCODE_1, true);
   pushKey(SDL_SCANCODE_LSHIFT, false);
   // Shift has been released by now, so the modifier is back to 0. The keypad's Enter carries
   // character 13, a carriage return.
   pushKey(SDL_SCANCODE_KP_ENTER, true);
   EXPECT_EQ(describeAll(pass()), (std::vector<std::string>{
                                     key(KEY_RCONTROL, InputActionMake, 0, 0),
                                     key(KEY_B, InputActionMake, ModRightCtrl, 0),
                                     key(KEY_B, InputActionBreak, ModRightCtrl, 0),
                                     key(KEY_RCONTROL, InputActionBreak, 0, 0),
                                     key(KEY_LSHIFT, InputActionMake, 0, 0),
                                     key(KEY_1, InputActionMake, ModLeftShift, '!'),
                                     key(KEY_LSHIFT, InputActionBreak, 0, 0),
                                     key(KEY_NUMPADENTER, InputActionMake, 0, 13) }));
   pushKey(SDL_SCANCODE_KP_ENTER, false);
   pass();
}

TEST_F(InputTest, CapsLockShiftsLettersOnly)
{
   pushKey(SDL_SCANCODE_CAPSLOCK, true);
   pushKey(SDL_SCANCODE_CAPSLOCK, false);
   pushKey(SDL_SCANCODE_G, true);
   pushKey(SDL_SCANCODE_5, true);
   // The second press of caps lock switches it off again; its releases change nothing. The G after
   // it therefore gives 'g', while the 5 was not affected even with the lock on.
   pushKey(SDL_SCANCODE_CAPSLOCK, true);
   pushKey(SDL_SCANCODE_CAPSLOCK, false);
   pushKey(SDL_SCANCODE_G, true);
   std::vector<Seen> seen = pass();
   // Guards the indices below. Positions 0, 1, 4 and 5 are the caps lock key itself, so the
   // letters are at 2 and 6 and the digit is at 3.
   ASSERT_EQ(seen.size(), 7u);
   EXPECT_EQ(seen[2].input.ascii, 'G');
   EXPECT_EQ(seen[3].input.ascii, '5');
   EXPECT_EQ(seen[6].input.ascii, 'g');
   pushKey(SDL_SCANCODE_G, false);
   pushKey(SDL_SCANCODE_5, false);
   pass();
}

TEST_F(InputTest, ComposedTextPostsCharactersTheKeysDidNotCarry)
{
   pushKey(SDL_SCANCODE_E, true);
   // SDL reports typed text as well as the key. This 'e' was already carried by the key press
   // above, so it must not arrive a second time.
   pushText("e");
   pushKey(SDL_SCANCODE_E, false);
   // The two UTF-8 bytes decode to 0xE9. No key press carried that character, so it is posted as a
   // make and a break of KEY_NULL, which hold nothing but the character.
   pushText("\xC3\xA9"); // é from a dead key
   EXPECT_EQ(describeAll(pass()), (std::vector<std::string>{
                                     key(KEY_E, InputActionMake, 0, 'e'), key(KEY_E, InputActionBreak, 0, 'e'),
                                     key(KEY_NULL, InputActionMake, 0, 0xE9), key(KEY_NULL, InputActionBreak, 0, 0xE9) }));
}

TEST_F(InputTest, MouseMovesButtonsAndWheel)
{
   // With the mouse unlocked the position 120,45 is reported, and the relative movement 3,1 is not
   // used.
   pushMotion(120, 45, 3, 1);
   pushButton(SDL_BUTTON_LEFT, true);
   pushButton(SDL_BUTTON_LEFT, false);
   // The middle button becomes KEY_BUTTON2, although SDL numbers it 2 counting from 1: the game's
   // order of the buttons differs from SDL's.
   pushButton(SDL_BUTTON_MIDDLE, true);
   pushButton(SDL_BUTTON_MIDDLE, false);
   // Only the window's three buttons post events.
   pushButton(SDL_BUTTON_X1, true);
   pushButton(SDL_BUTTON_X1, false);
   pushButton(SDL_BUTTON_X2, true);
   pushButton(SDL_BUTTON_X2, false);
   // One notch is 120 on the Z axis, so 1 gives 120 and -2 gives -240 in a single event.
   pushWheel(1, 1.0f);
   pushWheel(-2, -2.0f);
   // A fine-grained wheel adds up to a notch.
   pushWheel(0, 0.5f);
   // The first half notch posts nothing and is kept; this one brings the sum to 1.0 and posts 120.
   // Four wheel events thus lead to three on the game's side.
   pushWheel(0, 0.5f);
   EXPECT_EQ(describeAll(pass()), (std::vector<std::string>{
                                     "move 120,45 m0",
                                     mouse(InputObjButton, KEY_BUTTON0, InputActionMake, 1.0f),
                                     mouse(InputObjButton, KEY_BUTTON0, InputActionBreak, 0.0f),
                                     mouse(InputObjButton, KEY_BUTTON2, InputActionMake, 1.0f),
                                     mouse(InputObjButton, KEY_BUTTON2, InputActionBreak, 0.0f),
                                     mouse(InputObjZAxis, 0, InputActionMove, 120.0f),
                                     mouse(InputObjZAxis, 0, InputActionMove, -240.0f),
                                     mouse(InputObjZAxis, 0, InputActionMove, 120.0f) }));
}

TEST_F(InputTest, LockedMouseReportsAxesInsteadOfCursorMoves)
{
   // While the mouse is locked the cursor stays in place, so the relative movement is what counts
   // and the position 400,300 is ignored.
   Platform::setMouseLock(true);
   // An axis that did not move posts nothing: 5,0 gives one X event and 0,-2 gives one Y event.
   pushMotion(400, 300, 5, 0);
   pushMotion(400, 300, 0, -2);
   EXPECT_EQ(describeAll(pass()), (std::vector<std::string>{ mouse(InputObjXAxis, 0, InputActionMove, 5.0f),
                                                             mouse(InputObjYAxis, 0, InputActionMove, -2.0f) }));
}

TEST_F(InputTest, LosingTheFocusReleasesHeldButtons)
{
   pushButton(SDL_BUTTON_LEFT, true);
   // No release is pushed. The break has to be made by the platform on losing the focus, since a
   // release that happens over another window would not be reported and the button would stay
   // held.
   pushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
   EXPECT_EQ(describeAll(pass()), (std::vector<std::string>{ mouse(InputObjButton, KEY_BUTTON0, InputActionMake, 1.0f),
                                                             mouse(InputObjButton, KEY_BUTTON0, InputActionBreak, 0.0f) }));
   EXPECT_FALSE(Platform::isWindowActive());
   // Gives the focus back, both to check the way back and so that later tests find the window
   // active.
   pushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
   pass();
   EXPECT_TRUE(Platform::isWindowActive());
}

TEST_F(InputTest, QuitMessageBecomesAQuitEvent)
{
   SDL_Event e;
   std::memset(&e, 0, sizeof(e));
   e.type = SDL_QUIT;
   // Goes the whole way from SDL's queue through the sink to the game's quit handler, so it
   // appears in the list like the other events.
   ASSERT_EQ(SDL_PushEvent(&e), 1);
   EXPECT_EQ(describeAll(pass()), (std::vector<std::string>{ "quit" }));
}

TEST_F(InputTest, ClipboardRoundTrip)
{
   EXPECT_TRUE(Platform::setClipboard("copied text"));
   EXPECT_STREQ(Platform::getClipboard(), "copied text");
   // Null is refused with false and is not treated as an empty text.
   EXPECT_FALSE(Platform::setClipboard(nullptr));
}

TEST_F(InputTest, JoystickAxesButtonsAndHat)
{
   // A stick with 3 axes, 4 buttons and 1 hat that exists in SDL alone, so the test needs no
   // hardware.
   int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 4, 1);
   ASSERT_GE(index, 0) << SDL_GetError();
   // The device index can shift when devices come and go, whereas the instance id stays with this
   // one device.
   SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
   pass(); // the platform opens the new device
   EXPECT_TRUE(Input::isJoystickDetected());
   // The number of axes followed by their names, separated by tabs. An index without a device
   // gives an empty string, not null.
   EXPECT_STREQ(Input::getJoystickAxes(0), "3\tX\tY\tZ");
   EXPECT_STREQ(Input::getJoystickAxes(5), "");
   // SDL finds a joystick by its id just while it is open, so a result here also shows that the
   // platform opened the device during the pass above.
   SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id);
   ASSERT_NE(joystick, nullptr);

   // Nothing is reported while input is not active.
   SDL_JoystickSetVirtualButton(joystick, 1, SDL_PRESSED);
   EXPECT_TRUE(pass().empty());
   // Released again before input is activated, so the button starts the recorded part in its
   // resting state.
   SDL_JoystickSetVirtualButton(joystick, 1, SDL_RELEASED);
   pass();

   activateInput();
   std::vector<std::string> seen;
   // Makes one change and runs one pass for it. SDL reads a virtual device's state during its
   // update, so two changes before the same pass could be seen as one or not at all. The events
   // add up in seen.
   auto step = [&](auto change) {
      change();
      for (const std::string& s : describeAll(pass()))
         seen.push_back(s);
   };
   // Axis values are scaled as (2 * v + 1) / 65535. That makes 32767 exactly 1 and -32768 exactly
   // -1 although the raw range is lopsided, and 100 gives 201 / 65535.
   step([&] { SDL_JoystickSetVirtualAxis(joystick, 0, 32767); });
   step([&] { SDL_JoystickSetVirtualAxis(joystick, 1, -32768); });
   step([&] { SDL_JoystickSetVirtualAxis(joystick, 2, 100); });
   step([&] { SDL_JoystickSetVirtualButton(joystick, 3, SDL_PRESSED); });
   step([&] { SDL_JoystickSetVirtualButton(joystick, 3, SDL_RELEASED); });
   // The hat holds one direction at a time: moving from up to right breaks up before it makes
   // right. The diagonal right-down counts as down, so it breaks right and makes down, and
   // centring then breaks down.
   step([&] { SDL_JoystickSetVirtualHat(joystick, 0, SDL_HAT_UP); });
   step([&] { SDL_JoystickSetVirtualHat(joystick, 0, SDL_HAT_RIGHT); });
   step([&] { SDL_JoystickSetVirtualHat(joystick, 0, SDL_HAT_RIGHTDOWN); });
   step([&] { SDL_JoystickSetVirtualHat(joystick, 0, SDL_HAT_CENTERED); });

   EXPECT_EQ(seen, (std::vector<std::string>{
                      stickEvent(0, InputObjXAxis, 0, InputActionMove, 1.0f),
                      stickEvent(0, InputObjYAxis, 0, InputActionMove, -1.0f),
                      stickEvent(0, InputObjZAxis, 0, InputActionMove, F32((2.0 * 100 + 1) / 65535.0)),
                      stickEvent(0, InputObjButton, KEY_BUTTON0 + 3, InputActionMake, 1.0f),
                      stickEvent(0, InputObjButton, KEY_BUTTON0 + 3, InputActionBreak, 0.0f),
                      stickEvent(0, InputObjPov, KEY_POV_UP, InputActionMake, 1.0f),
                      stickEvent(0, InputObjPov, KEY_POV_UP, InputActionBreak, 0.0f),
                      stickEvent(0, InputObjPov, KEY_POV_RIGHT, InputActionMake, 1.0f),
                      stickEvent(0, InputObjPov, KEY_POV_RIGHT, InputActionBreak, 0.0f),
                      stickEvent(0, InputObjPov, KEY_POV_DOWN, InputActionMake, 1.0f),
                      stickEvent(0, InputObjPov, KEY_POV_DOWN, InputActionBreak, 0.0f) }));

   // Inactive input reports nothing again.
   Input::deactivate();
   step([&] { SDL_JoystickSetVirtualAxis(joystick, 0, 0); });
   // Still the 11 events from before: 3 for the axes, 2 for the button and 6 for the hat. The axis
   // change just made added nothing.
   EXPECT_EQ(seen.size(), 11u);

   SDL_JoystickDetachVirtual(index);
   // The removal reaches the platform as an event of its own, so it takes a pass before the
   // device's axes are gone.
   pass();
   EXPECT_STREQ(Input::getJoystickAxes(0), "");
}

TEST_F(InputTest, GameControllerButtonsPadAndTriggers)
{
   // Given as many axes and buttons as SDL's controller layout has, and no hat, because that
   // layout has buttons for the directional pad.
   int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                         SDL_CONTROLLER_BUTTON_MAX, 0);
   ASSERT_GE(index, 0) << SDL_GetError();
   // The test needs SDL to treat the device as a game controller. If it doesn't, the device is
   // detached before skipping, so that it doesn't stay around for later tests.
   if (!SDL_IsGameController(index))
   {
      SDL_JoystickDetachVirtual(index);
      GTEST_SKIP() << "SDL gives this virtual device no controller mapping";
   }
   SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
   pass();
   // The names follow SDL's axis order: left stick X and Y, right stick as R and U, then the left
   // trigger as Z and the right one as V.
   EXPECT_STREQ(Input::getJoystickAxes(0), "6\tX\tY\tR\tU\tZ\tV");
   SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id);
   ASSERT_NE(joystick, nullptr);
   activateInput();

   std::vector<std::string> seen;
   // One pass for each change, as in the joystick test, so that a press and its release are both
   // seen.
   auto step = [&](auto change) {
      change();
      for (const std::string& s : describeAll(pass()))
         seen.push_back(s);
   };
   step([&] { SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED); });
   step([&] { SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, SDL_RELEASED); });
   // The pad is made of ordinary buttons in SDL, but the game receives it as the same direction
   // events that a joystick's hat gives.
   step([&] { SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_PRESSED); });
   step([&] { SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_RELEASED); });
   // The right trigger, named V in the list of axes, arrives as the RZ axis, and its full travel
   // gives 1.
   step([&] { SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767); });
   step([&] { SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, -32768); });

   // Each change once: the controller's events, not the raw joystick's as well.
   EXPECT_EQ(seen, (std::vector<std::string>{
                      stickEvent(0, InputObjButton, KEY_BUTTON0, InputActionMake, 1.0f),
                      stickEvent(0, InputObjButton, KEY_BUTTON0, InputActionBreak, 0.0f),
                      stickEvent(0, InputObjPov, KEY_POV_UP, InputActionMake, 1.0f),
                      stickEvent(0, InputObjPov, KEY_POV_UP, InputActionBreak, 0.0f),
                      stickEvent(0, InputObjRZAxis, 0, InputActionMove, 1.0f),
                      stickEvent(0, InputObjXAxis, 0, InputActionMove, -1.0f) }));

   // Detaches the device and lets the platform notice it, so that the next test starts without a
   // controller.
   SDL_JoystickDetachVirtual(index);
   pass();
}
