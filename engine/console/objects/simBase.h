// The object system's base: SimObject (id, name, group, flags, notifications, fields) and the Sim functions.
#pragma once

#include "console/core/consoleObject.h"
#include "core/tVector.h"

class Stream;
class SimSet;
class SimGroup;
class SimDataBlockGroup;
class SimEvent;
class LightManager;

namespace Sim
{
   /// Moves the field cell generation (ConsoleObjectSystem::getFieldCellGeneration): a dynamic field
   /// was added or removed, an object's field flags changed, or the tables changed.
   void noteFieldsChanged();
}

typedef U32 SimObjectId;
typedef U32 SimTime;

/// Id ranges: 0 is no id; datablocks 3 to 1026; every other object from 1027 on.
enum SimObjectIds : U32
{
   DataBlockObjectIdFirst = 3,
   DataBlockObjectIdLast = 1026,
   DataBlockObjectIdBitSize = 10,
   DynamicObjectIdFirst = 1027,
   RootGroupId = 0xFFFFFFFF,
};

//------------------------------------------------------------------------------

/// An object's dynamic fields: name/value pairs added by scripts at run time.
class SimFieldDictionary
{
public:
   /// A field: its value is the cell the interpreter may keep (ConsoleObjectSystem::FieldCell).
   struct Entry : ConsoleObjectSystem::FieldCell
   {
      StringTableEntry slotName;
      Entry* next;
   };

   enum
   {
      HashTableSize = 19,
   };

   SimFieldDictionary();
   ~SimFieldDictionary();

   /// An empty value removes the field.
   void setFieldValue(StringTableEntry slotName, const char* value);
   /// The value, or null when there is no such field.
   const char* getFieldValue(StringTableEntry slotName) const;
   /// The field's entry, or null. Entries stay where they are until their field is removed.
   Entry* findEntry(StringTableEntry slotName) const;
   /// Gives an existing entry a new, non-empty value (which may be its own text).
   static void replaceValue(Entry* entry, const char* value);
   /// replaceValue of "%d" of the value, made in the entry itself (it always fits), with its kind.
   static void replaceValueInt(Entry* entry, S32 value);
   /// "name = "value";" lines, one indent level deeper than tabStop, for the fields that are no
   /// registered field of the object and that it agrees to write.
   void writeFields(SimObject* object, Stream& stream, U32 tabStop);
   /// The same fields as writeFields, sorted by name, printed for "dump".
   void printFields(SimObject* object);
   /// Adds (or overwrites with) a copy of every field of other.
   void copyFrom(const SimFieldDictionary* other);

   /// Increased whenever a field is added or removed.
   U32 getVersion() const { return mVersion; }
   U32 getFieldCount() const;

private:
   friend class SimFieldDictionaryIterator;

   /// The entries that writeFields and printFields show, sorted by name when asked.
   void collectVisible(SimObject* object, Vector<Entry*>& list, bool sorted);

   /// A field added or removed.
   void noteChanged()
   {
      mVersion++;
      Sim::noteFieldsChanged();
   }

   Entry* mHashTable[HashTableSize];
   U32 mVersion;
};

/// Walks buckets 0 to 18 and each chain in order.
class SimFieldDictionaryIterator
{
public:
   explicit SimFieldDictionaryIterator(const SimFieldDictionary* dictionary);
   SimFieldDictionary::Entry* operator*() const { return mEntry; }
   SimFieldDictionary::Entry* operator++();

private:
   const SimFieldDictionary* mDictionary;
   S32 mHashIndex;
   SimFieldDictionary::Entry* mEntry;
};

//------------------------------------------------------------------------------

/// The base of every script-visible object.
class SimObject : public ConsoleObject
{
   typedef ConsoleObject Parent;

   friend class SimIdDictionary;
   friend class SimNameDictionary;
   friend class SimMemberNameDictionary;
   friend class SimSet;
   friend class SimGroup;
   friend class SimFieldCache;

public:
   enum Flags : U32
   {
      Deleted = BIT(0),
      Removed = BIT(1),
      Added = BIT(3),
      Selected = BIT(4),
      /// Expanded in the editors' tree views: on the object, so it outlives rebuilding a tree.
      Expanded = BIT(5),
      StaticFieldsWritable = BIT(6),
      DynamicFieldsWritable = BIT(7),
      /// Made by a script's object statement: the object system owns it, even outside every group.
      ScriptMade = BIT(8),
   };

