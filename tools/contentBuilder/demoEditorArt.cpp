// The delete button is a red cross on transparency; the check marks are a tick in black, white and
// grey, side by side in one bitmap array (magenta separator row and columns, as the GUI reads them);
// the window skin is a bitmap array too, in the demo's dark blue with yellow button signs; so are the
// check boxes' boxes.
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

   /// A bitmap array's separator colour over the whole, before its pieces are drawn.
   void fillSeparator(GBitmap& bitmap)
   {
      for (U32 y = 0; y < bitmap.getHeight(); y++)
         for (U32 x = 0; x < bitmap.getWidth(); x++)
            set(bitmap, x, y, 255, 0, 255, 255);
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
      fillSeparator(bitmap);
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

   /// The check box's four pieces as it picks them: off, on, off and pressed (also drawn for an
   /// inactive box, so greyed), on and pressed. A dark frame keeps the box seen on the dark dialogs
   /// and on the inspector's white rows alike.
   bool checkBoxes(const char* directory)
   {
      constexpr U32 Box = CheckSize + 2;
      const U8 frame[3] = { 12, 20, 32 }, face[3] = { 236, 238, 242 }, pressed[3] = { 160, 166, 176 },
               tick[3] = { 24, 48, 120 };
      const U32 width = 4 * (Box + 1) - 1, height = Box + 1;
      GBitmap bitmap(width, height, false, RGBA);
      fillSeparator(bitmap);
      for (U32 piece = 0; piece < 4; piece++)
         for (U32 y = 0; y < Box; y++)
            for (U32 x = 0; x < Box; x++)
            {
               const U32 px = piece * (Box + 1) + x, py = 1 + y;
               const bool edge = x == 0 || y == 0 || x == Box - 1 || y == Box - 1;
               const U8* c = edge                                           ? frame
                             : piece % 2 == 1 && onTick(S32(x) - 1, S32(y)) ? tick
                             : piece >= 2                                   ? pressed
                                                                            : face;
               set(bitmap, px, py, c[0], c[1], c[2], 255);
            }
      return writePNG(directory, "checkBox", bitmap);
   }
}

namespace
{
   struct Rgb
   {
      U8 r, g, b;
   };
   constexpr Rgb SkinSeparator{ 255, 0, 255 };
   constexpr Rgb FrameLine{ 12, 20, 32 };
   constexpr Rgb ButtonFace{ 44, 66, 98 };
   constexpr Rgb ButtonPressed{ 90, 120, 160 };
   constexpr Rgb ButtonSign{ 255, 220, 120 };
   constexpr Rgb TitleFocused{ 90, 120, 160 };
   constexpr Rgb TitleUnfocused{ 24, 40, 64 };
   constexpr S32 ButtonSize = 16;
   constexpr S32 TitleHeight = 20;

   void paint(GBitmap& bitmap, S32 x, S32 y, const Rgb& c)
   {
      set(bitmap, U32(x), U32(y), c.r, c.g, c.b, 255);
   }

   /// Whether (x, y) of a 16 x 16 button lies on its sign: 0 close (a cross), 3 maximize (a square),
   /// 6 restore (two squares), 9 minimize (a bar), as the window's button pieces are numbered.
   bool onSign(S32 piece, S32 x, S32 y)
   {
      const auto square = [&](S32 x0, S32 y0, S32 x1, S32 y1)
      { return x >= x0 && x <= x1 && y >= y0 && y <= y1 && (x == x0 || x == x1 || y == y0 || y == y1); };
      switch (piece)
      {
         case 0:
            return x >= 4 && x <= 11 && (x == y || x + y == 15);
         case 3:
            return square(4, 4, 11, 11) || (y == 5 && x >= 4 && x <= 11);
         case 6:
            return square(6, 4, 11, 9) || square(4, 6, 9, 11);
         case 9:
            return x >= 4 && x <= 11 && y >= 10 && y <= 11;
         default:
            return false;
      }
   }

   bool windowSkin(const char* directory)
   {
      // Row one: the twelve button pieces; row two: the title ends and middles with and without the
      // focus, the side borders, the bottom corners and the bottom edge (pieces 12 to 22).
      const S32 lowerWidths[11] = { 4, 4, 8, 4, 4, 8, 1, 1, 1, 4, 1 };
      const S32 lowerHeights[11] = {
         TitleHeight, TitleHeight, TitleHeight, TitleHeight, TitleHeight, TitleHeight, 4, 4, 1, 1, 1
      };
      const S32 width = 12 * (ButtonSize + 1) - 1, height = 1 + ButtonSize + 1 + TitleHeight;
      GBitmap bitmap(U32(width), U32(height), false, RGBA);
      for (S32 y = 0; y < height; y++)
         for (S32 x = 0; x < width; x++)
            paint(bitmap, x, y, SkinSeparator);
      for (S32 piece = 0; piece < 12; piece++)
      {
         const S32 left = piece * (ButtonSize + 1);
         const S32 sign = piece - piece % 3;
         const bool pressed = piece % 3 == 1;
         for (S32 y = 0; y < ButtonSize; y++)
            for (S32 x = 0; x < ButtonSize; x++)
            {
               const bool edge = x == 0 || y == 0 || x == ButtonSize - 1 || y == ButtonSize - 1;
               const Rgb& c = edge                                   ? FrameLine
                              : piece % 3 != 2 && onSign(sign, x, y) ? ButtonSign
                              : pressed                              ? ButtonPressed
                                                                     : ButtonFace;
               paint(bitmap, left + x, 1 + y, c);
            }
      }
      const S32 top = 1 + ButtonSize + 1;
      S32 left = 0;
      for (S32 i = 0; i < 11; i++)
      {
         const S32 w = lowerWidths[i], h = lowerHeights[i];
         for (S32 y = 0; y < h; y++)
            for (S32 x = 0; x < w; x++)
            {
               Rgb c = FrameLine;
               if (i < 6)
               {
                  // Title pieces: a line along the top and the bottom, and along the window's outer
                  // side of each end; the bar's colour between.
                  const bool line = y == 0 || y == h - 1 || (i % 3 == 0 && x == 0) || (i % 3 == 1 && x == w - 1);
                  c = line ? FrameLine : i < 3 ? TitleFocused : TitleUnfocused;
               }
               paint(bitmap, left + x, top + y, c);
            }
         left += w + 1;
      }
      return writePNG(directory, "window", bitmap);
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
   return deleteCross(directory) && checkMarks(directory) && windowSkin(directory) && checkBoxes(directory);
}
