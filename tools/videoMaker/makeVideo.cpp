// makeVideo: writes a colour-bar Ogg Theora video.
// Usage: makeVideo <out.ogv> [width height fps frames [toneSeconds [channels]]] [--no-video]
//        [--noise bytes] [--tone-level 0..1]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "videoMaker.h"

namespace
{
   /// On -h the usage goes to standard output and the program succeeds; on bad arguments to
   /// standard error, with the usage's exit status.
   int usage(bool asked)
   {
      std::fprintf(asked ? stdout : stderr,
                   "usage: makeVideo <out.ogv> [width height fps frames [toneSeconds [channels]]] "
                   "[--no-video] [--noise bytes] [--tone-level 0..1]\n");
      return asked ? 0 : 2;
   }

   /// A whole number or decimal, nothing after it.
   bool parseNumber(const char* text, double& value)
   {
      char* end = nullptr;
      value = std::strtod(text, &end);
      return end != text && !*end;
   }
}

int main(int argc, char** argv)
{
   for (int i = 1; i < argc; i++)
      if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help"))
         return usage(true);
   // The output comes first; a name that starts with '-' is a misplaced option.
   if (argc < 2 || argv[1][0] == '-')
      return usage(false);
   VideoMaker::Options options;
   int positional = 0;
   for (int i = 2; i < argc; i++)
   {
      double value = 0.0;
      if (!std::strcmp(argv[i], "--no-video"))
         options.noVideo = true;
      else if (!std::strcmp(argv[i], "--noise") && i + 1 < argc && parseNumber(argv[i + 1], value))
      {
         options.leadingNoise = int(value);
         i++;
      }
      else if (!std::strcmp(argv[i], "--tone-level") && i + 1 < argc && parseNumber(argv[i + 1], value) &&
               value >= 0.0 && value <= 1.0)
      {
         options.toneLevel = value;
         i++;
      }
      else if (positional < 6 && parseNumber(argv[i], value))
      {
         switch (positional++)
         {
            case 0:
               options.width = int(value);
               break;
            case 1:
               options.height = int(value);
               break;
            case 2:
               options.fps = int(value);
               break;
            case 3:
               options.frames = int(value);
               break;
            case 4:
               options.audioSeconds = value;
               break;
            default:
               options.channels = int(value);
               break;
         }
      }
      else
         return usage(false);
   }
   if (options.width < 2 || options.width > 1920 || options.height < 2 || options.height > 1080 || options.fps < 1 ||
       options.frames < 0 || options.channels < 1 || options.channels > 2)
   {
      std::fprintf(stderr, "makeVideo: a size, rate or channel count out of range\n");
      return 2;
   }
   if (!VideoMaker::write(argv[1], options))
   {
      std::fprintf(stderr, "makeVideo: could not write '%s'\n", argv[1]);
      return 1;
   }
   return 0;
}
