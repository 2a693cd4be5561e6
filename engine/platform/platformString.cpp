// Str: copying, comparing, formatting, scanning and converting text.
#include "platform/platformString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platformAssert.h"
#include "platform/platformMemory.h"

namespace
{
   // Classification and case folding are ASCII-only so that no locale can change how names compare.
   inline bool asciiUpper(U8 c) { return c >= 'A' && c <= 'Z'; }
   inline bool asciiLower(U8 c) { return c >= 'a' && c <= 'z'; }
   inline U8 foldCase(U8 c) { return asciiUpper(c) ? U8(c + ('a' - 'A')) : c; }

   inline S32 sign(S32 v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

   const S32 MaxScanConversions = 20;

   // Conversions that store through a pointer: "%%" is a literal and "%*" suppresses assignment,
   // so neither consumes an argument.
   S32 countScanConversions(const char* format)
   {
      S32 count = 0;
      for (const char* p = format; *p; ++p)
      {
         if (*p != '%')
            continue;
         ++p;
         if (*p == '\0')
            break;
         if (*p == '%' || *p == '*')
            continue;
         ++count;
      }
      return count;
   }
}

namespace Str
{
   char* concat(char* destination, const char* source) { return std::strcat(destination, source); }

   char* concatN(char* destination, const char* source, std::size_t n)
   {
      return std::strncat(destination, source, n);
   }

   S32 compare(const char* a, const char* b) { return sign(std::strcmp(a, b)); }

   S32 compareWide(const UTF16* a, const UTF16* b)
   {
      while (*a && *a == *b)
      {
         ++a;
         ++b;
      }
      return *a < *b ? -1 : (*a > *b ? 1 : 0);
   }

   S32 compareNoCase(const char* a, const char* b)
   {
      const U8* x = reinterpret_cast<const U8*>(a);
      const U8* y = reinterpret_cast<const U8*>(b);
      while (*x && foldCase(*x) == foldCase(*y))
      {
         ++x;
         ++y;
      }
      return sign(S32(foldCase(*x)) - S32(foldCase(*y)));
   }

   S32 compareN(const char* a, const char* b, std::size_t n) { return sign(std::strncmp(a, b, n)); }

   S32 compareNNoCase(const char* a, const char* b, std::size_t n)
   {
      const U8* x = reinterpret_cast<const U8*>(a);
      const U8* y = reinterpret_cast<const U8*>(b);
      for (; n > 0; --n, ++x, ++y)
      {
         const S32 d = S32(foldCase(*x)) - S32(foldCase(*y));
         if (d != 0)
            return sign(d);
         if (*x == 0)
            break;
      }
      return 0;
   }

   char* copy(char* destination, const char* source) { return std::strcpy(destination, source); }

   char* copyN(char* destination, const char* source, std::size_t n)
   {
      return std::strncpy(destination, source, n);
   }

   U32 length(const char* s) { return U32(std::strlen(s)); }

   U32 lengthWide(const UTF16* s) { return lengthUTF16(s); }

   U32 lengthUTF16(const UTF16* s)
   {
      const UTF16* p = s;
      while (*p)
         ++p;
      return U32(p - s);
   }

   U32 lengthUTF32(const UTF32* s)
   {
      const UTF32* p = s;
      while (*p)
         ++p;
      return U32(p - s);
   }

   char* toUpper(char* s)
   {
      for (char* p = s; *p; ++p)
         if (asciiLower(U8(*p)))
            *p = char(*p - ('a' - 'A'));
      return s;
   }

   char* toLower(char* s)
   {
      for (char* p = s; *p; ++p)
         *p = char(foldCase(U8(*p)));
      return s;
   }

   char* findChar(char* s, S32 c) { return std::strchr(s, c); }
   const char* findChar(const char* s, S32 c) { return std::strchr(s, c); }
   char* findLastChar(char* s, S32 c) { return std::strrchr(s, c); }
   const char* findLastChar(const char* s, S32 c) { return std::strrchr(s, c); }
   U32 spanIncluding(const char* s, const char* set) { return U32(std::strspn(s, set)); }
   U32 spanExcluding(const char* s, const char* set) { return U32(std::strcspn(s, set)); }
   char* findSubstring(char* s, const char* sub) { return std::strstr(s, sub); }
   const char* findSubstring(const char* s, const char* sub) { return std::strstr(s, sub); }

   char* tokenize(char* s, const char* delimiters) { return std::strtok(s, delimiters); }

   S32 toInt(const char* s) { return S32(std::atoi(s)); }
   F64 toFloat(const char* s) { return std::atof(s); }

   bool toBool(const char* s)
   {
      if (!s)
         return false;
      return compareNoCase(s, "true") == 0 || std::atof(s) != 0.0;
   }

