// SimObject: registration, notifications, fields from text, the dynamic-field dictionary and dumps.
// Object text (write, save) is in simObjectWrite.cpp.
#include "console/objects/simBase.h"

#include <cstring>

#include "console/core/namespace.h"
#include "console/core/scriptNumbers.h"
#include "console/objects/simDictionary.h"
#include "console/objects/simSet.h"
#include "core/dataChunker.h"
#include "core/stringTable.h"
#include "platform/platformMutex.h"
#include "platform/platformString.h"

// Carries objects from registration to deletion and keeps their fields. Registering enters an
// object in the id and name tables and runs onAdd; unregistering runs onRemove, drops its watches,
// takes it out of its group, tells its watchers and then clears the tables. A hold count keeps the
// object alive while its own callbacks run, and the last release deletes it if a delete was asked
// for meanwhile. Field text goes to a registered field of the class if there is one, otherwise to
// a dictionary created on first use. Field names are compared as interned pointers, so they must
// come from the string table.
IMPLEMENT_CONOBJECT(SimObject);

namespace
{
   // Notification records and field entries are recycled through free lists filled from chunkers.
   // Objects live on the main thread, but sets add watches under their own locks: the lists have
   // a lock of their own.
   void* freeListMutex()
   {
      // Created on first use and shared by the lists of every record type.
      static void* mutex = Mutex::createMutex();
      return mutex;
   }

   template <class Record> struct FreeList
   {
      DataChunker* chunker = nullptr;
      Record* head = nullptr;
      U32 chunkSize;

      explicit FreeList(U32 size) : chunkSize(size) {}

      // No constructor runs here: a fresh record is raw memory and a recycled one keeps its old
      // contents, with only next set. The caller has to fill in the other members before reading
      // them.
      Record* take()
      {
         MutexLock lock(freeListMutex());
         if (!head)
         {
            if (!chunker)
               chunker = new DataChunker(chunkSize);
            Record* fresh = static_cast<Record*>(chunker->alloc(sizeof(Record)));
            fresh->next = nullptr;
            return fresh;
         }
         Record* record = head;
         head = record->next;
         record->next = nullptr;
         return record;
      }

      // Overwrites next, so a caller walking a chain must read the following record before giving
      // this one back.
      void give(Record* record)
      {
         MutexLock lock(freeListMutex());
         record->next = head;
         head = record;
      }
   };

   FreeList<SimFieldDictionary::Entry>& fieldEntries()
   {
      static FreeList<SimFieldDictionary::Entry> list(16376);
      return list;
   }

   // Group starts, group ends and deprecated names stand in the same list as real fields. Code
   // that reads or stores values has to pass over them first.
   bool isFieldMarker(const AbstractClassRep::Field& field)
   {
      return field.type == AbstractClassRep::StartGroupFieldType || field.type == AbstractClassRep::EndGroupFieldType ||
             field.type == AbstractClassRep::DeprecatedFieldType;
   }

   /// The interned name of the dynamic field "name" with the index text appended ("a" + "1" = "a1").
   StringTableEntry indexedName(StringTableEntry slotName, const char* array)
   {
      U32 nameLength = Str::length(slotName);
      U32 arrayLength = Str::length(array);
      char small[256];
      // The strict comparison leaves room for the terminator: 255 characters in all still fit the
      // 256 bytes, 256 go to the heap.
      char* buffer = nameLength + arrayLength < sizeof(small)
                        ? small
                        : static_cast<char*>(Memory::alloc(nameLength + arrayLength + 1));
      Memory::copy(buffer, slotName, nameLength);
      // The extra byte copies the terminator along with the index text.
      Memory::copy(buffer + nameLength, array, arrayLength + 1);
      StringTableEntry name = gStringTable->insert(buffer);
      if (buffer != small)
         Memory::free(buffer);
      return name;
   }

   /// Prints "  name = "value"" (or "  name[i] = ..." for an element of an array), the value escaped.
   void printFieldLine(const char* name, S32 index, const char* value)
   {
      char* escaped = static_cast<char*>(Memory::alloc(Con::expandEscapeSize(value)));
      Con::expandEscape(escaped, Con::expandEscapeSize(value), value);
      if (index >= 0)
         Con::printf("  %s[%d] = \"%s\"", name, index, escaped);
      else
         Con::printf("  %s = \"%s\"", name, escaped);
      Memory::free(escaped);
   }

