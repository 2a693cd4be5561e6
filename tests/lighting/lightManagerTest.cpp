// The light manager: registration through the light set, the choice and order of an object's best
// lights (a table of cases), zone restriction, occlusion rays and their cache, and removal by kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "console/objects/simSet.h"
#include "interior/interiorInstance.h"
#include "lighting/lightManager.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/collision.h"
#include "support/capturedOutput.h"
#include "support/clientTestBox.h"

namespace lightManagerTest
{
   /// The object being lit: a 2-unit box at the origin in the client's world.
   class LitBox : public ClientTestBox
   {
      typedef ClientTestBox Parent;

   public:
      DECLARE_CONOBJECT(LitBox);
      void setTypeMask(U32 mask) { mTypeMask = mask; }
      void setLightGroup(const Vector<S32>& ghostIndices) { mLightGhostIndices = ghostIndices; }
   };
   IMPLEMENT_CONOBJECT(LitBox);

   /// A box that blocks rays through it (a shadow receiver, as what casts dynamic shadows).
   class RayBlocker : public ClientTestBox
   {
      typedef ClientTestBox Parent;

   public:
      DECLARE_CONOBJECT(RayBlocker);
      RayBlocker() { mTypeMask = ShadowReceiverObjectType; }
      bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
      {
         // Slabs of the object box.
         F32 t0 = 0.0f, t1 = 1.0f;
         for (U32 axis = 0; axis < 3; axis++)
         {
            const F32 d = end[axis] - start[axis];
            if (std::fabs(d) < 1e-9f)
            {
               if (start[axis] < mObjBox.min[axis] || start[axis] > mObjBox.max[axis])
                  return false;
               continue;
            }
            F32 a = (mObjBox.min[axis] - start[axis]) / d, b = (mObjBox.max[axis] - start[axis]) / d;
            if (a > b)
               std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
            if (t0 > t1)
               return false;
         }
         info->t = t0;
         info->object = this;
         return true;
      }
   };
   IMPLEMENT_CONOBJECT(RayBlocker);

   /// A member of the light set that registers its light as told.
   class TestLightOwner : public SimObject
   {
      typedef SimObject Parent;

   public:
      DECLARE_CONOBJECT(TestLightOwner);
      void registerLights(LightManager* manager, bool lightingScene) override
      {
         if (asSun && !lightingScene)
            manager->setSpecialLight(0, &light);
         else
            manager->addLight(&light);
      }
      LightInfo light;
      bool asSun = false;
   };
   IMPLEMENT_CONOBJECT(TestLightOwner);

   /// A named white light.
   struct NamedLight
   {
      std::string name;
      LightInfo light;
   };

   NamedLight point(const std::string& name, const Point3F& at, F32 brightness = 1.0f)
   {
      NamedLight l{ name, LightInfo() };
      l.light.type = LightInfo::Point;
      l.light.pos = at;
      l.light.radius = 10.0f;
      l.light.color = ColorF(brightness, brightness, brightness);
      return l;
   }

   class LightManagerTest : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         Sim::init();
         createSceneGraphs();
         manager = LightManager::getClient();
         ASSERT_NE(manager, nullptr);
         object = ClientTestBox::make<LitBox>(Box3F(-1, -1, -1, 1, 1, 1));
         ASSERT_NE(object, nullptr);
         savedQuality = LightManager::smDynamicLightingOcclusionQuality;
      }
      void TearDown() override
      {
         LightManager::smDynamicLightingOcclusionQuality = savedQuality;
         manager->resetLightLists();
         manager->registerLights(false);
         Sim::shutdown();
         destroySceneGraphs();
      }

      /// Registers the lights in order (each may appear more than once) and chooses among them.
      std::vector<std::string> select(std::vector<NamedLight>& lights, S32 maxLights,
                                      const std::vector<U32>& order = {})
      {
         manager->registerLights(false);
         if (order.empty())
            for (NamedLight& l : lights)
               manager->addLight(&l.light);
         for (U32 i : order)
            manager->addLight(&lights[i].light);
         manager->selectBestLights(object, object->getWorldBox(), maxLights, false);
         return names(lights);
      }

      /// The best lights by name; "?" for one that is not in the list (the ambient record).
      std::vector<std::string> names(std::vector<NamedLight>& lights)
      {
         std::vector<std::string> out;
         for (LightInfo* best : manager->bestLights)
         {
            std::string name = "?";
            for (NamedLight& l : lights)
               if (&l.light == best)
                  name = l.name;
            out.push_back(name);
         }
         return out;
      }

      LightManager* manager = nullptr;
      LitBox* object = nullptr;
      S32 savedQuality = 3;
   };
}

