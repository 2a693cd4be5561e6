// Explosions and debris on a client, one run side by side: 1,000 debris pieces bouncing over a flat
// ground a frame at a time against 1,000 bare client-container ray casts of the same segments, and
// the client's time advance at 60 frames a second with five explosions a second (100-particle bursts,
// 10 pieces each trailing smoke), reported per second of game time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "benchSupport.h"
#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "core/resManager.h"
#include "fx/debris.h"
#include "fx/explosion.h"
#include "fx/particleEmitter.h"
#include "fx/testGround.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "math/mRandomGenerator.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/container.h"
#include "sim/netStringTable.h"

namespace
{
   constexpr U32 PieceCount = 1000;
   constexpr F32 FrameSeconds = 1.0f / 60.0f;

   /// The client's end of a game connection, made one without a server: client effects need one.
   class BenchConnection : public GameConnection
   {
   public:
      void becomeConnectionToServer() { onConnectionEstablished(true); }
   };

   template <class T> T* dataBlock(T* data)
   {
      data->assignDataBlockId();
      Bench::require(data->registerObject(), "data registered");
      Sim::getDataBlockGroup()->addObject(data);
      char error[256] = "";
      Bench::require(data->preload(false, error), "a datablock loaded");
      return data;
   }

   DebrisData* gBouncer = nullptr;
   ExplosionData* gBlast = nullptr;

   bool start()
   {
      Bench::startEngine(Bench::Objects);
      ResourceManager::create();
      NetStringTable::create();
      installSceneGraph();
      createSceneGraphs();
      ParticleEngine::init();
      ParticleEngine::random.setSeed(1);
      BenchConnection* connection = new BenchConnection;
      if (!connection->registerObject())
         return false;
      connection->becomeConnectionToServer();
      auto* ground = new explosionWorld::TestGround;
      if (!ground->registerObject())
         return false;

      gBouncer = new DebrisData;
      gBouncer->elasticity = 0.8f;
      gBouncer->friction = 0.1f;
      gBouncer->numBounces = 10000;
      gBouncer->lifetime = 1000.0f;
      gBouncer->fade = false;
      dataBlock(gBouncer);

      ParticleData* puff = new ParticleData;
      puff->lifetimeMS = 1000;
      dataBlock(puff);
      ParticleEmitterData* smoke = new ParticleEmitterData;
      smoke->ejectionPeriodMS = 30;
      smoke->particleString = gStringTable->insert(puff->getIdString());
      dataBlock(smoke);
      DebrisData* chunk = new DebrisData;
      chunk->emitterList[0] = smoke;
      chunk->numBounces = 3;
      chunk->lifetime = 2.0f;
      dataBlock(chunk);
      gBlast = new ExplosionData;
      gBlast->particleEmitter = smoke;
      gBlast->particleDensity = 100;
      gBlast->debrisList[0] = chunk;
      gBlast->debrisNum = 10;
      gBlast->debrisVelocity = 8.0f;
      gBlast->lifetimeMS = 1500;
      dataBlock(gBlast);
      return true;
   }

   /// Pieces spread over the ground, thrown up and sideways so that they keep bouncing.
   std::vector<Debris*> throwPieces()
   {
      MRandomLCG random(7);
      std::vector<Debris*> pieces;
      for (U32 i = 0; i < PieceCount; i++)
      {
         Debris* piece = new Debris;
         piece->setDataBlock(gBouncer);
         const Point3F at(random.randF(-200.0f, 200.0f), random.randF(-200.0f, 200.0f), random.randF(1.0f, 8.0f));
         MatrixF placed(true);
         placed.setPosition(at);
         piece->setTransform(placed);
         piece->init(at, Point3F(random.randF(-3.0f, 3.0f), random.randF(-3.0f, 3.0f), random.randF(2.0f, 8.0f)));
         if (piece->registerObject())
            pieces.push_back(piece);
         else
            delete piece;
      }
      return pieces;
   }

