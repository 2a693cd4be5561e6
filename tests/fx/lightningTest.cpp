// Lightning on the gameplay test world's local client: the strike timer, targets under the strike
// point (struck, roofed, spared), the bolts ending at the target on the client, thunder delayed by
// distance, branch widths, and the strike event refused from a client.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "audio/audioDataBlocks.h"
#include "fx/contentBudget.h"
#include "fx/lightning.h"
#include "gameplayTestWorld.h"
#include "math/mRandomGenerator.h"
#include "math/mathUtils.h"

/// A shape-based object with the player or vehicle type bit whose box answers rays.
class TestStrikeTarget : public ShapeBase
{
   typedef ShapeBase Parent;

public:
   DECLARE_CONOBJECT(TestStrikeTarget);
   TestStrikeTarget() { mNetFlags |= ScopeAlways; }
   bool onAdd() override
   {
      if (!Parent::onAdd())
         return false;
      mObjBox = Box3F(-0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 2.0f);
      resetWorldBoxes();
      return true;
   }
   bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
   {
      F32 t = 0.0f;
      Point3F normal;
      if (!MathUtils::intersectSegmentBox(mObjBox, start, end, t, normal))
         return false;
      info->t = t;
      info->normal = normal;
      info->object = this;
      return true;
   }
   void resetWorldBoxes()
   {
      updateWorldBox();
      if (!getContainer())
         addToScene();
   }
   void onRemove() override
   {
      removeFromScene();
      Parent::onRemove();
   }
   void setKind(U32 typeBit) { mTypeMask |= typeBit; }
   /// A new object box whose world box is not yet recomputed.
   void setObjectBoxOnly(const Box3F& box) { mObjBox = box; }
   /// Its place travels whole, as a player's or a vehicle's does.
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override
   {
      const U32 retMask = Parent::packUpdate(conn, mask, stream);
      const Point3F p = getPosition();
      stream->write(p.x);
      stream->write(p.y);
      stream->write(p.z);
      return retMask;
   }
   void unpackUpdate(NetConnection* conn, BitStream* stream) override
   {
      Parent::unpackUpdate(conn, stream);
      Point3F p;
      stream->read(&p.x);
      stream->read(&p.y);
      stream->read(&p.z);
      setPosition(p);
   }
};

IMPLEMENT_CO_NETOBJECT_V1(TestStrikeTarget);

namespace lightningTest
{
   using namespace gameplayTestWorld;

   class LightningTest : public GameplayWorld
   {
   protected:
      LightningData* data = nullptr;

      void SetUp() override
      {
         GameplayWorld::SetUp();
         gRandGen.setSeed(11);
         Con::evaluate("function TestStorm::applyDamage(%data, %lightning, %target, %pos, %normal)"
                       "{ $hits = $hits + 1; $hitTarget = %target; $hitPos = %pos; $hitNormal = %normal; }",
                       false, "test/lightning.cs");
         Con::setVariable("$hits", "0");
         Con::setVariable("$hitTarget", "");
         data = new LightningData;
         EXPECT_TRUE(data->assignDataBlockId() && data->registerObjectWithName("TestStorm"));
         Sim::getDataBlockGroup()->addObject(data);
         char error[256] = "";
         EXPECT_TRUE(data->preload(true, error)) << error;
      }
      void TearDown() override
      {
         GameplayWorld::TearDown();
         // The world takes the scene graph down; the effects' environment keeps it for the tests after.
         installSceneGraph();
      }

      /// A storm over 20 x 20 units from z 0 to 100 whose strikes reach the whole area.
      Lightning* addStorm(F32 chance = 1.0f)
      {
         Lightning* storm = new Lightning;
         storm->setDataBlock(data);
         storm->setTransform(placed(Point3F(0, 0, 50)));
         storm->setScale(Point3F(20, 20, 100));
         storm->strikeRadius = 100.0f;
         storm->chanceToHitTarget = chance;
         return keep(storm);
      }

      TestStrikeTarget* addTarget(U32 typeBit, const Point3F& at, bool controlled = false)
      {
         TestStrikeTarget* target = new TestStrikeTarget;
         target->setKind(typeBit);
         target->setDataBlock(addDataBlock(new ShapeBaseData));
         target->setTransform(placed(at));
         keep(target);
         if (controlled)
            target->setControllingClient(server);
         return target;
      }

      S32 hits() const { return std::atoi(Con::getVariable("$hits")); }
   };
}

using namespace lightningTest;

