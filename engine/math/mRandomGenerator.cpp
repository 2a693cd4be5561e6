// The random generators: the linear congruential one of the script functions and the seed source.
#include "math/mRandomGenerator.h"

#include "platform/gameInterface.h"

namespace
{
   constexpr U32 InitialSeed = 1376312589;
   // Its own seed, not the seed source's next: the generators made after it keep their seeds.
   constexpr S32 EffectSeed = 0x2545F491;
   constexpr S32 Modulus = 0x7fffffff;

   U32 sRandomSeedSource = InitialSeed;
   U32 sGlobalSeed = InitialSeed;
}

MRandomLCG gRandGen;
MRandomLCG gEffectRandGen(EffectSeed);

namespace
{
   // Made after gRandGen, so the seed source gives it the second default seed.
   MRandomLCG sPlatformRandom;
}

F32 Platform::getRandom()
{
   return sPlatformRandom.randF();
}

S32 MRandomGenerator::generateSeed()
{
   const U32 next = ((sRandomSeedSource * 22695477u + 1u) >> 16) & 0x7fff;
   sRandomSeedSource = next;
   return S32(next);
}

void MRandomGenerator::setSeed()
{
   setSeed(generateSeed());
}

S32 MRandomGenerator::randI(S32 lo, S32 hi)
{
   const U32 span = U32(hi) - U32(lo) + 1u;
   const U32 r = randI();
   return S32(U32(lo) + (span ? r % span : r));
}

void MRandomLCG::setSeed(S32 seed)
{
   // Negative seeds and 2^31 - 1 would leave the generator's range (or stick at one value);
   // folding every seed into 1..2^31 - 2 keeps each value 31 bits and the sequence alive, and
   // leaves the seeds that worked as they were.
   const U32 folded = U32(seed) % U32(Modulus);
   mState = folded ? S32(folded) : ZeroSeedSubstitute;
}

U32 MRandomLCG::randI()
{
   // Schrage's method: 16807 * s mod (2^31 - 1) without overflowing 32 bits.
   const S32 s = mState;
   S32 t;
   if (s > 127773)
   {
      const S32 hi = s / 127773;
      const S32 lo = s % 127773;
      t = 16807 * lo - 2836 * hi;
      if (t <= 0)
         t += Modulus;
   }
   else
      t = S32(U32(s) * 16807u) % Modulus;
   mState = t;
   return U32(t);
}

void MRandomR250::setSeed(S32 seed)
{
   mSeed = seed;
   MRandomLCG lcg(seed);
   mIndex = 0;
   for (U32 i = 0; i < 250; i++)
      mWords[i] = lcg.randI();
   for (U32 i = 0; i < 250; i++)
      if (lcg.randI() > 0x40000000u)
         mWords[i] |= 0x80000000u;
   // Makes 32 of the words linearly independent, so the register never falls into a short cycle.
   for (U32 k = 0; k < 32; k++)
   {
      U32& word = mWords[3 + 7 * k];
      word = (word & (0xFFFFFFFFu >> k)) | (0x80000000u >> k);
   }
}

U32 MRandomR250::randI()
{
   const S32 j = mIndex >= 147 ? mIndex - 147 : mIndex + 103;
   mWords[mIndex] ^= mWords[j];
   const U32 r = mWords[mIndex];
   mIndex = mIndex >= 249 ? 0 : mIndex + 1;
   return r >> 1;
}

void setGlobalRandomSeed(S32 seed)
{
   sGlobalSeed = U32(seed);
   if (Game)
      Game->journal(sGlobalSeed);
   gRandGen.setSeed(S32(sGlobalSeed));
}

void restartRandomGenerators()
{
   sRandomSeedSource = InitialSeed;
   gRandGen.setSeed(MRandomGenerator::generateSeed());
   // Simulated packet loss on the local connection decides what the server hears.
   sPlatformRandom.setSeed(MRandomGenerator::generateSeed());
   sGlobalSeed = U32(gRandGen.getState());
   gEffectRandGen.setSeed(EffectSeed);
}

S32 getGlobalRandomSeed()
{
   return S32(sGlobalSeed);
}
