// The global tagged-string table, the per-connection index map and the event that announces a mapping.
//
// NetStringEvent (guaranteed ordered, either direction):
//
//   bits  field
//   5     connection index
//   ...   the text as a bit-stream string (at most 255 characters; empty for no string)
//
// Demo state of a connection's map (in the demo header), for each of the 32 indices:
//
//   bits  field
//   1     the peer gave this index a string
//   ...   (if so) its text as a bit-stream string
#include "sim/netStringTable.h"

#include "console/core/console.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "platform/conOutput.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "sim/netConnection.h"

// The global table stores each distinct text once under a counted id, and each connection maps
// those ids to its own small indices. Sending a handle asks the connection's map for an index. A
// new mapping is posted as an event, the text itself travels until that event is acknowledged, and
// the index alone travels after that. The pointer is null before create and after destroy, so
// destructors that release ids test it first.
NetStringTable* gNetStringTable = nullptr;

void NetStringTable::create()
{
   AssertFatal(!gNetStringTable, "the net string table exists already");
   gNetStringTable = new NetStringTable;
}

void NetStringTable::destroy()
{
   delete gNetStringTable;
   // Handles, events and connection maps destroyed after this point see null and skip their
   // release.
   gNetStringTable = nullptr;
}

NetStringTable::NetStringTable()
{
   grow();
}

NetStringTable::~NetStringTable()
{
   // Texts are freed whatever their counts still are, so ids held past this point name nothing.
   for (U32 i = 0; i < mCapacity; i++)
      kvFree(mEntries[i].text);
   kvFree(mEntries);
}

// Doubles the entry array and threads the new half into the free list. It replaces that list
// instead of appending to it, so it may run only when no free entry is left. From 16 entries to
// 32, ids 16 to 31 become free, with 16 at the head and 31 ending the list.
void NetStringTable::grow()
{
   // Entry 0 is never used: id 0 means no string.
   const U32 oldCapacity = mCapacity;
   const U32 newCapacity = oldCapacity ? oldCapacity * 2 : U32(InitialCapacity);
   Entry* entries = static_cast<Entry*>(kvMalloc(sizeof(Entry) * newCapacity));
   if (oldCapacity)
      Memory::copy(entries, mEntries, sizeof(Entry) * oldCapacity);
   kvFree(mEntries);
   mEntries = entries;
   // The first call starts the free list at 1, which keeps id 0 out of circulation.
   const U32 first = oldCapacity ? oldCapacity : 1;
   for (U32 i = oldCapacity; i < newCapacity; i++)
      mEntries[i] = { nullptr, 0, 0, i + 1 < newCapacity ? S32(i + 1) : -1 };
   mEntries[0].next = -1;
   mFreeHead = S32(first);
   mCapacity = newCapacity;
}

U32 NetStringTable::addString(const char* text)
{
   AssertFatal(text, "NetStringTable::addString - no text");
   const U32 bucket = StringTable::hashString(text) % HashTableSize;
   // Bucket chains end at 0, which is never a real id, whereas the free list ends at -1.
   for (U32 id = mBuckets[bucket]; id; id = U32(mEntries[id].next))
      if (Str::compare(mEntries[id].text, text) == 0)
      {
         mEntries[id].engineRefs++;
         return id;
      }

   const U32 id = U32(mFreeHead);
   mFreeHead = mEntries[id].next;
   // Growing as soon as the last free entry is taken keeps mFreeHead usable for the next call.
   // With 16 entries, taking id 15 triggers it.
   if (mFreeHead == -1)
      grow();
   // This reference must be taken after grow(), which moves the array and frees the old one.
   Entry& entry = mEntries[id];
   entry.engineRefs = 1;
   entry.scriptRefs = 0;
   const U32 length = Str::length(text);
   entry.text = static_cast<char*>(kvMalloc(length + 1));
   Memory::copy(entry.text, text, length + 1);
   entry.next = S32(mBuckets[bucket]);
   mBuckets[bucket] = id;
   return id;
}

