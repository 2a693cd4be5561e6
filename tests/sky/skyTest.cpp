// The sky's fog, fog storms, wind and ghost updates, from script fields to what the client holds.
#include <gtest/gtest.h>

#include <cmath>

#include "console/core/console.h"
#include "dgl/textureManager.h"
#include "sim/netConnection.h"
#include "skyTestSupport.h"
#include "support/capturedOutput.h"

namespace
{
   const std::vector<Point3F> ThreeVolumes = { Point3F(100, 0, 50), Point3F(200, 0, 100), Point3F(300, 0, 150) };

   U32 countLines(const CapturedOutput& output, const std::string& text)
   {
      U32 n = 0;
      for (const CapturedOutput::Line& line : output.lines())
         n += line.text == text;
      return n;
   }
}

TEST_F(SkyTest, ScriptFieldsDefaultsAndValidVolumes)
{
   Con::evaluate("new Sky(TestSky) { materialList = \"sky/empty.dml\"; fogVolume1 = \"500 0 100\"; "
                 "fogVolume2 = \"0 0 200\"; fogVolume3 = \"300 0 50\"; fogStorm1 = true; };");
   Sky* sky = dynamic_cast<Sky*>(Sim::findObject("Sky"));
   ASSERT_NE(sky, nullptr);
   // A volume of distance 0 ends the list, though a valid one follows.
   EXPECT_EQ(sky->getNumFogVolumes(), 1u);
   EXPECT_EQ(sky->getFogVolume(0).visibleDistance, 500.0f);
   EXPECT_EQ(sky->getFogVolume(0).maxHeight, 100.0f);
   EXPECT_EQ(sky->getFogVolume(0).percentage, 0.0f); // a storm volume starts clear
   EXPECT_EQ(sky->getFogColor(), ColorF(128.0f, 128.0f, 128.0f, 1.0f));
   EXPECT_EQ(sky->getFogVolume(1).color, ColorF(128.0f, 128.0f, 128.0f, 1.0f));
   EXPECT_STREQ(Con::evaluate("Sky.getWindVelocity();"), "1 0 0");
   EXPECT_EQ(gServerSceneGraph->getCurrentSky(), sky);
   EXPECT_EQ(gServerSceneGraph->getNumFogVolumes(), 1u);
   EXPECT_EQ(gServerSceneGraph->getVisibleDistance(), 250.0f);
   sky->deleteObject();

   // Creation arguments do not stop a sky.
   Con::evaluate("new Sky(ArguedSky, \"one\", 2) { materialList = \"sky/empty.dml\"; };");
   sky = dynamic_cast<Sky*>(Sim::findObject("Sky"));
   ASSERT_NE(sky, nullptr);
   sky->deleteObject();
}

TEST_F(SkyTest, StormFogDirectionFollowsTheLastTarget)
{
   TestSky* sky = addServerSky(ThreeVolumes);
   sky->stormFog(0.5f, 10.0f);
   EXPECT_EQ(sky->getFogStormDirection(), 1);
   EXPECT_EQ(sky->getFogStormStart(), 0.0f);
   sky->stormFog(0.2f, 10.0f);
   EXPECT_EQ(sky->getFogStormDirection(), 2);
   EXPECT_EQ(sky->getFogStormStart(), 0.5f);
   EXPECT_EQ(sky->getFogStormTarget(), 0.2f);
}

