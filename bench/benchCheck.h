// How a benchmark refuses to report work it did not do: a set-up that failed or a result that is not
// what the work gives ends the program with a sentence and a non-zero status, never a figure.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Bench
{
   [[noreturn]] inline void fail(const char* what)
   {
      std::fflush(stdout);
      std::fprintf(stderr, "benchmark failed: %s\n", what);
      std::exit(1);
   }

   inline void require(bool ok, const char* what)
   {
      if (!ok)
         fail(what);
   }

   /// `object` registered with the object system; the program ends when it refuses.
   template <class T> T* registered(T* object, const char* what)
   {
      require(object->registerObject(), what);
      return object;
   }

   /// One ray's answer: whether the segment hits, and where along it (0 at its start, 1 at its end).
   struct RayAnswer
   {
      bool hit = false;
      float t = 0.0f;
   };

   /// Ends the program unless every ray gets the same answer from the engine and from its peer: both
   /// hit or both miss, and the hit points lie within `tolerance` world units along the segment.
   inline void requireSameAnswers(const std::vector<RayAnswer>& engine, const std::vector<RayAnswer>& peer,
                                  const std::vector<float>& lengths, float tolerance, const char* what)
   {
      require(engine.size() == peer.size() && engine.size() == lengths.size(), "as many answers as rays");
      for (size_t i = 0; i < engine.size(); i++)
      {
         const bool same = engine[i].hit == peer[i].hit &&
                           (!engine[i].hit || std::fabs(engine[i].t - peer[i].t) * lengths[i] <= tolerance);
         if (!same)
         {
            std::fprintf(stderr, "ray %zu: engine %s at %g, peer %s at %g\n", i, engine[i].hit ? "hits" : "misses",
                         engine[i].t, peer[i].hit ? "hits" : "misses", peer[i].t);
            fail(what);
         }
      }
   }

   /// How many of the answers are hits.
   inline unsigned long long hitCount(const std::vector<RayAnswer>& answers)
   {
      unsigned long long hits = 0;
      for (const RayAnswer& a : answers)
         hits += a.hit;
      return hits;
   }
}
