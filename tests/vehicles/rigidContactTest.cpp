// Contacts where a hull's corners miss: an edge poking into a hull face between its corners (a post
// at a car's bonnet, a ridge under a crate, a building's corner at a hovercraft), and two bodies
// that both move (two cars head on). Each must be met and pushed back, not passed through.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "math/mathUtils.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"
#include "vehicleTestWorld.h"
#include "vehicles/hoverVehicle.h"
#include "vehicles/rigidObject.h"

namespace rigidContactTest
{
   using namespace vehicleTestWorld;

   /// A crate whose contact query a test runs by hand.
   class ProbedCrate : public RigidShape
   {
   public:
      const CollisionList& contactsAt(const Point3F& position, F32 collisionTol = 0.1f)
      {
         return contactsAt(placed(position), collisionTol);
      }
      const CollisionList& contactsAt(const MatrixF& transform, F32 collisionTol = 0.1f)
      {
         setTransform(transform);
         mCore.refreshWorkingList(this, mRigid, CollisionMask);
         mCore.collisionList.count = 0;
         mCore.findContacts(this, getTransform(), collisionTol);
         return mCore.collisionList;
      }
      const ShapeBaseConvex& hull() const { return mCore.convex; }
      /// The distance of the closest pair within 0.1 of the last contactsAt; -1 for none.
      F32 closest()
      {
         const CollisionState* state = mCore.convex.findClosestState(getTransform(), getScale(), 0.1f);
         return state ? state->mDist : -1.0f;
      }
      /// The working set of a tick begun at `position` with `velocity`: the boxes of its terrain
      /// pieces.
      std::vector<Box3F> terrainListedAt(const Point3F& position, const Point3F& velocity)
      {
         setTransform(placed(position));
         mRigid.linearMomentum = velocity * mRigid.mass;
         mRigid.updateVelocity();
         mCore.refreshWorkingList(this, mRigid, CollisionMask);
         std::vector<Box3F> boxes;
         CollisionWorkingList& head = mCore.convex.getWorkingList();
         for (CollisionWorkingList* node = head.wLink.mNext; node != &head; node = node->wLink.mNext)
            if (node->mConvex->getType() == TerrainConvexType)
               boxes.push_back(node->mConvex->getBoundingBox());
         return boxes;
      }
   };

   /// A vehicle that keeps its speed: no gravity, no forces.
   class CoastingVehicle : public FallingVehicle
   {
   public:
      void updateForces(F32) override { mRigid.force.set(0.0f, 0.0f, 0.0f); }
      const ShapeBaseConvex& hull() const { return mCore.convex; }
   };

   class RigidContactTest : public VehicleWorld
   {
   protected:
      void SetUp() override
      {
         VehicleWorld::SetUp();
         std::unique_ptr<TSShape> shape(DemoShapes::make("hovercraft"));
         std::vector<char> buffer(4 << 20);
         MemStream out(U32(buffer.size()), buffer.data());
         ASSERT_TRUE(shape->write(out));
         ScratchDirectory::writeFile("shapes/hovercraft.dts", std::string(buffer.data(), out.getPosition()));
      }

      /// A flat terrain at height 10 (the hovercraft's springs look for terrain, water and interiors).
      void makeTerrain()
      {
         installTerrainResource();
         TerrainFile file;
         for (U32 i = 0; i < 256 * 256; i++)
            file.heightMap[i] = U16(10 * 32);
         file.buildGridMap();
         ASSERT_TRUE(file.save("shapes/flat.ter"));
         TerrainBlock* terrain = new TerrainBlock;
         terrain->setFileName("shapes/flat.ter");
         keep(terrain);
      }

      /// A block of `size` standing on `foot` (the middle of its bottom), turned by `yaw` about z.
      TSStatic* makeTurnedBlock(const Point3F& foot, const Point3F& size, F32 yaw)
      {
         TSStatic* block = new TSStatic;
         block->setShapeName(BoxShape);
         block->setScale(size);
         MatrixF mat(Euler3F(0.0f, 0.0f, yaw));
         mat.setPosition(foot);
         block->setTransform(mat);
         return keep(block);
      }