TEST_F(SkyTest, FogStormRaisesTheVolumesOneAfterTheOther)
{
   TestSky* server = addServerSky(ThreeVolumes);
   TestSky* client = addClientSky(*server);
   ASSERT_EQ(client->getNumFogVolumes(), 3u);
   for (U32 i = 0; i < 3; i++)
      EXPECT_EQ(client->getFogVolume(i).percentage, 0.0f);

   server->stormFog(0.5f, 10.0f);
   sendUpdate(*server, *client, Sky::StormFogMask);
   ASSERT_TRUE(client->isFogStormActive());
   const U32 start = Sim::getCurrentTime();

   // A third of the duration a volume: 10 x 32 / 3 ticks of 32 ms for each.
   CapturedOutput output;
   U32 filled[3] = { 0, 0, 0 };
   U32 tick = 0;
   while (client->isFogStormActive() && tick < 400)
   {
      tick++;
      client->updateFogStorm(start + tick * 32);
      for (U32 i = 0; i < 3; i++)
         if (!filled[i] && client->getFogVolume(i).percentage >= 0.5f)
            filled[i] = tick;
      // The volumes above the one being raised stay clear.
      for (S32 i = client->getFogStormVolume() + 1; i < 3; i++)
         EXPECT_EQ(client->getFogVolume(U32(i)).percentage, 0.0f) << tick;
   }
   EXPECT_NEAR(filled[0], 107, 1);
   EXPECT_NEAR(filled[1], 214, 1);
   EXPECT_NEAR(filled[2], 320, 1);
   EXPECT_FALSE(client->isFogStormActive());
   EXPECT_EQ(countLines(output, "FOG IS DONE"), 1u);
   for (U32 i = 0; i < 3; i++)
      EXPECT_EQ(client->getFogVolume(i).percentage, 0.5f);
   // What the scene graph holds follows every step.
   EXPECT_EQ(gClientSceneGraph->getFogVolumes()[2].percentage, 0.5f);
   // Each frame prints its ticks since the last one, and the end is printed once.
   EXPECT_EQ(countLines(output, "OFFSET: 1"), tick);
   EXPECT_EQ(output.lines().size(), tick + 1);
}

TEST_F(SkyTest, AClientJoiningMidStormCatchesUpAtItsNextFrame)
{
   Sim::advanceTime(60000); // a storm clock of 0 would read as "no frame yet"
   TestSky* server = addServerSky(ThreeVolumes);
   server->stormFog(0.5f, 10.0f);
   U8 buffer[256];
   BitStream sent(buffer, sizeof(buffer));
   server->packUpdate(nullptr, Sky::StormFogMask, &sent); // the storm leaves now
   Sim::advanceTime(2000);

   CapturedOutput output;
   TestSky* client = addClientSky(*server);
   ASSERT_TRUE(client->isFogStormActive());
   EXPECT_EQ(client->getFogStormVolume(), 0);
   client->updateFogStorm(Sim::getCurrentTime());
   // Both ends and the client's first frame print the storm's age in ticks of 32 ms.
   EXPECT_EQ(countLines(output, "WRITE OFFSET: 62.5"), 1u);
   EXPECT_EQ(countLines(output, "READ OFFSET: 62.5"), 1u);
   EXPECT_EQ(countLines(output, "OFFSET: 62.5"), 1u);
   // 2000 ms are 62.5 ticks at 0.5 / (10 x 32 / 3) each.
   EXPECT_NEAR(client->getFogVolume(0).percentage, 62.5f * 0.5f / (320.0f / 3.0f), 1e-5f);
   EXPECT_EQ(client->getFogVolume(1).percentage, 0.0f);
}

TEST_F(SkyTest, AClientWhoseClockIsYoungerThanTheStormStillCatchesUp)
{
   // A storm of 100 s from 0 to 1 over one volume, begun 20000 ms before it is sent; the client's
   // clock stands at 5000.
   Sim::advanceTime(5000);
   U8 buffer[512];
   BitStream out(buffer, sizeof(buffer));
   out.writeFlag(true);
   out.writeString("sky/empty.dml");
   for (F32 value : { 0.5f, 0.5f, 0.5f })
      out.write(value);
   out.write(U32(1));
   out.write(true);
   out.write(false);
   for (F32 value : { 0.0f, 0.0f, 0.0f })
      out.write(value);
   out.write(false);
   out.writeFlag(false);
   for (F32 value : { 300.0f, 0.0f, 100.0f, 0.5f, 0.5f, 0.5f })
      out.write(value);
   out.write(true);
   for (U32 layer = 0; layer < 3; layer++)
   {
      out.writeString("");
      out.write(0.5f);
      out.write(0.001f);
   }
   for (F32 value : { 1.0f, 0.0f, 0.0f })
      out.write(value);
   out.write(S32(-1));
   out.writeFlag(true);
   out.write(0.0f);
   out.write(100.0f);
   out.write(S32(1));
   out.write(U32(20000));
   out.write(1.0f);
   for (U32 section = 2; section <= 8; section++)
      out.writeFlag(false);

   CapturedOutput output;
   TestSky* client = makeSky();
   client->makeGhost();
   BitStream in(buffer, S32(out.getPosition()));
   client->unpackUpdate(nullptr, &in);
   ASSERT_TRUE(in.isValid());
   ASSERT_TRUE(client->isFogStormActive());
   client->updateFogStorm(Sim::getCurrentTime());
   // 20000 ms are 625 ticks at 1 / (100 x 32 / 1) each.
   EXPECT_EQ(countLines(output, "READ OFFSET: 625"), 1u);
   EXPECT_EQ(countLines(output, "OFFSET: 625"), 1u);
   EXPECT_NEAR(client->getFogVolume(0).percentage, 625.0f / 3200.0f, 1e-5f);
}

