// The terraformer's whole-register height operations and its material masks.
#include "editor/terraformer.h"

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/materialList.h"
#include "dgl/textureHandle.h"
#include "editor/editManager.h"
#include "game/gameConnection.h"
#include "gui/editor/guiFilterCtrl.h"
#include "platform/platformString.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace
{
   // Two pi: turns a count of full cycles, or a random number from 0 to 1, into radians for the
   // sine and cosine calls below.
   constexpr F32 TwoPi = 6.2831853f;
   /// Neighbour slots of a stencil record: edges and diagonals.
   constexpr U32 Edges[4] = { 1, 3, 5, 7 };
   // Slots run row by row through the 3 by 3 square, so 4 is the point itself. Both erosion
   // methods move material along these four slots and leave the edge neighbours out.
   constexpr U32 Diagonals[4] = { 0, 2, 6, 8 };

   F32 clamp01(F32 v)
   {
      return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
   }

   /// value / (max - min); a flat register would give 0 / 0, no number: its share is 0.
   F32 overRange(F32 value, F32 min, F32 max)
   {
      // The range test comes first, so the division never sees a zero or negative divisor. With
      // min 2 and max 6, a value of 1 gives 0.25.
      return max > min ? value / (max - min) : 0.0f;
   }

   /// The smoothing kernel at one point: the weights sum to 1.
   F32 smoothAt(const F32* v, const S64* offsets, F32 c)
   {
      // With c between 0 and 1 the four edges share two thirds of c and the four diagonals one
      // third; the centre keeps 1 - c. For c = 0.6 that is 0.1 per edge, 0.05 per diagonal and 0.4
      // for the centre, which adds up to 1. At c = 0 the point is unchanged.
      const F32 edge = (1.0f - (1.0f - c)) * 0.16666667f;
      const F32 diagonal = (1.0f - (1.0f - c)) * 0.083333336f;
      F32 edges = 0.0f, diagonals = 0.0f;
      for (U32 k : Edges)
         edges += v[offsets[k]];
      for (U32 k : Diagonals)
         diagonals += v[offsets[k]];
      // The offsets are relative to the point, so v must point at the point itself, inside its
      // register, and not at the start of the data.
      return edge * edges + diagonal * diagonals + (1.0f - c) * v[0];
   }

   /// The space-separated tokens of a text, each whole.
   void splitTokens(const char* text, const std::function<void(const char*)>& each)
   {
      // One buffer serves all the tokens, so the pointer passed to the callback is good only
      // during that call. A callback that wants to keep the text must copy or intern it, as
      // applyMaterials does with the material names.
      std::string token;
      while (text && *text)
      {
         while (*text == ' ' || *text == '\t' || *text == '\n')
            text++;
         // Reached after trailing blanks: without this test the callback would get one empty token
         // at the end. A null or blank text yields no call at all.
         if (!*text)
            break;
         token.clear();
         while (*text && *text != ' ' && *text != '\t' && *text != '\n')
            token += *text++;
         each(token.c_str());
      }
   }
}

//--- height operations ----------------------------------------------------------------------------

bool Terraformer::scale(S32 src, S32 dst, F32 lo, F32 hi)
{
   // Registers are held through unique_ptr, so the first pointer stays good even if the second
   // call makes a new register and the list grows.
   Heightfield* from = getRegister(src);
   Heightfield* to = getRegister(dst);
   if (!from || !to)
      return false;
   F32 min, max;
   // The range is read before anything is written, which lets src and dst be the same register;
   // maskFBm relies on that.
   from->getMinMax(min, max);
   to->data.resize(from->data.size());
   // Maps min to lo and max to hi in a straight line. With heights 10 to 30 and a target of 0 to
   // 1, a height of 15 becomes 5 / 20 = 0.25. A flat register comes out as lo everywhere.
   for (size_t i = 0; i < from->count(); i++)
      to->data[i] = overRange((from->data[i] - min) * (hi - lo), min, max) + lo;
   return true;
}

