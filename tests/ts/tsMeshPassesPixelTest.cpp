// Shapes on Mesa beyond the plain material: a decal, detail, light and environment maps on extra
// units and as separate passes, and a sorted translucent mesh seen from both sides.
#include <gtest/gtest.h>

#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "shapeTestSupport.h"
#include "ts/tsPartInstance.h"
#include "ts/tsShapeBuilder.h"
#include "ts/tsShapeInstance.h"

using namespace ShapeTest;

namespace tsMeshPassesPixelTest
{
   typedef TSShapeBuilder::Mesh Mesh;
   using Prim = TSMesh::Primitive;

   constexpr U32 PanelMaterial = 0, MarkMaterial = 1, DetailMaterial = 2, ReflectMaterial = 3, LightMaterial = 4,
                 RedMaterial = 5, BlueMaterial = 6;

   /// A quad in the plane y = `y` over x0..x1 and z0..z1, facing -y (clockwise seen from there)
   /// and, when `twoSided`, +y too.
   void addQuad(Mesh& mesh, F32 y, F32 x0, F32 x1, F32 z0, F32 z1, U32 material, bool twoSided)
   {
      const U16 base = U16(mesh.vertices.size());
      const F32 corners[4][2] = { { x0, z0 }, { x0, z1 }, { x1, z0 }, { x1, z1 } };
      for (const auto& c : corners)
      {
         mesh.vertices.push_back(Point3F(c[0], y, c[1]));
         mesh.normals.push_back(Point3F(0, -1, 0));
         mesh.texCoords.push_back(Point2F((c[0] - x0) / (x1 - x0), (c[1] - z0) / (z1 - z0)));
      }
      const U16 front[4] = { 0, 1, 2, 3 };
      const U16 back[4] = { 0, 2, 1, 3 };
      for (S32 side = 0; side < (twoSided ? 2 : 1); side++)
      {
         const U16 start = U16(mesh.indices.size());
         for (U16 k : side == 0 ? front : back)
            mesh.indices.push_back(U16(base + k));
         mesh.primitives.push_back({ start, 4, Prim::Strip | material });
      }
      mesh.verticesPerFrame = S32(mesh.vertices.size());
   }

   TSMaterialList* panelMaterials()
   {
      TSMaterialList* list = new TSMaterialList;
      const U32 wrap = TSMaterialList::MatWrapS | TSMaterialList::MatWrapT;
      list->push("panel", wrap, ReflectMaterial, -1, DetailMaterial, 2.0f, 1.0f, LightMaterial);
      list->push("mark", TSMaterialList::MatTranslucent);
      list->push("detail", wrap);
      list->push("reflect", wrap);
      list->push("light", 0);
      list->push("red", TSMaterialList::MatTranslucent);
      list->push("blue", TSMaterialList::MatTranslucent);
      return list;
   }

