// Particle emitters: emission timing, the emitter's lifetime, colour keys, hand-over when empty,
// the particle list, the draw order of the random generator, and the sky's wind.
#include <gtest/gtest.h>

#include <cmath>

#include "fx/contentBudget.h"
#include "fx/fxInstall.h"
#include "fx/particleEmitter.h"
#include "fxTestWorld.h"
#include "math/quaternionF.h"
#include "game/shapeBase.h"
#include "sky/sky.h"

namespace particleEmitterTest
{
   using fxTestWorld::FxWorld;
   // Besides serving as the emission axis, Up is the direction a zero normal falls back to. Still
   // doubles as zero velocity and as the origin, so a call with Still twice at the front emits
   // from one fixed point.
   const Point3F Up(0, 0, 1);
   const Point3F Still(0, 0, 0);

   class ParticleEmitterTest : public FxWorld
   {
   };

   // Emission follows the sum of fed time, not the calls. After 60 ms there is nothing; at 120 ms
   // one particle, due at 100, which is 40 ms into the second call; at 180 ms still one; at 240 ms
   // a second, due at 200 and so 20 ms into the fourth call.
   TEST_F(ParticleEmitterTest, PeriodOf100FedIn60MsCallsEmitsEvery100MsOfFedTime)
   {
      addParticleData("Puff");
      ParticleEmitterData* data = addEmitterData("Puff",
                                                 [](ParticleEmitterData& d)
                                                 {
                                                    d.ejectionPeriodMS = 100;
                                                    // With no ejection speed a particle stays where it
                                                    // was made, so its x can be read as its time of
                                                    // birth.
                                                    d.ejectionVelocity = 0;
                                                    d.velocityVariance = 0;
                                                 });
      ASSERT_NE(data, nullptr);
      ParticleEmitter* emitter = addEmitter(data);
      // The segment runs along x by one unit per call: a particle's x tells when in the call it came.
      struct Call
      {
         U32 count;
         F32 newestX;
      };
      // x is the call's start plus the share of its 60 ms already gone: 1 + 40/60 for the first
      // particle, 3 + 20/60 for the second. The third row repeats the second because nothing new
      // was made.
      const Call expected[] = {
         { 0, 0 }, { 1, 1 + 40.0f / 60.0f }, { 1, 1 + 40.0f / 60.0f }, { 2, 3 + 20.0f / 60.0f }
      };
      for (U32 call = 0; call < 4; call++)
      {
         emitter->emitParticles(Point3F(F32(call), 0, 0), Point3F(F32(call + 1), 0, 0), Up, Still, 60);
         // The count is asserted so that the list is known to hold a particle before its head is
         // read.
         ASSERT_EQ(emitter->getParticleCount(), expected[call].count) << "call " << call + 1;
         if (expected[call].count)
         {
            EXPECT_NEAR(emitter->getParticles()->position.x, expected[call].newestX, 1e-4f) << "call " << call + 1;
         }
      }
      EXPECT_EQ(emitter->getInternalClock(), 240u);
   }

