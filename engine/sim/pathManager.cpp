// The path managers: path entries, their evaluation, the path event and the demo form.
//
// Path event (a bit stream; every value a raw 32-bit little-endian word except the flag):
//   U32   modifiedPath   the path id
//   1 bit clearPaths     empty the client's paths first
//   U32   totalTime      milliseconds, the sum of msToNext
//   U32   n              knot count, at most MaxKnots (0 for a path without markers)
//   n x   F32 x, y, z    position
//         F32 x, y, z, w rotation
//         U32 msToNext
//         U32 smoothingType
//
// Demo form (the client manager's state in the demo start block):
//   U32   path count
//   per path: U32 totalTime, U32 n, then n x (F32 x, y, z, U32 msToNext)
#include "sim/pathManager.h"

#include <cmath>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "core/stream.h"
#include "sim/netConnection.h"

PathManager* gClientPathManager = nullptr;
PathManager* gServerPathManager = nullptr;

namespace
{
   /// Bits of a knot on the wire: seven floats and two words.
   constexpr S32 KnotBits = 9 * 32;

   U32 bitsFor(U32 value)
   {
      U32 bits = 1;
      while (value >>= 1)
         bits++;
      return bits;
   }

   U32 sum(const Vector<U32>& values)
   {
      U32 total = 0;
      for (U32 value : values)
         total += value;
      return total;
   }
}

PathManager::PathManager(bool isServer) : mIsServer(isServer)
{
}

PathManager::~PathManager()
{
   clearPaths();
}

void PathManager::init()
{
   AssertFatal(!gClientPathManager && !gServerPathManager, "PathManager::init - already made");
   gClientPathManager = new PathManager(false);
   gServerPathManager = new PathManager(true);
}

void PathManager::destroy()
{
   delete gClientPathManager;
   delete gServerPathManager;
   gClientPathManager = nullptr;
   gServerPathManager = nullptr;
}

U32 PathManager::allocatePathId()
{
   mPaths.push_back(new PathEntry);
   return mPaths.size() - 1;
}

const PathManager::PathEntry& PathManager::getPath(S32 id) const
{
   AssertFatal(isValidPath(id), "PathManager - no such path");
   return *mPaths[U32(id)];
}

void PathManager::updatePath(S32 id, const Vector<Point3F>& positions, const Vector<QuaternionF>& rotations,
                             const Vector<U32>& msToNext, const Vector<U32>& smoothingTypes)
{
   AssertFatal(isValidPath(id), "PathManager::updatePath - no such path");
   AssertFatal(positions.size() == rotations.size() && positions.size() == msToNext.size() &&
                  positions.size() == smoothingTypes.size(),
               "PathManager::updatePath - one of each per knot");
   PathEntry& entry = *mPaths[U32(id)];
   entry.positions = positions;
   entry.rotations = rotations;
   entry.msToNext = msToNext;
   entry.smoothingType = smoothingTypes;
   entry.totalTime = sum(msToNext);

   SimGroup* clients = Sim::getClientGroup();
   if (!mIsServer || !clients)
      return;
   for (SimObject* object : *clients)
   {
      NetConnection* connection = dynamic_cast<NetConnection*>(object);
      if (!connection || !connection->getMissionPathsSent())
         continue;
      PathManagerEvent* event = new PathManagerEvent;
      event->modifiedPath = U32(id);
      event->path = new PathEntry(entry);
      connection->postNetEvent(event);
   }
}

void PathManager::transmitPaths(NetConnection* connection)
{
   AssertFatal(connection, "PathManager::transmitPaths - no connection");
   for (U32 i = 0; i < mPaths.size(); i++)
   {
      PathManagerEvent* event = new PathManagerEvent;
      event->modifiedPath = i;
      event->clearPaths = i == 0;
      event->path = new PathEntry(*mPaths[i]);
      connection->postNetEvent(event);
   }
}

void PathManager::clearPaths()
{
   for (PathEntry* entry : mPaths)
      delete entry;
   mPaths.clear();
}

bool PathManager::setPath(U32 id, PathEntry* entry)
{
   if (id > mPaths.size())
      return false;
   if (id == mPaths.size())
      mPaths.push_back(entry);
   else
   {
      delete mPaths[id];
      mPaths[id] = entry;
   }
   return true;
}

//--- evaluation ------------------------------------------------------------------------------------

