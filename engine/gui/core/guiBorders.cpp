// Border rendering: the line styles in their drawing order, and the bitmap-array borders.
//
// Bitmap borders draw corner pieces unscaled and stretch edges and centres; a stretched piece's
// source loses one pixel at each end of its stretched axis so that filtering never samples the
// separator lines around it. The eight-piece border and the nine-piece one by multiplier start their
// top and bottom edges after the right-hand corner's width; the nine-piece one by index after the
// left-hand corner's.
#include "gui/core/guiBorders.h"

#include "dgl/dgl.h"
#include "gui/core/guiControlProfile.h"

namespace
{
   struct Line
   {
      S32 x1, y1, x2, y2;
   };

   // Lines are drawn in list order with one colour, so a border style reads as one call per
   // colour.
   void drawLines(std::initializer_list<Line> lines, const ColorI& color)
   {
      for (const Line& line : lines)
         dgl::drawLine(line.x1, line.y1, line.x2, line.y2, color);
   }

   // Bit flags, one per axis; ShrinkBoth is ShrinkX and ShrinkY combined.
   enum Shrink
   {
      ShrinkNone = 0,
      ShrinkX = 1,
      ShrinkY = 2,
      ShrinkBoth = 3,
   };

   /// The piece with one pixel cut from each end of the stretched axes.
   RectI shrunk(RectI piece, U32 shrink)
   {
      // A piece at x 20 with width 10 becomes x 21 with width 8. A stretched axis therefore needs
      // at least three pixels to leave anything to sample.
      if (shrink & ShrinkX)
      {
         piece.point.x += 1;
         piece.extent.x -= 2;
      }
      if (shrink & ShrinkY)
      {
         piece.point.y += 1;
         piece.extent.y -= 2;
      }
      return piece;
   }

   // Draws pieces numbered relative to a base, so one layout serves each set in the array: with
   // base 9, piece 4 is entry 13. It does no range check, so hasPieces must have succeeded for the
   // highest piece used before one is created.
   class PieceDrawer
   {
   public:
      PieceDrawer(GuiControlProfile* profile, S32 base) : mProfile(profile), mBase(base)
      {
         // Clears any tint left by earlier drawing, which would otherwise colour the border
         // pieces.
         dgl::clearBitmapModulation();
      }
      const RectI& piece(S32 n) const { return mProfile->mBitmapArrayRects[U32(mBase + n)]; }
      S32 w(S32 n) const { return piece(n).extent.x; }
      S32 h(S32 n) const { return piece(n).extent.y; }
      void corner(S32 n, S32 x, S32 y) const
      {
         dgl::drawBitmapRegion(mProfile->mTextureHandle, Point2I(x, y), piece(n));
      }
      void stretch(S32 n, S32 x, S32 y, S32 width, S32 height, U32 shrink) const
      {
         // Only the source rectangle is shrunk; the destination keeps its full size, so the edges
         // still meet the corners.
         dgl::drawBitmapStretchRegion(mProfile->mTextureHandle, RectI(x, y, width, height), shrunk(piece(n), shrink));
      }

   private:
      GuiControlProfile* mProfile;
      S32 mBase;
   };

   bool hasPieces(GuiControlProfile* profile, S32 needed)
   {
      // The texture is tested first, so the array is not built for a profile without one. The
      // count comes from constructBitmapArray, which has to run before the piece rectangles are
      // read.
      return profile->mTextureHandle && profile->constructBitmapArray() >= needed;
   }

   void renderEightPieceBorder(const RectI& r, GuiControlProfile* profile)
   {
      if (!hasPieces(profile, 8))
         return;
      const PieceDrawer p(profile, 0);
      const S32 x = r.point.x, y = r.point.y, w = r.extent.x, h = r.extent.y;
      // Pieces run row by row: 0 to 2 along the top, 3 and 4 at the sides, 5 to 7 along the
      // bottom. There is no centre piece, so the inside is left undrawn. With a width of 100 and
      // corners of 8, the top edge is stretched to 84.
      p.corner(0, x, y);
      p.corner(2, x + w - p.w(2), y);
      p.corner(5, x, y + h - p.h(5));
      p.corner(7, x + w - p.w(7), y + h - p.h(7));
      p.stretch(1, x + p.w(2), y, w - p.w(0) - p.w(2), p.h(1), ShrinkX);
      p.stretch(6, x + p.w(7), y + h - p.h(6), w - p.w(5) - p.w(7), p.h(6), ShrinkX);
      p.stretch(3, x, y + p.h(0), p.w(3), h - p.h(0) - p.h(5), ShrinkY);
      p.stretch(4, x + w - p.w(4), y + p.h(2), p.w(4), h - p.h(7) - p.h(2), ShrinkY);
   }

