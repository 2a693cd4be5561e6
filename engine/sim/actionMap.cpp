// Action maps: bindings, the routing of input events with the table of pressed bindings, and the script methods.
//
// The input-map script, written by save(fileName) and executed to recreate the map:
//
//   // Kavrel Input Map File                               (not when appending)
//   if (isObject(NAME)) NAME.delete();
//   new ActionMap(NAME);
//   NAME.bind(DEVICE, "MODIFIERS KEY"[, SRDI][, "dzBegin dzEnd"][, scale], FUNCTION);
//   NAME.bindCmd(DEVICE, "MODIFIERS KEY", "escaped make", "escaped break");
//
// NAME and FUNCTION are written unquoted, so both must be identifiers.
#include "sim/actionMap.h"

#include "console/objects/simSet.h"
#include "core/fileStream.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

// Binds input events to script functions or command texts, and routes presses, releases and axis
// motions to them. Each map keeps its nodes grouped by device; processBind and processBindCmd fill
// them, and the queries and the script writer read them. A press looks up a node and leaves a copy
// in gBreakTable, which all maps share; a release is answered from that table alone.
// handleEventGlobal asks the first map of the active set, handleEvent the others from the last
// down, until one reports the event as handled.
IMPLEMENT_CONOBJECT(ActionMap);

namespace
{
   /// A pressed binding, waiting for its release. Copied from the node at the press, so that the
   /// release reaches it whatever happens to the map in between.
   struct BreakEntry
   {
      // Device type, instance and action together identify an entry. Modifiers are left out, so a
      // release is found even if the modifier key was let go first.
      U32 deviceType;
      U32 deviceInst;
      U32 action; ///< event code, without modifiers
      StringTableEntry consoleFunction;
      char* breakConsoleCommand; ///< owned; null for function bindings
      U32 flags;
      F32 deadZoneBegin;
      F32 deadZoneEnd;
      F32 scaleFactor;
   };

   // One per process, shared by every map.
   Vector<BreakEntry> gBreakTable;

   // Null becomes an empty text, so callers get a copy of their own to release with freeText.
   char* copyText(const char* text)
   {
      return Str::duplicate(text ? text : "", __FILE__, __LINE__);
   }

   // Takes the pointer by reference and clears it, so freeing the same field twice does no harm.
   void freeText(char*& text)
   {
      if (text)
         Memory::freeTracked(text);
      text = nullptr;
   }

   // Leaves consoleFunction alone: it is a string table entry, which the node does not own.
   void freeCommands(ActionMap::Node& node)
   {
      freeText(node.makeConsoleCommand);
      freeText(node.breakConsoleCommand);
   }

   /// The value a press or release gives a binding of these flags.
   F32 buttonValue(F32 value, U32 flags, F32 scale, F32 deadZoneBegin, F32 deadZoneEnd)
   {
      // Inverting and ranging come first, then the scale, then the dead zone. Ranged maps 0..1 to
      // -1..1, so a press of 1 stays 1 and a release of 0 becomes -1; with Inverted as well these
      // become -1 and 1.
      const bool inverted = flags & ActionMap::Inverted;
      const bool ranged = flags & ActionMap::Ranged;
      if (inverted && ranged)
         value = -(2.0f * value - 1.0f);
      else if (inverted)
         value = 1.0f - value;
      else if (ranged)
         value = 2.0f * value - 1.0f;
      if (flags & ActionMap::HasScale)
         value *= scale;
      // The dead zone is compared with the scaled value, both ends included. With Ranged and a
      // scale of 0.5, an input of 0.75 becomes 0.5, then 0.25, and a zone of 0 to 0.3 turns it
      // into 0.
      if ((flags & ActionMap::HasDeadZone) && value >= deadZoneBegin && value <= deadZoneEnd)
         value = 0.0f;
      return value;
   }

