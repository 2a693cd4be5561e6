// The explosion datablock's checks and wire form, and the explosion object's timing, shape life,
// camera shake, burst, sub-explosions and coverage, on the gameplay world's loopback client.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "explosionWorld.h"
#include "fx/contentBudget.h"
#include "game/projectile.h"
#include "game/staticShape.h"
#include "ts/tsShape.h"

using namespace explosionWorld;

namespace
{
   class ExplosionTest : public ExplosionWorld
   {
   protected:
      static void ticks(Explosion* explosion, U32 count)
      {
         SimObjectPtr<Explosion> alive(explosion);
         for (U32 i = 0; i < count && alive; i++)
            explosion->processTick(nullptr);
      }
   };

   /// `data` written as a server sends it and read into a fresh datablock.
   template <class T> void roundTrip(T& from, T& to)
   {
      U8 buffer[2048];
      BitStream out(buffer, sizeof(buffer));
      from.packData(&out);
      ASSERT_TRUE(out.isValid());
      BitStream in(buffer, sizeof(buffer));
      to.unpackData(&in);
      ASSERT_TRUE(in.isValid());
   }
}

TEST_F(ExplosionTest, DatablockChecksWarnAndClamp)
{
   ExplosionData* data = dataBlock<ExplosionData>(
      [](ExplosionData& d)
      {
         d.explosionScale = Point3F(0.0f, 2.0f, 0.005f);
         d.delayMS = 20;
         d.delayVariance = 50;
         d.debrisVelocityVariance = -2.0f;
      },
      "ScaledBlast");
   EXPECT_EQ(countPrinted("ExplosionData(ScaledBlast)::onAdd: ExplosionScale components must be >= 0.01"), 1u);
   EXPECT_FLOAT_EQ(data->explosionScale.x, 0.01f);
   EXPECT_FLOAT_EQ(data->explosionScale.y, 2.0f);
   EXPECT_FLOAT_EQ(data->explosionScale.z, 0.01f);
   EXPECT_TRUE(printed("ExplosionData(ScaledBlast) delayVariance > delayMS"));
   EXPECT_EQ(data->delayVariance, 20);
   // Only a speed variance above 1000 is clamped: a negative one spreads the speeds alike.
   EXPECT_FLOAT_EQ(data->debrisVelocityVariance, -2.0f);
   EXPECT_FALSE(printed("ExplosionData(ScaledBlast) debrisVelocityVariance"));

   // Each light radius is held to 0..20 and its warning names it.
   struct Radius
   {
      const char* script;
      const F32* value;
      F32 kept;
      const char* name;
   };
   const Radius radii[] = { { "ScaledBlast.lightStartRadius = 25;", &data->lightStartRadius, 20.0f,
                              "lightStartRadius" },
                            { "ScaledBlast.lightEndRadius = -3;", &data->lightEndRadius, 0.0f, "lightEndRadius" } };
   for (const Radius& r : radii)
   {
      Con::evaluate(r.script, false, "test/radius.cs");
      EXPECT_EQ(*r.value, r.kept) << r.script;
      EXPECT_EQ(countPrinted(std::string("invalid value for ") + r.name + ": Must be between 0 and 20"), 1u)
         << r.script;
   }

   // A shape that is not there fails preload with the whole message.
   ExplosionData missing;
   missing.dtsFileName = gStringTable->insert("shapes/nothing.dts");
   char error[256] = "";
   EXPECT_FALSE(missing.preload(false, error));
   EXPECT_STREQ(error, "ExplosionData: Couldn't load shape \"shapes/nothing.dts\"");
}

