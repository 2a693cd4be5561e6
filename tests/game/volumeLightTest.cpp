// Volume lights: the shaft's defaults, the setters (each changes only its own value, and keeps it as
// given) and the update that carries them, object box included, to a ghost.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "game/volumeLight.h"
#include "support/capturedOutput.h"

namespace volumeLightTest
{
   // Gives each test a registered volumeLight named Shaft, so that script can call its setters
   // while the C++ side reads the results through light.
   class VolumeLightTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         Sim::init();
         data = new vgLightObjectData;
         ASSERT_TRUE(data->assignDataBlockId() && data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
         light = new volumeLight;
         light->setDataBlock(data);
         ASSERT_TRUE(light->registerObjectWithName("Shaft"));
         // Once in the root group the light belongs to the simulation, as the data block does
         // through its own group. Sim::shutdown frees both, so TearDown deletes nothing by hand.
         Sim::getRootGroup()->addObject(light);
      }
      void TearDown() override { Sim::shutdown(); }

      vgLightObjectData* data = nullptr;
      volumeLight* light = nullptr;
   };
}

using namespace volumeLightTest;

TEST_F(VolumeLightTest, DefaultShaftAndItsBox)
{
   EXPECT_FLOAT_EQ(light->getXExtent(), 6.0f);
   EXPECT_FLOAT_EQ(light->getYExtent(), 6.0f);
   EXPECT_FLOAT_EQ(light->getLpDistance(), 8.0f);
   EXPECT_FLOAT_EQ(light->getShootDistance(), 15.0f);
   EXPECT_EQ(light->getSubdivideU(), 32);
   EXPECT_EQ(light->getSubdivideV(), 32);
   EXPECT_FLOAT_EQ(light->getFootColour().alpha, 0.2f);
   // The box reaches one extent to either side and one shoot distance along z in both directions,
   // so its full size is 12 by 12 by 30. LpDistance plays no part in it.
   EXPECT_EQ(light->getObjBox().max, Point3F(6, 6, 15));
   EXPECT_EQ(light->getObjBox().min, Point3F(-6, -6, -15));
   EXPECT_FALSE(light->hasTexture());
}

TEST_F(VolumeLightTest, SettersChangeOnlyTheirOwnValue)
{
   Con::evaluate("Shaft.settailColour(0.1, 0.2, 0.3, 0.4);");
   EXPECT_FLOAT_EQ(light->getTailColour().green, 0.2f);
   // Still the default 1.0: setting the tail colour must not spill into the foot colour. The check
   // on the tail's alpha below covers the other direction.
   EXPECT_FLOAT_EQ(light->getFootColour().green, 1.0f);
   Con::evaluate("Shaft.setfootColour(0.5, 0.6, 0.7, 0.8);");
   EXPECT_FLOAT_EQ(light->getFootColour().alpha, 0.8f);
   EXPECT_FLOAT_EQ(light->getTailColour().alpha, 0.4f);
   Con::evaluate("Shaft.setXextent(2); Shaft.setShootDistance(4); Shaft.setlpDistance(3);");
   // x and z follow the two new values while y keeps its default 6. The lpDistance of 3 set in the
   // same script does not show in the box.
   EXPECT_EQ(light->getObjBox().max, Point3F(2, 6, 4));
   EXPECT_FLOAT_EQ(light->getLpDistance(), 3.0f);

   Con::evaluate("Shaft.setXextent(20000); Shaft.setYextent(-3);");
   EXPECT_FLOAT_EQ(light->getXExtent(), 20000.0f);
   EXPECT_FLOAT_EQ(light->getYExtent(), -3.0f);
   EXPECT_EQ(light->getObjBox().max.x, 20000.0f);

   // The box is (-Xextent, -Yextent, -ShootDistance) to (Xextent, Yextent, ShootDistance) whatever
   // their signs.
   Con::evaluate("Shaft.setXextent(-4); Shaft.setYextent(6); Shaft.setShootDistance(15);");
   // With Xextent -4 the box is turned inside out in x: min.x is 4 and max.x is -4. Code using
   // this box cannot assume that min is below max.
   EXPECT_EQ(light->getObjBox().min, Point3F(4, -6, -15));
   EXPECT_EQ(light->getObjBox().max, Point3F(-4, 6, 15));
   EXPECT_STREQ(Con::evaluate("return Shaft.getObjectBox();"), "4 -6 -15 -4 6 15");

   // A number past a float's range is the value too: the script's own.
   Con::evaluate("Shaft.setlpDistance(1e39); Shaft.setfootColour(1e39, 0.5, 0.5, 0.5);");
   // 1e39 is beyond the largest float, about 3.4e38, so it is stored as infinity.
   EXPECT_EQ(light->getLpDistance(), INFINITY);
   EXPECT_EQ(light->getFootColour().red, INFINITY);

   // A script's slice count is the count, whatever it is.
   struct Case
   {
      const char* value;
      S32 expected;
   };
   for (const Case& c :
        { Case{ "0", 0 }, Case{ "-7", -7 }, Case{ "12", 12 }, Case{ "300", 300 }, Case{ "99999999", 99999999 } })
   {
      // One script sets both counts to the same value, and each is then read back on its own.
      Con::evaluate(
         (std::string("Shaft.setSubdivideU(") + c.value + "); Shaft.setSubdivideV(" + c.value + ");").c_str());
      EXPECT_EQ(light->getSubdivideU(), c.expected) << c.value;
      EXPECT_EQ(light->getSubdivideV(), c.expected) << c.value;
   }
}