   /// The value of an axis motion: mice neither range nor have dead zones.
   F32 motionValue(F32 value, U32 deviceType, const ActionMap::Node& node)
   {
      // Motion is signed, so inverting negates it, where a button's 0..1 value is mirrored as 1 -
      // value.
      if (node.flags & ActionMap::Inverted)
         value = -value;
      if (node.flags & ActionMap::HasScale)
         value *= node.scaleFactor;
      if (deviceType != MouseDeviceType && (node.flags & ActionMap::HasDeadZone) && value >= node.deadZoneBegin &&
          value <= node.deadZoneEnd)
         value = 0.0f;
      return value;
   }

   void callFunction(StringTableEntry function, F32 value)
   {
      // "%g" gives at most six significant digits, so even "-1.23457e+38" fits easily.
      char text[32];
      Str::format(text, sizeof(text), "%g", value);
      Con::executef(function, text);
   }

   bool isEmpty(StringTableEntry text)
   {
      return !text || !text[0];
   }

   // The pointer leads into gBreakTable and is good only until the table next grows or shrinks. A
   // press looks here before adding, so a key has at most one entry.
   BreakEntry* findBreakEntry(U32 deviceType, U32 deviceInst, U32 action)
   {
      for (BreakEntry& entry : gBreakTable)
         if (entry.deviceType == deviceType && entry.deviceInst == deviceInst && entry.action == action)
            return &entry;
      return nullptr;
   }
}

//------------------------------------------------------------------------------

ActionMap::ActionMap() = default;

// The device maps come from getNode and belong to this map. Entries in gBreakTable own their
// texts, so a key held now can still be released after the map is gone.
ActionMap::~ActionMap()
{
   for (DeviceMap* map : mDeviceMaps)
   {
      for (Node& node : map->nodeMap)
         freeCommands(node);
      delete map;
   }
}

bool ActionMap::onAdd()
{
   if (!Parent::onAdd())
      return false;
   if (SimGroup* group = Sim::getActionMapGroup())
      group->addObject(this);
   return true;
}

// handleEventGlobal looks only at the set's first object and handleEvent passes over it, so the
// global map has to hold that place.
void ActionMap::createGlobalMap()
{
   ActionMap* globalMap = new ActionMap;
   if (!globalMap->registerObjectWithName("GlobalActionMap"))
   {
      // A map that failed to register has no other owner yet, so it is deleted here.
      delete globalMap;
      return;
   }
   if (SimSet* active = Sim::getActiveActionMapSet())
      active->pushObject(globalMap);
}

// Drops the pending releases without running them: a key held at this moment gets no break
// command, and its later release is reported as unhandled.
void ActionMap::clearBreakTable()
{
   for (BreakEntry& entry : gBreakTable)
      freeText(entry.breakConsoleCommand);
   gBreakTable.clear();
   gBreakTable.compact();
}

//--- nodes ---------------------------------------------------------------------------------------

ActionMap::Node* ActionMap::getNode(U32 deviceType, U32 deviceInst, U32 modifiers, U32 action)
{
   // Finds the node or creates it, along with its device map. Modifiers are compared and stored as
   // given, while findNode completes the ones it is asked for, so they must arrive here already in
   // completed form to be found again.
   DeviceMap* deviceMap = nullptr;
   for (DeviceMap* map : mDeviceMaps)
      if (map->deviceType == deviceType && map->deviceInst == deviceInst)
      {
         deviceMap = map;
         break;
      }
   if (!deviceMap)
   {
      deviceMap = new DeviceMap{ deviceType, deviceInst, {} };
      mDeviceMaps.push_back(deviceMap);
   }
   for (Node& node : deviceMap->nodeMap)
      if (node.modifiers == modifiers && node.action == action)
         return &node;
   // A new node has no flags, a neutral scale of 1 and no texts. Nodes are stored by value, so the
   // returned pointer holds only until the device's list changes.
   deviceMap->nodeMap.push_back(Node{ modifiers, action, 0, 0.0f, 0.0f, 1.0f, nullptr, nullptr, nullptr });
   return &deviceMap->nodeMap.last();
}

