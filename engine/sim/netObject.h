// Net objects: the server objects replicated to clients as ghosts, with their dirty masks and scoping.
#pragma once

#include <vector>

#include "console/objects/simBase.h"

class BitStream;
class NetConnection;
class NetObject;
struct GhostInfo;

/// One of an object's ghost records, with the connection that keeps it.
struct GhostLink
{
   GhostInfo* info;
   NetConnection* owner;
};

/// The camera that scoping and ghost priorities are computed for.
struct CameraScopeQuery
{
   NetObject* camera = nullptr;
   F32 pos[3] = { 0, 0, 0 };
   F32 orientation[3] = { 0, 1, 0 };
   F32 fov = 0.785398f; ///< half field of view, radians
   F32 sinFov = 0.7071f;
   F32 cosFov = 0.7071f;
   F32 visibleDistance = 1.0f;
};

/// A server object that clients see as ghosts. Changed state is marked in the dirty mask; before
/// each send step the marks reach every connection's record of the object, and the connection
/// sends what its client still lacks.
class NetObject : public SimObject
{
   typedef SimObject Parent;
   friend class NetConnection;

public:
   enum NetFlags
   {
      IsGhost = BIT(1),
      ScopeAlways = BIT(6),
      ScopeLocal = BIT(7),
      Ghostable = BIT(8),
   };

   NetObject();
   ~NetObject() override;

   DECLARE_CONOBJECT(NetObject);

   bool onAdd() override;
   void onRemove() override;

   virtual F32 computeGhostPriority(CameraScopeQuery* query, U32 updateMask, U32 updateSkips);
   /// Writes the state of the mask's bits; returns the bits left unsent.
   virtual U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) { return 0; }
   /// Reads what packUpdate wrote; bad input sets the connection's error.
   virtual void unpackUpdate(NetConnection* conn, BitStream* stream) {}
   /// Puts in scope on the connection what its client should see.
   virtual void onScopeQuery(NetConnection* conn, CameraScopeQuery* query);

   void markDirty(U32 bits);
   void clearMaskBits(U32 bits);
   /// Hands every dirty object's bits to its ghost records; called before every send step.
   static void propagateDirtyMasks();

   void setScopeAlways();
   void clearScopeAlways();

   bool isGhost() const { return (mNetFlags & IsGhost) != 0; }
   bool isScopeLocal() const { return (mNetFlags & ScopeLocal) != 0; }
   bool isScopeable() const { return (mNetFlags & Ghostable) && !(mNetFlags & ScopeAlways); }
   bool isGhostAlways() const { return (mNetFlags & ScopeAlways) != 0; }
   bool isGhostable() const { return (mNetFlags & Ghostable) != 0; }
   S32 getGhostIndex() const { return mGhostIndex; }
   NetObject* getServerObject() const { return mServerTwin.get(); }
   U32 getNetFlags() const { return mNetFlags; }
   void setNetFlags(U32 flags) { mNetFlags = flags; }

protected:
   U32 mPendingBits = 0;            ///< changed since handed to the ghost records
   NetObject* mDirtyPrev = nullptr; ///< the process-wide list of objects with pending bits
   NetObject* mDirtyNext = nullptr;
   U32 mDirtyOrder = 0;                 ///< place in the dirty list while changes are handed out
   SimObjectPtr<NetObject> mServerTwin; ///< on a ghost of a local connection: the server object
   U32 mNetFlags = 0;
   S32 mGhostIndex = -1; ///< on a ghost: its index on the connection
   /// One record per connection that ghosts this object. An array, not a list through the records:
   /// handing out the dirty bits then loads every connection's record at once instead of one after
   /// another, which with many clients made the walk wait on memory at every record.
   std::vector<GhostLink> mGhostInfos;
};
