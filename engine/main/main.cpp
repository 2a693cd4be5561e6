// The program's entry: starts the libraries that are built so far, reports, and shuts them down.
// Start-up steps of subsystems that do not exist yet are left out until they do.
#include <cstdio>

#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "math/mathKernel.h"
#include "platform/conOutput.h"
#include "platform/platform.h"
#include "platform/platformCPUInfo.h"

namespace
{
   constexpr U32 FrameAllocatorSize = 3 * 1024 * 1024;

   bool initLibraries()
   {
      PlatformAssert::create();
      FrameAllocator::init(FrameAllocatorSize);
      StringTable::create();
      ResourceManager::create();
      Processor::init();
      Math::init(0);
      return true;
   }

   void shutdownLibraries()
   {
      if (gResourceManager)
         gResourceManager->purgeAll();
      ResourceManager::destroy();
      StringTable::destroy();
      FrameAllocator::destroy();
      PlatformAssert::destroy();
   }
}

int main(int argc, char** argv)
{
   if (!initLibraries())
      return 0;
   Con::printf("Kavrel engine started");
   shutdownLibraries();
   return 0;
}
