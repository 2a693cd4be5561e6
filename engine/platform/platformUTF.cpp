// One-code-point conversions between UTF-8, UTF-16 and UTF-32.
#include "platform/platformUTF.h"

#include <cstring>

#include "platform/platformString.h"
#include "platform/profiler.h"

// The one codec of the engine. The one-code-point routines keep to the Basic Multilingual Plane;
// Str::toUTF8 and Str::toUTF16 stand for the system's own conversion at its boundary and carry
// every code point, so both are built on the same full-range decoders and encoder below.

namespace
{
   // Sequence length by lead byte, in steps of 8 byte values from 0x00.
   const U8 LeadLength[32] = {
      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 0x00 - 0x7F
      0, 0, 0, 0, 0, 0, 0, 0,                         // 0x80 - 0xBF continuation
      2, 2, 2, 2,                                     // 0xC0 - 0xDF
      3, 3,                                           // 0xE0 - 0xEF
      4,                                              // 0xF0 - 0xF7
      0,                                              // 0xF8 - 0xFF: see sequenceLength
   };

   const U8 LeadMask[7] = { 0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01 };

   // The smallest value each length may carry: anything below is an overlong form.
   const UTF32 MinimumValue[7] = { 0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000 };

   const UTF32 MaxCodepoint = 0x10FFFF;

   inline bool isSurrogate(UTF32 c) { return c >= 0xD800 && c <= 0xDFFF; }

   inline UTF32 scalarOnly(UTF32 c)
   {
      return (isSurrogate(c) || c > MaxCodepoint) ? UTF::Replacement : c;
   }

   // One sequence by the lead-byte table, any value it encodes. A byte that is not a continuation
   // (the terminator included) ends the sequence early, so nothing past a terminator is read.
   UTF32 decodeUTF8(const UTF8* text, U32& bytes)
   {
      const U8 first = U8(text[0]);
      bytes = 1;
      if (first < 0x80)
         return first;

      const U32 length = UTF::sequenceLength(UTF8(first));
      if (length == 0)
         return UTF::Replacement;

      UTF32 value = first & LeadMask[length];
      for (U32 i = 1; i < length; ++i)
      {
         const U8 next = U8(text[i]);
         if (UTF::sequenceLength(UTF8(next)) != 0)
            return UTF::Replacement;
         value = (value << 6) | (next & 0x3F);
      }
      bytes = length;
      // An overlong form could smuggle '/' or a terminator past a check made on the bytes.
      return value < MinimumValue[length] ? UTF::Replacement : value;
   }

   // A unit or a surrogate pair, any value it encodes; unpaired surrogates read as U+FFFD.
   UTF32 decodeUTF16(const UTF16* text, U32& units)
   {
      units = 1;
      switch (UTF::surrogateClass(text[0]))
      {
      case UTF::Normal:
         return text[0];
      case UTF::LowSurrogate:
         return UTF::Replacement;
      case UTF::HighSurrogate:
         break;
      }
      if (UTF::surrogateClass(text[1]) != UTF::LowSurrogate)
         return UTF::Replacement;
      units = 2;
      return 0x10000 + ((UTF32(text[0]) - 0xD800) << 10) + (UTF32(text[1]) - 0xDC00);
   }

   // Encodes a scalar value (no surrogate, at most 0x10FFFF) in 1 to 4 bytes.
   U32 encodeUTF8(UTF32 c, UTF8* out)
   {
      if (c <= 0x7F)
      {
         out[0] = UTF8(c);
         return 1;
      }
      if (c <= 0x7FF)
      {
         out[0] = UTF8(0xC0 | (c >> 6));
         out[1] = UTF8(0x80 | (c & 0x3F));
         return 2;
      }
      if (c <= 0xFFFF)
      {
         out[0] = UTF8(0xE0 | (c >> 12));
         out[1] = UTF8(0x80 | ((c >> 6) & 0x3F));
         out[2] = UTF8(0x80 | (c & 0x3F));
         return 3;
      }
      out[0] = UTF8(0xF0 | (c >> 18));
      out[1] = UTF8(0x80 | ((c >> 12) & 0x3F));
      out[2] = UTF8(0x80 | ((c >> 6) & 0x3F));
      out[3] = UTF8(0x80 | (c & 0x3F));
      return 4;
   }
}

