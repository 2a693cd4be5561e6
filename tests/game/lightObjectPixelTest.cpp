// Light objects on Mesa through the game view: a dynamic light tinting the side of the crate it
// stands by, a spot lighting only what is in its cone, a volume light's shaft, and the editor's
// drawing of a spot light's cone.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simSet.h"
#include "core/memStream.h"
#include "demoShapes.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "gameViewPixelSupport.h"
#include "game/gameConnection.h"
#include "game/gameTSCtrl.h"
#include "game/staticShape.h"
#include "game/vgLightObject.h"
#include "game/volumeLight.h"
#include "gui/core/guiCanvas.h"
#include "lighting/lightManager.h"
#include "platform/platformWindow.h"
#include "sceneGraph/sceneGraph.h"
#include "support/testFonts.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace lightObjectPixelTest
{
   std::string shapeBytes(const TSShape& shape)
   {
      std::vector<char> buffer(4 << 20);
      MemStream out(U32(buffer.size()), buffer.data());
      EXPECT_TRUE(shape.write(out));
      return std::string(buffer.data(), out.getPosition());
   }

   class LampConnection : public GameConnection
   {
   public:
      void becomeConnectionToServer() { onConnectionEstablished(true); }
   };

   class LightObjectPixelTest : public PixelTest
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
         writeFile(path("shapes/crate.dts"), shapeBytes(*shape));
         std::unique_ptr<GBitmap> texture(DemoShapes::makeTexture("crate"));
         ASSERT_TRUE(writePNGFile(*texture, "shapes/crate.png"));
         GBitmap white(16, 16);
         for (U32 y = 0; y < 16; y++)
            for (U32 x = 0; x < 16; x++)
               for (U32 c = 0; c < 3; c++)
                  white.getAddress(x, y)[c] = 255;
         ASSERT_TRUE(writePNGFile(white, "shapes/shaft.png"));
         TSShapeInstance::setupFog(0.0f, Point3F(0, 0, 0));

         lightData = new vgLightObjectData;
         ASSERT_TRUE(lightData->assignDataBlockId() && lightData->registerObject());
         Sim::getDataBlockGroup()->addObject(lightData);

         connection = new LampConnection;
         ASSERT_TRUE(connection->registerObject());
         connection->becomeConnectionToServer();
         ASSERT_NO_FATAL_FAILURE(
            GameViewPixel::open(connection, Point3F(0.0f, -3.5f, 1.6f), Point3F(0, 0, 0.4f), "64 64", &camera));
      }
      void TearDown() override
      {
         missionEditorActive = false;
         GameViewPixel::close(connection);
         PixelTest::TearDown();
      }

      void addCrate(const Point3F& position = Point3F(0, 0, 0))
      {
         StaticShapeData* crateData = new StaticShapeData;
         crateData->shapeName = gStringTable->insert("shapes/crate.dts");
         crateData->shadowEnable = false;
         ASSERT_TRUE(crateData->assignDataBlockId() && crateData->registerObject());
         Sim::getDataBlockGroup()->addObject(crateData);
         char error[256] = "";
         ASSERT_TRUE(crateData->preload(false, error)) << error;
         StaticShape* crate = new StaticShape;
         crate->setNetFlags(crate->getNetFlags() | NetObject::IsGhost);
         crate->setDataBlock(crateData);
         MatrixF at(true);
         at.setPosition(position);
         crate->setTransform(at);
         ASSERT_TRUE(crate->registerObject());
         Sim::getRootGroup()->addObject(crate);
      }

      /// A client light object of the light datablock at `position`.
      template <class T> T* addLight(const MatrixF& transform)
      {
         T* light = new T;
         light->setNetFlags(light->getNetFlags() | NetObject::IsGhost);
         light->setDataBlock(lightData);
         light->setTransform(transform);
         EXPECT_TRUE(light->registerObject());
         Sim::getRootGroup()->addObject(light);
         return light;
      }

      std::unique_ptr<GBitmap> renderView()
      {
         glViewport(0, 0, 640, 480);
         glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
         glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
         gCanvas->renderFrame(false, false);
         S32 width = 0, height = 0;
         Platform::getWindowSize(width, height);
         return readPixelsToBitmap(0, height - FrameSize, FrameSize, FrameSize);
      }

      static F32 meanOf(const GBitmap& frame, S32 x0, S32 x1, S32 y0, S32 y1, U32 channel)
      {
         U32 sum = 0, count = 0;
         for (S32 y = y0; y < y1; y++)
            for (S32 x = x0; x < x1; x++, count++)
               sum += frame.getAddress(U32(x), U32(y))[channel];
         return F32(sum) / F32(count);
      }

      vgLightObjectData* lightData = nullptr;
      ShapeBase* camera = nullptr;
      LampConnection* connection = nullptr;
   };
}

using namespace lightObjectPixelTest;

