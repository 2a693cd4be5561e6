// Text drawing: a font's glyphs from its sheets, with colour codes and tabs, batched per sheet.
#pragma once

#include "math/color.h"
#include "math/point.h"
#include "platform/types.h"

class GFont;

/// Text codes: 1-7, 11, 12 and 14 pick entries 0-9 of the colour table; 15 returns to the
/// anchor colour; 16 remembers the current colour and 17 returns to it; a tab advances three
/// spaces. Every call draws through the main thread's GL context and returns the width drawn.
namespace dgl
{
   U32 drawText(GFont* font, const Point2I& point, const UTF8* text, const ColorI* colors = nullptr,
                U32 maxColorIndex = 9, F32 rotation = 0.0f);
   U32 drawText(GFont* font, const Point2I& point, const UTF16* text, const ColorI* colors = nullptr,
                U32 maxColorIndex = 9, F32 rotation = 0.0f);
}

/// The first n bytes of UTF-8 text (up to its terminator).
U32 DrawText_UTF8(GFont* font, const Point2I& point, const UTF8* text, U32 n, const ColorI* colors, U32 maxColorIndex,
                  F32 rotation);
/// The first n units of UTF-16 text (up to its terminator); rotation in degrees about the point.
U32 DrawText(GFont* font, const Point2I& point, const UTF16* text, U32 n, const ColorI* colors, U32 maxColorIndex,
             F32 rotation);
