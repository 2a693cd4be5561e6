// The container's polygon queries and sweeps through the collision library's hooks, here stood in
// for by a recording list: query boxes, spheres, the zero-length sweep and the answer; an object
// scaled without end, found by its held world box and asked for no polygons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/objects/simSet.h"
#include "console/script/codeBlock.h"
#include "support/capturedOutput.h"
#include "sim/sceneTestSupport.h"

namespace
{
   /// What the sweep hooks were handed.
   struct SweepRecord
   {
      bool began = false, ended = false;
      const Polyhedron* polyhedron = nullptr;
      Box3F box;
      Point3F start, delta, velocity;
   };
   SweepRecord gSweep;
   FakePolyList gSweepList;
   FakePolyList gBoxEmptyList;
   Box3F gBoxEmptyBox;

   /// A polyhedron's points, standing in for the collision library's.
   struct FakePolyhedron
   {
      std::vector<Point3F> points;
   };

   bool fakeIsEmpty(AbstractPolyList* list)
   {
      return reinterpret_cast<FakePolyList*>(list)->filled.empty();
   }

   Box3F fakeBounds(const Polyhedron& polyhedron, F32 start)
   {
      Box3F box(start, start, start, -start, -start, -start);
      for (const Point3F& p : reinterpret_cast<const FakePolyhedron&>(polyhedron).points)
         box.extend(p);
      return box;
   }

   AbstractPolyList* fakeBeginSweep(const Polyhedron* polyhedron, const Box3F& box, const Point3F& start,
                                    const Point3F& delta, const Point3F& velocity, CollisionList* list)
   {
      gSweep = { true, false, polyhedron, box, start, delta, velocity };
      list->count = 0;
      list->t = 2.0f;
      gSweepList = FakePolyList();
      gSweepList.contacts = list;
      return reinterpret_cast<AbstractPolyList*>(&gSweepList);
   }

   void fakeEndSweep(CollisionList*)
   {
      gSweep.ended = true;
   }

   AbstractPolyList* fakeBeginBoxEmpty(const Box3F& box)
   {
      gBoxEmptyBox = box;
      gBoxEmptyList = FakePolyList();
      return reinterpret_cast<AbstractPolyList*>(&gBoxEmptyList);
   }

   void fakeEndBoxEmpty(AbstractPolyList*)
   {
   }

   class ContainerPolyListTest : public ::testing::Test
   {
   protected:
      TestSceneBox* low = nullptr;
      TestSceneBox* high = nullptr;

      void SetUp() override
      {
         Sim::init();
         low = makeSceneBox(Box3F(0, 0, 0, 10, 10, 1), StaticObjectType);
         high = makeSceneBox(Box3F(0, 0, 20, 10, 10, 21), ItemObjectType);
      }
      void TearDown() override
      {
         Container::setCollisionHooks(nullptr);
         Sim::shutdown();
      }

      static void installHooks()
      {
         ContainerCollisionHooks hooks;
         hooks.isPolyListEmpty = fakeIsEmpty;
         hooks.polyhedronBounds = fakeBounds;
         hooks.beginSweep = fakeBeginSweep;
         hooks.endSweep = fakeEndSweep;
         hooks.beginBoxEmptyList = fakeBeginBoxEmpty;
         hooks.endBoxEmptyList = fakeEndBoxEmpty;
         Container::setCollisionHooks(&hooks);
      }
   };
}

TEST_F(ContainerPolyListTest, FillingAsksTheObjectsInTheBoxWithItsSphere)
{
   FakePolyList list;
   AbstractPolyList* abstract = reinterpret_cast<AbstractPolyList*>(&list);
   const Box3F box(1, 1, 0, 3, 5, 2);

   // Without the collision library the objects are still asked, but no list can be judged full.
   EXPECT_FALSE(gServerContainer.fillPolyList(box, ~0u, abstract));
   EXPECT_EQ(list.filled, std::vector<SceneObject*>{ low });

   installHooks();
   list = FakePolyList();
   EXPECT_TRUE(gServerContainer.fillPolyList(box, StaticObjectType, abstract));
   ASSERT_EQ(list.filled.size(), 1u);
   EXPECT_EQ(list.boxes[0], box);
   EXPECT_EQ(list.spheres[0].center, Point3F(2, 3, 1));
   EXPECT_FLOAT_EQ(list.spheres[0].radius, Point3F(1, 2, 1).len());
   list = FakePolyList();
   EXPECT_FALSE(gServerContainer.fillPolyList(box, ItemObjectType, abstract));
   EXPECT_TRUE(list.filled.empty());
}

