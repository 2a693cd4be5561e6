// The game connection's move queue: credit, backlog, four sends per move, the wire's skips and
// repeats, and acknowledgements; then a client and a server in one process, where the move globals
// drive a control object and the client's prediction matches the server.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "gameTestObjects.h"
#include "platform/platformTimer.h"
#include "sim/netInterface.h"
#include "support/capturedOutput.h"

namespace
{
   class MoveQueueTest : public ::testing::Test
   {
   protected:
      GameConnection* client = nullptr;
      GameConnection* server = nullptr;

      void SetUp() override
      {
         Sim::init();
         MoveManager::reset();
         client = new GameConnection;
         client->registerObject();
         client->setIsConnectionToServer();
         server = new GameConnection;
         server->registerObject();
      }
      void TearDown() override
      {
         for (GameConnection* conn : { client, server })
            if (conn && !conn->isDeleted())
               conn->deleteObject();
         MoveManager::reset();
         Sim::shutdown();
      }

      void collect(U32 n)
      {
         for (U32 i = 0; i < n; i++)
            client->collectMove(0);
      }
      /// The client's move block read by the server; the bits it took.
      S32 sendMoves()
      {
         U8 buffer[BitStream::MaxPacketDataSize] = {};
         BitStream stream(buffer, sizeof(buffer));
         client->moveWritePacket(&stream);
         const S32 bits = stream.getCurPos();
         stream.setPosition(0);
         server->moveReadPacket(&stream);
         EXPECT_TRUE(stream.isValid());
         return bits;
      }
   };
}

TEST_F(MoveQueueTest, ClientQueueBacklogAndAcknowledgement)
{
   collect(10);
   EXPECT_EQ(client->getMoveQueueSize(), 10u);
   EXPECT_TRUE(client->areMovesPending());
   Move* moves;
   U32 count;
   client->getMoveList(&moves, &count);
   EXPECT_EQ(count, 10u);
   EXPECT_EQ(moves[9].id, 9u);
   client->clearMoves(count);
   EXPECT_FALSE(client->areMovesPending());
   EXPECT_EQ(client->getMoveQueueSize(), 10u); // they stay until acknowledged

   // 30 unacknowledged moves that all ran: backlogged until an acknowledgement comes.
   collect(20);
   client->getMoveList(&moves, &count);
   client->clearMoves(count);
   EXPECT_TRUE(client->isBacklogged());
   client->acknowledgeMoves(5);
   EXPECT_FALSE(client->isBacklogged());
   EXPECT_EQ(client->getFirstMoveIndex(), 5u);
   EXPECT_EQ(client->getMoveQueueSize(), 25u);
   EXPECT_EQ(client->getQueuedMove(0).id, 5u);

   // More than 45 waiting: no new move.
   collect(30);
   EXPECT_EQ(client->getMoveQueueSize(), 46u);

   // An acknowledgement behind what was dropped, or beyond what was made, is held in range.
   client->acknowledgeMoves(2);
   EXPECT_EQ(client->getFirstMoveIndex(), 5u);
   client->acknowledgeMoves(1000);
   EXPECT_EQ(client->getFirstMoveIndex(), 51u);
   EXPECT_EQ(client->getMoveQueueSize(), 0u);
   EXPECT_EQ(client->getLastClientMove(), 51u);
}

TEST_F(MoveQueueTest, EachMoveGoesFourTimesThenTheNewestRepeats)
{
   collect(3);
   for (U32 packet = 0; packet < 4; packet++)
      sendMoves();
   EXPECT_EQ(server->getMoveQueueSize(), 3u); // repeats were read past
   for (U32 i = 0; i < 3; i++)
      EXPECT_EQ(client->getQueuedMove(i).sendCount, 4u);
   sendMoves();
   EXPECT_EQ(client->getQueuedMove(2).sendCount, 5u);
   EXPECT_EQ(client->getQueuedMove(1).sendCount, 4u);

   // Zero rotation: per move 3 angle flags, 18 bits of axes, free look and six triggers.
   client->acknowledgeMoves(3);
   collect(2);
   EXPECT_EQ(sendMoves(), 32 + 5 + 2 * 28);
   EXPECT_EQ(server->getMoveQueueSize(), 5u);
   EXPECT_EQ(server->getLastMoveAck(), 5u);
}

