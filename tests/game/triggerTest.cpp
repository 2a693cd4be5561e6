// Triggers: the polyhedron's text form and handedness, enter, think and leave as a test mover walks
// through and as the observer camera flies or is placed in, the default callbacks relayed to the
// trigger's group, the think period, a deleted object leaving at once, a client's copy that calls
// nothing, and the update refused with counts out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "collision/abstractPolyList.h"
#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/camera.h"
#include "game/moveManager.h"
#include "game/trigger.h"
#include "sim/container.h"
#include "sim/netConnection.h"
#include "support/capturedOutput.h"

namespace triggerTest
{
   /// A small box that moves by its velocity each tick and reports itself to the triggers it
   /// touches, as players and vehicles do.
   class TestTriggerMover : public GameBase
   {
      // Lets the Parent:: calls in onAdd, onRemove and processTick reach GameBase.
      typedef GameBase Parent;

   public:
      DECLARE_CONOBJECT(TestTriggerMover);
      // The box is centred on the object's position, 0.1 each way, so a mover at x = -1.05 spans
      // -1.15 to -0.95. The crossing arithmetic in the tests relies on this half width.
      TestTriggerMover() { mObjBox = Box3F(-0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f); }

      bool onAdd() override
      {
         if (!Parent::onAdd())
            return false;
         // Only an object in the scene can be found by container searches, so this follows a
         // successful base onAdd, and onRemove undoes it before the base class tears the object
         // down.
         addToScene();
         return true;
      }
      void onRemove() override
      {
         removeFromScene();
         Parent::onRemove();
      }
      // Steps the position by one velocity, then searches the container of its own side for
      // triggers overlapping the new world box. Searching after the move makes an entry count on
      // the tick in which the box first touches.
      void processTick(const Move* move) override
      {
         Parent::processTick(move);
         // Works on a copy of the transform so that the rotation is kept and only the position
         // changes. setTransform then has to run before getWorldBox is read for the search.
         MatrixF mat = getTransform();
         mat.setPosition(getPosition() + velocity);
         setTransform(mat);
         (isGhost() ? gClientContainer : gServerContainer).findObjects(getWorldBox(), TriggerObjectType, &touch, this);
      }
      // Gives the whole box whatever region was asked for, and always reports that it added
      // something. The transform and scale are set first because mObjBox is in object space.
      bool fillPolyList(AbstractPolyList* list, const Box3F&, const SphereF&) override
      {
         list->setObjectTransform(&getTransform(), getScale());
         list->setCurrentObject(this);
         list->addBox(mObjBox);
         return true;
      }

      Point3F velocity = Point3F(0.0f, 0.0f, 0.0f);

   private:
      // Callback for findObjects. The cast to Trigger rests on the TriggerObjectType mask of the
      // search, and the key must be the very TestTriggerMover pointer passed as this, since a void
      // pointer can only be cast back to the type it came from.
      static void touch(SceneObject* object, void* key)
      {
         static_cast<Trigger*>(object)->tryEnterObject(static_cast<TestTriggerMover*>(key));
      }
   };

   IMPLEMENT_CONOBJECT(TestTriggerMover);

   // Twelve numbers: a corner, then three edge vectors. Here (1,0,0) x (0,-1,0) is (0,0,-1), and
   // its dot product with (0,0,1) is -1, hence left-handed, with the cube lying at y -1 to 0.
   // Flipping the second edge gives +1 and the cube at y 0 to 1.
   const char* const LeftHanded = "0 0 0 1 0 0 0 -1 0 0 0 1";
   const char* const RightHanded = "0 0 0 1 0 0 0 1 0 0 0 1";

   class TriggerTest : public ::testing::Test
   {
   protected:
      TriggerData* data = nullptr;
      GameBaseData* moverData = nullptr;
      // Everything the helpers create, for TearDown to delete. The pointers clear themselves when
      // their object dies, so a test may delete a mover or trigger early without causing a second
      // delete.
      std::vector<SimObjectPtr<SimObject>> made;

