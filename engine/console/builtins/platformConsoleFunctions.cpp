// Script functions of the modules below the console: memory statistics, the profiler and the resource manager.
#include "console/core/console.h"

#include "core/resManager.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"
#include "platform/profiler.h"

// Each script function here forwards to one call of its module. The profiler and resource manager
// functions test the module's global pointer first, so a script may call them while that module
// does not exist. The two numbers of a registration bound argc, which counts the function's own
// name.
ConsoleFunctionGroupBegin(Memory, "Memory manager utility functions.");

ConsoleFunction(FreeMemoryDump, void, 1, 1, "FreeMemoryDump();")
{
   Memory::dumpFreeTree();
}

ConsoleFunctionGroupEnd(Memory);

ConsoleFunction(profilerEnable, void, 2, 2, "(bool enable) - Turn the profiler on and off.")
{
   if (gProfiler)
      gProfiler->enable(Str::toBool(argv[1]));
}

ConsoleFunction(profilerDump, void, 1, 1, "() - Dump all profiled threads' information.")
{
   if (gProfiler)
      gProfiler->dumpProfileData();
}

ConsoleFunction(setModPaths, void, 2, 2,
                "(string paths)Set the mod paths the resource manager is using. These are semicolon delimited.")
{
   if (gResourceManager)
      gResourceManager->setModPaths(argv[1]);
}

ConsoleFunction(getModPaths, const char*, 1, 1, "Return the mod paths the resource manager is using.")
{
   // A missing manager and a null path list both reach the script as an empty string, not as a
   // null pointer.
   const char* paths = gResourceManager ? gResourceManager->getModPaths() : nullptr;
   return paths ? paths : "";
}

ConsoleFunction(purgeResources, void, 1, 1, "Purge resources from the resource manager.")
{
   if (gResourceManager)
      gResourceManager->purgeAll();
}
