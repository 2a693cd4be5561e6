// Particle and emitter datablocks: validation with its warnings, and the wire forms read back at
// their quantisation steps, with what a hostile server may send refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/bitStream.h"
#include "fx/particleEmitter.h"
#include "fxTestWorld.h"

namespace particleDataTest
{
   using fxTestWorld::FxWorld;

   // Fixture for what a particle or emitter datablock becomes after validation, after the wire,
   // and after both. Most tests set fields straight on an unregistered datablock, so odd values
   // reach packData without meeting the add's checks first.
   class ParticleDataTest : public FxWorld
   {
   protected:
      // Shared by roundTrip and by the tests that patch a packed stream by hand. It starts as
      // zeros for each test, but a second pack within one test writes over the first one's bytes.
      std::vector<U8> buffer = std::vector<U8>(4096);

      // Packs `from` and unpacks into `to` without registering either, so `to` shows the values
      // exactly as they arrive, before an add could mend or refuse them. The result says only
      // whether the reading stayed valid; the caller compares the fields.
      template <class T> bool roundTrip(T& from, T& to)
      {
         BitStream out(buffer.data(), S32(buffer.size()));
         from.packData(&out);
         // The reader ends where the writer stopped, so an unpack that takes more than was packed
         // runs off the end instead of reading on into the rest of the buffer.
         BitStream in(buffer.data(), S32(out.getPosition()));
         to.unpackData(&in);
         return in.isValid();
      }
   };

   TEST_F(ParticleDataTest, ValidationClampsWithWarningsAndFailsWhereItCannot)
   {
      // One edit to a default datablock. `valid` tells the two outcomes apart: true where the
      // value is clamped and the datablock stays usable, false where validation gives up. Both
      // print a warning.
      struct Case
      {
         void (*edit)(ParticleData&);
         bool valid;
         const char* message;
      };
      const Case cases[] = {
         { [](ParticleData& d) { d.dragCoefficient = -1; }, true, "drag coeff less than 0" },
         { [](ParticleData& d) { d.lifetimeMS = 0; }, true, "lifetime < 1 ms" },
         { [](ParticleData& d) { d.lifetimeVarianceMS = 1000; }, true, "lifetimeVariance >= lifetime" },
         { [](ParticleData& d) { d.spinSpeed = 20000; }, false, "spinSpeed invalid" },
         { [](ParticleData& d)
           {
              d.spinRandomMin = 10;
              d.spinRandomMax = 5;
           },
           false, "spinRandomMin greater than spinRandomMax" },
         { [](ParticleData& d) { d.framesPerSec = -1; }, false, "framesPerSec invalid" },
         { [](ParticleData& d)
           {
              // Key 2 at 0.2 comes before key 1 at 0.5. Unlike the spin bounds above, keys out of
              // order are only warned about.
              d.times[1] = 0.5f;
              d.times[2] = 0.2f;
           },
           true, "times[2] < times[1]" },
      };
      for (const Case& c : cases)
      {
         // Without this, a message left over from an earlier case could satisfy the check below.
         output.clear();
         ParticleData data;
         c.edit(data);
         EXPECT_EQ(data.validateFields(), c.valid) << c.message;
         EXPECT_TRUE(printed(c.message)) << output.all();
      }
      // Reversed bounds fail the validation and change the field as well: the minimum of 10 ends
      // at 0, neither swapped with the maximum nor lowered to its 5.
      ParticleData mirrored;
      mirrored.spinRandomMin = 10;
      mirrored.spinRandomMax = 5;
      mirrored.validateFields();
      EXPECT_EQ(mirrored.spinRandomMin, 0.0f);

      output.clear();
      ParticleData keys;
      // The first key is forced to 0 before the order is checked. So 0.2 at key 1 follows 0 and
      // stands without a warning; compared with the 0.5 given here it would have been out of
      // order.
      const F32 times[4] = { 0.5f, 0.2f, 0.9f, 1 };
      for (U32 i = 0; i < 4; i++)
         keys.times[i] = times[i];
      EXPECT_TRUE(keys.validateFields());
      EXPECT_EQ(keys.times[0], 0.0f);
      EXPECT_EQ(keys.times[1], 0.2f);
      EXPECT_FALSE(printed("times[1]"));
   }

