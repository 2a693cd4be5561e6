// StringTable: hashing and interning strings, with or without case, and growing the table.
#include "core/stringTable.h"

#include <atomic>
#include <cstring>

#include "platform/platform.h"
#include "platform/platformString.h"

StringTable* gStringTable = nullptr;

namespace
{
   // Hash byte table: A-Z fold onto a-z, so names that differ only in letter case share a chain.
   // Bytes 128 to 255 are not folded.
   struct HashTable
   {
      U8 value[256];
      constexpr HashTable() : value()
      {
         for (U32 b = 0; b < 256; b++)
         {
            U32 f = (b >= 'A' && b <= 'Z') ? b + 32 : b;
            value[b] = U8((f * f) & 0xFF);
         }
      }
   };
   constexpr HashTable kHashTable;

   /// True when `entry` is exactly the `length` characters at `string`. Str's case-insensitive compare
   /// folds only ASCII A-Z, exactly what the hash folds, so equal names always share a chain.
   bool sameName(const char* entry, const char* string, U32 length, bool caseSensitive)
   {
      // Names are nearly always met in the case they were stored in: the plain byte compare first.
      if (std::memcmp(entry, string, length) == 0)
         return entry[length] == '\0';
      if (caseSensitive || entry[length] != '\0')
         return false;
      // A-Z and a-z differ in bit 5 alone; other bytes that differ only there ('@' and '`', ...)
      // are not the same name.
      for (U32 i = 0; i < length; i++)
      {
         const U8 a = U8(entry[i]);
         const U8 b = U8(string[i]);
         if (a == b)
            continue;
         const U8 folded = a | 0x20;
         if (folded != (b | 0x20) || folded < 'a' || folded > 'z')
            return false;
      }
      return true;
   }

   /// Bucket index hash: FNV-1a over the bytes with A-Z folded as the name hash folds them. The name
   /// hash (hashString) is kept as it is for its other users, but it has few distinct values for
   /// short names (each byte only shifts the sum by one bit), so names such as "$a12" and "$a21" crowd
   /// a few buckets; this one spreads them.
   U32 bucketHash(const char* string, U32 length) { return Str::hashNoCaseN(string, length); }

   /// The bucket hash of a terminated string, measured in the same pass (a name is nearly always
   /// interned through its whole text).
   U32 hashTerminated(const char* string, U32& length)
   {
      U32 hash = 2166136261u;
      const U8* c = reinterpret_cast<const U8*>(string);
      for (; *c; ++c)
         hash = (hash ^ U32((*c >= 'A' && *c <= 'Z') ? *c + ('a' - 'A') : *c)) * 16777619u;
      length = U32(reinterpret_cast<const char*>(c) - string);
      return hash;
   }

   /// Length of the string, at most n.
   U32 boundedLength(const char* string, U32 n)
   {
      U32 length = 0;
      while (length < n && string[length])
         length++;
      return length;
   }
}

U32 StringTable::hashString(const char* string)
{
   U32 h = 0;
   for (const U8* c = reinterpret_cast<const U8*>(string); *c; c++)
      h = (h * 2) ^ kHashTable.value[*c];
   return h;
}

U32 StringTable::hashStringN(const char* string, U32 n)
{
   U32 h = 0;
   const U8* c = reinterpret_cast<const U8*>(string);
   for (U32 i = 0; i < n && c[i]; i++)
      h = (h * 2) ^ kHashTable.value[c[i]];
   return h;
}

StringTable::StringTable() : mPool(PoolChunkSize)
{
   static std::atomic<U32> serials{ 0 };
   mSerial = ++serials;
   mBucketCount = InitialBucketCount;
   mBuckets = static_cast<Node**>(Memory::alloc(sizeof(Node*) * mBucketCount));
   Memory::set(mBuckets, 0, sizeof(Node*) * mBucketCount);
}

StringTable::~StringTable()
{
   Memory::free(mBuckets);
}

StringTableEntry StringTable::find(const char* string, U32 length, bool caseSensitive, bool add)
{
   return find(string, length, bucketHash(string, length), caseSensitive, add);
}

StringTableEntry StringTable::find(const char* string, U32 length, U32 hash, bool caseSensitive, bool add)
{
   Node** walk = &mBuckets[hash % mBucketCount];
   for (; *walk; walk = &(*walk)->next)
      if ((*walk)->hash == hash && (*walk)->length == length &&
          sameName((*walk)->string, string, length, caseSensitive))
         return (*walk)->string;
   if (!add)
      return nullptr;

   // Node and characters in one allocation from the pool; the node stays first so it is aligned.
   AssertFatal(length < U32_MAX - sizeof(Node) - DataChunker::Alignment, "StringTable: string too long");
   Node* node = static_cast<Node*>(mPool.alloc(U32(sizeof(Node) + length + 1)));
   node->string = reinterpret_cast<char*>(node + 1);
   Memory::copy(node->string, string, length);
   node->string[length] = '\0';
   node->next = nullptr;
   node->hash = hash;
   node->length = length;
   *walk = node;
   mItemCount++;

   if (mItemCount > 2 * mBucketCount)
      resize(4 * mBucketCount - 1);
   return node->string;
}

StringTableEntry StringTable::insert(const char* string, bool caseSensitive)
{
   AssertFatal(string, "StringTable::insert: null string");
   U32 length;
   const U32 hash = hashTerminated(string, length);
   return find(string, length, hash, caseSensitive, true);
}

StringTableEntry StringTable::insertn(const char* string, U32 n, bool caseSensitive)
{
   AssertFatal(string, "StringTable::insertn: null string");
   return find(string, boundedLength(string, n), caseSensitive, true);
}

StringTableEntry StringTable::lookup(const char* string, bool caseSensitive) const
{
   AssertFatal(string, "StringTable::lookup: null string");
   U32 length;
   const U32 hash = hashTerminated(string, length);
   return const_cast<StringTable*>(this)->find(string, length, hash, caseSensitive, false);
}

StringTableEntry StringTable::lookupn(const char* string, U32 n, bool caseSensitive) const
{
   AssertFatal(string, "StringTable::lookupn: null string");
   // A string shorter than n cannot equal an entry of length n.
   if (boundedLength(string, n) < n)
      return nullptr;
   return const_cast<StringTable*>(this)->find(string, n, caseSensitive, false);
}

void StringTable::resize(U32 newBucketCount)
{
   AssertFatal(newBucketCount > 0, "StringTable::resize: no buckets");

   // Gather every node onto one list (reversing the order), then push each onto the front of its
   // new chain.
   Node* list = nullptr;
   for (U32 i = 0; i < mBucketCount; i++)
   {
      Node* walk = mBuckets[i];
      while (walk)
      {
         Node* next = walk->next;
         walk->next = list;
         list = walk;
         walk = next;
      }
   }

   mBuckets = static_cast<Node**>(Memory::realloc(mBuckets, sizeof(Node*) * newBucketCount));
   Memory::set(mBuckets, 0, sizeof(Node*) * newBucketCount);
   mBucketCount = newBucketCount;

   while (list)
   {
      Node* node = list;
      list = list->next;
      Node*& head = mBuckets[node->hash % mBucketCount];
      node->next = head;
      head = node;
   }
}

void StringTable::create()
{
   if (!gStringTable)
      gStringTable = new StringTable;
}

void StringTable::destroy()
{
   delete gStringTable;
   gStringTable = nullptr;
}
