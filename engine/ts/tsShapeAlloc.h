// TSShapeAlloc: the three-stream shape buffer codec: bounded reads while a shape decodes into
// its memory block, and TSBufferWriter, the growing buffers a shape is written into.
#pragma once

#include <cstring>

#include "core/tVector.h"
#include "platform/types.h"

class Stream;

class TSShapeAlloc
{
public:
   /// Every region of the memory block starts on this boundary (meshes hold pointers and vtables).
   static constexpr size_t RegionAlign = 16;
   /// The largest memory block a shape may need.
   static constexpr size_t MaxBlockBytes = size_t(1) << 30;

   /// The streams (each held by the caller); without a destination copies only count bytes.
   void startReading(const U8* mem32, U32 words32, const U8* mem16, U32 count16, const U8* mem8, U32 count8,
                     bool forgetDestination);

   /// Marks the read failed with a message (the first one is kept).
   void fail(const char* what);
   bool failed() const { return mFailed; }
   const char* error() const { return mError; }

   S32 get32();
   S16 get16();
   S8 get8();
   F32 getF32()
   {
      S32 v = get32();
      F32 f;
      std::memcpy(&f, &v, 4);
      return f;
   }
   /// A count of at least 0 that fits in what is left of the 32-bit stream when each element
   /// takes `wordsEach` words of it; -1 after a failure.
   S32 getCount32(U32 wordsEach, const char* what);
   /// The same for elements of the 16-bit or 8-bit stream.
   S32 getCount16(U32 valuesEach, const char* what);
   S32 getCount8(U32 valuesEach, const char* what);

   bool readInto32(void* place, U32 n);
   bool readInto16(void* place, U32 n);

   /// The stream position, then past n values; null (and failed) when fewer are left.
   const void* skip32(U32 n);
   const void* skip16(U32 n);
   const void* skip8(U32 n);

   /// n values into the block (or, without a destination, the stream position when
   /// `pointIntoBuffer` is set, else null). Each copy starts a new region.
   void* copy32(U32 n, bool pointIntoBuffer);
   void* copy16(U32 n, bool pointIntoBuffer);
   void* copy8(U32 n, bool pointIntoBuffer);

   /// A region of `bytes` in the block; null without a destination.
   void* reserve(size_t bytes);
   /// A region holding a copy of bytes the caller has (null source or no destination: only counted).
   void* copyIn(const void* source, size_t bytes);

   /// One guard from each stream against the running counters; a mismatch fails the read.
   bool checkGuards();

   size_t getSize() const { return mSize; }
   bool hasDestination() const { return mDest != nullptr; }
   /// The counted bytes as the new destination (the caller owns it: Memory::free).
   U8* allocateShapeMemory();

   U32 left32() const { return mWords32 - mPos32; }
   U32 left16() const { return mCount16 - mPos16; }
   U32 left8() const { return mCount8 - mPos8; }

private:
   const void* take(const U8* mem, U32& pos, U32 count, U32 size, U32 n);
   void* copy(const void* from, size_t bytes, bool pointIntoBuffer);

   const U8* mMem32 = nullptr;
   const U8* mMem16 = nullptr;
   const U8* mMem8 = nullptr;
   U32 mWords32 = 0, mCount16 = 0, mCount8 = 0;
   U32 mPos32 = 0, mPos16 = 0, mPos8 = 0;
   S32 mGuard = 0;
   U8* mDest = nullptr;
   size_t mSize = 0;
   size_t mCapacity = 0; ///< bytes of the destination
   bool mFailed = false;
   char mError[128] = {};
};

/// The three growing streams of a shape buffer being written, with their guard counter.
class TSBufferWriter
{
public:
   void write32(S32 v) { m32.push_back(U32(v)); }
   void writeU32(U32 v) { m32.push_back(v); }
   void writeF32(F32 v)
   {
      U32 bits;
      std::memcpy(&bits, &v, 4);
      m32.push_back(bits);
   }
   void write16(S16 v) { m16.push_back(U16(v)); }
   void write8(S8 v) { m8.push_back(U8(v)); }
   /// n 4-byte values (S32, U32, F32 or structures of them) from memory.
   void copy32(const void* data, U32 n);
   void copy16(const void* data, U32 n);
   void copy8(const void* data, U32 n);
   /// One guard on each stream.
   void writeGuards();
   /// The value the next checkpoint carries, and a new start for the count.
   S32 nextGuard() const { return mGuard; }
   void startGuardsAt(S32 guard) { mGuard = guard; }
   /// A word already written, set again (counts known only later).
   void set32(U32 index, S32 value) { m32[index] = U32(value); }
   U32 size32() const { return m32.size(); }
   /// Another writer's three parts appended to these, part by part.
   void appendParts(const TSBufferWriter& other)
   {
      copy32(other.m32.address(), other.m32.size());
      copy16(other.m16.address(), other.m16.size());
      copy8(other.m8.address(), other.m8.size());
   }

   /// The head words (total, start16, start8) and the three parts padded to words.
   bool writeBuffer(Stream& stream) const;
   /// The three parts as the reader takes them: 32-bit words, then 16-bit and 8-bit values.
   const Vector<U32>& part32() const { return m32; }
   const Vector<U16>& part16() const { return m16; }
   const Vector<U8>& part8() const { return m8; }

private:
   Vector<U32> m32;
   Vector<U16> m16;
   Vector<U8> m8;
   S32 mGuard = 0;
};
