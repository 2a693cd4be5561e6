// Server-query packet fields (header, short, long and bit-stream strings) and the master servers read from the preferences.
#pragma once

#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/types.h"

class BitStream;

namespace ServerQuery
{
   /// The common header after the type byte.
   struct PacketHeader
   {
      U8 flags = 0;
      U32 key = 0; ///< (query number << 16) | (packet sequence & 0xFFFF)
   };

   /// Reads fields in packet order. A read past the end, or a length that cannot fit the packet,
   /// leaves the stream's error flag set; check ok() once after the last field.
   class PacketReader
   {
   public:
      explicit PacketReader(BitStream* stream) : mStream(stream) {}

      U8 u8();
      U16 u16();
      U32 u32();
      /// U8 length, then the bytes.
      void shortString(char out[256]);
      /// A short string or a bit-stream string (at most 255 characters).
      void string(char out[256], bool shortForm);
      /// U16 length, then the bytes; a length above what is left of the packet is an error.
      void longString(std::string* out);
      bool ok() const;

   private:
      BitStream* mStream;
   };

   void writeHeader(BitStream* stream, U8 type, U8 flags, U32 key);
   void writeShortString(BitStream* stream, const char* text);
   void writeString(BitStream* stream, const char* text, bool shortForm);
   /// Writes as much of the text as fits the packet.
   void writeLongString(BitStream* stream, const char* text);

   /// Builds a packet in the shared packet stream (type and header written) ...
   BitStream* beginPacket(U8 type, U8 flags, U32 key);
   /// ... and sends it through the game's net interface.
   void sendPacket(const NetAddress* address, BitStream* stream);

   struct MasterServer
   {
      NetAddress address;
      U32 region;
   };

   /// "Pref::Master0" to "Pref::Master9" ("region:address", or an address of region 1), read again
   /// only when their texts change; bad entries are reported once.
   const std::vector<MasterServer>& getMasterServers();

   /// The server's side: info requests from masters, pings and info queries (any other type is
   /// ignored).
   void handleServerPacket(const NetAddress* address, U8 packetType, const PacketHeader& header);
   /// Heartbeats to every master server, now and every two minutes, until stopped.
   void startHeartbeat();
   void stopHeartbeat();

   /// The address as text, in one of two rotating buffers (two may stand in one message).
   const char* addressText(const NetAddress* address);
   /// The script function getVersionNumber's value.
   U32 ownVersionNumber();
}