TEST_F(VolumeLightTest, MissionFieldsAreKeptAsWritten)
{
   // The data block is referred to by id, as the fixture registers it without a name. The values
   // lie far from the defaults, zero included, so one that was clamped or ignored would show.
   const std::string mission = "new volumeLight(Written) { dataBlock = " + std::to_string(data->getId()) +
                               "; SubdivideU = 500; SubdivideV = 0; Xextent = 20000; };";
   Con::evaluate(mission.c_str());
   auto* written = dynamic_cast<volumeLight*>(Sim::findObject("Written"));
   ASSERT_NE(written, nullptr);
   EXPECT_EQ(written->getSubdivideU(), 500);
   EXPECT_EQ(written->getSubdivideV(), 0);
   EXPECT_FLOAT_EQ(written->getXExtent(), 20000.0f);
}

TEST_F(VolumeLightTest, UpdateCarriesTheShaftToTheGhost)
{
   light->setXExtent(9.0f);
   light->setSubdivideV(5);
   light->setTailColour(ColorF(0.0f, 1.0f, 0.0f, 1.0f));
   MatrixF at(true);
   at.setPosition(Point3F(1, 2, 3));
   light->setTransform(at);

   std::vector<U8> buffer(1500);
   BitStream out(buffer.data(), S32(buffer.size()));
   light->packUpdate(nullptr, 0xFFFFFFFF, &out);
   // A bare object on the stack, never registered and without a data block, so what it holds after
   // unpacking comes from its constructor or the update.
   volumeLight ghost;
   ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
   // The reader is given only the bytes written, so reading more than was packed would make the
   // stream invalid and fail the check below.
   BitStream in(buffer.data(), out.getPosition());
   ghost.unpackUpdate(nullptr, &in);
   ASSERT_TRUE(in.isValid());
   EXPECT_EQ(ghost.getPosition(), Point3F(1, 2, 3));
   EXPECT_FLOAT_EQ(ghost.getXExtent(), 9.0f);
   // The ghost's box is never set by the test, so a width of 9 shows that the box came across with
   // the extents.
   EXPECT_EQ(ghost.getObjBox().max.x, 9.0f);
   EXPECT_EQ(ghost.getSubdivideV(), 5);
   EXPECT_FLOAT_EQ(ghost.getTailColour().green, 1.0f);

   // Every count arrives as sent, negative and huge ones too (the draw bounds what it draws).
   struct Case
   {
      S32 sent, received;
   };
   // 2147483647 is the largest S32, so the full positive range must survive the trip, and -3 shows
   // that the sign does.
   for (const Case& c :
        { Case{ -3, -3 }, Case{ 0, 0 }, Case{ 256, 256 }, Case{ 99999999, 99999999 }, Case{ 2147483647, 2147483647 } })
   {
      light->setSubdivideU(c.sent);
      light->setSubdivideV(c.sent);
      // Each round packs over the same buffer through a new stream that starts at 0, and the same
      // ghost takes every update, so a count that failed to arrive would show the previous round's
      // value.
      BitStream again(buffer.data(), S32(buffer.size()));
      light->packUpdate(nullptr, 0xFFFFFFFF, &again);
      BitStream back(buffer.data(), again.getPosition());
      ghost.unpackUpdate(nullptr, &back);
      EXPECT_EQ(ghost.getSubdivideU(), c.received) << c.sent;
      EXPECT_EQ(ghost.getSubdivideV(), c.received) << c.sent;
   }

   // An update cut short is refused, silently.
   BitStream whole(buffer.data(), S32(buffer.size()));
   light->packUpdate(nullptr, 0xFFFFFFFF, &whole);
   // Created after packing, so only what unpackUpdate prints is collected.
   CapturedOutput output;
   // Eight bytes are missing from the end, so the ghost runs out of data part way through its
   // fields and the stream turns invalid.
   BitStream cut(buffer.data(), whole.getPosition() - 8);
   ghost.unpackUpdate(nullptr, &cut);
   EXPECT_FALSE(cut.isValid());
   EXPECT_TRUE(output.lines().empty()) << output.all();
}
