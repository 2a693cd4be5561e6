// The demo building, compiled from its map, placed as a client interior and drawn through the
// client scene graph from outside: light maps on two texture units, the vertex-coloured path of a
// one-unit card, each of the four surface paths in fog, environment maps; and the batch plan of
// the surface passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memStream.h"
#include "dgl/glBinding.h"
#include "dgl/materialList.h"
#include "dgl/materialPropertyMap.h"
#include "dgl/pixelTestSupport.h"
#include "interior/interior.h"
#include "interior/interiorBuilder.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorMapResource.h"
#include "interior/interiorRes.h"
#include "mapCompiler.h"
#include "platform/profiler.h"
#include "sceneGraph/lightInfo.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/collision.h"
#include "sim/netStringTable.h"
#include "sim/worldObjectHooks.h"

namespace interiorRenderPixelTest
{
   // Stands in for a networked ghost, so that server and client copies can live in one process.
   class Instance : public InteriorInstance
   {
   public:
      // Takes the server object's checksum and must be called before registration, as
      // placeBuilding() does.
      void makeGhost(U32 fileCrc)
      {
         mNetFlags |= IsGhost;
         crc = fileCrc;
      }
   };

   /// 16 x 16 texels of two colours in 4-texel checks.
   GBitmap renderChecks(const ColorI& a, const ColorI& b)
   {
      GBitmap bitmap(16, 16, false, RGB);
      for (U32 y = 0; y < 16; y++)
         for (U32 x = 0; x < 16; x++)
            bitmap.setColor(x, y, ((x / 4) + (y / 4)) % 2 ? a : b);
      return bitmap;
   }

   /// Whether two frames agree within `tolerance` on every channel.
   ::testing::AssertionResult sameFrame(const GBitmap& a, const GBitmap& b, U32 tolerance)
   {
      // The bounds come from `a` alone, so `b` must be at least as large. The first pixel out of
      // tolerance ends the comparison and is named in the message; a tolerance of 0 asks for equal
      // colours.
      for (U32 y = 0; y < a.getHeight(); y++)
         for (U32 x = 0; x < a.getWidth(); x++)
         {
            ColorI ca, cb;
            a.getColor(x, y, ca);
            b.getColor(x, y, cb);
            if (std::abs(S32(ca.red) - S32(cb.red)) > S32(tolerance) ||
                std::abs(S32(ca.green) - S32(cb.green)) > S32(tolerance) ||
                std::abs(S32(ca.blue) - S32(cb.blue)) > S32(tolerance))
               return ::testing::AssertionFailure() << "pixel " << x << ", " << y << " differs";
         }
      return ::testing::AssertionSuccess();
   }