U32 NetStringTable::addGlobal(const char* text)
{
   AssertFatal(gNetStringTable, "the net string table is not started");
   return gNetStringTable->addString(text);
}

void NetStringTable::incStringRef(U32 id)
{
   AssertFatal(isValidId(id), "NetStringTable::incStringRef - id not in use");
   mEntries[id].engineRefs++;
}

void NetStringTable::addScriptRef(U32 id)
{
   AssertFatal(isValidId(id), "NetStringTable::addScriptRef - id not in use");
   mEntries[id].scriptRefs++;
}

const char* NetStringTable::lookupString(U32 id) const
{
   return isValidId(id) ? mEntries[id].text : nullptr;
}

// The two counts are released separately, and the entry goes only when both reach 0. A string that
// script still holds therefore survives the last engine release, and the other way round.
void NetStringTable::removeString(U32 id, bool script)
{
   if (!isValidId(id))
   {
      // Script can name any number; the engine only ids it holds.
      AssertFatal(script, "NetStringTable::removeString - id not in use");
      return;
   }
   Entry& entry = mEntries[id];
   if (script)
   {
      if (entry.scriptRefs == 0)
      {
         if (entry.engineRefs)
            Con::errorf("removeTaggedString failed!  Ref count is already 0 for string: %s", entry.text);
         return;
      }
      entry.scriptRefs--;
   }
   else
   {
      AssertFatal(entry.engineRefs, "NetStringTable::removeString - engine count is already 0");
      entry.engineRefs--;
   }
   if (!entry.engineRefs && !entry.scriptRefs)
      freeEntry(id);
}

// Unlinks the entry from its bucket and puts it at the head of the free list, so the next new text
// reuses this id. An id kept without a reference may later name a different string.
void NetStringTable::freeEntry(U32 id)
{
   Entry& entry = mEntries[id];
   // The bucket is derived from the text, so this has to come before the text is freed.
   const U32 bucket = StringTable::hashString(entry.text) % HashTableSize;
   U32* walk = &mBuckets[bucket];
   // The walk has no end test: it relies on each used entry being in the bucket of its text.
   while (*walk != id)
      walk = reinterpret_cast<U32*>(&mEntries[*walk].next);
   *walk = U32(entry.next);
   // The text goes with the entry: a peer that keeps sending new texts must not grow the process.
   kvFree(entry.text);
   entry.text = nullptr;
   entry.next = mFreeHead;
   mFreeHead = S32(id);
}

// Builds the expanded form that other calls can take as an argument in turn. With id 7, text "Hi
// %1!" and the argument "Bob", the result is byte 1 followed by "7 Hi Bob!".
void NetStringTable::formatTagged(U32 id, char* buffer, U32 size, S32 argc, const char* const* argv) const
{
   AssertFatal(buffer && size > 0, "NetStringTable::formatTagged - no buffer");
   const char* text = lookupString(id);
   if (!text)
   {
      Str::copyN(buffer, "<NULL>", size - 1);
      buffer[size - 1] = 0;
      return;
   }
   U32 used = 0;
   auto put = [&](char c)
   {
      // Leaves one byte free for the closing zero; characters past that are dropped.
      if (used + 1 < size)
         buffer[used++] = c;
   };
   char head[16];
   Str::format(head, sizeof(head), "\x01%u ", id);
   for (const char* p = head; *p; p++)
      put(*p);
   for (const char* p = text; *p && used + 1 < size; p++)
   {
      if (*p != '%')
      {
         put(*p);
         continue;
      }
      p++;
      if (!*p)
         break;
      // A percent sign before anything but 1 to 9 vanishes and the next character stays, so "%%"
      // gives "%".
      if (*p < '1' || *p > '9')
      {
         put(*p);
         continue;
      }
      const S32 arg = *p - '1';
      // A placeholder without an argument expands to nothing.
      if (arg >= argc)
         continue;
      const char* value = argv[arg];
      // An argument that is itself an expanded tag loses its byte 1, id and space, so only its
      // readable text is inserted. A bare tag without a space inserts nothing.
      if (value[0] == 1)
      {
         const char* space = Str::findChar(value, ' ');
         value = space ? space + 1 : "";
      }
      for (; *value; value++)
         put(*value);
   }
   buffer[used] = 0;
}

