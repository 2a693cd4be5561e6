// The car: the wheel layout found on a shape, tires and springs, the suspension settling on a floor,
// the engine's limit and the brake, the script operations and the wheels reaching a client.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "ts/tsShapeBuilder.h"
#include "vehicleTestWorld.h"
#include "vehicles/wheeledVehicle.h"

namespace wheeledVehicleTest
{
   using namespace vehicleTestWorld;

   constexpr const char* CarShape = "shapes/car.dts";
   constexpr const char* TireShape = "shapes/tire.dts";

   // Takes ownership of the raw shape, so callers pass the result of `make` or `build` straight in
   // and never delete it. The shape is serialised through a fixed 4 MB buffer, and only the bytes
   // actually written reach the file. A failed write returns from this helper alone, before the
   // file is made; the calling test goes on without it.
   void writeShape(TSShape* shape, const char* path)
   {
      std::unique_ptr<TSShape> owned(shape);
      std::vector<char> buffer(4 << 20);
      MemStream out(U32(buffer.size()), buffer.data());
      ASSERT_TRUE(owned->write(out));
      ScratchDirectory::writeFile(path, std::string(buffer.data(), out.getPosition()));
   }

   /// A box hull with hub nodes by index and, for some, spring sequences moving them down by `drop`.
   struct Hub
   {
      // The number in the node's name, so 2 gives "hub2" and "spring2". It need not follow on from
      // the hub before it: gaps are how the tests show that wheel indices are dense.
      S32 index;
      Point3F at;
      F32 drop; ///< 0: no spring sequence; NaN: a sequence that leaves the hub where it is
   };

   // Builds the shape in two passes: all hub nodes first, remembering each node's index, then a
   // sequence for each hub that asks for one. The caller owns the result; here it always goes to
   // writeShape.
   TSShape* makeHubShape(std::initializer_list<Hub> hubs)
   {
      TSShapeBuilder b;
      const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
      std::vector<std::pair<S32, Hub>> nodes;
      for (const Hub& hub : hubs)
      {
         // Room for "hub", four digits and the terminator. A longer index would be cut short by
         // snprintf and could give two hubs the same name.
         char name[8];
         std::snprintf(name, sizeof(name), "hub%d", hub.index);
         nodes.push_back({ b.addNode(name, root, hub.at), hub });
      }
      for (const auto& [node, hub] : nodes)
      {
         // Only an exact 0 skips the sequence. A NaN drop compares unequal to 0 and so goes on to
         // get one.
         if (hub.drop == 0.0f)
            continue;
         TSShape::Sequence sequence;
         char name[10];
         std::snprintf(name, sizeof(name), "spring%d", hub.index);
         sequence.nameIndex = b.name(name);
         sequence.duration = 1.0f;
         sequence.keyframeCount = 2;
         // Must be read before the two keys are pushed below, since it is the index of the first
         // of them. With one node and two keyframes, a sequence owns exactly two translations: the
         // second hub with a drop starts at 2.
         sequence.baseTranslation = S32(b.keyTranslations.size());
         sequence.translationSet.set(U32(node));
         // A NaN drop becomes 0, which makes both keys equal: the sequence exists and names the
         // node, yet moves nothing. That differs from a hub with no sequence at all.
         const F32 drop = std::isnan(hub.drop) ? 0.0f : hub.drop;
         b.keyTranslations.push_back(hub.at);
         // The second key is lower along z by the drop, so a hub at height 0 with a drop of 0.3
         // ends at -0.3, and its spring length should be read as 0.3.
         b.keyTranslations.push_back(hub.at - Point3F(0, 0, drop));
         b.sequences.push_back(sequence);
      }
      // The hull hangs from the root and not from a hub, so the spring sequences leave it in
      // place. Its two vertices are opposite corners, enough to span a box 2 x 2 x 1.
      const S32 object = b.addObject("hull", root, 1);
      TSShapeBuilder::Mesh& mesh = b.meshes[b.objects[object].firstMesh];
      mesh.vertices = { Point3F(-1, -1, -0.5f), Point3F(1, 1, 0.5f) };
      mesh.normals = { Point3F(0, 0, 1), Point3F(0, 0, 1) };
      mesh.texCoords = { Point2F(0, 0), Point2F(1, 1) };
      mesh.verticesPerFrame = 2;
      b.addSubshape();
      b.addDetail("detail32", 0, 0, 32.0f);
      return b.build();
   }

   class WheeledVehicleTest : public VehicleWorld
   {
   protected:
      // Both shape files exist before a test body starts, because the datablocks refer to them by
      // path and a tire whose file is missing fails its preload.
      void SetUp() override
      {
         VehicleWorld::SetUp();
         writeShape(DemoShapes::make("car"), CarShape);
         writeShape(DemoShapes::make("tire"), TireShape);
      }

