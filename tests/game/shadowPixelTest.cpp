// Object shadows on Mesa: the demo crate as a static shape on a flat ground, lit by a sun, seen by
// the game view at the full 640 x 480 (shadow sizes are measured against that width) and reduced
// to a small frame for the reference comparison.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "core/memStream.h"
#include "demoShapes.h"
#include "dgl/dgl.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "gameViewPixelSupport.h"
#include "game/gameConnection.h"
#include "game/gameShadows.h"
#include "game/shapeImage.h"
#include "game/gameTSCtrl.h"
#include "game/staticShape.h"
#include "gui/core/guiCanvas.h"
#include "lighting/lightManager.h"
#include "lighting/shadow.h"
#include "lighting/vgObjectShadows.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "support/clientTestBox.h"
#include "support/testFonts.h"
#include "ts/shapeTestSupport.h"
#include "ts/tsShape.h"
#include "ts/tsShapeBuilder.h"
#include "ts/tsShapeInstance.h"

namespace shadowPixelTest
{
   constexpr S32 ViewWidth = 640;
   constexpr S32 ViewHeight = 480;
   /// The frame compared with the reference: the view averaged over 8 x 8 blocks.
   constexpr S32 Reduction = 8;

   /// The shadows' tick count, stepped by each frame so that the smoothed light direction moves alike
   /// in every run.
   U32 gTicks = 1000;
   U32 testTicks()
   {
      return gTicks;
   }

   using ShapeTest::bytesOf;

   class SunOwner : public SimObject
   {
      typedef SimObject Parent;

   public:
      DECLARE_CONOBJECT(SunOwner);
      void registerLights(LightManager* manager, bool) override
      {
         manager->setSpecialLight(0, &light);
         manager->addLight(&light);
      }
      LightInfo light;
   };
   IMPLEMENT_CONOBJECT(SunOwner);

   /// A flat grey ground that shadows fall on.
   class ShadowGround : public ClientTestBox
   {
   public:
      ShadowGround() { mTypeMask = TerrainObjectType; }
      bool queueRenderImages(SceneState* state, U32 stateKey, U32, bool) override
      {
         queueOpaqueImage(state, stateKey);
         return false;
      }
      void renderObject(SceneState*, SceneRenderImage*) override
      {
         glDisable(GL_LIGHTING);
         glDisable(GL_TEXTURE_2D);
         glColor3f(0.7f, 0.7f, 0.7f);
         glBegin(GL_QUADS);
         glVertex3f(mObjBox.min.x, mObjBox.min.y, mObjBox.max.z);
         glVertex3f(mObjBox.max.x, mObjBox.min.y, mObjBox.max.z);
         glVertex3f(mObjBox.max.x, mObjBox.max.y, mObjBox.max.z);
         glVertex3f(mObjBox.min.x, mObjBox.max.y, mObjBox.max.z);
         glEnd();
      }
      bool fillPolyList(AbstractPolyList* list, const Box3F& box, const SphereF&) override
      {
         offeredBox = box;
         offers++;
         list->setObjectTransform(&getTransform(), getScale());
         list->setCurrentObject(this);
         list->addBox(mObjBox);
         return true;
      }
      /// The shadow box of the last projection that offered the ground, and the offers so far.
      static inline Box3F offeredBox;
      static inline U32 offers = 0;
   };

   class ShadowPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         useTestFonts();
         PixelTest::SetUp();
         installShapeResources();
         installSceneGraph();
         installLightManager();
         Sim::init();
         createSceneGraphs();
         std::unique_ptr<TSShape> shape(DemoShapes::make("crate"));
         writeFile(path("shapes/crate.dts"), bytesOf(*shape));
         std::unique_ptr<GBitmap> texture(DemoShapes::makeTexture("crate"));
         ASSERT_TRUE(writePNGFile(*texture, "shapes/crate.png"));
         TSShapeInstance::setupFog(0.0f, Point3F(0, 0, 0));
         Shadow::setGlobalShadowDetailLevel(1.0f);
         LightManager::smUseDynamicShadows = true;
         vgObjectShadows::setTickCountSource(testTicks);
         // A static shape's shadow follows the light while the editor is open; otherwise it keeps
         // its first projection, made before the light direction has turned from straight down.
         missionEditorActive = true;