// Reading stops at the first non-digit, so both a bare tag and an expanded one work: byte 1
// followed by "12 Hello" gives 12.
U32 NetStringTable::parseTag(const char* text)
{
   if (!text || text[0] != 1)
      return 0;
   U32 id = 0;
   for (const char* p = text + 1; Str::isDigit(*p); p++)
   {
      id = id * 10 + U32(*p - '0');
      if (id > 0x7FFFFFFF)
         return 0;
   }
   return id;
}

//--- handles -----------------------------------------------------------------------------------------

NetStringHandle::NetStringHandle(const char* text)
{
   if (text && text[0])
      mId = NetStringTable::addGlobal(text);
}

// Adds no reference: the caller must already hold one, which the handle's destructor will release.
NetStringHandle NetStringHandle::adopt(U32 id)
{
   NetStringHandle handle;
   handle.mId = id;
   return handle;
}

NetStringHandle::NetStringHandle(const NetStringHandle& other) : mId(other.mId)
{
   if (mId)
      gNetStringTable->incStringRef(mId);
}

NetStringHandle& NetStringHandle::operator=(const NetStringHandle& other)
{
   // Adding before releasing keeps the string alive when both handles hold the same id and this is
   // its last reference.
   if (other.mId)
      gNetStringTable->incStringRef(other.mId);
   if (mId)
      gNetStringTable->removeString(mId);
   mId = other.mId;
   return *this;
}

NetStringHandle::~NetStringHandle()
{
   if (mId && gNetStringTable)
      gNetStringTable->removeString(mId);
}

const char* NetStringHandle::getString() const
{
   return mId ? gNetStringTable->lookupString(mId) : nullptr;
}

//--- the mapping event -------------------------------------------------------------------------------

/// Tells the peer which string a connection index stands for from now on.
class NetStringEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   NetStringEvent() = default;
   NetStringEvent(U32 index, U32 id) : mIndex(index), mId(id)
   {
      // Keeps the text available for pack, which looks it up only when the event is written.
      if (mId)
         gNetStringTable->incStringRef(mId);
   }
   ~NetStringEvent() override
   {
      if (mId && gNetStringTable)
         gNetStringTable->removeString(mId);
   }
   DECLARE_CONOBJECT(NetStringEvent);

   void pack(NetConnection*, BitStream* stream) override
   {
      stream->writeInt(mIndex, ConnectionStringTable::EntryBitSize);
      const char* text = mId ? gNetStringTable->lookupString(mId) : nullptr;
      stream->writeString(text ? text : "");
   }
   void unpack(NetConnection*, BitStream* stream) override
   {
      char text[256];
      mIndex = stream->readInt(ConnectionStringTable::EntryBitSize);
      stream->readString(text);
      // addString's reference becomes the event's own, released by the destructor. An empty text
      // leaves the id 0, and process then clears the index.
      if (stream->isValid() && text[0])
         mId = gNetStringTable->addString(text);
   }
   void process(NetConnection* conn) override
   {
      const char* text = mId ? gNetStringTable->lookupString(mId) : "";
      Con::peerPrintf(Con::Normal, "Mapping string: %s to index: %d", text, S32(mIndex));
      // A peer that maps strings expects them mapped here too.
      conn->setTranslatesStrings(true);
      // The map takes its own reference, so the mapping outlives this event.
      conn->getStringTable()->setReceiveId(mIndex, mId);
   }
   void notifyDelivered(NetConnection* conn, bool madeIt) override
   {
      if (!madeIt || conn->isRemoved())
         return;
      if (ConnectionStringTable* table = conn->getStringTable())
         table->confirm(mIndex, mId);
   }