TEST_F(SkyTest, StormsWithoutFogVolumesRunWithNothingToStep)
{
   Sim::advanceTime(60000);
   TestSky* server = addServerSky();
   TestSky* client = addClientSky(*server);
   server->stormFog(0.5f, 10.0f);
   sendUpdate(*server, *client, Sky::StormFogMask);
   EXPECT_TRUE(client->isFogStormActive());
   EXPECT_EQ(client->getFogStormVolume(), -1);
   {
      CapturedOutput output;
      client->updateFogStorm(Sim::getCurrentTime() + 32);
      EXPECT_TRUE(output.lines().empty());
   }
   EXPECT_EQ(client->getNumFogVolumes(), 0u);

   // A client joining during that storm takes it up as well.
   CapturedOutput output;
   TestSky* late = addClientSky(*server);
   EXPECT_TRUE(late->isFogStormActive());
   EXPECT_TRUE(output.contains("READ OFFSET: 0"));
   EXPECT_EQ(late->getNumFogVolumes(), 0u);
}

TEST_F(SkyTest, ColoursReachTheClientAsTheServerHasThem)
{
   TestSky* server = makeSky();
   server->setFogVolume(0, Point3F(300, 0, 100));
   server->setDataField(gStringTable->insert("SkySolidColor"), nullptr, "2 0.5 -1 0");
   ASSERT_TRUE(server->registerObject());
   TestSky* client = addClientSky(*server);
   // The default fog colour of 128 in each channel, and a solid colour outside 0..1.
   EXPECT_EQ(client->getFogColor(), ColorF(128.0f, 128.0f, 128.0f, 1.0f));
   EXPECT_EQ(client->getFogVolume(0).color, ColorF(128.0f, 128.0f, 128.0f, 1.0f));
   EXPECT_STREQ(client->getDataField(gStringTable->insert("SkySolidColor"), nullptr), "2 0.5 -1 0");

   // The fog colour's bytes keep the low byte of ceil(channel x 255): 32640 keeps 128, which a
   // 16-bit texture keeps as (128 / 16) x 17 = 136.
   TextureManager::prefs.force16BitTexture = true;
   TestSky* sixteen = addClientSky(*server);
   TextureManager::prefs.force16BitTexture = false;
   ASSERT_TRUE(sixteen->isProperlyAdded());
   EXPECT_EQ(gClientSceneGraph->getFogColor(), ColorF(136.0f / 255.0f, 136.0f / 255.0f, 136.0f / 255.0f, 1.0f));
}

TEST_F(SkyTest, FogStormShowOffClearsTheStormVolumes)
{
   TestSky* server = addServerSky(ThreeVolumes);
   TestSky* client = addClientSky(*server);
   server->stormFog(1.0f, 1.0f);
   sendUpdate(*server, *client, Sky::StormFogMask);
   client->updateFogStorm(Sim::getCurrentTime() + 320);
   EXPECT_GT(client->getFogVolume(0).percentage, 0.0f);
   server->stormFogShow(false);
   sendUpdate(*server, *client, Sky::StormFogOnMask);
   EXPECT_FALSE(client->isFogStormActive());
   for (U32 i = 0; i < 3; i++)
      EXPECT_EQ(client->getFogVolume(i).percentage, 0.0f);
}

