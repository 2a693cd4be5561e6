/*
 * Finds live objects by id, by global name or by member name through three mutex-guarded hash
 * tables whose chains run through link fields inside the objects themselves, so filing needs no
 * node allocation and the tables own no objects. The id table has a fixed number of buckets, while
 * the two name tables grow. New objects go to the head of their chain, so a lookup meets the
 * newest match first. The id or name picks the bucket on both insert and remove, so it must stay
 * unchanged while an object is filed.
 */
#include "console/simDictionary.h"

#include "platform/platformMutex.h"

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

// The object must have its id already and must not be in the table: nothing here checks, and
// filing it twice would make its chain loop.
void SimIdDictionary::insert(SimObject* object)
{
   MutexLock lock(mMutex);
   SimObject*& head = mTable[object->getId() & TableMask];
   object->mNextIdObject = head;
   head = object;
}

SimObject* SimIdDictionary::find(SimObjectId id)
{
   MutexLock lock(mMutex);
   for (SimObject* walk = mTable[id & TableMask]; walk; walk = walk->mNextIdObject)
      if (walk->getId() == id)
         return walk;
   return nullptr;
}

void SimIdDictionary::remove(SimObject* object)
{
   MutexLock lock(mMutex);
   // Walks the links rather than the objects, so unlinking the head and unlinking a later object
   // are the same assignment. An object that isn't found leaves the table as it was.
   for (SimObject** walk = &mTable[object->getId() & TableMask]; *walk; walk = &(*walk)->mNextIdObject)
   {
      if (*walk == object)
      {
         *walk = object->mNextIdObject;
         object->mNextIdObject = nullptr;
         return;
      }
   }
}

// Appends to the vector without clearing it, bucket by bucket, so the result is not in id order.
void SimIdDictionary::collect(Vector<SimObject*>& objects)
{
   MutexLock lock(mMutex);
   for (U32 i = 0; i < TableSize; i++)
      for (SimObject* walk = mTable[i]; walk; walk = walk->mNextIdObject)
         objects.push_back(walk);
}

//------------------------------------------------------------------------------
// Name tables. Both kinds chain through a link of the object and grow to 2n + 1 buckets when they
// hold more objects than buckets; they differ only in which link they use.

namespace
{
   // The link is passed by reference so that one routine serves both tables. A null link marks the
   // end of a chain, which is why being unfiled needs the separate value SimNotInTable.
   void fileObject(SimObject** table, U32 size, SimObject* object, SimObject*& link)
   {
      SimObject*& head = table[Sim::hashPointer(object->getName()) % size];
      link = head;
      head = object;
   }
}

SimNameDictionary::SimNameDictionary()
{
   mHashTableSize = InitialSize;
   mHashEntryCount = 0;
   mHashTable = static_cast<SimObject**>(Memory::alloc(sizeof(SimObject*) * mHashTableSize));
   for (U32 i = 0; i < mHashTableSize; i++)
      mHashTable[i] = nullptr;
   mMutex = Mutex::createMutex();
}

// Frees only the bucket array; objects still filed are not deleted and their links are not reset.
SimNameDictionary::~SimNameDictionary()
{
   Memory::free(mHashTable);
   Mutex::destroyMutex(mMutex);
}

void SimNameDictionary::insert(SimObject* object)
{
   if (!object->getName())
      return;
   MutexLock lock(mMutex);
   // Already filed: linking it again would corrupt the chain and count it twice.
   if (object->mNextNameObject != SimNotInTable)
      return;
   fileObject(mHashTable, mHashTableSize, object, object->mNextNameObject);
   mHashEntryCount++;
   // With 3 buckets the fourth object brings the count to 4, and the table is rebuilt with 3 * 2 +
   // 1 = 7.
   if (mHashEntryCount > mHashTableSize)
      grow();
}

// Called with the mutex held. The objects are gathered first because refiling overwrites the links
// that the old chains are walked by.
void SimNameDictionary::grow()
{
   Vector<SimObject*> all;
   for (U32 i = 0; i < mHashTableSize; i++)
      for (SimObject* walk = mHashTable[i]; walk; walk = walk->mNextNameObject)
         all.push_back(walk);

   Memory::free(mHashTable);
   mHashTableSize = mHashTableSize * 2 + 1;
   mHashTable = static_cast<SimObject**>(Memory::alloc(sizeof(SimObject*) * mHashTableSize));
   for (U32 i = 0; i < mHashTableSize; i++)
      mHashTable[i] = nullptr;
   // Refiled oldest first so that each chain still finds the newest object of a name first.
   for (S32 i = S32(all.size()) - 1; i >= 0; i--)
      fileObject(mHashTable, mHashTableSize, all[i], all[i]->mNextNameObject);
}