   // The sort hands over the addresses of list elements, which are pointers themselves, hence the
   // double indirection.
   S32 compareFieldsByName(const void* a, const void* b)
   {
      const AbstractClassRep::Field* fa = *static_cast<const AbstractClassRep::Field* const*>(a);
      const AbstractClassRep::Field* fb = *static_cast<const AbstractClassRep::Field* const*>(b);
      return Str::compareNoCase(fa->pFieldname, fb->pFieldname);
   }

   S32 compareEntriesByName(const void* a, const void* b)
   {
      const SimFieldDictionary::Entry* ea = *static_cast<const SimFieldDictionary::Entry* const*>(a);
      const SimFieldDictionary::Entry* eb = *static_cast<const SimFieldDictionary::Entry* const*>(b);
      return Str::compareNoCase(ea->slotName, eb->slotName);
   }

   // A field's value text: a short one in the entry itself, a longer one in a block of its own. The
   // value may be the entry's own text.
   void storeValue(SimFieldDictionary::Entry* entry, const char* value)
   {
      // The compiler's own strlen and memmove: values are mostly short.
      const size_t length = std::strlen(value);
      char* old = entry->textBuffer;
      char* target =
         length < sizeof(entry->shortValue) ? entry->shortValue : static_cast<char*>(Memory::alloc(length + 1));
      // The old block is freed only after this move, because value may point into it. The move
      // must also allow overlap, since value may lie within shortValue, which can be the target as
      // well.
      std::memmove(target, value, length + 1);
      if (old && old != entry->shortValue)
         Memory::free(old);
      entry->textBuffer = target;
      // The text just stored is now the value, so the marks left from the previous one are reset.
      entry->textPending = false;
      entry->idKind = ConsoleObjectSystem::FieldValue::Unread;
   }

   void releaseValue(SimFieldDictionary::Entry* entry)
   {
      entry->releaseText();
   }

   char* duplicateText(const char* text)
   {
      U32 length = Str::length(text);
      char* copy = static_cast<char*>(Memory::alloc(length + 1));
      Memory::copy(copy, text, length + 1);
      return copy;
   }

   // "locked" and "hidden" are dynamic fields, so that scripts and saved objects see them.
   bool isFlagFieldSet(const SimFieldDictionary* fields, const char* name)
   {
      if (!fields)
         return false;
      const char* value = fields->getFieldValue(gStringTable->insert(name));
      return value && Str::toBool(value);
   }

   // Joins or leaves a set found by id or name; only a registered object does either.
   template <class SetKey> bool changeSetMembership(SimObject* object, SetKey key, void (SimSet::*change)(SimObject*))
   {
      SimSet* set;
      // True means that the object is registered and the set was found, not that the membership
      // changed.
      if (!object->isProperlyAdded() || !Sim::findObject(key, set))
         return false;
      (set->*change)(object);
      return true;
   }
}

//------------------------------------------------------------------------------
// Dynamic fields

SimFieldDictionary::SimFieldDictionary()
{
   for (U32 i = 0; i < HashTableSize; i++)
      mHashTable[i] = nullptr;
   mVersion = 0;
}

SimFieldDictionary::~SimFieldDictionary()
{
   // Its cells go (an object leaves the tables before this, which moves the generation too).
   Sim::noteFieldsChanged();
   for (U32 i = 0; i < HashTableSize; i++)
   {
      Entry* walk = mHashTable[i];
      while (walk)
      {
         // Read first, because giving the entry back reuses its next link for the free list.
         Entry* next = walk->next;
         releaseValue(walk);
         fieldEntries().give(walk);
         walk = next;
      }
      mHashTable[i] = nullptr;
   }
}

