// The light icon is a yellow bulb on a dark base with an outline; the flare a warm glow with four
// soft rays; the sign a wooden board with an arrow, transparent around it.
#include "demoLights.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "dgl/gBitmap.h"

namespace
{
   // Takes ownership of the bitmap and deletes it whether or not the write succeeds, so callers
   // hand over a fresh one and must not touch it afterwards. A path over 511 characters is cut
   // short by snprintf.
   bool writePNG(const char* directory, const char* name, GBitmap* bitmap)
   {
      char path[512];
      std::snprintf(path, sizeof(path), "%s/%s.png", directory, name);
      FileStream stream;
      // When the open fails, && skips the encoding.
      const bool ok = stream.open(path, FileStream::Write) && bitmap->writePNG(stream);
      delete bitmap;
      if (!ok)
         Con::errorf("DemoLights: cannot write %s", path);
      return ok;
   }

   // Writes four bytes without checking x or y, so the bitmap must be RGBA and the pixel inside
   // it.
   void set(GBitmap* bitmap, U32 x, U32 y, U8 r, U8 g, U8 b, U8 a)
   {
      U8* p = bitmap->getAddress(x, y);
      p[0] = r;
      p[1] = g;
      p[2] = b;
      p[3] = a;
   }

   GBitmap* icon()
   {
      constexpr U32 Size = 32;
      GBitmap* bitmap = new GBitmap(Size, Size, false, RGBA);
      for (U32 y = 0; y < Size; y++)
         for (U32 x = 0; x < Size; x++)
         {
            // The bulb's centre lies between columns 15 and 16, which keeps it symmetrical across
            // the even width.
            const F32 dx = F32(x) - 15.5f, dy = F32(y) - 12.0f;
            const F32 r = std::sqrt(dx * dx + dy * dy);
            const bool base = y >= 21 && y < 28 && x >= 11 && x < 21;
            // The base is tested before the outline because the bulb's dark ring reaches down to
            // row 22, over the base's first rows at 21 and 22.
            if (r < 9.0f)
               set(bitmap, x, y, 255, 230, U8(60 + 120 * (1.0f - r / 9.0f)), 255);
            else if (base)
               set(bitmap, x, y, (y & 1) ? 90 : 140, (y & 1) ? 90 : 140, (y & 1) ? 100 : 150, 255);
            else if (r < 10.5f || (y >= 20 && y < 29 && x >= 10 && x < 22))
               set(bitmap, x, y, 20, 20, 20, 255);
            else
               set(bitmap, x, y, 0, 0, 0, 0);
         }
      return bitmap;
   }

   GBitmap* corona()
   {
      constexpr U32 Size = 64;
      GBitmap* bitmap = new GBitmap(Size, Size, false, RGBA);
      for (U32 y = 0; y < Size; y++)
         for (U32 x = 0; x < Size; x++)
         {
            const F32 dx = (F32(x) - 31.5f) / 31.5f, dy = (F32(y) - 31.5f) / 31.5f;
            const F32 r = std::sqrt(dx * dx + dy * dy);
            const F32 glow = std::max(0.0f, 1.0f - r);
            // Each exponential is a narrow ridge along one axis, down to 1/e at 0.05 (about 1.6
            // pixels); the larger of the two makes a cross that fades out at radius 1.
            const F32 ray =
               std::max(0.0f, 1.0f - r) * std::max(std::exp(-dx * dx * 400.0f), std::exp(-dy * dy * 400.0f));
            // Near the centre the sum is about 0.93 + 0.53, so without the clamp the byte
            // conversions would overflow.
            const F32 v = std::min(1.0f, glow * glow * glow + 0.6f * ray);
            set(bitmap, x, y, U8(255 * v), U8(240 * v), U8(200 * v), U8(255 * v));
         }
      return bitmap;
   }

   GBitmap* sign()
   {
      constexpr U32 Size = 64;
      GBitmap* bitmap = new GBitmap(Size, Size, false, RGBA);
      for (U32 y = 0; y < Size; y++)
         for (U32 x = 0; x < Size; x++)
         {
            const bool board = y >= 16 && y < 48 && x >= 2 && x < 62;
            const bool edge = board && (y < 18 || y >= 46 || x < 4 || x >= 60);
            // An arrow pointing right: a shaft and a head.
            const bool shaft = y >= 28 && y < 36 && x >= 12 && x < 40;
            // Signed, as x - 40 would wrap round in U32 for columns left of the head.
            const S32 head = S32(x) - 40;
            // The half-height shrinks by integer division: rows 21 to 43 at head 0, row 32 alone
            // at head 13.
            const bool tip = head >= 0 && head < 14 && std::abs(S32(y) - 32) < 12 - head * 12 / 14;
            if (!board)
               set(bitmap, x, y, 0, 0, 0, 0);
            else if (edge)
               set(bitmap, x, y, 70, 40, 20, 255);
            else if (shaft || tip)
               set(bitmap, x, y, 250, 245, 230, 255);
            else
               set(bitmap, x, y, U8(150 + (y % 5) * 6), U8(95 + (y % 5) * 4), 45, 255);
         }
      return bitmap;
   }
}

// A failed icon stops the flare from being made; a failed flare leaves the icon's file in place.
bool DemoLights::writeLightSprites(const char* directory)
{
   return writePNG(directory, "fxlighticon", icon()) && writePNG(directory, "corona", corona());
}

bool DemoLights::writeSign(const char* directory)
{
   return writePNG(directory, "sign", sign());
}
