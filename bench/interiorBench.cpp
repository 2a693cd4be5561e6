// Interior queries: ray casts through the BSP of a 1,002-surface row of rooms next to testing every
// surface, and the zone traversal of a 20-room row per frame along a camera path next to drawing
// every zone's surfaces.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "benchSupport.h"
#include "interior/interior.h"
#include "interior/interiorBuilder.h"
#include "math/mRandomGenerator.h"
#include "sceneGraph/sceneState.h"
#include "sim/collision.h"

namespace
{
   constexpr F32 S = InteriorBuilder::RoomSize;
   constexpr U32 RayRooms = 250; // 1,002 surfaces
   constexpr U32 RayCount = 256;

   // The engine start and the building of the rooms happen once, on the first call. Later calls
   // get the same Interior back, so the check and both ray benchmarks cast into one building.
   Interior& rayBuilding()
   {
      static std::unique_ptr<Interior> building = []
      {
         Bench::startEngine(Bench::ConsoleOnly);
         return std::unique_ptr<Interior>(InteriorBuilder::buildRooms(RayRooms));
      }();
      return *building;
   }

   // A segment, not an endless ray: a hit is given as the fraction t of the way from `start` to
   // `end`.
   struct Ray
   {
      Point3F start, end;
   };

   /// Rays from inside a room to a point up to three rooms on, off the planes that split rooms.
   const std::vector<Ray>& rays()
   {
      static const std::vector<Ray> set = []
      {
         // The fixed seed repeats the set from run to run, and both ways of casting read this one
         // set.
         MRandomLCG rng(41);
         std::vector<Ray> out(RayCount);
         for (Ray& r : out)
         {
            const F32 x = rng.randF(1, S * RayRooms - 1);
            r.start = Point3F(x, rng.randF(1, S - 1), rng.randF(1, 4.9f));
            // The end may lie up to S to either side and above or below the start, so a ray can
            // leave the row through its outer surfaces as well as run along it.
            r.end = r.start + Point3F(rng.randF(-3 * S, 3 * S), rng.randF(-S, S), rng.randF(-S, S));
         }
         return out;
      }();
      return set;
   }

   /// The nearest surface a segment crosses, testing every surface's polygon.
   bool castRayEverySurface(const Interior& in, const Point3F& s, const Point3F& e, F32& bestT)
   {
      // 2 lies past the end of the segment, where t is 1, so it stands for "nothing hit yet" and
      // any real crossing beats it.
      bestT = 2.0f;
      for (const InteriorSurface& surface : in.surfaces)
      {
         const PlaneF plane = in.getPlane(surface.planeIndex);
         const F32 ds = plane.distToPlane(s), de = plane.distToPlane(e);
         // Only a crossing from the front of the plane to its back counts. A start exactly on the
         // plane is in front, an end exactly on it has not crossed. What passes has ds >= 0 and de
         // < 0, so the division below never has a zero divisor.
         if (ds < 0.0f || de >= 0.0f)
            continue;
         // With ds = 3 and de = -1 the plane is crossed at t = 3 / 4, three quarters of the way
         // along.
         const F32 t = ds / (ds - de);
         // A crossing no nearer than the best so far is dropped here, before the costlier work of
         // fetching the corners and testing the edges.
         if (t >= bestT)
            continue;
         const Point3F x = s + (e - s) * t;
         U32 corners[Interior::MaxWindingPoints];
         U32 count = 0;
         in.fanFromSurface(surface, corners, count);
         bool inside = true;
         for (U32 i = 0; i < count && inside; i++)
         {
            // The modulo joins the last corner back to the first, so the closing edge is tested
            // too.
            const Point3F a = in.getPoint(corners[i]), b = in.getPoint(corners[(i + 1) % count]);
            // The point is on the inner side of edge a to b when the cross product points along
            // the normal. With normal (0, 0, 1), a = (0, 0, 0), b = (1, 0, 0) and x = (0.5, 0.5,
            // 0) the dot product is 0.5, so inside. This relies on a convex polygon with its
            // corners in order around it; a point right on an edge gives 0 and counts as inside.
            inside = mDot(mCross(b - a, x - a), plane.getNormal()) >= 0.0f;
         }
         if (inside)
            bestT = t;
      }
      return bestT <= 1.0f;
   }