   /// Flags of write().
   enum WriteFlags : U32
   {
      SelectedOnly = BIT(0),
   };

   SimObject();
   ~SimObject() override;

   DECLARE_CONOBJECT(SimObject);
   static void declareFields();

   //--- virtual operations -------------------------------------------------------------------------

   /// Writes the object between the markers of the file, keeping the rest of the file.
   virtual bool save(const char* fileName, bool selectedOnly = false);
   virtual void dumpClassHierarchy();
   /// The extra arguments of a script "new"; true only when there are none.
   virtual bool takeNewArguments(S32 argc, const char** argv);
   /// False cancels the registration.
   virtual bool onAdd();
   virtual void onRemove();
   virtual void onGroupAdd() {}
   virtual void onGroupRemove() {}
   /// After a registered field was set from text.
   virtual void onStaticModified(const char* slotName) {}
   virtual void beforeInspectorApply() {}
   virtual void afterInspectorApply() {}
   /// An object this one watches (deleteNotify) is being deleted.
   virtual void onWatchedObjectDeleted(SimObject* object) {}
   virtual void onEditorEnable() {}
   virtual void onEditorDisable() {}
   /// A child by name path ("a/b"); null here.
   virtual SimObject* findObject(const char* path);
   /// Whether write() emits the field: here, whenever the value is not empty.
   virtual bool writeField(StringTableEntry fieldName, const char* value);
   virtual void write(Stream& stream, U32 tabStop, U32 flags = 0);
   virtual void writeFields(Stream& stream, U32 tabStop);
   virtual void registerLights(LightManager* lightManager, bool lightingScene) {}

   //--- registration -------------------------------------------------------------------------------

   /// False when onAdd fails or the object was deleted during it (isDeleted() tells which): the
   /// object is then unregistered and its caller must destroy it.
   bool registerObject();
   bool registerObjectWithId(SimObjectId id);
   bool registerObjectWithName(const char* name);
   bool registerObject(const char* name, SimObjectId id);
   /// Does nothing for an object that is not registered or whose unregistration is under way.
   void unregisterObject();
   /// Keeps the object alive while code that may run scripts (which may delete it) works on it; the
   /// last release of an object deleted meanwhile destroys it.
   void hold() { mHoldCount++; }
   void release();

   /// Unregisters and destroys the object. A delete met while one is under way (from onRemove, or
   /// from a group's teardown) does nothing; the one under way finishes the work. An object deleted
   /// during its own registration (from onAdd) is only unregistered: registerObject then returns
   /// false with isDeleted() true, and the caller destroys it as for a failed onAdd.
   void deleteObject();

   SimObjectId getId() const { return mId; }
   /// The decimal id in one shared buffer, overwritten by the next call.
   const char* getIdString() const;
   void setId(SimObjectId id);
   StringTableEntry getName() const { return mObjectName; }
   /// Empty text removes the name.
   void assignName(const char* name);

   SimGroup* getGroup() const { return mGroup; }
   bool isChildOfGroup(SimGroup* group) const;
   /// For registered objects only; by set id or name.
   bool addToSet(SimObjectId setId);
   bool addToSet(const char* setName);
   bool removeFromSet(SimObjectId setId);
   bool removeFromSet(const char* setName);

   Namespace* getNamespace() const { return mNameSpace; }
   bool isMethod(const char* methodName);
   const char* tabComplete(const char* prevText, S32 baseLen, bool forward);

   U32 getType() const { return mTypeMask; }
   StringTableEntry getInternalName() const { return mInternalName; }
   void setInternalName(const char* name);
   bool getCanSaveDynamicFields() const { return mCanSaveFieldDictionary; }
   void setCanSaveDynamicFields(bool canSave) { mCanSaveFieldDictionary = canSave; }

   //--- flags --------------------------------------------------------------------------------------

