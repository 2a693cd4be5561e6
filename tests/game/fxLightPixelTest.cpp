// The animated light's sprites on Mesa through the game view: flares in the three blend modes at
// two sizes, and the editor's icon of a light without a flare, shown only while the editor is on.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "console/objects/simSet.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "game/fxBase/fxLight.h"
#include "game/shapeBase.h"
#include "gameViewPixelSupport.h"
#include "gui/core/guiCanvas.h"
#include "lighting/lightManager.h"
#include "platform/platformWindow.h"
#include "support/testFonts.h"

namespace fxLightPixelTest
{
   /// The viewer: a shape without a shape that counts as a camera, so that flares may show.
   class FlareViewer : public ShapeBase
   {
      typedef ShapeBase Parent;

   public:
      DECLARE_CONOBJECT(FlareViewer);
      FlareViewer() { mTypeMask |= CameraObjectType; }
   };
   IMPLEMENT_CO_NETOBJECT_V1(FlareViewer);

   class ViewerConnection : public GameConnection
   {
   public:
      void becomeConnectionToServer() { onConnectionEstablished(true); }
   };

   U32 gNow = 5000;
   U32 now()
   {
      return gNow;
   }

   /// A soft disc of `colour`: alpha and colour both fall to nothing at its rim.
   std::unique_ptr<GBitmap> softDisc(ColorI colour)
   {
      auto bitmap = std::make_unique<GBitmap>(32, 32, false, RGBA);
      for (U32 y = 0; y < 32; y++)
         for (U32 x = 0; x < 32; x++)
         {
            const F32 dx = (F32(x) - 15.5f) / 15.5f, dy = (F32(y) - 15.5f) / 15.5f;
            const F32 edge = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            U8* texel = bitmap->getAddress(x, y);
            texel[0] = U8(colour.red * edge);
            texel[1] = U8(colour.green * edge);
            texel[2] = U8(colour.blue * edge);
            texel[3] = U8(255 * edge);
         }
      return bitmap;
   }

   class FxLightPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         useTestFonts();
         PixelTest::SetUp();
         installSceneGraph();
         installLightManager();
         Sim::init();
         createSceneGraphs();
         gNow = 5000;
         fxLight::setTickCountSource(now);
         ASSERT_TRUE(writePNGFile(*softDisc(ColorI(255, 200, 80, 255)), "fx/flare.png"));
         // An icon half white, half black, opaque, so that replacing shows both halves.
         GBitmap icon(16, 16, false, RGBA);
         for (U32 y = 0; y < 16; y++)
            for (U32 x = 0; x < 16; x++)
            {
               U8* texel = icon.getAddress(x, y);
               texel[0] = texel[1] = texel[2] = y < 8 ? 255 : 0;
               texel[3] = 255;
            }
         ASSERT_TRUE(writePNGFile(icon, fxLight::IconTextureName));

