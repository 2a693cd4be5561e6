// Splashes: the datablock's ring checks and wire form, ring timing, the splash's end, ring colours
// and alphas, and the underwater overlay's grid; fireball atmospheres: drop timing, aim and the
// update on the wire.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/bitStream.h"
#include "explosionWorld.h"
#include "fx/contentBudget.h"
#include "fx/debris.h"
#include "fx/fireballAtmosphere.h"
#include "fx/weatherLightning.h"
#include "math/mRandomGenerator.h"

using namespace explosionWorld;

namespace
{
   class SplashEffectTest : public ExplosionWorld
   {
   protected:
      Splash* splashAt(SplashData* data, const Point3F& at)
      {
         Splash* splash = new Splash;
         splash->onNewDataBlock(data);
         splash->setTransform(placed(at));
         splash->setInitialState(at, Point3F(0, 0, 1), 1.0f);
         if (!splash->registerObject())
         {
            delete splash;
            return nullptr;
         }
         return splash;
      }
   };

   class FireballTest : public ExplosionWorld
   {
   protected:
      FireballAtmosphere* atmosphere(FireballAtmosphereData* data, const char* fields)
      {
         FireballAtmosphere* object = new FireballAtmosphere;
         object->setDataBlock(data);
         if (fields)
            Con::evaluate(fields, false, "test/fireball.cs");
         return object;
      }
   };
}

TEST_F(SplashEffectTest, RingSettingsAreTakenAsTheyStandByTheSplashAndOnTheWire)
{
   struct Case
   {
      F32 frequency;
      S32 segments;
      size_t rings; ///< made by the first frame of 10 ms
   };
   // numSegments has no range: a ring has numSegments + 1 points, none below 0. ejectionFreq has none
   // either: the first frame makes trunc((1 / f + 0.01) * f) rings, none for -1 and none for 0.
   for (const Case& c : { Case{ 5.0f, 10, 1 }, Case{ 0.0f, 10, 0 }, Case{ -1.0f, 10, 0 }, Case{ 5.0f, 0, 1 },
                          Case{ 5.0f, 256, 1 }, Case{ 5.0f, 257, 1 }, Case{ 5.0f, 5000, 1 }, Case{ 5.0f, -3, 1 } })
   {
      CapturedOutput output;
      SplashData* data = dataBlock<SplashData>(
         [&](SplashData& d)
         {
            d.ejectionFreq = c.frequency;
            d.numSegments = c.segments;
         });
      Splash* splash = splashAt(data, Point3F(0, 0, 0));
      ASSERT_NE(splash, nullptr) << c.frequency << " " << c.segments;
      // Its first frame makes its rings, when one fits in the splash's total of points.
      splash->advanceTime(0.01f);
      const size_t points = c.segments < 0 ? 0 : size_t(c.segments) + 1;
      if (c.rings && points <= SplashData::MaxRingPoints)
      {
         ASSERT_EQ(splash->getRings().size(), c.rings) << c.segments;
         EXPECT_EQ(splash->getRings().front().points.size(), points) << c.segments;
      }
      else
         EXPECT_TRUE(splash->getRings().empty()) << c.frequency << " " << c.segments;
      splash->deleteObject();
      U8 buffer[1024];
      BitStream out(buffer, sizeof(buffer));
      data->packData(&out);
      BitStream in(buffer, sizeof(buffer));
      SplashData to;
      to.unpackData(&in);
      EXPECT_TRUE(in.isValid()) << c.frequency;
      EXPECT_EQ(to.ejectionFreq, c.frequency);
      EXPECT_EQ(output.all(), "") << c.frequency << " " << c.segments;
   }
}