   TEST_F(ParticleEmitterTest, PastTheClientsTotalOfLiveParticlesEmittersAddNoneAndItIsSaidOnce)
   {
      // The budget is shared by all emitters, so use left from elsewhere has to be cleared before
      // counting against it.
      ContentBudget::reset();
      const U32 limit = ContentBudget::limit(ContentBudget::Particles);
      // The numbers below, and the 20000 in the message, hold only for this limit, so another
      // default stops the test here.
      ASSERT_EQ(limit, 20000u);
      addParticleData("Puff", 10000);
      ParticleEmitterData* data = addEmitterData("Puff", [](ParticleEmitterData& d) { d.ejectionPeriodMS = 1; });
      ASSERT_NE(data, nullptr);
      // Three emitters of 1 ms: 3 x 10,000 particles would live at once.
      ParticleEmitter* emitters[3] = { addEmitter(data), addEmitter(data), addEmitter(data) };
      // Each emitter is fed its whole 10 x 1000 ms before the next starts. The first two take
      // 10,000 particles each, which fills the total, and the third gets none.
      for (ParticleEmitter* emitter : emitters)
         for (U32 step = 0; step < 10; step++)
            emitter->emitParticles(Point3F(0, 0, 0), Point3F(1, 0, 0), Up, Still, 1000);
      U32 live = 0;
      for (ParticleEmitter* emitter : emitters)
         live += emitter->getParticleCount();
      EXPECT_EQ(live, limit);
      EXPECT_EQ(ContentBudget::used(ContentBudget::Particles, true), limit);
      EXPECT_EQ(emitters[0]->getParticleCount(), 10000u);
      EXPECT_EQ(emitters[2]->getParticleCount(), 0u);
      const std::string said = "The client's live particles reached $pref::Budget::particles (20000): fewer are made.";
      const std::string all = output.all();
      EXPECT_NE(all.find(said), std::string::npos) << all.substr(0, 2000);
      // The first and last place where the text is found are the same, so it was printed once,
      // although the third emitter was refused over and over.
      EXPECT_EQ(all.find(said), all.rfind(said));
      // Particles that die make room again.
      emitters[0]->advanceTime(11.0f);
      EXPECT_EQ(ContentBudget::used(ContentBudget::Particles, true), 10000u);
      emitters[2]->emitParticles(Point3F(0, 0, 0), Point3F(1, 0, 0), Up, Still, 100);
      EXPECT_EQ(emitters[2]->getParticleCount(), 100u);
      for (ParticleEmitter* emitter : emitters)
         emitter->deleteObject();
      // Deleting an emitter must give back the places of particles that were still alive, or the
      // total would shrink for good.
      EXPECT_EQ(ContentBudget::used(ContentBudget::Particles, true), 0u);
   }

   /// How many numbers the particle generator gave since it stood at `before`; `limit` + 1 when more.
   U32 drawsSince(S32 before, U32 limit)
   {
      // A second generator starts from the earlier state and is stepped until it stands where the
      // real one does; the steps taken are the draws made. The limit ends the walk when far too
      // many were drawn.
      MRandomLCG walk(before);
      U32 draws = 0;
      while (walk.getState() != ParticleEngine::random.getState() && draws <= limit)
      {
         walk.randI();
         draws++;
      }
      return draws;
   }

