// Bit-granular packing of values into a byte buffer: the encoding of network packets and chunk-file headers.
#pragma once

#include "core/stream.h"
#include "platform/platformAssert.h"

/// A stream that reads and writes at bit granularity over a buffer it does not own.
///
/// Every read and write checks the stream's limits: running past one drops the operation,
/// sets the error flag and leaves the buffer untouched, so a short or hostile packet can be
/// read without care and tested once afterwards with isValid().
///
/// Geometry is passed as plain floats so that this layer needs no math types: the template
/// forms take anything with F32 members x, y, z (Point3F); transforms are row-major F32[16].
class BitStream : public Stream
{
public:
   /// The class registry answers, for a class group and type, how many bits a class id takes
   /// and how many classes there are. Until the console installs it, class ids cannot travel.
   typedef bool (*ClassIdInfoFn)(U32 classGroup, U32 classType, U32* bitSize, U32* classCount);
   static void setClassIdInfo(ClassIdInfoFn fn);

   BitStream();
   BitStream(void* data, S32 size, S32 maxWriteSize = -1);
   ~BitStream() override;

   void setBuffer(void* data, S32 size, S32 maxWriteSize = -1);
   /// A non-null buffer (at least 256 bytes, the caller's) turns delta coding of strings on.
   void setStringBuffer(char* buffer) { mStringBuffer = buffer; }
   char* getStringBuffer() const { return mStringBuffer; }

   U8* getBuffer() const { return mDataPtr; }
   U8* getBytePtr() const { return mDataPtr + getPosition(); }
   S32 getReadByteSize() const { return (mMaxReadBitNum >> 3) - S32(getPosition()); }
   S32 getCurPos() const { return mBitNum; }
   /// Moves to a bit index; outside [0, write limit] the error flag is set and nothing moves.
   void setCurPos(U32 bitIndex);
   void clear();

   /// Direct access to one bit of the buffer, ignoring position and limits (the caller's
   /// index must lie inside the buffer).
   void setBit(S32 bitIndex, bool set);
   bool testBit(S32 bitIndex) const;

   /// Whether bitCount more bits fit below the write limit.
   bool fitsBits(S32 bitCount) const { return bitCount >= 0 && S64(mBitNum) + bitCount <= S64(mMaxWriteBitNum); }
   /// Whether the stream grows before its writes (then the amounts written at once set its size).
   bool growsOnWrite() const { return mGrows; }
   bool isValid() const { return !mError; }
   bool getError() const { return mError; }
   /// Marks what was read as invalid (a reader that found a bad value in it).
   void setError() { mError = true; }

   // Raw bits, least significant bit of the first byte first.
   //
   // Written in place, not through a virtual call: a packet's writers make millions of these a
   // second, and only a growing stream (mGrows) needs room made first.
   void writeBits(S32 bitCount, const void* bitPtr)
   {
      if (mGrows && bitCount > 0) [[unlikely]]
         makeRoom(U32(bitCount) / 8 + 1, true);
      writeBitsInPlace(bitCount, bitPtr);
   }
   virtual void readBits(S32 bitCount, void* bitPtr);
   bool writeFlag(bool val)
   {
      if (mGrows) [[unlikely]]
         makeRoom(1, false);
      // The position is never negative: one more bit fits while it is below the limit.
      if (mBitNum >= mMaxWriteBitNum) [[unlikely]]
      {
         mError = true;
         return false;
      }
      U8& byte = mDataPtr[mBitNum >> 3];
      const U8 bit = U8(1 << (mBitNum & 7));
      byte = U8((byte & ~bit) | (val ? bit : 0));
      mBitNum++;
      return val;
   }
   virtual bool readFlag();

   // Stream's values. A float or a 32-bit integer is written in place: Stream's write of one is a
   // virtual call, and ghost updates write them by the dozen.
   using Stream::write;
   bool write(F32 value) { return write(__builtin_bit_cast(U32, value)); }
   bool write(U32 value)
   {
      const U8 bytes[4] = {U8(value), U8(value >> 8), U8(value >> 16), U8(value >> 24)};
      writeBits(32, bytes);
      return !mError;
   }
   bool write(S32 value) { return write(U32(value)); }

