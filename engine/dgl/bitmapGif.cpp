// GIF files: the first image of a file, placed on its logical screen, over giflib.
//
// A graphics control extension before the image may name a transparent colour index; the image
// is then RGBA with those pixels 0, 0, 0, 0, else RGB. Interlaced images are put back in row order.
#include "dgl/gBitmap.h"

#include <algorithm>
#include <gif_lib.h>

#include "platform/conOutput.h"
#include "platform/platformMemory.h"

namespace
{
   int gifRead(GifFileType* gif, GifByteType* data, int size)
   {
      Stream* stream = static_cast<Stream*>(gif->UserData);
      if (size <= 0 || stream->getStatus() != Stream::StreamOk)
         return 0;
      const U32 before = stream->getPosition();
      if (stream->read(U32(size), data))
         return size;
      return stream->getStatus() == Stream::StreamEOS ? int(stream->getPosition() - before) : 0;
   }

   /// The transparent index of a graphics control extension, or -1.
   int transparentIndexOf(int code, const GifByteType* block)
   {
      if (code != GRAPHICS_EXT_FUNC_CODE || !block || block[0] < 4)
         return -1;
      return (block[1] & 1) ? block[4] : -1;
   }

   /// Stored row k of an image of `height` rows: its row on screen (interlaced files store every
   /// 8th row from 0, every 8th from 4, every 4th from 2, then every 2nd from 1).
   U32 displayRow(U32 k, U32 height, bool interlaced)
   {
      if (!interlaced)
         return k;
      static const U32 starts[4] = { 0, 4, 2, 1 };
      static const U32 steps[4] = { 8, 8, 4, 2 };
      for (U32 pass = 0; pass < 4; pass++)
      {
         const U32 rows = height > starts[pass] ? (height - starts[pass] + steps[pass] - 1) / steps[pass] : 0;
         if (k < rows)
            return starts[pass] + k * steps[pass];
         k -= rows;
      }
      return k;
   }

   /// False for an image that cannot be read; `refused` is set when the refusal was printed here.
   bool decodeImage(GifFileType* gif, GBitmap& bitmap, int transparentIndex, bool& refused)
   {
      if (DGifGetImageDesc(gif) == GIF_ERROR)
         return false;
      const U32 screenWidth = U32(std::max(gif->SWidth, 0)), screenHeight = U32(std::max(gif->SHeight, 0));
      const GifImageDesc& image = gif->Image;
      const U32 width = image.Width > 0 ? U32(image.Width) : screenWidth;
      const U32 height = image.Height > 0 ? U32(image.Height) : screenHeight;
      const ColorMapObject* colors = image.ColorMap ? image.ColorMap : gif->SColorMap;
      const BitmapFormat format = transparentIndex >= 0 ? RGBA : RGB;
      if (!GBitmap::mayDecode(screenWidth, screenHeight, format) ||
          !GBitmap::isAllowedSize(width, height, Alpha, false))
      {
         Con::errorf("GBitmap::readGIF - refusing an image of %u x %u pixels", width, height);
         refused = true;
         return false;
      }
      if (!colors || !colors->Colors || colors->ColorCount <= 0)
      {
         Con::errorf("GBitmap::readGIF - the image has no colour table");
         refused = true;
         return false;
      }

      U8* indices = static_cast<U8*>(kvMalloc(width * height));
      if (DGifGetLine(gif, indices, int(width * height)) == GIF_ERROR)
      {
         kvFree(indices);
         return false;
      }

      bitmap.allocateBitmap(screenWidth, screenHeight, false, format);
      const U32 bpp = bitmap.getBytesPerPixel();
      const U32 left = U32(std::max(image.Left, 0)), top = U32(std::max(image.Top, 0));
      for (U32 k = 0; k < height; k++)
      {
         const U32 y = top + displayRow(k, height, image.Interlace);
         if (y >= screenHeight)
            continue;
         const U8* source = indices + k * width;
         for (U32 x = 0; x < width && left + x < screenWidth; x++)
         {
            U8* pixel = bitmap.getAddress(left + x, y);
            const int index = source[x];
            if (index == transparentIndex)
            {
               pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
               continue;
            }
            // Indices past a short table are black.
            const GifColorType color = index < colors->ColorCount ? colors->Colors[index] : GifColorType{ 0, 0, 0 };
            pixel[0] = color.Red;
            pixel[1] = color.Green;
            pixel[2] = color.Blue;
            if (bpp == 4)
               pixel[3] = 255;
         }
      }
      kvFree(indices);
      return true;
   }
}

bool GBitmap::readGIF(Stream& stream)
{
   int error = 0;
   GifFileType* gif = DGifOpen(&stream, gifRead, &error);
   if (!gif)
   {
      Con::errorf("GBitmap::readGIF - %s", GifErrorString(error));
      return false;
   }

   freeImage();
   bool result = false;
   bool refused = false;
   int transparentIndex = -1;
   for (;;)
   {
      GifRecordType type;
      if (DGifGetRecordType(gif, &type) == GIF_ERROR)
         break;
      if (type == IMAGE_DESC_RECORD_TYPE)
      {
         result = decodeImage(gif, *this, transparentIndex, refused);
         break;
      }
      if (type == EXTENSION_RECORD_TYPE)
      {
         int code = 0;
         GifByteType* block = nullptr;
         if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
            break;
         const int index = transparentIndexOf(code, block);
         if (code == GRAPHICS_EXT_FUNC_CODE)
            transparentIndex = index;
         while (block)
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
               break;
         if (block)
            break;
         continue;
      }
      break; // the end of the file before any image
   }
   // One line for one refused file.
   if (!result && !refused)
      Con::errorf("GBitmap::readGIF - cannot read the image (%s)", GifErrorString(gif->Error));
   DGifCloseFile(gif, &error);
   return result;
}
