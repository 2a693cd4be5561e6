// The console type table and the basic types: text to and from the native values of fields and variables.
#include "console/core/consoleTypes.h"

#include <cstdio>

#include "core/stringTable.h"
#include "math/color.h"
#include "platform/platformString.h"

// Converts between script text and the native values behind fields and variables. A ConsoleType or
// ConsolePrepType line below defines a static instance, whose base constructor takes the next id
// and links the instance into a list. initialize() turns that list into a table, which getType()
// indexes by id. The instance's setData() then parses texts into the memory at dptr, and getData()
// turns that memory back into text. dptr must point at a value of the type's own native kind,
// because the conversions cast it unchecked.
ConsoleBaseType* ConsoleBaseType::smListHead = nullptr;
// Both statics have constant initialisers, so they are in place before the first type instance is
// constructed, whichever source file that happens in.
S32 ConsoleBaseType::smConsoleTypeCount = 0;

namespace
{
   // A function-local static is built on first use, so the table does not depend on the order of
   // static construction. It is empty until initialize() runs, and getType() gives null until
   // then.
   Vector<ConsoleBaseType*>& typeTable()
   {
      static Vector<ConsoleBaseType*> table;
      return table;
   }
}

// Ids follow construction order, which the language leaves open between source files. They can
// differ from build to build, so refer to a type through its id variable, never by a fixed number.
// That variable starts at the constant -1, set before constructors run, so the id written here is
// not overwritten.
ConsoleBaseType::ConsoleBaseType(U32 size, S32* idPtr, const char* typeName)
{
   mTypeSize = size;
   mTypeName = typeName;
   mTypeID = smConsoleTypeCount++;
   *idPtr = mTypeID;
   // Links the raw pointer at the head, so the list runs from the newest type to the oldest. The
   // instance must live as long as the list and the table are used.
   mListNext = smListHead;
   smListHead = this;
}

void ConsoleBaseType::initialize()
{
   Vector<ConsoleBaseType*>& table = typeTable();
   // One slot more than there are types: three types take ids 0 to 2 in a table of four, and slot
   // 3 stays null. A type constructed after this call is not found until initialize() runs again.
   table.setSize(U32(smConsoleTypeCount + 1));
   for (U32 i = 0; i < table.size(); i++)
      table[i] = nullptr;
   for (ConsoleBaseType* walk = smListHead; walk; walk = walk->mListNext)
      table[U32(walk->mTypeID)] = walk;
}

ConsoleBaseType* ConsoleBaseType::getType(S32 typeID)
{
   Vector<ConsoleBaseType*>& table = typeTable();
   // The sign is tested before the cast to unsigned. An unset id of -1, or a negative FieldKind in
   // a Field's type, therefore gives null instead of a huge index.
   if (typeID < 0 || U32(typeID) >= table.size())
      return nullptr;
   return table[U32(typeID)];
}

//------------------------------------------------------------------------------

namespace
{
   const char* internedOrEmpty(StringTableEntry entry)
   {
      return entry ? entry : "";
   }

   /// Reads "a b c" into a list: one number per blank-separated position; stops at the first
   /// position that holds no number. Tabs do not separate, a comma ends the list.
   template <class T, class Store>
   void parseList(const char* text, const char* format, Store store)
   {
      const char* values = text;
      const char* end = text + Str::length(text);
      // "3 7 x 9" stores 3 and 7, then stops at x. Empty text stores nothing, and a single
      // trailing blank leaves values at end, which finishes the loop.
      while (values < end)
      {
         T value;
         if (Str::scan(values, format, &value) != 1)
            break;
         store(value);
         const char* next = Str::findChar(values + 1, ' ');
         if (!next || next >= end)
            break;
         values = next + 1;
      }
   }

   /// Joins elements with blanks into return-buffer scratch.
   template <class T, class Format>
   const char* joinList(const Vector<T>& list, U32 perElement, Format format)
   {
      // perElement is the room for one element with its blank: the longest S32, -2147483648, needs
      // 12 of the 15 bytes callers pass. Three such elements get 3 * 15 + 16 = 61 bytes.
      U32 size = list.size() * perElement + 16;
      char* buffer = Con::getReturnBuffer(size);
      // Makes an empty list read as "", since neither the loop nor the trimming of the last blank
      // writes anything then.
      buffer[0] = 0;
      U32 used = 0;
      for (U32 i = 0; i < list.size() && used < size; i++)
         used += U32(format(buffer + used, size - used, list[i]));
      // The last blank goes.
      if (used && used <= size)
         buffer[used - 1] = 0;
      return buffer;
   }

   // Returns a reference to the slot itself, so that a setter can assign through it.
   StringTableEntry& entryAt(void* dptr)
   {
      return *static_cast<StringTableEntry*>(dptr);
   }
}

