// SimSet and SimGroup: membership, ordering, deletion notices and their script methods.
#include "console/objects/simSet.h"

#include "core/stringTable.h"
#include "platform/platformString.h"

#include <cstring>

// Keeps ordered collections of objects that can be filled, reordered and searched from code and
// from script. The list class does the pointer work; sets add a lock around changes and watch
// their members for deletion, while groups rely on a back pointer in the member, mGroup, and on a
// name dictionary. A group goes in two steps: onRemove unregisters the members but leaves them
// listed, then the destructor deletes them. The script methods resolve names to objects and call
// the same virtual functions, so a group's overrides apply there too.
IMPLEMENT_CONOBJECT(SimSet);
IMPLEMENT_CONOBJECT(SimGroup);

namespace
{
   // The sort hands over pointers to list slots, so each argument is a pointer to an object
   // pointer. Ids are compared, not subtracted, because a difference could wrap and give the wrong
   // sign.
   S32 compareIds(const void* a, const void* b)
   {
      SimObjectId ia = (*static_cast<SimObject* const*>(a))->getId();
      SimObjectId ib = (*static_cast<SimObject* const*>(b))->getId();
      return ia < ib ? -1 : (ia > ib ? 1 : 0);
   }

   /// Splits "name/rest": the interned name (null when it was never interned) and the rest or null.
   StringTableEntry splitPath(const char* path, const char** rest)
   {
      const char* slash = Str::findChar(path, '/');
      *rest = slash ? slash + 1 : nullptr;
      // For "a/b/c" the length is 1, so the name is "a" and the rest "b/c". Looking up without
      // inserting keeps searches from filling the string table, and a null result lets the caller
      // stop before it touches any member.
      U32 length = slash ? U32(slash - path) : Str::length(path);
      return gStringTable->lookupn(path, length);
   }
}

//------------------------------------------------------------------------------

void SimObjectList::push_back(SimObject* object)
{
   // The gap is given back once it is as large as the list, so each removal pays for its slot once.
   if (mHead && mHead >= size())
   {
      // With a gap of 4 and 3 members, the three pointers slide down to slots 0 to 2 and the new
      // one lands in slot 3 instead of slot 7. The count is read first because size() depends on
      // mHead.
      U32 count = size();
      std::memmove(mItems.address(), address(), count * sizeof(SimObject*));
      mItems.setSize(count);
      mHead = 0;
   }
   mItems.push_back(object);
}

void SimObjectList::pop_back()
{
   AssertFatal(!empty(), "SimObjectList::pop_back: empty");
   mItems.pop_back();
   // Only gap slots are left once the last member is gone. They are dropped so that an empty list
   // has no gap and no stale pointers behind it.
   if (mItems.size() == mHead)
   {
      mItems.clear();
      mHead = 0;
   }
}

void SimObjectList::erase(U32 index)
{
   AssertFatal(index < size(), "SimObjectList::erase: index out of range");
   if (index >= size() / 2)
      mItems.erase(mHead + index);
   else
   {
      // Taking index 1 out of A B C D E moves only A, up into B's slot, and mHead becomes 1,
      // leaving A C D E. Index 3 would shift E down instead.
      SimObject** items = address();
      std::memmove(items + 1, items, index * sizeof(SimObject*));
      mHead++;
   }
   if (mItems.size() == mHead)
   {
      mItems.clear();
      mHead = 0;
   }
}

S32 SimObjectList::find(SimObject* object) const
{
   SimObject* const* items = address();
   // Five members are tried in the order 0, 4, 1, 3, 2. With an odd count the middle one is
   // compared twice, which does no harm.
   for (U32 low = 0, high = size(); low < high; low++)
   {
      if (items[low] == object)
         return S32(low);
      if (items[--high] == object)
         return S32(high);
   }
   return -1;
}

void SimObjectList::pushBack(SimObject* object)
{
   if (!contains(object))
      push_back(object);
}

void SimObjectList::pushBackMoving(SimObject* object)
{
   removeObject(object);
   push_back(object);
}

void SimObjectList::removeObject(SimObject* object)
{
   S32 index = find(object);
   if (index >= 0)
      erase(U32(index));
}

void SimObjectList::sortById()
{
   // Sorting starts at address(), past the gap, so the unused slots never mix with the members.
   if (size() > 1)
      Platform::quickSort(address(), size(), sizeof(SimObject*), compareIds);
}

//------------------------------------------------------------------------------
// SimSet

SimSet::SimSet()
{
   mMutex = Mutex::createMutex();
}

SimSet::~SimSet()
{
   // Watches of a set destroyed without unregistering: a member deleted later must not reach it.
   clearAllNotifications();
   Mutex::destroyMutex(mMutex);
}

bool SimSet::isMember(SimObject* object)
{
   MutexLock lock(mMutex);
   return mObjectList.contains(object);
}

