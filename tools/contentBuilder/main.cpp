// contentBuilder <directory> [<sound directory>]: writes the demo's shapes, textures and sequences
// into a directory, and its sounds into another.
#include <cstdio>

#include "core/stringTable.h"
#include "demoShapes.h"
#include "demoSounds.h"
#include "platform/platformFile.h"

int main(int argc, char** argv)
{
   if (argc != 2 && argc != 3)
   {
      std::fprintf(stderr, "usage: contentBuilder <directory> [<sound directory>]\n");
      return 2;
   }
   StringTable::create();
   const bool ok = DemoShapes::writeAll(argv[1]);
   StringTable::destroy();
   if (!ok)
   {
      std::fprintf(stderr, "contentBuilder: could not write into %s\n", argv[1]);
      return 1;
   }
   if (argc == 3 && !DemoSounds::writeAll(argv[2]))
   {
      std::fprintf(stderr, "contentBuilder: could not write into %s\n", argv[2]);
      return 1;
   }
   return 0;
}
