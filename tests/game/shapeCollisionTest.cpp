// Shapes in collision: rays against a static shape instance's and a game shape's details hit at the
// analytic points with the face normals and miss beside them, poly lists of the demo box, hull
// convexes made once per detail, contacts reported once per pair and timeout, and the static
// shape instance's ghost update read back; the hull support point against the plain loop over
// generated hulls and directions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "collision/concretePolyList.h"
#include "collision/convex.h"
#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/bitStream.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "demoShapes.h"
#include "game/shapeHull.h"
#include "game/staticShape.h"
#include "game/tsStatic.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/collision.h"
#include "sim/container.h"
#include "sim/netConnection.h"
#include "support/scratchDirectory.h"
#include "ts/shapeTestSupport.h"
#include "ts/tsShape.h"

namespace shapeCollisionTest
{
   using ShapeTest::bytesOf;

   MatrixF placed(const Point3F& position)
   {
      // Starts from the identity, so the result only moves an object; scale is set on the object
      // separately and the boxes stay axis aligned.
      MatrixF mat(true);
      mat.setPosition(position);
      return mat;
   }

   // Each test gets its own scratch directory, resource manager, scene graphs and simulation. The
   // make helpers register objects in that world, and TearDown takes it down in roughly the
   // reverse order of SetUp.
   class ShapeCollisionTest : public ::testing::Test
   {
   protected:
      ScratchDirectory scratch;
      // These pointers clear themselves when their object is deleted, so TearDown can skip
      // anything a test has already removed.
      std::vector<SimObjectPtr<SimObject>> made;

      void SetUp() override
      {
         ASSERT_TRUE(scratch.createAndEnter("kavrelShapeCollision"));
         ResourceManager::create();
         installShapeResources();
         std::unique_ptr<TSShape> box(DemoShapes::make("box"));
         // The box is generated in memory and written to disk before the mod path is set, so the
         // shape names used below lead to a real file.
         ScratchDirectory::writeFile("shapes/box.dts", bytesOf(*box));
         gResourceManager->setModPaths("shapes");
         installSceneGraph();
         Sim::init();
         createSceneGraphs();
         NetConnection::clearLastError();
      }
      void TearDown() override
      {
         // Shapes go while the simulation and scene graphs still exist. Datablocks are not in this
         // list; they sit in the datablock group.
         for (SimObjectPtr<SimObject>& object : made)
            if (object)
               object->deleteObject();
         Sim::shutdown();
         destroySceneGraphs();
         removeSceneGraph();
         NetConnection::clearLastError();
         ResourceManager::destroy();
      }

      // Name, scale and transform are set before registering, because registration fails for an
      // instance that has no usable shape. The caller gets a plain pointer that stays valid until
      // TearDown unless the test deletes the object.
      TSStatic* makeStatic(const Point3F& position, const Point3F& scale)
      {
         TSStatic* object = new TSStatic;
         object->setShapeName("shapes/box.dts");
         object->setScale(scale);
         object->setTransform(placed(position));
         EXPECT_TRUE(object->registerObject());
         made.push_back(object);
         return object;
      }

      /// A datablock on the box; a `name` gives scripts a namespace of its own for its callbacks.
      StaticShapeData* makeStaticShapeData(const char* name = nullptr)
      {
         StaticShapeData* data = new StaticShapeData;
         // The field keeps only a pointer, so the name goes through the string table, which keeps
         // the text alive.
         data->shapeName = gStringTable->insert("shapes/box.dts");
         // The id must be assigned before registration, and the && stops there if that fails. A
         // null name registers the datablock unnamed.
         EXPECT_TRUE(data->assignDataBlockId() && (name ? data->registerObjectWithName(name) : data->registerObject()));
         Sim::getDataBlockGroup()->addObject(data);
         // The buffer starts as an empty string so that the failure message prints something valid
         // even if preload writes no text.
         char error[256] = "";
         EXPECT_TRUE(data->preload(true, error)) << error;
         return data;
      }