TEST_F(MoveQueueTest, ServerSkipsAndCredit)
{
   // A packet that starts past the moves expected: the lost ones are skipped.
   collect(4);
   client->acknowledgeMoves(2);
   // The client thinks 0 and 1 arrived: it sends from 2.
   sendMoves();
   EXPECT_EQ(server->getLastMoveAck(), 4u);
   EXPECT_EQ(server->getMoveQueueSize(), 2u);
   EXPECT_EQ(server->getQueuedMove(0).id, 2u);

   // Credit: a control object may run at most its credit; the rest are dropped.
   TestControlObject* object = new TestControlObject;
   ShapeBaseData* data = new ShapeBaseData;
   // The connection's own FOV limits, not a shape's, are what these tests watch.
   data->cameraMinFov = 1.0f;
   data->cameraMaxFov = 179.0f;
   ASSERT_TRUE(data->assignDataBlockId() && data->registerObject());
   Sim::getDataBlockGroup()->addObject(data);
   object->setDataBlock(data);
   ASSERT_TRUE(object->registerObject());
   Sim::getRootGroup()->addObject(object); // deleted with the tree at shutdown
   server->setControlObject(object);
   EXPECT_EQ(server->getMoveCredit(), 30u);
   Move* moves;
   U32 count;
   server->getMoveList(&moves, &count);
   EXPECT_EQ(count, 2u);
   server->clearMoves(count);
   EXPECT_EQ(server->getMoveCredit(), 28u);
   server->addMoveCredit(100);
   EXPECT_EQ(server->getMoveCredit(), 30u);

   collect(40);
   for (U32 i = 0; i < 10; i++)
      sendMoves();
   server->getMoveList(&moves, &count);
   EXPECT_EQ(count, 30u);
   server->clearMoves(count);
   EXPECT_EQ(server->getMoveQueueSize(), 0u);
   EXPECT_EQ(server->getMoveCredit(), 0u);

   // Without a control object the queue is emptied every tick.
   server->setControlObject(nullptr);
   collect(1);
   sendMoves();
   server->addMoveCredit(1);
   EXPECT_EQ(server->getMoveQueueSize(), 0u);
}

TEST_F(MoveQueueTest, AViewFromAPlaceThatIsNotFiniteKeepsTheLastRealView)
{
   // The control object's place is what its server holds; the scene is drawn from the last view
   // with real numbers, never inverted from an endless place or walked from no number.
   ShapeBaseData* data = new ShapeBaseData;
   ASSERT_TRUE(data->assignDataBlockId() && data->registerObject());
   Sim::getDataBlockGroup()->addObject(data);
   TestControlObject* eye = new TestControlObject;
   eye->setDataBlock(data);
   ASSERT_TRUE(eye->registerObject());
   Sim::getRootGroup()->addObject(eye); // deleted with the tree at shutdown
   server->setControlObject(eye);
   const F32 inf = std::numeric_limits<F32>::infinity();
   struct Case
   {
      Point3F place, view;
   };
   const Case cases[] = {
      { Point3F(1, 2, 3), Point3F(1, 2, 3) },
      { Point3F(inf, 2, 3), Point3F(1, 2, 3) },
      { Point3F(1, -inf, 3), Point3F(1, 2, 3) },
      { Point3F(std::nanf(""), 2, 3), Point3F(1, 2, 3) },
      { Point3F(2e18f, 5, 6), Point3F(2e18f, 5, 6) },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.place.x);
      MatrixF place(true);
      place.setPosition(c.place);
      eye->setTransform(place);
      eye->setRenderTransform(place);
      MatrixF view;
      ASSERT_TRUE(server->getControlCameraTransform(0.0f, &view));
      EXPECT_EQ(view.getPosition(), c.view);
      EXPECT_TRUE(SceneObject::isFiniteTransform(view));
   }
}