void SimFieldDictionary::setFieldValue(StringTableEntry slotName, const char* value)
{
   // walk points at the link rather than at the entry, so the same position serves to replace a
   // value, to unhook the entry, or to append at the end of the chain, where the link is null.
   Entry** walk = &mHashTable[Sim::hashPointer(slotName) % HashTableSize];
   for (; *walk; walk = &(*walk)->next)
      if ((*walk)->slotName == slotName)
         break;

   // Setting null or empty text removes the field. When there is no such field, nothing changes
   // and no change is noted.
   if (!value || !*value)
   {
      if (Entry* entry = *walk)
      {
         *walk = entry->next;
         releaseValue(entry);
         fieldEntries().give(entry);
         noteChanged();
      }
      return;
   }

   if (Entry* entry = *walk)
   {
      // A new value leaves the entry in its place, so noteChanged is called only where an entry is
      // added or removed.
      storeValue(entry, value);
      return;
   }

   // New fields go to the end of their chain, so iteration shows them in the order they came.
   Entry* entry = fieldEntries().take();
   entry->slotName = slotName;
   // Must be cleared before storeValue, which would otherwise take the leftover pointer for an old
   // text block and free it.
   entry->textBuffer = nullptr;
   storeValue(entry, value);
   entry->next = nullptr;
   *walk = entry;
   noteChanged();
}

// Null tells an absent field apart; SimObject::getDataField turns that into the empty text.
const char* SimFieldDictionary::getFieldValue(StringTableEntry slotName) const
{
   Entry* entry = findEntry(slotName);
   return entry ? entry->text() : nullptr;
}

SimFieldDictionary::Entry* SimFieldDictionary::findEntry(StringTableEntry slotName) const
{
   for (Entry* walk = mHashTable[Sim::hashPointer(slotName) % HashTableSize]; walk; walk = walk->next)
      if (walk->slotName == slotName)
         return walk;
   return nullptr;
}

void SimFieldDictionary::replaceValue(Entry* entry, const char* value)
{
   AssertFatal(value && *value, "SimFieldDictionary::replaceValue - an empty value removes the field");
   storeValue(entry, value);
}

void SimFieldDictionary::replaceValueInt(Entry* entry, S32 value)
{
   entry->setInt(value);
}

// No count is kept, so each call walks every chain.
U32 SimFieldDictionary::getFieldCount() const
{
   U32 count = 0;
   for (U32 i = 0; i < HashTableSize; i++)
      for (Entry* walk = mHashTable[i]; walk; walk = walk->next)
         count++;
   return count;
}

// Merges rather than replaces: fields of the same name take the other's value, and fields the
// other lacks stay. A null dictionary adds nothing.
void SimFieldDictionary::copyFrom(const SimFieldDictionary* other)
{
   for (SimFieldDictionaryIterator it(other); *it; ++it)
      setFieldValue((*it)->slotName, (*it)->text());
   noteChanged();
}

void SimFieldDictionary::collectVisible(SimObject* object, Vector<Entry*>& list, bool sorted)
{
   AbstractClassRep* rep = object->getClassRep();
   for (U32 i = 0; i < HashTableSize; i++)
   {
      for (Entry* walk = mHashTable[i]; walk; walk = walk->next)
      {
         // A dynamic field can share its name with a registered one if it was set while
         // StaticFieldsWritable was off. It is left out here. The list borrows its entries, so no
         // field may be removed while it is in use.
         if (rep && rep->findField(walk->slotName))
            continue;
         list.push_back(walk);
      }
   }
   if (sorted && list.size())
      Platform::quickSort(list.address(), list.size(), sizeof(Entry*), compareEntriesByName);
}

void SimFieldDictionary::printFields(SimObject* object)
{
   Vector<Entry*> list;
   collectVisible(object, list, true);
   for (Entry* entry : list)
      printFieldLine(entry->slotName, -1, entry->text());
}

// Starts before the first chain and advances at once, so a new iterator already stands on the
// first entry, or on null for an empty or null dictionary.
SimFieldDictionaryIterator::SimFieldDictionaryIterator(const SimFieldDictionary* dictionary)
   : mDictionary(dictionary), mHashIndex(-1), mEntry(nullptr)
{
   operator++();
}

