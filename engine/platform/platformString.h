// Portable string layer: every subsystem copies, compares, formats, scans and converts text through Str.
#pragma once

#include <cstdarg>

#include "platform/types.h"

namespace Str
{
   // Byte strings are zero-terminated; UTF-16 strings end with a 0 unit.

   /// strcat; returns the destination.
   char* concat(char* destination, const char* source);
   /// strncat.
   char* concatN(char* destination, const char* source, std::size_t n);

   /// strcmp; -1, 0 or 1.
   S32 compare(const char* a, const char* b);
   /// wcscmp over UTF-16 units; -1, 0 or 1.
   S32 compareWide(const UTF16* a, const UTF16* b);
   /// Case-insensitive over ASCII letters only, whatever the locale; -1, 0 or 1.
   S32 compareNoCase(const char* a, const char* b);
   /// FNV-1a over the text with A-Z folded onto a-z, so that texts equal by compareNoCase hash alike.
   /// The N form reads `length` bytes.
   U32 hashNoCase(const char* text);
   U32 hashNoCaseN(const char* text, std::size_t length);
   /// strncmp; -1, 0 or 1.
   S32 compareN(const char* a, const char* b, std::size_t n);
   /// Case-insensitive strncmp; -1, 0 or 1.
   S32 compareNNoCase(const char* a, const char* b, std::size_t n);

   /// strcpy; returns the destination.
   char* copy(char* destination, const char* source);
   /// strncpy: no terminator is added when the source has n or more characters.
   char* copyN(char* destination, const char* source, std::size_t n);

   U32 length(const char* s);
   U32 lengthWide(const UTF16* s);
   /// UTF-16 units before the terminator.
   U32 lengthUTF16(const UTF16* s);
   /// Code points before the terminator.
   U32 lengthUTF32(const UTF32* s);

   /// In place, ASCII letters only; return s.
   char* toUpper(char* s);
   char* toLower(char* s);

   char* findChar(char* s, S32 c);
   const char* findChar(const char* s, S32 c);
   char* findLastChar(char* s, S32 c);
   const char* findLastChar(const char* s, S32 c);
   /// strspn.
   U32 spanIncluding(const char* s, const char* set);
   /// strcspn.
   U32 spanExcluding(const char* s, const char* set);
   char* findSubstring(char* s, const char* sub);
   const char* findSubstring(const char* s, const char* sub);

   /// strtok: keeps its position between calls; main thread only.
   char* tokenize(char* s, const char* delimiters);

   /// atoi: the usual conversion of script arguments.
   S32 toInt(const char* s);
   /// atof.
   F64 toFloat(const char* s);
   /// True for "true" in any case, or when the numeric value is non-zero; false for null.
   bool toBool(const char* s);

   // Classification of ASCII characters; bytes of 128 and above are none of these.
   bool isAlnum(char c);
   bool isAlpha(char c);
   bool isSpace(char c);
   bool isDigit(char c);
   /// The value of a hexadecimal digit (either case), -1 for any other character.
   S32 hexDigitValue(char c);

   /// vprintf to the standard output.
   S32 printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
   /// vsnprintf: returns its count (the length the whole text would have).
   S32 format(char* buffer, std::size_t size, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
   S32 formatV(char* buffer, std::size_t size, const char* format, va_list args)
      __attribute__((format(printf, 3, 0)));
   /// The "%g" text of the value (at most 15 bytes with the terminator); its length.
   U32 formatFloat(char* out, F64 value);

   /// A copy in a new block from Memory::mallocTracked charged to file and line; the caller frees it.
   char* duplicate(const char* s, const char* file, U32 line);

   /// Writes the strings (up to a null) one after another from the start of buffer, at most
   /// size - 1 characters in all, and always terminates (size 0 writes nothing).
   void concatList(char* buffer, std::size_t size, ...) __attribute__((sentinel));

   /// sscanf with at most 20 conversions; with none or more than 20 it stores nothing and returns 0.
   S32 scan(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

   /// UTF-16 to UTF-8 as the system converts text (surrogate pairs kept whole, unpaired ones become
   /// U+FFFD). Returns the terminated buffer, or null when the whole text does not fit in size bytes.
   UTF8* toUTF8(const UTF16* text, UTF8* buffer, std::size_t size);
   /// UTF-8 to UTF-16 likewise; size counts UTF-16 units.
   UTF16* toUTF16(const UTF8* text, UTF16* buffer, std::size_t size);
   /// How many bytes of `text` fit `maxBytes` without splitting a UTF-8 sequence.
   U32 utf8FittingBytes(const char* text, U32 maxBytes);
}

namespace Platform
{
   /// qsort.
   void quickSort(void* array, std::size_t count, std::size_t elementSize,
                  S32 (*comparison)(const void*, const void*));
}

/// The font character-set name of a code 0 to 18; any other code is a fatal assertion and gives "".
const char* charsetName(U32 code);
