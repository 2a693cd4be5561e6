// The observer camera: free flight under moves, pitch and yaw limits, the orbit eye pulled in by an obstacle,
// the control state and ghost update read back exactly, and the modes a bad packet may not name.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "game/camera.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"
#include "sim/collision.h"
#include "sim/container.h"
#include "sim/netConnection.h"
#include "support/capturedOutput.h"

namespace cameraTest
{
   /// A wall across y = -2 facing +y, which the orbit eye's ray stops at.
   class TestWall : public SceneObject
   {
      typedef SceneObject Parent;

   public:
      DECLARE_CONOBJECT(TestWall);
      TestWall()
      {
         // Scene ray casts choose their objects by type bits, so the wall carries a static one for
         // the camera's ray to find it.
         mTypeMask |= StaticShapeObjectType;
         // The box reaches 0.1 to either side of the plane at y = -2, so it has some depth and
         // holds the plane castRay answers for.
         mObjBox = Box3F(-50.0f, -2.1f, -50.0f, 50.0f, -1.9f, 50.0f);
      }
      // Answers for the plane alone and ignores mObjBox. The -2 in it is also the world's -2,
      // because makeWall gives the wall the identity transform.
      bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
      {
         // A hit needs a start in front of the plane and an end behind it. For such rays start.y -
         // end.y is above zero, so the division below has a nonzero divisor. A ray that ends
         // exactly on the plane misses.
         if (start.y <= -2.0f || end.y >= -2.0f)
            return false;
         // The fraction of the ray walked before the plane. From y = 0 to y = -4 it is (0 + 2) /
         // (0 + 4) = 0.5, which puts the point at y = -2.
         info->t = (start.y + 2.0f) / (start.y - end.y);
         info->point = start + (end - start) * info->t;
         info->normal.set(0.0f, 1.0f, 0.0f);
         info->object = this;
         return true;
      }
   };

   // Sets up the simulation around each test with one datablock shared by its cameras. The make
   // functions note what they create in a list, and TearDown deletes what is left of it while the
   // simulation still runs.
   class CameraTest : public ::testing::Test
   {
   protected:
      CameraData* data = nullptr;
      // SimObjectPtr goes null when its object is deleted, so a test may delete an object itself
      // and TearDown then skips it.
      std::vector<SimObjectPtr<SimObject>> made;

