// The Sim manager: start-up and shutdown, object lookup, the named sets and groups, and the event
// queue on sim time with the script functions that schedule on it.
#include <cstdlib>

#include "console/objects/simBase.h"
#include "console/objects/simDatablock.h"
#include "console/objects/simDictionary.h"
#include "console/objects/simEvents.h"
#include "console/objects/simFieldCache.h"
#include "console/objects/simSet.h"
#include "core/stringTable.h"
#include "platform/platformMutex.h"
#include "platform/platformString.h"

namespace
{
   // leadingDecimal returns its 64-bit value as unsigned long; where that type is narrower the
   // build stops instead of cutting numbers short.
   static_assert(sizeof(unsigned long) == sizeof(U64), "strtoul reads 64 bits");
   /// strtoul(text, nullptr, 10) for a text that starts with a digit: its leading digits, read
   /// without the library while they cannot overflow (19 digits always fit 64 bits).
   unsigned long leadingDecimal(const char* text)
   {
      // "1234/child" stops at the slash and gives 1234. The terminating zero is no digit either,
      // so the loop does not read past a short text.
      U64 value = 0;
      for (U32 i = 0; i < 19; i++)
      {
         if (text[i] < '0' || text[i] > '9')
            return value;
         value = value * 10 + U64(text[i] - '0');
      }
      // A 20th digit may exceed 64 bits, so such a text goes to the library, which saturates.
      if (text[19] < '0' || text[19] > '9')
         return value;
      return std::strtoul(text, nullptr, 10);
   }

   /// The console's view of the object system.
   class SimConsoleObjectSystem : public ConsoleObjectSystem
   {
   public:
      // Lets the console see through the pointer whether a cell from findFieldCell is still good:
      // it is while this counter stands still.
      SimConsoleObjectSystem() { mFieldCellGeneration = &Sim::gFieldCellGeneration; }
      SimObject* findObject(const char* nameOrId) override { return Sim::findObject(nameOrId); }
      Namespace* getNamespace(SimObject* object) override { return object ? object->getNamespace() : nullptr; }
      U32 getId(SimObject* object) override { return object ? object->getId() : 0; }
      StringTableEntry getName(SimObject* object) override { return object ? object->getName() : nullptr; }
      const char* getClassName(SimObject* object) override { return object ? object->getClassName() : ""; }
      const char* getDataField(SimObject* object, StringTableEntry field, const char* index) override
      {
         if (!object)
            return "";
         // The cache holds fields without an index only; an indexed read goes to the object.
         return index ? object->getDataField(field, index) : SimFieldCache::readField(object, field).text;
      }
      FieldValue readDataField(SimObject* object, StringTableEntry field, const char* index) override
      {
         if (!object)
            return { "", 0, FieldValue::NotId };
         // Unread tells the caller that nobody has checked yet whether the text is an id.
         if (index)
            return { object->getDataField(field, index), 0, FieldValue::Unread };
         return SimFieldCache::readField(object, field);
      }
      const char* executeOnMainThread(S32 argc, const char** argv) override;
      void setDataField(SimObject* object, StringTableEntry field, const char* index, const char* value) override
      {
         if (!object)
            return;
         // A null value becomes empty text, because the cache looks at the first character to tell
         // a new value from a removal.
         if (index)
            object->setDataField(field, index, value);
         else
            SimFieldCache::writeField(object, field, { value ? value : "", 0, FieldValue::Unread });
      }
      void writeDataField(SimObject* object, StringTableEntry field, const char* index,
                          const FieldValue& value) override
      {
         if (!object)
            return;
         if (index)
            object->setDataField(field, index, value.text);
         else
            SimFieldCache::writeField(object, field, value);
      }
      void writeDataFieldInt(SimObject* object, StringTableEntry field, S32 value) override
      {
         if (object)
            SimFieldCache::writeFieldInt(object, field, value);
      }
      FieldCell* findFieldCell(SimObject* object, StringTableEntry field) override
      {
         // Null also when the field is registered or does not exist yet; the caller then has to
         // use the ordinary read and write calls.
         return object ? SimFieldCache::findCell(object, field) : nullptr;
      }
      bool makeObjectKey(const char* text, ObjectKey& key) override;
      SimObject* findObjectByKey(const ObjectKey& key) override;
      // What findObjectByKey returned may be reused while this number is unchanged and not 0.
      U32 getKeyGeneration() override { return Sim::getTableGeneration(); }
      SimObject* createObject(const NewObjectRequest& request) override;
      U32 addObject(SimObject* object, bool isDataBlock, bool placeAtRoot, U32 enclosingId,
                    const Position& where) override;
      void discardObject(SimObject* object) override;
   };

