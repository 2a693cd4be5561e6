// Particles in a frame: 10,000 live particles of one emitter advanced a tick, and a 640 x 480 frame
// with them drawn by the emitter, with the same quads drawn raw from one vertex array, and without
// them, in one run. Mesa's llvmpipe fills the quads; the raw frame shows what that alone costs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "benchCheck.h"
#include "benchFxScene.h"
#include "benchWindow.h"
#include "console/objects/simSet.h"
#include "core/fileStream.h"
#include "fx/particleEmitter.h"
#include "game/gameConnection.h"

namespace
{
   constexpr S32 WindowWidth = 640;
   constexpr S32 WindowHeight = 480;
   constexpr U32 ParticleCount = 10000;
   constexpr F32 ParticleSize = 0.3f;
   constexpr F32 CloudRadius = 5.0f;

   /// The client's end of a game connection, made one without a server: client effects need one.
   class BenchConnection : public GameConnection
   {
   public:
      void becomeConnectionToServer() { onConnectionEstablished(true); }
   };

   ParticleEmitter* gEmitter = nullptr;
   Bench::SceneToggle gEmitterShown;

   /// A soft round puff, so that the fill blends as smoke does.
   bool writePuff(const char* path)
   {
      GBitmap bitmap(32, 32, false, RGBA);
      for (U32 y = 0; y < 32; y++)
         for (U32 x = 0; x < 32; x++)
         {
            const F32 dx = (F32(x) - 15.5f) / 15.5f, dy = (F32(y) - 15.5f) / 15.5f;
            const F32 edge = 1.0f - std::sqrt(dx * dx + dy * dy);
            U8* texel = bitmap.getAddress(x, y);
            texel[0] = 230;
            texel[1] = 200;
            texel[2] = 170;
            texel[3] = U8(edge > 0.0f ? std::min(255.0f, edge * 300.0f) : 0.0f);
         }
      FileStream out;
      return out.open(path, FileStream::Write) && bitmap.writePNG(out);
   }

   bool start()
   {
      if (!Bench::enterScratchFolder("ParticleBench", "fx") ||
          !Bench::openWindow("particle bench", WindowWidth, WindowHeight) || !writePuff("fx/puff.png"))
         return false;
      Bench::startClientScene();
      ParticleEngine::init();
      ParticleEngine::random.setSeed(1);

      BenchConnection* connection = new BenchConnection;
      if (!connection->registerObject())
         return false;
      connection->becomeConnectionToServer();

      ParticleData* particle = new ParticleData;
      // They outlive any run: the count stays 10,000.
      particle->lifetimeMS = 1000000000;
      particle->spinSpeed = 30.0f;
      particle->animTexName[0] = gStringTable->insert("fx/puff");
      for (U32 i = 0; i < ParticleData::PDC_NUM_KEYS; i++)
      {
         particle->sizes[i] = ParticleSize;
         particle->colors[i] = ColorF(0.6f, 0.5f, 0.4f, 0.25f);
      }
      particle->times[1] = 0.5f;
      particle->times[2] = 1.0f;
      particle->times[3] = 1.0f;
      // Forces that cost their arithmetic but leave a still particle where it is.
      particle->dragCoefficient = 0.5f;
      particle->windCoefficient = 1.0f;
      if (!particle->assignDataBlockId() || !particle->registerObject())
         return false;
      Sim::getDataBlockGroup()->addObject(particle);
      char error[256] = "";
      if (!particle->preload(false, error))
      {
         std::fprintf(stderr, "%s\n", error);
         return false;
      }

      ParticleEmitterData* data = new ParticleEmitterData;
      data->particleString = gStringTable->insert(particle->getIdString());
      // Still particles, so that the raw quads stay the emitter's.
      data->ejectionVelocity = 0.0f;
      data->velocityVariance = 0.0f;
      if (!data->assignDataBlockId() || !data->registerObject())
         return false;
      Sim::getDataBlockGroup()->addObject(data);

      gEmitter = new ParticleEmitter;
      gEmitter->onNewDataBlock(data);
      if (!gEmitter->registerObject())
         return false;
      gEmitterShown.set(gEmitter);
      gEmitter->emitParticlesInRadius(Point3F(0, 0, 0), Point3F(0, 0, 1), CloudRadius, Point3F(0, 0, 0), ParticleCount);
      // Ages spread over the keys, as in a running emitter.
      gEmitter->advanceTime(0.5f);
      return gEmitter->getParticleCount() == ParticleCount;
   }

   const MatrixF& camera()
   {
      static const MatrixF eye = Bench::lookAt(Point3F(0, -14, 2.5f), Point3F(0, 0, 2.5f));
      return eye;
   }

   /// The emitter's quads for this camera as one array: position, texture coordinate and colour
   /// per corner, corners turned by each particle's spin as the emitter turns them.
   struct RawQuads
   {
      std::vector<F32> positions;
      std::vector<F32> uvs;
      std::vector<F32> colors;
      U32 vertices = 0;
      GLuint texture = 0;

