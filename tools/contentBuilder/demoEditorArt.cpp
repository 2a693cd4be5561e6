// The delete button is a red cross on transparency; the check marks are a tick in black, white and
// grey, side by side in one bitmap array (magenta separator row and columns, as the GUI reads them).
#include "demoEditorArt.h"

#include <cstdio>
#include <cstdlib>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "dgl/gBitmap.h"

namespace
{
   constexpr U32 CheckSize = 12;

   bool writePNG(const char* directory, const char* name, GBitmap& bitmap)
   {
      char path[512];
      std::snprintf(path, sizeof(path), "%s/%s.png", directory, name);
      FileStream stream;
      const bool ok = stream.open(path, FileStream::Write) && bitmap.writePNG(stream);
      if (!ok)
         Con::errorf("DemoEditorArt: cannot write %s", path);
      return ok;
   }

   void set(GBitmap& bitmap, U32 x, U32 y, U8 r, U8 g, U8 b, U8 a)
   {
      U8* p = bitmap.getAddress(x, y);
      p[0] = r;
      p[1] = g;
      p[2] = b;
      p[3] = a;
   }

   bool deleteCross(const char* directory)
   {
      constexpr U32 Size = 14;
      GBitmap bitmap(Size, Size, false, RGBA);
      for (U32 y = 0; y < Size; y++)
         for (U32 x = 0; x < Size; x++)
         {
            const bool stroke = std::abs(S32(x) - S32(y)) <= 1 || std::abs(S32(x) + S32(y) - S32(Size - 1)) <= 1;
            const bool inside = x >= 2 && x < Size - 2 && y >= 2 && y < Size - 2;
            if (stroke && inside)
               set(bitmap, x, y, 200, 30, 30, 255);
            else
               set(bitmap, x, y, 0, 0, 0, 0);
         }
      return writePNG(directory, "inspector_delete", bitmap);
   }

   /// Whether (x, y) of a check-mark piece lies on the tick: down from (2, 6) to (5, 9), then up to (10, 2).
   bool onTick(S32 x, S32 y)
   {
      if (x >= 2 && x <= 5)
         return y >= x + 4 && y <= x + 5;
      if (x > 5 && x <= 10)
         return y >= 15 - x - 1 && y <= 15 - x;
      return false;
   }

   bool checkMarks(const char* directory)
   {
      const U8 shades[3][3] = { { 16, 16, 16 }, { 255, 255, 255 }, { 150, 150, 150 } };
      const U32 width = 3 * (CheckSize + 1) - 1, height = CheckSize + 2;
      GBitmap bitmap(width, height, false, RGBA);
      for (U32 y = 0; y < height; y++)
         for (U32 x = 0; x < width; x++)
            set(bitmap, x, y, 255, 0, 255, 255);
      for (U32 piece = 0; piece < 3; piece++)
         for (U32 y = 0; y < CheckSize; y++)
            for (U32 x = 0; x < CheckSize; x++)
            {
               const U32 px = piece * (CheckSize + 1) + x, py = 1 + y;
               if (onTick(S32(x), S32(y)))
                  set(bitmap, px, py, shades[piece][0], shades[piece][1], shades[piece][2], 255);
               else
                  set(bitmap, px, py, 0, 0, 0, 0);
            }
      return writePNG(directory, "menuChecks", bitmap);
   }
}

bool DemoEditorArt::writeHandles(const char* directory)
{
   // The world editor's object icons: a ring, filled yellow when selected, red when locked.
   constexpr S32 Size = 12;
   const struct
   {
      const char* name;
      U8 r, g, b;
   } kinds[] = { { "DefaultHandle", 230, 230, 230 }, { "SelectHandle", 255, 220, 0 }, { "LockedHandle", 220, 40, 40 } };
   for (const auto& kind : kinds)
   {
      GBitmap bitmap(Size, Size, false, RGBA);
      for (S32 y = 0; y < Size; y++)
         for (S32 x = 0; x < Size; x++)
         {
            const S32 dx = 2 * x + 1 - Size, dy = 2 * y + 1 - Size;
            const S32 d2 = dx * dx + dy * dy;
            if (d2 > (Size - 1) * (Size - 1))
               set(bitmap, U32(x), U32(y), 0, 0, 0, 0);
            else if (d2 > (Size - 5) * (Size - 5))
               set(bitmap, U32(x), U32(y), 16, 16, 16, 255);
            else
               set(bitmap, U32(x), U32(y), kind.r, kind.g, kind.b, 255);
         }
      if (!writePNG(directory, kind.name, bitmap))
         return false;
   }
   return true;
}

bool DemoEditorArt::writeAll(const char* directory)
{
   return deleteCross(directory) && checkMarks(directory);
}
