// Reading script texts as numbers: the short whole numbers scripts pass around most, without the C library.
#pragma once

#include "platform/platformString.h"
#include "platform/types.h"

namespace ScriptNumbers
{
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