      void SetUp() override
      {
         Sim::init();
         // The callbacks are found through the data block's name, TestTriggerData. Each appends
         // its event and the current $T::tick to $T::log, then calls Parent, which runs the
         // default relay to the trigger's group; Door records what that relay delivers in
         // $T::door.
         Con::evaluate(R"(
            function TestTriggerData::onEnterTrigger(%db, %trigger, %obj)
            {
               $T::log = $T::log @ "enter@" @ $T::tick @ " ";
               Parent::onEnterTrigger(%db, %trigger, %obj);
            }
            function TestTriggerData::onLeaveTrigger(%db, %trigger, %obj)
            {
               $T::log = $T::log @ "leave@" @ $T::tick @ " ";
               Parent::onLeaveTrigger(%db, %trigger, %obj);
            }
            function TestTriggerData::onTickTrigger(%db, %trigger)
            {
               $T::log = $T::log @ "tick@" @ $T::tick @ " ";
               Parent::onTickTrigger(%db, %trigger);
            }
            function Door::onTrigger(%this, %trigger, %entered) { $T::door = $T::door @ "trigger" @ %entered @ " "; }
            function Door::onTriggerTick(%this, %trigger) { $T::door = $T::door @ "tick "; }
            $T::log = "";
            $T::door = "";
            $T::tick = 0;
         )",
                       false, "test/trigger.cs");
         data = new TriggerData;
         // The id is assigned before registration, as data blocks need one from the data block
         // range, and the name given here is what links the block to the script functions above.
         ASSERT_TRUE(data->assignDataBlockId() && data->registerObjectWithName("TestTriggerData"));
         Sim::getDataBlockGroup()->addObject(data);
         moverData = new GameBaseData;
         ASSERT_TRUE(moverData->assignDataBlockId() && moverData->registerObject());
         Sim::getDataBlockGroup()->addObject(moverData);
         // The last error is global state, so it is cleared here and again in TearDown to keep one
         // test's refusal out of another's checks.
         NetConnection::clearLastError();
      }
      void TearDown() override
      {
         // Deleting a group also deletes its members, so entries further on may have become null
         // by the time they are reached. All of this has to happen while Sim is still up.
         for (SimObjectPtr<SimObject>& object : made)
            if (object)
               object->deleteObject();
         NetConnection::clearLastError();
         Sim::shutdown();
      }

      // Builds a trigger whose ghost flag, data block and volume are all set before
      // registerObject, so its onAdd already sees them. The volume goes in through the field by
      // name, which runs the same text parsing as a mission file would.
      Trigger* makeTrigger(const char* polyhedron = LeftHanded, bool ghost = false)
      {
         Trigger* trigger = new Trigger;
         if (ghost)
            trigger->setNetFlags(trigger->getNetFlags() | NetObject::IsGhost);
         trigger->setDataBlock(data);
         trigger->setDataField(gStringTable->insert("polyhedron"), nullptr, polyhedron);
         EXPECT_TRUE(trigger->registerObject());
         made.push_back(trigger);
         return trigger;
      }
      // The transform is set before registration, so the mover joins the scene already in place.
      // With the default zero velocity it stays where it was put.
      TestTriggerMover* makeMover(const Point3F& at, const Point3F& velocity = Point3F(0.0f, 0.0f, 0.0f))
      {
         TestTriggerMover* mover = new TestTriggerMover;
         mover->setDataBlock(moverData);
         MatrixF mat(true);
         mat.setPosition(at);
         mover->setTransform(mat);
         mover->velocity = velocity;
         EXPECT_TRUE(mover->registerObject());
         made.push_back(mover);
         return mover;
      }
      /// One tick of the mover, then of the trigger, as the process list orders them here.
      void tick(TestTriggerMover* mover, Trigger* trigger, U32 count = 1)
      {
         // The script counter goes up first, so whatever is logged during a step carries that
         // step's number, counting from 1. The mover goes before the trigger, so an object
         // entering on a tick is already held when the trigger runs that tick. A null mover ticks
         // the trigger alone.
         for (U32 i = 0; i < count; i++)
         {
            Con::setIntVariable("T::tick", Con::getIntVariable("T::tick") + 1);
            if (mover)
               mover->processTick(nullptr);
            trigger->processTick(nullptr);
         }
      }
   };
}