TEST_F(LightningTest, StrikesComeOnTheTickPastTheIntervalAndNeverWithoutARate)
{
   struct Case
   {
      S32 perMinute;
      U32 firstTick; ///< 0: none in 400 ticks
   };
   // 12 a minute: 5000 ms, passed at the 157th tick (5024 ms). -3 read unsigned is 4294967293 a
   // minute: an interval of 0 ms, passed at the first tick.
   const Case cases[] = { { 12, 157 }, { 0, 0 }, { -3, 1 }, { -1, 1 }, { 60, 32 } };
   for (const Case& c : cases)
   {
      Lightning* storm = addStorm();
      storm->strikesPerMinute = c.perMinute;
      U32 first = 0;
      for (U32 tick = 1; tick <= 400 && !first; tick++)
      {
         storm->processTick(nullptr);
         if (storm->getStrikeCount())
            first = tick;
      }
      EXPECT_EQ(first, c.firstTick) << c.perMinute << " a minute";
      storm->deleteObject();
   }
}

TEST_F(LightningTest, AnExposedTargetIsStruckAndTheBoltsEndAtItsCentreOnTheClient)
{
   Lightning* storm = addStorm();
   TestStrikeTarget* vehicle = addTarget(VehicleObjectType, Point3F(3, -2, 0));
   ASSERT_NO_FATAL_FAILURE(connect());
   Lightning* ghost = nullptr;
   for (U32 i = 0; i < 20 && !(ghost = ghostOf<Lightning>(storm)); i++)
      step(32);
   ASSERT_NE(ghost, nullptr) << output.all();
   for (U32 i = 0; i < 20 && !ghostOf<TestStrikeTarget>(vehicle); i++)
      step(32);
   ASSERT_NE(ghostOf<TestStrikeTarget>(vehicle), nullptr);

   storm->strikeRandomPoint();
   EXPECT_EQ(hits(), 1);
   EXPECT_EQ(std::string(Con::getVariable("$hitTarget")), std::to_string(vehicle->getId()));
   EXPECT_EQ(std::string(Con::getVariable("$hitPos")), "3 -2 1");
   EXPECT_EQ(std::string(Con::getVariable("$hitNormal")), "0 0 1");
   for (U32 i = 0; i < 5 && ghost->getStrikes().empty(); i++)
      step();
   ASSERT_EQ(ghost->getStrikes().size(), 1u);
   const LightningStrike& strike = *ghost->getStrikes().front();
   for (const StrikeBolt& bolt : strike.bolts)
   {
      EXPECT_NEAR(bolt.end.x, 3.0f, 1e-4f);
      EXPECT_NEAR(bolt.end.y, -2.0f, 1e-4f);
      EXPECT_NEAR(bolt.end.z, 1.0f, 1e-4f);
      EXPECT_FLOAT_EQ(bolt.start.z, 100.0f);
   }
}

TEST_F(LightningTest, ARoofedTargetIsNoCandidateAndAnUncontrolledPlayerIsSpared)
{
   ASSERT_NO_FATAL_FAILURE(connect());
   Lightning* storm = addStorm();
   TestStrikeTarget* roofed = addTarget(VehicleObjectType, Point3F(0, 0, 0));
   makeBlock(Point3F(-2, -2, 5), Point3F(2, 2, 6));
   storm->strikeRandomPoint();
   EXPECT_EQ(hits(), 0) << "the roof is what the ray meets first";
   roofed->deleteObject();

   TestStrikeTarget* idle = addTarget(PlayerObjectType, Point3F(6, 6, 0));
   storm->strikeRandomPoint();
   EXPECT_EQ(hits(), 0) << "a player nobody controls is spared";
   idle->deleteObject();

   TestStrikeTarget* driven = addTarget(PlayerObjectType, Point3F(6, 6, 0), true);
   storm->strikeRandomPoint();
   EXPECT_EQ(hits(), 1);
   EXPECT_EQ(std::string(Con::getVariable("$hitTarget")), std::to_string(driven->getId()));
}

TEST_F(LightningTest, StrikeObjectDoesNothingFurtherAndWarningFlashesStrikeNothing)
{
   Lightning* storm = addStorm(0.0f);
   TestStrikeTarget* target = addTarget(ItemObjectType, Point3F(-4, 4, 0));
   Con::evaluate((std::string("$storm = ") + std::to_string(storm->getId()) +
                  "; $target = " + std::to_string(target->getId()) + "; $storm.strikeObject($target);")
                    .c_str());
   EXPECT_EQ(hits(), 0);
   EXPECT_EQ(storm->getStrikeCount(), 0u);
   Con::evaluate("$storm.warningFlashes();");
   EXPECT_EQ(hits(), 0);
   EXPECT_EQ(storm->getStrikeCount(), 1u);
}

TEST_F(LightningTest, TheServersStormTakesTheScaleAScriptGivesIt)
{
   Lightning* storm = addStorm();
   Con::setVariable("$storm", std::to_string(storm->getId()).c_str());
   const struct
   {
      const char* given;
      const char* readBack;
   } cases[] = {
      { "300000 1 0", "300000 1 0" },
      { "2", "2 0 0" },
      { "-5 0.001 1e6", "-5 0.001 1e+06" },
   };
   for (const auto& c : cases)
   {
      Con::evaluate((std::string("$storm.setScale(\"") + c.given + "\");").c_str());
      EXPECT_STREQ(Con::evaluate("return $storm.getScale();"), c.readBack) << c.given;
   }
}

