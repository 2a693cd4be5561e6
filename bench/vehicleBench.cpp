// Vehicles: the server's tick over 16 AI cars looping on the demo terrain at integration 4, with 8
// hovercraft and 8 flyers beside them and 32 bare shapes of the car, in one run.
//
// The demo's terrain (content/terrains/demo.ter, made by the terrain maker in the build folder) is
// loaded as the valley places it, the shapes are the demo's and the datablocks are the valley's car,
// tires, springs, flyer and hovercraft. Each car drives round a square of 30 units, a corner at a
// time, on the ground west of the lake; the hovercraft and flyers hover beside them with no one at
// the controls. Everything is ticked for five seconds before timing. Time is the server's CPU per
// 32 ms tick (ProcessList::advanceServerTime); coreShare is that time / 32 ms;
// wheelSubStepsPerCpuSecond counts the cars' sub-steps (each works all four wheels); carSpeed is the
// cars' mean speed in units a second, so that a car stuck on its loop shows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "benchDemoWorld.h"
#include "benchSupport.h"
#include "core/resManager.h"
#include "dgl/textureManager.h"
#include "game/gameProcess.h"
#include "sceneGraph/sceneGraph.h"
#include "terrain/terrainBlock.h"
#include "vehicles/aiWheeledVehicle.h"
#include "vehicles/flyingVehicle.h"
#include "vehicles/hoverVehicle.h"
#include "vehicles/wheeledVehicle.h"

namespace
{
   constexpr U32 CarCount = 16;
   constexpr U32 HoverCount = 8;
   constexpr U32 FlyerCount = 8;
   constexpr U32 BareCount = 32;
   constexpr F32 LoopSide = 30.0f;

   using Bench::placed;

   struct World
   {
      TerrainBlock* terrain = nullptr;
      WheeledVehicleData* car = nullptr;
      WheeledVehicleTire* tire = nullptr;
      WheeledVehicleSpring* spring = nullptr;
      FlyingVehicleData* flyer = nullptr;
      HoverVehicleData* hover = nullptr;
      ShapeBaseData* bare = nullptr;
   };

   World gWorld;

   /// The terrain, the demo's shapes in a scratch folder and the datablocks; once per program.
   World& world()
   {
      World& w = gWorld;
      if (w.terrain)
         return w;
      Bench::startEngine(Bench::Objects);
      w.terrain = Bench::loadDemoValley("kavrelVehicleBench", KAVREL_DEMO_TERRAIN);

      // The valley's values (game/vehicles.cs).
      WheeledVehicleTire* tire = new WheeledVehicleTire;
      tire->shapeFile = gStringTable->insert("shapes/tire.dts");
      tire->staticFriction = 0.9f;
      tire->kineticFriction = 0.6f;
      tire->lateralForce = 6000.0f;
      tire->lateralDamping = 400.0f;
      tire->longitudinalForce = 6000.0f;
      tire->longitudinalDamping = 400.0f;
      w.tire = Bench::addDataBlock(tire);
      WheeledVehicleSpring* spring = new WheeledVehicleSpring;
      spring->length = 1.0f;
      spring->force = 1000.0f;
      spring->damping = 400.0f;
      spring->antiSwayForce = 100.0f;
      w.spring = Bench::addDataBlock(spring);

      WheeledVehicleData* car = new WheeledVehicleData;
      car->shapeName = gStringTable->insert("shapes/car.dts");
      car->mass = 100.0f;
      car->massCenter.set(0.0f, 0.0f, -0.6f);
      car->integration = 4;
      car->bodyRestitution = 0.3f;
      car->bodyFriction = 0.5f;
      car->drag = 0.1f;
      car->maxEnergy = 100.0f;
      car->jetForce = 1500.0f;
      car->maxSteeringAngle = 0.6f;
      car->engineTorque = 4000.0f;
      car->engineBrake = 100.0f;
      car->brakeTorque = 4000.0f;
      car->maxWheelSpeed = 20.0f;
      w.car = Bench::addDataBlock(car);

      FlyingVehicleData* flyer = new FlyingVehicleData;
      flyer->shapeName = gStringTable->insert("shapes/flyer.dts");
      flyer->mass = 100.0f;
      flyer->integration = 4;
      flyer->drag = 0.0f;
      flyer->maxEnergy = 100.0f;
      flyer->jetForce = 3000.0f;
      flyer->minDrag = 60.0f;
      flyer->hoverHeight = 3.0f;
      flyer->createHoverHeight = 3.0f;
      flyer->verticalSurfaceForce = 5.0f;
      flyer->horizontalSurfaceForce = 5.0f;
      flyer->rotationalDrag = 50.0f;
      flyer->autoAngularForce = 200.0f;
      flyer->autoLinearForce = 50.0f;
      flyer->maxAutoSpeed = 5.0f;
      flyer->maneuveringForce = 2000.0f;
      flyer->steeringForce = 300.0f;
      w.flyer = Bench::addDataBlock(flyer);

      HoverVehicleData* hover = new HoverVehicleData;
      hover->shapeName = gStringTable->insert("shapes/hovercraft.dts");
      hover->mass = 100.0f;
      hover->integration = 4;
      hover->drag = 0.0f;
      hover->maxEnergy = 100.0f;
      hover->dragForce = 20.0f;
      hover->vertFactor = 0.25f;
      hover->mainThrustForce = 1500.0f;
      hover->reverseThrustForce = 800.0f;
      hover->strafeThrustForce = 600.0f;
      hover->stabLenMin = 1.5f;
      hover->stabLenMax = 2.5f;
      hover->stabSpringConstant = 1000.0f;
      hover->stabDampingConstant = 300.0f;
      w.hover = Bench::addDataBlock(hover);

      ShapeBaseData* bare = new ShapeBaseData;
      bare->shapeName = car->shapeName;
      w.bare = Bench::addDataBlock(bare);
      return w;
   }