// Each pass reads one scratch register and writes the other, so a point sees its neighbours as
// they were before the pass, whatever the loop order. `applies` gets a pointer to the point and
// its neighbour offsets; points it turns down are carried over unchanged. The template is
// instantiated with the lambdas below, so its body has to stay visible to them.
template <typename Applies> bool Terraformer::smoothWhere(S32 src, S32 dst, F32 factor, S32 iterations, Applies applies)
{
   Heightfield* from = getRegister(src);
   Heightfield* to = getRegister(dst);
   Heightfield* a = getScratch(0);
   Heightfield* b = getScratch(1);
   if (!from || !to || !a || !b)
      return false;
   const F32 c = clamp01(factor);
   a->copy(*from);
   for (S32 pass = 0; pass < iterations; pass++)
   {
      const F32* in = a->data.data();
      F32* out = b->data.data();
      for (size_t i = 0; i < a->count(); i++)
      {
         const S64* offsets = a->neighbours(i);
         out[i] = applies(in + i, offsets) ? smoothAt(in + i, offsets, c) : in[i];
      }
      // Swaps the two local pointers, not the heights. After it, a names the newest result, which
      // is also right when iterations is zero or negative and no pass runs: dst then gets a plain
      // copy of src.
      std::swap(a, b);
   }
   to->copy(*a);
   return true;
}

bool Terraformer::smooth(S32 src, S32 dst, F32 factor, S32 iterations)
{
   return smoothWhere(src, dst, factor, iterations, [](const F32*, const S64*) { return true; });
}

bool Terraformer::smoothWater(S32 src, S32 dst, F32 factor, S32 iterations)
{
   F32 min, max;
   if (!getMinMax(src, min, max))
      return false;
   // The level is fixed from the source before the first pass, while the test looks at the heights
   // of the current pass, so a point can cross the level between passes. Heights 100 to 300 with
   // waterPercent 0.25 put the level at 150.
   const F32 water = min + (max - min) * waterPercent;
   return smoothWhere(src, dst, factor, iterations, [water](const F32* v, const S64*) { return *v <= water; });
}

bool Terraformer::smoothRidges(S32 src, S32 dst, F32 factor, S32 iterations)
{
   F32 min, max;
   if (!getMinMax(src, min, max))
      return false;
   // A point is smoothed when it differs from the mean of its eight neighbours by more than one
   // hundredth of the source's range, be it a peak or a pit. For heights 0 to 200 that is a
   // difference above 2.
   const F32 threshold = 0.01f * (max - min);
   return smoothWhere(src, dst, factor, iterations,
                      [threshold](const F32* v, const S64* offsets)
                      {
                         F32 sum = 0.0f;
                         for (U32 k = 0; k < 9; k++)
                            if (k != 4)
                               sum += v[offsets[k]];
                         return std::fabs(sum * 0.125f - *v) > threshold;
                      });
}

bool Terraformer::applyCurve(Heightfield* field, const Filter& curve)
{
   // Works in place and passes each height to the curve as it is. The mask methods scale the
   // register to 0..1 before they call this.
   for (F32& v : field->data)
      v = curve.getValue(v);
   return true;
}

bool Terraformer::filter(S32 src, S32 dst, const Filter& curve)
{
   F32 min, max;
   // The source's min and max must be taken before scale runs: when src and dst are the same
   // register, scale overwrites the heights they come from.
   if (!getMinMax(src, min, max) || !scale(src, dst, 0.0f, 1.0f))
      return false;
   // The curve's 0..1 is scaled by the source's max, not its range, then raised by its min.
   for (F32& v : getRegister(dst)->data)
      v = curve.getValue(v) * max + min;
   return true;
}