      void SetUp() override
      {
         Sim::init();
         data = new CameraData;
         // The && keeps the order: the datablock gets its id first and is registered only if that
         // worked. A failure here ends the set-up, and the test body does not run.
         ASSERT_TRUE(data->assignDataBlockId() && data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
         // The last error is static and outlives a test, so it is cleared on both ends to keep one
         // test's packet error out of the next.
         NetConnection::clearLastError();
      }
      void TearDown() override
      {
         for (SimObjectPtr<SimObject>& object : made)
            if (object)
               object->deleteObject();
         NetConnection::clearLastError();
         // A global that the wall test switches on. Left on, it would turn the orbiting cameras of
         // later tests to free flight.
         missionEditorActive = false;
         Sim::shutdown();
      }

      // Returns a registered camera that TearDown deletes. With ghost set it plays the client's
      // copy of a server camera.
      Camera* makeCamera(bool ghost = false)
      {
         Camera* camera = new Camera;
         // The flag goes in before registerObject, so the camera is already a ghost while it
         // registers.
         if (ghost)
            camera->setNetFlags(camera->getNetFlags() | NetObject::IsGhost);
         camera->setDataBlock(data);
         EXPECT_TRUE(camera->registerObject());
         made.push_back(camera);
         return camera;
      }
      TestWall* makeWall()
      {
         TestWall* wall = new TestWall;
         EXPECT_TRUE(wall->registerObject());
         // Identity, so that the wall's own coordinates and the world's agree.
         wall->setTransform(MatrixF(true));
         gServerContainer.addObject(wall);
         made.push_back(wall);
         return wall;
      }
      // A move whose fields other than y keep their defaults.
      static Move forward(F32 y)
      {
         Move move;
         move.y = y;
         return move;
      }
   };
}

using namespace cameraTest;

IMPLEMENT_CONOBJECT(TestWall);

TEST_F(CameraTest, FliesAlongItsViewAtTheMovementSpeed)
{
   Camera* camera = makeCamera();
   camera->setPosition(Point3F(0.0f, 0.0f, 10.0f), Point3F(0.0f, 0.0f, 0.0f));
   Move move = forward(1.0f);
   camera->processTick(&move);
   EXPECT_NEAR(camera->getPosition().y, 1.28f, 1e-5f) << "40 units a second, 32 ms a tick";
   // The second tick covers 2 * 1.28 = 2.56, which with the first 1.28 makes 3.84, or three single
   // steps.
   move.trigger[1] = true;
   camera->processTick(&move);
   EXPECT_NEAR(camera->getPosition().y, 1.28f * 3.0f, 1e-4f) << "twice as fast with a trigger down";

   // Turned a quarter to the right, forward is +x.
   camera->setPosition(Point3F(0.0f, 0.0f, 10.0f), Point3F(0.0f, 0.0f, M_PI_F / 2.0f));
   // A fresh move also lets go of the trigger. With it still down the step would be 2.56 instead
   // of 1.28.
   move = forward(1.0f);
   camera->processTick(&move);
   EXPECT_NEAR(camera->getPosition().x, 1.28f, 1e-4f);
   EXPECT_NEAR(camera->getPosition().y, 0.0f, 1e-4f);

   const Point3F before = camera->getPosition();
   camera->processTick(nullptr);
   EXPECT_EQ(camera->getPosition(), before) << "no move, no motion";
}

TEST_F(CameraTest, PitchStopsNearEightyDegreesAndYawWrapsAtTheNextTick)
{
   Camera* camera = makeCamera();
   Move move;
   // Radians, well past the limit, so the result has to be the limit itself and not the sum.
   move.pitch = 2.0f;
   camera->processTick(&move);
   EXPECT_FLOAT_EQ(camera->getRotation().x, Camera::MaxPitch);

   // Sets the pitch back to zero and the yaw to 3.0, just short of pi, so that the next half
   // radian crosses it.
   camera->setPosition(camera->getPosition(), Point3F(0.0f, 0.0f, 3.0f));
   move = Move();
   move.yaw = 0.5f;
   camera->processTick(&move);
   EXPECT_FLOAT_EQ(camera->getRotation().z, 3.5f) << "past pi until the next tick";
   // With no yaw in the move, the second tick can change the angle only by wrapping it: 3.5 -
   // 6.2832 = -2.7832.
   move.yaw = 0.0f;
   camera->processTick(&move);
   EXPECT_NEAR(camera->getRotation().z, 3.5f - 2.0f * M_PI_F, 1e-5f);

   // The transform's forward axis is the pitch and yaw's, and reads back as them.
   camera->setPosition(Point3F(1, 2, 3), Point3F(0.3f, 0.0f, -1.0f));
   // Column 1 is the y axis, the camera's forward. A positive pitch looks down, so z is -sin(0.3),
   // about -0.296, and a negative yaw turns towards -x.
   const Point3F f = camera->getTransform().getColumn(1);
   EXPECT_NEAR(f.x, std::sin(-1.0f) * std::cos(0.3f), 1e-5f);
   EXPECT_NEAR(f.z, -std::sin(0.3f), 1e-5f);
   // Setting the camera's own transform makes it work the angles out of the matrix again, which
   // must give back the pitch and yaw it was built from.
   camera->setTransform(camera->getTransform());
   EXPECT_NEAR(camera->getRotation().x, 0.3f, 1e-5f);
   EXPECT_NEAR(camera->getRotation().z, -1.0f, 1e-5f);
}

TEST_F(CameraTest, OrbitEyeIsPulledInByAWall)
{
   Camera* camera = makeCamera();
   // The distances are min 0.5, max 4.5 and current 4.5. With nothing in the way the eye sits 4.5
   // - 0.5 = 4 behind the point, at y = -4.
   camera->setOrbitMode(nullptr, Point3F(0.0f, 0.0f, 10.0f), AngAxisF(Point3F(0, 0, 1), 0.0f), 0.5f, 4.5f, 4.5f, false);
   EXPECT_EQ(camera->getMode(), Camera::OrbitPoint);
   Move still;
   camera->processTick(&still);
   EXPECT_NEAR(camera->getPosition().y, -4.0f, 1e-5f) << "max - min behind the orbit point";
   EXPECT_NEAR(camera->getPosition().z, 10.0f, 1e-5f);

   // Added only after the free distance was checked. The way from y = 0 to y = -4 now meets the
   // plane at y = -2, and the eye stops at -1.95.
   makeWall();
   camera->processTick(&still);
   EXPECT_NEAR(camera->getPosition().y, -1.95f, 1e-4f) << "0.05 short of the wall";

   // Equal distances keep the eye on the orbit point.
   camera->setOrbitMode(nullptr, Point3F(0.0f, 0.0f, 10.0f), AngAxisF(Point3F(0, 0, 1), 0.0f), 2.0f, 2.0f, 2.0f, false);
   camera->processTick(&still);
   EXPECT_NEAR(camera->getPosition().y, 0.0f, 1e-5f);

   // While the editor is open a tick with a move flies.
   missionEditorActive = true;
   // The same move without input as before: the open editor is what ends the orbit here, not a
   // key.
   camera->processTick(&still);
   EXPECT_EQ(camera->getMode(), Camera::Fly);
}

// Follows one camera through each way an orbit can change: the target is deleted, a script names
// an object that does not exist, and a script names the camera itself.
TEST_F(CameraTest, OrbitingAnObjectFollowsItUntilItGoes)
{
   Camera* camera = makeCamera();
   Camera* target = makeCamera();
   target->setPosition(Point3F(5.0f, 5.0f, 5.0f), Point3F(0.0f, 0.0f, 0.0f));
   camera->setOrbitMode(target, Point3F(0, 0, 0), AngAxisF(Point3F(0, 0, 1), 0.0f), 1.0f, 1.0f, 1.0f, true);
   EXPECT_EQ(camera->getMode(), Camera::OrbitObject);
   // The orbiting camera ticks after its target, so it works from the place the target has reached
   // in the same tick.
   EXPECT_EQ(camera->getProcessAfter(), target);
   EXPECT_TRUE(camera->isObservingClientObject());
   // The mode falls back to the point and the pointer is cleared at once, with no tick in between.
   target->deleteObject();
   EXPECT_EQ(camera->getMode(), Camera::OrbitPoint);
   EXPECT_EQ(camera->getOrbitObject(), nullptr);

   // Has to exist before the script runs, since it is what catches the console's error line.
   CapturedOutput output;
   Con::evaluatef("%u.setOrbitMode(\"NoSuchThing\", \"0 0 0\", 1, 2, 3);", camera->getId());
   EXPECT_TRUE(output.contains("Cannot orbit non-existing object."));
   EXPECT_EQ(camera->getMode(), Camera::Fly);
   // The text holds two numbers only, and the call still ends in a point orbit.
   Con::evaluatef("%u.setOrbitMode(%u, \"1 2\", 1, 2, 3);", camera->getId(), camera->getId());
   EXPECT_EQ(camera->getMode(), Camera::OrbitPoint) << "a camera does not orbit itself";
   EXPECT_FALSE(camera->isObservingClientObject());
}

TEST_F(CameraTest, ScriptOrbitTakesTheTransformTextAsItReadsIt)
{
   // A camera told to orbit itself orbits the point of the text. An axis of no length turns by nothing
   // (the identity), whatever the angle; numbers that are no number or endless are taken as read.
   const F32 nan = std::numeric_limits<F32>::quiet_NaN();
   const F32 inf = std::numeric_limits<F32>::infinity();
   // NaN is unequal even to itself, so a plain comparison would fail where NaN is the right
   // answer. Other values, infinities included, must match exactly.
   const auto same = [](F32 got, F32 want) { return std::isnan(want) ? std::isnan(got) : got == want; };
   struct Case
   {
      const char* text;
      Point3F point;
      F32 yaw;
   };
   // The endless angle is expected to come out as NaN because the sine and cosine of infinity are
   // NaN.
   for (const Case& c : { Case{ "1 2 3 0 0 0 1.5", Point3F(1.0f, 2.0f, 3.0f), 0.0f },
                          Case{ "1 2 3 0 0 1 0.5", Point3F(1.0f, 2.0f, 3.0f), 0.5f },
                          Case{ "nan 2 3 0 0 1 0.5", Point3F(nan, 2.0f, 3.0f), 0.5f },
                          Case{ "1 2 3 0 0 1 nan", Point3F(1.0f, 2.0f, 3.0f), nan },
                          Case{ "1 2 3 0 0 1 inf", Point3F(1.0f, 2.0f, 3.0f), nan },
                          Case{ "1 -inf 3 0 0 1 0.5", Point3F(1.0f, -inf, 3.0f), 0.5f } })
   {
      SCOPED_TRACE(c.text);
      // A new camera for each text, so that no NaN from one case carries over to the next.
      Camera* camera = makeCamera();
      Con::evaluatef("%u.setOrbitMode(%u, \"%s\", 1, 2, 3);", camera->getId(), camera->getId(), c.text);
      EXPECT_EQ(camera->getMode(), Camera::OrbitPoint);
      for (U32 i = 0; i < 3; i++)
         EXPECT_TRUE(same(camera->getOrbitPoint()[i], c.point[i])) << i << " " << camera->getOrbitPoint()[i];
      EXPECT_TRUE(same(camera->getRotation().z, c.yaw)) << camera->getRotation().z;
      if (!std::isnan(c.yaw))
      {
         // A turn about z leaves the pitch at zero. Where the yaw is NaN there is no such promise,
         // so those cases skip the check.
         EXPECT_NEAR(camera->getRotation().x, 0.0f, 1e-6f);
      }
      // The camera ticks on from there.
      Move still;
      camera->processTick(&still);
      camera->interpolateBetweenTicks(0.5f);
      EXPECT_EQ(camera->getMode(), Camera::OrbitPoint);
   }
}

TEST_F(CameraTest, ControlStateAndGhostUpdateReadBackExactly)
{
   GameConnection* conn = new GameConnection;
   Camera* server = makeCamera();
   server->setOrbitMode(nullptr, Point3F(3.0f, 4.0f, 5.0f), AngAxisF(Point3F(0, 0, 1), 0.5f), 1.0f, 6.0f, 2.0f, false);
   U8 buffer[256] = {};
   BitStream out(buffer, sizeof(buffer));
   server->writeControlState(conn, &out);
   Camera* client = makeCamera(true);
   BitStream in(buffer, sizeof(buffer));
   client->readControlState(conn, &in);
   // The reader must use exactly the bits the writer wrote, or whatever follows in a packet would
   // be read from the wrong place.
   EXPECT_EQ(in.getCurPos(), out.getCurPos());
   EXPECT_EQ(client->getMode(), Camera::OrbitPoint);
   EXPECT_EQ(client->getPosition(), server->getPosition());
   EXPECT_FLOAT_EQ(client->getRotation().z, server->getRotation().z);
   // The orbit point is held only to a hundredth, while the position above must match exactly.
   EXPECT_NEAR(client->getOrbitPoint().x, 3.0f, 0.01f);
   EXPECT_EQ(server->getPacketDataChecksum(conn), client->getPacketDataChecksum(conn));

   // A mode the camera does not have is a packet error.
   for (U32 mode : { 0u, 1u, 5u, 7u })
   {
      SCOPED_TRACE(mode);
      U8 bad[64] = {};
      BitStream s(bad, sizeof(bad));
      // Seven ordinary floats go ahead of the mode, which leaves the mode as the one bad value.
      s.write(0.0f);
      s.write(0.0f);
      for (U32 i = 0; i < 5; i++)
         s.write(1.0f);
      s.writeInt(mode, 3);
      BitStream r(bad, sizeof(bad));
      // Cleared for each mode, or the error of the first would make the later ones pass.
      NetConnection::clearLastError();
      client->readControlState(conn, &r);
      EXPECT_NE(NetConnection::getLastError()[0], '\0');
   }
   NetConnection::clearLastError();

   // Another client sees position and angles in the ghost update.
   server->setFlyMode();
   server->setPosition(Point3F(7.0f, -1.0f, 2.0f), Point3F(0.25f, 0.0f, 1.0f));
   U8 update[256] = {};
   BitStream u(update, sizeof(update));
   server->packUpdate(conn, Camera::PositionMask, &u);
   BitStream v(update, sizeof(update));
   client->unpackUpdate(conn, &v);
   EXPECT_EQ(v.getCurPos(), u.getCurPos());
   EXPECT_EQ(client->getPosition(), server->getPosition());
   EXPECT_FLOAT_EQ(client->getRotation().x, 0.25f);

   // Its own client gets one flag after the first update.
   server->setControllingClient(conn);
   U8 own[256] = {};
   BitStream o(own, sizeof(own));
   const S32 start = o.getCurPos();
   // An empty mask, so the stream holds the flags without a position.
   server->packUpdate(conn, 0, &o);
   U8 plain[256] = {};
   BitStream p(plain, sizeof(plain));
   // With no controlling client, the same connection now counts as another client's. It also parts
   // the camera from the connection before that is deleted below.
   server->setControllingClient(nullptr);
   server->packUpdate(conn, 0, &p);
   EXPECT_EQ(o.getCurPos() - start, p.getCurPos() - 1) << "one flag instead of two";
   delete conn;
}

TEST_F(CameraTest, AClientTakesThePlaceAndAnglesItsServerHoldsAndKeepsItsLastRealView)
{
   GameConnection* conn = new GameConnection;
   Camera* server = makeCamera();
   Camera* client = makeCamera(true);
   const F32 nan = std::numeric_limits<F32>::quiet_NaN();
   const F32 inf = std::numeric_limits<F32>::infinity();
   const auto same = [](F32 got, F32 want) { return std::isnan(want) ? std::isnan(got) : got == want; };

   // The view is the connection's: it keeps the last one drawn from real numbers.
   conn->registerObject();
   conn->setControlObject(client);
   // Drawing once from real numbers gives the connection a view to keep. The cases below must
   // leave that view unchanged.
   client->setPosition(Point3F(1.0f, 2.0f, 3.0f), Point3F(0.0f, 0.0f, 0.0f));
   client->interpolateBetweenTicks(0.0f);
   MatrixF before;
   ASSERT_TRUE(conn->getControlCameraTransform(0.0f, &before));

   struct Case
   {
      Point3F pos, rot;
   };
   // The first case spoils only the position and the second the angles as well, so either alone or
   // both together must hold back a new view.
   for (const Case& c : { Case{ Point3F(nan, 0.0f, 300.0f), Point3F(0.25f, 0.0f, 1.0f) },
                          Case{ Point3F(0.0f, inf, 0.0f), Point3F(nan, 0.0f, -inf) } })
   {
      SCOPED_TRACE(c.pos.x);
      server->setFlyMode();
      server->setPosition(c.pos, c.rot);
      U8 buffer[256] = {};
      BitStream out(buffer, sizeof(buffer));
      server->writeControlState(conn, &out);
      BitStream in(buffer, sizeof(buffer));
      NetConnection::clearLastError();
      client->readControlState(conn, &in);
      // Numbers that are not finite are taken as sent and are no packet error.
      EXPECT_STREQ(NetConnection::getLastError(), "");
      for (U32 i = 0; i < 3; i++)
         EXPECT_TRUE(same(client->getPosition()[i], c.pos[i])) << i << " " << client->getPosition()[i];
      EXPECT_TRUE(same(client->getRotation().x, c.rot.x));
      EXPECT_TRUE(same(client->getRotation().z, c.rot.z));

      // The scene is drawn from the last view with real numbers.
      client->interpolateBetweenTicks(0.0f);
      MatrixF view;
      conn->getControlCameraTransform(0.0f, &view);
      for (U32 i = 0; i < 16; i++)
         EXPECT_EQ(view[i], before[i]) << i;

      // Another client's ghost takes the angles too.
      U8 update[256] = {};
      BitStream u(update, sizeof(update));
      server->packUpdate(conn, Camera::PositionMask, &u);
      BitStream v(update, sizeof(update));
      client->unpackUpdate(conn, &v);
      EXPECT_STREQ(NetConnection::getLastError(), "");
      EXPECT_TRUE(same(client->getRotation().x, c.rot.x));
      EXPECT_TRUE(same(client->getRotation().z, c.rot.z));
   }
   NetConnection::clearLastError();
   // This connection was registered, so it goes through deleteObject, unlike the plain delete in
   // the tests that never register theirs.
   conn->deleteObject();
}

TEST_F(CameraTest, AGhostUpdatePlacesTheCameraWhereSentEndlessOrNoNumberToo)
{
   GameConnection* conn = new GameConnection;
   Camera* server = makeCamera();
   Camera* client = makeCamera(true);
   struct Case
   {
      F32 x, held;
   };
   for (const Case& c : { Case{ 1e30f, 1e30f }, Case{ -INFINITY, -INFINITY }, Case{ 2.0e18f, 2.0e18f }, Case{ NAN, NAN } })
   {
      SCOPED_TRACE(c.x);
      NetConnection::clearLastError();
      U8 update[256] = {};
      BitStream u(update, sizeof(update));
      // The qualified call writes only the ShapeBase part and passes over the camera's own
      // override. The camera's part is then written by hand, so any x can be put in it.
      server->ShapeBase::packUpdate(conn, 0, &u);
      // The first flag says the receiver is not the camera's own client, the second that a
      // position follows: x, y, z and two angles.
      u.writeFlag(false);
      u.writeFlag(true);
      for (F32 value : { c.x, 0.0f, 0.0f, 0.25f, 1.0f })
         u.write(value);
      BitStream v(update, sizeof(update));
      client->unpackUpdate(conn, &v);
      EXPECT_STREQ(NetConnection::getLastError(), "");
      // NaN needs its own check, since EXPECT_EQ fails for it even when both sides are NaN.
      if (std::isnan(c.held))
         EXPECT_TRUE(std::isnan(client->getPosition().x)) << client->getPosition().x;
      else
         EXPECT_EQ(client->getPosition().x, c.held);
   }
   NetConnection::clearLastError();
   delete conn;
}

TEST_F(CameraTest, OrbitDistancesPastFloatsReachTheClientAndKeepTheEyeAtTheOrbitPoint)
{
   GameConnection* conn = new GameConnection;
   Camera* server = makeCamera();
   Camera* client = makeCamera(true);
   const F32 nan = std::numeric_limits<F32>::quiet_NaN();
   const F32 inf = std::numeric_limits<F32>::infinity();
   struct Case
   {
      F32 min, max, cur;
   };
   // An endless distance, one of no number, and finite ones whose difference passes floats.
   for (const Case& c : { Case{ 0.0f, inf, 1.0f }, Case{ nan, 4.0f, nan }, Case{ -3e38f, 3e38f, 0.0f } })
   {
      SCOPED_TRACE(c.max);
      server->setOrbitMode(nullptr, Point3F(0.0f, 0.0f, 10.0f), AngAxisF(Point3F(0, 0, 1), 0.0f), c.min, c.max, c.cur,
                           false);
      Move still;
      server->processTick(&still);
      EXPECT_EQ(server->getPosition(), Point3F(0.0f, 0.0f, 10.0f));

      U8 buffer[256] = {};
      BitStream out(buffer, sizeof(buffer));
      server->writeControlState(conn, &out);
      BitStream in(buffer, sizeof(buffer));
      NetConnection::clearLastError();
      client->readControlState(conn, &in);
      EXPECT_STREQ(NetConnection::getLastError(), "");
      EXPECT_EQ(client->getMode(), Camera::OrbitPoint);
      // The client works out the eye itself from the distances it received, so it must reach the
      // orbit point by the same rule as the server.
      client->processTick(&still);
      EXPECT_EQ(client->getPosition(), Point3F(0.0f, 0.0f, 10.0f));
   }
   NetConnection::clearLastError();
   delete conn;
}