SimFieldDictionary::Entry* SimFieldDictionaryIterator::operator++()
{
   if (!mDictionary)
      return nullptr;
   // The current entry must still be in the dictionary here: once removed, its next link belongs
   // to the free list.
   if (mEntry)
      mEntry = mEntry->next;
   // The signed bound matters because mHashIndex starts at -1, which compared as unsigned would be
   // huge and end the search at once. After the last chain mEntry stays null, however often this
   // is called.
   while (!mEntry && mHashIndex < S32(SimFieldDictionary::HashTableSize) - 1)
      mEntry = mDictionary->mHashTable[++mHashIndex];
   return mEntry;
}

//------------------------------------------------------------------------------
// Construction

SimObject::SimObject()
{
   mGroup = nullptr;
   mObjectName = nullptr;
   mFlags = StaticFieldsWritable | DynamicFieldsWritable;
   // Zero means no id yet; insertIntoTables then takes the next free one.
   mId = 0;
   mNameSpace = nullptr;
   mTypeMask = 0;
   mFieldDictionary = nullptr;
   mCanSaveFieldDictionary = true;
   mInternalName = nullptr;
   mNextNameObject = SimNotInTable;
   mNextMemberNameObject = SimNotInTable;
   mNextIdObject = nullptr;
   mIdLink = nullptr;
   mNotifyList = nullptr;
   mHoldCount = 0;
   mInIdTable = false;
}

SimObject::~SimObject()
{
   AssertFatal(!mInIdTable, "SimObject::~SimObject - object still registered: use deleteObject");
   AssertFatal(!mHoldCount, "SimObject::~SimObject - object destroyed while in use");
   // Watches and references of an object that was never registered are withdrawn here.
   if (mNotifyList)
   {
      // Own watches are withdrawn first, then the watchers are told and registered references set
      // to null, so no other object keeps a record pointing here.
      clearAllNotifications();
      processDeleteNotifies();
   }
   delete mFieldDictionary;
}

void SimObject::declareFields()
{
   Parent::declareFields();
   addGroup("SimBase");
   addField("canSaveDynamicFields", TypeBool, Offset(mCanSaveFieldDictionary, SimObject));
   addField("internalName", TypeString, Offset(mInternalName, SimObject));
   endGroup("SimBase");
}

//------------------------------------------------------------------------------
// Registration

bool SimObject::insertIntoTables()
{
   // Scripts may run before the object system starts or after it stops: there are no tables to enter.
   if (!Sim::isActive())
      return false;
   AssertFatal(!mInIdTable, "SimObject::registerObject - object already registered");
   // Clearing both marks lets an object that was unregistered earlier be registered again. It
   // keeps its former id, since only a zero id is replaced.
   mFlags &= ~(Deleted | Removed);
   if (!mId)
      mId = Sim::takeNextObjectId();
   Sim::getIdDictionary()->insert(this);
   mInIdTable = true;
   Sim::getNameDictionary()->insert(this);
   return true;
}

void SimObject::removeFromTables()
{
   // mInIdTable stands for both tables, so a repeated call does nothing.
   if (!mInIdTable)
      return;
   Sim::getNameDictionary()->remove(this);
   Sim::getIdDictionary()->remove(this);
   mInIdTable = false;
}

bool SimObject::registerObject()
{
   AssertFatal(!mHoldCount, "SimObject::registerObject - object is being removed");
   if (!insertIntoTables())
      return false;
   // Held so that a delete from onAdd leaves the object to this function's caller.
   hold();
   bool added = onAdd();
   // A refused onAdd goes through the full removal, so onRemove runs even for an object whose
   // onAdd stopped halfway.
   if (!added)
      unregisterObject();
   // Lowered directly because release would delete an object marked Deleted. If onAdd deleted the
   // object, the count falls from 1 to 0 here, the object still exists, and the caller gets false.
   mHoldCount--;
   return added && !isDeleted();
}

// Zero asks for a fresh id, as for an object that was given none.
bool SimObject::registerObjectWithId(SimObjectId id)
{
   mId = id;
   return registerObject();
}

bool SimObject::registerObjectWithName(const char* name)
{
   // Before registration this only stores the name; insertIntoTables then enters it in the name
   // table.
   assignName(name);
   return registerObject();
}

bool SimObject::registerObject(const char* name, SimObjectId id)
{
   assignName(name);
   mId = id;
   return registerObject();
}

