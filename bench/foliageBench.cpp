// Foliage in a frame: 50,000 sprites scattered round a camera with ViewDistance 60, drawn through
// the culling tree, with UseCulling off, and every sprite drawn raw from one array (no tree, no
// distance test), in one run; and a 640 x 480 frame without them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "benchFxScene.h"
#include "benchWindow.h"
#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "fx/fxFoliageReplicator.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/container.h"

namespace
{
   constexpr S32 WindowWidth = 640;
   constexpr S32 WindowHeight = 480;
   constexpr S32 SpriteCount = 50000;

   // Set by start() and dereferenced without a test by drawFrame(), frame() and RawQuads::build(),
   // so none of these may run before start() has succeeded.
   fxFoliageReplicator* gFoliage = nullptr;

   // One eye for the scene frames and the raw quads, built on the first call. It stands 2 above
   // the ground and looks along +y, sinking 0.5 over 10, so ground and sprites fill the lower part
   // of the view.
   const MatrixF& camera()
   {
      static const MatrixF eye = Bench::lookAt(Point3F(0, 0, 2), Point3F(0, 10, 1.5f));
      return eye;
   }

   /// Flat ground at z 0 for the sprites to drop onto.
   class BenchGround : public SceneObject
   {
      typedef SceneObject Parent;

   public:
      DECLARE_CONOBJECT(BenchGround);
      BenchGround()
      {
         // Type, ghost flag and box are set in the constructor because registering runs onAdd(),
         // which puts the object into the scene with them.
         mTypeMask |= TerrainObjectType;
         mNetFlags |= IsGhost;
         mObjBox = Box3F(Point3F(-2000, -2000, -1), Point3F(2000, 2000, 1));
      }
      bool onAdd() override
      {
         if (!Parent::onAdd())
            return false;
         addToScene();
         return true;
      }
      bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
      {
         // Only a ray that starts above the plane and ends on or below it hits. That also keeps
         // the divisor below positive: from z 10 to z -30, t is 10 / 40 = 0.25.
         if (start.z <= 0.0f || end.z > 0.0f)
            return false;
         info->t = start.z / (start.z - end.z);
         info->normal.set(0, 0, 1);
         info->object = this;
         return true;
      }
   };

   IMPLEMENT_CO_NETOBJECT_V1(BenchGround);

   /// Green blades with alpha.
   bool writeTuft(const char* path)
   {
      GBitmap bitmap(32, 32, false, RGBA);
      for (U32 y = 0; y < 32; y++)
         for (U32 x = 0; x < 32; x++)
         {
            U8* texel = bitmap.getAddress(x, y);
            // Green runs from 120 in row 0 to 120 + 31 * 4 = 244 in the last row, so it still fits
            // a byte.
            texel[0] = 50, texel[1] = U8(120 + y * 4), texel[2] = 30;
            // Stripes four texels wide alternate with clear gaps. Within a stripe x % 8 is 0 to 3,
            // so its columns turn opaque from rows 0, 2, 4 and 6, which gives each blade a slanted
            // tip.
            texel[3] = (x / 4) % 2 == 0 && y >= (x % 8) * 2 ? 255 : 0;
         }
      FileStream out;
      return out.open(path, FileStream::Write) && bitmap.writePNG(out);
   }

   bool start()
   {
      // The order matters: the tuft's path is relative, so the scratch folder must be entered
      // before the file is written.
      if (!Bench::enterScratchFolder("FoliageBench", "fx") ||
          !Bench::openWindow("foliage bench", WindowWidth, WindowHeight) || !writeTuft("fx/tuft.png"))
         return false;
      Bench::startClientScene();

      // The ground is registered before replication starts, as the sprites need something to land
      // on.
      BenchGround* ground = new BenchGround;
      if (!ground->registerObject())
         return false;
      gFoliage = new fxFoliageReplicator;
      gFoliage->setNetFlags(gFoliage->getNetFlags() | NetObject::IsGhost);
      fxFoliageReplicator::Settings& s = gFoliage->mSettings;
      s.seed = 1;
      s.foliageFile = gStringTable->insert("fx/tuft");
      s.foliageCount = SpriteCount;
      s.foliageRetries = 2;
      // A circle of the view distance, 60, covers (60 / 250)² or about 6 % of this area; the raw
      // case draws the rest too.
      s.outerRadiusX = s.outerRadiusY = 250;
      s.cullResolution = 16;
      s.minHeight = 0.5f;
      s.maxHeight = 1.0f;
      s.viewDistance = 60.0f;
      if (!gFoliage->registerObject())
         return false;
      fxFoliageReplicator::startClientReplication();
      // A sprite that found no place would leave the list short. The count must be exact, since
      // the raw case reports SpriteCount as drawn.
      return gFoliage->getItems().size() == size_t(SpriteCount) && gFoliage->getTexture();
   }

   /// Every sprite's upright quad facing the camera's axis, as one array.
   struct RawQuads
   {
      std::vector<F32> positions;
      std::vector<F32> uvs;
      GLuint texture = 0;

