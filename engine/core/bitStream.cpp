// Bit streams: raw bits, integers, quantised floats, unit vectors, points and transforms.
//
// Bit n of the stream is bit (n mod 8) of byte n / 8; a k-bit value occupies k consecutive
// stream bits, least significant first. Every constant below is part of the wire format.
//
//   value                      bits on the stream
//   writeInt(v, k)             k: the low k bits of v
//   writeSignedInt(v, k)       1 sign flag, then |v| in k - 1 bits
//   writeRangedU32(v, lo, hi)  v - lo in floorLog2(nextPowerOfTwo(hi - lo + 1)) bits (32 for
//                              ranges of more than 2^31 values)
//   writeFloat(f, k)           trunc(f * (2^k - 1)) in k bits, f in [0, 1]
//   writeSignedFloat(f, k)     trunc((f + 1) / 2 * (2^k - 1)) in k bits, f in [-1, 1]
//   writeNormalVector(v, k)    signed float atan2(x, y) / pi in k + 1 bits,
//                              signed float atan2(z, |xy|) * 2 / pi in k bits
//   writeNormalVector(v, a, z) signed float z in z bits, signed float atan2(x, y) / 2pi in a bits
//   writeCompressedPoint(p, s) class in 2 bits; class 3: x, y, z as F32; classes 0, 1, 2:
//                              trunc((p - compression point) / s) per axis as signed ints of
//                              16, 18, 20 bits
//   writeAffineTransform(m)    translation as 3 F32, normalised rotation quaternion x, y, z as
//                              3 F32, then 1 flag w < 0
//   multi-byte values (_write) little-endian, starting at the current bit

#include "core/bitStream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/huffmanStringCoder.h"
#include "core/intMath.h"
#include "platform/platform.h"

namespace
{
   constexpr F32 kPi = 3.14159265358979323846f;

   BitStream::ClassIdInfoFn sClassIdInfo = nullptr;

   U8 sPacketBuffer[BitStream::MaxPacketDataSize];
   BitStream sPacketStream;

   /// Whether bitCount more bits fit below the limit.
   inline bool fits(S32 bitNum, S64 bitCount, S32 limit)
   {
      return bitCount >= 0 && S64(bitNum) + bitCount <= S64(limit);
   }

   inline F32 maxForBits(S32 bitCount)
   {
      return F32((U64(1) << bitCount) - 1);
   }

   /// The low bits of trunc(value): a value outside [0, maxValue] keeps only what its bits hold.
   inline U32 truncToBits(F32 value)
   {
      // NaN and magnitudes from 2^63 up have no integer to convert to (undefined); every finite
      // value that large is a multiple of 2^40, so its low 32 bits are 0 anyway.
      if (!(std::fabs(value) < 9.2233720368547758e18f))
         return 0;
      return U32(U64(S64(value)));
   }

   // Rotation quaternion of a row-major rigid transform and back, in the math library's
   // conventions (the matrix of q is the transpose of the column-vector textbook matrix).
   void quatFromMatrix(const F32* m, F32 q[4])
   {
      const F32 trace = m[0] + m[5] + m[10];
      if (trace > 0.0f)
      {
         const F32 s = std::sqrt(trace + 1.0f);
         q[3] = s * 0.5f;
         const F32 k = 0.5f / s;
         q[0] = (m[6] - m[9]) * k;
         q[1] = (m[8] - m[2]) * k;
         q[2] = (m[1] - m[4]) * k;
      }
      else
      {
         S32 i = 0;
         if (m[5] > m[0])
            i = 1;
         if (m[10] > m[i * 5])
            i = 2;
         const S32 j = (i + 1) % 3;
         const S32 k3 = (j + 1) % 3;
         F32 s = std::sqrt(m[i * 5] - (m[k3 * 5] + m[j * 5]) + 1.0f);
         q[i] = s * 0.5f;
         const F32 k = s != 0.0f ? 0.5f / s : 0.0f;
         q[j] = (m[i + j * 4] + m[j + i * 4]) * k;
         q[k3] = (m[i + k3 * 4] + m[i * 4 + k3]) * k;
         q[3] = (m[j * 4 + k3] - m[j + k3 * 4]) * k;
      }

      const F32 len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
      if (len == 0.0f)
      {
         q[0] = q[1] = q[2] = 0.0f;
         q[3] = 1.0f;
      }
      else
      {
         for (S32 c = 0; c < 4; c++)
            q[c] /= len;
      }
   }