TEST_F(ExplosionTest, WireFormKeepsQuantisedValuesAndSendsTheKeysInUse)
{
   ParticleEmitterData* emitter = puffEmitter();
   DebrisData* debris = dataBlock<DebrisData>([](DebrisData&) {});
   struct Case
   {
      F32 times[4];
      U32 keys;
   };
   for (const Case& c : { Case{ { 0, 1, 1, 1 }, 2 }, Case{ { 0, 0.5f, 0.8f, 1 }, 4 } })
   {
      ExplosionData from;
      for (U32 i = 0; i < 4; i++)
      {
         from.times[i] = c.times[i];
         from.sizes[i] = Point3F(0.5f * F32(i + 1), 1.25f, 3.0f);
      }
      EXPECT_EQ(from.sentKeyCount(), c.keys);
      from.dtsFileName = gStringTable->insert("shapes/fireball.dts");
      from.particleEmitter = emitter;
      from.emitterList[2] = emitter;
      from.debrisList[0] = debris;
      from.particleDensity = 42;
      from.explosionScale = Point3F(1.5f, 2.25f, 0.5f);
      from.playSpeed = 1.35f;
      from.debrisThetaMax = 45.7f;
      from.debrisPhiMin = 10.0f;
      from.debrisNum = 7;
      from.debrisVelocity = 3.14f;
      from.delayMS = 100;
      from.lifetimeMS = 1000;
      from.lightStartRadius = 10.0f;
      from.lightEndColor = ColorF(1.0f, 0.5f, 0.0f, 1.0f);
      ExplosionData to;
      roundTrip(from, to);
      EXPECT_STREQ(to.dtsFileName, "shapes/fireball.dts");
      EXPECT_EQ(to.particleEmitterId, S32(emitter->getId()));
      EXPECT_EQ(to.emitterIDList[2], S32(emitter->getId()));
      EXPECT_EQ(to.emitterIDList[0], 0);
      EXPECT_EQ(to.debrisIDList[0], S32(debris->getId()));
      EXPECT_EQ(to.particleDensity, 42);
      EXPECT_FLOAT_EQ(to.explosionScale.y, 2.25f);
      EXPECT_NEAR(to.playSpeed, 1.35f, 0.05f);
      EXPECT_FLOAT_EQ(to.debrisThetaMax, 45.0f);
      EXPECT_EQ(to.debrisNum, 7);
      EXPECT_NEAR(to.debrisVelocity, 3.1f, 1e-4f);
      EXPECT_EQ(to.delayMS, 96);
      EXPECT_EQ(to.lifetimeMS, 992);
      EXPECT_NEAR(to.lightStartRadius, 10.0f, 20.0f / 255.0f);
      EXPECT_NEAR(to.lightEndColor.green, 0.5f, 1.0f / 127.0f);
      for (U32 i = 0; i < 4; i++)
      {
         // Keys that do not travel keep their defaults.
         const bool sent = i < c.keys;
         EXPECT_NEAR(to.times[i], sent ? c.times[i] : ExplosionData().times[i], 1.0f / 255.0f) << i;
         EXPECT_NEAR(to.sizes[i].x, sent ? 0.5f * F32(i + 1) : 1.0f, 0.01f) << i;
      }
   }
}

TEST_F(ExplosionTest, NegativeVariancesAndAnOffsetThatIsNoNumberStandAsGiven)
{
   // Only a variance above its value is clamped; the draws take a negative one unsigned. An offset
   // that is no number is not below 0, and travels as the server holds it.
   ExplosionData* data = dataBlock<ExplosionData>(
      [](ExplosionData& d)
      {
         d.delayMS = 20;
         d.delayVariance = -1;
         d.lifetimeMS = 1000;
         d.lifetimeVariance = -64;
         d.offset = std::numeric_limits<F32>::quiet_NaN();
      },
      "LooseBlast");
   EXPECT_EQ(data->delayVariance, -1);
   EXPECT_EQ(data->lifetimeVariance, -64);
   EXPECT_TRUE(std::isnan(data->offset));
   EXPECT_FALSE(printed("ExplosionData(LooseBlast) offset"));
   ExplosionData to;
   roundTrip(*data, to);
   EXPECT_TRUE(std::isnan(to.offset));
}

TEST_F(ExplosionTest, TimesTravelAsTheLow16BitsOfTheir32MsSteps)
{
   // The value shifted right by 5 as a signed integer, its low 16 bits sent, shifted back on arrival.
   ExplosionData from;
   from.delayMS = -1;
   from.delayVariance = -64;
   from.lifetimeMS = 65536 * 32;
   from.lifetimeVariance = 65538 * 32;
   ExplosionData to;
   roundTrip(from, to);
   EXPECT_EQ(to.delayMS, 65535 * 32);
   EXPECT_EQ(to.delayVariance, 65534 * 32);
   EXPECT_EQ(to.lifetimeMS, 0);
   EXPECT_EQ(to.lifetimeVariance, 2 * 32);
}

