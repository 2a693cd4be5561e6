// Sun: the mission's directional light, set by two angles and two colours, ghosted to every
// client and handed to the light manager when lights are gathered.
#pragma once

#include "sceneGraph/lightInfo.h"
#include "sim/netObject.h"

class Sun : public NetObject
{
   typedef NetObject Parent;

public:
   enum UpdateMasks
   {
      UpdateMask = 0x1,
   };

   Sun();

   DECLARE_CONOBJECT(Sun);
   static void declareFields();

   bool onAdd() override;
   void afterInspectorApply() override;
   void registerLights(LightManager* manager, bool lightingScene) override;
   U32 packUpdate(NetConnection* conn, U32 mask, BitStream* stream) override;
   void unpackUpdate(NetConnection* conn, BitStream* stream) override;

   /// Normalises the direction and clamps the colour and ambient to 0..1.
   void conformLight();

   const LightInfo& getLight() const { return light; }
   const LightInfo& getRegisteredLight() const { return registeredLight; }
   void setAngles(F32 newAzimuth, F32 newElevation)
   {
      azimuth = newAzimuth;
      elevation = newElevation;
   }
   void setColours(const ColorF& colour, const ColorF& ambientColour)
   {
      light.color = colour;
      light.ambient = ambientColour;
   }
   /// The azimuth as sent: clamped to 0..359.
   static F32 clampAzimuth(F32 degrees);

protected:
   LightInfo light;
   LightInfo registeredLight;
   F32 azimuth = 0.0f;
   F32 elevation = 35.0f;
};
