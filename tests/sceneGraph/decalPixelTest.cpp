// Decals drawn by the client scene on a real GL context: one opaque, one half faded and additive.
#include <gtest/gtest.h>

#include "console/core/console.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/pixelTestSupport.h"
#include "platform/platformTimer.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/worldObjectRender.h"
#include "game/decalData.h"
#include "support/clientDecalManager.h"

namespace
{
   // Fixture with a simulation, scene graphs and a decal manager on top of the GL context of
   // PixelTest. TearDown destroys the manager before the simulation and the scene graphs it was
   // created on.
   class DecalRenderPixelTest : public PixelTest
   {
   protected:
      DecalManager* manager = nullptr;

      void SetUp() override
      {
         PixelTest::SetUp();
         Sim::init();
         createSceneGraphs();
         installWorldObjectRender();
         manager = ClientDecals::create();
         ASSERT_NE(manager, nullptr);
      }
      void TearDown() override
      {
         ClientDecals::destroy(manager);
         Sim::shutdown();
         removeWorldObjectRender();
         destroySceneGraphs();
         PixelTest::TearDown();
      }

      // Preloads the data as a client would, so the texture file must exist and the resource paths
      // be set before this is called.
      DecalData* makeData(const char* texture, S32 lifeSpan, bool additive)
      {
         DecalData* data = new DecalData;
         data->textureName = gStringTable->insert(texture);
         data->lifeSpan = lifeSpan;
         data->sizeX = 3.0f;
         data->sizeY = 3.0f;
         data->selfIlluminated = additive;
         EXPECT_TRUE(data->registerObject());
         Sim::getRootGroup()->addObject(data);
         char error[256];
         EXPECT_TRUE(data->preload(false, error));
         return data;
      }
   };
}

TEST_F(DecalRenderPixelTest, OpaqueAndHalfFadedDecalsFacingTheCamera)
{
   // A texture with a red top half and a yellow bottom half whose left column is transparent.
   GBitmap bitmap(16, 16, false, RGBA);
   for (U32 y = 0; y < 16; y++)
      for (U32 x = 0; x < 16; x++)
         bitmap.setColor(x, y,
                         x < 4   ? ColorI(0, 0, 255, 0)
                         : y < 8 ? ColorI(255, 0, 0, 255)
                                 : ColorI(255, 255, 0, 255));
   ASSERT_TRUE(run("mkdir -p data"));
   ASSERT_TRUE(writePNGFile(bitmap, "data/scorch.png"));
   ASSERT_TRUE(gResourceManager->setModPaths("data"));

   DecalData* steady = makeData("data/scorch", 100000, false);
   DecalData* fading = makeData("data/scorch", 4000, true);
   // The camera at the origin looks along +y; the decals face it at depth 10.
   manager->addDecal(Point3F(-5, 10, 0), Point3F(0, -1, 0), steady);
   manager->addDecal(Point3F(5, 10, 0), Point3F(0, -1, 0), fading);
   // Leaves the fading decal 500 ms of its 4000, where its fade has dropped to 0.5, while the
   // steady one still has 96500 ms to go.
   Platform::advanceTime(3500);

   beginView(MatrixF(true));
   gClientSceneGraph->renderScene(~0u);
   ASSERT_EQ(manager->getDecals().size(), 2u);
   // Index 1 is the decal added second. Its fade is read after the scene has been drawn.
   EXPECT_NEAR(manager->getDecals()[1]->fade, 0.5f, 1e-6);
   EXPECT_TRUE(frameMatches("decals"));

   // Switched off, nothing is drawn.
   Con::setBoolVariable("pref::decalsOn", false);
   beginView(MatrixF(true));
   gClientSceneGraph->renderScene(~0u);
   // The preference is global, so it is restored before the checks below, which leave the test at
   // their first failure.
   Con::setBoolVariable("pref::decalsOn", true);
   std::unique_ptr<GBitmap> frame = readFrame();
   for (U32 y = 0; y < frame->getHeight(); y++)
      for (U32 x = 0; x < frame->getWidth(); x++)
      {
         ColorI color;
         frame->getColor(x, y, color);
         // A sum of 0 means a black pixel. ASSERT stops at the first coloured one instead of
         // reporting thousands.
         ASSERT_EQ(color.red + color.green + color.blue, 0) << x << ", " << y;
      }
}
