// The water block over a terrain bowl: submersion, the surface ray, the depth-alpha ramps, liquid
// kinds, snapping to the terrain's grid and the ghost update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/audioDataBlocks.h"
#include "console/core/console.h"
#include "sim/netConnection.h"
#include "support/capturedOutput.h"
#include "waterTestSupport.h"

namespace
{
   /// A block from (-240, -240) of 480 x 480 and surface 20 over the bowl: water where the bowl
   /// is below 20.5 (within 160 units of the middle), dry ground in its corners.
   const Point3F BlockPosition(-240, -240, 0);
   const Point3F BlockScale(480, 480, 20);
}

TEST_F(WaterTest, PointsAtTheSurfaceAreSubmergedOverWetGroundOnly)
{
   addTerrain(bowlHeight);
   WaterBlock* water = addWater(BlockPosition, BlockScale);
   ASSERT_NE(water->getTerrain(), nullptr);
   EXPECT_EQ(water->getSurfaceHeight(), 20.0f);
   EXPECT_TRUE(water->isPointSubmerged(Point3F(0, 0, 20)));
   EXPECT_FALSE(water->isPointSubmerged(Point3F(0, 0, 20.001f)));
   EXPECT_TRUE(water->isPointSubmerged(Point3F(100, -50, -30)));   // the box's bottom does not count
   EXPECT_FALSE(water->isPointSubmerged(Point3F(-235, -235, 10))); // a dry corner of the box
   // Fluid space is shifted by half the terrain.
   EXPECT_TRUE(water->isPointSubmergedSimple(Point3F(1024, 1024, 0), false));
   Vector<SceneObject*> waters;
   gServerSceneGraph->getWaterObjectList(waters);
   ASSERT_EQ(waters.size(), 1u);
   EXPECT_EQ(waters[0], water);
}

TEST_F(WaterTest, RaysHitTheSurfaceFromAboveOnly)
{
   addTerrain(bowlHeight);
   WaterBlock* water = addWater(BlockPosition, BlockScale);
   RayInfo info;
   ASSERT_TRUE(water->castRay(Point3F(0.5f, 0.5f, 2), Point3F(0.5f, 0.5f, -1), &info));
   EXPECT_FLOAT_EQ(info.t, 1.0f / 3.0f);
   EXPECT_EQ(info.point, Point3F(0.5f, 0.5f, 1));
   EXPECT_EQ(info.normal, Point3F(0, 0, 1));
   EXPECT_EQ(info.object, water);
   EXPECT_FALSE(water->castRay(Point3F(0.5f, 0.5f, 0.9f), Point3F(0.2f, 0.5f, 0), &info));
   EXPECT_FALSE(water->castRay(Point3F(0.5f, 0.5f, 3), Point3F(0.5f, 0.5f, 1.5f), &info));
   EXPECT_FALSE(water->castRay(Point3F(0.01f, 0.01f, 2), Point3F(0.01f, 0.01f, 0), &info)); // dry corner
   // Through the container, in world space.
   RayInfo world;
   EXPECT_TRUE(gServerContainer.castRay(Point3F(10, 10, 50), Point3F(10, 10, -50), WaterObjectType, &world));
   EXPECT_EQ(world.object, water);
}

TEST_F(WaterTest, DepthAlphaRamps)
{
   WaterBlock water;
   struct Case
   {
      F32 depth, surface, shore;
   };
   const Case cases[] = {
      { -5, 0.03f, 0.03f }, { 0, 0.03f, 0.03f }, { 10, 0.515f, 0.515f }, { 20, 1.0f, 0.97f },
      { 30, 1.0f, 0.485f }, { 40, 1.0f, 0.0f },  { 100, 1.0f, 0.0f },
   };
   for (const Case& c : cases)
   {
      EXPECT_NEAR(water.depthAlpha(c.depth, false), c.surface, 1e-5f) << c.depth;
      EXPECT_NEAR(water.depthAlpha(c.depth, true), c.shore, 1e-5f) << c.depth;
   }
   // A gradient of 2 bends the ramp: the square root of the fraction.
   water.depthGradient = 2.0f;
   EXPECT_NEAR(water.depthAlpha(5, false), 0.5f * 0.97f + 0.03f, 1e-5f);
   // A gradient of 0 raises the fraction to the power 1 / 0: the shallows keep MinAlpha.
   water.depthGradient = 0.0f;
   EXPECT_NEAR(water.depthAlpha(5, false), 0.03f, 1e-5f);
   EXPECT_NEAR(water.depthAlpha(19.9f, true), 0.03f, 1e-5f);
}

