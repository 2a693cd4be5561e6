// Seeded two-dimensional gradient noise with a wrapping period, and the register generators built on it.
#pragma once

#include "math/mRandomGenerator.h"

class Heightfield;

class Noise2D
{
public:
   /// Rebuilds the tables unless they were built for this seed already.
   void setSeed(S32 seed);
   S32 getSeed() const { return seed; }

   /// 0 at lattice points; tiles with `period` in x and y when the period divides 256.
   F32 getValue(F32 x, F32 y, S32 period);
   /// Sum of |noise| / f over f, f / 2, ... while f >= 3; 0 below 3.
   F32 turbulence(F32 x, F32 y, F32 freq);
   void fBm(Heightfield& out, U32 size, U32 freq, F32 h, F32 octaves);
   void rigidMultiFractal(Heightfield& out, Heightfield& scratch, U32 size, U32 freq, F32 h, F32 octaves);

   /// "Very Low" 1 ... "Very High" 5 (any letter case); any other word 3.
   static F32 octavesOfDetail(const char* detail);

private:
   S32 permutation[514];
   F32 gradient[514][2];
   S32 seed = 0;
   bool built = false; ///< seed 0 is a seed like any other: its tables are built on first use
   MRandomR250 random;

   void ensureTables();
   /// The clamped frequency, octave count and octave weights shared by fBm and the multifractal.
   U32 setUp(U32& freq, F32& h, F32& octaves, F32 weight[6]);
};
