// LightInfo: the record describing one light, owned by the object that casts it and read by the
// light manager, the lighting models and every lit renderer.
#pragma once

#include "core/stringTable.h"
#include "math/color.h"
#include "math/matrixF.h"
#include "math/planeF.h"
#include "math/point.h"

struct LightInfo
{
   enum Type
   {
      Point = 0,
      Spot = 1,
      Vector = 2, ///< directional (the sun): only these cast shadow volumes
      Ambient = 3,
      StaticPoint = 4, ///< baked into light maps
      StaticSpot = 5,
   };

   Type type = Vector;
   Point3F pos = Point3F(0.0f, 0.0f, 0.0f);
   /// A vector light's direction of travel; a spot's axis from the lit area back to the light.
   VectorF direction = VectorF(0.0f, 0.0f, 1.0f);
   ColorF color = ColorF(0.0f, 0.0f, 0.0f, 1.0f);
   ColorF ambient = ColorF(0.0f, 0.0f, 0.0f, 1.0f);
   F32 radius = 1.0f;
   S32 score = 0;             ///< of the last selection; above 0 means selected
   F32 spotAngle = 90.0f;     ///< full cone, degrees
   bool inLightGroup = false; ///< a static light of the lit object's light group
   bool castsShadows = true;
   bool diffuseRestrictZone = false;
   bool ambientRestrictZone = false;
   S32 zone = -1;
   S32 secondZone = -1;
   F32 localAmbientAmount = 0.0f; ///< share of the colour given as ambient
   bool smoothSpotLight = false;
   bool doubleSidedAmbient = false;
   bool particleLight = false;
   StringTableEntry lightingModelName = nullptr; ///< empty or unknown: the default model
   bool useNormals = true;
   MatrixF spotMatrix = MatrixF(true);
   PlaneF spotPlane = PlaneF(0.0f, 0.0f, 0.0f, 0.0f); ///< a receiver wholly behind it gets no light
   F32 occlusion = 1.0f;                              ///< share of shadow rays that reached the last scored object
   U32 changeCount = 0;                               ///< bumped by the owner when it re-zones the light
   bool cacheable = false;

   bool isStatic() const { return type == StaticPoint || type == StaticSpot; }
   bool isSunLike() const { return type == Vector || type == Ambient; }
   bool isSpot() const { return type == Spot || type == StaticSpot; }
   bool isInZone(S32 zoneId) const { return zoneId == zone || zoneId == secondZone; }
   bool canLightZone(S32 zoneId) const { return !diffuseRestrictZone || isInZone(zoneId); }
};