TEST_F(ExplosionTest, AServersCopyTakesItsValuesAsSent)
{
   // An offset endlessly below 0, a life variance past the life and a play speed of 0, set once
   // the server's datablock stood: the client's copy registers with them, without a warning.
   ExplosionData from;
   from.offset = -std::numeric_limits<F32>::infinity();
   from.lifetimeMS = 64;
   from.lifetimeVariance = 992;
   from.playSpeed = 0.0f;
   ExplosionData* to = dataBlock<ExplosionData>([&](ExplosionData& d) { roundTrip(from, d); }, "SentBlast");
   EXPECT_FALSE(printed("ExplosionData(SentBlast)"));
   EXPECT_EQ(to->offset, -std::numeric_limits<F32>::infinity());
   EXPECT_EQ(to->lifetimeMS, 64);
   EXPECT_EQ(to->lifetimeVariance, 992);
   EXPECT_EQ(to->playSpeed, 0.0f);
}

TEST_F(ExplosionTest, AServersCopyMendsALifeTheWiresStepsTookToNothing)
{
   // Valid lives on the server, sent in 32 ms steps: one that arrives as 0 meets the add's check
   // and its warning; the variance, which arrives no greater, stands.
   const struct
   {
      S32 life, variance;
      S32 gotLife, gotVariance;
      bool warned;
   } cases[] = {
      { 16, 0, 1, 0, true },
      { 31, 31, 1, 0, true },
      { 40, 0, 32, 0, false },
      { 1000, 999, 992, 992, false },
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(testing::Message() << "life " << c.life << " variance " << c.variance);
      ExplosionData from;
      from.lifetimeMS = c.life;
      from.lifetimeVariance = c.variance;
      output.clear();
      ExplosionData* to = dataBlock<ExplosionData>([&](ExplosionData& d) { roundTrip(from, d); }, "SteppedBlast");
      EXPECT_EQ(to->lifetimeMS, c.gotLife);
      EXPECT_EQ(to->lifetimeVariance, c.gotVariance);
      EXPECT_EQ(printed("ExplosionData(SteppedBlast) lifetimeMS < 1"), c.warned) << output.all();
      EXPECT_EQ(countPrinted("ExplosionData(SteppedBlast)"), c.warned ? 1u : 0u) << output.all();
      to->deleteObject();
   }
}

TEST_F(ExplosionTest, ALifeVarianceAboveTheLifeDrawsWithinTheLifesRangeAndEnds)
{
   // The life is drawn between life - variance and life + variance, in unsigned arithmetic; a draw
   // below 0 would wrap to some 49 days: the explosion goes off at its delay and ends the tick after
   // (at 64 ms without a delay, 160 ms with one of 100). A variance of -1 travels as 65535 steps of
   // 32 ms; taken unsigned where it stands, it is above every draw but the last 999 of 2^32.
   const struct
   {
      S32 life, variance, delay;
      bool sent;
      U32 most;
      bool allGoOff; ///< every draw is below 0 (but for 999 in 2^32)
   } cases[] = {
      { 100, 200, 0, true, 96 + 192, false },
      { 100, 200, 100, true, 96 + 192, false },
      { 1000, -1, 0, true, 992 + 65535 * 32, false },
      { 1000, -1, 0, false, 999, true },
      { 1000, -1, 100, false, 999, true },
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(testing::Message() << "life " << c.life << " variance " << c.variance << " delay " << c.delay
                                      << " sent " << c.sent);
      ExplosionData from;
      from.lifetimeMS = c.life;
      from.lifetimeVariance = c.variance;
      from.delayMS = c.delay;
      ExplosionData* data = dataBlock<ExplosionData>(
         [&](ExplosionData& d)
         {
            if (c.sent)
               roundTrip(from, d);
            else
            {
               d.lifetimeMS = c.life;
               d.lifetimeVariance = c.variance;
               d.delayMS = c.delay;
            }
         });
      for (U32 i = 0; i < 30; i++)
      {
         Explosion* explosion = explosionAt(data, Point3F(0, 0, 5));
         ASSERT_NE(explosion, nullptr);
         EXPECT_LE(explosion->getEndTime(), c.most);
         SimObjectPtr<Explosion> alive(explosion);
         if (c.most <= 999)
         {
            const bool goesOff = explosion->getEndTime() > explosion->getDelay();
            bool wentOff = explosion->hasExploded();
            for (U32 t = 0; t < (c.most + 31) / 32 && alive; t++)
            {
               ticks(explosion, 1);
               wentOff = wentOff || (alive && explosion->hasExploded());
            }
            EXPECT_FALSE(alive);
            if (goesOff || c.allGoOff)
               EXPECT_TRUE(wentOff);
         }
         if (alive)
            explosion->deleteObject();
      }
   }
}