private:
   U32 mIndex = 0;
   U32 mId = 0; ///< one engine reference while the event lives
};
IMPLEMENT_CO_NETEVENT_V1(NetStringEvent);

//--- the connection's map ----------------------------------------------------------------------------

ConnectionStringTable::ConnectionStringTable(NetConnection* owner) : mOwner(owner)
{
   // The sentinels spare moveToTail any null checks. A new list runs from index 0 to 31, so unused
   // indices are handed out in that order.
   mHead = { 0, 0, nullptr, nullptr, &mEntries[0], false };
   mTail = { 0, 0, nullptr, &mEntries[EntryCount - 1], nullptr, false };
   for (U32 i = 0; i < EntryCount; i++)
   {
      mEntries[i].id = 0;
      mEntries[i].index = i;
      mEntries[i].nextHash = nullptr;
      mEntries[i].prevLink = i ? &mEntries[i - 1] : &mHead;
      mEntries[i].nextLink = i + 1 < EntryCount ? &mEntries[i + 1] : &mTail;
      mEntries[i].confirmed = false;
   }
}

ConnectionStringTable::~ConnectionStringTable()
{
   if (!gNetStringTable)
      return;
   for (U32 i = 0; i < EntryCount; i++)
   {
      if (mEntries[i].id)
         gNetStringTable->removeString(mEntries[i].id);
      if (mReceiveIds[i])
         gNetStringTable->removeString(mReceiveIds[i]);
   }
}

void ConnectionStringTable::unlinkHash(Entry* entry)
{
   // The mask picks a bucket only because EntryCount is a power of two: id 37 goes to bucket 5.
   Entry** walk = &mBuckets[entry->id & (EntryCount - 1)];
   while (*walk && *walk != entry)
      walk = &(*walk)->nextHash;
   if (*walk)
      *walk = entry->nextHash;
   entry->nextHash = nullptr;
}

void ConnectionStringTable::moveToTail(Entry* entry)
{
   entry->prevLink->nextLink = entry->nextLink;
   entry->nextLink->prevLink = entry->prevLink;
   entry->prevLink = mTail.prevLink;
   entry->nextLink = &mTail;
   mTail.prevLink->nextLink = entry;
   mTail.prevLink = entry;
}

// A hit only refreshes the entry's place in the recency list. A miss takes the entry at the head,
// so a 33rd distinct string replaces the one unused for longest, and posts the new mapping to the
// peer.
U32 ConnectionStringTable::assignIndex(U32 id, bool* knownOut)
{
   AssertFatal(id, "ConnectionStringTable::assignIndex - no string");
   for (Entry* walk = mBuckets[id & (EntryCount - 1)]; walk; walk = walk->nextHash)
      if (walk->id == id)
      {
         moveToTail(walk);
         *knownOut = walk->confirmed;
         return walk->index;
      }

   Entry* entry = mHead.nextLink;
   moveToTail(entry);
   if (entry->id)
   {
      // Must run while the entry still has its old id, which selects the bucket to search.
      unlinkHash(entry);
      gNetStringTable->removeString(entry->id);
   }
   gNetStringTable->incStringRef(id);
   entry->id = id;
   entry->confirmed = false;
   entry->nextHash = mBuckets[id & (EntryCount - 1)];
   mBuckets[id & (EntryCount - 1)] = entry;
   // The event holds its own reference, so the string stays even if this entry is reassigned
   // before delivery.
   mOwner->postNetEvent(new NetStringEvent(entry->index, id));
   *knownOut = false;
   return entry->index;
}

U32 ConnectionStringTable::indexOf(U32 id) const
{
   for (Entry* walk = mBuckets[id & (EntryCount - 1)]; walk; walk = walk->nextHash)
      if (walk->id == id)
         return walk->index;
   return 0;
}

void ConnectionStringTable::confirm(U32 index, U32 id)
{
   // The index may have passed to another string while the event was under way; comparing ids
   // keeps a late acknowledgement from confirming the newer mapping.
   if (index < EntryCount && mEntries[index].id == id)
      mEntries[index].confirmed = true;
}

