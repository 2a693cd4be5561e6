// Paths: evaluation against analytic values, the path event between two connected ends, hostile
// events, the demo form, and paths built from markers.
#include <cstdio>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "console/script/codeBlock.h"
#include "core/bitStream.h"
#include "platform/platformString.h"
#include "sim/netTestSupport.h"
#include "sim/pathManager.h"
#include "sim/simPath.h"

namespace
{
   /// A path of knots on the x axis (and one off it) with the given times and one smoothing.
   S32 makePath(PathManager& manager, const std::vector<Point3F>& points, const std::vector<U32>& times, U32 smoothing)
   {
      // The id must exist before updatePath can fill the path it names. Ids count up from 0 within
      // one manager, which is why the tests can ask for path 0 or 2 by number.
      const S32 id = S32(manager.allocatePathId());
      Vector<Point3F> positions;
      Vector<QuaternionF> rotations;
      Vector<U32> msToNext;
      Vector<U32> types;
      // times needs at least as many entries as points, since times[i] is read without a check.
      // Entry i is the time from knot i to the next, and the last entry is the way back to knot 0.
      for (size_t i = 0; i < points.size(); i++)
      {
         positions.push_back(points[i]);
         // Each knot gets the identity rotation, so these paths differ in position, time and
         // smoothing only.
         rotations.push_back(QuaternionF(0.0f, 0.0f, 0.0f, 1.0f));
         msToNext.push_back(times[i]);
         types.push_back(smoothing);
      }
      manager.updatePath(id, positions, rotations, msToNext, types);
      return id;
   }

   // The sides are 10 units long, so at 1000 ms a side a linear path covers one unit in 100 ms.
   const std::vector<Point3F> gSquare = { Point3F(0, 0, 0), Point3F(10, 0, 0), Point3F(10, 10, 0), Point3F(0, 10, 0) };

   class PathFixture : public LocalPairTest
   {
   protected:
      void SetUp() override
      {
         // The base comes first because the tests need its client and server ends; TearDown undoes
         // the three steps in the opposite order.
         LocalPairTest::SetUp();
         CodeBlock::installScriptEngine();
         // The fixture's tests use gServerPathManager and gClientPathManager, which are ready only
         // after this call. The plain tests build managers of their own instead.
         PathManager::init();
      }
      void TearDown() override
      {
         PathManager::destroy();
         CodeBlock::removeScriptEngine();
         LocalPairTest::TearDown();
      }
   };
}

