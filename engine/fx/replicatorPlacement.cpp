// Placement of replicated copies by dropped rays, and the placement rings.
#include "fx/replicatorPlacement.h"

#include <algorithm>
#include <cmath>

#include "core/bitStream.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "sim/sceneObject.h"

// Finds ground for one replicated copy by dropping vertical rays at random points of a ring, and
// draws the rings that show where copies may go. The caller owns the random generator and passes
// it in, so a given seed leads to the same points as long as the world and the order of draws stay
// the same. The settings live in an Area: it is sent in separate pieces whose readers mirror their
// writers, and is condensed into the Rules that the ray drop and the ring drawing take.
bool ReplicatorPlacement::drop(Container& container, MRandomLCG& random, const MatrixF& at, const Rules& rules,
                               RayInfo& hit)
{
   // Water is left out of this mask because it is added to the first ray only: a copy that may not
   // float needs a second ray that passes through the surface.
   const U32 groundMask = StaticObjectType | TerrainObjectType | InteriorObjectType;
   // Taken apart in floats: 90 less a slope far below 0 passes the S32 range.
   const F32 minNormalZ = std::sin(F32(90.0 - F64(rules.allowedSlope)) * 0.017453292f);
   // Each attempt takes three draws before any test, so a rejected point moves the generator on by
   // the same amount as an accepted one. With retries at 0 or below, nothing is drawn and the
   // result is false.
   for (S32 attempt = 0; attempt < rules.retries; attempt++)
   {
      // The two radii are drawn apart, so the point need not lie on an ellipse of the ring's own
      // proportions. Inner 10 and outer 30 with a draw of 0.25 give 15.
      const F32 rx = F32(rules.innerRadiusX) + random.randF() * (F32(rules.outerRadiusX) - F32(rules.innerRadiusX));
      const F32 ry = F32(rules.innerRadiusY) + random.randF() * (F32(rules.outerRadiusY) - F32(rules.innerRadiusY));
      const F32 angle = random.randF() * 6.2831855f;
      Point3F point(std::cos(angle) * rx, std::sin(angle) * ry, 0.0f);
      at.mulP(point);
      // Only x and y of the transformed point count; its height is replaced by the ends of the
      // ray.
      const Point3F top(point.x, point.y, 2000.0f), bottom(point.x, point.y, -2000.0f);
      if (!container.castRay(top, bottom, groundMask | WaterObjectType, &hit))
         continue;
      const U32 type = hit.object ? hit.object->getTypeMask() : 0;
      if (((type & TerrainObjectType) && !rules.allowOnTerrain) ||
          ((type & InteriorObjectType) && !rules.allowOnInteriors) ||
          ((type & StaticTSObjectType) && !rules.allowOnStatics) || ((type & WaterObjectType) && !rules.allowOnWater))
         continue;
      // Without the surface, copies over water stand on the ground beneath it.
      if ((type & WaterObjectType) && !rules.allowWaterSurface && !container.castRay(top, bottom, groundMask, &hit))
         continue;
      // The limit is the cosine of the allowed slope: 30 degrees needs a normal z of at least
      // 0.866, and 90 degrees accepts whatever does not face downwards. After a second ray this
      // tests the ground and not the water.
      if (hit.normal.z < minNormalZ)
         continue;
      return true;
   }
   return false;
}

bool ReplicatorPlacement::groundUnder(Container& container, const Point3F& at, const Area& area, RayInfo& hit)
{
   // Terrain is in the mask whatever the area says, and neither slope nor radii are tested: the
   // copy already has its place and only its height is looked up.
   U32 mask = TerrainObjectType;
   if (area.allowOnInteriors)
      mask |= InteriorObjectType;
   if (area.allowOnStatics)
      mask |= StaticObjectType;
   if (area.allowOnWater && area.allowWaterSurface)
      mask |= WaterObjectType;
   return container.castRay(Point3F(at.x, at.y, 2000.0f), Point3F(at.x, at.y, -2000.0f), mask, &hit);
}

void ReplicatorPlacement::renderRings(const MatrixF& at, const Rules& rules, S32 height, const ColorF& colour,
                                      U32 phase)
{
   glPushMatrix();
   dgl::multMatrix(at);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   const F32 half = F32(height) * 0.5f;
   auto ring = [&](U32 radiusX, U32 radiusY)
   {
      // A ring with both radii 0 would collapse into a line at the centre, so it is skipped; that
      // is the default inner ring.
      if (!radiusX && !radiusY)
         return;
      glBegin(GL_TRIANGLE_STRIP);
      // Opacity grows from 0 at the phase to 359/360 one degree short of a full turn; with phase
      // 90, step 180 has 0.25. The colour's own alpha plays no part.
      for (U32 i = phase; i < phase + 360; i++)
      {
         const F32 angle = -F32(i) * 0.017453292f;
         const F32 x = std::cos(angle) * F32(radiusX), y = std::sin(angle) * F32(radiusY);
         glColor4f(colour.red, colour.green, colour.blue, F32(i - phase) / 360.0f);
         glVertex3f(x, y, -half);
         glVertex3f(x, y, half);
      }
      glEnd();
   };
   ring(rules.innerRadiusX, rules.innerRadiusY);
   ring(rules.outerRadiusX, rules.outerRadiusY);
   glDisable(GL_BLEND);
   glPopMatrix();
}

//--- the shared settings --------------------------------------------------------------------------------

ReplicatorPlacement::Rules ReplicatorPlacement::Area::rules(S32 retries) const
{
   Rules rules;
   rules.innerRadiusX = innerRadiusX;
   rules.innerRadiusY = innerRadiusY;
   rules.outerRadiusX = outerRadiusX;
   rules.outerRadiusY = outerRadiusY;
   // Retries come from the caller because an Area does not hold them.
   rules.retries = retries;
   rules.allowOnTerrain = allowOnTerrain;
   rules.allowOnInteriors = allowOnInteriors;
   rules.allowOnStatics = allowOnStatics;
   rules.allowOnWater = allowOnWater;
   rules.allowWaterSurface = allowWaterSurface;
   rules.allowedSlope = allowedTerrainSlope;
   return rules;
}

void ReplicatorPlacement::Area::writeRadii(BitStream* stream) const
{
   // These go out as raw values in this order; readRadii must list the same four in the same
   // order, or the rest of the stream shifts.
   for (U32 radius : { innerRadiusX, innerRadiusY, outerRadiusX, outerRadiusY })
      stream->write(radius);
}

void ReplicatorPlacement::Area::readRadii(BitStream* stream)
{
   for (U32* radius : { &innerRadiusX, &innerRadiusY, &outerRadiusX, &outerRadiusY })
      stream->read(radius);
}

void ReplicatorPlacement::Area::writeSurfaces(BitStream* stream) const
{
   for (bool flag : { allowOnTerrain, allowOnInteriors, allowOnStatics, allowOnWater, allowWaterSurface })
      stream->writeFlag(flag);
}

void ReplicatorPlacement::Area::readSurfaces(BitStream* stream)
{
   for (bool* flag : { &allowOnTerrain, &allowOnInteriors, &allowOnStatics, &allowOnWater, &allowWaterSurface })
      *flag = stream->readFlag();
}

void ReplicatorPlacement::Area::writeRing(BitStream* stream) const
{
   stream->writeFlag(showPlacementArea);
   stream->write(placementAreaHeight);
   stream->write(placementColour);
}

void ReplicatorPlacement::Area::readRing(BitStream* stream)
{
   showPlacementArea = stream->readFlag();
   stream->read(&placementAreaHeight);
   stream->read(&placementColour);
}
