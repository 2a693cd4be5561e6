// Stream form of a set:
//   U32       reserved, written 0 and ignored on reading
//   U32       wordCount: index of the last non-zero word + 1 (0 when empty), at most 6
//   U32 x n   words 0 .. wordCount - 1; the rest are zero
#include "ts/tsIntegerSet.h"

#include <bit>

#include "core/stream.h"

// Clears members 0 to n - 1. For n = 40 that is the whole of word 0 and the low 8 bits of word 1.
// When n is a multiple of 32 the last step is skipped, which at 192 also keeps it off a seventh
// word.
void TSIntegerSet::clearAll(U32 n)
{
   if (n > MAX)
      n = MAX;
   for (U32 i = 0; i < n / 32; i++)
      bits[i] = 0;
   if (n & 31)
      bits[n >> 5] &= ~((1u << (n & 31)) - 1);
}

void TSIntegerSet::setAll(U32 n)
{
   if (n > MAX)
      n = MAX;
   for (U32 i = 0; i < n / 32; i++)
      bits[i] = 0xFFFFFFFFu;
   if (n & 31)
      bits[n >> 5] |= (1u << (n & 31)) - 1;
}

bool TSIntegerSet::testAll(U32 n) const
{
   if (n > MAX)
      n = MAX;
   for (U32 i = 0; i < n / 32; i++)
      if (bits[i])
         return true;
   // Only the low n & 31 bits of the last word count; members from n up are ignored.
   return (n & 31) && (bits[n >> 5] & ((1u << (n & 31)) - 1));
}

void TSIntegerSet::insertAll(const TSIntegerSet& other)
{
   for (U32 i = 0; i < WordCount; i++)
      bits[i] |= other.bits[i];
}

void TSIntegerSet::takeAway(const TSIntegerSet& other)
{
   for (U32 i = 0; i < WordCount; i++)
      bits[i] &= ~other.bits[i];
}

S32 TSIntegerSet::start() const
{
   for (U32 i = 0; i < WordCount; i++)
      if (bits[i])
         return S32(i * 32 + std::countr_zero(bits[i]));
   return MAX;
}

// With 40 as the largest member, word 1 has 23 leading zeros: 32 + 32 - 23 = 41.
S32 TSIntegerSet::end() const
{
   for (S32 i = WordCount - 1; i >= 0; i--)
      if (bits[i])
         return i * 32 + 32 - std::countl_zero(bits[i]);
   return 0;
}

// Pass -1 to begin at the smallest member. In {3, 40}, i = 3 masks off bits 0 to 3 of word 0,
// finds nothing left, and goes on to word 1 for 32 + 8 = 40.
void TSIntegerSet::next(S32& i) const
{
   S32 candidate = i + 1;
   if (candidate < 0)
      candidate = 0;
   if (candidate >= S32(MAX))
   {
      i = MAX;
      return;
   }
   U32 word = U32(candidate) >> 5;
   U32 rest = bits[word] & (0xFFFFFFFFu << (candidate & 31));
   while (!rest)
   {
      if (++word == WordCount)
      {
         i = MAX;
         return;
      }
      rest = bits[word];
   }
   i = S32(word * 32 + std::countr_zero(rest));
}

U32 TSIntegerSet::count() const
{
   U32 total = 0;
   for (U32 word : bits)
      total += std::popcount(word);
   return total;
}

bool TSIntegerSet::read(Stream& stream)
{
   // Words past the stored count must read as zero.
   clearAll();
   U32 reserved = 0, words = 0;
   // The limit on words keeps the loop inside bits.
   if (!stream.read(&reserved) || !stream.read(&words) || words > WordCount)
      return false;
   for (U32 i = 0; i < words; i++)
      if (!stream.read(&bits[i]))
      {
         clearAll();
         return false;
      }
   return true;
}

bool TSIntegerSet::write(Stream& stream) const
{
   // Trailing zero words are not stored: the set {3} is written as 0, 1, 8, and an empty set as
   // two zeros.
   U32 words = WordCount;
   while (words && !bits[words - 1])
      words--;
   bool ok = stream.write(U32(0)) && stream.write(words);
   for (U32 i = 0; ok && i < words; i++)
      ok = stream.write(bits[i]);
   return ok;
}

bool TSIntegerSet::operator==(const TSIntegerSet& other) const
{
   for (U32 i = 0; i < WordCount; i++)
      if (bits[i] != other.bits[i])
         return false;
   return true;
}