TEST_F(SplashEffectTest, TextureNamesOutsideTheGameAreRefusedSilently)
{
   // A server names these textures: a name outside the game folder is not read, and nothing is said.
   const StringTableEntry outside = gStringTable->insert("../outside/ring");
   CapturedOutput output;
   SplashData* splash = dataBlock<SplashData>([&](SplashData& d) { d.textureName[0] = outside; });
   EXPECT_FALSE(bool(splash->textureHandle[0]));
   DebrisData* debris = dataBlock<DebrisData>([&](DebrisData& d) { d.textureName = outside; });
   EXPECT_FALSE(bool(debris->texture));
   WeatherLightningData* weather =
      dataBlock<WeatherLightningData>([&](WeatherLightningData& d) { d.strikeTextureNames[0] = outside; });
   EXPECT_EQ(weather->numStrikeTextures, 0u);
   EXPECT_EQ(output.all(), "");
}

TEST_F(SplashEffectTest, WireFormRoundTrip)
{
   ParticleEmitterData* emitter = puffEmitter();
   ExplosionData* blast = dataBlock<ExplosionData>([](ExplosionData&) {});
   SplashData from;
   from.emitterList[2] = emitter;
   from.explosion = blast;
   from.numSegments = 12;
   from.colors[1] = ColorF(0.2f, 0.4f, 0.6f, 0.8f);
   from.times[2] = 0.75f;
   from.textureName[1] = gStringTable->insert("fx/ring");
   from.ringLifetime = 1.5f;
   U8 buffer[1024];
   BitStream out(buffer, sizeof(buffer));
   from.packData(&out);
   BitStream in(buffer, sizeof(buffer));
   SplashData to;
   to.unpackData(&in);
   ASSERT_TRUE(in.isValid());
   EXPECT_EQ(to.emitterIDList[2], S32(emitter->getId()));
   EXPECT_EQ(to.emitterIDList[0], 0);
   EXPECT_EQ(to.explosionId, S32(blast->getId()));
   EXPECT_EQ(to.numSegments, 12);
   EXPECT_NEAR(to.colors[1].green, 0.4f, 1.0f / 255.0f);
   EXPECT_EQ(to.times[2], 0.75f);
   EXPECT_STREQ(to.textureName[1], "fx/ring");
   EXPECT_EQ(to.ringLifetime, 1.5f);
}

TEST_F(SplashEffectTest, RingsComeAtTheEjectionRate)
{
   SplashData* data = dataBlock<SplashData>([](SplashData& d) { d.ringLifetime = 10.0f; });
   Splash* splash = splashAt(data, Point3F(0, 0, 0));
   ASSERT_NE(splash, nullptr);
   // The timer starts full: the first frame makes a ring at once.
   splash->advanceTime(0.01f);
   EXPECT_EQ(splash->getRings().size(), 1u);
   for (U32 frame = 0; frame < 18; frame++)
      splash->advanceTime(0.01f);
   EXPECT_EQ(splash->getRings().size(), 1u);
   splash->advanceTime(0.01f);
   EXPECT_EQ(splash->getRings().size(), 2u);

   // A long frame makes two, the first with the larger head start, so it is further on.
   Splash* other = splashAt(data, Point3F(0, 0, 0));
   ASSERT_NE(other, nullptr);
   other->advanceTime(0.01f);
   other->advanceTime(0.5f);
   ASSERT_EQ(other->getRings().size(), 3u);
   auto it = other->getRings().begin();
   ++it;
   const Point3F first = it->points[0].position;
   ++it;
   const Point3F second = it->points[0].position;
   // Further out from the centre: a ring widens as it flies.
   EXPECT_GT(Point2F(first.x, first.y).len(), Point2F(second.x, second.y).len() + 0.5f);
   EXPECT_NEAR(other->getRingTimer(), 0.11f, 1e-4f);
   // numSegments + 1 points a ring.
   EXPECT_EQ(it->points.size(), 11u);
}