TEST_F(LightningTest, TheTargetsCentreIsItsObjectBoxScaledAndTransformed)
{
   // Scaled by 0.5 in z its world box spans z 0..1; the object box then grows to 0..4 without the
   // world box following: the centre is (0, 0, 2) scaled, at (3, -2, 0).
   Lightning* storm = addStorm();
   TestStrikeTarget* vehicle = addTarget(VehicleObjectType, Point3F(3, -2, 0));
   vehicle->setScale(Point3F(1, 1, 0.5f));
   vehicle->setObjectBoxOnly(Box3F(-0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 4.0f));
   storm->strikeRandomPoint();
   EXPECT_EQ(hits(), 1);
   EXPECT_EQ(std::string(Con::getVariable("$hitPos")), "3 -2 1");
}

TEST_F(LightningTest, ThunderWaitsForTheSoundToTravel)
{
   AudioProfile* thunder = addDataBlock(new AudioProfile);
   data->thunderSounds[0] = thunder;
   char error[256] = "";
   ASSERT_TRUE(data->preload(false, error));
   ASSERT_EQ(data->numThunders, 1u);
   Lightning* storm = addStorm();
   const F32 side = 100000.0f, half = side / 2;
   storm->setScale(Point3F(side, side, 100));
   ASSERT_NO_FATAL_FAILURE(connect());
   Lightning* ghost = nullptr;
   for (U32 i = 0; i < 20 && !(ghost = ghostOf<Lightning>(storm)); i++)
      step(32);
   ASSERT_NE(ghost, nullptr) << output.all();
   for (U32 i = 0; i < 10 && !client->getControlObject(); i++)
      step(32);
   MatrixF eye;
   ASSERT_TRUE(client->getControlCameraTransform(0.0f, &eye));
   const Point3F camera = eye.getPosition();

   LightningStrikeEvent near;
   near.x = (camera.x + 9.8f + half) / side;
   near.y = (camera.y + half) / side;
   ghost->onStrikeEvent(&near);
   EXPECT_EQ(ghost->getThunderCount(), 1u) << "within 9.9 units: at once";
   EXPECT_TRUE(ghost->getPendingThunder().empty());

   LightningStrikeEvent far;
   far.x = (camera.x + half) / side;
   far.y = (camera.y + 660.0f + half) / side;
   ghost->onStrikeEvent(&far);
   ASSERT_EQ(ghost->getPendingThunder().size(), 1u);
   EXPECT_NEAR(ghost->getPendingThunder()[0], 2.0f, 0.01f);
   ghost->advanceTime(1.9f);
   EXPECT_EQ(ghost->getThunderCount(), 1u);
   ghost->advanceTime(0.2f);
   EXPECT_EQ(ghost->getThunderCount(), 2u);
   EXPECT_TRUE(ghost->getPendingThunder().empty());
   // Strikes live 1.6 s.
   ghost->advanceTime(1.0f);
   EXPECT_TRUE(ghost->getStrikes().empty());

   // However far, thunder waits the whole travel: 49500 units, 150 s.
   LightningStrikeEvent farthest;
   farthest.x = (camera.x + half) / side;
   farthest.y = (camera.y - 49500.0f + half) / side;
   ghost->onStrikeEvent(&farthest);
   ASSERT_EQ(ghost->getPendingThunder().size(), 1u);
   EXPECT_NEAR(ghost->getPendingThunder()[0], 150.0f, 0.05f);

   // However many wait at once, each is heard (80 strikes stay within the client's live bolts).
   for (U32 i = 0; i < 80; i++)
      ghost->onStrikeEvent(&far);
   ASSERT_EQ(ghost->getPendingThunder().size(), 81u);
   ghost->advanceTime(2.1f);
   EXPECT_EQ(ghost->getThunderCount(), 82u);
   EXPECT_EQ(ghost->getPendingThunder().size(), 1u);
}

// A client's bolts are only seen: however many it draws, the script generator (the bots' numbers)
// stays where it was, so a replay drawing more or fewer of them cannot change what the bots choose.
TEST_F(LightningTest, AClientStrikeLeavesTheScriptGeneratorAlone)
{
   ContentBudget::reset();
   Lightning* storm = addStorm();
   LightningStrikeEvent event;
   event.x = event.y = 0.5f;
   const S32 before = gRandGen.getState();
   storm->onStrikeEvent(&event);
   ASSERT_EQ(storm->getStrikes().size(), 1u);
   EXPECT_EQ(gRandGen.getState(), before);
}

