// LightInfo: the record describing one light, as the scene code reads it.
#pragma once

#include "math/color.h"
#include "math/point.h"

struct LightInfo
{
   enum Type
   {
      Point = 0,
      Spot = 1,
      Vector = 2, ///< directional: only these cast shadow volumes
      Ambient = 3,
   };

   Type type = Point;
   Point3F pos = Point3F(0.0f);
   VectorF direction = VectorF(0.0f, 0.0f, -1.0f);
   ColorF color = ColorF(0.0f, 0.0f, 0.0f);
   ColorF ambient = ColorF(0.0f, 0.0f, 0.0f);
   F32 radius = 1.0f;
   bool castsShadows = false;
};