using namespace triggerTest;

TEST_F(TriggerTest, PolyhedronTextGivesAnOutwardUnitCubeAndReadsBack)
{
   // Has to exist before the bad text is set further down, as it is what collects the console
   // message.
   CapturedOutput output;
   Trigger* trigger = makeTrigger();
   EXPECT_EQ(trigger->getWorldBox().min, Point3F(0.0f, -1.0f, 0.0f));
   EXPECT_EQ(trigger->getWorldBox().max, Point3F(1.0f, 0.0f, 1.0f));
   const char* const text = "0.0000000 0.0000000 0.0000000 1.0000000 0.0000000 0.0000000 0.0000000 -1.0000000 "
                            "0.0000000 0.0000000 0.0000000 1.0000000";
   // The field reads back as the corner and edges in seven decimals, not as the text that was
   // given, so the expected string is spelled differently from LeftHanded.
   EXPECT_STREQ(trigger->getDataField(gStringTable->insert("polyhedron"), nullptr), text);
   // Outward planes: the centre is behind every one.
   for (const PlaneF& plane : trigger->getTriggerPolyhedron().planeList)
      EXPECT_LT(plane.distToPlane(Point3F(0.5f, -0.5f, 0.5f)), 0.0f);

   // Eleven numbers keep the old volume.
   trigger->setDataField(gStringTable->insert("polyhedron"), nullptr, "0 0 0 1 0 0 0 -1 0 0 0");
   EXPECT_TRUE(output.contains("Bad polyhedron!"));
   EXPECT_STREQ(trigger->getDataField(gStringTable->insert("polyhedron"), nullptr), text);

   // Twelve numbers are taken, those that are no number or endless too.
   output.clear();
   trigger->setDataField(gStringTable->insert("polyhedron"), nullptr, "0 0 0 nan 0 0 0 -1 0 0 0 inf");
   EXPECT_FALSE(output.contains("Bad polyhedron!"));
   const Polyhedron& taken = trigger->getTriggerPolyhedron();
   ASSERT_EQ(taken.pointList.size(), 8u);
   // Point 1 is the corner plus the first edge, whose x is nan, and point 3 the corner plus the
   // third edge, whose z is inf. isnan is needed because a nan is unequal even to itself.
   EXPECT_TRUE(std::isnan(taken.pointList[1].x));
   EXPECT_EQ(taken.pointList[3].z, std::numeric_limits<F32>::infinity());
}

