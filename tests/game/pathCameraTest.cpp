// The path camera: advance per tick on known knots, onNode at the predicted ticks, the sliding window,
// targets and states, the update read back and refused when its knot count is out of range, and a
// local client that keeps the camera where the server has it after the front knot goes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audioDataBlocks.h"
#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/gameFunctions.h"
#include "game/gameProcess.h"
#include "game/moveManager.h"
#include "game/pathCamera.h"
#include "platform/platformTimer.h"
#include "sim/netConnection.h"
#include "sim/netInterface.h"
#include "support/capturedOutput.h"

namespace pathCameraTest
{
   using PathKnot = CameraSpline::Knot;

   class PathCameraTest : public ::testing::Test
   {
   protected:
      PathCameraData* data = nullptr;
      std::vector<SimObjectPtr<SimObject>> made;

      void SetUp() override
      {
         Sim::init();
         Con::evaluate(R"(
            function TestPathCam::onNode(%db, %cam, %node) { $T::nodes = $T::nodes @ %node @ "@" @ $T::tick @ " "; }
            $T::nodes = "";
            $T::tick = 0;
         )",
                       false, "test/pathCamera.cs");
         data = new PathCameraData;
         ASSERT_TRUE(data->assignDataBlockId() && data->registerObjectWithName("TestPathCam"));
         Sim::getDataBlockGroup()->addObject(data);
         NetConnection::clearLastError();
      }
      void TearDown() override
      {
         for (SimObjectPtr<SimObject>& object : made)
            if (object)
               object->deleteObject();
         NetConnection::clearLastError();
         Sim::shutdown();
      }

      /// A camera whose window holds knots at the given x positions, all of one speed and kind.
      PathCamera* makeCamera(const std::vector<F32>& xs, F32 speed = 10.0f, PathKnot::Path path = PathKnot::Linear)
      {
         PathCamera* camera = new PathCamera;
         camera->setDataBlock(data);
         for (F32 x : xs)
            camera->pushBack(new PathKnot(Point3F(x, 0.0f, 0.0f), QuaternionF(0.0f, 0.0f, 0.0f, 1.0f), speed,
                                          PathKnot::Normal, path));
         EXPECT_TRUE(camera->registerObject());
         made.push_back(camera);
         return camera;
      }
      void tick(PathCamera* camera, U32 count)
      {
         for (U32 i = 0; i < count; i++)
         {
            Con::setIntVariable("T::tick", Con::getIntVariable("T::tick") + 1);
            camera->processTick(nullptr);
         }
      }
   };
}

using namespace pathCameraTest;

TEST_F(PathCameraTest, AddedWithoutKnotsItMakesItsPlaceTheFirstKnot)
{
   PathCamera* camera = makeCamera({});
   EXPECT_EQ(camera->getKnotCount(), 1);
   EXPECT_EQ(camera->getPosition(), Point3F(0.0f, 0.0f, 700.0f));
   const PathKnot* knot = camera->getSpline().front();
   EXPECT_EQ(knot->mType, PathKnot::Normal);
   EXPECT_EQ(knot->mPath, PathKnot::Spline);
   EXPECT_EQ(knot->mSpeed, 1.0f);
   tick(camera, 3);
   EXPECT_EQ(camera->getPosition(), Point3F(0.0f, 0.0f, 700.0f));
}

