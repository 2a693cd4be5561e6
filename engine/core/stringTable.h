// StringTable: the one global table of interned strings; names compare by pointer.
#pragma once

#include "platform/types.h"
#include "core/dataChunker.h"

/// Each distinct string is stored once and handed out as a StringTableEntry that lives as long as
/// the table. Case-insensitive by default (ASCII A-Z only): the first stored form of a name wins.
class StringTable
{
public:
   static constexpr U32 InitialBucketCount = 29;
   static constexpr U32 PoolChunkSize = 16376;

   StringTable();
   ~StringTable();

   /// The stored copy of the string, added when absent.
   StringTableEntry insert(const char* string, bool caseSensitive = false);
   /// Interns the first n characters (fewer when the terminator comes first). Any n is accepted.
   StringTableEntry insertn(const char* string, U32 n, bool caseSensitive = false);
   /// The entry equal to the string, or null; never adds.
   StringTableEntry lookup(const char* string, bool caseSensitive = false) const;
   /// The entry of length exactly n equal to the first n characters of the string, or null.
   StringTableEntry lookupn(const char* string, U32 n, bool caseSensitive = false) const;

   /// Rehashes every entry into newBucketCount buckets; entries keep their pointers.
   void resize(U32 newBucketCount);

   U32 getBucketCount() const { return mBucketCount; }
   U32 getItemCount() const { return mItemCount; }
   /// Distinct for every table made, never 0: tells a new table apart from an old one at its address.
   U32 getSerial() const { return mSerial; }

   /// Hash that folds A-Z onto a-z, so names differing only in case share a chain.
   static U32 hashString(const char* string);
   /// The same hash over at most n characters (stops early at the terminator).
   static U32 hashStringN(const char* string, U32 n);

   /// The length of a string this table handed out (never of any other text), without reading it.
   static U32 lengthOf(StringTableEntry entry) { return (reinterpret_cast<const Node*>(entry) - 1)->length; }

   /// Makes the global table (nothing when it exists) and frees it.
   static void create();
   static void destroy();

   /// A literal that code asks for often, interned once per global table (again when a new table
   /// replaces the old one). Not shared between threads: keep it `static thread_local`.
   class Name
   {
   public:
      explicit constexpr Name(const char* text) : mText(text) {}
      StringTableEntry get();
      const char* text() const { return mText; }

   private:
      const char* mText;
      StringTableEntry mEntry = nullptr;
      U32 mSerial = 0;
   };

private:
   struct Node
   {
      char* string;
      Node* next;
      U32 hash; ///< bucket hash of the string: chains compare it before the text
      U32 length;
   };

   /// Finds (or with add, stores) the string of exactly `length` characters starting at `string`.
   StringTableEntry find(const char* string, U32 length, bool caseSensitive, bool add);
   /// The same with the string's bucket hash already made.
   StringTableEntry find(const char* string, U32 length, U32 hash, bool caseSensitive, bool add);

   U32 mSerial; ///< distinct for every table made, never 0
   Node** mBuckets = nullptr;
   U32 mBucketCount = 0;
   U32 mItemCount = 0;
   DataChunker mPool;

   StringTable(const StringTable&) = delete;
   StringTable& operator=(const StringTable&) = delete;
};

/// The one global table: null before StringTable::create and after StringTable::destroy.
extern StringTable* gStringTable;

inline StringTableEntry StringTable::Name::get()
{
   if (mSerial != gStringTable->mSerial)
   {
      mEntry = gStringTable->insert(mText);
      mSerial = gStringTable->mSerial;
   }
   return mEntry;
}
