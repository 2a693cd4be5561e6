// The flyer, the hovercraft and the AI car: where they settle, what they do with nothing below, the
// flight ceiling, the hovercraft's brake and damping, what their ghosts refuse, and the AI car's
// steering, speed and arrival.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "fx/particle.h"
#include "fx/particleEmitter.h"
#include "game/missionArea.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"
#include "support/capturedOutput.h"
#include "vehicleTestWorld.h"
#include "vehicles/aiWheeledVehicle.h"
#include "vehicles/flyingVehicle.h"
#include "vehicles/hoverVehicle.h"
#include "water/waterBlock.h"
#include "sim/netConnection.h"

namespace vehicleKindsTest
{
   using namespace vehicleTestWorld;

   void writeShape(const char* name)
   {
      std::unique_ptr<TSShape> shape(DemoShapes::make(name));
      std::vector<char> buffer(4 << 20);
      MemStream out(U32(buffer.size()), buffer.data());
      ASSERT_TRUE(shape->write(out));
      ScratchDirectory::writeFile((std::string("shapes/") + name + ".dts").c_str(),
                                  std::string(buffer.data(), out.getPosition()));
   }

   class VehicleKindsTest : public VehicleWorld
   {
   protected:
      void SetUp() override
      {
         VehicleWorld::SetUp();
         for (const char* name : { "flyer", "hovercraft", "car" })
            writeShape(name);
      }

      /// A flat terrain at height 10 from the origin on.
      void makeTerrain()
      {
         installTerrainResource();
         TerrainFile file;
         for (U32 i = 0; i < 256 * 256; i++)
            file.heightMap[i] = U16(TerrainHeight * 32);
         file.buildGridMap();
         ASSERT_TRUE(file.save("shapes/flat.ter"));
         TerrainBlock* terrain = new TerrainBlock;
         terrain->setFileName("shapes/flat.ter");
         keep(terrain);
      }
      static constexpr F32 TerrainHeight = 10.0f;

      template <class T> T* base(T* data, const char* shape)
      {
         data->shapeName = gStringTable->insert(shape);
         data->mass = 100.0f;
         data->integration = 4;
         data->bodyRestitution = 0.2f;
         data->bodyFriction = 0.5f;
         data->maxEnergy = 100.0f;
         data->drag = 0.0f;
         return data;
      }

      FlyingVehicleData* makeFlyerData()
      {
         FlyingVehicleData* data = base(new FlyingVehicleData, "shapes/flyer.dts");
         data->minDrag = 60.0f;
         data->jetForce = 3000.0f;
         data->hoverHeight = 2.0f;
         data->verticalSurfaceForce = 5.0f;
         data->rotationalDrag = 50.0f;
         data->autoAngularForce = 200.0f;
         data->maxAutoSpeed = 5.0f;
         data->maneuveringForce = 2000.0f;
         data->vertThrustMultiple = 2.0f;
         return addDataBlock(data);
      }

      HoverVehicleData* makeHoverData()
      {
         HoverVehicleData* data = base(new HoverVehicleData, "shapes/hovercraft.dts");
         data->stabLenMin = 2.0f;
         data->stabLenMax = 2.0f;
         data->stabSpringConstant = 1000.0f;
         data->stabDampingConstant = 300.0f;
         data->dragForce = 0.01f;
         data->vertFactor = 0.0f;
         return addDataBlock(data);
      }

      template <class V, class D> V* make(D* data, const Point3F& at)
      {
         V* vehicle = new V;
         vehicle->setDataBlock(data);
         vehicle->setTransform(placed(at));
         return keep(vehicle);
      }

      template <class V> void run(V* vehicle, U32 ticks, const Move* move = nullptr)
      {
         for (U32 t = 0; t < ticks; t++)
            vehicle->processTick(move);
      }
   };

   //--- flyer ------------------------------------------------------------------------------------------

   TEST_F(VehicleKindsTest, TheFlyerSettlesAtItsHoverHeight)
   {
      makeFloor();
      FlyingVehicle* flyer = make<FlyingVehicle>(makeFlyerData(), Point3F(0, 0, 6));
      run(flyer, 1500);
      EXPECT_NEAR(flyer->getPosition().z, 2.0f, 0.1f);
      EXPECT_NEAR(flyer->getHeight(), 0.0f, 0.01f);
   }

   TEST_F(VehicleKindsTest, WithNothingBelowTheLiftCarriesNinetyPercent)
   {
      FlyingVehicleData* data = makeFlyerData();
      FlyingVehicle* flyer = make<FlyingVehicle>(data, Point3F(0, 0, 500));
      flyer->updateMove(&NullMove);
      flyer->getRigid().clearForces();
      flyer->updateForces(0.008f);
      EXPECT_NEAR(flyer->getRigid().force.z, -0.1f * 20.0f * 100.0f, 0.5f);
      EXPECT_NEAR(flyer->getHeight(), 1.0f, 1e-5f);
   }

   TEST_F(VehicleKindsTest, AboveTheCeilingTheJetIsCutAndThrustFadesOverTheRange)
   {
      MissionArea* area = new MissionArea;
      area->setDataField(gStringTable->insert("flightCeiling"), nullptr, "300");
      area->setDataField(gStringTable->insert("flightCeilingRange"), nullptr, "40");
      keep(area, "MissionArea");
      FlyingVehicle* flyer = make<FlyingVehicle>(makeFlyerData(), Point3F(0, 0, 250));
      flyer->setEnergyLevel(100.0f);
      Move turbo;
      turbo.trigger[3] = true;
      struct Case
      {
         F32 z, factor;
         bool jetting;
      } cases[] = { // The fade divides by ceiling + range (340), so the thrust is gone at 300 + 340.
                    { 250.0f, 1.0f, true },
                    { 310.0f, 1.0f - 10.0f / 340.0f, false },
                    { 470.0f, 0.5f, false },
                    { 640.0f, 0.0f, false },
                    { 700.0f, 0.0f, false }
      };
      for (const Case& c : cases)
      {
         flyer->setTransform(placed(Point3F(0, 0, c.z)));
         flyer->updateMove(&turbo);
         EXPECT_NEAR(flyer->getCeilingFactor(), c.factor, 1e-5f) << c.z;
         EXPECT_EQ(flyer->isJetting(), c.jetting) << c.z;
      }
      // Without a range any height above the ceiling cuts the thrust.
      area->setDataField(gStringTable->insert("flightCeilingRange"), nullptr, "0");
      flyer->setTransform(placed(Point3F(0, 0, 301.0f)));
      flyer->updateMove(&turbo);
      EXPECT_EQ(flyer->getCeilingFactor(), 0.0f);
      // A move without y takes the upward turbo.
      EXPECT_EQ(flyer->getThrustDirection(), 2);
      turbo.y = -0.5f;
      flyer->updateMove(&turbo);
      EXPECT_EQ(flyer->getThrustDirection(), 1);
   }

   TEST_F(VehicleKindsTest, ACeilingWithoutAPositiveFadeLengthFadesByItsOwnFormula)
   {
      // The factor above the ceiling c is 1 - (z - c) / (c + range), at least 0: a negative fade
      // length grows the thrust, a fade length of 0 cuts it.
      MissionArea* area = new MissionArea;
      keep(area, "MissionArea");
      FlyingVehicle* flyer = make<FlyingVehicle>(makeFlyerData(), Point3F(0, 0, 250));
      flyer->setEnergyLevel(100.0f);
      Move turbo;
      turbo.trigger[3] = true;
      turbo.x = 1.0f;
      turbo.y = 1.0f;
      const struct
      {
         const char *ceiling, *range;
         F32 z, factor;
      } cases[] = {
         { "300", "-400", 350.0f, 1.5f },
         { "300", "-400", 250.0f, 1.0f },
         { "-100", "50", 0.0f, 3.0f },
         { "300", "-300", 301.0f, 0.0f },
         { "0", "-1e-38", 1000.0f, std::numeric_limits<F32>::infinity() },
      };
      for (const auto& c : cases)
      {
         SCOPED_TRACE(testing::Message() << c.ceiling << " " << c.range << " at " << c.z);
         area->setDataField(gStringTable->insert("flightCeiling"), nullptr, c.ceiling);
         area->setDataField(gStringTable->insert("flightCeilingRange"), nullptr, c.range);
         flyer->setTransform(placed(Point3F(0, 0, c.z)));
         flyer->updateMove(&turbo);
         EXPECT_EQ(flyer->getCeilingFactor(), c.factor);
         EXPECT_EQ(flyer->isJetting(), c.factor == 1.0f);
         // An endless factor leaves the thrust out of the forces rather than make them endless.
         flyer->getRigid().clearForces();
         flyer->updateForces(0.008f);
         EXPECT_TRUE(flyer->getRigid().force.isFinite());
      }
   }