TEST_F(TriggerTest, EnterThinkAndLeaveRelayedToTheGroup)
{
   SimGroup* group = new SimGroup;
   ASSERT_TRUE(group->registerObject());
   made.push_back(group);
   Trigger* trigger = makeTrigger();
   MatrixF mat(true);
   mat.setPosition(Point3F(0.0f, 0.0f, 0.0f));
   // Scaled by 2, the unit cube covers x 0 to 2, y -2 to 0 and z 0 to 2, so the mover's path at y
   // = -1, z = 1 runs through its middle.
   trigger->setScale(Point3F(2.0f, 2.0f, 2.0f));
   trigger->setTransform(mat);
   group->addObject(trigger);
   // Door becomes a sibling of the trigger in the group, which is how the default callbacks reach
   // it.
   Con::evaluatef("new ScriptObject(Door); %u.add(Door);", group->getId());

   // The mover's box (0.2 wide) crosses the 2-unit box along x at y = -1, z = 1, 0.1 a tick from
   // x = -1.05: it touches at tick 10 and is clear of it from tick 32. Thinks come every fifth tick.
   TestTriggerMover* mover = makeMover(Point3F(-1.05f, -1.0f, 1.0f), Point3F(0.1f, 0.0f, 0.0f));
   // After 9 ticks the mover is at x = -0.15 and its front face at -0.05, still short of the box.
   // The tenth tick puts the face at 0.05.
   tick(mover, trigger, 9);
   EXPECT_EQ(trigger->getNumTriggeringObjects(), 0u);
   tick(mover, trigger, 1);
   ASSERT_EQ(trigger->getNumTriggeringObjects(), 1u);
   EXPECT_EQ(Con::evaluatef("return %u.getObject(0);", trigger->getId()), std::to_string(mover->getId()));
   // An index below zero or past the last object gives -1 rather than an object id.
   EXPECT_STREQ(Con::evaluatef("return %u.getObject(-1);", trigger->getId()), "-1");
   EXPECT_STREQ(Con::evaluatef("return %u.getObject(1);", trigger->getId()), "-1");
   EXPECT_STREQ(Con::evaluatef("return %u.getNumObjects();", trigger->getId()), "1");
   tick(mover, trigger, 30);
   // The mover is clear at tick 32, but a leave is only noticed at a think, so it is logged at 34.
   // That think finds the trigger empty and logs no tick of its own, and nothing follows up to
   // tick 40.
   EXPECT_STREQ(Con::getVariable("T::log"), "enter@10 tick@14 tick@19 tick@24 tick@29 leave@34 ");
   EXPECT_STREQ(Con::getVariable("T::door"), "trigger1 tick tick tick tick trigger0 ");
   EXPECT_EQ(trigger->getNumTriggeringObjects(), 0u);
}

TEST_F(TriggerTest, EveryMemberOfTheGroupHearsTheTriggersId)
{
   // Each listener's script builds strings of its own, as real handlers do, before the next one is
   // called with the same trigger id.
   Con::evaluate(R"(
      function Listener::onTrigger(%this, %trigger, %entered)
      {
         %noise = "a long string that a handler builds" SPC %this SPC %this.getClassName() SPC "and more";
         $T::heard = $T::heard @ %trigger @ ":" @ %entered @ " ";
      }
      function Listener::onTriggerTick(%this, %trigger)
      {
         %noise = "a long string that a handler builds" SPC %this SPC %this.getClassName() SPC "and more";
         $T::heard = $T::heard @ %trigger @ ":tick ";
      }
      $T::heard = "";
   )",
                 false, "test/listeners.cs");
   SimGroup* group = new SimGroup;
   ASSERT_TRUE(group->registerObject());
   made.push_back(group);
   Trigger* trigger = makeTrigger();
   group->addObject(trigger);
   // All three share the class Listener, so they run the same handlers and differ only in id. They
   // log the trigger's id and not their own, which should therefore come out the same each time.
   for (U32 i = 0; i < 3; i++)
      Con::evaluatef("%u.add(new ScriptObject() { class = Listener; });", group->getId());

   TestTriggerMover* mover = makeMover(Point3F(0.5f, -0.5f, 0.5f));
   trigger->tryEnterObject(mover);
   // Five ticks make exactly one think at the default period, so each listener should hear one
   // tick between the enter and the leave caused by the deletion.
   tick(nullptr, trigger, 5);
   mover->deleteObject();
   const std::string id = std::to_string(trigger->getId());
   std::string expected;
   // One event reaches all three listeners before the next event happens, so the expected text is
   // grouped by event: three times id:1, three times id:tick, three times id:0.
   for (const char* what : { ":1 ", ":tick ", ":0 " })
      for (U32 i = 0; i < 3; i++)
         expected += id + what;
   EXPECT_EQ(std::string(Con::getVariable("T::heard")), expected);
}