   enum NamedKind
   {
      NamedSet,
      NamedGroup,
      NamedDataBlockGroup,
   };

   struct NamedObject
   {
      const char* name;
      NamedKind kind;
      SimObject* object;
   };

   /// Made by Sim::init in this order (so they take the ids 1027 to 1042).
   NamedObject gNamedObjects[] = {
      { "ActiveActionMapSet", NamedSet, nullptr },
      { "GhostAlwaysSet", NamedSet, nullptr },
      { "LightSet", NamedSet, nullptr },
      { "WayPointSet", NamedSet, nullptr },
      { "fxReplicatorSet", NamedSet, nullptr },
      { "fxFoliageSet", NamedSet, nullptr },
      { "ActionMapGroup", NamedGroup, nullptr },
      { "ClientGroup", NamedGroup, nullptr },
      { "GuiGroup", NamedGroup, nullptr },
      { "ScriptClassGroup", NamedGroup, nullptr },
      { "GuiDataGroup", NamedGroup, nullptr },
      { "TCPGroup", NamedGroup, nullptr },
      { "ClientConnectionGroup", NamedGroup, nullptr },
      { "ChunkFileGroup", NamedGroup, nullptr },
      { "DataBlockGroup", NamedDataBlockGroup, nullptr },
      { "vgMissionLightingFilterSet", NamedSet, nullptr },
   };

   // Positions in gNamedObjects. The two lists must keep the same order, or the getters below
   // return the wrong set.
   enum NamedIndex
   {
      ActiveActionMapSetIndex,
      GhostAlwaysSetIndex,
      LightSetIndex,
      WayPointSetIndex,
      fxReplicatorSetIndex,
      fxFoliageSetIndex,
      ActionMapGroupIndex,
      ClientGroupIndex,
      GuiGroupIndex,
      ScriptClassGroupIndex,
      GuiDataGroupIndex,
      TCPGroupIndex,
      ClientConnectionGroupIndex,
      ChunkFileGroupIndex,
      DataBlockGroupIndex,
      vgMissionLightingFilterSetIndex,
   };

   // True from init, once the tables exist, until shutdown has freed them. Look-ups by name and
   // the event calls give up early while it is false.
   bool gActive = false;
   SimConsoleObjectSystem gObjectSystem;

   // Guards the queue and the times; held while due events run.
   void* gEventQueueMutex = nullptr;
   // A singly linked list sorted by due time; it owns its events.
   SimEvent* gEventQueue = nullptr;
   SimTime gCurrentTime = 0;
   SimTime gTargetTime = 0;
   // Starts at 1, because 0 is what postEvent returns when no event was queued.
   U32 gEventSequence = 1;

   SimIdDictionary* gIdDictionary = nullptr;
   SimNameDictionary* gNameDictionary = nullptr;
   // A SimGroup; held as SimObject* so that it can be registered as a reference.
   SimObject* gRootGroup = nullptr;
   SimObjectId gNextObjectId = DynamicObjectIdFirst;

   // The cast is unchecked, so T must fit the kind given in the table. A deleted object's entry is
   // null and comes back as null.
   template <class T> T* named(NamedIndex index)
   {
      return static_cast<T*>(gNamedObjects[index].object);
   }

   /// The first queued event of that id (the mutex held), and the link that points to it.
   SimEvent** findEvent(U32 eventId)
   {
      // Returning the link rather than the event lets cancelEvent unlink it without a second walk.
      for (SimEvent** walk = &gEventQueue; *walk; walk = &(*walk)->nextEvent)
         if ((*walk)->sequenceCount == eventId)
            return walk;
      return nullptr;
   }