         SunOwner* sun = new SunOwner;
         ASSERT_TRUE(sun->registerObject());
         Sim::getRootGroup()->addObject(sun);
         Sim::getLightSet()->addObject(sun);
         sun->light.type = LightInfo::Vector;
         sun->light.direction = VectorF(0.6f, -0.4f, -0.7f);
         sun->light.direction.normalize();
         sun->light.color = ColorF(0.9f, 0.9f, 0.8f);
         sun->light.ambient = ColorF(0.3f, 0.3f, 0.3f);

         ASSERT_TRUE(ClientTestBox::make<ShadowGround>(Box3F(Point3F(-8, -8, -0.2f), Point3F(8, 8, 0))));

         StaticShapeData* crateData = new StaticShapeData;
         crateData->shapeName = gStringTable->insert("shapes/crate.dts");
         ASSERT_TRUE(crateData->assignDataBlockId() && crateData->registerObject());
         Sim::getDataBlockGroup()->addObject(crateData);
         char error[256] = "";
         ASSERT_TRUE(crateData->preload(false, error)) << error;
         crate = new StaticShape;
         crate->setNetFlags(crate->getNetFlags() | NetObject::IsGhost);
         crate->setDataBlock(crateData);
         crate->setTransform(MatrixF(true));
         // Shadows start at a size on screen: twice the crate's size passes it at this distance.
         crate->setScale(Point3F(2.0f, 2.0f, 2.0f));
         ASSERT_TRUE(crate->registerObject());
         Sim::getRootGroup()->addObject(crate);

         connection = new GameViewPixel::ClientConnection;
         ASSERT_TRUE(connection->registerObject());
         connection->becomeConnectionToServer();
         ASSERT_NO_FATAL_FAILURE(GameViewPixel::open(connection, Point3F(-0.5f, -6.0f, 4.5f),
                                                     Point3F(1.0f, -0.5f, 0.0f), "640 480", &camera));
      }
      void TearDown() override
      {
         GameViewPixel::close(connection);
         Shadow::setGlobalShadowDetailLevel(1.0f);
         LightManager::smUseDynamicShadows = true;
         vgObjectShadows::setTickCountSource(nullptr);
         missionEditorActive = false;
         PixelTest::TearDown();
      }

      /// The view reduced by block averages: small enough for a reference image, and steady
      /// against single pixels of rasterisation.
      std::unique_ptr<GBitmap> renderView()
      {
         // The light direction moves a fifth of the way to the sun's per step: settled after 30.
         for (U32 i = 0; i < 30; i++)
         {
            gTicks += 100;
            drawView();
         }
         std::unique_ptr<GBitmap> full = readPixelsToBitmap(0, 0, ViewWidth, ViewHeight);
         auto small = std::make_unique<GBitmap>(ViewWidth / Reduction, ViewHeight / Reduction);
         for (S32 y = 0; y < ViewHeight / Reduction; y++)
            for (S32 x = 0; x < ViewWidth / Reduction; x++)
               for (S32 c = 0; c < 3; c++)
               {
                  U32 sum = 0;
                  for (S32 j = 0; j < Reduction; j++)
                     for (S32 i = 0; i < Reduction; i++)
                        sum += full->getAddress(U32(x * Reduction + i), U32(y * Reduction + j))[c];
                  small->getAddress(U32(x), U32(y))[c] = U8(sum / (Reduction * Reduction));
               }
         return small;
      }

      void drawView()
      {
         glViewport(0, 0, ViewWidth, ViewHeight);
         glClearColor(0.2f, 0.3f, 0.5f, 1.0f);
         glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
         gCanvas->renderFrame(false, false);
      }

      /// The mean brightness of a block of the reduced frame.
      static F32 meanOf(const GBitmap& frame, S32 x0, S32 y0, S32 x1, S32 y1)
      {
         U32 sum = 0, count = 0;
         for (S32 y = y0; y < y1; y++)
            for (S32 x = x0; x < x1; x++, count++)
               for (S32 c = 0; c < 3; c++)
                  sum += frame.getAddress(U32(x), U32(y))[c];
         return F32(sum) / F32(count * 3);
      }

      StaticShape* crate = nullptr;
      ShapeBase* camera = nullptr;
      GameViewPixel::ClientConnection* connection = nullptr;
   };
}

