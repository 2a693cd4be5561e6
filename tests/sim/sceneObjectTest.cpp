// Scene objects: defaults, world and render boxes, the base ray test, the misuse of zone-manager
// operations, and the ambient colour sampled from fake terrain and interiors and faded over time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "console/objects/scriptObject.h"
#include "console/objects/simSet.h"
#include "core/stringTable.h"
#include "math/rect.h"
#include "platform/conOutput.h"
#include "platform/platformAssert.h"
#include "platform/platformTimer.h"
#include "sim/netTestSupport.h"
#include "sim/sceneTestSupport.h"
#include "support/capturedOutput.h"

namespace
{
   void expectPoint(const Point3F& p, F32 x, F32 y, F32 z, F32 tolerance = 1e-5f)
   {
      // The tolerance is absolute, so callers with large coordinates have to allow for the coarser
      // steps of an F32 there.
      EXPECT_NEAR(p.x, x, tolerance);
      EXPECT_NEAR(p.y, y, tolerance);
      EXPECT_NEAR(p.z, z, tolerance);
   }

   MatrixF turnedAbout(F32 zAngle, const Point3F& position)
   {
      MatrixF mat(Euler3F(0.0f, 0.0f, zAngle));
      // The place is written in after the turn, so it is not turned itself: position is where the
      // object's origin ends up in the world.
      mat.setPosition(position);
      return mat;
   }
}

TEST(SceneObject, StartsEmptyAtTheOriginWithUnitScale)
{
   SceneObject object;
   EXPECT_EQ(object.getTypeMask(), 0u);
   EXPECT_EQ(object.getObjBox(), Box3F(0, 0, 0, 0, 0, 0));
   EXPECT_EQ(object.getWorldBox(), Box3F(0, 0, 0, 0, 0, 0));
   EXPECT_EQ(object.getScale(), Point3F(1, 1, 1));
   EXPECT_EQ(object.getTransform(), MatrixF(true));
   EXPECT_EQ(object.getRenderTransform(), MatrixF(true));
   EXPECT_EQ(object.getCollisionCount(), 0u);
   EXPECT_EQ(object.getContainer(), nullptr);
   EXPECT_EQ(object.getSceneManager(), nullptr);
   EXPECT_FALSE(object.isGlobalBounds());
   EXPECT_EQ(object.mZoneRangeStart, 0xFFFFFFFFu);
   // A lone link points at itself.
   EXPECT_EQ(object.Container::Link::next, static_cast<Container::Link*>(&object));
   const AmbientLightingInfo& ambient = object.getAmbientLighting();
   EXPECT_FALSE(ambient.valid || ambient.dirty || ambient.hasLast);
   // This grey is also what a ghost answers before it has been sampled;
   // AGhostThatNeverMovedAnswersGrey relies on the same value.
   EXPECT_EQ(ambient.last, ColorF(0.5f, 0.5f, 0.5f, 1.0f));
}

