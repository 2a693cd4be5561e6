// CRC-32 over memory and streams.

#include "core/crc.h"

#include <array>

#include "core/stream.h"

namespace
{
   constexpr U32 Polynomial = 0xEDB88320;

   // Eight tables: table k advances a byte's sum by k more zero bytes, so that eight bytes are
   // folded in with eight independent lookups instead of a chain of eight.
   using Tables = std::array<std::array<U32, 256>, 8>;

   constexpr Tables makeTables()
   {
      Tables tables{};
      for (U32 i = 0; i < 256; i++)
      {
         U32 value = i;
         for (U32 bit = 0; bit < 8; bit++)
            value = (value & 1) ? (value >> 1) ^ Polynomial : value >> 1;
         tables[0][i] = value;
      }
      for (U32 k = 1; k < 8; k++)
         for (U32 i = 0; i < 256; i++)
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
      return tables;
   }

   constexpr Tables sCRCTables = makeTables();

   U32 loadLittle32(const U8* bytes)
   {
      return U32(bytes[0]) | (U32(bytes[1]) << 8) | (U32(bytes[2]) << 16) | (U32(bytes[3]) << 24);
   }
}

U32 calculateCRC(const void* buffer, S32 length, U32 crcVal)
{
   const U8* bytes = static_cast<const U8*>(buffer);
   const auto& t = sCRCTables;
   S32 i = 0;
   for (; i + 8 <= length; i += 8)
   {
      const U32 one = crcVal ^ loadLittle32(bytes + i);
      const U32 two = loadLittle32(bytes + i + 4);
      crcVal = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^ t[4][one >> 24] ^
               t[3][two & 0xFF] ^ t[2][(two >> 8) & 0xFF] ^ t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24];
   }
   for (; i < length; i++)
      crcVal = (crcVal >> 8) ^ t[0][(crcVal ^ bytes[i]) & 0xFF];
   return crcVal;
}

U32 calculateCRCStream(Stream* stream, U32 crcVal)
{
   if (!stream)
      return crcVal;
   const U32 size = stream->getStreamSize();
   stream->setPosition(0);
   U8 block[4096];
   for (U32 done = 0; done < size;)
   {
      const U32 count = getMin(U32(sizeof(block)), size - done);
      if (!stream->read(count, block))
         break;
      crcVal = calculateCRC(block, S32(count), crcVal);
      done += count;
   }
   stream->setPosition(0);
   return crcVal;
}