using namespace shadowPixelTest;

TEST_F(ShadowPixelTest, SilhouetteDarkensTheGroundAtTheHighestDetail)
{
   LightManager::smUseDynamicShadows = false;
   std::unique_ptr<GBitmap> plain = renderView();
   LightManager::smUseDynamicShadows = true;
   std::unique_ptr<GBitmap> shadowed = renderView();
   EXPECT_TRUE(matchesReferenceImage(*shadowed, "shadowSilhouetteCrate", DefaultTolerance));

   // The crate does not animate: its silhouette is drawn once, from its first light direction, which
   // starts straight down. The mask takes only triangles wound counter-clockwise as the light sees
   // them (a shape's bottom, faces wound clockwise seen from outside), and the crate's coarse detail
   // keeps its bottom face: the whole box casts, not just its sides edge-on (an outline). The shadow
   // falls away from the sun (toward +x, -y), right of the crate, dark inside as at its edges.
   U32 darkened = 0;
   for (U32 y = 24; y < 40; y++)
      for (U32 x = 30; x < 60; x++)
         darkened += plain->getAddress(x, y)[0] > shadowed->getAddress(x, y)[0] + 20;
   EXPECT_GE(darkened, 60u);
   EXPECT_LT(meanOf(*shadowed, 44, 27, 54, 32) + 20.0f, meanOf(*plain, 44, 27, 54, 32));
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
   EXPECT_FALSE(glIsEnabled(GL_BLEND));
   EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
}

TEST_F(ShadowPixelTest, ShortShadowsGatherReceiversAtLengthOne)
{
   // Straight down the light frame is a = (-1, 0, 0), b = (0, -1, 0): the shadow box is the centre
   // moved by half the length, widened by the blob's radius across and by the length along the
   // light, the length raised to 1 first. From 0.6 over the ground a length of 0.3 still reaches it.
   renderView();
   struct Case
   {
      F32 length;
      F32 reach;
   };
   for (const Case& c : { Case{ 0.3f, 1.0f }, Case{ 0.0f, 1.0f }, Case{ 2.5f, 2.5f } })
   {
      SCOPED_TRACE(c.length);
      Shadow shadow;
      shadow.useBlob = true;
      shadow.computeRadius(crate->getShapeInstance(), Point3F(2, 2, 2));
      const F32 r = shadow.getRadius() * Shadow::blobRadiusScale;
      const U32 offersBefore = ShadowGround::offers;
      shadow.update(Point3F(0, 0, 0.6f), Point3F(0, 0, -1), c.length, Point3F(2, 2, 2), 2.0f, 0.0f,
                    crate->getShapeInstance());
      ASSERT_EQ(ShadowGround::offers, offersBefore + 1);
      const Box3F& box = ShadowGround::offeredBox;
      EXPECT_NEAR(box.min.x, -r, 1e-4f);
      EXPECT_NEAR(box.max.y, r, 1e-4f);
      EXPECT_NEAR(box.min.z, 0.6f - c.reach * 1.5f, 1e-5f);
      EXPECT_NEAR(box.max.z, 0.6f + c.reach * 0.5f, 1e-5f);
   }
}

