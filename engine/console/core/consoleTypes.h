// Console data types: conversions between script text and the native values of fields and variables.
#pragma once

#include "console/core/console.h"
#include "core/tVector.h"

/// The labels of an enumerated field.
class EnumTable
{
public:
   struct Enums
   {
      S32 index;
      const char* label;
   };

   S32 size;
   const Enums* table;

   EnumTable(S32 inSize, const Enums* inTable) : size(inSize), table(inTable) {}
};

/// One registered type: a static instance per type, numbered in order of construction.
class ConsoleBaseType
{
public:
   /// Takes the next type id and stores it in *idPtr (which reads -1 until then).
   ConsoleBaseType(U32 size, S32* idPtr, const char* typeName);
   virtual ~ConsoleBaseType() {}

   /// Parses argc texts into the value at dptr. A plain assignment gives argc 1.
   virtual void setData(void* dptr, S32 argc, const char** argv, const EnumTable* table, U32 flags) = 0;
   /// The value as text, in return-buffer scratch or interned.
   virtual const char* getData(void* dptr, const EnumTable* table, U32 flags) = 0;
   /// The script-facing name ("string", "int", ...).
   virtual const char* getTypeClassName() = 0;
   virtual bool isDatablockType() { return false; }
   /// The datablock class a datablock pointer type refers to; null for other types.
   virtual const char* getDatablockClassName() { return nullptr; }
   /// The text an assignment stores: data unchanged, except for file names.
   virtual const char* prepData(const char* data, char* buffer, U32 bufferSize) { return data; }

   S32 getTypeID() const { return mTypeID; }
   U32 getTypeSize() const { return mTypeSize; }
   const char* getTypeName() const { return mTypeName; }
   ConsoleBaseType* getListNext() const { return mListNext; }
   /// The class of inspector row that edits values of this type; "" until the inspector's
   /// field editors name one at start-up.
   const char* getInspectorRowClass() const { return mInspectorRowClass; }
   void setInspectorRowClass(const char* className) { mInspectorRowClass = className ? className : ""; }

   /// Builds the id-indexed table; run by Con::init before the class records are initialised.
   static void initialize();
   /// The type of that id, or null for an id that names none.
   static ConsoleBaseType* getType(S32 typeID);
   static ConsoleBaseType* getListHead() { return smListHead; }

private:
   ConsoleBaseType* mListNext;
   S32 mTypeID;
   U32 mTypeSize;
   const char* mTypeName;
   const char* mInspectorRowClass = "";

   static ConsoleBaseType* smListHead;
   static S32 smConsoleTypeCount;
};

// DefineConsoleType(TypeName) in a header; ConsoleType(scriptName, TypeName, size) with
// ConsoleSetType(TypeName) { ... } and ConsoleGetType(TypeName) { ... } in one source file.
#define DefineConsoleType(type) extern S32 type;

#define KAVREL_CONSOLE_TYPE_CLASS(typeName, type, size, extra)                                       \
   class ConsoleType##type : public ConsoleBaseType                                                  \
   {                                                                                                 \
   public:                                                                                           \
      ConsoleType##type() : ConsoleBaseType(size, &type, #type) {}                                  \
      void setData(void* dptr, S32 argc, const char** argv, const EnumTable* tbl, U32 flag) override; \
      const char* getData(void* dptr, const EnumTable* tbl, U32 flag) override;                     \
      const char* getTypeClassName() override { return #typeName; }                                 \
      extra                                                                                          \
   };                                                                                                \
   S32 type = -1;                                                                                    \
   static ConsoleType##type gConsoleType##type##Instance

#define ConsoleType(typeName, type, size) KAVREL_CONSOLE_TYPE_CLASS(typeName, type, size, )
/// A type that also prepares assignment text (ConsolePrepData(TypeName) { ... }).
#define ConsolePrepType(typeName, type, size)                                                        \
   KAVREL_CONSOLE_TYPE_CLASS(typeName, type, size,                                                   \
      const char* prepData(const char* data, char* buffer, U32 bufferSize) override;)

/// A datablock pointer type: isDatablockType, and the class its datablocks must have.
#define ConsoleDatablockType(typeName, type, size, dataClassName)                                    \
   KAVREL_CONSOLE_TYPE_CLASS(typeName, type, size,                                                   \
      bool isDatablockType() override { return true; }                                              \
      const char* getDatablockClassName() override { return dataClassName; })

#define ConsoleSetType(type)                                                                          \
   void ConsoleType##type::setData(void* dptr, S32 argc, const char** argv, const EnumTable* tbl, U32 flag)
#define ConsoleGetType(type) const char* ConsoleType##type::getData(void* dptr, const EnumTable* tbl, U32 flag)
#define ConsolePrepData(type)                                                                         \
   const char* ConsoleType##type::prepData(const char* data, char* buffer, U32 bufferSize)

// The core types.
DefineConsoleType(TypeString)          // StringTableEntry, interned without case
DefineConsoleType(TypeCaseString)      // StringTableEntry, interned with case
DefineConsoleType(TypeFilename)        // StringTableEntry, expanded ("~/", "./") then interned
DefineConsoleType(TypeS8)              // U8 / S8
DefineConsoleType(TypeS32)             // S32
DefineConsoleType(TypeS32Vector)       // Vector<S32>
DefineConsoleType(TypeF32)             // F32
DefineConsoleType(TypeF32Vector)       // Vector<F32>
DefineConsoleType(TypeBool)            // bool
DefineConsoleType(TypeBoolVector)      // Vector<bool>
DefineConsoleType(TypeEnum)            // S32 with an EnumTable
DefineConsoleType(TypeFlag)            // U32 bit set; the flags argument selects the bits
DefineConsoleType(TypeColorF)          // ColorF
DefineConsoleType(TypeColorI)          // ColorI
DefineConsoleType(TypeSimObjectPtr)    // SimObject*
DefineConsoleType(TypeSimObjectName)   // SimObject*, read back by name only
