// The particle textures of the demo: a smoke puff whose edge is broken by a little fixed noise, a
// spark that fades from a white core along its length, and the four frames of a flickering flame.
#include "demoEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "dgl/gBitmap.h"

namespace
{
   constexpr S32 PuffSize = 64;
   constexpr S32 SparkWidth = 16;
   constexpr S32 SparkLength = 64;
   constexpr S32 FlameWidth = 32;
   constexpr S32 FlameHeight = 64;
   constexpr S32 FlameFrames = 4;

   /// A repeatable value in [0, 1) per texel, so that every build writes the same puff.
   F32 texelNoise(S32 x, S32 y)
   {
      U32 h = U32(x) * 374761393u + U32(y) * 668265263u;
      h = (h ^ (h >> 13)) * 1274126177u;
      return F32((h ^ (h >> 16)) & 0xFFFF) / 65536.0f;
   }

   GBitmap* smokePuff()
   {
      GBitmap* bitmap = new GBitmap(PuffSize, PuffSize, false, RGBA);
      const F32 half = F32(PuffSize - 1) * 0.5f;
      for (S32 y = 0; y < PuffSize; y++)
         for (S32 x = 0; x < PuffSize; x++)
         {
            const F32 dx = (F32(x) - half) / half, dy = (F32(y) - half) / half;
            const F32 r = std::sqrt(dx * dx + dy * dy);
            const F32 body = std::clamp(1.0f - r, 0.0f, 1.0f);
            const F32 alpha = body * body * (0.75f + 0.25f * texelNoise(x, y));
            U8* p = bitmap->getAddress(U32(x), U32(y));
            const U8 grey = U8(200 + 40 * body);
            p[0] = p[1] = p[2] = grey;
            p[3] = U8(std::min(255.0f, alpha * 255.0f));
         }
      return bitmap;
   }

   GBitmap* spark()
   {
      GBitmap* bitmap = new GBitmap(SparkLength, SparkWidth, false, RGBA);
      const F32 halfWidth = F32(SparkWidth - 1) * 0.5f;
      for (S32 y = 0; y < SparkWidth; y++)
         for (S32 x = 0; x < SparkLength; x++)
         {
            const F32 across = 1.0f - std::fabs(F32(y) - halfWidth) / halfWidth;
            const F32 along = std::sin(3.14159265f * F32(x) / F32(SparkLength - 1));
            const F32 core = across * across * along;
            U8* p = bitmap->getAddress(U32(x), U32(y));
            p[0] = 255;
            p[1] = U8(160 + 95 * core);
            p[2] = U8(60 + 195 * core * core);
            p[3] = U8(std::min(255.0f, core * 300.0f));
         }
      return bitmap;
   }

   /// Frame `frame` of a flame standing on the bottom edge: its tongue sways and its tip rises and
   /// falls over the four frames, which then repeat without a jump.
   GBitmap* flame(S32 frame)
   {
      static const F32 tipHeights[FlameFrames] = { 0.95f, 0.85f, 0.92f, 0.8f };
      const F32 tip = tipHeights[frame];
      const F32 phase = F32(frame) / F32(FlameFrames);
      GBitmap* bitmap = new GBitmap(FlameWidth, FlameHeight, false, RGBA);
      const F32 half = F32(FlameWidth - 1) * 0.5f;
      for (S32 y = 0; y < FlameHeight; y++)
         for (S32 x = 0; x < FlameWidth; x++)
         {
            // v runs from the base (0) to the tip.
            const F32 v = F32(FlameHeight - 1 - y) / F32(FlameHeight - 1) / tip;
            const F32 u = (F32(x) - half) / half;
            const F32 sway = 0.18f * v * std::sin(6.2831853f * (1.5f * v - phase));
            const F32 width = v < 1.0f ? 0.85f * std::pow(1.0f - v, 0.6f) * std::min(1.0f, 0.35f + 5.0f * v) : 0.0f;
            const F32 inside = width > 0.0f ? std::clamp(1.0f - std::fabs(u - sway) / width, 0.0f, 1.0f) : 0.0f;
            const F32 heat = inside * (1.0f - 0.6f * std::min(v, 1.0f));
            const F32 alpha = std::min(1.0f, inside * 2.5f) * (0.85f + 0.15f * texelNoise(x, y + frame * FlameHeight));
            U8* p = bitmap->getAddress(U32(x), U32(y));
            p[0] = 255;
            p[1] = U8(std::min(255.0f, 70.0f + 185.0f * heat));
            p[2] = U8(std::min(255.0f, 20.0f + 220.0f * heat * heat * heat));
            p[3] = U8(std::min(255.0f, alpha * 255.0f));
         }
      return bitmap;
   }