      /// Sets the body's velocity by an impulse through its centre of mass.
      template <class V> void launch(V* body, const Point3F& velocity)
      {
         Rigid& rigid = body->getRigid();
         body->applyImpulse(rigid.worldCenterOfMass, (velocity - rigid.linearVelocity) * rigid.mass);
      }

      CoastingVehicle* makeCoaster(VehicleData* data, const Point3F& at)
      {
         CoastingVehicle* vehicle = new CoastingVehicle;
         vehicle->setDataBlock(data);
         vehicle->setTransform(placed(at));
         return keep(vehicle);
      }

      VehicleData* makeCarData()
      {
         VehicleData* data = makeVehicleData(4);
         data->bodyFriction = 0.0f;
         return data;
      }
   };

   TEST_F(RigidContactTest, TheHullQueryFindsCornersOnFacesAndEdgesAcrossEdgesWithOutwardNormals)
   {
      // The crate (side 1) held `gap` above a surface: on a wide stretched block, and on flat
      // terrain across a square's two triangles, its bottom corners over the top face; on a ridge
      // 0.4 wide and 3 long, its bottom edges across the ridge's top edges. Both hulls' features
      // hold their flat faces' diagonals: the crate's bottom one runs from (0.5, -0.5) to
      // (-0.5, 0.5), the block's and the terrain square's top one along x = y, the ridge's from
      // (-0.2, -1.5) to (0.2, 1.5). A corner on a diagonal is over neither triangle; there the two
      // bottom edges that end at it cross the diagonal, one contact each. Contacts apart push
      // straight up, `gap` away; touching (an edge distance of 0) they have no normal. Points are
      // offsets from the crate's foot, a point listed twice is met twice.
      struct Case
      {
         const char* name;
         bool terrain;
         Point3F foot;               ///< under the crate's middle, on the surface
         Point3F blockMin, blockMax; ///< from the foot
         F32 gap;
         std::vector<Point3F> points;
      };
      const Point3F c0(-0.5f, -0.5f, 0), c1(0.5f, -0.5f, 0), c2(-0.5f, 0.5f, 0), c3(0.5f, 0.5f, 0), middle(0, 0, 0);
      // Over a top face: two corners over its triangles, the two on its diagonal twice, and the
      // crossing of the two diagonals.
      const std::vector<Point3F> onTop = { c1, c2, c0, c0, c3, c3, middle };
      // Over the ridge: the crate's bottom edges across its long top edges and across its diagonal,
      // the crate's diagonal across its long top edges, and the two diagonals' crossing.
      const std::vector<Point3F> onRidge = {
         Point3F(-0.2f, -0.5f, 0), Point3F(0.2f, -0.5f, 0),          Point3F(-0.2f, 0.5f, 0),
         Point3F(0.2f, 0.5f, 0),   Point3F(-1.0f / 15.0f, -0.5f, 0), Point3F(1.0f / 15.0f, 0.5f, 0),
         Point3F(0.2f, -0.2f, 0),  Point3F(-0.2f, 0.2f, 0),          middle
      };
      const Case cases[] = {
         { "wide block", false, Point3F(-300, 0, 1), Point3F(-50, -50, -1), Point3F(50, 50, 0), 0.05f, onTop },
         { "ridge", false, Point3F(-500, 0, 1), Point3F(-0.2f, -1.5f, -1), Point3F(0.2f, 1.5f, 0), 0.05f, onRidge },
         { "ridge touching", false, Point3F(-700, 0, 1), Point3F(-0.2f, -1.5f, -1), Point3F(0.2f, 1.5f, 0), 0.0f,
           onRidge },
         // Terrain squares are 8 wide: the crate stands inside one, over both its triangles, two of
         // its corners over the diagonal between them.
         { "terrain", true, Point3F(100, 100, 10), Point3F(0.0f), Point3F(0.0f), 0.05f, onTop },
      };
      RigidShapeData* data = makeCrateData();
      for (const Case& c : cases)
      {
         SCOPED_TRACE(c.name);
         if (c.terrain)
            makeTerrain();
         else
            makeBlock(c.foot + c.blockMin, c.foot + c.blockMax);
         ProbedCrate* crate = new ProbedCrate;
         crate->setDataBlock(data);
         keep(crate);
         const CollisionList& list = crate->contactsAt(c.foot + Point3F(0, 0, 0.5f + c.gap));
         ASSERT_EQ(list.count, U32(c.points.size()));
         for (const Point3F& offset : c.points)
         {
            const Point3F expected = c.foot + offset + Point3F(0, 0, c.gap);
            U32 listed = 0, met = 0;
            for (const Point3F& other : c.points)
               listed += other == offset ? 1 : 0;
            for (U32 i = 0; i < list.count; i++)
            {
               const Collision& hit = list.collision[i];
               if ((hit.point - expected).len() > 1e-4f)
                  continue;
               met++;
               EXPECT_NEAR(hit.normal.x, 0.0f, 1e-5f);
               EXPECT_NEAR(hit.normal.y, 0.0f, 1e-5f);
               // An edge contact's normal is (P - Q) over the distance the segment measure gives,
               // whose expansion rounds on long edges.
               EXPECT_NEAR(hit.normal.z, c.gap > 0.0f ? 1.0f : 0.0f, 0.02f);
               EXPECT_NEAR(hit.distance, c.gap, 1e-3f);
            }
            EXPECT_EQ(met, listed) << offset.x << " " << offset.y;
         }
      }
   }