// Returns the first match in list order, so between a node for the key itself and an any-key node
// the earlier one wins.
const ActionMap::Node* ActionMap::findNode(U32 deviceType, U32 deviceInst, U32 modifiers, U32 action) const
{
   const U32 complete = completeModifiers(modifiers);
   for (const DeviceMap* map : mDeviceMaps)
   {
      if (map->deviceType != deviceType || map->deviceInst != deviceInst)
         continue;
      for (const Node& node : map->nodeMap)
      {
         if (node.modifiers != complete)
            continue;
         // An any-key node takes the codes 33 to 126, the printable ASCII characters without the
         // space: 97 ('a') matches, 32 does not.
         if (node.action == action || (node.action == AnyKeyCode && action >= 33 && action <= 126))
            return &node;
      }
      // getNode keeps a single map per device, so there is no other one to search.
      return nullptr;
   }
   return nullptr;
}

// An event with modifiers falls back to the binding without them: Shift and a key reach the plain
// key's binding if this map has none for the combination. The fallback happens within one map,
// before the next map is asked.
const ActionMap::Node* ActionMap::findNodeForEvent(const InputEvent* event, U32 code) const
{
   const Node* node = findNode(event->deviceType, event->deviceInst, event->modifier, code);
   if (!node && event->modifier)
      node = findNode(event->deviceType, event->deviceInst, 0, code);
   return node;
}

const ActionMap::Node* ActionMap::findQueryNode(const char* device, const char* action) const
{
   U32 deviceType = 0, deviceInst = 0;
   EventDescriptor descriptor;
   const Node* node = nullptr;
   // The descriptor is used only once both conversions have succeeded. Unlike an event, a query
   // does not fall back to the binding without modifiers.
   if (getDeviceTypeAndInstance(device, deviceType, deviceInst) && createEventDescriptor(action, &descriptor))
      node = findNode(deviceType, deviceInst, descriptor.flags, descriptor.eventCode);
   if (!node)
      Con::errorf("The input event specified by %s %s is not in this action map!", device, action);
   return node;
}

//--- bindings ------------------------------------------------------------------------------------

bool ActionMap::processBind(S32 argc, const char** argv)
{
   // Expects the device in argv[0], the key in argv[1] and the function last. Anything between
   // them is the letter spec followed by its values.
   AssertFatal(argc >= 3, "ActionMap::processBind - too few arguments");
   U32 deviceType = 0, deviceInst = 0;
   if (!getDeviceTypeAndInstance(argv[0], deviceType, deviceInst))
   {
      Con::printf("processBind: unknown device: %s", argv[0]);
      return false;
   }
   EventDescriptor descriptor;
   if (!createEventDescriptor(argv[1], &descriptor))
   {
      Con::errorf("Could not create a description for binding: %s", argv[1]);
      return false;
   }

   U32 flags = 0;
   F32 deadZoneBegin = 0.0f, deadZoneEnd = 0.0f, scale = 1.0f;
   if (argc > 3)
   {
      const char* spec = argv[2];
      for (const char* c = spec; *c; c++)
         switch (*c | 0x20)
         {
            case 'd':
               flags |= HasDeadZone;
               break;
            case 'i':
               flags |= Inverted;
               break;
            case 's':
               flags |= HasScale;
               break;
            case 'r':
               flags |= Ranged;
               break;
            default:
               break;
         }
      // The dead zone comes before the scale, whatever the letters' order, as the writer puts them.
      S32 next = 3;
      // The values must fill the gap before the function exactly. For "SD" with argc 6, argv[3] is
      // the dead zone, argv[4] the scale and argv[5] the function, so next goes from 3 to 5 and
      // matches.
      const S32 functionIndex = argc - 1;
      if (flags & HasDeadZone)
      {
         // Checked before reading, so that the function name is not taken for a missing value.
         if (next >= functionIndex)
         {
            Con::errorf("Improperly specified bind for key: %s", spec);
            return false;
         }
         Str::scan(argv[next++], "%g %g", &deadZoneBegin, &deadZoneEnd);
      }
      if (flags & HasScale)
      {
         if (next >= functionIndex)
         {
            Con::errorf("Improperly specified bind for key: %s", spec);
            return false;
         }
         scale = F32(Str::toFloat(argv[next++]));
      }
      // Catches surplus arguments: "I" with argc 5 leaves next at 3 while the function is at 4.
      if (next != functionIndex)
      {
         Con::errorf("Improperly specified bind for key: %s", spec);
         return false;
      }
   }

   // The map is touched only after all arguments have been accepted, so a refused bind leaves an
   // existing binding as it was.
   Node* node = getNode(deviceType, deviceInst, descriptor.flags, descriptor.eventCode);
   // The node may be an earlier bindCmd binding whose texts it still owns.
   freeCommands(*node);
   node->flags = flags;
   node->deadZoneBegin = deadZoneBegin;
   node->deadZoneEnd = deadZoneEnd;
   node->scaleFactor = scale;
   node->consoleFunction = gStringTable->insert(argv[argc - 1]);
   return true;
}

