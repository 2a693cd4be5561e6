// The sequence-and-acknowledgement layer under every game connection: packet headers, receipts, notifications.
#pragma once

#include "platform/types.h"

class BitStream;
class Stream;

/// Numbers the data packets a connection sends, tells the peer in each header which of its
/// packets arrived, and reports every sent data packet exactly once, in sending order, as
/// delivered or dropped. It never resends: what a lost packet carried is the owner's business.
class ConnectionProtocol
{
public:
   enum PacketType
   {
      DataPacket = 0,
      PingPacket = 1,
      AckPacket = 2,
      InvalidPacketType = 3,
   };

   enum
   {
      SeqBits = 9,                      ///< sequence numbers on the wire wrap at 512
      SeqWindow = 32,                   ///< receipts and send records kept
      MaxUnsettled = 30,                ///< data packets in flight before the window is full
      MaxAckBytes = 4,
      ControlPacketSize = 16,
      MaxHeaderBits = 57,
   };

   ConnectionProtocol();
   virtual ~ConnectionProtocol() {}

   virtual void writeDemoHeader(Stream* stream);
   /// False when a word could not be read.
   virtual bool readDemoHeader(Stream* stream);
   /// Handles one received connection packet; malformed, foreign or stale ones change nothing.
   virtual void processRawPacket(BitStream* stream);

   virtual bool sendPacket(BitStream* stream) = 0;
   virtual void keepAlive() = 0;
   virtual void handleConnectionEstablished() = 0;
   virtual void handleNotify(bool delivered) = 0;
   virtual void handlePacket(BitStream* stream) = 0;

   void buildSendPacketHeader(BitStream* stream, S32 packetType = DataPacket);
   bool sendPingPacket();
   bool sendAckPacket();
   bool windowFull() const { return mOutSeq - mOutSettledSeq >= MaxUnsettled; }

   void setEpochSequence(U32 sequence) { mEpochSequence = sequence; }
   U32 getEpochSequence() const { return mEpochSequence; }
   bool isEstablished() const { return mEstablished; }
   U32 getOutSeq() const { return mOutSeq; }
   U32 getInSeq() const { return mInSeq; }

   /// The debug log of headers built, packets received and packets settled (DNetSetLogging).
   static bool smLogging;
   /// Byte size of the last connection packet received ("Stats::netBitsReceived").
   static S32 smBytesReceived;

protected:
   U32 mSeqSeenAtSend[SeqWindow];   ///< inSeq when the sent packet of that slot (seq mod 32) left
   U32 mInSeq;                      ///< newest sequence received from the peer (extended)
   U32 mOutSettledSeq;              ///< newest own sequence whose fate the peer settled
   U32 mOutSeq;                     ///< last data packet sent
   U32 mInMask;                     ///< bit i: packet inSeq - i arrived and was a data packet
   U32 mEpochSequence;              ///< the connect sequence; its low bit travels in every header
   U32 mPeerSeenInSeq;              ///< receipts up to here are known to the peer
   bool mEstablished;               ///< set at the first delivered data packet
};
