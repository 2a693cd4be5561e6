// Key descriptions of action maps: the key table, modifier words, device names, and their text forms.
#include "sim/actionMap.h"

#include "platform/platformInput.h"
#include "platform/platformString.h"

namespace
{
   // Turns key and device descriptions into codes and codes back into text, with the tables below
   // serving both directions. Parsing takes modifier words up to the first blank, then
   // parseKeyName tries a single character, the named characters and the key table, in that order.
   // Writing prefers the character a key produces, then letters and digits, then the table.
   // Character lookups go through Input, so the code of a written character follows the keyboard
   // layout, while table codes are fixed.
   enum : U8
   {
      KeyType = InputObjKey,
      ButtonType = InputObjButton,
      AxisType = InputObjPov, ///< axes and point-of-view hats share the type
   };

   /// One row of the key table, or a numbered run of rows ("f1" to "f24"): `count` rows named
   /// `name` followed by firstIndex, firstIndex + 1, ..., with codes from `code` on.
   struct KeyRow
   {
      const char* name;
      U8 type;
      U16 code;
      U16 count;
      // Not used when count is 1, because such a name is matched and written whole.
      U16 firstIndex;
   };

   // Searched in order without regard to case; the first match wins, also when a code is
   // written back ("return" before "enter", "alt" before "cmd").
   const KeyRow gKeyTable[] = {
      { "backspace", KeyType, KEY_BACKSPACE, 1, 0 },
      { "tab", KeyType, KEY_TAB, 1, 0 },
      { "return", KeyType, KEY_RETURN, 1, 0 },
      { "enter", KeyType, KEY_RETURN, 1, 0 },
      { "shift", KeyType, KEY_SHIFT, 1, 0 },
      { "ctrl", KeyType, KEY_CONTROL, 1, 0 },
      { "alt", KeyType, KEY_ALT, 1, 0 },
      { "pause", KeyType, KEY_PAUSE, 1, 0 },
      { "capslock", KeyType, KEY_CAPSLOCK, 1, 0 },
      { "escape", KeyType, KEY_ESCAPE, 1, 0 },
      { "space", KeyType, KEY_SPACE, 1, 0 },
      { "pagedown", KeyType, KEY_PAGE_DOWN, 1, 0 },
      { "pageup", KeyType, KEY_PAGE_UP, 1, 0 },
      { "end", KeyType, KEY_END, 1, 0 },
      { "home", KeyType, KEY_HOME, 1, 0 },
      { "left", KeyType, KEY_LEFT, 1, 0 },
      { "up", KeyType, KEY_UP, 1, 0 },
      { "right", KeyType, KEY_RIGHT, 1, 0 },
      { "down", KeyType, KEY_DOWN, 1, 0 },
      { "print", KeyType, KEY_PRINT, 1, 0 },
      { "insert", KeyType, KEY_INSERT, 1, 0 },
      { "delete", KeyType, KEY_DELETE, 1, 0 },
      { "help", KeyType, KEY_HELP, 1, 0 },
      { "win_lwindow", KeyType, KEY_LWINDOWS, 1, 0 },
      { "win_rwindow", KeyType, KEY_RWINDOWS, 1, 0 },
      { "win_apps", KeyType, KEY_MENU, 1, 0 },
      { "cmd", KeyType, KEY_ALT, 1, 0 },
      { "opt", KeyType, 144, 1, 0 },
      { "lopt", KeyType, 145, 1, 0 },
      { "ropt", KeyType, 146, 1, 0 },
      { "numpad", KeyType, KEY_NUMPAD0, 10, 0 },
      { "numpadmult", KeyType, KEY_MULTIPLY, 1, 0 },
      { "numpadadd", KeyType, KEY_ADD, 1, 0 },
      { "numpadsep", KeyType, KEY_SEPARATOR, 1, 0 },
      { "numpadminus", KeyType, KEY_SUBTRACT, 1, 0 },
      { "numpaddecimal", KeyType, KEY_DECIMAL, 1, 0 },
      { "numpaddivide", KeyType, KEY_DIVIDE, 1, 0 },
      { "numpadenter", KeyType, KEY_NUMPADENTER, 1, 0 },
      { "f", KeyType, KEY_F1, 24, 1 },
      { "numlock", KeyType, KEY_NUMLOCK, 1, 0 },
      { "scrolllock", KeyType, KEY_SCROLLLOCK, 1, 0 },
      { "lshift", KeyType, KEY_LSHIFT, 1, 0 },
      { "rshift", KeyType, KEY_RSHIFT, 1, 0 },
      { "lcontrol", KeyType, KEY_LCONTROL, 1, 0 },
      { "rcontrol", KeyType, KEY_RCONTROL, 1, 0 },
      { "lalt", KeyType, KEY_LALT, 1, 0 },
      { "ralt", KeyType, KEY_RALT, 1, 0 },
      { "tilde", KeyType, KEY_TILDE, 1, 0 },
      { "minus", KeyType, KEY_MINUS, 1, 0 },
      { "equals", KeyType, KEY_EQUALS, 1, 0 },
      { "lbracket", KeyType, KEY_LBRACKET, 1, 0 },
      { "rbracket", KeyType, KEY_RBRACKET, 1, 0 },
      { "backslash", KeyType, KEY_BACKSLASH, 1, 0 },
      { "semicolon", KeyType, KEY_SEMICOLON, 1, 0 },
      { "apostrophe", KeyType, KEY_APOSTROPHE, 1, 0 },
      { "comma", KeyType, KEY_COMMA, 1, 0 },
      { "period", KeyType, KEY_PERIOD, 1, 0 },
      { "slash", KeyType, KEY_SLASH, 1, 0 },
      { "lessthan", KeyType, KEY_OEM_102, 1, 0 },
      { "button", ButtonType, KEY_BUTTON0, 32, 0 },
      { "xaxis", AxisType, InputObjXAxis, 1, 0 },
      { "yaxis", AxisType, InputObjYAxis, 1, 0 },
      { "zaxis", AxisType, InputObjZAxis, 1, 0 },
      { "rxaxis", AxisType, InputObjRXAxis, 1, 0 },
      { "ryaxis", AxisType, InputObjRYAxis, 1, 0 },
      { "rzaxis", AxisType, InputObjRZAxis, 1, 0 },
      { "slider", AxisType, InputObjSlider, 1, 0 },
      { "xpov", AxisType, 516, 1, 0 },
      { "ypov", AxisType, 517, 1, 0 },
      { "upov", AxisType, KEY_POV_UP, 1, 0 },
      { "dpov", AxisType, KEY_POV_DOWN, 1, 0 },
      { "lpov", AxisType, KEY_POV_LEFT, 1, 0 },
      { "rpov", AxisType, KEY_POV_RIGHT, 1, 0 },
      { "xpov2", AxisType, 530, 1, 0 },
      { "ypov2", AxisType, 531, 1, 0 },
      { "upov2", AxisType, KEY_POV2_UP, 1, 0 },
      { "dpov2", AxisType, KEY_POV2_DOWN, 1, 0 },
      { "lpov2", AxisType, KEY_POV2_LEFT, 1, 0 },
      { "rpov2", AxisType, KEY_POV2_RIGHT, 1, 0 },
      { "anykey", KeyType, ActionMap::AnyKeyCode, 1, 0 },
   };

