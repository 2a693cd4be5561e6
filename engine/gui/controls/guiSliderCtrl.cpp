// The value controls: slider thumb placement, snapping and drawing; the colour picker's fields and read-back; the progress bar.
#include "gui/controls/guiSliderCtrl.h"

#include <cmath>
#include <cstdio>

#include "audio/audioDataBlocks.h"
#include "console/builtins/mathTypes.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/dglText.h"
#include "dgl/glBinding.h"
#include "gui/containers/guiDrawHelpers.h"
#include "gui/core/guiBorders.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiHooks.h"
#include "platform/platformString.h"

IMPLEMENT_CONOBJECT(GuiSliderCtrl);
IMPLEMENT_CONOBJECT(GuiColorPickerCtrl);
IMPLEMENT_CONOBJECT(GuiProgressCtrl);

namespace
{
   // Either of the two low modifier bits is enough to switch on snapping in onMouseDragged.
   constexpr U8 ShiftModifierMask = 0x03;

   // Scales 0..1 to 0..255, rounding to nearest and clamping before the narrowing cast, so
   // out-of-range channels cannot wrap. For example 0.75 gives 191.75, which truncates to 191, and
   // 1.0 gives 255.5, which is held at 255.
   ColorI toColorI(const ColorF& c)
   {
      auto channel = [](F32 v) { return U8(getMax(0.0f, getMin(255.0f, std::trunc(v * 255.0f + 0.5f)))); };
      return ColorI(channel(c.red), channel(c.green), channel(c.blue), channel(c.alpha));
   }
}

//------------------------------------------------------------------------------
// Slider

GuiSliderCtrl::GuiSliderCtrl()
   : mRange(0.0f, 1.0f), mTicks(10), mValue(0.5f), mThumb(0, 0, 0, 0), mThumbSize(8, 20), mShiftPoint(5),
     mShiftExtent(10), mDisplayValue(false), mMouseOver(false), mHasTexture(false)
{
   mActive = true;
}

void GuiSliderCtrl::declareFields()
{
   Parent::declareFields();
   addGroup("Slider");
   addField("range", TypePoint2F, Offset(mRange, GuiSliderCtrl));
   addField("ticks", TypeS32, Offset(mTicks, GuiSliderCtrl));
   // The field is bound to mValue itself, so a value loaded this way has not been clamped to the
   // range; onWake does that through updateThumb.
   addField("value", TypeF32, Offset(mValue, GuiSliderCtrl));
   endGroup("Slider");
}

bool GuiSliderCtrl::onWake()
{
   if (!Parent::onWake())
      return false;
   const S32 fontHeight = mProfile && mProfile->mFont ? S32(mProfile->mFont->getHeight()) : 0;
   // The number is shown only if the thumb and a line of text fit, with 4 pixels of overlap
   // allowed: a font 14 high needs an extent of at least 14 + 20 - 4 = 30. This must be settled
   // before updateThumb, which places a horizontal thumb at the top when there is text and in the
   // middle when there is none.
   mDisplayValue = fontHeight + mThumbSize.y - 4 <= getExtent().y;
   updateThumb(mValue, true);
   // The bitmap look needs five rectangles: left cap, middle, right cap, thumb, and thumb under
   // the mouse. With fewer, onRender draws lines and a raised box instead.
   mHasTexture = mProfile && mProfile->constructBitmapArray() >= 5;
   return true;
}