   /// A white glow fading from its centre: the explosion's flash.
   GBitmap* flash()
   {
      GBitmap* bitmap = new GBitmap(PuffSize, PuffSize, false, RGBA);
      const F32 half = F32(PuffSize - 1) * 0.5f;
      for (S32 y = 0; y < PuffSize; y++)
         for (S32 x = 0; x < PuffSize; x++)
         {
            const F32 dx = (F32(x) - half) / half, dy = (F32(y) - half) / half;
            const F32 glow = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            U8* p = bitmap->getAddress(U32(x), U32(y));
            p[0] = 255;
            p[1] = U8(230 + 25 * glow);
            p[2] = U8(180 + 75 * glow);
            p[3] = U8(std::min(255.0f, glow * glow * 255.0f));
         }
      return bitmap;
   }

   /// The splash ring's foam: bright streaks across the ring (u) that thin out up its rows (v).
   GBitmap* splashRing()
   {
      GBitmap* bitmap = new GBitmap(64, 32, false, RGBA);
      for (S32 y = 0; y < 32; y++)
         for (S32 x = 0; x < 64; x++)
         {
            const F32 streak = 0.5f + 0.5f * std::sin(6.2831853f * F32(x) / 8.0f + 0.7f * F32(y));
            const F32 foam = std::clamp(0.4f + 0.6f * streak * texelNoise(x, y + 300), 0.0f, 1.0f);
            U8* p = bitmap->getAddress(U32(x), U32(y));
            p[0] = U8(170 + 85 * foam);
            p[1] = U8(200 + 55 * foam);
            p[2] = 255;
            p[3] = U8(foam * 255.0f);
         }
      return bitmap;
   }

   /// A tiling water pattern seen from below: ripples of light over blue-green, `shift` apart.
   GBitmap* submerge(F32 shift)
   {
      GBitmap* bitmap = new GBitmap(64, 64, false, RGB);
      for (S32 y = 0; y < 64; y++)
         for (S32 x = 0; x < 64; x++)
         {
            const F32 u = 6.2831853f * F32(x) / 64.0f, v = 6.2831853f * F32(y) / 64.0f;
            const F32 ripple = 0.5f + 0.25f * std::sin(2.0f * u + shift) + 0.25f * std::sin(3.0f * v + u - shift);
            U8* p = bitmap->getAddress(U32(x), U32(y));
            p[0] = U8(20 + 60 * ripple);
            p[1] = U8(80 + 100 * ripple);
            p[2] = U8(110 + 90 * ripple);
         }
      return bitmap;
   }

   bool writePNG(const char* directory, const char* name, GBitmap* bitmap)
   {
      char path[512];
      std::snprintf(path, sizeof(path), "%s/%s.png", directory, name);
      FileStream stream;
      const bool ok = stream.open(path, FileStream::Write) && bitmap->writePNG(stream);
      delete bitmap;
      if (!ok)
         Con::errorf("DemoEffects: cannot write %s", path);
      return ok;
   }
}

bool DemoEffects::writeAll(const char* directory)
{
   if (!writePNG(directory, "smokePuff", smokePuff()) || !writePNG(directory, "spark", spark()) ||
       !writePNG(directory, "flash", flash()) || !writePNG(directory, "splashRing", splashRing()) ||
       !writePNG(directory, "submerge0", submerge(0.0f)) || !writePNG(directory, "submerge1", submerge(2.0f)))
      return false;
   for (S32 frame = 0; frame < FlameFrames; frame++)
   {
      char name[16];
      std::snprintf(name, sizeof(name), "flame%d", int(frame));
      if (!writePNG(directory, name, flame(frame)))
         return false;
   }
   return true;
}

