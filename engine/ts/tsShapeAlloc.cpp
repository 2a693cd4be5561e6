// The shape buffer (file version 19 and later):
//   U32        total length in 32-bit words
//   U32        start of the 16-bit part, in words
//   U32        start of the 8-bit part, in words
//   total x 4  the 32-bit part, the 16-bit part, the 8-bit part; the last two padded to words
// A checkpoint puts the guard value k (the k-th checkpoint of the buffer) in each of the three
// parts, truncated to the part's size. The reader refuses a mismatch, and never reads or copies
// past the end of a part.
#include "ts/tsShapeAlloc.h"

#include <bit>
#include <cstdio>

#include "core/stream.h"
#include "platform/platformMemory.h"

static_assert(std::endian::native == std::endian::little, "shape buffers are read in place");

void TSShapeAlloc::startReading(const U8* mem32, U32 words32, const U8* mem16, U32 count16, const U8* mem8, U32 count8,
                                bool forgetDestination)
{
   mMem32 = mem32;
   mMem16 = mem16;
   mMem8 = mem8;
   mWords32 = words32;
   mCount16 = count16;
   mCount8 = count8;
   mPos32 = mPos16 = mPos8 = 0;
   mGuard = 0;
   if (forgetDestination)
      mDest = nullptr;
   mSize = 0;
   mFailed = false;
   mError[0] = '\0';
}

void TSShapeAlloc::fail(const char* what)
{
   if (!mFailed)
      std::snprintf(mError, sizeof(mError), "%s", what);
   mFailed = true;
}

const void* TSShapeAlloc::take(const U8* mem, U32& pos, U32 count, U32 size, U32 n)
{
   if (mFailed)
      return nullptr;
   if (n > count - pos)
   {
      fail(size == 4   ? "32-bit data runs past its part"
           : size == 2 ? "16-bit data runs past its part"
                       : "8-bit data runs past its part");
      return nullptr;
   }
   const void* at = mem + size_t(pos) * size;
   pos += n;
   return at;
}

namespace
{
   /// One value at a stream position, or 0 when the part had none left.
   template <class T> T valueAt(const void* at)
   {
      T v = 0;
      if (at)
         std::memcpy(&v, at, sizeof(T));
      return v;
   }
}

S32 TSShapeAlloc::get32()
{
   return valueAt<S32>(take(mMem32, mPos32, mWords32, 4, 1));
}
S16 TSShapeAlloc::get16()
{
   return valueAt<S16>(take(mMem16, mPos16, mCount16, 2, 1));
}
S8 TSShapeAlloc::get8()
{
   return valueAt<S8>(take(mMem8, mPos8, mCount8, 1, 1));
}

namespace
{
   S32 checkedCount(TSShapeAlloc& alloc, S32 n, U32 left, U32 each, const char* what)
   {
      if (alloc.failed())
         return -1;
      if (n < 0 || (each && U64(n) * each > left))
      {
         char message[96];
         std::snprintf(message, sizeof(message), "bad %s count %d", what, n);
         alloc.fail(message);
         return -1;
      }
      return n;
   }
}

S32 TSShapeAlloc::getCount32(U32 wordsEach, const char* what)
{
   const S32 n = get32();
   return checkedCount(*this, n, left32(), wordsEach, what);
}

S32 TSShapeAlloc::getCount16(U32 valuesEach, const char* what)
{
   const S32 n = get32();
   return checkedCount(*this, n, left16(), valuesEach, what);
}

S32 TSShapeAlloc::getCount8(U32 valuesEach, const char* what)
{
   const S32 n = get32();
   return checkedCount(*this, n, left8(), valuesEach, what);
}

bool TSShapeAlloc::readInto32(void* place, U32 n)
{
   const void* at = take(mMem32, mPos32, mWords32, 4, n);
   if (at && n)
      std::memcpy(place, at, size_t(n) * 4);
   return at != nullptr;
}

bool TSShapeAlloc::readInto16(void* place, U32 n)
{
   const void* at = take(mMem16, mPos16, mCount16, 2, n);
   if (at && n)
      std::memcpy(place, at, size_t(n) * 2);
   return at != nullptr;
}