void PathManager::getPathPosition(S32 id, F64 msTime, Point3F& position, QuaternionF& rotation) const
{
   const PathEntry& entry = getPath(id);
   const U32 n = entry.positions.size();
   AssertFatal(n > 0, "PathManager::getPathPosition - a path without knots");

   F64 t = msTime < F64(entry.totalTime) ? msTime : F64(entry.totalTime);
   U32 i = 0;
   while (i + 1 < n && t > F64(entry.msToNext[i]))
   {
      t -= F64(entry.msToNext[i]);
      i++;
   }
   // A segment of no length sits at its end knot.
   const F64 f = entry.msToNext[i] ? t / F64(entry.msToNext[i]) : 1.0;
   const U32 j = (i + 1) % n;
   // A path from a demo has no smoothing types: it is linear.
   const U32 type = i < entry.smoothingType.size() ? entry.smoothingType[i] : U32(Linear);

   F64 g = f;
   if (type == Eased)
      g = (std::sin(f * M_PI - M_PI / 2.0) + 1.0) / 2.0;
   if (type == Spline)
   {
      const U32 h = i == 0 ? n - 1 : i - 1;
      const U32 k = j + 1 == n ? 0 : j + 1;
      const Point3F& ph = entry.positions[h];
      const Point3F& pi = entry.positions[i];
      const Point3F& pj = entry.positions[j];
      const Point3F& pk = entry.positions[k];
      auto spline = [f](F64 a, F64 b, F64 c, F64 d)
      { return ((((3 * b - 3 * c + d - a) * f + (2 * a - 5 * b + 4 * c - d)) * f + (c - a)) * f + 2 * b) / 2; };
      position.set(F32(spline(ph.x, pi.x, pj.x, pk.x)), F32(spline(ph.y, pi.y, pj.y, pk.y)),
                   F32(spline(ph.z, pi.z, pj.z, pk.z)));
   }
   else
   {
      const Point3F& a = entry.positions[i];
      const Point3F& b = entry.positions[j];
      position.set(F32(a.x * (1 - g) + b.x * g), F32(a.y * (1 - g) + b.y * g), F32(a.z * (1 - g) + b.z * g));
   }

   if (entry.rotations.size() == n)
      rotation.slerp(entry.rotations[i], entry.rotations[j], F32(g));
   else
      rotation.identity();
}

U32 PathManager::getPathTotalTime(S32 id) const
{
   return getPath(id).totalTime;
}

U32 PathManager::getPathNumWaypoints(S32 id) const
{
   return getPath(id).positions.size();
}

U32 PathManager::getWaypointTime(S32 id, U32 waypoint) const
{
   const PathEntry& entry = getPath(id);
   AssertFatal(waypoint <= entry.msToNext.size(), "PathManager::getWaypointTime - no such knot");
   U32 time = 0;
   for (U32 i = 0; i < waypoint; i++)
      time += entry.msToNext[i];
   return time;
}

U32 PathManager::getPathTimeBits(S32 id) const
{
   return bitsFor(getPathTotalTime(id));
}

U32 PathManager::getPathWaypointBits(S32 id) const
{
   return bitsFor(getPathNumWaypoints(id));
}

//--- demo form -------------------------------------------------------------------------------------

bool PathManager::dumpState(Stream* stream) const
{
   stream->write(U32(mPaths.size()));
   for (const PathEntry* entry : mPaths)
   {
      stream->write(entry->totalTime);
      stream->write(U32(entry->positions.size()));
      for (U32 i = 0; i < entry->positions.size(); i++)
      {
         stream->write(entry->positions[i].x);
         stream->write(entry->positions[i].y);
         stream->write(entry->positions[i].z);
         stream->write(entry->msToNext[i]);
      }
   }
   return stream->getStatus() == Stream::StreamOk;
}