TEST_F(ShadowPixelTest, AOneSidedSquareMasksOnlyWhenWoundOneWayAsTheLightSeesIt)
{
   // Straight down the light frame is a = (-1, 0, 0), dir = (0, 0, -1), b = (0, -1, 0): the mask's
   // column is -x k and its row -y k (plus their offsets). A triangle (p0, p1, p2) is rasterised as
   // (h, l, m) = (p1, p0, p2), drawn when (l.y - h.y)(m.x - h.x) >= (l.x - h.x)(m.y - h.y). For
   // (0, 0), (1, 0), (0, 1) in x and y (counter-clockwise seen from above) that is 0 >= -1: drawn;
   // wound the other way, 0 >= 1: not drawn.
   renderView();
   const Point3F corners[4] = { Point3F(-0.5f, -0.5f, 1), Point3F(0.5f, -0.5f, 1), Point3F(0.5f, 0.5f, 1),
                                Point3F(-0.5f, 0.5f, 1) };
   struct Case
   {
      const char* name;
      U16 indices[6];
      bool masked;
   };
   for (const Case& c : { Case{ "counter-clockwise from above", { 0, 1, 2, 0, 2, 3 }, true },
                          Case{ "clockwise from above", { 0, 2, 1, 0, 3, 2 }, false } })
   {
      SCOPED_TRACE(c.name);
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      const S32 object = b.addObject("square", root, 1);
      TSShapeBuilder::Mesh& mesh = b.meshes[b.objects[object].firstMesh];
      for (const Point3F& v : corners)
      {
         mesh.vertices.push_back(v);
         mesh.normals.push_back(Point3F(0, 0, 1));
         mesh.texCoords.push_back(Point2F(0, 0));
      }
      for (U16 i : c.indices)
         mesh.indices.push_back(i);
      mesh.primitives.push_back({ 0, 6, TSMesh::Primitive::Triangles | 0 });
      mesh.verticesPerFrame = 4;
      b.addSubshape();
      b.addDetail("detail2", 0, 0, 2.0f);
      std::unique_ptr<TSShape> shape(b.build(nullptr));
      TSShapeInstance instance(shape.get(), false);

      Shadow shadow;
      shadow.computeRadius(&instance, Point3F(1, 1, 1));
      ASSERT_TRUE(shadow.update(Point3F(0, 0, 1), Point3F(0, 0, -1), 5.0f, Point3F(1, 1, 1), 2.0f, 0.0f, &instance));
      ASSERT_TRUE(shadow.needsRender());
      shadow.clearMask();
      shadow.drawShapeIntoMask(&instance, MatrixF(true), Point3F(0, 0, 1), Point3F(1, 1, 1));
      shadow.uploadMask();
      const GBitmap* bitmap = shadow.getShadowBitmap();
      ASSERT_NE(bitmap, nullptr);
      // The square spans 1 / (2 r) of the mask's width each way, r its half diagonal.
      const U32 size = bitmap->getWidth();
      const F32 side = F32(size) / (2.0f * shadow.getRadius());
      U32 set = 0;
      for (U32 i = 0; i < size * size; i++)
         set += bitmap->getBits()[i] != 0;
      if (c.masked)
         EXPECT_GT(F32(set), 0.9f * side * side);
      else
         EXPECT_EQ(set, 0u);
   }
}

TEST_F(ShadowPixelTest, AnImageInASlotJoinsTheSilhouette)
{
   // A crate-shaped image beside the crate, at its own size: its shadow widens the crate's.
   ShapeBaseImageData* image = new ShapeBaseImageData;
   image->shapeName = gStringTable->insert("shapes/crate.dts");
   image->mountOffset.setPosition(Point3F(1.5f, -1.0f, 0.0f));
   ASSERT_TRUE(image->assignDataBlockId() && image->registerObject());
   Sim::getDataBlockGroup()->addObject(image);
   char error[256] = "";
   ASSERT_TRUE(image->preload(false, error)) << error;
   ASSERT_TRUE(crate->mountImage(image, 0, true, NetStringHandle()));
   ASSERT_NE(crate->getImageStruct(0)->shapeInstance, nullptr);

   // Each frame pair from a fresh shadow, whose silhouette is drawn at its first frame.
   installGameShadows();
   std::unique_ptr<GBitmap> withImage = renderView();
   removeGameShadows();
   ASSERT_EQ(vgObjectShadows::getLiveRecords().size(), 1u);
   vgObjectShadows::getLiveRecords()[0]->clearAll();
   std::unique_ptr<GBitmap> carrierOnly = renderView();
   const S32 w = ViewWidth / Reduction, h = ViewHeight / Reduction;
   EXPECT_LT(meanOf(*withImage, 0, 0, w, h) + 0.05f, meanOf(*carrierOnly, 0, 0, w, h));
   crate->unmountImage(0);
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShadowPixelTest, BlobAtTheLowestQuality)
{
   // At quality 6 every shadow is the blob, at 0.4 of the shadow's radius.
   Con::setIntVariable("$pref::LightManager::vgDynamicShadowQuality", 6);
   std::unique_ptr<GBitmap> frame = renderView();
   Con::setIntVariable("$pref::LightManager::vgDynamicShadowQuality", 0);
   EXPECT_TRUE(matchesReferenceImage(*frame, "shadowBlobCrate", DefaultTolerance));
}

