// Str: copying, comparing, formatting, scanning and converting text.
#include "platform/platformString.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/platformAssert.h"
#include "platform/platformMemory.h"

namespace
{
   // Classification and case folding are ASCII-only so that no locale can change how names compare.
   inline bool asciiUpper(U8 c) { return c >= 'A' && c <= 'Z'; }
   inline bool asciiLower(U8 c) { return c >= 'a' && c <= 'z'; }
   // Takes an unsigned byte, so bytes from 0x80 up pass through unchanged and the parts of a UTF-8
   // sequence are never altered.
   inline U8 foldCase(U8 c) { return asciiUpper(c) ? U8(c + ('a' - 'A')) : c; }

   inline S32 sign(S32 v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

   // Sizes the arrays in scanPlainFloats and scan, and equals the number of pointers written out
   // in the sscanf call of scan; raising it means extending that call too.
   const S32 MaxScanConversions = 20;

   // The library's "%g" and "%g" scanning go through its general machinery (big-number arithmetic,
   // a stream per call) and were a good part of an idle server's scripts; the forms below give the
   // same texts and values for the common cases and leave every other case to the library.

   /// "%g" (six significant digits, half to even on the exact value) for magnitudes of about 1e-10
   /// to 1e20 and zero; the length, or -1 for the library.
   S32 formatGeneral(char* out, F64 value)
   {
      // Split the double into its sign bit, 11 exponent bits and 52 stored mantissa bits; memcpy
      // reads the representation without breaking the aliasing rules.
      U64 bits;
      std::memcpy(&bits, &value, sizeof(bits));
      const S32 biased = S32((bits >> 52) & 0x7FF);
      U64 mantissa = bits & ((U64(1) << 52) - 1);
      char* at = out;
      // The sign is written before the range check, so a return of -1 can leave a '-' in the
      // buffer. That does no harm because formatFloat then prints again from the start of it.
      // Negative zero comes out as "-0", as the library prints it.
      if (bits >> 63)
         *at++ = '-';
      if (biased == 0 && mantissa == 0)
      {
         *at++ = '0';
         *at = 0;
         return S32(at - out);
      }
      // Within these the exact arithmetic below fits 128 bits.
      if (biased < 1023 - 34 || biased > 1023 + 66)
         return -1;
      // A normal number has an implicit leading 1 that is not stored. Subnormals, infinities and
      // NaN were turned away by the range check, so adding it is right for whatever arrives here.
      mantissa |= U64(1) << 52;
      const S32 exp2 = biased - 1023 - 52; // value = mantissa * 2^exp2
      // The range check bounds the index: the lowest binary exponent, -34, gives a decimal
      // estimate of -11 and so a scale of 16, the last entry. Widening the range needs a longer
      // table and a new look at the 128-bit room.
      static constexpr U64 Pow10[] = { 1ull,
                                       10ull,
                                       100ull,
                                       1000ull,
                                       10000ull,
                                       100000ull,
                                       1000000ull,
                                       10000000ull,
                                       100000000ull,
                                       1000000000ull,
                                       10000000000ull,
                                       100000000000ull,
                                       1000000000000ull,
                                       10000000000000ull,
                                       100000000000000ull,
                                       1000000000000000ull,
                                       10000000000000000ull };
      using U128 = unsigned __int128;
      // The decimal exponent, first floor(log10) or one less, raised while six digits overflow
      // (also when rounding carries, as 999999.5 becoming 1e+06).
      S32 decimal = ((biased - 1023) * 1233) >> 12;
      // The estimate multiplies the binary exponent by 1233/4096, just under log10(2). For 10 the
      // binary exponent is 3, which estimates 0; the first pass then yields 1000000, seven digits,
      // and the second pass with decimal 1 yields 100000.
      U64 digits;
      for (;;)
      {
         // The power of ten that leaves six digits before the point. For 1234.5 decimal is 3 and
         // scale is 2, giving 123450.
         const S32 scale = 5 - decimal;
         U128 num = mantissa;
         U128 den = 1;
         if (scale >= 0)
            num *= Pow10[scale];
         else
            den = Pow10[-scale];
         // The power of two goes to whichever side keeps both numbers whole, so num / den is
         // exactly the value times 10^scale and nothing is rounded before the remainder is
         // examined.
         if (exp2 >= 0)
            num <<= exp2;
         else
            den <<= -exp2;
         U128 quotient;
         U128 twice;
         if (scale >= 0)
         {
            // den is 2^shift: the same quotient and remainder by shifting, without a wide division
            // (most values printed, from a ten-thousandth to a million, take this way).
            const S32 shift = exp2 >= 0 ? 0 : -exp2;
            quotient = num >> shift;
            twice = (num - (quotient << shift)) * 2;
         }
         else
         {
            quotient = num / den;
            twice = (num - quotient * den) * 2;
         }
         digits = U64(quotient);
         // Doubling the remainder compares it with one half without a fraction. On an exact tie
         // only an odd result moves up: 100000.5 gives 100000, 100001.5 gives 100002.
         if (twice > den || (twice == den && (digits & 1)))
            digits++;
         if (digits < 1000000)
            break;
         // The next pass starts again from the mantissa instead of dividing the rounded digits by
         // ten, which would round twice.
         decimal++;
      }
      char text[6];
      for (S32 i = 5; i >= 0; i--)
      {
         text[i] = char('0' + digits % 10);
         digits /= 10;
      }
      // "%g" drops trailing zeros. The loop ends at the first digit at the latest, since digits is
      // at least 100000 here. Only count shrinks; text keeps all six digits.
      S32 count = 6;
      while (text[count - 1] == '0')
         count--;
      // The library's rule for "%g" with six digits: 0.0001 and 123456 stay plain, while 0.00001
      // becomes 1e-05 and 1000000 becomes 1e+06.
      if (decimal < -4 || decimal >= 6)
      {
         *at++ = text[0];
         if (count > 1)
         {
            *at++ = '.';
            std::memcpy(at, text + 1, count - 1);
            at += count - 1;
         }
         *at++ = 'e';
         *at++ = decimal < 0 ? '-' : '+';
         // Two digits are enough, and are also the library's minimum, because the accepted range
         // keeps the exponent between -11 and 20.
         const S32 exponent = decimal < 0 ? -decimal : decimal;
         *at++ = char('0' + exponent / 10);
         *at++ = char('0' + exponent % 10);
      }
      else if (decimal >= 0)
      {
         // Copies whole digits even when count is smaller, so that zeros before the point survive:
         // 1200 has count 2 and whole 4 and prints as "1200".
         const S32 whole = decimal + 1;
         std::memcpy(at, text, whole);
         at += whole;
         if (count > whole)
         {
            *at++ = '.';
            std::memcpy(at, text + whole, count - whole);
            at += count - whole;
         }
      }
      else
      {
         *at++ = '0';
         *at++ = '.';
         // Zeros between the point and the first digit: 0.00123 has decimal -3, so two are written
         // ahead of "123".
         for (S32 i = decimal + 1; i < 0; i++)
            *at++ = '0';
         std::memcpy(at, text, count);
         at += count;
      }
      *at = 0;
      return S32(at - out);
   }

   inline bool scanSpace(char c)
   {
      return c == ' ' || (c >= '\t' && c <= '\r');
   }
   inline bool scanDigit(char c)
   {
      return c >= '0' && c <= '9';
   }

   /// A plain decimal number at `text` (sign, digits with at most one point, an exponent with
   /// digits) read into `value` as the library reads it (correctly rounded), in one pass; its end,
   /// or null for anything else (hexadecimal, inf, nan, a dangling exponent) and for a number out of
   /// range, which the library reads its own way. When the digits, as an integer, and the power of
   /// ten are both exact in T, one multiplication or division rounds once, as a correct reading does.
   template <typename T> const char* readPlainNumber(const char* text, T& value)
   {
      // Every integer up to 2^24 for F32 or 2^53 for F64 has an exact value in T, and so do the
      // powers of ten up to 10^10 or 10^22. The F32 table has inexact entries past 1e10, which the
      // MaxPower test keeps from being used.
      constexpr U64 MaxMantissa = U64(1) << std::numeric_limits<T>::digits;
      constexpr S32 MaxPower = sizeof(T) == 4 ? 10 : 22;
      static constexpr T Pow10[] = { T(1e0),  T(1e1),  T(1e2),  T(1e3),  T(1e4),  T(1e5),  T(1e6),  T(1e7),
                                     T(1e8),  T(1e9),  T(1e10), T(1e11), T(1e12), T(1e13), T(1e14), T(1e15),
                                     T(1e16), T(1e17), T(1e18), T(1e19), T(1e20), T(1e21), T(1e22) };
      const char* at = text;
      const bool negative = *at == '-';
      if (*at == '-' || *at == '+')
         at++;
      U64 mantissa = 0;
      S32 power = 0;
      // False once a digit meets a mantissa past MaxMantissa or the exponent has more than 3 digits.
      bool exact = true;
      bool anyDigit = false;
      for (; scanDigit(*at); at++)
      {
         anyDigit = true;
         // Digits met after the mantissa has passed the limit are dropped, which keeps it far from
         // overflowing 64 bits. The dropped digits do not matter because the text is then read
         // again by from_chars.
         if (mantissa > MaxMantissa)
            exact = false;
         else
            mantissa = mantissa * 10 + U64(*at - '0');
      }
      if (*at == '.')
         for (at++; scanDigit(*at); at++)
         {
            anyDigit = true;
            if (mantissa > MaxMantissa)
               exact = false;
            else
            {
               mantissa = mantissa * 10 + U64(*at - '0');
               // Each digit kept after the point lowers the power by one: "1.25" becomes mantissa
               // 125 and power -2.
               power--;
            }
         }
      // A lone sign, a lone point and an empty text end here.
      if (!anyDigit)
         return nullptr;
      if (*at == 'e' || *at == 'E')
      {
         const char* digits = at + 1;
         const bool down = *digits == '-';
         if (*digits == '-' || *digits == '+')
            digits++;
         if (!scanDigit(*digits))
            return nullptr;
         // Only three digits are accumulated, so a long exponent cannot overflow. One with more
         // digits, even "1e0005", goes to from_chars.
         S32 exponent = 0;
         for (at = digits; scanDigit(*at); at++)
            if (at - digits < 3)
               exponent = exponent * 10 + (*at - '0');
         if (at - digits > 3)
            exact = false;
         power += down ? -exponent : exponent;
      }
      // The mantissa is tested again because its last digit can take it past the limit while exact
      // is still true.
      if (exact && mantissa <= MaxMantissa && power <= MaxPower && power >= -MaxPower)
      {
         // A negative power divides by the exact 10^n, since multiplying by an inexact 10^-n would
         // round twice. "1.25e3" has power -2 + 3 = 1 and gives 125 * 10 = 1250.
         const T magnitude = power >= 0 ? T(mantissa) * Pow10[power] : T(mantissa) / Pow10[-power];
         value = negative ? -magnitude : magnitude;
         return at;
      }
      // from_chars accepts a leading '-' but not a '+', so the plus is skipped. It must also stop
      // exactly where the scan above stopped, or the number is refused.
      const char* from = *text == '+' ? text + 1 : text;
      const std::from_chars_result read = std::from_chars(from, at, value, std::chars_format::general);
      return read.ec == std::errc() && read.ptr == at ? at : nullptr;
   }

   /// The count of a format made only of "%g" joined by single spaces, else 0.
   S32 countFloatConversions(const char* format)
   {
      // Moves three characters at a time over '%', 'g' and the separator. "%g %g" gives 2; a
      // trailing space, a double space or "%g%g" gives 0. The tests run left to right, so none
      // reads past the terminator.
      S32 count = 0;
      for (const char* at = format;; at += 3)
      {
         if (at[0] != '%' || at[1] != 'g')
            return 0;
         count++;
         if (at[2] == 0)
            return count;
         if (at[2] != ' ')
            return 0;
      }
   }

   /// sscanf of `count` "%g" into floats, when the text holds that many plain numbers each ended by
   /// white space or the end; false leaves the whole text to the library.
   bool scanPlainFloats(const char* text, S32 count, va_list args)
   {
      // Values are held here until the whole text has proved readable, so a false return has
      // stored nothing through the caller's pointers. The count must not exceed
      // MaxScanConversions, which scan checks before calling.
      F32 values[MaxScanConversions];
      const char* at = text;
      for (S32 i = 0; i < count; i++)
      {
         while (scanSpace(*at))
            at++;
         const char* end = readPlainNumber(at, values[i]);
         // A number followed directly by other text, such as "1.5abc", is left to the library,
         // which can store a partial result.
         if (!end || (*end && !scanSpace(*end)))
            return false;
         at = end;
      }
      for (S32 i = 0; i < count; i++)
         *va_arg(args, F32*) = values[i];
      return true;
   }

   /// vsnprintf for formats made only of text, "%g" and "%d"; -1 for any other format.
   S32 formatPlain(char* buffer, std::size_t size, const char* format, va_list args)
   {
      // The first pass only inspects the format, so an unsuitable one is refused before an
      // argument is read or a byte is written.
      constexpr std::size_t Room = 512;
      std::size_t worst = 0;
      for (const char* at = format; *at; at++)
      {
         if (*at == '%')
         {
            // Flags, widths, "%%" and a '%' at the end of the format all fail this test.
            if (at[1] != 'g' && at[1] != 'd')
               return -1;
            at++;
            // An upper bound for one conversion: "%d" needs at most 11 characters, and formatFloat
            // may use 16 bytes with its terminator. The second pass relies on this bound and
            // checks no further.
            worst += 16;
         }
         else
            worst++;
      }
      if (worst >= Room)
         return -1;
      char text[Room];
      char* out = text;
      for (const char* at = format; *at; at++)
      {
         if (*at != '%')
         {
            *out++ = *at;
            continue;
         }
         at++;
         if (*at == 'd')
         {
            const S32 value = va_arg(args, S32);
            // Negating in unsigned arithmetic also handles -2147483648, whose magnitude does not
            // fit an S32.
            U32 magnitude = value < 0 ? U32(0) - U32(value) : U32(value);
            char digits[12];
            // Digits are filled in from the end of the array backwards, as the lowest comes out
            // first. The loop body runs at least once, so 0 prints as "0".
            char* d = digits + sizeof(digits);
            do
            {
               *--d = char('0' + magnitude % 10);
               magnitude /= 10;
            } while (magnitude);
            if (value < 0)
               *--d = '-';
            const std::size_t length = std::size_t(digits + sizeof(digits) - d);
            std::memcpy(out, d, length);
            out += length;
         }
         else
            out += Str::formatFloat(out, va_arg(args, F64));
      }
      const std::size_t length = std::size_t(out - text);
      // Follows vsnprintf: the text is cut to leave room for the terminator, size 0 writes
      // nothing, and the full length is returned either way. "hello" into 4 bytes stores "hel" and
      // returns 5.
      if (size > 0)
      {
         const std::size_t kept = length < size ? length : size - 1;
         std::memcpy(buffer, text, kept);
         buffer[kept] = 0;
      }
      return S32(length);
   }

   /// The conversions that decide the limit: every '%' whose next character is not also '%'.
   S32 countScanConversions(const char* format)
   {
      // Looks at each '%' separately, so "%*d" counts and so does the second '%' of "%%d". The
      // result can exceed countScanPointers but never fall below it, so the limit tested in scan
      // also bounds the pointer array.
      S32 count = 0;
      for (const char* p = format; *p; ++p)
         if (p[0] == '%' && p[1] != '%')
            ++count;
      return count;
   }

   /// The pointers the format consumes: "%%" is a literal and "%*" stores nothing.
   S32 countScanPointers(const char* format)
   {
      // Steps over the character after each '%', so the second half of "%%" is not taken for a new
      // conversion. "%d %*s %f" gives 2.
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

   // n limits the characters taken from source, not the size of destination, which needs room for
   // its present text, up to n more characters and a terminator.
   char* concatN(char* destination, const char* source, std::size_t n)
   {
      return std::strncat(destination, source, n);
   }

   // strcmp promises only the sign of its result; sign reduces it to -1, 0 or 1 so that callers
   // may compare with those values.
   S32 compare(const char* a, const char* b) { return sign(std::strcmp(a, b)); }

   // Orders by UTF-16 code unit, not by code point, so a surrogate pair sorts before characters
   // from U+E000 to U+FFFF.
   S32 compareWide(const UTF16* a, const UTF16* b)
   {
      while (*a && *a == *b)
      {
         ++a;
         ++b;
      }
      return *a < *b ? -1 : (*a > *b ? 1 : 0);
   }

   // Needs no separate test for the end of b: its terminator differs from any remaining byte of a,
   // which stops the loop. Bytes compare as unsigned, so non-ASCII text sorts after ASCII.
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

   // Texts equal over the first n bytes, or ending together before that, give 0; so does n of 0.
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

   // strncpy writes no terminator when source has n or more characters, and fills the rest of the
   // n bytes with zeros when it is shorter.
   char* copyN(char* destination, const char* source, std::size_t n)
   {
      return std::strncpy(destination, source, n);
   }

   U32 length(const char* s) { return U32(std::strlen(s)); }

   U32 lengthWide(const UTF16* s) { return lengthUTF16(s); }

   // Counts code units, so a character stored as a surrogate pair counts as two.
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

   // strtok writes terminators into s and keeps its position in hidden state between calls; a null
   // s continues the previous text. Two tokenizations therefore cannot be interleaved.
   char* tokenize(char* s, const char* delimiters) { return std::strtok(s, delimiters); }

   S32 toInt(const char* s) { return S32(std::atoi(s)); }
   F64 toFloat(const char* s)
   {
      const char* at = s;
      while (scanSpace(*at))
         at++;
      F64 value;
      // The quick result is used only when the number reaches the end of the text. Trailing text,
      // hexadecimal, inf and nan go to atof, which reads the leading part: "1.5abc" gives 1.5.
      const char* end = readPlainNumber(at, value);
      if (end && !*end)
         return value;
      return std::atof(s);
   }

   // Besides "true" in any case, a text counts as true when its leading number is not zero: "0.5"
   // is true, "yes" and an empty text are false.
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
      // Backs up while the first byte to be cut off is a continuation byte (binary 10xxxxxx), so
      // that no character is split. For the bytes 61 C3 A9 and a limit of 2, text[2] is a
      // continuation byte, so n drops to 1 and only the 'a' is kept.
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
      const S32 count = formatV(buffer, size, format, args);
      va_end(args);
      return count;
   }

   S32 formatV(char* buffer, std::size_t size, const char* format, va_list args)
   {
      // formatPlain works on a copy because a va_list handed to another function cannot be relied
      // on afterwards, and vsnprintf may still need the arguments from the beginning.
      va_list plain;
      va_copy(plain, args);
      const S32 count = formatPlain(buffer, size, format, plain);
      va_end(plain);
      return count >= 0 ? count : std::vsnprintf(buffer, size, format, args);
   }

   // The buffer must hold 16 bytes, the size given to snprintf when formatGeneral declines the
   // value. The returned length excludes the terminator.
   U32 formatFloat(char* out, F64 value)
   {
      const S32 length = formatGeneral(out, value);
      return length >= 0 ? U32(length) : U32(std::snprintf(out, 16, "%g", value));
   }

   // The copy comes from Memory::mallocTracked, so the caller owns it and gives it back through
   // Memory::freeTracked.
   char* duplicate(const char* s, const char* file, U32 line)
   {
      AssertFatal(s, "Str::duplicate - null string");
      const std::size_t bytes = std::strlen(s) + 1;
      char* copy = static_cast<char*>(Memory::mallocTracked(bytes, file, line));
      std::memcpy(copy, s, bytes);
      return copy;
   }

   // Joins the strings into buffer and cuts the result to fit. The list must end with a null const
   // char*, the only thing that stops the reading of arguments; this holds even once the buffer is
   // full. Size 0 leaves the buffer untouched.
   void concatList(char* buffer, std::size_t size, ...)
   {
      if (size == 0)
         return;
      // One byte is set aside for the terminator.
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

   // Returns the number of values stored, as sscanf does, but 0 without reading anything when the
   // format has no conversion or more than MaxScanConversions.
   S32 scan(const char* text, const char* format, ...)
   {
      const S32 count = countScanConversions(format);
      if (count == 0 || count > MaxScanConversions)
         return 0;

      const S32 floats = countFloatConversions(format);
      if (floats > 0)
      {
         // This list is ended before the general path starts its own, so a failed quick attempt
         // leaves that path reading from the first argument again.
         va_list args;
         va_start(args, format);
         const bool done = scanPlainFloats(text, floats, args);
         va_end(args);
         if (done)
            return floats;
      }

      // Reading more arguments than the caller passed is undefined; sscanf uses only these.
      const S32 pointerCount = countScanPointers(format);
      void* pointers[MaxScanConversions] = {};
      va_list args;
      va_start(args, format);
      for (S32 i = 0; i < pointerCount; ++i)
         pointers[i] = va_arg(args, void*);
      va_end(args);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      // Passes all twenty pointers whatever the format uses; sscanf ignores surplus arguments, and
      // the unused ones are null.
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
   // qsort does not promise to keep equal elements in their order, so a comparison that needs a
   // fixed order must break ties itself.
   void quickSort(void* array, std::size_t count, std::size_t elementSize,
                  S32 (*comparison)(const void*, const void*))
   {
      std::qsort(array, count, elementSize, comparison);
   }
}

const char* charsetName(U32 code)
{
   // The position in the table is the charset code, so inserting or removing a name shifts the
   // codes after it. Code 3 is "hangeul" and code 4 "hangul".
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

// FNV-1a over ASCII-folded bytes: XOR first, then multiply, wrapping at 32 bits. The folding
// matches foldCase, so texts equal under compareNoCase hash alike. It reads exactly length bytes
// and does not stop at a zero byte.
U32 Str::hashNoCaseN(const char* text, std::size_t length)
{
   U32 hash = 2166136261u;
   const U8* c = reinterpret_cast<const U8*>(text);
   for (std::size_t i = 0; i < length; i++)
      hash = (hash ^ U32((c[i] >= 'A' && c[i] <= 'Z') ? c[i] + ('a' - 'A') : c[i])) * 16777619u;
   return hash;
}

// Must stay in step with hashNoCaseN: both give the same hash for the same text, so a key hashed
// by length can be found by its terminated form.
U32 Str::hashNoCase(const char* text)
{
   U32 hash = 2166136261u;
   for (const U8* c = reinterpret_cast<const U8*>(text); *c; ++c)
      hash = (hash ^ U32((*c >= 'A' && *c <= 'Z') ? *c + ('a' - 'A') : *c)) * 16777619u;
   return hash;
}