TEST(PathManager, PositionsMatchTheirCurves)
{
   PathManager manager(true);
   const S32 linear = makePath(manager, gSquare, { 1000, 1000, 1000, 1000 }, PathManager::Linear);
   const S32 eased = makePath(manager, gSquare, { 1000, 1000, 1000, 1000 }, PathManager::Eased);
   const S32 spline = makePath(manager, gSquare, { 1000, 1000, 1000, 1000 }, PathManager::Spline);
   // The times add up to 3000: segment 0 covers 0 to 1000, segment 1 nothing, and segment 2 runs
   // from 1000 to 2000. Time 1500 is therefore halfway from (10, 10) to (0, 10).
   const S32 zero = makePath(manager, gSquare, { 1000, 0, 1000, 1000 }, PathManager::Linear);
   // The only knot is its own neighbour on both sides and the total time is 0, so the evaluation
   // has to give the knot without dividing by a time.
   const S32 single = makePath(manager, { gSquare[3] }, { 0 }, PathManager::Spline);

   // Catmull-Rom through h, i, j, k at f, one coordinate.
   auto cr = [](F64 h, F64 i, F64 j, F64 k, F64 f)
   { return 0.5 * (2 * i + (j - h) * f + (2 * h - 5 * i + 4 * j - k) * f * f + (3 * i - 3 * j + k - h) * f * f * f); };
   // Half a cosine wave: 0, 0.5 and 1 stay as they are, but 0.25 becomes about 0.146, so the eased
   // path is at x 1.46 where the linear one is at 2.5.
   auto ease = [](F64 f) { return (1 - std::cos(f * M_PI)) / 2; };
   struct Case
   {
      S32 path;
      // Milliseconds from the start of the path, not from the start of a segment.
      F64 time;
      Point3F expected;
   } cases[] = {
      { linear, 0, Point3F(0, 0, 0) },
      { linear, 250, Point3F(2.5f, 0, 0) },
      { linear, 1000, Point3F(10, 0, 0) }, // the end of segment 0 is knot 1
      { linear, 1500, Point3F(10, 5, 0) },
      { linear, 3500, Point3F(0, 5, 0) },  // the last knot leads back to the first
      { linear, 99999, Point3F(0, 0, 0) }, // clamped to the total time
      { eased, 250, Point3F(F32(10 * ease(0.25)), 0, 0) },
      { eased, 500, Point3F(5, 0, 0) },
      { eased, 2900, Point3F(F32(10 - 10 * ease(0.9)), 10, 0) },
      { spline, 0, Point3F(0, 0, 0) },
      { spline, 1000, Point3F(10, 0, 0) },
      { spline, 400, Point3F(F32(cr(0, 0, 10, 10, 0.4)), F32(cr(10, 0, 0, 10, 0.4)), 0) },
      { spline, 3300, Point3F(F32(cr(10, 0, 0, 10, 0.3)), F32(cr(10, 10, 0, 0, 0.3)), 0) },
      { zero, 1000, Point3F(10, 0, 0) }, // a segment of no time sits at its end knot
      { zero, 1500, Point3F(5, 10, 0) }, // past it: segment 1 takes no time
      { single, 0, Point3F(0, 10, 0) },
   };
   // For the spline at 400 the fraction is 0.4 of segment 0, whose outer neighbours are knots 3
   // and 2. That gives x 3.76 and y -1.2: the curve swings outside the square, which a linear
   // evaluation could not do. At 3300 the neighbours of segment 3 are knots 2 and 1, so the
   // indices wrap at both ends.
   for (const Case& c : cases)
   {
      Point3F p;
      QuaternionF q;
      // q is filled too but not checked, as the knots share one rotation.
      manager.getPathPosition(c.path, c.time, p, q);
      EXPECT_NEAR(p.x, c.expected.x, 1e-4) << "path " << c.path << " at " << c.time;
      EXPECT_NEAR(p.y, c.expected.y, 1e-4) << "path " << c.path << " at " << c.time;
      EXPECT_NEAR(p.z, c.expected.z, 1e-4) << "path " << c.path << " at " << c.time;
   }
}

TEST(PathManager, TimesAndBits)
{
   PathManager manager(true);
   const S32 id = makePath(manager, { gSquare[0], gSquare[1], gSquare[2] }, { 1000, 1000, 1000 }, 0);
   EXPECT_EQ(manager.getPathTotalTime(id), 3000u);
   // 3000 lies between 2048 and 4095, so it takes 12 bits.
   EXPECT_EQ(manager.getPathTimeBits(id), 12u);
   EXPECT_EQ(manager.getPathNumWaypoints(id), 3u);
   // The count 3 itself must fit, and that takes 2 bits.
   EXPECT_EQ(manager.getPathWaypointBits(id), 2u);
   EXPECT_EQ(manager.getWaypointTime(id, 0), 0u);
   // A knot's time is the sum of the segments before it: 1000 + 1000 for knot 2, and 0 for knot 0.
   EXPECT_EQ(manager.getWaypointTime(id, 2), 2000u);
   const S32 empty = S32(manager.allocatePathId());
   // The path was allocated but not updated, so its total time is 0; even that is given one bit.
   EXPECT_EQ(manager.getPathTimeBits(empty), 1u);
}