TEST_F(TriggerTest, TheObserverCameraEntersNeitherFlyingThroughNorPlacedInside)
{
   // Only players, vehicles and rigid shapes enter triggers.
   CameraData* cameraData = new CameraData;
   ASSERT_TRUE(cameraData->assignDataBlockId() && cameraData->registerObject());
   Sim::getDataBlockGroup()->addObject(cameraData);
   Trigger* trigger = makeTrigger();
   // The volume becomes x 0 to 4, y -4 to 0, z 0 to 4, which puts the camera's line of flight at x
   // = 2, z = 2 through its middle.
   trigger->setScale(Point3F(4.0f, 4.0f, 4.0f));
   trigger->setTransform(MatrixF(true));
   auto makeCamera = [&](bool ghost)
   {
      Camera* camera = new Camera;
      if (ghost)
         camera->setNetFlags(camera->getNetFlags() | NetObject::IsGhost);
      camera->setDataBlock(cameraData);
      EXPECT_TRUE(camera->registerObject());
      made.push_back(camera);
      camera->setPosition(Point3F(2.0f, -10.0f, 2.0f), Point3F(0.0f, 0.0f, 0.0f));
      return camera;
   };

   // Flying +y at 1.28 a tick, its 2-unit box crosses the box (y -4 to 0) from tick 4 to tick 9.
   Camera* camera = makeCamera(false);
   Move forward;
   forward.y = 1.0f;
   // Fourteen ticks carry the camera from y = -10 to about 7.92, well out on the far side.
   for (S32 i = 1; i <= 14; i++)
   {
      Con::setIntVariable("T::tick", i);
      camera->processTick(&forward);
      trigger->processTick(nullptr);
   }
   // The log is checked as well as the count, because an object that entered and left again would
   // also leave the count at 0.
   EXPECT_STREQ(Con::getVariable("T::log"), "");
   EXPECT_EQ(trigger->getNumTriggeringObjects(), 0u);

   // Placed inside by a script, at its next ticks, with and without a move.
   camera->setPosition(Point3F(2.0f, -2.0f, 2.0f), Point3F(0.0f, 0.0f, 0.0f));
   camera->processTick(nullptr);
   // The step forward takes the camera from y = -2 to about -0.72, still within the volume, so
   // both kinds of tick are tried from inside.
   camera->processTick(&forward);
   trigger->processTick(nullptr);
   EXPECT_STREQ(Con::getVariable("T::log"), "");
   EXPECT_EQ(trigger->getNumTriggeringObjects(), 0u);

   // Nor does a client's copy.
   Camera* ghost = makeCamera(true);
   ghost->setPosition(Point3F(2.0f, -2.0f, 2.0f), Point3F(0.0f, 0.0f, 0.0f));
   ghost->processTick(nullptr);
   EXPECT_EQ(trigger->getNumTriggeringObjects(), 0u);
   EXPECT_STREQ(Con::getVariable("T::log"), "");
}

TEST_F(TriggerTest, ThinkPeriodsAndADeletedObjectLeavingAtOnce)
{
   struct Case
   {
      S32 periodMs;
      S32 ticksBetweenThinks;
   };
   // The pairs fit the whole part of period / 32, plus 2: 0 gives 2, 32 gives 3, and 100 gives 3 +
   // 2 = 5.
   const Case cases[] = { { 0, 2 }, { 32, 3 }, { 100, 5 } };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.periodMs);
      // The period is on the shared data block and so is set afresh for each case. The log and
      // tick counter start again too, which is why the entry before the first tick reads enter@0.
      data->tickPeriodMS = c.periodMs;
      Con::setVariable("T::log", "");
      Con::setIntVariable("T::tick", 0);
      Trigger* trigger = makeTrigger();
      TestTriggerMover* mover = makeMover(Point3F(0.5f, -0.5f, 0.5f));
      trigger->tryEnterObject(mover);
      tick(nullptr, trigger, U32(2 * c.ticksBetweenThinks));
      const std::string expected = "enter@0 tick@" + std::to_string(c.ticksBetweenThinks) + " tick@" +
                                   std::to_string(2 * c.ticksBetweenThinks) + " ";
      EXPECT_EQ(std::string(Con::getVariable("T::log")), expected);
      // Deleted inside: the leave callback comes at once, not at the next think.
      mover->deleteObject();
      EXPECT_EQ(std::string(Con::getVariable("T::log")),
                expected + "leave@" + std::to_string(2 * c.ticksBetweenThinks) + " ");
      EXPECT_EQ(trigger->getNumTriggeringObjects(), 0u);
      // Removed so that no trigger of an earlier case is left in the same place while the next
      // case logs.
      trigger->deleteObject();
   }
}

