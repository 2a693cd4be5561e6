// The class registry: class records, their namespaces and fields, and the numbering of networked classes.
#include "console/core/consoleObject.h"

#include <cstdarg>

#include "console/core/namespace.h"
#include "core/stringTable.h"
#include "platform/platformString.h"

// Keeps a linked list of class records and turns it, in one run, into what is looked up later: a
// namespace and a field list for each class, and numbered tables of the networked ones. Records
// must join the list before initialize, which binds the namespaces, runs each class's init and
// sorts the tables. During init the add functions fill one shared list, which is then stored in
// the record. Objects are created through a record found by name or by table id. Validators
// correct a value in place and find the field's name for their warning by its position in the
// record's list.
AbstractClassRep* AbstractClassRep::smClassLinkList = nullptr;
// Set at the end of initialize, which then does nothing when called again: a class registered
// later gets no namespace, fields or network id.
bool AbstractClassRep::smInitialized = false;

namespace
{
   /// One network class table: the records of a group and type sorted by name; an id is a position.
   struct NetClassTable
   {
      Vector<AbstractClassRep*> classes;
      U32 bitSize = 0;
   };

   // Does no range check, so callers test group and type first. Until initialize has run the
   // tables are empty.
   NetClassTable& netClassTable(U32 group, U32 type)
   {
      static NetClassTable tables[AbstractClassRep::NetClassGroupsCount][AbstractClassRep::NetClassTypesCount];
      return tables[group][type];
   }

   // The sorted elements are themselves pointers, so each argument points to a pointer to a
   // record. Within one table the types are equal and the name decides.
   S32 compareClassReps(const void* a, const void* b)
   {
      const AbstractClassRep* ra = *static_cast<AbstractClassRep* const*>(a);
      const AbstractClassRep* rb = *static_cast<AbstractClassRep* const*>(b);
      if (ra->getClassType() != rb->getClassType())
         return ra->getClassType() < rb->getClassType() ? -1 : 1;
      return Str::compare(ra->getClassName(), rb->getClassName());
   }

   /// Bits that hold every value from 0 to count.
   U32 bitsForValues(U32 count)
   {
      // The upper end is included: 3 gives 2 bits, but 4 gives 3, since 1 << 2 is not above 4. A
      // table of 4 classes thus has ids 0 to 3 and room for the value 4 as well.
      U32 bits = 0;
      while (bits < 32 && (U64(1) << bits) <= count)
         bits++;
      return bits;
   }

   AbstractClassRep::Field makeField(const char* fieldName, S32 type, U32 offset, S32 elementCount,
                                     const EnumTable* table, const char* docs)
   {
      AbstractClassRep::Field f;
      // The name must come from the string table because findField compares pointers, not
      // characters.
      f.pFieldname = gStringTable->insert(fieldName);
      f.pGroupname = nullptr;
      f.pFieldDocs = docs ? gStringTable->insert(docs) : nullptr;
      f.groupExpand = false;
      f.type = type;
      f.offset = offset;
      f.elementCount = elementCount;
      f.table = table;
      f.flag = 0;
      f.validator = nullptr;
      f.setDataFn = &AbstractClassRep::defaultSetDataNotify;
      f.getDataFn = &AbstractClassRep::defaultGetDataNotify;
      return f;
   }

   StringTableEntry groupMarkerName(const char* groupName, const char* suffix)
   {
      // "Rigid Body" with "_begingroup" becomes "Rigid_Body_begingroup". Only the marker's field
      // name is changed this way; pGroupname keeps its spaces.
      char buffer[1024];
      Str::format(buffer, sizeof(buffer), "%s%s", groupName, suffix);
      for (char* c = buffer; *c; c++)
         if (*c == ' ')
            *c = '_';
      return gStringTable->insert(buffer);
   }
}

//------------------------------------------------------------------------------
// Records

void AbstractClassRep::registerClassRep(AbstractClassRep* rep)
{
   // The record is linked in, not copied, so it must outlive the list and be registered only once:
   // linking the head again would make it its own successor. The new head also tells findClassRep
   // that its remembered answer is out of date.
   rep->mNextClass = smClassLinkList;
   smClassLinkList = rep;
}

