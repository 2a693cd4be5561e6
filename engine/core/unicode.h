// Whole-string conversions between UTF-8, UTF-16 and UTF-32 (Basic Multilingual Plane only).
#pragma once

#include "platform/platformString.h"
#include "platform/platformUTF.h"
#include "platform/types.h"

// Into a caller's buffer. Each returns the units written without the terminator, and writes a
// terminator after them. A null text converts as the empty text.

/// At most count code points, stopping at the terminator; the buffer holds count + 1 units.
U32 convertUTF8toUTF16(const UTF8* text, UTF16* buffer, U32 count);
U32 convertUTF8toUTF32(const UTF8* text, UTF32* buffer, U32 count);
U32 convertUTF16toUTF32(const UTF16* text, UTF32* buffer, U32 count);
U32 convertUTF32toUTF16(const UTF32* text, UTF16* buffer, U32 count);

/// Encodes code points while at least 4 bytes of the buffer are left; the result never exceeds
/// size - 1 bytes. Size 0 writes nothing.
U32 convertUTF16toUTF8(const UTF16* text, UTF8* buffer, U32 size);
U32 convertUTF32toUTF8(const UTF32* text, UTF8* buffer, U32 size);

// Into a new block holding exactly the result and its terminator; the caller frees it with kvFree.
// A null text gives null.
UTF16* convertUTF8toUTF16_create(const UTF8* text);
UTF32* convertUTF8toUTF32_create(const UTF8* text);
UTF8*  convertUTF16toUTF8_create(const UTF16* text);
UTF32* convertUTF16toUTF32_create(const UTF16* text);
UTF8*  convertUTF32toUTF8_create(const UTF32* text);
UTF16* convertUTF32toUTF16_create(const UTF32* text);

/// The lead byte of code point n (from 0) of text, or its terminator when the text is shorter.
const UTF8* skipUTF8Codepoints(const UTF8* text, U32 n);