   bool isAlpha(char c) { return asciiUpper(U8(c)) || asciiLower(U8(c)); }
   bool isDigit(char c) { return c >= '0' && c <= '9'; }
   U32 utf8FittingBytes(const char* text, U32 maxBytes)
   {
      const U32 length = U32(std::strlen(text));
      if (length <= maxBytes)
         return length;
      U32 n = maxBytes;
      while (n > 0 && (U8(text[n]) & 0xC0) == 0x80)
         n--;
      return n;
   }
   S32 hexDigitValue(char c)
   {
      if (c >= '0' && c <= '9')
         return c - '0';
      if (c >= 'a' && c <= 'f')
         return c - 'a' + 10;
      if (c >= 'A' && c <= 'F')
         return c - 'A' + 10;
      return -1;
   }
   bool isAlnum(char c) { return isAlpha(c) || isDigit(c); }
   bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

   S32 printf(const char* format, ...)
   {
      va_list args;
      va_start(args, format);
      const S32 count = std::vprintf(format, args);
      va_end(args);
      return count;
   }

   S32 format(char* buffer, std::size_t size, const char* format, ...)
   {
      va_list args;
      va_start(args, format);
      const S32 count = std::vsnprintf(buffer, size, format, args);
      va_end(args);
      return count;
   }

   S32 formatV(char* buffer, std::size_t size, const char* format, va_list args)
   {
      return std::vsnprintf(buffer, size, format, args);
   }

   char* duplicate(const char* s, const char* file, U32 line)
   {
      AssertFatal(s, "Str::duplicate - null string");
      const std::size_t bytes = std::strlen(s) + 1;
      char* copy = static_cast<char*>(Memory::mallocTracked(bytes, file, line));
      std::memcpy(copy, s, bytes);
      return copy;
   }

   void concatList(char* buffer, std::size_t size, ...)
   {
      if (size == 0)
         return;
      std::size_t remaining = size - 1;
      char* out = buffer;
      va_list args;
      va_start(args, size);
      while (const char* s = va_arg(args, const char*))
      {
         while (remaining > 0 && *s)
         {
            *out++ = *s++;
            --remaining;
         }
      }
      va_end(args);
      *out = '\0';
   }

   S32 scan(const char* text, const char* format, ...)
   {
      const S32 count = countScanConversions(format);
      if (count == 0 || count > MaxScanConversions)
         return 0;

      // Only the pointers the format names are read from the caller; sscanf ignores the rest.
      void* pointers[MaxScanConversions] = {};
      va_list args;
      va_start(args, format);
      for (S32 i = 0; i < count; ++i)
         pointers[i] = va_arg(args, void*);
      va_end(args);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      return std::sscanf(text, format, pointers[0], pointers[1], pointers[2], pointers[3],
                         pointers[4], pointers[5], pointers[6], pointers[7], pointers[8],
                         pointers[9], pointers[10], pointers[11], pointers[12], pointers[13],
                         pointers[14], pointers[15], pointers[16], pointers[17], pointers[18],
                         pointers[19]);
#pragma GCC diagnostic pop
   }
}

namespace Platform
{
   void quickSort(void* array, std::size_t count, std::size_t elementSize,
                  S32 (*comparison)(const void*, const void*))
   {
      std::qsort(array, count, elementSize, comparison);
   }
}

const char* charsetName(U32 code)
{
   static const char* const names[] = {
      "ansi", "symbol", "shiftjis", "hangeul", "hangul", "gb2312", "chinesebig5",
      "oem", "johab", "hebrew", "arabic", "greek", "turkish", "vietnamese",
      "thai", "easteurope", "russian", "mac", "baltic",
   };
   if (code < KAVREL_ARRAY_COUNT(names))
      return names[code];
   AssertFatal(false, "getCharSetName - unknown charset! Update table in platformString!");
   return "";
}

U32 Str::hashNoCaseN(const char* text, std::size_t length)
{
   U32 hash = 2166136261u;
   const U8* c = reinterpret_cast<const U8*>(text);
   for (std::size_t i = 0; i < length; i++)
      hash = (hash ^ U32((c[i] >= 'A' && c[i] <= 'Z') ? c[i] + ('a' - 'A') : c[i])) * 16777619u;
   return hash;
}

U32 Str::hashNoCase(const char* text)
{
   U32 hash = 2166136261u;
   for (const U8* c = reinterpret_cast<const U8*>(text); *c; ++c)
      hash = (hash ^ U32((*c >= 'A' && *c <= 'Z') ? *c + ('a' - 'A') : *c)) * 16777619u;
   return hash;
}