   TEST_F(ParticleEmitterTest, AFrameOfBillionsOfMillisecondsEmitsNoMoreThanTheClientsParticlesHold)
   {
      // A server's froth rate of 1e9 makes frames of 4,028,152,320 ms: one turn per period would be
      // billions of particles in one frame. Emission runs from the frame's start and the client's
      // total refuses what comes after it is full, so the first periods are the ones kept; particles
      // that die in the frame that makes them never fill it.
      struct Case
      {
         // The client's total while the row runs. It also scales the number of random draws
         // allowed.
         U32 budget;
         S32 period, variance;
         // True leaves a new particle unadvanced for the rest of its frame, so none dies in the
         // call that makes it, however long the frame is.
         bool overrideAdvance;
         S32 lifetime;
         // Unsigned because 4028152320 is more than a signed 32-bit number can hold (2147483647).
         U32 ms;
         U32 count; // 0: any up to the budget
         bool earliest; // the kept ones are the first `count` periods of the frame
      };
      // In the third row the last period falls at 4028152000, 320 ms before the frame ends, so
      // that particle outlives its 400 ms life; the one before it was made 1320 ms from the end
      // and is dead. In the fifth row lives of 100000 ms exceed the 25000 ms frame, so nothing
      // dies and the total fills after 20,000 periods.
      const Case cases[] = {
         { 100, 1, 0, true, 100000, 4028152320u, 100, true },     // never advanced: the first 100 periods
         { 100, 15, 5, false, 400, 4028152320u, 0, false },       // the valley's froth
         { 100, 1000, 0, false, 400, 4028152320u, 1, false },     // only the one at the frame's end outlives its advance
         { 100, 10, 0, true, 100000, 1000, 100, true },           // exactly at the bound: all of the frame's periods
         { 20000, 1, 0, false, 100000, 25000, 20000, true },      // the total fills 20,000 ms into the frame
         { 20000, 1, 0, true, 100000, 4028152320u, 20000, true },
      };
      ContentBudget::consoleInit();
      // Kept so that the end of the test can put the total back for the tests that follow.
      const S32 budget = S32(ContentBudget::limit(ContentBudget::Particles));
      addParticleData("Puff", 100000);
      U32 row = 0;
      for (const Case& c : cases)
      {
         SCOPED_TRACE("row " + std::to_string(row++));
         Con::setIntVariable("$pref::Budget::particles", S32(c.budget));
         // The reset follows the change of the variable, so each row starts with an empty count
         // under its own total.
         ContentBudget::reset();
         ParticleData* puff = static_cast<ParticleData*>(Sim::findObject("Puff"));
         ASSERT_NE(puff, nullptr);
         // One shared particle datablock is changed for each row, in place of adding another under
         // the same name.
         puff->lifetimeMS = c.lifetime;
         ParticleEmitterData* data = addEmitterData("Puff",
                                                    [&](ParticleEmitterData& d)
                                                    {
                                                       d.ejectionPeriodMS = c.period;
                                                       d.periodVarianceMS = c.variance;
                                                       d.overrideAdvance = c.overrideAdvance;
                                                       d.ejectionVelocity = 0;
                                                       d.velocityVariance = 0;
                                                    });
         ASSERT_NE(data, nullptr);
         ParticleEmitter* emitter = addEmitter(data);
         // Read right before the call, so that only draws made by this emission are counted.
         const S32 before = ParticleEngine::random.getState();
         emitter->emitParticles(Point3F(0, 0, 0), Point3F(1, 0, 0), Up, Still, c.ms);
         // Each particle draws four numbers and its setup a few more: the budget's worth, not billions.
         EXPECT_LE(drawsSince(before, c.budget * 16u), c.budget * 16u);
         const U32 count = emitter->getParticleCount();
         // The froth row has random periods, so it has no fixed count, only bounds.
         if (c.count)
            EXPECT_EQ(count, c.count);
         else
         {
            EXPECT_GT(count, 0u);
            EXPECT_LE(count, c.budget);
         }
         // The clock takes in the whole frame even when emission stopped early at a full total.
         EXPECT_EQ(emitter->getInternalClock(), c.ms);
         // The count is checked again because EXPECT does not stop the test: with an empty list
         // the lines below would read through a null pointer.
         if (c.earliest && count == c.count)
         {
            // The newest `count` periods into the frame, the oldest one period into it.
            EXPECT_FLOAT_EQ(emitter->getParticles()->position.x, F32(c.count * U32(c.period)) / F32(c.ms));
            // New particles go to the head of the list, so the oldest is found by walking to its
            // tail.
            const Particle* oldest = emitter->getParticles();
            while (oldest->next)
               oldest = oldest->next;
            EXPECT_FLOAT_EQ(oldest->position.x, F32(c.period) / F32(c.ms));
         }
         // Returns the row's particles before the next row changes the total.
         emitter->deleteObject();
      }
      // Variable and count outlive the test, so both are restored; later tests would otherwise run
      // with a total of 20000 particles left from the last row's budget or whatever it was changed
      // to.
      Con::setIntVariable("$pref::Budget::particles", budget);
      ContentBudget::reset();
   }