TEST_F(PathCameraTest, AScriptKnotsPlaceRotationAndSpeedAreTakenAsWritten)
{
   // The speed is the float of its text: an infinite one reaches the window's end in a tick.
   PathCamera* camera = makeCamera({ 0.0f, 10.0f });
   Con::evaluatef("%u.pushBack(\"20 0 0 0 0 1 0\", \"inf\", \"Normal\", \"Linear\");", camera->getId());
   Con::evaluatef("%u.pushBack(\"inf nan 0 0 0 1 0\", \"nan\", \"Normal\", \"Linear\");", camera->getId());
   Con::evaluatef("%u.pushBack(\"2e19 -1e30 0 0 0 1 0\", \"10\", \"Normal\", \"Linear\");", camera->getId());
   Con::evaluatef("%u.pushBack(\"5 6 7 nan 0 1 inf\", \"10\", \"Normal\", \"Spline\");", camera->getId());
   ASSERT_EQ(camera->getKnotCount(), 6);
   EXPECT_EQ(camera->getSpline().getKnot(2)->mSpeed, INFINITY);
   const PathKnot* endless = camera->getSpline().getKnot(3);
   EXPECT_TRUE(std::isnan(endless->mSpeed));
   EXPECT_EQ(endless->mPosition.x, INFINITY);
   EXPECT_TRUE(std::isnan(endless->mPosition.y));
   EXPECT_EQ(endless->mPosition.z, 0.0f);
   EXPECT_EQ(camera->getSpline().getKnot(4)->mPosition, Point3F(2.0e19f, -1.0e30f, 0.0f));
   const PathKnot* turned = camera->getSpline().getKnot(5);
   EXPECT_EQ(turned->mPosition, Point3F(5.0f, 6.0f, 7.0f));
   const QuaternionF& q = turned->mRotation;
   EXPECT_FALSE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
   // The camera flies on over them, and the path indices stay numbers.
   for (PathCamera::State state : { PathCamera::Forward, PathCamera::Backward, PathCamera::Forward })
   {
      camera->setState(state);
      tick(camera, 40);
   }
   EXPECT_FALSE(std::isnan(camera->getPathPosition()));
   Con::evaluatef("%u.reset(\"inf\");", camera->getId());
   ASSERT_EQ(camera->getKnotCount(), 1);
   EXPECT_EQ(camera->getSpline().front()->mSpeed, INFINITY);

   PathCamera* fast = makeCamera({ 0.0f, 10.0f, 20.0f });
   Con::evaluatef("%u.pushFront(\"-10 0 0 0 0 1 0\", \"inf\", \"Normal\", \"Linear\");", fast->getId());
   Con::evaluatef("%u.setPosition(-1);", fast->getId());
   tick(fast, 1);
   EXPECT_EQ(fast->getPathPosition(), 2.0f);
   const Point3F p = fast->getPosition();
   EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

TEST_F(PathCameraTest, AdvancesAtTheKnotSpeedAndCallsOnNodeAtThePredictedTicks)
{
   // Speed 10 on a straight 20-unit segment: 0.32 units, 0.016 of the segment, per 32 ms tick.
   PathCamera* line = makeCamera({ 0.0f, 20.0f });
   tick(line, 1);
   EXPECT_FLOAT_EQ(line->getPathPosition(), 0.016f);
   EXPECT_FLOAT_EQ(line->getPosition().x, 0.32f);

   // Ten-unit segments take 31.25 ticks: knots 1, 2 and 3 are passed at ticks 32, 63 and 94, and
   // the last knot holds the camera without more calls.
   Con::setIntVariable("T::tick", 0);
   Con::setVariable("T::nodes", "");
   PathCamera* camera = makeCamera({ 0.0f, 10.0f, 20.0f, 30.0f });
   tick(camera, 120);
   EXPECT_STREQ(Con::getVariable("T::nodes"), "1@32 2@63 3@94 ");
   EXPECT_EQ(camera->getPathPosition(), 3.0f);
   EXPECT_EQ(camera->getState(), PathCamera::Forward);

   // Going back from 3 crosses into 2 at once.
   Con::setVariable("T::nodes", "");
   Con::evaluatef("%u.setState(BACKWARD);", camera->getId());
   tick(camera, 1);
   EXPECT_STREQ(Con::getVariable("T::nodes"), "2@121 ");
   Con::evaluatef("%u.setState(pause);", camera->getId());
   EXPECT_EQ(camera->getState(), PathCamera::Stop);
   const F32 at = camera->getPathPosition();
   tick(camera, 5);
   EXPECT_EQ(camera->getPathPosition(), at);
}

TEST_F(PathCameraTest, OnNodeNamesTheIntegerPartTruncatedTowardZero)
{
   // Knots 10 apart at speed 10: 0.032 of a segment per tick. Two knots pushed at the front put
   // the base at -2.
   const struct
   {
      const char* what;
      F32 from;
      const char* state;
      const char* nodes;
   } cases[] = {
      { "-1.004 forward to -0.972", -1.004f, "forward", "0@1 " },
      { "-0.01 forward to 0.022", -0.01f, "forward", "" },
      { "0.99 forward to 1.022", 0.99f, "forward", "1@1 " },
      { "-0.99 backward to -1.022", -0.99f, "backward", "-1@1 " },
      { "0.01 backward to -0.022", 0.01f, "backward", "" },
      { "1.01 backward to 0.978", 1.01f, "backward", "0@1 " },
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.what);
      PathCamera* camera = makeCamera({ 0.0f, 10.0f, 20.0f });
      for (F32 x : { -10.0f, -20.0f })
         camera->pushFront(new PathKnot(Point3F(x, 0.0f, 0.0f), QuaternionF(0.0f, 0.0f, 0.0f, 1.0f), 10.0f,
                                        PathKnot::Normal, PathKnot::Linear));
      ASSERT_EQ(camera->getKnotBase(), -2);
      camera->setPosition(c.from);
      Con::evaluatef("%u.setState(%s);", camera->getId(), c.state);
      Con::setIntVariable("T::tick", 0);
      Con::setVariable("T::nodes", "");
      tick(camera, 1);
      EXPECT_STREQ(Con::getVariable("T::nodes"), c.nodes) << camera->getPathPosition();
   }
}