   F32 groundAt(F32 x, F32 y)
   {
      return Bench::groundAt(world().terrain, x, y);
   }

   /// Corner `k` (0 to 3) of the square loop round `centre`, on the ground.
   Point3F corner(const Point3F& centre, U32 k)
   {
      const F32 h = LoopSide * 0.5f;
      const F32 x = centre.x + ((k == 1 || k == 2) ? h : -h);
      const F32 y = centre.y + (k >= 2 ? h : -h);
      return Point3F(x, y, groundAt(x, y));
   }
}

static void carsHoversFlyersAndShapes(benchmark::State& state)
{
   World& w = world();
   std::vector<SimObjectPtr<SimObject>> objects;
   std::vector<AIWheeledVehicle*> cars;
   std::vector<Point3F> centres;
   std::vector<U32> corners;
   // The cars' loops in a 4 x 4 grid, 40 units apart, on the ground between the building and the lake.
   for (U32 i = 0; i < CarCount; i++)
   {
      const Point3F centre(-340.0f + F32(i % 4) * 40.0f, 100.0f + F32(i / 4) * 40.0f, 0.0f);
      AIWheeledVehicle* car = new AIWheeledVehicle;
      car->setDataBlock(w.car);
      const Point3F start = corner(centre, 0);
      car->setTransform(placed(start + Point3F(0.0f, 0.0f, 1.5f)));
      Bench::require(car->registerObject(), "car registered");
      for (S32 k = 0; k < car->getWheelCount(); k++)
      {
         car->setWheelTire(k, w.tire);
         car->setWheelSpring(k, w.spring);
      }
      car->setMoveSpeed(0.4f);
      car->setMoveTolerance(5.0f);
      car->setMoveDestination(corner(centre, 1), true);
      objects.push_back(car);
      cars.push_back(car);
      centres.push_back(centre);
      corners.push_back(1);
   }
   for (U32 i = 0; i < HoverCount + FlyerCount; i++)
   {
      const F32 x = -340.0f + F32(i % 8) * 20.0f, y = 80.0f - F32(i / 8) * 20.0f;
      ShapeBase* shape;
      if (i < HoverCount)
      {
         HoverVehicle* hover = new HoverVehicle;
         hover->setDataBlock(w.hover);
         shape = hover;
      }
      else
      {
         FlyingVehicle* flyer = new FlyingVehicle;
         flyer->setDataBlock(w.flyer);
         shape = flyer;
      }
      shape->setTransform(placed(Point3F(x, y, groundAt(x, y) + 3.0f)));
      Bench::require(shape->registerObject(), "shape registered");
      objects.push_back(shape);
   }
   for (U32 i = 0; i < BareCount; i++)
   {
      const F32 x = -360.0f + F32(i % 8) * 10.0f, y = 40.0f - F32(i / 8) * 10.0f;
      ShapeBase* bare = new ShapeBase;
      bare->setDataBlock(w.bare);
      bare->setTransform(placed(Point3F(x, y, groundAt(x, y) + 1.0f)));
      Bench::require(bare->registerObject(), "bare registered");
      objects.push_back(bare);
   }

   // Each car's next corner once it is within its tolerance of the one it drives to.
   auto steer = [&]()
   {
      for (U32 i = 0; i < cars.size(); i++)
      {
         Point3F to = cars[i]->getPosition() - cars[i]->getMoveDestination();
         to.z = 0.0f;
         if (to.len() < 6.0f)
         {
            corners[i] = (corners[i] + 1) % 4;
            cars[i]->setMoveDestination(corner(centres[i], corners[i]), true);
         }
      }
   };
   for (U32 t = 0; t < 160; t++)
   {
      gServerProcessList.advanceServerTime(32);
      steer();
   }
   U32 before = 0;
   F32 distance = 0.0f;
   std::vector<Point3F> last;
   for (AIWheeledVehicle* car : cars)
   {
      before += car->getSubStepCount();
      last.push_back(car->getPosition());
   }
   U64 ticks = 0;
   for (auto _ : state)
   {
      gServerProcessList.advanceServerTime(32);
      steer();
      ticks++;
      for (U32 i = 0; i < cars.size(); i++)
      {
         distance += (cars[i]->getPosition() - last[i]).len();
         last[i] = cars[i]->getPosition();
      }
   }
   U32 after = 0;
   for (AIWheeledVehicle* car : cars)
      after += car->getSubStepCount();
   Bench::require(distance > 0.0f && after > before, "the cars drove");
   state.counters["coreShare"] =
      benchmark::Counter(F64(state.iterations()) * 0.032, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
   state.counters["wheelSubStepsPerCpuSecond"] = benchmark::Counter(F64(after - before), benchmark::Counter::kIsRate);
   state.counters["carSpeed"] = ticks ? F64(distance) / (F64(ticks) * 0.032 * F64(cars.size())) : 0.0;
   for (SimObjectPtr<SimObject>& object : objects)
      if (object)
         object->deleteObject();
}
BENCHMARK(carsHoversFlyersAndShapes)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   // The terrain leaves the container before the console closes, so that the container has nothing
   // to warn about at exit.
   if (gWorld.terrain)
      gWorld.terrain->deleteObject();
   return 0;
}