TEST_F(ExplosionTest, ADelayAndALifeBothDrawnBelowZeroEndAtOnce)
{
   // 0 + (r mod 385) - 192 lies in -192..192, 32 + the same in -160..224. A delay below 0 wraps to some 49 days, as the
   // unsigned draw gives: such an explosion never goes off. With a life below 0 too it would live as
   // long, holding its place in the client's budget; it ends at its first tick.
   // Sent by a server (a copy it sends skips the add's variance checks): 0, 192 and 32, 192 arrive.
   ExplosionData from;
   from.delayMS = 0;
   from.delayVariance = 200;
   from.lifetimeMS = 32;
   from.lifetimeVariance = 200;
   ExplosionData* data = dataBlock<ExplosionData>([&](ExplosionData& d) { roundTrip(from, d); });
   U32 wrappedDelays = 0;
   for (U32 i = 0; i < 30; i++)
   {
      Explosion* explosion = explosionAt(data, Point3F(0, 0, 5));
      ASSERT_NE(explosion, nullptr);
      SimObjectPtr<Explosion> alive(explosion);
      if (explosion->getDelay() > 192u)
      {
         wrappedDelays++;
         EXPECT_LE(explosion->getEndTime(), 224u) << i;
      }
      ticks(explosion, 11);
      EXPECT_FALSE(alive) << i;
      if (alive)
         explosion->deleteObject();
   }
   // About half the delays are drawn below 0 and kept as the unsigned draw gives them.
   EXPECT_GT(wrappedDelays, 0u);
}

TEST_F(ExplosionTest, DelayedExplosionStartsAtTheFourthTick)
{
   ParticleEmitterData* emitter = puffEmitter();
   ExplosionData* data = dataBlock<ExplosionData>(
      [&](ExplosionData& d)
      {
         d.delayMS = 100;
         d.lifetimeMS = 2000;
         d.emitterList[0] = emitter;
      });
   Explosion* explosion = explosionAt(data, Point3F(0, 0, 5));
   ASSERT_NE(explosion, nullptr);
   EXPECT_EQ(explosion->getDelay(), 100u);
   for (U32 tick = 1; tick <= 3; tick++)
   {
      ticks(explosion, 1);
      EXPECT_FALSE(explosion->hasExploded()) << tick;
      EXPECT_EQ(explosion->getEmitter(0), nullptr);
   }
   ticks(explosion, 1);
   EXPECT_EQ(explosion->getCurrentTime(), 128u);
   EXPECT_TRUE(explosion->hasExploded());
   EXPECT_NE(explosion->getEmitter(0), nullptr);
}

TEST_F(ExplosionTest, ShapeSequenceSetsTheLife)
{
   Resource<TSShape> fireball = gResourceManager->load("shapes/fireball.dts");
   ASSERT_FALSE(fireball.isNull());
   TSShape* shape = fireball;
   const S32 ambient = shape->findSequence(shape->findName("ambient"));
   ASSERT_GE(ambient, 0);
   EXPECT_EQ(shape->sequences[ambient].flags & TSShape::Sequence::SeqCyclic, 0u);
   shape->sequences[ambient].duration = 2.0f;

   ExplosionData* data = dataBlock<ExplosionData>(
      [](ExplosionData& d)
      {
         d.dtsFileName = gStringTable->insert("shapes/fireball.dts");
         d.playSpeed = 2.0f;
         d.lifetimeMS = 5000;
         d.explosionScale = Point3F(2, 2, 2);
      });
   EXPECT_EQ(data->explosionAnimation, ambient);
   Explosion* explosion = explosionAt(data, Point3F(0, 0, 5));
   ASSERT_NE(explosion, nullptr);
   ASSERT_TRUE(explosion->hasExploded());
   EXPECT_NE(explosion->getShapeInstance(), nullptr);
   EXPECT_EQ(explosion->getEndTime(), 1000u);
   EXPECT_FLOAT_EQ(explosion->getScale().x, 2.0f);
   SimObjectPtr<Explosion> alive(explosion);
   ticks(explosion, 31);
   EXPECT_TRUE(alive);
   ticks(explosion, 1);
   EXPECT_FALSE(alive);
}