bool PathManager::readState(Stream* stream)
{
   clearPaths();
   U32 count = 0;
   // Each path takes at least its time and knot count: more than the rest of the stream holds is
   // no path count.
   if (!stream->read(&count) || U64(count) * 8 > U64(stream->getStreamSize() - stream->getPosition()))
   {
      Con::errorf("PathManager::readState - bad path count");
      return false;
   }
   for (U32 p = 0; p < count; p++)
   {
      PathEntry* entry = new PathEntry;
      mPaths.push_back(entry);
      U32 knots = 0;
      stream->read(&entry->totalTime);
      // A path whose markers were all deleted has no knots, and is kept so.
      if (!stream->read(&knots) || knots > MaxKnots)
      {
         Con::errorf("PathManager::readState - bad knot count");
         clearPaths();
         return false;
      }
      entry->positions.setSize(knots);
      entry->msToNext.setSize(knots);
      for (U32 i = 0; i < knots; i++)
      {
         stream->read(&entry->positions[i].x);
         stream->read(&entry->positions[i].y);
         stream->read(&entry->positions[i].z);
         stream->read(&entry->msToNext[i]);
      }
      if (stream->getStatus() != Stream::StreamOk)
         break;
      // The time is the knots' own: a stream's word could disagree with them.
      entry->totalTime = sum(entry->msToNext);
   }
   if (stream->getStatus() != Stream::StreamOk)
   {
      Con::errorf("PathManager::readState - the stream ended early");
      clearPaths();
      return false;
   }
   return true;
}

//--- the event -------------------------------------------------------------------------------------

IMPLEMENT_CO_SERVEREVENT_V1(PathManagerEvent);

PathManagerEvent::~PathManagerEvent()
{
   delete path;
}

void PathManagerEvent::pack(NetConnection*, BitStream* stream)
{
   AssertFatal(path, "PathManagerEvent::pack - no path");
   stream->write(modifiedPath);
   stream->writeFlag(clearPaths);
   stream->write(path->totalTime);
   stream->write(U32(path->positions.size()));
   for (U32 i = 0; i < path->positions.size(); i++)
   {
      const Point3F& p = path->positions[i];
      const QuaternionF& q = path->rotations[i];
      stream->write(p.x);
      stream->write(p.y);
      stream->write(p.z);
      stream->write(q.x);
      stream->write(q.y);
      stream->write(q.z);
      stream->write(q.w);
      stream->write(path->msToNext[i]);
      stream->write(path->smoothingType[i]);
   }
}

void PathManagerEvent::unpack(NetConnection* conn, BitStream* stream)
{
   if (!conn->isConnectionToServer())
   {
      NetConnection::setLastError("Invalid packet: a path from a client.");
      return;
   }
   U32 knots = 0;
   delete path;
   path = new PathManager::PathEntry;
   stream->read(&modifiedPath);
   clearPaths = stream->readFlag();
   stream->read(&path->totalTime);
   stream->read(&knots);
   const S32 bitsLeft = stream->getReadByteSize() * 8 + S32(stream->getPosition() * 8) - stream->getCurPos();
   // A path's index is checked where it is stored: one past those known at most.
   if (!stream->isValid() || knots > PathManager::MaxKnots || S64(knots) * KnotBits > bitsLeft)
   {
      NetConnection::setLastError("Invalid packet: bad path.");
      return;
   }
   path->positions.setSize(knots);
   path->rotations.setSize(knots);
   path->msToNext.setSize(knots);
   path->smoothingType.setSize(knots);
   for (U32 i = 0; i < knots; i++)
   {
      Point3F& p = path->positions[i];
      QuaternionF& q = path->rotations[i];
      stream->read(&p.x);
      stream->read(&p.y);
      stream->read(&p.z);
      stream->read(&q.x);
      stream->read(&q.y);
      stream->read(&q.z);
      stream->read(&q.w);
      stream->read(&path->msToNext[i]);
      stream->read(&path->smoothingType[i]);
      if (path->smoothingType[i] > PathManager::Eased)
      {
         NetConnection::setLastError("Invalid packet: bad path smoothing.");
         return;
      }
   }
   if (!stream->isValid())
      NetConnection::setLastError("Invalid packet: bad path.");
   // The time is the knots' own: a peer's word could disagree with them.
   path->totalTime = sum(path->msToNext);
}

void PathManagerEvent::process(NetConnection* conn)
{
   if (!gClientPathManager || !path)
      return;
   if (clearPaths)
      gClientPathManager->clearPaths();
   if (modifiedPath > gClientPathManager->getPathCount())
   {
      NetConnection::setLastError("Invalid packet: path %u past the %u known.", modifiedPath,
                                  gClientPathManager->getPathCount());
      return;
   }
   gClientPathManager->setPath(modifiedPath, path);
   path = nullptr;
}

ConsoleFunction(clearServerPaths, void, 1, 1, "")
{
   if (gServerPathManager)
      gServerPathManager->clearPaths();
}
