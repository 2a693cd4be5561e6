// The fog texture: 64 x 64 texels of haze and volume fog by distance (columns) and height (rows), rebuilt every frame.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/fileStream.h"
#include "dgl/gBitmap.h"
#include "math/mathScalar.h"
#include "sceneGraph/sceneGraph.h"

namespace
{
   constexpr U32 Size = SceneGraph::FogTextureSize;
   constexpr F32 MinHeightRange = 5.0f;
   constexpr char DumpFileName[] = "fogTextureTest.png";

   // Per column, shared by both graphs (only the client's renders): the haze, the distance
   // ratio to the next column and the haze as an alpha byte.
   F32 gHaze[Size];
   F32 gRatio[Size];
   U32 gHazeAlpha[Size];
   F32 gDistance[Size];

   /// A fog amount as an alpha byte: its integer part, 255 when above 255 or negative.
   U8 alphaByte(F32 amount)
   {
      const F32 a = amount * 255.0f;
      // Integer parts below 0 (not-a-number too) or above 255.
      if (!(a > -1.0f) || a >= 256.0f)
         return 255;
      return U8(a);
   }

   U8 colorByte(F32 value)
   {
      // A server's colour may be anything: a float outside the integer range has no defined conversion.
      if (!(std::fabs(value) < 9.0e18f))
         return 0;
      return U8(U64(S64(value)) & 0xFF);
   }

   void writeTexel(U8* texel, F32 red, F32 green, F32 blue, U8 alpha)
   {
      texel[0] = colorByte(red);
      texel[1] = colorByte(green);
      texel[2] = colorByte(blue);
      texel[3] = alpha;
   }
}

GBitmap* SceneGraph::prepareFogTexture()
{
   if (!mFogTexture)
   {
      GBitmap* bitmap = new GBitmap(Size, Size, false, RGBA);
      std::memset(bitmap->getWritableBits(), 0xFF, Size * Size * 4);
      mFogTexture = TextureHandle(nullptr, bitmap, false);
      mFogTexture2 = mFogTexture;
   }
   return mFogTexture.getBitmap();
}

bool SceneGraph::setupFogHeights(bool raiseFlatRange, F32 cameraZ, F32& heightStep)
{
   const SceneEnvironmentHooks& hooks = getEnvironmentHooks();
   F32 minHeight = 0.0f, maxHeight = 0.0f;
   if (!mCurrentTerrain || !hooks.getTerrainHeightRange ||
       !hooks.getTerrainHeightRange(mCurrentTerrain, &minHeight, &maxHeight))
   {
      // No terrain to span: the rows cover what can be seen above and below the camera, so that
      // a world of interiors alone is fogged rather than drawn through an unbuilt texture.
      const F32 v = std::max(mVisibleDistance * smVisibleDistanceMod, MinHeightRange);
      minHeight = (cameraZ - v) * 32.0f;
      maxHeight = (cameraZ + v) * 32.0f;
   }
   F32 range = (maxHeight - minHeight) / 32.0f;
   if (raiseFlatRange && range < MinHeightRange)
      range = MinHeightRange;
   // A flat terrain's range of 0 would divide by zero; it takes the plain texture's 5.
   if (!(range > 0.0f))
      range = MinHeightRange;
   mHeightRangeBase = minHeight / 32.0f;
   mInvHeightRange = 1.0f / range;
   heightStep = range / F32(Size);
   return true;
}

void SceneGraph::buildHazeTables(SceneState* state)
{
   const F32 v = mVisibleDistance * smVisibleDistanceMod;
   for (U32 j = 0; j <= Size; j++)
   {
      // Column 0 is the farthest, its centre half a column inside the visible distance.
      const F32 d = v - v / F32(2 * Size) - F32(j) * v / F32(Size);
      if (j < Size)
         gDistance[j] = d;
      if (j > 0)
         gRatio[j - 1] = d / gDistance[j - 1];
      if (j == Size)
         break;
      if (d <= state->getFogDistance())
         gHaze[j] = 0.0f;
      else if (d > state->getVisibleDistance())
         gHaze[j] = 1.0f;
      else
         gHaze[j] = state->getHaze(d);
      gHazeAlpha[j] = Math::truncatedU32(gHaze[j] * 255.0f); // no number under an endless visible distance
   }
   mFogDirty = false;
}