   TEST_F(ParticleDataTest, EmitterValidationClampsItsRanges)
   {
      // The emitters below name this particle, so it has to be registered before the first of them
      // is added.
      addDataBlock(new ParticleData, "Puff");
      struct Case
      {
         void (*edit)(ParticleEmitterData&);
         // These mistakes are all mended, not refused, so each case checks the value the field was
         // given: a variance of 400 comes down to 360, a thetaMin of 100 down to the thetaMax of
         // 50.
         bool (*check)(const ParticleEmitterData&);
         const char* message;
      };
      const Case cases[] = {
         { [](ParticleEmitterData& d) { d.phiVariance = -5; },
           [](const ParticleEmitterData& d) { return d.phiVariance == 0; }, "invalid phiVariance" },
         { [](ParticleEmitterData& d) { d.phiVariance = 400; },
           [](const ParticleEmitterData& d) { return d.phiVariance == 360; }, "invalid phiVariance" },
         { [](ParticleEmitterData& d)
           {
              d.lifetimeMS = 3;
              d.lifetimeVarianceMS = 5;
           },
           [](const ParticleEmitterData& d) { return d.lifetimeVarianceMS == 3; }, "lifetimeVarianceMS >= lifetimeMS" },
         { [](ParticleEmitterData& d) { d.ejectionPeriodMS = 0; },
           [](const ParticleEmitterData& d) { return d.ejectionPeriodMS == 1; }, "period < 1 ms" },
         { [](ParticleEmitterData& d)
           {
              d.thetaMin = 100;
              d.thetaMax = 50;
           },
           [](const ParticleEmitterData& d) { return d.thetaMin == 50; }, "thetaMin > thetaMax" },
      };
      for (const Case& c : cases)
      {
         output.clear();
         ParticleEmitterData* data = addEmitterData("Puff", c.edit);
         // Fatal, because the check below dereferences the datablock.
         ASSERT_NE(data, nullptr) << c.message;
         EXPECT_TRUE(c.check(*data)) << c.message;
         EXPECT_TRUE(printed(c.message)) << output.all();
      }
      output.clear();
      // With a life of 0 the variance is not compared at all. Any variance from 0 up would be >= 0
      // and bring the warning.
      ASSERT_NE(addEmitterData("Puff", [](ParticleEmitterData& d) { d.lifetimeMS = 0; }), nullptr);
      EXPECT_FALSE(printed("lifetimeVarianceMS"));
   }