TEST_F(ContainerPolyListTest, BoxSweepsQueryTheSweptBoxGrownByTheExtra)
{
   CollisionList contacts;
   // Not moving is no sweep.
   EXPECT_FALSE(gServerContainer.collideBox(Box3F(-1, -1, 0, 1, 1, 2), Point3F(5, 5, 3), Point3F(5, 5, 3),
                                            Point3F(0, 0, 0), ~0u, &contacts));
   // Without the collision library nothing is hit.
   EXPECT_FALSE(gServerContainer.collideBox(Box3F(-1, -1, 0, 1, 1, 2), Point3F(5, 5, 3), Point3F(5, 5, 0),
                                            Point3F(0, 0, -1), ~0u, &contacts));
   installHooks();
   gSweep = SweepRecord();
   EXPECT_FALSE(gServerContainer.collideBox(Box3F(-1, -1, 0, 1, 1, 2), Point3F(5, 5, 3), Point3F(5, 5, 3),
                                            Point3F(0, 0, 0), ~0u, &contacts));
   EXPECT_FALSE(gSweep.began);

   // Falling from 3 to 1.5 (feet), the swept box is z 1.5..5: it reaches the low box's top at 1.
   // It does not; grown by 0.5 below, it does.
   EXPECT_FALSE(gServerContainer.collideBox(Box3F(-1, -1, 0, 1, 1, 2), Point3F(5, 5, 3), Point3F(5, 5, 1.5f),
                                            Point3F(0, 0, -1), ~0u, &contacts));
   EXPECT_TRUE(gSweep.began && gSweep.ended);
   EXPECT_EQ(gSweep.polyhedron, nullptr);
   EXPECT_EQ(gSweep.box, Box3F(-1, -1, 0, 1, 1, 2));
   EXPECT_EQ(gSweep.start, Point3F(5, 5, 3));
   EXPECT_EQ(gSweep.delta, Point3F(0, 0, -1.5f));
   EXPECT_EQ(gSweep.velocity, Point3F(0, 0, -1));
   EXPECT_EQ(contacts.count, 0u);

   const Box3F extra(0, 0, -0.5f, 0, 0, 0);
   EXPECT_TRUE(gServerContainer.collideBox(Box3F(-1, -1, 0, 1, 1, 2), Point3F(5, 5, 3), Point3F(5, 5, 1.5f),
                                           Point3F(0, 0, -1), ~0u, &contacts, nullptr, nullptr, &extra));
   ASSERT_EQ(contacts.count, 1u);
   EXPECT_EQ(contacts.collision[0].object, low);
   // Objects fill with the swept box, not the grown one.
   EXPECT_EQ(gSweepList.boxes[0], Box3F(4, 4, 1.5f, 6, 6, 5));
}

TEST_F(ContainerPolyListTest, PolyhedronSweepsQueryItsBoundsGrownAlongTheMove)
{
   installHooks();
   FakePolyhedron shape{ { Point3F(1, 1, 5), Point3F(2, 2, 6), Point3F(1, 2, 5.5f) } };
   const Polyhedron& polyhedron = reinterpret_cast<const Polyhedron&>(shape);
   CollisionList contacts;
   // Moving down by 4.5 reaches z 0.5, inside the low box.
   EXPECT_TRUE(gServerContainer.collidePolyhedron(polyhedron, Point3F(0, 0, 0), Point3F(0, 0, -4.5f), Point3F(0, 0, 0),
                                                  ~0u, &contacts));
   EXPECT_EQ(gSweep.polyhedron, &polyhedron);
   EXPECT_EQ(gSweepList.boxes[0], Box3F(1, 1, 0.5f, 2, 2, 6));
   EXPECT_EQ(contacts.collision[0].object, low);
   // Moving up by 14 reaches the high box.
   EXPECT_TRUE(gServerContainer.collidePolyhedron(polyhedron, Point3F(0, 0, 0), Point3F(0, 0, 14), Point3F(0, 0, 1),
                                                  ~0u, &contacts));
   EXPECT_EQ(contacts.collision[0].object, high);

   // A polyhedron's box query.
   std::vector<SceneObject*> found;
   gServerContainer.findObjects(
      polyhedron, ~0u,
      [](SceneObject* object, void* key) { static_cast<std::vector<SceneObject*>*>(key)->push_back(object); }, &found);
   EXPECT_TRUE(found.empty());
}