TEST(PathManager, DemoStateRoundTrip)
{
   PathManager server(true);
   makePath(server, gSquare, { 100, 200, 300, 400 }, PathManager::Spline);
   makePath(server, { gSquare[2] }, { 50 }, PathManager::Linear);
   // A path without markers: no knots.
   makePath(server, {}, {}, PathManager::Linear);
   U8 buffer[1024];
   BitStream out(buffer, sizeof(buffer));
   ASSERT_TRUE(server.dumpState(&out));
   // 4 + (8 + 4 x 16) + (8 + 16) + 8 bytes.
   EXPECT_EQ(out.getPosition(), 108u);

   PathManager client(false);
   // The reader is given just the bytes written, so a read that asked for more than dumpState
   // wrote would run off the end.
   BitStream in(buffer, S32(out.getPosition()));
   ASSERT_TRUE(client.readState(&in));
   ASSERT_EQ(client.getPathCount(), 3u);
   EXPECT_EQ(client.getPathTotalTime(0), 1000u);
   EXPECT_EQ(client.getPathNumWaypoints(2), 0u);
   EXPECT_EQ(client.getPathTotalTime(2), 0u);
   EXPECT_TRUE(client.getPath(0).rotations.empty());
   // Without smoothing types or rotations the path evaluates linearly.
   Point3F p;
   QuaternionF q;
   // Segment 0 takes 100 ms, which leaves 50 of the 200 ms of segment 1. A quarter of the way from
   // (10, 0) to (10, 10) is y 2.5.
   client.getPathPosition(0, 150, p, q);
   EXPECT_NEAR(p.x, 10, 1e-5);
   EXPECT_NEAR(p.y, 2.5, 1e-5);

   // A cut stream leaves no paths behind.
   CapturedOutput captured;
   // After the count (4 bytes) and the header of path 0 (8 bytes), 48 bytes are left. They hold
   // three of its four knots, so the read fails inside the first path.
   BitStream cut(buffer, 60);
   EXPECT_FALSE(client.readState(&cut));
   // The client held three paths before this call, so 0 shows that a failed read also drops what
   // was there.
   EXPECT_EQ(client.getPathCount(), 0u);
}

TEST_F(PathFixture, TransmittedPathsReachTheClient)
{
   makePath(*gServerPathManager, gSquare, { 1000, 1000, 1000, 1000 }, PathManager::Spline);
   makePath(*gServerPathManager, { gSquare[1], gSquare[2] }, { 10, 20 }, PathManager::Eased);
   makePath(*gServerPathManager, { gSquare[3] }, { 7 }, PathManager::Linear);
   // The client holds a stale path that the first event clears.
   makePath(*gClientPathManager, { gSquare[3] }, { 7 }, PathManager::Linear);
   // The server's end stands in the client group while paths are sent and changed, and is taken
   // out again before the fixture is torn down.
   Sim::getClientGroup()->addObject(server);

   Con::executef(server, "transmitPaths");
   // The flag is set as soon as transmitPaths returns; the paths themselves arrive only when the
   // pair is pumped.
   EXPECT_TRUE(server->getMissionPathsSent());
   pumpPair(client, server, 500);
   // Three and not four: the stale path is gone. The count is asserted because the loop below
   // reads each id from the client's manager.
   ASSERT_EQ(gClientPathManager->getPathCount(), 3u);
   for (S32 id = 0; id < 3; id++)
   {
      const PathManager::PathEntry& sent = gServerPathManager->getPath(id);
      const PathManager::PathEntry& got = gClientPathManager->getPath(id);
      EXPECT_EQ(got.totalTime, sent.totalTime);
      // The sizes must agree before the loop, which indexes both lists with the client's count.
      ASSERT_EQ(got.positions.size(), sent.positions.size());
      for (U32 i = 0; i < got.positions.size(); i++)
      {
         EXPECT_EQ(got.positions[i], sent.positions[i]);
         EXPECT_EQ(got.msToNext[i], sent.msToNext[i]);
         EXPECT_EQ(got.smoothingType[i], sent.smoothingType[i]);
      }
   }

   // A changed path follows to connections that have the paths, and not after clearPaths.
   makePath(*gServerPathManager, { gSquare[0], gSquare[1] }, { 5, 5 }, PathManager::Linear);
   pumpPair(client, server, 500);
   // The fourth path arrived without another transmitPaths, through updatePath alone.
   EXPECT_EQ(gClientPathManager->getPathCount(), 4u);
   Con::executef(server, "clearPaths");
   makePath(*gServerPathManager, { gSquare[0] }, { 5 }, PathManager::Linear);
   pumpPair(client, server, 500);
   // The server now has five paths. The client keeps the four it had: clearPaths stops later
   // updates from following, but takes nothing away from the client.
   EXPECT_EQ(gClientPathManager->getPathCount(), 4u);
   EXPECT_TRUE(client->errors.empty());
   Sim::getClientGroup()->removeObject(server);
}