   // A spelled-out name for a character. Its code is asked from Input when parsed, so it follows
   // the layout, unlike a row of the key table.
   struct NamedCharacter
   {
      const char* name;
      U8 character;
   };

   // Some names, such as "comma" and "minus", are also in the key table, which then serves as the
   // fallback when the layout has no key for the character. "grave" and "doublequote" have no such
   // row and fail to parse in that case.
   const NamedCharacter gNamedCharacters[] = {
      { "space", 32 },   { "doublequote", 34 }, { "apostrophe", 39 }, { "comma", 44 },
      { "minus", 45 },   { "period", 46 },      { "backslash", 92 },  { "grave", 96 },
      { "super2", 178 }, { "super3", 179 },     { "acute", 180 },
   };

   struct ModifierWord
   {
      const char* word;
      U8 bits;
   };

   // "alt" and "cmd" set the same bits, so both parse to the same binding, and getModifierString
   // writes it back as "alt".
   const ModifierWord gModifierWords[] = {
      { "shift", 0x03 }, { "ctrl", 0x0C }, { "alt", 0x30 }, { "cmd", 0x30 }, { "opt", 0xC0 },
   };

   struct DeviceName
   {
      const char* name;
      U32 type;
   };

   // Compared as prefixes, so no name here may be the beginning of another one.
   const DeviceName gDeviceNames[] = {
      { "keyboard", KeyboardDeviceType },
      { "mouse", MouseDeviceType },
      { "joystick", JoystickDeviceType },
   };

