// Items: drops on a floor bounce by their elasticity and come to rest; a zone's gravity factor leaves
// a fall out of water as it is; the datablock keeps the values it is given, the wire its ranges; a
// client's copy smooths a correction over a few ticks and meets the server again.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/bitStream.h"
#include "game/item.h"
#include "game/physicalZone.h"
#include "game/staticShape.h"
#include "gameplayTestWorld.h"

/// An item that says when it ticks, in the tickers' log.
class LoggingItem : public Item
{
   typedef Item Parent;

public:
   DECLARE_CONOBJECT(LoggingItem);
   void processTick(const Move* move) override
   {
      Parent::processTick(move);
      TestTicker::log.push_back("B");
   }
};
IMPLEMENT_CO_NETOBJECT_V1(LoggingItem);

namespace itemTest
{
   using namespace gameplayTestWorld;

   class ItemTest : public GameplayWorld
   {
   protected:
      ItemData* makeData(F32 elasticity, F32 friction, F32 drag = 0.0f)
      {
         ItemData* data = new ItemData;
         data->shapeName = gStringTable->insert(BoxShape);
         data->elasticity = elasticity;
         data->friction = friction;
         data->drag = drag;
         return addDataBlock(data);
      }
      Item* makeItem(ItemData* data, const Point3F& at)
      {
         Item* item = new Item;
         item->setDataBlock(data);
         item->setTransform(placed(at));
         return keep(item);
      }
      /// A floor whose top is z = 0.
      TSStatic* makeFloor() { return makeBlock(Point3F(-100, -100, -10), Point3F(250, 100, 0)); }
      static bool inServerRing(GameBase* object)
      {
         for (GameBase* o = gServerProcessList.first(); o; o = gServerProcessList.next(o))
            if (o == object)
               return true;
         return false;
      }
   };

   /// The heights of the item's bottom at the top of each rise, and the speeds just before and just
   /// after each bounce, until it rests or `ticks` run out.
   struct DropRecord
   {
      std::vector<F32> apexes;
      std::vector<F32> before, after;
      F32 lowest = 1e9f;
      U32 restTick = 0;
   };

   DropRecord drop(Item* item, U32 ticks)
   {
      DropRecord r;
      F32 lastZ = item->getPosition().z;
      for (U32 t = 1; t <= ticks; t++)
      {
         const F32 vBefore = item->getVelocity().z;
         item->processTick(nullptr);
         const F32 z = item->getPosition().z;
         const F32 v = item->getVelocity().z;
         r.lowest = getMin(r.lowest, z);
         if (vBefore < 0.0f && v > 0.0f)
         {
            r.before.push_back(-vBefore);
            r.after.push_back(v);
         }
         if (vBefore > 0.0f && v <= 0.0f)
            r.apexes.push_back(getMax(z, lastZ));
         lastZ = z;
         if (item->isAtRest())
         {
            r.restTick = t;
            break;
         }
      }
      return r;
   }

   /// A block that counts as an interior: sticky items stick to it.
   class InteriorBlock : public TSStatic
   {
   public:
      InteriorBlock() { mTypeMask |= InteriorObjectType; }
   };

   /// Ticks until the item first touches the floor (its fall turns into a rise or a rest).
   U32 fallTicks(Item* item)
   {
      for (U32 t = 1; t < 1000; t++)
      {
         item->processTick(nullptr);
         if (item->isAtRest() || item->getVelocity().z >= 0.0f)
            return t;
      }
      return 0;
   }
}

using namespace itemTest;

