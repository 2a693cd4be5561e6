// Tagged strings: the process-wide table of counted texts, and each connection's map of them to 5-bit indices.
#pragma once

#include "core/intMath.h"
#include "platform/types.h"

class BitStream;
class NetConnection;

/// Every distinct text sent as a tag gets an id (never 0) with two reference counts, one for the
/// engine's holders and one for scripts; the entry is free again when both are 0.
class NetStringTable
{
public:
   enum
   {
      HashTableSize = 2128,
      InitialCapacity = 16,
   };

   static void create();
   static void destroy();

   NetStringTable();
   ~NetStringTable();
   NetStringTable(const NetStringTable&) = delete;
   NetStringTable& operator=(const NetStringTable&) = delete;

   /// The id of the text (case-sensitive), with one more engine reference.
   U32 addString(const char* text);
   /// addString on the global table; the script engine's handler for tag constants.
   static U32 addGlobal(const char* text);
   void incStringRef(U32 id);
   void addScriptRef(U32 id);
   /// The text, or null when the id is not in use.
   const char* lookupString(U32 id) const;
   /// Releases one engine reference, or with `script` one script reference.
   void removeString(U32 id, bool script = false);
   /// byte 1, the id and a space, then the text with %1 to %9 replaced by the arguments, cut to
   /// size - 1 characters; "<NULL>" when the id has no text.
   void formatTagged(U32 id, char* buffer, U32 size, S32 argc, const char* const* argv) const;

   bool isValidId(U32 id) const
   {
      return id != 0 && id < mCapacity && (mEntries[id].engineRefs || mEntries[id].scriptRefs);
   }
   U32 getEngineRefCount(U32 id) const { return isValidId(id) ? mEntries[id].engineRefs : 0; }
   U32 getScriptRefCount(U32 id) const { return isValidId(id) ? mEntries[id].scriptRefs : 0; }
   U32 getCapacity() const { return mCapacity; }

   /// The id after the byte 1 of a tagged text ("\x01" digits ...); 0 when the text is not one.
   static U32 parseTag(const char* text);

private:
   struct Entry
   {
      char* text;
      U32 engineRefs;
      U32 scriptRefs;
      S32 next; ///< in the bucket, or in the free list (-1 ends it)
   };
   void grow();
   void freeEntry(U32 id);

   U32 mCapacity = 0;
   S32 mFreeHead = 1;
   Entry* mEntries = nullptr;
   U32 mBuckets[HashTableSize] = {};
};

/// The one table: made at library start-up.
extern NetStringTable* gNetStringTable;

/// Bits that hold an unsigned value: 1 for 0 and 1, else floor(log2 n) + 1.
constexpr U32 getBitsNeeded(U32 n)
{
   return n <= 1 ? 1 : U32(floorLog2(n)) + 1;
}

/// One engine reference to a tagged string; copies add one, destruction releases one.
class NetStringHandle
{
public:
   NetStringHandle() = default;
   /// Adds the text to the global table.
   explicit NetStringHandle(const char* text);
   /// Takes over one reference already held on the id.
   static NetStringHandle adopt(U32 id);
   NetStringHandle(const NetStringHandle& other);
   NetStringHandle& operator=(const NetStringHandle& other);
   ~NetStringHandle();

   U32 getIndex() const { return mId; }
   bool isNull() const { return mId == 0; }
   /// The text, or null for a null handle.
   const char* getString() const;

private:
   U32 mId = 0;
};

/// A connection's map between global ids and the 32 indices the peer knows. The sending side
/// keeps the indices in least-recently-used order; a new mapping travels as a NetStringEvent, and
/// the index is used as a number only once that event is acknowledged.
class ConnectionStringTable
{
public:
   enum
   {
      EntryCount = 32,
      EntryBitSize = 5,
   };

   explicit ConnectionStringTable(NetConnection* owner);
   ~ConnectionStringTable();
   ConnectionStringTable(const ConnectionStringTable&) = delete;
   ConnectionStringTable& operator=(const ConnectionStringTable&) = delete;

   /// The index of the id, taking over the least recently used one when needed; `knownOut`
   /// tells whether the peer has confirmed it.
   U32 assignIndex(U32 id, bool* knownOut);
   /// The index of the send entry holding the id, 0 when none.
   U32 indexOf(U32 id) const;
   /// The peer acknowledged the mapping of `index` to `id`.
   void confirm(U32 index, U32 id);
   void setReceiveId(U32 index, U32 id);
   /// The global id the peer gave this index, 0 when none.
   U32 getReceiveId(U32 index) const { return index < EntryCount ? mReceiveIds[index] : 0; }

   void writeDemoState(BitStream* stream) const;
   bool readDemoState(BitStream* stream);

private:
   struct Entry
   {
      U32 id;    ///< 0: empty
      U32 index; ///< fixed
      Entry* nextHash;
      Entry* prevLink; ///< recency list, least recent first
      Entry* nextLink;
      bool confirmed;
   };
   void unlinkHash(Entry* entry);
   void moveToTail(Entry* entry);

   NetConnection* mOwner;
   Entry mEntries[EntryCount];
   Entry* mBuckets[EntryCount] = {};
   Entry mHead; ///< sentinels of the recency list
   Entry mTail;
   U32 mReceiveIds[EntryCount] = {};
};