      // Without a datablock each call makes a fresh one, so two shapes share a datablock, and with
      // it their script callbacks, only when the test passes the same one. It is set before
      // registration.
      StaticShape* makeStaticShape(const Point3F& position, StaticShapeData* data = nullptr)
      {
         if (!data)
            data = makeStaticShapeData();
         StaticShape* shape = new StaticShape;
         shape->setDataBlock(data);
         shape->setTransform(placed(position));
         EXPECT_TRUE(shape->registerObject());
         made.push_back(shape);
         return shape;
      }
   };

   /// A ray through the world and what it should meet (the demo box spans -0.5..0.5 in x and y and
   /// 0..1 in z, scaled and placed by the case).
   struct RayCase
   {
      const char* name;
      Point3F start, end;
      bool hit;
      // Fraction of the way from start to end, not a distance. The front ray runs from y -5 to 5
      // and meets y -1 after 4 of 10 units, so 0.4; the top ray falls from z 7 to -3 and meets z 2
      // after 5 of 10, so 0.5. Misses leave it unchecked.
      F32 t;
      Point3F normal;
   };
   // Placed at (10, 0, 0) with scale 2: the box spans 9..11, -1..1, 0..2.
   const RayCase rayCases[] = {
      { "front face", Point3F(10, -5, 1), Point3F(10, 5, 1), true, 0.4f, Point3F(0, -1, 0) },
      { "top face", Point3F(10.5f, 0.5f, 7), Point3F(10.5f, 0.5f, -3), true, 0.5f, Point3F(0, 0, 1) },
      { "side face", Point3F(15, 0, 1), Point3F(5, 0, 1), true, 0.4f, Point3F(1, 0, 0) },
      { "beside", Point3F(11.5f, -5, 1), Point3F(11.5f, 5, 1), false, 0, Point3F(0, 0, 0) },
      { "short of it", Point3F(10, -5, 1), Point3F(10, -2, 1), false, 0, Point3F(0, 0, 0) },
   };

   // Casts every case in the server's container and needs the target to be the only object there
   // that matches the mask, placed and scaled as the case table says.
   void expectRays(SceneObject* target, U32 mask)
   {
      for (const RayCase& c : rayCases)
      {
         SCOPED_TRACE(c.name);
         RayInfo info;
         const bool hit = gServerContainer.castRay(c.start, c.end, mask, &info);
         // A wrong hit or miss ends this helper at once, since the checks below would read a
         // RayInfo that means nothing.
         ASSERT_EQ(hit, c.hit);
         if (!hit)
            continue;
         EXPECT_EQ(info.object, target);
         EXPECT_NEAR(info.t, c.t, 1e-4f);
         EXPECT_NEAR(info.normal.x, c.normal.x, 1e-4f);
         EXPECT_NEAR(info.normal.y, c.normal.y, 1e-4f);
         EXPECT_NEAR(info.normal.z, c.normal.z, 1e-4f);
         // The hit point must agree with the fraction: for the front ray (10, -5, 1) plus 0.4 of
         // (0, 10, 0) gives (10, -1, 1). The tolerance is ten times that of t because the rays are
         // ten units long.
         const Point3F expected = c.start + (c.end - c.start) * c.t;
         EXPECT_NEAR((info.point - expected).len(), 0.0f, 1e-3f);
      }
   }
}

using namespace shapeCollisionTest;

TEST_F(ShapeCollisionTest, StaticInstanceRaysHitTheLineOfSightDetailAtTheFace)
{
   TSStatic* object = makeStatic(Point3F(10, 0, 0), Point3F(2, 2, 2));
   // Both sizes are asserted before the lists are indexed, so a missing detail fails cleanly
   // instead of reading past the end.
   ASSERT_EQ(object->getCollisionDetails().size(), 1u);
   // Without a "LOS-" detail the collision detail answers rays.
   ASSERT_EQ(object->getLOSDetails().size(), 1u);
   EXPECT_EQ(object->getLOSDetails()[0], object->getCollisionDetails()[0]);
   expectRays(object, StaticTSObjectType);
}