   /// A panel 2 wide and 2 high facing -y, with a decal of the mark over its middle.
   TSShape* makePanel()
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      const S32 object = b.addObject("panel", root, 1);
      addQuad(b.meshes[b.objects[object].firstMesh], 0.0f, -1.0f, 1.0f, 0.0f, 2.0f, PanelMaterial, false);
      b.decals.push_back({ b.name("mark"), 1, S32(b.meshes.size()), object, -1 });
      Mesh decal;
      decal.type = TSMesh::DecalMeshType;
      decal.primitives.push_back({ 0, 4, Prim::Strip | MarkMaterial });
      for (U16 i : { U16(0), U16(1), U16(2), U16(3) })
         decal.indices.push_back(i);
      decal.frameStartPrimitive.push_back(0);
      // The mark spans x -0.5..0.5 and z 0.5..1.5; outside it the clamped texture is clear.
      decal.texGenS.push_back(Point4F(1.0f, 0.0f, 0.0f, 0.5f));
      decal.texGenT.push_back(Point4F(0.0f, 0.0f, 1.0f, -0.5f));
      decal.decalMaterial = MarkMaterial;
      b.meshes.push_back(decal);
      b.decalStates.push_back({ 0 });
      b.addSubshape();
      b.addDetail("detail64", 0, 0, 64.0f);
      return b.build(panelMaterials());
   }

   /// Two overlapping translucent two-sided quads, red at y 0.3 and blue at y -0.3, in one sorted
   /// mesh whose clusters draw the farther one first from either side.
   TSShapeBuilder sortedBuilder()
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      const S32 object = b.addObject("glass", root, 1);
      Mesh& mesh = b.meshes[b.objects[object].firstMesh];
      mesh.type = TSMesh::SortedMeshType;
      addQuad(mesh, 0.3f, -1.0f, 0.4f, 0.2f, 1.6f, RedMaterial, true);
      addQuad(mesh, -0.3f, -0.4f, 1.0f, 0.4f, 1.8f, BlueMaterial, true);
      const Point3F up(0, 1, 0);
      // 0: red then 4 (blue); 1: blue then 3 (red); 2: the decision at the plane y = 0.
      mesh.clusters.push_back({ 0, 2, up, 0.0f, 4, 4 });
      mesh.clusters.push_back({ 2, 4, up, 0.0f, 3, 3 });
      mesh.clusters.push_back({ 0, 0, up, 0.0f, 1, 0 });
      mesh.clusters.push_back({ 0, 2, up, 0.0f, -1, -1 });
      mesh.clusters.push_back({ 2, 4, up, 0.0f, -1, -1 });
      mesh.startCluster.push_back(2);
      mesh.firstVertex.push_back(0);
      mesh.frameVertexCount.push_back(mesh.verticesPerFrame);
      mesh.firstTexCoord.push_back(0);
      b.addSubshape();
      b.addDetail("detail64", 0, 0, 64.0f);
      return b;
   }

   GBitmap* solid(U32 size, U8 r, U8 g, U8 b, S32 alpha = -1)
   {
      GBitmap* bitmap = new GBitmap(size, size, false, alpha < 0 ? RGB : RGBA);
      for (U32 y = 0; y < size; y++)
         for (U32 x = 0; x < size; x++)
         {
            U8* p = bitmap->getAddress(x, y);
            p[0] = r;
            p[1] = g;
            p[2] = b;
            if (alpha >= 0)
               p[3] = U8(alpha);
         }
      return bitmap;
   }

   class MeshPassesPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         PixelTest::SetUp();
         installShapeResources();
         writeTextures();
         ShapePtr panel(makePanel());
         writeFile(path("shapes/panel.dts"), bytesOf(*panel));
         ShapePtr sorted(sortedBuilder().build(panelMaterials()));
         writeFile(path("shapes/sorted.dts"), bytesOf(*sorted));
         TSShapeInstance::setupFog(0.0f, Point3F(0, 0, 0));
      }

      void TearDown() override
      {
         mInstance.reset();
         mShape = Resource<TSShape>();
         TSShapeInstance::destroy();
         gRendererPrefs.disableARBMultitexture = false;
         gRendererPrefs.disableEXTTexEnvCombine = false;
         PixelTest::TearDown();
      }

      void writeTextures()
      {
         // A warm checker on the panel; a green disc fading out for the mark.
         std::unique_ptr<GBitmap> panel(solid(16, 0, 0, 0));
         for (U32 y = 0; y < 16; y++)
            for (U32 x = 0; x < 16; x++)
            {
               U8* p = panel->getAddress(x, y);
               const bool dark = ((x / 4) + (y / 4)) & 1;
               p[0] = dark ? 120 : 200;
               p[1] = dark ? 80 : 150;
               p[2] = dark ? 40 : 90;
            }
         ASSERT_TRUE(writePNGFile(*panel, "shapes/panel.png"));
         std::unique_ptr<GBitmap> mark(solid(16, 40, 220, 60, 0));
         for (U32 y = 0; y < 16; y++)
            for (U32 x = 0; x < 16; x++)
            {
               const F32 dx = F32(x) - 7.5f, dy = F32(y) - 7.5f;
               mark->getAddress(x, y)[3] = dx * dx + dy * dy < 36.0f ? 255 : 0;
            }
         ASSERT_TRUE(writePNGFile(*mark, "shapes/mark.png"));
         // Detail stripes around neutral grey.
         std::unique_ptr<GBitmap> detail(solid(8, 0, 0, 0));
         for (U32 y = 0; y < 8; y++)
            for (U32 x = 0; x < 8; x++)
            {
               U8* p = detail->getAddress(x, y);
               p[0] = p[1] = p[2] = (x / 2) & 1 ? 80 : 176;
            }
         ASSERT_TRUE(writePNGFile(*detail, "shapes/detail.png"));
         std::unique_ptr<GBitmap> reflect(solid(8, 255, 255, 255));
         ASSERT_TRUE(writePNGFile(*reflect, "shapes/reflect.png"));
         // Light falls off from left to right.
         std::unique_ptr<GBitmap> light(solid(16, 0, 0, 0));
         for (U32 y = 0; y < 16; y++)
            for (U32 x = 0; x < 16; x++)
            {
               U8* p = light->getAddress(x, y);
               p[0] = p[1] = p[2] = U8(255 - x * 12);
            }
         ASSERT_TRUE(writePNGFile(*light, "shapes/light.png"));
         std::unique_ptr<GBitmap> red(solid(8, 230, 40, 30, 170));
         ASSERT_TRUE(writePNGFile(*red, "shapes/red.png"));
         std::unique_ptr<GBitmap> blue(solid(8, 30, 60, 230, 170));
         ASSERT_TRUE(writePNGFile(*blue, "shapes/blue.png"));
         // A sky of blue above white for the sphere map.
         std::unique_ptr<GBitmap> sky(solid(32, 0, 0, 0));
         for (U32 y = 0; y < 32; y++)
            for (U32 x = 0; x < 32; x++)
            {
               U8* p = sky->getAddress(x, y);
               p[0] = p[1] = y < 16 ? 40 : 240;
               p[2] = 240;
            }
         ASSERT_TRUE(writePNGFile(*sky, "shapes/sky.png"));
      }

      void load(const char* file)
      {
         mInstance.reset();
         mShape = Resource<TSShape>(gResourceManager->load(file));
         ASSERT_FALSE(mShape.isNull());
         mInstance = std::make_unique<TSShapeInstance>(mShape, true);
         // Each test turns on the maps it draws.
         mInstance->maxDetailMapDetail = -1;
         mInstance->maxLightMapDetail = -1;
      }

      void draw(const Point3F& eye, F32 intra = 1.0f)
      {
         beginView(lookAt(eye, Point3F(0, 0, 1)));
         glEnable(GL_DEPTH_TEST);
         glClear(GL_DEPTH_BUFFER_BIT);
         mInstance->setCurrentDetail(0, intra);
         mInstance->animate();
         mInstance->render();
      }

      Resource<TSShape> mShape;
      std::unique_ptr<TSShapeInstance> mInstance;
   };

   /// Light-map coordinates for the panel: the light map spans the quad once.
   const Point2F kLightCoords[4] = { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 } };

   /// The plan of the main pass, taken at its first draw (the decals change it afterwards).
   TSRenderState gPlan;
   bool gPlanTaken = false;

   void takePlan(GLenum mode, GLsizei count, GLenum type, const void* indices)
   {
      if (!gPlanTaken)
         gPlan = TSShapeInstance::smRenderState;
      gPlanTaken = true;
      OpenGL::gTable.fn_glDrawElements.library(mode, count, type, indices);
   }
}

