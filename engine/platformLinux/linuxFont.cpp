// The glyph source on FreeType, with faces chosen by fontconfig.
#include <cstdio>
#include <cstring>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/platformFont.h"
#include "platform/platformString.h"

namespace
{
   FT_Library gLibrary = nullptr;
   bool gFontconfigReady = false;
   /// Fonts alive: the library is let go only when none holds a face from it.
   U32 gLiveFonts = 0;

   /// Every font's glyph comes back in this record (the interface's promise: valid until the next call).
   CharInfo gCharInfo;

   bool startLibrary()
   {
      if (!gFontconfigReady)
      {
         if (!FcInit())
            return false;
         gFontconfigReady = true;
      }
      if (!gLibrary && FT_Init_FreeType(&gLibrary) != 0)
      {
         gLibrary = nullptr;
         return false;
      }
      return true;
   }

   /// The generic family a face stands for when the machine lacks it: fontconfig then picks the
   /// machine's face of that kind, so a terminal-style face stays fixed-width.
   const char* genericFamilyOf(const char* faceName)
   {
      static const char* const monospace[] = {
         "lucida console",         "courier",     "courier new", "monaco", "consolas", "fixedsys", "terminal",
         "lucida sans typewriter", "andale mono", "monospace",
      };
      static const char* const serif[] = {
         "times",        "times new roman", "georgia",           "garamond",
         "book antiqua", "palatino",        "palatino linotype", "century schoolbook",
         "serif",
      };
      for (const char* name : monospace)
         if (Str::compareNoCase(faceName, name) == 0)
            return "monospace";
      for (const char* name : serif)
         if (Str::compareNoCase(faceName, name) == 0)
            return "serif";
      char lower[256];
      Str::concatList(lower, sizeof(lower), faceName, nullptr);
      Str::toLower(lower);
      if (std::strstr(lower, "mono") || std::strstr(lower, "courier"))
         return "monospace";
      return "sans-serif";
   }

   /// The file and face index fontconfig matches for the request; false when it has none.
   bool matchFace(const char* faceName, U32 size, char* file, U32 fileSize, S32& index)
   {
      FcPattern* pattern = FcPatternCreate();
      if (!pattern)
         return false;
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(faceName));
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(genericFamilyOf(faceName)));
      FcPatternAddDouble(pattern, FC_PIXEL_SIZE, double(size));
      FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
      FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      FcPattern* match = FcFontMatch(nullptr, pattern, &result);
      FcPatternDestroy(pattern);
      if (!match)
         return false;
      FcChar8* path = nullptr;
      int faceIndex = 0;
      bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path &&
                   std::strlen(reinterpret_cast<const char*>(path)) < fileSize;
      if (found)
      {
         std::strcpy(file, reinterpret_cast<const char*>(path));
         if (FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex) != FcResultMatch)
            faceIndex = 0;
         index = faceIndex;
      }
      FcPatternDestroy(match);
      return found;
   }

   /// 26.6 fixed point to whole pixels, rounding to nearest.
   S32 roundPixels(FT_Pos value)
   {
      return S32((value + 32) >> 6);
   }

   class LinuxFont : public PlatformFont
   {
   public:
      LinuxFont() { gLiveFonts++; }
      ~LinuxFont() override
      {
         if (mFace)
            FT_Done_Face(mFace);
         gLiveFonts--;
      }

      bool hasChar(UTF16 code) const override { return code != 0; }
      S32 getHeight() const override { return mHeight; }
      S32 getBaseline() const override { return mBaseline; }

      const CharInfo& getCharInfo(UTF16 code) const override
      {
         gCharInfo = CharInfo();
         // A code the face lacks gets the face's missing-glyph picture (its glyph 0), as the
         // system's own text drawing shows it.
         const FT_UInt glyphIndex = FT_Get_Char_Index(mFace, code);
         if (code == 0 || FT_Load_Glyph(mFace, glyphIndex, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0)
            return gCharInfo;
         const FT_GlyphSlot slot = mFace->glyph;
         const FT_Bitmap& bitmap = slot->bitmap;
         gCharInfo.advance = roundPixels(slot->advance.x);
         gCharInfo.originX = slot->bitmap_left;
         gCharInfo.originY = slot->bitmap_top;
         if (bitmap.width == 0 || bitmap.rows == 0 || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width > 256 ||
             bitmap.rows > 256)
         {
            // Nothing to draw (a space), or nothing a sheet can hold: a glyph that only advances.
            gCharInfo.sheetIndex = 0;
            return gCharInfo;
         }
         gCharInfo.width = S32(bitmap.width);
         gCharInfo.height = S32(bitmap.rows);
         gCharInfo.coverage = new U8[bitmap.width * bitmap.rows];
         for (U32 row = 0; row < bitmap.rows; row++)
         {
            // A negative pitch stores the rows bottom first.
            const S32 pitch = bitmap.pitch;
            const U8* source =
               pitch >= 0 ? bitmap.buffer + row * U32(pitch) : bitmap.buffer + (bitmap.rows - 1 - row) * U32(-pitch);
            std::memcpy(gCharInfo.coverage + row * bitmap.width, source, bitmap.width);
         }
         return gCharInfo;
      }

      bool create(const char* faceName, U32 size, U32 charset) override
      {
         if (!faceName || !faceName[0] || size == 0 || size > MaxSize || !startLibrary())
            return false;
         char file[1024];
         S32 index = 0;
         if (!matchFace(faceName, size, file, sizeof(file), index))
            return false;
         if (FT_New_Face(gLibrary, file, index, &mFace) != 0)
         {
            mFace = nullptr;
            return false;
         }
         // The cell (ascent + descent) is the requested size, as a game's fonts are specified.
         FT_Size_RequestRec request = {};
         request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
         request.height = FT_Long(size) << 6;
         if (FT_Select_Charmap(mFace, FT_ENCODING_UNICODE) != 0 || FT_Request_Size(mFace, &request) != 0)
            return false;
         // The cell is the size asked for, the baseline where the face's ascent puts it in that cell.
         const S64 ascent = mFace->ascender, descent = -S64(mFace->descender);
         if (ascent <= 0 || ascent + descent <= 0)
            return false;
         mHeight = S32(size);
         mBaseline = S32((ascent * size * 2 + (ascent + descent)) / (2 * (ascent + descent)));
         return true;
      }

      FT_Face mFace = nullptr;
      S32 mHeight = 0;
      S32 mBaseline = 0;
   };
}

PlatformFont* PlatformFont::createFont(const char* faceName, U32 size, U32 charset)
{
   smCreateCount++;
   if (!smSourceEnabled)
      return nullptr;
   LinuxFont* font = new LinuxFont;
   if (!font->create(faceName, size, charset))
   {
      delete font;
      return nullptr;
   }
   return font;
}

void PlatformFont::shutdown()
{
   if (gLiveFonts)
      return; // fonts still held (a leak elsewhere): they keep the library until the process ends
   if (gLibrary)
      FT_Done_FreeType(gLibrary);
   gLibrary = nullptr;
   if (gFontconfigReady)
      FcFini();
   gFontconfigReady = false;
}
