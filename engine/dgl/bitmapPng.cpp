// PNG files: reading every colour type into RGB, RGBA or Alpha, and writing RGB, RGBA and Alpha, over libpng.
//
// libpng reports errors through pngError, which never returns into the library: it jumps back to
// the setjmp of the one function that drives the library, which frees what the read or write holds.
// The library's memory comes from the frame allocator while it has room (given back at once by the
// water mark), else from the heap; each block's first byte says which.
#include "dgl/gBitmap.h"

#include <csetjmp>
#include <png.h>

#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "platform/conOutput.h"
#include "platform/platformMemory.h"

namespace
{
   constexpr U32 BlockHeader = 16;
   /// The largest single request the library may make (rows, chunks, the zlib window).
   constexpr png_alloc_size_t MaxRequest = 64 * 1024 * 1024;
   /// The largest ancillary chunk the reader keeps.
   constexpr png_alloc_size_t MaxChunk = 8 * 1024 * 1024;
   constexpr U32 MaxPngWriteHeight = 4095;
   constexpr U32 HardBufferSize = 0x400000;

   enum : U8
   {
      FromHeap = 0,
      FromFrame = 1,
   };

   png_voidp pngMalloc(png_structp, png_alloc_size_t size)
   {
      if (size > MaxRequest)
         return nullptr;
      // Whole alignment units, so that a request the free room allows is never refused (with a message).
      const U32 total = (U32(size) + BlockHeader + FrameAllocator::Alignment - 1) & ~(FrameAllocator::Alignment - 1);
      U8* block = nullptr;
      U8 origin = FromHeap;
      if (FrameAllocator::isInitialized() && FrameAllocator::getFreeRoom() >= total)
      {
         block = static_cast<U8*>(FrameAllocator::alloc(total));
         origin = FromFrame;
      }
      if (!block)
      {
         block = static_cast<U8*>(kvMalloc(total));
         origin = FromHeap;
      }
      block[0] = origin;
      return block + BlockHeader;
   }

   void pngFree(png_structp, png_voidp pointer)
   {
      if (!pointer)
         return;
      U8* block = static_cast<U8*>(pointer) - BlockHeader;
      if (block[0] == FromHeap)
         kvFree(block);
   }

   void pngError(png_structp png, png_const_charp message)
   {
      Con::errorf("Error reading PNG file:\n %s", message);
      png_longjmp(png, 1);
   }

   void pngWarning(png_structp, png_const_charp)
   {
   }

   void pngRead(png_structp png, png_bytep data, size_t size)
   {
      Stream* stream = static_cast<Stream*>(png_get_io_ptr(png));
      if (size > U32_MAX || !stream->read(U32(size), data))
         png_error(png, "unexpected end of file");
   }

   void pngWrite(png_structp png, png_bytep data, size_t size)
   {
      Stream* stream = static_cast<Stream*>(png_get_io_ptr(png));
      if (size > U32_MAX || !stream->write(U32(size), data))
         png_error(png, "cannot write to the stream");
   }

   void pngFlush(png_structp)
   {
   }

   /// Everything one read or write holds, reachable from the library's error pointer so that the
   /// jump back finds it as it was.
   struct PngJob
   {
      GBitmap* bitmap;
      const GBitmap* source;
      Stream* stream;
      png_structp png = nullptr;
      png_infop info = nullptr;
      png_infop endInfo = nullptr;
      png_bytep* rows = nullptr;
      U32 level = 6, strategy = 0, filterSet = PNG_ALL_FILTERS;
   };

   /// Restores the frame allocator's water mark on every way out.
   struct WaterMark
   {
      U32 mark = FrameAllocator::isInitialized() ? FrameAllocator::getWaterMark() : 0;
      ~WaterMark()
      {
         if (FrameAllocator::isInitialized())
            FrameAllocator::setWaterMark(mark);
      }
   };

   /// The bitmap format a PNG of this colour type becomes, with the transformations that give it.
   BitmapFormat choosePngFormat(png_structp png, int colorType, bool transparency)
   {
      png_set_expand(png);
      switch (colorType)
      {
         case PNG_COLOR_TYPE_GRAY:
            // A one-byte format cannot hold the alpha a transparency chunk gives: such images become RGBA.
            if (!transparency)
               return Alpha;
            png_set_gray_to_rgb(png);
            return RGBA;
         case PNG_COLOR_TYPE_RGB:
         case PNG_COLOR_TYPE_PALETTE:
            return transparency ? RGBA : RGB;
         case PNG_COLOR_TYPE_GRAY_ALPHA:
            png_set_gray_to_rgb(png);
            return RGBA;
         case PNG_COLOR_TYPE_RGB_ALPHA:
            return RGBA;
         default:
            return RGB;
      }
   }

   bool decodePng(PngJob* job)
   {
      job->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, job, pngError, pngWarning, job, pngMalloc, pngFree);
      if (!job->png)
         return false;
      job->info = png_create_info_struct(job->png);
      job->endInfo = png_create_info_struct(job->png);
      if (!job->info || !job->endInfo || setjmp(png_jmpbuf(job->png)))
      {
         png_free(job->png, job->rows);
         png_destroy_read_struct(&job->png, &job->info, &job->endInfo);
         return false;
      }

