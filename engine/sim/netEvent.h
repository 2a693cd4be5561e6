// Net events: small messages posted on one end of a connection and re-created from their class id on the other.
#pragma once

#include "console/core/consoleObject.h"
#include "console/objects/simBase.h"

class BitStream;
class NetConnection;

/// A message object of a registered event class. Senders create it with a hold count of 0; every
/// queue and packet list that keeps it holds it, and the last release deletes it.
class NetEvent : public ConsoleObject
{
   typedef ConsoleObject Parent;

public:
   enum GuaranteeType
   {
      GuaranteedOrdered = 0,
      Guaranteed = 1,
      Unguaranteed = 2,
   };

   NetEvent() { smMadeCount++; }
   ~NetEvent() override {}

   /// Events constructed so far in this process, sent or received: an event refused by its class
   /// alone must not add to it.
   static U32 getMadeCount() { return smMadeCount; }

   void incRef() { mHoldCount++; }
   /// Deletes the event when the count drops from 1 to 0, and when nothing ever held it.
   void decRef()
   {
      if (--mHoldCount <= 0)
         delete this;
   }

   /// The demo form; usually what pack writes.
   virtual void write(NetConnection* conn, BitStream* stream) { pack(conn, stream); }
   virtual void pack(NetConnection* conn, BitStream* stream) = 0;
   /// Reads what pack wrote; bad input sets the connection's error (NetConnection::setLastError).
   virtual void unpack(NetConnection* conn, BitStream* stream) = 0;
   virtual void process(NetConnection* conn) = 0;
   virtual void notifySent(NetConnection* conn) {}
   virtual void notifyDelivered(NetConnection* conn, bool madeIt) {}

   S32 mHoldCount = 0; ///< queues and packet lists holding the event
   GuaranteeType mDelivery = GuaranteedOrdered;
   SimObjectId mOriginId = 0; ///< the connection it arrived on, set before unpack

private:
   static inline U32 smMadeCount = 0;
};

/// One event in a connection's queue or packet list. Entries come from one process-wide pool.
struct EventQueueEntry
{
   NetEvent* event;
   S32 seqCount; ///< ordered sequence number, -1 for unordered events
   EventQueueEntry* nextEvent;

   static EventQueueEntry* alloc();
   static void free(EventQueueEntry* entry);
   /// Entries in use; the pool's blocks are released when it returns to 0.
   static U32 getUsedCount();
};