TEST(SceneObject, WorldBoxesFollowScaleTurnAndPlace)
{
   TestSceneBox object;
   object.setBox(Box3F(0, 0, 0, 1, 2, 3));
   object.setScale(Point3F(3, 1, 1)); // x 0..3, y 0..2, z 0..3 before the turn
   object.setTransform(turnedAbout(M_HALFPI_F, Point3F(10, 20, 30)));
   const Box3F& box = object.getWorldBox();
   // A quarter turn about z swaps the two flat extents: the scaled x length of 3 lies along world
   // y, and the y length of 2 along world x.
   EXPECT_NEAR(box.len_x(), 2.0f, 1e-5f);
   EXPECT_NEAR(box.len_y(), 3.0f, 1e-5f);
   EXPECT_NEAR(box.len_z(), 3.0f, 1e-5f);
   EXPECT_NEAR(box.min.z, 30.0f, 1e-5f);
   // The turn leaves z alone, so the box runs from 30 to 33 and its centre is at 31.5.
   expectPoint(object.getWorldSphere().center, box.getCenter().x, box.getCenter().y, 31.5f);
   // The radius is half the diagonal of the world box. The half lengths are 1, 1.5 and 1.5, which
   // gives about 2.345.
   EXPECT_NEAR(object.getWorldSphere().radius, std::sqrt(1.0f + 2.25f + 2.25f), 1e-5f);
   // The inverse is kept in step.
   Point3F back;
   object.getWorldToObj().mulP(Point3F(10, 20, 30), &back);
   expectPoint(back, 0, 0, 0);
   // setTransform moves the drawn form with it; a render transform alone moves only that.
   EXPECT_EQ(object.getRenderWorldBox(), box);
   object.setRenderTransform(turnedAbout(0.0f, Point3F(-5, 0, 0)));
   EXPECT_EQ(object.getWorldBox(), box);
   // This render transform has no turn, so the scaled box of 3 by 2 by 3 is simply shifted by -5
   // along x.
   expectPoint(object.getRenderWorldBox().min, -5, 0, 0);
   expectPoint(object.getRenderWorldBox().max, -2, 2, 3);
   expectPoint(object.getRenderPosition(), -5, 0, 0);
   // setPosition keeps the turn.
   object.setPosition(Point3F(1, 2, 3));
   expectPoint(object.getPosition(), 1, 2, 3);
   // Still 3 along y; without the quarter turn it would be 2.
   EXPECT_NEAR(object.getWorldBox().len_y(), 3.0f, 1e-5f);
}

