// The sky's box faces are a gradient from a pale horizon to a deep zenith; the cloud layer is soft
// noise in alpha that tiles. The lake's surface and the sky it reflects are made here too.
#include "demoSky.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "dgl/gBitmap.h"

namespace
{
   constexpr U32 FaceSize = 64;
   constexpr U32 CloudSize = 128;

   const U8 Horizon[3] = { 196, 214, 232 };
   const U8 Zenith[3] = { 72, 118, 190 };

   U8 mix(U8 a, U8 b, F32 t)
   {
      return U8(std::lround(F32(a) + (F32(b) - F32(a)) * t));
   }

   /// A side face: zenith colour at its top row, horizon colour from its middle down (the lower
   /// half sits under the horizon, hidden by the ground or the fog).
   GBitmap* sideFace()
   {
      GBitmap* bitmap = new GBitmap(FaceSize, FaceSize, false, RGB);
      for (U32 y = 0; y < FaceSize; y++)
      {
         const F32 t = std::min(1.0f, F32(y) / F32(FaceSize / 2));
         for (U32 x = 0; x < FaceSize; x++)
         {
            U8* p = bitmap->getAddress(x, y);
            for (U32 c = 0; c < 3; c++)
               p[c] = mix(Zenith[c], Horizon[c], t * t);
         }
      }
      return bitmap;
   }

   /// Plain white: the interiors' stand-in where a surface has no light map (opaque alpha), and
   /// the lighting's untextured white (no alpha channel).
   GBitmap* white(bool alpha)
   {
      GBitmap* bitmap = new GBitmap(8, 8, false, alpha ? RGBA : RGB);
      std::memset(bitmap->getAddress(0, 0), 255, 8 * 8 * (alpha ? 4 : 3));
      return bitmap;
   }

   GBitmap* solidFace(const U8 colour[3])
   {
      GBitmap* bitmap = new GBitmap(FaceSize, FaceSize, false, RGB);
      for (U32 y = 0; y < FaceSize; y++)
         for (U32 x = 0; x < FaceSize; x++)
            std::memcpy(bitmap->getAddress(x, y), colour, 3);
      return bitmap;
   }