void SimObject::unregisterObject()
{
   // Removed marks an unregistration under way: onRemove may delete the object, or unregister it again.
   if (!mInIdTable || (mFlags & Removed))
      return;
   mFlags |= Removed;
   hold();
   // Runs while the object is still in the tables and in its group, so script code can find it by
   // id or name.
   onRemove();
   clearAllNotifications();
   if (mGroup)
      mGroup->removeObject(this);
   // Watchers are told before the object leaves the tables, so its id and name still lead to it
   // during their callbacks.
   processDeleteNotifies();
   removeFromTables();
   if (Sim::isActive())
      Sim::cancelPendingEvents(this);
   release();
}

// May be called from the object's own onRemove. There the count goes from 1 to 2, the nested
// unregisterObject returns at once because Removed is set, and the release here goes back to 1.
// The outer unregisterObject then finishes its steps, and its release reaches 0 and deletes the
// object.
void SimObject::deleteObject()
{
   if (mFlags & Deleted)
      return;
   mFlags |= Deleted;
   hold();
   if (mInIdTable)
      unregisterObject();
   else
   {
      // An object that was not registered can still have watches, references and a group. It gets
      // the same withdrawal, without onRemove or the tables.
      clearAllNotifications();
      if (mGroup)
         mGroup->removeObject(this);
      processDeleteNotifies();
   }
   release();
}

void SimObject::release()
{
   AssertFatal(mHoldCount, "SimObject::release - not held");
   // Reaching zero is not enough: an object that was only unregistered carries no Deleted mark and
   // survives.
   if (--mHoldCount || !(mFlags & Deleted))
      return;
   // A group's teardown that held this object put it back into the group.
   if (mGroup)
      mGroup->removeObject(this);
   delete this;
}

// One buffer serves all objects, so the text holds only until the next call. The longest id,
// 4294967295, takes 11 of the 12 bytes with its terminator.
const char* SimObject::getIdString() const
{
   static char idBuffer[12];
   Str::format(idBuffer, sizeof(idBuffer), "%u", mId);
   return idBuffer;
}

void SimObject::setId(SimObjectId id)
{
   if (!mInIdTable)
   {
      mId = id;
      return;
   }
   // Taken out under the old id and entered again under the new one, so that the table does not
   // hold the object under a number it no longer has.
   Sim::getIdDictionary()->remove(this);
   // A registered object cannot be without an id, so zero draws a new one here, while an
   // unregistered object keeps zero until it is registered.
   mId = id ? id : Sim::takeNextObjectId();
   Sim::getIdDictionary()->insert(this);
}

void SimObject::assignName(const char* name)
{
   StringTableEntry newName = (name && *name) ? gStringTable->insert(name) : nullptr;
   // The object has to leave the dictionaries of its group and of all objects while it still
   // carries the old name, and enter them again after the change. Null or empty text leaves it
   // unnamed.
   if (mGroup)
      mGroup->mNameDictionary.remove(this);
   if (mInIdTable)
      Sim::getNameDictionary()->remove(this);
   mObjectName = newName;
   if (mGroup)
      mGroup->mNameDictionary.insert(this);
   if (mInIdTable)
      Sim::getNameDictionary()->insert(this);
}

bool SimObject::onAdd()
{
   mFlags |= Added;
   // The starting namespace is that of the class. ScriptObject and ScriptGroup call this first and
   // then put the end of their own chain in its place.
   if (AbstractClassRep* rep = getClassRep())
      mNameSpace = rep->getNameSpace();
   return true;
}

void SimObject::onRemove()
{
   mFlags &= ~Added;
}

bool SimObject::takeNewArguments(S32 argc, const char** argv)
{
   // The base class takes no arguments, so even one is refused.
   return argc == 0;
}

void SimObject::dumpClassHierarchy()
{
   for (AbstractClassRep* rep = getClassRep(); rep; rep = rep->getParentClass())
      Con::warnf("%s ->", rep->getClassName());
}

SimObject* SimObject::findObject(const char* path)
{
   return nullptr;
}

bool SimObject::isChildOfGroup(SimGroup* group) const
{
   if (!group)
      return false;
   // The walk starts at the object itself, so a group counts as its own child.
   for (const SimObject* walk = this; walk; walk = walk->mGroup)
      if (walk == group)
         return true;
   return false;
}

