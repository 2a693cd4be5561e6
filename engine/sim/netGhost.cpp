// Ghosting: the server's ghost records and the ghost section of data packets, the client's ghost
// table, delivery and loss of ghost updates, the ghost-always phase and the connection messages.
//
// Ghost section (after the event section):
//
//   bits  field
//   1     ghosting active; 0 ends the section
//   4     index width - 3
//   then per ghost record:
//   1     a record follows; 0 ends the section
//   w     ghost index (must be below 4096)
//   1     kill: the client deletes the ghost, nothing else follows
//   c     (only when the client has no ghost at that index) the object's class id
//   ...   the object's packUpdate
#include <algorithm>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "platform/conOutput.h"
#include "sim/netConnection.h"

namespace
{
   // Besides asking for a full first update, this gives a kill a nonzero mask, without which its
   // record would not be in the range that is sent.
   const U32 GhostAllBits = 0xFFFFFFFFu;
   const U32 GhostChunkSize = 64;
   const U32 GhostRefBlockSize = 64;
   const U32 InitialGhostBuckets = 64;

   U32 bitsForIndex(U32 largest)
   {
      // Counts the bits the largest index needs: 9 gives 4, since 9 >> 3 is 1 and 9 >> 4 is 0. An
      // index of 0 counts no bits and gets the minimum width.
      U32 bits = 0;
      while (largest >> bits)
         bits++;
      return bits < NetConnection::MinGhostIndexWidth ? U32(NetConnection::MinGhostIndexWidth) : bits;
   }
}

//--- ranges of the slot array ------------------------------------------------------------------------

void NetConnection::swapGhostSlots(GhostInfo* info, U32 slot)
{
   // The slot array has three ranges: records with something to send below mUpdateCount, idle ones
   // from there to mUsedCount, free ones after that. A record changes range by swapping places
   // with the one at the border while the caller moves the border by one. Each record's slot must
   // match its place in the array, so both records are updated.
   GhostInfo* other = mGhostSlots[slot];
   mGhostSlots[info->slot] = other;
   other->slot = info->slot;
   mGhostSlots[slot] = info;
   info->slot = slot;
}

void NetConnection::ghostPushNonZero(GhostInfo* info)
{
   AssertFatal(info->slot >= mUpdateCount && info->slot < mUsedCount, "record not in the idle range");
   // With mUpdateCount 2 and the record in slot 4, it trades places with slot 2 and the count
   // becomes 3. A record is in this range exactly while its pendingMask is nonzero, so callers set
   // the mask along with the push.
   swapGhostSlots(info, mUpdateCount++);
}

void NetConnection::ghostPushToZero(GhostInfo* info)
{
   // A record that is already idle stays where it is, which lets freeGhostInfo call this for a
   // record of either range.
   if (info->slot < mUpdateCount)
      swapGhostSlots(info, --mUpdateCount);
}

void NetConnection::ghostPushZeroToFree(GhostInfo* info)
{
   AssertFatal(info->slot >= mUpdateCount && info->slot < mUsedCount, "record not in the idle range");
   swapGhostSlots(info, --mUsedCount);
}

void NetConnection::ghostPushFreeToZero(GhostInfo* info)
{
   AssertFatal(info->slot >= mUsedCount, "record not free");
   swapGhostSlots(info, mUsedCount++);
}

// Goes through the idle range because ghostPushZeroToFree accepts only idle records. It clears the
// target without unlinking it, so the record must have been through detachObject first, or the
// object's list and the hash chain would still name it.
void NetConnection::freeGhostInfo(GhostInfo* info)
{
   ghostPushToZero(info);
   ghostPushZeroToFree(info);
   info->ghostFlags = 0;
   info->pendingMask = 0;
   info->target = nullptr;
   info->inFlight = nullptr;
}

//--- set-up ------------------------------------------------------------------------------------------

void NetConnection::enableGhostSending()
{
   if (mGhostSending)
      return;
   mGhostSending = true;
   mGhostHash.assign(InitialGhostBuckets, GhostInfo::NoRecord);
   mUpdateCount = mUsedCount = 0;
}

