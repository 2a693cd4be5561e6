// contentBuilder <directory> [<sound directory> [<sky directory> [<lighting directory> [<hud directory>]]]]:
// writes the demo's shapes, textures (the particles' too) and sequences into a directory, its sounds
// into another, its sky and water into a third, the lighting's textures (the dynamic lights' disc,
// the light icon and the flare) into a fourth and the play view's pictures into a fifth. The editor
// tools' pictures go beside the lighting's textures, into the ui folder next to it.
#include <cstdio>
#include <cstring>

#include "core/stringTable.h"
#include "demoEnvironmentMap.h"
#include "demoEditorArt.h"
#include "demoEffects.h"
#include "demoLights.h"
#include "demoShapes.h"
#include "demoSky.h"
#include "demoSounds.h"
#include "demoWeaponArt.h"
#include "platform/platformFile.h"

#include <string>

namespace
{
   /// On -h the usage goes to standard output and the program succeeds; on bad arguments to
   /// standard error, with the usage's exit status.
   int usage(bool asked)
   {
      std::fprintf(asked ? stdout : stderr, "usage: contentBuilder <directory> [<sound directory> [<sky directory> "
                                            "[<lighting directory> [<hud directory>]]]]\n");
      return asked ? 0 : 2;
   }
}

int main(int argc, char** argv)
{
   for (int i = 1; i < argc; i++)
      if (argv[i][0] == '-')
         return usage(!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help"));
   if (argc < 2 || argc > 6)
      return usage(false);
   StringTable::create();
   const bool ok = DemoShapes::writeAll(argv[1]) && DemoEffects::writeAll(argv[1]) && DemoLights::writeSign(argv[1]) &&
                   DemoEffects::writeWeather(argv[1]) && DemoEffects::writeFoliage(argv[1]) &&
                   DemoEnvironmentMap::write(argv[1]) && DemoWeaponArt::writeShapes(argv[1]);
   StringTable::destroy();
   if (!ok)
   {
      std::fprintf(stderr, "contentBuilder: could not write into %s\n", argv[1]);
      return 1;
   }
   if (argc >= 3 && !(DemoSounds::writeAll(argv[2]) && DemoSounds::writeWeather(argv[2])))
   {
      std::fprintf(stderr, "contentBuilder: could not write into %s\n", argv[2]);
      return 1;
   }
   if (argc >= 4 && !DemoSky::writeAll(argv[3]))
   {
      std::fprintf(stderr, "contentBuilder: could not write into %s\n", argv[3]);
      return 1;
   }
   if (argc >= 5 && !(DemoSky::writeLightFalloff(argv[4]) && DemoLights::writeLightSprites(argv[4])))
   {
      std::fprintf(stderr, "contentBuilder: could not write into %s\n", argv[4]);
      return 1;
   }
   if (argc >= 5)
   {
      const std::string ui = std::string(argv[4]) + "/../ui";
      Platform::createPath((ui + "/").c_str());
      if (!DemoEditorArt::writeAll(ui.c_str()))
      {
         std::fprintf(stderr, "contentBuilder: could not write into %s\n", ui.c_str());
         return 1;
      }
      const std::string editor = std::string(argv[4]) + "/../editor";
      Platform::createPath((editor + "/").c_str());
      if (!DemoEditorArt::writeHandles(editor.c_str()))
      {
         std::fprintf(stderr, "contentBuilder: could not write into %s\n", editor.c_str());
         return 1;
      }
   }
   if (argc == 6 && !DemoSky::writeHud(argv[5]))
   {
      std::fprintf(stderr, "contentBuilder: could not write into %s\n", argv[5]);
      return 1;
   }
   if (argc >= 3 && !DemoWeaponArt::writeSounds(argv[2]))
   {
      std::fprintf(stderr, "contentBuilder: could not write into %s\n", argv[2]);
      return 1;
   }
   return 0;
}