void SceneGraph::buildFogTexture(SceneState* state)
{
   GBitmap* bitmap = prepareFogTexture();
   F32 heightStep;
   if (!setupFogHeights(true, state->getCameraPosition().z, heightStep))
      return;
   const F32 v = mVisibleDistance * smVisibleDistanceMod;
   mInvVisibleDistance = 1.0f / v;
   const F32 red = mFogColor.red * 255.0f + 0.5f;
   const F32 green = mFogColor.green * 255.0f + 0.5f;
   const F32 blue = mFogColor.blue * 255.0f + 0.5f;
   if (mFogDirty)
      buildHazeTables(state);

   const F32 cameraZ = state->getCameraPosition().z;
   for (U32 r = 0; r < Size; r++)
   {
      const F32 dz = mHeightRangeBase + (F32(r) + 0.5f) * heightStep - cameraZ;
      F32 fog = state->getFog(gDistance[0], dz);
      U8* texel = bitmap->getAddress(0, r);
      for (U32 j = 0; j < Size; j++, texel += 4)
      {
         writeTexel(texel, red, green, blue, alphaByte(fog + gHaze[j]));
         fog *= gRatio[j];
      }
   }
   mFogTexture.refresh();
}

void SceneGraph::buildFogTextureSpecial(SceneState* state)
{
   GBitmap* bitmap = prepareFogTexture();
   F32 heightStep;
   if (setupFogHeights(false, state->getCameraPosition().z, heightStep))
   {
      const F32 v = mVisibleDistance * smVisibleDistanceMod;
      mInvVisibleDistance = 1.0f / v;
      if (mFogDirty)
         buildHazeTables(state);
      const ColorF& haze = mFogColor;
      const F32 cameraZ = state->getCameraPosition().z;
      ColorF bands[2 * MaxFogVolumes + 2];
      for (U32 r = 0; r < Size; r++)
      {
         const F32 dz = mHeightRangeBase + (F32(r) + 0.5f) * heightStep - cameraZ;
         U32 count = 0;
         state->getFogs(gDistance[0], dz, bands, count);
         if (count > 2)
            continue; // the row keeps what it had
         U8* texel = bitmap->getAddress(0, r);
         F32 a0 = count > 0 ? bands[0].alpha : 0.0f;
         F32 a1 = count > 1 ? bands[1].alpha : 0.0f;
         for (U32 j = 0; j < Size; j++, texel += 4)
         {
            if (count == 0)
            {
               writeTexel(texel, haze.red * 255.0f + 0.5f, haze.green * 255.0f + 0.5f, haze.blue * 255.0f + 0.5f,
                          U8(gHazeAlpha[j]));
               continue;
            }
            const F32 f0 = a0 < 1.0f ? a0 : 1.0f;
            F32 f1 = 0.0f;
            if (count == 2)
               f1 = f0 + a1 > 1.0f ? 1.0f - f0 : a1;
            F32 h = gHaze[j];
            if (h + f0 + f1 > 1.0f)
               h = 1.0f - f0 - f1;
            const ColorF& c0 = bands[0];
            const ColorF& c1 = count == 2 ? bands[1] : bands[0];
            writeTexel(texel, c1.red * 255.0f * f1 + c0.red * 255.0f * f0 + h * haze.red * 255.0f,
                       c1.green * 255.0f * f1 + c0.green * 255.0f * f0 + h * haze.green * 255.0f,
                       c1.blue * 255.0f * f1 + c0.blue * 255.0f * f0 + h * haze.blue * 255.0f, alphaByte(h + f0 + f1));
            a0 *= gRatio[j];
            a1 *= gRatio[j];
         }
      }
      mFogTexture.refresh();
   }
   if (smDumpFogTexture)
      dumpFogTexture(mFogTexture);
}

void SceneGraph::dumpFogTexture(const TextureHandle& texture)
{
   smDumpFogTexture = false;
   GBitmap* bitmap = texture.getBitmap();
   if (!bitmap)
      return;
   // A fixed name relative to the working directory, which is the game tree's root.
   FileStream stream;
   if (stream.open(DumpFileName, FileStream::Write))
      bitmap->writePNG(stream, false);
}