TEST_F(SkyTest, VisibleDistanceIsCappedWhenSent)
{
   TestSky* server = addServerSky();
   server->visibleDistance = 2500.0f;
   server->fogDistance = 400.0f;
   CapturedOutput output;
   TestSky* client = addClientSky(*server);
   EXPECT_EQ(server->getVisibleDistance(), 2000.0f);
   EXPECT_EQ(client->getVisibleDistance(), 2000.0f);
   EXPECT_EQ(gClientSceneGraph->getVisibleDistance(), 2000.0f);
   EXPECT_EQ(gClientSceneGraph->getFogDistance(), 400.0f);
   EXPECT_TRUE(output.contains("Error: visibleDistance is capped at 2000."));
}

TEST_F(SkyTest, WindIsSetOnTheServerOnlyAndReachesTheParticleEngine)
{
   static Point3F gWind;
   SkyEffectsHooks hooks;
   hooks.setGlobalWindVelocity = [](const Point3F& v) { gWind = v; };
   Sky::setEffectsHooks(&hooks);
   Con::evaluate("new Sky(TestSky) { materialList = \"sky/empty.dml\"; };");
   Sky* server = dynamic_cast<Sky*>(Sim::findObject("Sky"));
   ASSERT_NE(server, nullptr);
   EXPECT_EQ(gWind, Point3F(1, 0, 0)); // handed on when added
   Con::evaluate("Sky.setWindVelocity(2, 3, 4);");
   EXPECT_STREQ(Con::evaluate("Sky.getWindVelocity();"), "2 3 4");
   EXPECT_EQ(gWind, Point3F(2, 3, 4));

   TestSky* client = addClientSky(*server);
   EXPECT_EQ(client->getWindVelocity(), Point3F(2, 3, 4));
   server->setWindVelocity(Point3F(5, 0, 0));
   sendUpdate(*server, *client, Sky::WindMask);
   EXPECT_EQ(client->getWindVelocity(), Point3F(5, 0, 0));

   // A script on the client's object changes nothing.
   Con::evaluatef("%d.setWindVelocity(7, 7, 7);", client->getId());
   EXPECT_EQ(client->getWindVelocity(), Point3F(5, 0, 0));
   Sky::setEffectsHooks(nullptr);
   server->deleteObject();
}

TEST_F(SkyTest, APacketClaimingNineFogVolumesReadsThree)
{
   U8 buffer[512];
   BitStream out(buffer, sizeof(buffer));
   out.writeFlag(true);
   out.writeString("sky/empty.dml");
   for (U32 i = 0; i < 3; i++)
      out.write(0.25f);
   out.write(U32(9));
   out.write(true);
   out.write(false);
   for (U32 i = 0; i < 3; i++)
      out.write(0.0f);
   out.write(false);
   out.writeFlag(false);
   for (U32 v = 0; v < 9; v++)
   {
      for (U32 i = 0; i < 6; i++)
         out.write(F32(100 + v));
      out.write(true);
   }
   TestSky* client = makeSky();
   client->makeGhost();
   BitStream in(buffer, S32(out.getPosition()));
   client->unpackUpdate(nullptr, &in);
   EXPECT_EQ(client->getNumFogVolumes(), 3u);
   EXPECT_EQ(client->getFogVolume(2).visibleDistance, 102.0f);
}