bool Terraformer::blend(S32 srcA, S32 srcB, S32 dst, F32 factor, const char* operation)
{
   Heightfield* a = getRegister(srcA);
   Heightfield* b = getRegister(srcB);
   Heightfield* to = getRegister(dst);
   if (!a || !b || !to)
      return false;
   static const char* const Operations[] = { "add", "subtract", "max", "min", "multiply" };
   // Index 0, add, is the fallback: an operation that matches none of the other names is treated
   // as add.
   S32 op = 0;
   for (S32 i = 1; i < 5; i++)
      if (!Str::compareNoCase(operation, Operations[i]))
         op = i;
   // Both ranges are taken before the loop, and each point is read before it is written, so dst
   // may also be one of the sources.
   F32 minA, maxA, minB, maxB;
   a->getMinMax(minA, maxA);
   b->getMinMax(minB, maxB);
   const F32 n = F32(blockSize);
   for (size_t i = 0; i < to->count(); i++)
   {
      // Each source is stretched to 0..blockSize before weighting, so their original units drop
      // out. With blockSize 256 and factor 0.25, the highest point of A counts 64 and the highest
      // of B 192. A flat source counts as 0.
      const F32 va = overRange((a->data[i] - minA) * n, minA, maxA) * factor,
                vb = overRange((b->data[i] - minB) * n, minB, maxB) * (1.0f - factor);
      switch (op)
      {
         case 1:
            to->data[i] = va - vb;
            break;
         case 2:
            to->data[i] = std::max(va, vb);
            break;
         case 3:
            to->data[i] = std::min(va, vb);
            break;
         case 4:
            to->data[i] = va * vb;
            break;
         default:
            to->data[i] = va + vb;
            break;
      }
   }
   return true;
}

bool Terraformer::turbulence(S32 src, S32 dst, F32 factor, F32 radius)
{
   Heightfield* from = getRegister(src);
   Heightfield* to = getRegister(dst);
   Heightfield* work = getScratch(0);
   if (!from || !to || !work)
      return false;
   // With either value at zero no useful displacement is left, so the heights are passed through
   // without evaluating the noise.
   if (factor == 0.0f || radius == 0.0f)
   {
      to->copy(*from);
      return true;
   }
   const F32 n = F32(blockSize);
   for (U32 y = 0; y < blockSize; y++)
      for (U32 x = 0; x < blockSize; x++)
      {
         // The noise gives a direction, and the height is fetched from `radius` points away in
         // that direction, wrapped at the register's borders. This method sets no seed, so the
         // noise is used in the state the last operation left it.
         const F32 angle = noise.turbulence(F32(x) / n, F32(y) / n, 32.0f) * factor * 20.0f;
         work->at(x, y) = from->at(Heightfield::wrapCoordinate(F32(x) + radius * std::sin(angle), mask),
                                   Heightfield::wrapCoordinate(F32(y) + radius * std::cos(angle), mask));
      }
   // The result is built in scratch because each point reads from elsewhere in the source; writing
   // straight to dst would mix in moved heights when src and dst are the same.
   to->copy(*work);
   return true;
}

bool Terraformer::canyon(S32 dst, S32 frequency, F32 turbulenceFactor, S32 seed)
{
   Heightfield* to = getRegister(dst);
   if (!to)
      return false;
   noise.setSeed(seed);
   const F32 n = F32(blockSize);
   for (U32 y = 0; y < blockSize; y++)
      for (U32 x = 0; x < blockSize; x++)
      {
         const F32 t = noise.turbulence(F32(x) / n, F32(y) / n, 32.0f);
         // A cosine across x makes `frequency` full waves over the register's width, and the noise
         // shifts their phase so that the walls meander. Heights lie between -1 and 1. With
         // turbulenceFactor 0 the waves are straight along y.
         to->at(x, y) = std::cos(turbulenceFactor * 40.0f * t + F32(frequency) * (F32(x) / n) * TwoPi);
      }
   return true;
}

