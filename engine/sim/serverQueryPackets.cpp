// Server-query packet fields and the master-server preferences.
//
// Every information packet begins: U8 type, U8 query flags, U32 key. Fields follow bit by bit
// (U16 and U32 little-endian), so those after a bit-stream string need not be byte-aligned.
//
//   short string       U8 length, bytes
//   bit-stream string  the bit stream's string coding, at most 255 characters
//   long string        U16 length, bytes
#include "sim/serverQueryPackets.h"

#include <cstring>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "platform/conOutput.h"
#include "platform/platformNet.h"
#include "platform/platformString.h"
#include "sim/netInterface.h"
#include "sim/serverQuery.h"

namespace ServerQuery
{
   // Reads and writes the bit-packed fields of server-query packets, and turns the master-server
   // preferences into a parsed list. The read calls share one stream position and error flag, so
   // they must run in packet order, and a single ok() at the end covers them all. For output,
   // beginPacket hands out the shared stream with its header written, the write functions append
   // fields, and sendPacket passes it to the net interface. The master list is kept between calls
   // and rebuilt when the preference texts differ.
   U8 PacketReader::u8()
   {
      return U8(mStream->readInt(8));
   }

   U16 PacketReader::u16()
   {
      return U16(mStream->readInt(16));
   }

   U32 PacketReader::u32()
   {
      return mStream->readInt(32);
   }

   // The length byte is at most 255, so the bytes and their terminator just fit the 256-byte
   // buffer.
   void PacketReader::shortString(char out[256])
   {
      const U32 length = u8();
      memset(out, 0, 256);
      mStream->readBits(S32(length * 8), out);
      out[length] = '\0';
   }

   void PacketReader::string(char out[256], bool shortForm)
   {
      if (shortForm)
         shortString(out);
      else
      {
         out[0] = '\0';
         mStream->readString(out);
         out[255] = '\0';
      }
   }

   void PacketReader::longString(std::string* out)
   {
      out->clear();
      const U32 length = u16();
      // A length word from a failed read means nothing, so stop before using it; out stays empty.
      if (!mStream->isValid())
         return;
      // This bound protects the local buffer. A length within it but beyond the rest of the packet
      // is caught by readBits and the check after it.
      if (length > BitStream::MaxPacketDataSize)
      {
         mStream->setError();
         return;
      }
      char buffer[BitStream::MaxPacketDataSize];
      mStream->readBits(S32(length * 8), buffer);
      if (mStream->isValid())
         out->assign(buffer, length);
   }

   bool PacketReader::ok() const
   {
      return mStream->isValid();
   }

   //--- writing ---------------------------------------------------------------------------------------

   void writeHeader(BitStream* stream, U8 type, U8 flags, U32 key)
   {
      stream->writeInt(type, 8);
      stream->writeInt(flags, 8);
      stream->writeInt(key, 32);
   }

   void writeShortString(BitStream* stream, const char* text)
   {
      // Clipped because the length has 8 bits: 256 would go out as 0, and the reader would take
      // the text for the next fields.
      const U32 length = getMin(Str::length(text), U32(255));
      stream->writeInt(length, 8);
      stream->writeBits(S32(length * 8), text);
   }

   void writeString(BitStream* stream, const char* text, bool shortForm)
   {
      if (shortForm)
         writeShortString(stream, text);
      else
         stream->writeString(text, 255);
   }

   void writeLongString(BitStream* stream, const char* text)
   {
      // What is left of the packet after the length word, in whole bytes.
      const S32 bitsLeft = BitStream::MaxPacketDataSize * 8 - stream->getCurPos() - 16;
      // Signed until here, so a stream already past its end gives 0 and not a huge count. With
      // 1003 bits left, 125 whole bytes fit.
      const U32 room = bitsLeft > 0 ? U32(bitsLeft / 8) : 0;
      const U32 length = getMin(Str::length(text), getMin(room, U32(0xFFFF)));
      stream->writeInt(length, 16);
      stream->writeBits(S32(length * 8), text);
   }

   // Finish and send one packet before beginning the next, since both would use the same stream.
   BitStream* beginPacket(U8 type, U8 flags, U32 key)
   {
      BitStream* stream = BitStream::getPacketStream();
      writeHeader(stream, type, flags, key);
      return stream;
   }

   void sendPacket(const NetAddress* address, BitStream* stream)
   {
      // A packet whose stream has an error is dropped silently, not sent incomplete.
      if (GNet && stream->isValid())
         GNet->sendto(address, stream->getBuffer(), stream->getPosition());
   }

   //--- master servers --------------------------------------------------------------------------------

   namespace
   {
      std::vector<MasterServer> gMasters;
      std::string gMasterTexts; ///< the preference texts gMasters was read from
      bool gMastersRead = false;

      // A leading digit must begin a region: "7:rest" gives region 7 and converts "rest". Other
      // texts need a colon somewhere and are converted whole.
      bool parseMaster(const char* text, MasterServer* master)
      {
         U32 region = 1;
         const char* address = text;
         if (*text >= '0' && *text <= '9')
         {
            region = 0;
            for (; *address >= '0' && *address <= '9'; address++)
               region = getMin(region * 10 + U32(*address - '0'), U32(0x7FFFFFFF));
            if (*address != ':')
               return false;
            address++;
         }
         else if (!strchr(text, ':'))
            return false;
         if (region == 0 || !Net::stringToAddress(address, &master->address))
            return false;
         master->region = region;
         return true;
      }
   }

   // The reference is to the shared list, which a later call may clear and refill; do not keep it
   // across preference changes.
   const std::vector<MasterServer>& getMasterServers()
   {
      std::string texts;
      for (U32 i = 0; i < MaxMasterServers; i++)
      {
         char name[32];
         Str::format(name, sizeof(name), "Pref::Master%u", i);
         texts += Con::getVariable(name);
         // The separator keeps "ab", "c" distinct from "a", "bc" in the comparison below.
         texts += '\n';
      }
      if (gMastersRead && texts == gMasterTexts)
         return gMasters;

      gMasters.clear();
      gMasterTexts = texts;
      gMastersRead = true;
      size_t start = 0;
      // Every entry ends in a newline, so find succeeds each time and start reaches the size after
      // the last one.
      while (start < texts.size())
      {
         const size_t end = texts.find('\n', start);
         const std::string entry = texts.substr(start, end - start);
         start = end + 1;
         if (entry.empty())
            continue;
         MasterServer master;
         if (parseMaster(entry.c_str(), &master))
            gMasters.push_back(master);
         else
            Con::errorf("Bad master server address: %s", entry.c_str());
      }
      if (gMasters.empty())
         Con::errorf("No master servers found");
      return gMasters;
   }

   // A result lasts until the second call after it; copy it to keep it longer.
   const char* addressText(const NetAddress* address)
   {
      static char buffers[2][Net::MaxAddressText];
      static U32 next = 0;
      char* buffer = buffers[next];
      next ^= 1;
      Net::addressToString(address, buffer);
      return buffer;
   }

   // Gives 0 when the scripts define no such function; otherwise each call runs the script.
   U32 ownVersionNumber()
   {
      return Con::isFunction("getVersionNumber") ? U32(Str::toInt(Con::executef("getVersionNumber"))) : 0;
   }
}
