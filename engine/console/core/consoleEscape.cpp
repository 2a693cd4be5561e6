// Script text escapes: "\n", "\r", "\t", "\xHH", the colour codes "\c0".."\c9", "\cr", "\cp", "\co",
// and a backslash before any other character for that character. And the names that writers of
// script text may put down bare: anything else they quote or refuse, since a saved file is run.
#include "console/core/console.h"

#include "platform/platformString.h"
#include "platform/platformTimer.h"

namespace
{
   // The colour codes "\c0".."\c9" select these bytes; 15, 16, 17 are reset, push and pop.
   const U8 ColorCodes[10] = { 1, 2, 3, 4, 5, 6, 7, 11, 12, 14 };

   S32 colorIndex(U8 c)
   {
      for (S32 i = 0; i < 10; i++)
         if (ColorCodes[i] == c)
            return i;
      return -1;
   }

   /// The escaped form of one byte into out (at least 5 bytes); its length.
   U32 escapeByte(U8 c, char* out)
   {
      S32 color = colorIndex(c);
      if (color >= 0)
         return U32(Str::format(out, 5, "\\c%d", color));
      switch (c)
      {
         case 15: return U32(Str::format(out, 5, "\\cr"));
         case '\t': return U32(Str::format(out, 5, "\\t"));
         case '\n': return U32(Str::format(out, 5, "\\n"));
         case '\r': return U32(Str::format(out, 5, "\\r"));
         case '"':
         case '\'':
         case '\\':
            out[0] = '\\';
            out[1] = char(c);
            out[2] = 0;
            return 2;
      }
      if (c < 32)
         return U32(Str::format(out, 5, "\\x%02X", U32(c)));
      out[0] = char(c);
      out[1] = 0;
      return 1;
   }
}

U32 Con::expandEscapeSize(const char* src)
{
   U32 total = 1;
   char escapedByte[8];
   for (const char* s = src; *s; s++)
      total += escapeByte(U8(*s), escapedByte);
   return total;
}

U32 Con::expandEscape(char* dest, U32 size, const char* src)
{
   AssertFatal(size > 0, "Con::expandEscape - empty buffer");
   U32 written = 0;
   U32 total = 0;
   char escapedByte[8];
   for (const char* s = src; *s; s++)
   {
      U32 length = escapeByte(U8(*s), escapedByte);
      total += length;
      if (written + length < size && written == total - length)
      {
         Memory::copy(dest + written, escapedByte, length);
         written += length;
      }
   }
   dest[written] = 0;
   return total;
}

namespace
{
   /// Length of the UTF-8 sequence at text that is well formed and no control (U+0080 to U+009F
   /// are the C1 controls); 0 when the bytes are not such a sequence.
   U32 printableSequenceLength(const U8* text)
   {
      const U8 lead = text[0];
      U32 length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
      if (lead >= 0xF5)
         length = 0;
      for (U32 i = 1; i < length; i++)
         if ((text[i] & 0xC0) != 0x80)
            return 0;
      if (length == 2 && lead == 0xC2 && text[1] < 0xA0)
         return 0;
      // Overlong forms, surrogates and code points past U+10FFFF.
      if ((lead == 0xE0 && text[1] < 0xA0) || (lead == 0xED && text[1] >= 0xA0) || (lead == 0xF0 && text[1] < 0x90) ||
          (lead == 0xF4 && text[1] >= 0x90))
         return 0;
      return length;
   }
}

const char* Con::escapeControlChars(char* dest, U32 size, const char* src)
{
   AssertFatal(size > 0, "Con::escapeControlChars - empty buffer");
   const U8* in = reinterpret_cast<const U8*>(src);
   U32 written = 0;
   while (*in)
   {
      char piece[8];
      U32 consumed = 1;
      U32 length;
      if (*in >= 0x20 && *in < 0x7F)
      {
         piece[0] = char(*in);
         length = 1;
      }
      else if (*in == '\t')
         length = U32(Str::format(piece, sizeof(piece), "\\t"));
      else if ((consumed = printableSequenceLength(in)) != 0)
      {
         Memory::copy(piece, in, consumed);
         length = consumed;
      }
      else
      {
         consumed = 1;
         length = U32(Str::format(piece, sizeof(piece), "\\x%02X", U32(*in)));
      }
      if (written + length >= size)
         break;
      Memory::copy(dest + written, piece, length);
      written += length;
      in += consumed;
   }
   dest[written] = 0;
   return dest;
}

namespace
{
   /// The shared rate of peerPrintf: a bucket of lines, refilled one per interval.
   struct PeerLineRate
   {
      U32 available = Con::PeerLineBurst;
      U32 refilledAt = 0; ///< virtual time the bucket last gained a line
      U32 withheld = 0;   ///< lines dropped since the last one printed
   };
   PeerLineRate gPeerLineRate;

