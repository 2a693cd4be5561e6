// The terrain editor's overlay: the selection as tinted quads, the brush as outlines and the
// block's border as walls or as a line along its edge.
#include <cmath>
#include <memory>

#include "dgl/glBinding.h"
#include "editor/terrainEditor.h"
#include "terrain/terrainBlock.h"

// Draws the terrain editor's overlay with fixed-function GL. renderScene decides which parts apply
// and does nothing without a terrain block. Selection and brush share renderSelection, which
// builds four coloured vertices per entry in a temporary array and draws them as quads, outlines
// or both. The border is either a line that follows the ground or walls of one height. The arrays
// use sizeof(SelectionVertex) as stride, and 16 bytes is three floats plus four colour bytes.
static_assert(sizeof(TerrainEditor::SelectionVertex) == 16, "the selection vertex is 16 bytes for the GL arrays");

namespace
{
   void borderColour(const ColorI& c)
   {
      glColor4ub(c.red, c.green, c.blue, c.alpha);
   }

   bool lockArraysAllowed()
   {
      return gGLState.compiledVertexArray && !gRendererPrefs.disableEXTCompiledVertexArray;
   }
}

void TerrainEditor::renderScene(const RectI&)
{
   if (!mTerrainBlock)
      return;
   if (!mSelectionHidden)
      renderSelection(*mCurrentSel, true, false);
   if (mRenderMouseBrush && !mMouseBrush->empty())
      renderSelection(*mMouseBrush, false, true);
   if (mRenderBorder)
      renderBorder();
}

// Weight runs from green at 0 to red at 1, so 0.25 gives (64, 191, 0, 255). Blue stays when
// gridToWorld reports failure for the position.
void TerrainEditor::selectionColour(const GridInfo& info, U8 out[4]) const
{
   Point3F unused;
   F32 c[4] = { 0.0f, 0.0f, 1.0f, 1.0f };
   if (gridToWorld(info.gridPos, unused))
   {
      const F32 w = info.weight;
      // The negated range test also sends a NaN weight to plain red, because comparisons with NaN
      // are false.
      if (!(w >= 0.0f && w <= 1.0f))
         c[0] = 1.0f, c[1] = 0.0f, c[2] = 0.0f;
      else
         c[0] = w, c[1] = 1.0f - w, c[2] = 0.0f;
   }
   for (U32 k = 0; k < 4; k++)
      out[k] = U8(c[k] * 255.0f + 0.5f);
}

void TerrainEditor::renderSelection(const Selection& sel, bool fill, bool frame)
{
   if (sel.empty())
      return;
   const U32 count = sel.size() * 4;
   std::unique_ptr<SelectionVertex[]> vertices(new SelectionVertex[count]);
   for (U32 i = 0; i < sel.size(); i++)
   {
      const GridInfo& info = sel[i];
      SelectionVertex* v = &vertices[i * 4];
      // In vertex mode each entry is a flat 2 by 2 quad centred on its grid point.
      if (mRenderVertexSelection)
      {
         Point3F p;
         gridToWorld(info.gridPos, p);
         v[0].point.set(p.x - 1.0f, p.y - 1.0f, p.z);
         v[1].point.set(p.x + 1.0f, p.y - 1.0f, p.z);
         v[2].point.set(p.x + 1.0f, p.y + 1.0f, p.z);
         v[3].point.set(p.x - 1.0f, p.y + 1.0f, p.z);
      }
      else
      {
         // The corners go round the square in order, so the same four vertices serve both GL_QUADS
         // and GL_LINE_LOOP.
         const Point2I& gp = info.gridPos;
         gridToWorld(gp, v[0].point);
         gridToWorld(Point2I(gp.x + 1, gp.y), v[1].point);
         gridToWorld(Point2I(gp.x + 1, gp.y + 1), v[2].point);
         gridToWorld(Point2I(gp.x, gp.y + 1), v[3].point);
      }
      U8 c[4];
      selectionColour(info, c);
      for (U32 k = 0; k < 4; k++)
         for (U32 b = 0; b < 4; b++)
            v[k].colour[b] = c[b];
   }
   glEnableClientState(GL_VERTEX_ARRAY);
   glEnableClientState(GL_COLOR_ARRAY);
   glVertexPointer(3, GL_FLOAT, sizeof(SelectionVertex), &vertices[0].point);
   glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(SelectionVertex), vertices[0].colour);
   // The lock covers the arrays set just above, so both draws must come before the unlock.
   const bool lock = lockArraysAllowed();
   if (lock)
      glLockArraysEXT(0, GLsizei(count));
   glDisable(GL_CULL_FACE);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_DST_ALPHA);
   if (fill)
      glDrawArrays(GL_QUADS, 0, GLsizei(count));
   glDisable(GL_BLEND);
   if (frame)
      for (U32 i = 0; i < sel.size(); i++)
         glDrawArrays(GL_LINE_LOOP, GLint(i * 4), 4);
   if (lock)
      glUnlockArraysEXT();
   glDisableClientState(GL_VERTEX_ARRAY);
   glDisableClientState(GL_COLOR_ARRAY);
}

void TerrainEditor::renderBorder()
{
   glDisable(GL_CULL_FACE);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   if (mBorderLineMode)
   {
      borderColour(mBorderFrameColor);
      glBegin(GL_LINE_STRIP);
      // Four sides of BlockSize steps each bring the strip back to (0, 0), which closes the
      // outline.
      const Point2I steps[4] = { { 1, 0 }, { 0, 1 }, { -1, 0 }, { 0, -1 } };
      Point2I gp(0, 0);
      Point3F p;
      gridToWorld(gp, p);
      glVertex3f(p.x, p.y, p.z);
      for (const Point2I& step : steps)
         for (S32 i = 0; i < S32(TerrainFile::BlockSize); i++)
         {
            gp += step;
            gridToWorld(gp, p);
            glVertex3f(p.x, p.y, p.z);
         }
      glEnd();
   }
   else
   {
      glEnable(GL_DEPTH_TEST);
      const GridSquare* root = mTerrainBlock->findSquare(TerrainFile::BlockShift, 0, 0);
      // Stored heights are in steps of 1/32, so a maxHeight of 3200 is 100 world units before
      // mBorderHeight is added.
      const F32 h = F32(root->maxHeight) * 0.03125f + mBorderHeight;
      const Point3F origin = mTerrainBlock->getTransform().getPosition();
      const F32 span = F32(TerrainFile::BlockSize) * mTerrainBlock->getSquareSize();
      renderWalls(Point2F(origin.x, origin.y), Point2F(origin.x + span, origin.y + span), h, mBorderFrameColor,
                  mBorderFillColor);
      glDisable(GL_DEPTH_TEST);
   }
   glDisable(GL_BLEND);
}