      // Sets every figure the tests calculate with instead of relying on the class's defaults: the
      // mass of 100 enters the spring and slide tests, the maxWheelSpeed of 20 the spin limit.
      // Tests read wheelCount and the wheel layout straight from the result, so the shape must be
      // on disk before this is called.
      WheeledVehicleData* makeCarData(const char* shape = CarShape)
      {
         WheeledVehicleData* data = new WheeledVehicleData;
         data->shapeName = gStringTable->insert(shape);
         data->mass = 100.0f;
         data->integration = 4;
         data->bodyRestitution = 0.3f;
         data->bodyFriction = 0.5f;
         data->maxEnergy = 100.0f;
         data->drag = 0.0f;
         data->engineTorque = 4000.0f;
         data->engineBrake = 100.0f;
         data->brakeTorque = 4000.0f;
         data->maxWheelSpeed = 20.0f;
         data->maxSteeringAngle = 0.6f;
         return addDataBlock(data);
      }

      // The radius of 0.4 agrees with what the tire shape yields, so tests may use either kind of
      // tire with the same geometry. Static friction is set above kinetic friction, so a tire that
      // has started to slide grips less than one that holds.
      WheeledVehicleTire* makeTire(const char* shape = "")
      {
         WheeledVehicleTire* tire = new WheeledVehicleTire;
         tire->shapeFile = gStringTable->insert(shape);
         tire->radius = 0.4f;
         tire->staticFriction = 4.0f;
         tire->kineticFriction = 2.0f;
         tire->lateralForce = 6000.0f;
         tire->lateralDamping = 400.0f;
         tire->longitudinalForce = 6000.0f;
         tire->longitudinalDamping = 400.0f;
         return addDataBlock(tire);
      }

      // The length of 1 makes a wheel's extension the same number whether it is read as a distance
      // or as a share of the length.
      WheeledVehicleSpring* makeSpring(F32 force = 1000.0f)
      {
         WheeledVehicleSpring* spring = new WheeledVehicleSpring;
         spring->length = 1.0f;
         spring->force = force;
         spring->damping = 400.0f;
         spring->antiSwayForce = 100.0f;
         return addDataBlock(spring);
      }

      // Tires and springs go on last, because the wheel count comes from the datablock. The loop
      // needs both: if either pointer is null it makes no pass and the car stays without wheels to
      // stand on. Tests that want half a wheel fit it themselves afterwards.
      WheeledVehicle* makeCar(WheeledVehicleData* data, const Point3F& at, WheeledVehicleTire* tire,
                              WheeledVehicleSpring* spring)
      {
         WheeledVehicle* car = new WheeledVehicle;
         car->setDataBlock(data);
         car->setTransform(placed(at));
         keep(car);
         for (S32 i = 0; tire && spring && i < car->getWheelCount(); i++)
         {
            car->setWheelTire(i, tire);
            car->setWheelSpring(i, spring);
         }
         return car;
      }

      // Feeds the same move to each tick, and a null move when none is given. Ticks are called
      // directly on the car, so no other object advances meanwhile.
      void run(WheeledVehicle* car, U32 ticks, const Move* move = nullptr)
      {
         for (U32 t = 0; t < ticks; t++)
            car->processTick(move);
      }
   };

   TEST_F(WheeledVehicleTest, TheCarShapeGivesTwoMirroredPairsWithSpringsAndSteering)
   {
      WheeledVehicleData* data = makeCarData();
      ASSERT_EQ(data->wheelCount, 4);
      // Pairing has to be mutual: each wheel names the other by wheel index, not by hub number.
      EXPECT_EQ(data->wheel[0].opposite, 1);
      EXPECT_EQ(data->wheel[1].opposite, 0);
      EXPECT_EQ(data->wheel[2].opposite, 3);
      EXPECT_EQ(data->wheel[3].opposite, 2);
      for (S32 i = 0; i < 4; i++)
      {
         EXPECT_GE(data->wheel[i].springSequence, 0) << i;
         EXPECT_NEAR(data->wheel[i].springLength, 0.5f, 1e-4f) << i;
      }
      EXPECT_NEAR(data->wheel[0].pos.y, 1.3f, 1e-4f);
      EXPECT_NEAR(data->wheel[0].pos.z, -0.3f, 1e-4f);
      EXPECT_GE(data->steeringSequence, 0);
      EXPECT_GE(data->brakeLightSequence, 0);
   }

