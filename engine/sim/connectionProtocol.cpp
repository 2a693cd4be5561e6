// The connection packet header, its receipt window and the ordered delivered/dropped notifications.
//
// Header (bit stream, least significant bit first; the body of a data packet follows):
//
//   bits  field
//   1     1: a connection packet
//   1     epochSequence & 1
//   9     this packet's sequence (outSeq, advanced first for a data packet) mod 512
//   9     newest sequence received from the peer (inSeq) mod 512
//   2     type: 0 data, 1 ping, 2 ack (3 invalid)
//   3     n, receipt bytes: (inSeq - peerSeenInSeq + 7) / 8, 0 to 4
//   8n    low 8n bits of inMask
#include "sim/connectionProtocol.h"

#include <cstring>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "core/stream.h"
#include "platform/conOutput.h"
#include "platform/platformString.h"

bool ConnectionProtocol::smLogging = false;
S32 ConnectionProtocol::smBytesReceived = 0;

namespace
{
   const char* const packetTypeNames[] = { "DataPacket", "PingPacket", "AckPacket" };
   const U32 SeqMask = (1u << ConnectionProtocol::SeqBits) - 1;

   /// The full value of a 9-bit sequence: the newest value at or after `base` with those low bits.
   U32 extendSequence(U32 wireValue, U32 base)
   {
      U32 full = (base & ~SeqMask) | wireValue;
      if (full < base)
         full += SeqMask + 1;
      return full;
   }
}

ConnectionProtocol::ConnectionProtocol()
{
   memset(mSeqSeenAtSend, 0, sizeof(mSeqSeenAtSend));
   mInSeq = 0;
   mOutSettledSeq = 0;
   mOutSeq = 0;
   mInMask = 0;
   mEpochSequence = 0;
   mPeerSeenInSeq = 0;
   mEstablished = false;
}

void ConnectionProtocol::buildSendPacketHeader(BitStream* stream, S32 packetType)
{
   AssertFatal(packetType >= DataPacket && packetType < InvalidPacketType, "bad packet type");
   if (packetType == DataPacket)
      mOutSeq++;

   const U32 ackByteCount = (mInSeq - mPeerSeenInSeq + 7) >> 3;
   AssertFatal(ackByteCount <= MaxAckBytes, "receipt window overrun");

   stream->writeFlag(true);
   stream->writeInt(mEpochSequence & 1, 1);
   stream->writeInt(mOutSeq & SeqMask, SeqBits);
   stream->writeInt(mInSeq & SeqMask, SeqBits);
   stream->writeInt(U32(packetType), 2);
   stream->writeInt(ackByteCount, 3);
   if (ackByteCount)
      stream->writeInt(ackByteCount == 4 ? mInMask : mInMask & ((1u << (ackByteCount * 8)) - 1), ackByteCount * 8);

   if (packetType == DataPacket)
      mSeqSeenAtSend[mOutSeq % SeqWindow] = mInSeq;

   if (smLogging)
      Con::printf("build hdr %d %d", mOutSeq, packetType);
}

bool ConnectionProtocol::sendControlPacket(S32 packetType)
{
   U8 buffer[ControlPacketSize];
   BitStream stream(buffer, sizeof(buffer));
   buildSendPacketHeader(&stream, packetType);
   if (smLogging)
      Con::printf(packetType == PingPacket ? "send ping %d" : "send ack %d", mOutSeq);
   return sendPacket(&stream);
}

void ConnectionProtocol::processRawPacket(BitStream* stream)
{
   smBytesReceived = stream->getReadByteSize() + S32(stream->getPosition());

   stream->readFlag();
   const U32 epochBit = stream->readInt(1);
   const U32 wireSeq = stream->readInt(SeqBits);
   const U32 wireAck = stream->readInt(SeqBits);
   const U32 packetType = stream->readInt(2);
   const U32 ackByteCount = stream->readInt(3);

   if (epochBit != (mEpochSequence & 1) || ackByteCount > MaxAckBytes || packetType == InvalidPacketType)
      return;
   const U32 ackMask = ackByteCount ? stream->readInt(S32(ackByteCount * 8)) : 0;
   // A header cut short is dropped: its receipts would settle packets by bits that never came.
   if (!stream->isValid())
      return;

   const U32 seq = extendSequence(wireSeq, mInSeq);
   if (seq > mInSeq + (SeqWindow - 1))
      return;
   const U32 highestAck = extendSequence(wireAck, mOutSettledSeq);
   if (highestAck > mOutSeq)
      return;

   // A ping or ack can overtake the data packet of the same number; that data packet is then new,
   // not a repeat, and must reach the owner or its receipt would claim a body nobody read.
   const bool newData = packetType == DataPacket && (seq != mInSeq || (mInMask & 1) == 0);
   const U32 shift = seq - mInSeq;
   mInMask = shift >= 32 ? 0 : mInMask << shift;
   if (packetType == DataPacket)
      mInMask |= 1;

   if (smLogging)
   {
      for (U32 skipped = mInSeq + 1; skipped < seq; skipped++)
         Con::printf("Not recv %d", skipped);
      Con::printf("Recv %d %s", seq, packetTypeNames[packetType]);
   }

   for (U32 own = mOutSettledSeq + 1; own <= highestAck; own++)
   {
      const U32 bit = highestAck - own;
      const bool delivered = bit < ackByteCount * 8 && (ackMask & (1u << bit)) != 0;
      if (smLogging)
         Con::printf("Ack %d %d", own, delivered);
      handleNotify(delivered);
      if (delivered)
      {
         mPeerSeenInSeq = mSeqSeenAtSend[own % SeqWindow];
         if (!mEstablished)
         {
            mEstablished = true;
            handleConnectionEstablished();
         }
      }
   }

   if (seq - mPeerSeenInSeq > SeqWindow)
      mPeerSeenInSeq = seq - SeqWindow;
   mOutSettledSeq = highestAck;

   if (packetType == PingPacket)
      sendAckPacket();
   keepAlive();
   if (newData)
      handlePacket(stream);
   mInSeq = seq;
}

void ConnectionProtocol::writeDemoHeader(Stream* stream)
{
   for (U32 i = 0; i < SeqWindow; i++)
      stream->write(mSeqSeenAtSend[i]);
   stream->write(mInSeq);
   stream->write(mOutSettledSeq);
   stream->write(mOutSeq);
   stream->write(mInMask);
   stream->write(mEpochSequence);
   stream->write(mPeerSeenInSeq);
   stream->write(U8(mEstablished));
}

bool ConnectionProtocol::readDemoHeader(Stream* stream)
{
   bool ok = true;
   for (U32 i = 0; i < SeqWindow; i++)
      ok = stream->read(&mSeqSeenAtSend[i]) && ok;
   ok = stream->read(&mInSeq) && ok;
   ok = stream->read(&mOutSettledSeq) && ok;
   ok = stream->read(&mOutSeq) && ok;
   ok = stream->read(&mInMask) && ok;
   ok = stream->read(&mEpochSequence) && ok;
   ok = stream->read(&mPeerSeenInSeq) && ok;
   U8 established;
   if (stream->read(&established))
      mEstablished = established != 0;
   // A state no live connection can reach would break the header's limits later.
   return ok && mInSeq - mPeerSeenInSeq <= SeqWindow && mOutSeq - mOutSettledSeq <= MaxUnsettled;
}

ConsoleFunction(DNetSetLogging, void, 2, 2, "(bool enabled)")
{
   ConnectionProtocol::smLogging = Str::toBool(argv[1]);
}