TEST_F(SplashEffectTest, TheSplashEndsAndGoesOnTime)
{
   SplashData* data = dataBlock<SplashData>(
      [](SplashData& d)
      {
         d.lifetimeMS = 1000;
         d.ringLifetime = 1.0f;
      });
   Splash* splash = splashAt(data, Point3F(0, 0, 0));
   ASSERT_NE(splash, nullptr);
   SimObjectPtr<Splash> alive(splash);
   U32 ticks = 0;
   while (!splash->hasEnded())
   {
      splash->processTick(nullptr);
      ticks++;
   }
   EXPECT_EQ(splash->getCurrentTime(), 1024u);
   const size_t rings = splash->getRings().size();
   splash->advanceTime(0.5f);
   EXPECT_LE(splash->getRings().size(), rings);
   while (alive)
   {
      splash->processTick(nullptr);
      ticks++;
   }
   EXPECT_EQ(ticks * 32, 2016u);
}

TEST_F(SplashEffectTest, ALifeVarianceAboveTheLifeDrawsWithinTheLifesRangeAndEnds)
{
   // life + (r mod 401) - 200 lies in -100..300; one below 0 is the shortest life.
   SplashData* data = dataBlock<SplashData>(
      [](SplashData& d)
      {
         d.lifetimeMS = 100;
         d.lifetimeVariance = 200;
      });
   for (U32 i = 0; i < 20; i++)
   {
      Splash* splash = splashAt(data, Point3F(0, 0, 0));
      ASSERT_NE(splash, nullptr);
      EXPECT_LE(splash->getEndTime(), 300u) << i;
      SimObjectPtr<Splash> alive(splash);
      for (U32 t = 0; t < 12 && !splash->hasEnded(); t++)
         splash->processTick(nullptr);
      EXPECT_TRUE(splash->hasEnded()) << i << ": " << splash->getEndTime();
      if (alive)
         alive->deleteObject();
   }
}

TEST_F(SplashEffectTest, PastTheClientsTotalOfLiveSplashesNoneIsMadeAndItIsSaidOnce)
{
   ContentBudget::reset();
   ASSERT_EQ(ContentBudget::limit(ContentBudget::Splashes), 500u);
   SplashData* data = dataBlock<SplashData>([](SplashData& d) { d.lifetimeMS = 60000; });
   for (U32 i = 0; i < 500; i++)
      ASSERT_NE(splashAt(data, Point3F(F32(i), 0, 0)), nullptr) << i;
   EXPECT_EQ(splashAt(data, Point3F(0, 0, 0)), nullptr);
   EXPECT_EQ(splashAt(data, Point3F(0, 0, 0)), nullptr);
   EXPECT_EQ(clientEffects<Splash>().size(), 500u);
   EXPECT_EQ(countPrinted("The client's splashes reached $pref::Budget::splashes (500): fewer are made."), 1u);
   clientEffects<Splash>()[0]->deleteObject();
   EXPECT_NE(splashAt(data, Point3F(0, 0, 0)), nullptr);
   for (Splash* splash : clientEffects<Splash>())
      splash->deleteObject();
   EXPECT_EQ(ContentBudget::used(ContentBudget::Splashes, true), 0u);
}

TEST_F(SplashEffectTest, ASplashEjectingFasterThanItsRingsDieKeepsAtMostMaxRingPoints)
{
   struct Case
   {
      S32 segments;
      size_t rings;
   };
   // 4096 points: 372 rings of 11 points, 15 of 257, 1 of 4096, none of 4097; 4096 of a point or of
   // none (each counted as one).
   for (const Case& c :
        { Case{ 10, 372 }, Case{ 256, 15 }, Case{ 4095, 1 }, Case{ 4096, 0 }, Case{ 0, 4096 }, Case{ -1, 4096 } })
   {
      SplashData* data = dataBlock<SplashData>(
         [&](SplashData& d)
         {
            d.ejectionFreq = 1.0e6f;
            d.ringLifetime = 1.0e6f;
            d.lifetimeMS = 60000;
            d.numSegments = c.segments;
         });
      Splash* splash = splashAt(data, Point3F(0, 0, 0));
      ASSERT_NE(splash, nullptr);
      for (U32 frame = 0; frame < 20; frame++)
         splash->advanceTime(0.05f);
      EXPECT_EQ(splash->getRings().size(), c.rings) << c.segments;
      splash->deleteObject();
   }
}

