// Random material textures for blender tests and benchmarks.
#pragma once

#include <random>
#include <vector>

#include "terrain/blender.h"

/// Gives materials 0..count-1 of the blender five levels of random RGB texels.
inline void addRandomSources(Blender& blender, U32 count, std::mt19937& random)
{
   for (U32 m = 0; m < count; m++)
   {
      std::vector<std::vector<U8>> levels(5);
      const U8* pointers[5];
      for (U32 l = 0; l < 5; l++)
      {
         levels[l].resize((256 >> l) * (256 >> l) * 3);
         for (U8& b : levels[l])
            b = U8(random());
         pointers[l] = levels[l].data();
      }
      blender.addSourceTexture(S32(m), pointers);
   }
}
