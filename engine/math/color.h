// Colours of four bytes and of four floats.
#pragma once

#include "platform/types.h"

// Holds colours as bytes for compact storage and as floats for arithmetic. Float results may leave
// the range 0 to 1, since the operators do not clamp; toColorI clamps them on the way to bytes,
// and fromColorI maps 0..255 back onto 0..1.
class ColorF;

class ColorI
{
public:
   U8 red, green, blue, alpha;

   // Leaves the channels unset; the other constructor makes a colour opaque unless alpha is given.
   ColorI() = default;
   constexpr ColorI(U8 r, U8 g, U8 b, U8 a = 255) : red(r), green(g), blue(b), alpha(a) {}
   void set(U8 r, U8 g, U8 b, U8 a = 255) { red = r; green = g; blue = b; alpha = a; }

   bool operator==(const ColorI& c) const
   {
      return red == c.red && green == c.green && blue == c.blue && alpha == c.alpha;
   }
   bool operator!=(const ColorI& c) const { return !(*this == c); }
};

class ColorF
{
public:
   F32 red, green, blue, alpha;

   ColorF() = default;
   constexpr ColorF(F32 r, F32 g, F32 b, F32 a = 1.0f) : red(r), green(g), blue(b), alpha(a) {}
   void set(F32 r, F32 g, F32 b, F32 a = 1.0f) { red = r; green = g; blue = b; alpha = a; }

   /// Each channel clamped to [0, 1].
   void clamp()
   {
      // Walks the four channels as an array from red, which relies on their being declared in a
      // row without padding.
      F32* c = &red;
      // Written so that a channel that is no number becomes 0: as a byte it would be undefined.
      for (U32 i = 0; i < 4; i++)
         c[i] = !(c[i] > 0.0f) ? 0.0f : (c[i] > 1.0f ? 1.0f : c[i]);
   }
   /// Each channel clamped to [0, 1] and scaled to 0..255, rounded to nearest.
   ColorI toColorI() const
   {
      // Works on a copy, so the source keeps its unclamped values.
      ColorF c = *this;
      c.clamp();
      // The cast truncates, so adding 0.5 rounds: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives
      // 255.5, cut to 255.
      return ColorI(U8(c.red * 255.0f + 0.5f), U8(c.green * 255.0f + 0.5f), U8(c.blue * 255.0f + 0.5f),
                    U8(c.alpha * 255.0f + 0.5f));
   }
   static ColorF fromColorI(const ColorI& c)
   {
      return ColorF(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f);
   }

   // Alpha takes part like any other channel: adding two opaque colours gives an alpha of 2.
   ColorF operator+(const ColorF& c) const { return ColorF(red + c.red, green + c.green, blue + c.blue, alpha + c.alpha); }
   ColorF operator-(const ColorF& c) const { return ColorF(red - c.red, green - c.green, blue - c.blue, alpha - c.alpha); }
   ColorF operator*(F32 s) const { return ColorF(red * s, green * s, blue * s, alpha * s); }
   ColorF& operator+=(const ColorF& c) { red += c.red; green += c.green; blue += c.blue; alpha += c.alpha; return *this; }
   ColorF& operator*=(F32 s) { red *= s; green *= s; blue *= s; alpha *= s; return *this; }
   bool operator==(const ColorF& c) const
   {
      // Exact comparison without tolerance; a channel that is no number makes a colour unequal
      // even to itself.
      return red == c.red && green == c.green && blue == c.blue && alpha == c.alpha;
   }
};

static_assert(sizeof(ColorI) == 4 && sizeof(ColorF) == 16);