U32 NetConnection::ghostIndexOfSlot(U32 slot) const
{
   // Ghost-always objects take the highest indices, the rest are numbered from 0.
   return slot < mGhostAlwaysCount ? MaxGhostCount - mGhostAlwaysCount + slot : slot - mGhostAlwaysCount;
}

bool NetConnection::growGhostRecords()
{
   const U32 first = U32(mGhostSlots.size());
   if (first >= MaxGhostCount)
      return false;
   const U32 count = getMin(GhostChunkSize, U32(MaxGhostCount) - first);
   // Left unfilled until needed, so that a client with few objects in scope costs few pages.
   if (!mGhostRecords)
   {
      // The array is allocated once at its full size, so the record pointers held by slots, object
      // links and packet refs stay valid as more records are made.
      mGhostRecords.reset(new GhostInfo[MaxGhostCount]);
      smGhostSenders.push_back(this);
   }
   for (U32 i = first; i < first + count; i++)
   {
      GhostInfo& info = mGhostRecords[i];
      info = GhostInfo();
      // Later swaps change slot but not ghostNumber, so the client's index stays the same while
      // the record moves between ranges.
      info.ghostNumber = U16(ghostIndexOfSlot(i));
      info.slot = U16(i);
      info.nextHashed = GhostInfo::NoRecord;
      mGhostSlots.push_back(&info);
   }
   mGhostObjectRef.resize(first + count, 0);
   return true;
}

U16* NetConnection::ghostBucket(const NetObject* object)
{
   // The mask works only for a power of two, which holds because the table starts at 64 and
   // doubles. Id 200 falls in bucket 8 of 64 and in bucket 72 of 128. The pointer is invalid once
   // growGhostHash reassigns the table, and an object's id must not change while it is hashed.
   return &mGhostHash[object->getId() & (mGhostHash.size() - 1)];
}

GhostInfo* NetConnection::findGhostInfo(const NetObject* object)
{
   // Before enableGhostSending the table has no buckets, so callers test mGhostSending first.
   for (U16 id = *ghostBucket(object); id != GhostInfo::NoRecord; id = mGhostRecords[id].nextHashed)
      if (mGhostRecords[id].target == object)
         return &mGhostRecords[id];
   return nullptr;
}

void NetConnection::takeDirtyMasks()
{
   // Merges the change bits of the current hand-out into this connection's records. Records that
   // already have pending bits only gain more; the others are collected and enter the update range
   // afterwards, in the order their objects became dirty rather than in memory order.
   mTakenHandOut = smHandOut;
   smGhostEntering.clear();
   const U32 made = U32(mGhostSlots.size());
   for (U32 id = 0; id < made; id++)
   {
      GhostInfo& info = mGhostRecords[id];
      if (!info.target || info.target->mHandOut != smHandOut)
         continue;
      const U32 bits = info.target->mHandOutBits;
      if (!bits)
         continue;
      if (info.pendingMask)
         info.pendingMask |= bits;
      else
      {
         info.pendingMask = bits;
         smGhostEntering.emplace_back(info.target->mDirtyOrder, &info);
      }
   }
   std::sort(smGhostEntering.begin(), smGhostEntering.end(),
             [](const std::pair<U32, GhostInfo*>& a, const std::pair<U32, GhostInfo*>& b)
             { return a.first < b.first; });
   for (const std::pair<U32, GhostInfo*>& entering : smGhostEntering)
      ghostPushNonZero(entering.second);
}

void NetConnection::growGhostHash()
{
   // The 65th used record turns 64 buckets into 128. Records are added one at a time, so one
   // doubling is enough.
   if (mUsedCount <= mGhostHash.size() || mGhostHash.size() >= MaxGhostCount)
      return;
   mGhostHash.assign(mGhostHash.size() * 2, GhostInfo::NoRecord);
   for (U32 i = 0; i < mUsedCount; i++)
      if (GhostInfo* info = mGhostSlots[i]; info->target)
      {
         U16* bucket = ghostBucket(info->target);
         info->nextHashed = *bucket;
         *bucket = ghostRecordId(info);
      }
}

