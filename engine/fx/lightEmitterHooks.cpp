/*
 * Lets light objects ask about particle emitter nodes through a table of two function pointers:
 * whether an object is such a node, and the mean colour of its particles. Installing hands the
 * table to the light class; removing replaces it with null.
 */
#include "fx/lightEmitterHooks.h"

#include "fx/particleEmitterNode.h"
#include "game/vgLightObject.h"

namespace
{
   bool isEmitterNode(SimObject* object)
   {
      return dynamic_cast<ParticleEmitterNode*>(object) != nullptr;
   }

   bool getAverageParticleColour(SimObject* object, ColorF* colour)
   {
      ParticleEmitterNode* node = dynamic_cast<ParticleEmitterNode*>(object);
      ParticleEmitter* emitter = node ? node->getEmitter() : nullptr;
      if (!emitter)
         return false;
      // Stays black when the emitter has no particles, and the call still succeeds.
      ColorF sum(0.0f, 0.0f, 0.0f, 1.0f);
      U32 count = 0;
      for (const Particle* particle = emitter->getParticles(); particle; particle = particle->next)
      {
         sum += particle->color;
         count++;
      }
      *colour = count ? sum * (1.0f / F32(count)) : sum;
      return true;
   }

   const LightEmitterHooks gHooks = { isEmitterNode, getAverageParticleColour };
}

void installLightEmitterHooks()
{
   vgLightObject::setEmitterHooks(&gHooks);
}

void removeLightEmitterHooks()
{
   vgLightObject::setEmitterHooks(nullptr);
}