   void matrixFromQuat(const F32 q[4], F32* m)
   {
      for (S32 i = 0; i < 16; i++)
         m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
      const F32 x = q[0], y = q[1], z = q[2], w = q[3];
      if (x * x + y * y + z * z < 1e-19f)
         return;
      m[0] = 1.0f - 2.0f * (y * y + z * z);
      m[1] = 2.0f * (x * y + z * w);
      m[2] = 2.0f * (x * z - y * w);
      m[4] = 2.0f * (x * y - z * w);
      m[5] = 1.0f - 2.0f * (x * x + z * z);
      m[6] = 2.0f * (y * z + x * w);
      m[8] = 2.0f * (x * z + y * w);
      m[9] = 2.0f * (y * z - x * w);
      m[10] = 1.0f - 2.0f * (x * x + y * y);
   }
}

//------------------------------------------------------------------------------
// Set-up

void BitStream::setClassIdInfo(ClassIdInfoFn fn)
{
   sClassIdInfo = fn;
}

BitStream::BitStream()
{
   setBuffer(nullptr, 0);
}

BitStream::BitStream(void* data, S32 size, S32 maxWriteSize)
{
   setBuffer(data, size, maxWriteSize);
}

BitStream::~BitStream() = default;

void BitStream::setBuffer(void* data, S32 size, S32 maxWriteSize)
{
   AssertFatal(size >= 0 && (size == 0 || data), "BitStream::setBuffer: bad buffer");
   if (maxWriteSize < 0)
      maxWriteSize = size;
   AssertFatal(maxWriteSize <= size, "BitStream::setBuffer: write limit beyond the buffer");

   mDataPtr = static_cast<U8*>(data);
   mBufSize = size;
   mBitNum = 0;
   mError = false;
   mMaxReadBitNum = size << 3;
   mMaxWriteBitNum = maxWriteSize << 3;
   mCompressRelative = false;
   setStatus(StreamOk);
}

void BitStream::setCurPos(U32 bitIndex)
{
   if (bitIndex > U32(getMax(mMaxWriteBitNum, mMaxReadBitNum)))
   {
      mError = true;
      return;
   }
   mBitNum = S32(bitIndex);
}

bool BitStream::setPosition(U32 pos)
{
   if (pos > U32(mBufSize))
      return false;
   mBitNum = S32(pos << 3);
   return true;
}

void BitStream::clear()
{
   if (mDataPtr)
      std::memset(mDataPtr, 0, size_t(mBufSize));
}

void BitStream::setBit(S32 bitIndex, bool set)
{
   AssertFatal(bitIndex >= 0 && bitIndex < (mBufSize << 3), "BitStream::setBit: outside the buffer");
   if (set)
      mDataPtr[bitIndex >> 3] |= U8(1 << (bitIndex & 7));
   else
      mDataPtr[bitIndex >> 3] &= U8(~(1 << (bitIndex & 7)));
}

bool BitStream::testBit(S32 bitIndex) const
{
   AssertFatal(bitIndex >= 0 && bitIndex < (mBufSize << 3), "BitStream::testBit: outside the buffer");
   return (mDataPtr[bitIndex >> 3] & (1 << (bitIndex & 7))) != 0;
}

BitStream* BitStream::getPacketStream(U32 writeSize)
{
   if (writeSize == 0 || writeSize > MaxPacketDataSize)
      writeSize = MaxPacketDataSize;
   // Writers may always fill the whole buffer; the size only bounds reading and the budget
   // that getStreamSize reports.
   sPacketStream.setBuffer(sPacketBuffer, MaxPacketDataSize, MaxPacketDataSize);
   sPacketStream.mBufSize = S32(writeSize);
   sPacketStream.mMaxReadBitNum = S32(writeSize) << 3;
   sPacketStream.setStringBuffer(nullptr);
   return &sPacketStream;
}

