// Precipitation on a client: the drop count by percentage and density, storms, visibility ahead of
// the camera, cut-offs on a floor with their splashes, the ghost update, and drops and splashes
// drawn on Mesa.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "fx/contentBudget.h"
#include "fx/precipitation.h"
#include "fxPixelView.h"
#include "math/mRandomGenerator.h"
#include "platform/platformTimer.h"
#include "support/capturedOutput.h"
#include "weatherTestFloor.h"

namespace precipitationPixelTest
{
   using weatherTestFloor::TestFloor;

   /// A 4 x 4 grid (or 2 x 2) of cells, cell k coloured `colours[k % size]`, opaque.
   std::unique_ptr<GBitmap> grid(U32 cells, const std::vector<ColorI>& colours)
   {
      auto bitmap = std::make_unique<GBitmap>(16, 16, false, RGBA);
      const U32 edge = 16 / cells;
      for (U32 y = 0; y < 16; y++)
         for (U32 x = 0; x < 16; x++)
         {
            const ColorI& c = colours[((y / edge) * cells + x / edge) % colours.size()];
            U8* texel = bitmap->getAddress(x, y);
            texel[0] = c.red, texel[1] = c.green, texel[2] = c.blue, texel[3] = 255;
         }
      return bitmap;
   }

   class PrecipitationPixelTest : public fxPixelView::FxPixelTest
   {
   protected:
      void SetUp() override
      {
         setUpScene();
         restartRandomGenerators();
         Con::setVariable("$pref::precipitationDensity", "");
         ASSERT_TRUE(writePNGFile(*grid(4, { ColorI(230, 230, 255, 255), ColorI(255, 120, 40, 255),
                                             ColorI(60, 200, 90, 255), ColorI(250, 240, 60, 255) }),
                                  "fx/drops.png"));
         ASSERT_TRUE(writePNGFile(*grid(2, { ColorI(255, 0, 0, 255), ColorI(0, 255, 0, 255), ColorI(0, 0, 255, 255),
                                             ColorI(255, 255, 0, 255) }),
                                  "fx/splash.png"));
         ASSERT_NO_FATAL_FAILURE(openView());
      }
      void TearDown() override { tearDownScene(); }

      PrecipitationData* addData(bool billboards = true)
      {
         PrecipitationData* data = new PrecipitationData;
         data->dropTexture = gStringTable->insert("fx/drops");
         data->splashTexture = gStringTable->insert("fx/splash");
         data->dropSize = 0.12f;
         data->splashSize = 0.3f;
         data->splashMS = 400;
         data->useTrueBillboards = billboards;
         EXPECT_TRUE(data->assignDataBlockId() && data->registerObject());
         Sim::getDataBlockGroup()->addObject(data);
         return data;
      }

      /// The client copy of `server`, made from its first update.
      Precipitation* ghostOf(Precipitation& server, PrecipitationData* data)
      {
         std::vector<U8> buffer(1500);
         BitStream out(buffer.data(), S32(buffer.size()));
         server.packUpdate(nullptr, 0xFFFFFFFF, &out);
         Precipitation* ghost = new Precipitation;
         ghost->setNetFlags(ghost->getNetFlags() | NetObject::IsGhost);
         BitStream in(buffer.data(), out.getPosition());
         ghost->unpackUpdate(nullptr, &in);
         EXPECT_TRUE(in.isValid());
         ghost->setDataBlock(data);
         EXPECT_TRUE(ghost->registerObject());
         Sim::getRootGroup()->addObject(ghost);
         return ghost;
      }

      /// Still drops (no speed) in a small box, `count` of them.
      Precipitation* stillDrops(U32 count, PrecipitationData* data, F32 speed = 0.0f)
      {
         Precipitation server;
         server.mNumDrops = S32(count);
         server.mMinSpeed = server.mMaxSpeed = speed;
         server.mBoxWidth = 20.0f;
         server.mBoxHeight = 20.0f;
         return ghostOf(server, data);
      }

      TestFloor* addFloor()
      {
         TestFloor* floor = new TestFloor;
         EXPECT_TRUE(floor->registerObject());
         Sim::getRootGroup()->addObject(floor);
         return floor;
      }

      static bool inSplashList(const Precipitation* rain, const PrecipitationDrop* drop)
      {
         for (const PrecipitationDrop* splash = rain->getSplashes(); splash; splash = splash->nextSplash)
            if (splash == drop)
               return true;
         return false;
      }
   };
}

using namespace precipitationPixelTest;