TEST_F(SkyTest, RealFogSwingsBetweenItsLimits)
{
   TestSky* server = addServerSky({ Point3F(100, 0, 50), Point3F(200, 0, 100) });
   TestSky* client = addClientSky(*server);
   server->stormFogShow(true);
   server->realFog(true, 0.8f, 0.2f, 0.1f);
   sendUpdate(*server, *client, Sky::StormFogOnMask | Sky::StormRealFogMask);
   // Rates -(N - i)^2 x speed, the first two swapped: volume 0 moves by 0.1, volume 1 by 0.4.
   EXPECT_FLOAT_EQ(client->getFogStorm(0).rate, -0.1f);
   EXPECT_FLOAT_EQ(client->getFogStorm(1).rate, -0.4f);
   const F32 before = client->getFogVolume(1).percentage; // 0: a storm volume
   client->updateRealFog();
   // Past its target (0.2) on the way down, it stops there and turns towards 0.8.
   EXPECT_EQ(client->getFogVolume(1).percentage, 0.2f);
   EXPECT_LT(before, 0.2f);
   EXPECT_FLOAT_EQ(client->getFogStorm(1).rate, 0.4f);
   EXPECT_EQ(client->getFogStorm(1).target, 0.8f);

   // One volume swaps too: volume 0 takes the rate of the absent volume 1 (0), which takes -(1 - 0)^2
   // x speed, so the one fog stays where it is.
   TestSky* single = addServerSky({ Point3F(100, 0, 50) });
   TestSky* singleClient = addClientSky(*single);
   single->stormFogShow(true);
   single->realFog(true, 0.8f, 0.2f, 0.1f);
   sendUpdate(*single, *singleClient, Sky::StormFogOnMask | Sky::StormRealFogMask);
   EXPECT_EQ(singleClient->getFogStorm(0).rate, 0.0f);
   EXPECT_FLOAT_EQ(singleClient->getFogStorm(1).rate, -0.1f);
}