   /// The time of an event scheduled from script text: the current time plus the delay taken
   /// toward zero. A negative delay puts the event in the past, ahead of those due now.
   SimTime eventTimeFromText(const char* text)
   {
      const F64 value = Str::toFloat(text);
      // Converting a value beyond S32 (or no number) is undefined.
      S32 delay = 0;
      // Not-a-number fails all three comparisons, even with itself, and leaves the delay at 0.
      if (value >= F64(S32_MAX))
         delay = S32_MAX;
      else if (value <= F64(S32_MIN))
         delay = S32_MIN;
      else if (value == value)
         delay = S32(value);
      const SimTime now = Sim::getCurrentTime();
      // Reaching back past time 0 would wrap the unsigned time far into the future.
      if (delay < 0 && SimTime(-S64(delay)) > now)
         return 0;
      // At time 1000, "250.9" gives 1250 and "-200" gives 800, while "-1500" was caught above and
      // gives 0. The check above negates in 64 bits, since the lowest S32 has no positive S32
      // counterpart.
      return now + SimTime(delay);
   }

   //--- the interpreter's object look-ups and its "new" statement ------------------------------------

   bool SimConsoleObjectSystem::makeObjectKey(const char* text, ObjectKey& key)
   {
      // The same reading as Sim::findObject, without the paths.
      if (!text || !text[0] || Str::findChar(text, '/'))
         return false;
      // A null name marks a key that holds an id. The key is made whether or not such an object
      // exists.
      if (Str::isDigit(text[0]))
      {
         key.name = nullptr;
         key.id = U32(leadingDecimal(text));
         return true;
      }
      // Looks the text up without adding it. A name that was never interned belongs to no object,
      // so there is no key to make.
      key.name = gStringTable->lookup(text);
      key.id = 0;
      return key.name != nullptr;
   }

   SimObject* SimConsoleObjectSystem::findObjectByKey(const ObjectKey& key)
   {
      if (!gActive)
         return nullptr;
      if (key.name)
         return gNameDictionary ? gNameDictionary->find(key.name) : nullptr;
      return Sim::findObjectById(key.id);
   }


   // Makes the object of a "new" or datablock statement but does not register it: the caller
   // passes it on to addObject, or to discardObject if the statement is given up. Null means a
   // failure, and whatever was made has been deleted by then.
   SimObject* SimConsoleObjectSystem::createObject(const NewObjectRequest& request)
   {
      const char* className = request.argc > 1 ? request.argv[1] : "";
      const char* objectName = request.argc > 2 ? request.argv[2] : "";

      // A datablock declared again takes the new field values.
      if (request.isDataBlock && objectName[0])
      {
         SimDataBlockGroup* group = Sim::getDataBlockGroup();
         if (SimObject* existing = group ? group->findObject(objectName) : nullptr)
         {
            // The existing datablock comes back already registered. That is why addObject and
            // discardObject both test isProperlyAdded.
            if (Str::compareNoCase(existing->getClassName(), className) == 0)
               return existing;
            Con::errorf("Cannot re-declare data block %s with a different class.", objectName);
            return nullptr;
         }
      }

      ConsoleObject* made = ConsoleObject::create(className);
      if (!made)
      {
         Con::errorf("%s: Unable to instantiate non-conobject class %s.", request.where.text(), className);
         return nullptr;
      }
      if (request.isDataBlock)
      {
         SimDataBlock* dataBlock = dynamic_cast<SimDataBlock*>(made);
         if (!dataBlock)
         {
            Con::errorf("%s: Unable to instantiate non-datablock class %s.", request.where.text(), className);
            delete made;
            return nullptr;
         }
         // The id has to be set before registration, as onAdd decides by it whether the datablock
         // joins the datablock group.
         if (!dataBlock->assignDataBlockId())
         {
            delete made;
            return nullptr;
         }
      }
      SimObject* object = dynamic_cast<SimObject*>(made);
      if (!object)
      {
         Con::errorf("%s: Unable to instantiate non-SimObject class %s.", request.where.text(), className);
         delete made;
         return nullptr;
      }
      if (request.parentName && request.parentName[0])
      {
         // A missing parent is reported, but the object is still made, without the copied values.
         if (SimObject* parent = Sim::findObject(request.parentName))
            object->copyFieldsFrom(parent);
         else
            Con::errorf("%s: Unable to find parent object %s for %s.", request.where.text(), request.parentName,
                        className);
      }
      if (objectName[0])
         object->assignName(objectName);
      // Shutdown relies on this mark to delete script objects left outside the tree instead of
      // just unregistering them.
      object->setScriptMade();
      // Entry 1 is the class, entry 2 the name, and the object's own arguments start at 3.
      if (!object->takeNewArguments(request.argc > 3 ? request.argc - 3 : 0, request.argv + 3))
      {
         delete object;
         return nullptr;
      }
      // Datablocks already got both flags in their constructor.
      if (!request.isDataBlock)
      {
         object->setModStaticFields(true);
         object->setModDynamicFields(true);
      }
      return object;
   }

