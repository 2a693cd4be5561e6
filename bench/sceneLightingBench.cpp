// The scene relight of a test mission (a 256 x 256 terrain of hills, a row of four rooms above it,
// the sun and a static light) next to loading the same results from the light-map cache, in one
// run, on one core. Counters give the time per light-map texel (the terrain's 512 x 512 and the
// interior lexels computed).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/displayDevice.h"
#include "dgl/gBitmap.h"
#include "dgl/textureManager.h"
#include "interior/interiorBuilder.h"
#include "interior/interiorInstance.h"
#include "interior/interiorRes.h"
#include "lighting/lightManager.h"
#include "lighting/sceneLighting.h"
#include "platform/platformWindow.h"
#include "sceneGraph/lightManagerHooks.h"
#include "sceneGraph/sceneGraph.h"
#include "support/outputSink.h"
#include "terrain/sun.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"
#include "terrain/terrainInstall.h"

namespace
{
   // The Ghost classes derive from the engine's own so that they can set the inherited mNetFlags.
   // start() calls makeGhost before registering the object, so registration already sees a ghost.
   // The interior also takes the file CRC of the server's instance, which must therefore be
   // registered first.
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

   // Hands its light over only when the caller is lighting the scene and an addLight hook is
   // installed; on other registrations it adds nothing.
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

   // Null until start() has made the group; it is global because the captureless getGameConnection
   // hook has to reach it.
   SimGroup* gConnection = nullptr;

   // Creates the parent folder when the name has one, then overwrites the file. The result of
   // mkdir is not looked at: a missing folder shows as a failed fopen. True means that fwrite took
   // every byte.
   bool writeBytes(const char* name, const void* data, size_t size)
   {
      std::string path(name);
      const size_t slash = path.rfind('/');
      if (slash != std::string::npos)
         std::system(("mkdir -p " + path.substr(0, slash)).c_str());
      FILE* f = std::fopen(name, "wb");
      if (!f)
         return false;
      const bool ok = std::fwrite(data, 1, size, f) == size;
      std::fclose(f);
      return ok;
   }

   bool writeContent()
   {
      InteriorResource file;
      file.detailLevels.push_back(InteriorBuilder::buildRooms(4));
      // 4 MB of room for the stream; only the bytes up to the stream's position go to disk.
      std::vector<U8> bytes(1 << 22);
      MemStream out(U32(bytes.size()), bytes.data());
      if (!file.write(out) || !writeBytes("interiors/rooms.dif", bytes.data(), out.getPosition()))
         return false;
      GBitmap grey(8, 8, false, RGB);
      std::memset(grey.getWritableBits(), 128, 8 * 8 * 3);
      for (const char* name : { "interiors/wall.png", "interiors/floor.png", "t/grass.png" })
      {
         std::vector<U8> png(1 << 16);
         MemStream pngOut(U32(png.size()), png.data());
         if (!grey.writePNG(pngOut) || !writeBytes(name, png.data(), pngOut.getPosition()))
            return false;
      }
      TerrainFile terrain;
      for (U32 y = 0; y < 256; y++)
         for (U32 x = 0; x < 256; x++)
         {
            const F32 dx = F32(x) - 128.0f, dy = F32(y) - 128.0f;
            // The product of cosines lies in -1..1, so heights run from 10 to 70 before the
            // scaling by 32, and the stored values from 320 to 2240, well within a U16. At x = y =
            // 128 both cosines are 1, which gives (40 + 30) * 32 = 2240.
            terrain.heightMap[TerrainFile::index(x, y)] =
               U16((40.0f + 30.0f * std::cos(dx * 0.05f) * std::cos(dy * 0.07f)) * 32.0f);
         }
      terrain.materialNames[0] = gStringTable->insert("t/grass", true);
      // 65536 is 256 x 256, one byte per square at full weight, so material 0 covers the whole
      // terrain.
      std::memset(terrain.ensureAlphaMap(0), 255, 65536);
      terrain.buildGridMap();
      return terrain.save("t/hills.ter") && writeBytes("missions/bench.mis", "//\n", 3);
   }

   template <class T> T* add(T* object)
   {
      return object->registerObject() ? object : nullptr;
   }

