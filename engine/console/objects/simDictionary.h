// The object system's tables: objects by id, by name, and by name within one group.
#pragma once

#include <atomic>

#include "console/objects/simBase.h"

/// Every registered object by id: 4096 chains indexed by the id's low bits, newest first.
class SimIdDictionary
{
public:
   enum
   {
      TableSize = 4096,
      TableMask = TableSize - 1,
   };

   SimIdDictionary();
   ~SimIdDictionary();

   void insert(SimObject* object);
   SimObject* find(SimObjectId id);
   void remove(SimObject* object);
   /// Every object in the table.
   void collect(Vector<SimObject*>& objects);

private:
   SimObject* mTable[TableSize];
   void* mMutex;
};

/// Named objects by name, chained through one link of the object; the newest object of a name is
/// found first. Grows to 2n + 1 buckets when it holds more objects than buckets.
class SimNameTable
{
public:
   enum
   {
      InitialSize = 29,
   };

   ~SimNameTable();

   /// Nameless objects are not filed.
   void insert(SimObject* object);
   SimObject* find(StringTableEntry name);
   void remove(SimObject* object);

   U32 getBucketCount() const { return mHashTableSize; }
   U32 getCount() const { return mHashEntryCount; }

protected:
   /// `link` is the object's chain member; without `createBuckets` they are made on the first insert.
   SimNameTable(SimObject* SimObject::*link, bool createBuckets);

private:
   void createBuckets(U32 count);
   void grow();
   SimObject*& linkOf(SimObject* object) const { return object->*mLink; }

   SimObject* SimObject::*mLink;
   SimObject** mHashTable;
   U32 mHashTableSize;
   U32 mHashEntryCount;
   void* mMutex;
};

/// Every registered named object by name.
class SimNameDictionary : public SimNameTable
{
public:
   SimNameDictionary() : SimNameTable(&SimObject::mNextNameObject, true) {}
};

/// The named members of one group. Its buckets are made on the first insert.
class SimMemberNameDictionary : public SimNameTable
{
public:
   SimMemberNameDictionary() : SimNameTable(&SimObject::mNextMemberNameObject, false) {}
};

/// Internals shared by the object system's own files.
namespace Sim
{
   SimIdDictionary* getIdDictionary();
   SimNameDictionary* getNameDictionary();
   /// The next ordinary object id (never reused).
   SimObjectId takeNextObjectId();
   /// A number that changes whenever an object enters or leaves the id or a name table, so whatever
   /// a look-up by id or name found stays right while it is unchanged. 0 (once in 2^32 changes)
   /// tells a cache to keep nothing.
   inline U32 getTableGeneration();
   void noteTablesChanged();
   /// getTableGeneration's number. An atomic increment: the tables have locks of their own, and two
   /// changes under two locks must still give two new numbers.
   extern std::atomic<U32> gTableGeneration;
   /// The field cell generation: moved by noteFieldsChanged and by noteTablesChanged.
   extern std::atomic<U32> gFieldCellGeneration;
   /// Pointer hash of an interned name.
   inline U32 hashPointer(const void* ptr)
   {
      return U32(uintptr_t(ptr) >> 2);
   }
}

inline U32 Sim::getTableGeneration()
{
   return gTableGeneration.load(std::memory_order_acquire);
}