//--- the weather's textures ----------------------------------------------------------------------------

namespace
{
   constexpr S32 WeatherGrid = 64;

   /// A 4 x 4 grid of falling streaks, each cell's a little longer or further aside.
   GBitmap* rainDrops()
   {
      GBitmap* bitmap = new GBitmap(WeatherGrid, WeatherGrid, false, RGBA);
      const S32 cell = WeatherGrid / 4;
      for (S32 y = 0; y < WeatherGrid; y++)
         for (S32 x = 0; x < WeatherGrid; x++)
         {
            const S32 k = (y / cell) * 4 + x / cell;
            const F32 u = (F32(x % cell) + 0.5f) / F32(cell) - (0.45f + 0.1f * F32(k % 3) / 2.0f);
            const F32 v = (F32(y % cell) + 0.5f) / F32(cell);
            const F32 length = 0.6f + 0.35f * texelNoise(k, 7);
            const F32 across = std::clamp(1.0f - std::fabs(u) * 9.0f, 0.0f, 1.0f);
            const F32 along = v < length ? std::sin(3.14159265f * v / length) : 0.0f;
            U8* p = bitmap->getAddress(U32(x), U32(y));
            p[0] = 200, p[1] = 215, p[2] = 255;
            p[3] = U8(std::min(255.0f, across * along * 230.0f));
         }
      return bitmap;
   }

   /// Four frames of a rain splash on a 2 x 2 grid. The quad faces the camera with its centre where
   /// the drop landed, so the art keeps to the ground there: a flat ripple round the centre that
   /// widens and fades, and a small crown of droplets thrown up and out of it that falls back. The
   /// lower half holds only the ripple's near side: the ground hides the rest.
   GBitmap* rainSplash()
   {
      GBitmap* bitmap = new GBitmap(WeatherGrid, WeatherGrid, false, RGBA);
      const S32 cell = WeatherGrid / 2;
      const F32 half = F32(cell) * 0.5f;
      constexpr S32 Droplets = 5;
      for (S32 y = 0; y < WeatherGrid; y++)
         for (S32 x = 0; x < WeatherGrid; x++)
         {
            const S32 frame = (y / cell) * 2 + x / cell;
            const F32 t = (F32(frame) + 0.5f) / 4.0f;
            // Frame units: across from the centre, and height above it (image rows grow downward).
            const F32 u = (F32(x % cell) + 0.5f - half) / half, h = (half - F32(y % cell) - 0.5f) / half;
            // The ripple: a thin flat ellipse, four times wider than high.
            const F32 radius = 0.2f + 0.55f * t;
            const F32 across = std::sqrt(u * u + 16.0f * h * h);
            F32 alpha = std::clamp(1.0f - std::fabs(across - radius) * 6.0f, 0.0f, 1.0f) * (1.0f - t) * 0.9f;
            // The crown: droplets on arcs from the centre, at most a quarter of the way up the quad.
            for (S32 k = 0; k < Droplets; k++)
            {
               const F32 lean = (F32(k) - F32(Droplets - 1) * 0.5f) * 0.22f;
               const F32 dx = lean * t * 2.0f;
               const F32 dh = (1.3f - std::fabs(lean)) * t - 1.6f * t * t;
               if (dh < 0.0f)
                  continue;
               const F32 du = u - dx, dv = (h - dh) * 0.8f;
               const F32 drop = std::clamp(1.0f - std::sqrt(du * du + dv * dv) / 0.12f, 0.0f, 1.0f);
               alpha = std::max(alpha, drop * (1.0f - 0.6f * t));
            }
            U8* p = bitmap->getAddress(U32(x), U32(y));
            p[0] = 205, p[1] = 215, p[2] = 230;
            p[3] = U8(std::min(1.0f, alpha) * 210.0f);
         }
      return bitmap;
   }

