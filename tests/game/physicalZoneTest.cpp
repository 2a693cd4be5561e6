// Physical zones: out-of-range modifiers are reported and clamped when added, overlapping zones
// multiply their gravity and add their forces on a shape inside, and only an active zone with an
// outward-facing volume holds anything; the polyhedron text reads back; clients get the zone and its
// switching.
#include <gtest/gtest.h>

#include <string>

#include "game/item.h"
#include "game/physicalZone.h"
#include "gameplayTestWorld.h"

namespace physicalZoneTest
{
   using namespace gameplayTestWorld;

   /// A left-handed box around the origin, 20 on a side: its planes face outward.
   const char* const OutwardBox = "-10 10 -10 20 0 0 0 -20 0 0 0 20";

   // Zones here are set up through text fields, the way scripts set them, so the parsing of the
   // polyhedron, gravity and force strings is exercised along with the zone itself.
   class PhysicalZoneTest : public GameplayWorld
   {
   protected:
      // All three fields are set before keep() gets the zone, because the range check runs on
      // adding and must see the final values. The defaults, gravity times 1 and no force, leave a
      // shape inside unchanged.
      PhysicalZone* makeZone(const char* polyhedron, const char* gravityMod = "1", const char* force = "0 0 0")
      {
         PhysicalZone* zone = new PhysicalZone;
         zone->setDataField(gStringTable->insert("polyhedron"), nullptr, polyhedron);
         zone->setDataField(gStringTable->insert("gravityMod"), nullptr, gravityMod);
         zone->setDataField(gStringTable->insert("appliedForce"), nullptr, force);
         return keep(zone);
      }
      Item* makeItemAtOrigin()
      {
         ItemData* data = new ItemData;
         data->shapeName = gStringTable->insert(BoxShape);
         addDataBlock(data);
         Item* item = new Item;
         item->setDataBlock(data);
         item->setTransform(placed(Point3F(0, 0, 0)));
         return keep(item);
      }
   };
}

using namespace physicalZoneTest;

TEST_F(PhysicalZoneTest, OutOfRangeValuesAreReportedAndClamped)
{
   struct Case
   {
      const char* gravity;
      const char* force;
      F32 gravityAfter;
      Point3F forceAfter;
      const char* message;
   };
   // Each case breaks one limit, so one message is expected. In the last, x goes from -90000 to
   // -40000 while y, within range, stays 5: the components are clamped separately.
   const Case cases[] = {
      { "50", "0 0 0", 40.0f, Point3F(0, 0, 0), "PhysicalZone: GravityMod out of range.  [-40, 40]" },
      { "-50", "0 0 0", -40.0f, Point3F(0, 0, 0), "PhysicalZone: GravityMod out of range.  [-40, 40]" },
      { "1", "0 0 50000", 1.0f, Point3F(0, 0, 40000), "PhysicalZone: applied force: z out of range.  [-40000, 40000]" },
      { "1", "-90000 5 0", 1.0f, Point3F(-40000, 5, 0),
        "PhysicalZone: applied force: x out of range.  [-40000, 40000]" },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.message);
      // The two gravity cases expect the same text, so a message left from the first would satisfy
      // the second.
      output.clear();
      PhysicalZone* zone = makeZone(OutwardBox, c.gravity, c.force);
      EXPECT_EQ(zone->getGravityMod(), c.gravityAfter);
      EXPECT_EQ(zone->getAppliedForce(), c.forceAfter);
      const std::string said = output.all();
      ASSERT_NE(said.find(c.message), std::string::npos) << said;
      // The first and the last match are at the same position only if the message occurs once.
      EXPECT_EQ(said.find(c.message), said.rfind(c.message)) << "reported more than once";
   }
}

TEST_F(PhysicalZoneTest, OverlappingActiveZonesMultiplyGravityAndAddForce)
{
   Item* item = makeItemAtOrigin();
   makeZone(OutwardBox, "0.5", "0 0 100");
   PhysicalZone* second = makeZone(OutwardBox, "0.5", "0 0 100");
   // The item picks up its zones here: 0.5 * 0.5 = 0.25 for gravity, 100 + 100 = 200 for force.
   item->updateContainer();
   EXPECT_FLOAT_EQ(item->getGravityMod(), 0.25f);
   EXPECT_EQ(item->getAppliedForce(), Point3F(0, 0, 200));

   // Switched off, a zone keeps its volume but does nothing.
   second->deactivate();
   // The values are worked out afresh, not on top of the earlier ones, which would give 0.25 * 0.5
   // = 0.125 instead of 0.5.
   item->updateContainer();
   EXPECT_FLOAT_EQ(item->getGravityMod(), 0.5f);
   EXPECT_EQ(item->getAppliedForce(), Point3F(0, 0, 100));
   EXPECT_TRUE(second->testObject(item));
}