   TEST_F(VehicleKindsTest, TheCeilingComesAndGoesWithTheAreaOfThatName)
   {
      FlyingVehicle* flyer = make<FlyingVehicle>(makeFlyerData(), Point3F(0, 0, 400));
      flyer->updateMove(&NullMove);
      EXPECT_EQ(flyer->getCeilingFactor(), 1.0f);
      auto makeArea = [&](const char* name)
      {
         MissionArea* area = new MissionArea;
         area->setDataField(gStringTable->insert("flightCeiling"), nullptr, "300");
         area->setDataField(gStringTable->insert("flightCeilingRange"), nullptr, "0");
         EXPECT_TRUE(area->registerObjectWithName(name));
         return area;
      };
      MissionArea* first = makeArea("MissionArea");
      flyer->updateMove(&NullMove);
      EXPECT_EQ(flyer->getCeilingFactor(), 0.0f);
      first->deleteObject();
      flyer->updateMove(&NullMove);
      EXPECT_EQ(flyer->getCeilingFactor(), 1.0f);
      MissionArea* second = makeArea("SomeOtherArea");
      flyer->updateMove(&NullMove);
      EXPECT_EQ(flyer->getCeilingFactor(), 1.0f);
      second->assignName("MissionArea");
      flyer->updateMove(&NullMove);
      EXPECT_EQ(flyer->getCeilingFactor(), 0.0f);
      second->assignName("Renamed");
      flyer->updateMove(&NullMove);
      EXPECT_EQ(flyer->getCeilingFactor(), 1.0f);
      second->deleteObject();
   }

   TEST_F(VehicleKindsTest, AFlyerWithoutDragGetsOneAndAWarning)
   {
      FlyingVehicleData* data = base(new FlyingVehicleData, "shapes/flyer.dts");
      data->minDrag = 0.0f;
      data->maneuveringForce = 0.0f;
      addDataBlock(data);
      EXPECT_GT(data->minDrag, 0.0f);
      EXPECT_TRUE(std::isfinite(data->maxSpeed));
      EXPECT_NE(output.all().find("minDrag must be positive"), std::string::npos);
      EXPECT_FLOAT_EQ(data->maxSteeringAngle, 3.14159274f);
      EXPECT_GE(data->jetNode[0], 0);
      EXPECT_EQ(data->jetNode[2], data->jetNode[3]);
   }

   TEST_F(VehicleKindsTest, ASmallPositiveDragIsKept)
   {
      // maxSpeed = maneuveringForce / minDrag, with no warning for any positive drag.
      FlyingVehicleData* data = base(new FlyingVehicleData, "shapes/flyer.dts");
      data->minDrag = 0.005f;
      data->maneuveringForce = 10.0f;
      addDataBlock(data);
      EXPECT_EQ(data->minDrag, 0.005f);
      EXPECT_FLOAT_EQ(data->maxSpeed, 2000.0f);
      EXPECT_EQ(output.all().find("minDrag must be positive"), std::string::npos);
   }

   TEST_F(VehicleKindsTest, AFlyerWithoutDragButWithForceHasAnInfiniteTopSpeed)
   {
      FlyingVehicleData* data = base(new FlyingVehicleData, "shapes/flyer.dts");
      data->minDrag = 0.0f;
      data->maneuveringForce = 2000.0f;
      addDataBlock(data);
      EXPECT_EQ(data->minDrag, 0.0f);
      EXPECT_EQ(data->maxSpeed, std::numeric_limits<F32>::infinity());
      EXPECT_EQ(output.all().find("minDrag must be positive"), std::string::npos);
   }

