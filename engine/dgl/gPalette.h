// GPalette: the 256-colour palette of a palettised bitmap, in its own stream form and as a RIFF "PAL " file.
#pragma once

#include "math/color.h"
#include "platform/types.h"

class Stream;

class GPalette
{
public:
   static constexpr U32 ColorCount = 256;
   /// Bytes of the palette's own stream: version, type and the entries.
   static constexpr U32 StreamSize = 8 + 4 * ColorCount;
   /// Bytes of a RIFF palette file.
   static constexpr U32 RiffSize = 1048;

   GPalette() = default;
   virtual ~GPalette() = default;

   U32 paletteType = 0;
   ColorI colors[ColorCount] = {};

   /// The own stream form; true when the stream is still Ok afterwards.
   bool read(Stream& stream);
   bool write(Stream& stream) const;

   /// RIFF "PAL ": entries keep red, green and blue; alpha becomes 0 on reading.
   bool readRIFF(Stream& stream);
   bool writeRIFF(Stream& stream) const;
   /// The same on a named file; false when it cannot be opened.
   bool readRIFF(const char* fileName);
   bool writeRIFF(const char* fileName) const;
};
