// Sets of objects: SimSet refers to its members, SimGroup owns them; depth-first iterators over both.
#pragma once

#include "console/objects/simBase.h"
#include "console/objects/simDictionary.h"
#include "platform/platformMutex.h"

/// An ordered list of distinct object pointers. Removal moves the shorter side of the list (the
/// front moves up into a gap before the first member), and a member is searched for from both ends,
/// so taking out the oldest or the newest member of a large set costs the same as any small one.
class SimObjectList
{
public:
   typedef SimObject** iterator;
   typedef SimObject* const* const_iterator;

   U32 size() const { return mItems.size() - mHead; }
   bool empty() const { return mItems.size() == mHead; }
   SimObject** address() { return mItems.address() + mHead; }
   SimObject* const* address() const { return mItems.address() + mHead; }
   SimObject*& operator[](U32 index) { AssertFatal(index < size(), "SimObjectList: index out of range"); return mItems[mHead + index]; }
   SimObject* operator[](U32 index) const { AssertFatal(index < size(), "SimObjectList: index out of range"); return mItems[mHead + index]; }
   SimObject* first() const { AssertFatal(!empty(), "SimObjectList::first: empty"); return mItems[mHead]; }
   SimObject* last() const { return mItems.last(); }
   iterator begin() { return address(); }
   iterator end() { return mItems.address() + mItems.size(); }
   const_iterator begin() const { return address(); }
   const_iterator end() const { return mItems.address() + mItems.size(); }

   void push_back(SimObject* object);
   void pop_back();
   void insert(U32 index, SimObject* object) { mItems.insert(mHead + index, object); }
   /// Removes the member at index, keeping the order of the rest.
   void erase(U32 index);
   /// The member's index, or -1.
   S32 find(SimObject* object) const;
   bool contains(SimObject* object) const { return find(object) >= 0; }

   /// Appends unless present.
   void pushBack(SimObject* object);
   /// Appends, removing an earlier occurrence first.
   void pushBackMoving(SimObject* object);
   /// Removes the object if present, keeping the order of the rest.
   void removeObject(SimObject* object);
   void sortById();

private:
   Vector<SimObject*> mItems;
   /// Slots before the first member, left by removals near the front.
   U32 mHead = 0;
};

/// An ordered set of objects it does not own; a deleted member leaves the set by itself.
class SimSet : public SimObject
{
   typedef SimObject Parent;

public:
   SimSet();
   ~SimSet() override;

   DECLARE_CONOBJECT(SimSet);

   void onRemove() override;
   void onWatchedObjectDeleted(SimObject* object) override;
   SimObject* findObject(const char* path) override;
   void write(Stream& stream, U32 tabStop, U32 flags = 0) override;

   /// Moves object just before target, or to the end without target. False when object (or the
   /// target) is not a member.
   virtual bool reOrder(SimObject* object, SimObject* target = nullptr);
   virtual void addObject(SimObject* object);
   virtual void removeObject(SimObject* object);
   /// Appends, moving the object to the end when it is already a member.
   virtual void pushObject(SimObject* object);
   /// Removes the last member.
   virtual void popObject();

   U32 size() const { return mObjectList.size(); }
   bool empty() const { return mObjectList.empty(); }
   SimObject* at(U32 index) const { return mObjectList[index]; }
   SimObject* first() const { return mObjectList.first(); }
   SimObject* last() const { return mObjectList.last(); }
   SimObjectList::iterator begin() { return mObjectList.begin(); }
   SimObjectList::iterator end() { return mObjectList.end(); }
   bool isMember(SimObject* object);

   /// The set's own recursive lock; member walks outside the set take it.
   void lock() { Mutex::lockMutex(mMutex); }
   void unlock() { Mutex::unlockMutex(mMutex); }

protected:
   /// Refuses (with a console error) the set itself and objects on their way out, or any object
   /// while the set is on its way out.
   bool canAdd(SimObject* object, const char* operation);

   SimObjectList mObjectList;
   void* mMutex;
};

/// A set that owns its members: an object is in at most one group, and deleting the group
/// deletes its members.
class SimGroup : public SimSet
{
   typedef SimSet Parent;

public:
   SimGroup();
   ~SimGroup() override;

   DECLARE_CONOBJECT(SimGroup);

   bool takeNewArguments(S32 argc, const char** argv) override { return true; }
   void onRemove() override;
   SimObject* findObject(const char* path) override;
   void addObject(SimObject* object) override;
   void removeObject(SimObject* object) override;

   void addObject(SimObject* object, SimObjectId id);
   void addObject(SimObject* object, const char* name);

   /// The first member (depth first, pre-order with searchChildren) with that internal name.
   SimObject* findObjectByInternalName(StringTableEntry internalName, bool searchChildren = false);

   U32 getNameTableBucketCount() const { return mNameDictionary.getBucketCount(); }

private:
   friend class SimObject;
   SimMemberNameDictionary mNameDictionary;
};

/// Walks every object below a set, depth first, a nested set before its members.
class SimSetIterator
{
public:
   explicit SimSetIterator(SimSet* set);
   SimObject* operator*() const;
   SimObject* operator++();

protected:
   struct Entry
   {
      SimSet* set;
      U32 position;
   };
   /// Whether the walk descends into this object.
   virtual bool descends(SimObject* object) const;
   void advance();

   Vector<Entry> mStack;
};

/// The same walk, descending only into groups.
class SimGroupIterator : public SimSetIterator
{
public:
   explicit SimGroupIterator(SimGroup* group) : SimSetIterator(group) {}

protected:
   bool descends(SimObject* object) const override;
};
