// The random generators: sequences, ranges, seeds and the journaled global seed.
#include <gtest/gtest.h>

#include <vector>

#include "math/mRandomGenerator.h"
#include "platform/gameInterface.h"
#include "support/platformRandom.h"
#include "support/scratchDirectory.h"

namespace
{
   U32 nextDefaultSeed(U32 s)
   {
      return ((s * 22695477u + 1u) >> 16) & 0x7fff;
   }

   template <class Generator> std::vector<U32> draw(Generator& g, U32 count)
   {
      std::vector<U32> values;
      for (U32 i = 0; i < count; i++)
         values.push_back(g.randI());
      return values;
   }

   /// The global generator and seed as the program started them, before any test drew from them or
   /// seeded them: the tests run in any order.
   U32 gStartState = 0;
   S32 gStartSeed = 0;

   class StartingGenerator : public ::testing::Environment
   {
   public:
      void SetUp() override
      {
         gStartState = U32(gRandGen.getState());
         gStartSeed = getGlobalRandomSeed();
      }
   };

   ::testing::Environment* const gStartingGenerator = ::testing::AddGlobalTestEnvironment(new StartingGenerator);
}

TEST(RandomGenerator, GlobalGeneratorTakesTheFirstDefaultSeed)
{
   EXPECT_EQ(gStartState, nextDefaultSeed(1376312589u));
   EXPECT_EQ(gStartSeed, 1376312589);

   // Later default generators continue the chain of seeds.
   MRandomLCG a;
   MRandomLCG b;
   MRandomR250 c;
   MRandomLCG d;
   EXPECT_EQ(U32(b.getState()), nextDefaultSeed(U32(a.getState())));
   EXPECT_LT(U32(b.getState()), 0x8000u);
   // c consumed one seed between b and d.
   EXPECT_EQ(U32(d.getState()), nextDefaultSeed(nextDefaultSeed(U32(b.getState()))));
}

TEST(RandomGenerator, ParkMillerSequence)
{
   MRandomLCG one(1);
   EXPECT_EQ(draw(one, 5), (std::vector<U32>{ 16807, 282475249, 1622650073, 984943658, 1144108930 }));
   // The minimal standard's published check: the 10000th value from seed 1.
   MRandomLCG check(1);
   U32 value = 0;
   for (U32 i = 0; i < 10000; i++)
      value = check.randI();
   EXPECT_EQ(value, 1043618065u);

   MRandomLCG fortyTwo(42);
   EXPECT_EQ(draw(fortyTwo, 4), (std::vector<U32>{ 705894, 1126542223, 1579310009, 565444343 }));
   EXPECT_EQ(fortyTwo.getState(), 565444343);

   MRandomLCG f(1);
   EXPECT_FLOAT_EQ(f.randF(), 16807.0f / 2147483648.0f);

   // This seed's next value is 2^31 - 2, which rounds to 1 in single precision.
   MRandomLCG top(739806647), topRaw(739806647);
   EXPECT_EQ(topRaw.randI(), 0x7ffffffeu);
   EXPECT_LT(top.randF(), 1.0f);
}

// Seed 0 (and the other seeds outside 1..2^31-2) would stall the generator or leave its range.
TEST(RandomGenerator, DegenerateSeedsStayAlive)
{
   MRandomLCG zero(0);
   MRandomLCG substitute(MRandomLCG::ZeroSeedSubstitute);
   const std::vector<U32> values = draw(zero, 100);
   EXPECT_EQ(values, draw(substitute, 100));
   for (U32 v : values)
      EXPECT_NE(v, 0u);

   for (const S32 seed : { 0x7fffffff, -1, -559038737, S32_MIN })
   {
      MRandomLCG g(seed);
      U32 previous = 0;
      for (U32 i = 0; i < 1000; i++)
      {
         const U32 v = g.randI();
         EXPECT_GE(v, 1u);
         EXPECT_LE(v, 0x7ffffffeu);
         EXPECT_NE(v, previous);
         previous = v;
      }
      EXPECT_LT(g.randF(), 1.0f);
   }

   // Seeds already in range keep their sequences: -1 folds to 1.
   MRandomLCG minusOne(-1);
   EXPECT_EQ(minusOne.randI(), 16807u);
}