// The one place that clamps the value, places the thumb, writes the bound variable and runs the
// alternate command. onWake passes true so that waking the control does not run that command.
void GuiSliderCtrl::updateThumb(F32 value, bool onWake)
{
   const F32 low = mRange.x, high = mRange.y;
   mValue = value < low ? low : value > high ? high : value;
   // An empty range has one value: the thumb sits at its start.
   const F32 span = high - low;
   const S32 width = getExtent().x, height = getExtent().y;
   // Half of the margin plus the thumb width is kept free. At width 109 this leaves 109 - (10 + 8)
   // / 2 = 100, so 0.5 in a 0..1 range puts the centre at 50 and the thumb's left edge at 46.
   // onRender adds mShiftPoint when it draws.
   const S32 usable = width - S32((mShiftExtent + mThumbSize.x) / 2);
   auto along = [&](S32 length) { return span > 0.0f ? S32((mValue - low) * F32(length) / span) : 0; };
   if (width >= height)
   {
      const S32 cx = along(usable);
      const S32 cy = mDisplayValue ? mThumbSize.y / 2 : height / 2;
      mThumb.set(Point2I(cx - mThumbSize.x / 2, cy - mThumbSize.y / 2), mThumbSize);
   }
   else
   {
      // In a control taller than wide the low end is at the top, and the thumb lies on its side,
      // with its width and height swapped.
      const S32 cy = along(height);
      mThumb.set(Point2I(usable / 2 - mThumbSize.y / 2, cy - mThumbSize.x / 2), Point2I(mThumbSize.y, mThumbSize.x));
   }
   // The variable is written before the alternate command runs, so a script reading it there gets
   // the new value.
   setFloatVariable(mValue);
   setUpdate();
   if (!onWake && mAltConsoleCommand && *mAltConsoleCommand)
      Con::evaluate(mAltConsoleCommand, false, nullptr);
}

// Setting the value from outside takes the same path as a mouse change, so the alternate command
// runs here too.
void GuiSliderCtrl::setValue(const char* value)
{
   mValue = Str::toFloat(value ? value : "");
   updateThumb(mValue, false);
}

// Turns a local mouse position into a value, choosing the axis by the same width and height test
// as updateThumb. At width 110, x = 55 gives (55 - 5) / (110 - 10) = 0.5 of the range. The result
// is not clamped, so a pointer outside the track gives a value outside the range, and callers must
// clamp it. The zero tests avoid dividing by an empty track.
F32 GuiSliderCtrl::valueAt(const Point2I& local) const
{
   const S32 width = getExtent().x, height = getExtent().y;
   F32 fraction;
   if (width >= height)
      fraction = width - mShiftExtent != 0 ? F32(local.x - mShiftPoint) / F32(width - mShiftExtent) : 0.0f;
   else
      fraction = height != 0 ? F32(local.y) / F32(height) : 0.0f;
   return mRange.x + fraction * (mRange.y - mRange.x);
}

void GuiSliderCtrl::onMouseDown(const GuiEvent& event)
{
   if (!takesMouse())
      return;
   // The lock keeps drag and release events coming here when the pointer leaves the control;
   // onMouseUp gives it back.
   mouseLock();
   setFirstResponder();
   updateThumb(valueAt(globalToLocalCoord(event.mousePoint)), false);
}

void GuiSliderCtrl::onMouseDragged(const GuiEvent& event)
{
   if (!takesMouse())
      return;
   const F32 low = mRange.x, high = mRange.y;
   F32 value = valueAt(globalToLocalCoord(event.mousePoint));
   // Clamped here as well as in updateThumb, because the snapping below must start from a value
   // inside the range.
   value = value < low ? low : value > high ? high : value;
   if ((event.modifier & ShiftModifierMask) && mTicks > 2)
   {
      // The ticks divide the range into mTicks + 1 steps, matching the marks onRender draws, both
      // ends included. With range 0..1 and 10 ticks a step is 1/11, so 0.3 lies at 3.3 steps and
      // snaps to the third, about 0.273.
      const F32 step = (high - low) / F32(mTicks + 1);
      if (step > 0.0f)
         value = low + step * std::trunc((value - low) / step + 0.5f);
   }
   // The callback runs before the new value is applied: "getValue" in it still gives the old one.
   GuiHold hold(this);
   // The script may delete this control, which is why the hold is taken first and isRemoved is
   // tested before the thumb is touched.
   Con::executeMethodf(this, 1, "onMouseDragged");
   if (!isRemoved())
      updateThumb(value, false);
}