TEST_F(ItemTest, DropsBounceAsElasticityPredictsThenRest)
{
   makeFloor();
   struct Case
   {
      F32 elasticity;
      F32 height;
   };
   const Case cases[] = { { 0.5f, 5.0f }, { 0.7f, 3.0f }, { 0.3f, 8.0f }, { 0.0f, 2.0f } };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(testing::Message() << "elasticity " << c.elasticity << " from " << c.height);
      Item* item = makeItem(makeData(c.elasticity, 0.0f), Point3F(0, 0, c.height));
      ASSERT_FALSE(item->isAtRest());
      const DropRecord r = drop(item, 2000);

      ASSERT_GT(r.restTick, 0u) << "never came to rest";
      EXPECT_GE(r.lowest, 0.0f) << "passed into the floor";
      EXPECT_LT(item->getPosition().z, 0.05f);
      EXPECT_EQ(item->getVelocity(), Point3F(0, 0, 0));
      if (c.elasticity == 0.0f)
      {
         // Nothing to rise with: at rest on the first contact.
         EXPECT_TRUE(r.after.empty());
         continue;
      }
      // Each rise reaches elasticity squared times the height of the one before, the first
      // elasticity squared times the drop.
      ASSERT_GE(r.apexes.size(), 2u);
      EXPECT_NEAR(r.apexes[0], c.elasticity * c.elasticity * c.height, 0.05f * c.height);
      for (size_t i = 1; i < r.apexes.size() && r.apexes[i - 1] > 0.2f; i++)
         EXPECT_NEAR(r.apexes[i] / r.apexes[i - 1], c.elasticity * c.elasticity, 0.1f) << "rise " << i;
      for (size_t i = 1; i < r.apexes.size(); i++)
         EXPECT_LT(r.apexes[i], r.apexes[i - 1]);
   }
}

TEST_F(ItemTest, FrictionTakesTheSlideAndARestingItemIsCheckedAgain)
{
   TSStatic* floor = makeBlock(Point3F(-100, -100, -10), Point3F(250, 100, 0));
   Item* item = makeItem(makeData(0.0f, 1.0f), Point3F(0, 0, 1));
   item->setVelocity(Point3F(3, 0, 0));
   const DropRecord r = drop(item, 200);
   ASSERT_GT(r.restTick, 0u);
   // Full friction against a landing faster than the slide stops it where it lands.
   EXPECT_NEAR(item->getPosition().x, 3.0f * 0.032f * F32(r.restTick), 0.1f);
   EXPECT_NEAR(item->getPosition().z, 0.0f, 0.01f);
   const Point3F rested = item->getPosition();

   // With the floor gone the item hangs on until the server looks at it again, 64 ticks on.
   floor->deleteObject();
   for (S32 t = 0; t < Item::RestRecheckTicks; t++)
      item->processTick(nullptr);
   EXPECT_EQ(item->getPosition(), rested);
   item->processTick(nullptr);
   EXPECT_FALSE(item->isAtRest());
   EXPECT_LT(item->getPosition().z, rested.z);
}

