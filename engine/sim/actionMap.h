// Action maps: input events bound to script functions or commands, the key-description parser and the input-map writer.
#pragma once

#include "console/objects/simBase.h"
#include "core/tVector.h"
#include "platform/event.h"

class Stream;

/// The parsed form of a key description such as "shift-ctrl a" or "button0".
struct EventDescriptor
{
   U8 flags;      ///< EventModifier bits
   U8 eventType;  ///< 10 key, 2 button, 3 axis or point-of-view
   U16 eventCode; ///< key code, button code 256 and up, axis object type
};

/// Binds keys, buttons and axes of devices to script. Maps are active while they are members of
/// "ActiveActionMapSet", whose first member is "GlobalActionMap".
class ActionMap : public SimObject
{
   typedef SimObject Parent;

public:
   enum NodeFlags
   {
      Ranged = 0x01, ///< press 1 / release 0 become 1 / -1
      HasScale = 0x02,
      HasDeadZone = 0x04,
      Inverted = 0x08,
      BindCommand = 0x10, ///< make and break script texts instead of a function
   };

   enum
   {
      AnyKeyCode = 65534, ///< "anykey": matches every key code from 33 to 126
   };

   /// One binding.
   struct Node
   {
      U32 modifiers; ///< EventModifier bits of the description, as parsed
      U32 action;    ///< event code
      U32 flags;     ///< NodeFlags
      F32 deadZoneBegin;
      F32 deadZoneEnd;
      F32 scaleFactor;
      StringTableEntry consoleFunction; ///< null for a command binding
      char* makeConsoleCommand;         ///< owned; command bindings only
      char* breakConsoleCommand;        ///< owned; command bindings only
   };

   /// The bindings of one device, in binding order.
   struct DeviceMap
   {
      U32 deviceType;
      U32 deviceInst;
      Vector<Node> nodeMap;
   };

   ActionMap();
   ~ActionMap() override;

   DECLARE_CONOBJECT(ActionMap);

   bool onAdd() override;

   //--- the key and device descriptions (also used by GUI accelerators) -----------------------

   /// False when the key name is not recognised; the flags are cleared first, type and code are
   /// set only on success.
   static bool createEventDescriptor(const char* text, EventDescriptor* out);
   /// "keyboard", "mouse", "joystick", each optionally followed by an instance number.
   static bool getDeviceTypeAndInstance(const char* device, U32& deviceType, U32& deviceInst);
   /// "keyboard", "mouse%d", "joystick%d"; false with a console error for other types.
   static bool getDeviceName(U32 deviceType, U32 deviceInst, char* buffer, U32 size);
   /// The description's key text; false with a console error when the code has none.
   static bool getKeyString(U32 action, char* buffer, U32 size);
   /// Each modifier pair made whole (either shift bit sets both), as descriptions write them.
   static U32 completeModifiers(U32 modifiers);
   /// "shift ", "ctrl-alt " ...; empty for none and for combinations without a name.
   static const char* getModifierString(U32 modifiers);
   /// Modifier text and key text of an event, in a console return buffer; empty without key text.
   static const char* buildActionString(const InputEvent* event);

   //--- routing ----------------------------------------------------------------------------------

   /// Offers the event to the first map of "ActiveActionMapSet".
   static bool handleEventGlobal(const InputEvent* event);
   /// Offers the event to the other active maps, the most recently pushed first.
   static bool handleEvent(const InputEvent* event);
   /// Runs the binding of a press, release or axis motion; whether the event was handled.
   bool processAction(const InputEvent* event);

   /// Makes "GlobalActionMap" and pushes it; at game start.
   static void createGlobalMap();
   /// Forgets the pressed bindings (their break commands included); at shutdown.
   static void clearBreakTable();

   //--- bindings ---------------------------------------------------------------------------------

   /// The script method's arguments: device, action, [spec, [dead zone], [scale]], function.
   bool processBind(S32 argc, const char** argv);
   bool processBindCmd(const char* device, const char* action, const char* makeCmd, const char* breakCmd);
   /// True when device and description parse, bound or not.
   bool processUnbind(const char* device, const char* action);

   /// Every function binding of the function, "device\tkeys" joined by tabs; empty when none.
   const char* getBinding(const char* command);
   const char* getCommand(const char* device, const char* action);
   bool isInverted(const char* device, const char* action);
   F32 getScale(const char* device, const char* action);
   const char* getDeadZone(const char* device, const char* action);

   /// Without a file name lists the bindings on the console; with one writes an input-map script
   /// that recreates the map. The map's name and its function names must be identifiers, so that
   /// the script can hold nothing but bindings; otherwise nothing is written.
   bool dumpActionMap(const char* fileName, bool append);

   const Vector<DeviceMap*>& getDeviceMaps() const { return mDeviceMaps; }

private:
   /// The node of exactly these modifiers and code, appended blank when absent.
   Node* getNode(U32 deviceType, U32 deviceInst, U32 modifiers, U32 action);
   /// The node an event or query with these modifiers and code reaches, or null.
   const Node* findNode(U32 deviceType, U32 deviceInst, U32 modifiers, U32 action) const;
   /// findNode, then without modifiers when the event had some.
   const Node* findNodeForEvent(const InputEvent* event, U32 code) const;
   /// The node a query's device and description name, or null with the console error.
   const Node* findQueryNode(const char* device, const char* action) const;
   /// The binding line of a node, without the map name and the line end; false when the key
   /// has no text.
   static bool writeBinding(Stream& stream, const DeviceMap& map, const Node& node, bool escaped);

   Vector<DeviceMap*> mDeviceMaps;
};
