// Shapes through the scene render on Mesa: a static shape instance and a game shape
// (the demo crate) drawn by the game view side by side (both show the crate, whose coarse detail keeps
// all its faces for its shadow), lit by the sun through the light manager; each draws
// the detail level the detail manager holds for it in the frame.
#include <gtest/gtest.h>

#include <cstdlib>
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
#include "game/gameTSCtrl.h"
#include "game/staticShape.h"
#include "game/tsStatic.h"
#include "gui/core/guiCanvas.h"
#include "lighting/lightManager.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "support/testFonts.h"
#include "ts/shapeTestSupport.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace shapeRenderPixelTest
{
   using ShapeTest::bytesOf;

   MatrixF placedAt(const Point3F& position)
   {
      MatrixF at(true);
      at.setPosition(position);
      return at;
   }

   /// Pixels of two frames of one size that differ by more than 16 in some channel.
   U32 differingPixels(const GBitmap& a, const GBitmap& b)
   {
      U32 count = 0;
      for (U32 y = 0; y < a.getHeight(); y++)
         for (U32 x = 0; x < a.getWidth(); x++)
         {
            const U8* p = a.getAddress(x, y);
            const U8* q = b.getAddress(x, y);
            count += std::abs(p[0] - q[0]) > 16 || std::abs(p[1] - q[1]) > 16 || std::abs(p[2] - q[2]) > 16;
         }
      return count;
   }

   class ShapeRenderPixelTest : public PixelTest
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
         for (const char* name : { "crate" })
         {
            std::unique_ptr<TSShape> shape(DemoShapes::make(name));
            writeFile(path(std::string("shapes/") + name + ".dts"), bytesOf(*shape));
            std::unique_ptr<GBitmap> texture(DemoShapes::makeTexture(name));
            ASSERT_TRUE(writePNGFile(*texture, (std::string("shapes/") + name + ".png").c_str()));
         }
         TSShapeInstance::setupFog(0.0f, Point3F(0, 0, 0));

         ASSERT_TRUE(GameViewPixel::addSun());

         // Client objects: ghosts in the client's scene graph.
         box = new TSStatic;
         box->setNetFlags(box->getNetFlags() | NetObject::IsGhost);
         box->setShapeName("shapes/crate.dts");
         MatrixF at(true);
         at.setPosition(Point3F(-1.0f, 0.6f, 0.0f));
         box->setTransform(at);
         ASSERT_TRUE(box->registerObject());
         Sim::getRootGroup()->addObject(box);

         StaticShapeData* crateData = new StaticShapeData;
         crateData->shapeName = gStringTable->insert("shapes/crate.dts");
         ASSERT_TRUE(crateData->assignDataBlockId() && crateData->registerObject());
         Sim::getDataBlockGroup()->addObject(crateData);
         char error[256] = "";
         ASSERT_TRUE(crateData->preload(false, error)) << error;
         crate = new StaticShape;
         crate->setNetFlags(crate->getNetFlags() | NetObject::IsGhost);
         crate->setDataBlock(crateData);
         at.setPosition(Point3F(1.0f, -0.4f, 0.0f));
         crate->setTransform(at);
         ASSERT_TRUE(crate->registerObject());
         Sim::getRootGroup()->addObject(crate);

         // The camera: a shape without a shape.
         connection = new GameViewPixel::ClientConnection;
         ASSERT_TRUE(connection->registerObject());
         connection->becomeConnectionToServer();
         ASSERT_NO_FATAL_FAILURE(GameViewPixel::open(connection, Point3F(1.0f, -3.2f, 2.2f), Point3F(0, 0, 0.4f),
                                                     "64 64", &camera));
      }
      void TearDown() override
      {
         GameViewPixel::close(connection);
         PixelTest::TearDown();
      }

      std::unique_ptr<GBitmap> renderView()
      {
         return GameViewPixel::drawSquare(FrameSize);
      }

      ShapeBase* camera = nullptr;
      GameViewPixel::ClientConnection* connection = nullptr;
      TSStatic* box = nullptr;
      StaticShape* crate = nullptr;
   };
}