AbstractClassRep* AbstractClassRep::findClassRep(const char* className)
{
   // Scripts make many objects of one class in a row: the class found last is tried first, while
   // no class has been added since.
   static AbstractClassRep* lastFound = nullptr;
   static AbstractClassRep* lastListHead = nullptr;
   // Only hits are remembered, so an unknown name walks the whole list each time.
   if (lastFound && lastListHead == smClassLinkList && !Str::compare(lastFound->mClassName, className))
      return lastFound;
   for (AbstractClassRep* walk = smClassLinkList; walk; walk = walk->mNextClass)
      if (!Str::compare(walk->mClassName, className))
      {
         lastFound = walk;
         lastListHead = smClassLinkList;
         return walk;
      }
   return nullptr;
}

// Expects a name from the string table. A small cache indexed by the name's address is tried
// first, and a new answer overwrites whatever shared its slot. Misses are cached too, as a null
// field.
const AbstractClassRep::Field* AbstractClassRep::findField(StringTableEntry fieldName) const
{
   FieldAnswer& answer = mFieldAnswers[(reinterpret_cast<uintptr_t>(fieldName) >> 4) % FieldAnswerWays];
   // An unused slot has a null name, so a null fieldName would match it; the second test keeps
   // that from counting as a cached answer.
   if (answer.name == fieldName && fieldName)
      return answer.field;
   const Field* found = nullptr;
   for (const Field& f : mFieldList)
      if (f.pFieldname == fieldName)
      {
         found = &f;
         break;
      }
   answer = { fieldName, found };
   return found;
}

// A class counts as its own ancestor, and a null klass gives false because the walk ends before
// comparing it.
bool AbstractClassRep::isClass(const AbstractClassRep* klass) const
{
   for (const AbstractClassRep* walk = this; walk; walk = walk->mParentClass)
      if (walk == klass)
         return true;
   return false;
}

U32 AbstractClassRep::getNetClassCount(U32 netClassGroup, U32 netClassType)
{
   AssertFatal(netClassGroup < NetClassGroupsCount && netClassType < NetClassTypesCount,
               "AbstractClassRep::getNetClassCount - bad group or type");
   return netClassTable(netClassGroup, netClassType).classes.size();
}

U32 AbstractClassRep::getNetClassBitSize(U32 netClassGroup, U32 netClassType)
{
   AssertFatal(netClassGroup < NetClassGroupsCount && netClassType < NetClassTypesCount,
               "AbstractClassRep::getNetClassBitSize - bad group or type");
   return netClassTable(netClassGroup, netClassType).bitSize;
}

// An out-of-range group, type or id gives null here, where the two getters above assert.
AbstractClassRep* AbstractClassRep::findClassById(U32 netClassGroup, U32 netClassType, U32 id)
{
   if (netClassGroup >= NetClassGroupsCount || netClassType >= NetClassTypesCount)
      return nullptr;
   NetClassTable& table = netClassTable(netClassGroup, netClassType);
   return id < table.classes.size() ? table.classes[id] : nullptr;
}

// The add functions take no record, so they all append to this one list; it belongs to whichever
// class initialize is currently running init for.
AbstractClassRep::FieldList& AbstractClassRep::declaringFields()
{
   static FieldList fields;
   return fields;
}

