// The process-wide pool of event queue entries.
#include "sim/netEvent.h"

#include "core/dataChunker.h"

namespace
{
   DataChunker& entryChunker()
   {
      static DataChunker chunker;
      return chunker;
   }
   EventQueueEntry* gFreeEntries = nullptr;
   U32 gUsedEntries = 0;
}

EventQueueEntry* EventQueueEntry::alloc()
{
   EventQueueEntry* entry = gFreeEntries;
   // The entry freed last is reused first, and the chunker is asked only when none is waiting. A
   // reused entry still holds old values, so all three fields are set below.
   if (entry)
      gFreeEntries = entry->nextEvent;
   else
      entry = static_cast<EventQueueEntry*>(entryChunker().alloc(sizeof(EventQueueEntry)));
   gUsedEntries++;
   entry->event = nullptr;
   entry->seqCount = -1;
   entry->nextEvent = nullptr;
   return entry;
}

void EventQueueEntry::free(EventQueueEntry* entry)
{
   AssertFatal(gUsedEntries > 0, "event queue entry freed twice");
   entry->nextEvent = gFreeEntries;
   gFreeEntries = entry;
   if (--gUsedEntries == 0)
   {
      // The list's entries lie in the blocks released next; kept, it would make alloc hand out
      // released memory.
      gFreeEntries = nullptr;
      entryChunker().freeBlocks();
   }
}

U32 EventQueueEntry::getUsedCount()
{
   return gUsedEntries;
}