TEST_F(ItemTest, ARestingItemAnswersWhatActsOnItInTheNextTickAndFallsAtItsRecheck)
{
   TSStatic* floor = makeFloor();
   ItemData* data = makeData(0.0f, 0.5f);
   data->maxEnergy = 10.0f;
   const F32 mass = data->mass;
   struct Case
   {
      const char* action;
      std::function<void(Item*)> act;
      /// What the next tick shows of it, given where the item rested.
      std::function<bool(Item*, const Point3F&)> seen;
   };
   const Case cases[] = {
      { "setVelocity", [](Item* item) { item->setVelocity(Point3F(0, 0, 5)); },
        [](Item* item, const Point3F& rested) { return item->getPosition().z > rested.z + 0.1f; } },
      { "applyImpulse", [mass](Item* item) { item->applyImpulse(item->getPosition(), VectorF(0, 0, 5 * mass)); },
        [](Item* item, const Point3F& rested) { return item->getPosition().z > rested.z + 0.1f; } },
      { "setTransform", [](Item* item) { item->setTransform(placed(item->getPosition() + Point3F(0, 0, 2))); },
        [](Item* item, const Point3F& rested)
        { return !item->isAtRest() && item->getVelocity().z < 0.0f && item->getPosition().z < rested.z + 2.0f; } },
      { "setRechargeRate", [](Item* item) { item->setRechargeRate(0.5f); },
        [](Item* item, const Point3F&) { return item->getEnergyLevel() == 0.5f; } },
      { "setDamageFlash", [](Item* item) { item->setDamageFlash(0.5f); },
        [](Item* item, const Point3F&) { return item->getDamageFlash() < 0.5f && item->getDamageFlash() > 0.4f; } },
      { "script", [](Item* item) { Con::evaluatef("%u.setVelocity(\"1 0 0\");", item->getId()); },
        [](Item* item, const Point3F& rested) { return item->getPosition().x > rested.x; } },
   };
   const U32 count = sizeof(cases) / sizeof(cases[0]);
   std::vector<Item*> items;
   for (U32 i = 0; i <= count; i++)
      items.push_back(makeItem(data, Point3F(F32(i) * 4.0f, 0, 0.5f)));
   auto tick = [] { gServerProcessList.advanceServerTime(ProcessList::TickMs); };
   for (U32 t = 0; t < 100; t++)
      tick();
   std::vector<Point3F> rested;
   for (Item* item : items)
   {
      ASSERT_TRUE(item->isAtRest());
      EXPECT_TRUE(inServerRing(item));
      rested.push_back(item->getPosition());
   }

   for (U32 i = 0; i < count; i++)
      cases[i].act(items[i]);
   tick();
   for (U32 i = 0; i < count; i++)
      EXPECT_TRUE(cases[i].seen(items[i], rested[i])) << cases[i].action;

   // Gravity turned upwards around the last one: out of water the zone's factor weighs nothing, so
   // at each recheck it is simulated again, falls back on the floor and rests where it lay.
   Item* lifted = items[count];
   PhysicalZone* zone = new PhysicalZone;
   zone->setDataField(gStringTable->insert("polyhedron"), nullptr, "0 0 0 4 0 0 0 -4 0 0 0 4");
   zone->setDataField(gStringTable->insert("gravityMod"), nullptr, "-1");
   zone->setTransform(placed(lifted->getPosition() + Point3F(-2, 2, -1)));
   keep(zone);
   for (U32 t = 0; t < 2 * (Item::RestRecheckTicks + 1); t++)
      tick();
   EXPECT_EQ(lifted->getGravityMod(), -1.0f);
   EXPECT_EQ(lifted->getPosition().x, rested[count].x);
   EXPECT_EQ(lifted->getPosition().y, rested[count].y);
   EXPECT_NEAR(lifted->getPosition().z, rested[count].z, 0.001f);
   EXPECT_NE(lifted->getPosition().z, rested[count].z) << "simulated at its rechecks, not kept in place";
   EXPECT_TRUE(lifted->isAtRest());

   // With the floor gone every item resting on it falls at its recheck at the latest.
   const Point3F before = items[4]->getPosition();
   ASSERT_TRUE(items[4]->isAtRest());
   floor->deleteObject();
   for (S32 t = 0; t <= Item::RestRecheckTicks; t++)
      tick();
   EXPECT_LT(items[4]->getPosition().z, before.z);
   EXPECT_FALSE(items[4]->isAtRest());
}

TEST_F(ItemTest, AScriptSpeedOrImpulseThatIsNotFiniteLeavesTheSpeed)
{
   // Endless or no number, it would put the item at no number within a tick.
   ItemData* data = makeData(0.0f, 0.5f);
   const char* calls[] = { "setVelocity(\"nan 0 0\")", "setVelocity(\"0 inf 0\")",
                           "applyImpulse(\"0 0 0\", \"0 0 nan\")", "applyImpulse(\"nan 0 0\", \"0 0 1\")",
                           "applyImpulse(\"0 0 0\", \"-inf 0 0\")" };
   for (const char* call : calls)
   {
      SCOPED_TRACE(call);
      Item* item = makeItem(data, Point3F(0, 0, 50));
      item->setVelocity(Point3F(1, 2, 3));
      Con::evaluatef("%u.%s;", item->getId(), call);
      EXPECT_EQ(item->getVelocity(), Point3F(1, 2, 3));
   }
}

