// What the effects tests share: a client connected to a server (client effects need one), the
// client scene graph, the particle pool seeded as at start, and datablocks made in code.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "console/objects/simSet.h"
#include "fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "sceneGraph/sceneGraph.h"
#include "support/capturedOutput.h"

namespace fxTestWorld
{
   /// The client's end of a game connection, made one without a server.
   class ClientConnection : public GameConnection
   {
   public:
      void becomeConnectionToServer() { onConnectionEstablished(true); }
   };

   class FxWorld : public ::testing::Test
   {
   protected:
      CapturedOutput output;
      ClientConnection* connection = nullptr;

      void SetUp() override
      {
         Sim::init();
         createSceneGraphs();
         ParticleEngine::init();
         ParticleEngine::random.setSeed(1);
         ParticleEngine::windVelocity = Point3F(0, 0, 0);
         connection = new ClientConnection;
         ASSERT_TRUE(connection->registerObject());
         connection->becomeConnectionToServer();
      }
      void TearDown() override
      {
         if (connection)
            connection->deleteObject();
         Sim::shutdown();
         destroySceneGraphs();
         ParticleEngine::destroy();
      }

      /// Whether some printed line holds `part`.
      bool printed(const std::string& part) const { return output.all().find(part) != std::string::npos; }

      template <class T> T* addDataBlock(T* data, const char* name = nullptr)
      {
         EXPECT_TRUE(data->assignDataBlockId());
         EXPECT_TRUE(name ? data->registerObjectWithName(name) : data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
         return data;
      }

      /// A particle kind living `lifetime` ms, registered and valid.
      ParticleData* addParticleData(const char* name, S32 lifetime = 5000)
      {
         ParticleData* data = new ParticleData;
         data->lifetimeMS = lifetime;
         return addDataBlock(data, name);
      }

      /// An emitter datablock throwing `particles`, edited by `edit` before it registers.
      template <class Edit> ParticleEmitterData* addEmitterData(const char* particles, Edit edit)
      {
         ParticleEmitterData* data = new ParticleEmitterData;
         data->particleString = gStringTable->insert(particles);
         edit(*data);
         EXPECT_TRUE(data->assignDataBlockId());
         const bool added = data->registerObject();
         if (added)
            Sim::getDataBlockGroup()->addObject(data);
         else
            delete data;
         return added ? data : nullptr;
      }

      ParticleEmitter* addEmitter(ParticleEmitterData* data)
      {
         ParticleEmitter* emitter = new ParticleEmitter;
         emitter->onNewDataBlock(data);
         EXPECT_TRUE(emitter->registerObject());
         return emitter;
      }
   };
}