   TEST_F(ParticleDataTest, ParticleDataTravelsAtItsQuantisationSteps)
   {
      ParticleData from;
      from.dragCoefficient = 2.5f;
      from.windCoefficient = 0.25f;
      from.gravityCoefficient = -3;
      from.inheritedVelFactor = 0.5f;
      from.constantAcceleration = 1.5f;
      from.lifetimeMS = 1000;
      from.lifetimeVarianceMS = 100;
      from.spinSpeed = 45;
      from.spinRandomMin = -90.5f;
      from.spinRandomMax = 90.5f;
      from.useInvAlpha = true;
      from.animateTexture = true;
      from.framesPerSec = 12;
      from.allowLighting = true;
      const F32 times[4] = { 0, 0.3f, 0.6f, 0.9f };
      for (U32 i = 0; i < 4; i++)
      {
         from.times[i] = times[i];
         from.sizes[i] = F32(i + 1) * 2;
         from.colors[i] = ColorF(1, 0.5f, 0, 1);
      }
      from.animTexName[0] = gStringTable->insert("fx/flame0");
      from.animTexName[1] = gStringTable->insert("fx/flame1");
      ParticleData to;
      ASSERT_TRUE(roundTrip(from, to));
      // Each tolerance is one step of the field's wire form, here a span of 5 in 1023 steps, about
      // 0.005. Fields compared exactly, such as the wind, come back without loss.
      EXPECT_NEAR(to.dragCoefficient, 2.5f, 5.0f / 1023);
      EXPECT_EQ(to.windCoefficient, 0.25f);
      EXPECT_NEAR(to.gravityCoefficient, -3, 20.0f / 4095);
      EXPECT_NEAR(to.inheritedVelFactor, 0.5f, 1.0f / 511);
      EXPECT_EQ(to.constantAcceleration, 1.5f);
      // Both times lose their remainder: 1000 / 32 gives 31 steps, so 992 ms, and 100 / 32 gives 3
      // steps, so 96 ms.
      EXPECT_EQ(to.lifetimeMS, 992); // 32 ms steps
      EXPECT_EQ(to.lifetimeVarianceMS, 96);
      EXPECT_EQ(to.spinSpeed, 45.0f);
      // -90.5 + 1000 is 909.5, cut to 909, which is -91. The maximum goes 1090.5, 1090, 90.
      // Cutting after the offset moves both bounds down, where cutting the value itself would give
      // -90.
      EXPECT_EQ(to.spinRandomMin, -91.0f); // truncated after the offset of 1000
      EXPECT_EQ(to.spinRandomMax, 90.0f);
      EXPECT_TRUE(to.useInvAlpha && to.allowLighting);
      // The animation does not travel: the copy keeps its defaults.
      EXPECT_FALSE(to.animateTexture);
      EXPECT_EQ(to.framesPerSec, 1);
      EXPECT_EQ(from.sentKeyCount(), 4u);
      for (U32 i = 0; i < 4; i++)
      {
         EXPECT_NEAR(to.times[i], times[i], 1.0f / 255) << i;
         EXPECT_NEAR(to.sizes[i], from.sizes[i], 50.0f / 16383) << i;
         EXPECT_NEAR(to.colors[i].green, 0.5f, 1.0f / 127) << i;
      }
      // The frame names arrive even though the flag and the rate that animate them do not.
      EXPECT_STREQ(to.animTexName[1], "fx/flame1");
      EXPECT_STREQ(to.animTexName[2], "");

      ParticleData plain, plainTo;
      // A default particle sends two keys, so index 2 is the first one the copy keeps for itself.
      EXPECT_EQ(plain.sentKeyCount(), 2u);
      plainTo.sizes[2] = 7; // keys that do not travel keep what the copy had
      ASSERT_TRUE(roundTrip(plain, plainTo));
      EXPECT_EQ(plainTo.sizes[2], 7.0f);
      EXPECT_FALSE(plainTo.animateTexture);
      EXPECT_EQ(plainTo.framesPerSec, 1);
   }

   TEST_F(ParticleDataTest, EmitterDataTravelsAtItsQuantisationSteps)
   {
      ParticleEmitterData from;
      from.ejectionPeriodMS = 40;
      from.periodVarianceMS = 10;
      from.ejectionVelocity = 2.345f;
      from.velocityVariance = 1.239f;
      from.ejectionOffset = 0.5f;
      from.thetaMin = 10.7f;
      from.thetaMax = 170.2f;
      from.phiReferenceVel = 90;
      from.phiVariance = 180;
      from.orientParticles = true;
      from.orientOnVelocity = false;
      from.lifetimeMS = 2000;
      from.useEmitterColors = true;
      // Nothing is registered under 7 or 9: unpacking stores the ids without needing the particles
      // to exist.
      from.dataBlockIds.push_back(7);
      from.dataBlockIds.push_back(9);
      ParticleEmitterData to;
      ASSERT_TRUE(roundTrip(from, to));
      EXPECT_EQ(to.ejectionPeriodMS, 40);
      EXPECT_EQ(to.periodVarianceMS, 10);
      // Velocities travel as whole hundredths, cut and not rounded: 2.345 becomes 234, and 1.239
      // becomes 123 where rounding would give 124. The small tolerance only covers float error in
      // turning them back.
      EXPECT_NEAR(to.ejectionVelocity, 2.34f, 1e-5f);
      EXPECT_NEAR(to.velocityVariance, 1.23f, 1e-5f);
      EXPECT_NEAR(to.ejectionOffset, 0.5f, 1e-5f);
      // Angles travel as whole degrees, also cut: 10.7 arrives as 10 and 170.2 as 170.
      EXPECT_EQ(to.thetaMin, 10.0f);
      EXPECT_EQ(to.thetaMax, 170.0f);
      EXPECT_EQ(to.phiReferenceVel, 90.0f);
      EXPECT_EQ(to.phiVariance, 180.0f);
      EXPECT_TRUE(to.orientParticles && !to.orientOnVelocity && !to.overrideAdvance);
      // 2000 / 32 is 62.5, cut to 62 steps of 32 ms.
      EXPECT_EQ(to.lifetimeMS, 1984);
      EXPECT_TRUE(to.useEmitterColors && !to.useEmitterSizes);
      ASSERT_EQ(to.dataBlockIds.size(), 2u);
      EXPECT_EQ(to.dataBlockIds[1], 9u);
   }