   // Integers.
   /// The low bitCount (0 to 32) bits of value.
   void writeInt(U32 value, S32 bitCount)
   {
      AssertFatal(bitCount >= 0 && bitCount <= 32, "BitStream::writeInt: bit count out of range");
      const U8 bytes[4] = {U8(value), U8(value >> 8), U8(value >> 16), U8(value >> 24)};
      writeBits(bitCount, bytes);
   }
   /// 0 when the read was dropped.
   U32 readInt(S32 bitCount);
   void writeSignedInt(S32 value, S32 bitCount);
   S32 readSignedInt(S32 bitCount);
   void writeRangedU32(U32 value, U32 rangeStart, U32 rangeEnd);
   /// A value above the range sets the error flag and gives rangeStart.
   U32 readRangedU32(U32 rangeStart, U32 rangeEnd);

   // Class ids, sized by the class registry. Without a registry, or for an id outside its
   // table, the error flag is set; a bad read returns -1.
   void writeClassId(U32 classId, U32 classType, U32 classGroup);
   S32 readClassId(U32 classType, U32 classGroup);

   // Quantised floats: f in [0, 1] or [-1, 1]; conversion truncates toward zero, and a value
   // outside the range keeps only the low bits of its integer.
   void writeFloat(F32 f, S32 bitCount);
   F32 readFloat(S32 bitCount);
   void writeSignedFloat(F32 f, S32 bitCount);
   F32 readSignedFloat(S32 bitCount);

   // Unit vectors as two angles.
   void writeNormalVector(F32 x, F32 y, F32 z, S32 bitCount);
   void readNormalVector(F32* x, F32* y, F32* z, S32 bitCount);
   void writeNormalVector(F32 x, F32 y, F32 z, S32 angleBitCount, S32 zBitCount);
   void readNormalVector(F32* x, F32* y, F32* z, S32 angleBitCount, S32 zBitCount);
   /// What a receiver decodes for this vector written with the first form.
   static void quantizeNormal(F32* x, F32* y, F32* z, S32 bitCount);

   // Points relative to the compression point; callers pass a scale of 0.01.
   void setCompressionPoint(F32 x, F32 y, F32 z);
   void clearCompressionPoint() { mCompressRelative = false; }
   bool hasCompressionPoint() const { return mCompressRelative; }
   void writeCompressedPoint(F32 x, F32 y, F32 z, F32 scale = 0.01f);
   /// A relative point read while no compression point is set is an error.
   void readCompressedPoint(F32* x, F32* y, F32* z, F32 scale = 0.01f);

   /// Translation and rotation of a row-major rigid transform.
   void writeAffineTransform(const F32* matrix);
   void readAffineTransform(F32* matrix);

   template <class P> void writeNormalVector(const P& v, S32 bitCount) { writeNormalVector(v.x, v.y, v.z, bitCount); }
   template <class P> void readNormalVector(P* v, S32 bitCount) { readNormalVector(&v->x, &v->y, &v->z, bitCount); }
   template <class P> void writeNormalVector(const P& v, S32 angleBits, S32 zBits) { writeNormalVector(v.x, v.y, v.z, angleBits, zBits); }
   template <class P> void readNormalVector(P* v, S32 angleBits, S32 zBits) { readNormalVector(&v->x, &v->y, &v->z, angleBits, zBits); }
   template <class P> void setCompressionPoint(const P& p) { setCompressionPoint(p.x, p.y, p.z); }
   template <class P> void writeCompressedPoint(const P& p, F32 scale = 0.01f) { writeCompressedPoint(p.x, p.y, p.z, scale); }
   template <class P> void readCompressedPoint(P* p, F32 scale = 0.01f) { readCompressedPoint(&p->x, &p->y, &p->z, scale); }

   // Strings: Huffman-coded or raw, delta-coded against the string buffer when one is set.
   void readString(char stringBuf[256]) override;
   void writeString(const char* stringBuf, S32 maxLen = 255) override;

   // Stream.
   bool hasCapability(U32) const override { return true; }
   U32 getPosition() const override { return U32(mBitNum + 7) >> 3; }
   bool setPosition(U32 pos) override;
   U32 getStreamSize() override { return U32(mBufSize); }

