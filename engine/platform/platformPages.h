// Whole pages of memory straight from the system: where the memory manager's heaps get theirs.
#pragma once

#include <cstddef>

namespace Platform
{
   /// `bytes` of readable and writable memory starting at a page boundary, or null when the system
   /// has none to give. Takes no lock and no memory of the memory manager.
   void* reservePages(std::size_t bytes);
   /// Gives back exactly what one reservePages call returned, with the same byte count.
   void releasePages(void* pages, std::size_t bytes);
}
