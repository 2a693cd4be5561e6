// GFont: glyphs from the platform font packed into sheets, text measuring and line breaking.
#include "dgl/gFont.h"

#include <algorithm>
#include <cstring>

#include "console/core/console.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "core/unicode.h"
#include "dgl/gBitmap.h"
#include "platform/platformMutex.h"
#include "platform/platformString.h"
#include "platform/profiler.h"

namespace
{
   const CharInfo gNoChar;
}

ResourceInstance* GFont::createFromStream(Stream* stream)
{
   GFont* font = new GFont;
   if (!font->read(*stream))
   {
      delete font;
      return nullptr;
   }
   font->mPlatformFont = createPlatformFont(font->mFaceName, font->mSize, font->mCharset);
   return font;
}

GFont::GFont()
{
   mRemap = new S32[CodeCount];
   std::fill(mRemap, mRemap + CodeCount, -1);
   mMutex = Mutex::createMutex();
}

GFont::~GFont()
{
   if (mDirty && mCacheFile && gResourceManager)
   {
      FileStream stream;
      if (gResourceManager->openFileForWrite(stream, mCacheFile))
      {
         write(stream);
         stream.close();
      }
   }
   for (CharInfo& glyph : mGlyphs)
      delete[] glyph.coverage;
   releaseSheets();
   delete mPlatformFont;
   delete[] mRemap;
   Mutex::destroyMutex(mMutex);
}

//------------------------------------------------------------------------------
// Making fonts

bool GFont::getCacheFileName(char* buffer, U32 bufferSize, const char* cacheDirectory, const char* faceName, U32 size,
                             U32 charset)
{
   const S32 length = Str::format(buffer, bufferSize, "%s/%s %u (%s).uft", cacheDirectory ? cacheDirectory : "",
                                  faceName, size, charsetName(charset));
   return length >= 0 && U32(length) < bufferSize;
}

Resource<GFont> GFont::create(const char* faceName, U32 size, const char* cacheDirectory, U32 charset)
{
   AssertFatal(gResourceManager, "GFont::create: no resource manager");
   char path[256];
   // A character set past the name table ends the program in charsetName, and a path cut to the
   // buffer would name another font's cache file.
   if (!faceName || charset > MaxCharset ||
       !getCacheFileName(path, sizeof(path), cacheDirectory, faceName, size, charset))
      return Resource<GFont>();

   Resource<GFont> cached(gResourceManager->load(path));
   if (!cached.isNull())
   {
      cached->mCacheFile = gStringTable->insert(path);
      return cached;
   }

   PlatformFont* platformFont = createPlatformFont(faceName, size, charset);
   if (!platformFont)
      return Resource<GFont>();
   GFont* font = new GFont;
   font->mPlatformFont = platformFont;
   font->addSheet();
   font->mCacheFile = gStringTable->insert(path);
   font->mFaceName = gStringTable->insert(faceName);
   font->mSize = size;
   font->mCharset = charset;
   font->mHeight = platformFont->getHeight();
   font->mBaseline = font->mAscent = platformFont->getBaseline();
   font->mDescent = font->mHeight - font->mBaseline;
   if (!gResourceManager->add(path, font))
   {
      delete font;
      return Resource<GFont>();
   }
   return Resource<GFont>(gResourceManager->load(path));
}

PlatformFont* GFont::createPlatformFont(const char* faceName, U32 size, U32 charset)
{
   const char* face = faceName;
   for (;;)
   {
      if (PlatformFont* font = PlatformFont::createFont(face, size, charset))
         return font;
      Con::errorf("Loading platform font failed, trying font fallbacks...");
      if (Str::compareNoCase(face, "Helvetica") == 0)
      {
         Con::errorf("Font fallback utterly failed.");
         return nullptr;
      }
      if (Str::compareNoCase(face, "lucida console") == 0)
         face = "Monaco";
      else if (Str::compareNoCase(face, "monaco") == 0)
         face = "Courier";
      else
         face = "Helvetica";
   }
}

//------------------------------------------------------------------------------
// Sheets and glyphs

void GFont::addSheet(GBitmap* bitmap, BitmapFormat format, bool nearest)
{
   // One counter names the sheets of every font, made here or read from a file.
   static U32 sheetNumber = 0;
   char name[32];
   Str::format(name, sizeof(name), bitmap ? "font_%u" : "newfont_%u", sheetNumber++);
   if (!bitmap)
   {
      bitmap = new GBitmap(SheetSize, SheetSize, false, format);
      std::memset(bitmap->getWritableBits(), 0, SheetSize * SheetSize * bitmap->getBytesPerPixel());
   }
   mSheets.push_back(TextureHandle(name, bitmap, false));
   if (nearest)
      mSheets.last().setFilterNearest();
   mCurrentSheet = S32(mSheets.size()) - 1;
   mCurrentX = 0;
   mCurrentY = 0;
   mRowHeight = 0;
}