void NetConnection::enableGhostReceiving()
{
   if (mClientGhosts)
      return;
   // The parentheses set every pointer to null, which ghostReadPacket takes to mean that no ghost
   // exists at that index.
   mClientGhosts = new NetObject*[MaxGhostCount]();
}

//--- scoping -----------------------------------------------------------------------------------------

void NetConnection::objectInScope(NetObject* object)
{
   if (!mScopingActive || !mGhostSending || (object->isScopeLocal() && !isLocalConnection()))
      return;
   takeHandOut();
   if (GhostInfo* info = findGhostInfo(object))
   {
      info->ghostFlags |= GhostInfo::InScope;
      // An object made scope-always after it was ghosted: else its next change would find it out of
      // scope, and the client would lose it for good.
      if (object->isGhostAlways())
         info->ghostFlags |= GhostInfo::ScopeAlways;
      return;
   }
   addGhostRecord(object);
}

void NetConnection::addGhostRecord(NetObject* object)
{
   // When all records are in use the object simply gets none and is not ghosted; a later
   // objectInScope tries again.
   if (mUsedCount == mGhostSlots.size() && !growGhostRecords())
      return;

   GhostInfo* info = mGhostSlots[mUsedCount];
   // The first free record passes through the idle range to the update range, in that order,
   // because each push asserts the range it takes from.
   ghostPushFreeToZero(info);
   info->pendingMask = GhostAllBits;
   ghostPushNonZero(info);
   info->ghostFlags = GhostInfo::InScope | GhostInfo::NotYetGhosted;
   if (object->isGhostAlways())
      info->ghostFlags |= GhostInfo::ScopeAlways;
   info->target = object;
   info->waitCount = 0;
   const U16 id = ghostRecordId(info);
   info->inFlight = nullptr;
   // Taken before the push_back, the size is the position the new link will have. detachObject
   // uses it to remove the link without a search.
   mGhostObjectRef[id] = U32(object->mGhostInfos.size());
   object->mGhostInfos.push_back({ info, this });
   U16* bucket = ghostBucket(object);
   info->nextHashed = *bucket;
   *bucket = id;
   growGhostHash();
}

void NetConnection::keepObjectInScope(NetObject* object)
{
   objectInScope(object);
   if (!mGhostSending)
      return;
   // Looked up again because objectInScope may have added no record, for instance while scoping is
   // inactive or when the records have run out.
   if (GhostInfo* info = findGhostInfo(object))
      info->ghostFlags |= GhostInfo::ScopeLocalAlways;
}

void NetConnection::clearScopeToClient(NetObject* object)
{
   if (!mGhostSending)
      return;
   // Nothing is killed here. The object goes when a later ghostWritePacket finds its record with
   // pending bits and the scope query does not mark it again.
   if (GhostInfo* info = findGhostInfo(object))
      info->ghostFlags &= ~U32(GhostInfo::ScopeLocalAlways);
}

void NetConnection::detachObject(GhostInfo* info)
{
   takeHandOut();
   info->ghostFlags |= GhostInfo::KillGhost;
   // An idle record needs a mask to get into the update range, where ghostWritePacket will write
   // the kill. One with pending bits is there already and does not move.
   if (!info->pendingMask)
   {
      info->pendingMask = GhostAllBits;
      ghostPushNonZero(info);
   }
   NetObject* object = info->target;
   if (!object)
      return;
   std::vector<GhostLink>& refs = object->mGhostInfos;
   const U16 id = ghostRecordId(info);
   // The last link fills the gap, and its owner, which may be another connection, is told the new
   // position. With four links and this one at position 1, link 3 moves to 1. If this link is the
   // last, it is copied onto itself and then popped.
   const GhostLink last = refs.back();
   refs[mGhostObjectRef[id]] = last;
   last.owner->mGhostObjectRef[last.owner->ghostRecordId(last.info)] = mGhostObjectRef[id];
   refs.pop_back();
   for (U16* walk = ghostBucket(object); *walk != GhostInfo::NoRecord; walk = &mGhostRecords[*walk].nextHashed)
      if (*walk == id)
      {
         *walk = info->nextHashed;
         break;
      }
   info->nextHashed = GhostInfo::NoRecord;
   // The record stays in use without a target, so its index is not given to another object until
   // the client is known to have deleted the ghost.
   info->target = nullptr;
}