TEST_F(PathCameraTest, TargetsStopTheCameraThere)
{
   PathCamera* camera = makeCamera({ 0.0f, 10.0f, 20.0f });
   camera->setTarget(0.0f);
   EXPECT_EQ(camera->getState(), PathCamera::Stop);
   EXPECT_FALSE(camera->isTargetSet());

   Con::evaluatef("%u.setTarget(1.5);", camera->getId());
   EXPECT_EQ(camera->getState(), PathCamera::Forward);
   tick(camera, 60);
   EXPECT_EQ(camera->getPathPosition(), 1.5f);
   EXPECT_EQ(camera->getState(), PathCamera::Stop);
   EXPECT_FALSE(camera->isTargetSet());
   EXPECT_FLOAT_EQ(camera->getPosition().x, 15.0f);

   camera->setTarget(0.25f);
   EXPECT_EQ(camera->getState(), PathCamera::Backward);
   tick(camera, 60);
   EXPECT_EQ(camera->getPathPosition(), 0.25f);

   // No number is neither above, below nor at the place: the camera goes on as it went, target set.
   camera->setTarget(1.0f);
   Con::evaluatef("%u.setTarget(\"nan\");", camera->getId());
   EXPECT_EQ(camera->getState(), PathCamera::Forward);
   EXPECT_TRUE(camera->isTargetSet());
   EXPECT_TRUE(std::isnan(camera->getTarget()));
   tick(camera, 60);
   EXPECT_EQ(camera->getPathPosition(), 2.0f);

   Con::evaluatef("%u.setPosition(7);", camera->getId());
   EXPECT_EQ(camera->getPathPosition(), 2.0f);
   Con::evaluatef("%u.setPosition(-7);", camera->getId());
   EXPECT_EQ(camera->getPathPosition(), 0.0f);
}