   // Registers the object, preloads a datablock and places it in a group. Returns its id, or 0
   // when it failed or was deleted on the way; the caller must not use the pointer after a 0.
   U32 SimConsoleObjectSystem::addObject(SimObject* object, bool isDataBlock, bool placeAtRoot, U32 enclosingId,
                                         const Position& where)
   {
      // A datablock declared again is already registered, so it goes straight on to preload.
      if (!object->isProperlyAdded() && !object->registerObject())
      {
         // An object that deleted itself from onAdd is left to this caller too.
         Con::warnf("%s: Register object failed for object %s of class %s.", where.text(),
                    object->getName() ? object->getName() : "", object->getClassName());
         delete object;
         return 0;
      }

      // Preloading and joining a group may run scripts that delete the object: the watch tells.
      SimObject* watch = object;
      // The object sets the pointer to null when it is deleted, so after each call that can run
      // scripts watch is tested before object is used.
      object->registerReference(&watch);
      if (isDataBlock)
      {
         if (SimDataBlock* dataBlock = dynamic_cast<SimDataBlock*>(object))
         {
            char errorBuffer[256];
            // Cleared so that a preload that fails without a message still leaves a valid string
            // to print.
            errorBuffer[0] = 0;
            if (!dataBlock->preload(true, errorBuffer))
            {
               if (watch)
               {
                  Con::errorf("%s: preload failed for %s: %s.", where.text(),
                              object->getName() ? object->getName() : "", errorBuffer);
                  // watch lives on this stack, so its address must not stay recorded in an object
                  // that outlives the return.
                  object->unregisterReference(&watch);
                  object->deleteObject();
               }
               return 0;
            }
         }
      }

      if (watch && placeAtRoot)
      {
         // An object that already has a group stays there; a datablock, for instance, joined its
         // own group in onAdd.
         if (!object->getGroup())
         {
            SimGroup* group = nullptr;
            static thread_local StringTable::Name instantGroup("$instantGroup");
            const char* name = Con::getGlobalVariable(instantGroup.get());
            // Scripts redirect new top-level objects by naming a group in this variable. When it
            // is empty or names no group, the root group takes them.
            if (name[0])
               Sim::findObject(name, group);
            if (!group)
               group = Sim::getRootGroup();
            if (group)
               group->addObject(object);
         }
      }
      else if (watch)
      {
         // Looked up by id because scripts may have deleted the enclosing object since its
         // statement began; null then leads to the root group.
         SimObject* enclosing = Sim::findObjectById(enclosingId);
         if (SimGroup* group = dynamic_cast<SimGroup*>(enclosing))
            group->addObject(object);
         else
         {
            // A plain set is not a group, so the object goes into the root group and is listed in
            // the set as well.
            if (SimGroup* root = Sim::getRootGroup())
               root->addObject(object);
            if (SimSet* set = dynamic_cast<SimSet*>(enclosing); set && watch)
               set->addObject(object);
         }
      }
      // The object is gone, so neither unregisterReference nor getId may be called on it.
      if (!watch)
         return 0;
      object->unregisterReference(&watch);
      return object->getId();
   }

   void SimConsoleObjectSystem::discardObject(SimObject* object)
   {
      // Registered objects, such as a datablock that was declared again, are left untouched.
      if (object && !object->isProperlyAdded())
         delete object;
   }

   // Blocks the calling thread until the event is processed or dropped. It must not be called on
   // the thread that advances the sim, which would wait for an event that it alone can run.
   const char* SimConsoleObjectSystem::executeOnMainThread(S32 argc, const char** argv)
   {
      SimConsoleThreadExecEvent::ResultHolder holder;
      SimConsoleThreadExecEvent* event = new SimConsoleThreadExecEvent(argc, argv, false, &holder);
      // Due at once, so it runs in the next advance. If the sim is not running, postEvent deletes
      // the event, whose destructor supplies an empty result, and the wait below still ends.
      Sim::postEvent(Sim::getRootGroup(), event, Sim::getCurrentTime());

      // The result must outlive the holder: each calling thread keeps its own copy.
      thread_local Vector<char> result;
      const char* text = holder.waitForResult();
      U32 length = Str::length(text);
      // The returned text stays valid until the same thread calls this again.
      result.setSize(length + 1);
      Memory::copy(result.address(), text, length + 1);
      return result.address();
   }
}