   U32 getFlags() const { return mFlags; }
   bool isProperlyAdded() const { return (mFlags & Added) != 0; }
   bool isDeleted() const { return (mFlags & Deleted) != 0; }
   bool isRemoved() const { return (mFlags & (Deleted | Removed)) != 0; }
   bool isSelected() const { return (mFlags & Selected) != 0; }
   void setSelected(bool selected) { setFlag(Selected, selected); }
   bool isExpanded() const { return (mFlags & Expanded) != 0; }
   void setExpanded(bool expanded) { setFlag(Expanded, expanded); }
   bool canModStaticFields() const { return (mFlags & StaticFieldsWritable) != 0; }
   bool canModDynamicFields() const { return (mFlags & DynamicFieldsWritable) != 0; }
   void setModStaticFields(bool writable) { setFlag(StaticFieldsWritable, writable); }
   void setModDynamicFields(bool writable) { setFlag(DynamicFieldsWritable, writable); }
   bool isScriptMade() const { return (mFlags & ScriptMade) != 0; }
   void setScriptMade() { setFlag(ScriptMade, true); }

   //--- notifications ------------------------------------------------------------------------------

   /// One notification record of an object's list.
   struct Notify
   {
      enum Type
      {
         Watch = 0,   ///< this object watches ptr
         Watcher = 1, ///< ptr watches this object
         ObjectRef = 2,
         Free = 3,
      };
      Type type;
      void* ptr;
      Notify* next;
   };

   /// This object watches other: it is told (onWatchedObjectDeleted) when other is deleted.
   void deleteNotify(SimObject* other);
   void clearNotify(SimObject* other);
   /// *objectPtr is set to null when this object is deleted.
   void registerReference(SimObject** objectPtr);
   void unregisterReference(SimObject** objectPtr);
   void processDeleteNotifies();
   void clearAllNotifications();

   //--- fields from text ---------------------------------------------------------------------------

   /// Sets a registered field, or else a dynamic one. array is an element index text or null.
   void setDataField(StringTableEntry slotName, const char* array, const char* value);
   /// Never null: the empty text when nothing is found.
   const char* getDataField(StringTableEntry slotName, const char* array);
   SimFieldDictionary* getFieldDictionary() { return mFieldDictionary; }
   /// Copies every registered and dynamic field of an object of the same class.
   void copyFieldsFrom(SimObject* other);

   bool isLocked();
   void setLocked(bool locked);
   bool isHidden();
   void setHidden(bool hidden);

   /// Prints the fields, dynamic fields and methods.
   void dump();

protected:
   void setFlag(U32 flag, bool on)
   {
      if (on)
         mFlags |= flag;
      else
         mFlags &= ~flag;
      // Kept field cells depend on these.
      if (flag & (StaticFieldsWritable | DynamicFieldsWritable))
         Sim::noteFieldsChanged();
   }

   SimGroup* mGroup;
   StringTableEntry mObjectName;
   U32 mFlags;
   SimObjectId mId;
   Namespace* mNameSpace;
   U32 mTypeMask;
   SimFieldDictionary* mFieldDictionary;
   bool mCanSaveFieldDictionary;
   StringTableEntry mInternalName;

private:
   /// getDataField's answer for a registered field (not a group marker or deprecated field).
   const char* readRegisteredField(const AbstractClassRep::Field& field, const char* array);
   bool insertIntoTables();
   void removeFromTables();
   /// Unlinks (and returns) the first record of that type and pointer; null when none.
   Notify* removeNotify(void* ptr, Notify::Type type);
   void addNotify(void* ptr, Notify::Type type);

   SimObject* mNextNameObject;       ///< global name table chain; NotInTable when in none
   SimObject* mNextMemberNameObject; ///< owning group's name table chain; NotInTable when in none
   SimObject* mNextIdObject;         ///< id table chain
   SimObject** mIdLink;              ///< the link of the id table that points here; null when in none
   Notify* mNotifyList;
   U32 mHoldCount;
   bool mInIdTable;
};

