// The seam to the lighting subsystem, which lies above the world objects: the frame's light
// registry as lights and terrain see it. Without an installed lighting subsystem nothing is lit.
#pragma once

#include "math/color.h"

class LightManager;
class SceneObject;
struct LightInfo;

struct LightManagerHooks
{
   /// Adds a light for the frame (or the scene lighting) being gathered.
   void (*addLight)(LightManager* manager, LightInfo* light) = nullptr;
   /// Makes the light a special light of the manager; slot 0 is the sun.
   void (*setSpecialLight)(LightManager* manager, U32 slot, LightInfo* light) = nullptr;
   /// Multiplies a light's colour and ambient by the mission lighting filter of a zone.
   void (*filterLightColor)(ColorF& colour, ColorF& ambient, U32 zone) = nullptr;
   /// The lights registered with the client scene graph's manager this frame: up to `max` into
   /// `out`; the count.
   U32 (*getRegisteredLights)(LightInfo** out, U32 max) = nullptr;
   /// The special light of a slot (0: the sun), or null.
   const LightInfo* (*getSpecialLight)(U32 slot) = nullptr;
   /// Whether terrain may blend dynamic lighting into its textures (three texture units and
   /// combine, and the lighting's preference on).
   bool (*allowBlendedTerrainDynamicLighting)() = nullptr;
   /// Chooses, by range, at most `maxLights` lights of the client's manager for the object and the
   /// box centre +- radius; the count.
   S32 (*setupLightsInRadius)(SceneObject* object, const Point3F& centre, F32 radius, S32 maxLights) = nullptr;
   /// Switches the GL lights of the client's manager off again.
   void (*resetGLLights)() = nullptr;
};

void setLightManagerHooks(const LightManagerHooks* hooks);
/// The installed hooks; every member null when none are.
const LightManagerHooks& getLightManagerHooks();