bool ActionMap::processBindCmd(const char* device, const char* action, const char* makeCmd, const char* breakCmd)
{
   U32 deviceType = 0, deviceInst = 0;
   if (!getDeviceTypeAndInstance(device, deviceType, deviceInst))
   {
      Con::printf("processBindCmd: unknown device: %s", device);
      return false;
   }
   EventDescriptor descriptor;
   if (!createEventDescriptor(action, &descriptor))
   {
      Con::errorf("Could not create a description for binding: %s", action);
      return false;
   }
   Node* node = getNode(deviceType, deviceInst, descriptor.flags, descriptor.eventCode);
   freeCommands(*node);
   // Assigned, not added: a scale, dead zone or inversion from an earlier bind on this key is
   // dropped. The flag also tells readers to use the two texts, not consoleFunction.
   node->flags = BindCommand;
   node->deadZoneBegin = node->deadZoneEnd = 0.0f;
   node->scaleFactor = 1.0f;
   node->consoleFunction = nullptr;
   node->makeConsoleCommand = copyText(makeCmd);
   node->breakConsoleCommand = copyText(breakCmd);
   return true;
}

// False means only that the device or key was not understood; a key that had no binding also gives
// true. A key held down keeps its entry in gBreakTable, so its release still runs.
bool ActionMap::processUnbind(const char* device, const char* action)
{
   U32 deviceType = 0, deviceInst = 0;
   EventDescriptor descriptor;
   if (!getDeviceTypeAndInstance(device, deviceType, deviceInst) || !createEventDescriptor(action, &descriptor))
      return false;
   for (DeviceMap* map : mDeviceMaps)
   {
      if (map->deviceType != deviceType || map->deviceInst != deviceInst)
         continue;
      for (U32 i = 0; i < map->nodeMap.size(); i++)
      {
         Node& node = map->nodeMap[i];
         if (node.modifiers == descriptor.flags && node.action == descriptor.eventCode)
         {
            // The texts are freed by hand before the node leaves the list, since afterwards
            // nothing would point to them.
            freeCommands(node);
            map->nodeMap.erase(i);
            return true;
         }
      }
   }
   return true;
}

//--- queries -------------------------------------------------------------------------------------