   /// A white disc fading to black at its rim, as the light textures are.
   GBitmap falloff()
   {
      constexpr U32 Size = 64;
      GBitmap bitmap(Size, Size, false, RGB);
      for (U32 y = 0; y < Size; y++)
         for (U32 x = 0; x < Size; x++)
         {
            // Texel centres are mapped to -1..1. Texel 31 is at -0.016 on each axis, 0.022 from
            // the middle, which gives 0.978 * 255 = 249; texel 0 is at -0.984, so the corner is
            // 1.39 away and is clamped to 0. Without the clamp the negative value could not be
            // converted to U8.
            const F32 dx = (F32(x) + 0.5f) / Size * 2 - 1, dy = (F32(y) + 0.5f) / Size * 2 - 1;
            U8* p = bitmap.getAddress(x, y);
            p[0] = p[1] = p[2] = U8(std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f) * 255.0f);
         }
      return bitmap;
   }

   /// The one light the dynamic-light hook hands out, when set.
   LightInfo* gTestLight = nullptr;
   // Ignores which object asks and hands out the caller's pointer, not a copy, so a test can move
   // the light between two frames. Returns the number of entries written, never more than `max`.
   U32 chooseTestLight(SceneObject*, LightInfo** out, U32 max)
   {
      if (!gTestLight || max == 0)
         return 0;
      out[0] = gTestLight;
      return 1;
   }

   /// Restores the switches a test turns.
   struct Switches
   {
      // The member initialisers take the values at construction, so a test declares this before it
      // changes anything. Being declared first it is also destroyed last, after the test's own
      // light and hooks.
      RendererPreferences prefs = gRendererPrefs;
      bool texturedFog = InteriorInstance::smTexturedFog;
      bool vertexLighting = InteriorInstance::smVertexLighting;
      bool environmentMaps = InteriorInstance::smShowEnvironmentMaps;
      ~Switches()
      {
         gRendererPrefs = prefs;
         InteriorInstance::smTexturedFog = texturedFog;
         InteriorInstance::smVertexLighting = vertexLighting;
         InteriorInstance::smShowEnvironmentMaps = environmentMaps;
         // The hooks and the light are locals of the test; the globals must not keep pointing to
         // them once it ends.
         InteriorInstance::setRenderHooks(nullptr);
         gTestLight = nullptr;
      }
   };

   /// The world editor's state as the world objects' hook reports it, while a test sets it.
   struct EditorAwake
   {
      // A static, because the hook is a plain function without an argument and has no object to
      // ask.
      static inline bool awake = false;
      static bool isAwake() { return awake; }
      WorldObjectHooks saved = WorldObjects::hooks();
      // Starts as a copy of what is installed, so the other hooks go on working and only the
      // editor query is replaced.
      WorldObjectHooks hooks = saved;
      EditorAwake()
      {
         hooks.isMissionEditorActive = isAwake;
         WorldObjects::setHooks(&hooks);
      }
      ~EditorAwake()
      {
         // The world objects keep the address: what was installed before lives on in a static.
         static WorldObjectHooks restored;
         // Assigned on every destruction, not only initialised once, so a later use of the struct
         // restores what it found itself.
         restored = saved;
         WorldObjects::setHooks(&restored);
         awake = false;
      }
   };

   /// Whether every pixel of the frame is the first one's colour: nothing drawn over the clear.
   bool isBlank(const GBitmap& frame)
   {
      // Compares with the first pixel rather than with a known clear colour, and leaves alpha out.
      ColorI first;
      frame.getColor(0, 0, first);
      for (U32 y = 0; y < frame.getHeight(); y++)
         for (U32 x = 0; x < frame.getWidth(); x++)
         {
            ColorI c;
            frame.getColor(x, y, c);
            if (c.red != first.red || c.green != first.green || c.blue != first.blue)
               return false;
         }
      return true;
   }

   class InteriorRenderPixelTest : public PixelTest
   {
   protected:
      // Compiles the map to interior file bytes once per test, then places them as a server and a
      // client object. The resource types must be installed before the map is loaded, and the
      // textures written before placeBuilding(), since the ghost prepares its materials for
      // drawing when it is registered.
      void SetUp() override
      {
         PixelTest::SetUp();
         Sim::init();
         NetStringTable::create();
         installInteriorResource();
         installInteriorMapResource();
         installSceneGraph();
         createSceneGraphs();

         const std::string source =
            ScratchDirectory::readFile(std::string(KAVREL_TEST_DATA) + "/oneRoomBuilding.map");
         writeFile("interiors/demoBuilding.map", source);
         Resource<InteriorMapResource> map = gResourceManager->load("interiors/demoBuilding.map");
         ASSERT_TRUE(bool(map));
         InteriorResource file;
         file.detailLevels.push_back(MapCompiler::compile(*map));
         ASSERT_NE(file.detailLevels[0], nullptr);
         std::vector<U8> bytes(1 << 22);
         MemStream out(U32(bytes.size()), bytes.data());
         ASSERT_TRUE(file.write(out));
         // Kept so that a test can write the same building under another name and have it loaded
         // afresh.
         mDemoFile.assign(reinterpret_cast<const char*>(bytes.data()), out.getPosition());
         writeFile("interiors/demo.dif", mDemoFile);
         ASSERT_TRUE(writePNGFile(renderChecks(ColorI(150, 140, 120), ColorI(110, 100, 90)), "interiors/stone.png"));
         ASSERT_TRUE(writePNGFile(renderChecks(ColorI(90, 90, 90), ColorI(140, 140, 140)), "interiors/floor.png"));
         ASSERT_TRUE(writePNGFile(renderChecks(ColorI(170, 60, 40), ColorI(120, 40, 30)), "interiors/roof.png"));
         ASSERT_TRUE(writePNGFile(renderChecks(ColorI(40, 60, 160), ColorI(60, 90, 200)), "interiors/ceiling.png"));

         ASSERT_TRUE(writePNGFile(falloff(), "common/lighting/lightFalloffMono.png"));
         placeBuilding("interiors/demo.dif");
      }

      /// A server interior of `file` and its client ghost, which becomes mGhost.
      void placeBuilding(const char* file)
      {
         // The server object is registered first, as the ghost needs its checksum. An earlier
         // building is not removed: it stays in the scene and in mObjects, and only mGhost moves
         // on to the new one.
         Instance* server = new Instance;
         server->setInteriorFile(file);
         ASSERT_TRUE(server->registerObject());
         mObjects.push_back(server);
         Instance* ghost = new Instance;
         ghost->setInteriorFile(file);
         ghost->makeGhost(server->getCRC());
         ASSERT_TRUE(ghost->registerObject());
         mObjects.push_back(ghost);
         mGhost = ghost;
      }
      // Objects are deleted while the simulation and the scene graphs are still there to take them
      // out.
      void TearDown() override
      {
         for (SimObject* object : mObjects)
            object->deleteObject();
         mObjects.clear();
         Sim::shutdown();
         destroySceneGraphs();
         removeSceneGraph();
         NetStringTable::destroy();
         PixelTest::TearDown();
      }

      /// The building from outside its doorway, with the depth test of the 3D view.
      void drawFromOutside()
      {
         // The distance from the camera to its target is sqrt(100 + 400 + 100), about 24.5 units,
         // which the fog settings of the tests have to be read against.
         beginView(lookAt(Point3F(18.0f, -14.0f, 12.0f), Point3F(8.0f, 6.0f, 2.0f)));
         glClear(GL_DEPTH_BUFFER_BIT);
         glEnable(GL_DEPTH_TEST);
         glDepthFunc(GL_LEQUAL);
         gClientSceneGraph->renderScene(~0u);
         glDisable(GL_DEPTH_TEST);
      }

      std::vector<SimObject*> mObjects;
      // Not an owner: it points to an entry of mObjects and is stale once those are deleted, until
      // placeBuilding() sets it again.
      Instance* mGhost = nullptr;
      std::string mDemoFile; ///< the compiled demo building
   };
}