TEST_F(ShapeCollisionTest, GameShapeRaysHitTheLineOfSightDetailAtTheFace)
{
   StaticShape* shape = makeStaticShape(Point3F(10, 0, 0));
   // The scale changes after registration here, so the rays also show that the container and
   // collision follow a later resize.
   shape->setScale(Point3F(2, 2, 2));
   expectRays(shape, StaticShapeObjectType);
}

TEST_F(ShapeCollisionTest, PolyListsHoldTheBoxFacesInTheWorld)
{
   TSStatic* object = makeStatic(Point3F(10, 0, 0), Point3F(2, 2, 2));
   StaticShape* shape = makeStaticShape(Point3F(-10, 0, 0));
   // The casts give the braced list one common element type, since the two pointers differ.
   for (SceneObject* target : { static_cast<SceneObject*>(object), static_cast<SceneObject*>(shape) })
   {
      ConcretePolyList list;
      // The query box covers both shapes, and the sphere's radius of 200 exceeds the box's half
      // diagonal of about 173, so neither bound cuts a face away.
      Box3F all(-100, -100, -100, 100, 100, 100);
      ASSERT_TRUE(target->fillPolyList(&list, all, SphereF(Point3F(0, 0, 0), 200)));
      // Six faces of two triangles each, every vertex a corner of the placed box.
      EXPECT_EQ(list.mPolyList.size(), 12u);
      // The world box can stand in for the corners only because neither shape is rotated: 9..11 in
      // x for the first, -10.5..-9.5 for the second.
      const Box3F world = target->getWorldBox();
      for (const Point3F& v : list.mVertexList)
         for (U32 axis = 0; axis < 3; axis++)
            EXPECT_TRUE(std::fabs(v[axis] - world.min[axis]) < 1e-4f || std::fabs(v[axis] - world.max[axis]) < 1e-4f);
      U32 up = 0;
      for (const PolyListPoly& poly : list.mPolyList)
      {
         EXPECT_EQ(poly.object, target);
         // Adds one for each triangle facing up. Only the top face does, so its two triangles give
         // 2; flipped winding or a lost face would change the count.
         up += poly.plane.z > 0.99f;
      }
      EXPECT_EQ(up, 2u);
   }
}

TEST_F(ShapeCollisionTest, ConvexesAreMadeOncePerCollisionDetailAndReachTheCorners)
{
   TSStatic* object = makeStatic(Point3F(10, 0, 0), Point3F(1, 1, 1));
   StaticShape* shape = makeStaticShape(Point3F(-10, 0, 0));
   struct Target
   {
      SceneObject* object;
      U32 type;
   };
   for (const Target& t : { Target{ object, TSStaticConvexType }, Target{ shape, ShapeBaseConvexType } })
   {
      Convex query;
      // One unit larger than the shape on each side, so the query surely overlaps it.
      const Box3F around(t.object->getWorldBox().min - Point3F(1, 1, 1),
                         t.object->getWorldBox().max + Point3F(1, 1, 1));
      t.object->buildConvex(around, &query);
      // The second identical call must find the convex already in the working list and leave it at
      // one entry.
      t.object->buildConvex(around, &query);
      std::vector<Convex*> found;
      CollisionWorkingList& head = query.getWorkingList();
      // The list is a ring whose head is the query's own node, so the walk ends on coming back to
      // it.
      for (CollisionWorkingList* node = head.wLink.mNext; node != &head; node = node->wLink.mNext)
         found.push_back(node->mConvex);
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0]->getType(), t.type);
      // The support point is in the shape's own space: both targets give (0.5, 0.5, 1) although
      // they stand at x 10 and -10.
      const Point3F corner = found[0]->support(VectorF(1, 1, 1));
      EXPECT_NEAR((corner - Point3F(0.5f, 0.5f, 1)).len(), 0.0f, 1e-4f);
      ConvexFeature feature;
      found[0]->getFeatures(found[0]->getTransform(), VectorF(0, 0, 1), &feature);
      EXPECT_EQ(feature.object, t.object);
      EXPECT_FALSE(feature.mFaceList.empty());
      // Faces refer to vertices by index, so each index must lie inside the vertex list filled by
      // the same call.
      for (const ConvexFeature::Face& face : feature.mFaceList)
         for (U32 index : face.vertex)
            EXPECT_LT(index, feature.mVertexList.size());

      // A query box away from the shape adds nothing more.
      Convex far;
      t.object->buildConvex(Box3F(50, 50, 50, 51, 51, 51), &far);
      // In an empty ring the head links to itself.
      EXPECT_EQ(far.getWorkingList().wLink.mNext, &far.getWorkingList());
   }
}