   TEST_F(WheeledVehicleTest, HubsAreDenseMirroredWithinHalfAUnitAndNeedAMovingSpring)
   {
      // The marker for a spring sequence that leaves its hub where it is; makeHubShape turns it
      // into two equal keys.
      const F32 still = std::nanf("");
      // Hubs 0, 2 and 5 become wheels 0, 1 and 2. Hub 0 mirrored across x lies at (1, 1); hub 2 at
      // (1, 1.49) is 0.49 from it and pairs, while hub 5 at (1, -1) is 2 away and stays alone.
      writeShape(
         makeHubShape(
            { { 0, Point3F(-1, 1, 0), 0.3f }, { 2, Point3F(1, 1.49f, 0), 0.0f }, { 5, Point3F(1, -1, 0), still } }),
         "shapes/hubs.dts");
      WheeledVehicleData* data = makeCarData("shapes/hubs.dts");
      ASSERT_EQ(data->wheelCount, 3);
      // Hub 2 pairs with hub 0 (0.49 apart) and takes its position mirrored.
      EXPECT_EQ(data->wheel[1].opposite, 0);
      EXPECT_EQ(data->wheel[0].opposite, 1);
      // Wheel 1 is hub 2. Its y must read 1.0, the mirrored value, and not the 1.49 of its own
      // node.
      EXPECT_FLOAT_EQ(data->wheel[1].pos.x, 1.0f);
      EXPECT_FLOAT_EQ(data->wheel[1].pos.y, 1.0f);
      EXPECT_EQ(data->wheel[2].opposite, -1);
      // Springs by hub name: spring0 moves, hub 2 has none, spring5 leaves its hub still.
      EXPECT_GE(data->wheel[0].springSequence, 0);
      EXPECT_NEAR(data->wheel[0].springLength, 0.3f, 1e-5f);
      EXPECT_EQ(data->wheel[1].springSequence, -1);
      EXPECT_EQ(data->wheel[2].springSequence, -1);

      // The limit is exclusive: hub 1 lies exactly 0.5 from hub 0's mirrored place, and that is
      // already too far. Both wheels stay unpaired, and hub 1 keeps its own y of 1.5.
      writeShape(makeHubShape({ { 0, Point3F(-1, 1, 0), 0.0f }, { 1, Point3F(1, 1.5f, 0), 0.0f } }),
                 "shapes/apart.dts");
      WheeledVehicleData* apart = makeCarData("shapes/apart.dts");
      ASSERT_EQ(apart->wheelCount, 2);
      EXPECT_EQ(apart->wheel[0].opposite, -1);
      EXPECT_EQ(apart->wheel[1].opposite, -1);
      EXPECT_FLOAT_EQ(apart->wheel[1].pos.y, 1.5f);
   }

   TEST_F(WheeledVehicleTest, TireRadiusComesFromItsShapeAndABadShapeFailsPreload)
   {
      WheeledVehicleTire* bare = makeTire();
      EXPECT_FLOAT_EQ(bare->radius, 0.4f);
      WheeledVehicleTire* shaped = makeTire(TireShape);
      // A deliberately wrong radius, to show that a second preload measures the shape again and
      // puts 0.4 back instead of keeping what was set.
      shaped->radius = 5.0f;
      char error[256] = "";
      ASSERT_TRUE(shaped->preload(true, error));
      EXPECT_NEAR(shaped->radius, 0.4f, 1e-5f);

      // Built by hand and not through makeTire, since this preload is meant to fail. It is
      // registered here and therefore deleted by hand below.
      WheeledVehicleTire* missing = new WheeledVehicleTire;
      missing->shapeFile = gStringTable->insert("shapes/nothing.dts");
      ASSERT_TRUE(missing->registerObject());
      EXPECT_FALSE(missing->preload(true, error));
      EXPECT_STREQ(error, "WheeledVehicleTire: Couldn't load shape \"shapes/nothing.dts\"");
      missing->deleteObject();

      // The relaxation field keeps its old script spelling; a radius and a length are kept as set.
      bare->setDataField(gStringTable->insert("logitudinalRelaxation"), nullptr, "3.5");
      EXPECT_FLOAT_EQ(bare->longitudinalRelaxation, 3.5f);
      // A local capture that hides the fixture's own. It is created after the failed preload
      // above, so the final check concerns the odd radius and length, which have to be accepted
      // without a message.
      CapturedOutput output;
      bare->radius = 0.0f;
      EXPECT_TRUE(bare->preload(true, error));
      EXPECT_EQ(bare->radius, 0.0f);
      WheeledVehicleSpring* spring = makeSpring();
      spring->length = -1.0f;
      EXPECT_TRUE(spring->preload(true, error));
      EXPECT_EQ(spring->length, -1.0f);
      EXPECT_EQ(output.all(), "");
   }

   TEST_F(WheeledVehicleTest, AWheelWhoseRayWouldDivideByZeroTouchesNothing)
   {
      makeFloor();
      // A spring of length 0 and a radius of minus the length: the ray's length divides by zero.
      // A negative length otherwise casts its ray as given: upward, away from the floor.
      const struct
      {
         // The last row is the control. From a height of 1.2 the hubs start at 0.9, and a spring
         // of 1 with a tire of 0.4 reaches 1.4 down, so those wheels touch the floor at once.
         F32 radius, length;
         bool contact;
      } cases[] = { { 0.4f, 0.0f, false }, { 1.0f, -1.0f, false }, { 0.4f, -1.0f, false }, { 0.4f, 1.0f, true } };
      for (const auto& c : cases)
      {
         SCOPED_TRACE(c.length);
         WheeledVehicleTire* tire = makeTire();
         tire->radius = c.radius;
         WheeledVehicleSpring* spring = makeSpring();
         spring->length = c.length;
         WheeledVehicle* car = makeCar(makeCarData(), Point3F(0, 0, 1.2f), tire, spring);
         run(car, 10);
         EXPECT_EQ(car->getWheel(0).contact, c.contact);
         const Point3F p = car->getPosition();
         EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
         // The next case puts its car in the same spot, so this one has to be gone first.
         car->deleteObject();
      }
   }