TEST_F(SplashEffectTest, ColourKeysWeighAsTheyStandAndEqualKeysTakeTheLater)
{
   // Keys out of order weigh (t - T0) / (T1 - T0) as they stand: at t = 0 with T0 0.5 and T1 0.25,
   // f = 2 and the colour is C0 x -1 + C1 x 2. Equal keys (no span) take the later colour.
   struct Case
   {
      F32 t0, t1;
      F32 red, green;
   };
   for (const Case& c : { Case{ 0.5f, 0.25f, -1.0f, 2.0f }, Case{ 0.0f, 0.0f, 0.0f, 1.0f } })
   {
      SplashData* data = dataBlock<SplashData>(
         [&](SplashData& d)
         {
            d.times[0] = c.t0;
            d.times[1] = c.t1;
            d.colors[0] = ColorF(1, 0, 0, 1);
            d.colors[1] = ColorF(0, 1, 0, 1);
         });
      Splash* splash = splashAt(data, Point3F(0, 0, 0));
      ASSERT_NE(splash, nullptr);
      splash->advanceTime(0.01f);
      ASSERT_EQ(splash->getRings().size(), 1u);
      // The colours follow the ring's age before it grows this frame: 0.
      splash->advanceTime(0.01f);
      EXPECT_FLOAT_EQ(splash->getRings().front().color.red, c.red) << c.t0;
      EXPECT_FLOAT_EQ(splash->getRings().front().color.green, c.green) << c.t0;
      splash->deleteObject();
   }
}

TEST_F(SplashEffectTest, RingAlphaPeaksAtMidLife)
{
   EXPECT_FLOAT_EQ(Splash::ringAlpha(0.25f), 0.5f);
   EXPECT_NEAR(Splash::ringAlpha(0.4999f), 1.0f, 1e-3f);
   EXPECT_FLOAT_EQ(Splash::ringAlpha(0.5f), 0.5f);
   EXPECT_FLOAT_EQ(Splash::ringAlpha(0.9f), 0.1f);
}

TEST_F(SplashEffectTest, OverlayColumnsFollowTheAspect)
{
   EXPECT_EQ(UnderwaterOverlay::columnsFor(1024, 768), 50u);
   EXPECT_EQ(UnderwaterOverlay::columnsFor(1920, 1080), 50u);
   EXPECT_EQ(UnderwaterOverlay::columnsFor(2560, 1080), 100u);
   EXPECT_EQ(UnderwaterOverlay::columnsFor(100, 0), 50u);
   // No upper limit: a strip 20 times as wide as high gets 1000 columns.
   EXPECT_EQ(UnderwaterOverlay::columnsFor(2000, 100), 1000u);
   // A viewport taller than wide keeps one screen's width of columns.
   EXPECT_EQ(UnderwaterOverlay::columnsFor(600, 800), 50u);
}

TEST_F(FireballTest, DropsFollowTheRate)
{
   DebrisData* fireball = dataBlock<DebrisData>([](DebrisData& d) { d.lifetime = 100.0f; });
   FireballAtmosphereData* data =
      dataBlock<FireballAtmosphereData>([&](FireballAtmosphereData& d) { d.fireball = fireball; });
   struct Case
   {
      F32 perMinute, frame;
      U32 frames;
   };
   // Defaults: 20 s an interval, the first drop after strictly more than 20 s.
   {
      FireballAtmosphere* sky = new FireballAtmosphere;
      sky->setDataBlock(data);
      ASSERT_TRUE(sky->registerObject());
      made.push_back(sky);
      for (U32 i = 0; i < 80; i++)
         sky->advanceTime(0.25f);
      EXPECT_EQ(sky->getDropCount(), 0u);
      sky->advanceTime(0.25f);
      EXPECT_EQ(sky->getDropCount(), 1u);
   }
   // 600 a minute in frames of 0.25 s: one a frame, the timer growing by 0.15 s.
   {
      FireballAtmosphere* sky = new FireballAtmosphere;
      sky->setDataBlock(data);
      sky->setDataField(gStringTable->insert("dropsPerMinute"), nullptr, "600");
      ASSERT_TRUE(sky->registerObject());
      made.push_back(sky);
      for (U32 i = 1; i <= 4; i++)
      {
         sky->advanceTime(0.25f);
         EXPECT_EQ(sky->getDropCount(), i);
         EXPECT_NEAR(sky->getDropTimer(), 0.15f * F32(i), 1e-4f);
      }
   }
   // The fireball datablock is shared: the atmosphere added last sets its terminal velocity to its
   // startVelocity for all.
   EXPECT_EQ(fireball->terminalVelocity, 20.0f);
   FireballAtmosphere* fast = new FireballAtmosphere;
   fast->setDataBlock(data);
   fast->setDataField(gStringTable->insert("startVelocity"), nullptr, "35");
   ASSERT_TRUE(fast->registerObject());
   made.push_back(fast);
   EXPECT_EQ(fireball->terminalVelocity, 35.0f);
}