   TEST_F(ParticleDataTest, SpinBoundsTravelAsTheLow11BitsOfTheirOffsetTruncation)
   {
      // truncate(value + 1000) in 11 bits, less 1000 on arrival: past the range it wraps; past the
      // integers (2^63) or endless it has no low bits but 0.
      const F32 endless = std::numeric_limits<F32>::infinity();
      struct Case
      {
         F32 sent, arrives;
      };
      // 1100 + 1000 = 2100, whose low 11 bits are 2100 - 2048 = 52. -1001 + 1000 = -1 has all 11
      // bits set, 2047. Floats near 2e18 lie 2^37 apart, so the offset is lost in them and their
      // low 11 bits are 0, which arrives as -1000.
      for (const Case c : { Case{ 1100.0f, 52.0f - 1000.0f }, Case{ -1001.0f, 2047.0f - 1000.0f },
                            Case{ 2e18f, -1000.0f }, Case{ -2e18f, -1000.0f }, Case{ endless, -1000.0f } })
      {
         SCOPED_TRACE(c.sent);
         ParticleData from;
         from.spinRandomMin = c.sent;
         from.spinRandomMax = c.sent;
         ParticleData to;
         ASSERT_TRUE(roundTrip(from, to));
         EXPECT_EQ(to.spinRandomMin, c.arrives);
         EXPECT_EQ(to.spinRandomMax, c.arrives);
      }
   }

   TEST_F(ParticleDataTest, AServersCopyRegistersWithTheValuesItsServerHolds)
   {
      // Values set once the server's datablock stood, which its add would refuse or hold: an
      // endless spin, spin bounds past an S32 and a life variance past the life.
      ParticleData from;
      // Validation refuses a spinSpeed of 20000 on a datablock of its own, so this value passes
      // only because the copy came over the wire.
      from.spinSpeed = std::numeric_limits<F32>::infinity();
      from.spinRandomMin = 0;
      // Arrives as -1000, below the minimum of 0: reversed bounds, which would also fail a locally
      // made datablock.
      from.spinRandomMax = -2e18f;
      // 64 and 992 are both multiples of 32, so they arrive unchanged and the variance is still
      // far past the life.
      from.lifetimeMS = 64;
      from.lifetimeVarianceMS = 992;
      ParticleData* to = new ParticleData;
      ASSERT_TRUE(roundTrip(from, *to));
      output.clear();
      addDataBlock(to);
      EXPECT_TRUE(to->isProperlyAdded());
      EXPECT_FALSE(printed("ParticleData("));
      EXPECT_EQ(to->spinSpeed, std::numeric_limits<F32>::infinity());
      EXPECT_EQ(to->lifetimeMS, 64);
      EXPECT_EQ(to->lifetimeVarianceMS, 992);

      // Its particles spin at no speed rather than an endless one, and live no longer than the
      // life and variance together, never wrapped past them.
      for (U32 i = 0; i < 200; i++)
      {
         // The lifetime is random, hence the many draws. Taking the full variance from the life
         // gives 64 - 992 = -928, which read unsigned would be 4294966368; the upper bound catches
         // such a wrap.
         Particle particle = {};
         to->setupParticle(&particle, Point3F(0, 0, 0));
         EXPECT_EQ(particle.spinSpeed, 0.0f);
         EXPECT_LE(particle.lifetime, 64u + 992u) << i;
      }
   }

