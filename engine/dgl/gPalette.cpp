// GPalette streams.
//
// Own form, 1032 bytes (all words U32 little-endian):
//   version      4     1 (not checked on reading)
//   paletteType  4
//   colors       1024  256 × red, green, blue, alpha
//
// RIFF form, 1048 bytes:
//   "RIFF"  4, size 4 (1040), "PAL " 4, "data" 4, chunk size 4 (1028),
//   version U16 (0x0300), count U16 (256), 256 × red, green, blue, flags (the entry's alpha)
#include "dgl/gPalette.h"

#include <cstring>

#include "core/fileStream.h"

namespace
{
   constexpr U32 PaletteVersion = 1;

   bool readEntries(Stream& stream, ColorI* colors)
   {
      // The whole block goes through a local buffer, so a failed read leaves the palette's colours
      // as they were.
      U8 bytes[4 * GPalette::ColorCount];
      if (!stream.read(sizeof(bytes), bytes))
         return false;
      for (U32 i = 0; i < GPalette::ColorCount; i++)
         colors[i].set(bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3]);
      return true;
   }

   bool writeEntries(Stream& stream, const ColorI* colors)
   {
      U8 bytes[4 * GPalette::ColorCount];
      for (U32 i = 0; i < GPalette::ColorCount; i++)
      {
         bytes[4 * i] = colors[i].red;
         bytes[4 * i + 1] = colors[i].green;
         bytes[4 * i + 2] = colors[i].blue;
         bytes[4 * i + 3] = colors[i].alpha;
      }
      return stream.write(sizeof(bytes), bytes);
   }
}

bool GPalette::read(Stream& stream)
{
   // The version only has to be consumed to reach the type. Results of the single reads are not
   // tested; the stream's status answers for all of them at the end.
   U32 version = 0;
   stream.read(&version);
   stream.read(&paletteType);
   readEntries(stream, colors);
   return stream.getStatus() == Stream::StreamOk;
}

bool GPalette::write(Stream& stream) const
{
   stream.write(PaletteVersion);
   stream.write(paletteType);
   writeEntries(stream, colors);
   return stream.getStatus() == Stream::StreamOk;
}

bool GPalette::readRIFF(Stream& stream)
{
   char tag[4] = {};
   U32 size = 0;
   stream.read(4, tag);
   stream.read(&size);
   // Both a full RIFF file and a stream that starts directly at "PAL " are accepted. Either way
   // the word read after "PAL " is the "data" tag, which lands in size and is not checked, so both
   // forms meet at the chunk size.
   if (std::memcmp(tag, "RIFF", 4) == 0)
   {
      stream.read(4, tag);
      stream.read(&size);
   }
   if (stream.getStatus() != Stream::StreamOk || std::memcmp(tag, "PAL ", 4) != 0)
      return false;

   // Version and count, two 16-bit fields, are taken as one word and ignored: 256 entries are read
   // whatever the count says.
   U32 chunkSize = 0, versionAndCount = 0;
   stream.read(&chunkSize);
   stream.read(&versionAndCount);
   if (!readEntries(stream, colors))
      return false;
   // The fourth byte of a RIFF entry holds flags, not opacity, so it is dropped. An alpha written
   // by writeRIFF therefore does not come back.
   for (ColorI& color : colors)
      color.alpha = 0;
   // The RIFF form has no place for the type, so it falls back to the default.
   paletteType = 0;
   return stream.getStatus() == Stream::StreamOk;
}

bool GPalette::writeRIFF(Stream& stream) const
{
   stream.write(4, "RIFF");
   // The RIFF size leaves out the tag and the size word themselves: 1048 - 8 = 1040.
   stream.write(U32(RiffSize - 8));
   stream.write(4, "PAL ");
   stream.write(4, "data");
   stream.write(U32(4 + 4 * ColorCount));
   stream.write(U16(0x0300));
   stream.write(U16(ColorCount));
   writeEntries(stream, colors);
   return stream.getStatus() == Stream::StreamOk;
}

bool GPalette::readRIFF(const char* fileName)
{
   FileStream stream;
   if (!stream.open(fileName, FileStream::Read))
      return false;
   const bool result = readRIFF(stream);
   stream.close();
   return result;
}

bool GPalette::writeRIFF(const char* fileName) const
{
   FileStream stream;
   if (!stream.open(fileName, FileStream::Write))
      return false;
   const bool result = writeRIFF(stream);
   stream.close();
   return result;
}