   /// Hit points within this distance of each other (world units) are the same answer.
   constexpr F32 HitTolerance = 0.001f;

   Bench::RayAnswer castBSP(Interior& in, const Ray& r)
   {
      RayInfo info;
      const bool hit = in.castRay(r.start, r.end, &info);
      // A miss answers 0, so the comparison never depends on what `info` holds when nothing was
      // hit.
      return { hit, hit ? info.t : 0.0f };
   }

   Bench::RayAnswer castEverySurface(Interior& in, const Ray& r)
   {
      F32 t;
      const bool hit = castRayEverySurface(in, r.start, r.end, t);
      // The 2 that castRayEverySurface leaves on a miss becomes 0 here, matching castBSP's answer
      // for a miss.
      return { hit, hit ? t : 0.0f };
   }

   /// The rays' hits, once both ways of casting have given every ray the same answer.
   U64 checkedHits()
   {
      // Being static, the comparison runs once per process, whichever ray benchmark comes first.
      // The third function gives each ray's length, which relates a difference in t to the
      // tolerance in world units: 0.001 in t on a 20 unit ray is 0.02 units.
      static const U64 hits = Bench::checkedHits(
         rays().size(), [](size_t i) { return castBSP(rayBuilding(), rays()[i]); },
         [](size_t i) { return castEverySurface(rayBuilding(), rays()[i]); },
         [](size_t i) { return (rays()[i].end - rays()[i].start).len(); }, HitTolerance,
         "the BSP and every surface tested answer a ray differently");
      return hits;
   }

   // Both ray benchmarks share this loop. The cast is a template argument, so it is fixed at
   // compile time and no function pointer has to be carried through the timed loop.
   template <Bench::RayAnswer (*Cast)(Interior&, const Ray&)> void castRays(benchmark::State& state)
   {
      Interior& in = rayBuilding();
      // Fetched ahead of the loop, so that neither the building nor the slow comparison falls into
      // the measured time.
      const U64 expected = checkedHits();
      U64 hits = 0;
      for (auto _ : state)
         for (const Ray& r : rays())
            hits += Cast(in, r).hit;
      // Each pass must add the same number of hits: 200 expected hits over 1,000 passes have to
      // make 200,000. Using the sum also keeps the casts from being optimized away.
      Bench::require(hits == expected * state.iterations(), "the rays hit as often in every pass");
      state.SetItemsProcessed(state.iterations() * RayCount);
   }

   void rayCastBSP(benchmark::State& state)
   {
      castRays<castBSP>(state);
   }

   void rayCastEverySurface(benchmark::State& state)
   {
      castRays<castEverySurface>(state);
   }

   //--- zone traversal per frame ---------------------------------------------------------------

   constexpr U32 ZoneRooms = 20;
   constexpr U32 PathSteps = 64;

   /// The world-to-camera matrix of a camera looking along +x, turned by `yaw` radians.
   MatrixF viewFrom(const Point3F& at, F32 yaw)
   {
      // The matrix is first built as camera to world. The position has to be set before the
      // inversion, so that the inverse carries `at` to the origin as well as undoing the turn.
      MatrixF toWorld(Euler3F(0, 0, yaw - 1.5707963f));
      toWorld.setPosition(at);
      toWorld.fullInverse();
      return toWorld;
   }