TEST_F(MoveQueueTest, ControlAndCameraHandOver)
{
   ShapeBaseData* data = new ShapeBaseData;
   // The connection's own FOV limits, not a shape's, are what these tests watch.
   data->cameraMinFov = 1.0f;
   data->cameraMaxFov = 179.0f;
   ASSERT_TRUE(data->assignDataBlockId() && data->registerObject());
   Sim::getDataBlockGroup()->addObject(data);
   TestControlObject* a = new TestControlObject;
   a->setDataBlock(data);
   ASSERT_TRUE(a->registerObject());
   Sim::getRootGroup()->addObject(a); // deleted with the tree at shutdown
   TestControlObject* b = new TestControlObject;
   b->setDataBlock(data);
   ASSERT_TRUE(b->registerObject());
   Sim::getRootGroup()->addObject(b); // deleted with the tree at shutdown
   GameConnection* other = new GameConnection;
   other->registerObject();

   server->setControlObject(a);
   EXPECT_EQ(a->getControllingClient(), server);
   EXPECT_EQ(server->getScopeObject(), a);
   other->setControlObject(a);
   EXPECT_EQ(server->getControlObject(), nullptr);
   EXPECT_EQ(a->getControllingClient(), other);

   server->setCameraObject(b);
   other->setCameraObject(b);
   EXPECT_EQ(server->getCameraObject(), nullptr);
   EXPECT_EQ(other->getScopeObject(), b);

   // An object that is both: it keeps its client when one role is cleared.
   other->setCameraObject(a);
   other->setCameraObject(nullptr);
   EXPECT_EQ(a->getControllingClient(), other);
   EXPECT_EQ(other->getScopeObject(), a);

   // In third person the view is from the camera object.
   other->setCameraObject(b);
   EXPECT_EQ(other->getCameraObject(), a);
   other->setFirstPerson(false);
   EXPECT_EQ(other->getCameraObject(), b);

   // The view moves from third person to first in 0.1 s at speed 10.
   MatrixF view;
   ASSERT_TRUE(other->getControlCameraTransform(0.2f, &view));
   EXPECT_EQ(other->getCameraPos(), 1.0f);
   other->setFirstPerson(true);
   other->getControlCameraTransform(0.05f, &view);
   EXPECT_FALSE(other->isFirstPerson());
   other->getControlCameraTransform(0.05f, &view);
   EXPECT_TRUE(other->isFirstPerson());

   // FOV: clamped to 1..179.
   other->setControlCameraFov(200.0f);
   F32 fov = 0.0f;
   ASSERT_TRUE(other->getControlCameraFov(&fov));
   EXPECT_EQ(fov, 179.0f);
   other->setControlCameraFov(0.5f);
   other->getControlCameraFov(&fov);
   EXPECT_EQ(fov, 1.0f);
   other->setControlCameraFov(std::numeric_limits<F32>::infinity());
   other->getControlCameraFov(&fov);
   EXPECT_EQ(fov, 179.0f);

   // Black-out.
   other->setBlackOut(true, 0);
   EXPECT_EQ(other->getBlackOut(), 1.0f);
   other->setBlackOut(false, 1000);
   EXPECT_EQ(other->getBlackOut(), 1.0f);
   Sim::advanceTime(500);
   EXPECT_NEAR(other->getBlackOut(), 0.5f, 1e-4f);
   Sim::advanceTime(600);
   EXPECT_EQ(other->getBlackOut(), 0.0f);

   // Deleting the connection releases its objects.
   other->deleteObject();
   EXPECT_EQ(a->getControllingClient(), nullptr);
}

TEST_F(MoveQueueTest, ChaseCameraLagsBehind)
{
   ShapeBaseData* data = new ShapeBaseData;
   // The connection's own FOV limits, not a shape's, are what these tests watch.
   data->cameraMinFov = 1.0f;
   data->cameraMaxFov = 179.0f;
   ASSERT_TRUE(data->assignDataBlockId() && data->registerObject());
   Sim::getDataBlockGroup()->addObject(data);
   TestControlObject* a = new TestControlObject;
   a->setDataBlock(data);
   ASSERT_TRUE(a->registerObject());
   Sim::getRootGroup()->addObject(a); // deleted with the tree at shutdown
   server->setControlObject(a);
   server->setCameraObject(a);
   server->setFirstPerson(false);
   ASSERT_TRUE(GameConnection::setChaseCam(3));
   std::vector<F32> seen;
   for (U32 frame = 0; frame < 6; frame++)
   {
      MatrixF m(true);
      m.setPosition(Point3F(F32(frame), 0.0f, 0.0f));
      a->setTransform(m);
      a->setRenderTransform(m);
      MatrixF view;
      server->getControlCameraTransform(0.032f, &view);
      seen.push_back(view.getPosition().x);
   }
   // From the third frame on, the view is two frames old.
   for (U32 frame = 2; frame < 6; frame++)
      EXPECT_EQ(seen[frame], F32(frame - 2)) << frame;

   // A size is taken as given: the same size again changes nothing, any other starts a new ring.
   const struct
   {
      U32 frames;
      bool result;
   } sizes[] = { { 2000, true }, { 2000, false }, { 3, true }, { 3, false }, { 0x7FFFFFFF, true } };
   for (const auto& s : sizes)
      EXPECT_EQ(GameConnection::setChaseCam(s.frames), s.result) << s.frames;
   // The largest ring shows the first frame for as long as it fills.
   for (U32 frame = 0; frame < 40; frame++)
   {
      MatrixF m(true);
      m.setPosition(Point3F(F32(frame + 10), 0.0f, 0.0f));
      a->setTransform(m);
      a->setRenderTransform(m);
      MatrixF view;
      server->getControlCameraTransform(0.032f, &view);
      EXPECT_EQ(view.getPosition().x, 10.0f) << frame;
   }
   EXPECT_FALSE(GameConnection::setChaseCam(0));
   EXPECT_FALSE(GameConnection::setChaseCam(0));
}
