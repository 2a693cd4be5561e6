// mapToDif <map> <dif> [--texture-size <pixels>] [--textures <directory>]: compiles a ".map" of
// brushes into a ".dif" interior of one detail level; with --textures it also writes a stand-in
// texture for every material that has none in that directory.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/stringTable.h"
#include "mapCompiler.h"

int main(int argc, char** argv)
{
   MapCompiler::Options options;
   bool usage = argc < 3 || (argc - 3) % 2 != 0;
   for (int i = 3; i + 1 < argc && !usage; i += 2)
   {
      if (std::strcmp(argv[i], "--texture-size") == 0)
         options.textureSize = F32(std::atof(argv[i + 1]));
      else if (std::strcmp(argv[i], "--textures") == 0)
         options.textureDirectory = argv[i + 1];
      else
         usage = true;
   }
   if (usage || !(options.textureSize >= 1.0f && options.textureSize <= 1024.0f))
   {
      std::fprintf(stderr, "usage: mapToDif <map> <dif> [--texture-size <pixels>] [--textures <directory>]\n");
      return 2;
   }
   StringTable::create();
   const bool ok = MapCompiler::compileFile(argv[1], argv[2], options);
   StringTable::destroy();
   return ok ? 0 : 1;
}
