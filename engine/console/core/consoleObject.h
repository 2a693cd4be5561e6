// The class registry: one static record per script- or network-creatable class, with its fields.
#pragma once

#include <cstddef>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/tVector.h"

class ConsoleObject;
class TypeValidator;

/// The static record describing one class: name, parent, namespace, network numbering, fields.
class AbstractClassRep
{
public:
   enum NetClassGroups
   {
      NetClassGroupGame = 0,
      NetClassGroupCommunity,
      NetClassGroup3rdParty,
      NetClassGroupReserved,
      NetClassGroupsCount,

      NetClassGroupGameMask = BIT(NetClassGroupGame),
   };

   enum NetClassTypes
   {
      NetClassTypeNone = -1,
      NetClassTypeObject = 0,
      NetClassTypeDataBlock,
      NetClassTypeEvent,
      NetClassTypesCount,
   };

   enum NetEventDirection
   {
      NetEventDirAny = 0,
      NetEventDirServerToClient,
      NetEventDirClientToServer,
   };

   typedef bool (*SetDataNotify)(ConsoleObject* object, const char* data);
   typedef const char* (*GetDataNotify)(ConsoleObject* object, const char* data);

   enum FieldKind
   {
      DeprecatedFieldType = -1,
      EndGroupFieldType = -2,
      StartGroupFieldType = -3,
   };

   struct Field
   {
      StringTableEntry pFieldname;
      StringTableEntry pGroupname;
      StringTableEntry pFieldDocs;
      bool groupExpand;
      S32 type;             // console type id, or a FieldKind
      U32 offset;
      S32 elementCount;
      const EnumTable* table;
      U32 flag;
      TypeValidator* validator;
      SetDataNotify setDataFn;
      GetDataNotify getDataFn;
   };
   typedef Vector<Field> FieldList;

   AbstractClassRep() = default;
   virtual ~AbstractClassRep() {}

   virtual ConsoleObject* create() const = 0;
   /// Links the namespace under the parent's, declares the fields, registers class globals.
   virtual void init() const = 0;

   const char* getClassName() const { return mClassName; }
   AbstractClassRep* getParentClass() const { return mParentClass; }
   Namespace* getNameSpace() const { return mNamespace; }
   AbstractClassRep* getNextClass() const { return mNextClass; }
   U32 getClassGroupMask() const { return mClassGroupMask; }
   S32 getClassType() const { return mClassType; }
   S32 getNetEventDir() const { return mNetEventDir; }
   S32 getClassId(U32 netClassGroup) const { return mClassId[netClassGroup]; }
   const FieldList& getFieldList() const { return mFieldList; }
   /// The field of that interned name, or null.
   const Field* findField(StringTableEntry fieldName) const;
   /// Whether this class is klass or derives from it.
   bool isClass(const AbstractClassRep* klass) const;

   static AbstractClassRep* getClassList() { return smClassLinkList; }
   static AbstractClassRep* findClassRep(const char* className);
   static U32 getNetClassCount(U32 netClassGroup, U32 netClassType);
   static U32 getNetClassBitSize(U32 netClassGroup, U32 netClassType);
   static AbstractClassRep* findClassById(U32 netClassGroup, U32 netClassType, U32 id);
   static bool isInitialized() { return smInitialized; }
   /// The bit stream's class-id question (BitStream::ClassIdInfoFn): the id width and the class
   /// count of a group and type; false before initialisation or for a group or type out of range.
   static bool getClassIdInfo(U32 classGroup, U32 classType, U32* bitSize, U32* classCount);

   /// Gives each record its namespace and fields and numbers the networked classes (Con::init).
   static void initialize();
   static void registerClassRep(AbstractClassRep* rep);

   // Field declaration, from a class's declareFields() only.
   static void addField(const char* fieldName, S32 type, U32 offset, S32 elementCount = 1,
                        const EnumTable* table = nullptr, const char* docs = nullptr);
   static void addField(const char* fieldName, S32 type, U32 offset, const char* docs);
   static void addProtectedField(const char* fieldName, S32 type, U32 offset, SetDataNotify setDataFn,
                                 GetDataNotify getDataFn, S32 elementCount, const EnumTable* table,
                                 const char* docs = nullptr);
   static void addProtectedField(const char* fieldName, S32 type, U32 offset, SetDataNotify setDataFn,
                                 GetDataNotify getDataFn, const char* docs = nullptr);
   static void addFieldWithValidator(const char* fieldName, S32 type, U32 offset, TypeValidator* validator,
                                     const char* docs = nullptr);
   static void addGroup(const char* groupName, const char* docs = nullptr);
   static void endGroup(const char* groupName);
   static void addDeprecatedField(const char* fieldName);
   static bool removeField(const char* fieldName);

