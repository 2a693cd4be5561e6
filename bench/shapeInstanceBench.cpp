// Shape instances, in one run each against a naive peer:
// - node animation of 1,000 instances of a 32-node shape playing two threads (one a blend), against
//   interpolating each node's two key matrices element by element;
// - ray casts through an instance against its 5,040-triangle collision mesh, against testing every
//   triangle.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "benchSupport.h"
#include "sim/collision.h"
#include "ts/tsShapeBuilder.h"
#include "ts/tsShapeInstance.h"
#include "ts/triangleRay.h"

namespace
{
   // makeSkeleton and matrixInterpolation share these sizes, so both benchmarks pose the same
   // skeleton. Changing one here changes the work of both.
   constexpr S32 NodeCount = 32;
   constexpr S32 InstanceCount = 1000;
   constexpr S32 Keys = 8;
   // Seconds each pass advances the threads. With 8 keys over one second this is 0.264 of a key,
   // so successive passes mostly interpolate between the same two keys.
   constexpr F32 Step = 0.033f;

   // Builds the quaternion from the half angle. The axis must have unit length, since its
   // components are only scaled by the sine and nothing is normalized here.
   QuaternionS16 turn(const Point3F& axis, F32 angle)
   {
      const F32 s = std::sin(angle * 0.5f);
      return TSShapeBuilder::packRotation(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
   }

   /// A binary tree of 32 nodes; "walk" turns and moves every node over 8 keys, the blend "aim"
   /// turns the first 16.
   TSShape* makeSkeleton()
   {
      TSShapeBuilder b;
      // The parent's index is always lower than the child's: node 5 hangs from node 2, node 31
      // from node 15. matrixInterpolation relies on this to finish parents before children in one
      // forward loop.
      for (S32 n = 0; n < NodeCount; n++)
         b.addNode("bone", n == 0 ? -1 : (n - 1) / 2, Point3F(0.1f * F32(n % 3), 0.0f, 0.5f));
      b.addSubshape();
      b.addDetail("detail", 0, 0, 64.0f);

      TSShape::Sequence walk;
      walk.nameIndex = b.name("walk");
      walk.keyframeCount = Keys;
      walk.duration = 1.0f;
      walk.flags = TSShape::Sequence::SeqCyclic;
      // Copied before walk's node sets are filled, so aim takes over the key count and duration
      // but none of the nodes set below.
      TSShape::Sequence aim = walk;
      aim.nameIndex = b.name("aim");
      aim.flags = TSShape::Sequence::SeqCyclic | TSShape::Sequence::SeqBlend;
      for (S32 n = 0; n < NodeCount; n++)
      {
         walk.rotationSet.set(U32(n));
         walk.translationSet.set(U32(n));
         // A node's 8 keys lie together, so key k of node n is at the sequence's base + n * 8 + k.
         // matrixInterpolation computes its indices from this layout; swapping the two loops would
         // break it.
         for (S32 k = 0; k < Keys; k++)
         {
            b.keyRotations.push_back(turn(Point3F(0, 0, 1), 0.3f * std::sin(F32(k + n))));
            b.keyTranslations.push_back(Point3F(0.1f * F32(k % 3), 0.05f * F32(n % 4), 0.5f));
         }
      }
      // Must be read after walk's rotations are in and before aim's first: walk adds 32 x 8 = 256
      // keys, and aim's begin behind them.
      aim.baseRotation = S32(b.keyRotations.size());
      for (S32 n = 0; n < NodeCount / 2; n++)
      {
         aim.rotationSet.set(U32(n));
         // For node 0 the product is 0 at every key, so its blend is a constant turn of 0.2
         // radians; the other nodes' blends vary from key to key.
         for (S32 k = 0; k < Keys; k++)
            b.keyRotations.push_back(turn(Point3F(1, 0, 0), 0.2f * std::cos(F32(k * n))));
      }
      // The order fixes the sequence numbers: Animated and matrixInterpolation both take walk as 0
      // and aim as 1.
      b.sequences.push_back(walk);
      b.sequences.push_back(aim);
      return b.build();
   }

   // The shape is declared before the instances made from its raw pointer, so it is built first
   // and destroyed after them.
   struct Animated
   {
      std::unique_ptr<TSShape> shape;
      std::vector<std::unique_ptr<TSShapeInstance>> instances;

      Animated() : shape(makeSkeleton())
      {
         for (S32 i = 0; i < InstanceCount; i++)
         {
            instances.emplace_back(new TSShapeInstance(shape.get(), false));
            TSShapeInstance& inst = *instances.back();
            // The start positions are spread so that the instances are not all at the same keys.
            // 97 and 89 have no common factor, so a pair of positions would repeat only after
            // 8,633 instances: instance 100 starts at 3/97 and 11/89.
            inst.setSequence(inst.addThread(), 0, F32(i % 97) / 97.0f);
            inst.setSequence(inst.addThread(), 1, F32(i % 89) / 89.0f);
         }
      }
   };

   /// Every instance's node transforms, one after another.
   std::vector<MatrixF> poses(const Animated& scene)
   {
      std::vector<MatrixF> all;
      for (const auto& inst : scene.instances)
         for (S32 n = 0; n < NodeCount; n++)
            all.push_back(inst->getNodeTransform(n));
      return all;
   }

   void nodeAnimation(benchmark::State& state)
   {
      Bench::startEngine(Bench::ConsoleOnly);
      Animated scene;
      // Gives every instance a first pose outside the timed loop, for the comparison at the end.
      for (auto& inst : scene.instances)
         inst->animate(0);
      const std::vector<MatrixF> before = poses(scene);
      for (auto _ : state)
         for (auto& inst : scene.instances)
         {
            inst->advanceTime(Step);
            inst->animate(0);
            benchmark::DoNotOptimize(inst->nodeTransforms.address());
         }
      // Items are nodes, 32,000 per pass, counted as in matrixInterpolation so that the two rates
      // compare directly.
      state.SetItemsProcessed(S64(state.iterations()) * InstanceCount * NodeCount);
      // Every key turns and moves every node: after a step, no instance holds its first pose.
      const std::vector<MatrixF> after = poses(scene);
      // Instance i owns the 32 matrices from i * 32 on. They are compared as one block of bytes,
      // so a single changed node is enough to pass.
      for (S32 i = 0; i < InstanceCount; i++)
         Bench::require(std::memcmp(&before[size_t(i) * NodeCount], &after[size_t(i) * NodeCount],
                                    sizeof(MatrixF) * NodeCount) != 0,
                        "an instance did not move");
   }

   /// The same pose the naive way: per node, both keys' matrices built and interpolated element by
   /// element, the blend keys the same, then the parent product.
   void matrixInterpolation(benchmark::State& state)
   {
      Bench::startEngine(Bench::ConsoleOnly);
      std::unique_ptr<TSShape> shape(makeSkeleton());
      const TSShape::Sequence& walk = shape->sequences[0];
      const TSShape::Sequence& aim = shape->sequences[1];
      std::vector<F32> walkPos(InstanceCount), aimPos(InstanceCount);
      // The same start positions as Animated gives its two threads.
      for (S32 i = 0; i < InstanceCount; i++)
      {
         walkPos[i] = F32(i % 97) / 97.0f;
         aimPos[i] = F32(i % 89) / 89.0f;
      }
      std::vector<MatrixF> transforms(size_t(InstanceCount) * NodeCount);
      // A null position leaves the matrix without translation; the blend needs this, as aim has
      // rotation keys only.
      auto keyMatrix = [&](const QuaternionS16& q, const Point3F* position)
      {
         MatrixF m;
         TSShapeInstance::toQuaternion(q).setMatrix(&m);
         m.setPosition(position ? *position : Point3F(0, 0, 0));
         return m;
      };
      auto lerpMatrix = [](const MatrixF& a, const MatrixF& b, F32 t)
      {
         MatrixF m;
         // The elements between two rotation matrices are in general not an exact rotation, so
         // this peer serves for timing and its poses are not compared with the instances'.
         for (U32 e = 0; e < 16; e++)
            m[e] = a[e] + (b[e] - a[e]) * t;
         return m;
      };
      for (auto _ : state)
         for (S32 i = 0; i < InstanceCount; i++)
         {
            // The wrap keeps the position below 1, and so the key number below 8: 0.98 + 0.033
            // becomes 0.013.
            walkPos[i] = std::fmod(walkPos[i] + Step / walk.duration, 1.0f);
            aimPos[i] = std::fmod(aimPos[i] + Step / aim.duration, 1.0f);
            const F32 wx = walkPos[i] * Keys, ax = aimPos[i] * Keys;
            // The last key runs on into the first, as the sequences are cyclic. Position 0.95
            // gives 7.6: keys 7 and 0, with weight 0.6 for key 0.
            const S32 w1 = S32(wx), w2 = (w1 + 1) % Keys, a1 = S32(ax), a2 = (a1 + 1) % Keys;
            MatrixF* pose = &transforms[size_t(i) * NodeCount];
            for (S32 n = 0; n < NodeCount; n++)
            {
               const S32 r = walk.baseRotation + n * Keys, t = walk.baseTranslation + n * Keys;
               pose[n] = lerpMatrix(keyMatrix(shape->keyRotations[U32(r + w1)], &shape->keyTranslations[U32(t + w1)]),
                                    keyMatrix(shape->keyRotations[U32(r + w2)], &shape->keyTranslations[U32(t + w2)]),
                                    wx - F32(w1));
               if (n < NodeCount / 2)
               {
                  const S32 b = aim.baseRotation + n * Keys;
                  pose[n].mul(lerpMatrix(keyMatrix(shape->keyRotations[U32(b + a1)], nullptr),
                                         keyMatrix(shape->keyRotations[U32(b + a2)], nullptr), ax - F32(a1)));
               }
               // The parent has a lower index, so its pose is already complete with its own
               // ancestors. The root has none and stays as it is.
               if (n > 0)
                  pose[n].mulL(pose[(n - 1) / 2]);
            }
            benchmark::DoNotOptimize(pose);
         }
      state.SetItemsProcessed(S64(state.iterations()) * InstanceCount * NodeCount);
   }

   //---------------------------------------------------------------------------

   constexpr S32 GridU = 20, GridV = 21; // 6 faces x 2 x 20 x 21 = 5,040 triangles

   /// A box of half size 10 whose faces are fine grids (cells about 1 x 1: the hull leaves out
   /// triangles whose edge product is below 0.03), wound clockwise seen from outside.
   TSShapeBuilder::Mesh tessellatedBox()
   {
      TSShapeBuilder::Mesh mesh;
      const Point3F normals[6] = { Point3F(1, 0, 0),  Point3F(-1, 0, 0), Point3F(0, 1, 0),
                                   Point3F(0, -1, 0), Point3F(0, 0, 1),  Point3F(0, 0, -1) };
      for (const Point3F& n : normals)
      {
         // Picks an axis at right angles to the normal, so that the cross product below is a unit
         // vector and never zero.
         const Point3F u = std::fabs(n.z) > 0.5f ? Point3F(1, 0, 0) : Point3F(0, 0, 1);
         const Point3F v = mCross(u, n);
         // Each face has its own 21 x 22 = 462 vertices, so those on an edge keep their own face's
         // normal. All six make 2,772, well within 16-bit indices.
         const U16 base = U16(mesh.vertices.size());
         for (S32 j = 0; j <= GridV; j++)
            for (S32 i = 0; i <= GridU; i++)
            {
               const F32 s = -1.0f + 2.0f * F32(i) / GridU, t = -1.0f + 2.0f * F32(j) / GridV;
               mesh.vertices.push_back((n + u * s + v * t) * 10.0f);
               mesh.normals.push_back(n);
               mesh.texCoords.push_back(Point2F(s, t));
            }
         for (S32 j = 0; j < GridV; j++)
            for (S32 i = 0; i < GridU; i++)
            {
               // Corners of one cell: a and b along u, c and d one row further along v. The first
               // cell of the first face gives triangles 0, 1, 21 and 21, 1, 22, which share the
               // diagonal and wind the same way.
               const U16 a = U16(base + j * (GridU + 1) + i), b = U16(a + 1), c = U16(a + GridU + 1), d = U16(c + 1);
               for (U16 k : { a, b, c, c, b, d })
                  mesh.indices.push_back(k);
            }
      }
      mesh.primitives.push_back({ 0, U16(mesh.indices.size()), TSMesh::Primitive::Triangles | 0 });
      mesh.verticesPerFrame = S32(mesh.vertices.size());
      return mesh;
   }

   // Holds the box, an instance of it and 1,024 fixed segments. The shape is declared before the
   // instance that is made from it, so it outlives it.
   struct Target
   {
      std::unique_ptr<TSShape> shape;
      std::unique_ptr<TSShapeInstance> instance;
      std::vector<Point3F> starts, ends;
      Vector<U16> triangles; ///< the collision mesh's, three indices each

      Target()
      {
         Bench::startEngine(Bench::ConsoleOnly);
         TSShapeBuilder b;
         const S32 root = b.addNode("root", -1, Point3F(0, 0, 0));
         const S32 object = b.addObject("Col-1", root, 1);
         // Replaces the object's mesh before the build. It is the only mesh added, which is why it
         // is read back as meshes[0] below and in castAgainstEveryTriangle.
         b.meshes[b.objects[object].firstMesh] = tessellatedBox();
         b.addSubshape();
         b.addDetail("Collision-1", 0, 0, -1.0f);
         shape.reset(b.build());
         instance.reset(new TSShapeInstance(shape.get(), false));
         // Rays from a sphere of radius 40 toward points near the centre: about half of them hit.
         U32 seed = 12345;
         // The state wraps at 32 bits and its upper 24 bits, which a float holds exactly, are
         // scaled to -1 up to but not including 1. The fixed seed repeats the same sequence of
         // numbers in every run.
         auto next = [&]() { return F32((seed = seed * 1664525u + 1013904223u) >> 8) / F32(1 << 24) * 2.0f - 1.0f; };
         for (S32 r = 0; r < 1024; r++)
         {
            Point3F d(next(), next(), next());
            d.normalize();
            // The box's corners are about 17.3 from the centre, so every start lies outside it. A
            // segment stops at its end point, so one that ends short of the box is a miss.
            starts.push_back(d * 40.0f);
            ends.push_back(Point3F(next(), next(), next()) * 18.0f);
         }
         shape->meshes[0]->getTriangles(triangles);
      }
   };

   /// Hit points within this distance of each other (world units) are the same answer.
   constexpr F32 HitTolerance = 0.001f;

   Bench::RayAnswer castAgainstHulls(Target& target, size_t r)
   {
      RayInfo info;
      const bool hit = target.instance->castRay(target.starts[r], target.ends[r], &info, 0);
      // The hit's place is read only after a hit; a miss answers 0, as in
      // castAgainstEveryTriangle.
      return { hit, hit ? info.t : 0.0f };
   }

   /// The nearest of the collision mesh's triangles the segment crosses, testing every one.
   Bench::RayAnswer castAgainstEveryTriangle(Target& target, size_t r)
   {
      F32 best;
      const bool hit = ShapeTest::crossesTriangles(*target.shape->meshes[0], target.triangles, target.starts[r],
                                                   target.ends[r], 0.0f, best);
      return { hit, hit ? best : 0.0f };
   }

   /// The rays' hits, once the hulls and every triangle have given every ray the same answer.
   U64 checkedHits(Target& target)
   {
      // Both casts answer with a fraction of the segment, while the tolerance is in world units,
      // hence the segment's length: a difference of 0.00001 over 40 units is 0.0004, within the
      // tolerance.
      return Bench::checkedHits(
         target.starts.size(), [&](size_t r) { return castAgainstHulls(target, r); },
         [&](size_t r) { return castAgainstEveryTriangle(target, r); },
         [&](size_t r) { return (target.ends[r] - target.starts[r]).len(); }, HitTolerance,
         "the hulls and every triangle tested answer a ray differently");
   }

   // The cast is a template argument, so both benchmarks run the same loop and differ only in the
   // function called.
   template <Bench::RayAnswer (*Cast)(Target&, size_t)> void castRays(benchmark::State& state)
   {
      Target target;
      // Compares the two casts before timing starts and gives the number of hits that every timed
      // pass must reach again.
      const U64 expected = checkedHits(target);
      U64 hits = 0;
      for (auto _ : state)
         for (size_t r = 0; r < target.starts.size(); r++)
         {
            const Bench::RayAnswer answer = Cast(target, r);
            hits += answer.hit;
            benchmark::DoNotOptimize(answer.t);
         }
      Bench::require(hits == expected * state.iterations(), "the rays hit as often in every pass");
      state.SetItemsProcessed(S64(state.iterations()) * S64(target.starts.size()));
      state.counters["hitRate"] = F64(hits) / F64(state.iterations() * target.starts.size());
   }

   void hullRayCast(benchmark::State& state)
   {
      castRays<castAgainstHulls>(state);
   }

   void everyTriangle(benchmark::State& state)
   {
      castRays<castAgainstEveryTriangle>(state);
   }
}

BENCHMARK(nodeAnimation)->Unit(benchmark::kMillisecond);
BENCHMARK(matrixInterpolation)->Unit(benchmark::kMillisecond);
// The time shown is for a whole pass of 1,024 rays, not for one: 512 microseconds would mean half
// a microsecond a ray.
BENCHMARK(hullRayCast)->Unit(benchmark::kMicrosecond);
BENCHMARK(everyTriangle)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
