// The script function "png2jpg": splits a PNG into a JPEG colour image and a JPEG alpha image.
#include <cstring>
#include <string>

#include "console/core/console.h"
#include "console/core/scriptFiles.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "platform/platformString.h"

namespace
{
   constexpr S32 AlphaQuality = 60;

   /// pngName with its first ".png" and what follows replaced by `suffix` (appended when absent).
   std::string renamed(const char* pngName, const char* suffix)
   {
      std::string name(pngName);
      const size_t at = name.find(".png");
      if (at != std::string::npos)
         name.resize(at);
      return name + suffix;
   }

   /// Writes one image; -1 with the messages of the failing step, else 0. The names come from
   /// scripts: written files stay inside the game directory, also through symbolic links. They always
   /// end in ".jpg", so no script, mission or preferences file can be written over, at the game's root
   /// either.
   S32 writeJpegFile(const GBitmap& bitmap, const std::string& name, const char* writeError)
   {
      FileStream stream;
      if (!gResourceManager || !gResourceManager->openFileForWrite(stream, name.c_str(), FileStream::Write, true))
      {
         Con::errorf("Error: unable to open file: %s for writing\n", name.c_str());
         return -1;
      }
      const bool written = bitmap.writeJPEG(stream);
      stream.close();
      if (!written)
      {
         Con::errorf("%s", writeError);
         return -1;
      }
      return 0;
   }

   S32 convertPng(const char* scriptName)
   {
      Con::printf("Converting file: %s", scriptName);
      // Read only inside the game directory, as every script file function does.
      char pngName[1024];
      FileStream input;
      if (!Con::getGamePath(scriptName, pngName, sizeof(pngName)) || !input.open(pngName, FileStream::Read))
      {
         Con::errorf("Error: unable to open file: %s for reading\n", scriptName);
         return -1;
      }
      const std::string colorName = renamed(pngName, ".jpg");
      const std::string alphaName = renamed(pngName, ".alpha.jpg");

      GBitmap image;
      const bool read = image.readPNG(input);
      input.close();
      if (!read)
      {
         Con::errorf("Error: unable to read %s as a .PNG\n", pngName);
         return -1;
      }
      if (image.getFormat() != RGB && image.getFormat() != RGBA)
      {
         Con::errorf("Error: %s is not a 24 or 32-bit .PNG\n", pngName);
         return 0;
      }
      if (image.getFormat() == RGB)
         return writeJpegFile(image, colorName, "Error: couldn't write RGB as a jpg\n");

      const U32 width = image.getWidth(), height = image.getHeight();
      GBitmap color(width, height, false, RGB);
      GBitmap alpha(width, height, false, Alpha);
      const U8* source = image.getBits();
      U8* rgb = color.getWritableBits();
      U8* a = alpha.getWritableBits();
      for (U32 i = 0; i < width * height; i++)
      {
         std::memcpy(rgb + 3 * i, source + 4 * i, 3);
         a[i] = source[4 * i + 3];
      }
      Con::printf("texture: width=%i, height=%i\n", S32(width), S32(height));

      if (writeJpegFile(color, colorName, "Error: couldn't write RGB as a jpg\n") != 0)
         return -1;
      GBitmap::jpegWriteQuality = AlphaQuality;
      return writeJpegFile(alpha, alphaName, "Error: couldn't write alpha as a jpg\n");
   }
}

ConsoleFunction(png2jpg, S32, 2, 3, "png2jpg(pngName,[quality=0-100])")
{
   // The quality stays set for every JPEG written after the conversion (60 after an alpha image).
   GBitmap::jpegWriteQuality = argc > 2 ? Str::toInt(argv[2]) : 90;
   return convertPng(argv[1]);
}
