// Net objects: dirty masks handed to ghost records, scope-always objects, script scoping methods.
#include "sim/netObject.h"

#include "console/objects/simSet.h"
#include "platform/conOutput.h"
#include "sim/netConnection.h"

IMPLEMENT_CONOBJECT(NetObject);

namespace
{
   NetObject* gDirtyList = nullptr;
}

NetObject::NetObject() = default;

NetObject::~NetObject()
{
   if (mPendingBits)
   {
      if (mDirtyPrev)
         mDirtyPrev->mDirtyNext = mDirtyNext;
      else
         gDirtyList = mDirtyNext;
      if (mDirtyNext)
         mDirtyNext->mDirtyPrev = mDirtyPrev;
   }
   AssertFatal(mGhostInfos.empty(), "net object destroyed while still ghosted");
}

bool NetObject::onAdd()
{
   if (mNetFlags & ScopeAlways)
      setScopeAlways();
   return Parent::onAdd();
}

void NetObject::onRemove()
{
   while (!mGhostInfos.empty())
      mGhostInfos.back().owner->detachObject(mGhostInfos.back().info);
   Parent::onRemove();
}

F32 NetObject::computeGhostPriority(CameraScopeQuery*, U32, U32 updateSkips)
{
   return F32(updateSkips) * 0.1f;
}

void NetObject::onScopeQuery(NetConnection* conn, CameraScopeQuery*)
{
   for (SimGroupIterator it(Sim::getRootGroup()); *it; ++it)
   {
      NetObject* object = dynamic_cast<NetObject*>(*it);
      if (object && object->isScopeable())
         conn->objectInScope(object);
   }
}

void NetObject::markDirty(U32 bits)
{
   if (!bits)
      return;
   if (!mPendingBits)
   {
      mDirtyPrev = nullptr;
      mDirtyNext = gDirtyList;
      if (gDirtyList)
         gDirtyList->mDirtyPrev = this;
      gDirtyList = this;
   }
   mPendingBits |= bits;
}

void NetObject::clearMaskBits(U32 bits)
{
   if (isDeleted())
      return;
   if (mPendingBits)
   {
      mPendingBits &= ~bits;
      if (!mPendingBits)
      {
         if (mDirtyPrev)
            mDirtyPrev->mDirtyNext = mDirtyNext;
         else
            gDirtyList = mDirtyNext;
         if (mDirtyNext)
            mDirtyNext->mDirtyPrev = mDirtyPrev;
         mDirtyPrev = mDirtyNext = nullptr;
      }
   }
   for (const GhostLink& link : mGhostInfos)
   {
      if (link.info->pendingMask == bits)
      {
         link.info->pendingMask = 0;
         link.owner->ghostPushToZero(link.info);
      }
      else
         link.info->pendingMask &= ~bits;
   }
}

void NetObject::propagateDirtyMasks()
{
   if (!gDirtyList)
      return;
   U32 order = 0;
   size_t links = 0;
   for (NetObject* object = gDirtyList; object; object = object->mDirtyNext)
   {
      if (object->isDeleted())
         object->mPendingBits = 0;
      object->mDirtyOrder = order++;
      links += object->mGhostInfos.size();
   }
   size_t records = 0;
   for (NetConnection* conn : NetConnection::smGhostSenders)
      records += conn->mUsedCount;

   // Object by object, each change visits one record on every connection, scattered over them all;
   // once the changes reach a good share of the records, walking each connection's records in
   // memory order lets the processor fetch them ahead. Both leave the same masks and update ranges,
   // and both are done here: every record has its bits before anything else reads or moves it.
   if (links * 4 >= records)
      for (NetConnection* conn : NetConnection::smGhostSenders)
         conn->takeDirtyMasks();
   else
      for (NetObject* object = gDirtyList; object; object = object->mDirtyNext)
      {
         const U32 bits = object->mPendingBits;
         if (!bits)
            continue;
         for (const GhostLink& link : object->mGhostInfos)
         {
            if (!link.info->pendingMask)
            {
               link.info->pendingMask = bits;
               link.owner->ghostPushNonZero(link.info);
            }
            else
               link.info->pendingMask |= bits;
         }
      }

   while (NetObject* object = gDirtyList)
   {
      gDirtyList = object->mDirtyNext;
      object->mDirtyNext = object->mDirtyPrev = nullptr;
      object->mPendingBits = 0;
   }
}

void NetObject::setScopeAlways()
{
   if (!(mNetFlags & Ghostable) || (mNetFlags & IsGhost))
      return;
   mNetFlags |= ScopeAlways;
   Sim::getGhostAlwaysSet()->addObject(this);
   // Also on a client still loading its ghost-always objects (objectInScope needs scoping only): the
   // scope query never finds scope-always objects, so one made then would never reach that client.
   if (SimGroup* clients = Sim::getClientGroup())
      for (SimObject* member : *clients)
         if (NetConnection* conn = dynamic_cast<NetConnection*>(member))
            conn->objectInScope(this);
}

void NetObject::clearScopeAlways()
{
   if (mNetFlags & IsGhost)
      return;
   mNetFlags &= ~U32(ScopeAlways);
   Sim::getGhostAlwaysSet()->removeObject(this);
   while (!mGhostInfos.empty())
      mGhostInfos.back().owner->detachObject(mGhostInfos.back().info);
}

namespace
{
   /// The connection a script names, or null with the method's error.
   NetConnection* findScriptConnection(const char* name, const char* method)
   {
      NetConnection* conn = dynamic_cast<NetConnection*>(Sim::findObject(name));
      if (!conn)
         Con::errorf("NetObject::%s: Couldn't find connection %s", method, name);
      return conn;
   }
}

ConsoleMethod(NetObject, scopeToClient, void, 3, 3,
              "(NetConnection %client)Cause the NetObject to be forced as scoped on the specified NetConnection.")
{
   if (NetConnection* conn = findScriptConnection(argv[2], "scopeToClient"))
      conn->keepObjectInScope(object);
}

ConsoleMethod(NetObject, clearScopeToClient, void, 3, 3,
              "clearScopeToClient(%client)Undo the effects of a scopeToClient() call.")
{
   if (NetConnection* conn = findScriptConnection(argv[2], "clearScopeToClient"))
      conn->clearScopeToClient(object);
}

ConsoleMethod(NetObject, setScopeAlways, void, 2, 2, "Always scope this object on all connections.")
{
   object->setScopeAlways();
}

ConsoleMethod(NetObject, getGhostID, S32, 2, 2, "")
{
   return object->getGhostIndex();
}