void GFont::refreshSheet(U32 index)
{
   mSheets[index].refresh();
}

void GFont::releaseSheets()
{
   mSheets.clear();
}

void GFont::placeGlyph(CharInfo& glyph)
{
   // Rows are the line height apart, or more when a glyph of the row reaches past the cell
   // (accents above capitals): rows never overlap.
   S32 lineHeight = mHeight;
   if (mPlatformFont)
      lineHeight = std::max(lineHeight, mPlatformFont->getHeight());
   const S32 need = std::max(lineHeight, glyph.height);
   const S32 sheetSize = S32(SheetSize);

   // Sheets of an imported colour strip keep their format in the sheets that follow them: an
   // exported strip copies only from sheets of its own format, so a glyph elsewhere would be lost.
   const BitmapFormat format = mSheets.empty() ? Alpha : BitmapFormat(mSheets[0].getBitmap()->getFormat());
   if (mCurrentSheet < 0 || mCurrentY + need >= sheetSize)
      addSheet(nullptr, format);
   S32 next = mCurrentX + glyph.width;
   if (next >= sheetSize)
   {
      mCurrentX = 0;
      mCurrentY += std::max(lineHeight, mRowHeight);
      mRowHeight = 0;
      next = glyph.width;
   }
   if (mCurrentY + need >= sheetSize)
   {
      addSheet(nullptr, format);
      next = glyph.width;
   }
   glyph.sheetIndex = S16(mCurrentSheet);
   glyph.sheetX = mCurrentX;
   glyph.sheetY = mCurrentY;
   mCurrentX = next;
   mRowHeight = std::max(mRowHeight, glyph.height);

   // A glyph larger than a sheet keeps only what fits.
   GBitmap* sheet = mSheets[U32(mCurrentSheet)].getBitmap();
   const S32 copyWidth = std::min(glyph.width, sheetSize - glyph.sheetX);
   const S32 copyHeight = std::min(glyph.height, sheetSize - glyph.sheetY);
   for (S32 row = 0; row < copyHeight; row++)
   {
      const U8* coverage = glyph.coverage + row * glyph.width;
      if (sheet->getBytesPerPixel() == 1)
      {
         std::memcpy(sheet->getAddress(U32(glyph.sheetX), U32(glyph.sheetY + row)), coverage, U32(copyWidth));
         continue;
      }
      // A sheet holding colour (an imported strip's) takes the coverage as white of that opacity,
      // which draws as a one-byte sheet does; byte by byte it would be garbage.
      for (S32 x = 0; x < copyWidth; x++)
      {
         const U8 c = coverage[x];
         const ColorI white = sheet->getFormat() == RGB       ? ColorI(c, c, c, 255)
                              : sheet->getFormat() == RGB5551 ? ColorI(31, 31, 31, c) // channels of 0-31
                                                              : ColorI(255, 255, 255, c);
         sheet->setColor(U32(glyph.sheetX + x), U32(glyph.sheetY + row), white);
      }
   }
   refreshSheet(U32(mCurrentSheet));
}

bool GFont::loadCharInfo(UTF16 code)
{
   if (mRemap[code] != -1)
      return true;
   if (!mPlatformFont || !mPlatformFont->hasChar(code))
      return false;

   MutexLock lock(mMutex);
   CharInfo glyph = mPlatformFont->getCharInfo(code);
   if (glyph.coverage)
      placeGlyph(glyph);
   mGlyphs.push_back(glyph);
   mRemap[code] = S32(mGlyphs.size()) - 1;
   mDirty = true;
   return true;
}

const CharInfo& GFont::getCharInfo(UTF16 code)
{
   PROFILE_SCOPE("NewFontGetCharInfo");
   if (mRemap[code] == -1 && !loadCharInfo(code))
      return gNoChar;
   return mGlyphs[U32(mRemap[code])];
}

bool GFont::isValidChar(UTF16 code)
{
   if (mRemap[code] != -1)
      return true;
   return mPlatformFont && mPlatformFont->hasChar(code);
}

//------------------------------------------------------------------------------
// Measuring

U32 GFont::getTextWidth(const UTF8* text)
{
   return measureUTF8(text, text ? Str::length(text) : 0, false);
}

U32 GFont::getTextWidthN(const UTF8* text, U32 n)
{
   return measureUTF8(text, n, false);
}

U32 GFont::getTextWidthN(const UTF16* text, U32 n)
{
   return measure(text, n, false);
}

U32 GFont::getTextExtent(const UTF8* text)
{
   return measureUTF8(text, text ? Str::length(text) : 0, true);
}

U32 GFont::getTextExtentN(const UTF8* text, U32 n)
{
   return measureUTF8(text, n, true);
}