TEST_F(ExplosionTest, CameraShakesNearTheControlObjectOnly)
{
   const Point3F eye = client->getControlObject()->getPosition();
   struct Case
   {
      F32 distance;
      bool shakes;
   };
   for (const Case& c : { Case{ 5.0f, true }, Case{ 10.0f, false }, Case{ 12.0f, false } })
   {
      gCamFXMgr.clear();
      // A frequency of 1 on x and no falloff: a quarter second in, the x offset is the amplitude.
      ExplosionData* data = dataBlock<ExplosionData>(
         [](ExplosionData& d)
         {
            d.shakeCamera = true;
            d.camShakeRadius = 10.0f;
            d.camShakeAmp = Point3F(36, 36, 36);
            d.camShakeFreq = Point3F(1, 1, 1);
            d.camShakeDuration = 100.0f;
            d.camShakeFalloff = 0.0f;
         });
      ASSERT_NE(explosionAt(data, eye + Point3F(c.distance, 0, 0)), nullptr);
      ASSERT_EQ(gCamFXMgr.getCount(), c.shakes ? 1u : 0u) << c.distance;
      if (!c.shakes)
         continue;
      gCamFXMgr.update(0.25f);
      EXPECT_NEAR(gCamFXMgr.getTrans().getPosition().x, 1.0f, 1e-4f);
   }
}

TEST_F(ExplosionTest, FadeScalesTheBurst)
{
   ParticleEmitterData* emitter = puffEmitter();
   ExplosionData* data = dataBlock<ExplosionData>(
      [&](ExplosionData& d)
      {
         d.particleEmitter = emitter;
         d.particleDensity = 10;
      });
   for (F32 fade : { 1.0f, 0.5f })
   {
      const std::vector<ParticleEmitter*> before = clientEffects<ParticleEmitter>();
      ASSERT_NE(explosionAt(data, Point3F(0, 0, 5), fade), nullptr);
      U32 particles = 0;
      for (ParticleEmitter* burst : clientEffects<ParticleEmitter>())
         if (std::find(before.begin(), before.end(), burst) == before.end())
            particles += burst->getParticleCount();
      EXPECT_EQ(particles, fade == 1.0f ? 10u : 5u);
   }
}

TEST_F(ExplosionTest, ASelfNamingSubExplosionStopsAtTheClientsTotal)
{
   // Sub-explosions nest as deep as they are named: a kind naming itself twice runs until the
   // client's 500 live explosions are all made.
   ContentBudget::reset();
   ExplosionData* data = dataBlock<ExplosionData>([](ExplosionData&) {}, "SelfNamedBlast");
   data->explosionList[0] = data;
   data->explosionList[1] = data;
   ASSERT_NE(explosionAt(data, Point3F(0, 0, 5)), nullptr);
   EXPECT_EQ(clientEffects<Explosion>().size(), 500u);
}