using namespace lightManagerTest;

TEST_F(LightManagerTest, BestLightsAreChosenAndOrderedByScore)
{
   using Lights = std::vector<NamedLight>;
   struct Case
   {
      const char* what;
      std::function<Lights()> make;
      S32 maxLights;
      std::vector<std::string> expected;
      std::vector<U32> order = {}; ///< registration order; empty: each once in list order
   };
   const Case cases[] = {
      { "the nearest 8 of 12, nearest first",
        []
        {
           Lights l;
           for (S32 i = 11; i >= 0; i--)
              l.push_back(point("p" + std::to_string(i), Point3F(F32(2 + i), 0, 0)));
           return l;
        },
        8,
        { "p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7" } },
      { "a light-group static before a brighter dynamic light and a static one",
        []
        {
           Lights l{ point("dynamic", Point3F(2, 0, 0)), point("static", Point3F(5, 0, 0)),
                     point("group", Point3F(4, 0, 0)) };
           l[1].light.type = LightInfo::StaticPoint;
           l[2].light.type = LightInfo::StaticPoint;
           l[2].light.inLightGroup = true;
           return l;
        },
        10,
        { "group", "dynamic", "static" } },
      { "a sun weighs its colour and ambient, a black one nothing",
        []
        {
           Lights l{ point("far", Point3F(30, 0, 0)), point("sun", Point3F(0, 0, 0)),
                     point("black", Point3F(0, 0, 0)) };
           l[1].light.type = LightInfo::Vector;
           l[1].light.ambient = ColorF(0.2f, 0.2f, 0.2f);
           l[2].light.type = LightInfo::Vector;
           l[2].light.color = ColorF(0, 0, 0);
           return l;
        },
        10,
        { "sun", "far" } },
      { "suns whose ambient scores past the integer's range lead, in registration order",
        []
        {
           Lights l{ point("lit", Point3F(5, 0, 0), 1.0e4f), point("sun", Point3F(0, 0, 0)),
                     point("endless", Point3F(0, 0, 0)) };
           l[1].light.type = l[2].light.type = LightInfo::Vector;
           l[1].light.ambient = ColorF(3.5e5f, 3.5e5f, 3.5e5f);
           l[2].light.ambient = ColorF(HUGE_VALF, HUGE_VALF, HUGE_VALF);
           return l;
        },
        10,
        { "sun", "endless", "lit" } },
      { "too dim to count",
        [] {
           return Lights{ point("dim", Point3F(100, 0, 0), 0.01f), point("lit", Point3F(5, 0, 0)) };
        },
        10,
        { "lit" } },
      { "a spot with the box behind its plane, and one with a corner just in front",
        []
        {
           Lights l{ point("behind", Point3F(0, 0, 5)), point("grazing", Point3F(0, 0, 5)) };
           for (NamedLight& s : l)
              s.light.type = LightInfo::Spot;
           // Facing +z above the box: every corner 0.006 behind, or the top ones 0.004 behind.
           l[0].light.spotPlane = PlaneF(Point3F(0, 0, 1.006f), Point3F(0, 0, 1));
           l[1].light.spotPlane = PlaneF(Point3F(0, 0, 1.004f), Point3F(0, 0, 1));
           return l;
        },
        10,
        { "grazing" } },
      { "a light registered twice counts once",
        [] {
           return Lights{ point("a", Point3F(3, 0, 0)), point("b", Point3F(4, 0, 0)) };
        },
        10,
        { "a", "b" },
        { 1, 0, 1, 0 } },
      { "equal scores keep their registration order",
        [] {
           return Lights{ point("x", Point3F(0, 3, 0)), point("y", Point3F(3, 0, 0)), point("z", Point3F(0, -3, 0)) };
        },
        10,
        { "z", "x", "y" },
        { 2, 0, 1 } },
      { "many registrations: repeats counted once, equal scores in registration order",
        []
        {
           Lights l;
           for (S32 i = 0; i < 20; i++)
              l.push_back(point("p" + std::to_string(i), Point3F(F32(2 + i), 0, 0)));
           l.push_back(point("x", Point3F(0, 2.5f, 0)));
           l.push_back(point("y", Point3F(2.5f, 0, 0)));
           l.push_back(point("z", Point3F(0, -2.5f, 0)));
           return l;
        },
        10,
        { "p0", "z", "x", "y", "p1", "p2", "p3", "p4", "p5", "p6" },
        { 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8,  7,  6,  5,  4,  3,  2,  1,  0,  22, 20,
          21, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 } },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      Lights lights = c.make();
      EXPECT_EQ(select(lights, c.maxLights, c.order), c.expected);
      for (LightInfo* best : manager->bestLights)
         EXPECT_GT(best->score, 0);
   }
}

