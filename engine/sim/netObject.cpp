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
      mGhostInfos.back()->owner->detachObject(mGhostInfos.back());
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
   for (GhostInfo* info : mGhostInfos)
   {
      if (info->pendingMask == bits)
      {
         info->pendingMask = 0;
         info->owner->ghostPushToZero(info);
      }
      else
         info->pendingMask &= ~bits;
   }
}

void NetObject::propagateDirtyMasks()
{
   while (NetObject* object = gDirtyList)
   {
      gDirtyList = object->mDirtyNext;
      if (gDirtyList)
         gDirtyList->mDirtyPrev = nullptr;
      object->mDirtyNext = object->mDirtyPrev = nullptr;
      const U32 bits = object->mPendingBits;
      object->mPendingBits = 0;
      if (object->isDeleted() || !bits)
         continue;
      for (GhostInfo* info : object->mGhostInfos)
      {
         if (!info->pendingMask)
         {
            info->pendingMask = bits;
            info->owner->ghostPushNonZero(info);
         }
         else
            info->pendingMask |= bits;
      }
   }
}

void NetObject::setScopeAlways()
{
   if (!(mNetFlags & Ghostable) || (mNetFlags & IsGhost))
      return;
   mNetFlags |= ScopeAlways;
   Sim::getGhostAlwaysSet()->addObject(this);
   if (SimGroup* clients = Sim::getClientGroup())
      for (SimObject* member : *clients)
         if (NetConnection* conn = dynamic_cast<NetConnection*>(member); conn && conn->isGhostingActive())
            conn->objectInScope(this);
}

void NetObject::clearScopeAlways()
{
   if (mNetFlags & IsGhost)
      return;
   mNetFlags &= ~U32(ScopeAlways);
   Sim::getGhostAlwaysSet()->removeObject(this);
   while (!mGhostInfos.empty())
      mGhostInfos.back()->owner->detachObject(mGhostInfos.back());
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
