// Building the string code and coding string bodies through a bit stream.
//
// String body on the stream:
//   flag        1 bit    set: Huffman-coded, clear: raw bytes
//   length      8 bits   characters that follow (0 to 255)
//   characters  each its code (4 to 15 bits, first bit walked first) or 8 raw bits
//
// The code is built from characterFrequencies: every population is the frequency + 1 so that
// every byte has a code; nodes join the two smallest populations, ties won by the lower slot.

#include "core/huffmanStringCoder.h"

#include <cstring>

#include "core/bitStream.h"
#include "platform/platform.h"

namespace
{
   // Strings are coded with a Huffman tree that is built on first use from this table, indexed by
   // byte value. build() joins leaves into nodes, and generateCodes then walks the finished tree
   // to give each leaf its bits. The writer looks codes up by byte, while the reader walks the
   // nodes one bit at a time, so both depend on the same tree.
   const U32 characterFrequencies[256] = {
      0,    0,    0,    0,    0,    0,    0,    0,    0,    329,  21,   0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      2809, 68,   0,    27,   0,    58,   3,    62,   4,    7,    0,    0,    15,   65,   554,  3,
      394,  404,  189,  117,  30,   51,   27,   15,   34,   32,   80,   1,    142,  3,    142,  39,
      0,    144,  125,  44,   122,  275,  70,   135,  61,   127,  8,    12,   113,  246,  122,  36,
      185,  1,    149,  309,  335,  12,   11,   14,   54,   151,  0,    0,    2,    0,    0,    211,
      0,    2090, 344,  736,  993,  2872, 701,  605,  646,  1552, 328,  305,  1240, 735,  1533, 1713,
      562,  3,    1775, 1149, 1469, 979,  407,  553,  59,   279,  31,   0,    0,    0,    68,   0,
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
   };
}

HuffmanStringCoder& HuffmanStringCoder::get()
{
   static HuffmanStringCoder coder;
   return coder;
}

void HuffmanStringCoder::build()
{
   if (mBuilt)
      return;
   mBuilt = true;

   for (U32 i = 0; i < 256; i++)
   {
      mLeaves[i].pop = characterFrequencies[i] + 1;
      mLeaves[i].symbol = U8(i);
      mLeaves[i].code = 0;
      mLeaves[i].numBits = 0;
   }

   // Node 0 is kept for the root; slots hold node indices (>= 0) or leaves (-leaf - 1).
   mNodeCount = 1;
   mNodes[0] = {0, 0, 0};
   S16 slots[256];
   for (S32 i = 0; i < 256; i++)
      slots[i] = S16(-i - 1);

   // Leaf 0 is stored as -1 and leaf 65 as -66, which leaves 0 and up free for node indices.
   auto popOf = [this](S16 index) { return index >= 0 ? mNodes[index].pop : mLeaves[-index - 1].pop; };

   S32 count = 256;
   while (count > 1)
   {
      // Both start values lie above every population, so with two or more slots left the scan
      // always fills slot1 and slot2.
      U32 min1 = 0xFFFFFFFE, min2 = 0xFFFFFFFF;
      S32 slot1 = -1, slot2 = -1;
      for (S32 i = 0; i < count; i++)
      {
         const U32 pop = popOf(slots[i]);
         // The strict comparison leaves a tie with the earlier slot: populations 5, 3, 3 give
         // slot1 = 1 and slot2 = 2.
         if (pop < min1)
         {
            min2 = min1;
            slot2 = slot1;
            min1 = pop;
            slot1 = i;
         }
         else if (pop < min2)
         {
            min2 = pop;
            slot2 = i;
         }
      }

      // 256 leaves take 255 joins, so the nodes made here are 1 to 255 and fill the array exactly.
      Node& node = mNodes[mNodeCount];
      node.pop = popOf(slots[slot1]) + popOf(slots[slot2]);
      node.index0 = slots[slot1];
      node.index1 = slots[slot2];

      const S32 lowSlot = getMin(slot1, slot2);
      const S32 highSlot = getMax(slot1, slot2);
      slots[lowSlot] = S16(mNodeCount);
      // The new node sits in the lower slot and the last slot fills the gap at the higher one.
      // This reordering decides later ties, so another way of closing the gap could change the
      // codes.
      if (slot2 != count - 1)
         slots[highSlot] = slots[count - 1];
      mNodeCount++;
      count--;
   }

   // The last join always ends in slot 0. Copying it to node 0 lets every decoding walk start at
   // index 0.
   mNodes[0] = mNodes[slots[0]];
   generateCodes(0, 0, 0);
}