TEST_F(ShapeCollisionTest, ContactsAreReportedOncePerPairWithinTheTimeout)
{
   // The callback goes on the test's own datablock: a method of the class would outlive the test
   // and answer every later static shape in this process.
   Con::evaluate(R"(
      $T::log = "";
      function ContactShape::onCollision(%db, %obj, %other, %vel, %speed)
      {
         $T::log = $T::log @ %obj @ ">" @ %other @ " " @ %speed @ ";";
      }
   )",
                 false, "test/collisionCallbacks.cs");
   // The name has to match the namespace of the script function above, or the callback is never
   // found.
   StaticShapeData* data = makeStaticShapeData("ContactShape");
   StaticShape* a = makeStaticShape(Point3F(0, 0, 0), data);
   StaticShape* b = makeStaticShape(Point3F(3, 0, 0), data);
   // The speed is the length of the queued vector (3, 4, 0), which is 5. The boxes stand 3 apart
   // and do not touch, so the contacts come from queueCollision alone.
   const std::string ab = std::to_string(a->getId()) + ">" + std::to_string(b->getId()) + " 5;";
   const std::string ba = std::to_string(b->getId()) + ">" + std::to_string(a->getId()) + " 5;";

   a->queueCollision(b, VectorF(3, 4, 0));
   a->queueCollision(b, VectorF(3, 4, 0));
   a->notifyCollision();
   // Two queued contacts give one report, and a single notify on one shape calls back for both
   // sides, its own first.
   EXPECT_EQ(Con::getVariable("$T::log"), ab + ba);

   // 100 ms later the pair is still within its timeout, so the log must not grow.
   Sim::advanceTime(100);
   a->queueCollision(b, VectorF(3, 4, 0));
   a->notifyCollision();
   EXPECT_EQ(Con::getVariable("$T::log"), ab + ba);

   // Now 300 ms after the first report the timeout has run out, and the same contact is reported
   // again to both sides.
   Sim::advanceTime(200);
   a->queueCollision(b, VectorF(3, 4, 0));
   a->notifyCollision();
   EXPECT_EQ(Con::getVariable("$T::log"), ab + ba + ab + ba);
}

