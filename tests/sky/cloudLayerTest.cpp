// Cloud layers without drawing: the dome's points and rim fade, where a storm patch starts, and
// what a sky does with a cloud storm of no duration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "skyTestSupport.h"
#include "sky/cloudLayer.h"

TEST(CloudLayer, DomePointsAndRimFade)
{
   CloudLayer layer;
   CloudLayer::cloudRadius = 100.0f;
   layer.setHeights(0.5f, 0.45f, 0.05f);
   layer.calcPoints();
   EXPECT_EQ(layer.getPoint(12), Point3F(0, 0, 50));
   EXPECT_EQ(layer.getPoint(7), Point3F(0, 50, 45));
   EXPECT_EQ(layer.getPoint(2), Point3F(0, 100, 5));
   // A corner on the plane of its three neighbours: 1 + 5 - 6.
   EXPECT_EQ(layer.getPoint(0), Point3F(-50 + -100 - -50, 100 + 50 - 50, 5 + 5 - 45));
   EXPECT_EQ(layer.getBaseAlpha(12), 1.0f);                           // 1.3 at the centre, capped
   EXPECT_NEAR(layer.getBaseAlpha(7), 0.8f, 1e-6f);                   // 1.3 - 0.5
   EXPECT_EQ(layer.getBaseAlpha(2), 0.0f);                            // 0.3 is below 0.4
   EXPECT_NEAR(layer.getBaseAlpha(6), 1.3f - std::sqrt(0.5f), 1e-6f); // between the limits
}

TEST(CloudLayer, StormPatchStartsUpwindAndMovesAlongTheWind)
{
   struct Case
   {
      Point2F speed;
      Point2F offset, velocity;
   };
   const F32 r = 100.0f, s = 2.0f;
   const Case cases[] = {
      { Point2F(1, 0), Point2F(2 * r, 0), Point2F(-s, 0) },
      { Point2F(-1, 0), Point2F(-2 * r, 0), Point2F(s, 0) },
      // Wind along y: no division by a zero x.
      { Point2F(0, 1), Point2F(0, -2 * r), Point2F(0, s) },
      { Point2F(0, -1), Point2F(0, 2 * r), Point2F(0, -s) },
      // Mostly y: the patch still passes over the centre.
      { Point2F(1, 2), Point2F(-r, -2 * r), Point2F(s / 2, s) },
      { Point2F(2, 1), Point2F(2 * r, r), Point2F(-s, -s / 2) },
   };
   for (const Case& c : cases)
   {
      CloudLayer layer;
      CloudLayer::cloudRadius = r;
      layer.calcPoints();
      layer.setSpeed(c.speed);
      CloudLayer::setStormState(1);
      layer.startStorm(s, 0.1f);
      EXPECT_EQ(layer.getStormOffset(), c.offset) << c.speed.x << " " << c.speed.y;
      EXPECT_EQ(layer.getStormVelocity(), c.velocity) << c.speed.x << " " << c.speed.y;
      // Along the velocity the offset reaches the centre.
      const Point2F v = layer.getStormVelocity();
      const F32 t = std::fabs(v.x) > std::fabs(v.y) ? -c.offset.x / v.x : -c.offset.y / v.y;
      EXPECT_NEAR(c.offset.x + v.x * t, 0.0f, 1e-3f);
      EXPECT_NEAR(c.offset.y + v.y * t, 0.0f, 1e-3f);
   }
   // Rolling out starts over the centre.
   CloudLayer layer;
   layer.setSpeed(Point2F(1, 0));
   CloudLayer::setStormState(2);
   layer.startStorm(s, 0.1f);
   EXPECT_EQ(layer.getStormOffset(), Point2F(0, 0));
}

TEST_F(SkyTest, CloudStormOfNoDurationAnimatesNothing)
{
   TestSky* server = addServerSky();
   TestSky* client = addClientSky(*server);
   CloudLayer::stormActive = false;
   server->stormClouds(true, 0.0f);
   sendUpdate(*server, *client, Sky::StormCloudMask);
   EXPECT_EQ(client->getCloudStormState(), 1);
   EXPECT_FALSE(CloudLayer::stormActive);

   server->stormClouds(false, 10.0f);
   sendUpdate(*server, *client, Sky::StormCloudMask);
   EXPECT_TRUE(CloudLayer::stormActive);
   EXPECT_EQ(CloudLayer::stormState, 2);
   // No cloud layers: speed 2R (n + 1) / (D x 32), the fade speed left alone.
   EXPECT_FLOAT_EQ(client->getCloudStormSpeed(), 2.0f * client->getSkyRadius() / 320.0f);
   CloudLayer::stormActive = false;
}
