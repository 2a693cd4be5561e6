// Whole-string conversions between UTF-8, UTF-16 and UTF-32, built on the one-code-point ones.
#include "core/unicode.h"

#include "core/frameAllocator.h"
#include "platform/platformMemory.h"
#include "platform/profiler.h"

namespace
{
   // Worst-case scratch for a _create conversion: from the frame allocator when it has room,
   // otherwise from the heap, so that a long text never overruns the arena.
   class ConversionScratch
   {
   public:
      // The mark is taken before the allocation so that the destructor can give the scratch back
      // by restoring it. If the frame allocator returns null, the mark is restored at once and the
      // heap is used; mOnHeap records which release applies.
      explicit ConversionScratch(std::size_t bytes)
      {
         if (FrameAllocator::isInitialized() && bytes <= FrameAllocator::getFreeRoom())
         {
            mMark = FrameAllocator::getWaterMark();
            mMemory = FrameAllocator::alloc(U32(bytes));
            if (mMemory)
               return;
            FrameAllocator::setWaterMark(mMark);
         }
         mMemory = Memory::alloc(bytes);
         mOnHeap = true;
      }

      ~ConversionScratch()
      {
         if (mOnHeap)
            Memory::free(mMemory);
         else
            FrameAllocator::setWaterMark(mMark);
      }

      template <class T> T* as() { return static_cast<T*>(mMemory); }

      // A copy would release the same memory or restore the same mark a second time.
      ConversionScratch(const ConversionScratch&) = delete;
      ConversionScratch& operator=(const ConversionScratch&) = delete;

   private:
      void* mMemory = nullptr;
      U32 mMark = 0;
      bool mOnHeap = false;
   };

   // Counts units, not code points, and needs a non-null text; both create functions check for
   // null before calling it.
   template <class T> U32 lengthOf(const T* text)
   {
      const T* p = text;
      while (*p)
         ++p;
      return U32(p - text);
   }

   // Copies the result and its terminator into a block of exactly that size.
   template <class T> T* copyResult(const T* scratch, U32 units)
   {
      // The extra unit is the terminator that the converters have already written into the
      // scratch. The copy must be made while the scratch object is alive, since its destructor
      // releases the memory.
      const std::size_t bytes = (std::size_t(units) + 1) * sizeof(T);
      T* result = static_cast<T*>(kvMalloc(bytes));
      Memory::copy(result, scratch, bytes);
      return result;
   }

   // Decoders and encoders of one code point in the shape the string loops share.
   struct FromUTF8
   {
      // Unit is the source's element type, and read() returns one code point and sets used to the
      // units it took. The loops below rely on nothing else, so another source encoding needs only
      // these two members.
      typedef UTF8 Unit;
      static UTF32 read(const UTF8* s, U32& used) { return UTF::readUTF8(s, used); }
   };
   struct FromUTF16
   {
      typedef UTF16 Unit;
      static UTF32 read(const UTF16* s, U32& used) { return UTF::readUTF16(s, used); }
   };
   struct FromUTF32
   {
      typedef UTF32 Unit;
      static UTF32 read(const UTF32* s, U32& used)
      {
         // One UTF-32 unit is a whole code point, so there is nothing to decode and only
         // UTF::toBMP is applied.
         used = 1;
         return UTF::toBMP(*s);
      }
   };

   // count limits the code points written, not the source units read. With count 3, "hello" fills
   // buffer[0] to buffer[2] and puts the terminator in buffer[3]. count is tested before the text
   // is read, and a null text leaves just the terminator.
   template <class From, class To>
   U32 convertCounted(const typename From::Unit* text, To* buffer, U32 count)
   {
      U32 written = 0;
      if (text)
      {
         while (written < count && *text)
         {
            U32 used;
            // The output moves by one unit per code point while the text moves by used. The cast
            // to a 16-bit unit loses nothing only as long as read() stays within the BMP.
            buffer[written++] = To(From::read(text, used));
            text += used;
         }
      }
      buffer[written] = 0;
      return written;
   }

   template <class From>
   U32 convertToUTF8(const typename From::Unit* text, UTF8* buffer, U32 size)
   {
      // Without room for even a terminator, the write after the loop would fall outside the
      // buffer.
      if (size == 0)
         return 0;
      U32 written = 0;
      if (text)
      {
         // 3 bytes of the longest BMP sequence and the terminator.
         while (*text && size - written >= 4)
         {
            U32 used;
            // The loop condition leaves at least 4 bytes here, so written stays below size and
            // size - written cannot wrap. The margin is the same for short sequences: with size 6,
            // "abcdef" stops after "abc", when 3 bytes are left.
            written += UTF::writeUTF8(From::read(text, used), buffer + written);
            text += used;
         }
      }
      buffer[written] = 0;
      return written;
   }

