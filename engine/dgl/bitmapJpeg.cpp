// JPEG files: reading grey and colour images, writing RGB and Alpha bitmaps, over libjpeg.
//
// The library's errors jump back to the one function that drives it (it would otherwise end the
// process), which destroys the decompressor or compressor and fails. Its warnings are dropped.
#include "dgl/gBitmap.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include "platform/conOutput.h"

namespace
{
   // Moves JPEG data between a Stream and a GBitmap through 4096-byte buffers. readJPEG and
   // writeJPEG each put one job on the heap, hand it to decodeJpeg or encodeJpeg, and delete it
   // whatever the outcome. Those two hook the source or destination callbacks into libjpeg, which
   // calls them for bytes while rows go straight to or from the bitmap's own memory, one scanline
   // at a time. The callbacks reach their data by casting the library's pointers back, so each
   // `pub` must stay the first member of its struct.
   constexpr U32 BufferSize = 4096;
   constexpr U32 MaxWriteHeight = 4095;
   /// Working memory the library may take (progressive images keep every coefficient).
   constexpr long MaxLibraryMemory = 512L * 1024 * 1024;
   /// Progressive files can ask for endless scans; real ones have a handful.
   constexpr int MaxScans = 256;

   struct JpegError
   {
      jpeg_error_mgr pub;
      jmp_buf jump;
      char message[JMSG_LENGTH_MAX];
   };

   // Must not return, since libjpeg carries on as if nothing had happened when error_exit does.
   // The message is formatted before the jump because the code after setjmp prints it.
   void jpegErrorExit(j_common_ptr info)
   {
      JpegError* error = reinterpret_cast<JpegError*>(info->err);
      info->err->format_message(info, error->message);
      longjmp(error->jump, 1);
   }

   void jpegQuiet(j_common_ptr)
   {
   }

   void jpegProgress(j_common_ptr info)
   {
      if (info->is_decompressor)
      {
         j_decompress_ptr decompress = reinterpret_cast<j_decompress_ptr>(info);
         if (decompress->input_scan_number > MaxScans)
         {
            JpegError* error = reinterpret_cast<JpegError*>(info->err);
            std::snprintf(error->message, sizeof(error->message), "more than %d scans", MaxScans);
            longjmp(error->jump, 1);
         }
      }
   }

   struct JpegSource
   {
      jpeg_source_mgr pub;
      Stream* stream;
      JOCTET buffer[BufferSize];
   };

   void sourceInit(j_decompress_ptr)
   {
   }
   void sourceTerm(j_decompress_ptr)
   {
   }

   // Refills the whole buffer and never returns FALSE, so the library never suspends and its calls
   // need no check for that. A 5000-byte file gives 4096 bytes, then 904; a third call finds the
   // stream no longer StreamOk and raises the error.
   boolean sourceFill(j_decompress_ptr info)
   {
      JpegSource* source = reinterpret_cast<JpegSource*>(info->src);
      Stream& stream = *source->stream;
      U32 count = 0;
      if (stream.getStatus() == Stream::StreamOk)
      {
         const U32 before = stream.getPosition();
         if (stream.read(BufferSize, source->buffer))
            count = BufferSize;
         else if (stream.getStatus() == Stream::StreamEOS)
            count = stream.getPosition() - before;
      }
      // No bytes at all is an error, so a truncated file fails instead of being padded out.
      if (count == 0)
         ERREXIT(info, JERR_INPUT_EOF);
      source->pub.next_input_byte = source->buffer;
      source->pub.bytes_in_buffer = count;
      return TRUE;
   }

   void sourceSkip(j_decompress_ptr info, long count)
   {
      JpegSource* source = reinterpret_cast<JpegSource*>(info->src);
      // Whole buffers are dropped until the rest of the skip lies inside the current one. Skipping
      // 5000 with 1000 buffered leaves 4000; after a refill of 4096 the pointer moves on 4000 and
      // 96 bytes remain.
      while (count > long(source->pub.bytes_in_buffer))
      {
         count -= long(source->pub.bytes_in_buffer);
         sourceFill(info);
      }
      // Also keeps a zero or negative count from moving the pointer.
      if (count > 0)
      {
         source->pub.next_input_byte += count;
         source->pub.bytes_in_buffer -= size_t(count);
      }
   }

