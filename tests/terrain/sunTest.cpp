// The sun: the direction it sends from its angles, colour clamping, its update and its light.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/bitStream.h"
#include "math/mathUtils.h"
#include "sceneGraph/lightManagerHooks.h"
#include "sim/netConnection.h"
#include "sim/sceneObject.h"
#include "terrain/sun.h"

namespace
{
   /// Packs a sun and reads it into a fresh one.
   void sendTo(Sun& from, Sun& to)
   {
      U8 buffer[256];
      BitStream out(buffer, sizeof(buffer));
      from.packUpdate(nullptr, Sun::UpdateMask, &out);
      // The reader gets just the bytes packUpdate wrote, so an unpackUpdate that reads beyond them
      // leaves the stream invalid and fails the assertion below.
      BitStream in(buffer, S32(out.getPosition()));
      to.unpackUpdate(nullptr, &in);
      ASSERT_TRUE(in.isValid());
   }

   Point3F sentDirection(F32 azimuth, F32 elevation)
   {
      Point3F v;
      MathUtils::vectorFromAngles(v, azimuth * F32(M_PI) / 180.0f, elevation * F32(M_PI) / 180.0f);
      return -v;
   }
}

TEST(Sun, DirectionFromClampedAngles)
{
   struct Case
   {
      F32 azimuth, elevation;
      F32 sentAzimuth, sentElevation;
   };
   // Angles are clamped, not wrapped: azimuth to 0..359 and elevation to -360..360, so an azimuth
   // of 400 is sent as 359 rather than 40, and 359.5 also drops to 359. An azimuth that is no
   // number becomes 0, while infinities land on the nearest bound.
   const Case cases[] = {
      { 0, 35, 0, 35 },
      { 400, 35, 359, 35 },
      { -10, 20, 0, 20 },
      { 720, 400, 359, 360 },
      { 90, -400, 90, -360 },
      { 359.5f, 10, 359, 10 },
      { NAN, 10, 0, 10 },
      { INFINITY, INFINITY, 359, 360 },
      { -INFINITY, -INFINITY, 0, -360 },
   };
   for (const Case& c : cases)
   {
      Sun server, client;
      server.setAngles(c.azimuth, c.elevation);
      sendTo(server, client);
      const Point3F expected = sentDirection(c.sentAzimuth, c.sentElevation);
      const Point3F got = client.getLight().direction;
      EXPECT_NEAR(got.x, expected.x, 1e-5f) << c.azimuth;
      EXPECT_NEAR(got.y, expected.y, 1e-5f) << c.azimuth;
      EXPECT_NEAR(got.z, expected.z, 1e-5f) << c.azimuth;
      EXPECT_NEAR(got.len(), 1.0f, 1e-5f);
   }
}

TEST(Sun, AnElevationOfNoNumberIsSentAsItsDirectionAndTheClientKeepsItsLast)
{
   Sun server, client;
   server.setAngles(0, 35);
   sendTo(server, client);
   const Point3F before = client.getLight().direction;
   // A NaN elevation passes through into the server's direction, unlike the NaN azimuth above,
   // which becomes 0; the client turns that direction down and holds the one from 35 degrees.
   server.setAngles(90, NAN);
   sendTo(server, client);
   EXPECT_TRUE(std::isnan(server.getLight().direction.z));
   EXPECT_EQ(client.getLight().direction, before);
}

TEST(Sun, IsAnEnvironmentObject)
{
   // What script's getType() answers, and what environment queries look for.
   Sun sun;
   EXPECT_EQ(sun.getType(), U32(EnvironmentObjectType));
   // The light as constructed: a shadow-casting vector light in the outside zone.
   const LightInfo& light = sun.getLight();
   EXPECT_EQ(light.type, LightInfo::Vector);
   EXPECT_EQ(light.direction, Point3F(0.0f, 0.7071f, -0.7071f));
   EXPECT_EQ(light.color, ColorF(0.7f, 0.7f, 0.7f, 1.0f));
   EXPECT_EQ(light.ambient, ColorF(0.3f, 0.3f, 0.3f, 1.0f));
   EXPECT_TRUE(light.castsShadows);
   EXPECT_EQ(light.zone, 0);
}

TEST(Sun, UpdateCarriesColoursAndShadows)
{
   Sun server, client;
   server.setColours(ColorF(0.25f, 0.5f, 0.75f, 1.0f), ColorF(0.1f, 0.2f, 0.3f, 0.4f));
   sendTo(server, client);
   EXPECT_EQ(client.getLight().color, ColorF(0.25f, 0.5f, 0.75f, 1.0f));
   EXPECT_EQ(client.getLight().ambient, ColorF(0.1f, 0.2f, 0.3f, 0.4f));
   EXPECT_TRUE(client.getLight().castsShadows);

   // A mask without the update bit writes one flag and the ghost keeps its state.
   U8 buffer[8];
   BitStream out(buffer, sizeof(buffer));
   server.packUpdate(nullptr, 0, &out);
   // getCurPos counts bits, so 1 is the single cleared flag.
   EXPECT_EQ(out.getCurPos(), 1);
}