TEST_F(PathCameraTest, TheWindowSlidesAtTwentyKnotsAndPopFrontMovesTheCameraOneKnotOn)
{
   std::vector<F32> xs;
   for (S32 i = 0; i < PathCamera::MaxKnots; i++)
      xs.push_back(F32(i) * 10.0f);

   PathCamera* back = makeCamera(xs);
   back->setPosition(0.5f);
   Con::evaluatef("%u.pushBack(\"200 0 0 0 0 1 0\", 10, Normal, Linear);", back->getId());
   EXPECT_EQ(back->getKnotBase(), 1);
   EXPECT_EQ(back->getKnotCount(), PathCamera::MaxKnots);
   EXPECT_EQ(back->getPathPosition(), 1.0f);

   PathCamera* front = makeCamera(xs);
   front->setPosition(19.0f);
   Con::evaluatef("%u.pushFront(\"-10 0 0 0 0 1 0\", 10, \"position only\", Spline);", front->getId());
   EXPECT_EQ(front->getKnotBase(), -1);
   EXPECT_EQ(front->getKnotCount(), PathCamera::MaxKnots);
   EXPECT_EQ(front->getPathPosition(), 18.0f);
   EXPECT_EQ(front->getSpline().front()->mType, PathKnot::PositionOnly);
   EXPECT_EQ(front->getSpline().front()->mPath, PathKnot::Spline);

   // Base and position stay, so the knots slide under the camera: at 2.5 it goes from x = 25 to
   // x = 35 on its next tick, one knot further along.
   PathCamera* pop = makeCamera({ 0.0f, 10.0f, 20.0f, 30.0f, 40.0f });
   pop->setPosition(2.5f);
   pop->setState(PathCamera::Stop);
   Con::evaluatef("%u.popFront();", pop->getId());
   EXPECT_EQ(pop->getKnotBase(), 0);
   EXPECT_EQ(pop->getKnotCount(), 4);
   EXPECT_EQ(pop->getPathPosition(), 2.5f);
   tick(pop, 1);
   EXPECT_FLOAT_EQ(pop->getPosition().x, 35.0f);
   // The last knot never goes.
   pop->popFront();
   pop->popFront();
   pop->popFront();
   pop->popFront();
   EXPECT_EQ(pop->getKnotCount(), 1);
   EXPECT_EQ(pop->getKnotBase(), 0);
   EXPECT_FLOAT_EQ(pop->getSpline().front()->mPosition.x, 40.0f);

   // reset: one knot where the camera is, speed 1 unless asked to keep the spline's.
   PathCamera* reset = makeCamera({ 0.0f, 10.0f }, 6.0f);
   reset->setPosition(0.5f);
   Con::evaluatef("%u.reset();", reset->getId());
   EXPECT_EQ(reset->getKnotCount(), 1);
   EXPECT_EQ(reset->getPathPosition(), 0.0f);
   EXPECT_EQ(reset->getSpline().front()->mSpeed, 1.0f);
   EXPECT_FLOAT_EQ(reset->getSpline().front()->mPosition.x, 5.0f);
   Con::evaluatef("%u.reset(0);", reset->getId());
   EXPECT_EQ(reset->getSpline().front()->mSpeed, 1.0f);
}

TEST_F(PathCameraTest, UpdateReadsBackAndRefusesKnotCountsOutOfRange)
{
   NetConnection* conn = new NetConnection;
   PathCamera* server = makeCamera({ 0.0f, 10.0f, 20.0f }, 4.0f, PathKnot::Spline);
   server->setPosition(1.25f);
   server->setTarget(2.0f);
   PathCamera* ghost = new PathCamera;
   ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);

   U8 buffer[1500] = {};
   BitStream out(buffer, sizeof(buffer));
   server->packUpdate(conn, 0xFFFFFFFF, &out);
   BitStream in(buffer, sizeof(buffer));
   ghost->unpackUpdate(conn, &in);
   EXPECT_EQ(NetConnection::getLastError()[0], '\0');
   EXPECT_EQ(in.getCurPos(), out.getCurPos());
   EXPECT_EQ(ghost->getKnotCount(), 3);
   EXPECT_EQ(ghost->getPathPosition(), 1.25f);
   EXPECT_TRUE(ghost->isTargetSet());
   EXPECT_EQ(ghost->getTarget(), 2.0f);
   EXPECT_EQ(ghost->getState(), PathCamera::Forward);
   EXPECT_EQ(ghost->getSpline().getKnot(2)->mPosition.x, 20.0f);
   EXPECT_EQ(ghost->getSpline().getKnot(2)->mPath, PathKnot::Spline);

   // A window of 21 knots is refused before a knot is built; so is a state beyond Stop.
   struct Case
   {
      const char* name;
      bool knots;
      S32 count;
      U32 state;
   };
   const Case cases[] = { { "21 knots", true, 21, 0 }, { "no knot", true, 0, 0 }, { "state 5", false, 0, 5 } };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      NetConnection::clearLastError();
      U8 bad[256] = {};
      BitStream b(bad, sizeof(bad));
      server->ShapeBase::packUpdate(conn, 0, &b);
      b.writeFlag(!c.knots);
      if (!c.knots)
         b.writeInt(c.state, 3);
      b.writeFlag(false);
      b.writeFlag(false);
      b.writeFlag(c.knots);
      if (c.knots)
      {
         b.write(S32(0));
         b.write(c.count);
      }
      BitStream r(bad, sizeof(bad));
      ghost->unpackUpdate(conn, &r);
      EXPECT_NE(NetConnection::getLastError()[0], '\0');
      EXPECT_EQ(ghost->getKnotCount(), 3);
      EXPECT_EQ(ghost->getState(), PathCamera::Forward);
   }
   delete ghost;
   delete conn;
}