TEST_F(ExplosionTest, AHundredThousandSelfNamedSubExplosionsAreAllMadeInTheirOrder)
{
   // A client allowing 100,000 live explosions: a kind naming itself twice makes them all, where
   // one nested start per explosion overflowed the stack past some 20,000.
   ContentBudget::consoleInit();
   Con::setIntVariable("$pref::Budget::explosions", 100000);
   ContentBudget::reset();
   ExplosionData* data = dataBlock<ExplosionData>([](ExplosionData&) {}, "SelfNamedBlast");
   data->explosionList[0] = data;
   data->explosionList[1] = data;
   const bool made = explosionAt(data, Point3F(0, 0, 5)) != nullptr;
   const size_t count = clientEffects<Explosion>().size();
   for (Explosion* explosion : clientEffects<Explosion>())
      explosion->deleteObject();
   Con::setIntVariable("$pref::Budget::explosions", 500);
   ContentBudget::reset();
   EXPECT_TRUE(made);
   EXPECT_EQ(count, 100000u);

   // A short chain starts each sub-explosion as it is named, inside its parent's start: A names B
   // and C, B names D; they are made A, B, D, C.
   ExplosionData* d = dataBlock<ExplosionData>([](ExplosionData&) {}, "BlastD");
   ExplosionData* c = dataBlock<ExplosionData>([](ExplosionData&) {}, "BlastC");
   ExplosionData* b = dataBlock<ExplosionData>([](ExplosionData&) {}, "BlastB");
   ExplosionData* a = dataBlock<ExplosionData>([](ExplosionData&) {}, "BlastA");
   b->explosionList[0] = d;
   a->explosionList[0] = b;
   a->explosionList[1] = c;
   ASSERT_NE(explosionAt(a, Point3F(0, 0, 5)), nullptr);
   std::vector<Explosion*> chain = clientEffects<Explosion>();
   std::sort(chain.begin(), chain.end(), [](Explosion* x, Explosion* y) { return x->getId() < y->getId(); });
   std::vector<ExplosionData*> kinds;
   for (Explosion* explosion : chain)
      kinds.push_back(explosion->getExplosionData());
   EXPECT_EQ(kinds, (std::vector<ExplosionData*>{ a, b, d, c }));
}

TEST_F(ExplosionTest, PastTheClientsTotalOfLiveExplosionsNoneIsMadeAndItIsSaidOnce)
{
   ContentBudget::reset();
   ASSERT_EQ(ContentBudget::limit(ContentBudget::Explosions), 500u);
   // Long-lived: a server firing faster than they die would otherwise pile them up.
   ExplosionData* data = dataBlock<ExplosionData>([](ExplosionData& d) { d.lifetimeMS = 60000; }, "LongBlast");
   std::vector<SimObjectPtr<Explosion>> made;
   for (U32 i = 0; i < 500; i++)
   {
      Explosion* explosion = explosionAt(data, Point3F(F32(i % 20), F32(i / 20), 5));
      ASSERT_NE(explosion, nullptr) << i;
      made.push_back(explosion);
   }
   EXPECT_EQ(explosionAt(data, Point3F(0, 0, 5)), nullptr);
   EXPECT_EQ(explosionAt(data, Point3F(0, 0, 5)), nullptr);
   EXPECT_EQ(clientEffects<Explosion>().size(), 500u);
   EXPECT_EQ(ContentBudget::used(ContentBudget::Explosions, true), 500u);
   EXPECT_EQ(countPrinted("The client's explosions reached $pref::Budget::explosions (500): fewer are made."), 1u);
   // One gone makes room for one.
   made[0]->deleteObject();
   EXPECT_NE(explosionAt(data, Point3F(0, 0, 5)), nullptr);
   EXPECT_EQ(explosionAt(data, Point3F(0, 0, 5)), nullptr);
   for (Explosion* explosion : clientEffects<Explosion>())
      explosion->deleteObject();
   EXPECT_EQ(ContentBudget::used(ContentBudget::Explosions, true), 0u);
}

