// One-code-point conversions between UTF-8, UTF-16 and UTF-32 (Basic Multilingual Plane only).
#pragma once

#include "platform/types.h"

// Only the Basic Multilingual Plane is carried: surrogates and code points above 0xFFFF read and
// write as U+FFFD. Malformed UTF-8 reads as U+FFFD and never past a terminator.

/// Code point of the UTF-8 sequence at text; bytes (when given) receives the bytes it used (>= 1).
UTF32 oneUTF8toUTF32(const UTF8* text, U32* bytes = nullptr);
/// Code point at text; units (when given) receives 1, or 2 for a surrogate pair.
UTF32 oneUTF16toUTF32(const UTF16* text, U32* units = nullptr);
UTF16 oneUTF32toUTF16(UTF32 codepoint);
/// Writes 1 to 3 bytes (no terminator) into buffer, which holds at least 3; returns the count.
U32 oneUTF32toUTF8(UTF32 codepoint, UTF8* buffer);

namespace UTF
{
   const UTF32 Replacement = 0xFFFD;

   enum SurrogateClass
   {
      Normal,
      HighSurrogate,
      LowSurrogate,
   };

   SurrogateClass surrogateClass(UTF16 unit);

   /// Bytes of the sequence a lead byte starts (1 to 6), 0 for a continuation or invalid byte.
   U32 sequenceLength(UTF8 lead);

   /// U+FFFD for surrogates and code points above 0xFFFF, else the code point.
   inline UTF32 toBMP(UTF32 c) { return ((c >= 0xD800 && c <= 0xDFFF) || c > 0xFFFF) ? Replacement : c; }

   // The routines above without their profiler blocks, for loops over whole strings.
   UTF32 readUTF8(const UTF8* text, U32& bytes);
   UTF32 readUTF16(const UTF16* text, U32& units);
   U32 writeUTF8(UTF32 codepoint, UTF8* buffer);
}