   /// With `afterLeftCorner` the top and bottom edges start after the left-hand corners, else after
   /// the right-hand ones.
   void renderNinePieceBorder(const RectI& r, GuiControlProfile* profile, S32 base, bool afterLeftCorner)
   {
      const PieceDrawer p(profile, base);
      const S32 x = r.point.x, y = r.point.y, w = r.extent.x, h = r.extent.y;
      // Pieces form three rows of three, with the corners at 0, 2, 6 and 8 and the centre at 4.
      p.corner(0, x, y);
      p.corner(2, x + w - p.w(2), y);
      p.corner(6, x, y + h - p.h(6));
      p.corner(8, x + w - p.w(8), y + h - p.h(8));
      p.stretch(1, x + p.w(afterLeftCorner ? 0 : 2), y, w - p.w(0) - p.w(2), p.h(1), ShrinkX);
      p.stretch(7, x + p.w(afterLeftCorner ? 6 : 8), y + h - p.h(7), w - p.w(6) - p.w(8), p.h(7), ShrinkX);
      p.stretch(3, x, y + p.h(0), p.w(3), h - p.h(6) - p.h(0), ShrinkY);
      p.stretch(5, x + w - p.w(5), y + p.h(2), p.w(5), h - p.h(8) - p.h(2), ShrinkY);
      // The centre takes its room from the edge pieces, not the corners, and is the one piece
      // stretched, and so shrunk, on both axes.
      p.stretch(4, x + p.w(3), y + p.h(1), w - p.w(5) - p.w(3), h - p.h(7) - p.h(1), ShrinkBoth);
   }

   void renderThreePieceBorder(const RectI& r, GuiControlProfile* profile, S32 base)
   {
      const PieceDrawer p(profile, base);
      // The height of the rectangle is not used: the strip is as tall as its pieces, and only the
      // middle one adapts to the width.
      const S32 x = r.point.x, y = r.point.y, w = r.extent.x;
      p.corner(0, x, y);
      p.corner(2, x + w - p.w(2), y);
      p.stretch(1, x + p.w(0), y, w - p.w(2) - p.w(0), p.h(1), ShrinkX);
   }
}

void renderBorder(const RectI& bounds, GuiControlProfile* profile)
{
   const S32 x0 = bounds.point.x, y0 = bounds.point.y;
   // The last column and row inside the bounds: x 10 with width 50 gives 59.
   const S32 x1 = x0 + bounds.extent.x - 1, y1 = y0 + bounds.extent.y - 1;
   // Positive styles are drawn with lines and fills, negative ones with the profile's bitmap
   // pieces. Any other value, 0 included, draws nothing.
   switch (profile->mBorder)
   {
      case 1:
         dgl::drawRect(bounds, profile->mBorderColor);
         break;
      case 2:
         // An etched frame two pixels thick: the highlight runs along the inner top and left and
         // the outer bottom and right, and the second colour takes the opposite lines.
         drawLines({ { x0 + 1, y0 + 1, x0 + 1, y1 - 2 },
                     { x0 + 2, y0 + 1, x1 - 2, y0 + 1 },
                     { x1, y0, x1, y1 },
                     { x0, y1, x1 - 1, y1 } },
                   profile->mBevelColorHL);
         drawLines({ { x0, y0, x1 - 1, y0 },
                     { x0, y0 + 1, x0, y1 - 1 },
                     { x0 + 1, y1 - 1, x1 - 1, y1 - 1 },
                     { x1 - 1, y0 + 1, x1 - 1, y1 - 2 } },
                   profile->mBorderColorNA);
         break;
      case 3:
         // A sunken frame: the outer and inner lines each have their own colour, with the
         // highlight at the outer bottom and right. Line ends are shortened at the corners so that
         // the colours do not overlap.
         drawLines({ { x0, y1, x1, y1 }, { x1, y0, x1, y1 - 1 } }, profile->mBevelColorHL);
         drawLines({ { x0 + 1, y1 - 1, x1 - 1, y1 - 1 }, { x1 - 1, y0 + 1, x1 - 1, y1 - 2 } }, profile->mFillColor);
         drawLines({ { x0, y0, x0, y1 - 1 }, { x0 + 1, y0, x1 - 1, y0 } }, profile->mBorderColorNA);
         drawLines({ { x0 + 1, y0 + 1, x0 + 1, y1 - 2 }, { x0 + 2, y0 + 1, x1 - 2, y0 + 1 } }, profile->mBevelColorLL);
         break;
      case 4:
         // A raised frame, with the highlight at the top and left. The inner line is drawn at the
         // bottom and right alone.
         drawLines({ { x0, y0, x0, y1 - 1 }, { x0 + 1, y0, x1, y0 } }, profile->mBevelColorHL);
         drawLines({ { x0, y1, x1, y1 }, { x1, y0 + 1, x1, y1 - 1 } }, profile->mBevelColorLL);
         drawLines({ { x0 + 1, y1 - 1, x1 - 1, y1 - 1 }, { x1 - 1, y0 + 1, x1 - 1, y1 - 2 } }, profile->mBorderColor);
         break;
      case 5:
         renderFilledBorder(bounds, profile);
         break;
      case -1:
         renderEightPieceBorder(bounds, profile);
         break;
      case -2:
         // Multiplier 1 selects the first set of pieces, starting at index 0.
         renderSizableBitmapBordersFilled(bounds, 1, profile);
         break;
      case -3:
         renderFixedBitmapBordersFilled(bounds, 1, profile);
         break;
      default:
         break;
   }
}

