// mapToDif <map> <dif> [--texture-size <pixels>] [--textures <directory>] [--lighting baked|mission]:
// compiles a ".map" of brushes into a ".dif" interior of one detail level; with --textures it also
// writes a stand-in texture for every material that has none in that directory. "--lighting
// mission" makes a building for a mission whose lighting adds its sun (MapCompiler::Options).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/stringTable.h"
#include "mapCompiler.h"

namespace
{
   /// On -h the usage goes to standard output and the program succeeds; on bad arguments to
   /// standard error, with the usage's exit status.
   int usage(bool asked)
   {
      std::fprintf(asked ? stdout : stderr,
                   "usage: mapToDif <map> <dif> [--texture-size <pixels>] [--textures <directory>]"
                   " [--lighting baked|mission]\n");
      return asked ? 0 : 2;
   }
}

int main(int argc, char** argv)
{
   for (int i = 1; i < argc; i++)
      if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help"))
         return usage(true);
   MapCompiler::Options options;
   // The two files come first; a name that starts with '-' is a misplaced option.
   bool bad = argc < 3 || (argc - 3) % 2 != 0 || argv[1][0] == '-' || argv[2][0] == '-';
   for (int i = 3; i + 1 < argc && !bad; i += 2)
   {
      char* end = nullptr;
      if (std::strcmp(argv[i], "--texture-size") == 0)
      {
         options.textureSize = F32(std::strtod(argv[i + 1], &end));
         bad = end == argv[i + 1] || *end;
      }
      else if (std::strcmp(argv[i], "--textures") == 0)
         options.textureDirectory = argv[i + 1];
      else if (std::strcmp(argv[i], "--lighting") == 0)
      {
         options.missionLit = std::strcmp(argv[i + 1], "mission") == 0;
         bad = !options.missionLit && std::strcmp(argv[i + 1], "baked") != 0;
      }
      else
         bad = true;
   }
   if (bad || !(options.textureSize >= 1.0f && options.textureSize <= 1024.0f))
      return usage(false);
   StringTable::create();
   const bool ok = MapCompiler::compileFile(argv[1], argv[2], options);
   StringTable::destroy();
   return ok ? 0 : 1;
}