TEST(RandomGenerator, R250Sequence)
{
   MRandomR250 one(1);
   EXPECT_EQ(draw(one, 5), (std::vector<U32>{ 1265211465, 1102942504, 1422796899, 771759001, 537220799 }));
   MRandomR250 other(12345);
   EXPECT_EQ(draw(other, 3), (std::vector<U32>{ 1527253377, 1584689825, 2041530239 }));

   MRandomR250 far(1);
   U32 value = 0;
   for (U32 i = 0; i < 1000; i++)
   {
      value = far.randI();
      EXPECT_EQ(value & 0x80000000u, 0u);
   }
   EXPECT_EQ(value, 881994651u);

   // Reseeding restarts the sequence.
   far.setSeed(1);
   EXPECT_EQ(far.randI(), 1265211465u);
}

TEST(RandomGenerator, Ranges)
{
   MRandomLCG g(7);
   for (U32 i = 0; i < 1000; i++)
   {
      const S32 v = g.randI(1, 3);
      EXPECT_GE(v, 1);
      EXPECT_LE(v, 3);
      const F32 f = g.randF(-2.0f, 5.0f);
      EXPECT_GE(f, -2.0f);
      EXPECT_LT(f, 5.0f);
   }
   EXPECT_EQ(g.randI(5, 5), 5);

   // The full 32-bit span wraps to 0: the raw value is used, no division by zero.
   MRandomLCG full(7), raw(7);
   EXPECT_EQ(full.randI(S32_MIN, S32_MAX), S32(U32(S32_MIN) + raw.randI()));
   MRandomLCG negative(9), negativeRaw(9);
   EXPECT_EQ(negative.randI(-10, -1), -10 + S32(negativeRaw.randI() % 10));
}

TEST(RandomGenerator, GlobalSeedGoesThroughTheJournal)
{
   ScratchDirectory scratch;
   ASSERT_TRUE(scratch.create("kavrelSeed"));
   const std::string journal = scratch.path("seed.jrn");
   {
      GameInterface game;
      game.startJournalRecording(journal.c_str());
      setGlobalRandomSeed(42);
      EXPECT_EQ(gRandGen.getState(), 42);
   }
   EXPECT_EQ(ScratchDirectory::readFile(journal), std::string("\x2a\0\0\0", 4));
   {
      GameInterface game;
      game.startJournalPlayback(journal.c_str(), false);
      setGlobalRandomSeed(7);
      EXPECT_EQ(getGlobalRandomSeed(), 42);
      EXPECT_EQ(gRandGen.randI(), 705894u);

      // The journal has run out: playback ends and the seed given is used.
      setGlobalRandomSeed(1);
      EXPECT_EQ(game.getJournalMode(), GameInterface::JournalOff);
      EXPECT_EQ(gRandGen.randI(), 16807u);
   }
}

// The platform's generator is a Park-Miller generator of its own: the script generator and other
// generators drawing in between do not move it.
TEST(RandomGenerator, PlatformRandomIsItsOwnParkMillerGenerator)
{
   const F32 first = Platform::getRandom();
   gRandGen.randI();
   MRandomLCG other;
   other.randI();
   const F32 second = Platform::getRandom();
   const F32 third = Platform::getRandom();
   for (F32 v : { first, second, third })
   {
      EXPECT_GE(v, 0.0f);
      EXPECT_LT(v, 1.0f);
   }
   EXPECT_EQ(PlatformRandom::startsLeadingTo(first, 1, second, third).size(), 1u);
}

// A journal's recording and its replay both restart the generators: the script generator and the
// platform's take the first two default seeds again, later default generators continue the chain
// from there, and the effects' generator starts over; draws for effects never move the script
// generator.
TEST(RandomGenerator, RestartGivesTheSameNumbersAgainAndEffectsDrawApart)
{
   restartRandomGenerators();
   EXPECT_EQ(U32(gRandGen.getState()), nextDefaultSeed(1376312589u));
   const S32 scriptState = gRandGen.getState();
   for (U32 i = 0; i < 5; i++)
      gEffectRandGen.randI();
   EXPECT_EQ(gRandGen.getState(), scriptState) << "effects draw from their own generator";
   const std::vector<U32> script = draw(gRandGen, 3);
   const std::vector<U32> effects = draw(gEffectRandGen, 3);
   const F32 platform = Platform::getRandom();
   const S32 nextDefault = MRandomLCG().getState();

   gRandGen.randI();
   Platform::getRandom();
   MRandomLCG other;
   restartRandomGenerators();
   for (U32 i = 0; i < 5; i++)
      gEffectRandGen.randI();
   EXPECT_EQ(draw(gRandGen, 3), script);
   EXPECT_EQ(draw(gEffectRandGen, 3), effects);
   EXPECT_EQ(Platform::getRandom(), platform);
   EXPECT_EQ(MRandomLCG().getState(), nextDefault);
   EXPECT_EQ(U32(nextDefault), nextDefaultSeed(nextDefaultSeed(nextDefaultSeed(1376312589u))));
}