/// Holds an object for a scope that runs scripts, which may delete it: the object is destroyed, if
/// it was deleted meanwhile, when the scope ends. Nothing may use the object after that.
class SimObjectHold
{
public:
   explicit SimObjectHold(SimObject* object) : mObject(object) { mObject->hold(); }
   ~SimObjectHold() { mObject->release(); }
   SimObjectHold(const SimObjectHold&) = delete;
   SimObjectHold& operator=(const SimObjectHold&) = delete;

private:
   SimObject* mObject;
};

/// Link value of an object that is in no name table.
#define SimNotInTable (reinterpret_cast<SimObject*>(~uintptr_t(0)))

/// A pointer that becomes null when its object is deleted.
template <class T>
class SimObjectPtr
{
public:
   SimObjectPtr() = default;
   SimObjectPtr(T* object) { set(object); }
   SimObjectPtr(const SimObjectPtr& other) { set(other.get()); }
   ~SimObjectPtr() { set(nullptr); }

   SimObjectPtr& operator=(const SimObjectPtr& other)
   {
      set(other.get());
      return *this;
   }
   SimObjectPtr& operator=(T* object)
   {
      set(object);
      return *this;
   }

   T* get() const { return static_cast<T*>(mObject); }
   T* operator->() const { return get(); }
   T& operator*() const { return *get(); }
   operator T*() const { return get(); }
   bool isNull() const { return mObject == nullptr; }

private:
   void set(T* object)
   {
      if (mObject == object)
         return;
      if (mObject)
         mObject->unregisterReference(&mObject);
      mObject = object;
      if (mObject)
         mObject->registerReference(&mObject);
   }

   SimObject* mObject = nullptr;
};

//------------------------------------------------------------------------------

/// The object system's manager: start-up, lookups, the named sets and the event queue on sim time.
namespace Sim
{
   void init();
   void shutdown();
   bool isActive();
   /// Makes the object system the console's (Con::setObjectSystem): object look-ups, fields and calls
   /// from other threads. Start-up installs it once; until Sim::init no object is found.
   void installObjectSystem();
   void removeObjectSystem();

   /// By name, id text, or path: "/a/b" from the root group, "1234/child", "name/child".
   SimObject* findObject(const char* name);
   SimObject* findObjectById(SimObjectId id);
   /// findObject of a plain name (no path, not an id) already in the string table.
   SimObject* findObjectByName(StringTableEntry name);
   template <class T> bool findObject(const char* name, T*& object)
   {
      object = dynamic_cast<T*>(findObject(name));
      return object != nullptr;
   }
   template <class T> bool findObject(SimObjectId id, T*& object)
   {
      object = dynamic_cast<T*>(findObjectById(id));
      return object != nullptr;
   }

   SimGroup* getRootGroup();
   SimDataBlockGroup* getDataBlockGroup();
   SimSet* getActiveActionMapSet();
   SimSet* getGhostAlwaysSet();
   SimSet* getLightSet();
   SimSet* getWayPointSet();
   SimSet* getfxReplicatorSet();
   SimSet* getfxFoliageSet();
   SimGroup* getActionMapGroup();
   SimGroup* getClientGroup();
   SimGroup* getGuiGroup();
   SimGroup* getScriptClassGroup();
   SimGroup* getGuiDataGroup();
   SimGroup* getTCPGroup();
   SimGroup* getClientConnectionGroup();
   SimGroup* getChunkFileGroup();
   SimSet* getvgMissionLightingFilterSet();

   /// Queues the event for the destination at the time; the event id, 0 when refused (the event
   /// is then deleted). The queue owns the event from here on.
   U32 postEvent(SimObject* destination, SimEvent* event, SimTime time);
   U32 postEvent(SimObjectId destination, SimEvent* event, SimTime time);
   void cancelEvent(U32 eventId);
   void cancelPendingEvents(SimObject* object);
   bool isEventPending(U32 eventId);
   S32 getEventTimeLeft(U32 eventId);
   S32 getScheduleDuration(U32 eventId);
   S32 getTimeSinceStart(U32 eventId);

   void advanceToTime(SimTime target);
   void advanceTime(SimTime elapsed);
   SimTime getCurrentTime();
   SimTime getTargetTime();
   /// The time of the earliest queued event; false when none is queued.
   bool getNextEventTime(SimTime* time);
}
