// makeVideo: writes a colour-bar Ogg Theora video.
// Usage: makeVideo <out.ogv> [width height fps frames [toneSeconds [channels]]] [--no-video]
//        [--noise bytes]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "videoMaker.h"

int main(int argc, char** argv)
{
   if (argc < 2)
   {
      std::fprintf(stderr, "usage: makeVideo <out.ogv> [width height fps frames [toneSeconds [channels]]] "
                           "[--no-video] [--noise bytes]\n");
      return 2;
   }
   VideoMaker::Options options;
   int positional = 0;
   for (int i = 2; i < argc; i++)
   {
      if (!std::strcmp(argv[i], "--no-video"))
         options.noVideo = true;
      else if (!std::strcmp(argv[i], "--noise") && i + 1 < argc)
         options.leadingNoise = std::atoi(argv[++i]);
      else
      {
         const double value = std::atof(argv[i]);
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
            case 5:
               options.channels = int(value);
               break;
            default:
               break;
         }
      }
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