bool Terraformer::sinus(S32 r, const Filter& curve, S32 seed)
{
   Heightfield* to = getRegister(r);
   if (!to)
      return false;
   // Both generators are seeded here, since the phases come from one and the noise from the other;
   // the same seed and curve are needed in both to repeat a result.
   random.setSeed(seed);
   noise.setSeed(seed);
   to->fill(0.0f);
   const F32 n = F32(blockSize);
   // Sixteen layers, added up. The curve is read at k / 30, from 0 for the coarsest layer to 1 for
   // the finest, and gives each layer's strength.
   for (S32 k = 0; k <= 30; k += 2)
   {
      const F32 amp = curve.getValue(F32(k) * 0.033333335f);
      // Drawn in separate statements so that their order is fixed, and drawn even when amp is 0,
      // so changing the curve does not shift the phases of later layers.
      const F32 phase1 = random.randF() * TwoPi;
      const F32 phase2 = random.randF() * TwoPi;
      // w1 fits k + 1 whole waves into the register, so the sine and cosine meet themselves at the
      // opposite border.
      const F32 w1 = F32(k + 1) * TwoPi / n, w2 = F32(k + 2) / n;
      for (U32 y = 0; y < blockSize; y++)
         for (U32 x = 0; x < blockSize; x++)
            to->at(x, y) += amp * noise.getValue(F32(x) * w2, F32(y) * w2, k + 2) *
                            (std::sin(F32(x) * w1 + phase1) + std::cos(F32(y) * w1 + phase2));
   }
   return true;
}

bool Terraformer::erodeThermal(S32 src, S32 dst, F32 slope, F32 materialLoss, S32 iterations)
{
   Heightfield* from = getRegister(src);
   Heightfield* to = getRegister(dst);
   Heightfield* r = getScratch(0);
   Heightfield* delta = getScratch(2);
   if (!from || !to || !r || !delta)
      return false;
   F32 min, max;
   from->getMinMax(min, max);
   if (iterations <= 0)
   {
      to->copy(*from);
      return true;
   }
   // materialLoss is a percentage: at 20, a point that receives material gets 80 percent of what
   // its neighbour gives up. At 0 the total height is kept, apart from rounding.
   const F32 keep = 1.0f - std::clamp(materialLoss, 0.0f, 100.0f) * 0.01f;
   // Stopping at 89 degrees keeps the tangent finite and positive.
   const F32 degrees = std::clamp(slope, 0.0f, 89.0f);
   // The steepest step that stays put, converted from world units to register units. For 45
   // degrees, tileSize 8, heightRange 300 and register heights 0 to 1 it is 8 / 300, about 0.027.
   const F32 talus = std::tan(degrees * 0.017453292f) * tileSize * (max - min) / heightRange;
   r->copy(*from);
   for (S32 pass = 0; pass < iterations; pass++)
   {
      // Moves are gathered here and applied after the whole register has been scanned, so the
      // result of a pass does not depend on the scan order.
      delta->fill(0.0f);
      F32* v = r->data.data();
      F32* d = delta->data.data();
      for (size_t p = 0; p < r->count(); p++)
      {
         const S64* offsets = r->neighbours(p);
         for (U32 k : Diagonals)
         {
            const size_t q = size_t(S64(p) + offsets[k]);
            const F32 diff = v[q] - v[p];
            // talus is not negative, so of the two visits to a pair only the one from the lower
            // point moves material. A tenth of the excess over talus goes per neighbour and pass.
            if (diff > talus)
            {
               const F32 m = (diff - talus) * 0.1f;
               d[q] -= m;
               d[p] += m * keep;
            }
         }
      }
      for (size_t p = 0; p < r->count(); p++)
         v[p] += d[p];
   }
   to->copy(*r);
   return true;
}

bool Terraformer::erodeHydraulic(S32 src, S32 dst, S32 iterations)
{
   Heightfield* from = getRegister(src);
   Heightfield* to = getRegister(dst);
   Heightfield* r = getScratch(1);
   if (!from || !to || !r)
      return false;
   if (iterations <= 0)
   {
      to->copy(*from);
      return true;
   }
   F32 min, max;
   from->getMinMax(min, max);
   r->copy(*from);
   // The downhill neighbour of each point is chosen for the whole register before any material
   // moves, so the choice rests on one consistent set of heights.
   std::vector<size_t> target(r->count());
   F32* v = r->data.data();
   for (S32 pass = 0; pass < iterations; pass++)
   {
      for (size_t p = 0; p < r->count(); p++)
      {
         const S64* offsets = r->neighbours(p);
         // A point with no lower diagonal neighbour keeps itself as target; its drop is then 0 and
         // it gives nothing away.
         size_t best = p;
         F32 bestDrop = 0.0f;
         for (U32 k : Diagonals)
         {
            const size_t q = size_t(S64(p) + offsets[k]);
            const F32 drop = (v[p] - v[q]) * 1.4142135f;
            if (drop > bestDrop)
            {
               bestDrop = drop;
               best = q;
            }
         }
         target[p] = best;
      }
      for (size_t p = 0; p < r->count(); p++)
      {
         // Measured again, because this loop changes heights in place and earlier points may have
         // raised or lowered either end. If the target is no longer lower, nothing moves.
         const F32 d = v[p] - v[target[p]];
         if (d > 0.0f)
         {
            // The share falls with height: a tenth of the drop near the source's min, a twentieth
            // halfway up, nothing at its max. What leaves one point arrives at the other, so the
            // total is kept.
            const F32 m = d * (1.0f - overRange(v[p] - min, min, max)) * 0.1f;
            v[p] -= m;
            v[target[p]] += m;
         }
      }
   }
   to->copy(*r);
   return true;
}