S32 NetConnection::getGhostIndex(NetObject* object)
{
   if (!mGhostSending)
      return object->mGhostIndex;
   // The index is given out only once the packet that creates the ghost was acknowledged and no
   // kill is under way; before that the client may have nothing at that index.
   const U32 unsettled =
      GhostInfo::NotYetGhosted | GhostInfo::Ghosting | GhostInfo::KillGhost | GhostInfo::KillingGhost;
   const GhostInfo* info = findGhostInfo(object);
   return info && !(info->ghostFlags & unsettled) ? S32(info->ghostNumber) : -1;
}

U32 NetConnection::getGhostBitsInFlight(const NetObject* object)
{
   U32 bits = 0;
   if (const GhostInfo* info = mGhostSending ? findGhostInfo(object) : nullptr)
      for (const GhostRef* ref = info->inFlight; ref; ref = ref->olderRef)
         bits |= ref->mask;
   return bits;
}

NetObject* NetConnection::resolveGhost(S32 index)
{
   if (!mClientGhosts || index < 0 || index >= S32(MaxGhostCount))
      return nullptr;
   return mClientGhosts[index];
}

NetObject* NetConnection::resolveObjectFromGhostIndex(S32 index)
{
   if (!mGhostSending || index < 0 || index >= S32(MaxGhostCount))
      return nullptr;
   // A record's slot says nothing about its ghost number, so the used records are searched. The
   // result is also null for a record whose object was detached.
   for (U32 i = 0; i < mUsedCount; i++)
      if (mGhostSlots[i]->ghostNumber == U32(index))
         return mGhostSlots[i]->target;
   return nullptr;
}

//--- the ghost section -------------------------------------------------------------------------------