TEST_F(ExplosionTest, AShapesExplosionThatCannotBeRegisteredIsReportedUnderTheShapesDatablock)
{
   ExplosionData* blast = dataBlock<ExplosionData>([](ExplosionData&) {}, "CrateBlast");
   StaticShapeData* data = new StaticShapeData;
   data->shapeName = gStringTable->insert(BoxShape);
   ASSERT_TRUE(data->assignDataBlockId() && data->registerObjectWithName("CrateData"));
   Sim::getDataBlockGroup()->addObject(data);
   char error[256] = "";
   ASSERT_TRUE(data->preload(false, error)) << error;
   StaticShape shape;
   shape.setDataBlock(data);
   shape.setTransform(placed(Point3F(3, 0, 0)));

   // The client's total of explosions spent: the registration fails.
   ContentBudget::reset();
   const U32 total = ContentBudget::limit(ContentBudget::Explosions);
   ASSERT_TRUE(ContentBudget::take(ContentBudget::Explosions, true, total));
   // As ShapeBase::explode asks of the effects for a client copy of a destroyed crate.
   ASSERT_NE(ShapeBase::getHooks().makeExplosion, nullptr);
   ShapeBase::getHooks().makeExplosion(&shape, blast, shape.getTransform(), Point3F(3, 0, 0.5f), Point3F(0, 0, 1));
   ContentBudget::give(ContentBudget::Explosions, true, total);
   ContentBudget::reset();
   EXPECT_TRUE(clientEffects<Explosion>().empty());
   EXPECT_EQ(countPrinted("ShapeBase(CrateData)::explode: couldn't register explosion"), 1u);
   EXPECT_FALSE(printed("ShapeBase(CrateBlast)"));
}

TEST_F(ExplosionTest, DebrisCountFollowsTheVariedNumber)
{
   DebrisData* debris = dataBlock<DebrisData>([](DebrisData&) {});
   struct Case
   {
      S32 num, variance;
      size_t least, most;
   };
   for (const Case& c : { Case{ 3, 0, 3, 3 }, Case{ 0, 0, 0, 0 }, Case{ 1, 5, 0, 6 } })
   {
      ExplosionData* data = dataBlock<ExplosionData>(
         [&](ExplosionData& d)
         {
            d.debrisList[0] = debris;
            d.debrisNum = c.num;
            d.debrisNumVariance = c.variance;
         });
      for (U32 i = 0; i < 10; i++)
      {
         const size_t before = clientEffects<Debris>().size();
         ASSERT_NE(explosionAt(data, Point3F(0, 0, 5)), nullptr);
         const size_t thrown = clientEffects<Debris>().size() - before;
         EXPECT_GE(thrown, c.least);
         EXPECT_LE(thrown, c.most);
      }
   }
   // A variance of -1 taken unsigned draws up to 2^31 pieces: the two 10-bit counts a server can
   // send ask for 2046 at most, and that many are thrown (a draw below 2044 comes once in a million).
   ExplosionData* loose = dataBlock<ExplosionData>(
      [&](ExplosionData& d)
      {
         d.debrisList[0] = debris;
         d.debrisNum = 1;
         d.debrisNumVariance = -1;
      });
   const size_t before = clientEffects<Debris>().size();
   ASSERT_NE(explosionAt(loose, Point3F(0, 0, 5)), nullptr);
   EXPECT_EQ(clientEffects<Debris>().size() - before, 2046u);
}

TEST_F(ExplosionTest, ValuesThatAreNoNumberStandAndTheExplosionThrowsAndScalesNothingByThem)
{
   // A debris cone, a debris speed, a play rate and a scale component that are no number are
   // below no bound: they stand, without a warning. No piece is thrown into no direction, and the
   // shape keeps its scale on that axis.
   const F32 nan = std::numeric_limits<F32>::quiet_NaN();
   DebrisData* debris = dataBlock<DebrisData>([](DebrisData&) {});
   ExplosionData* data = dataBlock<ExplosionData>(
      [&](ExplosionData& d)
      {
         d.dtsFileName = gStringTable->insert("shapes/fireball.dts");
         d.debrisList[0] = debris;
         d.debrisNum = 3;
         d.debrisThetaMin = nan;
         d.debrisPhiMax = nan;
         d.debrisVelocity = nan;
         d.playSpeed = nan;
         d.explosionScale = Point3F(2, nan, 2);
      },
      "LooseCone");
   EXPECT_FALSE(printed("ExplosionData(LooseCone)"));
   EXPECT_TRUE(std::isnan(data->debrisThetaMin) && std::isnan(data->debrisPhiMax));
   EXPECT_TRUE(std::isnan(data->debrisVelocity) && std::isnan(data->playSpeed));
   EXPECT_TRUE(std::isnan(data->explosionScale.y));
   const size_t before = clientEffects<Debris>().size();
   Explosion* explosion = explosionAt(data, Point3F(0, 0, 5));
   ASSERT_NE(explosion, nullptr);
   ASSERT_TRUE(explosion->hasExploded());
   EXPECT_EQ(clientEffects<Debris>().size(), before);
   EXPECT_EQ(explosion->getScale(), Point3F(2, 1, 2));
}