using namespace tsMeshPassesPixelTest;

TEST_F(MeshPassesPixelTest, PanelMapsOnExtraUnitsAndAsPasses)
{
   load("shapes/panel.dts");
   TSMesh* mesh = mShape->meshes[0];
   ASSERT_TRUE(mesh);
   if (!mesh->findVertexAttribute(TSMesh::LightMapAttribute))
      mesh->addVertexAttribute(TSMesh::LightMapAttribute, const_cast<Point2F*>(kLightCoords), 4);
   const TextureHandle sky("shapes/sky", NoMipTexture);
   ASSERT_TRUE(bool(sky));

   enum Map
   {
      None,
      Detail,
      Light,
      Environment
   };
   struct Case
   {
      const char* reference;
      Map map;
      bool multitexture;
      bool combine;
      S32 detailMode, environmentMode, lightMode; ///< the plan expected
      F32 intra = 1.0f;
   };
   const Case cases[] = {
      { "shapePanel", None, true, true, TSRenderState::NoDetailMap, TSRenderState::NoEnvironmentMap,
        TSRenderState::NoLightMap },
      { "shapePanelDetail", Detail, true, true, TSRenderState::DetailMapUnit, TSRenderState::NoEnvironmentMap,
        TSRenderState::NoLightMap },
      // A detail or light-map pass ends with lighting on, so the decal drawn after it is lit; this
      // scene has no lights, and the decal darkens to the ambient colour.
      { "shapePanelDetailPass", Detail, false, true, TSRenderState::DetailMapPass, TSRenderState::NoEnvironmentMap,
        TSRenderState::NoLightMap },
      // Low in the last detail-mapped level the detail fades toward grey: on two units, or as a pass.
      { "shapePanelDetailFading", Detail, true, true, TSRenderState::DetailMapFading, TSRenderState::NoEnvironmentMap,
        TSRenderState::NoLightMap, 0.3f },
      // The pass plan keeps the environment alpha halved with the level (2 x 0.3): the decal is seen
      // through at 0.6.
      { "shapePanelDetailFadingPass", Detail, false, true, TSRenderState::DetailMapPass,
        TSRenderState::NoEnvironmentMap, TSRenderState::NoLightMap, 0.3f },
      { "shapePanelLightMap", Light, true, true, TSRenderState::NoDetailMap, TSRenderState::NoEnvironmentMap,
        TSRenderState::LightMapUnit },
      { "shapePanelLightMapPass", Light, false, true, TSRenderState::NoDetailMap, TSRenderState::NoEnvironmentMap,
        TSRenderState::LightMapPass },
      // The panel's reflectance map is another material's: the reflection needs three units.
      { "shapePanelEnvironmentCombined", Environment, true, true, TSRenderState::NoDetailMap,
        TSRenderState::EnvironmentMapCombined, TSRenderState::NoLightMap },
      // Without the combiners the reflection is a pass of its own, over a main pass that is not doubled.
      { "shapePanelEnvironmentPass", Environment, true, false, TSRenderState::NoDetailMap,
        TSRenderState::EnvironmentMapPass, TSRenderState::NoLightMap },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.reference);
      SCOPED_TRACE(c.multitexture ? "multitexture" : "single texture");
      gRendererPrefs.disableARBMultitexture = !c.multitexture;
      gRendererPrefs.disableEXTTexEnvCombine = !c.combine;
      mInstance->maxDetailMapDetail = c.map == Detail ? 0 : -1;
      mInstance->maxLightMapDetail = c.map == Light ? 0 : -1;
      mInstance->allowEnvironmentMapPass = true;
      // The environment alpha weighs every material's alpha where the plan keeps it (a single
      // texture unit keeps the instance's), so the decal is seen through only under a reflection.
      mInstance->setEnvironmentMap(sky, c.map == Environment, c.map == Environment ? 0.6f : 1.0f);
      OpenGL::gTable.fn_glDrawElements.active = takePlan;
      gPlanTaken = false;
      draw(Point3F(0.3f, -1.5f, 1.2f), c.intra);
      OpenGL::gTable.fn_glDrawElements.active = OpenGL::gTable.fn_glDrawElements.library;
      gRendererPrefs.disableARBMultitexture = false;
      gRendererPrefs.disableEXTTexEnvCombine = false;
      const TSRenderState& rs = gPlan;
      EXPECT_EQ(rs.detailMapMode, c.detailMode);
      EXPECT_EQ(rs.environmentMapMode, c.environmentMode);
      EXPECT_EQ(rs.lightMapMode, c.lightMode);
      EXPECT_TRUE(frameMatches(c.reference));
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
   }
   mInstance->setEnvironmentMap(TextureHandle(), false, 0.0f);
}

