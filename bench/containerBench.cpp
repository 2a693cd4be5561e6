// Spatial queries on the server container with 10,000 objects: box queries, ray casts and radius
// searches per second, against the same answers found by testing every object in turn (the peer:
// no index).
//
// The objects are boxes of 1 to 10 units spread over 4096 x 4096 units (four wraps of the bins
// each way), so every bin holds objects of 16 places. Queries are drawn in advance from a fixed
// seed; each iteration runs one, and the hit count is kept so that nothing is optimised away.
//   findObjects/bins, /scan    a 32-unit box query
//   castRay/bins, /scan        a ray of up to 100 units in any direction
//   castRayLong/bins, /scan    a ray of about 3000 units, over several wraps
//   radiusSearch/bins, /scan   the script functions' radius search (initContainerRadiusSearch, then
//                              containerSearchNext to the end): radius 50 and 200, nearest first
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "benchCheck.h"
#include "console/core/console.h"
#include "console/objects/simBase.h"
#include "core/stringTable.h"
#include "math/mathUtils.h"
#include "sim/sceneObject.h"

namespace
{
   constexpr U32 kObjects = 10000;
   constexpr U32 kQueries = 4096;
   constexpr F32 kWorld = 4096.0f;

   /// A box that answers rays against itself in its own space.
   class BenchBox : public SceneObject
   {
   public:
      explicit BenchBox(const Box3F& box)
      {
         mObjBox = box;
         mTypeMask = StaticObjectType;
      }
      bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override
      {
         F32 t;
         Point3F normal;
         if (!MathUtils::intersectSegmentBox(mObjBox, start, end, t, normal))
            return false;
         info->object = this;
         info->t = t;
         info->normal = normal;
         return true;
      }
      void place() { updateWorldBox(); }
   };

   struct Ray
   {
      Point3F start, end;
   };

   struct World
   {
      std::vector<BenchBox*> objects;
      std::vector<Box3F> boxes;
      std::vector<Ray> rays;
      std::vector<Ray> longRays;
      std::vector<Point3F> centres;

      ~World()
      {
         for (BenchBox* object : objects)
         {
            object->removeFromScene();
            object->unregisterObject();
            delete object;
         }
         Sim::shutdown();
      }

      World()
      {
         StringTable::create();
         Con::init();
         // Radius searches answer object ids: the objects are registered.
         Sim::init();
         std::mt19937 random(1212);
         std::uniform_real_distribution<F32> place(-kWorld / 2, kWorld / 2);
         std::uniform_real_distribution<F32> size(1.0f, 10.0f);
         std::uniform_real_distribution<F32> unit(-1.0f, 1.0f);
         for (U32 i = 0; i < kObjects; i++)
         {
            const Point3F at(place(random), place(random), unit(random) * 20.0f);
            BenchBox* object =
               new BenchBox(Box3F(at.x, at.y, at.z, at.x + size(random), at.y + size(random), at.z + size(random)));
            object->place();
            Bench::require(object->registerObject(), "object registered");
            object->addToScene();
            objects.push_back(object);
         }
         for (U32 i = 0; i < kQueries; i++)
         {
            const Point3F at(place(random), place(random), unit(random) * 20.0f);
            boxes.push_back(Box3F(at.x, at.y, at.z - 16, at.x + 32, at.y + 32, at.z + 16));
            const Point3F dir(unit(random), unit(random), unit(random) * 0.1f);
            rays.push_back({ at, at + dir * 100.0f });
            longRays.push_back({ at, at + Point3F(dir.x, dir.y, 0.0f) * 3000.0f });
            centres.push_back(Point3F(place(random), place(random), unit(random) * 20.0f));
         }
      }
   };

   World* gWorld = nullptr;

   World& world()
   {
      if (!gWorld)
         gWorld = new World;
      return *gWorld;
   }

   void countObject(SceneObject*, void* key)
   {
      ++*static_cast<U32*>(key);
   }

   void findObjects(benchmark::State& state, bool bins)
   {
      World& w = world();
      U32 i = 0, found = 0;
      for (auto _ : state)
      {
         const Box3F& box = w.boxes[i++ & (kQueries - 1)];
         if (bins)
            gServerContainer.findObjects(box, StaticObjectType, countObject, &found);
         else
            for (BenchBox* object : w.objects)
               if ((object->getTypeMask() & StaticObjectType) && object->getWorldBox().isOverlapped(box))
                  found++;
      }
      benchmark::DoNotOptimize(found);
      state.counters["found"] = benchmark::Counter(F64(found) / F64(state.iterations()));
      state.SetItemsProcessed(state.iterations());
   }

   /// The nearest hit over every object whose world box the segment crosses.
   bool scanRay(World& w, const Ray& ray, RayInfo& best)
   {
      best.t = 2.0f;
      for (BenchBox* object : w.objects)
      {
         if (!MathUtils::intersectSegmentBox(object->getWorldBox(), ray.start, ray.end))
            continue;
         Point3F s, e;
         object->getWorldToObj().mulP(ray.start, &s);
         object->getWorldToObj().mulP(ray.end, &e);
         RayInfo info;
         if (object->castRay(s, e, &info) && info.t < best.t)
            best = info;
      }
      return best.t < 2.0f;
   }

