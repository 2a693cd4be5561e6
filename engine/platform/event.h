// The events that carry every input to the simulation, and the key, device and modifier numbering.
#pragma once

#include "platform/types.h"

/// A network address as events, connections and server lists carry it (16 bytes).
struct NetAddress
{
   S32 type;       ///< 0 IP, 1 IPX
   U8 netNum[4];   ///< IP address, most significant byte first
   U8 nodeNum[6];  ///< IPX node; unused for IP
   U16 port;       ///< host order
};

/// The nine event types, the value of PlatformEvent::type.
enum EventType : U16
{
   InputEventType      = 0,
   MouseMoveEventType  = 1,
   PacketEventType     = 2,
   TimeEventType       = 3,
   QuitEventType       = 4,
   ConsoleEventType    = 5,
   TcpReceiveEventType = 6,
   TcpAcceptEventType  = 7,
   TcpNotifyEventType  = 8,
   EventTypeCount      = 9,
};

/// The header every event begins with. `size` counts the whole record, header included, so the
/// queue copies exactly `size` bytes of it.
struct PlatformEvent
{
   U16 type;
   U16 size;
};

/// Where an input event comes from (InputEvent::deviceType).
enum InputDeviceType : U16
{
   UnknownDeviceType  = 0,
   MouseDeviceType    = 1,
   KeyboardDeviceType = 2,
   JoystickDeviceType = 3,
};

/// What kind of object of the device changed (InputEvent::objType). Axes carry their own code.
enum InputObjectType : U16
{
   InputObjUnknown = 1,
   InputObjButton  = 2,
   InputObjPov     = 3,
   InputObjKey     = 10,
   InputObjXAxis   = 523,
   InputObjYAxis   = 524,
   InputObjZAxis   = 525, ///< also the mouse wheel
   InputObjRXAxis  = 526,
   InputObjRYAxis  = 527,
   InputObjRZAxis  = 528,
   InputObjSlider  = 529,
};

/// InputEvent::action.
enum InputAction : U8
{
   InputActionMake   = 1, ///< pressed
   InputActionBreak  = 2, ///< released
   InputActionMove   = 3, ///< an axis changed
   InputActionRepeat = 4, ///< auto-repeat of a held key
};

/// InputEvent::modifier bits.
enum EventModifier : U8
{
   ModLeftShift  = 1,
   ModRightShift = 2,
   ModShift      = ModLeftShift | ModRightShift,
   ModLeftCtrl   = 4,
   ModRightCtrl  = 8,
   ModCtrl       = ModLeftCtrl | ModRightCtrl,
   ModLeftAlt    = 16,
   ModRightAlt   = 32,
   ModAlt        = ModLeftAlt | ModRightAlt,
};

/// Key and button numbering of InputEvent::objInst and of the GUI's key events.
enum KeyCode : U16
{
   KEY_NULL         = 0,
   KEY_BACKSPACE    = 1,
   KEY_TAB          = 2,
   KEY_RETURN       = 3,
   KEY_CONTROL      = 4,
   KEY_ALT          = 5,
   KEY_SHIFT        = 6,
   KEY_PAUSE        = 7,
   KEY_CAPSLOCK     = 8,
   KEY_ESCAPE       = 9,
   KEY_SPACE        = 10,
   KEY_PAGE_DOWN    = 11,
   KEY_PAGE_UP      = 12,
   KEY_END          = 13,
   KEY_HOME         = 14,
   KEY_LEFT         = 15,
   KEY_UP           = 16,
   KEY_RIGHT        = 17,
   KEY_DOWN         = 18,
   KEY_PRINT        = 19,
   KEY_INSERT       = 20,
   KEY_DELETE       = 21,
   KEY_HELP         = 22,

   KEY_0 = 23, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9,

   KEY_A = 33, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
   KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z,

