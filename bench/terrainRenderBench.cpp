// The terrain renderer on the software rasteriser: frames of a 256 x 256 block of rough hills drawn
// with its level of detail and texture cache, against the same views drawn with every square at full
// detail (two triangles a square, one vertex array, one texture).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "benchWindow.h"
#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/fileStream.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/displayDevice.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/textureHandle.h"
#include "dgl/textureManager.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainInstall.h"
#include "terrain/terrainRender.h"

namespace
{
   // The 4:3 shape matters beyond the window itself: eyeDistances scales its vertical term by
   // 0.75, so changing one of these two sizes alone would skew the distances that requireSameBlock
   // compares.
   constexpr S32 WindowWidth = 640;
   constexpr S32 WindowHeight = 480;
   // One distance serves as the far plane of both renderers' frames, as the scene graph's visible
   // and fog distance, and as farZ when eyeDistances turns depths back into units. They have to
   // stay equal for the pixel comparison to hold.
   constexpr F32 VisibleDistance = 1500.0f;

   // Lets start() set the ghost flag by hand, with no connection involved. The flag is set before
   // registerObject, so the block is already a ghost when it registers.
   class GhostBlock : public TerrainBlock
   {
   public:
      void makeGhost() { mNetFlags |= IsGhost; }
   };

   // Heights run from 20 to 106: 60 plus or minus 40 from the waves, then 0 to 6 from the stepped
   // term. One step in x moves that term by +3 or -4.5, so neighbouring points differ even where
   // the waves are flat and coarse squares have real detail to lose.
   F32 hills(U32 x, U32 y)
   {
      return 60.0f + 40.0f * std::sin(F32(x) * 0.05f) * std::cos(F32(y) * 0.04f) + F32((x * 7 + y * 13) % 5) * 1.5f;
   }

   GhostBlock* gBlock = nullptr;
   TextureHandle* gGrass = nullptr;
   std::vector<F32> gFullVertices; ///< x, y, z, u, v per grid point, 257 x 257
   // Six per square, 393216 in all. fullDetailFrame hands GL a pointer into this vector and the
   // one above, so neither may change while a frame is being drawn.
   std::vector<U32> gFullIndices;

   struct Camera
   {
      const char* name;
      Point3F eye, target;
   };
   const Camera gCameras[] = {
      { "low", Point3F(-600, -700, 110), Point3F(400, 300, 40) },
      { "grazing", Point3F(-900, 0, 75), Point3F(900, 100, 50) },
      { "high", Point3F(-300, -1200, 700), Point3F(0, 0, 40) },
      { "overhead", Point3F(0, -150, 1400), Point3F(0, 0, 0) },
   };

   // Red stays within 60 to 99 and green within 110 to 159, so no channel wraps in its U8. The PNG
   // is written only if the stream opened.
   bool writeTexture(const char* name)
   {
      GBitmap bitmap(256, 256, false, RGB);
      for (U32 y = 0; y < 256; y++)
         for (U32 x = 0; x < 256; x++)
            bitmap.setColor(x, y, ColorI(U8(60 + (x ^ y) % 40), U8(110 + (x * y) % 50), 50));
      FileStream stream;
      return stream.open(name, FileStream::Write) && bitmap.writePNG(stream);
   }