TEST(Sun, EditorValuesAreClamped)
{
   Sun sun;
   // Both colours have channels on either side of the 0..1 range: 2 and 7 come down to 1, -1 and
   // -2 go up to 0, and those inside, alpha 0.5 included, stay.
   sun.setColours(ColorF(2, -1, 0.5f, 1), ColorF(0.3f, 7, -2, 0.5f));
   sun.afterInspectorApply();
   EXPECT_EQ(sun.getLight().color, ColorF(1, 0, 0.5f, 1));
   EXPECT_EQ(sun.getLight().ambient, ColorF(0.3f, 1, 0, 0.5f));
}

namespace
{
   // The hook lambdas below capture nothing and leave the light pointers they receive here. These
   // point into the test's sun, so they hold only while it lives.
   LightInfo* gAdded = nullptr;
   LightInfo* gSpecial = nullptr;
}

TEST(Sun, RegistersItsLightThroughTheSeam)
{
   Sun sun;
   sun.registerLights(nullptr, false); // without a lighting subsystem: nothing happens
   LightManagerHooks hooks;
   hooks.addLight = [](LightManager*, LightInfo* light) { gAdded = light; };
   hooks.setSpecialLight = [](LightManager*, U32 slot, LightInfo* light) { gSpecial = slot == 0 ? light : nullptr; };
   // Halving the colour makes the filter visible: 0.8 set on the sun must reach the registered
   // light as 0.4.
   hooks.filterLightColor = [](ColorF& colour, ColorF& ambient, U32) { colour *= 0.5f; };
   setLightManagerHooks(&hooks);
   sun.setColours(ColorF(0.8f, 0.8f, 0.8f, 1), ColorF(0.3f, 0.3f, 0.3f, 1));
   // False fills the special slot alone, true also adds the light. The order matters: gAdded is
   // not reset in between, so the null check works only before the call with true.
   sun.registerLights(nullptr, false);
   EXPECT_EQ(gSpecial, &sun.getRegisteredLight());
   EXPECT_FLOAT_EQ(gSpecial->color.red, 0.4f);
   EXPECT_EQ(gAdded, nullptr);
   sun.registerLights(nullptr, true);
   EXPECT_EQ(gAdded, &sun.getRegisteredLight());
   EXPECT_TRUE(gAdded->castsShadows);
   // The hooks are a local whose address was handed over, so they are taken out before it goes out
   // of scope; the checks above are EXPECTs, which let the test reach this line after a failure.
   setLightManagerHooks(nullptr);
}

TEST(Sun, AnUpdateIsTakenAsSentAndADirectionThatIsNoneKeepsTheLast)
{
   struct Case
   {
      const char* name;
      // In the order sent: direction x, y, z, then red, green, blue and alpha of the colour, then
      // the same of the ambient.
      F32 values[11];
      bool directionKept;
   };
   // A direction with a NaN in it or of zero length is turned down, and it alone: the colours of
   // the same update are still taken, even endless, negative or NaN ones.
   const Case cases[] = {
      { "a direction of length 2", { 0, 0, -2, 0.5f, 0.5f, 0.5f, 1, 0.1f, 0.1f, 0.1f, 1 }, false },
      { "an endless colour", { 0.6f, 0, -0.8f, INFINITY, 0.5f, 0.5f, 1, 0.1f, 0.1f, 0.1f, 1 }, false },
      { "an ambient of 1e30", { 0, 0, -1, 0.5f, 0.5f, 0.5f, 1, 1e30f, -3, 0.1f, 1 }, false },
      { "a colour that is no number", { 0, 0, -1, NAN, 0.5f, 0.5f, 1, 0.1f, 0.1f, 0.1f, 1 }, false },
      { "a direction that is no number", { NAN, 0, -1, 0.5f, 0.5f, 0.5f, 1, 0.1f, 0.1f, 0.1f, 1 }, true },
      { "no direction", { 0, 0, 0, 0.5f, 0.5f, 0.5f, 1, 0.1f, 0.1f, 0.1f, 1 }, true },
   };
   // Equal bit for bit, so that a channel that is no number compares as itself.
   const auto same = [](const ColorF& a, const ColorF& b) { return std::memcmp(&a, &b, sizeof(ColorF)) == 0; };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      NetConnection::clearLastError();
      Sun client;
      const LightInfo before = client.getLight();
      U8 buffer[256];
      BitStream out(buffer, sizeof(buffer));
      // The update flag, the 11 floats and a shadow flag, written by hand so that values reach the
      // client that setAngles would not produce. The shadow flag is false because a constructed
      // sun casts shadows, so the check at the end shows that it was read.
      out.writeFlag(true);
      for (F32 value : c.values)
         out.write(value);
      out.writeFlag(false);
      BitStream in(buffer, S32(out.getPosition()));
      client.unpackUpdate(nullptr, &in);
      EXPECT_TRUE(in.isValid()) << "the client plays on";
      EXPECT_STREQ(NetConnection::getLastError(), "");
      const LightInfo& light = client.getLight();
      // The 11 floats as they came: the direction is not normalised again.
      EXPECT_EQ(light.direction, c.directionKept ? before.direction : Point3F(c.values[0], c.values[1], c.values[2]));
      EXPECT_TRUE(same(light.color, ColorF(c.values[3], c.values[4], c.values[5], c.values[6])));
      EXPECT_TRUE(same(light.ambient, ColorF(c.values[7], c.values[8], c.values[9], c.values[10])));
      EXPECT_FALSE(light.castsShadows);
   }
   NetConnection::clearLastError();
}
