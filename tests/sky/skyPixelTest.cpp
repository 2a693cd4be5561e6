// The sky's frame on a real GL context: the box with generated face textures, clouds and fog
// bands; the bottom face; the untextured sky; the fog bands' heights and alphas; the cloud layers
// a material list gives; roll-in storms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "console/core/console.h"
#include "dgl/glBinding.h"
#include "dgl/pixelTestSupport.h"
#include "skyTestSupport.h"

namespace
{
   constexpr U32 Tolerance = 4;

   const ColorI FaceColours[6] = { ColorI(200, 60, 60),  ColorI(60, 200, 60),  ColorI(60, 60, 200),
                                   ColorI(200, 200, 60), ColorI(60, 200, 200), ColorI(200, 60, 200) };

   class SkyPixelTest : public PixelTest
   {
   protected:
      void SetUp() override
      {
         PixelTest::SetUp();
         Sim::init();
         createSceneGraphs();
         CloudLayer::stormActive = false;
         for (U32 i = 0; i < 6; i++)
            ASSERT_TRUE(writePNGFile(*faceBitmap(FaceColours[i]), "sky/face" + std::to_string(i) + ".png"));
         ASSERT_TRUE(writePNGFile(*cloudBitmap(), "sky/cloud.png"));
      }
      void TearDown() override
      {
         for (Sky* sky : mSkies)
            if (sky->isProperlyAdded())
               sky->deleteObject();
         mSkies.clear();
         destroySceneGraphs();
         Sim::shutdown();
         PixelTest::TearDown();
      }

      /// A face: its colour, with a dark top-left quarter that shows how it is turned.
      static std::unique_ptr<GBitmap> faceBitmap(const ColorI& colour)
      {
         auto bitmap = std::make_unique<GBitmap>(16, 16, false, RGB);
         for (U32 y = 0; y < 16; y++)
            for (U32 x = 0; x < 16; x++)
            {
               U8* p = bitmap->getAddress(x, y);
               const bool dark = x < 8 && y < 8;
               p[0] = dark ? colour.red / 3 : colour.red;
               p[1] = dark ? colour.green / 3 : colour.green;
               p[2] = dark ? colour.blue / 3 : colour.blue;
            }
         return bitmap;
      }
      /// White cloud in stripes of alpha.
      static std::unique_ptr<GBitmap> cloudBitmap()
      {
         auto bitmap = std::make_unique<GBitmap>(16, 16, false, RGBA);
         for (U32 y = 0; y < 16; y++)
            for (U32 x = 0; x < 16; x++)
            {
               U8* p = bitmap->getAddress(x, y);
               p[0] = p[1] = p[2] = 255;
               p[3] = ((x / 4 + y / 4) & 1) ? 230 : 40;
            }
         return bitmap;
      }

      /// The material list: six faces, the unused entry, then `clouds` cloud entries.
      static void writeSkyList(U32 clouds)
      {
         std::vector<std::string> names = { "face0", "face1", "face2", "face3", "face4", "face5", "unused" };
         for (U32 i = 0; i < clouds; i++)
            names.push_back("cloud");
         ASSERT_TRUE(writeMaterialList("sky/sky.dml", names));
         ASSERT_TRUE(writePNGFile(*faceBitmap(ColorI(0, 0, 0)), "sky/unused.png"));
      }

      /// A server sky set up by `configure` and its registered ghost in the client's world.
      TestSky* addSky(U32 clouds, const std::function<void(Sky&)>& configure = {})
      {
         writeSkyList(clouds);
         TestSky* server = new TestSky;
         server->materialList = gStringTable->insert("sky/sky.dml", true);
         server->visibleDistance = 1000.0f;
         server->fogColor = ColorF(0.6f, 0.6f, 0.7f, 1.0f);
         server->cloudHeightPer[0] = 0.3f;
         server->cloudHeightPer[1] = 0.35f;
         server->cloudHeightPer[2] = 0.4f;
         if (configure)
            configure(*server);
         mSkies.push_back(server);
         EXPECT_TRUE(server->registerObject());
         TestSky* client = new TestSky;
         client->makeGhost();
         sendUpdate(*server, *client, Sky::InitMask | Sky::VisibilityMask);
         mSkies.push_back(client);
         EXPECT_TRUE(client->registerObject());
         return client;
      }

      /// The client's world seen from a camera at height 10 turned by the angles.
      static void renderFrom(const Euler3F& angles, F32 height = 10.0f)
      {
         beginView(MatrixF(angles, Point3F(0.0f, 0.0f, height)));
         gClientSceneGraph->renderScene(~0u);
      }