TEST_F(PrecipitationPixelTest, APercentageThatIsNoNumberIsTakenAsSentAndMakesNoDrops)
{
   // The server's setPercentage and storm hold any number; its client takes the percentage and the
   // storm as sent, and its drop count holds a percentage that is no number at no drops.
   PrecipitationData* data = addData();
   Precipitation server;
   server.mNumDrops = 10;
   server.mBoxWidth = server.mBoxHeight = 20.0f;
   server.setPercentage(std::numeric_limits<F32>::quiet_NaN());
   Precipitation* rain = ghostOf(server, data);
   EXPECT_TRUE(std::isnan(rain->getPercentage()));
   EXPECT_EQ(rain->getDropCount(), 0u);

   std::vector<U8> buffer(256);
   BitStream out(buffer.data(), S32(buffer.size()));
   server.setPercentage(1.0f);
   server.modifyStorm(std::numeric_limits<F32>::quiet_NaN(), 1000);
   server.packUpdate(nullptr, Precipitation::StormChangeMask, &out);
   BitStream in(buffer.data(), out.getPosition());
   rain->unpackUpdate(nullptr, &in);
   EXPECT_TRUE(in.isValid());
   EXPECT_TRUE(rain->isStormActive()) << "a storm towards no number runs, as the server's does";
}

TEST_F(PrecipitationPixelTest, TheDropCountFollowsPercentageAndDensityWithinTheClientsTotal)
{
   ContentBudget::reset();
   struct Case
   {
      S32 numDrops;
      F32 percentage;
      const char* density;
      U32 expected;
   };
   const Case cases[] = {
      { 5000, 0.5f, "0.5", 1250 },
      { 5000, 0.0f, "", 0 },
      { 5000, 1.0f, "", 5000 },
      { 100000, 1.0f, "", 50000 },
      { -20, 1.0f, "", 0 },
      { 5000, 1.0f, "-1", 0 },
      { 5000, 2.0f, "0.1", 1000 },
      // The product is a float's: 5000 x 0.7f is 3500 (as a double, 3499.99994).
      { 5000, 0.7f, "", 3500 },
      { 100, 0.29f, "", 29 },
      // A product beyond an S32 is its largest: the client's total of 50,000 drops bounds the list.
      { 2000000000, 1.5f, "", 50000 },
   };
   PrecipitationData* data = addData();
   Precipitation* rain = stillDrops(1, data);
   for (const Case& c : cases)
   {
      Con::setVariable("$pref::precipitationDensity", c.density);
      rain->mNumDrops = c.numDrops;
      rain->setPercentage(c.percentage);
      rain->resizeDropList();
      EXPECT_EQ(rain->getDropCount(), c.expected) << c.numDrops << " x " << c.percentage << " x '" << c.density << "'";
   }
   // Lowering cuts the list to its first drops; raising appends behind them.
   Con::setVariable("$pref::precipitationDensity", "");
   rain->mNumDrops = 10;
   rain->setPercentage(1.0f);
   rain->resizeDropList();
   PrecipitationDrop* first = rain->getDrops();
   rain->mNumDrops = 4;
   rain->resizeDropList();
   EXPECT_EQ(rain->getDropCount(), 4u);
   EXPECT_EQ(rain->getDrops(), first);
   rain->mNumDrops = 7;
   rain->resizeDropList();
   EXPECT_EQ(rain->getDropCount(), 7u);
   EXPECT_EQ(rain->getDrops(), first);
}

TEST_F(PrecipitationPixelTest, ManyObjectsTogetherAreHeldToTheClientsTotalOfDrops)
{
   ContentBudget::reset();
   ASSERT_EQ(ContentBudget::limit(ContentBudget::PrecipitationDrops), 50000u);
   PrecipitationData* data = addData();
   // Four of 20,000 drops ask 80,000.
   std::vector<Precipitation*> rain;
   for (U32 i = 0; i < 4; i++)
      rain.push_back(stillDrops(20000, data));
   const U32 expected[] = { 20000, 20000, 10000, 0 };
   for (U32 i = 0; i < 4; i++)
   {
      rain[i]->resizeDropList();
      EXPECT_EQ(rain[i]->getDropCount(), expected[i]) << i;
   }
   EXPECT_EQ(ContentBudget::used(ContentBudget::PrecipitationDrops, true), 50000u);
   // Drops given up, or an object gone, make room for the others.
   rain[0]->mNumDrops = 100;
   rain[0]->resizeDropList();
   rain[3]->resizeDropList();
   EXPECT_EQ(rain[3]->getDropCount(), 19900u);
   rain[1]->deleteObject();
   EXPECT_EQ(ContentBudget::used(ContentBudget::PrecipitationDrops, true), 100u + 10000u + 19900u);
   for (Precipitation* kept : { rain[0], rain[2], rain[3] })
      kept->deleteObject();
   EXPECT_EQ(ContentBudget::used(ContentBudget::PrecipitationDrops, true), 0u);
}