TEST_F(PathFixture, HostileEventsEndTheConnection)
{
   CapturedOutput captured;
   // Events are filled in by hand here so that they can carry an id that the server's manager did
   // not hand out.
   auto event = [](U32 id, U32 knots, U32 smoothing)
   {
      PathManagerEvent* e = new PathManagerEvent;
      e->modifiedPath = id;
      e->path = new PathManager::PathEntry;
      for (U32 i = 0; i < knots; i++)
      {
         e->path->positions.push_back(Point3F(F32(i), 0, 0));
         e->path->rotations.push_back(QuaternionF(0, 0, 0, 1));
         e->path->msToNext.push_back(10);
         e->path->smoothingType.push_back(smoothing);
      }
      return e;
   };

   // A path past the client's count.
   server->postNetEvent(event(3, 2, 0));
   pumpPair(client, server, 500);
   EXPECT_EQ(gClientPathManager->getPathCount(), 0u);
   // Asserted, because errors[0] is read next.
   ASSERT_FALSE(client->errors.empty());
   EXPECT_EQ(client->errors[0], "Invalid packet: path 3 past the 0 known.");

   // A client's path never reaches the server's side.
   client->postNetEvent(event(0, 2, 0));
   pumpPair(client, server, 500);
   EXPECT_EQ(gClientPathManager->getPathCount(), 0u);
   ASSERT_FALSE(server->errors.empty());
   // Over the connection the server answers with the general message. The event's own wording for
   // a path from a client shows only where unpack is called directly, as in the next test.
   EXPECT_EQ(server->errors[0], "Invalid Packet.");
}

TEST_F(PathFixture, WireFormsAreCheckedAsTheyArrive)
{
   CapturedOutput captured;
   struct Case
   {
      const char* name;
      // Chooses the end that unpack is given: the client's end for a packet from the server, the
      // server's end for one from a client.
      bool fromServer;
      U32 id;
      U32 knots;
      // The knots really put into the packet. Where this is less than knots, the count promises
      // more than the stream holds.
      U32 writtenKnots;
      U32 smoothing;
      const char* error;
   } cases[] = {
      { "from a client", false, 0, 1, 1, 0, "Invalid packet: a path from a client." },
      { "no knots is a path", true, 0, 0, 0, 0, "" },
      { "more knots than the packet holds", true, 0, 40, 2, 0, "Invalid packet: bad path." },
      { "too many knots", true, 0, PathManager::MaxKnots + 1, 0, 0, "Invalid packet: bad path." },
      // Any index is read: where it is stored it may be one past those known at most (below).
      { "a 4097th path", true, 4096, 1, 1, 0, "" },
      { "huge id", true, 0xFFFFFFFF, 1, 1, 0, "" },
      { "bad smoothing", true, 0, 1, 1, 7, "Invalid packet: bad path smoothing." },
   };
   for (const Case& c : cases)
   {
      U8 buffer[1500];
      BitStream out(buffer, sizeof(buffer));
      // The packet is written field by field in the order unpack reads it, so that the count and
      // the smoothing can hold values a real path would not have. A change to the event's wire
      // form has to be made here as well.
      out.write(c.id);
      out.writeFlag(false);
      out.write(U32(10));
      out.write(c.knots);
      for (U32 i = 0; i < c.writtenKnots; i++)
      {
         // Three floats of position and four of rotation. A rotation of four zeros is taken
         // without an error, as the rows with one knot and no message show.
         for (U32 w = 0; w < 7; w++)
            out.write(0.0f);
         out.write(U32(10));
         out.write(c.smoothing);
      }
      BitStream in(buffer, S32(out.getPosition()));
      PathManagerEvent* e = new PathManagerEvent;
      // The test holds its own reference across unpack and process, and gives it back with decRef
      // at the end of the row.
      e->incRef();
      // The last error is shared by the whole program, so each row clears what the one before it
      // left.
      NetConnection::clearLastError();
      e->unpack(c.fromServer ? static_cast<NetConnection*>(client) : server, &in);
      EXPECT_STREQ(NetConnection::getLastError(), c.error) << c.name;
      // unpack accepts this id; the refusal comes from process, which compares it with the count.
      // The message prints it unsigned, 4294967295 and not -1.
      if (c.id == 0xFFFFFFFF)
      {
         const U32 known = gClientPathManager->getPathCount();
         e->process(client);
         char expected[128];
         std::snprintf(expected, sizeof(expected), "Invalid packet: path 4294967295 past the %u known.", known);
         EXPECT_STREQ(NetConnection::getLastError(), expected);
         EXPECT_EQ(gClientPathManager->getPathCount(), known);
      }
      e->decRef();
   }
   NetConnection::clearLastError();
}

