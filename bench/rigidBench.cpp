// Rigid bodies: the body alone (a box bouncing on a plane, contacts found by hand, one sub-step per
// iteration), and the server's tick over 64 crates at integration 4 beside 64 bare shapes of the
// same crate: while they heap, and once heaped.
//
// Crates are dropped in a column on a slope of 15 degrees (the demo box stretched and turned).
// `cratesHeaping` times the first 300 ticks after each drop; `cratesOnASlope` ticks for ten seconds
// before timing, so that the heap has formed, and reports how many crates rest and the heap's top. Time is the server's CPU per 32 ms tick (ProcessList::advanceServerTime); coreShare is
// that time / 32 ms; subStepsPerCpuSecond counts the crates' sub-steps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "benchDemoShape.h"
#include "benchSupport.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "demoShapes.h"
#include "game/gameProcess.h"
#include "game/tsStatic.h"
#include "math/quaternionF.h"
#include "sceneGraph/sceneGraph.h"
#include "ts/tsShape.h"
#include "vehicles/rigidObject.h"
#include "vehicles/rigidShape.h"

namespace
{
   const U32 CrateCount = 64;

   MatrixF placed(const Point3F& p)
   {
      MatrixF m(true);
      m.setPosition(p);
      return m;
   }

   struct World
   {
      RigidShapeData* crate = nullptr;
      ShapeBaseData* bare = nullptr;
   };

   /// The crate and the slope in a scratch folder, and the datablocks; once per program.
   World& world()
   {
      static World w;
      if (w.crate)
         return w;
      Bench::startEngine(Bench::Objects);
      const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kavrelRigidBench";
      std::filesystem::create_directories(dir / "shapes");
      std::filesystem::current_path(dir);
      Bench::writeDemoShape(dir, "box");
      Bench::writeDemoShape(dir, "rigidCrate");
      ResourceManager::create();
      installShapeResources();
      gResourceManager->setModPaths("shapes");
      installSceneGraph();
      createSceneGraphs();

      // The box spans -0.5..0.5 and 0..1: a slab 200 wide turned 15 degrees about x.
      TSStatic* slope = new TSStatic;
      slope->setShapeName("shapes/box.dts");
      slope->setScale(Point3F(200, 200, 10));
      MatrixF tilt(Euler3F(0.26f, 0.0f, 0.0f));
      tilt.setPosition(Point3F(0, 0, -10));
      slope->setTransform(tilt);
      Bench::require(slope->registerObject(), "slope registered");

      RigidShapeData* crate = new RigidShapeData;
      crate->shapeName = gStringTable->insert("shapes/rigidCrate.dts");
      crate->mass = 20.0f;
      crate->integration = 4;
      crate->bodyRestitution = 0.2f;
      crate->bodyFriction = 0.5f;
      crate->dragForce = 0.05f;
      w.crate = Bench::addDataBlock(crate);
      ShapeBaseData* bare = new ShapeBaseData;
      bare->shapeName = gStringTable->insert("shapes/rigidCrate.dts");
      w.bare = Bench::addDataBlock(bare);
      return w;
   }
}