TEST(SceneObject, KeptInversesAndBoxesMatchTheirFullWorkOverRepeatedBits)
{
   // A few matrices, scales and boxes, picked again and again in random turns (the same bits set
   // twice in a row, a box or scale changed under an unchanged matrix, a singular matrix, -0):
   // after every step the inverses and boxes are bit for bit those worked out from scratch.
   std::mt19937 random(20261217);
   // The seed is fixed, so a failing step number can be reached again with the same library. The
   // standard fixes the numbers of mt19937 but not how the distributions use them, so another
   // library may give other matrices.
   std::uniform_real_distribution<F32> angle(-3.2f, 3.2f), coordinate(-500.0f, 500.0f);
   std::vector<MatrixF> matrices;
   for (U32 i = 0; i < 6; i++)
   {
      MatrixF mat(Euler3F(angle(random), angle(random), angle(random)));
      mat.setPosition(Point3F(coordinate(random), coordinate(random), coordinate(random)));
      matrices.push_back(mat);
   }
   MatrixF singular(true);
   // With this entry at 0 the matrix has no inverse. The test asks only that the object keeps the
   // same bits that fullInverse leaves in a copy.
   singular(0, 0) = 0.0f;
   matrices.push_back(singular);
   MatrixF negativeZero(true);
   // Compared by value this matrix equals the identity added below, but its bits differ. Both are
   // in the list so that a switch from one to the other counts as a change.
   negativeZero(0, 1) = -0.0f;
   matrices.push_back(negativeZero);
   matrices.push_back(MatrixF(true));
   // The scale of -1 swaps the corners along x: a box from -1 to 1 has its min at 1 and its max at
   // -1 before the matrix is applied.
   const Point3F scales[] = {Point3F(1, 1, 1), Point3F(2, 0.5f, 3), Point3F(-1, 1, 1)};
   const Box3F boxes[] = {Box3F(-1, -1, 0, 1, 1, 2), Box3F(0, 0, 0, 1, 2, 3), Box3F(-0.5f, -4, -2, 7, 0.25f, 1)};

   // The reference result, worked out in full each time: scale the corners, carry the box through
   // the matrix, then take the sphere from the finished box. The steps follow the object's own
   // arithmetic, since a different order of operations could round differently and fail the bit
   // comparison.
   auto fullBox = [](const Box3F& objBox, const Point3F& scale, const MatrixF& mat, Box3F& box, SphereF& sphere) {
      box.min.set(objBox.min.x * scale.x, objBox.min.y * scale.y, objBox.min.z * scale.z);
      box.max.set(objBox.max.x * scale.x, objBox.max.y * scale.y, objBox.max.z * scale.z);
      mat.mul(box);
      sphere.center = box.getCenter();
      sphere.radius = (box.max - sphere.center).len();
   };
   // Unlike ==, memcmp tells -0 from 0 and accepts a NaN that has the same bits on both sides.
   auto sameBits = [](const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; };

   TestSceneBox object;
   // These locals mirror the object's state from step to step. A branch updates only what its call
   // should change, so the rest must still match the values of earlier steps.
   Box3F objBox = object.getObjBox(), worldBox, renderBox;
   Point3F scale = object.getScale();
   SphereF worldSphere, renderSphere;
   fullBox(objBox, scale, object.getTransform(), worldBox, worldSphere);
   fullBox(objBox, scale, object.getRenderTransform(), renderBox, renderSphere);
   std::uniform_int_distribution<U32> step(0, 9);
   for (U32 i = 0; i < 4000; i++)
   {
      // Of the ten values, 0 to 4 set the transform, 5 to 7 the render transform, 8 the scale and
      // 9 the box.
      const U32 what = step(random);
      const MatrixF& mat = matrices[random() % matrices.size()];
      if (what < 5)
      {
         object.setTransform(mat);
         fullBox(objBox, scale, mat, worldBox, worldSphere);
         // setTransform takes the render form along, even where an earlier step had given it a
         // matrix of its own.
         fullBox(objBox, scale, mat, renderBox, renderSphere);
      }
      else if (what < 8)
      {
         object.setRenderTransform(mat);
         // Only the render box is expected to change; worldBox keeps what it had.
         fullBox(objBox, scale, mat, renderBox, renderSphere);
      }
      else if (what < 9)
      {
         scale = scales[random() % 3];
         object.setScale(scale);
         fullBox(objBox, scale, object.getTransform(), worldBox, worldSphere);
         // The render box is worked out from getTransform and not from getRenderTransform: setting
         // the scale puts the drawn form back on the object's own transform.
         fullBox(objBox, scale, object.getTransform(), renderBox, renderSphere);
      }
      else
      {
         objBox = boxes[random() % 3];
         object.setBox(objBox);
         // setBox alone leaves both world boxes as they were. One of them is then brought up to
         // date and the other stays stale, until a later step has to notice the new box even if
         // its matrix has not changed.
         if (random() % 2)
         {
            object.updateWorldBox();
            fullBox(objBox, scale, object.getTransform(), worldBox, worldSphere);
         }
         else
         {
            object.updateRenderWorldBox();
            fullBox(objBox, scale, object.getRenderTransform(), renderBox, renderSphere);
         }
      }
      MatrixF inverse = object.getTransform();
      inverse.fullInverse();
      MatrixF renderInverse = object.getRenderTransform();
      renderInverse.fullInverse();
      // Asserted, so that the run stops at the first step that differs; later steps would only
      // carry the same difference on.
      ASSERT_TRUE(sameBits(&object.getWorldToObj(), &inverse, sizeof(MatrixF))) << "step " << i;
      ASSERT_TRUE(sameBits(&object.getRenderWorldToObj(), &renderInverse, sizeof(MatrixF))) << "step " << i;
      ASSERT_TRUE(sameBits(&object.getWorldBox(), &worldBox, sizeof(Box3F))) << "step " << i;
      ASSERT_TRUE(sameBits(&object.getWorldSphere(), &worldSphere, sizeof(SphereF))) << "step " << i;
      ASSERT_TRUE(sameBits(&object.getRenderWorldBox(), &renderBox, sizeof(Box3F))) << "step " << i;
      ASSERT_TRUE(sameBits(&object.getRenderWorldSphere(), &renderSphere, sizeof(SphereF))) << "step " << i;
   }
}