   TEST_F(VehicleKindsTest, InfiniteSpeedsAndSteeringLimitAreKeptAndTheFlyerStaysANumber)
   {
      // Below an infinite maxAutoSpeed the stabilisers always work (a = 1 - s / inf = 1); past an
      // infinite minTrailSpeed no contrail shows; an infinite steering limit clamps nothing.
      makeFloor();
      FlyingVehicleData* data = base(new FlyingVehicleData, "shapes/flyer.dts");
      data->minDrag = 60.0f;
      data->jetForce = 3000.0f;
      data->maneuveringForce = 2000.0f;
      data->maxAutoSpeed = std::numeric_limits<F32>::infinity();
      data->minTrailSpeed = std::numeric_limits<F32>::infinity();
      data->maxSteeringAngle = std::numeric_limits<F32>::infinity();
      addDataBlock(data);
      EXPECT_EQ(data->maxAutoSpeed, std::numeric_limits<F32>::infinity());
      EXPECT_EQ(data->minTrailSpeed, std::numeric_limits<F32>::infinity());
      EXPECT_EQ(data->maxSteeringAngle, std::numeric_limits<F32>::infinity());
      EXPECT_EQ(output.all().find("must be finite"), std::string::npos);

      connect();
      FlyingVehicle* flyer = make<FlyingVehicle>(data, Point3F(0, 0, 6));
      Move turn;
      turn.yaw = 0.5f;
      turn.y = 1.0f;
      for (U32 i = 0; i < 100; i++)
         flyer->processTick(&turn);
      EXPECT_NEAR(flyer->getSteering().x, 50.0f, 1e-3f);
      const Point3F p = flyer->getPosition();
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));

      // The ghost's steering, sent as a share of an infinite limit, stays a number.
      FlyingVehicle* ghost = nullptr;
      for (U32 t = 0; t < 20000 && !(ghost = ghostOf<FlyingVehicle>(flyer)); t += 16)
         step();
      ASSERT_NE(ghost, nullptr);
      for (U32 i = 0; i < 10; i++)
         step();
      EXPECT_TRUE(std::isfinite(ghost->getSteering().x));
      EXPECT_TRUE(std::isfinite(ghost->getSteering().y));
      const Point3F g = ghost->getPosition();
      EXPECT_TRUE(std::isfinite(g.x) && std::isfinite(g.y) && std::isfinite(g.z));
   }

   TEST_F(VehicleKindsTest, CoefficientsThatAreNotFiniteAreKeptAndOnlyTheirTermsAddNothing)
   {
      // Each coefficient, set after its datablock is added to an infinity either way or to no number,
      // keeps that value; the term it scales adds nothing, while gravity, the lift and the other
      // terms still act, so the flyer turning, thrusting and jetting up stays a number.
      constexpr F32 inf = std::numeric_limits<F32>::infinity();
      const F32 values[] = { inf, -inf, std::numeric_limits<F32>::quiet_NaN() };
      F32 FlyingVehicleData::*const fields[] = {
         &FlyingVehicleData::maneuveringForce,
         &FlyingVehicleData::horizontalSurfaceForce,
         &FlyingVehicleData::verticalSurfaceForce,
         &FlyingVehicleData::autoInputDamping,
         &FlyingVehicleData::steeringForce,
         &FlyingVehicleData::steeringRollForce,
         &FlyingVehicleData::rollForce,
         &FlyingVehicleData::autoAngularForce,
         &FlyingVehicleData::rotationalDrag,
         &FlyingVehicleData::autoLinearForce,
         &FlyingVehicleData::hoverHeight,
         &FlyingVehicleData::createHoverHeight,
         &FlyingVehicleData::vertThrustMultiple,
         &FlyingVehicleData::minDrag,
      };
      auto finite = [](const Point3F& p) { return p.isFinite(); };
      makeFloor();
      Move move;
      move.yaw = 0.3f;
      move.pitch = 0.2f;
      move.x = 0.5f;
      move.trigger[3] = true;
      for (size_t f = 0; f < std::size(fields); f++)
         for (F32 value : values)
         {
            SCOPED_TRACE(testing::Message() << "field " << f << " value " << value);
            FlyingVehicleData* data = makeFlyerData();
            data->jetEnergyDrain = 0.0f;
            data->minJetEnergy = 0.0f;
            data->*fields[f] = value;
            FlyingVehicle* flyer = make<FlyingVehicle>(data, Point3F(0, 0, 6));
            if (fields[f] == &FlyingVehicleData::createHoverHeight)
               flyer->useCreateHeight(true);
            // Moving and turning, slower than the stabilisers' limit, every term has something to scale.
            flyer->getRigid().linearMomentum.set(100.0f, 200.0f, -100.0f);
            flyer->getRigid().angularMomentum.set(10.0f, 5.0f, 2.0f);
            flyer->getRigid().updateVelocity();
            flyer->updateMove(&move);
            flyer->updateForces(0.032f);
            EXPECT_TRUE(finite(flyer->getRigid().force));
            EXPECT_TRUE(finite(flyer->getRigid().turningMoment));
            EXPECT_FALSE(flyer->getRigid().force.isZero());
            run(flyer, 100, &move);
            EXPECT_TRUE(finite(flyer->getPosition()));
            EXPECT_TRUE(finite(flyer->getRigid().linearMomentum));
            EXPECT_TRUE(finite(flyer->getRigid().angularMomentum));
            EXPECT_TRUE(std::isfinite(flyer->getSteering().x) && std::isfinite(flyer->getSteering().y));
            const F32 kept = data->*fields[f];
            EXPECT_TRUE(kept == value || (std::isnan(kept) && std::isnan(value)));
            flyer->deleteObject();
         }
   }

   TEST_F(VehicleKindsTest, AFlyerGivenANewDatablockWhileJettingMakesItsJetThreadsAnew)
   {
      // The new datablock's shape instance replaces the old one and the jet threads made on it: the
      // flyer, its nozzles animated as a client animates them, takes a second and a third datablock.
      FlyingVehicleData* data = makeFlyerData();
      FlyingVehicle* flyer = new FlyingVehicle;
      flyer->setNetFlags(flyer->getNetFlags() | NetObject::IsGhost);
      flyer->setDataBlock(data);
      flyer->setTransform(placed(Point3F(0, 0, 50)));
      keep(flyer);
      flyer->setEnergyLevel(100.0f);
      Move up;
      up.trigger[3] = true;
      for (FlyingVehicleData* next : { makeFlyerData(), makeFlyerData() })
      {
         flyer->updateMove(&up);
         for (U32 i = 0; i < 20; i++)
            flyer->advanceTime(0.1f);
         EXPECT_TRUE(flyer->setDataBlock(next));
      }
      flyer->updateMove(&up);
      flyer->advanceTime(0.1f);
   }

   TEST_F(VehicleKindsTest, ANegativeSteeringLimitDividesTheSteeringAndTurns)
   {
      // Clamped to [1, -1] any turn gives steering (1, 1); divided by -1 it turns as (-1, -1) does
      // under a limit of 1.
      FlyingVehicleData* negative = makeFlyerData();
      negative->maxSteeringAngle = -1.0f;
      FlyingVehicleData* positive = makeFlyerData();
      positive->maxSteeringAngle = 1.0f;
      FlyingVehicle* turned = make<FlyingVehicle>(negative, Point3F(0, 0, 500));
      FlyingVehicle* still = make<FlyingVehicle>(negative, Point3F(50, 0, 500));
      FlyingVehicle* control = make<FlyingVehicle>(positive, Point3F(100, 0, 500));
      Move turn, full;
      turn.yaw = 0.5f;
      full.yaw = full.pitch = -1.0f;
      turned->updateMove(&turn);
      still->updateMove(&NullMove);
      control->updateMove(&full);
      EXPECT_EQ(turned->getSteering(), Point2F(1.0f, 1.0f));
      EXPECT_EQ(control->getSteering(), Point2F(-1.0f, -1.0f));
      for (FlyingVehicle* f : { turned, still, control })
      {
         f->getRigid().clearForces();
         f->updateForces(0.008f);
      }
      const Point3F m = turned->getRigid().turningMoment;
      EXPECT_FLOAT_EQ(m.x, control->getRigid().turningMoment.x);
      EXPECT_FLOAT_EQ(m.y, control->getRigid().turningMoment.y);
      EXPECT_FLOAT_EQ(m.z, control->getRigid().turningMoment.z);
      EXPECT_NE(m.z, still->getRigid().turningMoment.z);
   }

   TEST_F(VehicleKindsTest, ASteeringLimitOfNoNumberIsKeptAndClampsNothing)
   {
      FlyingVehicleData* data = base(new FlyingVehicleData, "shapes/flyer.dts");
      data->minDrag = 60.0f;
      data->maxSteeringAngle = NAN;
      addDataBlock(data);
      EXPECT_TRUE(std::isnan(data->maxSteeringAngle));
      FlyingVehicle* flyer = make<FlyingVehicle>(data, Point3F(0, 0, 500));
      Move turn;
      turn.yaw = 0.5f;
      turn.pitch = -4.0f;
      flyer->updateMove(&turn);
      flyer->updateMove(&turn);
      EXPECT_EQ(flyer->getSteering().x, 1.0f);
      EXPECT_EQ(flyer->getSteering().y, -8.0f);
      // Divided by no number the steering would turn the moments into NaN.
      flyer->getRigid().clearForces();
      flyer->updateForces(0.008f);
      const Point3F m = flyer->getRigid().turningMoment;
      EXPECT_TRUE(std::isfinite(m.x) && std::isfinite(m.y) && std::isfinite(m.z));
   }

   //--- hovercraft -------------------------------------------------------------------------------------

   TEST_F(VehicleKindsTest, TheHovercraftRidesAtItsSpringHeight)
   {
      makeTerrain();
      HoverVehicle* craft = make<HoverVehicle>(makeHoverData(), Point3F(100, 100, TerrainHeight + 3));
      run(craft, 1500);
      // Two springs of 1000 carry 100 x 20: each compressed by 1 of its 2, so it rides 1 up.
      EXPECT_NEAR(craft->getPosition().z - TerrainHeight, 2.0f - 2000.0f / (2.0f * 1000.0f), 0.05f);
      EXPECT_FALSE(craft->isFloating());
   }

   TEST_F(VehicleKindsTest, ASubmergedStabiliserIsPressedInByItsLengthAtAnyDepth)
   {
      // Water from 0 to 20; the craft level and still at 5 and at 15 below its surface.
      WaterBlock* water = new WaterBlock;
      water->setTransform(placed(Point3F(-50, -50, 0)));
      water->setScale(Point3F(100, 100, 20));
      keep(water);
      HoverVehicle* craft = make<HoverVehicle>(makeHoverData(), Point3F(0, 0, 15));
      for (F32 z : { 15.0f, 5.0f })
      {
         craft->setTransform(placed(Point3F(0, 0, z)));
         craft->updateMove(&NullMove);
         craft->getRigid().clearForces();
         craft->updateForces(0.008f);
         // Two springs of 1000 pressed in by their length 2, less the weight 100 x 20.
         EXPECT_NEAR(craft->getRigid().force.z, 2.0f * 1000.0f * 2.0f - 2000.0f, 0.01f) << z;
         EXPECT_FALSE(craft->isFloating());
      }
   }

   TEST_F(VehicleKindsTest, TheHovercraftFallsWithFloatingGravityAndRightsItself)
   {
      HoverVehicleData* data = makeHoverData();
      data->floatingGravMag = 0.5f;
      HoverVehicle* craft = make<HoverVehicle>(data, Point3F(0, 0, 500));
      MatrixF tilted(Euler3F(0.3f, 0.0f, 0.0f));
      tilted.setPosition(Point3F(0, 0, 500));
      craft->setTransform(tilted);
      craft->updateMove(&NullMove);
      craft->getRigid().clearForces();
      craft->updateForces(0.008f);
      EXPECT_NEAR(craft->getRigid().force.z, -20.0f * 100.0f * 0.5f, 0.01f);
      EXPECT_TRUE(craft->isFloating());
      // Turned about x, the restoring moment turns it back about x.
      const Point3F up = tilted.getColumn(2);
      const Point3F expected = mCross(up, Point3F(0, 0, 1)) * data->restorativeForce;
      EXPECT_NEAR(craft->getRigid().turningMoment.x, expected.x, 1e-3f);
      EXPECT_NE(craft->getRigid().turningMoment.x, 0.0f);
   }

   TEST_F(VehicleKindsTest, TheRestoringMomentIsTheTiltsCrossProductAtAnyTilt)
   {
      // up x (0, 0, 1) times restorativeForce: the sine of the tilt, past a quarter turn too, and
      // nothing exactly upside down.
      HoverVehicleData* data = makeHoverData();
      HoverVehicle* craft = make<HoverVehicle>(data, Point3F(0, 0, 500));
      struct Case
      {
         F32 degrees;
         F32 moment;
      } cases[] = { { 60.0f, data->restorativeForce * std::sin(M_PI_F / 3.0f) },
                    { 170.0f, data->restorativeForce * std::sin(M_PI_F / 18.0f) },
                    { 180.0f, 0.0f } };
      for (const Case& c : cases)
      {
         MatrixF turned(Euler3F(0.0f, c.degrees * M_PI_F / 180.0f, 0.0f));
         turned.setPosition(Point3F(0, 0, 500));
         craft->setTransform(turned);
         craft->updateMove(&NullMove);
         craft->getRigid().clearForces();
         craft->updateForces(0.008f);
         EXPECT_NEAR(craft->getRigid().turningMoment.len(), c.moment, 1e-3f) << c.degrees;
      }
   }

   TEST_F(VehicleKindsTest, HoverDampingIsCappedAndTheBrakeActsOnlyWhenCoasting)
   {
      makeTerrain();
      HoverVehicleData* data = makeHoverData();
      const Point3F at(100, 100, TerrainHeight + 1.5f);
      HoverVehicle* craft = make<HoverVehicle>(data, at);
      // A rider aboard: the brake is the coasting driver's (nobody aboard, the craft holds where it
      // stands, below).
      StaticShapeData* riderData = new StaticShapeData;
      riderData->shapeName = gStringTable->insert(CrateShape);
      addDataBlock(riderData);
      StaticShape* rider = new StaticShape;
      rider->setDataBlock(riderData);
      rider->setTransform(placed(at + Point3F(0, 0, 1)));
      keep(rider);
      craft->mountObject(rider, 0);
      auto forceWith = [&](const Point3F& velocity, const Move& move)
      {
         craft->setTransform(placed(at));
         craft->getRigid().linearMomentum = velocity * 100.0f;
         craft->getRigid().updateVelocity();
         craft->updateMove(&move);
         craft->getRigid().clearForces();
         craft->updateForces(0.008f);
         return craft->getRigid().force;
      };
      Move coast;
      EXPECT_FLOAT_EQ(forceWith(Point3F(0, 0, 5), coast).z, forceWith(Point3F(0, 0, 10), coast).z);
      EXPECT_GT(forceWith(Point3F(0, 0, 0.3f), coast).z, forceWith(Point3F(0, 0, 0.6f), coast).z);

      // The brake: brakingForce against the velocity, only while no thrust is asked for (steering is
      // none) and the speed is neither 0 nor brakingActivationSpeed or more.
      data->brakingActivationSpeed = 5.0f;
      Move throttle, reverse, strafeRight, strafeLeft, steer;
      throttle.y = 0.5f;
      reverse.y = -0.5f;
      strafeRight.x = 0.5f;
      strafeLeft.x = -0.5f;
      steer.yaw = 0.1f;
      struct Case
      {
         Point3F velocity;
         const Move* move;
         bool brakes;
      } cases[] = { { Point3F(0, 0, 0), &coast, false },       { Point3F(1, 0, 0), &coast, true },
                    { Point3F(4.9f, 0, 0), &coast, true },     { Point3F(5, 0, 0), &coast, false },
                    { Point3F(1, 0, 0), &throttle, false },    { Point3F(1, 0, 0), &reverse, false },
                    { Point3F(1, 0, 0), &strafeRight, false }, { Point3F(1, 0, 0), &strafeLeft, false },
                    { Point3F(1, 0, 0), &steer, true },        { Point3F(0.6f, 0.8f, 0), &coast, true },
                    { Point3F(0, 2.4f, 3.2f), &coast, true },  { Point3F(0, 3, 4), &coast, false } };
      for (const Case& c : cases)
      {
         SCOPED_TRACE(::testing::Message() << c.velocity.x << " " << c.velocity.y << " " << c.velocity.z);
         data->brakingForce = 0.0f;
         const Point3F free = forceWith(c.velocity, *c.move);
         data->brakingForce = 300.0f;
         const Point3F brake = forceWith(c.velocity, *c.move) - free;
         const Point3F expected = c.brakes ? -c.velocity * (300.0f / c.velocity.len()) : Point3F(0, 0, 0);
         EXPECT_NEAR(brake.x, expected.x, 0.01f);
         EXPECT_NEAR(brake.y, expected.y, 0.01f);
         EXPECT_NEAR(brake.z, expected.z, 0.01f);
      }

      // Nobody aboard, on the ground, without thrust: whatever the brake, the force along the ground
      // stops the craft within the sub-step (mass 100, 0.01 units/s, 0.008 s: 125) and no more, and
      // at most what the stabilisers carry stops a faster one.
      craft->unmountObject(rider);
      for (F32 brake : { 0.0f, 300.0f })
      {
         SCOPED_TRACE(brake);
         data->brakingForce = brake;
         EXPECT_NEAR(forceWith(Point3F(0.01f, 0, 0), coast).x, -125.0f, 0.01f);
         EXPECT_NEAR(forceWith(Point3F(0, 0.01f, 0), coast).y, -125.0f, 0.01f);
         const Point3F fast = forceWith(Point3F(100.0f, 0, 0), coast);
         EXPECT_LT(fast.x, -100.0f);
         // Gravity 20 on the mass of 100 and the drag of 0.01 a unit of speed on top.
         EXPECT_NEAR(-fast.x, fast.z + 100.0f * 20.0f + 0.01f * 100.0f, 1.0f) << "the hold is the stabilisers' load";
      }
   }

   TEST_F(VehicleKindsTest, AParkedHovercraftHoldsOnSlopesUpToFortyFiveDegreesAndSlidesOnSteeper)
   {
      // Ground rising along y at the given slope; the craft set down on it facing uphill or across,
      // nobody aboard unless a rider is named (then only the driver's brake, here none, holds it).
      installTerrainResource();
      HoverVehicleData* data = makeHoverData();
      StaticShapeData* riderData = new StaticShapeData;
      riderData->shapeName = gStringTable->insert(CrateShape);
      addDataBlock(riderData);
      struct Case
      {
         F32 degrees;
         bool across;
         bool rider;
         bool holds;
      } cases[] = { { 20, false, false, true }, { 40, false, false, true },  { 40, true, false, true },
                    { 30, false, true, false }, { 50, false, false, false }, { 60, true, false, false } };
      for (const Case& c : cases)
      {
         SCOPED_TRACE(::testing::Message()
                      << c.degrees << (c.across ? " across" : " uphill") << (c.rider ? " ridden" : ""));
         const F32 angle = c.degrees * M_PI_F / 180.0f;
         const F32 rise = std::tan(angle);
         // Up to square 100 (800 units); the craft starts at square 50, so it may slide 400.
         TerrainFile file;
         for (U32 y = 0; y < 256; y++)
            for (U32 x = 0; x < 256; x++)
               file.heightMap[TerrainFile::index(x, y)] =
                  U16((TerrainHeight + F32(getMin(y, 100u)) * 8.0f * rise) * 32.0f);
         file.buildGridMap();
         // A file of its own: a terrain once loaded is kept by its name.
         const std::string name = "shapes/slope" + std::to_string(&c - cases) + ".ter";
         ASSERT_TRUE(file.save(name.c_str()));
         TerrainBlock* terrain = new TerrainBlock;
         terrain->setFileName(name.c_str());
         keep(terrain);

         // Square 50 of the slope (the block's corner lies at its position).
         const Point3F ground = terrain->getPosition() + Point3F(803.0f, 403.0f, TerrainHeight + 403.0f * rise);
         MatrixF at(Euler3F(-angle, 0.0f, 0.0f));
         if (c.across)
            at.mul(MatrixF(Euler3F(0.0f, 0.0f, M_PI_F / 2.0f)));
         const Point3F up = at.getColumn(2);
         ASSERT_NEAR(up.z, std::cos(angle), 1e-4f);
         ASSERT_NEAR(up.y, -std::sin(angle), 1e-4f) << "the craft leans as the ground does";
         at.setPosition(ground + up * 1.0f);
         HoverVehicle* craft = new HoverVehicle;
         craft->setDataBlock(data);
         craft->setTransform(at);
         keep(craft);
         StaticShape* rider = nullptr;
         if (c.rider)
         {
            rider = new StaticShape;
            rider->setDataBlock(riderData);
            rider->setTransform(at);
            keep(rider);
            craft->mountObject(rider, 0);
         }

         // 200 ticks, 6.4 s: at 50 degrees the pull the hold cannot take, 20 x (sin - cos) a unit of
         // mass, takes it some 50 units downhill.
         const Point3F start = craft->getPosition();
         run(craft, 200);
         const Point3F moved = craft->getPosition() - start;
         if (c.holds)
            EXPECT_LT(Point2F(moved.x, moved.y).len(), 0.5f);
         else
            EXPECT_LT(moved.y, -5.0f) << "slides downhill";

         if (rider)
         {
            craft->unmountObject(rider);
            rider->deleteObject();
         }
         craft->deleteObject();
         terrain->deleteObject();
      }
   }

   TEST_F(VehicleKindsTest, AHovercraftWithoutThrustUsesItsShortestStabilisers)
   {
      HoverVehicleData* data = base(new HoverVehicleData, "shapes/hovercraft.dts");
      data->stabLenMin = 0.75f;
      addDataBlock(data);
      EXPECT_FLOAT_EQ(data->maxThrustSpeed, 0.0f);
      HoverVehicle* craft = make<HoverVehicle>(data, Point3F(0, 0, 500));
      EXPECT_FLOAT_EQ(craft->getStabiliserLength(), 0.75f);
      craft->updateMove(&NullMove);
      craft->updateForces(0.008f);
      EXPECT_TRUE(std::isfinite(craft->getRigid().force.z));
   }

   TEST_F(VehicleKindsTest, AHovercraftsGreatThrustPushesInFull)
   {
      // High in the air nothing is below: floating, the thrust pushes at floatingThrustFactor.
      HoverVehicleData* data = base(new HoverVehicleData, "shapes/hovercraft.dts");
      data->mainThrustForce = 1.0e13f;
      addDataBlock(data);
      HoverVehicle* craft = make<HoverVehicle>(data, Point3F(0, 0, 500));
      Move move;
      move.y = 1.0f;
      craft->updateMove(&move);
      craft->updateForces(0.008f);
      EXPECT_FLOAT_EQ(craft->getRigid().force.y, 1.0e13f * data->floatingThrustFactor);
   }

   TEST_F(VehicleKindsTest, HoverThrustNearTheFloatRangeIsKeptAndItsStabilisersStayNumbers)
   {
      // Each force is finite, but their sum is not: the server keeps them as set, without a word.
      HoverVehicleData* data = base(new HoverVehicleData, "shapes/hovercraft.dts");
      data->mainThrustForce = 3.0e38f;
      data->strafeThrustForce = 3.0e38f;
      data->reverseThrustForce = -3.0e38f;
      addDataBlock(data);
      EXPECT_EQ(data->mainThrustForce, 3.0e38f);
      EXPECT_EQ(data->strafeThrustForce, 3.0e38f);
      EXPECT_EQ(data->reverseThrustForce, -3.0e38f);
      EXPECT_EQ(data->maxThrustSpeed, std::numeric_limits<F32>::infinity());
      EXPECT_EQ(output.all().find("thrust forces"), std::string::npos);
      EXPECT_EQ(output.all().find("must be finite"), std::string::npos);
      HoverVehicle* craft = make<HoverVehicle>(data, Point3F(0, 0, 500));
      Move move;
      move.y = 1.0f;
      move.x = 1.0f;
      craft->updateMove(&move);
      craft->updateForces(0.008f);
      EXPECT_TRUE(std::isfinite(craft->getRigid().force.y));
      // An endless top speed leaves the stabilisers at their resting length.
      EXPECT_FLOAT_EQ(craft->getStabiliserLength(), data->stabLenMin);
   }

   TEST_F(VehicleKindsTest, AHovercraftOfValuesThatAreNoNumberOrEndlessStaysANumber)
   {
      // Set after its add, as a server's script sets them and its clients take them: the step holds
      // them where it integrates, so the craft driven over the ground keeps a place.
      makeTerrain();
      HoverVehicleData* data = makeHoverData();
      const F32 nan = std::numeric_limits<F32>::quiet_NaN(), inf = std::numeric_limits<F32>::infinity();
      data->stabLenMin = nan;
      data->stabLenMax = inf;
      data->gyroDrag = nan;
      data->strafeThrustForce = nan;
      data->mainThrustForce = inf;
      data->dragForce = inf;
      data->turboFactor = nan;
      HoverVehicle* craft = make<HoverVehicle>(data, Point3F(100, 100, TerrainHeight + 3));
      EXPECT_EQ(craft->getStabiliserLength(), 0.0f);
      Move move;
      move.x = 1.0f;
      move.y = 1.0f;
      run(craft, 200, &move);
      const Point3F at = craft->getPosition();
      EXPECT_TRUE(at.isFinite()) << at.x << " " << at.y;
   }

   TEST_F(VehicleKindsTest, HoverJetParticlesComeOnlyWithTheBackActivationSequence)
   {
      // The program starts the particle pool with the game.
      ParticleEngine::init();
      ParticleEngine::random.setSeed(1);
      connect();
      ParticleData* puff = new ParticleData;
      puff->lifetimeMS = 5000;
      puff->assignName("HoverJetPuff");
      addDataBlock(puff);
      ParticleEmitterData* jet = new ParticleEmitterData;
      jet->particleString = gStringTable->insert("HoverJetPuff");
      jet->ejectionPeriodMS = 10;
      addDataBlock(jet);
      // The hovercraft with its nozzles, but its back activation sequence named otherwise.
      {
         std::unique_ptr<TSShape> shape(DemoShapes::make("hovercraft"));
         const S32 name = shape->findName("activateBack");
         ASSERT_GE(name, 0);
         shape->names[name] = gStringTable->insert("idleBack");
         std::vector<char> buffer(4 << 20);
         MemStream out(U32(buffer.size()), buffer.data());
         ASSERT_TRUE(shape->write(out));
         ScratchDirectory::writeFile("shapes/hovercraftIdle.dts", std::string(buffer.data(), out.getPosition()));
      }
      auto jetParticles = [&]()
      {
         U32 emitters = 0, particles = 0;
         for (SimObject* member : *client)
            if (ParticleEmitter* emitter = dynamic_cast<ParticleEmitter*>(member))
            {
               emitters++;
               particles += emitter->getParticleCount();
            }
         return std::make_pair(emitters, particles);
      };
      const struct
      {
         const char* shape;
         bool jets;
      } cases[] = { { "shapes/hovercraftIdle.dts", false }, { "shapes/hovercraft.dts", true } };
      for (const auto& c : cases)
      {
         HoverVehicleData* data = base(new HoverVehicleData, c.shape);
         data->jetEmitter[HoverVehicleData::ForwardJetEmitter] = jet;
         addDataBlock(data);
         ASSERT_GE(data->jetNode[0], 0) << c.shape;
         HoverVehicle* craft = new HoverVehicle;
         craft->setNetFlags(craft->getNetFlags() | NetObject::IsGhost);
         craft->setDataBlock(data);
         craft->setTransform(placed(Point3F(0, 0, 50)));
         keep(craft);
         craft->setEnergyLevel(100.0f);
         Move forward;
         forward.y = 1.0f;
         forward.trigger[3] = true;
         craft->updateMove(&forward);
         ASSERT_TRUE(craft->isJetting()) << c.shape;
         ASSERT_EQ(craft->getThrustDirection(), 0) << c.shape;
         const auto before = jetParticles();
         craft->advanceTime(0.1f);
         const auto after = jetParticles();
         // Two nozzles forward, each with its own emitter.
         EXPECT_EQ(after.first - before.first, c.jets ? 2u : 0u) << c.shape;
         EXPECT_EQ(after.second > before.second, c.jets) << c.shape;
      }
      // The client's emitters go with its connection, before the pool.
      client->deleteObject();
      ParticleEngine::destroy();
   }

   //--- searches left out -----------------------------------------------------------------------------

   /// Every vehicle's body after every tick, bit for bit, with the repeated contact searches left out
   /// or made: a flyer and a hovercraft come to rest in the air over the terrain, one is moved by a
   /// script, and a second hovercraft comes down onto the resting one (new pairs, contacts) and is taken away.
   TEST_F(VehicleKindsTest, SearchesLeftOutWhereTheyWouldFindNothingAgainChangeNoTick)
   {
      makeTerrain();
      FlyingVehicleData* flyerData = makeFlyerData();
      HoverVehicleData* hoverData = makeHoverData();
      auto runAll = [&](bool skip, U32* skipped)
      {
         Vehicle::sSkipRepeatedSearches = skip;
         FlyingVehicle* flyer = make<FlyingVehicle>(flyerData, Point3F(100, 100, TerrainHeight + 5));
         HoverVehicle* craft = make<HoverVehicle>(hoverData, Point3F(120, 100, TerrainHeight + 3));
         HoverVehicle* dropped = nullptr;
         std::vector<U8> trace;
         auto record = [&](Vehicle* v)
         {
            const Rigid& r = v->getRigid();
            for (const void* field :
                 { static_cast<const void*>(&r.position), static_cast<const void*>(&r.linearMomentum),
                   static_cast<const void*>(&r.angularMomentum) })
               trace.insert(trace.end(), static_cast<const U8*>(field),
                            static_cast<const U8*>(field) + sizeof(Point3F));
            trace.insert(trace.end(), reinterpret_cast<const U8*>(&r.rotation),
                         reinterpret_cast<const U8*>(&r.rotation) + sizeof(QuaternionF));
         };
         for (U32 t = 0; t < 1400; t++)
         {
            if (t == 500)
               craft->setTransform(placed(Point3F(121, 101, TerrainHeight + 2)));
            if (t == 800)
               dropped = make<HoverVehicle>(hoverData, Point3F(121.3f, 101, TerrainHeight + 6));
            if (t == 1100 && dropped)
               dropped->setTransform(placed(Point3F(160, 160, TerrainHeight + 3)));
            for (Vehicle* v :
                 { static_cast<Vehicle*>(flyer), static_cast<Vehicle*>(craft), static_cast<Vehicle*>(dropped) })
               if (v)
               {
                  v->processTick(nullptr);
                  record(v);
               }
         }
         *skipped =
            flyer->getSkippedSearches() + craft->getSkippedSearches() + (dropped ? dropped->getSkippedSearches() : 0);
         for (Vehicle* v :
              { static_cast<Vehicle*>(flyer), static_cast<Vehicle*>(craft), static_cast<Vehicle*>(dropped) })
            if (v)
               v->deleteObject();
         Vehicle::sSkipRepeatedSearches = true;
         return trace;
      };
      U32 skipped = 0, made = 0;
      const std::vector<U8> full = runAll(false, &made);
      const std::vector<U8> fast = runAll(true, &skipped);
      EXPECT_EQ(made, 0u);
      EXPECT_GT(skipped, 1000u);
      ASSERT_EQ(full.size(), fast.size());
      EXPECT_TRUE(full == fast);
   }

   //--- the kinds on the wire -------------------------------------------------------------------------

   /// A flyer or hovercraft whose thrust direction a test sets, to send one no kind has.
   template <class V> class Steered : public V
   {
   public:
      void setThrustDirection(S32 direction) { this->mThrustDirection = direction; }
   };

   TEST_F(VehicleKindsTest, AfterAFullControlStateInWaterTheFlyersNextTickIsTheServers)
   {
      // A pool 3 deep over the floor; the flyer, driven by the client, hovers in it.
      makeFloor();
      WaterBlock* water = new WaterBlock;
      water->setTransform(placed(Point3F(-50, -50, 0)));
      water->setScale(Point3F(100, 100, 3));
      keep(water);
      connect();
      FlyingVehicle* flyer = make<FlyingVehicle>(makeFlyerData(), Point3F(0, 0, 2));
      server->setControlObject(flyer);
      FlyingVehicle* ghost = nullptr;
      for (U32 t = 0; t < 20000 && !(ghost = dynamic_cast<FlyingVehicle*>(client->getControlObject())); t += 16)
         step();
      ASSERT_NE(ghost, nullptr);
      ASSERT_NE(ghost, flyer);
      for (U32 i = 0; i < 10; i++)
         step();
      ASSERT_GT(flyer->getWaterCoverage(), 0.1f);

      // The client's flyer is somewhere dry when the server's full state comes.
      ghost->setTransform(placed(Point3F(0, 80, 5)));
      ghost->processTick(&NullMove);
      ASSERT_EQ(ghost->getWaterCoverage(), 0.0f);
      U8 buffer[1500];
      BitStream out(buffer, sizeof(buffer));
      flyer->writeControlState(server, &out);
      BitStream in(buffer, sizeof(buffer));
      ghost->readControlState(client, &in);
      ASSERT_STREQ(NetConnection::getLastError(), "");

      for (U32 i = 0; i < 3; i++)
      {
         flyer->processTick(&NullMove);
         ghost->processTick(&NullMove);
         EXPECT_EQ(ghost->getWaterCoverage(), flyer->getWaterCoverage()) << i;
         EXPECT_EQ(ghost->getRigid().position, flyer->getRigid().position) << i;
         EXPECT_EQ(ghost->getRigid().linearVelocity, flyer->getRigid().linearVelocity) << i;
      }
   }

   TEST_F(VehicleKindsTest, AGhostTakesStatesBeyondThePhysicsAndRefusesUnknownThrustDirectionsNamingItsKind)
   {
      connect();
      Steered<FlyingVehicle>* flyer = make<Steered<FlyingVehicle>>(makeFlyerData(), Point3F(0, 0, 30));
      Steered<HoverVehicle>* craft = make<Steered<HoverVehicle>>(makeHoverData(), Point3F(20, 0, 30));
      struct Kind
      {
         const char* name;
         Vehicle* sender;
         std::function<void(S32)> steer;
         Vehicle* ghost = nullptr;
      };
      Kind kinds[] = {
         { "FlyingVehicle", flyer, [&](S32 d) { flyer->setThrustDirection(d); } },
         { "HoverVehicle", craft, [&](S32 d) { craft->setThrustDirection(d); } },
      };
      for (U32 i = 0; i < 200 && !(kinds[0].ghost && kinds[1].ghost); i++)
      {
         step(16);
         for (Kind& kind : kinds)
            kind.ghost = ghostOf<Vehicle>(kind.sender);
      }
      for (Kind& kind : kinds)
      {
         SCOPED_TRACE(kind.name);
         ASSERT_NE(kind.ghost, nullptr);
         auto received = [&](auto write, auto read)
         {
            std::vector<U8> bytes(1500);
            BitStream out(bytes.data(), S32(bytes.size()));
            write(&out);
            BitStream in(bytes.data(), S32(bytes.size()));
            NetConnection::clearLastError();
            read(&in);
            const std::string error = NetConnection::getLastError();
            NetConnection::clearLastError();
            return error;
         };
         auto update = [&](BitStream* s) { kind.sender->packUpdate(server, Vehicle::PositionMask, s); };
         auto control = [&](BitStream* s) { kind.sender->writeControlState(server, s); };
         auto unpack = [&](BitStream* s) { kind.ghost->unpackUpdate(client, s); };
         auto readControl = [&](BitStream* s) { kind.ghost->readControlState(client, s); };
         const std::string unpackError = std::string("Invalid packet ") + kind.name + "::unpackUpdate()";

         EXPECT_EQ(received(update, unpack), "");
         kind.steer(5);
         EXPECT_EQ(received(update, unpack), unpackError);
         kind.steer(0);
         // A place past the world's coordinates is the server's: the ghost takes it, and shows it
         // without stepping from it.
         const MatrixF at = kind.sender->getTransform();
         kind.sender->setTransform(placed(Point3F(5.0e18f, 0.0f, 30.0f)));
         EXPECT_EQ(received(update, unpack), "");
         EXPECT_EQ(kind.ghost->getRigid().position.x, 5.0e18f);
         EXPECT_EQ(received(control, readControl), "");
         EXPECT_EQ(kind.ghost->getRigid().position.x, 5.0e18f);
         kind.ghost->processTick(&NullMove);
         EXPECT_EQ(kind.ghost->getRigid().position, Point3F(5.0e18f, 0.0f, 30.0f));
         kind.sender->setTransform(at);
      }
   }

   //--- AI car -----------------------------------------------------------------------------------------

   class AICarTest : public VehicleKindsTest
   {
   protected:
      WheeledVehicleData* makeCarData()
      {
         WheeledVehicleData* data = base(new WheeledVehicleData, "shapes/car.dts");
         data->engineTorque = 4000.0f;
         data->engineBrake = 100.0f;
         data->brakeTorque = 4000.0f;
         data->maxWheelSpeed = 15.0f;
         data->maxSteeringAngle = 0.6f;
         data->assignName("AICarData");
         return addDataBlock(data);
      }

      AIWheeledVehicle* makeCar(const Point3F& at)
      {
         WheeledVehicleTire* tire = new WheeledVehicleTire;
         tire->radius = 0.4f;
         tire->staticFriction = 4.0f;
         tire->kineticFriction = 2.0f;
         tire->lateralForce = tire->longitudinalForce = 6000.0f;
         tire->lateralDamping = tire->longitudinalDamping = 400.0f;
         addDataBlock(tire);
         WheeledVehicleSpring* spring = new WheeledVehicleSpring;
         spring->force = 1000.0f;
         spring->damping = 400.0f;
         spring->antiSwayForce = 100.0f;
         addDataBlock(spring);
         AIWheeledVehicle* car = make<AIWheeledVehicle>(makeCarData(), at);
         for (S32 i = 0; i < car->getWheelCount(); i++)
         {
            car->setWheelTire(i, tire);
            car->setWheelSpring(i, spring);
         }
         return car;
      }
   };

   TEST_F(AICarTest, DrivesToAGoalAndSaysSoOnce)
   {
      makeTerrain();
      Con::evaluate("function AICarData::onReachDestination(%db, %obj) { $reached++; $reachedBy = %obj; }", false,
                    "test");
      AIWheeledVehicle* car = makeCar(Point3F(100, 100, TerrainHeight + 1.2f));
      car->assignName("Racer");
      run(car, 60);
      Con::evaluate("Racer.setMoveDestination(\"112 125 10\"); Racer.setMoveTolerance(1.5);", false, "test");
      U32 ticks = 0;
      while (car->getMoveState() == AIWheeledVehicle::ModeMove && ticks < 3000)
      {
         car->processTick(nullptr);
         ticks++;
      }
      // Within the tolerance when it decided, and one tick's travel on.
      EXPECT_LT(std::fabs(car->getPosition().x - 112.0f), 2.0f);
      EXPECT_LT(std::fabs(car->getPosition().y - 125.0f), 2.0f);
      // On its wheels on the terrain (a hard turn may lift one).
      S32 onTerrain = 0;
      for (S32 i = 0; i < car->getWheelCount(); i++)
         if (SceneObject* ground = car->getWheel(i).contactObject)
            onTerrain += (ground->getTypeMask() & TerrainObjectType) ? 1 : 0;
      EXPECT_GE(onTerrain, 2);
      EXPECT_GT(car->getTransform().getColumn(2).z, 0.8f);
      EXPECT_EQ(car->getMoveState(), AIWheeledVehicle::ModeStop);
      run(car, 100);
      EXPECT_EQ(Con::getIntVariable("$reached"), 1);
      EXPECT_EQ(Con::getIntVariable("$reachedBy"), S32(car->getId()));
   }

   TEST_F(AICarTest, ALimitOfNoNumberBoundsNothingAndTheCarSteersByTheWholeAngle)
   {
      AIWheeledVehicle* car = makeCar(Point3F(0, 0, 500));
      car->getVehicleData()->maxSteeringAngle = NAN;
      Move move;
      // A right angle at the centre of the world box, to the right and to the left.
      const Point3F c = car->getWorldBox().getCenter();
      car->setMoveDestination(c + Point3F(30, 0, 0), true);
      car->getAIMove(&move);
      EXPECT_EQ(car->getSteerState(), AIWheeledVehicle::SteerRight);
      EXPECT_NEAR(move.yaw, M_PI_F / 2.0f, 1e-4f);
      car->setMoveDestination(c + Point3F(-30, 0, 0), true);
      car->getAIMove(&move);
      EXPECT_EQ(car->getSteerState(), AIWheeledVehicle::SteerLeft);
      EXPECT_NEAR(move.yaw, -M_PI_F / 2.0f, 1e-4f);
   }

   TEST_F(AICarTest, SteersByTheAngleToTheGoalWithinItsLimit)
   {
      AIWheeledVehicle* car = makeCar(Point3F(0, 0, 500));
      Move move;
      // Far to the right: exactly the maximum, to the right.
      car->setMoveDestination(Point3F(30, 0, 0), true);
      car->getAIMove(&move);
      EXPECT_EQ(car->getSteerState(), AIWheeledVehicle::SteerRight);
      EXPECT_FLOAT_EQ(move.yaw, 0.6f);
      car->setMoveDestination(Point3F(-30, 0.5f, 0), true);
      car->getAIMove(&move);
      EXPECT_EQ(car->getSteerState(), AIWheeledVehicle::SteerLeft);
      EXPECT_FLOAT_EQ(move.yaw, -0.6f);

      // Straight ahead after a turn: recentred, and left alone from then on.
      car->setMoveDestination(Point3F(0, 30, 500), true);
      car->getAIMove(&move);
      EXPECT_EQ(car->getSteerState(), AIWheeledVehicle::SteerRecentre);
      car->getAIMove(&move);
      EXPECT_EQ(car->getSteerState(), AIWheeledVehicle::SteerNone);
      EXPECT_EQ(move.yaw, 0.0f);
      EXPECT_NEAR(move.y, 1.0f, 1e-5f);

      // Within 5 of the goal the speed falls with the distance.
      car->setMoveDestination(car->getPosition() + Point3F(0, 2.5f, 0), true);
      car->getAIMove(&move);
      EXPECT_NEAR(move.y, 0.5f, 1e-4f);
      car->setMoveDestination(car->getPosition() + Point3F(0, 2.5f, 0), false);
      car->getAIMove(&move);
      EXPECT_NEAR(move.y, 1.0f, 1e-4f);

      // A goal behind it to the south, nearly straight behind or well off to either side: the world
      // direction's y is |dy / dx| or 1, never negative, turned by the Euler z angle -(h + steering)
      // (x' = cos a x + sin a y, y' = -sin a x + cos a y), h the forward axis's z (0 here) and the
      // steering the full 0.6 towards the goal's side (left is negative).
      struct Behind
      {
         Point3F offset;
         F32 x, y, yaw;
      } behind[] = { { Point3F(-3.0f, -30.0f, 0.0f), -0.1f, 1.0f, -0.6f },
                     { Point3F(3.0f, -30.0f, 0.0f), 0.1f, 1.0f, 0.6f },
                     { Point3F(-30.0f, -25.0f, 0.0f), -1.0f, 25.0f / 30.0f, -0.6f },
                     { Point3F(30.0f, -25.0f, 0.0f), 1.0f, 25.0f / 30.0f, 0.6f } };
      for (const Behind& b : behind)
      {
         SCOPED_TRACE(::testing::Message() << b.offset.x << " " << b.offset.y);
         car->setMoveDestination(car->getPosition() + b.offset, false);
         car->getAIMove(&move);
         EXPECT_FLOAT_EQ(move.yaw, b.yaw);
         const F32 a = -b.yaw;
         EXPECT_NEAR(move.x, std::cos(a) * b.x + std::sin(a) * b.y, 1e-4f);
         EXPECT_NEAR(move.y, -std::sin(a) * b.x + std::cos(a) * b.y, 1e-4f);
         EXPECT_GT(move.y, 0.0f) << "forward while steering round";
      }
      // Tilted along its forward axis, h is that axis's z: a goal straight ahead (steering recentred
      // to 0) is turned by -h.
      MatrixF tilted(Euler3F(0.3f, 0.0f, 0.0f));
      tilted.setPosition(car->getPosition());
      car->setTransform(tilted);
      const F32 h = tilted.getColumn(1).z;
      ASSERT_NEAR(h, -std::sin(0.3f), 1e-5f);
      car->setMoveDestination(car->getPosition() + Point3F(0.0f, 30.0f, 0.0f), false);
      car->getAIMove(&move);
      EXPECT_EQ(move.yaw, 0.0f);
      EXPECT_NEAR(move.x, std::sin(-h), 1e-4f);
      EXPECT_NEAR(move.y, std::cos(-h), 1e-4f);
      car->setTransform(placed(car->getPosition()));

      // A goal at its centre: no direction, no NaN.
      car->setMoveDestination(car->getWorldBox().getCenter(), true);
      EXPECT_EQ(car->getSteeringAngle(), 0.0f);
      car->getAIMove(&move);
      EXPECT_TRUE(std::isfinite(move.x) && std::isfinite(move.y) && std::isfinite(move.yaw));
   }

   TEST_F(AICarTest, StandingStillIsStuckAndStopsAfterItsCallback)
   {
      // The callback runs first and the car stops after it: a destination it sets is kept, not driven to.
      Con::evaluate("function AICarData::onMoveStuck(%db, %obj) { $stuck++; %obj.setMoveDestination(\"0 -50 0\"); }",
                    false, "test");
      AIWheeledVehicle* car = makeCar(Point3F(0, 0, 500));
      car->setMoveDestination(Point3F(0, 50, 0), true);
      Move move;
      // The first move after a new destination has nothing to compare with.
      car->getAIMove(&move);
      EXPECT_EQ(Con::getIntVariable("$stuck"), 0);
      car->getAIMove(&move);
      EXPECT_EQ(Con::getIntVariable("$stuck"), 1);
      EXPECT_EQ(car->getMoveState(), AIWheeledVehicle::ModeStop);
      EXPECT_FLOAT_EQ(car->getMoveDestination().y, -50.0f);
      // Stopped, it asks nothing more; sent on and moving, it is not stuck.
      car->getAIMove(&move);
      EXPECT_EQ(Con::getIntVariable("$stuck"), 1);
      car->setMoveDestination(Point3F(0, -50, 0), true);
      const Point3F before = car->getPosition();
      car->processTick(nullptr);
      EXPECT_NE(car->getPosition().z, before.z);
      car->getAIMove(&move);
      EXPECT_EQ(Con::getIntVariable("$stuck"), 1);
      EXPECT_EQ(car->getMoveState(), AIWheeledVehicle::ModeMove);
   }

   TEST_F(AICarTest, AGoalAtTheCentreRecentresAfterATurnAndIsLeftAloneAfterThat)
   {
      AIWheeledVehicle* car = makeCar(Point3F(0, 0, 500));
      Move move;
      car->setMoveDestination(Point3F(30, 0, 0), true);
      car->getAIMove(&move);
      ASSERT_EQ(car->getSteerState(), AIWheeledVehicle::SteerRight);
      // No angle to the goal counts as straight ahead: recentred once (-steering.x, 0 here), then nothing.
      car->setMoveDestination(car->getWorldBox().getCenter(), true);
      EXPECT_EQ(car->getSteeringAngle(), -car->getSteering().x);
      EXPECT_EQ(car->getSteerState(), AIWheeledVehicle::SteerRecentre);
      EXPECT_EQ(car->getSteeringAngle(), 0.0f);
      EXPECT_EQ(car->getSteerState(), AIWheeledVehicle::SteerNone);
   }

   TEST_F(AICarTest, AGoalInfiniteOnOneAxisIsDrivenTowardAndOneWithoutADirectionIsRefused)
   {
      AIWheeledVehicle* car = makeCar(Point3F(0, 0, 500));
      car->assignName("FarCar");
      const struct
      {
         const char* goal;
         bool accepted;
      } cases[] = {
         { "1e39 0 0", true }, { "0 -1e39 0", true },     { "3 4 1e39", true },
         { "nan 0 0", false }, { "1e39 -1e39 0", false },
      };
      for (const auto& c : cases)
      {
         SCOPED_TRACE(c.goal);
         car->stop();
         CapturedOutput output;
         Con::evaluatef("FarCar.setMoveDestination(\"%s\");", c.goal);
         EXPECT_EQ(car->getMoveState(), c.accepted ? AIWheeledVehicle::ModeMove : AIWheeledVehicle::ModeStop);
         if (c.accepted)
         {
            EXPECT_EQ(output.all(), "");
            Move move;
            car->getAIMove(&move);
            EXPECT_TRUE(std::isfinite(move.x) && std::isfinite(move.y) && std::isfinite(move.yaw));
         }
         else
            EXPECT_EQ(output.all(), "");
      }
   }

   TEST_F(AICarTest, ScriptSettingsAreClamped)
   {
      AIWheeledVehicle* car = makeCar(Point3F(0, 0, 500));
      car->assignName("Clamped");
      struct Case
      {
         const char* script;
         const char* expression;
         const char* expected;
      } cases[] = {
         { "Clamped.setMoveSpeed(2);", "$r = Clamped.getMoveDestination();", "0.000000 0.000000 0.000000" },
         { "Clamped.setMoveDestination(\"1 2\");", "$r = Clamped.getMoveDestination();", "1.000000 2.000000 0.000000" },
      };
      for (const Case& c : cases)
      {
         Con::evaluate(c.script, false, "test");
         Con::evaluate(c.expression, false, "test");
         EXPECT_STREQ(Con::getVariable("$r"), c.expected) << c.script;
      }
      EXPECT_TRUE(car->getMoveSlowdown());
      EXPECT_EQ(car->getMoveState(), AIWheeledVehicle::ModeMove);
      EXPECT_FLOAT_EQ(car->getMoveSpeed(), 1.0f);
      Con::evaluate("Clamped.setMoveSpeed(-1); Clamped.setMoveTolerance(0.05);", false, "test");
      EXPECT_FLOAT_EQ(car->getMoveSpeed(), 0.0f);
      EXPECT_FLOAT_EQ(car->getMoveTolerance(), 0.1f);
      // Beyond the float range: clamped to 1, and a tolerance as large as it reads.
      Con::evaluate("Clamped.setMoveSpeed(1e39); Clamped.setMoveTolerance(1e39);", false, "test");
      EXPECT_EQ(car->getMoveSpeed(), 1.0f);
      EXPECT_TRUE(std::isinf(car->getMoveTolerance()));
      Con::evaluate("Clamped.stop();", false, "test");
      EXPECT_EQ(car->getMoveState(), AIWheeledVehicle::ModeStop);
   }
}