// The console command runs once, on release, while the alternate command runs at each change made
// through updateThumb. The lock is released first, so the command does not run with the mouse
// still captured.
void GuiSliderCtrl::onMouseUp(const GuiEvent& event)
{
   if (!takesMouse())
      return;
   mouseUnlock();
   if (mConsoleCommand && *mConsoleCommand)
      evaluateWithThisControl(mConsoleCommand);
}

void GuiSliderCtrl::onMouseEnter(const GuiEvent& event)
{
   setUpdate();
   // No sound while the mouse is locked, so dragging out of the control and back in stays silent.
   if (!isMouseLocked() && mActive && mProfile && mProfile->mSoundButtonOver)
      Gui::playSound(mProfile->mSoundButtonOver);
   mMouseOver = true;
}

void GuiSliderCtrl::onMouseLeave(const GuiEvent& event)
{
   setUpdate();
   mMouseOver = false;
}

void GuiSliderCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   if (!mProfile)
   {
      renderChildControls(offset, updateRect);
      return;
   }
   const Point2I trackOrigin(offset.x + mShiftPoint, offset.y);
   const S32 width = getExtent().x, height = getExtent().y;
   // More marks than pixels would draw nothing new; script may ask for any count.
   const S32 ticks = getMin(getMax(mTicks, 0), getMax(width, height));
   const RectI thumb(mThumb.point + trackOrigin, mThumb.extent);
   if (mHasTexture && mProfile->mTextureHandle)
   {
      const Vector<RectI>& r = mProfile->mBitmapArrayRects;
      const TextureHandle& texture = mProfile->mTextureHandle;
      dgl::clearBitmapModulation();
      const S32 y = offset.y + height / 4;
      dgl::drawBitmapRegion(texture, Point2I(offset.x, y), r[0]);
      dgl::drawBitmapRegion(texture, Point2I(offset.x + width - r[2].extent.x, y), r[2]);
      // The caps keep their own width and only the middle piece is stretched to fill the gap
      // between them.
      GuiDraw::drawStretchedInner(
         texture, RectI(offset.x + r[0].extent.x, y, width - r[2].extent.x - r[0].extent.x, r[1].extent.y), r[1], true);
      dgl::drawBitmapRegion(texture, thumb.point, r[mMouseOver ? 4 : 3]);
   }
   else
   {
      ColorI color = mProfile->mFontColor;
      color.alpha = 255;
      if (width >= height)
      {
         const S32 lineY = offset.y + (mDisplayValue ? mThumbSize.y / 2 : height / 2);
         dgl::drawLine(trackOrigin.x, lineY, trackOrigin.x + (width - mShiftExtent), lineY, color);
         for (S32 i = 0; i <= ticks + 1; i++)
         {
            // Spacing is worked out in floating point from one pixel less than the track, so the
            // last mark stays on it. At width 110 with 10 ticks the step is 99 / 11 = 9 pixels and
            // the marks run from 0 to 99.
            const S32 x = trackOrigin.x + S32(F32(width - mShiftExtent - 1) / F32(ticks + 1) * F32(i));
            dgl::drawLine(x, lineY - mShiftPoint, x, lineY + mShiftPoint, color);
         }
      }
      else
      {
         const S32 lineX = trackOrigin.x + (width - mShiftExtent) / 2;
         dgl::drawLine(lineX, offset.y, lineX, offset.y + height, color);
         for (S32 i = 0; i <= ticks + 1; i++)
         {
            const S32 y = offset.y + S32(F32(height - 1) / F32(ticks + 1) * F32(i));
            dgl::drawLine(lineX - mShiftPoint, y, lineX + mShiftPoint, y, color);
         }
         // Turns off the number drawn below for an upright slider without bitmaps; it stays off
         // until onWake works it out again.
         mDisplayValue = false;
      }
      renderRaisedBox(thumb, mProfile);
   }
   if (mDisplayValue && mProfile->mFont)
   {
      char text[20];
      std::snprintf(text, sizeof(text), "%0.3f", mValue);
      GFont* font = mProfile->mFont;
      const S32 textWidth = S32(font->getTextWidth(reinterpret_cast<const UTF8*>(text)));
      // The text is centred under the thumb, then pushed back inside when it would pass the
      // control's left or right edge.
      S32 x = thumb.point.x + S32(F32(thumb.extent.x) * 0.5f) - textWidth / 2;
      if (x < offset.x)
         x = offset.x;
      else if (x + textWidth > offset.x + width)
         x = offset.x + width - textWidth;
      dgl::setBitmapModulation(GuiDraw::toColorF(mProfile->mFontColor));
      dgl::drawText(font, Point2I(x, thumb.point.y + thumb.extent.y - 2), reinterpret_cast<const UTF8*>(text),
                    mProfile->mFontColors, 9);
      dgl::clearBitmapModulation();
   }
   renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiSliderCtrl, getValue, F32, 2, 2, "Get the position of the slider.")
{
   return object->getSliderValue();
}