//------------------------------------------------------------------------------
// Internals

SimIdDictionary* Sim::getIdDictionary()
{
   return gIdDictionary;
}

SimNameDictionary* Sim::getNameDictionary()
{
   return gNameDictionary;
}

SimObjectId Sim::takeNextObjectId()
{
   return gNextObjectId++;
}

//------------------------------------------------------------------------------
// Start-up

void Sim::init()
{
   AssertFatal(!gActive, "Sim::init - the object system is already running");

   // Comes first, since registering objects and reading the time may need the queue.
   gEventQueueMutex = Mutex::createMutex();
   gEventQueue = nullptr;
   gEventSequence = 1;
   gCurrentTime = 0;
   gTargetTime = 0;

   // Registration files objects in these tables, so they must exist before the root group is made.
   gIdDictionary = new SimIdDictionary;
   gNameDictionary = new SimNameDictionary;
   SimDataBlock::resetCounters();
   gActive = true;
   // Makes caches drop anything they kept from an earlier run.
   Sim::noteTablesChanged();

   // The global pointers become null should a script delete their objects.
   SimGroup* root = new SimGroup;
   root->setId(RootGroupId);
   root->assignName("RootGroup");
   root->registerObject();
   gRootGroup = root;
   root->registerReference(&gRootGroup);
   // Restarts the numbering right before the named objects are made, so that they receive the same
   // ids in each run.
   gNextObjectId = DynamicObjectIdFirst;

   for (NamedObject& entry : gNamedObjects)
   {
      SimSet* object;
      switch (entry.kind)
      {
         case NamedSet: object = new SimSet; break;
         case NamedGroup: object = new SimGroup; break;
         default: object = new SimDataBlockGroup; break;
      }
      object->assignName(entry.name);
      object->registerObject();
      // Being members of the root group, the named objects go away with it at shutdown.
      root->addObject(object);
      entry.object = object;
      object->registerReference(&entry.object);
   }
}

void Sim::shutdown()
{
   if (!gActive)
      return;

   // Takes the tree of groups down with it, and the registered reference sets gRootGroup to null.
   if (gRootGroup)
      gRootGroup->deleteObject();
   // Named objects that were moved out of the root group are still here; those already deleted
   // have null entries.
   for (NamedObject& entry : gNamedObjects)
      if (entry.object)
         entry.object->deleteObject();

   // Objects registered outside the tree belong to whoever made them: they are only unregistered.
   // A script's objects left outside it (a cleared group's members) have no other owner.
   Vector<SimObject*> strays;
   // A list of plain pointers; the holds below keep them valid until the whole list has been
   // walked.
   gIdDictionary->collect(strays);
   // Held: the onRemove of one may delete another.
   for (SimObject* object : strays)
      object->hold();
   for (SimObject* object : strays)
   {
      if (object->isScriptMade())
         object->deleteObject();
      else
         object->unregisterObject();
   }
   for (SimObject* object : strays)
      object->release();

   {
      // Deleting a thread call event hands its waiter an empty result, so no thread stays blocked
      // on a call that will not run. The inner block releases the lock before the mutex is
      // destroyed below.
      MutexLock lock(gEventQueueMutex);
      while (SimEvent* event = gEventQueue)
      {
         gEventQueue = event->nextEvent;
         delete event;
      }
   }

   // Freed after the objects, which remove themselves from these tables as they are unregistered.
   delete gNameDictionary;
   gNameDictionary = nullptr;
   delete gIdDictionary;
   gIdDictionary = nullptr;
   gActive = false;
   Sim::noteTablesChanged();
   Mutex::destroyMutex(gEventQueueMutex);
   // Null tells getCurrentTime that there is nothing left to lock.
   gEventQueueMutex = nullptr;
}

void Sim::installObjectSystem()
{
   Con::setObjectSystem(&gObjectSystem);
}

void Sim::removeObjectSystem()
{
   // Leaves an object system that someone else installed in place.
   if (Con::getObjectSystem() == &gObjectSystem)
      Con::setObjectSystem(nullptr);
}