TEST_F(ShapeCollisionTest, StaticInstanceUpdateReadsBackPlacementNameAndLighting)
{
   TSStatic* object = makeStatic(Point3F(4, -2, 1), Point3F(1, 2, 3));
   object->mReceiveSunLight = false;
   object->mUseCustomAmbientLighting = true;
   object->mCustomAmbientLighting = ColorF(0.2f, 0.4f, 0.6f, 1.0f);
   object->mUseLightingOcclusion = false;

   U8 buffer[1500];
   BitStream out(buffer, sizeof(buffer));
   object->packUpdate(nullptr, TSStatic::InitialUpdateMask, &out);
   // A second update with an empty mask follows in the same stream, so reading it correctly later
   // also proves that the first read consumed exactly the bits written.
   object->packUpdate(nullptr, 0, &out);
   // The reader gets only the bytes written, so reading too far shows up in isValid.
   const S32 bytes = out.getPosition();

   TSStatic ghost;
   // The flag makes this object unpack as the client's copy, so it is set first. The ghost is
   // never registered.
   ghost.setNetFlags(ghost.getNetFlags() | NetObject::IsGhost);
   BitStream in(buffer, bytes);
   ghost.unpackUpdate(nullptr, &in);
   ASSERT_TRUE(in.isValid());
   EXPECT_STREQ(ghost.getShapeName(), "shapes/box.dts");
   EXPECT_EQ(ghost.getScale(), Point3F(1, 2, 3));
   EXPECT_EQ(ghost.getTransform().getPosition(), Point3F(4, -2, 1));
   EXPECT_EQ(ghost.getRenderTransform().getPosition(), Point3F(4, -2, 1));
   EXPECT_FALSE(ghost.mReceiveSunLight);
   EXPECT_TRUE(ghost.mUseCustomAmbientLighting);
   EXPECT_FALSE(ghost.mUseLightingOcclusion);
   // Green 0.4 is 102 of 255 steps, so sending the channel in eight bits loses nothing.
   EXPECT_NEAR(ghost.mCustomAmbientLighting.green, 102.0f / 255.0f, 1e-6f);
   // A later update carries the placement alone; the lighting stays.
   ghost.unpackUpdate(nullptr, &in);
   EXPECT_TRUE(in.isValid());
   EXPECT_TRUE(ghost.mUseCustomAmbientLighting);

   // A scale of zero, which the server holds, reaches the client as sent.
   BitStream bad(buffer, sizeof(buffer));
   // The buffer can be reused because the first reader is finished with it. The empty mask still
   // carries the scale.
   object->setScale(Point3F(0, 1, 1));
   object->packUpdate(nullptr, 0, &bad);
   BitStream badIn(buffer, bad.getPosition());
   TSStatic other;
   other.setNetFlags(other.getNetFlags() | NetObject::IsGhost);
   other.unpackUpdate(nullptr, &badIn);
   EXPECT_STREQ(NetConnection::getLastError(), "");
   EXPECT_EQ(other.getScale(), Point3F(0, 1, 1));
}

// Covers three cases: no name, a name with no file behind it, and a path that climbs out of the
// directory. Each object is deleted directly, as a failed registration leaves it with the caller.
TEST_F(ShapeCollisionTest, StaticInstanceWithoutAShapeIsNotAdded)
{
   TSStatic* none = new TSStatic;
   EXPECT_FALSE(none->registerObject());
   delete none;
   TSStatic* missing = new TSStatic;
   missing->setShapeName("shapes/missing.dts");
   EXPECT_FALSE(missing->registerObject());
   delete missing;
   TSStatic* outside = new TSStatic;
   outside->setShapeName("../box.dts");
   EXPECT_FALSE(outside->registerObject());
   delete outside;
}

namespace shapeHullSupportTest
{
   // The whole walk: vertex 0 first, a later vertex only when its dot (in doubles) is strictly
   // greater.
   S32 plainSupport(const std::vector<Point3F>& vertices, const VectorF& direction)
   {
      // The product of two floats is exact in a double and cannot overflow there: 3.0e38 squared
      // is 9e76, which a float would turn into infinity.
      const auto along = [&direction](const Point3F& p)
      { return F64(p.x) * direction.x + F64(p.y) * direction.y + F64(p.z) * direction.z; };
      S32 best = 0;
      // Needs at least one vertex. If this first dot is NaN, no later comparison is true and the
      // answer stays 0.
      F64 bestDot = along(vertices[0]);
      for (S32 i = 1; i < S32(vertices.size()); i++)
      {
         const F64 dot = along(vertices[i]);
         // Strictly greater keeps the earliest of equal dots, and a NaN dot never wins.
         if (dot > bestDot)
         {
            bestDot = dot;
            best = i;
         }
      }
      return best;
   }

   // With special set, five of the eight draws return an edge value and the other three fall
   // through to the ordinary numbers.
   F32 pick(std::mt19937& random, bool special)
   {
      // Coarse values make equal dots common; the specials reach the comparisons' edge cases.
      if (special)
         switch (random() % 8)
         {
            case 0: return std::numeric_limits<F32>::quiet_NaN();
            case 1: return std::numeric_limits<F32>::infinity();
            case 2: return -std::numeric_limits<F32>::infinity();
            case 3: return -0.0f;
            // Close to the largest float, so adding two such products in single precision would
            // overflow.
            case 4: return 3.0e38f;
            default: break;
         }
      // Half of the ordinary values are multiples of 0.5 from -1.5 to 1.5, which makes ties
      // likely; the rest are spread over -10 to 10.
      if (random() % 2)
         return F32(S32(random() % 7) - 3) * 0.5f;
      return std::uniform_real_distribution<F32>(-10.0f, 10.0f)(random);
   }

