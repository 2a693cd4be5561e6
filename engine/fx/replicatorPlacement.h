// What the foliage and shape replicators share: dropping a seeded point of their placement ring
// onto the ground, and drawing that ring for the editor.
#pragma once

#include "console/core/consoleObject.h"
#include "console/core/consoleTypes.h"
#include "math/color.h"
#include "math/mRandomGenerator.h"
#include "math/matrixF.h"
#include "sim/container.h"

class BitStream;

namespace ReplicatorPlacement
{
   /// What a server may ask of a client: more is refused as it arrives.
   constexpr S32 MaxRetries = 1000;

   /// Where a replicator may put its copies.
   struct Rules
   {
      U32 innerRadiusX = 0, innerRadiusY = 0, outerRadiusX = 0, outerRadiusY = 0;
      S32 retries = 0;
      bool allowOnTerrain = true, allowOnInteriors = true, allowOnStatics = true;
      bool allowOnWater = false, allowWaterSurface = false;
      S32 allowedSlope = 90; ///< degrees
   };

   /// The settings both replicators have: the ring, the seed, and the ground they accept.
   struct Area
   {
      bool showPlacementArea = true;
      S32 placementAreaHeight = 25;
      ColorF placementColour = ColorF(0.4f, 0.0f, 0.8f, 1.0f);
      S32 seed = 0;
      U32 innerRadiusX = 0, innerRadiusY = 0;
      U32 outerRadiusX = 100, outerRadiusY = 100;
      bool allowOnTerrain = true, allowOnInteriors = true, allowOnStatics = true;
      bool allowOnWater = false, allowWaterSurface = false;
      S32 allowedTerrainSlope = 90;

      Rules rules(S32 retries) const;
      bool anySurfaceAllowed() const { return allowOnTerrain || allowOnInteriors || allowOnStatics || allowOnWater; }

      // Wire pieces, each written and read as one run: the four radii (32 each); the five
      // surface flags; ShowPlacementArea flag, PlacementAreaHeight 32, PlacementColour 4 bytes.
      void writeRadii(BitStream* stream) const;
      void readRadii(BitStream* stream);
      void writeSurfaces(BitStream* stream) const;
      void readSurfaces(BitStream* stream);
      void writeRing(BitStream* stream) const;
      void readRing(BitStream* stream);
   };

   /// Script fields of an Area that is F's mSettings (or a base of it), in the order the
   /// inspector shows them.
   template <class F> void addRingFields()
   {
      ConsoleObject::addField("ShowPlacementArea", TypeBool, Offset(mSettings.showPlacementArea, F));
      ConsoleObject::addField("PlacementAreaHeight", TypeS32, Offset(mSettings.placementAreaHeight, F));
      ConsoleObject::addField("PlacementColour", TypeColorF, Offset(mSettings.placementColour, F));
   }

   template <class F> void addRadiusFields()
   {
      ConsoleObject::addField("InnerRadiusX", TypeS32, Offset(mSettings.innerRadiusX, F));
      ConsoleObject::addField("InnerRadiusY", TypeS32, Offset(mSettings.innerRadiusY, F));
      ConsoleObject::addField("OuterRadiusX", TypeS32, Offset(mSettings.outerRadiusX, F));
      ConsoleObject::addField("OuterRadiusY", TypeS32, Offset(mSettings.outerRadiusY, F));
   }

   template <class F> void addSurfaceFields()
   {
      ConsoleObject::addField("AllowOnTerrain", TypeBool, Offset(mSettings.allowOnTerrain, F));
      ConsoleObject::addField("AllowOnInteriors", TypeBool, Offset(mSettings.allowOnInteriors, F));
      ConsoleObject::addField("AllowOnStatics", TypeBool, Offset(mSettings.allowOnStatics, F));
      ConsoleObject::addField("AllowOnWater", TypeBool, Offset(mSettings.allowOnWater, F));
      ConsoleObject::addField("AllowWaterSurface", TypeBool, Offset(mSettings.allowWaterSurface, F));
   }

   /// Up to `retries` points of the ring around `at`, three draws each, dropped from 2000 to -2000
   /// through `container`; the first hit that the surface kinds and the slope accept.
   bool drop(Container& container, MRandomLCG& random, const MatrixF& at, const Rules& rules, RayInfo& hit);

   /// The ground straight under (x, y) that a copy placed there stood on, as `area` accepts it: what
   /// it was dropped on, or the ground under water it sank through. Lets copies follow an edited ground.
   bool groundUnder(Container& container, const Point3F& at, const Area& area, RayInfo& hit);

   /// The inner and the outer ring as translucent bands of `height` around `at`, fading in from
   /// `phase` degrees (the caller turns it).
   void renderRings(const MatrixF& at, const Rules& rules, S32 height, const ColorF& colour, U32 phase);
}