TEST_F(PrecipitationPixelTest, StormsMoveThePercentageOverTheirTime)
{
   Precipitation* rain = stillDrops(100, addData());
   rain->setPercentage(0.0f);
   rain->modifyStorm(1.0f, 10000);
   const Point3F view(0, 1, 0);
   Platform::advanceTime(5000);
   rain->simulate(Point3F(0, 0, 0), view, 90.0f);
   EXPECT_NEAR(rain->getPercentage(), 0.5f, 1e-4f);
   EXPECT_EQ(rain->getDropCount(), 50u);
   Platform::advanceTime(5000);
   rain->simulate(Point3F(0, 0, 0), view, 90.0f);
   EXPECT_EQ(rain->getPercentage(), 1.0f);
   EXPECT_FALSE(rain->isStormActive());

   rain->modifyStorm(2.0f, 1000);
   Platform::advanceTime(2000);
   rain->simulate(Point3F(0, 0, 0), view, 90.0f);
   EXPECT_EQ(rain->getPercentage(), 1.0f) << "the end value is held to 0..1";

   // A storm of no time ends at once.
   rain->setPercentage(1.0f);
   rain->modifyStorm(0.25f, 0);
   rain->simulate(Point3F(0, 0, 0), view, 90.0f);
   EXPECT_EQ(rain->getPercentage(), 0.25f);
   EXPECT_FALSE(rain->isStormActive());
   // A negative time moves the percentage away from its end: t = 500 / -500 = -1 gives
   // 2 x 1 - 0.25.
   rain->setPercentage(1.0f);
   rain->modifyStorm(0.25f, -500);
   Platform::advanceTime(500);
   rain->simulate(Point3F(0, 0, 0), view, 90.0f);
   EXPECT_NEAR(rain->getPercentage(), 1.75f, 1e-5f);
   EXPECT_TRUE(rain->isStormActive());
}

TEST_F(PrecipitationPixelTest, AScriptsStormTakesItsPercentageWhateverItsTime)
{
   // The seconds times 1000, truncated; the percentage is taken either way. A time that is no
   // number has no whole milliseconds: its storm takes no time (0 ms), as one of a thousandth of a
   // millisecond does.
   struct Case
   {
      const char* seconds;
      F32 percentage; // after the storm's first step, no time having passed
      bool active;
   };
   const Case cases[] = {
      { "nan", 0.5f, false }, { "-nan", 0.5f, false }, { "0.0000004", 0.5f, false }, { "-0.0000004", 0.5f, false },
      { "1e30", 1.0f, true }, { "-inf", 1.0f, true }, { "2", 1.0f, true },
   };
   Precipitation* rain = stillDrops(100, addData());
   for (const Case& c : cases)
   {
      rain->setPercentage(1.0f);
      Con::evaluate(("" + std::to_string(rain->getId()) + ".modifyStorm(0.5, \"" + c.seconds + "\");").c_str(), false,
                    "test/storm.cs");
      EXPECT_TRUE(rain->isStormActive()) << c.seconds;
      rain->simulate(Point3F(0, 0, 0), Point3F(0, 1, 0), 90.0f);
      EXPECT_EQ(rain->getPercentage(), c.percentage) << c.seconds;
      EXPECT_EQ(rain->isStormActive(), c.active) << c.seconds;
   }
}

TEST_F(PrecipitationPixelTest, AFirstUpdateCarriesNoStormALaterOneStartsIt)
{
   PrecipitationData* data = addData();
   Precipitation server;
   server.modifyStorm(0.75f, 3000);
   Precipitation* ghost = ghostOf(server, data);
   EXPECT_FALSE(ghost->isStormActive());

   std::vector<U8> buffer(1500);
   BitStream out(buffer.data(), S32(buffer.size()));
   server.packUpdate(nullptr, Precipitation::StormChangeMask, &out);
   BitStream in(buffer.data(), out.getPosition());
   ghost->unpackUpdate(nullptr, &in);
   ASSERT_TRUE(in.isValid());
   EXPECT_TRUE(ghost->isStormActive());
   Platform::advanceTime(3000);
   ghost->simulate(Point3F(0, 0, 0), Point3F(0, 1, 0), 90.0f);
   EXPECT_EQ(ghost->getPercentage(), 0.75f);
}