const char* ActionMap::getBinding(const char* command)
{
   // Every binding is kept, however many: "device\tkeys", tab-separated.
   Vector<char> text;
   for (const DeviceMap* map : mDeviceMaps)
   {
      char device[32];
      if (!getDeviceName(map->deviceType, map->deviceInst, device, sizeof(device)))
         continue;
      for (const Node& node : map->nodeMap)
      {
         // Only function bindings are listed, and the name is compared without regard to case.
         if ((node.flags & BindCommand) || isEmpty(node.consoleFunction) ||
             Str::compareNoCase(node.consoleFunction, command))
            continue;
         char key[64];
         if (!getKeyString(node.action, key, sizeof(key)))
            continue;
         char entry[160];
         // Each entry after the first begins with a tab, so two bindings read as device, key,
         // device, key, with tabs between them and none at the end.
         Str::format(entry, sizeof(entry), "%s%s\t%s%s", text.empty() ? "" : "\t", device,
                     getModifierString(node.modifiers), key);
         for (const char* c = entry; *c; c++)
            text.push_back(*c);
      }
   }
   // The extra byte is for the terminator, so with no match the result is an empty string, not
   // null.
   char* result = Con::getReturnBuffer(text.size() + 1);
   if (!text.empty())
      Memory::copy(result, text.address(), text.size());
   result[text.size()] = 0;
   return result;
}

// A function binding gives its function's name, a command binding both texts with a tab between
// them. A key without a binding gives an empty string, after findQueryNode has logged the error.
const char* ActionMap::getCommand(const char* device, const char* action)
{
   const Node* node = findQueryNode(device, action);
   if (!node)
      return "";
   if (!(node->flags & BindCommand))
      return node->consoleFunction ? node->consoleFunction : "";
   const char* make = node->makeConsoleCommand ? node->makeConsoleCommand : "";
   const char* brk = node->breakConsoleCommand ? node->breakConsoleCommand : "";
   // The 2 is for the tab and the terminator: texts of 3 and 4 characters need 9 bytes.
   const U32 size = Str::length(make) + Str::length(brk) + 2;
   char* result = Con::getReturnBuffer(size);
   Str::format(result, size, "%s\t%s", make, brk);
   return result;
}

bool ActionMap::isInverted(const char* device, const char* action)
{
   const Node* node = findQueryNode(device, action);
   return node && (node->flags & Inverted);
}

F32 ActionMap::getScale(const char* device, const char* action)
{
   const Node* node = findQueryNode(device, action);
   // A binding without a scale and a missing binding both give 1, the factor that changes nothing.
   return node && (node->flags & HasScale) ? node->scaleFactor : 1.0f;
}

const char* ActionMap::getDeadZone(const char* device, const char* action)
{
   const Node* node = findQueryNode(device, action);
   if (!node)
      return "";
   // "0 0" stands for a binding without a dead zone, while an empty string means there is no
   // binding.
   if (!(node->flags & HasDeadZone))
      return "0 0";
   char* result = Con::getReturnBuffer(64);
   Str::format(result, 64, "%g %g", node->deadZoneBegin, node->deadZoneEnd);
   return result;
}

//--- routing -------------------------------------------------------------------------------------

bool ActionMap::handleEventGlobal(const InputEvent* event)
{
   // Only the first object is asked. If it is not an ActionMap, the cast gives null and the event
   // counts as unhandled.
   SimSet* active = Sim::getActiveActionMapSet();
   if (!active || active->empty())
      return false;
   ActionMap* map = dynamic_cast<ActionMap*>(active->first());
   return map && map->processAction(event);
}

bool ActionMap::handleEvent(const InputEvent* event)
{
   SimSet* active = Sim::getActiveActionMapSet();
   if (!active)
      return false;
   // A binding may push or pop maps: the set is read afresh at each step.
   for (S32 i = S32(active->size()) - 1; i > 0; i--)
   {
      // The index may have passed the end if the set shrank since the last step; the loop then
      // goes on with the lower maps.
      if (U32(i) >= active->size())
         continue;
      ActionMap* map = dynamic_cast<ActionMap*>(active->at(U32(i)));
      if (map && map->processAction(event))
         return true;
   }
   return false;
}

