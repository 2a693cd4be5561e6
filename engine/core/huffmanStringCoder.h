// The fixed Huffman code of strings in bit streams, built once from a table of character frequencies.
#pragma once

#include "platform/types.h"

class BitStream;

/// Codes string bodies: a flag (set: Huffman-coded, clear: raw), the length in 8 bits, then the
/// characters' codes or the raw bytes. Both ends of a connection build the same code from the
/// same table, so the table and the tree-building order are part of the wire format.
class HuffmanStringCoder
{
public:
   /// The one coder of the process, built on first use.
   static HuffmanStringCoder& get();

   /// Writes at most maxLen (at most 255) characters of the string; null is the empty string.
   void writeString(BitStream* stream, const char* string, S32 maxLen);
   /// Reads a body into `dest`, which has room for `room` bytes with the terminator. A body
   /// that does not fit, or a stream that runs out, sets the stream's error flag and leaves an
   /// empty string; the result is then false.
   bool readString(BitStream* stream, char* dest, U32 room);

   U32 getCodeLength(U8 byte) { build(); return mLeaves[byte].numBits; }
   U32 getCode(U8 byte) { build(); return mLeaves[byte].code; }

private:
   struct Node
   {
      U32 pop;
      S16 index0;   ///< >= 0: a node; < 0: the leaf -index - 1.
      S16 index1;
   };
   struct Leaf
   {
      U32 pop;
      U8 numBits;
      U8 symbol;
      U32 code;     ///< First bit walked in the least significant position.
   };

   void build();
   void generateCodes(S16 index, U32 code, U32 depth);

   bool mBuilt = false;
   Node mNodes[256];
   U32 mNodeCount = 0;
   Leaf mLeaves[256];
};