      void build()
      {
         // All quads share this one axis, so they are parallel to each other and not turned
         // towards the eye one by one.
         const Point3F right = camera().getColumn(0);
         for (const fxFoliageReplicator::Item* item : gFoliage->getItems())
         {
            const Point3F p = item->position();
            const Point3F w = right * (item->width * 0.5f), h(0, 0, item->height);
            // Top left, top right, bottom right, bottom left, with the item's position at the
            // middle of the foot. The texture coordinates below follow the same order, v 0 at the
            // top.
            for (const Point3F& corner : { p - w + h, p + w + h, p + w, p - w })
               positions.insert(positions.end(), { corner.x, corner.y, corner.z });
            uvs.insert(uvs.end(), { 0, 0, 1, 0, 1, 1, 0, 1 });
         }
         texture = gFoliage->getTexture().getGLName();
      }

      void draw() const
      {
         glEnable(GL_BLEND);
         glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         glEnable(GL_ALPHA_TEST);
         glAlphaFunc(GL_GREATER, 0.2f);
         glEnable(GL_TEXTURE_2D);
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
         glBindTexture(GL_TEXTURE_2D, texture);
         glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
         glEnableClientState(GL_VERTEX_ARRAY);
         glEnableClientState(GL_TEXTURE_COORD_ARRAY);
         // With no buffer bound, GL reads straight from the vectors, so they must stay unchanged
         // until the draw call returns.
         glVertexPointer(3, GL_FLOAT, 0, positions.data());
         glTexCoordPointer(2, GL_FLOAT, 0, uvs.data());
         // Three floats a vertex and four vertices a sprite: 600,000 floats make 200,000 vertices,
         // or 50,000 quads.
         glDrawArrays(GL_QUADS, 0, GLsizei(positions.size() / 3));
         glDisableClientState(GL_TEXTURE_COORD_ARRAY);
         glDisableClientState(GL_VERTEX_ARRAY);
         glDisable(GL_TEXTURE_2D);
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
         glDisable(GL_ALPHA_TEST);
         glDisable(GL_BLEND);
      }
   };

   // The values double as the benchmark's arguments, which frame() casts back from state.range(0).
   enum Drawing : S64
   {
      None = 0,
      Culled = 1,
      Unculled = 2,
      Raw = 3,
   };

   void drawFrame(Drawing drawing, const RawQuads& raw)
   {
      // The raw case hides the replicator's own sprites, or they would be drawn twice.
      gFoliage->mSettings.hideFoliage = drawing == None || drawing == Raw;
      gFoliage->mSettings.useCulling = drawing != Unculled;
      Bench::beginFrame(WindowWidth, WindowHeight, camera(), 500.0);
      gClientSceneGraph->renderScene(~0u);
      if (drawing == Raw)
         raw.draw();
      // Waits until GL has finished, so a frame's time covers the drawing and not just the
      // queueing of commands.
      glFinish();
   }

   /// Range 0: no foliage; 1: through the tree; 2: UseCulling off; 3: every sprite raw.
   void frame(benchmark::State& state)
   {
      const Drawing drawing = Drawing(state.range(0));
      RawQuads raw;
      if (drawing == Raw)
         raw.build();
      // Untimed frames first, so that costs of first use stay out of the loop.
      for (U32 i = 0; i < 3; i++)
         drawFrame(drawing, raw);
      for (auto _ : state)
         drawFrame(drawing, raw);
      // Read before the check below draws further frames, which would change the replicator's
      // count.
      state.counters["drawn"] = drawing == Raw ? SpriteCount : drawing == None ? 0 : gFoliage->getDrawnCount();
      // The tree may only leave out sprites that fall outside the view: both cover the same pixels
      // (their order differs, and with it the blend of overlapping edges), and cover a good part of
      // the frame.
      if (drawing == Culled || drawing == Unculled)
      {
         // Count and pixels are fetched after each frame, before the next one replaces them. The
         // frame without foliage is the background that tells which pixels the sprites touched.
         drawFrame(Culled, raw);
         const U32 culledCount = gFoliage->getDrawnCount();
         const std::vector<U8> culled = Bench::readFrame(WindowWidth, WindowHeight);
         drawFrame(Unculled, raw);
         const U32 unculledCount = gFoliage->getDrawnCount();
         const std::vector<U8> unculled = Bench::readFrame(WindowWidth, WindowHeight);
         drawFrame(None, raw);
         const std::vector<U8> empty = Bench::readFrame(WindowWidth, WindowHeight);
         const U32 differing = Bench::differingCoverage(culled, unculled, empty);
         const U32 covered = Bench::coveredPixels(culled, empty);
         state.counters["differingPixels"] = differing;
         state.counters["coveredPixels"] = covered;
         Bench::require(culledCount > 0 && culledCount <= unculledCount, "the tree drew no sprite or more than all");
         Bench::require(differing == 0, "the culling tree covers other pixels than UseCulling off");
         // One percent of the frame, 3,072 pixels, must be exceeded; otherwise two nearly empty
         // pictures could agree and prove nothing.
         Bench::require(covered > U32(WindowWidth * WindowHeight / 100), "the foliage covers almost no pixel");
      }
      state.SetLabel(drawing == None       ? "without foliage"
                     : drawing == Culled   ? "culling tree"
                     : drawing == Unculled ? "UseCulling off"
                                           : "every sprite raw");
   }
}

// Wall time is reported because CPU time could miss the waiting inside glFinish().
BENCHMARK(frame)->Arg(None)->Arg(Culled)->Arg(Unculled)->Arg(Raw)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
   return Bench::runFrameBenchmarks(argc, argv, start, "no OpenGL display device or no foliage");
}