bool Sim::isActive()
{
   return gActive;
}

//------------------------------------------------------------------------------
// Lookup

SimObject* Sim::findObjectById(SimObjectId id)
{
   return gIdDictionary ? gIdDictionary->find(id) : nullptr;
}

SimObject* Sim::findObjectByName(StringTableEntry name)
{
   return gActive && gNameDictionary ? gNameDictionary->find(name) : nullptr;
}

SimObject* Sim::findObject(const char* name)
{
   if (!name || !gActive)
      return nullptr;

   // "/GuiGroup/menu" is resolved by the root group as "GuiGroup/menu".
   if (name[0] == '/')
      return gRootGroup ? gRootGroup->findObject(name + 1) : nullptr;

   // Starts behind the first character, unless the text is empty, where that would step over the
   // terminator.
   const char* slash = Str::findChar(name + (name[0] ? 1 : 0), '/');
   if (Str::isDigit(name[0]))
   {
      // Any text that starts with a digit is an id ("1234", "1234/child").
      SimObject* object = findObjectById(SimObjectId(leadingDecimal(name)));
      // With "1234/child", object 1234 is found first and then asked for "child". Without a slash
      // the object itself is the answer.
      if (!object || !slash)
         return object;
      return object->findObject(slash + 1);
   }

   slash = Str::findChar(name, '/');
   // Only the part before the slash is looked up: 8 characters for "GuiGroup/menu". Text that was
   // never interned gives null, as no object can have that name.
   StringTableEntry entry = gStringTable->lookupn(name, slash ? U32(slash - name) : Str::length(name));
   if (!entry)
      return nullptr;
   SimObject* object = gNameDictionary->find(entry);
   if (!object || !slash)
      return object;
   return object->findObject(slash + 1);
}

SimGroup* Sim::getRootGroup() { return static_cast<SimGroup*>(gRootGroup); }
SimDataBlockGroup* Sim::getDataBlockGroup() { return named<SimDataBlockGroup>(DataBlockGroupIndex); }
SimSet* Sim::getActiveActionMapSet() { return named<SimSet>(ActiveActionMapSetIndex); }
SimSet* Sim::getGhostAlwaysSet() { return named<SimSet>(GhostAlwaysSetIndex); }
SimSet* Sim::getLightSet() { return named<SimSet>(LightSetIndex); }
SimSet* Sim::getWayPointSet() { return named<SimSet>(WayPointSetIndex); }
SimSet* Sim::getfxReplicatorSet() { return named<SimSet>(fxReplicatorSetIndex); }
SimSet* Sim::getfxFoliageSet() { return named<SimSet>(fxFoliageSetIndex); }
SimGroup* Sim::getActionMapGroup() { return named<SimGroup>(ActionMapGroupIndex); }
SimGroup* Sim::getClientGroup() { return named<SimGroup>(ClientGroupIndex); }
SimGroup* Sim::getGuiGroup() { return named<SimGroup>(GuiGroupIndex); }
SimGroup* Sim::getScriptClassGroup() { return named<SimGroup>(ScriptClassGroupIndex); }
SimGroup* Sim::getGuiDataGroup() { return named<SimGroup>(GuiDataGroupIndex); }
SimGroup* Sim::getTCPGroup() { return named<SimGroup>(TCPGroupIndex); }
SimGroup* Sim::getClientConnectionGroup() { return named<SimGroup>(ClientConnectionGroupIndex); }
SimGroup* Sim::getChunkFileGroup() { return named<SimGroup>(ChunkFileGroupIndex); }
SimSet* Sim::getvgMissionLightingFilterSet() { return named<SimSet>(vgMissionLightingFilterSetIndex); }

//------------------------------------------------------------------------------
// Events

