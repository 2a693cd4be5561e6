// StripCache: consecutive strips gathered into one locked range, drawn one glDrawElements each.
#include "dgl/stripCache.h"

#include "dgl/glBinding.h"

// Gathers adjoining strips in one index list, then draws each in its own colour. addStrip flushes
// by itself when a strip does not follow on or would fill the list; the caller must flush what
// remains.
static_assert(StripCache::MaxIndices / 3 < StripCache::MaxStrips, "every strip and the closing start must fit");

void StripCache::drawDirect(U32 firstVertex, U32 count, const ColorI& color)
{
   glColor4ubv(&color.red);
   glDrawArrays(GL_TRIANGLE_STRIP, GLint(firstVertex), GLsizei(count));
}

void StripCache::addStrip(U32 firstVertex, U32 count, const ColorI& color)
{
   if (count < 3)
      return;
   // flush locks one range from the first index to the last, so gaps are not allowed: after
   // vertices 10 to 13 only a strip starting at 14 follows.
   const bool follows = indexCount == 0 || firstVertex == indices[indexCount - 1] + 1;
   if (indexCount + count >= MaxIndices || !follows)
      flush();
   if (count >= MaxIndices)
   {
      drawDirect(firstVertex, count, color);
      return;
   }
   stripStarts[stripCount] = indexCount;
   stripColors[stripCount] = color;
   stripCount++;
   for (U32 i = 0; i < count; i++)
      indices[indexCount++] = firstVertex + i;
}

void StripCache::flush()
{
   if (indexCount == 0)
      return;
   // This closing entry gives the last strip its length, as s + 1 is read below.
   stripStarts[stripCount] = indexCount;
   const bool lock = gGLState.compiledVertexArray && !gRendererPrefs.disableEXTCompiledVertexArray;
   const U32 first = indices[0];
   if (lock)
      glLockArraysEXT(GLint(first), GLsizei(indices[indexCount - 1] - first + 1));
   for (U32 s = 0; s < stripCount; s++)
   {
      glColor4ubv(&stripColors[s].red);
      glDrawElements(GL_TRIANGLE_STRIP, GLsizei(stripStarts[s + 1] - stripStarts[s]), GL_UNSIGNED_INT,
                     indices + stripStarts[s]);
   }
   if (lock)
      glUnlockArraysEXT();
   indexCount = 0;
   stripCount = 0;
}
