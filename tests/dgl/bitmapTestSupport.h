// Test fixture for bitmaps: a scratch content tree with the bitmap resource types, and images made and decoded by ImageMagick.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "core/contentTree.h"
#include "core/fileStream.h"
#include "core/frameAllocator.h"
#include "dgl/gBitmap.h"

class BitmapTest : public ContentTreeTest
{
protected:
   /// The packaged ImageMagick, never a stand-in earlier on PATH.
   static constexpr const char* Convert = "/usr/bin/convert";

   void SetUp() override
   {
      ContentTreeTest::SetUp();
      installBitmapResources();
      // PNG work takes its memory from the frame allocator, as in the program.
      if (!FrameAllocator::isInitialized())
         FrameAllocator::init(3 * 1024 * 1024);
   }

   void TearDown() override
   {
      EXPECT_EQ(FrameAllocator::getWaterMark(), 0u);
      FrameAllocator::destroy();
      ContentTreeTest::TearDown();
   }

   /// Runs ImageMagick's convert with `arguments`; true when it succeeds.
   static bool convert(const std::string& arguments)
   {
      return run(std::string(Convert) + " " + arguments + " 2>/dev/null");
   }

   /// ImageMagick's own decode of a file as 8-bit samples of `map` ("rgb", "rgba", "gray").
   static std::string decode(const std::string& file, const std::string& map)
   {
      std::string command = std::string(Convert) + " '" + file + "' -depth 8 " + map + ":- 2>/dev/null";
      return capture(command);
   }

   /// The same as 16-bit samples, most significant byte first.
   static std::string decode16(const std::string& file, const std::string& map)
   {
      return capture(std::string(Convert) + " '" + file + "' -depth 16 -endian MSB " + map + ":- 2>/dev/null");
   }

   static std::string capture(const std::string& command)
   {
      std::string out;
      FILE* pipe = popen(command.c_str(), "r");
      if (!pipe)
         return out;
      char buffer[65536];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
         out.append(buffer, n);
      pclose(pipe);
      return out;
   }

   /// A bitmap read from a file by one of the readers; null when the reader fails.
   static std::unique_ptr<GBitmap> load(const std::string& file, bool (GBitmap::*reader)(Stream&))
   {
      FileStream stream;
      if (!stream.open(file.c_str(), FileStream::Read))
         return nullptr;
      auto bitmap = std::make_unique<GBitmap>();
      if (!((*bitmap).*reader)(stream))
         return nullptr;
      return bitmap;
   }

   /// Writes with one of the writers; false when it fails.
   static bool save(const GBitmap& bitmap, const std::string& file, bool (*writer)(const GBitmap&, Stream&))
   {
      FileStream stream;
      if (!stream.open(file.c_str(), FileStream::Write))
         return false;
      const bool result = writer(bitmap, stream);
      stream.close();
      return result;
   }

   /// Level 0's bytes.
   static std::string pixelsOf(const GBitmap& bitmap, U32 level = 0)
   {
      return std::string(reinterpret_cast<const char*>(bitmap.getBits(level)),
                         bitmap.getWidth(level) * bitmap.getHeight(level) * bitmap.getBytesPerPixel());
   }
};
