// GFont: a face at one size with its glyphs packed into 256 × 256 sheets, cached in ".uft" files.
#pragma once

#include "core/resManager.h"
#include "core/tVector.h"
#include "dgl/gBitmap.h"
#include "dgl/textureHandle.h"
#include "platform/platformFont.h"
#include "platform/types.h"

class Stream;

class GFont : public ResourceInstance
{
public:
   static constexpr U32 SheetSize = 256;
   static constexpr U32 FileVersion = 3;
   static constexpr U32 CodeCount = 65536;
   // Bounds of what a cache file may declare; a glyph of every code fits many times over.
   static constexpr U32 MaxGlyphs = CodeCount;
   static constexpr U32 MaxSheets = 1024;
   /// The highest character set code (charsetName).
   static constexpr U32 MaxCharset = 18;
   /// Bounds on glyph placement numbers read from files.
   static constexpr S32 MaxGlyphOffset = 1024;

   GFont();
   ~GFont() override;

   /// The font of a face and size, from its cache file in cacheDirectory when there is one, else
   /// newly made on the system's face; empty when neither works.
   static Resource<GFont> create(const char* faceName, U32 size, const char* cacheDirectory, U32 charset = 0);
   /// "<dir>/<face> <size> (<charset name>).uft" into buffer; false when it does not fit.
   static bool getCacheFileName(char* buffer, U32 bufferSize, const char* cacheDirectory, const char* faceName,
                                U32 size, U32 charset);
   /// The system's face, or its fallbacks; null when none can be made.
   static PlatformFont* createPlatformFont(const char* faceName, U32 size, U32 charset);

   /// The glyph of a code, added from the platform font on first use; all zero when the font
   /// cannot provide it.
   const CharInfo& getCharInfo(UTF16 code);
   /// True when the code is mapped afterwards.
   bool loadCharInfo(UTF16 code);
   bool isValidChar(UTF16 code);

   U32 getTextWidth(const UTF8* text);
   U32 getTextWidthN(const UTF8* text, U32 n);
   U32 getTextWidthN(const UTF16* text, U32 n);
   /// Widths plus the last glyph's overhang past its advance.
   U32 getTextExtent(const UTF8* text);
   U32 getTextExtentN(const UTF8* text, U32 n);
   U32 getTextExtentN(const UTF16* text, U32 n);
   /// How many of the first n units fit in width pixels.
   U32 findLineBreak(const UTF16* text, U32 n, U32 width, bool breakOnSpace);
   /// Byte text cut into lines of at most width pixels: their starts and lengths.
   void wrapString(const UTF8* text, U32 width, Vector<U32>& lineStarts, Vector<U32>& lineLengths);

   /// The ".uft" stream; true when the stream is still good at the end.
   bool read(Stream& stream);
   bool write(Stream& stream);
   void dumpInfo();

   /// Every glyph side by side in one PNG, and the way back (the glyphs repacked into new sheets;
   /// the font is not marked for writing: "writeFontCache" keeps an import).
   bool exportStrip(const char* fileName, U32 padding, U32 kerning);
   bool importStrip(const char* fileName, U32 padding, U32 kerning);

   S32 getHeight() const { return mHeight; }
   S32 getBaseline() const { return mBaseline; }
   S32 getAscent() const { return mAscent; }
   S32 getDescent() const { return mDescent; }
   U32 getSize() const { return mSize; }
   U32 getCharset() const { return mCharset; }
   StringTableEntry getFaceName() const { return mFaceName; }
   StringTableEntry getCacheFile() const { return mCacheFile; }
   void setCacheFile(StringTableEntry path) { mCacheFile = path; }
   bool isDirty() const { return mDirty; }

   /// The glyph source of new glyphs; none when the system has no face for the font.
   PlatformFont* getPlatformFont() const { return mPlatformFont; }
   bool hasPlatformFont() const { return mPlatformFont != nullptr; }

   U32 getSheetCount() const { return mSheets.size(); }
   const TextureHandle& getSheet(U32 index) const { return mSheets[index]; }
   const GBitmap* getSheetBitmap(U32 index) const { return mSheets[index].getBitmap(); }
   U32 getGlyphCount() const { return mGlyphs.size(); }
   const CharInfo& getGlyph(U32 index) const { return mGlyphs[index]; }
   /// The glyph index of a code, -1 when not mapped.
   S32 getRemap(UTF16 code) const { return mRemap[code]; }

   /// The ".uft" resource type: the font read from the file, with its platform font.
   static ResourceInstance* createFromStream(Stream* stream);

private:
   void placeGlyph(CharInfo& glyph);
   /// Appends a cleared sheet of the format, or the given one (read from a cache file), as a
   /// texture (filtered nearest, or as textures are by default), and puts the packing cursor at
   /// its origin.
   void addSheet(GBitmap* bitmap = nullptr, BitmapFormat format = Alpha, bool nearest = true);
   void refreshSheet(U32 index);
   void releaseSheets();
   /// The sum of advances (a tab the font lacks counts three spaces), with the overhang of the
   /// last character past its advance when asked.
   U32 measure(const UTF16* text, U32 n, bool withOverhang);
   U32 measureUTF8(const UTF8* text, U32 n, bool withOverhang);
   /// Checks everything read against everything else; false (with a console error) on the first fault.
   bool validateRead(U32 glyphCount);

   PlatformFont* mPlatformFont = nullptr;
   Vector<TextureHandle> mSheets; ///< the textures keep their bitmaps
   S32 mCurrentX = -1;            ///< packing cursor on the current sheet
   S32 mCurrentY = -1;
   S32 mCurrentSheet = -1;
   S32 mRowHeight = 0; ///< tallest glyph on the cursor's row
   bool mDirty = false;
   StringTableEntry mCacheFile = nullptr;
   StringTableEntry mFaceName = nullptr;
   U32 mSize = 0;
   U32 mCharset = 0;
   S32 mHeight = 0;
   S32 mBaseline = 0;
   S32 mAscent = 0;
   S32 mDescent = 0;
   Vector<CharInfo> mGlyphs;
   S32* mRemap; ///< CodeCount entries
   void* mMutex;
};

/// Registers ".uft" with the resource manager (library start-up).
void installFontResources();