   KEY_TILDE        = 59, ///< the grave accent key
   KEY_MINUS        = 60,
   KEY_EQUALS       = 61,
   KEY_LBRACKET     = 62,
   KEY_RBRACKET     = 63,
   KEY_BACKSLASH    = 64,
   KEY_SEMICOLON    = 65,
   KEY_APOSTROPHE   = 66,
   KEY_COMMA        = 67,
   KEY_PERIOD       = 68,
   KEY_SLASH        = 69,

   KEY_NUMPAD0 = 70, KEY_NUMPAD1, KEY_NUMPAD2, KEY_NUMPAD3, KEY_NUMPAD4, KEY_NUMPAD5, KEY_NUMPAD6,
   KEY_NUMPAD7, KEY_NUMPAD8, KEY_NUMPAD9,

   KEY_MULTIPLY     = 80,
   KEY_ADD          = 81,
   KEY_SEPARATOR    = 82,
   KEY_SUBTRACT     = 83,
   KEY_DECIMAL      = 84,
   KEY_DIVIDE       = 85,
   KEY_NUMPADENTER  = 86,

   KEY_F1 = 87, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11,
   KEY_F12, KEY_F13, KEY_F14, KEY_F15, KEY_F16, KEY_F17, KEY_F18, KEY_F19, KEY_F20, KEY_F21, KEY_F22,
   KEY_F23, KEY_F24,

   KEY_NUMLOCK      = 111,
   KEY_SCROLLLOCK   = 112,
   KEY_LCONTROL     = 113,
   KEY_RCONTROL     = 114,
   KEY_LALT         = 115,
   KEY_RALT         = 116,
   KEY_LSHIFT       = 117,
   KEY_RSHIFT       = 118,
   KEY_LWINDOWS     = 119,
   KEY_RWINDOWS     = 120,
   KEY_MENU         = 121,
   KEY_OEM_102      = 128, ///< the extra key of 102-key keyboards
   KEY_LAST_KEYBOARD = 128,

   KEY_BUTTON0      = 256, ///< mouse left, or the first joystick button
   KEY_BUTTON1      = 257, ///< mouse right
   KEY_BUTTON2      = 258, ///< mouse middle
   KEY_BUTTON31     = 287,

   KEY_POV_UP       = 518, ///< directions of the first hat
   KEY_POV_DOWN     = 519,
   KEY_POV_LEFT     = 520,
   KEY_POV_RIGHT    = 521,
   KEY_POV2_UP      = 532, ///< directions of every other hat
   KEY_POV2_DOWN    = 533,
   KEY_POV2_LEFT    = 534,
   KEY_POV2_RIGHT   = 535,
};

/// A key, button, hat or axis change (24 bytes).
struct InputEvent : PlatformEvent
{
   U32 deviceInst;  ///< the device's number among devices of its type
   F32 fValue;      ///< 1 for make and repeat, 0 for break, the axis value for a move
   U16 deviceType;  ///< InputDeviceType
   U16 objType;     ///< InputObjectType
   U16 ascii;       ///< the character the key produces (UTF-16 unit), 0 when none
   U16 objInst;     ///< KeyCode, or the axis number for axes
   U8 action;       ///< InputAction
   U8 modifier;     ///< EventModifier bits

   InputEvent()
      : PlatformEvent{ InputEventType, sizeof(InputEvent) }, deviceInst(0), fValue(0.0f),
        deviceType(UnknownDeviceType), objType(0), ascii(0), objInst(0), action(0), modifier(0)
   {
   }
};

/// The cursor moved in the window's client area (16 bytes).
struct MouseMoveEvent : PlatformEvent
{
   S32 xPos;
   S32 yPos;
   U8 modifier;

   MouseMoveEvent() : PlatformEvent{ MouseMoveEventType, sizeof(MouseMoveEvent) }, xPos(0), yPos(0), modifier(0) {}
};

/// One received datagram; size = byte count + 20.
struct PacketEvent : PlatformEvent
{
   enum { MaxPacketDataSize = 1500, HeaderSize = 20 };