TEST_F(LightningTest, PastTheClientsTotalOfLiveBoltsStrikesGoUnseenAndItIsSaidOnce)
{
   ContentBudget::reset();
   ASSERT_EQ(ContentBudget::limit(ContentBudget::LightningBolts), 300u);
   Lightning* storm = addStorm();
   LightningStrikeEvent event;
   event.x = event.y = 0.5f;
   // Three bolts a strike: 100 strikes fill the total.
   for (U32 i = 0; i < 105; i++)
      storm->onStrikeEvent(&event);
   EXPECT_EQ(storm->getStrikes().size(), 100u);
   EXPECT_EQ(ContentBudget::used(ContentBudget::LightningBolts, true), 300u);
   const std::string said = "The client's lightning bolts reached $pref::Budget::lightningBolts (300): fewer are made.";
   const std::string all = output.all();
   EXPECT_NE(all.find(said), std::string::npos);
   EXPECT_EQ(all.find(said), all.rfind(said));
   // Strikes that die make room again.
   storm->advanceTime(2.0f);
   EXPECT_TRUE(storm->getStrikes().empty());
   EXPECT_EQ(ContentBudget::used(ContentBudget::LightningBolts, true), 0u);
   storm->onStrikeEvent(&event);
   EXPECT_EQ(storm->getStrikes().size(), 1u);
}

TEST_F(LightningTest, BranchesKeepTheirWidthAndTheirDepth)
{
   for (S32 seed = 1; seed <= 40; seed++)
   {
      gEffectRandGen.setSeed(seed);
      StrikeBolt bolt;
      bolt.start.set(0, 0, 100);
      bolt.end.set(0, 0, 0);
      bolt.width = 2.5f;
      bolt.build();
      bolt.seedBranches();
      EXPECT_LE(bolt.countBolts(), 1u + 15u * 9u);
      for (const auto& branch : bolt.branches)
      {
         EXPECT_GE(branch->width, 0.75f);
         EXPECT_TRUE(branch->branches.empty()) << "branches hang off their main bolt";
      }
      EXPECT_EQ(bolt.mainPath.count, 10u);
      EXPECT_EQ(bolt.finePaths.size(), 9u);
      EXPECT_EQ(bolt.mainPath.points[9].position, bolt.end);
   }
}

TEST_F(LightningTest, TheStrikeEventComesFromTheServerOnly)
{
   ASSERT_NO_FATAL_FAILURE(connect());
   for (const char* name : { "LightningStrikeEvent", "WeatherLightningStrikeEvent" })
   {
      AbstractClassRep* rep = AbstractClassRep::findClassRep(name);
      ASSERT_NE(rep, nullptr);
      EXPECT_TRUE(client->acceptsEventFrom(rep)) << name;
      EXPECT_FALSE(server->acceptsEventFrom(rep)) << name << " from a client";
   }

   // A ghost index past the table is refused before it is resolved.
   std::vector<U8> buffer(64);
   BitStream out(buffer.data(), S32(buffer.size()));
   out.writeFlag(true);
   out.writeInt(4100, 13);
   out.writeFloat(0.5f, 10);
   out.writeFloat(0.5f, 10);
   out.writeFlag(false);
   BitStream in(buffer.data(), out.getPosition());
   LightningStrikeEvent event;
   NetConnection::clearLastError();
   event.unpack(client, &in);
   EXPECT_NE(NetConnection::getLastError()[0], '\0');
   EXPECT_FALSE(event.lightning);
   NetConnection::clearLastError();
}

TEST_F(LightningTest, TheScaleIsTakenAsSentWhicheverUpdateSetsIt)
{
   // The game base's part of an update, built by hand: flag, scale x y z as whole floats; no
   // datablock; none of the storm's own placement. The server's setScale after a join sends it.
   struct Case
   {
      Point3F sent, held;
   };
   const Case cases[] = {
      { Point3F(300000.0f, -400.0f, 300.0f), Point3F(300000.0f, -400.0f, 300.0f) },
      { Point3F(3.0e30f, -1.0f, 300.0f), Point3F(3.0e30f, -1.0f, 300.0f) },
   };
   for (const Case& c : cases)
   {
      std::vector<U8> buffer(64);
      BitStream out(buffer.data(), S32(buffer.size()));
      out.writeFlag(true);
      out.write(c.sent.x);
      out.write(c.sent.y);
      out.write(c.sent.z);
      out.writeFlag(false);
      out.writeFlag(false);
      Lightning ghost;
      ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
      BitStream in(buffer.data(), out.getPosition());
      NetConnection::clearLastError();
      ghost.unpackUpdate(nullptr, &in);
      EXPECT_STREQ(NetConnection::getLastError(), "");
      EXPECT_EQ(ghost.getScale(), c.held);
   }
}