   TEST_F(WheeledVehicleTest, CoefficientsThatAreNotFiniteAreKeptAndTheCarStaysANumber)
   {
      // Each coefficient of the car, its tires and springs, set after its datablock is added to an
      // infinity either way or to no number, keeps that value; the term it scales adds nothing (an
      // infinite brake still stops a wheel): the car settles on its wheels, and driving, coasting and
      // braking keeps its place, momenta, spins and tire deformations numbers.
      constexpr F32 inf = std::numeric_limits<F32>::infinity();
      const F32 values[] = { inf, -inf, std::numeric_limits<F32>::quiet_NaN() };
      // One pointer to member per row is set and the other two are null, which lets a single table
      // cover three datablock types. The 15 rows times 3 values make 45 cars, each with fresh
      // datablocks so that no bad value carries over.
      struct Field
      {
         F32 WheeledVehicleData::*car;
         F32 WheeledVehicleTire::*tire;
         F32 WheeledVehicleSpring::*spring;
      };
      const Field fields[] = {
         { &WheeledVehicleData::maxWheelSpeed, nullptr, nullptr },
         { &WheeledVehicleData::engineTorque, nullptr, nullptr },
         { &WheeledVehicleData::engineBrake, nullptr, nullptr },
         { &WheeledVehicleData::brakeTorque, nullptr, nullptr },
         { nullptr, &WheeledVehicleTire::staticFriction, nullptr },
         { nullptr, &WheeledVehicleTire::kineticFriction, nullptr },
         { nullptr, &WheeledVehicleTire::lateralForce, nullptr },
         { nullptr, &WheeledVehicleTire::lateralDamping, nullptr },
         { nullptr, &WheeledVehicleTire::lateralRelaxation, nullptr },
         { nullptr, &WheeledVehicleTire::longitudinalForce, nullptr },
         { nullptr, &WheeledVehicleTire::longitudinalDamping, nullptr },
         { nullptr, &WheeledVehicleTire::longitudinalRelaxation, nullptr },
         { nullptr, nullptr, &WheeledVehicleSpring::antiSwayForce },
         { nullptr, nullptr, &WheeledVehicleSpring::damping },
         { nullptr, nullptr, &WheeledVehicleSpring::force },
      };
      auto finite = [](const Point3F& p) { return p.isFinite(); };
      makeFloor();
      Move throttle, coast, brake;
      throttle.y = 1.0f;
      brake.trigger[2] = true;
      for (size_t f = 0; f < std::size(fields); f++)
         for (F32 value : values)
         {
            SCOPED_TRACE(testing::Message() << "field " << f << " value " << value);
            WheeledVehicleData* data = makeCarData();
            WheeledVehicleTire* tire = makeTire();
            WheeledVehicleSpring* spring = makeSpring();
            // Picks the object by the first pointer that is not null. Spring is the fallback, so a
            // row with all three null would be dereferenced as a spring field: a new row must set
            // one.
            F32* field = fields[f].car    ? &(data->*fields[f].car)
                         : fields[f].tire ? &(tire->*fields[f].tire)
                                          : &(spring->*fields[f].spring);
            *field = value;
            WheeledVehicle* car = makeCar(data, Point3F(0, 0, 1.5f), tire, spring);
            // Coasting comes first so that contact is judged on a settled car. It is not asked for
            // again after the driving and braking, where only finite values and the height are
            // checked.
            run(car, 60, &coast);
            for (S32 i = 0; i < car->getWheelCount(); i++)
               EXPECT_TRUE(car->getWheel(i).contact) << i;
            run(car, 60, &throttle);
            run(car, 30, &coast);
            run(car, 30, &brake);
            run(car, 30, &throttle);
            EXPECT_TRUE(finite(car->getPosition()));
            EXPECT_TRUE(finite(car->getRigid().linearMomentum));
            EXPECT_TRUE(finite(car->getRigid().angularMomentum));
            for (S32 i = 0; i < car->getWheelCount(); i++)
            {
               const WheeledVehicle::Wheel& wheel = car->getWheel(i);
               EXPECT_TRUE(std::isfinite(wheel.spinVelocity)) << i;
               EXPECT_TRUE(std::isfinite(wheel.deformLongitudinal)) << i;
               EXPECT_TRUE(std::isfinite(wheel.deformLateral)) << i;
            }
            // A car that dropped through the floor would still have finite coordinates, so its
            // height is checked separately.
            EXPECT_GT(car->getPosition().z, -1.0f);
            // NaN is unequal to itself, hence the second half; the infinities are covered by the
            // plain comparison.
            EXPECT_TRUE(*field == value || (std::isnan(*field) && std::isnan(value)));
            car->deleteObject();
         }
   }

   TEST_F(WheeledVehicleTest, SpringsSettleWhereTheyCarryTheWeight)
   {
      makeFloor();
      WheeledVehicle* car = makeCar(makeCarData(), Point3F(0, 0, 1.5f), makeTire(), makeSpring(1000.0f));
      run(car, 600);
      // 4 springs of force 1000 carry 100 x 20: each compressed by half.
      for (S32 i = 0; i < 4; i++)
      {
         EXPECT_TRUE(car->getWheel(i).contact) << i;
         // The weight of 2000 against a total force of 4000 gives 0.5 of compression, leaving an
         // extension of 1 - 0.5 = 0.5. The anti-sway force should add nothing here, as all four
         // wheels are compressed alike.
         EXPECT_NEAR(car->getWheel(i).extension, 1.0f - 2000.0f / (4.0f * 1000.0f), 0.03f) << i;
      }
      EXPECT_NEAR(car->getRigid().linearVelocity.len(), 0.0f, 0.05f);
   }