   // Both times are cut down to the same steps, so a variance below the life can arrive equal to
   // it but never above it. That is how a pair spoiled by the wire differs from the one in the
   // test before, whose variance was past the life on the server and is kept.
   TEST_F(ParticleDataTest, AServersCopyMendsALifeOnlyTheWiresStepsMadeInvalid)
   {
      // Valid lives and variances on the server, sent in 32 ms steps: a life that arrives as 0, or
      // a variance that arrives equal to the life, meets the add's check and its warning.
      const struct
      {
         S32 life, variance;
         S32 gotLife, gotVariance;
         const char* warning;
      } cases[] = {
         { 1000, 999, 992, 991, "ParticleData(SteppedPuff) lifetimeVariance >= lifetime" },
         { 40, 39, 32, 31, "ParticleData(SteppedPuff) lifetimeVariance >= lifetime" },
         { 16, 0, 1, 0, "ParticleData(SteppedPuff) lifetime < 1 ms" },
         { 31, 30, 1, 0, "ParticleData(SteppedPuff) lifetime < 1 ms" },
         { 64, 40, 64, 32, nullptr },
         { 1000, 0, 992, 0, nullptr },
      };
      for (const auto& c : cases)
      {
         SCOPED_TRACE(testing::Message() << "life " << c.life << " variance " << c.variance);
         ParticleData from;
         from.lifetimeMS = c.life;
         from.lifetimeVarianceMS = c.variance;
         // The source has to be valid, or the warning could not be put down to the steps alone.
         ASSERT_TRUE(from.validateFields());
         ParticleData* to = new ParticleData;
         ASSERT_TRUE(roundTrip(from, *to));
         output.clear();
         addDataBlock(to, "SteppedPuff");
         EXPECT_TRUE(to->isProperlyAdded());
         EXPECT_EQ(to->lifetimeMS, c.gotLife);
         EXPECT_EQ(to->lifetimeVarianceMS, c.gotVariance);
         if (c.warning)
            EXPECT_TRUE(printed(c.warning)) << output.all();
         // The one warning its value meets, and no other.
         EXPECT_EQ(output.all().find("ParticleData(") == std::string::npos, c.warning == nullptr) << output.all();
         // A life of 0 is raised to 1 before the variance is compared, so a variance of 0 is then
         // below it and only the first warning appears.
         EXPECT_EQ(printed("lifetime < 1 ms") && printed("lifetimeVariance >= lifetime"), false);
         // Frees the name SteppedPuff for the next case.
         to->deleteObject();
      }
   }

   TEST_F(ParticleDataTest, AServersEmitterCopyRegistersWithTheValuesItsServerHoldsAndEmitsOnePerMs)
   {
      // Set once the server's datablock stood, which its add would hold: no period, a variance
      // past it, a cone turned inside out and a life variance past the life.
      addParticleData("Puff");
      ParticleEmitterData from;
      from.ejectionPeriodMS = 0;
      from.periodVarianceMS = 0;
      from.thetaMin = 120;
      from.thetaMax = 60;
      from.lifetimeMS = 64;
      from.lifetimeVarianceMS = 992;
      // `from` is never added, so the id is filled in by hand for the copy to find its particle
      // by.
      from.dataBlockIds.push_back(Sim::findObject("Puff")->getId());
      ParticleEmitterData* to = new ParticleEmitterData;
      ASSERT_TRUE(roundTrip(from, *to));
      output.clear();
      addDataBlock(to);
      EXPECT_TRUE(to->isProperlyAdded());
      EXPECT_FALSE(printed("ParticleEmitterData(")) << output.all();
      // The datablock keeps the 0; it is the emission that counts it as 1 ms, as the particle
      // count below shows.
      EXPECT_EQ(to->ejectionPeriodMS, 0);
      EXPECT_EQ(to->thetaMin, 120.0f);
      EXPECT_EQ(to->thetaMax, 60.0f);
      EXPECT_EQ(to->lifetimeVarianceMS, 992);

      // A period of 0 would never move the emission on: it throws one particle a millisecond.
      char error[256] = "";
      ASSERT_TRUE(to->preload(false, error));
      ParticleEmitter* emitter = new ParticleEmitter;
      emitter->onNewDataBlock(to);
      ASSERT_TRUE(emitter->registerObject());
      // 50 ms at one particle a millisecond, with no period variance to blur the count.
      emitter->emitParticles(Point3F(0, 0, 0), Point3F(1, 0, 0), Point3F(0, 0, 1), Point3F(0, 0, 0), 50);
      EXPECT_EQ(emitter->getParticleCount(), 50u);
      emitter->deleteObject();
   }