TEST_F(ItemTest, ARestingItemTicksInItsPlaceAmongTheOthers)
{
   makeFloor();
   GameBaseData* plain = addDataBlock(new GameBaseData);
   auto ticker = [&](const char* label)
   {
      TestTicker* t = new TestTicker;
      t->label = label;
      t->setDataBlock(plain);
      return keep(t);
   };
   ticker("A");
   LoggingItem* b = new LoggingItem;
   b->setDataBlock(makeData(0.0f, 0.5f));
   b->setTransform(placed(Point3F(0, 0, 0.5f)));
   keep(b);
   ticker("C");
   std::string seen, expected;
   for (U32 t = 0; t < 200; t++)
   {
      TestTicker::log.clear();
      gServerProcessList.advanceServerTime(ProcessList::TickMs);
      if (t < 100)
         continue;
      EXPECT_TRUE(b->isAtRest()) << t;
      for (const std::string& label : TestTicker::log)
         seen += label;
      seen += "|";
      expected += "ABC|";
   }
   TestTicker::log.clear();
   EXPECT_EQ(seen, expected);
}

TEST_F(ItemTest, StickyItemsStickToInteriorsAndShapesHearOfTheirHits)
{
   Con::evaluate(R"(
      function ItemData::onStickyCollision(%db, %item) { $T::stuck++; }
      function ShapeBaseData::onCollision(%db, %obj, %hit, %vel, %speed) { $T::hits = $T::hits @ %hit @ ";"; }
      $T::stuck = 0;
      $T::hits = "";
   )",
                 false, "test/sticky.cs");
   // An interior floor on the left, a static shape's block on the right.
   InteriorBlock* interior = new InteriorBlock;
   interior->setShapeName(BoxShape);
   interior->setScale(Point3F(20, 20, 10));
   interior->setTransform(placed(Point3F(-10, 0, -10)));
   keep(interior);
   StaticShapeData* blockData = new StaticShapeData;
   blockData->shapeName = gStringTable->insert(BoxShape);
   addDataBlock(blockData);
   StaticShape* block = new StaticShape;
   block->setDataBlock(blockData);
   block->setScale(Point3F(20, 20, 10));
   block->setTransform(placed(Point3F(10, 0, -10)));
   keep(block);

   ItemData* data = makeData(0.5f, 0.0f);
   data->sticky = true;
   Item* stuck = makeItem(data, Point3F(-10, 0, 3));
   drop(stuck, 200);
   EXPECT_TRUE(stuck->isAtRest());
   EXPECT_EQ(stuck->getVelocity(), Point3F(0, 0, 0));
   EXPECT_EQ(Con::getIntVariable("T::stuck"), 1);
   EXPECT_NEAR(stuck->getLastStickyPos().z, 0.0f, 1e-3f);
   EXPECT_EQ(stuck->getLastStickyNormal(), Point3F(0, 0, 1));
   // Stuck for good: the recheck passes it by.
   for (U32 t = 0; t < 3 * Item::RestRecheckTicks; t++)
      stuck->processTick(nullptr);
   EXPECT_TRUE(stuck->isAtRest());
   EXPECT_EQ(Con::getIntVariable("T::stuck"), 1);

   // On a shape it bounces, and the shape's datablock and the item's hear of each contact.
   Item* bouncer = makeItem(data, Point3F(10, 0, 3));
   drop(bouncer, 200);
   EXPECT_EQ(Con::getIntVariable("T::stuck"), 1);
   const std::string hits = Con::getVariable("T::hits");
   EXPECT_NE(hits.find(std::to_string(block->getId()) + ";"), std::string::npos) << hits;
   EXPECT_NE(hits.find(std::to_string(bouncer->getId()) + ";"), std::string::npos) << hits;
}