TEST_F(PathCameraTest, MarkingAnyPartSendsAllFourParts)
{
   NetConnection* conn = new NetConnection;
   PathCamera* server = makeCamera({ 0.0f, 10.0f, 20.0f }, 4.0f);
   server->setPosition(1.25f);
   server->setTarget(2.0f);
   const struct
   {
      const char* name;
      U32 mask, value;
   } cases[] = {
      { "knots", PathCamera::KnotsMask, 0x2000000 },
      { "position", PathCamera::PositionMask, 0x2000001 },
      { "target", PathCamera::TargetMask, 0x2000002 },
      { "state", PathCamera::StateMask, 0x2000003 },
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.mask, c.value);
      U8 sent[1500] = {};
      BitStream out(sent, sizeof(sent));
      server->packUpdate(conn, c.mask, &out);

      // By hand: the shape's part (the scale with ScaleMask), then state, position, target and the
      // window, and the control flag clear.
      U8 built[1500] = {};
      BitStream b(built, sizeof(built));
      server->ShapeBase::packUpdate(conn, c.mask, &b);
      b.writeFlag(true);
      b.writeInt(U32(server->getState()), 3);
      b.writeFlag(true);
      b.write(server->getPathPosition());
      b.writeFlag(true);
      b.writeFlag(true);
      b.write(server->getTarget());
      b.writeFlag(true);
      b.write(server->getKnotBase());
      b.write(server->getKnotCount());
      for (S32 i = 0; i < server->getKnotCount(); i++)
      {
         const PathKnot* k = server->getSpline().getKnot(i);
         for (F32 v : { k->mPosition.x, k->mPosition.y, k->mPosition.z, k->mRotation.x, k->mRotation.y, k->mRotation.z,
                        k->mRotation.w, k->mSpeed })
            b.write(v);
         b.writeInt(U32(k->mType), 2);
         b.writeInt(U32(k->mPath), 1);
      }
      b.writeFlag(false);
      ASSERT_EQ(out.getCurPos(), b.getCurPos());
      EXPECT_EQ(std::memcmp(sent, built, out.getPosition()), 0);
   }
   delete conn;
}

TEST_F(PathCameraTest, AKnotOfNegativeSpeedLeavesTheWindowOnTheSideThatIsNotHeld)
{
   // Forward is held only at the last knot and Backward only at the first: a negative speed carries
   // the camera out of the other end, where the time map's end segment extrapolates. On 10-unit
   // segments at speed -10 a tick inside the window is 0.032 of a knot; on segments of a
   // hundred-thousandth at -100000 one tick's 3200 units are some 3.2e8 knots.
   struct Case
   {
      const char* name;
      std::vector<F32> xs;
      F32 speed;
      PathCamera::State state;
      F32 from;
      F32 afterThreeTicks; // 0 for none: the first tick leaves the window
      F32 beyond;          // the position passes this, away from the window
      const char* nodes;
   };
   const Case cases[] = {
      { "forward", { 0.0f, 10.0f, 20.0f }, -10.0f, PathCamera::Forward, 0.1f, 0.004f, 0.0f, "" },
      { "backward", { 0.0f, 10.0f, 20.0f }, -10.0f, PathCamera::Backward, 1.9f, 1.996f, 2.0f, "2@4 " },
      { "forward, almost no length", { 0.0f, 0.00001f, 0.00002f }, -100000.0f, PathCamera::Forward, 0.5f, 0.0f,
        -1.0e8f, nullptr },
      { "backward, almost no length", { 0.0f, 0.00001f, 0.00002f }, -100000.0f, PathCamera::Backward, 0.5f, 0.0f,
        1.0e8f, nullptr },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      PathCamera* camera = makeCamera(c.xs, c.speed);
      camera->setPosition(c.from);
      camera->setState(c.state);
      Con::setIntVariable("T::tick", 0);
      Con::setVariable("T::nodes", "");
      if (c.afterThreeTicks != 0.0f)
      {
         tick(camera, 3);
         EXPECT_NEAR(camera->getPathPosition(), c.afterThreeTicks, 1e-4f);
         tick(camera, 7);
      }
      else
         tick(camera, 1);
      if (c.state == PathCamera::Forward)
         EXPECT_LT(camera->getPathPosition(), c.beyond);
      else
         EXPECT_GT(camera->getPathPosition(), c.beyond);
      EXPECT_EQ(camera->getState(), c.state);
      if (c.nodes)
         EXPECT_STREQ(Con::getVariable("T::nodes"), c.nodes);
      const Point3F p = camera->getPosition();
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
   }
}