   static bool defaultSetDataNotify(ConsoleObject* object, const char* data) { return true; }
   static const char* defaultGetDataNotify(ConsoleObject* object, const char* data) { return data; }

protected:
   U32 mClassGroupMask = 0;
   S32 mClassType = NetClassTypeNone;
   S32 mNetEventDir = NetEventDirAny;
   S32 mClassId[NetClassGroupsCount] = { -1, -1, -1, -1 };
   const char* mClassName = nullptr;
   AbstractClassRep* mNextClass = nullptr;
   AbstractClassRep* mParentClass = nullptr;
   Namespace* mNamespace = nullptr;
   FieldList mFieldList;

   static FieldList& declaringFields();

private:
   /// findField's last answers, one way per name's address bits: scripts ask for the same few names
   /// again and again, most of them dynamic fields that no list holds. Emptied when the list is set.
   struct FieldAnswer
   {
      StringTableEntry name;
      const Field* field;
   };
   static constexpr U32 FieldAnswerWays = 8;
   mutable FieldAnswer mFieldAnswers[FieldAnswerWays] = {};

protected:

private:
   static AbstractClassRep* smClassLinkList;
   static bool smInitialized;
};

/// The record of class T. T declares `typedef Base Parent;`, DECLARE_CONOBJECT(T) and, optionally,
/// static declareFields() and registerClassGlobals().
template <class T>
class ConcreteClassRep : public AbstractClassRep
{
public:
   ConcreteClassRep(const char* name, U32 groupMask, S32 classType, S32 netEventDir, AbstractClassRep* parent)
   {
      mClassName = name;
      mClassGroupMask = groupMask;
      mClassType = classType;
      mNetEventDir = netEventDir;
      mParentClass = parent;
      registerClassRep(this);
   }

   ConsoleObject* create() const override { return new T; }

   void init() const override
   {
      if (mParentClass && mParentClass->getNameSpace() && mNamespace)
         Con::linkClassNamespace(mParentClass->getNameSpace(), mNamespace);
      T::declareFields();
      T::registerClassGlobals();
   }
};

/// Base of every class the registry can create.
class ConsoleObject
{
public:
   virtual ~ConsoleObject() {}
   virtual AbstractClassRep* getClassRep() const { return nullptr; }

   /// The class's field declarations; a class that wants its parent's fields calls
   /// Parent::declareFields() first.
   static void declareFields() {}
   /// Binds the class's console variables.
   static void registerClassGlobals() {}
   static AbstractClassRep* getStaticClassRep() { return nullptr; }

   const char* getClassName() const;
   const AbstractClassRep::Field* findField(StringTableEntry fieldName) const;

   /// A new object of the class of that exact (case-sensitive) name, or null.
   static ConsoleObject* create(const char* className);
   /// A new object of the class at that position of a network table, or null.
   static ConsoleObject* createByClassId(U32 netClassGroup, U32 netClassType, U32 id);

   // Field declaration, for declareFields().
   static void addField(const char* fieldName, S32 type, U32 offset, S32 elementCount = 1,
                        const EnumTable* table = nullptr, const char* docs = nullptr)
   {
      AbstractClassRep::addField(fieldName, type, offset, elementCount, table, docs);
   }
   static void addField(const char* fieldName, S32 type, U32 offset, const char* docs)
   {
      AbstractClassRep::addField(fieldName, type, offset, docs);
   }
   static void addProtectedField(const char* fieldName, S32 type, U32 offset,
                                 AbstractClassRep::SetDataNotify setDataFn,
                                 AbstractClassRep::GetDataNotify getDataFn, const char* docs = nullptr)
   {
      AbstractClassRep::addProtectedField(fieldName, type, offset, setDataFn, getDataFn, docs);
   }
   static void addFieldWithValidator(const char* fieldName, S32 type, U32 offset, TypeValidator* validator,
                                     const char* docs = nullptr)
   {
      AbstractClassRep::addFieldWithValidator(fieldName, type, offset, validator, docs);
   }
   static void addGroup(const char* groupName, const char* docs = nullptr) { AbstractClassRep::addGroup(groupName, docs); }
   static void endGroup(const char* groupName) { AbstractClassRep::endGroup(groupName); }
   static void addDeprecatedField(const char* fieldName) { AbstractClassRep::addDeprecatedField(fieldName); }
   static bool removeField(const char* fieldName) { return AbstractClassRep::removeField(fieldName); }
};

