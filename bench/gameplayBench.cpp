// The server's tick over gameplay objects beside as many bare game objects, in one run: 500 items at
// rest, 50 items bouncing for ever, 100 projectiles in flight, and all of them together; the bare
// objects are plain game objects and plain shapes of the same box.
//
// Items lie on a floor (the demo box stretched); resting items tick in place and include the
// recheck that looks at each of them again every 65 ticks. Projectiles fly level over
// the floor without meeting anything and are replaced when their lifetime ends. Time is the server's CPU per 32 ms tick
// (ProcessList::advanceServerTime); coreShare is that time / 32 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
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
#include "game/item.h"
#include "game/projectile.h"
#include "game/tsStatic.h"
#include "sceneGraph/sceneGraph.h"
#include "ts/tsShape.h"

namespace
{
   const U32 RestingCount = 500;
   const U32 BouncingCount = 50;
   const U32 ProjectileCount = 100;

   struct World
   {
      GameBaseData* bare = nullptr;
      ShapeBaseData* bareShape = nullptr;
      ItemData* resting = nullptr;
      ItemData* stuck = nullptr;
      ItemData* bouncing = nullptr;
      ProjectileData* shot = nullptr;
   };

   MatrixF placed(const Point3F& p)
   {
      MatrixF m(true);
      m.setPosition(p);
      return m;
   }

   /// The demo box in a scratch folder, a floor of it, and the datablocks; once per program.
   World& world()
   {
      static World w;
      if (w.bare)
         return w;
      Bench::startEngine(Bench::Objects);
      const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kavrelGameplayBench";
      std::filesystem::create_directories(dir / "shapes");
      std::filesystem::current_path(dir);
      Bench::writeDemoShape(dir, "box");
      ResourceManager::create();
      installShapeResources();
      gResourceManager->setModPaths("shapes");
      installSceneGraph();
      createSceneGraphs();

      TSStatic* floor = new TSStatic;
      floor->setShapeName("shapes/box.dts");
      floor->setScale(Point3F(4000, 4000, 10));
      floor->setTransform(placed(Point3F(0, 0, -10)));
      Bench::require(floor->registerObject(), "floor registered");

      w.bare = Bench::addDataBlock(new GameBaseData);
      ShapeBaseData* bareShape = new ShapeBaseData;
      bareShape->shapeName = gStringTable->insert("shapes/box.dts");
      w.bareShape = Bench::addDataBlock(bareShape);
      ItemData* resting = new ItemData;
      resting->shapeName = gStringTable->insert("shapes/box.dts");
      resting->friction = 0.5f;
      w.resting = Bench::addDataBlock(resting);
      ItemData* stuck = new ItemData;
      stuck->shapeName = gStringTable->insert("shapes/box.dts");
      stuck->sticky = true;
      w.stuck = Bench::addDataBlock(stuck);
      ItemData* bouncing = new ItemData;
      bouncing->shapeName = gStringTable->insert("shapes/box.dts");
      bouncing->elasticity = 1.0f;
      bouncing->drag = 0.0f;
      w.bouncing = Bench::addDataBlock(bouncing);
      ProjectileData* shot = new ProjectileData;
      shot->lifetime = ProjectileData::MaxTicks;
      w.shot = Bench::addDataBlock(shot);
      return w;
   }

   /// Objects stand 8 m apart, 40 to a row: a few dozen to a container bin, as in a mission. Packed
   /// closer, every ray walks every object of its bin and the tick grows with the square of the count.
   Point3F gridPoint(U32 i, F32 z)
   {
      return Point3F(F32(i % 40) * 8.0f - 160.0f, F32(i / 40) * 8.0f - 60.0f, z);
   }

   /// The objects of one case, made before timing and deleted after.
   struct Population
   {
      std::vector<SimObjectPtr<SimObject>> objects;
      std::vector<SimObjectPtr<Item>> itemList;
      std::vector<SimObjectPtr<Projectile>> shots;

      ~Population()
      {
         for (SimObjectPtr<SimObject>& object : objects)
            if (object)
               object->deleteObject();
         for (SimObjectPtr<Projectile>& shot : shots)
            if (shot)
               shot->deleteObject();
      }
      void bare(U32 count)
      {
         for (U32 i = 0; i < count; i++)
         {
            GameBase* object = new GameBase;
            object->setDataBlock(world().bare);
            Bench::require(object->registerObject(), "object registered");
            objects.push_back(object);
         }
      }
      void shapes(U32 count)
      {
         for (U32 i = 0; i < count; i++)
         {
            ShapeBase* shape = new ShapeBase;
            shape->setDataBlock(world().bareShape);
            shape->setTransform(placed(gridPoint(i, 0.0f)));
            Bench::require(shape->registerObject(), "shape registered");
            objects.push_back(shape);
         }
      }
      void items(U32 count, ItemData* data, F32 height)
      {
         for (U32 i = 0; i < count; i++)
         {
            Item* item = new Item;
            item->setDataBlock(data);
            item->setTransform(placed(gridPoint(i, height)));
            Bench::require(item->registerObject(), "item registered");
            objects.push_back(item);
            itemList.push_back(item);
         }
      }
      /// Replaces the shots whose lifetime ended.
      void fly(U32 count)
      {
         shots.resize(count);
         for (U32 i = 0; i < count; i++)
            if (!shots[i])
            {
               Projectile* shot = new Projectile;
               shot->setDataBlock(world().shot);
               char text[64];
               std::snprintf(text, sizeof(text), "%g %g 20", F64(gridPoint(i, 0).x), F64(gridPoint(i, 0).y));
               shot->setDataField(gStringTable->insert("initialPosition"), nullptr, text);
               shot->setDataField(gStringTable->insert("initialVelocity"), nullptr, "0.5 0.25 0");
               Bench::require(shot->registerObject(), "shot registered");
               shots[i] = shot;
            }
      }
   };