TEST(SceneObject, TheBaseRayTestMeetsTheObjectBoxFromOutside)
{
   TestSceneBox object;
   object.setBox(Box3F(-1, -2, -3, 1, 2, 3));
   // The ray is given in object space, so neither the place 100 units away nor the turn affects
   // whether it hits. Only the normal comes back in world space.
   object.setTransform(turnedAbout(M_HALFPI_F, Point3F(100, 0, 0)));
   const Point3F xAxis = object.getTransform().getColumn(0);
   struct Case
   {
      Point3F start, end; // object space
      bool hit;
      // The fraction of the way from start to end. From x -11 to 9 is 20 units and the face at -1
      // is 10 away, so t is 0.5.
      F32 t;
      Point3F normal; // object space, before the turn
   };
   const Case cases[] = {
      { Point3F(-11, 0, 0), Point3F(9, 0, 0), true, 0.5f, Point3F(-1, 0, 0) },
      { Point3F(11, 0, 0), Point3F(-9, 0, 0), true, 0.5f, Point3F(1, 0, 0) },
      { Point3F(0, 0, 13), Point3F(0, 0, -7), true, 0.5f, Point3F(0, 0, 1) },
      { Point3F(0, -12, 0), Point3F(0, 8, 0), true, 0.5f, Point3F(0, -1, 0) },
      { Point3F(0, 0, 0), Point3F(10, 0, 0), false, 0, Point3F() },   // starts inside
      { Point3F(0, 0, 0), Point3F(0, 0, 0), false, 0, Point3F() },    // inside, no length
      { Point3F(-11, 0, 0), Point3F(-2, 0, 0), false, 0, Point3F() }, // ends short
      { Point3F(-11, 5, 0), Point3F(9, 5, 0), false, 0, Point3F() },  // passes beside
      { Point3F(-3, -4, 0), Point3F(3, 4, 0), true, 1.0f / 3.0f, Point3F(-1, 0, 0) },
      { Point3F(-1, 0, 0), Point3F(5, 0, 0), false, 0, Point3F() }, // on the face, entering
   };
   // In the slanting row the ray passes the plane y = -2 at 2/8 and the plane x = -1 at 2/6. It is
   // inside the box only after the later of the two, so t is 1/3 and the normal is that of the x
   // face.
   for (const Case& c : cases)
   {
      RayInfo info;
      const bool hit = object.castRayRendered(c.start, c.end, &info);
      EXPECT_EQ(hit, c.hit) << c.start.x << " " << c.start.y << " " << c.start.z;
      // After a miss the fields of info are not read.
      if (!hit)
         continue;
      EXPECT_EQ(info.object, &object);
      EXPECT_NEAR(info.t, c.t, 1e-5f);
      EXPECT_EQ(info.material, 0u);
      Point3F world;
      // mulV turns the vector without adding the matrix's place, as a direction needs.
      object.getTransform().mulV(c.normal, &world);
      expectPoint(info.normal, world.x, world.y, world.z);
   }
   // The normal is turned but not scaled.
   object.setScale(Point3F(5, 5, 5));
   RayInfo info;
   ASSERT_TRUE(object.castRayRendered(Point3F(-11, 0, 0), Point3F(9, 0, 0), &info));
   // The box face met is the -x one, whose world direction is the turned x axis reversed. With the
   // scale of 5 applied as well, its length would be 5 and not 1.
   expectPoint(info.normal, -xAxis.x, -xAxis.y, -xAxis.z);
}

TEST(SceneObject, CollisionDisablingCounts)
{
   SceneObject object;
   // Enabling an object that is not disabled leaves the count at 0. If it went below, the next
   // disableCollision would not take effect.
   object.enableCollision();
   EXPECT_EQ(object.getCollisionCount(), 0u);
   object.disableCollision();
   object.disableCollision();
   object.enableCollision();
   // Two calls to disable and one to enable leave one: each caller that disables has to enable
   // again before the object collides.
   EXPECT_EQ(object.getCollisionCount(), 1u);
   object.enableCollision();
   object.enableCollision();
   // One of these two calls brings the count to 0, and the one too many does not push it further.
   EXPECT_EQ(object.getCollisionCount(), 0u);
}