      static ColorI pixel(const GBitmap& frame, U32 x, U32 y)
      {
         const U8* p = frame.getAddress(x, y);
         return ColorI(p[0], p[1], p[2]);
      }
      static bool near(const ColorI& a, const ColorI& b, S32 tolerance = Tolerance)
      {
         return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
                std::abs(a.blue - b.blue) <= tolerance;
      }

      std::vector<Sky*> mSkies;
   };
}

TEST_F(SkyPixelTest, SkyBoxCloudsAndFogBands)
{
   TestSky* sky = addSky(1);
   ASSERT_EQ(sky->getNumCloudLayers(), 1);
   renderFrom(Euler3F(0, 0, 0));
   EXPECT_EQ(sky->getDrawnFaces(), 0x1Fu); // four sides and the top, no bottom
   EXPECT_TRUE(sky->drewFogBands());
   EXPECT_EQ(sky->getBandHeights()[0], 0.0f);
   EXPECT_EQ(sky->getBandHeights()[1], 60.0f);
   EXPECT_TRUE(frameMatches("skyHorizon", Tolerance));
   // Below the horizon only the fog colour.
   const auto frame = readFrame();
   EXPECT_TRUE(near(pixel(*frame, 32, 60), ColorI(153, 153, 179)));

   renderFrom(Euler3F(-0.9f, 0, 0));
   EXPECT_GT(sky->getCloudLayer(0).getDrawnCells(), 0u);
   EXPECT_TRUE(frameMatches("skyUp", Tolerance));
}

TEST_F(SkyPixelTest, BottomFaceOnlyWhenAskedFor)
{
   TestSky* sky = addSky(0, [](Sky& s) { s.noRenderBans = true; });
   renderFrom(Euler3F(1.4f, 0, 0));
   EXPECT_EQ(sky->getDrawnFaces() & 0x20u, 0u);
   EXPECT_FALSE(sky->drewFogBands());
   // Looking down past the unclipped sides: the fog colour in the middle.
   EXPECT_TRUE(near(pixel(*readFrame(), 32, 32), ColorI(153, 153, 179)));

   sky->renderBottomTexture = true;
   renderFrom(Euler3F(1.4f, 0, 0));
   EXPECT_EQ(sky->getDrawnFaces() & 0x20u, 0x20u);
   EXPECT_TRUE(near(pixel(*readFrame(), 32, 32), FaceColours[5]));
}

TEST_F(SkyPixelTest, UntexturedSkyIsTheSolidColour)
{
   struct Case
   {
      ColorF solid;
      ColorI drawn; ///< the low byte of each channel x 255, truncated
   };
   const Case cases[] = {
      { ColorF(0.2f, 0.4f, 0.8f, 1.0f), ColorI(51, 102, 204) },
      // 510 keeps 254, 127.5 gives 127, -63.75 gives -63 (its low byte 193).
      { ColorF(2.0f, 0.5f, -0.25f, 1.0f), ColorI(254, 127, 193) },
   };
   for (const Case& c : cases)
   {
      TestSky* sky = addSky(0,
                            [&](Sky& s)
                            {
                               s.useSkyTextures = false;
                               s.skySolidColor = c.solid;
                            });
      renderFrom(Euler3F(-0.5f, 0, 0));
      EXPECT_EQ(sky->getDrawnFaces(), 0x1Fu);
      const ColorI drawn = pixel(*readFrame(), 32, 10);
      EXPECT_TRUE(near(drawn, c.drawn)) << int(drawn.red) << " " << int(drawn.green) << " " << int(drawn.blue);
      // The next case's sky is the only one drawn.
      mSkies.erase(std::find(mSkies.begin(), mSkies.end(), sky));
      sky->deleteObject();
   }
}

TEST_F(SkyPixelTest, FogBandsFollowTheEyeInTheFog)
{
   TestSky* sky = addSky(1,
                         [](Sky& s)
                         {
                            s.setFogVolume(0, Point3F(50, 0, 300));
                            s.setFogVolume(1, Point3F(400, 0, 500));
                         });
   // Above every volume: the whole box, bands at 0 and 60 without alpha.
   renderFrom(Euler3F(0, 0, 0), 600.0f);
   EXPECT_EQ(sky->getBandAlphas()[0], 0.0f);
   EXPECT_EQ(sky->getBandAlphas()[1], 0.0f);
   EXPECT_EQ(sky->getDrawnFaces(), 0x1Fu);

   // Deep in thick fog: nothing but the fog-coloured quad.
   renderFrom(Euler3F(0, 0, 0), 10.0f);
   EXPECT_EQ(sky->getBandAlphas()[0], 1.0f);
   EXPECT_EQ(sky->getBandAlphas()[1], 1.0f);
   EXPECT_EQ(sky->getDrawnFaces(), 0u);
   EXPECT_FALSE(sky->drewFogBands());
   const auto frame = readFrame();
   for (U32 y = 0; y < 64; y += 9)
      for (U32 x = 0; x < 64; x += 9)
         ASSERT_TRUE(near(pixel(*frame, x, y), ColorI(153, 153, 179), 1)) << x << " " << y;
}

