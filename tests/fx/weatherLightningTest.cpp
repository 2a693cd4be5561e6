// Weather lightning: the strike timer, ground points on a floor or at the area's bottom, thunder
// from the bolt's nearest point counted down in seconds, the flash's alphas, and texture choice
// with an empty kind.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "audio/audioDataBlocks.h"
#include "fx/contentBudget.h"
#include "fx/weatherLightning.h"
#include "gameplayTestWorld.h"
#include "weatherTestFloor.h"

namespace weatherLightningTest
{
   using namespace gameplayTestWorld;

   Point3F gListener(0, 0, 0);
   Point3F testListener()
   {
      return gListener;
   }

   class WeatherLightningTest : public GameplayWorld
   {
   protected:
      WeatherLightningData* data = nullptr;
      Point3F (*savedListener)() = nullptr;

      void SetUp() override
      {
         GameplayWorld::SetUp();
         savedListener = WeatherLightning::smListenerPosition;
         WeatherLightning::smListenerPosition = testListener;
         gListener.set(0, 0, 0);
         data = new WeatherLightningData;
         EXPECT_TRUE(data->assignDataBlockId() && data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
      }
      void TearDown() override
      {
         WeatherLightning::smListenerPosition = savedListener;
         GameplayWorld::TearDown();
         // The world takes the scene graph down; the effects' environment keeps it for the tests after.
         installSceneGraph();
      }

      /// A client-side storm over 100 x 100 units from z 0 to 200 (ghost flag set, no server).
      WeatherLightning* addClientStorm()
      {
         WeatherLightning* storm = new WeatherLightning;
         storm->setNetFlags(storm->getNetFlags() | NetObject::IsGhost);
         storm->setDataBlock(data);
         storm->setTransform(placed(Point3F(0, 0, 100)));
         storm->setScale(Point3F(100, 100, 200));
         return keep(storm);
      }

      static WeatherLightningStrikeEvent at(F32 x, F32 y)
      {
         WeatherLightningStrikeEvent event;
         event.x = x;
         event.y = y;
         return event;
      }
   };
}

using namespace weatherLightningTest;

TEST_F(WeatherLightningTest, NineAMinuteStrikeAboutEvery6666Ms)
{
   WeatherLightning* storm = new WeatherLightning;
   storm->setDataBlock(data);
   keep(storm);
   U32 first = 0;
   for (U32 tick = 1; tick <= 500 && !first; tick++)
   {
      storm->processTick(nullptr);
      if (storm->getStrikeCount())
         first = tick;
   }
   EXPECT_EQ(first, 209u) << "6666 ms passed at 6688";
   storm->strikesPerMinute = 0;
   for (U32 tick = 0; tick < 500; tick++)
      storm->processTick(nullptr);
   EXPECT_EQ(storm->getStrikeCount(), 1u);
   // -1 read unsigned: 60 / 4294967295 * 1000 ms is an interval of 0, so every tick strikes.
   storm->strikesPerMinute = -1;
   for (U32 tick = 0; tick < 100; tick++)
      storm->processTick(nullptr);
   EXPECT_EQ(storm->getStrikeCount(), 101u);
}

TEST_F(WeatherLightningTest, TheBoltEndsOnTheFloorOrAtTheAreasBottom)
{
   WeatherLightning* storm = addClientStorm();
   WeatherLightningStrikeEvent middle = at(0.5f, 0.5f);
   storm->onStrikeEvent(&middle);
   ASSERT_EQ(storm->getBolts().size(), 1u);
   EXPECT_EQ(storm->getBolts()[0]->end, Point3F(0, 0, 0)) << "over empty space: the bottom";
   EXPECT_EQ(storm->getBolts()[0]->start, Point3F(0, 0, 200));

   weatherTestFloor::TestFloor* floor = new weatherTestFloor::TestFloor;
   floor->setTransform(placed(Point3F(0, 0, 30)));
   keep(floor);
   WeatherLightningStrikeEvent corner = at(0.25f, 0.75f);
   storm->onStrikeEvent(&corner);
   ASSERT_EQ(storm->getBolts().size(), 2u);
   const Point3F end = storm->getBolts()[1]->end;
   EXPECT_NEAR(end.x, -25.0f, 1e-4f);
   EXPECT_NEAR(end.y, 25.0f, 1e-4f);
   EXPECT_NEAR(end.z, 30.0f, 1e-3f);
}

TEST_F(WeatherLightningTest, ThunderComesFromTheNearestPointAfterItsTravelInSeconds)
{
   WeatherLightning* storm = addClientStorm();
   // Above the cloud end: the thunder is at the start point, 130 units away.
   gListener.set(0, 0, 330);
   WeatherLightningStrikeEvent middle = at(0.5f, 0.5f);
   storm->onStrikeEvent(&middle);
   ASSERT_EQ(storm->getPendingThunder().size(), 1u);
   const WeatherThunder& thunder = storm->getPendingThunder()[0];
   EXPECT_EQ(thunder.transform.getPosition(), Point3F(0, 0, 200));
   EXPECT_NEAR(thunder.delay, 130.0f / 330.0f, 1e-5f);
   EXPECT_EQ(thunder.sound, -1) << "no thunder sound";
   // Small frames count it down by their time, not by one a frame.
   for (U32 frame = 0; frame < 30; frame++)
      storm->advanceTime(0.01f);
   EXPECT_EQ(storm->getThunderCount(), 0u);
   storm->advanceTime(0.1f);
   EXPECT_EQ(storm->getThunderCount(), 1u);
   EXPECT_TRUE(storm->getPendingThunder().empty());

   // Beside the bolt: the nearest point is level with the listener.
   gListener.set(30, 0, 50);
   storm->onStrikeEvent(&middle);
   EXPECT_EQ(storm->getPendingThunder()[0].transform.getPosition(), Point3F(0, 0, 50));
}

TEST_F(WeatherLightningTest, OneThunderSoundIsAlwaysChosenAndNoTextureKindIsNeverIndexed)
{
   AudioProfile* thunder = addDataBlock(new AudioProfile);
   data->thunderSounds[2] = thunder;
   char error[256] = "";
   ASSERT_TRUE(data->preload(false, error));
   EXPECT_EQ(data->numThunders, 1u);
   EXPECT_EQ(data->thunderSounds[0], thunder);
   WeatherLightning* storm = addClientStorm();
   for (U32 i = 0; i < 20; i++)
   {
      WeatherLightningStrikeEvent event = at(0.1f * F32(i % 10), 0.3f);
      storm->onStrikeEvent(&event);
      EXPECT_EQ(storm->getPendingThunder().back().sound, 0);
      EXPECT_EQ(storm->getBolts().back()->boltTexture, nullptr);
      EXPECT_EQ(storm->getBolts().back()->glowTexture, nullptr);
   }
}

TEST_F(WeatherLightningTest, ATextureIsPickedAsTheCeilingOfTheFractionTimesTheCountLessOne)
{
   struct Case
   {
      F32 r;
      U32 count;
      S32 index;
   };
   const Case cases[] = { { 0.5f, 2, 0 },        { 0.51f, 2, 1 }, { 0.25f, 4, 0 }, { 0.99f, 3, 2 },
                          { 1.0f / 3.0f, 6, 1 }, { 0.0f, 3, 0 },  { 0.7f, 0, -1 } };
   for (const Case& c : cases)
      EXPECT_EQ(WeatherLightning::chooseIndex(c.r, c.count), c.index) << c.r << " of " << c.count;
}

TEST_F(WeatherLightningTest, TheFlashBrightensHoldsAndFadesAndTheBoltDiesAtItsAge)
{
   WeatherBolt bolt;
   struct Case
   {
      F32 age, bolt, glow;
   };
   const Case cases[] = { { 0.0f, 0.0f, 0.0f },         { 0.35f / 6, 0.7937f, 1.0f / 3 }, { 0.35f / 2, 1.0f, 1.0f },
                          { 0.35f * 0.6f, 1.0f, 0.4f }, { 0.35f * 5 / 6, 0.5f, 0.0f },    { 0.35f, 0.0f, 0.0f } };
   for (const Case& c : cases)
   {
      bolt.age = c.age;
      EXPECT_NEAR(bolt.boltAlpha(), c.bolt, 1e-3f) << c.age;
      EXPECT_NEAR(bolt.glowAlpha(), c.glow, 1e-3f) << c.age;
   }

   WeatherLightning* storm = addClientStorm();
   storm->boltDeathAge = 0.5f;
   WeatherLightningStrikeEvent middle = at(0.5f, 0.5f);
   storm->onStrikeEvent(&middle);
   storm->advanceTime(0.45f);
   EXPECT_EQ(storm->getBolts().size(), 1u);
   storm->advanceTime(0.1f);
   EXPECT_TRUE(storm->getBolts().empty());
}

TEST_F(WeatherLightningTest, TheDeathAgeTravelsWithThePlacement)
{
   WeatherLightning server;
   server.boltDeathAge = 2.5f;
   server.setScale(Point3F(10, 20, 30));
   std::vector<U8> buffer(256);
   BitStream out(buffer.data(), S32(buffer.size()));
   server.packUpdate(nullptr, GameBase::InitialUpdateMask, &out);
   WeatherLightning ghost;
   ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
   BitStream in(buffer.data(), out.getPosition());
   ghost.unpackUpdate(nullptr, &in);
   ASSERT_TRUE(in.isValid());
   EXPECT_EQ(ghost.boltDeathAge, 2.5f);
   EXPECT_EQ(ghost.getScale(), Point3F(10, 20, 30));
}

TEST_F(WeatherLightningTest, ClientsTakeTheDeathAgeAndAreaAsTheServerHoldsThem)
{
   // The scale is set directly, whatever its sides; the death age travels as it is.
   const struct
   {
      F32 deathAge;
      Point3F scale;
   } cases[] = {
      { 5000.0f, Point3F(0.001f, 2.0e6f, 5.0f) },
      { -1.0f, Point3F(-5.0f, 0.0f, 3.0e7f) },
      { std::numeric_limits<F32>::infinity(), Point3F(1.0e18f, -1.0e18f, 1.0f) },
   };
   for (const auto& c : cases)
   {
      CapturedOutput printed;
      WeatherLightning* storm = new WeatherLightning;
      storm->setDataBlock(data);
      storm->boltDeathAge = c.deathAge;
      storm->setScale(c.scale);
      keep(storm);
      EXPECT_EQ(storm->boltDeathAge, c.deathAge);
      EXPECT_EQ(storm->getScale(), c.scale);

      std::vector<U8> buffer(256);
      BitStream out(buffer.data(), S32(buffer.size()));
      storm->packUpdate(nullptr, GameBase::InitialUpdateMask, &out);
      WeatherLightning ghost;
      ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
      BitStream in(buffer.data(), out.getPosition());
      ghost.unpackUpdate(nullptr, &in);
      EXPECT_TRUE(in.isValid());
      EXPECT_EQ(ghost.boltDeathAge, c.deathAge);
      EXPECT_EQ(ghost.getScale(), c.scale);
      EXPECT_EQ(printed.all(), "");
   }
}

TEST_F(WeatherLightningTest, AStrikeNamingAGhostPastTheTableIsPassedOverSilently)
{
   // Flag, a ghost index of 5000 in 13 bits, x and y in 10 bits each.
   std::vector<U8> buffer(16);
   BitStream out(buffer.data(), S32(buffer.size()));
   out.writeFlag(true);
   out.writeInt(5000, 13);
   out.writeFloat(0.5f, 10);
   out.writeFloat(0.5f, 10);
   CapturedOutput printed;
   WeatherLightningStrikeEvent event;
   BitStream in(buffer.data(), out.getPosition());
   event.unpack(nullptr, &in);
   EXPECT_TRUE(in.isValid());
   EXPECT_TRUE(event.lightning.isNull());
   EXPECT_EQ(printed.all(), "");
}

TEST_F(WeatherLightningTest, TheGameBasesScaleIsTakenAsSentAndSoIsANonFinitePlacement)
{
   // The game base's part of an update, built by hand: flag, scale x y z as whole floats; no
   // datablock; none of the storm's own placement.
   for (const Point3F& sent : { Point3F(3.0e30f, 20, 1.0e7f), Point3F(-5, 0, 30) })
   {
      std::vector<U8> buffer(64);
      BitStream out(buffer.data(), S32(buffer.size()));
      out.writeFlag(true);
      out.write(sent.x);
      out.write(sent.y);
      out.write(sent.z);
      out.writeFlag(false);
      out.writeFlag(false);
      WeatherLightning ghost;
      ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
      BitStream in(buffer.data(), out.getPosition());
      ghost.unpackUpdate(nullptr, &in);
      EXPECT_EQ(ghost.getScale(), sent);
   }

   // The storm's own placement is taken as sent, also a place or side that is no finite number.
   const F32 nan = std::numeric_limits<F32>::quiet_NaN(), inf = std::numeric_limits<F32>::infinity();
   const struct
   {
      Point3F position, scale;
   } cases[] = {
      { Point3F(nan, 0, 0), Point3F(4, 5, 6) },
      { Point3F(7, 8, 9), Point3F(4, inf, 6) },
   };
   for (const auto& c : cases)
   {
      WeatherLightning ghost;
      ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
      ghost.setPosition(Point3F(1, 2, 3));
      ghost.setScale(Point3F(10, 20, 30));
      std::vector<U8> buffer(64);
      BitStream out(buffer.data(), S32(buffer.size()));
      out.writeFlag(false);
      out.writeFlag(false);
      out.writeFlag(true);
      for (F32 value : { c.position.x, c.position.y, c.position.z, c.scale.x, c.scale.y, c.scale.z, 1.0f })
         out.write(value);
      BitStream in(buffer.data(), out.getPosition());
      ghost.unpackUpdate(nullptr, &in);
      EXPECT_TRUE(in.isValid());
      // Bit for bit, so that a side that is no number compares as itself.
      const Point3F position = ghost.getPosition(), scale = ghost.getScale();
      EXPECT_EQ(std::memcmp(&position, &c.position, sizeof(Point3F)), 0);
      EXPECT_EQ(std::memcmp(&scale, &c.scale, sizeof(Point3F)), 0);
   }
}

TEST_F(WeatherLightningTest, EveryPendingThunderWaitsItsDistanceAndSounds)
{
   WeatherLightning* storm = addClientStorm();
   // A listener 4.9e6 units away would wait four hours; every strike then adds a thunder.
   gListener.set(4.9e6f, 0, 0);
   WeatherLightningStrikeEvent middle = at(0.5f, 0.5f);
   for (U32 i = 0; i < 200; i++)
      storm->onStrikeEvent(&middle);
   ASSERT_EQ(storm->getPendingThunder().size(), 200u);
   // The delay grows with the distance, at 330 units a second.
   EXPECT_NEAR(storm->getPendingThunder()[0].delay, 4.9e6f / 330.0f, 0.01f);
   // A nearer strike joins them and is heard first.
   gListener.set(0, 0, 330);
   storm->onStrikeEvent(&middle);
   EXPECT_EQ(storm->getPendingThunder().size(), 201u);
   storm->advanceTime(1.0f);
   EXPECT_EQ(storm->getThunderCount(), 1u);
   storm->advanceTime(14847.0f);
   EXPECT_EQ(storm->getThunderCount(), 1u);
   storm->advanceTime(1.0f);
   EXPECT_TRUE(storm->getPendingThunder().empty());
   EXPECT_EQ(storm->getThunderCount(), 201u);
}

TEST_F(WeatherLightningTest, PastTheClientsTotalOfLiveBoltsStrikesGoUnseenAndItIsSaidOnce)
{
   ContentBudget::reset();
   WeatherLightning* storm = addClientStorm();
   // An hour-long bolt a strike: a server striking faster than they die would pile them up.
   storm->boltDeathAge = 3600.0f;
   WeatherLightningStrikeEvent middle = at(0.5f, 0.5f);
   for (U32 i = 0; i < 310; i++)
      storm->onStrikeEvent(&middle);
   EXPECT_EQ(storm->getBolts().size(), 300u);
   EXPECT_EQ(ContentBudget::used(ContentBudget::LightningBolts, true), 300u);
   const std::string said = "The client's lightning bolts reached $pref::Budget::lightningBolts (300): fewer are made.";
   const std::string all = output.all();
   EXPECT_NE(all.find(said), std::string::npos);
   EXPECT_EQ(all.find(said), all.rfind(said));
   storm->advanceTime(3601.0f);
   EXPECT_TRUE(storm->getBolts().empty());
   EXPECT_EQ(ContentBudget::used(ContentBudget::LightningBolts, true), 0u);
   storm->onStrikeEvent(&middle);
   EXPECT_EQ(storm->getBolts().size(), 1u);
}
