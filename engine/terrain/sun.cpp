// The sun object.
//
// Ghost update (bit stream):
//   flag update          1 bit
//   set: direction x y z, colour r g b a, ambient r g b a (11 x F32, none NaN, the direction's
//        length above 0 and finite; taken as sent), flag castsShadows
#include "terrain/sun.h"

#include <algorithm>
#include <cmath>

#include "console/core/consoleTypes.h"
#include "console/objects/simBase.h"
#include "console/objects/simSet.h"
#include "core/bitStream.h"
#include "math/mathUtils.h"
#include "sceneGraph/lightManagerHooks.h"
#include "sim/netConnection.h"
#include "sim/sceneObject.h"

IMPLEMENT_CO_NETOBJECT_V1(Sun);

Sun::Sun()
{
   mTypeMask = EnvironmentObjectType;
   mNetFlags |= Ghostable | ScopeAlways;
   light.type = LightInfo::Vector;
   light.direction.set(0.0f, 0.7071f, -0.7071f);
   light.color.set(0.7f, 0.7f, 0.7f, 1.0f);
   light.ambient.set(0.3f, 0.3f, 0.3f, 1.0f);
   light.castsShadows = true;
   light.zone = 0;
   registeredLight = light;
}

void Sun::declareFields()
{
   Parent::declareFields();
   addGroup("Misc");
   addField("azimuth", TypeF32, Offset(azimuth, Sun));
   addField("elevation", TypeF32, Offset(elevation, Sun));
   addField("color", TypeColorF, Offset(light.color, Sun));
   addField("ambient", TypeColorF, Offset(light.ambient, Sun));
   addField("castsShadows", TypeBool, Offset(light.castsShadows, Sun));
   endGroup("Misc");
}

bool Sun::onAdd()
{
   if (!Parent::onAdd())
      return false;
   if (isGhost())
      Sim::getLightSet()->addObject(this);
   else
      conformLight();
   return true;
}

void Sun::afterInspectorApply()
{
   conformLight();
   markDirty(UpdateMask);
}

void Sun::conformLight()
{
   light.direction.normalize();
   for (ColorF* colour : { &light.color, &light.ambient })
   {
      colour->red = std::clamp(colour->red, 0.0f, 1.0f);
      colour->green = std::clamp(colour->green, 0.0f, 1.0f);
      colour->blue = std::clamp(colour->blue, 0.0f, 1.0f);
      colour->alpha = std::clamp(colour->alpha, 0.0f, 1.0f);
   }
}

void Sun::registerLights(LightManager* manager, bool lightingScene)
{
   registeredLight = light;
   const LightManagerHooks& hooks = getLightManagerHooks();
   if (hooks.filterLightColor)
      hooks.filterLightColor(registeredLight.color, registeredLight.ambient, 0);
   if (lightingScene)
   {
      registeredLight.castsShadows = true;
      if (hooks.addLight)
         hooks.addLight(manager, &registeredLight);
   }
   else if (hooks.setSpecialLight)
      hooks.setSpecialLight(manager, 0, &registeredLight);
}

F32 Sun::clampAzimuth(F32 degrees)
{
   // Written so that a NaN is not above 0 and becomes 0.
   if (!(degrees > 0.0f))
      return 0.0f;
   return std::min(degrees, 359.0f);
}

U32 Sun::packUpdate(NetConnection* conn, U32 mask, BitStream* stream)
{
   if (stream->writeFlag(mask & UpdateMask))
   {
      // An elevation that is no number sends a direction that is none: each client keeps its last.
      azimuth = clampAzimuth(azimuth);
      elevation = std::clamp(elevation, -360.0f, 360.0f);
      Point3F direction;
      MathUtils::vectorFromAngles(direction, azimuth * F32(M_PI) / 180.0f, elevation * F32(M_PI) / 180.0f);
      light.direction = -direction;
      for (F32 v : { light.direction.x, light.direction.y, light.direction.z })
         stream->write(v);
      for (const ColorF* colour : { &light.color, &light.ambient })
      {
         stream->write(colour->red);
         stream->write(colour->green);
         stream->write(colour->blue);
         stream->write(colour->alpha);
      }
      stream->writeFlag(light.castsShadows);
   }
   return 0;
}

void Sun::unpackUpdate(NetConnection* conn, BitStream* stream)
{
   if (!stream->readFlag())
      return;
   F32 values[11];
   for (F32& value : values)
      stream->read(&value);
   const bool shadows = stream->readFlag();
   if (!stream->isValid())
      return;
   // A direction that is no number, of length 0 or beyond floats would make every lit surface and
   // shadow direction none: the last one is kept.
   const Point3F direction(values[0], values[1], values[2]);
   if (std::isfinite(direction.lenSquared()) && direction.lenSquared() > 0.0f)
      light.direction = direction;
   light.color.set(values[3], values[4], values[5], values[6]);
   light.ambient.set(values[7], values[8], values[9], values[10]);
   light.castsShadows = shadows;
}