U32 GFont::getTextExtentN(const UTF16* text, U32 n)
{
   return measure(text, n, true);
}

U32 GFont::measureUTF8(const UTF8* text, U32 n, bool withOverhang)
{
   if (!text || !text[0] || n == 0)
      return 0;
   FrameAllocatorMarker marker;
   UTF16* units = static_cast<UTF16*>(marker.alloc((n + 1) * sizeof(UTF16)));
   if (!units)
      return 0;
   const U32 count = convertUTF8toUTF16(text, units, n);
   return measure(units, count, withOverhang);
}

U32 GFont::measure(const UTF16* text, U32 n, bool withOverhang)
{
   U32 width = 0;
   // Copies, not references: measuring adds glyphs, which may move the glyph array.
   S32 lastWidth = 0, lastAdvance = 0;
   for (U32 i = 0; i < n && text[i]; i++)
   {
      S32 count = 1;
      UTF16 code = text[i];
      if (!isValidChar(code))
      {
         if (code != '\t')
            continue;
         code = ' ';
         count = 3;
      }
      const CharInfo& glyph = getCharInfo(code);
      lastWidth = glyph.width;
      lastAdvance = glyph.advance;
      width += U32(count * glyph.advance);
   }
   if (withOverhang && lastWidth > lastAdvance)
      width += U32(lastWidth - lastAdvance);
   return width;
}

U32 GFont::findLineBreak(const UTF16* text, U32 n, U32 width, bool breakOnSpace)
{
   S64 remaining = width;
   S64 afterSpace = -1;
   U32 i = 0;
   for (; i < n; i++)
   {
      UTF16 code = text[i];
      if (!code)
         return i;
      if (code == '\t')
         code = ' ';
      if (!isValidChar(code))
         continue;
      if (code == ' ')
         afterSpace = i + 1;
      const CharInfo& glyph = getCharInfo(code);
      if (remaining < glyph.width || remaining < glyph.advance)
         break;
      remaining -= glyph.advance;
   }
   if (i == n)
      return n;
   if (breakOnSpace && afterSpace >= 0)
      return U32(afterSpace);
   return i;
}

void GFont::wrapString(const UTF8* text, U32 width, Vector<U32>& lineStarts, Vector<U32>& lineLengths)
{
   Con::errorf("GFont::wrapString(): Not yet converted to be UTF-8 safe");
   lineStarts.clear();
   lineLengths.clear();
   if (!text || !text[0] || S64(width) < getCharInfo('W').width)
      return;

   auto isBlank = [](UTF8 c) { return c == ' ' || c == '\t' || c == '\r'; };
   const U32 length = Str::length(text);
   U32 start = 0;
   while (start < length)
   {
      U32 used = 0;
      U32 stop = start;
      for (; stop < length && text[stop] != '\n'; stop++)
      {
         const UTF16 code = U8(text[stop]);
         if (!isValidChar(code))
            continue;
         const U32 advance = U32(std::max(0, getCharInfo(code).advance));
         if (used + advance > width)
            break;
         used += advance;
      }
      if (stop == length || text[stop] == '\n')
      {
         // The line ends at the text's end or at a newline, which belongs to no line; it is not cut
         // back to its last blank, which would break a line that fits.
         lineStarts.push_back(start);
         lineLengths.push_back(stop - start);
         start = stop + 1;
         continue;
      }
      U32 end = stop + 1;
      while (end > start && !isBlank(text[end - 1]))
         end--;
      U32 next;
      if (end > start)
      {
         end--; // the blank itself belongs to no line
         next = end;
      }
      else
      {
         // No blank to break at: cut before the byte that did not fit, but always take one byte
         // (an empty line would start the same line again for ever).
         end = std::max(stop, start + 1);
         next = end;
      }
      lineStarts.push_back(start);
      lineLengths.push_back(end - start);
      while (next < length && isBlank(text[next]))
         next++;
      start = next;
   }
}

void GFont::dumpInfo()
{
   Con::printf("   '%s' %upt", mFaceName ? mFaceName : "", mSize);
   Con::printf("      - %u texture sheets, %u mapped characters.", mSheets.size(), mGlyphs.size());
   U32 first = CodeCount, last = 0;
   for (U32 code = 0; code < CodeCount; code++)
      if (mRemap[code] != -1)
      {
         first = std::min(first, code);
         last = code;
      }
   if (first < CodeCount)
      Con::printf("      - Codepoints range from 0x%x to 0x%x.", first, last);
   else
      Con::printf("      - No mapped codepoints.");
   Con::printf("      - Platform font is %s.", mPlatformFont ? "present" : "not present");
}

void installFontResources()
{
   AssertFatal(gResourceManager, "installFontResources: no resource manager");
   gResourceManager->registerExtension(".uft", GFont::createFromStream);
}
