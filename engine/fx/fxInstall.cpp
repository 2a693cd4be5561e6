// The effects' part of start-up: the particle pool, the emitters that projectiles and mounted
// images make and feed, and the sky's wind.
#include "fx/fxInstall.h"

#include "fx/cameraFXMgr.h"
#include "fx/explosionHooks.h"
#include "fx/lightEmitterHooks.h"
#include "fx/particleEmitter.h"
#include "game/shapeBase.h"
#include "sky/sky.h"

namespace
{
   // Connects the effects code to the game framework and the sky through tables of function
   // pointers, so that those two call emitters and wind without naming their classes. The local
   // functions each take a general object, cast it to the particle type and forward the call.
   // installEffects makes the particle pool first and then fills the hooks; removeEffects empties
   // the hooks first and destroys the pool last, so no hook leads to a pool that is gone.
   ShapeBaseHooks gShapeHooks;

   SimObject* makeParticleEmitter(GameBaseData* data)
   {
      // Data of another kind, or null, gives no emitter instead of an error.
      ParticleEmitterData* emitterData = dynamic_cast<ParticleEmitterData*>(data);
      if (!emitterData)
         return nullptr;
      ParticleEmitter* emitter = new ParticleEmitter;
      emitter->onNewDataBlock(emitterData);
      if (!emitter->registerObject())
      {
         // An emitter that failed to register belongs to nobody else, so it is freed here.
         delete emitter;
         return nullptr;
      }
      return emitter;
   }

   ParticleEmitter* asEmitter(SimObject* object)
   {
      // A null object also casts to null, so the hooks below quietly do nothing for it.
      return dynamic_cast<ParticleEmitter*>(object);
   }

   void emitParticles(SimObject* object, const Point3F& from, const Point3F& to, const Point3F& axis,
                      const Point3F& velocity, U32 ms)
   {
      if (ParticleEmitter* emitter = asEmitter(object))
         emitter->emitParticles(from, to, axis, velocity, ms);
   }

   void emitParticlesAtPoint(SimObject* object, const Point3F& point, bool useLastPosition, const Point3F& axis,
                             const Point3F& velocity, U32 ms)
   {
      if (ParticleEmitter* emitter = asEmitter(object))
         emitter->emitParticlesAtPoint(point, useLastPosition, axis, velocity, ms);
   }

   void deleteEmitterWhenEmpty(SimObject* object)
   {
      if (ParticleEmitter* emitter = asEmitter(object))
         emitter->deleteWhenEmpty();
   }

   bool isEmitterData(SimDataBlock* dataBlock)
   {
      return dynamic_cast<ParticleEmitterData*>(dataBlock) != nullptr;
   }

   void setGlobalWindVelocity(const Point3F& velocity)
   {
      ParticleEngine::windVelocity = velocity;
   }

   const SkyEffectsHooks gSkyHooks = { setGlobalWindVelocity };
}

void installEffects()
{
   ParticleEngine::init();
   // Starts from the hooks already set, so entries filled by others keep their values.
   gShapeHooks = ShapeBase::getHooks();
   gShapeHooks.makeParticleEmitter = makeParticleEmitter;
   gShapeHooks.emitParticles = emitParticles;
   gShapeHooks.emitParticlesAtPoint = emitParticlesAtPoint;
   gShapeHooks.deleteEmitterWhenEmpty = deleteEmitterWhenEmpty;
   gShapeHooks.isEmitterData = isEmitterData;
   fillExplosionHooks(gShapeHooks);
   ShapeBase::setHooks(&gShapeHooks);
   installUnderwaterOverlay();
   Sky::setEffectsHooks(&gSkyHooks);
   installLightEmitterHooks();
}

void removeEffects()
{
   removeLightEmitterHooks();
   removeUnderwaterOverlay();
   Sky::setEffectsHooks(nullptr);
   // Read afresh and cleared entry by entry: hooks that are not the effects' stay in force.
   ShapeBaseHooks hooks = ShapeBase::getHooks();
   hooks.makeParticleEmitter = nullptr;
   hooks.emitParticles = nullptr;
   hooks.emitParticlesAtPoint = nullptr;
   hooks.deleteEmitterWhenEmpty = nullptr;
   hooks.isEmitterData = nullptr;
   clearExplosionHooks(hooks);
   gShapeHooks = hooks;
   ShapeBase::setHooks(&gShapeHooks);
   gCamFXMgr.clear();
   ParticleEngine::destroy();
}