   TEST_F(ParticleEmitterTest, PastTheBoundParticlesOfVaryingLivesStillFillTheTotal)
   {
      // Lives of 400 +- 300 ms, one particle per ms: most periods of a long frame die in the call that
      // makes them, but the last 100 ms of it all outlive their advance, so a total of 100 fills.
      ContentBudget::consoleInit();
      const S32 budget = S32(ContentBudget::limit(ContentBudget::Particles));
      addParticleData("Puff", 100000);
      // The shortest frame is still nearly three times the longest life of 700 ms, and the last is
      // past the signed 32-bit range.
      for (U32 ms : { 2000u, 100000u, 4028152320u })
      {
         SCOPED_TRACE(ms);
         Con::setIntVariable("$pref::Budget::particles", 100);
         ContentBudget::reset();
         ParticleData* puff = static_cast<ParticleData*>(Sim::findObject("Puff"));
         ASSERT_NE(puff, nullptr);
         puff->lifetimeMS = 400;
         // Lives run from 100 to 700 ms. The lower end of 100 is what guarantees 100 survivors at
         // one particle per ms.
         puff->lifetimeVarianceMS = 300;
         ParticleEmitterData* data = addEmitterData("Puff",
                                                    [&](ParticleEmitterData& d)
                                                    {
                                                       d.ejectionPeriodMS = 1;
                                                       d.periodVarianceMS = 0;
                                                       // Each new particle is aged by what is left of the
                                                       // frame, which is what kills most of them at once.
                                                       // The total must not be charged for those.
                                                       d.overrideAdvance = false;
                                                       d.ejectionVelocity = 0;
                                                       d.velocityVariance = 0;
                                                    });
         ASSERT_NE(data, nullptr);
         ParticleEmitter* emitter = addEmitter(data);
         emitter->emitParticles(Point3F(0, 0, 0), Point3F(1, 0, 0), Up, Still, ms);
         EXPECT_EQ(emitter->getParticleCount(), 100u);
         EXPECT_EQ(ContentBudget::used(ContentBudget::Particles, true), 100u);
         EXPECT_EQ(emitter->getInternalClock(), ms);
         emitter->deleteObject();
      }
      Con::setIntVariable("$pref::Budget::particles", budget);
      ContentBudget::reset();
   }

   // The emitter's age grows in advanceTime, not in emitParticles, and emission ends only once the
   // age is more than the lifetime. Particles have their own life of 10000 ms and are not cut
   // short by it.
   TEST_F(ParticleEmitterTest, AnEmitterStopsAfterItsLifetimeWhileItsParticlesLiveOn)
   {
      addParticleData("Puff", 10000);
      ParticleEmitterData* data = addEmitterData("Puff",
                                                 [](ParticleEmitterData& d)
                                                 {
                                                    d.ejectionPeriodMS = 100;
                                                    d.lifetimeMS = 1000;
                                                 });
      ASSERT_NE(data, nullptr);
      ParticleEmitter* emitter = addEmitter(data);
      EXPECT_EQ(emitter->getLifetime(), 1000);
      // Ten rounds of emitting and then ageing by 100 ms bring the emitter to exactly 1000 ms with
      // 10 particles.
      for (U32 i = 0; i < 10; i++)
      {
         emitter->emitParticles(Still, Still, Up, Still, 100);
         emitter->advanceTime(0.1f);
      }
      const U32 atEnd = emitter->getParticleCount();
      EXPECT_EQ(atEnd, 10u);
      // 1000 ms elapsed is not more than the lifetime yet.
      emitter->emitParticles(Still, Still, Up, Still, 100);
      EXPECT_EQ(emitter->getParticleCount(), 11u);
      emitter->advanceTime(0.1f);
      // The age is now 1100 ms, past the lifetime. The 500 ms would otherwise have made five more
      // particles.
      emitter->emitParticles(Still, Still, Up, Still, 500);
      EXPECT_EQ(emitter->getParticleCount(), 11u);
      // Another second passes without loss, since the oldest particle is still far from 10000 ms.
      emitter->advanceTime(1.0f);
      EXPECT_EQ(emitter->getParticleCount(), 11u);
   }