TEST_F(PrecipitationPixelTest, AnUpdateRefillsWhenTheFloatProductsWholePartChanges)
{
   // 5000 x 0.7f is 3500 as a float, 5000 x 0.69999f is 3499.95: each way the whole part changes,
   // so the list is refilled.
   struct Case
   {
      F32 from, to;
      U32 before, after;
   };
   const Case cases[] = { { 0.7f, 0.69999f, 3500, 3499 }, { 0.69999f, 0.7f, 3499, 3500 } };
   PrecipitationData* data = addData();
   Con::setVariable("$pref::precipitationDensity", "");
   for (const Case& c : cases)
   {
      Precipitation server;
      server.mNumDrops = 5000;
      server.setPercentage(c.from);
      Precipitation* ghost = ghostOf(server, data);
      ASSERT_EQ(ghost->getDropCount(), c.before) << c.from;
      server.setPercentage(c.to);
      std::vector<U8> buffer(1500);
      BitStream out(buffer.data(), S32(buffer.size()));
      server.packUpdate(nullptr, Precipitation::PercentMask, &out);
      BitStream in(buffer.data(), out.getPosition());
      ghost->unpackUpdate(nullptr, &in);
      ASSERT_TRUE(in.isValid());
      EXPECT_EQ(ghost->getDropCount(), c.after) << c.from << " to " << c.to;
   }
}

TEST_F(PrecipitationPixelTest, DropsAreVisibleMoreThanFovOver180AheadOfTheCamera)
{
   // The offset is not normalised: at 90 degrees a falling drop more than 0.5 units ahead along the
   // view shows, however far off the axis; at 60 degrees the bound is 1/3.
   const struct
   {
      Point3F position;
      F32 fov;
      bool falling;
      bool visible;
   } cases[] = {
      { Point3F(0, 0.6f, 0), 90.0f, true, true },   { Point3F(0, 0.4f, 0), 90.0f, true, false },
      { Point3F(8, 1, 0), 90.0f, true, true },      { Point3F(0, -3, 0), 90.0f, true, false },
      { Point3F(0, 5, 0), 90.0f, false, false },    { Point3F(0, 0.4f, 0), 60.0f, true, true },
      { Point3F(-9, 0.3f, 0), 60.0f, true, false },
   };
   for (const auto& c : cases)
   {
      Precipitation* rain = stillDrops(1, addData());
      PrecipitationDrop* drop = rain->getDrops();
      drop->position = c.position;
      drop->cutoff.set(0, 0, c.falling ? -1000.0f : 1000.0f);
      drop->falling = c.falling;
      rain->simulate(Point3F(0, 0, 0), Point3F(0, 1, 0), c.fov);
      EXPECT_EQ(drop->visible, c.visible) << c.position.x << " " << c.position.y << " at " << c.fov;
   }
}

TEST_F(PrecipitationPixelTest, WithoutCollisionDropsNeverHideNorSplash)
{
   addFloor();
   Precipitation server;
   server.mNumDrops = 200;
   server.mBoxWidth = 20.0f;
   server.mBoxHeight = 20.0f;
   server.mDoCollision = false;
   Precipitation* rain = ghostOf(server, addData());
   // Over the floor but away from the origin, about which new drops lie: each wraps into the box on
   // its first tick and takes its cut-off there (a new drop's own cut-off is the origin).
   for (U32 tick = 0; tick < 60; tick++)
   {
      Platform::advanceTime(32);
      rain->simulate(Point3F(300, 300, 5), Point3F(0, 1, 0), 90.0f);
      for (const PrecipitationDrop* drop = rain->getDrops(); drop; drop = drop->next)
         ASSERT_TRUE(drop->falling);
      ASSERT_EQ(rain->getSplashes(), nullptr);
   }
}

TEST_F(PrecipitationPixelTest, DropsSplashOnTheFloorAndOneFoundBelowItStaysHiddenUntilItWraps)
{
   addFloor();
   Precipitation server;
   server.mNumDrops = 300;
   server.mMinSpeed = server.mMaxSpeed = 1.0f;
   server.mBoxWidth = 20.0f;
   server.mBoxHeight = 20.0f;
   Precipitation* rain = ghostOf(server, addData());
   const Point3F camera(0, 0, 0), view(1, 0, 0);
   // The box spans x -5..15, y and z -10..10. A drop just past the min x side wraps in across the box
   // under the floor, where its new cut-off is above it.
   PrecipitationDrop* below = rain->getDrops();
   below->position.set(-5.5f, 0.0f, -3.0f);
   below->falling = true;
   rain->simulate(camera, view, 90.0f);
   EXPECT_NEAR(below->position.x, 20.0f - 0.5f - 5.0f, 1e-4f);
   EXPECT_NEAR(below->position.z, -4.0f, 1e-4f);
   EXPECT_NEAR(below->cutoff.z, 0.0f, 1e-3f);
   EXPECT_FALSE(below->falling);
   bool splashed = false;
   U32 ticks = 0;
   while (below->position.z < -1.0f && ticks < 20)
   {
      EXPECT_FALSE(below->visible);
      EXPECT_FALSE(inSplashList(rain, below));
      Platform::advanceTime(32);
      rain->simulate(camera, view, 90.0f);
      ticks++;
   }
   // It left the box's bottom and came back at the top, falling again.
   EXPECT_GT(below->position.z, 0.0f);
   EXPECT_TRUE(below->falling);
   for (const PrecipitationDrop* splash = rain->getSplashes(); splash; splash = splash->nextSplash)
   {
      EXPECT_NEAR(splash->cutoff.z, 0.0f, 1e-3f);
      splashed = true;
   }
   EXPECT_TRUE(splashed) << "drops above the floor reached it";
}