void AbstractClassRep::initialize()
{
   if (smInitialized)
      return;

   for (AbstractClassRep* walk = smClassLinkList; walk; walk = walk->mNextClass)
   {
      // All namespaces are bound before the first init runs, so an init can count on those of
      // other classes whatever the list order.
      walk->mNamespace = Con::lookupNamespace(gStringTable->insert(walk->mClassName));
      walk->mNamespace->mClassRep = walk;
   }

   // Parents are not initialised first: a class that wants its parent's fields declares them itself.
   for (AbstractClassRep* walk = smClassLinkList; walk; walk = walk->mNextClass)
   {
      // Drops anything declared outside an init, which would otherwise end up in this class's
      // fields.
      declaringFields().clear();
      walk->init();
      walk->mFieldList = declaringFields();
      declaringFields().clear();
      // Answers point into mFieldList, which was just replaced, and a miss cached earlier may now
      // be a hit.
      for (FieldAnswer& answer : walk->mFieldAnswers)
         answer = {};
   }

   // Both ends of a connection run the same program: sorting by name gives both the same ids.
   for (U32 group = 0; group < NetClassGroupsCount; group++)
   {
      for (U32 type = 0; type < NetClassTypesCount; type++)
      {
         NetClassTable& table = netClassTable(group, type);
         table.classes.clear();
         // A class whose mask has several group bits enters a table for each of them and gets a
         // separate id in each, hence mClassId is indexed by group.
         for (AbstractClassRep* walk = smClassLinkList; walk; walk = walk->mNextClass)
            if (walk->mClassType == S32(type) && (walk->mClassGroupMask & BIT(group)))
               table.classes.push_back(walk);
         table.bitSize = 0;
         if (!table.classes.size())
            continue;
         Platform::quickSort(table.classes.address(), table.classes.size(), sizeof(AbstractClassRep*),
                             compareClassReps);
         for (U32 i = 0; i < table.classes.size(); i++)
            table.classes[i]->mClassId[group] = S32(i);
         table.bitSize = bitsForValues(table.classes.size());
      }
   }

   smInitialized = true;
}

// On false neither output is written, so the caller must check the result before using them.
bool AbstractClassRep::getClassIdInfo(U32 classGroup, U32 classType, U32* bitSize, U32* classCount)
{
   if (!isInitialized() || classGroup >= NetClassGroupsCount || classType >= NetClassTypesCount)
      return false;
   *bitSize = getNetClassBitSize(classGroup, classType);
   *classCount = getNetClassCount(classGroup, classType);
   return true;
}

//------------------------------------------------------------------------------
// Field declaration

void AbstractClassRep::addField(const char* fieldName, S32 type, U32 offset, S32 elementCount,
                                const EnumTable* table, const char* docs)
{
   declaringFields().push_back(makeField(fieldName, type, offset, elementCount, table, docs));
}

void AbstractClassRep::addField(const char* fieldName, S32 type, U32 offset, const char* docs)
{
   addField(fieldName, type, offset, 1, nullptr, docs);
}

void AbstractClassRep::addProtectedField(const char* fieldName, S32 type, U32 offset, SetDataNotify setDataFn,
                                         GetDataNotify getDataFn, S32 elementCount, const EnumTable* table,
                                         const char* docs)
{
   Field f = makeField(fieldName, type, offset, elementCount, table, docs);
   // A null callback means the default one, so these entries always have both functions, unlike
   // those of addDeprecatedField.
   f.setDataFn = setDataFn ? setDataFn : &defaultSetDataNotify;
   f.getDataFn = getDataFn ? getDataFn : &defaultGetDataNotify;
   declaringFields().push_back(f);
}

void AbstractClassRep::addProtectedField(const char* fieldName, S32 type, U32 offset, SetDataNotify setDataFn,
                                         GetDataNotify getDataFn, const char* docs)
{
   addProtectedField(fieldName, type, offset, setDataFn, getDataFn, 1, nullptr, docs);
}

void AbstractClassRep::addFieldWithValidator(const char* fieldName, S32 type, U32 offset, TypeValidator* validator,
                                             const char* docs)
{
   Field f = makeField(fieldName, type, offset, 1, nullptr, docs);
   f.validator = validator;
   // Taken before the push, so it is the position the field is about to get: 3 when three entries
   // are already declared. The validator must not be null, and as it holds a single index, each
   // field needs its own. Entries before it must stay in place for the index to hold.
   validator->fieldIndex = S32(declaringFields().size());
   declaringFields().push_back(f);
}

void AbstractClassRep::addGroup(const char* groupName, const char* docs)
{
   // Groups are entries in the same list, told apart by type. They have no elements and their
   // offset refers to no data, so code walking the fields must check the type before reading a
   // value.
   Field f = makeField("", StartGroupFieldType, 0, 0, nullptr, docs);
   f.pFieldname = groupMarkerName(groupName, "_begingroup");
   f.pGroupname = gStringTable->insert(groupName);
   declaringFields().push_back(f);
}