TEST_F(SkyPixelTest, FogVolumesPastEveryNumberOrOfNoNumberArriveAsSentAndDraw)
{
   const F32 inf = INFINITY, nan = NAN;
   struct Case
   {
      const char* name;
      Point3F volume;
      const char* colour;
   };
   for (const Case& c : { Case{ "past 1e18 and endless", Point3F(2.0e18f, -inf, inf), "3e38 0.5 0.5 1" },
                          Case{ "no number", Point3F(nan, nan, nan), "nan nan nan 1" },
                          Case{ "a bottom of no number under an endless top", Point3F(300, nan, 2.0e18f), "1 1 1 1" } })
   {
      SCOPED_TRACE(c.name);
      TestSky* sky = addSky(1,
                            [&c](Sky& s)
                            {
                               s.setFogVolume(0, c.volume);
                               s.setDataField(gStringTable->insert("fogVolumeColor1"), nullptr, c.colour);
                            });
      ASSERT_EQ(sky->getNumFogVolumes(), 1u);
      const FogVolume& volume = sky->getFogVolume(0);
      auto same = [](F32 a, F32 b) { return a == b || (std::isnan(a) && std::isnan(b)); };
      EXPECT_TRUE(same(volume.visibleDistance, c.volume.x));
      EXPECT_TRUE(same(volume.minHeight, c.volume.y));
      EXPECT_TRUE(same(volume.maxHeight, c.volume.z));
      // The sky and the scene's fog texture are drawn from inside and above the volume.
      for (F32 height : { 10.0f, 600.0f })
      {
         renderFrom(Euler3F(0, 0, 0), height);
         renderFrom(Euler3F(-0.3f, 0, 0), height);
      }
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      for (Sky* made : mSkies)
         if (made->isProperlyAdded())
            made->deleteObject();
      mSkies.clear();
   }
}

// A storm of no number arrives as sent: the storm volumes take no number and the sky and the fog
// texture are drawn from them, storm frames included.
TEST_F(SkyPixelTest, FogStormsOfNoNumberArriveAsSentAndDraw)
{
   const F32 nan = NAN;
   const struct
   {
      const char* name;
      F32 percent, duration;
   } cases[] = { { "to no number", nan, 10.0f }, { "of no time", 0.5f, nan }, { "of no number at all", nan, nan } };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      TestSky* sky = addSky(1,
                            [](Sky& s)
                            {
                               s.setFogVolume(0, Point3F(50, 0, 300));
                               s.setFogVolume(1, Point3F(400, 300, 500));
                               s.setFogStormFlag(0, true);
                               s.setFogStormFlag(1, true);
                            });
      Sky* server = mSkies.front();
      server->stormFog(c.percent, c.duration);
      sendUpdate(*server, *sky, Sky::StormFogMask);
      EXPECT_EQ(std::isnan(sky->getFogStormStart()), std::isnan(c.percent));
      // A duration of no number is not 0: the storm runs.
      EXPECT_TRUE(sky->isFogStormActive());
      for (F32 height : { 10.0f, 600.0f })
      {
         renderFrom(Euler3F(0, 0, 0), height);
         renderFrom(Euler3F(-0.3f, 0, 0), height);
      }
      EXPECT_TRUE(std::isnan(sky->getFogVolume(0).percentage));
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      for (Sky* made : mSkies)
         if (made->isProperlyAdded())
            made->deleteObject();
      mSkies.clear();
   }
}

TEST_F(SkyPixelTest, CloudLayersComeFromEntriesSevenToNine)
{
   struct Case
   {
      U32 cloudEntries;
      S32 layers;
   };
   for (const Case& c : { Case{ 0, 0 }, Case{ 1, 1 }, Case{ 4, 3 } })
   {
      TestSky* sky = addSky(c.cloudEntries);
      EXPECT_EQ(sky->getNumCloudLayers(), c.layers) << c.cloudEntries;
      EXPECT_TRUE(sky->getSkyBoxTexture(5));
      EXPECT_TRUE(sky->getEnvironmentTexture()); // entry 6, for the scene's environment map
      EXPECT_EQ(bool(sky->getCloudLayer(2).getTexture()), c.layers == 3);
   }
}