TEST_F(SkyTest, UpdatesWithAnyNumberTheServerHoldsAreTakenAndPlayedOn)
{
   struct Values
   {
      F32 fogRed = 0.25f;
      /// The fog volume: visible distance, bottom, top, colour.
      F32 volume[6] = { 300.0f, 0.0f, 100.0f, 0.5f, 0.5f, 0.5f };
      F32 cloudSpeed = 0.001f;
      F32 cloudHeight = 0.5f;
      F32 initWind = 1.0f;
      F32 visible = 800.0f, fog = 200.0f;
      F32 cloudStorm = 0.0f;
      F32 fogStorm = 0.0f;
      F32 fogTarget = 0.5f;
      /// A storm running when the client joins: its start, duration and target.
      bool running = false;
      F32 runStart = 0.0f, runDuration = 0.0f, runTarget = 0.0f;
      F32 realFogSpeed = 0.1f;
      F32 wind = 2.0f;
      const char* list = "sky/empty.dml";
   };
   /// Every section of an update, as a server sends them, with one fog volume.
   auto write = [](BitStream& out, const Values& v)
   {
      out.writeFlag(true);
      out.writeString(v.list);
      out.write(v.fogRed);
      out.write(0.5f);
      out.write(0.5f);
      out.write(U32(1));
      out.write(false);
      out.write(false);
      for (U32 i = 0; i < 3; i++)
         out.write(0.0f);
      out.write(false);
      out.writeFlag(false);
      for (F32 value : v.volume)
         out.write(value);
      out.write(false);
      for (U32 layer = 0; layer < 3; layer++)
      {
         out.writeString("");
         out.write(v.cloudHeight);
         out.write(v.cloudSpeed);
      }
      for (F32 value : { v.initWind, 0.0f, 0.0f })
         out.write(value);
      out.write(S32(-1));
      out.writeFlag(v.running);
      if (v.running)
      {
         out.write(v.runStart);
         out.write(v.runDuration);
         out.write(S32(1));
         out.write(U32(0));
         out.write(v.runTarget);
      }
      out.writeFlag(false);
      out.writeFlag(false);
      out.writeFlag(true);
      out.write(v.visible);
      out.write(v.fog);
      out.writeFlag(true);
      out.write(S32(1));
      out.write(v.cloudStorm);
      out.writeFlag(true);
      out.write(v.fogTarget);
      out.write(v.fogStorm);
      out.write(S32(-1));
      out.writeFlag(true);
      out.write(S32(1));
      out.write(0.8f);
      out.write(0.2f);
      out.write(v.realFogSpeed);
      out.writeFlag(true);
      for (F32 value : { v.wind, 0.0f, 0.0f })
         out.write(value);
   };
   const F32 inf = INFINITY, nan = NAN;
   // Every one is a value the server's fields and setters hold: the client takes it as sent and
   // plays on, fog volumes included, whatever they are; a visible distance that is no number, or whose far plane at half of it (the least visibleDistanceMod)
   // would not lie beyond the 0.1 near plane, is drawn as 1. Cloud values are taken as sent: the
   // cloud layer draws whatever they give.
   struct Case
   {
      const char* name;
      Values values;
      F32 windX = 2.0f;
      F32 visible = 800.0f; ///< the distance drawn
   };
   Case cases[] = {
      { "usable", {} },
      { "a fog colour that is no number", {} },
      { "a fog volume's top beyond the world", {} },
      { "a fog volume past 1e18 and endless", {} },
      { "a fog volume of no number", {} },
      { "an endless cloud speed", {} },
      { "the mission's wind far beyond", {} },
      { "a visible distance that is no number", {} },
      { "a cloud storm of 1e-30 seconds", {} },
      { "a fog storm of endless time", {} },
      { "real fog of speed 3e38", {} },
      { "a wind that is no number", {} },
      { "a cloud storm of 1e-20 seconds and a fog storm to 1e20", {} },
      { "clouds at 1e20 moving at -1e20", {} },
      { "clouds at no height moving at no speed", {} },
      { "no visible distance and a fog below none", {} },
      { "a visible distance below none", {} },
      { "a visible distance of half a unit", {} },
      { "a visible distance whose far plane meets the near plane", {} },
      { "a fog storm of no number to no number", {} },
      { "a running fog storm of no number", {} },
   };
   cases[1].values.fogRed = nan;
   cases[2].values.volume[2] = 1.0e30f;
   Case& far = cases[3];
   far.values.volume[0] = 2.0e18f;
   far.values.volume[1] = -inf;
   far.values.volume[2] = inf;
   far.values.volume[3] = 3.0e38f;
   Case& none = cases[4];
   for (F32& value : none.values.volume)
      value = nan;
   cases[5].values.cloudSpeed = inf;
   cases[6].values.initWind = -1.0e30f;
   cases[7].values.visible = nan;
   cases[7].visible = 1.0f;
   cases[8].values.cloudStorm = 1.0e-30f;
   cases[9].values.fogStorm = inf;
   cases[10].values.realFogSpeed = 3.0e38f;
   cases[11].values.wind = nan;
   cases[11].windX = nan;
   cases[12].values.cloudStorm = 1.0e-20f;
   cases[12].values.fogStorm = 10.0f;
   cases[12].values.fogTarget = 1.0e20f;
   cases[13].values.cloudHeight = 1.0e20f;
   cases[13].values.cloudSpeed = -1.0e20f;
   cases[14].values.cloudHeight = nan;
   cases[14].values.cloudSpeed = nan;
   cases[15].values.visible = 0.0f;
   cases[15].values.fog = -1.0f;
   cases[15].visible = 1.0f;
   cases[16].values.visible = -1.0f;
   cases[16].visible = 1.0f;
   cases[17].values.visible = 0.5f;
   cases[17].visible = 0.5f;
   cases[18].values.visible = 0.2f;
   cases[18].visible = 1.0f;
   cases[19].values.fogStorm = nan;
   cases[19].values.fogTarget = nan;
   Case& running = cases[20];
   running.values.running = true;
   running.values.runStart = running.values.runDuration = running.values.runTarget = nan;
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      NetConnection::clearLastError();
      U8 buffer[1500];
      BitStream out(buffer, sizeof(buffer));
      write(out, c.values);
      TestSky* client = makeSky();
      client->makeGhost();
      BitStream in(buffer, S32(out.getPosition()));
      client->unpackUpdate(nullptr, &in);
      EXPECT_TRUE(in.isValid());
      EXPECT_STREQ(NetConnection::getLastError(), "");
      if (std::isnan(c.values.fogRed))
         EXPECT_TRUE(std::isnan(client->getFogColor().red));
      else
         EXPECT_EQ(client->getFogColor().red, c.values.fogRed);
      EXPECT_EQ(std::isnan(client->getVisibleDistance()), std::isnan(c.values.visible));
      if (!std::isnan(c.values.visible))
         EXPECT_EQ(client->getVisibleDistance(), c.values.visible);
      EXPECT_EQ(client->getDrawnVisibleDistance(), c.visible);
      EXPECT_EQ(client->getFogDistance(), c.values.fog);
      EXPECT_EQ(client->getDrawnFogDistance(), std::min(c.values.fog, client->getDrawnVisibleDistance()));
      EXPECT_EQ(std::isnan(client->getWindVelocity().x), std::isnan(c.windX));
      if (!std::isnan(c.windX))
         EXPECT_EQ(client->getWindVelocity(), Point3F(c.windX, 0, 0));
      ASSERT_EQ(client->getNumFogVolumes(), 1u);
      const FogVolume& volume = client->getFogVolume(0);
      const F32 held[6] = { volume.visibleDistance, volume.minHeight,   volume.maxHeight,
                            volume.color.red,       volume.color.green, volume.color.blue };
      for (U32 i = 0; i < 6; i++)
      {
         EXPECT_EQ(std::isnan(held[i]), std::isnan(c.values.volume[i])) << i;
         if (!std::isnan(c.values.volume[i]))
            EXPECT_EQ(held[i], c.values.volume[i]) << i;
      }
      for (U32 layer = 0; layer < 3; layer++)
      {
         EXPECT_EQ(std::isnan(client->cloudSpeed[layer]), std::isnan(c.values.cloudSpeed));
         if (!std::isnan(c.values.cloudSpeed))
            EXPECT_EQ(client->cloudSpeed[layer], c.values.cloudSpeed);
         EXPECT_EQ(std::isnan(client->cloudHeightPer[layer]), std::isnan(c.values.cloudHeight));
         if (!std::isnan(c.values.cloudHeight))
            EXPECT_EQ(client->cloudHeightPer[layer], c.values.cloudHeight);
      }
      // Storm values are stored as they arrive: the target of the storm update as the start, and the
      // running storm's target.
      EXPECT_EQ(std::isnan(client->getFogStormStart()), std::isnan(c.values.fogTarget));
      if (!std::isnan(c.values.fogTarget))
         EXPECT_EQ(client->getFogStormStart(), c.values.fogTarget);
      if (c.values.running)
         EXPECT_EQ(std::isnan(client->getFogStormTarget()), std::isnan(c.values.runTarget));
      // The storms step on without fault.
      for (U32 frame = 1; frame < 4; frame++)
      {
         client->updateFogStorm(Sim::getCurrentTime() + frame * 32);
         client->updateRealFog();
      }
   }
   NetConnection::clearLastError();

   // Colours and distances are stored as received; the scene is drawn to what clients draw, the
   // fog within it.
   Values bright;
   bright.fogRed = 7.0f;
   bright.visible = 5000.0f;
   bright.fog = 9000.0f;
   U8 buffer[1500];
   BitStream out(buffer, sizeof(buffer));
   write(out, bright);
   TestSky* client = makeSky();
   client->makeGhost();
   BitStream in(buffer, S32(out.getPosition()));
   client->unpackUpdate(nullptr, &in);
   EXPECT_EQ(NetConnection::getLastError()[0], '\0');
   EXPECT_EQ(client->getFogColor().red, 7.0f);
   EXPECT_EQ(client->getVisibleDistance(), 5000.0f);
   EXPECT_EQ(client->getFogDistance(), 9000.0f);
   EXPECT_EQ(client->getDrawnVisibleDistance(), Sky::MaxVisibleDistance);
   EXPECT_EQ(client->getDrawnFogDistance(), Sky::MaxVisibleDistance);

   // A material list named outside the game tree is dropped, silently.
   Values outside;
   outside.list = "../outside.dml";
   BitStream named(buffer, sizeof(buffer));
   write(named, outside);
   CapturedOutput output;
   TestSky* refused = makeSky();
   refused->makeGhost();
   BitStream read(buffer, S32(named.getPosition()));
   refused->unpackUpdate(nullptr, &read);
   EXPECT_TRUE(read.isValid());
   EXPECT_STREQ(refused->materialList, "");
   EXPECT_TRUE(output.lines().empty()) << output.lines().front().text;
}