TEST_F(ExplosionTest, CoverageUnderALowCeiling)
{
   // A target box, a wall between it and the sources, and a low ceiling over the first source.
   TSStatic* target = makeBlock(Point3F(20, -1, 0), Point3F(21, 1, 2));
   makeBlock(Point3F(10, -5, 0), Point3F(11, 5, 1.5f));
   makeBlock(Point3F(-2, -2, 2), Point3F(2, 2, 2.5f));
   const U32 mask = StaticTSObjectType;
   auto coverage = [&](const char* source)
   {
      return std::atof(Con::executef("calcExplosionCoverage", source, Con::getIntArg(S32(target->getId())),
                                     Con::getIntArg(S32(mask))));
   };
   // Under the ceiling with the wall in the way: covered.
   EXPECT_EQ(coverage("0 0 1.2"), 0.0);
   // Free above, and the ray from one unit up clears the wall.
   EXPECT_EQ(coverage("5 0 1.2"), 1.0);
   // Free above, but even one unit up the wall hides the target.
   EXPECT_EQ(coverage("8 0 0.2"), 0.0);
   // In plain view.
   EXPECT_EQ(coverage("15 0 1"), 1.0);
   EXPECT_EQ(coverage("0 0 1"), 0.0);
   Con::executef("calcExplosionCoverage", "0 0 0", "nothing", "0");
   EXPECT_TRUE(printed("calcExplosionCoverage: couldn't find object: nothing"));
   // The object is taken by its id only.
   target->assignName("CoverTarget");
   EXPECT_EQ(std::atof(Con::executef("calcExplosionCoverage", "0 0 1.2", "CoverTarget", "0")), 1.0);
   EXPECT_TRUE(printed("calcExplosionCoverage: couldn't find object: CoverTarget"));
}

TEST_F(ExplosionTest, ClientEffectsAreNeverGhosted)
{
   // A server scoping the client's container must not try to send them: none has a net class.
   Explosion explosion;
   Debris debris;
   Splash splash;
   for (NetObject* object :
        { static_cast<NetObject*>(&explosion), static_cast<NetObject*>(&debris), static_cast<NetObject*>(&splash) })
      EXPECT_EQ(object->getNetFlags() & NetObject::Ghostable, 0u) << object->getClassName();
}

TEST_F(ExplosionTest, AProjectileHitExplodesAtTheHitPointOnTheClient)
{
   ExplosionData* blast = dataBlock<ExplosionData>([](ExplosionData& d) { d.lifetimeMS = 3000; }, "ShotBlast");
   (void)blast;
   Con::evaluate("datablock ProjectileData(BlastingShot) { lifetime = 2000; explosion = ShotBlast; };", false,
                 "test/blastingShot.cs");
   ASSERT_NE(Sim::findObject("BlastingShot"), nullptr) << output.all();
   // A wall across x = 20..21 that every client sees.
   makeBlock(Point3F(20, -20, -10), Point3F(21, 20, 20));
   for (U32 t = 0; t < 200; t += 16)
      step();
   Projectile* shot = new Projectile;
   shot->setDataBlock(dynamic_cast<GameBaseData*>(Sim::findObject("BlastingShot")));
   shot->setDataField(gStringTable->insert("initialPosition"), nullptr, "0 0 5");
   shot->setDataField(gStringTable->insert("initialVelocity"), nullptr, "30 0 0");
   keep(shot);
   shot->setScopeAlways();
   for (U32 t = 0; t < 2000 && clientEffects<Explosion>().empty(); t += 16)
      step();
   const std::vector<Explosion*> explosions = clientEffects<Explosion>();
   ASSERT_EQ(explosions.size(), 1u);
   EXPECT_EQ(explosions[0]->getExplosionData(), blast);
   EXPECT_NEAR(explosions[0]->getPosition().x, 20.0f, 0.1f);
   EXPECT_NEAR(explosions[0]->getPosition().z, 5.0f, 0.1f);
   EXPECT_TRUE(explosions[0]->hasExploded());
}