   TEST_F(RigidContactTest, ContactsAreCollectedOnlyWithinTheTolerance)
   {
      // The crate's face 0.05 above the floor: contacts within 0.1; none within 0.01, and none within
      // a tolerance that is no number.
      makeFloor();
      ProbedCrate* crate = new ProbedCrate;
      crate->setDataBlock(makeCrateData());
      crate->setTransform(placed(Point3F(0, 0, 0.55f)));
      keep(crate);
      struct Case
      {
         F32 collisionTol;
         bool contacts;
      };
      const Case cases[] = { { 0.1f, true }, { 0.01f, false }, { std::numeric_limits<F32>::quiet_NaN(), false } };
      for (const Case& c : cases)
      {
         SCOPED_TRACE(c.collisionTol);
         EXPECT_EQ(crate->contactsAt(Point3F(0, 0, 0.55f), c.collisionTol).count != 0, c.contacts);
      }
   }

   TEST_F(RigidContactTest, AScaledHullsBoxIsItsObjectBoxScaledOnce)
   {
      // The crate is a cube of side 1 and the car's body 2 x 4 x 1, both centred on their origins;
      // the world box of the hull is the object box times the scale, placed at the origin.
      const struct
      {
         bool car;
         Point3F scale;
         Point3F at;
         Point3F min, max;
      } cases[] = {
         { false, Point3F(2, 3, 0.5f), Point3F(10, 20, 5), Point3F(9, 18.5f, 4.75f), Point3F(11, 21.5f, 5.25f) },
         { false, Point3F(0.5f, 0.5f, 0.5f), Point3F(0, 0, 1), Point3F(-0.25f, -0.25f, 0.75f),
           Point3F(0.25f, 0.25f, 1.25f) },
         { true, Point3F(0.5f, 2, 1), Point3F(-4, 0, 3), Point3F(-4.5f, -4, 2.5f), Point3F(-3.5f, 4, 3.5f) },
      };
      for (const auto& c : cases)
      {
         const ShapeBaseConvex* hull = nullptr;
         if (c.car)
         {
            CoastingVehicle* car = new CoastingVehicle;
            car->setDataBlock(makeCarData());
            car->setScale(c.scale);
            car->setTransform(placed(c.at));
            hull = &keep(car)->hull();
         }
         else
         {
            ProbedCrate* crate = new ProbedCrate;
            crate->setDataBlock(makeCrateData());
            crate->setScale(c.scale);
            crate->setTransform(placed(c.at));
            hull = &keep(crate)->hull();
         }
         for (const Box3F& box : { hull->getBoundingBox(), hull->getBoundingBox(placed(c.at), c.scale) })
         {
            for (U32 i = 0; i < 3; i++)
            {
               EXPECT_NEAR(box.min[i], c.min[i], 1e-4f) << (c.car ? "car" : "crate") << " axis " << i;
               EXPECT_NEAR(box.max[i], c.max[i], 1e-4f) << (c.car ? "car" : "crate") << " axis " << i;
            }
         }
      }
   }