   F32 hashNoise(U32 x, U32 y, U32 seed)
   {
      U32 h = x * 374761393u + y * 668265263u + seed * 2246822519u;
      h = (h ^ (h >> 13)) * 1274126177u;
      return F32((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
   }

   /// Value noise that wraps every `period` cells, so the layer tiles.
   F32 smoothNoise(F32 x, F32 y, U32 period, U32 seed)
   {
      const S32 x0 = S32(std::floor(x)), y0 = S32(std::floor(y));
      const F32 fx = x - F32(x0), fy = y - F32(y0);
      auto at = [&](S32 ix, S32 iy) { return hashNoise(U32(ix) % period, U32(iy) % period, seed); };
      const F32 sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
      const F32 a = at(x0, y0) + sx * (at(x0 + 1, y0) - at(x0, y0));
      const F32 b = at(x0, y0 + 1) + sx * (at(x0 + 1, y0 + 1) - at(x0, y0 + 1));
      return a + sy * (b - a);
   }

   GBitmap* cloudLayer()
   {
      GBitmap* bitmap = new GBitmap(CloudSize, CloudSize, false, RGBA);
      for (U32 y = 0; y < CloudSize; y++)
         for (U32 x = 0; x < CloudSize; x++)
         {
            F32 n = 0.0f, amplitude = 0.5f;
            for (U32 octave = 0, period = 4; octave < 4; octave++, period *= 2, amplitude *= 0.5f)
               n += amplitude * smoothNoise(F32(x) * F32(period) / F32(CloudSize),
                                            F32(y) * F32(period) / F32(CloudSize), period, octave + 11);
            // Clear sky below the threshold, thickening cloud above it.
            const F32 cover = std::clamp((n - 0.45f) * 3.0f, 0.0f, 1.0f);
            U8* p = bitmap->getAddress(x, y);
            p[0] = p[1] = p[2] = 255;
            p[3] = U8(std::lround(cover * 230.0f));
         }
      return bitmap;
   }

   /// The lake's surface: blue-green ripples that tile.
   GBitmap* waterSurface()
   {
      GBitmap* bitmap = new GBitmap(CloudSize, CloudSize, false, RGB);
      for (U32 y = 0; y < CloudSize; y++)
         for (U32 x = 0; x < CloudSize; x++)
         {
            const F32 n = 0.6f * smoothNoise(F32(x) / 8.0f, F32(y) / 8.0f, CloudSize / 8, 21) +
                          0.4f * smoothNoise(F32(x) / 4.0f, F32(y) / 4.0f, CloudSize / 4, 22);
            U8* p = bitmap->getAddress(x, y);
            p[0] = U8(std::lround(30.0f + 40.0f * n));
            p[1] = U8(std::lround(80.0f + 50.0f * n));
            p[2] = U8(std::lround(110.0f + 60.0f * n));
         }
      return bitmap;
   }

   /// The lake's shallows by the shore: a pale green-blue with streaks of froth, so that the band where
   /// the water meets the sand reads as shallow water, not as a white rim.
   GBitmap* waterShore()
   {
      GBitmap* bitmap = new GBitmap(CloudSize, CloudSize, false, RGB);
      for (U32 y = 0; y < CloudSize; y++)
         for (U32 x = 0; x < CloudSize; x++)
         {
            const F32 n = smoothNoise(F32(x) / 4.0f, F32(y) / 4.0f, CloudSize / 4, 23);
            const F32 froth = std::clamp((n - 0.6f) * 4.0f, 0.0f, 1.0f);
            U8* p = bitmap->getAddress(x, y);
            p[0] = U8(std::lround(70.0f + 120.0f * froth));
            p[1] = U8(std::lround(130.0f + 90.0f * froth));
            p[2] = U8(std::lround(140.0f + 85.0f * froth));
         }
      return bitmap;
   }

   /// A white disc fading to black at its rim.
   GBitmap* lightFalloff()
   {
      constexpr U32 Size = 64;
      GBitmap* bitmap = new GBitmap(Size, Size, false, RGB);
      for (U32 y = 0; y < Size; y++)
         for (U32 x = 0; x < Size; x++)
         {
            const F32 dx = (F32(x) + 0.5f) / Size * 2 - 1, dy = (F32(y) + 0.5f) / Size * 2 - 1;
            U8* p = bitmap->getAddress(x, y);
            p[0] = p[1] = p[2] = U8(std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f) * 255.0f);
         }
      return bitmap;
   }

   /// A thin white cross with a dark outline and a gap at its centre, on a clear ground.
   GBitmap* crosshair()
   {
      constexpr S32 Size = 32, Half = Size / 2, Gap = 3, Arm = 11;
      GBitmap* bitmap = new GBitmap(Size, Size, false, RGBA);
      auto armAt = [](S32 x, S32 y)
      {
         const S32 dx = std::abs(x - Half), dy = std::abs(y - Half);
         return (dx <= 0 && dy >= Gap && dy <= Arm) || (dy <= 0 && dx >= Gap && dx <= Arm);
      };
      for (S32 y = 0; y < Size; y++)
         for (S32 x = 0; x < Size; x++)
         {
            bool outline = false;
            for (S32 oy = -1; oy <= 1 && !outline; oy++)
               for (S32 ox = -1; ox <= 1 && !outline; ox++)
                  outline = armAt(x + ox, y + oy);
            U8* p = bitmap->getAddress(x, y);
            const bool arm = armAt(x, y);
            p[0] = p[1] = p[2] = arm ? 255 : 16;
            p[3] = arm ? 255 : outline ? 160 : 0;
         }
      return bitmap;
   }

   /// A white double-headed arrow with a dark outline through the centre of a clear square, along
   /// (dx, dy); with `cross`, a second one at right angles (the move cursor).
   GBitmap* arrowCursor(F32 dx, F32 dy, bool cross)
   {
      constexpr S32 Size = 24;
      constexpr F32 Half = Size / 2.0f, Reach = 10.0f;
      // Shorter heads on the cross keep its four heads apart.
      const F32 HeadLength = cross ? 3.5f : 5.0f;
      GBitmap* bitmap = new GBitmap(Size, Size, false, RGBA);
      const F32 length = std::sqrt(dx * dx + dy * dy);
      dx /= length;
      dy /= length;
      // Inside an arrow: the shaft one pixel either side of the axis, the heads widening from the tips.
      auto inArrow = [&](F32 x, F32 y, F32 ax, F32 ay)
      {
         const F32 along = std::abs(x * ax + y * ay), across = std::abs(x * ay - y * ax);
         if (along > Reach)
            return false;
         return across <= 1.0f || (along >= Reach - HeadLength && across <= Reach - along + 0.5f);
      };
      auto inside = [&](F32 x, F32 y) { return inArrow(x, y, dx, dy) || (cross && inArrow(x, y, -dy, dx)); };
      for (S32 y = 0; y < Size; y++)
         for (S32 x = 0; x < Size; x++)
         {
            const F32 px = F32(x) + 0.5f - Half, py = F32(y) + 0.5f - Half;
            bool outline = false;
            for (S32 oy = -1; oy <= 1 && !outline; oy++)
               for (S32 ox = -1; ox <= 1 && !outline; ox++)
                  outline = inside(px + F32(ox), py + F32(oy));
            const bool arrow = inside(px, py);
            U8* p = bitmap->getAddress(x, y);
            p[0] = p[1] = p[2] = arrow ? 255 : 0;
            p[3] = arrow || outline ? 255 : 0;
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
         Con::errorf("DemoSky: cannot write %s", path);
      return ok;
   }

   /// The binary material list: a version byte, the count, then each name with its length byte.
   bool writeList(const char* directory, const char* const* names, U32 count)
   {
      char path[512];
      std::snprintf(path, sizeof(path), "%s/sky.dml", directory);
      FileStream stream;
      bool ok = stream.open(path, FileStream::Write) && stream.write(U8(1)) && stream.write(count);
      for (U32 i = 0; ok && i < count; i++)
      {
         const U32 length = U32(std::strlen(names[i]));
         ok = stream.write(U8(length)) && stream.write(length, names[i]);
      }
      if (!ok)
         Con::errorf("DemoSky: cannot write %s", path);
      return ok;
   }
}

bool DemoSky::writeAll(const char* directory)
{
   const U8 ground[3] = { 96, 104, 96 };
   // Four sides, the top, the bottom, the unused entry (a list holds no empty name, and each name
   // must load), then the cloud layer.
   const char* const names[] = { "sky_side", "sky_side",   "sky_side",   "sky_side",
                                 "sky_top",  "sky_bottom", "sky_bottom", "sky_cloud" };
   return writePNG(directory, "sky_side", sideFace()) && writePNG(directory, "sky_top", solidFace(Zenith)) &&
          writePNG(directory, "sky_bottom", solidFace(ground)) && writeList(directory, names, 8) &&
          writePNG(directory, "sky_cloud", cloudLayer()) && writePNG(directory, "water_surface", waterSurface()) &&
          writePNG(directory, "water_env", sideFace()) && writePNG(directory, "water_shore", waterShore());
}

bool DemoSky::writeLightFalloff(const char* directory)
{
   return writePNG(directory, "lightFalloffMono", lightFalloff()) &&
          writePNG(directory, "whiteAlpha255", white(true)) && writePNG(directory, "whiteNoAlpha", white(false));
}

bool DemoSky::writeHud(const char* directory)
{
   return writePNG(directory, "crosshair", crosshair()) &&
          writePNG(directory, "editorLeftRight", arrowCursor(1, 0, false)) &&
          writePNG(directory, "editorUpDown", arrowCursor(0, 1, false)) &&
          writePNG(directory, "editorNWSE", arrowCursor(1, 1, false)) &&
          writePNG(directory, "editorNESW", arrowCursor(1, -1, false)) &&
          writePNG(directory, "editorMove", arrowCursor(1, 0, true));
}
