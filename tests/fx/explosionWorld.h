// What the explosion, debris and splash tests share: the gameplay test world with its loopback
// client, the effects installed, the demo's effect shapes in the scratch folder, and a flat client
// ground that debris bounces off.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memStream.h"
#include "demoShapes.h"
#include "fx/cameraFXMgr.h"
#include "fx/debris.h"
#include "fx/explosion.h"
#include "fx/fxInstall.h"
#include "fx/particleEmitter.h"
#include "fx/splash.h"
#include "gameplayTestWorld.h"
#include "testGround.h"

namespace explosionWorld
{
   using namespace gameplayTestWorld;

   // Datablocks come first, from dataBlock() or puffEmitter(); explosionAt() and debrisAt() then
   // put them to use. clientEffects() reads the connection that SetUp made, so it needs the client
   // still connected.
   class ExplosionWorld : public GameplayWorld
   {
   protected:
      void SetUp() override
      {
         GameplayWorld::SetUp();
         installEffects();
         // Both generators are shared between tests, so without a fixed seed a test's scatter
         // would depend on what had drawn from them before.
         ParticleEngine::random.setSeed(1);
         Explosion::random.setSeed(0xdeadbeef);
         gCamFXMgr.clear();
         // The shape files are written before connect(), so they are already in the scratch folder
         // when the client comes up.
         for (const char* name : { "fireball", "rock", "crateDebris", "casing" })
            writeShape(name);
         connect();
         // t grows by 16 a step, so the wait gives up after 32 steps (0 to 496) instead of hanging
         // when no control object arrives.
         for (U32 t = 0; t < 500 && !(client && client->getControlObject()); t += 16)
            step();
         ASSERT_NE(client->getControlObject(), nullptr);
      }
      void TearDown() override
      {
         removeEffects();
         GameplayWorld::TearDown();
         // The world removes the scene graph's hooks, which the effects tests' environment keeps.
         installSceneGraph();
      }

      void writeShape(const char* name)
      {
         std::unique_ptr<TSShape> shape(DemoShapes::make(name));
         ASSERT_NE(shape, nullptr);
         std::vector<char> buffer(1 << 20);
         MemStream out(U32(buffer.size()), buffer.data());
         ASSERT_TRUE(shape->write(out));
         // The length is the stream's position, so the unused rest of the 1 MiB buffer stays out
         // of the file, and zero bytes within the shape do not cut the string short.
         ScratchDirectory::writeFile((std::string("shapes/") + name + ".dts").c_str(),
                                     std::string(buffer.data(), out.getPosition()));
      }

      /// A datablock edited by `edit`, registered and preloaded as a client does.
      template <class T, class Edit> T* dataBlock(Edit edit, const char* name = nullptr)
      {
         T* data = new T;
         // The edit runs before registration and preload, so both see the finished values. A
         // failed EXPECT does not end the function: the pointer is returned all the same.
         edit(*data);
         EXPECT_TRUE(data->assignDataBlockId());
         EXPECT_TRUE(name ? data->registerObjectWithName(name) : data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
         char error[256] = "";
         EXPECT_TRUE(data->preload(false, error)) << error;
         return data;
      }

      ParticleEmitterData* puffEmitter(S32 periodMs = 10)
      {
         // The particle is registered before the emitter is made, because the emitter names it by
         // its id string, which exists only once the id is assigned.
         ParticleData* particle = new ParticleData;
         particle->lifetimeMS = 5000;
         EXPECT_TRUE(particle->assignDataBlockId() && particle->registerObject());
         Sim::getDataBlockGroup()->addObject(particle);
         return dataBlock<ParticleEmitterData>(
            [&](ParticleEmitterData& e)
            {
               e.ejectionPeriodMS = periodMs;
               e.particleString = gStringTable->insert(particle->getIdString());
            });
      }

      Explosion* explosionAt(ExplosionData* data, const Point3F& at, F32 fade = 1.0f)
      {
         Explosion* explosion = new Explosion;
         explosion->setDataBlock(data);
         explosion->setTransform(placed(at));
         explosion->setInitialState(at, Point3F(0, 0, 1), fade);
         // A failed registration frees the object with a plain delete and returns null, so the
         // caller has to check the result.
         if (!explosion->registerObject())
         {
            delete explosion;
            return nullptr;
         }
         return explosion;
      }

      Debris* debrisAt(DebrisData* data, const Point3F& at, const Point3F& velocity)
      {
         Debris* debris = new Debris;
         debris->setDataBlock(data);
         debris->setTransform(placed(at));
         debris->init(at, velocity);
         if (!debris->registerObject())
         {
            delete debris;
            return nullptr;
         }
         return debris;
      }

      /// Objects of class T the client connection holds (client effects join its group).
      template <class T> std::vector<T*> clientEffects() const
      {
         std::vector<T*> found;
         GameConnection* connection = client;
         // The cast also accepts classes derived from T.
         for (SimObject* object : *connection)
            if (T* t = dynamic_cast<T*>(object))
               found.push_back(t);
         return found;
      }

      TestGround* ground(F32 height = 0.0f)
      {
         TestGround* plane = new TestGround(height);
         EXPECT_TRUE(plane->registerObject());
         made.push_back(plane);
         return plane;
      }

      bool printed(const std::string& part) const { return output.all().find(part) != std::string::npos; }
      size_t countPrinted(const std::string& part) const
      {
         // One copy of the output is searched throughout. Each search resumes one character after
         // the last match began, so overlapping matches count too.
         const std::string all = output.all();
         size_t count = 0;
         for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + 1))
            count++;
         return count;
      }
   };
}