   /// The one stream over a static 1500-byte buffer for building datagrams. The size sets the
   /// read limit and reported size (1500 when 0); writing may always use all 1500 bytes.
   static BitStream* getPacketStream(U32 writeSize = 0);
   enum { MaxPacketDataSize = 1500 };

protected:
   bool _read(U32 size, void* dst) override;
   bool _write(U32 size, const void* src) override;

   /// The writes' work once there is room: bits past the write limit set the error flag.
   void writeBitsInPlace(S32 bitCount, const void* bitPtr);
   /// A growing stream makes room for that many more bytes before a write (see mGrows): one of
   /// whole bits (writeBits and what is built on it) or a single flag.
   virtual void makeRoom(U32 bytes, bool wholeBits) {}
   /// Set by a stream that grows before every write: its writes call makeRoom first.
   bool mGrows = false;

   U8* mDataPtr = nullptr;
   S32 mBitNum = 0;
   S32 mBufSize = 0;
   bool mError = false;
   S32 mMaxReadBitNum = 0;
   S32 mMaxWriteBitNum = 0;
   char* mStringBuffer = nullptr;
   bool mCompressRelative = false;
   F32 mCompressPoint[3] = {0.0f, 0.0f, 0.0f};
};

/// A bit stream that owns its buffer and grows it when a writer asks with validate().
class ResizeBitStream : public BitStream
{
public:
   /// An initial size of 0 means twice the minimum space.
   explicit ResizeBitStream(U32 minSpace = 1500, U32 initialSize = 0);
   ~ResizeBitStream() override;

   /// Makes sure at least the minimum space is left behind the position.
   void validate();

protected:
   void resizeTo(U32 newSize);

   U32 mMinSpace;
};

/// A bit stream that grows before every write, so that writes never run out of room.
class InfiniteBitStream : public ResizeBitStream
{
public:
   InfiniteBitStream();
   ~InfiniteBitStream() override;

   void reset();
   /// Makes room for `upcomingBytes` beyond the minimum space.
   void validate(U32 upcomingBytes);
   /// Shrinks the buffer to what was written plus twice the minimum space.
   void compact();
   /// Writes everything written so far into another stream.
   bool writeToStream(Stream& s);

protected:
   void makeRoom(U32 bytes, bool) override { validate(bytes); }
};

/// Bits written once and laid down again, into any stream at any bit, as their writes laid them
/// down: a write of whole bits clears the rest of its last byte, a flag leaves it. For a writer
/// whose bits follow from inputs the caller keeps and compares, written for many clients.
class KeptBits : public BitStream
{
public:
   KeptBits() : BitStream(mStore, sizeof(mStore)) { mGrows = true; }

   /// Write what is to be kept into this stream between begin and end.
   void begin()
   {
      mBitNum = 0;
      mError = false;
      mWholeEnd = 0;
      mWholePending = false;
      mKept = false;
   }
   void end()
   {
      if (mWholePending)
         mWholeEnd = mBitNum;
      mWholePending = false;
      mKept = !mError;
   }
   bool isKept() const { return mKept; }
   /// Lays the kept bits into `out`; false, and nothing written, when nothing is kept, when `out`
   /// grows by its writes' sizes or when it lacks the room for them all.
   bool layInto(BitStream* out) const
   {
      if (!mKept || out->growsOnWrite() || !out->fitsBits(mBitNum))
         return false;
      // One write for everything up to the end of the last write of whole bits: the bits those
      // writes leave, and the rest of its last byte cleared as that write cleared it. The flags
      // after it each set their own bit only, as they did.
      if (mWholeEnd > 0)
         out->writeBits(mWholeEnd, mStore);
      for (S32 i = mWholeEnd; i < mBitNum; i++)
         out->writeFlag((mStore[i >> 3] >> (i & 7)) & 1);
      return true;
   }

protected:
   // Every write of a growing stream comes here first, at its start.
   void makeRoom(U32, bool wholeBits) override
   {
      if (mWholePending)
         mWholeEnd = mBitNum;
      mWholePending = wholeBits;
   }

private:
   U8 mStore[32] = {};
   S32 mWholeEnd = 0;         ///< where the last write of whole bits ended
   bool mWholePending = false; ///< the last write began was one of whole bits
   bool mKept = false;
};