TEST_F(ItemTest, AHalfGravityZoneLeavesAFallOutOfWaterAsLong)
{
   makeFloor();
   ItemData* data = makeData(0.0f, 0.0f);
   Item* free = makeItem(data, Point3F(0, 0, 20));
   const U32 freeTicks = fallTicks(free);

   PhysicalZone* zone = new PhysicalZone;
   zone->setDataField(gStringTable->insert("polyhedron"), nullptr, "0 0 0 100 0 0 0 -100 0 0 0 100");
   zone->setDataField(gStringTable->insert("gravityMod"), nullptr, "0.5");
   zone->setTransform(placed(Point3F(100, 50, -20)));
   keep(zone);
   Item* slowed = makeItem(data, Point3F(150, 0, 20));
   const U32 slowedTicks = fallTicks(slowed);

   // The item takes the zone's factor, but only a water's lift is weighed by it.
   ASSERT_GT(freeTicks, 30u);
   EXPECT_FLOAT_EQ(slowed->getGravityMod(), 0.5f);
   EXPECT_EQ(slowedTicks, freeTicks);
}

TEST_F(ItemTest, AZonesAppliedForceDoesNotPushItems)
{
   ItemData* data = makeData(0.0f, 0.0f);
   data->gravityMod = 0.0f;
   PhysicalZone* zone = new PhysicalZone;
   zone->setDataField(gStringTable->insert("polyhedron"), nullptr, "0 0 0 100 0 0 0 -100 0 0 0 100");
   zone->setDataField(gStringTable->insert("appliedForce"), nullptr, "50 0 0");
   zone->setTransform(placed(Point3F(-50, 50, -50)));
   keep(zone);
   const Point3F at(0, 0, 20);
   Item* item = makeItem(data, at);
   for (U32 t = 0; t < 20; t++)
      item->processTick(nullptr);
   EXPECT_EQ(item->getAppliedForce(), Point3F(50, 0, 0));
   EXPECT_EQ(item->getPosition(), at);
   EXPECT_EQ(item->getVelocity(), Point3F(0, 0, 0));
}

TEST_F(ItemTest, DatablockKeepsItsValuesOnAddAndTheWireItsRanges)
{
   ItemData* data = new ItemData;
   data->friction = 1.5f;
   data->elasticity = -0.25f;
   data->gravityMod = 3.0f;
   data->maxVelocity = 12.5f;
   data->lightType = ItemData::PulsingLight;
   data->lightColor = ColorF(0.5f, 0.25f, 1.0f, 1.0f);
   data->lightTime = 400;
   addDataBlock(data);
   // The server simulates with the values it was given.
   EXPECT_EQ(data->friction, 1.5f);
   EXPECT_EQ(data->elasticity, -0.25f);
   EXPECT_EQ(data->gravityMod, 3.0f);

   // A bounce that adds speed, a friction that pushes and a value that is no number are kept as
   // given too.
   ItemData* wild = new ItemData;
   wild->friction = -0.5f;
   wild->elasticity = 1.5f;
   wild->gravityMod = std::nanf("");
   wild->lightTime = 0;
   addDataBlock(wild);
   EXPECT_EQ(wild->friction, -0.5f);
   EXPECT_EQ(wild->elasticity, 1.5f);
   EXPECT_TRUE(std::isnan(wild->gravityMod));
   EXPECT_EQ(wild->lightTime, 0);
   Con::evaluate("datablock ItemData(Springy) { shapeFile = \"boxes/box.dts\"; elasticity = 1.5; friction = -0.5; };",
                 false, "test/springy.cs");
   EXPECT_STREQ(Con::evaluate("return Springy.elasticity SPC Springy.friction;"), "1.5 -0.5");

   U8 buffer[512];
   BitStream out(buffer, sizeof(buffer));
   data->packData(&out);
   BitStream in(buffer, sizeof(buffer));
   ItemData read;
   read.unpackData(&in);
   // The item sends its values as they are; outside [0, 1] and [-1, 1] the scaled integer keeps
   // only its low bits: 1534 -> 510 of 1023, -255 -> 769 of 1023, 4094 -> 2046 of 2047.
   EXPECT_NEAR(read.friction, 0.4985f, 0.0001f);
   EXPECT_NEAR(read.elasticity, 0.7517f, 0.0001f);
   EXPECT_NEAR(read.gravityMod, 0.9990f, 0.0001f);
   EXPECT_EQ(read.maxVelocity, 12.5f);
   EXPECT_EQ(read.lightType, ItemData::PulsingLight);
   EXPECT_EQ(read.lightTime, 400);
   EXPECT_NEAR(read.lightColor.green, 0.25f, 0.01f);

   // A top speed and a light radius that are no number arrive as they are held.
   data->maxVelocity = std::nanf("");
   data->lightRadius = std::nanf("");
   BitStream out2(buffer, sizeof(buffer));
   data->packData(&out2);
   BitStream in2(buffer, sizeof(buffer));
   read.unpackData(&in2);
   EXPECT_TRUE(std::isnan(read.maxVelocity));
   EXPECT_TRUE(std::isnan(read.lightRadius));
}