   // Blue, red and green stand for three sources: the particle's earlier keys, its last key and
   // the emitter's colours. The colour read back tells which source was used.
   TEST_F(ParticleEmitterTest, PastTheLastTimeKeyAParticleTakesItsOwnLastColourOverTheEmitters)
   {
      ParticleData* puff = addParticleData("Puff", 1000);
      const F32 times[4] = { 0, 0.3f, 0.6f, 0.9f };
      for (U32 i = 0; i < 4; i++)
      {
         puff->times[i] = times[i];
         puff->colors[i] = ColorF(0, 0, 1, 1);
      }
      puff->colors[3] = ColorF(1, 0, 0, 1);
      // Lets the emitter's colours replace the particle's between keys, though not after the last
      // one.
      ParticleEmitterData* data = addEmitterData("Puff", [](ParticleEmitterData& d) { d.useEmitterColors = true; });
      ASSERT_NE(data, nullptr);
      ParticleEmitter* emitter = addEmitter(data);
      const ColorF green[4] = { ColorF(0, 1, 0, 1), ColorF(0, 1, 0, 1), ColorF(0, 1, 0, 1), ColorF(0, 1, 0, 1) };
      emitter->setColors(green);
      emitter->emitParticles(Still, Still, Up, Still, 100);
      ASSERT_EQ(emitter->getParticleCount(), 1u);
      // Half of the 1000 ms life lies between the keys at 0.3 and 0.6. Both are green in the
      // emitter's set, so the blend is pure green.
      emitter->advanceTime(0.5f);
      EXPECT_EQ(emitter->getParticles()->color.green, 1.0f); // at 50%: the emitter's colours
      // Brings the age to 950 ms, past the key at 0.9, where there is no next key to blend
      // towards.
      emitter->advanceTime(0.45f);
      const ColorF& colour = emitter->getParticles()->color;
      EXPECT_EQ(colour.red, 1.0f); // at 95%: the particle's last key
      EXPECT_EQ(colour.green, 0.0f);
   }

   TEST_F(ParticleEmitterTest, DeleteWhenEmptyWaitsForTheLastParticleOrDeletesAtOnce)
   {
      addParticleData("Puff", 200);
      ParticleEmitterData* data = addEmitterData("Puff", [](ParticleEmitterData&) {});
      ASSERT_NE(data, nullptr);

      // A SimObjectPtr shows the moment of deletion by turning null, which the checks below rely
      // on.
      SimObjectPtr<ParticleEmitter> live = addEmitter(data);
      live->emitParticles(Still, Still, Up, Still, 100);
      ASSERT_EQ(live->getParticleCount(), 1u);
      live->deleteWhenEmpty();
      // Ticks before the particle's death must not delete: the request waits for an empty list.
      live->processTick(nullptr);
      EXPECT_TRUE(live);
      live->advanceTime(0.1f);
      live->processTick(nullptr);
      EXPECT_TRUE(live); // one particle still lives
      // The second 0.1 s completes the 200 ms life. Losing the last particle only marks the
      // emitter; deleting it inside its own advanceTime would free the object while it is still
      // running.
      live->advanceTime(0.1f);
      EXPECT_TRUE(live);
      EXPECT_TRUE(live->isDeleteOnTick());
      live->processTick(nullptr);
      EXPECT_FALSE(live);

      SimObjectPtr<ParticleEmitter> idle = addEmitter(data);
      // With no particles there is nothing to wait for, so the emitter is gone when the call
      // returns and may not be used afterwards.
      idle->deleteWhenEmpty();
      EXPECT_FALSE(idle);
   }

   // A name that is not found is dropped with a warning while the rest are kept. The datablock is
   // refused only when no entry is left.
   TEST_F(ParticleEmitterTest, TheParticleListResolvesNamesAndWarnsOfTheMissing)
   {
      addParticleData("Puff");
      struct Case
      {
         const char* particles;
         bool added;
         U32 entries;
         const char* message;
      };
      const Case cases[] = {
         { " \t ", false, 0, "invalid particles string.  No datablocks found" },
         { "Puff NoSuchPuff", true, 1, "unable to find particle datablock: NoSuchPuff" },
         { "NoSuchPuff", false, 0, "unable to find any particle datablocks" },
         { "", false, 0, "no particleString, invalid datablock" },
      };
      for (const Case& c : cases)
      {
         output.clear();
         ParticleEmitterData* data = addEmitterData(c.particles, [](ParticleEmitterData&) {});
         // A refused datablock comes back from the helper as null.
         EXPECT_EQ(data != nullptr, c.added) << c.particles;
         if (data)
         {
            EXPECT_EQ(data->particleDataBlocks.size(), c.entries);
         }
         EXPECT_TRUE(printed(c.message)) << c.particles << ": " << output.all();
      }
   }