   /// A bolt's strip: a white core across v, the same all along u (drawn repeating).
   GBitmap* lightningBolt()
   {
      GBitmap* bitmap = new GBitmap(32, 32, false, RGBA);
      for (S32 y = 0; y < 32; y++)
         for (S32 x = 0; x < 32; x++)
         {
            const F32 across = 1.0f - std::fabs((F32(y) + 0.5f) / 16.0f - 1.0f);
            U8* p = bitmap->getAddress(U32(x), U32(y));
            p[0] = U8(200 + 55 * across), p[1] = U8(210 + 45 * across), p[2] = 255;
            p[3] = U8(std::min(255.0f, across * across * 320.0f));
         }
      return bitmap;
   }

   /// A soft disc of `colour`, its alpha falling to the edge by `power`.
   GBitmap* softDisc(ColorI colour, F32 power)
   {
      GBitmap* bitmap = new GBitmap(WeatherGrid, WeatherGrid, false, RGBA);
      const F32 half = F32(WeatherGrid - 1) * 0.5f;
      for (S32 y = 0; y < WeatherGrid; y++)
         for (S32 x = 0; x < WeatherGrid; x++)
         {
            const F32 dx = (F32(x) - half) / half, dy = (F32(y) - half) / half;
            const F32 body = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            U8* p = bitmap->getAddress(U32(x), U32(y));
            p[0] = colour.red, p[1] = colour.green, p[2] = colour.blue;
            p[3] = U8(std::pow(body, power) * 255.0f);
         }
      return bitmap;
   }
}

namespace
{
   /// A ground-cover sprite: `blades` tapering stems (grass) or a rounded clump (bush) in greens,
   /// transparent around them, the foot at the bottom row.
   GBitmap* foliageSprite(bool bush)
   {
      const S32 size = 64;
      GBitmap* bitmap = new GBitmap(size, size, false, RGBA);
      for (S32 y = 0; y < size; y++)
         for (S32 x = 0; x < size; x++)
         {
            U8* texel = bitmap->getAddress(x, y);
            const F32 u = (F32(x) + 0.5f) / size, v = (F32(y) + 0.5f) / size; // v: 0 top, 1 foot
            bool inside;
            if (bush)
            {
               const F32 dx = (u - 0.5f) / 0.48f, dy = (v - 0.62f) / 0.4f;
               const F32 lobes = 0.08f * std::sin(u * 31.0f) * std::sin(v * 23.0f);
               inside = dx * dx + dy * dy < 1.0f + lobes && v < 0.98f;
            }
            else
            {
               // Seven blades leaning out from the middle, each narrowing towards its tip.
               inside = false;
               for (S32 blade = 0; blade < 7; blade++)
               {
                  const F32 root = 0.2f + blade * 0.1f;
                  const F32 lean = (root - 0.5f) * 0.8f;
                  const F32 tip = 0.05f + 0.25f * F32((blade * 3) % 5) / 4.0f;
                  if (v < tip)
                     continue;
                  const F32 along = (1.0f - v) / (1.0f - tip);
                  const F32 centre = root + lean * along;
                  const F32 width = 0.035f * (1.0f - along) + 0.004f;
                  inside = inside || std::fabs(u - centre) < width;
               }
            }
            const F32 shade = 0.55f + 0.45f * (1.0f - v);
            texel[0] = U8((bush ? 40 : 70) * shade);
            texel[1] = U8((bush ? 130 : 170) * shade);
            texel[2] = U8(30 * shade);
            texel[3] = inside ? 255 : 0;
         }
      return bitmap;
   }
}

bool DemoEffects::writeFoliage(const char* directory)
{
   return writePNG(directory, "grass", foliageSprite(false)) && writePNG(directory, "bush", foliageSprite(true));
}

bool DemoEffects::writeWeather(const char* directory)
{
   return writePNG(directory, "rainDrops", rainDrops()) && writePNG(directory, "rainSplash", rainSplash()) &&
          writePNG(directory, "lightningBolt", lightningBolt()) &&
          writePNG(directory, "lightningGlow", softDisc(ColorI(150, 170, 255, 255), 2.0f)) &&
          writePNG(directory, "lightningFlash", softDisc(ColorI(255, 250, 235, 255), 1.2f));
}