   void BM_DebrisBouncingFrame(benchmark::State& state)
   {
      std::vector<Debris*> pieces = throwPieces();
      std::vector<Point3F> thrownFrom(pieces.size());
      for (size_t i = 0; i < pieces.size(); i++)
         thrownFrom[i] = pieces[i]->getRenderPosition();
      for (auto _ : state)
         for (Debris* piece : pieces)
            piece->advanceTime(FrameSeconds);
      state.counters["pieces"] = F64(pieces.size());
      // Every piece flew, and none fell through the ground.
      Bench::require(pieces.size() == PieceCount, "pieces not registered");
      for (size_t i = 0; i < pieces.size(); i++)
      {
         const Point3F at = pieces[i]->getRenderPosition();
         Bench::require(at != thrownFrom[i], "a piece did not move");
         Bench::require(at.z > -pieces[i]->getRadius(), "a piece fell through the ground");
      }
      for (Debris* piece : pieces)
         piece->deleteObject();
   }

   /// The segment a piece's bounce test casts in its next frame: from where it stands to a radius
   /// past its step under gravity.
   void nextRay(const Debris* piece, Point3F& start, Point3F& end)
   {
      Point3F velocity = piece->getVelocity();
      velocity.z -= 9.81f * piece->getDebrisData()->gravModifier * FrameSeconds;
      start = piece->getRenderPosition();
      const Point3F step = velocity * FrameSeconds;
      const F32 length = step.len();
      end = start + step;
      if (length > 0.0f)
         end += step * (piece->getRadius() / length);
   }

   /// The rays the pieces cast, frame by frame as they fly, bounce and come to rest: each timed
   /// frame casts the segments the pieces' own next frame casts, and the pieces then take that
   /// frame outside the timing.
   void BM_BareRayCastsOfTheSameSegments(benchmark::State& state)
   {
      std::vector<Debris*> pieces = throwPieces();
      std::vector<Point3F> starts(pieces.size()), ends(pieces.size());
      for (size_t i = 0; i < pieces.size(); i++)
         nextRay(pieces[i], starts[i], ends[i]);
      RayInfo info;
      U64 hits = 0, frames = 0;
      for (auto _ : state)
      {
         for (size_t i = 0; i < starts.size(); i++)
            hits += gClientContainer.castRay(starts[i], ends[i], TerrainObjectType | InteriorObjectType, &info);
         frames++;
         state.PauseTiming();
         for (size_t i = 0; i < pieces.size(); i++)
         {
            pieces[i]->advanceTime(FrameSeconds);
            nextRay(pieces[i], starts[i], ends[i]);
         }
         state.ResumeTiming();
      }
      state.counters["hits"] = F64(hits);
      // Every piece, thrown up at most 8 m/s from at most 8 m, is down within 2 s: its rays then hit.
      Bench::require(pieces.size() == PieceCount, "pieces not registered");
      Bench::require(frames < 120 || hits > 0, "no ray hit the ground");
      for (Debris* piece : pieces)
         piece->deleteObject();
   }

   /// One second of game time at 60 frames: an explosion every 12 frames, the client list advanced.
   void BM_ClientSecondWithFiveExplosions(benchmark::State& state)
   {
      U32 explosions = 0;
      for (auto _ : state)
      {
         for (U32 frame = 0; frame < 60; frame++)
         {
            if (frame % 12 == 0)
            {
               Explosion* explosion = new Explosion;
               explosion->setDataBlock(gBlast);
               const Point3F at(F32(explosions % 20) * 10.0f - 100.0f, 0.0f, 0.5f);
               MatrixF placed(true);
               placed.setPosition(at);
               explosion->setTransform(placed);
               explosion->setInitialState(at, Point3F(0, 0, 1), 1.0f);
               Bench::require(explosion->registerObject(), "an explosion did not register");
               explosions++;
            }
            // 16 or 17 ms a frame, as the frame timer hands them out.
            gClientProcessList.advanceClientTime(frame % 3 == 2 ? 16 : 17);
         }
      }
      state.counters["explosions"] = benchmark::Counter(F64(explosions), benchmark::Counter::kAvgIterations);
   }

   BENCHMARK(BM_DebrisBouncingFrame)->Unit(benchmark::kMicrosecond);
   BENCHMARK(BM_BareRayCastsOfTheSameSegments)->Unit(benchmark::kMicrosecond);
   BENCHMARK(BM_ClientSecondWithFiveExplosions)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
   if (!start())
   {
      std::fprintf(stderr, "explosion bench: the engine did not start\n");
      return 1;
   }
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   // The process ends here; the engine's objects go with it.
   std::_Exit(0);
}