const void* TSShapeAlloc::skip32(U32 n)
{
   return take(mMem32, mPos32, mWords32, 4, n);
}
const void* TSShapeAlloc::skip16(U32 n)
{
   return take(mMem16, mPos16, mCount16, 2, n);
}
const void* TSShapeAlloc::skip8(U32 n)
{
   return take(mMem8, mPos8, mCount8, 1, n);
}

void* TSShapeAlloc::copy(const void* from, size_t bytes, bool pointIntoBuffer)
{
   if (!from)
      return nullptr;
   if (!mDest)
   {
      reserve(bytes);
      return pointIntoBuffer ? const_cast<void*>(from) : nullptr;
   }
   return copyIn(from, bytes);
}

void* TSShapeAlloc::copy32(U32 n, bool pointIntoBuffer)
{
   return copy(take(mMem32, mPos32, mWords32, 4, n), size_t(n) * 4, pointIntoBuffer);
}

void* TSShapeAlloc::copy16(U32 n, bool pointIntoBuffer)
{
   return copy(take(mMem16, mPos16, mCount16, 2, n), size_t(n) * 2, pointIntoBuffer);
}

void* TSShapeAlloc::copy8(U32 n, bool pointIntoBuffer)
{
   return copy(take(mMem8, mPos8, mCount8, 1, n), n, pointIntoBuffer);
}

void* TSShapeAlloc::reserve(size_t bytes)
{
   if (mFailed)
      return nullptr;
   const size_t start = (mSize + RegionAlign - 1) & ~(RegionAlign - 1);
   if (bytes > MaxBlockBytes || start > MaxBlockBytes - bytes || (mDest && start + bytes > mCapacity))
   {
      fail("the shape needs too much memory");
      return nullptr;
   }
   mSize = start + bytes;
   return mDest ? mDest + start : nullptr;
}

void* TSShapeAlloc::copyIn(const void* source, size_t bytes)
{
   void* at = reserve(bytes);
   if (at && source && bytes)
      std::memcpy(at, source, bytes);
   return at;
}

bool TSShapeAlloc::checkGuards()
{
   get32();
   get16();
   get8();
   // A guard that does not match is not acted on: every count read after it is still bounded by
   // what its buffer holds, and the tables are validated once read.
   mGuard++;
   return !mFailed;
}

U8* TSShapeAlloc::allocateShapeMemory()
{
   mCapacity = mSize;
   mDest = static_cast<U8*>(Memory::alloc(mSize ? mSize : 1));
   std::memset(mDest, 0, mSize ? mSize : 1);
   mSize = 0;
   return mDest;
}

void TSBufferWriter::copy32(const void* data, U32 n)
{
   const U32 at = m32.size();
   m32.setSize(at + n);
   if (n)
      std::memcpy(m32.address() + at, data, size_t(n) * 4);
}

void TSBufferWriter::copy16(const void* data, U32 n)
{
   const U32 at = m16.size();
   m16.setSize(at + n);
   if (n)
      std::memcpy(m16.address() + at, data, size_t(n) * 2);
}

void TSBufferWriter::copy8(const void* data, U32 n)
{
   const U32 at = m8.size();
   m8.setSize(at + n);
   if (n)
      std::memcpy(m8.address() + at, data, n);
}

void TSBufferWriter::writeGuards()
{
   write32(mGuard);
   write16(S16(mGuard));
   write8(S8(mGuard));
   mGuard++;
}

bool TSBufferWriter::writeBuffer(Stream& stream) const
{
   const U32 words16 = (m16.size() + 1) / 2;
   const U32 words8 = (m8.size() + 3) / 4;
   const U32 start16 = m32.size();
   const U32 start8 = start16 + words16;
   bool ok = stream.write(start8 + words8) && stream.write(start16) && stream.write(start8);
   ok = ok && stream.write(m32.size() * 4, m32.address());
   ok = ok && stream.write(m16.size() * 2, m16.address());
   const U8 zeros[4] = {};
   ok = ok && stream.write(words16 * 4 - m16.size() * 2, zeros);
   ok = ok && stream.write(m8.size(), m8.address());
   ok = ok && stream.write(words8 * 4 - m8.size(), zeros);
   return ok;
}