bool SimSet::canAdd(SimObject* object, const char* operation)
{
   // (A set, not only a group, is refused as its own member: a walk of its members would never end.)
   if (object == this)
   {
      Con::errorf("%s - (%s) can't add self!", operation, getIdString());
      return false;
   }
   // An object on its way out would be left behind in the set, or owned by a group that outlives it.
   return !isRemoved() && !object->isRemoved();
}

void SimSet::addObject(SimObject* object)
{
   MutexLock lock(mMutex);
   if (!canAdd(object, "SimSet::addObject"))
      return;
   mObjectList.pushBack(object);
   // The watch is what brings a member's deletion to onWatchedObjectDeleted, which takes the
   // pointer off the list. Every path that takes a single member out of a plain set ends the watch
   // with clearNotify.
   deleteNotify(object);
}

void SimSet::removeObject(SimObject* object)
{
   MutexLock lock(mMutex);
   mObjectList.removeObject(object);
   clearNotify(object);
}

void SimSet::pushObject(SimObject* object)
{
   MutexLock lock(mMutex);
   if (!canAdd(object, "SimSet::pushObject"))
      return;
   mObjectList.pushBackMoving(object);
   deleteNotify(object);
}

void SimSet::popObject()
{
   MutexLock lock(mMutex);
   if (mObjectList.empty())
      return;
   SimObject* object = mObjectList.last();
   mObjectList.pop_back();
   clearNotify(object);
}

bool SimSet::reOrder(SimObject* object, SimObject* target)
{
   MutexLock lock(mMutex);
   S32 index = mObjectList.find(object);
   if (index < 0)
      return false;
   // This has to come before the erase: with the object as its own target, the later find would
   // return -1 and the insert position would be a huge unsigned number.
   if (object == target)
      return true;

   if (target)
   {
      if (mObjectList.find(target) < 0)
         return false;
      mObjectList.erase(U32(index));
      // The target is looked up again because the erase may have shifted it. Moving A before D in
      // A B C D leaves B C D with D at index 2, giving B C A D; the old index 3 would put A after
      // D.
      mObjectList.insert(U32(mObjectList.find(target)), object);
   }
   else if (U32(index) != mObjectList.size() - 1)
   {
      mObjectList.erase(U32(index));
      mObjectList.push_back(object);
   }
   return true;
}

void SimSet::onWatchedObjectDeleted(SimObject* object)
{
   removeObject(object);
}

void SimSet::onRemove()
{
   MutexLock lock(mMutex);
   mObjectList.sortById();
   // The index is signed so that the loop can end at -1, which is also where an empty list starts.
   // Only the watches are dropped here; the members stay in the list.
   for (S32 i = S32(mObjectList.size()) - 1; i >= 0; i--)
      clearNotify(mObjectList[U32(i)]);
   Parent::onRemove();
}

SimObject* SimSet::findObject(const char* path)
{
   const char* rest;
   StringTableEntry name = splitPath(path, &rest);
   if (!name)
      return nullptr;

   MutexLock lock(mMutex);
   for (SimObject* member : mObjectList)
   {
      // Interned names are equal exactly when their pointers are. The first member with the name
      // decides: if the rest of the path is not found below it, later members of the same name are
      // not tried.
      if (member->getName() != name)
         continue;
      return rest ? member->findObject(rest) : member;
   }
   return nullptr;
}

//------------------------------------------------------------------------------
// SimGroup

SimGroup::SimGroup()
{
}

SimGroup::~SimGroup()
{
   for (SimObject* member : mObjectList)
      mNameDictionary.remove(member);
   mObjectList.sortById();
   // Members go from the highest id down, and the list is read afresh each round because deleting
   // one member may take others with it. Each is popped and loses its mGroup first, so its own
   // destruction no longer finds this group through it.
   while (mObjectList.size())
   {
      SimObject* member = mObjectList.last();
      mObjectList.pop_back();
      member->mGroup = nullptr;
      // Members are normally unregistered with the group (a group destroyed without that unregisters
      // them here). A member whose delete is under way is destroyed by it.
      member->deleteObject();
   }
}

void SimGroup::addObject(SimObject* object)
{
   MutexLock lock(mMutex);
   if (!canAdd(object, "SimGroup::addObject"))
      return;
   // A group inside its own subgroup would own itself: deleting it would never end. Only a group
   // can be one of this group's ancestors, so they are compared without asking the object's class.
   bool ancestor = false;
   // If A holds B and B holds C, adding A to C walks from B to A, finds the match and leaves
   // everything unchanged, without a message.
   for (const SimGroup* walk = mGroup; walk && !ancestor; walk = walk->mGroup)
      ancestor = walk == object;
   if (ancestor)
      return;
   if (object->mGroup == this)
      return;
   // Leaving the old group first keeps an object in one group at a time, and runs its
   // onGroupRemove before the onGroupAdd below.
   if (object->mGroup)
      object->mGroup->removeObject(object);

   object->mGroup = this;
   mNameDictionary.insert(object);
   mObjectList.push_back(object);
   // The hook runs last, when the back pointer, the dictionary and the list all agree that the
   // object is a member.
   object->onGroupAdd();
}