TEST_F(PhysicalZoneTest, OnlyAnOutwardFacingVolumeHoldsAnything)
{
   Item* item = makeItemAtOrigin();
   PhysicalZone* empty = new PhysicalZone;
   keep(empty);
   // This spans the same -10 to 10 cube as OutwardBox, but its y edge runs the other way. That
   // makes the three edges right-handed and turns the planes inward, so the centre counts as
   // outside.
   PhysicalZone* inward = makeZone("-10 -10 -10 20 0 0 0 20 0 0 0 20");
   PhysicalZone* outward = makeZone(OutwardBox);
   PhysicalZone* away = makeZone(OutwardBox);
   // Moved by 100, the volume covers x from 90 to 110 and no longer reaches the item.
   away->setTransform(placed(Point3F(100, 0, 0)));

   EXPECT_FALSE(empty->testObject(item));
   // The item's origin lies within this default box, yet the zone does not hold it: without a
   // polyhedron, the box alone is not enough.
   EXPECT_EQ(empty->getObjBox(), Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f));
   EXPECT_FALSE(inward->testObject(item));
   EXPECT_TRUE(outward->testObject(item));
   EXPECT_FALSE(away->testObject(item));
}

TEST_F(PhysicalZoneTest, PolyhedronTextReadsBackAndBadTextIsRefused)
{
   PhysicalZone* zone = makeZone("0 0 0 1 0 0 0 -1 0 0 0 1");
   const char* text = zone->getDataField(gStringTable->insert("polyhedron"), nullptr);
   EXPECT_STREQ(text, "0.0000000 0.0000000 0.0000000 1.0000000 0.0000000 0.0000000 0.0000000 -1.0000000 "
                      "0.0000000 0.0000000 0.0000000 1.0000000");
   // The y edge is -1 from a corner at 0, so the box runs from -1 to 0 there, with minimum and
   // maximum in order.
   EXPECT_EQ(zone->getObjBox(), Box3F(0, -1, 0, 1, 0, 1));

   output.clear();
   // Eleven numbers instead of twelve: the last edge lacks its z.
   zone->setDataField(gStringTable->insert("polyhedron"), nullptr, "0 0 0 1 0 0 0 -1 0 0 0");
   EXPECT_TRUE(output.contains("Bad polyhedron!"));
   // Point 7 is the corner plus all three edges, (1, -1, 1), so the earlier polyhedron is still
   // whole after the refusal.
   EXPECT_EQ(zone->getPolyhedron().pointList[7], Point3F(1, -1, 1));
}

TEST_F(PhysicalZoneTest, ClientsGetTheZoneAndItsSwitching)
{
   PhysicalZone* zone = makeZone(OutwardBox, "0.5", "1 2 3");
   zone->setTransform(placed(Point3F(5, 6, 7)));
   connect();
   PhysicalZone* ghost = nullptr;
   // The ghost arrives some steps after connecting; the limit of 63 steps keeps a failure from
   // looping forever.
   for (U32 t = 0; t < 1000 && !ghost; t += 16)
   {
      step();
      ghost = ghostOf<PhysicalZone>(zone);
   }
   ASSERT_NE(ghost, nullptr);
   EXPECT_EQ(ghost->getGravityMod(), 0.5f);
   EXPECT_EQ(ghost->getAppliedForce(), Point3F(1, 2, 3));
   EXPECT_EQ(ghost->getPosition(), Point3F(5, 6, 7));
   EXPECT_EQ(ghost->getPolyhedron().planeList.size(), 6u);
   EXPECT_TRUE(ghost->isActive());

   // Scripts switch the zone on the server; a client's copy ignores them.
   Con::evaluate((std::string(Con::getIntArg(S32(zone->getId()))) + ".deactivate();").c_str(), false, "test/zone.cs");
   Con::evaluate((std::string(Con::getIntArg(S32(ghost->getId()))) + ".activate();").c_str(), false, "test/zone.cs");
   // No step has run since the scripts, so the server's zone is already off while the ghost still
   // shows the old state.
   EXPECT_FALSE(zone->isActive());
   EXPECT_TRUE(ghost->isActive());
   // These 19 steps give the switch time to reach the client.
   for (U32 t = 0; t < 300; t += 16)
      step();
   EXPECT_FALSE(ghost->isActive());
}