TEST_F(WaterTest, LiquidKinds)
{
   for (S32 type = 0; type < 8; type++)
   {
      EXPECT_EQ(WaterBlock::isWater(type), type <= 3) << type;
      EXPECT_EQ(WaterBlock::isLava(type), type >= 4 && type <= 6) << type;
      EXPECT_EQ(WaterBlock::isQuicksand(type), type == 7) << type;
   }
   Con::evaluate("new WaterBlock(Lake) { liquidType = \"HotLava\"; };");
   WaterBlock* lake = dynamic_cast<WaterBlock*>(Sim::findObject("Lake"));
   ASSERT_NE(lake, nullptr);
   EXPECT_EQ(lake->getLiquidType(), 5);
   EXPECT_TRUE(WaterBlock::isLava(lake->getLiquidType()));
   lake->deleteObject();
}

TEST_F(WaterTest, TheBlockSnapsUnrotatedToTheNearestTerrainCorner)
{
   addTerrain(bowlHeight);
   WaterBlock* water = addWater(Point3F(0, 0, 0), Point3F(64, 64, 10));
   MatrixF turned(Euler3F(0, 0, 0.5f), Point3F(13, 21.5f, 5));
   water->setTransform(turned);
   const MatrixF& t = water->getTransform();
   EXPECT_EQ(t.getPosition(), Point3F(16, 24, 5));
   MatrixF identity(true);
   for (U32 i = 0; i < 3; i++)
      for (U32 j = 0; j < 3; j++)
         EXPECT_EQ(t(i, j), identity(i, j));
   EXPECT_EQ(water->getScale(), Point3F(64, 64, 10));
   EXPECT_EQ(water->getSurfaceHeight(), 15.0f);
}

TEST_F(WaterTest, TheGhostUpdateCarriesEveryField)
{
   addTerrain(bowlHeight);
   WaterBlock* server = addWater(BlockPosition, BlockScale,
                                 [](WaterBlock& w)
                                 {
                                    w.liquidType = WaterBlock::Quicksand;
                                    w.surfaceTexture = gStringTable->insert("water/surface", true);
                                    w.submergeTexture[1] = gStringTable->insert("water/under", true);
                                    w.flowRate = 0.25f;
                                    w.specularColor = ColorF(1, 0.5f, 0, 1);
                                    w.removeWetEdges = true;
                                 });
   server->afterInspectorApply();
   EXPECT_TRUE(server->areDepthMapsDirty());

   TestWaterBlock client;
   client.makeGhost();
   sendUpdate(*server, client);
   EXPECT_FALSE(server->areDepthMapsDirty()); // sent once
   EXPECT_EQ(client.getLiquidType(), WaterBlock::Quicksand);
   EXPECT_STREQ(client.surfaceTexture, "water/surface");
   EXPECT_STREQ(client.submergeTexture[1], "water/under");
   EXPECT_EQ(client.flowRate, 0.25f);
   EXPECT_TRUE(client.removeWetEdges);
   EXPECT_NEAR(client.specularColor.green, 0.5f, 1.0f / 255.0f);
   EXPECT_EQ(client.getTransform().getPosition(), server->getTransform().getPosition());
   EXPECT_EQ(client.getSurfaceHeight(), 20.0f);
   EXPECT_EQ(client.getAudioEnvironment(), nullptr);
}

TEST_F(WaterTest, TheSpecularColourGoesAsTheLowByteOfEachRoundedChannel)
{
   // Each channel goes as the low byte of trunc(c x 255 + 0.5): 383, -63, 510 and 128 here.
   addTerrain(bowlHeight);
   WaterBlock* server =
      addWater(BlockPosition, BlockScale, [](WaterBlock& w) { w.specularColor = ColorF(1.5f, -0.25f, 2.0f, 0.5f); });
   TestWaterBlock client;
   client.makeGhost();
   sendUpdate(*server, client);
   EXPECT_NEAR(client.specularColor.red, 127.0f / 255.0f, 1e-6f);
   EXPECT_NEAR(client.specularColor.green, 193.0f / 255.0f, 1e-6f);
   EXPECT_NEAR(client.specularColor.blue, 254.0f / 255.0f, 1e-6f);
   EXPECT_NEAR(client.specularColor.alpha, 128.0f / 255.0f, 1e-6f);
}