   TEST(ShapeHullSupport, EveryHullAndDirectionGivesThePlainLoopsIndex)
   {
      // The fixed seed repeats the same cases on the same build, so the round and direction in a
      // failure message are enough to find one again.
      std::mt19937 random(20261216);
      U32 checked = 0;
      for (U32 round = 0; round < 40000; round++)
      {
         const bool special = round % 5 == 0;
         // Counts run from 1 to 27, so a single vertex and sizes that leave a remainder after any
         // small grouping both occur.
         const S32 count = 1 + S32(random() % 27);
         std::vector<Point3F> vertices(count);
         for (Point3F& v : vertices)
            v.set(pick(random, special && random() % 6 == 0), pick(random, special && random() % 6 == 0),
                  pick(random, special && random() % 6 == 0));
         // Copies one vertex over another to force an exact tie at two indices. Both draws may
         // pick the same index, which changes nothing.
         if (count > 2 && random() % 3 == 0)
            vertices[random() % count] = vertices[random() % count];
         TSShape::ConvexHullAccelerator hull;
         hull.vertexCount = count;
         // The hull borrows the vector's storage, so the vector must not be resized while the hull
         // is in use.
         hull.vertexList = vertices.data();
         for (U32 d = 0; d < 4; d++)
         {
            VectorF direction(pick(random, special), pick(random, special), pick(random, special));
            // The first direction lies flat in z, so vertices that differ only in z tie when their
            // values are finite.
            if (d == 0)
               direction.z = 0.0f;
            ASSERT_EQ(ShapeHull::supportIndex(&hull, direction), plainSupport(vertices, direction))
               << "round " << round << " direction " << d;
            checked++;
         }
      }
      // 40000 rounds of 4 directions make 160000, which proves that no case was skipped.
      EXPECT_EQ(checked, 160000u);
   }

   // -1 can never be a vertex index, so callers can tell that there is no support point.
   TEST(ShapeHullSupport, NoHullOrNoVerticesGivesNone)
   {
      EXPECT_EQ(ShapeHull::supportIndex(nullptr, VectorF(1.0f, 0.0f, 0.0f)), -1);
      TSShape::ConvexHullAccelerator empty;
      EXPECT_EQ(ShapeHull::supportIndex(&empty, VectorF(1.0f, 0.0f, 0.0f)), -1);
   }

   TEST(ShapeHullSupport, TiesGoToTheFirstOfTheGreatest)
   {
      // Eight box corners: along +x four share the greatest dot, the first of them (1) wins.
      std::vector<Point3F> box;
      // Bit 0 of the index picks the sign of x, bit 1 of y and bit 2 of z, so corner 5 is (1, -1,
      // 1).
      for (S32 i = 0; i < 8; i++)
         box.push_back(Point3F(i % 2 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f));
      TSShape::ConvexHullAccelerator hull;
      hull.vertexCount = 8;
      hull.vertexList = box.data();
      EXPECT_EQ(ShapeHull::supportIndex(&hull, VectorF(1.0f, 0.0f, 0.0f)), 1);
      // Corners 4 to 7 share the top, so the first of them, 4, wins.
      EXPECT_EQ(ShapeHull::supportIndex(&hull, VectorF(0.0f, 0.0f, 1.0f)), 4);
      // No tie here: only corner 7 reaches the dot of 3.
      EXPECT_EQ(ShapeHull::supportIndex(&hull, VectorF(1.0f, 1.0f, 1.0f)), 7);
      // Corners 0, 2, 4 and 6 tie, so the starting vertex must keep its place.
      EXPECT_EQ(ShapeHull::supportIndex(&hull, VectorF(-1.0f, 0.0f, 0.0f)), 0);
   }
}