bool SimObject::addToSet(SimObjectId setId)
{
   return changeSetMembership(this, setId, &SimSet::addObject);
}

bool SimObject::addToSet(const char* setName)
{
   return changeSetMembership(this, setName, &SimSet::addObject);
}

bool SimObject::removeFromSet(SimObjectId setId)
{
   return changeSetMembership(this, setId, &SimSet::removeObject);
}

bool SimObject::removeFromSet(const char* setName)
{
   return changeSetMembership(this, setName, &SimSet::removeObject);
}

bool SimObject::isMethod(const char* methodName)
{
   if (!methodName || !*methodName || !mNameSpace)
      return false;
   // Looks the name up without adding it: a name the string table does not know cannot be that of
   // a method.
   StringTableEntry name = gStringTable->lookup(methodName);
   return name && mNameSpace->lookup(name);
}

const char* SimObject::tabComplete(const char* prevText, S32 baseLen, bool forward)
{
   return mNameSpace ? mNameSpace->tabComplete(prevText, U32(baseLen), forward) : nullptr;
}

void SimObject::setInternalName(const char* name)
{
   // Unlike assignName, this keeps empty text as a name; only null clears it. Interning lets
   // ScriptClass compare library names by pointer.
   mInternalName = name ? gStringTable->insert(name) : nullptr;
}

//------------------------------------------------------------------------------
// Notifications

namespace
{
   FreeList<SimObject::Notify>& notifyRecords()
   {
      static FreeList<SimObject::Notify> list(128000);
      return list;
   }
}

void SimObject::addNotify(void* ptr, Notify::Type type)
{
   Notify* record = notifyRecords().take();
   record->type = type;
   record->ptr = ptr;
   // New records go to the head, so processDeleteNotifies handles the latest one first.
   record->next = mNotifyList;
   mNotifyList = record;
}

// Unhooks only the first match and passes the record to the caller, who has to free it. Null when
// there is none.
SimObject::Notify* SimObject::removeNotify(void* ptr, Notify::Type type)
{
   for (Notify** walk = &mNotifyList; *walk; walk = &(*walk)->next)
   {
      Notify* record = *walk;
      if (record->ptr == ptr && record->type == type)
      {
         *walk = record->next;
         record->next = nullptr;
         return record;
      }
   }
   return nullptr;
}

namespace
{
   void freeNotify(SimObject::Notify* record)
   {
      // Null is accepted so that the result of removeNotify can be passed on unchecked.
      if (!record)
         return;
      record->type = SimObject::Notify::Free;
      record->ptr = nullptr;
      notifyRecords().give(record);
   }
}

// A watch is a pair of records, a Watcher on the watched object and a Watch on the watching one,
// so whichever goes first can withdraw the other's half. Watching twice makes two pairs, and
// clearNotify takes back one.
void SimObject::deleteNotify(SimObject* other)
{
   AssertFatal(other != this, "SimObject::deleteNotify - an object cannot watch itself");
   other->addNotify(this, Notify::Watcher);
   addNotify(other, Notify::Watch);
}

void SimObject::clearNotify(SimObject* other)
{
   freeNotify(other->removeNotify(this, Notify::Watcher));
   freeNotify(removeNotify(other, Notify::Watch));
}

// Stores the address of the pointer, which is set to null when this object goes. The reference
// must be unregistered before the pointer variable itself disappears.
void SimObject::registerReference(SimObject** objectPtr)
{
   addNotify(objectPtr, Notify::ObjectRef);
}

void SimObject::unregisterReference(SimObject** objectPtr)
{
   freeNotify(removeNotify(objectPtr, Notify::ObjectRef));
}

void SimObject::clearAllNotifications()
{
   for (Notify** walk = &mNotifyList; *walk;)
   {
      Notify* record = *walk;
      // Only this object's own watches go. Watcher and ObjectRef records stay, because
      // processDeleteNotifies still has to act on them.
      if (record->type != Notify::Watch)
      {
         walk = &record->next;
         continue;
      }
      *walk = record->next;
      SimObject* watched = static_cast<SimObject*>(record->ptr);
      freeNotify(watched->removeNotify(this, Notify::Watcher));
      freeNotify(record);
   }
}

