// mapToDif <map> <dif> [--texture-size <pixels>]: compiles a ".map" of brushes into a ".dif"
// interior of one detail level.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/stringTable.h"
#include "mapCompiler.h"

int main(int argc, char** argv)
{
   MapCompiler::Options options;
   if (argc == 5 && std::strcmp(argv[3], "--texture-size") == 0)
      options.textureSize = F32(std::atof(argv[4]));
   if ((argc != 3 && argc != 5) || !(options.textureSize >= 1.0f && options.textureSize <= 65536.0f))
   {
      std::fprintf(stderr, "usage: mapToDif <map> <dif> [--texture-size <pixels>]\n");
      return 2;
   }
   StringTable::create();
   const bool ok = MapCompiler::compileFile(argv[1], argv[2], options);
   StringTable::destroy();
   return ok ? 0 : 1;
}