TEST_F(ItemTest, ScriptsSeeTheItemsFieldsAndMethods)
{
   makeFloor();
   Con::evaluate(R"(
      datablock ItemData(ScriptedItem) { shapeFile = "boxes/box.dts"; elasticity = 0.4; lightType = "ConstantLight"; };
      new Item(Dropped) { datablock = ScriptedItem; static = true; rotate = true; position = "0 0 3"; };
   )",
                 false, "test/items.cs");
   Item* item = dynamic_cast<Item*>(Sim::findObject("Dropped"));
   ASSERT_NE(item, nullptr);
   made.push_back(item);
   EXPECT_STREQ(Con::evaluate("return Dropped.isStatic();"), "1");
   EXPECT_STREQ(Con::evaluate("return Dropped.isRotating();"), "1");
   EXPECT_STREQ(Con::evaluate("return Dropped.setCollisionTimeout(ScriptedItem);"), "0");
   EXPECT_STREQ(Con::evaluate("return ScriptedItem.lightType;"), "ConstantLight");
   // A static item stays where it was put.
   for (U32 t = 0; t < 10; t++)
      item->processTick(nullptr);
   EXPECT_EQ(item->getPosition(), Point3F(0, 0, 3));
}

TEST_F(ItemTest, AClientCopySmoothsACorrectionAndMeetsTheServer)
{
   makeFloor();
   Item* item = makeItem(makeData(0.3f, 0.5f), Point3F(2, 0, 3));
   item->setScopeAlways();
   connect();
   Item* ghost = nullptr;
   for (U32 t = 0; t < 3000 && !(ghost && ghost->isAtRest() && item->isAtRest()); t += 16)
   {
      step();
      ghost = ghostOf<Item>(item);
   }
   ASSERT_NE(ghost, nullptr);
   EXPECT_NEAR((ghost->getPosition() - item->getPosition()).len(), 0.0f, 0.01f);

   // The client's copy strays a metre; the server's next move brings it back over a few ticks
   // instead of at once.
   MatrixF strayed = ghost->getTransform();
   strayed.setPosition(ghost->getPosition() + Point3F(1, 0, 0));
   ghost->setTransform(strayed);
   item->setVelocity(Point3F(0, 0, 4));
   S32 mostWarpTicks = 0;
   F32 largestStep = 0.0f;
   Point3F last = ghost->getPosition();
   for (U32 t = 0; t < 4000; t += 16)
   {
      step();
      mostWarpTicks = getMax(mostWarpTicks, ghost->getWarpTicks());
      largestStep = getMax(largestStep, (ghost->getPosition() - last).len());
      last = ghost->getPosition();
      if (t > 1000 && ghost->isAtRest() && item->isAtRest())
         break;
   }
   EXPECT_GT(mostWarpTicks, 0);
   EXPECT_LE(mostWarpTicks, Item::smMaxWarpTicks);
   EXPECT_LT(largestStep, 0.6f) << "the correction came in one jump";
   EXPECT_NEAR((ghost->getPosition() - item->getPosition()).len(), 0.0f, 0.02f);

   // A move by the server's script is a jump, not a smoothed correction.
   item->setTransform(placed(Point3F(-5, 4, 0.5f)));
   for (U32 t = 0; t < 200; t += 16)
      step();
   EXPECT_EQ(ghost->getWarpTicks(), 0);
   EXPECT_NEAR((ghost->getPosition() - item->getPosition()).len(), 0.0f, 0.05f);
}