   template <class From, class To>
   To* createCounted(const typename From::Unit* text)
   {
      if (!text)
         return nullptr;
      // Every code point takes at least one unit of the source and exactly one of the result.
      const U32 length = lengthOf(text);
      ConversionScratch scratch((std::size_t(length) + 1) * sizeof(To));
      // Passing the source length as count means that the terminator, not the limit, ends the
      // conversion. A two-byte UTF-8 character gives length 2 and a scratch of 3 units, but a
      // result block of only 2.
      const U32 units = convertCounted<From, To>(text, scratch.as<To>(), length);
      return copyResult(scratch.as<To>(), units);
   }

   template <class From>
   UTF8* createUTF8(const typename From::Unit* text)
   {
      if (!text)
         return nullptr;
      // At most 3 bytes per source unit, and room for the encoder's 4-byte margin at the end.
      const std::size_t size = std::size_t(lengthOf(text)) * 3 + 1;
      ConversionScratch scratch(size);
      // While source units remain, at least 4 bytes are free, so the encoder's margin never cuts
      // the text. Two units give size 7: after a 3-byte sequence 4 bytes are left, the second
      // still fits, and the terminator goes to index 6.
      const U32 bytes = convertToUTF8<From>(text, scratch.as<UTF8>(), U32(size));
      return copyResult(scratch.as<UTF8>(), bytes);
   }
}

U32 convertUTF8toUTF16(const UTF8* text, UTF16* buffer, U32 count)
{
   PROFILE_SCOPE("convertUTF8toUTF16");
   return convertCounted<FromUTF8, UTF16>(text, buffer, count);
}

U32 convertUTF8toUTF32(const UTF8* text, UTF32* buffer, U32 count)
{
   PROFILE_SCOPE("convertUTF8toUTF32");
   return convertCounted<FromUTF8, UTF32>(text, buffer, count);
}

U32 convertUTF16toUTF32(const UTF16* text, UTF32* buffer, U32 count)
{
   PROFILE_SCOPE("convertUTF16toUTF32");
   return convertCounted<FromUTF16, UTF32>(text, buffer, count);
}

// Each code point becomes one UTF-16 unit; no surrogate pairs are written, so count is also the
// limit in units.
U32 convertUTF32toUTF16(const UTF32* text, UTF16* buffer, U32 count)
{
   PROFILE_SCOPE("convertUTF32toUTF16");
   return convertCounted<FromUTF32, UTF16>(text, buffer, count);
}

// size is the whole buffer in bytes including the terminator, unlike the count of the functions
// above, which leaves the terminator out.
U32 convertUTF16toUTF8(const UTF16* text, UTF8* buffer, U32 size)
{
   PROFILE_SCOPE("convertUTF16toUTF8");
   return convertToUTF8<FromUTF16>(text, buffer, size);
}

U32 convertUTF32toUTF8(const UTF32* text, UTF8* buffer, U32 size)
{
   PROFILE_SCOPE("convertUTF32toUTF8");
   return convertToUTF8<FromUTF32>(text, buffer, size);
}

UTF16* convertUTF8toUTF16_create(const UTF8* text)
{
   PROFILE_SCOPE("convertUTF8toUTF16_create");
   return createCounted<FromUTF8, UTF16>(text);
}

UTF32* convertUTF8toUTF32_create(const UTF8* text)
{
   PROFILE_SCOPE("convertUTF8toUTF32_create");
   return createCounted<FromUTF8, UTF32>(text);
}

UTF8* convertUTF16toUTF8_create(const UTF16* text)
{
   PROFILE_SCOPE("convertUTF16toUTF8_create");
   return createUTF8<FromUTF16>(text);
}

UTF32* convertUTF16toUTF32_create(const UTF16* text)
{
   PROFILE_SCOPE("convertUTF16toUTF32_create");
   return createCounted<FromUTF16, UTF32>(text);
}

UTF8* convertUTF32toUTF8_create(const UTF32* text)
{
   PROFILE_SCOPE("convertUTF32toUTF8_create");
   return createUTF8<FromUTF32>(text);
}

UTF16* convertUTF32toUTF16_create(const UTF32* text)
{
   PROFILE_SCOPE("convertUTF32toUTF16_create");
   return createCounted<FromUTF32, UTF16>(text);
}

// The result points into text, which must not be null. With n 0 it is text itself; for "ab" and n
// 5 the loop stops at the terminator after two steps.
const UTF8* skipUTF8Codepoints(const UTF8* text, U32 n)
{
   while (n > 0 && *text)
   {
      U32 used;
      // Called only for used; the decoded value is dropped. Stepping with the same decoder as the
      // conversions keeps the code point counts in agreement.
      UTF::readUTF8(text, used);
      text += used;
      --n;
   }
   return text;
}