//------------------------------------------------------------------------------
// Raw bits

void BitStream::writeBitsInPlace(S32 bitCount, const void* bitPtr)
{
   // 1 to 32 bits with eight bytes of the buffer ahead (so that they fit below the limit): one read
   // and one write of those eight leave the bytes the loop below leaves (the bytes past the last
   // one it writes go back as they were).
   if (U32(bitCount - 1) < 32u && (mBitNum >> 3) + 8 <= (mMaxWriteBitNum >> 3))
   {
      static_assert(std::endian::native == std::endian::little, "the stream's bit order is the word's");
      U8* dst = mDataPtr + (mBitNum >> 3);
      const U32 shift = U32(mBitNum & 7);
      // Reads of a fixed size, so that no copy routine is called; no byte past the source's is read.
      const U8* src = static_cast<const U8*>(bitPtr);
      U64 value;
      if (bitCount <= 8)
         value = src[0];
      else if (bitCount <= 16)
      {
         U16 v;
         std::memcpy(&v, src, 2);
         value = v;
      }
      else if (bitCount <= 24)
      {
         U16 v;
         std::memcpy(&v, src, 2);
         value = v | (U64(src[2]) << 16);
      }
      else
      {
         U32 v;
         std::memcpy(&v, src, 4);
         value = v;
      }
      value &= (U64(1) << bitCount) - 1;
      const U32 touchedBits = ((shift + U32(bitCount) + 7) >> 3) * 8;
      const U64 kept = (~U64(0) << touchedBits) | ((U64(1) << shift) - 1);
      U64 word;
      std::memcpy(&word, dst, sizeof(word));
      word = (word & kept) | (value << shift);
      std::memcpy(dst, &word, sizeof(word));
      mBitNum += bitCount;
      return;
   }

   if (bitCount == 0)
      return;
   if (!fits(mBitNum, bitCount, mMaxWriteBitNum))
   {
      mError = true;
      return;
   }

   U8* dst = mDataPtr + (mBitNum >> 3);
   const U32 shift = U32(mBitNum & 7);
   const U8* src = static_cast<const U8*>(bitPtr);
   const S32 fullBytes = bitCount >> 3;
   const S32 restBits = bitCount & 7;

   // The bits of the first byte below the position are kept; those above the last written
   // bit in the last byte are cleared.
   U32 carry = dst[0] & ((1u << shift) - 1);
   for (S32 i = 0; i < fullBytes; i++)
   {
      const U32 v = carry | (U32(src[i]) << shift);
      dst[i] = U8(v);
      carry = v >> 8;
   }
   if (restBits)
   {
      const U32 v = carry | (U32(src[fullBytes] & ((1u << restBits) - 1)) << shift);
      dst[fullBytes] = U8(v);
      if (shift + U32(restBits) > 8)
         dst[fullBytes + 1] = U8(v >> 8);
   }
   else if (shift)
   {
      dst[fullBytes] = U8(carry);
   }
   mBitNum += bitCount;
}

void BitStream::readBits(S32 bitCount, void* bitPtr)
{
   if (bitCount == 0)
      return;
   if (!fits(mBitNum, bitCount, mMaxReadBitNum))
   {
      mError = true;
      return;
   }

   U8* dst = static_cast<U8*>(bitPtr);
   const U8* src = mDataPtr + (mBitNum >> 3);
   const U32 shift = U32(mBitNum & 7);
   const S32 byteCount = (bitCount + 7) >> 3;
   // The last stream byte that holds wanted bits: nothing past it is touched.
   const S32 lastSrc = ((mBitNum + bitCount - 1) >> 3) - (mBitNum >> 3);

   for (S32 i = 0; i < byteCount; i++)
   {
      U32 v = U32(src[i]) >> shift;
      if (shift && i + 1 <= lastSrc)
         v |= U32(src[i + 1]) << (8 - shift);
      dst[i] = U8(v);
   }
   mBitNum += bitCount;
}