bool ActionMap::processAction(const InputEvent* event)
{
   // True means the event is used up and no further map is asked, which also holds when the
   // binding has nothing to run.
   switch (event->action)
   {
      case InputActionMake:
      {
         const Node* node = findNodeForEvent(event, event->objInst);
         if (!node)
            return false;
         // Everything the press and its release need is copied before any script runs: the
         // script may rebind, unbind or delete this map.
         const U32 flags = node->flags;
         const StringTableEntry function = node->consoleFunction;
         const F32 value = buttonValue(event->fValue, flags, node->scaleFactor, node->deadZoneBegin, node->deadZoneEnd);
         char* makeCommand = (flags & BindCommand) ? copyText(node->makeConsoleCommand) : nullptr;

         // A second press without a release between them reuses the entry, so the key still gets
         // one release, with the settings of the latest press.
         BreakEntry* entry = findBreakEntry(event->deviceType, event->deviceInst, event->objInst);
         if (!entry)
         {
            // The null break command lets the freeText below treat new and reused entries alike.
            gBreakTable.push_back(BreakEntry{ event->deviceType, event->deviceInst, event->objInst, nullptr, nullptr, 0,
                                              0.0f, 0.0f, 1.0f });
            entry = &gBreakTable.last();
         }
         freeText(entry->breakConsoleCommand);
         entry->consoleFunction = function;
         entry->breakConsoleCommand = (flags & BindCommand) ? copyText(node->breakConsoleCommand) : nullptr;
         entry->flags = flags;
         entry->deadZoneBegin = node->deadZoneBegin;
         entry->deadZoneEnd = node->deadZoneEnd;
         entry->scaleFactor = node->scaleFactor;

         // From here on only locals are used. A script may change the map and gBreakTable, so
         // neither node nor entry can be relied on once it has run.
         if (makeCommand)
         {
            Con::evaluate(makeCommand, false);
            freeText(makeCommand);
         }
         else if (!isEmpty(function))
            callFunction(function, value);
         return true;
      }

      case InputActionBreak:
      {
         // The map's own nodes play no part: because the table is shared, whichever map is asked
         // first completes the release, even if another one took the press.
         BreakEntry* found = findBreakEntry(event->deviceType, event->deviceInst, event->objInst);
         if (!found)
            return false;
         // Out of the table before the script runs, which may press and release keys itself.
         BreakEntry entry = *found;
         // The local copy now owns the break command, so the slot is erased without freeing it;
         // the text is freed after the script has run.
         gBreakTable.erase(U32(found - gBreakTable.address()));
         // Uses the flags and numbers copied at the press. A release of 0 on an inverted binding
         // passes 1 to the function.
         const F32 value =
            buttonValue(event->fValue, entry.flags, entry.scaleFactor, entry.deadZoneBegin, entry.deadZoneEnd);
         if (entry.flags & BindCommand)
         {
            if (entry.breakConsoleCommand)
               Con::evaluate(entry.breakConsoleCommand, false);
         }
         else if (!isEmpty(entry.consoleFunction))
            callFunction(entry.consoleFunction, value);
         freeText(entry.breakConsoleCommand);
         return true;
      }

      case InputActionMove:
      {
         // Motions are looked up by objType, where buttons use objInst, and leave nothing in
         // gBreakTable because no release follows.
         const Node* node = findNodeForEvent(event, event->objType);
         if (!node)
            return false;
         // A command binding has no function, so on an axis it uses up the motion without running
         // its texts.
         if (isEmpty(node->consoleFunction))
            return true;
         // Both arguments are worked out before the script starts, and node is not read
         // afterwards.
         callFunction(node->consoleFunction, motionValue(event->fValue, event->deviceType, *node));
         return true;
      }

      default:
         return false;
   }
}

//--- the input-map script ------------------------------------------------------------------------

namespace
{
   void writeText(Stream& stream, const char* text)
   {
      stream.write(Str::length(text), text);
   }

   void writeQuotedEscaped(Stream& stream, const char* text)
   {
      if (!text)
         text = "";
      // Escaping can lengthen the text, so the buffer is sized for the escaped form first.
      const U32 size = Con::expandEscapeSize(text);
      char* escaped = static_cast<char*>(Memory::mallocTracked(size, __FILE__, __LINE__));
      Con::expandEscape(escaped, size, text);
      writeText(stream, "\"");
      writeText(stream, escaped);
      writeText(stream, "\"");
      Memory::freeTracked(escaped);
   }
}