bool Terraformer::fBm(S32 r, S32 freq, F32 roughness, const char* detail, S32 seed)
{
   Heightfield* to = getRegister(r);
   if (!to)
      return false;
   noise.setSeed(seed);
   // Roughness is turned round before it reaches the noise: 0.3 is passed as 0.7. The seed must be
   // set first, as the generator is shared by all operations.
   noise.fBm(*to, blockSize, U32(freq), 1.0f - roughness, Noise2D::octavesOfDetail(detail));
   return true;
}

bool Terraformer::rigidMultiFractal(S32 r, S32 freq, F32 roughness, const char* detail, S32 seed)
{
   Heightfield* to = getRegister(r);
   Heightfield* work = getScratch(0);
   if (!to || !work)
      return false;
   noise.setSeed(seed);
   noise.rigidMultiFractal(*to, *work, blockSize, U32(freq), 1.0f - roughness, Noise2D::octavesOfDetail(detail));
   return true;
}

//--- material masks -------------------------------------------------------------------------------

bool Terraformer::distortBy(Heightfield* field, bool distort, S32 distortReg)
{
   if (!distort)
      return true;
   Heightfield* by = getRegister(distortReg);
   if (!by)
      return false;
   // The distortion is a point by point multiplication, so a zero in distortReg clears the mask
   // there and a one leaves it alone. Naming the mask's own register squares it.
   for (size_t i = 0; i < field->count(); i++)
      field->data[i] *= by->data[i];
   return true;
}

bool Terraformer::maskFBm(S32 dst, S32 frequency, F32 roughness, S32 seed, const Filter& curve, bool distort,
                          S32 distortReg)
{
   Heightfield* to = getRegister(dst);
   if (!to)
      return false;
   noise.setSeed(seed);
   noise.fBm(*to, blockSize, U32(frequency), 1.0f - roughness, 3.0f);
   // The noise is stretched to 0..1 in place before the curve is applied; distortion comes last
   // and so is not reshaped by the curve.
   scale(dst, dst, 0.0f, 1.0f);
   applyCurve(to, curve);
   return distortBy(to, distort, distortReg);
}

bool Terraformer::maskHeight(S32 src, S32 dst, const Filter& curve, bool distort, S32 distortReg)
{
   if (!scale(src, dst, 0.0f, 1.0f))
      return false;
   Heightfield* to = getRegister(dst);
   applyCurve(to, curve);
   return distortBy(to, distort, distortReg);
}