TEST_F(SkyPixelTest, CloudsRollInOneLayerAfterTheOther)
{
   TestSky* sky = addSky(3);
   CloudLayer* layers[3] = { &sky->getCloudLayer(0), &sky->getCloudLayer(1), &sky->getCloudLayer(2) };
   CloudLayer::cloudRadius = 100.0f;
   for (CloudLayer* layer : layers)
   {
      layer->setSpeed(Point2F(1, 0));
      layer->calcPoints();
   }
   CloudLayer::layersInStorm = 3;
   CloudLayer::setStormState(1);
   for (CloudLayer* layer : layers)
      layer->startStorm(200.0f / 3.0f, 0.25f);

   // The first frame moves the patch by a third of its way in: alpha 1 - distance / R.
   EXPECT_TRUE(layers[0]->advance(32, 0, 3));
   const Point2F o = layers[0]->getStormOffset();
   EXPECT_NEAR(o.x, 200.0f - 200.0f / 3.0f, 1e-3f);
   for (U32 i = 0; i < CloudLayer::GridPoints; i++)
   {
      const Point3F d = layers[0]->getPoint(i) - Point3F(o.x, o.y, 0);
      EXPECT_NEAR(layers[0]->getStormAlpha(i), std::clamp(1.0f - d.len() / 100.0f, 0.0f, 1.0f), 1e-5f);
   }

   // Which layers draw in each frame, until the storm is over.
   std::vector<U32> drawnCounts;
   for (U32 frame = 2; frame < 60 && CloudLayer::stormActive; frame++)
   {
      U32 drawn = 0;
      for (U32 i = 0; i < 3; i++)
         drawn += layers[i]->advance(frame * 32, i, 3);
      if (drawnCounts.empty() || drawnCounts.back() != drawn)
         drawnCounts.push_back(drawn);
   }
   EXPECT_FALSE(CloudLayer::stormActive);
   EXPECT_EQ(drawnCounts, (std::vector<U32>{ 1, 2, 3 }));
   for (CloudLayer* layer : layers)
      EXPECT_EQ(layer->getStormAlpha(12), 1.0f);
}

TEST_F(SkyPixelTest, PatchCentreOverAPointGivesOneMinusItsHeight)
{
   TestSky* sky = addSky(1);
   CloudLayer& layer = sky->getCloudLayer(0);
   CloudLayer::cloudRadius = 100.0f;
   layer.setSpeed(Point2F(1, 0));
   layer.setHeights(0.5f, 0.45f, 0.4f);
   layer.calcPoints();
   CloudLayer::layersInStorm = 1;
   CloudLayer::setStormState(1);
   layer.startStorm(200.0f, 0.1f); // the centre in one tick
   EXPECT_TRUE(layer.advance(32, 0, 1));
   EXPECT_EQ(layer.getStormOffset(), Point2F(0, 0));
   EXPECT_FLOAT_EQ(layer.getStormAlpha(12), 0.5f);
   EXPECT_EQ(layer.getStormAlpha(0), 0.0f); // a corner lies farther than R
   CloudLayer::stormActive = false;
}

TEST_F(SkyPixelTest, TextureScrollKeepsItsFraction)
{
   TestSky* sky = addSky(1);
   CloudLayer& layer = sky->getCloudLayer(0);
   struct Step
   {
      U32 time;
      F32 offset;
   };
   layer.setSpeed(Point2F(0.375f, 0));
   for (const Step& s : { Step{ 32, 0.375f }, Step{ 96, 0.125f }, Step{ 128, 0.5f } })
   {
      layer.advance(s.time, 0, 1);
      EXPECT_FLOAT_EQ(layer.getTexOffset().x, s.offset) << s.time;
   }
   layer.setSpeed(Point2F(-0.375f, 0));
   layer.advance(224, 0, 1); // three ticks: 0.5 - 1.125 keeps -0.625
   EXPECT_FLOAT_EQ(layer.getTexOffset().x, -0.625f);
   EXPECT_FLOAT_EQ(layer.getTexCoord(1).x, 1.0f - 0.625f);

   // Without a texture a layer neither draws nor moves.
   CloudLayer bare;
   bare.setSpeed(Point2F(1, 0));
   EXPECT_FALSE(bare.advance(32, 0, 1));
   EXPECT_EQ(bare.getTexOffset(), Point2F(0, 0));
}