bool BitStream::readFlag()
{
   if (mBitNum >= mMaxReadBitNum)
   {
      mError = true;
      return false;
   }
   const bool val = (mDataPtr[mBitNum >> 3] & (1 << (mBitNum & 7))) != 0;
   mBitNum++;
   return val;
}

bool BitStream::_read(U32 size, void* dst)
{
   if (!fits(mBitNum, S64(size) * 8, mMaxReadBitNum))
   {
      mError = true;
      return false;
   }
   readBits(S32(size * 8), dst);
   return true;
}

bool BitStream::_write(U32 size, const void* src)
{
   const S64 bitCount = S64(size) * 8;
   if (bitCount > S32_MAX)
   {
      mError = true;
      return false;
   }
   writeBits(S32(bitCount), src);
   return !mError;
}

//------------------------------------------------------------------------------
// Integers

U32 BitStream::readInt(S32 bitCount)
{
   AssertFatal(bitCount >= 0 && bitCount <= 32, "BitStream::readInt: bit count out of range");
   U8 bytes[4] = {0, 0, 0, 0};
   const bool ok = fits(mBitNum, bitCount, mMaxReadBitNum);
   readBits(bitCount, bytes);
   if (!ok)
      return 0;
   U32 value = U32(bytes[0]) | (U32(bytes[1]) << 8) | (U32(bytes[2]) << 16) | (U32(bytes[3]) << 24);
   if (bitCount < 32)
      value &= (1u << bitCount) - 1;
   return value;
}

void BitStream::writeSignedInt(S32 value, S32 bitCount)
{
   AssertFatal(bitCount >= 1 && bitCount <= 32, "BitStream::writeSignedInt: bit count out of range");
   // The flag and the magnitude in one write where both fit: the same bits. Where they do not, the
   // flag may still fit alone, as it does below. A lone flag is left to writeFlag: a one-bit write
   // would clear the rest of its byte, which the flag alone leaves as it was.
   if (bitCount >= 2 && !mGrows && fits(mBitNum, bitCount, mMaxWriteBitNum))
   {
      const U32 magnitude = value < 0 ? 0u - U32(value) : U32(value);
      const U64 bits = U64(value < 0) | ((U64(magnitude) & ((U64(1) << (bitCount - 1)) - 1)) << 1);
      const U8 bytes[4] = {U8(bits), U8(bits >> 8), U8(bits >> 16), U8(bits >> 24)};
      writeBitsInPlace(bitCount, bytes);
      return;
   }
   if (writeFlag(value < 0))
      writeInt(0u - U32(value), bitCount - 1);
   else
      writeInt(U32(value), bitCount - 1);
}

S32 BitStream::readSignedInt(S32 bitCount)
{
   AssertFatal(bitCount >= 1 && bitCount <= 32, "BitStream::readSignedInt: bit count out of range");
   const bool negative = readFlag();
   const U32 magnitude = readInt(bitCount - 1);
   return negative ? S32(0u - magnitude) : S32(magnitude);
}

namespace
{
   /// Counts above 2^31 (the whole 32-bit range wraps to 0) take all 32 bits: 31 would drop bit 31 of the value.
   S32 rangedBitCount(U32 rangeStart, U32 rangeEnd)
   {
      const U32 count = rangeEnd - rangeStart + 1;
      if (count == 0 || count > 0x80000000u)
         return 32;
      return floorLog2(nextPowerOfTwo(count));
   }
}

void BitStream::writeRangedU32(U32 value, U32 rangeStart, U32 rangeEnd)
{
   AssertFatal(rangeEnd >= rangeStart, "BitStream::writeRangedU32: empty range");
   AssertFatal(value >= rangeStart && value <= rangeEnd, "BitStream::writeRangedU32: value out of range");
   writeInt(value - rangeStart, rangedBitCount(rangeStart, rangeEnd));
}