TEST_F(ContainerPolyListTest, BoxEmptinessAsksTheEarlyOutList)
{
   // Without the collision library no object can reach into a box.
   EXPECT_TRUE(gServerContainer.isBoxEmpty(Box3F(0, 0, 0, 1, 1, 1), ~0u));
   installHooks();
   EXPECT_FALSE(gServerContainer.isBoxEmpty(Box3F(4, 4, 0.5f, 6, 6, 3), ~0u));
   EXPECT_EQ(gBoxEmptyBox, Box3F(4, 4, 0.5f, 6, 6, 3));
   EXPECT_EQ(gBoxEmptyList.filled, std::vector<SceneObject*>{ low });
   EXPECT_TRUE(gServerContainer.isBoxEmpty(Box3F(4, 4, 0.5f, 6, 6, 3), ItemObjectType));
   EXPECT_TRUE(gServerContainer.isBoxEmpty(Box3F(4, 4, 2, 6, 6, 3), ~0u));

   // The script function: the z radius follows the x radius, not the y one.
   CodeBlock::installScriptEngine();
   EXPECT_STREQ(Con::evaluate("return containerBoxEmpty(-1, \"5 5 21\", 1, 100);"), "0");
   EXPECT_EQ(gBoxEmptyBox, Box3F(4, -95, 20, 6, 105, 22));
   EXPECT_STREQ(Con::evaluate("return containerBoxEmpty(-1, \"5 5 10\", 1, 100);"), "1");
   // Points read as "%g %g %g": a missing z is 0, words after the third are not read; a radius
   // reads as atof does.
   EXPECT_STREQ(Con::evaluate("return containerBoxEmpty(-1, \"5 5\", \"2m\");"), "0");
   EXPECT_EQ(gBoxEmptyBox, Box3F(3, 3, -2, 7, 7, 2));
   EXPECT_STREQ(Con::evaluate("return containerBoxEmpty(-1, \"5 5 10 0 0 1 0\", 1);"), "1");
   EXPECT_EQ(gBoxEmptyBox, Box3F(4, 4, 9, 6, 6, 11));
   CodeBlock::removeScriptEngine();
}

TEST_F(ContainerPolyListTest, ScriptRayAndRadiusSearchReadTheirArgumentsAsSscanfAndAtofDo)
{
   CodeBlock::installScriptEngine();
   CapturedOutput output;
   // A transform as the start casts from its position; an end without z ends at z 0.
   EXPECT_EQ(std::string(Con::evaluate("return containerRayCast(\"5 5 10 0 0 1 0\", \"5 5 -10\", -1);")),
             std::to_string(low->getId()) + " 5 5 1 0 0 1");
   EXPECT_EQ(std::string(Con::evaluate("return containerRayCast(\"5 5 30\", \"5 5\", -1);")),
             std::to_string(high->getId()) + " 5 5 21 0 0 1");
   // The mask reads as atoi does: no hex, no octal. "0x8000" is 0 and meets nothing; "032768" is
   // the item bit (as octal it would be 0327 and take the low box).
   const struct
   {
      const char* mask;
      S32 hit; // 0 nothing, 1 the low box, 2 the high one
   } masks[] = { { "0x8000", 0 }, { "032768", 2 }, { "1", 1 }, { "-1", 2 } };
   for (const auto& c : masks)
   {
      const std::string cast = std::string("return containerRayCast(\"5 5 30\", \"5 5 -10\", \"") + c.mask + "\");";
      const S32 hitId = std::atoi(Con::evaluate(cast.c_str()));
      EXPECT_EQ(hitId, c.hit == 0 ? 0 : S32(c.hit == 1 ? low->getId() : high->getId())) << c.mask;
   }
   // The exempt id reads as atoi does: text after the number is not read.
   for (const std::string& suffix : { "", "abc", ".0", " " })
   {
      const std::string cast = "return containerRayCast(\"5 5 30\", \"5 5 -10\", -1, \"" +
                               std::to_string(high->getId()) + suffix + "\");";
      EXPECT_EQ(std::atoi(Con::evaluate(cast.c_str())), S32(low->getId())) << "'" << suffix << "'";
   }
   // A radius of "5m" is 5: only the high box lies within it.
   Con::evaluate("initContainerRadiusSearch(\"5 5 25\", \"5m\", -1);");
   EXPECT_EQ(std::string(Con::evaluate("return containerSearchNext();")), std::to_string(high->getId()));
   EXPECT_STREQ(Con::evaluate("return containerSearchNext();"), "0");
   // Queries never fail: nothing is printed.
   EXPECT_FALSE(output.contains("must be"));
   CodeBlock::removeScriptEngine();
}