//------------------------------------------------------------------------------
// Colour picker

namespace
{
   const EnumTable::Enums gPickModeEnums[] = {
      { GuiColorPickerCtrl::pPallet, "Pallet" },
      { GuiColorPickerCtrl::pHorizColorRange, "HorizColor" },
      { GuiColorPickerCtrl::pVertColorRange, "VertColor" },
      { GuiColorPickerCtrl::pHorizColorBrightnessRange, "HorizBrightnessColor" },
      { GuiColorPickerCtrl::pVertColorBrightnessRange, "VertBrightnessColor" },
      { GuiColorPickerCtrl::pBlendColorRange, "BlendColor" },
      { GuiColorPickerCtrl::pHorizAlphaRange, "HorizAlpha" },
      { GuiColorPickerCtrl::pVertAlphaRange, "VertAlpha" },
      { GuiColorPickerCtrl::pDropperBackground, "Dropper" },
   };
   // The count must equal the number of rows above; change both when adding a mode.
   const EnumTable gPickModeTable(9, gPickModeEnums);

   const ColorF colorWhite(1.0f, 1.0f, 1.0f, 1.0f);
   const ColorF colorWhiteBlend(1.0f, 1.0f, 1.0f, 0.75f);
   const ColorF colorBlack(0.0f, 0.0f, 0.0f, 1.0f);
   const ColorF colorAlpha(0.0f, 0.0f, 0.0f, 0.0f);
   // The bands of the range modes, in drawing order. Brightness modes use all nine entries; plain
   // range modes start at index 2 and use seven, from magenta to black, leaving out the two
   // whites.
   const ColorI colorRange[9] = {
      ColorI(255, 255, 255, 255), ColorI(255, 255, 255, 255), ColorI(255, 0, 255, 255),
      ColorI(0, 0, 255, 255),     ColorI(0, 255, 255, 255),   ColorI(0, 255, 0, 255),
      ColorI(255, 255, 0, 255),   ColorI(255, 0, 0, 255),     ColorI(0, 0, 0, 255),
   };

   /// Shared by every colour picker, as the value text of any of them.
   char gPickerValue[256];

   void vertexColor(const ColorF& c)
   {
      glColor4f(c.red, c.green, c.blue, c.alpha);
   }
   void vertexColor(const ColorI& c)
   {
      glColor4f(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f);
   }
}

GuiColorPickerCtrl::GuiColorPickerCtrl()
   : mPickColor(0.0f, 0.0f, 0.0f, 1.0f), mBaseColor(1.0f, 0.0f, 1.0f, 1.0f), mDisplayMode(pPallet), mSelectorPos(0, 0),
     mPositionChanged(false), mMouseDown(false), mActionOnMove(false), mSelectorGap(1)
{
   mBounds.extent.set(140, 30);
   // The press, drag and move handlers ignore the mouse for picking unless this is set.
   mActive = true;
}

void GuiColorPickerCtrl::declareFields()
{
   Parent::declareFields();
   addGroup("ColorPicker");
   addField("BaseColor", TypeColorF, Offset(mBaseColor, GuiColorPickerCtrl));
   addField("PickColor", TypeColorF, Offset(mPickColor, GuiColorPickerCtrl));
   addField("SelectorGap", TypeS32, Offset(mSelectorGap, GuiColorPickerCtrl));
   addField("DisplayMode", TypeEnum, Offset(mDisplayMode, GuiColorPickerCtrl), 1, &gPickModeTable);
   addField("ActionOnMove", TypeBool, Offset(mActionOnMove, GuiColorPickerCtrl));
   endGroup("ColorPicker");
}