U32 Sim::postEvent(SimObject* destination, SimEvent* event, SimTime time)
{
   AssertFatal(event, "Sim::postEvent - no event");
   if (!gActive || !destination)
   {
      // The queue owns the event from the call on, even when it refuses it, so the poster must not
      // delete it or use it after a 0.
      delete event;
      return 0;
   }

   MutexLock lock(gEventQueueMutex);
   event->time = time;
   event->destObject = destination;
   // Recorded so that the schedule queries can tell the whole delay and the time since posting.
   event->startTime = gCurrentTime;
   event->sequenceCount = gEventSequence++;
   // After 2^32 posts the number wraps, and 0 is skipped because it means no event.
   if (!gEventSequence)
      gEventSequence = 1;

   // After every event due earlier or at the same time: events due together run in posting order.
   SimEvent** walk = &gEventQueue;
   // With times 10, 20, 20, 30 queued, a new event for 20 passes the 10 here and both 20s in the
   // next loop, and lands before the 30.
   while (*walk && (*walk)->time < time)
      walk = &(*walk)->nextEvent;
   while (*walk && (*walk)->time == time)
      walk = &(*walk)->nextEvent;
   event->nextEvent = *walk;
   *walk = event;
   return event->sequenceCount;
}

U32 Sim::postEvent(SimObjectId destination, SimEvent* event, SimTime time)
{
   // An id that finds no object gives null, so the event is deleted and 0 returned.
   return postEvent(findObjectById(destination), event, time);
}

void Sim::cancelEvent(U32 eventId)
{
   if (!gActive)
      return;
   MutexLock lock(gEventQueueMutex);
   // An event that is being processed has already left the queue, so cancelling it from its own
   // call does nothing.
   if (SimEvent** link = findEvent(eventId))
   {
      SimEvent* event = *link;
      *link = event->nextEvent;
      delete event;
   }
}

void Sim::cancelPendingEvents(SimObject* object)
{
   if (!gActive)
      return;
   MutexLock lock(gEventQueueMutex);
   // Drops the events aimed at the object. They hold a plain pointer to it, so this has to happen
   // before its memory is freed.
   for (SimEvent** walk = &gEventQueue; *walk;)
   {
      SimEvent* event = *walk;
      if (event->destObject != object)
      {
         walk = &event->nextEvent;
         // Only a kept event moves the link on; after a removal the same link already points to
         // the next event.
         continue;
      }
      *walk = event->nextEvent;
      delete event;
   }
}

bool Sim::isEventPending(U32 eventId)
{
   if (!gActive)
      return false;
   MutexLock lock(gEventQueueMutex);
   return findEvent(eventId) != nullptr;
}

S32 Sim::getEventTimeLeft(U32 eventId)
{
   if (!gActive)
      return 0;
   MutexLock lock(gEventQueueMutex);
   SimEvent** link = findEvent(eventId);
   // Due at 500 with the clock at 300 gives 200. An unknown id gives 0, the same as an event due
   // right now, so isEventPending is needed to tell them apart.
   return link ? S32((*link)->time - gCurrentTime) : 0;
}

S32 Sim::getScheduleDuration(U32 eventId)
{
   if (!gActive)
      return 0;
   MutexLock lock(gEventQueueMutex);
   SimEvent** link = findEvent(eventId);
   // The whole delay: posted at 100 and due at 500 gives 400, however much of it has passed.
   return link ? S32((*link)->time - (*link)->startTime) : 0;
}

S32 Sim::getTimeSinceStart(U32 eventId)
{
   if (!gActive)
      return 0;
   MutexLock lock(gEventQueueMutex);
   SimEvent** link = findEvent(eventId);
   return link ? S32(gCurrentTime - (*link)->startTime) : 0;
}

void Sim::advanceToTime(SimTime target)
{
   AssertFatal(gActive, "Sim::advanceToTime - the object system is not running");
   // Held for the whole advance. Calls run by events post and cancel on this same thread, so the
   // mutex must allow its holder to lock it again. Other threads that post wait until the advance
   // ends.
   MutexLock lock(gEventQueueMutex);
   gTargetTime = target;
   // The head is read again after each event: events posted while processing that are already
   // due run in this advance.
   while (gEventQueue && gEventQueue->time <= target)
   {
      SimEvent* event = gEventQueue;
      // Unlinked before it runs, so a call that cancels events or deletes the destination cannot
      // delete this event while it is in use.
      gEventQueue = event->nextEvent;
      // While an event runs the clock shows its due time, not the target. One due at 120 that
      // schedules 50 ahead is followed at 170, within the same advance if the target is 170 or
      // later.
      gCurrentTime = event->time;
      SimObject* object = event->destObject;
      // An event whose destination is being deleted is dropped without running, but still deleted
      // below.
      if (!object->isDeleted())
         event->process(object);
      delete event;
   }
   // Moves on to the target even if the last event was due earlier or none was due.
   gCurrentTime = target;
}

