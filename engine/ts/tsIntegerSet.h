// TSIntegerSet: a fixed set of the integers 0..191 (nodes, objects, materials a sequence drives).
#pragma once

#include "platform/types.h"

class Stream;

class TSIntegerSet
{
public:
   static constexpr U32 MAX = 192;
   static constexpr U32 WordCount = MAX / 32;

   TSIntegerSet() { clearAll(); }

   void clearAll(U32 n = MAX);
   void setAll(U32 n = MAX);
   /// Whether any of the members 0 .. n - 1 is present.
   bool testAll(U32 n = MAX) const;

   void set(U32 i) { bits[i >> 5] |= 1u << (i & 31); }
   void clear(U32 i) { bits[i >> 5] &= ~(1u << (i & 31)); }
   bool test(U32 i) const { return (bits[i >> 5] & (1u << (i & 31))) != 0; }

   void insertAll(const TSIntegerSet& other);
   void takeAway(const TSIntegerSet& other);

   /// Smallest member, or MAX when empty.
   S32 start() const;
   /// Largest member + 1, or 0 when empty.
   S32 end() const;
   /// i becomes the smallest member above i, or MAX.
   void next(S32& i) const;
   /// Number of members.
   U32 count() const;

   /// Refuses (false, set left empty) a word count above 6 or a short stream.
   bool read(Stream& stream);
   bool write(Stream& stream) const;

   bool operator==(const TSIntegerSet& other) const;
   U32 getWord(U32 index) const { return bits[index]; }

private:
   U32 bits[WordCount];
};
