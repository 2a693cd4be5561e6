// The event queues of a connection and the event section of its data packets.
//
// Event section (after the rate block):
//
//   bits  field
//   1     an unordered (guaranteed or unguaranteed) event follows; 0 ends the unordered part
//   c     its class id (event class type, the connection's class group; width from the registry)
//   ...   the event's pack
//   1     an ordered event follows; 0 ends the section
//   1     1: its sequence is the previous one + 1
//   7     (only after a 0) its sequence mod 128
//   c     its class id
//   ...   the event's pack
//
// At most 126 ordered events are in flight beyond the newest acknowledged one, so that 7 bits
// always name one sequence.
#include "core/bitStream.h"
#include "platform/conOutput.h"
#include "sim/netConnection.h"

namespace
{
   // The writer masks to these low bits and the reader rebuilds the rest from its own counter, so
   // both ends must agree on the width.
   const U32 SequenceBits = 7;
   const S32 SequenceRange = 1 << SequenceBits;

   // Drops the queue's reference to each event without calling notifyDelivered. The caller's head
   // and tail pointers dangle afterwards and must be reset.
   void releaseList(EventQueueEntry* entry)
   {
      while (entry)
      {
         EventQueueEntry* next = entry->nextEvent;
         entry->event->decRef();
         EventQueueEntry::free(entry);
         entry = next;
      }
   }

   /// Inserts by increasing sequence, searching from *from (a place no later than the entry's).
   void insertBySequence(EventQueueEntry** from, EventQueueEntry* entry)
   {
      // Walking the links rather than the entries lets an insertion at the head, in the middle or
      // into an empty list take the same path.
      EventQueueEntry** walk = from;
      while (*walk && (*walk)->seqCount < entry->seqCount)
         walk = &(*walk)->nextEvent;
      entry->nextEvent = *walk;
      *walk = entry;
   }

   // Asked before an event is written, when its length is still unknown: it limits where an event
   // may start, not where it ends.
   bool hasRoom(BitStream* stream)
   {
      return stream->getCurPos() <= S32(stream->getStreamSize()) * 8;
   }
}

// Each queued entry holds one reference to its event, which moves with the entry between lists
// until delivery, loss or eventClearAll releases it.
bool NetConnection::postNetEvent(NetEvent* event)
{
   if (!mEventsEnabled)
   {
      // Taking and dropping a reference disposes of an event that nobody else holds, so callers
      // may pass a new event and ignore the result.
      event->incRef();
      event->decRef();
      return false;
   }
   if (event->mDelivery == NetEvent::GuaranteedOrdered && S64(getUnackedEventCount()) >= S64(smMaxUnackedEvents))
   {
      if (!mEventOverflow)
         Con::errorf("NetConnection %d: %u events wait unacknowledged; the peer is dropped", getId(),
                     getUnackedEventCount());
      // Set on the first refusal, so that later ones do not repeat the message.
      mEventOverflow = true;
      event->incRef();
      event->decRef();
      return false;
   }
   EventQueueEntry* entry = EventQueueEntry::alloc();
   event->incRef();
   entry->event = event;
   if (event->mDelivery == NetEvent::GuaranteedOrdered)
   {
      // The number is given at posting, not at sending, so an event sent again after a loss keeps
      // its place in the order.
      entry->seqCount = mSendEventCounter++;
      if (mOrderedSendTail)
         mOrderedSendTail->nextEvent = entry;
      else
         mOrderedSendHead = entry;
      mOrderedSendTail = entry;
   }
   else
   {
      // The -1 marks an entry as unordered; the received and dropped handlers tell the two kinds
      // apart by it.
      entry->seqCount = -1;
      if (mUnorderedSendTail)
         mUnorderedSendTail->nextEvent = entry;
      else
         mUnorderedSendHead = entry;
      mUnorderedSendTail = entry;
   }
   return true;
}

