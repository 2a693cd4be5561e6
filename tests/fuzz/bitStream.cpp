// Fuzz target of the bit stream reader: a packet read by a reader whose every step is chosen by the packet.
//
// Input: one byte of setup flags, then the packet. The packet is read as a list of operations: a 4-bit
// operation number, then that operation's own parameters (bit counts, ranges) and its value. The
// reader continues a few operations past the first error, since a reader tests isValid() only once
// at the end. Each operation checks what the stream promises: the position never leaves the buffer,
// and a string read can be written and read back unchanged.
#include <cstring>

#include "core/bitStream.h"
#include "fuzzSupport.h"

namespace
{
   enum SetupFlags : U8
   {
      UseStringBuffer     = BIT(0),   // delta coding of strings against the previous one
      UseCompressionPoint = BIT(1),
      UseClassRegistry    = BIT(2),
   };

   enum Operation : U32
   {
      OpFlag, OpInt, OpSignedInt, OpRangedU32, OpClassId, OpFloat, OpSignedFloat, OpNormal, OpNormalZ,
      OpCompressedPoint, OpCompressionPoint, OpAffineTransform, OpString, OpBits, OpBytes, OpSeek,
   };

   const U32 MaxOperations = 4096;
   const U32 OperationsAfterError = 8;

   /// Class groups 0-3 and types 0-3: bit sizes from 0 to 31 (an id is an S32) and counts that do and
   /// do not fill them.
   bool classIdInfo(U32 classGroup, U32 classType, U32* bitSize, U32* classCount)
   {
      if (classGroup > 3 || classType > 3)
         return false;
      static const U32 sizes[4][4] = { { 0, 1, 5, 8 }, { 10, 16, 31, 30 }, { 3, 3, 7, 12 }, { 2, 24, 4, 6 } };
      *bitSize = sizes[classGroup][classType];
      *classCount = (classGroup & 1) ? 1u << *bitSize : *bitSize * 3 + 1;
      return true;
   }

   /// A bit count in [low, high] taken from the packet.
   S32 readCount(BitStream& stream, S32 low, S32 high)
   {
      return low + S32(stream.readInt(6) % U32(high - low + 1));
   }

   void checkStringRoundTrip(const char* text)
   {
      U8 buffer[512];
      BitStream out(buffer, sizeof(buffer));
      out.writeString(text);
      if (!out.isValid())
         FuzzSupport::fail("a string that was read could not be written");
      BitStream in(buffer, sizeof(buffer));
      char back[256];
      in.readString(back);
      if (!in.isValid() || std::strcmp(back, text) != 0)
         FuzzSupport::fail("a string written and read back changed");
   }

   void runOperation(BitStream& stream, U32 op)
   {
      F32 x, y, z;
      switch (op)
      {
         case OpFlag:
            stream.readFlag();
            break;
         case OpInt:
            stream.readInt(readCount(stream, 0, 32));
            break;
         case OpSignedInt:
            stream.readSignedInt(readCount(stream, 1, 32));
            break;
         case OpRangedU32:
         {
            U32 start = stream.readInt(32);
            U32 span = stream.readInt(32);
            U32 end = span > 0xFFFFFFFFu - start ? 0xFFFFFFFFu : start + span;
            U32 value = stream.readRangedU32(start, end);
            if (value < start || value > end)
               FuzzSupport::fail("a ranged value lies outside its range");
            break;
         }
         case OpClassId:
         {
            U32 type = stream.readInt(2);
            U32 group = stream.readInt(2);
            S32 id = stream.readClassId(type, group);
            if (id < -1)
               FuzzSupport::fail("a class id is negative");
            break;
         }
         case OpFloat:
            stream.readFloat(readCount(stream, 1, 32));
            break;
         case OpSignedFloat:
            stream.readSignedFloat(readCount(stream, 1, 32));
            break;
         case OpNormal:
            stream.readNormalVector(&x, &y, &z, readCount(stream, 1, 31));
            break;
         case OpNormalZ:
         {
            S32 angleBits = readCount(stream, 1, 32);
            stream.readNormalVector(&x, &y, &z, angleBits, readCount(stream, 1, 32));
            break;
         }
         case OpCompressedPoint:
            stream.readCompressedPoint(&x, &y, &z);
            break;
         case OpCompressionPoint:
            if (stream.readFlag())
            {
               F32 p[3] = { 0.0f, 0.0f, 0.0f };
               stream.read(&p[0]);
               stream.read(&p[1]);
               stream.read(&p[2]);
               stream.setCompressionPoint(p[0], p[1], p[2]);
            }
            else
               stream.clearCompressionPoint();
            break;
         case OpAffineTransform:
         {
            F32 matrix[16];
            stream.readAffineTransform(matrix);
            break;
         }
         case OpString:
         {
            char text[256];
            std::memset(text, 0x55, sizeof(text));
            stream.readString(text);
            if (!std::memchr(text, 0, sizeof(text)))
               FuzzSupport::fail("a string was read without its terminator");
            if (stream.isValid())
               checkStringRoundTrip(text);
            break;
         }
         case OpBits:
         {
            U8 bits[256];
            stream.readBits(S32(stream.readInt(11)), bits);
            break;
         }
         case OpBytes:
         {
            U8 bytes[256];
            stream.read(stream.readInt(8), bytes);
            break;
         }
         case OpSeek:
            stream.setCurPos(stream.readInt(16));
            break;
      }
   }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   FuzzSupport::initCore();
   if (size < 1 || size > 0x10000)
      return 0;

   const U8 flags = data[0];
   const S32 packetSize = S32(size - 1);
   // An exactly sized copy: the stream is never to touch a byte beyond it.
   U8* packet = new U8[packetSize ? packetSize : 1];
   std::memcpy(packet, data + 1, size_t(packetSize));

   BitStream::setClassIdInfo((flags & UseClassRegistry) ? classIdInfo : nullptr);
   BitStream stream(packet, packetSize);
   char stringBuffer[256] = {};
   if (flags & UseStringBuffer)
      stream.setStringBuffer(stringBuffer);
   if (flags & UseCompressionPoint)
      stream.setCompressionPoint(1.0f, -2.0f, 300.5f);

   U32 afterError = 0;
   for (U32 i = 0; i < MaxOperations && afterError < OperationsAfterError; i++)
   {
      runOperation(stream, stream.readInt(4));
      if (stream.getCurPos() < 0 || stream.getCurPos() > packetSize * 8)
         FuzzSupport::fail("the position left the buffer");
      if (!stream.isValid())
         afterError++;
   }

   delete[] packet;
   return 0;
}