   TEST_F(RigidContactTest, ACarDrivenAtAPostStopsAtItsBonnet)
   {
      makeFloor();
      // A post 0.2 wide whose near face is 2 ahead of the bonnet, off the car's middle but well
      // between its front corners (x = -1 and 1).
      makeBlock(Point3F(0.2f, 4.0f, 0.0f), Point3F(0.4f, 4.2f, 3.0f));
      FallingVehicle* car = makeVehicle(makeCarData(), Point3F(0, 0, 0.5f));
      launch(car, Point3F(0, 8.0f, 0));
      F32 farthest = -1e9f;
      for (U32 t = 0; t < 100; t++)
      {
         car->processTick(nullptr);
         farthest = std::max(farthest, car->getPosition().y + 2.0f);
      }
      // Met within the contact tolerance and a sub-step's travel (8 * 0.008), and sent back.
      EXPECT_LT(farthest, 4.0f + 0.1f + 0.064f);
      EXPECT_LT(car->getVelocity().y, 0.0f);
      EXPECT_LT(car->getPosition().y + 2.0f, 4.0f);
   }

   TEST_F(RigidContactTest, ACrateDroppedOnARidgeNarrowerThanItsFaceRestsOnIt)
   {
      makeFloor();
      // 0.4 wide under a crate of side 1; its top at 1.
      makeBlock(Point3F(-0.2f, -1.5f, 0.0f), Point3F(0.2f, 1.5f, 1.0f));
      RigidShape* crate = makeCrate(makeCrateData(4), Point3F(0, 0, 1.7f));
      U32 t = 0;
      for (; t < 1000 && !crate->getRigid().isAtRest(); t++)
         crate->processTick(nullptr);
      EXPECT_TRUE(crate->getRigid().isAtRest());
      // On the ridge's top: the centre half a side above it, within the contact tolerance.
      EXPECT_NEAR(crate->getPosition().z, 1.5f, 0.11f);
      EXPECT_NEAR(crate->getPosition().x, 0.0f, 0.05f);
   }

   TEST_F(RigidContactTest, TwoCarsMeetingHeadOnPartAndNeitherPassesTheOther)
   {
      // In the air without gravity, half a width apart sideways, each at 8 towards the other.
      VehicleData* data = makeCarData();
      CoastingVehicle* c = makeCoaster(data, Point3F(0, -4, 10));
      CoastingVehicle* b = makeCoaster(data, Point3F(0.5f, 4, 10));
      launch(c, Point3F(0, 8, 0));
      launch(b, Point3F(0, -8, 0));
      F32 closest = 1e9f;
      for (U32 t = 0; t < 60; t++)
      {
         c->processTick(nullptr);
         b->processTick(nullptr);
         // The gap between c's front (y + 2) and b's (y - 2).
         closest = std::min(closest, (b->getPosition().y - 2.0f) - (c->getPosition().y + 2.0f));
      }
      // Each is met within the tolerance and its own sub-step (8 * 0.008) plus the other's tick
      // (8 * 0.032) it sees the other make.
      EXPECT_GT(closest, -(0.1f + 0.064f + 0.256f));
      EXPECT_LT(c->getVelocity().y, 0.0f);
      EXPECT_GT(b->getVelocity().y, 0.0f);
      EXPECT_GT(b->getPosition().y - c->getPosition().y, 4.0f);
   }