TEST_F(PrecipitationPixelTest, ANewDropIsSpawnedAboutTheOriginWithEverythingElseZero)
{
   // Over a floor, with collision on, after a tick around a camera far from the origin: a drop the
   // refill adds draws velocity, x, y, frame, time, mass and then z, lies about the origin and casts
   // no ray for its cut-off.
   addFloor();
   Precipitation server;
   server.mNumDrops = 1;
   server.mMinSpeed = 1.0f;
   server.mMaxSpeed = 3.0f;
   server.mMinMass = 0.5f;
   server.mMaxMass = 0.9f;
   server.mBoxWidth = 20.0f;
   server.mBoxHeight = 10.0f;
   Precipitation* rain = ghostOf(server, addData());
   rain->simulate(Point3F(500, 400, 50), Point3F(0, 1, 0), 90.0f);
   rain->mNumDrops = 2;
   restartRandomGenerators();
   F32 r[7];
   for (F32& value : r)
      value = Platform::getRandom();
   restartRandomGenerators();
   const U32 rays = Precipitation::smCutoffRays;
   rain->resizeDropList();
   ASSERT_EQ(rain->getDropCount(), 2u);
   const PrecipitationDrop* drop = rain->getDrops()->next;
   EXPECT_EQ(Precipitation::smCutoffRays, rays);
   EXPECT_FLOAT_EQ(drop->velocity, 1.0f + r[0] * 2.0f);
   EXPECT_FLOAT_EQ(drop->position.x, r[1] * 20.0f - 10.0f);
   EXPECT_FLOAT_EQ(drop->position.y, r[2] * 20.0f - 10.0f);
   EXPECT_EQ(drop->frame, U32(r[3] * 15.5f));
   EXPECT_FLOAT_EQ(drop->time, r[4] * 2.0f * 3.14159265f);
   EXPECT_FLOAT_EQ(drop->mass, 0.5f + r[5] * 0.4f);
   EXPECT_FLOAT_EQ(drop->position.z, r[6] * 10.0f - 5.0f);
   EXPECT_TRUE(drop->falling);
   EXPECT_FALSE(drop->visible);
   EXPECT_EQ(drop->cutoff, Point3F(0, 0, 0));
   EXPECT_EQ(drop->renderPosition, Point3F(0, 0, 0));
   EXPECT_EQ(drop->nextSplash, nullptr);
   EXPECT_EQ(drop->prevSplash, nullptr);
   EXPECT_EQ(drop->splashStart, 0u);
   EXPECT_EQ(drop->splashFrame, 0u);
   EXPECT_EQ(drop->next, nullptr);
}

TEST_F(PrecipitationPixelTest, ADropLeavingTheBottomIsSpawnedFromTheBoxCornerAndWrapsIntoTheBox)
{
   // Camera at the origin looking along +y: the 20 x 20 x 20 box is shifted 5 along y, so it spans
   // x -10..10, y -5..15, z -10..10. A drop falling 1 a tick from z -9.5 leaves the bottom by 0.5.
   const Point3F camera(0, 0, 0), view(0, 1, 0);
   const Point3F boxMin(-10, -5, -10), boxMax(10, 15, 10);
   U32 outside = 0;
   for (S32 seed = 1; seed <= 8; seed++)
   {
      Precipitation* rain = stillDrops(1, addData(), 1.0f);
      PrecipitationDrop* drop = rain->getDrops();
      drop->position.set(0, 0, -9.5f);
      // The spawn draws velocity, x, y, ... from the platform's generator: x and y about 0 within
      // half the width, then moved by the box's min corner; z comes back at the top by what it fell
      // below the bottom. The generator is started afresh and stepped on by the seed, twice over.
      auto startAt = [seed]()
      {
         restartRandomGenerators();
         for (S32 i = 0; i < seed * 3; i++)
            Platform::getRandom();
      };
      startAt();
      Platform::getRandom();
      const F32 x = Platform::getRandom() * 20.0f - 10.0f + boxMin.x;
      const F32 y = Platform::getRandom() * 20.0f - 10.0f + boxMin.y;
      startAt();
      rain->simulate(camera, view, 90.0f);
      EXPECT_NEAR(drop->position.x, x, 1e-4f) << seed;
      EXPECT_NEAR(drop->position.y, y, 1e-4f) << seed;
      EXPECT_NEAR(drop->position.z, 9.5f, 1e-4f) << seed;
      EXPECT_TRUE(drop->falling) << seed;
      // Past the min side, the next tick wraps it in from the far side: width - (min - x) + min.
      const bool wraps = x < boxMin.x || y < boxMin.y;
      outside += wraps;
      rain->simulate(camera, view, 90.0f);
      EXPECT_NEAR(drop->position.x, x < boxMin.x ? 20.0f - (boxMin.x - x) + boxMin.x : x, 1e-4f) << seed;
      EXPECT_NEAR(drop->position.y, y < boxMin.y ? 20.0f - (boxMin.y - y) + boxMin.y : y, 1e-4f) << seed;
      EXPECT_NEAR(drop->position.z, 8.5f, 1e-4f) << seed;
      for (U32 i = 0; i < 3; i++)
      {
         EXPECT_GE(drop->position[i], boxMin[i]) << seed << " axis " << i;
         EXPECT_LE(drop->position[i], boxMax[i]) << seed << " axis " << i;
      }
   }
   EXPECT_GT(outside, 0u) << "some seed lands a drop past the min side";
}