using namespace interiorRenderPixelTest;

TEST_F(InteriorRenderPixelTest, LightMappedFromOutsideOnTwoUnitsAndOne)
{
   Switches restore;
   // Registration alone must have prepared the level; no frame has been drawn yet.
   ASSERT_TRUE(mGhost->getDetailLevel(0)->preparedForRender);
   ASSERT_NE(mGhost->getLightMapHandle(), -1);
   gClientSceneGraph->setVisibleDistance(500.0f);
   gClientSceneGraph->setFogDistance(450.0f);
   ASSERT_TRUE(gGLState.multitexture);
   // Which of the two multitexture paths is right depends on the card's fog-coordinate extension,
   // so the test accepts either and holds both to the same reference image.
   ASSERT_EQ(Interior::chooseRenderPath(), gGLState.fogCoord ? Interior::PathARBFC : Interior::PathARB);
   drawFromOutside();
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
   EXPECT_TRUE(frameMatches("interiorDemoOutside"));
   const std::unique_ptr<GBitmap> twoUnits = readFrame();

   // A one-unit card: light-map colours per vertex. The compiler's maps are flat per surface, so
   // the two agree up to the rounding of the colours.
   gRendererPrefs.disableARBMultitexture = true;
   // The preference is read at each choice, so the building already placed changes path without
   // being loaded again.
   ASSERT_EQ(Interior::chooseRenderPath(), gGLState.fogCoord ? Interior::PathVCFC : Interior::PathVCTF);
   drawFromOutside();
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
   EXPECT_TRUE(sameFrame(*readFrame(), *twoUnits, 8));
}

TEST_F(InteriorRenderPixelTest, TheEditorLeavesAHiddenBuildingOutAndPlacesNewOnesWithTheBaseLightMaps)
{
   Switches restore;
   // Installs the hook with the editor still asleep, so the first frames are drawn as the game
   // draws them.
   EditorAwake editor;
   gClientSceneGraph->setVisibleDistance(500.0f);
   gClientSceneGraph->setFogDistance(450.0f);
   drawFromOutside();
   const std::unique_ptr<GBitmap> shown = readFrame();
   ASSERT_FALSE(isBlank(*shown));

   // Hidden counts only while the editor is awake.
   mGhost->setHidden(true);
   // The flag is set while the editor sleeps, so this frame must equal the first one exactly.
   drawFromOutside();
   EXPECT_TRUE(sameFrame(*readFrame(), *shown, 0)) << "the game draws a hidden building";
   EditorAwake::awake = true;
   drawFromOutside();
   EXPECT_TRUE(isBlank(*readFrame())) << "the editor leaves it out";
   mGhost->setHidden(false);
   drawFromOutside();
   EXPECT_TRUE(sameFrame(*readFrame(), *shown, 0));

   // A ghost placed while the editor is awake holds the file's own light maps; one placed in the
   // game has none of its own until the mission is lit.
   const Interior* detail = mGhost->getDetailLevel(0);
   // Handle 0 stands for the light maps that came with the file; the other handles belong to
   // single instances. The first ghost was placed with the editor asleep, so its own entry is
   // still null.
   ASSERT_GT(InteriorLMManager::getHandles(detail->lmHandle, 0).size(), 0u);
   EXPECT_EQ(InteriorLMManager::getHandles(detail->lmHandle, mGhost->getLightMapHandle())[0], nullptr);
   Instance* inGame = mGhost;
   // The editor is still awake here, and that is what gives this second ghost its maps at
   // registration.
   placeBuilding("interiors/demo.dif");
   ASSERT_NE(mGhost, inGame);
   const TextureHandle* own = InteriorLMManager::getHandles(detail->lmHandle, mGhost->getLightMapHandle())[0];
   ASSERT_NE(own, nullptr);
   // The same texture object, not an equal copy: the new instance shares the file's texture.
   EXPECT_EQ(own->getObject(), InteriorLMManager::getHandles(detail->lmHandle, 0)[0]->getObject());
}