TEST_F(LightManagerTest, ZoneRestrictedLightsLightOnlyTheirZones)
{
   std::vector<NamedLight> lights{ point("outside", Point3F(3, 0, 0)), point("indoors", Point3F(3, 0, 0)),
                                   point("anywhere", Point3F(4, 0, 0)) };
   lights[0].light.diffuseRestrictZone = true;
   lights[0].light.zone = 0;
   lights[1].light.diffuseRestrictZone = true;
   lights[1].light.zone = 7;
   lights[1].light.secondZone = 8;
   manager->registerLights(false);
   for (NamedLight& l : lights)
      manager->addLight(&l.light);

   // The box is outside (zone 0); the ambient record ("?") comes from under it.
   manager->chooseLights(object);
   EXPECT_EQ(names(lights), (std::vector<std::string>{ "outside", "anywhere", "?" }));

   // Out of every zone, it gets no zone-restricted light.
   object->removeFromScene();
   manager->chooseLights(object);
   EXPECT_EQ(names(lights), (std::vector<std::string>{ "anywhere", "?" }));

   // Another object of the interior type (a pathed interior) is held to the zones like any other.
   object->setTypeMask(InteriorObjectType);
   manager->chooseLights(object);
   EXPECT_EQ(names(lights), (std::vector<std::string>{ "anywhere", "?" }));
   object->setTypeMask(StaticObjectType);
   object->addToScene();

   // An interior instance, in no zone either, is never restricted.
   InteriorInstance interior;
   manager->chooseLights(&interior);
   const std::vector<std::string> chosen = names(lights);
   for (const char* name : { "outside", "indoors", "anywhere" })
      EXPECT_NE(std::find(chosen.begin(), chosen.end(), name), chosen.end()) << name;
}

TEST_F(LightManagerTest, StaticLightsAreOccludedByWhatLiesBetween)
{
   std::vector<NamedLight> lights{ point("lamp", Point3F(10, 0, 0)) };
   lights[0].light.type = LightInfo::StaticPoint;
   lights[0].light.radius = 20.0f;
   RayBlocker* wall = ClientTestBox::make<RayBlocker>(Box3F(4, -10, -10, 5, 10, 10));
   ASSERT_NE(wall, nullptr);

   // The default quality casts no rays: the wall does not count.
   EXPECT_EQ(select(lights, 10), std::vector<std::string>{ "lamp" });
   EXPECT_EQ(lights[0].light.occlusion, 1.0f);

   struct Case
   {
      S32 quality;
      F32 occlusion;
   };
   // 7 rays (all blocked), 7 toward the lit faces, 1 ray.
   for (const Case& c : { Case{ 0, 0.0f }, Case{ 1, 0.0f }, Case{ 2, 0.0f } })
   {
      SCOPED_TRACE(c.quality);
      LightManager::smDynamicLightingOcclusionQuality = c.quality;
      lights[0].light.changeCount++; // a fresh measurement
      EXPECT_TRUE(select(lights, 10).empty());
      EXPECT_EQ(lights[0].light.occlusion, c.occlusion);
   }

   // The result is kept while neither moves: taking the wall away changes nothing...
   wall->removeFromScene();
   EXPECT_TRUE(select(lights, 10).empty());
   // ...until the light says it changed.
   lights[0].light.changeCount++;
   EXPECT_EQ(select(lights, 10), std::vector<std::string>{ "lamp" });
   EXPECT_EQ(lights[0].light.occlusion, 1.0f);
}