   /// Codes the layout gives to keys with a character are above the named keys (help is 22).
   constexpr U16 LastNamedKeyCode = KEY_HELP;

   // Leaves out the blank (32): it ends the modifier words of a description, so the space key has
   // to be spelled out.
   bool isKeyCharacter(U32 c)
   {
      return (c >= 33 && c <= 126) || c == 145 || c == 146 || (c >= 160 && c <= 255);
   }

   /// The row (and index within a numbered run) whose name is `name`.
   const KeyRow* findKeyRow(const char* name, U32& index)
   {
      for (const KeyRow& row : gKeyTable)
      {
         const U32 prefix = Str::length(row.name);
         if (row.count == 1)
         {
            if (!Str::compareNoCase(name, row.name))
            {
               index = 0;
               return &row;
            }
            continue;
         }
         // A bare prefix such as "button" is no match; a numbered run needs its digits.
         if (Str::compareNNoCase(name, row.name, prefix) || !name[prefix])
            continue;
         const char* digits = name + prefix;
         // Text other than digits leaves the name to later rows: "numpadadd" fails the "numpad"
         // run here and is found by its own row. The limit of three digits keeps the conversion
         // from overflowing.
         if (Str::spanIncluding(digits, "0123456789") != Str::length(digits) || Str::length(digits) > 3)
            continue;
         const U32 number = U32(Str::toInt(digits));
         // Exactly the written form: "f1", not "f01".
         char expected[16];
         Str::format(expected, sizeof(expected), "%u", number);
         if (Str::compare(expected, digits) || number < row.firstIndex || number >= U32(row.firstIndex + row.count))
            continue;
         // For "f5" the number is 5 and firstIndex 1, so the index is 4 and the caller gets KEY_F1
         // + 4.
         index = number - row.firstIndex;
         return &row;
      }
      return nullptr;
   }

   // Writes type and code only on success and leaves the flags alone, which createEventDescriptor
   // has already set by then.
   bool parseKeyName(const char* name, EventDescriptor* out)
   {
      if (!name[0])
         return false;
      if (!name[1])
      {
         // Unsigned, so that characters above 127 compare as 128 to 255 and not as negative
         // numbers.
         const U8 c = U8(name[0]);
         if (!isKeyCharacter(c))
            return false;
         U16 code = Input::getKeyCode(c);
         // A code in the range of the named keys means the layout has no character key for this
         // one. Letters and digits still get their fixed codes, so they can be bound under any
         // layout; other characters are refused.
         if (code <= LastNamedKeyCode)
         {
            // Setting bit 0x20 folds upper case into lower: 'Q' is 81, becomes 113, and 113 - 97
            // gives KEY_A + 16, the same as for 'q'.
            if (Str::isAlpha(char(c)))
               code = U16(KEY_A + ((c | 0x20) - 'a'));
            else if (Str::isDigit(char(c)))
               code = U16(KEY_0 + (c - '0'));
            else
               return false;
         }
         out->eventType = KeyType;
         out->eventCode = code;
         return true;
      }
      for (const NamedCharacter& named : gNamedCharacters)
      {
         if (Str::compareNoCase(name, named.name))
            continue;
         const U16 code = Input::getKeyCode(named.character);
         // Without a usable code from the layout the search stops, and the same name is tried in
         // the key table.
         if (code > LastNamedKeyCode)
         {
            out->eventType = KeyType;
            out->eventCode = code;
            return true;
         }
         break;
      }
      U32 index = 0;
      const KeyRow* row = findKeyRow(name, index);
      if (!row)
         return false;
      out->eventType = row->type;
      out->eventCode = U16(row->code + index);
      return true;
   }
}

