// Lightning on Mesa through the game view: a branching bolt with and without fog, a weather
// bolt with its glow and flash at three ages, and a storm past the far plane.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dgl/glBinding.h"
#include "fx/lightning.h"
#include "fx/weatherLightning.h"
#include "fxPixelView.h"
#include "math/mRandomGenerator.h"
#include "math/mathUtils.h"
#include "sceneGraph/sceneGraph.h"

namespace lightningPixelTest
{
   /// `colour` fading out from the middle column (u) or from the centre (disc).
   std::unique_ptr<GBitmap> soft(ColorI colour, bool disc)
   {
      auto bitmap = std::make_unique<GBitmap>(16, 16, false, RGBA);
      for (U32 y = 0; y < 16; y++)
         for (U32 x = 0; x < 16; x++)
         {
            const F32 dx = (F32(x) - 7.5f) / 7.5f, dy = (F32(y) - 7.5f) / 7.5f;
            const F32 edge = 1.0f - (disc ? std::sqrt(dx * dx + dy * dy) : std::fabs(dy));
            U8* texel = bitmap->getAddress(x, y);
            texel[0] = colour.red, texel[1] = colour.green, texel[2] = colour.blue;
            texel[3] = U8(edge > 0.0f ? std::min(255.0f, edge * 320.0f) : 0.0f);
         }
      return bitmap;
   }

   class LightningPixelTest : public fxPixelView::FxPixelTest
   {
   protected:
      void SetUp() override
      {
         setUpScene();
         ASSERT_TRUE(writePNGFile(*soft(ColorI(255, 255, 255, 255), false), "fx/bolt.png"));
         ASSERT_TRUE(writePNGFile(*soft(ColorI(90, 140, 255, 255), true), "fx/glow.png"));
         ASSERT_TRUE(writePNGFile(*soft(ColorI(255, 240, 120, 255), true), "fx/flash.png"));
         ASSERT_NO_FATAL_FAILURE(openView());
      }
      void TearDown() override { tearDownScene(); }

