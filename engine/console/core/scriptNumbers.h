// Script numbers as texts and back: the short whole numbers scripts pass around most, without the C library.
#pragma once

#include <cstring>

#include "platform/platformString.h"
#include "platform/types.h"

namespace ScriptNumbers
{
   /// Digits of a magnitude, after a '-' when negative; at most 12 bytes with the terminator.
   inline U32 formatMagnitude(char* out, U32 magnitude, bool negative)
   {
      static constexpr char Pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                      "8081828384858687888990919293949596979899";
      char digits[12];
      char* end = digits + sizeof(digits);
      char* at = end;
      while (magnitude >= 100)
      {
         const U32 pair = (magnitude % 100) * 2;
         magnitude /= 100;
         *--at = Pairs[pair + 1];
         *--at = Pairs[pair];
      }
      if (magnitude >= 10)
      {
         *--at = Pairs[magnitude * 2 + 1];
         *--at = Pairs[magnitude * 2];
      }
      else
         *--at = char('0' + magnitude);
      if (negative)
         *--at = '-';
      const U32 length = U32(end - at);
      std::memcpy(out, at, length); // inline: a few bytes
      out[length] = 0;
      return length;
   }

   /// "%d" of the value without the formatter (integers are turned into text constantly): digits are
   /// made two at a time from the end of a scratch buffer. Writes at most 12 bytes; the length.
   inline U32 formatInt(char* out, S32 value)
   {
      return formatMagnitude(out, value < 0 ? U32(0) - U32(value) : U32(value), value < 0);
   }

   /// "%u" of the value, as formatInt.
   inline U32 formatUnsigned(char* out, U32 value)
   {
      return formatMagnitude(out, value, false);
   }

   /// True, with the value, when the text is a plain decimal integer that Str::toInt and Str::toFloat
   /// read exactly: an optional '-', 1 to 9 digits and nothing else (not "-0", whose float form is
   /// negative zero). Everything else is left to the library.
   inline bool readSimpleInt(const char* text, S32& value)
   {
      const char* walk = text;
      bool negative = false;
      if (*walk == '-')
      {
         negative = true;
         walk++;
      }
      S32 result = 0;
      const char* digits = walk;
      while (*walk >= '0' && *walk <= '9')
      {
         if (walk - digits == 9)
            return false;
         result = result * 10 + (*walk - '0');
         walk++;
      }
      if (*walk || walk == digits || (negative && result == 0))
         return false;
      value = negative ? -result : result;
      return true;
   }

   /// True, with the number, when the text is the "%d" text of a non-negative S32 (an object's id):
   /// digits only, no leading zero but for "0" itself. One pass; only its first 11 bytes are read.
   inline bool readIdText(const char* text, S32& value)
   {
      U32 digit = U32(U8(text[0])) - '0';
      if (digit > 9 || (digit == 0 && text[1]))
         return false;
      U64 number = digit;
      U32 length = 1;
      for (; (digit = U32(U8(text[length])) - '0') <= 9; length++)
      {
         if (length == 10)
            return false;
         number = number * 10 + digit;
      }
      if (text[length] || number > U64(0x7FFFFFFF))
         return false;
      value = S32(number);
      return true;
   }

   /// Str::toInt, quicker for plain integers.
   inline S32 toInt(const char* text)
   {
      S32 value;
      if (readSimpleInt(text, value))
         return value;
      return text[0] ? Str::toInt(text) : 0;
   }

   /// Str::toFloat, quicker for plain integers.
   inline F64 toFloat(const char* text)
   {
      S32 value;
      if (readSimpleInt(text, value))
         return F64(value);
      return text[0] ? Str::toFloat(text) : 0.0;
   }
}