// Works pair by pair: 0x01 becomes 0x03, and 0x05 becomes 0x0F. Bits above the low eight are
// dropped.
U32 ActionMap::completeModifiers(U32 modifiers)
{
   U32 complete = 0;
   for (U32 pair : { 0x03u, 0x0Cu, 0x30u, 0xC0u })
      if (modifiers & pair)
         complete |= pair;
   return complete;
}

bool ActionMap::createEventDescriptor(const char* text, EventDescriptor* out)
{
   AssertFatal(text && out, "ActionMap::createEventDescriptor - no text or descriptor");
   out->flags = 0;
   const char* blank = Str::findChar(text, ' ');
   // Without a blank the whole text is the key, so "ctrl" alone means the control key itself and
   // sets no modifier flag.
   if (!blank)
      return parseKeyName(text, out);

   // The words before the first blank, joined by '-'; unknown words are ignored.
   const char* word = text;
   // For "shift-ctrl a" the passes find "shift" (0x03) and "ctrl" (0x0C), giving flags 0x0F, and
   // "a" is left as the key name.
   while (word < blank)
   {
      const char* end = word;
      while (end < blank && *end != '-')
         end++;
      const U32 length = U32(end - word);
      // The lengths must agree as well, or the beginning of a modifier word, or the empty word in
      // "shift--ctrl", would count as a match.
      for (const ModifierWord& modifier : gModifierWords)
         if (length == Str::length(modifier.word) && !Str::compareNNoCase(word, modifier.word, length))
            out->flags |= modifier.bits;
      // Steps over the '-'; after the last word it lands on the blank and ends the loop.
      word = end < blank ? end + 1 : end;
   }
   // Everything after the first blank is the key name, so a second blank or a missing key makes
   // the description fail. The flags found so far stay set even then.
   return parseKeyName(blank + 1, out);
}

bool ActionMap::getDeviceTypeAndInstance(const char* device, U32& deviceType, U32& deviceInst)
{
   for (const DeviceName& entry : gDeviceNames)
   {
      const U32 length = Str::length(entry.name);
      // Only the beginning is compared; what follows is read as the instance, so "mouse1" gives
      // the mouse type and instance 1.
      if (Str::compareNNoCase(device, entry.name, length))
         continue;
      const S32 instance = Str::toInt(device + length);
      deviceType = entry.type;
      // A negative number would turn into a huge unsigned instance, so it counts as 0.
      deviceInst = instance < 0 ? 0 : U32(instance);
      return true;
   }
   return false;
}

bool ActionMap::getDeviceName(U32 deviceType, U32 deviceInst, char* buffer, U32 size)
{
   switch (deviceType)
   {
      case KeyboardDeviceType:
         // The first keyboard keeps its plain name; another one keeps its number, or saving would move its bindings.
         if (deviceInst)
            Str::format(buffer, size, "keyboard%u", deviceInst);
         else
            Str::format(buffer, size, "keyboard");
         return true;
      case MouseDeviceType:
         // The number is written even for instance 0; getDeviceTypeAndInstance reads "mouse0" back
         // as the same device.
         Str::format(buffer, size, "mouse%u", deviceInst);
         return true;
      case JoystickDeviceType:
         Str::format(buffer, size, "joystick%u", deviceInst);
         return true;
      default:
         Con::errorf("ActionMap::getDeviceName: unknown device type specified, %d (inst: %d)", S32(deviceType),
                     S32(deviceInst));
         return false;
   }
}

