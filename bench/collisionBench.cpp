// Collision throughput: polygons through the clipping collectors, swept boxes against floors, and
// GJK distances between boxes.
#include <benchmark/benchmark.h>

#include "benchCheck.h"
#include "collision/clippedPolyList.h"
#include "collision/concretePolyList.h"
#include "collision/extrudedPolyList.h"
#include "collision/gjk.h"
#include "collision/polyhedron.h"
#include "math/mRandomGenerator.h"

#include <vector>

namespace
{
   // The floor grid in extrudedFloors takes i % 16 and i / 16 of this count, so 256 gives exactly
   // 16 rows of 16 tiles. Changing it changes the shape of that floor, the number of triangles and
   // the number of box pairs together.
   constexpr U32 PolyCount = 256;

   struct Triangle
   {
      Point3F p[3];
   };

   /// Triangles scattered over a 20-unit cube, a fixed set per run.
   const std::vector<Triangle>& triangles()
   {
      // The lambda runs on the first call only and later calls return the same vector, so the
      // plain and the clipped collector are fed identical triangles.
      static const std::vector<Triangle> set = []
      {
         MRandomLCG rng(1234);
         std::vector<Triangle> out(PolyCount);
         for (Triangle& t : out)
         {
            const Point3F c(rng.randF(-10, 10), rng.randF(-10, 10), rng.randF(-10, 10));
            // Corners lie up to 3 units from the centre on each axis, so coordinates run from -13
            // to 13 and many triangles straddle the clip planes at 5.
            for (Point3F& p : t.p)
               p = c + Point3F(rng.randF(-3, 3), rng.randF(-3, 3), rng.randF(-3, 3));
         }
         return out;
      }();
      return set;
   }

   // Sends every triangle through the abstract interface, so both collectors get the same sequence
   // of calls. It only adds to the list; the caller clears it first, or polygons would pile up
   // from one iteration to the next.
   void fill(AbstractPolyList& list)
   {
      const MatrixF identity(true);
      // An identity transform with unit scale leaves the points where they were generated, which
      // keeps the clip box and the triangles in one space.
      list.setObjectTransform(&identity, Point3F(1.0f));
      for (const Triangle& t : triangles())
      {
         // addPoint answers the index under which the list knows the point. The vertex and plane
         // calls take these indices, not coordinates, so all three points are added before the
         // polygon begins.
         const U32 a = list.addPoint(t.p[0]);
         const U32 b = list.addPoint(t.p[1]);
         const U32 c = list.addPoint(t.p[2]);
         list.begin(0, 0);
         list.vertex(a);
         list.vertex(b);
         list.vertex(c);
         list.plane(a, b, c);
         list.end();
      }
   }

   // What collecting costs without clipping: the baseline of the clipped list.
   void concreteFill(benchmark::State& state)
   {
      ConcretePolyList list;
      for (auto _ : state)
      {
         list.clear();
         fill(list);
         benchmark::DoNotOptimize(list.mPolyList.address());
      }
      // Each iteration clears before it fills, so the size is that of the last fill alone and must
      // equal PolyCount however many iterations ran.
      Bench::require(list.mPolyList.size() == PolyCount, "every triangle collected");
      state.SetItemsProcessed(state.iterations() * PolyCount);
   }

   // Clipped to the box |x|, |y|, |z| <= 5: about a quarter of the triangles keep a part.
   void clippedFill(benchmark::State& state)
   {
      ClippedPolyList list;
      // Builds six planes with outward normals and distance -5. For axis 0 and sign 1 the plane is
      // x - 5 = 0, for sign -1 it is -x - 5 = 0, that is x = -5; the origin gives -5 on each, the
      // inner side. They are pushed once, before the loop, so the collector's clear() has to leave
      // mPlaneList alone.
      for (U32 axis = 0; axis < 3; axis++)
         for (F32 sign : { -1.0f, 1.0f })
         {
            Point3F n(0.0f);
            n[axis] = sign;
            list.mPlaneList.push_back(PlaneF(n.x, n.y, n.z, -5.0f));
         }
      U32 kept = 0;
      for (auto _ : state)
      {
         list.clear();
         fill(list);
         // Overwritten rather than summed: every iteration clips the same triangles, so the last
         // count stands for all of them.
         kept = list.mPolyList.size();
         benchmark::DoNotOptimize(list.mPolyList.address());
      }
      // A count of 0 would mean that everything was cut away, and PolyCount that no triangle was
      // rejected; in either case the clipping figure would say little.
      Bench::require(kept > 0 && kept < PolyCount, "the box clipped some triangles and kept others");
      state.counters["kept"] = kept;
      state.SetItemsProcessed(state.iterations() * PolyCount);
   }