      png_set_read_fn(job->png, job->stream, pngRead);
      png_set_sig_bytes(job->png, 8);
      png_set_user_limits(job->png, GBitmap::MaxSide, GBitmap::MaxSide);
      png_set_chunk_malloc_max(job->png, MaxChunk);
      png_read_info(job->png, job->info);
      job->bitmap->freeImage();

      const U32 width = png_get_image_width(job->png, job->info);
      const U32 height = png_get_image_height(job->png, job->info);
      const int colorType = png_get_color_type(job->png, job->info);
      if (png_get_bit_depth(job->png, job->info) == 16)
         png_set_strip_16(job->png);
      const bool transparency = png_get_valid(job->png, job->info, PNG_INFO_tRNS) != 0;
      const BitmapFormat format = choosePngFormat(job->png, colorType, transparency);
      png_set_interlace_handling(job->png);
      png_read_update_info(job->png, job->info);

      if (!GBitmap::mayDecode(width, height, format) ||
          png_get_rowbytes(job->png, job->info) != size_t(width) * GBitmap::bytesPerPixelOf(format))
         png_error(job->png, "image size or row layout not supported");

      job->bitmap->allocateBitmap(width, height, false, format);
      job->rows = static_cast<png_bytep*>(png_malloc(job->png, sizeof(png_bytep) * height));
      for (U32 y = 0; y < height; y++)
         job->rows[y] = job->bitmap->getAddress(0, y);
      png_read_image(job->png, job->rows);
      png_read_end(job->png, job->endInfo);

      png_free(job->png, job->rows);
      png_destroy_read_struct(&job->png, &job->info, &job->endInfo);
      return true;
   }

   bool encodePng(PngJob* job)
   {
      job->png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, job, pngError, pngWarning, job, pngMalloc, pngFree);
      if (!job->png)
         return false;
      job->info = png_create_info_struct(job->png);
      if (!job->info || setjmp(png_jmpbuf(job->png)))
      {
         png_free(job->png, job->rows);
         png_destroy_write_struct(&job->png, &job->info);
         return false;
      }

      const GBitmap& bitmap = *job->source;
      png_set_write_fn(job->png, job->stream, pngWrite, pngFlush);
      png_set_compression_strategy(job->png, int(job->strategy));
      png_set_compression_window_bits(job->png, 15);
      png_set_compression_level(job->png, int(job->level));
      png_set_filter(job->png, PNG_FILTER_TYPE_BASE, int(job->filterSet));
      const int colorType = bitmap.getFormat() == RGB    ? PNG_COLOR_TYPE_RGB
                            : bitmap.getFormat() == RGBA ? PNG_COLOR_TYPE_RGB_ALPHA
                                                         : PNG_COLOR_TYPE_GRAY;
      png_set_IHDR(job->png, job->info, bitmap.getWidth(), bitmap.getHeight(), 8, colorType, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
      png_write_info(job->png, job->info);

      job->rows = static_cast<png_bytep*>(png_malloc(job->png, sizeof(png_bytep) * bitmap.getHeight()));
      for (U32 y = 0; y < bitmap.getHeight(); y++)
         job->rows[y] = const_cast<U8*>(bitmap.getAddress(0, y));
      png_write_image(job->png, job->rows);
      png_write_end(job->png, nullptr);

      png_free(job->png, job->rows);
      png_destroy_write_struct(&job->png, &job->info);
      return true;
   }
}

bool GBitmap::readPNG(Stream& stream)
{
   U8 signature[8];
   if (!stream.read(sizeof(signature), signature) || png_sig_cmp(signature, 0, sizeof(signature)) != 0)
      return false;
   WaterMark mark;
   PngJob job{ this, nullptr, &stream };
   return decodePng(&job);
}

bool GBitmap::writePNGWith(Stream& stream, U32 zlibLevel, U32 zlibStrategy, U32 filterSet) const
{
   if ((format != RGB && format != RGBA && format != Alpha) || !pixels || height > MaxPngWriteHeight)
      return false;
   WaterMark mark;
   PngJob job{ nullptr, this, &stream };
   job.level = zlibLevel;
   job.strategy = zlibStrategy;
   job.filterSet = filterSet;
   return encodePng(&job);
}

bool GBitmap::writePNGStored(Stream& stream) const
{
   return writePNGWith(stream, 0, 0, PNG_FILTER_NONE);
}

bool GBitmap::writePNG(Stream& stream, bool compressHard) const
{
   if (!compressHard)
      return writePNGWith(stream, 6, 0, PNG_ALL_FILTERS);

   static const U32 filterSets[] = { PNG_FILTER_NONE, PNG_FILTER_SUB,   PNG_FILTER_UP,
                                     PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS };
   U8* buffer = static_cast<U8*>(kvMalloc(HardBufferSize));
   U32 bestSize = U32_MAX, bestLevel = 6, bestStrategy = 0, bestFilters = PNG_ALL_FILTERS;
   for (U32 level = 0; level <= 9; level++)
      for (U32 strategy = 0; strategy <= 1; strategy++)
         for (U32 filters : filterSets)
         {
            MemStream trial(HardBufferSize, buffer, false, true);
            // An image whose trial does not fit the buffer is left to the default settings.
            if (writePNGWith(trial, level, strategy, filters) && trial.getPosition() < bestSize)
            {
               bestSize = trial.getPosition();
               bestLevel = level;
               bestStrategy = strategy;
               bestFilters = filters;
            }
         }
   kvFree(buffer);
   return writePNGWith(stream, bestLevel, bestStrategy, bestFilters);
}