TEST(SceneObjectDeathTest, ZoneAndPortalQuestionsToAPlainObjectAreFatal)
{
   const char* const zoneOnly = "Pure virtual (essentially) function called.  Should never execute this";
   const char* const portalOnly = "Error, (essentially) pure virtual function called.  Any object this is called on "
                                  "should override this function";
   using Ask = void (*)(SceneObject&);
   // The lambdas capture nothing, so they convert to plain function pointers and the table can be
   // a constant array.
   const struct
   {
      Ask ask;
      const char* message;
   } cases[] = {
      { [](SceneObject& o)
        {
           U32 zones[4], count;
           o.getOverlappingZones(&o, zones, &count);
        },
        zoneOnly },
      { [](SceneObject& o) { o.getPointZone(Point3F(0, 0, 0)); }, portalOnly },
      { [](SceneObject& o)
        {
           MatrixF out;
           o.transformModelview(0, MatrixF(true), &out);
        },
        portalOnly },
      { [](SceneObject& o)
        {
           Point3F p(0, 0, 0);
           o.transformPosition(0, p);
        },
        portalOnly },
      { [](SceneObject& o)
        {
           // The values only have to be good enough to make the call; it ends the process before a
           // result is used.
           F64 frustum[4] = { -1, 1, -1, 1 }, out[4];
           RectI viewport;
           o.computeNewFrustum(0, frustum, 0.1, 100.0, RectI(0, 0, 64, 64), out, viewport, false);
        },
        portalOnly },
      { [](SceneObject& o) { o.openPortal(0, nullptr, nullptr); }, portalOnly },
      { [](SceneObject& o) { o.closePortal(0, nullptr, nullptr); }, portalOnly },
      { [](SceneObject& o)
        {
           PlaneF plane;
           o.getPortalPlane(0, &plane);
        },
        portalOnly },
   };
   for (const auto& c : cases)
   {
      // The block runs in a child process, so the environment variable, the console hooks and the
      // exit do not touch the other tests. Both texts must be in its error output; the first stops
      // before the line number, so that sceneObject.cpp can change without breaking this test.
      EXPECT_EXIT(
         {
            setenv("CI", "true", 1);
            Platform::setConsoleHooks(Platform::ConsoleHooks());
            PlatformAssert::create();
            SceneObject object;
            c.ask(object);
         },
         ::testing::ExitedWithCode(1),
         ::testing::AllOf(::testing::HasSubstr("Fatal-ISV: (engine/sim/sceneObject.cpp @ "),
                          ::testing::HasSubstr(c.message)))
         << c.message;
   }
}

namespace
{
   // A light map whose texel (x, y) has red x & 31, green y & 31 and blue 31.
   void gradientTexel(const SceneObject*, U32 x, U32 y, U8 rgb[3])
   {
      // The pattern repeats every 32 texels: column 33 gives 1 again. A sample divided by 31 is
      // the expected colour, and blue is 1 wherever it is read.
      rgb[0] = U8(x & 31);
      rgb[1] = U8(y & 31);
      rgb[2] = 31;
   }

   bool fakeTerrain(const SceneObject* terrain, AmbientTerrain& out)
   {
      // A texel covers half a square, so with this size one texel is 4 units wide.
      out.squareSize = 8.0f;
      out.translation = terrain->getPosition();
      out.getTexel = gradientTexel;
      return true;
   }

   // One quad strip of four points on the plane z = 0 with a colour per corner.
   const Point3F kStrip[4] = { Point3F(0, 0, 0), Point3F(0, 10, 0), Point3F(10, 0, 0), Point3F(10, 10, 0) };
   // Red grows along y and green along x, from 0 to 255 over 10 units. At (x, y) the interpolated
   // colour is therefore red y / 10 and green x / 10.
   const ColorI kStripColors[4] = { ColorI(0, 0, 0, 255), ColorI(255, 0, 0, 255), ColorI(0, 255, 0, 255),
                                    ColorI(255, 255, 0, 255) };

   bool fakeInterior(const SceneObject*, U32 face, AmbientSurface& out)
   {
      // The interior has one face, and any other index is answered with false.
      if (face != 0)
         return false;
      out.points = kStrip;
      out.colors = kStripColors;
      out.count = 4;
      // (p - a) x (b - a) . n >= 0 inside for this winding.
      out.normal = Point3F(0, 0, 1);
      return true;
   }