      void build()
      {
         Bench::beginFrame(WindowWidth, WindowHeight, camera(), 500.0);
         MatrixF basis;
         glGetFloatv(GL_MODELVIEW_MATRIX, basis.m);
         static const Point3F corners[4] = { Point3F(-1, 0, -1), Point3F(1, 0, -1), Point3F(1, 0, 1),
                                             Point3F(-1, 0, 1) };
         static const F32 uv[4][2] = { { 0, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 } };
         positions.clear();
         uvs.clear();
         colors.clear();
         for (const Particle* p = gEmitter->getParticles(); p; p = p->next)
         {
            const F32 angle = F32(p->age) * p->spinSpeed * 0.000017453292f;
            const F32 c = std::cos(angle), s = std::sin(angle);
            for (U32 i = 0; i < 4; i++)
            {
               const Point3F& k = corners[i];
               Point3F world;
               basis.mulV(Point3F(c * k.x - s * k.z, k.y, s * k.x + c * k.z), &world);
               world = world * (p->size * 0.5f) + p->position;
               positions.insert(positions.end(), { world.x, world.y, world.z });
               uvs.insert(uvs.end(), { uv[i][0], uv[i][1] });
               colors.insert(colors.end(), { p->color.red, p->color.green, p->color.blue, p->color.alpha });
            }
         }
         vertices = U32(positions.size() / 3);
         texture = gEmitter->getParticles()->dataBlock->frameTexture(0).getGLName();
      }

      void draw() const { Bench::drawRawQuads(texture, positions, uvs, &colors, GL_ONE); }
   };

   enum Drawing : S64
   {
      None = 0,
      ByEmitter = 1,
      Raw = 2,
   };

   void drawFrame(Drawing drawing, const RawQuads* raw)
   {
      gEmitterShown.show(drawing == ByEmitter);
      Bench::beginFrame(WindowWidth, WindowHeight, camera(), 500.0);
      gClientSceneGraph->renderScene(~0u);
      if (drawing == Raw)
         raw->draw();
      glFinish();
   }

   U64 totalAge()
   {
      U64 sum = 0;
      for (const Particle* p = gEmitter->getParticles(); p; p = p->next)
         sum += p->age;
      return sum;
   }

   /// One tick of the 10,000 particles: ageing, forces, colour and size keys.
   void advance(benchmark::State& state)
   {
      const U64 agesBefore = totalAge();
      for (auto _ : state)
         gEmitter->advanceTime(0.032f);
      state.counters["particles"] = gEmitter->getParticleCount();
      // Every particle lived through every tick: their ages grew by 32 ms a tick each.
      Bench::require(gEmitter->getParticleCount() == ParticleCount, "particles lost");
      Bench::require(totalAge() - agesBefore == U64(state.iterations()) * 32 * ParticleCount,
                     "the particles did not age a tick a tick");
   }

   /// Range 0: the frame without particles; 1: drawn by the emitter; 2: the same quads drawn raw.
   void frame(benchmark::State& state)
   {
      const Drawing drawing = Drawing(state.range(0));
      RawQuads raw;
      raw.build();
      for (U32 i = 0; i < 3; i++)
         drawFrame(drawing, &raw);
      for (auto _ : state)
         drawFrame(drawing, &raw);
      // The raw quads must be the emitter's: count the pixels where the two frames differ.
      if (drawing != None)
      {
         drawFrame(ByEmitter, &raw);
         const std::vector<U8> emitted = Bench::readFrame(WindowWidth, WindowHeight);
         drawFrame(Raw, &raw);
         const std::vector<U8> drawn = Bench::readFrame(WindowWidth, WindowHeight);
         drawFrame(None, &raw);
         const std::vector<U8> empty = Bench::readFrame(WindowWidth, WindowHeight);
         U32 differing = 0, covered = 0;
         for (size_t i = 0; i < emitted.size(); i++)
            differing += std::abs(int(emitted[i]) - int(drawn[i])) > 8 ? 1 : 0;
         for (size_t i = 0; i < emitted.size(); i += 3)
            covered += emitted[i] != empty[i] ? 1 : 0;
         state.counters["differingChannels"] = differing;
         state.counters["coveredPixels"] = covered;
         Bench::require(differing == 0, "the raw quads draw another picture than the emitter");
         Bench::require(covered > 0, "the particles cover no pixel");
      }
      state.counters["quads"] = drawing == None ? 0 : raw.vertices / 4;
      state.SetLabel(drawing == None ? "without particles" : drawing == ByEmitter ? "emitter" : "raw quads");
   }
}

BENCHMARK(advance)->Unit(benchmark::kMicrosecond);
BENCHMARK(frame)->Arg(None)->Arg(ByEmitter)->Arg(Raw)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
   return Bench::runFrameBenchmarks(argc, argv, start, "no OpenGL display device or no particles");
}