         connection = new ViewerConnection;
         ASSERT_TRUE(connection->registerObject());
         connection->becomeConnectionToServer();
         ASSERT_NO_FATAL_FAILURE(
            GameViewPixel::open(connection, Point3F(0.0f, -3.0f, 0.5f), Point3F(0, 0, 0.5f), "64 64", &viewer));
      }
      void TearDown() override
      {
         missionEditorActive = false;
         fxLight::setTickCountSource(nullptr);
         GameViewPixel::close(connection);
         PixelTest::TearDown();
      }

      /// A client light with its own datablock at (x, 0, 0.5).
      fxLight* addLight(F32 x, void (*edit)(fxLightData&))
      {
         fxLightData* data = new fxLightData;
         data->flareOn = true;
         data->flareBitmap = gStringTable->insert("fx/flare");
         data->fadeTime = 0.1f;
         edit(*data);
         EXPECT_TRUE(data->assignDataBlockId() && data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
         fxLight* light = new fxLight;
         light->setNetFlags(light->getNetFlags() | NetObject::IsGhost);
         light->setDataBlock(data);
         MatrixF at(true);
         at.setPosition(Point3F(x, 0, 0.5f));
         light->setTransform(at);
         EXPECT_TRUE(light->registerObject());
         Sim::getRootGroup()->addObject(light);
         light->animateLight();
         return light;
      }

      /// Three flares, additive, alpha and one-one from left to right, of half-size `size`, fully
      /// faded in.
      std::unique_ptr<GBitmap> drawFlares(F32 size)
      {
         static F32 nearSize;
         nearSize = size;
         auto edit = [](S32 mode)
         {
            return mode == 0   ? +[](fxLightData& d) { d.blendMode = 0, d.nearSize = nearSize; }
                   : mode == 1 ? +[](fxLightData& d) { d.blendMode = 1, d.nearSize = nearSize; }
                               : +[](fxLightData& d) { d.blendMode = 2, d.nearSize = nearSize; };
         };
         fxLight* lights[3] = { addLight(-1.2f, edit(0)), addLight(0.0f, edit(1)), addLight(1.2f, edit(2)) };
         gNow += 1000;
         for (fxLight* light : lights)
         {
            light->advanceFlareFade();
            EXPECT_FLOAT_EQ(light->getFlareFade(), 1.0f);
         }
         std::unique_ptr<GBitmap> frame = GameViewPixel::drawSquare(FrameSize);
         for (fxLight* light : lights)
            light->deleteObject();
         return frame;
      }

      static F32 meanOf(const GBitmap& frame, S32 x0, S32 x1, S32 y0, S32 y1, U32 channel)
      {
         U32 sum = 0, count = 0;
         for (S32 y = y0; y < y1; y++)
            for (S32 x = x0; x < x1; x++, count++)
               sum += frame.getAddress(U32(x), U32(y))[channel];
         return F32(sum) / F32(count);
      }

      FlareViewer* viewer = nullptr;
      ViewerConnection* connection = nullptr;
   };
}

using namespace fxLightPixelTest;

TEST_F(FxLightPixelTest, FlaresInTheThreeBlendModesAtTwoSizes)
{
   std::unique_ptr<GBitmap> small = drawFlares(0.3f);
   EXPECT_TRUE(matchesReferenceImage(*small, "fxLightFlaresSmall", DefaultTolerance));
   std::unique_ptr<GBitmap> large = drawFlares(0.6f);
   EXPECT_TRUE(matchesReferenceImage(*large, "fxLightFlaresLarge", DefaultTolerance));
   // Additive and one-one brighten the grey; alpha blending shows the flare's own orange.
   EXPECT_GT(meanOf(*large, 18, 21, 31, 33, 0), 240.0f);
   EXPECT_GT(meanOf(*large, 44, 47, 31, 33, 0), 240.0f);
   EXPECT_LT(meanOf(*large, 31, 33, 31, 33, 2), 110.0f);
   // The larger flare reaches where the smaller one leaves the grey.
   EXPECT_NEAR(meanOf(*small, 15, 17, 31, 33, 0), 128.0f, 6.0f);
   EXPECT_GT(meanOf(*large, 15, 17, 31, 33, 0), 160.0f);
   EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(FxLightPixelTest, TheIconShowsOnlyInTheEditor)
{
   fxLight* light = addLight(0.0f, [](fxLightData& d) { d.flareOn = false; });
   light->setDataField(gStringTable->insert("IconSize"), nullptr, "1.2");
   ASSERT_TRUE(light->getIconTexture());
   std::unique_ptr<GBitmap> playing = GameViewPixel::drawSquare(FrameSize);
   EXPECT_NEAR(meanOf(*playing, 24, 40, 24, 40, 0), 128.0f, 3.0f) << "no icon outside the editor";
   missionEditorActive = true;
   std::unique_ptr<GBitmap> editing = GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(matchesReferenceImage(*editing, "fxLightIcon", DefaultTolerance));
   EXPECT_GT(meanOf(*editing, 28, 36, 26, 30, 0), 240.0f);
   EXPECT_LT(meanOf(*editing, 28, 36, 34, 38, 0), 15.0f);
}