   struct JpegDestination
   {
      jpeg_destination_mgr pub;
      Stream* stream;
      JOCTET buffer[BufferSize];
   };

   void destinationInit(j_compress_ptr info)
   {
      JpegDestination* destination = reinterpret_cast<JpegDestination*>(info->dest);
      destination->pub.next_output_byte = destination->buffer;
      destination->pub.free_in_buffer = BufferSize;
   }

   // Called when the buffer is full, so all 4096 bytes are written whatever free_in_buffer says;
   // the library does not keep that field current at this point.
   boolean destinationEmpty(j_compress_ptr info)
   {
      JpegDestination* destination = reinterpret_cast<JpegDestination*>(info->dest);
      if (!destination->stream->write(BufferSize, destination->buffer))
         ERREXIT(info, JERR_FILE_WRITE);
      destinationInit(info);
      return TRUE;
   }

   // Writes the part of the buffer still pending when compression finishes: with 4000 bytes free,
   // the first 96. Without it the end of the file would be lost.
   void destinationTerm(j_compress_ptr info)
   {
      JpegDestination* destination = reinterpret_cast<JpegDestination*>(info->dest);
      const U32 count = BufferSize - U32(destination->pub.free_in_buffer);
      if (count && !destination->stream->write(count, destination->buffer))
         ERREXIT(info, JERR_FILE_WRITE);
   }

   void setErrorManager(j_common_ptr info, JpegError& error, jpeg_progress_mgr* progress)
   {
      info->err = jpeg_std_error(&error.pub);
      error.pub.error_exit = jpegErrorExit;
      error.pub.output_message = jpegQuiet;
      error.message[0] = '\0';
      if (progress)
      {
         progress->progress_monitor = jpegProgress;
         info->progress = progress;
      }
   }

   /// One decode: everything it holds lives here, reachable from the error manager.
   struct JpegReadJob
   {
      GBitmap* bitmap;
      jpeg_decompress_struct info;
      JpegError error;
      jpeg_progress_mgr progress;
      JpegSource source;
   };

   // The job belongs to the caller and its pointer does not change after setjmp, so it is still
   // valid after a jump back. A longjmp runs no destructors: keep locals that own something out of
   // this function.
   bool decodeJpeg(JpegReadJob* job)
   {
      jpeg_decompress_struct& info = job->info;
      setErrorManager(reinterpret_cast<j_common_ptr>(&info), job->error, &job->progress);
      if (setjmp(job->error.jump))
      {
         Con::errorf("GBitmap::readJPEG - %s", job->error.message);
         // Works even if creation itself failed, because the job starts zeroed and the library
         // skips a null memory manager.
         jpeg_destroy_decompress(&info);
         return false;
      }
      jpeg_create_decompress(&info);
      info.mem->max_memory_to_use = MaxLibraryMemory;
      job->source.pub.init_source = sourceInit;
      job->source.pub.fill_input_buffer = sourceFill;
      job->source.pub.skip_input_data = sourceSkip;
      job->source.pub.resync_to_restart = jpeg_resync_to_restart;
      job->source.pub.term_source = sourceTerm;
      // An empty buffer makes the library call sourceFill for its first byte.
      job->source.pub.bytes_in_buffer = 0;
      job->source.pub.next_input_byte = nullptr;
      info.src = &job->source.pub;

      jpeg_read_header(&info, TRUE);
      BitmapFormat format;
      // jpeg_read_header has picked the default output space from the file: grey stays grey and
      // YCbCr becomes RGB. Others, such as CMYK, end in the branch below without a message.
      if (info.out_color_space == JCS_GRAYSCALE)
         format = Alpha;
      else if (info.out_color_space == JCS_RGB)
         format = RGB;
      else
      {
         jpeg_destroy_decompress(&info);
         return false;
      }
      // Checked before jpeg_start_decompress, which allocates working memory according to the
      // image size.
      if (!GBitmap::mayDecode(info.image_width, info.image_height, format))
      {
         Con::errorf("GBitmap::readJPEG - refusing an image of %u x %u pixels", info.image_width, info.image_height);
         jpeg_destroy_decompress(&info);
         return false;
      }

      jpeg_start_decompress(&info);
      // Rows are decoded directly into the bitmap, so a pixel must take as many bytes in both: 1
      // for Alpha, 3 for RGB. A mismatch would overrun the rows; ERREXIT jumps back to the setjmp
      // above.
      if (U32(info.output_components) != GBitmap::bytesPerPixelOf(format))
         ERREXIT(&info, JERR_BAD_IN_COLORSPACE);
      job->bitmap->allocateBitmap(info.output_width, info.output_height, false, format);
      while (info.output_scanline < info.output_height)
      {
         JSAMPROW row = job->bitmap->getAddress(0, info.output_scanline);
         jpeg_read_scanlines(&info, &row, 1);
      }
      jpeg_finish_decompress(&info);
      jpeg_destroy_decompress(&info);
      return true;
   }