TEST_F(PathFixture, DeletingAPathsLastMarkerDropsNoOne)
{
   Con::evaluate("new SimGroup(MissionGroup) { new Path(P) { new Marker(Only) { position = \"1 2 3\"; }; }; };"
                 "pathOnMissionLoadDone();");
   Sim::getClientGroup()->addObject(server);
   Con::executef(server, "transmitPaths");
   pumpPair(client, server, 500);
   ASSERT_EQ(gClientPathManager->getPathCount(), 1u);
   EXPECT_EQ(gClientPathManager->getPathNumWaypoints(0), 1u);

   // The path of no knots reaches the client as such: no one is dropped.
   Con::evaluate("Only.delete();");
   // The server's path is already empty when delete returns, before anything is pumped to the
   // client.
   EXPECT_EQ(gServerPathManager->getPathNumWaypoints(0), 0u);
   pumpPair(client, server, 500);
   EXPECT_TRUE(client->errors.empty());
   ASSERT_EQ(gClientPathManager->getPathCount(), 1u);
   EXPECT_EQ(gClientPathManager->getPathNumWaypoints(0), 0u);
   EXPECT_EQ(gClientPathManager->getPathTotalTime(0), 0u);
   Sim::getClientGroup()->removeObject(server);
   // The mission objects go while the script engine and the path managers still exist; TearDown
   // removes both.
   Con::evaluate("MissionGroup.delete();");
}