TEST_F(PrecipitationPixelTest, BillboardsAndStretchedDrops)
{
   PrecipitationData* billboards = addData(true);
   PrecipitationData* stretched = addData(false);
   Precipitation* left = stillDrops(3, billboards, 0.05f);
   Precipitation* right = stillDrops(3, stretched, 0.05f);
   const Point3F at[3] = { Point3F(-0.3f, 0, 0.9f), Point3F(-0.5f, 0, 0.5f), Point3F(-0.3f, 0, 0.1f) };
   for (Precipitation* rain : { left, right })
   {
      const F32 side = rain == left ? 1.0f : -1.0f;
      PrecipitationDrop* drop = rain->getDrops();
      for (U32 i = 0; i < 3; i++, drop = drop->next)
      {
         drop->position = Point3F(at[i].x * side, at[i].y, at[i].z);
         drop->cutoff.set(0, 0, -1000);
         drop->falling = true;
         drop->frame = i;
      }
      rain->processTick(nullptr);
   }
   U32 shown = 0;
   for (Precipitation* rain : { left, right })
      for (const PrecipitationDrop* drop = rain->getDrops(); drop; drop = drop->next)
         shown += drop->visible;
   ASSERT_EQ(shown, 6u);
   std::unique_ptr<GBitmap> frame = GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(matchesReferenceImage(*frame, "precipitationDrops", DefaultTolerance));
}

TEST_F(PrecipitationPixelTest, SplashesStepThroughTheirFrames)
{
   addFloor();
   Precipitation* rain = stillDrops(1, addData(), 0.3f);
   PrecipitationDrop* drop = rain->getDrops();
   drop->position.set(0, 0.5f, 0.1f);
   drop->cutoff.set(0, 0.5f, 0.0f);
   drop->falling = true;
   rain->processTick(nullptr);
   ASSERT_EQ(rain->getSplashes(), drop);
   EXPECT_EQ(drop->splashFrame, 0u);
   std::unique_ptr<GBitmap> first = GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(matchesReferenceImage(*first, "precipitationSplashFrame0", DefaultTolerance));
   Platform::advanceTime(210);
   rain->processTick(nullptr);
   EXPECT_EQ(drop->splashFrame, 2u);
   std::unique_ptr<GBitmap> third = GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(matchesReferenceImage(*third, "precipitationSplashFrame2", DefaultTolerance));
   Platform::advanceTime(200);
   rain->processTick(nullptr);
   EXPECT_EQ(rain->getSplashes(), nullptr) << "gone after splashMS";
}

TEST_F(PrecipitationPixelTest, TheFieldsAreKeptAsSetOnTheServerAndSentAsTheyAre)
{
   PrecipitationData* data = addData();
   Precipitation* server = new Precipitation;
   server->mMinSpeed = -3.0f;
   server->mMaxSpeed = 2.0e4f;
   server->mMinMass = 0.0f;
   server->mMaxMass = -1.0f;
   server->mMaxTurbulence = 5.0e4f;
   server->mTurbulenceSpeed = -2.0f;
   server->mBoxWidth = 0.0f;
   server->mBoxHeight = 3.0e5f;
   server->setDataBlock(data);
   CapturedOutput output;
   ASSERT_TRUE(server->registerObject());
   Sim::getRootGroup()->addObject(server);
   server->afterInspectorApply();
   auto expectAsSet = [](const Precipitation& rain)
   {
      EXPECT_EQ(rain.mMinSpeed, -3.0f);
      EXPECT_EQ(rain.mMaxSpeed, 2.0e4f);
      EXPECT_EQ(rain.mMinMass, 0.0f);
      EXPECT_EQ(rain.mMaxMass, -1.0f);
      EXPECT_EQ(rain.mMaxTurbulence, 5.0e4f);
      EXPECT_EQ(rain.mTurbulenceSpeed, -2.0f);
      EXPECT_EQ(rain.mBoxWidth, 0.0f);
      EXPECT_EQ(rain.mBoxHeight, 3.0e5f);
   };
   expectAsSet(*server);
   // A client takes them as they came.
   Precipitation* ghost = ghostOf(*server, data);
   expectAsSet(*ghost);
   EXPECT_EQ(output.all(), "");
}