bool Terraformer::maskSlope(S32 src, S32 dst, const Filter& curve, bool distort, S32 distortReg)
{
   Heightfield* from = getRegister(src);
   Heightfield* to = getRegister(dst);
   Heightfield* work = getScratch(0);
   if (!from || !to || !work)
      return false;
   F32 min, max;
   from->getMinMax(min, max);
   // Turns a difference in register units into world height, so that it can be set against
   // tileSize, the horizontal distance between points.
   const F32 k = heightRange * Heightfield::inverseRange(min, max);
   const F32* v = from->data.data();
   for (size_t p = 0; p < from->count(); p++)
   {
      const S64* offsets = from->neighbours(p);
      F32 d = 0.0f;
      for (U32 n = 0; n < 9; n++)
      {
         F32 diff = std::fabs(v[S64(p) + offsets[n]] - v[p]);
         // Diagonal neighbours are farther away by the square root of 2, so their difference is
         // reduced to match the slope over one tile. The steepest of the directions wins.
         if (n == 0 || n == 2 || n == 6 || n == 8)
            diff *= 0.70711f;
         d = std::max(d, diff);
      }
      // The slope angle as a share of 90 degrees: a rise equal to tileSize is 45 degrees, so t is
      // 0.5. The power of 1.5 then hands the curve about 0.354, which pushes gentle slopes towards
      // 0.
      const F32 t = F32(std::atan2(d * k, tileSize) * 0.6366197723675814);
      work->data[p] = curve.getValue(std::pow(t, 1.5f));
   }
   to->copy(*work);
   return distortBy(to, distort, distortReg);
}

bool Terraformer::maskWater(S32 src, S32 dst, bool distort, S32 distortReg)
{
   if (!scale(src, dst, 0.0f, 1.0f))
      return false;
   Heightfield* to = getRegister(dst);
   // After scaling, waterPercent can be compared with the heights directly: 1 at or below the
   // water line, 0 above it.
   for (F32& v : to->data)
      v = v > waterPercent ? 0.0f : 1.0f;
   return distortBy(to, distort, distortReg);
}

bool Terraformer::mergeMasks(const char* list, S32 dst)
{
   Vector<S32> sources;
   splitTokens(list, [&](const char* token) { sources.push_back(Str::toInt(token)); });
   Heightfield* to = getRegister(dst);
   Heightfield* work = getScratch(0);
   if (!to || !work)
      return false;
   if (sources.empty())
   {
      // No masks means an empty mask, not a full one, although the masks are combined by
      // multiplication.
      to->fill(0.0f);
      return true;
   }
   Heightfield* first = getRegister(sources[0]);
   if (!first)
      return false;
   // The product is built in scratch, so dst may itself be in the list without being changed
   // before it is read. Masks of 0.5 and 0.4 merge to 0.2.
   work->copy(*first);
   for (U32 i = 1; i < sources.size(); i++)
   {
      Heightfield* next = getRegister(sources[i]);
      if (!next)
         return false;
      for (size_t p = 0; p < work->count(); p++)
         work->data[p] *= next->data[p];
   }
   to->copy(*work);
   return true;
}

bool Terraformer::setMaterials(const char* masks, const char* materials)
{
   TerrainBlock* server = dynamic_cast<TerrainBlock*>(Sim::findObject("Terrain"));
   if (!server)
      return false;
   GameConnection* toServer = GameConnection::getConnectionToServer();
   GameConnection* local = localClientConnection();
   if (!toServer || !local)
      return false;
   // The server's block is translated to its ghost index on the local connection, and that index
   // is resolved on the client's side of it. A negative index means no ghost, and nothing is
   // painted.
   const S32 ghost = local->getGhostIndex(server);
   TerrainBlock* client = ghost >= 0 ? dynamic_cast<TerrainBlock*>(toServer->resolveGhost(ghost)) : nullptr;
   if (!client)
      return false;
   return applyMaterials(client, masks, materials);
}