namespace UTF
{
   SurrogateClass surrogateClass(UTF16 unit)
   {
      switch (unit & 0xFC00)
      {
      case 0xD800:
         return HighSurrogate;
      case 0xDC00:
         return LowSurrogate;
      default:
         return Normal;
      }
   }

   U32 sequenceLength(UTF8 lead)
   {
      const U8 b = U8(lead);
      if (b < 0xF8)
         return LeadLength[b >> 3];
      if (b < 0xFC)
         return 5;
      if (b < 0xFE)
         return 6;
      return 0;
   }

   UTF32 readUTF8(const UTF8* text, U32& bytes) { return toBMP(decodeUTF8(text, bytes)); }
   UTF32 readUTF16(const UTF16* text, U32& units) { return toBMP(decodeUTF16(text, units)); }
   U32 writeUTF8(UTF32 codepoint, UTF8* buffer) { return encodeUTF8(toBMP(codepoint), buffer); }
}

UTF32 oneUTF8toUTF32(const UTF8* text, U32* bytes)
{
   PROFILE_SCOPE("oneUTF8toUTF32");
   U32 used;
   const UTF32 c = UTF::readUTF8(text, used);
   if (bytes)
      *bytes = used;
   return c;
}

UTF32 oneUTF16toUTF32(const UTF16* text, U32* units)
{
   PROFILE_SCOPE("oneUTF16toUTF32");
   U32 used;
   const UTF32 c = UTF::readUTF16(text, used);
   if (units)
      *units = used;
   return c;
}

UTF16 oneUTF32toUTF16(UTF32 codepoint)
{
   PROFILE_SCOPE("oneUTF32toUTF16");
   return UTF16(UTF::toBMP(codepoint));
}

U32 oneUTF32toUTF8(UTF32 codepoint, UTF8* buffer)
{
   PROFILE_SCOPE("oneUTF32toUTF8");
   return UTF::writeUTF8(codepoint, buffer);
}

namespace Str
{
   UTF8* toUTF8(const UTF16* text, UTF8* buffer, std::size_t size)
   {
      if (!text || !buffer || size == 0)
         return nullptr;
      std::size_t used = 0;
      while (*text)
      {
         U32 units;
         const UTF32 c = scalarOnly(decodeUTF16(text, units));
         text += units;
         UTF8 sequence[4];
         const U32 bytes = encodeUTF8(c, sequence);
         if (used + bytes + 1 > size)
         {
            buffer[0] = 0;
            return nullptr;
         }
         std::memcpy(buffer + used, sequence, bytes);
         used += bytes;
      }
      buffer[used] = 0;
      return buffer;
   }

   UTF16* toUTF16(const UTF8* text, UTF16* buffer, std::size_t size)
   {
      if (!text || !buffer || size == 0)
         return nullptr;
      std::size_t used = 0;
      while (*text)
      {
         U32 bytes;
         const UTF32 c = scalarOnly(decodeUTF8(text, bytes));
         text += bytes;
         const std::size_t units = c > 0xFFFF ? 2 : 1;
         if (used + units + 1 > size)
         {
            buffer[0] = 0;
            return nullptr;
         }
         if (units == 2)
         {
            buffer[used++] = UTF16(0xD800 + ((c - 0x10000) >> 10));
            buffer[used++] = UTF16(0xDC00 + ((c - 0x10000) & 0x3FF));
         }
         else
            buffer[used++] = UTF16(c);
      }
      buffer[used] = 0;
      return buffer;
   }
}
