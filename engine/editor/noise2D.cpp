/*
 * Produces repeatable gradient noise and sums octaves of it into square height registers. A seed
 * fills a shuffled index table and a table of unit gradients, built by setSeed or on first use;
 * getValue blends four of those gradients, and the generators call it once per sample and octave.
 * fBm adds up signed noise, while rigidMultiFractal folds it into ridges and lets each octave damp
 * the next.
 */
#include "editor/noise2D.h"

#include "editor/heightfield.h"
#include "platform/platformString.h"

#include <cmath>

// The gradient draws come first, then one draw per swap. That order is part of the result:
// changing it gives other terrain for the same seed.
void Noise2D::setSeed(S32 newSeed)
{
   if (built && newSeed == seed)
      return;
   seed = newSeed;
   built = true;
   random.setSeed(newSeed);
   for (S32 i = 0; i < 256; i++)
   {
      permutation[i] = i;
      const F32 x = 2.0f * random.randF() - 1.0f;
      const F32 y = 2.0f * random.randF() - 1.0f;
      const F32 length = std::sqrt(x * x + y * y);
      // A zero draw would divide by zero; it cannot come from two draws both exactly 0.5.
      gradient[i][0] = length > 0.0f ? x / length : 1.0f;
      gradient[i][1] = length > 0.0f ? y / length : 0.0f;
   }
   for (S32 k = 255; k > 0; k--)
   {
      const S32 j = S32(random.randI() & 255);
      const S32 t = permutation[k];
      permutation[k] = permutation[j];
      permutation[j] = t;
   }
   // The repeat past 256 lets getValue add two numbers of up to 255 (index 510 at most) without
   // wrapping again.
   for (S32 k = 0; k < 258; k++)
   {
      permutation[256 + k] = permutation[k];
      gradient[256 + k][0] = gradient[k][0];
      gradient[256 + k][1] = gradient[k][1];
   }
}

void Noise2D::ensureTables()
{
   if (!built)
      setSeed(seed);
}

F32 Noise2D::getValue(F32 x, F32 y, S32 period)
{
   ensureTables();
   // A period below 1 would take the lattice index modulo zero.
   if (period < 1)
      period = 1;
   // For x = 5.25, ix is 5, rx0 is 0.25 and rx1 is -0.75: the distances to the two lattice lines
   // around the point.
   const S32 ix = S32(x), iy = S32(y);
   const F32 rx0 = x - F32(ix), rx1 = rx0 - 1.0f, ry0 = y - F32(iy), ry1 = ry0 - 1.0f;
   // With period 4, cell 3 lies between lattice columns 3 and 0, so the right edge meets the left.
   const S32 bx0 = (ix & 255) % period, bx1 = ((ix + 1) & 255) % period;
   const S32 by0 = (iy & 255) % period, by1 = ((iy + 1) & 255) % period;
   const S32 i = permutation[bx0], j = permutation[bx1];
   const S32 b00 = permutation[i + by0], b10 = permutation[j + by0];
   const S32 b01 = permutation[i + by1], b11 = permutation[j + by1];
   // This ease curve has zero slope at 0 and 1, so neighbouring cells join without a crease.
   const F32 sx = rx0 * rx0 * (3.0f - 2.0f * rx0), sy = ry0 * ry0 * (3.0f - 2.0f * ry0);
   auto dot = [this](S32 g, F32 a, F32 b) { return gradient[g][0] * a + gradient[g][1] * b; };
   F32 u = dot(b00, rx0, ry0), v = dot(b10, rx1, ry0);
   const F32 a = u + sx * (v - u);
   u = dot(b01, rx0, ry1);
   v = dot(b11, rx1, ry1);
   const F32 b = u + sx * (v - u);
   return a + sy * (b - a);
}

F32 Noise2D::turbulence(F32 x, F32 y, F32 f)
{
   // Starting at f = 16, the terms are taken at 16, 8 and 4; 2 ends the loop.
   F32 sum = 0.0f;
   while (f >= 3.0f)
   {
      sum += std::fabs(getValue(f * x, f * y, S32(f))) / f;
      f *= 0.5f;
   }
   return sum;
}

F32 Noise2D::octavesOfDetail(const char* detail)
{
   static const struct
   {
      const char* name;
      F32 octaves;
   } Details[] = { { "Very Low", 1 }, { "Low", 2 }, { "Normal", 3 }, { "High", 4 }, { "Very High", 5 } };
   for (const auto& entry : Details)
      if (!Str::compareNoCase(detail, entry.name))
         return entry.octaves;
   return 3.0f;
}

U32 Noise2D::setUp(U32& freq, F32& h, F32& octaves, F32 weight[6])
{
   ensureTables();
   if (freq == 0)
      freq = 1;
   if (freq > 127)
      freq = 128;
   h = h < 0.0f ? 0.0f : h > 1.0f ? 1.0f : h;
   // Negated so that a NaN also ends up as one octave.
   if (!(octaves >= 1.0f))
      octaves = 1.0f;
   if (octaves >= 5.0f)
      octaves = 5.0f;
   // h = 0.5 gives weights 1, 0.71, 0.5 and so on; h = 0 weighs all octaves alike. Five octaves
   // fill indices 0 to 5, hence the six entries.
   for (S32 i = 0; F32(i) <= octaves; i++)
      weight[i] = std::pow(F32(1 << i), -h);
   U32 count = 0;
   // Rounds a fraction up: 2.5 octaves make 3 passes, which use weights 0 to 2.
   while (F32(count) < octaves)
      count++;
   return count;
}

void Noise2D::fBm(Heightfield& out, U32 size, U32 freq, F32 h, F32 octaves)
{
   F32 weight[6];
   const U32 count = setUp(freq, h, octaves, weight);
   out.fill(0.0f);
   F32 step = F32(freq) / F32(size);
   S32 period = S32(freq);
   for (U32 o = 0; o < count; o++)
   {
      for (U32 y = 0; y < size; y++)
         for (U32 x = 0; x < size; x++)
            out.at(x, y) += getValue(F32(x) * step, F32(y) * step, period) * weight[o];
      // Doubled together, so that x = size still falls exactly one period on and the octave tiles.
      step *= 2.0f;
      period *= 2;
   }
}

void Noise2D::rigidMultiFractal(Heightfield& out, Heightfield& scratch, U32 size, U32 freq, F32 h, F32 octaves)
{
   F32 weight[6];
   const U32 count = setUp(freq, h, octaves, weight);
   F32 step = F32(freq) / F32(size);
   S32 period = S32(freq);
   for (U32 o = 0; o < count; o++)
   {
      for (U32 y = 0; y < size; y++)
         for (U32 x = 0; x < size; x++)
         {
            const F32 signal = 1.0f - std::fabs(getValue(F32(x) * step, F32(y) * step, period));
            if (o == 0)
            {
               const F32 value = signal * (signal + 0.1f);
               out.at(x, y) = value;
               scratch.at(x, y) = value;
            }
            else
            {
               // scratch holds the previous octave's unweighted value: 0.5 or more passes this
               // octave in full, 0.1 cuts it to a fifth, so detail gathers on the ridges.
               F32 w = 2.0f * scratch.at(x, y);
               w = w < 0.0f ? 0.0f : w > 1.0f ? 1.0f : w;
               const F32 value = signal * (signal + 0.2f) * w;
               out.at(x, y) += value * weight[o];
               scratch.at(x, y) = value;
            }
         }
      step *= 2.0f;
      period *= 2;
   }
   for (F32& v : out.data)
      v = (out.data.empty() ? 0.0f : (v - 1.0f) * 0.5f);
}