   bool takePeerLine(U32 now)
   {
      PeerLineRate& rate = gPeerLineRate;
      const U32 gained = (now - rate.refilledAt) / Con::PeerLineIntervalMs;
      rate.available = getMin(U32(Con::PeerLineBurst), rate.available + getMin(gained, U32(Con::PeerLineBurst)));
      rate.refilledAt += gained * Con::PeerLineIntervalMs;
      // A full bucket gains nothing while it waits.
      if (rate.available == Con::PeerLineBurst)
         rate.refilledAt = now;
      if (rate.available == 0)
      {
         rate.withheld++;
         return false;
      }
      rate.available--;
      return true;
   }

   void printLine(Con::ConsoleLogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
   void printLine(Con::ConsoleLogLevel level, const char* format, ...)
   {
      va_list args;
      va_start(args, format);
      Con::printAtLevel(level, Con::General, format, args);
      va_end(args);
   }
}

void Con::peerPrintf(ConsoleLogLevel level, const char* format, ...)
{
   if (!takePeerLine(Platform::getVirtualMilliseconds()))
      return;
   char line[1024];
   va_list args;
   va_start(args, format);
   Str::formatV(line, sizeof(line), format, args);
   va_end(args);
   // An escape takes up to four bytes for one.
   char shown[sizeof(line) * 4];
   escapeControlChars(shown, sizeof(shown), line);
   if (gPeerLineRate.withheld)
   {
      printLine(Warning, "(%u more lines quoting peers were not shown)", gPeerLineRate.withheld);
      gPeerLineRate.withheld = 0;
   }
   printLine(level, "%s", shown);
}

bool Con::collapseEscape(char* text)
{
   char* out = text;
   const char* in = text;
   bool startsWithColor0 = false;
   while (*in)
   {
      if (*in != '\\' || !in[1])
      {
         *out++ = *in++;
         continue;
      }
      in++;
      switch (*in)
      {
         case 'n': *out++ = '\n'; in++; break;
         case 'r': *out++ = '\r'; in++; break;
         case 't': *out++ = '\t'; in++; break;
         case 'x':
         {
            S32 high = Str::hexDigitValue(in[1]);
            S32 low = high >= 0 ? Str::hexDigitValue(in[2]) : -1;
            if (low < 0)
            {
               *out = 0;
               return false;
            }
            *out++ = char(high * 16 + low);
            in += 3;
            break;
         }
         case 'c':
         {
            char code = in[1];
            if (code >= '0' && code <= '9')
            {
               if (code == '0' && out == text)
                  startsWithColor0 = true;
               *out++ = char(ColorCodes[code - '0']);
            }
            else if (code == 'r')
               *out++ = 15;
            else if (code == 'p')
               *out++ = 16;
            else if (code == 'o')
               *out++ = 17;
            else
            {
               *out = 0;
               return false;
            }
            in += 2;
            break;
         }
         default:
            *out++ = *in++;
            break;
      }
   }
   *out = 0;

   // Byte 1 first marks tagged-string text: a literal that starts with colour 0 gets byte 2 before it.
   // "\c0" took three characters for one byte, so the extra byte fits.
   if (startsWithColor0)
   {
      Memory::move(text + 1, text, Str::length(text) + 1);
      text[0] = 2;
   }
   return true;
}

namespace
{
   // The scanner's keywords and the words it reads as something other than a name; the script tests
   // hold this list to the scanner's own.
   const char* const ReservedWords[] = {
      "break",     "return", "else",      "while", "do",      "if",     "for",     "continue",
      "function",  "new",    "datablock", "case",  "switch$", "switch", "default", "package",
      "namespace", "or",     "true",      "false", "NL",      "TAB",    "SPC",
   };

   bool isNameStart(char c)
   {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
   }
   bool isNameChar(char c)
   {
      return isNameStart(c) || (c >= '0' && c <= '9');
   }
}

bool Con::isPlainIdentifier(const char* text, U32 length)
{
   if (!text || !length || !isNameStart(text[0]))
      return false;
   for (U32 i = 1; i < length; i++)
      if (!isNameChar(text[i]))
         return false;
   for (const char* word : ReservedWords)
      if (Str::length(word) == length && !Str::compareN(text, word, length))
         return false;
   return true;
}

bool Con::isPlainIdentifier(const char* text)
{
   return text && isPlainIdentifier(text, Str::length(text));
}

U32 Con::variableNameLength(const char* text)
{
   // As the scanner reads it: '$', a name start, then name characters, where a run of ':' counts
   // only when a name character follows it.
   if (!text || text[0] != '$' || !isNameStart(text[1]))
      return 0;
   U32 end = 2;
   for (;;)
   {
      if (isNameChar(text[end]))
      {
         end++;
         continue;
      }
      U32 colons = end;
      while (text[colons] == ':')
         colons++;
      if (colons == end || !isNameChar(text[colons]))
         return end;
      end = colons + 1;
   }
}