   class AmbientTest : public ::testing::Test
   {
   protected:
      TestSceneBox* ground = nullptr;
      TestSceneBox* object = nullptr;

      void SetUp() override
      {
         Sim::init();
         SceneLightingHooks hooks;
         hooks.getTerrainLightMap = fakeTerrain;
         hooks.getInteriorSurface = fakeInterior;
         SceneObject::setLightingHooks(&hooks);
      }
      void TearDown() override
      {
         // The hooks are static to SceneObject, so they would otherwise stay in force for tests
         // outside this fixture.
         SceneObject::setLightingHooks(nullptr);
         Sim::shutdown();
      }

      static TestSceneBox* makeGhost(const Box3F& box, U32 mask, const Point3F& at)
      {
         return makeSceneBox(box, mask, true, false, turnedAbout(0.0f, at));
      }

      ColorF ambient()
      {
         // Sampled colours lie between 0 and 1, so a 9 in the answer would mean that it was not
         // written.
         ColorF color(9, 9, 9, 9);
         EXPECT_TRUE(object->getLightingAmbientColor(&color));
         return color;
      }
   };
}

TEST_F(AmbientTest, AGhostThatNeverMovedAnswersGrey)
{
   ground = makeGhost(Box3F(0, 0, -1, 4096, 4096, 0), TerrainObjectType, Point3F(0, 0, 0));
   // Built by hand and not with makeGhost, which places its object by a transform and so counts
   // one move. This one gets a box but no transform.
   object = new TestSceneBox;
   object->setGhost();
   object->setBox(Box3F(-1, -1, 0, 1, 1, 2));
   ASSERT_TRUE(object->registerObject());
   Sim::getRootGroup()->addObject(object);
   EXPECT_EQ(ambient(), ColorF(0.5f, 0.5f, 0.5f, 1.0f));
   EXPECT_EQ(object->getGhostTransformCount(), 0u);
}

TEST_F(AmbientTest, TheTerrainTexelIsPlacedInFloats)
{
   // (x - ox) / h in floats: 4100 - 0.0001 is 4100, so the column is 1025 (texel 1 of the wrapped
   // map) with no fraction, and red is that texel's alone; y 6 lies between rows 1 and 2 at 0.5.
   ground = makeGhost(Box3F(-8192, -8192, -1, 8192, 8192, 0), TerrainObjectType, Point3F(0.0001f, 0, 0));
   object = makeGhost(Box3F(-1, -1, 0, 1, 1, 2), PlayerObjectType, Point3F(4100, 6, 5));
   const ColorF color = ambient();
   // Worked out in doubles the column would be 1024.999975 and red about 0.999975 / 31.
   // EXPECT_FLOAT_EQ allows four units in the last place, which is narrow enough to tell the two
   // apart.
   EXPECT_FLOAT_EQ(color.red, 1.0f / 31.0f);
   EXPECT_FLOAT_EQ(color.green, 1.5f / 31.0f);
}