// One sub-step of a box bouncing on the plane z = 0: gravity, the corners below 0.1 as contacts,
// impulses and springs, the rest test's energy, and integration.
static void rigidAlone(benchmark::State& state)
{
   Rigid body;
   body.mass = 20.0f;
   body.invMass = 1.0f / 20.0f;
   body.restitution = 0.9f;
   body.friction = 0.5f;
   body.setObjectInertia(Point3F(1, 1, 1));
   body.position.set(0, 0, 2);
   body.rotation = QuaternionF(AngAxisF(Point3F(1, 1, 0), 0.3f));
   body.updateInertialTensor();
   body.updateCenterOfMass();
   const F32 dt = 0.008f;
   CollisionList list;
   F32 energy = 0.0f;
   U64 throws = 0;
   for (auto _ : state)
   {
      body.clearForces();
      body.force.set(0, 0, -20.0f * body.mass);
      MatrixF mat;
      body.getTransform(&mat);
      list.count = 0;
      for (U32 k = 0; k < 8; k++)
      {
         Point3F corner((k & 1) ? 0.5f : -0.5f, (k & 2) ? 0.5f : -0.5f, (k & 4) ? 0.5f : -0.5f), p;
         mat.mulP(corner, &p);
         if (p.z < 0.1f)
         {
            Collision& c = list.collision[list.count++];
            c.point = p;
            c.normal.set(0, 0, 1);
            c.distance = p.z;
         }
      }
      RigidObject::resolveImpacts(nullptr, body, list, 0.1f, 0.1f);
      RigidObject::resolveContacts(body, list, 0.1f, 0.1f, dt);
      energy += body.getKineticEnergy();
      body.integrate(dt);
      // Thrown up again once it has come down, so that it bounces for ever.
      if (body.position.z < 1.0f && body.linearVelocity.z < 0.1f && body.linearVelocity.z > -0.1f)
      {
         body.linearMomentum.set(0, 0, 150.0f);
         throws++;
         body.angularMomentum.set(1.0f, 0.5f, 0.0f);
         body.updateVelocity();
      }
   }
   benchmark::DoNotOptimize(energy);
   // The box fell from 2 m and stayed on the plane; within its first 10,000 sub-steps it has come to
   // rest and been thrown up again.
   Bench::require(state.iterations() < 2 || body.position.z != 2.0f, "the box did not move");
   Bench::require(body.position.z > 0.0f, "the box fell through the plane");
   Bench::require(state.iterations() < 10000 || throws > 0, "the box never came down to be thrown again");
   state.counters["subStepsPerSecond"] = benchmark::Counter(F64(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(rigidAlone);

namespace
{
   /// The 64 crates in their column and the 64 bare shapes; the crates into `crates`.
   std::vector<SimObjectPtr<SimObject>> dropCrates(std::vector<RigidShape*>& crates)
   {
      World& w = world();
      std::vector<SimObjectPtr<SimObject>> objects;
      crates.clear();
      for (U32 i = 0; i < CrateCount; i++)
      {
         RigidShape* crate = new RigidShape;
         crate->setDataBlock(w.crate);
         crate->setTransform(
            placed(Point3F(F32(i % 4) * 1.2f - 1.8f, F32((i / 4) % 4) * 1.2f, 5.0f + F32(i / 16) * 1.5f)));
         Bench::require(crate->registerObject(), "crate registered");
         objects.push_back(crate);
         crates.push_back(crate);
         ShapeBase* bare = new ShapeBase;
         bare->setDataBlock(w.bare);
         bare->setTransform(placed(Point3F(F32(i % 8) * 8.0f + 40.0f, F32(i / 8) * 8.0f, 30.0f)));
         Bench::require(bare->registerObject(), "bare registered");
         objects.push_back(bare);
      }
      return objects;
   }

   /// How far `p` stands above the slope's face (the box's top, z 10 before the turn and the drop).
   F32 aboveSlope(const Point3F& p)
   {
      const F32 c = std::cos(0.26f), s = std::sin(0.26f);
      // The turn about x takes the face's up towards +y: the slope falls towards +y.
      const Point3F normal(0, s, c), onFace(0, 10.0f * s, 10.0f * c - 10.0f);
      return mDot(p - onFace, normal);
   }

   /// The crates fell from their column and lie on the slope, none through it; the server ticked
   /// once a 32 ms step (the list counts in ms).
   void requireCrates(const std::vector<RigidShape*>& crates, const Bench::TickCount& ticks, U64 steps)
   {
      Bench::require(crates.size() == CrateCount, "crates lost");
      ticks.require(steps);
      for (U32 i = 0; i < crates.size(); i++)
      {
         const Point3F at = crates[i]->getPosition();
         Bench::require(at.z < 5.0f + F32(i / 16) * 1.5f, "a crate did not fall");
         Bench::require(aboveSlope(at) > 0.0f, "a crate fell through the slope");
      }
   }

   void removeAll(std::vector<SimObjectPtr<SimObject>>& objects)
   {
      for (SimObjectPtr<SimObject>& object : objects)
         if (object)
            object->deleteObject();
      objects.clear();
   }
}

// The heap forming: the first 300 ticks (9.6 s) after the column is dropped, dropped anew each time.
static void cratesHeaping(benchmark::State& state)
{
   std::vector<RigidShape*> crates;
   std::vector<SimObjectPtr<SimObject>> objects = dropCrates(crates);
   U32 tick = 0;
   U64 subSteps = 0;
   Bench::TickCount ticks;
   for (auto _ : state)
   {
      if (tick == 300)
      {
         state.PauseTiming();
         requireCrates(crates, ticks, tick);
         for (RigidShape* crate : crates)
            subSteps += crate->getSubStepCount();
         removeAll(objects);
         objects = dropCrates(crates);
         tick = 0;
         ticks = Bench::TickCount();
         state.ResumeTiming();
      }
      gServerProcessList.advanceServerTime(32);
      tick++;
   }
   requireCrates(crates, ticks, tick);
   for (RigidShape* crate : crates)
      subSteps += crate->getSubStepCount();
   // Falling crates integrate: 4 sub-steps a tick each.
   Bench::require(subSteps >= U64(tick) * 4, "the crates took no sub-step");
   U32 resting = 0;
   for (RigidShape* crate : crates)
      resting += crate->getRigid().isAtRest() ? 1 : 0;
   state.counters["coreShare"] =
      benchmark::Counter(F64(state.iterations()) * 0.032, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
   state.counters["subStepsPerCpuSecond"] = benchmark::Counter(F64(subSteps), benchmark::Counter::kIsRate);
   state.counters["restingAtEnd"] = F64(resting);
   removeAll(objects);
}
BENCHMARK(cratesHeaping)->Unit(benchmark::kMicrosecond);

static void cratesOnASlope(benchmark::State& state)
{
   std::vector<RigidShape*> crates;
   std::vector<SimObjectPtr<SimObject>> objects = dropCrates(crates);
   for (U32 t = 0; t < 300; t++)
      gServerProcessList.advanceServerTime(32);
   U32 before = 0;
   for (RigidShape* crate : crates)
      before += crate->getSubStepCount();
   const Bench::TickCount ticks;
   for (auto _ : state)
      gServerProcessList.advanceServerTime(32);
   requireCrates(crates, ticks, state.iterations());
   U32 after = 0;
   for (RigidShape* crate : crates)
      after += crate->getSubStepCount();
   state.counters["coreShare"] =
      benchmark::Counter(F64(state.iterations()) * 0.032, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
   state.counters["subStepsPerCpuSecond"] = benchmark::Counter(F64(after - before), benchmark::Counter::kIsRate);
   U32 resting = 0;
   F32 top = -1e9f;
   for (RigidShape* crate : crates)
   {
      resting += crate->getRigid().isAtRest() ? 1 : 0;
      top = getMax(top, crate->getPosition().z);
   }
   state.counters["resting"] = F64(resting);
   state.counters["heapTop"] = F64(top);
   removeAll(objects);
}
BENCHMARK(cratesOnASlope)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