// Palette mode reports the base colour, the other modes the colour last read back from the screen.
// The text sits in the buffer shared by all pickers, so copy it before asking another picker for
// its value.
const char* GuiColorPickerCtrl::getValue()
{
   const ColorF& color = mDisplayMode == pPallet ? mBaseColor : mPickColor;
   std::snprintf(gPickerValue, sizeof(gPickerValue), "%f %f %f %f", color.red, color.green, color.blue, color.alpha);
   return gPickerValue;
}

// Writes the base colour in every mode, so outside palette mode getValue does not return what was
// set here. With the default base colour, the text "0.5 0.25" gives 0.5 0.25 1 1.
void GuiColorPickerCtrl::setValue(const char* value)
{
   // Components the text does not give keep their values.
   ColorF color = mBaseColor;
   if (value)
      std::sscanf(value, "%f %f %f %f", &color.red, &color.green, &color.blue, &color.alpha);
   mBaseColor = color;
}

// Moves the selector and marks the pick as out of date. The colour is known only once it has been
// drawn, so onRender reads it, and getValue gives the previous pick until then.
void GuiColorPickerCtrl::setSelectorPos(const Point2I& point)
{
   const bool dropper = mDisplayMode == pDropperBackground;
   const S32 origin = dropper ? 0 : 1;
   // Keeps the selector inside the box that is drawn. At the default 140 by 30, x is held to
   // 1..137 and y to 1..28; the dropper may use the whole extent, 0..139 and 0..29.
   const Point2I area = dropper ? getExtent() : Point2I(getExtent().x - 3, getExtent().y - 2);
   auto clampAxis = [&](S32 v, S32 length)
   {
      if (v <= origin)
         return origin;
      if (v >= origin + length)
         return origin + length - 1;
      return v;
   };
   mSelectorPos.set(clampAxis(point.x, area.x), clampAxis(point.y, area.y));
   mPositionChanged = true;
   setUpdate();
}

// Corner colours run clockwise from the top left: c1, c2, c3, then c4 at the bottom left. Smooth
// shading blends between them. The separate one-pixel strips at top and bottom keep a single
// colour pair along their height, so those rows show the unmixed end colours.
void GuiColorPickerCtrl::drawBlendBox(const RectI& rect, const ColorF& c1, const ColorF& c2, const ColorF& c3,
                                      const ColorF& c4)
{
   const F32 left = F32(rect.point.x), top = F32(rect.point.y);
   const F32 right = F32(rect.point.x + rect.extent.x - 1), bottom = F32(rect.point.y + rect.extent.y - 1);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glDisable(GL_TEXTURE_2D);
   glShadeModel(GL_SMOOTH);
   glBegin(GL_QUADS);
   // The top row, the body and the bottom row.
   vertexColor(c1);
   glVertex2f(left, top);
   vertexColor(c2);
   glVertex2f(right, top);
   vertexColor(c2);
   glVertex2f(right, top + 1);
   vertexColor(c1);
   glVertex2f(left, top + 1);

   vertexColor(c1);
   glVertex2f(left, top + 1);
   vertexColor(c2);
   glVertex2f(right, top + 1);
   vertexColor(c3);
   glVertex2f(right, bottom - 1);
   vertexColor(c4);
   glVertex2f(left, bottom - 1);

   vertexColor(c4);
   glVertex2f(left, bottom - 1);
   vertexColor(c3);
   glVertex2f(right, bottom - 1);
   vertexColor(c3);
   glVertex2f(right, bottom);
   vertexColor(c4);
   glVertex2f(left, bottom);
   glEnd();
}