//------------------------------------------------------------------------------
// Texts

ConsoleType(string, TypeString, sizeof(StringTableEntry));

ConsoleGetType(TypeString)
{
   return internedOrEmpty(entryAt(dptr));
}

// Interning here ignores case, so the text may read back in the spelling that was interned first.
// TypeCaseString passes true to keep spellings apart.
ConsoleSetType(TypeString)
{
   if (argc == 1)
      entryAt(dptr) = gStringTable->insert(argv[0]);
   else
      Con::printf("(TypeString) Cannot set multiple args to a single string.");
}

ConsoleType(caseString, TypeCaseString, sizeof(StringTableEntry));

ConsoleGetType(TypeCaseString)
{
   return internedOrEmpty(entryAt(dptr));
}

ConsoleSetType(TypeCaseString)
{
   if (argc == 1)
      entryAt(dptr) = gStringTable->insert(argv[0], true);
   else
      Con::printf("(TypeCaseString) Cannot set multiple args to a single string.");
}

ConsolePrepType(filename, TypeFilename, sizeof(StringTableEntry));

ConsoleGetType(TypeFilename)
{
   return internedOrEmpty(entryAt(dptr));
}

// An illegal name or a wrong argument count leaves the old value in place. Expansion happens here
// too, so the setter does not rely on prepData() having run.
ConsoleSetType(TypeFilename)
{
   if (argc != 1)
   {
      Con::printf("(TypeFilename) Cannot set multiple args to a single filename.");
      return;
   }
   // The expanded path lives on the stack, so the slot must receive the interned entry and not
   // this buffer.
   char buffer[1024];
   if (Con::expandScriptFilename(buffer, sizeof(buffer), argv[0]))
      entryAt(dptr) = gStringTable->insert(buffer);
   else
      Con::warnf("(TypeFilename) illegal filename detected: %s", argv[0]);
}

// The result is either the caller's buffer or data itself, so use the returned pointer and do not
// assume that buffer was filled. On failure the text passes through unchanged after the warning.
ConsolePrepData(TypeFilename)
{
   if (Con::expandScriptFilename(buffer, bufferSize, data))
      return buffer;
   Con::warnf("(TypeFilename) illegal filename detected: %s", data);
   return data;
}

//------------------------------------------------------------------------------
// Numbers

ConsoleType(char, TypeS8, sizeof(U8));

// The byte is read as unsigned: "-1" is stored as 255 and reads back as "255", and "300" keeps its
// low 8 bits, 44.
ConsoleGetType(TypeS8)
{
   char* buffer = Con::getReturnBuffer(16);
   Str::format(buffer, 16, "%d", S32(*static_cast<U8*>(dptr)));
   return buffer;
}

ConsoleSetType(TypeS8)
{
   if (argc == 1)
      *static_cast<U8*>(dptr) = U8(Str::toInt(argv[0]));
   else
      Con::printf("(TypeU8) Cannot set multiple args to a single S32.");
}

ConsoleType(int, TypeS32, sizeof(S32));

ConsoleGetType(TypeS32)
{
   char* buffer = Con::getReturnBuffer(16);
   Str::format(buffer, 16, "%d", *static_cast<S32*>(dptr));
   return buffer;
}

ConsoleSetType(TypeS32)
{
   if (argc == 1)
      *static_cast<S32*>(dptr) = Str::toInt(argv[0]);
   else
      Con::printf("(TypeS32) Cannot set multiple args to a single S32.");
}

ConsoleType(intList, TypeS32Vector, sizeof(Vector<S32>));

ConsoleGetType(TypeS32Vector)
{
   const Vector<S32>& list = *static_cast<Vector<S32>*>(dptr);
   return joinList(list, 15, [](char* out, U32 room, S32 v) { return Str::format(out, room, "%d ", v); });
}

ConsoleSetType(TypeS32Vector)
{
   Vector<S32>& list = *static_cast<Vector<S32>*>(dptr);
   // Cleared before the argument count is looked at, so a call without arguments leaves an empty
   // list as well as the message. A single text is split at blanks and ends at the first
   // non-number; with several arguments, each one adds exactly one element.
   list.clear();
   if (argc == 1)
      parseList<S32>(argv[0], "%d", [&](S32 v) { list.push_back(v); });
   else if (argc > 1)
      for (S32 i = 0; i < argc; i++)
         list.push_back(Str::toInt(argv[i]));
   else
      Con::printf("Vector<S32> must be set as { a, b, c, ... } or \"a b c ...\"");
}

ConsoleType(float, TypeF32, sizeof(F32));

ConsoleGetType(TypeF32)
{
   char* buffer = Con::getReturnBuffer(32);
   // %g keeps six significant digits, so a trip through text can lose precision: 16777216 becomes
   // "1.67772e+07", which reads back as 16777200.
   Str::format(buffer, 32, "%g", F64(*static_cast<F32*>(dptr)));
   return buffer;
}