void SimObject::processDeleteNotifies()
{
   // Records are taken from the head one at a time: a callback may add or remove records here.
   while (Notify* record = mNotifyList)
   {
      mNotifyList = record->next;
      record->next = nullptr;
      switch (record->type)
      {
         case Notify::Watcher:
         {
            SimObject* watcher = static_cast<SimObject*>(record->ptr);
            // Both halves of the pair are gone before the callback runs, so the watcher may delete
            // itself or set new watches there. The continue skips the shared freeNotify below, as
            // this record has been freed already.
            freeNotify(watcher->removeNotify(this, Notify::Watch));
            freeNotify(record);
            watcher->onWatchedObjectDeleted(this);
            continue;
         }
         case Notify::ObjectRef:
            *static_cast<SimObject**>(record->ptr) = nullptr;
            break;
         case Notify::Watch:
            // Own watches are normally cleared before this function runs; this handles one that
            // was added since, for example by a callback.
            freeNotify(static_cast<SimObject*>(record->ptr)->removeNotify(this, Notify::Watcher));
            break;
         default:
            break;
      }
      freeNotify(record);
   }
}

//------------------------------------------------------------------------------
// Fields from text

void SimObject::setDataField(StringTableEntry slotName, const char* array, const char* value)
{
   // Null counts as empty text, which removes a dynamic field.
   if (!value)
      value = "";

   if (mFlags & StaticFieldsWritable)
   {
      if (const AbstractClassRep::Field* field = findField(slotName))
      {
         if (isFieldMarker(*field))
            return;

         S32 index = array ? Str::toInt(array) : 0;
         // With elementCount 4, indexes 0 to 3 are stored and 4 is not. An index outside the range
         // does not create a dynamic field either, since the branch returns in any case.
         if (index >= 0 && index < field->elementCount)
         {
            // The set hook receives the prepared text in a copy of its own, whatever its length.
            char prepBuffer[2048];
            prepBuffer[0] = 0;
            ConsoleBaseType* type = ConsoleBaseType::getType(field->type);
            const char* prepared = type ? type->prepData(value, prepBuffer, sizeof(prepBuffer)) : value;
            bool store = true;
            // The default hook agrees to everything: it gets no copy.
            if (field->setDataFn && field->setDataFn != &AbstractClassRep::defaultSetDataNotify)
            {
               // The hook may write into its text, so it works on a copy. Its changes do not reach
               // the field: the store below is given the original value.
               char* hookCopy = duplicateText(prepared);
               // A hook that returns false keeps the value from being stored.
               store = field->setDataFn(this, hookCopy);
               Memory::free(hookCopy);
            }
            if (store)
               Con::setData(field->type, reinterpret_cast<U8*>(this) + field->offset, index, 1, &value, field->table);
         }

         // Runs after the store, so the validator sees the field with its new value.
         if (field->validator)
            field->validator->validateType(this, reinterpret_cast<U8*>(this) + field->offset);
         onStaticModified(slotName);
         return;
      }
   }

   if (mFlags & DynamicFieldsWritable)
   {
      if (!mFieldDictionary)
         mFieldDictionary = new SimFieldDictionary;
      mFieldDictionary->setFieldValue(array ? indexedName(slotName, array) : slotName, value);
   }
}

const char* SimObject::getDataField(StringTableEntry slotName, const char* array)
{
   // The writable flags govern reading too. With StaticFieldsWritable off, a registered field is
   // skipped and the name is looked for among the dynamic ones.
   if (mFlags & StaticFieldsWritable)
   {
      if (const AbstractClassRep::Field* field = findField(slotName))
         return isFieldMarker(*field) ? "" : readRegisteredField(*field, array);
   }

   if ((mFlags & DynamicFieldsWritable) && mFieldDictionary)
   {
      const char* value = mFieldDictionary->getFieldValue(array ? indexedName(slotName, array) : slotName);
      return value ? value : "";
   }
   return "";
}