TEST_F(FireballTest, AimAndTheUpwardDrop)
{
   DebrisData* fireball = dataBlock<DebrisData>([](DebrisData& d) { d.lifetime = 100.0f; });
   FireballAtmosphereData* data =
      dataBlock<FireballAtmosphereData>([&](FireballAtmosphereData& d) { d.fireball = fireball; });
   MatrixF camera;
   ASSERT_TRUE(client->getControlCameraTransform(0.0f, &camera));
   const Point3F centre = camera.getPosition();

   FireballAtmosphere* sky = new FireballAtmosphere;
   sky->setDataBlock(data);
   for (const char* field : { "minDropAngle", "maxDropAngle" })
      sky->setDataField(gStringTable->insert(field), nullptr, "0");
   sky->setDataField(gStringTable->insert("dropDir"), nullptr, "0 0 -1");
   ASSERT_TRUE(sky->registerObject());
   made.push_back(sky);
   ASSERT_TRUE(sky->startDrop());
   std::vector<Debris*> pieces = clientEffects<Debris>();
   ASSERT_EQ(pieces.size(), 1u);
   EXPECT_NEAR(pieces[0]->getVelocity().z, -20.0f, 1e-4f);
   const Point3F start = pieces[0]->getPosition();
   EXPECT_NEAR(start.z, 500.0f, 1e-3f);
   const F32 away = Point2F(start.x - centre.x, start.y - centre.y).len();
   EXPECT_GE(away, 60.0f - 1e-2f);
   EXPECT_LE(away, 600.0f + 1e-2f);

   // The piece is made before the distance is drawn, so its life and bounce come first.
   const S32 seed = 4321;
   gEffectRandGen.setSeed(seed);
   MRandomLCG copy(seed);
   copy.randF();
   copy.randI();
   const F32 u = copy.randF();
   ASSERT_TRUE(sky->startDrop());
   pieces = clientEffects<Debris>();
   ASSERT_EQ(pieces.size(), 2u);
   const Point3F second = pieces[0]->getPosition() == start ? pieces[1]->getPosition() : pieces[0]->getPosition();
   EXPECT_NEAR(Point2F(second.x - centre.x, second.y - centre.y).len(), (0.9f * u + 0.1f) * 600.0f, 1e-2f);

   // A flight with no downward part is not thrown.
   FireballAtmosphere* level = new FireballAtmosphere;
   level->setDataBlock(data);
   for (const char* field : { "minDropAngle", "maxDropAngle" })
      level->setDataField(gStringTable->insert(field), nullptr, "0");
   level->setDataField(gStringTable->insert("dropDir"), nullptr, "1 0 0");
   ASSERT_TRUE(level->registerObject());
   made.push_back(level);
   EXPECT_FALSE(level->startDrop());
   EXPECT_EQ(clientEffects<Debris>().size(), 2u);

   // dropDir is used normalised.
   FireballAtmosphere* slanted = new FireballAtmosphere;
   slanted->setDataBlock(data);
   slanted->setDataField(gStringTable->insert("dropDir"), nullptr, "1 1 -1");
   ASSERT_TRUE(slanted->registerObject());
   made.push_back(slanted);
   EXPECT_NEAR(slanted->getDropDir().len(), 1.0f, 1e-5f);
   EXPECT_NEAR(slanted->getDropDir().x, 1.0f / std::sqrt(3.0f), 1e-5f);
}

