// Paths for moving objects: the server's compact copy of every mission path, sent to clients as events and kept in demos.
#pragma once

#include "console/core/consoleObject.h"
#include "core/tVector.h"
#include "math/point.h"
#include "math/quaternionF.h"
#include "sim/netEvent.h"

class BitStream;
class NetConnection;
class Stream;

/// The knots of all paths of one side (client or server), by path id.
class PathManager
{
public:
   /// One path: per knot its position, rotation, milliseconds to the next knot (the last leads
   /// back to the first) and smoothing type.
   struct PathEntry
   {
      U32 totalTime = 0; ///< the sum of msToNext
      Vector<Point3F> positions;
      Vector<QuaternionF> rotations; ///< empty for a path read from a demo
      Vector<U32> smoothingType;     ///< empty for a path read from a demo
      Vector<U32> msToNext;
   };

   enum SmoothingType : U32
   {
      Linear = 0,
      Spline = 1,
      Eased = 2,
   };

   /// Knots a path may have on the wire and in a demo: far more than a mission places, few enough
   /// that a peer cannot make the client allocate without bound.
   enum
   {
      MaxKnots = 4096
   };

   explicit PathManager(bool isServer);
   ~PathManager();

   /// Creates the client and the server manager; `destroy` deletes both.
   static void init();
   static void destroy();

   U32 allocatePathId();
   /// Replaces the knots of path `id` and sends them to every connection that has the paths.
   void updatePath(S32 id, const Vector<Point3F>& positions, const Vector<QuaternionF>& rotations,
                   const Vector<U32>& msToNext, const Vector<U32>& smoothingTypes);
   /// Every path to one connection, the first event clearing the client's paths.
   void transmitPaths(NetConnection* connection);
   void clearPaths();

   bool isValidPath(S32 id) const { return id >= 0 && U32(id) < mPaths.size(); }
   U32 getPathCount() const { return mPaths.size(); }
   const PathEntry& getPath(S32 id) const;

   void getPathPosition(S32 id, F64 msTime, Point3F& position, QuaternionF& rotation) const;
   U32 getPathTotalTime(S32 id) const;
   U32 getPathNumWaypoints(S32 id) const;
   U32 getWaypointTime(S32 id, U32 waypoint) const;
   U32 getPathTimeBits(S32 id) const;
   U32 getPathWaypointBits(S32 id) const;

   /// The demo form: knot positions and times only.
   bool dumpState(Stream* stream) const;
   /// Reads what dumpState wrote; false (and no paths) when the stream is short or bad.
   bool readState(Stream* stream);

   /// Called by the path event on the client: appends or replaces path `id`; false when `id` is
   /// past the end.
   bool setPath(U32 id, PathEntry* entry);

   bool isServer() const { return mIsServer; }

private:
   Vector<PathEntry*> mPaths;
   bool mIsServer;
};

extern PathManager* gClientPathManager;
extern PathManager* gServerPathManager;

/// One path from the server to a client.
class PathManagerEvent : public NetEvent
{
   typedef NetEvent Parent;

public:
   PathManagerEvent() = default;
   ~PathManagerEvent() override;
   DECLARE_CONOBJECT(PathManagerEvent);

   void pack(NetConnection* conn, BitStream* stream) override;
   void unpack(NetConnection* conn, BitStream* stream) override;
   void process(NetConnection* conn) override;

   U32 modifiedPath = 0;
   bool clearPaths = false;
   PathManager::PathEntry* path = nullptr; ///< owned
};
