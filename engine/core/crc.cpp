// CRC-32 over memory and streams.

#include "core/crc.h"

#include <array>

#include "core/stream.h"

namespace
{
   constexpr U32 Polynomial = 0xEDB88320;

   constexpr std::array<U32, 256> makeTable()
   {
      std::array<U32, 256> table{};
      for (U32 i = 0; i < 256; i++)
      {
         U32 value = i;
         for (U32 bit = 0; bit < 8; bit++)
            value = (value & 1) ? (value >> 1) ^ Polynomial : value >> 1;
         table[i] = value;
      }
      return table;
   }

   constexpr std::array<U32, 256> sCRCTable = makeTable();

   /// Table k: the sum of a byte followed by k zero bytes, for four bytes at a time.
   constexpr std::array<std::array<U32, 256>, 4> makeSliceTables()
   {
      std::array<std::array<U32, 256>, 4> tables{};
      tables[0] = makeTable();
      for (U32 k = 1; k < 4; k++)
         for (U32 i = 0; i < 256; i++)
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
      return tables;
   }

   constexpr std::array<std::array<U32, 256>, 4> sSliceTables = makeSliceTables();
}

U32 calculateCRC(const void* buffer, S32 length, U32 crcVal)
{
   const U8* bytes = static_cast<const U8*>(buffer);
   S32 i = 0;
   // The sum is linear: four bytes folded in at once through the shifted tables give what four
   // byte steps give, bit for bit.
   for (; length - i >= 4; i += 4)
   {
      const U32 word =
         crcVal ^ (U32(bytes[i]) | U32(bytes[i + 1]) << 8 | U32(bytes[i + 2]) << 16 | U32(bytes[i + 3]) << 24);
      crcVal = sSliceTables[3][word & 0xFF] ^ sSliceTables[2][(word >> 8) & 0xFF] ^
               sSliceTables[1][(word >> 16) & 0xFF] ^ sSliceTables[0][word >> 24];
   }
   for (; i < length; i++)
      crcVal = (crcVal >> 8) ^ sCRCTable[(crcVal ^ bytes[i]) & 0xFF];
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