// Writes the part after "NAME." and gives false, with nothing written, when the device or key has
// no name.
bool ActionMap::writeBinding(Stream& stream, const DeviceMap& map, const Node& node, bool escaped)
{
   char device[32];
   char key[64];
   if (!getDeviceName(map.deviceType, map.deviceInst, device, sizeof(device)) ||
       !getKeyString(node.action, key, sizeof(key)))
      return false;

   char text[256];
   Str::format(text, sizeof(text), "%s(%s, \"%s%s\"", (node.flags & BindCommand) ? "bindCmd" : "bind", device,
               getModifierString(node.modifiers), key);
   writeText(stream, text);
   // The letters' order is free for the reader, the values' order is not: dead zone, then scale,
   // as processBind takes them. A scale of 2 with a zone of 0.1 to 0.3 gives SD, "0.1 0.3", 2 and
   // then the function.
   if (node.flags & (Ranged | HasScale | HasDeadZone | Inverted))
   {
      writeText(stream, ", ");
      if (node.flags & HasScale)
         writeText(stream, "S");
      if (node.flags & Ranged)
         writeText(stream, "R");
      if (node.flags & HasDeadZone)
         writeText(stream, "D");
      if (node.flags & Inverted)
         writeText(stream, "I");
   }
   if (node.flags & HasDeadZone)
   {
      Str::format(text, sizeof(text), ", \"%g %g\"", node.deadZoneBegin, node.deadZoneEnd);
      writeText(stream, text);
   }
   if (node.flags & HasScale)
   {
      Str::format(text, sizeof(text), ", %g", node.scaleFactor);
      writeText(stream, text);
   }
   if (node.flags & BindCommand)
   {
      // Make comes before break, the order in which bindCmd takes them.
      for (const char* command : { node.makeConsoleCommand, node.breakConsoleCommand })
      {
         writeText(stream, ", ");
         if (escaped)
            writeQuotedEscaped(stream, command);
         else
         {
            writeText(stream, "\"");
            writeText(stream, command ? command : "");
            writeText(stream, "\"");
         }
      }
   }
   else
   {
      writeText(stream, ", ");
      writeText(stream, node.consoleFunction ? node.consoleFunction : "");
   }
   writeText(stream, ");");
   return true;
}

bool ActionMap::dumpActionMap(const char* fileName, bool append)
{
   const char* name = getName() ? getName() : "";
   if (!fileName || !fileName[0])
   {
      // The console listing: the same lines, neither escaped nor checked, one print each (a line
      // longer than the buffer is shown cut).
      Vector<char> buffer;
      buffer.setSize(4096);
      for (const DeviceMap* map : mDeviceMaps)
         for (const Node& node : map->nodeMap)
         {
            // A new stream over the same buffer starts each line at its beginning, so a binding
            // that cannot be written is simply overwritten by the next.
            MemStream out(buffer.size(), buffer.address());
            writeText(out, name);
            writeText(out, ".");
            if (!writeBinding(out, *map, node, false))
               continue;
            // Leaves room for the terminator: a full buffer of 4096 bytes is cut to 4095
            // characters.
            const U32 length = getMin(out.getPosition(), buffer.size() - 1);
            buffer[length] = 0;
            Con::printf("%s", buffer.address());
         }
      return true;
   }

   // All names are checked before the file is opened, so a refused save leaves an existing file
   // untouched.
   if (!Con::isPlainIdentifier(name))
   {
      Con::errorf("ActionMap::save - the map's name '%s' is not an identifier; the input map is not written.", name);
      return false;
   }
   for (const DeviceMap* map : mDeviceMaps)
      for (const Node& node : map->nodeMap)
         if (!(node.flags & BindCommand) && !Con::isPlainIdentifier(node.consoleFunction))
         {
            Con::errorf("ActionMap::save - the function name '%s' is not an identifier; the input map is not written.",
                        node.consoleFunction ? node.consoleFunction : "");
            return false;
         }

   FileStream stream;
   const bool opened = gResourceManager && gResourceManager->openFileForWrite(
                                              stream, fileName, append ? FileStream::WriteAppend : FileStream::Write);
   if (!opened)
   {
      Con::errorf("Unable to open file '%s' for writing.", fileName);
      return false;
   }
   if (append)
      stream.setPosition(stream.getStreamSize());
   else
      writeText(stream, "// Kavrel Input Map File\n");

   char text[512];
   // Deleting a map of the same name first lets the script be executed repeatedly without the new
   // map clashing with the old one.
   Str::format(text, sizeof(text), "if (isObject(%s)) %s.delete();\nnew ActionMap(%s);\n", name, name, name);
   writeText(stream, text);
   for (const DeviceMap* map : mDeviceMaps)
      for (const Node& node : map->nodeMap)
      {
         const U32 start = stream.getPosition();
         writeText(stream, name);
         writeText(stream, ".");
         if (writeBinding(stream, *map, node, true))
            writeText(stream, "\n");
         else
            stream.setPosition(start);
      }
   stream.close();
   return true;
}