TEST_F(LightManagerTest, HalfBlockedLightIsDimmed)
{
   std::vector<NamedLight> lights{ point("lamp", Point3F(10, 0, 0)) };
   lights[0].light.type = LightInfo::StaticPoint;
   lights[0].light.radius = 20.0f;
   // Blocks the rays to the centre and the y and z faces' centres, not those to the x faces.
   RayBlocker* post = ClientTestBox::make<RayBlocker>(Box3F(4, -0.3f, -0.3f, 5, 0.3f, 0.3f));
   ASSERT_NE(post, nullptr);
   LightManager::smDynamicLightingOcclusionQuality = 0;
   select(lights, 10);
   // Seven samples: centre blocked, +x and -x blocked (on the axis), the four others pass.
   EXPECT_NEAR(lights[0].light.occlusion, 4.0f / 7.0f, 1e-6f);
   // Facing only: -x lies on the far side and is skipped, so 4 of 6 pass.
   LightManager::smDynamicLightingOcclusionQuality = 1;
   lights[0].light.changeCount++;
   select(lights, 10);
   EXPECT_NEAR(lights[0].light.occlusion, 4.0f / 6.0f, 1e-6f);
   // Any quality other than 0 and 1 casts the centre's ray alone, which the post blocks.
   LightManager::smDynamicLightingOcclusionQuality = -1;
   lights[0].light.changeCount++;
   EXPECT_TRUE(select(lights, 10).empty());
   EXPECT_EQ(lights[0].light.occlusion, 0.0f);
}

TEST_F(LightManagerTest, RemovingByKindMovesTheLastIntoEachGap)
{
   std::vector<NamedLight> lights{ point("A", Point3F(2, 0, 0)), point("B", Point3F(3, 0, 0)),
                                   point("C", Point3F(4, 0, 0)), point("D", Point3F(5, 0, 0)) };
   lights[0].light.type = LightInfo::StaticPoint;
   lights[0].light.pos.set(0.5f, 0, 0); // brightest despite its lower priority
   struct Case
   {
      bool keepStatic, keepDynamic;
      std::vector<std::string> expected;
   };
   for (const Case& c : { Case{ false, true, { "D", "B", "C" } }, Case{ true, true, { "A", "B", "C", "D" } },
                          Case{ false, false, {} }, Case{ true, false, { "A" } } })
   {
      ASSERT_EQ(select(lights, 10), (std::vector<std::string>{ "A", "B", "C", "D" }));
      manager->vgRemoveLightsByKind(c.keepStatic, c.keepDynamic);
      EXPECT_EQ(names(lights), c.expected);
   }
}

TEST_F(LightManagerTest, LightSetMembersRegisterEachFrame)
{
   TestLightOwner* sun = new TestLightOwner;
   sun->asSun = true;
   sun->light.color = ColorF(0.5f, 0.5f, 0.5f);
   TestLightOwner* lamp = new TestLightOwner;
   lamp->light.type = LightInfo::Point;
   ASSERT_TRUE(sun->registerObject());
   ASSERT_TRUE(lamp->registerObject());
   Sim::getLightSet()->addObject(sun);
   Sim::getLightSet()->addObject(lamp);

   manager->registerLights(false);
   EXPECT_EQ(manager->getSpecialLight(0), &sun->light);
   ASSERT_EQ(manager->getRegisteredLights().size(), 1u);
   EXPECT_EQ(manager->getRegisteredLights()[0], &lamp->light);

   // Scene lighting takes the sun as an ordinary light; the empty slot answers with a black
   // vector light.
   manager->registerLights(true);
   EXPECT_EQ(manager->getRegisteredLights().size(), 2u);
   EXPECT_EQ(manager->getRegisteredSpecialLight(0), nullptr);
   const LightInfo* fallback = manager->getSpecialLight(0);
   EXPECT_EQ(fallback->type, LightInfo::Vector);
   EXPECT_EQ(fallback->color.red, 0.0f);

   sun->deleteObject();
   lamp->deleteObject();
   manager->registerLights(false);
   EXPECT_TRUE(manager->getRegisteredLights().empty());
}

