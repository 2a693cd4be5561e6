// Random number generators: a Park-Miller generator for general use and a 250-word shift register.
#pragma once

#include "platform/types.h"

/// Sequences are exact: a seed gives the same numbers on every machine and in every replay.
class MRandomGenerator
{
public:
   virtual ~MRandomGenerator() = default;

   virtual void setSeed(S32 seed) = 0;
   /// A 31-bit value.
   virtual U32 randI() = 0;
   /// randI() * 2^-31, in [0, 1): the few values that would round up to 1 in single precision give
   /// the largest float below 1.
   virtual F32 randF()
   {
      const F32 f = F32(randI()) * (1.0f / 2147483648.0f);
      return f < 1.0f ? f : 0.99999994f;
   }

   /// Seeds from the shared seed source: successive generators get successive 15-bit seeds.
   void setSeed();
   /// lo + (randI() mod (hi - lo + 1)) in unsigned arithmetic; the whole 32-bit range when that
   /// span wraps to 0.
   S32 randI(S32 lo, S32 hi);
   /// lo + randF() * (hi - lo).
   F32 randF(F32 lo, F32 hi) { return lo + randF() * (hi - lo); }

   /// The next seed of the shared source: ((s * 22695477 + 1) >> 16) & 0x7fff, stored as the new s.
   static S32 generateSeed();
};

/// Park-Miller minimal standard (multiplier 16807, modulus 2^31 - 1).
class MRandomLCG : public MRandomGenerator
{
public:
   MRandomLCG() { MRandomGenerator::setSeed(); }
   explicit MRandomLCG(S32 seed) { setSeed(seed); }

   using MRandomGenerator::randF;
   using MRandomGenerator::randI;
   using MRandomGenerator::setSeed;

   /// The state takes the seed modulo 2^31 - 1 (read as unsigned); a seed that leaves 0, where
   /// the generator would yield 0 for ever, stands for `ZeroSeedSubstitute`.
   void setSeed(S32 seed) override;
   U32 randI() override;

   /// The state word: the seed until the first draw, then the last value drawn.
   S32 getState() const { return mState; }

   static constexpr S32 ZeroSeedSubstitute = 1376312589;

private:
   S32 mState = 1;
};

/// 250-word shift register: long period for nonces and noise.
class MRandomR250 : public MRandomGenerator
{
public:
   MRandomR250() { MRandomGenerator::setSeed(); }
   explicit MRandomR250(S32 seed) { setSeed(seed); }

   using MRandomGenerator::randF;
   using MRandomGenerator::randI;
   using MRandomGenerator::setSeed;

   void setSeed(S32 seed) override;
   U32 randI() override;

private:
   S32 mSeed = 0;
   U32 mWords[250] = {};
   S32 mIndex = 0;
};

/// The generator of the script random functions.
extern MRandomLCG gRandGen;
/// The client's purely visual effects (debris, bolts, casings, decals, camera shake) draw from this
/// one, never from gRandGen: however many numbers they take on a client (a replay drawn at another
/// size, an effect past its budget) cannot shift the numbers the server's scripts and bots draw.
extern MRandomLCG gEffectRandGen;

namespace Platform
{
   /// The next value of the platform's own generator (a default seed, made at start-up), times
   /// 2^-31: in [0, 1). Simulated packet loss draws from it.
   F32 getRandom();
}

/// Seeds gRandGen through the game's journal: while a journal plays back the journal decides the
/// seed; while one records, the seed is written to it.
void setGlobalRandomSeed(S32 seed);
S32 getGlobalRandomSeed();
/// Puts the seed source, gRandGen, the platform's generator and gEffectRandGen back to where the
/// program starts them. A journal's recording
/// and its playback both begin so: however long each program ran before, the numbers drawn from
/// then on are the same in both.
void restartRandomGenerators();