//------------------------------------------------------------------------------
// Script methods

ConsoleMethod(ActionMap, bind, bool, 5, 10, "actionMap.bind( device, action, [modifier spec, mod...], command )")
{
   // Skips the method name and the object, so the device becomes argv[0]. The minimum of 5
   // arguments leaves the 3 that processBind asserts.
   return object->processBind(argc - 2, argv + 2);
}

ConsoleMethod(ActionMap, bindCmd, bool, 6, 6, "actionMap.bindCmd( device, action, makeCmd, breakCmd )")
{
   return object->processBindCmd(argv[2], argv[3], argv[4], argv[5]);
}

ConsoleMethod(ActionMap, unbind, bool, 4, 4, "actionMap.unbind( device, action )")
{
   return object->processUnbind(argv[2], argv[3]);
}

ConsoleMethod(ActionMap, save, void, 2, 4, "actionMap.save( [fileName], [append] )")
{
   // Without a file name the map is listed on the console.
   if (argc < 3 || !argv[2][0])
   {
      object->dumpActionMap(nullptr, false);
      return;
   }
   char fileName[1024];
   if (!Con::expandScriptFilename(fileName, sizeof(fileName), argv[2]))
      return;
   // The append argument is optional and counts as false when left out.
   object->dumpActionMap(fileName, argc > 3 && Str::toBool(argv[3]));
}

ConsoleMethod(ActionMap, push, void, 2, 2, "actionMap.push()")
{
   if (SimSet* active = Sim::getActiveActionMapSet())
      active->pushObject(object);
}

// Takes out this map wherever it stands in the set, not whichever was pushed last. Keys pressed
// through it still get their release from gBreakTable.
ConsoleMethod(ActionMap, pop, void, 2, 2, "actionMap.pop()")
{
   if (SimSet* active = Sim::getActiveActionMapSet())
      active->removeObject(object);
}

ConsoleMethod(ActionMap, getBinding, const char*, 3, 3, "actionMap.getBinding( command )")
{
   return object->getBinding(argv[2]);
}

ConsoleMethod(ActionMap, getCommand, const char*, 4, 4, "actionMap.getCommand( device, action )")
{
   return object->getCommand(argv[2], argv[3]);
}

ConsoleMethod(ActionMap, isInverted, bool, 4, 4, "actionMap.isInverted( device, action )")
{
   return object->isInverted(argv[2], argv[3]);
}

ConsoleMethod(ActionMap, getScale, F32, 4, 4, "actionMap.getScale( device, action )")
{
   return object->getScale(argv[2], argv[3]);
}

ConsoleMethod(ActionMap, getDeadZone, const char*, 4, 4, "actionMap.getDeadZone( device, action )")
{
   return object->getDeadZone(argv[2], argv[3]);
}
