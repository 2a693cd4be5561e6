// Client copies of the objects a relight test lights, made without a server, and a lamp that
// lights only the relight.
#pragma once

#include "interior/interiorInstance.h"
#include "sceneGraph/lightManagerHooks.h"
#include "terrain/sun.h"
#include "terrain/terrainBlock.h"

namespace RelightTestObjects
{
   class GhostInterior : public InteriorInstance
   {
   public:
      void makeGhost(U32 fileCrc)
      {
         mNetFlags |= IsGhost;
         crc = fileCrc;
      }
   };

   class GhostTerrain : public TerrainBlock
   {
   public:
      void makeGhost() { mNetFlags |= IsGhost; }
   };

   class GhostSun : public Sun
   {
   public:
      void makeGhost() { mNetFlags |= IsGhost; }
   };

   /// A test object with one static point light, registered only while the scene is lit.
   class Lamp : public SimObject
   {
   public:
      LightInfo light;
      void registerLights(LightManager* manager, bool lightingScene) override
      {
         if (lightingScene && getLightManagerHooks().addLight)
            getLightManagerHooks().addLight(manager, &light);
      }
   };
}