TEST_F(PathCameraTest, UpdateTakesPathIndicesAndKnotsAsSentAndRefusesABaseWhoseWindowOverflows)
{
   NetConnection* conn = new NetConnection;
   PathCamera* server = makeCamera({ 0.0f, 10.0f, 20.0f }, 4.0f);
   server->setPosition(1.25f);
   PathCamera* ghost = new PathCamera;
   ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
   {
      U8 buffer[1500] = {};
      BitStream out(buffer, sizeof(buffer));
      server->packUpdate(conn, 0xFFFFFFFF, &out);
      BitStream in(buffer, sizeof(buffer));
      ghost->unpackUpdate(conn, &in);
      ASSERT_EQ(NetConnection::getLastError()[0], '\0');
   }
   struct Knot
   {
      F32 v[8];
   };
   const Knot usable = { { 5, 6, 7, 0, 0, 0, 1, 10 } };
   struct Case
   {
      const char* name;
      F32 position;
      F32 target;
      S32 base;
      Knot knot;
      bool refused;
   };
   // A base whose full window's last knot is beyond an S32 is refused. Path
   // indices, places and speeds the server holds are taken as sent, endless ones and ones of no
   // number too; a rotation of no length is held at none, and the game plays on.
   const Case cases[] = {
      { "usable", 2.5f, 2.0f, 1, usable, false },
      { "position -1.5e21", -1.5e21f, 2.0f, 1, usable, false },
      { "target 3e9", 2.5f, 3.0e9f, 1, usable, false },
      { "target 1e39", 2.5f, INFINITY, 1, usable, false },
      { "base 2e9", 2.5f, 2.0f, 2000000000, usable, false },
      { "base 2^31 - 20", 2.5f, 2.0f, 2147483647 - 19, usable, false },
      { "base 2^31 - 19", 2.5f, 2.0f, 2147483647 - 18, usable, true },
      { "base 2^31 - 1", 2.5f, 2.0f, 2147483647, usable, true },
      { "base -2^31", 2.5f, 2.0f, -2147483647 - 1, usable, false },
      { "knot at 1e30", 2.5f, 2.0f, 1, { { 1e30f, 6, 7, 0, 0, 0, 1, 10 } }, false },
      { "knot at 2e19", 2.5f, 2.0f, 1, { { 2e19f, 6, 7, 0, 0, 0, 1, 10 } }, false },
      { "zero rotation", 2.5f, 2.0f, 1, { { 5, 6, 7, 0, 0, 0, 0, 10 } }, false },
      { "rotation of length 1e20", 2.5f, 2.0f, 1, { { 5, 6, 7, 1e10f, 0, 0, 1, 10 } }, false },
      { "speed 1e30", 2.5f, 2.0f, 1, { { 5, 6, 7, 0, 0, 0, 1, 1e30f } }, false },
      { "knot at 1e39, speed -1e39", 2.5f, 2.0f, 1, { { INFINITY, 6, 7, 0, 0, 0, 1, -INFINITY } }, false },
      { "knot and speed no number", 2.5f, 2.0f, 1, { { NAN, 6, 7, 0, 0, 0, 1, NAN } }, false },
      { "rotation no number", 2.5f, 2.0f, 1, { { 5, 6, 7, NAN, 0, 0, 1, 10 } }, false },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      NetConnection::clearLastError();
      U8 bad[512] = {};
      BitStream b(bad, sizeof(bad));
      server->ShapeBase::packUpdate(conn, 0, &b);
      b.writeFlag(false);
      b.writeFlag(true);
      b.write(c.position);
      b.writeFlag(true);
      b.writeFlag(true);
      b.write(c.target);
      b.writeFlag(true);
      b.write(c.base);
      b.write(S32(2));
      for (U32 k = 0; k < 2; k++)
      {
         for (F32 value : c.knot.v)
            b.write(value);
         b.writeInt(0, 2);
         b.writeInt(0, 1);
      }
      b.writeFlag(false);
      BitStream r(bad, sizeof(bad));
      ghost->unpackUpdate(conn, &r);
      EXPECT_EQ(NetConnection::getLastError()[0] != '\0', c.refused);
      if (c.refused)
         continue;
      EXPECT_EQ(ghost->getPathPosition(), c.position);
      EXPECT_EQ(ghost->getTarget(), c.target);
      EXPECT_EQ(ghost->getKnotBase(), c.base);
      ASSERT_EQ(ghost->getKnotCount(), 2);
      for (S32 i = 0; i < ghost->getKnotCount(); i++)
      {
         const CameraSpline::Knot* knot = ghost->getSpline().getKnot(i);
         auto same = [](F32 a, F32 b) { return a == b || (std::isnan(a) && std::isnan(b)); };
         EXPECT_PRED2(same, knot->mPosition.x, c.knot.v[0]);
         EXPECT_PRED2(same, knot->mSpeed, c.knot.v[7]);
         const QuaternionF& q = knot->mRotation;
         EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-4f);
      }
   }
   NetConnection::clearLastError();
   delete ghost;
   delete conn;
}

