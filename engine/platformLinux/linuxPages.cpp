// Pages for the memory manager, mapped anonymously so that a released page leaves the process.
#include "platform/platformPages.h"

#include <sys/mman.h>

namespace
{
   constexpr std::size_t HugePageBytes = std::size_t(2) << 20;
}

namespace Platform
{

   void* reservePages(std::size_t bytes)
   {
      void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (pages == MAP_FAILED)
         return nullptr;
      // A heap's pages are filled a block at a time; large pages take one fault per 2 MB instead of
      // one per 4 KB, which made the first touch of new memory the cost of making many small objects.
      if (bytes >= HugePageBytes)
         ::madvise(pages, bytes, MADV_HUGEPAGE);
      return pages;
   }

   void releasePages(void* pages, std::size_t bytes)
   {
      ::munmap(pages, bytes);
   }

}
