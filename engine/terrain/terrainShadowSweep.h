// The shadow a directional light casts across a terrain's own height field, swept lexel row by
// lexel row away from the edge the light comes from. Each lexel carries a value to the next row:
// its own height where it is lit, else the height of the shadow over it. The block repeats, so
// the lexel indices wrap.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "math/point.h"
#include "platform/types.h"
#include "terrain/terrainFile.h"

/// A lexel's normal: the normals of its square's corners (x, y), (x + 1, y), (x + 1, y + 1) and
/// (x, y + 1), each weighted by 1 - min(1, its distance from the lexel's place (u, v) in the square),
/// normalised. `normals` holds one normal a grid point, at TerrainFile::index.
inline Point3F terrainLexelNormal(const std::vector<Point3F>& normals, U32 x, U32 y, F32 u, F32 v)
{
   const F32 corner[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
   const U32 at[4] = { TerrainFile::index(x, y), TerrainFile::index(x + 1, y), TerrainFile::index(x + 1, y + 1),
                       TerrainFile::index(x, y + 1) };
   Point3F normal(0.0f, 0.0f, 0.0f);
   for (U32 c = 0; c < 4; c++)
   {
      const F32 du = u - corner[c][0], dv = v - corner[c][1];
      normal += normals[at[c]] * (1.0f - std::min(1.0f, std::sqrt(du * du + dv * dv)));
   }
   normal.normalize();
   return normal;
}

class TerrainShadowSweep
{
public:
   /// n lexels along a row (and n rows), each lexelWidth wide; dir, of any length, must have a
   /// horizontal part.
   TerrainShadowSweep(U32 n, F32 lexelWidth, const Point3F& dir)
      : mN(n), mAlongY(std::fabs(dir.x) < std::fabs(dir.y)), mCarried(n), mNext(n), mLit(n)
   {
      const F32 along = mAlongY ? dir.y : dir.x, across = mAlongY ? dir.x : dir.y;
      mForward = along > 0.0f;
      mShare = std::fabs(across / along);
      mDrop = dir.z / std::fabs(along) * lexelWidth;
      mNeighbourStep = across >= 0.0f ? n - 1 : 1;
   }

   /// The lexel (a along x, b along y) of column i in sweep row k.
   void lexelAt(U32 k, U32 i, U32& a, U32& b) const
   {
      const U32 row = mForward ? k : mN - 1 - k;
      a = mAlongY ? i : row;
      b = mAlongY ? row : i;
   }

   /// Takes the first row's heights, then runs every other row once so that the shadows cast
   /// across the wrapped edge reach the first rows. `height(a, b)` gives a lexel's height.
   template <class Height> void prime(const Height& height)
   {
      for (U32 i = 0; i < mN; i++)
      {
         U32 a, b;
         lexelAt(0, i, a, b);
         mCarried[i] = height(a, b);
      }
      for (U32 k = 1; k < mN; k++)
         carry(k, height);
   }

   /// Sweep row k: which of its lexels the terrain leaves lit, and the values carried on.
   template <class Height> void carry(U32 k, const Height& height)
   {
      for (U32 i = 0; i < mN; i++)
      {
         U32 a, b;
         lexelAt(k, i, a, b);
         const F32 h = height(a, b);
         const F32 s = (1.0f - mShare) * mCarried[i] + mShare * mCarried[(i + mNeighbourStep) % mN] + mDrop;
         mLit[i] = h >= s;
         mNext[i] = mLit[i] ? h : s;
      }
      mCarried.swap(mNext);
   }

   bool isLit(U32 i) const { return mLit[i] != 0; }
   bool sweepsAlongY() const { return mAlongY; }
   /// True when the rows are taken from the low edge up.
   bool sweepsForward() const { return mForward; }

private:
   U32 mN;
   bool mAlongY;
   bool mForward = true;
   F32 mShare = 0.0f;
   F32 mDrop = 0.0f;
   U32 mNeighbourStep = 1;
   std::vector<F32> mCarried, mNext;
   std::vector<U8> mLit;
};