TEST_F(AmbientTest, TerrainLightMapsAreReadBilinearlyAndFadedIn)
{
   ground = makeGhost(Box3F(-8192, -8192, -1, 8192, 8192, 0), TerrainObjectType, Point3F(0, 0, 0));
   // Half a square is 4 units: x 10 lies between texels 2 and 3 at 0.5, y 6 between 1 and 2 at 0.5.
   object = makeGhost(Box3F(-1, -1, 0, 1, 1, 2), PlayerObjectType, Point3F(10, 6, 5));
   EXPECT_EQ(object->getGhostTransformCount(), 1u);
   // The first sampling has no earlier colour to fade from, so it gives the full value at once.
   const ColorF first = ambient();
   EXPECT_NEAR(first.red, 2.5f / 31.0f, 1e-5f);
   EXPECT_NEAR(first.green, 1.5f / 31.0f, 1e-5f);
   EXPECT_NEAR(first.blue, 1.0f, 1e-5f);
   EXPECT_EQ(first.alpha, 1.0f);

   // Moved to where red is much higher: red rises by at most 0.002 per virtual millisecond.
   object->setTransform(turnedAbout(0.0f, Point3F(4 * 30 + 2, 6, 5))); // texel 30.5
   // Only this virtual clock drives the fade: 10 ms at 0.002 allow a rise of 0.02.
   Platform::advanceTime(10);
   ColorF faded = ambient();
   EXPECT_NEAR(faded.red, first.red + 0.02f, 1e-5f);
   EXPECT_NEAR(faded.green, first.green, 1e-5f);
   // 1000 ms allow a change of 2, more than the whole range of a channel, so red reaches its goal
   // and stops there.
   Platform::advanceTime(1000);
   faded = ambient();
   EXPECT_NEAR(faded.red, 30.5f / 31.0f, 1e-5f);

   // The light map wraps every 512 texels, also below zero.
   object->setTransform(turnedAbout(0.0f, Point3F(-4 * 512 + 10, 6, 5)));
   // x is -2038, which is texel -509.5; adding 512 gives 2.5, the value of the first place. The
   // long wait rules out any rest of the fade.
   Platform::advanceTime(100000);
   EXPECT_NEAR(ambient().red, 2.5f / 31.0f, 1e-5f);

   // Without light-map lighting the object fades to black.
   object->mReceiveLMLighting = false;
   Platform::advanceTime(100000);
   // The three colours go to 0 while alpha stays 1.
   EXPECT_EQ(ambient(), ColorF(0, 0, 0, 1));

   // Nothing below: the last answer stays, and the next sampling starts without a fade.
   object->mReceiveLMLighting = true;
   object->setTransform(turnedAbout(0.0f, Point3F(10, 6, 500)));
   EXPECT_EQ(ambient(), ColorF(0, 0, 0, 1));
   // The old colour is still answered, but it no longer counts as a start for fading.
   EXPECT_FALSE(object->getAmbientLighting().hasLast);
   object->setTransform(turnedAbout(0.0f, Point3F(10, 6, 5)));
   // No time has passed since the black answer, so a fade would still give 0 here. The full value
   // shows that the sampling started afresh.
   EXPECT_NEAR(ambient().red, 2.5f / 31.0f, 1e-5f);
}

TEST_F(AmbientTest, InteriorSurfacesInterpolateTheirCornerColours)
{
   ground = makeGhost(Box3F(0, 0, -1, 10, 10, 0), InteriorObjectType, Point3F(0, 0, 0));
   struct Case
   {
      Point3F at;
      ColorF expected;
   };
   const Case cases[] = {
      { Point3F(2, 2, 5), ColorF(0.2f, 0.2f, 0, 1) }, // first triangle (0, 1, 2)
      { Point3F(8, 9, 5), ColorF(0.9f, 0.8f, 0, 1) }, // second triangle (2, 1, 3)
      { Point3F(5, 5, 5), ColorF(0.5f, 0.5f, 0, 1) }, // on the shared edge
   };
   for (const Case& c : cases)
   {
      // A new object for each row has no earlier colour, so no fade mixes one row into the next.
      object = makeGhost(Box3F(-0.1f, -0.1f, 0, 0.1f, 0.1f, 2), PlayerObjectType, c.at);
      const ColorF color = ambient();
      // At (8, 9) red is 9 / 10 and green 8 / 10. The point (5, 5) lies on the edge that the two
      // triangles share, where both give the same colour.
      EXPECT_NEAR(color.red, c.expected.red, 1e-4f) << c.at.x << " " << c.at.y;
      EXPECT_NEAR(color.green, c.expected.green, 1e-4f) << c.at.x << " " << c.at.y;
      EXPECT_NEAR(color.blue, c.expected.blue, 1e-4f);
      EXPECT_EQ(color.alpha, 1.0f);
      object->deleteObject();
   }
}

namespace
{
   /// A light: ghostable, always in scope, so that a connection gives it a ghost index at once.
   class TestLight : public NetObject
   {
      typedef NetObject Parent;