TEST_F(PrecipitationPixelTest, DropsOfNoMassInABoxOfNoSizeStayAtItsOnePlace)
{
   // Each tick the drops fall out of the box and come back at its bottom: with a box of no size that
   // is its one place, the camera's (no wind moves them, and one of no mass would be carried for
   // ever).
   Precipitation server;
   server.mNumDrops = 20;
   server.mMinSpeed = server.mMaxSpeed = 1.0f;
   server.mMinMass = server.mMaxMass = 0.0f;
   server.mBoxWidth = server.mBoxHeight = 0.0f;
   server.mUseTurbulence = true;
   Precipitation* rain = ghostOf(server, addData());
   const Point3F camera(3, 4, 5);
   for (U32 tick = 0; tick < 3; tick++)
   {
      Platform::advanceTime(32);
      rain->simulate(camera, Point3F(0, 1, 0), 90.0f);
      for (const PrecipitationDrop* drop = rain->getDrops(); drop; drop = drop->next)
         EXPECT_EQ(drop->position, camera) << tick;
   }
}

TEST_F(PrecipitationPixelTest, TheDropListIsResizedOnStormTicksUpdatesAndEditsOnly)
{
   Precipitation* rain = stillDrops(100, addData());
   ASSERT_EQ(rain->getDropCount(), 100u);
   // A tick without a storm leaves the list as it is, whatever the density says now.
   Con::setVariable("$pref::precipitationDensity", "0.5");
   rain->simulate(Point3F(0, 0, 0), Point3F(0, 1, 0), 90.0f);
   EXPECT_EQ(rain->getDropCount(), 100u);
   // A storm tick resizes it.
   rain->modifyStorm(1.0f, 1000);
   rain->simulate(Point3F(0, 0, 0), Point3F(0, 1, 0), 90.0f);
   EXPECT_EQ(rain->getDropCount(), 50u);
   // So does an edit.
   Con::setVariable("$pref::precipitationDensity", "");
   Platform::advanceTime(2000);
   rain->simulate(Point3F(0, 0, 0), Point3F(0, 1, 0), 90.0f);
   EXPECT_FALSE(rain->isStormActive());
   EXPECT_EQ(rain->getDropCount(), 100u);
   Con::setVariable("$pref::precipitationDensity", "0.25");
   rain->simulate(Point3F(0, 0, 0), Point3F(0, 1, 0), 90.0f);
   EXPECT_EQ(rain->getDropCount(), 100u);
   rain->afterInspectorApply();
   EXPECT_EQ(rain->getDropCount(), 25u);
}

TEST_F(PrecipitationPixelTest, SplashesBlendWithTheFunctionTheFrameLeftSet)
{
   // A splash texture of half-transparent red, and no drop drawn before it this frame.
   auto bitmap = std::make_unique<GBitmap>(16, 16, false, RGBA);
   for (U32 y = 0; y < 16; y++)
      for (U32 x = 0; x < 16; x++)
      {
         U8* texel = bitmap->getAddress(x, y);
         texel[0] = 255, texel[1] = 0, texel[2] = 0, texel[3] = 128;
      }
   ASSERT_TRUE(writePNGFile(*bitmap, "fx/faintSplash.png"));
   PrecipitationData* data = addData();
   data->splashTexture = gStringTable->insert("fx/faintSplash");
   addFloor();
   Precipitation* rain = stillDrops(1, data, 0.3f);
   PrecipitationDrop* drop = rain->getDrops();
   drop->position.set(0, 0.5f, 0.1f);
   drop->cutoff.set(0, 0.5f, 0.0f);
   drop->falling = true;
   rain->processTick(nullptr);
   ASSERT_EQ(rain->getSplashes(), drop);
   // No drop drew before it: the function left set, (one, zero), shows the red whole, where (source
   // alpha, one minus source alpha) would mix it half with the grey.
   std::unique_ptr<GBitmap> frame = GameViewPixel::drawSquare(FrameSize);
   EXPECT_TRUE(matchesReferenceImage(*frame, "precipitationFaintSplash", DefaultTolerance));
   U32 red = 0;
   for (U32 y = 0; y < FrameSize; y++)
      for (U32 x = 0; x < FrameSize; x++)
      {
         const U8* p = frame->getAddress(x, y);
         red += p[0] > 250 && p[1] < 5 && p[2] < 5;
      }
   EXPECT_GT(red, 20u);
}