   TEST_F(WheeledVehicleTest, ThrottleSpinsTheWheelsUpToTheLimitAndTheBrakeStopsThemAtZero)
   {
      makeFloor();
      WheeledVehicleData* data = makeCarData();
      // Starts at y = -40 because forward is +y, which leaves a long run of floor ahead. The 100
      // ticks that follow let the car settle before the throttle opens.
      WheeledVehicle* car = makeCar(data, Point3F(0, -40, 1.2f), makeTire(), makeSpring());
      run(car, 100);
      Move throttle;
      throttle.y = 1.0f;
      F32 lastSpeed = 0.0f;
      for (U32 t = 0; t < 300; t++)
      {
         car->processTick(&throttle);
         lastSpeed = car->getVelocity().y;
      }
      EXPECT_GT(lastSpeed, 5.0f);
      // The speed limit turned into a spin at the tire's radius: 20 / 0.4 = 50. Each wheel must
      // therefore end above 25 and at no more than 51.
      const F32 maxSpin = data->maxWheelSpeed / 0.4f;
      for (S32 i = 0; i < 4; i++)
      {
         EXPECT_LE(car->getWheel(i).spinVelocity, maxSpin * 1.02f) << i;
         EXPECT_GT(car->getWheel(i).spinVelocity, maxSpin * 0.5f) << i;
      }

      Move brake;
      brake.trigger[2] = true;
      U32 stoppedAt = 0;
      // Counts from 1 so that a stoppedAt of 0 can mean that the wheels never stopped. The loop
      // ends at the first tick on which all four spins are exactly zero, which a brake that
      // overshot and swung around zero would not reach.
      for (U32 t = 1; t <= 400 && !stoppedAt; t++)
      {
         car->processTick(&brake);
         bool all = true;
         for (S32 i = 0; i < 4; i++)
            all = all && car->getWheel(i).spinVelocity == 0.0f;
         if (all)
            stoppedAt = t;
      }
      ASSERT_NE(stoppedAt, 0u);
      EXPECT_TRUE(car->isBraking());
      // A few more braked ticks show that zero is held and the brake does not start turning the
      // wheels backwards.
      run(car, 5, &brake);
      for (S32 i = 0; i < 4; i++)
         EXPECT_EQ(car->getWheel(i).spinVelocity, 0.0f) << i;
   }

   TEST_F(WheeledVehicleTest, ASidewaysSlideLeavesTheFrictionCircleAndSlips)
   {
      makeFloor();
      WheeledVehicle* car = makeCar(makeCarData(), Point3F(0, 0, 1.5f), makeTire(), makeSpring(1000.0f));
      run(car, 300);
      for (S32 i = 0; i < 4; i++)
         EXPECT_FALSE(car->getWheel(i).slipping) << i;
      // Thrown sideways at 15 units a second: the tires cannot hold it.
      car->getRigid().linearMomentum.set(1500.0f, 0.0f, 0.0f);
      // The momentum was written directly, so the velocity has to be derived from it: 1500 / 100 =
      // 15. The settled body may also be marked at rest, so that mark is cleared before the forces
      // are run.
      car->getRigid().updateVelocity();
      car->getRigid().atRest = false;
      // One force step instead of a whole tick, so that the slip is read at the moment the slide
      // begins, before the tires have slowed the car much.
      car->updateForces(0.008f);
      for (S32 i = 0; i < 4; i++)
      {
         const WheeledVehicle::Wheel& wheel = car->getWheel(i);
         EXPECT_TRUE(wheel.slipping) << i;
         EXPECT_GT(wheel.slipAmount, 0.0f) << i;
         EXPECT_LT(wheel.slipAmount, 1.0f) << i;
      }
      // It slows: the sliding tires hold it back.
      EXPECT_LT(car->getRigid().linearVelocity.x, 15.0f);
   }

   TEST_F(WheeledVehicleTest, TheJetDoublesTheForwardDriveOnly)
   {
      WheeledVehicleData* data = makeCarData();
      WheeledVehicleTire* tire = makeTire();
      WheeledVehicleSpring* spring = makeSpring();
      // In the air the tires push on nothing: a wheel's spin is the engine's alone.
      auto spinAfter = [&](F32 throttle, bool jet)
      {
         // A new car for each call, so the spin starts from the same state and the results can be
         // compared. No floor is made in this test.
         WheeledVehicle* car = makeCar(data, Point3F(0, 0, 500), tire, spring);
         car->setEnergyLevel(100.0f);
         Move move;
         move.y = throttle;
         move.trigger[3] = jet;
         // The order matters: the move sets the throttle and the jet state, and the force step
         // then turns them into spin. Calling the two directly keeps the comparison to a single
         // step.
         car->updateMove(&move);
         EXPECT_EQ(car->isJetting(), jet);
         car->updateForces(0.008f);
         return car->getWheel(0).spinVelocity;
      };
      const F32 forward = spinAfter(1.0f, false);
      EXPECT_GT(forward, 0.0f);
      EXPECT_FLOAT_EQ(spinAfter(1.0f, true), 2.0f * forward);
      EXPECT_FLOAT_EQ(spinAfter(-1.0f, true), spinAfter(-1.0f, false));
      EXPECT_LT(spinAfter(-1.0f, false), 0.0f);
   }

