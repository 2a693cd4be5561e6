// The layout of compiled-script bytes, for tests that damage particular parts of them.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/platform.h"

/// Where the code items lie in a compiled file whose string-table size stands at `start` (4 after a
/// version word, 0 without one).
inline void findCodeBytes(const std::vector<U8>& file, size_t start, size_t& begin, size_t& end)
{
   auto u32 = [&](size_t at) {
      return U32(file[at]) | U32(file[at + 1]) << 8 | U32(file[at + 2]) << 16 | U32(file[at + 3]) << 24;
   };
   size_t at = start;
   at += 4 + u32(at);
   at += 4 + u32(at);
   at += 4 + 8 * size_t(u32(at));
   at += 4 + 8 * size_t(u32(at));
   U32 words = u32(at);
   at += 8;
   begin = at;
   for (U32 i = 0; i < words; i++)
      at += file[at] == 0xFF ? 5 : 1;
   end = at;
}