ConsoleSetType(TypeF32)
{
   if (argc == 1)
      *static_cast<F32*>(dptr) = F32(Str::toFloat(argv[0]));
   else
      Con::printf("(TypeF32) Cannot set multiple args to a single F32.");
}

ConsoleType(floatList, TypeF32Vector, sizeof(Vector<F32>));

ConsoleGetType(TypeF32Vector)
{
   const Vector<F32>& list = *static_cast<Vector<F32>*>(dptr);
   return joinList(list, 15, [](char* out, U32 room, F32 v) { return Str::format(out, room, "%g ", F64(v)); });
}

ConsoleSetType(TypeF32Vector)
{
   Vector<F32>& list = *static_cast<Vector<F32>*>(dptr);
   list.clear();
   if (argc == 1)
      parseList<F32>(argv[0], "%g", [&](F32 v) { list.push_back(v); });
   else if (argc > 1)
      for (S32 i = 0; i < argc; i++)
         list.push_back(F32(Str::toFloat(argv[i])));
   else
      Con::printf("Vector<F32> must be set as { a, b, c, ... } or \"a b c ...\"");
}

//------------------------------------------------------------------------------
// Truth values

ConsoleType(bool, TypeBool, sizeof(bool));

ConsoleGetType(TypeBool)
{
   return *static_cast<bool*>(dptr) ? "1" : "0";
}

ConsoleSetType(TypeBool)
{
   if (argc == 1)
      *static_cast<bool*>(dptr) = Str::toBool(argv[0]);
   else
      Con::printf("(TypeBool) Cannot set multiple args to a single bool.");
}

ConsoleType(boolList, TypeBoolVector, sizeof(Vector<bool>));

ConsoleGetType(TypeBoolVector)
{
   const Vector<bool>& list = *static_cast<Vector<bool>*>(dptr);
   // Sized for the list, so long lists are not cut.
   return joinList(list, 2, [](char* out, U32 room, bool v) { return Str::format(out, room, "%d ", v ? 1 : 0); });
}

ConsoleSetType(TypeBoolVector)
{
   Vector<bool>& list = *static_cast<Vector<bool>*>(dptr);
   list.clear();
   // A single text is read as numbers, non-zero meaning true: "1 0 5" gives true, false, true.
   // Separate arguments go through Str::toBool instead.
   if (argc == 1)
      parseList<S32>(argv[0], "%d", [&](S32 v) { list.push_back(v != 0); });
   else if (argc > 1)
      for (S32 i = 0; i < argc; i++)
         list.push_back(Str::toBool(argv[i]));
   else
      Con::printf("Vector<bool> must be set as { a, b, c, ... } or \"a b c ...\"");
}

ConsoleType(enumval, TypeEnum, sizeof(S32));

ConsoleGetType(TypeEnum)
{
   AssertFatal(tbl, "TypeEnum field without an enum table");
   S32 value = *static_cast<S32*>(dptr);
   // The first entry with this index supplies the label, so with duplicate indices the order of
   // the table matters. A value that the table lacks reads as "".
   for (S32 i = 0; i < tbl->size; i++)
      if (tbl->table[i].index == value)
         return tbl->table[i].label;
   return "";
}

ConsoleSetType(TypeEnum)
{
   AssertFatal(tbl, "TypeEnum field without an enum table");
   if (argc != 1)
      return;
   // A label that matches no entry stores 0, whether or not the table has an entry for 0. Only
   // labels are compared, so the text of an index is not accepted unless a label spells it.
   S32 value = 0;
   for (S32 i = 0; i < tbl->size; i++)
   {
      if (!Str::compareNoCase(argv[0], tbl->table[i].label))
      {
         value = tbl->table[i].index;
         break;
      }
   }
   *static_cast<S32*>(dptr) = value;
}

ConsoleType(flag, TypeFlag, sizeof(U32));

ConsoleGetType(TypeFlag)
{
   // With a mask of several bits, one set bit is enough to read "true".
   return (*static_cast<U32*>(dptr) & flag) ? "true" : "false";
}

ConsoleSetType(TypeFlag)
{
   bool on = true;
   if (argc == 1)
      on = Str::toBool(argv[0]);
   else
      Con::printf("flag must be true or false");
   // Only the bits in flag change, so several fields can share one word. With bits 0101 and flag
   // 0010, on gives 0111 and off then gives 0101 again.
   U32& bits = *static_cast<U32*>(dptr);
   bits = on ? (bits | flag) : (bits & ~flag);
}

//------------------------------------------------------------------------------
// Colours

ConsoleType(ColorF, TypeColorF, sizeof(ColorF));