TEST_F(PrecipitationPixelTest, DropsAreDrawnWithoutADropTexture)
{
   // Only a missing splash texture disables anything: a drop without its texture is an untextured quad.
   PrecipitationData* data = addData();
   data->dropTexture = gStringTable->insert("");
   data->dropSize = 0.3f;
   Precipitation* rain = stillDrops(1, data, 0.05f);
   PrecipitationDrop* drop = rain->getDrops();
   drop->position.set(0, 0, 0.5f);
   drop->cutoff.set(0, 0, -1000);
   drop->falling = true;
   rain->processTick(nullptr);
   ASSERT_TRUE(drop->visible);
   std::unique_ptr<GBitmap> shown = GameViewPixel::drawSquare(FrameSize);
   drop->visible = false;
   std::unique_ptr<GBitmap> hidden = GameViewPixel::drawSquare(FrameSize);
   U32 differing = 0;
   for (U32 y = 0; y < shown->getHeight(); y++)
      for (U32 x = 0; x < shown->getWidth(); x++)
         differing += std::memcmp(shown->getAddress(x, y), hidden->getAddress(x, y), 3) != 0;
   EXPECT_GT(differing, 20u);
}

TEST_F(PrecipitationPixelTest, MoreDropsThanSixteenBitIndicesReachAreDrawnInBatches)
{
   // 16,385 visible drops: the first 16,384 far out of view, the last in the middle of it. Its
   // quad's 16-bit indices wrap to 0..3, which name it only within a second draw.
   ContentBudget::reset();
   PrecipitationData* data = addData();
   data->dropTexture = gStringTable->insert("");
   data->dropSize = 0.3f;
   Precipitation* rain = stillDrops(16385, data);
   ASSERT_EQ(rain->getDropCount(), 16385u);
   PrecipitationDrop* last = nullptr;
   for (PrecipitationDrop* drop = rain->getDrops(); drop; drop = drop->next)
   {
      drop->position.set(500, 500, 500);
      drop->cutoff.set(0, 0, -1000);
      drop->falling = true;
      last = drop;
   }
   last->position.set(0, 0, 0.5f);
   rain->processTick(nullptr);
   for (PrecipitationDrop* drop = rain->getDrops(); drop; drop = drop->next)
   {
      drop->visible = true;
      drop->renderPosition = drop->position;
   }
   std::unique_ptr<GBitmap> shown = GameViewPixel::drawSquare(FrameSize);
   last->visible = false;
   std::unique_ptr<GBitmap> hidden = GameViewPixel::drawSquare(FrameSize);
   U32 differing = 0;
   for (U32 y = 0; y < shown->getHeight(); y++)
      for (U32 x = 0; x < shown->getWidth(); x++)
         differing += std::memcmp(shown->getAddress(x, y), hidden->getAddress(x, y), 3) != 0;
   EXPECT_GT(differing, 20u);
}

TEST_F(PrecipitationPixelTest, SizesAndPercentagesAreKeptAsSetAndReachClientsAsSent)
{
   CapturedOutput output;
   // The client reads both sizes as the server holds them, whatever they are.
   const F32 inf = std::numeric_limits<F32>::infinity();
   const F32 nan = std::numeric_limits<F32>::quiet_NaN();
   const struct
   {
      F32 drop, splash;
   } sizes[] = { { 2.0e4f, -3.0f }, { inf, -inf }, { -inf, 1.0e30f }, { nan, nan } };
   const auto same = [](F32 got, F32 sent) { return std::isnan(sent) ? std::isnan(got) : got == sent; };
   for (const auto& size : sizes)
   {
      PrecipitationData* data = addData();
      data->dropSize = size.drop;
      data->splashSize = size.splash;
      U8 buffer[1024];
      BitStream out(buffer, sizeof(buffer));
      data->packData(&out);
      BitStream in(buffer, sizeof(buffer));
      PrecipitationData received;
      received.unpackData(&in);
      EXPECT_TRUE(in.isValid());
      EXPECT_TRUE(same(received.dropSize, size.drop)) << size.drop;
      EXPECT_TRUE(same(received.splashSize, size.splash)) << size.splash;
   }

   // A texture name outside the game folder is not read, and nothing is said.
   PrecipitationData* outside = addData();
   outside->dropTexture = gStringTable->insert("../outside/drops");
   Precipitation* refused = stillDrops(1, outside);
   EXPECT_FALSE(bool(refused->getDropTexture()));

   Precipitation server;
   server.setPercentage(2.0e4f);
   Precipitation* ghost = ghostOf(server, addData());
   EXPECT_EQ(ghost->getPercentage(), 2.0e4f);
   EXPECT_EQ(output.all(), "");
}
