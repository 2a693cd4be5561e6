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
}

U32 calculateCRC(const void* buffer, S32 length, U32 crcVal)
{
   const U8* bytes = static_cast<const U8*>(buffer);
   for (S32 i = 0; i < length; i++)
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