TEST_F(TriggerTest, RightHandedBoxesAndClientCopiesNeverHoldAnything)
{
   // The right-handed box's planes face in: nothing is behind all six, though its box is the cube.
   Trigger* inward = makeTrigger(RightHanded);
   EXPECT_EQ(inward->getObjBox().max, Point3F(1.0f, 1.0f, 1.0f));
   TestTriggerMover* mover = makeMover(Point3F(0.5f, 0.5f, 0.5f));
   // The mover sits at the centre of the cube, so only the direction of the planes can keep it
   // out.
   inward->tryEnterObject(mover);
   EXPECT_EQ(inward->getNumTriggeringObjects(), 0u);

   // A client's copy (while the editor is open) neither enters nor calls script.
   Trigger* ghost = makeTrigger(LeftHanded, true);
   TestTriggerMover* inside = makeMover(Point3F(0.5f, -0.5f, 0.5f));
   ghost->tryEnterObject(inside);
   // These ten ticks log nothing, but they do advance $T::tick, which is why the server trigger's
   // entry below reads enter@10.
   tick(nullptr, ghost, 10);
   EXPECT_EQ(ghost->getNumTriggeringObjects(), 0u);
   EXPECT_STREQ(Con::getVariable("T::log"), "");

   // The server's copy of the same volume takes it.
   Trigger* server = makeTrigger(LeftHanded);
   server->tryEnterObject(inside);
   EXPECT_EQ(server->getNumTriggeringObjects(), 1u);
   EXPECT_STREQ(Con::getVariable("T::log"), "enter@10 ");

   // Without an owning group the default relays do nothing.
   EXPECT_STREQ(Con::getVariable("T::door"), "");
}