void AbstractClassRep::endGroup(const char* groupName)
{
   Field f = makeField("", EndGroupFieldType, 0, 0, nullptr, nullptr);
   f.pFieldname = groupMarkerName(groupName, "_endgroup");
   f.pGroupname = gStringTable->insert(groupName);
   declaringFields().push_back(f);
}

void AbstractClassRep::addDeprecatedField(const char* fieldName)
{
   Field f = makeField(fieldName, DeprecatedFieldType, 0, 0, nullptr, nullptr);
   f.setDataFn = nullptr;
   f.getDataFn = nullptr;
   declaringFields().push_back(f);
}

// Works on the list being declared, so it has to be called from an init, after the field was
// added. Case is ignored here, and only the first match goes.
bool AbstractClassRep::removeField(const char* fieldName)
{
   FieldList& fields = declaringFields();
   for (U32 i = 0; i < fields.size(); i++)
   {
      if (!Str::compareNoCase(fields[i].pFieldname, fieldName))
      {
         fields.erase(i);
         return true;
      }
   }
   return false;
}

//------------------------------------------------------------------------------
// Objects

const char* ConsoleObject::getClassName() const
{
   AbstractClassRep* rep = getClassRep();
   return rep ? rep->getClassName() : "";
}

const AbstractClassRep::Field* ConsoleObject::findField(StringTableEntry fieldName) const
{
   AbstractClassRep* rep = getClassRep();
   return rep ? rep->findField(fieldName) : nullptr;
}

// Null when no class has that name, so callers must check the result.
ConsoleObject* ConsoleObject::create(const char* className)
{
   AbstractClassRep* rep = AbstractClassRep::findClassRep(className);
   return rep ? rep->create() : nullptr;
}

ConsoleObject* ConsoleObject::createByClassId(U32 netClassGroup, U32 netClassType, U32 id)
{
   AbstractClassRep* rep = AbstractClassRep::findClassById(netClassGroup, netClassType, id);
   return rep ? rep->create() : nullptr;
}

//------------------------------------------------------------------------------
// Validators

void TypeValidator::consoleError(SimObject* object, const char* format, ...)
{
   // The text is formatted first and passed on as an argument, so a percent sign in it is not read
   // as a format again.
   char message[1024];
   va_list args;
   va_start(args, format);
   Str::formatV(message, sizeof(message), format, args);
   va_end(args);

   ConsoleObjectSystem* sim = Con::getObjectSystem();
   const char* className = sim->getClassName(object);
   const char* fieldName = "";
   // With an unknown class or an index outside its list, the warning still goes out, with an empty
   // field name.
   if (AbstractClassRep* rep = AbstractClassRep::findClassRep(className))
      if (fieldIndex >= 0 && U32(fieldIndex) < rep->getFieldList().size())
         fieldName = rep->getFieldList()[U32(fieldIndex)].pFieldname;
   StringTableEntry objectName = sim->getName(object);
   Con::warnf("%s - %s(%d) - invalid value for %s: %s", className, objectName ? objectName : "unnamed",
              S32(sim->getId(object)), fieldName, message);
}

void FRangeValidator::validateType(SimObject* object, void* typePtr)
{
   // Both bounds are allowed values. With bounds 0 and 1, a value of 1.5 is reported and then
   // stored as 1.
   F32& value = *static_cast<F32*>(typePtr);
   if (value < mMinValue || value > mMaxValue)
   {
      consoleError(object, "Must be between %g and %g", F64(mMinValue), F64(mMaxValue));
      value = value < mMinValue ? mMinValue : mMaxValue;
   }
}

void IRangeValidatorScaled::validateType(SimObject* object, void* typePtr)
{
   // The stored value itself is divided, dropping the remainder, and the bounds apply to the
   // result. With factor 100 and bounds 0 to 8, 250 becomes 2, while 1000 becomes 10 and is cut to
   // 8. Run this once per assignment, as a second run would divide again.
   S32& value = *static_cast<S32*>(typePtr);
   // A factor of 0 leaves the value unscaled rather than dividing by zero.
   if (mFactor)
      value /= mFactor;
   if (value < mMinValue || value > mMaxValue)
   {
      consoleError(object, "Scaled value must be between %d and %d", mMinValue, mMaxValue);
      value = value < mMinValue ? mMinValue : mMaxValue;
   }
}