TEST_F(LightObjectPixelTest, DynamicLightTintsTheShapeItStandsBy)
{
   addCrate();
   lightData->colour = ColorF(1.0f, 0.5f, 0.2f, 1.0f);
   lightData->radius = 4.0f;
   lightData->lightOn = false;
   MatrixF at(true);
   at.setPosition(Point3F(-1.6f, -1.2f, 0.9f));
   addLight<vgLightObject>(at);
   std::unique_ptr<GBitmap> dark = renderView();
   lightData->lightOn = true;
   std::unique_ptr<GBitmap> lit = renderView();
   EXPECT_TRUE(matchesReferenceImage(*lit, "lightObjectLampByCrate", DefaultTolerance));
   // The crate's face toward the lamp takes its orange: far more red than without it, and more red
   // than blue.
   EXPECT_GT(meanOf(*lit, 26, 38, 26, 36, 0), meanOf(*dark, 26, 38, 26, 36, 0) + 30.0f);
   EXPECT_GT(meanOf(*lit, 26, 38, 26, 36, 0), meanOf(*lit, 26, 38, 26, 36, 2) + 30.0f);
   EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(LightObjectPixelTest, SpotLightsOnlyWhatIsInItsCone)
{
   // Two crates; the spot hangs 2 m over the left one's top, pointing down. Its top corners are 27
   // degrees off the axis, every corner of the right one more than 35: both well within the radius.
   addCrate(Point3F(-1.6f, 0, 0));
   addCrate(Point3F(1.6f, 0, 0));
   camera->setTransform(lookAt(Point3F(0.0f, -3.0f, 4.0f), Point3F(0, 0, 0.6f)));
   lightData->colour = ColorF(1.0f, 1.0f, 1.0f, 1.0f);
   lightData->radius = 6.0f;
   lightData->spotLight = true;
   lightData->spotAngle = 64.0f;
   lightData->lightOn = false;
   MatrixF at(true);
   at.setColumn(1, Point3F(0, -1, 0));
   at.setColumn(2, Point3F(0, 0, -1));
   at.setPosition(Point3F(-1.6f, 0.0f, 3.2f));
   addLight<vgLightObject>(at);
   std::unique_ptr<GBitmap> dark = renderView();
   lightData->lightOn = true;
   std::unique_ptr<GBitmap> lit = renderView();
   EXPECT_TRUE(matchesReferenceImage(*lit, "lightObjectSpotOnCrate", DefaultTolerance));
   // The left crate's top brightens; the right one's top stays as it was.
   for (U32 c = 0; c < 3; c++)
   {
      EXPECT_GT(meanOf(*lit, 16, 24, 26, 31, c), meanOf(*dark, 16, 24, 26, 31, c) + 20.0f) << c;
      EXPECT_NEAR(meanOf(*lit, 40, 48, 26, 31, c), meanOf(*dark, 40, 48, 26, 31, c), 2.0f) << c;
   }
}

TEST_F(LightObjectPixelTest, VolumeLightShowsItsShaft)
{
   lightData->lightOn = false;
   // Turned over, so that the shaft falls from its foot toward the ground.
   MatrixF at(true);
   at.setColumn(1, Point3F(0, -1, 0));
   at.setColumn(2, Point3F(0, 0, -1));
   at.setPosition(Point3F(0.0f, 0.0f, 1.6f));
   volumeLight* shaft = addLight<volumeLight>(at);
   shaft->setLightTexture("shapes/shaft");
   shaft->setXExtent(1.0f);
   shaft->setYExtent(1.0f);
   shaft->setShootDistance(1.5f);
   shaft->setLpDistance(2.0f);
   shaft->setSubdivideU(8);
   shaft->setSubdivideV(8);
   shaft->setFootColour(ColorF(1.0f, 0.9f, 0.5f, 0.3f));
   ASSERT_TRUE(shaft->hasTexture());
   std::unique_ptr<GBitmap> frame = renderView();
   EXPECT_TRUE(matchesReferenceImage(*frame, "volumeLightShaft", DefaultTolerance));
   EXPECT_GT(meanOf(*frame, 28, 36, 20, 44, 0), 40.0f);
   EXPECT_FALSE(glIsEnabled(GL_BLEND));

   // Negative counts draw no slices, only the foot: darker than one slice each way, and the same
   // however negative.
   auto total = [](const GBitmap& bitmap)
   {
      F64 sum = 0;
      for (U32 c = 0; c < 3; c++)
         sum += meanOf(bitmap, 0, bitmap.getWidth(), 0, bitmap.getHeight(), c);
      return sum;
   };
   shaft->setSubdivideU(1);
   shaft->setSubdivideV(1);
   const F64 oneSlice = total(*renderView());
   shaft->setSubdivideU(-1);
   shaft->setSubdivideV(-1);
   std::unique_ptr<GBitmap> footOnly = renderView();
   EXPECT_LT(total(*footOnly), oneSlice - 1.0);
   shaft->setSubdivideU(-9);
   shaft->setSubdivideV(-4);
   std::unique_ptr<GBitmap> stillFootOnly = renderView();
   EXPECT_EQ(0, std::memcmp(footOnly->getBits(), stillFootOnly->getBits(), footOnly->getByteSize()));

   // A count past the most drawn (a server's huge count would stall every frame) draws as the most.
   shaft->setSubdivideU(volumeLight::MaxSubdivisions);
   shaft->setSubdivideV(volumeLight::MaxSubdivisions);
   std::unique_ptr<GBitmap> most = renderView();
   shaft->setSubdivideU(2147483647);
   shaft->setSubdivideV(2147483647);
   std::unique_ptr<GBitmap> huge = renderView();
   EXPECT_EQ(shaft->getSubdivideU(), 2147483647);
   EXPECT_EQ(0, std::memcmp(most->getBits(), huge->getBits(), most->getByteSize()));
}

TEST_F(LightObjectPixelTest, EditorDrawsTheSpotConeAtHalfTheAngle)
{
   missionEditorActive = true;
   lightData->spotLight = true;
   lightData->spotAngle = 90.0f;
   lightData->radius = 1.2f;
   // Turned over: the cone opens downward from above the ground.
   MatrixF at(true);
   at.setColumn(1, Point3F(0, -1, 0));
   at.setColumn(2, Point3F(0, 0, -1));
   at.setPosition(Point3F(0.0f, 0.0f, 1.4f));
   addLight<vgLightObject>(at);
   std::unique_ptr<GBitmap> frame = renderView();
   EXPECT_TRUE(matchesReferenceImage(*frame, "lightObjectSpotCone", DefaultTolerance));
}
