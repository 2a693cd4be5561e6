// StringBuffer: editing UTF-16 text and keeping its UTF-8 copy up to date.
#include "core/stringBuffer.h"

#include <cstdint>

#include "core/unicode.h"
#include "platform/platformMemory.h"
#include "platform/platformString.h"

// The storage holds at least the terminator unit: length() is size() - 1, so an empty vector would
// make the length wrap to the largest U32.
StringBuffer::StringBuffer() : mDirty(true)
{
   mText.setSize(1);
}

// The UTF-8 cache is not copied; the copy starts dirty and builds its own on the first getPtr8().
StringBuffer::StringBuffer(const StringBuffer& other) : mText(other.mText), mDirty(true)
{
}

StringBuffer::StringBuffer(const UTF8* text) : mDirty(true)
{
   set(text);
}

StringBuffer::StringBuffer(const UTF16* text) : mDirty(true)
{
   set(text);
}

StringBuffer::~StringBuffer() = default;

StringBuffer& StringBuffer::operator=(const StringBuffer& other)
{
   set(other);
   return *this;
}

void StringBuffer::set(const StringBuffer& other)
{
   if (&other == this)
      return;
   mText = other.mText;
   textChanged();
}

// The source may be this buffer's own getPtr8() text, since only mText is written here and mUTF8
// stays untouched until the next refresh.
void StringBuffer::set(const UTF8* text)
{
   // Converted straight into the storage: one code point per byte at most, then trimmed.
   const U32 bytes = text ? Str::length(text) : 0;
   mText.setSize(bytes + 1);
   const U32 units = convertUTF8toUTF16(text, mText.address(), bytes);
   mText.setSize(units + 1);
   textChanged();
}

void StringBuffer::set(const UTF16* text)
{
   // Built aside first: text may point into this buffer.
   const U32 units = text ? Str::lengthUTF16(text) : 0;
   Vector<UTF16> fresh;
   fresh.setSize(units + 1);
   if (units)
      Memory::copy(fresh.address(), text, std::size_t(units) * sizeof(UTF16));
   mText = std::move(fresh);
   textChanged();
}

// Appending a buffer to itself works: the pointer then lies in mText, and the unit insert copies
// such a source out before growing.
void StringBuffer::append(const StringBuffer& other)
{
   insert(length(), other.getPtr(), other.length());
}

void StringBuffer::append(const UTF8* text)
{
   insert(length(), text);
}

void StringBuffer::append(const UTF16* text)
{
   insert(length(), text);
}

void StringBuffer::append(const UTF16* units, U32 n)
{
   insert(length(), units, n);
}

void StringBuffer::insert(U32 index, const StringBuffer& other)
{
   insert(index, other.getPtr(), other.length());
}

void StringBuffer::insert(U32 index, const UTF8* text)
{
   // Returning before any change keeps a valid UTF-8 cache valid.
   if (!text || !*text)
      return;
   UTF16* converted = convertUTF8toUTF16_create(text);
   insert(index, converted, Str::lengthUTF16(converted));
   kvFree(converted);
}

void StringBuffer::insert(U32 index, const UTF16* text)
{
   if (text)
      insert(index, text, Str::lengthUTF16(text));
}

// The other insert and append overloads end here, so clamping, self-overlap and cache marking are
// handled in one place.
void StringBuffer::insert(U32 index, const UTF16* units, U32 n)
{
   if (!units || n == 0)
      return;

   // Units taken from this buffer would move or be freed when it grows: copy them out first.
   Vector<UTF16> held;
   // Compared as integers because ordering pointers into unrelated arrays is unspecified in C++.
   const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(mText.address());
   const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(units);
   if (at >= from && at < from + mText.memSize())
   {
      held.setSize(n);
      Memory::copy(held.address(), units, std::size_t(n) * sizeof(UTF16));
      units = held.address();
   }

   UTF16* gap = openGap(getMin(index, length()), n);
   Memory::copy(gap, units, std::size_t(n) * sizeof(UTF16));
   textChanged();
}

// The terminator moves up with the tail. For "abcd" with index 1 and n 2, oldCount is 5, so 4
// units (b, c, d and the 0) move from 1 to 3, leaving 1 and 2 to fill. The index must not exceed
// the length.
UTF16* StringBuffer::openGap(U32 index, U32 n)
{
   const U32 oldCount = mText.size();
   mText.increment(n);
   // Taken after the increment, which may reallocate the storage.
   UTF16* base = mText.address();
   Memory::move(base + index + n, base + index, std::size_t(oldCount - index) * sizeof(UTF16));
   return base + index;
}

StringBuffer StringBuffer::substring(U32 index, U32 count) const
{
   StringBuffer result;
   // The index test comes first so that length() - index cannot wrap.
   if (index < length() && count > 0)
      result.append(getPtr() + index, getMin(count, length() - index));
   return result;
}

UTF8* StringBuffer::createSubstring8(U32 index, U32 count) const
{
   return substring(index, count).createCopy8();
}

void StringBuffer::cut(U32 index, U32 count)
{
   if (index >= length() || count == 0)
      return;
   // The clamp spares the terminator: cutting 10 units at 3 from "hello" erases 2 and leaves "hel"
   // with its 0.
   mText.erase(index, getMin(count, length() - index));
   // Trims the storage to the shorter text.
   mText.setSize(mText.size());
   textChanged();
}

UTF16 StringBuffer::getChar(U32 index) const
{
   return index < length() ? mText[index] : UTF16(0);
}

void StringBuffer::getCopy8(UTF8* buffer, U32 size) const
{
   convertUTF16toUTF8(getPtr(), buffer, size);
}

void StringBuffer::getCopy(UTF16* buffer, U32 n) const
{
   // With n at 0, n - 1 would wrap to a huge copy.
   if (n == 0)
      return;
   n = getMin(n, mText.size());
   Memory::copy(buffer, getPtr(), std::size_t(n - 1) * sizeof(UTF16));
   buffer[n - 1] = 0;
}

UTF8* StringBuffer::createCopy8() const
{
   return convertUTF16toUTF8_create(getPtr());
}

// Const callers still refresh the cache, through mutable members. The pointer belongs to this
// buffer, and a refresh after a later edit may move or overwrite its text.
const UTF8* StringBuffer::getPtr8() const
{
   if (mDirty)
   {
      // 3 bytes per unit and the terminator hold any text under the encoder's 4-byte margin.
      const U32 size = 3 * length() + 1;
      mUTF8.setSize(size);
      const U32 bytes = convertUTF16toUTF8(getPtr(), mUTF8.address(), size);
      mUTF8.setSize(bytes + 1);
      mDirty = false;
   }
   return mUTF8.address();
}