TEST_F(LightManagerTest, RelightFilterTakesTheCubeAroundTheEditorCamera)
{
   LightManagerObjectHooks hooks;
   hooks.getEditorCameraPosition = [](Point3F* position)
   {
      position->set(100, 0, 0);
      return true;
   };
   LightManager::setObjectHooks(&hooks);
   const Box3F near(90, -1, -1, 95, 1, 1), far(10, -1, -1, 20, 1, 1);
   struct Case
   {
      bool filter, visible;
      F32 radius;
      bool force;
      bool nearIn, farIn;
   };
   const Case cases[] = {
      { false, true, 60.0f, false, true, true },  // the filter off lets everything in
      { false, true, 60.0f, true, true, false },  // unless forced
      { true, true, 60.0f, false, true, false },  // the cube's half size
      { true, true, -60.0f, false, true, false }, // a negative radius works as its size
      { true, true, 5.0f, false, true, false },    { true, true, 4.0f, false, false, false },
      { true, false, 60.0f, false, false, false }, // not visible: nothing
   };
   const Point3F ignored = LightManager::smFilterRelightByDistancePosition;
   LightManager::smFilterRelightByDistancePosition.set(15, 0, 0); // has no effect
   for (const Case& c : cases)
   {
      LightManager::smFilterRelight = c.filter;
      LightManager::smFilterRelightVisible = c.visible;
      LightManager::smFilterRelightByDistanceRadius = c.radius;
      EXPECT_EQ(LightManager::objectInRelightFilter(near, c.force), c.nearIn);
      EXPECT_EQ(LightManager::objectInRelightFilter(far, c.force), c.farIn);
   }
   LightManager::smFilterRelight = false;
   LightManager::smFilterRelightVisible = true;
   LightManager::smFilterRelightByDistanceRadius = 60.0f;
   LightManager::smFilterRelightByDistancePosition = ignored;
   LightManager::setObjectHooks(nullptr);
}

TEST_F(LightManagerTest, StatisticsPrintTheirCountersAndAverages)
{
   LightingStatistics::reset();
   LightingStatistics::current.interiorLexelIlluminationCount = 4;
   LightingStatistics::current.interiorLexelIlluminationTime = 10;
   LightingStatistics::current.terrainLexelTime = 7; // no lexels: divided by 1
   CapturedOutput output;
   LightingStatistics::print();
   ASSERT_EQ(output.lines().size(), 25u);
   EXPECT_EQ(output.lines()[1].text, "  Rivudide Vodi lighting system stats:");
   EXPECT_EQ(output.lines()[4].text, "    Interior Lexel Illumination Time (ms):       2.500000");
   EXPECT_EQ(output.lines()[23].text, "    Terrain Lexel Time (ms):                     7.000000");
   LightingStatistics::reset();
   EXPECT_EQ(LightingStatistics::current.terrainLexelTime, 0u);
}

namespace lightManagerTest
{
   /// The light-group ghosts: index 3 resolves to a lamp, every other index to nothing.
   TestLightOwner* gGroupLamp = nullptr;
   SimObject* resolveGroupGhost(S32 index)
   {
      return index == 3 ? gGroupLamp : nullptr;
   }
   LightInfo* groupLight(SimObject* ghost)
   {
      TestLightOwner* owner = dynamic_cast<TestLightOwner*>(ghost);
      return owner ? &owner->light : nullptr;
   }
}

TEST_F(LightManagerTest, LightGroupStaticsJoinTheObjectsLights)
{
   gGroupLamp = new TestLightOwner;
   ASSERT_TRUE(gGroupLamp->registerObject());
   Sim::getRootGroup()->addObject(gGroupLamp);
   gGroupLamp->light.type = LightInfo::StaticPoint;
   gGroupLamp->light.pos.set(6, 0, 0);
   gGroupLamp->light.radius = 10.0f;
   gGroupLamp->light.color = ColorF(1, 1, 1);
   std::vector<NamedLight> lights{ point("near", Point3F(3, 0, 0)) };
   manager->registerLights(false);
   manager->addLight(&lights[0].light);

   LightManagerObjectHooks hooks;
   hooks.resolveServerGhost = resolveGroupGhost;
   hooks.getLightGroupLight = groupLight;
   LightManager::setObjectHooks(&hooks);
   object->setLightGroup({ 9, 3 });
   manager->chooseLights(object);
   LightManager::setObjectHooks(nullptr);

   // The lamp was never registered: it comes from the object's group, ahead of the nearer light.
   ASSERT_EQ(manager->bestLights.size(), 3u);
   EXPECT_EQ(manager->bestLights[0], &gGroupLamp->light);
   EXPECT_TRUE(gGroupLamp->light.inLightGroup);
   EXPECT_EQ(manager->bestLights[1], &lights[0].light);
   gGroupLamp = nullptr;
}