TEST_F(ContainerPolyListTest, AnEndlessScaleIsKeptAndItsWorldBoxHeldAtTheWorldsEdge)
{
   // An infinite side times the box's 0 would give NaN, and so would the matrix's 0s times an
   // infinite side: the flat side stays 0, an infinite product is held at the world's edge.
   const F32 edge = SceneObject::MaxWorldCoordinate;
   struct Case
   {
      const char* set;
      const char* readBack;
      Box3F worldBox;
   };
   // The object box runs x 0..2, y and z -1..1, placed at (100, 200, 0); 1e39 is infinite as a float.
   const Case cases[] = {
      { "inf inf inf", "inf inf inf", Box3F(100, -edge, -edge, edge, edge, edge) },
      { "-inf 1 1", "-inf 1 1", Box3F(-edge, 199, -1, 100, 201, 1) },
      { "1e39 1 1", "inf 1 1", Box3F(100, 199, -1, edge, 201, 1) },
   };
   installHooks();
   CodeBlock::installScriptEngine();
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.set);
      MatrixF at(true);
      at.setPosition(Point3F(100, 200, 0));
      TestSceneBox* endless = makeSceneBox(Box3F(0, -1, -1, 2, 1, 1), StaticObjectType, false, false, at);
      const std::string id = std::to_string(endless->getId());
      Con::evaluate((id + ".setScale(\"" + c.set + "\");").c_str());
      EXPECT_STREQ(Con::evaluate(("return " + id + ".getScale();").c_str()), c.readBack);
      EXPECT_STREQ(Con::evaluate(("return " + id + ".scale;").c_str()), c.readBack);

      for (const Box3F& box : { endless->getWorldBox(), endless->getRenderWorldBox() })
      {
         EXPECT_EQ(box.min, c.worldBox.min);
         EXPECT_EQ(box.max, c.worldBox.max);
      }
      const SphereF& sphere = endless->getWorldSphere();
      EXPECT_EQ(sphere.center, c.worldBox.getCenter());
      EXPECT_TRUE(std::isfinite(sphere.radius) && sphere.radius > 0.0f) << sphere.radius;

      // Box queries find it; its polygons would be no numbers, so none are asked of it.
      std::vector<SceneObject*> found;
      gServerContainer.findObjects(
         Box3F(5, 5, 0, 150, 250, 0.5f), ~0u,
         [](SceneObject* object, void* key) { static_cast<std::vector<SceneObject*>*>(key)->push_back(object); },
         &found);
      EXPECT_EQ(found.size(), 2u);
      FakePolyList list;
      EXPECT_TRUE(gServerContainer.fillPolyList(Box3F(5, 5, 0, 150, 250, 0.5f), ~0u,
                                                reinterpret_cast<AbstractPolyList*>(&list)));
      EXPECT_EQ(list.filled, std::vector<SceneObject*>{ low });

      // A ray through it ends with numbers.
      RayInfo info;
      if (gServerContainer.castRay(Point3F(120, 200, 50), Point3F(120, 200, -50), ~0u, &info))
         EXPECT_TRUE(std::isfinite(info.t) && std::isfinite(info.point.z) && std::isfinite(info.normal.z));
      endless->deleteObject();
   }
   CodeBlock::removeScriptEngine();
}