TEST_F(InteriorRenderPixelTest, EachSurfacePathDrawsTheFoggedBuilding)
{
   if (!gGLState.multitexture || !gGLState.fogCoord)
      GTEST_SKIP() << "the four paths need multitexture and the fog-coordinate extension";
   Switches restore;
   // Ties the console variables to the renderer's preferences, since the cases below turn their
   // switches by console name.
   OpenGL::bindPreferences();
   gClientSceneGraph->setFogColor(ColorF(0.6f, 0.7f, 0.9f, 1.0f));
   // Fog runs from 5 to 40 units and the building stands about 25 away, so it is partly fogged and
   // a path that leaves fog out would show.
   gClientSceneGraph->setVisibleDistance(40.0f);
   gClientSceneGraph->setFogDistance(5.0f);
   // Each path through the switches a player turns.
   const struct
   {
      // Each row names the path expected, its reference image, the switches that lead to it and
      // the profiler block it must run in. The last two rows reach one path by different switches,
      // so they share an image but not a block.
      Interior::RenderPath path;
      const char* reference;
      const char* variables[2];
      const char* profilerBlock;
   } cases[] = {
      { Interior::PathARBFC, "interiorDemoFogged", {}, "IRO_RenderARB_FC" },
      { Interior::PathARB, "interiorPathARB", { "$pref::OpenGL::disableEXTFogCoord" }, "IRO_RenderARB" },
      { Interior::PathVCFC, "interiorPathVCFC", { "$pref::Interior::VertexLighting" }, "IRO_Render_VC_FC" },
      { Interior::PathVCTF,
        "interiorPathVCTF",
        { "$pref::OpenGL::disableARBMultitexture", "$pref::Interior::TexturedFog" },
        "Render_VC_TF" },
      // Chosen by preference rather than by a GL without multitexture: the same path, its own block.
      { Interior::PathVCTF,
        "interiorPathVCTF",
        { "$pref::Interior::VertexLighting", "$pref::Interior::TexturedFog" },
        "IRO_Render_VC_TF" },
   };
   std::unique_ptr<GBitmap> byCoordinate;
   for (const auto& c : cases)
   {
      // A row with fewer than two switches leaves null entries, which are skipped.
      for (const char* variable : c.variables)
         if (variable)
            Con::setBoolVariable(variable, true);
      // Set to some path other than the expected one, so a value left over from the row before
      // cannot pass for a frame that never chose its path.
      Interior::lastRenderPath = c.path == Interior::PathARB ? Interior::PathVCFC : Interior::PathARB;
      drawFromOutside();
      // Turned off again before the next row, or the switches would add up and lead to another
      // path.
      for (const char* variable : c.variables)
         if (variable)
            Con::setBoolVariable(variable, false);
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.reference;
      EXPECT_EQ(Interior::lastRenderPath, c.path) << c.reference;
      EXPECT_STREQ(Interior::lastRenderBlock, c.profilerBlock) << c.reference;
      EXPECT_TRUE(frameMatches(c.reference)) << c.reference;
      // Light maps per texel or per vertex, fog per vertex or from the fog texture's 64 distance
      // columns: the same walls in the same haze, to a few steps.
      if (!byCoordinate)
         byCoordinate = readFrame();
      else
         EXPECT_TRUE(sameFrame(*readFrame(), *byCoordinate, 12)) << c.reference;
   }
   // The instance's own steps around the passes are profiler blocks too.
   for (const char* name : { "InteriorRenderObject", "IRO_GetZones", "IRO_ComputeActivePolys", "IRO_RenderSolids" })
   {
      bool found = false;
      // Walks the linked list of profiler roots and stops at the first of that name.
      for (ProfilerRoot* root = ProfilerRoot::getRootList(); root && !found; root = root->mNextRoot)
         found = std::string(root->mName) == name;
      EXPECT_TRUE(found) << name;
   }
}

