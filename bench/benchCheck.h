// How a benchmark refuses to report work it did not do: a set-up that failed or a result that is not
// what the work gives ends the program with a sentence and a non-zero status, never a figure.
#pragma once

#include <cstdio>
#include <cstdlib>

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
}
