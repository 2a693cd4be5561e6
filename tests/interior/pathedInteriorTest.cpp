// The moving part of a building: the path time's steps and wraps, the setters' clamping, what the
// update sends, and a server object and its ghost standing in one place along a path of markers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audioDataBlocks.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "game/pathedInterior.h"
#include "interior/interior.h"
#include "interior/interiorBuilder.h"
#include "interior/interiorRes.h"
#include "sceneGraph/sceneGraph.h"
#include "platform/platformTimer.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"
#include "sim/pathManager.h"
#include "sim/simPath.h"
#include "support/scratchDirectory.h"

namespace pathedInteriorTest
{
   // Opens up protected state, so that one process can hold both ends of a door without a
   // connection: makeGhost sets the flag that a ghost carries, and pendingBits shows what the
   // setters have marked for sending.
   class TestDoor : public PathedInterior
   {
   public:
      void makeGhost() { mNetFlags |= IsGhost; }
      U32 pendingBits() const { return mPendingBits; }
      // Clears all 32 mask bits, so pendingBits afterwards shows just what later calls have
      // marked.
      void clearPending() { clearMaskBits(0xFFFFFFFF); }
   };

   /// A connection the local pair may make of either end.
   class DoorConnection : public NetConnection
   {
      typedef NetConnection Parent;

   public:
      DECLARE_CONOBJECT(DoorConnection);
      bool canRemoteCreate() override { return true; }
   };

   // Writes a built interior into a fixed 1 MiB buffer and returns just the part written, as the
   // stream's position gives the length. The resource belongs to the caller of buildResource and
   // is deleted here.
   std::string fileBytes()
   {
      InteriorResource* file = InteriorBuilder::buildResource(1);
      std::vector<U8> bytes(1 << 20);
      MemStream out(U32(bytes.size()), bytes.data());
      EXPECT_TRUE(file->write(out));
      delete file;
      return std::string(reinterpret_cast<const char*>(bytes.data()), out.getPosition());
   }