bool Terraformer::applyMaterials(TerrainBlock* block, const char* maskText, const char* materialText)
{
   if (!block || !block->getFile())
      return false;
   // The loops below use blockSize for both the registers and the block's maps, so any other size
   // is refused before the block is touched.
   if (blockSize != TerrainBlockSize)
      return false;
   Vector<S32> masks;
   splitTokens(maskText, [&](const char* token) { masks.push_back(S32(Str::toFloat(token))); });
   Vector<StringTableEntry> names;
   Vector<S32> materialOf;
   splitTokens(materialText,
               [&](const char* token)
               {
                  S32 index = -1;
                  // Names are compared without regard to case and share one slot when repeated, so
                  // several masks can feed one material: "grass rock Grass" gives two names and
                  // the slots 0, 1, 0.
                  for (U32 i = 0; i < names.size(); i++)
                     if (!Str::compareNoCase(names[i], token))
                        index = S32(i);
                  if (index < 0)
                  {
                     index = S32(names.size());
                     names.push_back(gStringTable->insert(token, true)); // the name as written
                  }
                  materialOf.push_back(index);
               });
   // Counts distinct names, including those without a mask, since they too are put in the block's
   // name list. The check also guards the fixed arrays of MaxMaterials entries below.
   if (names.size() > MaxMaterials)
   {
      Con::errorf("maximum number of DML Material Exceeded");
      return false;
   }
   // A mask without a material name of its own is left out, as is a name without a mask.
   const U32 used = std::min(masks.size(), materialOf.size());
   // All registers are looked up before the block is changed, so a failure here leaves it as it
   // was.
   std::vector<Heightfield*> fields(used);
   for (U32 k = 0; k < used; k++)
      if (!(fields[k] = getRegister(masks[k])))
         return false;

   const char* nameList[MaxMaterials];
   for (U32 i = 0; i < names.size(); i++)
      nameList[i] = names[i];
   block->setMaterialNames(S32(names.size()), nameList);
   TerrainFile* file = block->getFile();
   U8* alpha[MaxMaterials];
   for (U32 m = 0; m < MaxMaterials; m++)
      alpha[m] = file->ensureAlphaMap(m);

   for (U32 y = 0; y < blockSize; y++)
      for (U32 x = 0; x < blockSize; x++)
      {
         F32 w[MaxMaterials] = {};
         F32 total = 0.0f;
         S32 base = 0;
         F32 strongest = 0.0f;
         for (U32 k = 0; k < used; k++)
         {
            const F32 v = fields[k]->at(x, y);
            w[materialOf[k]] += v;
            total += v;
            // The base material follows the strongest single mask, not the summed weight of a
            // material. Equal masks leave the earlier one in place.
            if (v > strongest)
            {
               strongest = v;
               base = materialOf[k];
            }
         }
         // Where no mask has any weight, the first material covers the point fully.
         if (used == 0 || total == 0.0f)
         {
            w[0] = 1.0f;
            total = 1.0f;
         }
         F32 kept = 0.0f;
         for (F32& share : w)
         {
            // Materials below 15 percent of the total are dropped and the rest stretched to fill
            // 255. Weights 6, 3 and 1 have a cut of 1.5, so 9 is kept and the alphas come to about
            // 170, 85 and 0.
            if (share < total * 0.15f)
               share = 0.0f;
            kept += share;
         }
         const U32 at = TerrainFile::index(x, y);
         // Shares that all fell under the cut (seven or more equal masks) keep the old alphas.
         if (kept > 0.0f)
            for (U32 m = 0; m < MaxMaterials; m++)
               alpha[m][at] = Heightfield::toByte(w[m] * 255.0f / kept);
         file->baseMaterialMap[at] = U8(base);
      }
   block->buildGridMap();
   block->rebuildMaterialTextures();
   if (isMissionEditorActive())
      block->materialsChanged();
   if (Con::getBoolVariable("$terrainTestBmp"))
      writeTestImage(nameList, names.size(), masks, materialOf);
   return true;
}

namespace
{
   /// A material's sample image: the first texture of the material list the name loads as. A name
   /// without one shows mid grey, where reading its missing bitmap would crash.
   struct MaterialSample
   {
      // Owns the material that `bitmap` points into, so it has to live as long as the bitmap is
      // read.
      std::unique_ptr<MaterialList> list;
      const GBitmap* bitmap = nullptr;

      void load(const char* name)
      {
         ResourceObject* entry = gResourceManager->load(name);
         const MaterialList* shared = entry ? dynamic_cast<MaterialList*>(entry->mInstance) : nullptr;
         if (shared && shared->size() > 0)
         {
            // Works on a private copy, so that switching the texture type and reloading does not
            // alter the list held by the resource manager. The copy also outlasts the unlock at
            // the end.
            list = std::make_unique<MaterialList>(*shared);
            list->clearTextures();
            list->setTextureType(BitmapOnlyTexture);
            char path[1024];
            std::snprintf(path, sizeof(path), "%s", name);
            // Cuts the name back to its folder, which is where the textures are loaded from:
            // "a/b/c" gives "a/b". A name without a slash uses the empty path.
            char* slash = std::strrchr(path, '/');
            if (slash)
               *slash = '\0';
            list->load(slash ? path : "");
            const GBitmap* candidate = list->getMaterial(0).getBitmap();
            // colour() reads three bytes per pixel and takes remainders by width and height, so
            // smaller pixels or a zero size would read past the pixel or divide by zero.
            if (candidate && candidate->getBytesPerPixel() >= 3 && candidate->getWidth() && candidate->getHeight())
               bitmap = candidate;
         }
         if (entry)
            gResourceManager->unlock(entry);
      }