TEST_F(PathFixture, MarkersBuildTheirPath)
{
   Con::evaluate("new SimGroup(MissionGroup) { new SimGroup(Inner) { new Path(P) {"
                 "  new Marker(M3) { position = \"3 0 0\"; msToNext = 300; };"
                 "  new Marker(M1) { position = \"1 0 0\"; smoothingType = \"Linear\"; };"
                 "  new Marker(M2) { position = \"2 0 0\"; msToNext = 200; };"
                 "}; }; new Path(Q) { new ScriptObject(NotAMarker); }; };");
   // Markers number themselves as they join.
   EXPECT_STREQ(Con::evaluate("return M2.seqNum;"), "3");
   // The numbers now disagree with the order of joining (M3, M1, M2), so the checks below can tell
   // which of the two orders the knots.
   Con::evaluate("M3.seqNum = 3; M1.seqNum = 1; M2.seqNum = 2;");
   EXPECT_STREQ(Con::evaluate("return P.getPathId();"), "-1");
   Con::evaluate("pathOnMissionLoadDone();");
   // P sits in a nested group and Q directly in MissionGroup, so the search has to go down through
   // the groups. Q counts as a path though it holds no marker.
   ASSERT_EQ(gServerPathManager->getPathCount(), 2u);
   const S32 id = S32(Str::toInt(Con::evaluate("return P.getPathId();")));
   const PathManager::PathEntry& path = gServerPathManager->getPath(id);
   ASSERT_EQ(path.positions.size(), 3u);
   EXPECT_EQ(path.positions[0].x, 1.0f);
   EXPECT_EQ(path.positions[1].x, 2.0f);
   EXPECT_EQ(path.positions[2].x, 3.0f);
   EXPECT_EQ(path.smoothingType[0], U32(PathManager::Linear));
   EXPECT_EQ(path.smoothingType[1], U32(PathManager::Spline));
   // M1 sets no time and brings the default of 1000, to which M2 adds 200 and M3 adds 300.
   EXPECT_EQ(path.totalTime, 1500u);
   EXPECT_EQ(gServerPathManager->getPathNumWaypoints(S32(Str::toInt(Con::evaluate("return Q.getPathId();")))), 0u);

   // A marker added to a built path rebuilds it.
   Con::evaluate("P.add(new Marker(M4) { position = \"4 0 0\"; });");
   EXPECT_EQ(gServerPathManager->getPathNumWaypoints(id), 4u);

   // After clearServerPaths a rebuilt path takes a fresh id instead of writing a missing entry.
   Con::evaluate("clearServerPaths();");
   EXPECT_EQ(gServerPathManager->getPathCount(), 0u);
   Con::evaluate("M4.delete();");
   // P still held its old id when the marker went. Only P was rebuilt, so Q has no entry at this
   // point.
   EXPECT_EQ(gServerPathManager->getPathCount(), 1u);
   EXPECT_STREQ(Con::evaluate("return P.getPathId();"), "0");
   EXPECT_EQ(gServerPathManager->getPathNumWaypoints(0), 3u);

   // A negative time is taken as its U32: 1000, -1000 and 1000 sum to 1000 modulo 2^32, and a
   // time at the total stays in the first segment.
   Con::evaluate("M1.msToNext = 1000; M2.msToNext = -1000; M3.msToNext = 1000; pathOnMissionLoadDone();");
   const PathManager::PathEntry& wrapped = gServerPathManager->getPath(0);
   EXPECT_EQ(wrapped.msToNext[1], 4294966296u);
   EXPECT_EQ(wrapped.totalTime, 1000u);
   Point3F p;
   QuaternionF q;
   // 5000 is clamped to the total of 1000, which is just the length of segment 0, so the result is
   // its end, the marker M2 at x 2.
   gServerPathManager->getPathPosition(0, 5000, p, q);
   EXPECT_EQ(p, Point3F(2, 0, 0));
   Con::evaluate("MissionGroup.delete();");
}

TEST(PathMarker, AGhostUpdateIsTakenAsSentAndHeldOnlyWhereNotFinite)
{
   // The client plays on: a place the server holds is taken as sent, an infinite coordinate too; a
   // rotation that would overflow the matrix is held at finite entries.
   struct Case
   {
      const char* name;
      F32 values[6]; ///< position, rotation x y z
      Point3F held;
   };
   const Case cases[] = {
      { "at 3 4 5", { 3, 4, 5, 0, 0, 0 }, Point3F(3, 4, 5) },
      { "at 1e30", { 1e30f, 4, 5, 0, 0, 0 }, Point3F(1e30f, 4, 5) },
      { "at -inf", { 3, -INFINITY, 5, 0, 0, 0 }, Point3F(3, -INFINITY, 5) },
      { "a rotation part of 1e20", { 3, 4, 5, 1e20f, 0, 0 }, Point3F(3, 4, 5) },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      NetConnection::clearLastError();
      Marker marker;
      U8 buffer[64];
      BitStream out(buffer, sizeof(buffer));
      for (F32 value : c.values)
         out.write(value);
      // Six floats and this flag are the whole update, 24 bytes and one bit.
      out.writeFlag(false);
      BitStream in(buffer, S32(out.getPosition()));
      marker.unpackUpdate(nullptr, &in);
      EXPECT_STREQ(NetConnection::getLastError(), "");
      EXPECT_EQ(marker.getPosition(), c.held);
      // The place is zeroed in a copy, so that the infinite position of one row does not fail a
      // check meant for the turn alone. Squaring 1e20 gives 1e40, beyond the largest F32 of about
      // 3.4e38, which is how that rotation could spoil the matrix.
      MatrixF turn = marker.getTransform();
      turn.setPosition(Point3F(0, 0, 0));
      EXPECT_TRUE(SceneObject::isFiniteTransform(turn));
   }
   NetConnection::clearLastError();
}
