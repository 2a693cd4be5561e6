// Triangle filling into 1-bit masks, a 32-bit word at a time, and their expansion to bytes.
#include "ts/bitRender.h"

#include <algorithm>
#include <cstdlib>

namespace
{
   /// Bits from n upward, and bits 0 .. n.
   U32 leftMask(S32 n)
   {
      return 0xFFFFFFFFu << n;
   }
   U32 rightMask(S32 n)
   {
      return n == 31 ? 0xFFFFFFFFu : (2u << n) - 1u;
   }

   void fillSpan(U32* row, S32 x0, S32 x1)
   {
      const S32 w0 = x0 >> 5, w1 = x1 >> 5;
      if (w0 == w1)
      {
         row[w0] |= leftMask(x0 & 31) & rightMask(x1 & 31);
         return;
      }
      row[w0] |= leftMask(x0 & 31);
      for (S32 w = w0 + 1; w < w1; w++)
         row[w] = 0xFFFFFFFFu;
      row[w1] |= rightMask(x1 & 31);
   }

   /// x of an edge at a row: the integer walk that steps the truncated quotient per row and
   /// carries the remainder, which lands on a + sign * floor(|dx| * rows / dy).
   S32 edgeX(const Point2I& a, const Point2I& b, S32 y)
   {
      const S32 dy = b.y - a.y;
      if (dy == 0)
         return a.x;
      const S32 dx = b.x - a.x;
      const S32 step = S32((S64(std::abs(dx)) * (y - a.y)) / dy);
      return dx < 0 ? a.x - step : a.x + step;
   }

   void fillTriangle(const Point2I& h, const Point2I& l, const Point2I& m, S32 dim, U32* bits)
   {
      // Only triangles of the strip's winding face the light.
      if (S64(l.y - h.y) * (m.x - h.x) < S64(l.x - h.x) * (m.y - h.y))
         return;
      const Point2I* v[3] = { &h, &l, &m };
      std::stable_sort(v, v + 3, [](const Point2I* a, const Point2I* b) { return a->y < b->y; });
      const Point2I& top = *v[0];
      const Point2I& mid = *v[1];
      const Point2I& bottom = *v[2];
      const S32 wordsPerRow = dim >> 5;
      if (top.y == bottom.y)
      {
         const S32 x0 = std::min({ h.x, l.x, m.x });
         const S32 x1 = std::max({ h.x, l.x, m.x });
         fillSpan(bits + top.y * wordsPerRow, x0, x1);
         return;
      }
      for (S32 y = top.y; y <= bottom.y; y++)
      {
         const S32 xLong = edgeX(top, bottom, y);
         const S32 xShort = y < mid.y ? edgeX(top, mid, y) : edgeX(mid, bottom, y);
         fillSpan(bits + y * wordsPerRow, std::min(xLong, xShort), std::max(xLong, xShort));
      }
   }

   bool pointsOk(const U16* indices, S32 a, S32 b, S32 c)
   {
      return indices[a] != indices[b] && indices[b] != indices[c] && indices[a] != indices[c];
   }
}

void BitRender::renderTriStrips(const TSMesh::Primitive* primitives, S32 count, const U16* indices,
                                const Point2I* points, S32 dim, U32* bits)
{
   for (S32 p = 0; p < count; p++)
   {
      const U16* strip = indices + primitives[p].start;
      const S32 n = primitives[p].elementCount;
      // The slot taking each new vertex alternates, so every triangle keeps the strip's winding.
      for (S32 k = 2; k < n; k++)
      {
         const S32 a = (k & 1) ? k - 2 : k - 1;
         const S32 b = (k & 1) ? k - 1 : k - 2;
         if (!pointsOk(strip, a, b, k))
            continue;
         fillTriangle(points[strip[a]], points[strip[b]], points[strip[k]], dim, bits);
      }
   }
}

void BitRender::renderTriLists(const TSMesh::Primitive* primitives, S32 count, const U16* indices,
                               const Point2I* points, S32 dim, U32* bits)
{
   for (S32 p = 0; p < count; p++)
   {
      const U16* list = indices + primitives[p].start;
      for (S32 k = 0; k + 2 < primitives[p].elementCount; k += 3)
         fillTriangle(points[list[k + 1]], points[list[k]], points[list[k + 2]], dim, bits);
   }
}

void BitRender::bitTo8Bit(const U32* bits, U8* out, S32 dim)
{
   const S32 total = dim * dim;
   for (S32 p = 0; p < total; p++)
      out[p] = (bits[p >> 5] >> (p & 31)) & 1 ? 255 : 0;
}

void BitRender::bitTo8BitSmoothed(const U32* bits, U8* out, S32 dim)
{
   const S32 total = dim * dim;
   // The run of rows starts and ends with no pixel before or after it.
   auto at = [&](S32 p) -> S32 { return p < 0 || p >= total ? 0 : S32((bits[p >> 5] >> (p & 31)) & 1); };
   std::fill(out, out + dim, U8(0));
   std::fill(out + total - dim, out + total, U8(0));
   for (S32 p = dim; p < total - dim; p++)
   {
      const S32 sides = at(p - 1) + at(p + 1) + at(p - dim) + at(p + dim);
      const S32 corners = at(p - dim - 1) + at(p - dim + 1) + at(p + dim - 1) + at(p + dim + 1);
      out[p] = U8(0x33 * at(p) + 0x22 * sides + 0x11 * corners);
   }
}