   TEST_F(WheeledVehicleTest, WithoutTiresTheCarLiesOnItsHullAndHalfAWheelIsInert)
   {
      makeFloor();
      WheeledVehicleData* data = makeCarData();
      WheeledVehicle* bare = makeCar(data, Point3F(0, 0, 1.5f), nullptr, nullptr);
      EXPECT_EQ(bare->getWheelCount(), 4);
      run(bare, 400);
      EXPECT_NEAR(bare->getPosition().z, 0.5f, 0.12f);

      // Placed 10 to the side so that it does not land on the bare car, which is still there.
      WheeledVehicle* half = makeCar(data, Point3F(10, 0, 1.5f), nullptr, nullptr);
      half->setWheelTire(0, makeTire());
      // A tire without a spring is not a working wheel. The spin of 3 is planted to prove that
      // neither the engine nor friction touches it: it must still be exactly 3 after 50 ticks.
      half->getWheel(0).spinVelocity = 3.0f;
      run(half, 50);
      EXPECT_FALSE(half->getWheel(0).contact);
      EXPECT_EQ(half->getWheel(0).spinVelocity, 3.0f);
      // Front wheels steer, rear ones do not.
      EXPECT_EQ(half->getWheel(0).steeringScale, 1.0f);
      EXPECT_EQ(half->getWheel(2).steeringScale, 0.0f);
   }

   TEST_F(WheeledVehicleTest, ScriptOperationsCheckIndexAndDatablock)
   {
      WheeledVehicle* car = makeCar(makeCarData(), Point3F(0, 0, 3), nullptr, nullptr);
      car->assignName("TheCar");
      makeTire()->assignName("GoodTire");
      makeSpring()->assignName("GoodSpring");
      struct Case
      {
         const char* call;
         const char* result;
         // Null where the call should succeed; the output is then not checked.
         const char* message;
      } cases[] = {
         { "TheCar.getWheelCount()", "4", nullptr },
         { "TheCar.setWheelSteering(4, 1)", "0", "setWheelSteering: wheel index out of bounds, vehicle has 4 hubs" },
         { "TheCar.setWheelPowered(-1, 0)", "0", "setWheelPowered: wheel index out of bounds, vehicle has 4 hubs" },
         { "TheCar.setWheelTire(0, GoodSpring)", "0",
           "setWheelTire: GoodSpring datablock does not exist (or is not a tire)" },
         { "TheCar.setWheelSpring(0, Nothing)", "0",
           "setWheelSpring: Nothing datablock does not exist (or is not a spring)" },
         { "TheCar.setWheelTire(0, GoodTire)", "1", nullptr },
         { "TheCar.setWheelSpring(0, GoodSpring)", "1", nullptr },
         { "TheCar.setWheelSteering(2, 5)", "1", nullptr },
      };
      for (const Case& c : cases)
      {
         // Emptied for each case, so a message found below was printed by this call and not by an
         // earlier one.
         output.clear();
         const std::string script = std::string("$r = ") + c.call + ";";
         Con::evaluate(script.c_str(), false, "test");
         EXPECT_STREQ(Con::getVariable("$r"), c.result) << c.call;
         if (c.message)
         {
            EXPECT_TRUE(output.contains(c.message)) << c.call << ": " << output.all();
         }
      }
      // Being live takes both a tire and a spring, so this holds only if both accepted calls took
      // effect on wheel 0.
      EXPECT_TRUE(car->getWheel(0).isLive());
      // The script asked for 5 and the wheel holds 1: steering is clamped. Wheel 2 is a rear one
      // that starts at 0, so the value must come from the call.
      EXPECT_EQ(car->getWheel(2).steeringScale, 1.0f);
   }

   TEST_F(WheeledVehicleTest, TheSteeringThreadStandsAtHalfLessHalfTheSquaredSteeringOverTheLimit)
   {
      // Position 0.5 - 0.5 * (s * |s| / limit); a negative limit divides like any other.
      struct Case
      {
         F32 limit, yaw, position;
      };
      // First case: 0.3 x 0.3 / 0.6 = 0.15, so 0.5 - 0.075 = 0.425. Second: -1 x 1 / 1 = -1, so 1.
      // Third: the expected 1 means the steering stands at 1 and not at the yaw of 0.5, since 1 /
      // -1 = -1.
      for (const Case c : { Case{ 0.6f, 0.3f, 0.5f - 0.5f * (0.3f * 0.3f / 0.6f) }, Case{ 1.0f, -1.0f, 1.0f },
                            Case{ -1.0f, 0.5f, 1.0f } })
      {
         WheeledVehicleData* data = makeCarData();
         data->maxSteeringAngle = c.limit;
         WheeledVehicle* car = makeCar(data, Point3F(0, 0, 3), nullptr, nullptr);
         ASSERT_NE(car->getSteeringThread(), nullptr);
         Move turn;
         turn.yaw = c.yaw;
         // The tick takes the yaw into the steering; the thread's position is read only after time
         // has been advanced as well.
         car->processTick(&turn);
         car->advanceTime(0.01f);
         EXPECT_NEAR(car->getSteeringThread()->getPos(), c.position, 1e-5f)
            << "limit " << c.limit << " steering " << car->getSteering().x;
      }
   }