void ConnectionStringTable::setReceiveId(U32 index, U32 id)
{
   if (index >= EntryCount)
      return;
   // Adding first matters when the peer maps the same string to the index again: releasing first
   // could free it. An id of 0 just clears the index.
   if (id)
      gNetStringTable->incStringRef(id);
   if (mReceiveIds[index])
      gNetStringTable->removeString(mReceiveIds[index]);
   mReceiveIds[index] = id;
}

// Only the receiving half is saved, since recorded indices are the peer's and are resolved through
// it.
void ConnectionStringTable::writeDemoState(BitStream* stream) const
{
   for (U32 i = 0; i < EntryCount; i++)
   {
      const char* text = gNetStringTable->lookupString(mReceiveIds[i]);
      if (stream->writeFlag(text != nullptr))
         stream->writeString(text);
      NetConnection::makeDemoHeaderRoom(stream);
   }
}

bool ConnectionStringTable::readDemoState(BitStream* stream)
{
   char text[256];
   for (U32 i = 0; i < EntryCount; i++)
   {
      if (!stream->readFlag())
         continue;
      stream->readString(text);
      if (!stream->isValid())
         return false;
      const U32 id = gNetStringTable->addString(text);
      setReceiveId(i, id);
      // Drops addString's reference now that the map has its own; doing this before setReceiveId
      // could free the string.
      gNetStringTable->removeString(id);
   }
   return stream->isValid();
}

//--- connection operations ---------------------------------------------------------------------------

void NetConnection::setTranslatesStrings(bool translates)
{
   // Once made, the map stays: passing false does not remove it.
   if (translates && !mStringTable)
      mStringTable = new ConnectionStringTable(this);
}

// Writes a flag for a non-null handle, then a flag choosing index or text. A confirmed string
// costs 7 bits: two flags and a 5-bit index. Without a map, the text is sent each time.
void NetConnection::packNetStringHandle(BitStream* stream, const NetStringHandle& handle)
{
   if (!stream->writeFlag(!handle.isNull()))
      return;
   bool known = false;
   U32 index = 0;
   if (mStringTable)
      index = mStringTable->assignIndex(handle.getIndex(), &known);
   if (stream->writeFlag(known))
      stream->writeInt(index, ConnectionStringTable::EntryBitSize);
   else
      stream->writeString(handle.getString());
}

NetStringHandle NetConnection::unpackNetStringHandle(BitStream* stream)
{
   if (!stream->readFlag())
      return NetStringHandle();
   if (stream->readFlag())
   {
      const U32 index = stream->readInt(ConnectionStringTable::EntryBitSize);
      const U32 id = mStringTable ? mStringTable->getReceiveId(index) : 0;
      // adopt takes over a reference, while the map keeps its own, so one is added for the handle.
      // An unmapped index gives a null handle.
      if (id)
         gNetStringTable->incStringRef(id);
      return NetStringHandle::adopt(id);
   }
   char text[256];
   stream->readString(text);
   return NetStringHandle(stream->isValid() ? text : nullptr);
}

// Gives the string an index before an event that refers to it is built. Whether the peer has
// confirmed it is ignored, because the mapping event is posted first and both are ordered.
void NetConnection::announceTaggedString(const char* text)
{
   const U32 id = NetStringTable::parseTag(text);
   if (!id || !mStringTable || !gNetStringTable->isValidId(id))
      return;
   bool known;
   mStringTable->assignIndex(id, &known);
}

void NetConnection::stringTableWriteDemoState(BitStream* stream)
{
   if (mStringTable)
      mStringTable->writeDemoState(stream);
   else
      for (U32 i = 0; i < ConnectionStringTable::EntryCount; i++)
         stream->writeFlag(false);
}

bool NetConnection::stringTableReadDemoState(BitStream* stream)
{
   // The map must exist before reading, even when the demo holds no strings.
   setTranslatesStrings(true);
   return mStringTable->readDemoState(stream);
}