void renderFilledBorder(const RectI& bounds, GuiControlProfile* profile)
{
   renderFilledBorderColors(bounds, profile->mBorderColor, profile->mFillColor);
}

void renderFilledBorderColors(const RectI& bounds, const ColorI& borderColor, const ColorI& fillColor)
{
   dgl::drawRect(bounds, borderColor);
   // One pixel in from each side: 10 by 6 leaves 8 by 4. A side of two pixels or fewer leaves no
   // inside, and the border alone is drawn.
   const RectI inside(bounds.point.x + 1, bounds.point.y + 1, bounds.extent.x - 2, bounds.extent.y - 2);
   if (inside.isValidRect())
      dgl::drawRectFill(inside, fillColor);
}

void renderRaisedBox(const RectI& bounds, GuiControlProfile* profile)
{
   const S32 x0 = bounds.point.x, y0 = bounds.point.y;
   const S32 x1 = x0 + bounds.extent.x - 1, y1 = y0 + bounds.extent.y - 1;
   // The fill covers the whole rectangle, so it must come before the bevel lines, which are drawn
   // over its edge.
   dgl::drawRectFill(bounds, profile->mFillColor);
   drawLines({ { x0, y0, x0, y1 - 1 }, { x0, y0, x1 - 1, y0 } }, profile->mBevelColorHL);
   drawLines({ { x0, y1, x1, y1 }, { x1, y1 - 1, x1, y0 } }, profile->mBevelColorLL);
   drawLines({ { x0 + 1, y1 - 1, x1 - 1, y1 - 1 }, { x1 - 1, y1 - 2, x1 - 1, y0 + 1 } }, profile->mBorderColor);
}

// A multiplier below 1 or a negative index would read pieces before the array's start.

void renderSizableBitmapBordersFilled(const RectI& bounds, S32 baseMultiplier, GuiControlProfile* profile)
{
   // Sets of nine lie one after another. Multiplier 2 needs 18 pieces and starts at index 9.
   if (baseMultiplier >= 1 && hasPieces(profile, 9 * baseMultiplier))
      renderNinePieceBorder(bounds, profile, 9 * (baseMultiplier - 1), false);
}

void renderSizableBitmapBordersFilledIndex(const RectI& bounds, S32 startIndex, GuiControlProfile* profile)
{
   // The start may be any index, not just a multiple of nine: from 4, pieces 4 to 12 are used, so
   // 13 are needed.
   if (startIndex >= 0 && hasPieces(profile, startIndex + 9))
      renderNinePieceBorder(bounds, profile, startIndex, true);
}

void renderFixedBitmapBordersFilled(const RectI& bounds, S32 baseMultiplier, GuiControlProfile* profile)
{
   // Multiplier 3 becomes start index 6; the index version then checks that nine pieces exist.
   if (baseMultiplier >= 1)
      renderFixedBitmapBordersFilledIndex(bounds, 3 * (baseMultiplier - 1), profile);
}

void renderFixedBitmapBordersFilledIndex(const RectI& bounds, S32 startIndex, GuiControlProfile* profile)
{
   if (startIndex >= 0 && hasPieces(profile, startIndex + 3))
      renderThreePieceBorder(bounds, profile, startIndex);
}