   TEST_F(ParticleEmitterTest, AListThatResolvedToNothingEmitsNothing)
   {
      // Built by hand because the helper works from names, while a datablock sent by a server
      // brings ids.
      ParticleEmitterData* data = new ParticleEmitterData;
      data->dataBlockIds.push_back(4000); // from a server: names nothing here
      addDataBlock(data);
      char error[256] = "";
      // Preload succeeds although the id finds nothing, so emitters do get made from such a
      // datablock and must cope with an empty list.
      EXPECT_TRUE(data->preload(false, error));
      EXPECT_TRUE(data->particleDataBlocks.empty());
      ParticleEmitter* emitter = addEmitter(data);
      // Ten periods' worth of time and a burst of five cover both ways of emitting. Either would
      // have to pick a kind from an empty list.
      emitter->emitParticles(Still, Still, Up, Still, 1000);
      emitter->emitParticlesInRadius(Still, Up, 1.0f, Still, 5);
      EXPECT_EQ(emitter->getParticleCount(), 0u);
   }

   TEST_F(ParticleEmitterTest, AParticleAdvancedPastItsLifeGoesAtOnceAndAZeroNormalPointsUp)
   {
      addParticleData("Short", 30);
      ParticleEmitterData* data = addEmitterData("Short", [](ParticleEmitterData& d) { d.ejectionPeriodMS = 100; });
      ASSERT_NE(data, nullptr);
      ParticleEmitter* emitter = addEmitter(data);
      // The first is made 100 ms before the end of the call and outlives its 30 ms; the second at the end.
      emitter->emitParticles(Still, Still, Up, Still, 200);
      // Particles were due at 100 and 200 ms. The first is aged by the remaining 100 ms, more than
      // its life of 30, and never reaches the list; the second is made with nothing left to age.
      EXPECT_EQ(emitter->getParticleCount(), 1u);

      // A fresh emitter, so the count of 20 includes nothing from the check above.
      ParticleEmitter* burst = addEmitter(data);
      // The zero vector is passed as the normal. It has no direction to normalise, so the burst
      // falls back to straight up.
      burst->emitParticlesInRadius(Point3F(5, 5, 5), Still, 2.0f, Still, 20);
      ASSERT_EQ(burst->getParticleCount(), 20u);
      for (const Particle* p = burst->getParticles(); p; p = p->next)
      {
         // Along (0, 0, 1) the offset is 0 to one radius up, within a radius across.
         EXPECT_GE(p->position.z, 5.0f);
         // Centre 5 plus at most one radius of 2. Nothing may lie below 5, as it could if the
         // offset went both ways along the normal.
         EXPECT_LE(p->position.z, 7.0f);
         EXPECT_LE(std::fabs(p->position.x - 5.0f), 2.0f);
         EXPECT_LE(std::fabs(p->position.y - 5.0f), 2.0f);
      }
   }