TEST_F(ItemTest, AClientCopyTakesTheSpeedAsTheServerSendsIt)
{
   // The update carries the speed as three whole floats: far, endless and of no number alike.
   Item* item = makeItem(makeData(0.3f, 0.5f), Point3F(2, 0, 3));
   item->setScopeAlways();
   connect();
   Item* ghost = nullptr;
   for (U32 t = 0; t < 3000 && !ghost; t += 16)
   {
      step();
      ghost = ghostOf<Item>(item);
   }
   ASSERT_NE(ghost, nullptr);
   const F32 inf = INFINITY, nan = NAN;
   const Point3F speeds[] = { Point3F(2e18f, 0, 0), Point3F(0, -3e30f, 1), Point3F(nan, 0, 0), Point3F(0, inf, 0),
                              Point3F(0, 0, -inf) };
   for (const Point3F& speed : speeds)
   {
      SCOPED_TRACE(testing::Message() << speed.x << " " << speed.y << " " << speed.z);
      item->setVelocity(speed);
      U8 buffer[1500];
      BitStream out(buffer, sizeof(buffer));
      item->packUpdate(server, Item::PositionMask, &out);
      BitStream in(buffer, sizeof(buffer));
      ghost->unpackUpdate(client, &in);
      ASSERT_STREQ(NetConnection::getLastError(), "");
      for (U32 i = 0; i < 3; i++)
      {
         if (std::isnan(speed[i]))
            EXPECT_TRUE(std::isnan(ghost->getVelocity()[i])) << i;
         else
            EXPECT_EQ(ghost->getVelocity()[i], speed[i]) << i;
      }
      // The copy ticks on from there as its server does.
      for (U32 t = 0; t < 10; t++)
         step();
      ASSERT_STREQ(NetConnection::getLastError(), "");
      item->setTransform(placed(Point3F(2, 0, 3)));
      item->setVelocity(Point3F(0, 0, 0));
      for (U32 t = 0; t < 10; t++)
         step();
   }
}

TEST_F(ItemTest, TheWarpTakesAsManyTicksAsMaxWarpTicksAllowsOfAnyValue)
{
   // Ten units off at a speed of 1 is 625 ticks' way: "Item::maxWarpTicks" caps the count as it
   // stands, also at 0 or below, when no tick takes the offset.
   Item* item = makeItem(makeData(0.3f, 0.5f), Point3F(2, 0, 3));
   item->setScopeAlways();
   connect();
   Item* ghost = nullptr;
   for (U32 t = 0; t < 3000 && !ghost; t += 16)
   {
      step();
      ghost = ghostOf<Item>(item);
   }
   ASSERT_NE(ghost, nullptr);
   struct Restore
   {
      S32 kept = Item::smMaxWarpTicks;
      ~Restore() { Item::smMaxWarpTicks = kept; }
   } restore;
   for (S32 most : { 2, 0, -2 })
   {
      SCOPED_TRACE(most);
      Item::smMaxWarpTicks = most;
      item->setTransform(placed(Point3F(2, 0, 3)));
      item->setVelocity(Point3F(0, 0, 0));
      for (U32 t = 0; t < 10; t++)
         step();
      const Point3F before = ghost->getPosition();
      item->setTransform(placed(Point3F(12, 0, 3)));
      item->setVelocity(Point3F(1, 0, 0));
      U8 buffer[1500];
      BitStream out(buffer, sizeof(buffer));
      item->packUpdate(server, Item::PositionMask, &out);
      BitStream in(buffer, sizeof(buffer));
      ghost->unpackUpdate(client, &in);
      ASSERT_STREQ(NetConnection::getLastError(), "");
      EXPECT_EQ(ghost->getWarpTicks(), most);
      // The position is left to the warp.
      EXPECT_EQ(ghost->getPosition(), before);
      for (U32 t = 0; t < 3; t++)
         step();
      const Point3F after = ghost->getPosition();
      EXPECT_TRUE(std::isfinite(after.x) && std::isfinite(after.y) && std::isfinite(after.z));
   }
}