U32 BitStream::readRangedU32(U32 rangeStart, U32 rangeEnd)
{
   AssertFatal(rangeEnd >= rangeStart, "BitStream::readRangedU32: empty range");
   const U32 offset = readInt(rangedBitCount(rangeStart, rangeEnd));
   if (offset > rangeEnd - rangeStart)
   {
      mError = true;
      return rangeStart;
   }
   return rangeStart + offset;
}

void BitStream::writeClassId(U32 classId, U32 classType, U32 classGroup)
{
   U32 bitSize = 0, classCount = 0;
   if (!sClassIdInfo || !sClassIdInfo(classGroup, classType, &bitSize, &classCount) ||
       classId >= classCount || bitSize > 32)
   {
      mError = true;
      return;
   }
   writeInt(classId, S32(bitSize));
}

S32 BitStream::readClassId(U32 classType, U32 classGroup)
{
   U32 bitSize = 0, classCount = 0;
   if (!sClassIdInfo || !sClassIdInfo(classGroup, classType, &bitSize, &classCount) || bitSize > 32)
   {
      mError = true;
      return -1;
   }
   const U32 classId = readInt(S32(bitSize));
   if (!isValid() || classId >= classCount)
   {
      mError = true;
      return -1;
   }
   return S32(classId);
}

//------------------------------------------------------------------------------
// Floats and vectors

void BitStream::writeFloat(F32 f, S32 bitCount)
{
   const F32 maxValue = maxForBits(bitCount);
   writeInt(truncToBits(f * maxValue), bitCount);
}

F32 BitStream::readFloat(S32 bitCount)
{
   return F32(readInt(bitCount)) / maxForBits(bitCount);
}

void BitStream::writeSignedFloat(F32 f, S32 bitCount)
{
   const F32 maxValue = maxForBits(bitCount);
   writeInt(truncToBits((f + 1.0f) * 0.5f * maxValue), bitCount);
}

F32 BitStream::readSignedFloat(S32 bitCount)
{
   return F32(readInt(bitCount)) * 2.0f / maxForBits(bitCount) - 1.0f;
}

void BitStream::writeNormalVector(F32 x, F32 y, F32 z, S32 bitCount)
{
   const F32 phi = std::atan2(x, y) / kPi;
   const F32 theta = std::atan2(z, std::sqrt(x * x + y * y)) / (kPi / 2.0f);
   writeSignedFloat(phi, bitCount + 1);
   writeSignedFloat(theta, bitCount);
}

void BitStream::readNormalVector(F32* x, F32* y, F32* z, S32 bitCount)
{
   const F32 phi = readSignedFloat(bitCount + 1) * kPi;
   const F32 theta = readSignedFloat(bitCount) * (kPi / 2.0f);
   *x = std::sin(phi) * std::cos(theta);
   *y = std::cos(phi) * std::cos(theta);
   *z = std::sin(theta);
}

void BitStream::writeNormalVector(F32 x, F32 y, F32 z, S32 angleBitCount, S32 zBitCount)
{
   writeSignedFloat(z, zBitCount);
   if (std::fabs(z) != 1.0f)
      writeSignedFloat(std::atan2(x, y) / (kPi * 2.0f), angleBitCount);
   else
      writeSignedFloat(0.0f, angleBitCount);
}

void BitStream::readNormalVector(F32* x, F32* y, F32* z, S32 angleBitCount, S32 zBitCount)
{
   const F32 vz = readSignedFloat(zBitCount);
   const F32 angle = readSignedFloat(angleBitCount) * (kPi * 2.0f);
   const F32 r = std::sqrt(getMax(0.0f, 1.0f - vz * vz));
   *x = std::sin(angle) * r;
   *y = std::cos(angle) * r;
   *z = vz;
}

void BitStream::quantizeNormal(F32* x, F32* y, F32* z, S32 bitCount)
{
   U8 scratch[128];
   BitStream temp(scratch, sizeof(scratch));
   temp.writeNormalVector(*x, *y, *z, bitCount);
   temp.setCurPos(0);
   temp.readNormalVector(x, y, z, bitCount);
}

//------------------------------------------------------------------------------
// Points and transforms

