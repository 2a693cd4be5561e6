// Frame cost of the sky (box, three cloud layers, fog bands) and of a water block at 800 x 600 on
// the software rasteriser, next to the same frame with nothing in it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "benchSupport.h"
#include "benchWindow.h"
#include "core/bitStream.h"
#include "core/fileStream.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/displayDevice.h"
#include "dgl/gBitmap.h"
#include "dgl/glBinding.h"
#include "dgl/textureManager.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/netStringTable.h"
#include "sky/sky.h"
#include "water/waterBlock.h"

namespace
{
   constexpr S32 WindowWidth = 800;
   constexpr S32 WindowHeight = 600;

   // A scene object marked as the client's copy. The flag is set in the constructor, so it is
   // already there when registerObject runs; the member needs this-> because it comes from a base
   // that depends on the template parameter.
   template <class Base> class Ghost : public Base
   {
   public:
      Ghost() { this->mNetFlags |= NetObject::IsGhost; }
   };

   // Writes a checkerboard of 8 x 8 texel squares: texel (0, 0) takes b and texel (8, 0) takes a.
   // The name is relative to the scratch folder that start moves into, and a failed open or write
   // returns false.
   bool writeTexture(const char* name, const ColorI& a, const ColorI& b)
   {
      GBitmap bitmap(64, 64, false, RGBA);
      for (U32 y = 0; y < 64; y++)
         for (U32 x = 0; x < 64; x++)
            bitmap.setColor(x, y, ((x / 8 + y / 8) & 1) ? a : b);
      FileStream stream;
      return gResourceManager->openFileForWrite(stream, name) && bitmap.writePNG(stream, true);
   }

   // Carries an object's state to its ghost without a connection: packed into a buffer, then
   // unpacked from just the bytes written. The packed state has to fit in 1,500 bytes. Callers
   // name T outright, since an object and its ghost have different types and deduction would fail.
   template <class T> void send(T& from, T& to, U32 mask)
   {
      U8 buffer[1500];
      BitStream out(buffer, sizeof(buffer));
      from.packUpdate(nullptr, mask, &out);
      BitStream in(buffer, S32(out.getPosition()));
      to.unpackUpdate(nullptr, &in);
   }

   bool start()
   {
      // The final 0 keeps a driver that the environment already names, so offscreen is only the
      // default.
      setenv("SDL_VIDEODRIVER", "offscreen", 0);
      Bench::startEngine(Bench::Objects);
      FrameAllocator::init(3 * 1024 * 1024);
      Platform::init();
      Con::setVariable("$pref::Video::resolution", "800 600 32");
      Video::installVideo();
      Platform::initWindow(WindowWidth, WindowHeight, "sky and water bench");
      if (!Video::getCurrentDevice())
         return false;
      // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
      // literal. After the chdir the relative paths below land in the new folder.
      char directory[] = "/tmp/kavrelSkyBenchXXXXXX";
      if (!mkdtemp(directory) || chdir(directory) != 0)
         return false;
      ResourceManager::create();
      installBitmapResources();
      TextureManager::create();
      NetStringTable::create();
      installSceneGraph();
      Sky::install();
      createSceneGraphs();

      const char* names[] = { "face0", "face1", "face2", "face3", "face4", "face5", "env", "cloud", "cloud", "cloud" };
      FileStream list;
      if (!gResourceManager->openFileForWrite(list, "sky/sky.dml"))
         return false;
      list.write(U8(1));
      // This count must equal the number of names. Each name follows as a length byte and its
      // characters without a terminator: face0 is a 5 and then five letters.
      list.write(U32(10));
      for (const char* name : names)
      {
         list.write(U8(std::strlen(name)));
         list.write(U32(std::strlen(name)), name);
         // The list holds bare names while the files carry the .png ending. The cloud name stands
         // three times, so its file is just written again with the same content.
         if (!writeTexture((std::string("sky/") + name + ".png").c_str(), ColorI(90, 120, 220, 200),
                           ColorI(200, 210, 240, 80)))
            return false;
      }
      list.close();
      for (const char* name : { "water/surface.png", "water/over.png", "water/shore.png", "water/specular.png" })
         if (!writeTexture(name, ColorI(40, 90, 200, 160), ColorI(70, 140, 230, 220)))
            return false;

      Sky* sky = new Sky;
      sky->materialList = gStringTable->insert("sky/sky.dml", true);
      sky->visibleDistance = 1000.0f;
      sky->cloudHeightPer[0] = 0.3f;
      sky->cloudHeightPer[1] = 0.35f;
      sky->cloudHeightPer[2] = 0.4f;
      sky->setFogVolume(0, Point3F(300, 0, 40));
      if (!sky->registerObject())
         return false;
      // The ghost takes its state before it is registered, so whatever the update carries is in
      // place by the time it joins the scene. The water below follows the same order.
      Ghost<Sky>* skyGhost = new Ghost<Sky>;
      send<Sky>(*sky, *skyGhost, Sky::InitMask | Sky::VisibilityMask);
      if (!skyGhost->registerObject())
         return false;

      WaterBlock* water = new WaterBlock;
      MatrixF at(true);
      // Offset by half of the 1,000-unit scale in x and y, which centres the block on the origin
      // and puts it under the camera of drawFrame at (0, -100, 60).
      at.setPosition(Point3F(-500, -500, 0));
      water->setTransform(at);
      water->setScale(Point3F(1000, 1000, 20));
      water->surfaceTexture = gStringTable->insert("water/surface", true);
      water->envMapOverTexture = gStringTable->insert("water/over", true);
      water->shoreTexture = gStringTable->insert("water/shore", true);
      water->specularMaskTex = gStringTable->insert("water/specular", true);
      if (!water->registerObject())
         return false;
      Ghost<WaterBlock>* waterGhost = new Ghost<WaterBlock>;
      send<WaterBlock>(*water, *waterGhost, 1);
      return waterGhost->registerObject();
   }