const char* ActionMap::getModifierString(U32 modifiers)
{
   // Completing the pairs first lets an event with one shift key down (0x01) give the same text as
   // a parsed binding (0x03). Each named result ends in the blank that createEventDescriptor
   // splits at, so key text can follow directly.
   switch (completeModifiers(modifiers))
   {
      case 0x03:
         return "shift ";
      case 0x0C:
         return "ctrl ";
      case 0x0F:
         return "shift-ctrl ";
      case 0x30:
         return "alt ";
      case 0x33:
         return "shift-alt ";
      case 0x3C:
         return "ctrl-alt ";
      case 0x3F:
         return "shift-ctrl-alt ";
      case 0xC0:
         return "opt ";
      case 0xC3:
         return "shift-opt ";
      case 0xCC:
         return "ctrl-opt ";
      case 0xCF:
         return "shift-ctrl-opt ";
      default:
         return "";
   }
}

bool ActionMap::getKeyString(U32 action, char* buffer, U32 size)
{
   // The copy of a character name below is given no size, so the buffer has to hold the longest
   // name from the start.
   AssertFatal(size >= 32, "ActionMap::getKeyString - buffer too small");
   // A character is the key's text only when it reads back as this key: the numeric pad's '0' or
   // '-' would otherwise come back as the main row's.
   const U16 character = action <= 0xFFFF ? Input::getAscii(U16(action), 0) : 0;
   if (isKeyCharacter(character) && Input::getKeyCode(character) == action)
   {
      for (const NamedCharacter& named : gNamedCharacters)
         if (named.character == character)
         {
            Str::copy(buffer, named.name);
            return true;
         }
      buffer[0] = char(character);
      buffer[1] = 0;
      return true;
   }
   // Reached when the layout offers no character that reads back as this key; the counterpart of
   // the letter and digit fallback in parseKeyName.
   if (action >= KEY_A && action <= KEY_Z)
   {
      buffer[0] = char('a' + (action - KEY_A));
      buffer[1] = 0;
      return true;
   }
   if (action >= KEY_0 && action <= KEY_9)
   {
      buffer[0] = char('0' + (action - KEY_0));
      buffer[1] = 0;
      return true;
   }
   for (const KeyRow& row : gKeyTable)
   {
      // A numbered run covers code to code + count - 1: KEY_F1 + 4 falls into the "f" run and is
      // written as 1 + 4, "f5".
      if (action < row.code || action >= U32(row.code + row.count))
         continue;
      if (row.count == 1)
         Str::format(buffer, size, "%s", row.name);
      else
         Str::format(buffer, size, "%s%u", row.name, row.firstIndex + (action - row.code));
      return true;
   }
   Con::errorf("ActionMap::getKeyString: no string for action %d", S32(action));
   // Leaves an empty text, so a caller that ignores the result does not read an unset buffer.
   buffer[0] = 0;
   return false;
}

const char* ActionMap::buildActionString(const InputEvent* event)
{
   // A motion is identified by its axis type, a key or button by its own code, matching what
   // parseKeyName stores in eventCode.
   const U32 code = event->action == InputActionMove ? event->objType : event->objInst;
   char key[64];
   if (!getKeyString(code, key, sizeof(key)))
      return "";
   const char* modifiers = getModifierString(event->modifier);
   const U32 size = Str::length(modifiers) + Str::length(key) + 1;
   char* result = Con::getReturnBuffer(size);
   Str::format(result, size, "%s%s", modifiers, key);
   return result;
}