   // A unit box swept down through a 16 x 16 grid of floor tiles at staggered heights.
   void extrudedFloors(benchmark::State& state)
   {
      Polyhedron box;
      box.buildBox(MatrixF(true), Box3F(0, 0, 0, 1, 1, 1));
      ExtrudedPolyList list;
      CollisionList collisions;
      const MatrixF identity(true);
      for (auto _ : state)
      {
         // The sweep is set up again in each iteration, so the timing covers extruding the box as
         // well as the tiles tested against it.
         list.extrude(box, Point3F(0.3f, 0.2f, -2.0f));
         list.setVelocity(Point3F(0.3f, 0.2f, -2.0f));
         list.setCollisionList(&collisions);
         list.setObjectTransform(&identity, Point3F(1.0f));
         for (U32 i = 0; i < PolyCount; i++)
         {
            // Tiles are 0.25 units wide and together span -2 to 2 in x and y, wider than the swept
            // box. For i = 37 the column is 5 and the row 2, so x = -0.75 and y = -1.5.
            const F32 x = F32(i % 16) * 0.25f - 2.0f, y = F32(i / 16) * 0.25f - 2.0f;
            // Seven heights from -0.5 down to -1.1, all between the box's underside at 0 and the
            // end of its sweep at -2. For i = 37, 37 % 7 is 2 and z is -0.7.
            const F32 z = -0.5f - F32(i % 7) * 0.1f;
            // The corners run clockwise seen from above and share one z, so the first three are
            // enough to define the tile's plane.
            const U32 a = list.addPoint(Point3F(x, y + 0.25f, z));
            const U32 b = list.addPoint(Point3F(x + 0.25f, y + 0.25f, z));
            const U32 c = list.addPoint(Point3F(x + 0.25f, y, z));
            const U32 d = list.addPoint(Point3F(x, y, z));
            list.begin(0, 0);
            list.vertex(a);
            list.vertex(b);
            list.vertex(c);
            list.vertex(d);
            list.plane(a, b, c);
            list.end();
         }
         list.clampCollisionTime();
         benchmark::DoNotOptimize(collisions.t);
      }
      Bench::require(collisions.count > 0, "the swept box met the floor");
      state.counters["contacts"] = collisions.count;
      state.SetItemsProcessed(state.iterations() * PolyCount);
   }

   /// A box convex placed by the benchmark, without a scene object.
   class PlacedBox : public BoxConvex
   {
   public:
      // The overrides hand out references to the members below, so a box's placement can be set
      // directly through its transform field.
      const MatrixF& getTransform() const override { return transform; }
      const Point3F& getScale() const override { return scale; }

      MatrixF transform = MatrixF(true);
      Point3F scale = Point3F(1.0f);
   };

   // Pairs of turned boxes 0 to 4 units apart (some overlapping), each measured from scratch.
   void gjkBoxPairs(benchmark::State& state)
   {
      MRandomLCG rng(77);
      std::vector<PlacedBox> a(PolyCount), b(PolyCount);
      for (U32 i = 0; i < PolyCount; i++)
      {
         a[i].mSize.set(rng.randF(0.5f, 1.5f), rng.randF(0.5f, 1.5f), rng.randF(0.5f, 1.5f));
         b[i].mSize.set(rng.randF(0.5f, 1.5f), rng.randF(0.5f, 1.5f), rng.randF(0.5f, 1.5f));
         a[i].transform.set(Euler3F(rng.randF(-3, 3), rng.randF(-3, 3), rng.randF(-3, 3)), Point3F(0.0f));
         b[i].transform.set(Euler3F(rng.randF(-3, 3), rng.randF(-3, 3), rng.randF(-3, 3)),
                            Point3F(rng.randF(1, 6), rng.randF(-1, 1), rng.randF(-1, 1)));
      }
      // One state per pair, bound to its two boxes before the timing starts. distance() is later
      // given only the transforms, so the vectors a and b must not be resized while the states are
      // in use.
      std::vector<GjkCollisionState> states(PolyCount);
      for (U32 i = 0; i < PolyCount; i++)
         states[i].set(&a[i], &b[i], a[i].transform, b[i].transform);
      F32 total = 0.0f;
      for (auto _ : state)
      {
         for (U32 i = 0; i < PolyCount; i++)
            total += states[i].distance(a[i].transform, b[i].transform, 1e30f);
         benchmark::DoNotOptimize(total);
      }
      // At least one pair has to come out with a positive distance. A NaN from any pair would
      // carry through the sum and fail this comparison too.
      Bench::require(total > 0.0f, "the pairs measured apart");
      state.SetItemsProcessed(state.iterations() * PolyCount);
   }
}

BENCHMARK(concreteFill);
BENCHMARK(clippedFill);
BENCHMARK(extrudedFloors);
BENCHMARK(gjkBoxPairs);

BENCHMARK_MAIN();