// Moves entries from the send queues to the packet's notify record, unordered ones first. They
// stay there until eventPacketReceived or eventPacketDropped takes them back.
void NetConnection::eventWritePacket(BitStream* stream, PacketNotify* notify)
{
   EventQueueEntry** packetTail = &notify->eventList;

   while (mUnorderedSendHead && hasRoom(stream))
   {
      EventQueueEntry* entry = mUnorderedSendHead;
      mUnorderedSendHead = entry->nextEvent;
      if (!mUnorderedSendHead)
         mUnorderedSendTail = nullptr;
      stream->writeFlag(true);
      stream->writeClassId(U32(entry->event->getClassRep()->getClassId(mClassGroup)),
                           AbstractClassRep::NetClassTypeEvent, mClassGroup);
      entry->event->pack(this, stream);
      entry->nextEvent = nullptr;
      *packetTail = entry;
      packetTail = &entry->nextEvent;
   }
   stream->writeFlag(false);

   // No ordered event has sequence -1, so the first one is written with its 7 bits. For 130 and
   // 131 the packet carries a 0 flag with 130 & 127 = 2, then just a 1 flag.
   S32 prev = -2;
   while (mOrderedSendHead && hasRoom(stream))
   {
      // The queue is sorted by sequence, so once one event is beyond the window all later ones are
      // too. With 9 acknowledged and 126 allowed, 135 may go and 136 waits.
      if (mOrderedSendHead->seqCount > mAckedEventSeq + MaxOrderedInFlight)
         break;
      EventQueueEntry* entry = mOrderedSendHead;
      mOrderedSendHead = entry->nextEvent;
      if (!mOrderedSendHead)
         mOrderedSendTail = nullptr;
      stream->writeFlag(true);
      entry->nextEvent = nullptr;
      *packetTail = entry;
      packetTail = &entry->nextEvent;
      if (!stream->writeFlag(entry->seqCount == prev + 1))
         stream->writeInt(U32(entry->seqCount) & (SequenceRange - 1), SequenceBits);
      stream->writeClassId(U32(entry->event->getClassRep()->getClassId(mClassGroup)),
                           AbstractClassRep::NetClassTypeEvent, mClassGroup);
      entry->event->pack(this, stream);
      prev = entry->seqCount;
   }
   for (EventQueueEntry* entry = notify->eventList; entry; entry = entry->nextEvent)
      entry->event->notifySent(this);
   stream->writeFlag(false);
}

// Judges by this end's role: an event from server to client is accepted only if the peer is the
// server, and the reverse only if it is not.
bool NetConnection::acceptsEventFrom(const AbstractClassRep* rep) const
{
   const S32 direction = rep->getNetEventDir();
   if (direction == AbstractClassRep::NetEventDirServerToClient)
      return isConnectionToServer();
   if (direction == AbstractClassRep::NetEventDirClientToServer)
      return !isConnectionToServer();
   return true;
}

// Unordered events are processed as they are read. Ordered ones are only queued, and run after the
// whole section has been read without error.
void NetConnection::eventReadPacket(BitStream* stream)
{
   S32 prev = -2;
   bool unorderedPart = true;
   EventQueueEntry** waitingFrom = &mWaitingQueue;

   for (;;)
   {
      bool more = stream->readFlag();
      if (unorderedPart && !more)
      {
         unorderedPart = false;
         // The 0 just read closed the unordered part, so the flag for the first ordered event
         // follows at once.
         more = stream->readFlag();
      }
      if (!stream->isValid())
      {
         setLastError("Invalid packet.");
         return;
      }
      if (!more)
         break;

      S32 seq = -1;
      if (!unorderedPart)
      {
         // The mask wraps the count as the sender's does: after 127 comes 0.
         if (stream->readFlag())
            seq = (prev + 1) & (SequenceRange - 1);
         else
            seq = S32(stream->readInt(SequenceBits));
         prev = seq;
      }

      const S32 classId = stream->readClassId(AbstractClassRep::NetClassTypeEvent, mClassGroup);
      AbstractClassRep* rep =
         classId < 0 ? nullptr
                     : AbstractClassRep::findClassById(mClassGroup, AbstractClassRep::NetClassTypeEvent, U32(classId));
      // Refused before anything is made: the constructor and unpack of an event meant for the
      // other side are not run on a peer's bits.
      if (rep && !acceptsEventFrom(rep))
      {
         setLastError("Invalid Packet.");
         return;
      }
      ConsoleObject* created = rep ? rep->create() : nullptr;
      NetEvent* event = dynamic_cast<NetEvent*>(created);
      if (!event)
      {
         delete created;
         setLastError("Invalid packet.");
         return;
      }
      event->incRef();

      event->mOriginId = getId();
      event->unpack(this, stream);
      // A more specific error set by unpack is kept.
      if (!getLastError()[0] && !stream->isValid())
         setLastError("Invalid packet.");
      if (getLastError()[0])
      {
         event->decRef();
         return;
      }

      if (unorderedPart)
      {
         event->process(this);
         event->decRef();
         if (getLastError()[0])
            return;
         continue;
      }

      // Finds the lowest sequence not below the counter that has these 7 bits. With the counter at
      // 250, a received 3 gives 128 + 3 = 131, which is too low, so it becomes 259.
      S32 full = (mRecvEventCounter & ~(SequenceRange - 1)) | seq;
      if (full < mRecvEventCounter)
         full += SequenceRange;
      EventQueueEntry* entry = EventQueueEntry::alloc();
      entry->event = event;
      entry->seqCount = full;
      // A repeat of an event already waiting (its packet's receipt was lost) is dropped.
      EventQueueEntry** at = waitingFrom;
      // A packet's sequences normally rise, so the search resumes at the last insertion and
      // returns to the head only when that lies too far on.
      if (*at && (*at)->seqCount > full)
         at = &mWaitingQueue;
      while (*at && (*at)->seqCount < full)
         at = &(*at)->nextEvent;
      if (*at && (*at)->seqCount == full)
      {
         // The repeat had to be unpacked all the same, since only that finds where the next
         // event's bits begin.
         event->decRef();
         EventQueueEntry::free(entry);
         continue;
      }
      insertBySequence(at, entry);
      waitingFrom = at;
   }

   // Stops at the first gap: with the counter at 5 and 5, 6 and 8 waiting, 5 and 6 run and 8 waits
   // for 7.
   while (mWaitingQueue && mWaitingQueue->seqCount == mRecvEventCounter)
   {
      EventQueueEntry* entry = mWaitingQueue;
      mWaitingQueue = entry->nextEvent;
      mRecvEventCounter++;
      entry->event->process(this);
      entry->event->decRef();
      EventQueueEntry::free(entry);
      if (getLastError()[0])
         return;
   }
}

