// How a benchmark refuses to report work it did not do: a set-up that failed or a result that is not
// what the work gives ends the program with a sentence and a non-zero status, never a figure.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Bench
{
   [[noreturn]] inline void fail(const char* what)
   {
      std::fflush(stdout);
      std::fprintf(stderr, "benchmark failed: %s\n", what);
      // Not exit(): the engine's objects are left mid-work, and their destructors would fault.
      std::_Exit(1);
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

   /// How many of `count` rays hit, once `engine(i)` and `peer(i)` give every ray i the same answer:
   /// both hit or both miss, and the hit points lie within `tolerance` world units along the ray,
   /// whose length is `length(i)`. Ends the program otherwise, or when no ray hits or every ray does.
   template <class Engine, class Peer, class Length> unsigned long long
   checkedHits(size_t count, Engine engine, Peer peer, Length length, float tolerance, const char* what)
   {
      unsigned long long hits = 0;
      for (size_t i = 0; i < count; i++)
      {
         const RayAnswer a = engine(i), b = peer(i);
         const bool same = a.hit == b.hit && (!a.hit || std::fabs(a.t - b.t) * length(i) <= tolerance);
         if (!same)
         {
            std::fprintf(stderr, "ray %zu: engine %s at %g, peer %s at %g\n", i, a.hit ? "hits" : "misses", a.t,
                         b.hit ? "hits" : "misses", b.t);
            fail(what);
         }
         hits += a.hit;
      }
      require(hits > 0 && hits < count, "some rays hit, some miss");
      return hits;
   }
}