// The detail and light-map passes draw unlit and leave lighting on, whatever it was before.
TEST_F(MeshPassesPixelTest, DetailAndLightMapPassesEndWithLightingOn)
{
   const struct
   {
      const char* pass;
      void (*init)();
      void (*reset)();
   } passes[] = {
      { "detail", TSMesh::initDetailMapPass, TSMesh::resetDetailMapPass },
      { "light map", TSMesh::initLightMapPass, TSMesh::resetLightMapPass },
   };
   TSShapeInstance::smRenderState = TSRenderState();
   for (const auto& p : passes)
      for (bool before : { false, true })
      {
         SCOPED_TRACE(p.pass);
         if (before)
            glEnable(GL_LIGHTING);
         else
            glDisable(GL_LIGHTING);
         p.init();
         EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << "lighting before " << before;
         p.reset();
         EXPECT_TRUE(glIsEnabled(GL_LIGHTING)) << "lighting before " << before;
      }
   glDisable(GL_LIGHTING);
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace tsMeshPassesPixelTest
{
   /// The state of the last draw: its texture environment, fog mode and colour alpha.
   GLint gLastEnvMode = 0;
   S32 gLastFogMode = 0;
   GLfloat gLastAlpha = 0.0f;

   void recordLastState(GLenum mode, GLsizei count, GLenum type, const void* indices)
   {
      glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &gLastEnvMode);
      gLastFogMode = TSShapeInstance::smRenderState.fogMode;
      GLfloat colour[4] = {};
      glGetFloatv(GL_CURRENT_COLOR, colour);
      gLastAlpha = colour[3];
      OpenGL::gTable.fn_glDrawElements.library(mode, count, type, indices);
   }
}