// The audio environment is a field of the audio layer's own pointer type: the script names an
// environment datablock (another kind of datablock is refused), and a client keeps it.
TEST_F(WaterTest, TheAudioEnvironmentReachesTheClient)
{
   addTerrain(bowlHeight);
   Con::evaluate("datablock AudioEnvironment(Underwater) { room = \"UNDERWATER\"; };"
                 "datablock AudioDescription(NotAnEnvironment) { volume = 0.5; };");
   AudioEnvironment* environment = dynamic_cast<AudioEnvironment*>(Sim::findObject("Underwater"));
   SimObject* other = Sim::findObject("NotAnEnvironment");
   ASSERT_NE(environment, nullptr);
   ASSERT_NE(other, nullptr);

   WaterBlock* server = addWater(BlockPosition, BlockScale, [](WaterBlock&) {});
   server->setDataField(gStringTable->insert("audioEnvironment"), nullptr, "Underwater");
   ASSERT_EQ(server->getAudioEnvironment(), environment);
   EXPECT_STREQ(server->getDataField(gStringTable->insert("audioEnvironment"), nullptr), "Underwater");
   {
      CapturedOutput output;
      server->setDataField(gStringTable->insert("audioEnvironment"), nullptr, "NotAnEnvironment");
      EXPECT_EQ(server->getAudioEnvironment(), nullptr);
   }
   server->setDataField(gStringTable->insert("audioEnvironment"), nullptr, "Underwater");

   TestWaterBlock client;
   client.makeGhost();
   sendUpdate(*server, client);
   EXPECT_EQ(client.getAudioEnvironment(), environment);
   Con::evaluate("Underwater.delete(); NotAnEnvironment.delete();");
}

TEST_F(WaterTest, AnUpdateSizeThatIsNotANumberIsTakenAndLaysTheSmallestBlock)
{
   addTerrain(bowlHeight);
   WaterBlock* server = addWater(BlockPosition, BlockScale);
   TestWaterBlock client;
   client.makeGhost();
   sendUpdate(*server, client);
   ASSERT_EQ(client.getScale(), BlockScale);

   // The server's update with the size's x, the first 480.0, made not a number on the way.
   U8 buffer[1500];
   BitStream out(buffer, sizeof(buffer));
   server->packUpdate(nullptr, 1, &out);
   const S32 end = out.getCurPos();
   const F32 width = 480.0f, nan = std::numeric_limits<F32>::quiet_NaN();
   S32 at = 0;
   for (; at + 32 <= end; at++)
   {
      F32 value = 0.0f;
      out.setCurPos(U32(at));
      out.readBits(32, &value);
      if (value == width)
         break;
   }
   ASSERT_LE(at + 32, end);
   out.setCurPos(U32(at));
   out.writeBits(32, &nan);
   BitStream in(buffer, S32(out.getPosition()));
   CapturedOutput output;
   client.unpackUpdate(nullptr, &in);
   // Taken as sent; the fluid counts no squares of a width that is no number, and lays its
   // smallest block (4 squares) there.
   EXPECT_TRUE(std::isnan(client.getScale().x));
   EXPECT_EQ(client.getScale().y, BlockScale.y);
   EXPECT_EQ(client.getScale().z, BlockScale.z);
   EXPECT_EQ(output.all(), "");
   EXPECT_EQ(client.getFluid().getSizeX(), 4);
}

TEST_F(WaterTest, WireFrameToggleReports)
{
   Con::evaluate("new WaterBlock(Pond);");
   CapturedOutput output;
   Con::evaluate("Pond.toggleWireFrame();");
   EXPECT_TRUE(output.contains("WaterBlock wire frame ENABLED"));
   Con::evaluate("Pond.toggleWireFrame();");
   EXPECT_TRUE(output.contains("WaterBlock wire frame DISABLED"));
   Con::evaluate("Pond.delete();");
}

TEST_F(WaterTest, ABlockOutlivesItsTerrain)
{
   TerrainBlock* terrain = addTerrain(bowlHeight);
   WaterBlock* water = addWater(BlockPosition, BlockScale);
   EXPECT_FALSE(water->isPointSubmerged(Point3F(-235, -235, 10)));
   mObjects.erase(std::find(mObjects.begin(), mObjects.end(), terrain));
   terrain->deleteObject();
   EXPECT_EQ(water->getTerrain(), nullptr);
   // Without heights every vertex is wet again.
   water->setScale(BlockScale);
   EXPECT_TRUE(water->isPointSubmerged(Point3F(-235, -235, 10)));
}