   struct JpegWriteJob
   {
      const GBitmap* bitmap;
      jpeg_compress_struct info;
      JpegError error;
      JpegDestination destination;
   };

   bool encodeJpeg(JpegWriteJob* job)
   {
      jpeg_compress_struct& info = job->info;
      // Has to precede jpeg_create_compress, which can already report errors through this manager.
      setErrorManager(reinterpret_cast<j_common_ptr>(&info), job->error, nullptr);
      if (setjmp(job->error.jump))
      {
         Con::errorf("GBitmap::writeJPEG - %s", job->error.message);
         jpeg_destroy_compress(&info);
         return false;
      }
      jpeg_create_compress(&info);
      job->destination.pub.init_destination = destinationInit;
      job->destination.pub.empty_output_buffer = destinationEmpty;
      job->destination.pub.term_destination = destinationTerm;
      info.dest = &job->destination.pub;

      const GBitmap& bitmap = *job->bitmap;
      info.image_width = bitmap.getWidth();
      info.image_height = bitmap.getHeight();
      info.input_components = int(bitmap.getBytesPerPixel());
      // writeJPEG lets only RGB and Alpha through, so whatever is not RGB here is one byte per
      // pixel. The colour space must be set before jpeg_set_defaults, which derives the file's own
      // from it.
      info.in_color_space = bitmap.getFormat() == RGB ? JCS_RGB : JCS_GRAYSCALE;
      jpeg_set_defaults(&info);
      jpeg_set_quality(&info, GBitmap::jpegWriteQuality, FALSE);
      jpeg_start_compress(&info, TRUE);
      while (info.next_scanline < info.image_height)
      {
         JSAMPROW row = const_cast<U8*>(bitmap.getAddress(0, info.next_scanline));
         jpeg_write_scanlines(&info, &row, 1);
      }
      // Flushes the last rows and calls destinationTerm, so a write error can still jump back from
      // here.
      jpeg_finish_compress(&info);
      jpeg_destroy_compress(&info);
      return true;
   }
}

bool GBitmap::readJPEG(Stream& stream)
{
   // The braces zero the job, which the cleanup after an early error relies on.
   JpegReadJob* job = new JpegReadJob{};
   job->bitmap = this;
   job->source.stream = &stream;
   const bool result = decodeJpeg(job);
   delete job;
   return result;
}

bool GBitmap::writeJPEG(Stream& stream) const
{
   // Refused before the stream is touched: other formats, a bitmap without pixels, or more than
   // 4095 rows.
   if ((format != RGB && format != Alpha) || !pixels || height > MaxWriteHeight)
      return false;
   JpegWriteJob* job = new JpegWriteJob{};
   job->bitmap = this;
   job->destination.stream = &stream;
   const bool result = encodeJpeg(job);
   delete job;
   return result;
}