   /// One frame from a camera above the water looking at the horizon, drawing the objects of the
   /// mask; glFinish makes the rasterising count.
   void drawFrame(U32 mask)
   {
      dgl::setDefaultGLState();
      glViewport(0, 0, WindowWidth, WindowHeight);
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      dgl::setViewport(RectI(0, 0, WindowWidth, WindowHeight));
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      // The half extents 0.1 and 0.075 have the 4:3 shape of the window, so a change to its size
      // needs a change here. With the near plane at 0.1 the view is 90 degrees wide; the far plane
      // equals the sky's visibleDistance.
      dgl::setFrustum(-0.1, 0.1, -0.075, 0.075, 0.1, 1000.0);
      glMatrixMode(GL_MODELVIEW);
      // This places the camera in the world, and the inverse turns it into the world-to-camera
      // matrix that GL wants. The tilt of 0.2 radians is less than half the vertical view angle,
      // about 0.64, so the horizon stays in the picture.
      MatrixF view(Euler3F(0.2f, 0, 0), Point3F(0, -100, 60));
      view.affineInverse();
      dgl::loadMatrix(view);
      gClientSceneGraph->renderScene(mask);
      glFinish();
   }

   /// The frame of `mask` read back, and the pixels it covers against an empty frame.
   U32 coveredBy(U32 mask, std::vector<U8>* frame = nullptr)
   {
      // The empty frame goes through the same path as the drawn one, so the two differ only by the
      // objects of the mask.
      drawFrame(0);
      const std::vector<U8> empty = Bench::readFrame(WindowWidth, WindowHeight);
      drawFrame(mask);
      const std::vector<U8> drawn = Bench::readFrame(WindowWidth, WindowHeight);
      if (frame)
         *frame = drawn;
      return Bench::coveredPixels(drawn, empty);
   }

   void frames(benchmark::State& state, U32 mask)
   {
      // Only this loop is timed; the frames drawn and read back below for the checks do not count.
      for (auto _ : state)
         drawFrame(mask);
      // What each object draws: the sky fills the view, the water the part below the horizon (more
      // than a third of it), and together the water's pixels are not the sky's, nor the rest the
      // water's frame.
      const U32 all = U32(WindowWidth * WindowHeight);
      std::vector<U8> sky, water, both;
      switch (mask)
      {
         case 0:
         {
            drawFrame(0);
            const std::vector<U8> empty = Bench::readFrame(WindowWidth, WindowHeight);
            // Every byte has to be 0, which matches the black that drawFrame clears to. Another
            // clear colour there would fail this check.
            Bench::require(std::count(empty.begin(), empty.end(), U8(0)) == S64(empty.size()),
                           "the empty frame is not the clear colour");
            break;
         }
         case EnvironmentObjectType:
            Bench::require(coveredBy(mask) == all, "the sky does not fill the view");
            break;
         case WaterObjectType:
         {
            const U32 covered = coveredBy(mask);
            // Of the 480,000 pixels the water must cover more than 160,000 but not all of them.
            Bench::require(covered > all / 3 && covered < all, "the water does not fill the view below the horizon");
            break;
         }
         default:
         {
            coveredBy(EnvironmentObjectType, &sky);
            const U32 waterCovered = coveredBy(WaterObjectType, &water);
            Bench::require(coveredBy(mask, &both) == all, "the sky and water do not fill the view");
            // Each object must show in the joint frame over at least half of its share. If the
            // water alone covers 280,000 pixels, the joint frame must differ from the sky's in
            // 140,000 and from the water's in 100,000.
            Bench::require(Bench::coveredPixels(both, sky) >= waterCovered / 2, "no water over the sky");
            Bench::require(Bench::coveredPixels(both, water) >= (all - waterCovered) / 2, "no sky beside the water");
         }
      }
   }

   void emptyFrame(benchmark::State& state)
   {
      frames(state, 0);
   }
   void skyFrame(benchmark::State& state)
   {
      frames(state, EnvironmentObjectType);
   }
   void waterFrame(benchmark::State& state)
   {
      frames(state, WaterObjectType);
   }
   void skyAndWaterFrame(benchmark::State& state)
   {
      frames(state, EnvironmentObjectType | WaterObjectType);
   }
}

// Wall time is used because a software rasteriser may work on threads of its own, which the CPU
// time of the calling thread would miss.
BENCHMARK(emptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(skyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(waterFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(skyAndWaterFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   if (!start())
   {
      std::fprintf(stderr, "no OpenGL display device or no scene\n");
      return 1;
   }
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   // The process ends here; the display, the scratch folder's files and the objects go with it.
   std::_Exit(0);
}