void SimGroup::addObject(SimObject* object, SimObjectId id)
{
   // The id is set before the add is tried, so it stays changed even when the group refuses the
   // object.
   object->setId(id);
   addObject(object);
}

void SimGroup::addObject(SimObject* object, const char* name)
{
   // The name is assigned first so that the dictionary files the object under it when it joins.
   object->assignName(name);
   addObject(object);
}

void SimGroup::removeObject(SimObject* object)
{
   MutexLock lock(mMutex);
   if (object->mGroup != this)
      return;
   // The hook runs while the object still belongs to the group; the dictionary and list entries go
   // afterwards, and mGroup is cleared last.
   object->onGroupRemove();
   mNameDictionary.remove(object);
   mObjectList.removeObject(object);
   object->mGroup = nullptr;
}

void SimGroup::onRemove()
{
   MutexLock lock(mMutex);
   mObjectList.sortById();
   // A member's onRemove may delete itself, siblings or this group: members leave the list while it
   // is walked, so the position is clamped to the list each time and members already unregistered
   // (or under way) are passed over. Nothing joins a group that is being removed.
   for (U32 i = mObjectList.size(); i > 0;)
   {
      if (i > mObjectList.size())
         i = mObjectList.size();
      if (i == 0)
         break;
      SimObject* member = mObjectList[--i];
      if (!member->mInIdTable || (member->mFlags & Removed))
         continue;
      // The hold keeps the member's memory valid while its own onRemove may delete it, since
      // mGroup is still written afterwards. That write restores the link because the member stays
      // listed until the destructor deletes it.
      member->hold();
      member->onGroupRemove();
      member->mGroup = nullptr;
      member->unregisterObject();
      member->mGroup = this;
      member->release();
   }
   mFlags &= ~Added;
}

SimObject* SimGroup::findObject(const char* path)
{
   const char* rest;
   StringTableEntry name = splitPath(path, &rest);
   if (!name)
      return nullptr;
   // The dictionary replaces the walk that a plain set makes over its members; the rest of the
   // path is handed down in the same way.
   SimObject* member = mNameDictionary.find(name);
   if (!member)
      return nullptr;
   return rest ? member->findObject(rest) : member;
}

SimObject* SimGroup::findObjectByInternalName(StringTableEntry internalName, bool searchChildren)
{
   MutexLock lock(mMutex);
   for (SimObject* member : mObjectList)
   {
      // This compares pointers, so the caller must pass an interned string. Nested plain sets are
      // not searched, only groups.
      if (member->getInternalName() == internalName)
         return member;
      if (searchChildren)
         if (SimGroup* group = dynamic_cast<SimGroup*>(member))
            if (SimObject* found = group->findObjectByInternalName(internalName, true))
               return found;
   }
   return nullptr;
}

//------------------------------------------------------------------------------
// Iterators

SimSetIterator::SimSetIterator(SimSet* set)
{
   // An empty stack means the walk is over, so a null or empty set is finished from the start.
   // Entries are pushed only for sets with members, which keeps position 0 valid.
   if (set && set->size())
      mStack.push_back({ set, 0 });
}

SimObject* SimSetIterator::operator*() const
{
   if (mStack.empty())
      return nullptr;
   const Entry& top = mStack.last();
   return top.set->at(top.position);
}

SimObject* SimSetIterator::operator++()
{
   advance();
   return operator*();
}

bool SimSetIterator::descends(SimObject* object) const
{
   return dynamic_cast<SimSet*>(object) != nullptr;
}

bool SimGroupIterator::descends(SimObject* object) const
{
   return dynamic_cast<SimGroup*>(object) != nullptr;
}

void SimSetIterator::advance()
{
   if (mStack.empty())
      return;
   SimObject* current = operator*();
   // The cast relies on descends() accepting nothing but sets. An empty nested set is stepped over
   // like any other object.
   if (descends(current) && static_cast<SimSet*>(current)->size())
   {
      mStack.push_back({ static_cast<SimSet*>(current), 0 });
      return;
   }
   // A parent's position stays on the nested set while the walk is inside it. With A, T, B at the
   // top and X in T, finishing X pops T's entry and moves the parent from 1 to 2, which is B.
   mStack.last().position++;
   while (mStack.last().position >= mStack.last().set->size())
   {
      mStack.pop_back();
      if (mStack.empty())
         return;
      mStack.last().position++;
   }
}

//------------------------------------------------------------------------------
// Script methods