TEST_F(ShadowPixelTest, DetailLevelFromScriptSetsTheClassSettings)
{
   Con::evaluate("setShadowDetailLevel(0.25);");
   EXPECT_FLOAT_EQ(Shadow::globalDetailLevel, 0.25f);
   EXPECT_EQ(Shadow::maxShadowDetail, 3);
   EXPECT_FLOAT_EQ(Shadow::minPixelSize, 9.0f);
   EXPECT_FLOAT_EQ(Con::getFloatVariable("$pref::Shadows"), 0.25f);
   // Below the static shape's minimum level (0.2) it casts no shadow at all.
   // No number differs by at least 0.001 from the current level: nothing changes.
   Con::evaluate("setShadowDetailLevel(\"nan\");");
   EXPECT_FLOAT_EQ(Shadow::globalDetailLevel, 0.25f);
   EXPECT_FLOAT_EQ(Con::getFloatVariable("$pref::Shadows"), 0.25f);
   // Nor does a change below 0.001.
   Con::evaluate("setShadowDetailLevel(0.2505);");
   EXPECT_FLOAT_EQ(Shadow::globalDetailLevel, 0.25f);
   Con::evaluate("setShadowDetailLevel(-3);");
   EXPECT_FLOAT_EQ(Shadow::globalDetailLevel, 0.0f);
   EXPECT_FLOAT_EQ(Con::getFloatVariable("$pref::Shadows"), 0.0f);
   renderView();
   EXPECT_TRUE(vgObjectShadows::getLiveRecords().empty());
}

namespace shadowPixelTest
{
   /// Sweeps at `ticks`; whether the crate's record still holds a shadow.
   bool sweptAndKept(U32 ticks)
   {
      gTicks = ticks;
      vgObjectShadows::updateTimeouts();
      const Vector<vgObjectShadows*>& live = vgObjectShadows::getLiveRecords();
      return !live.empty() && live[0]->getShadowCount() > 0;
   }
}

TEST_F(ShadowPixelTest, UnusedShadowsGoAtTheSweepAlsoAcrossTheClockWrap)
{
   for (const U32 start : { 100000u, 0xFFFFFFFFu - 3000u })
   {
      SCOPED_TRACE(start);
      gTicks = start;
      vgObjectShadows::resetSweep();
      drawView();
      ASSERT_EQ(vgObjectShadows::getLiveRecords().size(), 1u);
      if (start == 100000u)
      {
         EXPECT_TRUE(sweptAndKept(start + 2000));
         EXPECT_TRUE(sweptAndKept(start + 4000));
         // Six seconds unused: the shadow goes, the record (rendered as long ago) stays a sweep longer.
         EXPECT_FALSE(sweptAndKept(start + 6000));
         EXPECT_EQ(vgObjectShadows::getLiveRecords().size(), 1u);
         EXPECT_FALSE(sweptAndKept(start + 8000));
         EXPECT_TRUE(vgObjectShadows::getLiveRecords().empty());
         continue;
      }
      // The clock wraps: nothing goes at the wrap, the timers start again from 0, and the
      // shadow goes once six seconds have passed on the new count.
      EXPECT_TRUE(sweptAndKept(start + 2000));
      U32 sweeps = 0;
      U32 now = 500;
      while (sweptAndKept(now) && sweeps < 10)
      {
         EXPECT_LT(now, 8500u);
         now += 2000;
         sweeps++;
      }
      EXPECT_GE(now, 6000u);
      EXPECT_TRUE(vgObjectShadows::getLiveRecords().empty() ||
                  vgObjectShadows::getLiveRecords()[0]->getShadowCount() == 0);
   }
}