   // Returns false at the first step that fails, and main then runs no benchmark. The order
   // matters: the scratch folder is entered before relative paths are used, and the engine's parts
   // are installed before the objects that need them.
   bool start()
   {
      // The last argument 0 keeps a video driver already chosen in the environment.
      setenv("SDL_VIDEODRIVER", "offscreen", 0);
      // mkdtemp writes the final name over the X's, so this must be a writable array and not a
      // pointer to a literal.
      char directory[] = "/tmp/kavrelSceneLightingBenchXXXXXX";
      if (!mkdtemp(directory) || chdir(directory) != 0)
         return false;
      // Overwrites any existing value, so that cached files go under this run's new folder and
      // none from an earlier run can be found there.
      setenv("XDG_CACHE_HOME", (std::string(directory) + "/cache").c_str(), 1);
      StringTable::create();
      Con::init();
      // The relight's progress lines would bury the results.
      swapOutputSink([](Con::ConsoleLogLevel, Con::ConsoleLogEntryType, const char*, va_list) {});
      FrameAllocator::init(3 * 1024 * 1024);
      Platform::init();
      Con::setVariable("$pref::Video::resolution", "800 600 32");
      Video::installVideo();
      Platform::initWindow(320, 240, "scene lighting bench");
      if (!Video::getCurrentDevice())
         return false;
      Sim::installObjectSystem();
      Sim::init();
      ResourceManager::create();
      installBitmapResources();
      TextureManager::create();
      installInteriorResource();
      installTerrain();
      installSceneGraph();
      installLightManager();
      createSceneGraphs();
      // The content has to be on disk before the objects below name it.
      if (!writeContent())
         return false;

      TerrainBlock* serverTerrain = new TerrainBlock;
      serverTerrain->setFileName("t/hills.ter");
      if (!add(serverTerrain))
         return false;
      GhostTerrain* terrain = new GhostTerrain;
      terrain->setFileName("t/hills.ter");
      terrain->makeGhost();
      // The server's terrain is registered by now, so its CRC can be passed on; the ghost needs it
      // before its own registration.
      terrain->setFileCRC(serverTerrain->getFileCRC());
      if (!add(terrain))
         return false;
      InteriorInstance* serverRooms = new InteriorInstance;
      serverRooms->setInteriorFile("interiors/rooms.dif");
      if (!add(serverRooms))
         return false;
      GhostInterior* rooms = new GhostInterior;
      rooms->setInteriorFile("interiors/rooms.dif");
      rooms->makeGhost(serverRooms->getCRC());
      MatrixF at(true);
      // 75 lies above the hills' highest value of 70 before scaling. Only the ghost is moved; the
      // server's instance keeps its default transform.
      at.setPosition(Point3F(0, 0, 75));
      rooms->setTransform(at);
      if (!add(rooms))
         return false;
      GhostSun* sun = new GhostSun;
      sun->makeGhost();
      sun->setColours(ColorF(0.8f, 0.8f, 0.7f, 1), ColorF(0.2f, 0.2f, 0.25f, 1));
      if (!add(sun))
         return false;
      // getLight() gives read-only access, so the cast lets the direction be set in place, after
      // registration and before any relight.
      LightInfo& sunLight = const_cast<LightInfo&>(sun->getLight());
      sunLight.direction = Point3F(0.3f, 0.2f, -0.93f);
      sunLight.direction.normalize();
      Lamp* lamp = new Lamp;
      lamp->light.type = LightInfo::StaticPoint;
      lamp->light.pos = Point3F(15, 5, 80);
      lamp->light.color = ColorF(1, 0.9f, 0.6f, 1);
      lamp->light.radius = 20;
      if (!add(lamp))
         return false;
      Sim::getLightSet()->addObject(lamp);

      gConnection = new SimGroup;
      if (!gConnection->registerObject())
         return false;
      SceneRelightHooks hooks;
      hooks.getGameConnection = [] { return gConnection; };
      // A constant, so the relight and the later cache load are given the same mission CRC.
      hooks.getMissionCRC = [] { return 7u; };
      SceneLighting::setHooks(&hooks);
      Con::setVariable("$Client::MissionFile", "missions/bench.mis");
      return true;
   }

   // Drives a relight in progress by advancing simulated time 1 ms a turn. The limit of 100,000
   // turns, 100 simulated seconds, keeps a stuck relight from hanging the program; callers learn
   // of that only by asking isLighting() again.
   void finish()
   {
      for (U32 i = 0; i < 100000 && SceneLighting::isLighting(); i++)
         Sim::advanceTime(1);
   }

   // Call it after lighting, since the lexel count comes from the latest statistics. The invariant
   // rate multiplies the texels by the iterations and kInvert turns texels per second into seconds
   // per texel: 0.5 s an iteration over 262,144 texels would show about 1.9 microseconds.
   void setTexelCounters(benchmark::State& state)
   {
      const F64 texels = 512.0 * 512.0 + F64(LightingStatistics::current.interiorLexelCount);
      state.counters["texels"] = texels;
      state.counters["per_texel"] =
         benchmark::Counter(texels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
   }

   void relight(benchmark::State& state)
   {
      for (auto _ : state)
      {
         SceneLighting::lightScene("", SceneLighting::ForceWritable);
         // Inside the timed loop because lightScene can return with work still to do; without it
         // the relight would be neither complete nor fully measured.
         finish();
      }
      setTexelCounters(state);
      // The relight ran to its end and lit the rooms' lexels.
      if (SceneLighting::isLighting() || LightingStatistics::current.interiorLexelCount == 0)
         state.SkipWithError("the relight did not finish or lit no lexel");
   }
   BENCHMARK(relight)->Unit(benchmark::kMillisecond)->Iterations(3);

   // The first relight is untimed and fills the cache, so this benchmark also works when it is run
   // alone by a filter.
   void loadFromCache(benchmark::State& state)
   {
      SceneLighting::lightScene("", SceneLighting::ForceWritable);
      finish();
      // With flags 0, a true result is taken to mean that a relight began instead of a cache load.
      // The run is then marked as failed, and finish() keeps that relight from being left half
      // done.
      for (auto _ : state)
         if (SceneLighting::lightScene("", 0))
         {
            state.SkipWithError("the cache was not used");
            finish();
         }
      setTexelCounters(state);
   }
   BENCHMARK(loadFromCache)->Unit(benchmark::kMillisecond)->Iterations(10);
}

int main(int argc, char** argv)
{
   // Runs before start() and takes the library's own options out of argv.
   benchmark::Initialize(&argc, argv);
   if (!start())
   {
      std::fprintf(stderr, "no OpenGL display device or content\n");
      return 1;
   }
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   // Ends at once, without static destructors or atexit handlers, so the engine's objects and the
   // display are not torn down one by one.
   std::_Exit(0);
}