   /// Frames along the row: the camera walks room 0 to room 19, turning from side to side.
   std::vector<std::unique_ptr<SceneState>> cameraPath()
   {
      std::vector<std::unique_ptr<SceneState>> path;
      for (U32 i = 0; i < PathSteps; i++)
      {
         // S is a float, so nothing here is rounded to whole steps: x starts at 1, is 10 * S at i
         // = 32, and stops short of the far end by more than 1.
         const Point3F at(1 + (S * ZoneRooms - 2) * i / PathSteps, 5, 4);
         // The view swings up to 0.6 radians to each side and repeats about every 16 frames, some
         // four swings over the path.
         const F32 yaw = 0.6f * std::sin(i * 0.4f);
         path.push_back(std::make_unique<SceneState>(
            nullptr, ZoneRooms + 1, -1.0, 1.0, -0.75, 0.75, 0.1, 500.0, RectI(0, 0, 800, 600), at, viewFrom(at, yaw),
            250.0f, 500.0f, ColorF(0.5f, 0.5f, 0.5f, 1.0f), 0, nullptr, TextureHandle(), 1.0f));
      }
      return path;
   }

   void zoneTraversal(benchmark::State& state)
   {
      Bench::startEngine(Bench::ConsoleOnly);
      std::unique_ptr<Interior> in(InteriorBuilder::buildRooms(ZoneRooms));
      auto path = cameraPath();
      U64 drawn = 0;
      for (auto _ : state)
         for (auto& frame : path)
         {
            const Point3F camera = frame->getCameraPosition();
            const S32 zone = in->zoneOfPoint(camera);
            // The traversal has to come before setupActivePolyList: it marks in the frame which
            // zones to render, the flags that everyZone sets by hand.
            in->traverseForState(frame.get(), 0, zone, 1, MatrixF(true), Point3F(1, 1, 1), true, false, false);
            InteriorZoneVisitor visitor;
            visitor.state = frame.get();
            visitor.zoneRangeStart = 1;
            in->setupActivePolyList(visitor, frame.get(), camera, Point3F(1, 0, 0), Point3F(0, 0, 1), 0.0f,
                                    Point3F(1, 1, 1));
            // activeSurfaces is a static list shared by every Interior, so its size is read right
            // after the call that fills it.
            drawn += Interior::activeSurfaces.size();
         }
      state.counters["surfacesPerFrame"] = F64(drawn) / F64(state.iterations() * PathSteps);
      state.SetItemsProcessed(state.iterations() * PathSteps);
   }

   void everyZone(benchmark::State& state)
   {
      Bench::startEngine(Bench::ConsoleOnly);
      std::unique_ptr<Interior> in(InteriorBuilder::buildRooms(ZoneRooms));
      auto path = cameraPath();
      // This takes the place of the traversal: every zone of every frame is marked once, outside
      // the timed loop, and the marks serve all passes.
      for (auto& frame : path)
         for (U32 z = 0; z < frame->getNumZones(); z++)
            frame->getZoneState(z).render = true;
      U64 drawn = 0;
      for (auto _ : state)
         for (auto& frame : path)
         {
            InteriorZoneVisitor visitor;
            visitor.state = frame.get();
            visitor.zoneRangeStart = 1;
            // Same arguments as in zoneTraversal, so the two benchmarks differ in how zones get
            // marked and in how many surfaces follow from that.
            in->setupActivePolyList(visitor, frame.get(), frame->getCameraPosition(), Point3F(1, 0, 0),
                                    Point3F(0, 0, 1), 0.0f, Point3F(1, 1, 1));
            drawn += Interior::activeSurfaces.size();
         }
      // The average over all frames drawn; set beside zoneTraversal's counter it shows how many
      // surfaces the traversal spares a frame.
      state.counters["surfacesPerFrame"] = F64(drawn) / F64(state.iterations() * PathSteps);
      state.SetItemsProcessed(state.iterations() * PathSteps);
   }
}

BENCHMARK(rayCastBSP);
BENCHMARK(rayCastEverySurface);
BENCHMARK(zoneTraversal);
BENCHMARK(everyZone);
BENCHMARK_MAIN();