TEST_F(InteriorRenderPixelTest, EnvironmentMapsOnTheStoneWalls)
{
   Switches restore;
   gClientSceneGraph->setVisibleDistance(500.0f);
   gClientSceneGraph->setFogDistance(450.0f);
   // The map must be named before the client prepares the building: a fresh copy of it.
   for (SimObject* object : mObjects)
      object->deleteObject();
   // mGhost points to a deleted object from here until placeBuilding() below, so nothing may use
   // it in between.
   mObjects.clear();
   GBitmap sky(16, 16, false, RGB);
   // Red grows with x and blue with y, from 40 to 40 + 15 * 13 = 235, which fits a U8. Every texel
   // differs from its neighbours, so wrong coordinates would show in the image.
   for (U32 y = 0; y < 16; y++)
      for (U32 x = 0; x < 16; x++)
         sky.setColor(x, y, ColorI(U8(40 + x * 13), 230, U8(40 + y * 13)));
   ASSERT_TRUE(writePNGFile(sky, "interiors/skyShine.png"));
   MaterialPropertyMap* properties = new MaterialPropertyMap;
   // Registered under this name before the building is placed, so that it can be found when the
   // ghost prepares its materials.
   ASSERT_TRUE(properties->registerObjectWithName("MaterialPropertyMap"));
   mObjects.push_back(properties);
   const char* mapping[] = { "stone", "environment: interiors/skyShine 0.5" };
   properties->addMapping(2, mapping);
   // The same bytes under a new name, so the level is read and prepared anew instead of being
   // taken from the copy already loaded.
   writeFile("interiors/shiny.dif", mDemoFile);
   placeBuilding("interiors/shiny.dif");
   // Only the stone material has a mapping, so one map is counted although the building uses
   // several materials.
   ASSERT_EQ(mGhost->getDetailLevel(0)->envMapCount, 1u);

   const struct
   {
      // With the maps off the frame must match the plain building's reference, although the level
      // was prepared with a map.
      bool show;
      const char* reference;
   } cases[] = { { true, "interiorDemoEnvironmentMap" }, { false, "interiorDemoOutside" } };
   for (const auto& c : cases)
   {
      InteriorInstance::smShowEnvironmentMaps = c.show;
      drawFromOutside();
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.show;
      EXPECT_EQ(Interior::lastRenderPath, Interior::chooseRenderPath());
      // The stone walls are in view; with the maps turned off none is listed for them.
      EXPECT_EQ(Interior::envMapSurfaces.empty(), !c.show) << c.show;
      EXPECT_TRUE(frameMatches(c.reference)) << c.show;
   }
}

TEST(InteriorRender, BatchesBreakAtTheBufferLimits)
{
   Interior level;
   struct Case
   {
      // A winding of n points makes n - 2 triangles and so 3 * (n - 2) indices: 511 gives 3 * 509.
      // 511 points fit one batch, but 10 + 511 do not share one, nor do three times 200, which
      // split into 400 and 200. A winding of 2 makes no batch alone, yet in { 2, 3 } its two
      // points still count among the 5 vertices while adding no index.
      std::vector<U32> windings;
      std::vector<U32> vertices, indices;
   };
   const Case cases[] = {
      { { 511 }, { 511 }, { 3 * 509 } },
      { { 10, 511 }, { 10, 511 }, { 24, 3 * 509 } },
      { { 200, 200, 200 }, { 400, 200 }, { 3 * 396, 3 * 198 } },
      { { 3 }, { 3 }, { 3 } },
      { { 2 }, {}, {} },
      { { 2, 3 }, { 5 }, { 3 } },
   };
   for (const Case& c : cases)
   {
      level.surfaces.clear();
      std::vector<U16> list;
      for (U32 w : c.windings)
      {
         InteriorSurface surface{};
         surface.windingCount = w;
         // Taken before the push, so it is the index the surface is about to get.
         list.push_back(U16(level.surfaces.size()));
         level.surfaces.push_back(surface);
      }
      Vector<U32> vertices, indices;
      level.planBatches(list.data(), U32(list.size()), vertices, indices);
      EXPECT_EQ(std::vector<U32>(vertices.begin(), vertices.end()), c.vertices) << c.windings.size();
      EXPECT_EQ(std::vector<U32>(indices.begin(), indices.end()), c.indices) << c.windings.size();
   }
}

TEST_F(InteriorRenderPixelTest, DetailAdjustIsClampedByTheChoice)
{
   // Saved by hand, as Switches does not cover this setting.
   const F32 before = InteriorInstance::smDetailAdjust;
   const struct
   {
      // 0.1 is raised to 0.3, 5 is cut to 1, and 0.5 lies within the range and stays.
      F32 set, read;
   } cases[] = { { 0.1f, 0.3f }, { 5.0f, 1.0f }, { 0.5f, 0.5f } };
   for (const auto& c : cases)
   {
      InteriorInstance::smDetailAdjust = c.set;
      // The choice writes the clamped value back into the static, which is what the next line
      // reads. The level is 0 because the building has a single one.
      EXPECT_EQ(mGhost->chooseDetailLevel(nullptr, Point3F(0, 0, 0)), 0);
      EXPECT_FLOAT_EQ(InteriorInstance::smDetailAdjust, c.read) << c.set;
   }
   InteriorInstance::smDetailAdjust = before;
}