ConsoleGetType(TypeColorF)
{
   const ColorF& c = *static_cast<ColorF*>(dptr);
   char* buffer = Con::getReturnBuffer(128);
   Str::format(buffer, 128, "%g %g %g %g", F64(c.red), F64(c.green), F64(c.blue), F64(c.alpha));
   return buffer;
}

ConsoleSetType(TypeColorF)
{
   ColorF& c = *static_cast<ColorF*>(dptr);
   if (argc == 1)
   {
      // Starts from opaque black so that components missing from the text have a value: "0.5 0.2"
      // gives 0.5 0.2 0 1.
      c.set(0.0f, 0.0f, 0.0f, 1.0f);
      F32 r, g, b, a;
      // count tells which of the uninitialised locals were filled, so each is read only behind its
      // own test. Text without a leading number leaves opaque black.
      S32 count = Str::scan(argv[0], "%g %g %g %g", &r, &g, &b, &a);
      if (count >= 1) c.red = r;
      if (count >= 2) c.green = g;
      if (count >= 3) c.blue = b;
      if (count >= 4) c.alpha = a;
   }
   else if (argc == 3 || argc == 4)
   {
      c.set(F32(Str::toFloat(argv[0])), F32(Str::toFloat(argv[1])), F32(Str::toFloat(argv[2])),
            argc == 4 ? F32(Str::toFloat(argv[3])) : 1.0f);
   }
   else
      Con::printf("Color must be set as { r, g, b [,a] }");
}

ConsoleType(ColorI, TypeColorI, sizeof(ColorI));

ConsoleGetType(TypeColorI)
{
   const ColorI& c = *static_cast<ColorI*>(dptr);
   char* buffer = Con::getReturnBuffer(64);
   Str::format(buffer, 64, "%d %d %d %d", S32(c.red), S32(c.green), S32(c.blue), S32(c.alpha));
   return buffer;
}

ConsoleSetType(TypeColorI)
{
   ColorI& c = *static_cast<ColorI*>(dptr);
   if (argc == 1)
   {
      c.set(0, 0, 0, 255);
      S32 r, g, b, a;
      // %d stops at a decimal point: "0.5 1 1" yields only the leading 0, and the colour becomes 0
      // 0 0 255. Texts for TypeColorF are therefore not interchangeable with these.
      S32 count = Str::scan(argv[0], "%d %d %d %d", &r, &g, &b, &a);
      // Each number keeps its low 8 bits.
      if (count >= 1) c.red = U8(r);
      if (count >= 2) c.green = U8(g);
      if (count >= 3) c.blue = U8(b);
      if (count >= 4) c.alpha = U8(a);
   }
   else if (argc == 3 || argc == 4)
   {
      c.set(U8(Str::toInt(argv[0])), U8(Str::toInt(argv[1])), U8(Str::toInt(argv[2])),
            argc == 4 ? U8(Str::toInt(argv[3])) : U8(255));
   }
   else
      Con::printf("Color must be set as { r, g, b [,a] }");
}

//------------------------------------------------------------------------------
// Objects

ConsoleType(SimObjectPtr, TypeSimObjectPtr, sizeof(SimObject*));

ConsoleGetType(TypeSimObjectPtr)
{
   SimObject* object = *static_cast<SimObject**>(dptr);
   // Null is answered before the object system is asked, so an empty slot can be read without one.
   // An object without a name reads as its id.
   if (!object)
      return "";
   ConsoleObjectSystem* sim = Con::getObjectSystem();
   if (StringTableEntry name = sim->getName(object))
      return name;
   char* buffer = Con::getReturnBuffer(256);
   Str::format(buffer, 256, "%u", sim->getId(object));
   return buffer;
}

// Stores whatever findObject() returns, replacing the old pointer even when the lookup yields
// null.
ConsoleSetType(TypeSimObjectPtr)
{
   if (argc == 1)
      *static_cast<SimObject**>(dptr) = Con::getObjectSystem()->findObject(argv[0]);
   else
      Con::printf("(TypeSimObjectPtr) Cannot set multiple args to a single S32.");
}

// Shares its script-facing name with TypeSimObjectPtr, so getTypeClassName() cannot tell the two
// apart; the id and getTypeName() can.
ConsoleType(SimObjectPtr, TypeSimObjectName, sizeof(SimObject*));

ConsoleGetType(TypeSimObjectName)
{
   SimObject* object = *static_cast<SimObject**>(dptr);
   if (!object)
      return "";
   // An unnamed object reads as "", the same as a null pointer, so this text cannot show whether
   // the slot is set.
   return internedOrEmpty(Con::getObjectSystem()->getName(object));
}

ConsoleSetType(TypeSimObjectName)
{
   if (argc == 1)
      *static_cast<SimObject**>(dptr) = Con::getObjectSystem()->findObject(argv[0]);
   else
      Con::printf("(TypeSimObjectName) Cannot set multiple args to a single S32.");
}
