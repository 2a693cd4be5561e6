// Border rendering shared by every control's drawing: line styles, filled boxes and bitmap-array borders.
#pragma once

#include "math/color.h"
#include "math/rect.h"

class GuiControlProfile;

/// The profile's border style: 1 outline, 2 to 4 bevels, 5 filled outline, -1 eight-piece bitmap
/// border, -2 nine-piece sizable, -3 three-piece fixed; any other value draws nothing. Rectangles
/// are canvas pixels.
void renderBorder(const RectI& bounds, GuiControlProfile* profile);
/// Outline in borderColor, the inside filled with fillColor.
void renderFilledBorder(const RectI& bounds, GuiControlProfile* profile);
void renderFilledBorderColors(const RectI& bounds, const ColorI& borderColor, const ColorI& fillColor);
void renderRaisedBox(const RectI& bounds, GuiControlProfile* profile);
/// Nine-piece borders from the bitmap array: set n (1-based) of nine pieces, or the nine from
/// `startIndex`; nothing when the array is short.
void renderSizableBitmapBordersFilled(const RectI& bounds, S32 baseMultiplier, GuiControlProfile* profile);
void renderSizableBitmapBordersFilledIndex(const RectI& bounds, S32 startIndex, GuiControlProfile* profile);
/// Three-piece borders (left, middle, right), likewise.
void renderFixedBitmapBordersFilled(const RectI& bounds, S32 baseMultiplier, GuiControlProfile* profile);
void renderFixedBitmapBordersFilledIndex(const RectI& bounds, S32 startIndex, GuiControlProfile* profile);