void NetConnection::ghostWritePacket(BitStream* stream, PacketNotify* notify)
{
   if (!mGhostSending)
      return;
   if (!stream->writeFlag(mGhostingActive))
      return;
   takeHandOut();

   // In memory order, not slot order: the processor fetches the records ahead, and the passes
   // after this one find them in the cache.
   const U32 made = U32(mGhostSlots.size());
   for (U32 id = 0; id < made; id++)
   {
      GhostInfo& info = mGhostRecords[id];
      // An idle record keeps InScope, so an object that left scope is not killed on the client
      // until its next change brings its record into the update range.
      if (info.slot >= mUpdateCount)
         continue;
      info.waitCount++;
      if (!(info.ghostFlags & (GhostInfo::ScopeAlways | GhostInfo::ScopeLocalAlways)))
         info.ghostFlags &= ~U32(GhostInfo::InScope);
   }

   CameraScopeQuery query;
   // The query has to mark objects again through objectInScope. Without a source, the records
   // whose InScope was just cleared are all detached below. The query may also add records, so
   // mUpdateCount is read only after it.
   if (NetObject* source = mScopeSource.get())
      source->onScopeQuery(this, &query);

   // Records that left scope are detached in the same walk that weighs them: a detach touches only
   // its own record's place, and the records the walk has not reached yet are not moved by it.
   U32 largestIndex = 0;
   smGhostOrder.resize(mUpdateCount);
   for (S32 i = S32(mUpdateCount) - 1; i >= 0; i--)
   {
      GhostInfo* info = mGhostSlots[i];
      if (!(info->ghostFlags & GhostInfo::InScope))
         detachObject(info);
      const U32 flags = info->ghostFlags;
      // The client was never told of this object, or the packet that told it was lost, so the
      // record is freed without sending a kill.
      if ((flags & GhostInfo::KillGhost) && (flags & GhostInfo::NotYetGhosted))
      {
         // The range's last record, already weighed, takes its place.
         freeGhostInfo(info);
         // With i at 3 and ten records, freeing lowers the count to 9 and moves the record of slot
         // 9 to slot 3, so entry 9 is copied to entry 3. If i was the last, the copy changes
         // nothing that is still counted.
         smGhostOrder[i] = smGhostOrder[mUpdateCount];
         continue;
      }
      if (info->ghostNumber > largestIndex)
         largestIndex = info->ghostNumber;
      F32 urgency;
      // The flags are tested before the priority is asked for because a detached record has no
      // target to ask. A record waiting for its creation or kill to be acknowledged gets 0, as the
      // write loop skips it anyway.
      if (flags & (GhostInfo::Ghosting | GhostInfo::KillingGhost))
         urgency = 0;
      else if (flags & GhostInfo::KillGhost)
         urgency = 10000.0f;
      else
         urgency = info->target->computeGhostPriority(&query, info->pendingMask, info->waitCount);
      smGhostOrder[i] = { urgency, info };
   }

   std::sort(smGhostOrder.begin(), smGhostOrder.begin() + mUpdateCount,
             [](const std::pair<F32, GhostInfo*>& a, const std::pair<F32, GhostInfo*>& b)
             { return a.first < b.first; });
   for (U32 i = 0; i < mUpdateCount; i++)
   {
      // Slots now run from least to most urgent, and the loop below starts at the top.
      // ghostPushToZero swaps a finished record with the last of the range, which the loop has
      // already visited, so no record still waiting for its turn is moved.
      mGhostSlots[i] = smGhostOrder[i].second;
      mGhostSlots[i]->slot = U16(i);
   }

   const U32 width = bitsForIndex(largestIndex);
   stream->writeInt(width - MinGhostIndexWidth, GhostIndexWidthBits);

   const S32 sizeBits = S32(stream->getStreamSize()) * 8;
   // Records that no longer fit keep their mask, and their waitCount goes on growing, which
   // computeGhostPriority is given for the next packet.
   for (S32 i = S32(mUpdateCount) - 1; i >= 0 && stream->getCurPos() <= sizeBits; i--)
   {
      GhostInfo* info = mGhostSlots[i];
      if (info->ghostFlags & (GhostInfo::Ghosting | GhostInfo::KillingGhost))
         continue;
      stream->writeFlag(true);
      stream->writeInt(info->ghostNumber, S32(width));

      // Each ref is in two lists: the packet's, through nextRef, to settle everything the packet
      // carried, and the ghost's, through olderRef with the newest first, to tell which bits are
      // still under way.
      GhostRef* ref = takeGhostRef();
      ref->ghost = info;
      ref->nextRef = notify->ghostList;
      notify->ghostList = ref;
      ref->olderRef = info->inFlight;
      info->inFlight = ref;

      if (info->ghostFlags & GhostInfo::KillGhost)
      {
         stream->writeFlag(true);
         // The mask is kept so that a lost kill comes back with nonzero pending bits and enters
         // the update range again.
         ref->mask = info->pendingMask;
         ref->flags = GhostInfo::KillingGhost;
         info->pendingMask = 0;
         info->ghostFlags = (info->ghostFlags & ~U32(GhostInfo::KillGhost)) | GhostInfo::KillingGhost;
         ghostPushToZero(info);
      }
      else
      {
         stream->writeFlag(false);
         ref->flags = 0;
         if (info->ghostFlags & GhostInfo::NotYetGhosted)
         {
            stream->writeClassId(U32(info->target->getClassRep()->getClassId(mClassGroup)),
                                 AbstractClassRep::NetClassTypeObject, mClassGroup);
            info->ghostFlags = (info->ghostFlags & ~U32(GhostInfo::NotYetGhosted)) | GhostInfo::Ghosting;
            ref->flags = GhostInfo::Ghosting;
         }
         // packUpdate returns the bits it could not send. With 0111 pending and 0100 returned, the
         // ref records 0011 as sent, and 0100 stays pending, which keeps the record in the update
         // range.
         const U32 unsent = info->target->packUpdate(this, info->pendingMask, stream);
         ref->mask = info->pendingMask & ~unsent;
         info->pendingMask = unsent;
         if (!unsent)
            ghostPushToZero(info);
      }
      info->waitCount = 0;
   }
   stream->writeFlag(false);
}