TEST_F(InteriorRenderPixelTest, AnimatedLightRefreshAddsToTheUnlitTexels)
{
   Interior* level = InteriorBuilder::buildRooms(1);
   // Ties surface 0 to the level's first light state entry, so that the refresh below has a
   // surface to light.
   level->surfaces[0].lightCount = 1;
   level->surfaces[0].lightStateInfoStart = 0;
   InteriorResource file;
   file.detailLevels.push_back(level);
   std::vector<U8> bytes(1 << 20);
   MemStream out(U32(bytes.size()), bytes.data());
   ASSERT_TRUE(file.write(out));
   writeFile("interiors/lit.dif", std::string(reinterpret_cast<const char*>(bytes.data()), out.getPosition()));
   ASSERT_TRUE(writePNGFile(renderChecks(ColorI(200, 200, 200), ColorI(100, 100, 100)), "interiors/wall.png"));
   ASSERT_TRUE(writePNGFile(renderChecks(ColorI(90, 90, 90), ColorI(140, 140, 140)), "interiors/floor.png"));
   Instance* server = new Instance;
   server->setInteriorFile("interiors/lit.dif");
   ASSERT_TRUE(server->registerObject());
   mObjects.push_back(server);
   Instance* ghost = new Instance;
   ghost->setInteriorFile("interiors/lit.dif");
   ghost->makeGhost(server->getCRC());
   ASSERT_TRUE(ghost->registerObject());
   mObjects.push_back(ghost);

   Interior* detail = ghost->getDetailLevel(0);
   ASSERT_TRUE(detail->preparedForRender);
   // The accessor gives a const view, while updateLightMap() below is handed the entry as one it
   // may change.
   InteriorLightInfo& info = const_cast<InteriorLightInfo&>(ghost->getLightInfo()[0]);
   ASSERT_FALSE(info.stateDataInfo.empty());
   const InteriorStateDataInfo& light = info.stateDataInfo[0];
   ASSERT_NE(light.intensityMap, nullptr);
   TextureHandle* texture = InteriorLMManager::getHandle(detail->lmHandle, ghost->getLightMapHandle(), 0);
   ASSERT_NE(texture, nullptr);
   // A copy taken before any refresh, the base that each pass below is measured against.
   const GBitmap unlit(*texture->getBitmap());
   const InteriorSurface& surface = detail->surfaces[0];

   // Twice on each upload path: a second refresh starts again from the unlit texels.
   for (const bool wholeTexture : { false, false, true, true })
   {
      // Chooses between uploading just the changed rectangle and uploading the whole texture; both
      // must end in the same texels.
      Con::setBoolVariable("$pref::OpenGL::disableSubImage", wholeTexture);
      ghost->updateLightMap(detail, info, 0);
      std::vector<U8> texels(unlit.getWidth() * unlit.getHeight() * 3);
      glBindTexture(GL_TEXTURE_2D, texture->getGLName());
      // Rows are read tightly packed. With the default alignment of 4, a width whose three bytes
      // per texel are no multiple of 4 would be padded and overrun the buffer.
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      // Read back from GL, because the refresh is meant to change the texture and not the bitmap
      // in memory.
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
      const U8 colour[3] = { light.curColor.red, light.curColor.green, light.curColor.blue };
      for (U32 y = 0; y < surface.mapSizeY; y++)
         for (U32 x = 0; x < surface.mapSizeX; x++)
         {
            // The surface owns a rectangle of the shared light map. The bitmap and the texture are
            // addressed with its offset, the intensity map without it, in rows of mapSizeX.
            const U8* before = unlit.getAddress(surface.mapOffsetX + x, surface.mapOffsetY + y);
            const U8* after = &texels[((surface.mapOffsetY + y) * unlit.getWidth() + surface.mapOffsetX + x) * 3];
            const U32 intensity = light.intensityMap[y * surface.mapSizeX + x];
            // The colour is scaled by the intensity in 256ths, rounded, added and capped: 200 at
            // intensity 128 adds (25600 + 128) >> 8 = 100, so 180 becomes 255 rather than 280.
            // Full colour at full intensity adds 254.
            for (U32 c = 0; c < 3; c++)
               ASSERT_EQ(after[c], std::min(255u, before[c] + ((colour[c] * intensity + 128) >> 8)))
                  << wholeTexture << " " << x << ", " << y << " " << c;
         }
      // The bitmap has to stay unlit, since the next refresh starts from it; if the light were
      // written into it, repeated refreshes would grow brighter and brighter.
      EXPECT_EQ(std::memcmp(texture->getBitmap()->getBits(), unlit.getBits(), texels.size()), 0);
   }
   Con::setBoolVariable("$pref::OpenGL::disableSubImage", false);
}