TEST_F(TriggerTest, UpdateCarriesTheVolumeAsTheServerMadeItAndRefusesCountsOutOfRange)
{
   NetConnection* conn = new NetConnection;
   Trigger* server = makeTrigger();
   MatrixF mat(true);
   mat.setPosition(Point3F(5.0f, 6.0f, 7.0f));
   server->setScale(Point3F(3.0f, 3.0f, 3.0f));
   server->setTransform(mat);
   Trigger* ghost = makeTrigger("", true);

   U8 buffer[1500] = {};
   BitStream out(buffer, sizeof(buffer));
   // The full mask sends every part of the state at once.
   server->packUpdate(conn, 0xFFFFFFFF, &out);
   BitStream in(buffer, sizeof(buffer));
   ghost->unpackUpdate(conn, &in);
   EXPECT_EQ(NetConnection::getLastError()[0], '\0');
   // The reader must stop on the very bit where the writer did. A field read at another width or
   // left unread would shift everything after it in a packet.
   EXPECT_EQ(in.getCurPos(), out.getCurPos());
   EXPECT_EQ(ghost->getTriggerPolyhedron().pointList.size(), 8u);
   EXPECT_EQ(ghost->getTriggerPolyhedron().edgeList.size(), 12u);
   // These agree only if scale, position and volume all arrived: the cube times 3 at (5, 6, 7)
   // spans (5, 3, 7) to (8, 6, 10).
   EXPECT_EQ(ghost->getWorldBox().min, server->getWorldBox().min);
   EXPECT_EQ(ghost->getWorldBox().max, server->getWorldBox().max);

   // Finite corners the server's setter takes whose planes' cross products pass floats: the ghost
   // takes the planes as the server made them.
   Trigger* far = makeTrigger("0 0 0 1e20 0 0 0 -1e20 0 0 0 1e20");
   // Confirms the premise first: 1e20 times 1e20 is 1e40, past a float's limit of about 3.4e38, so
   // the plane is expected to hold a value that is not finite.
   ASSERT_FALSE(std::isfinite(far->getTriggerPolyhedron().planeList[0].x) &&
                std::isfinite(far->getTriggerPolyhedron().planeList[0].d));
   U8 farBuffer[1500] = {};
   BitStream farOut(farBuffer, sizeof(farBuffer));
   far->packUpdate(conn, 0xFFFFFFFF, &farOut);
   BitStream farIn(farBuffer, sizeof(farBuffer));
   NetConnection::clearLastError();
   ghost->unpackUpdate(conn, &farIn);
   EXPECT_STREQ(NetConnection::getLastError(), "");
   ASSERT_EQ(ghost->getTriggerPolyhedron().planeList.size(), 6u);
   // Compared as bytes, since a nan in the plane would make an ordinary comparison fail even for
   // identical values.
   EXPECT_EQ(std::memcmp(&ghost->getTriggerPolyhedron().planeList[0], &far->getTriggerPolyhedron().planeList[0],
                         sizeof(PlaneF)),
             0);
   // Point 7 is the corner opposite the first, the corner plus all three edges.
   EXPECT_EQ(ghost->getTriggerPolyhedron().pointList[7], Point3F(1e20f, -1e20f, 1e20f));

   struct Case
   {
      const char* name;
      U32 points, planes, edges;
      U32 vertex; ///< the first edge's first vertex
   };
   // In the last case the counts themselves fit what is written; with a single point the only
   // valid vertex index is 0, so index 1 is the one bad value.
   const Case cases[] = {
      { "61 points", 61, 0, 0, 0 },
      { "33 planes", 0, 33, 0, 0 },
      { "a huge edge count", 0, 0, 0xFFFFFFFF, 0 },
      { "an edge past the points", 1, 1, 1, 1 },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      NetConnection::clearLastError();
      U8 bad[1500] = {};
      BitStream b(bad, sizeof(bad));
      // Writes only the base class part, with nothing flagged. The rest of the trigger's layout is
      // then written by hand in the order unpackUpdate reads it: transform, scale, points, planes,
      // edges, each list led by its count.
      server->GameBase::packUpdate(conn, 0, &b);
      b.writeAffineTransform(MatrixF(true).m);
      for (U32 i = 0; i < 3; i++)
         b.write(1.0f);
      b.write(c.points);
      // Writes one point at most, whatever the count claims, and likewise only a plane count of 1
      // is followed by plane data.
      for (U32 i = 0; i < c.points * 3 && i < 3; i++)
         b.write(0.0f);
      b.write(c.planes);
      for (U32 i = 0; i < c.planes * 4 && c.planes < 2; i++)
         b.write(0.0f);
      b.write(c.edges);
      if (c.edges == 1)
      {
         // An edge is two face indices followed by two vertex indices. Both faces are 0, valid
         // with one plane, so only the vertex can be at fault.
         b.write(U32(0));
         b.write(U32(0));
         b.write(c.vertex);
         b.write(U32(0));
      }
      // The reader gets all 1500 bytes, so 61 points (732 bytes) or 33 planes (528 bytes) would
      // not run off the end. The error has to come from the count.
      BitStream r(bad, sizeof(bad));
      ghost->unpackUpdate(conn, &r);
      EXPECT_NE(NetConnection::getLastError()[0], '\0');
      // A refused update leaves the ghost with the eight points of the last good one.
      EXPECT_EQ(ghost->getTriggerPolyhedron().pointList.size(), 8u);
   }
   // The connection was never registered or put in made, so the test deletes it itself.
   delete conn;
}
