// Debug drawing shared by the collectors that keep polygons as runs of one index list.
#pragma once

#include "dgl/glBinding.h"

namespace PolyListRender
{
   /// Translucent red fills, then grey outlines. Polygons whose material is all ones are skipped
   /// when skipNoMaterial is set.
   template <class PolyVector>
   void renderRuns(const void* vertices, U32 stride, const U32* indices, const PolyVector& polys, bool skipNoMaterial)
   {
      glVertexPointer(3, GL_FLOAT, stride, vertices);
      glEnableClientState(GL_VERTEX_ARRAY);
      glColor4f(1.0f, 0.0f, 0.0f, 0.25f);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDisable(GL_CULL_FACE);
      for (const auto& poly : polys)
         if (!skipNoMaterial || poly.material != ~0U)
            glDrawElements(GL_POLYGON, poly.vertexCount, GL_UNSIGNED_INT, indices + poly.vertexStart);
      glColor3f(0.6f, 0.6f, 0.6f);
      glDisable(GL_BLEND);
      for (const auto& poly : polys)
         glDrawElements(GL_LINE_LOOP, poly.vertexCount, GL_UNSIGNED_INT, indices + poly.vertexStart);
      glDisableClientState(GL_VERTEX_ARRAY);
   }
}