   TEST_F(ParticleEmitterTest, ARunFromSeedOneDrawsInTheDocumentedOrder)
   {
      ParticleData* puff = addParticleData("Puff", 1000);
      // Puff has a life variance and Spark has none, so the two kinds use different numbers of
      // draws and a draw made in the wrong place shifts everything after it.
      puff->lifetimeVarianceMS = 300;
      puff->spinRandomMin = -90;
      puff->spinRandomMax = 90;
      puff->spinSpeed = 10;
      ParticleData* spark = addParticleData("Spark", 400);
      ParticleEmitterData* data = addEmitterData("Puff Spark",
                                                 [](ParticleEmitterData& d)
                                                 {
                                                    d.ejectionPeriodMS = 50;
                                                    d.thetaMin = 10;
                                                    d.thetaMax = 80;
                                                    d.ejectionVelocity = 4;
                                                    d.velocityVariance = 2;
                                                    // Keeps the particles as created; advancing them
                                                    // could change the velocities compared below.
                                                    d.overrideAdvance = true;
                                                 });
      ASSERT_NE(data, nullptr);
      ParticleEmitter* emitter = addEmitter(data);
      // Seeded after the set-up and right before emitting, so that draws made while building the
      // objects cannot shift the sequence.
      ParticleEngine::random.setSeed(1);
      emitter->emitParticles(Still, Still, Up, Still, 200);
      ASSERT_EQ(emitter->getParticleCount(), 4u);

      // The same draws by hand: u1 theta, u2 phi, u3 speed, u4 kind, then the kind's life and spin.
      MRandomLCG random(1);
      std::vector<Particle> expected;
      for (U32 i = 0; i < 4; i++)
      {
         // One statement for each draw fixes their order; within a single expression C++ would
         // leave it open. The factor is 1/2^31, which brings the integer into the unit range.
         const F32 u1 = F32(random.randI()) * (1.0f / 2147483648.0f);
         const F32 u2 = F32(random.randI()) * (1.0f / 2147483648.0f);
         const F32 u3 = F32(random.randI()) * (1.0f / 2147483648.0f);
         const F32 u4 = F32(random.randI()) * (1.0f / 2147483648.0f);
         // From thetaMin 10 to thetaMax 80: u1 = 0.5 gives 45 degrees.
         const F32 theta = 10 + 70 * u1;
         const F32 phi = u2 * 360; // no reference velocity
         MatrixF tilt, turn;
         // The axis is first tilted away from Up by theta, then swung around Up by phi. In the
         // other order the swing would do nothing, since Up turned about itself stays Up.
         AngAxisF(Point3F(-1, 0, 0), theta * 0.01745329f).setMatrix(&tilt);
         AngAxisF(Up, phi * 0.01745329f).setMatrix(&turn);
         Point3F direction;
         tilt.mulV(Up, &direction);
         turn.mulV(direction);
         Particle p = {};
         // Speed 4 give or take 2: u3 = 0 gives 2, 0.5 gives 4, and values near 1 approach 6.
         p.velocity = direction * (4 + 2 * (2 * u3 - 1));
         // Maps u4 to an index into the list of two: 0.3 gives ceil(0.6) - 1 = 0, Puff; 0.7 gives
         // ceil(1.4) - 1 = 1, Spark.
         ParticleData* kind = std::ceil(2 * u4) - 1 == 0 ? puff : spark;
         p.dataBlock = kind;
         p.lifetime = U32(kind->lifetimeMS);
         // Drawn only for a kind with a variance. 601 values less 300 give -300 to 300, so Puff
         // lives 700 to 1300 ms.
         if (kind->lifetimeVarianceMS)
            p.lifetime += random.randI() % 601 - 300;
         // The spin draw is made for both kinds, after the life. Puff ends between -90 + 10 = -80
         // and 90 + 10 = 100.
         p.spinSpeed =
            kind->spinRandomMin + random.randF() * (kind->spinRandomMax - kind->spinRandomMin) + kind->spinSpeed;
         expected.push_back(p);
      }
      // The newest particle is first in the list.
      const Particle* particle = emitter->getParticles();
      // The index runs down while the list runs forward, because the head is the fourth particle
      // made. It is signed so that the loop can end below zero.
      for (S32 i = 3; i >= 0; i--, particle = particle->next)
      {
         const Particle& want = expected[U32(i)];
         EXPECT_EQ(particle->dataBlock, want.dataBlock) << i;
         EXPECT_EQ(particle->lifetime, want.lifetime) << i;
         EXPECT_FLOAT_EQ(particle->spinSpeed, want.spinSpeed) << i;
         for (U32 c = 0; c < 3; c++)
            EXPECT_NEAR(particle->velocity[c], want.velocity[c], 1e-4f) << i << " axis " << c;
      }
      // Fixed by this run: changes to the draw order show here.
      EXPECT_EQ(emitter->getParticles()->lifetime, expected[3].lifetime);
   }

