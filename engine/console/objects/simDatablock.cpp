// SimDataBlock: datablock ids, their group, and "deleteDataBlocks".
#include "console/objects/simDatablock.h"

#include "platform/platformString.h"

// Gives datablocks their ids and keeps track of the order in which they change. A script-made
// datablock first takes an id from assignDataBlockId. Registration then runs onAdd, which stamps a
// key from the shared modification counter and files the datablock in the datablock group. The
// group compares its own copy of that counter to decide whether sort has work to do. Deleting all
// datablocks also resets the counter and the next id.
IMPLEMENT_CO_DATABLOCK_V1(SimDataBlock);
IMPLEMENT_CONOBJECT(SimDataBlockGroup);

namespace
{
   // Moves forward only, so the id of a deleted datablock is not handed out again until
   // resetCounters.
   SimObjectId gNextDataBlockId = DataBlockObjectIdFirst;
   S32 gModificationCounter = 0;

   bool isDataBlockId(SimObjectId id)
   {
      return id >= DataBlockObjectIdFirst && id <= DataBlockObjectIdLast;
   }

   /// Scripts may put other objects into the group: they sort as key 0.
   S32 modifiedKeyOf(const void* element)
   {
      // The sort passes the address of an array slot, hence the extra dereference before the cast.
      SimDataBlock* block = dynamic_cast<SimDataBlock*>(*static_cast<SimObject* const*>(element));
      return block ? block->getModifiedKey() : 0;
   }

   S32 compareModifiedKeys(const void* a, const void* b)
   {
      S32 ka = modifiedKeyOf(a);
      S32 kb = modifiedKeyOf(b);
      // Compared rather than subtracted, since the difference of two S32 keys could overflow.
      return ka < kb ? -1 : (ka > kb ? 1 : 0);
   }
}

SimDataBlock::SimDataBlock()
{
   modifiedKey = 0;
   mIdRefused = false;
   // Sim's object creation sets these two flags on other objects only, so datablocks get them
   // here.
   setModStaticFields(true);
   setModDynamicFields(true);
}

void SimDataBlock::resetCounters()
{
   gNextDataBlockId = DataBlockObjectIdFirst;
   gModificationCounter = 0;
}

S32 SimDataBlock::getModificationCounter()
{
   return gModificationCounter;
}

bool SimDataBlock::assignDataBlockId()
{
   if (isDataBlockId(getId()))
   {
      mIdRefused = false;
      return true;
   }
   // Once 1026 is handed out the counter stands at 1027, and the next request is refused.
   if (gNextDataBlockId > DataBlockObjectIdLast)
   {
      mIdRefused = true;
      return false;
   }
   setId(gNextDataBlockId++);
   mIdRefused = false;
   return true;
}

bool SimDataBlock::onAdd()
{
   // Without an id of the datablock range it would take one of the ordinary objects'.
   if (mIdRefused && !isDataBlockId(getId()))
      return false;
   if (!Parent::onAdd())
      return false;

   // Incremented first, so the first datablock after a reset gets 1 and sorts behind
   // non-datablocks with key 0.
   modifiedKey = ++gModificationCounter;
   if (isDataBlockId(getId()))
      if (SimDataBlockGroup* group = Sim::getDataBlockGroup())
         group->addObject(this);
   return true;
}

void SimDataBlock::onStaticModified(const char* slotName)
{
   modifiedKey = gModificationCounter++;
}

//------------------------------------------------------------------------------

SimDataBlockGroup::SimDataBlockGroup()
{
   mLastModifiedKey = 0;
}

void SimDataBlockGroup::sort()
{
   if (mLastModifiedKey == gModificationCounter)
      return;
   mLastModifiedKey = gModificationCounter;
   lock();
   if (mObjectList.size() > 1)
      Platform::quickSort(mObjectList.address(), mObjectList.size(), sizeof(SimObject*), compareModifiedKeys);
   unlock();
}

//------------------------------------------------------------------------------

ConsoleFunction(deleteDataBlocks, void, 1, 1,
                "Delete all the datablocks we've downloaded. This is usually done in preparation of downloading a "
                "new set of datablocks,  such as occurs on a mission change, but it's also good post-mission "
                "cleanup.")
{
   if (SimDataBlockGroup* group = Sim::getDataBlockGroup())
   {
      // Walked by position: a datablock whose delete is already under way stays until it finishes.
      group->lock();
      for (U32 i = group->size(); i > 0;)
      {
         // Deleting one member may remove others. With i at 4 and two members left, the walk
         // resumes at 2 and deletes index 1.
         if (i > group->size())
            i = group->size();
         if (i == 0)
            break;
         SimObject* block = group->at(--i);
         if (!block->isDeleted())
            block->deleteObject();
      }
      group->unlock();
   }
   SimDataBlock::resetCounters();
}