   TEST_F(WheeledVehicleTest, TiresTheScriptFitsOnANewDataBlockStay)
   {
      // The script callback runs last, after the wheels are reset.
      makeTire()->assignName("FitTire");
      makeSpring()->assignName("FitSpring");
      // The function is bound to the datablock's name, so it must be defined before the car gets
      // its datablock, and the datablock must be registered under that same name. That is why
      // makeCarData is not used here.
      Con::evaluate("function FittingCar::onNewDataBlock(%db, %obj)"
                    "{ %obj.setWheelTire(0, FitTire); %obj.setWheelSpring(0, FitSpring); }",
                    false, "test");
      WheeledVehicleData* data = new WheeledVehicleData;
      data->shapeName = gStringTable->insert(CarShape);
      data->mass = 100.0f;
      ASSERT_TRUE(data->assignDataBlockId() && data->registerObjectWithName("FittingCar"));
      Sim::getDataBlockGroup()->addObject(data);
      char error[256] = "";
      ASSERT_TRUE(data->preload(true, error)) << error;
      WheeledVehicle* car = makeCar(data, Point3F(0, 0, 3), nullptr, nullptr);
      EXPECT_TRUE(car->getWheel(0).isLive());
      // Only wheel 0 was fitted by the script. Wheel 1 staying empty shows that nothing else put
      // tires on.
      EXPECT_FALSE(car->getWheel(1).isLive());
   }

   TEST_F(WheeledVehicleTest, TheClientGetsTheWheelsAndTheirTireShapes)
   {
      makeFloor();
      connect();
      WheeledVehicle* car = makeCar(makeCarData(), Point3F(0, 0, 1.5f), makeTire(TireShape), makeSpring());
      car->setWheelSteering(2, -0.5f);
      WheeledVehicle* ghost = nullptr;
      // The ghost appears some steps after the car, so the loop polls and stops as soon as it
      // exists, giving up after 200 steps of 16.
      for (U32 i = 0; i < 200 && !ghost; i++)
      {
         step(16);
         ghost = ghostOf<WheeledVehicle>(car);
      }
      ASSERT_NE(ghost, nullptr);
      // Finding the ghost does not prove that its wheels are up to date; these steps give later
      // updates time to arrive.
      for (U32 i = 0; i < 60; i++)
         step(16);
      ASSERT_EQ(ghost->getWheelCount(), 4);
      for (S32 i = 0; i < 4; i++)
      {
         EXPECT_TRUE(ghost->getWheel(i).isLive()) << i;
         EXPECT_NE(ghost->getWheel(i).shapeInstance, nullptr) << i;
      }
      EXPECT_EQ(ghost->getWheel(2).steeringScale, -0.5f);
      EXPECT_STREQ(NetConnection::getLastError(), "");
   }

   TEST_F(WheeledVehicleTest, AGhostTakesWheelStatesPastItsForcesAndStepsOnWithoutNoNumber)
   {
      makeFloor();
      connect();
      WheeledVehicle* car = makeCar(makeCarData(), Point3F(0, 0, 1.5f), makeTire(), makeSpring());
      WheeledVehicle* ghost = nullptr;
      for (U32 i = 0; i < 200 && !ghost; i++)
      {
         step(16);
         ghost = ghostOf<WheeledVehicle>(car);
      }
      ASSERT_NE(ghost, nullptr);
      const F32 nan = std::numeric_limits<F32>::quiet_NaN();
      // Set on the server's car after the last step of the connection, so the server never ticks
      // with these values; they exist only to be packed.
      car->getWheel(0).spinVelocity = nan;
      car->getWheel(1).spinVelocity = 1.0e30f;
      car->getWheel(2).deformLateral = -1.0e30f;
      std::vector<U8> bytes(1500);
      BitStream out(bytes.data(), S32(bytes.size()));
      // The update is packed and unpacked by hand through two streams over the same bytes. Only
      // the position state is sent, and the result can be checked before the ghost has run a tick
      // on it.
      car->packUpdate(server, Vehicle::PositionMask, &out);
      BitStream in(bytes.data(), S32(bytes.size()));
      NetConnection::clearLastError();
      ghost->unpackUpdate(client, &in);
      EXPECT_STREQ(NetConnection::getLastError(), "");
      EXPECT_TRUE(std::isnan(ghost->getWheel(0).spinVelocity));
      EXPECT_EQ(ghost->getWheel(1).spinVelocity, 1.0e30f);
      EXPECT_EQ(ghost->getWheel(2).deformLateral, -1.0e30f);
      // Its own ticks and frames leave those wheels as sent and its body a number.
      for (U32 i = 0; i < 3; i++)
      {
         ghost->processTick(nullptr);
         ghost->advanceTime(0.016f);
      }
      EXPECT_TRUE(std::isnan(ghost->getWheel(0).spinVelocity));
      EXPECT_EQ(ghost->getWheel(1).spinVelocity, 1.0e30f);
      // The velocity stays as sent, but the position built up from it must not follow it out of
      // range, either from 1e30 or from NaN.
      EXPECT_TRUE(std::isfinite(ghost->getWheel(1).spinPosition));
      EXPECT_TRUE(std::isfinite(ghost->getWheel(0).spinPosition));
      EXPECT_TRUE(std::isfinite(ghost->getPosition().z));
      NetConnection::clearLastError();
   }