   public:
      // With false the light keeps flags that give it no ghost, which the Unghosted light below
      // relies on.
      explicit TestLight(bool ghosted = true)
      {
         if (ghosted)
            mNetFlags |= Ghostable | ScopeAlways;
      }
      DECLARE_CONOBJECT(TestLight);
   };

   bool isTestLight(SimObject* object)
   {
      // The cast gives null for another class and for a null pointer, so both are answered with
      // false.
      return dynamic_cast<TestLight*>(object) != nullptr;
   }
}

IMPLEMENT_CO_NETOBJECT_V1(TestLight);

TEST(SceneObjectLights, GroupsAndNamesGiveTheGhostIndicesOfTheirLights)
{
   Sim::init();
   SceneLightingHooks hooks;
   hooks.isLightObject = isTestLight;
   SceneObject::setLightingHooks(&hooks);
   TestConnection* client = nullptr;
   TestConnection* server = nullptr;
   connectLocalPair(client, server);
   ASSERT_NE(server, nullptr);
   // One end must be ready to send ghosts and the other to receive them before activateGhosting
   // starts the exchange below.
   server->enableGhostSending();
   client->enableGhostReceiving();

   auto add = [](SimObject* object, const char* name, SimGroup* group)
   {
      // An object is registered before it joins its group. The same pointer is returned, so the
      // callers' static_cast back to the type they passed in is valid.
      EXPECT_TRUE(name ? object->registerObjectWithName(name) : object->registerObject());
      group->addObject(object);
      return object;
   };
   SimGroup* lamps = static_cast<SimGroup*>(add(new SimGroup, "Lamps", Sim::getRootGroup()));
   NetObject* first = static_cast<NetObject*>(add(new TestLight, nullptr, lamps));
   add(new ScriptObject, nullptr, lamps);         // not a light
   add(new TestLight(false), "Unghosted", lamps); // a light without a ghost
   NetObject* second = static_cast<NetObject*>(add(new TestLight, nullptr, lamps));
   NetObject* single = static_cast<NetObject*>(add(new TestLight, "Single", Sim::getRootGroup()));
   server->activateGhosting();
   // Steps from 0 to 992 make 63 rounds, about one second. Both clocks move together in each
   // round, and both ends may send, so that the ghosting handshake can go back and forth.
   for (U32 t = 0; t < 1000; t += 16)
   {
      Platform::advanceTime(16);
      Sim::advanceTime(16);
      client->checkPacketSend(false);
      server->checkPacketSend(false);
   }
   const S32 firstIndex = server->getGhostIndex(first);
   const S32 secondIndex = server->getGhostIndex(second);
   // Asserted, because a negative index means no ghost and would make the expected lists below
   // meaningless.
   ASSERT_GE(firstIndex, 0);
   ASSERT_GE(secondIndex, 0);

   struct Case
   {
      // Names are split at semicolons. Empty parts, unknown names, objects that are not lights and
      // lights without a ghost add nothing to the result.
      const char* names;
      std::vector<S32> expected;
   };
   const Case cases[] = {
      { "Lamps;NoSuchThing", { firstIndex, secondIndex } },
      { "NoSuchThing;Single;Unghosted", { server->getGhostIndex(single) } },
      { ";;Single;", { server->getGhostIndex(single) } },
      { "", {} },
      { "Lamps", { firstIndex, secondIndex } },
   };
   // One object serves every row, so each collection has to replace the list of the row before.
   // The empty string after Single would otherwise still show its index.
   SceneObject object;
   for (const Case& c : cases)
   {
      object.mLightGroupName = gStringTable->insert(c.names);
      // Ghost indices belong to a connection, so the names are looked up for the sending end, the
      // same one that gave the expected values.
      object.collectLightGhostIndices(server);
      const Vector<S32>& indices = object.getLightGhostIndices();
      // The order counts as well: the lights of a group come in the order they were added to it.
      EXPECT_EQ(std::vector<S32>(indices.begin(), indices.end()), c.expected) << c.names;
   }

   // Both connections are deleted while the simulation is still running; the shutdown comes last.
   client->deleteObject();
   server->deleteObject();
   SceneObject::setLightingHooks(nullptr);
   Sim::shutdown();
}
