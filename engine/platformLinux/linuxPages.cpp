// Pages for the memory manager, mapped anonymously so that a released page leaves the process.
#include "platform/platformPages.h"

#include <sys/mman.h>

namespace Platform
{

   void* reservePages(std::size_t bytes)
   {
      void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      return pages == MAP_FAILED ? nullptr : pages;
   }

   void releasePages(void* pages, std::size_t bytes)
   {
      ::munmap(pages, bytes);
   }

}
