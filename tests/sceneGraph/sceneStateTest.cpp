// The scene state: fog bands, haze and fog along lines, the box fog test, and the order images are drawn in.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "sceneGraph/sceneState.h"

namespace
{
   // Two layers: a red one low (0..20, total at 100) and a blue one high (80..100, at 200).
   const FogVolume kVolumes[2] = {
      { 100.0f, 0.0f, 20.0f, 1.0f, ColorF(1.0f, 0.0f, 0.0f, 1.0f) },
      { 200.0f, 80.0f, 100.0f, 0.5f, ColorF(0.0f, 0.0f, 1.0f, 1.0f) },
   };

   std::unique_ptr<SceneState> makeState(const Point3F& camera, F32 fogDistance, F32 visibleDistance,
                                         U32 numVolumes = 2, F32 visFactor = 1.0f)
   {
      MatrixF modelview(true);
      modelview.setPosition(camera);
      modelview.fullInverse();
      return std::make_unique<SceneState>(
         nullptr, 1, -0.1, 0.1, -0.1, 0.1, 0.1, visibleDistance, RectI(0, 0, 64, 64), camera, modelview, fogDistance,
         visibleDistance, ColorF(0.5f, 0.5f, 0.5f, 1.0f), numVolumes, kVolumes, TextureHandle(), visFactor);
   }
}

TEST(SceneStateTest, FogBandsRunOutwardFromTheCamera)
{
   auto state = makeState(Point3F(0, 0, 50), 100.0f, 300.0f);
   const auto& up = state->getFogBandsUp();
   ASSERT_EQ(up.size(), 2u);
   EXPECT_FALSE(up[0].isFog);
   EXPECT_FLOAT_EQ(up[0].height, 30.0f);
   EXPECT_TRUE(up[1].isFog);
   EXPECT_FLOAT_EQ(up[1].height, 20.0f);
   EXPECT_FLOAT_EQ(up[1].factor, 0.5f / 200.0f);
   const auto& down = state->getFogBandsDown();
   ASSERT_EQ(down.size(), 2u);
   EXPECT_FLOAT_EQ(down[0].height, 30.0f);
   EXPECT_FLOAT_EQ(down[1].height, 20.0f);
   EXPECT_FLOAT_EQ(down[1].factor, 0.01f);

   // Inside the low layer: a fog band up to its top, then the gap, then the high layer.
   auto inside = makeState(Point3F(0, 0, 10), 100.0f, 300.0f, 2, 0.5f);
   ASSERT_EQ(inside->getFogBandsUp().size(), 3u);
   EXPECT_FLOAT_EQ(inside->getFogBandsUp()[0].height, 10.0f);
   EXPECT_FLOAT_EQ(inside->getFogBandsUp()[0].factor, 1.0f / (0.5f * 100.0f));
   EXPECT_FLOAT_EQ(inside->getFogBandsUp()[1].height, 60.0f);
   ASSERT_EQ(inside->getFogBandsDown().size(), 1u);
   EXPECT_FLOAT_EQ(inside->getFogBandsDown()[0].height, 10.0f);

   EXPECT_FLOAT_EQ(makeState(Point3F(0, 0, 0), 250.0f, 250.0f)->getFogScale(), 1000.0f);
   EXPECT_FLOAT_EQ(makeState(Point3F(0, 0, 0), 100.0f, 300.0f)->getFogScale(), 1.0f / 200.0f);
}