namespace
{
   /// The reordering methods: child moves before target, to the front, or (without either) to the end.
   /// An object that is not found changes nothing; SimSet::reOrder refuses one that is not a member.
   void reorderFromScript(SimSet* set, const char* childName, const char* targetName, bool toFront = false)
   {
      SimObject* child = Sim::findObject(childName);
      if (!child)
         return;
      SimObject* target = nullptr;
      if (targetName)
      {
         // A target that was named but not found must stop here, because passing null on would
         // move the child to the end.
         target = Sim::findObject(targetName);
         if (!target)
            return;
      }
      else if (toFront)
      {
         // The lock covers both the size test and the read of the first member, so the set cannot
         // be emptied between them.
         set->lock();
         target = set->size() ? set->first() : nullptr;
         set->unlock();
         if (!target)
            return;
      }
      set->reOrder(child, target);
   }
}

ConsoleMethod(SimSet, listObjects, void, 2, 2, "set.listObjects();")
{
   object->lock();
   for (SimObject* member : *object)
   {
      const char* isSet = dynamic_cast<SimSet*>(member) ? "(g)" : "";
      if (StringTableEntry name = member->getName())
         Con::printf("   %d,\"%s\": %s %s", S32(member->getId()), name, member->getClassName(), isSet);
      else
         Con::printf("   %d: %s %s", S32(member->getId()), member->getClassName(), isSet);
   }
   object->unlock();
}

ConsoleMethod(SimSet, add, void, 3, 0, "set.add(obj1,...)")
{
   for (S32 i = 2; i < argc; i++)
   {
      if (SimObject* member = Sim::findObject(argv[i]))
         object->addObject(member);
      else
         Con::printf("Set::add: Object \"%s\" doesn't exist", argv[i]);
   }
}

ConsoleMethod(SimSet, remove, void, 3, 0, "set.remove(obj1,...)")
{
   for (S32 i = 2; i < argc; i++)
   {
      SimObject* member = Sim::findObject(argv[i]);
      // Membership is tested first because removeObject gives no sign that the object was absent.
      // A bad name is reported and the remaining arguments are still handled.
      if (member && object->isMember(member))
         object->removeObject(member);
      else
         Con::printf("Set::remove: Object \"%s\" does not exist in set", argv[i]);
   }
}

ConsoleMethod(SimSet, clear, void, 2, 2, "set.clear()")
{
   object->lock();
   // Taking the first member each time moves no other pointers. On a group the override runs, so
   // members are released from it, not deleted.
   while (object->size())
      object->removeObject(object->first());
   object->unlock();
}

ConsoleMethod(SimSet, reorderChild, void, 4, 4,
              " (child1, child2) uses simset reorder to push child 1 before child 2 - both must already be child "
              "controls of this control")
{
   reorderFromScript(object, argv[2], argv[3]);
}

ConsoleMethod(SimSet, getCount, S32, 2, 2, "set.getCount()")
{
   return S32(object->size());
}

ConsoleMethod(SimSet, getObject, S32, 3, 3, "set.getObject(objIndex)")
{
   S32 index = Str::toInt(argv[2]);
   object->lock();
   // The sign is tested before the cast, since -1 as unsigned would be a very large index. Out of
   // range, the script gets -1 and a message.
   bool inRange = index >= 0 && U32(index) < object->size();
   S32 id = inRange ? S32(object->at(U32(index))->getId()) : -1;
   object->unlock();
   if (!inRange)
      Con::printf("Set::getObject index out of range.");
   return id;
}

ConsoleMethod(SimSet, isMember, bool, 3, 3, "set.isMember(object)")
{
   SimObject* member = Sim::findObject(argv[2]);
   if (!member)
   {
      Con::printf("SimSet::isMember: %s is not an object.", argv[2]);
      return false;
   }
   return object->isMember(member);
}

ConsoleMethod(SimSet, bringToFront, void, 3, 3, "set.bringToFront(object)")
{
   reorderFromScript(object, argv[2], nullptr, true);
}

ConsoleMethod(SimSet, pushToBack, void, 3, 3, "set.pushToBack(object)")
{
   reorderFromScript(object, argv[2], nullptr);
}

ConsoleMethod(SimSet, reorder, void, 4, 4, "set.reorder(obj1, obj2)")
{
   reorderFromScript(object, argv[2], argv[3]);
}

ConsoleMethod(SimGroup, findObjectByInternalName, S32, 3, 4, "string InternalName")
{
   // The name is interned because the search compares pointers. The script gets 0 when nothing
   // matches.
   StringTableEntry name = gStringTable->insert(argv[2]);
   bool searchChildren = argc == 4 && Str::toBool(argv[3]);
   SimObject* found = object->findObjectByInternalName(name, searchChildren);
   return found ? S32(found->getId()) : 0;
}
