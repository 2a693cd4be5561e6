// A light object coloured by an emitter node: once the effects' hooks are installed its light takes
// the average colour of the node's live particles; without them, or for an object that is no node,
// it keeps its own colour.
#include <gtest/gtest.h>

#include "fx/lightEmitterHooks.h"
#include "fx/particleEmitterNode.h"
#include "fxTestWorld.h"
#include "game/vgLightObject.h"
#include "lighting/lightManager.h"

namespace lightEmitterHooksTest
{
   using namespace fxTestWorld;

   /// A light whose emitter the test sets as a resolved ghost index would.
   class ColouredLight : public vgLightObject
   {
      typedef vgLightObject Parent;

   public:
      DECLARE_CONOBJECT(ColouredLight);
      void colourBy(SimObject* node)
      {
         mEmitter = node;
         mEmitterGhostIndex = 0;
      }
   };
   IMPLEMENT_CONOBJECT(ColouredLight);

   class LightEmitterHooksTest : public FxWorld
   {
   protected:
      void TearDown() override
      {
         removeLightEmitterHooks();
         delete manager;
         FxWorld::TearDown();
      }

      /// A client node emitting particles whose colour is `colour` at every key, run for a second.
      ParticleEmitterNode* addNode(const ColorF& colour)
      {
         ParticleData* particle = addParticleData(nullptr, 100000);
         for (ColorF& key : particle->colors)
            key = colour;
         ParticleEmitterData* emitterData =
            addEmitterData(particle->getIdString(), [](ParticleEmitterData& d) { d.ejectionPeriodMS = 100; });
         ParticleEmitterNode* node = new ParticleEmitterNode;
         node->setNetFlags(node->getNetFlags() | NetObject::IsGhost);
         node->setDataBlock(addDataBlock(new ParticleEmitterNodeData));
         node->setDataField(gStringTable->insert("emitter"), nullptr, emitterData->getIdString());
         EXPECT_TRUE(node->registerObject());
         for (U32 frame = 0; frame < 10; frame++)
         {
            node->advanceTime(0.1f);
            node->getEmitter()->advanceTime(0.1f);
         }
         EXPECT_GT(node->getEmitter()->getParticleCount(), 0u);
         return node;
      }

      /// The colour the light registers with.
      ColorF registeredColour(SimObject* colourBy)
      {
         vgLightObjectData* data = addDataBlock(new vgLightObjectData);
         data->colour = ColorF(1, 1, 1, 1);
         ColouredLight* light = new ColouredLight;
         light->setDataBlock(data);
         EXPECT_TRUE(light->registerObject());
         light->colourBy(colourBy);
         manager->registerLights(false);
         light->registerLights(manager, false);
         const Vector<LightInfo*>& lights = manager->getRegisteredLights();
         const ColorF colour = lights.empty() ? ColorF(-1, -1, -1, -1) : lights[0]->color;
         light->deleteObject();
         return colour;
      }

      LightManager* manager = new LightManager;
   };

   TEST_F(LightEmitterHooksTest, TheLightTakesTheAverageColourOfTheNodesParticles)
   {
      ParticleEmitterNode* node = addNode(ColorF(0.2f, 0.4f, 0.6f, 1.0f));
      EXPECT_EQ(registeredColour(node), ColorF(1, 1, 1, 1)) << "without the hooks the light keeps its colour";
      installLightEmitterHooks();
      const ColorF colour = registeredColour(node);
      EXPECT_NEAR(colour.red, 0.2f, 1e-4f);
      EXPECT_NEAR(colour.green, 0.4f, 1e-4f);
      EXPECT_NEAR(colour.blue, 0.6f, 1e-4f);
      node->deleteObject();
   }

   TEST_F(LightEmitterHooksTest, AnObjectThatIsNoNodeGivesNoColour)
   {
      installLightEmitterHooks();
      SimObject* plain = new SimObject;
      ASSERT_TRUE(plain->registerObject());
      EXPECT_EQ(registeredColour(plain), ColorF(1, 1, 1, 1));
      plain->deleteObject();
   }
}