   // Stops at the first step that fails and leaves what was already made, since main then exits.
   // The window comes before the texture manager, and grass.png is on disk before the terrain or
   // gGrass asks for "grass".
   bool start()
   {
      if (!Bench::enterScratchFolder("TerrainRenderBench"))
         return false;
      if (!Bench::openWindow("terrain bench", WindowWidth, WindowHeight))
         return false;
      Sim::installObjectSystem();
      Sim::init();
      ResourceManager::create();
      installBitmapResources();
      TextureManager::create();
      installSceneGraph();
      installTerrain();
      createSceneGraphs();
      gClientSceneGraph->setVisibleDistance(VisibleDistance);
      gClientSceneGraph->setFogDistance(VisibleDistance);

      if (!writeTexture("grass.png"))
         return false;
      TerrainFile* file = new TerrainFile;
      // The file holds heights in 1/32 units, so the highest hill, 106, becomes 3392, well inside
      // a U16.
      for (U32 y = 0; y < 256; y++)
         for (U32 x = 0; x < 256; x++)
            file->heightMap[TerrainFile::index(x, y)] = U16(hills(x, y) * 32.0f);
      file->materialNames[0] = gStringTable->insert("grass", true);
      U8* alpha = file->ensureAlphaMap(0);
      // The single material gets full weight on each square, so the terrain shows one texture, as
      // the plain mesh does.
      for (U32 i = 0; i < TerrainFile::SquareCount; i++)
         alpha[i] = 255;
      file->buildGridMap();
      const bool saved = file->save("bench/hills.ter");
      delete file;
      // The result is kept in a variable so that the file object is freed whether or not the save
      // worked.
      if (!saved)
         return false;
      // This block is registered first because the ghost below takes its file CRC from it, in
      // place of receiving one over a connection.
      TerrainBlock* server = new TerrainBlock;
      server->setFileName("bench/hills.ter");
      if (!server->registerObject())
         return false;
      gBlock = new GhostBlock;
      gBlock->setFileName("bench/hills.ter");
      gBlock->makeGhost();
      gBlock->setFileCRC(server->getFileCRC());
      // The peer mesh covers a single block, so terrain repeated past its edges would cover pixels
      // the mesh cannot.
      gBlock->setTiling(false);
      if (!gBlock->registerObject())
         return false;
      gBlock->relight(ColorF(0.9f, 0.9f, 0.8f), ColorF(0.3f, 0.3f, 0.3f), Point3F(0.4f, 0.5f, -0.7f));

      // The peer's mesh: every grid point of the block in world space.
      const Point3F origin = gBlock->getPosition();
      const F32 size = gBlock->getSquareSize();
      // 256 squares a side need 257 points, hence the inclusive bounds. Dividing by 8 repeats the
      // texture every eight squares, 32 times across the block.
      for (U32 y = 0; y <= 256; y++)
         for (U32 x = 0; x <= 256; x++)
         {
            const F32 h = F32(gBlock->getFile()->height(x, y)) / 32.0f;
            gFullVertices.insert(gFullVertices.end(), { origin.x + F32(x) * size, origin.y + F32(y) * size, h,
                                                        F32(x) / 8.0f, F32(y) / 8.0f });
         }
      for (U32 y = 0; y < 256; y++)
         for (U32 x = 0; x < 256; x++)
         {
            // A row of points is 257 long, so the first square has a = 0, b = 1, c = 257, d = 258
            // and gives triangles 0 1 258 and 0 258 257. Both wind counter-clockwise seen from
            // above.
            const U32 a = y * 257 + x, b = a + 1, c = a + 257, d = c + 1;
            gFullIndices.insert(gFullIndices.end(), { a, b, d, a, d, c });
         }
      gGrass = new TextureHandle("grass", NoMipTexture, false);
      // levelOfDetailFrame reads its triangle count from these metrics, so they are switched on
      // before the first frame.
      OpenGL::enableMetrics(true);
      return bool(*gGrass);
   }

   void beginView(const Camera& camera)
   {
      Bench::beginFrame(WindowWidth, WindowHeight, Bench::lookAt(camera.eye, camera.target), VisibleDistance);
   }

   // The mask ~0u lets through objects of every type. glFinish holds the call until the rasteriser
   // is done, so the timing covers the drawing and not just the queuing of commands.
   S32 levelOfDetailFrame(const Camera& camera)
   {
      beginView(camera);
      gClientSceneGraph->renderScene(~0u);
      const S32 triangles = gGLState.triCount[1];
      glFinish();
      return triangles;
   }