// Draws count - 1 neighbouring quads, each shading from one colour to the next, along x or along
// y. The count must be at least 2, because it is reduced by one and used as a divisor.
void GuiColorPickerCtrl::drawBlendRangeBox(const RectI& rect, bool vertical, U8 count, const ColorI* colors)
{
   const S32 left = rect.point.x, top = rect.point.y;
   const S32 right = rect.point.x + rect.extent.x - 1, bottom = rect.point.y + rect.extent.y - 1;
   S32 stepX = (right - left) / (count - 1), stepY = (bottom - top) / (count - 1);
   glEnable(GL_BLEND);
   glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
   glDisable(GL_TEXTURE_2D);
   glShadeModel(GL_SMOOTH);
   glBegin(GL_QUADS);
   S32 x = left, y = top;
   for (S32 i = 0; i < count - 1; i++)
   {
      if (i == count - 2)
      {
         stepX += right - x - 1;
         stepY += bottom - y - 1;
      }
      if (!vertical)
      {
         vertexColor(colors[i]);
         glVertex2f(F32(x), F32(top));
         vertexColor(colors[i + 1]);
         glVertex2f(F32(x + stepX), F32(top));
         vertexColor(colors[i + 1]);
         glVertex2f(F32(x + stepX), F32(bottom));
         vertexColor(colors[i]);
         glVertex2f(F32(x), F32(bottom));
         x += stepX;
      }
      else
      {
         vertexColor(colors[i]);
         glVertex2f(F32(left), F32(y));
         vertexColor(colors[i]);
         glVertex2f(F32(right), F32(y));
         vertexColor(colors[i + 1]);
         glVertex2f(F32(right), F32(y + stepY));
         vertexColor(colors[i + 1]);
         glVertex2f(F32(left), F32(y + stepY));
         y += stepY;
      }
   }
   glEnd();
}

// Draws a line in two halves with a hole around the point. The hole matters: onRender reads the
// pixel at (s.x, s.y - 1) after this drawing, and a line crossing it would tint the picked colour.
// With a SelectorGap of 1 the horizontal halves end at s.x - 2 and resume at s.x + 2, leaving that
// pixel clear.
void GuiColorPickerCtrl::drawSelector(const RectI& rect, const Point2I& s, SelectorMode mode)
{
   const ColorI color = toColorI(colorWhiteBlend);
   const S32 gap = S32(U16(2 * mSelectorGap));
   if (mode == sVertical)
   {
      if (s.y != rect.point.y + 1)
         dgl::drawLine(s.x, rect.point.y, s.x, s.y - gap - 1, color);
      if (s.y != rect.point.y + rect.extent.y)
         dgl::drawLine(s.x, s.y + gap, s.x, rect.point.y + rect.extent.y, color);
   }
   else
   {
      if (s.x != rect.point.x)
         dgl::drawLine(rect.point.x, s.y - 1, s.x - gap, s.y - 1, color);
      if (s.x != rect.point.x + rect.extent.x)
         dgl::drawLine(s.x + gap, s.y - 1, rect.point.x + rect.extent.x, s.y - 1, color);
   }
}

