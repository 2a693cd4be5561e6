// What the foliage and shape replicators share: dropping a seeded point of their placement ring
// onto the ground, and drawing that ring for the editor.
#pragma once

#include "math/color.h"
#include "math/mRandomGenerator.h"
#include "math/matrixF.h"
#include "sim/container.h"

namespace ReplicatorPlacement
{
   /// Where a replicator may put its copies.
   struct Rules
   {
      U32 innerRadiusX = 0, innerRadiusY = 0, outerRadiusX = 0, outerRadiusY = 0;
      S32 retries = 0;
      bool allowOnTerrain = true, allowOnInteriors = true, allowOnStatics = true;
      bool allowOnWater = false, allowWaterSurface = false;
      S32 allowedSlope = 90; ///< degrees
   };

   /// Up to `retries` points of the ring around `at`, three draws each, dropped from 2000 to -2000
   /// through `container`; the first hit that the surface kinds and the slope accept.
   bool drop(Container& container, MRandomLCG& random, const MatrixF& at, const Rules& rules, RayInfo& hit);

   /// The inner and the outer ring as translucent bands of `height` around `at`, fading in from
   /// `phase` degrees (the caller turns it).
   void renderRings(const MatrixF& at, const Rules& rules, S32 height, const ColorF& colour, U32 phase);
}