   TEST_F(ParticleDataTest, AHostileServersDatablocksAreRefused)
   {
      // More particle ids than 255 characters of names can hold.
      {
         BitStream out(buffer.data(), S32(buffer.size()));
         ParticleEmitterData from;
         from.packData(&out);
         // A default emitter has no particle ids, so the 32-bit count is the last thing packed and
         // stepping back 32 bits lands on it. Packing anything after the ids would move it.
         const S32 countAt = out.getCurPos() - 32;
         out.setCurPos(U32(countAt));
         // Even one-letter names with a separator between them would take 129 + 128 = 257
         // characters.
         out.write(U32(129));
         // The reader gets the whole buffer, so there are bytes enough for 129 ids and the refusal
         // has to come from the count, not from the stream running out.
         BitStream in(buffer.data(), S32(buffer.size()));
         ParticleEmitterData to;
         to.unpackData(&in);
         EXPECT_FALSE(in.isValid());
         EXPECT_TRUE(to.dataBlockIds.empty());
      }
      // A wind coefficient that is not a number, or past floats, is taken as the server holds it.
      {
         ParticleData from, to;
         from.windCoefficient = std::numeric_limits<F32>::quiet_NaN();
         EXPECT_TRUE(roundTrip(from, to));
         // NaN never equals itself, so EXPECT_EQ could not check this.
         EXPECT_TRUE(std::isnan(to.windCoefficient));
         from.windCoefficient = std::numeric_limits<F32>::infinity();
         from.spinSpeed = 1e30f;
         EXPECT_TRUE(roundTrip(from, to));
         EXPECT_EQ(to.windCoefficient, std::numeric_limits<F32>::infinity());
         EXPECT_EQ(to.spinSpeed, 1e30f);
      }
      // More frame names than a datablock holds.
      {
         BitStream out(buffer.data(), S32(buffer.size()));
         ParticleData from;
         from.packData(&out);
         // The frame count sits just before the last flag, lighting.
         out.setCurPos(U32(out.getCurPos() - 1 - 6));
         // Six bits hold up to 63, so 51 fits the field and the reader has to check the count
         // itself. Writing exactly six bits leaves the lighting flag after it as it was.
         out.writeInt(51, 6);
         BitStream in(buffer.data(), S32(buffer.size()));
         ParticleData to;
         to.unpackData(&in);
         EXPECT_FALSE(in.isValid());
      }
   }

   // The failure reaches the caller in three ways: preload returns false, the error text gives the
   // name as it was set, and the texture slot stays empty.
   TEST_F(ParticleDataTest, ATextureNameOutsideTheGameTreeLoadsNothing)
   {
      ParticleData* data = new ParticleData;
      data->animTexName[0] = gStringTable->insert("../outside/secret");
      addDataBlock(data, "Escaping");
      char error[256] = "";
      EXPECT_FALSE(data->preload(false, error));
      EXPECT_STREQ(error, "Missing particle texture: ../outside/secret");
      EXPECT_FALSE(data->textureList[0]);
      // The preload's error names it; nothing else is printed for it.
      EXPECT_FALSE(printed("secret"));
   }
}