TEST_F(MeshPassesPixelTest, DecalsDrawWithPlainModulateInTheConstantColourFogMode)
{
   load("shapes/panel.dts");
   struct Case
   {
      F32 fog;
      F32 alpha; ///< of the translucent mark: 1 - the fog amount
   };
   // The decal draws last: fog on takes an extra unit of the main pass, not a pass of its own.
   for (const Case& c : { Case{ 0.0f, 1.0f }, Case{ 0.5f, 0.5f } })
   {
      SCOPED_TRACE(c.fog);
      TSShapeInstance::setupFog(c.fog, Point3F(0.5f, 0.5f, 0.5f));
      OpenGL::gTable.fn_glDrawElements.active = recordLastState;
      gLastEnvMode = 0;
      draw(Point3F(0.3f, -1.5f, 1.2f));
      OpenGL::gTable.fn_glDrawElements.active = OpenGL::gTable.fn_glDrawElements.library;
      EXPECT_EQ(gLastEnvMode, GLint(GL_MODULATE));
      EXPECT_EQ(gLastFogMode, S32(TSRenderState::FogPassColor));
      EXPECT_FLOAT_EQ(gLastAlpha, c.alpha);
   }
   TSShapeInstance::setupFog(0.0f, Point3F(0, 0, 0));
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(MeshPassesPixelTest, SortedMeshDrawsTheFartherQuadFirstFromEitherSide)
{
   load("shapes/sorted.dts");
   draw(Point3F(0.2f, -2.2f, 1.0f));
   EXPECT_TRUE(frameMatches("shapeSortedFront"));
   draw(Point3F(-0.2f, 2.2f, 1.0f));
   EXPECT_TRUE(frameMatches("shapeSortedBack"));
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace tsMeshPassesPixelTest
{
   S32 gDraws = 0;

   void countDraws(GLenum mode, GLsizei count, GLenum type, const void* indices)
   {
      gDraws++;
      OpenGL::gTable.fn_glDrawElements.library(mode, count, type, indices);
   }
}

TEST_F(MeshPassesPixelTest, ALoopingClusterChainIsRefusedAtLoadAndEndsADrawInMemory)
{
   TSShapeBuilder b = sortedBuilder();
   b.meshes[0].clusters[4].frontCluster = 1; // 1 -> 3 stays; 4 -> 1 -> 3, and 0 -> 4 -> 1: no loop yet
   b.meshes[0].clusters[3].frontCluster = 0; // 0 -> 4 -> 1 -> 3 -> 0 loops
   b.meshes[0].clusters[3].backCluster = 0;
   ShapePtr looping(b.build(panelMaterials()));
   EXPECT_FALSE(readShape(bytesOf(*looping)));

   // The same chain made in memory, past the load checks: the walk stops after as many steps
   // as there are clusters.
   load("shapes/sorted.dts");
   TSSortedMesh* mesh = static_cast<TSSortedMesh*>(mShape->meshes[0]);
   mesh->clusters[4].frontCluster = mesh->clusters[4].backCluster = 1;
   mesh->clusters[3].frontCluster = mesh->clusters[3].backCluster = 0;
   OpenGL::gTable.fn_glDrawElements.active = countDraws;
   gDraws = 0;
   draw(Point3F(0.2f, -2.2f, 1.0f));
   OpenGL::gTable.fn_glDrawElements.active = OpenGL::gTable.fn_glDrawElements.library;
   // Five clusters visited: the decision (none), then four whose two primitives draw in one call.
   EXPECT_EQ(gDraws, 4);
}

TEST_F(MeshPassesPixelTest, APartDrawsItsObjectAndDecalLikeTheWholeShape)
{
   load("shapes/panel.dts");
   Vector<TSPartInstance*> parts;
   TSPartInstance::breakShape(mInstance.get(), 0, parts, nullptr, nullptr, 1);
   ASSERT_EQ(parts.size(), 1u);
   ASSERT_EQ(parts[0]->decalObjects.size(), 1u);
   beginView(lookAt(Point3F(0.3f, -1.5f, 1.2f), Point3F(0, 0, 1)));
   glEnable(GL_DEPTH_TEST);
   glClear(GL_DEPTH_BUFFER_BIT);
   mInstance->animate();
   parts[0]->render(0);
   EXPECT_TRUE(frameMatches("shapePanel"));
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
   delete parts[0];
}

TEST_F(MeshPassesPixelTest, PassesSkipNeverEnvironmentMappedMaterialsAndObjectsWithoutMeshes)
{
   load("shapes/panel.dts");
   const TextureHandle sky("shapes/sky", NoMipTexture);
   mInstance->allowEnvironmentMapPass = true;
   mInstance->setEnvironmentMap(sky, true, 0.6f);
   OpenGL::gTable.fn_glDrawElements.active = countDraws;

   // Without the combiners the reflection is a pass: the panel, its reflection, the decal.
   gRendererPrefs.disableEXTTexEnvCombine = true;
   gDraws = 0;
   draw(Point3F(0.3f, -1.5f, 1.2f));
   EXPECT_EQ(gDraws, 3);
   TSMaterialList* list = mInstance->getMaterialList();
   list->setFlags(PanelMaterial, list->getFlags(PanelMaterial) | TSMaterialList::MatNeverEnvMap);
   gDraws = 0;
   draw(Point3F(0.3f, -1.5f, 1.2f));
   EXPECT_EQ(gDraws, 2);
   gRendererPrefs.disableEXTTexEnvCombine = false;
   mInstance->setEnvironmentMap(TextureHandle(), false, 0.0f);

   // Single texture: the detail map and fog are passes. Panel, detail, decal, fog; then nothing
   // once the panel's object has no mesh to draw (hidden).
   gRendererPrefs.disableARBMultitexture = true;
   mInstance->maxDetailMapDetail = 0;
   TSShapeInstance::setupFog(0.5f, Point3F(0.5f, 0.5f, 0.5f));
   gDraws = 0;
   draw(Point3F(0.3f, -1.5f, 1.2f));
   EXPECT_EQ(gDraws, 4);
   mInstance->meshObjects[0].visibility = 0.0f;
   gDraws = 0;
   mInstance->render();
   EXPECT_EQ(gDraws, 0);
   OpenGL::gTable.fn_glDrawElements.active = OpenGL::gTable.fn_glDrawElements.library;
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace tsMeshPassesPixelTest
{
   std::vector<bool> gDepthWrites;

   void recordDepthWrites(GLenum mode, GLsizei count, GLenum type, const void* indices)
   {
      GLboolean on = GL_FALSE;
      glGetBooleanv(GL_DEPTH_WRITEMASK, &on);
      gDepthWrites.push_back(on == GL_TRUE);
      OpenGL::gTable.fn_glDrawElements.library(mode, count, type, indices);
   }
}

TEST_F(MeshPassesPixelTest, SortedMeshWritesDepthForTranslucentClustersWhenAskedTo)
{
   load("shapes/sorted.dts");
   TSSortedMesh* mesh = static_cast<TSSortedMesh*>(mShape->meshes[0]);
   OpenGL::gTable.fn_glDrawElements.active = recordDepthWrites;
   for (bool always : { false, true })
   {
      mesh->alwaysWriteDepth = always;
      gDepthWrites.clear();
      draw(Point3F(0.2f, -2.2f, 1.0f));
      ASSERT_EQ(gDepthWrites.size(), 2u); // two quads, each two-sided (one call for both sides)
      for (bool writes : gDepthWrites)
         EXPECT_EQ(writes, always);
   }
   OpenGL::gTable.fn_glDrawElements.active = OpenGL::gTable.fn_glDrawElements.library;
   mesh->alwaysWriteDepth = false;
}

namespace tsMeshPassesPixelTest
{
   struct Draw
   {
      GLenum mode;
      std::vector<U16> indices;
   };
   std::vector<Draw> gCalls;

   void recordIndices(GLenum mode, GLsizei count, GLenum type, const void* indices)
   {
      const U16* at = static_cast<const U16*>(indices);
      gCalls.push_back({ mode, std::vector<U16>(at, at + count) });
      OpenGL::gTable.fn_glDrawElements.library(mode, count, type, indices);
   }
}

TEST_F(MeshPassesPixelTest, NeighbouringPrimitivesOfOneMaterialDrawAsOneListInStripOrder)
{
   // A strip of three triangles, a list with one triangle and a stray index, a strip of two (all
   // one material), then a strip of another material.
   TSShapeBuilder b;
   const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
   const S32 object = b.addObject("panel", root, 1);
   Mesh& mesh = b.meshes[b.objects[object].firstMesh];
   for (S32 v = 0; v < 8; v++)
   {
      mesh.vertices.push_back(Point3F(F32(v % 4) * 0.5f - 1.0f, 0.0f, F32(v / 4) + F32(v % 2) * 0.5f));
      mesh.normals.push_back(Point3F(0, -1, 0));
      mesh.texCoords.push_back(Point2F(0, 0));
   }
   mesh.verticesPerFrame = 8;
   for (U16 i : { 0, 1, 2, 3, 4, 5, 6, 7, 1, 4, 5, 6, 7, 0, 1, 2, 3 })
      mesh.indices.push_back(i);
   mesh.primitives.push_back({ 0, 5, Prim::Strip | PanelMaterial });
   mesh.primitives.push_back({ 5, 4, Prim::Triangles | PanelMaterial });
   mesh.primitives.push_back({ 9, 4, Prim::Strip | PanelMaterial });
   mesh.primitives.push_back({ 13, 4, Prim::Strip | DetailMaterial });
   b.addSubshape();
   b.addDetail("detail64", 0, 0, 64.0f);
   ShapePtr runs(b.build(panelMaterials()));
   writeFile(path("shapes/runs.dts"), bytesOf(*runs));
   load("shapes/runs.dts");

   OpenGL::gTable.fn_glDrawElements.active = recordIndices;
   gCalls.clear();
   draw(Point3F(0.2f, -2.2f, 1.0f));
   OpenGL::gTable.fn_glDrawElements.active = OpenGL::gTable.fn_glDrawElements.library;
   ASSERT_EQ(gCalls.size(), 2u);
   EXPECT_EQ(gCalls[0].mode, GLenum(GL_TRIANGLES));
   EXPECT_EQ(gCalls[0].indices, (std::vector<U16>{ 0, 1, 2, 2, 1, 3, 2, 3, 4, 5, 6, 7, 4, 5, 6, 6, 5, 7 }));
   EXPECT_EQ(gCalls[1].mode, GLenum(GL_TRIANGLE_STRIP));
   EXPECT_EQ(gCalls[1].indices, (std::vector<U16>{ 0, 1, 2, 3 }));
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(MeshPassesPixelTest, TheFogTextureTakesTrunc255TimesEachComponentAsAByte)
{
   // trunc(component x 255) into a byte: its low byte, so the scene's starting haze colour of 128
   // in each channel (32640) gives 128, as in the scene's own fog texture.
   const bool wasFogTexture = TSShapeInstance::smFogTexture;
   TSShapeInstance::smFogTexture = true;
   const struct
   {
      Point3F colour;
      F32 amount;
      U8 expected[4];
   } cases[] = {
      { Point3F(0.5f, 0.25f, 1.0f), 0.5f, { 127, 63, 255, 127 } },
      { Point3F(128.0f, 128.0f, 128.0f), 0.2f, { 128, 128, 128, 51 } },
   };
   for (const auto& c : cases)
   {
      TSShapeInstance::setupFog(c.amount, c.colour);
      const GBitmap* bitmap = TSShapeInstance::smRenderState.fogTexture.getBitmap();
      ASSERT_TRUE(bitmap);
      for (U32 k = 0; k < 4; k++)
         EXPECT_EQ(bitmap->getAddress(7, 7)[k], c.expected[k]) << k;
   }
   TSShapeInstance::smFogTexture = wasFogTexture;
   TSShapeInstance::setupFog(0.0f, Point3F(0, 0, 0));
}

namespace tsMeshPassesPixelTest
{
   std::vector<F32> gMaterialAlphas;

   void recordMaterialAlpha(GLenum mode, GLsizei count, GLenum type, const void* indices)
   {
      GLfloat diffuse[4] = {};
      glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
      gMaterialAlphas.push_back(diffuse[3]);
      OpenGL::gTable.fn_glDrawElements.library(mode, count, type, indices);
      // A material alpha left over from the panel's own pass, which the reflection pass must replace.
      const GLfloat stale[4] = {1.0f, 1.0f, 1.0f, 0.9f};
      glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, stale);
   }
}

// The reflection pass draws with lighting on, so its alpha must reach the GL material as well as the
// colour: reflection amount 0.5 x environment alpha 0.6.
TEST_F(MeshPassesPixelTest, TheEnvironmentPassSendsItsAlphaAsTheMaterialToo)
{
   using namespace tsMeshPassesPixelTest;
   load("shapes/panel.dts");
   const TextureHandle sky("shapes/sky", NoMipTexture);
   mInstance->allowEnvironmentMapPass = true;
   mInstance->setEnvironmentMap(sky, true, 0.6f);
   TSMaterialList* list = mInstance->getMaterialList();
   list->reflectionAmounts[PanelMaterial] = 0.5f;
   gRendererPrefs.disableEXTTexEnvCombine = true;
   gMaterialAlphas.clear();
   OpenGL::gTable.fn_glDrawElements.active = recordMaterialAlpha;
   draw(Point3F(0.3f, -1.5f, 1.2f));
   OpenGL::gTable.fn_glDrawElements.active = OpenGL::gTable.fn_glDrawElements.library;
   gRendererPrefs.disableEXTTexEnvCombine = false;
   mInstance->setEnvironmentMap(TextureHandle(), false, 0.0f);
   // The panel, its reflection, the decal.
   ASSERT_EQ(gMaterialAlphas.size(), 3u);
   EXPECT_NEAR(gMaterialAlphas[1], 0.3f, 1e-5f);
}
