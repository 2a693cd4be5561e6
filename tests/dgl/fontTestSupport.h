// Test fixture for fonts: a scratch content tree with the bitmap and font resource types and the tests' pinned DejaVu faces.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dgl/bitmapTestSupport.h"
#include "dgl/gFont.h"
#include "dgl/textureManager.h"
#include "platform/platformFont.h"
#include "support/testFonts.h"

class FontTest : public BitmapTest
{
protected:
   static constexpr const char* CacheDir = "fonts";

   void SetUp() override
   {
      BitmapTest::SetUp();
      // Sheets are textures; without a GL context they keep their bitmaps and upload nothing.
      if (!TextureManager::isCreated())
         TextureManager::create();
      useTestFonts();
      PlatformFont::setSourceEnabled(true);
      installFontResources();
   }

   void TearDown() override
   {
      // Fonts still dirty write their caches while the frame allocator and textures are there.
      gResourceManager->purgeAll();
      PlatformFont::setSourceEnabled(true);
      BitmapTest::TearDown();
      TextureManager::destroy();
   }

   static Resource<GFont> makeFont(const char* face = "DejaVu Sans", U32 size = 20)
   {
      return GFont::create(face, size, CacheDir, 0);
   }

   /// The glyph the system's face gives for a code, its coverage as a string.
   struct SourceGlyph
   {
      CharInfo info;
      std::string coverage;
   };
   static SourceGlyph sourceGlyph(const char* face, U32 size, UTF16 code)
   {
      std::unique_ptr<PlatformFont> font(PlatformFont::createFont(face, size, 0));
      SourceGlyph glyph;
      if (!font)
         return glyph;
      glyph.info = font->getCharInfo(code);
      if (glyph.info.coverage)
         glyph.coverage.assign(reinterpret_cast<const char*>(glyph.info.coverage),
                               size_t(glyph.info.width * glyph.info.height));
      delete[] glyph.info.coverage;
      glyph.info.coverage = nullptr;
      return glyph;
   }

   /// A glyph's box as it lies on its sheet.
   static std::string boxPixels(const GFont& font, const CharInfo& glyph)
   {
      std::string out;
      if (glyph.sheetIndex < 0 || U32(glyph.sheetIndex) >= font.getSheetCount())
         return out;
      const GBitmap* sheet = font.getSheetBitmap(U32(glyph.sheetIndex));
      for (S32 y = 0; y < glyph.height; y++)
         out.append(reinterpret_cast<const char*>(sheet->getAddress(U32(glyph.sheetX), U32(glyph.sheetY + y))),
                    size_t(glyph.width));
      return out;
   }

   /// Every sheet's pixels.
   static std::vector<std::string> sheetPixels(const GFont& font)
   {
      std::vector<std::string> sheets;
      for (U32 i = 0; i < font.getSheetCount(); i++)
         sheets.push_back(pixelsOf(*font.getSheetBitmap(i)));
      return sheets;
   }

   /// The glyph records without their coverage, for comparison.
   static std::vector<std::vector<S32>> records(const GFont& font)
   {
      std::vector<std::vector<S32>> out;
      for (U32 i = 0; i < font.getGlyphCount(); i++)
      {
         const CharInfo& g = font.getGlyph(i);
         out.push_back({ g.sheetIndex, g.sheetX, g.sheetY, g.width, g.height, g.originX, g.originY, g.advance });
      }
      return out;
   }
};