const char* SimObject::readRegisteredField(const AbstractClassRep::Field& field, const char* array)
{
   S32 index;
   // The interpreter names a field read without brackets by an empty index text.
   if (!array || !*array)
   {
      // An array read without an index gives empty text, whereas setDataField without one writes
      // element 0.
      if (field.elementCount != 1)
         return "";
      index = 0;
   }
   else
   {
      index = Str::toInt(array);
      if (index < 0 || index >= field.elementCount)
         return "";
   }
   const char* text =
      Con::getData(field.type, reinterpret_cast<U8*>(this) + field.offset, index, field.table, field.flag);
   // The read hook gets the field's text and its result is used instead; null from either ends up
   // as empty text.
   if (field.getDataFn)
      text = field.getDataFn(this, text);
   return text ? text : "";
}

void SimObject::copyFieldsFrom(SimObject* other)
{
   // Both objects must be of exactly the same class, since the offsets of one field list are
   // applied to both.
   if (!other || other->getClassRep() != getClassRep() || !getClassRep())
      return;

   for (const AbstractClassRep::Field& field : getClassRep()->getFieldList())
   {
      if (isFieldMarker(field))
         continue;
      for (S32 j = 0; j < field.elementCount; j++)
      {
         const char* text =
            Con::getData(field.type, reinterpret_cast<U8*>(other) + field.offset, j, field.table, field.flag);
         // An element without text is passed over, and this object keeps its own value there.
         if (!text)
            continue;
         // The text may live in scratch that the store reuses.
         char* copy = duplicateText(text);
         const char* argv[1] = { copy };
         // Stores directly, so set hooks, validators and onStaticModified do not run for copied
         // fields.
         Con::setData(field.type, reinterpret_cast<U8*>(this) + field.offset, j, 1, argv, field.table, field.flag);
         Memory::free(copy);
      }
   }

   if (other->mFieldDictionary)
   {
      if (!mFieldDictionary)
         mFieldDictionary = new SimFieldDictionary;
      mFieldDictionary->copyFrom(other->mFieldDictionary);
   }
}

bool SimObject::isLocked()
{
   return isFlagFieldSet(mFieldDictionary, "locked");
}

void SimObject::setLocked(bool locked)
{
   // "false" is stored as text, so unlocking keeps the field in the dictionary, where empty text
   // would remove it.
   setDataField(gStringTable->insert("locked"), nullptr, locked ? "true" : "false");
}

bool SimObject::isHidden()
{
   return isFlagFieldSet(mFieldDictionary, "hidden");
}

void SimObject::setHidden(bool hidden)
{
   setDataField(gStringTable->insert("hidden"), nullptr, hidden ? "true" : "false");
}

//------------------------------------------------------------------------------

void SimObject::dump()
{
   Con::printf("Member Fields:");
   if (AbstractClassRep* rep = getClassRep())
   {
      // Pointers are sorted rather than the fields, which leaves the class's own list in its
      // declared order.
      Vector<const AbstractClassRep::Field*> fields;
      for (const AbstractClassRep::Field& field : rep->getFieldList())
         if (!isFieldMarker(field))
            fields.push_back(&field);
      if (fields.size())
         Platform::quickSort(fields.address(), fields.size(), sizeof(fields[0]), compareFieldsByName);

      for (const AbstractClassRep::Field* field : fields)
      {
         for (S32 j = 0; j < field->elementCount; j++)
         {
            const char* text =
               Con::getData(field->type, reinterpret_cast<U8*>(this) + field->offset, j, field->table, field->flag);
            if (!text)
               continue;
            // Only fields with more than one element are printed with an index; -1 suppresses it.
            printFieldLine(field->pFieldname, field->elementCount > 1 ? j : -1, text);
         }
      }
   }

   Con::printf("Tagged Fields:");
   if (mFieldDictionary)
      mFieldDictionary->printFields(this);

   Con::printf("Methods:");
   // Null until onAdd has set a namespace, so an object that was not registered lists no methods.
   if (mNameSpace)
   {
      Vector<Namespace::Entry*> entries;
      mNameSpace->getEntryList(&entries);
      for (Namespace::Entry* entry : entries)
         Con::printf("  %s() - %s", entry->mFunctionName, entry->mUsage ? entry->mUsage : "");
   }
}