void GuiColorPickerCtrl::renderColorBox(const RectI& bounds)
{
   const RectI inner(bounds.point.x + 1, bounds.point.y + 1, bounds.extent.x - 1, bounds.extent.y - 1);
   if (mProfile && mProfile->mBorder)
      dgl::drawRect(bounds, mProfile->mBorderColor);
   // The extra 1 matches the inset of the inner box, and onRender uses the same x when it reads
   // the pixel.
   const Point2I s(bounds.point.x + mSelectorPos.x + 1, bounds.point.y + mSelectorPos.y + 1);
   switch (mDisplayMode)
   {
      case pPallet:
         dgl::drawRectFill(inner, toColorI(mBaseColor));
         break;
      case pHorizColorRange:
         drawBlendRangeBox(inner, false, 7, colorRange + 2);
         drawSelector(inner, s, sVertical);
         break;
      case pVertColorRange:
         drawBlendRangeBox(inner, true, 7, colorRange + 2);
         drawSelector(inner, s, sHorizontal);
         break;
      case pHorizColorBrightnessRange:
         drawBlendRangeBox(inner, false, 9, colorRange);
         // Darkens the colour bands from clear at the top to black at the bottom. The solid
         // two-pixel strip drawn next makes the lowest rows fully black.
         drawBlendBox(RectI(inner.point.x, inner.point.y + 1, inner.extent.x, inner.extent.y - 2), colorAlpha,
                      colorAlpha, colorBlack, colorBlack);
         dgl::drawRect(RectI(inner.point.x, inner.point.y + inner.extent.y - 2, inner.extent.x, 2),
                       ColorI(0, 0, 0, 255));
         drawSelector(inner, s, sHorizontal);
         drawSelector(inner, s, sVertical);
         break;
      case pVertColorBrightnessRange:
         drawBlendRangeBox(inner, true, 9, colorRange);
         // Here the darkening runs from clear on the left to black on the right, across the
         // vertical bands.
         drawBlendBox(inner, colorAlpha, colorBlack, colorBlack, colorAlpha);
         drawSelector(inner, s, sHorizontal);
         drawSelector(inner, s, sVertical);
         break;
      case pBlendColorRange:
         // White at the top left, the base colour at the top right and black along the bottom, so
         // moving the selector changes both the tint and the brightness.
         drawBlendBox(inner, colorWhite, mBaseColor, colorBlack, colorBlack);
         drawSelector(inner, s, sHorizontal);
         drawSelector(inner, s, sVertical);
         break;
      case pHorizAlphaRange:
         drawBlendBox(inner, colorBlack, colorWhite, colorWhite, colorBlack);
         drawSelector(inner, s, sVertical);
         break;
      case pVertAlphaRange:
         drawBlendBox(inner, colorBlack, colorBlack, colorWhite, colorWhite);
         drawSelector(inner, s, sHorizontal);
         break;
      // The dropper lands here and paints nothing inside its bounds, so the read in onRender picks
      // up what was drawn beneath it earlier in the frame.
      default:
         break;
   }
}

void GuiColorPickerCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // Drawing must come before the read below, which takes its colour from the back buffer.
   // Children are drawn after it, so they cannot cover the sampled pixel.
   renderColorBox(RectI(offset, getExtent()));
   if (mPositionChanged)
   {
      // Cleared before the action runs, so a script that moves the selector again gets a fresh
      // read on the next frame.
      mPositionChanged = false;
      if (mDisplayMode != pPallet && gCanvas)
      {
         // The pixel just above the selector point of this frame's drawing; window rows count up.
         const S32 canvasHeight = gCanvas->getExtent().y;
         F32 rgba[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
         glReadBuffer(GL_BACK);
         glReadPixels(offset.x + mSelectorPos.x + 1, canvasHeight - mSelectorPos.y - offset.y - 1, 1, 1, GL_RGBA,
                      GL_FLOAT, rgba);
         mPickColor = ColorF(rgba[0], rgba[1], rgba[2], rgba[3]);
         // Runs after mPickColor is stored, so a script calling getValue from the action gets the
         // new colour.
         if (mActionOnMove)
            onAction();
      }
   }
   renderChildControls(offset, updateRect);
}

void GuiColorPickerCtrl::evaluateAltCommand()
{
   if (mAltConsoleCommand && *mAltConsoleCommand)
      Con::evaluate(mAltConsoleCommand, false, nullptr);
}

void GuiColorPickerCtrl::onMouseDown(const GuiEvent& event)
{
   // The dropper follows the pointer without a press, so it takes no lock here and leaves
   // mMouseDown unset.
   if (!mActive || mDisplayMode == pDropperBackground)
      return;
   mouseLock();
   if (mProfile && mProfile->mCanKeyFocus)
      setFirstResponder();
   // Palette mode has no selector and works like a button: the press only arms it, and onMouseUp
   // runs the action.
   if (mDisplayMode != pPallet)
      setSelectorPos(globalToLocalCoord(event.mousePoint));
   mMouseDown = true;
}