namespace pathCameraTest
{
   class PathCameraLoopbackTest : public PathCameraTest
   {
   protected:
      NetInterface net;
      SimObjectPtr<GameConnection> client;
      SimObjectPtr<GameConnection> server;

      void SetUp() override
      {
         PathCameraTest::SetUp();
         MoveManager::reset();
         Con::evaluate("function GameConnection::onConnect(%c) { %c.activateGhosting(); }", false,
                       "test/pathCameraLoopback.cs");
      }
      /// Connects once the test's objects are there.
      void connect()
      {
         GameConnection* made = new GameConnection;
         ASSERT_TRUE(made->registerObject());
         client = made;
         ASSERT_STREQ(client->connectLocal(), "");
         server = dynamic_cast<GameConnection*>(Sim::findObject("LocalClientConnection"));
         ASSERT_NE(server, nullptr);
      }
      void TearDown() override
      {
         if (client)
            client->deleteObject();
         MoveManager::reset();
         PathCameraTest::TearDown();
      }
      void step(U32 ms = 32)
      {
         Platform::advanceTime(ms);
         gameServerProcess(ms);
         net.processServer();
         Sim::advanceTime(ms);
         gameClientProcess(ms);
         net.processClient();
      }
      PathCamera* ghostOf(PathCamera* camera)
      {
         const S32 index = server->getGhostIndex(camera);
         return index < 0 ? nullptr : dynamic_cast<PathCamera*>(client->resolveGhost(index));
      }
   };
}

// A state mark holds the first update's bit; a sound stopped in the same tick still reaches the
// client, and the ghost reads every update whole.
TEST_F(PathCameraLoopbackTest, ASoundStoppedAsTheStateChangesStopsOnTheClientToo)
{
   Con::evaluate("datablock AudioDescription(CamLoop) { isLooping = true; };"
                 "datablock AudioProfile(CamHum) { filename = \"cam/hum.wav\"; description = CamLoop; };",
                 false, "test/pathCameraSound.cs");
   AudioProfile* hum = dynamic_cast<AudioProfile*>(Sim::findObject("CamHum"));
   ASSERT_NE(hum, nullptr);
   PathCamera* camera = makeCamera({ 0.0f, 10.0f, 20.0f });
   camera->setState(PathCamera::Stop);
   camera->onEditorEnable();
   camera->setScopeAlways();
   connect();
   PathCamera* ghost = nullptr;
   for (U32 i = 0; i < 400 && !ghost; i++)
   {
      step();
      ghost = ghostOf(camera);
   }
   ASSERT_NE(ghost, nullptr);

   camera->playAudio(0, hum);
   for (U32 i = 0; i < 20; i++)
      step();
   ASSERT_TRUE(ghost->getSoundThread(0).play);

   camera->stopAudio(0);
   camera->setState(PathCamera::Forward);
   for (U32 i = 0; i < 20; i++)
      step();
   EXPECT_EQ(ghost->getState(), PathCamera::Forward);
   EXPECT_FALSE(ghost->getSoundThread(0).play);
   EXPECT_EQ(NetConnection::getLastError()[0], '\0');
   EXPECT_TRUE(client && server);
}