   NetAddress sourceAddress;
   U8 data[MaxPacketDataSize];

   PacketEvent() : PlatformEvent{ PacketEventType, HeaderSize }, sourceAddress{}, data{} {}
   U32 getDataSize() const { return size - HeaderSize; }
};

/// Real time passed since the previous time event (8 bytes).
struct TimeEvent : PlatformEvent
{
   U32 elapsedTime; ///< milliseconds

   TimeEvent() : PlatformEvent{ TimeEventType, sizeof(TimeEvent) }, elapsedTime(0) {}
};

/// The request to end the main loop (4 bytes).
struct QuitEvent : PlatformEvent
{
   QuitEvent() : PlatformEvent{ QuitEventType, sizeof(QuitEvent) } {}
};

/// A line of script to evaluate; size = text length + 5 (the terminating zero included).
struct ConsoleEvent : PlatformEvent
{
   enum { MaxTextSize = 512, HeaderSize = 4 };

   char data[MaxTextSize];

   ConsoleEvent() : PlatformEvent{ ConsoleEventType, HeaderSize + 1 }, data{} {}
};

/// Bytes received on a TCP socket; size = byte count + 8.
struct TcpReceiveEvent : PlatformEvent
{
   enum { MaxDataSize = 1500, HeaderSize = 8 };

   U32 tag; ///< the socket
   U8 data[MaxDataSize];

   TcpReceiveEvent() : PlatformEvent{ TcpReceiveEventType, HeaderSize }, tag(0), data{} {}
   U32 getDataSize() const { return size - HeaderSize; }
};

/// A listening TCP socket accepted a connection (28 bytes).
struct TcpAcceptEvent : PlatformEvent
{
   U32 portTag;        ///< the listening socket
   U32 connectionTag;  ///< the new socket
   NetAddress address;

   TcpAcceptEvent() : PlatformEvent{ TcpAcceptEventType, sizeof(TcpAcceptEvent) }, portTag(0), connectionTag(0), address{} {}
};

/// A TCP socket changed state (12 bytes).
struct TcpNotifyEvent : PlatformEvent
{
   enum State
   {
      DNSResolved = 0,
      DNSFailed   = 1,
      Connected   = 2,
      ConnectFailed = 3,
      Disconnected  = 4,
   };

   U32 state;
   U32 tag;

   TcpNotifyEvent() : PlatformEvent{ TcpNotifyEventType, sizeof(TcpNotifyEvent) }, state(0), tag(0) {}
};

/// The largest record that is ever posted: a full packet.
constexpr U32 MaxPlatformEventSize = sizeof(PacketEvent);
/// The journal's playback reads each record into a buffer of this size.
constexpr U32 JournalRecordBufferSize = 3076;

// The queue copies these records as bytes by their `size`; the journal writes them field by field.
// The field offsets are those of the event table (checked by the tests).
static_assert(sizeof(NetAddress) == 16);
static_assert(sizeof(InputEvent) == 24 && sizeof(MouseMoveEvent) == 16 && sizeof(PacketEvent) == 1520);
static_assert(sizeof(TimeEvent) == 8 && sizeof(QuitEvent) == 4 && sizeof(ConsoleEvent) == 516);
static_assert(sizeof(TcpReceiveEvent) == 1508 && sizeof(TcpAcceptEvent) == 28 && sizeof(TcpNotifyEvent) == 12);

namespace Platform
{
   /// Where every event source posts (window, input, time, sockets, text and remote consoles, quit
   /// requests): one sink, installed at start-up by the game (installGameEventSink). Without one
   /// events are dropped and quit requests are kept for isQuitRequested.
   typedef void (*EventSink)(const PlatformEvent& event);
   void setEventSink(EventSink sink);
   bool hasEventSink();
   /// Callable from any thread; the sink copies the record.
   void postEvent(const PlatformEvent& event);
}