   void castRays(benchmark::State& state, const std::vector<Ray>& (*rays)(World&), bool bins)
   {
      World& w = world();
      const std::vector<Ray>& list = rays(w);
      U32 i = 0, hits = 0;
      for (auto _ : state)
      {
         const Ray& ray = list[i++ & (kQueries - 1)];
         RayInfo info;
         hits += bins ? gServerContainer.castRay(ray.start, ray.end, StaticObjectType, &info) : scanRay(w, ray, info);
      }
      benchmark::DoNotOptimize(hits);
      state.counters["hitShare"] = benchmark::Counter(F64(hits) / F64(state.iterations()));
      state.SetItemsProcessed(state.iterations());
   }

   /// Squared distance from the point to the box, 0 inside.
   F32 distanceSquaredToBox(const Point3F& p, const Box3F& box)
   {
      F32 sum = 0.0f;
      for (U32 i = 0; i < 3; i++)
      {
         const F32 d = p[i] < box.min[i] ? box.min[i] - p[i] : p[i] > box.max[i] ? p[i] - box.max[i] : 0.0f;
         sum += d * d;
      }
      return sum;
   }

   /// The radius search over every object: those whose world box reaches into the sphere, nearest
   /// box centre first, each id taken in turn as a script would.
   U32 scanRadius(World& w, const Point3F& centre, F32 radius, std::vector<BenchBox*>& found)
   {
      found.clear();
      for (BenchBox* object : w.objects)
         if ((object->getTypeMask() & StaticObjectType) &&
             distanceSquaredToBox(centre, object->getWorldBox()) < radius * radius)
            found.push_back(object);
      auto distance = [&centre](BenchBox* object) { return (object->getWorldBox().getCenter() - centre).len(); };
      std::stable_sort(found.begin(), found.end(), [&](BenchBox* a, BenchBox* b) { return distance(a) < distance(b); });
      U32 ids = 0;
      for (BenchBox* object : found)
         ids += object->getId() != 0;
      return ids;
   }

   U32 containerRadius(const Point3F& centre, F32 radius)
   {
      gServerContainer.initRadiusSearch(centre, radius, StaticObjectType);
      U32 ids = 0;
      while (gServerContainer.containerSearchNext() != 0)
         ids++;
      return ids;
   }

   void radiusSearch(benchmark::State& state, bool bins)
   {
      World& w = world();
      const F32 radius = F32(state.range(0));
      std::vector<BenchBox*> found;
      U32 i = 0, total = 0;
      for (auto _ : state)
      {
         const Point3F& centre = w.centres[i++ & (kQueries - 1)];
         total += bins ? containerRadius(centre, radius) : scanRadius(w, centre, radius, found);
      }
      benchmark::DoNotOptimize(total);
      state.counters["found"] = benchmark::Counter(F64(total) / F64(state.iterations()));
      state.SetItemsProcessed(state.iterations());
   }

   const std::vector<Ray>& shortRays(World& w)
   {
      return w.rays;
   }
   const std::vector<Ray>& longRays(World& w)
   {
      return w.longRays;
   }

   /// Every query's answer from the bins equals the scan's, or the figures compare unlike work.
   void checkAnswers()
   {
      World& w = world();
      std::vector<BenchBox*> found;
      for (U32 i = 0; i < kQueries; i++)
      {
         U32 bins = 0, scan = 0;
         gServerContainer.findObjects(w.boxes[i], StaticObjectType, countObject, &bins);
         for (BenchBox* object : w.objects)
            scan += object->getWorldBox().isOverlapped(w.boxes[i]);
         Bench::require(bins == scan, "a box query's objects differ from the scan's");
         for (const Ray* ray : { &w.rays[i], &w.longRays[i] })
         {
            RayInfo a, b;
            const bool hitBins = gServerContainer.castRay(ray->start, ray->end, StaticObjectType, &a);
            const bool hitScan = scanRay(w, *ray, b);
            Bench::require(hitBins == hitScan && (!hitBins || std::fabs(a.t - b.t) < 1e-4f),
                           "a ray's hit differs from the scan's");
         }
         for (F32 radius : { 50.0f, 200.0f })
            Bench::require(containerRadius(w.centres[i], radius) == scanRadius(w, w.centres[i], radius, found),
                           "a radius search's objects differ from the scan's");
      }
   }
}

BENCHMARK_CAPTURE(findObjects, bins, true);
BENCHMARK_CAPTURE(findObjects, scan, false);
BENCHMARK_CAPTURE(castRays, shortBins, shortRays, true);
BENCHMARK_CAPTURE(castRays, shortScan, shortRays, false);
BENCHMARK_CAPTURE(castRays, longBins, longRays, true);
BENCHMARK_CAPTURE(castRays, longScan, longRays, false);
BENCHMARK_CAPTURE(radiusSearch, bins, true)->Arg(50)->Arg(200);
BENCHMARK_CAPTURE(radiusSearch, scan, false)->Arg(50)->Arg(200);

int main(int argc, char** argv)
{
   benchmark::Initialize(&argc, argv);
   checkAnswers();
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   // The objects leave the container before it goes at exit.
   delete gWorld;
   return 0;
}
