// Detail selection: the level to draw from the projected size, the distance, a screen error or
// the GL modelview, with the position between it and the next finer level.
#include <cmath>

#include "dgl/dgl.h"
#include "ts/tsShapeInstance.h"

namespace
{
   // A non-negative error limit on the first detail puts the whole shape on error-based selection.
   bool isErrorBased(const TSShape& shape)
   {
      return shape.smallestVisibleDetail >= 0 && shape.details.count > 0 && shape.details[0].errorLimit >= 0.0f;
   }

   F32 clamp01(F32 x)
   {
      return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
   }
}

// Higher levels are coarser. The limit stops at the smallest visible detail, so a skip of 5 with
// smallest visible 3 gives level 3. A level of -1, meaning nothing to draw, stays.
void TSShapeInstance::applySkipLimit()
{
   const S32 limit = std::min(shape->smallestVisibleDetail, smSkipRenderDLs);
   if (currentDetailLevel >= 0 && currentDetailLevel < limit)
   {
      currentDetailLevel = limit;
      currentIntraDetailLevel = 1.0f;
   }
}

void TSShapeInstance::setCurrentDetail(S32 detail, F32 intra)
{
   currentDetailLevel = detail;
   currentIntraDetailLevel = clamp01(intra);
   applySkipLimit();
}

S32 TSShapeInstance::selectDetailFromModelview(bool ignoreScale)
{
   MatrixF modelview;
   dgl::getModelview(modelview);
   Point3F p;
   modelview.mulP(shape->center, &p);
   F32 s2 = 1.0f;
   if (!ignoreScale)
   {
      // The longest row gives the largest scale, kept squared to match the squared distance below.
      // At scale 2, a centre 20 units away counts as 10, so the shape projects twice as large.
      s2 = 0.0f;
      for (U32 r = 0; r < 3; r++)
         s2 = std::max(s2, mDot(modelview.getRow(r), modelview.getRow(r)));
   }
   const F32 distance = std::sqrt(mDot(p, p) / (s2 > 0.0f ? s2 : 1.0f));
   if (isErrorBased(*shape))
   {
      const F32 pixelsPerUnit = dgl::projectRadius(distance, 1.0f) * dgl::getPixelScale();
      // Dividing the allowed pixel error by pixels per unit turns it into a tolerance in shape
      // units.
      return selectDetailByError(smScreenError / pixelsPerUnit);
   }
   const F32 size = dgl::projectRadius(distance, shape->radius) * dgl::getPixelScale() * smDetailAdjust;
   return selectDetailBySize(size);
}

S32 TSShapeInstance::selectDetailByDistance(F32 distance)
{
   if (isErrorBased(*shape))
      return selectDetailByError(smScreenError / (dgl::projectRadius(distance, 1.0f) * dgl::getPixelScale()));
   F32 size = dgl::projectRadius(distance, shape->radius) * dgl::getPixelScale() * smDetailAdjust;
   // Lifts tiny sizes just over the threshold, so distance alone does not make the shape vanish
   // here.
   if (size <= shape->smallestVisibleSize)
      size = shape->smallestVisibleSize + 0.01f;
   return selectDetailBySize(size);
}

S32 TSShapeInstance::selectDetailBySize(F32 size)
{
   const TSBlockArray<TSShape::Detail>& details = shape->details;
   // Written as a negation so that a NaN size is also rejected.
   if (!(size > shape->smallestVisibleSize) || details.count == 0)
   {
      currentDetailLevel = -1;
      currentIntraDetailLevel = 0.0f;
      return -1;
   }
   S32 level = currentDetailLevel;
   // Keeps the previous level while the size stays in its band, above its own size and up to that
   // of the next finer level, which saves the search.
   const bool fits =
      level == 0 ? size > details[0].size
                 : level > 0 && level < details.count && details[level].size < size && size <= details[level - 1].size;
   if (!fits)
   {
      level = 0;
      for (S32 i = 0; i < details.count; i++)
      {
         level = i;
         // Stops before an entry with negative size, so that entry is not picked by size.
         if (size > details[i].size || i + 1 == details.count || details[i + 1].size < 0.0f)
            break;
      }
   }
   const F32 d = details[level].size;
   const F32 e = level == 0 ? 2.0f * d : details[level - 1].size;
   // With sizes 100 and 50, a size of 60 selects level 1 at 0.2. Level 0 uses twice its own size
   // as upper end; very narrow bands give 1 to avoid dividing by almost zero.
   const F32 intra = e - d > 0.01f ? (size - d) / (e - d) : 1.0f;
   currentDetailLevel = level;
   currentIntraDetailLevel = clamp01(intra);
   applySkipLimit();
   return currentDetailLevel;
}

S32 TSShapeInstance::selectDetailByError(F32 tolerance)
{
   // Walks from the coarsest visible level toward finer ones and takes the first whose error is
   // under the tolerance.
   S32 i = std::min(shape->smallestVisibleDetail, shape->details.count - 1);
   F32 prev = i < 0 ? 0.0f : shape->details[i].levelError * 200.0f;
   if (i < 0 || prev < tolerance)
   {
      currentDetailLevel = i;
      currentIntraDetailLevel = 0.0f;
      return i;
   }
   for (; i >= 0; i--)
   {
      const F32 e = shape->details[i].levelError * 10.0f;
      if (e < tolerance)
      {
         currentDetailLevel = i;
         // Here prev is at least the tolerance and e is below it, so the divisor is positive.
         // Tolerance 3 between errors 1 and 5 gives 0.5.
         currentIntraDetailLevel = 1.0f - (tolerance - e) / (prev - e);
         return i;
      }
      prev = e;
   }
   // Even the finest level exceeds the tolerance, so it is used in full.
   currentDetailLevel = 0;
   currentIntraDetailLevel = 1.0f;
   return 0;
}