void BitStream::setCompressionPoint(F32 x, F32 y, F32 z)
{
   mCompressRelative = true;
   mCompressPoint[0] = x;
   mCompressPoint[1] = y;
   mCompressPoint[2] = z;
}

namespace
{
   const S32 kPointBitCounts[3] = {16, 18, 20};
}

void BitStream::writeCompressedPoint(F32 x, F32 y, F32 z, F32 scale)
{
   const F32 invScale = 1.0f / scale;
   U32 type = 3;
   F32 d[3] = {0.0f, 0.0f, 0.0f};
   if (mCompressRelative)
   {
      d[0] = x - mCompressPoint[0];
      d[1] = y - mCompressPoint[1];
      d[2] = z - mCompressPoint[2];
      const F32 dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) * invScale;
      if (dist < 32768.0f)
         type = 0;
      else if (dist < 131072.0f)
         type = 1;
      else if (dist < 524288.0f)
         type = 2;
   }

   if (type != 3 && !mGrows && fits(mBitNum, 2 + 3 * kPointBitCounts[type], mMaxWriteBitNum))
   {
      // The class and the three signed ints laid out as their own writes lay them, in two writes.
      const S32 n = kPointBitCounts[type];
      U64 bits = type;
      for (S32 i = 0; i < 3; i++)
      {
         const S32 v = S32(d[i] * invScale);
         const U32 magnitude = v < 0 ? 0u - U32(v) : U32(v);
         const U64 field = U64(v < 0) | ((U64(magnitude) & ((U64(1) << (n - 1)) - 1)) << 1);
         bits |= field << (2 + i * n);
      }
      const S32 total = 2 + 3 * n;
      const U8 low[4] = {U8(bits), U8(bits >> 8), U8(bits >> 16), U8(bits >> 24)};
      const U8 high[4] = {U8(bits >> 32), U8(bits >> 40), U8(bits >> 48), U8(bits >> 56)};
      writeBitsInPlace(32, low);
      writeBitsInPlace(total - 32, high);
      return;
   }
   writeInt(type, 2);
   if (type == 3)
   {
      write(x);
      write(y);
      write(z);
   }
   else
   {
      for (S32 i = 0; i < 3; i++)
         writeSignedInt(S32(d[i] * invScale), kPointBitCounts[type]);
   }
}

void BitStream::readCompressedPoint(F32* x, F32* y, F32* z, F32 scale)
{
   const U32 type = readInt(2);
   if (type == 3)
   {
      F32 p[3] = {0.0f, 0.0f, 0.0f};
      read(&p[0]);
      read(&p[1]);
      read(&p[2]);
      *x = p[0];
      *y = p[1];
      *z = p[2];
      return;
   }

   S32 v[3];
   for (S32 i = 0; i < 3; i++)
      v[i] = readSignedInt(kPointBitCounts[type]);
   *x = mCompressPoint[0] + scale * F32(v[0]);
   *y = mCompressPoint[1] + scale * F32(v[1]);
   *z = mCompressPoint[2] + scale * F32(v[2]);
}

void BitStream::writeAffineTransform(const F32* matrix)
{
   write(matrix[3]);
   write(matrix[7]);
   write(matrix[11]);
   F32 q[4];
   quatFromMatrix(matrix, q);
   write(q[0]);
   write(q[1]);
   write(q[2]);
   writeFlag(q[3] < 0.0f);
}

void BitStream::readAffineTransform(F32* matrix)
{
   F32 t[3] = {0.0f, 0.0f, 0.0f};
   F32 q[4] = {0.0f, 0.0f, 0.0f, 1.0f};
   read(&t[0]);
   read(&t[1]);
   read(&t[2]);
   read(&q[0]);
   read(&q[1]);
   read(&q[2]);
   // A sender's unit quaternion has no part past 1; a forged larger one makes the matrix's entries
   // (1 less two doubled squares) huge or endless, and the object's box with them.
   for (U32 i = 0; i < 3; i++)
      q[i] = std::clamp(q[i], -2.0f, 2.0f);
   q[3] = std::sqrt(1.0f - getMin(1.0f, q[0] * q[0] + q[1] * q[1] + q[2] * q[2]));
   if (readFlag())
      q[3] = -q[3];
   matrixFromQuat(q, matrix);
   matrix[3] = t[0];
   matrix[7] = t[1];
   matrix[11] = t[2];
}