TEST_F(InteriorRenderPixelTest, ADynamicLightBrightensTheWallItReaches)
{
   Switches restore;
   gClientSceneGraph->setVisibleDistance(500.0f);
   gClientSceneGraph->setFogDistance(450.0f);
   drawFromOutside();
   const std::unique_ptr<GBitmap> unlit = readFrame();

   // A white light two units in front of the wall the camera looks at.
   RayInfo hit;
   // Uses the camera and target of drawFromOutside(), so the point hit is in the middle of the
   // frame.
   ASSERT_TRUE(mGhost->castRay(Point3F(18.0f, -14.0f, 12.0f), Point3F(8.0f, 6.0f, 2.0f), &hit));
   LightInfo light;
   light.type = LightInfo::Point;
   // With radius 6 and 2 units of distance the light covers a circle of radius sqrt(36 - 4), about
   // 5.7 units, on the wall.
   light.pos = hit.point + hit.normal * 2.0f;
   light.color = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   light.radius = 6.0f;
   // The hook reads this pointer on every frame, so moving the light below needs no further call.
   gTestLight = &light;
   InteriorRenderHooks hooks;
   hooks.chooseDynamicLights = chooseTestLight;
   InteriorInstance::setRenderHooks(&hooks);
   drawFromOutside();
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
   EXPECT_TRUE(frameMatches("interiorDemoDynamicLight"));

   // The light only adds: brighter where it reaches, nowhere darker.
   const std::unique_ptr<GBitmap> lit = readFrame();
   U32 brighter = 0;
   for (U32 y = 0; y < lit->getHeight(); y++)
      for (U32 x = 0; x < lit->getWidth(); x++)
      {
         ColorI a, b;
         unlit->getColor(x, y, a);
         lit->getColor(x, y, b);
         const S32 before = a.red + a.green + a.blue, after = b.red + b.green + b.blue;
         // The sums run over three channels, so the slack of 3 allows one step of rounding in
         // each.
         EXPECT_GE(after + 3, before) << x << ", " << y;
         brighter += after > before + 30;
      }
   EXPECT_GT(brighter, 40u) << "the lit patch covers some of the wall";

   // Moved out of reach, the cached surfaces are rebuilt and nothing is added.
   light.pos = hit.point + hit.normal * 50.0f;
   // 50 units from the wall with a radius of 6, so the surfaces cached for the earlier position
   // must be dropped.
   drawFromOutside();
   EXPECT_TRUE(sameFrame(*readFrame(), *unlit, 2));
}

TEST(InteriorRender, LightReachAndFalloffCoordinates)
{
   Interior level;
   level.planes.push_back(PlaneF(0.0f, 0.0f, 1.0f, 0.0f)); // z = 0, facing +z
   InteriorSurface up{}, down{};
   up.planeIndex = 0;
   // Plane 0 with the reversed flag, so the front of this surface is below z = 0.
   down.planeIndex = Interior::PlaneReversed;
   struct Case
   {
      const char* what;
      const InteriorSurface* surface;
      // Alpha falls linearly with the distance from the plane: 1 - 2 / 4 = 0.5 at height 2. At 4
      // it would reach 0, and that already counts as unlit. Depth 2 below gives the same 0.5 when
      // back faces are admitted or the plane is reversed.
      F32 height;
      bool backFaces, lit;
      F32 alpha;
   } cases[] = {
      { "on the plane", &up, 0.0f, false, true, 1.0f },
      { "half the radius above", &up, 2.0f, false, true, 0.5f },
      { "at the radius", &up, 4.0f, false, false, 0.0f },
      { "below, facing away", &up, -2.0f, false, false, 0.0f },
      { "below, back faces admitted", &up, -2.0f, true, true, 0.5f },
      { "below a reversed plane", &down, -2.0f, false, true, 0.5f },
   };
   for (const Case& c : cases)
   {
      Interior::LightSurfaceSetup setup;
      const Point3F light(3.0f, -1.0f, c.height);
      EXPECT_EQ(level.computeLightTexCoords(*c.surface, light, 4.0f, c.backFaces, setup), c.lit) << c.what;
      // The setup is checked only for a lit surface; an unlit one makes no promise about it.
      if (!c.lit)
         continue;
      EXPECT_NEAR(setup.alpha, c.alpha, 1e-5f) << c.what;
      // The light's centre on the plane maps to the middle of the falloff texture, the rim of its
      // circle to the texture's edge.
      const Point3F centre(3.0f, -1.0f, 0.0f);
      EXPECT_NEAR(setup.planeA.distToPlane(centre), 0.0f, 1e-5f) << c.what;
      EXPECT_NEAR(setup.planeB.distToPlane(centre), 0.0f, 1e-5f) << c.what;
      // The sphere of radius 4 cuts the plane in a circle: at height 2 its radius is sqrt(16 - 4),
      // about 3.46. One rim's length along planeA's normal must scale to 1, so the scale is the
      // inverse of that radius, not of the light's.
      const F32 rim = std::sqrt(16.0f - c.height * c.height);
      const Point3F edge = centre + Point3F(setup.planeA.x, setup.planeA.y, setup.planeA.z) * rim;
      EXPECT_NEAR(setup.planeA.distToPlane(edge) * setup.scale, 1.0f, 1e-4f) << c.what;
   }
}