   TEST_F(ParticleEmitterTest, TheSkysWindMovesParticles)
   {
      // Connects the sky's wind to the particle engine, among other effects; the wind set below
      // would otherwise not arrive there.
      installEffects();
      ParticleData* puff = addParticleData("Puff");
      // Share of the wind that acts on the particle, set to the whole of it.
      puff->windCoefficient = 1;
      ParticleEmitterData* data = addEmitterData("Puff",
                                                 [](ParticleEmitterData& d)
                                                 {
                                                    d.ejectionVelocity = 0;
                                                    d.velocityVariance = 0;
                                                 });
      ASSERT_NE(data, nullptr);
      ParticleEmitter* emitter = addEmitter(data);
      Sky* sky = new Sky;
      sky->setWindVelocity(Point3F(-10, 0, 0));
      // The engine holds its own copy of the vector, so the wind stays in force after the sky is
      // deleted.
      delete sky;
      EXPECT_EQ(ParticleEngine::windVelocity, Point3F(-10, 0, 0));
      emitter->emitParticles(Still, Still, Up, Still, 100);
      ASSERT_EQ(emitter->getParticleCount(), 1u);
      // Wind -10 subtracted gives an acceleration of +10 along x. Over half a second that is 0.5 x
      // 10 x 0.25 = 1.25 in exact motion, which is why the check below asks for more than 1.
      emitter->advanceTime(0.5f);
      // The wind is subtracted from the acceleration: particles drift against the sky's vector.
      EXPECT_GT(emitter->getParticles()->position.x, 1.0f);
      EXPECT_EQ(emitter->getParticles()->position.y, 0.0f);
      // The emitter goes before the effects are removed, while the pool its particles come from
      // still exists.
      emitter->deleteObject();
      removeEffects();
      ParticleEngine::init(); // the fixture's pool for tear-down
   }

   // Shapes reach emitters only through these function pointers. The test drives one emitter
   // through them from creation to hand-over, as a shape would.
   TEST_F(ParticleEmitterTest, TheEffectsFillTheShapeSeams)
   {
      installEffects();
      addParticleData("Puff");
      ParticleEmitterData* data = addEmitterData("Puff", [](ParticleEmitterData&) {});
      ASSERT_NE(data, nullptr);
      const ShapeBaseHooks& hooks = ShapeBase::getHooks();
      ASSERT_TRUE(hooks.isEmitterData && hooks.makeParticleEmitter && hooks.emitParticles &&
                  hooks.emitParticlesAtPoint && hooks.deleteEmitterWhenEmpty);
      EXPECT_TRUE(hooks.isEmitterData(data));
      // A particle datablock is a datablock too, but of the wrong class, and has to be told apart.
      EXPECT_FALSE(hooks.isEmitterData(dynamic_cast<ParticleData*>(Sim::findObject("Puff"))));
      // The hook deals in plain SimObjects; the cast further down is valid because the object
      // behind it is a ParticleEmitter.
      SimObjectPtr<SimObject> emitter = hooks.makeParticleEmitter(data);
      ASSERT_TRUE(emitter);
      hooks.emitParticlesAtPoint(emitter, Point3F(1, 2, 3), true, Up, Still, 250);
      EXPECT_EQ(static_cast<ParticleEmitter*>(emitter.get())->getParticleCount(), 2u);
      // Two particles are still alive, so the request only waits and the emitter must still exist
      // on the next line.
      hooks.deleteEmitterWhenEmpty(emitter);
      EXPECT_TRUE(emitter);
      emitter->deleteObject();
      removeEffects();
      // Pointers left behind would let shapes call into effects that have been taken down.
      EXPECT_EQ(ShapeBase::getHooks().makeParticleEmitter, nullptr);
      // Removing the effects took the particle pool with it, and the fixture's tear-down expects
      // one.
      ParticleEngine::init();
   }
}