   class PathedInteriorTest : public ::testing::Test
   {
   protected:
      // The scratch directory is entered first, so that the relative path of door.dif lands inside
      // it. The simulation and the managers must exist before the datablock and the group are
      // registered.
      void SetUp() override
      {
         ASSERT_TRUE(mScratch.createAndEnter("kavrelPathedInterior"));
         Sim::init();
         ResourceManager::create();
         installInteriorResource();
         installSceneGraph();
         createSceneGraphs();
         PathManager::init();
         NetConnection::clearLastError();
         mScratch.writeFile("interiors/door.dif", fileBytes());
         data = new PathedInteriorData;
         // The id is assigned before registration; && keeps that order and skips registering when
         // no id was given.
         ASSERT_TRUE(data->assignDataBlockId() && data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
         group = new SimGroup;
         ASSERT_TRUE(group->registerObject());
      }
      // Doors and ghosts go first, while the path manager, scene graphs and resource manager they
      // use still exist. The order is roughly SetUp's in reverse. An entry whose object a test has
      // already deleted reads as null and is skipped.
      void TearDown() override
      {
         for (SimObjectPtr<SimObject>& object : mObjects)
            if (object)
               object->deleteObject();
         group->deleteObject();
         PathManager::destroy();
         destroySceneGraphs();
         removeSceneGraph();
         ResourceManager::destroy();
         Sim::shutdown();
         NetConnection::clearLastError();
         EXPECT_TRUE(mScratch.leave());
      }

      /// A path of markers at x = 0 and x = 10, 500 ms each way (a loop of 1000 ms), in the group.
      Path* addPath(std::vector<U32> times = { 500, 500 })
      {
         Path* path = new Path;
         EXPECT_TRUE(path->registerObject());
         group->addObject(path);
         for (U32 i = 0; i < times.size(); i++)
         {
            Marker* marker = new Marker;
            marker->mSeqNum = S32(i);
            // A time above 2^31 - 1 goes through the signed field as a negative number: 3000000000
            // is held as -1294967296. The long path test relies on it being read back as unsigned.
            marker->mMSToNext = S32(times[i]);
            marker->mSmoothingType = PathManager::Linear;
            MatrixF at(true);
            // Marker i stands at x = 10 * i. With the default two, the first 500 ms lead from 0 to
            // 10 and the second 500 ms lead back to the first marker.
            at.setPosition(Point3F(10.0f * F32(i), 0.0f, 0.0f));
            marker->setTransform(at);
            EXPECT_TRUE(marker->registerObject());
            path->addObject(marker);
         }
         // Comes after the loop, because the path's times and positions are taken from the markers
         // it holds by then.
         path->updatePath();
         return path;
      }

      /// A door at (100, 0, 5) in the group.
      TestDoor* addDoor()
      {
         // The file, base and datablock are set before registerObject, which refuses a door whose
         // file or sub-object index is bad. Tests that want a moving door call addPath first, so
         // the path is in the group when the door joins it.
         TestDoor* door = new TestDoor;
         door->setInteriorResource("interiors/door.dif", 0);
         MatrixF base(true);
         base.setPosition(Point3F(100.0f, 0.0f, 5.0f));
         door->setBase(base, Point3F(1.0f, 1.0f, 1.0f));
         door->setDataBlock(data);
         EXPECT_TRUE(door->registerObject());
         group->addObject(door);
         mObjects.push_back(door);
         return door;
      }

      /// The client learns the server's paths.
      void sendPaths()
      {
         // Each path keeps its server index as its client id, since a door's update names its path
         // by index. This must run before a ghost reads an update from a door with a path, or the
         // read fails.
         for (U32 id = 0; id < gServerPathManager->getPathCount(); id++)
            gClientPathManager->setPath(id, new PathManager::PathEntry(gServerPathManager->getPath(S32(id))));
      }

      // Writes an update with no connection behind it, for the given mask bits. The stream is
      // written in bits, so one byte beyond its position is kept to leave room for the last ones.
      static std::vector<U8> pack(TestDoor* server, U32 mask)
      {
         std::vector<U8> bytes(1500);
         BitStream out(bytes.data(), S32(bytes.size()));
         server->packUpdate(nullptr, mask, &out);
         bytes.resize(out.getPosition() + 1);
         return bytes;
      }
      // Takes the bytes by value, so that a const update kept for later, such as the late one
      // below, still gives the stream a writable buffer of its own.
      static void unpack(TestDoor* ghost, std::vector<U8> bytes)
      {
         BitStream in(bytes.data(), S32(bytes.size()));
         ghost->unpackUpdate(nullptr, &in);
         EXPECT_TRUE(in.isValid());
      }

      // Makes a client copy in the order the code needs: ghost flag, full update, then
      // registration, because the interior's file name arrives in that update and registration
      // loads it. Call sendPaths first if the door has a path.
      TestDoor* ghostOf(TestDoor* server)
      {
         TestDoor* ghost = new TestDoor;
         ghost->makeGhost();
         unpack(ghost, pack(server, 0xFFFFFFFF));
         EXPECT_STREQ(NetConnection::getLastError(), "");
         EXPECT_TRUE(ghost->registerObject());
         mObjects.push_back(ghost);
         return ghost;
      }

      ScratchDirectory mScratch;
      PathedInteriorData* data = nullptr;
      SimGroup* group = nullptr;
      // Weak pointers, so a test may delete an object itself and TearDown passes over it.
      std::vector<SimObjectPtr<SimObject>> mObjects;
   };
}

using namespace pathedInteriorTest;

IMPLEMENT_CONOBJECT(DoorConnection);

TEST_F(PathedInteriorTest, TimeStepsTowardsTheTargetAndWrapsForEver)
{
   addPath();
   TestDoor* door = addDoor();
   // A tick is 32 ms and the loop 1000 ms. Forward, 970 + 32 = 1002 wraps to 2; backward, 20 - 32
   // = -12 wraps to 988. Targets -1 and -2 run for ever forward and backward. Any other target is
   // never overshot: from 480 just the remaining 20 is added, and from 504 just 4 is taken off.
   struct Case
   {
      const char* what;
      S32 start, target;
      std::vector<F64> times; ///< after each tick
   } cases[] = {
      { "forward for ever wraps past 1000", 970, -1, { 1002 - 1000, 34 } },
      { "backward for ever wraps below 0", 20, -2, { 988, 956 } },
      { "480 reaches 500 in one tick", 480, 500, { 500, 500 } },
      { "600 steps down by 32, then the rest", 600, 500, { 568, 536, 504, 500, 500 } },
   };
   for (const Case& c : cases)
   {
      // The position is set before the target because setPathPosition also moves the target to the
      // new time. The other way round, the target would be lost and the door would stand still.
      door->setPathPosition(c.start);
      EXPECT_EQ(door->getCurrentTime(), c.start) << c.what;
      door->setTargetPosition(c.target);
      for (F64 expected : c.times)
      {
         door->processTick(nullptr);
         EXPECT_EQ(door->getCurrentTime(), expected) << c.what;
      }
   }
}

TEST_F(PathedInteriorTest, SettersClampAndSendOnlyChanges)
{
   addPath();
   TestDoor* door = addDoor();
   struct Case
   {
      // -1 and -2 pass unchanged as the two endless directions, while -5 means nothing and becomes
      // 0. 5000 is cut to the path's total of 1000.
      S32 asked, kept;
   } targets[] = { { -5, 0 }, { -2, -2 }, { -1, -1 }, { 5000, 1000 }, { 300, 300 } };
   for (const Case& c : targets)
   {
      door->setTargetPosition(c.asked);
      EXPECT_EQ(door->getTargetTime(), c.kept) << c.asked;
   }
   // The loop above ended on 300, so after clearing the bits another 300 is no change at all.
   door->clearPending();
   door->setTargetPosition(300);
   EXPECT_EQ(door->pendingBits(), 0u) << "the same target is not sent again";
   door->setTargetPosition(400);
   // A new target marks the time as well, so that the ghost starts towards it from the server's
   // time and not from its own.
   EXPECT_EQ(door->pendingBits(), PathedInterior::TargetMask | PathedInterior::TimeMask);

   door->setPathPosition(-20);
   EXPECT_EQ(door->getCurrentTime(), 0.0);
   // A position past the end is clamped, not wrapped: 1200 gives 1000 and not 200. The target
   // follows it, so the door rests there.
   door->setPathPosition(1200);
   EXPECT_EQ(door->getCurrentTime(), 1000.0);
   EXPECT_EQ(door->getTargetTime(), 1000);
}

TEST_F(PathedInteriorTest, WithoutAPathNothingMovesOrIsSent)
{
   TestDoor* door = addDoor();
   door->setTargetPosition(-1);
   door->processTick(nullptr);
   EXPECT_EQ(door->getPathIndex(), -1);
   EXPECT_EQ(door->getCurrentTime(), 0.0);

   // The update's time and target flags stay clear: initial flag, then the two.
   std::vector<U8> bytes = pack(door, PathedInterior::TimeMask | PathedInterior::TargetMask);
   // Both bits are in the mask, so the clear time and target flags come from the door having no
   // path. The reads must follow packUpdate's order flag by flag; a field added ahead of these
   // would shift them.
   BitStream in(bytes.data(), S32(bytes.size()));
   EXPECT_FALSE(in.readFlag()); // scale
   EXPECT_FALSE(in.readFlag()); // datablock
   EXPECT_FALSE(in.readFlag()); // initial
   EXPECT_FALSE(in.readFlag()); // time
   EXPECT_FALSE(in.readFlag()); // target
}

TEST_F(PathedInteriorTest, APathOfNoTimeDoesNotMove)
{
   // With a total of 0, adding or subtracting the total can never bring a time back into range, so
   // both endless directions are tried and must leave the time at 0.
   addPath({ 0, 0 });
   TestDoor* door = addDoor();
   door->setTargetPosition(-1);
   door->processTick(nullptr);
   door->setTargetPosition(-2);
   door->processTick(nullptr);
   EXPECT_EQ(door->getCurrentTime(), 0.0);
}

TEST_F(PathedInteriorTest, APathLongerThanAnS32KeepsItsTimesAndTargets)
{
   // Two knots of 3e9 and 1000 ms: a total of 3000001000, past 2^31 but within the time's 32 bits.
   addPath({ 3000000000u, 1000u });
   TestDoor* server = addDoor();
   // Read as signed, the total would be -1294966296, and clamping to it would spoil even small
   // values such as 1000 and 2000.
   server->setPathPosition(1000);
   EXPECT_EQ(server->getCurrentTime(), 1000.0);
   server->setTargetPosition(2000);
   EXPECT_EQ(server->getTargetTime(), 2000);

   // Backward for ever from 0 wraps to the total less one step, and a ghost is sent that time.
   server->setPathPosition(0);
   server->setTargetPosition(-2);
   server->processTick(nullptr);
   // 0 - 32 wraps to 3000001000 - 32 = 3000000968. An F32 could not hold this, as its values lie
   // 256 apart in that range, hence the exact comparison in F64.
   EXPECT_EQ(server->getCurrentTime(), 3000000968.0);
   sendPaths();
   TestDoor* ghost = ghostOf(server);
   EXPECT_EQ(ghost->getCurrentTime(), 3000000968.0);

   // A target far below the time steps back by one tick.
   server->setTargetPosition(0);
   // The distance to the target, 3000000968, does not fit an S32 either. Narrowed, it would turn
   // negative and send the step the wrong way; the right step gives 3000000936.
   server->processTick(nullptr);
   EXPECT_EQ(server->getCurrentTime(), 3000000936.0);
}

TEST_F(PathedInteriorTest, ServerAndGhostStandInOnePlaceAlongThePath)
{
   addPath();
   TestDoor* server = addDoor();
   server->setPathPosition(0);
   // The ghost looks up its path while reading its first update, so the client must have the paths
   // by then.
   sendPaths();
   TestDoor* ghost = ghostOf(server);
   ASSERT_NE(ghost->getInterior(), nullptr);
   EXPECT_EQ(PathedInterior::getClientPathedInteriors(), ghost);
   EXPECT_EQ(ghost->getPathOffset(), Point3F(100.0f, 0.0f, 5.0f)) << "the base position minus the path's start";
   EXPECT_EQ(server->getPosition(), Point3F(100.0f, 0.0f, 5.0f));
   EXPECT_EQ(ghost->getPosition(), server->getPosition());

   // The target travels with the time; both sides tick by the same rule.
   server->setTargetPosition(250);
   unpack(ghost, pack(server, PathedInterior::TargetMask | PathedInterior::TimeMask));
   // 250 ms takes seven full ticks and a last step of 26, so the final two ticks also check that
   // both sides stay put on arrival.
   for (U32 tick = 0; tick < 10; tick++)
   {
      server->processTick(nullptr);
      ghost->processTick(nullptr);
      EXPECT_EQ(ghost->getCurrentTime(), server->getCurrentTime()) << tick;
      EXPECT_EQ(ghost->getPosition(), server->getPosition()) << tick;
   }
   // 250 of the first 500 ms gives x = 5 on the path, plus the offset of 100.
   EXPECT_NEAR(server->getPosition().x, 105.0f, 1e-4f) << "half way to the second marker";

   // An update three ticks late: the ghost is behind until both reach the target.
   server->setTargetPosition(750);
   // Packed before the server ticks on, so it carries the time 250 while the server is already at
   // 346 when the ghost reads it.
   const std::vector<U8> late = pack(server, PathedInterior::TargetMask | PathedInterior::TimeMask);
   for (U32 tick = 0; tick < 3; tick++)
      server->processTick(nullptr);
   unpack(ghost, late);
   // From 250 to 750 the ghost needs 16 ticks, so 20 are enough for it to arrive even though it
   // started late.
   for (U32 tick = 0; tick < 20; tick++)
   {
      server->processTick(nullptr);
      ghost->processTick(nullptr);
   }
   EXPECT_EQ(server->getCurrentTime(), 750.0);
   EXPECT_EQ(ghost->getCurrentTime(), 750.0);
   // 750 is half way through the second leg, which runs from x = 10 back to 0: again 5 + 100.
   EXPECT_NEAR(ghost->getPosition().x, 105.0f, 1e-4f) << "half way back";
   EXPECT_EQ(ghost->getPosition(), server->getPosition());

   // A jump is placed at once.
   server->setPathPosition(500);
   unpack(ghost, pack(server, PathedInterior::TargetMask | PathedInterior::TimeMask));
   // 500 is the second marker, at 10 + 100. No tick runs between the update and this check, so the
   // update itself must move the ghost.
   EXPECT_NEAR(ghost->getPosition().x, 110.0f, 1e-4f);
   EXPECT_EQ(ghost->getPosition(), server->getPosition());
}

TEST_F(PathedInteriorTest, BadFilesIndicesAndPathsAreRefused)
{
   // These doors fail to register and are in neither the group nor mObjects, so the test deletes
   // them itself.
   TestDoor* door = new TestDoor;
   door->setInteriorResource("interiors/door.dif", 1);
   door->setDataBlock(data);
   EXPECT_FALSE(door->registerObject()) << "the file has one sub-object";
   delete door;
   door = new TestDoor;
   door->setInteriorResource("../door.dif", 0);
   door->setDataBlock(data);
   EXPECT_FALSE(door->registerObject()) << "outside the content tree";
   delete door;

   // An update naming a path the client does not have cannot be read.
   addPath();
   TestDoor* server = addDoor();
   server->setPathPosition(100);
   // sendPaths is left out on purpose, so the path index in this full update finds nothing on the
   // client. The ghost is never registered and can live on the stack.
   TestDoor ghost;
   ghost.makeGhost();
   std::vector<U8> bytes = pack(server, 0xFFFFFFFF);
   BitStream in(bytes.data(), S32(bytes.size()));
   ghost.unpackUpdate(nullptr, &in);
   EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet PathedInterior::unpackUpdate()");
}

TEST_F(PathedInteriorTest, APlacementOrScaleTheServerHoldsIsTakenAndPlaysOn)
{
   struct Case
   {
      const char* name;
      // Written to the stream in this order: the first six before a flag, the last three after it.
      F32 values[9]; ///< position, rotation x y z, scale
   };
   const Case cases[] = {
      { "at 1e30", { 1e30f, 0, 0, 0, 0, 0, 1, 1, 1 } },
      { "a rotation part of 1e20", { 0, 0, 0, 1e20f, 0, 0, 1, 1, 1 } },
      { "a scale of 1e-30", { 0, 0, 0, 0, 0, 0, 1e-30f, 1, 1 } },
      { "a scale of 1e30", { 0, 0, 0, 0, 0, 0, 1, 1e30f, 1 } },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      // The error text is shared state, so it is cleared for each case; otherwise one failure
      // would show up in those after it.
      NetConnection::clearLastError();
      TestDoor ghost;
      ghost.makeGhost();
      std::vector<U8> bytes(256);
      BitStream out(bytes.data(), S32(bytes.size()));
      // An initial update written by hand, to hold values that the setters might not let through.
      // It must match unpackUpdate's order: no scale, no datablock, then the initial part with
      // file, sub-object, placement and a path index of -1 for no path, and last the clear time
      // and target flags.
      out.writeFlag(false);
      out.writeFlag(false);
      out.writeFlag(true);
      out.writeString("interiors/door.dif");
      out.write(S32(0));
      for (U32 i = 0; i < 6; i++)
         out.write(c.values[i]);
      out.writeFlag(false);
      for (U32 i = 6; i < 9; i++)
         out.write(c.values[i]);
      out.write(S32(-1));
      out.writeFlag(false);
      out.writeFlag(false);
      BitStream in(bytes.data(), S32(bytes.size()));
      ghost.unpackUpdate(nullptr, &in);
      // Held only where not finite or too small to divide by: the client plays on.
      EXPECT_STREQ(NetConnection::getLastError(), "");
      EXPECT_TRUE(in.isValid());
   }
   NetConnection::clearLastError();
}

TEST_F(PathedInteriorTest, DatablockSoundsTravelAsIds)
{
   AudioProfile* profile = new AudioProfile;
   ASSERT_TRUE(profile->assignDataBlockId() && profile->registerObject());
   data->sounds[PathedInteriorData::SustainSound] = profile;
   std::vector<U8> bytes(256);
   BitStream out(bytes.data(), S32(bytes.size()));
   data->packData(&out);
   PathedInteriorData client;
   BitStream in(bytes.data(), S32(bytes.size()));
   client.unpackData(&in);
   // An id of 0 stands for no sound, and preload leaves such a slot null.
   EXPECT_EQ(client.soundIds[PathedInteriorData::StartSound], 0u);
   EXPECT_EQ(client.soundIds[PathedInteriorData::SustainSound], profile->getId());
   char error[256] = "";
   // unpackData brings just the ids; preload turns them into pointers. Client and server share one
   // simulation here, so the lookup finds the very same profile.
   EXPECT_TRUE(client.preload(false, error));
   EXPECT_EQ(client.sounds[PathedInteriorData::SustainSound], profile);
   EXPECT_EQ(client.sounds[PathedInteriorData::StopSound], nullptr);
   profile->deleteObject();
}

TEST_F(PathedInteriorTest, ALocalConnectionPlacesTheGhostWhereTheServerStands)
{
   // The string table is global and may already exist, so the test destroys it only if it created
   // it.
   const bool ownStrings = !gNetStringTable;
   if (ownStrings)
      NetStringTable::create();
   addPath();
   TestDoor* server = addDoor();
   server->setPathPosition(0);
   // Keeps the door in scope for the client wherever the scope object is, so that ghosting does
   // not depend on distance or view.
   server->setScopeAlways();

   DoorConnection* client = new DoorConnection;
   ASSERT_TRUE(client->registerObject());
   client->setIsConnectionToServer();
   ASSERT_STREQ(client->connectLocal(), "");
   // connectLocal creates the server's end itself, so the test has to find that end by its
   // registered name.
   NetConnection* toClient = dynamic_cast<NetConnection*>(Sim::findObject("LocalClientConnection"));
   ASSERT_NE(toClient, nullptr);
   toClient->enableGhostSending();
   client->enableGhostReceiving();
   NetObject* scope = new NetObject;
   ASSERT_TRUE(scope->registerObject());
   mObjects.push_back(scope);
   toClient->setScopeObject(scope);
   auto pump = [&](U32 ms)
   {
      // Runs in 16 ms steps and rounds up: 200 gives 13 steps, or 208 ms. Dirty masks are spread
      // before the sends, so that a change goes out in the same step.
      for (U32 t = 0; t < ms; t += 16)
      {
         Platform::advanceTime(16);
         Sim::advanceTime(16);
         NetObject::propagateDirtyMasks();
         client->checkPacketSend(false);
         toClient->checkPacketSend(false);
      }
   };
   // The paths first, as a mission's start sends them, then the objects.
   gServerPathManager->transmitPaths(toClient);
   pump(200);
   // Ghosting waits for this, because the door's first update would be refused if it named a path
   // the client lacks.
   ASSERT_EQ(gClientPathManager->getPathCount(), 1u);
   toClient->activateGhosting();
   pump(300);
   PathedInterior* ghost = PathedInterior::getClientPathedInteriors();
   ASSERT_NE(ghost, nullptr);
   ASSERT_TRUE(ghost->isGhost());
   EXPECT_EQ(ghost->getPosition(), server->getPosition());

   // A target on the far marker: once the update has crossed (the connection sends every few
   // ticks, under 100 ms), the ghost follows tick by tick in the same place.
   server->setTargetPosition(500);
   for (U32 tick = 0; tick < 20; tick++)
   {
      server->processTick(nullptr);
      ghost->processTick(nullptr);
      pump(32);
      // The first three ticks are not compared, as the update with the target may still be on its
      // way. It carries the server's time, which brings the ghost level. 500 ms takes 16 ticks, so
      // both have arrived before the loop ends.
      if (tick >= 3)
      {
         EXPECT_EQ(ghost->getPosition(), server->getPosition()) << tick;
      }
   }
   EXPECT_NEAR(ghost->getPosition().x, 110.0f, 1e-4f) << "at the second marker";

   // Both ends are deleted before the string table goes.
   client->deleteObject();
   toClient->deleteObject();
   if (ownStrings)
      NetStringTable::destroy();
}