// Unordered events are reported delivered at once. Ordered ones pass through mUnackedQueue, so
// their reports come in sequence even when packets are acknowledged with gaps between their
// events.
void NetConnection::eventPacketReceived(PacketNotify* notify)
{
   EventQueueEntry* entry = notify->eventList;
   notify->eventList = nullptr;
   while (entry)
   {
      EventQueueEntry* next = entry->nextEvent;
      if (entry->seqCount == -1)
      {
         entry->event->notifyDelivered(this, true);
         entry->event->decRef();
         EventQueueEntry::free(entry);
      }
      else
         insertBySequence(&mUnackedQueue, entry);
      entry = next;
   }
   while (mUnackedQueue && mUnackedQueue->seqCount == mAckedEventSeq + 1)
   {
      EventQueueEntry* head = mUnackedQueue;
      mUnackedQueue = head->nextEvent;
      // Advancing this also moves the send window in eventWritePacket. It is done before
      // notifyDelivered, which may post further events, as FileChunkEvent does through
      // queueNextChunk.
      mAckedEventSeq++;
      head->event->notifyDelivered(this, true);
      head->event->decRef();
      EventQueueEntry::free(head);
   }
}

// Ordered and guaranteed events return to their send queues with their references; others are
// reported as not delivered and released.
void NetConnection::eventPacketDropped(PacketNotify* notify)
{
   EventQueueEntry* entry = notify->eventList;
   notify->eventList = nullptr;
   EventQueueEntry** orderedFrom = &mOrderedSendHead;
   while (entry)
   {
      // Read first, because putting the entry back into a queue overwrites its link.
      EventQueueEntry* next = entry->nextEvent;
      if (entry->seqCount != -1)
      {
         insertBySequence(orderedFrom, entry);
         // The packet's ordered events are in rising order, so the next one belongs somewhere
         // after this one.
         orderedFrom = &entry->nextEvent;
         if (!entry->nextEvent)
            mOrderedSendTail = entry;
      }
      else if (entry->event->mDelivery == NetEvent::Guaranteed)
      {
         // Lost events go ahead of those not yet sent. Each is put at the head, so A and B return
         // as B, A, which unordered delivery allows.
         entry->nextEvent = mUnorderedSendHead;
         mUnorderedSendHead = entry;
         if (!mUnorderedSendTail)
            mUnorderedSendTail = entry;
      }
      else
      {
         entry->event->notifyDelivered(this, false);
         entry->event->decRef();
         EventQueueEntry::free(entry);
      }
      entry = next;
   }
}

// Releases the connection's own queues without any delivery reports. Entries already moved to a
// packet's notify record are in none of these lists.
void NetConnection::eventClearAll()
{
   releaseList(mOrderedSendHead);
   releaseList(mUnorderedSendHead);
   releaseList(mWaitingQueue);
   releaseList(mUnackedQueue);
   mOrderedSendHead = mOrderedSendTail = nullptr;
   mUnorderedSendHead = mUnorderedSendTail = nullptr;
   mWaitingQueue = mUnackedQueue = nullptr;
}