using namespace shapeRenderPixelTest;

TEST_F(ShapeRenderPixelTest, StaticInstanceAndGameShapeLitBySun)
{
   std::unique_ptr<GBitmap> frame = renderView();
   EXPECT_TRUE(matchesReferenceImage(*frame, "shapeRenderSunLitCrates", DefaultTolerance));
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
   // The lights were taken down after each shape.
   EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
   EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
}

TEST_F(ShapeRenderPixelTest, ShapesDrawTheDetailTheDetailManagerHoldsForThem)
{
   // The crates are a few pixels across in so small a view; the detail preference scales their
   // sizes so that the distance rule gives the nearer game shape its finest level (0: six faces,
   // 12 triangles) and the static instance its coarser one (1: the crate keeps its six faces there,
   // 12 triangles).
   struct DetailAdjust
   {
      F32 saved = TSShapeInstance::smDetailAdjust;
      ~DetailAdjust() { TSShapeInstance::smDetailAdjust = saved; }
   } restore;
   TSShapeInstance::smDetailAdjust = 145.0f;
   GameViewPixel::DetailStepProbe* probe =
      ClientTestBox::make<GameViewPixel::DetailStepProbe>(Box3F(-0.1f, -0.1f, 0.3f, 0.1f, 0.1f, 0.5f));
   ASSERT_NE(probe, nullptr);
   TSShapeInstance* crateShape = crate->getShapeInstance();
   TSShapeInstance* boxShape = box->getShapeInstance();

   std::unique_ptr<GBitmap> plain = renderView();
   EXPECT_EQ(gDetailManager->getRecords().size(), 2u) << "one record per shape";
   EXPECT_EQ(gDetailManager->getPolyCount(), 12 + 12);
   ASSERT_EQ(crateShape->getCurrentDetail(), 0);
   ASSERT_EQ(boxShape->getCurrentDetail(), 1);

   // The frames without the static instance, and without either, both moved out of the view.
   auto away = [&](std::initializer_list<SceneObject*> objects)
   {
      std::vector<MatrixF> saved;
      for (SceneObject* object : objects)
      {
         saved.push_back(object->getTransform());
         object->setTransform(placedAt(Point3F(1.0f, -60.0f, 2.0f)));
      }
      std::unique_ptr<GBitmap> frame = renderView();
      U32 i = 0;
      for (SceneObject* object : objects)
         object->setTransform(saved[i++]);
      return frame;
   };
   const std::unique_ptr<GBitmap> crateAlone = away({ box });
   const std::unique_ptr<GBitmap> neither = away({ box, crate });
   ASSERT_GT(differingPixels(*plain, *crateAlone), 0u);
   ASSERT_GT(differingPixels(*crateAlone, *neither), 0u);

   // The candidates of the policy {0, 0, 2}: from level 0 the coarser levels down to the smallest
   // visible one, which repeats twice, then none; from the smallest visible level itself, twice and
   // then none. Each shape draws its record's level where the distance rule would draw 0 and 1.
   struct Case
   {
      S32 step;
      S32 crateDetail, boxDetail;
      S32 polys; ///< 24 less what the step saves
      const GBitmap* frame;
   };
   const Case cases[] = {
      { 0, 1, 1, 24, plain.get() },
      { 1, 1, 1, 24, plain.get() },
      { 2, 1, -1, 12, crateAlone.get() },
      { 3, -1, -1, 0, neither.get() },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.step);
      probe->step = c.step;
      const U32 applied = probe->applied;
      std::unique_ptr<GBitmap> frame = renderView();
      ASSERT_EQ(probe->applied, applied + 1);
      EXPECT_EQ(crateShape->getCurrentDetail(), c.crateDetail);
      EXPECT_EQ(boxShape->getCurrentDetail(), c.boxDetail);
      EXPECT_EQ(gDetailManager->getPolyCount(), c.polys);
      EXPECT_EQ(differingPixels(*frame, *c.frame), 0u);
   }
}