   TEST_F(WheeledVehicleTest, AGhostTakesABodyOfNoNumberEndlesslyFarOrUnturnedAndShowsItUnstepped)
   {
      makeFloor();
      connect();
      WheeledVehicle* car = makeCar(makeCarData(), Point3F(0, 0, 1.5f), makeTire(), makeSpring());
      WheeledVehicle* ghost = nullptr;
      for (U32 i = 0; i < 200 && !ghost; i++)
      {
         step(16);
         ghost = ghostOf<WheeledVehicle>(car);
      }
      ASSERT_NE(ghost, nullptr);
      const F32 nan = std::numeric_limits<F32>::quiet_NaN();
      const F32 inf = std::numeric_limits<F32>::infinity();
      struct Case
      {
         Point3F position;
         QuaternionF rotation;
      };
      for (const Case& c : { Case{ Point3F(nan, 0, 1.5f), QuaternionF(0, 0, 0, 1) },
                             Case{ Point3F(inf, -inf, 1.5f), QuaternionF(0, 0, 0, 1) },
                             Case{ Point3F(0, 0, 1.5f), QuaternionF(0, 0, 0, 0) },
                             Case{ Point3F(0, 0, 1.5f), QuaternionF(nan, 0, 0, 1) } })
      {
         SCOPED_TRACE(c.position.x);
         // The bad body exists on the server's car only while the update is packed. The copy is
         // put back right after, so each case starts from the same sound body.
         const Rigid kept = car->getRigid();
         car->getRigid().position = c.position;
         car->getRigid().rotation = c.rotation;
         std::vector<U8> bytes(1500);
         BitStream out(bytes.data(), S32(bytes.size()));
         car->packUpdate(server, Vehicle::PositionMask, &out);
         car->getRigid() = kept;
         BitStream in(bytes.data(), S32(bytes.size()));
         NetConnection::clearLastError();
         ghost->unpackUpdate(client, &in);
         EXPECT_STREQ(NetConnection::getLastError(), "");
         const Rigid& got = ghost->getRigid();
         EXPECT_TRUE(std::isnan(c.position.x) ? std::isnan(got.position.x) : got.position.x == c.position.x);
         EXPECT_EQ(got.position.y, c.position.y);
         EXPECT_TRUE(std::isnan(c.rotation.x) ? std::isnan(got.rotation.x) : got.rotation.x == c.rotation.x);
         // This is what tells the all-zero rotation apart: w must arrive as 0, neither normalised
         // nor replaced by the identity's 1.
         EXPECT_EQ(got.rotation.w, c.rotation.w);
         // Its ticks and frames leave the body as sent.
         for (U32 i = 0; i < 3; i++)
         {
            ghost->processTick(nullptr);
            // Interpolation is exercised too, since it is another path that could write a
            // recomputed position or rotation over the one received.
            ghost->interpolateBetweenTicks(0.5f);
            ghost->advanceTime(0.016f);
         }
         EXPECT_EQ(ghost->getRigid().position.y, c.position.y);
         EXPECT_EQ(ghost->getRigid().rotation.w, c.rotation.w);
      }
      NetConnection::clearLastError();
   }

   TEST_F(WheeledVehicleTest, AnUpdateNamingAMissingTireIsABadPacket)
   {
      connect();
      WheeledVehicle* car = makeCar(makeCarData(), Point3F(0, 0, 30), makeTire(), makeSpring());
      WheeledVehicle* ghost = nullptr;
      for (U32 i = 0; i < 200 && !ghost; i++)
      {
         step(16);
         ghost = ghostOf<WheeledVehicle>(car);
      }
      ASSERT_NE(ghost, nullptr);
      // The server names a tire the client no longer has.
      WheeledVehicleTire* gone = makeTire();
      // The order here is delicate. The tire must exist while the update is packed so that it can
      // be named, the car must be given another tire before this one is deleted, and the deletion
      // must come before the unpacking, which then looks for a tire that is gone.
      car->setWheelTire(0, gone);
      std::vector<U8> bytes(1500);
      BitStream out(bytes.data(), S32(bytes.size()));
      car->packUpdate(server, WheeledVehicle::WheelMask, &out);
      car->setWheelTire(0, ghost->getWheel(0).tire);
      gone->deleteObject();
      BitStream in(bytes.data(), S32(bytes.size()));
      NetConnection::clearLastError();
      ghost->unpackUpdate(client, &in);
      EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet WheeledVehicle::unpackUpdate()");
      NetConnection::clearLastError();
   }
}