   TEST_F(RigidContactTest, ATiltedCrateOverBoardsOfAnyWidthFindsItsLowestCornerAtItsHeight)
   {
      // The crate tilted (0.3, 0.2, 0.1), its lowest corner `gap` above boards 0.3 thick and 200,
      // 2000 and 20000 wide (each a stretched unit block): the closest pair is `gap` apart (0 when
      // it dips in); the lowest corner is met on the top face at its height, every contact (of a
      // corner or an edge) faces up, and above the board none is nearer than the corner.
      RigidShapeData* data = makeCrateData();
      MatrixF tilt(Euler3F(0.3f, 0.2f, 0.1f));
      F32 lowest = 1.0f;
      for (U32 i = 0; i < 8; i++)
      {
         Point3F corner((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
         tilt.mulP(corner);
         lowest = getMin(lowest, corner.z);
      }
      F32 x = 0.0f;
      for (F32 half : { 100.0f, 1000.0f, 10000.0f })
      {
         x += 30000.0f;
         makeBlock(Point3F(x - half, -half, -0.3f), Point3F(x + half, half, 0));
         for (F32 gap : { 0.05f, 0.02f, -0.03f })
         {
            SCOPED_TRACE(::testing::Message() << "half width " << half << ", gap " << gap);
            ProbedCrate* crate = new ProbedCrate;
            crate->setDataBlock(data);
            keep(crate);
            MatrixF at = tilt;
            at.setPosition(Point3F(x + 3.3f, 2.7f, gap - lowest));
            crate->setTransform(at);
            const CollisionList& list = crate->contactsAt(at);
            ASSERT_GT(list.count, 0u);
            EXPECT_NEAR(crate->closest(), getMax(gap, 0.0f), 1e-4f);
            bool corner = false;
            for (U32 i = 0; i < list.count; i++)
            {
               const Collision& c = list.collision[i];
               EXPECT_GT(c.normal.z, 0.0f) << i;
               // Dipped in, an edge across another measures its own depth.
               if (gap > 0.0f)
                  EXPECT_GT(c.distance, gap - 1e-4f) << i;
               corner = corner || (std::fabs(c.point.z - gap) < 1e-4f && std::fabs(c.distance - gap) < 1e-4f &&
                                   c.normal.z > 1.0f - 1e-5f);
            }
            EXPECT_TRUE(corner);
            crate->deleteObject();
         }
      }
   }

   TEST_F(RigidContactTest, AFastBodysWorkingSetHoldsTheSquaresItsContactTestsCanMeet)
   {
      // A 1 m crate of four sub-steps on flat terrain of 8 m squares (the block's corner at -1024):
      // its tick reaches (speed + 50) * 0.032 * 1.1 + 0.1 every way. Where the squares of that box
      // outnumber what the tick's 257 contact tests (4 sub-steps of at most 64 pieces, and the
      // tick's end) can meet, the set holds the squares around the hull at each test, grown by the
      // reach of a body at rest (1.86).
      makeTerrain();
      RigidShapeData* data = makeCrateData(4);
      ProbedCrate* crate = new ProbedCrate;
      crate->setDataBlock(data);
      keep(crate);
      const Point3F start(100, 100, 10.5f);
      // 500 units a second reaches 19.46: squares 138..142 on both axes, 25, under the one box.
      EXPECT_EQ(crate->terrainListedAt(start, Point3F(500, 0, 0)).size(), 25u);
      for (F32 speed : { 5e4f, 5e8f })
      {
         SCOPED_TRACE(speed);
         const std::vector<Box3F> listed = crate->terrainListedAt(start, Point3F(speed, 0, 0));
         // Each test's box is 4.72 wide: two squares at most across x, one across y.
         EXPECT_LE(listed.size(), 2u * 257u);
         for (U32 k = 0; k <= 256; k++)
         {
            const Point3F at = start + Point3F(speed * 0.032f * F32(k) / 256.0f, 0, 0);
            bool under = false;
            for (const Box3F& box : listed)
               under = under || (box.min.x <= at.x && at.x <= box.max.x && box.min.y <= at.y && at.y <= box.max.y);
            EXPECT_TRUE(under) << k;
         }
      }
   }

   TEST_F(RigidContactTest, AHovercraftAgainstTheBuildingsCornerIsPushedBack)
   {
      makeTerrain();
      HoverVehicleData* data = new HoverVehicleData;
      data->shapeName = gStringTable->insert("shapes/hovercraft.dts");
      data->mass = 100.0f;
      data->integration = 4;
      data->bodyRestitution = 0.2f;
      data->bodyFriction = 0.5f;
      data->maxEnergy = 100.0f;
      data->drag = 0.0f;
      data->stabLenMin = 2.0f;
      data->stabLenMax = 2.0f;
      data->stabSpringConstant = 1000.0f;
      data->stabDampingConstant = 300.0f;
      data->dragForce = 0.01f;
      data->vertFactor = 0.0f;
      data->mainThrustForce = 800.0f;
      addDataBlock(data);
      // A building 6 x 6 turned 45 degrees: its corner edge points at the craft, whose front face
      // (y = 102.2, x from 98.8 to 101.2) meets it in the middle. The corner is at y = 108.
      const F32 halfDiagonal = 3.0f * std::sqrt(2.0f);
      makeTurnedBlock(Point3F(100, 108.0f + halfDiagonal, 10), Point3F(6, 6, 6), M_PI_F / 4.0f);
      HoverVehicle* craft = new HoverVehicle;
      craft->setDataBlock(data);
      craft->setTransform(placed(Point3F(100, 100, 11.0f)));
      keep(craft);
      // Settle on its springs, then drive at the corner at full thrust.
      for (U32 t = 0; t < 100; t++)
         craft->processTick(nullptr);
      Move ahead = NullMove;
      ahead.y = 1.0f;
      F32 farthest = -1e9f;
      for (U32 t = 0; t < 150; t++)
      {
         craft->processTick(&ahead);
         farthest = std::max(farthest, craft->getPosition().y + 2.2f);
      }
      // Pressed on at full thrust, it is held within the tolerance and a sub-step's travel.
      EXPECT_LT(farthest, 108.0f + 0.1f + 0.064f);
   }
}

TEST(RigidObject, ASubStepIsCutSoThatNoPieceMovesFurtherThanTheTolerance)
{
   // A sub-step of 0.008 s at tolerance 0.1: a piece carries the body at most 0.1.
   struct Case
   {
      F32 speed;
      U32 pieces;
   };
   const Case cases[] = {
      { 0.0f, 1 },          { 12.0f, 1 },  // 0.096: one piece
      { 13.0f, 2 },         { 110.0f, 9 }, // 0.88 from 300 m
      { 240.0f, 20 },       { 1e6f, RigidObject::MaxTravelPieces },
      { std::nanf(""), 1 },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.speed);
      Rigid rigid;
      rigid.linearVelocity = Point3F(0, 0, -c.speed);
      EXPECT_EQ(RigidObject::travelPieces(rigid, 0.008f, 0.1f), c.pieces);
   }
}

TEST(RigidObject, ImpactsAndSpringsTakeOnlyContactsWithinBothTolerances)
{
   // An impulse where the contact is nearer than collisionTol and vn < -contactTol; a spring where
   // |vn| < contactTol. A tolerance that is no number, or endlessly below 0, takes no contact.
   const F32 nan = std::numeric_limits<F32>::quiet_NaN();
   const F32 inf = std::numeric_limits<F32>::infinity();
   struct Case
   {
      F32 collisionTol, contactTol, vn;
      bool impact, spring;
   };
   const Case cases[] = {
      { 0.1f, 0.1f, -1.0f, true, false },   { 0.1f, 0.1f, -0.05f, false, true }, { 0.1f, nan, -1.0f, false, false },
      { 0.1f, nan, -0.05f, false, false },  { nan, 0.1f, -1.0f, false, false },  { nan, 0.1f, -0.05f, false, false },
      { -inf, 0.1f, -0.05f, false, false },
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(testing::Message() << c.collisionTol << " " << c.contactTol << " " << c.vn);
      CollisionList list;
      list.count = 1;
      list.collision[0].point.set(0, 0, -0.5f);
      list.collision[0].normal.set(0, 0, 1);
      list.collision[0].distance = 0.05f;
      Rigid rigid;
      rigid.setObjectInertia();
      rigid.linearMomentum.set(0, 0, c.vn);
      rigid.updateVelocity();
      EXPECT_EQ(RigidObject::resolveImpacts(nullptr, rigid, list, c.collisionTol, c.contactTol), c.impact);
      EXPECT_EQ(rigid.linearVelocity.z != c.vn, c.impact);
      const Point3F before = rigid.linearMomentum;
      RigidObject::resolveContacts(rigid, list, c.collisionTol, c.contactTol, 0.008f);
      EXPECT_EQ(rigid.linearMomentum != before, c.spring);
      EXPECT_TRUE(std::isfinite(rigid.linearMomentum.z));
   }
}
