// Fuzz target of the font cache reader: a damaged ".uft" fails cleanly, an accepted one is whole and usable.
#include <cstring>
#include <vector>

#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/textureManager.h"
#include "fontFuzz.h"
#include "fuzzSupport.h"
#include "platform/platformFont.h"

namespace
{
   /// Every glyph an accepted font maps lies inside one of its sheets; text over its codes measures
   /// and breaks; the font writes itself out and reads that back the same.
   void checkAccepted(GFont& font)
   {
      UTF16 text[64];
      U32 length = 0;
      for (U32 code = 0; code < GFont::CodeCount; code++)
      {
         const S32 index = font.getRemap(UTF16(code));
         if (index == -1)
            continue;
         if (index < 0 || U32(index) >= font.getGlyphCount())
            FuzzSupport::fail("a code maps to a glyph that is not there");
         const CharInfo& glyph = font.getCharInfo(UTF16(code));
         FontFuzz::checkGlyphBox(font, glyph);
         if (length < 63 && code != 0)
            text[length++] = UTF16(code);
      }
      text[length] = 0;
      const U32 width = font.getTextExtentN(text, length);
      if (font.findLineBreak(text, length, width / 2, true) > length)
         FuzzSupport::fail("a line break past the text");

      std::vector<U8> buffer(8 * 1024 * 1024);
      MemStream out(U32(buffer.size()), buffer.data());
      if (!font.write(out))
         return; // larger than the buffer
      GFont copy;
      MemStream in(out.getPosition(), buffer.data(), true, false);
      if (!copy.read(in) || copy.getGlyphCount() != font.getGlyphCount() ||
          copy.getSheetCount() != font.getSheetCount())
         FuzzSupport::fail("an accepted font does not read back from its own file");
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initConsole();
   if (!FrameAllocator::isInitialized())
      FrameAllocator::init(3 * 1024 * 1024);
   // Sheets become textures; without a GL context they only keep their bitmaps.
   if (!TextureManager::isCreated())
      TextureManager::create();
   // Only the file: missing glyphs must not reach the machine's fonts.
   PlatformFont::setSourceEnabled(false);
   if (size > 0x100000)
      return 0;
   MemStream stream(U32(size), const_cast<uint8_t*>(data), true, false);
   {
      GFont font;
      if (font.read(stream))
         checkAccepted(font);
   }
   if (FrameAllocator::getWaterMark() != 0)
      FuzzSupport::fail("the reader left frame memory taken");
   return 0;
}
