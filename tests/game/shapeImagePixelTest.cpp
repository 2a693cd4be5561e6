// Mounted images through the scene render on Mesa: a demo box mounted as an image above a demo crate
// draws where its mount and offset put it, and nowhere once it is unmounted.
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
#include "game/shapeImage.h"
#include "game/staticShape.h"
#include "gui/core/guiCanvas.h"
#include "lighting/lightManager.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "support/testFonts.h"
#include "ts/shapeTestSupport.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace shapeImagePixelTest
{
   using ShapeTest::bytesOf;

   /// Pixels of two frames that differ by more than `tolerance` in some channel, counted in the
   /// upper and the lower half.
   void countChanges(const GBitmap& a, const GBitmap& b, U32 tolerance, U32* upper, U32* lower)
   {
      *upper = *lower = 0;
      // Both frames must be the same size, as the loops take their bounds from `a` alone. Rows
      // count from 0, so in a frame 64 rows high y = 31 is the last row of the upper half and y =
      // 32 the first of the lower.
      for (U32 y = 0; y < a.getHeight(); y++)
         for (U32 x = 0; x < a.getWidth(); x++)
         {
            const U8* p = a.getAddress(x, y);
            const U8* q = b.getAddress(x, y);
            bool changed = false;
            // The three colour bytes are compared and the alpha left out. The test is strict: with
            // a tolerance of 8 a difference of 8 passes and 9 counts, and with 0 a single step in
            // one channel is enough.
            for (U32 c = 0; c < 3; c++)
               changed = changed || U32(std::abs(S32(p[c]) - S32(q[c]))) > tolerance;
            if (changed)
               (y < a.getHeight() / 2 ? *upper : *lower) += 1;
         }
   }

   class ShapeImagePixelTest : public PixelTest
   {
   protected:
      // The order matters: the resource and scene hooks go in before Sim::init, and the shape
      // files are on disk before a datablock that names them is preloaded.
      void SetUp() override
      {
         useTestFonts();
         PixelTest::SetUp();
         installShapeResources();
         installSceneGraph();
         installLightManager();
         Sim::init();
         createSceneGraphs();
         for (const char* name : { "crate", "box" })
         {
            std::unique_ptr<TSShape> shape(DemoShapes::make(name));
            writeFile(path(std::string("shapes/") + name + ".dts"), bytesOf(*shape));
            std::unique_ptr<GBitmap> texture(DemoShapes::makeTexture(name));
            ASSERT_TRUE(writePNGFile(*texture, (std::string("shapes/") + name + ".png").c_str()));
         }
         TSShapeInstance::setupFog(0.0f, Point3F(0, 0, 0));

         ASSERT_TRUE(GameViewPixel::addSun());

         StaticShapeData* crateData = new StaticShapeData;
         crateData->shapeName = gStringTable->insert("shapes/crate.dts");
         ASSERT_TRUE(crateData->assignDataBlockId() && crateData->registerObject());
         Sim::getDataBlockGroup()->addObject(crateData);
         char error[256] = "";
         ASSERT_TRUE(crateData->preload(false, error)) << error;
         crate = new StaticShape;
         // The ghost flag is set before registerObject, so the crate is already a client-side
         // object when it is added. The false passed to preload likewise picks the client's side.
         crate->setNetFlags(crate->getNetFlags() | NetObject::IsGhost);
         crate->setDataBlock(crateData);
         ASSERT_TRUE(crate->registerObject());
         Sim::getRootGroup()->addObject(crate);

         // The crate has no mount nodes: the image sits at its origin, moved up by its offset.
         image = new ShapeBaseImageData;
         image->shapeName = gStringTable->insert("shapes/box.dts");
         image->mountOffset.setPosition(Point3F(0.0f, 0.0f, 1.6f));
         // One named state without transitions keeps the image still, so two frames differ through
         // the mount alone and not through the state machine.
         image->stateName[0] = gStringTable->insert("Idle", true);
         ASSERT_TRUE(image->assignDataBlockId() && image->registerObject());
         Sim::getDataBlockGroup()->addObject(image);
         ASSERT_TRUE(image->preload(false, error)) << error;

         connection = new GameViewPixel::ClientConnection;
         ASSERT_TRUE(connection->registerObject());
         connection->becomeConnectionToServer();
         ASSERT_NO_FATAL_FAILURE(GameViewPixel::open(connection, Point3F(0.0f, -4.5f, 2.0f), Point3F(0, 0, 1.0f),
                                                     "64 64", &camera));
      }
      // The view and its connection are closed while the base fixture's graphics are still up.
      void TearDown() override
      {
         GameViewPixel::close(connection);
         PixelTest::TearDown();
      }

      std::unique_ptr<GBitmap> renderView()
      {
         return GameViewPixel::drawSquare(FrameSize);
      }

      StaticShape* crate = nullptr;
      ShapeBaseImageData* image = nullptr;
      ShapeBase* camera = nullptr;
      GameViewPixel::ClientConnection* connection = nullptr;
   };
}

using namespace shapeImagePixelTest;

// Three frames of one scene are compared: bare, mounted and unmounted. The bare one is the measure
// for both others, so the test needs no knowledge of where the crate's own pixels lie.
TEST_F(ShapeImagePixelTest, AMountedImageDrawsAtItsOffsetAndGoesWhenUnmounted)
{
   std::unique_ptr<GBitmap> bare = renderView();
   crate->setImage(0, image, NetStringHandle(), true, false, false, false);
   std::unique_ptr<GBitmap> mounted = renderView();
   EXPECT_TRUE(matchesReferenceImage(*mounted, "shapeImageMountedBox", DefaultTolerance));
   U32 upper = 0, lower = 0;
   // A tolerance of 8 passes over faint shading differences, so that what is counted is the box
   // itself.
   countChanges(*bare, *mounted, 8, &upper, &lower);
   EXPECT_GT(upper, 40u) << "the box shows above the crate";
   // A few changed pixels are allowed where the box reaches below the middle: with 400 changed
   // above, up to 99 may change below.
   EXPECT_LT(lower, upper / 4) << "the crate below stays as it was";

   crate->setImage(0, nullptr, NetStringHandle(), true, false, false, false);
   std::unique_ptr<GBitmap> unmounted = renderView();
   // With tolerance 0 the frame after unmounting must equal the bare one in every colour byte, so
   // a trace of the box left behind fails here.
   countChanges(*bare, *unmounted, 0, &upper, &lower);
   EXPECT_EQ(upper + lower, 0u);
   EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