void NetConnection::ghostReadPacket(BitStream* stream)
{
   if (!mClientGhosts)
      return;
   if (!stream->readFlag())
      return;
   const U32 width = stream->readInt(GhostIndexWidthBits) + MinGhostIndexWidth;

   while (stream->readFlag())
   {
      smGhostUpdates++;
      const U32 index = stream->readInt(S32(width));
      // The width field can ask for up to 18 bits, far more than an index below 4096 needs, so the
      // index is tested before it is used on the table.
      if (!stream->isValid() || index >= MaxGhostCount)
      {
         setLastError("Invalid packet.");
         return;
      }
      if (stream->readFlag())
      {
         if (NetObject* ghost = mClientGhosts[index])
         {
            // The entry is cleared before the object is deleted, so that resolveGhost cannot
            // return a ghost that is being destroyed.
            mClientGhosts[index] = nullptr;
            mLiveGhostCount--;
            ghost->deleteObject();
         }
      }
      else if (NetObject* ghost = mClientGhosts[index])
         ghost->unpackUpdate(this, stream);
      else
      {
         const S32 classId = stream->readClassId(AbstractClassRep::NetClassTypeObject, mClassGroup);
         AbstractClassRep* rep =
            classId < 0
               ? nullptr
               : AbstractClassRep::findClassById(mClassGroup, AbstractClassRep::NetClassTypeObject, U32(classId));
         ConsoleObject* created = rep ? rep->create() : nullptr;
         NetObject* object = dynamic_cast<NetObject*>(created);
         if (!object)
         {
            delete created;
            setLastError("Invalid packet.");
            return;
         }
         // Both are set before unpackUpdate so that the object already knows it is a ghost, and
         // its index, while it reads.
         object->mNetFlags = NetObject::IsGhost;
         object->mGhostIndex = S32(index);
         object->unpackUpdate(this, stream);
         // An error that unpackUpdate set itself is kept, being more specific than this one.
         if (!getLastError()[0] && !stream->isValid())
            setLastError("Invalid packet.");
         if (getLastError()[0] || !object->registerObject())
         {
            // A ghost that never became whole leaves no slot behind.
            if (!getLastError()[0])
               setLastError("Invalid packet.");
            if (!object->isDeleted())
               delete object;
            return;
         }
         mClientGhosts[index] = object;
         mLiveGhostCount++;
         if (NetConnection* peer = mLocalPeer.get())
            object->mServerTwin = peer->resolveObjectFromGhostIndex(S32(index));
         addObject(object);
      }
      if (getLastError()[0])
         return;
      if (!stream->isValid())
      {
         setLastError("Invalid packet.");
         return;
      }
   }
}

//--- delivery and loss -------------------------------------------------------------------------------

void NetConnection::ghostPacketReceived(PacketNotify* notify)
{
   takeHandOut();
   GhostRef* ref = notify->ghostList;
   notify->ghostList = nullptr;
   while (ref)
   {
      GhostRef* next = ref->nextRef;
      GhostInfo* info = ref->ghost;
      // This update and every older one of the ghost are settled.
      if (info->inFlight == ref)
         info->inFlight = nullptr;
      else
         for (GhostRef* walk = info->inFlight; walk; walk = walk->olderRef)
            if (walk->olderRef == ref)
            {
               walk->olderRef = nullptr;
               break;
            }
      // With Ghosting cleared, ghostWritePacket may send further updates; an acknowledged kill
      // makes the record and its index available again.
      if (ref->flags & GhostInfo::Ghosting)
         info->ghostFlags &= ~U32(GhostInfo::Ghosting);
      else if (ref->flags & GhostInfo::KillingGhost)
         freeGhostInfo(info);
      giveGhostRef(ref);
      ref = next;
   }
}