TEST(SceneStateTest, HazeAndFogAtKnownDistances)
{
   auto state = makeState(Point3F(0, 0, 50), 100.0f, 300.0f);
   struct Case
   {
      F32 dist, dz, fog, hazeAndFog;
   };
   const Case cases[] = {
      { 50.0f, 0.0f, 0.0f, 0.0f },                   // within the fog distance, level
      { 100.0f, 0.0f, 0.0f, 0.0f },                  // at the fog distance
      { 200.0f, 0.0f, 0.0f, 0.75f },                 // haze halfway: 1 - (0.5 - 1)^2
      { 300.0f, 0.0f, 0.0f, 1.0f },                  // total at the visible distance
      { 100.0f, 60.0f, 0.25f / 3.0f, 0.25f / 3.0f }, // up through the gap into the high layer
      { 100.0f, -40.0f, 0.25f, 0.25f },              // down, ending inside the low layer
      { 100.0f, -60.0f, 1.0f / 3.0f, 1.0f / 3.0f },  // down through the whole low layer
      { 150.0f, -60.0f, 0.5f, 0.9375f },             // haze 0.4375 plus fog
      { 200.0f, -40.0f, 0.5f, 1.0f },                // clamped
   };
   for (const Case& c : cases)
   {
      EXPECT_NEAR(state->getFog(c.dist, c.dz), c.fog, 1e-5f) << c.dist << " " << c.dz;
      EXPECT_NEAR(state->getHazeAndFog(c.dist, c.dz), c.hazeAndFog, 1e-5f) << c.dist << " " << c.dz;
   }
   // Beyond the visible distance: exactly 1 whatever the layers.
   EXPECT_EQ(state->getHazeAndFog(301.0f, -60.0f), 1.0f);
   EXPECT_EQ(state->getHazeAndFog(301.0f, 0.0f), 1.0f);

   ColorF fogs[8];
   U32 count = 0;
   state->getFogs(100.0f, -60.0f, fogs, count);
   ASSERT_EQ(count, 1u);
   EXPECT_EQ(fogs[0].red, 1.0f);
   EXPECT_NEAR(fogs[0].alpha, 1.0f / 3.0f, 1e-5f);
   state->getFogs(100.0f, 10.0f, fogs, count);
   EXPECT_EQ(count, 0u);
   EXPECT_NEAR(state->getFogOfBand(100.0f, -60.0f, 1), 100.0f * 20.0f / 60.0f * 0.01f, 1e-5f);
   EXPECT_EQ(state->getFogOfBand(100.0f, -60.0f, 0), 0.0f); // a clear band
   EXPECT_EQ(state->getFogOfBand(100.0f, -60.0f, 5), 0.0f); // no such band

   // Without layers: haze alone.
   auto clear = makeState(Point3F(0, 0, 50), 100.0f, 300.0f, 0);
   EXPECT_EQ(clear->getFog(200.0f, -40.0f), 0.0f);
   EXPECT_FLOAT_EQ(clear->getHazeAndFog(200.0f, -40.0f), 0.75f);
}

TEST(SceneStateTest, BoxFogVisibility)
{
   auto state = makeState(Point3F(0, 0, 50), 100.0f, 300.0f);
   struct Case
   {
      F32 dist, top, bottom;
      bool visible;
   };
   const Case cases[] = {
      { 150.0f, 10.0f, 0.0f, true },   // below, partly into the low layer, light haze
      { 250.0f, 10.0f, 0.0f, false },  // the same box farther: layer and haze hide it
      { 250.0f, 60.0f, 55.0f, true },  // above, in the clear gap
      { 290.0f, 95.0f, 85.0f, false }, // above inside the high layer, nearly total haze
      { 100.0f, 95.0f, 85.0f, true },  // the same, near
      { 299.0f, 60.0f, 40.0f, true },  // spans the camera height: the first bands are clear
   };
   for (const Case& c : cases)
      EXPECT_EQ(state->isBoxFogVisible(c.dist, c.top, c.bottom), c.visible)
         << c.dist << " " << c.top << " " << c.bottom;

   // Inside the low layer looking at a box spanning the camera height.
   auto inside = makeState(Point3F(0, 0, 10), 100.0f, 300.0f);
   EXPECT_TRUE(inside->isBoxFogVisible(50.0f, 15.0f, 5.0f));
   EXPECT_FALSE(inside->isBoxFogVisible(150.0f, 15.0f, 5.0f));
   EXPECT_TRUE(makeState(Point3F(0, 0, 10), 100.0f, 300.0f, 0)->isBoxFogVisible(250.0f, 15.0f, 5.0f));
}

namespace
{
   SceneRenderImage* image(U32 sortType, U32 key, bool translucent = false)
   {
      SceneRenderImage* result = new SceneRenderImage;
      result->sortType = sortType;
      result->textureSortKey = key;
      result->isTranslucent = translucent;
      return result;
   }

   SceneRenderImage* pointImage(const Point3F& at, bool tieBreaker = false)
   {
      SceneRenderImage* result = image(SceneRenderImage::SortPoint, 0, true);
      result->poly[0] = at;
      result->tieBreaker = tieBreaker;
      return result;
   }

