// The glyph source under the font cache: a face at a size that rasterises single glyphs into 8-bit coverage.
#pragma once

#include "platform/types.h"

/// One glyph: its box, where the box sits against the pen and the baseline, and its place on a
/// glyph sheet once a font has packed it.
struct CharInfo
{
   S16 sheetIndex = -1; ///< glyph sheet holding the bitmap; -1 = no bitmap
   S32 sheetX = 0;      ///< box position on its sheet
   S32 sheetY = 0;
   S32 width = 0; ///< box size in pixels
   S32 height = 0;
   S32 originX = 0;        ///< from the pen to the box's left edge
   S32 originY = 0;        ///< box top above the baseline
   S32 advance = 0;        ///< pen advance
   U8* coverage = nullptr; ///< width × height bytes, rows top first, 0 empty to 255 full; never stored in files
};

/// A face of the system's fonts at one pixel size. Made by createFont; main thread only.
class PlatformFont
{
public:
   /// Sizes past this are refused: a glyph's bitmap grows with the square of the size (a script's
   /// size of 100000 would ask for gigabytes), and no game draws text near it.
   static constexpr U32 MaxSize = 4096;

   virtual ~PlatformFont() = default;

   /// Whether the font gives a glyph for the code: every code but 0 (one the face lacks draws as
   /// the face's missing-glyph picture).
   virtual bool hasChar(UTF16 code) const = 0;
   /// Line height and baseline (ascent) in pixels.
   virtual S32 getHeight() const = 0;
   virtual S32 getBaseline() const = 0;
   /// The glyph with sheetIndex -1 (or 0 for a blank glyph that only advances) and, for a
   /// visible glyph, a new coverage array the caller then owns. The record is valid until the
   /// next call on any font.
   virtual const CharInfo& getCharInfo(UTF16 code) const = 0;
   virtual bool create(const char* faceName, U32 size, U32 charset) = 0;

   /// The first character of UTF-8 text.
   bool hasChar(const UTF8* text) const;
   const CharInfo& getCharInfo(const UTF8* text) const;

   /// A font for the face (or the closest the system has), null when none can be made.
   static PlatformFont* createFont(const char* faceName, U32 size, U32 charset);

   /// With the source off createFont makes nothing: fonts then come from their cache files only
   /// (tools that must not depend on the machine's fonts, and the tests that check that).
   static void setSourceEnabled(bool enabled) { smSourceEnabled = enabled; }
   static bool isSourceEnabled() { return smSourceEnabled; }
   /// Fonts asked of the system so far (successful or not): the cache's use is observable.
   static U32 getCreateCount() { return smCreateCount; }

   /// Lets go of the system's font library (program shutdown); fonts made later start it again.
   static void shutdown();

protected:
   static bool smSourceEnabled;
   static U32 smCreateCount;
};