void NetConnection::ghostPacketDropped(PacketNotify* notify)
{
   takeHandOut();
   GhostRef* ref = notify->ghostList;
   notify->ghostList = nullptr;
   while (ref)
   {
      GhostRef* next = ref->nextRef;
      GhostInfo* info = ref->ghost;
      // The bits that newer updates in flight carry again need not come back.
      U32 newerMask = 0;
      GhostRef** walk = &info->inFlight;
      while (*walk && *walk != ref)
      {
         newerMask |= (*walk)->mask;
         walk = &(*walk)->olderRef;
      }
      if (*walk == ref)
         *walk = nullptr;
      // If the lost packet carried 0110 and a newer one still in flight carries 0010, only 0100
      // becomes pending again.
      const U32 lost = ref->mask & ~newerMask;
      if (lost)
      {
         if (!info->pendingMask)
         {
            info->pendingMask = lost;
            ghostPushNonZero(info);
         }
         else
            info->pendingMask |= lost;
      }
      // The creation or kill goes back to its unsent state, so a new ghost's class id is written
      // again.
      if (ref->flags & GhostInfo::Ghosting)
         info->ghostFlags = (info->ghostFlags & ~U32(GhostInfo::Ghosting)) | GhostInfo::NotYetGhosted;
      else if (ref->flags & GhostInfo::KillingGhost)
         info->ghostFlags = (info->ghostFlags & ~U32(GhostInfo::KillingGhost)) | GhostInfo::KillGhost;
      giveGhostRef(ref);
      ref = next;
   }
}

GhostRef* NetConnection::takeGhostRef()
{
   if (mSpareGhostRefs.empty())
   {
      mGhostRefBlocks.emplace_back(new GhostRef[GhostRefBlockSize]);
      // Filled from the end so that refs are taken in memory order. Their fields are not set here;
      // ghostWritePacket fills in all of them.
      for (U32 i = GhostRefBlockSize; i-- > 0;)
         mSpareGhostRefs.push_back(&mGhostRefBlocks.back()[i]);
   }
   GhostRef* ref = mSpareGhostRefs.back();
   mSpareGhostRefs.pop_back();
   return ref;
}

void NetConnection::giveGhostRef(GhostRef* ref)
{
   mSpareGhostRefs.push_back(ref);
}

void NetConnection::clearGhostInfo()
{
   // Before the walks below: a take in the first detach would move records behind the walk.
   takeHandOut();
   // Packets still in flight are treated as received, so no ref points to a record freed below.
   // Their lists are left empty, and a later notice about them changes no record.
   for (PacketNotify* walk = mNotifyQueueHead; walk; walk = walk->nextPacket)
      ghostPacketReceived(walk);
   if (!mGhostSending)
      return;
   for (U32 i = 0; i < mUsedCount; i++)
   {
      GhostInfo* info = mGhostSlots[i];
      // Detaching an idle record swaps it with one at the same or a lower slot, which this walk
      // has already passed, so none is skipped.
      if (info->target)
         detachObject(info);
   }
   // Each call lowers mUsedCount by one, which ends the loop.
   while (mUsedCount)
      freeGhostInfo(mGhostSlots[mUsedCount - 1]);
}

void NetConnection::resetGhosting()
{
   if (!mGhostSending)
      return;
   // Both flags are cleared first, so objectInScope adds no records from here on. mGhostSending
   // stays set, so the hash and the records made so far remain for another start.
   mGhostingActive = false;
   mScopingActive = false;
   // The message carries the epoch that is ending, so the counter moves on only after it is sent.
   sendConnectionMessage(EndGhosting, mGhostEpoch);
   mGhostEpoch++;
   clearGhostInfo();
}