/// Checks a field's stored value after each assignment and corrects it, with a warning.
class TypeValidator
{
public:
   S32 fieldIndex = -1;

   virtual ~TypeValidator() {}
   /// typePtr is the address of the stored value.
   virtual void validateType(SimObject* object, void* typePtr) = 0;
   /// "%s - %s(%d) - invalid value for %s: %s" at warning level.
   void consoleError(SimObject* object, const char* format, ...) __attribute__((format(printf, 3, 4)));
};

/// Clamps an F32 field to [min, max].
class FRangeValidator : public TypeValidator
{
public:
   FRangeValidator(F32 minValue, F32 maxValue) : mMinValue(minValue), mMaxValue(maxValue) {}
   void validateType(SimObject* object, void* typePtr) override;

private:
   F32 mMinValue;
   F32 mMaxValue;
};

/// Divides an S32 field by a factor, then clamps it to [min, max].
class IRangeValidatorScaled : public TypeValidator
{
public:
   IRangeValidatorScaled(S32 factor, S32 minValue, S32 maxValue)
      : mMinValue(minValue), mMaxValue(maxValue), mFactor(factor) {}
   void validateType(SimObject* object, void* typePtr) override;

private:
   S32 mMinValue;
   S32 mMaxValue;
   S32 mFactor;
};

/// Byte offset of a member for field declarations. Classes with virtual functions are not standard
/// layout; offsetof is still exact for them with this compiler, so its warning is silenced here.
#define Offset(member, className)                                                                     \
   ([]() {                                                                                            \
      _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")       \
      U32 offset = U32(offsetof(className, member));                                                  \
      _Pragma("GCC diagnostic pop") return offset;                                                    \
   }())

// In the class: DECLARE_CONOBJECT(ClassName); in one source file: IMPLEMENT_CONOBJECT(ClassName)
// or one of the networked forms.
#define DECLARE_CONOBJECT(className)                                                                  \
   static ConcreteClassRep<className> dynClassRep;                                                   \
   static AbstractClassRep* getParentStaticClassRep();                                               \
   [[maybe_unused]] static AbstractClassRep* getStaticClassRep();                                    \
   AbstractClassRep* getClassRep() const override

#define KAVREL_IMPLEMENT_CLASS(className, groupMask, classType, eventDir)                              \
   AbstractClassRep* className::getClassRep() const { return &className::dynClassRep; }              \
   AbstractClassRep* className::getStaticClassRep() { return &className::dynClassRep; }              \
   AbstractClassRep* className::getParentStaticClassRep() { return Parent::getStaticClassRep(); }    \
   ConcreteClassRep<className> className::dynClassRep(#className, groupMask, classType, eventDir,    \
                                                      className::getParentStaticClassRep())

#define IMPLEMENT_CONOBJECT(className)                                                                \
   KAVREL_IMPLEMENT_CLASS(className, 0, AbstractClassRep::NetClassTypeNone, 0)
#define IMPLEMENT_CO_NETOBJECT_V1(className)                                                          \
   KAVREL_IMPLEMENT_CLASS(className, AbstractClassRep::NetClassGroupGameMask,                         \
                          AbstractClassRep::NetClassTypeObject, 0)
#define IMPLEMENT_CO_DATABLOCK_V1(className)                                                          \
   KAVREL_IMPLEMENT_CLASS(className, AbstractClassRep::NetClassGroupGameMask,                         \
                          AbstractClassRep::NetClassTypeDataBlock, 0)
#define IMPLEMENT_CO_NETEVENT_V1(className)                                                           \
   KAVREL_IMPLEMENT_CLASS(className, AbstractClassRep::NetClassGroupGameMask,                         \
                          AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirAny)
#define IMPLEMENT_CO_SERVEREVENT_V1(className)                                                        \
   KAVREL_IMPLEMENT_CLASS(className, AbstractClassRep::NetClassGroupGameMask,                         \
                          AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirServerToClient)
#define IMPLEMENT_CO_CLIENTEVENT_V1(className)                                                        \
   KAVREL_IMPLEMENT_CLASS(className, AbstractClassRep::NetClassGroupGameMask,                         \
                          AbstractClassRep::NetClassTypeEvent, AbstractClassRep::NetEventDirClientToServer)
