/*
 * Draws a terrain texture as a map that tiles and scrolls with the camera, with crosses at the
 * world origin, corner marks for the block and a red view wedge on top. Each onRender first
 * refreshes the camera position and the terrain size, because wrap, worldToTexture and worldToCtrl
 * work from them. The pan is held in two parts: root moves the texture and origin moves the marks,
 * until commitOrigin adds origin to root. Script passes and reads y with the opposite sign to the
 * stored one.
 */
#include "editor/guiTerrPreviewCtrl.h"

#include "console/core/console.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "game/gameFunctions.h"
#include "gui/core/guiTSControl.h"
#include "platform/platformString.h"
#include "terrain/terrainBlock.h"

#include <cmath>
#include <cstdio>

IMPLEMENT_CONOBJECT(GuiTerrPreviewCtrl);

GuiTerrPreviewCtrl::GuiTerrPreviewCtrl() = default;
GuiTerrPreviewCtrl::~GuiTerrPreviewCtrl() = default;

void GuiTerrPreviewCtrl::onPreRender()
{
   setUpdate();
}

Point2F GuiTerrPreviewCtrl::wrap(const Point2F& p) const
{
   auto one = [this](F32 v)
   {
      // A size that is not positive, or a coordinate that is not finite, gives 0 instead of
      // reaching fmod.
      if (!(terrainSize > 0.0f) || !std::isfinite(v))
         return 0.0f;
      // fmod, not repeated steps, so that a far camera costs no more than a near one.
      if (v < 0.0f || v > terrainSize)
      {
         v = std::fmod(v, terrainSize);
         // fmod keeps the sign of its first argument: with a size of 2048, 5000 becomes 904, while
         // -100 stays -100 and needs one size added to give 1948.
         if (v < 0.0f)
            v += terrainSize;
      }
      return v;
   };
   return Point2F(one(p.x), one(p.y));
}

Point2F GuiTerrPreviewCtrl::worldToTexture(const Point2F& p) const
{
   const Point2F w = wrap(root + p);
   return Point2F(w.x / terrainSize, w.y / terrainSize);
}

Point2F GuiTerrPreviewCtrl::worldToCtrl(const Point2F& p) const
{
   const Point2F w = wrap(p - cameraPos + origin - worldScreenCenter);
   // The width alone sets the scale for both axes, so a tile is square on screen. With a 512 pixel
   // wide control, a size of 2048 and no origin, the camera's own position wraps from -1024 to
   // 1024 and lands at 256, the middle of the width.
   const F32 k = F32(mBounds.extent.x) / terrainSize;
   return Point2F(w.x * k, w.y * k);
}

void GuiTerrPreviewCtrl::reset()
{
   root.set(0.0f, 0.0f);
   origin.set(0.0f, 0.0f);
}

void GuiTerrPreviewCtrl::commitOrigin()
{
   root += origin;
   origin.set(0.0f, 0.0f);
}

void GuiTerrPreviewCtrl::setRootAndOrigin(const Point2F& r, const Point2F& o)
{
   reset();
   root.set(r.x, -r.y);
   origin.set(o.x, -o.y);
}

void GuiTerrPreviewCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   CameraQuery query;
   // If the query fails, the last known position stays in use.
   if (GameProcessCameraQuery(&query))
   {
      const Point3F p = query.cameraMatrix.getPosition();
      cameraPos.set(p.x, -p.y);
   }
   // Used when no terrain block is named Terrain; a block with squares of 8 units gives the same
   // 2048.
   terrainSize = 2048.0f;
   if (TerrainBlock* block = dynamic_cast<TerrainBlock*>(Sim::findObject("Terrain")))
      terrainSize = block->getSquareSize() * 256.0f;
   const Point2I extent = mBounds.extent;

   if (!texture)
      dgl::drawRectFill(RectI(offset, extent), ColorI(0, 0, 0, 255));
   else
   {
      glDisable(GL_LIGHTING);
      glDisable(GL_BLEND);
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glBindTexture(GL_TEXTURE_2D, texture.getGLName());
      // The texture coordinates below run one whole tile on from the camera, past 1, so both
      // directions have to repeat.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      const Point2F t0 = worldToTexture(cameraPos);
      const Point2F t1(t0.x + 1.0f, t0.y + 1.0f);
      glDisable(GL_CULL_FACE);
      const F32 x0 = F32(offset.x) - 0.5f, y0 = F32(offset.y) + 0.5f;
      // The height also comes from extent.x, which matches the single scale of worldToCtrl.
      const F32 x1 = F32(offset.x + extent.x) - 0.5f, y1 = F32(offset.y + extent.x) + 0.5f;
      glBegin(GL_TRIANGLE_FAN);
      glTexCoord2f(t0.x, t0.y);
      glVertex2f(x0, y0);
      glTexCoord2f(t1.x, t0.y);
      glVertex2f(x1, y0);
      glTexCoord2f(t1.x, t1.y);
      glVertex2f(x1, y1);
      glTexCoord2f(t0.x, t1.y);
      glVertex2f(x0, y1);
      glEnd();
      glDisable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
   }

   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glColor4f(1.0f, 1.0f, 1.0f, 0.7f);
   const Point2F centre = worldToCtrl(Point2F(0.0f, 0.0f));
   glBegin(GL_LINES);
   for (S32 i = -1; i <= 1; i++)
      for (S32 j = -1; j <= 1; j++)
      {
         // Each arm runs from -5 to +6 because GL leaves out a line's last pixel, which makes the
         // cross 11 pixels long and even about its centre.
         const F32 x = F32(offset.x) + centre.x + F32(256 * j), y = F32(offset.y) + centre.y + F32(256 * i);
         glVertex2f(x - 5.0f, y);
         glVertex2f(x + 6.0f, y);
         glVertex2f(x, y - 5.0f);
         glVertex2f(x, y + 6.0f);
      }
   glEnd();

   const Point2F cornerF = worldToCtrl(Point2F(-terrainSize * 0.5f, -terrainSize * 0.5f));
   const Point2I corner(S32(cornerF.x), S32(cornerF.y));
   for (S32 i = -256; i <= 256; i += 256)
      for (S32 j = -256; j <= 256; j += 256)
      {
         const Point2I p(offset.x + corner.x + j, offset.y + corner.y + i);
         // Two strips make four arms that fade from alpha 0.7 at the corner to 0 at 128 pixels, so
         // the arms of copies 256 pixels apart meet where both are invisible.
         glBegin(GL_LINE_STRIP);
         glColor4f(1.0f, 1.0f, 1.0f, 0.0f);
         glVertex2i(p.x, p.y - 128);
         glColor4f(1.0f, 1.0f, 1.0f, 0.7f);
         glVertex2i(p.x, p.y);
         glColor4f(1.0f, 1.0f, 1.0f, 0.0f);
         glVertex2i(p.x + 128, p.y);
         glEnd();
         glBegin(GL_LINE_STRIP);
         glColor4f(1.0f, 1.0f, 1.0f, 0.0f);
         glVertex2i(p.x, p.y + 128);
         glColor4f(1.0f, 1.0f, 1.0f, 0.7f);
         glVertex2i(p.x, p.y);
         glColor4f(1.0f, 1.0f, 1.0f, 0.0f);
         glVertex2i(p.x - 128, p.y);
         glEnd();
      }

   // The view wedge: the camera matrix's second row, first two columns, points along the view in
   // the control's y-down coordinates.
   const Point2F v(-40.0f * query.cameraMatrix[4], -40.0f * query.cameraMatrix[5]);
   // Half the opening angle is 0.5 radian: for a level view, 40 pixels long, each end lies about
   // 22 pixels to the side. An unturned camera gives v = (0, -40), straight up on the map.
   const F32 spread = std::tan(0.5f);
   const Point2F side(-v.y * spread, v.x * spread);
   const Point2I c(offset.x + extent.x / 2, offset.y + extent.y / 2);
   glBegin(GL_LINE_STRIP);
   glColor4f(1.0f, 0.0f, 0.0f, 0.7f);
   glVertex2i(S32(F32(c.x) + v.x + side.x), S32(F32(c.y) + v.y + side.y));
   glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
   glVertex2i(c.x, c.y);
   glColor4f(1.0f, 0.0f, 0.0f, 0.7f);
   glVertex2i(S32(F32(c.x) + v.x - side.x), S32(F32(c.y) + v.y - side.y));
   glEnd();
   glDisable(GL_BLEND);

   renderChildControls(offset, updateRect);
}

namespace
{
   const char* formatPoints(const F32* values, U32 count)
   {
      char* buffer = Con::getReturnBuffer(128);
      U32 used = 0;
      buffer[0] = '\0';
      // snprintf returns the length it wanted to write, so used can pass 128 after a cut; the
      // check then ends the loop before 128 - used wraps around.
      for (U32 i = 0; i < count && used < 128; i++)
      {
         // Adding 0 turns the -0 of a negated 0 into 0.
         const int n = std::snprintf(buffer + used, 128 - used, i ? " %g" : "%g", F64(values[i] + 0.0f));
         if (n < 0)
            break;
         used += U32(n);
      }
      return buffer;
   }
}

ConsoleMethod(GuiTerrPreviewCtrl, reset, void, 2, 2, "Reset the view of the terrain.")
{
   object->reset();
}

ConsoleMethod(GuiTerrPreviewCtrl, setRoot, void, 2, 2, "Add the origin to the root and reset the origin.")
{
   object->commitOrigin();
}

ConsoleMethod(GuiTerrPreviewCtrl, getRoot, const char*, 2, 2, "Return a Point2F representing the position of the root.")
{
   const Point2F r = object->getRoot();
   const F32 values[2] = { r.x, r.y };
   return formatPoints(values, 2);
}

ConsoleMethod(GuiTerrPreviewCtrl, setOrigin, void, 4, 4, "(float x, float y)Set the origin of the view.")
{
   object->setOrigin(Point2F(F32(Str::toFloat(argv[2])), F32(Str::toFloat(argv[3]))));
}

ConsoleMethod(GuiTerrPreviewCtrl, getOrigin, const char*, 2, 2,
              "Return a Point2F containing the position of the origin.")
{
   const Point2F o = object->getOrigin();
   const F32 values[2] = { o.x, o.y };
   return formatPoints(values, 2);
}

ConsoleMethod(GuiTerrPreviewCtrl, getValue, const char*, 2, 2,
              "Returns a 4-tuple containing: root_x root_y origin_x origin_y")
{
   const Point2F r = object->getRoot(), o = object->getOrigin();
   const F32 values[4] = { r.x, r.y, o.x, o.y };
   return formatPoints(values, 4);
}

ConsoleMethod(GuiTerrPreviewCtrl, setValue, void, 3, 3,
              "Accepts a 4-tuple in the same form as getValue returns.\n\n@see GuiTerrPreviewCtrl::getValue()")
{
   // Numbers the text lacks stay 0.
   F32 v[4] = { 0, 0, 0, 0 };
   std::sscanf(argv[2], "%g %g %g %g", &v[0], &v[1], &v[2], &v[3]);
   object->setRootAndOrigin(Point2F(v[0], v[1]), Point2F(v[2], v[3]));
}