      // The image repeats in both directions, so coordinates may lie beyond its size.
      void colour(U32 x, U32 y, F32 out[3]) const
      {
         if (!bitmap)
         {
            out[0] = out[1] = out[2] = 128.0f;
            return;
         }
         const U8* pixel = bitmap->getAddress(x % bitmap->getWidth(), y % bitmap->getHeight());
         for (U32 c = 0; c < 3; c++)
            out[c] = pixel[c];
      }
   };
}

void Terraformer::writeTestImage(const char* const* names, U32 nameCount, const Vector<S32>& masks,
                                 const Vector<S32>& materialOf)
{
   constexpr U32 ImageSize = 2048;
   // With at least one name, samples[0] exists for the points that have no mask weight.
   if (nameCount == 0)
      return;
   std::vector<MaterialSample> samples(nameCount);
   for (U32 i = 0; i < nameCount; i++)
      samples[i].load(names[i]);
   const U32 used = std::min(masks.size(), materialOf.size());
   std::vector<Heightfield*> fields(used);
   for (U32 k = 0; k < used; k++)
      if (!(fields[k] = getRegister(masks[k])))
         return;

   GBitmap image(ImageSize, ImageSize, false, RGB);
   std::vector<F32> m(used);
   for (U32 y = 0; y < ImageSize; y++)
      for (U32 x = 0; x < ImageSize; x++)
      {
         // The interpolation reaches one point past the register at its far edges: it wraps, as the
         // register tiles.
         const U32 gx = x >> 3, gy = y >> 3;
         // Each register point covers 8 by 8 pixels, as 2048 / 8 is 256; the low three bits give
         // the position between points. Pixel 13 lies at point 1 plus 5 / 8.
         const F32 fx = F32(x & 7) * 0.125f, fy = F32(y & 7) * 0.125f;
         F32 total = 0.0f;
         for (U32 k = 0; k < used; k++)
         {
            const Heightfield& f = *fields[k];
            const F32 top = f.at(gx, gy) + (f.at(gx + 1, gy) - f.at(gx, gy)) * fx;
            const F32 bottom = f.at(gx, gy + 1) + (f.at(gx + 1, gy + 1) - f.at(gx, gy + 1)) * fx;
            const F32 v = top + (bottom - top) * fy;
            // Squaring favours the stronger mask in the mix: 0.75 against 0.25 blends as 9 to 1
            // instead of 3 to 1.
            m[k] = v * v;
            total += m[k];
         }
         U8* pixel = image.getAddress(x, y);
         F32 colour[3];
         if (total > 0.0f)
         {
            S32 sum[3] = { 0, 0, 0 };
            for (U32 k = 0; k < used; k++)
            {
               samples[materialOf[k]].colour(x, y, colour);
               for (U32 c = 0; c < 3; c++)
                  sum[c] += Heightfield::toByte(colour[c] * m[k] / total + 0.5f);
            }
            // The contributions are converted to bytes one by one, so their sum can pass 255;
            // clamping keeps a bright colour from wrapping round to dark.
            for (U32 c = 0; c < 3; c++)
               pixel[c] = U8(std::clamp(sum[c], 0, 255));
         }
         else
         {
            samples[0].colour(x, y, colour);
            for (U32 c = 0; c < 3; c++)
               pixel[c] = Heightfield::toByte(colour[c]);
         }
      }
   FileStream stream;
   if (stream.open("terrain.png", FileStream::Write))
      image.writePNG(stream);
   stream.close();
}
