// Integer and float rectangles: a corner point and an extent.
#pragma once

#include "math/point.h"

// Rectangles stored as a low corner and an extent, with tests for points; the integer one can also
// be clipped and compared. Both are half-open: the low edges belong to the rectangle, the far
// edges do not. The constructors and set accept any extent, so isValidRect is what tells an empty
// rectangle from a usable one.
class RectI
{
public:
   Point2I point, extent;

   RectI() = default;
   constexpr RectI(const Point2I& p, const Point2I& e) : point(p), extent(e) {}
   constexpr RectI(S32 x, S32 y, S32 w, S32 h) : point(x, y), extent(w, h) {}
   void set(const Point2I& p, const Point2I& e) { point = p; extent = e; }

   bool isValidRect() const { return extent.x > 0 && extent.y > 0; }
   bool pointInRect(const Point2I& p) const
   {
      // With x = 0 and width 10, 9 is inside and 10 is not. An extent of zero or less contains no
      // point.
      return p.x >= point.x && p.x < point.x + extent.x && p.y >= point.y && p.y < point.y + extent.y;
   }
   /// Clips this to `clip`; false (and an empty extent) when nothing is left.
   bool intersect(const RectI& clip)
   {
      const Point2I lo(getMax(point.x, clip.point.x), getMax(point.y, clip.point.y));
      const Point2I hi(getMin(point.x + extent.x, clip.point.x + clip.extent.x),
                       getMin(point.y + extent.y, clip.point.y + clip.extent.y));
      point = lo;
      // Spans 0 to 10 and 20 to 30 give lo = 20 and hi = 10; the -10 becomes 0. The corner still
      // moves to lo.
      extent.set(getMax(hi.x - lo.x, 0), getMax(hi.y - lo.y, 0));
      return isValidRect();
   }
   bool overlaps(const RectI& r) const
   {
      // intersect overwrites its object, so the test runs on a copy. Rectangles that only share an
      // edge do not overlap.
      RectI tmp = *this;
      return tmp.intersect(r);
   }

   bool operator==(const RectI& r) const { return point == r.point && extent == r.extent; }
   bool operator!=(const RectI& r) const { return !(*this == r); }
};

class RectF
{
public:
   Point2F point, extent;

   RectF() = default;
   constexpr RectF(const Point2F& p, const Point2F& e) : point(p), extent(e) {}
   constexpr RectF(F32 x, F32 y, F32 w, F32 h) : point(x, y), extent(w, h) {}
   void set(const Point2F& p, const Point2F& e) { point = p; extent = e; }

   bool isValidRect() const { return extent.x > 0.0f && extent.y > 0.0f; }
   bool pointInRect(const Point2F& p) const
   {
      return p.x >= point.x && p.x < point.x + extent.x && p.y >= point.y && p.y < point.y + extent.y;
   }
};

static_assert(sizeof(RectI) == 16 && sizeof(RectF) == 16);