void GuiColorPickerCtrl::onMouseDragged(const GuiEvent& event)
{
   if (mActive && (mMouseDown || mDisplayMode == pDropperBackground) && mDisplayMode != pPallet)
      setSelectorPos(globalToLocalCoord(event.mousePoint));
   // With ActionOnMove set, onRender reports movement through onAction once the colour has been
   // read, so the alternate command is not run as well.
   if (!mActionOnMove)
      evaluateAltCommand();
}

void GuiColorPickerCtrl::onMouseMove(const GuiEvent& event)
{
   if (mActive && mDisplayMode == pDropperBackground)
      setSelectorPos(globalToLocalCoord(event.mousePoint));
}

void GuiColorPickerCtrl::onMouseUp(const GuiEvent& event)
{
   if (mActive)
   {
      // The action needs a press that began here, while the dropper, which never records one, runs
      // the alternate command instead.
      if (mMouseDown && mDisplayMode != pDropperBackground)
      {
         onAction();
         mMouseDown = false;
      }
      else if (mDisplayMode == pDropperBackground)
         evaluateAltCommand();
   }
   // Done even when inactive, so a picker switched off in the middle of a drag still gives the
   // mouse back.
   mouseUnlock();
}

ConsoleMethod(GuiColorPickerCtrl, getSelectorPos, const char*, 2, 2, "Gets the current position of the selector")
{
   char* buffer = Con::getReturnBuffer(256);
   std::snprintf(buffer, 256, "%d %d", object->getSelectorPos().x, object->getSelectorPos().y);
   return buffer;
}

ConsoleMethod(GuiColorPickerCtrl, setSelectorPos, void, 3, 3, "Sets the current position of the selector")
{
   // Starting from the current position means a missing number keeps its old coordinate: "12"
   // changes only x.
   Point2I point = object->getSelectorPos();
   std::sscanf(argv[2], "%d %d", &point.x, &point.y);
   object->setSelectorPos(point);
}

ConsoleMethod(GuiColorPickerCtrl, updateColor, void, 2, 2, "Forces update of pick color")
{
   object->updateColor();
}

//------------------------------------------------------------------------------
// Progress bar

GuiProgressCtrl::GuiProgressCtrl() : mProgress(0.0f), mValueText{}
{
}

// The text lives in this object, so reading another bar does not overwrite it, but the next call
// on this one does.
const char* GuiProgressCtrl::getValue()
{
   std::snprintf(mValueText, sizeof(mValueText), "%g", mProgress);
   return mValueText;
}

void GuiProgressCtrl::setValue(const char* value)
{
   const F32 v = value ? Str::toFloat(value) : 0.0f;
   // Not a number fails both tests and becomes 0.
   mProgress = v > 1.0f ? 1.0f : v > 0.0f ? v : 0.0f;
   setUpdate();
}

void GuiProgressCtrl::onPreRender()
{
   // A bound variable is polled before drawing and overrides what setValue stored. Without one,
   // the stored progress stays.
   const char* text = getVariable();
   if (!text)
      return;
   const F32 v = Str::toFloat(text);
   const F32 progress = v > 1.0f ? 1.0f : v > 0.0f ? v : 0.0f;
   // A redraw is requested only when the clamped value differs, so a variable moving from 1.5 to 2
   // changes nothing: both are 1.
   if (progress != mProgress)
   {
      mProgress = progress;
      setUpdate();
   }
}

void GuiProgressCtrl::onRender(Point2I offset, const RectI& updateRect)
{
   // The fraction of a pixel is dropped: 0.25 of a width of 150 is 37.5, which fills 37.
   const S32 width = S32(F32(getExtent().x) * mProgress);
   if (mProfile)
   {
      if (width > 0)
         dgl::drawRectFill(RectI(offset, Point2I(width, getExtent().y)), mProfile->mFillColor);
      // The border is drawn after the fill so that the fill does not cover it.
      if (mProfile->mBorder)
         dgl::drawRect(RectI(offset, getExtent()), mProfile->mBorderColor);
   }
   Parent::onRender(offset, updateRect);
}
