// Spline beams: one triangle strip of point pairs offset sideways from the spline.
#include "dgl/splineBeam.h"

#include "dgl/glBinding.h"
#include "platform/platformAssert.h"

namespace
{
   /// The strip; `color` null leaves the current colour, else every point gets it (alpha 0 at
   /// the first with `fadeStart`).
   void drawBeam(const Point3F& camera, U32 count, F32 width, const SplinePatch& spline, F32 textureStart,
                 F32 textureScale, const ColorF* color, bool fadeStart)
   {
      AssertFatal(count >= 2, "drawSplineBeam: a beam needs two points at least");
      Point3F start, end;
      spline.calc(0.0f, start);
      spline.calc(1.0f, end);
      const F32 length = (end - start).len() * textureScale;
      const F32 step = 1.0f / F32(count);

      glBegin(GL_TRIANGLE_STRIP);
      for (U32 i = 0; i < count; i++)
      {
         const F32 t = F32(i) / F32(count - 1);
         Point3F point, other;
         spline.calc(t, point);
         Point3F direction;
         if (i + 1 < count)
         {
            spline.calc(t + step, other);
            direction = other - point;
         }
         else
         {
            spline.calc(F32(count - 1) * step, other);
            direction = point - other;
         }
         if (direction.isZero())
            continue;
         direction.normalize();
         Point3F side = mCross(point - camera, direction);
         // Seen straight along the spline the beam has no side to show (normalised, its vertices would be NaN).
         if (side.isZero())
            continue;
         side.normalize(width * 0.5f);

         if (color)
            glColor4f(color->red, color->green, color->blue, i == 0 && fadeStart ? 0.0f : color->alpha);
         const F32 u = t * length + textureStart;
         glTexCoord2f(u, 0.0f);
         glVertex3f(point.x + side.x, point.y + side.y, point.z + side.z);
         glTexCoord2f(u, 1.0f);
         glVertex3f(point.x - side.x, point.y - side.y, point.z - side.z);
      }
      glEnd();
   }
}

void drawSplineBeam(const Point3F& camera, U32 count, F32 width, const SplinePatch& spline, F32 textureStart,
                    F32 textureScale)
{
   drawBeam(camera, count, width, spline, textureStart, textureScale, nullptr, false);
}

void drawSplineBeamInfo(const SplineBeamInfo& info)
{
   if (!info.camera || !info.spline)
      return;
   drawBeam(*info.camera, info.pointCount, info.width, *info.spline, info.textureStart, info.textureScale, &info.color,
            info.fadeStart);
}