   void settle(U32 ticks)
   {
      for (U32 i = 0; i < ticks; i++)
         gServerProcessList.advanceServerTime(32);
   }

   void report(benchmark::State& state)
   {
      state.counters["coreShare"] =
         benchmark::Counter(F64(state.iterations()) * 0.032, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
   }

   /// The items from `first` on, where they are now.
   std::vector<Point3F> itemPositions(const Population& p, size_t first = 0)
   {
      std::vector<Point3F> at;
      for (size_t i = first; i < p.itemList.size(); i++)
         at.push_back(p.itemList[i]->getPosition());
      return at;
   }

   /// Resting items lie where they lay (each recheck lets an item fall and settle anew, which may
   /// leave it a hair's breadth off); bouncing ones moved and none is at rest.
   void requireItems(const Population& p, U32 resting, const std::vector<Point3F>& restingAt,
                     const std::vector<Point3F>& bouncingAt)
   {
      const std::vector<Point3F> now = itemPositions(p);
      for (size_t i = 0; i < now.size(); i++)
      {
         Bench::require(now[i].z > -0.5f, "an item fell through the floor");
         if (i < resting)
            Bench::require(p.itemList[i]->isAtRest() && (now[i] - restingAt[i]).len() < 0.001f, "a resting item moved");
         else
            Bench::require(!p.itemList[i]->isAtRest() && now[i] != bouncingAt[i - resting],
                           "a bouncing item stood still");
      }
   }

   /// Every shot flew from where it was fired: its tick counted and it left its spot.
   void requireShots(const Population& p)
   {
      for (U32 i = 0; i < p.shots.size(); i++)
      {
         Bench::require(bool(p.shots[i]), "a shot lost");
         const Point3F from(gridPoint(i, 0).x, gridPoint(i, 0).y, 20.0f);
         Bench::require(p.shots[i]->getCurrentTick() > 0 && p.shots[i]->getPosition() != from, "a shot did not fly");
      }
   }
}

static void bareObjects(benchmark::State& state)
{
   world();
   Population p;
   p.bare(U32(state.range(0)));
   const Bench::TickCount ticks;
   for (auto _ : state)
      gServerProcessList.advanceServerTime(32);
   report(state);
   ticks.require(state);
}
BENCHMARK(bareObjects)
   ->Arg(RestingCount)
   ->Arg(RestingCount + BouncingCount + ProjectileCount)
   ->Unit(benchmark::kMicrosecond);

static void bareShapes(benchmark::State& state)
{
   Population p;
   p.shapes(RestingCount);
   const Bench::TickCount ticks;
   for (auto _ : state)
      gServerProcessList.advanceServerTime(32);
   report(state);
   ticks.require(state);
}
BENCHMARK(bareShapes)->Unit(benchmark::kMicrosecond);

static void restingItems(benchmark::State& state)
{
   Population p;
   p.items(RestingCount, world().resting, 0.5f);
   settle(200);
   const std::vector<Point3F> restingAt = itemPositions(p);
   const Bench::TickCount ticks;
   for (auto _ : state)
      gServerProcessList.advanceServerTime(32);
   report(state);
   ticks.require(state);
   requireItems(p, RestingCount, restingAt, {});
}
BENCHMARK(restingItems)->Unit(benchmark::kMicrosecond);

// Sticky items at rest are never checked for falling: what resting costs without the recheck.
static void restingStickyItems(benchmark::State& state)
{
   Population p;
   p.items(RestingCount, world().stuck, 0.5f);
   settle(200);
   const std::vector<Point3F> restingAt = itemPositions(p);
   const Bench::TickCount ticks;
   for (auto _ : state)
      gServerProcessList.advanceServerTime(32);
   report(state);
   ticks.require(state);
   requireItems(p, RestingCount, restingAt, {});
}
BENCHMARK(restingStickyItems)->Unit(benchmark::kMicrosecond);

static void bouncingItems(benchmark::State& state)
{
   Population p;
   p.items(BouncingCount, world().bouncing, 2.0f);
   const std::vector<Point3F> bouncingAt = itemPositions(p);
   const Bench::TickCount ticks;
   for (auto _ : state)
      gServerProcessList.advanceServerTime(32);
   report(state);
   ticks.require(state);
   requireItems(p, 0, {}, bouncingAt);
}
BENCHMARK(bouncingItems)->Unit(benchmark::kMicrosecond);

static void flyingProjectiles(benchmark::State& state)
{
   Population p;
   const Bench::TickCount ticks;
   for (auto _ : state)
   {
      p.fly(ProjectileCount);
      gServerProcessList.advanceServerTime(32);
   }
   report(state);
   ticks.require(state);
   requireShots(p);
}
BENCHMARK(flyingProjectiles)->Unit(benchmark::kMicrosecond);

static void wholeSet(benchmark::State& state)
{
   Population p;
   p.items(RestingCount, world().resting, 0.5f);
   settle(200);
   const std::vector<Point3F> restingAt = itemPositions(p);
   p.items(BouncingCount, world().bouncing, 2.0f);
   const std::vector<Point3F> bouncingAt = itemPositions(p, RestingCount);
   const Bench::TickCount ticks;
   for (auto _ : state)
   {
      p.fly(ProjectileCount);
      gServerProcessList.advanceServerTime(32);
   }
   report(state);
   ticks.require(state);
   requireItems(p, RestingCount, restingAt, bouncingAt);
   requireShots(p);
}
BENCHMARK(wholeSet)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