SimObject* SimNameDictionary::find(StringTableEntry name)
{
   if (!name)
      return nullptr;
   MutexLock lock(mMutex);
   // Names are hashed and compared as pointers, so the argument must be the same string table
   // entry the object holds; equal characters at another address do not match.
   for (SimObject* walk = mHashTable[Sim::hashPointer(name) % mHashTableSize]; walk; walk = walk->mNextNameObject)
      if (walk->getName() == name)
         return walk;
   return nullptr;
}

void SimNameDictionary::remove(SimObject* object)
{
   if (object->mNextNameObject == SimNotInTable)
      return;
   MutexLock lock(mMutex);
   // The bucket comes from the current name, so an object must be removed before it is renamed.
   for (SimObject** walk = &mHashTable[Sim::hashPointer(object->getName()) % mHashTableSize]; *walk;
        walk = &(*walk)->mNextNameObject)
   {
      if (*walk == object)
      {
         *walk = object->mNextNameObject;
         mHashEntryCount--;
         break;
      }
   }
   // Lets a later insert accept the object again, for example under a new name.
   object->mNextNameObject = SimNotInTable;
}

//------------------------------------------------------------------------------

SimMemberNameDictionary::SimMemberNameDictionary()
{
   // No buckets until the first insert, so a dictionary that stays empty costs no table.
   mHashTable = nullptr;
   mHashTableSize = 0;
   mHashEntryCount = 0;
   mMutex = Mutex::createMutex();
}

SimMemberNameDictionary::~SimMemberNameDictionary()
{
   Memory::free(mHashTable);
   Mutex::destroyMutex(mMutex);
}

void SimMemberNameDictionary::insert(SimObject* object)
{
   if (!object->getName())
      return;
   MutexLock lock(mMutex);
   if (object->mNextMemberNameObject != SimNotInTable)
      return;
   if (!mHashTable)
   {
      mHashTableSize = InitialSize;
      mHashTable = static_cast<SimObject**>(Memory::alloc(sizeof(SimObject*) * mHashTableSize));
      for (U32 i = 0; i < mHashTableSize; i++)
         mHashTable[i] = nullptr;
   }
   fileObject(mHashTable, mHashTableSize, object, object->mNextMemberNameObject);
   mHashEntryCount++;
   if (mHashEntryCount > mHashTableSize)
      grow();
}

void SimMemberNameDictionary::grow()
{
   Vector<SimObject*> all;
   for (U32 i = 0; i < mHashTableSize; i++)
      for (SimObject* walk = mHashTable[i]; walk; walk = walk->mNextMemberNameObject)
         all.push_back(walk);

   Memory::free(mHashTable);
   mHashTableSize = mHashTableSize * 2 + 1;
   mHashTable = static_cast<SimObject**>(Memory::alloc(sizeof(SimObject*) * mHashTableSize));
   for (U32 i = 0; i < mHashTableSize; i++)
      mHashTable[i] = nullptr;
   // A chain A, B with A the newest was gathered as A, B; filing B and then A at the head restores
   // that order.
   for (S32 i = S32(all.size()) - 1; i >= 0; i--)
      fileObject(mHashTable, mHashTableSize, all[i], all[i]->mNextMemberNameObject);
}

SimObject* SimMemberNameDictionary::find(StringTableEntry name)
{
   if (!name)
      return nullptr;
   MutexLock lock(mMutex);
   // Must come before the bucket is computed, as the size is still 0 here and the modulo would
   // divide by zero.
   if (!mHashTable)
      return nullptr;
   for (SimObject* walk = mHashTable[Sim::hashPointer(name) % mHashTableSize]; walk;
        walk = walk->mNextMemberNameObject)
      if (walk->getName() == name)
         return walk;
   return nullptr;
}

void SimMemberNameDictionary::remove(SimObject* object)
{
   if (object->mNextMemberNameObject == SimNotInTable)
      return;
   MutexLock lock(mMutex);
   if (mHashTable)
   {
      for (SimObject** walk = &mHashTable[Sim::hashPointer(object->getName()) % mHashTableSize]; *walk;
           walk = &(*walk)->mNextMemberNameObject)
      {
         if (*walk == object)
         {
            *walk = object->mNextMemberNameObject;
            mHashEntryCount--;
            break;
         }
      }
   }
   object->mNextMemberNameObject = SimNotInTable;
}
