// Writes small Ogg Theora videos of colour bars with an optional Vorbis tone, for tests and content.
#pragma once

#include <string>

namespace VideoMaker
{
   struct Options
   {
      int width = 64;
      int height = 48;
      int fps = 10;
      int frames = 10;
      /// Seconds of tone; 0 writes no Vorbis stream.
      double audioSeconds = 0.0;
      double toneHz = 440.0;
      /// The last endToneSeconds of the sound at endToneHz instead (0: one tone throughout).
      double endToneHz = 0.0;
      double endToneSeconds = 0.0;
      /// The tone's peak, of full scale (0..1).
      double toneLevel = 0.5;
      int sampleRate = 22050;
      int channels = 1;
      /// Leave the Theora stream out (a file of sound only).
      bool noVideo = false;
      /// Bytes of noise before the first page: a first page that needs more than one 4096-byte read.
      int leadingNoise = 0;
   };

   /// The colour of bar i (0..7: white, yellow, cyan, green, magenta, red, blue, black) as RGB.
   void barColour(int bar, unsigned char rgb[3]);
   /// Which bar covers column x of a picture `width` wide.
   int barAt(int x, int width);

   /// The file's bytes; empty on an encoder failure.
   std::string make(const Options& options);
   bool write(const std::string& path, const Options& options);
}