   S32 fullDetailFrame(const Camera& camera)
   {
      beginView(camera);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, gGrass->getGLName());
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      // The stride of 20 bytes is five floats: x, y, z, u, v. The texture coordinates therefore
      // start three floats in.
      glVertexPointer(3, GL_FLOAT, 20, gFullVertices.data());
      glTexCoordPointer(2, GL_FLOAT, 20, gFullVertices.data() + 3);
      glDrawElements(GL_TRIANGLES, GLsizei(gFullIndices.size()), GL_UNSIGNED_INT, gFullIndices.data());
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glDisableClientState(GL_VERTEX_ARRAY);
      glFinish();
      return S32(gFullIndices.size() / 3);
   }

   /// How far from the eye each pixel's nearest surface lies (beyond the far plane where nothing
   /// is drawn), from the depth buffer of the frustum beginFrame sets: near 0.1, 90 degrees wide.
   std::vector<F32> eyeDistances()
   {
      std::vector<F32> depth(size_t(WindowWidth) * WindowHeight);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, WindowWidth, WindowHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
      const F32 nearZ = 0.1f, farZ = VisibleDistance;
      for (S32 y = 0; y < WindowHeight; y++)
         for (S32 x = 0; x < WindowWidth; x++)
         {
            F32& d = depth[size_t(y) * WindowWidth + x];
            // A depth of 1 is the cleared background. It becomes 3000, well past the 1350 limit in
            // requireSameBlock, so an empty pixel never counts as covered.
            if (d >= 1.0f)
            {
               d = 2.0f * farZ;
               continue;
            }
            // Undoes the perspective depth mapping: d = 0 gives the near plane, 0.1, and d = 1
            // would give the far plane, 1500. The result is the distance along the view axis, not
            // yet along the pixel's ray.
            const F32 along = nearZ * farZ / (farZ - d * (farZ - nearZ));
            // The pixel centre's sideways slope. At 90 degrees wide the frustum's edge has slope
            // 1, so column 0 gives about -0.998. The vertical slope is 480/640 of that range, and
            // a corner pixel's ray is about 1.6 times its axial distance.
            const F32 across = (2.0f * (F32(x) + 0.5f) / F32(WindowWidth) - 1.0f);
            const F32 up = 0.75f * (2.0f * (F32(y) + 0.5f) / F32(WindowHeight) - 1.0f);
            d = along * std::sqrt(1.0f + across * across + up * up);
         }
      return depth;
   }

   /// Within the visible distance (the renderer leaves out the squares beyond it, the plain mesh
   /// only what lies past the far plane), the block by level of detail covers the pixels the
   /// full-detail block covers, but along the hills' outlines, where the coarser squares cut
   /// corners; with fewer triangles.
   void requireSameBlock(benchmark::State& state, const Camera& camera)
   {
      // Each depth buffer is read straight after its own frame, before the next beginView starts
      // another.
      const S32 coarse = levelOfDetailFrame(camera);
      const std::vector<F32> drawn = eyeDistances();
      const S32 full = fullDetailFrame(camera);
      const std::vector<F32> peer = eyeDistances();
      const F32 within = 0.9f * VisibleDistance;
      U32 covered = 0, differing = 0;
      for (size_t i = 0; i < peer.size(); i++)
      {
         covered += peer[i] < within;
         // A pixel differs only if one renderer has it inside 1350 and the other outside, with the
         // two more than 27 apart. So 1340 against 1360 is let pass as a rounding of the limit,
         // while 1340 against the background's 3000 counts.
         differing += (drawn[i] < within) != (peer[i] < within) && std::fabs(drawn[i] - peer[i]) > 0.02f * within;
      }
      state.counters["coveredPixels"] = covered;
      state.counters["differingPixels"] = differing;
      Bench::require(coarse > 0 && coarse < full, "the block drew no triangle, or more than full detail");
      // At least 3072 of the 307200 pixels must be covered; otherwise an almost empty view could
      // pass the 2% test below.
      Bench::require(covered > U32(WindowWidth * WindowHeight / 100), "the block covers too few pixels");
      Bench::require(differing <= covered / 50, "the block by level of detail covers other pixels");
   }

   void terrainLevelOfDetail(benchmark::State& state)
   {
      // The argument indexes gCameras, so the DenseRange bounds at the end must follow the table's
      // length. The comparison runs after the timed loop and adds nothing to the result.
      const Camera& camera = gCameras[state.range(0)];
      S32 triangles = 0;
      for (auto _ : state)
         triangles = levelOfDetailFrame(camera);
      state.SetLabel(camera.name);
      state.counters["triangles"] = triangles;
      requireSameBlock(state, camera);
   }

   void terrainFullDetail(benchmark::State& state)
   {
      const Camera& camera = gCameras[state.range(0)];
      S32 triangles = 0;
      for (auto _ : state)
         triangles = fullDetailFrame(camera);
      state.SetLabel(camera.name);
      state.counters["triangles"] = triangles;
      requireSameBlock(state, camera);
   }
}

// Wall-clock time is reported because the software rasteriser may work on threads of its own,
// which the main thread's CPU time would miss.
BENCHMARK(terrainLevelOfDetail)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(terrainFullDetail)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   if (!start())
   {
      std::fprintf(stderr, "no OpenGL display device or terrain\n");
      return 1;
   }
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   // The process ends here; the display, the textures and the scratch folder's files go with it.
   std::_Exit(0);
}