void Sim::advanceTime(SimTime elapsed)
{
   advanceToTime(getCurrentTime() + elapsed);
}

SimTime Sim::getCurrentTime()
{
   // There is no mutex before init or after shutdown, and the plain value is returned.
   if (!gEventQueueMutex)
      return gCurrentTime;
   MutexLock lock(gEventQueueMutex);
   return gCurrentTime;
}

SimTime Sim::getTargetTime()
{
   return gTargetTime;
}

bool Sim::getNextEventTime(SimTime* time)
{
   MutexLock lock(gEventQueueMutex);
   // With an empty queue the caller's time is left unwritten.
   if (!gEventQueue)
      return false;
   *time = gEventQueue->time;
   return true;
}

//------------------------------------------------------------------------------
// Script functions

ConsoleFunctionGroupBegin(SimFunctions, "Functions relating to Sim.");

ConsoleFunction(nameToID, S32, 2, 2, "nameToID(object)")
{
   SimObject* object = Sim::findObject(argv[1]);
   // Scripts get -1 for no object, whereas 0 is what the console's own getId gives.
   return object ? S32(object->getId()) : -1;
}

ConsoleFunction(isObject, bool, 2, 2, "isObject(object)")
{
   // The two usual texts for no object are answered without a look-up.
   if (!Str::compare(argv[1], "0") || !Str::compare(argv[1], ""))
      return false;
   return Sim::findObject(argv[1]) != nullptr;
}

ConsoleFunction(cancel, void, 2, 2, "cancel(eventId)")
{
   Sim::cancelEvent(U32(Str::toInt(argv[1])));
}

ConsoleFunction(isEventPending, bool, 2, 2, "isEventPending(%scheduleId);")
{
   return Sim::isEventPending(U32(Str::toInt(argv[1])));
}

ConsoleFunction(getEventTimeLeft, S32, 2, 2,
                "getEventTimeLeft(scheduleId) Get the time left in ms until this event will trigger.")
{
   return Sim::getEventTimeLeft(U32(Str::toInt(argv[1])));
}

ConsoleFunction(getScheduleDuration, S32, 2, 2, "getScheduleDuration(%scheduleId);")
{
   return Sim::getScheduleDuration(U32(Str::toInt(argv[1])));
}

ConsoleFunction(getTimeSinceStart, S32, 2, 2, "getTimeSinceStart(%scheduleId);")
{
   return Sim::getTimeSinceStart(U32(Str::toInt(argv[1])));
}

ConsoleFunction(schedule, S32, 4, 0, "schedule(time, refobject|0, command, <arg1...argN>)")
{
   const SimTime time = eventTimeFromText(argv[1]);
   SimObject* reference = Sim::findObject(argv[2]);
   if (!reference)
   {
      // The reference only ties the call's life to an object; "0" means none.
      if (argv[2][0] != '0')
         return 0;
      // The root group lives until shutdown, so a call without a reference is not dropped early.
      // Text that starts with another character and finds no object schedules nothing and returns
      // 0.
      reference = Sim::getRootGroup();
   }
   // argv holds the function name, time and reference first. schedule(100, 0, echo, "hi") has argc
   // 5 and passes on the 2 strings from the command on.
   SimConsoleEvent* event = new SimConsoleEvent(argc - 3, argv + 3, false);
   return S32(Sim::postEvent(reference, event, time));
}

ConsoleMethod(SimObject, schedule, S32, 4, 0, "object.schedule(time, command, <arg1...argN>);")
{
   const SimTime time = eventTimeFromText(argv[2]);
   // The call's strings: the method name, the object's id slot, then the arguments.
   Vector<const char*> args;
   // Script order is id, time, method; the call needs the method first and the id slot second, and
   // the time is left out.
   args.push_back(argv[3]);
   args.push_back(argv[1]);
   for (S32 i = 4; i < argc; i++)
      args.push_back(argv[i]);
   // The event copies the strings, so the local vector may go away before the call runs. The call
   // is tied to the object and is skipped if that is deleted first.
   SimConsoleEvent* event = new SimConsoleEvent(S32(args.size()), args.address(), true);
   return S32(Sim::postEvent(object, event, time));
}

ConsoleFunctionGroupEnd(SimFunctions);
