// The sun and the eight lamps the lit-shape benchmarks draw under. The object's class is defined
// here, so one program includes this header from one source only (each bench is one source).
#pragma once

#include "console/objects/simBase.h"
#include "console/objects/simSet.h"
#include "lighting/lightManager.h"

namespace Bench
{
   /// The sun and the lamps, registered each frame.
   class BenchLights : public SimObject
   {
      typedef SimObject Parent;

   public:
      static constexpr U32 LampCount = 8;

      DECLARE_CONOBJECT(BenchLights);
      void registerLights(LightManager* manager, bool) override
      {
         manager->setSpecialLight(0, &sun);
         for (LightInfo& lamp : lamps)
            manager->addLight(&lamp);
      }
      LightInfo sun;
      LightInfo lamps[LampCount];
   };
   IMPLEMENT_CONOBJECT(BenchLights);

   /// A low sun and a 4 x 2 grid of warm point lamps over the crates, in the light set.
   inline bool addBenchLights()
   {
      BenchLights* lights = new BenchLights;
      if (!lights->registerObject())
         return false;
      Sim::getLightSet()->addObject(lights);
      lights->sun.direction.set(-0.3f, 0.5f, -0.8f);
      lights->sun.direction.normalize();
      lights->sun.color = ColorF(0.8f, 0.8f, 0.7f);
      lights->sun.ambient = ColorF(0.3f, 0.3f, 0.3f);
      for (U32 i = 0; i < BenchLights::LampCount; i++)
      {
         LightInfo& lamp = lights->lamps[i];
         lamp.type = LightInfo::Point;
         lamp.pos.set(F32(i % 4) * 15.0f - 22.0f, F32(i / 4) * 15.0f + 6.0f, 2.0f);
         lamp.radius = 8.0f;
         lamp.color = ColorF(1.0f, 0.6f, 0.3f);
      }
      return true;
   }
}