TEST_F(PathCameraLoopbackTest, AKnotOfNoNumberSpeedMovesTheClientsCameraAsTheServers)
{
   // A path index of no number is at most the last knot: a speed of no number takes the camera
   // there as it reaches that knot's segment, on the server and on its client alike.
   PathCamera* camera = makeCamera({ 0.0f, 10.0f, 20.0f });
   Con::evaluatef("%u.pushBack(\"30 0 0 0 0 1 0\", \"nan\", \"Normal\", \"Linear\");", camera->getId());
   ASSERT_TRUE(std::isnan(camera->getSpline().getKnot(3)->mSpeed));
   camera->setState(PathCamera::Stop);
   camera->onEditorEnable();
   camera->setScopeAlways();
   connect();
   PathCamera* ghost = nullptr;
   for (U32 i = 0; i < 400 && !ghost; i++)
   {
      step();
      ghost = ghostOf(camera);
   }
   ASSERT_NE(ghost, nullptr);
   EXPECT_TRUE(std::isnan(ghost->getSpline().getKnot(3)->mSpeed));

   camera->setState(PathCamera::Forward);
   F32 farthest = 0.0f;
   for (U32 i = 0; i < 300; i++)
   {
      step();
      farthest = getMax(farthest, ghost->getPosition().x);
   }
   EXPECT_EQ(farthest, 30.0f);
   EXPECT_EQ(camera->getPathPosition(), 3.0f);
   camera->setState(PathCamera::Stop);
   for (U32 i = 0; i < 10; i++)
      step();
   EXPECT_EQ(ghost->getPathPosition(), camera->getPathPosition());
   EXPECT_EQ(ghost->getPosition(), camera->getPosition());
   EXPECT_EQ(NetConnection::getLastError()[0], '\0');
}

TEST_F(PathCameraLoopbackTest, AfterPopFrontTheCameraMovesOneKnotOnOnServerAndOnClientsWithTheNextWindow)
{
   PathCamera* camera = makeCamera({ 0.0f, 10.0f, 20.0f, 30.0f, 40.0f });
   camera->setState(PathCamera::Stop);
   // Ghosted to every client, as while the editor is open.
   camera->onEditorEnable();
   camera->setScopeAlways();
   connect();
   PathCamera* ghost = nullptr;
   for (U32 i = 0; i < 400 && !ghost; i++)
   {
      step();
      ghost = ghostOf(camera);
   }
   ASSERT_NE(ghost, nullptr);

   camera->setTarget(2.5f);
   for (U32 i = 0; i < 200; i++)
      step();
   ASSERT_EQ(camera->getPathPosition(), 2.5f);
   EXPECT_EQ(ghost->getPathPosition(), 2.5f);
   EXPECT_EQ(ghost->getState(), PathCamera::Stop);
   // Only the server reports knots passed.
   const std::string nodes = Con::getVariable("T::nodes");
   EXPECT_EQ(std::count(nodes.begin(), nodes.end(), '@'), 2) << nodes;

   // The knots slide under the unchanged path index. A pop alone sends nothing: the ghost keeps its
   // five knots until the window next changes, and then takes the server's.
   const Point3F before = camera->getPosition();
   camera->popFront();
   for (U32 i = 0; i < 20; i++)
      step();
   EXPECT_EQ(camera->getKnotCount(), 4);
   EXPECT_EQ(ghost->getKnotCount(), 5);
   EXPECT_FLOAT_EQ(ghost->getPosition().x, 25.0f);
   camera->pushBack(new PathKnot(Point3F(50.0f, 0.0f, 0.0f), QuaternionF(0.0f, 0.0f, 0.0f, 1.0f), 10.0f,
                                 PathKnot::Normal, PathKnot::Linear));
   for (U32 i = 0; i < 20; i++)
      step();
   EXPECT_EQ(ghost->getKnotBase(), 0);
   EXPECT_EQ(ghost->getKnotCount(), 5);
   EXPECT_EQ(camera->getPathPosition(), 2.5f);
   EXPECT_EQ(ghost->getPathPosition(), 2.5f);
   EXPECT_FLOAT_EQ(before.x, 25.0f);
   EXPECT_FLOAT_EQ(camera->getPosition().x, 35.0f);
   EXPECT_EQ(ghost->getPosition(), camera->getPosition());
   EXPECT_EQ(ghost->getRenderTransform().getPosition(), camera->getPosition());
}