TEST_F(InteriorRenderPixelTest, AStaticMeshIsDrawnOverTheFloor)
{
   Switches restore;
   gClientSceneGraph->setVisibleDistance(500.0f);
   gClientSceneGraph->setFogDistance(450.0f);
   ASSERT_TRUE(writePNGFile(renderChecks(ColorI(200, 200, 200), ColorI(100, 100, 100)), "interiors/wall.png"));
   ASSERT_TRUE(writePNGFile(renderChecks(ColorI(90, 90, 90), ColorI(140, 140, 140)), "interiors/floor.png"));
   ASSERT_TRUE(writePNGFile(renderChecks(ColorI(230, 140, 30), ColorI(200, 110, 20)), "interiors/crate.png"));
   std::unique_ptr<GBitmap> frames[2];
   for (const bool withMesh : { false, true })
   {
      Interior* level = InteriorBuilder::buildRooms(1);
      if (withMesh)
         InteriorBuilder::addStaticMesh(*level);
      InteriorResource file;
      file.detailLevels.push_back(level);
      std::vector<U8> bytes(1 << 20);
      MemStream out(U32(bytes.size()), bytes.data());
      ASSERT_TRUE(file.write(out));
      // A name for each variant, so the second pass loads its own file and not the first one's
      // resource.
      const std::string name = withMesh ? "interiors/mesh.dif" : "interiors/room.dif";
      writeFile(name, std::string(reinterpret_cast<const char*>(bytes.data()), out.getPosition()));
      Instance* server = new Instance;
      server->setInteriorFile(name.c_str());
      // Moved 100 units along x because the demo building from SetUp() still stands at the origin.
      MatrixF away(true);
      away.setPosition(Point3F(100, 0, 0));
      server->setTransform(away);
      ASSERT_TRUE(server->registerObject());
      mObjects.push_back(server);
      Instance* ghost = new Instance;
      ghost->setInteriorFile(name.c_str());
      ghost->makeGhost(server->getCRC());
      ghost->setTransform(away);
      ASSERT_TRUE(ghost->registerObject());
      mObjects.push_back(ghost);

      beginView(lookAt(Point3F(105, 2, 6), Point3F(105, 5, 1)));
      glClear(GL_DEPTH_BUFFER_BIT);
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LEQUAL);
      gClientSceneGraph->renderScene(~0u);
      glDisable(GL_DEPTH_TEST);
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      // The flag serves as index: 0 is the bare room, 1 the one with the mesh.
      frames[withMesh] = readFrame();
      // Both objects go before the next pass, or the two rooms would be drawn in the same place;
      // they are the last two entries of the list, which is shortened to match.
      ghost->deleteObject();
      server->deleteObject();
      mObjects.resize(mObjects.size() - 2);
   }
   EXPECT_TRUE(matchesReferenceImage(*frames[1], "interiorStaticMesh", DefaultTolerance));
   // The crate's orange (under its light map) where the quad lies; the floor around it as before.
   ColorI middle, plain;
   frames[1]->getColor(32, 32, middle);
   frames[0]->getColor(32, 32, plain);
   // The crate's two colours have red 200 and 180 above blue, so more than 60 remains even where
   // the light map darkens them to less than half.
   EXPECT_GT(S32(middle.red) - S32(middle.blue), 60) << "orange";
   EXPECT_GT(std::abs(S32(middle.red) - S32(plain.red)) + std::abs(S32(middle.blue) - S32(plain.blue)), 60)
      << "the floor there without the mesh";
   ColorI edge, edgePlain;
   // A pixel near the frame's border, outside the mesh: it has to be equal in both frames, so
   // adding a mesh may not disturb the surfaces around it.
   frames[1]->getColor(32, 62, edge);
   frames[0]->getColor(32, 62, edgePlain);
   EXPECT_EQ(edge, edgePlain);
}
