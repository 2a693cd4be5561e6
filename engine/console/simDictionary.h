// The object system's tables: objects by id, by name, and by name within one group.
#pragma once

#include "console/simBase.h"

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

/// Every registered named object by name; the newest object of a name is found first.
class SimNameDictionary
{
public:
   enum
   {
      InitialSize = 29,
   };

   SimNameDictionary();
   ~SimNameDictionary();

   void insert(SimObject* object);
   SimObject* find(StringTableEntry name);
   void remove(SimObject* object);

   U32 getBucketCount() const { return mHashTableSize; }
   U32 getCount() const { return mHashEntryCount; }

private:
   void grow();

   SimObject** mHashTable;
   U32 mHashTableSize;
   U32 mHashEntryCount;
   void* mMutex;
};

/// The named members of one group. Its buckets are made on the first insert.
class SimMemberNameDictionary
{
public:
   enum
   {
      InitialSize = 29,
   };

   SimMemberNameDictionary();
   ~SimMemberNameDictionary();

   /// Nameless objects are not filed.
   void insert(SimObject* object);
   SimObject* find(StringTableEntry name);
   void remove(SimObject* object);

   U32 getBucketCount() const { return mHashTableSize; }
   U32 getCount() const { return mHashEntryCount; }

private:
   void grow();

   SimObject** mHashTable;
   U32 mHashTableSize;
   U32 mHashEntryCount;
   void* mMutex;
};

/// Internals shared by the object system's own files.
namespace Sim
{
   SimIdDictionary* getIdDictionary();
   SimNameDictionary* getNameDictionary();
   /// The next ordinary object id (never reused).
   SimObjectId takeNextObjectId();
   /// Pointer hash of an interned name.
   inline U32 hashPointer(const void* ptr) { return U32(uintptr_t(ptr) >> 2); }
}