TEST_F(WaterTest, AGhostUpdatePlacingTheBlockBeyondTheWorldIsTakenAsSentAndPlaysOn)
{
   // The place is taken as the server holds it, endless too, and the surface's height adds the size
   // to it; a rotation that would overflow the matrix is held at finite entries. These updates end
   // after the size, as an update cut short.
   struct Case
   {
      const char* name;
      F32 position[3];
      F32 rotation;
   };
   const Case cases[] = {
      { "at 1e30", { 1e30f, 0, 5 }, 0 },
      { "at -inf", { 0, -INFINITY, 5 }, 0 },
      { "at a height of 2e18", { 0, 0, 2e18f }, 0 },
      { "at an endless height", { 0, 0, INFINITY }, 0 },
      { "a rotation part of 1e20", { 16, 24, 5 }, 1e20f },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      NetConnection::clearLastError();
      TestWaterBlock client;
      client.makeGhost();
      ASSERT_EQ(client.getTransform().getPosition().z, 0.0f);
      U8 buffer[256];
      BitStream out(buffer, sizeof(buffer));
      out.writeFlag(false);
      for (F32 value : { c.position[0], c.position[1], c.position[2], c.rotation, 0.0f, 0.0f })
         out.write(value);
      out.writeFlag(false);
      for (F32 value : { 64.0f, 64.0f, 10.0f })
         out.write(value);
      BitStream in(buffer, S32(out.getPosition()));
      client.unpackUpdate(nullptr, &in);
      EXPECT_STREQ(NetConnection::getLastError(), "");
      EXPECT_EQ(client.getTransform().getPosition().z, c.position[2]);
      EXPECT_EQ(client.getSurfaceHeight(), c.position[2] + 10.0f);
      MatrixF turn = client.getTransform();
      turn.setPosition(Point3F(0, 0, 0));
      EXPECT_TRUE(SceneObject::isFiniteTransform(turn));
      // Its queries and its frame's mesh go on.
      client.isPointSubmerged(Point3F(1, 2, 3));
      client.getFluid().setEyePosition(Point3F(100, 100, 500));
      client.getFluid().buildMesh();
      client.getFluid().computeSpecular();
   }
   NetConnection::clearLastError();

   // A size far beyond the world is taken as the server holds it: the surface stays a number.
   TestWaterBlock client;
   client.makeGhost();
   U8 buffer[256];
   BitStream out(buffer, sizeof(buffer));
   out.writeFlag(false);
   for (F32 value : { 16.0f, 24.0f, 5.0f, 0.0f, 0.0f, 0.0f })
      out.write(value);
   out.writeFlag(false);
   for (F32 value : { 64.0f, 64.0f, 3.0e38f })
      out.write(value);
   BitStream in(buffer, S32(out.getPosition()));
   CapturedOutput output;
   client.unpackUpdate(nullptr, &in);
   EXPECT_EQ(client.getScale(), Point3F(64.0f, 64.0f, 3.0e38f));
   EXPECT_TRUE(std::isfinite(client.getSurfaceHeight()));
   EXPECT_FALSE(output.contains("WaterBlock::unpackUpdate"));
   NetConnection::clearLastError();

   // A placement beyond the world in an update cut short before the size is taken; the size it never
   // read stays.
   TestWaterBlock cut;
   cut.makeGhost();
   const Point3F size = cut.getScale();
   U8 shortBuffer[64];
   BitStream shortOut(shortBuffer, sizeof(shortBuffer));
   shortOut.writeFlag(false);
   for (F32 value : { 0.0f, 0.0f, 1.2e20f, 0.0f, 0.0f, 0.0f })
      shortOut.write(value);
   shortOut.writeFlag(false);
   BitStream shortIn(shortBuffer, S32(shortOut.getPosition()));
   cut.unpackUpdate(nullptr, &shortIn);
   EXPECT_FALSE(shortIn.isValid());
   EXPECT_EQ(cut.getTransform().getPosition().z, 1.2e20f);
   EXPECT_EQ(cut.getScale(), size);
   EXPECT_EQ(cut.getSurfaceHeight(), 1.2e20f + size.z);
   NetConnection::clearLastError();
}
