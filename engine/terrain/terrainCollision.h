// What callers of the terrain's ray cast can ask of it beyond the ray itself.
#pragma once

#include "platform/types.h"

namespace TerrainRays
{
   /// While one stands, every terrain ray walks at most `tiles` tiles of 256 squares (0: no bound)
   /// and misses past them: for a caller whose rays may cross more tiles than a tick can walk.
   class TileBudget
   {
   public:
      explicit TileBudget(U64 tiles);
      ~TileBudget();
      TileBudget(const TileBudget&) = delete;
      TileBudget& operator=(const TileBudget&) = delete;

   private:
      U64 mBefore;
   };
}