      template <class T> T* addClientData(T* data)
      {
         EXPECT_TRUE(data->assignDataBlockId() && data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
         char error[256] = "";
         EXPECT_TRUE(data->preload(false, error)) << error;
         return data;
      }

      template <class T> T* addGhost(T* object, GameBaseData* data, const Point3F& at, const Point3F& scale)
      {
         object->setNetFlags(object->getNetFlags() | NetObject::IsGhost);
         object->setDataBlock(data);
         MatrixF placed(true);
         placed.setPosition(at);
         object->setTransform(placed);
         object->setScale(scale);
         EXPECT_TRUE(object->registerObject());
         Sim::getRootGroup()->addObject(object);
         return object;
      }

      /// The same random shapes for every frame drawn after it.
      static void seed()
      {
         gEffectRandGen.setSeed(5);
         MathUtils::setRandomConeSeed(5);
      }

      /// Summed red and blue over the frame.
      static void sums(const GBitmap& frame, U32& red, U32& blue)
      {
         red = blue = 0;
         for (U32 y = 0; y < U32(FrameSize); y++)
            for (U32 x = 0; x < U32(FrameSize); x++)
            {
               const U8* p = frame.getAddress(x, y);
               red += p[0];
               blue += p[2];
            }
      }
   };
}

using namespace lightningPixelTest;

TEST_F(LightningPixelTest, ABranchingBoltWithAndWithoutFog)
{
   LightningData* data = new LightningData;
   data->strikeTextures[0] = gStringTable->insert("fx/bolt");
   addClientData(data);
   ASSERT_TRUE(data->textures[0]);
   // 50 units high, 50 ahead: branches keep their width of at least 0.75.
   Lightning* storm = addGhost(new Lightning, data, Point3F(0, 50, 25), Point3F(40, 40, 50));
   storm->strikeWidth = 1.5f;
   storm->boltStartRadius = 8.0f;
   storm->useFog = false;
   seed();
   LightningStrikeEvent event;
   event.x = event.y = 0.5f;
   storm->onStrikeEvent(&event);
   ASSERT_EQ(storm->getStrikes().size(), 1u);
   U32 bolts = 0;
   for (const StrikeBolt& bolt : storm->getStrikes()[0]->bolts)
      bolts += bolt.countBolts();
   EXPECT_GT(bolts, 3u) << "the bolts branch";
   storm->advanceTime(0.3f);

   seed();
   std::unique_ptr<GBitmap> clear = GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(matchesReferenceImage(*clear, "lightningBolt", DefaultTolerance));

   // Red fog closing in within 80 units: the bolt takes it by its distance.
   if (!gGLState.fogCoord)
      GTEST_SKIP() << "no fog coordinates on this driver";
   gClientSceneGraph->setFogColor(ColorF(1.0f, 0.0f, 0.0f, 1.0f));
   gClientSceneGraph->setVisibleDistance(80.0f);
   gClientSceneGraph->setFogDistance(10.0f);
   storm->useFog = true;
   seed();
   std::unique_ptr<GBitmap> fogged = GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(matchesReferenceImage(*fogged, "lightningBoltFogged", DefaultTolerance));
   U32 clearRed = 0, clearBlue = 0, foggedRed = 0, foggedBlue = 0;
   sums(*clear, clearRed, clearBlue);
   sums(*fogged, foggedRed, foggedBlue);
   EXPECT_GT(F32(foggedRed) / F32(foggedBlue), F32(clearRed) / F32(clearBlue) * 1.01f);
}

TEST_F(LightningPixelTest, AWeatherBoltItsGlowAndItsFlashAtThreeAges)
{
   WeatherLightningData* data = new WeatherLightningData;
   data->strikeTextureNames[0] = gStringTable->insert("fx/bolt");
   data->fuzzyTextureNames[0] = gStringTable->insert("fx/glow");
   data->flashTextureNames[0] = gStringTable->insert("fx/flash");
   addClientData(data);
   ASSERT_EQ(data->numStrikeTextures, 1u);
   // High ahead: the flash lies in the cloud base, seen from below.
   WeatherLightning* storm = addGhost(new WeatherLightning, data, Point3F(0, 40, 20), Point3F(10, 10, 30));
   storm->boltDeathAge = 2.0f;
   WeatherLightningStrikeEvent event;
   event.x = event.y = 0.5f;
   storm->onStrikeEvent(&event);
   ASSERT_EQ(storm->getBolts().size(), 1u);
   // Rising with its glow; full with the glow going; fading without it.
   const F32 steps[3] = { 0.05f, 0.15f, 0.1f };
   const char* names[3] = { "weatherLightningRising", "weatherLightningFull", "weatherLightningFading" };
   for (U32 i = 0; i < 3; i++)
   {
      storm->advanceTime(steps[i]);
      std::unique_ptr<GBitmap> frame = GameViewPixel::drawSquare(FrameSize);
      EXPECT_TRUE(matchesReferenceImage(*frame, names[i], DefaultTolerance)) << names[i];
   }
}

TEST_F(LightningPixelTest, AStormPastTheFarPlaneIsDrawnToItsFarSide)
{
   // Seen from 2.2 before the origin with a view distance of 100, a storm 30 deep centred 110 ahead:
   // the far distance of its projection becomes the squared distance, so a bolt at its far side (140
   // ahead, past the storm's own distance) is drawn.
   gClientSceneGraph->setVisibleDistance(100.0f);
   WeatherLightningData* data = new WeatherLightningData;
   data->strikeTextureNames[0] = gStringTable->insert("fx/bolt");
   data->fuzzyTextureNames[0] = gStringTable->insert("fx/glow");
   addClientData(data);
   WeatherLightning* storm = addGhost(new WeatherLightning, data, Point3F(0, 110, 0.5f), Point3F(10, 60, 30));
   storm->boltDeathAge = 2.0f;
   U32 red = 0, blue = 0;
   sums(*GameViewPixel::drawSquare(FrameSize), red, blue);
   const U32 skyRed = red;
   WeatherLightningStrikeEvent event;
   event.x = 0.5f;
   event.y = 1.0f;
   storm->onStrikeEvent(&event);
   ASSERT_EQ(storm->getBolts().size(), 1u);
   ASSERT_NEAR(storm->getBolts()[0]->end.y, 140.0f, 1e-3f);
   storm->advanceTime(0.15f);
   sums(*GameViewPixel::drawSquare(FrameSize), red, blue);
   EXPECT_GT(red, skyRed + 255u * 4u) << "the bolt's pixels are in the frame";
}