   /// A quad facing the camera at the origin from y, x and z from -half to half.
   SceneRenderImage* wall(F32 y, F32 half)
   {
      SceneRenderImage* result = image(SceneRenderImage::SortPlane, 0, true);
      result->poly[0].set(-half, y, -half);
      result->poly[1].set(half, y, -half);
      result->poly[2].set(half, y, half);
      result->poly[3].set(-half, y, half);
      result->plane.set(0.0f, -1.0f, 0.0f, y);
      result->polyArea = 4.0f * half * half;
      return result;
   }

   std::vector<SceneRenderImage*> drawOrder(SceneState& state)
   {
      Vector<SceneRenderImage*> order;
      state.getDrawOrder(order);
      return std::vector<SceneRenderImage*>(order.begin(), order.end());
   }
}

TEST(SceneStateTest, ImagesDrawOpaqueByKeyThenFirstThenFarToNearThenLast)
{
   auto state = makeState(Point3F(0, 0, 0), 100.0f, 300.0f);
   SceneRenderImage* normal5 = image(SceneRenderImage::SortNormal, 5);
   SceneRenderImage* sky = image(SceneRenderImage::SortSky, 9);
   SceneRenderImage* normal1 = image(SceneRenderImage::SortNormal, 1);
   SceneRenderImage* terrain = image(SceneRenderImage::SortTerrain, 0);
   SceneRenderImage* opaquePlane = image(SceneRenderImage::SortPlane, 3);              // opaque: with the opaque ones
   SceneRenderImage* translucentNormal = image(SceneRenderImage::SortNormal, 0, true); // goes last
   SceneRenderImage* first = image(SceneRenderImage::SortFirst, 0, true);
   SceneRenderImage* last = image(SceneRenderImage::SortLast, 0, true);
   SceneRenderImage* near1 = pointImage(Point3F(0, 10, 0));
   SceneRenderImage* far = pointImage(Point3F(0, 20, 0));
   SceneRenderImage* near2 = pointImage(Point3F(10, 0, 0), true); // same distance, tie breaker
   for (SceneRenderImage* each :
        { normal5, sky, translucentNormal, normal1, near1, last, terrain, far, first, opaquePlane, near2 })
      state->insertRenderImage(each);

   const std::vector<SceneRenderImage*> expected = { sky, terrain, normal1, normal5,           opaquePlane, first,
                                                     far, near2,   near1,   translucentNormal, last };
   EXPECT_EQ(drawOrder(*state), expected);
}

TEST(SceneStateTest, TranslucentPlanesAndPointsDrawBackToFront)
{
   auto state = makeState(Point3F(0, 0, 0), 100.0f, 300.0f);
   SceneRenderImage* nearWall = wall(10.0f, 10.0f);
   SceneRenderImage* farWall = wall(20.0f, 5.0f);
   SceneRenderImage* between = pointImage(Point3F(0, 15, 0));
   SceneRenderImage* beyond = pointImage(Point3F(1, 25, 0));
   SceneRenderImage* before = pointImage(Point3F(0, 5, 0));
   // A small upright quad crossing the near wall's plane (half in front, half behind).
   SceneRenderImage* crossing = image(SceneRenderImage::SortPlane, 0, true);
   crossing->poly[0].set(2, 5, -1);
   crossing->poly[1].set(2, 15, -1);
   crossing->poly[2].set(2, 15, 1);
   crossing->poly[3].set(2, 5, 1);
   crossing->plane.set(1.0f, 0.0f, 0.0f, -2.0f);
   crossing->polyArea = 1.0f;
   for (SceneRenderImage* each : { between, farWall, crossing, before, nearWall, beyond })
      state->insertRenderImage(each);

   const std::vector<SceneRenderImage*> order = drawOrder(*state);
   EXPECT_EQ(std::count(order.begin(), order.end(), crossing), 1);
   std::vector<SceneRenderImage*> withoutCrossing;
   for (SceneRenderImage* each : order)
      if (each != crossing)
         withoutCrossing.push_back(each);
   EXPECT_EQ(withoutCrossing, (std::vector<SceneRenderImage*>{ beyond, farWall, between, nearWall, before }));
}