void HuffmanStringCoder::generateCodes(S16 index, U32 code, U32 depth)
{
   if (index < 0)
   {
      Leaf& leaf = mLeaves[-index - 1];
      leaf.code = code;
      leaf.numBits = U8(depth);
      return;
   }
   const Node& node = mNodes[index];
   generateCodes(node.index0, code, depth + 1);
   // The branch taken at depth d becomes bit d: the path 1, 0, 1 gives code 5 with 3 bits.
   generateCodes(node.index1, code | (1u << depth), depth + 1);
}

void HuffmanStringCoder::writeString(BitStream* stream, const char* string, S32 maxLen)
{
   build();
   if (!string)
   {
      stream->writeFlag(false);
      stream->writeInt(0, 8);
      return;
   }

   // 255 is the most the 8-bit length can hold, and a negative limit becomes 0 before the cast to
   // size_t.
   maxLen = getMax(0, getMin(maxLen, 255));
   // The scan stops at the limit, so a longer string needs no terminator within it.
   const S32 len = S32(strnlen(string, size_t(maxLen)));

   U32 numBits = 0;
   for (S32 i = 0; i < len; i++)
      numBits += mLeaves[U8(string[i])].numBits;

   // Coding must save at least one bit: three characters are coded at 23 bits but go raw at 24. An
   // empty string also goes raw.
   if (numBits < U32(len) * 8)
   {
      stream->writeFlag(true);
      stream->writeInt(len, 8);
      for (S32 i = 0; i < len; i++)
      {
         const Leaf& leaf = mLeaves[U8(string[i])];
         // Splitting by shifts puts the low byte first whatever the machine's byte order.
         const U8 code[4] = {U8(leaf.code), U8(leaf.code >> 8), U8(leaf.code >> 16), U8(leaf.code >> 24)};
         stream->writeBits(leaf.numBits, code);
      }
   }
   else
   {
      stream->writeFlag(false);
      stream->writeInt(len, 8);
      stream->writeBits(len * 8, string);
   }
}

bool HuffmanStringCoder::readString(BitStream* stream, char* dest, U32 room)
{
   build();
   AssertFatal(room > 0, "HuffmanStringCoder::readString: no room for the terminator");
   dest[0] = 0;

   const bool compressed = stream->readFlag();
   const U32 len = U32(stream->readInt(8));
   if (!stream->isValid())
      return false;
   // The terminator needs a byte too, so room 16 takes at most 15 characters. The body is left
   // unread, and the error flag marks the stream as unusable from here.
   if (len >= room)
   {
      stream->setError();
      return false;
   }

   if (compressed)
   {
      for (U32 i = 0; i < len; i++)
      {
         S16 index = 0;
         // Each step goes one level down a finite tree, so the walk ends at a leaf whatever bits
         // come in.
         while (index >= 0)
            index = stream->readFlag() ? mNodes[index].index1 : mNodes[index].index0;
         // Checked before the symbol is stored, since a walk past the stream's end still reaches
         // some leaf.
         if (!stream->isValid())
         {
            // Characters decoded so far may already be in dest; clearing the first byte makes it
            // an empty string again.
            dest[0] = 0;
            return false;
         }
         dest[i] = char(mLeaves[-index - 1].symbol);
      }
   }
   else
   {
      stream->readBits(S32(len * 8), dest);
      if (!stream->isValid())
      {
         dest[0] = 0;
         return false;
      }
   }
   // The terminator is not part of the body; the length check above kept this byte free.
   dest[len] = 0;
   return true;
}