//------------------------------------------------------------------------------
// Strings

void BitStream::writeString(const char* string, S32 maxLen)
{
   if (!string)
      string = "";
   maxLen = getMax(0, getMin(maxLen, S32(MaxStringLength)));

   if (mStringBuffer)
   {
      S32 shared = 0;
      while (shared < maxLen && string[shared] && mStringBuffer[shared] == string[shared])
         shared++;
      std::strncpy(mStringBuffer, string, size_t(maxLen));
      mStringBuffer[maxLen] = 0;

      if (writeFlag(shared > 2))
      {
         writeInt(U32(shared), 8);
         HuffmanStringCoder::get().writeString(this, string + shared, maxLen - shared);
         return;
      }
   }
   HuffmanStringCoder::get().writeString(this, string, maxLen);
}

void BitStream::readString(char stringBuf[256])
{
   HuffmanStringCoder& coder = HuffmanStringCoder::get();
   stringBuf[0] = 0;
   if (!mStringBuffer)
   {
      coder.readString(this, stringBuf, 256);
      return;
   }

   if (readFlag())
   {
      // At most 255 shared; the body is read with the room that is left, so nothing passes the buffer.
      const U32 shared = readInt(8);
      if (!isValid())
         return;
      if (!coder.readString(this, mStringBuffer + shared, 256 - shared))
         return;
      std::memcpy(stringBuf, mStringBuffer, 256);
      stringBuf[255] = 0;
   }
   else if (coder.readString(this, stringBuf, 256))
   {
      std::memcpy(mStringBuffer, stringBuf, 256);
   }
}

//------------------------------------------------------------------------------
// Growing streams

ResizeBitStream::ResizeBitStream(U32 minSpace, U32 initialSize)
   : mMinSpace(minSpace)
{
   if (initialSize == 0)
      initialSize = minSpace * 2;
   void* buffer = kvMalloc(initialSize);
   std::memset(buffer, 0, initialSize);
   setBuffer(buffer, S32(initialSize));
}

ResizeBitStream::~ResizeBitStream()
{
   kvFree(mDataPtr);
   mDataPtr = nullptr;
}

void ResizeBitStream::resizeTo(U32 newSize)
{
   AssertFatal(newSize < U32(S32_MAX) / 8, "ResizeBitStream: buffer too large");
   U8* data = static_cast<U8*>(kvRealloc(mDataPtr, newSize));
   if (newSize > U32(mBufSize))
      std::memset(data + mBufSize, 0, newSize - U32(mBufSize));
   mDataPtr = data;
   mBufSize = S32(newSize);
   mMaxReadBitNum = S32(newSize << 3);
   mMaxWriteBitNum = S32(newSize << 3);
   if (mBitNum > mMaxWriteBitNum)
      mBitNum = mMaxWriteBitNum;
}

void ResizeBitStream::validate()
{
   if (getPosition() + mMinSpace > U32(mBufSize))
      resizeTo(getPosition() + 2 * mMinSpace);
}

InfiniteBitStream::InfiniteBitStream()
   : ResizeBitStream(1500)
{
   mGrows = true;
}

InfiniteBitStream::~InfiniteBitStream() = default;

void InfiniteBitStream::reset()
{
   setPosition(0);
}

void InfiniteBitStream::validate(U32 upcomingBytes)
{
   if (getPosition() + mMinSpace + upcomingBytes > U32(mBufSize))
      resizeTo(getPosition() + mMinSpace + upcomingBytes);
}

void InfiniteBitStream::compact()
{
   resizeTo(getPosition() + 2 * mMinSpace);
}

bool InfiniteBitStream::writeToStream(Stream& s)
{
   return s.write(getPosition(), mDataPtr);
}
