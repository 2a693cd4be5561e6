// Shapes through the scene render on Mesa: a static shape instance and a game shape
// (the demo crate) drawn by the game view side by side (the box's coarse details, chosen in so small a
// view, leave faces out, so both show the crate), lit by the sun through the light manager.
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
         TSStatic* box = new TSStatic;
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
         StaticShape* crate = new StaticShape;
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