TEST_F(FireballTest, DatablockWireFormRoundTrip)
{
   DebrisData* fireball = dataBlock<DebrisData>([](DebrisData&) {});
   FireballAtmosphereData from;
   from.fireball = fireball;
   U8 buffer[256];
   BitStream out(buffer, sizeof(buffer));
   from.packData(&out);
   BitStream in(buffer, sizeof(buffer));
   FireballAtmosphereData to;
   to.unpackData(&in);
   ASSERT_TRUE(in.isValid());
   EXPECT_EQ(to.fireballId, S32(fireball->getId()));
   // An id that names no debris kind is reported and left unset.
   to.fireballId = S32(dataBlock<ExplosionData>([](ExplosionData&) {})->getId());
   to.fireball = nullptr;
   ASSERT_TRUE(to.assignDataBlockId() && to.registerObject());
   EXPECT_EQ(to.fireball, nullptr);
   EXPECT_TRUE(printed("FireballAtmosphereData::preload: Invalid packet, bad datablockId(fireball)"));
   to.unregisterObject();
}

TEST_F(FireballTest, AnUpdateIsTakenAsSentAndADropBeyondTheWorldIsNotThrown)
{
   struct Case
   {
      const char* name;
      U32 index;
      F32 value;
      const char* field;
      const char* text;
   };
   // The reader stores what the server holds, however far.
   const Case cases[] = {
      { "usable", 0, 600.0f, "dropRadius", "600" },
      { "a radius of 1e30", 0, 1e30f, "dropRadius", "1e+30" },
      { "a velocity of 1e30", 4, 1e30f, "startVelocity", "1e+30" },
      { "a height of -1e30", 5, -1e30f, "dropHeight", "-1e+30" },
      { "a rate that is no number", 1, NAN, "dropsPerMinute", "nan" },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      NetConnection::clearLastError();
      F32 values[9] = { 600, 3, 30, 0, 20, 500, 0.5f, 0.5f, -0.5f };
      values[c.index] = c.value;
      U8 buffer[128];
      BitStream out(buffer, sizeof(buffer));
      out.writeFlag(false);
      out.writeFlag(false);
      out.writeFlag(true);
      for (F32 value : values)
         out.write(value);
      FireballAtmosphere ghost;
      BitStream in(buffer, S32(out.getPosition()));
      ghost.unpackUpdate(nullptr, &in);
      EXPECT_STREQ(NetConnection::getLastError(), "");
      EXPECT_TRUE(in.isValid());
      EXPECT_STREQ(ghost.getDataField(gStringTable->insert(c.field), nullptr), c.text);
   }
   NetConnection::clearLastError();

   // A fireball that would start or fly past the world's coordinates is not thrown.
   DebrisData* fireball = dataBlock<DebrisData>([](DebrisData& d) { d.lifetime = 100.0f; });
   FireballAtmosphereData* data =
      dataBlock<FireballAtmosphereData>([&](FireballAtmosphereData& d) { d.fireball = fireball; });
   const size_t before = clientEffects<Debris>().size();
   for (const char* far : { "dropHeight 2e18", "startVelocity 2e18", "dropRadius 1e39" })
   {
      SCOPED_TRACE(far);
      FireballAtmosphere* sky = new FireballAtmosphere;
      sky->setDataBlock(data);
      sky->setDataField(gStringTable->insert("dropDir"), nullptr, "0 0 -1");
      const std::string field(far, std::strchr(far, ' '));
      sky->setDataField(gStringTable->insert(field.c_str()), nullptr, std::strchr(far, ' ') + 1);
      ASSERT_TRUE(sky->registerObject());
      made.push_back(sky);
      EXPECT_FALSE(sky->startDrop());
      EXPECT_EQ(clientEffects<Debris>().size(), before);
   }
}
