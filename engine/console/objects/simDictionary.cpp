// The id, name and per-group name tables of the object system.
#include "console/objects/simDictionary.h"

#include <atomic>

#include "platform/platformMutex.h"

// Keeps the chained hash tables that find objects by id and by name, with the links stored in the
// objects themselves, so an object can be in one table of each kind at a time. Inserting or
// removing takes the table's mutex, relinks the chain and then moves the generation counters that
// tell caches their findings are stale. Name tables hash and compare the name's pointer, so names
// must be interned, and they grow as they fill.
std::atomic<U32> Sim::gTableGeneration{ 1 };
std::atomic<U32> Sim::gFieldCellGeneration{ 1 };

void Sim::noteTablesChanged()
{
   gTableGeneration.fetch_add(1, std::memory_order_acq_rel);
   gFieldCellGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void Sim::noteFieldsChanged()
{
   // The table generation stays put: a field change does not alter which object an id or name
   // finds.
   gFieldCellGeneration.fetch_add(1, std::memory_order_acq_rel);
}

//------------------------------------------------------------------------------
// By id

SimIdDictionary::SimIdDictionary()
{
   for (U32 i = 0; i < TableSize; i++)
      mTable[i] = nullptr;
   mMutex = Mutex::createMutex();
}

SimIdDictionary::~SimIdDictionary()
{
   Mutex::destroyMutex(mMutex);
}

void SimIdDictionary::insert(SimObject* object)
{
   MutexLock lock(mMutex);
   // Ids that differ by a multiple of 4096 share a chain: 1027 and 5123 both land in 1027.
   SimObject*& head = mTable[object->getId() & TableMask];
   object->mNextIdObject = head;
   object->mIdLink = &head;
   // The old head is now reached through the new object's next link, so its back link must move
   // there.
   if (head)
      head->mIdLink = &object->mNextIdObject;
   head = object;
   Sim::noteTablesChanged();
}

SimObject* SimIdDictionary::find(SimObjectId id)
{
   MutexLock lock(mMutex);
   for (SimObject* walk = mTable[id & TableMask]; walk; walk = walk->mNextIdObject)
      if (walk->getId() == id)
         return walk;
   return nullptr;
}

// Each object knows the link that points to it, so objects removed oldest first (the last of
// their chains) do not walk every chain to the end.
void SimIdDictionary::remove(SimObject* object)
{
   MutexLock lock(mMutex);
   SimObject** link = object->mIdLink;
   // An object that is not filed, or whose link no longer leads to it, is left alone.
   if (!link || *link != object)
      return;
   *link = object->mNextIdObject;
   if (object->mNextIdObject)
      object->mNextIdObject->mIdLink = link;
   object->mNextIdObject = nullptr;
   object->mIdLink = nullptr;
   Sim::noteTablesChanged();
}

void SimIdDictionary::collect(Vector<SimObject*>& objects)
{
   // The lock ends with this call, so the caller must keep the collected objects alive while using
   // them.
   MutexLock lock(mMutex);
   for (U32 i = 0; i < TableSize; i++)
      for (SimObject* walk = mTable[i]; walk; walk = walk->mNextIdObject)
         objects.push_back(walk);
}

//------------------------------------------------------------------------------
// Name tables

SimNameTable::SimNameTable(SimObject* SimObject::*link, bool createNow)
{
   mLink = link;
   mHashTable = nullptr;
   mHashTableSize = 0;
   mHashEntryCount = 0;
   mMutex = Mutex::createMutex();
   if (createNow)
      createBuckets(InitialSize);
}

SimNameTable::~SimNameTable()
{
   Memory::free(mHashTable);
   Mutex::destroyMutex(mMutex);
}

void SimNameTable::createBuckets(U32 count)
{
   mHashTableSize = count;
   mHashTable = static_cast<SimObject**>(Memory::alloc(sizeof(SimObject*) * mHashTableSize));
   // Null ends a chain, so the buckets must be cleared before any walk.
   for (U32 i = 0; i < mHashTableSize; i++)
      mHashTable[i] = nullptr;
}

void SimNameTable::insert(SimObject* object)
{
   if (!object->getName())
      return;
   MutexLock lock(mMutex);
   // A null link means last in the chain, so a separate marker tells that an object is not filed.
   // Filing it twice would tie the chain into a loop.
   if (linkOf(object) != SimNotInTable)
      return;
   if (!mHashTable)
      createBuckets(InitialSize);
   SimObject*& head = mHashTable[Sim::hashPointer(object->getName()) % mHashTableSize];
   linkOf(object) = head;
   head = object;
   mHashEntryCount++;
   Sim::noteTablesChanged();
   // The 30th object in 29 buckets triggers growth to 59. Growth changes no look-up result, so it
   // needs no new generation.
   if (mHashEntryCount > mHashTableSize)
      grow();
}

// Runs under the lock insert already holds. The objects are gathered before the old buckets are
// freed, because refiling overwrites the links being walked.
void SimNameTable::grow()
{
   Vector<SimObject*> all;
   for (U32 i = 0; i < mHashTableSize; i++)
      for (SimObject* walk = mHashTable[i]; walk; walk = linkOf(walk))
         all.push_back(walk);

   Memory::free(mHashTable);
   createBuckets(mHashTableSize * 2 + 1);
   // Refiled oldest first so that each chain still finds the newest object of a name first.
   for (S32 i = S32(all.size()) - 1; i >= 0; i--)
   {
      SimObject*& head = mHashTable[Sim::hashPointer(all[i]->getName()) % mHashTableSize];
      linkOf(all[i]) = head;
      head = all[i];
   }
}

SimObject* SimNameTable::find(StringTableEntry name)
{
   if (!name)
      return nullptr;
   MutexLock lock(mMutex);
   if (!mHashTable)
      return nullptr;
   for (SimObject* walk = mHashTable[Sim::hashPointer(name) % mHashTableSize]; walk; walk = linkOf(walk))
      if (walk->getName() == name)
         return walk;
   return nullptr;
}

void SimNameTable::remove(SimObject* object)
{
   if (linkOf(object) == SimNotInTable)
      return;
   MutexLock lock(mMutex);
   if (mHashTable)
   {
      // The bucket comes from the current name, so an object must be removed before it is renamed
      // or its chain is missed.
      for (SimObject** walk = &mHashTable[Sim::hashPointer(object->getName()) % mHashTableSize]; *walk;
           walk = &linkOf(*walk))
      {
         if (*walk == object)
         {
            *walk = linkOf(object);
            mHashEntryCount--;
            Sim::noteTablesChanged();
            break;
         }
      }
   }
   linkOf(object) = SimNotInTable;
}
